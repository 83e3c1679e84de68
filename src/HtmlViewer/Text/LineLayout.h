#pragma once

// The inline layout core: the paragraphs of one block or table cell become positioned
// tokens. Greedy line breaking between tokens (and inside a token only where the
// fragment allows it), line boxes around float areas, tabs (left, centre, right,
// decimal), trailing-space trimming with source accounting, bidi order per line,
// alignment and justification, and a maximum height with a resume point.

#include "HtmlViewer/Parser/DocumentMode.h"
#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

std::vector<THtmlTextLayoutToken> LayoutTextParagraphsEx(IHtmlTextLayoutMetrics* AMetrics,
    const std::vector<THtmlParagraph>& AParagraphs, const TRectF& ARect, float ADefaultFontSize,
    const std::string& ADefaultFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign AAlignment, float ATextIndent,
    const THtmlTextFlowExclusions& AExclusions, float& AContentHeight, bool& ATruncated,
    THtmlTextLayoutBreakToken& ABreakToken, float ABlockLineHeight, float AMaxHeight, bool AResume,
    int32_t AResumeParagraphIndex, int32_t AResumeFragmentIndex, int32_t AResumeTextOffset,
    THtmlDocumentMode ADocumentMode = hdmNoQuirks);

// LayoutTextParagraphsEx over paragraphs that come a chunk at a time (numbered across
// chunks, as the resume point and the tokens' paragraph indexes count them).
std::vector<THtmlTextLayoutToken> LayoutTextParagraphChunksEx(IHtmlTextLayoutMetrics* AMetrics,
    IHtmlParagraphChunks& AParagraphs, const TRectF& ARect, float ADefaultFontSize,
    const std::string& ADefaultFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign AAlignment, float ATextIndent,
    const THtmlTextFlowExclusions& AExclusions, float& AContentHeight, bool& ATruncated,
    THtmlTextLayoutBreakToken& ABreakToken, float ABlockLineHeight, float AMaxHeight, bool AResume,
    int32_t AResumeParagraphIndex, int32_t AResumeFragmentIndex, int32_t AResumeTextOffset,
    THtmlDocumentMode ADocumentMode = hdmNoQuirks);

std::vector<THtmlTextLayoutToken> LayoutTextParagraphs(IHtmlTextLayoutMetrics* AMetrics,
    const std::vector<THtmlParagraph>& AParagraphs, const TRectF& ARect, float ADefaultFontSize,
    const std::string& ADefaultFontFamily, TAlphaColor ADefaultColor, THtmlTextAlign AAlignment, float ATextIndent,
    const THtmlTextFlowExclusions& AExclusions, float& AContentHeight, float ABlockLineHeight,
    THtmlDocumentMode ADocumentMode = hdmNoQuirks);

float DefaultLineHeight(float AFontSize);
float ParagraphGap(float AFontSize);
float NextTabStopDistance(float AX, float AInterval);
float TabStopX(float AX, float APosition, float AInterval);

// A token memo of its own for a metrics host that keeps one per document and thread
// (what THtmlCachedTextLayoutMetrics holds), bounded to AMaxEntries words.
std::shared_ptr<THtmlTokenLayoutMemo> CreateTokenLayoutMemo(size_t AMaxEntries);

// A layout-metrics host over the measurement functions with a cache of its own
// (unbounded within one instance; use one per document and thread). Images keep their
// size hints.
class THtmlCachedTextLayoutMetrics final : public IHtmlTextLayoutMetrics {
public:
    // How many words (and fragment records) the token memo keeps before it forgets them.
    static constexpr size_t DefaultMemoEntries = 65536;
    explicit THtmlCachedTextLayoutMetrics(size_t AMemoEntries = DefaultMemoEntries);
    ~THtmlCachedTextLayoutMetrics() override;
    THtmlTokenLayoutMemo* TokenLayoutMemo() override { return FMemo.get(); }
    float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override;
    float MeasureTextHeight(const std::string& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily) override;
    float GetDocumentViewportWidth() override { return ViewportWidth; }
    void ResolveInlineImageDimensions(const std::string& AImageKey, float AWidthHint, float AHeightHint, float& AWidth,
        float& AHeight) override;

    float ViewportWidth = 0;

private:
    class TCache final : public IHtmlTextMeasureCache {
    public:
        bool TryGetValue(const std::string& AKey, float& AValue) override;
        void StoreValue(const std::string& AKey, float AValue) override;
        std::unordered_map<std::string, float> Values;
    };
    TCache FCache;
    std::unique_ptr<THtmlTokenLayoutMemo> FMemo;
};

}
