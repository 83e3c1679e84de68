#pragma once

// The start-up splash (module Velmora.UI.StartupForm): a borderless 640 × 360 window
// that tells the user what the start is doing until the main window has been shown for
// the first time. The program's entry routine and the main window drive it through the
// free routines below, whether or not a splash exists; it stays up at least 1400 ms.

#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <string>

namespace Velmora::UI {

class TVelmoraStartupForm : public QWidget {
public:
    explicit TVelmoraStartupForm(QWidget* AParent = nullptr);

    // Re-applies the product texts, shows the texts, clamps the progress to 0..1 and
    // fills that fraction of the track; repaints and processes pending events (the start
    // runs on the main thread, so the splash is painted only here).
    void SetStep(const QString& AStatus, const QString& ADetail, float AProgress);

    // The greeting: a welcome back, or on the profile's first start a welcome to the program.
    void SetFirstStart(bool AFirstStart);
    QString Welcome() const { return FWelcome; }
    QString Status() const { return FStatus; }
    QString Detail() const { return FDetail; }
    float Progress() const { return FProgress; }
    // Width of the filled part of the progress track, in pixels.
    int ProgressFillWidth() const;
    bool HasLogo() const { return !FLogo.isNull(); }

    static constexpr int ClientWidth = 640;
    static constexpr int ClientHeight = 360;
    static constexpr int BrandPanelWidth = 252;

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void ApplyProductTexts();
    QRect ProgressTrackRect() const;

    QString FStatus;
    QString FDetail;
    QString FWelcome;
    QString FFooter;
    float FProgress = 0;
    QPixmap FLogo;
};

// The splash's notice line with the current year.
QString StartupFooterText(int AYear);

// Creates and shows the splash once per process (progress 0.08 with the "ui" texts),
// greeting as on a first start when AFirstStart; does nothing when it exists.
void ShowStartupForm(bool AFirstStart = false);
// Forwards to the splash's SetStep; nothing when there is none.
void SetStartupProgress(const QString& AStatus, const QString& ADetail, float AProgress);
// SetStartupProgress with texts from the catalogue (keys and German fallbacks).
void SetStartupProgressText(std::string_view AStatusKey, std::string_view AStatusFallback, std::string_view ADetailKey,
    std::string_view ADetailFallback, float AProgress);
// Keeps the splash up until 1400 ms have passed since it was shown, processing events
// in 10 ms slices, then hides and frees it. Nothing when there is none.
void CloseStartupForm();
TVelmoraStartupForm* StartupForm();
// While the splash is up, runs the events that are waiting (calls posted to the main
// thread, the splash's own paint); nothing when there is none. The long steps of the
// start call it between their parts, so no posted call waits for a whole step.
void ProcessStartupEvents();

// The clock and the pause of CloseStartupForm's wait (tests make both instant).
using TStartupClock = std::function<std::chrono::steady_clock::time_point()>;
using TStartupPause = std::function<void(std::chrono::milliseconds)>;
void SetStartupFormClock(TStartupClock AClock, TStartupPause APause);
inline constexpr std::chrono::milliseconds MinimumStartupFormTime { 1400 };

}
