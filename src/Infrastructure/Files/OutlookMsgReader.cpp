/*
 * Reads an Outlook .msg file into one item record with its recipients and attachments. The whole
 * file is loaded into memory and opened as a compound file, and the named-property map is read
 * once from the root, since embedded messages use the same names. A recursive reader then takes
 * one message storage at a time: its own properties first, then its recipient storages, then its
 * attachment storages, calling itself for embedded messages. Each storage is seen through a
 * property adapter that takes fixed values from the property table and strings or binary data from
 * sibling streams. Absent data is skipped or left empty, while a stream that cannot be read in
 * full aborts the import with an exception.
 */
#include "Infrastructure/Files/OutlookImport.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Files/CompoundFile.h"
#include "Infrastructure/Files/OutlookItemProperties.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>

namespace Velmora::Infrastructure::OutlookItems {

namespace {

[[noreturn]] void RaiseMsgReadError(const std::string& APath, const std::string& AWhat)
{
    throw EInOutError(Core::FormatMessage("Die Outlook-Datei %s kann nicht gelesen werden: %s", {APath, AWhat}));
}

// The named-property mapping of a file: property id to its name in the public strings.
using TMsgNameMap = std::map<uint16_t, std::string>;

// Presents one storage (message, recipient or attachment) as a property source. It keeps
// references to the compound file and the name map, so both must outlive it. ANames may be null,
// in which case no named values are reported.
class TMsgStorageProperties final : public IOutlookProperties {
public:
    TMsgStorageProperties(
        const TCompoundFile& AFile, TCompoundFile::TEntryId AStorage, size_t AHeaderSize, const TMsgNameMap* ANames, const std::string& APath)
        : FFile(AFile)
        , FStorage(AStorage)
        , FNames(ANames)
        , FPath(APath)
    {
        std::string entries;
        if (!Stream("__properties_version1.0", entries))
            RaiseMsgReadError(FPath, "der Eigenschaftenstrom fehlt");
        // The header size depends on the kind of storage: 32 bytes for the root message, 24 for an
        // embedded one, 8 for recipients and attachments. A wrong size would shift every entry. In
        // a 16-byte entry the tag is at offset 0 and the value at offset 8; the flags at offset 4
        // are not kept. A trailing partial entry is ignored, and for a repeated tag the first one
        // wins.
        for (size_t at = AHeaderSize; at + 16 <= entries.size(); at += 16)
            FEntries.emplace(Le32(entries, at), Le64(entries, at + 8));
    }

    bool Integer(uint16_t AId, uint32_t& AValue) override
    {
        for (uint16_t type : { PtInteger32, PtBoolean, PtInteger16 })
            if (auto it = FEntries.find(Tag(AId, type)); it != FEntries.end()) {
                // The value field is 8 bytes wide whatever the type, so Booleans and 16-bit
                // integers are masked to their low 16 bits and the remaining bytes cannot leak
                // into the result.
                AValue = type == PtInteger32 ? static_cast<uint32_t>(it->second) : static_cast<uint32_t>(it->second & 0xFFFF);
                return true;
            }
        return false;
    }
    bool Time(uint16_t AId, uint64_t& AFileTime) override
    {
        auto it = FEntries.find(Tag(AId, PtTime));
        if (it == FEntries.end())
            return false;
        AFileTime = it->second;
        return true;
    }
    bool Text(uint16_t AId, uint32_t ACodePage, std::string& AValue) override
    {
        std::string data;
        // The Unicode stream is preferred, and the code page matters only for the 8-bit fallback.
        // Presence is decided by the stream, not by the property table.
        if (Stream(SubstgName(Tag(AId, PtUnicode)), data)) {
            AValue = Utf16LeToUtf8(data);
            return true;
        }
        if (Stream(SubstgName(Tag(AId, PtString8)), data)) {
            while (!data.empty() && data.back() == '\0')
                data.pop_back();
            AValue = CodePageToUtf8(data, ACodePage);
            return true;
        }
        return false;
    }
    bool Binary(uint16_t AId, std::string& AValue) override { return Stream(SubstgName(Tag(AId, PtBinary)), AValue); }
    std::vector<TOutlookNamedValue> PublicStringValues() override
    {
        std::vector<TOutlookNamedValue> out;
        if (!FNames)
            return out;
        // The map is ordered by tag, so the values come out by ascending property id, not in the
        // order of the file's table.
        for (const auto& [tag, fixed] : FEntries) {
            const uint16_t id = static_cast<uint16_t>(tag >> 16);
            auto name = FNames->find(id);
            if (name == FNames->end())
                continue;
            TOutlookNamedValue value;
            value.Name = name->second;
            value.Type = static_cast<uint16_t>(tag & 0xFFFF);
            value.Fixed = fixed;
            // A string whose stream is absent is dropped entirely; other types are still reported
            // with their fixed field.
            if ((value.Type == PtUnicode || value.Type == PtString8) && !Stream(SubstgName(tag), value.Data))
                continue;
            if (value.Type == PtMultipleUnicode || value.Type == PtMultipleString8) {
                // One stream per value beside the stream of their lengths.
                std::string each;
                // Values are numbered from zero in eight hex digits, so the second one ends in
                // "-00000001". The first missing number ends the list.
                for (uint32_t n = 0; Stream(SubstgName(tag) + "-" + Hex8(n), each); ++n)
                    value.Values.push_back(each);
            }
            out.push_back(std::move(value));
        }
        return out;
    }

    // A stream of the storage, found by name through the storage's index of its children
    // (a multi-valued string has one stream per value).
    bool Stream(const std::string& AName, std::string& AData)
    {
        const TCompoundFile::TEntryId child = FFile.Child(FStorage, AName);
        // False means only that no such stream exists, and AData is then left as it was. A stream
        // that exists but cannot be read completely raises instead, so damage is not mistaken for
        // absence.
        if (child == TCompoundFile::NoEntry || FFile.IsStorage(child))
            return false;
        if (!FFile.ReadStream(child, AData))
            RaiseMsgReadError(FPath, "\"" + AName + "\" ist unvollständig");
        return true;
    }

private:
    static uint32_t Tag(uint16_t AId, uint16_t AType) { return (static_cast<uint32_t>(AId) << 16) | AType; }
    static std::string SubstgName(uint32_t ATag) { return "__substg1.0_" + Hex8(ATag); }
    static std::string Hex8(uint32_t AValue)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08X", AValue);
        return buffer;
    }

    const TCompoundFile& FFile;
    TCompoundFile::TEntryId FStorage;
    const TMsgNameMap* FNames;
    std::string FPath;
    std::map<uint32_t, uint64_t> FEntries;
};

// Maps property ids to names, for string names of the public-strings set only. A file without the
// mapping storage gives an empty map, and a missing stream inside it counts as empty.
TMsgNameMap ReadMsgNameMap(const TCompoundFile& AFile, const std::string& APath)
{
    TMsgNameMap names;
    const TCompoundFile::TEntryId storage = AFile.Child(TCompoundFile::Root(), "__nameid_version1.0");
    if (!AFile.IsStorage(storage))
        return names;
    auto read = [&](const char* AName) {
        std::string data;
        const TCompoundFile::TEntryId stream = AFile.Child(storage, AName);
        if (stream != TCompoundFile::NoEntry && !AFile.IsStorage(stream) && !AFile.ReadStream(stream, data))
            RaiseMsgReadError(APath, std::string("\"") + AName + "\" ist unvollständig");
        return data;
    };
    const std::string guids = read("__substg1.0_00020102");
    const std::string entries = read("__substg1.0_00030102");
    const std::string strings = read("__substg1.0_00040102");
    for (size_t at = 0; at + 8 <= entries.size(); at += 8) {
        const uint32_t offset = Le32(entries, at);
        // Bit 0 marks a string name, bits 1 to 15 hold the GUID index and the upper 16 bits the
        // property's position. For example, 0x00020005 is a string name with GUID index 2 and
        // position 2, hence id 0x8002.
        const uint32_t packed = Le32(entries, at + 4);
        if ((packed & 1) == 0)
            continue; // a numeric name
        const uint32_t guidIndex = (packed >> 1) & 0x7FFF;
        // Index 2 denotes the public strings without an entry in the GUID stream. Indexes from 3
        // refer to that stream, index 3 being its first 16 bytes, and are compared only if the
        // whole GUID lies inside it.
        const bool publicStrings = guidIndex == 2
            || (guidIndex >= 3 && (guidIndex - 3) * 16 + 16 <= guids.size()
                && std::memcmp(guids.data() + (guidIndex - 3) * 16, PublicStringsGuid, 16) == 0);
        if (!publicStrings || offset + 4 > strings.size())
            continue;
        // Each name is preceded by its length in bytes, not characters: "Abc" in UTF-16LE has
        // length 6. A name reaching past the end of the stream is skipped.
        const uint32_t length = Le32(strings, offset);
        if (offset + 4 + static_cast<size_t>(length) > strings.size())
            continue;
        names[static_cast<uint16_t>(0x8000 + (packed >> 16))] = Utf16LeToUtf8(std::string_view(strings).substr(offset + 4, length));
    }
    return names;
}

// The storages among a storage's children whose names begin with APrefix, in name order.
std::vector<TCompoundFile::TEntryId> MsgChildStorages(const TCompoundFile& AFile, TCompoundFile::TEntryId AStorage, std::string_view APrefix)
{
    // The sorted map makes the result independent of the order in which the compound file lists
    // its children.
    std::map<std::string, TCompoundFile::TEntryId> found;
    for (const auto& [name, child] : AFile.Children(AStorage))
        if (std::string_view(name).starts_with(APrefix) && AFile.IsStorage(child))
            found.emplace(name, child);
    std::vector<TCompoundFile::TEntryId> out;
    for (const auto& [name, child] : found)
        out.push_back(child);
    return out;
}

}

}

namespace Velmora::Infrastructure {

namespace {

using namespace OutlookItems;

// The message of a storage: the file's root (a 32-byte property header) or an embedded
// message (24 bytes), with its recipients and attachments; an embedded message among
// them becomes an attachment of its own as an Internet message, down to the walk's depth.
TOutlookItemRecord ReadMsgStorageItem(const TCompoundFile& AFile, TCompoundFile::TEntryId AStorage, size_t AHeaderSize,
    const TMsgNameMap& ANames, const std::string& AFileName, const TEmbeddedMessageWalk& AWalk)
{
    TMsgStorageProperties message(AFile, AStorage, AHeaderSize, &ANames, AFileName);
    uint32_t codePage = 0;
    // Runs before recipients and attachments, because codePage is then used to decode their 8-bit
    // strings.
    TOutlookItemRecord item = ReadItemProperties(message, codePage);

    TOutlookRecipients list;
    const std::vector<TCompoundFile::TEntryId> recipients = MsgChildStorages(AFile, AStorage, "__recip_version1.0_#");
    for (TCompoundFile::TEntryId storage : recipients) {
        TMsgStorageProperties recipient(AFile, storage, 8, nullptr, AFileName);
        AddRecipient(list, recipient, codePage);
    }
    // Recipient storages replace all three address lists, even with an empty one. Without any such
    // storage the lists from the message's own properties stay.
    if (!recipients.empty()) {
        item.ToAddresses = list.To;
        item.CcAddresses = list.Cc;
        item.BccAddresses = list.Bcc;
    }
    for (TCompoundFile::TEntryId storage : MsgChildStorages(AFile, AStorage, "__attach_version1.0_#")) {
        TMsgStorageProperties attachment(AFile, storage, 8, nullptr, AFileName);
        TOutlookAttachmentRecord record;
        if (IntegerOf(attachment, 0x3705, 1) == 5) { // PidTagAttachMethod: an embedded message
            // At the depth limit only the embedded message is left out; the loop goes on with the
            // remaining attachments.
            if (!AWalk.MayDescend())
                continue;
            // An embedded message is a storage, not a stream, under the attachment's data id
            // 0x3701 with the object type 0x000D.
            const TCompoundFile::TEntryId embedded = AFile.Child(storage, "__substg1.0_3701000D");
            if (!AFile.IsStorage(embedded))
                continue;
            // Cancellation is checked on both sides of the nested read, as that may walk a whole
            // subtree.
            AWalk.CheckCancelled();
            const TOutlookItemRecord inner = ReadMsgStorageItem(AFile, embedded, 24, ANames, AFileName, AWalk.Inner());
            AWalk.CheckCancelled();
            item.Attachments.push_back(EmbeddedMessageAttachment(inner, TextOf(attachment, 0x3001, codePage)));
            continue;
        }
        if (!ReadAttachmentProperties(attachment, codePage, record))
            continue;
        std::string content;
        // The result is not checked: an attachment without a data stream is still listed, with
        // empty content.
        attachment.Binary(0x3701, content); // PidTagAttachDataBinary
        // The closure owns the bytes, so the content can be fetched after the compound file is
        // gone. Each call returns a copy.
        record.Content = [content = std::move(content)] { return content; };
        item.Attachments.push_back(std::move(record));
    }
    return item;
}

}

TOutlookItemRecord ReadMsgFileItem(const std::string& AFileName, const std::function<bool()>& ACancelled)
{
    std::ifstream in(AFileName, std::ios::binary | std::ios::ate);
    if (!in)
        RaiseMsgReadError(AFileName, std::strerror(errno));
    // The stream was opened at its end, so tellg gives the size; its failure value of -1 is
    // clamped to 0 before the cast to an unsigned size.
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        RaiseMsgReadError(AFileName, std::strerror(errno));
    const std::optional<TCompoundFile> file = TCompoundFile::Open(std::move(bytes));
    if (!file)
        RaiseMsgReadError(AFileName, "kein Outlook-Verbunddokument");
    const TMsgNameMap names = ReadMsgNameMap(*file, AFileName);
    // The walk starts at depth 0 and holds a pointer to ACancelled, which stays valid because the
    // whole walk finishes within this call.
    return ReadMsgStorageItem(*file, TCompoundFile::Root(), 32, names, AFileName, TEmbeddedMessageWalk { &ACancelled, 0 });
}

}
