#pragma once

// The free/busy timeline of the appointment dialog's scheduling panel: one row per
// participant, an hour grid over the chosen range, the participants' bars coloured by
// state, and a selected range that a left click moves. It converts no time zones: every
// time it takes and gives is in the one clock its caller chose (the dialog passes local
// times).
//
// What it draws is a plain function of its state and width (TimelineScene), so geometry
// and colours are tested without a widget; the widget only paints that scene.

#include "Core/DateTime.h"
#include "Domain/PimEntities.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::UI {

namespace SchedulingTimelineMetrics {
constexpr int LabelColumnWidth = 150;
constexpr int HeaderHeight = 26;
constexpr int HourLabelWidth = 52;
constexpr int RowHeight = 30;
constexpr int BarInset = 4;
constexpr int BarHeight = 22;
constexpr int MinimumBarWidth = 2;
constexpr uint32_t Background = 0xFFF8FAFD;
constexpr uint32_t GridLine = 0xFFD5DCE8;
constexpr uint32_t HourLabel = 0xFF4C5564;
constexpr uint32_t RowLine = 0xFFE3E7EF;
constexpr uint32_t ParticipantLabel = 0xFF303846;
constexpr uint32_t BarText = 0xFF202733;
constexpr uint32_t SelectionFill = 0x332B579A;
constexpr uint32_t SelectionFrame = 0xFF2B579A;
}

struct TSchedulingTimelineState {
    std::vector<Domain::TAvailabilitySlot> Slots;
    Core::TDateTime FromUtc;
    Core::TDateTime ToUtc;
    Core::TDateTime SelectedStartUtc;
    Core::TDateTime SelectedEndUtc;
    // Row labels in row order.
    std::vector<std::string> Participants;
};

// The colour of a bar of this state (unknown states paint grey).
uint32_t TimelineBarColor(Domain::TAvailabilityState AState);
// One row per trimmed address in order of first appearance; addresses that differ only
// in letter case share the row of the first.
std::vector<std::string> TimelineParticipants(const std::vector<Domain::TAvailabilitySlot>& ASlots);
// The row of an address (trimmed, letter case ignored), or -1.
int TimelineRowOf(const std::vector<std::string>& AParticipants, const std::string& AAddress);
double TimelineTimeToX(const TSchedulingTimelineState& AState, int AWidth, Core::TDateTime ATime);
// The time under x, snapped down to the half hour (milliseconds stay).
Core::TDateTime TimelineXToTime(const TSchedulingTimelineState& AState, int AWidth, double AX);
// Takes new availability: the slots and the selection always, the range only when it is
// not empty; the rows are rebuilt.
void SetTimelineAvailability(TSchedulingTimelineState& AState, const std::vector<Domain::TAvailabilitySlot>& ASlots,
    Core::TDateTime AFromUtc, Core::TDateTime AToUtc, Core::TDateTime ASelectedStartUtc, Core::TDateTime ASelectedEndUtc);
// A press at x: with the left button at or right of the label column the selection moves
// there, keeping its length (30 minutes when it has none) but ending at the range's end at
// the latest. True when the selection moved.
bool TimelineClick(TSchedulingTimelineState& AState, int AWidth, double AX, bool ALeftButton);

struct TTimelineLine {
    double X1, Y1, X2, Y2;
    uint32_t Color;
    double Opacity;
};
struct TTimelineText {
    double Left, Top, Right, Bottom;
    std::string Text;
    uint32_t Color;
    double Opacity;
};
struct TTimelineRect {
    double Left, Top, Right, Bottom;
    uint32_t Color;
};

// Everything the control draws, in painting order within each kind: background, the
// label column separator, hour lines with their labels, row lines with participant labels,
// bars with their labels, and the selection (fill and a frame of thickness 2).
struct TTimelineScene {
    TTimelineRect BackgroundRect {};
    std::vector<TTimelineLine> GridLines; // the separator first, then the hour lines
    std::vector<TTimelineText> HourLabels; // fewer than the hour lines when an hour is narrower than a label
    std::vector<TTimelineLine> RowLines;
    std::vector<TTimelineText> ParticipantLabels;
    std::vector<TTimelineRect> Bars;
    std::vector<TTimelineText> BarLabels;
    bool HasSelection = false;
    TTimelineRect SelectionRect {};
};

TTimelineScene TimelineScene(const TSchedulingTimelineState& AState, int AWidth, int AHeight);

class TVelSchedulingTimeline : public QWidget {
public:
    // The range starts as today (local date) 08:00 to 18:00; no slots, no selection.
    explicit TVelSchedulingTimeline(QWidget* AParent = nullptr);

    void SetAvailability(const std::vector<Domain::TAvailabilitySlot>& ASlots, Core::TDateTime AFromUtc,
        Core::TDateTime AToUtc, Core::TDateTime ASelectedStartUtc, Core::TDateTime ASelectedEndUtc);
    Core::TDateTime SelectedStartUtc() const { return FState.SelectedStartUtc; }
    Core::TDateTime SelectedEndUtc() const { return FState.SelectedEndUtc; }
    const TSchedulingTimelineState& State() const { return FState; }

    // After a click moved the selection (not after SetAvailability).
    std::function<void()> OnSelectionChanged;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;

private:
    TSchedulingTimelineState FState;
};

}
