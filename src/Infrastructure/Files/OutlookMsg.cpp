/*
 * Writes messages as Outlook compound files through libgsf. Messages, recipients and attachments
 * are lists of TMsgProperty, and WriteMsgPropertyStorage turns one list into a property stream
 * plus streams for its variable values. The two exports build their lists from a mail message,
 * write a temporary file beside the target and rename it over the target. WriteMsgPropertyFile
 * takes finished lists, with recipients and nested messages, and writes straight to the given
 * path. Named properties are tied to their names by position alone, so the list of names and the
 * ids in the tags must agree.
 */
#include "Infrastructure/Files/OutlookMsg.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Files/MessageFiles.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <gsf/gsf-outfile-msole.h>
#include <nlohmann/json.hpp>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <fcntl.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

// A property tag holds the id in its upper 16 bits and one of these types in the lower: 0x0037001F
// is id 0x0037 as a Unicode string.
constexpr uint16_t MsgTypeInteger32 = 0x0003;
constexpr uint16_t MsgTypeDouble = 0x0005;
constexpr uint16_t MsgTypeBoolean = 0x000B;
constexpr uint16_t MsgTypeTime = 0x0040;
constexpr uint16_t MsgTypeUnicode = 0x001F;
constexpr uint16_t MsgTypeBinary = 0x0102;
// Readable and writable ([MS-OXMSG] 2.4.2.1).
constexpr uint32_t MsgPropertyFlags = 6;
// 100-ns intervals from 1601-01-01 to 1970-01-01, in milliseconds.
constexpr int64_t MsgFileTimeUnixOffsetMs = 11644473600000LL;

constexpr uint32_t MsgCodePageUtf8 = 65001;

// Whether an empty text leaves its property out or is written with a placeholder.
enum TMsgStringPresence : uint8_t { mspWhenNotEmpty, mspAlways };

void AddMsgFixedProperty(std::vector<TMsgProperty>& AList, uint32_t ATag, uint32_t AValue)
{
    TMsgProperty p;
    p.Tag = ATag;
    // Widened with zeros to the eight-byte value field of a property entry.
    p.FixedValue = AValue;
    AList.push_back(std::move(p));
}

void AddMsgBooleanProperty(std::vector<TMsgProperty>& AList, uint32_t ATag, bool AValue)
{
    AddMsgFixedProperty(AList, ATag, AValue ? 1 : 0);
}

// A FILETIME of the stored UTC value; none and times before 1601 are left out.
void AddMsgTimeProperty(std::vector<TMsgProperty>& AList, uint32_t ATag, Core::TDateTime AValue)
{
    if (AValue.MillisecondsSinceEpoch() <= 0)
        return;
    const int64_t ms = AValue.UnixMilliseconds() + MsgFileTimeUnixOffsetMs;
    // A negative value would turn into a far future time when cast to unsigned below.
    if (ms < 0)
        return;
    TMsgProperty p;
    p.Tag = ATag;
    // From milliseconds to 100 ns steps: 1970-01-01 is 11644473600000 ms and becomes
    // 116444736000000000.
    p.FixedValue = static_cast<uint64_t>(ms) * 10000u;
    AList.push_back(std::move(p));
}

std::string MsgUtf16Bytes(std::string_view AText)
{
    const std::u16string units = Core::Utf8ToUtf16(AText);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    // Low byte first whatever the machine's byte order: "A" gives 41 00. A character beyond U+FFFF
    // is two units and takes four bytes. No terminating zero is added.
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// An "always" string of an empty source holds one space.
void AddMsgStringProperty(std::vector<TMsgProperty>& AList, uint32_t ATag, std::string_view AText, TMsgStringPresence APresence)
{
    if (AText.empty() && APresence == mspWhenNotEmpty)
        return;
    TMsgProperty p;
    p.Tag = ATag;
    p.Data = MsgUtf16Bytes(AText.empty() ? std::string_view(" ") : AText);
    // Both marks matter to WriteMsgPropertyStorage: IsVariable gives the value a stream of its
    // own, IsUnicode makes the stated length count a terminator.
    p.IsVariable = true;
    p.IsUnicode = true;
    AList.push_back(std::move(p));
}

void AddMsgBinaryProperty(std::vector<TMsgProperty>& AList, uint32_t ATag, std::string AData)
{
    TMsgProperty p;
    p.Tag = ATag;
    // Not marked as Unicode, so the stated length is the exact number of bytes.
    p.Data = std::move(AData);
    p.IsVariable = true;
    AList.push_back(std::move(p));
}

void WriteMsgLittleEndian32(std::string& AOut, uint32_t AValue)
{
    // 0x00040000 is written as 00 00 04 00.
    for (int i = 0; i < 4; ++i)
        AOut += static_cast<char>((AValue >> (8 * i)) & 0xFF);
}

void WriteMsgLittleEndian64(std::string& AOut, uint64_t AValue)
{
    WriteMsgLittleEndian32(AOut, static_cast<uint32_t>(AValue));
    WriteMsgLittleEndian32(AOut, static_cast<uint32_t>(AValue >> 32));
}

// The 32-byte header of a root property stream: eight reserved bytes, four numbers, eight reserved
// bytes. Storages are numbered from 0, so the next id equals the count. The recipient numbers are
// 0 because the exports write no recipient storages, only the display lists.
std::string BuildMsgTopLevelHeader(uint32_t AAttachmentCount)
{
    std::string header(8, '\0');
    WriteMsgLittleEndian32(header, 0);                // next recipient id
    WriteMsgLittleEndian32(header, AAttachmentCount); // next attachment id
    WriteMsgLittleEndian32(header, 0);                // recipient count
    WriteMsgLittleEndian32(header, AAttachmentCount); // attachment count
    header.append(8, '\0');
    return header;
}

// Eight reserved bytes and no counts; recipient storages start with the same header.
std::string BuildMsgAttachmentHeader() { return std::string(8, '\0'); }

std::string MsgTagHex(uint32_t ATag)
{
    char buffer[16];
    // Always eight digits in upper case, as the stream names need. It also numbers storages: 10
    // gives "0000000A".
    std::snprintf(buffer, sizeof buffer, "%08X", ATag);
    return buffer;
}

// ---- the compound file through libgsf

[[noreturn]] void RaiseMsgWriteError(const std::string& AWhat, const std::string& APath)
{
    throw EInOutError(Core::FormatMessage("Die Outlook-Datei %s kann nicht geschrieben werden: %s", {APath, AWhat}));
}


// A child of a storage, closed and released with the object.
class TMsgChild {
public:
    // Create, fill and close a child within the life of its parent storage, which must not be
    // closed before it.
    TMsgChild(GsfOutfile* AParent, const std::string& AName, bool AStorage, const std::string& APath)
        : FOutput(gsf_outfile_new_child(AParent, AName.c_str(), AStorage ? TRUE : FALSE))
        , FPath(APath)
    {
        // Raising here skips the destructor; with no output made there is nothing to release.
        if (!FOutput)
            RaiseMsgWriteError("\"" + AName + "\" kann nicht angelegt werden", FPath);
    }
    ~TMsgChild()
    {
        // Reached without Close() when an exception unwinds. The result of closing is ignored
        // here, since a destructor must not raise and the first error is already on its way.
        if (FOutput) {
            if (!gsf_output_is_closed(FOutput))
                gsf_output_close(FOutput);
            g_object_unref(FOutput);
        }
    }
    // A copy would release the same output twice.
    TMsgChild(const TMsgChild&) = delete;
    TMsgChild& operator=(const TMsgChild&) = delete;
    // Only for a child made with AStorage true; a stream cannot have children.
    GsfOutfile* Storage() const { return GSF_OUTFILE(FOutput); }
    void Write(std::string_view AData)
    {
        // Empty data is no error: the stream exists with length zero, as the GUID stream of the
        // named properties needs.
        if (!AData.empty() && !gsf_output_write(FOutput, AData.size(), reinterpret_cast<const guint8*>(AData.data())))
            RaiseMsgWriteError("Schreiben fehlgeschlagen", FPath);
    }
    // Commits the stream or storage.
    void Close()
    {
        // Checked, because data may be written out only now. Afterwards the destructor merely
        // drops its reference.
        if (!gsf_output_close(FOutput))
            RaiseMsgWriteError("Abschluss fehlgeschlagen", FPath);
    }

private:
    GsfOutput* FOutput;
    std::string FPath;
};

void WriteMsgStorageStream(GsfOutfile* AStorage, const std::string& AName, std::string_view AData, const std::string& APath)
{
    TMsgChild stream(AStorage, AName, false, APath);
    stream.Write(AData);
    stream.Close();
}

// Writes the header and a 16-byte entry per property (tag, flags, eight bytes of value or length),
// then the streams of the values that do not fit an entry. Both loops must test multi-valued
// before variable before fixed in the same way; otherwise an entry would announce a stream that is
// not there.
void WriteMsgPropertyStorage(GsfOutfile* AStorage, const std::string& AHeader, const std::vector<TMsgProperty>& AList,
    const std::string& APath)
{
    std::string entries = AHeader;
    for (const TMsgProperty& p : AList) {
        WriteMsgLittleEndian32(entries, p.Tag);
        WriteMsgLittleEndian32(entries, MsgPropertyFlags);
        if (!p.Values.empty()) {
            // For a multi-valued string the entry gives the size of its length stream, four bytes
            // a value: three values give 12.
            WriteMsgLittleEndian32(entries, static_cast<uint32_t>(p.Values.size() * 4));
            WriteMsgLittleEndian32(entries, 0);
        } else if (p.IsVariable) {
            // The stated length of a Unicode string counts a terminating zero that its stream does
            // not hold: "Hi" is 4 bytes in the stream and 6 in the entry.
            WriteMsgLittleEndian32(entries, static_cast<uint32_t>(p.Data.size() + (p.IsUnicode ? 2 : 0)));
            WriteMsgLittleEndian32(entries, 0);
        } else {
            WriteMsgLittleEndian64(entries, p.FixedValue);
        }
    }
    WriteMsgStorageStream(AStorage, "__properties_version1.0", entries, APath);
    for (const TMsgProperty& p : AList) {
        if (!p.Values.empty()) {
            std::string lengths;
            for (size_t n = 0; n < p.Values.size(); ++n) {
                // Unlike a single string, each value here is stored with its terminator, so the
                // length and the stream both have the two extra bytes. The value streams are the
                // tag plus "-00000000", "-00000001" and so on; the stream of lengths has the tag
                // alone.
                WriteMsgLittleEndian32(lengths, static_cast<uint32_t>(p.Values[n].size() + 2));
                WriteMsgStorageStream(AStorage, "__substg1.0_" + MsgTagHex(p.Tag) + "-" + MsgTagHex(static_cast<uint32_t>(n)),
                    p.Values[n] + std::string(2, '\0'), APath);
            }
            WriteMsgStorageStream(AStorage, "__substg1.0_" + MsgTagHex(p.Tag), lengths, APath);
        } else if (p.IsVariable) {
            WriteMsgStorageStream(AStorage, "__substg1.0_" + MsgTagHex(p.Tag), p.Data, APath);
        }
    }
}

// CRC-32 of [MS-OXMSG] 2.2.3.1.2 (the IEEE polynomial, reflected, no final inversion
// as the format's own sample code computes it).
uint32_t MsgNameCrc(std::string_view ABytes)
{
    // Starts from 0, where the common CRC-32 starts from all ones. An ordinary CRC routine would
    // therefore file the names under other lookup streams.
    uint32_t crc = 0;
    for (unsigned char byte : ABytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
    return crc;
}

// The mapping of the named properties: every name is a string name of the public-strings
// set (GUID index 2, so the GUID stream stays empty), property index N for id 0x8000 + N;
// besides the entry and string streams, the lookup streams "__substg1.0_10XX0102" that
// Outlook uses to find a name.
void WriteMsgNamedPropertyStorage(GsfOutfile* ARoot, const std::vector<std::string>& ANames, const std::string& APath)
{
    constexpr uint32_t publicStringsGuidIndex = 2;
    std::string entries;
    std::string strings;
    std::map<uint32_t, std::string> lookups;
    for (uint32_t index = 0; index < ANames.size(); ++index) {
        const std::string name = MsgUtf16Bytes(ANames[index]);
        // The property index is in the upper half, the GUID index above bit 0, and bit 0 marks a
        // string name. Index 3 gives 0x00030005.
        const uint32_t kindAndIndex = (index << 16) | (publicStringsGuidIndex << 1) | 1u;
        // The offset of this name's length field, so it has to be taken before the name is
        // appended.
        WriteMsgLittleEndian32(entries, static_cast<uint32_t>(strings.size()));
        WriteMsgLittleEndian32(entries, kindAndIndex);
        WriteMsgLittleEndian32(strings, static_cast<uint32_t>(name.size()));
        strings += name;
        // Names start on four-byte boundaries. A name of three characters takes 4 + 6 bytes and is
        // padded to 12; the length written before it leaves the padding out.
        while (strings.size() % 4 != 0)
            strings += '\0';
        const uint32_t crc = MsgNameCrc(name);
        // Spreads the names over 31 streams, 0x1000 to 0x101E. A CRC of 0 gives 5 mod 31, so
        // stream 0x1005, written below as "__substg1.0_10050102".
        const uint32_t streamId = 0x1000 + ((crc ^ ((publicStringsGuidIndex << 1) | 1u)) % 0x1F);
        // Names that fall into the same stream follow one another there, eight bytes each, in the
        // order of their index.
        WriteMsgLittleEndian32(lookups[streamId], crc);
        WriteMsgLittleEndian32(lookups[streamId], kindAndIndex);
    }
    TMsgChild storage(ARoot, "__nameid_version1.0", true, APath);
    // These three streams are written even without names; a plain message gets them empty.
    WriteMsgStorageStream(storage.Storage(), "__substg1.0_00020102", {}, APath);
    WriteMsgStorageStream(storage.Storage(), "__substg1.0_00030102", entries, APath);
    WriteMsgStorageStream(storage.Storage(), "__substg1.0_00040102", strings, APath);
    for (const auto& [streamId, data] : lookups)
        WriteMsgStorageStream(storage.Storage(), "__substg1.0_" + MsgTagHex((streamId << 16) | MsgTypeBinary), data, APath);
    storage.Close();
}

std::vector<TMsgProperty> BuildMsgAttachmentProperties(uint32_t ANumber, const Domain::TMailAttachment& AAttachment, std::string AContent)
{
    std::vector<TMsgProperty> list;
    AddMsgFixedProperty(list, 0x37050003, 1); // PidTagAttachMethod: by value
    AddMsgFixedProperty(list, 0x0E210003, ANumber); // PidTagAttachNumber
    AddMsgFixedProperty(list, 0x370B0003, 0xFFFFFFFFu); // PidTagRenderingPosition: not in the text
    // Has to be read before AContent is moved into the last property.
    AddMsgFixedProperty(list, 0x0E200003, static_cast<uint32_t>(AContent.size())); // PidTagAttachSize
    AddMsgStringProperty(list, 0x3704001F, AAttachment.FileName, mspAlways); // PidTagAttachFilename
    AddMsgStringProperty(list, 0x3707001F, AAttachment.FileName, mspAlways); // PidTagAttachLongFilename
    AddMsgStringProperty(list, 0x3001001F, AAttachment.FileName, mspAlways); // PidTagDisplayName
    AddMsgStringProperty(list, 0x370E001F, AAttachment.ContentType, mspWhenNotEmpty); // PidTagAttachMimeTag
    AddMsgStringProperty(list, 0x3712001F, AAttachment.ContentId, mspWhenNotEmpty); // PidTagAttachContentId
    AddMsgBinaryProperty(list, 0x37010102, std::move(AContent)); // PidTagAttachDataBinary
    return list;
}

void EnsureGsfInitialized()
{
    static std::once_flag once;
    // libgsf is set up once for the process; a second thread arriving meanwhile waits until it is
    // done.
    std::call_once(once, [] { gsf_init(); });
}

// A new, empty compound file at APath; what cannot be made raises the write error.
GsfOutfile* NewMsgCompoundFile(const std::string& APath)
{
    EnsureGsfInitialized();
    // The file is made private from the start (libgsf's own file output gives it the
    // umask's mode), and never written through a link in its place.
    const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A symbolic link at APath ends up here too, since O_NOFOLLOW makes the open fail.
    if (fd < 0)
        RaiseMsgWriteError(StorageFiles::SystemErrorText(errno), APath);
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        // Kept before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        RaiseMsgWriteError(StorageFiles::SystemErrorText(error), APath);
    }
    // The output owns the stream from here and closes it with itself.
    GsfOutput* sink = gsf_output_stdio_new_FILE(APath.c_str(), file, FALSE);
    if (!sink) {
        // Without an output the stream still belongs to this function; closing it closes the
        // descriptor as well.
        std::fclose(file);
        RaiseMsgWriteError("unbekannter Fehler", APath);
    }
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    // The compound file holds its own reference to the sink, so this one is dropped before the
    // check below. If no root was made, this releases the sink and with it the file.
    g_object_unref(sink);
    if (!root)
        RaiseMsgWriteError("kein Verbunddokument", APath);
    // The caller has to close the root and drop its reference, also when writing fails.
    return root;
}

// What a file holds beyond the message table: the template's properties, the names of its
// named properties and the class of the root storage.
struct TMsgFileKind {
    // Adds importance, Bcc, the user-defined fields and the root class to what a plain message
    // gets.
    bool Template = false;
};

std::vector<TMsgProperty> BuildMsgFileProperties(const Domain::TMailMessage& AMessage, uint32_t AAttachmentCount,
    const TMsgFileKind& AKind, std::vector<std::string>& ANames)
{
    std::vector<TMsgProperty> list = BuildMsgMessageProperties(AMessage, AAttachmentCount);
    // A plain message leaves ANames empty, so its named-property streams stay empty too.
    if (!AKind.Template)
        return list;
    AddMsgFixedProperty(list, 0x00170003, static_cast<uint32_t>(AMessage.Priority)); // PidTagImportance: 0, 1, 2
    AddMsgStringProperty(list, 0x0E02001F, AMessage.BccAddresses, mspWhenNotEmpty); // PidTagDisplayBcc
    for (TMsgUserProperty& property : ReadMsgUserPropertiesJson(AMessage.NativePropertiesJson)) {
        // Taken before the name is pushed, so that the id matches the position: the first field
        // gets 0x8000, the second 0x8001. WriteMsgNamedPropertyStorage numbers the names in the
        // same order.
        const uint32_t id = 0x8000 + static_cast<uint32_t>(ANames.size());
        ANames.push_back(property.Name);
        // The reader of the JSON set only the type; the id is joined to it here. Text as the
        // second field gives 0x8001001F.
        property.Value.Tag = (id << 16) | (property.Value.Tag & 0xFFFF);
        list.push_back(std::move(property.Value));
    }
    return list;
}

// The whole compound file at APath.
void WriteMsgCompoundFile(const std::string& APath, const Domain::TMailMessage& AMessage,
    const std::vector<const Domain::TMailAttachment*>& AAttachments, const TMsgFileKind& AKind)
{
    GsfOutfile* root = NewMsgCompoundFile(APath);
    try {
        if (AKind.Template) {
            // The class Outlook gives its templates' root storage.
            static const guint8 templateClass[16]
                = { 0x46, 0xF0, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 };
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root), templateClass);
        }
        const uint32_t count = static_cast<uint32_t>(AAttachments.size());
        std::vector<std::string> names;
        // Fills names, so it has to run before the named-property storage is written.
        const std::vector<TMsgProperty> properties = BuildMsgFileProperties(AMessage, count, AKind, names);
        WriteMsgNamedPropertyStorage(root, names, APath);
        WriteMsgPropertyStorage(root, BuildMsgTopLevelHeader(count), properties, APath);
        for (uint32_t n = 0; n < count; ++n) {
            // Attachments are loaded one by one inside the loop, so no more than one is held in
            // memory at a time.
            const std::vector<uint8_t> bytes = ReadAttachmentBytes(AAttachments[n]->LocalPath);
            // The number in the storage's name and the attach number property are both n.
            TMsgChild storage(root, "__attach_version1.0_#" + MsgTagHex(n), true, APath);
            WriteMsgPropertyStorage(storage.Storage(), BuildMsgAttachmentHeader(),
                BuildMsgAttachmentProperties(n, *AAttachments[n], std::string(bytes.begin(), bytes.end())), APath);
            storage.Close();
        }
        // Closed by hand, because closing completes the compound file and its failure must be
        // reported.
        if (!gsf_output_close(GSF_OUTPUT(root)))
            RaiseMsgWriteError("Abschluss fehlgeschlagen", APath);
        g_object_unref(root);
    } catch (...) {
        // The failure may have come from the close above, hence the check before closing again.
        // The result is ignored so that the first error reaches the caller.
        if (!gsf_output_is_closed(GSF_OUTPUT(root)))
            gsf_output_close(GSF_OUTPUT(root));
        g_object_unref(root);
        throw;
    }
}

}

namespace {

// "yyyy-mm-ddThh:nn:ss[.zzz][Z|±hh:mm]" as UTC; false for anything else.
bool ParseMsgIso8601(std::string_view AText, Core::TDateTime& AValue)
{
    const std::string text(Core::Trim(AText));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    // %n stores how far the scan came and is not counted in the result, so six means that all date
    // and time fields were read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &consumed) != 6)
        return false;
    size_t at = static_cast<size_t>(consumed);
    int millisecond = 0;
    if (at < text.size() && text[at] == '.') {
        int digits = 0;
        // Digits after the third are read over and dropped, and missing ones are filled with
        // zeros: ".5" gives 500, ".123456" gives 123.
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
            if (digits < 3)
                millisecond = millisecond * 10 + (text[at] - '0');
        for (; digits < 3; ++digits)
            millisecond *= 10;
    }
    int offsetMinutes = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int oh = 0, om = 0;
        if (std::sscanf(text.c_str() + at + 1, "%2d:%2d", &oh, &om) != 2)
            return false;
        offsetMinutes = (text[at] == '-' ? -1 : 1) * (oh * 60 + om);
        // The sign and "hh:mm" take six characters. A shorter form such as "+2:00" puts the
        // position past the end, and the check below refuses it.
        at += 6;
    } else if (at < text.size() && text[at] == 'Z') {
        ++at;
    }
    // Also refuses text left over after the time. Without a zone the time is taken as UTC.
    if (at != text.size() || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    // The offset is subtracted to reach UTC: 12:00+02:00 becomes 10:00.
    AValue = Core::TDateTime::Encode(year, month, day, hour, minute, second, millisecond).AddMilliseconds(-offsetMinutes * 60000LL);
    return true;
}

// A number with a point, whatever the locale.
bool ParseMsgDouble(const std::string& AText, double& AValue)
{
    const std::string_view text = Core::Trim(AText);
    const char* first = text.data();
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), AValue);
    // The whole text has to be used up: "12,5" stops at the comma and is no number here.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool ParseMsgInteger(const std::string& AText, int32_t& AValue)
{
    const std::string text(Core::Trim(AText));
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll answers an overflow with its own limits, which lie outside 32 bits, so such numbers
    // fail here like "7a" does. AValue is set only on success.
    if (end != text.c_str() + text.size() || value < INT32_MIN || value > INT32_MAX)
        return false;
    AValue = static_cast<int32_t>(value);
    return true;
}

}

// Reads leniently: unreadable JSON gives an empty list and an element without a name is passed
// over. A value that does not fit its type is kept as text. The tags returned hold only the type;
// BuildMsgFileProperties adds the id.
std::vector<TMsgUserProperty> ReadMsgUserPropertiesJson(const std::string& AJson)
{
    std::vector<TMsgUserProperty> out;
    if (Core::Trim(AJson).empty())
        return out;
    // With exceptions turned off, a parse error gives a discarded value, which is no array.
    const nlohmann::json array = nlohmann::json::parse(AJson, nullptr, false);
    if (!array.is_array())
        return out;
    for (const nlohmann::json& element : array) {
        if (!element.is_object())
            continue;
        TMsgUserProperty p;
        p.Name = element.contains("name") && element["name"].is_string() ? Core::TrimCopy(element["name"].get<std::string>()) : "";
        if (p.Name.empty())
            continue;
        // Text unless the element says otherwise; the type may be a number or a number as text, 3
        // or "3".
        int32_t type = 1;
        if (element.contains("type")) {
            const nlohmann::json& t = element["type"];
            if (t.is_number_integer())
                type = t.get<int32_t>();
            else if (t.is_string() && !ParseMsgInteger(t.get<std::string>(), type))
                type = 1;
        }
        std::string value;
        // Values that are not strings are written out first, 12.5 as "12.5" and true as "true", so
        // the parsers below handle both forms. A null or missing value is an empty text.
        if (element.contains("value") && !element["value"].is_null())
            value = element["value"].is_string() ? element["value"].get<std::string>() : element["value"].dump();
        double number = 0;
        int32_t integer = 0;
        Core::TDateTime time;
        if ((type == 3 || type == 12 || type == 14) && ParseMsgDouble(value, number)) {
            p.Value.Tag = MsgTypeDouble;
            // The bits of the double go into the fixed value unchanged; UserPropertiesOf reads
            // them back the same way.
            std::memcpy(&p.Value.FixedValue, &number, sizeof number);
        } else if (type == 5 && ParseMsgIso8601(value, time) && time.MillisecondsSinceEpoch() > 0
            && time.UnixMilliseconds() + MsgFileTimeUnixOffsetMs >= 0) {
            // The condition keeps the bounds of AddMsgTimeProperty, so the sum cannot be negative
            // here. A time outside them becomes text.
            p.Value.Tag = MsgTypeTime;
            p.Value.FixedValue = static_cast<uint64_t>(time.UnixMilliseconds() + MsgFileTimeUnixOffsetMs) * 10000u;
        } else if (type == 6) {
            p.Value.Tag = MsgTypeBoolean;
            // Everything but "true" and "1" is false; this type does not fall back to text.
            p.Value.FixedValue = Core::AsciiEqualsIgnoreCase(Core::Trim(value), "true") || Core::Trim(value) == "1" ? 1 : 0;
        } else if ((type == 7 || type == 20 || type == 21) && ParseMsgInteger(value, integer)) {
            p.Value.Tag = MsgTypeInteger32;
            // Through uint32_t, so that -1 fills only the lower four bytes of the value.
            p.Value.FixedValue = static_cast<uint32_t>(integer);
        } else {
            // Text fields and whatever failed its parser, for example type 3 with the value "abc".
            p.Value.Tag = MsgTypeUnicode;
            p.Value.Data = MsgUtf16Bytes(value);
            p.Value.IsVariable = true;
            p.Value.IsUnicode = true;
        }
        out.push_back(std::move(p));
    }
    return out;
}

namespace {

// A message's property lists below AStorage: the root's header has 32 bytes, an embedded
// message's 24 ([MS-OXMSG] 2.4.1).
void WriteMsgContentStorage(GsfOutfile* AStorage, const TMsgFileContent& AContent, bool ARoot, const std::string& AFileName)
{
    std::string header(8, '\0');
    const uint32_t recipients = static_cast<uint32_t>(AContent.Recipients.size());
    const uint32_t attachments = static_cast<uint32_t>(AContent.Attachments.size());
    // In this order: next recipient id, next attachment id, recipient count, attachment count. As
    // the storages are numbered from 0, the ids equal the counts.
    for (uint32_t value : { recipients, attachments, recipients, attachments })
        WriteMsgLittleEndian32(header, value);
    if (ARoot)
        header.append(8, '\0');
    WriteMsgPropertyStorage(AStorage, header, AContent.Message, AFileName);
    for (uint32_t n = 0; n < AContent.Recipients.size(); ++n) {
        TMsgChild storage(AStorage, "__recip_version1.0_#" + MsgTagHex(n), true, AFileName);
        WriteMsgPropertyStorage(storage.Storage(), BuildMsgAttachmentHeader(), AContent.Recipients[n], AFileName);
        storage.Close();
    }
    for (uint32_t n = 0; n < AContent.Attachments.size(); ++n) {
        TMsgChild storage(AStorage, "__attach_version1.0_#" + MsgTagHex(n), true, AFileName);
        WriteMsgPropertyStorage(storage.Storage(), BuildMsgAttachmentHeader(), AContent.Attachments[n], AFileName);
        // EmbeddedMessages runs parallel to Attachments but may be shorter; an entry without
        // message properties means that the attachment is not a message.
        if (n < AContent.EmbeddedMessages.size() && !AContent.EmbeddedMessages[n].Message.empty()) {
            TMsgChild embedded(storage.Storage(), "__substg1.0_3701000D", true, AFileName);
            // The same layout one level down. It gets no storage for named properties; the names
            // are written once, at the root, and hold for all levels.
            WriteMsgContentStorage(embedded.Storage(), AContent.EmbeddedMessages[n], false, AFileName);
            // Closed from the inside out: the message before the attachment that holds it.
            embedded.Close();
        }
        storage.Close();
    }
}

}

// A tag with id 0x8000 + N must mean entry N of AContent.Names; the lists are written as given.
// There is no temporary file here: an existing file is emptied at the start, and after a failure
// the part written so far stays at AFileName.
void WriteMsgPropertyFile(const std::string& AFileName, const TMsgFileContent& AContent)
{
    GsfOutfile* root = NewMsgCompoundFile(AFileName);
    try {
        WriteMsgNamedPropertyStorage(root, AContent.Names, AFileName);
        WriteMsgContentStorage(root, AContent, true, AFileName);
        if (!gsf_output_close(GSF_OUTPUT(root)))
            RaiseMsgWriteError("Abschluss fehlgeschlagen", AFileName);
        g_object_unref(root);
    } catch (...) {
        if (!gsf_output_is_closed(GSF_OUTPUT(root)))
            gsf_output_close(GSF_OUTPUT(root));
        g_object_unref(root);
        throw;
    }
}

// Answers without testing anything at run time.
bool IsMsgExportAvailable()
{
    return true;
}

std::vector<TMsgProperty> BuildMsgMessageProperties(const Domain::TMailMessage& AMessage, uint32_t AAttachmentCount)
{
    std::vector<TMsgProperty> list;
    const std::string messageClass = Core::TrimCopy(AMessage.NativeMessageClass);
    AddMsgFixedProperty(list, 0x340D0003, 0x00040000); // PidTagStoreSupportMask: Unicode strings
    // A class the message brought along is kept; one of blanks only counts as missing.
    AddMsgStringProperty(list, 0x001A001F, messageClass.empty() ? "IPM.Note" : messageClass, mspAlways); // PidTagMessageClass
    AddMsgStringProperty(list, 0x0037001F, AMessage.Subject, mspAlways); // PidTagSubject
    AddMsgStringProperty(list, 0x0E1D001F, AMessage.Subject, mspAlways); // PidTagNormalizedSubject
    // The preview stands in for a missing text body; without either the body is one space.
    AddMsgStringProperty(list, 0x1000001F, AMessage.BodyText.empty() ? AMessage.Preview : AMessage.BodyText, mspAlways); // PidTagBody
    if (!AMessage.BodyHtml.empty()) {
        AddMsgBinaryProperty(list, 0x10130102, AMessage.BodyHtml); // PidTagHtml, UTF-8
        // PidTagInternetCodepage: the HTML bytes are UTF-8; a reader without it takes
        // them for Windows-1252.
        AddMsgFixedProperty(list, 0x3FDE0003, MsgCodePageUtf8);
    }
    AddMsgStringProperty(list, 0x0C1A001F, AMessage.FromName, mspWhenNotEmpty); // PidTagSenderName
    AddMsgStringProperty(list, 0x0C1F001F, AMessage.FromAddress, mspWhenNotEmpty); // PidTagSenderEmailAddress
    // The sender is entered a second time as the represented one, so a reader asking for either
    // finds the same person.
    AddMsgStringProperty(list, 0x0042001F, AMessage.FromName, mspWhenNotEmpty); // PidTagSentRepresentingName
    AddMsgStringProperty(list, 0x0065001F, AMessage.FromAddress, mspWhenNotEmpty); // PidTagSentRepresentingEmailAddress
    AddMsgStringProperty(list, 0x0E04001F, AMessage.ToAddresses, mspWhenNotEmpty); // PidTagDisplayTo
    AddMsgStringProperty(list, 0x0E03001F, AMessage.CcAddresses, mspWhenNotEmpty); // PidTagDisplayCc
    AddMsgStringProperty(list, 0x1035001F, AMessage.InternetMessageId, mspWhenNotEmpty); // PidTagInternetMessageId
    // A header block put together from the message's fields, not the one it was received with. Its
    // five lines are there even when a field is empty.
    const std::string headers = "From: " + AMessage.FromName + " <" + AMessage.FromAddress + ">\r\nTo: " + AMessage.ToAddresses
        + "\r\nCc: " + AMessage.CcAddresses + "\r\nSubject: " + AMessage.Subject + "\r\nMessage-ID: " + AMessage.InternetMessageId
        + "\r\n";
    AddMsgStringProperty(list, 0x007D001F, headers, mspAlways); // PidTagTransportMessageHeaders
    AddMsgFixedProperty(list, 0x0E070003, 1); // PidTagMessageFlags: read
    // Counts the attachments actually written, so one whose file is missing does not raise the
    // mark.
    AddMsgBooleanProperty(list, 0x0E1B000B, AAttachmentCount > 0); // PidTagHasAttachments
    AddMsgTimeProperty(list, 0x0E060040, AMessage.ReceivedUtc); // PidTagMessageDeliveryTime
    AddMsgTimeProperty(list, 0x00390040, AMessage.SentUtc); // PidTagClientSubmitTime
    return list;
}

namespace {

void WriteMsgFile(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName, const TMsgFileKind& AKind)
{
    // 1.-2.
    const std::string target = PrepareExportTarget(AFileName);
    // Beside the target, as rename(2) cannot cross file systems. The new GUID keeps two exports to
    // the same target apart.
    const std::string temporary
        = target + "." + StorageFiles::NewUpperGuidText() + (AKind.Template ? ".partial.oft" : ".tmp");
    // 3. Only attachments whose file exists are written.
    std::vector<const Domain::TMailAttachment*> written;
    // Attachments without a local file are left out without an error. The pointers refer into
    // AAttachments, which stays unchanged during the call.
    for (const Domain::TMailAttachment& a : AAttachments)
        if (!a.LocalPath.empty() && StorageFiles::FileExists(a.LocalPath))
            written.push_back(&a);
    // 4.-8.
    try {
        WriteMsgCompoundFile(temporary, AMessage, written, AKind);
    } catch (...) {
        ::unlink(temporary.c_str());
        // The target has not been touched so far; an older file there keeps its content.
        throw;
    }
    // 9. rename(2) replaces the target at once.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // Kept before unlink(), which may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw EInOutError(Core::FormatMessage("Die Datei %s kann nicht geschrieben werden: %s", {target, StorageFiles::SystemErrorText(error)}),
            error);
    }
    // Syncing the directory makes the rename itself last through a power failure. When it fails
    // the new file already stands at the target, and the error is raised all the same.
    if (const int error = StorageFiles::SyncDirectory(StorageFiles::ExtractFileDir(target)); error != 0)
        throw EInOutError(Core::FormatMessage("Die Datei %s kann nicht geschrieben werden: %s", {target, StorageFiles::SystemErrorText(error)}),
            error);
}

}

void ExportMessageToMsg(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName)
{
    // An empty kind leaves Template false: no Bcc, importance or user-defined fields.
    WriteMsgFile(AMessage, AAttachments, AFileName, {});
}

void ExportMessageToOft(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName)
{
    // Template true: the message's properties plus the template's own.
    WriteMsgFile(AMessage, AAttachments, AFileName, { true });
}

}
