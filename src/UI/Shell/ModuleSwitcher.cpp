/*
 * Decides when a module's data is read, and whether a finished read may still reach its frame. A
 * switch shows the frame at once and arms a timer; when that fires, the ribbon is set and, if data
 * is still needed, one load starts. Independently, a preload polls until the mail module is active
 * and ready, then reads all PIM data ahead. Each job carries the generation at its start, and its
 * completion compares that with the current one before using the result. The pending flags
 * remember work that cannot start yet, while the two job slots keep at most one load and one
 * preload in flight.
 */
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Views/UiLocalization.h"

#include "Application/Contracts.h"

namespace Velmora::UI {

namespace {

constexpr int32_t SwitchDelayMs = 25;
// The contacts and notes frames ask again while the user types a search.
constexpr int32_t TypedLoadRequestDelayMs = 250;
// Used for polling until mail is ready, and for the new try after a stale preload.
constexpr int32_t PreloadPollMs = 250;
constexpr int32_t FirstPreloadDelayMs = 500;
// Counts failures in a row: the first is followed by a wait of 1000 ms, the second by 2000 ms, and
// the third ends the retries until something sets the pending flag again.
constexpr int32_t PreloadAttempts = 3;

constexpr TVelmoraModule PimModules[] = { vmmCalendar, vmmContacts, vmmTasks, vmmNotes };

const char* const UpToDateText = "Ansicht ist aktuell.";

}

// Arrays of the other modules stay empty, so the result may be applied only to the module named in
// the job.
TVelmoraModuleSnapshot ReadModuleLoadSnapshot(const TVelPimReaders& AReaders, const TVelModuleLoadJob& AJob)
{
    TVelmoraModuleSnapshot snapshot;
    switch (AJob.Module) {
    case vmmCalendar:
        snapshot.Calendars = AReaders.Calendars->GetCalendars();
        snapshot.Appointments = AReaders.Calendars->GetAppointments(AJob.FromUtc, AJob.ToUtc);
        break;
    case vmmContacts:
        snapshot.Contacts = AReaders.Contacts->GetContacts(AJob.SearchText);
        break;
    case vmmTasks:
        snapshot.Tasks = AReaders.Tasks->GetTasks(true);
        break;
    case vmmNotes:
        snapshot.Notes = AReaders.Notes->GetNotes("");
        break;
    case vmmMail:
        break;
    }
    return snapshot;
}

// The snapshot is filled step by step, so after false it holds only part of the data and must not
// be used. There is no test after the notes, because by then it is complete.
bool ReadPimPreloadSnapshot(const TVelPimReaders& AReaders, const TVelPimPreloadJob& AJob,
    const std::function<bool()>& ATerminated, TVelmoraModuleSnapshot& ASnapshot)
{
    ASnapshot.Calendars = AReaders.Calendars->GetCalendars();
    if (ATerminated())
        return false;
    ASnapshot.Appointments = AReaders.Calendars->GetAppointments(AJob.FromUtc, AJob.ToUtc);
    if (ATerminated())
        return false;
    ASnapshot.Contacts = AReaders.Contacts->GetContacts("");
    if (ATerminated())
        return false;
    ASnapshot.Tasks = AReaders.Tasks->GetTasks(true);
    if (ATerminated())
        return false;
    ASnapshot.Notes = AReaders.Notes->GetNotes("");
    return true;
}

TVelModuleSwitcher::TVelModuleSwitcher(IVelModuleHost& AHost, IVelShellTimer& AModuleSwitchTimer,
    IVelShellTimer& APimPreloadTimer, std::unique_ptr<IVelModuleJobRunner> AJobs)
    : FHost(AHost)
    , ModuleSwitchTimer(AModuleSwitchTimer)
    , PimPreloadTimer(APimPreloadTimer)
    , FJobs(std::move(AJobs))
{
}

// The completions capture this object, so both slots are released while it is still whole.
// Terminate comes first to shorten the wait inside Release.
TVelModuleSwitcher::~TVelModuleSwitcher()
{
    for (IVelModuleJob** slot : { &FModuleLoadThread, &FPimPreloadThread })
        if (*slot != nullptr) {
            (*slot)->Terminate();
            FJobs->Release(*slot);
            *slot = nullptr;
        }
}

bool TVelModuleSwitcher::NeedsData(TVelmoraModule AModule) const
{
    // Mail and modules without a frame give false, so neither can cause a load or keep a preload
    // going.
    return IsPimModule(AModule) && FHost.HasModuleFrame(AModule) && !FModuleDataLoaded[AModule];
}

void TVelModuleSwitcher::ActivateModule(TVelmoraModule AModule)
{
    // Must run while FActiveModule still names the module being left. Activating the same module
    // again saves nothing.
    if (AModule != FActiveModule)
        FHost.SaveDockLayout(FActiveModule);
    FActiveModule = AModule;
    FHost.ShowModuleFrame(AModule);
    // Has to come before NeedsData below: a preloaded module then counts as loaded, so the timer
    // only sets the ribbon and no load starts.
    if (AModule != vmmMail)
        ApplyPreloadedModule(AModule);
    FHost.SynchronizeSidebarWidth(AModule == vmmMail);
    FHost.UpdateStatusCounts();
    FHost.UpdateCaptions();
    FHost.ApplyNavigationPalette();
    FHost.RepaintFrames();
    // A module load still running for the module left is superseded.
    ++FModuleLoadGeneration;
    FModuleDataPending = NeedsData(AModule);
    // Load requests and preloads that end while a PIM module is active set the pending flag
    // without arming the timer, so the return to mail has to do it.
    if (AModule == vmmMail && FPimPreloadPending && FPimPreloadThread == nullptr)
        PimPreloadTimer.Start(PreloadPollMs);
    ModuleSwitchTimer.Start(SwitchDelayMs);
    FHost.ScheduleViewPreferenceSave();
}

void TVelModuleSwitcher::ModuleSwitchTimerTimer()
{
    ModuleSwitchTimer.Stop();
    if (FHost.ShuttingDown())
        return;
    FHost.SynchronizeSidebarWidth(FActiveModule == vmmMail);
    // Works for the module active now, not the one that armed the timer: going from calendar to
    // contacts within 25 ms builds only the contacts ribbon.
    FHost.ApplyModuleRibbon(FActiveModule);
    StartPendingModuleLoad();
}

void TVelModuleSwitcher::StartPendingModuleLoad()
{
    // With a load still running the pending flag is left set, and that load's completion resumes
    // the timer to come back here.
    if (FHost.ShuttingDown() || !FModuleDataPending || !IsPimModule(FActiveModule) || FModuleLoadThread != nullptr)
        return;
    // A preload may have finished between the switch and this tick; its data saves the load.
    if (ApplyPreloadedModule(FActiveModule)) {
        FModuleDataPending = false;
        FHost.SetStatusText("sync.viewUpToDate", UpToDateText, true);
        FHost.UpdateCommandStates();
        return;
    }
    TVelModuleLoadJob job;
    job.Module = FActiveModule;
    job.Generation = FModuleLoadGeneration;
    job.DatabaseFile = FHost.ProfileDatabaseFile();
    if (FActiveModule == vmmCalendar)
        FHost.CalendarQueryRange(job.FromUtc, job.ToUtc);
    if (FActiveModule == vmmContacts)
        job.SearchText = FHost.ContactsSearchText();
    // Cleared before the start, so that a true value seen at completion means a newer request.
    FModuleDataPending = false;
    switch (FActiveModule) {
    case vmmCalendar:
        FHost.SetStatusText("sync.calendarLoading", "Kalenderdaten werden geladen …", true);
        break;
    case vmmContacts:
        FHost.SetStatusText("sync.contactsLoading", "Kontakte werden geladen …", true);
        break;
    case vmmTasks:
        FHost.SetStatusText("sync.tasksLoading", "Aufgaben werden geladen …", true);
        break;
    default:
        FHost.SetStatusText("sync.notesLoading", "Notizen werden geladen …", true);
        break;
    }
    ++FModuleLoadsStarted;
    FModuleLoadThread = FJobs->StartModuleLoad(job,
        [this](IVelModuleJob* AJob, TVelmoraModule AModule, int64_t AGeneration, TVelmoraModuleSnapshot& ASnapshot,
            const std::string& AErrorText) { QueueModuleLoadFinished(AJob, AModule, AGeneration, ASnapshot, AErrorText); });
}

void TVelModuleSwitcher::QueueModuleLoadFinished(IVelModuleJob* AJob, TVelmoraModule AModule, int64_t AGeneration,
    TVelmoraModuleSnapshot& ASnapshot, const std::string& AErrorText)
{
    // While shutting down the shutdown frees the thread.
    if (FHost.ShuttingDown())
        return;
    // The result belongs to the job, which goes now.
    TVelmoraModuleSnapshot snapshot = std::move(ASnapshot);
    // Copied because the reference points into the job, which Release destroys.
    std::string errorText = AErrorText;
    // The slot must be empty before the timer is resumed below, or the next load would be refused.
    if (FModuleLoadThread == AJob)
        FModuleLoadThread = nullptr;
    FJobs->Release(AJob);
    // Suppose a calendar load started with generation 7 and the user moves to contacts, making it
    // 8: the result is dropped. Returning to the calendar makes it 9, so the old result is dropped
    // even though the module matches again.
    if (AGeneration == FModuleLoadGeneration && AModule == FActiveModule) {
        if (!errorText.empty()) {
            // The module stays marked as not loaded and nothing is pending, so the next activation
            // or request tries again.
            FHost.SetStatusText("", LocalizedText("main.module.loadFailed", "Ansichtsdaten konnten nicht geladen werden: ") + errorText, false);
        } else {
            FModuleDataLoaded[AModule] = true;
            // A preloaded copy left here could later replace the data just loaded.
            ClearPreloadedModule(AModule);
            FHost.ApplyModuleData(AModule, snapshot);
            FHost.SetStatusText("sync.viewUpToDate", UpToDateText, true);
            FHost.UpdateCommandStates();
        }
    } else {
        ++FDroppedResults;
    }
    // A newer request arrived meanwhile.
    if (FModuleDataPending)
        ModuleSwitchTimer.Resume();
}

// Has no effect while mail is active. Both generations rise because a running load and a running
// preload may each have read the old state.
void TVelModuleSwitcher::ModuleDataLoadRequested(TVelmoraModule AModule)
{
    if (FHost.ShuttingDown() || !IsPimModule(FActiveModule) || !IsPimModule(AModule))
        return;
    ++FModuleLoadGeneration;
    ++FPimDataGeneration;
    // Only this module's preloaded data is discarded; that of the others can still be applied.
    ClearPreloadedModule(AModule);
    FPimPreloadPending = true;
    FModuleDataLoaded[AModule] = false;
    // Asks about the active module, which need not be the one that made the request.
    FModuleDataPending = NeedsData(FActiveModule);
    ModuleSwitchTimer.Start(AModule == vmmContacts || AModule == vmmNotes ? TypedLoadRequestDelayMs : SwitchDelayMs);
}

void TVelModuleSwitcher::BeginPimPreload()
{
    // The timer handler returns at once without this flag.
    FPimPreloadPending = true;
    PimPreloadTimer.Start(FirstPreloadDelayMs);
}

void TVelModuleSwitcher::PimPreloadTimerTimer()
{
    PimPreloadTimer.Stop();
    if (FHost.ShuttingDown() || !FPimPreloadPending || FPimPreloadThread != nullptr)
        return;
    // Keeps polling without starting a thread, so the preload does not compete with the first mail
    // list.
    if (FActiveModule != vmmMail || !FHost.MailInitialLocalViewReady()) {
        PimPreloadTimer.Start(PreloadPollMs);
        return;
    }
    StartPimPreload();
}

void TVelModuleSwitcher::StartPimPreload()
{
    if (FHost.ShuttingDown() || !FPimPreloadPending || FPimPreloadThread != nullptr)
        return;
    bool anyNeeded = false;
    for (TVelmoraModule module : PimModules)
        anyNeeded = anyNeeded || NeedsData(module);
    if (!anyNeeded) {
        FPimPreloadPending = false;
        return;
    }
    TVelPimPreloadJob job;
    FHost.CalendarQueryRange(job.FromUtc, job.ToUtc);
    job.DatabaseFile = FHost.ProfileDatabaseFile();
    // The data generation, not the load generation: merely switching modules does not make a
    // preload stale.
    job.Generation = FPimDataGeneration;
    FPimPreloadPending = false;
    ++FPimPreloadsStarted;
    FPimPreloadThread = FJobs->StartPimPreload(job,
        [this](IVelModuleJob* AJob, int64_t AGeneration, TVelmoraModuleSnapshot& ASnapshot, const std::string& AErrorText) {
            QueuePimPreloadFinished(AJob, AGeneration, ASnapshot, AErrorText);
        });
}

void TVelModuleSwitcher::QueuePimPreloadFinished(
    IVelModuleJob* AJob, int64_t AGeneration, TVelmoraModuleSnapshot& ASnapshot, const std::string& AErrorText)
{
    if (FHost.ShuttingDown())
        return;
    TVelmoraModuleSnapshot snapshot = std::move(ASnapshot);
    // Evaluated before Release, since the text belongs to the job.
    bool failed = !AErrorText.empty();
    if (FPimPreloadThread == AJob)
        FPimPreloadThread = nullptr;
    FJobs->Release(AJob);
    bool sameGeneration = AGeneration == FPimDataGeneration;
    if (sameGeneration && !failed) {
        FPimPreloadFailureCount = 0;
        FPimPreloadSnapshot = std::move(snapshot);
        for (TVelmoraModule module : PimModules) {
            // A module may have loaded its own data while the preload ran, and this does not raise
            // the data generation. If contacts did so, its preloaded array is cleared and the
            // other modules still needing data become ready.
            FPimPreloadReady[module] = NeedsData(module);
            // The frame already holds its own (newer) data, or there is no frame.
            if (!FPimPreloadReady[module])
                ClearPreloadedModule(module);
        }
        return;
    }
    if (sameGeneration) {
        ++FPimPreloadFailureCount;
        // Failures one and two give true, the third gives false.
        FPimPreloadPending = FPimPreloadFailureCount < PreloadAttempts;
    } else {
        ++FDroppedResults;
        FPimPreloadPending = true;
        // The data changed during the run, so even a failed result does not count against the
        // attempts.
        FPimPreloadFailureCount = 0;
    }
    // Away from mail only the flag is kept; ActivateModule arms the timer on the return.
    if (FPimPreloadPending && FActiveModule == vmmMail)
        PimPreloadTimer.Start(sameGeneration ? FPimPreloadFailureCount * 1000 : PreloadPollMs);
}

// Gives out a module's preloaded data once: afterwards the ready flag and arrays are cleared, and
// a second call returns false.
bool TVelModuleSwitcher::ApplyPreloadedModule(TVelmoraModule AModule)
{
    if (!IsPimModule(AModule) || !FPimPreloadReady[AModule])
        return false;
    FHost.ApplyModuleData(AModule, FPimPreloadSnapshot);
    FModuleDataLoaded[AModule] = true;
    ClearPreloadedModule(AModule);
    return true;
}

void TVelModuleSwitcher::ClearPreloadedModule(TVelmoraModule AModule)
{
    FPimPreloadReady[AModule] = false;
    switch (AModule) {
    case vmmCalendar:
        FPimPreloadSnapshot.Calendars.clear();
        FPimPreloadSnapshot.Appointments.clear();
        break;
    case vmmContacts:
        FPimPreloadSnapshot.Contacts.clear();
        break;
    case vmmTasks:
        FPimPreloadSnapshot.Tasks.clear();
        break;
    case vmmNotes:
        FPimPreloadSnapshot.Notes.clear();
        break;
    case vmmMail:
        break;
    }
}

// Leaves the generation and the pending flag alone; a caller that wants a new preload sets them
// itself.
void TVelModuleSwitcher::ResetPimPreload()
{
    FPimPreloadSnapshot = {};
    FPimPreloadReady.fill(false);
    FPimPreloadFailureCount = 0;
}

// Marks all PIM modules as out of date. An active one is reloaded soon and the others are left to
// the next preload. The data generation may rise twice on this path, which does no harm because it
// is only compared for equality.
void TVelModuleSwitcher::PimDataChanged()
{
    ++FPimDataGeneration;
    ResetPimPreload();
    FPimPreloadPending = true;
    for (TVelmoraModule module : PimModules)
        FModuleDataLoaded[module] = false;
    if (IsPimModule(FActiveModule))
        ModuleDataLoadRequested(FActiveModule);
    else
        PimPreloadTimer.Start(PreloadPollMs);
}

// The slots stay filled, because completions return early during shutdown; the destructor frees
// the jobs. Only the preload is told to stop, as a module load's body does not test for it.
void TVelModuleSwitcher::BeginShutdown()
{
    ++FModuleLoadGeneration;
    ++FPimDataGeneration;
    FModuleDataPending = false;
    FPimPreloadPending = false;
    ModuleSwitchTimer.Stop();
    PimPreloadTimer.Stop();
    if (FPimPreloadThread != nullptr)
        FPimPreloadThread->Terminate();
}

}
