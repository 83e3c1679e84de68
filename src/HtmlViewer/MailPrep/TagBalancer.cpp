#include "HtmlViewer/MailPrep/TagBalancer.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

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
constexpr std::string_view ActiveFormattingTags[] = { "a", "b", "big", "code", "em", "font", "i", "nobr", "s",
    "small", "strike", "strong", "tt", "u" };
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
        add(ActiveFormattingTags, tcActiveFormatting);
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

    // The formatting element at AIndex ends where it stands, the elements above it staying
    // open: what the adoption agency leaves of the stack when the end tag of a formatting
    // element has a block above it (HTML §13.2.6.4.7), which the walk then passes to the
    // parser to move the blocks as the standard moves them. The entry keeps its place,
    // without a name, so that the counters of the entries above hold; it writes no end
    // tag and is never opened again.
    void EndInPlace(size_t AIndex)
    {
        TOpenRepairTag& item = Items[AIndex];
        if (item.NameId != 0)
            --FOpenById[item.NameId];
        else
            FOpenByName.Remove(item.TagName);
        item.TagName.clear();
        item.StartToken = std::string_view();
        item.NameId = 0;
        item.Classes = tcFormatting;
        item.Implied = true;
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

    // The standard's table parts by rank: a row group, caption or column group 1, a row
    // 2, a cell 3; 0 for any other name.
    int TablePartRank(uint8_t ANameId) const
    {
        if (ANameId == 0)
            return 0;
        if (ANameId == TdNameId || ANameId == ThNameId)
            return 3;
        if (ANameId == TrNameId)
            return 2;
        if (ANameId == TbodyNameId || ANameId == TheadNameId || ANameId == TfootNameId || ANameId == CaptionNameId
            || ANameId == ColgroupNameId)
            return 1;
        return 0;
    }

    // For the start tag of a table part named by ANameId: the lowest open element of the
    // innermost open table that the standard closes before it (a cell before a cell, a
    // row or a row group; a row before a row or a row group; a row group before a row
    // group or a caption: HTML §13.2.6.4.13 ff.), or -1. Only the table parts of that
    // table are looked at, of which no more than three stay open.
    int TablePartClosedBy(uint8_t ANameId) const
    {
        const int rank = TablePartRank(ANameId);
        const int table = InnermostTableElement();
        if (rank == 0 || table < 0)
            return -1;
        for (size_t i = 0; i < FTableIndices.size(); ++i) {
            const int at = FTableIndices[i];
            const uint8_t id = Items[static_cast<size_t>(at)].NameId;
            if (at > table && (TablePartRank(id) >= rank || id == CaptionNameId || id == ColgroupNameId))
                return at;
        }
        return -1;
    }

    // For the start tag of a table part named by ANameId: the lowest of the elements that
    // stand open directly in the innermost open table, row group or row, fostered out of
    // it, where one of them is no formatting element; or -1. The standard clears them
    // off the stack before a table part (HTML §13.2.6.4.9, clear the stack back to a
    // table context): a div fostered before a row left open took the rest of the table's
    // content with it, which the standard fosters on its own.
    int FosteredClearedBy(uint8_t ANameId) const
    {
        if (TablePartRank(ANameId) == 0 || FTableIndices.empty())
            return -1;
        const int top = FTableIndices.back();
        const uint8_t id = Items[static_cast<size_t>(top)].NameId;
        if (top + 1 == static_cast<int>(Items.size()) || TablePartRank(id) == 3 || id == CaptionNameId
            || OnlyFormattingTagsAbove(top))
            return -1;
        // A style, script or template stands in the table itself, and what the walk reads
        // as tags in its text is text to the parser: left as it is.
        for (const TOpenRepairTag* item : { &Items[static_cast<size_t>(top) + 1], &Items.back() })
            for (const char* name : { "style", "script", "template", "textarea", "title", "xmp", "noscript", "noembed",
                     "noframes", "iframe", "plaintext" })
                if (item->TagName == name)
                    return -1;
        return top + 1;
    }

    // Pushes the row group and the row the standard implies around a row or a cell that
    // stands in a table without them (HTML §13.2.6.4.9, §13.2.6.4.13): their end tags
    // then close them as the parser does, and what follows such an end tag is in the
    // table again. Nothing is written for the row group, which the parser makes too; with
    // ARowOut the row's start tag is written there, so that every end tag written closes
    // an element written (a row group's end tag closes what it holds).
    void PushImpliedTableParts(uint8_t ANameId, std::string* ARowOut = nullptr)
    {
        const int rank = TablePartRank(ANameId);
        const int table = InnermostTableElement();
        if (rank < 2 || table < 0 || ANameId == CaptionNameId)
            return;
        bool group = false;
        bool row = false;
        for (size_t i = 0; i < FTableIndices.size(); ++i) {
            const int at = FTableIndices[i];
            if (at <= table)
                continue;
            const int partRank = TablePartRank(Items[static_cast<size_t>(at)].NameId);
            const uint8_t id = Items[static_cast<size_t>(at)].NameId;
            group = group || (partRank == 1 && id != CaptionNameId && id != ColgroupNameId);
            row = row || partRank == 2;
        }
        if (!group) {
            Push("tbody", TagClassTable().Find("tbody"), std::string_view());
            Items.back().Implied = true;
        }
        if (rank == 3 && !row) {
            Push("tr", TagClassTable().Find("tr"), std::string_view("<tr>"));
            if (ARowOut != nullptr)
                *ARowOut += "<tr>";
            else
                Items.back().Implied = true;
        }
    }

    bool OnlyFormattingTagsAbove(int AIndex) const
    {
        return Count(FNonFormattingBelow) == FNonFormattingBelow[static_cast<size_t>(AIndex)];
    }


private:
    // Entry i counts the matching elements at indices 0..i.
    std::vector<int> FNonFormattingBelow;
    std::vector<int> FTableIndices;
    std::vector<int> FTableElementIndices;
    std::vector<int> FOpenById;
    const uint8_t TableNameId = TagClassTable().Find("table").Id;
    const uint8_t TbodyNameId = TagClassTable().Find("tbody").Id;
    const uint8_t TheadNameId = TagClassTable().Find("thead").Id;
    const uint8_t TfootNameId = TagClassTable().Find("tfoot").Id;
    const uint8_t TrNameId = TagClassTable().Find("tr").Id;
    const uint8_t TdNameId = TagClassTable().Find("td").Id;
    const uint8_t ThNameId = TagClassTable().Find("th").Id;
    const uint8_t CaptionNameId = TagClassTable().Find("caption").Id;
    const uint8_t ColgroupNameId = TagClassTable().Find("colgroup").Id;
    TOpenNameCounts FOpenByName;

    static int Count(const std::vector<int>& ACounts) { return ACounts.empty() ? 0 : ACounts.back(); }

    // The counters of the element just put on Items.
    [[gnu::always_inline]] void Pushed()
    {
        const TOpenRepairTag& item = Items.back();
        const bool formatting = (item.Classes & tcFormatting) != 0;
        FNonFormattingBelow.push_back(Count(FNonFormattingBelow) + (formatting ? 0 : 1));
        // A caption bounds the scope of end tags as a cell does (HTML §13.2.4.2); a column
        // group is a table part that any other closes.
        if ((item.Classes & tcTable) || item.NameId == CaptionNameId || item.NameId == ColgroupNameId)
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

// An entry that TRepairStack::EndInPlace ended.
bool IsEndedInPlace(const TOpenRepairTag& AItem) { return AItem.TagName.empty(); }

void WriteEndTag(std::string& AOut, const std::string& AName)
{
    AOut += "</";
    AOut += AName;
    AOut += '>';
}

// The end tag of an open element, none for one the standard implies: the parser closes
// that where it closes what holds it.
void WriteEndTagOf(std::string& AOut, const TOpenRepairTag& AItem)
{
    if (!AItem.Implied)
        WriteEndTag(AOut, AItem.TagName);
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
        WriteEndTagOf(AOut, item);
        if (remembered.size() < MaxReopenedTags && !IsEndedInPlace(item)
            && (AReopenAll || (item.Classes & tcReopenable)))
            remembered.push_back(item);
    }
    WriteEndTagOf(AOut, AStack.Items[static_cast<size_t>(AIndex)]);
    Velmora::Core::CountScanWork(AStack.Items.size() - static_cast<size_t>(AIndex));
    AStack.Truncate(static_cast<size_t>(AIndex));
    for (auto it = remembered.rbegin(); it != remembered.rend(); ++it)
        ReopenTag(AStack, std::move(*it), AOut);
    remembered.clear();
}

// The formatting elements (of the standard's list) open above AIndex that the parser
// opens again after an end tag closes them with the element at AIndex, a block or an
// ordinary element outside tables and lists (HTML §13.2.6.4.7: they stay in the list of
// active formatting elements, which the next text reconstructs): the innermost
// MaxReopenedTags of them, in their order.
std::vector<TOpenRepairTag> FormattingReconstructedAfter(const TRepairStack& AStack, size_t AIndex)
{
    std::vector<TOpenRepairTag> tags;
    for (size_t i = AStack.Items.size(); i-- > AIndex + 1 && tags.size() < MaxReopenedTags;)
        if ((AStack.Items[i].Classes & tcActiveFormatting) && !IsEndedInPlace(AStack.Items[i]))
            tags.push_back(AStack.Items[i]);
    std::reverse(tags.begin(), tags.end());
    Velmora::Core::CountScanWork(AStack.Items.size() - AIndex);
    return tags;
}

std::vector<TOpenRepairTag> SuspendOpenFormattingTags(TRepairStack& AStack, TRunWriter& AOut)
{
    size_t start = AStack.Items.size();
    while (start > 0 && (AStack.Items[start - 1].Classes & tcFormatting) && AStack.Items[start - 1].TagName != "a")
        --start;
    if (start == AStack.Items.size())
        return {};
    std::vector<TOpenRepairTag> run;
    for (size_t i = start; i < AStack.Items.size(); ++i)
        if (!IsEndedInPlace(AStack.Items[i]))
            run.push_back(AStack.Items[i]);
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
    // The names read so far, those without a value too: a repeated name is dropped, as
    // the parser drops it (the first wins). Past a few names they are looked up by hash,
    // so a tag of thousands of attributes costs no walk of the list per attribute.
    std::vector<std::string> seen;
    std::unordered_set<std::string> seenByHash;
    return ScanStartTag(AToken, AName, ASelfClosing, [&](std::string_view AAttribute, std::string_view AValue) {
        std::string name = Velmora::Core::AsciiLowerCase(AAttribute);
        if (seen.size() < 8) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                return;
            seen.push_back(name);
            if (seen.size() == 8)
                seenByHash.insert(seen.begin(), seen.end());
        } else if (!seenByHash.insert(name).second) {
            return;
        }
        if (!AValue.empty())
            AAttributes.emplace_back(std::move(name), std::string(AValue));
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
    [[maybe_unused]] static const uint8_t TableId = TagEntryOfLowerName("table").Id;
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
            // The end tag of an implied row group stands for the end tags of what it holds,
            // none of its own: the output holds only end tags of elements it opened.
            if (!innermost.Implied)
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
            if (k + 1 == static_cast<int>(stack.Items.size()) && !stack.Items.back().Implied
                && AText.size() == innermost.size() + 3
                && AText[1] == '/' && AText.back() == '>' && AText.compare(2, innermost.size(), innermost) == 0) {
                // The innermost element closed by an end tag written as it is written here:
                // copied with what stands before it.
                if (classes & tcFormatting)
                    Velmora::Core::CountScanWork(1);
                writer.Copy(AText);
                stack.Truncate(static_cast<size_t>(k));
            } else if ((classes & tcFormatting) && !stack.OnlyFormattingTagsAbove(k)) {
                // A block stands above the formatting element: the adoption agency keeps the
                // block and moves it, with a copy of the formatting element inside it, out
                // of the formatting element (HTML §13.2.6.4.7). Closing and reopening the
                // block here split it in two: the end tag goes to the parser as written.
                // Of an ordinary element (a span) the end tag closes nothing there (HTML
                // §13.2.6.4.7, any other end tag): dropped.
                if (classes & tcActiveFormatting) {
                    writer.Copy(AText);
                    stack.EndInPlace(static_cast<size_t>(k));
                }
                return;
            } else if (classes & tcFormatting) {
                CloseOpenTagsDownTo(stack, k, false, writer.Out());
            } else {
                // The formatting this end tag closes outside tables and lists the parser
                // opens again for what follows: so does the balancer.
                std::vector<TOpenRepairTag> reconstructed;
                if (!(classes & (tcBoundary | tcTable)))
                    reconstructed = FormattingReconstructedAfter(stack, static_cast<size_t>(k));
                for (int i = static_cast<int>(stack.Items.size()) - 1; i >= k; --i)
                    WriteEndTagOf(writer.Out(), stack.Items[static_cast<size_t>(i)]);
                stack.Truncate(static_cast<size_t>(k));
                for (auto& item : reconstructed)
                    ReopenTag(stack, std::move(item), writer.Out());
            }
            if (classes & tcBoundary)
                reopenAfter(static_cast<size_t>(k));
            return;
        }
        // A table closes an open paragraph only in a document in no-quirks mode (HTML
        // §13.2.6.4.7): the parser, which knows the mode, closes it.
        if ((classes & tcBlock) && tag.Id != TableId) {
            // Only a paragraph in button scope: one outside the open table stays open.
            const int p = stack.FindLast("p", PId);
            if (p >= 0 && stack.InnermostTable() < p)
                CloseOpenTagsDownTo(stack, p, false, writer.Out());
        }
        if (name == "a") {
            const int a = stack.FindLast("a", AId);
            // With a block above the open link the parser's adoption agency moves the block
            // (see the end tags above): the start tag goes to it as written. A link outside
            // the open table stays open (HTML §13.2.6.4.7: not in scope).
            if (a >= 0 && stack.InnermostTable() < a) {
                if (stack.OnlyFormattingTagsAbove(a))
                    CloseOpenTagsDownTo(stack, a, true, writer.Out());
                else
                    stack.EndInPlace(static_cast<size_t>(a));
            }
        }
        if (const int cleared = stack.FosteredClearedBy(tag.Id); cleared >= 0) {
            for (int i = static_cast<int>(stack.Items.size()) - 1; i >= cleared; --i)
                WriteEndTagOf(writer.Out(), stack.Items[static_cast<size_t>(i)]);
            stack.Truncate(static_cast<size_t>(cleared));
            reopenAfter(static_cast<size_t>(cleared));
        }
        if (const int closed = stack.TablePartClosedBy(tag.Id); closed >= 0) {
            // A cell, row or row group that the standard closes before this part.
            for (int i = static_cast<int>(stack.Items.size()) - 1; i >= closed; --i)
                WriteEndTagOf(writer.Out(), stack.Items[static_cast<size_t>(i)]);
            stack.Truncate(static_cast<size_t>(closed));
            reopenAfter(static_cast<size_t>(closed));
        }
        if (classes & tcBoundary) {
            auto tags = SuspendOpenFormattingTags(stack, writer);
            stack.PushImpliedTableParts(tag.Id, &writer.Out());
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
        WriteEndTagOf(out, *it);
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
    [[maybe_unused]] static const uint8_t CaptionId = TagEntryOfLowerName("caption").Id;
    [[maybe_unused]] static const uint8_t PId = TagEntryOfLowerName("p").Id;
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
            if ((classes & tcFormatting) && !stack.OnlyFormattingTagsAbove(found)) {
                // The balancer passes it to the parser, whose adoption agency keeps the
                // blocks above open (see there): the stack keeps them too.
                if (classes & tcActiveFormatting)
                    stack.EndInPlace(static_cast<size_t>(found));
                return;
            }
            if (classes & tcFormatting) {
                for (size_t i = stack.Items.size() - 1; i > static_cast<size_t>(found) && reopened.size() < MaxReopenedTags;
                     --i)
                    if (stack.Items[i].Classes & tcReopenable)
                        reopened.push_back(stack.Items[i]);
                std::reverse(reopened.begin(), reopened.end());
                Velmora::Core::CountScanWork(stack.Items.size() - static_cast<size_t>(found));
            } else if (!(classes & (tcBoundary | tcTable))) {
                reopened = FormattingReconstructedAfter(stack, static_cast<size_t>(found));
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
        if (tag.Id == TableId && direct && ctxId != TdId && ctxId != ThId && ctxId != CaptionId) {
            // A table start tag directly in a table, a row group or a row closes the open
            // table (and what is open in it): the new table follows it as its sibling, in
            // whatever holds the old one. Wrapped into a new cell, it took a column of the
            // old table.
            const int table = stack.InnermostTableElement();
            if (table >= 0) {
                for (int i = static_cast<int>(stack.Items.size()) - 1; i >= table; --i)
                    WriteEndTagOf(writer.Out(), stack.Items[static_cast<size_t>(i)]);
                stack.Truncate(static_cast<size_t>(table));
                ASelf(ASelf, true, AText);
                return;
            }
        }
        // The parts the standard closes before a table part and those it implies around
        // it, known to the stack only: the parser closes and makes them itself. So are
        // the paragraph a block closes and what was fostered out of a table (see the
        // balancer, whose stack this one follows).
        if ((classes & tcBlock) && tag.Id != TableId) {
            const int p = stack.FindLast("p", PId);
            if (p >= 0 && stack.InnermostTable() < p)
                stack.Truncate(static_cast<size_t>(p));
        }
        if (const int cleared = stack.FosteredClearedBy(tag.Id); cleared >= 0)
            stack.Truncate(static_cast<size_t>(cleared));
        if (const int closed = stack.TablePartClosedBy(tag.Id); closed >= 0)
            stack.Truncate(static_cast<size_t>(closed));
        stack.PushImpliedTableParts(tag.Id);
        writer.Copy(AText);
        if (!IsSelfClosingToken(AText) && !(classes & tcVoid))
            stack.Push(name, tag, AText);
    };
    WalkMarkupTokens(AHtml, [&](bool AIsTag, std::string_view AText) { process(process, AIsTag, AText); });
    writer.Flush();
    return out;
}

}
