#pragma once

// Helpers shared by the font program readers and charstring interpreters.

#include <cmath>
#include <cstdint>
#include <limits>

namespace velPdf::ProgramDetail {

// A charstring run that cannot go on (an arithmetic result that is not finite, a number
// too large to round, the work budget spent); the run reports false.
struct TRunFailure {};

// Nearest integer, halves to even; a value that is not finite or lies outside 32 bits
// fails the run.
inline int32_t RoundOperand(double AValue)
{
    const double r = std::nearbyint(AValue);
    if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
        throw TRunFailure{};
    return static_cast<int32_t>(r);
}

inline double Finite(double AValue)
{
    if (!std::isfinite(AValue))
        throw TRunFailure{};
    return AValue;
}

}
