// The ribbon self-test of the real program on the private X display with openbox: on an
// empty profile it makes its account, adds the emoji messages, walks the mail pages, the
// four PIM modules and the backstage with a screenshot at each station and ends through
// the ordinary shutdown; a second run on the same profile adds the messages again; the
// "chevrons" scope leaves the PIM modules out.

#include "../Shell/ProgramRun.h"

#include "../../Infrastructure/Storage/SecretServiceSession.h"

#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include "WmSession.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace Velmora::UI::ShellTesting;

namespace {

class RibbonSmokeWm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!WmSession::Available())
            return;
        GBusFolder = MakeTempFolder("wm-ribbon-bus");
        GSession = std::make_unique<Velmora::Infrastructure::StorageTesting::TSecretServiceSession>(GBusFolder);
        GSession->StartKeyring(Velmora::Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        GSession.reset();
        if (!GBusFolder.empty())
            fs::remove_all(GBusFolder);
    }
    void SetUp() override
    {
        if (!WmSession::Available())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        FFolder = MakeTempFolder("wm-ribbon");
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(FFolder);
    }
    // One run on the profile of FFolder, its trace file fresh.
    int RunRibbon(const std::string& AScope, const std::string& AShots)
    {
        fs::remove(FFolder + "/trace.log");
        TProgramRun run(FFolder);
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
    // The emoji messages in the first account's inbox, read from the stored profile.
    size_t StoredEmojiMessages() const
    {
        const char* old = std::getenv("VELMORA_DATA_DIR");
        const std::string saved = old ? old : "";
        ::setenv("VELMORA_DATA_DIR", (FFolder + "/data").c_str(), 1);
        size_t count = 0;
        {
            Velmora::Infrastructure::TVelmoraContext context(Velmora::Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(),
                true, Velmora::Infrastructure::vwpAutomatic, nullptr);
            const auto accounts = context.FAccountRepository->GetAccounts();
            Velmora::Domain::TMailFolder inbox;
            if (accounts.size() == 1 && accounts[0].DisplayName == "Ribbon-Prüfkonto"
                && context.FMailRepository->TryGetFolderByKind(accounts[0].Id, Velmora::Domain::mfkInbox, inbox))
                for (const auto& message : context.FMailRepository->GetMessages(inbox.Id, ""))
                    count += message.InternetMessageId.rfind("<emoji-ribbon-smoke-", 0) == 0 ? 1 : 0;
        }
        if (old)
            ::setenv("VELMORA_DATA_DIR", saved.c_str(), 1);
        else
            ::unsetenv("VELMORA_DATA_DIR");
        return count;
    }
    static inline std::string GBusFolder;
    static inline std::unique_ptr<Velmora::Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    std::string FFolder;
    std::string FOutput;
    std::vector<std::string> FSteps;
};

}

TEST_F(RibbonSmokeWm, EveryStationIsCapturedAndASecondRunAddsTheMessagesAgain)
{
    const std::string shots = FFolder + "/shots";
    ASSERT_EQ(RunRibbon("", shots), 0) << FOutput;
    ExpectCleanTrace();
    ExpectInOrder({ "RIBBON_SMOKE_BEGIN", "DIALOG_SMOKE_ACCOUNTS_LOADED", "RIBBON_SMOKE_MAIL_BOUND", "RIBBON_SMOKE_MAIL_SWITCH_BEGIN",
        "RIBBON_SMOKE_MAIL_SWITCH_COMPLETE", "RIBBON_SMOKE_MAIL_LIST_READY", "RIBBON_SMOKE_NOTIFICATIONS_OK",
        "RIBBON_SMOKE_NAVIGATION_OK", "RIBBON_SMOKE_CALENDAR_SWITCH_BEGIN", "RIBBON_SMOKE_CALENDAR_SWITCH_COMPLETE",
        "RIBBON_SMOKE_CONTACTS_SWITCH_BEGIN", "RIBBON_SMOKE_CONTACTS_SWITCH_COMPLETE", "RIBBON_SMOKE_TASKS_SWITCH_BEGIN",
        "RIBBON_SMOKE_TASKS_SWITCH_COMPLETE", "RIBBON_SMOKE_NOTES_SWITCH_BEGIN", "RIBBON_SMOKE_NOTES_SWITCH_COMPLETE",
        "RIBBON_SMOKE_COMPLETE", "FORM_DESTROY_COMPLETE" });
    fs::file_time_type last = fs::file_time_type::min();
    for (const char* station : { "mail-start", "mail-notifications", "mail-navigation-overflow", "mail-folder", "mail-view",
             "mail-help", "calendar-start", "calendar-view", "contacts-start", "contacts-view", "tasks-start", "tasks-view",
             "notes-start", "notes-view", "mail-return", "file", "file-options" }) {
        const std::string file = shots + "/velmora-ribbon-" + station + ".png";
        const QImage image(QString::fromStdString(file));
        ASSERT_FALSE(image.isNull()) << station;
        EXPECT_GT(image.width(), 400) << station;
        const fs::file_time_type written = fs::last_write_time(file);
        EXPECT_GE(written, last) << station;
        last = written;
    }
    EXPECT_EQ(StoredEmojiMessages(), 24u);

    // The same profile: the account stays the only one, the messages come again.
    ASSERT_EQ(RunRibbon("", shots), 0) << FOutput;
    ExpectCleanTrace();
    ExpectInOrder({ "RIBBON_SMOKE_BEGIN", "RIBBON_SMOKE_COMPLETE", "FORM_DESTROY_COMPLETE" });
    EXPECT_EQ(StoredEmojiMessages(), 48u);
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
