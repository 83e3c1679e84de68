/*
 * Draws the tabs of the edge strips and the flyout's frame, and turns mouse input into calls to
 * the manager. Tab rectangles are worked out in one place and stored with the tabs, and both
 * painting and hit testing read them, so they have to be laid out again whenever the tabs or the
 * strip's size change. Hover, click and resize are passed on with panel ids or a wanted size; the
 * controls do not open, close or move anything themselves. Both controls read their colours from
 * the manager's theme at each paint.
 */
#include "velDockManager/AutoHide.h"

#include "velDockManager/ControlHelpers.h"
#include "velDockManager/Theme.h"
#include "velDockManager/Types.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <unordered_map>

namespace velDockManager {

namespace {

// Caption widths by font and caption; emptied whole when full so that it cannot grow
// without bound.
std::unordered_map<std::string, float>& CaptionWidths()
{
    // Shared by the strips of every manager and built on first use. It has no lock, so it relies
    // on being used from the GUI thread alone.
    static std::unordered_map<std::string, float> cache;
    return cache;
}

// Checked before an insertion, so the cache holds at most this many entries.
constexpr size_t KCaptionWidthLimit = 1000;

}

TvelDockAutoHideStrip::TvelDockAutoHideStrip(QWidget* AParent, TvelDockManagerBase* AManager, TvelDockPosition ASide)
    : QWidget(AParent), FManager(AManager), FSide(ASide)
{
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

QFont TvelDockAutoHideStrip::CaptionFont() const
{
    QFont font = ThemeFont(FManager->GetTheme(), this->font(), false);
    // Replaces the size ThemeFont has set: a theme size of 9 gives 11 px here, and 12.6 gives 13
    // px.
    font.setPixelSize(std::max(11, static_cast<int>(std::lround(FManager->GetTheme().FontSize()))));
    return font;
}

float TvelDockAutoHideStrip::MeasureCaption(const std::string& ACaption) const
{
    const QFont font = CaptionFont();
    // The separators keep the parts apart: without them size 11 with caption "2x" and size 112
    // with caption "x" would share a key. As family and size are in the key, a change of theme
    // needs no clearing.
    const std::string key = font.family().toStdString() + '\x01' + std::to_string(font.pixelSize()) + '\x01' + ACaption;
    auto& cache = CaptionWidths();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    if (cache.size() >= KCaptionWidthLimit)
        cache.clear();
    const float width = static_cast<float>(QFontMetricsF(font).horizontalAdvance(QString::fromStdString(ACaption)));
    cache.emplace(key, width);
    return width;
}

void TvelDockAutoHideStrip::SetTabs(std::vector<TvelDockAutoHideTab> ATabs)
{
    FTabs = std::move(ATabs);
    // The old index refers to the previous tabs and could lie beyond the new ones.
    FHoverIndex = -1;
    LayoutTabs();
    update();
}

void TvelDockAutoHideStrip::SetActivePanel(const std::string& APanelId)
{
    if (FActivePanel == APanelId)
        return;
    FActivePanel = APanelId;
    update();
}

// Places the tabs one after another from 6 px on, each as long as its rounded-up caption plus 20,
// with 2 px between them. Captions 40.2 and 30 wide in different groups give 6 to 67 and 79 to
// 129.
void TvelDockAutoHideStrip::LayoutTabs()
{
    double p = 6;
    for (size_t i = 0; i < FTabs.size(); ++i) {
        TvelDockAutoHideTab& tab = FTabs[i];
        // Compares neighbours only, so the tabs of one group must follow each other in the list to
        // stand together.
        if (i > 0 && tab.GroupKey != FTabs[i - 1].GroupKey)
            p += 10;
        const double length = std::ceil(MeasureCaption(tab.Caption)) + 20;
        tab.Rect = Vertical() ? QRectF(0, p, width(), length) : QRectF(p, 0, length, height());
        p += length + 2;
    }
}

int TvelDockAutoHideStrip::TabAt(QPointF APoint) const
{
    // The gaps between tabs belong to no tab and give -1.
    for (size_t i = 0; i < FTabs.size(); ++i)
        if (FTabs[i].Rect.contains(APoint))
            return static_cast<int>(i);
    return -1;
}

QRectF TvelDockAutoHideStrip::TabRectOf(const std::string& APanelId) const
{
    for (const auto& tab : FTabs)
        if (SameDockId(tab.PanelId, APanelId))
            return tab.Rect;
    return {};
}

void TvelDockAutoHideStrip::resizeEvent(QResizeEvent*)
{
    // Each tab spans the strip's full thickness, so its rectangle depends on the widget's size.
    // This also corrects tabs that were set before the strip got its geometry.
    LayoutTabs();
}

void TvelDockAutoHideStrip::paintEvent(QPaintEvent*)
{
    const TvelDockTheme& theme = FManager->GetTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(theme.HeaderBackground()));
    painter.setFont(CaptionFont());
    for (size_t i = 0; i < FTabs.size(); ++i) {
        const TvelDockAutoHideTab& tab = FTabs[i];
        const QRectF r = tab.Rect;
        const bool active = SameDockId(tab.PanelId, FActivePanel);
        // Hovered and active tabs share the background; the accent bar below tells the active one
        // apart.
        if (active || static_cast<int>(i) == FHoverIndex) {
            QPainterPath path;
            path.addRoundedRect(r, 2, 2);
            painter.fillPath(path, QColor::fromRgba(theme.TabHover()));
        }
        // The bar on the edge that faces the content.
        QRectF bar;
        switch (FSide) {
        case dkLeft: bar = QRectF(QPointF(r.right() - 3, r.top() + 2), QPointF(r.right(), r.bottom() - 2)); break;
        case dkTop: bar = QRectF(QPointF(r.left() + 2, r.bottom() - 3), QPointF(r.right() - 2, r.bottom())); break;
        case dkRight: bar = QRectF(QPointF(r.left(), r.top() + 2), QPointF(r.left() + 3, r.bottom() - 2)); break;
        default: bar = QRectF(QPointF(r.left() + 2, r.top()), QPointF(r.right() - 2, r.top() + 3)); break;
        }
        painter.fillRect(bar, QColor::fromRgba(active ? theme.Accent() : theme.Border()));
        painter.setPen(QColor::fromRgba(theme.TabText()));
        const QString caption = QString::fromStdString(tab.Caption);
        if (Vertical()) {
            // Turned clockwise about the tab's top-right corner, reading downward.
            painter.save();
            painter.translate(r.right(), r.top());
            painter.rotate(90);
            // After the turn x runs down the tab and y runs left from its right edge, so height
            // and width change places.
            painter.drawText(QRectF(0, 0, r.height(), r.width()), Qt::AlignCenter | Qt::TextSingleLine, caption);
            painter.restore();
        } else {
            painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption);
        }
    }
}

// Reports changes only, so moving within one tab does not repeat the call. Leaving the tabs for a
// gap is reported as an empty id.
void TvelDockAutoHideStrip::SetHover(int AIndex)
{
    if (AIndex == FHoverIndex)
        return;
    FHoverIndex = AIndex;
    update();
    FManager->HandleAutoHideHover(AIndex >= 0 ? FTabs[static_cast<size_t>(AIndex)].PanelId : std::string());
}

void TvelDockAutoHideStrip::mouseMoveEvent(QMouseEvent* AEvent)
{
    SetHover(TabAt(AEvent->position()));
}

void TvelDockAutoHideStrip::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    // Tests the position afresh instead of using the hover index, which SetTabs may just have
    // reset.
    const int index = TabAt(AEvent->position());
    if (index >= 0)
        FManager->HandleAutoHideClick(FTabs[static_cast<size_t>(index)].PanelId);
}

void TvelDockAutoHideStrip::leaveEvent(QEvent*)
{
    if (FHoverIndex < 0)
        return;
    FHoverIndex = -1;
    update();
    FManager->HandleAutoHideHover(std::string());
}

TvelDockFlyout::TvelDockFlyout(QWidget* AParent, TvelDockManagerBase* AManager) : QWidget(AParent), FManager(AManager)
{
    setMouseTracking(true);
}

QRectF TvelDockFlyout::GripRect() const
{
    const double w = width();
    const double h = height();
    switch (FSide) {
    case dkLeft: return QRectF(w - 5, 0, 5, h);
    case dkTop: return QRectF(0, h - 5, w, 5);
    case dkRight: return QRectF(0, 0, 5, h);
    default: return QRectF(0, 0, w, 5);
    }
}

QRectF TvelDockFlyout::ContentRect() const
{
    QRectF r(rect());
    switch (FSide) {
    case dkLeft: r.setRight(r.right() - 5); break;
    case dkTop: r.setBottom(r.bottom() - 5); break;
    case dkRight: r.setLeft(r.left() + 5); break;
    default: r.setTop(r.top() + 5); break;
    }
    return r;
}

float TvelDockFlyout::Extent() const
{
    return static_cast<float>(FSide == dkLeft || FSide == dkRight ? width() : height());
}

void TvelDockFlyout::paintEvent(QPaintEvent*)
{
    const TvelDockTheme& theme = FManager->GetTheme();
    QPainter painter(this);
    painter.fillRect(GripRect(), QColor::fromRgba(theme.Splitter()));
    // Set after the grip is filled, so that only the outline is translucent.
    painter.setOpacity(0.6);
    painter.setPen(QPen(QColor::fromRgba(theme.Accent()), 1));
    // The half-pixel inset puts the 1 px pen on whole pixels inside the widget.
    painter.drawRect(QRectF(QPointF(0.5, 0.5), QPointF(width() - 0.5, height() - 0.5)));
}

void TvelDockFlyout::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !GripRect().contains(AEvent->position()))
        return;
    FResizing = true;
    // Kept in screen coordinates because the flyout itself changes during the drag; a right or
    // bottom one even moves its own origin.
    FResizeStart = AEvent->globalPosition();
    FResizeStartSize = Extent();
}

void TvelDockFlyout::mouseMoveEvent(QMouseEvent* AEvent)
{
    const bool horizontal = FSide == dkLeft || FSide == dkRight;
    // The resize cursor stays during a drag even when the pointer runs off the grip.
    if (FResizing || GripRect().contains(AEvent->position()))
        setCursor(horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    else
        unsetCursor();
    if (!FResizing)
        return;
    const QPointF p = AEvent->globalPosition();
    double delta = 0;
    // Growth counts away from the flyout's edge: on the right side, moving from x 900 to 880 adds
    // 20. It is measured from the press, not from the last move, so a pointer that overshoots the
    // manager's limits lines up with the grip again on its way back.
    switch (FSide) {
    case dkLeft: delta = p.x() - FResizeStart.x(); break;
    case dkTop: delta = p.y() - FResizeStart.y(); break;
    case dkRight: delta = FResizeStart.x() - p.x(); break;
    default: delta = FResizeStart.y() - p.y(); break;
    }
    FManager->HandleFlyoutResize(FResizeStartSize + static_cast<float>(delta));
}

void TvelDockFlyout::mouseReleaseEvent(QMouseEvent*)
{
    FResizing = false;
}

}
