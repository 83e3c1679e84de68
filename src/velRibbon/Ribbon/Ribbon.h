#pragma once

// TVelRibbon: the command surface at the top of a ribbon window: a title bar with the caption
// and window buttons, a row of tabs with the File button, a help button and a collapse toggle,
// the active page of command groups below, and a quick-access bar in the title bar or below the
// tabs. In the single-row look it shows a compact title bar and one row of the active page's
// commands instead. Its colours come from one of four style presets, custom colours or a styler
// shared by the window's ribbon controls.

#include "velRibbon/Button/ImageList.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Group/QuickAccessBar.h"
#include "velRibbon/Ribbon/RibbonStyle.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

namespace velRibbon {

class TVelImageList;
class TVelRibbon;
class TVelRibbonMacMenu;
class TVelRibbonMacToolbar;
class TVelRibbonMacWindow;
class TVelRibbonPage;
class TVelRibbonQuickAccessBar;
class TVelRibbonResizeHandle;
class TVelRibbonStyler;

enum TVelRibbonWindowButton : uint8_t { rwbNone, rwbMinimize, rwbMaximize, rwbClose };
// A set of window buttons: bit n stands for value n.
using TVelRibbonWindowButtons = uint8_t;
constexpr TVelRibbonWindowButtons WindowButtonBit(TVelRibbonWindowButton AButton) { return static_cast<uint8_t>(1u << AButton); }

// The nearest ribbon among a control's parents, or none.
TVelRibbon* NearestRibbon(const QWidget* AControl);
// The first ribbon the control's window holds (the window itself when it is one), or none.
TVelRibbon* FirstRibbonOfWindow(const QWidget* AControl);
// Luma on the 0 to 255 scale: 0.299 R + 0.587 G + 0.114 B.
double ColorLuma(TAlphaColor AColor);

class TVelRibbon : public QWidget, public IVelRibbonStyleClient, public IVelRibbonLayoutClient {
public:
    explicit TVelRibbon(QWidget* AParent = nullptr);
    ~TVelRibbon() override;

    // --- style and colours
    TVelRibbonStyle Style() const { return FStyle; }
    void SetStyle(TVelRibbonStyle AValue);
    void ApplyStylePreset(TVelRibbonStyle AStyle);
    const TVelRibbonStyleColors& Colors() const { return FColors; }
    // Sets one colour (a member of the colour record); with a styler the styler takes it.
    void SetColor(TAlphaColor TVelRibbonStyleColors::*AColor, TAlphaColor AValue);
    QObject* StyleManager() const { return FStyleManager; }
    void SetStyleManager(QObject* AValue);

    TAlphaColor ButtonAccentColor() const { return FColors.ButtonAccentColor; }
    TAlphaColor BorderColor() const { return FColors.BorderColor; }
    TAlphaColor ButtonCheckedColor() const { return FColors.ButtonCheckedColor; }
    TAlphaColor ButtonColor() const { return FColors.ButtonColor; }
    TAlphaColor ButtonHotColor() const { return FColors.ButtonHotColor; }
    TAlphaColor ButtonPressedColor() const { return FColors.ButtonPressedColor; }
    TAlphaColor GlyphColor() const { return FColors.GlyphColor; }
    TAlphaColor MutedTextColor() const { return FColors.MutedTextColor; }
    TAlphaColor QATButtonAccentColor() const { return FColors.QATButtonAccentColor; }
    TAlphaColor QATButtonColor() const { return FColors.QATButtonColor; }
    TAlphaColor QATButtonCheckedColor() const { return FColors.QATButtonCheckedColor; }
    TAlphaColor QATButtonHotColor() const { return FColors.QATButtonHotColor; }
    TAlphaColor QATButtonPressedColor() const { return FColors.QATButtonPressedColor; }
    TAlphaColor QATBorderColor() const { return FColors.QATBorderColor; }
    TAlphaColor TextColor() const { return FColors.TextColor; }
    TAlphaColor HeaderColor() const { return FColors.HeaderColor; }
    TAlphaColor QATColor() const { return FColors.QATColor; }
    TAlphaColor SurfaceColor() const { return FColors.SurfaceColor; }
    // 0: the surface colour is the face.
    TAlphaColor FaceColor() const { return FFaceColor; }
    void SetFaceColor(TAlphaColor AValue);
    TAlphaColor HeaderTextColor() const { return FHeaderTextColor; }
    void SetHeaderTextColor(TAlphaColor AValue);

    TAlphaColor EffectiveFaceColor() const { return FFaceColor != 0 ? FFaceColor : FColors.SurfaceColor; }
    TAlphaColor EffectiveHeaderTextColor() const;
    bool HeaderContrastsWithFace() const;
    TAlphaColor TabAccentColor() const;
    TAlphaColor TabGlyphAccentColor() const { return FUseStyleGlyphColors ? FColors.ButtonAccentColor : 0; }
    std::vector<std::string> GlyphCollectionOrder() const;

    // --- properties
    int ActivePageIndex() const { return FActivePageIndex; }
    void SetActivePageIndex(int AValue);
    const QString& AppButtonCaption() const { return FAppButtonCaption; }
    void SetAppButtonCaption(const QString& AValue);
    bool AppButtonVisible() const { return FAppButtonVisible; }
    void SetAppButtonVisible(bool AValue);
    QObject* Backstage() const { return FBackstage; }
    void SetBackstage(QObject* AValue);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    float CaptionHeight() const { return FCaptionHeight; }
    void SetCaptionHeight(float AValue);
    bool EnableFormResize() const { return FEnableFormResize; }
    void SetEnableFormResize(bool AValue);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool AValue);
    void Expand() { SetExpanded(true); }
    void Collapse() { SetExpanded(false); }
    bool HelpButtonVisible() const { return FHelpButtonVisible; }
    void SetHelpButtonVisible(bool AValue);
    TVelImageList* Images() const { return FImages; }
    void SetImages(TVelImageList* AValue);
    TVelRibbonMacTheme MacTheme() const { return FMacTheme; }
    void SetMacTheme(TVelRibbonMacTheme AValue);
    float PageLeftMargin() const { return FPageLeftMargin; }
    void SetPageLeftMargin(float AValue);
    float PageRightMargin() const { return FPageRightMargin; }
    void SetPageRightMargin(float AValue);
    TVelRibbonPresentationMode PresentationMode() const { return FPresentationMode; }
    void SetPresentationMode(TVelRibbonPresentationMode AValue);
    TVelRibbonPresentationMode EffectivePresentationMode() const { return ResolvePresentationMode(FPresentationMode); }
    bool SingleRowActive() const { return EffectivePresentationMode() == rpmMacToolbar; }
    float ResizeBorderThickness() const { return FResizeBorderThickness; }
    void SetResizeBorderThickness(float AValue);
    bool ShowQATBelow() const { return FShowQATBelow; }
    void SetShowQATBelow(bool AValue);
    bool ShowTabImages() const { return FShowTabImages; }
    void SetShowTabImages(bool AValue);
    bool ShowTabShortCutHints() const { return FShowTabShortCutHints; }
    void SetShowTabShortCutHints(bool AValue);
    bool ShowWindowButtons() const { return FShowWindowButtons; }
    void SetShowWindowButtons(bool AValue);
    float TabHeight() const { return FTabHeight; }
    void SetTabHeight(float AValue);
    bool UseAsFormCaption() const { return FUseAsFormCaption; }
    void SetUseAsFormCaption(bool AValue) { FUseAsFormCaption = AValue; }
    bool UseStyleGlyphColors() const { return FUseStyleGlyphColors; }
    void SetUseStyleGlyphColors(bool AValue);
    TVelRibbonWindowButtons WindowButtons() const { return FWindowButtons; }
    void SetWindowButtons(TVelRibbonWindowButtons AValue);
    // "(%d pages)"
    QString Pages() const;

    std::function<void(TVelRibbon*)> OnAppButtonClick;
    std::function<void(TVelRibbon*)> OnHelpButtonClick;
    std::function<void(TVelRibbon*)> OnAboutClick;

    TVelRibbonMacMenu* MacMenu() const { return FMacMenu; }
    TVelRibbonMacToolbar* MacToolbar() const { return FMacToolbar; }
    TVelRibbonMacWindow* MacWindow() const { return FMacWindow; }
    TVelRibbonQuickAccessBar* QuickAccessBar() const { return FQuickAccessBar; }

    // --- pages
    int PageCount() const { return static_cast<int>(FVisiblePages.size()); }
    TVelRibbonPage* PageByIndex(int AIndex) const;  // range error outside the visible pages
    TVelRibbonPage* ActivePage() const;
    void RefreshPages();
    void UpdateLayout() override;
    void ApplyStyleManagerValues(QObject* AStyleManager) override;
    QWidget* OwnerForm() const { return ParentFormOf(this); }

    // --- geometry
    QRectF AppButtonRect() const;
    double TabWidth(const TVelRibbonPage* APage) const;
    static double ShortCutHintWidth(const QString& AText);
    QRectF TabRect(int AIndex) const;
    QRectF HelpButtonRect() const;
    QRectF CollapseButtonRect() const;
    QRectF WindowButtonRect(TVelRibbonWindowButton AButton) const;
    double WindowButtonsEdge() const;
    QRectF QuickAccessBarRect() const;
    QRectF TitleRect() const;
    double TitleQuickAccessMaxWidth() const;
    QRectF PageAreaRect() const;
    // The collapsed height of the classic look (b).
    double ClassicCollapsedHeight() const;
    double RememberedClassicHeight() const { return FClassicExpandedHeight; }

    // --- state the painting reads (the input handling sets it)
    int HotTab() const { return FHotTab; }
    void SetHotTab(int AValue);
    TVelRibbonWindowButton HotWindowButton() const { return FHotWindowButton; }
    TVelRibbonWindowButton PressedWindowButton() const { return FPressedWindowButton; }
    void SetWindowButtonState(TVelRibbonWindowButton AHot, TVelRibbonWindowButton APressed);

    // --- input and window behaviour (RibbonInput.cpp)
    // A point of the title bar that moves the window: the caption, outside the top resize
    // strip and every button of the title bar.
    bool IsCaptionDragPoint(const QPointF& APoint) const;
    TVelRibbonWindowButton WindowButtonAt(const QPointF& APoint) const;
    // Shows a hidden backstage (parenting it to the form first) or hides a visible one.
    void ToggleBackstage();
    void ToggleFormMaximize();
    // Activates the first enabled visible tab at the point; false when there is none.
    bool ActivateTabAt(const QPointF& APoint);
    void UpdateResizeHandles();
    const std::vector<TVelRibbonResizeHandle*>& ResizeHandles() const { return FResizeHandles; }
    // The clock of the caption's double-click detection, in milliseconds (tests replace it).
    std::function<int64_t()> ClickClock;
    bool CaptionClickPending() const { return FLastCaptionClickTime != 0; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void childEvent(QChildEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    void WindowButtonClicked(TVelRibbonWindowButton AButton);
    void FollowCaptionDrag(const QPointF& AScreenPos);
    int QatOffset() const;
    bool QatVisible() const;
    void ApplyPresentationHeight();
    void SetHeightIfDiffers(double AHeight);
    void DoUpdateLayout(bool ARelayoutPages);
    void PlaceResizeHandles();
    void ChildrenChanged();
    bool IsOwnPart(const QObject* AChild) const;
    void PaintClassicTabs(QPainter& APainter, TAlphaColor ATitleColor, bool AContrast);
    void PaintWindowButtons(QPainter& APainter, bool ACompact);

    bool FConstructing = true;
    TVelRibbonStyle FStyle = vrsStyle2026White;
    TVelRibbonStyleColors FColors = DefaultRibbonColors();
    TAlphaColor FFaceColor = 0;
    TAlphaColor FHeaderTextColor = 0;
    QPointer<QObject> FStyleManager;
    int FActivePageIndex = 0;
    QString FAppButtonCaption = QStringLiteral("File");
    bool FAppButtonVisible = true;
    QPointer<QObject> FBackstage;
    QString FCaption = QStringLiteral("velRibbon");
    float FCaptionHeight = 30;
    bool FEnableFormResize = true;
    bool FExpanded = true;
    bool FHelpButtonVisible = true;
    QPointer<TVelImageList> FImages;
    TVelRibbonMacTheme FMacTheme = rmtSystem;
    float FPageLeftMargin = 8;
    float FPageRightMargin = 8;
    TVelRibbonPresentationMode FPresentationMode = rpmAuto;
    float FResizeBorderThickness = 7;
    bool FShowQATBelow = false;
    bool FShowTabImages = true;
    bool FShowTabShortCutHints = true;
    bool FShowWindowButtons = false;
    float FTabHeight = 28;
    bool FUseAsFormCaption = false;
    bool FUseStyleGlyphColors = false;
    TVelRibbonWindowButtons FWindowButtons = WindowButtonBit(rwbMinimize) | WindowButtonBit(rwbMaximize) | WindowButtonBit(rwbClose);

    std::vector<QPointer<TVelRibbonPage>> FVisiblePages;
    QPointer<TVelRibbonQuickAccessBar> FQuickAccessBar;
    std::vector<TVelRibbonResizeHandle*> FResizeHandles;
    TVelRibbonMacToolbar* FMacToolbar = nullptr;
    TVelRibbonMacMenu* FMacMenu = nullptr;
    TVelRibbonMacWindow* FMacWindow = nullptr;
    int FHotTab = -1;
    TVelRibbonWindowButton FHotWindowButton = rwbNone;
    TVelRibbonWindowButton FPressedWindowButton = rwbNone;
    double FClassicExpandedHeight = 166;
    bool FUpdatingPresentation = false;
    bool FApplyingHeight = false;
    bool FSingleRowHeightApplied = false;
    bool FLayingOut = false;
    // Input state.
    QPointF FMouseDownPoint;
    int64_t FLastCaptionClickTime = 0;
    QPointF FLastCaptionClickPoint;
    // While the caption is dragged: the window follows the pointer.
    bool FNativeMove = false;
    bool FMovePending = false;
    QPoint FMoveOriginWindow;
    QPointF FMoveOriginPointer;
};

}
