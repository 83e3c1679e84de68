#pragma once

// The drawing surface of text painting: a small canvas in the manner of a retained
// 2-D canvas (a font and a fill colour set before drawing, a state stack that saves
// them with the clip), and the bitmaps it draws. One implementation paints with Qt on a
// bitmap (CreateBitmapCanvas); tests record the calls instead. Nothing here pulls in Qt.
//
// Canvas text is drawn in one line (no wrapping), at opacity 1 unless given, with the
// top of its line box at the top of the rectangle for top alignment; a left-to-right
// text aligned leading starts at the rectangle's left, a right-to-left one aligned
// trailing ends at its right.

#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/TextBackend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

struct TPointF {
    float X = 0;
    float Y = 0;
    bool operator==(const TPointF&) const = default;
};

// A 32-bit ARGB image. Copies share the pixels; a null bitmap has no size. Pixel and
// SetPixel speak straight (not premultiplied) ARGB; a bitmap from Create keeps the
// colour bits of a transparent pixel, the others (surfaces and decoded images) are
// stored premultiplied for fast painting.
class THtmlBitmap {
public:
    THtmlBitmap();
    ~THtmlBitmap();
    THtmlBitmap(const THtmlBitmap&);
    THtmlBitmap& operator=(const THtmlBitmap&);

    // A transparent bitmap; null for a size below 1.
    static THtmlBitmap Create(int AWidth, int AHeight);
    // A transparent bitmap to paint on.
    static THtmlBitmap CreateSurface(int AWidth, int AHeight);
    // Decodes PNG (or any format the image library reads); null on failure.
    static THtmlBitmap Decode(std::string_view ABytes);
    static THtmlBitmap LoadFile(const std::string& APath);

    bool IsNull() const;
    int Width() const;
    int Height() const;
    TAlphaColor Pixel(int AX, int AY) const;
    void SetPixel(int AX, int AY, TAlphaColor AColor);
    void Fill(TAlphaColor AColor);
    bool SavePng(const std::string& APath) const;

    // The platform image (QImage*) for the Qt canvas.
    void* NativeImage() const;

private:
    struct TImpl;
    std::shared_ptr<TImpl> FImpl;
};

enum THtmlCanvasTextAlign : uint8_t { hctaLeading, hctaCenter, hctaTrailing };

// A 2-D affine transform for row vectors (a point times the matrix): x' = x M11 + y M21 +
// M31, y' = x M12 + y M22 + M32.
struct THtmlCanvasMatrix {
    float M11 = 1;
    float M12 = 0;
    float M21 = 0;
    float M22 = 1;
    float M31 = 0;
    float M32 = 0;
};

class IHtmlCanvas {
public:
    virtual ~IHtmlCanvas() = default;

    // Saves and restores the font, the fill colour, the clip, the transform and the
    // opacity.
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    // The clip is given in the coordinates of the current transform.
    virtual void IntersectClipRect(const TRectF& ARect) = 0;
    // Drawing from now on goes through AMatrix first, then through the transform set
    // before (AMatrix x current).
    virtual void MultiplyMatrix(const THtmlCanvasMatrix& AMatrix) = 0;
    // Everything drawn from now on is drawn at the current opacity times AOpacity (0..1),
    // on top of the opacity each drawing call is given.
    virtual void MultiplyOpacity(float AOpacity) = 0;

    // The font of canvas text; an empty family keeps the one set before.
    virtual void SetFont(float ASize, THtmlFontStyles AStyles, const std::string& AFamily) = 0;
    virtual void SetFillColor(TAlphaColor AColor) = 0;
    virtual float FontSize() const = 0;
    virtual THtmlFontStyles FontStyles() const = 0;
    virtual std::string FontFamily() const = 0;
    virtual TAlphaColor FillColor() const = 0;

    // Canvas text in the fill colour with the current font.
    virtual void FillText(const TRectF& ARect, std::string_view AText, THtmlCanvasTextAlign AHorizontal,
        THtmlCanvasTextAlign AVertical, THtmlTextDirectionKind ADirection, float AOpacity)
        = 0;
    // Advance width of canvas text with the current font.
    virtual float TextWidth(std::string_view AText) = 0;

    // A solid rectangle with rounded corners of ARadius (0 = square).
    virtual void FillRect(const TRectF& ARect, float ARadius, TAlphaColor AColor, float AOpacity) = 0;
    // A linear gradient between two points given in unit coordinates of the rectangle.
    virtual void FillRectLinearGradient(const TRectF& ARect, float ARadius,
        const std::vector<THtmlLinearGradientStop>& AStops, TPointF AStart, TPointF AEnd)
        = 0;
    virtual void StrokeRect(const TRectF& ARect, float ARadius, TAlphaColor AColor, float AThickness, bool ADashed) = 0;
    virtual void DrawLine(TPointF AFrom, TPointF ATo, TAlphaColor AColor, float AThickness, bool ADashed,
        float AOpacity)
        = 0;
    virtual void FillPolygon(const std::vector<TPointF>& APoints, TAlphaColor AColor) = 0;
    // The source rectangle of the bitmap (pixels) stretched into the destination.
    virtual void DrawBitmap(const THtmlBitmap& ABitmap, const TRectF& ASource, const TRectF& ADest, float AOpacity,
        bool AHighSpeed)
        = 0;
};

// A Qt canvas painting on ATarget (kept alive by the canvas). Text goes through the
// process's text back end, so it is drawn with the widths it was measured with.
std::unique_ptr<IHtmlCanvas> CreateBitmapCanvas(const THtmlBitmap& ATarget);
// A canvas over an active QPainter* the caller owns (a widget's paint event).
std::unique_ptr<IHtmlCanvas> CreatePainterCanvas(void* APainter);

}
