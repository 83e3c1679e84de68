#pragma once

// Array-method folds of the helper lowering: a call on a local whose elements are known
// as texts (an array local, or the keys or values of an object rest) is replaced by one
// expression over those texts, with the contribution of every element spelled out, so
// that no array is ever built. Everything here is text to text: nothing is evaluated
// and nothing keeps state between calls.
//
// This header holds what the folds share (the fold context, the three source forms, the
// value and reducer callbacks, literals, integer and separator arguments, and the
// Count, Any and Str builders) and the direct folds of a single method. Positions are
// 0-based byte offsets into the body, as the text scanners count them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

// The first string of an object rest's element list; then key and value pairs.
inline constexpr const char* ObjectRestMarker = "#zov-object-rest#";
// The longest folded text, in UTF-16 code units, a fold writes.
inline constexpr size_t MaxFoldTextUnits = 65536;
// Literal searches over more elements than this are refused.
inline constexpr size_t MaxLiteralSearchElements = 65536;

struct TArrayFoldContext {
    std::string_view Body;
    std::string_view BindingName;
    const std::vector<std::string>* Elements = nullptr;
    // False when the name Object does not refer to the global object.
    bool AllowObjectForms = true;
    // A successful fold appends its text here.
    std::string* Output = nullptr;

    bool ObjectRest() const { return Elements != nullptr && !Elements->empty() && (*Elements)[0] == ObjectRestMarker; }
};

enum TPipelineSourceKind : uint8_t { pskArray, pskKeys, pskValues };

bool TryMatchPipelineSource(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    size_t& AAfter);
size_t PipelineSourceCount(const TArrayFoldContext& AContext, TPipelineSourceKind AKind);
std::string PipelineSourceElement(const TArrayFoldContext& AContext, TPipelineSourceKind AKind, size_t AIndex);

struct TFoldValueCallback {
    std::string ElementName;
    std::string IndexName;
    std::string Expression;
};
struct TFoldReducerCallback {
    std::string AccumulatorName;
    std::string ElementName;
    std::string IndexName;
    std::string Expression;
};

bool TryParseValueCallback(std::string_view AText, TFoldValueCallback& ACallback);
bool TryParseReducerCallback(std::string_view AText, TFoldReducerCallback& ACallback);
bool IsStaticLiteral(std::string_view AText);

// The block text that is exactly one return statement gives its trimmed, non-empty
// expression.
bool TryReadReturnExpression(std::string_view AText, std::string& AExpression);

// A method call after a source: blanks, ".", blanks, the method name (AName; when it is
// empty any identifier, returned in AReadName), blanks and a bracketed argument list.
// AArguments is the text between the brackets, AAfter the position after ")".
bool ReadFoldMethodCall(std::string_view ABody, size_t APosition, std::string_view AName, std::string& AReadName,
    std::string& AArguments, size_t& AAfter);
// "^[+-]?\d+$" converted to a signed 64-bit integer.
bool ParseFoldIntegerArgument(std::string_view AText, int64_t& AValue);
// The separator expression of a join: the quoted comma for an empty argument, else one
// quoted string argument as written.
bool ParseJoinSeparator(std::string_view AArguments, std::string& ASeparator);

std::string SurvivorCountText(const std::vector<std::string>& AConditions, size_t ACount);
std::string AnySurvivorText(const std::vector<std::string>& AConditions, size_t ACount);
std::string NullSafeStringText(std::string_view AExpression);

// The direct folds. Each appends its text and answers the position after the call, or
// answers false with nothing appended.
bool TryFoldArrayPredicate(const TArrayFoldContext& AContext, size_t APosition, std::string_view AMethod,
    size_t& AAfter);
bool TryFoldRestPredicate(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    std::string_view AMethod, size_t& AAfter);
bool TryFoldReduce(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    std::string_view AMethod, size_t& AAfter);
bool TryFoldLiteralSearch(const TArrayFoldContext& AContext, size_t APosition, std::string_view AMethod,
    size_t& AAfter);

enum TStaticPipelineStepKind : uint8_t { spsTransform, spsSlice };

struct TStaticPipelineStep {
    TStaticPipelineStepKind Kind = spsTransform;
    std::string TransformName;
    std::string ValueName;
    std::string IndexName;
    std::string CallbackExpression;
    int64_t SliceStart = 0;
    bool SliceHasEnd = false;
    int64_t SliceEnd = 0;
};

// A chain of one to four map, filter and slice steps (at most two transforms, at least
// one, and at most two slices) on a source, ending in a reduction or a terminal method.
bool TryFoldStaticPipeline(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    size_t& AAfter);
// A chain of exactly the one transform AMethod ("map" or "filter") and a terminal, its
// index written as the bare element number.
bool TryFoldSingleTransform(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    std::string_view AMethod, size_t& AAfter);

// Every use of the collection ABindingName in ABody rewritten over its element texts:
// outside strings and comments each position is offered to the folds, then to the
// plain uses (length, an element, at, join, members and hasOwnProperty of an object).
// False, with AResult empty, when a use cannot be rewritten.
bool RewriteCollectionReferences(std::string_view ABody, std::string_view ABindingName,
    const std::vector<std::string>& AElements, bool AAllowObjectForms, std::string& AResult);

// The short forms on Object.keys and Object.values of an object rest (length, an
// element number, at, includes, indexOf, lastIndexOf, join), tried in their fixed
// order; the folded text is appended.
bool TryFoldObjectRestForm(const TArrayFoldContext& AContext, size_t APosition, size_t& AAfter);

}
