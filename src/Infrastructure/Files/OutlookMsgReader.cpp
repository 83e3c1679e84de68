#include "Infrastructure/Files/OutlookImport.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Files/OutlookItemProperties.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace Velmora::Infrastructure::OutlookItems {

namespace {

void EnsureGsfReaderReady()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

[[noreturn]] void RaiseMsgReadError(const std::string& APath, const std::string& AWhat)
{
    throw EInOutError(Core::FormatMessage("Die Outlook-Datei %s kann nicht gelesen werden: %s", {APath, AWhat}));
}

// A GObject reference released with the holder.
template <typename T> class TGsfRef {
public:
    explicit TGsfRef(T* AObject = nullptr)
        : FObject(AObject)
    {
    }
    ~TGsfRef()
    {
        if (FObject)
            g_object_unref(FObject);
    }
    TGsfRef(TGsfRef&& AOther) noexcept
        : FObject(std::exchange(AOther.FObject, nullptr))
    {
    }
    TGsfRef(const TGsfRef&) = delete;
    TGsfRef& operator=(const TGsfRef&) = delete;
    T* Get() const { return FObject; }

private:
    T* FObject;
};

// A storage of the compound file (its streams are inputs without children).
bool IsGsfStorage(GsfInput* AInput)
{
    return AInput && GSF_IS_INFILE(AInput) && gsf_infile_num_children(GSF_INFILE(AInput)) >= 0;
}

bool ReadGsfStream(GsfInput* AInput, std::string& AData)
{
    const gsf_off_t size = gsf_input_size(AInput);
    AData.assign(static_cast<size_t>(size), '\0');
    return size == 0 || gsf_input_read(AInput, static_cast<size_t>(size), reinterpret_cast<guint8*>(AData.data())) != nullptr;
}

// The named-property mapping of a file: property id to its name in the public strings.
using TMsgNameMap = std::map<uint16_t, std::string>;

class TMsgStorageProperties final : public IOutlookProperties {
public:
    TMsgStorageProperties(GsfInfile* AStorage, size_t AHeaderSize, const TMsgNameMap* ANames, const std::string& APath)
        : FStorage(AStorage)
        , FNames(ANames)
        , FPath(APath)
    {
        std::string entries;
        if (!Stream("__properties_version1.0", entries))
            RaiseMsgReadError(FPath, "der Eigenschaftenstrom fehlt");
        for (size_t at = AHeaderSize; at + 16 <= entries.size(); at += 16)
            FEntries.emplace(Le32(entries, at), Le64(entries, at + 8));
    }

    bool Integer(uint16_t AId, uint32_t& AValue) override
    {
        for (uint16_t type : { PtInteger32, PtBoolean, PtInteger16 })
            if (auto it = FEntries.find(Tag(AId, type)); it != FEntries.end()) {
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
        for (const auto& [tag, fixed] : FEntries) {
            const uint16_t id = static_cast<uint16_t>(tag >> 16);
            auto name = FNames->find(id);
            if (name == FNames->end())
                continue;
            TOutlookNamedValue value;
            value.Name = name->second;
            value.Type = static_cast<uint16_t>(tag & 0xFFFF);
            value.Fixed = fixed;
            if ((value.Type == PtUnicode || value.Type == PtString8) && !Stream(SubstgName(tag), value.Data))
                continue;
            if (value.Type == PtMultipleUnicode || value.Type == PtMultipleString8) {
                // One stream per value beside the stream of their lengths.
                std::string each;
                for (uint32_t n = 0; Stream(SubstgName(tag) + "-" + Hex8(n), each); ++n)
                    value.Values.push_back(each);
            }
            out.push_back(std::move(value));
        }
        return out;
    }

    bool Stream(const std::string& AName, std::string& AData)
    {
        TGsfRef<GsfInput> child(gsf_infile_child_by_name(FStorage, AName.c_str()));
        if (!child.Get() || IsGsfStorage(child.Get()))
            return false;
        if (!ReadGsfStream(child.Get(), AData))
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

    GsfInfile* FStorage;
    const TMsgNameMap* FNames;
    std::string FPath;
    std::map<uint32_t, uint64_t> FEntries;
};

TMsgNameMap ReadMsgNameMap(GsfInfile* ARoot, const std::string& APath)
{
    TMsgNameMap names;
    TGsfRef<GsfInput> storage(gsf_infile_child_by_name(ARoot, "__nameid_version1.0"));
    if (!IsGsfStorage(storage.Get()))
        return names;
    auto read = [&](const char* AName) {
        std::string data;
        TGsfRef<GsfInput> stream(gsf_infile_child_by_name(GSF_INFILE(storage.Get()), AName));
        if (stream.Get() && !ReadGsfStream(stream.Get(), data))
            RaiseMsgReadError(APath, std::string("\"") + AName + "\" ist unvollständig");
        return data;
    };
    const std::string guids = read("__substg1.0_00020102");
    const std::string entries = read("__substg1.0_00030102");
    const std::string strings = read("__substg1.0_00040102");
    for (size_t at = 0; at + 8 <= entries.size(); at += 8) {
        const uint32_t offset = Le32(entries, at);
        const uint32_t packed = Le32(entries, at + 4);
        if ((packed & 1) == 0)
            continue; // a numeric name
        const uint32_t guidIndex = (packed >> 1) & 0x7FFF;
        const bool publicStrings = guidIndex == 2
            || (guidIndex >= 3 && (guidIndex - 3) * 16 + 16 <= guids.size()
                && std::memcmp(guids.data() + (guidIndex - 3) * 16, PublicStringsGuid, 16) == 0);
        if (!publicStrings || offset + 4 > strings.size())
            continue;
        const uint32_t length = Le32(strings, offset);
        if (offset + 4 + static_cast<size_t>(length) > strings.size())
            continue;
        names[static_cast<uint16_t>(0x8000 + (packed >> 16))] = Utf16LeToUtf8(std::string_view(strings).substr(offset + 4, length));
    }
    return names;
}

// The children of a storage whose names begin with APrefix, in name order.
std::vector<TGsfRef<GsfInput>> MsgChildStorages(GsfInfile* AStorage, std::string_view APrefix)
{
    std::map<std::string, TGsfRef<GsfInput>> found;
    const int count = gsf_infile_num_children(AStorage);
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(AStorage, i);
        if (!name || !std::string_view(name).starts_with(APrefix))
            continue;
        TGsfRef<GsfInput> child(gsf_infile_child_by_index(AStorage, i));
        if (IsGsfStorage(child.Get()))
            found.emplace(name, std::move(child));
    }
    std::vector<TGsfRef<GsfInput>> out;
    for (auto& [name, child] : found)
        out.push_back(std::move(child));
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
TOutlookItemRecord ReadMsgStorageItem(
    GsfInfile* AStorage, size_t AHeaderSize, const TMsgNameMap& ANames, const std::string& AFileName, const TEmbeddedMessageWalk& AWalk)
{
    TMsgStorageProperties message(AStorage, AHeaderSize, &ANames, AFileName);
    uint32_t codePage = 0;
    TOutlookItemRecord item = ReadItemProperties(message, codePage);

    TOutlookRecipients list;
    const std::vector<TGsfRef<GsfInput>> recipients = MsgChildStorages(AStorage, "__recip_version1.0_#");
    for (const TGsfRef<GsfInput>& storage : recipients) {
        TMsgStorageProperties recipient(GSF_INFILE(storage.Get()), 8, nullptr, AFileName);
        AddRecipient(list, recipient, codePage);
    }
    if (!recipients.empty()) {
        item.ToAddresses = list.To;
        item.CcAddresses = list.Cc;
        item.BccAddresses = list.Bcc;
    }
    for (const TGsfRef<GsfInput>& storage : MsgChildStorages(AStorage, "__attach_version1.0_#")) {
        auto attachment = std::make_shared<TMsgStorageProperties>(GSF_INFILE(storage.Get()), 8, nullptr, AFileName);
        TOutlookAttachmentRecord record;
        if (IntegerOf(*attachment, 0x3705, 1) == 5) { // PidTagAttachMethod: an embedded message
            if (!AWalk.MayDescend())
                continue;
            TGsfRef<GsfInput> embedded(gsf_infile_child_by_name(GSF_INFILE(storage.Get()), "__substg1.0_3701000D"));
            if (!IsGsfStorage(embedded.Get()))
                continue;
            AWalk.CheckCancelled();
            const TOutlookItemRecord inner = ReadMsgStorageItem(GSF_INFILE(embedded.Get()), 24, ANames, AFileName, AWalk.Inner());
            AWalk.CheckCancelled();
            item.Attachments.push_back(EmbeddedMessageAttachment(inner, TextOf(*attachment, 0x3001, codePage)));
            continue;
        }
        if (!ReadAttachmentProperties(*attachment, codePage, record))
            continue;
        std::string content;
        attachment->Binary(0x3701, content); // PidTagAttachDataBinary
        record.Content = [content = std::move(content)] { return content; };
        item.Attachments.push_back(std::move(record));
    }
    return item;
}

}

TOutlookItemRecord ReadMsgFileItem(const std::string& AFileName, const std::function<bool()>& ACancelled)
{
    EnsureGsfReaderReady();
    GError* error = nullptr;
    TGsfRef<GsfInput> input(gsf_input_stdio_new(AFileName.c_str(), &error));
    if (!input.Get()) {
        const std::string text = error ? error->message : "unbekannter Fehler";
        if (error)
            g_error_free(error);
        RaiseMsgReadError(AFileName, text);
    }
    TGsfRef<GsfInfile> root(gsf_infile_msole_new(input.Get(), &error));
    if (!root.Get()) {
        if (error)
            g_error_free(error);
        RaiseMsgReadError(AFileName, "kein Outlook-Verbunddokument");
    }
    const TMsgNameMap names = ReadMsgNameMap(root.Get(), AFileName);
    return ReadMsgStorageItem(root.Get(), 32, names, AFileName, TEmbeddedMessageWalk { &ACancelled, 0 });
}

}
