// The calendar module of an Internet mail account with a CalDAV URL at Radicale, over a
// real profile: the account's calendar before the first run (the one the account dialog
// makes) becomes the server's calendar, so that the sidebar shows it ticked, the module's
// new appointments go into it, and one saved before the first run reaches the server too.

#undef VELMORA_TEST_DATA_DIR
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Dav/DavPeers.h"
#include "Application/Appointments/AppointmentService.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Dialogs/Account/AccountServers.h"
#include "UI/Dialogs/Appointment/AppointmentEditor.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
using Core::TDateTime;
using Infrastructure::DavTesting::DavPassword;
using Infrastructure::DavTesting::DavUserName;

namespace {

class CalendarFrameDav : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FPeer = &Infrastructure::DavTesting::SharedDavPeer(Infrastructure::DavTesting::dsRadicale);
        ASSERT_TRUE(FPeer->Started) << FPeer->Log();
        ClearServer();
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Erika Muster";
        account.EmailAddress = "erika@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.CalDavUrl = FPeer->Base() + FPeer->RootPath(DavUserName);
        settings.DavUser = DavUserName;
        settings.CredentialKey = "dav-" + account.Id;
        FContext.reset();
        {
            // As the account dialog stores an account: with a calendar of its own.
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            init.FAccountRepository->EnsureDefaultCalendar(account.Id);
            init.FCredentialVault->StoreSecret(settings.CredentialKey, DavPassword);
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        FAccount = account.Id;
        FSync = std::make_unique<Infrastructure::TDavSynchronizer>(FContext->FAccountRepository, FContext->FCredentialVault,
            FContext->FCalendarRepository, FContext->FContactRepository, FContext->FTaskRepository,
            FContext->FPimOperationRepository);
        FEditor.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
            FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    }
    void TearDown() override
    {
        FEditor.Unbind();
        FSync.reset();
        ClearServer();
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    void ClearServer()
    {
        if (FPeer != nullptr && FPeer->Started)
            for (const char* collection : { "work", "plain" })
                FPeer->Clear(DavUserName, DavPassword, collection);
    }
    void Synchronize()
    {
        FSync->SynchronizeAccount(FAccount);
        ASSERT_EQ(FSync->LastError(), "");
    }
    std::unique_ptr<TVelCalendarFrame> OpenFrame()
    {
        auto frame = std::make_unique<TVelCalendarFrame>();
        frame->resize(1300, 760);
        frame->Bind(FContext->FCalendarRepository, FContext->FAccountRepository, FContext->FMailRepository, true, DatabaseFile());
        return frame;
    }
    // A new appointment of the module, as its "Neuer Termin" makes it: in the frame's
    // calendar for new items, tomorrow at 10:00.
    Core::TEntityId NewAppointment(TVelCalendarFrame& AFrame, const std::string& ASubject)
    {
        const TDateTime tomorrow = TDateTime::Now().AddHours(24);
        const Core::TDateTimeParts day = tomorrow.Decode();
        FEditor.BeginNew(TDateTime::Encode(day.Year, day.Month, day.Day, 10, 0), AFrame.PreferredCalendarId());
        FEditor.Fields().Subject = ASubject;
        EXPECT_TRUE(FEditor.Save()) << FEditor.StatusText();
        return FEditor.Appointment().CalendarId;
    }
    std::optional<Domain::TAppointment> Stored(const std::string& ASubject)
    {
        const TDateTime now = TDateTime::Now();
        for (const Domain::TAppointment& each : FContext->FCalendarRepository->GetAppointments(now.AddHours(-48), now.AddHours(96)))
            if (each.Subject == ASubject)
                return each;
        return std::nullopt;
    }
    // The server's text of a stored appointment, unfolded, each line ended by CR LF and
    // the whole led by one.
    std::string OnServer(const std::string& ASubject)
    {
        const std::optional<Domain::TAppointment> stored = Stored(ASubject);
        if (!stored || stored->ServerId.substr(0, FPeer->Base().size()) != FPeer->Base())
            return "(not on the server: " + (stored ? stored->ServerId : std::string("not stored")) + ")";
        const Infrastructure::THttpResponse response
            = FPeer->Send(DavUserName, DavPassword, "GET", stored->ServerId.substr(FPeer->Base().size()));
        std::string out = "\n";
        for (const std::string& line : Infrastructure::UnfoldICalLines(response.Body))
            out += line + "\r\n";
        return out;
    }
    bool IsCheckedInOwnList(TVelCalendarFrame& AFrame, const Core::TEntityId& ACalendarId)
    {
        const std::string visible = ";" + AFrame.VisibleCalendarIds() + ";";
        return visible.find(";" + ACalendarId + ";") != std::string::npos;
    }

    Infrastructure::DavTesting::TDavPeer* FPeer = nullptr;
    std::unique_ptr<Infrastructure::TDavSynchronizer> FSync;
    Core::TEntityId FAccount;
    TVelAppointmentEditor FEditor;
};

}

TEST_F(CalendarFrameDav, TheServersCalendarIsTickedAndTakesTheModulesNewAppointments)
{
    // Before the first run: the module shows the account's calendar and an appointment
    // goes into it.
    std::unique_ptr<TVelCalendarFrame> frame = OpenFrame();
    const Core::TEntityId own = FContext->FCalendarRepository->GetDefaultCalendarIdForAccount(FAccount);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(NewAppointment(*frame, "Vor dem Abgleich"), own);

    Synchronize();
    frame->Refresh();
    Domain::TMailCalendar calendar;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetCalendar(frame->PreferredCalendarId(), calendar));
    EXPECT_EQ(calendar.AccountId, FAccount);
    EXPECT_EQ(calendar.ServerId.substr(0, FPeer->Base().size()), FPeer->Base()) << calendar.ServerId;
    EXPECT_TRUE(IsCheckedInOwnList(*frame, calendar.Id));
    // A module opened afresh (no stored selection) ticks it as well, and only it.
    std::unique_ptr<TVelCalendarFrame> fresh = OpenFrame();
    EXPECT_EQ(fresh->VisibleCalendarIds(), calendar.Id);
    EXPECT_EQ(fresh->PreferredCalendarId(), calendar.Id);

    // A new appointment goes to the server at once; the one saved before the first run
    // went up with that run.
    EXPECT_EQ(NewAppointment(*fresh, "Nach dem Abgleich"), calendar.Id);
    const std::string after = OnServer("Nach dem Abgleich");
    EXPECT_NE(after.find("\nSUMMARY:Nach dem Abgleich\r\n"), std::string::npos) << after;
    const std::string before = OnServer("Vor dem Abgleich");
    EXPECT_NE(before.find("\nSUMMARY:Vor dem Abgleich\r\n"), std::string::npos) << before;
    Synchronize();
    EXPECT_TRUE(FContext->FPimOperationRepository->GetPending(FAccount).empty());
    EXPECT_NE(OnServer("Vor dem Abgleich").find("\nSUMMARY:Vor dem Abgleich\r\n"), std::string::npos);
}

// The account dialog's test reaches the same server with the account's own sign-in.
TEST_F(CalendarFrameDav, TheAccountDialogsTestListsTheServersCalendars)
{
    TContextAccountServers servers(FContext.get());
    const std::vector<TAccountDavCheck> checks = servers.TestDav(FAccount);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].Calendars);
    EXPECT_EQ(checks[0].Error, "");
    EXPECT_EQ(checks[0].CollectionCount, 2);
    FContext->FCredentialVault->StoreSecret("dav-" + FAccount, "falsch");
    const std::vector<TAccountDavCheck> refused = servers.TestDav(FAccount);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].Error.find("401"), std::string::npos) << refused[0].Error;
}
