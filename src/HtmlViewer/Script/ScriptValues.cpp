/*
 * Builds, converts, compares and combines script values. Most operations switch on Kind and read
 * only the fields that kind uses, with composites held as source text in StringValue.
 * CanonicalNumberText and DecimalTextToNumber carry numbers to text and back, and the conversions,
 * the loose comparison and the arithmetic build on them. Failures travel as an empty optional,
 * which callers must keep apart from NaN, a legal number here.
 */
#include "HtmlViewer/Script/ScriptValues.h"

#include "HtmlViewer/Script/ScriptBudget.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace HtmlViewer {

namespace {

// Folds only ASCII letters, where the two cases lie 32 apart; other bytes must match exactly.
bool ValueIsAsciiCaseEqual(std::string_view ALeft, std::string_view ARight)
{
    if (ALeft.size() != ARight.size())
        return false;
    for (size_t i = 0; i < ALeft.size(); ++i) {
        char l = ALeft[i], r = ARight[i];
        if (l >= 'a' && l <= 'z')
            l = char(l - 32);
        if (r >= 'a' && r <= 'z')
            r = char(r - 32);
        if (l != r)
            return false;
    }
    return true;
}

// The code point that starts at AIndex of a UTF-8 text (a stray byte stands for itself).
uint32_t ValueDecodeCodePointAt(std::string_view AText, size_t AIndex)
{
    const auto b0 = uint8_t(AText[AIndex]);
    // Gives the six payload bits of a following byte, or -1 when it lies past the end or is no
    // continuation byte. The bytes E2 82 AC thus yield 0x2000, 0x80 and 0x2C, which is U+20AC. If
    // a needed byte is missing, the first byte is returned alone.
    auto cont = [&](size_t k) -> int {
        if (AIndex + k >= AText.size())
            return -1;
        const auto b = uint8_t(AText[AIndex + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
        if (c1 >= 0 && c2 >= 0 && c3 >= 0)
            return (uint32_t(b0 & 0x07) << 18) | (uint32_t(c1) << 12) | (uint32_t(c2) << 6) | uint32_t(c3);
    } else if (b0 >= 0xE0) {
        const int c1 = cont(1), c2 = cont(2);
        if (c1 >= 0 && c2 >= 0)
            return (uint32_t(b0 & 0x0F) << 12) | (uint32_t(c1) << 6) | uint32_t(c2);
    } else if (b0 >= 0xC0) {
        const int c1 = cont(1);
        if (c1 >= 0)
            return (uint32_t(b0 & 0x1F) << 6) | uint32_t(c1);
    }
    return b0;
}

// Backslash and quote are escaped in both modes, so the text cannot end its own literal early.
// Without AEscapeControls, line breaks and tabs stay as raw bytes.
std::string ValueEscapeQuoted(std::string_view AText, bool AEscapeControls)
{
    std::string out;
    out.reserve(AText.size() + 2);
    out += '"';
    for (const char c : AText) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += AEscapeControls ? "\\r" : "\r"; break;
        case '\n': out += AEscapeControls ? "\\n" : "\n"; break;
        case '\t': out += AEscapeControls ? "\\t" : "\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace

// Byte order would be wrong for characters above U+FFFF. U+1F600 has greater UTF-8 bytes than
// U+FF5E, but its first UTF-16 unit is 0xD83D, so it sorts before it.
int CompareUtf16Order(std::string_view ALeft, std::string_view ARight)
{
    const size_t common = std::min(ALeft.size(), ARight.size());
    size_t i = 0;
    while (i < common && ALeft[i] == ARight[i])
        ++i;
    // One text is a prefix of the other, and the shorter sorts first.
    if (i == common) {
        if (ALeft.size() == ARight.size())
            return 0;
        return ALeft.size() < ARight.size() ? -1 : 1;
    }
    // Back up to the start of the character both texts differ in (the bytes before are
    // equal, so the start is the same in both).
    size_t start = i;
    // For C3 A9 against C3 A8 the difference is at the second byte, and stepping back to C3 lets
    // both characters be decoded whole.
    while (start > 0 && (uint8_t(ALeft[start]) & 0xC0) == 0x80 && (uint8_t(ARight[start]) & 0xC0) == 0x80)
        --start;
    const uint32_t l = ValueDecodeCodePointAt(ALeft, start);
    const uint32_t r = ValueDecodeCodePointAt(ARight, start);
    // The first UTF-16 unit of each; a shared high surrogate leaves code point order.
    const uint32_t lu = l >= 0x10000 ? 0xD800 + ((l - 0x10000) >> 10) : l;
    const uint32_t ru = r >= 0x10000 ? 0xD800 + ((r - 0x10000) >> 10) : r;
    if (lu != ru)
        return lu < ru ? -1 : 1;
    if (l != r)
        return l < r ? -1 : 1;
    // Different bytes can decode to the same number when the text is malformed: C3 A9 and a lone
    // E9 both give 0xE9. Falling back to the bytes keeps unequal texts from comparing as 0.
    return uint8_t(ALeft[i]) < uint8_t(ARight[i]) ? -1 : 1;
}

TSimpleEventValue MakeUndefinedValue() { return {}; }

TSimpleEventValue MakeNullValue()
{
    TSimpleEventValue v;
    v.Kind = sevNull;
    return v;
}

TSimpleEventValue MakeBooleanValue(bool AValue)
{
    TSimpleEventValue v;
    v.Kind = sevBoolean;
    v.BooleanValue = AValue;
    return v;
}

TSimpleEventValue MakeNumberValue(double AValue)
{
    TSimpleEventValue v;
    v.Kind = sevNumber;
    v.NumberValue = AValue;
    v.StringValue = CanonicalNumberText(AValue);
    return v;
}

TSimpleEventValue MakeStringValue(std::string_view AText)
{
    TSimpleEventValue v;
    v.Kind = sevString;
    v.StringValue = std::string(AText);
    return v;
}

std::string CanonicalNumberText(double AValue)
{
    if (std::isnan(AValue))
        return "NAN";
    if (std::isinf(AValue))
        return AValue > 0 ? "INF" : "-INF";
    // Also catches negative zero, which is therefore written without a sign.
    if (AValue == 0.0)
        return "0";
    const bool negative = AValue < 0;
    const double magnitude = std::fabs(AValue);

    // An integer below 1E15 has at most 15 digits and is written as it is: the common
    // case of counters and lengths skips the exact expansion below.
    if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
        char integer[24];
        // Converts AValue and not magnitude, so the minus sign comes out here. Sign and 15 digits
        // fit the buffer easily.
        const auto written = std::to_chars(integer, integer + sizeof(integer), static_cast<int64_t>(AValue));
        return std::string(integer, size_t(written.ptr - integer));
    }

    // The exact decimal expansion: a double has at most 767 significant digits.
    char buffer[800];
    // Asking for 780 places makes the digits exact, so the cut below rounds once, on the true
    // value, and not on digits that were already rounded.
    const auto res = std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::scientific, 780);
    const std::string_view exact(buffer, size_t(res.ptr - buffer));
    const size_t ePos = exact.find('e');
    std::string digits;
    digits.reserve(800);
    for (size_t k = 0; k < ePos; ++k)
        if (exact[k] != '.')
            digits += exact[k];
    int exponent10 = 0; // magnitude = d1.d2... x 10^exponent10
    // from_chars accepts a minus but no plus, so the plus of "e+20" is stepped over.
    std::from_chars(exact.data() + ePos + 1 + (exact[ePos + 1] == '+' ? 1 : 0), exact.data() + exact.size(), exponent10);

    // Cut to 15 digits, adding one when the first dropped digit is 5 or more.
    std::string kept = digits.substr(0, 15);
    if (digits.size() > 15 && digits[15] >= '5') {
        int k = 14;
        // The carry runs left through the nines. If all 15 are nines, the digits become 1 and
        // zeros and the exponent rises: 999999999999999.875 ends up as "1E15".
        while (k >= 0 && kept[size_t(k)] == '9') {
            kept[size_t(k)] = '0';
            --k;
        }
        if (k < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++exponent10;
        } else {
            ++kept[size_t(k)];
        }
    }
    // Zeros at the end carry no information once the exponent is known, so 0.1 is reduced to the
    // single digit 1.
    while (kept.size() > 1 && kept.back() == '0')
        kept.pop_back();

    const int e = exponent10 + 1; // magnitude = 0.d1d2... x 10^e
    std::string out = negative ? "-" : "";
    // At e = -3 the value 0.0001 still gets three zeros after "0.", while 0.00001 has e = -4 and
    // becomes "1E-5". At the other end, 1E15 has e = 16 and is written in scientific form.
    if (e > 15 || e < -3) {
        out += kept[0];
        if (kept.size() > 1) {
            out += '.';
            out.append(kept, 1);
        }
        out += 'E';
        out += std::to_string(e - 1);
    } else if (e <= 0) {
        out += "0.";
        out.append(size_t(-e), '0');
        out += kept;
    } else {
        // e is the number of digits before the point. Rounding can leave fewer digits than that: a
        // double just above 100 may keep only "1" with e = 3 and is padded to "100". For 12.5 the
        // digits 125 are split after two.
        if (kept.size() <= size_t(e)) {
            out += kept;
            out.append(size_t(e) - kept.size(), '0');
        } else {
            out.append(kept, 0, size_t(e));
            out += '.';
            out.append(kept, size_t(e));
        }
    }
    return out;
}

// Checks the grammar by hand first, because from_chars alone would stop at the first foreign byte
// and accept more forms than are wanted. The counts taken on the way serve the out-of-range case.
std::optional<double> DecimalTextToNumber(std::string_view AText)
{
    size_t i = 0;
    const size_t n = AText.size();
    // Only the space character is trimmed here; tabs and line breaks make the text fail.
    while (i < n && AText[i] == ' ')
        ++i;
    size_t end = n;
    while (end > i && AText[end - 1] == ' ')
        --end;
    const std::string_view core = AText.substr(i, end - i);

    // The grammar: sign, digits with an optional fraction, an optional exponent.
    size_t p = 0;
    bool negative = false;
    if (p < core.size() && (core[p] == '+' || core[p] == '-')) {
        negative = core[p] == '-';
        ++p;
    }
    const size_t numberStart = p;
    size_t digitCount = 0;
    int leadingExponent = 0;   // decimal position of the first non-zero digit
    bool seenNonZero = false;
    bool inFraction = false;
    // Counts digits from the first non-zero one, so "0120" gives 3. fractionZeros counts the zeros
    // between the point and the first non-zero digit when the integer part is zero, so "0.005"
    // gives 2.
    int integerDigits = 0;
    int fractionZeros = 0;
    while (p < core.size()) {
        const char c = core[p];
        if (c >= '0' && c <= '9') {
            ++digitCount;
            if (!inFraction) {
                if (seenNonZero || c != '0') {
                    seenNonZero = true;
                    ++integerDigits;
                }
            } else if (!seenNonZero) {
                if (c == '0')
                    ++fractionZeros;
                else
                    seenNonZero = true;
            }
            ++p;
        } else if (c == '.' && !inFraction) {
            inFraction = true;
            ++p;
        } else {
            break;
        }
    }
    const size_t mantissaEnd = p;
    // A lone sign or point has no digits and is no number.
    bool valid = digitCount > 0;
    long exponentValue = 0;
    if (valid && p < core.size() && (core[p] == 'e' || core[p] == 'E')) {
        ++p;
        bool expNegative = false;
        if (p < core.size() && (core[p] == '+' || core[p] == '-')) {
            expNegative = core[p] == '-';
            ++p;
        }
        size_t expDigits = 0;
        while (p < core.size() && core[p] >= '0' && core[p] <= '9') {
            // Growth stops once the value passes 100000, so a very long exponent cannot overflow,
            // yet its digits are still consumed.
            if (exponentValue <= 100000)
                exponentValue = exponentValue * 10 + (core[p] - '0');
            ++expDigits;
            ++p;
        }
        if (expDigits == 0)
            valid = false;
        // Tested before the sign is applied, so "1e-2000" fails too and does not become 0.
        if (exponentValue > 1024)
            return std::nullopt;
        if (expNegative)
            exponentValue = -exponentValue;
    }
    // The number must use up the whole trimmed text; "12px" goes on to the named forms and fails
    // there.
    if (valid && p == core.size()) {
        (void)mantissaEnd;
        // A zero keeps its sign, and its exponent no longer matters.
        if (!seenNonZero)
            return negative ? -0.0 : 0.0;
        double value = 0;
        const char* first = core.data() + numberStart;
        const char* last = core.data() + core.size();
        // from_chars reads no leading "+", and a leading "." is fine for it.
        const auto res = std::from_chars(first, last, value, std::chars_format::general);
        if (res.ptr != last)
            return std::nullopt;
        // from_chars reports both directions with the same code. For "1e400" the position is 1 +
        // 400, above zero, so it is an overflow; for "1e-400" it is 1 - 400, so the result is a
        // signed zero.
        if (res.ec == std::errc::result_out_of_range) {
            // Overflow fails, underflow gives 0: tell them apart by the decimal
            // position of the first significant digit.
            leadingExponent = integerDigits > 0 ? integerDigits : -fractionZeros;
            if (leadingExponent + exponentValue > 0)
                return std::nullopt;
            return negative ? -0.0 : 0.0;
        }
        if (res.ec != std::errc())
            return std::nullopt;
        return negative ? -value : value;
    }

    // The named forms, the whole text in any letter case.
    if (ValueIsAsciiCaseEqual(AText, "NAN"))
        return std::nan("");
    if (ValueIsAsciiCaseEqual(AText, "INF") || ValueIsAsciiCaseEqual(AText, "+INF"))
        return HUGE_VAL;
    if (ValueIsAsciiCaseEqual(AText, "-INF"))
        return -HUGE_VAL;
    return std::nullopt;
}

std::string ValueToText(const TSimpleEventValue& AValue)
{
    switch (AValue.Kind) {
    case sevUndefined: return "undefined";
    case sevNull: return "null";
    case sevBoolean: return AValue.BooleanValue ? "true" : "false";
    case sevNumber: return CanonicalNumberText(AValue.NumberValue);
    case sevString: return AValue.StringValue;
    // An array gives its stored source text, while objects, Sets and Maps give only a fixed tag.
    case sevArray: return AValue.StringValue;
    case sevObject: return "[object Object]";
    // An error without a message shows its type name alone, with no colon.
    case sevError: return AValue.StringValue.empty() ? AValue.TypeName : AValue.TypeName + ": " + AValue.StringValue;
    case sevSet: return "[object Set]";
    case sevMap: return "[object Map]";
    case sevIterator: return "[object " + AValue.TypeName + " Iterator]";
    case sevBuiltin: return AValue.TypeName;
    }
    return "undefined";
}

// Gives text that can stand in script source: strings are quoted and Sets, Maps and errors are
// wrapped in their constructor call. Kinds without a case of their own use their plain text.
std::string ValueToSourceText(const TSimpleEventValue& AValue)
{
    switch (AValue.Kind) {
    case sevString: return ValueEscapeQuoted(AValue.StringValue, true);
    case sevArray:
    case sevObject: return AValue.StringValue;
    case sevError: return "new " + AValue.TypeName + "(" + ValueEscapeQuoted(AValue.StringValue, false) + ")";
    case sevSet: return "new Set(" + AValue.StringValue + ")";
    case sevMap: return "new Map(" + AValue.StringValue + ")";
    case sevIterator: return AValue.StringValue + ".values()";
    default: return ValueToText(AValue);
    }
}

std::optional<double> ValueToNumber(const TSimpleEventValue& AValue)
{
    switch (AValue.Kind) {
    case sevNull: return 0.0;
    case sevBoolean: return AValue.BooleanValue ? 1.0 : 0.0;
    case sevNumber: return AValue.NumberValue;
    case sevString: {
        std::string_view text = AValue.StringValue;
        // Each byte up to 0x20 is stripped, tabs and line breaks included, which is wider than the
        // trimming in DecimalTextToNumber. Text that is empty afterwards counts as 0, and this has
        // to be settled here because that function rejects it.
        while (!text.empty() && uint8_t(text.front()) <= 0x20)
            text.remove_prefix(1);
        while (!text.empty() && uint8_t(text.back()) <= 0x20)
            text.remove_suffix(1);
        if (text.empty())
            return 0.0;
        return DecimalTextToNumber(text);
    }
    default: return std::nullopt;
    }
}

// Composites and builtins are true whatever they contain, so an empty array is true. Of the
// strings only the empty one is false; "0" is true.
bool ValueToBoolean(const TSimpleEventValue& AValue)
{
    switch (AValue.Kind) {
    case sevUndefined:
    case sevNull: return false;
    case sevBoolean: return AValue.BooleanValue;
    case sevNumber: return !(AValue.NumberValue == 0.0 || std::isnan(AValue.NumberValue));
    case sevString: return !AValue.StringValue.empty();
    default: return true;
    }
}

bool ValuesEqual(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, bool AStrict)
{
    if (ALeft.Kind == ARight.Kind) {
        switch (ALeft.Kind) {
        case sevUndefined:
        case sevNull: return true;
        case sevBoolean: return ALeft.BooleanValue == ARight.BooleanValue;
        case sevNumber: return ALeft.NumberValue == ARight.NumberValue; // false for NaN
        case sevString: return ALeft.StringValue == ARight.StringValue;
        case sevBuiltin: return ValueIsAsciiCaseEqual(ALeft.TypeName, ARight.TypeName);
        // Composites are equal by identity and not by content. An id of 0 means no identity, so
        // such a value equals nothing, not even its own copy.
        default: return ALeft.ReferenceId != 0 && ALeft.ReferenceId == ARight.ReferenceId;
        }
    }
    if (AStrict)
        return false;
    const auto nullish = [](TSimpleEventValueKind k) { return k == sevUndefined || k == sevNull; };
    if (nullish(ALeft.Kind) && nullish(ARight.Kind))
        return true;
    // Finds the number and the string whichever side they are on. If either is absent, the pair is
    // unequal.
    const TSimpleEventValue* number = ALeft.Kind == sevNumber ? &ALeft : ARight.Kind == sevNumber ? &ARight : nullptr;
    const TSimpleEventValue* text = ALeft.Kind == sevString ? &ALeft : ARight.Kind == sevString ? &ARight : nullptr;
    if (number && text) {
        // Uses DecimalTextToNumber directly, without the stripping and the empty-text rule of
        // ValueToNumber, so an empty string equals no number here.
        const auto converted = DecimalTextToNumber(text->StringValue);
        return converted && *converted == number->NumberValue;
    }
    return false;
}

std::optional<int> CompareValues(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight)
{
    // Two strings compare as text, so "10" sorts before "9". With a number on one side both are
    // converted, and "10" is then greater than 9.
    if (ALeft.Kind == sevString && ARight.Kind == sevString)
        return CompareUtf16Order(ALeft.StringValue, ARight.StringValue);
    const auto l = ValueToNumber(ALeft);
    const auto r = ValueToNumber(ARight);
    if (!l || !r)
        return std::nullopt;
    if (*l < *r)
        return -1;
    if (*l > *r)
        return 1;
    return 0;
}

std::optional<TSimpleEventValue> ApplyArithmetic(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight,
    std::string_view AOperator, TScriptWorkBudget* ABudget)
{
    // The step is drawn before the operands are looked at, so a failing operation costs one as
    // well.
    if (ABudget && !ABudget->DrawSteps(1))
        return std::nullopt;
    // One string operand is enough to join as text: 1 + "2" gives "12". Otherwise "+" adds
    // numbers, with true as 1 and null as 0.
    if (AOperator == "+" && (ALeft.Kind == sevString || ARight.Kind == sevString)) {
        std::string leftText = ValueToText(ALeft);
        const std::string rightText = ValueToText(ARight);
        // Measured before joining, so a text over the limit is not built. A result of exactly the
        // limit is allowed.
        if (Utf16UnitCount(leftText) + Utf16UnitCount(rightText) > MaxScriptStringUnits)
            return std::nullopt;
        leftText += rightText;
        return MakeStringValue(leftText);
    }
    const auto l = ValueToNumber(ALeft);
    const auto r = ValueToNumber(ARight);
    if (!l || !r)
        return std::nullopt;
    double result = 0;
    if (AOperator == "+") {
        result = *l + *r;
    } else if (AOperator == "-") {
        result = *l - *r;
    } else if (AOperator == "*") {
        result = *l * *r;
    } else if (AOperator == "/") {
        // Negative zero compares equal to 0.0 and is refused too.
        if (*r == 0.0)
            return std::nullopt;
        result = *l / *r;
    } else if (AOperator == "%") {
        if (*r == 0.0)
            return std::nullopt;
        // The quotient is cut towards zero, so the result takes the sign of the left operand: -7 %
        // 3 has the quotient -2.33, cut to -2, and gives -7 + 6 = -1.
        const double quotient = *l / *r;
        // A quotient outside the signed 64-bit range (or NaN) is not converted: that
        // conversion is undefined. The floating remainder stands in for it.
        if (std::isfinite(quotient) && std::fabs(quotient) < 9223372036854775808.0)
            result = *l - double(int64_t(quotient)) * *r;
        else
            result = std::fmod(*l, *r);
    } else {
        return std::nullopt;
    }
    return MakeNumberValue(result);
}

}
