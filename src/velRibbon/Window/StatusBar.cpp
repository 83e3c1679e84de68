/*
 * Lays out and paints a status bar whose texts, progress bar, hosted control and size grip share
 * one row. ComputeZones is the single source of positions: paintEvent draws by it and
 * PlaceHostedWidget moves the hosted control by it. It reads the grip's width and hidden state, so
 * UpdateWindowHandles has to run before it when the size changes. The setters store a value, limit
 * it where needed, and then repaint, move the handles or move the hosted control, depending on
 * what the value affects.
 */
#include "velRibbon/Window/StatusBar.h"

#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

QColor ToColor(TAlphaColor AColor) { return QColor::fromRgba(AColor); }
// Replaces the top byte only: 0xFFB7C1CC with alpha 0x55 becomes 0x55B7C1CC.
TAlphaColor WithAlpha(TAlphaColor AColor, uint8_t AAlpha) { return (AColor & 0x00FFFFFFu) | (static_cast<TAlphaColor>(AAlpha) << 24); }

// The painted colours: the bar's own, or the ribbon's while no styler is attached.
struct TBarColors {
    // paintEvent fills these by position in two places, so a change of order must be made there
    // too.
    TAlphaColor Bar, Border, Text, Muted, ProgressBack, ProgressFill, TopBorder;
};

}

TVelRibbonStatusBar::TVelRibbonStatusBar(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setFixedHeight(28);
    FBottomResizeHandle = new TVelRibbonResizeHandle(this);
    FBottomResizeHandle->SetResizeEdge(vreBottom);
    FSizeGripHandle = new TVelRibbonSizeGripHandle(this);
    FSizeGripHandle->SetGripColor(FGripColor);
    // Called once both handles exist, because it uses the grip without testing it for null.
    UpdateWindowHandles();
}

TVelRibbonStatusBar::~TVelRibbonStatusBar()
{
    SetStyleManager(nullptr);
    SetRibbon(nullptr);
}

TVelRibbon* TVelRibbonStatusBar::Ribbon() const { return FRibbon.data(); }

void TVelRibbonStatusBar::SetColorField(TAlphaColor& AField, TAlphaColor AValue)
{
    if (AField == AValue)
        return;
    AField = AValue;
    update();
}

void TVelRibbonStatusBar::SetTextField(QString& AField, const QString& AValue)
{
    if (AField == AValue)
        return;
    AField = AValue;
    // Text widths decide the zones, so the hosted control may have to move.
    PlaceHostedWidget();
    update();
}

// Following is decided by equal value, not by a flag. With the default colours a new accent also
// changes the progress fill and the top border, which equal the old accent, while the grip colour
// differs and stays.
void TVelRibbonStatusBar::SetAccentColor(TAlphaColor AValue)
{
    if (FAccentColor == AValue)
        return;
    // The colours that still follow the accent follow it to the new one.
    for (TAlphaColor* follower : { &FGripColor, &FProgressFillColor, &FTopBorderColor })
        if (*follower == FAccentColor)
            *follower = AValue;
    // Assigned only after the loop, which compares each follower with the old accent.
    FAccentColor = AValue;
    FSizeGripHandle->SetGripColor(FGripColor);
    update();
}

void TVelRibbonStatusBar::SetGripColor(TAlphaColor AValue)
{
    if (FGripColor == AValue)
        return;
    FGripColor = AValue;
    FSizeGripHandle->SetGripColor(AValue);
    update();
}

void TVelRibbonStatusBar::SetLeftTextUsesMutedColor(bool AValue)
{
    if (FLeftTextUsesMutedColor == AValue)
        return;
    FLeftTextUsesMutedColor = AValue;
    update();
}

void TVelRibbonStatusBar::SetProgressVisible(bool AValue)
{
    if (FProgressVisible == AValue)
        return;
    FProgressVisible = AValue;
    // The progress block widens the right block, which pushes the hosted control to the left.
    PlaceHostedWidget();
    update();
}

void TVelRibbonStatusBar::SetProgressHeight(float AValue)
{
    if (std::fabs(AValue - FProgressHeight) < 0.001f)
        return;
    FProgressHeight = std::max(4.0f, AValue);
    update();
}

void TVelRibbonStatusBar::SetProgressMax(float AValue)
{
    if (std::fabs(AValue - FProgressMax) < 0.001f)
        return;
    FProgressMax = std::max(1.0f, AValue);
    // A value above the new maximum is cut to it: 80 with a new maximum of 50 becomes 50, and
    // raising the maximum later does not bring 80 back.
    FProgressValue = std::min(FProgressValue, FProgressMax);
    update();
}

void TVelRibbonStatusBar::SetProgressValue(float AValue)
{
    if (std::fabs(AValue - FProgressValue) < 0.001f)
        return;
    // Limited by the current maximum, so a larger maximum must be set before the value: 150
    // against 100 is stored as 100.
    FProgressValue = std::clamp(AValue, 0.0f, std::max(1.0f, FProgressMax));
    update();
}

void TVelRibbonStatusBar::SetResizeBorderThickness(float AValue)
{
    if (std::fabs(AValue - FResizeBorderThickness) < 0.01f)
        return;
    FResizeBorderThickness = std::max(3.0f, AValue);
    UpdateWindowHandles();
}

void TVelRibbonStatusBar::SetTopBorderThickness(float AValue)
{
    if (std::fabs(AValue - FTopBorderThickness) < 0.01f)
        return;
    // Zero is allowed and switches the top strip off, since paintEvent fills it only above zero.
    FTopBorderThickness = std::max(0.0f, AValue);
    update();
}

void TVelRibbonStatusBar::SetEnableFormResize(bool AValue)
{
    if (FEnableFormResize == AValue)
        return;
    FEnableFormResize = AValue;
    UpdateWindowHandles();
}

void TVelRibbonStatusBar::SetShowSizeGrip(bool AValue)
{
    if (FShowSizeGrip == AValue)
        return;
    FShowSizeGrip = AValue;
    UpdateWindowHandles();
}

void TVelRibbonStatusBar::SetRibbon(TVelRibbon* AValue)
{
    if (FRibbon.data() == AValue)
        return;
    FRibbon = AValue;
    FStyleLink.AdoptRibbonStyler(AValue);
    update();
}

void TVelRibbonStatusBar::SetStyleManager(QObject* AValue)
{
    // Attaching a styler brings colours through ApplyStyleManagerValues, which repaints; clearing
    // it needs the repaint here, as paintEvent may fall back to the ribbon's colours.
    if (FStyleLink.SetStyleManager(AValue) && AValue == nullptr)
        update();
}

TVelRibbon* TVelRibbonStatusBar::EffectiveRibbon() const
{
    if (FRibbon)
        return FRibbon.data();
    // The first ribbon among the components of the bar's owner (its window).
    if (QWidget* form = ParentFormOf(this))
        return FirstRibbonOfWindow(form);
    // Without a form there is nothing to search, and paintEvent keeps the bar's own colours.
    return nullptr;
}

void TVelRibbonStatusBar::ApplyStyleManagerValues(QObject* AStyleManager)
{
    auto* styler = dynamic_cast<TVelRibbonStyler*>(AStyleManager);
    if (styler == nullptr)
        return;
    const TVelRibbonStylePalette& values = styler->Values();
    // The fields are written directly, so the accent rule of SetAccentColor plays no part and one
    // repaint at the end is enough.
    FAccentColor = values.StatusBarAccentColor;
    FBarColor = values.StatusBarColor;
    FBorderColor = values.StatusBarBorderColor;
    FTextColor = values.Ribbon.TextColor;
    FMutedTextColor = values.Ribbon.MutedTextColor;
    FProgressBackColor = values.Ribbon.ButtonCheckedColor;
    FProgressFillColor = values.StatusBarAccentColor;
    FGripColor = values.StatusBarAccentColor;
    FTopBorderColor = values.StatusBarTopBorderColor;
    FTopBorderThickness = values.StatusBarTopBorderThickness;
    // Also hands the new grip colour to the size grip, which paints itself.
    UpdateWindowHandles();
    update();
}

void TVelRibbonStatusBar::RefreshWindowState()
{
    UpdateWindowHandles();
    update();
}

void TVelRibbonStatusBar::UpdateWindowHandles()
{
    if (FBottomResizeHandle == nullptr)
        return;
    QWidget* form = ParentFormOf(this);
    const bool resizable = FEnableFormResize && CanResizeBorderlessForm(form);
    // As a direct child of the form the bar is lifted above its siblings, so that none of them
    // covers the resize border.
    if (resizable && parentWidget() != nullptr && parentWidget() == form)
        raise();
    const int h = height(), w = width();
    const int t = static_cast<int>(std::lround(FResizeBorderThickness));
    // At height 28 and thickness 5 the handle covers rows 23 to 27.
    FBottomResizeHandle->setGeometry(0, h - t, w, t);
    FBottomResizeHandle->setVisible(resizable);
    FBottomResizeHandle->raise();
    // The grip is as wide and high as the bar, but at least 24 by 18; a 28 px bar gets 28 by 28.
    const int gripW = std::max(24, h), gripH = std::max(18, h);
    FSizeGripHandle->setGeometry(w - gripW, std::max(0, h - gripH), gripW, gripH);
    FSizeGripHandle->setVisible(resizable && FShowSizeGrip);
    // Raised after the bottom border, so the grip takes the mouse in the corner where the two
    // overlap.
    FSizeGripHandle->raise();
    FSizeGripHandle->SetGripColor(FGripColor);
}

void TVelRibbonStatusBar::resizeEvent(QResizeEvent*)
{
    // Handles first: the zones computed next depend on the grip's size and visibility.
    UpdateWindowHandles();
    PlaceHostedWidget();
}

// Works from the right edge inwards, and the left text gets what remains. Example: width 1000, a
// 28 px grip, no centre text or hosted control, a right text taking 72, a 150 bar and a 36 label.
// The reserve is 30 and the right edge 960; the right block is 72 + 8 + 194 = 274. Left then runs
// from 10 to 676, the right text from 686 to 758, the bar from 766 to 916 and the label from 924
// to 960.
TVelStatusBarZones TVelRibbonStatusBar::ComputeZones() const
{
    TVelStatusBarZones zones;
    const double W = width(), H = height();
    const float fontSize = static_cast<float>(FontSizePx(font()));
    auto measure = [fontSize](const QString& AText) { return std::ceil(static_cast<double>(MeasureCaptionWidth(AText, fontSize, 0, 0, 0))); };
    // isHidden looks at the grip's own flag, so the reserve is already right before the window is
    // shown.
    const bool gripShown = FShowSizeGrip && FSizeGripHandle != nullptr && !FSizeGripHandle->isHidden();
    zones.GripReserve = gripShown ? FSizeGripHandle->width() + 2 : 0;
    // Padding and a minimum keep short texts from making the layout jump: a text 20 wide still
    // takes 40. An empty text takes nothing.
    const double rightWidth = FRightText.isEmpty() ? 0 : std::max(measure(FRightText) + 12, 40.0);
    const double centerWidth = FCenterText.isEmpty() ? 0 : std::max(measure(FCenterText) + 20, 120.0);
    double labelWidth = 0, barWidth = 0, progressBlock = 0;
    if (FProgressVisible) {
        zones.Fraction = FProgressMax <= 0 ? 0 : std::clamp(static_cast<double>(FProgressValue) / FProgressMax, 0.0, 1.0);
        // A text set by the caller replaces the percentage; otherwise 45 of 100 gives "45%".
        zones.LabelText = !FProgressText.isEmpty() ? FProgressText
                                                    : QStringLiteral("%1%").arg(static_cast<int>(std::lround(zones.Fraction * 100)));
        labelWidth = std::max(measure(zones.LabelText) + 8, 36.0);
        // A fifth of the bar's width, held between 120 and 150: a width of 700 gives 140.
        barWidth = std::max(120.0, std::min(150.0, W * 0.2));
        progressBlock = barWidth + 8 + labelWidth;
        zones.RightBlock = rightWidth > 0 ? std::max(260.0, rightWidth + 8 + progressBlock) : std::max(260.0, progressBlock);
    } else
        zones.RightBlock = std::max(60.0, rightWidth);
    const double R = std::max(0.0, W - 10 - zones.GripReserve);
    zones.RightEdge = R;
    // Everything kept free right of the centre zone: right block, right margin with grip, and
    // hosted control.
    const double D = zones.RightBlock + (W - R) + HostedWidth();
    const double leftStart = 10;
    // When space runs out the zone shrinks to zero width at 10 instead of going negative; the
    // centre zone is limited the same way.
    zones.Left = QRectF(QPointF(leftStart, 0), QPointF(std::max(W - D - centerWidth - 10, leftStart), H));
    const double centerLeft = zones.Left.right();
    zones.Center = QRectF(QPointF(centerLeft, 0), QPointF(std::max(centerLeft, W - D), H));
    const double centerRight = zones.Center.right();
    zones.Hosted = QRectF(QPointF(centerRight, 0), QPointF(centerRight + HostedWidth(), H));
    if (FProgressVisible) {
        const double h = std::min(std::max(4.0, static_cast<double>(FProgressHeight)), std::max(4.0, H - 4));
        // Centred, but at least 2 below the top border.
        double y = std::max(FTopBorderThickness + 2.0, (H - h) / 2);
        // A tall bar is pushed up to leave 2 px at the bottom. With height 28, a top border of 1
        // and a progress height of 30, the bar is cut to 24, starts at 3, would end at 27, and so
        // moves to 2.
        if (y + h > H - 2)
            y = std::max(FTopBorderThickness + 1.0, H - 2 - h);
        zones.Label = QRectF(QPointF(R - labelWidth, 0), QPointF(R, H));
        // In a narrow window the bar loses width on its left rather than running into the zones
        // before it.
        zones.Bar = QRectF(QPointF(std::max(centerRight + 8, zones.Label.left() - 8 - barWidth), y),
            QPointF(zones.Label.left() - 8, y + h));
        if (!FRightText.isEmpty())
            zones.Right = QRectF(QPointF(std::max(R - progressBlock - 8 - rightWidth, centerRight), 0),
                QPointF(std::max(R - progressBlock - 8, centerRight), H));
    } else if (!FRightText.isEmpty())
        zones.Right = QRectF(QPointF(std::max(R - rightWidth, centerRight), 0), QPointF(R, H));
    return zones;
}

void TVelRibbonStatusBar::SetHostedWidget(QWidget* AValue)
{
    if (FHostedWidget.data() == AValue)
        return;
    FHostedWidget = AValue;
    // The bar becomes the parent, so positions are in its coordinates and it deletes the control
    // along with itself.
    if (AValue && AValue->parentWidget() != this)
        AValue->setParent(this);
    PlaceHostedWidget();
    update();
}

// Includes a 12 px gap before the right block; zero when no control is set or it has been
// destroyed.
double TVelRibbonStatusBar::HostedWidth() const { return FHostedWidget ? FHostedWidget->width() + 12.0 : 0.0; }

void TVelRibbonStatusBar::PlaceHostedWidget()
{
    if (!FHostedWidget)
        return;
    const TVelStatusBarZones zones = ComputeZones();
    FHostedWidget->move(static_cast<int>(zones.Hosted.left()), (height() - FHostedWidget->height()) / 2);
    // Needed because a change of parent hides a widget.
    FHostedWidget->show();
}

void TVelRibbonStatusBar::paintEvent(QPaintEvent*)
{
    TBarColors colors { FBarColor, FBorderColor, FTextColor, FMutedTextColor, FProgressBackColor, FProgressFillColor, FTopBorderColor };
    // The ribbon's colours apply only without a styler; with one, the fields already hold the
    // styler's values.
    if (!FStyleLink.StyleManager())
        if (TVelRibbon* ribbon = EffectiveRibbon())
            colors = { ribbon->HeaderColor(), ribbon->BorderColor(), ribbon->TextColor(), ribbon->MutedTextColor(),
                ribbon->ButtonCheckedColor(), ribbon->ButtonAccentColor(), ribbon->ButtonAccentColor() };
    QPainter painter(this);
    const double W = width(), H = height(), T = FTopBorderThickness;
    painter.fillRect(rect(), ToColor(colors.Bar));
    if (T > 0)
        painter.fillRect(QRectF(0, 0, W, std::min<double>(T, H)), ToColor(colors.TopBorder));
    painter.setPen(QPen(ToColor(WithAlpha(FBorderColor, 0x55)), 1));
    // A fainter line just under the top strip: with a thickness of 1 it lies at 1.5, the middle of
    // the second pixel row.
    painter.drawLine(QPointF(0, std::max(T, 0.0) + 0.5), QPointF(W, std::max(T, 0.0) + 0.5));

    // Computed anew for each paint, so setters that change only what is drawn need no more than
    // update().
    const TVelStatusBarZones zones = ComputeZones();
    painter.setFont(font());
    painter.setPen(ToColor(FLeftTextUsesMutedColor ? colors.Muted : colors.Text));
    DrawCachedText(&painter, zones.Left, FLeftText, false, 1, ftNone, taLeading, taCenter);
    if (!FCenterText.isEmpty())
        DrawCachedText(&painter, zones.Center, FCenterText, false, 1, ftNone, taCenter, taCenter);
    if (!FRightText.isEmpty() && !zones.Right.isEmpty()) {
        painter.setPen(ToColor(colors.Muted));
        DrawCachedText(&painter, zones.Right, FRightText, false, 1, ftNone, taTrailing, taCenter);
    }
    if (FProgressVisible) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath back;
        back.addRoundedRect(zones.Bar, 5, 5);
        painter.fillPath(back, ToColor(colors.ProgressBack));
        const double filled = zones.Bar.width() * zones.Fraction;
        // Skipped at zero progress, where there is no width to fill.
        if (filled > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(zones.Bar.left(), zones.Bar.top(), filled, zones.Bar.height()), 5, 5);
            painter.fillPath(fill, ToColor(colors.ProgressFill));
        }
        painter.setPen(QPen(ToColor(colors.Border), 1));
        // The outline comes after the fill, so the fill cannot cover it.
        painter.drawPath(back);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(ToColor(colors.Text));
        DrawCachedText(&painter, zones.Label, zones.LabelText, false, 1, ftNone, taTrailing, taCenter);
    }
    // With 30 reserved in a 1000 px bar this strip runs from 966 to the right edge.
    if (T > 0 && zones.GripReserve > 0)
        painter.fillRect(QRectF(QPointF(std::max(0.0, W - zones.GripReserve - 4), 0), QPointF(W, std::min<double>(H, T))),
            ToColor(WithAlpha(colors.TopBorder, 0xD0)));
}

}
