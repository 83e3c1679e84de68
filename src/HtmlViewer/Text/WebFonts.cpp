/*
 * Turns the bytes of font-face rules into fonts registered with a text back end under internal
 * names, and maps CSS names to them. Registration unpacks WOFF or WOFF2 data to an sfnt (other
 * data goes on as it is), replaces the name table, hands the font to the back end and records the
 * handle, which the scope's destructor gives back. Lookups normalise the CSS name in the same way
 * as registration. A mutex in each scope guards its records, while the active scope is a
 * per-thread pointer that activation objects set and restore.
 */
#include "HtmlViewer/Text/WebFonts.h"

#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include "Core/Utf8.h"

#include <woff2/decode.h>
#include <woff2/output.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace HtmlViewer {

namespace {

// Big-endian, as sfnt and WOFF store their numbers. Neither this nor Read16 checks bounds, so
// callers compare the size of the data first.
uint32_t Read32(std::string_view data, size_t offset)
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(data[offset])) << 24)
        | (static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 1])) << 16)
        | (static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 2])) << 8)
        | static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 3]));
}

uint16_t Read16(std::string_view data, size_t offset)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(data[offset]) << 8) | static_cast<unsigned char>(data[offset + 1]));
}

void Put32(std::string& out, uint32_t value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

void Put16(std::string& out, uint16_t value)
{
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

// Sum of the big-endian 32-bit words, wrapping modulo 2^32, with a short last word filled up with
// zero bytes. The bytes 00 01 00 00 02 give 0x00010000 + 0x02000000 = 0x02010000.
uint32_t TableChecksum(std::string_view table)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < table.size(); i += 4) {
        uint32_t word = 0;
        for (size_t j = 0; j < 4; ++j)
            word = (word << 8) | (i + j < table.size() ? static_cast<unsigned char>(table[i + j]) : 0u);
        sum += word;
    }
    return sum;
}

struct TSfntTable {
    uint32_t Tag = 0;
    uint32_t Checksum = 0;
    std::string Data;
};

// An sfnt from its tables, in the given order, each padded to four bytes.
std::string WriteSfnt(uint32_t flavor, const std::vector<TSfntTable>& tables)
{
    const uint16_t count = static_cast<uint16_t>(tables.size());
    uint16_t entrySelector = 0;
    // Finds the largest power of two not above count, for the binary-search fields of the header.
    // Ten tables give entrySelector 3, searchRange 128 and a range shift of 160 - 128 = 32.
    while ((2u << entrySelector) <= count)
        ++entrySelector;
    const uint16_t searchRange = static_cast<uint16_t>(16u << entrySelector);
    std::string out;
    Put32(out, flavor);
    Put16(out, count);
    Put16(out, searchRange);
    Put16(out, entrySelector);
    Put16(out, static_cast<uint16_t>(count * 16 - searchRange));
    size_t offset = 12 + 16 * static_cast<size_t>(count);
    for (const TSfntTable& table : tables) {
        Put32(out, table.Tag);
        Put32(out, table.Checksum);
        Put32(out, static_cast<uint32_t>(offset));
        Put32(out, static_cast<uint32_t>(table.Data.size()));
        // This rounding must match the padding written in the loop below, or the later offsets
        // would point into the wrong table. A 5-byte table advances the offset by 8 and gets three
        // zero bytes.
        offset += (table.Data.size() + 3) & ~size_t(3);
    }
    for (const TSfntTable& table : tables) {
        out += table.Data;
        out.append((4 - table.Data.size() % 4) % 4, '\0');
    }
    return out;
}

bool UnpackWoff(std::string_view data, std::string& sfnt)
{
    if (data.size() < 44)
        return false;
    const uint32_t flavor = Read32(data, 4);
    const uint32_t length = Read32(data, 8);
    const uint16_t numTables = Read16(data, 12);
    const uint32_t totalSfntSize = Read32(data, 16);
    // The length in the header must equal the size of the data, so truncated input and trailing
    // bytes are both refused here.
    if (length != data.size() || numTables == 0 || totalSfntSize < 12 || totalSfntSize > MaxWebFontSfntBytes)
        return false;
    if (44 + 20 * static_cast<size_t>(numTables) > data.size())
        return false;
    // Every declared size is checked before a byte is allocated for it.
    size_t declared = 12 + 16 * static_cast<size_t>(numTables);
    for (uint16_t i = 0; i < numTables; ++i) {
        const size_t entry = 44 + 20 * static_cast<size_t>(i);
        const uint32_t offset = Read32(data, entry + 4);
        const uint32_t compLength = Read32(data, entry + 8);
        const uint32_t origLength = Read32(data, entry + 12);
        // The sum is taken in 64 bits because two 32-bit values could wrap and pass the test. The
        // checks of this loop are what allow the next one to take substrings and allocate without
        // testing again.
        if (static_cast<uint64_t>(offset) + compLength > data.size() || compLength > origLength)
            return false;
        declared += (static_cast<size_t>(origLength) + 3) & ~size_t(3);
        if (declared > MaxWebFontSfntBytes)
            return false;
    }
    std::vector<TSfntTable> tables(numTables);
    for (uint16_t i = 0; i < numTables; ++i) {
        const size_t entry = 44 + 20 * static_cast<size_t>(i);
        TSfntTable& table = tables[i];
        table.Tag = Read32(data, entry);
        const uint32_t offset = Read32(data, entry + 4);
        const uint32_t compLength = Read32(data, entry + 8);
        const uint32_t origLength = Read32(data, entry + 12);
        table.Checksum = Read32(data, entry + 16);
        // Equal lengths mark a table stored without compression; its bytes are copied, not passed
        // to zlib.
        if (compLength == origLength) {
            table.Data.assign(data.substr(offset, compLength));
            continue;
        }
        table.Data.resize(origLength);
        // On entry written is the room in the buffer, on return the number of bytes produced. A
        // stream that ends early can still return Z_OK, hence the comparison with origLength.
        uLongf written = origLength;
        if (uncompress(reinterpret_cast<Bytef*>(table.Data.data()), &written,
                reinterpret_cast<const Bytef*>(data.data() + offset), compLength)
                != Z_OK
            || written != origLength)
            return false;
    }
    // The directory of an sfnt is ordered by tag, so that readers can bisect it.
    std::sort(tables.begin(), tables.end(), [](const TSfntTable& a, const TSfntTable& b) { return a.Tag < b.Tag; });
    sfnt = WriteSfnt(flavor, tables);
    return sfnt.size() >= 12 && sfnt.size() <= MaxWebFontSfntBytes;
}

bool UnpackWoff2(std::string_view data, std::string& sfnt)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    // This size is what the container declares. It serves as an early refusal and as the
    // reservation; the writer's own maximum bounds what decoding really produces.
    const size_t size = woff2::ComputeWOFF2FinalSize(bytes, data.size());
    if (size < 12 || size > MaxWebFontSfntBytes)
        return false;
    std::string out;
    out.reserve(size);
    woff2::WOFF2StringOut writer(&out);
    writer.SetMaxSize(MaxWebFontSfntBytes);
    if (!woff2::ConvertWOFF2ToTTF(bytes, data.size(), &writer) || out.size() < 12 || out.size() > MaxWebFontSfntBytes)
        return false;
    sfnt = std::move(out);
    return true;
}

constexpr uint32_t TagName = 0x6E616D65; // 'name'

// The same font under another family: its name table is replaced by one that names
// only AFamily (family, subfamily "Regular", full and PostScript names, Windows
// Unicode records). Fails on anything that is not a single sfnt font.
bool RenameSfntFamily(std::string_view sfnt, const std::string& family, std::string& out)
{
    if (sfnt.size() < 12)
        return false;
    const uint32_t flavor = Read32(sfnt, 0);
    // A font collection starts with another tag and is refused here, as is a container that has
    // not been unpacked.
    if (flavor != 0x00010000 && flavor != 0x4F54544F && flavor != 0x74727565) // 1.0, 'OTTO', 'true'
        return false;
    const uint16_t numTables = Read16(sfnt, 4);
    if (numTables == 0 || 12 + 16 * static_cast<size_t>(numTables) > sfnt.size())
        return false;
    std::vector<TSfntTable> tables;
    // One more than the font has, for a font without a name table: nothing is skipped then, and
    // the new table is still added.
    tables.reserve(numTables + 1);
    for (uint16_t i = 0; i < numTables; ++i) {
        const size_t record = 12 + 16 * static_cast<size_t>(i);
        const uint32_t tag = Read32(sfnt, record);
        const uint32_t offset = Read32(sfnt, record + 8);
        const uint32_t length = Read32(sfnt, record + 12);
        if (static_cast<uint64_t>(offset) + length > sfnt.size())
            return false;
        if (tag == TagName)
            continue;
        // The table's bytes do not change, so the checksum from its directory record is carried
        // over. Only the new name table needs one computed.
        tables.push_back({ tag, Read32(sfnt, record + 4), std::string(sfnt.substr(offset, length)) });
    }
    const auto utf16be = [](std::string_view text) {
        std::string encoded;
        for (char16_t unit : Velmora::Core::Utf8ToUtf16(text)) {
            encoded += static_cast<char>(unit >> 8);
            encoded += static_cast<char>(unit & 0xFF);
        }
        return encoded;
    };
    const std::pair<uint16_t, std::string> names[] = {
        { 1, utf16be(family) }, { 2, utf16be("Regular") }, { 4, utf16be(family) }, { 6, utf16be(family) },
    };
    TSfntTable name;
    name.Tag = TagName;
    std::string strings;
    Put16(name.Data, 0);
    Put16(name.Data, static_cast<uint16_t>(std::size(names)));
    // Start of the string storage: the 6-byte header and four 12-byte records, so 54.
    Put16(name.Data, static_cast<uint16_t>(6 + 12 * std::size(names)));
    for (const auto& [id, text] : names) {
        Put16(name.Data, 3); // Windows
        Put16(name.Data, 1); // Unicode BMP
        Put16(name.Data, 0x0409);
        Put16(name.Data, id);
        Put16(name.Data, static_cast<uint16_t>(text.size()));
        // The offset counts from the start of the string storage, so it is taken before the text
        // is appended. With a 17-letter ASCII family (34 bytes) and "Regular" (14 bytes), the four
        // offsets are 0, 34, 48 and 82.
        Put16(name.Data, static_cast<uint16_t>(strings.size()));
        strings += text;
    }
    name.Data += strings;
    name.Checksum = TableChecksum(name.Data);
    tables.push_back(std::move(name));
    std::sort(tables.begin(), tables.end(), [](const TSfntTable& a, const TSfntTable& b) { return a.Tag < b.Tag; });
    out = WriteSfnt(flavor, tables);
    return true;
}

// The form in which CSS family names are stored and looked up: bytes up to the space trimmed from
// both ends, ASCII letters lowered. " Arial " and "ARIAL" both become "arial"; a name of blanks
// becomes empty, which registration refuses.
std::string KeyOf(std::string_view family)
{
    std::string_view trimmed = family;
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ')
        trimmed.remove_suffix(1);
    return Velmora::Core::AsciiLowerCase(trimmed);
}

// Shared by the scopes of all threads, so two scopes that use the same back end do not produce the
// same internal names.
std::atomic<uint64_t> ScopeSerial { 0 };
thread_local const THtmlWebFontScope* ActiveScope = nullptr;

// Bound of one document's web fonts, unpacked: a mail cannot make the program hold
// more than this, however many font-face rules it carries.
constexpr size_t MaxScopeSfntBytes = 128u * 1024u * 1024u;

}

bool IsWebFontContainer(std::string_view AData)
{
    return AData.size() > 3 && AData[0] == 0x77 && AData[1] == 0x4F && AData[2] == 0x46
        && (AData[3] == 0x46 || AData[3] == 0x32);
}

// ASfnt is cleared before AData is read, so AData must not be a view of ASfnt. The result is moved
// in only after unpacking succeeds.
bool UnpackWebFontContainer(std::string_view AData, std::string& ASfnt)
{
    ASfnt.clear();
    if (!IsWebFontContainer(AData))
        return false;
    std::string sfnt;
    const bool unpacked = AData[3] == 0x46 ? UnpackWoff(AData, sfnt) : UnpackWoff2(AData, sfnt);
    if (!unpacked)
        return false;
    ASfnt = std::move(sfnt);
    return true;
}

// Mutex guards the maps, the handles and the byte count. Backend and Serial are set in the
// constructor and not changed afterwards, so they are read without it.
struct THtmlWebFontScope::TImpl {
    struct TEntry {
        std::string Internal;
        int Handle = 0;
    };
    std::shared_ptr<IHtmlTextBackend> Backend;
    uint64_t Serial = 0;
    mutable std::mutex Mutex;
    std::map<std::string, TEntry> Families; // CSS key -> the last registration
    std::set<std::string> RegistrationKeys;
    // Includes the fonts whose family was registered again later with other bytes. They are no
    // longer reachable through Families, but the destructor still has to release them.
    std::vector<int> Handles;
    size_t Bytes = 0;
};

THtmlWebFontScope::THtmlWebFontScope(std::shared_ptr<IHtmlTextBackend> ABackend)
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Backend = ABackend ? std::move(ABackend) : GetTextBackend();
    FImpl->Serial = ++ScopeSerial;
}

THtmlWebFontScope::~THtmlWebFontScope()
{
    for (int handle : FImpl->Handles)
        FImpl->Backend->RemoveFontData(handle);
    // A later scope may live at this address: memos keyed by the active scope must not
    // take it for this one.
    NoteFontStateChange();
}

// Runs under the lock from the duplicate check to the end, so two threads cannot register the same
// font twice. The records change only once the back end has returned a positive handle; a failure
// before that leaves the scope as it was and the same data may be tried again.
bool THtmlWebFontScope::RegisterWebFont(std::string_view AFamily, std::string_view AData)
{
    const std::string key = KeyOf(AFamily);
    if (key.empty() || AData.size() < 12 || AData.size() > MaxWebFontInputBytes)
        return false;
    // The digest stands for the bytes, so one family can hold several different fonts while a
    // repeated rule costs no second unpacking.
    const std::string registration = key + "|" + Md5Hex(AData);
    std::lock_guard lock(FImpl->Mutex);
    if (FImpl->RegistrationKeys.count(registration) != 0)
        return true;
    std::string unpacked;
    std::string_view sfnt = AData;
    if (AData[0] == 0x77 && AData[1] == 0x4F && AData[2] == 0x46) {
        if (!UnpackWebFontContainer(AData, unpacked))
            return false;
        sfnt = unpacked;
    }
    if (FImpl->Bytes + sfnt.size() > MaxScopeSfntBytes)
        return false;
    // Handles only grows while the scope lives, so the number differs for each font added: the
    // second font of scope 3 is "VelmoraWebFont3x2".
    const std::string internal = "VelmoraWebFont" + std::to_string(FImpl->Serial) + "x"
        + std::to_string(FImpl->Handles.size() + 1);
    std::string renamed;
    if (!RenameSfntFamily(sfnt, internal, renamed))
        return false;
    const int handle = FImpl->Backend->AddFontData(internal, renamed);
    if (handle <= 0)
        return false;
    FImpl->Handles.push_back(handle);
    FImpl->Bytes += renamed.size();
    FImpl->Families[key] = { internal, handle };
    FImpl->RegistrationKeys.insert(registration);
    // Results remembered before this point may have been made while the family was not yet a web
    // family.
    NoteFontStateChange();
    return true;
}

bool THtmlWebFontScope::IsWebFontFamily(std::string_view AFamily) const
{
    std::lock_guard lock(FImpl->Mutex);
    return FImpl->Families.count(KeyOf(AFamily)) != 0;
}

std::string THtmlWebFontScope::InternalFamily(std::string_view AFamily) const
{
    std::lock_guard lock(FImpl->Mutex);
    const auto it = FImpl->Families.find(KeyOf(AFamily));
    return it == FImpl->Families.end() ? std::string() : it->second.Internal;
}

// A family unknown to this scope counts as covering the text, so callers that need to tell the two
// cases apart ask IsWebFontFamily as well.
bool THtmlWebFontScope::CoversText(std::string_view AFamily, std::string_view AText) const
{
    int handle = 0;
    {
        // The lock is held only to copy the handle, not during the back end's glyph queries. The
        // handle stays registered meanwhile, because fonts are removed in the destructor alone.
        std::lock_guard lock(FImpl->Mutex);
        const auto it = FImpl->Families.find(KeyOf(AFamily));
        if (it == FImpl->Families.end())
            return true;
        handle = it->second.Handle;
    }
    size_t index = 0;
    char32_t codePoint = 0;
    size_t length = 0;
    while (TryReadCodePoint(AText, index, codePoint, length)) {
        index += length;
        // Skipped without asking the font, so a text of nothing but spaces counts as covered even
        // if the font has no space glyph.
        if (IsBidiControl(codePoint) || codePoint <= 0x20 || codePoint == 0xA0)
            continue;
        if (!FImpl->Backend->FontDataCovers(handle, codePoint))
            return false;
    }
    return true;
}

size_t THtmlWebFontScope::RegisteredFontCount() const
{
    std::lock_guard lock(FImpl->Mutex);
    return FImpl->Handles.size();
}

// Activations nest, so they must end in the reverse order of their creation and on the thread that
// made them, as local objects do. The scope is not owned and has to outlive its activation; a null
// scope turns web fonts off for the duration.
THtmlWebFontScopeActivation::THtmlWebFontScopeActivation(const THtmlWebFontScope* AScope)
    : FPrevious(ActiveScope)
{
    ActiveScope = AScope;
}

THtmlWebFontScopeActivation::~THtmlWebFontScopeActivation()
{
    ActiveScope = FPrevious;
}

const THtmlWebFontScope* ActiveWebFontScope()
{
    return ActiveScope;
}

// False when no scope is active on this thread, even if some scope elsewhere has the family.
bool IsWebFontFamily(std::string_view AFamily)
{
    return ActiveScope != nullptr && ActiveScope->IsWebFontFamily(AFamily);
}

}
