#pragma once

// The measuring rules of the reply self-test: the percentile of the per-character
// samples, the limits of opening the reply and of typing into it, the comparison of the
// quoted original with the editor's HTML and the paragraph shape that two Enters leave.
// Pure functions, kept apart from the run so that each rule can be checked on its own.

#include "HtmlViewer/Text/Selection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {
class THtmlNode;
}

namespace Velmora::UI {

// The opening limit in milliseconds, and the typing and Enter limits.
inline constexpr int64_t ReplyLoadLimitMs = 2750;
inline constexpr int64_t ReplyDispatchTotalLimitMs = 4672;
inline constexpr int64_t ReplyDispatchP95LimitMs = 32;
inline constexpr int64_t ReplyDispatchMaxLimitMs = 60;
inline constexpr int64_t ReplyLivePaintMaxLimitUs = 75000;
inline constexpr int64_t ReplyFirstPresentationLimitMs = 75;
inline constexpr int64_t ReplyPresentationP95LimitMs = 100;
inline constexpr int64_t ReplyPresentationMaxLimitMs = 150;
inline constexpr int64_t ReplyEnterLimitMs = 100;
inline constexpr int64_t ReplyPostEnterLimitMs = 75;

// The nearest-rank 95th percentile: the samples sorted ascending, the element at
// max(0, ceil(0.95 n) - 1); 0 for no samples.
int64_t NearestRankPercentile95(std::vector<int64_t> ASamples);

// The 1-based position of the first differing UTF-16 unit; the shorter length + 1 when
// one text is a prefix of the other, 0 for equal texts.
int FirstDifferenceIndex(std::u16string_view AExpected, std::u16string_view AActual);
// The length difference plus the differing positions within the shorter length.
int DifferenceCount(std::u16string_view AExpected, std::u16string_view AActual);

// A collapsed selection at offset 0 of the first editable text node, the editor
// scrolled to within half a pixel of (0, 0).
bool IsCaretAtDocumentOrigin(bool AHasSelection, const HtmlViewer::THtmlTextSourceRange& ASelection,
    uint64_t AFirstTextNodeId, double AScrollX, double AScrollY);

// What the viewer and the compose window tell about the last load, for the LOAD detail.
struct TReplyLoadTimings {
    int64_t Begin = 0;
    int64_t Show = 0;
    uint64_t Sizing = 0;
    uint64_t Format = 0;
    uint64_t Refresh = 0;
    int64_t Kernel = 0;
    int64_t Items = 0;
    int64_t PrePaint = 0;
    int64_t Prepare = 0;
    int64_t Layers = 0;
    std::string Trace;
};
// LOAD within the maximum; otherwise false with the detail beginning "LOAD=".
bool IsReplyLoadWithinLimit(int64_t ALoadMs, int64_t AMaximumMs, const TReplyLoadTimings& ATimings, std::string& ADetails);

// The figures of the typing phase.
struct TReplyTypingFigures {
    std::vector<int64_t> DispatchMs;
    std::vector<int64_t> EventMs;
    std::vector<int64_t> PresentationMs;
    int64_t DispatchTotalMs = 0;
    int64_t EventTotalMs = 0;
    int64_t LivePaintMaxUs = 0;
    std::string MaxDispatchTrace;
    std::string Log;
};
int64_t MaxSample(const std::vector<int64_t>& ASamples);
// Every typing limit holds; otherwise false with the detail beginning "INPUT_DISPATCH=".
bool AreReplyTypingLimitsMet(const TReplyTypingFigures& AFigures, std::string& ADetails);

// The text nodes R, N1 and N3 of the reply paragraph, the paragraph made by Enter and
// the one made by the second repeated Enter: distinct, their nearest p, div or li
// ancestors A, B and C siblings in that order with one empty block of A's tag between B
// and C, all with A's tag.
bool IsRepeatedEnterStructureValid(const HtmlViewer::THtmlNode* AReplyNode, const HtmlViewer::THtmlNode* AFirstEnterNode,
    const HtmlViewer::THtmlNode* ASecondEnterNode);

}
