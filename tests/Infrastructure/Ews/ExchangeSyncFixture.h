/*
 * Gives each test its own database, vault and attachment folder, while the fake EWS server is
 * shared between tests and reset in SetUp. SetUp also stores the account and points autodiscover
 * at the fake; TearDown takes the network settings back. Synchronizer and NewRun build the object
 * under test and its run over the same connection and repositories. A test scripts the server
 * through Fake, runs the synchronizer and reads the outcome with ByName, Local and Count.
 */
#pragma once

// The shared set-up of the Exchange synchronizer tests: the scripted EWS server, a fresh
// store file with the current schema, the SQLite account, mail and PIM repositories, and
// an Exchange account whose incoming host is the server's EWS URL.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"
#include "Infrastructure/Imap/SyncToken.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/NoteRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"
#include "../Net/MemoryVault.h"
#include "FakeEws.h"

#include <gtest/gtest.h>

#include <map>

namespace Velmora::Infrastructure::Testing {

using nlohmann::json;

inline const std::string AccountId = "0a000000-0000-4000-8000-0000000000e1";

inline json Folder(const std::string& AId, const std::string& AParent, const std::string& AName, const std::string& ADistinguished = {})
{
    json folder = {{"id", AId}, {"parent", AParent}, {"name", AName}, {"class", "IPF.Note"}};
    // Ordinary folders lack the key altogether instead of carrying an empty one.
    if (!ADistinguished.empty())
        folder["distinguished"] = ADistinguished;
    return folder;
}

inline json StandardTree()
{
    json folders = {{{"id", "root-id"}, {"distinguished", "root"}, {"name", "Root"}},
        {{"id", "msg-id"}, {"distinguished", "msgfolderroot"}, {"parent", "root-id"}, {"name", "Top of Information Store"}}};
    // The server id is the distinguished name plus "-id", so inbox becomes inbox-id below msg-id.
    // Tests rely on these ids when they add children or messages.
    for (const char* name : {"inbox", "drafts", "sentitems", "deleteditems", "junkemail"})
        folders.push_back(Folder(std::string(name) + "-id", "msg-id", name, name));
    return folders;
}

// AChanged adds one dummy folder "x". It only signals that something has changed; the tree itself
// is read with FindFolder.
inline std::string SyncAnswer(const std::string& AState, bool AComplete, bool AChanged)
{
    return "<m:SyncState>" + AState + "</m:SyncState><m:IncludesLastItemInRange>" + (AComplete ? "true" : "false")
        + "</m:IncludesLastItemInRange><m:Changes>"
        + (AChanged ? "<t:Update><t:Folder><t:FolderId Id=\"x\"/><t:DisplayName>x</t:DisplayName></t:Folder></t:Update>" : "") + "</m:Changes>";
}

class TExchangeSyncFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake = &SharedFakeEws();
        // A fatal failure here keeps the test body from running, and the server log shows why the
        // fake did not start.
        ASSERT_TRUE(Fake->Started) << Testing::ReadFile(Fake->Folder.File("ews.log"));
        SetTlsProgramFolder(Fake->Folder.Path());
        // The server outlives a single test, so its mailbox, queued answers and log are cleared
        // first.
        Fake->Control("/__reset");
        // The name must equal CredentialKey below, or the account has no password.
        Vault->StoreSecret("velmora-account:ews", "geheim");
        Domain::TMailAccount account;
        account.Id = AccountId;
        account.DisplayName = "Anna";
        account.EmailAddress = "anna@example.test";
        account.Provider = "exchange";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = AccountId;
        settings.IncomingHost = Fake->Url();
        settings.CredentialKey = "velmora-account:ews";
        Accounts->SaveAccount(account, settings);
        // Autodiscover of anna@example.test reaches the fake.
        SetHttpConnectTo({"autodiscover.example.test:443:127.0.0.1:" + std::to_string(Fake->Port)});
    }
    void TearDown() override
    {
        // Empty values end the redirect and the program folder, so that tests run later in the
        // same process do not inherit them.
        SetHttpConnectTo({});
        SetTlsProgramFolder({});
    }
    // The autodiscover answer of the fake's EWS URL with these delegate mailboxes (name, address).
    std::string AutodiscoverAnswer(const std::vector<std::pair<std::string, std::string>>& ADelegates = {})
    {
        // The first Protocol has no EwsUrl, so a reader has to go on to the second one to find the
        // address.
        std::string answer = "<?xml version='1.0'?><Autodiscover xmlns='http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006'>"
                             "<Response><Account><Protocol><Type>EXCH</Type></Protocol><Protocol><EwsUrl>"
            + Fake->Url() + "</EwsUrl></Protocol>";
        // Names and addresses are inserted as they are, so callers pass text that needs no XML
        // escaping.
        for (const auto& [name, address] : ADelegates)
            answer += "<AlternativeMailbox><Type>Delegate</Type><DisplayName>" + name + "</DisplayName><SmtpAddress>" + address
                + "</SmtpAddress></AlternativeMailbox>";
        return answer + "</Account></Response></Autodiscover>";
    }
    // Replaces the fake's mailbox; one without an autodiscover answer gets the plain one.
    void SetMailbox(json AMailbox)
    {
        if (!AMailbox.contains("autodiscover"))
            AMailbox["autodiscover"] = AutodiscoverAnswer();
        Fake->Control("/__mailbox", AMailbox);
    }

    std::unique_ptr<TExchangePimSynchronizer> Synchronizer()
    {
        // One operation repository serves the four PIM repositories and the synchronizer, so they
        // share one queue.
        auto operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
        return std::make_unique<TExchangePimSynchronizer>(Accounts, Vault, Mails, TSqliteCalendarRepository::Create(Store.ConnectionPtr(), operations),
            TSqliteContactRepository::Create(Store.ConnectionPtr(), operations), TSqliteTaskRepository::Create(Store.ConnectionPtr(), operations),
            TSqliteNoteRepository::Create(Store.ConnectionPtr(), operations), Root.Path(), operations);
    }
    // The state of a run against the fake as SynchronizeAccount would set it up.
    TExchangeSyncRun NewRun()
    {
        TExchangeSyncRun run;
        // A fresh store has the account but still needs its standard folders, which Local and the
        // folder mapping look up.
        Accounts->EnsureStandardFolders(AccountId);
        for (const Domain::TMailAccount& account : Accounts->GetAccounts())
            if (account.Id == AccountId)
                run.Account = account;
        Accounts->TryGetSettings(AccountId, run.Settings);
        run.Client = CreateEwsClientForAccount(run.Account, run.Settings, Vault, false);
        run.EwsUrl = Fake->Url();
        return run;
    }
    // The display name is the key: of two folders with the same name the later one wins, so tests
    // use distinct names for what they look up.
    std::map<std::string, Domain::TMailFolder> ByName()
    {
        std::map<std::string, Domain::TMailFolder> folders;
        for (const Domain::TMailFolder& folder : Mails->GetFolders(AccountId))
            folders[folder.DisplayName] = folder;
        return folders;
    }
    Domain::TMailFolder Local(Domain::TMailFolderKind AKind)
    {
        for (const Domain::TMailFolder& folder : Mails->GetFolders(AccountId))
            if (folder.Kind == AKind)
                return folder;
        // Throwing ends the test at the lookup instead of letting it go on with an empty folder.
        throw std::runtime_error("no local folder");
    }
    // The id follows from the name, so a test can recompute it with StableEntityId("test-folder",
    // name). AParent is a local id, not a server id.
    void SaveCustom(const std::string& AName, const std::string& AServerId, const std::string& AToken, const std::string& AParent = {})
    {
        Domain::TMailFolder folder;
        folder.Id = Core::StableEntityId("test-folder", AName);
        folder.AccountId = AccountId;
        folder.DisplayName = AName;
        folder.Kind = Domain::mfkCustom;
        folder.ServerId = AServerId;
        folder.SyncToken = AToken;
        folder.ParentId = AParent;
        Mails->SaveFolder(folder);
    }
    // Counts exact operation names in the fake's log, which "/__reset" starts afresh.
    int Count(const std::string& AOperation)
    {
        int count = 0;
        for (const std::string& operation : Fake->Operations())
            count += operation == AOperation;
        return count;
    }

    // Points to the shared server and is not owned; it is null until SetUp has run.
    TFakeEws* Fake = nullptr;
    // A fresh store file with the current schema, as the application opens it.
    struct TStore {
        TStore()
        {
            TSqliteOpenOptions options;
            options.Create = true;
            Connection.Open(Folder.File("store.db"), options);
            Connection.Execute("PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;");
            UpgradeSchema(Connection);
        }
        TSqliteConnection* ConnectionPtr() { return &Connection; }
        // Declared before Connection, so the folder exists when the database opens and is
        // destroyed only after the connection.
        Testing::TTempFolder Folder;
        TSqliteConnection Connection;
    };
    Testing::TTempFolder Root;
    // Must stay above Accounts and Mails, whose initialisers take its connection. Destruction runs
    // in reverse, so these members let go of their repositories before the connection closes.
    TStore Store;
    std::shared_ptr<TSqliteAccountRepository> Accounts = TSqliteAccountRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<TSqliteMailRepository> Mails = TSqliteMailRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
};

}
