#pragma once

// The mail submission worker (module Velmora.UI.MailSubmissionWorker). When the user
// sends a message, the compose window has saved it into the outbox as "preparing"; the
// main window hands it to this worker and returns at once. On its own thread and
// context the worker copies every attachment file into the account's attachment folder
// (re-encrypting for the target store as needed), checks each copy, records the new
// paths and files the message as queued for sending. Any failure leaves the message in
// the outbox as "preparation failed" with the reason.
//
// A stop discards the requests that wait; the one in progress ends at its next check as
// failed with "Operation abgebrochen". Messages discarded that way stay "preparing" and
// are marked failed by the next start.

#include "Domain/MailEntities.h"
#include "UI/Shell/MailQueueWorker.h"

#include <vector>

namespace Velmora::UI {

struct TMailSubmissionRequest {
    Domain::TMailMessage Message;
    std::vector<Domain::TMailAttachment> Attachments;
};

using TMailSubmissionCompletedEvent = std::function<void(const TMailSubmissionRequest& ARequest, const std::string& AErrorText)>;

class TMailSubmissionWorker {
public:
    // Starts the thread; it waits for the first request. AOpener replaces how the thread
    // opens its context (tests).
    explicit TMailSubmissionWorker(const std::string& ADatabaseFile, TVelWorkerContextOpener AOpener = {});
    // Stops, waits for the thread and drops the completions that have not run.
    ~TMailSubmissionWorker();

    // False when the message's Id or AccountId is not an entity id, or once a stop was
    // requested.
    bool Enqueue(const TMailSubmissionRequest& ARequest);
    void RequestStop() { FQueue.RequestStop(); }
    int32_t PendingCount() { return FQueue.PendingCount(); }
    bool IsStopped() const { return FQueue.IsStopped(); }

    // The completion callback (main thread): the request as processed and an error
    // text, empty on success.
    void SetOnCompleted(TMailSubmissionCompletedEvent AEvent) { FQueue.FOnCompleted = std::move(AEvent); }

private:
    TVelMailQueueWorker<TMailSubmissionRequest> FQueue;
};

// The target of an attachment's prepared copy: AFolder joined with the attachment's id,
// "-" and the file-name part of its FileName (or its id and ".bin" when that is empty).
std::string SubmissionAttachmentTarget(const std::string& AFolder, const Domain::TMailAttachment& AAttachment);

}
