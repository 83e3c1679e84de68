// The folder dialog's permissions against the scripted EWS server: "Aktualisieren" reads
// the folder's permission set, "OK" publishes the edited set and the cache then holds what
// the server answers; without changes "OK" calls no server, and a failed publish keeps the
// dialog open with its changes.

#include "UI/Views/UiLocalization.h"
#include "../../Shell/ShellStoreFixture.h"
#include "../../../Infrastructure/Net/TestPeers.h"

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Dialogs/Folder/FolderDialog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <nlohmann/json.hpp>

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;
namespace FolderEwsPeers = Velmora::Infrastructure::Testing;

namespace {

// The set the server starts with: everyone else may read the folder.
constexpr const char* FolderEwsReviewerSet
    = "<t:PermissionSet xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><t:Permissions><t:Permission>"
      "<t:UserId><t:DistinguishedUser>Default</t:DistinguishedUser></t:UserId><t:CanCreateItems>false</t:CanCreateItems>"
      "<t:CanCreateSubFolders>false</t:CanCreateSubFolders><t:IsFolderOwner>false</t:IsFolderOwner>"
      "<t:IsFolderVisible>true</t:IsFolderVisible><t:IsFolderContact>false</t:IsFolderContact><t:EditItems>None</t:EditItems>"
      "<t:DeleteItems>None</t:DeleteItems><t:ReadItems>FullDetails</t:ReadItems><t:PermissionLevel>Reviewer</t:PermissionLevel>"
      "</t:Permission></t:Permissions></t:PermissionSet>";

// Runs one scripted server for the whole suite, with certificates, port and account in static
// members, and gives each test a freshly reset mailbox and a new dialog. Tests steer the server
// through Control() and read back through Operations() which calls reached it, so they can check
// the traffic as well as what the dialog shows.
class FolderPermissionEws : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        // The level names are the German texts: no catalogue an earlier test loaded speaks here.
        FinalizeLocalization();
        // The base class sets up the profile whose database is opened below, so it has to come
        // first.
        TShellStoreTest::SetUpTestSuite();
        GFolderEwsFolder = std::make_unique<FolderEwsPeers::TTempFolder>();
        GFolderEwsPki = std::make_unique<FolderEwsPeers::TTestPki>(GFolderEwsFolder->Path());
        FolderEwsPeers::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = { "localhost" };
        request.IpAddresses = { "127.0.0.1" };
        const FolderEwsPeers::TTestIdentity identity = GFolderEwsPki->Issue("ews", request);
        // The test authority is placed as cacert.pem in the folder that SetUp later names as the
        // TLS program folder, which lets the client verify the server's certificate.
        FolderEwsPeers::WriteFile(GFolderEwsFolder->File("cacert.pem"), FolderEwsPeers::ReadFile(GFolderEwsPki->CaFile()));
        GFolderEwsPort = FolderEwsPeers::FreeLoopbackPort();
        GFolderEwsServer = std::make_unique<FolderEwsPeers::TPeerProcess>(std::vector<std::string> { "/usr/bin/python3",
                                                                              VELMORA_TEST_DATA_DIR "/../Infrastructure/peers/ews_server.py",
                                                                              std::to_string(GFolderEwsPort), identity.CertFile, identity.KeyFile },
            GFolderEwsFolder->File("ews.log"));
        // Only recorded here; SetUp asserts it, so each test reports a server that did not start
        // instead of failing later on its first request.
        GFolderEwsStarted = GFolderEwsServer->WaitForPort(GFolderEwsPort);
        // A context for this function alone. It writes the account and its secret and is gone
        // before the tests open their own on the same database.
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Team";
        account.EmailAddress = "team@example.test";
        account.Provider = "exchange";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = "https://127.0.0.1:" + std::to_string(GFolderEwsPort) + "/EWS/Exchange.asmx";
        settings.OutgoingHost = settings.IncomingHost;
        settings.IncomingUser = "team";
        // The new account id in the key keeps this secret apart from one an earlier run may have
        // stored.
        settings.CredentialKey = "velmora-test-folder-permissions-" + account.Id;
        context.FAccountRepository->SaveAccount(account, settings);
        context.FCredentialVault->StoreSecret(settings.CredentialKey, "geheim");
        // The ids are kept for the suite, so each test works on the same account and stores its
        // folder under the same id.
        GFolderEwsAccount = account.Id;
        GFolderEwsFolderId = Core::NewEntityId();
    }
    // The server process ends before the folder with its certificate, key and log goes, and the
    // base class comes last.
    static void TearDownTestSuite()
    {
        GFolderEwsServer.reset();
        GFolderEwsPki.reset();
        GFolderEwsFolder.reset();
        TShellStoreTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing below runs
        // against a missing server.
        ASSERT_TRUE(GFolderEwsStarted);
        // Has to precede the first Control() call, which already goes over TLS and needs the test
        // authority.
        Infrastructure::SetTlsProgramFolder(GFolderEwsFolder->Path());
        // The reset comes before the configuration and the mailbox, which it would otherwise wipe.
        // Each test also counts its operations from here.
        Control("/__reset");
        // The name and password are those stored with the account in SetUpTestSuite; they have to
        // stay the same in both places.
        Control("/__config", { { "auth", "basic" }, { "user", "team" }, { "password", "geheim" } });
        // The id of this folder has to equal FFolder.ServerId below, as that is how the client's
        // requests find it.
        Control("/__mailbox",
            { { "folders", nlohmann::json::array({ { { "id", "fld-team" }, { "name", "Team" }, { "permissions", FolderEwsReviewerSet } } }) },
                { "messages", nlohmann::json::array() } });
        FContext->FOutlookFeatureRepository->SetWorkOffline(false);
        FFolder.Id = GFolderEwsFolderId;
        FFolder.AccountId = GFolderEwsAccount;
        FFolder.DisplayName = "Team";
        FFolder.Kind = Domain::mfkCustom;
        FFolder.ServerId = "fld-team";
        FContext->FMailRepository->SaveFolder(FFolder);
        // The folder id is shared by all tests, so permissions cached by the test before would
        // show up here unless they are cleared.
        FContext->FOutlookFeatureRepository->ReplacePermissions(FFolder.Id, {});
        FDialog = std::make_unique<TVelFolderDialog>();
        FDialog->Bind(FContext.get());
    }
    void TearDown() override
    {
        FDialog.reset();
        // The TLS folder is a global setting and points into this suite's temporary folder, so it
        // is reset for whatever runs next.
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    // Talks to the server's control paths: the log is read with GET, all else is sent as a JSON
    // POST. An empty answer becomes an empty object, and text that is not JSON gives a discarded
    // value instead of an exception.
    static nlohmann::json Control(const std::string& APath, const nlohmann::json& ABody = nlohmann::json::object())
    {
        Infrastructure::THttpRequest request;
        request.Method = APath == "/__log" ? "GET" : "POST";
        request.Url = "https://127.0.0.1:" + std::to_string(GFolderEwsPort) + APath;
        if (request.Method == "POST")
            request.Body = Infrastructure::THttpBody::FromBytes(ABody.dump());
        const Infrastructure::THttpResponse response = Infrastructure::ExecuteHttpRequest(request);
        return nlohmann::json::parse(response.Body.empty() ? "{}" : response.Body, nullptr, false);
    }
    // Lists the logged operations in the order they arrived, so a comparison checks their sequence
    // and that nothing extra was sent.
    static std::vector<std::string> Operations()
    {
        std::vector<std::string> operations;
        // Without the operation's name: the server's answers that ask for the password.
        for (const nlohmann::json& entry : Control("/__log"))
            if (entry.value("operation", "") != "?")
                operations.push_back(entry.value("operation", ""));
        return operations;
    }
    std::vector<std::string> ListTexts() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < FDialog->PermissionList()->count(); ++i)
            texts.push_back(FDialog->PermissionList()->item(i)->text().toStdString());
        return texts;
    }
    // Waits for the dialog's server task; the answer it posted before it ended is then
    // delivered on this thread.
    bool WaitForPermissionTask()
    {
        // The end of the task and the arrival of its answer are two events: the first is polled
        // for, the second delivered by the next line. A timeout or a dialog still marked busy
        // makes the result false.
        const bool ended = ProcessUntil([this] { return !FDialog->PermissionTaskRunning(); });
        QCoreApplication::sendPostedEvents();
        return ended && !FDialog->PermissionsBusy();
    }
    // Adds the address through the same pick the user would use and raises the new entry, which is
    // the selected one, to Editor.
    void AddEditor(const std::string& AAddress)
    {
        // The address is captured by value because the callback stays in the dialog after this
        // function has returned.
        FDialog->FPickAddresses = [AAddress](std::string& ATo) {
            ATo = AAddress;
            return true;
        };
        FDialog->AddPermissionButtonClick();
        FDialog->PermissionLevelCombo()->setCurrentIndex(Domain::oplEditor);
        emit FDialog->PermissionLevelCombo()->activated(Domain::oplEditor);
    }

    static inline std::unique_ptr<FolderEwsPeers::TTempFolder> GFolderEwsFolder;
    static inline std::unique_ptr<FolderEwsPeers::TTestPki> GFolderEwsPki;
    static inline std::unique_ptr<FolderEwsPeers::TPeerProcess> GFolderEwsServer;
    static inline uint16_t GFolderEwsPort = 0;
    static inline bool GFolderEwsStarted = false;
    static inline Core::TEntityId GFolderEwsAccount;
    static inline Core::TEntityId GFolderEwsFolderId;
    Domain::TMailFolder FFolder;
    std::unique_ptr<TVelFolderDialog> FDialog;
};

// Follows one edited set all the way round: read from the server, changed, published, read back
// into the cache and shown by a second dialog.
TEST_F(FolderPermissionEws, RefreshReadsTheServersSetAndOkPublishesTheEditedOne)
{
    FDialog->BeginEdit(FFolder);
    ASSERT_TRUE(FDialog->PermissionsTabVisible());
    // The cache was emptied in SetUp, and opening the dialog does not fetch by itself, so the list
    // is empty until the refresh.
    EXPECT_TRUE(FDialog->Permissions().empty());
    FDialog->RefreshPermissionsButtonClick();
    ASSERT_TRUE(WaitForPermissionTask());
    EXPECT_EQ(FDialog->PermissionStatusLabel()->text().toStdString(), "Berechtigungen sind aktuell.");
    ASSERT_EQ(FDialog->Permissions().size(), 1u);
    EXPECT_EQ(FDialog->Permissions()[0].UserAddress, "Default");
    EXPECT_EQ(FDialog->Permissions()[0].Level, Domain::oplReviewer);

    AddEditor("Anna Berg <anna@example.test>");
    // Clears the result so that the checks below can tell an open dialog, 0, from an accepted one.
    FDialog->setResult(0);
    FDialog->SaveButtonClick();
    // The publish runs on the pool: until its answer is here the dialog takes no input,
    // does not close and starts nothing else.
    EXPECT_TRUE(FDialog->PermissionsBusy());
    EXPECT_FALSE(FDialog->isEnabled());
    FDialog->reject();
    FDialog->SaveButtonClick();
    FDialog->RefreshPermissionsButtonClick();
    EXPECT_EQ(FDialog->result(), 0);
    ASSERT_TRUE(WaitForPermissionTask());
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_TRUE(FDialog->isEnabled());
    // One read for the refresh, one update for the publish and one read to fetch what the server
    // made of it. The second save and the refresh tried while the dialog was busy left no trace.
    EXPECT_EQ(Operations(), (std::vector<std::string> { "GetFolder", "UpdateFolder", "GetFolder" }));
    // The cache holds the server's answer after the publish, and a dialog opened later
    // shows it without asking the server.
    const std::vector<Domain::TOutlookFolderPermission> cached = FContext->FOutlookFeatureRepository->GetPermissions(FFolder.Id);
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[1].UserAddress, "anna@example.test");
    EXPECT_EQ(cached[1].Level, Domain::oplEditor);

    // A separate dialog on the same context has none of the first one's state, so what it shows
    // comes from the cache.
    TVelFolderDialog later;
    later.Bind(FContext.get());
    later.BeginEdit(FFolder);
    ASSERT_EQ(later.PermissionList()->count(), 2);
    EXPECT_EQ(later.PermissionList()->item(0)->text().toStdString(), "Default — Prüfer");
    // The entry was added as "Anna Berg", but the name is missing here: the cache holds the
    // server's answer, not the text of the pick.
    EXPECT_EQ(later.PermissionList()->item(1)->text().toStdString(), "anna@example.test — Bearbeiter");
    EXPECT_EQ(Operations().size(), 3u);
}

// Covers both ends of the save: nothing to publish, and a publish the server turns down and later
// accepts.
TEST_F(FolderPermissionEws, OkWithoutChangesCallsNoServerAndAFailedPublishKeepsTheChanges)
{
    FDialog->BeginEdit(FFolder);
    FDialog->RefreshPermissionsButtonClick();
    ASSERT_TRUE(WaitForPermissionTask());
    FDialog->SaveButtonClick();
    // Without changes no task is started, so this wait returns at once and the dialog is already
    // accepted.
    ASSERT_TRUE(WaitForPermissionTask());
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    // The single read belongs to the refresh; OK itself added nothing.
    EXPECT_EQ(Operations(), (std::vector<std::string> { "GetFolder" }));

    // The folder is gone on the server: the publish fails, the dialog stays open on the
    // permissions page and a second "OK" tries again.
    FDialog->setResult(0);
    FDialog->BeginEdit(FFolder);
    AddEditor("bo@example.test");
    // Taking the folder away after the edit makes the server refuse the update while the dialog
    // still has a valid server id to send.
    Control("/__mailbox", { { "folders", nlohmann::json::array() }, { "messages", nlohmann::json::array() } });
    FDialog->SaveButtonClick();
    ASSERT_TRUE(WaitForPermissionTask());
    EXPECT_EQ(FDialog->result(), 0);
    EXPECT_TRUE(FDialog->PermissionsDirty());
    EXPECT_EQ(FDialog->Permissions().size(), 2u);
    // Only the start of the message is compared, as the rest gives the reason for the failure.
    EXPECT_EQ(FDialog->PermissionStatusLabel()->text().left(45).toStdString(), "Berechtigungen konnten nicht gespeichert werd");
    // The cache still has the one entry of the refresh while the dialog shows two, so the cache is
    // replaced only after a successful publish.
    EXPECT_EQ(FContext->FOutlookFeatureRepository->GetPermissions(FFolder.Id).size(), 1u);

    Control("/__mailbox",
        { { "folders", nlohmann::json::array({ { { "id", "fld-team" }, { "name", "Team" }, { "permissions", FolderEwsReviewerSet } } }) },
            { "messages", nlohmann::json::array() } });
    // The entry is not added again: the second try publishes the two entries the dialog kept.
    FDialog->SaveButtonClick();
    ASSERT_TRUE(WaitForPermissionTask());
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_FALSE(FDialog->PermissionsDirty());
    ASSERT_EQ(FContext->FOutlookFeatureRepository->GetPermissions(FFolder.Id).size(), 2u);
    EXPECT_EQ(FContext->FOutlookFeatureRepository->GetPermissions(FFolder.Id)[1].UserAddress, "bo@example.test");
}

// A publish whose dialog has moved on to another folder finishes on the server, but its
// answer neither closes the dialog nor replaces the entries shown now.
TEST_F(FolderPermissionEws, AnAnswerForTheFolderShownBeforeIsDropped)
{
    FDialog->BeginEdit(FFolder);
    AddEditor("bo@example.test");
    FDialog->setResult(0);
    FDialog->SaveButtonClick();
    // The switch below only means something while the publish is still on its way, so the test
    // stops here if it is not.
    ASSERT_TRUE(FDialog->PermissionsBusy());
    // The copy needs its own id and server id; with the same id the late answer would still belong
    // to the folder shown.
    Domain::TMailFolder other = FFolder;
    other.Id = Core::NewEntityId();
    other.DisplayName = "Privat";
    other.ServerId = "fld-privat";
    FContext->FMailRepository->SaveFolder(other);
    FDialog->BeginEdit(other);
    // Busy belongs to the folder shown, so it ends with the switch although the task of the first
    // folder may still be running. That is why the next line waits for the task as well.
    EXPECT_FALSE(FDialog->PermissionsBusy());
    ASSERT_TRUE(WaitForPermissionTask());
    // An accepted result here would mean the answer for the first folder had closed the dialog on
    // the second.
    EXPECT_EQ(FDialog->result(), 0);
    EXPECT_TRUE(FDialog->Permissions().empty());
    EXPECT_EQ(FDialog->FolderNameEdit()->text().toStdString(), "Privat");
    // The publish ran to its end, update and read back, even though nobody was waiting for it. No
    // read comes first because this test never refreshed.
    EXPECT_EQ(Operations(), (std::vector<std::string> { "UpdateFolder", "GetFolder" }));
}

}
