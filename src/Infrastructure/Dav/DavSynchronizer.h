#pragma once

// Brings the CalDAV calendars and CardDAV address books of one account into the local
// store and sends the account's pending contact, task and appointment changes back (an
// appointment is pending when its save met a server that did not answer). Every run reads
// first (calendars, then address books) and uploads last. Incremental reads use the
// collections' sync tokens (RFC 6578); a token the server refuses (409, or 403 with
// valid-sync-token) leads to a full read of that collection.
//
// The account setting DavSyncState holds one JSON object: collection URL -> sync token,
// and under the member "resources" resource URL -> entity tag of the last read or write.
// A write-back reads the server's current text, changes only the mapped properties and
// sends If-Match with the tag of the last read. A 412 answer is recorded as a conflict:
// the server's version is read back into the store and the operation stays pending with
// the message, nothing is overwritten. A resource with a pending local change is not
// overwritten by a read either, so a change on both sides always ends as a conflict.
// Collections the server no longer lists are not removed by a run: their calendars,
// items, tokens and tags stay (an empty or partial listing proves nothing). Contact
// photos are files under the account's attachment root.

#include "Application/Contracts.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class TDavClient;

// One configured DAV URL as the account test found it: the collections it lists, or why
// it could not be read.
struct TDavUrlCheck {
    bool Calendars = false; // CalDAV; else CardDAV
    std::string Url;
    // CalDAV: the calendars (collections that take events); CardDAV: the address books.
    int32_t CollectionCount = 0;
    std::string Error; // empty when the URL lists at least one collection
    // CalDAV: the task lists (collections that take tasks and no events).
    int32_t TaskListCount = 0;
};

class TDavSynchronizer {
public:
    // Raises EArgumentNilException "DAV dependencies must not be nil." for a missing one.
    TDavSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
        std::shared_ptr<Application::ICredentialVault> ACredentials,
        std::shared_ptr<Application::ICalendarRepository> ACalendar,
        std::shared_ptr<Application::IContactRepository> AContacts, std::shared_ptr<Application::ITaskRepository> ATasks,
        std::shared_ptr<Application::IPimOperationRepository> APimOperations,
        Application::TAttachmentRootResolver AAttachmentRoot = {});
    ~TDavSynchronizer();
    TDavSynchronizer(const TDavSynchronizer&) = delete;
    TDavSynchronizer& operator=(const TDavSynchronizer&) = delete;

    // One run; raises when it fails (LastError holds the message).
    void SynchronizeAccount(const Core::TEntityId& AAccountId);
    // The account test: signs in as a run does and lists the collections of the CalDAV
    // and of the CardDAV URL (PROPFIND), each URL on its own, so that one that fails
    // does not hide the other. Raises only when the account cannot sign in at all
    // (a missing password or OAuth token); an account without DAV URLs gives nothing.
    std::vector<TDavUrlCheck> TestConnection(const Core::TEntityId& AAccountId);
    void RequestCancel();
    void Cancel();

    int32_t LastImportedCount() const { return FLastImportedCount; }
    const std::string& LastError() const { return FLastError; }
    // The collections the last run could not read, one text each ("„Name“: why"); the
    // run's LastError joins them.
    const std::vector<std::string>& LastCollectionErrors() const { return FLastCollectionErrors; }
    // The last run ended because the server refused the credentials (401).
    bool LastSignInRefused() const { return FLastSignInRefused; }
    // Values that could not be read in the last run (one line each).
    const std::vector<std::string>& LastWarnings() const { return FLastWarnings; }
    // Resource URLs whose upload met a changed server copy (412) in the last run.
    const std::vector<std::string>& LastConflicts() const { return FLastConflicts; }
    // One message per such conflict: the resource, and the local values the server's
    // version replaced ("Nicht übernommen: Firma „…“; …"); and one per upload the server
    // refused ("Hochladen fehlgeschlagen: …"), whose change stays pending.
    const std::vector<std::string>& LastConflictTexts() const { return FLastConflictTexts; }

    Application::TMailProgressCallback Progress;

    // The state of one run (defined with the synchronizer).
    struct TRun;

private:
    void Run(TRun& ARun);
    // The picture of a contact read from the server as a file of the account's
    // attachment root (<root>/pim/contact/<contact id>/dav-contact-photo.<format>): the
    // stored file while the card's photo is unchanged, else the picture inside the card,
    // or the one it refers to on the address book's own server (no other host is
    // asked). A card without a photo drops the stored file.
    void PrepareContactPhoto(TRun& ARun, Domain::TContact& AContact, std::string_view ACard);

    std::shared_ptr<Application::IAccountRepository> FAccounts;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::shared_ptr<Application::ICalendarRepository> FCalendar;
    std::shared_ptr<Application::IContactRepository> FContacts;
    std::shared_ptr<Application::ITaskRepository> FTasks;
    std::shared_ptr<Application::IPimOperationRepository> FPimOperations;
    Application::TAttachmentRootResolver FAttachmentRoot;
    std::mutex FClientLock;
    TDavClient* FActiveClient = nullptr;
    std::atomic<bool> FCancelled {false};
    int32_t FLastImportedCount = 0;
    std::string FLastError;
    bool FLastSignInRefused = false;
    std::vector<std::string> FLastWarnings;
    std::vector<std::string> FLastCollectionErrors;
    std::vector<std::string> FLastConflicts;
    std::vector<std::string> FLastConflictTexts;
};

}
