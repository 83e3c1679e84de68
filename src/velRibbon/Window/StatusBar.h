#pragma once

// TVelRibbonStatusBar: the bar along the bottom of a ribbon window. A status line on the left,
// an optional centred text, an optional right text (item counts), an optional progress bar with
// its percentage label, and, in a borderless window that can be resized, the bottom resize
// border and the size grip. Colours come from the window's styler when one is attached, else
// from the window's ribbon, else from the bar's own properties. 28 px high; the window places it
// along its bottom edge.

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

namespace velRibbon {

class TVelRibbon;
class TVelRibbonResizeHandle;
class TVelRibbonSizeGripHandle;

// Where the bar draws what, for a width and height (see ComputeZones).
struct TVelStatusBarZones {
    double GripReserve = 0;
    double RightBlock = 0;
    double RightEdge = 0;
    // Hosted: the room kept free between the centre and the right block for the
    // hosted control (see SetHostedWidget).
    QRectF Left, Center, Right, Label, Bar, Hosted;
    QString LabelText;
    double Fraction = 0;
};

class TVelRibbonStatusBar : public QWidget, public IVelRibbonStyleClient {
public:
    explicit TVelRibbonStatusBar(QWidget* AParent = nullptr);
    ~TVelRibbonStatusBar() override;

    TAlphaColor AccentColor() const { return FAccentColor; }
    void SetAccentColor(TAlphaColor AValue);
    TAlphaColor BarColor() const { return FBarColor; }
    void SetBarColor(TAlphaColor AValue) { SetColorField(FBarColor, AValue); }
    TAlphaColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TAlphaColor AValue) { SetColorField(FBorderColor, AValue); }
    TAlphaColor GripColor() const { return FGripColor; }
    void SetGripColor(TAlphaColor AValue);
    TAlphaColor MutedTextColor() const { return FMutedTextColor; }
    TAlphaColor ProgressBackColor() const { return FProgressBackColor; }
    TAlphaColor ProgressFillColor() const { return FProgressFillColor; }
    void SetProgressFillColor(TAlphaColor AValue) { SetColorField(FProgressFillColor, AValue); }
    TAlphaColor TextColor() const { return FTextColor; }
    TAlphaColor TopBorderColor() const { return FTopBorderColor; }
    void SetTopBorderColor(TAlphaColor AValue) { SetColorField(FTopBorderColor, AValue); }

    const QString& LeftText() const { return FLeftText; }
    void SetLeftText(const QString& AValue) { SetTextField(FLeftText, AValue); }
    const QString& CenterText() const { return FCenterText; }
    void SetCenterText(const QString& AValue) { SetTextField(FCenterText, AValue); }
    const QString& RightText() const { return FRightText; }
    void SetRightText(const QString& AValue) { SetTextField(FRightText, AValue); }
    const QString& ProgressText() const { return FProgressText; }
    void SetProgressText(const QString& AValue) { SetTextField(FProgressText, AValue); }
    bool LeftTextUsesMutedColor() const { return FLeftTextUsesMutedColor; }
    void SetLeftTextUsesMutedColor(bool AValue);
    bool ProgressVisible() const { return FProgressVisible; }
    void SetProgressVisible(bool AValue);
    float ProgressHeight() const { return FProgressHeight; }
    void SetProgressHeight(float AValue);
    float ProgressMax() const { return FProgressMax; }
    void SetProgressMax(float AValue);
    float ProgressValue() const { return FProgressValue; }
    void SetProgressValue(float AValue);
    float ResizeBorderThickness() const { return FResizeBorderThickness; }
    void SetResizeBorderThickness(float AValue);
    float TopBorderThickness() const { return FTopBorderThickness; }
    void SetTopBorderThickness(float AValue);
    bool EnableFormResize() const { return FEnableFormResize; }
    void SetEnableFormResize(bool AValue);
    bool ShowSizeGrip() const { return FShowSizeGrip; }
    void SetShowSizeGrip(bool AValue);
    // A child control the bar keeps left of its right block, at its own width; the
    // left and centre texts end before it. The bar moves it when its zones change.
    QWidget* HostedWidget() const { return FHostedWidget.data(); }
    void SetHostedWidget(QWidget* AValue);
    double HostedWidth() const;

    TVelRibbon* Ribbon() const;
    void SetRibbon(TVelRibbon* AValue);
    QObject* StyleManager() const { return FStyleLink.StyleManager(); }
    void SetStyleManager(QObject* AValue);
    TVelRibbon* EffectiveRibbon() const;

    void RefreshWindowState();
    void UpdateWindowHandles();
    void ApplyStyleManagerValues(QObject* AStyleManager) override;
    // The zones of the bar at its current size (what paintEvent draws).
    TVelStatusBarZones ComputeZones() const;

    TVelRibbonResizeHandle* BottomResizeHandle() const { return FBottomResizeHandle; }
    TVelRibbonSizeGripHandle* SizeGripHandle() const { return FSizeGripHandle; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void SetColorField(TAlphaColor& AField, TAlphaColor AValue);
    void SetTextField(QString& AField, const QString& AValue);
    void PlaceHostedWidget();

    TAlphaColor FAccentColor = 0xFF2D4B73;
    TAlphaColor FBarColor = 0xFFF7F9FB;
    TAlphaColor FBorderColor = 0xFFB7C1CC;
    TAlphaColor FGripColor = 0xFF6A7078;
    TAlphaColor FMutedTextColor = 0xFF6A7078;
    TAlphaColor FProgressBackColor = 0xFFE7EDF3;
    TAlphaColor FProgressFillColor = 0xFF2D4B73;
    TAlphaColor FTextColor = 0xFF1F2933;
    TAlphaColor FTopBorderColor = 0xFF2D4B73;
    QString FLeftText = QStringLiteral("Bereit");
    QString FCenterText;
    QString FRightText;
    QString FProgressText;
    bool FLeftTextUsesMutedColor = false;
    bool FProgressVisible = false;
    float FProgressHeight = 8;
    float FProgressMax = 100;
    float FProgressValue = 0;
    float FResizeBorderThickness = 5;
    float FTopBorderThickness = 1;
    bool FEnableFormResize = true;
    QPointer<QWidget> FHostedWidget;
    bool FShowSizeGrip = true;
    QPointer<TVelRibbon> FRibbon;
    TVelRibbonStyleLink FStyleLink { this };
    TVelRibbonResizeHandle* FBottomResizeHandle = nullptr;
    TVelRibbonSizeGripHandle* FSizeGripHandle = nullptr;
};

}
