/*
 * Finds simple DOM statements in script text with regular expressions and carries them out on the
 * node tree. ApplyElementVariableStatements splits the text into statements and takes them in text
 * order; a TElementVariableContext keeps the bound names and the nodes that are outside the tree.
 * ApplyQuerySelectorStatements and ApplyGetElementByIdStatements scan the text once per group of
 * forms instead, so their effects follow the order of those scans and not that of the text. With
 * variables, a change to a node outside the document is made but not counted in AMutationCount.
 */
#include "HtmlViewer/Script/ScriptRuntime.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ClassLists.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Script/ElementPrimitives.h"
#include "HtmlViewer/Script/InlineStyles.h"
#include "HtmlViewer/Script/NodeStatements.h"
#include "HtmlViewer/Text/RegEx.h"

// The three statement appliers. None of them runs code: each recognises statement
// shapes by pattern and hands what they capture to the primitives. All draw from the
// pass's budget; when it runs out they stop at once and the pass gives up.

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

// Limits of one ApplyElementVariableStatements call. Above the script or statement limit nothing
// is applied at all, while at the name and node limits the call goes on and merely binds or
// creates no more.
constexpr size_t MaxVariableScriptBytes = 65536;
constexpr size_t MaxVariableStatements = 1024;
constexpr size_t MaxVariableNames = 256;
constexpr int32_t MaxCreatedScriptNodes = 256;

// The price of reading a text once: one unit for each full 64 bytes, plus one so that short texts
// are not free. 0 to 63 bytes cost 1, 6400 bytes cost 101.
int64_t ApplierScanCost(std::string_view AText)
{
    return static_cast<int64_t>(AText.size() / 64 + 1);
}

// Reads the optional last argument from the whole statement, together with ApplierForceTrue.
// "toggle('a', false)" gives true here and false there; "toggle('a')" gives false in both, which
// stands for a plain toggle.
bool ApplierForceGiven(std::string_view AText)
{
    return CachedRegExIsMatchEx(AText, ",\\s*(?:true|false)\\s*\\)", roNone);
}

bool ApplierForceTrue(std::string_view AText)
{
    return CachedRegExIsMatchEx(AText, ",\\s*true\\s*\\)", roNone);
}

// Replaces semicolons inside quotes by \x01 so that a pattern ending at ';' does not stop within a
// string. One byte replaces one byte, so positions in the masked text are also positions in the
// script. In "a.title = 'x;y';" only the last semicolon is left.
std::string MaskQuotedSemicolons(std::string_view AText)
{
    std::string masked(AText);
    bool escaped = false;
    char quote = 0;
    for (char& c : masked) {
        // The character after a backslash is passed over, so an escaped quote does not end the
        // string.
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\') {
            escaped = true;
            continue;
        }
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else if (c == ';')
                c = '\x01';
        } else if (c == '\'' || c == '"')
            quote = c;
    }
    return masked;
}

// Accepts names of 1 to 64 characters that begin with a letter, apart from the refused list, which
// is compared in lower case. Both createElement and the cloning of elements go through this test.
bool IsAllowedCreatedElementName(std::string_view AName)
{
    if (!CachedRegExIsMatchEx(AName, "^[A-Za-z][A-Za-z0-9:_-]{0,63}$", roNone))
        return false;
    const std::string lower = AsciiLowerCase(AName);
    for (const char* refused : { "base", "embed", "iframe", "link", "meta", "object", "script", "style" })
        if (lower == refused)
            return false;
    return true;
}

// The statement context of one ApplyElementVariableStatements call and the node
// operations that work in it.
class TElementVariableContext {
public:
    // Scope.WalkCost is not set here. The caller has to set it before the first statement, because
    // the document searches are charged with it.
    TElementVariableContext(THtmlNode* ARoot, std::string_view AScriptText, float AWidth, TScriptPassContext& APass)
        : FScriptText(AScriptText)
        , FWidth(AWidth)
    {
        Scope.Root = ARoot;
        Scope.Budget = &APass.Budget;
    }

    // Scope.Owned keeps the nodes that have no parent alive. The name table holds raw pointers, so
    // a node that leaves the tree has to go there instead of being freed.
    TScriptStatementScope Scope;

    // True when ANode is the root or lies below it. The parents walked are paid for afterwards,
    // and a refused draw turns a yes into a no. The step limit ends the walk on very deep chains,
    // which then count as not connected.
    bool Connected(const THtmlNode* ANode)
    {
        int walked = 0;
        for (const THtmlNode* at = ANode; at != nullptr && walked < MaxScriptAncestorWalk; at = at->Parent, ++walked)
            if (at == Scope.Root)
                return Scope.Draw(walked + 1);
        Scope.Draw(walked);
        return false;
    }

    // The first binding of a name stays: a second declaration of the same name changes nothing.
    // AEnd is where the declaration ends, which Variable compares with the start of the using
    // statement.
    void Bind(const std::string& AName, THtmlNode* ANode, size_t AEnd, std::unique_ptr<THtmlNode> AOwned = {})
    {
        if (AName.empty() || ANode == nullptr || FVariables.count(AName) != 0 || FVariables.size() >= MaxVariableNames)
            return; // an owned node that cannot be bound is freed here
        FVariables[AName] = ANode;
        FPositions[AName] = AEnd;
        if (AOwned)
            Scope.Owned.push_back(std::move(AOwned));
    }

    // Null for an unknown name and for a use that starts before the declaration's end. With a
    // declaration ending at 40, a statement at 40 sees the node and one at 39 does not.
    THtmlNode* Variable(const std::string& AName, size_t AStart) const
    {
        const auto at = FPositions.find(AName);
        return at != FPositions.end() && at->second <= AStart ? FVariables.at(AName) : nullptr;
    }

    // Resolves AExpression against the script text before the statement only, so that a value
    // assigned further down cannot be used. The whole script's scan cost is drawn however short
    // that part is, and a refused draw gives false.
    bool EvaluateString(std::string_view AExpression, size_t AStart, std::string& AValue)
    {
        return Scope.Draw(ApplierScanCost(FScriptText))
            && ResolveStringValue(FScriptText.substr(0, AStart), AExpression, AValue);
    }

    // Like EvaluateString, but for a yes or no answer that may depend on the viewport width.
    bool EvaluateCondition(std::string_view AExpression, size_t AStart, bool& AValue)
    {
        return Scope.Draw(ApplierScanCost(FScriptText))
            && EvaluateStaticCondition(FScriptText.substr(0, AStart), AExpression, FWidth, AValue);
    }

    // Create does not test the limit itself, so callers ask MayCreate first.
    bool MayCreate() const { return FCreated < MaxCreatedScriptNodes; }
    std::unique_ptr<THtmlNode> Create(THtmlNodeKind AKind)
    {
        ++FCreated;
        auto node = THtmlNode::Create(AKind);
        node->SyntaxModified = true;
        return node;
    }

    // Null when the node or, in a deep copy, one of its descendants is refused. Half a copy is
    // never returned: the part already built is freed, though its nodes stay counted in FCreated.
    // As each level creates a node before it goes deeper, the creation limit also bounds the
    // recursion.
    std::unique_ptr<THtmlNode> Clone(const THtmlNode* ANode, bool ADeep)
    {
        if (ANode == nullptr || (ANode->Kind == hnElement && !IsAllowedCreatedElementName(ANode->TagName)) || !MayCreate()
            || !Scope.Draw(1))
            return nullptr;
        auto copy = Create(ANode->Kind);
        copy->TagName = ANode->TagName;
        copy->Text = ANode->Text;
        for (const auto& attribute : ANode->Attributes)
            copy->Attributes.Add(attribute.Name, attribute.Value);
        if (ADeep)
            for (int i = 0; i < ANode->Children.Count(); ++i) {
                auto child = Clone(ANode->Children[i], true);
                if (!child)
                    return nullptr;
                copy->AppendChild(std::move(child));
            }
        return copy;
    }

    // Elements and document nodes, which include fragments, can take children. ANode must not be
    // null.
    static bool IsContainer(const THtmlNode* ANode) { return ANode->Kind == hnDocument || ANode->Kind == hnElement; }

    // Guards insertions against cycles: a node may not be put below itself. It walks up from ANode
    // looking for ACandidate.
    bool IsAncestorOrSelf(const THtmlNode* ACandidate, const THtmlNode* ANode)
    {
        int walked = 0;
        for (const THtmlNode* at = ANode; at != nullptr && walked < MaxScriptAncestorWalk; at = at->Parent, ++walked)
            if (at == ACandidate)
                return true;
        // A chain longer than the walk may still close a cycle: refuse it as well.
        return walked >= MaxScriptAncestorWalk;
    }

    // Takes the node out of its parent or out of the owned list; the caller owns it.
    std::unique_ptr<THtmlNode> Detach(THtmlNode* ANode)
    {
        // The parent is marked as changed before the node leaves it, since the link to the parent
        // is lost afterwards.
        if (ANode->Parent != nullptr) {
            ANode->Parent->SyntaxModified = true;
            return ANode->Detach();
        }
        for (auto at = Scope.Owned.begin(); at != Scope.Owned.end(); ++at)
            if (at->get() == ANode) {
                // Moved out before the erase, which would otherwise destroy the node together with
                // its entry. A node with neither a parent nor an entry, such as the root, gives
                // null and stays where it is.
                std::unique_ptr<THtmlNode> node = std::move(*at);
                Scope.Owned.erase(at);
                return node;
            }
        return nullptr;
    }

    // Keeps a removed node for later statements. Clearing Parent matters: Detach looks at it first
    // and searches the owned list only when it is null.
    void Adopt(std::unique_ptr<THtmlNode> ANode)
    {
        if (ANode) {
            ANode->Parent = nullptr;
            Scope.Owned.push_back(std::move(ANode));
        }
    }

    // The one place where nodes enter a child list. AIndex is meant for the list after AChild has
    // left its old place. Returns the number of changes that touch the document, and 0 for null, a
    // parent that cannot have children, a cycle or a spent budget.
    int32_t InsertChildAt(THtmlNode* AParent, THtmlNode* AChild, int AIndex)
    {
        if (AParent == nullptr || AChild == nullptr || !IsContainer(AParent) || AParent == AChild
            || IsAncestorOrSelf(AChild, AParent) || !Scope.Draw(1))
            return 0;
        // A fragment hands over its children and stays behind empty. Three children inserted at
        // index 2 of a connected parent land at 2, 3 and 4 and count as three changes.
        if (AChild->Kind == hnDocument) {
            int index = std::clamp(AIndex, 0, AParent->Children.Count());
            int32_t count = 0;
            while (!AChild->Children.Empty()) {
                auto moved = AChild->Children.Extract(0);
                moved->Parent = nullptr;
                THtmlNode* raw = moved.get();
                // Each child goes through the owned list because the nested call takes it from
                // there. If that call refuses it, the child stays in the list and is not lost.
                Scope.Owned.push_back(std::move(moved));
                count += InsertChildAt(AParent, raw, index++);
            }
            AChild->SyntaxModified = true;
            return count;
        }
        // Asked before the move, while the old place is still known. Moving a node out of the
        // document into a detached parent thus counts as a change too.
        const int32_t result = Connected(AParent) || Connected(AChild) ? 1 : 0;
        std::unique_ptr<THtmlNode> owned = Detach(AChild);
        if (!owned)
            return 0;
        // Clamped again after Detach, because the list is one shorter when the child came from the
        // same parent. Appending the first of three children asks for index 3 and gets 2, the new
        // end.
        AParent->InsertChild(std::clamp(AIndex, 0, AParent->Children.Count()), std::move(owned));
        AParent->SyntaxModified = true;
        return result;
    }

    int32_t AppendOrPrepend(THtmlNode* AParent, THtmlNode* AChild, bool AAtStart)
    {
        // Tested here because the child count is read before InsertChildAt makes its own checks.
        if (AParent == nullptr)
            return 0;
        return InsertChildAt(AParent, AChild, AAtStart ? 0 : AParent->Children.Count());
    }

    int32_t InsertBeside(THtmlNode* AReference, THtmlNode* ANode, bool AAfter)
    {
        if (AReference == nullptr || ANode == nullptr || AReference->Parent == nullptr || AReference == ANode
            || IsAncestorOrSelf(ANode, AReference->Parent))
            return 0;
        THtmlNode* parent = AReference->Parent;
        // The reference's index once the node has left its place.
        int index = parent->Children.IndexOf(AReference);
        // Moving A behind C in A, B, C: C has index 2, which drops to 1 because A leaves from
        // before it, and behind it means 2, the end of B, C.
        if (ANode->Parent == parent && parent->Children.IndexOf(ANode) < index)
            --index;
        return InsertChildAt(parent, ANode, AAfter ? index + 1 : index);
    }

    int32_t InsertChildBefore(THtmlNode* AParent, THtmlNode* ANode, THtmlNode* AReference)
    {
        if (AParent == nullptr || ANode == nullptr)
            return 0;
        // A null reference means the end of the list, as in the DOM.
        if (AReference == nullptr)
            return AppendOrPrepend(AParent, ANode, false);
        // The reference must be a child of AParent, and a node cannot be placed before itself; in
        // both cases the tree stays as it is.
        if (AReference->Parent != AParent || ANode == AReference || IsAncestorOrSelf(ANode, AParent))
            return 0;
        return InsertBeside(AReference, ANode, false);
    }

    int32_t RemoveNode(THtmlNode* ANode)
    {
        if (ANode == nullptr || ANode->Parent == nullptr)
            return 0;
        // Connection is read first, since a detached node is no longer in the document. The node
        // is kept afterwards, so a later statement can insert it again through its variable.
        const int32_t result = Connected(ANode) ? 1 : 0;
        Adopt(Detach(ANode));
        return result;
    }

    int32_t RemoveChild(THtmlNode* AParent, THtmlNode* AChild)
    {
        return AChild != nullptr && AChild->Parent == AParent && AParent != nullptr ? RemoveNode(AChild) : 0;
    }

    int32_t ReplaceWith(THtmlNode* AOld, THtmlNode* ANew)
    {
        if (AOld == nullptr || ANew == nullptr || AOld->Parent == nullptr || AOld == ANew
            || IsAncestorOrSelf(ANew, AOld->Parent))
            return 0;
        // The new node goes in while the old one still marks the place. Taking the larger count
        // makes one swap one change: a fragment of three gives max(3, 1) = 3, and an empty
        // fragment gives max(0, 1) = 1 for the removal.
        const int32_t inserted = InsertBeside(AOld, ANew, false);
        return std::max(inserted, RemoveNode(AOld));
    }

    int32_t ClearChildren(THtmlNode* ANode)
    {
        // An already empty node is no change and costs nothing; otherwise the price is one unit
        // for each child.
        if (ANode == nullptr || ANode->Children.Empty() || !Scope.Draw(ANode->Children.Count()))
            return 0;
        const int32_t result = Connected(ANode) ? 1 : 0;
        // The children are adopted rather than dropped, as variables may point at them or at nodes
        // below them. However many there are, the clearing counts as one change.
        for (auto& child : ANode->Children.TakeAll())
            Adopt(std::move(child));
        ANode->SyntaxModified = true;
        return result;
    }

    int32_t ReplaceAllChildrenWith(THtmlNode* AParent, THtmlNode* AChild)
    {
        if (AParent == nullptr || AChild == nullptr || !IsContainer(AParent) || AParent == AChild
            || IsAncestorOrSelf(AChild, AParent))
            return 0;
        // Emptying the parent can take AChild out of the document before InsertChildAt looks at
        // it, so its earlier state is remembered for the count below.
        const bool childWasConnected = Connected(AChild);
        if (!AParent->Children.Empty() && Scope.Draw(AParent->Children.Count())) {
            for (auto& child : AParent->Children.TakeAll())
                if (child.get() == AChild) {
                    // AChild may be one of the children being removed. It is parked in the owned
                    // list, where InsertChildAt finds it again.
                    child->Parent = nullptr;
                    Scope.Owned.push_back(std::move(child));
                } else
                    Adopt(std::move(child));
            AParent->SyntaxModified = true;
        }
        const int32_t count = InsertChildAt(AParent, AChild, AParent->Children.Count());
        if (AChild->Kind != hnDocument && count == 0 && childWasConnected)
            return 1;
        return count;
    }

    // Returns whether something changed. A text node is rewritten in place, and writing the text
    // it already has gives false.
    bool SetNodeText(THtmlNode* ANode, std::string_view AText)
    {
        if (ANode == nullptr)
            return false;
        if (ANode->Kind == hnText) {
            if (ANode->Text == AText)
                return false;
            ANode->Text = std::string(AText);
            ANode->SyntaxModified = true;
            return true;
        }
        if (!IsContainer(ANode) || !MayCreate())
            return false;
        // A container's new text uses up one creation, whether or not SetText then reports a
        // change.
        ++FCreated;
        return Scope.SetText(ANode, AText);
    }

    // Adds a new text node at the start or the end and leaves the present children alone. An empty
    // string adds a node too and counts as a change.
    bool AddTextChild(THtmlNode* ANode, std::string_view AText, bool AAtStart)
    {
        if (ANode == nullptr || !IsContainer(ANode) || !MayCreate() || !Scope.Draw(ApplierScanCost(AText)))
            return false;
        auto text = Create(hnText);
        text->Text = std::string(AText);
        ANode->InsertChild(AAtStart ? 0 : ANode->Children.Count(), std::move(text));
        ANode->SyntaxModified = true;
        return true;
    }

private:
    std::string_view FScriptText;
    float FWidth;
    std::map<std::string, THtmlNode*> FVariables;
    std::map<std::string, size_t> FPositions;
    int32_t FCreated = 0;
};

// Both prefixes capture one group, the name, so the groups of a form start at 2 and a pair of
// quotes is matched with \\2. Their flags apply to the whole joined pattern: letter case is
// ignored, which is why captured keywords are lowered before they are compared, and a dot also
// matches line breaks.
const std::string VarDecl = "(?is)^\\s*(?:const|let|var)\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*";
const std::string Receiver = "(?is)^\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*";

TRegExMatch FormMatch(std::string_view AText, const std::string& APattern)
{
    return CachedRegExMatchEx(AText, APattern, roNone);
}

// One statement against the forms in their order; true when a form took it.
void ApplyVariableStatement(TElementVariableContext& AContext, const std::string& AText, size_t AStart, size_t AEnd,
    int32_t& AMutationCount)
{
    TRegExMatch m;
    THtmlNode* root = AContext.Scope.Root;
    // A reference into m, valid until the next FormMatch replaces the match.
    const auto g = [&](size_t AGroup) -> const std::string& { return m.Groups[AGroup].Value; };
    const auto lookup = [&](size_t AGroup) { return AContext.Variable(g(AGroup), AStart); };
    // Counts a change only when the primitive reports one and the node is in the document. The
    // order saves the walk up the parents when nothing changed.
    const auto ruleA = [&](THtmlNode* AReceiver, bool AChanged) {
        if (AChanged && AContext.Connected(AReceiver))
            ++AMutationCount;
    };
    // Searches from AStartNode after paying for a walk of the tree; a refused draw looks like a
    // search without results.
    const auto whole = [&](THtmlNode* AStartNode, std::string_view ASelector) {
        return AContext.Scope.Draw(AContext.Scope.WalkCost) ? QuerySelectorAllNodes(AStartNode, ASelector)
                                                            : std::vector<THtmlNode*>();
    };

    // 1-6: bindings to nodes found in the document.
    if ((m = FormMatch(AText, VarDecl + "document\\.querySelector\\(\\s*(['\"])(.*?)\\2\\s*\\)\\s*;$")).Success) {
        // The first match is bound. Without one the name stays unknown, and later statements that
        // use it do nothing. The statement counts as taken either way, so no other form is tried.
        const auto nodes = whole(root, g(3));
        if (!nodes.empty())
            AContext.Bind(g(1), nodes.front(), AEnd);
        return;
    }
    if ((m = FormMatch(AText, VarDecl + "document\\.getElementById\\(\\s*(['\"])(.*?)\\2\\s*\\)\\s*;$")).Success) {
        if (AContext.Scope.Draw(AContext.Scope.WalkCost))
            AContext.Bind(g(1), FindElementById(root, g(3)), AEnd);
        return;
    }
    if ((m = FormMatch(AText, VarDecl + "document\\.(body|head|documentElement)\\s*;$")).Success) {
        // documentElement is found by searching for the html element; body and head serve as
        // selectors themselves.
        const auto nodes = whole(root, AsciiLowerCase(g(2)) == "documentelement" ? std::string("html") : g(2));
        if (!nodes.empty())
            AContext.Bind(g(1), nodes.front(), AEnd);
        return;
    }
    if ((m = FormMatch(AText, VarDecl
             + "([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*(parentNode|parentElement|firstChild|lastChild|firstElementChild|"
               "lastElementChild|previousSibling|nextSibling|previousElementSibling|nextElementSibling)\\s*;$"))
            .Success) {
        THtmlNode* target = nullptr;
        // The source must be a variable bound earlier. A step that leads nowhere, such as
        // firstChild of an empty element, binds nothing.
        if (THtmlNode* source = lookup(2); source && TryNavigateNode(source, g(3), target))
            AContext.Bind(g(1), target, AEnd);
        return;
    }
    if ((m = FormMatch(AText, VarDecl
             + "([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*(children|childNodes)\\s*(?:\\[\\s*([0-9]{1,3})\\s*\\]|\\.\\s*item\\(\\s*"
               "([0-9]{1,3})\\s*\\))\\s*;$"))
            .Success) {
        // Either the bracket or the item() group is filled. At most three digits are captured, so
        // the conversion cannot overflow; indices from 256 to 999 are dropped by the test below.
        const int index = std::stoi(g(4).empty() ? g(5) : g(4));
        THtmlNode* target = nullptr;
        if (THtmlNode* source = lookup(2); index < 256 && source && TryGetIndexedChild(source, g(3), index, target))
            AContext.Bind(g(1), target, AEnd);
        return;
    }
    if ((m = FormMatch(AText, VarDecl
             + "([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*(closest|querySelector)\\(\\s*(['\"])(.*?)\\4\\s*\\)\\s*;$"))
            .Success) {
        if (THtmlNode* source = lookup(2); source && AContext.Scope.Draw(AContext.Scope.WalkCost))
            AContext.Bind(g(1),
                AsciiLowerCase(g(3)) == "closest" ? FindClosestAncestor(source, g(5))
                                                  : QuerySelectorFirstDescendant(source, g(5)),
                AEnd);
        return;
    }
    // 7-10: new nodes, owned by the call until inserted.
    if ((m = FormMatch(AText, VarDecl + "document\\.createElement\\(\\s*(['\"])(.*?)\\2\\s*\\)\\s*;$")).Success) {
        const std::string tag(Trim(g(3)));
        if (AContext.MayCreate() && IsAllowedCreatedElementName(tag)) {
            auto node = AContext.Create(hnElement);
            node->TagName = AsciiLowerCase(tag);
            // The pointer is taken before the call, because an argument list gives no order
            // between reading node and moving from it.
            THtmlNode* raw = node.get();
            AContext.Bind(g(1), raw, AEnd, std::move(node));
        }
        return;
    }
    if ((m = FormMatch(AText, VarDecl + "document\\.createTextNode\\(\\s*(.*?)\\s*\\)\\s*;$")).Success) {
        std::string value;
        // The limit is asked first, so no budget goes into resolving a text that could not get a
        // node.
        if (AContext.MayCreate() && AContext.EvaluateString(g(2), AStart, value)) {
            auto node = AContext.Create(hnText);
            node->Text = value;
            THtmlNode* raw = node.get();
            AContext.Bind(g(1), raw, AEnd, std::move(node));
        }
        return;
    }
    if ((m = FormMatch(AText, VarDecl + "document\\.createDocumentFragment\\(\\s*\\)\\s*;$")).Success) {
        if (AContext.MayCreate()) {
            // A fragment is a document node without a parent. InsertChildAt knows it by that kind
            // and inserts its children in its place.
            auto node = AContext.Create(hnDocument);
            THtmlNode* raw = node.get();
            AContext.Bind(g(1), raw, AEnd, std::move(node));
        }
        return;
    }
    if ((m = FormMatch(AText, VarDecl + "([A-Za-z_$][A-Za-z0-9_$]*)\\.cloneNode\\(\\s*(true|false)?\\s*\\)\\s*;$"))
            .Success) {
        if (THtmlNode* source = lookup(2)) {
            // Only a written true makes the copy deep; cloneNode() and cloneNode(false) copy the
            // node without its children. A refused copy is null and leaves the name unbound.
            auto copy = AContext.Clone(source, CachedRegExIsMatchEx(AText, "\\.cloneNode\\(\\s*true\\s*\\)", roNone));
            THtmlNode* raw = copy.get();
            AContext.Bind(g(1), raw, AEnd, std::move(copy));
        }
        return;
    }
    // 11-26: changes to the bound element, counted when it is in the document.
    std::string value;
    // This form has to come before the general style.NAME form below, which would take cssText for
    // the name of a single property.
    if ((m = FormMatch(AText, Receiver + "style\\s*\\.\\s*cssText\\s*=\\s*(.*?)\\s*;$")).Success) {
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateString(g(2), AStart, value))
            ruleA(node, SetStyleCssText(node, value));
        return;
    }
    if ((m = FormMatch(AText, Receiver
             + "style\\s*\\.\\s*setProperty\\s*\\(\\s*(['\"])([^'\"]+)\\2\\s*,\\s*((?:'[^']*'|\"[^\"]*\"|[A-Za-z_$][A-Za-z0-9_$]*))"
               "\\s*(?:,\\s*['\"][^'\"]*['\"]\\s*)?\\)\\s*;$"))
            .Success) {
        // The value is either one quoted string or a name that EvaluateString resolves. The
        // optional third argument is not captured but read from the whole statement.
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateString(g(4), AStart, value))
            ruleA(node, SetStyleProperty(node, g(3), value, ExtractSetPropertyPriority(AText)));
        return;
    }
    if ((m = FormMatch(AText, Receiver + "style\\s*\\.\\s*removeProperty\\s*\\(\\s*(['\"])([^'\"]+)\\2\\s*\\)\\s*;$"))
            .Success) {
        if (THtmlNode* node = lookup(1))
            ruleA(node, RemoveStyleProperty(node, g(3)));
        return;
    }
    if ((m = FormMatch(AText, Receiver + "style\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*(.*?)\\s*;$")).Success) {
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateString(g(3), AStart, value))
            ruleA(node, SetStyleProperty(node, g(2), value, {}));
        return;
    }
    if ((m = FormMatch(AText, Receiver + "dataset\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*(.*?)\\s*;$")).Success) {
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateString(g(3), AStart, value))
            ruleA(node, SetDatasetValue(node, g(2), value));
        return;
    }
    if ((m = FormMatch(AText, Receiver + "dataset\\s*\\[\\s*(['\"])([^'\"]+)\\2\\s*\\]\\s*=\\s*(.*?)\\s*;$")).Success) {
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateString(g(4), AStart, value))
            ruleA(node, SetDatasetValue(node, g(3), value));
        return;
    }
    if ((m = FormMatch(AText,
             "(?is)^\\s*delete\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*dataset\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*;$"))
            .Success) {
        if (THtmlNode* node = lookup(1))
            ruleA(node, DeleteDatasetValue(node, g(2)));
        return;
    }
    if ((m = FormMatch(AText,
             "(?is)^\\s*delete\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\.\\s*dataset\\s*\\[\\s*(['\"])([^'\"]+)\\2\\s*\\]\\s*;$"))
            .Success) {
        if (THtmlNode* node = lookup(1))
            ruleA(node, DeleteDatasetValue(node, g(3)));
        return;
    }
    if ((m = FormMatch(AText, Receiver
             + "(title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|target|download|accept|action|method|"
               "enctype|autocomplete|pattern|min|max|step|rows|cols|htmlFor|tabIndex|maxLength|minLength|colSpan|rowSpan|"
               "contentEditable|inputMode|spellcheck|draggable)\\s*=\\s*(.*?)\\s*;$"))
            .Success) {
        std::string attribute;
        TryMapReflectedProperty(g(2), attribute);
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateString(g(3), AStart, value))
            ruleA(node, SetElementAttribute(node, attribute, value));
        return;
    }
    if ((m = FormMatch(AText, Receiver
             + "(hidden|disabled|checked|selected|multiple|required|readOnly|autofocus|open|controls|loop|muted|autoplay)"
               "\\s*=\\s*(.*?)\\s*;$"))
            .Success) {
        std::string attribute;
        TryMapBooleanProperty(g(2), attribute);
        bool condition = false;
        // The value is judged as a condition and passed as a forced toggle: true puts the
        // attribute there and false takes it away, whatever was there before.
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateCondition(g(3), AStart, condition))
            ruleA(node, ToggleElementAttribute(node, attribute, true, condition));
        return;
    }
    if ((m = FormMatch(AText, Receiver + "(className|id|textContent|innerText|data|nodeValue)\\s*=\\s*(.*?)\\s*;$"))
            .Success) {
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateString(g(3), AStart, value)) {
            const std::string property = AsciiLowerCase(g(2));
            if (property == "classname")
                ruleA(node, SetElementAttribute(node, "class", value));
            else if (property == "id")
                ruleA(node, SetElementAttribute(node, "id", value));
            else
                ruleA(node, AContext.SetNodeText(node, value));
        }
        return;
    }
    if ((m = FormMatch(AText, Receiver + "setAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*,\\s*(.*?)\\s*\\)\\s*;$")).Success) {
        if (THtmlNode* node = lookup(1); node && AContext.EvaluateString(g(4), AStart, value))
            ruleA(node, SetElementAttribute(node, g(3), value));
        return;
    }
    if ((m = FormMatch(AText, Receiver + "removeAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*\\)\\s*;$")).Success) {
        if (THtmlNode* node = lookup(1))
            ruleA(node, RemoveElementAttribute(node, g(3)));
        return;
    }
    if ((m = FormMatch(AText, Receiver + "toggleAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*(?:,\\s*(true|false)\\s*)?\\)\\s*;$"))
            .Success) {
        if (THtmlNode* node = lookup(1))
            ruleA(node, ToggleElementAttribute(node, g(3), ApplierForceGiven(AText), ApplierForceTrue(AText)));
        return;
    }
    if ((m = FormMatch(AText,
             Receiver + "classList\\s*\\.\\s*(add|remove|toggle)\\(\\s*(['\"])([^'\"\\s]+)\\3\\s*(?:,\\s*(true|false)\\s*)?\\)\\s*;$"))
            .Success) {
        // One class name without blanks is taken per call. The empty argument is the place of the
        // new name, which only replace fills.
        if (THtmlNode* node = lookup(1))
            ruleA(node,
                ApplyClassListOperation(node, AsciiLowerCase(g(2)), g(4), {}, ApplierForceGiven(AText), ApplierForceTrue(AText)));
        return;
    }
    if ((m = FormMatch(AText,
             Receiver + "classList\\s*\\.\\s*replace\\(\\s*(['\"])([^'\"\\s]+)\\2\\s*,\\s*(['\"])([^'\"\\s]+)\\4\\s*\\)\\s*;$"))
            .Success) {
        if (THtmlNode* node = lookup(1))
            ruleA(node, ApplyClassListOperation(node, "replace", g(3), g(5), false, false));
        return;
    }
    // 27-30: child lists, counted by what reaches the document.
    if ((m = FormMatch(AText, Receiver
             + "insertBefore\\(\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*,\\s*([A-Za-z_$][A-Za-z0-9_$]*|null)\\s*\\)\\s*;$"))
            .Success) {
        THtmlNode* parent = lookup(1);
        THtmlNode* node = lookup(2);
        // The word null is told apart from a name that is not bound. The first means append; the
        // second leaves the statement without effect, so that a node does not land in the wrong
        // place.
        const bool nullReference = AsciiLowerCase(g(3)) == "null";
        THtmlNode* reference = nullReference ? nullptr : lookup(3);
        if (parent && node && (nullReference || reference))
            AMutationCount += AContext.InsertChildBefore(parent, node, reference);
        return;
    }
    if ((m = FormMatch(AText, Receiver
             + "(appendChild|removeChild|append|prepend|before|after|replaceWith|replaceChildren)\\(\\s*"
               "([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\)\\s*;$"))
            .Success) {
        THtmlNode* receiver = lookup(1);
        THtmlNode* argument = lookup(3);
        if (receiver && argument) {
            const std::string method = AsciiLowerCase(g(2));
            // These operations return their own counts, taken around the move, so ruleA is not
            // used: afterwards the receiver's place no longer tells what was touched.
            if (method == "appendchild" || method == "append")
                AMutationCount += AContext.AppendOrPrepend(receiver, argument, false);
            else if (method == "prepend")
                AMutationCount += AContext.AppendOrPrepend(receiver, argument, true);
            else if (method == "removechild")
                AMutationCount += AContext.RemoveChild(receiver, argument);
            else if (method == "before")
                AMutationCount += AContext.InsertBeside(receiver, argument, false);
            else if (method == "after")
                AMutationCount += AContext.InsertBeside(receiver, argument, true);
            else if (method == "replacewith")
                AMutationCount += AContext.ReplaceWith(receiver, argument);
            else
                AMutationCount += AContext.ReplaceAllChildrenWith(receiver, argument);
            return;
        }
        // Not two bound variables: the text forms below may still take it.
    }
    if ((m = FormMatch(AText, Receiver + "(replaceChildren|append|prepend)\\(\\s*(.*?)\\s*\\)\\s*;$")).Success) {
        THtmlNode* node = lookup(1);
        if (!node)
            return;
        const std::string method = AsciiLowerCase(g(2));
        // Without arguments replaceChildren empties the node, while append and prepend do nothing.
        if (Trim(g(3)).empty()) {
            if (method == "replacechildren")
                AMutationCount += AContext.ClearChildren(node);
            return;
        }
        if (!AContext.EvaluateString(g(3), AStart, value))
            return;
        if (method == "replacechildren")
            ruleA(node, AContext.SetNodeText(node, value));
        else
            ruleA(node, AContext.AddTextChild(node, value, method == "prepend"));
        return;
    }
    if ((m = FormMatch(AText, Receiver + "remove\\(\\s*\\)\\s*;$")).Success) {
        if (THtmlNode* node = lookup(1))
            AMutationCount += AContext.RemoveNode(node);
    }
}

// One alternation for the property forms that ApplyNodeStatements is to handle. It must stay free
// of capturing groups: both callers wrap it in a group of their own and read that as group 3.
std::string PropertyAssignmentTail()
{
    return "(?:style\\s*\\.\\s*(?:cssText\\s*=\\s*[^;]+|setProperty\\s*\\([^;]*\\)|removeProperty\\s*\\([^;]*\\)|"
           "[A-Za-z_$][A-Za-z0-9_$]*\\s*=\\s*[^;]+)|dataset\\s*(?:\\.\\s*[A-Za-z_$][A-Za-z0-9_$]*|\\[\\s*['\"][^'\"]+['\"]"
           "\\s*\\])\\s*=\\s*[^;]+|(?:title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|target|download|"
           "accept|action|method|enctype|autocomplete|pattern|min|max|step|rows|cols|htmlFor|tabIndex|maxLength|"
           "minLength|colSpan|rowSpan|contentEditable|inputMode|spellcheck|draggable|hidden|disabled|checked|selected|"
           "multiple|required|readOnly|autofocus|open|controls|loop|muted|autoplay)\\s*=\\s*[^;]+)";
}

// Prepares the scope of a direct applier. One tree search is priced at a sixteenth of the node
// count plus one, so 800 nodes give 51; that amount is also drawn once here for the counting.
void PrepareDirectScope(TScriptStatementScope& AScope, THtmlNode* ARoot, TScriptPassContext& AContext)
{
    AScope.Root = ARoot;
    AScope.Budget = &AContext.Budget;
    AScope.WalkCost = CountScriptTreeNodes(ARoot) / 16 + 1;
    AScope.Draw(AScope.WalkCost);
}

// All matches of a pattern over the script text; the search itself is paid for first.
std::vector<TRegExMatch> DirectMatches(TScriptStatementScope& AScope, std::string_view AText, const std::string& APattern)
{
    if (!AScope.Draw(ApplierScanCost(AText)))
        return {};
    return CachedRegExMatchesEx(AText, APattern, roNone);
}

}

void ApplyElementVariableStatements(THtmlNode* ARoot, std::string_view AScriptText, float AViewportWidth,
    int32_t& AMutationCount, TScriptPassContext& AContext)
{
    // The length is measured with Utf16UnitCount, so the limit is not one of bytes when the text
    // is not plain ASCII.
    if (Trim(AScriptText).empty() || Utf16UnitCount(AScriptText) > MaxVariableScriptBytes)
        return;
    TElementVariableContext context(ARoot, AScriptText, AViewportWidth, AContext);
    context.Scope.WalkCost = CountScriptTreeNodes(ARoot) / 16 + 1;
    if (!context.Scope.Draw(context.Scope.WalkCost + ApplierScanCost(AScriptText)))
        return;
    // The split below ends a statement at the next ';', which must not be one inside a string.
    const std::string masked = MaskQuotedSemicolons(AScriptText);
    // Declarations, member accesses and deletions, each up to its semicolon; a last statement
    // without one is not seen. Matches do not overlap and come in text order, so a variable is
    // bound before its later uses are tried.
    const auto statements = CachedRegExMatchesEx(masked,
        "(?is)(?:\\b(?:const|let|var)\\s+[A-Za-z_$][A-Za-z0-9_$]*\\s*=\\s*[^;]+;|\\b[A-Za-z_$][A-Za-z0-9_$]*\\s*\\.\\s*[^;]+;|"
        "\\bdelete\\s+[A-Za-z_$][A-Za-z0-9_$]*\\s*\\.\\s*[^;]+;)",
        roNone);
    if (statements.size() > MaxVariableStatements)
        return;
    for (const TRegExMatch& statement : statements) {
        // Paid in advance for holding the statement against up to thirty forms: one of 50 bytes
        // costs 30 units, one of 128 bytes costs 90.
        if (!context.Scope.Draw(ApplierScanCost(statement.Value) * 30))
            return;
        std::string text = statement.Value;
        // Puts the masked semicolons back, since the forms pass the captured strings on as values.
        std::replace(text.begin(), text.end(), '\x01', ';');
        // The index comes from the masked text but fits the script as well, because masking keeps
        // the length. EvaluateString relies on that when it cuts the text at this place.
        const size_t start = statement.Index;
        ApplyVariableStatement(context, text, start, start + statement.Length, AMutationCount);
        if (AContext.Budget.Exhausted())
            return;
    }
}

void ApplyQuerySelectorStatements(THtmlNode* ARoot, std::string_view AScriptText, float AViewportWidth,
    int32_t& AMutationCount, TScriptPassContext& AContext)
{
    TScriptStatementScope scope;
    PrepareDirectScope(scope, ARoot, AContext);
    // The callback's parameter name is group 3 and its body group 4. The body ends at the first
    // '}' that a ')' follows, so the brace of an inner block does not end it unless a ')' comes
    // next.
    for (const TRegExMatch& match : DirectMatches(scope, AScriptText,
             "(?is)document\\.querySelectorAll\\(\\s*(['\"])(.*?)\\1\\s*\\)\\s*\\.forEach\\s*\\(\\s*function\\s*\\(\\s*"
             "([A-Za-z_][A-Za-z0-9_]*)\\s*\\)\\s*\\{([\\s\\S]*?)\\}\\s*\\)\\s*;?")) {
        const std::string selector(Trim(match.Groups[2].Value));
        if (!scope.Draw(ApplierScanCost(AScriptText) + scope.WalkCost))
            return;
        // Reduces if/else in the body to the branch that holds for this viewport width. An empty
        // result is passed over before the tree is searched.
        const std::string body = ResolveStaticIfElse(AScriptText, match.Groups[4].Value, AViewportWidth);
        if (selector.empty() || Trim(body).empty())
            continue;
        const auto nodes = QuerySelectorAllNodes(ARoot, selector);
        if (!nodes.empty())
            ApplyNodeStatements(scope, AScriptText, match.Groups[3].Value, body, AViewportWidth, nodes, AMutationCount);
        if (AContext.Budget.Exhausted())
            return;
    }
    // The head ends with an open group that "\\s*;)" closes behind the tail. Group 3 is thus the
    // rest of the statement with its semicolon, and "node." + group 3 becomes a statement like
    // "node.textContent = 'x';".
    const std::string firstHead = "(?is)document\\.querySelector\\(\\s*(['\"])(.*?)\\1\\s*\\)\\s*\\.\\s*(";
    // Two scans over the text: method calls and text first, property assignments second. A style
    // assignment therefore runs after a setAttribute that stands below it in the script.
    for (const std::string& tail :
        { std::string("(?:(?:removeAttribute|setAttribute|toggleAttribute|replaceChildren|append|prepend)\\s*\\([^;]*\\)|"
                      "classList\\s*\\.\\s*(?:add|remove|toggle|replace)\\s*\\([^;]*\\)|(?:textContent|innerText)\\s*=\\s*[^;]+)"),
            PropertyAssignmentTail() })
        for (const TRegExMatch& match : DirectMatches(scope, AScriptText, firstHead + tail + "\\s*;)")) {
            const std::string selector(Trim(match.Groups[2].Value));
            if (selector.empty() || !scope.Draw(scope.WalkCost))
                continue;
            const auto nodes = QuerySelectorAllNodes(ARoot, selector);
            // querySelector means the first match, so the list handed on holds one node.
            if (!nodes.empty())
                ApplyNodeStatements(scope, AScriptText, "node", "node." + match.Groups[3].Value, AViewportWidth,
                    { nodes.front() }, AMutationCount);
            if (AContext.Budget.Exhausted())
                return;
        }
}

void ApplyGetElementByIdStatements(THtmlNode* ARoot, std::string_view AScriptText, float AViewportWidth,
    int32_t& AMutationCount, TScriptPassContext& AContext)
{
    TScriptStatementScope scope;
    PrepareDirectScope(scope, ARoot, AContext);
    // The two heads number their groups differently: here the id is group 1, while sameQuoted
    // captures the quote first and has the id as group 2. The number given to element() has to fit
    // the head in use.
    const std::string anyQuoted = "(?is)document\\.getElementById\\(\\s*['\"]([^'\"]+)['\"]\\s*\\)\\s*\\.\\s*";
    const std::string sameQuoted = "(?is)document\\.getElementById\\(\\s*(['\"])([^'\"]+)\\1\\s*\\)\\s*\\.\\s*";
    // The element an id names, when it is still in the document.
    const auto element = [&](const TRegExMatch& AMatch, size_t AGroup) -> THtmlNode* {
        // Each statement looks its element up anew and so sees the tree as the earlier ones left
        // it. With the budget spent the result is null and the statement is passed over.
        if (!scope.Draw(scope.WalkCost))
            return nullptr;
        THtmlNode* found = FindElementById(ARoot, AMatch.Groups[AGroup].Value);
        return found != nullptr && scope.Connected(found) ? found : nullptr;
    };
    const auto resolve = [&](std::string_view AArgument, std::string& AValue) {
        // The whole script is searched for the value here, also the part behind the statement,
        // unlike EvaluateString in the variable context.
        return scope.Draw(ApplierScanCost(AScriptText)) && ResolveStringValue(AScriptText, AArgument, AValue);
    };
    // No test for the document is needed, because element() has already made it.
    const auto count = [&](bool AChanged) {
        if (AChanged)
            ++AMutationCount;
    };
    std::string value;

    // There is no separate stop for a spent budget: DirectMatches then returns no matches, so the
    // remaining loops have nothing to do.
    for (const auto& m : DirectMatches(scope, AScriptText, anyQuoted + "(?:textContent|innerText)\\s*=\\s*([^;]+?)\\s*;"))
        if (THtmlNode* node = element(m, 1); node && resolve(m.Groups[2].Value, value))
            count(scope.SetText(node, value));
    for (const auto& m : DirectMatches(scope, AScriptText,
             anyQuoted + "setAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*,\\s*(['\"])(.*?)\\4\\s*\\)\\s*;"))
        if (THtmlNode* node = element(m, 1))
            count(SetElementAttribute(node, m.Groups[3].Value, m.Groups[5].Value));
    for (const auto& m : DirectMatches(scope, AScriptText, anyQuoted + "removeAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*\\)\\s*;"))
        if (THtmlNode* node = element(m, 1))
            count(RemoveElementAttribute(node, m.Groups[3].Value));
    for (const auto& m : DirectMatches(scope, AScriptText,
             anyQuoted + "toggleAttribute\\(\\s*(['\"])([^'\"]+)\\2\\s*(?:,\\s*(true|false)\\s*)?\\)\\s*;"))
        if (THtmlNode* node = element(m, 1))
            count(ToggleElementAttribute(node, m.Groups[3].Value, ApplierForceGiven(m.Value), ApplierForceTrue(m.Value)));
    for (const auto& m : DirectMatches(scope, AScriptText,
             anyQuoted + "(replaceChildren|append|prepend)\\s*\\(\\s*([^;]*?)\\s*\\)\\s*;"))
        if (THtmlNode* node = element(m, 1); node && resolve(m.Groups[3].Value, value)) {
            const std::string method = AsciiLowerCase(m.Groups[2].Value);
            if (method == "replacechildren")
                count(scope.SetText(node, value));
            else if (scope.Draw(ApplierScanCost(value)))
                count(InsertElementTextChild(node, value, method == "prepend"));
        }
    for (const auto& m : DirectMatches(scope, AScriptText,
             sameQuoted + "classList\\s*\\.\\s*(add|remove|toggle)\\s*\\(\\s*(['\"])([^'\"\\s]+)\\4\\s*(?:,\\s*(true|false)\\s*)?\\)\\s*;"))
        if (THtmlNode* node = element(m, 2))
            count(ApplyClassListOperation(node, AsciiLowerCase(m.Groups[3].Value), m.Groups[5].Value, {},
                ApplierForceGiven(m.Value), ApplierForceTrue(m.Value)));
    for (const auto& m : DirectMatches(scope, AScriptText,
             sameQuoted + "classList\\s*\\.\\s*replace\\s*\\(\\s*(['\"])([^'\"\\s]+)\\3\\s*,\\s*(['\"])([^'\"\\s]+)\\5\\s*\\)\\s*;"))
        if (THtmlNode* node = element(m, 2))
            count(ApplyClassListOperation(node, "replace", m.Groups[4].Value, m.Groups[6].Value, false, false));
    // What is left goes to ApplyNodeStatements, with the lookup replaced by the name node.
    // "document.getElementById('a').title = 'x';" becomes "node.title = 'x';", applied to the one
    // element found.
    for (const auto& m : DirectMatches(scope, AScriptText, sameQuoted + "(" + PropertyAssignmentTail() + "\\s*;)"))
        if (THtmlNode* node = element(m, 2))
            ApplyNodeStatements(scope, AScriptText, "node", "node." + m.Groups[3].Value, AViewportWidth, { node },
                AMutationCount);
}

}
