/*
 * Holds the message being composed from its start as a new message, reply, forward or opened draft
 * up to its submission. The Begin methods fill the message and its attachments, the editors'
 * content is copied in when the draft is stored or sent, and a long quote is built on a worker
 * whose result is taken on the session's thread. Autosaves and sends go as numbered snapshots to a
 * draft writer when there is a database file; otherwise the session writes them itself. Finished
 * writes come back through one delivery method, where the number decides whether a result still
 * applies to the current message. Outstanding writes have to be waited for before the message is
 * replaced or written on this thread, because their delivery changes the same fields.
 */
#include "UI/Compose/ComposeSession.h"

#include "Application/Accounts/AccountService.h"
#include "Application/Compose/ComposeContent.h"
#include "Application/Compose/ComposeService.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Application/MessageIds.h"
#include "Application/Signatures/SignatureContent.h"
#include "UI/Compose/ComposeBodySource.h"
#include "UI/Compose/ComposeDraftWriter.h"
#include "UI/Compose/ComposeText.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <system_error>
#include <limits>
#include <stdexcept>
#include <thread>

namespace Velmora::UI {

namespace {

// What follows this prefix in a folder's ServerId is used as the mailbox address:
// "ews-shared-mailbox:team@x" gives "team@x".
constexpr std::string_view kComposeSharedMailboxPrefix = "ews-shared-mailbox:";

bool ComposeSameAscii(std::string_view ALeft, std::string_view ARight)
{
    return Core::AsciiLowerCase(ALeft) == Core::AsciiLowerCase(ARight);
}

// Its last at sign is neither its first nor its last character.
bool ComposeLooksLikeAddress(std::string_view AText)
{
    // "a@b" passes, with the sign at 1 and a length of 3; "@b", "a@" and "user" do not. This is a
    // test for choosing between candidates, not a check of address syntax.
    const size_t at = AText.rfind('@');
    return at != std::string_view::npos && at != 0 && at + 1 != AText.size();
}

}

// The body of a reply to or forward of a long original, built on a thread of its own. The
// worker owns copies of what it reads (the original, the quote's labels, the signature
// block made on the session's thread, the default font) and writes only Html and Text;
// the session takes them on its own thread. A body not wanted any more (another message
// begun, the window closed) is dropped when its worker ends; the session joins its
// workers before it goes, so a completion never reaches a freed session.
struct TVelComposeSession::TQuoteJob {
    Domain::TMailMessage Original;
    Application::TComposeQuote Quote;
    bool HasSignature = false;
    std::string SignatureBlock;
    std::string SignatureText;
    bool ApplyDefaultFont = false;
    std::string FontFamily;
    float FontSize = 0;
    uint32_t FontColor = 0;
    std::string Html;
    std::string Text;
    // Set on the worker when Run throws and read by FinishQuote after the join, because an
    // exception that left the thread function would end the program.
    std::exception_ptr Error;
    std::thread Thread;

    // The quote is written into a scratch message of which only the two bodies are kept. The
    // signature goes in before the default font is applied, so that the font step gets the whole
    // body.
    void Run()
    {
        Domain::TMailMessage body;
        Application::TComposeService::WriteQuote(Original, Quote, body);
        if (HasSignature)
            WithReplySignature(body.BodyHtml, body.BodyText, SignatureBlock, SignatureText);
        if (ApplyDefaultFont)
            body.BodyHtml = ApplyDefaultFontToHtml(body.BodyHtml, FontFamily, FontSize, FontColor);
        Html = std::move(body.BodyHtml);
        Text = std::move(body.BodyText);
    }
};

TVelComposeSession::TVelComposeSession() = default;

TVelComposeSession::~TVelComposeSession()
{
    // A quote whose worker still runs is moved to the abandoned jobs, so the loop below joins it
    // as well. Destroying a std::thread that is still joinable would end the program.
    DropPendingQuote();
    for (const std::shared_ptr<TQuoteJob>& job : FAbandonedQuoteJobs)
        if (job->Thread.joinable())
            job->Thread.join();
    // The writer's destructor writes what was handed over; nothing is delivered any more.
    FDraftWriter.reset();
}

// Returns true when the quote is left to a worker. The job is only prepared here and its thread
// starts in RunQuoteWorker, so that ApplyDefaultSignature can add the signature block in between.
// Otherwise the quote is already in FMessage on return.
bool TVelComposeSession::StartQuote(const Domain::TMailMessage& AOriginal, const Application::TComposeQuote& AQuote)
{
    // The worker needs PostToOwner to report back, so without it the quote is written at once. The
    // same goes for plain text, for a reply without the original and for an original whose HTML is
    // below the size limit.
    if (!AQuote.Include || !PostToOwner || FMessage.BodyKind == Domain::mbkPlainText
        || AOriginal.BodyHtml.size() < kComposeBackgroundQuoteBytes) {
        Application::TComposeService::WriteQuote(AOriginal, AQuote, FMessage);
        return false;
    }
    auto job = std::make_shared<TQuoteJob>();
    job->Original = AOriginal;
    job->Quote = AQuote;
    FQuoteJob = std::move(job);
    return true;
}

// Does nothing when StartQuote has written the quote itself. It has to run after StartMode, which
// sets the formatting flag copied here, and after the signature was added, because the job's
// inputs must not change once the thread runs.
void TVelComposeSession::RunQuoteWorker()
{
    if (!FQuoteJob)
        return;
    TQuoteJob* state = FQuoteJob.get();
    state->ApplyDefaultFont = FApplyDefaultFormattingOnLoad;
    state->FontFamily = FDefaultFontFamily;
    state->FontSize = FDefaultFontSize;
    state->FontColor = FDefaultFontColor;
    // The thread holds the job by raw and weak pointer, not by shared pointer: if it held the last
    // reference, the job would destroy its own running thread. The session keeps the job in
    // FQuoteJob or FAbandonedQuoteJobs until the join, so the raw pointer stays valid while the
    // worker runs.
    state->Thread = std::thread([this, state, weak = std::weak_ptr<TQuoteJob>(FQuoteJob)] {
        try {
            state->Run();
        } catch (...) {
            state->Error = std::current_exception();
        }
        // The session joins this thread before it goes: it is alive here.
        PostToOwner([this, weak] {
            // The job is gone if WaitForQuote took the result before this call came up; the
            // completion then has nothing to do.
            if (const std::shared_ptr<TQuoteJob> finished = weak.lock())
                FinishQuote(finished);
        });
    });
}

// Reached from the worker's posted completion and from WaitForQuote. The join comes first: it
// blocks until the worker has ended, and after it the job's results can be read without a lock.
void TVelComposeSession::FinishQuote(const std::shared_ptr<TQuoteJob>& AJob)
{
    if (AJob->Thread.joinable())
        AJob->Thread.join();
    FAbandonedQuoteJobs.erase(std::remove(FAbandonedQuoteJobs.begin(), FAbandonedQuoteJobs.end(), AJob), FAbandonedQuoteJobs.end());
    // A job given up by DropPendingQuote is only joined and removed. Its body belongs to a message
    // that is no longer the current one and must not get into FMessage.
    if (AJob != FQuoteJob)
        return;
    FQuoteJob.reset();
    if (AJob->Error) {
        // The window shows an empty body and why (the original stays where it is).
        try {
            std::rethrow_exception(AJob->Error);
        } catch (const std::exception& AError) {
            FQuoteErrorText = AError.what();
        } catch (...) {
            // Every error of ours is a std::exception; another one leaves the body empty.
        }
        AJob->Html.clear();
        AJob->Text.clear();
    }
    FMessage.BodyHtml = std::move(AJob->Html);
    FMessage.BodyText = std::move(AJob->Text);
    // Remembers that the worker has already applied the default font to this body.
    FBodyHasDefaultFormatting = AJob->ApplyDefaultFont;
    if (OnQuoteReady)
        OnQuoteReady();
}

void TVelComposeSession::WaitForQuote()
{
    // The local copy is needed: FinishQuote takes its argument by reference and resets FQuoteJob,
    // so passing the member itself would leave it with an empty pointer halfway through.
    if (const std::shared_ptr<TQuoteJob> job = FQuoteJob)
        FinishQuote(job);
}

void TVelComposeSession::DropPendingQuote()
{
    if (!FQuoteJob)
        return;
    // A running worker cannot be stopped, so its job is set aside until its completion or the
    // destructor joins it. A job whose thread was not started is simply freed by the reset below.
    if (FQuoteJob->Thread.joinable())
        FAbandonedQuoteJobs.push_back(std::move(FQuoteJob));
    FQuoteJob.reset();
}

// Writes still under way belong to the old context and are delivered while it is still set. The
// account list is read again even when the same context is bound, and a formatting set by
// ConfigureDefaultFormatting is not overwritten.
void TVelComposeSession::Bind(Infrastructure::TVelmoraContext* AContext)
{
    if (AContext != FContext)
        WaitForDraftWrites();
    FContext = AContext;
    FAccountCacheValid = false;
    if (!FDefaultFormattingConfigured) {
        FDefaultFontFamily = kComposeDefaultFontFamily;
        FDefaultFontSize = kComposeDefaultFontSize;
        FDefaultFontColor = kComposeDefaultFontColor;
    }
}

void TVelComposeSession::ConfigureDefaultFormatting(const std::string& AFontFamily, float AFontSize, uint32_t AFontColor)
{
    FDefaultFormattingConfigured = true;
    const std::string family = Core::TrimCopy(AFontFamily);
    FDefaultFontFamily = family.empty() ? std::string(kComposeDefaultFontFamily) : family;
    // A size of 6 becomes 8 and one of 100 becomes 72. The values take effect where a signature
    // block or a quote is built next; a body that already exists is not changed here.
    FDefaultFontSize = std::clamp(AFontSize, 8.0F, 72.0F);
    FDefaultFontColor = AFontColor;
}

// The waiting comes before the context is cleared, because a delivered result may still use it.
// The list is emptied because Accounts() returns it as it stands when there is no context.
void TVelComposeSession::Unbind()
{
    WaitForDraftWrites();
    FContext = nullptr;
    FAccountCacheValid = false;
    FAccounts.clear();
}

// Builds the rows of the sender choice: first the enabled accounts that are not local, then the
// shared mailboxes found in the folders of the exchange accounts. The positions are the row
// numbers that SelectSender and SelectLoadedSender use. The list is kept until Bind or Unbind
// marks it as out of date, and a rebuild invalidates references into it.
const std::vector<Domain::TMailAccount>& TVelComposeSession::Accounts()
{
    if (FAccountCacheValid || FContext == nullptr)
        return FAccounts;
    FAccounts.clear();
    const std::vector<Domain::TMailAccount> accounts = FContext->FMailRepository->GetAccounts();
    for (const Domain::TMailAccount& account : accounts) {
        if (!account.IsEnabled || ComposeSameAscii(account.Provider, "local"))
            continue;
        Domain::TMailAccount row = account;
        row.EmailAddress = ResolveSenderAddress(account);
        FAccounts.push_back(row);
    }
    for (const Domain::TMailAccount& account : accounts) {
        if (!account.IsEnabled || !ComposeSameAscii(account.Provider, "exchange"))
            continue;
        for (const Domain::TMailFolder& folder :
            FContext->FMailRepository->GetFoldersByServerIdPrefix(account.Id, std::string(kComposeSharedMailboxPrefix))) {
            const std::string address = Core::TrimCopy(std::string_view(folder.ServerId).substr(kComposeSharedMailboxPrefix.size()));
            if (address.empty())
                continue;
            // The comparison covers the account's own address and the mailboxes added before, with
            // A to Z regardless of case. The same address under another account still gets its own
            // row.
            const bool known = std::any_of(FAccounts.begin(), FAccounts.end(), [&](const Domain::TMailAccount& AEntry) {
                return AEntry.Id == account.Id && ComposeSameAscii(AEntry.EmailAddress, address);
            });
            if (known)
                continue;
            // A shared mailbox is a copy of its account's row with another name and address.
            // Several rows can therefore have the same Id, and only Id and address together
            // identify a sender.
            Domain::TMailAccount row = account;
            const std::string name = Core::TrimCopy(folder.DisplayName);
            row.DisplayName = name.empty() ? address : name;
            row.EmailAddress = address;
            FAccounts.push_back(row);
        }
    }
    FAccountCacheValid = true;
    return FAccounts;
}

bool TVelComposeSession::TryGetDefaultAccountId(Core::TEntityId& AAccountId)
{
    const auto& accounts = Accounts();
    if (accounts.empty())
        return false;
    AAccountId = accounts.front().Id;
    return true;
}

// Takes the first of account address, incoming user and outgoing user that looks like an address.
// With the address "jdoe" and the incoming user "jdoe@x" the result is "jdoe@x". If none fits, the
// trimmed account address is returned, which may be empty.
std::string TVelComposeSession::ResolveSenderAddress(const Domain::TMailAccount& AAccount)
{
    const std::string address = Core::TrimCopy(AAccount.EmailAddress);
    if (ComposeLooksLikeAddress(address) || FContext == nullptr || !FContext->FAccountService)
        return address;
    Domain::TMailAccountSettings settings;
    if (!FContext->FAccountService->TryGetSettings(AAccount.Id, settings))
        return address;
    if (std::string user = Core::TrimCopy(settings.IncomingUser); ComposeLooksLikeAddress(user))
        return user;
    if (std::string user = Core::TrimCopy(settings.OutgoingUser); ComposeLooksLikeAddress(user))
        return user;
    return address;
}

// Resets what belongs to the previous message. FMessage has to be set before, since an opened
// draft's account is read from it. The quote and the default signature have to come after, since a
// pending quote and a deferred signature are dropped here. Replies and forwards count as new as
// well.
void TVelComposeSession::StartMode(bool ANew, bool AFocusBody)
{
    WaitForDraftWrites();
    DropPendingQuote();
    FBodyHasDefaultFormatting = false;
    FQuoteErrorText.clear();
    FSubmitted = false;
    // An opened draft is held by its account's file; a new message by none yet.
    FStoredAccountId = ANew ? Core::TEntityId {} : FMessage.AccountId;
    FApplyDefaultFormattingOnLoad = ANew;
    FIsNewComposition = ANew;
    FFocusBodyOnShow = AFocusBody;
    FFocusRecipientOnShow = !AFocusBody;
    FDraftDirty = false;
    FDraftSaveDueTick = 0;
    FDeferredDefaultSignature = false;
    FDeferredSignatureHtml.clear();
    FDeferredSignatureName.clear();
    FDeferredSignatureText.clear();
}

// Has a side effect: images embedded in the signature are written to the message's folder and
// added to FAttachments, so each call adds them again. It throws when that folder is not known or
// cannot be made. A signature without content gives an empty block.
std::string TVelComposeSession::BuildSignatureBlockHtml(const std::string& ABodyHtml, const std::string& AName)
{
    const std::string body = Application::ExtractTransportBody(ABodyHtml);
    const std::string styles = Application::ExtractHeadStyles(ABodyHtml);
    // Only the body part goes into the message, so styles from the signature's head are put in
    // front of it; otherwise they would be lost.
    const std::string content = Core::Trim(styles).empty() ? body : styles + "\n" + body;
    std::vector<Application::TSignatureEmbeddedImage> images;
    const std::string prepared = Application::PrepareSignatureContent(content, images, AName);
    std::string block;
    if (!Core::Trim(prepared).empty())
        block = "<div data-velmora-signature=\"1\" style=\"margin:0;line-height:1.18;font-family:'" + ComposeFontFamilyName(FDefaultFontFamily)
            + "',Arial,sans-serif\">" + prepared + "</div>";
    AddInlineImages(images, "signature-image-");
    return block;
}

// Pasted images take the same way into the attachments as signature images, but the HTML gets no
// signature wrapper.
std::string TVelComposeSession::PreparePastedHtml(const std::string& AHtml)
{
    std::vector<Application::TSignatureEmbeddedImage> images;
    const std::string prepared = Application::PrepareSignatureContent(AHtml, images, {});
    AddInlineImages(images, "image-");
    return prepared;
}

// FMessage needs its Id and account before this is called, since the target folder is made of
// both. When there are no images, it returns before the folder is looked up, so text alone works
// without one.
void TVelComposeSession::AddInlineImages(const std::vector<Application::TSignatureEmbeddedImage>& AImages, const std::string& ANamePrefix)
{
    if (AImages.empty())
        return;
    const std::string folder = MessageAttachmentFolder();
    if (folder.empty())
        throw std::runtime_error("Der Anlagenordner des Kontos ist unbekannt.");
    if (int error = Infrastructure::StorageFiles::CreatePrivateDirectories(folder); error != 0)
        throw std::system_error(error, std::generic_category(), folder);
    for (const Application::TSignatureEmbeddedImage& image : AImages) {
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = FMessage.Id;
        attachment.FileName = ANamePrefix + attachment.Id + image.Extension;
        // The path has the same form that StoreAttachmentFiles builds, attachment id, "-" and file
        // name, so these files already count as the message's own and are not copied again.
        attachment.LocalPath = Infrastructure::StorageFiles::JoinPath(folder, attachment.Id + "-" + attachment.FileName);
        attachment.ContentType = image.ContentType;
        attachment.ContentId = image.ContentId;
        attachment.SizeBytes = static_cast<int64_t>(image.Data.size());
        attachment.IsInline = true;
        // The file is written before the attachment is added. If writing throws, the list has no
        // entry for the failed image, while images written before it stay.
        Infrastructure::WriteAttachmentBytes(attachment.LocalPath,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.Data.data()), image.Data.size()), true);
        FAttachments.push_back(attachment);
    }
}

void TVelComposeSession::ApplyDefaultSignature(bool AForReply, bool AInsertImagesNow)
{
    if (FContext == nullptr || !FContext->FSignatureRepository)
        return;
    const std::vector<Domain::TMailSignature> signatures = FContext->FSignatureRepository->GetSignatures(FMessage.AccountId);
    // AForReply chooses between the reply default and the default for new messages; the first
    // signature so marked is taken. Forwards are called with the reply value.
    const auto found = std::find_if(signatures.begin(), signatures.end(), [&](const Domain::TMailSignature& AEntry) {
        return AForReply ? AEntry.IsDefaultReply : AEntry.IsDefaultNew;
    });
    if (found == signatures.end())
        return;
    // Building the block would write the image files into the message's folder. Without
    // AInsertImagesNow only the signature's source is remembered, and InsertDeferredSignature
    // builds the block later.
    if (!AInsertImagesNow && Core::AsciiLowerCase(found->BodyHtml).find("data:image/") != std::string::npos) {
        FDeferredDefaultSignature = true;
        FDeferredSignatureHtml = found->BodyHtml;
        FDeferredSignatureName = found->Name;
        FDeferredSignatureText = found->BodyText;
        return;
    }
    const std::string block = BuildSignatureBlockHtml(found->BodyHtml, found->Name);
    // The block was built on this thread because it may add to FAttachments; the worker gets
    // finished strings only. This branch relies on the call standing between StartQuote and
    // RunQuoteWorker.
    if (AForReply && FQuoteJob) {
        // Put above the quote by its worker.
        FQuoteJob->HasSignature = true;
        FQuoteJob->SignatureBlock = block;
        FQuoteJob->SignatureText = found->BodyText;
        return;
    }
    if (AForReply) {
        WithReplySignature(FMessage.BodyHtml, FMessage.BodyText, block, found->BodyText);
        return;
    }
    // An empty body first gets a paragraph to type in, so that the signature does not become the
    // first element.
    if (Core::Trim(FMessage.BodyHtml).empty())
        FMessage.BodyHtml = std::string(kComposeTypingParagraph);
    FMessage.BodyHtml += block;
    FMessage.BodyText = FMessage.BodyText.empty() ? found->BodyText : found->BodyText + "\n\n" + FMessage.BodyText;
}

// Also runs on the quote worker, without a session object, and therefore may use nothing but its
// arguments.
void TVelComposeSession::WithReplySignature(std::string& AHtml, std::string& AText, const std::string& ABlock, const std::string& ASignatureText)
{
    std::string before;
    std::string quote;
    if (Application::TrySplitQuotedOriginal(AHtml, before, quote)) {
        // The signature stands directly above the quoted original.
        AHtml = before + ABlock + "<br><br>" + Application::WrapQuotedOriginal(quote);
    } else {
        // Without a recognised quote the block becomes the whole body if that was blank, or else
        // follows it after an empty line.
        AHtml = Core::Trim(AHtml).empty() ? ABlock : AHtml + "<br><br>" + ABlock;
    }
    AText = AText.empty() ? ASignatureText : ASignatureText + "\n\n" + AText;
}

// Takes the editor's current HTML and text, because the user may have typed since the signature
// was put off. Without a deferred signature FMessage stays as it is.
void TVelComposeSession::InsertDeferredSignature(const std::string& AEditedHtml, const std::string& ADocumentText)
{
    if (!FDeferredDefaultSignature)
        return;
    FDeferredDefaultSignature = false;
    try {
        const std::string html = Core::Trim(AEditedHtml).empty() ? std::string(kComposeTypingParagraph) : AEditedHtml;
        // The block is built before FMessage is touched, so an exception from writing the images
        // leaves both bodies as they were.
        const std::string block = BuildSignatureBlockHtml(FDeferredSignatureHtml, FDeferredSignatureName);
        FMessage.BodyHtml = html + block;
        // With the text "Hello" and the signature "Ann", the plain body is "Hello", an empty line
        // and "Ann". A blank signature text adds no trailing lines.
        FMessage.BodyText = Core::Trim(FDeferredSignatureText).empty() ? ADocumentText : ADocumentText + "\n\n" + FDeferredSignatureText;
    } catch (...) {
        // The fields stay filled, so the next save tries again.
        FDeferredDefaultSignature = true;
        throw;
    }
    FDeferredSignatureHtml.clear();
    FDeferredSignatureName.clear();
    FDeferredSignatureText.clear();
}

// Replies take the inline parts only, forwards take all. FMessage has to be the new message
// already, because its Id goes into each copy. An attachment whose file is missing is left out,
// and the error_code overload keeps a failed file check from throwing.
std::vector<Domain::TMailAttachment> TVelComposeSession::CopiesOf(const Domain::TMailMessage& AOriginal, bool AInlineOnly)
{
    std::vector<Domain::TMailAttachment> result;
    if (FContext == nullptr || !Core::IsEntityId(AOriginal.Id))
        return result;
    for (const Domain::TMailAttachment& attachment : FContext->FMailRepository->GetAttachments(AOriginal.Id)) {
        if (AInlineOnly && !attachment.IsInline)
            continue;
        // The copy names the original's file; the submission copies it into the new
        // message's own folder, and nothing here ever deletes the original's file.
        std::error_code error;
        if (attachment.LocalPath.empty() || !std::filesystem::is_regular_file(attachment.LocalPath, error))
            continue;
        Domain::TMailAttachment copy = attachment;
        copy.Id = Core::NewEntityId();
        copy.MessageId = FMessage.Id;
        result.push_back(copy);
    }
    return result;
}

void TVelComposeSession::BeginNew(const Core::TEntityId& AAccountId)
{
    // A draft or a send still being written ends with the message it was written for.
    WaitForDraftWrites();
    FMessage = FContext->FComposeService->CreateNew(AAccountId);
    FAttachments.clear();
    StartMode(true, false);
    // The second false puts off a signature with embedded images, so that opening an empty message
    // writes no image files.
    ApplyDefaultSignature(false, false);
}

void TVelComposeSession::BeginReply(const Domain::TMailMessage& AOriginal, bool AReplyAll, bool AIncludeOriginal)
{
    WaitForDraftWrites();
    // Every address the user sends from in the original's account counts as his own: a
    // reply to a message he sent goes to its recipients.
    std::vector<std::string> own;
    // Shared mailboxes carry their account's Id, so their addresses are collected here too.
    for (const Domain::TMailAccount& row : Accounts())
        if (row.Id == AOriginal.AccountId)
            own.push_back(row.EmailAddress);
    Application::TComposeQuote quote;
    FMessage = FContext->FComposeService->CreateFrom(
        AOriginal, AReplyAll ? Application::cmReplyAll : Application::cmReply, AIncludeOriginal, own, quote);
    if (AReplyAll) {
        // The service left out the account's address; the sender row the window selects
        // may answer with another one of the user's (a shared mailbox, the sign-in name).
        SelectLoadedSender();
        const std::vector<std::string> own { FMessage.FromAddress };
        FMessage.ToAddresses = Application::TComposeService::WithoutAddresses(FMessage.ToAddresses, own);
        FMessage.CcAddresses = Application::TComposeService::WithoutAddresses(FMessage.CcAddresses, own);
    }
    FAttachments = CopiesOf(AOriginal, true);
    StartMode(true, true);
    // The order of these three calls matters. StartQuote either writes the quote into FMessage or
    // prepares a job; the signature is then put into whichever of the two exists; only after that
    // may the worker start to read the job.
    StartQuote(AOriginal, quote);
    ApplyDefaultSignature(true, true);
    RunQuoteWorker();
}

void TVelComposeSession::BeginForward(const Domain::TMailMessage& AOriginal)
{
    WaitForDraftWrites();
    Application::TComposeQuote quote;
    // The original is always included and no own addresses are passed.
    FMessage = FContext->FComposeService->CreateFrom(AOriginal, Application::cmForward, true, {}, quote);
    FAttachments = CopiesOf(AOriginal, false);
    // A forward goes to someone not named yet: the caret starts in To.
    StartMode(true, false);
    StartQuote(AOriginal, quote);
    ApplyDefaultSignature(true, true);
    RunQuoteWorker();
}

// The stored body is taken as it is: no quote, no default signature and no default font. FMessage
// is assigned before StartMode, which remembers its account as the one that holds the draft.
void TVelComposeSession::BeginEditDraft(const Domain::TMailMessage& AMessage)
{
    WaitForDraftWrites();
    FMessage = AMessage;
    FAttachments = FContext != nullptr ? FContext->FMailRepository->GetAttachments(AMessage.Id) : std::vector<Domain::TMailAttachment> {};
    StartMode(false, false);
}

// Looks for the message's sender in three steps: same account and address, then the first row of
// the account, then row 0. With row 0 "a@x" and row 1 a shared "s@x" of the same account, "S@x"
// gives 1 and "other@x" gives 0. Without any rows it returns -1 and leaves the sender as it was.
int TVelComposeSession::SelectLoadedSender()
{
    const auto& accounts = Accounts();
    const std::string from = Core::TrimCopy(FMessage.FromAddress);
    int row = -1;
    for (size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].Id == FMessage.AccountId && ComposeSameAscii(Core::TrimCopy(accounts[i].EmailAddress), from))
            row = static_cast<int>(i);
    if (row < 0)
        for (size_t i = 0; i < accounts.size() && row < 0; ++i)
            if (accounts[i].Id == FMessage.AccountId)
                row = static_cast<int>(i);
    if (row < 0 && !accounts.empty())
        row = 0;
    if (row >= 0) {
        FMessage.FromName = accounts[static_cast<size_t>(row)].DisplayName;
        FMessage.FromAddress = accounts[static_cast<size_t>(row)].EmailAddress;
    }
    return row;
}

void TVelComposeSession::SelectSender(int ARow)
{
    const auto& accounts = Accounts();
    if (ARow < 0 || static_cast<size_t>(ARow) >= accounts.size())
        return;
    const Domain::TMailAccount& account = accounts[static_cast<size_t>(ARow)];
    // Only the fields in memory change here. FStoredAccountId still names the old account, and
    // that difference makes the next StoreDraft or Send move the stored draft.
    if (account.Id != FMessage.AccountId && FContext != nullptr) {
        // Another account: the draft moves to that account's Drafts folder.
        Domain::TMailFolder drafts;
        if (FContext->FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkDrafts, drafts))
            FMessage.FolderId = drafts.Id;
        FMessage.AccountId = account.Id;
    }
    FMessage.FromName = account.DisplayName;
    FMessage.FromAddress = account.EmailAddress;
}

// Returns whether an autosave is now due to be scheduled. A new composition is marked as changed
// but gets no due time until it has been stored once.
bool TVelComposeSession::MarkDraftDirty(uint64_t ANowMs)
{
    if (FSubmitted)
        return false;
    FDraftDirty = true;
    if (FIsNewComposition)
        return false;
    // Each change moves the due time on, so the autosave runs after a pause in the editing and not
    // at a fixed interval.
    FDraftSaveDueTick = ANowMs + kComposeAutoSaveDelayMs;
    return FContext != nullptr;
}

uint64_t TVelComposeSession::AutoSaveRemainingMs(uint64_t ANowMs) const
{
    // Zero means either that nothing is scheduled or that the save is due now. The test for a time
    // already reached also keeps the unsigned subtraction below from wrapping round to a huge
    // value.
    if (!FDraftDirty || FDraftSaveDueTick == 0 || FDraftSaveDueTick <= ANowMs)
        return 0;
    // A due time of 5000 at 3200 gives 1800. The limit keeps the result within a 32-bit signed
    // timer value.
    return std::min<uint64_t>(FDraftSaveDueTick - ANowMs, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
}

std::string ComposeAttachmentContentType(const std::string& AFileName)
{
    static const std::pair<std::string_view, std::string_view> kTypes[] = {
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".gif", "image/gif" },
        { ".pdf", "application/pdf" },
        { ".html", "text/html" },
        { ".txt", "text/plain" },
    };
    // Only the last extension counts, in any letter case: "Photo.JPG" gives image/jpeg, and
    // "a.tar.gz" is looked up as ".gz" and gets the general type.
    const std::string extension = Core::AsciiLowerCase(std::filesystem::path(AFileName).extension().string());
    for (const auto& [suffix, type] : kTypes)
        if (extension == suffix)
            return std::string(type);
    return "application/octet-stream";
}

// Records the picked file where it lies and copies nothing; StoreAttachmentFiles makes the
// message's own copy later. On a blank name or something that is not a regular file it returns an
// empty record, which AddAttachmentFiles recognises by its missing Id.
Domain::TMailAttachment TVelComposeSession::AddAttachmentFromFile(const std::string& AFileName, bool AInline, const std::string& AContentType)
{
    const std::string name = Core::TrimCopy(AFileName);
    std::error_code error;
    if (name.empty() || !std::filesystem::is_regular_file(name, error))
        return {};
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.MessageId = FMessage.Id;
    attachment.FileName = std::filesystem::path(name).filename().string();
    attachment.ContentType = AContentType.empty() ? ComposeAttachmentContentType(attachment.FileName) : AContentType;
    // Only an inline part gets a content id, the name by which the HTML body can refer to it.
    if (AInline)
        attachment.ContentId = Core::NewEntityId() + "@" + Application::LocalMessageIdDomain();
    const auto size = std::filesystem::file_size(name, error);
    attachment.SizeBytes = error ? 0 : static_cast<int64_t>(size);
    attachment.IsInline = AInline;
    attachment.LocalPath = name;
    FAttachments.push_back(attachment);
    return attachment;
}

int TVelComposeSession::AddAttachmentFiles(const std::vector<std::string>& AFileNames)
{
    int count = 0;
    for (const std::string& name : AFileNames)
        if (Core::IsEntityId(AddAttachmentFromFile(name, false).Id))
            ++count;
    return count;
}

// Positions in the attachment strip leave out inline parts. With inline, a, inline, b in the list,
// position 1 means index 3. When nothing is found, AIndex is not written.
bool TVelComposeSession::TryGetAttachmentIndex(int AStripPosition, size_t& AIndex) const
{
    if (AStripPosition < 0)
        return false;
    int position = 0;
    for (size_t i = 0; i < FAttachments.size(); ++i) {
        if (FAttachments[i].IsInline)
            continue;
        if (position == AStripPosition) {
            AIndex = i;
            return true;
        }
        ++position;
    }
    return false;
}

std::string TVelComposeSession::AttachmentRoot() const
{
    if (FContext == nullptr || !Core::IsEntityId(FMessage.AccountId))
        return {};
    return FContext->AttachmentRootForAccount(FMessage.AccountId);
}

// The folder follows from the current account and message Id, so it changes when either does. An
// empty result means that it is not known; callers that write files throw then, and callers that
// delete leave the files alone.
std::string TVelComposeSession::MessageAttachmentFolder() const
{
    const std::string root = AttachmentRoot();
    if (Core::Trim(root).empty() || !Core::IsEntityId(FMessage.Id))
        return {};
    return Infrastructure::StorageFiles::JoinPath(root, FMessage.Id);
}

// AIndex counts in FAttachments, inline parts included; a strip position has to go through
// TryGetAttachmentIndex first.
void TVelComposeSession::RemoveAttachment(size_t AIndex)
{
    if (AIndex >= FAttachments.size())
        return;
    const Domain::TMailAttachment attachment = FAttachments[AIndex];
    // A draft being written must not bring the record back.
    WaitForDraftWrites();
    if (FContext != nullptr)
        FContext->FMailRepository->DeleteAttachment(attachment.Id);
    // Only this message's own copies go with it: a forwarded attachment still names the
    // original message's file, and a file the user picked stays where it is.
    const std::string folder = MessageAttachmentFolder();
    if (!folder.empty() && !Core::Trim(attachment.LocalPath).empty())
        Infrastructure::DeleteAttachmentFile(folder, attachment.LocalPath);
    FAttachments.erase(FAttachments.begin() + static_cast<std::ptrdiff_t>(AIndex));
}

// Makes every attachment file the message's own and saves its record. It can be repeated: an
// attachment already copied has the target as its path and is not copied again.
void TVelComposeSession::StoreAttachmentFiles()
{
    if (FContext == nullptr)
        return;
    WaitForDraftWrites();
    const std::string folder = MessageAttachmentFolder();
    if (folder.empty())
        throw std::runtime_error("Der Anlagenordner des Kontos ist unbekannt.");
    if (int error = Infrastructure::StorageFiles::CreatePrivateDirectories(folder); error != 0)
        throw std::system_error(error, std::generic_category(), folder);
    // The files that are not yet the message's own copies are copied together; the
    // records then follow in order up to the first failed copy.
    std::vector<Infrastructure::TAttachmentFileCopy> copies;
    // Maps each attachment to its entry in copies, with the largest size_t for those that need
    // none. If the second of three is already in place, the values are 0, largest, 1, and the test
    // against copies.size() tells them apart.
    std::vector<size_t> copyOf(FAttachments.size(), std::numeric_limits<size_t>::max());
    for (size_t i = 0; i < FAttachments.size(); ++i) {
        const Domain::TMailAttachment& attachment = FAttachments[i];
        // Only the last path component of the name is used, so a name with directories in it still
        // gives a file directly in the folder. The id in front keeps two attachments of the same
        // name apart.
        const std::string target = Infrastructure::StorageFiles::JoinPath(
            folder, attachment.Id + "-" + std::filesystem::path(attachment.FileName).filename().string());
        // Compared as the file system compares names, letter case included.
        if (Infrastructure::StorageFiles::FullPath(attachment.LocalPath) != Infrastructure::StorageFiles::FullPath(target)) {
            copyOf[i] = copies.size();
            copies.push_back({ attachment.LocalPath, target, nullptr });
        }
    }
    Infrastructure::CopyAttachmentFiles(copies, true);
    for (size_t i = 0; i < FAttachments.size(); ++i) {
        Domain::TMailAttachment& attachment = FAttachments[i];
        attachment.MessageId = FMessage.Id;
        if (copyOf[i] < copies.size()) {
            // Copy errors are kept per file and looked at only here, so the attachments before the
            // failed one have their records and new paths when the exception leaves.
            if (copies[copyOf[i]].Error) {
                // The copies made for the attachments after it go again: they have no record.
                for (size_t later = copyOf[i] + 1; later < copies.size(); ++later)
                    if (!copies[later].Error)
                        Infrastructure::DeleteAttachmentFile(folder, copies[later].Target);
                std::rethrow_exception(copies[copyOf[i]].Error);
            }
            attachment.LocalPath = copies[copyOf[i]].Target;
        }
        FContext->FMailRepository->SaveAttachment(attachment);
    }
}

bool TVelComposeSession::HasContent(const TComposeEditorContent& AContent) const
{
    // The recursion ends after one step, because Resolved returns content without a body source.
    // Writing the body out can be costly for a long message, which is why the autosave asks
    // HeaderOrAttachmentsHoldContent instead.
    if (AContent.BodySource)
        return HasContent(Resolved(AContent));
    return HeaderOrAttachmentsHoldContent(AContent) || !ComposeBodyIsBlank(AContent.BodyText);
}

bool TVelComposeSession::HeaderOrAttachmentsHoldContent(const TComposeEditorContent& AContent) const
{
    for (const std::string* text : { &AContent.To, &AContent.Cc, &AContent.Bcc, &AContent.Subject })
        if (!Core::Trim(*text).empty())
            return true;
    // Inline pictures count too, since the list holds both kinds.
    return !FAttachments.empty();
}

// Returns a copy with the body written out and the source removed. Plain text keeps the text it
// came with, as its source is not read.
TComposeEditorContent TVelComposeSession::Resolved(const TComposeEditorContent& AContent)
{
    TComposeEditorContent content = AContent;
    if (content.BodySource && !content.PlainText)
        ResolveComposeBody(*content.BodySource, content.BodyHtml, content.BodyText);
    content.BodySource.reset();
    return content;
}

void TVelComposeSession::UpdateMessageHeaderFromEditors(const TComposeEditorContent& AContent)
{
    FMessage.ToAddresses = Core::TrimCopy(AContent.To);
    FMessage.CcAddresses = Core::TrimCopy(AContent.Cc);
    FMessage.BccAddresses = Core::TrimCopy(AContent.Bcc);
    FMessage.Subject = Core::TrimCopy(AContent.Subject);
    FMessage.HasAttachments = !FAttachments.empty();
}

void TVelComposeSession::UpdateMessageFromEditors(const TComposeEditorContent& AContent)
{
    if (AContent.BodySource) {
        UpdateMessageFromEditors(Resolved(AContent));
        return;
    }
    // The body is the editors' from here on, whatever an autosave still resolves.
    FBodyResolvingSequence = 0;
    UpdateMessageHeaderFromEditors(AContent);
    FMessage.BodyText = AContent.BodyText;
    // The HTML is cleared for plain text, so that no earlier formatted body is stored beside it.
    if (AContent.PlainText) {
        FMessage.BodyHtml.clear();
        FMessage.BodyKind = Domain::mbkPlainText;
    } else {
        FMessage.BodyHtml = AContent.BodyHtml;
        FMessage.BodyKind = Domain::mbkHtml;
    }
}

// Saves the records only; the files stay where they are, which may be the user's own location.
// StoreAttachmentFiles is the variant that copies them.
void TVelComposeSession::SaveAttachmentRecords()
{
    WaitForDraftWrites();
    for (Domain::TMailAttachment& attachment : FAttachments) {
        attachment.MessageId = FMessage.Id;
        FContext->FMailRepository->SaveAttachment(attachment);
    }
}

// The body may be left to the writer only if the draft stays in its account. A change of account
// needs MoveDraftToSenderAccount, which runs on this thread and needs the finished body.
bool TVelComposeSession::HandsAutoSaveBodyOver() const
{
    return WritesDraftsInBackground() && !(Core::IsEntityId(FStoredAccountId) && FStoredAccountId != FMessage.AccountId);
}

// Returns true when the draft was stored or handed to the writer, and false when nothing was to be
// done. An autosave goes to the writer where it can; with AStoreFiles the draft and its files are
// written before the method returns. The recursion with the resolved content happens at most once.
bool TVelComposeSession::StoreDraft(const TComposeEditorContent& AContent, bool AStoreFiles)
{
    // While a send is being written, a save would put a later draft state behind it, so it is
    // refused.
    if (FSubmitted || FSendRunning || FContext == nullptr || !Core::IsEntityId(FMessage.Id))
        return false;
    if (AContent.BodySource && !AContent.PlainText && !AStoreFiles && HandsAutoSaveBodyOver()) {
        // The autosave of a body not yet written out: the header here, the body resolved on
        // the draft writer's thread, which also leaves a blank draft unsaved when nothing
        // else holds anything.
        UpdateMessageHeaderFromEditors(AContent);
        FMessage.BodyKind = Domain::mbkHtml;
        FMessage.SendState = Domain::mssDraft;
        TComposeDraftSnapshot snapshot;
        snapshot.Sequence = ++FDraftWriteSequence;
        // The message without its last body, which the writer replaces.
        std::string html = std::move(FMessage.BodyHtml);
        std::string text = std::move(FMessage.BodyText);
        // Copied while both bodies are moved out, so the snapshot carries no outdated body and a
        // long one is not duplicated. FMessage gets its own back right after.
        snapshot.Message = FMessage;
        FMessage.BodyHtml = std::move(html);
        FMessage.BodyText = std::move(text);
        snapshot.Attachments = FAttachments;
        snapshot.Body = AContent.BodySource;
        // This thread does not know yet whether the body is blank. If nothing else holds content,
        // the writer has to decide, and it reports SkippedBlank.
        snapshot.SkipBlankBody = !HeaderOrAttachmentsHoldContent(AContent);
        // Marks the write whose resolved body DeliverDraftWrites may take into FMessage.
        // UpdateMessageFromEditors sets it to 0, so that a newer body is not replaced by that
        // result.
        FBodyResolvingSequence = snapshot.Sequence;
        DraftWriter().Submit(std::move(snapshot));
        // Cleared at the handover already. If the write fails or is skipped as blank,
        // DeliverDraftWrites sets it again, provided that no later write was submitted.
        FDraftDirty = false;
        FIsNewComposition = false;
        FDraftSaveDueTick = 0;
        return true;
    }
    if (AContent.BodySource)
        return StoreDraft(Resolved(AContent), AStoreFiles);
    if (!HasContent(AContent))
        return false;
    UpdateMessageFromEditors(AContent);
    // For a draft stored under account A whose sender now belongs to B, saving in place would not
    // be enough: it has to be created in B and deleted in A.
    if (Core::IsEntityId(FStoredAccountId) && FStoredAccountId != FMessage.AccountId) {
        MoveDraftToSenderAccount();
        MarkDraftStored();
        return true;
    }
    if (!AStoreFiles && WritesDraftsInBackground()) {
        // The autosave: the message as the compose service saves it, handed over.
        FMessage.SendState = Domain::mssDraft;
        // Cut by code points and not by bytes, so a multi-byte character is not split.
        FMessage.Preview = std::string(Core::LeftCodePoints(FMessage.BodyText, 240));
        TComposeDraftSnapshot snapshot;
        snapshot.Sequence = ++FDraftWriteSequence;
        snapshot.Message = FMessage;
        snapshot.Attachments = FAttachments;
        DraftWriter().Submit(std::move(snapshot));
        FDraftDirty = false;
        FIsNewComposition = false;
        FDraftSaveDueTick = 0;
        return true;
    }
    // A write still outstanding has to finish first, or its older text could overwrite the one
    // saved here.
    WaitForDraftWrites();
    FContext->FComposeService->SaveDraft(FMessage);
    FStoredAccountId = FMessage.AccountId;
    if (AStoreFiles)
        StoreAttachmentFiles();
    else
        SaveAttachmentRecords();
    MarkDraftStored();
    return true;
}

// For drafts written on this thread. A background write clears the same fields at the handover and
// calls OnStored only when its result is delivered.
void TVelComposeSession::MarkDraftStored()
{
    FDraftDirty = false;
    FIsNewComposition = false;
    FDraftSaveDueTick = 0;
    if (OnStored)
        OnStored(FMessage);
}

// Moves the draft by creating a new one and then deleting the old. The old one is deleted last, so
// a failure on the way leaves it in place, and the exception goes on to the caller after the ids
// are put back.
void TVelComposeSession::MoveDraftToSenderAccount()
{
    WaitForDraftWrites();
    Domain::TMailFolder drafts;
    if (!FContext->FMailRepository->TryGetFolderByKind(FMessage.AccountId, Domain::mfkDrafts, drafts))
        throw Core::EInvalidOperation(kComposeNoDraftsFolder);
    const Domain::TMailMessage before = FMessage;
    const std::vector<Domain::TMailAttachment> attachmentsBefore = FAttachments;
    // Taken from the stored account, because FMessage already names the new one and
    // MessageAttachmentFolder would lead to the wrong folder.
    const std::string oldRoot = FContext->AttachmentRootForAccount(FStoredAccountId);
    const std::string oldFolder = Core::Trim(oldRoot).empty() ? std::string() : Infrastructure::StorageFiles::JoinPath(oldRoot, before.Id);
    // A new message of the other account: its ids are new (an id names one item of one
    // file), and nothing of the first account's server state goes with it.
    FMessage.Id = Core::NewEntityId();
    FMessage.ServerId.clear();
    for (Domain::TMailAttachment& attachment : FAttachments) {
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = FMessage.Id;
    }
    // Tells the handler whether there is a new draft to take back. If SaveDraft itself threw,
    // there is none.
    bool saved = false;
    try {
        FContext->FComposeService->SaveDraft(FMessage);
        saved = true;
        // The files are copied into the new message's folder of the other account.
        StoreAttachmentFiles();
    } catch (...) {
        if (saved) {
            try {
                const std::string folder = MessageAttachmentFolder();
                for (const Domain::TMailAttachment& attachment : FAttachments)
                    if (!folder.empty())
                        Infrastructure::DeleteAttachmentFile(folder, attachment.LocalPath);
                FContext->FMailRepository->DeleteMessage(FMessage.Id);
            } catch (...) {
                // The half-made copy stays; the first account's draft is untouched.
            }
        }
        // The edited fields stay; the draft is still the first account's one.
        const Core::TEntityId chosenAccount = FMessage.AccountId;
        const Core::TEntityId chosenFolder = FMessage.FolderId;
        FMessage.Id = before.Id;
        FMessage.ServerId = before.ServerId;
        FMessage.AccountId = chosenAccount;
        FMessage.FolderId = chosenFolder;
        FAttachments = attachmentsBefore;
        throw;
    }
    // From here on the new account holds the draft. This is recorded before the deletion, so that
    // an exception there does not lead to a second move.
    FStoredAccountId = FMessage.AccountId;
    FContext->FMailRepository->DeleteMessage(before.Id);
    // The attachment records went with the message; its own copies of the files go too.
    if (!oldFolder.empty())
        for (const Domain::TMailAttachment& attachment : attachmentsBefore)
            if (!Core::Trim(attachment.LocalPath).empty())
                Infrastructure::DeleteAttachmentFile(oldFolder, attachment.LocalPath);
}

// Each writer belongs to one database file. When the file has changed, the old writer is finished
// and its results are delivered before it is replaced. FContext must be set, which the callers
// make sure of through WritesDraftsInBackground.
TComposeDraftWriter& TVelComposeSession::DraftWriter()
{
    const std::string file = FContext->DatabaseFile();
    if (FDraftWriter && FDraftWriter->DatabaseFile() != file) {
        FDraftWriter->Wait();
        DeliverDraftWrites();
        FDraftWriter.reset();
    }
    if (!FDraftWriter) {
        FDraftWriter = std::make_unique<TComposeDraftWriter>(file);
        // The results are passed to the session's thread through PostToOwner. Without it they wait
        // in the writer until WaitForDraftWrites collects them.
        FDraftWriter->OnFinished = [this] {
            if (PostToOwner)
                PostToOwner([this] { DeliverDraftWrites(); });
        };
    }
    return *FDraftWriter;
}

// Besides waiting, this delivers the results: callbacks run, and FMessage may have another folder,
// another body or, after a send, be replaced as a whole. Values read from it before the call may
// be out of date afterwards.
void TVelComposeSession::WaitForDraftWrites()
{
    if (!FDraftWriter)
        return;
    FDraftWriter->Wait();
    DeliverDraftWrites();
}

// Without a database file there is nothing a writer could open, and the session saves on its own
// thread.
bool TVelComposeSession::WritesDraftsInBackground() const
{
    return FContext != nullptr && !FContext->DatabaseFile().empty();
}

bool TVelComposeSession::DraftWriteRunning() const
{
    return FDraftWriter && FDraftWriter->Busy();
}

void TVelComposeSession::DeliverDraftWrites()
{
    if (!FDraftWriter)
        return;
    for (TComposeDraftWriteResult& result : FDraftWriter->TakeFinished()) {
        if (result.Kind == cwkSend) {
            SendWritten(result);
            continue;
        }
        // Read before the member is reset, because the branch that takes the body further down
        // still needs the answer.
        const bool resolvedBody = result.Sequence == FBodyResolvingSequence;
        if (resolvedBody)
            FBodyResolvingSequence = 0;
        if (result.SkippedBlank) {
            // Nothing was saved, as a blank draft is not: it stays changed.
            if (result.Sequence == FDraftWriteSequence && !FSubmitted)
                FDraftDirty = true;
            continue;
        }
        // Only the newest write speaks for the current state. If write 4 fails while 5 has been
        // submitted, the draft is not marked as changed, since 5 carries the newer text; if 5
        // fails, it is.
        if (result.ErrorText.empty()) {
            FStoredAccountId = result.Message.AccountId;
            // An older result must not set the folder, since SelectSender may have chosen another
            // one since then.
            if (result.Sequence == FDraftWriteSequence)
                FMessage.FolderId = result.Message.FolderId;
            // Called before the bodies are moved out below, so that the receiver gets the complete
            // message.
            if (OnStored)
                OnStored(result.Message);
            // The body the writer resolved is the message's, unless the editors' own was
            // taken since.
            if (resolvedBody) {
                FMessage.BodyHtml = std::move(result.Message.BodyHtml);
                FMessage.BodyText = std::move(result.Message.BodyText);
                FMessage.Preview = std::move(result.Message.Preview);
            }
        } else if (result.Sequence == FDraftWriteSequence && !FSubmitted) {
            // Not saved: the draft stays changed, so that the next save writes it.
            FDraftDirty = true;
        }
        if (OnDraftWritten)
            OnDraftWritten(result.ErrorText);
    }
}

// Returns cspWriting when the writer has the message and the outcome follows through
// OnSendFinished. cspDone means that the session has submitted it or that there was nothing to
// start; a failure on this thread leaves as an exception.
TVelComposeSession::TSendProgress TVelComposeSession::Send(const TComposeEditorContent& AContent)
{
    if (FContext == nullptr || FSubmitted || FSendRunning)
        return cspDone;
    FDraftSaveDueTick = 0;
    UpdateMessageFromEditors(AContent);
    // A draft given another account's sender goes from that account's file.
    if (Core::IsEntityId(FStoredAccountId) && FStoredAccountId != FMessage.AccountId)
        MoveDraftToSenderAccount();
    if (WritesDraftsInBackground()) {
        // An autosave not yet begun gives way to the send, which writes the newer text.
        TComposeDraftSnapshot snapshot;
        // Taking a new number also makes any autosave result still on its way an older one, so it
        // no longer changes the folder or the changed state.
        snapshot.Sequence = ++FDraftWriteSequence;
        snapshot.Kind = cwkSend;
        snapshot.Message = FMessage;
        snapshot.Attachments = FAttachments;
        // Set before the handover, so that neither a second send nor an autosave can start until
        // SendWritten clears it.
        FSendRunning = true;
        DraftWriter().Submit(std::move(snapshot));
        return cspWriting;
    }
    WaitForDraftWrites();
    // The draft and its attachment records are saved before the message is prepared and submitted,
    // so a failure in the later steps leaves a stored draft behind.
    FContext->FComposeService->SaveDraft(FMessage);
    FStoredAccountId = FMessage.AccountId;
    SaveAttachmentRecords();
    FIsNewComposition = false;
    FContext->FComposeService->PrepareForSending(FMessage);
    SubmitPrepared();
    return cspDone;
}

void TVelComposeSession::SubmitPrepared()
{
    // A missing handler counts as a refusal. The failed state is saved with the message before the
    // exception, so it is not left looking as if it were on its way.
    if (!OnSubmit || !OnSubmit(FMessage, FAttachments)) {
        FMessage.SendState = Domain::mssPreparationFailed;
        FMessage.LastError = kComposeSubmitRefused;
        // The rare refusal (the program ending) writes on this thread.
        if (FContext != nullptr)
            FContext->FMailRepository->SaveMessage(FMessage);
        throw std::logic_error(kComposeSubmitRefused);
    }
    // Set only after the handler has accepted the message. From then on MarkDraftDirty, StoreDraft
    // and Send do nothing for it.
    FSubmitted = true;
    FDraftDirty = false;
    if (OnStored)
        OnStored(FMessage);
}

void TVelComposeSession::SendWritten(TComposeDraftWriteResult& AResult)
{
    // Cleared first, whatever the outcome, so that a failed send can be tried again.
    FSendRunning = false;
    std::string error = AResult.ErrorText;
    // The draft may have been saved although a later step failed. The stored state is taken over
    // in that case too, so that the next save goes to the same draft.
    if (AResult.DraftSaved) {
        FIsNewComposition = false;
        FStoredAccountId = AResult.Message.AccountId;
        // The writer's copy holds what the compose service set (folder, state, preview,
        // message id); the body the window holds is the same text.
        FMessage = std::move(AResult.Message);
        for (Domain::TMailAttachment& attachment : FAttachments)
            attachment.MessageId = FMessage.Id;
    }
    if (error.empty()) {
        // Caught here because this runs within the delivery loop: an exception would skip the
        // remaining results and would not reach OnSendFinished.
        try {
            SubmitPrepared();
        } catch (const std::exception& AError) {
            // An empty text means success to OnSendFinished, so an exception without a message
            // gets a substitute.
            error = *AError.what() != '\0' ? AError.what() : "error";
        }
    }
    if (OnSendFinished)
        OnSendFinished(error);
}

}
