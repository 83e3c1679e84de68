#pragma once

// Import of one IMAP message into the store: the raw message (BODY.PEEK[]) is parsed
// as MIME (RFC 2045-2049 with GMime), its texts repaired where a wrong charset label
// garbled them, its ids derived stably from the server's names, and its attachment
// parts written as files below the account's attachment root through the attachment
// envelope. Also the removal of a cached IMAP message with its files and the parsing
// of INTERNALDATE texts.
//
// Attachment files: <root>/<message id>/<index as 4 digits>-<file name>, where the file
// name is cut to ImapMaxAttachmentFileNameBytes (keeping its extension), so that no
// name the server sends can make the file impossible to create.

#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Domain/MailEntities.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {
class IMailRepository;
}

namespace Velmora::Infrastructure {

class TVelImapClient;
struct TImapPendingCommand;
struct TImapRunContext;

// One leaf part of a parsed message, in the order of the MIME tree (depth first).
struct TImapMimePart {
    std::string ContentType; // "type/subtype", lower case
    std::string Disposition; // "inline", "attachment" or empty
    std::string FileName;    // decoded (RFC 2047/2231), empty when none
    std::string ContentId;   // as in the header, angle brackets included
    bool IsAttachment = false;
    // Decoded content bytes (attachments) or the UTF-8 text (text parts).
    std::string Content;
};

struct TImapParsedMessage {
    std::string MessageId; // the Message-ID header, trimmed
    std::string FromName;
    std::string FromAddress;
    std::string ToAddresses;
    std::string CcAddresses;
    // Only a file kept by its sender holds Bcc (the .eml import reads it).
    std::string BccAddresses;
    std::string Subject;
    std::string References;
    std::string InReplyTo;
    Core::TDateTime DateUtc; // none without a usable Date header
    std::vector<TImapMimePart> Parts;

    int AttachmentCount() const;
};

// Parses the bytes of a message. Bytes the MIME parser refuses (a first line that is a
// continuation or no header field, text without header, random bytes) are read as a
// lenient reader does: the header fields up to the first line that is none, the rest
// as a plain body; without any field an empty subject and the bytes as the body. False
// only when there is nothing to read (no bytes but blanks).
bool ParseImapMessage(std::string_view ABytes, TImapParsedMessage& AMessage);

std::string ImapHtmlBody(const TImapParsedMessage& AMessage);
// The plain body; without one the text of the HTML body.
std::string ImapPlainBody(const TImapParsedMessage& AMessage);
// A is the text as its charset label decoded it, B the windows-1252 reading; both are
// repaired, and B wins only with strictly fewer lost characters.
std::string PreferBetterDecodedText(std::string_view A, std::string_view B);
// The bytes with every charset label turned into windows-1252; false when nothing changed.
bool ReparseAsWindows1252(std::string_view ABytes, std::string& ARewritten);
std::string ImapConversationKey(const TImapParsedMessage& AMessage);
// An INTERNALDATE ("17-Jul-1996 02:44:25 -0700", RFC 9051 §9 date-time), optionally
// with the word INTERNALDATE and quotes around it, or an RFC 5322 date; UTC, none
// when it does not parse.
Core::TDateTime ParseImapInternalDate(std::string_view AText);

// Longest file name part of an attachment file, in bytes.
inline constexpr size_t ImapMaxAttachmentFileNameBytes = 120;
// The record's file name: trimmed, "Anlage-<i+1>" when blank, characters that file
// names may not hold replaced by "_".
std::string ImapAttachmentFileName(std::string_view AName, int AIndex);
// The name of the file on disk: the record's name cut to the safe length at a UTF-8
// character boundary, its extension (up to 16 bytes) kept.
std::string ShortenAttachmentFileName(std::string_view AName, size_t AMaximumBytes = ImapMaxAttachmentFileNameBytes);

void SaveImapAttachments(Application::IMailRepository& AMails, const TImapParsedMessage& AMessage,
    const std::string& AAttachmentRoot, const Core::TEntityId& AMessageId);
void RefreshImapAttachments(Application::IMailRepository& AMails, const TImapParsedMessage& AMessage,
    const std::string& AAttachmentRoot, const Core::TEntityId& AMessageId);
// Deletes the message's attachment files inside the root, its folder when empty, then
// the cached message. A file inside the root that cannot be deleted raises EInOutError.
void DeleteCachedImapMessage(
    Application::IMailRepository& AMails, const std::string& AAttachmentRoot, const Core::TEntityId& AMessageId);
// As DeleteCachedImapMessage for a message the server no longer lists in AFolderId's
// mailbox, unless a change of it is queued in a store that tells (the user changed it
// after the run read the queue): false when it stays.
bool DeleteGoneImapMessage(Application::IMailRepository& AMails, const std::string& AAttachmentRoot,
    const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId);

// What the import makes of a message's bytes before anything of the run is needed: the
// parse, the texts repaired and chosen between the labelled and the windows-1252 reading,
// the preview and the conversation key. Made on any thread (ImapFetchAhead.h).
struct TImapPreparedMessage {
    std::string Raw;
    // False when there was nothing to read (ParseImapMessage).
    bool Readable = false;
    TImapParsedMessage Parsed;
    std::string FromName;
    std::string ToAddresses;
    std::string CcAddresses;
    std::string Subject;
    std::string BodyHtml;
    std::string BodyText;
    std::string Preview;
    std::string ConversationKey;
};
void PrepareImapMessage(std::string ARaw, TImapPreparedMessage& AMessage);

// What one UID FETCH of (UID FLAGS INTERNALDATE BODY.PEEK[]) brought for a message; the
// fetch ahead prepares the message too (then Prepared holds the bytes, Raw is empty).
struct TImapFetchedMessage {
    std::string Raw;
    bool HasFlags = false;
    uint8_t Flags = 0; // TImapMessageFlags
    std::string InternalDate;
    std::shared_ptr<TImapPreparedMessage> Prepared;
    // The announced size of a body beyond the reader's cap, whose bytes were passed
    // over (TImapResponseReader); 0 otherwise.
    uint64_t OversizedBytes = 0;
};

// Most messages and bytes that one fetch of several messages asks for.
inline constexpr size_t ImapFetchBatchMessages = 50;
inline constexpr uint64_t ImapFetchBatchBytes = 8 * 1024 * 1024;
// Most messages whose sizes one fetch asks for ahead of their batches; their UID set
// stays under 5000 octets even when no two UIDs are neighbours (servers are asked to
// take command lines of 8000).
inline constexpr size_t ImapSizeBatchMessages = 500;

// Body, flags and INTERNALDATE of several UIDs of the selected mailbox in one command
// (BODY.PEEK[] leaves \Seen alone); a UID the server does not answer for is absent, one
// whose body was beyond the reader's cap is present with OversizedBytes and no body.
// False when the server refused the command.
bool FetchImapMessages(
    TVelImapClient& AClient, const std::vector<uint32_t>& AUids, std::map<uint32_t, TImapFetchedMessage>& AMessages);
// FetchImapMessages in two steps (TVelImapClient::BeginUidFetch and FinishUidFetch):
// the command is written by the first, its answer read by the second.
void BeginFetchImapMessages(TVelImapClient& AClient, const std::vector<uint32_t>& AUids, TImapPendingCommand& APending);
bool FinishFetchImapMessages(TVelImapClient& AClient, const std::vector<uint32_t>& AUids, TImapPendingCommand& APending,
    std::map<uint32_t, TImapFetchedMessage>& AMessages);
// RFC822.SIZE of several UIDs in one command; false when refused.
bool FetchImapMessageSizes(TVelImapClient& AClient, const std::vector<uint32_t>& AUids, std::map<uint32_t, uint64_t>& ASizes);

// Imports the UID of the selected mailbox into the folder; false when the message could
// not be fetched or held nothing to read (the run then keeps the folder's state before
// that UID, so that the next run tries it again). ANew tells whether it was new to the store.
// With APrefetched the message's data comes from an earlier fetch of several messages,
// otherwise it is fetched here, one command per item; its raw message is taken over.
bool ImportImapMessage(TImapRunContext& ARun, const Domain::TMailFolder& AFolder, const std::string& ARemoteName,
    uint32_t AUid, bool& ANew, TImapFetchedMessage* APrefetched = nullptr);

}
