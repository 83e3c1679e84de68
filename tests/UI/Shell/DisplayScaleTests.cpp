// The display scale's logic without a window: clamping of stored and slider values, the
// buttons' steps, coalescing through the 16 ms timer (held during an edge drag, flushed on
// release), and the 0.01 tolerance that skips re-layouts changing nothing.

#include "UI/Shell/DisplayScale.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Velmora::UI;

namespace {

// A fake window around the controller: a 1000 × 600 layout, a slider, a label and a timer
// the test fires by hand.
struct TScaleFakeWindow {
    int32_t Percent = 100;
    bool HasPreferences = true;
    QSizeF Size { 1000, 600 };
    QSizeF Design { 1000, 600 };
    std::vector<QSizeF> Layouts;
    QString Label;
    QString Status;
    int Slider = 100;
    bool TimerOn = false;
    bool Edge = false;
    int Saves = 0;
    TVelDisplayScaleController Scale;

    TScaleFakeWindow()
    {
        Scale.Percent = [this]() -> int32_t* { return HasPreferences ? &Percent : nullptr; };
        Scale.LayoutSize = [this] { return Size; };
        Scale.DesignSize = [this] { return Design; };
        Scale.SetDesignSize = [this](const QSizeF& ASize) {
            Design = ASize;
            Layouts.push_back(ASize);
        };
        Scale.SetLabel = [this](const QString& AText) { Label = AText; };
        Scale.SliderValue = [this] { return Slider; };
        // Like the real slider: a new value raises the change event.
        Scale.SetSliderValue = [this](int AValue) {
            Slider = AValue;
            Scale.SliderChanged();
        };
        Scale.TimerActive = [this] { return TimerOn; };
        Scale.StartTimer = [this] { TimerOn = true; };
        Scale.StopTimer = [this] { TimerOn = false; };
        Scale.EdgeResizing = [this] { return Edge; };
        Scale.SetStatusText = [this](const QString& AText) { Status = AText; };
        Scale.ScheduleViewPreferenceSave = [this] { ++Saves; };
    }
    void Fire()
    {
        if (TimerOn)
            Scale.TimerTick();
    }
};

}

TEST(DisplayScale, StoredPercentsAreClampedForLabelAndScale)
{
    struct TCase {
        int32_t Stored;
        const char* Label;
        double Width;
    };
    const TCase cases[] = { { 30, "50 %", 2000 }, { 400, "150 %", 1000 / 1.5 }, { 100, "100 %", 1000 }, { 125, "125 %", 800 } };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Stored);
        TScaleFakeWindow window;
        window.Design = QSizeF();
        window.Percent = item.Stored;
        window.Scale.Apply();
        EXPECT_EQ(window.Label, QString::fromUtf8(item.Label));
        ASSERT_EQ(window.Layouts.size(), 1u);
        EXPECT_NEAR(window.Layouts[0].width(), item.Width, 1e-9);
        EXPECT_FALSE(window.Scale.Pending());
    }
}

TEST(DisplayScale, RepeatedApplicationWithTheSameSizeLaysOutNothing)
{
    TScaleFakeWindow window;
    window.Percent = 120;
    window.Scale.Apply();
    window.Scale.Apply();
    window.Scale.Apply();
    EXPECT_EQ(window.Layouts.size(), 1u);
    // A change within the tolerance counts as none; beyond it, one layout.
    window.Size = QSizeF(1000.006, 600);
    window.Scale.Apply();
    EXPECT_EQ(window.Layouts.size(), 1u);
    window.Size = QSizeF(1200, 600);
    window.Scale.Apply();
    EXPECT_EQ(window.Layouts.size(), 2u);
    // Without preferences nothing happens.
    window.HasPreferences = false;
    window.Size = QSizeF(500, 500);
    window.Scale.Apply();
    window.Scale.Schedule();
    EXPECT_EQ(window.Layouts.size(), 2u);
    EXPECT_FALSE(window.TimerOn);
}

TEST(DisplayScale, ButtonsMoveByFiveWithinTheRange)
{
    struct TCase {
        int From;
        bool Increase;
        int To;
    };
    const TCase cases[] = { { 148, true, 150 }, { 150, true, 150 }, { 100, true, 105 }, { 52, false, 50 }, { 50, false, 50 },
        { 100, false, 95 } };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.From);
        TScaleFakeWindow window;
        window.Slider = item.From;
        window.Percent = item.From;
        if (item.Increase)
            window.Scale.Increase();
        else
            window.Scale.Decrease();
        EXPECT_EQ(window.Slider, item.To);
        EXPECT_EQ(window.Percent, item.To);
    }
}

TEST(DisplayScale, ADragIsAppliedOnceAfterItPausesOrOnRelease)
{
    TScaleFakeWindow window;
    for (int value = 101; value <= 120; ++value) {
        window.Slider = value;
        window.Scale.SliderChanged();
    }
    EXPECT_EQ(window.Status, QStringLiteral("Anzeigegröße 120 %"));
    EXPECT_EQ(window.Label, QStringLiteral("120 %"));
    EXPECT_EQ(window.Percent, 120);
    EXPECT_TRUE(window.Layouts.empty()) << "nothing is laid out at every value";
    EXPECT_EQ(window.Saves, 20);
    // The pause: the timer fires once.
    window.Fire();
    ASSERT_EQ(window.Layouts.size(), 1u);
    EXPECT_NEAR(window.Layouts[0].width(), 1000 / 1.2, 1e-9);
    EXPECT_FALSE(window.TimerOn);
    window.Fire();
    EXPECT_EQ(window.Layouts.size(), 1u);

    // Released before the timer: applied at once, and the timer does nothing more.
    window.Slider = 90;
    window.Scale.SliderChanged();
    EXPECT_TRUE(window.TimerOn);
    window.Scale.SliderReleased();
    EXPECT_EQ(window.Layouts.size(), 2u);
    EXPECT_FALSE(window.TimerOn);
    EXPECT_EQ(window.Saves, 22);

    // The window moving the slider itself changes nothing.
    window.Scale.FUpdating = true;
    window.Slider = 140;
    window.Scale.SliderChanged();
    EXPECT_EQ(window.Percent, 90);
    window.Scale.FUpdating = false;
    // Slider values beyond the range are clamped.
    window.Slider = 20;
    window.Scale.SliderChanged();
    EXPECT_EQ(window.Percent, 50);
}

TEST(DisplayScale, AnEdgeDragHoldsThePendingScaleBack)
{
    TScaleFakeWindow window;
    window.Percent = 110;
    window.Scale.Schedule();
    window.Edge = true;
    window.Fire();
    window.Fire();
    EXPECT_TRUE(window.Layouts.empty());
    EXPECT_TRUE(window.TimerOn) << "the timer fires again after 16 ms";
    window.Edge = false;
    window.Fire();
    EXPECT_EQ(window.Layouts.size(), 1u);
    EXPECT_FALSE(window.TimerOn);
}

TEST(DisplayScale, WithoutATimerAScheduledScaleIsAppliedAtOnce)
{
    TScaleFakeWindow window;
    window.Scale.StartTimer = nullptr;
    window.Percent = 80;
    window.Scale.Schedule();
    EXPECT_EQ(window.Layouts.size(), 1u);
}
