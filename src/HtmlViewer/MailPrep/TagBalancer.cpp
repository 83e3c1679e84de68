#include "HtmlViewer/MailPrep/TagBalancer.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"

namespace HtmlViewer {

namespace {


template <size_t N>
bool InSet(const std::string_view (&ASet)[N], std::string_view AName)
{
    // The length is compared here first: most names differ from most members in it.
    for (auto member : ASet)
        if (member.size() == AName.size() && Velmora::Core::AsciiEqualsIgnoreCase(member, AName))
            return true;
    return false;
}

constexpr std::string_view VoidTags[] = { "area", "base", "br", "col", "embed", "hr", "img", "input",
    "link", "meta", "param", "source", "track", "wbr" };
constexpr std::string_view FormattingTags[] = { "a", "b", "big", "code", "em", "font", "i", "label",
    "nobr", "s", "small", "span", "strike", "strong", "sub", "sup", "tt", "u" };
constexpr std::string_view ReopenableBlockTags[] = { "blockquote", "center", "div", "section",
    "article", "p", "li", "dd", "dt", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6" };
constexpr std::string_view BlockTags[] = { "address", "article", "aside", "blockquote", "center",
    "details", "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
    "header", "hr", "main", "menu", "nav", "ol", "p", "pre", "section", "table", "tbody", "thead", "tfoot", "tr", "td",
    "th", "ul", "caption", "colgroup", "li", "dd", "dt" };
constexpr std::string_view TableTags[] = { "table", "tbody", "thead", "tfoot", "tr", "td", "th" };
constexpr std::string_view BoundaryTags[] = { "table", "caption", "colgroup", "tbody", "thead", "tfoot",
    "tr", "td", "th", "ul", "ol", "li", "dl", "dd", "dt", "select", "datalist", "optgroup", "option" };

// A name's classes and its number in the table below: 1 on in the order the names were
// added, 0 for a name outside it.
struct TTagEntry {
    uint8_t Classes = 0;
    uint8_t Id = 0;
};

// The classes of the names in the sets above, found by length and first and last letter.
// A name is compared as two words of its bytes (zeros after them) and its length.
class TTagClassTable {
public:
    TTagClassTable()
    {
        auto add = [&](const auto& ASet, uint8_t AClass) {
            for (std::string_view name : ASet)
                Add(name, AClass);
        };
        add(VoidTags, tcVoid);
        add(FormattingTags, tcFormatting | tcReopenable);
        add(ReopenableBlockTags, tcReopenable);
        add(BlockTags, tcBlock);
        add(TableTags, tcTable);
        add(BoundaryTags, tcBoundary);
    }

    [[gnu::always_inline]] TTagEntry Find(std::string_view AName) const
    {
        if (AName.empty() || AName.size() > MaxLength)
            return {};
        const TKey key = KeyOf(AName);
        for (const TEntry& entry : FBuckets[Bucket(AName)])
            if (entry.Key == key && entry.Length == AName.size())
                return entry.Tag;
        return {};
    }

    // One more than the largest id.
    size_t IdCount() const { return FNameCount + 1; }

private:
    struct TKey {
        uint64_t Low = 0;
        uint64_t High = 0;
        bool operator==(const TKey&) const = default;
    };
    struct TEntry {
        TKey Key;
        size_t Length = 0;
        TTagEntry Tag;
    };
    static constexpr size_t MaxLength = 10;
    static_assert(MaxLength <= 2 * sizeof(uint64_t), "a name fits its key");
    static constexpr size_t BucketCount = 64;
    std::vector<TEntry> FBuckets[BucketCount];
    size_t FNameCount = 0;

    // The bytes of a name no longer than MaxLength, in the order they stand.
    [[gnu::always_inline]] static TKey KeyOf(std::string_view AName)
    {
        TKey key;
        for (size_t i = 0; i < AName.size(); ++i) {
            const uint64_t byte = static_cast<unsigned char>(AName[i]);
            if (i < 8)
                key.Low |= byte << (8 * i);
            else
                key.High |= byte << (8 * (i - 8));
        }
        return key;
    }

    [[gnu::always_inline]] static size_t Bucket(std::string_view AName)
    {
        return (AName.size() * 7 + static_cast<unsigned char>(AName.front()) * 3
                   + static_cast<unsigned char>(AName.back()))
            % BucketCount;
    }

    void Add(std::string_view AName, uint8_t AClass)
    {
        auto& bucket = FBuckets[Bucket(AName)];
        const TKey key = KeyOf(AName);
        for (TEntry& entry : bucket)
            if (entry.Key == key && entry.Length == AName.size()) {
                entry.Tag.Classes |= AClass;
                return;
            }
        bucket.push_back({ key, AName.size(), { AClass, static_cast<uint8_t>(++FNameCount) } });
    }
};

const TTagClassTable& TagClassTable()
{
    static const TTagClassTable table;
    return table;
}

TTagEntry TagEntryOfLowerName(std::string_view ALowerName) { return TagClassTable().Find(ALowerName); }

// The open-element stack with counters that answer the per-token questions of the
// repairs in constant time, so that deep hostile nesting does not make each token
// walk the whole stack. Names are lower case throughout. The open elements of each name
// are counted by the name's id, or, for a name outside the class table, in a map.
class TRepairStack {
public:
    std::vector<TOpenRepairTag> Items;
    // Scratch lists of the closing helpers, kept to reuse their storage.
    std::vector<TOpenRepairTag> Remembered;
    // The bytes of start tags the walk may still write to open elements again; the walk
    // sets it to the size of its input, so the output stays in proportion to the input.
    size_t ReopenBytesLeft = SIZE_MAX;

    TRepairStack()
        : FOpenById(TagClassTable().IdCount(), 0)
    {
    }

    [[gnu::always_inline]] void Push(TOpenRepairTag AItem)
    {
        Items.push_back(std::move(AItem));
        Pushed();
    }

    // Pushes a start tag read from the input (or a synthetic one).
    [[gnu::always_inline]] void Push(std::string_view ALowerName, TTagEntry ATag, std::string_view AStartToken)
    {
        TOpenRepairTag& item = Items.emplace_back();
        item.TagName.assign(ALowerName);
        item.StartToken = AStartToken;
        item.Classes = ATag.Classes;
        item.NameId = ATag.Id;
        Pushed();
    }

    [[gnu::always_inline]] void Truncate(size_t ASize)
    {
        while (Items.size() > ASize) {
            const TOpenRepairTag& item = Items.back();
            if (item.NameId != 0)
                --FOpenById[item.NameId];
            else
                FOpenByName.Remove(item.TagName);
            Items.pop_back();
            FNonFormattingBelow.pop_back();
            FBoundaryBelow.pop_back();
        }
        while (!FTableIndices.empty() && FTableIndices.back() >= static_cast<int>(Items.size()))
            FTableIndices.pop_back();
        while (!FTableElementIndices.empty() && FTableElementIndices.back() >= static_cast<int>(Items.size()))
            FTableElementIndices.pop_back();
    }

    // Innermost open element named ALowerName (whose id is AId), or -1.
    [[gnu::always_inline]] int FindLast(std::string_view ALowerName, uint8_t AId) const
    {
        if (AId != 0 ? FOpenById[AId] == 0 : !FOpenByName.Contains(ALowerName))
            return -1;
        for (int i = static_cast<int>(Items.size()) - 1; i >= 0; --i) {
            const TOpenRepairTag& item = Items[static_cast<size_t>(i)];
            if (AId != 0 ? item.NameId == AId : item.TagName == ALowerName) {
                Velmora::Core::CountScanWork(Items.size() - static_cast<size_t>(i));
                return i;
            }
        }
        Velmora::Core::CountScanWork(Items.size());
        return -1;
    }

    int InnermostTable() const { return FTableIndices.empty() ? -1 : FTableIndices.back(); }
    // The innermost open table element itself, or -1.
    int InnermostTableElement() const { return FTableElementIndices.empty() ? -1 : FTableElementIndices.back(); }

    // Whether the end tag of the table part named by AClasses and ANameId, whose innermost
    // open element is at AFound, is in table scope: a cell, row or row group end tag
    // closes only one of the innermost open table (a stray </td> after a nested table's
    // last cell, or in a row, closes nothing). Other end tags are not asked here.
    bool TablePartInScope(uint8_t AClasses, uint8_t ANameId, int AFound) const
    {
        return !(AClasses & tcTable) || ANameId == TableNameId || AFound > InnermostTableElement();
    }

    bool OnlyFormattingTagsAbove(int AIndex) const
    {
        return Count(FNonFormattingBelow) == FNonFormattingBelow[static_cast<size_t>(AIndex)];
    }

    bool HasContainerTagAbove(int AIndex) const
    {
        return Count(FBoundaryBelow) != FBoundaryBelow[static_cast<size_t>(AIndex)];
    }

private:
    // Entry i counts the matching elements at indices 0..i.
    std::vector<int> FNonFormattingBelow;
    std::vector<int> FBoundaryBelow;
    std::vector<int> FTableIndices;
    std::vector<int> FTableElementIndices;
    std::vector<int> FOpenById;
    const uint8_t TableNameId = TagClassTable().Find("table").Id;
    TOpenNameCounts FOpenByName;

    static int Count(const std::vector<int>& ACounts) { return ACounts.empty() ? 0 : ACounts.back(); }

    // The counters of the element just put on Items.
    [[gnu::always_inline]] void Pushed()
    {
        const TOpenRepairTag& item = Items.back();
        const bool formatting = (item.Classes & tcFormatting) != 0;
        const bool boundary = (item.Classes & tcBoundary) != 0;
        FNonFormattingBelow.push_back(Count(FNonFormattingBelow) + (formatting ? 0 : 1));
        FBoundaryBelow.push_back(Count(FBoundaryBelow) + (boundary ? 1 : 0));
        if (item.Classes & tcTable)
            FTableIndices.push_back(static_cast<int>(Items.size()) - 1);
        if (item.NameId == TableNameId)
            FTableElementIndices.push_back(static_cast<int>(Items.size()) - 1);
        if (item.NameId != 0)
            ++FOpenById[item.NameId];
        else
            FOpenByName.Add(item.TagName);
    }
};

// Whether AToken is "</" ALowerName ">" and so reads as the end tag of the open element
// named ALowerName: a name taken from a start tag holds no white space, "/" or upper-case
// letter, starts with a letter, and here ends with a byte that reading the end tag would
// not trim off. The name then needs no reading, looking up or searching on the stack.
[[gnu::always_inline]] inline bool IsPlainEndTagOf(std::string_view AToken, const std::string& ALowerName)
{
    return !ALowerName.empty() && AToken.size() == ALowerName.size() + 3 && AToken[0] == '<' && AToken[1] == '/'
        && AToken.back() == '>' && !Velmora::Core::IsTrimmable(ALowerName.front())
        && !Velmora::Core::IsTrimmable(ALowerName.back()) && AToken.compare(2, ALowerName.size(), ALowerName) == 0;
}

// The output of a walk: tokens that are views of the walked input and follow each other
// there are copied together, in one append, when anything else is written or the walk
// ends, instead of one append for each.
class TRunWriter {
public:
    TRunWriter(std::string& AOut, std::string_view AInput)
        : FOut(AOut)
        , FInputBegin(reinterpret_cast<uintptr_t>(AInput.data()))
        , FInputEnd(FInputBegin + AInput.size())
    {
    }

    // A token written as it stands.
    [[gnu::always_inline]] void Copy(std::string_view AText)
    {
        const auto at = reinterpret_cast<uintptr_t>(AText.data());
        if (at < FInputBegin || at >= FInputEnd) {
            // A text the walk assembled, valid only now.
            Flush();
            FOut.append(AText);
        } else if (AText.data() == FRunEnd) {
            FRunEnd += AText.size();
        } else {
            Flush();
            FRunBegin = AText.data();
            FRunEnd = FRunBegin + AText.size();
        }
    }

    // The output, with the copies so far in it, for anything else to be written.
    std::string& Out()
    {
        Flush();
        return FOut;
    }

    void Flush()
    {
        if (FRunEnd != FRunBegin)
            FOut.append(FRunBegin, static_cast<size_t>(FRunEnd - FRunBegin));
        FRunBegin = FRunEnd = nullptr;
    }

private:
    std::string& FOut;
    uintptr_t FInputBegin;
    uintptr_t FInputEnd;
    const char* FRunBegin = nullptr;
    const char* FRunEnd = nullptr;
};

void WriteEndTag(std::string& AOut, const std::string& AName)
{
    AOut += "</";
    AOut += AName;
    AOut += '>';
}

// The most elements one end tag or one boundary opens again: the adoption agency clones
// no more than three of the formatting elements it closes (HTML §13.2.6.4.7, the inner
// loop's counter), so deep misnesting costs each token a few start tags, not the depth.
constexpr size_t MaxReopenedTags = 3;

// Opens ATag again, as the walk's last element, where the budget of reopened bytes holds
// its start tag: a long start tag reopened after every one of many end tags or tables
// would otherwise be copied as often.
void ReopenTag(TRepairStack& AStack, TOpenRepairTag&& ATag, std::string& AOut)
{
    if (ATag.StartToken.size() > AStack.ReopenBytesLeft)
        return;
    AStack.ReopenBytesLeft -= ATag.StartToken.size();
    AOut += ATag.StartToken;
    AStack.Push(std::move(ATag));
}

void CloseOpenTagsDownTo(TRepairStack& AStack, int AIndex, bool AReopenAll, std::string& AOut)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(AStack.Items.size()))
        return;
    std::vector<TOpenRepairTag>& remembered = AStack.Remembered;
    remembered.clear();
    for (int i = static_cast<int>(AStack.Items.size()) - 1; i > AIndex; --i) {
        auto& item = AStack.Items[static_cast<size_t>(i)];
        WriteEndTag(AOut, item.TagName);
        if (remembered.size() < MaxReopenedTags && (AReopenAll || (item.Classes & tcReopenable)))
            remembered.push_back(item);
    }
    WriteEndTag(AOut, AStack.Items[static_cast<size_t>(AIndex)].TagName);
    Velmora::Core::CountScanWork(AStack.Items.size() - static_cast<size_t>(AIndex));
    AStack.Truncate(static_cast<size_t>(AIndex));
    for (auto it = remembered.rbegin(); it != remembered.rend(); ++it)
        ReopenTag(AStack, std::move(*it), AOut);
    remembered.clear();
}

std::vector<TOpenRepairTag> SuspendOpenFormattingTags(TRepairStack& AStack, TRunWriter& AOut)
{
    size_t start = AStack.Items.size();
    while (start > 0 && (AStack.Items[start - 1].Classes & tcFormatting) && AStack.Items[start - 1].TagName != "a")
        --start;
    if (start == AStack.Items.size())
        return {};
    std::vector<TOpenRepairTag> run(AStack.Items.begin() + static_cast<std::ptrdiff_t>(start), AStack.Items.end());
    for (auto it = run.rbegin(); it != run.rend(); ++it)
        WriteEndTag(AOut.Out(), it->TagName);
    AStack.Truncate(start);
    return run;
}

// The innermost MaxReopenedTags of the formatting elements closed before a boundary,
// opened again after it in their order.
void ReopenFormattingTags(TRepairStack& AStack, std::vector<TOpenRepairTag> ATags, std::string& AOut)
{
    const size_t first = ATags.size() > MaxReopenedTags ? ATags.size() - MaxReopenedTags : 0;
    for (size_t i = first; i < ATags.size(); ++i)
        ReopenTag(AStack, std::move(ATags[i]), AOut);
}

// A table start tag that formatting tags were closed before: with the face of the innermost
// of them that is a font element with a face, where the table sets no typeface of its own.
std::string TableStartWithCarriedFace(std::string_view AStartToken, const std::vector<TOpenRepairTag>& ASuspended)
{
    std::string face;
    TTagAttributes attributes;
    std::string name;
    bool selfClosing = false;
    for (auto it = ASuspended.rbegin(); it != ASuspended.rend() && face.empty(); ++it) {
        if (it->TagName != "font" || !ParseStartTag(it->StartToken, name, attributes, selfClosing))
            continue;
        const int index = IndexOfAttribute(attributes, "face");
        if (index >= 0)
            face = Velmora::Core::Trim(attributes[static_cast<size_t>(index)].second);
    }
    if (face.empty() || !ParseStartTag(AStartToken, name, attributes, selfClosing))
        return std::string(AStartToken);
    if (IndexOfAttribute(attributes, "face") >= 0 || IndexOfAttribute(attributes, "class") >= 0)
        return std::string(AStartToken);
    const int style = IndexOfAttribute(attributes, "style");
    if (style >= 0) {
        const std::string declarations = Velmora::Core::AsciiLowerCase(attributes[static_cast<size_t>(style)].second);
        if (declarations.find("font") != std::string::npos)
            return std::string(AStartToken);
    }
    std::string quoted;
    for (char c : face) {
        if (c == '"')
            quoted += "&quot;";
        else if (c == '&')
            quoted += "&amp;";
        else if (c != '<' && c != '>')
            quoted += c;
    }
    std::string_view token = AStartToken;
    size_t end = token.size();
    if (end > 0 && token[end - 1] == '>')
        --end;
    if (end > 0 && token[end - 1] == '/')
        --end;
    std::string result(token.substr(0, end));
    result += " face=\"" + quoted + "\"";
    result += token.substr(end);
    return result;
}

// Comments, doctypes and processing instructions never open an element.
bool IsDeclarationName(std::string_view AName) { return !AName.empty() && (AName[0] == '!' || AName[0] == '?'); }


}

namespace MarkupTokenDetail {

std::string_view GeneralTagNameSpan(std::string_view AToken)
{
    std::string_view text = Velmora::Core::Trim(AToken);
    if (!text.empty() && text.front() == '<')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == '>')
        text.remove_suffix(1);
    text = Velmora::Core::Trim(text);
    if (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    text = Velmora::Core::Trim(text);
    size_t end = 0;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '/')
        ++end;
    return text.substr(0, end);
}

bool GeneralIsEndTagToken(std::string_view AToken) { return Velmora::Core::Trim(AToken).starts_with("</"); }
bool GeneralIsSelfClosingToken(std::string_view AToken) { return Velmora::Core::Trim(AToken).ends_with("/>"); }

}

void ForEachMarkupToken(std::string_view AHtml, const std::function<void(bool, std::string_view)>& AOnToken)
{
    WalkMarkupTokens(AHtml, AOnToken);
}

std::vector<TMarkupToken> TokenizeMarkup(std::string_view AHtml)
{
    std::vector<TMarkupToken> tokens;
    WalkMarkupTokens(AHtml, [&](bool AIsTag, std::string_view AText) { tokens.push_back({ AIsTag, std::string(AText) }); });
    return tokens;
}

bool IsVoidRepairTag(std::string_view AName) { return InSet(VoidTags, AName); }
bool IsInlineFormattingTag(std::string_view AName) { return InSet(FormattingTags, AName); }
bool IsReopenableTag(std::string_view AName) { return IsInlineFormattingTag(AName) || InSet(ReopenableBlockTags, AName); }
bool IsBlockRepairTag(std::string_view AName) { return InSet(BlockTags, AName); }
bool IsTableRepairTag(std::string_view AName) { return InSet(TableTags, AName); }
bool IsFormattingBoundaryTag(std::string_view AName) { return InSet(BoundaryTags, AName); }

uint8_t TagClassesOfLowerName(std::string_view ALowerName) { return TagEntryOfLowerName(ALowerName).Classes; }

std::string ExtractTagName(std::string_view AToken) { return Velmora::Core::AsciiLowerCase(TagNameSpan(AToken)); }

int FindLastOpenTag(const std::vector<TOpenRepairTag>& AStack, std::string_view AName)
{
    for (int i = static_cast<int>(AStack.size()) - 1; i >= 0; --i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(AStack[static_cast<size_t>(i)].TagName, AName)) {
            Velmora::Core::CountScanWork(AStack.size() - static_cast<size_t>(i));
            return i;
        }
    Velmora::Core::CountScanWork(AStack.size());
    return -1;
}

bool ParseStartTag(std::string_view AToken, std::string& AName, TTagAttributes& AAttributes, bool& ASelfClosing)
{
    AAttributes.clear();
    return ScanStartTag(AToken, AName, ASelfClosing, [&](std::string_view AAttribute, std::string_view AValue) {
        const std::string name = Velmora::Core::AsciiLowerCase(AAttribute);
        const int existing = IndexOfAttribute(AAttributes, name);
        if (AValue.empty()) {
            if (existing >= 0)
                AAttributes.erase(AAttributes.begin() + existing);
        } else if (existing >= 0) {
            AAttributes[static_cast<size_t>(existing)].second.assign(AValue);
        } else {
            AAttributes.emplace_back(name, std::string(AValue));
        }
    });
}

int IndexOfAttribute(const TTagAttributes& AAttributes, std::string_view AName)
{
    for (size_t i = 0; i < AAttributes.size(); ++i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(AAttributes[i].first, AName))
            return static_cast<int>(i);
    return -1;
}

std::string BalanceHtmlTags(std::string_view AHtml)
{
    // Formatting elements closed before a boundary element (a table, a cell, a list) and
    // opened again after it; Depth is the boundary element's place on the stack.
    struct TSuspendedBoundary {
        size_t Depth = 0;
        std::vector<TOpenRepairTag> Tags;
    };
    std::string out;
    out.reserve(AHtml.size() + AHtml.size() / 8);
    TRunWriter writer(out, AHtml);
    TRepairStack stack;
    stack.ReopenBytesLeft = AHtml.size();
    std::vector<TSuspendedBoundary> boundaries;
    std::string scratch;
    // Read inside the lambda below, which GCC does not count as a use.
    [[maybe_unused]] static const uint8_t PId = TagEntryOfLowerName("p").Id;
    [[maybe_unused]] static const uint8_t AId = TagEntryOfLowerName("a").Id;
    const TTagClassTable& classTable = TagClassTable();
    // The boundary element that stood at ADepth is closed: the formatting elements
    // closed before it open again. Those of boundaries inside it are dropped with it; an
    // inner table's end tag once opened the outer table's font inside the outer cell.
    const auto reopenAfter = [&](size_t ADepth) {
        while (!boundaries.empty() && boundaries.back().Depth > ADepth)
            boundaries.pop_back();
        if (boundaries.empty() || boundaries.back().Depth != ADepth)
            return;
        auto tags = std::move(boundaries.back().Tags);
        boundaries.pop_back();
        ReopenFormattingTags(stack, std::move(tags), writer.Out());
    };
    WalkMarkupTokens(AHtml, [&](bool AIsTag, std::string_view AText) {
        if (!AIsTag) {
            writer.Copy(AText);
            return;
        }
        if (!stack.Items.empty() && IsPlainEndTagOf(AText, stack.Items.back().TagName)) {
            // The end tag of the innermost element, as the general path below closes it
            // (with the same scan work counted).
            const TOpenRepairTag& innermost = stack.Items.back();
            const uint8_t classes = innermost.Classes;
            Velmora::Core::CountScanWork(classes & tcFormatting ? 2 : 1);
            const bool boundary = (classes & tcBoundary) != 0;
            writer.Copy(AText);
            stack.Truncate(stack.Items.size() - 1);
            if (boundary)
                reopenAfter(stack.Items.size());
            return;
        }
        const std::string_view name = LowerTagName(AText, scratch);
        if (name.empty() || IsDeclarationName(name)) {
            writer.Copy(AText);
            return;
        }
        const TTagEntry tag = classTable.Find(name);
        const uint8_t classes = tag.Classes;
        if (IsEndTagToken(AText)) {
            // </br> is read as <br> (HTML §13.2.6.4.7): dropped, it ran two lines into one.
            if (name == "br") {
                writer.Out() += "<br>";
                return;
            }
            const int k = stack.FindLast(name, tag.Id);
            if (k < 0)
                return;
            // An end tag whose element lies outside the innermost open table, row or cell is
            // not in table scope and closes nothing (HTML §13.2.6.4.9 ff.): a stray </div>
            // in a cell took the table and the rest of the frame with it.
            if (!(classes & tcTable) && stack.InnermostTable() > k)
                return;
            if (!stack.TablePartInScope(classes, tag.Id, k))
                return;
            const std::string& innermost = stack.Items.back().TagName;
            if (k + 1 == static_cast<int>(stack.Items.size()) && AText.size() == innermost.size() + 3
                && AText[1] == '/' && AText.back() == '>' && AText.compare(2, innermost.size(), innermost) == 0) {
                // The innermost element closed by an end tag written as it is written here:
                // copied with what stands before it.
                if (classes & tcFormatting)
                    Velmora::Core::CountScanWork(1);
                writer.Copy(AText);
                stack.Truncate(static_cast<size_t>(k));
            } else if (classes & tcFormatting) {
                CloseOpenTagsDownTo(stack, k, false, writer.Out());
            } else {
                for (int i = static_cast<int>(stack.Items.size()) - 1; i >= k; --i)
                    WriteEndTag(writer.Out(), stack.Items[static_cast<size_t>(i)].TagName);
                stack.Truncate(static_cast<size_t>(k));
            }
            if (classes & tcBoundary)
                reopenAfter(static_cast<size_t>(k));
            return;
        }
        if (classes & tcBlock) {
            // Only a paragraph in button scope: one outside the open table stays open.
            const int p = stack.FindLast("p", PId);
            if (p >= 0 && stack.InnermostTable() < p)
                CloseOpenTagsDownTo(stack, p, false, writer.Out());
        }
        if (name == "a") {
            const int a = stack.FindLast("a", AId);
            if (a >= 0 && !stack.HasContainerTagAbove(a))
                CloseOpenTagsDownTo(stack, a, true, writer.Out());
        }
        if (classes & tcBoundary) {
            auto tags = SuspendOpenFormattingTags(stack, writer);
            if (!tags.empty()) {
                while (!boundaries.empty() && boundaries.back().Depth >= stack.Items.size())
                    boundaries.pop_back();
                if (name == "table") {
                    // The typeface of a font element around a table reaches its cells.
                    writer.Out() += TableStartWithCarriedFace(AText, tags);
                    boundaries.push_back({ stack.Items.size(), std::move(tags) });
                    if (!IsSelfClosingToken(AText))
                        stack.Push(name, tag, AText);
                    return;
                }
                boundaries.push_back({ stack.Items.size(), std::move(tags) });
            }
        }
        writer.Copy(AText);
        if (!IsSelfClosingToken(AText) && !(classes & tcVoid))
            stack.Push(name, tag, AText);
    });
    writer.Flush();
    for (auto it = stack.Items.rbegin(); it != stack.Items.rend(); ++it)
        WriteEndTag(out, it->TagName);
    return out;
}

std::string RepairTableStructure(std::string_view AHtml)
{
    std::string out;
    out.reserve(AHtml.size() + AHtml.size() / 8);
    TRunWriter writer(out, AHtml);
    TRepairStack stack;
    std::vector<TOpenRepairTag> reopened;
    std::string scratch;
    // Read inside the lambda below, which GCC does not count as a use.
    [[maybe_unused]] static const uint8_t TdId = TagEntryOfLowerName("td").Id;
    [[maybe_unused]] static const uint8_t ThId = TagEntryOfLowerName("th").Id;
    [[maybe_unused]] static const uint8_t TableId = TagEntryOfLowerName("table").Id;
    const TTagClassTable& classTable = TagClassTable();
    // Content that stands directly in a table, a row group or a row (text, an image, a
    // block) stays where it is written: the parser moves it before the table, as the
    // browsers do. (Wrapped into a cell of its own, it took a column of the table.)
    const auto process = [&](const auto& ASelf, bool AIsTag, std::string_view AText) -> void {
        if (!AIsTag) {
            writer.Copy(AText);
            return;
        }
        if (!stack.Items.empty() && IsPlainEndTagOf(AText, stack.Items.back().TagName)) {
            // The end tag of the innermost element, as the general path below closes it
            // (with the same scan work counted); nothing above it is reopened.
            Velmora::Core::CountScanWork(stack.Items.back().Classes & tcFormatting ? 2 : 1);
            writer.Copy(AText);
            stack.Truncate(stack.Items.size() - 1);
            return;
        }
        const std::string_view name = LowerTagName(AText, scratch);
        if (name.empty() || IsDeclarationName(name)) {
            writer.Copy(AText);
            return;
        }
        const TTagEntry tag = classTable.Find(name);
        const uint8_t classes = tag.Classes;
        if (IsEndTagToken(AText)) {
            // </br> stands for <br> (see the balancer).
            if (name == "br") {
                ASelf(ASelf, true, std::string_view("<br>"));
                return;
            }
            const int found = stack.FindLast(name, tag.Id);
            if (found < 0)
                return;
            // Not in table scope: the balancer drops it (see there).
            if (!(classes & tcTable) && stack.InnermostTable() > found)
                return;
            if (!stack.TablePartInScope(classes, tag.Id, found))
                return;
            writer.Copy(AText);
            // The balancer that runs next closes the elements above an inline formatting
            // element together with it and opens the reopenable ones again; they stay open
            // here too, so that their own end tags later in the mail still reach it (dropped,
            // they would leave the reopened element open over all the rest of the mail).
            // The balancer opens no more than the innermost MaxReopenedTags of them again.
            reopened.clear();
            if (classes & tcFormatting) {
                for (size_t i = stack.Items.size() - 1; i > static_cast<size_t>(found) && reopened.size() < MaxReopenedTags;
                     --i)
                    if (stack.Items[i].Classes & tcReopenable)
                        reopened.push_back(stack.Items[i]);
                std::reverse(reopened.begin(), reopened.end());
                Velmora::Core::CountScanWork(stack.Items.size() - static_cast<size_t>(found));
            }
            stack.Truncate(static_cast<size_t>(found));
            for (auto& item : reopened)
                stack.Push(std::move(item));
            reopened.clear();
            return;
        }
        const int k = stack.InnermostTable();
        const uint8_t ctxId = k >= 0 ? stack.Items[static_cast<size_t>(k)].NameId : 0;
        const bool direct = k >= 0 && stack.OnlyFormattingTagsAbove(k);
        if (tag.Id == TableId && direct && ctxId != TdId && ctxId != ThId) {
            // A table start tag directly in a table, a row group or a row closes the open
            // table (and what is open in it): the new table follows it as its sibling, in
            // whatever holds the old one. Wrapped into a new cell, it took a column of the
            // old table.
            const int table = stack.InnermostTableElement();
            if (table >= 0) {
                for (int i = static_cast<int>(stack.Items.size()) - 1; i >= table; --i)
                    WriteEndTag(writer.Out(), stack.Items[static_cast<size_t>(i)].TagName);
                stack.Truncate(static_cast<size_t>(table));
                ASelf(ASelf, true, AText);
                return;
            }
        }
        writer.Copy(AText);
        if (!IsSelfClosingToken(AText) && !(classes & tcVoid))
            stack.Push(name, tag, AText);
    };
    WalkMarkupTokens(AHtml, [&](bool AIsTag, std::string_view AText) { process(process, AIsTag, AText); });
    writer.Flush();
    return out;
}

}
