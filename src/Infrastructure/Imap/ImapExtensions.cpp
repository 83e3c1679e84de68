/*
 * Drives an IMAP session for a mail client: it connects, signs in, selects mailboxes and searches,
 * fetches, marks, moves, appends and removes messages. Ordinary commands go through Run, which
 * executes them and keeps the reply's lines and text; fetches and change queries instead take
 * responses into their results as they stream in. The capabilities read by RefreshCapabilities
 * decide which extensions and which literal form are used, so they must be read before a method
 * that asks Supports. FSessionLock covers the replacing of the session, so that Cancel can reach
 * it from another thread.
 */
#include "Infrastructure/Imap/ImapExtensions.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapCommand.h"
#include "Infrastructure/Imap/ImapParser.h"
#include "Infrastructure/Imap/ImapSession.h"
#include "Infrastructure/Imap/ImapStopEvent.h"
#include "Infrastructure/Imap/ImapTokens.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Velmora::Infrastructure {

namespace {

// IMAP dates take English month names in any locale; strftime with %b would follow the locale of
// the process.
constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The reply's own line first, then its untagged responses in the order they came.
// The reply (the tagged line) first, then the lines before it. The result's lines are
// taken over: a fetch of several bodies holds megabytes of them.
std::vector<std::string> ReplyLines(TImapResult& AResult)
{
    // Only Lines is emptied; callers go on reading Tagged and Untagged of the same result.
    std::vector<std::string> lines = std::move(AResult.Lines);
    AResult.Lines.clear();
    // Moves the last line to the front: "a", "b", "tag OK" becomes "tag OK", "a", "b". Without the
    // empty check, end() - 1 would be invalid.
    if (!lines.empty())
        std::rotate(lines.begin(), lines.end() - 1, lines.end());
    return lines;
}

std::string Base64(std::string_view AData)
{
    // Base64 gives four characters for each group of three bytes begun: 4 bytes need 4 * ((4 + 2)
    // / 3) = 8. EVP_EncodeBlock also writes a closing NUL, which falls on the string's own
    // terminator.
    std::string out(4 * ((AData.size() + 2) / 3), '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(AData.data()), static_cast<int>(AData.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

// Accepts digits and nothing else, no sign or blank, and writes AValue only on success.
bool ParseUnsigned(std::string_view AText, uint64_t& AValue)
{
    if (AText.empty())
        return false;
    uint64_t value = 0;
    for (char c : AText) {
        if (c < '0' || c > '9')
            return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication because unsigned overflow wraps silently:
        // 18446744073709551616, one above the maximum, is refused at its last digit.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    AValue = value;
    return true;
}

// A number at the start of a response code's arguments; 0 when there is none.
uint64_t CodeNumber(const TImapResponseCode& ACode)
{
    TImapCursor cursor {ACode.Arguments, 0};
    try {
        return ImapReadNumber64(cursor);
    } catch (const EImapParseError&) {
        return 0;
    }
}

// Arguments that cannot be read count as an empty list, so one malformed code does not make the
// whole SELECT fail.
std::vector<std::string> CodeFlagList(const TImapResponseCode& ACode)
{
    TImapCursor cursor {ACode.Arguments, 0};
    try {
        return ImapReadFlagList(cursor);
    } catch (const EImapParseError&) {
        return {};
    }
}

// Callers run this before they build their command, so a bad set raises while nothing has been
// sent yet.
void CheckUidSet(const std::string& AUidSet)
{
    if (!IsImapSequenceSetText(AUidSet))
        throw Core::EArgumentException(Core::FormatMessage("Invalid IMAP UID set: %s", {AUidSet}));
}

std::string ImapDateText(Core::TDateTime ADay)
{
    Core::TDateTimeParts parts = ADay.Decode();
    // The day is not padded ("5-Jan-2024"), and Month counts from 1, so 12 gives index 11, "Dec".
    return std::to_string(parts.Day) + "-" + MonthNames[(parts.Month - 1) % 12] + "-" + std::to_string(parts.Year);
}

// date-time of RFC 9051 §9 in UTC: "05-Jan-2024 13:04:05 +0000".
std::string ImapDateTimeText(Core::TDateTime AUtc)
{
    Core::TDateTimeParts p = AUtc.Decode();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02d-%s-%04d %02d:%02d:%02d +0000", p.Day, MonthNames[(p.Month - 1) % 12],
        p.Year, p.Hour, p.Minute, p.Second);
    return buffer;
}

}

// The two lists are parallel: with sources 4, 7 and targets 101, 102, UID 7 gives 102. The result
// 0 means that no target is known, as 0 is never a valid UID.
uint32_t TImapCopyUid::TargetOf(uint32_t ASourceUid) const
{
    for (size_t i = 0; i < SourceUids.size() && i < TargetUids.size(); ++i)
        if (SourceUids[i] == ASourceUid)
            return TargetUids[i];
    return 0;
}

// The output is cleared first and filled only after the whole code has proved valid, so false
// leaves an empty mapping. The arguments "42 3:4 10:11" mean UIDVALIDITY 42, with 3 copied to 10
// and 4 to 11.
bool ParseImapCopyUid(const TImapResponseCode& ACode, TImapCopyUid& ACopyUid)
{
    ACopyUid = {};
    if (ACode.Name != "COPYUID")
        return false;
    // Bounds what a short text can make the client allocate: "1:4000000000" is a dozen characters
    // but billions of UIDs. The limit holds for the source and the target set separately.
    constexpr uint64_t MaximumUids = 100'000;
    // The UIDs of a uid-set in its order, each range ascending ("5:3" names 3, 4 and 5,
    // RFC 9051 §9 seq-range).
    auto expand = [&](const std::vector<TImapSequenceRange>& ARanges, std::vector<uint32_t>& AUids) {
        uint64_t count = 0;
        for (const TImapSequenceRange& range : ARanges) {
            // A star or a zero names no definite UID, so no pair could be formed from it.
            if (range.FirstIsStar || range.LastIsStar || range.First == 0 || range.Last == 0)
                return false;
            const uint64_t low = std::min(range.First, range.Last);
            const uint64_t high = std::max(range.First, range.Last);
            // Counted before the loop, so a range that is too large is refused without adding any
            // of its UIDs.
            count += high - low + 1;
            if (count > MaximumUids)
                return false;
            // The 64-bit counter matters for a range that ends at 4294967295: a 32-bit one would
            // wrap to 0 there and never pass the end.
            for (uint64_t uid = low; uid <= high; ++uid)
                AUids.push_back(static_cast<uint32_t>(uid));
        }
        return true;
    };
    TImapCopyUid copied;
    try {
        TImapCursor cursor {ACode.Arguments, 0};
        copied.UidValidity = ImapReadNumber(cursor);
        ImapExpectSpace(cursor);
        const std::vector<TImapSequenceRange> source = ImapReadSequenceSet(cursor);
        ImapExpectSpace(cursor);
        const std::vector<TImapSequenceRange> target = ImapReadSequenceSet(cursor);
        if (!expand(source, copied.SourceUids) || !expand(target, copied.TargetUids))
            return false;
    } catch (const EImapParseError&) {
        return false;
    }
    // UIDs are paired by position, so lists of unequal length would assign messages to the wrong
    // targets.
    if (copied.SourceUids.size() != copied.TargetUids.size() || copied.SourceUids.empty())
        return false;
    ACopyUid = std::move(copied);
    return true;
}

TVelImapClient::TVelImapClient() = default;

// Uses a transport handed in instead of the socket that Connect creates; the greeting is then read
// by Open.
TVelImapClient::TVelImapClient(std::unique_ptr<IImapTransport> ATransport)
    : FSession(std::make_unique<TImapSession>(std::move(ATransport)))
{
}

TVelImapClient::~TVelImapClient() = default;

// Raises instead of dereferencing null when there is no session: before Connect, after Disconnect,
// or after TakeConnection moved it to another client.
TImapSession& TVelImapClient::Session()
{
    if (!FSession)
        throw Core::EInvalidOperation("Der IMAP-Client ist nicht verbunden.");
    return *FSession;
}

int TVelImapClient::CommandCount() const
{
    return FSession ? FSession->CommandCount() : 0;
}

std::vector<std::string> TVelImapClient::SkippedResponses() const
{
    return FSession ? FSession->SkippedResponses() : std::vector<std::string>();
}

bool TVelImapClient::Connected() const
{
    return FSession && !FSession->Broken() && !FSession->Cancelled();
}

void TVelImapClient::Connect(const TImapConnectOptions& AOptions)
{
    // A cancel that came before the call ends it here, before a socket is created.
    if (FCancelled)
        throw Core::EAbort("Die IMAP-Verbindung wurde abgebrochen.");
    auto transport = std::make_unique<TImapSocketTransport>();
    // The session takes ownership below. This plain pointer remains usable as long as that session
    // lives and is needed to call Connect on the socket transport.
    TImapSocketTransport* socket = transport.get();
    {
        // The session exists before the connection, so that a cancel reaches the handshake.
        std::lock_guard lock(FSessionLock);
        FSession = std::make_unique<TImapSession>(std::move(transport));
        FSession->SetAnswerLimits(FAnswerLimits);
    }
    try {
        socket->Connect(AOptions.Host, AOptions.Port, AOptions.Security, AOptions.ConnectTimeoutMs, AOptions.ReadTimeoutMs);
    } catch (const Core::Exception&) {
        FSession->MarkBroken();
        // A cancel during the connect surfaces as a transport error; raising EAbort instead lets
        // the caller tell it from a network failure.
        if (FCancelled)
            throw Core::EAbort("Die IMAP-Verbindung wurde abgebrochen.");
        throw;
    }
    // A cancel can also arrive just as the connect succeeds; without this test the client would go
    // on to wait for the greeting.
    if (FCancelled)
        throw Core::EAbort("Die IMAP-Verbindung wurde abgebrochen.");
    Open(AOptions.Security, AOptions.Host);
}

void TVelImapClient::Open(TImapSecurity ASecurity, const std::string& AHost)
{
    FHost = AHost;
    // What an earlier server announced must not carry over: with an empty map, literals go back to
    // synchronizing mode until this server has named its own capabilities.
    FCapabilities.clear();
    UpdateLiteralMode();
    ReadGreeting();
    if (ASecurity == isecStartTls)
        StartTls(AHost);
}

void TVelImapClient::ReadGreeting()
{
    std::string raw;
    TImapResponse greeting = Session().ReadResponse(raw);
    FLastLines = {raw};
    auto status = std::get_if<TImapStatusResponse>(&greeting);
    // OK expects a sign-in and PREAUTH is signed in already. BYE or a line of another kind counts
    // as a refusal, and its text, or the raw line, goes into the message.
    if (!status || (status->Status != istOk && status->Status != istPreAuth)) {
        Session().MarkBroken();
        std::string text = status ? status->Text : raw;
        throw EImapError(Core::FormatMessage("Der IMAP-Server hat die Verbindung abgelehnt: %s", {text}));
    }
}

// The order is fixed: check the capability in plain text, await the OK, refuse early bytes, run
// the handshake, read the capabilities again. A refusal marks the session broken and raises, so
// Open does not return normally on a link that was to be encrypted and is not.
void TVelImapClient::StartTls(const std::string& AHost)
{
    RefreshCapabilities();
    if (!Supports("STARTTLS")) {
        Session().MarkBroken();
        throw EImapError("Der IMAP-Server bietet kein STARTTLS an.");
    }
    TImapResult result = Run(TImapCommand("STARTTLS"));
    if (!result.Ok()) {
        Session().MarkBroken();
        throw EImapError(Core::FormatMessage("Der IMAP-Server hat STARTTLS abgelehnt: %s", {result.Tagged.Text}));
    }
    // Bytes after the tagged OK were sent before the handshake and could have been
    // injected by anyone on the path (RFC 9051 §11.1): refuse them.
    if (Session().PendingBytes() > 0) {
        Session().MarkBroken();
        throw EImapError("Der IMAP-Server hat vor dem TLS-Handshake weitere Daten gesendet.");
    }
    Session().Transport().StartTls(AHost);
    // Capabilities seen before TLS are void (RFC 9051 §6.2.1).
    RefreshCapabilities();
}

void TVelImapClient::Login(const std::string& AUser, const std::string& APassword)
{
    TImapCommand command("LOGIN");
    // String chooses the form of each value by its bytes: a password with a double quote or an
    // umlaut travels as a literal.
    command.String(AUser).String(APassword);
    TImapResult result = Run(command);
    // NO gets an exception type of its own, so a caller can tell refused credentials from BAD,
    // which points to the command and not to the password.
    if (result.Tagged.Status == istNo)
        throw EImapSignInRefused(Core::FormatMessage("Die IMAP-Anmeldung ist fehlgeschlagen: %s", {result.Tagged.Text}));
    if (!result.Ok())
        throw EImapError(Core::FormatMessage("Die IMAP-Anmeldung ist fehlgeschlagen: %s", {result.Tagged.Text}));
}

void TVelImapClient::AuthenticateXOAuth2(const std::string& AUser, const std::string& AAccessToken)
{
    // The SASL message separates its fields by ^A; neither value may carry one.
    for (char c : AUser + AAccessToken)
        if (c == '\x01' || c == '\r' || c == '\n')
            throw Core::EArgumentException("The XOAUTH2 user name and token must not contain control characters.");
    // "\x01" and "auth" must stay separate literals: \x takes all hex digits that follow, so
    // "\x01auth" would be read as \x01a and then "uth".
    std::string encoded = Base64("user=" + AUser + "\x01" + "auth=Bearer " + AAccessToken + "\x01\x01");
    TImapCommand command("AUTHENTICATE XOAUTH2");
    // Tells whether the token has gone out already. With SASL-IR it rides on the command line;
    // otherwise it answers the server's first continuation request.
    bool sent = false;
    if (Supports("SASL-IR")) {
        command.Raw(encoded);
        sent = true;
    }
    TImapResult result = Session().Execute(command, [&](const std::string&) {
        if (!sent) {
            sent = true;
            return encoded;
        }
        // An error challenge (a JSON status in base64) is answered with an empty line.
        return std::string();
    });
    // Execute is called directly because of the callback, so the reply state that Run would keep
    // is stored here.
    FLastLines = ReplyLines(result);
    FLastText = result.Tagged.Text;
    if (result.Tagged.Status == istNo)
        throw EImapSignInRefused(Core::FormatMessage("Die IMAP-Anmeldung ist fehlgeschlagen: %s", {result.Tagged.Text}));
    if (!result.Ok())
        throw EImapError(Core::FormatMessage("Die IMAP-Anmeldung ist fehlgeschlagen: %s", {result.Tagged.Text}));
}

// The session is dropped after the server's answer, whether that was OK or not. Without a session,
// or with a broken one, nothing is sent and the result is false.
bool TVelImapClient::Logout()
{
    if (!FSession || FSession->Broken())
        return false;
    bool ok = RunOk(TImapCommand("LOGOUT"));
    Disconnect();
    return ok;
}

void TVelImapClient::Disconnect()
{
    // The lock keeps Cancel from calling into a session that is just being destroyed.
    std::lock_guard lock(FSessionLock);
    FSession.reset();
    FMailbox = {};
}

// Takes over the session with everything learned about it, and the other client is left without
// one. The two locks are held one after the other, never together, so two clients taking from each
// other cannot deadlock.
void TVelImapClient::TakeConnection(TVelImapClient& AOther)
{
    std::unique_ptr<TImapSession> session;
    {
        std::lock_guard lock(AOther.FSessionLock);
        session = std::move(AOther.FSession);
    }
    {
        std::lock_guard lock(FSessionLock);
        FSession = std::move(session);
        // A cancel that reached this client before it had a session is applied to the one it
        // receives.
        if (FSession && FCancelled)
            FSession->Cancel();
    }
    FCapabilities = std::move(AOther.FCapabilities);
    // The selected mailbox belongs to the connection, so the other client is set back to none.
    FMailbox = std::exchange(AOther.FMailbox, {});
    FSeparator = AOther.FSeparator;
    FLastLines.clear();
    FLastText.clear();
    FHost = AOther.FHost;
    FAnswerLimits = AOther.FAnswerLimits;
}

void TVelImapClient::Cancel()
{
    // Set before the lock is taken: a Connect still on its way finds the flag in its next check,
    // while a session that exists already is cancelled directly below.
    FCancelled = true;
    std::lock_guard lock(FSessionLock);
    if (FSession)
        FSession->Cancel();
}

TImapResult TVelImapClient::Run(const TImapCommand& ACommand)
{
    TImapResult result = Session().Execute(ACommand);
    // ReplyLines empties result.Lines, so callers find the lines in FLastLines and read only
    // Tagged and Untagged from the returned result.
    FLastLines = ReplyLines(result);
    FLastText = result.Tagged.Text;
    return result;
}

bool TVelImapClient::RunOk(const TImapCommand& ACommand)
{
    return Run(ACommand).Ok();
}

void TVelImapClient::UpdateLiteralMode()
{
    if (!FSession)
        return;
    // A synchronizing literal waits for the server's "+" before its bytes go out. LITERAL+ lifts
    // that wait for every size and LITERAL- for small literals only, so the wider permission is
    // tested first.
    if (Supports("LITERAL+"))
        FSession->SetLiteralMode(ilmNonSyncAll);
    else if (Supports("LITERAL-"))
        FSession->SetLiteralMode(ilmNonSyncSmall);
    else
        FSession->SetLiteralMode(ilmSynchronizing);
}

bool TVelImapClient::RefreshCapabilities()
{
    // Cleared before the command is sent, so a refused CAPABILITY leaves no stale entries:
    // Supports then answers false for every name and literals wait for the server.
    FCapabilities.clear();
    UpdateLiteralMode();
    TImapResult result = Run(TImapCommand("CAPABILITY"));
    if (!result.Ok())
        return false;
    // Names are stored trimmed and in upper case, just as Supports prepares its argument, so a
    // lookup ignores case. Several CAPABILITY responses add up.
    for (const auto& response : result.Untagged)
        if (auto capability = std::get_if<TImapCapabilityResponse>(&response))
            for (const auto& name : capability->Capabilities)
                FCapabilities[Core::AsciiUpperCase(Core::Trim(name))] = true;
    UpdateLiteralMode();
    return true;
}

bool TVelImapClient::Supports(std::string_view ACapability) const
{
    return FCapabilities.count(Core::AsciiUpperCase(Core::Trim(ACapability))) > 0;
}

bool TVelImapClient::EnableQuickResync()
{
    // ENABLE is an extension too, so both names must have been announced.
    if (!Supports("QRESYNC") || !Supports("ENABLE"))
        return false;
    return RunOk(TImapCommand("ENABLE QRESYNC"));
}

// Shared by SELECT and EXAMINE. On success the details are kept in FMailbox and copied to AInfo
// when that is not null; on failure AInfo is not touched.
bool TVelImapClient::Select(const char* AVerb, const std::string& AName, TImapMailboxInfo* AInfo)
{
    TImapCommand command(AVerb);
    command.Mailbox(AName);
    TImapResult result = Run(command);
    // A SELECT that fails leaves no mailbox selected on the server, so the old one is forgotten
    // before the result is looked at.
    FMailbox = {};
    if (!result.Ok())
        return false;
    TImapMailboxInfo info;
    info.Name = AName;
    // Only a first assumption from the verb: the READ-ONLY or READ-WRITE code of the tagged line
    // overrides it below, since a server may answer SELECT with read-only access.
    info.ReadOnly = std::string(AVerb) == "EXAMINE";
    for (const auto& response : result.Untagged) {
        if (auto number = std::get_if<TImapMessageNumberResponse>(&response)) {
            if (number->Kind == imdExists)
                info.Exists = number->Number;
            else if (number->Kind == imdRecent)
                info.Recent = number->Number;
        } else if (auto flags = std::get_if<TImapFlagsResponse>(&response)) {
            info.Flags = flags->Flags;
        } else if (auto status = std::get_if<TImapStatusResponse>(&response)) {
            const auto& code = status->Code;
            // CodeNumber returns 64 bits and the field has 32. The minimum turns 5000000000 into
            // 4294967295, where a bare cast would wrap to 705032704; a missing or unreadable
            // number gives 0.
            if (code.Name == "UIDVALIDITY")
                info.UidValidity = static_cast<uint32_t>(std::min<uint64_t>(CodeNumber(code), UINT32_MAX));
            else if (code.Name == "UIDNEXT")
                info.UidNext = static_cast<uint32_t>(std::min<uint64_t>(CodeNumber(code), UINT32_MAX));
            else if (code.Name == "HIGHESTMODSEQ")
                info.HighestModSequence = CodeNumber(code);
            else if (code.Name == "NOMODSEQ")
                info.NoModSequence = true;
            else if (code.Name == "PERMANENTFLAGS")
                info.PermanentFlags = CodeFlagList(code);
        }
    }
    if (result.Tagged.Code.Name == "READ-ONLY")
        info.ReadOnly = true;
    else if (result.Tagged.Code.Name == "READ-WRITE")
        info.ReadOnly = false;
    FMailbox = info;
    if (AInfo)
        *AInfo = info;
    return true;
}

bool TVelImapClient::SelectMailbox(const std::string& AName, TImapMailboxInfo* AInfo)
{
    return Select("SELECT", AName, AInfo);
}

bool TVelImapClient::ExamineMailbox(const std::string& AName, TImapMailboxInfo* AInfo)
{
    return Select("EXAMINE", AName, AInfo);
}

bool TVelImapClient::ListMailboxes(std::vector<TImapListResponse>& AMailboxes)
{
    AMailboxes.clear();
    TImapCommand command("LIST");
    // The empty reference still appears as "" on the line, and "*" matches names on all levels of
    // the hierarchy.
    command.String("").String("*");
    TImapResult result = Run(command);
    if (!result.Ok())
        return false;
    bool separatorSeen = false;
    for (const auto& response : result.Untagged) {
        auto list = std::get_if<TImapListResponse>(&response);
        if (!list || list->IsLsub)
            continue;
        // The first delimiter reported becomes the separator for the client. A mailbox without one
        // is still listed, and if none has one, FSeparator becomes 0.
        if (!separatorSeen && list->Delimiter) {
            FSeparator = list->Delimiter;
            separatorSeen = true;
        }
        AMailboxes.push_back(*list);
    }
    if (!separatorSeen)
        FSeparator = 0;
    return true;
}

bool TVelImapClient::ListMailboxNames(std::vector<std::string>& ANames)
{
    ANames.clear();
    std::vector<TImapListResponse> mailboxes;
    if (!ListMailboxes(mailboxes))
        return false;
    for (const auto& mailbox : mailboxes)
        ANames.push_back(mailbox.Name);
    return true;
}

bool TVelImapClient::CreateMailbox(const std::string& AName)
{
    TImapCommand command("CREATE");
    command.Mailbox(AName);
    return RunOk(command);
}

// Falls back to a plain CREATE when no special use is given or the server cannot set one, so true
// does not prove that the mailbox has it.
bool TVelImapClient::CreateMailbox(const std::string& AName, std::string_view ASpecialUse)
{
    if (ASpecialUse.empty() || !Supports("CREATE-SPECIAL-USE"))
        return CreateMailbox(AName);
    TImapCommand command("CREATE");
    // For a mailbox "Sent" and the use "\Sent" the line reads: CREATE Sent (USE (\Sent)).
    command.Mailbox(AName).Raw("(USE (" + std::string(ASpecialUse) + "))");
    return RunOk(command);
}

bool TVelImapClient::RenameMailbox(const std::string& AOldName, const std::string& ANewName)
{
    TImapCommand command("RENAME");
    command.Mailbox(AOldName).Mailbox(ANewName);
    return RunOk(command);
}

bool TVelImapClient::DeleteMailbox(const std::string& AName)
{
    TImapCommand command("DELETE");
    command.Mailbox(AName);
    return RunOk(command);
}

// The numbers of all SEARCH responses are joined in the order they came, neither sorted nor made
// distinct. True with an empty list means that nothing matched; false means that the server
// refused.
bool TVelImapClient::Search(const TImapCommand& ACommand, std::vector<uint32_t>& AUids)
{
    AUids.clear();
    TImapResult result = Run(ACommand);
    if (!result.Ok())
        return false;
    for (const auto& response : result.Untagged)
        if (auto search = std::get_if<TImapSearchResponse>(&response))
            AUids.insert(AUids.end(), search->Numbers.begin(), search->Numbers.end());
    return true;
}

bool TVelImapClient::UidSearchAll(std::vector<uint32_t>& AUids)
{
    return Search(TImapCommand("UID SEARCH ALL"), AUids);
}

bool TVelImapClient::UidSearchSince(Core::TDateTime ADay, std::vector<uint32_t>& AUids)
{
    TImapCommand command("UID SEARCH SINCE");
    command.Raw(ImapDateText(ADay));
    return Search(command, AUids);
}

bool TVelImapClient::UidSearchHeader(const std::string& AField, const std::string& AValue, std::vector<uint32_t>& AUids)
{
    // The charset is named only when the field or the value has 8-bit bytes, which also makes
    // String send that value as a literal. Plain ASCII needs no charset that a server might not
    // support.
    bool ascii = true;
    for (char c : AField + AValue)
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    TImapCommand command(ascii ? "UID SEARCH HEADER" : "UID SEARCH CHARSET UTF-8 HEADER");
    command.String(AField).String(AValue);
    return Search(command, AUids);
}

bool TVelImapClient::UidSearchDeleted(std::vector<uint32_t>& AUids)
{
    return Search(TImapCommand("UID SEARCH DELETED"), AUids);
}

// A server may send FETCH responses about other messages unasked, so the sequence number is
// compared too. An OK without a matching response gives false and leaves AUid as it was.
bool TVelImapClient::FetchUid(uint32_t ASequenceNumber, uint32_t& AUid)
{
    TImapCommand command("FETCH");
    command.Raw(std::to_string(ASequenceNumber)).Raw("(UID)");
    TImapResult result = Run(command);
    if (!result.Ok())
        return false;
    for (const auto& response : result.Untagged)
        if (auto fetch = std::get_if<TImapFetchResponse>(&response))
            if (fetch->SequenceNumber == ASequenceNumber && fetch->Uid) {
                AUid = *fetch->Uid;
                return true;
            }
    return false;
}

// Sends and reads in one step. A caller that wants to do something between the two uses
// BeginUidFetch and FinishUidFetch itself.
bool TVelImapClient::UidFetch(const std::string& AUidSet, const std::string& AItems,
    std::vector<TImapFetchResponse>& AResponses)
{
    TImapPendingCommand pending;
    BeginUidFetch(AUidSet, AItems, pending);
    return FinishUidFetch(pending, AResponses);
}

void TVelImapClient::BeginUidFetch(const std::string& AUidSet, const std::string& AItems, TImapPendingCommand& APending)
{
    CheckUidSet(AUidSet);
    TImapCommand command("UID FETCH");
    command.Raw(AUidSet).Raw(AItems);
    APending = Session().Begin(command);
    // Kept for FinishUidFetch, which compares the UID of each response with this set. It is set
    // after Begin, whose result replaces the whole struct.
    APending.UidSet = AUidSet;
}

namespace {

// Takes the items of AFrom into AInto: each one replaces the item of its name.
void MergeFetchItems(TImapFetchResponse& AInto, TImapFetchResponse&& AFrom)
{
    // An item absent from the newer response keeps its earlier value: a FETCH with the body
    // followed by a FETCH with only the flags of the same UID gives one entry that holds both.
    AInto.SequenceNumber = AFrom.SequenceNumber;
    if (AFrom.Flags)
        AInto.Flags = std::move(AFrom.Flags);
    if (AFrom.ModSequence)
        AInto.ModSequence = AFrom.ModSequence;
    if (AFrom.InternalDate)
        AInto.InternalDate = std::move(AFrom.InternalDate);
    if (AFrom.Rfc822Size)
        AInto.Rfc822Size = AFrom.Rfc822Size;
    if (AFrom.OversizedLiteral)
        AInto.OversizedLiteral = AFrom.OversizedLiteral;
    for (auto& section : AFrom.Sections) {
        // The origin must match as well, because pieces of one section fetched from different
        // offsets are different data.
        auto same = std::find_if(AInto.Sections.begin(), AInto.Sections.end(), [&](const TImapFetchSection& AKept) {
            return AKept.Section == section.Section && AKept.Origin == section.Origin;
        });
        if (same != AInto.Sections.end())
            *same = std::move(section);
        else
            AInto.Sections.push_back(std::move(section));
    }
}

}

// Responses come from two places: those already in APending.Result and those that Finish streams.
// Both pass the same filter and the same index, so each UID gets one entry in AResponses, in the
// order of first appearance.
bool TVelImapClient::FinishUidFetch(TImapPendingCommand& APending, std::vector<TImapFetchResponse>& AResponses)
{
    AResponses.clear();
    // A UID outside the set asked for is no answer to the command (a server may report
    // changes of other messages along with it): passed over.
    std::vector<TImapSequenceRange> asked;
    // A set that cannot be read leaves asked empty, and wanted then accepts every UID instead of
    // discarding the whole answer.
    try {
        TImapCursor cursor {APending.UidSet, 0};
        asked = ImapReadSequenceSet(cursor);
    } catch (const EImapParseError&) {
    }
    auto wanted = [&](uint32_t AUid) {
        if (asked.empty())
            return true;
        for (const TImapSequenceRange& range : asked) {
            // The highest UID of the mailbox is not known here, so a star counts as UINT32_MAX:
            // "7:*" accepts 7 and everything above. The minimum and maximum make "9:5" work like
            // "5:9".
            const uint32_t first = range.FirstIsStar ? UINT32_MAX : range.First;
            const uint32_t last = range.LastIsStar ? UINT32_MAX : range.Last;
            if (AUid >= std::min(first, last) && AUid <= std::max(first, last))
                return true;
        }
        return false;
    };
    // Holds positions in AResponses rather than pointers, which would dangle when the vector
    // grows.
    std::unordered_map<uint32_t, size_t> byUid;
    // Kept: the responses that came while Begin sent the command.
    for (auto& response : APending.Result.Untagged)
        if (auto fetch = std::get_if<TImapFetchResponse>(&response); fetch && fetch->Uid && wanted(*fetch->Uid)) {
            // The size before push_back is the position the response is about to get. If the UID
            // is known already, nothing is inserted and at points to its earlier entry.
            auto [at, added] = byUid.try_emplace(*fetch->Uid, AResponses.size());
            if (added)
                AResponses.push_back(std::move(*fetch));
            else
                MergeFetchItems(AResponses[at->second], std::move(*fetch));
        }
    // Takes each fetch as it arrives. One without a UID, or with a UID not asked for, is dropped,
    // while responses of other kinds stay in the result.
    TImapResult result = Session().Finish(APending, {}, [&](TImapResponse& AResponse, size_t) {
        auto fetch = std::get_if<TImapFetchResponse>(&AResponse);
        if (!fetch)
            return iufKeep;
        if (!fetch->Uid || !wanted(*fetch->Uid))
            return iufDropped;
        auto [at, added] = byUid.try_emplace(*fetch->Uid, AResponses.size());
        if (added)
            AResponses.push_back(std::move(*fetch));
        else
            MergeFetchItems(AResponses[at->second], std::move(*fetch));
        return iufTaken;
    });
    FLastLines = ReplyLines(result);
    FLastText = result.Tagged.Text;
    if (!result.Ok()) {
        // Responses may have streamed in before the server answered NO or BAD; clearing them makes
        // false come with an empty list.
        AResponses.clear();
        return false;
    }
    return true;
}

void TVelImapClient::SetAnswerLimits(const TImapAnswerLimits& ALimits)
{
    // Stored as well as applied, because Connect hands these limits to the session it creates.
    FAnswerLimits = ALimits;
    std::lock_guard lock(FSessionLock);
    if (FSession)
        FSession->SetAnswerLimits(ALimits);
}

namespace {

// The pointer leads into the caller's vector and holds only while that vector is unchanged; null
// means that no response has the UID.
const TImapFetchResponse* FindUid(const std::vector<TImapFetchResponse>& AResponses, uint32_t AUid)
{
    for (const auto& response : AResponses)
        if (response.Uid && *response.Uid == AUid)
            return &response;
    return nullptr;
}

}

// A server answers OK for a UID that does not exist, so the command's success is not enough: the
// response must be there and must carry flags. AFlags is written only then.
bool TVelImapClient::UidFetchFlags(uint32_t AUid, TImapMessageFlags& AFlags)
{
    std::vector<TImapFetchResponse> responses;
    if (!UidFetch(std::to_string(AUid), "(UID FLAGS)", responses))
        return false;
    const TImapFetchResponse* response = FindUid(responses, AUid);
    if (!response || !response->Flags)
        return false;
    AFlags = ImapFlagsFromList(*response->Flags);
    return true;
}

bool TVelImapClient::UidFetchInternalDate(uint32_t AUid, std::string& AInternalDate)
{
    std::vector<TImapFetchResponse> responses;
    if (!UidFetch(std::to_string(AUid), "(UID INTERNALDATE)", responses))
        return false;
    const TImapFetchResponse* response = FindUid(responses, AUid);
    if (!response || !response->InternalDate)
        return false;
    AInternalDate = *response->InternalDate;
    return true;
}

bool TVelImapClient::UidFetchMessage(uint32_t AUid, std::string& AMessage)
{
    std::vector<TImapFetchResponse> responses;
    // PEEK keeps the server from setting \Seen on the message that is fetched.
    if (!UidFetch(std::to_string(AUid), "(UID BODY.PEEK[])", responses))
        return false;
    const TImapFetchResponse* response = FindUid(responses, AUid);
    if (!response)
        return false;
    // The whole message is the section with an empty name and no origin. A NIL section is passed
    // over, so a missing body is not taken for an empty message.
    for (const auto& section : response->Sections)
        if (section.Section.empty() && !section.IsNil && !section.Origin) {
            AMessage = section.Data;
            return true;
        }
    return false;
}

bool TVelImapClient::UidStore(const std::string& AUidSet, TImapStoreAction AAction, TImapMessageFlags AFlags)
{
    CheckUidSet(AUidSet);
    TImapCommand command("UID STORE");
    // Adding and removing touch only the flags named; any other action replaces the whole set.
    // Marking UID 5 for deletion gives: UID STORE 5 +FLAGS (\Deleted).
    const char* item = AAction == isaAdd ? "+FLAGS" : (AAction == isaRemove ? "-FLAGS" : "FLAGS");
    command.Raw(AUidSet).Raw(item).Raw(ImapFlagListText(AFlags));
    return RunOk(command);
}

namespace {

// The COPYUID of a command's answer: in its tagged completion (COPY) or in an untagged
// OK before it (MOVE).
void ReadCopyUid(const TImapResult& AResult, TImapCopyUid* ACopied)
{
    // Null means that the caller does not want the mapping. An empty mapping after a successful
    // command means that the server gave no usable COPYUID, not that nothing was copied.
    if (!ACopied)
        return;
    *ACopied = {};
    if (!AResult.Ok())
        return;
    if (ParseImapCopyUid(AResult.Tagged.Code, *ACopied))
        return;
    for (const auto& response : AResult.Untagged)
        if (auto status = std::get_if<TImapStatusResponse>(&response))
            if (status->Status == istOk && ParseImapCopyUid(status->Code, *ACopied))
                return;
    *ACopied = {};
}

}

bool TVelImapClient::UidCopy(const std::string& AUidSet, const std::string& AMailbox, TImapCopyUid* ACopied)
{
    CheckUidSet(AUidSet);
    TImapCommand command("UID COPY");
    command.Raw(AUidSet).Mailbox(AMailbox);
    TImapResult result = Run(command);
    ReadCopyUid(result, ACopied);
    return result.Ok();
}

bool TVelImapClient::UidMove(const std::string& AUidSet, const std::string& AMailbox, TImapCopyUid* ACopied)
{
    CheckUidSet(AUidSet);
    // Cleared before the capability test, so a server without MOVE does not leave the mapping of
    // an earlier call in place. The fallback by copying is in MoveMessages.
    if (ACopied)
        *ACopied = {};
    if (!Supports("MOVE"))
        return false;
    TImapCommand command("UID MOVE");
    command.Raw(AUidSet).Mailbox(AMailbox);
    TImapResult result = Run(command);
    ReadCopyUid(result, ACopied);
    return result.Ok();
}

// Removes only messages that are both in the set and marked \Deleted, so they have to be marked
// first. Without UIDPLUS it returns false and sends nothing.
bool TVelImapClient::UidExpunge(const std::string& AUidSet)
{
    CheckUidSet(AUidSet);
    if (!Supports("UIDPLUS"))
        return false;
    TImapCommand command("UID EXPUNGE");
    command.Raw(AUidSet);
    return RunOk(command);
}

// Acts on every message marked \Deleted in the selected mailbox, whoever marked it.
bool TVelImapClient::Expunge()
{
    return RunOk(TImapCommand("EXPUNGE"));
}

// Marks the messages \Deleted and then expunges only them, with UID EXPUNGE or by a detour. False
// does not mean that nothing changed: if a step after the marking is refused, the marks may
// remain.
bool TVelImapClient::RemoveMessages(const std::string& AUidSet)
{
    CheckUidSet(AUidSet);
    // The fallback below must know every UID it removes: no "*" ranges.
    if (AUidSet.find('*') != std::string::npos)
        throw Core::EArgumentException(Core::FormatMessage("Invalid IMAP UID set: %s", {AUidSet}));
    if (!UidStore(AUidSet, isaAdd, imfDeleted))
        return false;
    if (Supports("UIDPLUS"))
        return UidExpunge(AUidSet);
    // Without UID EXPUNGE, EXPUNGE would also remove what other clients marked
    // \Deleted: unmark those for the moment and mark them again afterwards.
    std::vector<uint32_t> deleted;
    if (!UidSearchDeleted(deleted))
        return false;
    std::unordered_set<std::string> targets;
    // ExpandImapUidSet returns UIDs as text, so the numbers from the search are turned into text
    // for the comparison.
    for (auto& uid : ExpandImapUidSet(AUidSet))
        targets.insert(uid);
    // With 5 to be removed and 5 and 9 marked, foreign holds 9: it is unmarked, EXPUNGE removes 5,
    // and 9 is marked again. If the unmarking is refused, no EXPUNGE is sent, as it would take 9
    // along.
    std::vector<uint32_t> foreign;
    for (uint32_t uid : deleted)
        if (!targets.count(std::to_string(uid)))
            foreign.push_back(uid);
    std::string foreignSet = ImapUidSet(foreign);
    if (!foreign.empty() && !UidStore(foreignSet, isaRemove, imfDeleted))
        return false;
    bool expunged = Expunge();
    // Runs even when EXPUNGE was refused, since the foreign marks were taken off either way.
    if (!foreign.empty())
        UidStore(foreignSet, isaAdd, imfDeleted);
    return expunged;
}

// The originals are removed only after the copy succeeded, so a refused COPY leaves them in place.
// If the removal then fails, the result is false although the copies exist.
bool TVelImapClient::MoveMessages(const std::string& AUidSet, const std::string& AMailbox, TImapCopyUid* ACopied)
{
    if (Supports("MOVE"))
        return UidMove(AUidSet, AMailbox, ACopied);
    return UidCopy(AUidSet, AMailbox, ACopied) && RemoveMessages(AUidSet);
}

// Flags and date are optional and left out when empty, which leaves the choice to the server;
// their order on the line is fixed, and the message comes last.
bool TVelImapClient::AppendMessage(const std::string& AMailbox, TImapMessageFlags AFlags, Core::TDateTime AInternalDate,
    const std::string& AMessage, uint32_t* AAppendedUid)
{
    TImapCommand command("APPEND");
    command.Mailbox(AMailbox);
    if (AFlags)
        command.Raw(ImapFlagListText(AFlags));
    if (!AInternalDate.IsNone())
        command.Raw("\"" + ImapDateTimeText(AInternalDate) + "\"");
    command.Literal(AMessage);
    TImapResult result = Run(command);
    if (!result.Ok())
        return false;
    // In "APPENDUID 42 3955" the first number is the UIDVALIDITY, read only to get past it, and
    // 3955 is the new UID. Without a readable code the result is still true and the output stays
    // unwritten, so a caller should set it beforehand.
    if (AAppendedUid && result.Tagged.Code.Name == "APPENDUID") {
        TImapCursor cursor {result.Tagged.Code.Arguments, 0};
        try {
            ImapReadNumber(cursor);
            ImapExpectSpace(cursor);
            *AAppendedUid = ImapReadNumber(cursor);
        } catch (const EImapParseError&) {
        }
    }
    return true;
}

// Parses the stored lines anew on each call and gives 0 when none names a mod-sequence. The answer
// refers to the last command, so it has to be asked for before another one is run.
uint64_t TVelImapClient::HighestModSequenceFromLastResponse() const
{
    return ParseImapDelta(FLastLines).HighestModSequence;
}

namespace {

// What one response of a change query adds to its delta: a HIGHESTMODSEQ code, a changed
// message (FETCH with a UID) or vanished UIDs.
void AddToImapDelta(TImapDelta& ADelta, const TImapResponse& AResponse)
{
    // Only ever raises the value, because codes and messages come in no fixed order: 12, 30, 25
    // leaves 30.
    auto raise = [&](uint64_t AValue) { ADelta.HighestModSequence = std::max(ADelta.HighestModSequence, AValue); };
    auto readCode = [&](const TImapResponseCode& ACode) {
        uint64_t value = 0;
        if (ACode.Name == "HIGHESTMODSEQ" && ParseUnsigned(Core::Trim(ACode.Arguments), value))
            raise(value);
    };
    if (const auto* status = std::get_if<TImapStatusResponse>(&AResponse)) {
        readCode(status->Code);
    } else if (const auto* tagged = std::get_if<TImapTaggedResponse>(&AResponse)) {
        readCode(tagged->Code);
    } else if (const auto* fetch = std::get_if<TImapFetchResponse>(&AResponse)) {
        // A changed message is identified by its UID, so a FETCH with only a sequence number adds
        // nothing.
        if (!fetch->Uid)
            return;
        TImapChangedMessage message;
        message.Uid = std::to_string(*fetch->Uid);
        if (fetch->Flags)
            message.Flags = ImapFlagsFromList(*fetch->Flags);
        // A missing mod-sequence counts as 0, which cannot raise the highest value.
        message.ModSequence = fetch->ModSequence.value_or(0);
        raise(message.ModSequence);
        ADelta.Changed.push_back(std::move(message));
    } else if (const auto* vanished = std::get_if<TImapVanishedResponse>(&AResponse)) {
        // The ranges are written back as text so that ExpandImapUidSet applies its limits to them:
        // 3 to 5 and 9 become "3:5,9" and then 3, 4, 5 and 9. A star names no definite UID and is
        // left out.
        std::string set;
        for (const TImapSequenceRange& range : vanished->Uids) {
            if (range.FirstIsStar || range.LastIsStar)
                continue;
            if (!set.empty())
                set += ',';
            set += std::to_string(range.First);
            if (range.Last != range.First)
                set += ':' + std::to_string(range.Last);
        }
        for (auto& uid : ExpandImapUidSet(set)) {
            // Holds the limit across all VANISHED responses of one delta; ExpandImapUidSet bounds
            // only a single call.
            if (ADelta.VanishedUids.size() >= MaxExpandedImapUids)
                break;
            ADelta.VanishedUids.push_back(std::move(uid));
        }
    }
}

}

// Available separates an empty delta, meaning that nothing changed, from no usable answer. When
// the server has neither extension or refuses the query, the delta is empty, Available is not set
// and the result is false.
bool TVelImapClient::ReadChangedSince(uint64_t AModSequence, TImapDelta& ADelta)
{
    ADelta = {};
    bool qresync = Supports("QRESYNC");
    if (!Supports("CONDSTORE") && !qresync)
        return false;
    // The first query after a long time (or ever) answers with one FETCH per message of
    // the mailbox: its changes are taken into the delta as they stream, not kept as
    // responses first; what the delta holds of each counts against the answer's bound.
    auto query = [&](const std::string& AItems) {
        // Each attempt starts afresh, as a refused first query may have left changes in the delta.
        ADelta = {};
        TImapCommand command("UID FETCH");
        command.Raw(AItems);
        TImapSession& session = Session();
        TImapPendingCommand pending = session.Begin(command);
        TImapResult result = session.Finish(pending, {}, [&](TImapResponse& AResponse, size_t) {
            if (!std::holds_alternative<TImapFetchResponse>(AResponse)
                && !std::holds_alternative<TImapVanishedResponse>(AResponse))
                return iufKeep;
            AddToImapDelta(ADelta, AResponse);
            return iufTaken;
        });
        // Adds what the callback did not take, such as an untagged HIGHESTMODSEQ code or responses
        // that arrived while Begin was still sending.
        for (const TImapResponse& response : result.Untagged)
            AddToImapDelta(ADelta, response);
        // The HIGHESTMODSEQ code may stand in the tagged line, which is not among the untagged
        // responses.
        AddToImapDelta(ADelta, TImapResponse(result.Tagged));
        FLastLines = ReplyLines(result);
        FLastText = result.Tagged.Text;
        return result.Ok();
    };
    // The parenthesis stays open for the optional word: for 715 with QRESYNC the line reads UID
    // FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 715 VANISHED).
    std::string items = "1:* (UID FLAGS MODSEQ) (CHANGEDSINCE " + std::to_string(AModSequence);
    bool ok = query(items + (qresync ? " VANISHED)" : ")"));
    // VANISHED needs QRESYNC to be enabled, not just announced. A server that refuses it is asked
    // again for the changes alone, so such a delta cannot be relied on to name removed messages.
    if (!ok && qresync)
        ok = query(items + ")");
    if (ok)
        ADelta.Available = true;
    else
        ADelta = {};
    return ok;
}

// Sends IDLE and awaits the "+", reads lines until a change, the stop event or the time-out, then
// sends DONE and reads up to the tagged line. True means that a change was reported; a time-out, a
// stop and a server without IDLE give false.
bool TVelImapClient::IdleWait(TImapStopEvent* AStopEvent, int AMaximumWaitMs)
{
    if (!Supports("IDLE") || !AStopEvent)
        return false;
    TImapSession& session = Session();
    // Written by hand because the tagged reply to IDLE comes only after DONE, so a normal command
    // would wait for it in vain. The tag is kept to recognise that reply at the end.
    std::string tag = session.NextTag();
    session.WriteLine(tag + " IDLE");
    if (!session.WaitForResponse(10'000))
        return false;
    // The wait reads lines as they come (RFC 2177 §3): what a line says is taken from
    // its text, so a line the parser would refuse does not end the wait.
    std::string raw = session.ReadRawResponse();
    if (!Core::TrimLeft(raw).starts_with("+"))
        return false;

    using TClock = std::chrono::steady_clock;
    // The steady clock does not jump when the system time is set, so the wait keeps its length.
    const auto started = TClock::now();
    auto due = [&] {
        return AStopEvent->IsSet() || TClock::now() - started >= std::chrono::milliseconds(AMaximumWaitMs);
    };
    // A transport that cannot wait briefly blocks in its read: a watcher then ends that
    // read by shutting the connection down once the stop event or the time-out is due.
    struct TWatch {
        // Guards the three flags below, which both threads use.
        std::mutex Mutex;
        std::condition_variable Wake;
        // True only around the blocking read. At other moments the watcher must not cut the
        // connection, because DONE still has to go out over it.
        bool InRead = false;
        // Tells the handler below that the read failed because of the watcher and not because of
        // the network.
        bool Fired = false;
        bool Finished = false;
    } watch;
    std::thread watcher([&] {
        std::unique_lock lock(watch.Mutex);
        while (!watch.Finished) {
            if (watch.InRead && due()) {
                watch.Fired = true;
                session.Transport().Shutdown();
                return;
            }
            // Nothing signals this condition when the stop event is set or the time is up, so the
            // watcher looks again every 50 ms. The mutex is free while it sleeps.
            watch.Wake.wait_for(lock, std::chrono::milliseconds(50));
        }
    });
    // Has to run on every way out from here on: destroying a joinable std::thread ends the
    // program, and the watcher uses locals of this call.
    auto stopWatcher = [&] {
        {
            std::lock_guard lock(watch.Mutex);
            watch.Finished = true;
        }
        watch.Wake.notify_all();
        if (watcher.joinable())
            watcher.join();
    };

    bool changed = false;
    try {
        for (;;) {
            if (due())
                break;
            // Short waits let the loop return to due, so a stop is noticed after about 250 ms when
            // the transport can wait that briefly.
            if (!session.WaitForResponse(250))
                continue;
            {
                std::lock_guard lock(watch.Mutex);
                watch.InRead = true;
            }
            bool timedOut = false;
            try {
                raw = session.ReadRawResponse();
            } catch (const EImapTimeout&) {
                // A read that timed out is no failure of the wait; due decides in the next round
                // whether to go on.
                timedOut = true;
            }
            {
                std::lock_guard lock(watch.Mutex);
                watch.InRead = false;
            }
            if (timedOut)
                continue;
            bool change = false;
            // "* 23 EXISTS" ends the wait, while a sign of life such as "* OK Still here" does
            // not. The leading blank asks for the start of a word.
            for (const char* word : {" EXISTS", " EXPUNGE", " FETCH", " VANISHED"})
                change = change || Core::AsciiFindIgnoreCase(raw, word) != std::string::npos;
            if (change) {
                changed = true;
                break;
            }
        }
    } catch (const Core::Exception&) {
        bool fired;
        {
            std::lock_guard lock(watch.Mutex);
            fired = watch.Fired;
        }
        stopWatcher();
        // A cancel by the user also ends the read with an exception and is passed on, whereas a
        // shutdown by the watcher is an ordinary end of the wait.
        if (fired && !session.Cancelled()) {
            // The connection was ended to stop the wait; the caller closes it.
            session.MarkBroken();
            return false;
        }
        throw;
    }
    // The watcher is joined before DONE is written, so no second thread can touch the connection
    // while IDLE is being ended.
    stopWatcher();

    session.WriteLine("DONE");
    // What is left of IDLE is read up to its tagged reply, as the next command would otherwise
    // meet these lines. Five seconds of silence end the loop too.
    while (session.WaitForResponse(5'000)) {
        try {
            raw = session.ReadRawResponse();
        } catch (const EImapTimeout&) {
            break;
        }
        // The blank after the tag keeps "A1" from matching a line that begins with "A12".
        if (Core::AsciiStartsWithIgnoreCase(raw, tag + " "))
            break;
    }
    return changed;
}

// For the line "* 5 FETCH (UID 42 FLAGS ())" and the keyword "UID" this gives "42". The first
// occurrence counts, and the token ends at a blank, ')' or ']'. A missing keyword and one with
// nothing after it both give an empty string.
std::string ImapTokenAfter(std::string_view ALine, std::string_view AKeyword)
{
    size_t position = Core::AsciiFindIgnoreCase(ALine, AKeyword);
    if (position == std::string_view::npos)
        return {};
    size_t i = position + AKeyword.size();
    while (i < ALine.size() && (ALine[i] == ' ' || ALine[i] == '('))
        ++i;
    size_t start = i;
    while (i < ALine.size() && ALine[i] != ' ' && ALine[i] != ')' && ALine[i] != ']')
        ++i;
    return std::string(ALine.substr(start, i - start));
}

// Works on a raw line without the parser. A line without a flag list gives 0, just like one with
// an empty list.
TImapMessageFlags ParseImapFlags(std::string_view ALine)
{
    size_t open = Core::AsciiFindIgnoreCase(ALine, "FLAGS (");
    if (open == std::string_view::npos)
        return 0;
    size_t close = ALine.find(')', open);
    if (close == std::string_view::npos)
        return 0;
    // The 7 is the length of "FLAGS (", so inner is the text between the parentheses. It is put in
    // upper case because flag names ignore case.
    std::string inner = Core::AsciiUpperCase(ALine.substr(open + 7, close - open - 7));
    TImapMessageFlags flags = 0;
    if (inner.find("\\SEEN") != std::string::npos)
        flags |= imfSeen;
    if (inner.find("\\FLAGGED") != std::string::npos)
        flags |= imfFlagged;
    if (inner.find("\\ANSWERED") != std::string::npos)
        flags |= imfAnswered;
    if (inner.find("\\DELETED") != std::string::npos)
        flags |= imfDeleted;
    if (inner.find("\\DRAFT") != std::string::npos)
        flags |= imfDraft;
    if (inner.find("\\RECENT") != std::string::npos)
        flags |= imfRecent;
    return flags;
}

// "1,4:6" gives "1", "4", "5", "6". An item that is no number, holds a star, runs downwards or
// spans more than 1,000,000 steps is skipped while the others still count, and the result stops at
// MaxExpandedImapUids.
std::vector<std::string> ExpandImapUidSet(std::string_view AText)
{
    std::vector<std::string> uids;
    size_t start = 0;
    // A start equal to the size is still valid for substr: it is the empty item after a trailing
    // comma, which ParseUnsigned refuses.
    while (start <= AText.size() && uids.size() < MaxExpandedImapUids) {
        size_t comma = AText.find(',', start);
        std::string_view item = Core::Trim(AText.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        size_t colon = item.find(':');
        uint64_t low = 0;
        uint64_t high = 0;
        if (colon == std::string_view::npos) {
            if (ParseUnsigned(item, low))
                uids.push_back(std::to_string(low));
        } else if (item.find(':', colon + 1) == std::string_view::npos && ParseUnsigned(item.substr(0, colon), low)
            && ParseUnsigned(item.substr(colon + 1), high) && low <= high && high - low <= 1'000'000) {
            for (uint64_t uid = low; uid <= high && uids.size() < MaxExpandedImapUids; ++uid)
                uids.push_back(std::to_string(uid));
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return uids;
}

TImapDelta ParseImapDelta(const std::vector<std::string>& ALines)
{
    // Each line is read by the response parser, so that a keyword such as "$druid7",
    // "fluid" or "$HIGHESTMODSEQ" in a flag list is a flag and nothing else. A line the
    // parser refuses tells nothing.
    TImapDelta delta;
    for (const std::string& line : ALines) {
        TImapResponse response;
        try {
            response = ParseImapResponse(line);
        } catch (const EImapParseError&) {
            continue;
        }
        AddToImapDelta(delta, response);
    }
    return delta;
}

// Compares whole names without regard to case. Keywords and other flags without a bit of their own
// are left out, so the full list cannot be rebuilt from the result.
TImapMessageFlags ImapFlagsFromList(const std::vector<std::string>& AFlags)
{
    TImapMessageFlags flags = 0;
    for (const auto& flag : AFlags) {
        if (Core::AsciiEqualsIgnoreCase(flag, "\\Seen"))
            flags |= imfSeen;
        else if (Core::AsciiEqualsIgnoreCase(flag, "\\Flagged"))
            flags |= imfFlagged;
        else if (Core::AsciiEqualsIgnoreCase(flag, "\\Answered"))
            flags |= imfAnswered;
        else if (Core::AsciiEqualsIgnoreCase(flag, "\\Deleted"))
            flags |= imfDeleted;
        else if (Core::AsciiEqualsIgnoreCase(flag, "\\Draft"))
            flags |= imfDraft;
        else if (Core::AsciiEqualsIgnoreCase(flag, "\\Recent"))
            flags |= imfRecent;
    }
    return flags;
}

// Writes the names in a fixed order, whatever the bits came from: imfDeleted and imfSeen give
// "(\Seen \Deleted)". No flags give "()", which clears the flags when UidStore replaces them.
std::string ImapFlagListText(TImapMessageFlags AFlags)
{
    std::string out;
    auto add = [&](TImapMessageFlag AFlag, const char* AName) {
        if (AFlags & AFlag) {
            if (!out.empty())
                out += ' ';
            out += AName;
        }
    };
    add(imfSeen, "\\Seen");
    add(imfAnswered, "\\Answered");
    add(imfFlagged, "\\Flagged");
    add(imfDeleted, "\\Deleted");
    add(imfDraft, "\\Draft");
    // \Recent cannot be stored (RFC 3501 §2.3.2).
    return "(" + out + ")";
}

}
