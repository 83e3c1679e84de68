#include "HtmlViewer/Parser/HtmlParser.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Parser/HtmlTagTables.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::AsciiLowerCase;

// The segment table of the parse running on this thread: ascending 0-based byte
// offsets of every "<" in its source.
thread_local const std::vector<size_t>* CurrentSegments = nullptr;

uint64_t IdFromSegments(const std::vector<size_t>& segments, size_t position, THtmlNodeKind kind)
{
    if (position < 1)
        return 0;
    // Number of "<" at 1-based positions 1..position, i.e. 0-based offsets < position.
    const auto count = static_cast<uint64_t>(
        std::upper_bound(segments.begin(), segments.end(), position - 1) - segments.begin());
    return count * 8 + static_cast<uint64_t>(kind) + 1;
}

bool IsBlank(std::string_view text)
{
    return Velmora::Core::Trim(text).empty();
}

bool IsHtmlBlank(std::string_view text)
{
    for (char c : text) {
        if (!IsHtmlWhitespaceChar(c))
            return false;
    }
    return true;
}

// End-tag scopes: an end tag closes an open element only when that element is met,
// searching from the top of the stack, before any of these boundary tags.
constexpr std::string_view ScopeListItem[] = { "ul", "ol" };
constexpr std::string_view ScopeDefinition[] = { "dl" };
constexpr std::string_view ScopeOption[] = { "select", "datalist", "optgroup" };
constexpr std::string_view ScopeOptGroup[] = { "select", "datalist" };
constexpr std::string_view ScopeCell[] = { "tr", "tbody", "thead", "tfoot", "table" };
constexpr std::string_view ScopeRow[] = { "tbody", "thead", "tfoot", "table" };
constexpr std::string_view ScopeSection[] = { "table" };
constexpr std::string_view ScopeTable[] = { "td", "th" };

bool EndTagScope(std::string_view tag, std::span<const std::string_view>& boundaries)
{
    if (tag == "li")
        boundaries = ScopeListItem;
    else if (tag == "dd" || tag == "dt")
        boundaries = ScopeDefinition;
    else if (tag == "option")
        boundaries = ScopeOption;
    else if (tag == "optgroup")
        boundaries = ScopeOptGroup;
    else if (tag == "td" || tag == "th")
        boundaries = ScopeCell;
    else if (tag == "tr")
        boundaries = ScopeRow;
    else if (tag == "tbody" || tag == "thead" || tag == "tfoot")
        boundaries = ScopeSection;
    else if (tag == "table")
        boundaries = ScopeTable;
    else
        return false;
    return true;
}

struct TOpenElement {
    THtmlNode* Node;
    uint32_t Flags;
};

// What lies between "<" and ">".
struct TTagInfo {
    enum TKind : uint8_t { tkEmpty, tkDeclaration, tkStart, tkEnd } Kind = tkEmpty;
    std::string Name; // lower case
    std::string_view Rest; // tag text after the name
};

class THtmlTreeBuilder {
public:
    THtmlTreeBuilder(std::string_view source, THtmlParseMode mode)
        : FSource(source)
        , FFull(mode == hpmFullFidelity)
    {
    }

    std::unique_ptr<THtmlNode> Run()
    {
        BuildSegments();
        const std::vector<size_t>* saved = CurrentSegments;
        CurrentSegments = &FSegments;
        struct TRestore {
            const std::vector<size_t>* Saved;
            ~TRestore() { CurrentSegments = Saved; }
        } restore { saved };

        auto root = THtmlNode::Create(hnDocument);
        FStack.reserve(64);
        FStack.push_back({ root.get(), 0 });
        FNoFoster = AsciiFindIgnoreCase(FSource, NoFosterMarker) != std::string_view::npos;
        MainLoop();
        return root;
    }

private:
    std::string_view FSource;
    bool FFull;
    bool FNoFoster = false;
    // The table before which nodes were last fostered, its parent and its index there.
    THtmlNode* FFosterParent = nullptr;
    THtmlNode* FFosterTable = nullptr;
    int FFosterIndex = 0;
    std::vector<size_t> FSegments;
    std::vector<TOpenElement> FStack;
    // Open elements per tag name (keys view the nodes' TagName, which stays put while
    // the parse runs).
    std::unordered_map<std::string_view, int> FOpenCount;
    size_t FTextStart = 0; // 0-based offset where the pending text run begins

    size_t Length() const { return FSource.size(); }
    THtmlNode* Top() const { return FStack.back().Node; }
    uint32_t TopFlags() const { return FStack.back().Flags; }

    void BuildSegments()
    {
        const size_t length = Length();
        FSegments.reserve(std::min(length, std::max<size_t>(16, length / 8)));
        const char* data = FSource.data();
        const char* p = data;
        const char* end = data + length;
        while (p < end) {
            p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
            if (p == nullptr)
                break;
            FSegments.push_back(static_cast<size_t>(p - data));
            ++p;
        }
    }

    // Id of a node whose first character is at the 0-based offset `at`.
    uint64_t IdAt(size_t at, THtmlNodeKind kind) const { return IdFromSegments(FSegments, at + 1, kind); }

    // ---- the open-element stack ("pop" never removes the root) ----

    void Push(THtmlNode* node)
    {
        if (static_cast<int>(FStack.size()) - 1 >= MaxOpenElementDepth)
            return; // AD-HOC: at the nesting cap elements are appended, not opened
        FStack.push_back({ node, TagFlags(node->TagName) });
        ++FOpenCount[node->TagName];
    }

    // Removes the top entry; callers make sure it is not the root.
    void PopTop()
    {
        auto found = FOpenCount.find(FStack.back().Node->TagName);
        if (found != FOpenCount.end() && --found->second == 0)
            FOpenCount.erase(found);
        FStack.pop_back();
    }

    void Pop()
    {
        if (FStack.size() >= 2)
            PopTop();
    }

    // Answered from the counts of open tags, so the p-closing and scope tests that
    // run on every start tag do not walk the stack.
    bool StackHasOpenElement(std::string_view tag) const
    {
        return FOpenCount.find(tag) != FOpenCount.end();
    }

    THtmlNode* FindOpenElement(std::string_view tag) const
    {
        for (size_t i = FStack.size(); i-- > 1;) {
            if (FStack[i].Node->TagName == tag)
                return FStack[i].Node;
        }
        return nullptr;
    }

    void PopUntilElement(std::string_view tag)
    {
        if (!StackHasOpenElement(tag))
            return;
        while (FStack.size() >= 2 && Top()->TagName != tag)
            PopTop();
        if (FStack.size() >= 2 && Top()->TagName == tag)
            PopTop();
    }

    bool HasElementInScope(std::string_view tag, std::span<const std::string_view> boundaries) const
    {
        if (!StackHasOpenElement(tag))
            return false;
        for (size_t i = FStack.size(); i-- > 1;) {
            const std::string& open = FStack[i].Node->TagName;
            if (open == tag)
                return true;
            if (std::find(boundaries.begin(), boundaries.end(), open) != boundaries.end())
                return false;
        }
        return false;
    }

    void CloseElementInScope(std::string_view tag, std::span<const std::string_view> boundaries)
    {
        if (HasElementInScope(tag, boundaries))
            PopUntilElement(tag);
    }

    void PushImpliedElement(std::string_view tag)
    {
        auto element = THtmlNode::Create(hnElement);
        element->TagName.assign(tag);
        Push(Top()->AppendChild(std::move(element)));
    }

    bool HasClosableElement(std::string_view tag) const
    {
        std::span<const std::string_view> boundaries;
        if (EndTagScope(tag, boundaries))
            return HasElementInScope(tag, boundaries);
        return StackHasOpenElement(tag);
    }

    bool CloseElementForEndTag(std::string_view tag)
    {
        std::span<const std::string_view> boundaries;
        if (EndTagScope(tag, boundaries)) {
            if (!HasElementInScope(tag, boundaries))
                return false;
            CloseElementInScope(tag, boundaries);
            return true;
        }
        if (!StackHasOpenElement(tag))
            return false;
        PopUntilElement(tag);
        return true;
    }

    // ---- tables ----

    // Walks the stack from the top: a cell ends the walk (no fostering inside cells);
    // the first table-structure element is the context; the first table gives the
    // foster parent (its parent).
    bool FindFosterParent(THtmlNode*& context, THtmlNode*& fosterParent, THtmlNode*& table) const
    {
        context = nullptr;
        fosterParent = nullptr;
        table = nullptr;
        for (size_t i = FStack.size(); i-- > 1;) {
            const TOpenElement& open = FStack[i];
            if (open.Flags & tfTableCell)
                return false;
            if ((open.Flags & tfTableStructure) && context == nullptr)
                context = open.Node;
            if (open.Node->TagName == "table") {
                table = open.Node;
                fosterParent = table->Parent != nullptr ? table->Parent : table;
                if (context == nullptr)
                    context = table;
                return true;
            }
        }
        return false;
    }

    void EnsureTableContext(std::string_view tag, uint32_t flags)
    {
        if (!(flags & tfTableContent))
            return;
        THtmlNode *context, *fosterParent, *table;
        if (FindFosterParent(context, fosterParent, table))
            return;
        PushImpliedElement("table");
        if (tag == "col") {
            PushImpliedElement("colgroup");
        } else if (tag == "tr") {
            PushImpliedElement("tbody");
        } else if (tag == "td" || tag == "th") {
            PushImpliedElement("tbody");
            PushImpliedElement("tr");
        }
    }

    void EnsureTableAncestors(std::string_view tag, uint32_t flags)
    {
        if (!(flags & tfTableContent))
            return;
        THtmlNode *context, *fosterParent, *table;
        if (!FindFosterParent(context, fosterParent, table))
            return;
        while (FStack.size() >= 2 && Top() != context)
            PopTop();
        if (tag == "col") {
            if (Top()->TagName == "table")
                PushImpliedElement("colgroup");
        } else if (tag == "tr") {
            if (Top()->TagName == "table")
                PushImpliedElement("tbody");
        } else if (tag == "td" || tag == "th") {
            if (Top()->TagName == "table")
                PushImpliedElement("tbody");
            if (TopFlags() & tfTableSection)
                PushImpliedElement("tr");
        }
    }

    // ---- implied end tags ----

    void ApplyImpliedEndTagsForStartTag(std::string_view tag, uint32_t flags)
    {
        if (tag != "col")
            CloseElementInScope("colgroup", ScopeSection);
        if (flags & tfClosesP)
            PopUntilElement("p");
        if (tag == "li") {
            CloseElementInScope("li", ScopeListItem);
        } else if (tag == "dd" || tag == "dt") {
            CloseElementInScope("dd", ScopeDefinition);
            CloseElementInScope("dt", ScopeDefinition);
        } else if (tag == "option") {
            PopUntilElement("option");
        } else if (tag == "optgroup") {
            PopUntilElement("option");
            PopUntilElement("optgroup");
        } else if (tag == "td" || tag == "th") {
            PopUntilElement("p");
            CloseElementInScope("td", ScopeCell);
            CloseElementInScope("th", ScopeCell);
        } else if (tag == "tr") {
            PopUntilElement("p");
            CloseElementInScope("td", ScopeCell);
            CloseElementInScope("th", ScopeCell);
            CloseElementInScope("tr", ScopeRow);
        } else if (flags & tfTableSection) {
            PopUntilElement("p");
            CloseElementInScope("td", ScopeRow);
            CloseElementInScope("th", ScopeRow);
            CloseElementInScope("tr", ScopeRow);
            CloseElementInScope("tbody", ScopeSection);
            CloseElementInScope("thead", ScopeSection);
            CloseElementInScope("tfoot", ScopeSection);
        } else if (tag == "table") {
            PopUntilElement("p");
        }
    }

    void ApplyImpliedEndTagsForEndTag(std::string_view tag, uint32_t flags)
    {
        // AD-HOC: a list end tag closes only the items of that list (list-item scope),
        // not an item the list stands in: a whole-stack search closed the outer li of
        // <li>a<ul><li>b</li></ul>c</li> and with it the outer list.
        if (tag == "ul" || tag == "ol") {
            CloseElementInScope("li", ScopeListItem);
        } else if (tag == "dl") {
            CloseElementInScope("dd", ScopeDefinition);
            CloseElementInScope("dt", ScopeDefinition);
        } else if (tag == "select" || tag == "datalist") {
            PopUntilElement("option");
            PopUntilElement("optgroup");
        } else if (tag == "optgroup") {
            PopUntilElement("option");
        } else if (tag == "td" || tag == "th") {
            PopUntilElement("p");
        } else if (tag == "tr") {
            PopUntilElement("p");
            CloseElementInScope("td", ScopeCell);
            CloseElementInScope("th", ScopeCell);
        } else if (flags & tfTableSection) {
            PopUntilElement("p");
            CloseElementInScope("td", ScopeCell);
            CloseElementInScope("th", ScopeCell);
            CloseElementInScope("tr", ScopeRow);
        } else if (tag == "table") {
            PopUntilElement("p");
        }
    }

    // ---- scanning ----

    // The ">" that ends the tag opened by the "<" at `at`, or npos. Only a quote that
    // begins an attribute value (after "=") opens a quoted run, so an apostrophe in an
    // unquoted value or in a word (<img alt=Don't>) does not hide the rest of the text.
    size_t FindTagEnd(size_t at) const
    {
        char previous = 0; // last character inside the tag that is not white space
        const size_t length = Length();
        for (size_t k = at + 1; k < length; ++k) {
            const char c = FSource[k];
            if (c == '>')
                return k;
            if ((c == '"' || c == '\'') && previous == '=') {
                const size_t close = FSource.find(c, k + 1);
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                k = close;
                previous = c;
                continue;
            }
            if (!IsHtmlWhitespaceChar(c))
                previous = c;
        }
        return std::string_view::npos;
    }

    // The "<" of the end tag "</name" after `from`, the name followed by white space,
    // "/", ">" or the end of the text (HTML §13.2.5.11: "</header" does not end head).
    size_t FindRawTextEnd(std::string_view name, size_t from) const
    {
        std::string needle = "</";
        needle.append(name);
        while (true) {
            const size_t found = AsciiFindIgnoreCase(FSource, needle, from);
            if (found == std::string_view::npos)
                return found;
            const size_t after = found + needle.size();
            if (after >= Length() || IsHtmlWhitespaceChar(FSource[after]) || FSource[after] == '/'
                || FSource[after] == '>' || FSource[after] == '\f')
                return found;
            from = found + 1;
        }
    }

    TTagInfo ReadTag(std::string_view tagText) const
    {
        TTagInfo info;
        size_t k = 0;
        while (k < tagText.size() && IsHtmlWhitespaceChar(tagText[k]))
            ++k;
        if (k == tagText.size())
            return info;
        if (tagText[k] == '!' || tagText[k] == '?') {
            info.Kind = TTagInfo::tkDeclaration;
            return info;
        }
        info.Kind = TTagInfo::tkStart;
        if (tagText[k] == '/') {
            info.Kind = TTagInfo::tkEnd;
            ++k;
        }
        while (k < tagText.size() && IsHtmlWhitespaceChar(tagText[k]))
            ++k;
        const size_t nameStart = k;
        while (k < tagText.size() && !IsHtmlWhitespaceChar(tagText[k]) && tagText[k] != '/' && tagText[k] != '>')
            ++k;
        info.Name = AsciiLowerCase(tagText.substr(nameStart, k - nameStart));
        if (info.Name.empty())
            info.Kind = TTagInfo::tkEmpty;
        info.Rest = tagText.substr(k);
        return info;
    }

    // Light mode: the offset after the raw-text element `name` that starts at `from`.
    size_t SkipLightRawText(std::string_view name, size_t from) const
    {
        const size_t end = FindRawTextEnd(name, from);
        if (end == std::string_view::npos)
            return Length();
        const size_t close = FindTagEnd(end);
        return close == std::string_view::npos ? Length() : close + 1;
    }

    // Light mode: skips a head from just after its start tag. The skip ends at the
    // head end tag, and also (HTML §13.2.6.4.4) at visible text or at the first
    // element that does not belong in a head, so an unclosed head cannot hide the mail.
    size_t SkipLightHead(size_t from) const
    {
        size_t position = from;
        while (true) {
            const size_t open = FSource.find('<', position);
            const size_t textEnd = open == std::string_view::npos ? Length() : open;
            if (!IsBlank(FSource.substr(position, textEnd - position)))
                return position;
            if (open == std::string_view::npos)
                return Length();
            if (FSource.compare(open, 4, "<!--") == 0) {
                const size_t close = FSource.find("-->", open + 4);
                if (close == std::string_view::npos)
                    return Length();
                position = close + 3;
                continue;
            }
            const size_t close = FindTagEnd(open);
            if (close == std::string_view::npos)
                return open;
            const TTagInfo tag = ReadTag(FSource.substr(open + 1, close - open - 1));
            position = close + 1;
            if (tag.Kind == TTagInfo::tkEnd) {
                if (tag.Name == "head")
                    return position;
                continue;
            }
            if (tag.Kind != TTagInfo::tkStart)
                continue;
            const uint32_t flags = TagFlags(tag.Name);
            if (flags & tfHeadRawText) {
                position = SkipLightRawText(tag.Name, position);
                continue;
            }
            if (flags & tfHeadContent)
                continue;
            return open;
        }
    }

    void MainLoop()
    {
        const size_t length = Length();
        size_t j = 0;
        while (j < length) {
            const char* lt = static_cast<const char*>(std::memchr(FSource.data() + j, '<', length - j));
            if (lt == nullptr)
                break;
            j = static_cast<size_t>(lt - FSource.data());
            // 1. flush pending text
            if (FTextStart < j)
                AddText(FTextStart, j);
            FTextStart = j;
            // 2. comment
            if (FSource.compare(j, 4, "<!--") == 0) {
                const size_t close = FSource.find("-->", j + 4);
                if (close != std::string_view::npos) {
                    AddComment(j, FSource.substr(j + 4, close - j - 4), FSource.substr(j, close + 3 - j));
                    j = FTextStart = close + 3;
                    continue;
                }
                AddComment(j, FSource.substr(j + 4), FSource.substr(j));
                j = FTextStart = length;
                break;
            }
            // 3. tag end; without one the rest is text
            const size_t t = FindTagEnd(j);
            if (t == std::string_view::npos)
                break;
            const std::string_view tagText = FSource.substr(j + 1, t - j - 1);
            const TTagInfo tag = ReadTag(tagText);
            size_t next = t + 1;
            switch (tag.Kind) {
            case TTagInfo::tkEmpty:
                break;
            case TTagInfo::tkDeclaration:
                if (FFull) {
                    auto node = THtmlNode::Create(hnDoctype);
                    node->NodeId = IdAt(j, hnDoctype);
                    node->Text = Velmora::Core::TrimCopy(tagText);
                    node->SetSourceText(FSource.substr(j, t - j + 1));
                    Top()->AppendChild(std::move(node));
                }
                break;
            case TTagInfo::tkEnd:
                EndTag(tag.Name, j, t);
                break;
            case TTagInfo::tkStart: {
                const uint32_t flags = TagFlags(tag.Name);
                if (!FFull && (flags & tfLightSkipped))
                    next = tag.Name == "head" ? SkipLightHead(t + 1) : SkipLightRawText(tag.Name, t + 1);
                else
                    next = StartTag(tag.Name, flags, tagText, tag.Rest, j, t);
                break;
            }
            }
            j = FTextStart = next;
        }
        if (FTextStart < length)
            AddText(FTextStart, length);
    }

    void AddComment(size_t at, std::string_view text, std::string_view source)
    {
        if (!FFull && !FastStartsText(LayoutTextSourceMarker, Velmora::Core::TrimLeft(text)))
            return;
        auto node = THtmlNode::Create(hnComment);
        node->NodeId = IdAt(at, hnComment);
        node->Text.assign(text);
        if (FFull)
            node->SetSourceText(source);
        Top()->AppendChild(std::move(node));
    }

    void EndTag(const std::string& name, size_t j, size_t t)
    {
        const uint32_t flags = TagFlags(name);
        THtmlNode* remembered = FindOpenElement(name);
        if ((flags & tfKnown) && !HasClosableElement(name))
            return;
        ApplyImpliedEndTagsForEndTag(name, flags);
        if (!CloseElementForEndTag(name))
            return;
        if (FFull && remembered != nullptr)
            remembered->SetSourceCloseToken(FSource.substr(j, t - j + 1));
    }

    size_t StartTag(const std::string& name, uint32_t flags, std::string_view tagText, std::string_view rest, size_t j,
        size_t t)
    {
        // AD-HOC: an element that cannot stand in a head, met directly inside an open
        // head, ends it (HTML §13.2.6.4.4), so the body of a mail whose head was never
        // closed does not end up inside head, where no editing position may lie.
        if (!(flags & tfHeadContent) && FStack.size() >= 2 && Top()->TagName == "head")
            PopTop();
        ApplyImpliedEndTagsForStartTag(name, flags);
        EnsureTableContext(name, flags);
        EnsureTableAncestors(name, flags);

        auto element = THtmlNode::Create(hnElement);
        element->NodeId = IdAt(j, hnElement);
        element->TagName = name;
        if (FFull)
            element->SetSourceOpenToken(FSource.substr(j, t - j + 1));
        ParseTagAttributes(rest, *element);

        THtmlNode* placed = nullptr;
        if (FNoFoster) {
            placed = Top()->AppendChild(std::move(element));
        } else {
            THtmlNode *context, *fosterParent, *table;
            if (name == "table" && FindFosterParent(context, fosterParent, table)) {
                // A table start tag inside a table, outside any cell, ends that table.
                while (FStack.size() >= 2 && Top() != table)
                    PopTop();
                Pop();
            }
            THtmlNode* top = Top();
            if (!(flags & tfTableContent) && (TopFlags() & tfTableStructure) && !IsAllowedTableChild(top->TagName, name)
                && FindFosterParent(context, fosterParent, table) && fosterParent != top)
                placed = InsertFostered(fosterParent, table, std::move(element));
            else
                placed = top->AppendChild(std::move(element));
        }

        const std::string_view trimmed = Velmora::Core::TrimRight(tagText);
        const bool selfClosing = (!trimmed.empty() && trimmed.back() == '/') || (flags & tfVoid);

        if (FFull && (flags & tfRawText) && !selfClosing) {
            const size_t end = FindRawTextEnd(name, t + 1);
            const size_t rawEnd = end == std::string_view::npos ? Length() : end;
            auto raw = THtmlNode::Create(hnRawText);
            raw->NodeId = IdAt(t + 1, hnRawText);
            raw->Text.assign(FSource.substr(t + 1, rawEnd - t - 1));
            raw->SetSourceText(raw->Text);
            placed->AppendChild(std::move(raw));
            if (end == std::string_view::npos)
                return Length();
            const size_t close = FindTagEnd(end);
            if (close == std::string_view::npos) {
                placed->SetSourceCloseToken(FSource.substr(end));
                return Length();
            }
            placed->SetSourceCloseToken(FSource.substr(end, close - end + 1));
            return close + 1;
        }
        if (!selfClosing)
            Push(placed);
        return t + 1;
    }

    // Attributes of the tag text after the name. Names are lower-cased; values trimmed
    // and decoded. A repeated name keeps its first place; its last non-empty value wins.
    static void ParseTagAttributes(std::string_view text, THtmlNode& node)
    {
        // Names already seen, with their index, once the tag has more than a few: a
        // tag with thousands of attributes is looked up by hash, not by a walk of the
        // list per attribute.
        constexpr int DirectLookups = 8;
        std::unordered_map<std::string, int> seen;
        auto indexOf = [&](const std::string& AName) {
            if (node.Attributes.Count() <= DirectLookups)
                return node.Attributes.IndexOfName(AName);
            if (seen.empty())
                for (int k = node.Attributes.Count() - 1; k >= 0; --k)
                    seen[node.Attributes[k].Name] = k; // the first entry of a name wins
            const auto found = seen.find(AName);
            return found == seen.end() ? -1 : found->second;
        };
        size_t i = 0;
        const size_t n = text.size();
        while (i < n) {
            while (i < n && (IsHtmlWhitespaceChar(text[i]) || text[i] == '/'))
                ++i;
            if (i >= n)
                break;
            const size_t nameStart = i;
            while (i < n && !IsHtmlWhitespaceChar(text[i]) && text[i] != '=' && text[i] != '/')
                ++i;
            std::string name = AsciiLowerCase(Velmora::Core::Trim(text.substr(nameStart, i - nameStart)));
            if (name.empty())
                break;
            while (i < n && IsHtmlWhitespaceChar(text[i]))
                ++i;
            std::string_view value;
            if (i < n && text[i] == '=') {
                ++i;
                while (i < n && IsHtmlWhitespaceChar(text[i]))
                    ++i;
                if (i < n && (text[i] == '"' || text[i] == '\'')) {
                    const char quote = text[i++];
                    const size_t close = text.find(quote, i);
                    if (close == std::string_view::npos) {
                        value = text.substr(i);
                        i = n;
                    } else {
                        value = text.substr(i, close - i);
                        i = close + 1;
                    }
                } else {
                    const size_t valueStart = i;
                    while (i < n && !IsHtmlWhitespaceChar(text[i]) && text[i] != '>')
                        ++i;
                    value = text.substr(valueStart, i - valueStart);
                }
            }
            std::string decoded = DecodeHtmlAttributeValue(Velmora::Core::Trim(value));
            const int existing = indexOf(name);
            if (existing >= 0) {
                if (!decoded.empty())
                    node.Attributes[existing].Value = std::move(decoded);
                continue;
            }
            if (!seen.empty())
                seen.emplace(name, node.Attributes.Count());
            node.Attributes.Add(std::move(name), std::move(decoded));
        }
    }

    // ---- text ----

    void AddText(size_t start, size_t end)
    {
        const std::string_view run = FSource.substr(start, end - start);
        if (FFull)
            AddFullText(run, start);
        else
            AddLightText(run, start);
    }

    // Inserts a fostered node before the table. Fostered nodes come one after another
    // before the same table, so the table's place in its parent's children is kept
    // from one insertion to the next instead of being searched for each time.
    THtmlNode* InsertFostered(THtmlNode* AParent, THtmlNode* ATable, std::unique_ptr<THtmlNode> ANode)
    {
        int index = -1;
        if (FFosterParent == AParent && FFosterTable == ATable && FFosterIndex < AParent->Children.Count()
            && AParent->Children[FFosterIndex] == ATable)
            index = FFosterIndex;
        else
            index = AParent->Children.IndexOf(ATable);
        if (index < 0) {
            FFosterParent = nullptr;
            return AParent->AppendChild(std::move(ANode));
        }
        THtmlNode* placed = AParent->InsertChild(index, std::move(ANode));
        FFosterParent = AParent;
        FFosterTable = ATable;
        FFosterIndex = index + 1;
        return placed;
    }

    // Where misplaced table content goes: before the open table, when the top of the
    // stack is a table-structure element and a foster parent other than it exists.
    bool FosterTarget(THtmlNode*& fosterParent, THtmlNode*& table) const
    {
        if (FNoFoster || !(TopFlags() & tfTableStructure))
            return false;
        THtmlNode* context;
        return FindFosterParent(context, fosterParent, table) && fosterParent != Top();
    }

    void AddFullText(std::string_view run, size_t start)
    {
        if (run.empty())
            return;
        auto node = THtmlNode::Create(hnText);
        node->NodeId = IdAt(start, hnText);
        node->Text = DecodeHtmlText(run);
        node->SetSourceText(run);
        THtmlNode *fosterParent, *table;
        if (FosterTarget(fosterParent, table))
            InsertFostered(fosterParent, table, std::move(node));
        else
            Top()->AppendChild(std::move(node));
    }

    void AddLightText(std::string_view run, size_t start)
    {
        const std::string_view cut = StripLeadingCssRules(run);
        // A run is dropped as leaked style rules only when the stripping consumed all
        // of it; a run with any other text (JSON, code, a CSS tip) stays.
        if (cut.empty() && !IsHtmlBlank(run))
            return;
        THtmlNode* parent = Top();
        THtmlNode* before = nullptr;
        THtmlNode *fosterParent, *table;
        if (FosterTarget(fosterParent, table)) {
            parent = fosterParent;
            before = table;
        }
        if (!ShouldKeepLightText(cut, parent))
            return;
        auto node = THtmlNode::Create(hnText);
        node->NodeId = IdAt(start, hnText);
        node->Text.assign(cut);
        if (before != nullptr)
            InsertFostered(parent, before, std::move(node));
        else
            parent->AppendChild(std::move(node));
    }
};

}

std::unique_ptr<THtmlNode> ParseHtmlTree(std::string_view AHtml, THtmlParseMode AMode)
{
    THtmlTreeBuilder builder(AHtml, AMode);
    return builder.Run();
}

uint64_t SourceNodeId(size_t APosition, THtmlNodeKind AKind)
{
    if (CurrentSegments == nullptr)
        return 0;
    return IdFromSegments(*CurrentSegments, APosition, AKind);
}

bool IsLikelyCssText(std::string_view AText)
{
    if (IsBlank(AText))
        return true;
    const std::string lower = AsciiLowerCase(AText);
    if (lower.find("@media") != std::string::npos || lower.find("@font-face") != std::string::npos
        || lower.find("font-family:") != std::string::npos || lower.find("#outlook") != std::string::npos)
        return true;
    const auto braces = std::count(AText.begin(), AText.end(), '{') + std::count(AText.begin(), AText.end(), '}');
    return braces >= 4 && AText.find(':') != std::string_view::npos;
}

std::string_view StripLeadingCssRules(std::string_view AText)
{
    if (IsBlank(AText))
        return AText;
    const size_t n = AText.size();
    size_t i = 0;
    while (i < n && IsHtmlWhitespaceChar(AText[i]))
        ++i;
    bool removed = false;
    while (i < n) {
        size_t k = i;
        while (k < n && AText[k] != '{' && AText[k] != '\r' && AText[k] != '\n' && AText[k] != '<')
            ++k;
        // AD-HOC: a rule needs a selector before its "{", so JSON ("{"a":1}") is text.
        if (k >= n || AText[k] != '{' || IsBlank(AText.substr(i, k - i)))
            break;
        int depth = 0;
        bool colon = false;
        size_t m = k;
        for (; m < n; ++m) {
            const char c = AText[m];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0)
                    break;
            } else if (c == ':') {
                colon = true;
            }
        }
        if (m >= n || !colon)
            break;
        i = m + 1;
        while (i < n && IsHtmlWhitespaceChar(AText[i]))
            ++i;
        removed = true;
    }
    return removed ? AText.substr(i) : AText;
}

bool ShouldKeepLightText(std::string_view AText, const THtmlNode* AParent)
{
    if (AText.empty())
        return false;
    if (!IsBlank(AText))
        return true;
    if (AParent == nullptr || AParent->Kind != hnElement)
        return false;
    if (IsBlockTextContainer(AParent->TagName))
        return true;
    // White space between the tags of tables and rows comes here once per gap: the
    // attribute is read in place rather than copied out.
    const int tab = AParent->Attributes.IndexOfName("data-vel-editor-tab");
    return tab >= 0 && FastSameText(Velmora::Core::Trim(AParent->Attributes[tab].Value), "1");
}

}
