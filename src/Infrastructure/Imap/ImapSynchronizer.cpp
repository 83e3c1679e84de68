#include "Infrastructure/Imap/ImapSynchronizer.h"

#include "Core/Exceptions.h"
#include "Core/SyncSchedule.h"
#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapFetchAhead.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Imap/ImapSession.h"
#include "Infrastructure/Imap/ImapSynchronizerRun.h"
#include "Infrastructure/Imap/ImapUpload.h"
#include "Infrastructure/Imap/SentMessageReconciliation.h"
#include "Infrastructure/Imap/SyncToken.h"
#include "Infrastructure/Mail/MailSyncStateRows.h"
#include "Infrastructure/Mime/Smime.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace Velmora::Infrastructure {

using Domain::TMailAccount;
using Domain::TMailAccountSettings;
using Domain::TMailFolder;
using Domain::TMailMessage;

namespace {

constexpr const char* SyncCancelledText = "Die IMAP-Anfrage wurde abgebrochen.";
constexpr int ConnectTimeoutMs = 15'000;
constexpr int RunReadTimeoutMs = 60'000;
constexpr int TestReadTimeoutMs = 30'000;
// The folder visits of one run that may end at the session's bounds and go on over a new
// connection: a server that answers so in folder after folder ends the run at the next,
// so that one run costs no more than a few of its bounds, whatever the folder list holds.
constexpr int MaxAnswerBoundReconnectsPerRun = 2;

// Overwrites a secret before its memory is released.
struct TSecretWipe {
    std::string& Secret;
    ~TSecretWipe() { std::fill(Secret.begin(), Secret.end(), '\0'); }
};

bool ParseUid(std::string_view AText, uint32_t& AUid)
{
    std::string_view text = Core::Trim(AText);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), AUid);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

uint64_t ParseModSequence(std::string_view AText)
{
    std::string_view text = Core::Trim(AText);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string DefaultRoot(const std::string& ARoot) { return Core::Trim(ARoot).empty() ? std::string() : StorageFiles::FullPath(ARoot); }

}

bool UidValidityChanged(std::string_view AToken, std::string_view AUidValidity)
{
    size_t bar = AToken.find('|');
    if (bar == std::string_view::npos)
        return false;
    std::string_view stored = Core::Trim(AToken.substr(0, bar));
    std::string_view current = Core::Trim(AUidValidity);
    return !stored.empty() && !current.empty() && !Core::AsciiEqualsIgnoreCase(stored, current);
}

TIndyImapSynchronizer::TIndyImapSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
    const std::string& AAttachmentRoot)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FMails(std::move(AMails))
    , FAttachmentRoot(DefaultRoot(AAttachmentRoot))
{
    if (!FAccounts || !FCredentials || !FMails)
        throw Core::EArgumentNilException("IMAP dependencies must not be nil.");
}

TIndyImapSynchronizer::TIndyImapSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
    Application::TAttachmentRootResolver AAttachmentRootResolver)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FMails(std::move(AMails))
    , FAttachmentRootResolver(std::move(AAttachmentRootResolver))
{
    if (!FAccounts || !FCredentials || !FMails || !FAttachmentRootResolver)
        throw Core::EArgumentNilException("IMAP dependencies must not be nil.");
}

TIndyImapSynchronizer::~TIndyImapSynchronizer() { Cancel(); }

void TIndyImapSynchronizer::RequestCancel() { FCancelled.exchange(1); }

void TIndyImapSynchronizer::Cancel()
{
    RequestCancel();
    std::lock_guard lock(FClientLock);
    if (FActiveImap)
        FActiveImap->Cancel();
}

bool TIndyImapSynchronizer::IsCancelRequested() const { return FCancelled.load() == 1; }

std::string TIndyImapSynchronizer::AttachmentRootFor(const Core::TEntityId& AAccountId) const
{
    if (FAttachmentRootResolver)
        return DefaultRoot(FAttachmentRootResolver(AAccountId));
    return FAttachmentRoot;
}

void TIndyImapSynchronizer::Report(const std::string& AText, int APosition, int ATotal)
{
    if (FProgress)
        FProgress(AText, APosition, ATotal);
}

std::string TIndyImapSynchronizer::ResolveSecret(const TMailAccountSettings& ASettings)
{
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.AuthMode), "oauth2")) {
        // Refused before any connection, as the SMTP side does.
        constexpr const char* missing = "OAuth2 benoetigt Benutzername und Zugriffstoken.";
        if (Core::Trim(ASettings.IncomingUser).empty())
            throw Core::EArgumentException(missing);
        TOAuth2TokenService tokens(FCredentials);
        std::string token = tokens.GetAccessToken(ASettings);
        if (Core::Trim(token).empty())
            throw Core::EArgumentException(missing);
        return token;
    }
    std::string secret;
    if (Core::Trim(ASettings.CredentialKey).empty() || !FCredentials->TryGetSecret(ASettings.CredentialKey, secret))
        throw Core::EInvalidOperation("Das Kontokennwort ist nicht verfügbar.");
    return secret;
}

void TIndyImapSynchronizer::SignIn(TVelImapClient& AClient, const TMailAccountSettings& ASettings, const std::string& ASecret)
{
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.AuthMode), "oauth2"))
        AClient.AuthenticateXOAuth2(ASettings.IncomingUser, ASecret);
    else
        AClient.Login(ASettings.IncomingUser, ASecret);
}

std::unique_ptr<TVelImapClient> TIndyImapSynchronizer::ConnectClient(
    const TMailAccountSettings& ASettings, const std::string& ASecret, int AReadTimeoutMs, bool ARegister)
{
    TImapConnectOptions options;
    options.Host = ASettings.IncomingHost;
    options.Port = static_cast<uint16_t>(ASettings.IncomingPort);
    options.Security = ImapSecurityFromSetting(ASettings.IncomingSecurity);
    options.ConnectTimeoutMs = ConnectTimeoutMs;
    options.ReadTimeoutMs = AReadTimeoutMs;
    if (ASettings.IncomingPort <= 0 || ASettings.IncomingPort > 65535)
        throw Core::EInvalidOperation(
            Core::FormatMessage("Ungültiger IMAP-Port: %s", {std::to_string(ASettings.IncomingPort)}));
    std::unique_ptr<TVelImapClient> client = FClientFactory ? nullptr : std::make_unique<TVelImapClient>();
    // Registered before connecting, so that Cancel reaches a hanging connect or sign-in;
    // unregistered again before the client is freed on any failure.
    auto registerClient = [&] {
        if (ARegister) {
            std::lock_guard lock(FClientLock);
            FActiveImap = client.get();
        }
    };
    try {
        if (client) {
            registerClient();
            if (ARegister && IsCancelRequested())
                throw Core::EAbort(SyncCancelledText);
            client->Connect(options);
        } else {
            client = FClientFactory(options);
            registerClient();
        }
        SignIn(*client, ASettings, ASecret);
    } catch (...) {
        if (ARegister)
            ReleaseClient(client.get());
        throw;
    }
    return client;
}

void TIndyImapSynchronizer::ReleaseClient(TVelImapClient* AClient)
{
    std::lock_guard lock(FClientLock);
    if (FActiveImap == AClient)
        FActiveImap = nullptr;
}

void TIndyImapSynchronizer::SynchronizeAccount(const Core::TEntityId& AAccountId)
{
    SynchronizeAccount(AAccountId, {}, true, Core::vmspNormal);
}

void TIndyImapSynchronizer::SynchronizeAccount(const Core::TEntityId& AAccountId,
    const Core::TEntityId& APreferredFolderId, bool AFullMailSync, Core::TVelmoraSyncPhase APhase)
{
    FLastImportedCount = 0;
    FLastError.clear();
    std::unique_ptr<TVelImapClient> client;
    try {
        TMailAccount account;
        bool found = false;
        for (auto& candidate : FAccounts->GetAccounts())
            if (candidate.Id == AAccountId && Core::IsEntityId(candidate.Id)) {
                account = candidate;
                found = true;
                break;
            }
        if (!found)
            throw Core::EInvalidOperation("Das E-Mail-Konto wurde nicht gefunden.");
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(account.Provider), "exchange"))
            return;
        TMailAccountSettings settings;
        if (!FAccounts->TryGetSettings(account.Id, settings))
            throw Core::EInvalidOperation("Die IMAP-Einstellungen fehlen.");
        std::string secret = ResolveSecret(settings);
        TSecretWipe wipe {secret};
        Report("Verbinde mit " + settings.IncomingHost, 0, 0);
        if (IsCancelRequested())
            throw Core::EAbort(SyncCancelledText);
        client = ConnectClient(settings, secret, RunReadTimeoutMs, true);
        std::fill(secret.begin(), secret.end(), '\0');

        TSentMessageCandidates sentCandidates(*FMails);
        if (!FCertificates)
            FCertificates = std::make_shared<TSmimeCertificateStore>(TSmimeCertificateStore::DefaultRootFolder(), FCredentials);
        TImapRunContext run {*client, *FMails, account, settings, {}, 0, AttachmentRootFor(account.Id), &sentCandidates,
            [this] { return IsCancelRequested(); }, FMessageImported, 0, FCertificates.get(), {}, {}};
        try {
            Run(run, APreferredFolderId, AFullMailSync, APhase);
        } catch (...) {
            FLastImportedCount = run.ImportedCount;
            throw;
        }
        FLastImportedCount = run.ImportedCount;
        client->Logout();
        client->Disconnect();
        ReleaseClient(client.get());
    } catch (const Core::Exception& AError) {
        FLastError = AError.what();
        if (client) {
            ReleaseClient(client.get());
            try {
                if (client->Connected())
                    client->Disconnect();
            } catch (...) {
            }
        }
        throw;
    } catch (...) {
        // Any other failure still leaves the run's error, so that the account shows why
        // the run ended.
        try {
            throw;
        } catch (const std::bad_alloc&) {
            FLastError = "Für die Synchronisierung reichte der Speicher nicht aus.";
        } catch (const std::exception& AError) {
            FLastError = Core::FormatMessage("Die Synchronisierung ist abgebrochen: %s", {AError.what()});
        } catch (...) {
            FLastError = "Die Synchronisierung ist abgebrochen.";
        }
        if (client)
            ReleaseClient(client.get());
        throw;
    }
}

void TIndyImapSynchronizer::Run(TImapRunContext& ARun, const Core::TEntityId& APreferredFolderId, bool AFullMailSync,
    Core::TVelmoraSyncPhase APhase)
{
    TVelImapClient& client = ARun.Client;
    client.RefreshCapabilities();
    client.EnableQuickResync();
    if (!client.SelectMailbox("INBOX"))
        throw Core::EInvalidOperation("Der IMAP-Posteingang konnte nicht geöffnet werden.");
    if (!ListRemoteFolders(ARun))
        throw Core::EInvalidOperation("Die IMAP-Ordnerliste konnte nicht gelesen werden.");

    MapImapStandardFolders(ARun.Mails, ARun.Account.Id, ARun.RemoteFolders, ARun.Separator, ARun.SpecialUseFolders);
    // The upload runs before the folder-list mirror: the mirror writes the server's
    // names and parents into the mirrored folders, which would undo a local rename or
    // move that is still queued. Afterwards it mirrors the list as the upload left it.
    UploadLocalSentCopies(ARun);
    UploadPendingImapOperations(ARun);
    if (APhase != Core::vmspInboxPriority && APhase != Core::vmspSelectedPriority)
        SyncImapFolderList(ARun.Mails, ARun.Account.Id, ARun.RemoteFolders, ARun.Separator, APhase);

    std::vector<Core::TEntityId> protectedIds;
    for (const auto& operation : ARun.Mails.GetPendingOperations(ARun.Account.Id))
        if (!operation.MessageId.empty())
            protectedIds.push_back(operation.MessageId);
    std::sort(protectedIds.begin(), protectedIds.end());

    const Core::TDateTime now = Core::TDateTime::Now();
    const Core::TDateTime syncDate = ImapSearchDate(ImapSyncWindowStart(now, ARun.Settings.SyncDays));
    const Core::TDateTime quickDate = ImapSearchDate(ImapQuickWindowStart(now));

    const std::vector<TMailFolder> folders = ARun.Mails.GetFolders(ARun.Account.Id);
    int answersBeyondBounds = 0;
    for (int pass = 0; pass <= 2; ++pass)
        for (const TMailFolder& folder : folders) {
            if (IsCancelRequested())
                return;
            if (ImapFolderSyncPass(AFullMailSync, folder, APreferredFolderId, APhase) != pass)
                continue;
            try {
                VisitFolder(ARun, folder, AFullMailSync, APhase, syncDate, quickDate, protectedIds);
            } catch (const Core::EAbort&) {
                throw;
            } catch (const EImapAnswerTooLarge& AError) {
                // The rest of that answer is still on its way and cannot be told from
                // what follows: the folder's visit ends there, and the other folders go
                // on over a new connection, up to the run's bound.
                if (++answersBeyondBounds > MaxAnswerBoundReconnectsPerRun)
                    throw Core::EInvalidOperation(Core::FormatMessage("Der Abgleich wurde beendet: Der IMAP-Server hat in %s "
                        "Ordnern mehr gesendet, als eine Antwort halten darf, zuletzt im Ordner %s: %s",
                        {std::to_string(answersBeyondBounds), folder.DisplayName, AError.what()}));
                FLastError = Core::FormatMessage(
                    "Der Abgleich des Ordners %s wurde beendet: %s", {folder.DisplayName, AError.what()});
                Reconnect(ARun);
            } catch (const Core::Exception&) {
                // A folder the user deleted while it was visited has no place for the
                // messages the visit fetched: the visit ends there, the run goes on.
                if (TMailFolder stored; TryFolder(ARun, folder.Id, stored))
                    throw;
            }
        }
}

void TIndyImapSynchronizer::Reconnect(TImapRunContext& ARun)
{
    if (IsCancelRequested())
        throw Core::EAbort(SyncCancelledText);
    std::unique_ptr<TVelImapClient> fresh;
    {
        std::string secret = ResolveSecret(ARun.Settings);
        TSecretWipe wipe {secret};
        fresh = ConnectClient(ARun.Settings, secret, RunReadTimeoutMs, true);
    }
    ARun.Client.TakeConnection(*fresh);
    {
        // Cancel reaches the run's client again, which now holds the new connection.
        std::lock_guard lock(FClientLock);
        FActiveImap = &ARun.Client;
    }
    if (IsCancelRequested())
        ARun.Client.Cancel();
    ARun.Client.RefreshCapabilities();
    ARun.Client.EnableQuickResync();
}

void TIndyImapSynchronizer::VisitFolder(TImapRunContext& ARun, TMailFolder AFolder, bool AFullMailSync,
    Core::TVelmoraSyncPhase APhase, Core::TDateTime ASyncDate, Core::TDateTime AQuickDate,
    const std::vector<Core::TEntityId>& AProtected)
{
    TVelImapClient& client = ARun.Client;
    auto isProtected = [&](const Core::TEntityId& AId) {
        return std::binary_search(AProtected.begin(), AProtected.end(), AId);
    };
    auto forgetSent = [&](const Core::TEntityId& AId) {
        if (AFolder.Kind == Domain::mfkSent && ARun.SentCandidates)
            ARun.SentCandidates->Forget(AId);
    };

    // Read before the server is asked: local read and flag changes made before this and
    // taken off the queue since (by the upload, before the visits) are on the server, so
    // the states this visit reads are newer than they are.
    const Core::TDateTime readSince = Core::TDateTime::Now();
    IMailSyncStateRows* barriers = dynamic_cast<IMailSyncStateRows*>(&ARun.Mails);

    // 1-3: quick visit, remote name, SELECT.
    const bool quick = IsQuickInboxVisit(AFullMailSync, AFolder, APhase, FCompletedInitialInboxWindows);
    const std::string remote = RemoteNameForLocalFolder(AFolder, ARun.RemoteFolders, ARun.Separator, ARun.SpecialUseFolders);
    if (remote.empty())
        return;
    // The folders were read before the visits began; one the user deleted since is gone
    // from the store and is neither written back nor visited.
    if (remote != AFolder.ServerId) {
        AFolder.ServerId = remote;
        if (!ARun.Mails.UpdateFolderSyncState(AFolder))
            return;
    }
    TImapMailboxInfo mailbox;
    if (!client.SelectMailbox(remote, &mailbox))
        return;

    // 4-7: sync state of the folder.
    uint64_t highest = client.HighestModSequenceFromLastResponse();
    const std::string uidValidity = std::to_string(mailbox.UidValidity);
    const bool validityChanged = UidValidityChanged(AFolder.SyncToken, uidValidity);
    const bool datesDue = Core::AsciiLowerCase(AFolder.SyncToken).find("|idate1") == std::string::npos;
    // The folder's stored states are read once per visit, from the store's index of
    // them: a new UID validity removes every message the server had named, and the rest
    // is what this visit updates and, on a full sync, checks against the server's UIDs.
    // The look-up by UID points into the vector. The whole record of a message (its
    // identifiers and texts) is read only for a message the visit acts on, with the
    // states as read here.
    // A store without such rows gives its records whole; the row key is then the
    // position among them.
    IMailSyncStateRows* stateRows = dynamic_cast<IMailSyncStateRows*>(&ARun.Mails);
    if (stateRows && !stateRows->ReadsMessageSyncStateRows(AFolder.Id))
        stateRows = nullptr;
    std::vector<TMailMessage> wholeRecords;
    std::vector<TMailSyncStateRow> states;
    if (stateRows)
        states = stateRows->GetMessageSyncStateRows(AFolder.Id);
    else {
        wholeRecords = ARun.Mails.GetMessageSyncStates(AFolder.Id);
        states.reserve(wholeRecords.size());
        for (const TMailMessage& message : wholeRecords) {
            TMailSyncStateRow& state = states.emplace_back();
            state.Row = static_cast<int64_t>(states.size() - 1);
            CopyMailSyncStates(message, state);
        }
    }
    std::unordered_map<const TMailSyncStateRow*, TMailMessage> records;
    auto record = [&](const TMailSyncStateRow* AState) -> TMailMessage* {
        auto found = records.find(AState);
        if (found != records.end())
            return &found->second;
        TMailMessage message;
        if (!stateRows)
            message = wholeRecords[static_cast<size_t>(AState->Row)];
        else if (!stateRows->ReadMessageSyncState(AFolder.Id, AState->Row, message))
            return nullptr;
        CopyMailSyncStates(*AState, message);
        return &records.emplace(AState, std::move(message)).first->second;
    };
    // Read after the rows: a change the user queued while this run was busy (after its
    // queue was carried out) is seen here, or the rows were read before it and the store
    // keeps the change's folder and states over what the visit writes. A message a queued
    // move brought here from another folder names a UID of that folder's mailbox, which
    // this one may give another message: it is neither compared nor removed here; and a
    // UID of this mailbox that a queued move or deletion takes out is no new mail.
    IMailSyncStateRows::TQueuedFolderChanges queued;
    if (stateRows && !validityChanged)
        queued = stateRows->QueuedChangesOf(AFolder.Id);
    std::unordered_map<std::string, const TMailSyncStateRow*> known;
    {
        known.reserve(states.size());
        for (const auto& state : states) {
            if (Core::Trim(state.ServerId).empty() || queued.RowsFromElsewhere.count(state.Row))
                continue;
            if (validityChanged) {
                if (const TMailMessage* message = record(&state)) {
                    forgetSent(message->Id);
                    DeleteCachedImapMessage(ARun.Mails, ARun.AttachmentRoot, message->Id);
                }
                continue;
            }
            std::string uid(Core::Trim(state.ServerId));
            known.emplace(std::move(uid), &state);
        }
    }
    uint64_t stored = validityChanged ? 0 : ParseModSequence(SyncTokenValue(AFolder.SyncToken, "imap-modseq"));
    if (IsCancelRequested())
        return;

    // 8: change query.
    TImapDelta delta;
    const bool deltaOk = client.ReadChangedSince(stored, delta);
    std::vector<std::pair<std::string, TImapMessageFlags>> changedOrder;
    std::unordered_map<std::string, TImapMessageFlags> changed;
    if (deltaOk) {
        highest = std::max(highest, delta.HighestModSequence);
        for (const auto& item : delta.Changed)
            if (changed.emplace(item.Uid, item.Flags).second)
                changedOrder.emplace_back(item.Uid, item.Flags);
            else
                changed[item.Uid] = item.Flags;
        for (const auto& uid : delta.VanishedUids) {
            auto found = known.find(uid);
            if (found == known.end())
                continue;
            const TMailMessage* message = record(found->second);
            if (message && isProtected(message->Id))
                continue;
            if (message && DeleteGoneImapMessage(ARun.Mails, ARun.AttachmentRoot, AFolder.Id, message->Id))
                forgetSent(message->Id);
            known.erase(found);
        }
    } else
        highest = stored;
    if (IsCancelRequested())
        return;

    // 9: every server UID (full mail sync only).
    std::unordered_set<uint32_t> serverUids;
    std::vector<uint32_t> allUids;
    bool haveServerUids = false;
    if (AFullMailSync && client.UidSearchAll(allUids)) {
        serverUids.insert(allUids.begin(), allUids.end());
        haveServerUids = true;
    }

    // 10-11: candidates and selection.
    const int syncLimit = ARun.Settings.SyncLimit;
    const int quickLimit = ImapQuickSyncLimit(syncLimit);
    std::vector<uint32_t> candidates;
    bool searched = false;
    // A full sync without a window (every message since 1900) finds what UID SEARCH ALL
    // found, in the same order: the date search, which makes the server read every
    // message's date, is not sent again.
    if (!quick && AFullMailSync && haveServerUids && Core::NormalizeSyncDays(ARun.Settings.SyncDays) == 0) {
        candidates = std::move(allUids);
        searched = true;
    } else if (quick || AFullMailSync)
        searched = client.UidSearchSince(quick ? AQuickDate : ASyncDate, candidates);
    if (!searched) {
        candidates.clear();
        const uint32_t k = static_cast<uint32_t>(AFullMailSync || quick ? ClampImapSyncLimit(syncLimit) : quickLimit);
        const uint32_t exists = mailbox.Exists;
        const uint32_t first = exists > k ? exists - k + 1 : 1;
        for (uint32_t n = first; n <= exists && exists > 0; ++n) {
            uint32_t uid = 0;
            if (client.FetchUid(n, uid) && uid > 0)
                candidates.push_back(uid);
        }
    }
    std::vector<uint32_t> selected;
    if (quick)
        selected = candidates;
    else
        selected = NewestImapUids(candidates, AFullMailSync ? syncLimit : quickLimit);

    // 12: fetch list.
    std::vector<uint32_t> fetchList;
    std::unordered_set<uint32_t> listed;
    auto add = [&](uint32_t AUid) {
        if (!queued.ServerIdsLeaving.empty() && !known.count(std::to_string(AUid))
            && queued.ServerIdsLeaving.count(std::to_string(AUid)))
            return;
        if (listed.insert(AUid).second)
            fetchList.push_back(AUid);
    };
    if (deltaOk)
        for (const auto& [uidText, flags] : changedOrder) {
            uint32_t uid = 0;
            if (ParseUid(uidText, uid) && known.count(std::to_string(uid)))
                add(uid);
        }
    for (uint32_t uid : selected) {
        const bool isKnown = known.count(std::to_string(uid)) != 0;
        if (deltaOk && isKnown && !changed.count(std::to_string(uid)))
            continue;
        add(uid);
    }
    if (AFullMailSync) {
        const int backfill = std::min(ClampImapSyncLimit(syncLimit), 100);
        int added = 0;
        for (auto it = candidates.rbegin(); it != candidates.rend() && added < backfill; ++it)
            if (!known.count(std::to_string(*it)) && !listed.count(*it)) {
                add(*it);
                ++added;
            }
    }

    // 13: update or import each UID. New messages are fetched several at a time (at
    // most ImapFetchBatchMessages and, by RFC822.SIZE, ImapFetchBatchBytes per command,
    // at least one), which spares a round trip per message and item. Their sizes are
    // asked for ImapSizeBatchMessages at a time, so that most batches wait on one command.
    // While a batch is stored, the next one is fetched ahead (ImapFetchAhead.h) when it
    // follows on new messages only: known UIDs in between send commands of their own,
    // which keep their place before it.
    const int total = static_cast<int>(fetchList.size());
    auto isKnown = [&](uint32_t AUid) { return known.count(std::to_string(AUid)) != 0; };
    std::map<uint32_t, uint64_t> sizes;
    std::map<uint32_t, TImapFetchedMessage> batch;
    std::set<uint32_t> batched;
    // Messages beyond what one response may hold (TImapResponseReader): never fetched
    // when RFC822.SIZE tells so, passed over with a note when the body says so.
    std::set<uint32_t> oversized;
    auto noteOversized = [&](uint32_t AUid, uint64_t ABytes) {
        FLastError = Core::FormatMessage(
            "Die Nachricht mit der UID %s im Ordner %s ist mit %s MiB zu groß und wurde übersprungen.",
            {std::to_string(AUid), AFolder.DisplayName, std::to_string(ABytes >> 20)});
    };
    bool batchOk = false;
    // The UIDs of the batch that starts at AFirst, with the sizes fetched that it needs.
    auto planBatchFrom = [&](size_t AFirst) {
        std::vector<uint32_t> pending;
        for (size_t j = AFirst; j < fetchList.size() && pending.size() < ImapFetchBatchMessages; ++j)
            if (!isKnown(fetchList[j]))
                pending.push_back(fetchList[j]);
        std::vector<uint32_t> unsized;
        if (std::any_of(pending.begin(), pending.end(), [&](uint32_t AUid) { return !sizes.count(AUid); }))
            for (size_t j = AFirst; j < fetchList.size() && unsized.size() < ImapSizeBatchMessages; ++j)
                if (!isKnown(fetchList[j]) && !sizes.count(fetchList[j]))
                    unsized.push_back(fetchList[j]);
        std::map<uint32_t, uint64_t> more;
        if (!unsized.empty() && FetchImapMessageSizes(client, unsized, more))
            sizes.insert(more.begin(), more.end());
        std::vector<uint32_t> group;
        uint64_t bytes = 0;
        for (uint32_t uid : pending) {
            auto size = sizes.find(uid);
            uint64_t next = size == sizes.end() ? ImapFetchBatchBytes : size->second;
            if (next > client.AnswerLimits().Response) {
                oversized.insert(uid);
                continue;
            }
            if (!group.empty() && bytes + next > ImapFetchBatchBytes)
                break;
            group.push_back(uid);
            bytes += next;
        }
        return group;
    };
    TImapFetchAhead ahead(client);
    size_t aheadFirst = 0;
    auto fetchBatchFrom = [&](size_t AFirst) {
        std::vector<uint32_t> group;
        if (ahead.Started() && aheadFirst == AFirst) {
            group = ahead.Uids();
            batchOk = ahead.Take(batch);
        } else {
            // A fetch ahead of another batch is answered before the next command goes out.
            if (ahead.Started()) {
                std::map<uint32_t, TImapFetchedMessage> unused;
                ahead.Take(unused);
            }
            group = planBatchFrom(AFirst);
            batchOk = FetchImapMessages(client, group, batch);
        }
        batched = std::set<uint32_t>(group.begin(), group.end());
        if (!batchOk || group.empty() || IsCancelRequested())
            return;
        // The next batch starts after the last UID of this one; it goes ahead when every
        // UID from here to its start is new.
        size_t next = AFirst;
        while (next < fetchList.size() && fetchList[next] != group.back() && !isKnown(fetchList[next]))
            ++next;
        if (next >= fetchList.size() || fetchList[next] != group.back())
            return;
        ++next;
        if (next >= fetchList.size() || isKnown(fetchList[next]))
            return;
        std::vector<uint32_t> following = planBatchFrom(next);
        if (following.empty())
            return;
        ahead.Start(std::move(following));
        aheadFirst = next;
    };
    uint32_t unreadUid = 0; // the lowest UID that could not be imported
    // The imports of one fetch batch share one transaction of the store: one index
    // flush and one sync for the batch instead of one per message. A failure rolls back
    // that batch only (earlier batches are committed) and ends the run as it would have.
    // No batch stays open across a server round trip of its own.
    // Listeners hear of a new message once it is committed, so that they can read it.
    std::unique_ptr<Application::IMailWriteBatch> writeBatch;
    std::vector<TMailMessage> announced;
    struct TListenerRestore {
        TImapRunContext& Run;
        Application::TMailImportedCallback Listener;
        ~TListenerRestore() { Run.MessageImported = std::move(Listener); }
    } listener {ARun, ARun.MessageImported};
    if (listener.Listener)
        ARun.MessageImported = [&](const TMailMessage& AMessage) { announced.push_back(AMessage); };
    // A batch rolled back by a failure imported nothing: its messages leave the count.
    struct TBatchCountRestore {
        std::unique_ptr<Application::IMailWriteBatch>& Batch;
        int& Count;
        int CountBefore;
        ~TBatchCountRestore()
        {
            if (Batch)
                Count = CountBefore;
        }
    } countRestore {writeBatch, ARun.ImportedCount, ARun.ImportedCount};
    auto commitWriteBatch = [&] {
        if (writeBatch)
            writeBatch->Commit();
        writeBatch.reset();
        std::vector<TMailMessage> done;
        done.swap(announced);
        for (const TMailMessage& message : done)
            listener.Listener(message);
    };
    for (int i = 0; i < total; ++i) {
        if (IsCancelRequested()) {
            commitWriteBatch();
            return;
        }
        const uint32_t uid = fetchList[static_cast<size_t>(i)];
        Report(Core::FormatMessage("%s: Nachricht %s von %s", {AFolder.DisplayName, std::to_string(i + 1),
                   std::to_string(total)}),
            i, total);
        auto found = known.find(std::to_string(uid));
        if (found == known.end() && oversized.count(uid)) {
            noteOversized(uid, sizes[uid]);
            continue;
        }
        if (found == known.end()) {
            if (!batched.count(uid)) {
                commitWriteBatch();
                fetchBatchFrom(static_cast<size_t>(i));
                // A cancel that came while the batch was on its way stores none of it.
                if (IsCancelRequested())
                    return;
                if (batchOk) {
                    countRestore.CountBefore = ARun.ImportedCount;
                    writeBatch = ARun.Mails.BeginWriteBatch(AFolder.AccountId);
                }
            }
            bool isNew = false;
            bool imported = true;
            if (!batchOk)
                imported = ImportImapMessage(ARun, AFolder, remote, uid, isNew);
            else if (auto fetched = batch.find(uid); fetched != batch.end() && fetched->second.OversizedBytes) {
                // Not fetched again by later runs: its size will not change.
                noteOversized(uid, fetched->second.OversizedBytes);
                batch.erase(fetched);
            } else if (fetched != batch.end()) {
                imported = ImportImapMessage(ARun, AFolder, remote, uid, isNew, &fetched->second);
                batch.erase(fetched);
            }
            // else: the server sent nothing for the UID (gone meanwhile): skipped.
            if (!imported) {
                // Nothing could be read: the folder's state stays before this UID, so
                // that the next run tries the message again, and the run says so.
                unreadUid = unreadUid == 0 ? uid : std::min(unreadUid, uid);
                FLastError = Core::FormatMessage("Die Nachricht mit der UID %s im Ordner %s konnte nicht gelesen werden.",
                    {std::to_string(uid), AFolder.DisplayName});
            }
            continue;
        }
        commitWriteBatch();
        // A row gone from the store meanwhile is still asked about on the server, as
        // every known UID is, but nothing is written for it.
        TMailMessage gone;
        TMailMessage* messageRecord = record(found->second);
        const bool inStore = messageRecord != nullptr;
        if (!inStore) {
            CopyMailSyncStates(*found->second, gone);
            messageRecord = &gone;
        }
        TMailMessage& message = *messageRecord;
        bool dirty = false;
        if (AFolder.Kind == Domain::mfkSent) {
            if (message.SendState != Domain::mssSent) {
                message.SendState = Domain::mssSent;
                dirty = true;
            }
            TMailMessage copy = message;
            if (inStore && ARun.SentCandidates)
                ReconcileSentMessage(*ARun.SentCandidates, copy);
            else if (inStore)
                ReconcileSentMessage(&ARun.Mails, copy);
        }
        bool haveFlags = false;
        TImapMessageFlags flags = 0;
        if (deltaOk) {
            auto reported = changed.find(found->first);
            if (reported != changed.end()) {
                flags = reported->second;
                haveFlags = true;
            }
        } else
            haveFlags = client.UidFetchFlags(uid, flags);
        if (haveFlags) {
            const bool read = (flags & imfSeen) != 0;
            const bool flagged = (flags & imfFlagged) != 0;
            if (read != message.IsRead || flagged != message.IsFlagged) {
                // Another client changed what this one had set: the server's state wins
                // over the barrier of a change that has reached it.
                if (barriers && inStore)
                    barriers->ReleaseSettledStateBarriers(AFolder.Id, message.Id, readSince);
                message.IsRead = read;
                message.IsFlagged = flagged;
                dirty = true;
            }
        }
        if (datesDue || message.ReceivedUtc.MillisecondsSinceEpoch() <= 0) {
            std::string text;
            if (client.UidFetchInternalDate(uid, text)) {
                Core::TDateTime date = ParseImapInternalDate(text);
                if (date.MillisecondsSinceEpoch() > 0 && std::llabs(date.MillisecondsSince(message.ReceivedUtc)) > 1000) {
                    message.ReceivedUtc = date;
                    message.SentUtc = date;
                    dirty = true;
                }
            }
        }
        if (dirty && inStore)
            ARun.Mails.UpdateMessageSyncState(message);
    }

    commitWriteBatch();

    // 14: messages gone from the server (full mail sync): of the ones stored before
    // this visit and still there, those whose UID the server no longer lists. Messages
    // imported by this visit came from the server.
    if (AFullMailSync && haveServerUids && !IsCancelRequested())
        for (const auto& [serverId, state] : known) {
            uint32_t uid = 0;
            if (ParseUid(serverId, uid) && serverUids.count(uid))
                continue;
            const TMailMessage* message = record(state);
            if (!message || isProtected(message->Id))
                continue;
            if (DeleteGoneImapMessage(ARun.Mails, ARun.AttachmentRoot, AFolder.Id, message->Id))
                forgetSent(message->Id);
        }

    // 15-16: the folder's new state.
    if (IsCancelRequested())
        return;
    const uint32_t uidNext = unreadUid != 0 ? std::min(mailbox.UidNext, unreadUid) : mailbox.UidNext;
    if (unreadUid != 0)
        highest = stored;
    std::string token = uidValidity + "|" + std::to_string(uidNext) + "|idate1";
    if (AFolder.Kind == Domain::mfkCustom)
        token += "|" + std::string(ImapFolderMarker);
    if (highest != 0)
        token = SetSyncTokenValue(token, "imap-modseq", std::to_string(highest));
    AFolder.SyncToken = token;
    if (!ARun.Mails.UpdateFolderSyncState(AFolder))
        return;

    // 17-18.
    if (quick)
        FCompletedInitialInboxWindows.Add(AFolder.AccountId);
    Report(AFolder.DisplayName + " ist aktuell", total, total);
}

void TIndyImapSynchronizer::EnsureRemoteFolder(const Domain::TMailFolder& AFolder)
{
    if (!Core::Trim(AFolder.ServerId).empty() || !Core::IsEntityId(AFolder.AccountId))
        return;
    TMailAccount account;
    bool found = false;
    for (auto& candidate : FAccounts->GetAccounts())
        if (candidate.Id == AFolder.AccountId) {
            account = candidate;
            found = true;
            break;
        }
    const std::string provider = Core::AsciiLowerCase(Core::Trim(account.Provider));
    if (!found || provider == "exchange" || provider == "office365" || provider == "local")
        return;
    TMailAccountSettings settings;
    if (!FAccounts->TryGetSettings(account.Id, settings))
        throw Core::EInvalidOperation("Die IMAP-Einstellungen fehlen.");
    std::string secret = ResolveSecret(settings);
    TSecretWipe wipe {secret};
    std::unique_ptr<TVelImapClient> client = ConnectClient(settings, secret, TestReadTimeoutMs, false);
    TImapRunContext run {*client, *FMails, account, settings, {}, 0, AttachmentRootFor(account.Id), nullptr,
        [this] { return IsCancelRequested(); }, {}, 0, nullptr, {}, {}};
    // CREATE-SPECIAL-USE and the other capabilities of a signed-in session.
    client->RefreshCapabilities();
    if (!ListRemoteFolders(run))
        throw Core::EInvalidOperation("Die IMAP-Ordnerliste konnte nicht gelesen werden.");
    Domain::TMailFolder folder = AFolder;
    EnsureRemoteFolderOf(run, folder);
    client->Logout();
    client->Disconnect();
}

void TIndyImapSynchronizer::TestConnection(const Core::TEntityId& AAccountId)
{
    TMailAccountSettings settings;
    if (!FAccounts->TryGetSettings(AAccountId, settings))
        throw Core::EInvalidOperation("Die IMAP-Einstellungen fehlen.");
    std::string secret = ResolveSecret(settings);
    TSecretWipe wipe {secret};
    std::unique_ptr<TVelImapClient> client = ConnectClient(settings, secret, TestReadTimeoutMs, false);
    if (!client->SelectMailbox("INBOX"))
        throw Core::EInvalidOperation("Der IMAP-Posteingang konnte nicht geöffnet werden.");
    client->Logout();
    client->Disconnect();
}

}
