#pragma once

// The compose window's autosave writer: saves drafts on a thread of its own, over a
// context of its own on the same store file (opened at the first draft and kept until
// the writer goes), so that the window's thread never waits on the store while the
// user types.
//
// - Submit hands over a snapshot of the draft and returns at once. A snapshot not yet
//   begun is replaced by a newer one: only the latest text is written.
// - The drafts are written one after the other, in the order they were handed over;
//   each result (the message as saved, or the error text) waits in a queue that the
//   owner's thread empties with TakeFinished. OnFinished, when set, is called on the
//   writer's thread after a result landed (the owner posts itself a call from there).
// - Wait blocks until nothing waits and nothing is written; the owner calls it before
//   any save of its own, so that an older draft never overwrites a newer save.
// - The destructor waits for the draft being written and the one waiting, then ends
//   the thread: a draft handed over is never lost by closing the window.
// - A snapshot may carry its HTML body as the editor held it (TComposeBodySource): the
//   body's HTML and text are then resolved here, before the draft is written.
// - A send is handed over the same way: its snapshot is saved as a draft and then moved
//   to the outbox as preparing; the owner hands the result over for sending. The owner
//   hands nothing more over until its result was taken, so a send is never replaced.

#include "Domain/MailEntities.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

enum TComposeWriteKind : uint8_t {
    cwkDraft,
    // Saved as a draft, then prepared for sending (the outbox, state preparing).
    cwkSend,
};

struct TComposeBodySource;

struct TComposeDraftSnapshot {
    uint64_t Sequence = 0;
    TComposeWriteKind Kind = cwkDraft;
    Domain::TMailMessage Message;
    std::vector<Domain::TMailAttachment> Attachments;
    // When set, the message's body (HTML, text, preview) is resolved from it here, and
    // with SkipBlankBody a blank body is not saved (nothing else in it holds anything).
    std::shared_ptr<const TComposeBodySource> Body;
    bool SkipBlankBody = false;
};

struct TComposeDraftWriteResult {
    uint64_t Sequence = 0;
    TComposeWriteKind Kind = cwkDraft;
    // The message as the compose service saved it.
    Domain::TMailMessage Message;
    // A send whose draft was saved before its preparation failed.
    bool DraftSaved = false;
    // Empty when the draft was saved.
    std::string ErrorText;
    // Not saved, since it held nothing (SkipBlankBody); no error.
    bool SkippedBlank = false;
};

using TComposeDraftContextOpener = std::function<std::unique_ptr<Infrastructure::TVelmoraContext>(const std::string& ADatabaseFile)>;

class TComposeDraftWriter {
public:
    // AOpener, when empty, opens an interactive context on the file.
    explicit TComposeDraftWriter(std::string ADatabaseFile, TComposeDraftContextOpener AOpener = {});
    ~TComposeDraftWriter();
    TComposeDraftWriter(const TComposeDraftWriter&) = delete;
    TComposeDraftWriter& operator=(const TComposeDraftWriter&) = delete;

    const std::string& DatabaseFile() const { return FDatabaseFile; }
    void Submit(TComposeDraftSnapshot ASnapshot);
    void Wait();
    // True while a draft waits or is written.
    bool Busy();
    std::vector<TComposeDraftWriteResult> TakeFinished();

    std::function<void()> OnFinished;

private:
    void Run();
    TComposeDraftWriteResult Write(TComposeDraftSnapshot& ASnapshot);

    const std::string FDatabaseFile;
    TComposeDraftContextOpener FOpener;
    // Touched by the writer's thread only.
    std::unique_ptr<Infrastructure::TVelmoraContext> FContext;
    std::mutex FLock;
    std::condition_variable FWakeUp;
    std::condition_variable FIdle;
    std::optional<TComposeDraftSnapshot> FPending;
    bool FWriting = false;
    bool FStopping = false;
    std::deque<TComposeDraftWriteResult> FFinished;
    std::thread FThread;
};

}
