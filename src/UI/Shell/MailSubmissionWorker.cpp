/*
 * Turns one queued request into stored attachment copies and a message handed to the compose
 * service, on the queue worker's thread. Enqueue vets the ids; the queue template later calls
 * ProcessSubmission, which opens the context when the slot is empty, lets PrepareSubmission do the
 * steps and turns an exception into the returned error text. The request is changed in place, so
 * the completion sees the new paths or the failure state. The context is kept from one successful
 * request to the next.
 */
#include "UI/Shell/MailSubmissionWorker.h"

#include "Application/Compose/ComposeService.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Velmora::UI {

namespace {

std::string AttachmentText(const char* AFormat, const Domain::TMailAttachment& AAttachment)
{
    return Core::FormatMessage(AFormat, { AAttachment.FileName });
}

// Copies the attachments and queues the message; raises what fails.
void PrepareSubmission(TVelMailQueueWorker<TMailSubmissionRequest>& AWorker, TMailSubmissionRequest& ARequest,
    Infrastructure::TVelmoraContext& AContext)
{
    AWorker.CheckStop();
    std::string folder = (fs::path(AContext.AttachmentRootForAccount(ARequest.Message.AccountId)) / ARequest.Message.Id).string();
    if (!ARequest.Attachments.empty()) {
        if (int error = Infrastructure::StorageFiles::CreatePrivateDirectories(folder); error != 0)
            throw std::system_error(error, std::generic_category(), folder);
    }
    for (Domain::TMailAttachment& attachment : ARequest.Attachments) {
        // Tested before each file, so a stop ends the work between two copies; copies already made
        // and saved are not undone here.
        AWorker.CheckStop();
        std::string localPath = Core::TrimCopy(attachment.LocalPath);
        if (localPath.empty())
            throw Core::EFileNotFoundException(AttachmentText("Der Anhang „%s“ besitzt keinen lokalen Dateipfad.", attachment));
        std::error_code error;
        fs::path source = fs::absolute(localPath, error).lexically_normal();
        if (error || !fs::is_regular_file(source, error))
            throw Core::EFileNotFoundException(AttachmentText("Der Anhang „%s“ wurde nicht gefunden.", attachment));
        int64_t sourceSize = Infrastructure::AttachmentContentSize(source.string());
        // A recorded size of 0 or less skips this check. With 2048 recorded and 2050 found, the
        // request fails.
        if (attachment.SizeBytes > 0 && sourceSize != attachment.SizeBytes)
            throw Core::EInvalidOperation(AttachmentText("Der Anhang „%s“ wurde seit dem Hinzufügen verändert.", attachment));
        // An attachment that already lies at its target gives equal paths here and is not copied
        // onto itself; both sides are normalised for that comparison.
        fs::path target = fs::path(SubmissionAttachmentTarget(folder, attachment)).lexically_normal();
        // File names on Linux differ by case, so the comparison keeps it.
        if (source != target)
            Infrastructure::CopyAttachmentFile(source.string(), target.string(), true);
        if (!fs::exists(target, error) || Infrastructure::AttachmentContentSize(target.string()) != sourceSize)
            throw Core::Exception(AttachmentText("Der Anhang „%s“ konnte nicht vollständig vorbereitet werden.", attachment));
        attachment.LocalPath = target.string();
        AContext.FMailRepository->SaveAttachment(attachment);
    }
    AWorker.CheckStop();
    // Comes last, so a failing attachment never leaves the message queued with files missing.
    AContext.FComposeService->QueueForSending(ARequest.Message);
}

std::string ProcessSubmission(TVelMailQueueWorker<TMailSubmissionRequest>& AWorker, TMailSubmissionRequest& ARequest,
    std::unique_ptr<Infrastructure::TVelmoraContext>& AContext)
{
    try {
        if (!AContext)
            AContext = AWorker.OpenContext();
        PrepareSubmission(AWorker, ARequest, *AContext);
        return {};
    } catch (const std::exception& failure) {
        std::string errorText = failure.what();
        ARequest.Message.SendState = Domain::mssPreparationFailed;
        ARequest.Message.LastError = errorText;
        // The slot is empty when opening the context failed; the returned text is then the only
        // report.
        if (AContext) {
            // The queue's loop has no catch of its own, so a failed save is added to the text
            // instead of leaving this function.
            try {
                AContext->FMailRepository->SaveMessage(ARequest.Message);
            } catch (const std::exception& saveFailure) {
                errorText += std::string(" Lokaler Fehlerstatus: ") + saveFailure.what();
            }
        }
        // The next request opens a fresh context.
        AContext.reset();
        return errorText;
    }
}

}

std::string SubmissionAttachmentTarget(const std::string& AFolder, const Domain::TMailAttachment& AAttachment)
{
    // For id A1, "docs/plan.pdf" gives "A1-plan.pdf"; "docs/" has no file-name part and gives
    // "A1-A1.bin".
    std::string name = fs::path(AAttachment.FileName).filename().string();
    if (name.empty())
        name = AAttachment.Id + ".bin";
    return (fs::path(AFolder) / (AAttachment.Id + "-" + name)).string();
}

TMailSubmissionWorker::TMailSubmissionWorker(const std::string& ADatabaseFile, TVelWorkerContextOpener AOpener)
    : FQueue(ADatabaseFile, qsmDiscardWaiting, std::move(AOpener), ProcessSubmission)
{
}

TMailSubmissionWorker::~TMailSubmissionWorker() = default;

bool TMailSubmissionWorker::Enqueue(const TMailSubmissionRequest& ARequest)
{
    // Both ids become parts of the attachment folder's path. A request refused here gets no
    // completion.
    if (!Core::IsEntityId(ARequest.Message.Id) || !Core::IsEntityId(ARequest.Message.AccountId))
        return false;
    return FQueue.Enqueue(ARequest);
}

std::unique_ptr<Infrastructure::TVelmoraContext> OpenInteractiveWorkerContext(const std::string& ADatabaseFile)
{
    return std::make_unique<Infrastructure::TVelmoraContext>(ADatabaseFile, false, Infrastructure::vwpInteractive, nullptr);
}

}
