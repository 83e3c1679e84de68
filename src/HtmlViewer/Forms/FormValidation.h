#pragma once

// The free routines of constraint validation: the pattern test and the step test.

#include <cstddef>
#include <string_view>

namespace HtmlViewer {

// Patterns longer than this (in bytes) are not compiled; like any pattern that cannot
// be compiled they constrain nothing.
inline constexpr size_t MaxFormPatternLength = 4096;

// Whether the whole value matches the pattern ("^(?:" pattern ")$", dot matching line
// breaks, empty matches allowed). The pattern comes from the document, so matching runs
// under match, depth and heap limits; a pattern that does not compile and a match that
// fails with an error (a limit hit among them) count as matching: a broken pattern never
// makes a value invalid.
bool MatchesFormPattern(std::string_view AValue, std::string_view APattern);

// Whether AValue (parsed for AType) lies off the step grid that starts at AStepBase.
// The step text "any" allows every value; an empty, invalid or non-positive step text
// means the type's default step.
bool HasStepMismatch(std::string_view AType, std::string_view AStepText, double AValue, double AStepBase);

}
