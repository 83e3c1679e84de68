// Type 1 font programs (Adobe Type 1 Font Format) as a FontFile stream holds them: the
// clear-text font dictionary, then the eexec-encrypted Private dictionary with the
// subroutines and charstrings. PFB segment headers are not recognised.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "velPdf/GlyphList.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/Programs/ProgramSupport.h"

namespace velPdf {

using ProgramDetail::Finite;
using ProgramDetail::RoundOperand;
using ProgramDetail::TRunFailure;

// Undoes the Type 1 stream cipher, used with one key for the eexec part and another for
// charstrings. Each byte is XORed with the high byte of the running key: 55665 is 0xD971, so the
// first eexec byte is XORed with 0xD9. The result has ACount - skip bytes; where AData ends early,
// the rest stays zero.
TBytes PdfType1Decrypt(std::span<const uint8_t> AData, int64_t AStart, int64_t ACount, uint16_t AKey, int32_t ASkip)
{
    const int64_t skip = std::max(ASkip, 0);
    if (ACount <= skip || AStart < 0)
        return {};
    TBytes out(static_cast<size_t>(ACount - skip), 0);
    uint32_t r = AKey;
    const int64_t size = static_cast<int64_t>(AData.size());
    for (int64_t i = 0; i < ACount && AStart + i < size; ++i) {
        const uint8_t c = AData[static_cast<size_t>(AStart + i)];
        const auto plain = static_cast<uint8_t>(c ^ (r >> 8));
        // The next key depends on the cipher byte, not the plain one, so the skipped lead bytes
        // must be run through as well. The sum stays below 2^32 before the mask cuts it to 16
        // bits.
        r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
        if (i >= skip)
            out[static_cast<size_t>(i - skip)] = plain;
    }
    return out;
}

namespace {

bool Type1IsSpace(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
// strchr also finds the terminating NUL of its string, hence the separate test for 0, which counts
// as white space here.
bool Type1IsDelimiter(uint8_t c) { return std::strchr("%()/<>[]{}", c) != nullptr && c != 0; }
bool Type1IsRegular(uint8_t c) { return !Type1IsSpace(c) && !Type1IsDelimiter(c); }
bool Type1IsHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only meaningful for bytes that pass Type1IsHex. The OR folds capitals to small letters: 'A' is
// 0x41, becomes 0x61 and gives 10.
int Type1HexValue(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The tokenizer of the font dictionaries: names with their slash, the four brackets,
// runs of regular characters, or one other delimiter.
std::string_view Type1NextToken(std::span<const uint8_t> AData, int64_t& APos)
{
    const int64_t n = static_cast<int64_t>(AData.size());
    while (APos < n && Type1IsSpace(AData[static_cast<size_t>(APos)]))
        ++APos;
    // An empty token means the end of the data; the parsing loops stop on it.
    if (APos >= n)
        return {};
    const int64_t start = APos;
    const uint8_t c = AData[static_cast<size_t>(APos)];
    // A slash with no regular character after it falls to the last branch and comes back alone, as
    // a token of one character.
    if (c == '/' && APos + 1 < n && Type1IsRegular(AData[static_cast<size_t>(APos + 1)])) {
        ++APos;
        while (APos < n && Type1IsRegular(AData[static_cast<size_t>(APos)]))
            ++APos;
    } else if (Type1IsRegular(c)) {
        while (APos < n && Type1IsRegular(AData[static_cast<size_t>(APos)]))
            ++APos;
    } else {
        ++APos;
    }
    // The token is a view into AData and lives no longer than that buffer.
    return {reinterpret_cast<const char*>(AData.data()) + start, static_cast<size_t>(APos - start)};
}

// Accepts a decimal integer only if the whole text is used up and it fits 32 bits: "+12" gives 12,
// "12a" fails. AValue may have been written even when the result is false.
bool Type1Integer(std::string_view AText, int64_t& AValue)
{
    if (AText.empty())
        return false;
    const char* first = AText.data();
    // from_chars takes a minus sign but no plus, so a plus is stepped over first.
    if (*first == '+' && AText.size() > 1)
        ++first;
    const auto res = std::from_chars(first, AText.data() + AText.size(), AValue);
    return res.ec == std::errc() && res.ptr == AText.data() + AText.size() && AValue >= INT32_MIN && AValue <= INT32_MAX;
}

// Pieces of a text split at space, TAB, LF and CR, empty pieces dropped.
std::vector<std::string_view> Type1Split(std::string_view AText)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < AText.size()) {
        // The test against 0 is needed because strchr matches NUL too; a NUL is part of a piece
        // here, unlike in Type1IsSpace.
        while (i < AText.size() && std::strchr(" \t\n\r", AText[i]) && AText[i] != 0)
            ++i;
        const size_t start = i;
        while (i < AText.size() && !(std::strchr(" \t\n\r", AText[i]) && AText[i] != 0))
            ++i;
        if (i > start)
            out.push_back(AText.substr(start, i - start));
    }
    return out;
}

std::string_view Type1View(std::span<const uint8_t> AData) { return {reinterpret_cast<const char*>(AData.data()), AData.size()}; }

}

TpdfType1Program::TpdfType1Program(const TBytes& AData, int32_t ALength1)
{
    // One work budget, larger for larger programs, that all glyph runs draw on. It bounds
    // charstrings whose subroutines call each other many times over. Once it is spent, a run fails
    // at the next byte it tries to read.
    FWorkLeft = PdfGlyphWorkBase + PdfGlyphWorkPerByte * static_cast<int64_t>(AData.size());
    Parse(AData, ALength1);
}

TpdfType1Program::~TpdfType1Program() = default;

// Reads the matrix and encoding from the clear text, then decrypts the private part and takes
// lenIV, the subroutines and the glyphs from it, in that order. Keys are found by plain text
// search, and what is missing or malformed leaves its field as it was.
void TpdfType1Program::Parse(const TBytes& AData, int32_t ALength1)
{
    for (auto& name : FEncoding)
        name.clear();
    const std::span<const uint8_t> data(AData);
    const int64_t size = static_cast<int64_t>(AData.size());

    // The clear-text part: /Length1 bytes, else up to "eexec" and the white space after it.
    int64_t clearEnd = size;
    bool encrypted = false;
    // A length outside 1 to size is ignored in favour of the search for "eexec".
    if (ALength1 > 0 && ALength1 <= size) {
        clearEnd = ALength1;
        encrypted = true;
    } else {
        const std::string_view all = Type1View(data);
        const size_t at = all.find("eexec");
        // At least one byte must follow the five letters, otherwise there is nothing to decrypt.
        if (at != std::string_view::npos && static_cast<int64_t>(at) <= size - 6) {
            clearEnd = static_cast<int64_t>(at) + 5;
            while (clearEnd < size && Type1IsSpace(AData[static_cast<size_t>(clearEnd)]))
                ++clearEnd;
            encrypted = true;
        }
    }
    const std::string_view clear = Type1View(data.first(static_cast<size_t>(clearEnd)));

    // FontMatrix: six numbers between the brackets after the key.
    if (size_t key = clear.find("/FontMatrix"); key != std::string_view::npos) {
        const size_t open = clear.find('[', key);
        // With no opening bracket, close takes the same npos, so the single test below covers
        // both.
        const size_t close = open == std::string_view::npos ? open : clear.find(']', open);
        if (close != std::string_view::npos) {
            std::vector<double> values;
            for (std::string_view piece : Type1Split(clear.substr(open + 1, close - open - 1))) {
                double v = 0;
                const auto res = std::from_chars(piece.data(), piece.data() + piece.size(), v);
                if (res.ec == std::errc() && res.ptr == piece.data() + piece.size())
                    values.push_back(v);
            }
            // Pieces that are not numbers were dropped above, so any count other than six leaves
            // the matrix alone.
            if (values.size() == 6)
                FMatrix = TpdfMatrix::Create(values[0], values[1], values[2], values[3], values[4], values[5]);
        }
    }

    // Encoding: StandardEncoding, or the "dup CODE /NAME put" entries.
    if (clear.find("/Encoding StandardEncoding") != std::string_view::npos) {
        for (size_t code = 0; code < 256; ++code)
            FEncoding[code] = PdfStandardEncodingNames[code];
    } else {
        // Tries each "dup " in the clear text and looks at no more than 64 characters from there.
        // "dup 65 /A put" splits into four pieces and sets entry 65 to "A"; other uses of dup fail
        // the tests. If a code appears twice, the later entry wins.
        for (size_t at = clear.find("dup "); at != std::string_view::npos; at = clear.find("dup ", at + 1)) {
            const auto pieces = Type1Split(clear.substr(at, 64));
            int64_t code = 0;
            if (pieces.size() >= 4 && pieces[3] == "put" && pieces[2].starts_with("/") && Type1Integer(pieces[1], code) && code >= 0 && code <= 255)
                FEncoding[static_cast<size_t>(code)] = std::string(pieces[2].substr(1));
        }
    }
    if (!encrypted)
        return;

    // The encrypted part: hexadecimal when it starts with four hex digits, else raw.
    int64_t start = clearEnd;
    while (start < size && Type1IsSpace(AData[static_cast<size_t>(start)]))
        ++start;
    TBytes priv;
    // The format requires that at least one of the first four cipher bytes of a binary part is not
    // a hex digit, so four digits in a row mark the hexadecimal form.
    if (size - start >= 4 && Type1IsHex(AData[start]) && Type1IsHex(AData[start + 1]) && Type1IsHex(AData[start + 2]) && Type1IsHex(AData[start + 3])) {
        TBytes raw;
        raw.reserve(static_cast<size_t>((size - start) / 2));
        int64_t i = start;
        // Stops one short of the end so that a second digit can be read. Line breaks between pairs
        // are stepped over; the pair "4F" becomes 4 * 16 + 15 = 79.
        while (i < size - 1) {
            const uint8_t hi = AData[static_cast<size_t>(i)];
            if (!Type1IsHex(hi)) {
                ++i;
                continue;
            }
            const uint8_t lo = AData[static_cast<size_t>(i + 1)];
            if (!Type1IsHex(lo)) {
                // A lone digit is damage: it is passed over like any other byte.
                ++i;
                continue;
            }
            raw.push_back(static_cast<uint8_t>(Type1HexValue(hi) * 16 + Type1HexValue(lo)));
            i += 2;
        }
        // 55665 is the eexec key of the format, and the first 4 plain bytes are random filler.
        priv = PdfType1Decrypt(raw, 0, static_cast<int64_t>(raw.size()), 55665, 4);
    } else {
        priv = PdfType1Decrypt(data, start, size - start, 55665, 4);
    }
    // pd and ps are views of priv, and so are the tokens read from them; whatever outlives this
    // method has to be copied.
    const std::span<const uint8_t> pd(priv);
    const std::string_view ps = Type1View(pd);
    const int64_t psize = static_cast<int64_t>(priv.size());

    // Read before the subroutines and charstrings because both are decrypted with this number of
    // lead bytes to drop.
    if (size_t at = ps.find("/lenIV"); at != std::string_view::npos) {
        const auto pieces = Type1Split(ps.substr(at + 6, 20));
        int64_t v = 0;
        if (!pieces.empty() && Type1Integer(pieces[0], v))
            FLenIV = static_cast<int32_t>(v);
    }
    const int32_t skip = std::max(FLenIV, 0);

    if (size_t at = ps.find("/Subrs"); at != std::string_view::npos) {
        int64_t pos = static_cast<int64_t>(at) + 6;
        int64_t count = 0;
        if (Type1Integer(Type1NextToken(pd, pos), count) && count >= 0 && count <= 99999) {
            // Subroutines the program never defines stay empty, and calling one does nothing.
            FSubrs.assign(static_cast<size_t>(count), {});
            // Each entry reads "dup 5 23 RD", one space, then 23 binary bytes, then closing words.
            // Those words and the "array" before the first entry are passed over; any other token,
            // or the end of the data, ends the list.
            for (;;) {
                const std::string_view t = Type1NextToken(pd, pos);
                if (t == "dup") {
                    int64_t number = 0, length = 0;
                    if (!Type1Integer(Type1NextToken(pd, pos), number) || !Type1Integer(Type1NextToken(pd, pos), length))
                        break;
                    // A negative length would move the reading backwards, into a loop.
                    if (length < 0)
                        break;
                    // The word before the binary bytes is skipped whatever it is called, since
                    // fonts choose its name. Exactly one byte is stepped over after it: skipping
                    // white space in general could swallow cipher bytes that look like spaces.
                    Type1NextToken(pd, pos);
                    ++pos;
                    if (number >= 0 && number < count && pos + length <= psize)
                        FSubrs[static_cast<size_t>(number)] = PdfType1Decrypt(pd, pos, length, 4330, skip);
                    // Done even when the entry was not stored, so that the next token is read
                    // after the binary bytes and not inside them.
                    pos += length;
                } else if (t == "readonly" || t == "def" || t == "ND" || t == "|-" || t == "noaccess" || t == "NP" || t == "|" || t == "put" ||
                           t == "array") {
                    continue;
                } else {
                    break;
                }
            }
        }
    }

    if (size_t at = ps.find("/CharStrings"); at != std::string_view::npos) {
        int64_t pos = static_cast<int64_t>(at) + 12;
        // The declared number of glyphs is read and ignored; the entries themselves decide.
        Type1NextToken(pd, pos);
        while (pos < psize) {
            const std::string_view t = Type1NextToken(pd, pos);
            if (t.empty())
                break;
            if (t == "end") {
                // An "end" ahead of the first glyph does not finish the list.
                if (!FGlyphs.empty())
                    break;
                continue;
            }
            // Passes over words such as "dict", "dup", "begin" and those that close an entry; only
            // a name with at least one character after the slash starts a glyph.
            if (t[0] != '/' || t.size() == 1)
                continue;
            int64_t length = 0;
            if (!Type1Integer(Type1NextToken(pd, pos), length))
                continue;
            if (length < 0)
                break;
            Type1NextToken(pd, pos);
            ++pos;
            // A charstring cut off by the end of the data is not stored, and reading stops there.
            if (pos + length > psize)
                break;
            const std::string name(t.substr(1));
            // A glyph's id is its position in the file, so FGlyphs and FGlyphNames must grow
            // together. If a name comes twice, both glyphs keep an id, but the name leads to the
            // later one.
            FByName[name] = static_cast<int32_t>(FGlyphs.size());
            FGlyphNames.push_back(name);
            FGlyphs.push_back(PdfType1Decrypt(pd, pos, length, 4330, skip));
            pos += length;
        }
    }
}

int32_t TpdfType1Program::GidByName(std::string_view AName) const
{
    auto it = FByName.find(std::string(AName));
    return it == FByName.end() ? -1 : it->second;
}

// Goes from code to name through the font's own encoding, then from name to id. -1 stands for a
// code out of range, a code without a name, or a name without a charstring.
int32_t TpdfType1Program::GidByCode(int32_t ACode) const
{
    if (ACode < 0 || ACode > 255 || FEncoding[static_cast<size_t>(ACode)].empty())
        return -1;
    return GidByName(FEncoding[static_cast<size_t>(ACode)]);
}

std::string TpdfType1Program::GlyphName(int32_t AGid) const
{
    return AGid >= 0 && AGid < GlyphCount() ? FGlyphNames[static_cast<size_t>(AGid)] : std::string();
}

// Runs a glyph's charstring once and answers later calls with a copy of the cached path. Failures
// are not cached, so asking again runs the charstring again and spends more of the work budget.
bool TpdfType1Program::GlyphPath(int32_t AGid, TpdfPath& APath)
{
    if (auto it = FCache.find(AGid); it != FCache.end()) {
        APath = it->second;
        return true;
    }
    APath.Clear();
    if (AGid < 0 || AGid >= GlyphCount())
        return false;
    ++FRuns;
    double width = 0;
    // On failure APath may hold the part drawn before the run stopped.
    if (!RunGlyph(AGid, APath, 0, {}, width))
        return false;
    FCache.emplace(AGid, APath);
    // Stored together with the path, so a cached glyph has a width too; Advance depends on this.
    FWidths[AGid] = width;
    return true;
}

// The width is only known from running the charstring, so a first request draws the glyph into a
// scratch path, which also fills the cache. -1 means the glyph cannot be run; 0 can be a real
// width or a charstring that sets none.
double TpdfType1Program::Advance(int32_t AGid)
{
    if (auto it = FWidths.find(AGid); it != FWidths.end())
        return it->second;
    TpdfPath path;
    GlyphPath(AGid, path);
    auto it = FWidths.find(AGid);
    return it == FWidths.end() ? -1 : it->second;
}

// The state of one glyph run (components of seac get their own): a 64-entry operand
// stack (the format allows 24), the PostScript stack the OtherSubrs leave values on, and
// the points collected during flex.
struct TpdfType1Program::TRun {
    static constexpr int MaxStack = 64;

    // Path and Width belong to the caller; components of one seac draw into the same path.
    TpdfPath* Path = nullptr;
    int Depth = 0;
    // Added only when a point is written to the path. X, Y and FlexPoints stay in the glyph's own
    // coordinates.
    TpdfPoint Offset;
    double* Width = nullptr;
    std::array<double, MaxStack> Stack{};
    int Count = 0;
    double X = 0, Y = 0;
    double SideBearing = 0;
    // True while a subpath begun by a move still needs its close.
    bool Open = false;
    bool Flex = false;
    bool Finished = false;
    std::vector<double> OtherSubr;
    std::vector<TpdfPoint> FlexPoints;

    void Push(double V)
    {
        // Values beyond the 64th are dropped without failing the run.
        if (Count < MaxStack)
            Stack[static_cast<size_t>(Count++)] = V;
    }
    // Counts from the bottom of the stack, where path operators find their first operand.
    double At(int I) const { return I >= 0 && I < Count ? Stack[static_cast<size_t>(I)] : 0.0; }
    void ClosePath()
    {
        if (Open)
            Path->Close();
        Open = false;
    }
    void MoveTo(double DX, double DY)
    {
        X = Finite(X + DX);
        Y = Finite(Y + DY);
        // During flex the moves only mark points: they change the current point and are collected,
        // but nothing is drawn.
        if (Flex) {
            FlexPoints.push_back({X, Y});
            return;
        }
        // A new move closes the subpath before it, even if the charstring gave no closepath.
        ClosePath();
        Path->MoveTo(X + Offset.X, Y + Offset.Y);
        Open = true;
    }
    void LineTo(double DX, double DY)
    {
        X = Finite(X + DX);
        Y = Finite(Y + DY);
        Path->LineTo(X + Offset.X, Y + Offset.Y);
    }
    // Each pair is relative to the point before it. From (0, 0) the deltas (10, 0), (0, 10), (10,
    // 0) give the points (10, 0), (10, 10) and (20, 10).
    void CurveTo(double DXA, double DYA, double DXB, double DYB, double DXC, double DYC)
    {
        const double x1 = Finite(X + DXA), y1 = Finite(Y + DYA);
        const double x2 = Finite(x1 + DXB), y2 = Finite(y1 + DYB);
        X = Finite(x2 + DXC);
        Y = Finite(y2 + DYC);
        Path->CurveTo(x1 + Offset.X, y1 + Offset.Y, x2 + Offset.X, y2 + Offset.Y, X + Offset.X, Y + Offset.Y);
    }
};

// Runs one glyph with a fresh state and turns exceptions into false, so none reaches the caller.
// Depth starts at 0 and may reach 3, which stops accented glyphs that name themselves as a
// component.
bool TpdfType1Program::RunGlyph(int32_t AGid, TpdfPath& APath, int ADepth, TpdfPoint AOffset, double& AWidth)
{
    AWidth = 0;
    if (AGid < 0 || AGid >= GlyphCount() || ADepth > 3)
        return false;
    TRun run;
    run.Path = &APath;
    run.Depth = ADepth;
    run.Offset = AOffset;
    run.Width = &AWidth;
    try {
        RunCharString(run, FGlyphs[static_cast<size_t>(AGid)], 0);
    } catch (const TRunFailure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // Closes a subpath left open by a charstring that ran out without endchar.
    run.ClosePath();
    return true;
}

// Numbers are pushed until an operator comes. Operators that leave the switch by break have used
// up their operands, and the stack is emptied at the end of the loop. Those that continue
// (callsubr, div, callothersubr, pop) keep the stack, because their results are operands for what
// follows. An operator with too few operands is ignored.
bool TpdfType1Program::RunCharString(TRun& R, std::span<const uint8_t> AData, int ALevel)
{
    const size_t n = AData.size();
    size_t p = 0;
    // Finished is shared by all levels, so an endchar inside a subroutine also ends its callers.
    while (p < n && !R.Finished) {
        if (--FWorkLeft < 0)
            throw TRunFailure{};
        const uint8_t b0 = AData[p];
        if (b0 >= 32) {
            if (b0 <= 246) {
                // One byte covers -107 to 107: 32 gives -107, 139 gives 0, 246 gives 107.
                R.Push(b0 - 139);
                ++p;
            } else if (b0 <= 254) {
                if (p + 1 >= n)
                    return true;
                const int b1 = AData[p + 1];
                // Two bytes carry on from there: 247, 0 gives 108 and 250, 255 gives 3 * 256 + 255
                // + 108 = 1131; 251, 0 gives -108 and 254, 255 gives -1131.
                R.Push(b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108);
                p += 2;
            } else {
                if (p + 4 >= n)
                    return true;
                // Byte 255 is followed by a signed 32-bit integer, high byte first; four bytes of
                // 255 give -1.
                R.Push(static_cast<int32_t>(static_cast<uint32_t>(AData[p + 1]) << 24 | static_cast<uint32_t>(AData[p + 2]) << 16 |
                                            static_cast<uint32_t>(AData[p + 3]) << 8 | AData[p + 4]));
                p += 5;
            }
            continue;
        }
        ++p;
        const int c = R.Count;
        switch (b0) {
        case 4: if (c >= 1) R.MoveTo(0, R.At(0)); break;                 // vmoveto
        case 5: if (c >= 2) R.LineTo(R.At(0), R.At(1)); break;           // rlineto
        case 6: if (c >= 1) R.LineTo(R.At(0), 0); break;                 // hlineto
        case 7: if (c >= 1) R.LineTo(0, R.At(0)); break;                 // vlineto
        case 8:                                                          // rrcurveto
            if (c >= 6)
                R.CurveTo(R.At(0), R.At(1), R.At(2), R.At(3), R.At(4), R.At(5));
            break;
        case 9: R.ClosePath(); break;                                    // closepath
        case 10: {                                                       // callsubr
            if (c == 0)
                return false;
            const int32_t number = RoundOperand(R.Stack[static_cast<size_t>(--R.Count)]);
            // An unknown number, or a call deeper than 10 levels, is skipped and the run goes on.
            if (number >= 0 && number < static_cast<int32_t>(FSubrs.size()) && ALevel + 1 <= 10)
                RunCharString(R, FSubrs[static_cast<size_t>(number)], ALevel + 1);
            continue;
        }
        // Leaves the stack as it is, so a subroutine can hand values back to its caller.
        case 11: return true;                                            // return
        case 12: {
            if (p >= n)
                return true;
            const uint8_t b1 = AData[p++];
            switch (b1) {
            case 6: { // seac
                if (c >= 5) {
                    // The operands are the accent's side bearing, its x and y position, and the
                    // codes of base and accent in StandardEncoding, whatever encoding the font
                    // itself uses.
                    const double asb = R.At(0), adx = R.At(1), ady = R.At(2);
                    const int32_t bchar = std::clamp(RoundOperand(R.At(3)), 0, 255);
                    const int32_t achar = std::clamp(RoundOperand(R.At(4)), 0, 255);
                    // The widths of the components are thrown away; the composite keeps the one
                    // set by its own hsbw or sbw.
                    double ignored = 0;
                    const int32_t base = GidByName(PdfStandardEncodingNames[bchar]);
                    const int32_t accent = GidByName(PdfStandardEncodingNames[achar]);
                    // An empty name marks a code that StandardEncoding leaves unassigned.
                    if (*PdfStandardEncodingNames[bchar] && base >= 0)
                        RunGlyph(base, *R.Path, R.Depth + 1, R.Offset, ignored);
                    // The accent's own side bearing moves it right again, so it is taken off here.
                    // With asb 50 and adx 120 the shift is 70, and an accent starting at x = 50
                    // lands at 120.
                    if (*PdfStandardEncodingNames[achar] && accent >= 0)
                        RunGlyph(accent, *R.Path, R.Depth + 1, {Finite(R.Offset.X + adx - asb), Finite(R.Offset.Y + ady)}, ignored);
                    // RunGlyph reports a spent budget only as false, which is not looked at above,
                    // so the failure is raised again here for the whole glyph.
                    if (FWorkLeft < 0)
                        throw TRunFailure{};
                }
                R.Finished = true;
                break;
            }
            case 7: // sbw
                if (c >= 4) {
                    R.SideBearing = R.At(0);
                    *R.Width = R.At(2);
                    R.X = R.At(0);
                    R.Y = R.At(1);
                }
                break;
            case 12: // div
                // Replaces the top two values by their quotient and leaves those below: 3 7 2
                // becomes 3 3.5. A zero divisor leaves the stack unchanged.
                if (c >= 2 && R.Stack[static_cast<size_t>(c - 1)] != 0) {
                    const double v = Finite(R.Stack[static_cast<size_t>(c - 2)] / R.Stack[static_cast<size_t>(c - 1)]);
                    R.Count = c - 1;
                    R.Stack[static_cast<size_t>(c - 2)] = v;
                }
                continue;
            case 16: { // callothersubr
                if (c < 2)
                    continue;
                const int32_t other = RoundOperand(R.Stack[static_cast<size_t>(c - 1)]);
                // The count comes from the font, so it is held to the values that lie below it on
                // the stack.
                const int32_t args = std::clamp(RoundOperand(R.Stack[static_cast<size_t>(c - 2)]), 0, c - 2);
                R.Count = c - 2;
                R.OtherSubr.clear();
                // Taking from the top puts the first argument last, where pop finds it first. With
                // 7 8 2 99 on the stack, OtherSubr becomes 8, 7, and two pops push 7 and then 8
                // again. This is what happens for numbers without a case of their own, too.
                for (int k = 0; k < args; ++k)
                    R.OtherSubr.push_back(R.Stack[static_cast<size_t>(--R.Count)]);
                if (other == 1) {
                    R.Flex = true;
                    R.FlexPoints.clear();
                } else if (other == 0) {
                    R.Flex = false;
                    // Flex collects seven points. The first is a reference point and is not drawn,
                    // except as the start when no subpath is open; the other six form two curves.
                    if (R.FlexPoints.size() > 6) {
                        const auto& f = R.FlexPoints;
                        const TpdfPoint o = R.Offset;
                        if (!R.Open) {
                            R.Path->MoveTo(f[0].X + o.X, f[0].Y + o.Y);
                            R.Open = true;
                        }
                        R.Path->CurveTo(f[1].X + o.X, f[1].Y + o.Y, f[2].X + o.X, f[2].Y + o.Y, f[3].X + o.X, f[3].Y + o.Y);
                        R.Path->CurveTo(f[4].X + o.X, f[4].Y + o.Y, f[5].X + o.X, f[5].Y + o.Y, f[6].X + o.X, f[6].Y + o.Y);
                        R.X = f[6].X;
                        R.Y = f[6].Y;
                    }
                    // Y goes in first so that the two pops push X and then Y, the order
                    // setcurrentpoint expects.
                    R.OtherSubr.assign({R.Y, R.X});
                } else if (other == 3) {
                    // Hint replacement: the pop that follows gets 3, so the callsubr after it runs
                    // subroutine 3 and not the hint subroutine that was passed.
                    R.OtherSubr.assign({3.0});
                }
                continue;
            }
            case 17: // pop
                if (R.OtherSubr.empty()) {
                    R.Push(0);
                } else {
                    R.Push(R.OtherSubr.back());
                    R.OtherSubr.pop_back();
                }
                continue;
            case 33: // setcurrentpoint
                // Moves the current point without drawing. After a flex it repeats the position
                // already set there.
                if (c >= 2) {
                    R.X = R.At(0);
                    R.Y = R.At(1);
                }
                break;
            default: // dotsection, vstem3, hstem3, other
                break;
            }
            break;
        }
        case 13: // hsbw
            if (c >= 2) {
                R.SideBearing = R.At(0);
                *R.Width = R.At(1);
                // The glyph starts at its side bearing on the baseline, and the first move is
                // relative to that point.
                R.X = R.At(0);
                R.Y = 0;
            }
            break;
        case 14: // endchar
            R.ClosePath();
            R.Finished = true;
            break;
        case 21: if (c >= 2) R.MoveTo(R.At(0), R.At(1)); break;          // rmoveto
        case 22: if (c >= 1) R.MoveTo(R.At(0), 0); break;                // hmoveto
        // The curve leaves vertically and arrives horizontally, so four operands do: 10 20 30 40
        // stands for the deltas (0, 10), (20, 30), (40, 0). The next operator is its mirror image.
        case 30: if (c >= 4) R.CurveTo(0, R.At(0), R.At(1), R.At(2), R.At(3), 0); break; // vhcurveto
        case 31: if (c >= 4) R.CurveTo(R.At(0), 0, R.At(1), R.At(2), 0, R.At(3)); break; // hvcurveto
        // Hints do not change the outline; their operands are simply discarded below.
        default: // hstem, vstem and the reserved codes
            break;
        }
        R.Count = 0;
    }
    return true;
}

}
