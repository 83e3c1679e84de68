#pragma once

// The IMAP session: owns the transport, hands out command tags, sends commands with
// their literals (synchronising, or LITERAL+ / LITERAL- per RFC 7888 when the server
// offers it), reads responses until the tagged completion of the command (RFC 9051
// §2.2.2) and keeps them as the command's result. A command that fails on the wire, by
// a time-out or a parse error leaves the session unusable; a cancel from another thread
// shuts the transport down and turns the blocked call into EAbort. An untagged status
// response (OK, NO, BAD) that cannot be read is no such error: its line is passed over
// and noted (SkippedResponses), as it completes no command and only carries a hint.
//
// What one command's answer may hold is bounded (TImapAnswerLimits): the count of its
// untagged responses, and the bytes of those kept until its tagged line. A caller that
// reads a long answer (the messages of a UID FETCH, the changes of a change query) takes
// its responses as they arrive instead (TImapUntaggedHandler), so that they are not kept
// twice. An answer beyond a bound raises EImapAnswerTooLarge and leaves the session
// unusable: the rest of it is still on its way and cannot be told from what follows.

#include "Core/Exceptions.h"
#include "Infrastructure/Imap/ImapCommand.h"
#include "Infrastructure/Imap/ImapParser.h"
#include "Infrastructure/Imap/ImapResponses.h"
#include "Infrastructure/Imap/ImapTransport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

// A command's answer went beyond TImapAnswerLimits.
class EImapAnswerTooLarge : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};

// The bounds of one command's answer. Responses: untagged responses of any kind, taken
// by a handler or kept (a first CONDSTORE sync of a large mailbox answers with one per
// message). Bytes: what the responses kept cost, by the session (their raw lines, their
// parsed form and the bookkeeping of each) or by a handler (the raw bytes it took); a
// legitimate answer holds at most one message near the cap of one response and the
// small responses around it. Response: the reader's cap of one response
// (TImapResponseReader).
struct TImapAnswerLimits {
    size_t Responses = size_t(1) << 21;
    size_t Bytes = TImapResponseReader::DefaultMaximumResponseSize + (size_t(64) << 20);
    size_t Response = TImapResponseReader::DefaultMaximumResponseSize;
};

// What a handler of untagged responses did with one (TImapSession::Finish).
enum TImapUntaggedFate : uint8_t {
    iufKeep,    // not taken: the session keeps it in the command's result
    iufTaken,   // the handler kept its data: its bytes count towards the bound
    iufDropped, // the handler passed it over
};
using TImapUntaggedHandler = std::function<TImapUntaggedFate(TImapResponse& AResponse, size_t ABytes)>;

// The outcome of one command: its tagged completion and every response before it.
struct TImapResult {
    TImapTaggedResponse Tagged;
    std::vector<TImapResponse> Untagged;
    // The raw texts of the untagged responses, then the tagged line.
    std::vector<std::string> Lines;

    bool Ok() const { return Tagged.Status == istOk; }
};

// A command that was sent and whose answer is still to be read (Begin, then Finish):
// the tag, and what came back while its literals were sent.
struct TImapPendingCommand {
    std::string Tag;
    TImapResult Result;
    bool Finished = false;
    // What the answer brought so far, against TImapAnswerLimits.
    size_t UntaggedCount = 0;
    size_t KeptBytes = 0;
    // The UIDs a UID FETCH asked for, whose answer the client takes as it streams
    // (TVelImapClient::FinishUidFetch); empty for any other command.
    std::string UidSet;
};

// Literal forms the server accepts (RFC 7888).
enum TImapLiteralMode : uint8_t {
    ilmSynchronizing, // "{n}", then wait for "+"
    ilmNonSyncAll,    // LITERAL+: "{n+}" for every literal
    ilmNonSyncSmall,  // LITERAL-: "{n+}" up to 4096 bytes
};

class TImapSession {
public:
    explicit TImapSession(std::unique_ptr<IImapTransport> ATransport);
    ~TImapSession();

    IImapTransport& Transport() { return *FTransport; }
    void SetLiteralMode(TImapLiteralMode AMode) { FLiteralMode = AMode; }

    // The next tag ("A1", "A2", ...).
    std::string NextTag();
    // Sends the command and reads up to its tagged completion. AOnContinuation answers
    // a "+" that is not a literal request (SASL, RFC 9051 §6.2.2); without it such a
    // "+" is ignored.
    TImapResult Execute(const TImapCommand& ACommand,
        const std::function<std::string(const std::string&)>& AOnContinuation = {});
    // Execute in two steps, so that the caller can do other work while the server
    // answers (RFC 9051 §5.5): Begin sends the command, Finish reads up to its tagged
    // completion. No other command may run in between. Finish may run on another thread
    // than Begin when the threads hand the session over (the first does not touch it
    // until the second is done). AOnUntagged sees each untagged response of the answer
    // as it arrives (not those that came while Begin sent literals).
    TImapPendingCommand Begin(const TImapCommand& ACommand);
    TImapResult Finish(TImapPendingCommand& APending,
        const std::function<std::string(const std::string&)>& AOnContinuation = {},
        const TImapUntaggedHandler& AOnUntagged = {});

    void SetAnswerLimits(const TImapAnswerLimits& ALimits);
    const TImapAnswerLimits& AnswerLimits() const { return FLimits; }

    // Direct line access for IDLE: the line is written with CRLF.
    void WriteLine(std::string_view ALine);
    // Reads one complete response (raw text in ARaw).
    TImapResponse ReadResponse(std::string& ARaw);
    // Reads one complete response without parsing it (the IDLE wait reads lines).
    std::string ReadRawResponse();
    // Whether a complete response is buffered or bytes arrive within ATimeoutMs.
    bool WaitForResponse(int ATimeoutMs);

    // Thread-safe: shuts the transport down; the blocked and every later call raise EAbort.
    void Cancel();
    bool Cancelled() const { return FCancelled; }
    // Set after a wire, time-out or parse failure; later commands raise at once.
    bool Broken() const { return FBroken; }
    void MarkBroken() { FBroken = true; }

    // Responses read but not yet returned (checked after STARTTLS, RFC 9051 §11.1).
    size_t PendingBytes() const { return FReader.Pending(); }
    int CommandCount() const { return FCommandCount; }
    // The untagged status responses passed over as unreadable, each with the parser's
    // reason: the first MaximumSkippedNotes of them, and how many there were.
    static constexpr size_t MaximumSkippedNotes = 16;
    const std::vector<std::string>& SkippedResponses() const { return FSkipped; }
    size_t SkippedResponseCount() const { return FSkippedCount; }

private:
    void CheckUsable();
    void SendCommand(const TImapCommand& ACommand, TImapPendingCommand& APending);
    // Counts an untagged response of the answer (and its bytes when kept) against the bounds.
    void CountUntagged(TImapPendingCommand& APending, size_t AKeptBytes);
    void Keep(TImapPendingCommand& APending, TImapResponse&& AResponse, std::string&& ARaw);
    template <typename TFunction>
    auto Guarded(TFunction&& AFunction) -> decltype(AFunction());

    std::unique_ptr<IImapTransport> FTransport;
    TImapResponseReader FReader;
    TImapLiteralMode FLiteralMode = ilmSynchronizing;
    TImapAnswerLimits FLimits;
    unsigned FTagCounter = 0;
    int FCommandCount = 0;
    std::vector<std::string> FSkipped;
    size_t FSkippedCount = 0;
    std::atomic<bool> FCancelled {false};
    bool FBroken = false;
};

}
