/*
 * Builds the document around a parsed tree, numbers its nodes and applies the basic edits to
 * attributes and text. Construction counts the tree, reserves the index and only then assigns ids,
 * so a look-up by id works as soon as the object exists. The edits return early when they do not
 * apply to the node; a change sets the node's SyntaxModified flag and raises the document's
 * revision.
 */
#include "HtmlViewer/Dom/HtmlDocument.h"

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

THtmlDomDocument::THtmlDomDocument(std::string AOriginalHtml, std::unique_ptr<THtmlNode> ARoot)
    : FOriginalHtml(std::move(AOriginalHtml))
    , FRoot(std::move(ARoot))
{
    // AssignNodeId increments before it assigns, so this start value is itself not handed out. A
    // source of 10 units gives (10 + 1) * 8 + 7 = 95, and the first node without an id becomes 96.
    FNextNodeId = (static_cast<uint64_t>(Utf16Length(FOriginalHtml)) + 1) * 8 + 7;
    // The index is sized once for the tree and half as many nodes again: numbering does
    // not grow it step by step, and the nodes that typing adds do not grow it (each
    // growth writes a new table, which on a large document a keystroke would feel).
    size_t nodes = 0;
    WalkPreOrder(FRoot.get(), [&](THtmlNode*) {
        ++nodes;
        return true;
    });
    FNodeIndex.Reserve(nodes + nodes / 2 + 64);
    AssignNodeIds(FRoot.get());
}

THtmlDomDocument::~THtmlDomDocument()
{
    // The nodes would otherwise leave the index one by one as the tree is freed.
    FNodeIndex.Clear();
}

std::unique_ptr<THtmlDomDocument> THtmlDomDocument::Parse(std::string_view AHtml)
{
    return std::make_unique<THtmlDomDocument>(std::string(AHtml), ParseHtmlTree(AHtml, hpmFullFidelity));
}

std::unique_ptr<THtmlDomDocument> ParseHtmlDocument(std::string_view AHtml)
{
    return THtmlDomDocument::Parse(AHtml);
}

THtmlNode* THtmlDomDocument::FindNodeById(uint64_t ANodeId)
{
    return ANodeId == 0 ? nullptr : FNodeIndex.Find(ANodeId);
}

void THtmlDomDocument::MarkModified()
{
    FModified = true;
    ++FRevision;
}

void THtmlDomDocument::MarkTextModified()
{
    FModified = true;
    ++FRevision;
}

// With a null node the document is still marked modified and its revision still rises.
void THtmlDomDocument::TouchNode(THtmlNode* ANode)
{
    if (ANode != nullptr)
        ANode->SyntaxModified = true;
    MarkModified();
}

void THtmlDomDocument::SetAttribute(THtmlNode* ANode, std::string_view AName, std::string_view AValue)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return;
    const std::string name = Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(AName));
    if (name.empty())
        return;
    const int index = ANode->Attributes.IndexOfName(name);
    if (AValue.empty()) {
        if (index >= 0)
            ANode->Attributes.Delete(index);
        TouchNode(ANode);
        return;
    }
    if (index >= 0) {
        // An equal value returns before TouchNode, so the revision and the node's flag stay as
        // they were.
        if (ANode->Attributes[index].Value == AValue)
            return;
        ANode->Attributes[index].Value.assign(AValue);
    } else {
        ANode->Attributes.Add(name, std::string(AValue));
    }
    TouchNode(ANode);
}

void THtmlDomDocument::RemoveAttribute(THtmlNode* ANode, std::string_view AName)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return;
    const std::string name = Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(AName));
    const int index = ANode->Attributes.IndexOfName(name);
    if (index < 0)
        return;
    ANode->Attributes.Delete(index);
    TouchNode(ANode);
}

void THtmlDomDocument::SetNodeText(THtmlNode* ANode, std::string_view AText)
{
    if (ANode == nullptr)
        return;
    // Only these kinds take text here; a call for an element or another kind is ignored.
    switch (ANode->Kind) {
    case hnText:
    case hnComment:
    case hnDoctype:
    case hnRawText:
        break;
    default:
        return;
    }
    if (ANode->Text == AText)
        return;
    ANode->Text.assign(AText);
    ANode->SyntaxModified = true;
    MarkTextModified();
}

void THtmlDomDocument::AssignNodeIds(THtmlNode* ANode)
{
    if (ANode == nullptr)
        return;
    WalkPreOrder(ANode, [this](THtmlNode* node) {
        Velmora::Core::CountScanWork(1);
        AssignNodeId(node);
        return true;
    });
}

void THtmlDomDocument::AssignNodeId(THtmlNode* ANode)
{
    if (ANode == nullptr)
        return;
    // An existing id is kept, and one above the counter pulls the counter up so that later ids
    // cannot repeat it. With the counter at 95, a node carrying 200 sets it to 200 and the next
    // unnumbered node gets 201.
    if (ANode->NodeId == 0)
        ANode->NodeId = ++FNextNodeId;
    else if (ANode->NodeId > FNextNodeId)
        FNextNodeId = ANode->NodeId;
    if (ANode->Index != &FNodeIndex)
        FNodeIndex.Add(ANode);
}

bool THtmlDomDocument::ContainsNode(const THtmlNode* ANode) const
{
    if (ANode == nullptr)
        return false;
    // Climbs to the topmost ancestor, so the cost is the node's depth, and a node in a detached
    // subtree ends at another top and answers false.
    while (ANode->Parent != nullptr)
        ANode = ANode->Parent;
    return ANode == FRoot.get();
}

void THtmlDomDocument::RebuildNodeIndex()
{
    FNodeIndex.Clear();
    WalkPreOrder(FRoot.get(), [this](THtmlNode* node) {
        // Nodes still without an id are left out; the rebuild assigns none.
        if (node->NodeId != 0)
            FNodeIndex.Add(node);
        return true;
    });
    ++FNodeIndexRebuilds;
}

}
