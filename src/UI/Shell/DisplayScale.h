#pragma once

// The main window's display scale: 50 % to 150 % of its content, chosen with the slider
// in the status bar. A change is applied at the latest 16 ms after the last one, or at
// once when the slider is released, and held back while the window's edge is dragged;
// applying gives the scaled content the design size that makes it fill the window at
// that factor, and does nothing when that size differs by no more than 0.01.
//
// TVelDisplayScaleController is the logic without a window: the window gives it the
// stored percent, the layout's sizes, the slider, the label, its timer and its status
// bar as functions; tests give fakes.

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <cstdint>
#include <functional>

namespace Velmora::UI {

class TVelDisplayScaleController {
public:
    static constexpr int MinimumPercent = 50;
    static constexpr int MaximumPercent = 150;
    static constexpr int ButtonStep = 5;

    // The stored percent (nullptr: no preferences, nothing happens).
    std::function<int32_t*()> Percent;
    // The scaled layout: its current size and design size, and the setter of the latter
    // (which lays the content out again). Without LayoutSize there is no layout.
    std::function<QSizeF()> LayoutSize;
    std::function<QSizeF()> DesignSize;
    std::function<void(const QSizeF&)> SetDesignSize;
    std::function<void(const QString&)> SetLabel;
    std::function<int()> SliderValue;
    std::function<void(int)> SetSliderValue;
    // The coalescing timer; without StartTimer a change is applied at once.
    std::function<bool()> TimerActive;
    std::function<void()> StartTimer;
    std::function<void()> StopTimer;
    std::function<bool()> EdgeResizing;
    std::function<void(const QString&)> SetStatusText;
    std::function<void()> ScheduleViewPreferenceSave;

    static int ClampPercent(double AValue);
    static QString LabelText(int APercent) { return QString::number(APercent) + QStringLiteral(" %"); }

    void Apply();
    void Schedule();
    void Flush();
    void TimerTick();
    void SliderChanged();
    void SliderReleased();
    void Decrease() { MoveSlider(-ButtonStep); }
    void Increase() { MoveSlider(ButtonStep); }

    bool Pending() const { return FPending; }
    // Set while the window moves the slider itself (its change does nothing then).
    bool FUpdating = false;

private:
    void MoveSlider(int ADelta);
    bool HasLayout() const { return Percent && Percent() != nullptr && LayoutSize; }

    bool FPending = false;
};

}
