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
    std::vector<TGraphAttachmentData> GetMessageAttachments(const Core::TEntityId& AAccountId, const Core::TEntityId& AMessageId, const std::string& AGraphMessageId);
    // Moves the local ids of a message read by a shared-mailbox client into that
    // mailbox's scope; no change for the signed-in mailbox.
    void ScopeMessageIdsToMailbox(const Core::TEntityId& AAccountId, Domain::TMailMessage& AMessage) const;

    void SetMessageRead(const std::string& AItemId, bool AIsRead);
    void SetMessageFlagged(const std::string& AItemId, bool AIsFlagged);
    void SetMessageCategories(const std::string& AItemId, const std::string& ACategories);
    void MoveMessage(const std::string& AItemId, const std::string& ADestinationFolderId);
    void DeleteMessage(const std::string& AItemId);
    std::string CreateFolder(const std::string& AParentFolderId, const std::string& ADisplayName);
    void RenameFolder(const std::string& AFolderId, const std::string& ADisplayName);
    void MoveFolder(const std::string& AFolderId, const std::string& ADestinationFolderId);
    std::string CopyFolder(const std::string& AFolderId, const std::string& ADestinationFolderId);
    void DeleteFolder(const std::string& AFolderId);
    void EmptyFolder(const std::string& AFolderId);

    // ---- Profile, automatic replies, directory, task lists --------------------------------

    std::string GetProfileDisplayName();
    Domain::TAutomaticReplySettings GetAutomaticReplySettings();
    void SetAutomaticReplySettings(const Domain::TAutomaticReplySettings& ASettings);
    std::vector<Domain::TContact> SearchDirectory(const Core::TEntityId& AAccountId, const std::string& ASearchText);
    std::vector<Domain::TOfflineDirectoryEntry> GetDirectorySnapshot(const Core::TEntityId& AAccountId);
    std::string GetDefaultTaskListId();
    std::vector<std::string> GetTaskListIds();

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

protected:
    // The wait between attempts: slices of at most 100 ms, each after a look at the
    // cancellation flag (abort error when set). Tests override it to record delays.
    virtual void WaitRetryDelay(uint32_t AMilliseconds);

    const std::string& AccessToken() const { return FAccessToken; }

private:
    std::string FAccessToken;
    std::string FMailboxPrefix;
    // Shared with the clients made by CreateForMailbox: the cancellation flag that all of
    // their requests carry.
    std::shared_ptr<THttpCancelToken> FCancelToken;
    bool FIsRequestOwner = true;
    std::shared_ptr<IAttachmentFileReader> FAttachmentReader;

    void ThrowIfCancelled() const;
    // Sends ARequest until an answer is not to be repeated (retryable status, ARepeatable,
    // at most four attempts, waits between them) and returns that answer.
    THttpResponse RunAttempts(const THttpRequest& ARequest, bool ARepeatable, bool ARepeatOnlyOn429);
    std::vector<std::string> CollectGraphIds(const std::string& APath);
};

}
