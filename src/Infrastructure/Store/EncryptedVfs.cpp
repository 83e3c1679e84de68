// velmora-aes: a page-encrypting VFS shim for SQLite.
//
// PURPOSE
//   Every page of a store file is kept on disk under AES-256-GCM: the main database,
//   the page images in the write-ahead log and in the rollback journal. SQLite above
//   the shim sees plain pages; the disk below it never does. The shim sits on the
//   system's "unix" VFS, which keeps doing everything that is not page content:
//   locking, syncing, truncation, shared memory, deletion, path resolution. Several
//   processes and threads can therefore use one file exactly as with "unix".
//
// REGISTRATION
//   RegisterEncryptedVfs() registers "velmora-aes" once (idempotent, thread-safe), not
//   as the default VFS. Store connections name it in sqlite3_open_v2(). Built with
//   VELMORA_SQLITE_EXTENSION this same file is the loadable extension
//   velmora_sqlite_crypt.so for the stock sqlite3 shell; loading it makes the VFS the
//   default of that process. Load it first, then open the file, then give the key
//   before any other statement:
//       .load velmora_sqlite_crypt
//       .open store.vms
//       PRAGMA key = '...';          -- before the first statement
//       PRAGMA temp_store = MEMORY;  -- see TEMPORARY FILES
//   An existing encrypted file: a key that does not open its first page is refused by
//   the pragma itself, and the connection stays without a key (nothing is changed).
//   A new (empty) file: the same steps create it encrypted; PRAGMA key asks the
//   connection for the reserve that every encrypted page needs (page size 4096). A
//   file opened without any key is treated as plain; when it is in fact encrypted, its
//   log and journal are not opened at all (SQLITE_NOTADB), so a crashed session's log
//   stays for the right key.
//
// KEYS
//   A key is a text (the store's keys are 256 random bits written as text, so no slow
//   password function is needed). It reaches the shim in one of two ways, never
//   through a URI, an error text or a log line:
//   - a TEncryptedVfsKey slot registered for the canonical path of the main file
//     before the connection opens it (the store's way); the shim copies the key when
//     SQLite opens the main file, and the slot may be released at once;
//   - "PRAGMA key = '...'" (SQLITE_FCNTL_PRAGMA) on a connection whose main file was
//     opened without a key, before any page has been read (the shell's way).
//   A key offered through a slot or the pragma must open page 1 of an existing file
//   (key check and GCM tag), or it is refused before SQLite reads anything else: with
//   a wrong key every frame of the log would look damaged, WAL recovery would find an
//   empty log, and the last connection to close would delete it with its commits.
//   A main file opened without a key is plain: its pages pass through unchanged (the
//   store uses this for the plain files it creates and then encrypts).
//   Per file: K = HKDF-SHA256(ikm = key text, salt = the file's 16-byte salt,
//   info = "velmora-aes/1 page key"), 36 bytes: the first 32 are the AES-256 key, the
//   last 4 are the key check. Copies of the key text and of K are overwritten with
//   zeros (OPENSSL_cleanse) as soon as they are no longer needed.
//
// WHICH FILES
//   main database    every page encrypted (below)
//   WAL              32-byte header and 24-byte frame headers plain (page number,
//                    commit size, salts, SQLite's checksums); every page image
//                    encrypted, bound to the page number of its frame header. A page
//                    read takes that number from the file every time: other
//                    connections rewrite the frames when the log restarts.
//   rollback journal header, page-number and checksum fields plain; every page image
//                    encrypted, bound to the page number written before it
//   super-journal    plain (it holds only file names)
//   -shm             plain: it holds the WAL index, no page content
//   temporary files  refused (SQLITE_CANTOPEN and a log line): temp databases,
//                    temp journals, statement sub-journals and transient files
//                    (sorter spills, VACUUM copies). Store connections set
//                    PRAGMA temp_store=MEMORY, so none reaches the shim; a file that
//                    still does would carry plaintext, and failing closed is safer
//                    than a half-protected spill.
//   The WAL and journal checksums are SQLite's own, computed over the plain pages
//   before the shim sees them: the shim always hands plain pages up, or WAL recovery
//   and journal playback would reject them. They stay readable on disk and are not
//   cryptographic: the WAL checksum (64 bits per frame) lets a party confirm an exact
//   guess of a page image, and the journal checksum of a record is the sum of every
//   200th plain byte of its page. No page content is stored in the clear.
//
// PAGE LAYOUT (page size fixed at 4096, reserve 32)
//   bytes 0..4063      AES-256-GCM ciphertext of the plain bytes 0..4063
//   bytes 4064..4075   nonce (12 random bytes, fresh for every write)
//   bytes 4076..4091   GCM tag
//   bytes 4092..4095   key check (the last 4 bytes of K)
//   Page 1 (in every file kind): bytes 0..15 are not encrypted but hold the file's
//   random salt, so "SQLite format 3" appears nowhere on disk; reads return the plain
//   header there. The additional data of every page is salt || page number (4 bytes,
//   big-endian), so a page cannot be moved to another place or another file. SQLite
//   keeps the 32 reserved bytes zero (its usable size excludes them): a write whose
//   reserve is not zero, or a page 1 that declares another page size or a smaller
//   reserve, is refused, because encrypting it would destroy content. New encrypted
//   files are therefore written by VACUUM INTO from a connection that requested the
//   reserve (SQLITE_FCNTL_RESERVE_BYTES 32) and page size 4096. Sizes, page_count and
//   freelist_count stay true: the reserve lies inside every page. With random 96-bit
//   nonces one key and salt should see fewer than 2^32 page writes (16 TiB); a rekey
//   or VACUUM INTO gives a fresh salt.
//   Page images in the WAL and journal are encrypted the same way with the same salt.
//   A main file that is still empty takes its salt at its first page write; a WAL or
//   journal page written while the main file is empty is refused.
//
// I/O CONTRACTS (as os_unix.c)
//   SQLite reads page 1 in pieces (100 bytes at 0, 16 at 24): every read is served by
//   reading and authenticating the whole page. Once SQLite has read three pages of the
//   main file one after the other (a scan), the shim reads the encrypted bytes of the
//   next 16 pages in one call, and of the 16 after those as soon as SQLite reads the
//   first of them. One opener thread per process authenticates and decrypts the pages
//   of these read-aheads in place while SQLite works on the pages before; a page
//   SQLite asks for is copied from there when the opener has opened it, and otherwise
//   authenticated and decrypted by the connection's thread straight into SQLite's
//   buffer: from the encrypted bytes read ahead when the opener has not reached the
//   page, by a read of its own when the opener could not open it (or is at it longer
//   than opening a page takes). Only the connection's own attempt decides and logs.
//   Whatever was read ahead is dropped at the next lock change, WAL read mark, write
//   or truncation of that handle. Look-ups by key, which jump
//   between pages, read one page per call. Main-file writes must be whole aligned
//   pages. A read past the end of file zero-fills and returns SQLITE_IOERR_SHORT_READ.
//   Memory-mapped I/O is refused (the methods are version 2, so SQLite never calls
//   xFetch, and SQLITE_FCNTL_MMAP_SIZE reports 0), because a mapping would bypass the
//   shim. SQLITE_IOCAP_SUBPAGE_READ is masked. SQLITE_FCNTL_VFSNAME reports
//   "velmora-aes/unix".
//
// ERROR CODES
//   wrong key          page 1 does not open with this key: the open (key slot) or the
//                      pragma (PRAGMA key) fails with SQLITE_NOTADB ("file is not a
//                      database"), one log line, and nothing of the file, its log or
//                      its journal is read or changed. Should page 1 change under an
//                      open connection, its read returns zeros (SQLITE_NOTADB as well).
//   no key             an encrypted file opened without a key: SQLite finds no valid
//                      header (SQLITE_NOTADB); its log and journal are refused
//                      (SQLITE_NOTADB, one log line), so they are neither discarded
//                      nor played back.
//   replaced file      a main file renamed over while this connection waited for its
//                      first lock (a rekey): SQLITE_READONLY_DBMOVED, reopen it.
//   damaged page       failed authentication, bad key check or a torn page:
//                      SQLITE_IOERR_DATA and one sqlite3_log line with the file, page
//                      number and offset; no byte of the page is returned.
//   damaged WAL frame  during WAL recovery (whole-frame reads) the frame reads back
//                      with a zero page, so SQLite's checksum ends the log there as it
//                      does for any torn frame; one log line.
//   refused write      unaligned page write, non-zero reserve, wrong page geometry:
//                      SQLITE_IOERR_WRITE and one log line.
//   out of memory      SQLITE_IOERR_NOMEM (SQLITE_NOMEM from xOpen).
//   No C++ exception leaves a callback.
//
// Not protected: the size of the files, the number of pages and which of them change
// (inherent in page-wise encryption), and the replay of an older version of a whole
// file or page by someone who can write to the disk.

#include "Infrastructure/Store/EncryptedVfs.h"

#ifdef VELMORA_SQLITE_EXTENSION
#include "Infrastructure/Store/StoreFunctions.h"
#endif

#ifdef VELMORA_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
#else
#include <sqlite3.h>
#endif

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

constexpr int kPageSize = EncryptedVfsPageSize;
constexpr int kReserve = EncryptedVfsReserveBytes;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kCheckSize = 4;
constexpr int kSaltSize = 16;
constexpr int kPayloadEnd = kPageSize - kReserve; // 4064
constexpr int kNonceOffset = kPayloadEnd;
constexpr int kTagOffset = kNonceOffset + kNonceSize;
constexpr int kCheckOffset = kTagOffset + kTagSize;
static_assert(kCheckOffset + kCheckSize == kPageSize);

// Pages read in one call once the main file is read page after page (a scan), and
// how many whole-page reads must have followed each other before: a look-up by key
// whose way down the tree steps from one page to the next by chance reads no more
// than it needs.
constexpr int kReadAheadPages = 16;
constexpr int kSequentialReadsBeforeReadAhead = 2;
// Windows of one handle: the two a scan reads from, and those the opener has not let go
// of yet. No more than kMaxAheadWindowsWithOpener are handed to it at a time, so that
// the two a new read-ahead needs are always free.
constexpr size_t kMaxAheadWindows = 6;
constexpr size_t kMaxAheadWindowsWithOpener = 4;

constexpr int kWalHeaderSize = 32;
constexpr int kWalFrameHeaderSize = 24;
constexpr int kWalFrameSize = kWalFrameHeaderSize + kPageSize;

constexpr unsigned char kPlainFileHeader[kSaltSize] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr char kKdfInfo[] = "velmora-aes/1 page key";

uint32_t ReadBigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteBigEndian32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

bool AllZero(const unsigned char* p, size_t n)
{
    unsigned char acc = 0;
    for (size_t i = 0; i < n; ++i)
        acc |= p[i];
    return acc == 0;
}

// A byte buffer that is overwritten with zeros when it is released.
class TSecretBytes {
public:
    TSecretBytes() = default;
    TSecretBytes(const void* data, size_t size)
        : FBytes(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size)
    {
    }
    ~TSecretBytes() { Clear(); }
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;
    TSecretBytes(TSecretBytes&& other) noexcept
        : FBytes(std::move(other.FBytes))
    {
        other.FBytes.clear();
    }
    TSecretBytes& operator=(TSecretBytes&& other) noexcept
    {
        if (this != &other) {
            Clear();
            FBytes = std::move(other.FBytes);
            other.FBytes.clear();
        }
        return *this;
    }

    void Clear() noexcept
    {
        if (!FBytes.empty())
            OPENSSL_cleanse(FBytes.data(), FBytes.size());
        FBytes.clear();
        FBytes.shrink_to_fit();
    }
    bool Empty() const { return FBytes.empty(); }
    size_t Size() const { return FBytes.size(); }
    const unsigned char* Data() const { return FBytes.data(); }
    bool Equals(const void* data, size_t size) const
    {
        return size == FBytes.size() && CRYPTO_memcmp(FBytes.data(), data, size) == 0;
    }

private:
    std::vector<unsigned char> FBytes;
};

// ---------------------------------------------------------------------------------
// Key registry: canonical main-file path -> key text offered for it.

struct TRegistryEntry {
    TSecretBytes Key;
    int References = 0;
};

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, TRegistryEntry>& FileRegistry()
{
    static std::map<std::string, TRegistryEntry> registry;
    return registry;
}

// Copies the key offered for `path` into `key`; false when none is.
bool LookUpKey(const char* path, TSecretBytes& key)
{
    std::lock_guard lock(RegistryMutex());
    auto it = FileRegistry().find(path);
    if (it == FileRegistry().end())
        return false;
    key = TSecretBytes(it->second.Key.Data(), it->second.Key.Size());
    return true;
}

// ---------------------------------------------------------------------------------
// Nonces.
//
// A call of RAND_bytes for the 12 bytes of one nonce costs about as much as sealing the
// page itself (1.2 us against 1.5 us), one call for 256 nonces hardly more than one for
// a single one. So each file draws its nonces 256 at a time from the same generator.
// A forked child must not use the nonces its parent holds (its own writes would repeat
// them under the same key): every fork makes the held ones void.

std::atomic<unsigned> ForkGeneration {0};

unsigned CurrentForkGeneration()
{
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { ForkGeneration.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    return ForkGeneration.load(std::memory_order_relaxed);
}

class TNoncePool {
public:
    ~TNoncePool() { OPENSSL_cleanse(FNonces, sizeof FNonces); }

    // The next fresh nonce; false when the generator fails.
    bool Next(unsigned char* nonce)
    {
        const unsigned generation = CurrentForkGeneration();
        if (FLeft == 0 || FGeneration != generation) {
            if (RAND_bytes(FNonces, sizeof FNonces) != 1) {
                FLeft = 0;
                return false;
            }
            FLeft = kNoncesPerDraw;
            FGeneration = generation;
        }
        --FLeft;
        unsigned char* slot = FNonces + size_t(FLeft) * kNonceSize;
        std::memcpy(nonce, slot, kNonceSize);
        std::memset(slot, 0, kNonceSize);
        return true;
    }

private:
    static constexpr int kNoncesPerDraw = 256;
    unsigned char FNonces[kNonceSize * kNoncesPerDraw] = {};
    int FLeft = 0;
    unsigned FGeneration = 0;
};

// ---------------------------------------------------------------------------------
// The cipher state of one main database file, shared with its WAL and journal.

enum TOpenResult : uint8_t {
    orOpened,
    orWrongKey,
    orDamaged,
    orNotInWindow,
};

struct TCipherContext {
    std::mutex Mutex;
    std::string Path;
    bool Encrypted = false;
    // The main file began with something other than SQLite's plain header when it was
    // opened: an encrypted file. Without a key its journals and log stay closed.
    bool HeaderEncrypted = false;
    // Any page I/O beyond SQLite's first header read, or a journal opened; a key may
    // be set by PRAGMA only before.
    bool IoStarted = false;
    bool WrongKeyLogged = false;
    TSecretBytes KeyText; // until the page key is derived
    bool SaltKnown = false;
    unsigned char Salt[kSaltSize] = {};
    bool Ready = false;
    unsigned char Check[kCheckSize] = {};
    EVP_CIPHER_CTX* Encrypt = nullptr;
    EVP_CIPHER_CTX* Decrypt = nullptr;
    TNoncePool Nonces; // for Encrypt, under Mutex like it
    // Used by the read-ahead opener's thread only (a context serves one thread at a
    // time); set together with Decrypt and never changed while pages are read.
    EVP_CIPHER_CTX* AheadDecrypt = nullptr;
    sqlite3_file* MainLower = nullptr; // the lower file of the main database while open

    ~TCipherContext()
    {
        EVP_CIPHER_CTX_free(Encrypt);
        EVP_CIPHER_CTX_free(Decrypt);
        EVP_CIPHER_CTX_free(AheadDecrypt);
        OPENSSL_cleanse(Salt, sizeof Salt);
        OPENSSL_cleanse(Check, sizeof Check);
    }

    // Derives the page key from the key text and the salt; the key text is then wiped.
    bool Derive()
    {
        unsigned char okm[32 + kCheckSize];
        bool ok = false;
        EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
        EVP_KDF_CTX* kctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
        if (kctx) {
            char digest[] = "SHA256";
            OSSL_PARAM params[] = {
                OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(KeyText.Data()), KeyText.Size()),
                OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, Salt, sizeof Salt),
                OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kKdfInfo), sizeof kKdfInfo - 1),
                OSSL_PARAM_construct_end(),
            };
            ok = EVP_KDF_derive(kctx, okm, sizeof okm, params) == 1;
        }
        EVP_KDF_CTX_free(kctx);
        EVP_KDF_free(kdf);
        if (ok) {
            EVP_CIPHER_CTX_free(Encrypt);
            EVP_CIPHER_CTX_free(Decrypt);
            EVP_CIPHER_CTX_free(AheadDecrypt);
            Encrypt = EVP_CIPHER_CTX_new();
            Decrypt = EVP_CIPHER_CTX_new();
            AheadDecrypt = EVP_CIPHER_CTX_new();
            ok = Encrypt && Decrypt && AheadDecrypt
                && EVP_EncryptInit_ex2(Encrypt, EVP_aes_256_gcm(), okm, nullptr, nullptr) == 1
                && EVP_DecryptInit_ex2(Decrypt, EVP_aes_256_gcm(), okm, nullptr, nullptr) == 1
                && EVP_DecryptInit_ex2(AheadDecrypt, EVP_aes_256_gcm(), okm, nullptr, nullptr) == 1;
            std::memcpy(Check, okm + 32, kCheckSize);
        }
        OPENSSL_cleanse(okm, sizeof okm);
        if (ok) {
            KeyText.Clear();
            Ready = true;
        }
        return ok;
    }

    // Makes the page key available. The salt comes from the main file; when that is
    // still shorter than a salt, `mayCreateSalt` draws a new one (first page write).
    // Returns SQLITE_OK, SQLITE_EMPTY (no salt yet) or an error code.
    int EnsureReady(bool mayCreateSalt)
    {
        if (Ready)
            return SQLITE_OK;
        if (!SaltKnown) {
            int rc = SQLITE_IOERR_READ;
            if (MainLower)
                rc = MainLower->pMethods->xRead(MainLower, Salt, kSaltSize, 0);
            if (rc == SQLITE_OK) {
                SaltKnown = true;
            } else if (rc == SQLITE_IOERR_SHORT_READ && mayCreateSalt) {
                if (RAND_bytes(Salt, kSaltSize) != 1)
                    return SQLITE_IOERR_WRITE;
                SaltKnown = true;
            } else if (rc == SQLITE_IOERR_SHORT_READ) {
                return SQLITE_EMPTY;
            } else {
                return rc;
            }
        }
        return Derive() ? SQLITE_OK : SQLITE_IOERR;
    }

    void AdditionalData(uint32_t pgno, unsigned char* aad) const
    {
        std::memcpy(aad, Salt, kSaltSize);
        WriteBigEndian32(aad + kSaltSize, pgno);
    }

    // Encrypts one plain page into `out`. SQLITE_OK or SQLITE_IOERR_WRITE (logged).
    int SealPage(uint32_t pgno, const unsigned char* plain, unsigned char* out, const char* kind, sqlite3_int64 offset)
    {
        if (!AllZero(plain + kPayloadEnd, kReserve)) {
            sqlite3_log(SQLITE_IOERR_WRITE, "velmora-aes: refused page %u of %s %s at offset %lld: reserved bytes are in use", pgno, kind, Path.c_str(), offset);
            return SQLITE_IOERR_WRITE;
        }
        if (pgno == 1 && (std::memcmp(plain, kPlainFileHeader, kSaltSize) != 0 || plain[16] != (kPageSize >> 8) || plain[17] != (kPageSize & 0xFF) || plain[20] < kReserve)) {
            sqlite3_log(SQLITE_IOERR_WRITE, "velmora-aes: refused page 1 of %s %s: the page size must be %d with %d reserved bytes", kind, Path.c_str(), kPageSize, kReserve);
            return SQLITE_IOERR_WRITE;
        }
        const int start = pgno == 1 ? kSaltSize : 0;
        unsigned char aad[kSaltSize + 4];
        AdditionalData(pgno, aad);
        unsigned char nonce[kNonceSize];
        int len = 0;
        int tail = 0;
        const bool ok = Nonces.Next(nonce)
            && EVP_EncryptInit_ex2(Encrypt, nullptr, nullptr, nonce, nullptr) == 1
            && EVP_EncryptUpdate(Encrypt, nullptr, &len, aad, sizeof aad) == 1
            && EVP_EncryptUpdate(Encrypt, out + start, &len, plain + start, kPayloadEnd - start) == 1
            && EVP_EncryptFinal_ex(Encrypt, out + start + len, &tail) == 1
            && EVP_CIPHER_CTX_ctrl(Encrypt, EVP_CTRL_GCM_GET_TAG, kTagSize, out + kTagOffset) == 1;
        if (!ok) {
            sqlite3_log(SQLITE_IOERR_WRITE, "velmora-aes: encryption of page %u of %s %s failed", pgno, kind, Path.c_str());
            return SQLITE_IOERR_WRITE;
        }
        if (pgno == 1)
            std::memcpy(out, Salt, kSaltSize);
        std::memcpy(out + kNonceOffset, nonce, kNonceSize);
        std::memcpy(out + kCheckOffset, Check, kCheckSize);
        return SQLITE_OK;
    }

    // Authenticates and decrypts one disk page into `out` (which may be `disk`). On
    // any failure `out` holds zeros.
    TOpenResult OpenPage(uint32_t pgno, const unsigned char* disk, unsigned char* out) { return OpenPageWith(Decrypt, pgno, disk, out); }

    // The same with the given decryption context: the read-ahead opener's thread uses
    // its own. Reads only what is fixed once the page key is ready.
    TOpenResult OpenPageWith(EVP_CIPHER_CTX* decrypt, uint32_t pgno, const unsigned char* disk, unsigned char* out) const
    {
        if (CRYPTO_memcmp(disk + kCheckOffset, Check, kCheckSize) != 0) {
            std::memset(out, 0, kPageSize);
            return orWrongKey;
        }
        if (pgno == 1 && CRYPTO_memcmp(disk, Salt, kSaltSize) != 0) {
            std::memset(out, 0, kPageSize);
            return orDamaged;
        }
        unsigned char nonce[kNonceSize];
        unsigned char tag[kTagSize];
        std::memcpy(nonce, disk + kNonceOffset, kNonceSize);
        std::memcpy(tag, disk + kTagOffset, kTagSize);
        const int start = pgno == 1 ? kSaltSize : 0;
        unsigned char aad[kSaltSize + 4];
        AdditionalData(pgno, aad);
        int len = 0;
        int tail = 0;
        const bool ok = EVP_DecryptInit_ex2(decrypt, nullptr, nullptr, nonce, nullptr) == 1
            && EVP_DecryptUpdate(decrypt, nullptr, &len, aad, sizeof aad) == 1
            && EVP_DecryptUpdate(decrypt, out + start, &len, disk + start, kPayloadEnd - start) == 1
            && EVP_CIPHER_CTX_ctrl(decrypt, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1
            && EVP_DecryptFinal_ex(decrypt, out + start + len, &tail) == 1;
        if (!ok) {
            OPENSSL_cleanse(out, kPageSize);
            return orDamaged;
        }
        std::memset(out + kPayloadEnd, 0, kReserve);
        if (pgno == 1)
            std::memcpy(out, kPlainFileHeader, kSaltSize);
        return orOpened;
    }

    // Authenticates page 1 of the main file on disk with the page key. A file shorter
    // than a page has nothing to check (a new file, or one that MainRead reports as
    // truncated).
    TOpenResult VerifyFirstPage()
    {
        if (!Ready || !MainLower)
            return orOpened;
        sqlite3_int64 size = 0;
        if (MainLower->pMethods->xFileSize(MainLower, &size) != SQLITE_OK)
            return orDamaged;
        if (size < kPageSize)
            return orOpened;
        std::vector<unsigned char> page(kPageSize);
        if (MainLower->pMethods->xRead(MainLower, page.data(), kPageSize, 0) != SQLITE_OK)
            return orDamaged;
        const TOpenResult result = OpenPage(1, page.data(), page.data());
        OPENSSL_cleanse(page.data(), page.size());
        return result;
    }

    // Forgets a key that did not fit, so that the file is as if opened without one.
    void DropKey()
    {
        KeyText.Clear();
        Encrypted = false;
        Ready = false;
        OPENSSL_cleanse(Check, sizeof Check);
        EVP_CIPHER_CTX_free(Encrypt);
        EVP_CIPHER_CTX_free(Decrypt);
        EVP_CIPHER_CTX_free(AheadDecrypt);
        Encrypt = nullptr;
        Decrypt = nullptr;
        AheadDecrypt = nullptr;
    }
};

// Whether the first bytes of a main file are those of an encrypted file: present, and
// not SQLite's plain header.
bool HasEncryptedHeaderOnDisk(sqlite3_file* lower)
{
    unsigned char header[kSaltSize];
    return lower->pMethods->xRead(lower, header, kSaltSize, 0) == SQLITE_OK && std::memcmp(header, kPlainFileHeader, kSaltSize) != 0;
}

// ---------------------------------------------------------------------------------
// Read-ahead windows and their opener.
//
// A scan's read-ahead is a window: the disk bytes of kReadAheadPages pages read in one
// call. The connection's thread hands every new window to one opener thread of the
// process, which authenticates and decrypts its pages in place while SQLite works on
// the pages before them; a page SQLite asks for is then copied from there. A page the
// opener has not reached is taken by the connection's thread and opened from the disk
// bytes, exactly as without the opener; the page the opener is at is waited for as
// long as opening it takes; a page the opener could not open (its bytes are then
// zeros), or is still at after that, is read once more and opened by the connection's
// thread.
// The opener only ever gets ahead of the connection, it never decides anything: it logs
// nothing, a damaged page is refused and logged by the connection's own attempt. The
// connection waits for nothing else: a window it drops is marked cancelled and comes
// back into use once the opener has let it go.

// One step of a short busy wait.
void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Steps of the busy wait for the page the opener is opening: about the time it takes
// to open one (1.3 to 2.4 us here; a pause takes 25 to 50 ns on the processors measured).
constexpr int kSpinsForAnOpeningPage = 64;

enum TAheadPageState : uint8_t {
    apsWaiting,   // nobody has taken the page yet
    apsOpening,   // the opener is at it
    apsTaken,     // the connection's thread opens it itself from the disk bytes
    apsOpened,    // the opener left the plain page in place of the disk bytes
    apsFailed,    // the opener could not open it (and left zeros)
};

struct TAheadWindow {
    std::shared_ptr<TCipherContext> Cipher;
    uint32_t First = 0;
    uint32_t Count = 0;
    std::vector<unsigned char> Disk = std::vector<unsigned char>(size_t(kReadAheadPages) * kPageSize);
    std::atomic<uint8_t> State[kReadAheadPages] = {};
    std::atomic<bool> Cancelled {false};
    // Handed to the opener and not yet let go: the buffer may not be reused.
    std::atomic<bool> WithOpener {false};
    // The processor of the connection's thread when it handed the window over.
    int HanderCpu = -1;

    // Holds plain pages once the opener is done.
    ~TAheadWindow() { OPENSSL_cleanse(Disk.data(), Disk.size()); }

    unsigned char* DiskPage(uint32_t index) { return Disk.data() + size_t(index) * kPageSize; }
};

class TAheadOpener {
public:
    // The process's opener. Its thread starts with the first window and lives as long
    // as the process: connections may still close in static destructors, so the object
    // is never destroyed.
    static TAheadOpener& Instance()
    {
        static TAheadOpener* opener = new TAheadOpener;
        return *opener;
    }

    // False when the thread cannot be started, or the process may run on one processor
    // only: the window is then opened page by page by the connection's thread.
    bool Hand(std::shared_ptr<TAheadWindow> window)
    {
        try {
            std::unique_lock lock(FMutex);
            if (!StartLocked())
                return false;
            FQueue.push_back(std::move(window));
            FPending.store(true, std::memory_order_release);
            const bool sleeping = FSleeping;
            lock.unlock();
            if (sleeping)
                FWake.notify_one();
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    TAheadOpener() = default;

    // A process that may run on one processor only has no use for the thread: it
    // would take its time from the connections'.
    bool StartLocked()
    {
        if (!FStarted && !FRefused) {
            if (sched_getaffinity(0, sizeof FAllowed, &FAllowed) != 0 || CPU_COUNT(&FAllowed) < 2) {
                FRefused = true;
                return false;
            }
            try {
                std::thread(&TAheadOpener::Run, this).detach();
                FStarted = true;
            } catch (...) {
            }
        }
        return FStarted;
    }

    // The thread woke up on the processor of the connection that is waiting for its
    // pages, where the two would take turns. On a busy machine the scheduler stops
    // looking for a free processor at wake-ups and puts a thread beside the one that
    // woke it, so the thread moves by itself: to any processor the process may use but
    // that one.
    void LeaveProcessor(int cpu)
    {
        cpu_set_t others = FAllowed;
        CPU_CLR(cpu, &others);
        if (CPU_COUNT(&others) > 0)
            sched_setaffinity(0, sizeof others, &others);
    }

    void Run()
    {
        for (;;) {
            std::shared_ptr<TAheadWindow> window = Next();
            const int cpu = sched_getcpu();
            if (cpu >= 0 && cpu == window->HanderCpu)
                LeaveProcessor(cpu);
            if (!window->Cancelled.load(std::memory_order_relaxed))
                Open(*window);
            window->WithOpener.store(false, std::memory_order_release);
        }
    }

    // The next window. A scan hands one every few dozen microseconds, so the thread
    // looks for a while before it sleeps: a wake-up would cost more than that.
    std::shared_ptr<TAheadWindow> Next()
    {
        for (int i = 0; i < kSpinsBeforeSleep && !FPending.load(std::memory_order_acquire); ++i) {
            SpinPause();
            // Gives the processor to another thread that waits for it.
            if (i % 64 == 63)
                std::this_thread::yield();
        }
        std::unique_lock lock(FMutex);
        FSleeping = true;
        FWake.wait(lock, [this] { return !FQueue.empty(); });
        FSleeping = false;
        std::shared_ptr<TAheadWindow> window = std::move(FQueue.front());
        FQueue.pop_front();
        FPending.store(!FQueue.empty(), std::memory_order_relaxed);
        return window;
    }

    // From the last page of the window to the first: the connection's thread takes
    // the pages from the first on when it reaches a window before the opener is done
    // with it, and the two meet once instead of taking turns at every page (where an
    // opener slower than the connection would have every page opened twice).
    static void Open(TAheadWindow& window)
    {
        TCipherContext& cipher = *window.Cipher;
        for (uint32_t i = window.Count; i-- > 0;) {
            if (window.Cancelled.load(std::memory_order_relaxed))
                return;
            uint8_t waiting = apsWaiting;
            if (!window.State[i].compare_exchange_strong(waiting, apsOpening, std::memory_order_acquire))
                continue;
            const TOpenResult result = cipher.OpenPageWith(cipher.AheadDecrypt, window.First + i, window.DiskPage(i), window.DiskPage(i));
            window.State[i].store(result == orOpened ? apsOpened : apsFailed, std::memory_order_release);
        }
    }

    static constexpr int kSpinsBeforeSleep = 4000;

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::shared_ptr<TAheadWindow>> FQueue;
    std::atomic<bool> FPending {false};
    bool FSleeping = false;
    bool FStarted = false;
    bool FRefused = false;
    cpu_set_t FAllowed {};
};

// ---------------------------------------------------------------------------------
// Files.

enum TFileKind : uint8_t {
    fkMain,
    fkWal,
    fkJournal,
    fkPassThrough,
};

const char* KindName(TFileKind kind)
{
    switch (kind) {
    case fkMain:
        return "database";
    case fkWal:
        return "WAL";
    case fkJournal:
        return "journal";
    default:
        return "file";
    }
}

struct TFileState {
    TFileKind Kind = fkPassThrough;
    // The connection of a main file, where known (the shell extension records it), so
    // that PRAGMA key can ask for the reserve of a new file.
    sqlite3* Db = nullptr;
    std::shared_ptr<TCipherContext> Cipher;
    std::string Path;
    std::vector<unsigned char> Scratch = std::vector<unsigned char>(kWalFrameSize);
    // The page number of the frame header or journal record this handle wrote last,
    // so that the page image written right after it need not read it back.
    sqlite3_int64 LastNumberOffset = -1;
    uint32_t LastNumber = 0;
    // Main file: the windows of a scan (see TAheadWindow): the one SQLite reads from
    // and the one after it, read as soon as SQLite enters the first, so that the opener
    // has a window to work on ahead of SQLite; the page read last and how many
    // whole-page reads before it followed each other. Dropped at every lock change
    // (rollback locks and WAL read marks alike) and every write or truncation through
    // this handle. In between, no connection changes a page that this one reads from
    // the main file: in rollback mode its shared lock keeps writers out; in WAL mode a
    // checkpoint writes only pages that this connection's snapshot takes from the log.
    std::shared_ptr<TAheadWindow> Ahead;
    std::shared_ptr<TAheadWindow> AheadNext;
    // Every window this handle has made; one that is neither Ahead nor AheadNext is
    // reused once the opener has let it go.
    std::vector<std::shared_ptr<TAheadWindow>> Windows;
    uint32_t LastReadPage = 0;
    uint32_t SequentialReads = 0;
    // The page from which a read-ahead came back short: the end of the file is near,
    // and the pages from there on are read one by one.
    uint32_t AheadStop = 0;

    ~TFileState()
    {
        DropReadAhead();
        OPENSSL_cleanse(Scratch.data(), Scratch.size());
    }

    static void Cancel(std::shared_ptr<TAheadWindow>& window)
    {
        if (window) {
            window->Cancelled.store(true, std::memory_order_relaxed);
            window.reset();
        }
    }

    void DropReadAhead()
    {
        Cancel(Ahead);
        Cancel(AheadNext);
        LastReadPage = 0;
        SequentialReads = 0;
        AheadStop = 0;
    }

    // A write over the cached page number (other than the number itself) or a
    // truncation makes the cache stale.
    void Overwritten(sqlite3_int64 offset, int amount)
    {
        if (LastNumberOffset >= 0 && offset < LastNumberOffset + 4 && LastNumberOffset < offset + amount)
            LastNumberOffset = -1;
    }
};

struct TVfsFile {
    sqlite3_file Base;
    TFileState* State;
    // The lower VFS's file follows.
};
static_assert(sizeof(TVfsFile) % 8 == 0);

sqlite3_file* LowerFile(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<TVfsFile*>(file) + 1);
}

TFileState& StateOf(sqlite3_file* file)
{
    return *reinterpret_cast<TVfsFile*>(file)->State;
}

sqlite3_vfs* LowerVfs(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

enum TNumberSource : uint8_t {
    nsFromDisk,
    nsFromLastWrite,
};

// Reads the 4-byte page number stored at `offset` of the lower file (frame header or
// journal record). A page write may take it from this handle's write just before it
// (SQLite writes a frame header or record number and then its page, under the write
// lock); the cached number is used once. A read always takes it from the file: other
// connections rewrite the frames of a log that restarts, so a number this handle wrote
// earlier may no longer be the one on disk.
int ReadPageNumber(sqlite3_file* lower, TFileState& state, sqlite3_int64 offset, uint32_t& pgno, TNumberSource source)
{
    if (source == nsFromLastWrite && state.LastNumberOffset == offset) {
        pgno = state.LastNumber;
        state.LastNumberOffset = -1;
        return SQLITE_OK;
    }
    unsigned char number[4];
    const int rc = lower->pMethods->xRead(lower, number, 4, offset);
    if (rc != SQLITE_OK)
        return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_DATA : rc;
    pgno = ReadBigEndian32(number);
    return SQLITE_OK;
}

int LogDamaged(TCipherContext& cipher, TFileState& state, uint32_t pgno, sqlite3_int64 offset, TOpenResult result)
{
    sqlite3_log(SQLITE_IOERR_DATA, "velmora-aes: page %u of %s %s at offset %lld failed authentication (%s)", pgno, KindName(state.Kind), state.Path.c_str(), offset,
        result == orWrongKey ? "key check differs" : "damaged");
    (void)cipher;
    return SQLITE_IOERR_DATA;
}

// --- main database ---------------------------------------------------------------

// Reads the disk bytes of the kReadAheadPages pages from `first` on into a window that
// is free, and hands it to the opener. nullptr when no window is free or the read fails
// or comes back short (near the end of the file; the size is not asked first, as that
// would cost a call of its own): the pages are then read one by one, and the single
// read reports what is wrong.
std::shared_ptr<TAheadWindow> ReadWindow(sqlite3_file* lower, TFileState& state, uint32_t first)
{
    if (state.AheadStop != 0 && first >= state.AheadStop)
        return nullptr;
    std::shared_ptr<TAheadWindow> window;
    size_t withOpener = 0;
    for (const auto& candidate : state.Windows) {
        if (candidate->WithOpener.load(std::memory_order_acquire))
            ++withOpener;
        else if (!window && candidate != state.Ahead && candidate != state.AheadNext)
            window = candidate;
    }
    if (!window) {
        if (state.Windows.size() >= kMaxAheadWindows)
            return nullptr;
        window = std::make_shared<TAheadWindow>();
        window->Cipher = state.Cipher;
        state.Windows.push_back(window);
    }
    const int rc = lower->pMethods->xRead(lower, window->Disk.data(), kReadAheadPages * kPageSize, sqlite3_int64(first - 1) * kPageSize);
    if (rc != SQLITE_OK) {
        if (rc == SQLITE_IOERR_SHORT_READ)
            state.AheadStop = first;
        return nullptr;
    }
    window->First = first;
    window->Count = kReadAheadPages;
    window->Cancelled.store(false, std::memory_order_relaxed);
    for (auto& pageState : window->State)
        pageState.store(apsWaiting, std::memory_order_relaxed);
    // An opener that lags behind (its thread gets no processor) is not given more: the
    // windows it holds stay out of use until it lets them go, and this thread opens
    // the pages itself meanwhile.
    if (withOpener < kMaxAheadWindowsWithOpener) {
        window->HanderCpu = sched_getcpu();
        window->WithOpener.store(true, std::memory_order_relaxed);
        if (!TAheadOpener::Instance().Hand(window))
            window->WithOpener.store(false, std::memory_order_relaxed);
    }
    return window;
}

bool InWindow(const std::shared_ptr<TAheadWindow>& window, uint32_t pgno)
{
    return window && pgno >= window->First && pgno - window->First < window->Count;
}

// The window that holds page `pgno`, or nullptr when MainRead is to read it on its own.
// A page that continues a run of pages read one after the other starts a new
// read-ahead; the first page SQLite reads from a window has the window after it read.
TAheadWindow* ReadAheadWindow(sqlite3_file* lower, TFileState& state, uint32_t pgno)
{
    if (InWindow(state.Ahead, pgno)) {
        state.LastReadPage = pgno;
        return state.Ahead.get();
    }
    if (InWindow(state.AheadNext, pgno)) {
        TFileState::Cancel(state.Ahead);
        state.Ahead = std::move(state.AheadNext);
        state.AheadNext = ReadWindow(lower, state, state.Ahead->First + state.Ahead->Count);
        state.LastReadPage = pgno;
        return state.Ahead.get();
    }
    TFileState::Cancel(state.Ahead);
    TFileState::Cancel(state.AheadNext);
    state.SequentialReads = state.LastReadPage != 0 && pgno == state.LastReadPage + 1 ? state.SequentialReads + 1 : 0;
    state.LastReadPage = pgno;
    if (state.SequentialReads < kSequentialReadsBeforeReadAhead)
        return nullptr;
    state.Ahead = ReadWindow(lower, state, pgno);
    if (!state.Ahead)
        return nullptr;
    state.AheadNext = ReadWindow(lower, state, pgno + kReadAheadPages);
    return state.Ahead.get();
}

std::atomic<uint64_t> PagesOpenedAhead {0};

std::atomic<TEncryptedVfsAheadMode> AheadMode {eamOpenerHelps};

// Page `pgno` of `window` into SQLite's buffer: copied when the opener has opened it,
// opened here from the window's disk bytes when the opener has not reached it, and
// orNotInWindow when MainRead is to read it on its own (the opener is at it or could
// not open it).
TOpenResult OpenWindowPage(TCipherContext& cipher, TAheadWindow& window, uint32_t pgno, unsigned char* buffer)
{
    const uint32_t index = pgno - window.First;
    uint8_t pageState = window.State[index].load(std::memory_order_acquire);
    if (AheadMode.load(std::memory_order_relaxed) == eamWaitForOpener) {
        while ((pageState == apsWaiting || pageState == apsOpening) && window.WithOpener.load(std::memory_order_acquire)) {
            std::this_thread::yield();
            pageState = window.State[index].load(std::memory_order_acquire);
        }
        // Once the opener has let the window go, the state no longer changes.
        pageState = window.State[index].load(std::memory_order_acquire);
    }
    if (pageState == apsWaiting)
        window.State[index].compare_exchange_strong(pageState, apsTaken, std::memory_order_acquire);
    // The opener is at this very page, where the two meet (once in a window): it is
    // done within the time it takes to open a page, unless its thread has just lost
    // its processor, and only then is the page read once more.
    for (int spin = 0; pageState == apsOpening && spin < kSpinsForAnOpeningPage; ++spin) {
        SpinPause();
        pageState = window.State[index].load(std::memory_order_acquire);
    }
    if (pageState == apsOpened) {
        std::memcpy(buffer, window.DiskPage(index), kPageSize);
        PagesOpenedAhead.fetch_add(1, std::memory_order_relaxed);
        return orOpened;
    }
    if (pageState == apsWaiting || pageState == apsTaken)
        return cipher.OpenPage(pgno, window.DiskPage(index), buffer);
    return orNotInWindow;
}

int MainRead(sqlite3_file* lower, TFileState& state, TCipherContext& cipher, unsigned char* buffer, int amount, sqlite3_int64 offset)
{
    int rc = cipher.EnsureReady(false);
    if (rc == SQLITE_EMPTY) {
        // Shorter than a salt: nothing was ever written here.
        std::memset(buffer, 0, amount);
        return SQLITE_IOERR_SHORT_READ;
    }
    if (rc != SQLITE_OK) {
        std::memset(buffer, 0, amount);
        return rc;
    }
    bool shortRead = false;
    while (amount > 0) {
        const uint32_t pgno = static_cast<uint32_t>(offset / kPageSize) + 1;
        const sqlite3_int64 pageOffset = sqlite3_int64(pgno - 1) * kPageSize;
        const int within = static_cast<int>(offset - pageOffset);
        const int count = std::min(amount, kPageSize - within);
        const bool whole = within == 0 && count == kPageSize;
        unsigned char* page = whole ? buffer : state.Scratch.data();
        TAheadWindow* window = whole ? ReadAheadWindow(lower, state, pgno) : nullptr;
        const TOpenResult aheadResult = window ? OpenWindowPage(cipher, *window, pgno, buffer) : orNotInWindow;
        if (aheadResult != orNotInWindow) {
            if (aheadResult != orOpened) {
                std::memset(buffer, 0, amount);
                return LogDamaged(cipher, state, pgno, pageOffset, aheadResult);
            }
            buffer += count;
            amount -= count;
            offset += count;
            continue;
        }
        rc = lower->pMethods->xRead(lower, page, kPageSize, pageOffset);
        if (rc == SQLITE_IOERR_SHORT_READ) {
            sqlite3_int64 size = 0;
            const int sizeRc = lower->pMethods->xFileSize(lower, &size);
            if (sizeRc == SQLITE_OK && size <= pageOffset) {
                std::memset(buffer, 0, amount);
                shortRead = true;
                break;
            }
            std::memset(buffer, 0, amount);
            sqlite3_log(SQLITE_IOERR_DATA, "velmora-aes: page %u of database %s at offset %lld is truncated", pgno, state.Path.c_str(), pageOffset);
            return SQLITE_IOERR_DATA;
        }
        if (rc != SQLITE_OK) {
            std::memset(buffer, 0, amount);
            return rc;
        }
        const TOpenResult result = cipher.OpenPage(pgno, page, page);
        if (result != orOpened) {
            std::memset(buffer, 0, amount);
            if (pgno == 1 && result == orWrongKey) {
                // Zeros on page 1 make SQLite report SQLITE_NOTADB.
                if (!cipher.WrongKeyLogged)
                    sqlite3_log(SQLITE_NOTADB, "velmora-aes: %s cannot be opened with this key (wrong key, or not an encrypted database)", state.Path.c_str());
                cipher.WrongKeyLogged = true;
                return SQLITE_OK;
            }
            return LogDamaged(cipher, state, pgno, pageOffset, result);
        }
        if (!whole) {
            std::memcpy(buffer, page + within, count);
            OPENSSL_cleanse(page, kPageSize);
        }
        buffer += count;
        amount -= count;
        offset += count;
    }
    return shortRead ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int MainWrite(sqlite3_file* lower, TFileState& state, TCipherContext& cipher, const unsigned char* buffer, int amount, sqlite3_int64 offset)
{
    if (amount != kPageSize || offset % kPageSize != 0) {
        sqlite3_log(SQLITE_IOERR_WRITE, "velmora-aes: refused a write of %d bytes at offset %lld of database %s: only whole %d-byte pages are written", amount, offset,
            state.Path.c_str(), kPageSize);
        return SQLITE_IOERR_WRITE;
    }
    int rc = cipher.EnsureReady(true);
    if (rc != SQLITE_OK)
        return rc == SQLITE_EMPTY ? SQLITE_IOERR_WRITE : rc;
    state.DropReadAhead();
    const uint32_t pgno = static_cast<uint32_t>(offset / kPageSize) + 1;
    rc = cipher.SealPage(pgno, buffer, state.Scratch.data(), "database", offset);
    if (rc != SQLITE_OK)
        return rc;
    return lower->pMethods->xWrite(lower, state.Scratch.data(), kPageSize, offset);
}

// --- write-ahead log --------------------------------------------------------------

int WalRead(sqlite3_file* lower, TFileState& state, TCipherContext& cipher, unsigned char* buffer, int amount, sqlite3_int64 offset)
{
    if (offset + amount <= kWalHeaderSize)
        return lower->pMethods->xRead(lower, buffer, amount, offset);
    const sqlite3_int64 relative = offset >= kWalHeaderSize ? (offset - kWalHeaderSize) % kWalFrameSize : -1;
    if (relative >= 0 && relative + amount <= kWalFrameHeaderSize)
        return lower->pMethods->xRead(lower, buffer, amount, offset);

    const bool wholeFrame = relative == 0 && amount == kWalFrameSize;
    const bool pageOnly = relative == kWalFrameHeaderSize && amount == kPageSize;
    if (!wholeFrame && !pageOnly) {
        std::memset(buffer, 0, amount);
        sqlite3_log(SQLITE_IOERR_READ, "velmora-aes: refused a read of %d bytes at offset %lld of WAL %s: it is not aligned to a frame", amount, offset, state.Path.c_str());
        return SQLITE_IOERR_READ;
    }
    int rc = lower->pMethods->xRead(lower, buffer, amount, offset);
    if (rc != SQLITE_OK)
        return rc;
    uint32_t pgno = 0;
    unsigned char* page = buffer;
    if (wholeFrame) {
        pgno = ReadBigEndian32(buffer);
        page = buffer + kWalFrameHeaderSize;
    } else {
        rc = ReadPageNumber(lower, state, offset - kWalFrameHeaderSize, pgno, nsFromDisk);
        if (rc != SQLITE_OK) {
            std::memset(buffer, 0, amount);
            return rc;
        }
    }
    rc = cipher.EnsureReady(false);
    const TOpenResult result = rc == SQLITE_OK ? cipher.OpenPage(pgno, page, page) : orDamaged;
    if (result == orOpened)
        return SQLITE_OK;
    std::memset(page, 0, kPageSize);
    if (wholeFrame) {
        // WAL recovery reads whole frames: a zero page fails SQLite's frame checksum,
        // which ends the log at this frame exactly as for a torn write.
        sqlite3_log(SQLITE_IOERR_DATA, "velmora-aes: frame at offset %lld of WAL %s (page %u) failed authentication; the log ends before it", offset, state.Path.c_str(), pgno);
        return SQLITE_OK;
    }
    return LogDamaged(cipher, state, pgno, offset, result);
}

int WalWrite(sqlite3_file* lower, TFileState& state, TCipherContext& cipher, const unsigned char* buffer, int amount, sqlite3_int64 offset)
{
    state.Overwritten(offset, amount);
    if (offset + amount <= kWalHeaderSize)
        return lower->pMethods->xWrite(lower, buffer, amount, offset);
    const sqlite3_int64 relative = offset >= kWalHeaderSize ? (offset - kWalHeaderSize) % kWalFrameSize : -1;
    if (relative >= 0 && relative + amount <= kWalFrameHeaderSize) {
        if (relative == 0 && amount >= 4) {
            state.LastNumberOffset = offset;
            state.LastNumber = ReadBigEndian32(buffer);
        }
        return lower->pMethods->xWrite(lower, buffer, amount, offset);
    }
    const bool wholeFrame = relative == 0 && amount == kWalFrameSize;
    const bool pageOnly = relative == kWalFrameHeaderSize && amount == kPageSize;
    if (!wholeFrame && !pageOnly) {
        sqlite3_log(SQLITE_IOERR_WRITE, "velmora-aes: refused a write of %d bytes at offset %lld of WAL %s: it is not aligned to a frame", amount, offset, state.Path.c_str());
        return SQLITE_IOERR_WRITE;
    }
    int rc = cipher.EnsureReady(false);
    if (rc != SQLITE_OK) {
        sqlite3_log(SQLITE_IOERR_WRITE, "velmora-aes: refused a WAL frame for %s: the database file has no pages yet", state.Path.c_str());
        return SQLITE_IOERR_WRITE;
    }
    uint32_t pgno = 0;
    unsigned char* out = state.Scratch.data();
    const unsigned char* page = buffer;
    unsigned char* sealed = out;
    if (wholeFrame) {
        pgno = ReadBigEndian32(buffer);
        std::memcpy(out, buffer, kWalFrameHeaderSize);
        page = buffer + kWalFrameHeaderSize;
        sealed = out + kWalFrameHeaderSize;
    } else {
        rc = ReadPageNumber(lower, state, offset - kWalFrameHeaderSize, pgno, nsFromLastWrite);
        if (rc != SQLITE_OK)
            return SQLITE_IOERR_WRITE;
    }
    rc = cipher.SealPage(pgno, page, sealed, "WAL", offset);
    if (rc != SQLITE_OK)
        return rc;
    return lower->pMethods->xWrite(lower, out, amount, offset);
}

// --- rollback journal -------------------------------------------------------------
//
// Journal headers sit at multiples of the sector size and records (4-byte page
// number, page, 4-byte checksum) follow in steps of page size + 8, so a page image
// always starts at an offset that is 4 modulo 8, and nothing else of page size does.

bool IsJournalPage(int amount, sqlite3_int64 offset)
{
    return amount == kPageSize && offset % 8 == 4;
}

int JournalRead(sqlite3_file* lower, TFileState& state, TCipherContext& cipher, unsigned char* buffer, int amount, sqlite3_int64 offset)
{
    int rc = lower->pMethods->xRead(lower, buffer, amount, offset);
    if (rc != SQLITE_OK || !IsJournalPage(amount, offset))
        return rc;
    uint32_t pgno = 0;
    rc = ReadPageNumber(lower, state, offset - 4, pgno, nsFromDisk);
    if (rc != SQLITE_OK) {
        std::memset(buffer, 0, amount);
        return rc;
    }
    rc = cipher.EnsureReady(false);
    const TOpenResult result = rc == SQLITE_OK ? cipher.OpenPage(pgno, buffer, buffer) : orDamaged;
    if (result == orOpened)
        return SQLITE_OK;
    std::memset(buffer, 0, amount);
    return LogDamaged(cipher, state, pgno, offset, result);
}

int JournalWrite(sqlite3_file* lower, TFileState& state, TCipherContext& cipher, const unsigned char* buffer, int amount, sqlite3_int64 offset)
{
    state.Overwritten(offset, amount);
    if (!IsJournalPage(amount, offset)) {
        if (amount == 4) {
            state.LastNumberOffset = offset;
            state.LastNumber = ReadBigEndian32(buffer);
        }
        return lower->pMethods->xWrite(lower, buffer, amount, offset);
    }
    uint32_t pgno = 0;
    int rc = ReadPageNumber(lower, state, offset - 4, pgno, nsFromLastWrite);
    if (rc == SQLITE_OK)
        rc = cipher.EnsureReady(false);
    if (rc != SQLITE_OK) {
        sqlite3_log(SQLITE_IOERR_WRITE, "velmora-aes: refused a journal page at offset %lld of %s", offset, state.Path.c_str());
        return SQLITE_IOERR_WRITE;
    }
    rc = cipher.SealPage(pgno, buffer, state.Scratch.data(), "journal", offset);
    if (rc != SQLITE_OK)
        return rc;
    return lower->pMethods->xWrite(lower, state.Scratch.data(), kPageSize, offset);
}

// ---------------------------------------------------------------------------------
// io methods

int FileClose(sqlite3_file* file)
{
    TVfsFile* self = reinterpret_cast<TVfsFile*>(file);
    sqlite3_file* lower = LowerFile(file);
    int rc = SQLITE_OK;
    if (lower->pMethods)
        rc = lower->pMethods->xClose(lower);
    if (self->State) {
        if (self->State->Kind == fkMain && self->State->Cipher) {
            std::lock_guard lock(self->State->Cipher->Mutex);
            self->State->Cipher->MainLower = nullptr;
        }
        delete self->State;
        self->State = nullptr;
    }
    return rc;
}

int FileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    try {
        TFileState& state = StateOf(file);
        sqlite3_file* lower = LowerFile(file);
        if (!state.Cipher)
            return lower->pMethods->xRead(lower, buffer, amount, offset);
        TCipherContext& cipher = *state.Cipher;
        std::lock_guard lock(cipher.Mutex);
        if (!cipher.Encrypted) {
            // SQLite reads the first 100 bytes while it opens the connection; anything
            // else means a key can no longer be set by PRAGMA.
            if (offset != 0 || amount > 100 || state.Kind != fkMain)
                cipher.IoStarted = true;
            return lower->pMethods->xRead(lower, buffer, amount, offset);
        }
        auto* bytes = static_cast<unsigned char*>(buffer);
        switch (state.Kind) {
        case fkMain:
            return MainRead(lower, state, cipher, bytes, amount, offset);
        case fkWal:
            return WalRead(lower, state, cipher, bytes, amount, offset);
        case fkJournal:
            return JournalRead(lower, state, cipher, bytes, amount, offset);
        default:
            return lower->pMethods->xRead(lower, buffer, amount, offset);
        }
    } catch (const std::bad_alloc&) {
        return SQLITE_IOERR_NOMEM;
    } catch (...) {
        sqlite3_log(SQLITE_IOERR_READ, "velmora-aes: read of %d bytes at offset %lld failed", amount, offset);
        return SQLITE_IOERR_READ;
    }
}

int FileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    try {
        TFileState& state = StateOf(file);
        sqlite3_file* lower = LowerFile(file);
        if (!state.Cipher)
            return lower->pMethods->xWrite(lower, buffer, amount, offset);
        TCipherContext& cipher = *state.Cipher;
        std::lock_guard lock(cipher.Mutex);
        cipher.IoStarted = true;
        if (!cipher.Encrypted)
            return lower->pMethods->xWrite(lower, buffer, amount, offset);
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        switch (state.Kind) {
        case fkMain:
            return MainWrite(lower, state, cipher, bytes, amount, offset);
        case fkWal:
            return WalWrite(lower, state, cipher, bytes, amount, offset);
        case fkJournal:
            return JournalWrite(lower, state, cipher, bytes, amount, offset);
        default:
            return lower->pMethods->xWrite(lower, buffer, amount, offset);
        }
    } catch (const std::bad_alloc&) {
        return SQLITE_IOERR_NOMEM;
    } catch (...) {
        sqlite3_log(SQLITE_IOERR_WRITE, "velmora-aes: write of %d bytes at offset %lld failed", amount, offset);
        return SQLITE_IOERR_WRITE;
    }
}

int FileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    StateOf(file).LastNumberOffset = -1;
    StateOf(file).DropReadAhead();
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xTruncate(lower, size);
}

int FileSync(sqlite3_file* file, int flags)
{
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xSync(lower, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xFileSize(lower, size);
}

int FileLock(sqlite3_file* file, int level)
{
    StateOf(file).DropReadAhead();
    sqlite3_file* lower = LowerFile(file);
    const int rc = lower->pMethods->xLock(lower, level);
    if (rc != SQLITE_OK || level != SQLITE_LOCK_SHARED || StateOf(file).Kind != fkMain)
        return rc;
    // A file replaced while this connection waited for its lock (a rekey renames a new
    // file over it): whatever it read or wrote now would go to the old file, and a
    // commit there would be lost without an error.
    int moved = 0;
    if (lower->pMethods->xFileControl(lower, SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
        lower->pMethods->xUnlock(lower, SQLITE_LOCK_NONE);
        sqlite3_log(SQLITE_READONLY_DBMOVED, "velmora-aes: %s was replaced while open; open it again", StateOf(file).Path.c_str());
        return SQLITE_READONLY_DBMOVED;
    }
    return rc;
}

int FileUnlock(sqlite3_file* file, int level)
{
    StateOf(file).DropReadAhead();
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xUnlock(lower, level);
}

int FileCheckReservedLock(sqlite3_file* file, int* reserved)
{
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xCheckReservedLock(lower, reserved);
}

// PRAGMA key on a main file that is still empty: the new file needs the reserve in
// every page, which only the connection can request.
int RequestReserveForNewFile(TFileState& state, char** args)
{
    // Without a known connection the caller requests the reserve itself
    // (SQLITE_FCNTL_RESERVE_BYTES); a first page without it is refused with a log line.
    if (!state.Db)
        return SQLITE_OK;
    int reserve = kReserve;
    const int rc = sqlite3_file_control(state.Db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    if (rc != SQLITE_OK) {
        args[0] = sqlite3_mprintf("the reserved bytes of the new database could not be requested");
        state.Cipher->DropKey();
        return rc;
    }
    return SQLITE_OK;
}

// PRAGMA key on a main file opened without a key.
int PragmaKey(TFileState& state, char** args)
{
    const char* value = args[2];
    if (!value) {
        args[0] = sqlite3_mprintf("the key cannot be read back");
        return SQLITE_ERROR;
    }
    if (!state.Cipher || state.Kind != fkMain) {
        args[0] = sqlite3_mprintf("a key can only be set for a database file");
        return SQLITE_ERROR;
    }
    TCipherContext& cipher = *state.Cipher;
    std::lock_guard lock(cipher.Mutex);
    if (cipher.Encrypted) {
        args[0] = sqlite3_mprintf("this database already has its key");
        return SQLITE_ERROR;
    }
    if (cipher.IoStarted) {
        args[0] = sqlite3_mprintf("PRAGMA key must come before the first statement");
        return SQLITE_ERROR;
    }
    const size_t length = std::strlen(value);
    if (length == 0) {
        args[0] = sqlite3_mprintf("the key must not be empty");
        return SQLITE_ERROR;
    }
    cipher.KeyText = TSecretBytes(value, length);
    cipher.Encrypted = true;
    const int rc = cipher.EnsureReady(false);
    if (rc != SQLITE_OK && rc != SQLITE_EMPTY) {
        cipher.DropKey();
        args[0] = sqlite3_mprintf("the key could not be applied");
        return rc;
    }
    // A key that does not open page 1 is refused before SQLite reads anything else:
    // with it, the log of a crashed session would look empty and be deleted.
    if (rc == SQLITE_OK && cipher.VerifyFirstPage() != orOpened) {
        cipher.DropKey();
        sqlite3_log(SQLITE_NOTADB, "velmora-aes: refused the key for %s: it does not open the first page", cipher.Path.c_str());
        args[0] = sqlite3_mprintf("this key does not open the database (wrong key, or a damaged first page); nothing was changed");
        return SQLITE_NOTADB;
    }
    if (rc == SQLITE_EMPTY)
        return RequestReserveForNewFile(state, args);
    return SQLITE_OK;
}

int FileControl(sqlite3_file* file, int op, void* arg)
{
    try {
        TFileState& state = StateOf(file);
        sqlite3_file* lower = LowerFile(file);
        switch (op) {
        case SQLITE_FCNTL_VFSNAME: {
            const int rc = lower->pMethods->xFileControl(lower, op, arg);
            if (rc == SQLITE_OK) {
                char** name = static_cast<char**>(arg);
                *name = sqlite3_mprintf("%s/%z", EncryptedVfsName, *name);
            }
            return rc;
        }
        case SQLITE_FCNTL_MMAP_SIZE:
            // A mapping would hand SQLite the ciphertext.
            *static_cast<sqlite3_int64*>(arg) = 0;
            return SQLITE_OK;
        case SQLITE_FCNTL_PRAGMA: {
            char** args = static_cast<char**>(arg);
            if (args[1] && sqlite3_stricmp(args[1], "key") == 0)
                return PragmaKey(state, args);
            if (args[1] && sqlite3_stricmp(args[1], "rekey") == 0) {
                args[0] = sqlite3_mprintf("rekey is not supported: write a new file with VACUUM INTO under the new key");
                return SQLITE_ERROR;
            }
            return lower->pMethods->xFileControl(lower, op, arg);
        }
        default:
            return lower->pMethods->xFileControl(lower, op, arg);
        }
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

int FileSectorSize(sqlite3_file* file)
{
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xSectorSize(lower);
}

int FileDeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* lower = LowerFile(file);
    int characteristics = lower->pMethods->xDeviceCharacteristics(lower);
#ifdef SQLITE_IOCAP_SUBPAGE_READ
    characteristics &= ~SQLITE_IOCAP_SUBPAGE_READ;
#endif
    return characteristics;
}

int FileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xShmMap(lower, region, size, extend, memory);
}

int FileShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    // A WAL read mark taken or given up: another snapshot begins.
    StateOf(file).DropReadAhead();
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xShmLock(lower, offset, count, flags);
}

void FileShmBarrier(sqlite3_file* file)
{
    StateOf(file).DropReadAhead();
    sqlite3_file* lower = LowerFile(file);
    lower->pMethods->xShmBarrier(lower);
}

int FileShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* lower = LowerFile(file);
    return lower->pMethods->xShmUnmap(lower, deleteFlag);
}

// Version 2: the shared-memory methods, and no xFetch/xUnfetch.
const sqlite3_io_methods IoMethods = {
    2,
    FileClose,
    FileRead,
    FileWrite,
    FileTruncate,
    FileSync,
    FileSize,
    FileLock,
    FileUnlock,
    FileCheckReservedLock,
    FileControl,
    FileSectorSize,
    FileDeviceCharacteristics,
    FileShmMap,
    FileShmLock,
    FileShmBarrier,
    FileShmUnmap,
    nullptr,
    nullptr,
};

// ---------------------------------------------------------------------------------
// VFS methods

int VfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    TVfsFile* self = reinterpret_cast<TVfsFile*>(file);
    self->Base.pMethods = nullptr;
    self->State = nullptr;
    sqlite3_file* lower = LowerFile(file);
    std::memset(lower, 0, LowerVfs(vfs)->szOsFile);
    try {
        constexpr int temporaryKinds = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB;
        if ((flags & temporaryKinds) != 0 || !name) {
            sqlite3_log(SQLITE_CANTOPEN, "velmora-aes: refused a temporary file (flags 0x%x); use PRAGMA temp_store=MEMORY", flags);
            return SQLITE_CANTOPEN;
        }
        auto state = std::make_unique<TFileState>();
        state->Path = name;
        if (flags & SQLITE_OPEN_MAIN_DB) {
            state->Kind = fkMain;
            state->Cipher = std::make_shared<TCipherContext>();
            state->Cipher->Path = name;
            state->Cipher->Encrypted = LookUpKey(name, state->Cipher->KeyText);
        } else if (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) {
            state->Kind = (flags & SQLITE_OPEN_WAL) ? fkWal : fkJournal;
            sqlite3_file* main = sqlite3_database_file_object(name);
            if (!main || main->pMethods != &IoMethods || !reinterpret_cast<TVfsFile*>(main)->State) {
                sqlite3_log(SQLITE_CANTOPEN, "velmora-aes: refused %s: its database is not open through this VFS", name);
                return SQLITE_CANTOPEN;
            }
            state->Cipher = reinterpret_cast<TVfsFile*>(main)->State->Cipher;
            std::lock_guard lock(state->Cipher->Mutex);
            if (!state->Cipher->Encrypted && state->Cipher->HeaderEncrypted) {
                // An encrypted database opened without a key: its log or journal would
                // be read as damaged and discarded, or played back as noise.
                sqlite3_log(SQLITE_NOTADB, "velmora-aes: refused %s: its database is encrypted and was opened without a key", name);
                return SQLITE_NOTADB;
            }
        } else {
            state->Kind = fkPassThrough;
        }
        const bool creates = state->Kind == fkMain && (flags & SQLITE_OPEN_CREATE) != 0 && ::access(name, F_OK) != 0;
        const int rc = LowerVfs(vfs)->xOpen(LowerVfs(vfs), name, lower, flags, outFlags);
        if (rc != SQLITE_OK) {
            if (lower->pMethods)
                lower->pMethods->xClose(lower);
            return rc;
        }
        // A new database file is the owner's alone; its log, journal and shared-memory
        // file take their mode from it.
        if (creates)
            ::chmod(name, 0600);
        if (state->Cipher) {
            TCipherContext& cipher = *state->Cipher;
            std::lock_guard lock(cipher.Mutex);
            if (state->Kind == fkMain) {
                cipher.MainLower = lower;
                cipher.HeaderEncrypted = HasEncryptedHeaderOnDisk(lower);
                if (cipher.Encrypted) {
                    const int ready = cipher.EnsureReady(false);
                    if (ready != SQLITE_OK && ready != SQLITE_EMPTY) {
                        cipher.MainLower = nullptr;
                        lower->pMethods->xClose(lower);
                        return ready;
                    }
                    // A key that does not open page 1 is refused before SQLite reads
                    // the log or a journal: a wrong key would make every frame of a
                    // crashed session look damaged, and the last connection to close
                    // would delete the log with them.
                    if (ready == SQLITE_OK && cipher.VerifyFirstPage() != orOpened) {
                        sqlite3_log(SQLITE_NOTADB, "velmora-aes: %s cannot be opened with this key (wrong key, or a damaged first page); nothing was changed", name);
                        cipher.MainLower = nullptr;
                        lower->pMethods->xClose(lower);
                        return SQLITE_NOTADB;
                    }
                }
            } else {
                cipher.IoStarted = true;
            }
        }
        self->State = state.release();
        self->Base.pMethods = &IoMethods;
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        if (lower->pMethods)
            lower->pMethods->xClose(lower);
        return SQLITE_NOMEM;
    } catch (...) {
        if (lower->pMethods)
            lower->pMethods->xClose(lower);
        sqlite3_log(SQLITE_CANTOPEN, "velmora-aes: open of %s failed", name ? name : "(temporary)");
        return SQLITE_CANTOPEN;
    }
}

int VfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return LowerVfs(vfs)->xDelete(LowerVfs(vfs), name, syncDir);
}

int VfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    return LowerVfs(vfs)->xAccess(LowerVfs(vfs), name, flags, result);
}

int VfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return LowerVfs(vfs)->xFullPathname(LowerVfs(vfs), name, size, out);
}

void* VfsDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return LowerVfs(vfs)->xDlOpen(LowerVfs(vfs), name);
}

void VfsDlError(sqlite3_vfs* vfs, int size, char* message)
{
    LowerVfs(vfs)->xDlError(LowerVfs(vfs), size, message);
}

void (*VfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return LowerVfs(vfs)->xDlSym(LowerVfs(vfs), handle, symbol);
}

void VfsDlClose(sqlite3_vfs* vfs, void* handle)
{
    LowerVfs(vfs)->xDlClose(LowerVfs(vfs), handle);
}

int VfsRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return LowerVfs(vfs)->xRandomness(LowerVfs(vfs), size, out);
}

int VfsSleep(sqlite3_vfs* vfs, int microseconds)
{
    return LowerVfs(vfs)->xSleep(LowerVfs(vfs), microseconds);
}

int VfsCurrentTime(sqlite3_vfs* vfs, double* now)
{
    return LowerVfs(vfs)->xCurrentTime(LowerVfs(vfs), now);
}

int VfsGetLastError(sqlite3_vfs* vfs, int size, char* message)
{
    return LowerVfs(vfs)->xGetLastError ? LowerVfs(vfs)->xGetLastError(LowerVfs(vfs), size, message) : 0;
}

int VfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now)
{
    sqlite3_vfs* lower = LowerVfs(vfs);
    if (lower->iVersion >= 2 && lower->xCurrentTimeInt64)
        return lower->xCurrentTimeInt64(lower, now);
    double days = 0;
    const int rc = lower->xCurrentTime(lower, &days);
    *now = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

int VfsSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call)
{
    return LowerVfs(vfs)->xSetSystemCall(LowerVfs(vfs), name, call);
}

sqlite3_syscall_ptr VfsGetSystemCall(sqlite3_vfs* vfs, const char* name)
{
    return LowerVfs(vfs)->xGetSystemCall(LowerVfs(vfs), name);
}

const char* VfsNextSystemCall(sqlite3_vfs* vfs, const char* name)
{
    return LowerVfs(vfs)->xNextSystemCall(LowerVfs(vfs), name);
}

sqlite3_vfs TheVfs = {
    3,
    0,
    0,
    nullptr,
    EncryptedVfsName,
    nullptr,
    VfsOpen,
    VfsDelete,
    VfsAccess,
    VfsFullPathname,
    VfsDlOpen,
    VfsDlError,
    VfsDlSym,
    VfsDlClose,
    VfsRandomness,
    VfsSleep,
    VfsCurrentTime,
    VfsGetLastError,
    VfsCurrentTimeInt64,
    VfsSetSystemCall,
    VfsGetSystemCall,
    VfsNextSystemCall,
};

std::mutex& RegistrationMutex()
{
    static std::mutex mutex;
    return mutex;
}

}

void SetEncryptedVfsAheadMode(TEncryptedVfsAheadMode mode)
{
    AheadMode.store(mode, std::memory_order_relaxed);
}

uint64_t EncryptedVfsPagesOpenedAhead()
{
    return PagesOpenedAhead.load(std::memory_order_relaxed);
}

int RegisterEncryptedVfs(TEncryptedVfsDefault asDefault)
{
    std::lock_guard lock(RegistrationMutex());
    if (!TheVfs.pAppData) {
        sqlite3_vfs* lower = sqlite3_vfs_find("unix");
        if (!lower)
            return SQLITE_ERROR;
        TheVfs.pAppData = lower;
        TheVfs.szOsFile = static_cast<int>(sizeof(TVfsFile)) + lower->szOsFile;
        TheVfs.mxPathname = lower->mxPathname;
        TheVfs.iVersion = std::min(lower->iVersion, 3);
    } else if (asDefault == evdNotDefault) {
        return SQLITE_OK;
    }
    return sqlite3_vfs_register(&TheVfs, asDefault == evdMakeDefault ? 1 : 0);
}

int RegisterEncryptedVfsOver(const char* name, const char* lowerName)
{
    if (!name || !lowerName)
        return SQLITE_MISUSE;
    std::lock_guard lock(RegistrationMutex());
    if (sqlite3_vfs_find(name))
        return SQLITE_OK;
    sqlite3_vfs* lower = sqlite3_vfs_find(lowerName);
    if (!lower)
        return SQLITE_ERROR;
    try {
        // Registered for the life of the process, as SQLite expects of a VFS object.
        static std::vector<std::unique_ptr<std::pair<std::string, sqlite3_vfs>>> instances;
        auto instance = std::make_unique<std::pair<std::string, sqlite3_vfs>>(name, TheVfs);
        sqlite3_vfs& vfs = instance->second;
        vfs.zName = instance->first.c_str();
        vfs.pAppData = lower;
        vfs.szOsFile = static_cast<int>(sizeof(TVfsFile)) + lower->szOsFile;
        vfs.mxPathname = lower->mxPathname;
        vfs.iVersion = std::min(lower->iVersion, 3);
        const int rc = sqlite3_vfs_register(&vfs, 0);
        if (rc == SQLITE_OK)
            instances.push_back(std::move(instance));
        return rc;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

#ifdef VELMORA_SQLITE_EXTENSION
void RememberConnectionOfFile(sqlite3_file* file, sqlite3* db)
{
    if (file->pMethods == &IoMethods && reinterpret_cast<TVfsFile*>(file)->State)
        reinterpret_cast<TVfsFile*>(file)->State->Db = db;
}
#endif

TEncryptedVfsKey::~TEncryptedVfsKey()
{
    Unregister();
}

int TEncryptedVfsKey::Register(std::string_view fileName, std::string_view key)
{
    if (key.empty() || !FPath.empty() || fileName.empty())
        return SQLITE_MISUSE;
    const int registered = RegisterEncryptedVfs();
    if (registered != SQLITE_OK)
        return registered;
    try {
        // The same resolution SQLite applies before it opens the file.
        sqlite3_vfs* lower = LowerVfs(&TheVfs);
        std::string name(fileName);
        std::vector<char> full(static_cast<size_t>(lower->mxPathname) + 1);
        if (lower->xFullPathname(lower, name.c_str(), lower->mxPathname + 1, full.data()) != SQLITE_OK)
            return SQLITE_CANTOPEN;
        std::string path(full.data());
        std::lock_guard lock(RegistryMutex());
        auto& registry = FileRegistry();
        auto it = registry.find(path);
        if (it != registry.end()) {
            if (!it->second.Key.Equals(key.data(), key.size()))
                return SQLITE_BUSY;
            ++it->second.References;
        } else {
            TRegistryEntry entry;
            entry.Key = TSecretBytes(key.data(), key.size());
            entry.References = 1;
            registry.emplace(path, std::move(entry));
        }
        FPath = std::move(path);
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

void TEncryptedVfsKey::Unregister() noexcept
{
    if (FPath.empty())
        return;
    std::lock_guard lock(RegistryMutex());
    auto& registry = FileRegistry();
    auto it = registry.find(FPath);
    if (it != registry.end() && --it->second.References <= 0)
        registry.erase(it);
    FPath.clear();
}

}

#ifdef VELMORA_SQLITE_EXTENSION
// Entry point of velmora_sqlite_crypt.so: makes "velmora-aes" the default VFS of the
// loading process and stays loaded.
namespace {

// Runs for every connection the shell opens after the extension is loaded: the main
// file learns its connection, so that PRAGMA key on a new file can request the reserve,
// and the connection gets the SQL functions that the store's search view and triggers
// call, so that the shell can write messages as well as read them.
int RememberConnection(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api)
{
    (void)errorMessage;
    (void)api;
    if (db)
        Velmora::Infrastructure::RegisterStoreFunctions(db);
    sqlite3_file* file = nullptr;
    if (db && sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file)
        Velmora::Infrastructure::RememberConnectionOfFile(file, db);
    return SQLITE_OK;
}

}

extern "C" __attribute__((visibility("default"))) int sqlite3_velmorasqlitecrypt_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    const int rc = Velmora::Infrastructure::RegisterEncryptedVfs(Velmora::Infrastructure::evdMakeDefault);
    if (rc != SQLITE_OK) {
        if (errorMessage)
            *errorMessage = sqlite3_mprintf("velmora-aes: the unix VFS is missing");
        return rc;
    }
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(RememberConnection));
    RememberConnection(db, nullptr, api);
    return SQLITE_OK_LOAD_PERMANENTLY;
}
#endif
