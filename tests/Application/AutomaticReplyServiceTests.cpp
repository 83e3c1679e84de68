/*
 * Checks that TAutomaticReplyService reads and writes out-of-office settings only for Exchange and
 * Microsoft 365 accounts, with each kind signed in its own way. A call by account id first
 * prepares a connection from the account, its settings and the vault, then talks to the provider;
 * a ready connection can also be passed in. The fixture holds one account of each kind plus an
 * IMAP account that has to be turned away, and Clients->Log shows which requests were made and in
 * what order.
 */
#include "Application/AutomaticReplies/AutomaticReplyService.h"

#include "ProviderFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Velmora::Application {
namespace {

using namespace Testing;
using namespace Domain;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string ExchangeId = "a0000000-0000-4000-8000-000000000001";
const std::string GraphId = "a0000000-0000-4000-8000-000000000002";
const std::string ImapId = "a0000000-0000-4000-8000-000000000003";

class AutomaticReplyServiceTest : public ::testing::Test {
protected:
    AutomaticReplyServiceTest()
    {
        // Added as disabled and with blanks around the provider name, so the tests also show that
        // neither shuts an account out.
        TMailAccountSettings& exchange = Accounts->Add(ExchangeId, " Exchange ", false);
        exchange.IncomingHost = "https://mail.example.test/EWS/Exchange.asmx";
        // Only the Exchange account gets a password here; the Microsoft 365 one signs in with a
        // token.
        Vault->Secrets[exchange.CredentialKey] = "ews-secret";
        Accounts->Add(ImapId, "imap");
        Accounts->Add(GraphId, "office365");
    }

    std::shared_ptr<TFakeAccounts> Accounts = std::make_shared<TFakeAccounts>();
    std::shared_ptr<TFakeVault> Vault = std::make_shared<TFakeVault>();
    std::shared_ptr<TFakeProviderClients> Clients = std::make_shared<TFakeProviderClients>();
    // Must stay below the fakes, which have to exist when the service is built from them.
    TAutomaticReplyService Service {Accounts, Vault, Clients};
};

TEST_F(AutomaticReplyServiceTest, EveryDependencyIsRequired)
{
    // One argument is null per pass, 0 for Accounts to 2 for Clients, so each of the three checks
    // is reached separately.
    for (int missing = 0; missing < 3; ++missing)
        EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([&] {
            TAutomaticReplyService(missing == 0 ? nullptr : Accounts, missing == 1 ? nullptr : Vault,
                missing == 2 ? nullptr : Clients);
        }),
            "Automatic reply service dependencies must not be nil.")
            << missing;
}

TEST_F(AutomaticReplyServiceTest, AccountsAreTheExchangeAndMicrosoft365OnesDisabledIncluded)
{
    std::vector<std::string> ids;
    for (const TMailAccount& account : Service.GetAccounts())
        ids.push_back(account.Id);
    // The disabled Exchange account is listed and the IMAP account, added between the two, is left
    // out.
    EXPECT_THAT(ids, ElementsAre(ExchangeId, GraphId));
}

TEST_F(AutomaticReplyServiceTest, PreparationChecksAccountSettingsProviderAndPassword)
{
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.PrepareConnection("a0000000-0000-4000-8000-0000000000ff"); }),
        "Das ausgewählte Konto fehlt.");
    // Removes the settings but keeps the account, which leads to the second check and its own
    // message.
    Accounts->Settings.erase(GraphId);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.PrepareConnection(GraphId); }), "Die Kontoeinstellungen fehlen.");
    // No password was stored for this account either, yet the message is about its type: the
    // provider is checked before the vault.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.PrepareConnection(ImapId); }),
        "Automatische Antworten werden von diesem Kontotyp nicht unterstützt.");

    TAutomaticReplyConnection connection = Service.PrepareConnection(ExchangeId);
    EXPECT_EQ(connection.Password, "ews-secret");
    EXPECT_EQ(connection.Settings.IncomingHost, "https://mail.example.test/EWS/Exchange.asmx");
    // Empties the password in the caller's connection, so it need not stay in memory longer than
    // the connection is used.
    ClearConnectionPassword(connection);
    EXPECT_EQ(connection.Password, "");

    Vault->Secrets.clear();
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.PrepareConnection(ExchangeId); }),
        "Das Exchange-Kennwort fehlt im sicheren Systemspeicher.");
    // The same account signed in by OAuth needs no password.
    Accounts->Settings[ExchangeId].AuthMode = "OAUTH2";
    // Forgets the earlier reads, so the check below proves that the OAuth sign-in does not ask the
    // vault at all.
    Vault->Reads.clear();
    EXPECT_EQ(Service.PrepareConnection(ExchangeId).Password, "");
    EXPECT_THAT(Vault->Reads, IsEmpty());
    // Preparing a connection, successful or not, never contacts a server; no token is fetched at
    // this point either.
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(AutomaticReplyServiceTest, LoadAndSaveGoThroughTheAccountsServer)
{
    Clients->AutomaticReplies.Enabled = true;
    Clients->AutomaticReplies.InternalMessage = "Bin weg";
    // The id is enough here: the service prepares the connection itself before it asks the server.
    EXPECT_EQ(Service.Load(ExchangeId).InternalMessage, "Bin weg");
    EXPECT_THAT(Clients->Log, ElementsAre("ews:create " + ExchangeId,
                                  "ews:GetAutomaticReplySettings https://mail.example.test/EWS/Exchange.asmx"));

    Clients->Log.clear();
    TAutomaticReplySettings settings;
    settings.Enabled = true;
    settings.ExternalMessage = "Away";
    Service.Save(GraphId, settings);
    EXPECT_THAT(Clients->Log, ElementsAre("graph:token " + GraphId, "graph:create token-1", "graph:SetAutomaticReplySettings"));
    // The fake keeps what it was sent, so equality shows that the settings arrived unchanged.
    EXPECT_EQ(Clients->AutomaticReplies, settings);

    // An Exchange host that is no https address is found by autodiscover.
    Accounts->Settings[ExchangeId].IncomingHost = "mail.example.test";
    Clients->Log.clear();
    Service.Load(ExchangeId);
    EXPECT_THAT(Clients->Log, ElementsAre("ews:create " + ExchangeId, "ews:Autodiscover",
                                  "ews:GetAutomaticReplySettings https://autodiscovered.example.test/EWS/Exchange.asmx"));

    // This connection is put together by hand and has not been through PrepareConnection, so Load
    // and Save must check the provider themselves.
    TAutomaticReplyConnection other;
    other.Account.Provider = "imap";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.Load(other); }),
        "Automatische Antworten werden von diesem Kontotyp nicht unterstützt.");
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.Save(other, {}); }),
        "Automatische Antworten werden von diesem Kontotyp nicht unterstützt.");
}

TEST_F(AutomaticReplyServiceTest, ScheduledSettingsMustEndAfterTheyBegin)
{
    TAutomaticReplySettings settings;
    settings.Enabled = true;
    settings.Scheduled = true;
    settings.StartUtc = Core::TDateTime::Encode(2024, 7, 1);
    // An end equal to the start is the boundary case and is already refused.
    settings.EndUtc = settings.StartUtc;
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] { Service.Save(GraphId, settings); }),
        "Das Ende muss nach dem Beginn liegen.");
    // The times are checked before signing in, so not even a token was requested.
    EXPECT_THAT(Clients->Log, IsEmpty());

    // The same times without a schedule are sent as they are.
    settings.Scheduled = false;
    // Without Scheduled the two times have no effect, and the same values pass.
    Service.Save(GraphId, settings);
    EXPECT_EQ(Clients->AutomaticReplies, settings);
}

TEST_F(AutomaticReplyServiceTest, ServerErrorsPassThrough)
{
    // The failure is registered under the operation's name as it appears in the log, and its text
    // must reach the caller unchanged.
    Clients->Failures["ews:SetAutomaticReplySettings"] = "Exchange: Automatische Antworten speichern fehlgeschlagen";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.Save(ExchangeId, {}); }),
        "Exchange: Automatische Antworten speichern fehlgeschlagen");
    // The second case fails at the sign-in, before any request for the settings, and is passed on
    // in the same way.
    Clients->Failures["graph:token"] = "Das Konto ist noch nicht per OAuth verbunden.";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.Load(GraphId); }),
        "Das Konto ist noch nicht per OAuth verbunden.");
}

}
}
