/*
 * Reads an Outlook data file through libpff and presents it as a tree of folder sources.
 * OpenPstFolderTree opens the file, sets two file-wide reading budgets and returns the top folder;
 * child folders and messages are then fetched on demand by index. ReadPstMessage turns a message
 * into a record and calls itself for embedded messages, drawing on those budgets. The open file
 * sits in one shared TPffFile, which folder sources and attachment closures hold, so it closes
 * when the last of them is gone. Failures the reader cannot pass over become EInOutError.
 */
#include "Infrastructure/Files/OutlookImport.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Files/OutlookItemProperties.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <libpff.h>

#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>

namespace Velmora::Infrastructure::OutlookItems {

namespace {

// Takes the pointer by reference because it frees the error and libpff then resets the pointer to
// null, so the caller's variable can be used again. A null error yields the default text.
std::string PffErrorText(libpff_error_t*& AError)
{
    std::string text = "unbekannter Fehler";
    if (AError) {
        char buffer[512] = {};
        if (libpff_error_sprint(AError, buffer, sizeof buffer) > 0)
            text = buffer;
        libpff_error_free(&AError);
    }
    // Trailing dots and line ends go because the text is placed at the end of a longer message:
    // "read failed.\n" becomes "read failed".
    while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    return text;
}

// Consumes AError as well: its text is taken and the object freed while the message is being
// built, before the throw leaves the function.
[[noreturn]] void RaisePstError(const std::string& APath, libpff_error_t*& AError)
{
    throw EInOutError(Core::FormatMessage("Die PST-Datei %s kann nicht gelesen werden: %s", {APath, PffErrorText(AError)}));
}

// Sole owner of one libpff item. It can be moved but not copied, since two owners would free the
// same handle twice.
class TPffItem {
public:
    explicit TPffItem(libpff_item_t* AItem = nullptr)
        : FItem(AItem)
    {
    }
    ~TPffItem()
    {
        if (FItem)
            libpff_item_free(&FItem, nullptr);
    }
    // The source is left with null, so its destructor frees nothing.
    TPffItem(TPffItem&& AOther) noexcept
        : FItem(std::exchange(AOther.FItem, nullptr))
    {
    }
    TPffItem(const TPffItem&) = delete;
    TPffItem& operator=(const TPffItem&) = delete;
    libpff_item_t* Get() const { return FItem; }
    // Hands libpff the address to write a new handle to. Call it on an empty wrapper: a handle
    // already held would be overwritten without being freed.
    libpff_item_t** Out() { return &FItem; }

private:
    libpff_item_t* FItem;
};

// Property access to one record set of an item. A message, store or attachment is read through set
// 0, while a recipient table has one set per recipient.
class TPffRecordSetProperties final : public IOutlookProperties {
public:
    TPffRecordSetProperties(libpff_item_t* AItem, int ASetIndex)
    {
        // A set that cannot be fetched leaves FSet null. The object stays usable: lookups then
        // find nothing, and Valid() tells this apart from a set that merely lacks a property.
        if (libpff_item_get_record_set_by_index(AItem, ASetIndex, &FSet, nullptr) != 1)
            FSet = nullptr;
    }
    ~TPffRecordSetProperties() override
    {
        if (FSet)
            libpff_record_set_free(&FSet, nullptr);
    }
    TPffRecordSetProperties(const TPffRecordSetProperties&) = delete;
    TPffRecordSetProperties& operator=(const TPffRecordSetProperties&) = delete;
    bool Valid() const { return FSet != nullptr; }

    bool Integer(uint16_t AId, uint32_t& AValue) override
    {
        // The same property may be stored under different integer types, so they are tried in
        // turn. An entry that exists but cannot be read does not end the search; the next type
        // gets its chance.
        for (uint16_t type : { PtInteger32, PtBoolean, PtInteger16 })
            if (libpff_record_entry_t* entry = Entry(AId, type)) {
                bool ok;
                if (type == PtBoolean) {
                    uint8_t value = 0;
                    ok = libpff_record_entry_get_data_as_boolean(entry, &value, nullptr) == 1;
                    AValue = value;
                } else {
                    ok = libpff_record_entry_get_data_as_32bit_integer(entry, &AValue, nullptr) == 1;
                    // A value libpff will not deliver as 32 bits is assembled from its first two
                    // bytes, low byte first: E4 04 gives 0x04E4, which is 1252.
                    if (!ok) {
                        std::string data = Data(entry);
                        ok = data.size() >= 2;
                        if (ok)
                            AValue = static_cast<uint8_t>(data[0]) | (static_cast<uint8_t>(data[1]) << 8);
                    }
                }
                libpff_record_entry_free(&entry, nullptr);
                if (ok)
                    return true;
            }
        return false;
    }
    bool Time(uint16_t AId, uint64_t& AFileTime) override
    {
        libpff_record_entry_t* entry = Entry(AId, PtTime);
        if (!entry)
            return false;
        const bool ok = libpff_record_entry_get_data_as_filetime(entry, &AFileTime, nullptr) == 1;
        libpff_record_entry_free(&entry, nullptr);
        return ok;
    }
    bool Text(uint16_t AId, uint32_t ACodePage, std::string& AValue) override
    {
        // The Unicode form wins when both exist, since it needs no code page. ACodePage matters
        // for the 8-bit form below.
        if (libpff_record_entry_t* entry = Entry(AId, PtUnicode)) {
            AValue = Utf16LeToUtf8(Data(entry));
            libpff_record_entry_free(&entry, nullptr);
            return true;
        }
        if (libpff_record_entry_t* entry = Entry(AId, PtString8)) {
            std::string data = Data(entry);
            libpff_record_entry_free(&entry, nullptr);
            // Terminators stored with the value are cut off before conversion, or they would end
            // up as characters in the text.
            while (!data.empty() && data.back() == '\0')
                data.pop_back();
            AValue = CodePageToUtf8(data, ACodePage);
            return true;
        }
        return false;
    }
    // True means that the entry exists. Its data may still be empty, also when reading it failed,
    // so callers must check the size before using offsets into it.
    bool Binary(uint16_t AId, std::string& AValue) override
    {
        libpff_record_entry_t* entry = Entry(AId, PtBinary);
        if (!entry)
            return false;
        AValue = Data(entry);
        libpff_record_entry_free(&entry, nullptr);
        return true;
    }
    // Collects the named properties of the set whose name is a string and whose GUID is
    // PublicStringsGuid. Entries with numeric names, other GUIDs or unreadable names are passed
    // over without an error.
    std::vector<TOutlookNamedValue> PublicStringValues() override
    {
        std::vector<TOutlookNamedValue> out;
        int count = 0;
        if (!FSet || libpff_record_set_get_number_of_entries(FSet, &count, nullptr) != 1)
            return out;
        for (int i = 0; i < count; ++i) {
            libpff_record_entry_t* entry = nullptr;
            if (libpff_record_set_get_entry_by_index(FSet, i, &entry, nullptr) != 1 || !entry)
                continue;
            libpff_name_to_id_map_entry_t* map = nullptr;
            uint8_t kind = 0;
            uint8_t guid[16] = {};
            size_t size = 0;
            uint32_t valueType = 0;
            // The order of the tests matters: map is used after it is known to be set, and the
            // name size must be known before the buffer is allocated.
            if (libpff_record_entry_get_name_to_id_map_entry(entry, &map, nullptr) == 1 && map
                && libpff_name_to_id_map_entry_get_type(map, &kind, nullptr) == 1 && kind == LIBPFF_NAME_TO_ID_MAP_ENTRY_TYPE_STRING
                && libpff_name_to_id_map_entry_get_guid(map, guid, sizeof guid, nullptr) == 1
                && std::memcmp(guid, PublicStringsGuid, 16) == 0
                && libpff_name_to_id_map_entry_get_utf8_string_size(map, &size, nullptr) == 1 && size > 0
                && libpff_record_entry_get_value_type(entry, &valueType, nullptr) == 1) {
                std::string name(size, '\0');
                if (libpff_name_to_id_map_entry_get_utf8_string(map, reinterpret_cast<uint8_t*>(name.data()), size, nullptr) == 1) {
                    // The size libpff reports covers the terminator, so the name is cut at its
                    // first NUL; otherwise comparisons with a plain name would fail.
                    name.resize(std::strlen(name.c_str()));
                    TOutlookNamedValue value;
                    value.Name = name;
                    value.Type = static_cast<uint16_t>(valueType);
                    value.Data = Data(entry);
                    // Up to eight leading bytes are also packed into an integer, low byte first,
                    // for fixed-size types: the bytes 01 02 give 0x0201. Shorter data leaves the
                    // upper bytes untouched.
                    for (size_t b = 0; b < 8 && b < value.Data.size(); ++b)
                        value.Fixed |= static_cast<uint64_t>(static_cast<uint8_t>(value.Data[b])) << (8 * b);
                    if (value.Type == PtMultipleUnicode || value.Type == PtMultipleString8)
                        value.Values = MultipleValues(value.Data);
                    out.push_back(std::move(value));
                }
            }
            libpff_record_entry_free(&entry, nullptr);
        }
        return out;
    }

private:
    // A multi-valued variable-size value as the file holds it: the count, the offset of
    // each value, then the values.
    static std::vector<std::string> MultipleValues(const std::string& AData)
    {
        std::vector<std::string> out;
        if (AData.size() < 4)
            return out;
        const uint32_t count = Le32(AData, 0);
        // Dividing the size instead of multiplying the count keeps a huge count from overflowing.
        // With 20 bytes of data, at most (20 - 4) / 4 = 4 offsets fit.
        if (count > (AData.size() - 4) / 4)
            return out;
        for (uint32_t n = 0; n < count; ++n) {
            const size_t start = Le32(AData, 4 + 4 * n);
            // A value ends where the next begins, and the last one at the end of the data. With
            // count 2, offsets 12 and 14 and 15 bytes in all, the values are bytes 12 to 13 and
            // byte 14.
            const size_t end = n + 1 < count ? Le32(AData, 4 + 4 * (n + 1)) : AData.size();
            // A value whose offsets run backwards or past the end is left out; the others are
            // still returned, so positions in the result may shift.
            if (start <= end && end <= AData.size())
                out.push_back(AData.substr(start, end - start));
        }
        return out;
    }
    // Looks up an entry by property id and type. The caller owns a non-null result and must
    // release it with libpff_record_entry_free.
    libpff_record_entry_t* Entry(uint16_t AId, uint16_t AType)
    {
        libpff_record_entry_t* entry = nullptr;
        if (!FSet || libpff_record_set_get_entry_by_type(FSet, AId, AType, &entry, 0, nullptr) != 1)
            return nullptr;
        return entry;
    }
    // Copies the raw bytes of an entry. No data and a failed read both give an empty string.
    static std::string Data(libpff_record_entry_t* AEntry)
    {
        size_t size = 0;
        if (libpff_record_entry_get_data_size(AEntry, &size, nullptr) != 1 || size == 0)
            return {};
        std::string data(size, '\0');
        if (libpff_record_entry_get_data(AEntry, reinterpret_cast<uint8_t*>(data.data()), size, nullptr) != 1)
            return {};
        return data;
    }

    libpff_record_set_t* FSet = nullptr;
};

// The state shared by everything read from one open file. It is passed around by shared_ptr and
// never copied, as the budgets must count for the whole file and the handle must be closed once.
struct TPffFile {
    libpff_file_t* File = nullptr;
    std::string Path;
    // Kept here because the message walk takes a pointer to it, so it has to live as long as the
    // file does.
    std::function<bool()> Cancelled;
    // What the file can hold, for nodes that share their blocks: attachment nodes of one
    // embedded message (each embedded message takes two blocks of at least 64 bytes of its
    // own) and of one attachment's data (each stored once). Once spent, the rest is left
    // out; an ordinary file never spends it.
    uint64_t EmbeddedMessagesLeft = 0;
    uint64_t AttachmentBytesLeft = 0;
    ~TPffFile()
    {
        if (File) {
            libpff_file_close(File, nullptr);
            libpff_file_free(&File, nullptr);
        }
    }
};

// Builds the record of one message: properties first, then recipients, then attachments. An
// attachment that holds a message leads back into this function with the next level of the walk,
// so an error deep inside fails the outermost message too.
TOutlookItemRecord ReadPstMessage(
    const std::shared_ptr<TPffFile>& AFile, const std::shared_ptr<TPffItem>& AMessage, const TEmbeddedMessageWalk& AWalk)
{
    uint32_t codePage = 0;
    TOutlookItemRecord item;
    {
        // An item whose properties cannot be read counts as failed, not as no mail.
        TPffRecordSetProperties properties(AMessage->Get(), 0);
        if (!properties.Valid())
            throw EInOutError(Core::FormatMessage("Die PST-Datei %s kann nicht gelesen werden: %s", {AFile->Path, "ein Element ohne Eigenschaften"}));
        // This must come before the recipients and attachments, because the same codePage variable
        // is then used to decode their 8-bit texts.
        item = ReadItemProperties(properties, codePage);
    }
    // A message of a data file always has an entry id; its node id stands for it.
    if (item.ConversationKey.empty()) {
        uint32_t identifier = 0;
        if (libpff_item_get_identifier(AMessage->Get(), &identifier, nullptr) == 1)
            item.ConversationKey = "PST-" + std::to_string(identifier);
    }
    TPffItem recipients;
    if (libpff_message_get_recipients(AMessage->Get(), recipients.Out(), nullptr) == 1 && recipients.Get()) {
        int count = 0;
        TOutlookRecipients list;
        if (libpff_item_get_number_of_record_sets(recipients.Get(), &count, nullptr) == 1)
            for (int i = 0; i < count; ++i) {
                TPffRecordSetProperties recipient(recipients.Get(), i);
                AddRecipient(list, recipient, codePage);
            }
        // Addresses from the recipient table replace those taken from the message's own
        // properties. Without any rows the earlier ones stay, so a missing or empty table loses
        // nothing.
        if (count > 0) {
            item.ToAddresses = list.To;
            item.CcAddresses = list.Cc;
            item.BccAddresses = list.Bcc;
        }
    }
    int attachments = 0;
    libpff_error_t* error = nullptr;
    // A message whose attachment count cannot be read is still returned, without attachments.
    // Freeing the error resets the pointer for its next use in the loop.
    if (libpff_message_get_number_of_attachments(AMessage->Get(), &attachments, &error) != 1) {
        libpff_error_free(&error);
        attachments = 0;
    }
    // Each attachment node of the message is read once: the rows of its attachment table
    // may name one node many times, and an embedded message named four times on each of
    // eight levels was read 4^8 times from a file of 32 KB.
    std::unordered_set<uint32_t> readNodes;
    for (int i = 0; i < attachments; ++i) {
        auto attachment = std::make_shared<TPffItem>();
        if (libpff_message_get_attachment(AMessage->Get(), i, attachment->Out(), &error) != 1)
            RaisePstError(AFile->Path, error);
        uint32_t node = 0;
        // A node whose identifier cannot be read is not treated as a repeat and is processed. The
        // set belongs to this one message; repeats across messages are held down by the file-wide
        // budgets.
        if (libpff_item_get_identifier(attachment->Get(), &node, nullptr) == 1 && !readNodes.insert(node).second)
            continue;
        int type = 0;
        if (libpff_attachment_get_type(attachment->Get(), &type, nullptr) != 1)
            continue;
        if (type == LIBPFF_ATTACHMENT_TYPE_ITEM) {
            // An embedded message, read as a message of the file down to the walk's depth.
            if (!AWalk.MayDescend() || AFile->EmbeddedMessagesLeft == 0)
                continue;
            // Charged before descending, so the nested calls already see the reduced number. It is
            // never given back, not even after the message has been read.
            --AFile->EmbeddedMessagesLeft;
            AWalk.CheckCancelled();
            auto embedded = std::make_shared<TPffItem>();
            if (libpff_attachment_get_item(attachment->Get(), embedded->Out(), &error) != 1 || !embedded->Get())
                RaisePstError(AFile->Path, error);
            // The embedded message is read completely here, unlike a data attachment, whose bytes
            // are fetched later through its Content closure.
            const TOutlookItemRecord inner = ReadPstMessage(AFile, embedded, AWalk.Inner());
            AWalk.CheckCancelled();
            TPffRecordSetProperties properties(attachment->Get(), 0);
            item.Attachments.push_back(EmbeddedMessageAttachment(inner, TextOf(properties, 0x3001, codePage)));
            continue;
        }
        if (type != LIBPFF_ATTACHMENT_TYPE_DATA)
            continue;
        TOutlookAttachmentRecord record;
        TPffRecordSetProperties properties(attachment->Get(), 0);
        if (!ReadAttachmentProperties(properties, codePage, record))
            continue;
        size64_t dataSize = 0;
        if (libpff_attachment_get_data_size(attachment->Get(), &dataSize, nullptr) == 1) {
            // An attachment too large for the remaining budget is dropped, but a later, smaller
            // one may still fit. With 131072 bytes left, one of 100000 leaves 31072; one of 40000
            // is then skipped and one of 20000 kept.
            if (dataSize > AFile->AttachmentBytesLeft)
                continue;
            AFile->AttachmentBytesLeft -= dataSize;
        }
        // The bytes are loaded when the closure is called, which keeps large attachments out of
        // memory while messages are listed. It holds the file and the attachment, so it still
        // works after the folder source and the message are gone.
        record.Content = [AFile, attachment]() {
            libpff_error_t* readError = nullptr;
            size64_t size = 0;
            if (libpff_attachment_get_data_size(attachment->Get(), &size, &readError) != 1)
                RaisePstError(AFile->Path, readError);
            std::string data(static_cast<size_t>(size), '\0');
            size_t done = 0;
            // One call may deliver less than asked for, so reading goes on at the current position
            // until the announced size is reached.
            while (done < data.size()) {
                const ssize_t read = libpff_attachment_data_read_buffer(
                    attachment->Get(), reinterpret_cast<uint8_t*>(data.data() + done), data.size() - done, &readError);
                // An end of data before that size counts as an error as well. libpff may then have
                // set no error object, and the message carries the default text.
                if (read <= 0)
                    RaisePstError(AFile->Path, readError);
                done += static_cast<size_t>(read);
            }
            return data;
        };
        item.Attachments.push_back(std::move(record));
    }
    return item;
}

// One folder of the tree. It keeps the folder handle and the shared file and asks libpff afresh on
// each call. Unlike an unreadable attachment count, an unreadable folder or item count raises an
// error.
class TPstFolderSource final : public IOutlookFolderSource {
public:
    TPstFolderSource(std::shared_ptr<TPffFile> AFile, TPffItem AFolder, std::string AName)
        : FFile(std::move(AFile))
        , FFolder(std::move(AFolder))
        , FName(std::move(AName))
    {
    }
    std::string Name() override { return FName; }
    int32_t ItemCount() override
    {
        int count = 0;
        libpff_error_t* error = nullptr;
        if (libpff_folder_get_number_of_sub_messages(FFolder.Get(), &count, &error) != 1)
            RaisePstError(FFile->Path, error);
        return count;
    }
    // Each item starts its own walk at depth 0, while the budgets in FFile carry on from the items
    // read before it.
    TOutlookItemRecord ReadItem(int32_t AIndex) override
    {
        auto message = std::make_shared<TPffItem>();
        libpff_error_t* error = nullptr;
        if (libpff_folder_get_sub_message(FFolder.Get(), AIndex, message->Out(), &error) != 1)
            RaisePstError(FFile->Path, error);
        return ReadPstMessage(FFile, message, TEmbeddedMessageWalk { &FFile->Cancelled, 0 });
    }
    int32_t FolderCount() override
    {
        int count = 0;
        libpff_error_t* error = nullptr;
        if (libpff_folder_get_number_of_sub_folders(FFolder.Get(), &count, &error) != 1)
            RaisePstError(FFile->Path, error);
        return count;
    }
    std::unique_ptr<IOutlookFolderSource> Folder(int32_t AIndex) override
    {
        TPffItem folder;
        libpff_error_t* error = nullptr;
        if (libpff_folder_get_sub_folder(FFolder.Get(), AIndex, folder.Out(), &error) != 1)
            RaisePstError(FFile->Path, error);
        // The name is read before the move below: afterwards the local wrapper is empty and has no
        // handle to ask.
        std::string name = FolderName(folder.Get());
        return std::make_unique<TPstFolderSource>(FFile, std::move(folder), std::move(name));
    }

    // Static so that the root can be named before a source object exists for it. An unreadable
    // name gives an empty string, not an error.
    static std::string FolderName(libpff_item_t* AFolder)
    {
        size_t size = 0;
        if (libpff_folder_get_utf8_name_size(AFolder, &size, nullptr) != 1 || size == 0)
            return {};
        std::string name(size, '\0');
        if (libpff_folder_get_utf8_name(AFolder, reinterpret_cast<uint8_t*>(name.data()), size, nullptr) != 1)
            return {};
        name.resize(std::strlen(name.c_str()));
        return name;
    }

private:
    // Declared before FFolder on purpose: members are destroyed in reverse order, so the folder
    // handle is freed while the file is still open.
    std::shared_ptr<TPffFile> FFile;
    TPffItem FFolder;
    std::string FName;
};


}

}

namespace Velmora::Infrastructure {

// Opens the file and returns its top folder. From here on every throw releases the handles through
// the local owners, and on success the returned source keeps the file open.
std::unique_ptr<IOutlookFolderSource> OpenPstFolderTree(const std::string& AFileName, std::function<bool()> ACancelled)
{
    using namespace OutlookItems;
    auto file = std::make_shared<TPffFile>();
    file->Path = AFileName;
    file->Cancelled = std::move(ACancelled);
    libpff_error_t* error = nullptr;
    if (libpff_file_initialize(&file->File, &error) != 1)
        RaisePstError(AFileName, error);
    if (libpff_file_open(file->File, AFileName.c_str(), LIBPFF_OPEN_READ, &error) != 1) {
        // Freed by hand because the file was never opened. This also sets the pointer to null, so
        // the destructor of TPffFile will not try to close it.
        libpff_file_free(&file->File, nullptr);
        RaisePstError(AFileName, error);
    }
    size64_t bytes = 0;
    if (libpff_file_get_size(file->File, &bytes, &error) != 1)
        RaisePstError(AFileName, error);
    // For a file of 32768 bytes this allows 32768 / 128 + 16 = 272 embedded messages and 2 * 32768
    // + 65536 = 131072 attachment bytes. The fixed parts leave very small files some room.
    file->EmbeddedMessagesLeft = bytes / 128 + 16;
    file->AttachmentBytesLeft = 2 * bytes + 65536;
    // The folder tree the user sees is the store's IPM subtree; its root is named after
    // the store.
    std::string storeName;
    TPffItem top;
    {
        TPffItem store;
        // The store is optional: if it cannot be read, the name and the subtree stay unset and the
        // fallbacks below take over.
        if (libpff_file_get_message_store(file->File, store.Out(), nullptr) == 1 && store.Get()) {
            TPffRecordSetProperties properties(store.Get(), 0);
            storeName = TrimmedText(TextOf(properties, 0x3001, 0));
            std::string subtree;
            // The node id is the little-endian number in bytes 20 to 23 of the entry id, hence the
            // minimum of 24 bytes. The result of the lookup is not checked here, since an empty
            // top leads to the root folder next.
            if (properties.Binary(0x35E0, subtree) && subtree.size() >= 24) // PidTagIpmSubtreeEntryId
                libpff_file_get_item_by_identifier(file->File, Le32(subtree, 20), top.Out(), nullptr);
        }
    }
    // Without a subtree the file's root folder serves as the top. If that cannot be read either,
    // there is nothing to show and opening fails.
    if (!top.Get() && libpff_file_get_root_folder(file->File, top.Out(), &error) != 1)
        RaisePstError(AFileName, error);
    std::string name = storeName.empty() ? TPstFolderSource::FolderName(top.Get()) : storeName;
    return std::make_unique<TPstFolderSource>(file, std::move(top), std::move(name));
}

}
