#include "HtmlViewer/Text/Qt/HarfBuzzWidths.h"

#include "HtmlViewer/Text/Qt/QtTextBackendPch.h"

#include <hb-ot.h>
#include <hb.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

namespace {

// The tables shaping and advances read (OpenType and AAT layout, metrics, variations).
// Glyph outlines and colour bitmaps are never read for a width.
constexpr const char* ShapingTables[] = { "head", "hhea", "hmtx", "maxp", "cmap", "OS/2", "post", "GDEF", "GSUB",
    "GPOS", "kern", "morx", "mort", "kerx", "ankr", "trak", "feat", "fvar", "avar", "HVAR", "MVAR", "vhea", "vmtx" };

hb_tag_t Tag(const char* AName)
{
    return HB_TAG(AName[0], AName[1], AName[2], AName[3]);
}

uint16_t ReadU16(const QByteArray& ATable, int AOffset)
{
    if (AOffset < 0 || AOffset + 2 > ATable.size())
        return 0;
    return static_cast<uint16_t>((static_cast<uint8_t>(ATable[AOffset]) << 8) | static_cast<uint8_t>(ATable[AOffset + 1]));
}

// One face as Qt resolved it, its tables copied once: immutable once built, so any
// thread shapes with it.
struct TFace {
    hb_face_t* Face = nullptr;
    // False where Qt's engine would not draw the face's own advances: synthesised bold
    // or italic, variable fonts, bitmap-only faces.
    bool Usable = false;
    std::mutex FontsLock;
    std::map<int, hb_font_t*> Fonts; // by pixel size
    // What AnalyseLayout found: the printable ASCII characters whose glyph nothing in the
    // face's layout but pair adjustments can touch (with their glyphs), so that a word
    // of them with no adjusted pair side by side is its glyphs' advances.
    std::once_flag AnalysisOnce;
    std::array<bool, 128> Untouched {};
    std::array<hb_codepoint_t, 128> AsciiGlyph {};
    // The pairs of printable ASCII characters whose glyphs a pair adjustment or a 'kern'
    // pair names: a word of untouched characters holds none of them side by side.
    std::array<std::array<bool, 128>, 128> Paired {};
    // Whether the adjustment of each such pair is its own, whatever its neighbours: no
    // pair adjustment that can apply moves its second glyph too (value format 2 empty),
    // so that the next pair starts at that glyph (see PairAdjustedAdvance).
    bool PairsAdditive = false;

    ~TFace()
    {
        for (auto& [size, font] : Fonts)
            hb_font_destroy(font);
        if (Face != nullptr)
            hb_face_destroy(Face);
    }

    hb_font_t* FontAt(int APixelSize)
    {
        std::lock_guard lock(FontsLock);
        hb_font_t*& font = Fonts[APixelSize];
        if (font == nullptr) {
            font = hb_font_create(Face);
            // Qt's shaping scale: the pixel size in 26.6 fixed point.
            hb_font_set_scale(font, APixelSize * 64, APixelSize * 64);
            hb_font_set_ppem(font, static_cast<unsigned>(APixelSize), static_cast<unsigned>(APixelSize));
            hb_font_make_immutable(font);
        }
        return font;
    }
};

uint16_t ReadU16(const char* AData, unsigned ALength, unsigned AOffset)
{
    if (AOffset + 2 > ALength)
        return 0;
    return static_cast<uint16_t>((static_cast<uint8_t>(AData[AOffset]) << 8) | static_cast<uint8_t>(AData[AOffset + 1]));
}

struct TTables {
    std::unordered_map<hb_tag_t, hb_blob_t*> Blobs;
    ~TTables()
    {
        for (auto& [tag, blob] : Blobs)
            hb_blob_destroy(blob);
    }
};

hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t ATag, void* AUserData)
{
    const auto* tables = static_cast<const TTables*>(AUserData);
    const auto found = tables->Blobs.find(ATag);
    return found == tables->Blobs.end() ? nullptr : hb_blob_reference(found->second);
}

std::shared_ptr<TFace> BuildFace(const QFont& AFont, THtmlFontStyles AStyles)
{
    auto face = std::make_shared<TFace>();
    const QRawFont raw = QRawFont::fromFont(AFont);
    if (!raw.isValid())
        return face;
    auto tables = new TTables;
    for (const char* name : ShapingTables) {
        auto* data = new QByteArray(raw.fontTable(name));
        if (data->isEmpty()) {
            delete data;
            continue;
        }
        tables->Blobs[Tag(name)] = hb_blob_create(data->constData(), static_cast<unsigned>(data->size()),
            HB_MEMORY_MODE_READONLY, data, [](void* AData) { delete static_cast<QByteArray*>(AData); });
    }
    const QByteArray head = raw.fontTable("head");
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray post = raw.fontTable("post");
    const bool hasOutlines = !raw.fontTable("loca").isEmpty() || !raw.fontTable("CFF ").isEmpty();
    const bool variable = tables->Blobs.count(Tag("fvar")) != 0;
    const int weight = ReadU16(os2, 4); // usWeightClass
    const bool italicFace = (ReadU16(head, 44) & 2) != 0 || (ReadU16(os2, 62) & 1) != 0 || ReadU16(post, 4) != 0;
    const bool boldOk = (AStyles & hfsBold) == 0 || weight >= 600 || (ReadU16(head, 44) & 1) != 0;
    const bool italicOk = (AStyles & hfsItalic) == 0 || italicFace;
    face->Usable = head.size() >= 54 && tables->Blobs.count(Tag("hmtx")) != 0 && hasOutlines && !variable && boldOk
        && italicOk;
    face->Face = hb_face_create_for_tables(ReferenceTable, tables, [](void* AData) { delete static_cast<TTables*>(AData); });
    hb_face_set_upem(face->Face, ReadU16(head, 18));
    hb_face_make_immutable(face->Face);
    return face;
}

// Whether the face has the table (with any content).
bool HasTable(hb_face_t* AFace, const char* AName)
{
    hb_blob_t* blob = hb_face_reference_table(AFace, Tag(AName));
    const bool present = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    return present;
}

// The LookupFlag of every lookup of the face's GSUB or GPOS table (OpenType "Lookup List
// Table": the list's offset is the header's fifth field in versions 1.0 and 1.1, each
// lookup's flag its second field); none for a face without the table, false for a table
// that cannot be read so.
bool ReadLookupFlags(hb_face_t* AFace, hb_tag_t ATable, std::vector<uint16_t>& AFlags)
{
    AFlags.clear();
    hb_blob_t* blob = hb_face_reference_table(AFace, ATable);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    bool read = true;
    if (length > 0) {
        const unsigned list = ReadU16(data, length, 8);
        const unsigned count = ReadU16(data, length, list);
        read = length >= 10 && list > 0 && list + 2 + 2 * count <= length;
        for (unsigned i = 0; read && i < count; ++i) {
            const unsigned lookup = list + ReadU16(data, length, list + 2 + 2 * i);
            read = lookup + 4 <= length;
            AFlags.push_back(ReadU16(data, length, lookup + 2));
        }
    }
    hb_blob_destroy(blob);
    return read && AFlags.size() == hb_ot_layout_table_get_lookup_count(AFace, ATable);
}

uint32_t ReadU32(const char* AData, unsigned ALength, unsigned AOffset)
{
    return (static_cast<uint32_t>(ReadU16(AData, ALength, AOffset)) << 16) | ReadU16(AData, ALength, AOffset + 2);
}

// Calls AVisit with the offset of every rule of a sequence context subtable's rule sets
// (OpenType "Sequence Context" and "Chained Sequence Context", formats 1 and 2: the
// count of rule sets at ACountAt, then their offsets; a rule set is a count of rules
// and their offsets). False when the sets cannot be read or AVisit returns false.
template <typename TVisit>
bool VisitContextRules(const char* AData, unsigned ALength, unsigned ASubtable, unsigned ACountAt, TVisit&& AVisit)
{
    const unsigned sets = ReadU16(AData, ALength, ASubtable + ACountAt);
    if (ASubtable + ACountAt + 2 + 2 * sets > ALength)
        return false;
    for (unsigned i = 0; i < sets; ++i) {
        const unsigned offset = ReadU16(AData, ALength, ASubtable + ACountAt + 2 + 2 * i);
        if (offset == 0)
            continue;
        const unsigned set = ASubtable + offset;
        const unsigned rules = ReadU16(AData, ALength, set);
        if (set + 2 + 2 * rules > ALength)
            return false;
        for (unsigned r = 0; r < rules; ++r)
            if (!AVisit(set + ReadU16(AData, ALength, set + 2 + 2 * r)))
                return false;
    }
    return true;
}

// Whether a lookup of the face's GSUB or GPOS table can act on a glyph without naming
// it, through class 0 of a class definition (every glyph it does not list), which
// HarfBuzz's collection of a lookup's glyphs cannot list: a pair adjustment of format 2
// with a non-zero record for second glyphs of class 0, or a context rule of format 2
// (chained or not) with class 0 in its sequences (the first glyph is always in the
// coverage, which is listed). True also for a table that cannot be read so
// (OpenType "Pair Adjustment Positioning Format 2", "Sequence Context Format 2",
// "Chained Sequence Context Format 2", "Extension").
bool ActsThroughClassZero(hb_face_t* AFace, hb_tag_t ATable)
{
    hb_blob_t* blob = hb_face_reference_table(AFace, ATable);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    const auto u16 = [&](unsigned at) { return ReadU16(data, length, at); };
    const bool positioning = ATable == HB_OT_TAG_GPOS;
    const unsigned contextType = positioning ? 7 : 5, chainType = positioning ? 8 : 6,
                   extensionType = positioning ? 9 : 7;
    bool acts = false;
    // A sequence of ACount classes at AAt: whether one is class 0 (or it lies outside).
    const auto classZero = [&](unsigned at, unsigned count) {
        if (at + 2 * count > length)
            return true;
        for (unsigned i = 0; i < count; ++i)
            if (u16(at + 2 * i) == 0)
                return true;
        return false;
    };
    const auto subtableActs = [&](unsigned type, unsigned at) {
        if (at + 2 > length)
            return true;
        const unsigned format = u16(at);
        if (positioning && type == 2 && format == 2) {
            const auto size = [](unsigned valueFormat) { return 2u * static_cast<unsigned>(__builtin_popcount(valueFormat & 0xFF)); };
            const unsigned record = size(u16(at + 4)) + size(u16(at + 6));
            const unsigned class1Count = u16(at + 12), class2Count = u16(at + 14);
            if (at + 16 + class1Count * class2Count * record > length)
                return true;
            for (unsigned c1 = 0; c1 < class1Count && class2Count > 0; ++c1)
                for (unsigned b = 0; b < record; ++b)
                    if (data[at + 16 + c1 * class2Count * record + b] != 0)
                        return true;
            return false;
        }
        if ((type == contextType || type == chainType) && format == 2) {
            // A rule that cannot be read counts as one that acts.
            const auto noClassZero = [&](unsigned rule) {
                if (type == contextType) {
                    const unsigned glyphs = u16(rule);
                    return glyphs > 0 && !classZero(rule + 4, glyphs - 1);
                }
                const unsigned backtrack = u16(rule);
                if (classZero(rule + 2, backtrack))
                    return false;
                rule += 2 + 2 * backtrack;
                const unsigned input = u16(rule);
                if (input == 0 || classZero(rule + 2, input - 1))
                    return false;
                rule += 2 + 2 * (input - 1);
                return !classZero(rule + 2, u16(rule));
            };
            return !VisitContextRules(data, length, at, type == contextType ? 6 : 10, noClassZero);
        }
        return false;
    };
    if (length > 0) {
        const unsigned list = u16(8);
        const unsigned count = u16(list);
        acts = length < 10 || list == 0 || list + 2 + 2 * count > length;
        for (unsigned i = 0; !acts && i < count; ++i) {
            const unsigned lookup = list + u16(list + 2 + 2 * i);
            const unsigned type = u16(lookup);
            const unsigned subtables = u16(lookup + 4);
            acts = lookup + 6 + 2 * subtables > length;
            for (unsigned k = 0; !acts && k < subtables; ++k) {
                const unsigned subtable = lookup + u16(lookup + 6 + 2 * k);
                if (type == extensionType) {
                    const uint32_t offset = ReadU32(data, length, subtable + 4);
                    acts = subtable + 8 > length || offset > length
                        || subtableActs(u16(subtable + 2), subtable + static_cast<unsigned>(offset));
                } else {
                    acts = subtableActs(type, subtable);
                }
            }
        }
    }
    hb_blob_destroy(blob);
    return acts;
}

// Features that are off unless a document asks for them (the OpenType feature
// registry's discretionary ones; none is asked for here). HarfBuzz turns on frac, numr
// and dnom by itself only around U+2044, which printable ASCII does not hold.
bool IsDiscretionaryFeature(hb_tag_t ATag)
{
    const char name[4] = { static_cast<char>(ATag >> 24), static_cast<char>(ATag >> 16), static_cast<char>(ATag >> 8),
        static_cast<char>(ATag) };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if ((name[0] == 's' && name[1] == 's' && digit(name[2]) && digit(name[3]))
        || (name[0] == 'c' && name[1] == 'v' && digit(name[2]) && digit(name[3])))
        return true;
    static constexpr const char* Discretionary[] = { "aalt", "afrc", "c2pc", "c2sc", "case", "cpsp", "cswh", "dlig",
        "dnom", "expt", "falt", "frac", "fwid", "halt", "hist", "hkna", "hlig", "hngl", "hojo", "hwid", "ital", "jp04",
        "jp78", "jp83", "jp90", "lnum", "mgrk", "nalt", "nlck", "numr", "onum", "ordn", "ornm", "palt", "pcap", "pkna",
        "pnum", "pwid", "qwid", "ruby", "salt", "sinf", "smcp", "smpl", "subs", "sups", "swsh", "titl", "tnum", "trad",
        "twid", "unic", "vkna", "vpal", "zero" };
    for (const char* tag : Discretionary)
        if (Tag(tag) == ATag)
            return true;
    return false;
}

// The lookups of the face's GSUB or GPOS table that shaping can apply to text that asks
// for no feature: those of a feature that is not discretionary or is a language
// system's required one, those of no feature at all, and every lookup a context rule of
// one of these calls (OpenType "Sequence Lookup
// Record" in "Sequence Context" and "Chained Sequence Context", formats 1 to 3, and
// "Extension"). All of them for a table with feature variations or one that cannot be
// read so.
std::vector<bool> ApplicableLookups(hb_face_t* AFace, hb_tag_t ATable)
{
    const unsigned lookupCount = hb_ot_layout_table_get_lookup_count(AFace, ATable);
    std::vector<bool> applicable(lookupCount, false);
    hb_blob_t* blob = hb_face_reference_table(AFace, ATable);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    const auto u16 = [&](unsigned at) { return ReadU16(data, length, at); };
    const auto all = [&] {
        hb_blob_destroy(blob);
        return std::vector<bool>(lookupCount, true);
    };
    if (length == 0) {
        hb_blob_destroy(blob);
        return applicable;
    }
    if (length < 10 || (u16(2) >= 1 && (length < 14 || ReadU32(data, length, 10) != 0)))
        return all();
    std::vector<bool> referenced(lookupCount, false);
    const unsigned featureCount = hb_ot_layout_table_get_feature_tags(AFace, ATable, 0, nullptr, nullptr);
    std::vector<hb_tag_t> tags(featureCount);
    unsigned tagCount = featureCount;
    hb_ot_layout_table_get_feature_tags(AFace, ATable, 0, &tagCount, tags.data());
    // A language system's required feature applies whatever its tag.
    std::vector<bool> required(tagCount, false);
    const unsigned scripts = hb_ot_layout_table_get_script_tags(AFace, ATable, 0, nullptr, nullptr);
    for (unsigned script = 0; script < scripts; ++script) {
        const unsigned languages = hb_ot_layout_script_get_language_tags(AFace, ATable, script, 0, nullptr, nullptr);
        for (unsigned language = 0; language <= languages; ++language) {
            unsigned feature = 0;
            if (hb_ot_layout_language_get_required_feature(AFace, ATable, script,
                    language == languages ? HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX : language, &feature, nullptr)
                && feature < tagCount)
                required[feature] = true;
        }
    }
    std::vector<unsigned> lookups(64);
    for (unsigned f = 0; f < tagCount; ++f) {
        for (unsigned start = 0;;) {
            unsigned count = static_cast<unsigned>(lookups.size());
            const unsigned total = hb_ot_layout_feature_get_lookups(AFace, ATable, f, start, &count, lookups.data());
            for (unsigned i = 0; i < count; ++i) {
                if (lookups[i] >= lookupCount)
                    continue;
                referenced[lookups[i]] = true;
                if (required[f] || !IsDiscretionaryFeature(tags[f]))
                    applicable[lookups[i]] = true;
            }
            start += count;
            if (count == 0 || start >= total)
                break;
        }
    }
    for (unsigned l = 0; l < lookupCount; ++l)
        if (!referenced[l])
            applicable[l] = true;
    const bool positioning = ATable == HB_OT_TAG_GPOS;
    const unsigned contextType = positioning ? 7 : 5, chainType = positioning ? 8 : 6,
                   extensionType = positioning ? 9 : 7;
    const unsigned list = u16(8);
    if (list == 0 || list + 2 + 2 * lookupCount > length || u16(list) != lookupCount)
        return all();
    // The lookups the rules of a subtable call; false where it cannot be read.
    std::vector<unsigned> nested;
    const auto records = [&](unsigned at, unsigned count) {
        if (at + 4 * count > length)
            return false;
        for (unsigned i = 0; i < count; ++i)
            nested.push_back(u16(at + 4 * i + 2));
        return true;
    };
    const auto rule = [&](unsigned at, bool chained) {
        if (!chained) {
            const unsigned glyphs = u16(at);
            return glyphs > 0 && records(at + 4 + 2 * (glyphs - 1), u16(at + 2));
        }
        at += 2 + 2 * u16(at);
        const unsigned input = u16(at);
        if (input == 0)
            return false;
        at += 2 + 2 * (input - 1);
        at += 2 + 2 * u16(at);
        return records(at + 2, u16(at));
    };
    const auto ruleSets = [&](unsigned subtable, unsigned countAt, bool chained) {
        return VisitContextRules(data, length, subtable, countAt, [&](unsigned at) { return rule(at, chained); });
    };
    const auto subtableCalls = [&](unsigned type, unsigned at) {
        if (type != contextType && type != chainType)
            return true;
        const bool chained = type == chainType;
        switch (u16(at)) {
        case 1:
            return ruleSets(at, 4, chained);
        case 2:
            return ruleSets(at, chained ? 10 : 6, chained);
        case 3: {
            if (!chained) {
                const unsigned glyphs = u16(at + 2);
                return records(at + 6 + 2 * glyphs, u16(at + 4));
            }
            unsigned next = at + 2;
            next += 2 + 2 * u16(next);
            next += 2 + 2 * u16(next);
            next += 2 + 2 * u16(next);
            return records(next + 2, u16(next));
        }
        default:
            return false;
        }
    };
    std::vector<unsigned> pending;
    for (unsigned l = 0; l < lookupCount; ++l)
        if (applicable[l])
            pending.push_back(l);
    while (!pending.empty()) {
        const unsigned l = pending.back();
        pending.pop_back();
        const unsigned lookup = list + u16(list + 2 + 2 * l);
        const unsigned type = u16(lookup);
        const unsigned subtables = u16(lookup + 4);
        if (lookup + 6 + 2 * subtables > length)
            return all();
        nested.clear();
        for (unsigned k = 0; k < subtables; ++k) {
            const unsigned subtable = lookup + u16(lookup + 6 + 2 * k);
            bool read = subtable + 2 <= length;
            if (read && type == extensionType) {
                const uint32_t offset = ReadU32(data, length, subtable + 4);
                read = subtable + 8 <= length && offset < length
                    && subtableCalls(u16(subtable + 2), subtable + static_cast<unsigned>(offset));
            } else if (read) {
                read = subtableCalls(type, subtable);
            }
            if (!read)
                return all();
        }
        for (const unsigned index : nested) {
            if (index >= lookupCount)
                return all();
            if (!applicable[index]) {
                applicable[index] = true;
                pending.push_back(index);
            }
        }
    }
    hb_blob_destroy(blob);
    return applicable;
}

// Calls AVisit(glyph, coverage index) for the glyphs of the OpenType "Coverage Table"
// (formats 1 and 2) at AAt in their order, until it returns false; false when the table
// cannot be read so.
template <typename TVisit>
bool VisitCoverage(const char* AData, unsigned ALength, unsigned AAt, TVisit&& AVisit)
{
    const auto u16 = [&](unsigned at) { return ReadU16(AData, ALength, at); };
    if (AAt + 4 > ALength)
        return false;
    if (u16(AAt) == 1) {
        const unsigned count = u16(AAt + 2);
        if (AAt + 4 + 2 * count > ALength)
            return false;
        for (unsigned i = 0; i < count; ++i)
            if (!AVisit(u16(AAt + 4 + 2 * i), i))
                break;
        return true;
    }
    if (u16(AAt) == 2) {
        const unsigned ranges = u16(AAt + 2);
        if (AAt + 4 + 6 * ranges > ALength)
            return false;
        for (unsigned r = 0; r < ranges; ++r) {
            const unsigned first = u16(AAt + 4 + 6 * r), last = u16(AAt + 6 + 6 * r), index = u16(AAt + 8 + 6 * r);
            for (unsigned g = first; g <= last; ++g)
                if (!AVisit(static_cast<uint16_t>(g), index + (g - first)))
                    return true;
        }
        return true;
    }
    return false;
}

// The pairs of glyphs among AGlyphs that a GPOS lookup adjusts, when it does nothing
// else: pair adjustments (OpenType "Pair Adjustment Positioning Format 1": a coverage of
// first glyphs, a pair set of second glyphs for each; "Format 2": a coverage of first
// glyphs and a record per pair of their classes, of which those not all zero count;
// "Coverage Table" formats 1 and 2; "Extension"); false for any other lookup or one
// that cannot be read so. ASecondAdjusted becomes true when one of its subtables adjusts second
// glyphs as well (a non-zero value format 2).
bool ReadPairLookup(hb_face_t* AFace, unsigned ALookup, const hb_set_t* AGlyphs,
    std::vector<std::pair<uint16_t, uint16_t>>& APairs, bool& ASecondAdjusted)
{
    hb_blob_t* blob = hb_face_reference_table(AFace, HB_OT_TAG_GPOS);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    const auto u16 = [&](unsigned at) { return ReadU16(data, length, at); };
    // The class of a glyph in a class definition (OpenType "Class Definition Table"
    // formats 1 and 2; 0 for a glyph it does not list), or -1 for one that cannot be read.
    const auto classOf = [&](unsigned at, unsigned glyph) -> int {
        if (at + 4 > length)
            return -1;
        if (u16(at) == 1) {
            const unsigned start = u16(at + 2), count = u16(at + 4);
            if (at + 6 + 2 * count > length)
                return -1;
            return glyph >= start && glyph < start + count ? u16(at + 6 + 2 * (glyph - start)) : 0;
        }
        if (u16(at) == 2) {
            const unsigned ranges = u16(at + 2);
            if (at + 4 + 6 * ranges > length)
                return -1;
            for (unsigned r = 0; r < ranges; ++r)
                if (glyph >= u16(at + 4 + 6 * r) && glyph <= u16(at + 6 + 6 * r))
                    return u16(at + 8 + 6 * r);
            return 0;
        }
        return -1;
    };
    // Format 2: the pairs of glyphs among AGlyphs, the first in the coverage, whose
    // classes' record is not all zero.
    const auto classPairs = [&](unsigned at) {
        if (at + 16 > length)
            return false;
        const auto size = [](unsigned valueFormat) { return 2u * static_cast<unsigned>(__builtin_popcount(valueFormat & 0xFF)); };
        const unsigned record = size(u16(at + 4)) + size(u16(at + 6));
        if (u16(at + 6) != 0)
            ASecondAdjusted = true;
        const unsigned coverage = at + u16(at + 2), classes1 = at + u16(at + 8), classes2 = at + u16(at + 10);
        const unsigned class1Count = u16(at + 12), class2Count = u16(at + 14);
        if (at + 16 + class1Count * class2Count * record > length)
            return false;
        std::vector<uint16_t> firsts;
        if (!VisitCoverage(data, length, coverage, [&](uint16_t glyph, unsigned) {
                if (hb_set_has(AGlyphs, glyph))
                    firsts.push_back(glyph);
                return true;
            }))
            return false;
        for (const uint16_t first : firsts) {
            const int class1 = classOf(classes1, first);
            if (class1 < 0)
                return false;
            if (static_cast<unsigned>(class1) >= class1Count)
                continue;
            for (hb_codepoint_t second = HB_SET_VALUE_INVALID; hb_set_next(AGlyphs, &second);) {
                const int class2 = classOf(classes2, second);
                if (class2 < 0)
                    return false;
                if (static_cast<unsigned>(class2) >= class2Count)
                    continue;
                const unsigned value = at + 16 + (static_cast<unsigned>(class1) * class2Count + static_cast<unsigned>(class2)) * record;
                bool zero = true;
                for (unsigned b = 0; b < record && zero; ++b)
                    zero = data[value + b] == 0;
                if (!zero)
                    APairs.emplace_back(first, static_cast<uint16_t>(second));
            }
        }
        return true;
    };
    const auto subtablePairs = [&](unsigned at) {
        if (at + 2 <= length && u16(at) == 2)
            return classPairs(at);
        if (at + 10 > length || u16(at) != 1)
            return false;
        const auto size = [](unsigned valueFormat) { return 2u * static_cast<unsigned>(__builtin_popcount(valueFormat & 0xFF)); };
        const unsigned record = 2 + size(u16(at + 4)) + size(u16(at + 6));
        if (u16(at + 6) != 0)
            ASecondAdjusted = true;
        const unsigned sets = u16(at + 8);
        if (at + 10 + 2 * sets > length)
            return false;
        // Each first glyph with its coverage index.
        const unsigned coverage = at + u16(at + 2);
        std::vector<std::pair<uint16_t, unsigned>> firsts;
        if (!VisitCoverage(data, length, coverage, [&](uint16_t glyph, unsigned index) {
                if (hb_set_has(AGlyphs, glyph))
                    firsts.emplace_back(glyph, index);
                return true;
            }))
            return false;
        for (const auto& [glyph, index] : firsts) {
            if (index >= sets)
                return false;
            const unsigned set = at + u16(at + 10 + 2 * index);
            const unsigned count = u16(set);
            if (set + 2 + record * count > length)
                return false;
            for (unsigned i = 0; i < count; ++i) {
                const uint16_t second = u16(set + 2 + record * i);
                if (hb_set_has(AGlyphs, second))
                    APairs.emplace_back(glyph, second);
            }
        }
        return true;
    };
    bool pairs = false;
    const unsigned list = u16(8);
    if (length >= 10 && list > 0 && ALookup < u16(list)) {
        const unsigned lookup = list + u16(list + 2 + 2 * ALookup);
        const unsigned type = u16(lookup);
        const unsigned subtables = u16(lookup + 4);
        pairs = (type == 2 || type == 9) && lookup + 6 + 2 * subtables <= length;
        for (unsigned k = 0; pairs && k < subtables; ++k) {
            const unsigned subtable = lookup + u16(lookup + 6 + 2 * k);
            if (type == 9) {
                const uint32_t offset = ReadU32(data, length, subtable + 4);
                pairs = subtable + 8 <= length && u16(subtable + 2) == 2 && offset < length
                    && subtablePairs(subtable + static_cast<unsigned>(offset));
            } else {
                pairs = subtablePairs(subtable);
            }
        }
    }
    hb_blob_destroy(blob);
    return pairs;
}

// Whether a GPOS lookup that attaches marks (OpenType "Mark-to-Base", "Mark-to-Ligature"
// and "Mark-to-Mark Attachment Positioning", also through "Extension") can act on a text
// of the glyphs AGlyphs: only at a glyph of the coverage its subtables start with (the
// attaching mark), so never where none of AGlyphs is in one. True for any other lookup
// and for one that cannot be read so.
bool AttachesMarksOf(hb_face_t* AFace, unsigned ALookup, const hb_set_t* AGlyphs)
{
    hb_blob_t* blob = hb_face_reference_table(AFace, HB_OT_TAG_GPOS);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    const auto u16 = [&](unsigned at) { return ReadU16(data, length, at); };
    const auto isMarkType = [](unsigned type) { return type >= 4 && type <= 6; };
    // Whether a coverage table holds a glyph of AGlyphs (true when it cannot be read).
    const auto covers = [&](unsigned at) {
        bool holds = false;
        const bool read = VisitCoverage(data, length, at, [&](uint16_t glyph, unsigned) {
            holds = hb_set_has(AGlyphs, glyph);
            return !holds;
        });
        return !read || holds;
    };
    bool acts = true;
    const unsigned list = u16(8);
    if (length >= 10 && list > 0 && ALookup < u16(list)) {
        const unsigned lookup = list + u16(list + 2 + 2 * ALookup);
        const unsigned type = u16(lookup);
        const unsigned subtables = u16(lookup + 4);
        acts = !(isMarkType(type) || type == 9) || lookup + 6 + 2 * subtables > length;
        for (unsigned k = 0; !acts && k < subtables; ++k) {
            unsigned subtable = lookup + u16(lookup + 6 + 2 * k);
            if (type == 9) {
                const uint32_t offset = ReadU32(data, length, subtable + 4);
                if (subtable + 8 > length || !isMarkType(u16(subtable + 2)) || offset >= length) {
                    acts = true;
                    break;
                }
                subtable += static_cast<unsigned>(offset);
            }
            acts = subtable + 4 > length || u16(subtable) != 1 || covers(subtable + u16(subtable + 2));
        }
    }
    hb_blob_destroy(blob);
    return acts;
}

// Every pair of the face's legacy 'kern' table (version 0, subtables of format 0: the
// pairs after a 14-byte header, 6 bytes each); false for another layout.
bool ReadKernPairs(hb_face_t* AFace, std::vector<std::pair<uint16_t, uint16_t>>& APairs)
{
    hb_blob_t* blob = hb_face_reference_table(AFace, Tag("kern"));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    bool read = true;
    if (length > 0) {
        const unsigned tables = ReadU16(data, length, 2);
        read = length >= 4 && ReadU16(data, length, 0) == 0;
        unsigned at = 4;
        for (unsigned t = 0; read && t < tables; ++t) {
            const unsigned format = ReadU16(data, length, at + 4) >> 8;
            const unsigned pairs = ReadU16(data, length, at + 6);
            const unsigned end = at + 14 + 6 * pairs;
            // The subtable length is 16 bits; a single large subtable may overflow it.
            read = format == 0 && end <= length && (tables == 1 || ReadU16(data, length, at + 2) == end - at);
            for (unsigned p = at + 14; read && p < end; p += 6)
                APairs.emplace_back(ReadU16(data, length, p), ReadU16(data, length, p + 2));
            at = end;
        }
    }
    hb_blob_destroy(blob);
    return read;
}

// A printable ASCII word is shaped into its characters' own glyphs with their own
// advances, glyph for glyph as if the face had no layout tables, when nothing in the
// face can act on it:
// - the glyphs a buffer of printable ASCII can hold are those of its characters and
//   whatever the face's substitutions can make of them (HarfBuzz's closure over the
//   GSUB lookups that can apply, a superset of what shaping can reach); none is a mark;
// - a GSUB or GPOS lookup whose input glyphs hold none of those never applies, nor does
//   one that attaches marks where none of those is a mark it attaches (a face names
//   its letters as the bases of its accents: AttachesMarksOf); no other
//   lookup skips base glyphs, and none acts on a glyph through class 0 of a class
//   definition, which names no glyph (ActsThroughClassZero), so every glyph a match
//   covers is named in the lookup's backtrack, input, lookahead or output glyphs; the
//   face has no AAT tables (morx, mort, kerx, trak), which HarfBuzz would shape with
//   instead;
// - so a word of characters whose glyphs no such lookup names (Untouched) is matched by
//   none. Pair adjustments (their listed pairs, and for classes the pairs whose record
//   is not all zero) and the legacy 'kern' table name their pairs: their glyphs count
//   as untouched, and a word with no such pair side by side (Paired) is matched by none
//   of them either; one with such pairs is, pair by pair (see SummedAdvance).
// The words hold no marks or default ignorables, so the start and end of text mean
// nothing to their shaping. Lookups are those shaping can apply without features asked
// for (ApplicableLookups), which HarfBuzz's own choice can only narrow. A face where any
// of this does not hold keeps every character touched.
void AnalyseLayout(TFace& AFace)
{
    hb_face_t* face = AFace.Face;
    if (face == nullptr || !AFace.Usable)
        return;
    for (const char* name : { "morx", "mort", "kerx", "trak" })
        if (HasTable(face, name))
            return;
    hb_font_t* font = hb_font_create(face);
    hb_set_t* reach = hb_set_create();
    hb_set_t* sets[4] = { hb_set_create(), hb_set_create(), hb_set_create(), hb_set_create() };
    const auto finish = [&] {
        for (hb_set_t* set : sets)
            hb_set_destroy(set);
        hb_set_destroy(reach);
        hb_font_destroy(font);
    };
    for (hb_codepoint_t c = 0x20; c < 0x7F; ++c) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, c, &glyph))
            hb_set_add(reach, glyph);
    }
    const std::vector<bool> applicable[2] = { ApplicableLookups(face, HB_OT_TAG_GSUB),
        ApplicableLookups(face, HB_OT_TAG_GPOS) };
    hb_set_t* substitutions = hb_set_create();
    for (unsigned i = 0; i < applicable[0].size(); ++i)
        if (applicable[0][i])
            hb_set_add(substitutions, i);
    hb_ot_layout_lookups_substitute_closure(face, substitutions, reach);
    hb_set_destroy(substitutions);
    for (hb_codepoint_t glyph = HB_SET_VALUE_INVALID; hb_set_next(reach, &glyph);) {
        if (hb_ot_layout_get_glyph_class(face, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK) {
            finish();
            return;
        }
    }
    // The glyphs of printable ASCII; the lookups beyond pair adjustments of them name
    // (beyondPairs) and the pairs of them that are adjusted.
    hb_set_t* ascii = hb_set_create();
    hb_set_t* beyondPairs = hb_set_create();
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (hb_codepoint_t c = 0x20; c < 0x7F; ++c) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, c, &glyph))
            hb_set_add(ascii, glyph);
    }
    const auto finishAll = [&] {
        hb_set_destroy(beyondPairs);
        hb_set_destroy(ascii);
        finish();
    };
    std::vector<uint16_t> flags;
    bool secondAdjusted = false;
    for (const hb_tag_t table : { HB_OT_TAG_GSUB, HB_OT_TAG_GPOS }) {
        const std::vector<bool>& applies = applicable[table == HB_OT_TAG_GPOS ? 1 : 0];
        if (!ReadLookupFlags(face, table, flags) || flags.size() != applies.size() || ActsThroughClassZero(face, table)) {
            finishAll();
            return;
        }
        for (unsigned i = 0; i < flags.size(); ++i) {
            if (!applies[i])
                continue;
            for (hb_set_t* set : sets)
                hb_set_clear(set);
            hb_ot_layout_lookup_collect_glyphs(face, table, i, sets[0], sets[1], sets[2], sets[3]);
            bool reached = false;
            for (hb_codepoint_t glyph = HB_SET_VALUE_INVALID; !reached && hb_set_next(reach, &glyph);)
                reached = hb_set_has(sets[1], glyph);
            // A lookup that attaches marks names its base glyphs, but acts only at a mark.
            if (!reached || (table == HB_OT_TAG_GPOS && !AttachesMarksOf(face, i, reach)))
                continue;
            // LookupFlag bit 1: IgnoreBaseGlyphs.
            if ((flags[i] & 0x0002) != 0) {
                finishAll();
                return;
            }
            if (table != HB_OT_TAG_GPOS || !ReadPairLookup(face, i, ascii, pairs, secondAdjusted))
                for (hb_set_t* set : sets)
                    hb_set_union(beyondPairs, set);
        }
    }
    if (!ReadKernPairs(face, pairs)) {
        finishAll();
        return;
    }
    for (hb_codepoint_t c = 0x20; c < 0x7F; ++c) {
        hb_codepoint_t glyph = 0;
        AFace.Untouched[c] = hb_font_get_nominal_glyph(font, c, &glyph) && glyph != 0 && !hb_set_has(beyondPairs, glyph);
        AFace.AsciiGlyph[c] = glyph;
    }
    for (const auto& [first, second] : pairs)
        for (hb_codepoint_t a = 0x20; a < 0x7F; ++a)
            if (AFace.AsciiGlyph[a] == first)
                for (hb_codepoint_t b = 0x20; b < 0x7F; ++b)
                    if (AFace.AsciiGlyph[b] == second)
                        AFace.Paired[a][b] = true;
    // The legacy 'kern' table moves the second glyph by half a pair's value, but its
    // next pair starts at that glyph all the same: its pairs add up too.
    AFace.PairsAdditive = !secondAdjusted;
    hb_set_destroy(beyondPairs);
    hb_set_destroy(ascii);
    finish();
}

struct TFaces {
    std::mutex Lock;
    std::unordered_map<std::string, std::shared_ptr<TFace>> ByKey;
    std::atomic<unsigned> Generation { 1 };
};

TFaces& Faces()
{
    static TFaces* faces = new TFaces;
    return *faces;
}

// What a thread keeps of one face it measured with: the face, its shaping plans by
// script (left to right, the default language, no features, as hb_shape would look them
// up on every call; the faces are not variable) and, per pixel size, its font with the
// advances of the printable ASCII glyphs and the adjustments of the paired characters
// learnt so far (see PairAdjustedAdvance).
struct TFaceState {
    unsigned Generation = 0;
    QString Family;
    int Styles = -1;
    std::shared_ptr<TFace> Face;
    struct TPlan {
        hb_script_t Script = HB_SCRIPT_INVALID;
        hb_shape_plan_t* Plan = nullptr;
    };
    std::array<TPlan, 4> Plans;
    size_t PlanCount = 0;
    struct TSize {
        int PixelSize = 0;
        hb_font_t* Font = nullptr;
        // The LearntGeneration the advances and adjustments below were taken in.
        unsigned Learnt = 0;
        bool HasAdvances = false;
        std::array<hb_position_t, 128> Advances {};
        // By script (1 for Latin, 0 for common: the scripts of printable ASCII), first
        // character and second; NoDelta: shaping the pair did not give its two glyphs.
        std::unordered_map<uint16_t, hb_position_t> Deltas;
    };
    static constexpr hb_position_t NoDelta = INT32_MIN;
    static constexpr size_t MaxSizes = 8;
    std::vector<TSize> Sizes;
    size_t NextSize = 0;

    TFaceState() = default;
    TFaceState(const TFaceState&) = delete;
    TFaceState& operator=(const TFaceState&) = delete;
    ~TFaceState() { ForgetPlans(); }
    void ForgetPlans()
    {
        for (size_t i = 0; i < PlanCount; ++i)
            hb_shape_plan_destroy(Plans[i].Plan);
        PlanCount = 0;
    }
    void Reset(unsigned AGeneration, const QString& AFamily, int AStyles, std::shared_ptr<TFace> AFace)
    {
        ForgetPlans();
        Sizes.clear();
        NextSize = 0;
        Generation = AGeneration;
        Family = AFamily;
        Styles = AStyles;
        Face = std::move(AFace);
    }
    // The face's font at the pixel size (the fonts belong to the face).
    TSize& SizeAt(int APixelSize)
    {
        for (TSize& size : Sizes)
            if (size.PixelSize == APixelSize)
                return size;
        TSize* slot = nullptr;
        if (Sizes.size() < MaxSizes) {
            slot = &Sizes.emplace_back();
        } else {
            slot = &Sizes[NextSize];
            NextSize = (NextSize + 1) % MaxSizes;
            *slot = TSize();
        }
        slot->PixelSize = APixelSize;
        slot->Font = Face->FontAt(APixelSize);
        return *slot;
    }
};

struct TThreadState {
    hb_buffer_t* Buffer = nullptr;
    // The faces last measured with on the thread (a document's text alternates between
    // a few: regular, bold, a link's), the one of the last call first looked at.
    static constexpr size_t MaxFaces = 4;
    std::array<TFaceState, MaxFaces> Faces;
    size_t LastFace = 0;
    size_t NextFace = 0;
    THarfBuzzWidthCounts Counts;
    ~TThreadState()
    {
        for (TFaceState& face : Faces)
            face.ForgetPlans();
        if (Buffer != nullptr)
            hb_buffer_destroy(Buffer);
    }
};

TThreadState& ThreadState()
{
    thread_local TThreadState state;
    return state;
}

// Characters Qt's layout treats apart from shaping (tabs, line and paragraph breaks,
// controls, bidi and other format characters, soft hyphens, variation selectors).
bool IsSpecialForLayout(hb_codepoint_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F)
        || (c >= 0xFFF9 && c <= 0xFFFB) || c >= 0xE0000;
}

// Decodes AText into AUnits (code points) and finds its one script; false for texts Qt's
// layout would split into several items or treat apart.
bool ReadRun(std::string_view AText, std::vector<hb_codepoint_t>& ACodePoints, hb_script_t& AScript)
{
    ACodePoints.clear();
    AScript = HB_SCRIPT_COMMON;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    // ASCII: the same tests, answered from a table made from them.
    struct TAscii {
        bool Special[128] {};
        hb_script_t Script[128] {};
    };
    static const TAscii Ascii = [unicode] {
        TAscii table;
        for (hb_codepoint_t c = 0; c < 128; ++c) {
            table.Special[c] = IsSpecialForLayout(c);
            table.Script[c] = hb_unicode_script(unicode, c);
        }
        return table;
    }();
    // Scripts shaped left to right without a complex shaper of their own, one per text.
    const auto takeScript = [&AScript](hb_script_t script) {
        if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED)
            return true;
        if (script != HB_SCRIPT_LATIN && script != HB_SCRIPT_GREEK && script != HB_SCRIPT_CYRILLIC)
            return false;
        if (AScript != HB_SCRIPT_COMMON && AScript != script)
            return false;
        AScript = script;
        return true;
    };
    bool ascii = true;
    for (char c : AText)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        for (char c : AText) {
            const auto cp = static_cast<unsigned char>(c);
            if (Ascii.Special[cp])
                return false;
            if (!takeScript(Ascii.Script[cp]))
                return false;
            ACodePoints.push_back(cp);
        }
        return !ACodePoints.empty();
    }
    for (size_t i = 0; i < AText.size();) {
        const auto c = static_cast<unsigned char>(AText[i]);
        hb_codepoint_t cp = 0;
        size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c < 0xE0) {
            length = 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            length = 3;
        } else if (c >= 0xF0 && c < 0xF5) {
            length = 4;
        } else {
            return false;
        }
        if (length > 1) {
            if (i + length > AText.size())
                return false;
            cp = c & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(AText[i + k]);
                if ((next & 0xC0) != 0x80)
                    return false;
                cp = (cp << 6) | (next & 0x3F);
            }
            if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
                return false;
        }
        if (IsSpecialForLayout(cp))
            return false;
        if (!takeScript(hb_unicode_script(unicode, cp)))
            return false;
        ACodePoints.push_back(cp);
        i += length;
    }
    return !ACodePoints.empty();
}

// The thread's state of the face Qt resolved for the font (valid until the next call on
// the thread).
TFaceState& FaceFor(const QFont& AFont, THtmlFontStyles AStyles, TThreadState& AState)
{
    TFaces& faces = Faces();
    const unsigned generation = faces.Generation.load(std::memory_order_acquire);
    const int styles = AStyles & (hfsBold | hfsItalic);
    // A face the thread measured with lately, when asked for again, found without
    // building its key or taking the lock.
    const QString family = AFont.family();
    const auto matches = [&](const TFaceState& state) {
        return state.Generation == generation && state.Face != nullptr && state.Styles == styles
            && state.Family == family;
    };
    if (matches(AState.Faces[AState.LastFace]))
        return AState.Faces[AState.LastFace];
    for (size_t i = 0; i < TThreadState::MaxFaces; ++i)
        if (matches(AState.Faces[i])) {
            AState.LastFace = i;
            return AState.Faces[i];
        }
    thread_local std::string key;
    key = family.toStdString();
    key += '\x1F';
    key += static_cast<char>('0' + styles);
    std::shared_ptr<TFace> face;
    {
        std::lock_guard lock(faces.Lock);
        std::shared_ptr<TFace>& entry = faces.ByKey[key];
        if (entry == nullptr) {
            QFont font = AFont;
            // The face does not depend on the size; a moderate one builds it quickly.
            font.setPixelSize(64);
            entry = BuildFace(font, AStyles);
        }
        face = entry;
    }
    // A slot of another generation first, else the next in turn.
    size_t slot = AState.NextFace;
    for (size_t i = 0; i < TThreadState::MaxFaces; ++i)
        if (AState.Faces[i].Generation != generation) {
            slot = i;
            break;
        }
    if (slot == AState.NextFace)
        AState.NextFace = (AState.NextFace + 1) % TThreadState::MaxFaces;
    AState.Faces[slot].Reset(generation, family, styles, std::move(face));
    AState.LastFace = slot;
    return AState.Faces[slot];
}

// hb_shape of the buffer (set up left to right in the default language) with the
// thread's plan of the face for its script.
void Shape(TThreadState& AState, TFaceState& AFace, hb_font_t* AFont, hb_buffer_t* ABuffer, hb_script_t AScript)
{
    ++AState.Counts.ShapeCalls;
    hb_shape_plan_t* plan = nullptr;
    for (size_t i = 0; i < AFace.PlanCount && plan == nullptr; ++i)
        if (AFace.Plans[i].Script == AScript)
            plan = AFace.Plans[i].Plan;
    if (plan == nullptr) {
        hb_segment_properties_t properties;
        hb_buffer_get_segment_properties(ABuffer, &properties);
        plan = hb_shape_plan_create_cached(AFace.Face->Face, &properties, nullptr, 0, nullptr);
        if (AFace.PlanCount == AFace.Plans.size()) {
            hb_shape_plan_destroy(AFace.Plans.back().Plan);
            --AFace.PlanCount;
        }
        AFace.Plans[AFace.PlanCount++] = { AScript, plan };
    }
    hb_shape_plan_execute(plan, AFont, ABuffer, nullptr, 0);
}

// The thread's buffer, emptied and set up for a left-to-right run of the code points
// in the script.
hb_buffer_t* FillBuffer(TThreadState& AState, const hb_codepoint_t* ACodePoints, unsigned ACount, hb_script_t AScript)
{
    if (AState.Buffer == nullptr)
        AState.Buffer = hb_buffer_create();
    hb_buffer_t* buffer = AState.Buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_codepoints(buffer, ACodePoints, static_cast<int>(ACount), 0, static_cast<int>(ACount));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, AScript);
    hb_buffer_set_language(buffer, hb_language_get_default());
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
    return buffer;
}

std::atomic<bool> Shortcuts { true };
// Counts ForgetHarfBuzzLearntWidths calls: what a thread learnt in an earlier one goes.
std::atomic<unsigned> LearntGeneration { 1 };

// The face as analysed (once) where the shortcuts are on, else null.
const TFace* AnalysedFace(const std::shared_ptr<TFace>& AFace)
{
    if (AFace == nullptr || !AFace->Usable || !Shortcuts.load(std::memory_order_relaxed))
        return nullptr;
    std::call_once(AFace->AnalysisOnce, AnalyseLayout, std::ref(*AFace));
    return AFace.get();
}

// The advance of a printable ASCII text of untouched characters only (see
// AnalyseLayout): its glyphs' own advances, as shaping gives them, plus, where the face's
// pairs add up (PairsAdditive), the adjustment of each paired neighbour pair in it; false
// for any other text.
//
// Then only pair adjustments (and 'kern' pairs) can act on the text, and each is its
// own: a lookup tries the pair at each glyph and goes on at the next glyph whether it
// applied or not, since none moves a second glyph (for a 'kern' pair, it goes on at the
// second glyph too). So the shaped advance of the text is the sum of its glyphs'
// advances and, per neighbour pair, what shaping that pair alone in the text's script
// adds to theirs, in the same 1/64 px units (the script picks the face's features).
// That is learnt per pixel size and script by shaping the pair once.
bool SummedAdvance(TThreadState& AState, TFaceState& AFace, TFaceState::TSize& ASize, std::string_view AText,
    hb_script_t AScript, int64_t& AAdvance)
{
    const TFace& face = *AFace.Face;
    AAdvance = 0;
    unsigned char previous = 0;
    bool paired = false;
    for (const char c : AText) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !face.Untouched[u])
            return false;
        paired = paired || face.Paired[previous][u];
        previous = u;
    }
    if (paired && !face.PairsAdditive)
        return false;
    if (const unsigned learnt = LearntGeneration.load(std::memory_order_relaxed); ASize.Learnt != learnt) {
        ASize.Learnt = learnt;
        ASize.HasAdvances = false;
        ASize.Deltas.clear();
    }
    if (!ASize.HasAdvances) {
        for (unsigned c = 0x20; c < 0x7F; ++c)
            if (face.Untouched[c])
                ASize.Advances[c] = hb_font_get_glyph_h_advance(ASize.Font, face.AsciiGlyph[c]);
        ASize.HasAdvances = true;
    }
    for (const char c : AText)
        AAdvance += ASize.Advances[static_cast<unsigned char>(c)];
    if (!paired)
        return true;
    previous = 0;
    for (const char c : AText) {
        const auto u = static_cast<unsigned char>(c);
        if (face.Paired[previous][u]) {
            const auto key = static_cast<uint16_t>((AScript == HB_SCRIPT_LATIN ? 16384 : 0) + previous * 128 + u);
            auto found = ASize.Deltas.find(key);
            if (found == ASize.Deltas.end()) {
                const hb_codepoint_t pair[2] = { previous, u };
                Shape(AState, AFace, ASize.Font, FillBuffer(AState, pair, 2, AScript), AScript);
                hb_buffer_t* buffer = AState.Buffer;
                unsigned count = 0;
                const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
                const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
                hb_position_t delta = TFaceState::NoDelta;
                if (count == 2 && infos[0].codepoint == face.AsciiGlyph[previous]
                    && infos[1].codepoint == face.AsciiGlyph[u])
                    delta = positions[0].x_advance + positions[1].x_advance - ASize.Advances[previous]
                        - ASize.Advances[u];
                found = ASize.Deltas.emplace(key, delta).first;
            }
            if (found->second == TFaceState::NoDelta)
                return false;
            AAdvance += found->second;
        }
        previous = u;
    }
    return true;
}

}

bool TryMeasureRunWidthWithHarfBuzz(std::string_view AText, const TQtScaledFont& AFont, THtmlFontStyles AStyles,
    THtmlTextDirectionKind ADirection, float& AWidth)
{
    TThreadState& state = ThreadState();
    thread_local std::vector<hb_codepoint_t> codePoints;
    hb_script_t script = HB_SCRIPT_COMMON;
    if (ADirection == mtdRtl || !ReadRun(AText, codePoints, script)) {
        ++state.Counts.LeftToQt;
        return false;
    }
    TFaceState& faceState = FaceFor(AFont.Font, AStyles, state);
    const std::shared_ptr<TFace>& face = faceState.Face;
    if (face == nullptr || !face->Usable) {
        ++state.Counts.LeftToQt;
        return false;
    }
    TFaceState::TSize& size = faceState.SizeAt(AFont.Font.pixelSize());
    hb_font_t* font = size.Font;
    int64_t summed = 0;
    if (AnalysedFace(face) != nullptr && SummedAdvance(state, faceState, size, AText, script, summed)) {
        AWidth = static_cast<float>(static_cast<double>(summed) / 64.0 / AFont.Scale);
        ++state.Counts.Measured;
        return true;
    }
    hb_buffer_t* buffer = FillBuffer(state, codePoints.data(), static_cast<unsigned>(codePoints.size()), script);
    // Kerning on, as MakeQtFont asks of Qt; the other features are HarfBuzz's defaults,
    // which Qt keeps when letter spacing is off.
    Shape(state, faceState, font, buffer, script);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    int64_t advance = 0;
    for (unsigned i = 0; i < count; ++i) {
        // A character the face lacks: Qt takes it from a fallback font.
        if (infos[i].codepoint == 0) {
            ++state.Counts.LeftToQt;
            return false;
        }
        advance += positions[i].x_advance;
    }
    AWidth = static_cast<float>(static_cast<double>(advance) / 64.0 / AFont.Scale);
    ++state.Counts.Measured;
    return true;
}

bool HarfBuzzMeasuresFont(const TQtScaledFont& AFont, THtmlFontStyles AStyles)
{
    const std::shared_ptr<TFace>& face = FaceFor(AFont.Font, AStyles, ThreadState()).Face;
    return face != nullptr && face->Usable;
}

void ForgetHarfBuzzFaces()
{
    TFaces& faces = Faces();
    std::lock_guard lock(faces.Lock);
    faces.ByKey.clear();
    faces.Generation.fetch_add(1, std::memory_order_acq_rel);
}

void ForgetHarfBuzzLearntWidths()
{
    LearntGeneration.fetch_add(1, std::memory_order_relaxed);
}

void SetHarfBuzzShortcuts(bool AEnabled)
{
    Shortcuts.store(AEnabled, std::memory_order_relaxed);
}

THarfBuzzWidthCounts HarfBuzzWidthCounts()
{
    return ThreadState().Counts;
}

}
