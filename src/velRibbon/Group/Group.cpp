/*
 * Lays out and paints the ribbon's pages, the groups on them and the separators inside the groups.
 * A page asks its groups for PreferredWidth, hides those that do not fit, sets the bounds of the
 * rest and calls their UpdateLayout, which arranges the children in columns. Group properties that
 * affect the width run the page's layout through RequestRelayout. A page's resize may be put off
 * by a timer, so FLastLaidOutWidth records the width the current layout was made for. Colours come
 * from the nearest ribbon, or are fixed ones when there is none.
 */
#include "velRibbon/Group/Group.h"

#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtCore/QChildEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velRibbon {

namespace {

int Round(double AValue)
{
    return static_cast<int>(std::lround(AValue));
}

void SetBounds(QWidget* AControl, double AX, double AY, double AWidth, double AHeight)
{
    AControl->setGeometry(Round(AX), Round(AY), std::max(0, Round(AWidth)), std::max(0, Round(AHeight)));
}

std::vector<QWidget*> VisibleChildren(const QWidget* AParent)
{
    std::vector<QWidget*> children;
    // isHidden() asks for the child's own hidden state, not whether it is on screen, so children
    // of a page that is not showing still take part in the layout. Child windows such as dialogs
    // are left out.
    for (QObject* child : AParent->children())
        if (auto* control = qobject_cast<QWidget*>(child); control && !control->isHidden() && !control->isWindow())
            children.push_back(control);
    return children;
}

}

TVelRibbonGroup::TVelRibbonGroup(QWidget* AParent) : QWidget(AParent)
{
    resize(140, 92);
}

void TVelRibbonGroup::SetCaption(const QString& AValue)
{
    if (FCaption == AValue)
        return;
    FCaption = AValue;
    RequestRelayout();
}

void TVelRibbonGroup::SetCaptionAlignment(TVelRibbonGroupCaptionAlignment AValue)
{
    if (FCaptionAlignment == AValue)
        return;
    FCaptionAlignment = AValue;
    update();
}

void TVelRibbonGroup::SetCompact(bool AValue)
{
    if (FCompact == AValue)
        return;
    FCompact = AValue;
    RequestRelayout();
}

void TVelRibbonGroup::SetContentPadding(const QMarginsF& AValue)
{
    if (FContentPadding == AValue)
        return;
    FContentPadding = AValue;
    RequestRelayout();
}

void TVelRibbonGroup::SetImages(TVelImageList* AValue)
{
    if (FImages == AValue)
        return;
    FImages = AValue;
    update();
    for (QWidget* child : VisibleChildren(this))
        child->update();
}

void TVelRibbonGroup::SetLargeImages(TVelImageList* AValue)
{
    if (FLargeImages == AValue)
        return;
    FLargeImages = AValue;
    update();
    for (QWidget* child : VisibleChildren(this))
        child->update();
}

void TVelRibbonGroup::SetOptionButtonVisible(bool AValue)
{
    if (FOptionButtonVisible == AValue)
        return;
    FOptionButtonVisible = AValue;
    RequestRelayout();
}

void TVelRibbonGroup::SetPriorityID(int AValue)
{
    // The clamp comes before the comparison, so -1 on a group with priority 0 changes nothing.
    const int value = std::max(0, AValue);
    if (FPriorityID == value)
        return;
    FPriorityID = value;
    // The priority decides which groups the page hides, so the page must lay out anew; without a
    // page a repaint is enough.
    if (auto* page = dynamic_cast<TVelRibbonPage*>(parentWidget()))
        page->UpdateLayout();
    else
        update();
}

// On a page, a group's new width moves its neighbours, so the page lays out all of them and calls
// this group's UpdateLayout if it stays shown. The final update() repaints the caption even when
// no bounds changed.
void TVelRibbonGroup::RequestRelayout()
{
    if (auto* page = dynamic_cast<TVelRibbonPage*>(parentWidget()))
        page->UpdateLayout();
    else
        UpdateLayout();
    update();
}

QRectF TVelRibbonGroup::ContentRect() const
{
    const double w = width(), h = height();
    // Both points are corners, not a corner and a size; the bottom 16 units are left to the
    // caption strip. A group of 140 by 92, not compact and without padding, gives 2,2 to 134,73.
    QRectF c = FCompact ? QRectF(QPointF(1, 2), QPointF(w - 4, h - 16 - 2)) : QRectF(QPointF(2, 2), QPointF(w - 6, h - 16 - 3));
    const double left = c.left() + FContentPadding.left();
    const double top = c.top() + FContentPadding.top();
    const double right = std::max(left + 1, c.right() - FContentPadding.right());
    const double bottom = std::max(top + 1, c.bottom() - FContentPadding.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF TVelRibbonGroup::OptionButtonRect() const
{
    return QRectF(QPointF(width() - 14, height() - 14), QPointF(width() - 5, height() - 2));
}

void TVelRibbonGroup::UpdateLayout()
{
    const QRectF c = ContentRect();
    double x = FCompact ? c.left() : c.left() + 2;
    // Three rows share the height: a content height of 71 gives floor(61 / 3) = 20, with rows
    // starting 8, 28 and 48 below the content top. For heights under 64 the rows stay at 18.
    const double r = std::max(18.0, std::floor((c.height() - 10) / 3));
    const double g = FCompact ? 0 : 3;
    std::vector<QWidget*> column;
    // Places the gathered controls one below the other, all as wide as the widest, then moves x
    // past them and empties the column.
    auto flush = [&] {
        if (column.empty())
            return;
        double w = FCompact ? 26 : 34;
        for (QWidget* control : column) {
            const auto* button = dynamic_cast<TVelRibbonButton*>(control);
            w = std::max(w, button ? button->PreferredWidth() : static_cast<double>(control->width()));
        }
        for (std::size_t i = 0; i < column.size(); ++i)
            SetBounds(column[i], x, c.top() + 8 + i * r, w, r);
        x += w + g;
        column.clear();
    };
    for (QWidget* control : VisibleChildren(this)) {
        if (dynamic_cast<TVelRibbonSeparator*>(control)) {
            // The open column must be placed first, since that moves x to where the separator
            // goes.
            flush();
            if (FCompact) {
                SetBounds(control, x, c.top() + 3, 3, c.height() - 6);
                x += 3 + g;
            } else {
                SetBounds(control, x, c.top() + 4, 8, c.height() - 8);
                x += 8 + g;
            }
        } else if (auto* button = dynamic_cast<TVelRibbonButton*>(control); button && button->Layout() == blLarge) {
            flush();
            SetBounds(button, x, c.top() + 2, button->PreferredWidth(), c.height());
            x += button->width() + g;
        } else {
            column.push_back(control);
            if (column.size() == 3)
                flush();
        }
    }
    flush();
}

// Adds up widths over the same child order as UpdateLayout without moving anything; a change to
// columns or gaps there needs a matching change here. Not compact, three small buttons with the
// widest at 60 and then a large one of 50 give 4 + 63 + 53 = 120.
double TVelRibbonGroup::PreferredWidth() const
{
    const double g = FCompact ? 0 : 3;
    double x = FCompact ? 2 : 4;
    // A column is never narrower than the layout makes it.
    const double least = FCompact ? 26 : 34;
    double w = least;
    int n = 0;
    for (QWidget* control : VisibleChildren(this)) {
        const auto* button = dynamic_cast<TVelRibbonButton*>(control);
        if (dynamic_cast<TVelRibbonSeparator*>(control)) {
            if (n > 0) {
                x += w + g;
                w = least;
                n = 0;
            }
            x += (FCompact ? 3 : 8) + g;
        } else if (button && button->Layout() == blLarge) {
            if (n > 0) {
                x += w + g;
                w = least;
                n = 0;
            }
            x += button->PreferredWidth() + g;
        } else {
            w = std::max(w, button ? button->PreferredWidth() : std::max(34.0, static_cast<double>(control->width())));
            if (++n == 3) {
                x += w + g;
                w = least;
                n = 0;
            }
        }
    }
    if (n > 0)
        x += w + g;
    // Takes off the gap after the last item and adds a right margin of 4, so a sum of 120 with a
    // gap of 3 becomes 121. An empty group stays at its start value.
    if (x > 8)
        x = x - g + 4;
    const double e = x + (FOptionButtonVisible ? 12 : 0) + FContentPadding.left() + FContentPadding.right();
    // The 10 and 12 match the caption's insets and the option button's space in paintEvent.
    // Subtracting 1e-6 keeps a tiny floating-point excess, such as 90.0000001, from being rounded
    // up to 91. A compact group with k = 90 and e = 40 ends at 58.
    const double k = std::ceil(WidestCaptionLine(FCaption, 0, -1, 8) + 10 + (FOptionButtonVisible ? 12 : 0) - 1e-6);
    // Compact groups narrow the caption allowance, never the columns.
    if (FCompact)
        return std::max(52.0, std::max(e, std::max(80.0, k) - 32));
    return std::max(80.0, std::max(e, k));
}

void TVelRibbonGroup::resizeEvent(QResizeEvent*)
{
    UpdateLayout();
}

void TVelRibbonGroup::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    // With this as the context object, the queued call is dropped when the group is destroyed
    // first.
    if (AEvent->added() || AEvent->removed())
        // A child being added is not fully built yet.
        QTimer::singleShot(0, this, [this] { UpdateLayout(); });
}

void TVelRibbonGroup::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !FOptionButtonVisible || !OptionButtonRect().contains(AEvent->position()))
        return;
    // The options dialog takes precedence; the callback runs only without one.
    if (FOptionsDialog)
        FOptionsDialog->Execute(this);
    else if (OnOptionClick)
        OnOptionClick(this);
}

void TVelRibbonGroup::paintEvent(QPaintEvent*)
{
    const TVelRibbon* ribbon = NearestRibbon(this);
    const double w = width(), h = height();
    QPainter painter(this);
    painter.fillRect(QRectF(QPointF(0, h - 16), QPointF(w, h)), QColor::fromRgba(ribbon ? ribbon->EffectiveFaceColor() : 0xFFFFFFFF));
    QColor divider = QColor::fromRgba(ribbon ? ribbon->BorderColor() : 0xFFB7C1CC);
    divider.setAlpha(0x66);
    painter.setPen(QPen(divider, 1));
    painter.drawLine(QPointF(w - 0.5, 6), QPointF(w - 0.5, h - 2));
    const QColor muted = QColor::fromRgba(ribbon ? ribbon->MutedTextColor() : 0xFF677482);
    const QFont before = painter.font();
    QFont font = before;
    SetFontSizePx(font, std::max(8.0, FontSizePx(before) - 1));
    painter.setFont(font);
    painter.setPen(muted);
    QRectF caption(QPointF(5, h - 16), QPointF(w - 5, h - 0.5));
    // Ends the caption before the option button: at a width of 140 it stops at 123 and the button
    // starts at 126.
    if (FOptionButtonVisible)
        caption.setRight(caption.right() - 12);
    const TTextAlign align = FCaptionAlignment == gcaLeft ? taLeading : FCaptionAlignment == gcaRight ? taTrailing : taCenter;
    DrawCachedText(&painter, caption, FCaption, false, 1, ftNone, align, taCenter);
    painter.setFont(before);
    if (FOptionButtonVisible) {
        const QRectF o = OptionButtonRect();
        const double l = o.left(), t = o.top(), r = o.right(), b = o.bottom();
        painter.setPen(QPen(muted, 1));
        painter.setBrush(Qt::NoBrush);
        // A frame and inside it an arrow to the upper right: the diagonal, then the two short
        // strokes of its head, which meet at its end.
        painter.drawRect(QRectF(QPointF(l + 1, t + 1), QPointF(r - 1, b - 1)));
        painter.drawLine(QPointF(l + 3, b - 4), QPointF(r - 3, t + 4));
        painter.drawLine(QPointF(r - 5, t + 4), QPointF(r - 3, t + 4));
        painter.drawLine(QPointF(r - 3, t + 4), QPointF(r - 3, t + 6));
    }
}

TVelRibbonSeparator::TVelRibbonSeparator(QWidget* AParent) : QWidget(AParent)
{
    resize(10, 70);
    setFocusPolicy(Qt::NoFocus);
    // Clicks on the separator pass through to the group below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TVelRibbonSeparator::paintEvent(QPaintEvent*)
{
    const TVelRibbon* ribbon = NearestRibbon(this);
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgba(ribbon ? ribbon->BorderColor() : 0xFFB7C1CC), 1));
    painter.drawLine(QPointF(width() / 2.0, 6), QPointF(width() / 2.0, height() - 6));
}

TVelRibbonPage::TVelRibbonPage(QWidget* AParent) : QWidget(AParent)
{
    FDeferredLayoutTimer.setSingleShot(true);
    FDeferredLayoutTimer.setInterval(32);
    QObject::connect(&FDeferredLayoutTimer, &QTimer::timeout, this, [this] { UpdateLayout(); });
    resize(600, 96);
}

// The page's own paintEvent fills only the background and uses none of the tab values, so their
// setters repaint the ribbon.
void TVelRibbonPage::RibbonRepaint()
{
    if (TVelRibbon* ribbon = NearestRibbon(this))
        ribbon->update();
}

void TVelRibbonPage::SetCaption(const QString& AValue)
{
    if (FCaption == AValue)
        return;
    FCaption = AValue;
    RibbonRepaint();
}

void TVelRibbonPage::SetGlyph(const QString& AValue)
{
    if (FGlyph == AValue)
        return;
    FGlyph = AValue;
    RibbonRepaint();
}

void TVelRibbonPage::SetImageIndex(int AValue)
{
    if (FImageIndex == AValue)
        return;
    FImageIndex = AValue;
    RibbonRepaint();
}

void TVelRibbonPage::SetShortCutHint(const QString& AValue)
{
    if (FShortCutHint == AValue)
        return;
    FShortCutHint = AValue;
    RibbonRepaint();
}

void TVelRibbonPage::SetTabEnabled(bool AValue)
{
    if (FTabEnabled == AValue)
        return;
    FTabEnabled = AValue;
    RibbonRepaint();
}

void TVelRibbonPage::SetTabIndex(int AValue)
{
    if (FTabIndex == AValue)
        return;
    FTabIndex = AValue;
    if (QWidget* parent = parentWidget())
        parent->update();
}

void TVelRibbonPage::SetTabVisible(bool AValue)
{
    if (FTabVisible == AValue)
        return;
    FTabVisible = AValue;
    if (OnTabVisibilityChanged)
        OnTabVisibilityChanged();
}

double TVelRibbonPage::ContentWidth() const
{
    double width = 6;
    for (QObject* child : children())
        if (auto* group = dynamic_cast<TVelRibbonGroup*>(child); group && !group->isHidden() && !group->OverflowHidden)
            width += group->PreferredWidth() + 2;
    return width;
}

void TVelRibbonPage::UpdateLayout()
{
    FDeferredLayoutTimer.stop();
    ++FLayoutCount;
    struct TPageGroupLayoutInfo {
        TVelRibbonGroup* Group;
        bool Included;
        int OriginalIndex;
        int PriorityID;
        double Width;
    };
    std::vector<TPageGroupLayoutInfo> candidates;
    // A group hidden by an earlier run carries OverflowHidden and is weighed again, so it can
    // return when the page grows; a hidden group without that mark stays out.
    for (QObject* child : children())
        if (auto* group = dynamic_cast<TVelRibbonGroup*>(child); group && (!group->isHidden() || group->OverflowHidden)) {
            const int k = static_cast<int>(candidates.size());
            candidates.push_back({group, true, k, group->EffectivePriority(k + 1), group->PreferredWidth()});
        }
    // Each pass drops one more group, the highest PriorityID first and among equals the later
    // child; the loop bound keeps at least one. Three groups of 100 need 6 + 3 * 102 = 312, so at
    // a page width of 300 one goes, and the next pass finds 210 and stops.
    for (std::size_t drops = 0; drops + 1 < candidates.size(); ++drops) {
        double needed = 6;
        for (const auto& info : candidates)
            if (info.Included)
                needed += info.Width + 2;
        if (needed <= width())
            break;
        TPageGroupLayoutInfo* drop = nullptr;
        for (auto& info : candidates)
            if (info.Included && (!drop || info.PriorityID > drop->PriorityID
                                  || (info.PriorityID == drop->PriorityID && info.OriginalIndex > drop->OriginalIndex)))
                drop = &info;
        drop->Included = false;
    }
    FScrollOffset = 0;
    double x = 4;
    for (const auto& info : candidates) {
        TVelRibbonGroup* group = info.Group;
        if (info.Included) {
            group->OverflowHidden = false;
            group->setVisible(true);
            group->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            SetBounds(group, x, 0, info.Width, height() - 1);
            // Called outright because a group whose size did not change gets no resize event.
            group->UpdateLayout();
            x += group->width() + 2;
        } else {
            group->OverflowHidden = true;
            group->setVisible(false);
            group->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
    }
    FLastLaidOutWidth = width();
    FLastLaidOutHeight = height();
    update();
}

// Brings forward a layout that may still be waiting for the timer. Only the width is compared, and
// a difference of up to 0.5 counts as none.
void TVelRibbonPage::EnsureLaidOut()
{
    if (width() > 0 && std::fabs(width() - FLastLaidOutWidth) > 0.5)
        UpdateLayout();
}

void TVelRibbonPage::FireDeferredLayoutForTesting()
{
    if (FDeferredLayoutTimer.isActive())
        UpdateLayout();
}

void TVelRibbonPage::resizeEvent(QResizeEvent*)
{
    // Without a recorded width there is no earlier layout to keep showing, so the layout runs at
    // once unless the form is being resized.
    const bool widthChanged = FLastLaidOutWidth > 0 && std::fabs(width() - FLastLaidOutWidth) > 0.5;
    if (IsFormResizingHorizontally(ParentFormOf(this)) || widthChanged) {
        // A running timer is not restarted, so a long drag still gets a layout about every 32
        // milliseconds instead of none until it ends.
        if (!FDeferredLayoutTimer.isActive())
            FDeferredLayoutTimer.start();
        return;
    }
    UpdateLayout();
}

void TVelRibbonPage::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    if (AEvent->added() || AEvent->removed()) {
        // The layout queued next replaces the one the timer was waiting for.
        FDeferredLayoutTimer.stop();
        QTimer::singleShot(0, this, [this] { UpdateLayout(); });
    }
}

void TVelRibbonPage::paintEvent(QPaintEvent*)
{
    const TVelRibbon* ribbon = NearestRibbon(this);
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(ribbon ? ribbon->EffectiveFaceColor() : 0xFFF5F7FA));
}

}
