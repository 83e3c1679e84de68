#pragma once

// The text back end: the one place where the HTML engine asks a font engine for widths,
// heights, family availability and glyph coverage, and where it draws a run of text.
// Two implementations: the Qt back end (QtTextBackend.h, offscreen, measuring on a
// 96-dpi reference image) and a deterministic fake for layout tests. Nothing here pulls
// in Qt.
//
// Every call gets a concrete family (or empty for the default family), never a CSS
// list; family resolution happens above the back end (TextMeasurement.h). Texts are
// UTF-8 without bidi formatting characters and are shaped in the explicit direction
// given, so that a token measures and draws alike.

#include "HtmlViewer/Style/ResolvedStyle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

// The font-style set: bold = 1, italic = 2, underline = 4, strike-out = 8.
using THtmlFontStyles = uint8_t;
inline constexpr THtmlFontStyles hfsBold = 1;
inline constexpr THtmlFontStyles hfsItalic = 2;
inline constexpr THtmlFontStyles hfsUnderline = 4;
inline constexpr THtmlFontStyles hfsStrikeOut = 8;

// Where a back end draws: for the Qt back end the QPainter* of the target image.
struct THtmlTextCanvas {
    void* NativePainter = nullptr;
};

class IHtmlTextBackend {
public:
    virtual ~IHtmlTextBackend() = default;

    // Advance width of one unwrapped line.
    virtual float MeasureRunWidth(std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
        std::string_view AFamily, THtmlTextDirectionKind ADirection)
        = 0;
    // Measures the texts that MeasureRunWidth is about to be asked for, where that is
    // cheaper together (the Qt back end shapes them in one layout, one line each, with
    // the same widths as one by one); later MeasureRunWidth calls then find them. Texts
    // must not hold line or paragraph breaks. The default does nothing.
    virtual void PrefetchRunWidths(const std::vector<std::string_view>& ATexts, float AFontSize,
        THtmlFontStyles AStyles, std::string_view AFamily, THtmlTextDirectionKind ADirection)
    {
        (void)ATexts;
        (void)AFontSize;
        (void)AStyles;
        (void)AFamily;
        (void)ADirection;
    }
    // Whether PrefetchRunWidths measures printable ASCII texts of this font more cheaply
    // than MeasureRunWidth one by one; where it does not, the caller spares itself
    // cutting the texts ahead. The default: it may.
    virtual bool PrefetchHelpsPlainRuns(float AFontSize, THtmlFontStyles AStyles, std::string_view AFamily)
    {
        (void)AFontSize;
        (void)AStyles;
        (void)AFamily;
        return true;
    }
    // The x position after each cluster end (byte offsets into AText, ascending), taken
    // from one layout of the whole run.
    virtual std::vector<float> MeasureCaretOffsets(std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
        std::string_view AFamily, THtmlTextDirectionKind ADirection, const std::vector<size_t>& AClusterEnds)
        = 0;
    // Height of the text wrapped at AMaxWidth.
    virtual float MeasureWrappedHeight(std::string_view AText, float AMaxWidth, float AFontSize,
        THtmlFontStyles AStyles, std::string_view AFamily)
        = 0;
    // The family is installed, or the font engine's match for the name is a known
    // metric-compatible substitute of it.
    virtual bool IsFamilyInstalled(std::string_view AFamily) = 0;

    // Web fonts: makes sfnt bytes usable under AInternalFamily (a name unique to the
    // registration); returns a handle (> 0) or 0 when the font engine refuses the data.
    virtual int AddFontData(const std::string& AInternalFamily, const std::string& ASfnt) = 0;
    virtual void RemoveFontData(int AHandle) = 0;
    // Whether the registered font has a glyph for the code point.
    virtual bool FontDataCovers(int AHandle, char32_t ACodePoint) = 0;

    virtual void DrawRun(THtmlTextCanvas& ACanvas, float AX, float ABaselineY, std::string_view AText, float AFontSize,
        THtmlFontStyles AStyles, std::string_view AFamily, TAlphaColor AColor, THtmlTextDirectionKind ADirection)
        = 0;

    // Forgets memoised widths (the benchmark's cold runs).
    virtual void ClearMeasureCache() { }
};

// The process-wide back end used by the measurement functions. Until one is installed,
// a fake back end answers (so engine code never runs without one).
void SetTextBackend(std::shared_ptr<IHtmlTextBackend> ABackend);
std::shared_ptr<IHtmlTextBackend> GetTextBackend();

// Deterministic fake: every grapheme cluster advances AdvancePerEm x font size
// (emoji clusters and letters alike; a space too), heights are lines of
// LineHeightPerEm x size with greedy wrapping at spaces; bold adds BoldExtraPerEm per
// cluster. Families listed in InstalledFamilies are available (case-insensitive).
struct TFakeTextBackendOptions {
    float AdvancePerEm = 0.5f;
    float BoldExtraPerEm = 0.0f;
    float LineHeightPerEm = 1.25f;
    std::vector<std::string> InstalledFamilies = { "Arial", "Times New Roman", "Segoe UI", "Segoe UI Emoji",
        "Calibri", "Consolas" };
};
std::shared_ptr<IHtmlTextBackend> CreateFakeTextBackend(TFakeTextBackendOptions AOptions = {});

}
