/*
 * Turns CMap data into tables that split a byte string into character codes and map codes to CIDs
 * or UTF-16 text. ParseData collects single entries and ranges from the tokens, and BuildIndexes
 * derives a sorted index from each list of ranges. Lookups rely on these indexes, so BuildIndexes
 * must run after the last range is added. A caller typically gets a code and its length from
 * ReadCode, then passes the code to CodeToCid or CodeToUnicode. The free functions write a
 * ToUnicode CMap from a finished map and spell out ligatures in text.
 */
#include "velPdf/CMap.h"

#include <algorithm>
#include <queue>

#include "velPdf/Parser.h"

namespace velPdf {

namespace {

// Bytes of a string as a big-endian unsigned value, each byte shifted in from the right
// (more than four bytes wrap).
uint32_t PdfBytesToCode(const TBytes& ABytes)
{
    uint32_t v = 0;
    for (uint8_t b : ABytes)
        v = (v << 8) | b;
    return v;
}

// Bytes as UTF-16BE; an odd last byte becomes one more unit of that value.
std::u16string PdfUtf16BeToText(const TBytes& ABytes)
{
    std::u16string out;
    out.reserve(ABytes.size() / 2 + 1);
    size_t i = 0;
    for (; i + 1 < ABytes.size(); i += 2)
        out.push_back(static_cast<char16_t>((ABytes[i] << 8) | ABytes[i + 1]));
    // A one-byte destination such as <41> takes this path alone and gives U+0041.
    if (i < ABytes.size())
        out.push_back(ABytes[i]);
    return out;
}

// The bf sections accept both string forms; the codespace and cid sections take hex strings only.
bool IsStringToken(const TpdfToken& t) { return t.Kind == tkString || t.Kind == tkHexString; }

// Tokens with one token of look-back, so a section that ends at an unexpected keyword
// hands that keyword back to the main loop.
class TTokens {
public:
    explicit TTokens(const TBytes& AData) : FLexer(AData) {}
    TpdfToken Next()
    {
        if (FHasPending) {
            FHasPending = false;
            return std::move(FPending);
        }
        return FLexer.NextToken();
    }
    void PushBack(TpdfToken ATok)
    {
        // There is a single slot, so a second PushBack before Next would overwrite the first
        // token.
        FPending = std::move(ATok);
        FHasPending = true;
    }

private:
    TpdfLexer FLexer;
    TpdfToken FPending;
    bool FHasPending = false;
};

// Any keyword ends a section, not just the matching end keyword. The main loop gets the token
// back: it ignores endbfchar and its like, starts a new section on a begin keyword, and stops at
// the end of the data.
bool EndsSection(const TpdfToken& t) { return t.Kind == tkEof || t.Kind == tkKeyword; }

}

// Cuts overlapping ranges into sorted, disjoint segments, each naming the lowest-numbered range
// that covers it. Range 0 = 10-20 and range 1 = 0-30 give 0-9 for 1, 10-20 for 0 and 21-30 for 1.
// A search over the segments thus returns what a scan of the list from the front would find first.
void TpdfFirstMatchIndex::Build(const std::vector<std::pair<uint32_t, uint32_t>>& ARanges)
{
    FSegments.clear();
    std::vector<int> order;
    // Ranges with Low above High are dropped, but the others keep their original index, which Find
    // returns.
    for (int i = 0; i < static_cast<int>(ARanges.size()); ++i)
        if (ARanges[i].first <= ARanges[i].second)
            order.push_back(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return ARanges[a].first != ARanges[b].first ? ARanges[a].first < ARanges[b].first : a < b;
    });
    // Sweep from low to high values; the heap holds the ranges that have begun, lowest
    // index on top; ranges that have ended leave it when they reach the top.
    auto later = [](int a, int b) { return a > b; };
    std::priority_queue<int, std::vector<int>, decltype(later)> open(later);
    size_t next = 0;
    // 64 bits wide, so that stepping past 0xFFFFFFFF does not wrap to 0.
    uint64_t pos = 0;
    while (next < order.size() || !open.empty()) {
        while (!open.empty() && ARanges[open.top()].second < pos)
            open.pop();
        if (open.empty()) {
            if (next >= order.size())
                break;
            // Nothing covers the current position, so the sweep jumps over the gap to the next
            // start.
            pos = std::max<uint64_t>(pos, ARanges[order[next]].first);
        }
        while (next < order.size() && ARanges[order[next]].first <= pos)
            open.push(order[next++]);
        while (!open.empty() && ARanges[open.top()].second < pos)
            open.pop();
        if (open.empty())
            continue;
        const int top = open.top();
        uint64_t end = ARanges[top].second;
        // The segment ends just before the next range begins, as that range may have a lower
        // index. The subtraction cannot go below pos, because every range starting at or before
        // pos is already in the heap.
        if (next < order.size())
            end = std::min<uint64_t>(end, static_cast<uint64_t>(ARanges[order[next]].first) - 1);
        // Joins pieces that were cut for a range which then did not win. With range 0 = 0-30 and
        // range 1 = 10-20, the cut at 10 is undone and one segment 0-30 remains.
        if (!FSegments.empty() && FSegments.back().Index == top && FSegments.back().High + 1ull == pos)
            FSegments.back().High = static_cast<uint32_t>(end);
        else
            FSegments.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(end), top});
        pos = end + 1;
        if (pos > 0xFFFFFFFFull)
            break;
    }
}

// Finds the first segment that starts above AValue and steps back one; as segments are disjoint,
// only that one can hold the value. The result is a position in the list given to Build, or -1 in
// a gap.
int TpdfFirstMatchIndex::Find(uint32_t AValue) const
{
    auto it = std::upper_bound(FSegments.begin(), FSegments.end(), AValue,
                               [](uint32_t v, const TSegment& s) { return v < s.Low; });
    if (it == FSegments.begin())
        return -1;
    --it;
    return AValue <= it->High ? it->Index : -1;
}

std::unique_ptr<TpdfCMap> TpdfCMap::CreateIdentity(bool AVertical)
{
    auto map = std::make_unique<TpdfCMap>();
    map->FIdentity = true;
    map->FVertical = AVertical;
    map->FName = AVertical ? "Identity-V" : "Identity-H";
    // Makes ReadCode take two bytes per code: for 00 41 the one-byte index is empty, and the
    // two-byte value 0x41 matches.
    map->FCodeRanges.push_back({0, 65535, 2});
    map->BuildIndexes();
    return map;
}

std::unique_ptr<TpdfCMap> TpdfCMap::Parse(const TBytes& AData)
{
    auto map = std::make_unique<TpdfCMap>();
    map->ParseData(AData);
    return map;
}

void TpdfCMap::ParseData(const TBytes& AData)
{
    TTokens tokens(AData);
    // usecmap comes after its operand, as in "/Identity-H usecmap", so the latest name has to be
    // remembered.
    std::string lastName;
    for (;;) {
        TpdfToken tok = tokens.Next();
        if (tok.Kind == tkEof)
            break;
        if (tok.Kind == tkName) {
            lastName = tok.Text;
            if (tok.Text == "CMapName") {
                TpdfToken v = tokens.Next();
                if (v.Kind == tkName) {
                    FName = v.Text;
                    lastName = v.Text;
                } else {
                    // The token may be a keyword that starts a section, so it must not be lost.
                    tokens.PushBack(std::move(v));
                }
            } else if (tok.Text == "WMode") {
                TpdfToken v = tokens.Next();
                FVertical = v.Kind == tkNumber && v.IsInt && v.IntValue == 1;
                if (v.Kind != tkNumber)
                    tokens.PushBack(std::move(v));
            }
            continue;
        }
        if (tok.Kind != tkKeyword)
            continue;
        const std::string& kw = tok.Text;
        if (kw == "usecmap") {
            if (lastName == "Identity-H" || lastName == "Identity-V") {
                FIdentity = true;
                FCodeRanges.push_back({0, 65535, 2});
            }
        } else if (kw == "begincodespacerange") {
            for (;;) {
                TpdfToken a = tokens.Next();
                if (EndsSection(a)) { tokens.PushBack(std::move(a)); break; }
                TpdfToken b = tokens.Next();
                if (EndsSection(b)) { tokens.PushBack(std::move(b)); break; }
                // The byte count of the lower bound sets the code width: <0000> <FFFF> becomes 0
                // to 65535 with two bytes. An empty lower bound is refused, since a width of 0
                // would mean "not set" in BuildIndexes.
                if (a.Kind == tkHexString && b.Kind == tkHexString && !a.Bytes.empty())
                    FCodeRanges.push_back({PdfBytesToCode(a.Bytes), PdfBytesToCode(b.Bytes), static_cast<int>(a.Bytes.size())});
            }
        } else if (kw == "begincidrange") {
            for (;;) {
                TpdfToken a = tokens.Next();
                if (EndsSection(a)) { tokens.PushBack(std::move(a)); break; }
                TpdfToken b = tokens.Next();
                if (EndsSection(b)) { tokens.PushBack(std::move(b)); break; }
                TpdfToken c = tokens.Next();
                if (EndsSection(c)) { tokens.PushBack(std::move(c)); break; }
                if (a.Kind == tkHexString && b.Kind == tkHexString && c.Kind == tkNumber && c.IsInt)
                    FCidRanges.push_back({PdfBytesToCode(a.Bytes), PdfBytesToCode(b.Bytes), static_cast<uint32_t>(c.IntValue)});
            }
        } else if (kw == "begincidchar") {
            for (;;) {
                TpdfToken a = tokens.Next();
                if (EndsSection(a)) { tokens.PushBack(std::move(a)); break; }
                TpdfToken b = tokens.Next();
                if (EndsSection(b)) { tokens.PushBack(std::move(b)); break; }
                if (a.Kind == tkHexString && b.Kind == tkNumber && b.IsInt) {
                    const uint32_t code = PdfBytesToCode(a.Bytes);
                    // A single character is stored as a range of one code, so CodeToCid needs only
                    // one lookup.
                    FCidRanges.push_back({code, code, static_cast<uint32_t>(b.IntValue)});
                }
            }
        } else if (kw == "beginbfchar") {
            for (;;) {
                TpdfToken a = tokens.Next();
                if (EndsSection(a)) { tokens.PushBack(std::move(a)); break; }
                TpdfToken b = tokens.Next();
                if (EndsSection(b)) { tokens.PushBack(std::move(b)); break; }
                if (!IsStringToken(a))
                    continue;
                // A later entry for the same code replaces the earlier one here, whereas among
                // overlapping ranges the one listed first wins.
                if (IsStringToken(b))
                    FUniChars[PdfBytesToCode(a.Bytes)] = PdfUtf16BeToText(b.Bytes);
                else if (b.Kind == tkName)
                    FUniChars[PdfBytesToCode(a.Bytes)] = PdfUtf8ToUtf16(b.Text);
            }
        } else if (kw == "beginbfrange") {
            for (;;) {
                TpdfToken a = tokens.Next();
                if (EndsSection(a)) { tokens.PushBack(std::move(a)); break; }
                TpdfToken b = tokens.Next();
                if (EndsSection(b)) { tokens.PushBack(std::move(b)); break; }
                TpdfToken d = tokens.Next();
                if (EndsSection(d)) { tokens.PushBack(std::move(d)); break; }
                const bool bounds = IsStringToken(a) && IsStringToken(b);
                const uint32_t low = bounds ? PdfBytesToCode(a.Bytes) : 0;
                const uint32_t high = bounds ? PdfBytesToCode(b.Bytes) : 0;
                // The third token is still read when the bounds are unusable, which keeps the
                // following triples aligned.
                const bool use = bounds && high >= low;
                if (d.Kind == tkArrayStart) {
                    uint32_t code = low;
                    // The array gives one text per code: <05> <07> [<0041> <0042> <0043>] maps 5
                    // to A, 6 to B and 7 to C. It is read to its closing bracket even when the
                    // bounds are unusable, or its elements would be taken for the next triple.
                    for (;;) {
                        TpdfToken e = tokens.Next();
                        if (e.Kind == tkEof || e.Kind == tkArrayEnd)
                            break;
                        if (use && IsStringToken(e))
                            FUniChars[code] = PdfUtf16BeToText(e.Bytes);
                        // Counts elements that are not strings too, so the texts after them stay
                        // with their own codes.
                        ++code;
                    }
                } else if (use && IsStringToken(d)) {
                    std::u16string base = PdfUtf16BeToText(d.Bytes);
                    // CodeToUnicode changes the last unit of the base text, so an empty one must
                    // never be stored.
                    if (!base.empty())
                        FUniRanges.push_back({low, high, std::move(base)});
                }
            }
        }
    }
    // Without a codespace the width is inferred from the Unicode entries. One byte is chosen only
    // if there is at least one single entry and no code or upper bound exceeds 255; otherwise
    // codes have two bytes. This must happen before BuildIndexes, which indexes the result.
    if (FCodeRanges.empty()) {
        bool oneByte = !FUniChars.empty();
        for (const auto& [code, text] : FUniChars)
            if (code > 255)
                oneByte = false;
        for (const auto& r : FUniRanges)
            if (r.High > 255)
                oneByte = false;
        FCodeRanges.push_back(oneByte ? TpdfCodeRange{0, 255, 1} : TpdfCodeRange{0, 65535, 2});
    }
    BuildIndexes();
}

// Index results are used as positions in FCidRanges and FUniRanges, so any change to those lists
// requires building again.
void TpdfCMap::BuildIndexes()
{
    FMinBytes = 0;
    for (int width = 1; width <= 4; ++width) {
        // Ranges of other widths become empty (Low > High) so their positions stay.
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        ranges.reserve(FCodeRanges.size());
        for (const auto& r : FCodeRanges)
            ranges.push_back(r.Bytes == width ? std::pair(r.Low, r.High) : std::pair(1u, 0u));
        FCodeIndex[width - 1].Build(ranges);
    }
    // The shortest width is what ReadCode consumes when no range matches; 0 means none has been
    // seen yet.
    for (const auto& r : FCodeRanges)
        if (FMinBytes == 0 || r.Bytes < FMinBytes)
            FMinBytes = r.Bytes;
    if (FMinBytes == 0)
        FMinBytes = 1;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const auto& r : FCidRanges)
        ranges.push_back({r.Low, r.High});
    FCidIndex.Build(ranges);
    ranges.clear();
    for (const auto& r : FUniRanges)
        ranges.push_back({r.Low, r.High});
    FUniIndex.Build(ranges);
}

// Tries one to four bytes and takes the shortest that lies in a codespace range of that width.
// With <00>-<80> and <8140>-<9FFC>, the bytes 81 40 fail as 0x81 and match as 0x8140, so ALength
// is 2.
uint32_t TpdfCMap::ReadCode(const TBytes& AData, int APos, int& ALength) const
{
    const int64_t size = static_cast<int64_t>(AData.size());
    uint32_t value = 0;
    for (int n = 1; n <= 4 && APos >= 0 && APos + n - 1 < size; ++n) {
        value = (value << 8) | AData[APos + n - 1];
        if (FCodeIndex[n - 1].Find(value) >= 0) {
            ALength = n;
            return value;
        }
    }
    // No range matched, so FMinBytes bytes are consumed to let the caller move on. Near the end of
    // the data the missing bytes are left out of the value, but ALength still reports the full
    // width and can point past the end.
    value = 0;
    for (int n = 0; n < FMinBytes; ++n)
        if (APos >= 0 && APos + n < size)
            value = (value << 8) | AData[APos + n];
    ALength = FMinBytes;
    return value;
}

uint32_t TpdfCMap::CodeToCid(uint32_t ACode) const
{
    // Identity takes precedence over any CID ranges, and a map without CID ranges behaves the same
    // way.
    if (FIdentity || FCidRanges.empty())
        return ACode;
    const int i = FCidIndex.Find(ACode);
    if (i < 0)
        return 0;
    const auto& r = FCidRanges[i];
    // A range 0x20-0x7E starting at CID 1 maps 0x41 to 1 + 0x21 = 34. Codes outside the ranges
    // give CID 0.
    return r.Cid + (ACode - r.Low);
}

// Expands all definitions into one entry per code. ALimit bounds the work for huge ranges: once
// the map holds that many entries, the next code visited ends the call with false, and the entries
// gathered so far remain.
bool TpdfCMap::UnicodeMap(std::map<uint32_t, std::u16string>& AMap, size_t ALimit) const
{
    AMap.clear();
    for (const auto& [code, text] : FUniChars) {
        if (AMap.size() >= ALimit)
            return false;
        AMap[code] = text;
    }
    std::u16string text;
    // The 64-bit counter lets the loop end when High is 0xFFFFFFFF.
    for (const TpdfUniRange& range : FUniRanges)
        for (uint64_t code = range.Low; code <= range.High; ++code) {
            if (AMap.size() >= ALimit)
                return false;
            // A code an earlier definition gave keeps that text.
            if (!AMap.count(static_cast<uint32_t>(code)) && CodeToUnicode(static_cast<uint32_t>(code), text))
                AMap[static_cast<uint32_t>(code)] = text;
        }
    return true;
}

std::string PdfToUnicodeCMapText(const std::map<uint32_t, std::u16string>& AMap, int ACodeBytes)
{
    static const char digits[] = "0123456789ABCDEF";
    // Writes the lowest ADigits hex digits, padded with zeros: 0x41 with four digits is 0041.
    // Higher digits are cut off, so codes have to fit into ACodeBytes.
    const auto hex = [](uint32_t AValue, int ADigits) {
        std::string out(static_cast<size_t>(ADigits), '0');
        for (int i = ADigits - 1; i >= 0; --i, AValue >>= 4)
            out[static_cast<size_t>(i)] = digits[AValue & 15];
        return out;
    };
    const int bytes = std::clamp(ACodeBytes, 1, 4);
    std::string t = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n";
    t += "1 begincodespacerange\n<" + hex(0, 2 * bytes) + "> <" + std::string(static_cast<size_t>(2 * bytes), 'F') + ">\nendcodespacerange\n";
    auto it = AMap.begin();
    while (it != AMap.end()) {
        // The CMap format allows at most 100 entries per block, so 250 entries are written as 100,
        // 100 and 50. An empty map writes no block.
        const size_t block = std::min<size_t>(100, static_cast<size_t>(std::distance(it, AMap.end())));
        t += std::to_string(block) + " beginbfchar\n";
        for (size_t i = 0; i < block; ++i, ++it) {
            t += "<" + hex(it->first, 2 * bytes) + "> <";
            // Each UTF-16 unit takes four digits, so a surrogate pair or a longer text is simply
            // several groups in one string.
            for (char16_t unit : it->second)
                t += hex(unit, 4);
            t += ">\n";
        }
        t += "endbfchar\n";
    }
    t += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return t;
}

bool PdfSpellOutLigatures(std::u16string& AText)
{
    // Ordered by code point from U+FB00 to U+FB06, so U+FB03 picks entry 3, "ffi". The sixth entry
    // is the long s U+017F followed by t.
    static const char16_t* const letters[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl", u"\u017Ft", u"st"};
    // Text without a ligature is left untouched, and false tells the caller that nothing changed.
    if (std::none_of(AText.begin(), AText.end(), [](char16_t AUnit) { return AUnit >= 0xFB00 && AUnit <= 0xFB06; }))
        return false;
    std::u16string out;
    for (char16_t unit : AText) {
        if (unit >= 0xFB00 && unit <= 0xFB06)
            out += letters[unit - 0xFB00];
        else
            out += unit;
    }
    AText = std::move(out);
    return true;
}

// Single entries take precedence over ranges. When neither knows the code, the result is false and
// AText is empty.
bool TpdfCMap::CodeToUnicode(uint32_t ACode, std::u16string& AText) const
{
    AText.clear();
    if (auto it = FUniChars.find(ACode); it != FUniChars.end()) {
        AText = it->second;
        return true;
    }
    const int i = FUniIndex.Find(ACode);
    if (i < 0)
        return false;
    const auto& r = FUniRanges[i];
    AText = r.Base;
    // Only the last unit moves with the code: for <10> <12> <0041>, code 0x12 adds 2 and gives
    // U+0043. The sum is cut to 16 bits and does not carry into the unit before it.
    AText.back() = static_cast<char16_t>(AText.back() + (ACode - r.Low));
    return true;
}

}
