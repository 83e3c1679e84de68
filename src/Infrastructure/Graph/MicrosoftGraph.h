#pragma once

// The Microsoft Graph v1.0 REST client of one Microsoft 365 mailbox: a bearer token and a
// mailbox path ("me", or "users/{encoded address}" for a shared mailbox).
//
// Core (MicrosoftGraph.cpp): path resolution with a base-URL check, the JSON, byte and
// file-upload executors (headers, time-outs, retry with back-off, cancellation), error
// messages. Mail folders and messages: MicrosoftGraph_mail.cpp. Profile, automatic replies,
// directory and task lists: MicrosoftGraph_profile.cpp.
//
// Threads: a client is used by one thread; CancelRequests may come from any thread. A
// client made by CreateForMailbox shares its creator's cancellation state, so cancelling
// either stops the requests of both; a cancelled client stays cancelled.

#include "Core/DateTime.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

class IAttachmentFileReader;
class THttpCancelToken;
struct THttpRequest;
struct THttpResponse;

struct TGraphFolderSummary {
    std::string Id;
    std::string ParentId;
    std::string DisplayName;
    int32_t TotalCount = 0;
    int32_t UnreadCount = 0;
    int32_t ChildFolderCount = 0;
    bool IsHidden = false;

    bool operator==(const TGraphFolderSummary&) const = default;
};

struct TGraphAttachmentData {
    std::string ServerId;
    Domain::TMailAttachment Attachment;
    std::string Content;
};

struct TGraphPimAttachmentData {
    Domain::TOutlookItemAttachment Attachment;
    std::string Content;
};

struct TGraphMailItem {
    Domain::TMailMessage Message;
    std::vector<TGraphAttachmentData> Attachments;
};

struct TGraphMessageDelta {
    std::vector<TGraphMailItem> Items;
    std::vector<std::string> RemovedServerIds;
    std::vector<std::string> CurrentServerIds;
    std::string DeltaLink;
};

// Given a local message id: true and the stored copy, or false.
using TGraphCachedMessageLookup = std::function<bool(const Core::TEntityId& AMessageId, Domain::TMailMessage& AMessage)>;

// An unsuccessful HTTP answer of Graph (an operation error); the message carries
// "HTTP <status>" and Graph's error text, which callers classify by substring. Code is
// the member "code" of Graph's error object (empty when the body has none): conditions
// such as an expired delta state are named there, not always in the message.
class EMicrosoftGraphError : public Core::EInvalidOperation {
public:
    EMicrosoftGraphError(const std::string& AMessage, int32_t AStatusCode, std::string ACode = {})
        : Core::EInvalidOperation(AMessage)
        , StatusCode(AStatusCode)
        , Code(std::move(ACode))
    {
    }
    int32_t StatusCode;
    std::string Code;
};

// The service hosts. Built in; replaceable as a whole (tests point them at a fake).
struct TMicrosoftGraphHosts {
    // The Graph API host; the base URL is "https://" + ApiHost + "/v1.0/".
    std::string ApiHost = "graph.microsoft.com";
    // The two Outlook service hosts that upload sessions may point to.
    std::string OutlookHost = "outlook.office.com";
    std::string ExchangeOnlineHost = "outlook.office365.com";
};
TMicrosoftGraphHosts MicrosoftGraphHosts();
void SetMicrosoftGraphHosts(const TMicrosoftGraphHosts& AHosts);
// "https://" + ApiHost + "/v1.0/".
std::string MicrosoftGraphBaseUrl();
// Whether an upload URL returned by Graph may receive file content: https, port 443, no
// user, password or fragment, no control character, host one of the three service hosts.
bool IsAllowedGraphUploadUrl(std::string_view AText);

class TMicrosoftGraphClient {
public:
    // Raises EArgumentException when the trimmed token is empty. An empty mailbox address
    // means the signed-in mailbox ("me").
    TMicrosoftGraphClient(std::string_view AAccessToken, std::string_view AMailboxAddress);
    virtual ~TMicrosoftGraphClient();
    TMicrosoftGraphClient(const TMicrosoftGraphClient&) = delete;
    TMicrosoftGraphClient& operator=(const TMicrosoftGraphClient&) = delete;

    // ---- Core ---------------------------------------------------------------------------

    // The JSON core: AMethod GET, POST, PATCH or DELETE; an empty body sends none.
    virtual std::string ExecuteJsonRequest(const std::string& AMethod, const std::string& APathOrUrl, const std::string& AJsonBody);
    // The byte core: GET, PUT or POST; with ANotFoundGivesEmpty a 404 gives an empty result.
    virtual std::string ExecuteBinaryRequest(const std::string& AMethod, const std::string& APathOrUrl, const std::string& AContentType,
        const std::string& ABody, bool ANotFoundGivesEmpty);
    // A client for a shared mailbox that shares this client's token and cancellation.
    virtual std::unique_ptr<TMicrosoftGraphClient> CreateForMailbox(std::string_view AMailboxAddress);
    // A client for the same mailbox that shares the token and the cancellation, for a
    // second thread (a page fetched ahead while this client's thread stores the last).
    virtual std::unique_ptr<TMicrosoftGraphClient> CreateSibling();
    virtual std::string ExecuteJson(const std::string& AMethod, const std::string& APathOrUrl, const std::string& AJsonBody);
    virtual std::string ExecuteBinary(const std::string& AMethod, const std::string& APathOrUrl, const std::string& AContentType, const std::string& ABody);
    // PUT of a local file streamed from disk; returns the answer's bytes.
    virtual std::string ExecuteFileUpload(const std::string& APathOrUrl, const std::string& AContentType, const std::string& ALocalPath);

    // Cancels the request in flight and every later request of this client and of all
    // clients sharing its cancellation. Callable from any thread.
    void CancelRequests();
    bool IsCancelled() const;

    // The URL for a path or absolute link; raises EArgumentException "Ungültiger
    // Microsoft-Graph-Endpunkt." for anything outside the Graph v1.0 base.
    std::string ResolveUrl(const std::string& APathOrUrl) const;
    const std::string& MailboxPrefix() const { return FMailboxPrefix; }

    static bool IsRetryableStatus(int32_t AStatusCode);
    static uint32_t RetryDelayMilliseconds(int32_t AStatusCode, const std::string& ARetryAfter, int32_t AAttempt);

    // ---- Mail folders and messages --------------------------------------------------------

    static std::string BuildMessagesPath(const std::string& AWellKnownFolder, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc);
    static std::string BuildMessageDeltaPath(const std::string& AWellKnownFolder, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc);
    static std::vector<TGraphFolderSummary> ParseFolderHierarchyPageJson(const std::string& AJson, std::string& ANextLink);
    static TGraphMessageDelta ParseMessageDeltaPageJson(const std::string& AJson, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        const std::string& AWellKnownFolder, std::string& ANextLink, std::string& ADeltaLink);
    static TGraphMailItem ParseMessageJson(const std::string& AJson, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        const std::string& AWellKnownFolder);

    TGraphFolderSummary GetFolderSummary(const std::string& AWellKnownFolder);
    std::vector<TGraphFolderSummary> GetFolderHierarchy();
    std::vector<TGraphMailItem> GetMessages(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AWellKnownFolder,
        int32_t AMaximum, const TGraphCachedMessageLookup& ACachedMessageLookup);
    std::vector<TGraphMailItem> GetMessages(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AWellKnownFolder,
        int32_t APageSize, Core::TDateTime AMinimumReceivedUtc, const TGraphCachedMessageLookup& ACachedMessageLookup);
    TGraphMessageDelta GetMessageDelta(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AWellKnownFolder,
        const std::string& AStoredDeltaLink, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc, const TGraphCachedMessageLookup& ACachedMessageLookup);
    // What GetMessageDelta does for the items of one parsed page: ids scoped to the
    // mailbox, the stored body kept for a known message (not for a draft), attachments
    // fetched for a message that has them and is not stored with them.
    void CompleteMessageDeltaPage(const Core::TEntityId& AAccountId, TGraphMessageDelta& APage, const TGraphCachedMessageLookup& ACachedMessageLookup);
    std::vector<TGraphAttachmentData> GetMessageAttachments(const Core::TEntityId& AAccountId, const Core::TEntityId& AMessageId, const std::string& AGraphMessageId);
    // Moves the local ids of a message read by a shared-mailbox client into that
    // mailbox's scope; no change for the signed-in mailbox.
    void ScopeMessageIdsToMailbox(const Core::TEntityId& AAccountId, Domain::TMailMessage& AMessage) const;

    void SetMessageRead(const std::string& AItemId, bool AIsRead);
    void SetMessageFlagged(const std::string& AItemId, bool AIsFlagged);
    void SetMessageCategories(const std::string& AItemId, const std::string& ACategories);
    // The id the message has after the move (the server gives it a new one); empty when the
    // answer names none.
    std::string MoveMessage(const std::string& AItemId, const std::string& ADestinationFolderId);
    void DeleteMessage(const std::string& AItemId);
    std::string CreateFolder(const std::string& AParentFolderId, const std::string& ADisplayName);
    void RenameFolder(const std::string& AFolderId, const std::string& ADisplayName);
    void MoveFolder(const std::string& AFolderId, const std::string& ADestinationFolderId);
    std::string CopyFolder(const std::string& AFolderId, const std::string& ADestinationFolderId);
    void DeleteFolder(const std::string& AFolderId);
    void EmptyFolder(const std::string& AFolderId);
    // Removes a mail folder and what it holds for good.
    void DeleteFolderPermanently(const std::string& AFolderId);

    // ---- Profile, automatic replies, directory, task lists --------------------------------

    std::string GetProfileDisplayName();
    Domain::TAutomaticReplySettings GetAutomaticReplySettings();
    void SetAutomaticReplySettings(const Domain::TAutomaticReplySettings& ASettings);
    std::vector<Domain::TContact> SearchDirectory(const Core::TEntityId& AAccountId, const std::string& ASearchText);
    std::vector<Domain::TOfflineDirectoryEntry> GetDirectorySnapshot(const Core::TEntityId& AAccountId);
    std::string GetDefaultTaskListId();
    std::vector<std::string> GetTaskListIds();

    // ---- Calendars and appointments (MicrosoftGraph_calendar.cpp) ----------------------------

    // The calendars of the client's mailbox, every page. Local ids are stable over the
    // account and the mailbox path; a shared mailbox's calendars are IsShared.
    std::vector<Domain::TMailCalendar> GetCalendars(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::string& AOwnerDisplayName);
    virtual void RenameCalendar(const std::string& AServerId, const std::string& ADisplayName);
    // The calendar view of [AFromUtc, AToUtc): single appointments, occurrences and
    // exceptions, every page.
    std::vector<Domain::TAppointment> GetAppointments(const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId,
        const std::string& ACalendarServerId, Core::TDateTime AFromUtc, Core::TDateTime AToUtc);
    // Creates the event (ServerId filled) or updates it.
    // A POST that makes one new item in the collection ACollectionPath: the body carries a
    // creation mark of its own (a single-value extended property) and the request goes at
    // most once; when its answer is lost after it went whole, the item is looked up in the
    // collection by its mark: found, its JSON stands for the answer; not found, the POST
    // goes once more.
    std::string CreateItemOnce(const std::string& ACollectionPath, const std::string& AJsonBody);
    // A POST to APath that makes one new item, for an item that carries no creation mark or
    // carries one CreateItemOnce cannot filter by: it goes at most once; when its answer is
    // lost after it went whole, AFind looks for the item (its JSON, or "" when it was not
    // made), and only a POST that made nothing goes once more.
    std::string CreateOnce(const std::string& APath, const std::string& AJsonBody, const std::function<std::string()>& AFind);
    void SaveAppointment(Domain::TAppointment& AAppointment, const std::string& ACalendarServerId);
    void RescheduleAppointment(const Domain::TAppointment& AAppointment);
    void DeleteAppointment(const std::string& AServerId);
    std::vector<Domain::TAvailabilitySlot> GetAvailability(const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc);
    Domain::TWorkingHoursProfile GetWorkingHours(const Core::TEntityId& AAccountId);
    std::vector<Domain::TDirectoryRoom> GetRooms();

    // The event JSON of an appointment (members in the fixed order) and the event mapping.
    static std::string BuildAppointmentJson(const Domain::TAppointment& AAppointment);
    // False when the event is skipped (no id, end not after start).
    static bool ParseAppointment(const std::string& AEventJson, const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId,
        Domain::TAppointment& AAppointment);

    // ---- Contacts, tasks, notes (MicrosoftGraph_pim.cpp) ----------------------------------

    std::vector<Domain::TContact> GetContacts(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::string& AOwnerDisplayName, const std::string& AContactFolderServerId);
    void SaveContact(Domain::TContact& AContact);
    void DeleteContact(const std::string& AServerId);
    // Empty for an empty id or a contact without photo (HTTP 404).
    std::string GetContactPhoto(const std::string& AServerId);
    // PUTs the file's bytes (decrypted when it lies in the attachment envelope).
    void SaveContactPhoto(const std::string& AServerId, const std::string& ALocalPath);
    // An empty list id reads every list (the default one, created when there is none).
    std::vector<Domain::TMailTask> GetTasks(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::string& AOwnerDisplayName, const std::string& ATaskListServerId);
    void SaveTask(Domain::TMailTask& ATask);
    void DeleteTask(const std::string& AServerId, const std::string& ATaskListServerId);
    std::vector<Domain::TNote> GetNotes(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::string& AOwnerDisplayName);
    void SaveNote(Domain::TNote& ANote);
    void DeleteNote(const std::string& AServerId);

    // The JSON of a new contact, and of an update against the server's current version
    // (its JSON text), which leaves out every address the user did not change.
    static std::string BuildContactJson(const Domain::TContact& AContact);
    static std::string BuildContactUpdateJson(const Domain::TContact& AContact, std::string_view AServerVersion);
    static std::string BuildTaskJson(const Domain::TMailTask& ATask);

    // ---- Item attachments of appointments, tasks, notes (MicrosoftGraph_pimattachments.cpp)

    // The largest attachment of an event (150 MiB) and of a task (25 MiB); small files and
    // note images stop below / at UploadAttachmentMinimum (3 MiB).
    static constexpr int64_t EventAttachmentLimit = 157286400;
    static constexpr int64_t TaskAttachmentLimit = 26214400;

    // Listings leave Content empty; an empty item server id gives nothing without a request.
    std::vector<TGraphPimAttachmentData> GetEventAttachments(const Core::TEntityId& AItemId, const std::string& AServerEventId);
    std::string GetEventAttachmentContent(const std::string& AServerEventId, const std::string& AServerAttachmentId);
    // Uploads the file of LocalPath (one request below 3 MiB, else an upload session);
    // ServerId, SizeBytes, SyncState and LastError are set on success.
    void CreateEventAttachment(const std::string& AServerEventId, Domain::TOutlookItemAttachment& AAttachment);
    void DeleteEventAttachment(const std::string& AServerEventId, const std::string& AServerAttachmentId);
    // An empty list id means the default task list.
    std::vector<TGraphPimAttachmentData> GetTaskAttachments(const Core::TEntityId& AItemId, const std::string& AServerTaskId,
        const std::string& ATaskListServerId);
    std::string GetTaskAttachmentContent(const std::string& AServerTaskId, const std::string& AServerAttachmentId, const std::string& ATaskListServerId);
    void CreateTaskAttachment(const std::string& AServerTaskId, Domain::TOutlookItemAttachment& AAttachment, const std::string& ATaskListServerId);
    void DeleteTaskAttachment(const std::string& AServerTaskId, const std::string& AServerAttachmentId, const std::string& ATaskListServerId);
    std::vector<TGraphPimAttachmentData> GetNoteAttachments(const Core::TEntityId& AItemId, const std::string& AServerNoteId);
    std::string GetNoteAttachmentContent(const std::string& AServerNoteId, const std::string& AServerAttachmentId);
    // Notes take inline PNG, JPEG, GIF or BMP images of at most 3 MiB, in one request.
    void CreateNoteAttachment(const std::string& AServerNoteId, Domain::TOutlookItemAttachment& AAttachment);
    void DeleteNoteAttachment(const std::string& AServerNoteId, const std::string& AServerAttachmentId);

    // ---- Sending ------------------------------------------------------------------------

    // Content sizes (bytes) that decide how an attachment travels.
    static constexpr int64_t InlineAttachmentLimit = 3145727;
    static constexpr int64_t UploadAttachmentMinimum = 3145728;
    static constexpr int64_t MessageAttachmentLimit = 157286400;
    static constexpr int64_t UploadChunkSize = 3276800;

    // The sendMail request body; attachments inside it must be below the upload minimum.
    // A missing reader means the stored attachment files (envelope-aware).
    static std::string BuildSendMailJson(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
        IAttachmentFileReader* AReader = nullptr);
    // sendMail when every attachment is below 3 MiB, else a draft with attachments
    // (upload sessions for the large ones) that is then sent.
    void SendMessage(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments);
    void AddDraftAttachment(const std::string& ADraftId, const Domain::TMailAttachment& AAttachment);
    void UploadDraftAttachment(const std::string& ADraftId, const Domain::TMailAttachment& AAttachment);
    // Posts a complete MIME message (Base64) to the signed-in user's sendMail.
    void SendMimeMessage(const std::string& AMime);
    // Raises when the profile or the inbox cannot be read.
    void TestConnection();
    // The reader of attachment files; the stored attachment files when never set.
    void SetAttachmentReader(std::shared_ptr<IAttachmentFileReader> AReader);
    // Called just before the request that hands a message over (sendMail, a draft's send);
    // a transfer that ends after that request went whole and before its answer raises
    // Application::EMailDeliveryUncertain.
    void SetOnMessageHandOver(std::function<void()> AHandler) { FOnMessageHandOver = std::move(AHandler); }

    // The largest answer bodies read: JSON answers, and binary downloads (attachment and
    // MIME content); a longer one ends the request with EHttpError hekTooLarge and never
    // grows past the limit in memory.
    static constexpr uint64_t DefaultMaxJsonResponseBytes = 64ull * 1024 * 1024;
    static constexpr uint64_t DefaultMaxBinaryResponseBytes = 256ull * 1024 * 1024;
    void SetMaxResponseBytes(uint64_t AJsonBytes, uint64_t ABinaryBytes)
    {
        FMaxJsonResponseBytes = AJsonBytes;
        FMaxBinaryResponseBytes = ABinaryBytes;
    }

protected:
    // The wait between attempts: slices of at most 100 ms, each after a look at the
    // cancellation flag (abort error when set). Tests override it to record delays.
    virtual void WaitRetryDelay(uint32_t AMilliseconds);

    const std::string& AccessToken() const { return FAccessToken; }

private:
    uint64_t FMaxJsonResponseBytes = DefaultMaxJsonResponseBytes;
    uint64_t FMaxBinaryResponseBytes = DefaultMaxBinaryResponseBytes;
    std::string FAccessToken;
    std::string FMailboxPrefix;
    // Shared with the clients made by CreateForMailbox: the cancellation flag that all of
    // their requests carry.
    std::shared_ptr<THttpCancelToken> FCancelToken;
    bool FIsRequestOwner = true;
    std::shared_ptr<IAttachmentFileReader> FAttachmentReader;
    std::function<void()> FOnMessageHandOver;

    void ThrowIfCancelled() const;
    // Sends ARequest until an answer is not to be repeated (retryable status, ARepeatable,
    // at most four attempts, waits between them) and returns that answer.
    THttpResponse RunAttempts(const THttpRequest& ARequest, bool ARepeatable, bool ARepeatOnlyOn429);
    std::vector<std::string> CollectGraphIds(const std::string& APath);
    // PUTs the file in chunks of UploadChunkSize to an upload-session URL (no Authorization
    // header; the client's cancellation stops it). A status other than 200, 201 or 202
    // raises EMicrosoftGraphError AStatusError (status, error text). Returns the "id" of
    // the last 200/201 answer, or empty.
    std::string UploadSessionChunks(const std::string& AUploadUrl, const std::string& AReadablePath, int64_t ASize, const char* AUserAgent,
        const char* AStatusError, const std::string& AFileName, const std::string& ALocalPath);
    void UploadEventAttachment(const std::string& AServerEventId, Domain::TOutlookItemAttachment& AAttachment);
    void UploadTaskAttachment(const std::string& AServerTaskId, const std::string& AListId, Domain::TOutlookItemAttachment& AAttachment);
};

}
