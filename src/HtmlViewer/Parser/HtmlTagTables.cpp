// Tag classes of the parser. Every test folds A-Z only; the parser itself works on
// names it has already lower-cased and reads the flags from one table.

#include "HtmlViewer/Parser/HtmlTagTables.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "Core/Utf8.h"
#include "HtmlViewer/Parser/HtmlParser.h"

namespace HtmlViewer {

namespace {

std::unordered_map<std::string_view, uint32_t> BuildTagTable()
{
    std::unordered_map<std::string_view, uint32_t> table;
    // Flags accumulate, since a name's first mention starts at 0 and later ones are or-ed in: "td"
    // gets tfTableCell here and tfTableContent, tfBlockText and others from further lists. The
    // order of the calls and a repeated name therefore make no difference.
    const auto mark = [&](std::initializer_list<std::string_view> tags, uint32_t flag) {
        for (auto tag : tags)
            table[tag] |= flag;
    };
    mark({ "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input", "keygen",
             "link", "meta", "param", "source", "track", "wbr" },
        tfVoid);
    // Ruby annotations end each other (HTML §13.2.6.4.7, "rb", "rp", "rt", "rtc").
    mark({ "rb", "rp", "rt", "rtc" }, tfRubyText);
    mark({ "ruby" }, tfRuby);
    // "table" is structure but not table content, while "col" is content but not structure;
    // "colgroup" is both. The two flags can't stand in for each other.
    mark({ "table", "colgroup", "tbody", "thead", "tfoot", "tr" }, tfTableStructure);
    mark({ "td", "th" }, tfTableCell);
    mark({ "caption", "colgroup", "col", "tbody", "thead", "tfoot", "tr", "td", "th" }, tfTableContent);
    mark({ "tbody", "thead", "tfoot" }, tfTableSection);
    mark({ "address", "article", "aside", "blockquote", "center", "details", "div", "dl", "fieldset", "figcaption",
             "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "main", "menu", "nav",
             "ol", "p", "pre", "section", "table", "ul", "dialog", "dir", "hgroup", "search", "summary", "listing",
             "li", "dd", "dt", "plaintext", "xmp" },
        tfClosesP);
    mark({ "p", "div", "td", "th", "li", "blockquote", "pre", "section", "article", "center", "body", "ul", "ol", "h1",
             "h2", "h3", "h4", "h5", "h6" },
        tfBlockText);
    // Narrower than being in the table: "script" and "button" have other flags but not this one,
    // so IsParserKnownTag is false for them.
    mark({ "body", "br", "caption", "col", "colgroup", "hr", "html", "img", "input", "link", "meta", "source", "tbody",
             "td", "tfoot", "th", "thead", "tr", "table", "address", "article", "aside", "blockquote", "center",
             "details", "dialog", "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
             "listing", "main", "menu", "nav", "ol", "pre", "search", "section", "summary", "ul", "li", "dd", "dt",
             "h1", "h2", "h3", "h4", "h5", "h6", "option", "optgroup", "select", "datalist", "p", "form", "a", "b",
             "big", "code", "em", "font", "i", "label", "nobr", "s", "small", "span", "strike", "strong", "sub", "sup",
             "tt", "u" },
        tfKnown);
    // "head" is skipped by light parses but isn't raw text, because its content is markup; script
    // and style get both flags.
    mark({ "script", "style", "head" }, tfLightSkipped);
    mark({ "script", "style" }, tfRawText);
    // What may stand in a head (HTML §13.2.6.4.4); the light head skip ends at any
    // other element.
    mark({ "base", "basefont", "bgsound", "link", "meta", "noscript", "template", "html", "head", "title", "style",
             "script", "noframes" },
        tfHeadContent);
    // Each of these also has tfHeadContent, so they are the text-only part of that class.
    mark({ "title", "style", "script", "noframes" }, tfHeadRawText);
    // Raw text (HTML §13.2.6.4.7, "in body"): the content of these is never markup.
    mark({ "iframe", "noembed", "noframes" }, tfRawText);
    // Kept apart from tfRawText because character references count in these two. "title" therefore
    // has tfHeadRawText without tfRawText, and "xmp" and "plaintext" have none of the three text
    // flags, so a test of these flags misses them.
    mark({ "textarea", "title" }, tfEscapableRawText);
    mark({ "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body", "br",
             "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt", "embed",
             "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
             "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li", "link",
             "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript", "object", "ol",
             "p", "param", "plaintext", "pre", "script", "search", "section", "select", "source", "style", "summary",
             "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul",
             "wbr", "xmp" },
        tfSpecial);
    mark({ "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template" }, tfScopeBoundary);
    mark({ "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u" },
        tfFormatting);
    // The scope boundaries without "html" and "table": those two bound a scope but put no marker
    // on the formatting list.
    mark({ "applet", "caption", "marquee", "object", "template", "td", "th" }, tfFormattingMarker);
    mark({ "applet", "marquee", "object", "br", "area", "embed", "img", "keygen", "wbr", "input", "button",
             "select", "xmp" },
        tfReconstructs);
    mark({ "h1", "h2", "h3", "h4", "h5", "h6" }, tfHeading);
    return table;
}

}

namespace {

// The flags and ids of the tag table in open addressing over a power of two of slots,
// the names held in the slots: the parser asks for the flags of every tag of every fragment at
// every nesting level, and a general hash map hashed, divided and compared through
// calls for each.
class TTagFlagTable {
public:
    // Copies names and flags out of ATable, which may be destroyed afterwards. Every name must fit
    // in MaxName bytes, as the copy into a slot doesn't check, and names must stay fewer than the
    // slots, or the search for an empty one would not end.
    explicit TTagFlagTable(const std::unordered_map<std::string_view, uint32_t>& ATable)
    {
        // In the order of TTagId from tiTable on.
        constexpr std::string_view named[] = { "table", "caption", "colgroup", "col", "tbody", "thead", "tfoot", "tr",
            "td", "th", "p", "ul", "ol", "li", "dl", "dd", "dt", "select", "datalist", "optgroup", "option", "head", "html",
            "body", "br", "a" };
        // Checks the count only (26 names + 1 = 27), not the order: two swapped names would
        // compile and silently swap their ids.
        static_assert(std::size(named) + 1 == tiFirstOther);
        uint32_t nextId = tiFirstOther;
        // The map's iteration order is unspecified, so ids from tiFirstOther on may differ between
        // builds. They are good for indexing and comparing within a run, not for storing or
        // hard-coding.
        for (const auto& [name, flags] : ATable) {
            uint32_t id = tiNone;
            for (size_t k = 0; k < std::size(named) && id == tiNone; ++k) {
                // Index 0, "table", becomes 1 = tiTable, because 0 is taken by tiNone.
                if (named[k] == name)
                    id = static_cast<uint32_t>(k + 1);
            }
            if (id == tiNone)
                id = nextId++;
            // Linear probing: a taken slot sends the name to the next one, and the mask wraps 511
            // round to 0.
            size_t at = Hash(name) & Mask;
            while (FSlots[at].Size != 0)
                at = (at + 1) & Mask;
            std::memcpy(FSlots[at].Name, name.data(), name.size());
            FSlots[at].Size = static_cast<uint8_t>(name.size());
            FSlots[at].Class = { flags, id };
        }
        FIdCount = nextId;
    }

    TTagClass Find(std::string_view AName) const
    {
        // No slot can hold a longer name, so such input is turned away before its bytes are
        // hashed.
        if (AName.empty() || AName.size() > MaxName)
            return {};
        for (size_t at = Hash(AName) & Mask;; at = (at + 1) & Mask) {
            const TSlot& slot = FSlots[at];
            // An empty slot proves the name absent, because insertion would have used it and
            // nothing is ever removed.
            if (slot.Size == 0)
                return {};
            if (slot.Size == AName.size() && SameName(slot.Name, AName))
                return slot.Class;
        }
    }

    uint32_t IdCount() const { return FIdCount; }

private:
    // Longer than every tag of the table; the slots outnumber the tags four times over.
    static constexpr size_t MaxName = 16;
    // Must be a power of two less one, since it is applied with a bitwise and in place of a
    // division.
    static constexpr size_t Mask = 511;
    struct TSlot {
        char Name[MaxName] = {};
        uint8_t Size = 0; // 0: empty
        TTagClass Class;
    };

    // Tag names are a few characters long: a loop beats a call of memcmp.
    static bool SameName(const char* ASlotName, std::string_view AName)
    {
        for (size_t i = 0; i < AName.size(); ++i) {
            if (ASlotName[i] != AName[i])
                return false;
        }
        return true;
    }

    static uint32_t Hash(std::string_view AName)
    {
        // FNV-1a with the length mixed into the start value. Insertion and lookup share it, so any
        // change here stays consistent.
        uint32_t hash = 2166136261u ^ static_cast<uint32_t>(AName.size());
        for (const char c : AName)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        // The mask keeps only the low nine bits, so higher bits are folded down into them.
        return hash ^ (hash >> 15);
    }

    std::array<TSlot, Mask + 1> FSlots {};
    uint32_t FIdCount = tiFirstOther;
};

const TTagFlagTable& TagTable()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the table is constant afterwards, so parses on different threads can read it without a lock.
    static const TTagFlagTable table(BuildTagTable());
    return table;
}

}

uint32_t TagTableIdCount()
{
    return TagTable().IdCount();
}

TTagClass TagClass(std::string_view ALowerTag)
{
    return TagTable().Find(ALowerTag);
}

TTagClass TagClassFolded(std::string_view ATag)
{
    // As large as MaxName, so a name too long for the buffer could not be in the table either.
    // Raising MaxName means raising this too, or longer names would be found by TagClass but not
    // here.
    char buffer[16];
    if (ATag.size() > sizeof buffer)
        return {};
    for (size_t i = 0; i < ATag.size(); ++i)
        buffer[i] = Velmora::Core::AsciiToLower(ATag[i]);
    return TagClass(std::string_view(buffer, ATag.size()));
}

uint32_t TagFlagsFolded(std::string_view ATag) { return TagClassFolded(ATag).Flags; }

bool IsVoidElementTag(std::string_view ATag) { return (TagFlagsFolded(ATag) & tfVoid) != 0; }
bool IsTableStructureTag(std::string_view ATag) { return (TagFlagsFolded(ATag) & tfTableStructure) != 0; }
bool IsTableCellTag(std::string_view ATag) { return (TagFlagsFolded(ATag) & tfTableCell) != 0; }
bool IsTableContentTag(std::string_view ATag) { return (TagFlagsFolded(ATag) & tfTableContent) != 0; }
bool IsTableSectionTag(std::string_view ATag) { return (TagFlagsFolded(ATag) & tfTableSection) != 0; }
bool IsBlockTextContainer(std::string_view ATag) { return (TagFlagsFolded(ATag) & tfBlockText) != 0; }
bool IsParserKnownTag(std::string_view ATag) { return (TagFlagsFolded(ATag) & tfKnown) != 0; }

bool IsAllowedTableChildTag(uint32_t AParent, uint32_t AParentFlags, uint32_t AChild, uint32_t AChildFlags)
{
    // "col" straight under a table is refused, as are cells: "td" is accepted by "tr" alone among
    // table, sections and rows.
    if (AParent == tiTable)
        return AChild == tiCaption || AChild == tiColgroup || (AChildFlags & tfTableSection) || AChild == tiTr;
    if (AParentFlags & tfTableSection)
        return AChild == tiTr;
    if (AParent == tiTr)
        return (AChildFlags & tfTableCell) != 0;
    // Other parents take anything, including "colgroup", cells and names outside the table.
    return true;
}

bool IsAllowedTableChild(std::string_view AParentTag, std::string_view AChildTag)
{
    // Both names are folded, so "TABLE" with "Tr" is allowed and "TBODY" with "td" is not.
    const TTagClass parent = TagClassFolded(AParentTag);
    const TTagClass child = TagClassFolded(AChildTag);
    return IsAllowedTableChildTag(parent.Id, parent.Flags, child.Id, child.Flags);
}

}
