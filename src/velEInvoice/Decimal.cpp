#include "velEInvoice/Decimal.h"

#include <charconv>
#include <cstdio>

namespace velEInvoice {

namespace DecimalDetail {

void Fail(TeiDecimalFailure AFailure)
{
    switch (AFailure) {
    case dfScale:
        throw EeiDecimalError("Dezimalzahl: Stellenzahl außerhalb des Bereichs");
    case dfOverflow:
        throw EeiDecimalError("Dezimalzahl: Überlauf");
    case dfDivZero:
        throw EeiDecimalError("Dezimalzahl: Division durch null");
    case dfDivOverflow:
        break;
    }
    throw EeiDecimalError("Dezimalzahl: Überlauf bei Division");
}

}

using namespace DecimalDetail;

namespace {

constexpr int64_t MaxMantissa = INT64_MAX;

bool IsBlank(char C)
{
    return static_cast<unsigned char>(C) <= 32;
}

}

bool TeiDecimal::TryParse(std::string_view AText, TeiDecimal& AValue)
{
    AValue = Empty();
    size_t begin = 0, end = AText.size();
    while (begin < end && IsBlank(AText[begin]))
        ++begin;
    while (end > begin && IsBlank(AText[end - 1]))
        --end;
    if (begin == end)
        return false;
    bool negative = false;
    if (AText[begin] == '-' || AText[begin] == '+') {
        negative = AText[begin] == '-';
        ++begin;
    }
    int64_t mantissa = 0;
    int scale = 0;
    int pendingZeros = 0;
    bool point = false;
    bool digit = false;
    for (size_t i = begin; i < end; ++i) {
        char c = AText[i];
        if (c == '.') {
            if (point)
                return false;
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        digit = true;
        int value = c - '0';
        if (point) {
            if (value == 0) {
                ++pendingZeros;
                continue;
            }
            if (scale + pendingZeros + 1 > 18)
                return false;
            for (int k = 0; k <= pendingZeros; ++k) {
                if (mantissa > MaxMantissa / 10)
                    return false;
                mantissa *= 10;
            }
            scale += pendingZeros + 1;
            pendingZeros = 0;
        } else {
            if (mantissa > (MaxMantissa - value) / 10)
                return false;
            mantissa *= 10;
        }
        if (mantissa > MaxMantissa - value)
            return false;
        mantissa += value;
    }
    if (!digit)
        return false;
    AValue = Create(negative ? -mantissa : mantissa, scale);
    return true;
}

TeiDecimal TeiDecimal::Parse(std::string_view AText)
{
    TeiDecimal value;
    if (!TryParse(AText, value))
        throw EeiDecimalError("Keine gültige Dezimalzahl: \"" + std::string(AText) + "\"");
    return value;
}

TeiDecimal TeiDecimal::FromDouble(double AValue, int32_t ADecimals)
{
    if (ADecimals < 0)
        ADecimals = 0;
    // "%.*f" is the fixed-point form in the C locale as long as nothing changed
    // LC_NUMERIC; std::to_chars is locale-free by definition.
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed, ADecimals);
    if (ec != std::errc())
        return Parse("");
    std::string_view text(buffer, static_cast<size_t>(ptr - buffer));
    size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        while (text.back() == '0')
            text.remove_suffix(1);
        if (text.back() == '.')
            text.remove_suffix(1);
    }
    return Parse(text);
}

std::string TeiDecimal::ToString(int32_t AMinDecimals) const
{
    if (!FHasValue)
        return {};
    TeiDecimal v = Normalized();
    if (v.FScale < AMinDecimals)
        v = v.WithScale(AMinDecimals);
    uint64_t magnitude = v.FMantissa < 0 ? 0 - static_cast<uint64_t>(v.FMantissa) : static_cast<uint64_t>(v.FMantissa);
    char digits[24];
    auto [ptr, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
    (void)ec;
    std::string_view text(digits, static_cast<size_t>(ptr - digits));
    std::string result;
    result.reserve(text.size() + v.FScale + 3);
    if (v.FMantissa < 0)
        result += '-';
    if (v.FScale == 0) {
        result += text;
        return result;
    }
    // Zeros in front until the digits outnumber the fraction digits, then the point
    // before the last scale digits.
    size_t scale = v.FScale;
    if (text.size() <= scale) {
        result += "0.";
        result.append(scale - text.size(), '0');
        result += text;
        return result;
    }
    result.append(text.substr(0, text.size() - scale));
    result += '.';
    result.append(text.substr(text.size() - scale));
    return result;
}

TeiDecimal TeiDecimal::Round(int32_t ADecimals) const
{
    if (ADecimals < 0)
        ADecimals = 0;
    if (FScale <= ADecimals)
        return *this;
    int64_t d = Pow10Table[FScale - ADecimals];
    int64_t q = FMantissa / d;
    int64_t r = FMantissa % d;
    uint64_t twice = 2 * static_cast<uint64_t>(r < 0 ? -r : r);
    if (twice >= static_cast<uint64_t>(d))
        q += FMantissa >= 0 ? 1 : -1;
    TeiDecimal result = Create(q, ADecimals);
    result.FHasValue = FHasValue;
    return result;
}

TeiDecimal TeiDecimal::WithScale(int32_t ADecimals) const
{
    if (ADecimals < FScale)
        return Round(ADecimals);
    if (ADecimals > 18)
        Fail(dfScale);
    TeiDecimal result = *this;
    if (ADecimals > FScale)
        result.FMantissa = MulChecked(FMantissa, Pow10Table[ADecimals - FScale]);
    result.FScale = static_cast<uint8_t>(ADecimals);
    return result;
}

// The quotient is formed exactly: |A| scaled to the guard digit's scale over |B|, in
// 128-bit integers, then rounded half away from zero. Dropping digits of the divisor
// instead, when the dividend cannot be scaled in 64 bits, gives wrong quotients for
// dividends above about 9·10^17; here only a rounded quotient beyond the 64-bit
// mantissa is an overflow.
TeiDecimal TeiDecimal::Divide(const TeiDecimal& B, int32_t ADecimals) const
{
    using u128 = unsigned __int128;
    if (B.FMantissa == 0)
        Fail(dfDivZero);
    // A negative count rounds to an integer, as in Round.
    if (ADecimals < 0)
        ADecimals = 0;
    int target = ADecimals + 1; // one guard digit
    if (target > 18)
        Fail(dfScale);
    int shift = target + B.FScale - FScale;
    uint64_t n = FMantissa < 0 ? 0 - static_cast<uint64_t>(FMantissa) : static_cast<uint64_t>(FMantissa);
    uint64_t d = B.FMantissa < 0 ? 0 - static_cast<uint64_t>(B.FMantissa) : static_cast<uint64_t>(B.FMantissa);
    bool negative = (FMantissa < 0) != (B.FMantissa < 0);
    // The rounded quotient may reach 2^63 in magnitude for a negative result only.
    const uint64_t limit = negative ? uint64_t(1) << 63 : uint64_t(INT64_MAX);

    u128 q;
    if (shift <= 0) {
        // The divisor takes the extra digits: below 2^63 · 10^17, far inside 128 bits.
        u128 divisor = static_cast<u128>(d) * static_cast<u128>(Pow10Table[-shift]);
        q = n / divisor;
    } else {
        // n · 10^k stays below 2^127 for k up to 19; further digits come by long division.
        int first = shift < 19 ? shift : 19;
        u128 scaled = static_cast<u128>(n) * (first == 19 ? static_cast<u128>(Pow10Table[18]) * 10 : static_cast<u128>(Pow10Table[first]));
        if ((scaled >> 64) == 0) {
            uint64_t low = static_cast<uint64_t>(scaled);
            q = low / d;
            scaled = low % d;
        } else {
            q = scaled / d;
            scaled = scaled % d;
        }
        // Beyond this bound the rounded quotient cannot fit any more.
        const u128 bound = static_cast<u128>(limit) * 10 + 9;
        for (int k = first; k < shift; ++k) {
            if (q > bound)
                Fail(dfDivOverflow);
            scaled *= 10;
            q = q * 10 + scaled / d;
            scaled %= d;
        }
    }
    u128 rounded = q / 10 + (q % 10 >= 5 ? 1 : 0);
    if (rounded > limit)
        Fail(dfDivOverflow);
    uint64_t magnitude = static_cast<uint64_t>(rounded);
    int64_t mantissa = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return Create(mantissa, ADecimals);
}

}
