#pragma once

// The SOAP client of one Exchange mailbox (Exchange Web Services over HTTPS). It holds
// the mailbox address and the sign-in material (user name and password, or an access
// token provider for OAuth), posts SOAP envelopes to the EWS URL each operation is given,
// learns the sign-in scheme per server host, and turns HTTP and EWS errors into
// exceptions with the program's German messages.
//
// One worker thread uses a client; only CancelRequests comes from another thread, and a
// cancelled client fails every later request with EAbort.

#include "Core/Exceptions.h"
#include "Infrastructure/Ews/EwsTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Domain {
struct TAppointment;
struct TContact;
struct TMailTask;
struct TNote;
struct TAvailabilitySlot;
struct TDirectoryRoom;
struct TWorkingHoursProfile;
}

namespace Velmora::Infrastructure {

class IAttachmentFileReader;
class THttpCancelToken;

// The current OAuth access token of an account.
class IEwsAccessTokenProvider {
public:
    virtual ~IEwsAccessTokenProvider() = default;
    virtual std::string GetAccessToken() = 0;
};

// The answer of one attempt.
struct TEwsHttpAnswer {
    int32_t StatusCode = 0;
    std::string StatusText;
    // The schemes the WWW-Authenticate headers offer: "Basic", "Negotiate", "NTLM",
    // "Digest", "Bearer", in that order, joined by ", ".
    std::string AuthenticationSchemes;
    std::string Content;
};

// The host of a URL; empty when it does not parse or names none.
std::string EwsUrlHost(const std::string& AUrl);
// Overwrites a secret's characters with zeros before it is released.
void WipeSecret(std::string& AText);

// "<?xml ...?><s:Envelope ...><s:Header><t:RequestServerVersion Version="Exchange2016" />
// </s:Header><s:Body>" + body + "</s:Body></s:Envelope>".
std::string WrapSoapEnvelope(std::string_view ABody);

class TExchangeEwsClient {
public:
    TExchangeEwsClient(std::string_view AEmailAddress, std::string_view AUserName, std::string_view APassword);
    // An OAuth client: the token goes only to the host of AOAuthResource.
    static std::unique_ptr<TExchangeEwsClient> CreateOAuth(
        std::string_view AEmailAddress, std::shared_ptr<IEwsAccessTokenProvider> AAccessTokenProvider, std::string_view AOAuthResource);
    virtual ~TExchangeEwsClient();
    TExchangeEwsClient(const TExchangeEwsClient&) = delete;
    TExchangeEwsClient& operator=(const TExchangeEwsClient&) = delete;

    const std::string& EmailAddress() const { return FEmailAddress; }
    const std::string& UserName() const { return FUserName; }
    TEwsPasswordAuthenticationStrategy PasswordAuthenticationStrategy() const { return FPasswordAuthenticationStrategy; }

    // The one host to which integrated (Kerberos) sign-in may be sent; empty: never.
    void SetIntegratedSignInHost(std::string_view AHost);

    // The largest answer body read; a longer one ends the request with EHttpError
    // hekTooLarge and never grows past the limit in memory. Attachments and MIME content
    // arrive as base64 inside the answer, so the default leaves room for the largest
    // message Exchange accepts.
    static constexpr uint64_t DefaultMaxResponseBytes = 256ull * 1024 * 1024;
    void SetMaxResponseBytes(uint64_t ABytes) { FMaxResponseBytes = ABytes; }

    // From any thread: cancels the running request; every later request fails with EAbort.
    void CancelRequests();
    bool IsCancelled() const { return FCancelled.load() != 0; }

    // Sends a complete SOAP envelope and returns the decoded answer.
    virtual std::string ExecuteXml(const std::string& AEwsUrl, const std::string& AEnvelope);
    // The request executor behind ExecuteXml: https only, sign-in sequence, HTTP errors.
    std::string PostSoapRequest(const std::string& AEwsUrl, const std::string& AXml);
    // A CreateItem of one new item AItemXml (ACreateItemOpen: the opening m:CreateItem tag)
    // into the folder AFolderIdXml. The item carries a creation mark of its own and the
    // request goes at most once; when its answer is lost after it went whole, the item is
    // looked up in that folder by its mark: found, that answer (with the item's ItemId)
    // stands for the CreateItem answer; not found, the request goes once more.
    std::string CreateItemOnce(const std::string& AEwsUrl, const std::string& ACreateItemOpen, const std::string& AFolderIdXml,
        const std::string& AItemXml);

    // ---- Sending
    // The reader of the attachment files; the stored-attachment reader when none is set.
    void SetAttachmentReader(std::shared_ptr<IAttachmentFileReader> AReader);
    // An ordinary message as a message item: sent at once without attachments, else as a
    // draft that gets all files in one request and is then sent. A missing attachment file
    // fails before any request.
    void SendMessage(const std::string& AEwsUrl, const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments);
    // Finished MIME text (in practice S/MIME) as the MIME content of a new item; the Bcc
    // recipients, absent from the MIME headers, go along as the item's BccRecipients.
    void SendMimeMessage(const std::string& AEwsUrl, const std::string& AMime, const std::string& ABccAddresses = {});
    // Called just before the request that sends a message (CreateItem with
    // SendAndSaveCopy, SendItem); a transfer that ends after that request went whole and
    // before its answer raises Application::EMailDeliveryUncertain.
    void SetOnMessageHandOver(std::function<void()> AHandler) { FOnMessageHandOver = std::move(AHandler); }
    // Succeeds when the four default folders (inbox, calendar, contacts, tasks) can be read.
    void TestConnection(const std::string& AEwsUrl);

    // ---- Autodiscover (POX)
    TEwsAutodiscoverSettings AutodiscoverSettings();
    TEwsAutodiscoverSettings AutodiscoverSettingsAt(const std::string& AAutodiscoverUrl);
    std::string Autodiscover();
    std::string AutodiscoverAt(const std::string& AAutodiscoverUrl);

    // ---- Change tracking
    TEwsSyncResult SyncFolderItems(const std::string& AEwsUrl, const std::string& AFolderSpecifier, const std::string& ASyncState,
        int32_t AMaximumChanges);
    TEwsSyncResult SyncFolderHierarchy(const std::string& AEwsUrl, const std::string& ASyncState);
    TEwsPullSubscription SubscribePull(const std::string& AEwsUrl, const std::vector<std::string>& AFolderSpecifiers);
    bool GetPullEvents(const std::string& AEwsUrl, TEwsPullSubscription& ASubscription);
    void Unsubscribe(const std::string& AEwsUrl, const std::string& ASubscriptionId);

    // ---- Folders
    std::vector<TEwsFolderSummary> GetDefaultFolderSummaries(const std::string& AEwsUrl);
    std::vector<TEwsFolderSummary> GetDefaultMailFolderSummaries(const std::string& AEwsUrl);
    std::vector<TEwsFolderSummary> GetMailFolderHierarchy(const std::string& AEwsUrl, const std::string& AMailboxAddress);
    std::vector<TEwsFolderSummary> GetFolderHierarchy(
        const std::string& AEwsUrl, const std::string& ARootFolderSpecifier, const std::string& AMailboxAddress);
    std::vector<TEwsFolderSummary> GetPublicFolderHierarchy(const std::string& AEwsUrl, const std::string& ARootFolderSpecifier);
    std::vector<TEwsFolderSummary> GetCalendarFolderHierarchy(const std::string& AEwsUrl, const std::string& AMailboxAddress);
    virtual TEwsFolderAccessState GetFolderAccessState(const std::string& AEwsUrl, const std::string& ADistinguishedFolderId,
        const std::string& AMailboxAddress, TEwsFolderSummary& ASummary);
    bool TryGetFolderSummary(const std::string& AEwsUrl, const std::string& ADistinguishedFolderId, const std::string& AMailboxAddress,
        TEwsFolderSummary& ASummary);

    // ---- Messages
    std::vector<TEwsMailItem> GetMessages(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        const std::string& ADistinguishedFolderId, int32_t AMaximum, const TEwsCachedMessageLookup& ACachedMessageLookup);
    std::vector<TEwsMailItem> GetMessages(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        const std::string& ADistinguishedFolderId, int32_t AMaximum, const TEwsCachedMessageLookup& ACachedMessageLookup,
        TEwsMessageWindow& AServerWindow);
    std::vector<TEwsMailItem> GetMessages(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        const std::string& ADistinguishedFolderId, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc,
        const TEwsCachedMessageLookup& ACachedMessageLookup, TEwsMessageWindow& AServerWindow);
    std::vector<TEwsMailItem> GetMessagesPage(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        const std::string& ADistinguishedFolderId, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc, int32_t AOffset,
        const TEwsCachedMessageLookup& ACachedMessageLookup, TEwsMessageWindow& AServerWindow, int32_t& ANextOffset);
    std::vector<std::string> GetExistingMessageServerIds(
        const std::string& AEwsUrl, const std::vector<std::string>& AServerIds, const std::string& AExpectedFolderServerId);
    // One shallow FindItem; returns the answer text.
    std::string FindItems(const std::string& AEwsUrl, const std::string& AFolderSpecifier, const std::string& AViewXml,
        const std::string& ABaseShape, const std::string& AAdditionalPropertiesXml);
    std::string GetCurrentChangeKey(const std::string& AEwsUrl, const std::string& AItemId);
    bool TryReadOriginalMessageText(
        const std::string& AEwsUrl, const std::string& AItemId, std::string& ASubject, std::string& AHtml, std::string& APlain);

    // ---- Message and folder changes (one request each; the item updates read the change
    // key first and write with AutoResolve). Missing arguments raise EArgumentException
    // before anything is sent.
    void SetMessageRead(const std::string& AEwsUrl, const std::string& AItemId, bool AIsRead);
    void SetMessageFlagged(const std::string& AEwsUrl, const std::string& AItemId, bool AIsFlagged);
    // The names separated by ";"; none left removes every category.
    void SetMessageCategories(const std::string& AEwsUrl, const std::string& AItemId, const std::string& ACategories);
    // The id the message has in the target folder (Exchange gives a moved item a new one);
    // empty when the answer names none.
    std::string MoveMessage(const std::string& AEwsUrl, const std::string& AItemId, const std::string& ADistinguishedFolderId);
    void DeleteMessage(const std::string& AEwsUrl, const std::string& AItemId);
    std::string CreateDraftMessage(const std::string& AEwsUrl, const std::string& ASubject);
    // Folder references (parent, destination) may be distinguished names, server ids or the
    // shared form; AFolderId of the others is a server folder id as it stands.
    std::string CreateFolder(const std::string& AEwsUrl, const std::string& AParentFolderId, const std::string& ADisplayName);
    void RenameFolder(const std::string& AEwsUrl, const std::string& AFolderId, const std::string& ADisplayName);
    void MoveFolder(const std::string& AEwsUrl, const std::string& AFolderId, const std::string& ADestinationFolderId);
    std::string CopyFolder(const std::string& AEwsUrl, const std::string& AFolderId, const std::string& ADestinationFolderId);
    // Without APermanent the folder goes to Deleted Items.
    void DeleteFolder(const std::string& AEwsUrl, const std::string& AFolderId, bool APermanent);
    // Deletes every item and subfolder, hard.
    void EmptyFolder(const std::string& AEwsUrl, const std::string& AFolderId);
    // A server search folder below "searchfolders" for the query (BuildSearchFolderRestriction)
    // over the base folder ("msgfolderroot" when empty); returns its id.
    std::string CreateSearchFolder(const std::string& AEwsUrl, const std::string& ADisplayName, const std::string& AQueryText,
        const std::string& ABaseFolderId, bool ADeepTraversal);

    // ---- Directory, automatic replies, availability, working hours, rooms
    // The address-book entries the text resolves to; empty text: none, no request.
    std::vector<Domain::TContact> SearchDirectory(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const std::string& ASearchText);
    Domain::TAutomaticReplySettings GetAutomaticReplySettings(const std::string& AEwsUrl);
    void SetAutomaticReplySettings(const std::string& AEwsUrl, const Domain::TAutomaticReplySettings& ASettings);
    // Free/busy of the addresses (separated by "," or ";", display names allowed) in UTC.
    std::vector<Domain::TAvailabilitySlot> GetAvailability(
        const std::string& AEwsUrl, const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc);
    // The own working hours in local time of this machine.
    Domain::TWorkingHoursProfile GetWorkingHours(const std::string& AEwsUrl, const Core::TEntityId& AAccountId);
    // The rooms of every room list, each address once.
    std::vector<Domain::TDirectoryRoom> GetRooms(const std::string& AEwsUrl);

    // ---- Shared calendars found in Outlook's calendar navigation
    // The shortcuts of the "Common Views" folder below the mailbox root; none when the
    // mailbox has no such folder.
    std::vector<TEwsSharedCalendarShortcut> GetCalendarNavigationShortcuts(const std::string& AEwsUrl);
    // The owners of the shortcuts to other people's calendars, resolved in the directory
    // (by legacy DN, else by name); unresolvable ones, the own mailbox and repeats are left out.
    std::vector<TEwsSharedMailbox> GetSharedCalendarMailboxes(const std::string& AEwsUrl);
    // The directory name of a mailbox address: the entry with exactly that address, else
    // the first named entry. Never raises: a failure answers false.
    bool TryResolveMailboxDisplayName(const std::string& AEwsUrl, const std::string& AMailboxAddress, std::string& ADisplayName);

    // ---- Appointments
    // The calendar items between the two UTC times as an expanded view, read in slices of
    // at most 365 days; a slice the server answers with a full page is halved until every
    // part comes back complete. AComplete (when given) tells whether every item of the
    // window was read. The owner address reads another mailbox's calendar; the folder id
    // (empty: the default calendar) names another one.
    std::vector<Domain::TAppointment> GetAppointments(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
        const Core::TEntityId& ACalendarId, Core::TDateTime AWindowStartUtc, Core::TDateTime AWindowEndUtc,
        const std::string& AOwnerAddress, const std::string& AFolderId, bool* AComplete = nullptr);
    // True when the appointment has a server id, or one was found for its local id in the
    // window from 90 days back to 365 days ahead.
    bool TryResolveAppointmentIdentity(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId,
        Domain::TAppointment& AAppointment, const std::string& AFolderId);
    // Creates the item (empty ServerId) in the folder, or updates it field by field; the
    // server's id and change key end in the record.
    void SaveAppointment(const std::string& AEwsUrl, Domain::TAppointment& AAppointment, const std::string& AFolderId);
    void RescheduleAppointment(const std::string& AEwsUrl, Domain::TAppointment& AAppointment);
    void DeleteAppointment(const std::string& AEwsUrl, const std::string& AServerId, bool AIsMeeting);
    // A proposed start of none means no proposal.
    void RespondToMeeting(const std::string& AEwsUrl, const std::string& ARequestItemId, Domain::TMeetingResponseKind AResponse,
        Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc, const std::string& AComment);

    // ---- Contacts, tasks and notes (maximum 0 or less: all)
    std::vector<Domain::TContact> GetContacts(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, int32_t AMaximum,
        const std::string& AOwnerAddress, const std::string& AOwnerDisplayName, const std::string& AFolderId);
    std::vector<Domain::TMailTask> GetTasks(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, int32_t AMaximum,
        const std::string& AOwnerAddress, const std::string& AOwnerDisplayName, const std::string& AFolderId);
    std::vector<Domain::TNote> GetNotes(const std::string& AEwsUrl, const Core::TEntityId& AAccountId, int32_t AMaximum,
        const std::string& AOwnerAddress, const std::string& AOwnerDisplayName, const std::string& AFolderId);
    // Create (empty ServerId: the new id ends in the record) or update field by field.
    void SaveContact(const std::string& AEwsUrl, Domain::TContact& AContact);
    void SaveTask(const std::string& AEwsUrl, Domain::TMailTask& ATask);
    void SaveNote(const std::string& AEwsUrl, Domain::TNote& ANote);
    // Contacts, tasks and notes; a blank id sends nothing.
    void DeletePimItem(const std::string& AEwsUrl, const std::string& AServerId);

    // ---- Attachments of PIM items
    // The file attachments of the server item (none for a blank id, without a request).
    std::vector<TEwsPimAttachmentData> GetPimAttachments(
        const std::string& AEwsUrl, const Core::TEntityId& AItemId, const std::string& AItemKind, const std::string& AServerItemId);
    std::string GetPimAttachmentContent(const std::string& AEwsUrl, const std::string& AServerAttachmentId);
    // Uploads the local file; the server's attachment id ends in ServerId.
    void CreatePimAttachment(const std::string& AEwsUrl, const std::string& AServerItemId, Domain::TOutlookItemAttachment& AAttachment);
    void DeletePimAttachment(const std::string& AEwsUrl, const std::string& AServerAttachmentId);

private:
    uint64_t FMaxResponseBytes = DefaultMaxResponseBytes;
    TExchangeEwsClient();

    // One directory look-up of a legacy DN or a name: the first mailbox found (address in
    // lower case). Never raises.
    bool TryResolveMailbox(const std::string& AEwsUrl, const std::string& AText, std::string& AAddress, std::string& AName);

    // One calendar view of a slice; splits it while the server reports more items.
    void ReadCalendarSlice(const std::string& AEwsUrl, const std::string& AFolder, const Core::TEntityId& AAccountId,
        const Core::TEntityId& ACalendarId, const std::string& AOwnerAddress, Core::TDateTime AStartUtc, Core::TDateTime AEndUtc,
        std::vector<Domain::TAppointment>& AResult, bool& AComplete);
    // Sends an UpdateItem; answers that reject a named field drop that field's update and
    // send again (at most five times) with a fresh change key.
    std::string UpdateItemDroppingRejectedFields(const std::string& AEwsUrl, const std::string& AServerId, std::string AChangeKey,
        const std::string& AAttributes, std::vector<std::pair<std::string, std::string>>& AUpdates);

    void UpdateMessageField(const std::string& AEwsUrl, const std::string& AItemId, const std::string& AUpdateXml, const std::string& ALabel);

    TEwsHttpAnswer Attempt(const std::string& AUrl, const std::string& ABody, TEwsPasswordAuthenticationStrategy AStrategy,
        const std::string& AAccessToken);
    TEwsHttpAnswer SendHttpRequest(const std::string& AUrl, const std::string& ABody, TEwsPasswordAuthenticationStrategy AStrategy,
        const std::string& AAccessToken);
    std::vector<TEwsMailItem> ReadMessagePages(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AFolderId, const std::string& ADistinguishedFolderId, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc,
        int32_t AStartOffset, bool AAllPages, const TEwsCachedMessageLookup& ACachedMessageLookup, TEwsMessageWindow& AServerWindow,
        int32_t& ANextOffset);
    std::vector<TEwsFolderSummary> GetDistinguishedFolderSummaries(const std::string& AEwsUrl, const std::vector<std::string>& ANames);
    std::vector<TEwsFolderSummary> ReadHierarchy(
        const std::string& AEwsUrl, const std::string& ARootFolderSpecifier, const std::string& AMailboxAddress, bool ACalendars);
    void FetchItemBatch(const std::string& AEwsUrl, const std::vector<std::string>& AIds, const std::string& ALabel,
        std::vector<std::string>& AAnswers);

    std::shared_ptr<THttpCancelToken> FActiveRequest;
    std::atomic<int32_t> FCancelled {0};
    std::string FEmailAddress;
    std::mutex FRequestLock;
    std::string FUserName;
    std::string FPassword;
    std::shared_ptr<IEwsAccessTokenProvider> FAccessTokenProvider;
    std::string FOAuthResourceHost;
    std::string FAuthenticationHost;
    TEwsPasswordAuthenticationStrategy FPasswordAuthenticationStrategy = epasAutomatic;
    std::string FIntegratedSignInHost;
    std::shared_ptr<IAttachmentFileReader> FAttachmentReader;
    std::function<void()> FOnMessageHandOver;
    // Set while the request that sends a message runs: it goes at most once (HTTP SendOnce).
    bool FSendOnce = false;

    // PostSoapRequest for the request that sends a message (see SetOnMessageHandOver).
    std::string PostMessageHandOver(const std::string& AEwsUrl, const std::string& AXml);
};

}
