/*
 * Builds a throwaway profile on disk for mailbox tests and fills it with accounts, folders and
 * messages. The profile object owns the folder, layout, vault and key store, and opens one context
 * over them on first use. The context opens the profile database, then stacks the profile
 * repositories, the store manager and the routed repositories on that connection. The helpers
 * write through this shared context, so a test sees their rows until it drops the context and
 * reopens the same files.
 */
#pragma once

// A data root of the split layout in a private temporary folder: the encrypted profile
// database with its account and automation repositories, a mailbox store manager over
// it, and the three routed repositories. Keys live in an in-memory vault that a test
// can hook into.

#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Mailbox/RoutedRepositories.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"

#include "../Storage/StorageTestSupport.h"

#include <functional>
#include <memory>
#include <string>

namespace Velmora::Infrastructure::MailboxTesting {

using StorageTesting::TStorageTempFolder;

// The map vault of the storage tests with a hook that runs before every read.
class THookedVault : public StorageTesting::TMapVault {
public:
    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override
    {
        if (BeforeRead) {
            // The hook is moved out and the member cleared before the call, so it fires once per
            // assignment. A hook that reads the vault itself does not recurse, and one that
            // assigns a new BeforeRead keeps it for the next read.
            auto hook = std::move(BeforeRead);
            BeforeRead = nullptr;
            hook(AKey);
        }
        return TMapVault::TryGetSecret(AKey, ASecret);
    }
    // Runs on the calling thread before the lookup, so a secret the hook changes is already
    // changed when that same read looks it up.
    std::function<void(const std::string& AKey)> BeforeRead;
};

// One context on the data root: its own profile connection, repositories and manager.
class TMailboxContext {
public:
    // ALayout and AKeys are handed on by address and must outlive the context. AAllowCreate
    // reaches only the store manager; the profile database is opened the same way for either
    // value.
    TMailboxContext(const TVelmoraStorageLayout& ALayout, TVelmoraDatabaseKeyStore& AKeys, bool AAllowCreate = true)
    {
        // Must come first, because both profile repositories take a pointer to this connection.
        AKeys.OpenProfileDatabase(Profile, vwpInteractive);
        ProfileAccounts = TSqliteAccountRepository::Create(&Profile.Connection());
        ProfileAutomation = TSqliteAutomationRepository::Create(&Profile.Connection());
        Stores = std::make_unique<TVelmoraMailboxStoreManager>(
            &ALayout, &AKeys, ProfileAccounts, ProfileAutomation, AAllowCreate, vwpInteractive);
        Accounts = std::make_shared<TRoutedAccountRepository>(ProfileAccounts, Stores.get());
        Mail = std::make_shared<TRoutedMailRepository>(Stores.get());
        Categories = std::make_shared<TRoutedCategoryRepository>(ProfileAutomation, Stores.get());
    }
    ~TMailboxContext()
    {
        // Users go before what they use: the routed repositories hold a raw pointer to the
        // manager, and the manager was given the profile repositories. A shared_ptr copy kept by a
        // test would survive this and point at a destroyed manager.
        Categories.reset();
        Mail.reset();
        Accounts.reset();
        Stores.reset();
        ProfileAutomation.reset();
        ProfileAccounts.reset();
    }

    // Destroyed after the destructor body has released the repositories, so the connection
    // outlives them.
    TVelmoraDatabase Profile;
    std::shared_ptr<TSqliteAccountRepository> ProfileAccounts;
    std::shared_ptr<TSqliteAutomationRepository> ProfileAutomation;
    std::unique_ptr<TVelmoraMailboxStoreManager> Stores;
    std::shared_ptr<TRoutedAccountRepository> Accounts;
    std::shared_ptr<TRoutedMailRepository> Mail;
    std::shared_ptr<TRoutedCategoryRepository> Categories;
};

class TMailboxTestProfile {
public:
    TMailboxTestProfile()
    {
        Layout.EnsureDirectories();
    }

    // After DropContext the next call builds a fresh context on the same files and keys.
    // References taken from the earlier one are then dangling.
    TMailboxContext& Context()
    {
        if (!FContext)
            FContext = std::make_unique<TMailboxContext>(Layout, Keys);
        return *FContext;
    }
    void DropContext() { FContext.reset(); }

    static Domain::TMailAccount NewAccount(const std::string& AName)
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = AName;
        account.EmailAddress = AName + "@example.com";
        account.Provider = "imap";
        account.IsEnabled = true;
        return account;
    }
    static Domain::TMailAccountSettings SettingsFor(const Domain::TMailAccount& AAccount)
    {
        Domain::TMailAccountSettings settings;
        settings.AccountId = AAccount.Id;
        settings.IncomingHost = "imap.example.com";
        settings.OutgoingHost = "smtp.example.com";
        return settings;
    }

    // An account in the profile only: no mailbox file yet.
    Core::TEntityId AddProfileAccount(const std::string& AName)
    {
        const Domain::TMailAccount account = NewAccount(AName);
        Context().ProfileAccounts->SaveAccount(account, SettingsFor(account));
        return account.Id;
    }

    // An account saved through the routed repository, with its standard folders.
    Core::TEntityId AddAccount(const std::string& AName)
    {
        const Domain::TMailAccount account = NewAccount(AName);
        Context().Accounts->SaveAccount(account, SettingsFor(account));
        Context().Accounts->EnsureStandardFolders(account.Id);
        return account.Id;
    }

    Core::TEntityId FolderOfKind(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind)
    {
        Domain::TMailFolder folder;
        // A missing folder throws instead of returning an empty id, so the test stops here.
        if (!Context().Mail->TryGetFolderByKind(AAccountId, AKind, folder))
            throw std::runtime_error("no such folder");
        return folder.Id;
    }

    static Domain::TMailMessage NewMessage(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        const std::string& ASubject = "Hello")
    {
        Domain::TMailMessage m;
        m.Id = Core::NewEntityId();
        m.AccountId = AAccountId;
        m.FolderId = AFolderId;
        // Every message starts its own conversation; a threading test must overwrite this id.
        m.ConversationId = Core::NewEntityId();
        // Takes the first eight characters of the id: one starting with "1a2b3c4d" gives
        // "uid-1a2b3c4d".
        m.ServerId = "uid-" + m.Id.substr(0, 8);
        m.FromName = "Anna";
        m.FromAddress = "anna@example.com";
        m.ToAddresses = "bob@example.com";
        m.Subject = ASubject;
        m.BodyText = "Body of " + ASubject;
        // The time is fixed, so all messages tie on date unless a test changes it before saving.
        m.ReceivedUtc = Core::TDateTime::Encode(2026, 3, 1, 9, 30);
        m.SentUtc = m.ReceivedUtc;
        return m;
    }

    Core::TEntityId AddMessage(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        const std::string& ASubject = "Hello")
    {
        const Domain::TMailMessage m = NewMessage(AAccountId, AFolderId, ASubject);
        Context().Mail->SaveMessage(m);
        return m.Id;
    }

    // A query on the store file of an account, through the context's open store.
    int64_t StoreCount(const Core::TEntityId& AAccountId, const std::string& ASql)
    {
        return Context().Stores->StoreForAccount(AAccountId, false).Database().Connection().QueryInteger(ASql);
    }

    // Declaration order matters: the key store needs the layout and vault, and the layout needs
    // the folder. Destruction runs in reverse, closing the context first and releasing the folder
    // last.
    TStorageTempFolder Temp;
    TVelmoraStorageLayout Layout { Temp / "root/profile.vmp" };
    std::shared_ptr<THookedVault> Vault = std::make_shared<THookedVault>();
    TVelmoraDatabaseKeyStore Keys { &Layout, Vault };

private:
    std::unique_ptr<TMailboxContext> FContext;
};

}
