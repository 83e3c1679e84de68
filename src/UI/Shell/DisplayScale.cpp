/*
 * Turns a slider position into the design size of the scaled content. SliderChanged stores the
 * clamped percent and schedules; Apply reads the stored percent back and does the arithmetic.
 * FPending links the two: Flush and TimerTick apply just a change still waiting, so a late tick
 * after a release does nothing.
 */
#include "UI/Shell/DisplayScale.h"

#include "UI/Shell/ShellText.h"

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

int TVelDisplayScaleController::ClampPercent(double AValue)
{
    return std::clamp(static_cast<int>(std::lround(AValue)), MinimumPercent, MaximumPercent);
}

void TVelDisplayScaleController::Apply()
{
    if (!HasLayout())
        return;
    FPending = false;
    const int percent = ClampPercent(*Percent());
    if (SetLabel)
        SetLabel(LabelText(percent));
    const double factor = percent / 100.0;
    const QSizeF size = LayoutSize();
    // At 125 % a 1000 by 500 layout gets a design size of 800 by 400. The floor of 1 keeps a
    // collapsed layout from asking for an empty one.
    const QSizeF design(std::max(1.0, size.width() / factor), std::max(1.0, size.height() / factor));
    const QSizeF current = DesignSize ? DesignSize() : QSizeF();
    if (std::abs(design.width() - current.width()) > 0.01 || std::abs(design.height() - current.height()) > 0.01)
        if (SetDesignSize)
            SetDesignSize(design);
}

void TVelDisplayScaleController::Schedule()
{
    if (!HasLayout())
        return;
    FPending = true;
    if (!StartTimer) {
        Apply();
        return;
    }
    // A running timer is left alone; restarting it on each move would put the change off for as
    // long as the slider moves.
    if (!(TimerActive && TimerActive()))
        StartTimer();
}

void TVelDisplayScaleController::Flush()
{
    if (StopTimer)
        StopTimer();
    if (FPending)
        Apply();
}

void TVelDisplayScaleController::TimerTick()
{
    // The timer keeps running while the window's edge is dragged.
    if (EdgeResizing && EdgeResizing())
        return;
    if (StopTimer)
        StopTimer();
    if (FPending)
        Apply();
}

void TVelDisplayScaleController::SliderChanged()
{
    if (FUpdating || !Percent || Percent() == nullptr || !SliderValue)
        return;
    const int percent = ClampPercent(SliderValue());
    *Percent() = percent;
    if (SetLabel)
        SetLabel(LabelText(percent));
    Schedule();
    if (ScheduleViewPreferenceSave)
        ScheduleViewPreferenceSave();
    if (SetStatusText)
        SetStatusText(ShellText("displayScale.status", "Anzeigegröße %1 %").arg(percent));
}

void TVelDisplayScaleController::SliderReleased()
{
    Flush();
    if (ScheduleViewPreferenceSave)
        ScheduleViewPreferenceSave();
}

void TVelDisplayScaleController::MoveSlider(int ADelta)
{
    if (!SliderValue || !SetSliderValue)
        return;
    const int value = std::clamp(SliderValue() + ADelta, MinimumPercent, MaximumPercent);
    // From 148 a step of 5 sets 150; a further step sets nothing.
    if (value != SliderValue())
        SetSliderValue(value);
}

}
