#include "Infrastructure/Files/OutlookImport.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <libpff.h>
#include <unicode/ucnv.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

namespace Velmora::Infrastructure {

namespace {

constexpr uint16_t PtInteger16 = 0x0002;
constexpr uint16_t PtInteger32 = 0x0003;
constexpr uint16_t PtDouble = 0x0005;
constexpr uint16_t PtCurrency = 0x0006;
constexpr uint16_t PtBoolean = 0x000B;
constexpr uint16_t PtString8 = 0x001E;
constexpr uint16_t PtUnicode = 0x001F;
constexpr uint16_t PtTime = 0x0040;
constexpr uint16_t PtBinary = 0x0102;

constexpr uint32_t CodePageUtf8 = 65001;
constexpr uint32_t CodePageWindows1252 = 1252;
constexpr int64_t FileTimeUnixOffsetMs = 11644473600000LL;
constexpr size_t PreviewCodePoints = 240;
constexpr size_t UserPropertyValueCodePoints = 65536;
constexpr size_t AttachmentNameCodePoints = 120;

// PS_PUBLIC_STRINGS {00020329-0000-0000-C000-000000000046} as stored.
constexpr unsigned char PublicStringsGuid[16]
    = { 0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 };

uint32_t Le32(std::string_view ABytes, size_t AAt)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(ABytes[AAt + i]);
    return v;
}

uint64_t Le64(std::string_view ABytes, size_t AAt) { return Le32(ABytes, AAt) | (static_cast<uint64_t>(Le32(ABytes, AAt + 4)) << 32); }

std::string Utf16LeToUtf8(std::string_view ABytes)
{
    std::u16string units;
    units.reserve(ABytes.size() / 2);
    for (size_t i = 0; i + 1 < ABytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<uint8_t>(ABytes[i]) | (static_cast<uint8_t>(ABytes[i + 1]) << 8));
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();
    return Core::Utf16ToUtf8(units);
}

// Bytes of a Windows code page as UTF-8. Without a code page, bytes that are valid UTF-8
// are taken as such (what earlier writers left unlabelled), others as Windows-1252.
std::string CodePageToUtf8(std::string_view ABytes, uint32_t ACodePage)
{
    if (ABytes.empty())
        return {};
    if (ACodePage == CodePageUtf8 || (ACodePage == 0 && Core::IsValidUtf8(ABytes)))
        return Core::IsValidUtf8(ABytes) ? std::string(ABytes) : Core::SanitizeUtf8(ABytes);
    const uint32_t codePage = ACodePage == 0 ? CodePageWindows1252 : ACodePage;
    for (const std::string& name : { "windows-" + std::to_string(codePage), "cp" + std::to_string(codePage),
             "ibm-" + std::to_string(codePage) }) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name.c_str(), &status);
        if (!converter || U_FAILURE(status))
            continue;
        ucnv_close(converter);
        std::string out(ABytes.size() * 4 + 4, '\0');
        status = U_ZERO_ERROR;
        const int32_t length = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()), ABytes.data(),
            static_cast<int32_t>(ABytes.size()), &status);
        if (U_SUCCESS(status)) {
            out.resize(static_cast<size_t>(length));
            return out;
        }
    }
    return CodePageToUtf8(ABytes, CodePageWindows1252 == codePage ? CodePageUtf8 : CodePageWindows1252);
}

Core::TDateTime FileTimeToDateTime(uint64_t AFileTime)
{
    if (AFileTime == 0 || AFileTime == 0x7FFFFFFFFFFFFFFFull)
        return {};
    const int64_t ms = static_cast<int64_t>(AFileTime / 10000) - FileTimeUnixOffsetMs;
    const Core::TDateTime value = Core::TDateTime::FromUnixMilliseconds(ms);
    return value.MillisecondsSinceEpoch() > 0 ? value : Core::TDateTime();
}

std::string UpperHex(std::string_view ABytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : ABytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string TrimmedText(std::string_view AText) { return Core::TrimCopy(AText); }

// ---- the properties of one object (message, recipient, attachment) in either file

// A named property's value with the name it has in the public-strings set.
struct TOutlookNamedValue {
    std::string Name;
    uint16_t Type = 0;
    uint64_t Fixed = 0;
    std::string Data;
};

class IOutlookProperties {
public:
    virtual ~IOutlookProperties() = default;
    // A 16-bit, 32-bit or Boolean value.
    virtual bool Integer(uint16_t AId, uint32_t& AValue) = 0;
    virtual bool Time(uint16_t AId, uint64_t& AFileTime) = 0;
    // A Unicode or 8-bit string (in ACodePage) as UTF-8.
    virtual bool Text(uint16_t AId, uint32_t ACodePage, std::string& AValue) = 0;
    virtual bool Binary(uint16_t AId, std::string& AValue) = 0;
    virtual std::vector<TOutlookNamedValue> PublicStringValues() = 0;
};

std::string TextOf(IOutlookProperties& AProperties, uint16_t AId, uint32_t ACodePage)
{
    std::string value;
    return AProperties.Text(AId, ACodePage, value) ? value : std::string();
}

uint32_t IntegerOf(IOutlookProperties& AProperties, uint16_t AId, uint32_t ADefault)
{
    uint32_t value = 0;
    return AProperties.Integer(AId, value) ? value : ADefault;
}

// Outlook's own fields among the public strings are no user-defined fields: the
// categories ("Keywords") and the names in URL or URN form.
bool IsUserPropertyName(std::string_view AName)
{
    return !Core::Trim(AName).empty() && AName != "Keywords" && AName.find(':') == std::string_view::npos
        && AName.find('/') == std::string_view::npos;
}

// Shortest round-trip form with a point, whatever the locale.
std::string FormatDouble(double AValue)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::vector<TOutlookUserProperty> UserPropertiesOf(IOutlookProperties& AProperties, uint32_t ACodePage)
{
    std::vector<TOutlookUserProperty> out;
    for (const TOutlookNamedValue& named : AProperties.PublicStringValues()) {
        if (!IsUserPropertyName(named.Name))
            continue;
        TOutlookUserProperty p;
        p.Name = named.Name;
        switch (named.Type) {
        case PtUnicode: p.Value = Utf16LeToUtf8(named.Data); break;
        case PtString8: p.Value = CodePageToUtf8(named.Data, ACodePage); break;
        case PtDouble: {
            double d = 0;
            std::memcpy(&d, &named.Fixed, sizeof d);
            p.Type = 3;
            p.Value = FormatDouble(d);
            break;
        }
        case PtCurrency:
            p.Type = 14;
            p.Value = FormatDouble(static_cast<double>(static_cast<int64_t>(named.Fixed)) / 10000.0);
            break;
        case PtTime:
            p.Type = 5;
            p.Value = FileTimeToDateTime(named.Fixed).ToIso8601();
            break;
        case PtBoolean:
            p.Type = 6;
            p.Value = (named.Fixed & 0xFFFF) != 0 ? "true" : "false";
            break;
        case PtInteger16:
        case PtInteger32:
            p.Type = 20;
            p.Value = std::to_string(static_cast<int32_t>(named.Fixed & 0xFFFFFFFFu));
            break;
        default: continue;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// "Name <address>", the name quoted when it holds what would split the list.
std::string FormatRecipient(const std::string& AName, const std::string& AAddress)
{
    if (AAddress.empty())
        return AName;
    if (AName.empty() || AName == AAddress)
        return AAddress;
    if (AName.find_first_of(",;\"<>") == std::string::npos)
        return AName + " <" + AAddress + ">";
    std::string quoted = "\"";
    for (char c : AName) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\" <" + AAddress + ">";
}

struct TOutlookRecipients {
    std::string To, Cc, Bcc;
};

void AddRecipient(TOutlookRecipients& AList, IOutlookProperties& ARecipient, uint32_t ACodePage)
{
    const std::string name = TrimmedText(TextOf(ARecipient, 0x3001, ACodePage));
    std::string address = TrimmedText(TextOf(ARecipient, 0x39FE, ACodePage)); // PidTagSmtpAddress
    if (address.empty()) {
        const std::string type = TextOf(ARecipient, 0x3002, ACodePage);
        const std::string email = TrimmedText(TextOf(ARecipient, 0x3003, ACodePage));
        if (!Core::AsciiEqualsIgnoreCase(type, "EX") || email.find('@') != std::string::npos)
            address = email;
    }
    const std::string entry = FormatRecipient(name, address);
    if (entry.empty())
        return;
    std::string* list = &AList.To;
    switch (IntegerOf(ARecipient, 0x0C15, 1) & 0x0F) { // PidTagRecipientType
    case 2: list = &AList.Cc; break;
    case 3: list = &AList.Bcc; break;
    default: break;
    }
    if (!list->empty())
        *list += "; ";
    *list += entry;
}

// The message's own properties into the record; recipients and attachments are the
// reader's.
TOutlookItemRecord ReadItemProperties(IOutlookProperties& AMessage, uint32_t& ACodePage)
{
    TOutlookItemRecord item;
    ACodePage = IntegerOf(AMessage, 0x3FFD, 0); // PidTagMessageCodepage
    const uint32_t internetCodePage = IntegerOf(AMessage, 0x3FDE, 0); // PidTagInternetCodepage
    if (ACodePage == 0)
        ACodePage = internetCodePage;
    item.MessageClass = TrimmedText(TextOf(AMessage, 0x001A, ACodePage));
    item.Subject = TextOf(AMessage, 0x0037, ACodePage);
    item.SenderName = TextOf(AMessage, 0x0C1A, ACodePage);
    item.SenderAddress = TextOf(AMessage, 0x0C1F, ACodePage);
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(TextOf(AMessage, 0x0C1E, ACodePage)), "EX")) {
        // An Exchange sender: the SMTP address the item keeps beside the Exchange one.
        std::string smtp = TrimmedText(TextOf(AMessage, 0x5D01, ACodePage)); // PidTagSenderSmtpAddress
        if (smtp.empty())
            smtp = TrimmedText(TextOf(AMessage, 0x5D02, ACodePage)); // PidTagSentRepresentingSmtpAddress
        if (!smtp.empty())
            item.SenderAddress = smtp;
    }
    item.ToAddresses = TextOf(AMessage, 0x0E04, ACodePage);
    item.CcAddresses = TextOf(AMessage, 0x0E03, ACodePage);
    item.BccAddresses = TextOf(AMessage, 0x0E02, ACodePage);
    item.Body = TextOf(AMessage, 0x1000, ACodePage);
    std::string html;
    if (AMessage.Binary(0x1013, html))
        item.Html = CodePageToUtf8(html, internetCodePage);
    else
        item.Html = TextOf(AMessage, 0x1013, internetCodePage);
    item.InternetMessageId = TrimmedText(TextOf(AMessage, 0x1035, ACodePage));
    uint64_t time = 0;
    if (AMessage.Time(0x0E06, time))
        item.ReceivedUtc = FileTimeToDateTime(time);
    if (AMessage.Time(0x0039, time))
        item.SentUtc = FileTimeToDateTime(time);
    item.IsRead = (IntegerOf(AMessage, 0x0E07, 1) & 1) != 0; // PidTagMessageFlags: read
    item.IsFlagged = IntegerOf(AMessage, 0x1090, 0) != 0; // PidTagFlagStatus
    item.Importance = static_cast<int32_t>(IntegerOf(AMessage, 0x0017, 1)); // PidTagImportance
    // Outlook's ConversationID: PidTagConversationId, else the GUID part of the
    // conversation index; the entry id when there is neither.
    std::string key;
    std::string index;
    if (AMessage.Binary(0x3013, key) && !key.empty())
        item.ConversationKey = UpperHex(key);
    else if (AMessage.Binary(0x0071, index) && index.size() >= 22)
        item.ConversationKey = UpperHex(std::string_view(index).substr(6, 16));
    else if (AMessage.Binary(0x0FFF, key) && !key.empty())
        item.ConversationKey = UpperHex(key);
    item.UserProperties = UserPropertiesOf(AMessage, ACodePage);
    return item;
}

// An attachment stored by value, or false for the other methods.
bool ReadAttachmentProperties(IOutlookProperties& AAttachment, uint32_t ACodePage, TOutlookAttachmentRecord& ARecord)
{
    if (IntegerOf(AAttachment, 0x3705, 1) != 1) // PidTagAttachMethod: by value
        return false;
    ARecord.FileName = TextOf(AAttachment, 0x3707, ACodePage);
    if (Core::Trim(ARecord.FileName).empty())
        ARecord.FileName = TextOf(AAttachment, 0x3704, ACodePage);
    if (Core::Trim(ARecord.FileName).empty())
        ARecord.FileName = TextOf(AAttachment, 0x3001, ACodePage);
    ARecord.ContentType = TrimmedText(TextOf(AAttachment, 0x370E, ACodePage));
    ARecord.ContentId = TrimmedText(TextOf(AAttachment, 0x3712, ACodePage));
    return true;
}

// ---- .msg and .oft through libgsf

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
    static std::string SubstgName(uint32_t ATag)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "__substg1.0_%08X", ATag);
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

// ---- .pst through libpff

std::string PffErrorText(libpff_error_t*& AError)
{
    std::string text = "unbekannter Fehler";
    if (AError) {
        char buffer[512] = {};
        if (libpff_error_sprint(AError, buffer, sizeof buffer) > 0)
            text = buffer;
        libpff_error_free(&AError);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    return text;
}

[[noreturn]] void RaisePstError(const std::string& APath, libpff_error_t*& AError)
{
    throw EInOutError(Core::FormatMessage("Die PST-Datei %s kann nicht gelesen werden: %s", {APath, PffErrorText(AError)}));
}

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
    TPffItem(TPffItem&& AOther) noexcept
        : FItem(std::exchange(AOther.FItem, nullptr))
    {
    }
    TPffItem(const TPffItem&) = delete;
    TPffItem& operator=(const TPffItem&) = delete;
    libpff_item_t* Get() const { return FItem; }
    libpff_item_t** Out() { return &FItem; }

private:
    libpff_item_t* FItem;
};

class TPffRecordSetProperties final : public IOutlookProperties {
public:
    TPffRecordSetProperties(libpff_item_t* AItem, int ASetIndex)
    {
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
        for (uint16_t type : { PtInteger32, PtBoolean, PtInteger16 })
            if (libpff_record_entry_t* entry = Entry(AId, type)) {
                bool ok;
                if (type == PtBoolean) {
                    uint8_t value = 0;
                    ok = libpff_record_entry_get_data_as_boolean(entry, &value, nullptr) == 1;
                    AValue = value;
                } else {
                    ok = libpff_record_entry_get_data_as_32bit_integer(entry, &AValue, nullptr) == 1;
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
        if (libpff_record_entry_t* entry = Entry(AId, PtUnicode)) {
            AValue = Utf16LeToUtf8(Data(entry));
            libpff_record_entry_free(&entry, nullptr);
            return true;
        }
        if (libpff_record_entry_t* entry = Entry(AId, PtString8)) {
            std::string data = Data(entry);
            libpff_record_entry_free(&entry, nullptr);
            while (!data.empty() && data.back() == '\0')
                data.pop_back();
            AValue = CodePageToUtf8(data, ACodePage);
            return true;
        }
        return false;
    }
    bool Binary(uint16_t AId, std::string& AValue) override
    {
        libpff_record_entry_t* entry = Entry(AId, PtBinary);
        if (!entry)
            return false;
        AValue = Data(entry);
        libpff_record_entry_free(&entry, nullptr);
        return true;
    }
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
            if (libpff_record_entry_get_name_to_id_map_entry(entry, &map, nullptr) == 1 && map
                && libpff_name_to_id_map_entry_get_type(map, &kind, nullptr) == 1 && kind == LIBPFF_NAME_TO_ID_MAP_ENTRY_TYPE_STRING
                && libpff_name_to_id_map_entry_get_guid(map, guid, sizeof guid, nullptr) == 1
                && std::memcmp(guid, PublicStringsGuid, 16) == 0
                && libpff_name_to_id_map_entry_get_utf8_string_size(map, &size, nullptr) == 1 && size > 0
                && libpff_record_entry_get_value_type(entry, &valueType, nullptr) == 1) {
                std::string name(size, '\0');
                if (libpff_name_to_id_map_entry_get_utf8_string(map, reinterpret_cast<uint8_t*>(name.data()), size, nullptr) == 1) {
                    name.resize(std::strlen(name.c_str()));
                    TOutlookNamedValue value;
                    value.Name = name;
                    value.Type = static_cast<uint16_t>(valueType);
                    value.Data = Data(entry);
                    for (size_t b = 0; b < 8 && b < value.Data.size(); ++b)
                        value.Fixed |= static_cast<uint64_t>(static_cast<uint8_t>(value.Data[b])) << (8 * b);
                    out.push_back(std::move(value));
                }
            }
            libpff_record_entry_free(&entry, nullptr);
        }
        return out;
    }

private:
    libpff_record_entry_t* Entry(uint16_t AId, uint16_t AType)
    {
        libpff_record_entry_t* entry = nullptr;
        if (!FSet || libpff_record_set_get_entry_by_type(FSet, AId, AType, &entry, 0, nullptr) != 1)
            return nullptr;
        return entry;
    }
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

struct TPffFile {
    libpff_file_t* File = nullptr;
    std::string Path;
    ~TPffFile()
    {
        if (File) {
            libpff_file_close(File, nullptr);
            libpff_file_free(&File, nullptr);
        }
    }
};

TOutlookItemRecord ReadPstMessage(const std::shared_ptr<TPffFile>& AFile, const std::shared_ptr<TPffItem>& AMessage)
{
    uint32_t codePage = 0;
    TOutlookItemRecord item;
    {
        // An item whose properties cannot be read counts as failed, not as no mail.
        TPffRecordSetProperties properties(AMessage->Get(), 0);
        if (!properties.Valid())
            throw EInOutError(Core::FormatMessage("Die PST-Datei %s kann nicht gelesen werden: %s", {AFile->Path, "ein Element ohne Eigenschaften"}));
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
        if (count > 0) {
            item.ToAddresses = list.To;
            item.CcAddresses = list.Cc;
            item.BccAddresses = list.Bcc;
        }
    }
    int attachments = 0;
    libpff_error_t* error = nullptr;
    if (libpff_message_get_number_of_attachments(AMessage->Get(), &attachments, &error) != 1) {
        libpff_error_free(&error);
        attachments = 0;
    }
    for (int i = 0; i < attachments; ++i) {
        auto attachment = std::make_shared<TPffItem>();
        if (libpff_message_get_attachment(AMessage->Get(), i, attachment->Out(), &error) != 1)
            RaisePstError(AFile->Path, error);
        int type = 0;
        if (libpff_attachment_get_type(attachment->Get(), &type, nullptr) != 1 || type != LIBPFF_ATTACHMENT_TYPE_DATA)
            continue;
        TOutlookAttachmentRecord record;
        TPffRecordSetProperties properties(attachment->Get(), 0);
        if (!ReadAttachmentProperties(properties, codePage, record))
            continue;
        record.Content = [AFile, attachment]() {
            libpff_error_t* readError = nullptr;
            size64_t size = 0;
            if (libpff_attachment_get_data_size(attachment->Get(), &size, &readError) != 1)
                RaisePstError(AFile->Path, readError);
            std::string data(static_cast<size_t>(size), '\0');
            size_t done = 0;
            while (done < data.size()) {
                const ssize_t read = libpff_attachment_data_read_buffer(
                    attachment->Get(), reinterpret_cast<uint8_t*>(data.data() + done), data.size() - done, &readError);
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
    TOutlookItemRecord ReadItem(int32_t AIndex) override
    {
        auto message = std::make_shared<TPffItem>();
        libpff_error_t* error = nullptr;
        if (libpff_folder_get_sub_message(FFolder.Get(), AIndex, message->Out(), &error) != 1)
            RaisePstError(FFile->Path, error);
        return ReadPstMessage(FFile, message);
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
        std::string name = FolderName(folder.Get());
        return std::make_unique<TPstFolderSource>(FFile, std::move(folder), std::move(name));
    }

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
    std::shared_ptr<TPffFile> FFile;
    TPffItem FFolder;
    std::string FName;
};

// ---- the user-property text

void AppendEscapedJsonString(std::string& AOut, std::string_view AText)
{
    AOut += '"';
    const std::u16string units = Core::Utf8ToUtf16(AText);
    for (char16_t u : units) {
        if (u == u'"' || u == u'\\') {
            AOut += '\\';
            AOut += static_cast<char>(u);
        } else if (u < 0x20 || u > 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(u));
            AOut += buffer;
        } else {
            AOut += static_cast<char>(u);
        }
    }
    AOut += '"';
}

}

std::string BuildUserPropertiesJson(const std::vector<TOutlookUserProperty>& AProperties)
{
    if (AProperties.empty())
        return {};
    std::string out = "[";
    for (const TOutlookUserProperty& p : AProperties) {
        if (out.size() > 1)
            out += ',';
        out += "{\"name\":";
        AppendEscapedJsonString(out, p.Name);
        out += ",\"type\":" + std::to_string(p.Type) + ",\"value\":";
        AppendEscapedJsonString(out, Core::LeftCodePoints(p.Value, UserPropertyValueCodePoints));
        out += '}';
    }
    return out + "]";
}

std::string SanitizeAttachmentFileName(const std::string& AName)
{
    std::string name = Core::TrimCopy(AName);
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|'
            || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = name.empty() ? "Anlage" : std::string(name.size(), '_');
    if (Core::CodePointCount(name) > AttachmentNameCodePoints)
        name = Core::TrimCopy(Core::LeftCodePoints(name, AttachmentNameCodePoints));
    return name;
}

std::string UniqueAttachmentPath(const std::string& AFolder, const std::string& AName)
{
    const std::string name = SanitizeAttachmentFileName(AName);
    std::string candidate = StorageFiles::JoinPath(AFolder, name);
    const size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int counter = 2; StorageFiles::PathExists(candidate); ++counter)
        candidate = StorageFiles::JoinPath(AFolder, stem + "-" + std::to_string(counter) + extension);
    return candidate;
}

TOutlookItemRecord ReadMsgFileItem(const std::string& AFileName)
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
    TMsgStorageProperties message(root.Get(), 32, &names, AFileName);
    uint32_t codePage = 0;
    TOutlookItemRecord item = ReadItemProperties(message, codePage);

    TOutlookRecipients list;
    const std::vector<TGsfRef<GsfInput>> recipients = MsgChildStorages(root.Get(), "__recip_version1.0_#");
    for (const TGsfRef<GsfInput>& storage : recipients) {
        TMsgStorageProperties recipient(GSF_INFILE(storage.Get()), 8, nullptr, AFileName);
        AddRecipient(list, recipient, codePage);
    }
    if (!recipients.empty()) {
        item.ToAddresses = list.To;
        item.CcAddresses = list.Cc;
        item.BccAddresses = list.Bcc;
    }
    for (const TGsfRef<GsfInput>& storage : MsgChildStorages(root.Get(), "__attach_version1.0_#")) {
        auto attachment = std::make_shared<TMsgStorageProperties>(GSF_INFILE(storage.Get()), 8, nullptr, AFileName);
        TOutlookAttachmentRecord record;
        if (!ReadAttachmentProperties(*attachment, codePage, record))
            continue;
        std::string content;
        attachment->Binary(0x3701, content); // PidTagAttachDataBinary
        record.Content = [content = std::move(content)] { return content; };
        item.Attachments.push_back(std::move(record));
    }
    return item;
}

std::unique_ptr<IOutlookFolderSource> OpenPstFolderTree(const std::string& AFileName)
{
    auto file = std::make_shared<TPffFile>();
    file->Path = AFileName;
    libpff_error_t* error = nullptr;
    if (libpff_file_initialize(&file->File, &error) != 1)
        RaisePstError(AFileName, error);
    if (libpff_file_open(file->File, AFileName.c_str(), LIBPFF_OPEN_READ, &error) != 1) {
        libpff_file_free(&file->File, nullptr);
        RaisePstError(AFileName, error);
    }
    // The folder tree the user sees is the store's IPM subtree; its root is named after
    // the store.
    std::string storeName;
    TPffItem top;
    {
        TPffItem store;
        if (libpff_file_get_message_store(file->File, store.Out(), nullptr) == 1 && store.Get()) {
            TPffRecordSetProperties properties(store.Get(), 0);
            storeName = TrimmedText(TextOf(properties, 0x3001, 0));
            std::string subtree;
            if (properties.Binary(0x35E0, subtree) && subtree.size() >= 24) // PidTagIpmSubtreeEntryId
                libpff_file_get_item_by_identifier(file->File, Le32(subtree, 20), top.Out(), nullptr);
        }
    }
    if (!top.Get() && libpff_file_get_root_folder(file->File, top.Out(), &error) != 1)
        RaisePstError(AFileName, error);
    std::string name = storeName.empty() ? TPstFolderSource::FolderName(top.Get()) : storeName;
    return std::make_unique<TPstFolderSource>(file, std::move(top), std::move(name));
}

// ---- the import

TOutlookImportRun::TOutlookImportRun(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const std::string& AAttachmentRoot, Application::TMailProgressCallback AProgress, std::function<bool()> ACancelled)
    : FRepository(ARepository)
    , FAccountId(AAccountId)
    , FAttachmentRoot(AAttachmentRoot)
    , FProgress(std::move(AProgress))
    , FCancelled(std::move(ACancelled))
{
}

bool TOutlookImportRun::CancelRequested()
{
    if (!Result.Cancelled && FCancelled && FCancelled())
        Result.Cancelled = true;
    return Result.Cancelled;
}

int32_t TOutlookImportRun::CountItems(IOutlookFolderSource& AFolder)
{
    int32_t total = AFolder.ItemCount();
    const int32_t folders = AFolder.FolderCount();
    for (int32_t i = 0; i < folders; ++i)
        total += CountItems(*AFolder.Folder(i));
    return total;
}

void TOutlookImportRun::ImportItem(const TOutlookItemRecord& AItem, const Core::TEntityId& AFolderId)
{
    // 1. Mail items only.
    if (!Core::AsciiStartsWithIgnoreCase(AItem.MessageClass, "IPM.Note")
        && !Core::AsciiStartsWithIgnoreCase(AItem.MessageClass, "REPORT.IPM.Note"))
        return;
    // 2.-8.
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    message.AccountId = FAccountId;
    message.FolderId = AFolderId;
    message.Subject = AItem.Subject;
    message.NativeMessageClass = AItem.MessageClass;
    message.NativePropertiesJson = BuildUserPropertiesJson(AItem.UserProperties);
    message.FromName = AItem.SenderName;
    message.FromAddress = AItem.SenderAddress;
    message.ToAddresses = AItem.ToAddresses;
    message.CcAddresses = AItem.CcAddresses;
    message.BccAddresses = AItem.BccAddresses;
    message.InternetMessageId = AItem.InternetMessageId;
    message.BodyText = AItem.Body;
    message.BodyHtml = AItem.Html;
    message.BodyKind = Core::Trim(AItem.Html).empty() ? Domain::mbkPlainText : Domain::mbkHtml;
    std::string preview = AItem.Body;
    for (char& c : preview)
        if (c == '\r' || c == '\n')
            c = ' ';
    message.Preview = std::string(Core::LeftCodePoints(Core::Trim(preview), PreviewCodePoints));
    message.ReceivedUtc = AItem.ReceivedUtc;
    message.SentUtc = AItem.SentUtc;
    message.IsRead = AItem.IsRead;
    message.IsFlagged = AItem.IsFlagged;
    message.Priority = AItem.Importance == 0 ? Domain::mpLow : AItem.Importance == 2 ? Domain::mpHigh : Domain::mpNormal;
    message.ConversationId = AItem.ConversationKey.empty() ? message.Id
                                                           : Core::StableEntityId("outlook-import-conversation", AItem.ConversationKey);
    message.HasAttachments = !AItem.Attachments.empty();
    // 9.
    FRepository.SaveMessage(message);
    ++Result.MessageCount;
    // 10.
    if (AItem.Attachments.empty())
        return;
    const std::string folder = StorageFiles::JoinPath(StorageFiles::FullPath(FAttachmentRoot), message.Id);
    if (int error = StorageFiles::CreatePrivateDirectories(folder); error != 0)
        throw EInOutError(Core::FormatMessage("Der Ordner %s kann nicht angelegt werden: %s", {folder, StorageFiles::SystemErrorText(error)}),
            error);
    for (const TOutlookAttachmentRecord& source : AItem.Attachments) {
        const std::string path = UniqueAttachmentPath(folder, source.FileName);
        std::istringstream content(source.Content ? source.Content() : std::string());
        WriteAttachmentStream(path, &content, false);
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = message.Id;
        attachment.FileName = StorageFiles::ExtractFileName(path);
        attachment.ContentType = source.ContentType.empty() ? "application/octet-stream" : source.ContentType;
        attachment.ContentId = source.ContentId;
        attachment.IsInline = !source.ContentId.empty();
        attachment.LocalPath = path;
        attachment.SizeBytes = AttachmentContentSize(path);
        FRepository.SaveAttachment(attachment);
    }
}

void TOutlookImportRun::ImportFolder(IOutlookFolderSource& AFolder, const Core::TEntityId& AParentId, bool ACreateFolder)
{
    if (CancelRequested())
        return;
    // 1.
    Core::TEntityId folderId = AParentId;
    const std::string name = Core::TrimCopy(AFolder.Name());
    if (ACreateFolder) {
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = FAccountId;
        folder.ParentId = AParentId;
        folder.DisplayName = name.empty() ? "Outlook-Import" : name;
        folder.Kind = Domain::mfkCustom;
        folder.SortOrder = 900 + Result.FolderCount;
        FRepository.SaveFolder(folder);
        ++Result.FolderCount;
        folderId = folder.Id;
    }
    // 2. A failing item is counted and the next one follows.
    const int32_t items = AFolder.ItemCount();
    for (int32_t i = 0; i < items; ++i) {
        if (CancelRequested())
            return;
        if (FProgress)
            FProgress(name, FPosition, FTotal);
        try {
            ImportItem(AFolder.ReadItem(i), folderId);
        } catch (const Core::Exception& AError) {
            ++Result.SkippedItemCount;
            if (Result.FirstErrorText.empty())
                Result.FirstErrorText = AError.what();
        }
        ++FPosition;
    }
    // 3.
    const int32_t folders = AFolder.FolderCount();
    for (int32_t i = 0; i < folders && !CancelRequested(); ++i)
        ImportFolder(*AFolder.Folder(i), folderId, true);
}

}
