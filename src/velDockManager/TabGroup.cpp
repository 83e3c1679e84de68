/*
 * Draws and runs one group of tabbed panels: a tab row with close, overflow and pin buttons above
 * a host widget that holds the panels' controls. Sync copies the group's state from a model node,
 * and the tab rectangles are then worked out lazily, so code that reads them calls EnsureTabs
 * first. Mouse input runs through a small state machine (pending, reorder, dock, close) whose
 * results go to the manager; the group never changes the model itself. Caption widths and prepared
 * texts sit in process-wide caches without locks, which confines this code to the GUI thread.
 */
#include "velDockManager/TabGroup.h"

#include "velDockManager/ControlHelpers.h"
#include "velDockManager/Panel.h"
#include "velDockManager/PathData.h"
#include "velDockManager/Theme.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStaticText>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

namespace velDockManager {

namespace {

// Compared with the straight-line distance from the press: a move of (3, 4) is exactly 5 px and
// already starts a gesture.
constexpr float KDragThreshold = 5;   // px the pointer moves before a press becomes a gesture
constexpr float KReorderSlack = 18;   // px above or below the tab row a reorder tolerates
constexpr int KWidthCacheLimit = 2000;
constexpr int KLayoutCacheLimit = 1000;

const char* const KPinPath = "M9 3h6 M10 3v6l-3 4h10l-3-4V3 M12 13v8";
const char* const KPinBackPath = "M21 9v6 M21 10h-6l-4-3v10l4-3h6 M11 12H3";

// Caption widths and prepared captions, shared by every group of the process and emptied
// whole when full.
QHash<QString, double>& WidthCache()
{
    static QHash<QString, double> cache;
    return cache;
}

QHash<QString, QStaticText>& LayoutCache()
{
    static QHash<QString, QStaticText> cache;
    return cache;
}

// The replacement for Qt's font metrics, shared by the whole process. While it is empty,
// MeasureCaption falls back to QFontMetricsF.
TvelDockTabGroup::TCaptionMeasurer& Measurer()
{
    static TvelDockTabGroup::TCaptionMeasurer measurer;
    return measurer;
}

// Family, pixel size and bold are all that tells two fonts apart in the caches. If caption fonts
// ever differ in something else, it must join this key, or one font's widths and texts would be
// served for the other. The control character keeps neighbouring parts from running together.
QString FontKey(const QFont& AFont)
{
    const QChar sep(0x0001);
    return AFont.family() + sep + QString::number(AFont.pixelSize()) + sep + (AFont.bold() ? "1" : "0");
}

// Builds a shape with rounded top corners and a square bottom, so that a tab stands flush on the
// line below it. Qt counts angles anticlockwise from three o'clock, so the first arc runs from 180
// (left) by -90 to the top, and the second from the top to the right.
QPainterPath TopRounded(const QRectF& ARect, double ARadius)
{
    QPainterPath path;
    path.moveTo(ARect.bottomLeft());
    path.lineTo(ARect.left(), ARect.top() + ARadius);
    path.arcTo(QRectF(ARect.left(), ARect.top(), 2 * ARadius, 2 * ARadius), 180, -90);
    path.lineTo(ARect.right() - ARadius, ARect.top());
    path.arcTo(QRectF(ARect.right() - 2 * ARadius, ARect.top(), 2 * ARadius, 2 * ARadius), 90, -90);
    path.lineTo(ARect.bottomRight());
    path.closeSubpath();
    return path;
}

QColor Colour(QRgb AColor)
{
    // fromRgba keeps the alpha byte, which QColor's constructor from a QRgb would ignore. The
    // half-transparent fills made with WithAlpha rely on it.
    return QColor::fromRgba(AColor);
}

// Tabs that are scrolled out and close buttons that do not exist are stored as empty rectangles,
// so this test means "not on screen" throughout the file.
bool IsEmpty(const QRectF& ARect)
{
    return ARect.width() <= 0 || ARect.height() <= 0;
}

}

// --- content host ------------------------------------------------------------------------

TvelDockContentHost::TvelDockContentHost(QWidget* AParent, TvelDockManagerBase* AManager)
    : QWidget(AParent)
    , FManager(AManager)
{
}

void TvelDockContentHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Colour(FManager->GetTheme().ContentBackground()));
}

void TvelDockContentHost::resizeEvent(QResizeEvent*)
{
    // Hidden controls are resized too, so switching tabs only has to change visibility. Child
    // windows such as dialogs keep their own geometry.
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            widget->setGeometry(rect());
}

// --- tab group ---------------------------------------------------------------------------

TvelDockTabGroup::TvelDockTabGroup(QWidget* AParent, TvelDockManagerBase* AManager)
    : QWidget(AParent)
    , FManager(AManager)
    , FContentHost(new TvelDockContentHost(this, AManager))
{
    // Focus lets Escape reach keyPressEvent during a dock drag, and mouse tracking delivers the
    // moves without a pressed button that the hover effects need.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    LayoutContentHost();
}

TvelDockTabGroup::~TvelDockTabGroup()
{
    // The panels' widgets belong to their panels, not to the group: hand them back unparented
    // rather than letting the content host free them.
    for (QObject* child : FContentHost->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
            widget->hide();
            widget->setParent(nullptr);
        }
}

// The width cache is keyed by font and caption but not by measurer, so it must be emptied here.
// LayoutCache can stay, because DrawTab decides anew at each paint whether a caption fits and puts
// the outcome in the key. A group already laid out keeps its tab widths until its next
// InvalidateTabs.
void TvelDockTabGroup::SetCaptionMeasurer(TCaptionMeasurer AMeasurer)
{
    Measurer() = std::move(AMeasurer);
    WidthCache().clear();
}

TvelDockTheme& TvelDockTabGroup::Theme() const
{
    return FManager->GetTheme();
}

// Panels are looked up by id at each use and never kept as pointers. The result is null for an
// index out of range and also for an id the manager does not find, so callers must check it.
TvelDockPanel* TvelDockTabGroup::PanelAt(int AIndex) const
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FPanelIds.size()))
        return nullptr;
    return FManager->FindPanel(FPanelIds[static_cast<size_t>(AIndex)]);
}

QString TvelDockTabGroup::CaptionAt(int AIndex) const
{
    if (TvelDockPanel* panel = PanelAt(AIndex))
        return QString::fromStdString(panel->Caption());
    // A tab whose panel cannot be found still shows something: its id.
    if (AIndex >= 0 && AIndex < static_cast<int>(FPanelIds.size()))
        return QString::fromStdString(FPanelIds[static_cast<size_t>(AIndex)]);
    return {};
}

bool TvelDockTabGroup::CanCloseAt(int AIndex) const
{
    TvelDockPanel* panel = PanelAt(AIndex);
    return panel && panel->CanClose();
}

bool TvelDockTabGroup::HasIconAt(int AIndex) const
{
    TvelDockPanel* panel = PanelAt(AIndex);
    return panel && !panel->Icon().isNull();
}

QFont TvelDockTabGroup::CaptionFont(bool ABold) const
{
    return ThemeFont(Theme(), font(), ABold);
}

double TvelDockTabGroup::MeasureCaption(const QString& ACaption) const
{
    // Every tab is sized for bold text, since the active one is drawn bold.
    const QFont f = CaptionFont(true);
    const QString key = FontKey(f) + QChar(0x0001) + ACaption;
    auto& cache = WidthCache();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const double width = Measurer() ? Measurer()(ACaption, f) : QFontMetricsF(f).horizontalAdvance(ACaption);
    if (cache.size() >= KWidthCacheLimit)
        cache.clear();
    cache.insert(key, width);
    return width;
}

// Only a group with exactly one panel can lose its header, and only if that panel is found and
// asks for it. An empty group and a group with an unknown panel keep theirs.
bool TvelDockTabGroup::HasHeader() const
{
    if (FPanelIds.size() != 1)
        return true;
    TvelDockPanel* panel = PanelAt(0);
    return !panel || panel->ShowHeader();
}

QRectF TvelDockTabGroup::HeaderRect() const
{
    if (!HasHeader())
        return {};
    return QRectF(0, 0, width(), Theme().TabHeight());
}

void TvelDockTabGroup::LayoutContentHost()
{
    const double w = width();
    const double h = height();
    if (HasHeader()) {
        const double th = Theme().TabHeight();
        // Leaves room for the frame and the underline that paintEvent draws. With a tab height of
        // 28, a group of 300 x 200 gives the host x 1, y 30, width 298 and height 169, so one
        // pixel stays free at the left, the right and the bottom.
        FContentHost->setGeometry(QRectF(1, th + 2, std::max(0.0, w - 2), std::max(0.0, h - th - 3)).toRect());
    } else {
        FContentHost->setGeometry(0, 0, std::max(0, width()), std::max(0, height()));
    }
}

// Brings the widget in line with the model node. It may run in the middle of a mouse gesture,
// because manager calls made from the handlers below can lead back here; FPanelIds is replaced
// then, and references into it do not survive.
void TvelDockTabGroup::Sync(const TvelDockTabNode& ANode)
{
    FGroupId = ANode.Id();
    FPanelIds = ANode.PanelsArray();
    FActiveIndex = ANode.ActiveIndex();
    for (size_t i = 0; i < FPanelIds.size(); ++i) {
        TvelDockPanel* panel = FManager->FindPanel(FPanelIds[i]);
        QWidget* control = panel ? panel->DockControl() : nullptr;
        if (!control)
            continue;
        if (control->parentWidget() != FContentHost) {
            control->setParent(FContentHost);
            control->setGeometry(FContentHost->rect());
        }
        // Must come after the reparenting, since Qt hides a widget when its parent changes.
        // Exactly the control at the active index is shown.
        control->setVisible(static_cast<int>(i) == FActiveIndex);
    }
    // A press index past the end of the new list would point at no tab, so it is dropped and a
    // pending or reorder gesture stops at its next move.
    if (FPressIndex >= static_cast<int>(FPanelIds.size()))
        FPressIndex = -1;
    LayoutContentHost();
    InvalidateTabs();
}

void TvelDockTabGroup::ThemeChanged()
{
    LayoutContentHost();
    InvalidateTabs();
    FContentHost->update();
}

void TvelDockTabGroup::InvalidateTabs()
{
    FTabsValid = false;
    update();
}

void TvelDockTabGroup::SetShowPin(bool AValue)
{
    if (AValue == FShowPin)
        return;
    FShowPin = AValue;
    InvalidateTabs();
}

// The button's rectangle does not depend on this flag, only its glyph does, so a repaint is
// enough. SetShowPin has to discard the tab layout as well.
void TvelDockTabGroup::SetPinIsFlyout(bool AValue)
{
    if (AValue == FPinIsFlyout)
        return;
    FPinIsFlyout = AValue;
    update();
}

void TvelDockTabGroup::EnsureTabs()
{
    if (!FTabsValid)
        LayoutTabs();
}

// Gives each tab its preferred width if all fit, shrinks them in proportion if at least the
// minimum widths fit, and otherwise uses the minimum widths, shows the overflow button and hides
// the tabs that do not fit. FFirstVisible carries over from one layout to the next, so the visible
// range does not jump while there is overflow.
void TvelDockTabGroup::LayoutTabs()
{
    // Set before the early return, so that a group without header or panels also counts as laid
    // out.
    FTabsValid = true;
    const int n = static_cast<int>(FPanelIds.size());
    FTabRects.assign(static_cast<size_t>(n), QRectF());
    FCloseRects.assign(static_cast<size_t>(n), QRectF());
    FOverflow = false;
    FOverflowRect = QRectF();
    if (!HasHeader() || n == 0)
        return;
    const TvelDockTheme& theme = Theme();
    const double th = theme.TabHeight();
    const double w = width();
    const double pin = PinAreaWidth();

    std::vector<double> preferred(static_cast<size_t>(n));
    std::vector<double> minimum(static_cast<size_t>(n));
    std::vector<double> widths(static_cast<size_t>(n));
    double sumPreferred = 0;
    double sumMinimum = 0;
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        // An icon takes 22 px (16 plus a gap of 6) and a close button 20 px (16 plus a gap of 4).
        // DrawTab and TabCaptionFits use the same amounts, so the figures must change together.
        const double extra = (HasIconAt(i) ? 22 : 0) + (CanCloseAt(i) ? 20 : 0);
        const double caption = MeasureCaption(CaptionAt(i));
        // Clamped upwards first and then downwards, so the maximum wins should it lie below
        // the minimum.
        double p = std::ceil(caption + 20 + extra);
        p = std::max<double>(p, theme.TabMinWidth());
        p = std::min<double>(p, theme.TabMaxWidth());
        preferred[k] = p;
        // The minimum gives up padding, not caption text. A 50 px caption with a close button
        // prefers 50 + 20 + 20 = 90 px and can shrink to 50 + 15 + 20 + 1 = 86, provided the
        // theme's limits do not step in. The outer min keeps the minimum from exceeding the
        // preferred width.
        minimum[k] = std::min(p, std::max<double>(theme.TabMinWidth(), std::ceil(caption + 15 + extra + 1)));
        sumPreferred += preferred[k];
        sumMinimum += minimum[k];
    }
    double avail = w - 4 - pin;
    if (sumPreferred > avail) {
        if (avail >= sumMinimum) {
            // Three tabs that prefer 120 px and need 90, in 296 px: the ratio is (296 - 270) / 90,
            // about 0.289, so each gets 90 + floor(8.67) = 98 px and together they take 294.
            // Rounding down keeps the sum within the space. The max guards against dividing by
            // zero when no tab can shrink.
            const double ratio = (avail - sumMinimum) / std::max(1.0, sumPreferred - sumMinimum);
            for (size_t k = 0; k < widths.size(); ++k)
                widths[k] = minimum[k] + std::floor((preferred[k] - minimum[k]) * ratio);
        } else {
            widths = minimum;
            FOverflow = true;
            // The 24 px are the width of the overflow button. In a group 300 px wide without pin
            // area, 296 shrinks to 272; tabs starting at x 2 then end at 274 at the latest, just
            // where the button begins.
            avail -= 24;
            FOverflowRect = QRectF(QPointF(w - pin - 26, 2), QPointF(w - pin - 2, th));
        }
    } else {
        widths = preferred;
    }

    if (!FOverflow) {
        FFirstVisible = 0;
    } else {
        // Panels may have gone since the last layout, so the old start is forced back into range.
        // There is at least one tab at this point.
        FFirstVisible = std::clamp(FFirstVisible, 0, n - 1);
        const bool activeValid = FActiveIndex >= 0 && FActiveIndex < n;
        if (activeValid && FActiveIndex < FFirstVisible)
            FFirstVisible = FActiveIndex;
        // Move the window of visible tabs only as far as needed to show the active one.
        while (true) {
            double sum = 0;
            int last = FFirstVisible - 1;
            for (int i = FFirstVisible; i < n; ++i) {
                if (sum + widths[static_cast<size_t>(i)] > avail)
                    break;
                sum += widths[static_cast<size_t>(i)];
                last = i;
            }
            // With five tabs of 100 px, 272 px of room and tab 4 active, a start at 0 shows tabs 0
            // and 1. The start then moves through 1 and 2 to 3, where tabs 3 and 4 are visible. It
            // stops at the active tab at the latest, even if that tab alone is too wide.
            if (FActiveIndex > last && FFirstVisible < FActiveIndex)
                ++FFirstVisible;
            else
                break;
        }
        // A first tab wider than the whole row would be hidden by the placement below, so it is
        // cut down to the room there is.
        double& first = widths[static_cast<size_t>(FFirstVisible)];
        if (first > avail)
            first = std::max(1.0, std::floor(avail));
    }

    double x = 2;
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (i < FFirstVisible || x + widths[k] > avail + 2.5) {
            if (i >= FFirstVisible)
                x = 1000000;
            continue;
        }
        const QRectF tab(QPointF(x, 3), QPointF(x + widths[k], th));
        FTabRects[k] = tab;
        if (CanCloseAt(i))
            FCloseRects[k] = QRectF(tab.right() - 5 - 16, tab.top() + (tab.height() - 16) / 2, 16, 16);
        x += widths[k];
    }
}

bool TvelDockTabGroup::Overflow()
{
    EnsureTabs();
    return FOverflow;
}

QRectF TvelDockTabGroup::OverflowRect()
{
    EnsureTabs();
    return FOverflowRect;
}

int TvelDockTabGroup::FirstVisible()
{
    EnsureTabs();
    return FFirstVisible;
}

int TvelDockTabGroup::TabAt(QPointF APoint)
{
    EnsureTabs();
    for (size_t k = 0; k < FTabRects.size(); ++k)
        if (!IsEmpty(FTabRects[k]) && FTabRects[k].contains(APoint))
            return static_cast<int>(k);
    return -1;
}

int TvelDockTabGroup::FindTab(const std::string& APanelId) const
{
    for (size_t k = 0; k < FPanelIds.size(); ++k)
        if (SameDockId(FPanelIds[k], APanelId))
            return static_cast<int>(k);
    return -1;
}

// Returns the first visible tab whose centre lies right of the point. For tabs at 2 to 102 and 102
// to 202 the centres are 52 and 152, so x 40 gives 0, x 120 gives 1 and x 160 gives 2, the end.
// Past the last visible tab the result is the end of the whole list, behind any hidden tabs.
int TvelDockTabGroup::InsertIndexAt(QPointF APoint)
{
    EnsureTabs();
    for (size_t k = 0; k < FTabRects.size(); ++k)
        if (!IsEmpty(FTabRects[k]) && FTabRects[k].center().x() > APoint.x())
            return static_cast<int>(k);
    return static_cast<int>(FPanelIds.size());
}

QRectF TvelDockTabGroup::InsertMarkRect(int AIndex)
{
    EnsureTabs();
    double a = 2;
    if (AIndex >= 0 && AIndex < static_cast<int>(FTabRects.size()) && !IsEmpty(FTabRects[static_cast<size_t>(AIndex)])) {
        a = FTabRects[static_cast<size_t>(AIndex)].left();
    } else {
        // For the end position or a hidden tab the mark goes to the right edge of the last visible
        // tab. With no visible tab it stays at x 2, where the row starts.
        for (size_t k = FTabRects.size(); k-- > 0;)
            if (!IsEmpty(FTabRects[k])) {
                a = FTabRects[k].right();
                break;
            }
    }
    return QRectF(QPointF(a - 1.5, 3), QPointF(a + 1.5, Theme().TabHeight()));
}

QRectF TvelDockTabGroup::PinRect() const
{
    if (!FShowPin)
        return {};
    return QRectF(QPointF(width() - 22, 3), QPointF(width() - 2, Theme().TabHeight()));
}

QRectF TvelDockTabGroup::TabRectOf(const std::string& APanelId)
{
    EnsureTabs();
    const int index = FindTab(APanelId);
    // Empty both for an unknown panel and for a tab that is scrolled out; callers cannot tell the
    // two apart.
    return index < 0 ? QRectF() : FTabRects[static_cast<size_t>(index)];
}

QRectF TvelDockTabGroup::CloseRectOf(const std::string& APanelId)
{
    EnsureTabs();
    const int index = FindTab(APanelId);
    return index < 0 ? QRectF() : FCloseRects[static_cast<size_t>(index)];
}

bool TvelDockTabGroup::TabCaptionFits(const std::string& APanelId)
{
    EnsureTabs();
    const int index = FindTab(APanelId);
    if (index < 0)
        return true;
    const QRectF tab = FTabRects[static_cast<size_t>(index)];
    if (IsEmpty(tab))
        return true;
    double left = tab.left() + 10;
    double right = tab.right() - 5;
    if (HasIconAt(index))
        left += 22;
    const QRectF close = FCloseRects[static_cast<size_t>(index)];
    if (!IsEmpty(close))
        right = close.left() - 4;
    // A tab from x 2 to 102 with icon and close button has its text from 34 to 77, which is 43 px.
    // The half pixel absorbs rounding. Unknown and hidden tabs were reported as fitting above, as
    // they show no cut caption.
    return (right - left) + 0.5 >= MeasureCaption(CaptionAt(index));
}

void TvelDockTabGroup::CancelDrag()
{
    if (FDragState != tdsDock)
        return;
    // Cleared before the manager is told, so a nested call finds no drag to cancel, and the mouse
    // release that still follows does not end the drag a second time.
    FDragState = tdsNone;
    FPressIndex = -1;
    FManager->HandleDragEnd(QPointF(0, 0), true);
}

void TvelDockTabGroup::SetCursorShape(Qt::CursorShape AShape)
{
    if (cursor().shape() != AShape)
        setCursor(AShape);
}

void TvelDockTabGroup::UpdateCursor(QPointF APoint)
{
    if (FDragState == tdsReorder || FDragState == tdsDock) {
        SetCursorShape(Qt::SizeAllCursor);
        return;
    }
    EnsureTabs();
    const int tab = TabAt(APoint);
    const bool onClose = tab >= 0 && FCloseRects[static_cast<size_t>(tab)].contains(APoint)
        && !IsEmpty(FCloseRects[static_cast<size_t>(tab)]);
    const bool onPin = FShowPin && PinRect().contains(APoint);
    const bool onOverflow = FOverflow && FOverflowRect.contains(APoint);
    SetCursorShape(onClose || onPin || onOverflow ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TvelDockTabGroup::SetHover(int AIndex, bool AClose, bool AOverflow)
{
    if (AIndex == FHoverIndex && AClose == FHoverClose && AOverflow == FHoverOverflow)
        return;
    FHoverIndex = AIndex;
    FHoverClose = AClose;
    FHoverOverflow = AOverflow;
    update();
}

void TvelDockTabGroup::resizeEvent(QResizeEvent*)
{
    LayoutContentHost();
    InvalidateTabs();
}

void TvelDockTabGroup::mousePressEvent(QMouseEvent* AEvent)
{
    HandlePress(AEvent->position(), AEvent->button(), false);
}

void TvelDockTabGroup::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    HandlePress(AEvent->position(), AEvent->button(), true);
}

// The order of the tests matters: pin and overflow button come before the tabs, and the close
// button comes before the double click. Quick repeated clicks on close buttons are therefore each
// treated as a press on the button and never as a double click on the tab.
void TvelDockTabGroup::HandlePress(QPointF APoint, Qt::MouseButton AButton, bool ADouble)
{
    EnsureTabs();
    const int tab = TabAt(APoint);
    if (AButton == Qt::MiddleButton) {
        if (tab >= 0 && CanCloseAt(tab))
            FManager->HandleTabClose(FPanelIds[static_cast<size_t>(tab)]);
        return;
    }
    if (AButton != Qt::LeftButton)
        return;
    if (FShowPin && PinRect().contains(APoint)) {
        const bool activeValid = FActiveIndex >= 0 && FActiveIndex < static_cast<int>(FPanelIds.size());
        FManager->HandlePinClick(FGroupId, activeValid ? FPanelIds[static_cast<size_t>(FActiveIndex)] : std::string());
        return;
    }
    if (FOverflow && FOverflowRect.contains(APoint)) {
        ShowOverflowMenu();
        return;
    }
    if (tab < 0) {
        FManager->HandleGroupActivate(FGroupId);
        return;
    }
    const std::string id = FPanelIds[static_cast<size_t>(tab)];
    const QRectF close = FCloseRects[static_cast<size_t>(tab)];
    if (!IsEmpty(close) && close.contains(APoint)) {
        // The press only arms the button. The tab closes on release, and only if the pointer is
        // still over it, so the user can back out by moving away.
        FPressIndex = tab;
        FDragState = tdsClose;
        return;
    }
    if (ADouble) {
        FDragState = tdsNone;
        FManager->HandleTabDoubleClick(id);
        return;
    }
    // The gesture is recorded before HandleTabActivate, which may lead to Sync. Sync can then
    // correct FPressIndex; writing it afterwards would bring back an outdated index.
    FPressIndex = tab;
    FDownPos = APoint;
    FDragState = tdsPending;
    FManager->HandleTabActivate(id);
}

void TvelDockTabGroup::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPointF p = AEvent->position();
    EnsureTabs();
    const int count = static_cast<int>(FPanelIds.size());
    const double th = Theme().TabHeight();
    switch (FDragState) {
    case tdsPending: {
        if (FPressIndex < 0 || FPressIndex >= count)
            break;
        const QPointF d = p - FDownPos;
        if (std::hypot(d.x(), d.y()) < KDragThreshold)
            break;
        const std::string id = FPanelIds[static_cast<size_t>(FPressIndex)];
        TvelDockPanel* panel = FManager->FindPanel(id);
        if (panel && !panel->CanMove()) {
            FDragState = tdsNone;
            break;
        }
        SetCursorShape(Qt::SizeAllCursor);
        // A mostly sideways move among two or more tabs reorders: (6, 4) is 7.2 px long with only
        // 4 px of height. A lone tab, or a first move of 18 px or more up or down, goes straight
        // to docking.
        if (count >= 2 && std::abs(d.y()) < KReorderSlack) {
            FDragState = tdsReorder;
        } else {
            setFocus();
            FDragState = tdsDock;
            FManager->HandleDragBegin(id, DockPlatform().MouseScreenPos());
        }
        break;
    }
    case tdsReorder: {
        if (FPressIndex < 0 || FPressIndex >= count) {
            FDragState = tdsNone;
            break;
        }
        // Has to be a copy, because it is searched for after HandleTabReorder, when Sync has
        // already replaced the list it came from.
        const std::string id = FPanelIds[static_cast<size_t>(FPressIndex)];
        if (p.y() >= -KReorderSlack && p.y() <= th + KReorderSlack) {
            // Probes at half the tab height, so a pointer slightly above or below the row still
            // finds the tab in its column. With a height of 28 the gesture tolerates y from -18 to
            // 46; beyond that it turns into a dock drag and does not turn back.
            const int probe = TabAt(QPointF(p.x(), th / 2));
            if (probe >= 0 && probe != FPressIndex) {
                FManager->HandleTabReorder(id, probe);
                // The manager synchronised the group: find the panel's new place.
                auto it = std::find(FPanelIds.begin(), FPanelIds.end(), id);
                FPressIndex = it != FPanelIds.end() ? static_cast<int>(it - FPanelIds.begin())
                                                    : static_cast<int>(FPanelIds.size()) - 1;
            }
        } else {
            SetCursorShape(Qt::SizeAllCursor);
            // Without the focus, Escape would not arrive here and the drag could not be cancelled
            // from the keyboard.
            setFocus();
            FDragState = tdsDock;
            FManager->HandleDragBegin(id, DockPlatform().MouseScreenPos());
        }
        break;
    }
    case tdsDock:
        FManager->HandleDragMove(DockPlatform().MouseScreenPos());
        break;
    case tdsClose: {
        const bool valid = FPressIndex >= 0 && FPressIndex < count;
        // The highlight goes on and off as the pointer enters and leaves the pressed button, which
        // shows whether a release would close the tab.
        SetHover(FPressIndex, valid && FCloseRects[static_cast<size_t>(FPressIndex)].contains(p), false);
        break;
    }
    case tdsNone: {
        const int tab = TabAt(p);
        const bool onClose = tab >= 0 && !IsEmpty(FCloseRects[static_cast<size_t>(tab)])
            && FCloseRects[static_cast<size_t>(tab)].contains(p);
        SetHover(tab, onClose, FOverflow && FOverflowRect.contains(p));
        if (FShowPin) {
            const bool hot = PinRect().contains(p);
            if (hot != FHoverPin) {
                FHoverPin = hot;
                update();
            }
        }
        UpdateCursor(p);
        break;
    }
    }
}

void TvelDockTabGroup::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // The gesture is copied out and reset before any manager call, so a CancelDrag triggered from
    // HandleDragEnd does nothing.
    const TvelDockTabDragState previous = FDragState;
    const int pressed = FPressIndex;
    FDragState = tdsNone;
    FPressIndex = -1;
    if (previous == tdsReorder || previous == tdsDock)
        SetCursorShape(Qt::ArrowCursor);
    if (previous == tdsDock)
        FManager->HandleDragEnd(DockPlatform().MouseScreenPos(), false);
    if (previous == tdsClose && pressed >= 0 && pressed < static_cast<int>(FPanelIds.size())
        && FCloseRects[static_cast<size_t>(pressed)].contains(AEvent->position()))
        FManager->HandleTabClose(FPanelIds[static_cast<size_t>(pressed)]);
}

void TvelDockTabGroup::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape && FDragState == tdsDock) {
        AEvent->accept();
        CancelDrag();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void TvelDockTabGroup::leaveEvent(QEvent*)
{
    // While a gesture runs, the pointer may well leave the widget, and the hover state is left to
    // the gesture.
    if (FDragState != tdsNone)
        return;
    SetHover(-1, false, false);
    if (FHoverPin) {
        FHoverPin = false;
        update();
    }
}

void TvelDockTabGroup::ShowOverflowMenu()
{
    // The menu is created and connected once and only refilled later; connecting at each opening
    // would activate the chosen tab several times. As a child of the group it is freed along with
    // it. It lists all panels, not just the hidden ones.
    if (!FPopup) {
        FPopup = new QMenu(this);
        connect(FPopup, &QMenu::triggered, this, [this](QAction* AAction) { OverflowItemClick(AAction->data().toInt()); });
    }
    FPopup->clear();
    for (int i = 0; i < static_cast<int>(FPanelIds.size()); ++i) {
        QAction* action = FPopup->addAction(CaptionAt(i));
        action->setData(i);
        action->setCheckable(true);
        action->setChecked(i == FActiveIndex);
    }
    FPopup->popup(mapToGlobal(FOverflowRect.bottomLeft()).toPoint());
}

void TvelDockTabGroup::OverflowItemClick(int AIndex)
{
    // The menu stays open without blocking, so the group may have lost panels since it was filled.
    // An index beyond the current list is ignored.
    if (AIndex >= 0 && AIndex < static_cast<int>(FPanelIds.size()))
        FManager->HandleTabActivate(FPanelIds[static_cast<size_t>(AIndex)]);
}

// --- painting ----------------------------------------------------------------------------

void TvelDockTabGroup::paintEvent(QPaintEvent*)
{
    EnsureTabs();
    if (!HasHeader())
        return;
    const TvelDockTheme& theme = Theme();
    const double w = width();
    const double h = height();
    const double th = theme.TabHeight();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool activeGroup = FManager->IsActiveGroup(FGroupId);
    TvelDockPanel* activePanel = PanelAt(FActiveIndex);
    const QRgb accent = activePanel ? activePanel->AccentColor() : 0;

    QRgb header = theme.HeaderBackground();
    // An accent of 0 stands for none, and the header then keeps the plain theme colour. The
    // panel's accent weighs more in the active group.
    if (accent != 0)
        header = BlendColors(theme.HeaderBackground(), accent, activeGroup ? 0.24f : 0.16f);
    painter.fillRect(QRectF(0, 0, w, th + 2), Colour(header));

    for (int i = 0; i < static_cast<int>(FTabRects.size()); ++i)
        if (i != FActiveIndex)
            DrawTab(painter, i, activeGroup);
    // Drawn last so that the active tab lies on top of its neighbours.
    if (FActiveIndex >= 0 && FActiveIndex < static_cast<int>(FTabRects.size()))
        DrawTab(painter, FActiveIndex, activeGroup);

    if (FOverflow) {
        if (FHoverOverflow) {
            QPainterPath button;
            button.addRoundedRect(FOverflowRect, 3, 3);
            painter.fillPath(button, Colour(theme.TabHover()));
        }
        const QPointF c = FOverflowRect.center();
        QPen pen(Colour(theme.TabText()), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF chevron[] = {c + QPointF(-4.5, -2), c + QPointF(0, 2.5), c + QPointF(4.5, -2)};
        painter.drawPolyline(chevron, 3);
    }
    if (FShowPin)
        DrawPin(painter);

    // The frame's top edge runs along the underline's row; the frame is drawn first so that
    // the underline, which marks the focused group, stays visible.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Colour(theme.Border()), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(0.5, 0), QPointF(0.5, th + 2));
    painter.drawLine(QPointF(w - 0.5, 0), QPointF(w - 0.5, th + 2));
    painter.drawRect(QRectF(QPointF(0.5, th + 1.5), QPointF(w - 0.5, h - 0.5)));
    painter.setRenderHint(QPainter::Antialiasing);
    // The active group shows its panel's accent, or the theme's if the panel has none. Otherwise,
    // the border colour is used if the active index points at no tab, and in the remaining case
    // the panel's accent or the theme's colour for inactive groups.
    QRgb underline;
    if (activeGroup)
        underline = accent != 0 ? accent : theme.Accent();
    else if (!activePanel && (FActiveIndex < 0 || FActiveIndex >= static_cast<int>(FPanelIds.size())))
        underline = theme.Border();
    else
        underline = accent != 0 ? accent : theme.TabActiveInactiveGroup();
    painter.fillRect(QRectF(0, th + 1, w, 1), Colour(underline));
}

void TvelDockTabGroup::DrawTab(QPainter& APainter, int AIndex, bool AActiveGroup)
{
    const QRectF tab = FTabRects[static_cast<size_t>(AIndex)];
    if (IsEmpty(tab))
        return;
    const TvelDockTheme& theme = Theme();
    TvelDockPanel* panel = PanelAt(AIndex);
    const bool active = AIndex == FActiveIndex;
    const bool hover = AIndex == FHoverIndex && !active;
    const QRgb panelAccent = panel ? panel->AccentColor() : 0;
    const QRgb accent = panelAccent != 0 ? panelAccent : theme.Accent();

    QRgb fill = 0;
    bool filled = true;
    QRgb text;
    if (active && AActiveGroup) {
        fill = accent;
        text = theme.AccentText();
    } else if (active) {
        fill = panelAccent != 0 ? BlendColors(theme.HeaderBackground(), panelAccent, 0.24f)
                                : theme.TabActiveInactiveGroup();
        text = theme.TabText();
    } else if (hover) {
        fill = theme.TabHover();
        text = theme.TabText();
    } else {
        filled = false;
        text = theme.TabInactiveText();
    }
    if (filled)
        APainter.fillPath(TopRounded(tab.adjusted(0, 0, 0, 1), 4), Colour(fill));

    QRectF content(QPointF(tab.left() + 10, tab.top()), QPointF(tab.right() - 5, tab.bottom()));
    if (panel && !panel->Icon().isNull()) {
        const QRectF box(content.left(), tab.top() + (tab.height() - 16) / 2, 16, 16);
        // In the active group the tab is filled with the accent, which could swallow an icon of
        // similar colour, so the icon gets a light-weight backing in the text colour.
        if (active && AActiveGroup) {
            QPainterPath backing;
            backing.addRoundedRect(box.adjusted(-1, -1, 1, 1), 3, 3);
            APainter.fillPath(backing, Colour(WithAlpha(theme.AccentText(), 230)));
        }
        APainter.drawPixmap(box, panel->Icon(), QRectF(panel->Icon().rect()));
        content.setLeft(content.left() + 22);
    }
    const QRectF close = FCloseRects[static_cast<size_t>(AIndex)];
    if (!IsEmpty(close))
        content.setRight(close.left() - 4);

    const QString caption = CaptionAt(AIndex);
    const QFont f = CaptionFont(active);
    // MeasureCaption works with the bold font, so this test gives the same answer for an active
    // and an inactive tab of one width. elidedText below uses the font really drawn, so a regular
    // caption that just misses the bold width can still appear whole.
    const bool fits = content.width() >= MeasureCaption(caption);
    const QChar sep(0x0001);
    QString key = FontKey(f) + sep + QString::number(text, 16).rightJustified(8, '0') + sep
        + QString::number(APainter.opacity()) + sep;
    QString shown = caption;
    if (fits) {
        key += QStringLiteral("F") + sep + caption;
    } else {
        // The whole-number width serves both as part of the key and as the limit for shortening.
        // Widths of 43.2 and 43.7 thus share one entry with the same text.
        const int boxWidth = static_cast<int>(std::max(1.0, content.width()));
        key += QString::number(boxWidth) + "x" + QString::number(static_cast<int>(content.height())) + sep + caption;
        shown = QFontMetricsF(f).elidedText(caption, Qt::ElideRight, boxWidth);
    }
    auto& layouts = LayoutCache();
    auto it = layouts.find(key);
    if (it == layouts.end()) {
        // Emptying the cache invalidates its iterators, so the one used for drawing is taken from
        // the insert that follows.
        if (layouts.size() >= KLayoutCacheLimit)
            layouts.clear();
        QStaticText prepared(shown);
        // QStaticText would otherwise guess the format, and a caption containing tags would be
        // drawn as rich text.
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), f);
        it = layouts.insert(key, prepared);
    }
    // Limits clip, font and pen to the caption. The cross is drawn after restore because the close
    // button lies outside the clipped area.
    APainter.save();
    APainter.setClipRect(content);
    APainter.setFont(f);
    APainter.setPen(Colour(text));
    const QSizeF size = it->size();
    APainter.drawStaticText(QPointF(content.left(), content.top() + (content.height() - size.height()) / 2), *it);
    APainter.restore();

    if (!IsEmpty(close) && (active || AIndex == FHoverIndex)) {
        if (AIndex == FHoverIndex && FHoverClose) {
            QPainterPath box;
            box.addRoundedRect(close, 3, 3);
            APainter.fillPath(box, Colour(WithAlpha(text, 64)));
        }
        // Leaves a cross of 7 x 7 px in the middle of the 16 px button.
        const QRectF cross = close.adjusted(4.5, 4.5, -4.5, -4.5);
        APainter.setPen(QPen(Colour(text), 1.4, Qt::SolidLine, Qt::RoundCap));
        APainter.drawLine(cross.topLeft(), cross.bottomRight());
        APainter.drawLine(cross.topRight(), cross.bottomLeft());
    }
}

void TvelDockTabGroup::DrawPin(QPainter& APainter)
{
    const QRectF pin = PinRect();
    const TvelDockTheme& theme = Theme();
    if (FHoverPin) {
        QPainterPath box;
        box.addRoundedRect(pin, 3, 3);
        APainter.fillPath(box, Colour(theme.TabHover()));
    }
    // The glyph is drawn on a 24-unit grid and scaled to 14 px, centred in the button.
    static const QPainterPath pinPath = ParsePathData(KPinPath);
    static const QPainterPath pinBackPath = ParsePathData(KPinBackPath);
    const QPainterPath& glyph = FPinIsFlyout ? pinBackPath : pinPath;
    const double scale = 0.5833333;
    const QRectF bounds = glyph.boundingRect();
    const QPointF origin = pin.center() - QPointF(7, 7);
    QTransform transform;
    // A point is scaled first and then moved. Subtracting the scaled left and top edges puts the
    // glyph's own bounds at the origin, and half the remaining space centres it: 12 grid units
    // become 7 px, with 3.5 px on either side.
    transform.translate(origin.x() - bounds.left() * scale + (14 - bounds.width() * scale) / 2,
        origin.y() - bounds.top() * scale + (14 - bounds.height() * scale) / 2);
    transform.scale(scale, scale);
    APainter.save();
    APainter.setPen(QPen(Colour(theme.TabText()), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    APainter.setBrush(Qt::NoBrush);
    // The path is mapped instead of the painter being scaled, so the pen keeps its width of 1.2
    // px.
    APainter.drawPath(transform.map(glyph));
    APainter.restore();
}

}
