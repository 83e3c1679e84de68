#pragma once

// The message the compose window edits, without the window: the sender list, the four
// ways to start a message (new, reply, forward, an opened draft), the change flags that
// decide when a draft is saved, saving through the compose service and the hand-over for
// sending. The window copies its controls into a TComposeEditorContent and calls these.

#include "Core/Ids.h"
#include "Domain/MailEntities.h"
#include "Application/Signatures/SignatureContent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::Application {
struct TComposeQuote;
}

namespace Velmora::UI {

struct TComposeBodySource;

// What the window's controls hold.
struct TComposeEditorContent {
    std::string To;
    std::string Cc;
    std::string Bcc;
    std::string Subject;
    // The edited HTML and its document text (HTML mode), or the plain text.
    std::string BodyHtml;
    std::string BodyText;
    bool PlainText = false;
    // The HTML body as the editor holds it, not yet written out (the autosave's content):
    // BodyHtml and BodyText are then empty, and the body is resolved where it is written.
    std::shared_ptr<const TComposeBodySource> BodySource;
};

using TComposeStoredEvent = std::function<void(const Domain::TMailMessage& AMessage)>;
// The end of a draft written in the background: an empty text when it was saved.
using TComposeDraftWrittenEvent = std::function<void(const std::string& AErrorText)>;
// Runs a call on the session's own thread later (the window posts it to its event loop).
using TComposePostEvent = std::function<void(std::function<void()> ACall)>;
// The end of a send written in the background: an empty text when it was handed over.
using TComposeSendFinishedEvent = std::function<void(const std::string& AErrorText)>;

class TComposeDraftWriter;
struct TComposeDraftWriteResult;
using TComposeSubmitEvent = std::function<bool(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments)>;

// The error text of a refused hand-over.
inline constexpr const char* kComposeSubmitRefused = "Die Nachricht konnte nicht zur Versandvorbereitung eingeplant werden.";
// The error text of a draft whose new sender's account has no Drafts folder to move to.
inline constexpr const char* kComposeNoDraftsFolder = "Das gewählte Absenderkonto hat keinen Entwurfsordner.";
inline constexpr uint64_t kComposeAutoSaveDelayMs = 2500;
// Bodies whose editing HTML holds at least this many bytes are laid out on a worker.
inline constexpr size_t kComposeBackgroundLayoutBytes = 32 * 1024;
// Bodies of at least this many characters are parsed there too, before the layout: the
// window shows at once, and what reads the body's text waits for the parse.
inline constexpr size_t kComposeBackgroundParseChars = 32 * 1024;
// A reply to or forward of an original whose HTML holds at least this many bytes has its
// body (the quote, the signature above it, the default font) built on a worker when the
// session posts to an owner: the header fields are there at once, the body follows.
inline constexpr size_t kComposeBackgroundQuoteBytes = 32 * 1024;

// The content type of an attachment from its lower-cased extension.
std::string ComposeAttachmentContentType(const std::string& AFileName);

class TVelComposeSession {
public:
    TVelComposeSession();
    // Waits for a draft still being written.
    ~TVelComposeSession();
    TVelComposeSession(const TVelComposeSession&) = delete;
    TVelComposeSession& operator=(const TVelComposeSession&) = delete;

    void Bind(Infrastructure::TVelmoraContext* AContext);
    void Unbind();
    bool IsBound() const { return FContext != nullptr; }
    Infrastructure::TVelmoraContext* Context() const { return FContext; }

    // The sender rows: enabled accounts that are not "local", then the shared mailboxes of
    // enabled Exchange accounts. Built once until invalidated.
    const std::vector<Domain::TMailAccount>& Accounts();
    void InvalidateAccountCache() { FAccountCacheValid = false; }
    // The first sender row's account; false without one.
    bool TryGetDefaultAccountId(Core::TEntityId& AAccountId);
    // The account's address, or its incoming or outgoing user when only that looks like one.
    std::string ResolveSenderAddress(const Domain::TMailAccount& AAccount);

    // Family trimmed (empty: the default family), size clamped to 8..72 px, colour ARGB.
    void ConfigureDefaultFormatting(const std::string& AFontFamily, float AFontSize, uint32_t AFontColor);
    const std::string& DefaultFontFamily() const { return FDefaultFontFamily; }
    float DefaultFontSize() const { return FDefaultFontSize; }
    uint32_t DefaultFontColor() const { return FDefaultFontColor; }
    // New messages, replies and forwards get the default font when their body is loaded.
    bool ApplyDefaultFormattingOnLoad() const { return FApplyDefaultFormattingOnLoad; }

    void BeginNew(const Core::TEntityId& AAccountId);
    void BeginReply(const Domain::TMailMessage& AOriginal, bool AReplyAll, bool AIncludeOriginal);
    void BeginForward(const Domain::TMailMessage& AOriginal);
    void BeginEditDraft(const Domain::TMailMessage& AMessage);
    // Whether the body of the reply or forward begun last is still built on its worker:
    // until it is there, the message's body is empty and whatever reads it waits.
    // OnQuoteReady follows on the session's thread once the message holds it.
    bool QuotePending() const { return FQuoteJob != nullptr; }
    // The body still built is waited for here and taken into the message, OnQuoteReady
    // called; nothing without one.
    void WaitForQuote();
    // The body still built is not wanted any more (the window closes): its worker ends on
    // its own and its result is dropped.
    void DropPendingQuote();
    // Why the body built last could not be built (it is empty then); empty when it was.
    const std::string& QuoteErrorText() const { return FQuoteErrorText; }
    // Whether the body the last reply or forward built on the worker already has the
    // default font (the loading leaves that step out).
    bool BodyHasDefaultFormatting() const { return FBodyHasDefaultFormatting; }

    // The sender row the loaded message selects (the last row of its account and address,
    // else its account's first row, else row 0; -1 without rows); the message takes that
    // row's name and address.
    int SelectLoadedSender();
    // The user picked a sender row.
    void SelectSender(int ARow);

    // Records a change; true when the autosave is to be armed (a saved draft).
    bool MarkDraftDirty(uint64_t ANowMs);
    // The autosave's tick: 0 when it saved or has nothing to do, else the milliseconds to wait.
    uint64_t AutoSaveRemainingMs(uint64_t ANowMs) const;
    // A change of a saved draft set a due time (never for an unsaved new composition).
    bool AutoSaveArmed() const { return FDraftSaveDueTick != 0; }

    // Adds an existing file (links followed) as an ordinary or an inline attachment and
    // returns its record; for a blank name or a missing file an empty record (no valid Id)
    // and nothing changes.
    // AContentType, when not empty, is the part's type instead of the one of the file name.
    Domain::TMailAttachment AddAttachmentFromFile(const std::string& AFileName, bool AInline = false, const std::string& AContentType = {});
    // HTML from the clipboard ready for the body: cleaned like pasted HTML, its embedded
    // pictures as inline attachments named by "cid:" references.
    std::string PreparePastedHtml(const std::string& AHtml);
    // Adds every existing file in order as an ordinary attachment; returns how many.
    int AddAttachmentFiles(const std::vector<std::string>& AFileNames);
    // The list index of the strip's position, which counts ordinary attachments only.
    bool TryGetAttachmentIndex(int AStripPosition, size_t& AIndex) const;
    // Deletes the attachment's record and, when its file is this message's own copy (below
    // the message's folder in the attachment root), that file; then drops the entry. Files
    // elsewhere (the user's own, another message's) are never deleted.
    void RemoveAttachment(size_t AIndex);
    // The account's attachment folder and this message's folder in it.
    std::string AttachmentRoot() const;
    std::string MessageAttachmentFolder() const;
    // Copies every attachment that is not yet this message's own copy into the message's
    // folder through the attachment protection, points it there and saves its record; a
    // failed copy raises and leaves the records after it unsaved.
    void StoreAttachmentFiles();

    bool HasContent(const TComposeEditorContent& AContent) const;
    void UpdateMessageFromEditors(const TComposeEditorContent& AContent);
    // Whether an autosave now hands its body over unresolved (TComposeEditorContent::
    // BodySource): written in the background, with the sender's account unchanged. Content
    // with a body source is resolved here for every other save.
    bool HandsAutoSaveBodyOver() const;
    // Saves the draft; false when nothing was saved (handed over, unbound, empty). A full
    // save (by hand, on closing) copies the attachment files into the message's folder;
    // the autosave writes the records only, and on the draft writer's thread: it hands a
    // copy of the message and its records over and returns; OnStored and OnDraftWritten
    // follow once the draft is written (DeliverDraftWrites). Every other write of the
    // session first waits for the draft being written.
    bool StoreDraft(const TComposeEditorContent& AContent, bool AStoreFiles = true);
    // Blocks until the drafts handed over are written, then delivers their results.
    void WaitForDraftWrites();
    // The results of the drafts written since the last call: OnStored for a saved one,
    // OnDraftWritten for each; a failed one leaves the draft changed. Called on the
    // session's thread (posted through PostToOwner when set).
    void DeliverDraftWrites();
    bool DraftWriteRunning() const;
    // Whether the autosave is written on the draft writer's thread (a bound store file).
    bool WritesDraftsInBackground() const;
    // Saves, moves to the outbox as preparing and hands the message over; raises the
    // compose service's error or kComposeSubmitRefused (the message then stays in the
    // outbox as preparation failed). With a bound store file the saving runs on the draft
    // writer's thread: Send hands a copy over and returns cspWriting; the hand-over and
    // OnSendFinished follow on the session's thread (DeliverDraftWrites), with the error
    // text instead of an exception. A failed send leaves the draft changed. While the
    // send is written, Send and StoreDraft do nothing.
    enum TSendProgress : uint8_t { cspDone, cspWriting };
    TSendProgress Send(const TComposeEditorContent& AContent);
    bool SendRunning() const { return FSendRunning; }

    Domain::TMailMessage& Message() { return FMessage; }
    const std::vector<Domain::TMailAttachment>& Attachments() const { return FAttachments; }
    bool DraftDirty() const { return FDraftDirty; }
    bool IsNewComposition() const { return FIsNewComposition; }
    bool Submitted() const { return FSubmitted; }
    // Handed over without sending (a self-test's end): nothing is saved or asked on closing.
    void MarkSubmitted() { FSubmitted = true; }
    bool FocusBodyOnShow() const { return FFocusBodyOnShow; }
    bool FocusRecipientOnShow() const { return FFocusRecipientOnShow; }
    void ClearDirty() { FDraftDirty = false; }
    // The account's default signature for new messages (AForReply false) or for replies and
    // forwards, placed in the message's HTML and text; one with an embedded picture waits
    // (DeferredDefaultSignature) unless AInsertImagesNow.
    void ApplyDefaultSignature(bool AForReply, bool AInsertImagesNow);
    bool DeferredDefaultSignature() const { return FDeferredDefaultSignature; }
    // Puts the waiting signature after the edited HTML (the typing paragraph when blank)
    // and its text after the document text; on an error it keeps waiting and raises.
    void InsertDeferredSignature(const std::string& AEditedHtml, const std::string& ADocumentText);
    // The signature as one block element in the default font; its pictures become inline
    // attachments written below the message's folder. Empty for a blank signature.
    std::string BuildSignatureBlockHtml(const std::string& ABodyHtml, const std::string& AName);
    // The embedded pictures as inline attachments of the message, their files written to
    // its attachment folder under the name prefix with the attachment id.
    void AddInlineImages(const std::vector<Application::TSignatureEmbeddedImage>& AImages, const std::string& ANamePrefix);

    // Saves every attachment record as it stands, without copying files.
    void SaveAttachmentRecords();
    // The account whose mailbox file holds the draft as last saved; empty before the
    // first save of a new message.
    const Core::TEntityId& StoredAccountId() const { return FStoredAccountId; }

    TComposeStoredEvent OnStored;
    TComposeSubmitEvent OnSubmit;
    TComposeDraftWrittenEvent OnDraftWritten;
    TComposeSendFinishedEvent OnSendFinished;
    // Without it the results wait for WaitForDraftWrites or DeliverDraftWrites.
    TComposePostEvent PostToOwner;
    std::function<void()> OnQuoteReady;

private:
    struct TQuoteJob;
    void StartMode(bool ANew, bool AFocusBody);
    // The body of a long original's reply or forward goes to a worker (true), or is
    // written here at once (false, the message then holds it).
    bool StartQuote(const Domain::TMailMessage& AOriginal, const Application::TComposeQuote& AQuote);
    void RunQuoteWorker();
    void FinishQuote(const std::shared_ptr<TQuoteJob>& AJob);
    // The body of a reply or forward with the default signature above its quote.
    static void WithReplySignature(std::string& AHtml, std::string& AText, const std::string& ABlock, const std::string& ASignatureText);
    static TComposeEditorContent Resolved(const TComposeEditorContent& AContent);
    bool HeaderOrAttachmentsHoldContent(const TComposeEditorContent& AContent) const;
    void UpdateMessageHeaderFromEditors(const TComposeEditorContent& AContent);
    std::vector<Domain::TMailAttachment> CopiesOf(const Domain::TMailMessage& AOriginal, bool AInlineOnly);
    // The hand-over after the message was saved and prepared; raises kComposeSubmitRefused.
    void SubmitPrepared();
    void SendWritten(TComposeDraftWriteResult& AResult);
    // The sender was changed to another account after the draft was saved: each account
    // keeps its messages in a file of its own, so the draft is saved again as a new
    // message in that account's Drafts folder (the body, recipients and attachments as
    // they stand) and only then removed from the first account, with its own copies of
    // the attachment files. A failure leaves the first account's draft as it was and
    // raises; the window keeps the edited text.
    void MoveDraftToSenderAccount();
    // The draft is as stored: nothing due, the window told.
    void MarkDraftStored();

    // The draft writer of the bound context's file, made at the first autosave.
    TComposeDraftWriter& DraftWriter();

    Infrastructure::TVelmoraContext* FContext = nullptr;
    std::unique_ptr<TComposeDraftWriter> FDraftWriter;
    uint64_t FDraftWriteSequence = 0;
    // The autosave whose body the writer resolves, while the message keeps the last one.
    uint64_t FBodyResolvingSequence = 0;
    Domain::TMailMessage FMessage;
    std::vector<Domain::TMailAttachment> FAttachments;
    Core::TEntityId FStoredAccountId;
    std::vector<Domain::TMailAccount> FAccounts;
    bool FAccountCacheValid = false;
    bool FDraftDirty = false;
    bool FIsNewComposition = false;
    bool FSubmitted = false;
    bool FSendRunning = false;
    bool FFocusBodyOnShow = false;
    bool FFocusRecipientOnShow = false;
    uint64_t FDraftSaveDueTick = 0;
    bool FDefaultFormattingConfigured = false;
    std::string FDefaultFontFamily;
    float FDefaultFontSize = 15.0F;
    uint32_t FDefaultFontColor = 0xFF000000;
    bool FApplyDefaultFormattingOnLoad = false;
    bool FDeferredDefaultSignature = false;
    std::string FDeferredSignatureHtml;
    std::string FDeferredSignatureName;
    std::string FDeferredSignatureText;
    std::shared_ptr<TQuoteJob> FQuoteJob;
    // Workers whose body is not wanted any more, until their threads are joined.
    std::vector<std::shared_ptr<TQuoteJob>> FAbandonedQuoteJobs;
    bool FBodyHasDefaultFormatting = false;
    std::string FQuoteErrorText;
};

}
