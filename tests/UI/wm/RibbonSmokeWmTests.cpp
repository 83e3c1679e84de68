// The ribbon self-test of the real program on the private X display with openbox: on an
// empty profile it makes its account, adds the emoji messages and PIM records, walks the
// mail pages, the four PIM modules with their checks (calendar panes overlaid, pulled
// apart and detached; the mailbox selectors) and the backstage with a screenshot at each
// station and ends through the ordinary shutdown; a second run on the same profile adds
// the messages again and keeps the PIM records; the "chevrons" scope leaves the PIM
// modules out.

#include "ProgramWmFixture.h"

#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using namespace Velmora::UI::ShellTesting;

namespace {

class RibbonSmokeWm : public TProgramWmFixture {
protected:
    void SetUp() override { PrepareProgramFolder("wm-ribbon"); }
    // One run on the profile of FFolder, its trace file fresh.
    int RunRibbon(const std::string& AScope, const std::string& AShots)
    {
        fs::remove(FFolder + "/trace.log");
        TProgramRun run(FFolder);
        run.TimeoutSeconds = 180;
        run.Environment["QT_QPA_PLATFORM"] = "xcb";
        run.Environment["VELMORA_RIBBON_SMOKE_DIR"] = AShots;
        if (!AScope.empty())
            run.Environment["VELMORA_RIBBON_SMOKE_SCOPE"] = AScope;
        const int code = run.Run();
        FOutput = run.Output();
        FSteps = TraceSteps(run.TraceFile());
        return code;
    }
    void ExpectCleanTrace() const
    {
        for (const std::string& step : FSteps) {
            EXPECT_EQ(step.find("UNHANDLED_EXCEPTION="), std::string::npos) << step;
            EXPECT_EQ(step.find("SHUTDOWN_TIMEOUT_"), std::string::npos) << step;
        }
    }
    void ExpectInOrder(std::initializer_list<const char*> AMarks) const
    {
        auto from = FSteps.begin();
        for (const char* mark : AMarks) {
            const auto found = std::find(from, FSteps.end(), std::string(mark));
            ASSERT_NE(found, FSteps.end()) << mark << " missing or out of order";
            from = found + 1;
        }
    }
    struct TStoredCounts {
        size_t Accounts = 0;
        size_t EmojiMessages = 0;
        size_t Calendars = 0;
        size_t Notes = 0;
        size_t Contacts = 0;
        size_t Tasks = 0;
        std::string DefaultCalendarName;
        std::vector<std::string> AccountNames;
    };
    // Runs AWork on the profile of FFolder, opened in this process.
    void WithRibbonProfile(const std::function<void(Velmora::Infrastructure::TVelmoraContext&)>& AWork) const
    {
        const char* old = std::getenv("VELMORA_DATA_DIR");
        const std::string saved = old ? old : "";
        ::setenv("VELMORA_DATA_DIR", (FFolder + "/data").c_str(), 1);
        {
            Velmora::Infrastructure::TVelmoraContext context(Velmora::Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(),
                true, Velmora::Infrastructure::vwpAutomatic, nullptr);
            AWork(context);
        }
        if (old)
            ::setenv("VELMORA_DATA_DIR", saved.c_str(), 1);
        else
            ::unsetenv("VELMORA_DATA_DIR");
    }
    // What the runs left in the store: the emoji messages of the first account's inbox and
    // the PIM records.
    TStoredCounts StoredCounts() const
    {
        TStoredCounts counts;
        WithRibbonProfile([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
            const auto accounts = AContext.FAccountRepository->GetAccounts();
            counts.Accounts = accounts.size();
            for (const auto& account : accounts)
                counts.AccountNames.push_back(account.DisplayName);
            Velmora::Domain::TMailFolder inbox;
            if (!accounts.empty() && AContext.FMailRepository->TryGetFolderByKind(accounts[0].Id, Velmora::Domain::mfkInbox, inbox))
                for (const auto& message : AContext.FMailRepository->GetMessages(inbox.Id, ""))
                    counts.EmojiMessages += message.InternetMessageId.rfind("<emoji-ribbon-smoke-", 0) == 0 ? 1 : 0;
            counts.Calendars = AContext.FCalendarRepository->GetCalendars().size();
            // The repository raises an error while it has no default calendar.
            Velmora::Domain::TMailCalendar calendar;
            if (!AContext.FCalendarRepository->GetCalendars().empty()
                && AContext.FCalendarRepository->TryGetCalendar(AContext.FCalendarRepository->GetDefaultCalendarId(), calendar))
                counts.DefaultCalendarName = calendar.DisplayName;
            counts.Notes = AContext.FNoteRepository->GetNotes("").size();
            counts.Contacts = AContext.FContactRepository->GetContacts("").size();
            counts.Tasks = AContext.FTaskRepository->GetTasks(true).size();
        });
        return counts;
    }
    std::string FOutput;
    std::vector<std::string> FSteps;
};

}

TEST_F(RibbonSmokeWm, EveryStationIsCapturedAndASecondRunAddsTheMessagesAgain)
{
    const std::string shots = FFolder + "/shots";
    ASSERT_EQ(RunRibbon("", shots), 0) << FOutput;
    ExpectCleanTrace();
    ExpectInOrder({ "RIBBON_SMOKE_BEGIN", "DIALOG_SMOKE_ACCOUNTS_LOADED", "RIBBON_SMOKE_MAIL_BOUND",
        "RIBBON_SMOKE_PIM_CALENDAR_BEGIN", "RIBBON_SMOKE_PIM_NOTES_BEGIN", "RIBBON_SMOKE_PIM_CONTACTS_BEGIN",
        "RIBBON_SMOKE_PIM_TASKS_BEGIN", "RIBBON_SMOKE_PIM_SEEDED", "RIBBON_SMOKE_MAIL_SWITCH_BEGIN",
        "RIBBON_SMOKE_MAIL_SWITCH_COMPLETE", "RIBBON_SMOKE_MAIL_LIST_READY", "RIBBON_SMOKE_NOTIFICATIONS_OK",
        "RIBBON_SMOKE_NAVIGATION_OK", "RIBBON_SMOKE_CALENDAR_SWITCH_BEGIN", "RIBBON_SMOKE_CALENDAR_SWITCH_COMPLETE",
        "RIBBON_SMOKE_CONTACTS_SWITCH_BEGIN", "RIBBON_SMOKE_CONTACTS_SWITCH_COMPLETE", "RIBBON_SMOKE_TASKS_SWITCH_BEGIN",
        "RIBBON_SMOKE_TASKS_SWITCH_COMPLETE", "RIBBON_SMOKE_NOTES_SWITCH_BEGIN", "RIBBON_SMOKE_NOTES_SWITCH_COMPLETE",
        "RIBBON_SMOKE_COMPLETE", "FORM_DESTROY_COMPLETE" });
    fs::file_time_type last = fs::file_time_type::min();
    for (const char* station : { "mail-start", "mail-notifications", "mail-navigation-overflow", "mail-folder", "mail-view",
             "mail-help", "calendar-start", "calendar-overlay", "calendar-detached", "calendar-view", "contacts-start",
             "contacts-view", "tasks-start", "tasks-view", "notes-start", "notes-view", "mail-return", "file", "file-options" }) {
        const std::string file = shots + "/velmora-ribbon-" + station + ".png";
        const QImage image(QString::fromStdString(file));
        ASSERT_FALSE(image.isNull()) << station;
        EXPECT_GT(image.width(), 400) << station;
        const fs::file_time_type written = fs::last_write_time(file);
        EXPECT_GE(written, last) << station;
        last = written;
    }
    TStoredCounts counts = StoredCounts();
    EXPECT_EQ(counts.Accounts, 1u);
    EXPECT_EQ(counts.AccountNames, std::vector<std::string> { "Ribbon-Prüfkonto" });
    EXPECT_EQ(counts.EmojiMessages, 24u);
    EXPECT_EQ(counts.Calendars, 11u);
    EXPECT_EQ(counts.Notes, 6u);
    EXPECT_EQ(counts.Contacts, 6u);
    EXPECT_EQ(counts.Tasks, 8u);

    // The same profile: the account stays the only one, the messages come again.
    ASSERT_EQ(RunRibbon("", shots), 0) << FOutput;
    ExpectCleanTrace();
    ExpectInOrder({ "RIBBON_SMOKE_BEGIN", "RIBBON_SMOKE_COMPLETE", "FORM_DESTROY_COMPLETE" });
    counts = StoredCounts();
    EXPECT_EQ(counts.Accounts, 1u);
    EXPECT_EQ(counts.EmojiMessages, 48u);
    EXPECT_EQ(counts.Calendars, 11u);
    EXPECT_EQ(counts.Notes, 6u);
    EXPECT_EQ(counts.Contacts, 6u);
    EXPECT_EQ(counts.Tasks, 8u);
}

TEST_F(RibbonSmokeWm, TheChevronScopeGoesFromTheMailPagesToTheBackstage)
{
    const std::string shots = FFolder + "/shots";
    ASSERT_EQ(RunRibbon("  CHEVRONS ", shots), 0) << FOutput;
    ExpectCleanTrace();
    ExpectInOrder({ "RIBBON_SMOKE_NAVIGATION_OK", "RIBBON_SMOKE_COMPLETE", "FORM_DESTROY_COMPLETE" });
    for (const char* skipped : { "RIBBON_SMOKE_CALENDAR_SWITCH_BEGIN", "RIBBON_SMOKE_CONTACTS_SWITCH_BEGIN",
             "RIBBON_SMOKE_TASKS_SWITCH_BEGIN", "RIBBON_SMOKE_NOTES_SWITCH_BEGIN" })
        EXPECT_EQ(std::find(FSteps.begin(), FSteps.end(), std::string(skipped)), FSteps.end()) << skipped;
    EXPECT_TRUE(FileExists(shots + "/velmora-ribbon-mail-help.png"));
    EXPECT_TRUE(FileExists(shots + "/velmora-ribbon-file-options.png"));
    EXPECT_FALSE(FileExists(shots + "/velmora-ribbon-calendar-start.png"));
}

TEST_F(RibbonSmokeWm, AProfileWithoutADefaultCalendarGetsTheLocalAccountAndItsCalendarFirst)
{
    // An account of its own with its folders, and no calendar at all.
    WithRibbonProfile([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        Velmora::Domain::TMailAccount account;
        account.Id = Velmora::Core::NewEntityId();
        account.DisplayName = "Kim";
        account.EmailAddress = "kim@selftest.velmora.invalid";
        account.Provider = "local";
        account.IsDefault = true;
        Velmora::Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        AContext.FAccountRepository->SaveAccount(account, settings);
        AContext.FAccountRepository->EnsureStandardFolders(account.Id);
    });
    ASSERT_EQ(StoredCounts().Calendars, 0u);
    ASSERT_EQ(RunRibbon("chevrons", FFolder + "/shots"), 0) << FOutput;
    ExpectCleanTrace();
    const TStoredCounts counts = StoredCounts();
    EXPECT_EQ(counts.Accounts, 2u);
    EXPECT_NE(std::find(counts.AccountNames.begin(), counts.AccountNames.end(), "Lokales IMAP-Testkonto"), counts.AccountNames.end());
    EXPECT_EQ(counts.DefaultCalendarName, "Kalender");
    EXPECT_EQ(counts.Calendars, 11u);
    // The messages go to the profile's own first account, Kim's inbox.
    EXPECT_EQ(counts.AccountNames.front(), "Kim");
    EXPECT_EQ(counts.EmojiMessages, 24u);
}
