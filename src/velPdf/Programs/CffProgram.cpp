/*
 * Reads CFF font data and answers glyph lookups by name, code and CID, besides supplying the
 * defaults of the common font program class. An INDEX is a view that cuts entries from the bytes
 * on request, and a DICT becomes a map from operator to operands. Parse runs once in the
 * constructor and builds the lookup tables in order: charstrings give the glyph count, the charset
 * gives string ids or CIDs, names come from those, and the encoding needs the names. Outlines and
 * widths are made later, on first request, and cached. Names and entries are views into the font
 * bytes, so these must stay unchanged while the program lives.
 */
#include "velPdf/Programs/FontProgram.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "velPdf/FontData.h"

namespace velPdf {

TpdfFontProgram::TpdfFontProgram() : FMatrix(TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0)) {}

// Defaults for programs without such a table: -1 or an empty name means not found, and a CID is
// taken as the glyph index itself.
int32_t TpdfFontProgram::GidByName(std::string_view) const { return -1; }
int32_t TpdfFontProgram::GidByCode(int32_t) const { return -1; }
std::string TpdfFontProgram::GlyphName(int32_t) const { return {}; }
int32_t TpdfFontProgram::GidByCid(int32_t ACid) const { return ACid; }
double TpdfFontProgram::Advance(int32_t) { return -1; }

// Big-endian number of ASize bytes: 01 2C gives 300. ReadIndex admits sizes 1 to 4 only, so the
// result fits 32 bits.
uint32_t TCffReader::OffsetAt(int64_t P, int ASize) const
{
    uint32_t v = 0;
    for (int i = 0; i < ASize; ++i)
        v = (v << 8) | U8(P + i);
    return v;
}

// An INDEX is a two-byte count, an offset size, count + 1 offsets and the data. With P = 10, count
// 2 and offset size 1, the offsets lie at 13 to 15 and Base is 15; a last offset of 6 moves P to
// 21.
TCffIndex TCffReader::ReadIndex(int64_t& P) const
{
    TCffIndex r;
    r.Reader = *this;
    const int32_t count = U16(P);
    // An empty INDEX consists of its count alone, without offset size or offsets.
    if (count == 0) {
        P += 2;
        return r;
    }
    const int offSize = U8(P + 2);
    // An unusable offset size gives an empty INDEX and moves P past the three header bytes, so
    // parsing can go on.
    if (offSize == 0 || offSize > 4) {
        P += 3;
        return r;
    }
    r.Count = count;
    r.OffSize = offSize;
    r.OffsetsPos = P + 3;
    // Offsets count from 1: base is the position just before the data.
    r.Base = P + 2 + static_cast<int64_t>(offSize) * (count + 1);
    // The extra last offset marks the end of the data. Should it point beyond the font, the next
    // read there sees zeros and gives an empty INDEX.
    P = r.Base + OffsetAt(r.OffsetsPos + static_cast<int64_t>(offSize) * count, offSize);
    return r;
}

// The span borrows the font bytes and is valid only as long as they are.
std::span<const uint8_t> TCffIndex::At(int32_t K) const
{
    if (K < 0 || K >= Count)
        return {};
    const int64_t start = Base + Reader.OffsetAt(OffsetsPos + static_cast<int64_t>(OffSize) * K, OffSize);
    const int64_t end = Base + Reader.OffsetAt(OffsetsPos + static_cast<int64_t>(OffSize) * (K + 1), OffSize);
    if (end < start || start < 0 || end > static_cast<int64_t>(Reader.Data.size()))
        return {};
    return Reader.Data.subspan(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Copies every entry, so overlapping entries are paid for in full here, unlike with At.
std::vector<TBytes> TCffIndex::ToArrays() const
{
    std::vector<TBytes> r;
    r.reserve(static_cast<size_t>(Count));
    for (int32_t k = 0; k < Count; ++k) {
        auto e = At(k);
        r.emplace_back(e.begin(), e.end());
    }
    return r;
}

namespace {

// A DICT real number: nibbles, high first; f ends the number after its byte.
double CffDictReal(const TCffReader& ARd, size_t& APos)
{
    std::string text;
    bool done = false;
    while (!done && APos < ARd.Data.size()) {
        const uint8_t b = ARd.U8(static_cast<int64_t>(APos++));
        // The bytes 3A 5F give the text "3.5". Nibble D adds nothing.
        for (int nibble : {b >> 4, b & 0x0F}) {
            if (nibble <= 9)
                text += static_cast<char>('0' + nibble);
            else if (nibble == 0xA)
                text += '.';
            else if (nibble == 0xB)
                text += 'E';
            else if (nibble == 0xC)
                text += "E-";
            else if (nibble == 0xE)
                text += '-';
            else if (nibble == 0xF)
                done = true;
        }
    }
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text has to be a number: "1.2.3" stops the conversion early and yields 0, as do an
    // empty text and an overflow.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v))
        return 0;
    return v;
}

}

// Operands come before their operator, so they are gathered until one arrives and are then stored
// under it. An operator that occurs twice keeps its last operands, and operands with no operator
// after them are dropped.
TCffDict PdfCffReadDict(std::span<const uint8_t> AData)
{
    const TCffReader rd{AData};
    auto at = [&rd](size_t i) { return rd.U8(static_cast<int64_t>(i)); };
    TCffDict dict;
    std::vector<double> operands;
    size_t p = 0;
    const size_t n = AData.size();
    while (p < n) {
        const uint8_t b0 = at(p);
        if (b0 <= 21 && b0 != 12) {
            dict[b0] = std::move(operands);
            // A moved-from vector has no guaranteed content; clearing it gives the next operator
            // an empty list.
            operands.clear();
            ++p;
        } else if (b0 == 12) {
            int32_t key = 12;
            // The bytes 12 7 give key 1207. An escape that is the last byte is stored under 12.
            if (p + 1 < n)
                key = 1200 + at(p + 1);
            dict[key] = std::move(operands);
            operands.clear();
            p += 2;
        } else if (b0 == 28) {
            // The cast restores the sign: FF FE becomes -2. An operand cut off by the end of the
            // data is left out, and p then passes the end and stops the loop.
            if (p + 2 < n)
                operands.push_back(static_cast<int16_t>(at(p + 1) << 8 | at(p + 2)));
            p += 3;
        } else if (b0 == 29) {
            if (p + 4 < n)
                operands.push_back(static_cast<int32_t>(static_cast<uint32_t>(at(p + 1)) << 24 | static_cast<uint32_t>(at(p + 2)) << 16 |
                                                        static_cast<uint32_t>(at(p + 3)) << 8 | at(p + 4)));
            p += 5;
        } else if (b0 == 30) {
            ++p;
            operands.push_back(CffDictReal(rd, p));
        } else if (b0 >= 32 && b0 <= 246) {
            // One byte covers -107 to 107: 32 gives -107, 139 gives 0 and 246 gives 107.
            operands.push_back(b0 - 139);
            ++p;
        } else if (b0 >= 247 && b0 <= 250) {
            if (p + 1 < n)
                operands.push_back((b0 - 247) * 256 + at(p + 1) + 108);
            p += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            if (p + 1 < n)
                operands.push_back(-(b0 - 251) * 256 - at(p + 1) - 108);
            p += 2;
        } else {
            ++p; // 22..27, 31, 255: reserved
        }
    }
    return dict;
}

// Operands are stored as doubles and rounded here. ADefault is returned when the operator is
// absent or has too few operands.
int32_t PdfCffDictInt(const TCffDict& ADict, int32_t AKey, size_t AIndex, int32_t ADefault)
{
    auto it = ADict.find(AKey);
    if (it == ADict.end() || it->second.size() <= AIndex)
        return ADefault;
    const double r = std::nearbyint(it->second[AIndex]);
    // Out-of-range operands come only from damaged data; they are clamped so that every
    // offset or count they give fails its bounds check.
    if (std::isnan(r))
        return ADefault;
    // The limits are tested before the cast because converting a double outside the int32_t range
    // is undefined behaviour.
    if (r <= std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// The bias is added to a subroutine number so that short operands reach more of them: with 107,
// the one-byte numbers -107 to 107 select subroutines 0 to 214.
int32_t PdfCffSubrBias(int32_t ACount)
{
    return ACount < 1240 ? 107 : ACount < 33900 ? 1131 : 32768;
}

TpdfCffProgram::TpdfCffProgram(TBytes AData) : FData(std::move(AData))
{
    // The work allowance is set once from the data size and serves all glyph runs of this program.
    FWorkLeft = PdfGlyphWorkBase + PdfGlyphWorkPerByte * static_cast<int64_t>(FData.size());
    Parse();
}

TpdfCffProgram::~TpdfCffProgram() = default;

void TpdfCffProgram::Parse()
{
    const TCffReader rd{std::span<const uint8_t>(FData)};
    const int64_t size = static_cast<int64_t>(FData.size());
    if (size < 4)
        throw EpdfError("CFF-Daten zu kurz.");
    // Byte 2 holds the header size, so a longer header is skipped. The four INDEXes after it
    // follow one another, and each read moves p to the next; their order must stay.
    int64_t p = rd.U8(2);
    rd.ReadIndex(p); // Name INDEX
    const TCffIndex topDicts = rd.ReadIndex(p);
    FStrings = rd.ReadIndex(p);
    FGSubrs = rd.ReadIndex(p);
    if (topDicts.Count == 0)
        throw EpdfError("CFF ohne Top DICT.");
    // Only the first font of the set is read.
    const TCffDict top = PdfCffReadDict(topDicts.At(0));

    // A matrix without exactly six numbers is ignored, and the 0.001 scale from the base class
    // stays.
    if (auto it = top.find(1207); it != top.end() && it->second.size() == 6) {
        const auto& m = it->second;
        FMatrix = TpdfMatrix::Create(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    // The mere presence of operator 12 30 makes the font CID-keyed; from then on the charset holds
    // CIDs instead of string ids.
    FCIDKeyed = top.count(1230) != 0;

    int64_t cp = PdfCffDictInt(top, 17, 0, 0);
    // The entry count of this INDEX is the glyph count that sizes the tables below.
    FCharStrings = rd.ReadIndex(cp);
    const int32_t glyphs = FCharStrings.Count;

    // Charset.
    FCharset.assign(static_cast<size_t>(glyphs), 0);
    const int32_t charset = PdfCffDictInt(top, 15, 0, 0);
    if (charset < 0 || (charset == 0)) {
        // Glyph 0 is .notdef and is not listed in a charset, so this loop and those below start at
        // 1.
        for (int32_t g = 1; g < glyphs; ++g)
            FCharset[g] = g;
    } else if (charset == 1 || charset == 2) {
        const uint16_t* table = charset == 1 ? PdfCffExpertCharset : PdfCffExpertSubsetCharset;
        const int32_t n = charset == 1 ? 166 : 87;
        // Glyphs past the end of the predefined table get string id 0, the .notdef name.
        for (int32_t g = 1; g < glyphs; ++g)
            FCharset[g] = g < n ? table[g] : 0;
    } else {
        const int format = rd.U8(charset);
        int64_t q = charset + 1;
        if (format == 0) {
            for (int32_t g = 1; g < glyphs; ++g, q += 2)
                FCharset[g] = rd.U16(q);
        } else {
            int32_t g = 1;
            // Ends at the glyph count or at the end of the data. Each range fills at least one
            // glyph, so the loop always advances.
            while (g < glyphs && q < size) {
                const int32_t first = rd.U16(q);
                int32_t left;
                if (format == 1) {
                    left = rd.U8(q + 2);
                    q += 3;
                } else {
                    left = rd.U16(q + 2);
                    q += 4;
                }
                // left counts the glyphs after the first: first 34 with left 2 gives 34, 35 and 36
                // to three glyphs.
                for (int32_t k = 0; k <= left && g < glyphs; ++k)
                    FCharset[g++] = first + k;
            }
        }
    }

    if (FCIDKeyed) {
        // If two glyphs carry the same CID, the later one wins.
        for (int32_t g = 0; g < glyphs; ++g)
            FCidToGid[FCharset[g]] = g;
    } else {
        // Each distinct string id once, with the last glyph that uses it; a name that two
        // ids share keeps the later glyph. Distinct strings of well-formed data never
        // overlap, so their bytes sum to at most the data size; an INDEX whose entries
        // overlap to name tens of thousands of glyphs with the same long text stops
        // entering names there instead of hashing gigabytes.
        std::unordered_map<int32_t, int32_t> lastOfSid;
        for (int32_t g = 0; g < glyphs; ++g)
            lastOfSid[FCharset[g]] = g;
        std::vector<std::pair<int32_t, int32_t>> order; // glyph, sid
        order.reserve(lastOfSid.size());
        for (auto [sid, g] : lastOfSid)
            order.emplace_back(g, sid);
        // Sorting by glyph makes the later glyph win for a shared name and makes the cut at the
        // budget independent of hash order.
        std::sort(order.begin(), order.end());
        int64_t nameBytes = 0;
        const int64_t nameBudget = size + 65536;
        for (auto [g, sid] : order) {
            const std::string_view name = SidView(sid);
            nameBytes += static_cast<int64_t>(name.size());
            if (nameBytes > nameBudget)
                break;
            FNames[name] = g;
        }
    }

    // Encoding.
    FEncoding.fill(-1);
    if (!FCIDKeyed) {
        const int32_t encoding = PdfCffDictInt(top, 16, 0, 0);
        // Searches FNames, so the names have to be entered before any encoding is read.
        auto byName = [&](int32_t sid) { return GidByName(SidView(sid)); };
        if (encoding == 0) {
            for (int code = 0; code < 256; ++code)
                if (PdfCffStandardEncoding[code] != 0)
                    FEncoding[code] = byName(PdfCffStandardEncoding[code]);
        } else if (encoding >= 2) {
            const int format = rd.U8(encoding);
            int64_t q = encoding + 1;
            // The low seven bits choose between ranges and a plain list of codes; the high bit
            // says that supplements follow.
            if (format & 0x7F) {
                const int ranges = rd.U8(q++);
                int32_t g = 1;
                for (int r = 0; r < ranges; ++r, q += 2) {
                    const int first = rd.U8(q), left = rd.U8(q + 1);
                    // g advances even for codes above 255, so later ranges keep their glyph
                    // numbers. A first range of 65 with left 2 maps codes 65, 66 and 67 to glyphs
                    // 1, 2 and 3.
                    for (int k = 0; k <= left; ++k, ++g)
                        if (first + k <= 255)
                            FEncoding[first + k] = g;
                }
            } else {
                const int count = rd.U8(q++);
                for (int k = 0; k < count; ++k)
                    FEncoding[rd.U8(q++)] = k + 1;
            }
            if (format & 0x80) {
                // Supplements start where the table above ended, at q. They override a code only
                // if the named glyph exists.
                const int sups = rd.U8(q++);
                for (int k = 0; k < sups; ++k, q += 3) {
                    const int code = rd.U8(q);
                    const int32_t g = byName(rd.U16(q + 1));
                    if (g >= 0)
                        FEncoding[code] = g;
                }
            }
        }
    }

    // Subroutines and widths.
    if (FCIDKeyed) {
        int64_t fp = PdfCffDictInt(top, 1236, 0, 0);
        const TCffIndex fds = rd.ReadIndex(fp);
        // FDSelect holds one byte per glyph, so Font DICTs from 256 on are never chosen.
        const size_t used = static_cast<size_t>(std::clamp(fds.Count, 1, 256));
        FSubrs.assign(used, TCffIndex{rd});
        FDefaultWidth.assign(used, 0);
        FNominalWidth.assign(used, 0);
        for (int32_t k = 0; k < fds.Count && static_cast<size_t>(k) < used; ++k)
            ReadPrivate(PdfCffReadDict(fds.At(k)), static_cast<size_t>(k));
        FFDSelect.assign(static_cast<size_t>(glyphs), 0);
        const int32_t sel = PdfCffDictInt(top, 1237, 0, 0);
        if (sel > 0) {
            const int format = rd.U8(sel);
            if (format == 0) {
                for (int32_t g = 0; g < glyphs; ++g)
                    FFDSelect[g] = rd.U8(static_cast<int64_t>(sel) + 1 + g);
            } else if (format == 3) {
                const int32_t ranges = rd.U16(static_cast<int64_t>(sel) + 1);
                int64_t q = static_cast<int64_t>(sel) + 3;
                for (int32_t r = 0; r < ranges; ++r, q += 3) {
                    const int32_t first = rd.U16(q);
                    const uint8_t fd = rd.U8(q + 2);
                    // A range ends where the next begins, and a closing glyph number follows the
                    // last one. Starts 0 and 5 with closing number 9 cover glyphs 0 to 4 and 5 to
                    // 8.
                    const int32_t end = std::min<int32_t>(rd.U16(q + 3), glyphs);
                    for (int32_t g = first; g < end; ++g)
                        FFDSelect[g] = fd;
                }
            }
        }
    } else {
        FSubrs.assign(1, TCffIndex{rd});
        FDefaultWidth.assign(1, 0);
        FNominalWidth.assign(1, 0);
        // A name-keyed font has its Private entry in the Top DICT itself, which acts as the only
        // Font DICT.
        ReadPrivate(top, 0);
    }
}

// Fills the widths and local subroutines of one Font DICT. The vectors must already be sized; a
// missing or out-of-range Private DICT leaves the zero widths and the empty INDEX in place.
void TpdfCffProgram::ReadPrivate(const TCffDict& ADict, size_t AFontDict)
{
    const TCffReader rd{std::span<const uint8_t>(FData)};
    const int64_t size = PdfCffDictInt(ADict, 18, 0, 0);
    const int64_t offset = PdfCffDictInt(ADict, 18, 1, 0);
    if (size <= 0 || offset <= 0 || offset + size > static_cast<int64_t>(FData.size()))
        return;
    const TCffDict priv = PdfCffReadDict(std::span<const uint8_t>(FData).subspan(static_cast<size_t>(offset), static_cast<size_t>(size)));
    FDefaultWidth[AFontDict] = PdfCffDictInt(priv, 20, 0, 0);
    FNominalWidth[AFontDict] = PdfCffDictInt(priv, 21, 0, 0);
    const int64_t subrs = PdfCffDictInt(priv, 19, 0, 0);
    if (subrs > 0) {
        // The subroutine offset counts from the start of the Private DICT, not from the start of
        // the font.
        int64_t p = offset + subrs;
        FSubrs[AFontDict] = rd.ReadIndex(p);
    }
}

// Ids up to 390 are standard strings and the rest index the font's own: 393 is entry 2. An unknown
// id gives an empty view.
std::string_view TpdfCffProgram::SidView(int32_t ASid) const
{
    if (ASid >= 0 && ASid <= 390)
        return PdfCffStandardStrings[ASid];
    if (ASid > 390 && ASid - 391 < FStrings.Count) {
        auto e = FStrings.At(ASid - 391);
        return {reinterpret_cast<const char*>(e.data()), e.size()};
    }
    return {};
}

std::string TpdfCffProgram::SidToString(int32_t ASid) const { return std::string(SidView(ASid)); }

int32_t TpdfCffProgram::GidByName(std::string_view AName) const
{
    auto it = FNames.find(AName);
    return it == FNames.end() ? -1 : it->second;
}

int32_t TpdfCffProgram::GidByCode(int32_t ACode) const
{
    return ACode < 0 || ACode > 255 ? -1 : FEncoding[static_cast<size_t>(ACode)];
}

std::string TpdfCffProgram::GlyphName(int32_t AGid) const
{
    // A CID-keyed font has no glyph names, since its charset entries are not string ids.
    if (FCIDKeyed || AGid < 0 || AGid >= static_cast<int32_t>(FCharset.size()))
        return {};
    if (AGid == 0)
        return ".notdef";
    return SidToString(FCharset[static_cast<size_t>(AGid)]);
}

int32_t TpdfCffProgram::GidByCid(int32_t ACid) const
{
    if (!FCIDKeyed)
        return ACid;
    auto it = FCidToGid.find(ACid);
    // An unknown CID falls back to glyph 0, whereas the lookups by name and code return -1.
    return it == FCidToGid.end() ? 0 : it->second;
}

// Never returns an index outside FSubrs; the width vectors have the same size, so the result can
// be passed to DefaultWidth and NominalWidth.
int32_t TpdfCffProgram::FontDictOf(int32_t AGid) const
{
    size_t fd = 0;
    if (FCIDKeyed && AGid >= 0 && AGid < static_cast<int32_t>(FFDSelect.size()))
        fd = FFDSelect[static_cast<size_t>(AGid)];
    return fd < FSubrs.size() ? static_cast<int32_t>(fd) : 0;
}

bool TpdfCffProgram::GlyphPath(int32_t AGid, TpdfPath& APath)
{
    if (auto it = FCache.find(AGid); it != FCache.end()) {
        APath = it->second;
        return true;
    }
    APath.Clear();
    if (AGid < 0 || AGid >= GlyphCount())
        return false;
    ++FRuns;
    // Only a successful run is cached; after a failure the next request runs the glyph again.
    if (!RunGlyph(AGid, APath, 0, {}))
        return false;
    FCache.emplace(AGid, APath);
    return true;
}

double TpdfCffProgram::Advance(int32_t AGid)
{
    if (auto it = FWidths.find(AGid); it != FWidths.end())
        return it->second;
    TpdfPath path;
    // The result is ignored on purpose: FWidths is what counts, and a width recorded there is
    // returned even if the outline failed.
    GlyphPath(AGid, path);
    auto it = FWidths.find(AGid);
    return it == FWidths.end() ? -1 : it->second;
}

}
