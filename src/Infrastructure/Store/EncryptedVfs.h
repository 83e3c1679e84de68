#pragma once

// The page-encrypting SQLite VFS "velmora-aes" (a shim over "unix"). Its manual is
// the top comment of EncryptedVfs.cpp. This header is what the store code needs: the
// registration and the key slots through which keys reach the VFS.

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

inline constexpr const char* EncryptedVfsName = "velmora-aes";
// Encrypted files always use this page size and reserve this many bytes at the end of
// every page (nonce, tag, key check).
inline constexpr int EncryptedVfsPageSize = 4096;
inline constexpr int EncryptedVfsReserveBytes = 32;

enum TEncryptedVfsDefault : uint8_t {
    evdNotDefault,
    evdMakeDefault,
};

// Registers the VFS with SQLite. Idempotent and thread-safe; returns an SQLite result
// code (SQLITE_OK, or SQLITE_ERROR when the "unix" VFS is missing).
int RegisterEncryptedVfs(TEncryptedVfsDefault asDefault = evdNotDefault);

// How a connection's thread treats a read-ahead page that the opener thread has not
// opened yet: it opens the page itself (always, outside tests), or waits for the opener
// (tests, so that every such page takes the opener's way).
enum TEncryptedVfsAheadMode : uint8_t {
    eamOpenerHelps,
    eamWaitForOpener,
};
void SetEncryptedVfsAheadMode(TEncryptedVfsAheadMode mode);

// Pages of scans that reached SQLite as the opener thread opened them, since the
// process started (a work counter for tests and benchmarks).
uint64_t EncryptedVfsPagesOpenedAhead();

// Registers one more instance of the shim under `name`, over the registered VFS
// `lowerName` instead of "unix" (tests put a fault-injecting VFS under it). Never the
// default; idempotent per name. Returns an SQLite result code.
int RegisterEncryptedVfsOver(const char* name, const char* lowerName);

// A key offered to the VFS for one main database file, for as long as the object
// lives. The VFS reads it once, when SQLite opens that file (by its canonical path,
// as SQLite's own path resolution gives it); the journals and the write-ahead log of
// the file take their key from the open main file, so the slot may be released right
// after the connection is open. The key text is kept in memory only, and the copy is
// overwritten with zeros when the slot is released.
class TEncryptedVfsKey {
public:
    TEncryptedVfsKey() = default;
    ~TEncryptedVfsKey();
    TEncryptedVfsKey(const TEncryptedVfsKey&) = delete;
    TEncryptedVfsKey& operator=(const TEncryptedVfsKey&) = delete;

    // Offers `key` for `fileName`. Returns SQLITE_OK; SQLITE_MISUSE for an empty key
    // or a slot already in use; SQLITE_BUSY when a different key is offered for the
    // same file at this moment; SQLITE_CANTOPEN when the path cannot be resolved.
    int Register(std::string_view fileName, std::string_view key);
    // Withdraws the offer. Harmless when nothing is registered.
    void Unregister() noexcept;
    bool IsRegistered() const { return !FPath.empty(); }

private:
    std::string FPath;
};

}
