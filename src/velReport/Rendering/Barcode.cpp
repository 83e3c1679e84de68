/*
 * Turns text into barcodes: one-dimensional symbols become strings of '1' (bar) and '0' (space)
 * modules, and QR codes become a square matrix of dark and light cells. VrEncodeBarcode1D picks
 * the symbology, normalises the text, completes or verifies check digits and fills in the
 * human-readable line, while the Encode functions below it expect input that has already been
 * checked. VrEncodeQrChoice runs the QR path in a fixed order: mode, version, bit stream, error
 * correction blocks, function patterns, data placement, mask. Input that cannot be encoded ends in
 * an EvrBarcodeError raised through BarcodeRefuse. The only state shared between calls is the pair
 * of Galois field tables, filled once on first use.
 */
#include "velReport/Rendering/Barcode.h"

#include "velReport/Rendering/BarcodeData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace velReport {

namespace {

// The whole UTF-8 sequence that starts at AAt (one byte when it is not a valid lead byte).
std::string BarcodeCharAt(const std::string& AText, size_t AAt)
{
    // Used to quote an offending character in error messages, so it has to cope with broken UTF-8.
    // A stray continuation byte comes back alone, and a sequence cut short by the end of the text
    // or by a non-continuation byte comes back as far as it was intact.
    const unsigned char lead = static_cast<unsigned char>(AText[AAt]);
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8)
        length = 4;
    else if (lead >= 0xE0)
        length = lead < 0xF0 ? 3 : 1;
    else if (lead >= 0xC0)
        length = 2;
    // Keeps the loop below inside the string when the lead byte promises more bytes than are left.
    length = std::min(length, AText.size() - AAt);
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(AText[AAt + i]) & 0xC0) != 0x80)
            return AText.substr(AAt, i);
    return AText.substr(AAt, length);
}

bool BarcodeIsDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

bool BarcodeIsBlank(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n';
}

// Strips the ends only. A blank between digits stays and is refused later by the digit check; a
// text of nothing but blanks becomes empty.
std::string BarcodeTrimBlanks(const std::string& AText)
{
    size_t first = 0, last = AText.size();
    while (first < last && BarcodeIsBlank(AText[first]))
        ++first;
    while (last > first && BarcodeIsBlank(AText[last - 1]))
        --last;
    return AText.substr(first, last - first);
}

// "%s"-style message pieces: the parts joined around the given values.
[[noreturn]] void BarcodeRefuse(const std::string& AMessage)
{
    throw EvrBarcodeError(AMessage);
}

// Right-hand EAN digits are the bitwise complement of the L pattern: digit 0 is 0001101 as L and
// 1110010 as R. ADigit must be 0 to 9, as it indexes the table directly.
std::string EanRPattern(int ADigit)
{
    std::string pattern = VrEanLPatterns[ADigit];
    for (char& module : pattern)
        module = module == '1' ? '0' : '1';
    return pattern;
}

// The G pattern is the R pattern read backwards, so digit 0 gives 0100111. Deriving both from the
// L table means there is only one table to keep correct.
std::string EanGPattern(int ADigit)
{
    std::string pattern = EanRPattern(ADigit);
    std::reverse(pattern.begin(), pattern.end());
    return pattern;
}

} // namespace

// ---- Helpers ---------------------------------------------------------------------------

bool VrIsAllDigits(const std::string& AText)
{
    // An empty text counts as not numeric, so callers that demand digits also refuse empty input
    // through this test.
    return !AText.empty() && std::all_of(AText.begin(), AText.end(), BarcodeIsDigit);
}

// APosition is 1-based. A position below 1 or past the end gives 0; for "AB1234" position 3 gives
// 4.
int VrDigitRunLength(const std::string& AText, int APosition)
{
    if (APosition < 1)
        return 0;
    int count = 0;
    for (size_t at = static_cast<size_t>(APosition - 1); at < AText.size() && BarcodeIsDigit(AText[at]); ++at)
        ++count;
    return count;
}

// Marks the modules that belong to guard bars, with one mask character per module. Ranges are
// 1-based and inclusive, and the parts that fall outside the string are ignored.
std::string VrGuardMask(const std::string& AModules, const std::vector<std::pair<int, int>>& ARanges)
{
    std::string mask(AModules.size(), '0');
    for (const auto& [first, last] : ARanges)
        for (int at = std::max(first, 1); at <= last && at <= static_cast<int>(mask.size()); ++at)
            mask[static_cast<size_t>(at - 1)] = '1';
    return mask;
}

// Weights run 3, 1, 3, 1 from the rightmost digit, so the same function serves every length used
// here. ADigits must exclude the check digit and hold digits only.
int VrMod10CheckDigit(const std::string& ADigits)
{
    int sum = 0;
    int weight = 3;
    for (auto it = ADigits.rbegin(); it != ADigits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    // The outer modulo matters when the sum is already a multiple of ten: "1234567" sums to 60,
    // the inner step gives 10, and the result must be 0.
    return (10 - sum % 10) % 10;
}

// ALength is the full length including the check digit. With ALength 8, "1234567" comes back as
// "12345670", an eight-digit text comes back unchanged if its last digit fits, and other lengths
// are refused. AName only labels the error messages.
std::string VrCompleteCheckDigit(const std::string& AText, int ALength, const std::string& AName)
{
    const std::string digits = BarcodeTrimBlanks(AText);
    if (!VrIsAllDigits(digits))
        BarcodeRefuse(AName + ": nur Ziffern erlaubt.");
    const int count = static_cast<int>(digits.size());
    if (count == ALength - 1)
        return digits + static_cast<char>('0' + VrMod10CheckDigit(digits));
    if (count != ALength)
        BarcodeRefuse(AName + ": " + std::to_string(ALength - 1) + " oder " + std::to_string(ALength) + " Ziffern erwartet.");
    const int check = VrMod10CheckDigit(digits.substr(0, digits.size() - 1));
    if (digits.back() - '0' != check)
        BarcodeRefuse(AName + ": Prüfziffer falsch (richtig wäre " + std::to_string(check) + ").");
    return digits;
}

// ---- Code 128 and GS1-128 --------------------------------------------------------------

std::vector<int> VrEncodeCode128(const std::string& AText, bool AGs1)
{
    // Checked up front so that the encoding loop deals with 7-bit characters only and each one has
    // a place in set A or set B.
    for (size_t at = 0; at < AText.size(); ++at)
        if (static_cast<unsigned char>(AText[at]) >= 128)
            BarcodeRefuse("Code 128: Zeichen \"" + BarcodeCharAt(AText, at) + "\" ist nicht darstellbar (nur ASCII).");
    const int length = static_cast<int>(AText.size());
    const int leading = VrDigitRunLength(AText, 1);
    enum { setA, setB, setC } current;
    // Set C packs two digits into one symbol, so it is chosen first when the text opens with at
    // least four digits, when it consists of just two or three digits, or when GS1 data opens with
    // a pair. Otherwise a leading control character needs set A, and everything else, including
    // empty text, starts in set B.
    if (leading >= 4 || ((length == 2 || length == 3) && leading == length) || (AGs1 && leading >= 2))
        current = setC;
    else if (length > 0 && static_cast<unsigned char>(AText[0]) < 32)
        current = setA;
    else
        current = setB;
    std::vector<int> values;
    // The start symbol must come first because it tells the reader which set applies;
    // VrCode128Modules also relies on it being at index 0 for the checksum.
    values.push_back(current == setA ? 103 : current == setB ? 104 : 105);
    // Value 102 is FNC1. Directly after the start symbol it marks the barcode as GS1-128.
    if (AGs1)
        values.push_back(102);
    auto encodeAB = [&](unsigned char AChar) {
        // Sets A and B agree on characters 32 to 95, so 'A' (65) is 33 in both. Only control
        // characters differ: a tab (9) is 73 in set A. The caller must have switched to a set that
        // contains the character.
        values.push_back(current == setA && AChar < 32 ? AChar + 64 : AChar - 32);
    };
    size_t at = 0;
    while (at < AText.size()) {
        const unsigned char c = static_cast<unsigned char>(AText[at]);
        // Byte 1 is the field separator written by VrParseGs1Text and is sent as FNC1, which has
        // the same value in all three sets, so no switch is needed. It is therefore never encoded
        // as a control character.
        if (c == 1) {
            values.push_back(102);
            ++at;
            continue;
        }
        // When no digit pair is left, only the switch symbol is written and the position stays
        // put; the next pass encodes the character in the new set. A single remaining digit goes
        // to set B and cannot bounce back, because returning to set C takes a run of at least
        // four.
        if (current == setC) {
            if (at + 1 < AText.size() && BarcodeIsDigit(AText[at]) && BarcodeIsDigit(AText[at + 1])) {
                values.push_back((AText[at] - '0') * 10 + (AText[at + 1] - '0'));
                at += 2;
            } else if (c < 32) {
                values.push_back(101);
                current = setA;
            } else {
                values.push_back(100);
                current = setB;
            }
            continue;
        }
        const int run = VrDigitRunLength(AText, static_cast<int>(at) + 1);
        // Going to set C costs a switch symbol and often another one to return, so it is done for
        // six or more digits, or for four or more when they end the text.
        if (run >= 4 && (run >= 6 || at + static_cast<size_t>(run) == AText.size())) {
            // An odd run gives up its first digit to the current set so that the rest pairs up.
            // "AB12345" becomes 104, 33, 34, 17, 99, 23, 45.
            if (run % 2 == 1) {
                encodeAB(c);
                ++at;
            }
            values.push_back(99);
            current = setC;
            continue;
        }
        // Control characters exist only in set A, and characters from 96 up, such as lower-case
        // letters, only in set B. Everything between stays in the current set.
        if (current == setB && c < 32) {
            values.push_back(101);
            current = setA;
        } else if (current == setA && c >= 96) {
            values.push_back(100);
            current = setB;
        }
        encodeAB(c);
        ++at;
    }
    return values;
}

// Expects the start symbol first and adds the check symbol and stop pattern itself. The start
// value and the first value after it both have weight 1, then the weights rise by one: for 104, 33
// the sum is 137 and the check symbol is 137 % 103 = 34.
std::string VrCode128Modules(const std::vector<int>& AValues)
{
    std::string modules;
    int check = 0;
    for (size_t i = 0; i < AValues.size(); ++i) {
        check += i == 0 ? AValues[i] : static_cast<int>(i) * AValues[i];
        modules += VrCode128Patterns[static_cast<size_t>(AValues[i])];
    }
    modules += VrCode128Patterns[static_cast<size_t>(check % 103)];
    modules += VrCode128Stop;
    return modules;
}

// Gives the number of data characters after an application identifier of fixed length, or -1 for
// the rest. The -1 also tells VrParseGs1Text that the element needs a separator if another one
// follows.
int VrGs1AiLength(const std::string& AAi)
{
    if (AAi == "00")
        return 18;
    if (AAi == "01" || AAi == "02")
        return 14;
    if (AAi == "11" || AAi == "12" || AAi == "13" || AAi == "15" || AAi == "16" || AAi == "17")
        return 6;
    if (AAi == "20")
        return 2;
    if (AAi.size() == 4 && AAi[0] == '3' && AAi[1] >= '1' && AAi[1] <= '6')
        return 6;
    if (AAi.size() == 3 && AAi[0] == '4' && AAi[1] == '1')
        return 13;
    return -1;
}

// Returns two forms of the same data: first the string to encode, without brackets but with
// separators, then the bracketed text for printing. Elements are collected before either is built,
// since a separator depends on whether another element follows.
std::pair<std::string, std::string> VrParseGs1Text(const std::string& AText)
{
    struct Element {
        std::string Ai;
        std::string Data;
    };
    std::vector<Element> elements;
    size_t at = 0;
    while (at < AText.size()) {
        if (AText[at] != '(')
            BarcodeRefuse("GS1-128: Anwendungsbezeichner in Klammern erwartet, z. B. \"(01)…\".");
        const size_t close = AText.find(')', at);
        if (close == std::string::npos)
            BarcodeRefuse("GS1-128: \")\" fehlt.");
        const std::string ai = AText.substr(at + 1, close - at - 1);
        if (ai.size() < 2 || ai.size() > 4 || !VrIsAllDigits(ai))
            BarcodeRefuse("GS1-128: ungültiger Anwendungsbezeichner \"" + ai + "\".");
        // The data reaches up to the next opening bracket, so an opening bracket can never be part
        // of the data itself.
        size_t end = AText.find('(', close + 1);
        if (end == std::string::npos)
            end = AText.size();
        std::string data = AText.substr(close + 1, end - close - 1);
        const int fixed = VrGs1AiLength(ai);
        if (fixed >= 0 && static_cast<int>(data.size()) != fixed)
            BarcodeRefuse("GS1-128: (" + ai + ") erwartet " + std::to_string(fixed) + " Zeichen.");
        elements.push_back({ai, std::move(data)});
        // The position now sits on the next '(' or at the end of the text, so the loop advances
        // with each element and finishes.
        at = end;
    }
    if (elements.empty())
        BarcodeRefuse("GS1-128: keine Daten.");
    std::string code, human;
    for (size_t i = 0; i < elements.size(); ++i) {
        code += elements[i].Ai + elements[i].Data;
        // A reader cannot tell where a variable-length field ends, so a separator follows it
        // unless it is the last one. "(10)AB(17)251231" becomes 10AB, byte 1, 17251231; with the
        // two elements swapped no separator is written.
        if (i + 1 < elements.size() && VrGs1AiLength(elements[i].Ai) < 0)
            code += '\x01';
        human += "(" + elements[i].Ai + ")" + elements[i].Data;
    }
    return {code, human};
}

// ---- EAN, UPC, ITF ---------------------------------------------------------------------

TvrBarcode1D VrEncodeEan13(const std::string& ADigits13)
{
    TvrBarcode1D symbol;
    // The first of the 13 digits gets no bars of its own. It selects the row of L and G patterns
    // for the next six digits, and a reader recovers it from that mix. Exactly 13 digits are
    // required, as VrCompleteCheckDigit delivers.
    const int first = ADigits13[0] - '0';
    std::string modules = "101";
    for (int i = 1; i <= 6; ++i) {
        const int digit = ADigits13[static_cast<size_t>(i)] - '0';
        modules += VrEan13Parity[static_cast<size_t>(first)][i - 1] == 'L' ? std::string(VrEanLPatterns[static_cast<size_t>(digit)]) : EanGPattern(digit);
    }
    modules += "01010";
    for (int i = 7; i <= 12; ++i)
        modules += EanRPattern(ADigits13[static_cast<size_t>(i)] - '0');
    modules += "101";
    symbol.Modules = modules;
    // The positions follow from the layout 3 + 6 * 7 + 5 + 6 * 7 + 3 = 95 modules: the centre
    // guard starts after 45 modules, at 46. They must move along with any change to the module
    // string.
    symbol.Guards = VrGuardMask(modules, {{1, 3}, {46, 50}, {93, 95}});
    symbol.HumanLeft = ADigits13.substr(0, 1);
    symbol.Human = ADigits13.substr(1, 12);
    return symbol;
}

// Same construction with four digits on each side and no parity trick, so the left half uses L
// patterns only. The layout is 3 + 28 + 5 + 28 + 3 = 67 modules, which puts the centre guard at 32
// to 36.
TvrBarcode1D VrEncodeEan8(const std::string& ADigits8)
{
    TvrBarcode1D symbol;
    std::string modules = "101";
    for (int i = 0; i < 4; ++i)
        modules += VrEanLPatterns[static_cast<size_t>(ADigits8[static_cast<size_t>(i)] - '0')];
    modules += "01010";
    for (int i = 4; i < 8; ++i)
        modules += EanRPattern(ADigits8[static_cast<size_t>(i)] - '0');
    modules += "101";
    symbol.Modules = modules;
    symbol.Guards = VrGuardMask(modules, {{1, 3}, {32, 36}, {65, 67}});
    symbol.Human = ADigits8;
    return symbol;
}

// Digits are taken in pairs, the first drawn in the bars and the second in the spaces between
// them. The count must be even, because the loop skips an unpaired last digit; callers pad or fix
// the length beforehand.
std::string VrEncodeItf(const std::string& ADigits)
{
    std::string modules = "1010";
    for (size_t i = 0; i + 1 < ADigits.size(); i += 2) {
        const char* bars = VrItfPatterns[static_cast<size_t>(ADigits[i] - '0')];
        const char* spaces = VrItfPatterns[static_cast<size_t>(ADigits[i + 1] - '0')];
        // Bar and space elements alternate, and a wide element is three modules against one for a
        // narrow one.
        for (int e = 0; e < 5; ++e) {
            modules += bars[e] == 'W' ? "111" : "1";
            modules += spaces[e] == 'W' ? "000" : "0";
        }
    }
    modules += "11101";
    return modules;
}

// ---- Dispatch --------------------------------------------------------------------------

TvrBarcode1D VrEncodeBarcode1D(TvrBarcodeType ABarcodeType, const std::string& AText)
{
    TvrBarcode1D symbol;
    switch (ABarcodeType) {
    case btCode128:
        if (AText.empty())
            BarcodeRefuse("Code 128: keine Daten.");
        symbol.Modules = VrCode128Modules(VrEncodeCode128(AText, false));
        symbol.Human = AText;
        return symbol;
    case btGs1_128: {
        std::string compact;
        // Spaces are dropped so that the text may be typed in groups. This also removes spaces
        // inside the data, before field lengths are checked.
        for (char c : AText)
            if (c != ' ')
                compact += c;
        auto [code, human] = VrParseGs1Text(compact);
        symbol.Modules = VrCode128Modules(VrEncodeCode128(code, true));
        symbol.Human = human;
        return symbol;
    }
    case btCode39: {
        std::string upper = AText;
        // Basic Code 39 has no lower-case letters, so ASCII letters are raised instead of refused,
        // and the printed text shows the raised form.
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        if (upper.empty())
            BarcodeRefuse("Code 39: keine Daten.");
        // The extra narrow space separates characters. Each character is self-contained in Code
        // 39, so the same gap follows every data character, but none follows the closing
        // start/stop pattern.
        std::string modules = std::string(VrCode39StartStop) + "0";
        for (size_t at = 0; at < upper.size(); ++at) {
            // strchr would match the string terminator for a zero byte and yield an index past the
            // last character, so zero is excluded first.
            const char* found = upper[at] != '\0' ? std::strchr(VrCode39Chars, upper[at]) : nullptr;
            if (found == nullptr)
                BarcodeRefuse("Code 39: Zeichen \"" + BarcodeCharAt(upper, at) + "\" ist nicht darstellbar.");
            const char* pattern = VrCode39Patterns[static_cast<size_t>(found - VrCode39Chars)];
            // Nine elements alternate, starting and ending with a bar, so even positions are bars.
            for (int e = 0; e < 9; ++e) {
                const char module = e % 2 == 0 ? '1' : '0';
                modules.append(pattern[e] == 'W' ? 3 : 1, module);
            }
            modules += "0";
        }
        modules += VrCode39StartStop;
        symbol.Modules = modules;
        symbol.Human = "*" + upper + "*";
        return symbol;
    }
    case btEan13:
        return VrEncodeEan13(VrCompleteCheckDigit(AText, 13, "EAN-13"));
    case btEan8:
        return VrEncodeEan8(VrCompleteCheckDigit(AText, 8, "EAN-8"));
    case btUpcA: {
        const std::string digits = VrCompleteCheckDigit(AText, 12, "UPC-A");
        // UPC-A is an EAN-13 with a leading zero. The zero adds nothing to the weighted sum, so
        // the check digit computed for 12 digits stays valid. The printed digits are then
        // redistributed as 1, 10 and 1, replacing the EAN-13 split.
        symbol = VrEncodeEan13("0" + digits);
        symbol.HumanLeft = digits.substr(0, 1);
        symbol.Human = digits.substr(1, 10);
        symbol.HumanRight = digits.substr(11, 1);
        return symbol;
    }
    case btItf: {
        std::string digits = BarcodeTrimBlanks(AText);
        if (!VrIsAllDigits(digits))
            BarcodeRefuse("Interleaved 2 of 5: nur Ziffern erlaubt.");
        // Pairs need an even count, and a zero in front keeps the numeric value: "123" is encoded
        // and printed as "0123".
        if (digits.size() % 2 == 1)
            digits = "0" + digits;
        symbol.Modules = VrEncodeItf(digits);
        symbol.Human = digits;
        return symbol;
    }
    case btItf14: {
        const std::string digits = VrCompleteCheckDigit(AText, 14, "ITF-14");
        symbol.Modules = VrEncodeItf(digits);
        symbol.Human = digits;
        return symbol;
    }
    default:
        // BarcodeRefuse never returns, which is why no return statement follows the switch.
        BarcodeRefuse("Kein eindimensionaler Code.");
    }
}

// ---- QR code ---------------------------------------------------------------------------

void TBits::Append(uint32_t AValue, int ABitCount)
{
    // Writes the lowest ABitCount bits, highest first. Data gains a zero byte whenever Count
    // reaches a multiple of eight, so it always holds just enough bytes for Count bits and unused
    // low bits stay 0. Append(5, 4) writes 0101.
    for (int i = ABitCount - 1; i >= 0; --i) {
        if (Count % 8 == 0)
            Data.push_back(0);
        if ((AValue >> i) & 1u)
            Data.back() = static_cast<uint8_t>(Data.back() | (0x80u >> (Count % 8)));
        ++Count;
    }
}

namespace {

// Powers of 2 in the 256-element field and their logarithms, which turn multiplication into an
// addition. Exp is doubled in length so that the sum of two logarithms, at most 254 + 254 = 508,
// needs no modulo.
struct QrGalois {
    uint8_t Exp[512];
    uint8_t Log[256];
};
QrGalois QrField;
std::once_flag QrFieldOnce;

// The position of a character is its value in alphanumeric mode, 0 to 44, so the order must not
// change.
const char* const QrAlphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
// Two-bit level codes for the format information, indexed by the TvrQrLevel value. They do not
// follow the order of the levels, hence the table.
constexpr int QrLevelCode[4] = {1, 0, 3, 2};

// The matrix being built, row by row in one flat array per layer (1 dark / function).
struct QrWork {
    int Size = 0;
    std::vector<uint8_t> Modules;
    // Marks cells that belong to fixed patterns or reserved areas. Data placement and masking both
    // skip them.
    std::vector<uint8_t> Function;

    size_t At(int ARow, int AColumn) const { return static_cast<size_t>(ARow) * static_cast<size_t>(Size) + static_cast<size_t>(AColumn); }
    // Draws a cell and reserves it in one step, so a pattern drawn this way cannot be overwritten
    // by data or flipped by a mask.
    void Set(int ARow, int AColumn, bool ADark)
    {
        Modules[At(ARow, AColumn)] = ADark;
        Function[At(ARow, AColumn)] = 1;
    }
};

// Declared early because VrQrPenalty uses it ahead of its definition.
int QrFlatPenalty(const std::vector<uint8_t>& AModules, int ASize);

// Writes level and mask as a 15-bit BCH code, twice, so that one damaged copy does not lose them.
// The final XOR prevents a blank strip: level code 0 with mask 0 would otherwise give fifteen zero
// bits.
void QrDrawFormat(QrWork& AWork, TvrQrLevel ALevel, int AMask)
{
    const uint32_t bits = VrBchEncode(static_cast<uint32_t>(QrLevelCode[ALevel] * 8 + AMask), 1335, 5, 15) ^ 21522u;
    auto bit = [&](int I) { return ((bits >> I) & 1u) != 0; };
    const int s = AWork.Size;
    for (int i = 0; i <= 5; ++i)
        AWork.Set(i, 8, bit(i));
    // These three bits step around the corner at (8, 8) and skip row 6 and column 6, which hold
    // the timing patterns.
    AWork.Set(7, 8, bit(6));
    AWork.Set(8, 8, bit(7));
    AWork.Set(8, 7, bit(8));
    for (int i = 9; i <= 14; ++i)
        AWork.Set(8, 14 - i, bit(i));
    for (int i = 0; i <= 7; ++i)
        AWork.Set(8, s - 1 - i, bit(i));
    for (int i = 8; i <= 14; ++i)
        AWork.Set(s - 15 + i, 8, bit(i));
    // This cell is dark in every QR code and carries no format bit.
    AWork.Set(s - 8, 8, true);
}

// Must run before data placement, which depends on the finished Function layer. AVersion has to
// match AWork.Size.
void QrDrawFunctionPatterns(QrWork& AWork, int AVersion)
{
    const int s = AWork.Size;
    for (int i = 8; i <= s - 9; ++i) {
        AWork.Set(6, i, i % 2 == 0);
        AWork.Set(i, 6, i % 2 == 0);
    }
    const int centres[3][2] = {{3, 3}, {3, s - 4}, {s - 4, 3}};
    for (const auto& centre : centres)
        for (int dr = -4; dr <= 4; ++dr)
            for (int dc = -4; dc <= 4; ++dc) {
                const int r = centre[0] + dr, c = centre[1] + dc;
                if (r < 0 || c < 0 || r >= s || c >= s)
                    continue;
                // Distance counts square rings around the centre: 0 and 1 form the dark core, 2
                // the light ring, 3 the dark frame, and 4 the light separator. The part of the
                // separator beyond the symbol edge is cut off by the test above.
                const int distance = std::max(std::abs(dr), std::abs(dc));
                AWork.Set(r, c, distance != 2 && distance != 4);
            }
    const auto& align = VrQrAlignmentCentres(AVersion);
    for (uint8_t rowCentre : align) {
        for (uint8_t columnCentre : align) {
            // Zero entries are unused slots in the list of centres.
            if (rowCentre == 0 || columnCentre == 0)
                continue;
            const int small = std::min(rowCentre, columnCentre), large = std::max(rowCentre, columnCentre);
            // Skips the three combinations that would land on finder patterns. Version 2 has size
            // 25 and centres 6 and 18: (6, 6) is top left, (6, 18) and (18, 6) meet 18 >= 16, and
            // only (18, 18) is drawn.
            if (large <= 8 || (small <= 8 && large >= s - 9))
                continue;
            for (int dr = -2; dr <= 2; ++dr)
                for (int dc = -2; dc <= 2; ++dc)
                    AWork.Set(rowCentre + dr, columnCentre + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
        }
    }
    // Format areas, drawn for real once the mask is known.
    for (int i = 0; i <= 8; ++i) {
        // Only reserved here, without a colour. If these cells were left free, data bits would be
        // placed in them and then lost under the format bits.
        AWork.Function[AWork.At(8, i)] = 1;
        AWork.Function[AWork.At(i, 8)] = 1;
    }
    for (int i = 0; i < 8; ++i) {
        AWork.Function[AWork.At(8, s - 1 - i)] = 1;
        AWork.Function[AWork.At(s - 1 - i, 8)] = 1;
    }
    // From version 7 on, the version number itself is stored as an 18-bit BCH code, in two
    // mirrored blocks of 3 by 6 cells beside the top right and bottom left finders.
    if (AVersion >= 7) {
        const uint32_t bits = VrBchEncode(static_cast<uint32_t>(AVersion), 7973, 6, 18);
        for (int i = 0; i < 18; ++i) {
            const bool dark = ((bits >> i) & 1u) != 0;
            AWork.Set(s - 11 + i % 3, i / 3, dark);
            AWork.Set(i / 3, s - 11 + i % 3, dark);
        }
    }
}

// Width of the character count field, which grows at versions 10 and 27. Numeric mode uses 10, 12
// or 14 bits, alphanumeric 9, 11 or 13, and byte mode 8 or 16.
int QrCountBits(int AMode, int AVersion)
{
    const int band = AVersion <= 9 ? 0 : AVersion <= 26 ? 1 : 2;
    if (AMode == 1)
        return 10 + 2 * band;
    if (AMode == 2)
        return 9 + 2 * band;
    return band == 0 ? 8 : 16;
}

} // namespace

// Can be called repeatedly and from several threads; call_once fills the tables a single time and
// makes other callers wait until they are complete.
void VrInitGaloisTables()
{
    std::call_once(QrFieldOnce, [] {
        int value = 1;
        for (int i = 0; i < 255; ++i) {
            QrField.Exp[i] = static_cast<uint8_t>(value);
            QrField.Log[value] = static_cast<uint8_t>(i);
            value <<= 1;
            // Reduces by the field polynomial 285 as soon as the value leaves eight bits: 128
            // doubled is 256, which becomes 256 ^ 285 = 29.
            if (value & 0x100)
                value ^= 285;
        }
        for (int i = 255; i < 512; ++i)
            QrField.Exp[i] = QrField.Exp[i - 255];
        // Zero has no logarithm. The entry is only a filler, and VrGfMultiply handles zero before
        // looking it up.
        QrField.Log[0] = 0;
    });
}

uint8_t VrGfMultiply(uint8_t A, uint8_t B)
{
    if (A == 0 || B == 0)
        return 0;
    VrInitGaloisTables();
    return QrField.Exp[QrField.Log[A] + QrField.Log[B]];
}

// Returns the AEccCount error correction codewords for one block, as the remainder of a polynomial
// division. AEccCount must be at least 1.
std::vector<uint8_t> VrReedSolomon(const std::vector<uint8_t>& ABlock, int AEccCount)
{
    VrInitGaloisTables();
    // Generator coefficients, highest power first without its leading 1.
    std::vector<uint8_t> generator(static_cast<size_t>(AEccCount), 0);
    generator[static_cast<size_t>(AEccCount - 1)] = 1;
    uint8_t root = 1;
    for (int i = 0; i < AEccCount; ++i) {
        // Multiplies the generator by (x + root). Going upwards matters, since entry j needs the
        // old value of entry j + 1. For two codewords it goes from {0, 1} through {1, 1} to {3,
        // 2}, meaning x² + 3x + 2.
        for (size_t j = 0; j < generator.size(); ++j) {
            generator[j] = VrGfMultiply(generator[j], root);
            if (j + 1 < generator.size())
                generator[j] ^= generator[j + 1];
        }
        root = VrGfMultiply(root, 2);
    }
    std::vector<uint8_t> remainder(static_cast<size_t>(AEccCount), 0);
    for (uint8_t codeword : ABlock) {
        // One step of long division: the leading term decides the multiple of the generator to
        // subtract, the remainder shifts by one place, and subtraction is XOR in this field.
        const uint8_t factor = static_cast<uint8_t>(codeword ^ remainder[0]);
        remainder.erase(remainder.begin());
        remainder.push_back(0);
        for (size_t j = 0; j < remainder.size(); ++j)
            remainder[j] ^= VrGfMultiply(generator[j], factor);
    }
    return remainder;
}

// Appends the remainder of a binary polynomial division to the value. AGenerator must have its top
// bit at position ATotalBits - ADataBits. Version 7 with generator 7973 gives 0x7000 shifted data
// and remainder 0xC94, together 0x7C94.
uint32_t VrBchEncode(uint32_t AValue, uint32_t AGenerator, int ADataBits, int ATotalBits)
{
    const int eccBits = ATotalBits - ADataBits;
    uint32_t remainder = AValue << eccBits;
    for (int bit = ATotalBits - 1; bit >= eccBits; --bit)
        if ((remainder >> bit) & 1u)
            remainder ^= AGenerator << (bit - eccBits);
    return (AValue << eccBits) | remainder;
}

// True means that the cell is flipped. The formulas are fixed by the QR standard, since a reader
// applies the same one to undo the mask; an unknown mask number flips nothing.
bool VrQrMaskBit(int AMask, int ARow, int AColumn)
{
    const int i = ARow, j = AColumn;
    switch (AMask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    case 7: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    default: return false;
    }
}

int VrQrDataCodewords(int AVersion, TvrQrLevel ALevel)
{
    const TvrQrBlockInfo info = VrQrBlocks(AVersion, ALevel);
    // A version may split its data into two groups of blocks of different length, so both count
    // towards the capacity.
    return info.Blocks1 * info.Data1 + info.Blocks2 * info.Data2;
}

// Scores a finished matrix with the same rules used for choosing the mask. The matrix must be
// square, as the row count serves as the width too.
int VrQrPenalty(const TvrQrMatrix& AMatrix)
{
    const int s = static_cast<int>(AMatrix.size());
    std::vector<uint8_t> flat;
    flat.reserve(static_cast<size_t>(s) * static_cast<size_t>(s));
    for (const auto& row : AMatrix)
        for (bool dark : row)
            flat.push_back(dark ? 1 : 0);
    return QrFlatPenalty(flat, s);
}

namespace {

int QrFlatPenalty(const std::vector<uint8_t>& AModules, int ASize)
{
    const int s = ASize;
    auto at = [&](int R, int C) { return AModules[static_cast<size_t>(R) * static_cast<size_t>(s) + static_cast<size_t>(C)]; };
    int penalty = 0;
    // Runs of five or more, rows then columns.
    for (int pass = 0; pass < 2; ++pass)
        for (int line = 0; line < s; ++line) {
            int run = 1;
            // Runs one step past the end so that a run touching the edge is closed and counted as
            // well. A run of 5 costs 3 points, a run of 7 costs 5.
            for (int k = 1; k <= s; ++k) {
                const bool same = k < s && (pass == 0 ? at(line, k) == at(line, k - 1) : at(k, line) == at(k - 1, line));
                if (same) {
                    ++run;
                    continue;
                }
                if (run >= 5)
                    penalty += 3 + (run - 5);
                run = 1;
            }
        }
    for (int r = 0; r + 1 < s; ++r)
        for (int c = 0; c + 1 < s; ++c) {
            // Blocks of 2 by 2 equal cells may overlap, so a uniform 3 by 3 area counts four times
            // and costs 12.
            const uint8_t v = at(r, c);
            if (at(r, c + 1) == v && at(r + 1, c) == v && at(r + 1, c + 1) == v)
                penalty += 3;
        }
    // Finder-like windows, as eleven bits read along the line.
    constexpr unsigned finderThenLight = 0b10111010000u, lightThenFinder = 0b00001011101u;
    for (int pass = 0; pass < 2; ++pass)
        for (int line = 0; line < s; ++line) {
            unsigned window = 0;
            for (int k = 0; k < s; ++k) {
                window = ((window << 1) | (pass == 0 ? at(line, k) : at(k, line))) & 0x7FFu;
                // The window holds eleven real cells only from the eleventh on; before that its
                // leading zeros could pass for light cells.
                if (k >= 10) {
                    if (window == finderThenLight)
                        penalty += 40;
                    if (window == lightThenFinder)
                        penalty += 40;
                }
            }
        }
    long long dark = std::count(AModules.begin(), AModules.end(), uint8_t{1});
    const long long total = static_cast<long long>(s) * s;
    // Ten points for each full 5 percent by which the dark share misses one half. With 250 dark
    // cells out of 441, 590 / 441 gives 1 and so 10 points.
    penalty += static_cast<int>((std::llabs(20 * dark - 10 * total) / total) * 10);
    return penalty;
}

} // namespace

TvrQrChoice VrEncodeQrChoice(const std::string& AText, TvrQrLevel ALevel)
{
    if (AText.empty())
        BarcodeRefuse("QR-Code: keine Daten.");
    TvrQrChoice choice;
    // Mode values are the indicators written to the stream: 1 numeric, 2 alphanumeric, 4 byte. The
    // densest mode that fits the whole text is used, so a single lower-case letter moves
    // everything to byte mode.
    int mode = 1;
    if (!VrIsAllDigits(AText)) {
        mode = 2;
        for (char c : AText)
            if (c == '\0' || std::strchr(QrAlphanumeric, c) == nullptr) {
                mode = 4;
                break;
            }
    }
    const int count = static_cast<int>(AText.size());
    int dataBits = 0;
    // Three digits take 10 bits, a remaining pair 7 and a single digit 4, so eight digits need 27
    // bits. These sums must agree with the Append calls further down, or the chosen version would
    // be too small.
    if (mode == 1)
        dataBits = count / 3 * 10 + (count % 3 == 1 ? 4 : count % 3 == 2 ? 7 : 0);
    else if (mode == 2)
        dataBits = count / 2 * 11 + (count % 2 == 1 ? 6 : 0);
    else
        dataBits = count * 8;
    int version = 0;
    // Takes the smallest version with room for the 4-bit mode, the count field and the data. The
    // count width depends on the version and is therefore looked up anew for each candidate.
    for (int v = 1; v <= 40; ++v)
        if (8LL * VrQrDataCodewords(v, ALevel) >= 4LL + QrCountBits(mode, v) + dataBits) {
            version = v;
            break;
        }
    if (version == 0)
        BarcodeRefuse("QR-Code: Text zu lang für die gewählte Fehlerkorrektur.");

    const int capacity = VrQrDataCodewords(version, ALevel) * 8;
    TBits bits;
    bits.Append(static_cast<uint32_t>(mode), 4);
    bits.Append(static_cast<uint32_t>(count), QrCountBits(mode, version));
    if (mode == 1) {
        for (int i = 0; i < count; i += 3) {
            const int n = std::min(3, count - i);
            // Leading zeros survive because the bit width tells how many digits the group has:
            // "007" is stored as 7 in 10 bits.
            bits.Append(static_cast<uint32_t>(std::stoi(AText.substr(static_cast<size_t>(i), static_cast<size_t>(n)))), n == 3 ? 10 : n == 2 ? 7 : 4);
        }
    } else if (mode == 2) {
        // The lookup cannot fail here, since alphanumeric mode is chosen only when every character
        // is in the list. A pair is packed as first * 45 + second, so "AB" is 10 * 45 + 11 = 461.
        auto value = [&](int I) { return static_cast<uint32_t>(std::strchr(QrAlphanumeric, AText[static_cast<size_t>(I)]) - QrAlphanumeric); };
        for (int i = 0; i < count; i += 2) {
            if (i + 1 < count)
                bits.Append(value(i) * 45 + value(i + 1), 11);
            else
                bits.Append(value(i), 6);
        }
    } else {
        for (char c : AText)
            bits.Append(static_cast<unsigned char>(c), 8);
    }
    // Recorded before terminator and padding, so it reflects what the text really needs.
    choice.DataBits = bits.Count;
    choice.CapacityBits = capacity;
    // The terminator is four zero bits, or fewer when the capacity leaves less room.
    bits.Append(0, std::min(4, capacity - bits.Count));
    if (bits.Count % 8 != 0)
        bits.Append(0, 8 - bits.Count % 8);
    // Fills up with the alternating bytes 236 and 17 that the standard prescribes. The stream is
    // byte aligned by now and the capacity is a multiple of eight, so it ends exactly at the
    // capacity.
    for (uint32_t pad = 236; bits.Count < capacity; pad = pad == 236 ? 17 : 236)
        bits.Append(pad, 8);

    // Blocks with their error correction, interleaved.
    const TvrQrBlockInfo info = VrQrBlocks(version, ALevel);
    std::vector<std::vector<uint8_t>> dataBlocks, eccBlocks;
    size_t offset = 0;
    for (int group = 0; group < 2; ++group) {
        const int blocks = group == 0 ? info.Blocks1 : info.Blocks2;
        const int data = group == 0 ? info.Data1 : info.Data2;
        const int total = group == 0 ? info.Total1 : info.Total2;
        for (int b = 0; b < blocks; ++b) {
            // Blocks are cut from the stream one after another. The padding above guarantees
            // enough bytes, because the capacity is the sum of these same block sizes.
            std::vector<uint8_t> block(bits.Data.begin() + static_cast<long>(offset), bits.Data.begin() + static_cast<long>(offset + static_cast<size_t>(data)));
            offset += static_cast<size_t>(data);
            eccBlocks.push_back(VrReedSolomon(block, total - data));
            dataBlocks.push_back(std::move(block));
        }
    }
    std::vector<uint8_t> sequence;
    for (const auto* blocks : {&dataBlocks, &eccBlocks}) {
        size_t longest = 0;
        for (const auto& block : *blocks)
            longest = std::max(longest, block.size());
        // Takes the first codeword of each block, then the second, and so on, so that local damage
        // is spread over several blocks. Shorter blocks drop out early: {a1, a2} and {b1, b2, b3}
        // give a1, b1, a2, b2, b3. Data codewords all come before error correction.
        for (size_t i = 0; i < longest; ++i)
            for (const auto& block : *blocks)
                if (i < block.size())
                    sequence.push_back(block[i]);
    }

    QrWork work;
    work.Size = 4 * version + 17;
    work.Modules.assign(static_cast<size_t>(work.Size) * static_cast<size_t>(work.Size), 0);
    work.Function = work.Modules;
    QrDrawFunctionPatterns(work, version);
    const size_t totalBits = sequence.size() * 8;
    size_t next = 0;
    bool upward = true;
    // Fills the symbol in column pairs from the right, alternating upwards and downwards, with the
    // right cell of each pair first.
    for (int right = work.Size - 1; right >= 1; right -= 2) {
        // Column 6 is the vertical timing pattern and belongs to no pair, so the remaining pairs
        // shift one to the left.
        if (right == 6)
            right = 5;
        for (int step = 0; step < work.Size; ++step) {
            const int row = upward ? work.Size - 1 - step : step;
            for (int j = 0; j < 2; ++j) {
                const int column = right - j;
                // Free cells left over after the last codeword stay light, but they are still
                // subject to masking.
                if (work.Function[work.At(row, column)] || next >= totalBits)
                    continue;
                work.Modules[work.At(row, column)] = (sequence[next / 8] >> (7 - next % 8)) & 1;
                ++next;
            }
        }
        upward = !upward;
    }

    int best = -1;
    std::vector<uint8_t> chosen;
    QrWork masked = work;
    for (int mask = 0; mask < 8; ++mask) {
        // Each mask starts again from the unmasked data, otherwise the masks would pile up.
        masked.Modules = work.Modules;
        for (int r = 0; r < work.Size; ++r)
            for (int c = 0; c < work.Size; ++c)
                if (!work.Function[work.At(r, c)] && VrQrMaskBit(mask, r, c))
                    masked.Modules[work.At(r, c)] ^= 1;
        // The format bits depend on the mask and are part of what is scored, so they are drawn
        // before the penalty is computed.
        QrDrawFormat(masked, ALevel, mask);
        const int penalty = QrFlatPenalty(masked.Modules, work.Size);
        choice.Penalties[mask] = penalty;
        // The strict comparison keeps the lowest mask number when penalties are equal, so the
        // result is the same on every run.
        if (best < 0 || penalty < best) {
            best = penalty;
            choice.Mask = mask;
            chosen = masked.Modules;
        }
    }
    choice.Matrix.assign(static_cast<size_t>(work.Size), std::vector<bool>(static_cast<size_t>(work.Size), false));
    for (int r = 0; r < work.Size; ++r)
        for (int c = 0; c < work.Size; ++c)
            choice.Matrix[static_cast<size_t>(r)][static_cast<size_t>(c)] = chosen[work.At(r, c)] != 0;
    choice.Version = version;
    choice.Mode = mode;
    return choice;
}

TvrQrMatrix VrEncodeQr(const std::string& AText, TvrQrLevel ALevel)
{
    return VrEncodeQrChoice(AText, ALevel).Matrix;
}

} // namespace velReport
