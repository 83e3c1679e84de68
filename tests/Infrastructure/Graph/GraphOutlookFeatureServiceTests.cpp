// The Outlook feature service over the real Graph provider session (through the session
// factory, with the account's OAuth token from the vault) against the fake Graph, with the
// Outlook-feature repository in a real store file.

#include "GraphTestSupport.h"

#include "../../Application/Mocks/MockAccountRepository.h"
#include "../../Application/Mocks/MockOutlookProviderSession.h"
#include "../Mail/MailStoreFixture.h"
#include "../Net/MemoryVault.h"
#include "Application/Outlook/OneNoteExport.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Infrastructure/Graph/GraphOutlookSession.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include <gmock/gmock.h>

namespace Velmora::Infrastructure {
namespace {

using namespace Domain;
using nlohmann::json;
using ::testing::_;
using ::testing::NiceMock;

// The path is given without its version prefix: "me/x" is scripted as "/v1.0/me/x". AAnswer is
// served as a JSON document, so an answer that is not JSON needs an entry of its own, as the group
// page in ScriptRefresh has.
json FeatureEntry(const std::string& APath, const json& AAnswer)
{
    return { { "path", "/v1.0/" + APath }, { "json", AAnswer }, { "times", 0 } };
}

// Only the account repository is mocked. The service asks it for the account and its settings,
// opens a session through the factory with the token in Vault, and writes what it reads to
// Feature. The tests read the same Feature object to see what was stored.
class GraphOutlookFeatureServiceTest : public Testing::GraphFakeTest {
protected:
    void SetUp() override
    {
        Testing::GraphFakeTest::SetUp();
        // The base set-up can skip the test. Returning here leaves Feature and Service null, which
        // is harmless because googletest does not run the body of a test skipped in SetUp.
        if (IsSkipped())
            return;
        // The id comes from the store, so the capability, group and message rows written later
        // belong to an account that exists in the same database.
        Account.Id = Store.AddAccount("Cloud", "Office365", 30);
        Account.Provider = "Office365";
        Account.EmailAddress = "kim@contoso.test";
        Account.IsEnabled = true;
        // The token goes into Vault, and the settings returned here lead the session factory to
        // it. The service itself is never handed "tok-1".
        Settings = Testing::StoreGraphToken(Vault, "graph-key", "tok-1");
        Settings.AccountId = Account.Id;
        // Both lambdas read the fixture's members when they are called, not now. A test can
        // therefore change Settings after SetUp and the service sees the change on its next call.
        ON_CALL(*Accounts, GetAccounts()).WillByDefault([this] { return std::vector<TMailAccount> { Account }; });
        ON_CALL(*Accounts, TryGetSettings(_, _)).WillByDefault([this](const Core::TEntityId& AId, TMailAccountSettings& ASettings) {
            ASettings = Settings;
            return AId == Account.Id;
        });
        // The feature repository works on the connection owned by Store, so Store has to outlive
        // it.
        Feature = TSqliteOutlookFeatureRepository::Create(&Store.Connection());
        // The six null collaborators are not needed by the calls these tests make. The factory
        // gets the same vault that holds the token.
        Service = std::make_unique<Application::TOutlookFeatureService>(Accounts, Vault, Feature, Store.Repository, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, Application::TAttachmentRootResolver(), MakeOutlookSessionFactory(Vault));
    }

    // Answers for every read of a refresh: two rules, one group with empty content, the
    // label catalogues.
    void ScriptRefresh(const json& AGroupPage, const json& ARetention)
    {
        // A string as AGroupPage is sent as the raw body, anything else as JSON. That lets a test
        // serve an HTML error page where the service expects a list.
        json script = json::array({
            FeatureEntry("me/mailFolders/inbox/messageRules", { { "value", json::array({ { { "id", "r1" }, { "displayName", "Eins" } } }) } }),
            { { "path", "/v1.0/me/memberOf/microsoft.graph.group" }, { "times", 0 },
                { AGroupPage.is_string() ? "body" : "json", AGroupPage } },
            FeatureEntry("security/labels/retentionLabels", ARetention),
            FeatureEntry("security/dataSecurityAndGovernance/sensitivityLabels", { { "value", json::array({ { { "id", "s1" } } }) } }),
        });
        // These paths are fixed to the group id g1, so a scripted group page should use that id
        // for its content requests to find an answer.
        for (const char* part : { "members", "owners", "conversations", "events", "drive/root/children" })
            script.push_back(FeatureEntry(std::string("groups/g1/") + part, { { "value", json::array() } }));
        Script(script);
    }
    // A missing row is reported with ADD_FAILURE because the ASSERT macros cannot be used in a
    // function that returns a value. The caller goes on with a default capability.
    TOutlookCapability Capability(TOutlookFeature AFeature)
    {
        for (const TOutlookCapability& capability : Feature->GetCapabilities(Account.Id))
            if (capability.Feature == AFeature)
                return capability;
        ADD_FAILURE() << "no capability " << AFeature;
        return {};
    }

    // Members are destroyed in reverse order, so Service and Feature are gone before Store closes
    // the connection they use. Keep Store declared ahead of them.
    MailStoreTesting::TMailStore Store;
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    std::shared_ptr<NiceMock<Application::Testing::MockAccountRepository>> Accounts
        = std::make_shared<NiceMock<Application::Testing::MockAccountRepository>>();
    std::shared_ptr<TSqliteOutlookFeatureRepository> Feature;
    std::unique_ptr<Application::TOutlookFeatureService> Service;
    TMailAccount Account;
    TMailAccountSettings Settings;
};

// One refresh has to bring three outcomes side by side: a feature the account type does not
// support, a request refused with 403, and lists that are read and stored.
TEST_F(GraphOutlookFeatureServiceTest, RefreshStoresWhatGraphAnswersAndClassifiesTheFailures)
{
    // The retention catalogue is refused (scripted first, so it wins over the refresh's answer).
    Script(json::array({ { { "path", "/v1.0/security/labels/retentionLabels" }, { "status", 403 },
        { "json", { { "error", { { "code", "Forbidden" }, { "message", "AccessDenied for labels" } } } } } } }));
    ScriptRefresh({ { "value", json::array({ { { "id", "g1" }, { "displayName", "Vertrieb" }, { "mailEnabled", true } } }) } },
        json::object());
    Service->RefreshAccount(Account.Id);

    // Failed and unsupported features have rows too: the delegates and retention labels checked
    // below are found in this same list.
    EXPECT_EQ(Feature->GetCapabilities(Account.Id).size(), 38u);
    const TOutlookCapability delegates = Capability(ofDelegates);
    EXPECT_EQ(delegates.Availability, fvaUnavailable);
    EXPECT_EQ(delegates.Provider, "microsoft-graph");
    EXPECT_EQ(delegates.Detail, "Dieser Kontotyp unterst\xC3\xBCtzt die Verwaltung von Stellvertretungen nicht.");
    const TOutlookCapability retention = Capability(ofRetentionLabels);
    EXPECT_EQ(retention.Availability, fvaAccessDenied);
    // Only a part of the detail is compared: Graph's own message has to survive in it, whatever
    // text is put around it.
    EXPECT_NE(retention.Detail.find("AccessDenied for labels"), std::string::npos) << retention.Detail;
    EXPECT_EQ(Capability(ofSensitivityLabels).Availability, fvaReadOnly); // the session's own row stays
    // The size is asserted rather than expected, so that the index access below cannot run on an
    // empty list.
    ASSERT_EQ(Feature->GetServerRules(Account.Id).size(), 1u);
    ASSERT_EQ(Feature->GetGroups(Account.Id).size(), 1u);
    EXPECT_EQ(Feature->GetGroups(Account.Id)[0].DisplayName, "Vertrieb");
    EXPECT_EQ(Feature->GetLabels(Account.Id, clkSensitivity).size(), 1u);
    // The token set up in the vault has to reach each request, whichever step of the refresh sent
    // it.
    for (const json& record : Requests())
        EXPECT_EQ(record["headers"]["authorization"], "Bearer tok-1");
}

// The stored groups are never replaced by a truncated list: an unreadable group page
// fails the groups step, which is recorded as a capability, and the groups of the last
// good refresh stay.
TEST_F(GraphOutlookFeatureServiceTest, UnreadableGroupPageKeepsTheStoredGroups)
{
    ScriptRefresh({ { "value", json::array({ { { "id", "g1" }, { "displayName", "Vertrieb" }, { "mailEnabled", true } } }) } },
        json::object());
    // The first refresh is the good one; it stores the group that the second must not remove.
    Service->RefreshAccount(Account.Id);
    ASSERT_EQ(Feature->GetGroups(Account.Id).size(), 1u);

    // Entries scripted earlier win, so the good group page has to go before the unreadable one is
    // scripted.
    FGraph->Reset();
    // The 502 stands only in the text. No error status is scripted, so the step has to fail on the
    // content of the page.
    ScriptRefresh("<html>502 Bad Gateway</html>", json::object());
    Service->RefreshAccount(Account.Id);
    ASSERT_EQ(Feature->GetGroups(Account.Id).size(), 1u);
    EXPECT_EQ(Feature->GetGroups(Account.Id)[0].ServerId, "g1");
    const TOutlookCapability groups = Capability(ofMicrosoft365Groups);
    // An unreadable answer counts as unavailable, whereas the 403 in the test above counts as
    // access denied.
    EXPECT_EQ(groups.Availability, fvaUnavailable);
    EXPECT_EQ(groups.Detail, "Microsoft Graph lieferte keine Microsoft-365-Gruppen.");
    // The steps after the groups still ran.
    EXPECT_EQ(Feature->GetLabels(Account.Id, clkSensitivity).size(), 1u);
}

TEST_F(GraphOutlookFeatureServiceTest, RoamingSettingsArePublishedNowhereAndPullFindsNone)
{
    // A stored quick step gives publishing something to send, and later shows that a pull without
    // a result leaves the local steps alone.
    TOutlookQuickStep step;
    step.Id = Core::NewEntityId();
    step.AccountId = Account.Id;
    step.Name = "Ablage";
    step.ActionsJson = R"([{"type":"archive"}])";
    Feature->SaveQuickStep(step);
    // An exception of another type is not caught here and fails the test. The line after the call
    // is reached only if publishing returns normally.
    try {
        Service->PublishRoamingSettings(Account.Id);
        ADD_FAILURE() << "published";
    } catch (const Core::ENotSupportedException& error) {
        EXPECT_STREQ(error.what(), "Microsoft Graph v1.0 does not expose a stable mailbox roaming-settings store.");
    }
    // The count of 9 is a leftover value: the pull has to reset the result even when it finds
    // nothing, or the comparison with an empty result fails.
    TOutlookRoamingResult result;
    result.QuickStepCount = 9;
    EXPECT_FALSE(Service->PullRoamingSettings(Account.Id, result));
    EXPECT_EQ(result, TOutlookRoamingResult {});
    EXPECT_EQ(Feature->GetQuickSteps(Account.Id).size(), 1u);
    EXPECT_CALL(*Accounts, SaveAccount(_, _)).Times(0);
    // Neither call asked Graph: publishing is refused and pulling answers false without a request.
    EXPECT_TRUE(Requests().empty());

    // The offline check comes before the provider is asked. Publishing now raises
    // EInvalidOperation instead of the ENotSupportedException seen above, and pulling raises
    // instead of returning false.
    Feature->SetWorkOffline(true);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service->PublishRoamingSettings(Account.Id); }),
        "Work Offline is active. Roaming settings cannot be published.");
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service->PullRoamingSettings(Account.Id, result); }),
        "Work Offline is active. Roaming settings cannot be downloaded.");
}

TEST_F(GraphOutlookFeatureServiceTest, OneNotePageIsBuiltFromTheStoredMessageWhenTheRecordHasNoBody)
{
    TMailMessage stored;
    stored.Id = Core::NewEntityId();
    stored.AccountId = Account.Id;
    stored.FolderId = Store.AddFolder(Account.Id, "Posteingang", mfkInbox, "inbox");
    stored.ConversationId = Core::NewEntityId();
    stored.Subject = "Angebot <Q3>";
    stored.FromName = "Anna";
    stored.FromAddress = "anna@contoso.test";
    stored.BodyText = "Zeile 1\nZeile 2";
    stored.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 6, 7, 8);
    Store.Repository->SaveMessage(stored);
    // This record has the id of the stored message but another subject and no body, like a row of
    // a message list. The service has to load the full message by its id.
    TMailMessage summary;
    summary.Id = stored.Id;
    summary.Subject = "nur die Liste";

    Script(json::array({ { { "method", "POST" }, { "path", "/v1.0/me/onenote/pages" }, { "status", 201 },
        { "json", { { "id", "page-1" }, { "links", { { "oneNoteWebUrl", { { "href", "https://onenote.test/p" } } } } } } } } }));
    const TOneNotePageResult page = Service->CreateOneNotePage(Account.Id, summary);
    EXPECT_EQ(page.ServerId, "page-1");
    // The expected title and HTML are built from the message as the store returns it, so a value
    // changed by saving and reading does not disturb the comparison.
    TMailMessage reread;
    ASSERT_TRUE(Store.Repository->TryGetMessage(stored.Id, reread));
    // A title built from the summary would carry "nur die Liste" instead of the stored subject.
    EXPECT_EQ(page.Title, Application::BuildOneNotePageTitle(reread));
    EXPECT_EQ(page.WebUrl, "https://onenote.test/p");
    const json sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"], Application::BuildOneNotePageHtml(reread));
    // The comparison above would also hold if both sides lacked the body, so its second line is
    // looked for separately.
    EXPECT_NE(sent[0]["body"].get<std::string>().find("Zeile 2"), std::string::npos);

    // Offline, even the complete record is refused, and the request count stays at the one page
    // created before.
    Feature->SetWorkOffline(true);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service->CreateOneNotePage(Account.Id, stored); }), "Work Offline is active.");
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(GraphOutlookFeatureServiceTest, SessionFactoryNeedsATokenAndAFeatureProvider)
{
    // An account that was never connected: the token service's error passes through.
    Settings.CredentialKey = "never-connected";
    // The changed key reaches the service through the mocked TryGetSettings, and the vault has no
    // token under it. The error only has to have a message; its wording belongs to the token
    // service.
    EXPECT_NE(ErrorOf([&] { Service->GetMailTips(Account.Id, "a@contoso.test"); }), "");
    EXPECT_TRUE(Requests().empty());

    auto factory = MakeOutlookSessionFactory(Vault);
    TMailAccount exchange;
    // The spaces and capitals show that the provider name is trimmed and compared without regard
    // to case: the Exchange message appears, not the one for unsupported providers.
    exchange.Provider = " EXCHANGE ";
    EXPECT_EQ(ErrorOf<Core::ENotSupportedException>([&] { factory(exchange, Settings); }),
        "The Exchange provider session is not available in this build.");
    TMailAccount imap;
    imap.Provider = "imap";
    EXPECT_EQ(ErrorOf<Core::ENotSupportedException>([&] { factory(imap, Settings); }),
        "Advanced Outlook features require Exchange or Microsoft 365.");
    bool asked = false;
    // With a second argument the same Exchange account gets a session from that callable instead
    // of the error. The flag proves that it was really asked.
    auto withExchange = MakeOutlookSessionFactory(Vault, [&](const TMailAccount&, const TMailAccountSettings&) {
        asked = true;
        return std::make_shared<NiceMock<Application::Testing::MockOutlookProviderSession>>();
    });
    EXPECT_NE(withExchange(exchange, Settings), nullptr);
    EXPECT_TRUE(asked);
}

}
}
