/*
 * Implements the PDF object tree: creating, cloning and editing values, and writing them as PDF
 * syntax. Arrays and dictionaries own their children and replace a null pointer with a TpdfNull,
 * which is why Clone and WriteTo call into children unchecked. Writing passes one TpdfOutput down
 * the tree; its hooks encrypt strings and streams and renumber references on the way, leaving the
 * stored strings, data and numbers as they were. The text helpers at the top convert between UTF-8
 * and the byte encodings of PDF strings.
 */
#include "velPdf/Objects.h"

#include "Core/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace velPdf {

namespace {

// ISO 32000-1 Annex D: the PDFDocEncoding bytes that differ from Latin-1.
constexpr char16_t kDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte minus 0x80. Index 0x1F (byte 0x9F) has no character and holds U+FFFD as a
// placeholder; the last entry, byte 0xA0, is the euro sign.
constexpr char16_t kDoc80[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178,
    0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

const char kHex[] = "0123456789ABCDEF";

[[noreturn]] void RangeError() { throw std::out_of_range("Index außerhalb des gültigen Bereichs."); }

}

// --- text helpers: the program's UTF-8 routines ---

void PdfAppendUtf8(std::string& AOut, char32_t ACodePoint) { Velmora::Core::AppendUtf8(AOut, ACodePoint); }

bool PdfIsValidUtf8(std::string_view s) { return Velmora::Core::IsValidUtf8(s); }

std::u32string PdfUtf8ToCodePoints(std::string_view s)
{
    std::u32string out;
    // A code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    size_t i = 0;
    char32_t c;
    while (Velmora::Core::NextCodePoint(s, i, c))
        out += c;
    return out;
}

std::u16string PdfUtf8ToUtf16(std::string_view s) { return Velmora::Core::Utf8ToUtf16(s); }

std::string PdfUtf16ToUtf8(std::u16string_view s) { return Velmora::Core::Utf16ToUtf8(s); }

bool PdfDocEncodeChar(char32_t AChar, uint8_t& AByte)
{
    // These code points equal their byte. The gaps, 0x18 to 0x1F and 0x80 to 0xA0, carry other
    // characters in PDFDocEncoding, so U+00A0, for example, matches nothing here or in the tables
    // and cannot be encoded.
    if (AChar <= 0x17 || (AChar >= 0x20 && AChar <= 0x7F) || (AChar >= 0xA1 && AChar <= 0xFF)) {
        AByte = static_cast<uint8_t>(AChar);
        return true;
    }
    // The placeholder at 0x1F is skipped, otherwise U+FFFD in a text would be written as the
    // undefined byte 0x9F.
    for (int i = 0; i < 33; ++i)
        if (i != 0x1F && kDoc80[i] == AChar) {
            AByte = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    for (int i = 0; i < 8; ++i)
        if (kDoc18[i] == AChar) {
            AByte = static_cast<uint8_t>(0x18 + i);
            return true;
        }
    return false;
}

// Decodes byte by byte and cannot fail: the undefined byte 0x9F becomes U+FFFD, and bytes outside
// the two tables stand for the code point of the same number.
std::string PdfDocDecode(const TBytes& ABytes)
{
    std::string out;
    out.reserve(ABytes.size());
    for (uint8_t b : ABytes) {
        char32_t c = b;
        if (b >= 0x80 && b <= 0xA0)
            c = kDoc80[b - 0x80];
        else if (b >= 0x18 && b <= 0x1F)
            c = kDoc18[b - 0x18];
        PdfAppendUtf8(out, c);
    }
    return out;
}

// Uses one byte per character if the whole text fits PDFDocEncoding. A single character that does
// not fit switches the entire string to big-endian UTF-16 with a byte-order mark, the form AsText
// recognizes.
TBytes PdfEncodeText(std::string_view AText)
{
    std::u32string cps = PdfUtf8ToCodePoints(AText);
    TBytes out;
    out.reserve(cps.size());
    bool all = true;
    for (char32_t c : cps) {
        uint8_t b;
        if (!PdfDocEncodeChar(c, b)) {
            all = false;
            break;
        }
        out.push_back(b);
    }
    if (all)
        return out;
    // Replaces the bytes collected so far. "A" followed by U+4E2D becomes FE FF 00 41 4E 2D.
    out.assign({0xFE, 0xFF});
    for (char16_t u : PdfUtf8ToUtf16(AText)) {
        out.push_back(static_cast<uint8_t>(u >> 8));
        out.push_back(static_cast<uint8_t>(u & 0xFF));
    }
    return out;
}

// Keeps only the low byte of each UTF-16 unit. This reverses PdfBytesToStr exactly for characters
// up to U+00FF; higher ones lose their upper byte, so U+0141 comes out as 0x41.
TBytes PdfStrToBytes(std::string_view AText)
{
    TBytes out;
    for (char16_t u : PdfUtf8ToUtf16(AText))
        out.push_back(static_cast<uint8_t>(u & 0xFF));
    return out;
}

std::string PdfBytesToStr(const TBytes& ABytes) { return PdfBytesToStr(ABytes, 0, static_cast<int64_t>(ABytes.size())); }

// Maps each byte to the code point of the same number, so bytes from 0x80 up take two bytes in the
// UTF-8 result. A start outside the data or a count of zero or less gives an empty string.
std::string PdfBytesToStr(const TBytes& ABytes, int64_t AStart, int64_t ACount)
{
    std::string out;
    if (AStart < 0 || ACount <= 0 || AStart >= static_cast<int64_t>(ABytes.size()))
        return out;
    // Clamped by subtraction, so even a count of INT64_MAX, meaning "to the end", cannot overflow.
    ACount = std::min<int64_t>(ACount, static_cast<int64_t>(ABytes.size()) - AStart);
    for (int64_t i = AStart; i < AStart + ACount; ++i)
        PdfAppendUtf8(out, ABytes[i]);
    return out;
}

bool PdfBytesEqual(const TBytes& A, const TBytes& B) { return A == B; }

// Rounds halves to the even neighbour (2.5 gives 2, 3.5 gives 4). NaN gives 0, and values too
// large for int64_t saturate.
int64_t PdfRoundEven(double v)
{
    if (std::isnan(v))
        return 0;
    double r = std::nearbyint(v); // the default rounding mode: halves to even
    // The limit lies a little below 2^63 (about 9.223e18), so the cast at the end only sees values
    // it can represent; casting one outside the range would be undefined.
    if (r >= 9.2e18)
        return INT64_MAX;
    if (r <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

// Escapes bytes, not characters: "A B" becomes "A#20B", and a two-byte UTF-8 character becomes two
// escapes. The leading slash is left to the caller.
std::string PdfEncodeName(std::string_view AName)
{
    std::string out;
    out.reserve(AName.size());
    for (char ch : AName) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and index kHex out of
        // bounds.
        auto b = static_cast<uint8_t>(ch);
        bool escape = b < 0x21 || b > 0x7E;
        switch (b) {
        case '#': case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
            escape = true;
            break;
        default:
            break;
        }
        if (escape) {
            out += '#';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

namespace {

// A whole number in fixed notation, every digit of its binary value.
std::string PdfFormatWholeNumber(double AValue)
{
    // The largest double has 309 digits before the point, so the buffer holds any finite value
    // with its sign.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::fixed, 0);
    std::string s(buf, res.ptr);
    // Negative zero would otherwise keep its sign.
    return s == "-0" ? "0" : s;
}

// A whole number in fixed notation with the fewest significant digits that read back as
// it, zeros after them (3.403E38 as 3403 and 35 zeros).
std::string PdfFormatShortestWholeNumber(double AValue)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::scientific);
    const std::string s(buf, res.ptr);
    const size_t e = s.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (s[i] >= '0' && s[i] <= '9')
            digits += s[i];
    // Parses the part after the 'e' with its sign, such as "+13".
    const long exponent = std::strtol(s.c_str() + e + 1, nullptr, 10);
    // The shortest digits reach past the decimal point here, so zero padding cannot express the
    // value and the exact formatter takes over.
    if (exponent < 0 || static_cast<size_t>(exponent) + 1 < digits.size())
        return PdfFormatWholeNumber(AValue);
    // An exponent of 13 means 14 digits before the point: 1.25e+13 has the digits 125 and gets 14
    // - 3 = 11 zeros.
    digits.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    return (AValue < 0 ? "-" : "") + digits;
}

}

// Writes a real without an exponent, which PDF syntax does not allow, rounded to six decimals with
// trailing zeros removed. NaN and infinities become 0.
std::string PdfFormatReal(double AValue)
{
    if (!std::isfinite(AValue))
        return "0";
    // Below this limit the value times a million stays under 9e18 and fits int64_t. Larger values
    // are rounded to whole numbers and take the path without scaling.
    if (std::fabs(AValue) >= 9e12)
        return PdfFormatShortestWholeNumber(std::nearbyint(AValue)) + ".0";
    int64_t s = PdfRoundEven(AValue * 1000000.0);
    // Covers everything that rounds to less than one millionth, so no "-0" is written.
    if (s == 0)
        return "0";
    uint64_t a = s < 0 ? static_cast<uint64_t>(-s) : static_cast<uint64_t>(s);
    std::string out = s < 0 ? "-" : "";
    out += std::to_string(a / 1000000);
    uint64_t f = a % 1000000;
    if (f != 0) {
        std::string frac = std::to_string(f);
        // Restores the leading zeros lost in the conversion. For -0.05, s is -50000 and f is
        // 50000; padded to "050000" and trimmed, it gives "-0.05".
        frac.insert(0, 6 - frac.size(), '0');
        while (!frac.empty() && frac.back() == '0')
            frac.pop_back();
        out += '.';
        out += frac;
    } else if (a / 1000000 > (s < 0 ? 2147483648u : 2147483647u)) {
        // A whole value beyond the 32-bit integer range keeps a decimal part so that it still
        // reads as a real: 2147483648 is written as "2147483648.0", while 2147483647 gets no
        // suffix.
        out += ".0";
    }
    return out;
}

// --- objects ---

std::string TpdfObject::ToPdfString()
{
    // No hooks are set on this output, so strings appear unencrypted and references keep their
    // stored numbers.
    TBytes bytes;
    TpdfOutput out(bytes);
    WriteTo(out);
    return std::string(bytes.begin(), bytes.end());
}

void TpdfNull::WriteTo(TpdfOutput& AOut) { AOut.WriteRaw("null"); }
void TpdfBool::WriteTo(TpdfOutput& AOut) { AOut.WriteRaw(FValue ? "true" : "false"); }

// Fills both fields. Beyond 2^53 FReal may be rounded, while FInt stays exact and is what WriteTo
// prints.
std::unique_ptr<TpdfNumber> TpdfNumber::CreateInt(int64_t AValue)
{
    auto n = std::make_unique<TpdfNumber>();
    n->FIsInt = true;
    n->FInt = AValue;
    n->FReal = static_cast<double>(AValue);
    return n;
}

std::unique_ptr<TpdfNumber> TpdfNumber::CreateReal(double AValue)
{
    auto n = std::make_unique<TpdfNumber>();
    n->FIsInt = false;
    n->FInt = 0;
    n->FReal = AValue;
    return n;
}

// A whole number held as a double: IsInt is not set for it, yet it is written without a decimal
// point. The text is optional and allocated only when given; it travels along with Clone.
std::unique_ptr<TpdfNumber> TpdfNumber::CreateLongInt(double AValue, std::string AText)
{
    auto n = CreateReal(AValue);
    n->FLongInt = true;
    if (!AText.empty())
        n->FLongText = std::make_unique<const std::string>(std::move(AText));
    return n;
}

const std::string& TpdfNumber::LongText() const
{
    // Gives the reference something lasting to point to when no text is stored.
    static const std::string none;
    return FLongText ? *FLongText : none;
}

TpdfObjectPtr TpdfNumber::Clone() const
{
    return FIsInt ? TpdfObjectPtr(CreateInt(FInt)) : FLongInt ? TpdfObjectPtr(CreateLongInt(FReal, LongText())) : TpdfObjectPtr(CreateReal(FReal));
}

void TpdfNumber::WriteTo(TpdfOutput& AOut)
{
    // The kind decides the form: 1e20 is written as 100000000000000000000 when it is a long
    // integer and with ".0" appended when it is a real.
    AOut.WriteRaw(FIsInt ? std::to_string(FInt) : FLongInt ? PdfFormatWholeNumber(std::nearbyint(FReal)) : PdfFormatReal(FReal));
}

std::unique_ptr<TpdfString> TpdfString::CreateText(std::string_view AText)
{
    return std::make_unique<TpdfString>(PdfEncodeText(AText), false);
}

// Takes the low byte of each UTF-16 unit without choosing an encoding or adding a mark, so it
// suits ASCII content; text for display goes through CreateText.
std::unique_ptr<TpdfString> TpdfString::FromAscii(std::string_view AText)
{
    return std::make_unique<TpdfString>(PdfStrToBytes(AText), false);
}

// The first bytes select the decoding: a UTF-16 mark in either byte order, a UTF-8 mark, or else
// PDFDocEncoding. The marks are not part of the result.
std::string TpdfString::AsText() const
{
    const TBytes& b = FBytes;
    if (b.size() >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
        bool be = b[0] == 0xFE;
        std::u16string u;
        // An odd byte at the end is ignored.
        for (size_t i = 2; i + 1 < b.size(); i += 2)
            u += static_cast<char16_t>(be ? (b[i] << 8 | b[i + 1]) : (b[i + 1] << 8 | b[i]));
        return PdfUtf16ToUtf8(u);
    }
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        std::string raw(b.begin() + 3, b.end());
        std::string out;
        for (char32_t c : PdfUtf8ToCodePoints(raw))
            PdfAppendUtf8(out, c);
        return out;
    }
    return PdfDocDecode(b);
}

void TpdfString::WriteTo(TpdfOutput& AOut)
{
    TBytes encrypted;
    const TBytes* data = &FBytes;
    // Encryption has to come before the choice between the literal and hexadecimal forms, because
    // that choice depends on the bytes actually written.
    if (AOut.EncryptString) {
        encrypted = AOut.EncryptString(FBytes);
        data = &encrypted;
    }
    size_t odd = 0;
    for (uint8_t b : *data)
        if (b < 0x20 || b > 0x7E)
            ++odd;
    std::string out;
    // A hexadecimal string costs two characters for every byte, an octal escape four for one.
    // Above a quarter of unprintable bytes hexadecimal is used: of 8 bytes, 2 unprintable ones
    // stay literal and 3 switch. An empty string is written as "()" unless FHex is set.
    if (FHex || odd * 4 > data->size()) {
        out.reserve(data->size() * 2 + 2);
        out += '<';
        for (uint8_t b : *data) {
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        out += '>';
    } else {
        out.reserve(data->size() + 2);
        out += '(';
        for (uint8_t b : *data) {
            switch (b) {
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            // Must be escaped, since a reader takes a bare carriage return in a literal string as
            // a line feed.
            case 0x0D: out += "\\r"; break;
            case '(': case ')': case '\\':
                out += '\\';
                out += static_cast<char>(b);
                break;
            default:
                if (b < 0x20 || b > 0x7E) {
                    // Always three octal digits, so a digit that follows is not absorbed: byte
                    // 0x01 and then '2' gives \0012.
                    out += '\\';
                    out += static_cast<char>('0' + (b >> 6));
                    out += static_cast<char>('0' + ((b >> 3) & 7));
                    out += static_cast<char>('0' + (b & 7));
                } else {
                    out += static_cast<char>(b);
                }
            }
        }
        out += ')';
    }
    AOut.WriteRaw(out);
}

void TpdfName::WriteTo(TpdfOutput& AOut)
{
    AOut.WriteByte('/');
    AOut.WriteRaw(PdfEncodeName(FValue));
}

void TpdfRef::WriteTo(TpdfOutput& AOut)
{
    // The hook works on copies, so the same reference can be written again under another
    // numbering.
    int32_t num = FNum, gen = FGen;
    if (AOut.MapRef)
        AOut.MapRef(num, gen);
    if (num < 0) {
        AOut.WriteRaw("null"); // the hook marked the target as not written
        return;
    }
    AOut.WriteRaw(std::to_string(num) + ' ' + std::to_string(gen) + " R");
}

// --- array ---

std::unique_ptr<TpdfArray> TpdfArray::FromNumbers(std::initializer_list<double> AValues)
{
    return FromNumbers(std::vector<double>(AValues));
}

std::unique_ptr<TpdfArray> TpdfArray::FromNumbers(const std::vector<double>& AValues)
{
    auto a = std::make_unique<TpdfArray>();
    for (double v : AValues) {
        // Whole values below 1e15 are exact in a double and fit int64_t, so they become integers:
        // 612.0 is written as 612, while 0.5 stays real.
        if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e15)
            a->Add(TpdfNumber::CreateInt(static_cast<int64_t>(v)));
        else
            a->Add(TpdfNumber::CreateReal(v));
    }
    return a;
}

TpdfObjectPtr TpdfArray::Clone() const
{
    auto a = std::make_unique<TpdfArray>();
    a->FItems.reserve(FItems.size());
    for (const auto& item : FItems)
        a->FItems.push_back(item->Clone());
    return a;
}

void TpdfArray::WriteTo(TpdfOutput& AOut)
{
    AOut.WriteByte('[');
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i)
            AOut.WriteByte(' ');
        FItems[i]->WriteTo(AOut);
    }
    AOut.WriteByte(']');
}

// Returns a borrowed pointer that is never null, and throws on a bad index; NumberAt returns its
// default instead.
TpdfObject* TpdfArray::Items(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RangeError();
    return FItems[AIndex].get();
}

// The returned pointer is borrowed. It survives growth of the array, as only the owning pointers
// move, and ends when the item is replaced or deleted.
TpdfObject* TpdfArray::Add(TpdfObjectPtr AObject)
{
    if (!AObject)
        AObject = std::make_unique<TpdfNull>();
    FItems.push_back(std::move(AObject));
    return FItems.back().get();
}

void TpdfArray::Insert(int AIndex, TpdfObjectPtr AObject)
{
    // An index equal to Count() is allowed and appends.
    if (AIndex < 0 || AIndex > Count())
        RangeError();
    if (!AObject)
        AObject = std::make_unique<TpdfNull>();
    FItems.insert(FItems.begin() + AIndex, std::move(AObject));
}

void TpdfArray::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        RangeError();
    FItems.erase(FItems.begin() + AIndex);
}

void TpdfArray::Put(int AIndex, TpdfObjectPtr AObject)
{
    if (AIndex < 0 || AIndex >= Count())
        RangeError();
    // The slot and the argument both own the object here. Assigning would delete it and leave the
    // slot dangling, so the argument gives up its claim.
    if (FItems[AIndex].get() == AObject.get()) {
        (void)AObject.release(); // the same object: nothing to free
        return;
    }
    FItems[AIndex] = AObject ? std::move(AObject) : std::make_unique<TpdfNull>();
}

// Passes ownership to the caller; later items move down one index.
TpdfObjectPtr TpdfArray::Extract(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        RangeError();
    TpdfObjectPtr p = std::move(FItems[AIndex]);
    FItems.erase(FItems.begin() + AIndex);
    return p;
}

TpdfArray& TpdfArray::AddInt(int64_t AValue)
{
    Add(TpdfNumber::CreateInt(AValue));
    return *this;
}

TpdfArray& TpdfArray::AddReal(double AValue)
{
    Add(TpdfNumber::CreateReal(AValue));
    return *this;
}

TpdfArray& TpdfArray::AddName(std::string AValue)
{
    Add(std::make_unique<TpdfName>(std::move(AValue)));
    return *this;
}

// Compares addresses, not contents: an equal clone is not found.
int TpdfArray::IndexOf(const TpdfObject* AObject) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == AObject)
            return static_cast<int>(i);
    return -1;
}

double TpdfArray::NumberAt(int AIndex, double ADefault) const
{
    if (AIndex < 0 || AIndex >= Count())
        return ADefault;
    auto* n = PdfAs<TpdfNumber>(FItems[AIndex].get());
    return n ? n->Value() : ADefault;
}

// --- dictionary ---

TpdfObjectPtr TpdfDict::Clone() const { return CloneDict(); }

std::unique_ptr<TpdfDict> TpdfDict::CloneDict() const
{
    auto d = std::make_unique<TpdfDict>();
    d->FEntries.reserve(FEntries.size());
    for (const auto& e : FEntries)
        d->FEntries.push_back({e.Key, e.Value->Clone()});
    // The clone holds its entries in the same order, so the copied positions remain valid without
    // rehashing.
    if (FIndex)
        d->FIndex = std::make_unique<TIndex>(*FIndex);
    return d;
}

void TpdfDict::WriteTo(TpdfOutput& AOut)
{
    AOut.WriteRaw("<<");
    // A signature dictionary's /Contents stays unencrypted (ISO 32000-1 §12.8.1).
    bool signature = Has("ByteRange") && Has("Contents");
    for (auto& e : FEntries) {
        AOut.WriteByte('/');
        AOut.WriteRaw(PdfEncodeName(e.Key));
        AOut.WriteByte(' ');
        if (signature && e.Key == "Contents") {
            // The hook is off for the whole value, including anything nested in it, and is
            // restored even if writing throws, so later strings on the same output are still
            // encrypted.
            TpdfStringEncryptor saved = std::move(AOut.EncryptString);
            AOut.EncryptString = nullptr;
            try {
                e.Value->WriteTo(AOut);
            } catch (...) {
                AOut.EncryptString = std::move(saved);
                throw;
            }
            AOut.EncryptString = std::move(saved);
        } else {
            e.Value->WriteTo(AOut);
        }
    }
    AOut.WriteRaw(">>");
}

const std::string& TpdfDict::Keys(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RangeError();
    return FEntries[AIndex].Key;
}

TpdfObject* TpdfDict::Values(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        RangeError();
    return FEntries[AIndex].Value.get();
}

int TpdfDict::IndexOf(std::string_view AKey) const
{
    // Open addressing with linear probing: slots hold positions in FEntries, -1 marks a free one.
    // The size is a power of two, so the mask replaces a modulo, and at least half the slots are
    // free, so the probe always reaches a match or a free slot.
    if (FIndex) {
        const TIndex& slots = *FIndex;
        const size_t mask = slots.size() - 1;
        for (size_t at = std::hash<std::string_view>{}(AKey) & mask;; at = (at + 1) & mask) {
            const int32_t position = slots[at];
            if (position < 0)
                return -1;
            if (FEntries[static_cast<size_t>(position)].Key == AKey)
                return position;
        }
    }
    // Without an index, a linear scan.
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Key == AKey)
            return static_cast<int>(i);
    return -1;
}

// Must run whenever entries change position, since the slots store positions. A dictionary of at
// most IndexedKeys entries drops its index.
void TpdfDict::Reindex()
{
    if (FEntries.size() <= IndexedKeys) {
        FIndex.reset();
        return;
    }
    // Grows to at least twice the entry count: 40 entries need 80 slots and get 128.
    size_t size = 16;
    while (size < 2 * FEntries.size())
        size *= 2;
    if (!FIndex)
        FIndex = std::make_unique<TIndex>();
    FIndex->assign(size, -1);
    for (size_t i = 0; i < FEntries.size(); ++i)
        IndexAdd(static_cast<int32_t>(i));
}

// Expects the entry to be in FEntries already, its key not yet indexed, and a free slot in the
// table.
void TpdfDict::IndexAdd(int32_t APosition)
{
    TIndex& slots = *FIndex;
    const size_t mask = slots.size() - 1;
    size_t at = std::hash<std::string_view>{}(FEntries[static_cast<size_t>(APosition)].Key) & mask;
    while (slots[at] >= 0)
        at = (at + 1) & mask;
    slots[at] = APosition;
}

// Moves the entries that AWhich accepts to the caller, who then owns their values, and closes the
// gaps in place; both groups keep their order. AWhich sees borrowed values and must not change
// this dictionary during the loop.
std::vector<TpdfDictEntry> TpdfDict::ExtractWhere(
    const std::function<bool(const std::string& AKey, TpdfObject* AValue)>& AWhich)
{
    std::vector<TpdfDictEntry> taken;
    size_t kept = 0;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        // With A, B, C and B taken, C is at i = 2 while kept is 1, so it moves to slot 1. Entries
        // already in place are not moved onto themselves.
        if (AWhich(FEntries[i].Key, FEntries[i].Value.get()))
            taken.push_back(std::move(FEntries[i]));
        else if (kept++ != i)
            FEntries[kept - 1] = std::move(FEntries[i]);
    }
    // Nothing moved, so the index is still right.
    if (taken.empty())
        return taken;
    // Cuts off the moved-from entries at the end.
    FEntries.resize(kept);
    Reindex();
    return taken;
}

void TpdfDict::Clear()
{
    FEntries.clear();
    FIndex.reset();
}

// A null result means the key is absent; a stored PDF null comes back as a TpdfNull object.
// References are returned as they are, not followed.
TpdfObject* TpdfDict::Get(std::string_view AKey) const
{
    int i = IndexOf(AKey);
    return i < 0 ? nullptr : FEntries[i].Value.get();
}

// An existing key keeps its position and only its value is replaced, which frees the old one; a
// new key goes at the end. The returned pointer is borrowed.
TpdfObject* TpdfDict::Put(std::string_view AKey, TpdfObjectPtr AValue)
{
    if (!AValue)
        AValue = std::make_unique<TpdfNull>();
    TpdfObject* raw = AValue.get();
    int i = IndexOf(AKey);
    if (i >= 0) {
        // Putting back the object already stored must not delete it, as in TpdfArray::Put.
        if (FEntries[i].Value.get() == raw)
            (void)AValue.release();
        else
            FEntries[i].Value = std::move(AValue);
    } else {
        FEntries.push_back({std::string(AKey), std::move(AValue)});
        // The entry is appended first because IndexAdd reads its key from FEntries. A table of 128
        // slots takes up to 64 entries; the 65th triggers a rebuild with 256.
        if (FIndex && 2 * FEntries.size() <= FIndex->size())
            IndexAdd(static_cast<int32_t>(FEntries.size() - 1));
        else if (FEntries.size() > IndexedKeys)
            Reindex();
    }
    return raw;
}

void TpdfDict::Remove(std::string_view AKey)
{
    (void)Extract(AKey);
}

// Hands the value to the caller, or returns null if the key is absent. The remaining entries keep
// their order.
TpdfObjectPtr TpdfDict::Extract(std::string_view AKey)
{
    int i = IndexOf(AKey);
    if (i < 0)
        return nullptr;
    TpdfObjectPtr p = std::move(FEntries[i].Value);
    FEntries.erase(FEntries.begin() + i);
    // The entries after it moved down one place (a cost in proportion to what the erase
    // moved).
    if (FIndex)
        Reindex();
    return p;
}

void TpdfDict::PutInt(std::string_view AKey, int64_t AValue) { Put(AKey, TpdfNumber::CreateInt(AValue)); }
void TpdfDict::PutReal(std::string_view AKey, double AValue) { Put(AKey, TpdfNumber::CreateReal(AValue)); }
void TpdfDict::PutName(std::string_view AKey, std::string AValue) { Put(AKey, std::make_unique<TpdfName>(std::move(AValue))); }
void TpdfDict::PutBool(std::string_view AKey, bool AValue) { Put(AKey, std::make_unique<TpdfBool>(AValue)); }
void TpdfDict::PutText(std::string_view AKey, std::string_view AText) { Put(AKey, TpdfString::CreateText(AText)); }
void TpdfDict::PutRef(std::string_view AKey, int32_t ANum, int32_t AGen) { Put(AKey, std::make_unique<TpdfRef>(ANum, AGen)); }

// A value of another type counts as missing, as in the getters below. That includes references, so
// an indirect value gives the default unless the caller resolves it first.
std::string TpdfDict::NameValue(std::string_view AKey, std::string_view ADefault) const
{
    auto* n = PdfAs<TpdfName>(Get(AKey));
    return n ? n->Value() : std::string(ADefault);
}

int64_t TpdfDict::IntValue(std::string_view AKey, int64_t ADefault) const
{
    auto* n = PdfAs<TpdfNumber>(Get(AKey));
    if (!n)
        return ADefault;
    // A real is rounded with halves to even, so 2.5 gives 2.
    return n->IsInt() ? n->IntValue() : PdfRoundEven(n->Value());
}

double TpdfDict::NumberValue(std::string_view AKey, double ADefault) const
{
    auto* n = PdfAs<TpdfNumber>(Get(AKey));
    return n ? n->Value() : ADefault;
}

bool TpdfDict::BoolValue(std::string_view AKey, bool ADefault) const
{
    auto* b = PdfAs<TpdfBool>(Get(AKey));
    return b ? b->Value() : ADefault;
}

// Accepts a string, decoded by AsText, or a name, returned as stored.
std::string TpdfDict::TextValue(std::string_view AKey, std::string_view ADefault) const
{
    TpdfObject* v = Get(AKey);
    if (auto* s = PdfAs<TpdfString>(v))
        return s->AsText();
    if (auto* n = PdfAs<TpdfName>(v))
        return n->Value();
    return std::string(ADefault);
}

// --- stream ---

TpdfStream::TpdfStream(std::unique_ptr<TpdfDict> ADict, TBytes AData)
    : FDict(ADict ? std::move(ADict) : std::make_unique<TpdfDict>())
    , FData(std::move(AData))
{
}

// Copies the dictionary and the data, so the clone shares nothing with the original.
TpdfObjectPtr TpdfStream::Clone() const { return std::make_unique<TpdfStream>(FDict->CloneDict(), FData); }

void TpdfStream::WriteTo(TpdfOutput& AOut)
{
    TBytes encrypted;
    const TBytes* data = &FData;
    if (AOut.EncryptStream) {
        encrypted = AOut.EncryptStream(FData);
        data = &encrypted;
    }
    // Set after encryption, which can change the size, and before the dictionary is written. This
    // changes the stream's own dictionary and replaces any earlier Length, a reference included.
    FDict->PutInt("Length", static_cast<int64_t>(data->size()));
    FDict->WriteTo(AOut);
    AOut.WriteRaw("\nstream\n");
    AOut.WriteBytes(*data);
    AOut.WriteRaw("\nendstream");
}

// Appends part of a buffer. A start outside it or a count of zero or less writes nothing, and a
// count past the end is cut to what is there.
void TpdfOutput::WriteBytes(const TBytes& ABytes, int64_t AStart, int64_t ACount)
{
    if (ACount <= 0 || AStart < 0 || AStart >= static_cast<int64_t>(ABytes.size()))
        return;
    ACount = std::min<int64_t>(ACount, static_cast<int64_t>(ABytes.size()) - AStart);
    FStream.insert(FStream.end(), ABytes.begin() + AStart, ABytes.begin() + AStart + ACount);
}

}
