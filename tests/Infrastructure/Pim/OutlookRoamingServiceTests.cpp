// Publishing and pulling the roaming settings document through the Outlook feature
// service, over a real store file (accounts and the Outlook-feature repository) with a
// mock provider session that keeps the document as a mailbox would.

#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/Outlook/OutlookRoamingCodec.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include "../../Application/Mocks/MockCredentialVault.h"
#include "../../Application/Mocks/MockOutlookProviderSession.h"
#include "../../Application/Mocks/MockWritingTemplateRepository.h"
#include "../Mail/MailStoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::SetArgReferee;

namespace {

// Tests publishing and pulling one Exchange account's roaming document, with accounts and Outlook
// features in a real store while templates and the provider session are mocks. Publishing is
// checked by capturing the string handed to the session and comparing it with the codec's own
// output for the same lists. Pulling runs the other way: the mocked session supplies a document,
// and the tests read back the store and the account settings. Store is declared first and so
// destroyed last, because both repositories are created on a raw pointer to its connection.
class OutlookRoamingService : public ::testing::Test {
protected:
    OutlookRoamingService()
    {
        Exchange = Store.AddAccount("Firma", "Exchange", 20);
        // The settings row has to exist before Settings() is used, since that helper expects
        // TryGetSettings to succeed.
        Store.Connection().Execute("INSERT INTO account_settings(account_id) VALUES ('" + Exchange + "')");
        Store.Connection().Execute("UPDATE accounts SET email_address='kim@firma.test' WHERE id='" + Exchange + "'");
        Feature = TSqliteOutlookFeatureRepository::Create(&Store.Connection());
        Accounts = TSqliteAccountRepository::Create(&Store.Connection());
        // The last argument is the session factory. It ignores the account it is given and reads
        // Session at call time, so expectations set later inside a test act on the very object the
        // service uses.
        Service = std::make_unique<Application::TOutlookFeatureService>(Accounts,
            std::make_shared<Application::Testing::MockCredentialVault>(), Feature, Store.Repository, nullptr, nullptr,
            nullptr, nullptr, nullptr, Templates, Application::TAttachmentRootResolver(),
            [this](const TMailAccount&, const TMailAccountSettings&) { return Session; });
    }

    // Builds a step in memory only; it reaches the store through SaveQuickStep or a document
    // through the codec. Each call takes a new id, so two steps never stand for the same entity.
    TOutlookQuickStep QuickStep(const std::string& AName)
    {
        TOutlookQuickStep step;
        step.Id = Core::NewEntityId();
        step.AccountId = Exchange;
        step.Name = AName;
        step.ActionsJson = R"([{"type":"markread"}])";
        return step;
    }
    TWritingTemplate Template(TWritingTemplateKind AKind, const std::string& AName)
    {
        TWritingTemplate item;
        item.Id = Core::NewEntityId();
        item.AccountId = Exchange;
        item.Kind = AKind;
        item.Name = AName;
        item.BodyHtml = "<p>" + AName + "</p>";
        return item;
    }
    // Reads from the store on each call, so a test sees what a pull has written. A failed read is
    // reported without ending the test, and the returned settings are then just defaults.
    TMailAccountSettings Settings()
    {
        TMailAccountSettings settings;
        EXPECT_TRUE(Accounts->TryGetSettings(Exchange, settings));
        return settings;
    }

    MailStoreTesting::TMailStore Store;
    Core::TEntityId Exchange;
    std::shared_ptr<TSqliteOutlookFeatureRepository> Feature;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    std::shared_ptr<NiceMock<Application::Testing::MockWritingTemplateRepository>> Templates
        = std::make_shared<NiceMock<Application::Testing::MockWritingTemplateRepository>>();
    std::shared_ptr<NiceMock<Application::Testing::MockOutlookProviderSession>> Session
        = std::make_shared<NiceMock<Application::Testing::MockOutlookProviderSession>>();
    std::unique_ptr<Application::TOutlookFeatureService> Service;
};

}

TEST_F(OutlookRoamingService, PublishWritesTheStoredListsIntoTheMailbox)
{
    Feature->SaveQuickStep(QuickStep("Gelesen"));
    Feature->SaveQuickStep(QuickStep("Auch gelesen"));
    Feature->SetConversationIgnored(Exchange, Core::NewEntityId(), true);
    // Template() runs once, here, and Return hands back that same value on each call. The expected
    // document built further down therefore holds the same ids as the published one.
    ON_CALL(*Templates, GetTemplates(Exchange, wtkQuickPart))
        .WillByDefault(Return(std::vector<TWritingTemplate> { Template(wtkQuickPart, "Gruss") }));
    ON_CALL(*Templates, GetTemplates(Exchange, wtkStationery))
        .WillByDefault(Return(std::vector<TWritingTemplate> { Template(wtkStationery, "Briefpapier") }));
    std::string document;
    EXPECT_CALL(*Session, SetRoamingSettings(_)).WillOnce(SaveArg<0>(&document));

    const TOutlookRoamingResult result = Service->PublishRoamingSettings(Exchange);
    EXPECT_EQ(result.AccountId, Exchange);
    EXPECT_EQ(result.Provider, "Exchange");
    EXPECT_EQ(result.QuickStepCount, 2);
    EXPECT_EQ(result.SearchFolderCount, 0);
    EXPECT_EQ(result.ConversationPreferenceCount, 1);
    EXPECT_EQ(result.WritingTemplateCount, 2);
    EXPECT_TRUE(result.SettingsApplied);
    // The payload size is the length of the encoded string in bytes, not a number of entries.
    EXPECT_EQ(result.PayloadBytes, static_cast<int32_t>(document.size()));

    // The document is what the codec writes from the store's lists, templates quick parts
    // first, with the account's synchronisation window.
    const TMailAccountSettings settings = Settings();
    std::vector<TWritingTemplate> templates = Templates->GetTemplates(Exchange, wtkQuickPart);
    templates.push_back(Templates->GetTemplates(Exchange, wtkStationery)[0]);
    // Both documents carry the time they were written, which may differ by a millisecond.
    const auto withoutTime = [](std::string AText) {
        // The searched key is 16 characters long including the value's opening quote, so the
        // search from at + 16 finds the closing quote. The + 1 removes that quote as well.
        const size_t at = AText.find("\"generatedUtc\":\"");
        if (at != std::string::npos)
            AText.erase(at, AText.find('"', at + 16) - at + 1);
        return AText;
    };
    EXPECT_EQ(withoutTime(document),
        withoutTime(Application::EncodeRoamingSettings("kim@firma.test", Feature->GetQuickSteps(Exchange),
            Feature->GetSearchFolders(Exchange), Feature->GetConversationPreferences(Exchange), templates, settings.SyncDays,
            settings.SyncLimit)));
}

TEST_F(OutlookRoamingService, PullReplacesTheListsAndAppliesAUsableWindow)
{
    Feature->SaveQuickStep(QuickStep("Alt"));
    const std::string document = Application::EncodeRoamingSettings(
        "kim@firma.test", { QuickStep("Neu 1"), QuickStep("Neu 2") }, {}, {}, { Template(wtkQuickPart, "Gruss") }, 14, 600);
    EXPECT_CALL(*Session, TryGetRoamingSettings(_)).WillOnce(DoAll(SetArgReferee<0>(document), Return(true)));
    std::vector<TWritingTemplate> replaced;
    // The template repository is a mock and stores nothing, so the replaced list is captured here
    // instead of being read back.
    EXPECT_CALL(*Templates, ReplaceTemplates(Exchange, _)).WillOnce(SaveArg<1>(&replaced));

    TOutlookRoamingResult result;
    ASSERT_TRUE(Service->PullRoamingSettings(Exchange, result));
    EXPECT_TRUE(result.SettingsApplied);
    EXPECT_EQ(result.QuickStepCount, 2);
    EXPECT_EQ(result.WritingTemplateCount, 1);
    EXPECT_EQ(result.PayloadBytes, static_cast<int32_t>(document.size()));
    EXPECT_EQ(result.Provider, "Exchange");
    std::vector<std::string> names;
    for (const TOutlookQuickStep& step : Feature->GetQuickSteps(Exchange))
        names.push_back(step.Name);
    // Sorted so that the check does not depend on the order in which the repository returns the
    // steps.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "Neu 1", "Neu 2" }));
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].Name, "Gruss");
    EXPECT_EQ(Settings().SyncDays, 14);
    EXPECT_EQ(Settings().SyncLimit, 600);
}

TEST_F(OutlookRoamingService, PullWithoutAUsableWindowKeepsTheSettingsButReplacesTheLists)
{
    const TMailAccountSettings before = Settings();
    Feature->SaveQuickStep(QuickStep("Alt"));
    // A window of 30 days with a limit of 0 is not usable. The zero limit rejects the pair as a
    // whole, so neither value may reach the account.
    const std::string document = Application::EncodeRoamingSettings("kim@firma.test", {}, {}, {}, {}, 30, 0);
    EXPECT_CALL(*Session, TryGetRoamingSettings(_)).WillOnce(DoAll(SetArgReferee<0>(document), Return(true)));
    TOutlookRoamingResult result;
    ASSERT_TRUE(Service->PullRoamingSettings(Exchange, result));
    EXPECT_FALSE(result.SettingsApplied);
    // An empty list in the document still replaces: "Alt" is removed, although the window was
    // refused.
    EXPECT_TRUE(Feature->GetQuickSteps(Exchange).empty());
    EXPECT_EQ(Settings().SyncDays, before.SyncDays);
    EXPECT_EQ(Settings().SyncLimit, before.SyncLimit);
}

TEST_F(OutlookRoamingService, RejectedDocumentAppliesNothing)
{
    Feature->SaveQuickStep(QuickStep("Bleibt"));
    EXPECT_CALL(*Session, TryGetRoamingSettings(_))
        .WillOnce(DoAll(SetArgReferee<0>(std::string(R"({"schema":"fremd","version":2})")), Return(true)));
    // A NiceMock lets unexpected calls pass silently, so the ban on replacing templates has to be
    // stated explicitly.
    EXPECT_CALL(*Templates, ReplaceTemplates(_, _)).Times(0);
    TOutlookRoamingResult result;
    EXPECT_THROW(Service->PullRoamingSettings(Exchange, result), Core::EConvertError);
    // The result must still equal a default one after the throw, with no counts or provider partly
    // filled in.
    EXPECT_EQ(result, TOutlookRoamingResult {});
    ASSERT_EQ(Feature->GetQuickSteps(Exchange).size(), 1u);

    // An unknown account fails with a different exception than a bad document. The session must
    // not be asked again, as its WillOnce is already used up by the first pull.
    EXPECT_THROW(Service->PullRoamingSettings(Core::NewEntityId(), result), Core::EInvalidOperation);
}
