#pragma once

// Records of mail: accounts with their server settings, folders, messages, attachments,
// pending mail operations and automatic-reply settings.
//
// Conventions shared by every record of the domain:
// - Plain values: copying a record copies its texts and lists; a record a repository
//   returns belongs to the caller. The records carry no behaviour.
// - Identifiers are TEntityId texts in canonical form; the empty text means none.
// - An empty text means "not set". Integers are 32-bit unless marked 64-bit.
// - Fields ending in Utc hold UTC; a none TDateTime means no date.
// - Colours are 32-bit ARGB, alpha in the top byte (0xFF3399FF).
// - Lists inside text fields separate their items with ";".
// - A stored field lives in the column of the same name in lower case with underscores
//   (FromAddress in from_address); the few exceptions are named at the field.

#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Domain/Types.h"

#include <cstdint>
#include <string>

namespace Velmora::Domain {

// One mail account of the profile (table accounts).
struct TMailAccount {
    Core::TEntityId Id;
    std::string DisplayName;
    std::string EmailAddress;
    // "exchange" (Exchange Web Services), "office365" (Microsoft Graph), "imap" (IMAP and
    // SMTP, optionally CalDAV and CardDAV) or "local" (local folders, never synchronised).
    std::string Provider;
    bool IsDefault = false;
    // Disabled accounts are skipped by synchronisation and push notifications.
    bool IsEnabled = false;
    // Position in the navigation, ascending.
    int32_t SortOrder = 0;

    bool operator==(const TMailAccount&) const = default;
};

// Server and sign-in settings of an account (table account_settings, one row per account,
// removed with it). The defaults are those a new row receives.
struct TMailAccountSettings {
    Core::TEntityId AccountId;
    // IMAP host name; for Microsoft 365 accounts the Graph service root address.
    std::string IncomingHost;
    int32_t IncomingPort = 993;
    // "tls", "starttls" or "none".
    std::string IncomingSecurity = "tls";
    // Empty: the Exchange client signs in with the account's address.
    std::string IncomingUser;
    std::string OutgoingHost;
    int32_t OutgoingPort = 587;
    // "starttls", "tls" or "none".
    std::string OutgoingSecurity = "starttls";
    std::string OutgoingUser;
    // Key of the account's password in the credential vault ("velmora-account:<id>", or
    // "velmora-session-account:<id>" for a secret kept only for the session); the OAuth
    // token document lies under this key followed by ":oauth2". Empty: no secret is kept.
    std::string CredentialKey;
    // "password" or "oauth2".
    std::string AuthMode = "password";
    // "microsoft", "microsoft_graph", "google", "exchange_hybrid" or "exchange_adfs";
    // empty for password accounts.
    std::string OAuthProvider;
    // Empty: the provider's built-in client.
    std::string OAuthClientId;
    std::string OAuthTenant = "common";
    // Base address of the federation server for "exchange_adfs".
    std::string OAuthAuthority;
    // Resource requested for "exchange_hybrid" and "exchange_adfs" tokens.
    std::string OAuthResource;
    // Empty: no calendar or address-book synchronisation.
    std::string CalDavUrl;
    std::string CardDavUrl;
    std::string DavUser;
    // State of the DAV collections, owned by the DAV synchronizer.
    std::string DavSyncState;
    // The own names of the account's DAV address books and task lists as the last run
    // listed them (the display name, else the collection URL's last path segment), one a
    // line; filled by the DAV synchronizer, never translated.
    std::string DavAddressBookNames;
    std::string DavTaskListNames;
    // Synchronisation window in days; 0 means everything.
    int32_t SyncDays = 90;
    // Largest number of messages fetched per folder and run.
    int32_t SyncLimit = 250;

    bool operator==(const TMailAccountSettings&) const = default;
};

// A mail folder of an account (table folders).
struct TMailFolder {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    // Empty for a top-level folder.
    Core::TEntityId ParentId;
    std::string DisplayName;
    // Column folder_kind.
    TMailFolderKind Kind = mfkCustom;
    // Empty for a folder that exists only locally.
    std::string ServerId;
    // Per-folder synchronisation state: "key:value" entries joined by "|". The entry
    // "navigation-hidden:1" hides the folder from the navigation; an entry "ews-content:"
    // records that a shared folder's content was fetched once.
    std::string SyncToken;
    // Position among its siblings, ascending.
    int32_t SortOrder = 0;
    int32_t UnreadCount = 0;

    bool operator==(const TMailFolder&) const = default;
};

// One message, received, drafted or queued for sending (table messages).
struct TMailMessage {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    Core::TEntityId FolderId;
    // Shared by the messages of one conversation; the store refuses a message without it.
    Core::TEntityId ConversationId;
    // The Message-ID header value; assigned when a composed message is prepared for sending.
    std::string InternetMessageId;
    // The threading headers (In-Reply-To and References): the Message-ID the message
    // answers, and the ids of its thread separated by blanks, oldest first.
    std::string InReplyTo;
    std::string References;
    // Empty for local messages and messages not yet sent.
    std::string ServerId;
    std::string FromName;
    std::string FromAddress;
    // Recipients separated by ";" (readers also accept "," between complete addresses);
    // each is a bare address or a display name, possibly quoted, followed by the address
    // in angle brackets.
    std::string ToAddresses;
    std::string CcAddresses;
    std::string BccAddresses;
    std::string Subject;
    // Plain-text preview; synchronizers write at most 240 characters.
    std::string Preview;
    std::string BodyText;
    std::string BodyHtml;
    TMailBodyKind BodyKind = mbkPlainText;
    // Outlook message class kept for Outlook file import and export ("IPM.Note").
    std::string NativeMessageClass;
    // Further Outlook properties kept for export; opaque to the store.
    std::string NativePropertiesJson;
    // None for drafts and unsent mail.
    Core::TDateTime ReceivedUtc;
    Core::TDateTime SentUtc;
    bool IsRead = false;
    bool IsFlagged = false;
    bool HasReminder = false;
    bool HasAttachments = false;
    TMailPriority Priority = mpNormal;
    TMeetingMessageKind MeetingKind = mmkNone;
    TMailSendState SendState = mssNone;
    // Last send or preparation error shown to the user.
    std::string LastError;
    bool RequestDeliveryReceipt = false;
    bool RequestReadReceipt = false;
    std::string ReplyToAddress;
    // Delayed delivery: the outbox sends the message only after this time.
    Core::TDateTime DeferredUntilUtc;
    TMailSecurityMode SecurityMode = msmNone;

    // List columns, computed when a message list is read and never stored. Records read
    // with full bodies leave them empty or 0.
    int64_t SummarySizeBytes = 0;
    std::string SummaryCategoryText;
    uint32_t SummaryCategoryColor = 0;
    Core::TDateTime SummaryEffectiveDateUtc;
    std::string SummarySenderPhotoPath;
    std::string SummarySenderPhotoVersion;

    bool operator==(const TMailMessage&) const = default;
};

// One attachment of a message (table attachments).
struct TMailAttachment {
    Core::TEntityId Id;
    Core::TEntityId MessageId;
    std::string FileName;
    std::string ContentType = "application/octet-stream";
    // Content-ID of an inline part, referenced from the HTML body as "cid:".
    std::string ContentId;
    int64_t SizeBytes = 0;
    bool IsInline = false;
    // File below the account's attachment folder that holds the content, possibly in the
    // attachment envelope; empty while the content is not downloaded.
    std::string LocalPath;

    bool operator==(const TMailAttachment&) const = default;
};

// A local mail change still to be applied on the server (table mail_operations).
struct TMailOperation {
    Core::TEntityId Id;
    // The message; for folder operations the folder.
    Core::TEntityId MessageId;
    Core::TEntityId AccountId;
    // Folder the message was in when the change was made (for folder operations the
    // folder or its old parent).
    Core::TEntityId SourceFolderId;
    // Destination of a move or copy.
    Core::TEntityId TargetFolderId;
    // Server identifier of the message or folder at the time of the change.
    std::string MessageServerId;
    // Column operation_kind.
    TMailOperationKind Kind = mokSetRead;
    // New read or flag state.
    bool BoolValue = false;
    // The new category list, the new folder name, a server identifier kept for a move
    // out of a folder that is being removed, or for a folder's deletion the folder's sync
    // state when it was deleted.
    std::string TextValue;
    // The message's Message-ID when the change was queued, to find it on the server by
    // where its server identifier no longer names it (a move whose answer was lost).
    std::string InternetMessageId;
    // For a move that went out to the server: what the run read just before sending it
    // (the target's UIDVALIDITY and UIDNEXT, the message's size and Message-ID there, as
    // written by the synchronizer), so that a later run can tell from what the server
    // holds whether the move was carried out. Empty while the move was never sent.
    std::string SentMark;
    int32_t AttemptCount = 0;
    std::string LastError;

    bool operator==(const TMailOperation&) const = default;
};

// The out-of-office state of a mailbox, read from and written to the server; not stored.
struct TAutomaticReplySettings {
    bool Enabled = false;
    // On only between StartUtc and EndUtc.
    bool Scheduled = false;
    Core::TDateTime StartUtc;
    Core::TDateTime EndUtc;
    // HTML replies to senders inside and outside the organisation.
    std::string InternalMessage;
    std::string ExternalMessage;
    // "none", "contactsOnly" or "all".
    std::string ExternalAudience = "none";

    bool operator==(const TAutomaticReplySettings&) const = default;
};

}
