/*
 * Holds the owning node tree, the attribute lists that nodes carry, and an index that finds nodes
 * by id. Ownership runs downward through the child lists, while Parent and Index are plain back
 * pointers, so attaching, detaching and freeing must keep both in step. A node being freed leaves
 * its index first, and an index being emptied first clears the pointer in its nodes, so either may
 * go before the other. Source tokens share one packed block per node, rewritten through a single
 * setter.
 */
#include "HtmlViewer/Dom/HtmlNode.h"

#include "HtmlViewer/Dom/NodeIndex.h"

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Text/FastText.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace HtmlViewer {

int THtmlAttributeList::IndexOfName(std::string_view AName) const
{
    const TItems& items = Items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (FastSameText(items[i].Name, AName)) {
            // The work counted is the entries looked at: a match in the third entry adds 3, while
            // a miss among five adds 6, so even an empty list costs 1.
            Velmora::Core::CountScanWork(i + 1);
            return static_cast<int>(i);
        }
    }
    Velmora::Core::CountScanWork(items.size() + 1);
    return -1;
}

std::string THtmlAttributeList::Value(std::string_view AName) const
{
    const int index = IndexOfName(AName);
    return index < 0 ? std::string() : Items()[static_cast<size_t>(index)].Value;
}

void THtmlAttributeList::Add(std::string AName, std::string AValue)
{
    Own().push_back({ std::move(AName), std::move(AValue) });
}

void THtmlAttributeList::Delete(int AIndex)
{
    // Own() comes first because it may replace a shared vector with a copy; the iterator must
    // belong to that copy. AIndex must name an existing entry.
    TItems& items = Own();
    items.erase(items.begin() + AIndex);
}

int THtmlNodeList::IndexOf(const THtmlNode* ANode) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == ANode) {
            Velmora::Core::CountScanWork(i + 1);
            return static_cast<int>(i);
        }
    }
    Velmora::Core::CountScanWork(FItems.size() + 1);
    return -1;
}

THtmlNode* THtmlNodeList::Add(std::unique_ptr<THtmlNode> ANode)
{
    FItems.push_back(std::move(ANode));
    return FItems.back().get();
}

THtmlNode* THtmlNodeList::Insert(int AIndex, std::unique_ptr<THtmlNode> ANode)
{
    // Out-of-range positions are clamped: in a list of four, -3 inserts at the front and 9
    // appends.
    if (AIndex < 0)
        AIndex = 0;
    if (AIndex > Count())
        AIndex = Count();
    return FItems.insert(FItems.begin() + AIndex, std::move(ANode))->get();
}

std::unique_ptr<THtmlNode> THtmlNodeList::Extract(int AIndex)
{
    // at() throws before anything changes; a negative index becomes a huge size_t and throws too.
    auto node = std::move(FItems.at(static_cast<size_t>(AIndex)));
    FItems.erase(FItems.begin() + AIndex);
    return node;
}

void THtmlNodeList::Delete(int AIndex)
{
    // The node leaves the list before it is freed, so its destructor never runs while the list
    // still holds it.
    auto node = Extract(AIndex);
    node.reset();
}

std::vector<std::unique_ptr<THtmlNode>> THtmlNodeList::TakeAll()
{
    std::vector<std::unique_ptr<THtmlNode>> items = std::move(FItems);
    FItems.clear();
    return items;
}

THtmlNode::~THtmlNode()
{
    if (Index != nullptr)
        Index->Forget(this);
    // Iterative teardown: every descendant is moved into one flat list and freed once
    // it has no children of its own, so the depth of the tree never reaches the stack.
    if (Children.Empty())
        return;
    // Nodes freed below have already given up their children, so their own destructors return at
    // the check above.
    std::vector<std::unique_ptr<THtmlNode>> pending = Children.TakeAll();
    while (!pending.empty()) {
        std::unique_ptr<THtmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->Children.TakeAll())
            pending.push_back(std::move(child));
    }
}

namespace {

    // The source block's words: the room for the tokens' bytes, then the three lengths.
    constexpr size_t kSourceWords = 4;
    constexpr size_t kSourceHeader = kSourceWords * sizeof(uint32_t);

    void ReadSourceWords(const char* ABlock, uint32_t (&AWords)[kSourceWords])
    {
        std::memcpy(AWords, ABlock, kSourceHeader);
    }

}

std::string_view THtmlNode::SourceToken(TSourceToken AToken) const
{
    if (!FSource)
        return {};
    uint32_t words[kSourceWords];
    ReadSourceWords(FSource.get(), words);
    // Tokens lie back to back after the 16-byte header. With "<b>" and "</b>" stored, the close
    // token starts at 16 + 3 = 19.
    size_t at = kSourceHeader;
    for (int token = stOpen; token < AToken; ++token)
        at += words[1 + token];
    return { FSource.get() + at, words[1 + AToken] };
}

void THtmlNode::SetSourceToken(TSourceToken AToken, std::string_view AText, bool AAppend)
{
    if (!FSource && AText.empty())
        return;
    if (AAppend && AText.empty())
        return;
    uint32_t words[kSourceWords] = {};
    if (FSource)
        ReadSourceWords(FSource.get(), words);
    const size_t old = words[1 + AToken];
    const size_t length = AAppend ? old + AText.size() : AText.size();
    // The sum is widened to size_t so that the check below sees the true total, not a wrapped one.
    // Appending one space to the close token of "<b>", "</b>" gives 3 + 4 + 0 - 4 + 5 = 8.
    const size_t total = static_cast<size_t>(words[1]) + words[2] + words[3] - old + length;
    if (total > UINT32_MAX)
        throw std::length_error("source token too long");
    size_t at = kSourceHeader;
    for (int token = stOpen; token < AToken; ++token)
        at += words[1 + token];
    // Bytes stored behind this token. They must be moved when its length changes, since offsets
    // are found only by adding up lengths.
    const size_t after = static_cast<size_t>(words[1]) + words[2] + words[3] + kSourceHeader - at - old;
    char* block = FSource.get();
    // A text inside the block itself (a token set from another of the node's) is read
    // before the block goes.
    const auto address = reinterpret_cast<uintptr_t>(AText.data());
    const bool inside = block != nullptr && address >= reinterpret_cast<uintptr_t>(block)
        && address < reinterpret_cast<uintptr_t>(block) + kSourceHeader + words[0];
    // In place, the move of the later tokens could overwrite AText if it pointed into the block,
    // so that case takes the copying branch even when the room suffices.
    if (block != nullptr && total <= words[0] && !inside) {
        // In place: the tokens behind move to where the token now ends.
        std::memmove(block + at + length, block + at + old, after);
        if (!AText.empty())
            std::memcpy(block + at + (AAppend ? old : 0), AText.data(), AText.size());
    } else {
        // A token appended to grows the room by half, so that many appends stay linear;
        // a token set gets the room it needs.
        const size_t room = AAppend ? std::min<size_t>(UINT32_MAX, total + total / 2) : total;
        std::unique_ptr<char[]> grown(new char[kSourceHeader + room]);
        if (block != nullptr) {
            // Copies the tokens before this one and, for an append, its old bytes as well; a
            // replaced token's bytes are dropped.
            std::memcpy(grown.get() + kSourceHeader, block + kSourceHeader, at - kSourceHeader + (AAppend ? old : 0));
            std::memcpy(grown.get() + at + length, block + at + old, after);
        }
        if (!AText.empty())
            std::memcpy(grown.get() + at + (AAppend ? old : 0), AText.data(), AText.size());
        words[0] = static_cast<uint32_t>(room);
        // This frees the old block, so it must follow the last read of it and of AText. Views
        // handed out earlier end here.
        FSource = std::move(grown);
    }
    // The header is written last, in both branches, since the offsets above rest on the old
    // lengths.
    words[1 + AToken] = static_cast<uint32_t>(length);
    std::memcpy(FSource.get(), words, kSourceHeader);
}

std::string THtmlNode::Attr(std::string_view AName) const
{
    if (AName.empty())
        return {};
    const int index = Attributes.IndexOfName(AName);
    if (index < 0)
        return {};
    // In this const method the index reads the entries without copying them, so a shared list
    // stays shared.
    return Velmora::Core::TrimCopy(Attributes[index].Value);
}

bool THtmlNode::IsTag(std::string_view ATag) const
{
    return Kind == hnElement && FastSameText(TagName, ATag);
}

THtmlNode* THtmlNode::AppendChild(std::unique_ptr<THtmlNode> AChild)
{
    // Set before the move, which leaves AChild null. AChild must not be null on entry.
    AChild->Parent = this;
    return Children.Add(std::move(AChild));
}

THtmlNode* THtmlNode::InsertChild(int AIndex, std::unique_ptr<THtmlNode> AChild)
{
    AChild->Parent = this;
    return Children.Insert(AIndex, std::move(AChild));
}

std::unique_ptr<THtmlNode> THtmlNode::Detach()
{
    if (Parent == nullptr)
        return nullptr;
    // A linear search among the siblings; if the parent does not list this node, nothing changes
    // and null is returned.
    const int index = Parent->Children.IndexOf(this);
    if (index < 0)
        return nullptr;
    // The caller now owns the node, and dropping the result frees the whole subtree.
    auto self = Parent->Children.Extract(index);
    Parent = nullptr;
    return self;
}

THtmlNode* InsertChildBefore(THtmlNode* AParent, THtmlNode* AReference, std::unique_ptr<THtmlNode> ANode)
{
    // A missing reference and one that is not a child both give -1, and so append.
    const int index = AReference == nullptr ? -1 : AParent->Children.IndexOf(AReference);
    if (index < 0)
        return AParent->AppendChild(std::move(ANode));
    return AParent->InsertChild(index, std::move(ANode));
}

THtmlNodeIndex::~THtmlNodeIndex()
{
    Clear();
}

THtmlNode* THtmlNodeIndex::Find(uint64_t ANodeId) const
{
    THtmlNode* const* found = FItems.Find(ANodeId);
    return found == nullptr ? nullptr : *found;
}

void THtmlNodeIndex::Add(THtmlNode* ANode)
{
    // A node is entered in one index at a time, because it has a single Index pointer to leave by.
    if (ANode->Index != nullptr && ANode->Index != this)
        ANode->Index->Forget(ANode);
    auto [entry, inserted] = FItems.TryEmplace(ANode->NodeId, ANode);
    if (entry == nullptr)
        return; // id 0 is never entered
    if (!inserted && *entry != ANode) {
        // The node that held the id stays alive but is no longer found by it.
        (*entry)->Index = nullptr;
        *entry = ANode;
    }
    ANode->Index = this;
}

void THtmlNodeIndex::Forget(THtmlNode* ANode)
{
    // The look-up uses the node's current NodeId, so the id must not change while the node is
    // entered, or its entry would outlive it. The pointer comparison keeps an entry that belongs
    // to another node with the same id.
    THtmlNode* const* found = FItems.Find(ANode->NodeId);
    if (found != nullptr && *found == ANode)
        FItems.Erase(ANode->NodeId);
    ANode->Index = nullptr;
}

void THtmlNodeIndex::Clear()
{
    // Nodes may outlive the index; with Index cleared, their destructors no longer call into it.
    FItems.ForEach([](uint64_t, THtmlNode* ANode) { ANode->Index = nullptr; });
    FItems.Clear();
}

void THtmlNodeIndex::ClearKeepingRoom()
{
    FItems.ForEach([](uint64_t, THtmlNode* ANode) { ANode->Index = nullptr; });
    FItems.ClearKeepingRoom();
}

}
