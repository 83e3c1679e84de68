/*
 * Runs IMAP commands over one transport: it tags and writes a command, waits for the server's
 * go-ahead where a literal needs it, then reads responses until the line with the same tag. Begin
 * and Finish are the two halves of Execute, and a TImapPendingCommand carries the tag, the
 * responses so far and the running counts between them. Bytes go from the transport into FReader,
 * which cuts them into responses for ReadResponse to parse. The transport calls that read, write
 * or wait run inside Guarded, which turns failures into the shared FBroken and FCancelled states.
 * Once either is set, the next guarded call raises before it touches the transport.
 */
#include "Infrastructure/Imap/ImapSession.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapParseError.h"

namespace Velmora::Infrastructure {

namespace {

constexpr const char* CancelledText = "Die IMAP-Verbindung wurde abgebrochen.";

// "* OK …", "* NO …" or "* BAD …", in any case.
bool IsUntaggedStatusLine(std::string_view ARaw)
{
    if (!ARaw.starts_with("* "))
        return false;
    ARaw.remove_prefix(2);
    // The status word must end at a space, a CR or the end of the line: "* ok done" and "* NO"
    // match, "* OKAY" does not.
    for (std::string_view status : {"OK", "NO", "BAD"})
        if (ARaw.size() >= status.size() && Core::AsciiEqualsIgnoreCase(ARaw.substr(0, status.size()), status)
            && (ARaw.size() == status.size() || ARaw[status.size()] == ' ' || ARaw[status.size()] == '\r'))
            return true;
    return false;
}

}

TImapSession::TImapSession(std::unique_ptr<IImapTransport> ATransport)
    : FTransport(std::move(ATransport))
{
    if (!FTransport)
        throw Core::EArgumentNilException("The IMAP transport must not be nil.");
}

TImapSession::~TImapSession() = default;

void TImapSession::SetAnswerLimits(const TImapAnswerLimits& ALimits)
{
    FLimits = ALimits;
    // The reader holds its own copy of the cap, so it has to be told of each change.
    FReader.SetMaximum(ALimits.Response);
}

std::string TImapSession::NextTag()
{
    return "A" + std::to_string(++FTagCounter);
}

void TImapSession::CheckUsable()
{
    // Cancellation is tested first because a cancelled session is usually marked broken too, and
    // the caller must then see EAbort rather than the general error.
    if (FCancelled)
        throw Core::EAbort(CancelledText);
    if (FBroken)
        throw Core::EInvalidOperation("Die IMAP-Verbindung ist nicht mehr benutzbar.");
}

// Guarded calls nest: Finish runs ReadResponse, which is guarded itself. An exception may thus
// pass through here twice; the second pass only sets the same flag again and keeps the kind of
// error.
template <typename TFunction>
auto TImapSession::Guarded(TFunction&& AFunction) -> decltype(AFunction())
{
    CheckUsable();
    try {
        return AFunction();
    } catch (const Core::EAbort&) {
        FBroken = true;
        throw;
    } catch (const EImapTimeout&) {
        // A read that timed out leaves the buffered bytes in place: the caller decides.
        if (FCancelled) {
            FBroken = true;
            throw Core::EAbort(CancelledText);
        }
        throw;
    } catch (const Core::Exception&) {
        FBroken = true;
        // Shutdown makes the blocked call fail like any lost connection; the flag is what tells a
        // cancel from a real failure.
        if (FCancelled)
            throw Core::EAbort(CancelledText);
        throw;
    }
}

void TImapSession::Cancel()
{
    // The flag is set before the shutdown, so that the call woken by it already finds FCancelled
    // set and raises EAbort.
    FCancelled = true;
    FTransport->Shutdown();
}

void TImapSession::WriteLine(std::string_view ALine)
{
    Guarded([&] {
        std::string line(ALine);
        line += "\r\n";
        FTransport->Write(line);
    });
}

TImapResponse TImapSession::ReadResponse(std::string& ARaw)
{
    return Guarded([&] {
        for (;;) {
            // One receive may bring several responses or part of one, so the buffer is drained
            // first and the transport is asked only when no complete response is left.
            while (!FReader.Next(ARaw))
                FReader.Feed(FTransport->Receive());
            try {
                TImapResponse response = ParseImapResponse(ARaw);
                if (uint64_t oversized = FReader.OversizedLiteral()) {
                    // Only message data can do without the literal: the message that
                    // held it is passed over by its reader; elsewhere it is an error.
                    auto fetch = std::get_if<TImapFetchResponse>(&response);
                    if (!fetch)
                        throw EImapParseError(ipeLiteralTooLarge, ARaw, 0);
                    fetch->OversizedLiteral = oversized;
                }
                return response;
            } catch (const EImapParseError& AError) {
                // The reader framed the response, so the next one starts intact. Message
                // data (FETCH, SEARCH, EXPUNGE …) that cannot be read stays an error: passed
                // over, its absence would be taken for the server's word.
                if (!IsUntaggedStatusLine(ARaw))
                    throw;
                // Notes stop after MaximumSkippedNotes, each with at most 200 bytes of the line,
                // while the count goes on; a server that repeats the fault cannot fill the memory.
                if (FSkipped.size() < MaximumSkippedNotes)
                    FSkipped.push_back(std::string(AError.what()) + ": " + ARaw.substr(0, 200));
                ++FSkippedCount;
            }
        }
    });
}

std::string TImapSession::ReadRawResponse()
{
    return Guarded([&] {
        std::string raw;
        while (!FReader.Next(raw))
            FReader.Feed(FTransport->Receive());
        return raw;
    });
}

bool TImapSession::WaitForResponse(int ATimeoutMs)
{
    return Guarded([&] {
        // A response already buffered must be looked for first: the transport may stay silent
        // although the answer is here. A true from WaitReadable promises only some bytes, so the
        // read that follows can still block.
        if (FReader.HasCompleteResponse())
            return true;
        return FTransport->WaitReadable(ATimeoutMs);
    });
}

void TImapSession::CountUntagged(TImapPendingCommand& APending, size_t AKeptBytes)
{
    ++APending.UntaggedCount;
    APending.KeptBytes += AKeptBytes;
    if (APending.UntaggedCount > FLimits.Responses)
        throw EImapAnswerTooLarge(Core::FormatMessage(
            "Der IMAP-Server hat auf einen Befehl mehr als %s Antworten gesendet; die Verbindung wurde beendet.",
            {std::to_string(FLimits.Responses)}));
    // A total equal to the bound still passes. The message rounds up to whole MiB: the default
    // bound gives 1088, and a bound of one byte would give 1, not 0.
    if (APending.KeptBytes > FLimits.Bytes)
        throw EImapAnswerTooLarge(Core::FormatMessage(
            "Der IMAP-Server hat auf einen Befehl mehr als %s MiB gesendet; die Verbindung wurde beendet.",
            {std::to_string((FLimits.Bytes + (size_t(1) << 20) - 1) >> 20)}));
}

// Counting comes first, so a response beyond the bound raises without being stored. Both lists
// grow together, which keeps Untagged[i] and Lines[i] the same response.
void TImapSession::Keep(TImapPendingCommand& APending, TImapResponse&& AResponse, std::string&& ARaw)
{
    // A kept response costs its raw line, its parsed form and their bookkeeping.
    CountUntagged(APending, 2 * ARaw.size() + sizeof(TImapResponse) + sizeof(std::string));
    APending.Result.Untagged.push_back(std::move(AResponse));
    APending.Result.Lines.push_back(std::move(ARaw));
}

// Text gathers in one buffer and is written only when the server must answer. With tag A1, the
// text "X " and the literal "abc", synchronising mode writes "A1 X {3}", waits, then writes "abc";
// non-synchronising mode sends "A1 X {3+}" and "abc" in one write.
void TImapSession::SendCommand(const TImapCommand& ACommand, TImapPendingCommand& APending)
{
    const std::string& tag = APending.Tag;
    std::string pending = tag + " ";
    const auto& pieces = ACommand.Pieces();
    for (const auto& piece : pieces) {
        if (!piece.IsLiteral) {
            pending += piece.Text;
            continue;
        }
        bool nonSync = FLiteralMode == ilmNonSyncAll || (FLiteralMode == ilmNonSyncSmall && piece.Text.size() <= 4096);
        pending += "{" + std::to_string(piece.Text.size()) + (nonSync ? "+" : "") + "}\r\n";
        if (!nonSync) {
            // The announcement must leave before the wait, or both sides would wait for each
            // other.
            FTransport->Write(pending);
            pending.clear();
            // Wait for the server's go-ahead; a tagged answer instead refuses the command.
            for (;;) {
                std::string raw;
                TImapResponse response = ReadResponse(raw);
                if (std::holds_alternative<TImapContinuation>(response))
                    break;
                if (auto tagged = std::get_if<TImapTaggedResponse>(&response); tagged && tagged->Tag == tag) {
                    APending.Result.Tagged = *tagged;
                    APending.Result.Lines.push_back(raw);
                    // The literal is not sent after a refusal, and Finished lets Finish return
                    // this result without reading on.
                    APending.Finished = true;
                    return;
                }
                Keep(APending, std::move(response), std::move(raw));
            }
        }
        pending += piece.Text;
    }
    pending += "\r\n";
    FTransport->Write(pending);
}

TImapResult TImapSession::Execute(const TImapCommand& ACommand,
    const std::function<std::string(const std::string&)>& AOnContinuation)
{
    TImapPendingCommand pending = Begin(ACommand);
    return Finish(pending, AOnContinuation);
}

TImapPendingCommand TImapSession::Begin(const TImapCommand& ACommand)
{
    return Guarded([&] {
        // Guarded lets a time-out pass without marking the session, as a plain read may be
        // repeated; within a command it must break the session, hence this inner catch.
        try {
            TImapPendingCommand pending;
            pending.Tag = NextTag();
            ++FCommandCount;
            SendCommand(ACommand, pending);
            return pending;
        } catch (...) {
            // A command given up half-way leaves the protocol state unknown.
            FBroken = true;
            throw;
        }
    });
}

TImapResult TImapSession::Finish(TImapPendingCommand& APending,
    const std::function<std::string(const std::string&)>& AOnContinuation, const TImapUntaggedHandler& AOnUntagged)
{
    return Guarded([&] {
        try {
            const std::string& tag = APending.Tag;
            while (!APending.Finished) {
                std::string raw;
                TImapResponse response = ReadResponse(raw);
                if (auto tagged = std::get_if<TImapTaggedResponse>(&response)) {
                    if (tagged->Tag == tag) {
                        APending.Result.Tagged = *tagged;
                        APending.Result.Lines.push_back(std::move(raw));
                        APending.Finished = true;
                        continue;
                    }
                    // A completion for another tag cannot belong to this command; keep it.
                    Keep(APending, std::move(response), std::move(raw));
                    continue;
                }
                if (auto continuation = std::get_if<TImapContinuation>(&response)) {
                    // Only SASL exchanges answer a "+"; any other one is ignored.
                    if (AOnContinuation)
                        FTransport->Write(AOnContinuation(continuation->Text) + "\r\n");
                    continue;
                }
                // The handler gets the response itself and may move data out of it, but must then
                // not answer iufKeep, as the emptied response would be stored.
                TImapUntaggedFate fate = AOnUntagged ? AOnUntagged(response, raw.size()) : iufKeep;
                // For a line of 500 bytes, keeping costs 1000 plus the bookkeeping, taking costs
                // 500 and dropping costs nothing; each still counts as one response.
                if (fate == iufKeep)
                    Keep(APending, std::move(response), std::move(raw));
                else
                    CountUntagged(APending, fate == iufTaken ? raw.size() : 0);
            }
            TImapResult result = std::move(APending.Result);
            // Finished stays set, so another Finish on the same command reads nothing and returns
            // an empty result.
            APending.Result = {};
            return result;
        } catch (...) {
            FBroken = true;
            throw;
        }
    });
}

}
