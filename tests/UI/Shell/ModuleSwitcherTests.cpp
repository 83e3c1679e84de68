// Module switching, module loading and PIM preloading without a window: the timers are
// fired by the test, and the job runner hands each job to the test, which finishes it
// as the main-thread step a real job would queue.

#include "UI/Shell/ModuleSwitcher.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace Velmora::UI {

namespace {

// Never fires by itself: it records whether it is armed and with which interval, and the fixture
// calls the switcher's handler. Stop keeps the interval, so it can still be read afterwards.
struct TFakeTimer : IVelShellTimer {
    bool IsActive = false;
    int32_t Interval = 0;
    int32_t Starts = 0;
    void Start(int32_t AIntervalMs) override
    {
        Interval = AIntervalMs;
        IsActive = true;
        ++Starts;
    }
    // Arms the timer again with the interval it already has and, unlike Start, is not counted in
    // Starts.
    void Resume() override { IsActive = true; }
    void Stop() override { IsActive = false; }
    bool Active() const override { return IsActive; }
    int32_t IntervalMs() const override { return Interval; }
};

// Holds either a load or a preload together with the callback for it; which of the two optionals
// is set tells them apart. It counts as running until the fixture finishes it.
struct TFakeJob : IVelModuleJob {
    bool IsRunning = true;
    bool Terminated = false;
    bool Released = false;
    std::optional<TVelModuleLoadJob> Load;
    std::optional<TVelPimPreloadJob> Preload;
    TVelModuleLoadFinished LoadFinished;
    TVelPimPreloadFinished PreloadFinished;
    bool Running() const override { return IsRunning; }
    // Only notes the request. The job goes on running, as a real one would until it notices, so a
    // test can look at the time in between.
    void Terminate() override { Terminated = true; }
};

// The jobs live in the test's storage, so they outlast the switcher that owns the runner.
struct TFakeRunner : IVelModuleJobRunner {
    explicit TFakeRunner(std::vector<std::unique_ptr<TFakeJob>>& AJobs)
        : Jobs(AJobs)
    {
    }
    // A reference to the fixture's list: the switcher owns and destroys the runner, while the jobs
    // must remain readable after that.
    std::vector<std::unique_ptr<TFakeJob>>& Jobs;
    IVelModuleJob* StartModuleLoad(const TVelModuleLoadJob& AJob, TVelModuleLoadFinished AFinished) override
    {
        auto job = std::make_unique<TFakeJob>();
        job->Load = AJob;
        // The callback is stored and not called, so the test decides when a result arrives and
        // what has happened before it.
        job->LoadFinished = std::move(AFinished);
        Jobs.push_back(std::move(job));
        // The jobs are held by pointer, so this address stays valid when the list grows. It has to
        // be taken from the list, because the local pointer is empty after the move.
        return Jobs.back().get();
    }
    IVelModuleJob* StartPimPreload(const TVelPimPreloadJob& AJob, TVelPimPreloadFinished AFinished) override
    {
        auto job = std::make_unique<TFakeJob>();
        job->Preload = AJob;
        job->PreloadFinished = std::move(AFinished);
        Jobs.push_back(std::move(job));
        return Jobs.back().get();
    }
    // Marks the job instead of deleting it, so a test can check the release and still read the
    // object.
    void Release(IVelModuleJob* AJob) override { static_cast<TFakeJob*>(AJob)->Released = true; }

    // Gives the loads in the order they were started, without the preloads that share the same
    // list.
    std::vector<TFakeJob*> Loads() const
    {
        std::vector<TFakeJob*> result;
        for (const auto& job : Jobs)
            if (job->Load)
                result.push_back(job.get());
        return result;
    }
    std::vector<TFakeJob*> Preloads() const
    {
        std::vector<TFakeJob*> result;
        for (const auto& job : Jobs)
            if (job->Preload)
                result.push_back(job.get());
        return result;
    }
};

// A snapshot with one item of each kind, named by the text.
TVelmoraModuleSnapshot Snapshot(const std::string& AText)
{
    TVelmoraModuleSnapshot snapshot;
    // The calendar module is the one that needs two lists, calendars and appointments; both get
    // the text.
    snapshot.Calendars.emplace_back().DisplayName = AText;
    snapshot.Appointments.emplace_back().Subject = AText;
    snapshot.Contacts.emplace_back().DisplayName = AText;
    snapshot.Tasks.emplace_back().Subject = AText;
    snapshot.Notes.emplace_back().Subject = AText;
    return snapshot;
}

std::string TextOf(TVelmoraModule AModule, const TVelmoraModuleSnapshot& ASnapshot)
{
    switch (AModule) {
    case vmmCalendar:
        // Joins both calendar lists, so a snapshot named vorab gives vorab/vorab. Appointments[0]
        // is read whenever a calendar exists, so a test snapshot has to fill both lists, as
        // Snapshot does.
        return ASnapshot.Calendars.empty() ? "" : ASnapshot.Calendars[0].DisplayName + "/" + ASnapshot.Appointments[0].Subject;
    case vmmContacts:
        return ASnapshot.Contacts.empty() ? "" : ASnapshot.Contacts[0].DisplayName;
    case vmmTasks:
        return ASnapshot.Tasks.empty() ? "" : ASnapshot.Tasks[0].Subject;
    case vmmNotes:
        return ASnapshot.Notes.empty() ? "" : ASnapshot.Notes[0].Subject;
    case vmmMail:
        break;
    }
    return "";
}

// Answers the switcher's questions from plain fields and records what it is told to do. The many
// empty overrides are calls these tests do not look at.
struct TFakeHost : IVelModuleHost {
    bool Shutting = false;
    // Indexed by the module value, with mail first; a false entry means that this frame was never
    // created.
    std::array<bool, 5> Frames { true, true, true, true, true };
    bool MailReady = true;
    TVelmoraModule Shown = vmmMail;
    std::vector<TVelmoraModule> SavedLayouts;
    std::vector<TVelmoraModule> Ribbons;
    // What each frame holds ("" until data came).
    std::map<TVelmoraModule, std::string> Data;
    int32_t Applied = 0;
    // A text the switcher does not set itself, so finding it unchanged proves that no status was
    // reported.
    std::string Status = "unverändert";
    int32_t CommandStateUpdates = 0;

    bool ShuttingDown() const override { return Shutting; }
    bool HasModuleFrame(TVelmoraModule AModule) const override { return Frames[AModule]; }
    void SaveDockLayout(TVelmoraModule AModule) override { SavedLayouts.push_back(AModule); }
    void ShowModuleFrame(TVelmoraModule AModule) override { Shown = AModule; }
    void ApplyModuleData(TVelmoraModule AModule, TVelmoraModuleSnapshot& ASnapshot) override
    {
        // The text is copied out during the call, so it does not matter what becomes of the
        // snapshot afterwards.
        Data[AModule] = TextOf(AModule, ASnapshot);
        ++Applied;
    }
    void CalendarQueryRange(Core::TDateTime& AFromUtc, Core::TDateTime& AToUtc) const override
    {
        // A fixed week, which the tests look for again in the jobs to see that the calendar's
        // range was passed on.
        AFromUtc = Core::TDateTime::Encode(2025, 3, 3);
        AToUtc = Core::TDateTime::Encode(2025, 3, 10);
    }
    std::string ContactsSearchText() const override { return "mei"; }
    bool MailInitialLocalViewReady() const override { return MailReady; }
    std::string ProfileDatabaseFile() const override { return "/profil/velmora.vmp"; }
    void SynchronizeSidebarWidth(bool) override {}
    void UpdateStatusCounts() override {}
    void UpdateCaptions() override {}
    void ApplyNavigationPalette() override {}
    void RepaintFrames() override {}
    void ApplyModuleRibbon(TVelmoraModule AModule) override { Ribbons.push_back(AModule); }
    void UpdateCommandStates() override { ++CommandStateUpdates; }
    // Only the fallback text is kept; the first argument and the flag are ignored.
    void SetStatusText(const std::string&, const std::string& AFallback, bool) override { Status = AFallback; }
    void ScheduleViewPreferenceSave() override {}
};

class ModuleSwitching : public ::testing::Test {
protected:
    ModuleSwitching()
    {
        auto runner = std::make_unique<TFakeRunner>(Jobs);
        // The plain pointer is taken before ownership moves into the switcher. It must not be used
        // after the switcher has been destroyed.
        Runner = runner.get();
        Switcher = std::make_unique<TVelModuleSwitcher>(Host, SwitchTimer, PreloadTimer, std::move(runner));
    }
    // Insists that the timer is armed, since a handler called on a stopped timer would test
    // something that cannot happen. The flag is left alone, so stopping or re-arming is up to the
    // switcher.
    void FireSwitchTimer()
    {
        ASSERT_TRUE(SwitchTimer.Active());
        Switcher->ModuleSwitchTimerTimer();
    }
    void FirePreloadTimer()
    {
        ASSERT_TRUE(PreloadTimer.Active());
        Switcher->PimPreloadTimerTimer();
    }
    // Ends the job before delivering the result, so the switcher no longer sees it as running.
    // Module and generation come from the job itself, as they were when it started, which is how a
    // late result can be recognised.
    void FinishLoad(TFakeJob* AJob, TVelmoraModuleSnapshot ASnapshot, const std::string& AError = "")
    {
        AJob->IsRunning = false;
        AJob->LoadFinished(AJob, AJob->Load->Module, AJob->Load->Generation, ASnapshot, AError);
    }
    void FinishPreload(TFakeJob* AJob, TVelmoraModuleSnapshot ASnapshot, const std::string& AError = "")
    {
        AJob->IsRunning = false;
        AJob->PreloadFinished(AJob, AJob->Preload->Generation, ASnapshot, AError);
    }
    // The first show: the mail module, and the preload armed at 500 ms.
    void FirstShow()
    {
        Switcher->ActivateModule(vmmMail);
        FireSwitchTimer();
        Switcher->BeginPimPreload();
        EXPECT_EQ(PreloadTimer.Interval, 500);
    }

    std::vector<std::unique_ptr<TFakeJob>> Jobs;
    TFakeHost Host;
    TFakeTimer SwitchTimer, PreloadTimer;
    TFakeRunner* Runner = nullptr;
    // Declared last and so destroyed first, while the jobs, the host and the timers it refers to
    // still exist.
    std::unique_ptr<TVelModuleSwitcher> Switcher;
};

}

TEST_F(ModuleSwitching, APreloadedModuleShowsAtOnceOnTheSwitchWithoutALoad)
{
    FirstShow();
    FirePreloadTimer();
    ASSERT_EQ(Runner->Preloads().size(), 1u);
    TVelPimPreloadJob job = *Runner->Preloads()[0]->Preload;
    EXPECT_EQ(job.DatabaseFile, "/profil/velmora.vmp");
    EXPECT_EQ(job.FromUtc, Core::TDateTime::Encode(2025, 3, 3));
    // The request is taken back as soon as the job starts, not when it finishes, so a later timer
    // tick does not start a second one.
    EXPECT_FALSE(Switcher->FPimPreloadPending);
    FinishPreload(Runner->Preloads()[0], Snapshot("vorab"));
    // After the result is in, the switcher drops its pointer and releases the job; the snapshot it
    // delivered is kept for later switches.
    EXPECT_EQ(Switcher->FPimPreloadThread, nullptr);
    EXPECT_TRUE(Runner->Preloads()[0]->Released);

    Switcher->ActivateModule(vmmCalendar);
    // The switch itself applied the calendar's part of the snapshot.
    EXPECT_EQ(Host.Shown, vmmCalendar);
    EXPECT_EQ(Host.Data[vmmCalendar], "vorab/vorab");
    EXPECT_TRUE(Switcher->FModuleDataLoaded[vmmCalendar]);
    // A part that has been handed to its frame is removed from the kept snapshot, while the parts
    // of the other modules stay until they are needed.
    EXPECT_TRUE(Switcher->FPimPreloadSnapshot.Calendars.empty());
    EXPECT_EQ(Switcher->FPimPreloadSnapshot.Contacts.size(), 1u);
    // The delayed step still has to run, because it sets the ribbon; it just finds no data left to
    // load.
    FireSwitchTimer();
    EXPECT_TRUE(Runner->Loads().empty());
    EXPECT_EQ(Host.Status, "unverändert");
    EXPECT_EQ(Host.Ribbons.back(), vmmCalendar);
    // The layout is saved for the module being left. Activating mail at the first show saved
    // nothing, so there is one entry.
    EXPECT_EQ(Host.SavedLayouts, std::vector<TVelmoraModule> { vmmMail });

    // A preloaded module whose data the switch did not take is applied by the load step.
    Switcher->ActivateModule(vmmNotes);
    EXPECT_EQ(Host.Data[vmmNotes], "vorab");
    FireSwitchTimer();
    EXPECT_TRUE(Runner->Loads().empty());
}

TEST_F(ModuleSwitching, SwitchingAwayAndBackWithinTheDelayStartsNoLoad)
{
    FirstShow();
    Switcher->ActivateModule(vmmContacts);
    EXPECT_TRUE(Switcher->FModuleDataPending);
    Switcher->ActivateModule(vmmMail);
    // Returning to mail withdraws the pending load. The timer stays armed, since the ribbon has to
    // follow the last switch in any case.
    EXPECT_FALSE(Switcher->FModuleDataPending);
    FireSwitchTimer();
    EXPECT_TRUE(Runner->Loads().empty());
    EXPECT_EQ(Host.Ribbons.back(), vmmMail);
    EXPECT_EQ(Host.Shown, vmmMail);
}

TEST_F(ModuleSwitching, ALoadThatFinishesAfterTheUserMovedOnIsDroppedAndTheNextLoadRuns)
{
    FirstShow();
    Switcher->ActivateModule(vmmContacts);
    FireSwitchTimer();
    ASSERT_EQ(Runner->Loads().size(), 1u);
    TFakeJob* contacts = Runner->Loads()[0];
    EXPECT_EQ(contacts->Load->Module, vmmContacts);
    EXPECT_EQ(contacts->Load->SearchText, "mei");
    EXPECT_EQ(Host.Status, "Kontakte werden geladen …");

    Switcher->ActivateModule(vmmTasks);
    // While the contacts load runs, the timer starts nothing new.
    FireSwitchTimer();
    // One load runs at a time. The timer stops here instead of polling, and the finish of the
    // running load has to arm it again, or the tasks would never be loaded.
    EXPECT_EQ(Runner->Loads().size(), 1u);
    EXPECT_FALSE(SwitchTimer.Active());

    FinishLoad(contacts, Snapshot("spät"));
    EXPECT_TRUE(contacts->Released);
    // Uses count because the index operator would insert an empty entry for the module. A late
    // result is neither shown nor marked as loaded, so contacts will be loaded again on the next
    // visit.
    EXPECT_EQ(Host.Data.count(vmmContacts), 0u);
    EXPECT_FALSE(Switcher->FModuleDataLoaded[vmmContacts]);
    EXPECT_EQ(Switcher->FDroppedResults, 1);
    // The pending tasks load re-armed the timer.
    FireSwitchTimer();
    ASSERT_EQ(Runner->Loads().size(), 2u);
    TFakeJob* tasks = Runner->Loads()[1];
    EXPECT_EQ(tasks->Load->Module, vmmTasks);
    EXPECT_EQ(Host.Status, "Aufgaben werden geladen …");
    // Taken before the finish, so the comparison shows that the arriving data itself updated the
    // commands.
    int32_t updates = Host.CommandStateUpdates;
    FinishLoad(tasks, Snapshot("aktuell"));
    EXPECT_EQ(Host.Data[vmmTasks], "aktuell");
    EXPECT_TRUE(Switcher->FModuleDataLoaded[vmmTasks]);
    EXPECT_EQ(Host.Status, "Ansicht ist aktuell.");
    EXPECT_GT(Host.CommandStateUpdates, updates);
    EXPECT_FALSE(SwitchTimer.Active());
}

TEST_F(ModuleSwitching, AFailedLoadReportsAndIsNotRetriedUntilTheNextSwitch)
{
    FirstShow();
    Switcher->ActivateModule(vmmCalendar);
    FireSwitchTimer();
    ASSERT_EQ(Runner->Loads().size(), 1u);
    EXPECT_EQ(Runner->Loads()[0]->Load->ToUtc, Core::TDateTime::Encode(2025, 3, 10));
    FinishLoad(Runner->Loads()[0], {}, "Datenbank gesperrt");
    EXPECT_EQ(Host.Status, "Ansichtsdaten konnten nicht geladen werden: Datenbank gesperrt");
    EXPECT_EQ(Host.Data.count(vmmCalendar), 0u);
    // No timer is left armed after the error, so a permanent failure does not repeat itself in a
    // loop.
    EXPECT_FALSE(SwitchTimer.Active());
    // Activating the module that is already shown counts as a new request and leads to a second
    // load.
    Switcher->ActivateModule(vmmCalendar);
    FireSwitchTimer();
    EXPECT_EQ(Runner->Loads().size(), 2u);
}

TEST_F(ModuleSwitching, APreloadFailsThreeTimesWithBackOffAndThenWaitsForAChange)
{
    FirstShow();
    // Failure 1 re-arms the timer at 1000 ms and failure 2 at 2000 ms; after failure 3 the request
    // is given up and the timer stays stopped.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        FirePreloadTimer();
        ASSERT_EQ(Runner->Preloads().size(), size_t(attempt));
        FinishPreload(Runner->Preloads().back(), {}, "Speicher belegt");
        EXPECT_EQ(Switcher->FPimPreloadFailureCount, attempt);
        if (attempt < 3) {
            EXPECT_TRUE(PreloadTimer.Active());
            EXPECT_EQ(PreloadTimer.Interval, attempt * 1000);
        }
    }
    EXPECT_FALSE(Switcher->FPimPreloadPending);
    EXPECT_FALSE(PreloadTimer.Active());
    // Switching does not bring it back.
    Switcher->ActivateModule(vmmTasks);
    Switcher->ActivateModule(vmmMail);
    EXPECT_FALSE(PreloadTimer.Active());
    // Changed data does: a fourth attempt, counted afresh.
    Switcher->PimDataChanged();
    // The counter goes back to zero, otherwise the next failure would be the fourth and end the
    // attempts at once.
    EXPECT_EQ(Switcher->FPimPreloadFailureCount, 0);
    FirePreloadTimer();
    EXPECT_EQ(Runner->Preloads().size(), 4u);
}

TEST_F(ModuleSwitching, APreloadOfAnOlderGenerationIsDroppedAndRunsAgain)
{
    FirstShow();
    FirePreloadTimer();
    TFakeJob* old = Runner->Preloads()[0];
    // Raises the data generation while the job runs; the job keeps the older number it was started
    // with.
    Switcher->PimDataChanged();
    FinishPreload(old, Snapshot("alt"));
    EXPECT_TRUE(old->Released);
    // Nothing from the old snapshot may be marked ready, or a later switch would show data from
    // before the change. The request stays pending and is tried again after 250 ms.
    EXPECT_TRUE(std::none_of(Switcher->FPimPreloadReady.begin(), Switcher->FPimPreloadReady.end(), [](bool A) { return A; }));
    EXPECT_TRUE(Switcher->FPimPreloadPending);
    EXPECT_EQ(PreloadTimer.Interval, 250);
    FirePreloadTimer();
    ASSERT_EQ(Runner->Preloads().size(), 2u);
    EXPECT_EQ(Runner->Preloads()[1]->Preload->Generation, Switcher->FPimDataGeneration);
    FinishPreload(Runner->Preloads()[1], Snapshot("neu"));
    Switcher->ActivateModule(vmmContacts);
    EXPECT_EQ(Host.Data[vmmContacts], "neu");
}

TEST_F(ModuleSwitching, APendingPreloadPollsInAPimModuleAndStartsBackInMail)
{
    FirstShow();
    // The preload must wait for the first local mail view. Until that is ready, each tick only
    // arms the timer again.
    Host.MailReady = false;
    FirePreloadTimer();
    EXPECT_TRUE(Runner->Preloads().empty());
    EXPECT_EQ(PreloadTimer.Interval, 250);
    Host.MailReady = true;
    Switcher->ActivateModule(vmmTasks);
    FireSwitchTimer();
    ASSERT_EQ(Runner->Loads().size(), 1u);
    // In a PIM module the preload keeps waiting, with the interval staying at 250 ms and no
    // growing delay, because waiting is not a failure.
    for (int i = 0; i < 3; ++i) {
        FirePreloadTimer();
        EXPECT_TRUE(Runner->Preloads().empty());
        EXPECT_TRUE(PreloadTimer.Active());
        EXPECT_EQ(PreloadTimer.Interval, 250);
    }
    FinishLoad(Runner->Loads()[0], Snapshot("aufgaben"));
    Switcher->ActivateModule(vmmMail);
    FirePreloadTimer();
    ASSERT_EQ(Runner->Preloads().size(), 1u);
    // The tasks frame holds newer data of its own: that part of the snapshot is not kept.
    FinishPreload(Runner->Preloads()[0], Snapshot("vorab"));
    EXPECT_FALSE(Switcher->FPimPreloadReady[vmmTasks]);
    EXPECT_TRUE(Switcher->FPimPreloadSnapshot.Tasks.empty());
    EXPECT_TRUE(Switcher->FPimPreloadReady[vmmNotes]);
    // With every module loaded, a further preload request starts nothing.
    for (TVelmoraModule module : { vmmCalendar, vmmContacts, vmmNotes })
        Switcher->ActivateModule(module);
    // Set by hand, because all four modules now have their data: tasks from its own load, the
    // others from the preload. The start has to notice this and clear the request without creating
    // a job.
    Switcher->FPimPreloadPending = true;
    Switcher->StartPimPreload();
    EXPECT_EQ(Runner->Preloads().size(), 1u);
    EXPECT_FALSE(Switcher->FPimPreloadPending);
}

TEST_F(ModuleSwitching, ASynchronisationWithPimDataReloadsTheActiveFrameAndPreloadsAfterTheNextSwitchToMail)
{
    FirstShow();
    Switcher->ActivateModule(vmmTasks);
    FireSwitchTimer();
    FinishLoad(Runner->Loads()[0], Snapshot("erst"));
    ASSERT_TRUE(Switcher->FModuleDataLoaded[vmmTasks]);
    // Stopped by hand, so that an armed preload timer further down can only come from the steps
    // that follow.
    PreloadTimer.Stop();

    Switcher->PimDataChanged();
    for (TVelmoraModule module : { vmmCalendar, vmmContacts, vmmTasks, vmmNotes })
        EXPECT_FALSE(Switcher->FModuleDataLoaded[module]);
    EXPECT_EQ(SwitchTimer.Interval, 25);
    FireSwitchTimer();
    ASSERT_EQ(Runner->Loads().size(), 2u);
    EXPECT_EQ(Runner->Loads()[1]->Load->Module, vmmTasks);
    FinishLoad(Runner->Loads()[1], Snapshot("neu"));
    EXPECT_EQ(Host.Data[vmmTasks], "neu");
    // The preload is not armed while the user stays in the tasks; the switch to mail does that.
    EXPECT_FALSE(PreloadTimer.Active());

    Switcher->ActivateModule(vmmMail);
    FirePreloadTimer();
    EXPECT_EQ(Runner->Preloads().size(), 1u);
}

TEST_F(ModuleSwitching, ALoadRequestOfAFrameWaitsLongerForTypedSearches)
{
    FirstShow();
    // Contacts and notes wait 250 ms because their requests can follow each key typed in a search;
    // calendar and tasks wait just 25 ms.
    struct TCase {
        TVelmoraModule Module;
        int32_t Delay;
    } cases[] = { { vmmContacts, 250 }, { vmmNotes, 250 }, { vmmCalendar, 25 }, { vmmTasks, 25 } };
    for (const TCase& test : cases) {
        Switcher->ActivateModule(test.Module);
        // Read after the switch, so the difference of one comes from the request alone. The new
        // generation makes results of jobs started earlier outdated.
        int64_t generation = Switcher->FPimDataGeneration;
        Switcher->ModuleDataLoadRequested(test.Module);
        EXPECT_EQ(SwitchTimer.Interval, test.Delay) << test.Module;
        EXPECT_TRUE(Switcher->FModuleDataPending);
        EXPECT_TRUE(Switcher->FPimPreloadPending);
        EXPECT_EQ(Switcher->FPimDataGeneration, generation + 1);
    }
    // Requests within the delay lead to one load.
    Switcher->ModuleDataLoadRequested(vmmTasks);
    Switcher->ModuleDataLoadRequested(vmmTasks);
    FireSwitchTimer();
    // The timer was not fired in the loop either, so all six requests together end in this single
    // load, for the module shown last.
    EXPECT_EQ(Runner->Loads().size(), 1u);
}

TEST_F(ModuleSwitching, ModulesWithoutAFrameAreShownButNeverLoaded)
{
    Host.Frames = { true, false, false, false, false };
    FirstShow();
    FirePreloadTimer();
    EXPECT_TRUE(Runner->Preloads().empty());
    // With no PIM frame to fill, the request is dropped instead of being polled for ever.
    EXPECT_FALSE(Switcher->FPimPreloadPending);
    for (TVelmoraModule module : { vmmCalendar, vmmContacts, vmmTasks, vmmNotes }) {
        Switcher->ActivateModule(module);
        EXPECT_EQ(Host.Shown, module);
        // The module is shown and gets its ribbon, but without a frame there is nothing to take
        // data, so no load becomes pending.
        EXPECT_FALSE(Switcher->FModuleDataPending);
        FireSwitchTimer();
        EXPECT_EQ(Host.Ribbons.back(), module);
    }
    EXPECT_TRUE(Runner->Jobs.empty());
    EXPECT_EQ(Host.Status, "unverändert");
}

TEST_F(ModuleSwitching, ResultsDuringTheShutdownAreDroppedAndTheJobsFreedAtTheEnd)
{
    FirstShow();
    FirePreloadTimer();
    // The preload started in mail is still running, so a load and a preload exist side by side
    // when the shutdown begins.
    Switcher->ActivateModule(vmmNotes);
    FireSwitchTimer();
    TFakeJob* preload = Runner->Preloads()[0];
    TFakeJob* load = Runner->Loads()[0];
    Host.Shutting = true;
    Switcher->BeginShutdown();
    EXPECT_TRUE(preload->Terminated);
    EXPECT_FALSE(Switcher->FPimPreloadPending);
    EXPECT_FALSE(SwitchTimer.Active());
    // Beginning the shutdown does not wait: the load still counts as running, and the caller can
    // ask until both jobs have ended.
    EXPECT_TRUE(Switcher->ModuleLoadRunning());
    FinishLoad(load, Snapshot("spät"));
    // During the shutdown a result is discarded without releasing its job; that is left to the
    // destructor.
    EXPECT_FALSE(load->Released);
    EXPECT_EQ(Host.Data.count(vmmNotes), 0u);
    EXPECT_FALSE(Switcher->ModuleLoadRunning());
    EXPECT_TRUE(Switcher->PimPreloadRunning());
    // The destructor releases both jobs, the finished load and the preload that never reported
    // back. Their flags can still be read because the fixture owns the objects.
    Switcher.reset();
    EXPECT_TRUE(load->Released);
    EXPECT_TRUE(preload->Released);
}

}
