/*
 * Turns availability slots into rows, bars and a clickable selection on a time axis. State flows
 * one way: SetTimelineAvailability or TimelineClick changes the TSchedulingTimelineState, then
 * paintEvent has TimelineScene rebuild every rectangle, line and label from that state and the
 * current size, so no geometry is kept between paints. TimelineTimeToX and TimelineXToTime are the
 * two directions of one mapping and must change together, or a click would select a time other
 * than the one drawn under it. Rows come from the slots, and bars find their row by the same
 * trimmed, case-folded address.
 */
#include "UI/Dialogs/Appointment/SchedulingTimeline.h"

#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdio>

namespace Velmora::UI {

using namespace SchedulingTimelineMetrics;

namespace {

constexpr int64_t TimelineMsPerHour = 3'600'000;
constexpr int64_t TimelineMsPerMinute = 60'000;

// Subtracts the remainder of the hour, so 08:20 becomes 08:00. Hours are counted from the epoch,
// so this suits a clock whose offset is in whole hours.
Core::TDateTime TimelineFullHour(Core::TDateTime ATime)
{
    const int64_t ms = ATime.MillisecondsSinceEpoch();
    return ATime.AddMilliseconds(-(ms % TimelineMsPerHour));
}

std::string TimelineHourMinute(Core::TDateTime ATime)
{
    const Core::TDateTimeParts parts = ATime.Decode();
    // Five characters and the terminator fit; the % 100 keeps the hour to two digits.
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", parts.Hour % 100, parts.Minute);
    return text;
}

// Folds through QString so that letters outside ASCII lose their case too.
QString TimelineFolded(const std::string& AText) { return QString::fromStdString(AText).toLower(); }

}

// Colours are 0xAARRGGBB with full alpha, the form QColor::fromRgba reads when painting.
uint32_t TimelineBarColor(Domain::TAvailabilityState AState)
{
    switch (AState) {
    case Domain::avsFree: return 0xFFB7E3C5;
    case Domain::avsTentative: return 0xFFFFD38A;
    case Domain::avsBusy: return 0xFFF2A0A0;
    case Domain::avsOutOfOffice: return 0xFFD8B4EA;
    case Domain::avsWorkingElsewhere: return 0xFFA9D6F5;
    default: return 0xFFD4D9E2;
    }
}

std::vector<std::string> TimelineParticipants(const std::vector<Domain::TAvailabilitySlot>& ASlots)
{
    std::vector<std::string> rows;
    // Holds the folded form of each row already taken, while rows keeps the first spelling. Slots
    // for Eva, EVA and Ben give two rows, Eva and Ben.
    std::vector<QString> seen;
    for (const Domain::TAvailabilitySlot& slot : ASlots) {
        std::string address = Core::TrimCopy(slot.Address);
        if (address.empty())
            continue;
        QString folded = TimelineFolded(address);
        if (std::find(seen.begin(), seen.end(), folded) != seen.end())
            continue;
        seen.push_back(std::move(folded));
        rows.push_back(std::move(address));
    }
    return rows;
}

int TimelineRowOf(const std::vector<std::string>& AParticipants, const std::string& AAddress)
{
    const QString wanted = TimelineFolded(Core::TrimCopy(AAddress));
    for (size_t i = 0; i < AParticipants.size(); ++i)
        if (TimelineFolded(AParticipants[i]) == wanted)
            return static_cast<int>(i);
    return -1;
}

// Times outside the range clamp to its edges. With width 750 and a range of 08:00 to 18:00, 13:00
// gives f = 0.5 and x = 150 + 0.5 * 600 = 450.
double TimelineTimeToX(const TSchedulingTimelineState& AState, int AWidth, Core::TDateTime ATime)
{
    // An empty range would make the span zero and the division below meaningless.
    if (AState.FromUtc >= AState.ToUtc)
        return LabelColumnWidth;
    const double span = static_cast<double>(AState.ToUtc.MillisecondsSince(AState.FromUtc));
    const double f = std::clamp(static_cast<double>(ATime.MillisecondsSince(AState.FromUtc)) / span, 0.0, 1.0);
    return LabelColumnWidth + f * std::max(1, AWidth - LabelColumnWidth);
}

Core::TDateTime TimelineXToTime(const TSchedulingTimelineState& AState, int AWidth, double AX)
{
    // The max keeps the divisor positive when the widget is no wider than the label column.
    const double f = std::clamp((AX - LabelColumnWidth) / std::max(1, AWidth - LabelColumnWidth), 0.0, 1.0);
    const auto span = static_cast<double>(AState.ToUtc.MillisecondsSince(AState.FromUtc));
    const Core::TDateTime t = AState.FromUtc.AddMilliseconds(static_cast<int64_t>(f * span));
    // Down to the half hour; the milliseconds stay.
    const int64_t ms = t.MillisecondsSinceEpoch();
    // For 08:47:12.345 the minute is 47, and 47 / 30 gives one half hour, so the result is
    // 08:30:00.345.
    const int64_t inHour = ms % TimelineMsPerHour;
    const int64_t minute = inHour / TimelineMsPerMinute;
    return t.AddMilliseconds(-inHour + (minute / 30) * 30 * TimelineMsPerMinute + inHour % 1000);
}

void SetTimelineAvailability(TSchedulingTimelineState& AState, const std::vector<Domain::TAvailabilitySlot>& ASlots,
    Core::TDateTime AFromUtc, Core::TDateTime AToUtc, Core::TDateTime ASelectedStartUtc, Core::TDateTime ASelectedEndUtc)
{
    AState.Slots = ASlots;
    // An empty or reversed range leaves the previous one in force, so the axis stays usable.
    if (AFromUtc < AToUtc) {
        AState.FromUtc = AFromUtc;
        AState.ToUtc = AToUtc;
    }
    AState.SelectedStartUtc = ASelectedStartUtc;
    AState.SelectedEndUtc = ASelectedEndUtc;
    // Rebuilt from the slots just stored, so that row numbers match the bars.
    AState.Participants = TimelineParticipants(AState.Slots);
}

bool TimelineClick(TSchedulingTimelineState& AState, int AWidth, double AX, bool ALeftButton)
{
    if (!ALeftButton || AX < LabelColumnWidth)
        return false;
    // Measured before the start is overwritten, as the old length would be lost afterwards.
    int64_t duration = AState.SelectedEndUtc.MillisecondsSince(AState.SelectedStartUtc);
    if (duration <= 0)
        duration = 30 * TimelineMsPerMinute;
    AState.SelectedStartUtc = TimelineXToTime(AState, AWidth, AX);
    // With a range ending at 18:00, a 90-minute selection moved to 17:00 ends at 18:00; the next
    // click then carries on with 60 minutes.
    AState.SelectedEndUtc = std::min(AState.ToUtc, AState.SelectedStartUtc.AddMilliseconds(duration));
    return true;
}

TTimelineScene TimelineScene(const TSchedulingTimelineState& AState, int AWidth, int AHeight)
{
    TTimelineScene scene;
    const double width = AWidth;
    const double bottom = AHeight;
    scene.BackgroundRect = { 0, 0, width, bottom, Background };
    scene.GridLines.push_back({ LabelColumnWidth, 0, LabelColumnWidth, bottom, GridLine, 1.0 });
    // Every hour has its line; the labels skip hours when an hour is narrower than a label,
    // keeping hours of the clock that the step divides.
    const double spanHours = static_cast<double>(AState.ToUtc.MillisecondsSince(AState.FromUtc)) / TimelineMsPerHour;
    const double hourWidth = spanHours > 0 ? std::max(1, AWidth - LabelColumnWidth) / spanHours : HourLabelWidth;
    // Stays 24 when no step is wide enough. At width 450 over ten hours an hour takes 30 pixels,
    // so step 1 is too narrow for a 52-pixel label and step 2 is chosen: 08:00, 10:00, 12:00.
    int labelStep = 24;
    for (const int step : { 1, 2, 3, 4, 6, 8, 12, 24 })
        if (step * hourWidth >= HourLabelWidth) {
            labelStep = step;
            break;
        }
    // Starts at or before the range, so that lines fall on full hours; a first line before the
    // range is clamped to the label column's edge.
    for (Core::TDateTime t = TimelineFullHour(AState.FromUtc); t <= AState.ToUtc; t = t.AddHours(1)) {
        const double x = TimelineTimeToX(AState, AWidth, t);
        scene.GridLines.push_back({ x, HeaderHeight, x, bottom, GridLine, 0.8 });
        if (t.Decode().Hour % labelStep == 0)
            scene.HourLabels.push_back({ x + 3, 0, x + 3 + HourLabelWidth, HeaderHeight, TimelineHourMinute(t), HourLabel, 1.0 });
    }
    for (size_t i = 0; i < AState.Participants.size(); ++i) {
        const double y = HeaderHeight + RowHeight * static_cast<double>(i);
        // Row lines and participant labels are added in pairs, because paintEvent reads both lists
        // with one index.
        scene.RowLines.push_back({ 0, y + RowHeight, width, y + RowHeight, RowLine, 1.0 });
        scene.ParticipantLabels.push_back({ 8, y, 142, y + RowHeight, AState.Participants[i], ParticipantLabel, 1.0 });
    }
    for (const Domain::TAvailabilitySlot& slot : AState.Slots) {
        const int row = TimelineRowOf(AState.Participants, slot.Address);
        // Slots with a blank address have no row and draw no bar.
        if (row < 0)
            continue;
        const double x1 = TimelineTimeToX(AState, AWidth, slot.StartUtc);
        const double x2 = TimelineTimeToX(AState, AWidth, slot.EndUtc);
        // Row 1 starts at 26 + 30 + 4 = 60; the 22-pixel bar leaves 4 pixels free above and below.
        const double top = HeaderHeight + RowHeight * row + BarInset;
        // A slot whose two ends land on the same x still shows as a 2-pixel bar.
        scene.Bars.push_back({ x1, top, std::max(x1 + MinimumBarWidth, x2), top + BarHeight, TimelineBarColor(slot.State) });
        const std::string subject = Core::TrimCopy(slot.Subject);
        // Added even for bars too narrow for text, to keep the index in step with Bars; the
        // painter skips labels without width.
        scene.BarLabels.push_back(
            { x1 + 3, top, x2 - 3, top + BarHeight, subject.empty() ? TimelineHourMinute(slot.StartUtc) : slot.Subject, BarText, 0.9 });
    }
    if (AState.SelectedEndUtc > AState.SelectedStartUtc) {
        scene.HasSelection = true;
        scene.SelectionRect = { TimelineTimeToX(AState, AWidth, AState.SelectedStartUtc), HeaderHeight,
            TimelineTimeToX(AState, AWidth, AState.SelectedEndUtc), bottom, SelectionFill };
    }
    return scene;
}

TVelSchedulingTimeline::TVelSchedulingTimeline(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("SchedulingTimeline"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Converted to local time before the date is cut, since around midnight the UTC date can be a
    // different day.
    const Core::TDateTime today = Domain::UtcToLocalTime(Core::TDateTime::Now()).DateOnly();
    FState.FromUtc = today.AddHours(8);
    FState.ToUtc = today.AddHours(18);
    QFont font = this->font();
    // Integer arithmetic, giving 13 pixels.
    font.setPixelSize(10 * 4 / 3);
    setFont(font);
}

void TVelSchedulingTimeline::SetAvailability(const std::vector<Domain::TAvailabilitySlot>& ASlots,
    Core::TDateTime AFromUtc, Core::TDateTime AToUtc, Core::TDateTime ASelectedStartUtc, Core::TDateTime ASelectedEndUtc)
{
    SetTimelineAvailability(FState, ASlots, AFromUtc, AToUtc, ASelectedStartUtc, ASelectedEndUtc);
    update();
}

void TVelSchedulingTimeline::paintEvent(QPaintEvent*)
{
    const TTimelineScene scene = TimelineScene(FState, width(), height());
    QPainter painter(this);
    const auto rectOf = [](double ALeft, double ATop, double ARight, double ABottom) {
        return QRectF(ALeft, ATop, ARight - ALeft, ABottom - ATop);
    };
    const auto line = [&](const TTimelineLine& ALine) {
        painter.setOpacity(ALine.Opacity);
        painter.setPen(QPen(QColor::fromRgba(ALine.Color), 1));
        painter.drawLine(QPointF(ALine.X1, ALine.Y1), QPointF(ALine.X2, ALine.Y2));
    };
    const auto text = [&](const TTimelineText& AText) {
        const QRectF box = rectOf(AText.Left, AText.Top, AText.Right, AText.Bottom);
        if (box.width() <= 0)
            return;
        // Save and restore confine the clip and opacity to this label; otherwise later shapes
        // would be cut to its box.
        painter.save();
        painter.setClipRect(box);
        painter.setOpacity(AText.Opacity);
        painter.setPen(QColor::fromRgba(AText.Color));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(AText.Text));
        painter.restore();
    };
    const TTimelineRect& back = scene.BackgroundRect;
    painter.fillRect(rectOf(back.Left, back.Top, back.Right, back.Bottom), QColor::fromRgba(back.Color));
    for (const TTimelineLine& gridLine : scene.GridLines)
        line(gridLine);
    for (const TTimelineText& hourLabel : scene.HourLabels)
        text(hourLabel);
    painter.setOpacity(1.0);
    for (size_t i = 0; i < scene.RowLines.size(); ++i) {
        line(scene.RowLines[i]);
        text(scene.ParticipantLabels[i]);
    }
    for (size_t i = 0; i < scene.Bars.size(); ++i) {
        const TTimelineRect& bar = scene.Bars[i];
        painter.setOpacity(1.0);
        painter.fillRect(rectOf(bar.Left, bar.Top, bar.Right, bar.Bottom), QColor::fromRgba(bar.Color));
        text(scene.BarLabels[i]);
    }
    // Painted last, over the bars, which show through because the fill colour is translucent.
    if (scene.HasSelection) {
        const TTimelineRect& selection = scene.SelectionRect;
        const QRectF area = rectOf(selection.Left, selection.Top, selection.Right, selection.Bottom);
        painter.setOpacity(1.0);
        painter.fillRect(area, QColor::fromRgba(SelectionFill));
        painter.setPen(QPen(QColor::fromRgba(SelectionFrame), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen is centred on the outline, so moving it in by 1 keeps the frame inside
        // the selected area.
        painter.drawRect(area.adjusted(1, 1, -1, -1));
    }
}

void TVelSchedulingTimeline::mousePressEvent(QMouseEvent* AEvent)
{
    QWidget::mousePressEvent(AEvent);
    // Other buttons and presses on the label column end here, without a repaint or a callback.
    if (!TimelineClick(FState, width(), AEvent->position().x(), AEvent->button() == Qt::LeftButton))
        return;
    update();
    // The state is already updated, so the handler can read the new selection. The check matters
    // because calling an empty std::function throws.
    if (OnSelectionChanged)
        OnSelectionChanged();
}

}
