#pragma once

// Report text layout: the paragraph of a text draw item (plain, or the small HTML-like
// markup of rich text), laid out in points whatever the output's scale, so that measured
// and painted text break into the same lines; the text measurer the render engine sizes
// growing texts and splits texts with.

#include "velReport/Rendering/DisplayList.h"
#include "velReport/Rendering/RenderEngine.h"

#include <memory>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace velReport {

// The style state of rich text; Size in output units.
struct TRichStyle {
    std::string Family;
    float Size = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    TvrColor Color = 0;
};

// One piece of rich text with its style; Text is UTF-8, a line feed breaks the line.
struct TvrRichRun {
    std::string Text;
    TRichStyle Style;
};

// The markup read into runs from the base style; APointsToUnits converts sizes given in
// points ("font size", "font-size").
std::vector<TvrRichRun> VrParseRichText(const TRichStyle& ABase, const std::string& AMarkup, double APointsToUnits);
// What the markup reads as, without its tags: the runs' texts one after the other.
std::string VrRichTextPlainText(const std::string& AMarkup);
bool VrParseHtmlColor(const std::string& AText, TvrColor& AColor);
// Named (amp, lt, gt, quot, apos, nbsp, euro) and numeric references; a reference that
// names no character (NUL, a surrogate, beyond U+10FFFF) or another name stays as written.
std::string VrDecodeHtmlEntities(const std::string& AText);
std::string VrHtmlAttribute(const std::string& ATag, const std::string& AName);

// A text item's paragraph, built in points (72 per inch).
class TvrParagraph {
public:
    explicit TvrParagraph(const TvrDrawItem& AItem);
    ~TvrParagraph();
    TvrParagraph(const TvrParagraph&) = delete;
    TvrParagraph& operator=(const TvrParagraph&) = delete;

    // Lays the text out at AWidth points; returns the height in points.
    double Layout(double AWidth);
    // The widest line of the last layout, in points.
    double MaxLineWidth() const;
    int LineCount() const;
    // The UTF-8 byte offset where line AIndex starts, and the bottom of that line (baseline
    // plus descent) in points from the top.
    size_t LineStart(int AIndex) const;
    double LineBottom(int AIndex) const;
    // Draws the laid-out paragraph with its top-left corner at AOrigin (output units) on a
    // painter whose output has AScale units per micrometre.
    void Draw(QPainter& APainter, double AOriginX, double AOriginY, double AScale) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Points per micrometre.
inline constexpr double VrPointsScale = 72.0 / 25400.0;

class TvrReportTextMeasurer : public TvrTextMeasurer {
public:
    TvrLength MeasureHeight(const TvrDrawItem& AItem) override;
    bool SplitText(const TvrDrawItem& AItem, TvrLength AHeight, std::string& AFirst, std::string& ARest) override;
};

// The one measurer of the program, made on first use (needs a QGuiApplication).
TvrReportTextMeasurer* VrReportTextMeasurer();

} // namespace velReport
