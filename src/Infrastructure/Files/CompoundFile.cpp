/*
 * Parses a compound file held in memory into a directory tree whose streams are read by entry id.
 * Open checks the header and builds the FAT first, because the directory, the mini stream and the
 * mini FAT are all chains through it; ReadTrees then links the entries. After that, Child and
 * Children find entries, and ReadStream copies a stream out through ReadChain. Each table has a
 * list of readers of the same length, in which ReadChain marks the sectors it takes. ReadStream
 * writes to these lists although it is const, so calls on one object must not overlap.
 */
#include "Infrastructure/Files/CompoundFile.h"

#include "Core/Utf8.h"
#include "Infrastructure/Files/OutlookItemProperties.h"

#include <algorithm>
#include <cstring>

namespace Velmora::Infrastructure {

namespace {

// [MS-CFB] 2.1: the sector numbers above MAXREGSECT mark the ends and the table's own sectors.
constexpr uint32_t MaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t FreeSector = 0xFFFFFFFF;
constexpr size_t HeaderDifatEntries = 109;
constexpr size_t DirectoryEntrySize = 128;

// Appends exactly AEntries values even when the sector is cut off or empty. The missing ones count
// as free, so the entries of later table sectors keep the index that equals their sector number.
void AppendTableSector(std::vector<uint32_t>& ATable, std::string_view ASector, size_t AEntries)
{
    for (size_t i = 0; i < AEntries; ++i)
        ATable.push_back(i * 4 + 4 <= ASector.size() ? OutlookItems::Le32(ASector, i * 4) : FreeSector);
}

}

std::optional<TCompoundFile> TCompoundFile::Open(std::string ABytes)
{
    // [MS-CFB] 2.2: the header.
    static constexpr char Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // 512 bytes cover every header field read below: the last DIFAT slot ends at 0x4C + 4 * 109 =
    // 512.
    if (ABytes.size() < 512 || std::memcmp(ABytes.data(), Signature, 8) != 0)
        return std::nullopt;
    TCompoundFile file;
    file.FBytes = std::move(ABytes);
    const std::string_view bytes = file.FBytes;
    const uint16_t major = OutlookItems::Le16(bytes, 0x1A);
    const uint16_t sectorShift = OutlookItems::Le16(bytes, 0x1E);
    const uint16_t miniShift = OutlookItems::Le16(bytes, 0x20);
    if ((sectorShift != 9 && sectorShift != 12) || miniShift < 6 || miniShift >= sectorShift)
        return std::nullopt;
    file.FSectorSize = 1U << sectorShift;
    file.FMiniSectorSize = 1U << miniShift;
    file.FMiniCutoff = OutlookItems::Le32(bytes, 0x38) ? OutlookItems::Le32(bytes, 0x38) : 4096;
    // The header takes the place of one sector and a cut-off last sector counts. With 512-byte
    // sectors, 1636 bytes leave 1124 after the header, which makes 3 sectors. This number bounds
    // the chain walks below, so a loop in a damaged file ends.
    const size_t sectors = bytes.size() > file.FSectorSize ? (bytes.size() - file.FSectorSize + file.FSectorSize - 1) / file.FSectorSize : 0;
    const size_t perSector = file.FSectorSize / 4;

    // [MS-CFB] 2.5: the FAT's sectors, from the header's DIFAT and the DIFAT chain.
    const uint32_t fatCount = OutlookItems::Le32(bytes, 0x2C);
    std::vector<uint32_t> fatSectors;
    for (size_t i = 0; i < HeaderDifatEntries && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(OutlookItems::Le32(bytes, 0x4C + 4 * i));
    uint32_t difat = OutlookItems::Le32(bytes, 0x44);
    for (size_t step = 0; difat < MaxRegularSector && step < sectors && fatSectors.size() < fatCount; ++step) {
        const std::string_view sector = file.Sector(difat);
        if (sector.size() < file.FSectorSize)
            break;
        // The last slot of a DIFAT sector is the number of the next one, so a 512-byte sector
        // gives 127 FAT sectors and its link at byte 508.
        for (size_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(OutlookItems::Le32(sector, 4 * i));
        difat = OutlookItems::Le32(sector, file.FSectorSize - 4);
    }
    // A table that covers more sectors than the file has describes none of the rest.
    fatSectors.resize(std::min(fatSectors.size(), sectors / perSector + 1));
    for (uint32_t s : fatSectors)
        AppendTableSector(file.FFat, file.Sector(s), perSector);
    // One slot for each FAT entry: ReadChain indexes this list with sector numbers that Chain has
    // checked against the table's size alone.
    file.FSectorReaders.assign(file.FFat.size(), NoEntry);

    // [MS-CFB] 2.6: the directory, 128 bytes an entry.
    for (uint32_t s : file.Chain(file.FFat, OutlookItems::Le32(bytes, 0x30), sectors)) {
        const std::string_view sector = file.Sector(s);
        for (size_t at = 0; at + DirectoryEntrySize <= sector.size(); at += DirectoryEntrySize) {
            const std::string_view raw = sector.substr(at, DirectoryEntrySize);
            TEntry entry;
            entry.Type = static_cast<uint8_t>(raw[0x42]);
            // The stored length is in bytes and may be wrong, so it is held to the 64 bytes of the
            // name field; the name also ends at its first zero unit.
            const size_t nameBytes = std::min<size_t>(OutlookItems::Le16(raw, 0x40), 64);
            std::u16string name;
            for (size_t i = 0; i + 1 < nameBytes; i += 2)
                if (const char16_t unit = OutlookItems::Le16(raw, i))
                    name += unit;
                else
                    break;
            entry.Name = Core::Utf16ToUtf8(name);
            entry.Left = OutlookItems::Le32(raw, 0x44);
            entry.Right = OutlookItems::Le32(raw, 0x48);
            entry.Child = OutlookItems::Le32(raw, 0x4C);
            entry.Start = OutlookItems::Le32(raw, 0x74);
            entry.Size = OutlookItems::Le32(raw, 0x78);
            // Version 3 files may hold anything in the size's high half.
            if (major >= 4)
                entry.Size |= static_cast<uint64_t>(OutlookItems::Le32(raw, 0x7C)) << 32;
            // Unused entries are kept too, because Left, Right and Child are positions in this
            // list.
            file.FEntries.push_back(std::move(entry));
        }
    }
    if (file.FEntries.empty() || file.FEntries[0].Type != 5)
        return std::nullopt;

    // The mini stream (the root's data) and its table, from the FAT.
    const TEntry& root = file.FEntries[0];
    // The size is capped at the file's, as ReadChain gives up before reading when asked for more.
    // Its result is not checked: if the chain is short, the part that was read still serves the
    // streams inside it. The sectors are marked as read by the root.
    file.ReadChain(file.FFat, root.Start, std::min<uint64_t>(root.Size, bytes.size()), bytes, file.FSectorSize, file.FSectorSize,
        file.FSectorReaders, Root(), file.FMiniStream);
    for (uint32_t s : file.Chain(file.FFat, OutlookItems::Le32(bytes, 0x3C), std::min<size_t>(OutlookItems::Le32(bytes, 0x40), sectors)))
        AppendTableSector(file.FMiniFat, file.Sector(s), perSector);
    file.FMiniSectorReaders.assign(file.FMiniFat.size(), NoEntry);
    file.ReadTrees();
    return file;
}

std::string_view TCompoundFile::Sector(uint32_t ASector) const
{
    // Sector 0 follows the header, so with 512-byte sectors sector 3 begins at 2048. The product
    // needs 64 bits: sector 0x7FFFFF already lies at 2^32.
    const uint64_t at = (static_cast<uint64_t>(ASector) + 1) * FSectorSize;
    if (ASector >= MaxRegularSector || at >= FBytes.size())
        return {};
    return std::string_view(FBytes).substr(static_cast<size_t>(at), FSectorSize);
}

std::vector<uint32_t> TCompoundFile::Chain(const std::vector<uint32_t>& ATable, uint32_t AStart, size_t AMost) const
{
    // A chain that loops repeats its sectors until AMost, which the callers bound by the file.
    std::vector<uint32_t> chain;
    // The end and free marks are not below MaxRegularSector, so they stop the walk just as a
    // number outside the table does.
    for (uint32_t s = AStart; s < MaxRegularSector && s < ATable.size() && chain.size() < AMost; s = ATable[s])
        chain.push_back(s);
    return chain;
}

bool TCompoundFile::ReadChain(const std::vector<uint32_t>& ATable, uint32_t AStart, uint64_t ASize, std::string_view AFrom, size_t ABase,
    size_t AUnit, std::vector<uint32_t>& AOwners, TEntryId AReader, std::string& AData) const
{
    AData.clear();
    // Checked before the reserve, so that a damaged size cannot ask for more memory than the
    // source has bytes.
    if (ASize > AFrom.size())
        return false;
    const size_t size = static_cast<size_t>(ASize);
    AData.reserve(size);
    // Rounds up to whole units: 1000 bytes in units of 64 need 16 sectors. A size of 0 needs none
    // and succeeds with empty data.
    for (uint32_t s : Chain(ATable, AStart, (size + AUnit - 1) / AUnit)) {
        // The same reader may pass again, so a stream can be read more than once. Between two
        // streams that share a sector, the first one read keeps it, and marks stay even when the
        // read fails later.
        if (AOwners[s] != NoEntry && AOwners[s] != AReader)
            return false;
        AOwners[s] = AReader;
        const size_t at = ABase + static_cast<size_t>(s) * AUnit;
        if (at >= AFrom.size())
            return false;
        // The last sector gives just what is left: of 1000 bytes, 15 sectors of 64 give 960 and
        // the sixteenth gives 40.
        const size_t take = std::min({AUnit, size - AData.size(), AFrom.size() - at});
        AData.append(AFrom.substr(at, take));
    }
    return AData.size() == size;
}

void TCompoundFile::ReadTrees()
{
    // [MS-CFB] 2.6.4: the children of a storage are the red-black tree below its child
    // entry, in order of the tree. Every entry is taken once.
    std::vector<bool> taken(FEntries.size(), false);
    taken[0] = true;
    std::vector<TEntryId> storages { Root() };
    // Storages found on the way are appended to this list, so it is walked by index; an iterator
    // could be invalidated by the push.
    for (size_t next = 0; next < storages.size(); ++next) {
        const TEntryId storage = storages[next];
        std::vector<TEntryId> pending;
        // Puts an entry and its chain of left siblings on the stack. Popping one and then
        // descending to its right yields the tree in order without recursion, however deep it is:
        // entry 3 with 1 on its left and 5 on its right gives 1, 3, 5.
        const auto descend = [&](TEntryId AEntry) {
            while (AEntry < FEntries.size() && !taken[AEntry]) {
                taken[AEntry] = true;
                pending.push_back(AEntry);
                AEntry = FEntries[AEntry].Left;
            }
        };
        descend(FEntries[storage].Child);
        while (!pending.empty()) {
            const TEntryId entry = pending.back();
            pending.pop_back();
            TEntry& child = FEntries[entry];
            // An entry of another type is not listed, but the siblings below it are still visited.
            if (child.Type == 1 || child.Type == 2) {
                FEntries[storage].Children.emplace_back(child.Name, entry);
                // With two children of the same name, emplace keeps the first in tree order for
                // Child, while Children lists both.
                FEntries[storage].ByName.emplace(child.Name, entry);
                if (child.Type == 1)
                    storages.push_back(entry);
            }
            descend(child.Right);
        }
    }
}

bool TCompoundFile::IsStorage(TEntryId AEntry) const
{
    // NoEntry lies outside the list, so the result of a failed Child call can be passed on and
    // gives NoEntry again.
    return AEntry < FEntries.size() && (FEntries[AEntry].Type == 1 || FEntries[AEntry].Type == 5);
}

TCompoundFile::TEntryId TCompoundFile::Child(TEntryId AStorage, std::string_view AName) const
{
    if (!IsStorage(AStorage))
        return NoEntry;
    const auto& byName = FEntries[AStorage].ByName;
    const auto found = byName.find(std::string(AName));
    return found == byName.end() ? NoEntry : found->second;
}

const std::vector<std::pair<std::string, TCompoundFile::TEntryId>>& TCompoundFile::Children(TEntryId AStorage) const
{
    static const std::vector<std::pair<std::string, TEntryId>> none;
    return IsStorage(AStorage) ? FEntries[AStorage].Children : none;
}

bool TCompoundFile::ReadStream(TEntryId AEntry, std::string& AData) const
{
    if (AEntry >= FEntries.size() || FEntries[AEntry].Type != 2)
        return false;
    const TEntry& entry = FEntries[AEntry];
    // Decides by size alone: with a cutoff of 4096, a stream of 4095 bytes lies in the mini stream
    // and one of 4096 in regular sectors. The mini stream has no header, hence its base of 0.
    if (entry.Size < FMiniCutoff)
        return ReadChain(FMiniFat, entry.Start, entry.Size, FMiniStream, 0, FMiniSectorSize, FMiniSectorReaders, AEntry, AData);
    return ReadChain(FFat, entry.Start, entry.Size, FBytes, FSectorSize, FSectorSize, FSectorReaders, AEntry, AData);
}

}
