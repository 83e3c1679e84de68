/*
 * Sends waiting messages one after another and records each step in the mail store, so that an
 * interrupted run can be judged by the stored state. SendPending collects the messages and turns
 * exceptions into states and counts; SendOne checks one message, hands it to a transport and files
 * it as sent. Cancel reaches a running transport through FActiveTransport, which FTransportLock
 * guards. Once the data has been handed over, a message counts as possibly sent until success is
 * confirmed, and it then takes an explicit call to send it again or file it.
 */
#include "Application/Outbox/OutboxService.h"

#include "Application/AccountLookup.h"
#include "Application/MessageIds.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <filesystem>

namespace Velmora::Application {

namespace {

int64_t PlainFileSize(const std::string& APath)
{
    // An unreadable file gives -1, which never equals a recorded size above 0, so SendOne reports
    // the attachment as changed.
    std::error_code error;
    auto size = std::filesystem::file_size(APath, error);
    return error ? -1 : static_cast<int64_t>(size);
}

bool FileExists(const std::string& APath)
{
    std::error_code error;
    return std::filesystem::is_regular_file(APath, error);
}

constexpr const char* PossiblySentAdvice = " Senden Sie die Nachricht erneut oder legen Sie sie als gesendet ab.";

// Changes the message in memory; saving it is left to the caller.
void MarkPossiblySent(Domain::TMailMessage& AMessage, const std::string& AReason)
{
    AMessage.SendState = Domain::mssPossiblySent;
    AMessage.LastError = std::string(PossiblySentPrefix) + AReason + PossiblySentAdvice;
}

}

void SendPossiblySentAgain(IMailRepository& AMails, const Core::TEntityId& AMessageId)
{
    Domain::TMailMessage message;
    if (!AMails.TryGetMessage(AMessageId, message) || message.SendState != Domain::mssPossiblySent)
        throw Core::EInvalidOperation("Die Nachricht ist nicht als möglicherweise gesendet vorgemerkt.");
    // The Internet message id stays, and SendOne creates one just for a message that has none, so
    // the second sending carries the same id as the first.
    message.SendState = Domain::mssQueued;
    message.LastError.clear();
    AMails.SaveMessage(message);
}

void FilePossiblySentAsSent(IMailRepository& AMails, const Core::TEntityId& AMessageId)
{
    Domain::TMailMessage message;
    if (!AMails.TryGetMessage(AMessageId, message) || message.SendState != Domain::mssPossiblySent)
        throw Core::EInvalidOperation("Die Nachricht ist nicht als möglicherweise gesendet vorgemerkt.");
    Domain::TMailFolder sent;
    if (!AMails.TryGetFolderByKind(message.AccountId, Domain::mfkSent, sent))
        throw Core::EInvalidOperation("Der Ordner Gesendete Elemente fehlt.");
    message.SendState = Domain::mssSent;
    message.LastError.clear();
    message.SentUtc = Core::TDateTime::Now();
    message.FolderId = sent.Id;
    AMails.SaveMessage(message);
}

TOutboxService::TOutboxService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials,
    std::shared_ptr<IMailRepository> AMails, TOutboxTransportFactory ATransportFactory, TAttachmentContentSize AContentSize)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FMails(std::move(AMails))
    , FTransportFactory(std::move(ATransportFactory))
    , FContentSize(std::move(AContentSize))
{
    if (!FAccounts || !FCredentials || !FMails || !FTransportFactory)
        throw Core::EArgumentNilException("Outbox dependencies must not be nil.");
    if (!FContentSize)
        FContentSize = &PlainFileSize;
}

TOutboxService::~TOutboxService()
{
    Cancel();
    std::lock_guard lock(FTransportLock);
    FActiveTransport.reset();
}

void TOutboxService::Cancel()
{
    // The flag is set before the transport is read, while SendOne stores its transport before it
    // reads the flag. Whichever comes first, a transport that is just starting gets its Cancel.
    FCancelled.exchange(1);
    std::shared_ptr<IMailTransport> transport;
    {
        std::lock_guard lock(FTransportLock);
        transport = FActiveTransport;
    }
    // Called outside the lock, so that SendOne can still take it to drop the transport; the copied
    // pointer keeps the object alive meanwhile.
    if (transport)
        transport->Cancel();
}

TOutboxResult TOutboxService::SendPending(const TMailProgressCallback& AProgress)
{
    TOutboxResult result;
    std::vector<Domain::TMailMessage> work;
    // mssSending is collected too, as a run that was killed before the handover leaves its message
    // in that state. mssPossiblySent is left out, because sending it again could deliver it twice.
    for (Domain::TMailSendState state : {Domain::mssQueued, Domain::mssFailed, Domain::mssSending}) {
        std::vector<Domain::TMailMessage> group = FMails->GetMessagesBySendState(state);
        work.insert(work.end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
    }
    const int32_t total = static_cast<int32_t>(work.size());
    for (int32_t i = 0; i < total; ++i) {
        if (FCancelled.load() != 0)
            break;
        Domain::TMailMessage& message = work[static_cast<size_t>(i)];
        // 0 means not deferred. A message whose time lies ahead keeps its state and waits for a
        // later run.
        if (message.DeferredUntilUtc.MillisecondsSinceEpoch() > 0 && message.DeferredUntilUtc > Core::TDateTime::Now())
            continue;
        if (AProgress)
            AProgress("Sende " + message.Subject, i, total);
        // A failure is told once: the same failure of a message that failed so before
        // (retried at every run and every start) is recorded again but not counted again.
        const bool failedBefore = message.SendState == Domain::mssFailed;
        // Has to be copied before SendOne, which clears LastError.
        const std::string lastError = message.LastError;
        const auto requeue = [&] {
            message.SendState = Domain::mssQueued;
            message.LastError.clear();
            FMails->SaveMessage(message);
        };
        try {
            SendOne(message);
            ++result.SentCount;
        } catch (const EMailDeliveryUncertain& error) {
            // The server may have the message, so it is not queued again. The run goes on with the
            // next message unless it was cancelled.
            MarkPossiblySent(message, error.what());
            FMails->SaveMessage(message);
            ++result.PossiblySentCount;
            if (result.ErrorText.empty())
                result.ErrorText = message.LastError;
            if (FCancelled.load() != 0)
                break;
        } catch (const EMailSendStoppedBeforeDelivery&) {
            requeue();
            break;
        } catch (const Core::EAbort&) {
            if (message.SendState == Domain::mssPossiblySent) {
                // Stopped after the data went: it stays possibly sent.
                ++result.PossiblySentCount;
                // No save is needed, since the handover callback has already stored this state.
                break;
            }
            requeue();
            break;
        } catch (const std::exception& error) {
            // After a cancel the transport may fail with an ordinary error; that is not recorded
            // as a failure of the message.
            if (FCancelled.load() != 0) {
                requeue();
                break;
            }
            message.SendState = Domain::mssFailed;
            message.LastError = error.what();
            FMails->SaveMessage(message);
            // Refused for now: the next run sends it again; no failure of this run.
            if (dynamic_cast<const EMailDeliveryDeferred*>(&error) != nullptr) {
                // The message was saved as mssFailed, which is what makes the next run collect it.
                ++result.DeferredCount;
                continue;
            }
            // With a server that is down, the first run counts one failure and the next, with the
            // same text, none; a different text counts again.
            if (failedBefore && lastError == message.LastError)
                continue;
            ++result.FailedCount;
            if (result.ErrorText.empty())
                result.ErrorText = message.LastError;
        }
    }
    return result;
}

void TOutboxService::SendOne(Domain::TMailMessage& AMessage)
{
    Domain::TMailAccount account;
    if (!TryFindAccount(*FAccounts, AMessage.AccountId, account))
        throw Core::EInvalidOperation("Das Absenderkonto wurde nicht gefunden.");
    Domain::TMailAccountSettings settings;
    if (!FAccounts->TryGetSettings(account.Id, settings))
        throw Core::EInvalidOperation("Für das Absenderkonto fehlen Servereinstellungen.");
    // The Sent folder is resolved before anything goes out: a message sent without a place
    // to file it would be recorded as failed and sent again by the next run.
    Core::TEntityId sentFolderId;
    for (const Domain::TMailFolder& folder : FMails->GetFolders(account.Id))
        if (folder.Kind == Domain::mfkSent) {
            sentFolderId = folder.Id;
            break;
        }
    if (sentFolderId.empty())
        throw Core::EInvalidOperation("Der Ordner Gesendete Elemente fehlt.");
    // Set before the save below, so a retry after a failure or a kill reuses the stored id instead
    // of making a new one.
    if (Core::Trim(AMessage.InternetMessageId).empty())
        AMessage.InternetMessageId = NewInternetMessageId();
    AMessage.SendState = Domain::mssSending;
    AMessage.LastError.clear();
    FMails->SaveMessage(AMessage);

    std::vector<Domain::TMailAttachment> attachments = FMails->GetAttachments(AMessage.Id);
    // Stops a message from going out without the attachments it claims to have.
    if (AMessage.HasAttachments && attachments.empty())
        throw Core::EFileNotFoundException("Die Nachricht verweist auf Anhänge, aber es sind keine Anhangsdaten vorhanden.");
    for (const Domain::TMailAttachment& attachment : attachments) {
        if (Core::Trim(attachment.LocalPath).empty() || !FileExists(attachment.LocalPath))
            throw Core::EFileNotFoundException(Core::FormatMessage("Der Anhang „%s“ wurde nicht gefunden.", {attachment.FileName}));
        // A recorded size of 0 or below skips the comparison. FContentSize can be supplied from
        // outside, for files whose size on disk differs from that of their content.
        if (attachment.SizeBytes > 0 && FContentSize(attachment.LocalPath) != attachment.SizeBytes)
            throw Core::EInvalidOperation(Core::FormatMessage("Der Anhang „%s“ wurde nachträglich verändert.", {attachment.FileName}));
    }

    std::shared_ptr<IMailTransport> transport = FTransportFactory(account, settings, FCredentials);
    if (!transport)
        throw Core::EInvalidOperation("No mail transport is available for the account.");
    {
        std::lock_guard lock(FTransportLock);
        FActiveTransport = transport;
        if (FCancelled.load() != 0)
            transport->Cancel();
    }
    // Recorded before the data is complete, so that a kill from here on finds the message
    // possibly sent and never sends it again unasked.
    transport->SetOnDataHandedOver([this, &AMessage] {
        // The mark goes to a copy that is saved first. If saving raises, AMessage still says
        // mssSending; after it, the exception handlers in SendPending can see that the data has
        // gone.
        Domain::TMailMessage marked = AMessage;
        MarkPossiblySent(marked, "Die Nachricht wurde dem Server übergeben, der Empfang ist nicht bestätigt.");
        FMails->SaveMessage(marked);
        AMessage.SendState = marked.SendState;
        AMessage.LastError = marked.LastError;
    });
    try {
        transport->Send(AMessage, attachments);
    } catch (...) {
        std::lock_guard lock(FTransportLock);
        if (FActiveTransport == transport)
            FActiveTransport.reset();
        throw;
    }
    {
        std::lock_guard lock(FTransportLock);
        if (FActiveTransport == transport)
            FActiveTransport.reset();
    }
    // Reached when Send returns without an exception; this replaces the possibly-sent mark of the
    // callback and moves the message to the Sent folder in one save.
    AMessage.SendState = Domain::mssSent;
    AMessage.LastError.clear();
    AMessage.SentUtc = Core::TDateTime::Now();
    AMessage.FolderId = sentFolderId;
    FMails->SaveMessage(AMessage);
}

}
