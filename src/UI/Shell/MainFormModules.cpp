/*
 * Lets the module switcher drive the main window through adapters: a host that reaches the form's
 * frames, captions, status bar and ribbon hooks, and timers that forward to QTimer. Mail goes
 * through the form's own mail frame, while the other modules go through an array of frame pointers
 * in which a slot may be empty. CreateModuleSwitching builds the host and the timer adapters
 * first, hands them to the switcher and then routes both timeouts back into it. Captions, counts
 * and the marked module are read from the form's active module at the time of the call, so that
 * must be set before an update is requested.
 */
#include "UI/Shell/MainFormModules.h"

#include "velRibbon/Window/StatusBar.h"

#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Views/Theme.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/ShellText.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>

#include <cmath>

namespace Velmora::UI {

// Changing the interval of a running QTimer would already restart it. Stopping first makes the
// countdown begin once, with the full new interval.
void TVelQtShellTimer::Start(int32_t AIntervalMs)
{
    FTimer->stop();
    FTimer->setInterval(AIntervalMs);
    FTimer->start();
}

// Starts again with the interval set last. The full interval runs, not what was left when the
// timer was stopped.
void TVelQtShellTimer::Resume() { FTimer->start(); }
void TVelQtShellTimer::Stop() { FTimer->stop(); }
bool TVelQtShellTimer::Active() const { return FTimer->isActive(); }
int32_t TVelQtShellTimer::IntervalMs() const { return FTimer->interval(); }

// Mail leaves the switch and shares the last return, so a value outside the enumeration also gets
// the inbox caption and the result is never null.
const char* ModuleCaptionName(TVelmoraModule AModule)
{
    switch (AModule) {
    case vmmCalendar:
        return "Kalender";
    case vmmContacts:
        return "Personen";
    case vmmTasks:
        return "Aufgaben";
    case vmmNotes:
        return "Notizen";
    case vmmMail:
        break;
    }
    return "Posteingang";
}

// The host keeps a reference, so the form must outlive it.
TVelMainFormModuleHost::TVelMainFormModuleHost(TVelmoraMainForm& AForm)
    : FForm(AForm)
{
}

bool TVelMainFormModuleHost::ShuttingDown() const { return FForm.FShuttingDown; }

bool TVelMainFormModuleHost::HasModuleFrame(TVelmoraModule AModule) const
{
    // Mail counts as present even while the form's mail frame is still null, which is why the
    // methods using that frame test the pointer themselves.
    return AModule == vmmMail || FPimFrames[AModule] != nullptr;
}

void TVelMainFormModuleHost::SaveDockLayout(TVelmoraModule AModule)
{
    if (AModule == vmmMail) {
        if (FForm.MailFrame())
            FForm.MailFrame()->SaveDockLayout();
    } else if (FPimFrames[AModule]) {
        FPimFrames[AModule]->SaveDockLayout();
    }
}

void TVelMainFormModuleHost::ShowModuleFrame(TVelmoraModule AModule)
{
    // The frame host shows exactly one frame; the others are hidden with the swap.
    if (QWidget* frame = FForm.ModuleFrame(AModule))
        FForm.FFrameHost->setCurrentWidget(frame);
}

// The snapshot is passed on as a modifiable reference, so a frame may change its arrays. Without a
// frame it is left untouched.
void TVelMainFormModuleHost::ApplyModuleData(TVelmoraModule AModule, TVelmoraModuleSnapshot& ASnapshot)
{
    if (FPimFrames[AModule])
        FPimFrames[AModule]->ApplyModuleData(ASnapshot);
}

// Without a calendar frame, or with one that keeps the interface's default, both values stay as
// the caller passed them in, so they need a sensible start value.
void TVelMainFormModuleHost::CalendarQueryRange(Core::TDateTime& AFromUtc, Core::TDateTime& AToUtc) const
{
    if (FPimFrames[vmmCalendar])
        FPimFrames[vmmCalendar]->GetQueryRange(AFromUtc, AToUtc);
}

std::string TVelMainFormModuleHost::ContactsSearchText() const
{
    return FPimFrames[vmmContacts] ? FPimFrames[vmmContacts]->CurrentSearchText() : std::string();
}

// False while there is no mail frame, so a caller can ask before the frame has been created.
bool TVelMainFormModuleHost::MailInitialLocalViewReady() const
{
    return FForm.MailFrame() != nullptr && FForm.MailFrame()->InitialLocalViewReady();
}

std::string TVelMainFormModuleHost::ProfileDatabaseFile() const { return TVelmoraMainForm::ProfileDatabaseFile(); }

void TVelMainFormModuleHost::SynchronizeSidebarWidth(bool AIncludeMailFrame)
{
    // A frame's own width change calls back here; one pass at a time.
    if (FSynchronizingSidebarWidth)
        return;
    FSynchronizingSidebarWidth = true;
    (void)AIncludeMailFrame; // the mail frame's folder pane keeps its docked width
    // Rounds to the nearest pixel: 247.5 becomes 248, where a plain cast would cut it to 247.
    int32_t width = static_cast<int32_t>(std::lround(FForm.FCanonicalSidebarWidth));
    for (IVelPimModuleFrame* frame : FPimFrames)
        if (frame)
            frame->RestoreSidebarWidth(width);
    FSynchronizingSidebarWidth = false;
}

void TVelMainFormModuleHost::UpdateStatusCounts()
{
    // Stays empty for the calendar, for a module without a frame and for mail counts not yet
    // known. Setting it at the end then clears the count of the module shown before.
    QString text;
    TVelmoraModule module = FForm.FActiveModule;
    if (module == vmmMail) {
        // Counts are known once a folder's list has been loaded.
        int32_t total = 0;
        int32_t unread = 0;
        // The singular text has its 1 written out and takes just the unread number: one read
        // message gives "1 Element · 0 ungelesen", while five with two unread give "5 Elemente · 2
        // ungelesen".
        if (TVelmoraFrame* mail = FForm.MailFrame(); mail && mail->GetMessageCounts(total, unread))
            text = QString::fromStdString(total == 1
                    ? LocalizedFormat("main.status.mailCountsOne", "1 Element · %d ungelesen", { unread })
                    : LocalizedFormat("main.status.mailCounts", "%d Elemente · %d ungelesen", { total, unread }));
    } else if (module != vmmCalendar && FPimFrames[module]) {
        const int32_t count = FPimFrames[module]->ItemCount();
        text = count == 1 ? LocalizedQText("mailFrame.oneItem", "1 Element")
                          : QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { count }));
    }
    FForm.StatusBar()->SetRightText(text);
}

void TVelMainFormModuleHost::UpdateCaptions()
{
    QString product = TVelmoraMainForm::ProductCaption();
    FForm.setWindowTitle(product);
    if (!OnRibbonCaption)
        return;
    // The caption names what is open: the mail module's folder, else the module.
    QString place = QString::fromStdString(LocalizedDesignText(ModuleCaptionName(FForm.FActiveModule)));
    // Without a valid folder id the module's own name stays as the place, so the caption never
    // starts with an empty folder name.
    if (FForm.FActiveModule == vmmMail)
        if (const TVelmoraFrame* mail = FForm.MailFrame(); mail != nullptr && Core::IsEntityId(mail->FolderId()))
            place = QString::fromStdString(mail->CurrentFolderDisplayName());
    OnRibbonCaption(place + QStringLiteral(" – ") + product);
}

void TVelMainFormModuleHost::ApplyNavigationPalette()
{
    // The five module switchers look and read alike and mark the module shown.
    const TVelmoraThemePalette navigation
        = TVelmoraThemeController::NavigationPaletteFor(FForm.FThemeController ? FForm.FThemeController->CurrentStyle() : vvsLight);
    for (TVelModuleNavigationFrame* switcher : FForm.ModuleNavigations()) {
        switcher->ApplyPalette(navigation.ContentColor, navigation.ListLineColor, navigation.SelectedColor,
            navigation.HoverColor, navigation.AccentColor, navigation.MutedTextColor);
        switcher->SetActiveModule(FForm.FActiveModule);
        switcher->RefreshLocalization();
    }
}

void TVelMainFormModuleHost::RepaintFrames()
{
    FForm.FFrameHost->update();
}

void TVelMainFormModuleHost::ApplyModuleRibbon(TVelmoraModule AModule)
{
    if (OnApplyModuleRibbon)
        OnApplyModuleRibbon(AModule);
    // Runs after the groups were switched, and also when no ribbon hook is set.
    UpdateCommandStates();
}

void TVelMainFormModuleHost::UpdateCommandStates()
{
    if (OnUpdateCommandStates)
        OnUpdateCommandStates();
}

void TVelMainFormModuleHost::SetStatusText(const std::string& AKey, const std::string& AFallback, bool ALocalized)
{
    // After a run with errors a loaded view is not "up to date": the run's status stays.
    if (AKey == "sync.viewUpToDate" && FForm.FSendReceiveRuns && !FForm.FSendReceiveRuns->StandingFailure().empty()) {
        // The stored failure is already display text, so it skips the lookup by key.
        FForm.SetStatusText(QString::fromStdString(FForm.FSendReceiveRuns->StandingFailure()));
        return;
    }
    FForm.SetStatusText(ALocalized ? ShellText(AKey, AFallback) : QString::fromStdString(AFallback));
}

void TVelMainFormModuleHost::ScheduleViewPreferenceSave()
{
    FForm.ScheduleViewPreferenceSave();
}

}

namespace Velmora::UI {

void TVelmoraMainForm::CreateModuleSwitching()
{
    FModuleHost = std::make_unique<TVelMainFormModuleHost>(*this);
    FModuleSwitchTimerAdapter = std::make_unique<TVelQtShellTimer>(ModuleSwitchTimer);
    FPimPreloadTimerAdapter = std::make_unique<TVelQtShellTimer>(PimPreloadTimer);
    // Without single shot a QTimer fires again after every interval until it is stopped; here one
    // start gives one timeout.
    ModuleSwitchTimer->setSingleShot(true);
    PimPreloadTimer->setSingleShot(true);
    FModuleSwitcher = std::make_unique<TVelModuleSwitcher>(
        *FModuleHost, *FModuleSwitchTimerAdapter, *FPimPreloadTimerAdapter, MakeContextModuleJobRunner(this));
    // The form is the context object, so Qt drops the connection with it. The switcher exists by
    // now, and the lambda looks it up when the timer fires.
    connect(ModuleSwitchTimer, &QTimer::timeout, this, [this] { FModuleSwitcher->ModuleSwitchTimerTimer(); });
    connect(PimPreloadTimer, &QTimer::timeout, this, [this] { FModuleSwitcher->PimPreloadTimerTimer(); });
}

}
