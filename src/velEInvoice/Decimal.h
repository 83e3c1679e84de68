#pragma once

// TeiDecimal: the exact number of every amount, quantity, price, percentage and rate of
// the invoice library. A signed 64-bit mantissa with 0 to 18 fraction digits and a
// no-value state; all arithmetic is integer arithmetic with overflow tests, rounding is
// half away from zero, and no floating-point value takes part. The value is a plain
// structure: no operation but text conversion allocates.
//
// The arithmetic operators sit in this header so that sums and products in the totals
// and the readers compile to a few instructions; every failure goes through one cold
// function that raises EeiDecimalError.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Exceptions.h"

namespace velEInvoice {

// The error of decimal arithmetic and parsing; carries only its message.
class EeiDecimalError : public Velmora::Core::Exception {
public:
    using Exception::Exception;
};

namespace DecimalDetail {

enum TeiDecimalFailure : uint8_t {
    dfScale,     // "Dezimalzahl: Stellenzahl außerhalb des Bereichs"
    dfOverflow,  // "Dezimalzahl: Überlauf"
    dfDivZero,   // "Dezimalzahl: Division durch null"
    dfDivOverflow // "Dezimalzahl: Überlauf bei Division"
};

[[noreturn]] void Fail(TeiDecimalFailure AFailure);

inline constexpr int64_t Pow10Table[19] = {
    1LL,
    10LL,
    100LL,
    1000LL,
    10000LL,
    100000LL,
    1000000LL,
    10000000LL,
    100000000LL,
    1000000000LL,
    10000000000LL,
    100000000000LL,
    1000000000000LL,
    10000000000000LL,
    100000000000000LL,
    1000000000000000LL,
    10000000000000000LL,
    100000000000000000LL,
    1000000000000000000LL,
};

inline int64_t Pow10(int AExponent)
{
    if (AExponent < 0 || AExponent > 18) [[unlikely]]
        Fail(dfScale);
    return Pow10Table[AExponent];
}

// The product of two mantissas; beyond ±(2^63-1) is an overflow.
inline int64_t MulChecked(int64_t A, int64_t B)
{
    int64_t r;
    if (__builtin_mul_overflow(A, B, &r) || r == INT64_MIN) [[unlikely]]
        Fail(dfOverflow);
    return r;
}

// The sum of two mantissas; beyond the 64-bit range is an overflow.
inline int64_t AddChecked(int64_t A, int64_t B)
{
    int64_t r;
    if (__builtin_add_overflow(A, B, &r)) [[unlikely]]
        Fail(dfOverflow);
    return r;
}

inline int64_t NegateChecked(int64_t A)
{
    if (A == INT64_MIN) [[unlikely]]
        Fail(dfOverflow);
    return -A;
}

}

struct TeiDecimal {
    int64_t FMantissa = 0;
    uint8_t FScale = 0;
    bool FHasValue = false;

    // Constructors.
    static TeiDecimal Create(int64_t AMantissa, int32_t AScale)
    {
        if (AScale < 0 || AScale > 18) [[unlikely]]
            DecimalDetail::Fail(DecimalDetail::dfScale);
        TeiDecimal d;
        d.FMantissa = AMantissa;
        d.FScale = static_cast<uint8_t>(AScale);
        d.FHasValue = true;
        return d;
    }
    static TeiDecimal FromInt(int64_t AValue) { return Create(AValue, 0); }
    static constexpr TeiDecimal Empty() { return {}; }
    static TeiDecimal Zero() { return Create(0, 0); }
    // False (and AValue Empty) when the text is no decimal number; never raises.
    static bool TryParse(std::string_view AText, TeiDecimal& AValue);
    static TeiDecimal Parse(std::string_view AText);
    // The double written in the C locale with at most ADecimals fraction digits
    // (trailing zeros dropped), then parsed.
    static TeiDecimal FromDouble(double AValue, int32_t ADecimals);

    constexpr TeiDecimal() = default;
    // An integer stands for itself with scale 0.
    TeiDecimal(int32_t AValue)
        : FMantissa(AValue)
        , FScale(0)
        , FHasValue(true)
    {
    }

    // Queries.
    bool IsEmpty() const { return !FHasValue; }
    bool HasValue() const { return FHasValue; }
    bool IsZero() const { return FMantissa == 0; }
    int Sign() const { return FMantissa < 0 ? -1 : (FMantissa > 0 ? 1 : 0); }
    int32_t Decimals() const { return Normalized().FScale; }
    double ToDouble() const { return static_cast<double>(FMantissa) / static_cast<double>(DecimalDetail::Pow10Table[FScale]); }
    std::string ToString(int32_t AMinDecimals = 0) const;
    int Compare(const TeiDecimal& B) const
    {
        int64_t a, b;
        Align(*this, B, a, b);
        return a < b ? -1 : (a > b ? 1 : 0);
    }

    // Transformations.
    TeiDecimal Round(int32_t ADecimals) const;
    TeiDecimal WithScale(int32_t ADecimals) const;
    TeiDecimal Abs() const
    {
        TeiDecimal d = *this;
        if (d.FMantissa < 0)
            d.FMantissa = DecimalDetail::NegateChecked(d.FMantissa);
        return d;
    }
    TeiDecimal Negate() const
    {
        TeiDecimal d = *this;
        d.FMantissa = DecimalDetail::NegateChecked(d.FMantissa);
        return d;
    }
    TeiDecimal OrZero() const { return FHasValue ? *this : Zero(); }
    TeiDecimal Divide(const TeiDecimal& B, int32_t ADecimals) const;

    friend TeiDecimal operator+(const TeiDecimal& A, const TeiDecimal& B)
    {
        // A missing operand counts as 0; the sum always has a value.
        int64_t a, b;
        int scale = Align(A, B, a, b);
        return Make(DecimalDetail::AddChecked(a, b), scale);
    }
    friend TeiDecimal operator-(const TeiDecimal& A, const TeiDecimal& B)
    {
        TeiDecimal nb = B;
        nb.FMantissa = DecimalDetail::NegateChecked(B.FMantissa);
        return A + nb;
    }
    friend TeiDecimal operator*(const TeiDecimal& A, const TeiDecimal& B)
    {
        TeiDecimal a = A.Normalized();
        TeiDecimal b = B.Normalized();
        // Scales adding up to more than 18 lose digits of the operand with more of them
        // (the right one when both have as many).
        if (a.FScale + b.FScale > 18) [[unlikely]] {
            if (a.FScale > b.FScale)
                a = a.Round(18 - b.FScale);
            else
                b = b.Round(18 - a.FScale);
        }
        return Make(DecimalDetail::MulChecked(a.FMantissa, b.FMantissa), a.FScale + b.FScale);
    }
    TeiDecimal operator-() const { return Negate(); }
    TeiDecimal& operator+=(const TeiDecimal& B) { return *this = *this + B; }
    TeiDecimal& operator-=(const TeiDecimal& B) { return *this = *this - B; }

    // Equality also compares the value flags; the order ignores them (no value is 0).
    friend bool operator==(const TeiDecimal& A, const TeiDecimal& B) { return A.FHasValue == B.FHasValue && A.Compare(B) == 0; }
    friend bool operator!=(const TeiDecimal& A, const TeiDecimal& B) { return !(A == B); }
    friend bool operator<(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) < 0; }
    friend bool operator<=(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) <= 0; }
    friend bool operator>(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) > 0; }
    friend bool operator>=(const TeiDecimal& A, const TeiDecimal& B) { return A.Compare(B) >= 0; }

private:
    static TeiDecimal Make(int64_t AMantissa, int AScale)
    {
        TeiDecimal d;
        d.FMantissa = AMantissa;
        d.FScale = static_cast<uint8_t>(AScale);
        d.FHasValue = true;
        return d;
    }

    // Trailing zero fraction digits removed; the value flag stays.
    TeiDecimal Normalized() const
    {
        TeiDecimal d = *this;
        // One branch, rarely taken, whatever the scale.
        if (!((d.FScale != 0) & DivisibleBy10(d.FMantissa))) [[likely]]
            return d;
        do {
            d.FMantissa /= 10;
            --d.FScale;
        } while (d.FScale > 0 && d.FMantissa % 10 == 0);
        return d;
    }

    // Without a division: the magnitude times the inverse of 5 modulo 2^64, rotated by
    // one bit, is at most (2^64 - 1) / 10 exactly for multiples of 10.
    static bool DivisibleBy10(int64_t AValue)
    {
        uint64_t magnitude = AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
        uint64_t x = magnitude * 0xCCCCCCCCCCCCCCCDull;
        x = (x >> 1) | (x << 63);
        return x <= UINT64_MAX / 10;
    }

    // Both mantissas at the larger of the two scales, which it returns. Without branches
    // on the scales: the mantissa already at that scale is multiplied by 10^0, which
    // cannot overflow (and a product by 10^k with k > 0 is never the lowest mantissa).
    static int Align(const TeiDecimal& A, const TeiDecimal& B, int64_t& AMantissa, int64_t& BMantissa)
    {
        int common = A.FScale > B.FScale ? A.FScale : B.FScale;
        bool overflow = __builtin_mul_overflow(A.FMantissa, DecimalDetail::Pow10Table[common - A.FScale], &AMantissa);
        overflow |= __builtin_mul_overflow(B.FMantissa, DecimalDetail::Pow10Table[common - B.FScale], &BMantissa);
        if (overflow) [[unlikely]]
            DecimalDetail::Fail(DecimalDetail::dfOverflow);
        return common;
    }
};

}
