#pragma once

// TIndyImapSynchronizer: the mail synchronizer of every account that is not served by
// Exchange Web Services or Microsoft Graph. One SynchronizeAccount call is one run:
// connect and sign in, map the standard folders, upload local changes (ImapUpload.h),
// mirror the server's mailbox list as it stands after the upload, then bring flags,
// dates and new messages of the folders due in this run into the store, with
// CONDSTORE/QRESYNC deltas (RFC 7162) where the server offers them. Messages removed on
// the server are dropped locally unless a local change to them is still queued. A
// server's answer beyond the session's bounds (EImapAnswerTooLarge) ends that folder's
// visit with its error as the run's last error; the run goes on over a new connection,
// twice in a run at most: the third such folder ends the run with its error.
//
// Folder sync state (TMailFolder::SyncToken, see SyncToken.h), entries in this order:
// UIDVALIDITY, UIDNEXT, "idate1" (dates of known messages taken over once),
// "imap-folder:1" (custom folders only) and "imap-modseq:<n>" (when not 0).
//
// Threads: a run works on the calling thread; Cancel and RequestCancel may come from
// any thread. Cancellation is final: every later run fails with EAbort.

#include "Application/Contracts.h"
#include "Core/SyncSchedule.h"
#include "Infrastructure/Imap/ImapSyncPolicy.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

class TSmimeCertificateStore;
class TVelImapClient;
struct TImapConnectOptions;
struct TImapRunContext;

// Whether the UIDVALIDITY stored before the first "|" of the token and the mailbox's
// are both present and differ (ignoring ASCII case).
bool UidValidityChanged(std::string_view AToken, std::string_view AUidValidity);

// Makes a connected client (greeting read, STARTTLS done) for the options; tests put
// a scripted transport here.
using TImapClientFactory = std::function<std::unique_ptr<TVelImapClient>(const TImapConnectOptions& AOptions)>;

class TIndyImapSynchronizer final : public Application::IMailSynchronizer {
public:
    // Raise EArgumentNilException "IMAP dependencies must not be nil." for a missing
    // repository, vault or resolver. The root is kept as a full path.
    TIndyImapSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
        std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
        const std::string& AAttachmentRoot);
    TIndyImapSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
        std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
        Application::TAttachmentRootResolver AAttachmentRootResolver);
    ~TIndyImapSynchronizer() override;
    TIndyImapSynchronizer(const TIndyImapSynchronizer&) = delete;
    TIndyImapSynchronizer& operator=(const TIndyImapSynchronizer&) = delete;

    void SynchronizeAccount(const Core::TEntityId& AAccountId) override;
    void SynchronizeAccount(const Core::TEntityId& AAccountId, const Core::TEntityId& APreferredFolderId,
        bool AFullMailSync, Core::TVelmoraSyncPhase APhase);
    void RequestCancel();
    void Cancel() override;
    // Connects, signs in, selects the inbox and disconnects; raises on failure.
    void TestConnection(const Core::TEntityId& AAccountId);
    // Before a message is filed into AFolder of an IMAP account: when the folder has no
    // mailbox on the server yet, signs in and creates it (EnsureRemoteFolderOf), so the
    // move that follows reaches the server. Nothing happens for a folder with a ServerId or
    // of another kind of account. Raises EImapFolderRefused when the server refuses, and the
    // connection's error when it cannot be reached.
    void EnsureRemoteFolder(const Domain::TMailFolder& AFolder);

    void SetProgress(Application::TMailProgressCallback AProgress) { FProgress = std::move(AProgress); }
    void SetMessageImported(Application::TMailImportedCallback ACallback) { FMessageImported = std::move(ACallback); }
    int LastImportedCount() const { return FLastImportedCount; }
    const std::string& LastError() const { return FLastError; }
    void SetClientFactory(TImapClientFactory AFactory) { FClientFactory = std::move(AFactory); }
    // The certificates that received signatures are checked against; by default the
    // store under the data root (TSmimeCertificateStore::DefaultRootFolder).
    void SetCertificateStore(std::shared_ptr<TSmimeCertificateStore> AStore) { FCertificates = std::move(AStore); }

    std::string AttachmentRootFor(const Core::TEntityId& AAccountId) const;
    bool IsCancelRequested() const;
    const TImapCompletedInboxWindows& CompletedInitialInboxWindows() const { return FCompletedInitialInboxWindows; }

private:
    std::string ResolveSecret(const Domain::TMailAccountSettings& ASettings);
    std::unique_ptr<TVelImapClient> ConnectClient(
        const Domain::TMailAccountSettings& ASettings, const std::string& ASecret, int AReadTimeoutMs, bool ARegister);
    void SignIn(TVelImapClient& AClient, const Domain::TMailAccountSettings& ASettings, const std::string& ASecret);
    void Run(TImapRunContext& ARun, const Core::TEntityId& APreferredFolderId, bool AFullMailSync,
        Core::TVelmoraSyncPhase APhase);
    // A new connection for the rest of the run, in place of one whose session a server's
    // answer left unusable.
    void Reconnect(TImapRunContext& ARun);
    void VisitFolder(TImapRunContext& ARun, Domain::TMailFolder AFolder, bool AFullMailSync,
        Core::TVelmoraSyncPhase APhase, Core::TDateTime ASyncDate, Core::TDateTime AQuickDate,
        const std::vector<Core::TEntityId>& AProtected);
    void Report(const std::string& AText, int APosition, int ATotal);
    void ReleaseClient(TVelImapClient* AClient);

    std::shared_ptr<Application::IAccountRepository> FAccounts;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::shared_ptr<Application::IMailRepository> FMails;
    std::string FAttachmentRoot;
    Application::TAttachmentRootResolver FAttachmentRootResolver;
    TImapClientFactory FClientFactory;
    std::shared_ptr<TSmimeCertificateStore> FCertificates;
    TVelImapClient* FActiveImap = nullptr;
    std::atomic<int32_t> FCancelled {0};
    std::mutex FClientLock;
    Application::TMailProgressCallback FProgress;
    Application::TMailImportedCallback FMessageImported;
    int FLastImportedCount = 0;
    std::string FLastError;
    TImapCompletedInboxWindows FCompletedInitialInboxWindows;
};

}
