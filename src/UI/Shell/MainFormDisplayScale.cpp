// The main window's display scale (the panel at the right of the status bar and the
// scaled content), its resize handling and the tracking of moves that raise no resize.

#include "UI/Shell/MainForm.h"

#include "UI/Shell/DisplayScale.h"
#include "UI/Shell/ShellPanels.h"
#include "UI/Shell/ShellText.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/StatusBar.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace Velmora::UI {

// Connects the scale controller to the window purely through callbacks, so the controller needs no
// knowledge of the form. The status bar, the frame host and both timers must exist before this is
// called, since they are used here directly.
void TVelmoraMainForm::CreateDisplayScale()
{
    const TVelDisplayScalePanelParts parts = CreateDisplayScalePanel(FStatusBar);
    DisplayScalePanel = parts.Panel;
    DisplayScaleDecreaseButton = parts.DecreaseButton;
    DisplayScaleTrackBar = parts.TrackBar;
    DisplayScaleIncreaseButton = parts.IncreaseButton;
    DisplayScaleLabel = parts.Label;
    // The bar keeps the panel's room free, so the status text ends before it, and
    // moves it along when it resizes.
    FStatusBar->SetHostedWidget(DisplayScalePanel);

    // The unscaled font is kept once and each factor is applied to it, not to the current font.
    // From 10 points, 1.25 gives 12.5 and a later 1.5 gives 15; applied on top of each other they
    // would give 18.75.
    FDisplayScaleBaseFont = FFrameHost->font();
    FDisplayScale = std::make_unique<TVelDisplayScaleController>();
    TVelDisplayScaleController& scale = *FDisplayScale;
    // The address is looked up on each call, so it is null while there are no preferences and
    // follows the object if it is replaced.
    scale.Percent = [this]() -> int32_t* { return FViewPreferences ? &FViewPreferences->FDisplayScalePercent : nullptr; };
    scale.LayoutSize = [this] { return QSizeF(FFrameHost->size()); };
    scale.DesignSize = [this] { return FDisplayScaleDesignSize; };
    scale.SetDesignSize = [this](const QSizeF& ASize) {
        FDisplayScaleDesignSize = ASize;
        ++FDisplayScaleLayoutCount;
        // The content is drawn at the factor: the frames' fonts follow it, and their
        // layouts with them.
        const double factor = ASize.width() > 0 ? FFrameHost->width() / ASize.width() : 1.0;
        // The factor is the host's real width over the design width: 1200 over 960 is 1.25. A
        // design width of zero gives 1.0 and so avoids the division.
        QFont font = FDisplayScaleBaseFont;
        font.setPointSizeF(FDisplayScaleBaseFont.pointSizeF() * factor);
        FFrameHost->setFont(font);
        FDisplayScaleFactor = factor;
    };
    scale.SetLabel = [this](const QString& AText) { DisplayScaleLabel->setText(AText); };
    scale.SliderValue = [this] { return DisplayScaleTrackBar->value(); };
    scale.SetSliderValue = [this](int AValue) { DisplayScaleTrackBar->setValue(AValue); };
    scale.TimerActive = [this] { return DisplayScaleTimer->isActive(); };
    scale.StartTimer = [this] { DisplayScaleTimer->start(); };
    scale.StopTimer = [this] { DisplayScaleTimer->stop(); };
    // The hook may be unset, and calling an empty std::function throws; unset therefore counts as
    // not resizing.
    scale.EdgeResizing = [this] { return FFormEdgeResizing && FFormEdgeResizing(); };
    scale.SetStatusText = [this](const QString& AText) { SetStatusText(AText); };
    scale.ScheduleViewPreferenceSave = [this] { ScheduleViewPreferenceSave(); };
    connect(DisplayScaleTimer, &QTimer::timeout, this, [this] { FDisplayScale->TimerTick(); });
    connect(DisplayScaleTrackBar, &QSlider::valueChanged, this, [this] { FDisplayScale->SliderChanged(); });
    connect(DisplayScaleTrackBar, &QSlider::sliderReleased, this, [this] { FDisplayScale->SliderReleased(); });
    connect(DisplayScaleDecreaseButton, &QToolButton::clicked, this, [this] { FDisplayScale->Decrease(); });
    connect(DisplayScaleIncreaseButton, &QToolButton::clicked, this, [this] { FDisplayScale->Increase(); });
    connect(WorkspaceStateTimer, &QTimer::timeout, this, [this] { WorkspaceStateTimerTimer(); });
}

void TVelmoraMainForm::ShowStoredDisplayScale()
{
    if (!FViewPreferences || !FDisplayScale)
        return;
    const int percent = TVelDisplayScaleController::ClampPercent(FViewPreferences->FDisplayScalePercent);
    // setValue emits valueChanged at once, which runs SliderChanged. The flag is up for exactly
    // that time, marking the change as coming from the program and not from the user.
    FDisplayScale->FUpdating = true;
    DisplayScaleTrackBar->setValue(percent);
    FDisplayScale->FUpdating = false;
    DisplayScaleLabel->setText(TVelDisplayScaleController::LabelText(percent));
}

void TVelmoraMainForm::FormResize()
{
    if (FDisplayScale)
        FDisplayScale->Schedule();
    if (isMaximized())
        velRibbon::FitMaximizedFormToWorkArea(this);
    // While an edge is being dragged, the chrome refresh and the saving of the placement are
    // skipped for the many intermediate sizes. Scheduling the scale and fitting a maximized window
    // have already happened above.
    if (FFormEdgeResizing && FFormEdgeResizing())
        return;
    RefreshWindowChrome();
    // Sizes set while preferences load or before initialisation are not the user's choice and must
    // not overwrite the stored placement.
    if (FLoadingViewPreferences || !FInitialized)
        return;
    CaptureWindowPlacement();
    ScheduleViewPreferenceSave();
}

// Finds a changed placement by comparing on each tick, which also catches a window that was moved
// without being resized.
void TVelmoraMainForm::WorkspaceStateTimerTimer()
{
    if (!FInitialized || FLoadingViewPreferences || FShuttingDown || !FViewPreferences
        || (FFormEdgeResizing && FFormEdgeResizing()))
        return;
    // A reference, so after the capture it shows the new values. The old ones therefore have to be
    // copied first. A left edge going from 100 to 140 schedules a save; an unchanged placement
    // schedules none.
    const TVelmoraViewPreferences& preferences = *FViewPreferences;
    const int32_t left = preferences.FMainWindowLeft, top = preferences.FMainWindowTop, width = preferences.FMainWindowWidth,
                  height = preferences.FMainWindowHeight;
    const bool maximized = preferences.FMainWindowMaximized;
    CaptureWindowPlacement();
    if (left != preferences.FMainWindowLeft || top != preferences.FMainWindowTop || width != preferences.FMainWindowWidth
        || height != preferences.FMainWindowHeight || maximized != preferences.FMainWindowMaximized)
        ScheduleViewPreferenceSave();
}

}
