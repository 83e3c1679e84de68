#pragma once

// Composite values carry their content as script source text: an array is its literal
// text, an object its literal text, a Set an array text of its members, a Map an array
// text of two-item arrays, an iterator an array text of its items with a position. These
// are the readers that turn such a text back into values, the writers that build one,
// the element lists through which Sets, Maps, iterators and Array.from see any
// collection, and the sameness of Set members and Map keys.
//
// A literal's items are evaluated once, when the expression reads the literal, and the
// values are stored formatted; a later read of the stored text evaluates nothing but
// those written values. Every read draws work steps for its text.

#include "HtmlViewer/Script/ScriptExpressions.h"

#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

inline constexpr size_t MaxCollectionElements = 256;
inline constexpr size_t MaxCollectionTextUnits = 65536;

struct TScriptElementList {
    std::vector<TSimpleEventValue> Values;
    // false for a hole: an empty place of an array text, whose value is undefined
    std::vector<bool> Present;
};

// The trimmed items of the text between a literal's brackets, split at the top-level
// commas. A comma that ends the text adds nothing after it, while a comma followed by
// a blank adds an empty last item: "1,2," gives two items and "1,2, " three.
bool SplitLiteralItems(std::string_view AText, std::vector<std::string>& AItems);
// The 0-based position of the first top-level ":", npos when there is none.
size_t FindTopLevelColon(std::string_view AText);

// A composite's stored text read back into values.
bool TryParseArrayText(std::string_view AText, const TScriptEvaluationSite& ASite, TScriptElementList& AElements);
bool TryParseObjectText(std::string_view AText, const TScriptEvaluationSite& ASite, std::vector<std::string>& AKeys,
    std::vector<TSimpleEventValue>& AValues);

// A literal as the expression reads it: items evaluated at ASite, formatted values
// stored; fails beyond MaxCollectionTextUnits of formatted text.
bool ReadArrayLiteral(std::string_view AText, const TScriptEvaluationSite& ASite, TSimpleEventValue& AValue);
bool ReadObjectLiteral(std::string_view AText, const TScriptEvaluationSite& ASite, TSimpleEventValue& AValue);

// "[" items "]" joined by ","; with present flags a hole writes nothing (a hole at the
// end writes a blank, so the text reads back with the same length).
std::string FormatArrayText(const std::vector<TSimpleEventValue>& AValues, const std::vector<bool>* APresent = nullptr);
std::string FormatObjectText(const std::vector<std::string>& AKeys, const std::vector<TSimpleEventValue>& AValues);
std::vector<TSimpleEventValue> MakePairArrays(
    const std::vector<TSimpleEventValue>& AFirsts, const std::vector<TSimpleEventValue>& ASeconds);
std::string FormatMapText(const std::vector<TSimpleEventValue>& AKeys, const std::vector<TSimpleEventValue>& AValues);
TSimpleEventValue MakeIteratorValue(const std::vector<TSimpleEventValue>& AValues, std::string_view ACollectionName);
TSimpleEventValue MakeArrayValue(std::string AText);

// The elements of a string (one per UTF-16 unit), an array, a Set, a Map (its entry
// pairs) or an iterator (from its position); at most MaxCollectionElements.
bool TryGetElementList(const TSimpleEventValue& AValue, const TScriptEvaluationSite& ASite, TScriptElementList& AElements);
bool TryGetMapEntries(const TSimpleEventValue& AValue, const TScriptEvaluationSite& ASite,
    std::vector<TSimpleEventValue>& AKeys, std::vector<TSimpleEventValue>& AValues);

// Strict equality: NaN is never the same as anything, composites by identity.
bool SameSimpleValue(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight);

}
