#pragma once

// The values of the interaction-time script runtime. A value is a small plain record
// copied by value; composites (arrays, objects, Sets, Maps, iterators, errors) carry
// their content as script source text plus an identity number that survives copying.
// Texts are UTF-8; where the language orders or counts by UTF-16 code units, the
// functions here do so.

#include "HtmlViewer/Script/ScriptBudget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace HtmlViewer {

enum TSimpleEventValueKind : uint8_t {
    sevUndefined,
    sevNull,
    sevBoolean,
    sevNumber,
    sevString,
    sevArray,
    sevObject,
    sevError,
    sevSet,
    sevMap,
    sevIterator,
    sevBuiltin,
};

struct TSimpleEventValue {
    TSimpleEventValueKind Kind = sevUndefined;
    bool BooleanValue = false;
    double NumberValue = 0.0;
    uint64_t ReferenceId = 0;
    std::string StringValue;
    std::string TypeName;
};

// The longest string, in UTF-16 code units, that "+" may build. Doubling a string in a
// loop would otherwise grow without bound.
inline constexpr size_t MaxScriptStringUnits = TScriptWorkBudget::MaxStringUnits;

TSimpleEventValue MakeUndefinedValue();
TSimpleEventValue MakeNullValue();
TSimpleEventValue MakeBooleanValue(bool AValue);
// A computed number: its text is the canonical number text.
TSimpleEventValue MakeNumberValue(double AValue);
TSimpleEventValue MakeStringValue(std::string_view AText);

// 15 significant digits, rounded half up on the exact decimal digits of the double;
// "NAN", "INF", "-INF"; scientific form outside 1E-4 .. 1E15.
std::string CanonicalNumberText(double AValue);

// Spaces, sign, digits with an optional fraction and exponent, spaces; or NAN, INF,
// +INF, -INF in any case. Empty text, hexadecimal, "Infinity", an exponent above 1024
// and overflow fail; underflow gives 0.
std::optional<double> DecimalTextToNumber(std::string_view AText);

std::string ValueToText(const TSimpleEventValue& AValue);
std::string ValueToSourceText(const TSimpleEventValue& AValue);
// Fails (nullopt) for undefined and every composite; a failure is not NaN.
std::optional<double> ValueToNumber(const TSimpleEventValue& AValue);
bool ValueToBoolean(const TSimpleEventValue& AValue);
bool ValuesEqual(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, bool AStrict);
// -1, 0 or 1; nullopt when the operands cannot be compared.
std::optional<int> CompareValues(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight);
// AOperator is "+", "-", "*", "/" or "%". Fails for a division by zero, an operand that
// is not a number, another operator, and a string result longer than
// MaxScriptStringUnits. With ABudget, the operation draws one work step and fails once
// the budget is spent or its deadline has passed.
std::optional<TSimpleEventValue> ApplyArithmetic(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight,
    std::string_view AOperator, TScriptWorkBudget* ABudget = nullptr);

// Ordinal order of two UTF-8 texts by their UTF-16 code units: -1, 0 or 1.
int CompareUtf16Order(std::string_view ALeft, std::string_view ARight);

}
