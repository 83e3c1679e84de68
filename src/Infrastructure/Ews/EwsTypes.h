#pragma once

// Records and enumerations that the Exchange client hands to the synchronizer, the
// transport, the provider session and the push workers.

#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

// The sign-in scheme learned for one server host.
enum TEwsPasswordAuthenticationStrategy : uint8_t {
    epasAutomatic,
    // Integrated sign-in: Kerberos (Negotiate) with the ticket cache's principal.
    epasWindowsIntegrated,
    // User name and password answer the server's NTLM or Digest challenge.
    epasStoredCredentials,
    epasBasic,
    epasAnonymous,
};

enum TEwsFolderAccessState : uint8_t { efasAccessible, efasAccessDenied, efasMissing, efasIndeterminate };

enum TEwsSyncChangeKind : uint8_t { esckCreate, esckUpdate, esckDelete, esckReadFlagChange };

struct TEwsFolderSummary {
    // The distinguished name asked for; empty for folders found in a hierarchy.
    std::string DistinguishedId;
    std::string ServerId;
    std::string ParentServerId;
    std::string DisplayName;
    // Filled only by the mail and public hierarchies.
    std::string FolderClass;
    int32_t TotalCount = 0;
    int32_t UnreadCount = 0;
    // Filled only by the hierarchies (extended property 0x10F4).
    bool IsHidden = false;
    bool EffectiveRightsKnown = false;
    bool CanCreateContents = false;
    bool CanCreateHierarchy = false;
    bool CanDelete = false;
    bool CanModify = false;
    bool CanRead = false;
    bool CanViewPrivateItems = false;

    bool operator==(const TEwsFolderSummary&) const = default;
};

struct TEwsFolderHierarchyPage {
    std::vector<TEwsFolderSummary> Folders;
    bool IncludesLastItemInRange = false;
    int32_t NextOffset = 0;
};

struct TEwsSharedMailbox {
    std::string DisplayName;
    // Trimmed, lower case.
    std::string SmtpAddress;

    bool operator==(const TEwsSharedMailbox&) const = default;
};

// One navigation shortcut of Outlook's calendar list: a hidden associated item of the
// mailbox's "Common Views" folder (its MAPI properties in brackets).
struct TEwsSharedCalendarShortcut {
    // The subject, else the normalised subject (0x0E1D).
    std::string DisplayName;
    // The navigation group (0x6851).
    std::string GroupName;
    // The owner's legacy distinguished name from the address-book entry id (0x6854);
    // empty when the entry id holds none.
    std::string OwnerLegacyDn;
    int32_t WlinkType = 0; // 0x6849
    int32_t Section = 0;   // 0x6852; 3 is the section of other people's calendars
    int32_t Flags = 0;     // 0x684A

    bool operator==(const TEwsSharedCalendarShortcut&) const = default;
};

struct TEwsAutodiscoverSettings {
    // Always "https://" when returned.
    std::string EwsUrl;
    // Delegate mailboxes without duplicates.
    std::vector<TEwsSharedMailbox> SharedMailboxes;
};

struct TEwsSyncChange {
    TEwsSyncChangeKind Kind = esckCreate;
    // Item id; folder id for hierarchy changes.
    std::string ServerId;
    // Meaningful only when HasReadState.
    bool IsRead = false;
    bool HasReadState = false;

    bool operator==(const TEwsSyncChange&) const = default;
};

struct TEwsSyncResult {
    std::vector<TEwsSyncChange> Changes;
    std::string SyncState;
    bool IncludesLastItemInRange = false;
};

struct TEwsPullSubscription {
    std::string Id;
    // The position after the last events fetched; GetPullEvents moves it.
    std::string Watermark;
};

struct TEwsAttachmentData {
    std::string ServerId;
    // LocalPath stays empty.
    Domain::TMailAttachment Attachment;
    // The decoded content; empty when the server sent none.
    std::string Content;
};

struct TEwsMailItem {
    Domain::TMailMessage Message;
    // Trimmed, without empties or case-insensitive duplicates, in server order.
    std::vector<std::string> Categories;
    // Empty when the message was rebuilt from the local copy.
    std::vector<TEwsAttachmentData> Attachments;
};

// What the server listed during one paging call.
struct TEwsMessageWindow {
    std::vector<std::string> ServerIds;
    bool IncludesLastItemInRange = false;
    // The smallest positive received time among the listed items; none when none had one.
    Core::TDateTime OldestReceivedUtc;
};

// Answers the locally stored copy of a message by its local id; false forces a full read.
using TEwsCachedMessageLookup = std::function<bool(const Core::TEntityId& AMessageId, Domain::TMailMessage& AMessage)>;

// One file attachment of a PIM item as the server lists it.
struct TEwsPimAttachmentData {
    Domain::TOutlookItemAttachment Attachment;
    // Empty in a listing; the content is fetched separately.
    std::string Content;
};

// True only when the effective rights are known and allow creating items and modifying.
bool CanWriteFolder(const TEwsFolderSummary& ASummary);

}
