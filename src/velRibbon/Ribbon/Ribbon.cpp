/*
 * Keeps one ribbon widget consistent in two presentations: the classic one, with caption, tabs and
 * page area, and a single row, where TVelRibbonMacToolbar shows the commands of the active page.
 * Setters compare first and then repaint, or, when positions depend on the value, go on to
 * UpdateLayout, preceded by ApplyPresentationHeight where the widget height changes too. New and
 * removed children arrive through childEvent, which queues ChildrenChanged; that leads to
 * RefreshPages, which rebuilds the ordered list of visible pages behind the tab indexes. The
 * rectangle functions compute positions from the current fields and sizes. FConstructing,
 * FLayingOut, FApplyingHeight and FUpdatingPresentation keep nested resize and child events from
 * re-entering this work.
 */
#include "velRibbon/Ribbon/Ribbon.h"

#include "velRibbon/Button/ImageList.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Group/QuickAccessBar.h"
#include "velRibbon/Ribbon/MacToolbar.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtCore/QChildEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velRibbon {

// The search starts at the parent, so a ribbon passed in is not its own result. Null input, or no
// ribbon above the control, gives null.
TVelRibbon* NearestRibbon(const QWidget* AControl)
{
    for (QWidget* parent = AControl ? AControl->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto* ribbon = dynamic_cast<TVelRibbon*>(parent))
            return ribbon;
    return nullptr;
}

TVelRibbon* FirstRibbonOfWindow(const QWidget* AControl)
{
    QWidget* window = AControl ? AControl->window() : nullptr;
    if (!window)
        return nullptr;
    if (auto* ribbon = dynamic_cast<TVelRibbon*>(window))
        return ribbon;
    // The ribbon classes carry no meta-object of their own: findChild<TVelRibbon*> would match
    // any widget.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* ribbon = dynamic_cast<TVelRibbon*>(child))
            return ribbon;
    return nullptr;
}

// Weighted brightness from 0 (black) to 255 (white); the alpha byte is ignored. 0xFF0078D4 gives
// 0.587 * 120 + 0.114 * 212, about 95. The contrast tests below compare these values against fixed
// thresholds.
double ColorLuma(TAlphaColor AColor)
{
    return 0.299 * ((AColor >> 16) & 0xFF) + 0.587 * ((AColor >> 8) & 0xFF) + 0.114 * (AColor & 0xFF);
}

namespace {

// The value is raised to the minimum before the comparison, so asking for 10 with a minimum of 24
// reports no change when the field already holds 24. Callers use the result to skip a needless
// layout.
bool SetLength(float& AField, float AValue, float AMinimum)
{
    const float value = std::max(AMinimum, AValue);
    if (std::fabs(value - AField) < 0.01f)
        return false;
    AField = value;
    return true;
}

}

TVelRibbon::TVelRibbon(QWidget* AParent) : QWidget(AParent)
{
    resize(980, 166);
    // PlaceResizeHandles addresses the handles by this order. The corners come last because Qt
    // stacks later siblings above earlier ones, so they win where they overlap the edges.
    const TVelRibbonResizeEdge edges[] = {vreLeft, vreRight, vreTop, vreTopLeft, vreTopRight};
    for (TVelRibbonResizeEdge edge : edges) {
        auto* handle = new TVelRibbonResizeHandle(this);
        handle->SetResizeEdge(edge);
        FResizeHandles.push_back(handle);
    }
    FMacToolbar = new TVelRibbonMacToolbar(this);
    FMacToolbar->hide();
    FMacMenu = new TVelRibbonMacMenu(this);
    FMacMenu->SetSourceRoot(this);
    FMacMenu->SetTheme(FMacTheme);
    // The handler is looked up at click time, so one assigned after construction still runs, and
    // it receives the ribbon as sender, not the menu.
    FMacMenu->OnAppButtonClick = [this](QObject*) {
        if (OnAppButtonClick)
            OnAppButtonClick(this);
    };
    FMacMenu->OnHelpButtonClick = [this](QObject*) {
        if (OnHelpButtonClick)
            OnHelpButtonClick(this);
    };
    FMacWindow = new TVelRibbonMacWindow(this);
    FMacWindow->SetSourceRoot(this);
    FMacWindow->SetTitle(FCaption);
    ApplyStylePreset(FStyle);
    // Must be cleared before the next two calls: ApplyPresentationHeight and the layout inside
    // RefreshPages return at once while it is set.
    FConstructing = false;
    ApplyPresentationHeight();
    // Built in code, the ribbon is complete here: what reading a window description ends with.
    RefreshPages();
}

TVelRibbon::~TVelRibbon()
{
    FConstructing = true;  // no relayout while the children go
    // The styler is detached only if it still serves this ribbon; it may have been given to
    // another one since.
    if (auto* styler = dynamic_cast<TVelRibbonStyler*>(FStyleManager.data()); styler && styler->Ribbon() == this)
        styler->SetRibbon(nullptr);
}

// --- style and colours

void TVelRibbon::ApplyStylePreset(TVelRibbonStyle AStyle)
{
    FStyle = AStyle;
    RibbonStylePreset(AStyle, FColors);
    update();
}

void TVelRibbon::SetStyle(TVelRibbonStyle AValue)
{
    // With a styler attached the style is passed on to it, and the preset is not applied to
    // FColors here.
    if (auto* styler = dynamic_cast<TVelRibbonStyler*>(FStyleManager.data())) {
        FStyle = AValue;
        styler->SetStyle(AValue);
        return;
    }
    // A named style applies its preset again, also when it is current (custom colours go);
    // a change to the custom style keeps the colours.
    if (AValue == vrsCustom) {
        if (FStyle == vrsCustom)
            return;
        FStyle = vrsCustom;
        update();
        return;
    }
    ApplyStylePreset(AValue);
}

// One setter serves every colour field, chosen by member pointer, for example
// &TVelRibbonStyleColors::HeaderColor. Without a styler FStyle stays as it is, so setting the same
// named style again brings the preset colour back.
void TVelRibbon::SetColor(TAlphaColor TVelRibbonStyleColors::*AColor, TAlphaColor AValue)
{
    if (auto* styler = dynamic_cast<TVelRibbonStyler*>(FStyleManager.data())) {
        styler->SetColor(AColor, AValue);
        return;
    }
    if (FColors.*AColor == AValue)
        return;
    FColors.*AColor = AValue;
    update();
}

void TVelRibbon::SetFaceColor(TAlphaColor AValue)
{
    if (auto* styler = dynamic_cast<TVelRibbonStyler*>(FStyleManager.data())) {
        styler->SetFaceColor(AValue);
        return;
    }
    if (FFaceColor == AValue)
        return;
    FFaceColor = AValue;
    update();
}

void TVelRibbon::SetHeaderTextColor(TAlphaColor AValue)
{
    if (FHeaderTextColor == AValue)
        return;
    FHeaderTextColor = AValue;
    update();
}

void TVelRibbon::SetStyleManager(QObject* AValue)
{
    if (FStyleManager == AValue)
        return;
    // The old manager lets go before the new one is stored. An object that is not a
    // TVelRibbonStyler is stored too but has no effect, since each use casts it first. Setting
    // null keeps the colours last taken over.
    if (auto* old = dynamic_cast<TVelRibbonStyler*>(FStyleManager.data()); old && old->Ribbon() == this)
        old->SetRibbon(nullptr);
    FStyleManager = AValue;
    if (auto* styler = dynamic_cast<TVelRibbonStyler*>(AValue)) {
        styler->SetRibbon(this);
        ApplyStyleManagerValues(styler);
    }
}

// The ribbon keeps its own copy of the manager's values, so painting needs no manager.
// FHeaderTextColor is not part of the copy and stays the ribbon's own.
void TVelRibbon::ApplyStyleManagerValues(QObject* AStyleManager)
{
    auto* styler = dynamic_cast<TVelRibbonStyler*>(AStyleManager);
    if (!styler)
        return;
    FStyle = styler->Style();
    FColors = styler->Values().Ribbon;
    FFaceColor = styler->FaceColor();
    update();
}

TAlphaColor TVelRibbon::EffectiveHeaderTextColor() const
{
    // Zero stands for automatic: white on a header darker than 145, otherwise the style's text
    // colour. A header of luma 95 gets white, one of luma 243 gets TextColor.
    if (FHeaderTextColor != 0)
        return FHeaderTextColor;
    return ColorLuma(FColors.HeaderColor) < 145 ? 0xFFFFFFFF : FColors.TextColor;
}

bool TVelRibbon::HeaderContrastsWithFace() const
{
    return std::fabs(ColorLuma(FColors.HeaderColor) - ColorLuma(EffectiveFaceColor())) > 72;
}

TAlphaColor TVelRibbon::TabAccentColor() const
{
    // An accent within 28 luma steps of the header would hardly show on it, so the text colour
    // takes its place. Only brightness counts: two different hues of equal luma are treated as too
    // close.
    return std::fabs(ColorLuma(FColors.ButtonAccentColor) - ColorLuma(FColors.HeaderColor)) < 28 ? FColors.TextColor
                                                                                                   : FColors.ButtonAccentColor;
}

std::vector<std::string> TVelRibbon::GlyphCollectionOrder() const
{
    if (FStyle == vrsStyle2026Black)
        return {"RibbonIconsWhite", "RibbonIconsColor"};
    return {"RibbonIconsColor", "RibbonIconsWhite"};
}

// --- properties

void TVelRibbon::SetActivePageIndex(int AValue)
{
    const int count = PageCount();
    // Out-of-range values are clamped, not refused: with three pages 7 becomes 2 and -5 becomes 0.
    // With no pages the index is -1, the value for which ActivePage returns null.
    const int value = count == 0 ? -1 : std::clamp(AValue, 0, count - 1);
    if (value == FActivePageIndex)
        return;
    FActivePageIndex = value;
    UpdateLayout();
}

void TVelRibbon::SetAppButtonCaption(const QString& AValue)
{
    if (FAppButtonCaption == AValue)
        return;
    FAppButtonCaption = AValue;
    FMacMenu->AppButtonCaption = AValue;
    FMacMenu->Refresh();
    // A repaint is enough: AppButtonRect has a fixed width, so a longer caption moves no tab.
    update();
}

void TVelRibbon::SetAppButtonVisible(bool AValue)
{
    if (FAppButtonVisible == AValue)
        return;
    FAppButtonVisible = AValue;
    UpdateLayout();
}

void TVelRibbon::SetBackstage(QObject* AValue)
{
    FBackstage = AValue;
    FMacMenu->SetBackstage(AValue);
}

void TVelRibbon::SetCaption(const QString& AValue)
{
    if (FCaption == AValue)
        return;
    FCaption = AValue;
    FMacWindow->SetTitle(AValue);
    update();
}

void TVelRibbon::SetCaptionHeight(float AValue)
{
    if (!SetLength(FCaptionHeight, AValue, 24))
        return;
    // The single row's height is derived from the caption height, so it has to be corrected before
    // the layout uses it. In the classic form an expanded ribbon keeps its height and the page
    // area takes up the difference.
    if (SingleRowActive())
        ApplyPresentationHeight();
    UpdateLayout();
}

void TVelRibbon::SetEnableFormResize(bool AValue)
{
    if (FEnableFormResize == AValue)
        return;
    FEnableFormResize = AValue;
    PlaceResizeHandles();
}

void TVelRibbon::SetExpanded(bool AValue)
{
    if (FExpanded == AValue)
        return;
    // The height has to be saved before the resize below, while it is still the expanded one. In
    // the single row height() is the row's own and would spoil the classic value.
    if (!AValue && !SingleRowActive())
        FClassicExpandedHeight = height();
    FExpanded = AValue;
    // Tells resizeEvent that this resize comes from the ribbon itself, so it neither records the
    // new height as chosen by the user nor applies the height a second time.
    FUpdatingPresentation = true;
    // The expanded single row is the caption, the 52 px command row and one more pixel: a 32 px
    // caption gives 85, and 32 when collapsed.
    if (SingleRowActive())
        SetHeightIfDiffers(AValue ? FCaptionHeight + 53 : std::max(24.0f, FCaptionHeight));
    else {
        // At least 72 px are kept for the pages. With a 32 px caption, 28 px tabs and no quick
        // access bar the collapsed height is 62, so expanding gives 134 or the remembered height,
        // whichever is larger.
        const double b = ClassicCollapsedHeight();
        SetHeightIfDiffers(AValue ? std::max(b + 72, FClassicExpandedHeight) : b);
    }
    FUpdatingPresentation = false;
    UpdateLayout();
}

void TVelRibbon::SetHelpButtonVisible(bool AValue)
{
    if (FHelpButtonVisible == AValue)
        return;
    FHelpButtonVisible = AValue;
    UpdateLayout();
}

void TVelRibbon::SetImages(TVelImageList* AValue)
{
    FImages = AValue;
    update();
}

void TVelRibbon::SetMacTheme(TVelRibbonMacTheme AValue)
{
    if (FMacTheme == AValue)
        return;
    FMacTheme = AValue;
    FMacToolbar->SetTheme(AValue);
    FMacMenu->SetTheme(AValue);
    update();
}

void TVelRibbon::SetPageLeftMargin(float AValue)
{
    if (SetLength(FPageLeftMargin, AValue, 0))
        UpdateLayout();
}

void TVelRibbon::SetPageRightMargin(float AValue)
{
    if (SetLength(FPageRightMargin, AValue, 0))
        UpdateLayout();
}

void TVelRibbon::SetPresentationMode(TVelRibbonPresentationMode AValue)
{
    if (FPresentationMode == AValue)
        return;
    FPresentationMode = AValue;
    FUpdatingPresentation = true;
    ApplyPresentationHeight();
    FUpdatingPresentation = false;
    UpdateLayout();
}

void TVelRibbon::SetResizeBorderThickness(float AValue)
{
    if (SetLength(FResizeBorderThickness, AValue, 3))
        PlaceResizeHandles();
}

void TVelRibbon::SetShowQATBelow(bool AValue)
{
    if (FShowQATBelow == AValue)
        return;
    FShowQATBelow = AValue;
    if (SingleRowActive())
        ApplyPresentationHeight();
    UpdateLayout();
}

void TVelRibbon::SetShowTabImages(bool AValue)
{
    FShowTabImages = AValue;
    update();
}

void TVelRibbon::SetShowTabShortCutHints(bool AValue)
{
    FShowTabShortCutHints = AValue;
    update();
}

void TVelRibbon::SetShowWindowButtons(bool AValue)
{
    if (FShowWindowButtons == AValue)
        return;
    FShowWindowButtons = AValue;
    UpdateLayout();
}

void TVelRibbon::SetTabHeight(float AValue)
{
    if (!SetLength(FTabHeight, AValue, 24))
        return;
    if (SingleRowActive())
        ApplyPresentationHeight();
    UpdateLayout();
}

void TVelRibbon::SetUseStyleGlyphColors(bool AValue)
{
    FUseStyleGlyphColors = AValue;
    update();
}

void TVelRibbon::SetWindowButtons(TVelRibbonWindowButtons AValue)
{
    if (FWindowButtons == AValue)
        return;
    FWindowButtons = AValue;
    UpdateLayout();
}

QString TVelRibbon::Pages() const
{
    return QStringLiteral("(%1 pages)").arg(PageCount());
}

void TVelRibbon::SetHotTab(int AValue)
{
    if (FHotTab == AValue)
        return;
    FHotTab = AValue;
    update();
}

void TVelRibbon::SetWindowButtonState(TVelRibbonWindowButton AHot, TVelRibbonWindowButton APressed)
{
    FHotWindowButton = AHot;
    FPressedWindowButton = APressed;
    update();
}

// --- pages

TVelRibbonPage* TVelRibbon::PageByIndex(int AIndex) const
{
    // Throws for a bad index, unlike ActivePage, which answers null. Indexes count visible pages
    // in tab order, not children.
    if (AIndex < 0 || AIndex >= PageCount())
        throw std::out_of_range("page index out of range");
    return FVisiblePages[static_cast<std::size_t>(AIndex)];
}

TVelRibbonPage* TVelRibbon::ActivePage() const
{
    if (FActivePageIndex < 0 || FActivePageIndex >= PageCount())
        return nullptr;
    return FVisiblePages[static_cast<std::size_t>(FActivePageIndex)];
}

void TVelRibbon::RefreshPages()
{
    FVisiblePages.clear();
    for (QObject* child : children()) {
        auto* page = dynamic_cast<TVelRibbonPage*>(child);
        if (!page)
            continue;
        // Set again on each pass so that pages found later are hooked too; a page that changes its
        // tab visibility leads back here.
        page->OnTabVisibilityChanged = [this] { RefreshPages(); };
        if (page->TabVisible())
            FVisiblePages.emplace_back(page);
        else {
            // DoUpdateLayout visits only the pages in FVisiblePages, so a page without a tab has
            // to be hidden here or it would stay on screen.
            page->hide();
            page->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
    }
    // The exchange sort the tab order is defined by: numbered pages first, by number.
    for (std::size_t i = 0; i + 1 < FVisiblePages.size(); ++i)
        for (std::size_t j = i + 1; j < FVisiblePages.size(); ++j) {
            // Negative numbers mean unnumbered. Indexes -1, 2, 0 become 2, -1, 0, then 0, -1, 2
            // and finally 0, 2, -1. The sort is not stable: unnumbered A and B followed by a page
            // numbered 0 end as 0, B, A, so replacing it with a stable sort would change the tab
            // order.
            const int a = FVisiblePages[i]->TabIndex();
            const int b = FVisiblePages[j]->TabIndex();
            if (b >= 0 && (a < 0 || a > b))
                std::swap(FVisiblePages[i], FVisiblePages[j]);
        }
    const int count = PageCount();
    // The position is kept, not the page: when pages before it come or go, the same index can
    // select a different page.
    FActivePageIndex = count == 0 ? -1 : std::clamp(FActivePageIndex, 0, count - 1);
    UpdateLayout();
    update();
}

// Children the ribbon makes for itself; childEvent ignores them so that they do not set off a page
// refresh.
bool TVelRibbon::IsOwnPart(const QObject* AChild) const
{
    if (AChild == FMacToolbar)
        return true;
    return std::find(FResizeHandles.begin(), FResizeHandles.end(), AChild) != FResizeHandles.end();
}

void TVelRibbon::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    if (FConstructing || IsOwnPart(AEvent->child()))
        return;
    // Compared by address only, because a child being removed may already be partly destroyed. The
    // pointer is cleared at once, before the queued call, so that a layout in between does not use
    // the bar.
    if (AEvent->removed() && AEvent->child() == FQuickAccessBar.data())
        FQuickAccessBar = nullptr;
    if (AEvent->added() || AEvent->removed())
        // A child being added is not fully built yet: look at it once it is.
        QMetaObject::invokeMethod(this, [this] { ChildrenChanged(); }, Qt::QueuedConnection);
}

void TVelRibbon::ChildrenChanged()
{
    // The first bar found stays in use until it is removed; a second one is ignored while the
    // first is there.
    if (!FQuickAccessBar)
        for (QObject* child : children())
            if (auto* bar = dynamic_cast<TVelRibbonQuickAccessBar*>(child)) {
                FQuickAccessBar = bar;
                break;
            }
    PlaceResizeHandles();
    RefreshPages();
}

// --- geometry

bool TVelRibbon::QatVisible() const
{
    // isHidden() tells whether the bar itself was hidden. isVisible() would also be false before
    // the window is shown, and the first layout would then leave no room for the bar.
    return FQuickAccessBar && !FQuickAccessBar->isHidden();
}

int TVelRibbon::QatOffset() const
{
    // One extra pixel that moves the tab row down while the bar sits in the caption. The tab,
    // button and page rectangles and the collapsed height add it alike, so they stay aligned.
    return QatVisible() && !FShowQATBelow ? 1 : 0;
}

QRectF TVelRibbon::AppButtonRect() const
{
    if (SingleRowActive() || !FAppButtonVisible)
        return QRectF();
    const double q = QatOffset();
    return QRectF(QPointF(6, FCaptionHeight + 2 + q), QPointF(60, FCaptionHeight + FTabHeight - 2 + q));
}

double TVelRibbon::ShortCutHintWidth(const QString& AText)
{
    return MeasureCaptionWidth(AText, 10, 0, 0, 0) + 16;
}

// The bold caption plus 30 px, then 22 for an image and the hint width plus 6, held between 76 and
// 200. A 90 px caption with an image gives 142; a 40 px one gives 70 and is raised to 76.
double TVelRibbon::TabWidth(const TVelRibbonPage* APage) const
{
    if (!APage)
        return 76;
    double w = MeasureCaptionWidth(APage->Caption(), 0, 0, 0, fsBold) + 30;
    if (FShowTabImages && ((FImages && APage->ImageIndex() >= 0) || !APage->Glyph().isEmpty()))
        w += 22;
    if (FShowTabShortCutHints && !APage->ShortCutHint().isEmpty())
        w += ShortCutHintWidth(APage->ShortCutHint()) + 6;
    return ClampFloat(static_cast<float>(w), 76, 200);
}

// Tabs start at 8, or at 68 beside the application button, with 2 px between them. With the button
// and tabs of 76 and 100 px, index 2 starts at 68 + 78 + 102 = 248. An index equal to the page
// count gives a 76 px place after the last tab.
QRectF TVelRibbon::TabRect(int AIndex) const
{
    const QRectF app = AppButtonRect();
    double x = app.isEmpty() ? 8 : app.right() + 8;
    for (int i = 0; i < AIndex && i < PageCount(); ++i)
        x += TabWidth(FVisiblePages[static_cast<std::size_t>(i)]) + 2;
    const double q = QatOffset();
    const double w = AIndex >= 0 && AIndex < PageCount() ? TabWidth(FVisiblePages[static_cast<std::size_t>(AIndex)]) : 76;
    return QRectF(QPointF(x, FCaptionHeight + 1 + q), QPointF(x + w, FCaptionHeight + FTabHeight + 1 + q));
}

QRectF TVelRibbon::HelpButtonRect() const
{
    if (SingleRowActive())
        return QRectF();
    const double q = QatOffset();
    return QRectF(QPointF(width() - 58, FCaptionHeight + 4 + q), QPointF(width() - 36, FCaptionHeight + FTabHeight - 4 + q));
}

QRectF TVelRibbon::CollapseButtonRect() const
{
    const double w = width();
    if (!SingleRowActive()) {
        const double q = QatOffset();
        return QRectF(QPointF(w - 30, FCaptionHeight + 4 + q), QPointF(w - 8, FCaptionHeight + FTabHeight - 4 + q));
    }
    // The expanded row has the button at its right end, in the 38 px that DoUpdateLayout keeps
    // clear of the toolbar. When collapsed there is no row, so it moves up into the caption.
    if (FExpanded)
        return QRectF(QPointF(w - 34, FCaptionHeight + 8), QPointF(w - 8, height() - 8));
    return QRectF(QPointF(w - 34, 4), QPointF(w - 8, FCaptionHeight - 4));
}

QRectF TVelRibbon::WindowButtonRect(TVelRibbonWindowButton AButton) const
{
    if (!FShowWindowButtons || AButton == rwbNone || (FWindowButtons & WindowButtonBit(AButton)) == 0)
        return QRectF();
    // Classic buttons run from the right edge inwards, 38 px each, and a button switched off takes
    // no room. At a width of 980 with all three, close is 936 to 974, maximize 898 to 936 and
    // minimize 860 to 898.
    if (!SingleRowActive()) {
        double x = width() - 6;
        for (TVelRibbonWindowButton button : {rwbClose, rwbMaximize, rwbMinimize}) {
            if ((FWindowButtons & WindowButtonBit(button)) == 0)
                continue;
            const QRectF r(QPointF(x - 38, 0), QPointF(x, FCaptionHeight));
            if (button == AButton)
                return r;
            x = r.left();
        }
        return QRectF();
    }
    // In the single row the buttons are squares on the left, in the order close, minimize,
    // maximize. A 32 px caption gives 12 px squares at x 12, 32 and 52, each 10 px from the top.
    const double s = std::min(12.0, std::max(10.0, FCaptionHeight - 12.0));
    const double top = (FCaptionHeight - s) / 2;
    double x = 12;
    for (TVelRibbonWindowButton button : {rwbClose, rwbMinimize, rwbMaximize}) {
        if ((FWindowButtons & WindowButtonBit(button)) == 0)
            continue;
        const QRectF r(x, top, s, s);
        if (button == AButton)
            return r;
        x = r.right() + 8;
    }
    return QRectF();
}

// The side of the button group that faces the title: the right end in the single row, the left end
// in the classic form. With all three buttons that is 64, or 860 at a width of 980. Title and
// quick access bar measure their room from it.
double TVelRibbon::WindowButtonsEdge() const
{
    const bool single = SingleRowActive();
    double edge = single ? 0 : width() - 6;
    if (!FShowWindowButtons)
        return edge;
    for (TVelRibbonWindowButton button : {rwbClose, rwbMaximize, rwbMinimize}) {
        const QRectF r = WindowButtonRect(button);
        if (r.isEmpty())
            continue;
        edge = single ? std::max(edge, r.right()) : std::min(edge, r.left());
    }
    return edge;
}

QRectF TVelRibbon::QuickAccessBarRect() const
{
    if (!FQuickAccessBar)
        return QRectF();
    const double barHeight = FQuickAccessBar->height();
    if (SingleRowActive())
        return QRectF(FQuickAccessBar->geometry());
    if (FShowQATBelow)
        return QRectF(QPointF(8, FCaptionHeight + FTabHeight + 2), QPointF(width() - 8, FCaptionHeight + FTabHeight + barHeight + 2));
    // Uses the bar's present width, so the title beside it is right only after DoUpdateLayout has
    // sized the bar.
    return QRectF(QPointF(8, 2), QPointF(8 + FQuickAccessBar->width(), barHeight + 2));
}

QRectF TVelRibbon::TitleRect() const
{
    const double w = width();
    if (!SingleRowActive()) {
        const double a = QatVisible() && !FShowQATBelow ? QuickAccessBarRect().right() + 8 : 8;
        double e = w - 12;
        if (FShowWindowButtons)
            e = std::min(e, WindowButtonsEdge() - 8);
        return QRectF(QPointF(a, 0), QPointF(std::max(a + 80, e), FCaptionHeight));
    }
    // The same margin is taken off both sides, so the title stays centred in the window although
    // the buttons are only on the left. A button edge of 64 at a width of 980 gives 72 to 908.
    double a = 8;
    if (FShowWindowButtons)
        a = std::max(a, WindowButtonsEdge() + 8);
    return QRectF(QPointF(a, 0), QPointF(std::max(a, w - a), FCaptionHeight));
}

// Leaves 132 px between the bar, which starts at 8, and the buttons, so that the title keeps some
// room. With all buttons at a width of 980 this is 852 - 8 - 132 = 712; it never falls below 42.
double TVelRibbon::TitleQuickAccessMaxWidth() const
{
    double limit = width() - 12;
    if (FShowWindowButtons)
        limit = std::min(limit, WindowButtonsEdge() - 8);
    return std::max(42.0, limit - 8 - 132);
}

QRectF TVelRibbon::PageAreaRect() const
{
    double t = FCaptionHeight + FTabHeight + QatOffset();
    if (FShowQATBelow && QatVisible())
        t += FQuickAccessBar->height() + 6;
    return QRectF(QPointF(0, t), QPointF(width(), height()));
}

// With the bar below the tabs this equals the top of PageAreaRect (2 + 4 here, 6 there), so a
// collapsed ribbon ends where the pages would begin. Change the two together.
double TVelRibbon::ClassicCollapsedHeight() const
{
    double b = FCaptionHeight + FTabHeight + 2 + QatOffset();
    if (FShowQATBelow && QatVisible())
        b += FQuickAccessBar->height() + 4;
    return b;
}

// --- heights and layout

void TVelRibbon::SetHeightIfDiffers(double AHeight)
{
    // Differences up to half a pixel are ignored: the lengths are fractional but the widget height
    // is whole, and a resize for a rounding remainder would only cause another layout.
    if (std::fabs(height() - AHeight) > 0.5)
        resize(width(), static_cast<int>(std::lround(AHeight)));
}

void TVelRibbon::ApplyPresentationHeight()
{
    // The resize below can come back here through resizeEvent; FApplyingHeight ends that loop.
    if (FApplyingHeight || FConstructing)
        return;
    FApplyingHeight = true;
    if (SingleRowActive()) {
        // Only the first call after entering the single row saves the classic height; on later
        // calls height() is already that of the row. The larger value is kept, so a low height
        // does not replace a remembered higher one.
        if (!FSingleRowHeightApplied && FExpanded)
            FClassicExpandedHeight = std::max(FClassicExpandedHeight, static_cast<double>(height()));
        FSingleRowHeightApplied = true;
        SetHeightIfDiffers(FExpanded ? FCaptionHeight + 53 : std::max(24.0f, FCaptionHeight));
    } else {
        FSingleRowHeightApplied = false;
        const double b = ClassicCollapsedHeight();
        SetHeightIfDiffers(FExpanded ? std::max(b + 72, FClassicExpandedHeight) : b);
    }
    FApplyingHeight = false;
}

void TVelRibbon::UpdateLayout()
{
    DoUpdateLayout(true);
}

void TVelRibbon::DoUpdateLayout(bool ARelayoutPages)
{
    // A child that asks for a layout while it is being placed is ignored, which prevents endless
    // recursion.
    if (FConstructing || FLayingOut)
        return;
    FLayingOut = true;
    const bool single = SingleRowActive();
    const double w = width(), ch = FCaptionHeight;
    // The menu and window helpers get all their values on each layout. Setters that only call
    // UpdateLayout, such as SetHelpButtonVisible or SetWindowButtons, rely on this to reach them.
    FMacMenu->AppButtonCaption = FAppButtonCaption;
    FMacMenu->AppButtonVisible = FAppButtonVisible;
    FMacMenu->SetBackstage(FBackstage);
    FMacMenu->HelpButtonVisible = FHelpButtonVisible;
    FMacMenu->SetTheme(FMacTheme);
    FMacMenu->SetActive(single);
    FMacWindow->SetTitle(FCaption);
    FMacWindow->SetResizable(FEnableFormResize);
    FMacWindow->SetShowClose(FShowWindowButtons && (FWindowButtons & WindowButtonBit(rwbClose)));
    FMacWindow->SetShowMinimize(FShowWindowButtons && (FWindowButtons & WindowButtonBit(rwbMinimize)));
    FMacWindow->SetShowZoom(FShowWindowButtons && (FWindowButtons & WindowButtonBit(rwbMaximize)));
    FMacWindow->SetActive(single);
    // The bar has to be placed first: the toolbar starts behind its right edge, and the page area
    // depends on its height when it lies below the tabs.
    if (FQuickAccessBar) {
        const int barHeight = FQuickAccessBar->height();
        const double preferred = FQuickAccessBar->PreferredWidth();
        // In the single row the bar is centred in the 52 px command row: a 26 px bar starts 13 px
        // below the caption.
        if (single)
            FQuickAccessBar->setGeometry(8, static_cast<int>(ch + std::max(0.0, (52.0 - barHeight) / 2)),
                                         static_cast<int>(std::min(preferred, std::max(42.0, w - 8 - 48))), barHeight);
        else if (FShowQATBelow)
            FQuickAccessBar->setGeometry(8, static_cast<int>(ch + FTabHeight + 2), static_cast<int>(std::max(42.0, w - 16)), barHeight);
        else
            FQuickAccessBar->setGeometry(8, 2, static_cast<int>(std::min(preferred, TitleQuickAccessMaxWidth())), barHeight);
        if (ARelayoutPages)
            FQuickAccessBar->UpdateLayout();
    }
    FMacToolbar->SetTheme(FMacTheme);
    FMacToolbar->SetSourcePage(ActivePage());
    // Without a visible bar at a width of 980 the toolbar starts at 8 and is 980 - 38 - 8 = 934
    // wide. The 38 px on the right belong to the collapse button.
    const double x = QatVisible() ? FQuickAccessBar->x() + FQuickAccessBar->width() + 6 : 8;
    FMacToolbar->setGeometry(static_cast<int>(x), static_cast<int>(ch), static_cast<int>(std::max(0.0, w - 38 - x)), 52);
    FMacToolbar->setVisible(single && FExpanded);
    if (single && FExpanded)
        FMacToolbar->raise();
    const QRectF area = PageAreaRect();
    const QRect bounds(static_cast<int>(FPageLeftMargin), static_cast<int>(area.top() + 1),
                       static_cast<int>(w - FPageLeftMargin - FPageRightMargin), static_cast<int>(area.height() - 2));
    for (std::size_t i = 0; i < FVisiblePages.size(); ++i) {
        TVelRibbonPage* page = FVisiblePages[i];
        if (!page)
            continue;
        const bool shown = !single && FExpanded && static_cast<int>(i) == FActivePageIndex;
        page->setVisible(shown);
        page->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        // Has to be read before setGeometry. A visible page whose bounds change gets a resize
        // event from Qt; one that keeps them gets none and needs the explicit UpdateLayout.
        const bool same = page->geometry() == bounds;
        page->setGeometry(bounds);
        // Hidden pages are laid out as well. In the single row all pages are hidden, yet the
        // active one is the source of the toolbar's commands.
        if (!shown)
            page->EnsureLaidOut();
        else if (same && ARelayoutPages)
            page->UpdateLayout();
    }
    PlaceResizeHandles();
    FLayingOut = false;
    update();
}

void TVelRibbon::PlaceResizeHandles()
{
    // The fixed indexes below need all five handles, in the order the constructor makes them:
    // left, right, top, top left, top right.
    if (FResizeHandles.size() != 5)
        return;
    const int t = static_cast<int>(std::lround(FResizeBorderThickness));
    const int w = width(), h = height();
    FResizeHandles[0]->setGeometry(0, 0, t, h);
    FResizeHandles[1]->setGeometry(w - t, 0, t, h);
    FResizeHandles[2]->setGeometry(0, 0, w, t);
    FResizeHandles[3]->setGeometry(0, 0, t, t);
    FResizeHandles[4]->setGeometry(w - t, 0, t, t);
    UpdateResizeHandles();
}

void TVelRibbon::resizeEvent(QResizeEvent*)
{
    if (FConstructing)
        return;
    // The single row has a fixed height, so a resize from outside is set back to it. In the
    // classic form such a resize of an expanded ribbon becomes the height that the next expanding
    // restores.
    if (SingleRowActive()) {
        if (!FUpdatingPresentation)
            ApplyPresentationHeight();
    } else if (FExpanded && !FUpdatingPresentation && !FApplyingHeight)
        FClassicExpandedHeight = height();
    // False because a page with changed bounds is resized anyway; contents whose bounds stayed the
    // same need no new layout.
    DoUpdateLayout(false);
}

}
