// The Qt canvas and bitmap: QPainter on a QImage in straight-alpha ARGB32.

#include "HtmlViewer/Text/Canvas.h"

#include "HtmlViewer/Text/Qt/QtFonts.h"
#include "HtmlViewer/Text/Qt/QtTextBackendPch.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include <QtCore/QBuffer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <QtGui/QGlyphRun>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace HtmlViewer {

// Bitmaps here are handles to a shared TImpl holding one QImage, and the canvas paints into that
// image or onto a QPainter it is given. A bitmap from CreateSurface holds just its size until
// Pixels makes the memory; NativeImage, the pixel accessors and the canvas constructor all reach
// the image through Pixels. Canvas calls change the painter's transform, clip and opacity
// directly, while font and fill colour wait in FState until FillText uses them. SaveState and
// RestoreState move both together. FillText takes its glyph runs from ShapeText, which keeps
// shaped texts per thread and places glyphs relative to the baseline.
struct THtmlBitmap::TImpl {
    QImage Image;
    // A surface's size while its pixels are not made yet (0 once they are): they are
    // made, transparent, on first use, so that a layer bitmap that nothing paints into
    // (most of a long mail's layers on its first screen) never costs memory or its
    // clearing.
    int PendingWidth = 0;
    int PendingHeight = 0;

    QImage& Pixels()
    {
        // The pending size is cleared before the allocation, so this runs once per surface. If
        // calloc fails, Image stays null and IsNull turns true from then on, with no second
        // attempt.
        if (PendingWidth > 0) {
            const int width = PendingWidth;
            const int height = PendingHeight;
            PendingWidth = PendingHeight = 0;
            // Premultiplied, transparent (all bytes zero) from zeroed memory: a large
            // surface then comes as fresh pages from the system, written only where
            // something is painted, instead of being cleared pixel by pixel up front.
            const qsizetype bytesPerLine = static_cast<qsizetype>(width) * 4;
            void* pixels = std::calloc(static_cast<size_t>(height), static_cast<size_t>(bytesPerLine));
            // QImage does not own a buffer passed to it; the cleanup function frees it once the
            // last QImage sharing the data is gone.
            if (pixels != nullptr)
                Image = QImage(static_cast<uchar*>(pixels), width, height, bytesPerLine,
                    QImage::Format_ARGB32_Premultiplied, [](void* APixels) { std::free(APixels); }, pixels);
        }
        return Image;
    }
};

// Copying a bitmap copies the handle and not the pixels: what is painted or set through one copy
// shows in the others.
THtmlBitmap::THtmlBitmap() = default;
THtmlBitmap::~THtmlBitmap() = default;
THtmlBitmap::THtmlBitmap(const THtmlBitmap&) = default;
THtmlBitmap& THtmlBitmap::operator=(const THtmlBitmap&) = default;

namespace {

// Create(1, 1) serves to get a TImpl with a live image, which the converted picture then replaces
// through NativeImage. A null or empty picture gives a null bitmap, so callers need one check for
// failed decoding.
THtmlBitmap FromImage(QImage image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    THtmlBitmap bitmap = THtmlBitmap::Create(1, 1);
    // Decoded images are only drawn: premultiplied, as the painter wants them.
    *static_cast<QImage*>(bitmap.NativeImage()) = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return bitmap;
}

QRectF ToQRect(const TRectF& rect)
{
    return QRectF(rect.Left, rect.Top, rect.Width(), rect.Height());
}

// Opacity scales the colour's own alpha: alpha 0.5 at opacity 0.5 gives 0.25. At 1 or more the
// colour passes unchanged, which also spares it a round trip through floating point.
QColor ToQColor(TAlphaColor color, float opacity = 1)
{
    QColor value = QColor::fromRgba(color);
    if (opacity < 1)
        value.setAlphaF(value.alphaF() * std::clamp(opacity, 0.0f, 1.0f));
    return value;
}

QPainterPath RoundedPath(const TRectF& rect, float radius)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(ToQRect(rect), radius, radius);
    else
        path.addRect(ToQRect(rect));
    return path;
}

// Canvas text shaped once and drawn from glyph runs. Shaping follows the text back
// end's measuring rule (a layout at 64 times the size with design metrics, no hinting,
// an explicit paragraph direction) so the text is drawn exactly as wide as it was
// measured; the glyphs are then drawn with raw fonts at the real, fractional size,
// which keeps the painter's glyph cache in use. Shaped texts are kept per thread.
struct TShapedText {
    QList<QGlyphRun> Runs; // positions relative to the left end of the text on the baseline
    double Width = 0;
    double Ascent = 0;
    double Height = 0;
};

// Returns a reference into the thread's cache. It holds until a later call on the same thread
// empties the cache, so use it before shaping another text and don't store it.
const TShapedText& ShapeText(std::string_view text, const std::string& family, float size, THtmlFontStyles styles,
    THtmlTextDirectionKind direction)
{
    struct TCache {
        std::unordered_map<std::string, TShapedText> Texts;
        std::string Key;
    };
    thread_local TCache cache;
    // The key string is kept between calls so that a cache hit normally allocates nothing; the map
    // stores its own copy when a text is added.
    std::string& key = cache.Key;
    AssignQtTextKey(key, text, size, styles, family, direction);
    const auto found = cache.Texts.find(key);
    if (found != cache.Texts.end())
        return found->second;
    // The whole table is dropped at 8192 texts instead of evicting single entries. This comes
    // after the lookup, so a text already present is still found in a full table.
    if (cache.Texts.size() >= 8192)
        cache.Texts.clear();

    TShapedText shaped;
    const QString value = ToQString(text);
    const TQtScaledFont font = MakeQtFont(family, size, styles, static_cast<size_t>(value.size()));
    // Scale is the exact ratio of layout size to requested size. At 12 px a short text is laid out
    // at 768 px, so Scale is 64; beyond 5208 UTF-16 units the factor halves to 32. Everything read
    // from the line below has to be divided by it.
    const double scale = font.Scale;
    QTextLayout layout(value, font.Font, QtReferenceDevice());
    layout.setTextOption(QtLineOption(direction, false));
    layout.beginLayout();
    // Qt lays the line out when its width is set, so this has to happen before endLayout and
    // before any metric is read. The huge width leaves room for the whole text on one line.
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1.0e7);
    layout.endLayout();
    // Without a valid line the result keeps zero sizes and no runs, and is cached like that:
    // FillText then draws nothing for it.
    if (line.isValid()) {
        // In a right-to-left line the cursor before the first character stands at the right end,
        // so taking off the width gives the left end. With the cursor at 640 and a width of 600,
        // origin is 40, and the glyph positions below are shifted by it to start at 0.
        const double origin = direction == mtdRtl ? line.cursorToX(0) - line.naturalTextWidth() : 0.0;
        shaped.Width = line.naturalTextWidth() / scale;
        shaped.Ascent = line.ascent() / scale;
        shaped.Height = (line.ascent() + line.descent()) / scale;
        for (QGlyphRun run : line.glyphRuns()) {
            QRawFont raw = run.rawFont();
            // Brings the raw font back to the size asked for: 768 px at Scale 64 becomes 12 px.
            // Glyph positions must be divided by the same Scale, or spacing and glyph size would
            // disagree.
            raw.setPixelSize(raw.pixelSize() / scale);
            QList<QPointF> positions = run.positions();
            // Subtracting the ascent turns a y measured from the top of the line into one measured
            // from the baseline, which is the point FillText passes to drawGlyphRun.
            for (QPointF& position : positions)
                position = QPointF((position.x() - origin) / scale, (position.y() - line.ascent()) / scale);
            run.setRawFont(raw);
            run.setPositions(positions);
            shaped.Runs.push_back(run);
        }
    }
    return cache.Texts.emplace(key, std::move(shaped)).first->second;
}

class TQtCanvas final : public IHtmlCanvas {
public:
    // Asking for the native image makes a pending surface's pixels. With a null bitmap the painter
    // is never begun, and the drawing methods return early on their isActive checks.
    explicit TQtCanvas(const THtmlBitmap& target)
        : FTarget(target)
        , FOwnPainter(std::make_unique<QPainter>())
        , FPainter(*FOwnPainter)
    {
        if (auto* image = static_cast<QImage*>(FTarget.NativeImage())) {
            FPainter.begin(image);
            FPainter.setRenderHint(QPainter::Antialiasing, true);
            FPainter.setRenderHint(QPainter::TextAntialiasing, true);
        }
    }
    // Borrows a painter that the caller has begun and must keep alive longer than the canvas.
    // FOwnPainter stays empty, so the destructor does not end it, and its render hints are left as
    // they are.
    explicit TQtCanvas(QPainter& painter)
        : FPainter(painter)
    {
    }
    ~TQtCanvas() override
    {
        if (FOwnPainter && FPainter.isActive())
            FPainter.end();
    }

    void SaveState() override
    {
        FStates.push_back(FState);
        FPainter.save();
    }
    // A restore without a matching SaveState is ignored. On a borrowed painter this keeps the
    // canvas from popping states that the caller saved before handing it over.
    void RestoreState() override
    {
        if (FStates.empty())
            return;
        FState = FStates.back();
        FStates.pop_back();
        FPainter.restore();
    }
    void IntersectClipRect(const TRectF& ARect) override { FPainter.setClipRect(ToQRect(ARect), Qt::IntersectClip); }
    void MultiplyMatrix(const THtmlCanvasMatrix& M) override
    {
        // Passing true combines with the current transform, the new matrix acting on coordinates
        // first: under a shift of 10, a scale of 2 takes x = 3 to 6 and then to 16.
        if (FPainter.isActive())
            FPainter.setTransform(QTransform(M.M11, M.M12, M.M21, M.M22, M.M31, M.M32), true);
    }
    // Factors accumulate, 0.5 twice giving 0.25, until RestoreState brings back the saved value.
    void MultiplyOpacity(float AOpacity) override
    {
        if (FPainter.isActive())
            FPainter.setOpacity(FPainter.opacity() * std::clamp(AOpacity, 0.0f, 1.0f));
    }

    void SetFont(float ASize, THtmlFontStyles AStyles, const std::string& AFamily) override
    {
        FState.Size = ASize;
        FState.Styles = AStyles;
        // An empty family means "keep the current one"; size and styles are replaced regardless.
        if (!AFamily.empty())
            FState.Family = AFamily;
    }
    void SetFillColor(TAlphaColor AColor) override { FState.Fill = AColor; }
    float FontSize() const override { return FState.Size; }
    THtmlFontStyles FontStyles() const override { return FState.Styles; }
    std::string FontFamily() const override { return FState.Family; }
    TAlphaColor FillColor() const override { return FState.Fill; }

    void FillText(const TRectF& ARect, std::string_view AText, THtmlCanvasTextAlign AHorizontal,
        THtmlCanvasTextAlign AVertical, THtmlTextDirectionKind ADirection, float AOpacity) override
    {
        if (AText.empty() || !FPainter.isActive())
            return;
        // The paragraph direction of the shaping: right to left only for right-to-left
        // text. A token is one direction run, so a left-to-right word or a number inside
        // a right-to-left line keeps a left-to-right paragraph, as it was measured.
        const THtmlTextDirectionKind direction
            = ADirection == mtdRtl && FirstStrongDirection(AText) == mtdRtl ? mtdRtl : mtdLtr;
        const TShapedText& shaped = ShapeText(AText, FState.Family, FState.Size, FState.Styles, direction);
        // Text wider than its rectangle is neither cut nor shrunk. Centred in a rectangle from 0
        // to 100, a text 40 wide starts at 30 and one 120 wide at -10, spilling equally on both
        // sides.
        double x = ARect.Left;
        if (AHorizontal == hctaTrailing)
            x = ARect.Right - shaped.Width;
        else if (AHorizontal == hctaCenter)
            x = ARect.Left + (ARect.Width() - shaped.Width) / 2;
        double top = ARect.Top;
        if (AVertical == hctaTrailing)
            top = ARect.Bottom - shaped.Height;
        else if (AVertical == hctaCenter)
            top = ARect.Top + (ARect.Height() - shaped.Height) / 2;
        const QPointF baseline(x, top + shaped.Ascent);
        FPainter.save();
        // Glyph runs are painted in the pen colour. AOpacity goes through the painter instead,
        // multiplying any opacity already set, and the save and restore around the loop keep both
        // from leaking into later calls.
        FPainter.setPen(QColor::fromRgba(FState.Fill));
        if (AOpacity < 1)
            FPainter.setOpacity(FPainter.opacity() * std::clamp(AOpacity, 0.0f, 1.0f));
        for (const QGlyphRun& run : shaped.Runs)
            FPainter.drawGlyphRun(baseline, run);
        FPainter.restore();
    }

    float TextWidth(std::string_view AText) override
    {
        // Goes through the text back end and its width cache, not ShapeText, and measures as
        // left-to-right whatever the text is.
        return GetTextBackend()->MeasureRunWidth(AText, FState.Size, FState.Styles, FState.Family, mtdLtr);
    }

    void FillRect(const TRectF& ARect, float ARadius, TAlphaColor AColor, float AOpacity) override
    {
        if (!FPainter.isActive())
            return;
        FPainter.fillPath(RoundedPath(ARect, ARadius), ToQColor(AColor, AOpacity));
    }

    void FillRectLinearGradient(const TRectF& ARect, float ARadius, const std::vector<THtmlLinearGradientStop>& AStops,
        TPointF AStart, TPointF AEnd) override
    {
        if (!FPainter.isActive())
            return;
        // Start and end are fractions of the rectangle: with Left 20 and a width of 200, an X of
        // 0.25 lands at 70.
        QLinearGradient gradient(ARect.Left + AStart.X * ARect.Width(), ARect.Top + AStart.Y * ARect.Height(),
            ARect.Left + AEnd.X * ARect.Width(), ARect.Top + AEnd.Y * ARect.Height());
        // Offsets are clamped because QGradient ignores positions outside 0 to 1, which would lose
        // the stop's colour.
        for (const THtmlLinearGradientStop& stop : AStops)
            gradient.setColorAt(std::clamp(static_cast<double>(stop.Offset), 0.0, 1.0), ToQColor(stop.Color));
        FPainter.fillPath(RoundedPath(ARect, ARadius), QBrush(gradient));
    }

    void StrokeRect(const TRectF& ARect, float ARadius, TAlphaColor AColor, float AThickness, bool ADashed) override
    {
        if (!FPainter.isActive())
            return;
        FPainter.save();
        FPainter.setPen(MakePen(AColor, AThickness, ADashed, 1));
        // drawPath also fills with the current brush, and a borrowed painter may have one set. The
        // stroke is centred on the rectangle's edge, so a thickness of 2 reaches 1 outside it and
        // 1 inside.
        FPainter.setBrush(Qt::NoBrush);
        FPainter.drawPath(RoundedPath(ARect, ARadius));
        FPainter.restore();
    }

    void DrawLine(TPointF AFrom, TPointF ATo, TAlphaColor AColor, float AThickness, bool ADashed,
        float AOpacity) override
    {
        if (!FPainter.isActive())
            return;
        FPainter.save();
        FPainter.setPen(MakePen(AColor, AThickness, ADashed, AOpacity));
        FPainter.drawLine(QPointF(AFrom.X, AFrom.Y), QPointF(ATo.X, ATo.Y));
        FPainter.restore();
    }

    void FillPolygon(const std::vector<TPointF>& APoints, TAlphaColor AColor) override
    {
        // Fewer than three points enclose no area. The path keeps Qt's default odd-even rule, so
        // where an outline crosses itself, doubly covered parts stay unfilled.
        if (!FPainter.isActive() || APoints.size() < 3)
            return;
        QPainterPath path;
        path.moveTo(APoints[0].X, APoints[0].Y);
        for (size_t i = 1; i < APoints.size(); ++i)
            path.lineTo(APoints[i].X, APoints[i].Y);
        path.closeSubpath();
        FPainter.fillPath(path, ToQColor(AColor));
    }

    void DrawBitmap(const THtmlBitmap& ABitmap, const TRectF& ASource, const TRectF& ADest, float AOpacity,
        bool AHighSpeed) override
    {
        // This creates the pixels of a surface nothing was painted into, so callers that want to
        // avoid that cost have to skip the call themselves.
        const auto* image = static_cast<const QImage*>(ABitmap.NativeImage());
        if (!FPainter.isActive() || image == nullptr)
            return;
        FPainter.save();
        FPainter.setOpacity(FPainter.opacity() * std::clamp(AOpacity, 0.0f, 1.0f));
        // Smoothing is switched per call, off for high speed, and the restore below returns the
        // painter to its former hint.
        FPainter.setRenderHint(QPainter::SmoothPixmapTransform, !AHighSpeed);
        FPainter.drawImage(ToQRect(ADest), *image, ToQRect(ASource));
        FPainter.restore();
    }

private:
    static QPen MakePen(TAlphaColor color, float thickness, bool dashed, float opacity)
    {
        QPen pen(ToQColor(color, opacity));
        // Negative thickness becomes 0, which Qt draws as a line one device pixel wide whatever
        // the transform, not as nothing. Flat caps make lines stop exactly at their end points.
        pen.setWidthF(std::max(0.0f, thickness));
        pen.setCapStyle(Qt::FlatCap);
        if (dashed)
            pen.setStyle(Qt::DashLine);
        return pen;
    }

    // The settings QPainter does not keep for this canvas, which is why they need a stack of their
    // own beside the painter's. An empty Family leaves the choice of font to Qt's default.
    struct TState {
        float Size = 12;
        THtmlFontStyles Styles = 0;
        std::string Family;
        TAlphaColor Fill = 0xFF000000;
    };
    // Declaration order matters: FPainter is bound to the object FOwnPainter holds, so it must
    // come later, and FTarget comes first so that the image outlives the painter on destruction.
    THtmlBitmap FTarget;
    std::unique_ptr<QPainter> FOwnPainter;
    QPainter& FPainter;
    TState FState;
    std::vector<TState> FStates;
};

}

THtmlBitmap THtmlBitmap::Create(int AWidth, int AHeight)
{
    THtmlBitmap bitmap;
    if (AWidth < 1 || AHeight < 1)
        return bitmap;
    bitmap.FImpl = std::make_shared<TImpl>();
    // Straight alpha, unlike surfaces and decoded images, so SetPixel can store a colour here bit
    // for bit. QImage leaves new memory uninitialised, hence the fill.
    bitmap.FImpl->Image = QImage(AWidth, AHeight, QImage::Format_ARGB32);
    bitmap.FImpl->Image.fill(Qt::transparent);
    return bitmap;
}

THtmlBitmap THtmlBitmap::CreateSurface(int AWidth, int AHeight)
{
    THtmlBitmap bitmap;
    // A row takes four bytes per pixel, so widths above 536870911 are refused to keep the row's
    // byte count within an int.
    if (AWidth < 1 || AHeight < 1 || AWidth > std::numeric_limits<int>::max() / 4)
        return bitmap;
    bitmap.FImpl = std::make_shared<TImpl>();
    bitmap.FImpl->PendingWidth = AWidth;
    bitmap.FImpl->PendingHeight = AHeight;
    return bitmap;
}

THtmlBitmap THtmlBitmap::Decode(std::string_view ABytes)
{
    QImage image;
    if (ABytes.empty()
        || !image.loadFromData(reinterpret_cast<const uchar*>(ABytes.data()), static_cast<int>(ABytes.size())))
        return {};
    return FromImage(std::move(image));
}

THtmlBitmap THtmlBitmap::LoadFile(const std::string& APath)
{
    QImage image;
    if (!image.load(QString::fromStdString(APath)))
        return {};
    return FromImage(std::move(image));
}

bool THtmlBitmap::IsNull() const
{
    // A pending surface counts as not null although its image still is. Once its pixels have been
    // requested, the image alone decides.
    return !FImpl || (FImpl->PendingWidth == 0 && FImpl->Image.isNull());
}

int THtmlBitmap::Width() const
{
    if (IsNull())
        return 0;
    return FImpl->PendingWidth > 0 ? FImpl->PendingWidth : FImpl->Image.width();
}

int THtmlBitmap::Height() const
{
    if (IsNull())
        return 0;
    // Tests PendingWidth just as Width does, since both pending values are set and cleared
    // together. Asking for the size does not create the pixels.
    return FImpl->PendingWidth > 0 ? FImpl->PendingHeight : FImpl->Image.height();
}

TAlphaColor THtmlBitmap::Pixel(int AX, int AY) const
{
    if (IsNull() || AX < 0 || AY < 0 || AX >= Width() || AY >= Height())
        return 0;
    return FImpl->Pixels().pixel(AX, AY);
}

void THtmlBitmap::SetPixel(int AX, int AY, TAlphaColor AColor)
{
    if (IsNull() || AX < 0 || AY < 0 || AX >= Width() || AY >= Height())
        return;
    QImage& image = FImpl->Pixels();
    // IsNull passed while the surface was pending, but making its pixels may have failed just now,
    // so the image is checked again before writing.
    if (image.isNull())
        return;
    // A direct store suits straight alpha only. For premultiplied images setPixelColor converts:
    // red 0xFF at alpha 0x80 is stored as 0x80.
    if (image.format() == QImage::Format_ARGB32)
        reinterpret_cast<QRgb*>(image.scanLine(AY))[AX] = AColor;
    else
        image.setPixelColor(AX, AY, QColor::fromRgba(AColor));
}

void THtmlBitmap::Fill(TAlphaColor AColor)
{
    // Replaces every pixel, alpha included, rather than blending over what is there.
    if (!IsNull())
        FImpl->Pixels().fill(QColor::fromRgba(AColor));
}

bool THtmlBitmap::SavePng(const std::string& APath) const
{
    // A surface that was never painted is created here and saved as a transparent picture; a null
    // bitmap gives false.
    return !IsNull() && FImpl->Pixels().save(QString::fromStdString(APath), "PNG");
}

void* THtmlBitmap::NativeImage() const
{
    // Although const, this may allocate the pixels. The pointer leads into the shared TImpl, so it
    // is valid only while some copy of the bitmap still holds it.
    return FImpl ? &FImpl->Pixels() : nullptr;
}

std::unique_ptr<IHtmlCanvas> CreateBitmapCanvas(const THtmlBitmap& ATarget)
{
    // The canvas keeps its own copy of the handle, so the pixels stay alive even if the caller
    // drops the bitmap. Qt allows one active painter per image, so destroy this canvas before
    // creating another on the same bitmap.
    return std::make_unique<TQtCanvas>(ATarget);
}

std::unique_ptr<IHtmlCanvas> CreatePainterCanvas(void* APainter)
{
    if (APainter == nullptr)
        return nullptr;
    // The pointer must really be a QPainter, as the cast from void cannot check it.
    return std::make_unique<TQtCanvas>(*static_cast<QPainter*>(APainter));
}

}
