#pragma once

// A test fixture over a real encrypted profile in a temporary data root, with its keys
// in a private gnome-keyring: two local accounts with their standard folders, a context
// of the test's own, and helpers that store folders and messages.

#include "ProgramRun.h"
#include "../Mail/MailFrameTestSupport.h"

#include "../../Infrastructure/Storage/SecretServiceSession.h"
#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Shell/SharedDialogs.h"

#include "../../include/QtTestWait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Velmora::UI::ShellTesting {

class TShellStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApplication();
        GFolder = MakeTempFolder("shellstore");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GFolder + "/bus");
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
        Set("VELMORA_DATA_DIR", GFolder + "/root");
        Set("XDG_RUNTIME_DIR", GFolder + "/bus/run");
        Set("VELMORA_STARTUP_TRACE_FILE", GFolder + "/trace.log");
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        GAccount = SeedLocalAccount(context);
        GOtherAccount = SeedLocalAccount(context);
        PreferGermanProgram();
    }
    static void TearDownTestSuite()
    {
        GSession.reset();
        GEnvironment.Restore();
        std::filesystem::remove_all(GFolder);
    }
    static void Set(const std::string& AName, const std::optional<std::string>& AValue) { GEnvironment.Set(AName, AValue); }
    static std::string DatabaseFile() { return Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(); }

    void SetUp() override { FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr); }
    // The shared dialogs a test made go with it: a later test of the same process would
    // otherwise find them bound to a freed context, or a first-start wizard that waits.
    void TearDown() override
    {
        DestroyApplicationDialogs();
        FContext.reset();
    }

    Core::TEntityId Folder(const Core::TEntityId& AAccount, Domain::TMailFolderKind AKind)
    {
        Domain::TMailFolder folder;
        EXPECT_TRUE(FContext->FMailRepository->TryGetFolderByKind(AAccount, AKind, folder));
        return folder.Id;
    }
    Core::TEntityId CustomFolder(const std::string& AName, const Core::TEntityId& AParent)
    {
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = GAccount;
        folder.ParentId = AParent;
        folder.DisplayName = AName;
        folder.Kind = Domain::mfkCustom;
        FContext->FMailRepository->SaveFolder(folder);
        return folder.Id;
    }
    Domain::TMailMessage Message(const Core::TEntityId& AFolder, Domain::TMailSendState AState = Domain::mssNone,
        const Core::TEntityId& AAccount = GAccount)
    {
        Domain::TMailMessage message;
        message.Id = Core::NewEntityId();
        message.AccountId = AAccount;
        message.FolderId = AFolder;
        message.ConversationId = Core::NewEntityId();
        message.Subject = "Bericht";
        message.ToAddresses = "ines@example.test";
        message.SendState = AState;
        message.ReceivedUtc = Core::TDateTime::Now();
        FContext->FMailRepository->SaveMessage(message);
        return message;
    }
    Domain::TMailMessage Stored(const Core::TEntityId& AId)
    {
        Domain::TMailMessage message;
        EXPECT_TRUE(FContext->FMailRepository->TryGetMessage(AId, message));
        return message;
    }
    bool Exists(const Core::TEntityId& AId)
    {
        Domain::TMailMessage message;
        return FContext->FMailRepository->TryGetMessage(AId, message);
    }
    std::string AttachmentRoot() { return FContext->AttachmentRootForAccount(GAccount); }

    // An IMAP/SMTP account "Ines" that sends through a STARTTLS server on loopback at
    // APort as "testuser"/"testpass", the password in the keyring under the prefix and the
    // account's id. A context that initialises the store makes its mailbox file; the
    // test's own context is opened again afterwards.
    Core::TEntityId AddSendingAccount(uint16_t APort, const std::string& ACredentialPrefix)
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Ines";
        account.EmailAddress = "ines@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.OutgoingHost = "localhost";
        settings.OutgoingPort = APort;
        settings.OutgoingSecurity = "starttls";
        settings.OutgoingUser = "testuser";
        settings.CredentialKey = ACredentialPrefix + account.Id;
        FContext.reset();
        {
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            init.FAccountRepository->EnsureStandardFolders(account.Id);
            init.FCredentialVault->StoreSecret(settings.CredentialKey, "testpass");
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        return account.Id;
    }

    // Runs the event loop until the condition holds (bounded, in 5 ms slices).
    template <typename TPredicate>
    static bool ProcessUntil(TPredicate APredicate)
    {
        return Velmora::TestWait::ProcessEventsUntil("a worker's result", APredicate);
    }

    static inline std::string GFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    static inline MailTesting::TEnvironment GEnvironment;
    static inline Core::TEntityId GAccount;
    static inline Core::TEntityId GOtherAccount;
    std::unique_ptr<Infrastructure::TVelmoraContext> FContext;
};

}
