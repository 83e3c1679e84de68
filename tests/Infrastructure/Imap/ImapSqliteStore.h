#pragma once

// What the IMAP tests over a real store file share: the store with one IMAP account, an
// account repository for a synchronizer over it, folder look-ups, and the test message.

#include "Core/Utf8.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include "../../Application/Mocks/MockAccountRepository.h"

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <string>

namespace Velmora::Infrastructure::Testing {

// A message of that subject, with "<subject@example.test>" as its Message-ID and AExtraHeaders.
inline std::string SyncMessage(const std::string& ASubject, const std::string& AExtraHeaders = {})
{
    return "From: Absender <sender@example.test>\r\nTo: testuser@example.test\r\nSubject: " + ASubject
        + "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + ASubject + "@example.test>\r\n" + AExtraHeaders
        + "\r\nHallo " + ASubject + "\r\n";
}

// A plain store file with the full schema (created through the database's schema
// set-up), one IMAP account row and its inbox, and the real mail repository over it.
class TSqliteStore {
public:
    explicit TSqliteStore(const std::string& AFile)
    {
        FDatabase.Open(AFile, true, vwpBackground, "");
        Repository = TSqliteMailRepository::Create(&FDatabase.Connection());
        AccountId = Core::NewEntityId();
        auto q = FDatabase.Connection().Prepare(
            "INSERT INTO accounts (id, display_name, email_address, provider, is_default, is_enabled, sort_order, "
            "created_utc, updated_utc) VALUES (:id, :name, 'testuser@example.test', 'imap', 1, 1, 1, '', '')");
        q.BindText(":id", AccountId).BindText(":name", EncodeStoredText("Test"));
        q.Execute();
        InboxId = AddFolder("Posteingang", Domain::mfkInbox);
    }
    ~TSqliteStore() { Repository.reset(); }

    TSqliteConnection& Connection() { return FDatabase.Connection(); }

    Core::TEntityId AddFolder(const std::string& AName, Domain::TMailFolderKind AKind)
    {
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = AccountId;
        folder.DisplayName = AName;
        folder.Kind = AKind;
        Repository->SaveFolder(folder);
        return folder.Id;
    }

    // Drafts, Sent, Deleted Items, Junk and Archive beside the inbox.
    void AddStandardFolders()
    {
        for (auto [name, kind] : {std::pair {"Entwürfe", Domain::mfkDrafts}, {"Gesendet", Domain::mfkSent},
                 {"Gelöscht", Domain::mfkDeleted}, {"Junk-E-Mail", Domain::mfkJunk}, {"Archiv", Domain::mfkArchive}})
            AddFolder(name, kind);
    }

    std::optional<Domain::TMailFolder> FolderByServerId(const std::string& AServerId)
    {
        for (const auto& folder : Repository->GetFolders(AccountId))
            if (folder.ServerId == AServerId)
                return folder;
        return std::nullopt;
    }

    std::shared_ptr<TSqliteMailRepository> Repository;
    Core::TEntityId AccountId;
    Core::TEntityId InboxId;

private:
    TVelmoraDatabase FDatabase;
};

// An account repository that knows one IMAP account, AAccountId, with the server settings
// of ASettings.
inline std::shared_ptr<::testing::NiceMock<Application::Testing::MockAccountRepository>> AccountsWith(
    const Core::TEntityId& AAccountId, Domain::TMailAccountSettings ASettings)
{
    Domain::TMailAccount account;
    account.Id = AAccountId;
    account.Provider = "imap";
    auto accounts = std::make_shared<::testing::NiceMock<Application::Testing::MockAccountRepository>>();
    ON_CALL(*accounts, GetAccounts()).WillByDefault(::testing::Return(std::vector<Domain::TMailAccount> {account}));
    ASettings.AccountId = AAccountId;
    ON_CALL(*accounts, TryGetSettings(::testing::_, ::testing::_))
        .WillByDefault(::testing::DoAll(::testing::SetArgReferee<1>(ASettings), ::testing::Return(true)));
    return accounts;
}

// The folder of the store with that id; an empty record when there is none.
inline Domain::TMailFolder FolderById(TSqliteStore& AStore, const Core::TEntityId& AId)
{
    for (const Domain::TMailFolder& folder : AStore.Repository->GetFolders(AStore.AccountId))
        if (folder.Id == AId)
            return folder;
    return {};
}

inline Core::TEntityId FolderIdOfKind(TSqliteStore& AStore, Domain::TMailFolderKind AKind)
{
    for (const Domain::TMailFolder& folder : AStore.Repository->GetFolders(AStore.AccountId))
        if (folder.Kind == AKind)
            return folder.Id;
    return {};
}

}
