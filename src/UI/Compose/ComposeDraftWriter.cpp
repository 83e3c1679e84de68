/*
 * Saves compose drafts on a thread of its own, so that the submitting thread does not wait for the
 * database. Submit fills a single slot, Run takes the snapshot out and passes it to Write, and the
 * result waits in FFinished until TakeFinished collects it. FLock guards the slot, the flags and
 * the results, and is released during the write itself.
 */
#include "UI/Compose/ComposeDraftWriter.h"

#include "Application/Compose/ComposeService.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Compose/ComposeBodySource.h"

#include <exception>

namespace Velmora::UI {

TComposeDraftWriter::TComposeDraftWriter(std::string ADatabaseFile, TComposeDraftContextOpener AOpener)
    : FDatabaseFile(std::move(ADatabaseFile))
    , FOpener(std::move(AOpener))
{
    if (!FOpener)
        FOpener = [](const std::string& AFile) {
            return std::make_unique<Infrastructure::TVelmoraContext>(AFile, false, Infrastructure::vwpInteractive, nullptr);
        };
    // Started in the constructor's body, when all members that Run uses exist.
    FThread = std::thread([this] { Run(); });
}

TComposeDraftWriter::~TComposeDraftWriter()
{
    {
        // Set under the lock so that Run cannot miss it between testing its condition and going to
        // sleep.
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FWakeUp.notify_all();
    FThread.join();
}

void TComposeDraftWriter::Submit(TComposeDraftSnapshot ASnapshot)
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Replaces a snapshot not yet started, which then gets no result: of three submitted
        // during one write, only the third is written.
        FPending = std::move(ASnapshot);
    }
    FWakeUp.notify_all();
}

void TComposeDraftWriter::Wait()
{
    std::unique_lock<std::mutex> guard(FLock);
    // The slot is already empty during a write, so both conditions are needed. The result is in
    // FFinished by then, though OnFinished may not have run yet.
    FIdle.wait(guard, [this] { return !FPending && !FWriting; });
}

bool TComposeDraftWriter::Busy()
{
    std::lock_guard<std::mutex> guard(FLock);
    return FPending || FWriting;
}

std::vector<TComposeDraftWriteResult> TComposeDraftWriter::TakeFinished()
{
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<TComposeDraftWriteResult> result(std::make_move_iterator(FFinished.begin()), std::make_move_iterator(FFinished.end()));
    FFinished.clear();
    return result;
}

void TComposeDraftWriter::Run()
{
    std::unique_lock<std::mutex> guard(FLock);
    for (;;) {
        // A draft handed over before the stop is still written.
        FWakeUp.wait(guard, [this] { return FPending || FStopping; });
        if (!FPending)
            break;
        TComposeDraftSnapshot snapshot = std::move(*FPending);
        FPending.reset();
        FWriting = true;
        guard.unlock();
        TComposeDraftWriteResult result = Write(snapshot);
        guard.lock();
        FFinished.push_back(std::move(result));
        FWriting = false;
        const bool idle = !FPending;
        // Copied under the lock but called without it, on this thread, so the callback may call
        // Submit or TakeFinished without a deadlock.
        std::function<void()> announce = OnFinished;
        guard.unlock();
        if (idle)
            FIdle.notify_all();
        if (announce)
            announce();
        guard.lock();
    }
    guard.unlock();
    FIdle.notify_all();
    // The context belongs to this thread and goes with it.
    FContext.reset();
}

TComposeDraftWriteResult TComposeDraftWriter::Write(TComposeDraftSnapshot& ASnapshot)
{
    TComposeDraftWriteResult result;
    result.Sequence = ASnapshot.Sequence;
    result.Kind = ASnapshot.Kind;
    try {
        if (ASnapshot.Body) {
            Domain::TMailMessage& message = ASnapshot.Message;
            ResolveComposeBody(*ASnapshot.Body, message.BodyHtml, message.BodyText);
            message.Preview = std::string(Core::LeftCodePoints(message.BodyText, 240));
            // Returns before a context is opened; DraftSaved keeps its initial value.
            if (ASnapshot.SkipBlankBody && ComposeBodyIsBlank(message.BodyText)) {
                result.SkippedBlank = true;
                result.Message = std::move(ASnapshot.Message);
                return result;
            }
        }
        // Opened at the first write and then reused; if opening throws, the next write tries
        // again.
        if (!FContext)
            FContext = FOpener(FDatabaseFile);
        FContext->FComposeService->SaveDraft(ASnapshot.Message);
        for (Domain::TMailAttachment& attachment : ASnapshot.Attachments) {
            // The Id is read after SaveDraft, so attachments refer to the message as saved.
            attachment.MessageId = ASnapshot.Message.Id;
            FContext->FMailRepository->SaveAttachment(attachment);
        }
        // Set before preparing to send, so a failure there reports an error text together with a
        // saved draft.
        result.DraftSaved = true;
        if (ASnapshot.Kind == cwkSend)
            FContext->FComposeService->PrepareForSending(ASnapshot.Message);
    } catch (const std::exception& AError) {
        // An exception with an empty message still gives a text, so a failure never looks like
        // success.
        result.ErrorText = *AError.what() != '\0' ? AError.what() : "error";
    } catch (...) {
        result.ErrorText = "error";
    }
    result.Message = std::move(ASnapshot.Message);
    return result;
}

}
