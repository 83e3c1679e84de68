#pragma once

// Grid track lists and track sizing for the layout kernel. A grid container keeps its
// track definitions as the declared text (grid-template-columns and -rows,
// grid-auto-columns and -rows); these functions cut such a text into single track
// tokens, expand repeat() (fixed counts, auto-fill and auto-fit; nested repeats too) and
// size the tracks of one axis from the tokens, the available size A, the gap and the
// items' size contributions. Numbers use "." as decimal separator whatever the locale.
//
// Expansion is bounded: at most MaxGridTrackTokens tracks and MaxGridTrackListBytes of
// expanded text come out, and repeat() and fit-content() nest at most
// MaxGridTrackNesting deep (a deeper one reads as a plain token), so a declaration
// such as repeat(100000000, 1px) costs no more than the bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

inline constexpr size_t MaxGridTrackTokens = 1000;
inline constexpr size_t MaxGridTrackListBytes = 256 * 1024;
inline constexpr int MaxGridTrackNesting = 8;

// FindTopLevelComma (the first comma outside parentheses) is CssValues.h's.
std::vector<std::string> SplitGridTrackTokens(std::string_view AText);
// The number the whole trimmed text spells, else ADefault.
float ParseGridNumber(std::string_view AText, float ADefault);
// px (and pt without conversion), percentages of A and fit-content(); ADefault for
// empty text, fr and what is not a number. Never below 0 except for ADefault.
float ParseGridLength(std::string_view AToken, float AAvailable, float ADefault);
float EstimateGridTrackMinSize(std::string_view AToken, float AAvailable);
int32_t CountAutoRepeatTracks(std::string_view AKeyword, const std::vector<std::string>& ATracks, float AAvailable,
    float AGap, int32_t ACountHint);
std::vector<std::string> ExpandGridTrackList(std::string_view AText, float AAvailable, float AGap, int32_t ACountHint);

// Contribution arrays are indexed by track; an entry of 0 or less contributes nothing.
float GetTrackMinContribution(const std::vector<float>& AMin, int32_t ATrack);
float GetTrackMaxContribution(const std::vector<float>& AMin, const std::vector<float>& AMax, int32_t ATrack);

// At least one size; every size is above 0. With fr tracks present, auto tracks keep
// their contribution size and the fr tracks share the free space, so the tracks
// together fill (and do not exceed) the available size.
std::vector<float> ResolveGridTrackSizes(std::string_view ATemplate, float AAvailable, float AGap,
    int32_t AMinimumCount, std::string_view AAutoTracks, const std::vector<float>& AMinContributions,
    const std::vector<float>& AMaxContributions);

}
