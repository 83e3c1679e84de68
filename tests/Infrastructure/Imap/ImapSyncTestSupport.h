/*
 * Backs mocked repository calls with plain containers, so a test can seed and inspect directly
 * what a run reads and changes. The run's calls reach default actions that search or edit
 * Messages, Attachments and Operations, while the test's own helpers touch the containers without
 * passing through a mock. Operations is the queue of local changes: an entry stays until it is
 * completed or a rebase drops it, and a failure only marks it. The account and password mocks
 * compare against the public Account and Settings at call time, so later edits by a test take
 * effect.
 */
#pragma once

// What the synchronizer, import and upload tests share: the in-memory mail store with
// the message, attachment and operation-queue calls a run makes, an account with its
// settings and password, and its six standard folders.

#include "InMemoryMailRepository.h"
#include "../../Application/Mocks/MockAccountRepository.h"
#include "../../Application/Mocks/MockCredentialVault.h"

#include "Core/Ids.h"

#include <gmock/gmock.h>

#include <memory>

namespace Velmora::Infrastructure::Testing {

using Domain::TMailOperation;

// The default actions capture this, so the object has to stay at its address while calls can
// arrive; TImapTestAccount therefore shares it by pointer.
class TSyncMailRepository : public TInMemoryMailRepository {
public:
    std::vector<TMailOperation> Operations;
    std::vector<std::string> CompletedOperations;
    // Counts calls, not changed rows: it rises even when no stored message has the given Id.
    int SyncStateUpdates = 0;

    // gmock uses the newest matching ON_CALL, so these win over a default set by the base
    // constructor, and a test can replace one in the same way.
    TSyncMailRepository()
    {
        using ::testing::_;
        ON_CALL(*this, TryGetMessage(_, _)).WillByDefault([this](const Core::TEntityId& AId, TMailMessage& AMessage) {
            for (const auto& message : Messages)
                if (message.Id == AId) {
                    AMessage = message;
                    return true;
                }
            // A miss clears the caller's object, so fields of an earlier message cannot pass for a
            // result.
            AMessage = {};
            return false;
        });
        // The second argument is ignored: all messages of the folder come back, in stored order.
        ON_CALL(*this, GetMessages(_, _)).WillByDefault([this](const Core::TEntityId& AFolderId, const std::string&) {
            std::vector<TMailMessage> result;
            for (const auto& message : Messages)
                if (message.FolderId == AFolderId)
                    result.push_back(message);
            return result;
        });
        ON_CALL(*this, UpdateMessageSyncState(_)).WillByDefault([this](const TMailMessage& AMessage) {
            ++SyncStateUpdates;
            for (auto& message : Messages)
                if (message.Id == AMessage.Id) {
                    // Only these six fields are taken over; a different Subject, BodyText or
                    // FolderId in AMessage does not reach the store.
                    message.IsRead = AMessage.IsRead;
                    message.IsFlagged = AMessage.IsFlagged;
                    message.ReceivedUtc = AMessage.ReceivedUtc;
                    message.SentUtc = AMessage.SentUtc;
                    message.SendState = AMessage.SendState;
                    message.ServerId = AMessage.ServerId;
                }
        });
        ON_CALL(*this, DeleteAttachment(_)).WillByDefault([this](const Core::TEntityId& AId) {
            std::erase_if(Attachments, [&](const TMailAttachment& a) { return a.Id == AId; });
        });
        ON_CALL(*this, DeleteCachedMessage(_)).WillByDefault([this](const Core::TEntityId& AId) {
            DeletedMessageIds.push_back(AId);
            std::erase_if(Messages, [&](const TMailMessage& m) { return m.Id == AId; });
            std::erase_if(Attachments, [&](const TMailAttachment& a) { return a.MessageId == AId; });
        });
        // Returns a copy in queue order, so a caller can complete or fail entries while walking
        // it. A rebase changes Operations only, so a list fetched earlier keeps the old ids.
        ON_CALL(*this, GetPendingOperations(_)).WillByDefault([this](const Core::TEntityId& AAccountId) {
            std::vector<TMailOperation> result;
            for (const auto& operation : Operations)
                if (operation.AccountId == AAccountId)
                    result.push_back(operation);
            return result;
        });
        ON_CALL(*this, CompleteOperation(_)).WillByDefault([this](const Core::TEntityId& AId) {
            CompletedOperations.push_back(AId);
            std::erase_if(Operations, [&](const TMailOperation& o) { return o.Id == AId; });
        });
        ON_CALL(*this, FailOperation(_, _)).WillByDefault([this](const Core::TEntityId& AId, const std::string& AError) {
            for (auto& operation : Operations)
                if (operation.Id == AId) {
                    // The entry stays queued and is returned again next time, with only the newest
                    // error kept.
                    ++operation.AttemptCount;
                    operation.LastError = AError;
                }
        });
        // Adjusts later entries once a message has a new id in AFolderId. With AOld "2" and ANew
        // "4", a queued read mark for "2" now names AFolderId and "4"; a queued move into
        // AFolderId is dropped as already done, while a move elsewhere stays and starts from
        // AFolderId. An empty ANew drops every match, as there is no id left to address.
        ON_CALL(*this, RebaseQueuedOperations(_, _, _, _))
            .WillByDefault([this](const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId,
                               const std::string& AOld, const std::string& ANew) {
                const auto matches = [&](const TMailOperation& AOperation) {
                    return AOperation.MessageId == AMessageId && AOperation.MessageServerId == AOld;
                };
                // Has to run before the rewrite below: afterwards the entries carry ANew and would
                // no longer match AOld.
                std::erase_if(Operations, [&](const TMailOperation& AOperation) {
                    return matches(AOperation)
                        && (ANew.empty() || (AOperation.Kind == Domain::mokMove && AOperation.TargetFolderId == AFolderId));
                });
                for (auto& operation : Operations)
                    if (matches(operation)) {
                        operation.SourceFolderId = AFolderId;
                        operation.MessageServerId = ANew;
                    }
            });
    }

    // The returned reference is the stored folder, so changes through it count. Without AServerId
    // the folder has no mailbox on the server yet.
    TMailFolder& AddFolder(const std::string& AAccountId, const std::string& AName, Domain::TMailFolderKind AKind,
        const std::string& AServerId = {}, const std::string& AParentId = {})
    {
        TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = AAccountId;
        folder.DisplayName = AName;
        folder.Kind = AKind;
        folder.ServerId = AServerId;
        folder.ParentId = AParentId;
        Folders.push_back(folder);
        return Folders.back();
    }
    // Gives the first match only, which matters for mfkCustom, a kind several folders can share.
    TMailFolder* FolderOfKind(Domain::TMailFolderKind AKind)
    {
        for (auto& folder : Folders)
            if (folder.Kind == AKind)
                return &folder;
        return nullptr;
    }
    TMailFolder* FolderNamed(const std::string& AName)
    {
        for (auto& folder : Folders)
            if (folder.DisplayName == AName)
                return &folder;
        return nullptr;
    }
    std::vector<TMailMessage> InFolder(const std::string& AFolderId) const
    {
        std::vector<TMailMessage> result;
        for (const auto& message : Messages)
            if (message.FolderId == AFolderId)
                result.push_back(message);
        return result;
    }
    // Points into Messages, so look the message up again after a run that may import or delete.
    const TMailMessage* BySubject(const std::string& ASubject) const
    {
        for (const auto& message : Messages)
            if (message.Subject == ASubject)
                return &message;
        return nullptr;
    }
    // The caller fills in the message, folder and value fields through the reference, before the
    // next Queue call: growth of the vector can move the entries.
    TMailOperation& Queue(const std::string& AAccountId, Domain::TMailOperationKind AKind)
    {
        TMailOperation operation;
        operation.Id = Core::NewEntityId();
        operation.AccountId = AAccountId;
        operation.Kind = AKind;
        Operations.push_back(operation);
        return Operations.back();
    }
};

// One IMAP account with password sign-in, its settings and the standard folders.
struct TImapTestAccount {
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
    std::shared_ptr<::testing::NiceMock<Application::Testing::MockAccountRepository>> Accounts
        = std::make_shared<::testing::NiceMock<Application::Testing::MockAccountRepository>>();
    std::shared_ptr<::testing::NiceMock<Application::Testing::MockCredentialVault>> Vault
        = std::make_shared<::testing::NiceMock<Application::Testing::MockCredentialVault>>();
    std::shared_ptr<TSyncMailRepository> Mails = std::make_shared<TSyncMailRepository>();

    TImapTestAccount(const std::string& AHost, int APort, const std::string& ASecurity, const std::string& AUser,
        const std::string& APassword)
    {
        using ::testing::_;
        Account.Id = Core::NewEntityId();
        Account.DisplayName = "Test";
        Account.EmailAddress = "testuser@example.test";
        Account.Provider = "imap";
        Account.IsEnabled = true;
        // Account.Id must be set by now, since both this link and CredentialKey are built from it.
        Settings.AccountId = Account.Id;
        Settings.IncomingHost = AHost;
        Settings.IncomingPort = APort;
        Settings.IncomingSecurity = ASecurity;
        Settings.IncomingUser = AUser;
        Settings.CredentialKey = "velmora-account:" + Account.Id;
        Settings.SyncDays = 0;
        ON_CALL(*Accounts, GetAccounts()).WillByDefault([this] { return std::vector<Domain::TMailAccount> {Account}; });
        ON_CALL(*Accounts, TryGetSettings(_, _))
            .WillByDefault([this](const Core::TEntityId& AId, Domain::TMailAccountSettings& ASettings) {
                // Another account's id leaves ASettings untouched.
                if (AId != Account.Id)
                    return false;
                ASettings = Settings;
                return true;
            });
        // The password is captured by value because the parameter may be gone when a run asks for
        // it; the key is compared with the current Settings.
        ON_CALL(*Vault, TryGetSecret(_, _)).WillByDefault([this, APassword](const std::string& AKey, std::string& ASecret) {
            if (AKey != Settings.CredentialKey)
                return false;
            ASecret = APassword;
            return true;
        });
        // All six start with an empty ServerId, so a run has to find or make their mailboxes.
        Mails->AddFolder(Account.Id, "Posteingang", Domain::mfkInbox);
        Mails->AddFolder(Account.Id, "Entwürfe", Domain::mfkDrafts);
        Mails->AddFolder(Account.Id, "Gesendet", Domain::mfkSent);
        Mails->AddFolder(Account.Id, "Gelöscht", Domain::mfkDeleted);
        Mails->AddFolder(Account.Id, "Junk-E-Mail", Domain::mfkJunk);
        Mails->AddFolder(Account.Id, "Archiv", Domain::mfkArchive);
    }
};

}
