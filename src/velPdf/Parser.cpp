/*
 * Reads PDF syntax from a byte buffer and builds the object tree from it. TpdfLexer cuts the bytes
 * into tokens, and TpdfParser turns them into values by recursive descent. The two share one
 * state, the lexer's position: where the parser must look ahead, for a reference, a stream or a
 * closing keyword, it saves the position and sets it back if the guess fails. Malformed input
 * mostly yields null objects or shortened containers instead of errors; ParseIndirect is the
 * function here that throws, when no object header is found. Stream data is copied straight from
 * the buffer, by its Length or by a search for the end keyword.
 */
#include "velPdf/Parser.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace velPdf {

// NUL counts as white space here, next to tab, line feed, form feed, carriage return and space.
bool PdfIsWhite(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

bool PdfIsDelimiter(uint8_t b)
{
    switch (b) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

namespace {

// Gives -1 for a byte that is no hex digit, which the callers use to skip it or to take it
// literally.
int HexValue(uint8_t b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return -1;
}

}

// A negative or too large limit means the end of the data. Positions are 32-bit, so the size is
// capped at the largest int32_t, and bytes beyond that are not tokenized.
TpdfLexer::TpdfLexer(const TBytes& AData, int32_t AStart, int32_t ALimit)
    : FData(AData)
    , FPos(AStart)
{
    int64_t size = static_cast<int64_t>(AData.size());
    if (size > std::numeric_limits<int32_t>::max())
        size = std::numeric_limits<int32_t>::max();
    FLimit = (ALimit < 0 || ALimit > size) ? static_cast<int32_t>(size) : ALimit;
    if (FPos < 0)
        FPos = 0;
}

void TpdfLexer::SkipWhite()
{
    while (FPos < FLimit) {
        uint8_t b = FData[FPos];
        if (PdfIsWhite(b)) {
            ++FPos;
        } else if (b == '%') {
            // Stops at the line break itself, which the next round of the outer loop skips as
            // white space.
            while (FPos < FLimit && FData[FPos] != 10 && FData[FPos] != 13)
                ++FPos;
        } else {
            break;
        }
    }
}

bool TpdfLexer::AtEnd()
{
    SkipWhite();
    return FPos >= FLimit;
}

// Reads a whole token and puts the position back, so a following NextToken does the same work
// again.
TpdfToken TpdfLexer::PeekToken()
{
    int32_t saved = FPos;
    TpdfToken t = NextToken();
    FPos = saved;
    return t;
}

TpdfToken TpdfLexer::NextToken()
{
    for (;;) {
        TpdfToken t;
        SkipWhite();
        t.Start = FPos;
        // The token goes back with its default kind; the parser's loops rely on that being tkEof
        // to end.
        if (FPos >= FLimit)
            return t;
        uint8_t b = FData[FPos];
        switch (b) {
        case '(':
            ++FPos;
            ReadLiteral(t);
            return t;
        case ')':
            ++FPos; // a stray closing parenthesis is skipped
            continue;
        case '/':
            ++FPos;
            ReadName(t);
            return t;
        case '<':
            if (FPos + 1 < FLimit && FData[FPos + 1] == '<') {
                FPos += 2;
                t.Kind = tkDictStart;
            } else {
                ++FPos;
                ReadHex(t);
            }
            return t;
        // A single ">" counts as the end of a dictionary too, so a damaged ">>" still closes it.
        case '>':
            FPos += (FPos + 1 < FLimit && FData[FPos + 1] == '>') ? 2 : 1;
            t.Kind = tkDictEnd;
            return t;
        case '[': ++FPos; t.Kind = tkArrayStart; return t;
        case ']': ++FPos; t.Kind = tkArrayEnd; return t;
        case '{': ++FPos; t.Kind = tkBraceStart; return t;
        case '}': ++FPos; t.Kind = tkBraceEnd; return t;
        default:
            // The byte here is neither white space nor a delimiter, so the run takes at least one
            // byte and the lexer moves on.
            ReadRun(t);
            return t;
        }
    }
}

// Starts behind the opening parenthesis. Balanced inner parentheses belong to the value, and an
// unterminated string gives what was read up to the limit.
void TpdfLexer::ReadLiteral(TpdfToken& t)
{
    t.Kind = tkString;
    int depth = 1;
    TBytes& out = t.Bytes;
    // The string's bytes as written bound its value: room for them at once, so that a
    // long string is not copied again at each doubling (and held twice while it is).
    {
        int nesting = 1;
        int32_t end = FPos;
        while (end < FLimit && nesting > 0) {
            const uint8_t b = FData[end++];
            if (b == '\\')
                ++end;
            else if (b == '(')
                ++nesting;
            else if (b == ')')
                --nesting;
        }
        // A backslash as the last byte moves end one past the limit, hence the min.
        out.reserve(static_cast<size_t>(std::min(end, FLimit) - FPos));
    }
    while (FPos < FLimit) {
        uint8_t b = FData[FPos++];
        if (b == '(') {
            ++depth;
            out.push_back(b);
        } else if (b == ')') {
            if (--depth == 0)
                return;
            // An inner closing parenthesis is kept; the one that brings depth to 0 is not.
            out.push_back(b);
        } else if (b == 13) {
            // A raw CR or CR LF inside a string becomes a single LF.
            if (FPos < FLimit && FData[FPos] == 10)
                ++FPos;
            out.push_back(10);
        } else if (b == '\\') {
            if (FPos >= FLimit)
                return;
            uint8_t e = FData[FPos++];
            switch (e) {
            // A backslash before a line break joins the lines: neither ends up in the value.
            case 10:
                break;
            case 13:
                if (FPos < FLimit && FData[FPos] == 10)
                    ++FPos;
                break;
            case 'n': out.push_back(10); break;
            case 'r': out.push_back(13); break;
            case 't': out.push_back(9); break;
            case 'b': out.push_back(8); break;
            case 'f': out.push_back(12); break;
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    // Takes up to two more octal digits, three in all: \101 gives 65, and \0053
                    // gives byte 5 followed by the character "3". A value above 255 keeps its low
                    // 8 bits.
                    for (int k = 0; k < 2 && FPos < FLimit && FData[FPos] >= '0' && FData[FPos] <= '7'; ++k)
                        v = v * 8 + (FData[FPos++] - '0');
                    out.push_back(static_cast<uint8_t>(v & 0xFF));
                } else {
                    // Other escapes drop the backslash and keep the byte, which also covers \(, \)
                    // and \\.
                    out.push_back(e);
                }
            }
        } else {
            out.push_back(b);
        }
    }
}

// Bytes that are not hex digits are skipped, not just white space. With an odd number of digits
// the last one is the high half of a byte: <48657> gives 48 65 70.
void TpdfLexer::ReadHex(TpdfToken& t)
{
    t.Kind = tkHexString;
    int high = -1;
    while (FPos < FLimit) {
        uint8_t b = FData[FPos++];
        if (b == '>')
            break;
        int v = HexValue(b);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            t.Bytes.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0)
        t.Bytes.push_back(static_cast<uint8_t>(high << 4));
}

// Produces the name as UTF-8 text, without the slash and with #XX escapes decoded. An escaped
// delimiter does not end the name: /A#28B becomes "A(B". A slash with nothing behind it gives an
// empty name.
void TpdfLexer::ReadName(TpdfToken& t)
{
    t.Kind = tkName;
    std::string raw;
    while (FPos < FLimit) {
        uint8_t b = FData[FPos];
        if (PdfIsWhite(b) || PdfIsDelimiter(b))
            break;
        // A "#" without two hex digits after it stays in the name as an ordinary character.
        if (b == '#' && FPos + 2 < FLimit) {
            int h = HexValue(FData[FPos + 1]);
            int l = HexValue(FData[FPos + 2]);
            if (h >= 0 && l >= 0) {
                raw += static_cast<char>(h << 4 | l);
                FPos += 3;
                continue;
            }
        }
        raw += static_cast<char>(b);
        ++FPos;
    }
    bool ascii = true;
    for (char c : raw)
        if (static_cast<uint8_t>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii || PdfIsValidUtf8(raw)) {
        // Valid UTF-8 that decodes to U+FFFD counts as undecodable.
        if (ascii || raw.find("\xEF\xBF\xBD") == std::string::npos) {
            t.Text = std::move(raw);
            return;
        }
    }
    // Bytes that are not usable as UTF-8 are each taken as the code point of the same value, so
    // none is lost: E9 becomes C3 A9.
    for (char c : raw)
        PdfAppendUtf8(t.Text, static_cast<uint8_t>(c));
}

// Reads up to the next white space or delimiter and decides between number and keyword. "5-3" and
// "1.2.3" are keywords, while "--5" is the number -5.
void TpdfLexer::ReadRun(TpdfToken& t)
{
    int32_t start = FPos;
    while (FPos < FLimit && !PdfIsWhite(FData[FPos]) && !PdfIsDelimiter(FData[FPos]))
        ++FPos;
    std::string run(reinterpret_cast<const char*>(FData.data()) + start, FPos - start);
    // A number: digits, at most one ".", signs only in front, not a lone "." or sign.
    bool number = !run.empty() && run != "." && run != "+" && run != "-";
    int dots = 0;
    bool signsOk = true;
    for (size_t i = 0; i < run.size() && number; ++i) {
        char c = run[i];
        if (c == '.') {
            ++dots;
        } else if (c == '+' || c == '-') {
            if (!(i == 0 || run[i - 1] == '+' || run[i - 1] == '-'))
                signsOk = false;
        } else if (c < '0' || c > '9') {
            number = false;
        }
    }
    if (!number || dots > 1 || !signsOk) {
        t.Kind = tkKeyword;
        t.Text = std::move(run);
        return;
    }
    // Every sign is leading, so a run of signs collapses to its first.
    size_t signs = 0;
    while (signs < run.size() && (run[signs] == '+' || run[signs] == '-'))
        ++signs;
    if (signs > 1)
        run.erase(1, signs - 1);
    t.Kind = tkNumber;
    // The text is kept after the signs were collapsed; ParseValue passes it on for long integers.
    t.Text = run;
    const char* e = run.data() + run.size();
    const char* p = run.data();
    if (dots == 0) {
        bool negative = false;
        if (p < e && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        // A run of signs alone, such as "--", has no digits left here and goes on to the code for
        // reals, where it becomes 0.
        if (p < e) {
            // from_chars does not take "+"; parse the magnitude with the sign applied after.
            std::string digits = (negative ? "-" : "") + std::string(p, e);
            // The minus sign is already part of the digits, so -9223372036854775808 still fits,
            // whereas 9223372036854775808 goes on to the long integer case.
            int64_t v = 0;
            auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            if (res.ec == std::errc() && res.ptr == digits.data() + digits.size()) {
                t.IsInt = true;
                t.IntValue = v;
                t.RealValue = static_cast<double>(v);
                return;
            }
            // Too many digits for 64 bits: the value as a real, the largest one beyond
            // the range of reals too.
            double d = 0;
            if (std::from_chars(digits.data(), digits.data() + digits.size(), d, std::chars_format::fixed).ec != std::errc())
                d = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
            t.IsInt = false;
            t.LongInt = true;
            t.IntValue = 0;
            t.RealValue = d;
            return;
        }
    }
    std::string text = run;
    // from_chars does not accept a leading "+".
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    double d = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        d = 0;
    t.IsInt = false;
    t.IntValue = 0;
    t.RealValue = d;
}

// --- parser ---

TpdfParser::TpdfParser(const TBytes& AData, int32_t AStart, int32_t ALimit)
    : FLexer(new TpdfLexer(AData, AStart, ALimit))
    , FOwnsLexer(true)
{
}

// The lexer is borrowed and must outlive the parser. Both work on the same position, so the caller
// can go on reading where the parser stopped.
TpdfParser::TpdfParser(TpdfLexer& ALexer)
    : FLexer(&ALexer)
    , FOwnsLexer(false)
{
}

TpdfParser::~TpdfParser()
{
    if (FOwnsLexer)
        delete FLexer;
}

// nullptr means the end of the data was reached; any other token yields an object, if need be a
// null object.
TpdfObjectPtr TpdfParser::ParseObject()
{
    TpdfToken t = FLexer->NextToken();
    if (t.Kind == tkEof)
        return nullptr;
    return ParseValue(t, 0);
}

// For a caller that has already read the first token. The lexer must stand right behind it, and
// its text or bytes may be moved out.
TpdfObjectPtr TpdfParser::ParseObjectFrom(TpdfToken& AFirst)
{
    if (AFirst.Kind == tkEof)
        return nullptr;
    return ParseValue(AFirst, 0);
}

// Builds the value that starts with token t, which is already consumed. ADepth is the number of
// containers around it.
TpdfObjectPtr TpdfParser::ParseValue(TpdfToken& t, int ADepth)
{
    switch (t.Kind) {
    case tkNumber:
        if (t.IsInt && t.IntValue >= 0) {
            // "12 0 R" can be told from plain numbers only two tokens later. In [1 2 3] the 1 is
            // followed by 2 and 3 but no R, so the position goes back to just behind the 1.
            int32_t after = FLexer->Position();
            TpdfToken g = FLexer->NextToken();
            if (g.Kind == tkNumber && g.IsInt && g.IntValue >= 0) {
                TpdfToken r = FLexer->NextToken();
                if (r.Kind == tkKeyword && r.Text == "R" && t.IntValue <= INT32_MAX && g.IntValue <= INT32_MAX)
                    return std::make_unique<TpdfRef>(static_cast<int32_t>(t.IntValue), static_cast<int32_t>(g.IntValue));
            }
            FLexer->SetPosition(after);
        }
        if (t.LongInt)
            return TpdfNumber::CreateLongInt(t.RealValue, std::move(t.Text));
        return t.IsInt ? TpdfObjectPtr(TpdfNumber::CreateInt(t.IntValue)) : TpdfObjectPtr(TpdfNumber::CreateReal(t.RealValue));
    case tkString:
        return std::make_unique<TpdfString>(std::move(t.Bytes), false);
    case tkHexString:
        return std::make_unique<TpdfString>(std::move(t.Bytes), true);
    case tkName:
        return std::make_unique<TpdfName>(std::move(t.Text));
    case tkKeyword:
        if (t.Text == "true")
            return std::make_unique<TpdfBool>(true);
        if (t.Text == "false")
            return std::make_unique<TpdfBool>(false);
        // Covers the keyword null as well as unknown words.
        return std::make_unique<TpdfNull>();
    case tkArrayStart:
        // At the nesting limit the bracket gives null without a further call, which bounds the
        // depth of the recursion. What follows it is left to the caller's loop.
        if (ADepth >= PdfMaxNestingDepth)
            return std::make_unique<TpdfNull>();
        return ParseArray(ADepth + 1);
    case tkDictStart: {
        if (ADepth >= PdfMaxNestingDepth)
            return std::make_unique<TpdfNull>();
        TpdfObjectPtr d = ParseDict(ADepth + 1);
        // A dictionary becomes a stream only if the keyword follows. ReadStream needs the position
        // directly behind that keyword, where the data's line break begins.
        int32_t after = FLexer->Position();
        TpdfToken s = FLexer->NextToken();
        if (s.Kind == tkKeyword && s.Text == "stream")
            return ReadStream(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(d.release())));
        FLexer->SetPosition(after);
        return d;
    }
    default:
        return std::make_unique<TpdfNull>();
    }
}

// Null values stay in the array, unlike in ParseDict, because elements are found by their index.
TpdfObjectPtr TpdfParser::ParseArray(int ADepth)
{
    auto a = std::make_unique<TpdfArray>();
    for (;;) {
        int32_t before = FLexer->Position();
        TpdfToken t = FLexer->NextToken();
        if (t.Kind == tkEof || t.Kind == tkArrayEnd)
            break;
        if (t.Kind == tkDictEnd)
            continue;
        // The closing bracket is missing. The keyword is put back so that the code reading the
        // enclosing object still finds its end.
        if (t.Kind == tkKeyword && (t.Text == "endobj" || t.Text == "obj")) {
            FLexer->SetPosition(before);
            break;
        }
        a->Add(ParseValue(t, ADepth));
    }
    return a;
}

TpdfObjectPtr TpdfParser::ParseDict(int ADepth)
{
    auto d = std::make_unique<TpdfDict>();
    for (;;) {
        int32_t before = FLexer->Position();
        TpdfToken t = FLexer->NextToken();
        if (t.Kind == tkEof || t.Kind == tkDictEnd)
            break;
        if (t.Kind == tkKeyword && (t.Text == "endobj" || t.Text == "stream" || t.Text == "obj")) {
            FLexer->SetPosition(before);
            break;
        }
        // Tokens in key position that are not names are skipped one by one until the next key or
        // the end.
        if (t.Kind != tkName)
            continue;
        std::string key = std::move(t.Text);
        int32_t valueStart = FLexer->Position();
        TpdfToken v = FLexer->NextToken();
        if (v.Kind == tkEof || v.Kind == tkDictEnd) {
            d->Put(key, std::make_unique<TpdfNull>());
            break;
        }
        if (v.Kind == tkKeyword && (v.Text == "endobj" || v.Text == "stream" || v.Text == "obj")) {
            // The value is missing: the keyword ends the dictionary, as in key position.
            FLexer->SetPosition(valueStart);
            d->Put(key, std::make_unique<TpdfNull>());
            break;
        }
        TpdfObjectPtr value = ParseValue(v, ADepth);
        // An entry with the value null counts as absent and is not stored; an entry set earlier
        // under the same key stays.
        if (value->IsNull())
            continue;
        d->Put(key, std::move(value));
    }
    return d;
}

// The cached result holds for each start from From up to Found. After a search from 100 that found
// 500, a call with 300 is answered at once and one with 501 searches again. A Found below 0
// answers later starts too. This spares repeated scans when many streams need the search. The
// cache holds positions, so it must belong to this same data.
int64_t TpdfParser::FindEndstream(int64_t AFrom)
{
    const TBytes& data = FLexer->Data();
    if (EndstreamCache && EndstreamCache->From >= 0 && EndstreamCache->From <= AFrom
        && (EndstreamCache->Found < 0 || AFrom <= EndstreamCache->Found))
        return EndstreamCache->Found;
    int64_t found = PdfFindNext(data, "endstream", AFrom);
    if (EndstreamCache) {
        EndstreamCache->From = AFrom;
        EndstreamCache->Found = found;
    }
    return found;
}

// Tries the Length entry first and accepts it only if the end keyword follows; otherwise it
// searches for the keyword and corrects Length.
TpdfObjectPtr TpdfParser::ReadStream(std::unique_ptr<TpdfDict> ADict)
{
    const TBytes& data = FLexer->Data();
    int64_t size = static_cast<int64_t>(data.size());
    int64_t start = FLexer->Position();
    // Skips one line break, be it CR LF, LF or CR; further breaks belong to the data.
    if (start < size && data[start] == 13)
        ++start;
    if (start < size && data[start] == 10)
        ++start;
    int64_t length = -1;
    TpdfObject* len = ADict->Get("Length");
    // A length that is not a 64-bit integer counts as 0, and an absent or unresolvable one as -1,
    // which leads straight to the search.
    if (auto* n = PdfAs<TpdfNumber>(len))
        length = n->IsInt() ? n->IntValue() : 0;
    else if (auto* r = PdfAs<TpdfRef>(len))
        length = OnResolveLength ? OnResolveLength(r->Num(), r->Gen()) : -1;
    // Comparing with size - start avoids an overflow that start + length could cause with a huge
    // Length.
    if (length >= 0 && length <= size - start) {
        int64_t p = start + length;
        while (p < size && PdfIsWhite(data[p]))
            ++p;
        if (p + 9 <= size && std::memcmp(data.data() + p, "endstream", 9) == 0) {
            TBytes bytes(data.begin() + start, data.begin() + start + length);
            FLexer->SetPosition(static_cast<int32_t>(std::min<int64_t>(p + 9, INT32_MAX)));
            return std::make_unique<TpdfStream>(std::move(ADict), std::move(bytes));
        }
    }
    int64_t found = FindEndstream(start);
    // Without an end keyword, the rest of the data becomes the stream.
    int64_t end = found < 0 ? size : found;
    // Removes one line break before the keyword, LF first and then CR, so that CR LF goes as a
    // pair. The comparison with start keeps an empty stream from running backwards.
    if (end > start && data[end - 1] == 10)
        --end;
    if (end > start && data[end - 1] == 13)
        --end;
    TBytes bytes(data.begin() + start, data.begin() + end);
    // Replaces a wrong, missing or indirect Length with the number of bytes taken.
    ADict->PutInt("Length", static_cast<int64_t>(bytes.size()));
    int64_t next = found < 0 ? size : found + 9;
    FLexer->SetPosition(static_cast<int32_t>(std::min<int64_t>(std::min(next, size), INT32_MAX)));
    return std::make_unique<TpdfStream>(std::move(ADict), std::move(bytes));
}

// Matches "12 0 obj". On failure the position is restored and the outputs are untouched, so the
// caller can try something else.
bool TpdfParser::ParseIndirectHeader(int32_t& ANum, int32_t& AGen)
{
    int32_t saved = FLexer->Position();
    TpdfToken a = FLexer->NextToken();
    TpdfToken b = FLexer->NextToken();
    TpdfToken c = FLexer->NextToken();
    if (a.Kind != tkNumber || b.Kind != tkNumber || c.Kind != tkKeyword || c.Text != "obj") {
        FLexer->SetPosition(saved);
        return false;
    }
    ANum = static_cast<int32_t>(a.IntValue);
    AGen = static_cast<int32_t>(b.IntValue);
    return true;
}

// Expects the position behind the header. An empty body gives a null object, so the result is not
// nullptr.
TpdfObjectPtr TpdfParser::ParseIndirectBody()
{
    int32_t before = FLexer->Position();
    TpdfToken t = FLexer->NextToken();
    if (t.Kind == tkKeyword && t.Text == "endobj")
        return std::make_unique<TpdfNull>();
    FLexer->SetPosition(before);
    TpdfObjectPtr obj = ParseObject();
    if (!obj)
        obj = std::make_unique<TpdfNull>();
    // A missing endobj is tolerated: the token read in its place is put back for the next reader.
    int32_t after = FLexer->Position();
    TpdfToken e = FLexer->NextToken();
    if (!(e.Kind == tkKeyword && e.Text == "endobj"))
        FLexer->SetPosition(after);
    return obj;
}

TpdfObjectPtr TpdfParser::ParseIndirect(int32_t& ANum, int32_t& AGen)
{
    // Peeked before the header is parsed, so that the message names the first byte of the token
    // and not the white space before it.
    int32_t start = FLexer->PeekToken().Start;
    if (!ParseIndirectHeader(ANum, AGen))
        throw EpdfError("Kein indirektes Objekt an Position " + std::to_string(start) + ".");
    return ParseIndirectBody();
}

// Searches backwards for a match that starts at or before AFrom, and gives -1 if there is none.
// With 100 bytes, a text of 5 and AFrom 200, the first position tried is 95.
int64_t PdfFindLast(const TBytes& AData, std::string_view AText, int64_t AFrom)
{
    int64_t n = static_cast<int64_t>(AData.size()), m = static_cast<int64_t>(AText.size());
    int64_t i = std::min(AFrom, n - m);
    if (m == 0)
        return i < 0 ? -1 : i;
    for (; i >= 0; --i)
        if (AData[i] == static_cast<uint8_t>(AText[0]) && std::memcmp(AData.data() + i, AText.data(), m) == 0)
            return i;
    return -1;
}

// The match must lie wholly before ALimit; a negative limit means the end of the data. An empty
// text gives AFrom back unchanged.
int64_t PdfFindNext(const TBytes& AData, std::string_view AText, int64_t AFrom, int64_t ALimit)
{
    int64_t n = static_cast<int64_t>(AData.size());
    if (ALimit < 0 || ALimit > n)
        ALimit = n;
    if (AText.empty())
        return AFrom;
    if (AFrom < 0)
        AFrom = 0;
    int64_t m = static_cast<int64_t>(AText.size());
    // With a limit of 50 and a text of 9 bytes, 41 is the last possible start. The test also keeps
    // the length passed to memmem from going negative, which would turn into a huge size_t.
    if (AFrom > ALimit - m)
        return -1;
    const void* p = memmem(AData.data() + AFrom, static_cast<size_t>(ALimit - AFrom), AText.data(), static_cast<size_t>(m));
    return p ? static_cast<const uint8_t*>(p) - AData.data() : -1;
}

}
