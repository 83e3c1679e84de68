#pragma once

// A compound file (the Compound File Binary format [MS-CFB], the container of Outlook's
// .msg and .oft files) read from its bytes, for the import's .msg reader.
//
// The header's file allocation table (through the DIFAT), the directory's chain and its
// red-black trees are read once when the file opens: each storage keeps its children by
// name, so that a reader asking for one stream per value finds each in constant time
// whatever the number of its siblings. Streams below the mini stream cutoff are read from
// the mini stream through the mini FAT.
//
// Damaged files stay within their bytes: a chain that loops or leaves the file ends
// there, a directory entry reached a second time (a loop or an entry shared by two
// storages) is left out the second time, a stream whose size its chain cannot hold is
// incomplete, and so is a stream whose chain runs through a sector of another stream
// (chains are disjoint in a sound file; shared ones would let a small file be read as many
// times over as it has entries). Nothing is read that the file does not hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velmora::Infrastructure {

class TCompoundFile {
public:
    // An entry of the directory; 0 is the root storage.
    using TEntryId = uint32_t;
    static constexpr TEntryId NoEntry = 0xFFFFFFFF;

    // None when the bytes are no compound file (signature, sector sizes, no root entry).
    static std::optional<TCompoundFile> Open(std::string ABytes);

    static constexpr TEntryId Root() { return 0; }
    bool IsStorage(TEntryId AEntry) const;
    // The child of the storage with the name (as written, letter case counts), or NoEntry.
    TEntryId Child(TEntryId AStorage, std::string_view AName) const;
    // The storage's children with their names, in the order of the directory's tree.
    const std::vector<std::pair<std::string, TEntryId>>& Children(TEntryId AStorage) const;
    // The bytes of a stream; false when the entry is no stream or its chain ends before
    // its size.
    bool ReadStream(TEntryId AEntry, std::string& AData) const;

private:
    struct TEntry {
        uint8_t Type = 0; // 1 storage, 2 stream, 5 root storage
        uint32_t Left = 0xFFFFFFFF;
        uint32_t Right = 0xFFFFFFFF;
        uint32_t Child = 0xFFFFFFFF;
        uint32_t Start = 0;
        uint64_t Size = 0;
        std::string Name;
        std::vector<std::pair<std::string, TEntryId>> Children;
        std::unordered_map<std::string, TEntryId> ByName;
    };

    TCompoundFile() = default;
    std::string_view Sector(uint32_t ASector) const;
    // The sectors of a chain of the table from AStart, at most AMost of them, ending
    // where the chain ends, loops or leaves the file.
    std::vector<uint32_t> Chain(const std::vector<uint32_t>& ATable, uint32_t AStart, size_t AMost) const;
    // The bytes of a chain of sectors of AUnit bytes in AFrom (whose sector n begins at
    // ABase + n * AUnit), as far as the chain goes; false when it does not hold ASize bytes
    // or runs through a sector another entry read (AOwners: the reader of each sector).
    bool ReadChain(const std::vector<uint32_t>& ATable, uint32_t AStart, uint64_t ASize, std::string_view AFrom, size_t ABase,
        size_t AUnit, std::vector<uint32_t>& AOwners, TEntryId AReader, std::string& AData) const;
    void ReadTrees();

    std::string FBytes;
    uint32_t FSectorSize = 512;
    uint32_t FMiniSectorSize = 64;
    uint32_t FMiniCutoff = 4096;
    std::vector<uint32_t> FFat;
    std::vector<uint32_t> FMiniFat;
    std::string FMiniStream;
    std::vector<TEntry> FEntries;
    mutable std::vector<uint32_t> FSectorReaders;
    mutable std::vector<uint32_t> FMiniSectorReaders;
};

}
