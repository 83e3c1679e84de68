#pragma once

// Module switching, module loading and PIM preloading of the main window, without a
// window: the switcher holds the window's module state and runs its algorithms over
// three seams the window fills in (and tests replace): the host (frames, captions,
// counts, ribbon, status), two timers, and a job runner that reads the store on threads
// of lowered priority.
//
// The visible switch only swaps frames and sets captions and colours; everything heavy
// waits for the 25 ms module-switch timer (250 ms after a load request of the contacts
// or notes frame), so switches within that time lead to one load. Once the mail module
// has shown its first local list, a preload reads calendars, appointments, contacts,
// tasks and notes into a snapshot, so the first visit of a PIM module shows its data at
// once. Two generation counters drop results that come after the user moved on
// (FModuleLoadGeneration) or after the PIM data changed (FPimDataGeneration).
//
// A PIM module whose frame does not exist yet is "not available": it is shown (as the
// window's stand-in) but never loaded or preloaded, and counts as having its data.

#include "Core/DateTime.h"
#include "Domain/PimEntities.h"
#include "UI/Shell/ViewPreferences.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace Velmora::Application {
class ICalendarRepository;
class IContactRepository;
class ITaskRepository;
class INoteRepository;
}

namespace Velmora::UI {

struct TVelmoraModuleSnapshot {
    std::vector<Domain::TMailCalendar> Calendars;
    std::vector<Domain::TAppointment> Appointments;
    std::vector<Domain::TContact> Contacts;
    std::vector<Domain::TMailTask> Tasks;
    std::vector<Domain::TNote> Notes;
};

struct TVelModuleLoadJob {
    TVelmoraModule Module = vmmMail;
    int64_t Generation = 0;
    std::string DatabaseFile;
    // Calendar: the calendar frame's query range (UTC).
    Core::TDateTime FromUtc;
    Core::TDateTime ToUtc;
    // Contacts: the contacts frame's search text.
    std::string SearchText;
};

struct TVelPimPreloadJob {
    int64_t Generation = 0;
    std::string DatabaseFile;
    Core::TDateTime FromUtc;
    Core::TDateTime ToUtc;
};

// The PIM repositories a job reads.
struct TVelPimReaders {
    Application::ICalendarRepository* Calendars = nullptr;
    Application::IContactRepository* Contacts = nullptr;
    Application::ITaskRepository* Tasks = nullptr;
    Application::INoteRepository* Notes = nullptr;
};

// What a module load reads: only the arrays of its module.
TVelmoraModuleSnapshot ReadModuleLoadSnapshot(const TVelPimReaders& AReaders, const TVelModuleLoadJob& AJob);
// What a preload reads, in order (calendars, appointments in the range, all contacts,
// all tasks with the completed ones, all notes), testing ATerminated before each read
// after the first; false when it stopped early.
bool ReadPimPreloadSnapshot(const TVelPimReaders& AReaders, const TVelPimPreloadJob& AJob,
    const std::function<bool()>& ATerminated, TVelmoraModuleSnapshot& ASnapshot);

// A job's thread as the switcher holds it in its slot.
class IVelModuleJob {
public:
    virtual ~IVelModuleJob() = default;
    virtual bool Running() const = 0;
    // Asks the body to stop (the preload tests it between reads).
    virtual void Terminate() = 0;
};

using TVelModuleLoadFinished = std::function<void(IVelModuleJob* AJob, TVelmoraModule AModule, int64_t AGeneration,
    TVelmoraModuleSnapshot& ASnapshot, const std::string& AErrorText)>;
using TVelPimPreloadFinished = std::function<void(
    IVelModuleJob* AJob, int64_t AGeneration, TVelmoraModuleSnapshot& ASnapshot, const std::string& AErrorText)>;

// Starts the switcher's jobs. A job's result comes back as a main-thread step that names
// the job; Release frees a job object after its thread ended, having dropped the steps
// it queued that have not run.
class IVelModuleJobRunner {
public:
    virtual ~IVelModuleJobRunner() = default;
    virtual IVelModuleJob* StartModuleLoad(const TVelModuleLoadJob& AJob, TVelModuleLoadFinished AFinished) = 0;
    virtual IVelModuleJob* StartPimPreload(const TVelPimPreloadJob& AJob, TVelPimPreloadFinished AFinished) = 0;
    virtual void Release(IVelModuleJob* AJob) = 0;
};

// The runner of the program: TVelWorkerJob threads of lowered priority, each opening a
// context of its own on the job's file (no initialisation, automatic write priority).
std::unique_ptr<IVelModuleJobRunner> MakeContextModuleJobRunner(QObject* AReceiver);

// A timer the switcher arms; Start is "off, interval, on".
class IVelShellTimer {
public:
    virtual ~IVelShellTimer() = default;
    virtual void Start(int32_t AIntervalMs) = 0;
    // On again with the interval it has.
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    virtual int32_t IntervalMs() const = 0;
};

// What the switcher drives of the window.
class IVelModuleHost {
public:
    virtual ~IVelModuleHost() = default;
    virtual bool ShuttingDown() const = 0;
    // The frame of a PIM module exists (mail always does).
    virtual bool HasModuleFrame(TVelmoraModule AModule) const = 0;
    virtual void SaveDockLayout(TVelmoraModule AModule) = 0;
    // Makes exactly AModule's frame visible.
    virtual void ShowModuleFrame(TVelmoraModule AModule) = 0;
    // Hands the module's arrays of the snapshot to its frame.
    virtual void ApplyModuleData(TVelmoraModule AModule, TVelmoraModuleSnapshot& ASnapshot) = 0;
    virtual void CalendarQueryRange(Core::TDateTime& AFromUtc, Core::TDateTime& AToUtc) const = 0;
    virtual std::string ContactsSearchText() const = 0;
    virtual bool MailInitialLocalViewReady() const = 0;
    virtual std::string ProfileDatabaseFile() const = 0;
    virtual void SynchronizeSidebarWidth(bool AIncludeMailFrame) = 0;
    virtual void UpdateStatusCounts() = 0;
    virtual void UpdateCaptions() = 0;
    virtual void ApplyNavigationPalette() = 0;
    virtual void RepaintFrames() = 0;
    virtual void ApplyModuleRibbon(TVelmoraModule AModule) = 0;
    virtual void UpdateCommandStates() = 0;
    virtual void SetStatusText(const std::string& AKey, const std::string& AFallback, bool ALocalized) = 0;
    virtual void ScheduleViewPreferenceSave() = 0;
};

class TVelModuleSwitcher {
public:
    TVelModuleSwitcher(IVelModuleHost& AHost, IVelShellTimer& AModuleSwitchTimer, IVelShellTimer& APimPreloadTimer,
        std::unique_ptr<IVelModuleJobRunner> AJobs);
    // Drops what the jobs queued and frees them (their threads are waited for).
    ~TVelModuleSwitcher();

    // The switch (navigation, Ctrl+1..5, first show, search and folder commands).
    void ActivateModule(TVelmoraModule AModule);
    // The deferred part of a switch (the module-switch timer).
    void ModuleSwitchTimerTimer();
    void StartPendingModuleLoad();
    // A PIM frame asks for fresh data (its mailbox selection or search changed).
    void ModuleDataLoadRequested(TVelmoraModule AModule);

    // The preload timer, and the first show arming it (500 ms).
    void PimPreloadTimerTimer();
    void BeginPimPreload();
    void StartPimPreload();
    void ClearPreloadedModule(TVelmoraModule AModule);
    void ResetPimPreload();
    bool ApplyPreloadedModule(TVelmoraModule AModule);
    // The end of a synchronisation run that brought PIM data.
    void PimDataChanged();

    // The shutdown: both generations rise, both pending flags clear, the preload is told
    // to stop; late results are dropped.
    void BeginShutdown();
    bool ModuleLoadRunning() const { return FModuleLoadThread != nullptr && FModuleLoadThread->Running(); }
    bool PimPreloadRunning() const { return FPimPreloadThread != nullptr && FPimPreloadThread->Running(); }

    static bool IsPimModule(TVelmoraModule AModule) { return AModule != vmmMail; }

    TVelmoraModule FActiveModule = vmmMail;
    int64_t FModuleLoadGeneration = 0;
    int64_t FPimDataGeneration = 0;
    bool FModuleDataPending = false;
    std::array<bool, 5> FModuleDataLoaded {};
    bool FPimPreloadPending = false;
    int32_t FPimPreloadFailureCount = 0;
    TVelmoraModuleSnapshot FPimPreloadSnapshot;
    std::array<bool, 5> FPimPreloadReady {};
    IVelModuleJob* FModuleLoadThread = nullptr;
    IVelModuleJob* FPimPreloadThread = nullptr;

    // Work counters: module loads and preloads started, results dropped as stale.
    int32_t FModuleLoadsStarted = 0;
    int32_t FPimPreloadsStarted = 0;
    int32_t FDroppedResults = 0;

private:
    void QueueModuleLoadFinished(IVelModuleJob* AJob, TVelmoraModule AModule, int64_t AGeneration,
        TVelmoraModuleSnapshot& ASnapshot, const std::string& AErrorText);
    void QueuePimPreloadFinished(
        IVelModuleJob* AJob, int64_t AGeneration, TVelmoraModuleSnapshot& ASnapshot, const std::string& AErrorText);
    // The module's frame exists and does not hold its data yet.
    bool NeedsData(TVelmoraModule AModule) const;

    IVelModuleHost& FHost;
    IVelShellTimer& ModuleSwitchTimer;
    IVelShellTimer& PimPreloadTimer;
    std::unique_ptr<IVelModuleJobRunner> FJobs;
};

}
