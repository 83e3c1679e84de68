#pragma once

// TVelImapClient: the program's IMAP client (RFC 9051 / RFC 3501 with CONDSTORE and
// QRESYNC of RFC 7162, IDLE of RFC 2177, LITERAL+ of RFC 7888, MOVE of RFC 6851 and
// UID EXPUNGE of RFC 4315): connection with plain text, TLS or STARTTLS, sign-in by
// LOGIN or SASL XOAUTH2, a capability set that can be queried, mailbox and message
// commands, the CONDSTORE/QRESYNC change query, and an IDLE wait.
//
// A client serves one connection and is used by one thread; another thread may only
// call Cancel. Commands answer NO or BAD with false; the connection, TLS and sign-in
// raise. LastResponseLines holds the raw responses of the last command.

#include "Core/DateTime.h"
#include "Infrastructure/Imap/ImapResponses.h"
#include "Infrastructure/Imap/ImapSession.h"
#include "Infrastructure/Imap/ImapTransport.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

class TImapSession;
class TImapCommand;
class TImapStopEvent;
struct TImapPendingCommand;
struct TImapResult;

// System flags of a message (RFC 9051 §2.3.2), as a set of bits.
enum TImapMessageFlag : uint8_t {
    imfAnswered = 1 << 0,
    imfFlagged = 1 << 1,
    imfDeleted = 1 << 2,
    imfDraft = 1 << 3,
    imfSeen = 1 << 4,
    imfRecent = 1 << 5,
};
using TImapMessageFlags = uint8_t;

// One message reported by a change query.
struct TImapChangedMessage {
    std::string Uid;
    TImapMessageFlags Flags = 0;
    uint64_t ModSequence = 0;

    bool operator==(const TImapChangedMessage&) const = default;
};

// The result of one change query.
struct TImapDelta {
    std::vector<TImapChangedMessage> Changed;
    std::vector<std::string> VanishedUids;
    uint64_t HighestModSequence = 0;
    bool Available = false;

    bool operator==(const TImapDelta&) const = default;
};

// What SELECT or EXAMINE reported (RFC 9051 §6.3.2, RFC 7162 §3.1.2).
struct TImapMailboxInfo {
    std::string Name;
    uint32_t Exists = 0;
    uint32_t Recent = 0;
    uint32_t UidValidity = 0;
    uint32_t UidNext = 0;
    uint64_t HighestModSequence = 0;
    bool NoModSequence = false;
    bool ReadOnly = false;
    std::vector<std::string> Flags;
    std::vector<std::string> PermanentFlags;
};

// What COPYUID (RFC 4315 §3) reported of a UID COPY or UID MOVE: the UIDVALIDITY of the
// target mailbox and, in the same order, each source UID and the UID its copy got there.
struct TImapCopyUid {
    uint32_t UidValidity = 0;
    std::vector<uint32_t> SourceUids;
    std::vector<uint32_t> TargetUids;

    // The target UID of ASourceUid; 0 when the server did not name it.
    uint32_t TargetOf(uint32_t ASourceUid) const;
};

// Reads the arguments of a COPYUID response code ("uidvalidity source-set target-set");
// false when the code is another or its sets do not pair up. A set of more than 100000
// UIDs is not expanded.
bool ParseImapCopyUid(const TImapResponseCode& ACode, TImapCopyUid& ACopyUid);

struct TImapConnectOptions {
    std::string Host;
    uint16_t Port = 993;
    TImapSecurity Security = isecTls;
    int ConnectTimeoutMs = 15'000;
    int ReadTimeoutMs = 60'000;
};

enum TImapStoreAction : uint8_t {
    isaAdd,     // +FLAGS
    isaRemove,  // -FLAGS
    isaReplace, // FLAGS
};

// Raised when the server refuses the connection, STARTTLS or the sign-in.
class EImapError : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};

// The server answered the sign-in with NO (RFC 9051 §6.2.3: the user name or password,
// or the token, was not accepted), so trying again with the same secret cannot help.
class EImapSignInRefused : public EImapError {
public:
    using EImapError::EImapError;
};

class TVelImapClient {
public:
    TVelImapClient();
    // Over an open transport (tests, or a connection made elsewhere); Connect is then
    // replaced by Open, which reads the greeting.
    explicit TVelImapClient(std::unique_ptr<IImapTransport> ATransport);
    ~TVelImapClient();
    TVelImapClient(const TVelImapClient&) = delete;
    TVelImapClient& operator=(const TVelImapClient&) = delete;

    // Connects, reads the greeting and, for isecStartTls, switches to TLS (the server
    // must offer STARTTLS and accept it); afterwards the capabilities are read.
    void Connect(const TImapConnectOptions& AOptions);
    void Open(TImapSecurity ASecurity = isecNone, const std::string& AHost = {});
    // LOGIN (RFC 9051 §6.2.3); raises EImapError with the server's text on refusal.
    void Login(const std::string& AUser, const std::string& APassword);
    // AUTHENTICATE XOAUTH2 with SASL-IR when offered; an error challenge is answered
    // with an empty line and the refusal raises EImapError.
    void AuthenticateXOAuth2(const std::string& AUser, const std::string& AAccessToken);
    bool Logout();
    void Disconnect();
    bool Connected() const;
    // Takes over the connection of AOther (a fresh one of the same account, signed in),
    // with its capabilities and state; this client's own connection ends and AOther is
    // left without one. A cancel of this client reaches the connection taken over.
    void TakeConnection(TVelImapClient& AOther);
    // Thread-safe: ends the connection under a blocked call, which then raises EAbort.
    void Cancel();

    bool RefreshCapabilities();
    bool Supports(std::string_view ACapability) const;
    const std::map<std::string, bool>& Capabilities() const { return FCapabilities; }
    bool EnableQuickResync();

    bool SelectMailbox(const std::string& AName, TImapMailboxInfo* AInfo = nullptr);
    bool ExamineMailbox(const std::string& AName, TImapMailboxInfo* AInfo = nullptr);
    const TImapMailboxInfo& MailboxInfo() const { return FMailbox; }
    // LIST "" "*": names in the server's order, decoded to UTF-8; sets the separator.
    bool ListMailboxes(std::vector<TImapListResponse>& AMailboxes);
    bool ListMailboxNames(std::vector<std::string>& ANames);
    // The hierarchy separator of the last LIST, 0 when the server has none.
    char HierarchySeparator() const { return FSeparator; }
    bool CreateMailbox(const std::string& AName);
    // CREATE with the special-use attribute ASpecialUse ("\Archive", ...) when the server
    // announces CREATE-SPECIAL-USE (RFC 6154 §3), else a plain CREATE.
    bool CreateMailbox(const std::string& AName, std::string_view ASpecialUse);
    bool RenameMailbox(const std::string& AOldName, const std::string& ANewName);
    bool DeleteMailbox(const std::string& AName);

    bool UidSearchAll(std::vector<uint32_t>& AUids);
    // SINCE of the calendar day of ADay (RFC 9051 §6.4.4 date: "1-Feb-1994").
    bool UidSearchSince(Core::TDateTime ADay, std::vector<uint32_t>& AUids);
    bool UidSearchHeader(const std::string& AField, const std::string& AValue, std::vector<uint32_t>& AUids);
    bool UidSearchDeleted(std::vector<uint32_t>& AUids);

    // FETCH n (UID).
    bool FetchUid(uint32_t ASequenceNumber, uint32_t& AUid);
    // UID FETCH of the set with the item list ("(FLAGS INTERNALDATE)").
    bool UidFetch(const std::string& AUidSet, const std::string& AItems, std::vector<TImapFetchResponse>& AResponses);
    // UidFetch in two steps (TImapSession::Begin and Finish): BeginUidFetch writes the
    // command, FinishUidFetch reads its answer (false when the server refused it). No
    // other command runs in between; FinishUidFetch may run on another thread while the
    // client's owner leaves the client alone. The answer is taken as it streams: one
    // response per UID, the items of several responses for the same UID merged (a later
    // item replaces an earlier one of its name); responses without a UID or with one
    // outside the set asked for are passed over.
    void BeginUidFetch(const std::string& AUidSet, const std::string& AItems, TImapPendingCommand& APending);
    bool FinishUidFetch(TImapPendingCommand& APending, std::vector<TImapFetchResponse>& AResponses);
    bool UidFetchFlags(uint32_t AUid, TImapMessageFlags& AFlags);
    bool UidFetchInternalDate(uint32_t AUid, std::string& AInternalDate);
    // BODY.PEEK[]: the whole message without setting \Seen.
    bool UidFetchMessage(uint32_t AUid, std::string& AMessage);

    bool UidStore(const std::string& AUidSet, TImapStoreAction AAction, TImapMessageFlags AFlags);
    // ACopied, when given, gets what COPYUID reported (cleared when nothing was).
    bool UidCopy(const std::string& AUidSet, const std::string& AMailbox, TImapCopyUid* ACopied = nullptr);
    // UID MOVE; false without sending anything when the server lacks MOVE. COPYUID of a
    // move comes in an untagged OK before the expunges (RFC 6851 §4.3); ACopied as for
    // UidCopy.
    bool UidMove(const std::string& AUidSet, const std::string& AMailbox, TImapCopyUid* ACopied = nullptr);
    // UID EXPUNGE; false without sending anything when the server lacks UIDPLUS.
    bool UidExpunge(const std::string& AUidSet);
    bool Expunge();
    // Removes exactly these messages of the selected mailbox: \Deleted on them, then
    // UID EXPUNGE; without UIDPLUS a plain EXPUNGE with every other \Deleted message
    // of the mailbox unmarked for its duration, so mail that another client marked
    // stays.
    bool RemoveMessages(const std::string& AUidSet);
    // UID MOVE when offered, else UID COPY and RemoveMessages; ACopied as for UidCopy.
    bool MoveMessages(const std::string& AUidSet, const std::string& AMailbox, TImapCopyUid* ACopied = nullptr);
    // APPEND (RFC 9051 §6.3.12) with flags, an internal date (none: the server's) and
    // the message as a literal; AAppendedUid gets APPENDUID's UID when reported.
    bool AppendMessage(const std::string& AMailbox, TImapMessageFlags AFlags, Core::TDateTime AInternalDate,
        const std::string& AMessage, uint32_t* AAppendedUid = nullptr);

    uint64_t HighestModSequenceFromLastResponse() const;
    bool ReadChangedSince(uint64_t AModSequence, TImapDelta& ADelta);
    bool IdleWait(TImapStopEvent* AStopEvent, int AMaximumWaitMs);

    const std::vector<std::string>& LastResponseLines() const { return FLastLines; }
    // The text of the last tagged completion.
    const std::string& LastResponseText() const { return FLastText; }
    int CommandCount() const;
    // The bounds of one command's answer (TImapSession), for this and later connections.
    void SetAnswerLimits(const TImapAnswerLimits& ALimits);
    const TImapAnswerLimits& AnswerLimits() const { return FAnswerLimits; }
    // The unreadable untagged status responses the session passed over (TImapSession).
    std::vector<std::string> SkippedResponses() const;

private:
    TImapResult Run(const TImapCommand& ACommand);
    bool RunOk(const TImapCommand& ACommand);
    bool Select(const char* AVerb, const std::string& AName, TImapMailboxInfo* AInfo);
    bool Search(const TImapCommand& ACommand, std::vector<uint32_t>& AUids);
    void ReadGreeting();
    void StartTls(const std::string& AHost);
    void UpdateLiteralMode();
    TImapSession& Session();

    std::unique_ptr<TImapSession> FSession;
    std::mutex FSessionLock;
    std::atomic<bool> FCancelled {false};
    std::map<std::string, bool> FCapabilities;
    TImapMailboxInfo FMailbox;
    char FSeparator = 0;
    std::vector<std::string> FLastLines;
    std::string FLastText;
    std::string FHost;
    TImapAnswerLimits FAnswerLimits;
};

// The token after the first occurrence of AKeyword in ALine (ignoring case): blanks and
// "(" skipped, then up to a blank, ")", "]" or the end; empty when the keyword is absent.
std::string ImapTokenAfter(std::string_view ALine, std::string_view AKeyword);
// The system flags named inside "FLAGS (...)" of ALine.
TImapMessageFlags ParseImapFlags(std::string_view ALine);
// The UIDs of a set ("41,43:45"): numbers and ascending ranges of at most 1,000,000;
// the star, reversed and wider ranges are skipped. At most MaxExpandedImapUids in all
// (one widest range), however many ranges a server sends.
inline constexpr size_t MaxExpandedImapUids = 1'000'001;
std::vector<std::string> ExpandImapUidSet(std::string_view AText);
// HIGHESTMODSEQ, FETCH and VANISHED lines of a reply as a delta (Available not set).
TImapDelta ParseImapDelta(const std::vector<std::string>& ALines);
// The system flags of a FLAGS list of a typed response.
TImapMessageFlags ImapFlagsFromList(const std::vector<std::string>& AFlags);
// "(\Seen \Flagged)" for a flag set.
std::string ImapFlagListText(TImapMessageFlags AFlags);

}
