#pragma once

// Outlook files into the store without Outlook: a message file (.msg) or template (.oft),
// read as the compound file [MS-OXMSG] describes (CompoundFile.h), and a personal folders
// file (.pst), read through libpff. Both come down to the same MAPI properties, so one
// mapping turns an item of either into a message of the store, and one walk brings a
// folder tree in.
//
// What an item gives: subject, sender (the SMTP address of an Exchange sender), the
// recipients (from the recipient table, else the display properties), the delivery and
// submit times (UTC in the files), read state, flag, importance, both bodies (the HTML in
// the code page the item names; a body kept only as compressed RTF gives the HTML it
// encapsulates, or its text), the Internet message id, the conversation key, the
// user-defined fields (named properties of the public-strings set, as the JSON text of
// NativePropertiesJson) and the attachments stored by value. Items whose class is not
// "IPM.Note..." or "REPORT.IPM.Note..." are passed over; an embedded message among the
// attachments is stored as an Internet message file (.eml, message/rfc822) of its own
// with its attachments; OLE objects are not stored.

#include "Application/MessageFiles.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

inline constexpr std::string_view OutlookImportUnsupportedText = "Unterstützt werden Outlook-MSG-, OFT- und PST-Dateien.";

// One attachment of an item; its content is read when it is stored, and reading may fail.
struct TOutlookAttachmentRecord {
    std::string FileName;
    std::string ContentType;
    std::string ContentId;
    std::function<std::string()> Content;
};

// One user-defined field: Outlook's type number (1 text, 3 number, 5 date, 6 yes/no,
// 20 integer) and the value as text.
struct TOutlookUserProperty {
    std::string Name;
    int32_t Type = 1;
    std::string Value;
};

// What the import takes from one item.
struct TOutlookItemRecord {
    std::string MessageClass;
    std::string Subject;
    std::string SenderName;
    std::string SenderAddress;
    std::string ToAddresses;
    std::string CcAddresses;
    std::string BccAddresses;
    std::string Body;
    std::string Html;
    std::string InternetMessageId;
    Core::TDateTime ReceivedUtc;
    Core::TDateTime SentUtc;
    bool IsRead = true;
    bool IsFlagged = false;
    int32_t Importance = 1;
    std::string ConversationKey;
    std::vector<TOutlookUserProperty> UserProperties;
    // Outlook's categories of the item (the "Keywords" of the public strings).
    std::vector<std::string> Categories;
    std::vector<TOutlookAttachmentRecord> Attachments;
};

// A folder of a data file: its name, its items (reading one may raise) and subfolders.
class IOutlookFolderSource {
public:
    virtual ~IOutlookFolderSource() = default;
    virtual std::string Name() = 0;
    virtual int32_t ItemCount() = 0;
    virtual TOutlookItemRecord ReadItem(int32_t AIndex) = 0;
    virtual int32_t FolderCount() = 0;
    virtual std::unique_ptr<IOutlookFolderSource> Folder(int32_t AIndex) = 0;
};

// How deep embedded messages are read: the item's own attachments are level 1. An
// embedded message at the last level keeps its body and its attachments stored by value;
// the messages embedded in it are left out. Each level is written into the Internet
// message text of the level above, so the work of an item grows with its depth times its
// size; the bound keeps that a small multiple of the file, as mail parsers bound the
// nesting of message/rfc822 parts.
inline constexpr int MaxEmbeddedMessageDepth = 10;

// The item of a .msg or .oft file; raises EInOutError when the file is no such file.
// ACancelled (may be empty) is asked before each embedded message; when it answers true
// reading stops with Core::EAbort.
TOutlookItemRecord ReadMsgFileItem(const std::string& AFileName, const std::function<bool()>& ACancelled = {});
// The top folder of a .pst (or .ost) file's folder tree; the source keeps the file open.
// ACancelled is asked while an item is read, as for a .msg file.
std::unique_ptr<IOutlookFolderSource> OpenPstFolderTree(const std::string& AFileName, std::function<bool()> ACancelled = {});

// The user-property text of NativePropertiesJson: a compact JSON array, every character
// below U+0020 and above U+007F as a \u escape, values cut to 65,536 characters; empty
// without properties.
std::string BuildUserPropertiesJson(const std::vector<TOutlookUserProperty>& AProperties);
// The name trimmed, the characters a file name cannot hold ("/" and NUL, and those other
// systems forbid) as "_", "Anlage" when nothing is left, at most 120 characters.
std::string SanitizeAttachmentFileName(const std::string& AName);
// AFolder/name, or "name-2.ext", "name-3.ext", ... while that exists.
std::string UniqueAttachmentPath(const std::string& AFolder, const std::string& AName);

// One import into an account's folder: items and folder trees into the store, their
// attachments below the account's attachment root, their categories (with a category
// repository) as local assignments: an imported message has no server copy to tell of
// them. Progress and cancel are checked per item; what was stored before a cancel or a
// failure stays.
class TOutlookImportRun {
public:
    TOutlookImportRun(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
        const std::string& AAttachmentRoot, Application::TMailProgressCallback AProgress, std::function<bool()> ACancelled,
        Application::ICategoryRepository* ACategories = nullptr);

    // Stores the item in the folder, with its attachments in one transaction, unless its
    // class is not a mail class or an earlier import stored the same item there (APlace:
    // where the item stands in its source, for items without an Internet message id);
    // raises what the store or the file system raises, and, once the rest is stored, what
    // reading an attachment raised.
    void ImportItem(const TOutlookItemRecord& AItem, const Core::TEntityId& AFolderId, std::string_view APlace = {});
    // A folder tree: a folder below AParentId when ACreateFolder (the one an earlier
    // import of the same source made, else a new one), then its items (a failing item is
    // counted as skipped) and its subfolders.
    void ImportFolder(IOutlookFolderSource& AFolder, const Core::TEntityId& AParentId, bool ACreateFolder);
    // What tells this source from another of the same folder names (the file's name and
    // size): the top folder of a data file is found again by it.
    void SetSourceKey(std::string AKey) { FSourceKey = std::move(AKey); }
    // The number of items of the tree, for the progress.
    static int32_t CountItems(IOutlookFolderSource& AFolder);
    void SetTotal(int32_t ATotal) { FTotal = ATotal; }
    bool CancelRequested();

    Application::TOutlookImportResult Result;

private:
    void AssignCategories(const Core::TEntityId& AMessageId, const std::vector<std::string>& ANames);
    void ImportFolder(IOutlookFolderSource& AFolder, const Core::TEntityId& AParentId, bool ACreateFolder, const std::string& APlace);

    Application::IMailRepository& FRepository;
    Application::ICategoryRepository* FCategories;
    Core::TEntityId FAccountId;
    std::string FAttachmentRoot;
    Application::TMailProgressCallback FProgress;
    std::function<bool()> FCancelled;
    std::string FSourceKey;
    std::optional<std::unordered_set<Core::TEntityId>> FKnownFolders;
    int32_t FTotal = 0;
    int32_t FPosition = 0;
};

}
