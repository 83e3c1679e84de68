#pragma once

// The two widths content has before it is laid out: the minimum (the widest piece that
// cannot be broken) and the preferred width (the width at which nothing wraps), for a
// layout block, for a piece of inline HTML (measured word by word with its real fonts)
// and for nested HTML (laid out as blocks at a reference width of 1200 px, its tables
// measured through their table metrics). Nested results are kept in the viewer's
// measure cache; a per-thread guard ends recursion when a fragment's measurement needs
// itself. The declarations of ComputeBlockIntrinsicWidths, ExtractNestedHtmlIntrinsicWidths
// and GetNestedHtmlPreferredWidth are in SceneServices.h with the other scene services.

#include "HtmlViewer/Viewport/SceneServices.h"

#include <cstdint>
#include <string>

namespace HtmlViewer {

// The reference width nested HTML is measured at, and the widths' upper limit.
inline constexpr float IntrinsicReferenceWidth = 1200;

struct THtmlInlineIntrinsicTextSegment {
    std::string Text;
    float FontSize = 1;
    THtmlFontStyles FontStyles = 0;
    std::string FontFamily;
    float LetterSpacing = 0;
};

void ExtractIntrinsicInlineHtmlMetrics(const std::string& AHtml, std::string& AText, float& AMinimum, float& APreferred);
// How many times this thread has parsed and styled HTML for its inline metrics.
uint64_t IntrinsicInlineMetricsExtractionCount();
bool HtmlHasComplexIntrinsicLayoutStructure(const std::string& AHtml);
// The displayed size of an image from the hints and its recorded natural size: 16 x 16
// when neither tells a size, each side clamped to 1..32768.
void ResolveInlineImageDimensions(const std::string& AImageUrl, float AWidth, float AHeight, float& AResolvedWidth,
    float& AResolvedHeight);
// The widest intrinsically sized image of the HTML and the widest cap of its
// percent-width images.
void MeasureNestedHtmlImageWidths(const std::string& AHtml, float& AIntrinsic, float& APercentCap);
float MeasureLongestTokenWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily, float ALetterSpacing);
std::string ApplyInlineTextTransform(const std::string& AText, THtmlTextTransformKind AKind);

}
