/*
 * Paints a toolbar button and turns mouse events into clicks, check-state changes and menu popups.
 * Setters that can change the needed width go through Relayout, which has a parent band arrange
 * its content again, while purely visual ones just call update. PreferredWidth and paintEvent ask
 * the same questions (HasGlyph, ShowsCaptionText, HasArrow), so measuring and painting must change
 * together. A left press arms the button and a release inside it calls Click; FClickSuppressed
 * tells that release that the press has already opened the drop-down.
 */
#include "velToolBar/ToolButton.h"

#include "velToolBar/Bar.h"
#include "velToolBar/GlyphPath.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <cmath>

namespace velToolBar {

namespace {

constexpr float ArrowWidth = 13;

// The plain QColor(QRgb) constructor drops the alpha byte; fromRgba keeps translucent theme
// colours translucent.
QColor Colour(QRgb AValue)
{
    return QColor::fromRgba(AValue);
}

}

TvelToolButton::TvelToolButton(QWidget* AParent)
    : QWidget(AParent)
{
    // Without tracking, move events come only while a mouse button is held, and the hover state of
    // the arrow strip would not follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    resize(26, 26);
    // Created straight onto a band: the band met this button before it was whole.
    if (AParent)
        Relayout();
}

// Starts at the parent and climbs, so the nearest theme source wins. Nothing is cached: after a
// change of parent the next call finds the new theme.
TvelToolBarTheme& TvelToolButton::Theme() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* source = dynamic_cast<IVelToolBarThemeSource*>(w))
            return source->ToolBarTheme();
    return DefaultToolBarTheme();
}

QSize TvelToolButton::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(PreferredWidth())), static_cast<int>(Theme().ButtonSize()));
}

QFont TvelToolButton::CaptionFont() const
{
    const TvelToolBarTheme& theme = Theme();
    QFont font = this->font();
    if (!theme.FontFamily().empty())
        font.setFamily(QString::fromStdString(theme.FontFamily()));
    // Qt accepts only pixel sizes above zero, so a theme size of 0.4, which rounds to 0, becomes
    // 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(theme.FontSize()))));
    return font;
}

// An image index outside the list counts as no glyph, which in turn makes ShowsCaptionText fall
// back to the caption. FImages is a guarded pointer and tests as null once the list is destroyed.
bool TvelToolButton::HasGlyph() const
{
    return static_cast<bool>(OnPaintGlyph) || !FPath.isEmpty()
        || (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count());
}

bool TvelToolButton::ShowsCaptionText() const
{
    return !FCaption.empty() && (FShowCaption || !HasGlyph());
}

// A menu button gets the arrow only when its glyph stands alone; with a visible caption it has
// none and gives up no width for it.
bool TvelToolButton::HasArrow() const
{
    return FStyle == tbsDropDown || (FStyle == tbsMenu && HasGlyph() && !ShowsCaptionText());
}

QRectF TvelToolButton::ArrowRect() const
{
    return QRectF(width() - ArrowWidth, 0, ArrowWidth, height());
}

// With a caption 40 wide, a glyph size of 16 and the drop-down style this gives 40 + 16 + 16 + 5 +
// 13 = 90. The first 16 is padding, 8 on each side. paintEvent starts the text after 8 + glyph + 5
// and stops 4 before the content edge, which leaves the caption 4 more than its measured width.
float TvelToolButton::PreferredWidth() const
{
    if (FStyle == tbsSeparator)
        return 9;
    const TvelToolBarTheme& theme = Theme();
    float result = theme.ButtonSize();
    if (ShowsCaptionText()) {
        const QFontMetricsF metrics(CaptionFont());
        const QRectF box = metrics.boundingRect(QRectF(0, 0, 10000, 100), Qt::TextSingleLine,
            QString::fromStdString(FCaption));
        result = static_cast<float>(std::ceil(box.width())) + 16;
        if (HasGlyph())
            result += theme.GlyphSize() + 5;
    }
    if (HasArrow())
        result += ArrowWidth;
    return result;
}

// The band may leave this button's geometry as it was, and there may be no band at all, so the
// repaint is requested in either case.
void TvelToolButton::Relayout()
{
    if (auto* band = dynamic_cast<TvelToolBar*>(parentWidget()))
        band->ArrangeContent();
    update();
}

void TvelToolButton::SetStyle(TvelToolButtonStyle AValue)
{
    if (AValue == FStyle)
        return;
    FStyle = AValue;
    Relayout();
}

void TvelToolButton::SetCaption(const std::string& AValue)
{
    if (AValue == FCaption)
        return;
    FCaption = AValue;
    Relayout();
}

void TvelToolButton::SetShowCaption(bool AValue)
{
    if (AValue == FShowCaption)
        return;
    FShowCaption = AValue;
    Relayout();
}

void TvelToolButton::SetGlyphPath(const std::string& AValue)
{
    FGlyphPath = AValue;
    // Parsed once here, so that painting only has to transform the finished path.
    FPath = ParseGlyphPath(AValue);
    Relayout();
}

// An empty handler brings back the path or image glyph. Assigning OnPaintGlyph directly skips the
// new layout that a gained or lost glyph needs.
void TvelToolButton::SetPaintGlyph(std::function<void(TvelToolButton*, QPainter&, const QRectF&, QRgb, float)> AHandler)
{
    OnPaintGlyph = std::move(AHandler);
    Relayout();
}

void TvelToolButton::SetImages(velRibbon::TVelImageList* AValue)
{
    FImages = AValue;
    Relayout();
}

void TvelToolButton::SetImageIndex(int AValue)
{
    FImageIndex = AValue;
    Relayout();
}

void TvelToolButton::SetGlyphViewBox(float AValue)
{
    // paintEvent divides by the view box, so zero and negative values are ignored and the former
    // value stays.
    if (AValue > 0)
        FGlyphViewBox = AValue;
    update();
}

void TvelToolButton::SetGlyphStroke(bool AValue)
{
    FGlyphStroke = AValue;
    update();
}

void TvelToolButton::SetGlyphStrokeWidth(float AValue)
{
    if (AValue > 0)
        FGlyphStrokeWidth = AValue;
    update();
}

void TvelToolButton::SetHint(const std::string& AValue)
{
    setToolTip(QString::fromStdString(AValue));
}

void TvelToolButton::SetDown(bool AValue)
{
    if (AValue == FDown)
        return;
    FDown = AValue;
    // Group 0 means no group. Only direct children of the same parent are searched, and their flag
    // is cleared directly, not through SetDown, so raising a neighbour starts no further search.
    if (FDown && FGroupIndex != 0 && parentWidget()) {
        for (QObject* child : parentWidget()->children()) {
            auto* other = dynamic_cast<TvelToolButton*>(child);
            if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
                other->FDown = false;
                other->update();
            }
        }
    }
    update();
}

void TvelToolButton::ShowDropdown()
{
    // The handler runs before the menu is tested, so it can still fill or set FDropdownMenu for
    // this very popup.
    if (OnDropDown)
        OnDropDown();
    if (FDropdownMenu)
        FDropdownMenu->popup(mapToGlobal(QPoint(0, height())));
}

void TvelToolButton::Click()
{
    // The suppression is used up by one refused click.
    if (FClickSuppressed || !isEnabled() || FStyle == tbsMenu || FStyle == tbsSeparator) {
        FClickSuppressed = false;
        return;
    }
    // A pressed member of a group stays down unless FAllowAllUp is set, yet OnClick still fires.
    // The toggle comes first, so the handler already reads the new Down state.
    if (FStyle == tbsCheck) {
        if (!FDown)
            SetDown(true);
        else if (FGroupIndex == 0 || FAllowAllUp)
            SetDown(false);
    }
    if (OnClick)
        OnClick();
}

void TvelToolButton::mousePressEvent(QMouseEvent* AEvent)
{
    FClickSuppressed = false;
    FArmed = false;
    if (AEvent->button() != Qt::LeftButton || !isEnabled() || FStyle == tbsSeparator)
        return;
    FArmed = true;
    // On a split button only the arrow strip opens the menu: at width 60 that is x from 47 on. The
    // rest behaves as a normal button.
    const bool dropDown = FStyle == tbsMenu || (FStyle == tbsDropDown && ArrowRect().contains(AEvent->position()));
    if (dropDown) {
        FClickSuppressed = true;
        FPressed = true;
        update();
        // Cleared again whatever the handler or the menu does.
        struct TRelease {
            TvelToolButton* Button;
            ~TRelease()
            {
                Button->FPressed = false;
                Button->FHovered = false;
                Button->update();
            }
        } release{this};
        ShowDropdown();
        return;
    }
    FPressed = true;
    update();
}

void TvelToolButton::mouseMoveEvent(QMouseEvent* AEvent)
{
    // While a button is held Qt sends moves from outside the widget too, so hovering is worked out
    // from the position. Painting the pressed look needs FPressed and FHovered together, so it
    // vanishes when the pointer is dragged off and returns with it.
    const bool hovered = rect().contains(AEvent->position().toPoint());
    const bool arrow = hovered && FStyle == tbsDropDown && ArrowRect().contains(AEvent->position());
    if (hovered != FHovered || arrow != FArrowHovered) {
        FHovered = hovered;
        FArrowHovered = arrow;
        update();
    }
}

void TvelToolButton::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (FPressed) {
        FPressed = false;
        update();
    }
    // Disarmed before Click runs, and by the release of whichever button. Letting go outside the
    // button cancels the click.
    const bool armed = FArmed;
    FArmed = false;
    if (armed && AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
        Click();
}

void TvelToolButton::enterEvent(QEnterEvent*)
{
    FHovered = true;
    update();
}

void TvelToolButton::leaveEvent(QEvent*)
{
    FHovered = false;
    FArrowHovered = false;
    update();
}

void TvelToolButton::changeEvent(QEvent* AEvent)
{
    if (AEvent->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(AEvent);
}

void TvelToolButton::paintEvent(QPaintEvent*)
{
    const TvelToolBarTheme& theme = Theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const float w = width();
    const float h = height();
    if (FStyle == tbsSeparator) {
        // A 1-wide pen is centred on its coordinate, so the half keeps the line in one pixel
        // column: width 9 gives 5 + 0.5, covering 5 to 6.
        const double x = std::round(w / 2) + 0.5;
        p.setPen(QPen(Colour(theme.Line()), 1));
        p.drawLine(QPointF(x, 0.2 * h), QPointF(x, 0.8 * h));
        return;
    }
    const float opacity = isEnabled() ? 1.0f : 0.4f;
    if (isEnabled()) {
        QRgb fill = 0;
        QRgb outline = 0;
        bool filled = true;
        // The first match wins, from the strongest look to the weakest. A disabled button gets no
        // background, even when it is down.
        if (FPressed && FHovered) {
            fill = BlendColors(theme.Selection(), theme.Accent(), 0.28f);
            outline = theme.Accent();
        } else if (FDown && FHovered) {
            fill = BlendColors(theme.Selection(), theme.Accent(), 0.18f);
            outline = theme.Accent();
        } else if (FDown) {
            fill = BlendColors(theme.Selection(), theme.Accent(), 0.10f);
            outline = BlendColors(theme.Selection(), theme.Accent(), 0.60f);
        } else if (FHovered) {
            fill = BlendColors(theme.Hover(), theme.Accent(), 0.16f);
            outline = BlendColors(theme.Hover(), theme.Accent(), 0.55f);
        } else {
            filled = false;
        }
        if (filled) {
            const float r = theme.CornerRadius();
            p.setPen(Qt::NoPen);
            p.setBrush(Colour(fill));
            p.drawRoundedRect(QRectF(0, 0, w, h), r, r);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Colour(outline), 1));
            p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), r, r);
            if (FStyle == tbsDropDown && FHovered) {
                const double x = ArrowRect().left() + 0.5;
                p.drawLine(QPointF(x, 3), QPointF(x, h - 3));
            }
        }
    }
    const bool arrow = HasArrow();
    const QRectF content(0, 0, arrow ? w - ArrowWidth : w, h);
    const bool caption = ShowsCaptionText();
    const float g = theme.GlyphSize();
    QRectF glyph;
    if (HasGlyph()) {
        // Without a caption the glyph is centred beside the arrow strip: width 39 with an arrow
        // leaves 26, and a glyph of 16 starts at 5.
        const double x = caption ? 8 : content.left() + (content.width() - g) / 2;
        glyph = QRectF(x, (h - g) / 2, g, g);
        p.setOpacity(opacity);
        if (OnPaintGlyph) {
            // The painter already carries the opacity, so a handler that applies the argument
            // again would fade a disabled glyph twice. Its state is not saved around the call; a
            // transform left set would also move the caption and arrow.
            OnPaintGlyph(this, p, glyph, theme.Accent(), opacity);
        } else if (FPath.isEmpty() && FImages && FImageIndex >= 0) {
            // The image is requested in device pixels: a glyph of 16 at a pixel ratio of 1.5 asks
            // for 24, then is drawn into the logical rectangle.
            const int side = static_cast<int>(std::lround(glyph.width() * devicePixelRatioF()));
            if (const QImage* image = FImages->Bitmap(FImageIndex, side); image && !image->isNull()) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(glyph, *image);
            }
        } else {
            // The path is scaled instead of the painter, so the pen keeps its own lower limit. A
            // glyph of 12 in a box of 24 gives k = 0.5, and the stroke of 1.7 * 0.5 = 0.85 is
            // raised to 1.
            const double k = glyph.width() / FGlyphViewBox;
            QTransform t;
            t.translate(glyph.left(), glyph.top());
            t.scale(k, k);
            const QPainterPath path = t.map(FPath);
            if (FGlyphStroke) {
                QPen pen(Colour(theme.Accent()), std::max(1.0, FGlyphStrokeWidth * k));
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            } else {
                p.setPen(Qt::NoPen);
                p.fillPath(path, Colour(theme.Accent()));
            }
        }
        p.setOpacity(1);
    }
    if (caption) {
        const double left = glyph.isNull() ? 8 : glyph.right() + 5;
        const QRectF box(left, 0, std::max(1.0, content.right() - 4 - left), h);
        p.setOpacity(opacity);
        p.setFont(CaptionFont());
        p.setPen(Colour(theme.Text()));
        p.setClipRect(box); // a caption too long for the button is cut at the box
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(FCaption));
        // The arrow lies to the right of the caption box and would be cut away if the clip stayed
        // on.
        p.setClipping(false);
        p.setOpacity(1);
    }
    if (arrow) {
        const QPointF c = ArrowRect().center();
        QPen pen(Colour(theme.Text()), 1.3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setOpacity(opacity);
        p.setPen(pen);
        const QPointF points[] = {c + QPointF(-3.5, -1.5), c + QPointF(0, 2), c + QPointF(3.5, -1.5)};
        p.drawPolyline(points, 3);
    }
}

}
