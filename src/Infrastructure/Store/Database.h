#pragma once

// One open store file (module Velmora.Infrastructure.Database): the profile database or
// the mailbox database of one account.
//
// Store files are SQLite files encrypted page by page by the "velmora-aes" VFS
// (EncryptedVfs.cpp) under a key text from the database key store. Open creates a
// missing encrypted file (a plain file F.creating gets the schema, is encrypted, then
// moved to F without ever replacing an F that appeared meanwhile), opens the file with
// the store's fixed connection settings, registers the connection with the write
// scheduler of its file and brings the schema up to date. The class-level operations
// work on closed files: EncryptFile and RekeyFile write a complete sibling file under
// the new key, sync it and rename it over the original, so a crash leaves either the
// old file or the new one.
//
// One object and its connection belong to the thread that opened them; only
// AbortActiveWork may be called from another thread.

#include "Infrastructure/Store/DatabaseWriter.h"

#include <memory>
#include <string>

namespace Velmora::Infrastructure {

class TSqliteConnection;
class TVelmoraStorageLayout;
class TVelmoraDatabaseKeyStore;

class TVelmoraDatabase {
public:
    // Create: a closed connection that never asks for credentials.
    TVelmoraDatabase();
    // Destroy: Close, then the connection is freed.
    ~TVelmoraDatabase();
    TVelmoraDatabase(const TVelmoraDatabase&) = delete;
    TVelmoraDatabase& operator=(const TVelmoraDatabase&) = delete;

    // Opens AFileName (relative names against the current directory). With
    // AInitializeSchema a missing file is created (encrypted when APassword is not
    // empty) and the schema brought up to date; without it nothing about the schema is
    // checked and a missing file is an error. An empty APassword opens a plain file
    // only. A wrong key is refused before anything of the file is read or changed.
    // Raises EArgumentException "Database file name must not be empty.", the engine's
    // errors (wrong key, damaged file, busy), the schema errors,
    // EInvalidOperation "The database file is encrypted and no key was given." or
    // EInvalidOperation "The new Velmora database was not encrypted."; on failure the
    // connection is closed.
    void Open(const std::string& AFileName, bool AInitializeSchema, TVelmoraWritePriority AWritePriority, const std::string& APassword);
    // Unregisters from the write scheduler and closes. Harmless when closed.
    void Close();
    bool IsOpen() const;
    // Ends the statement that runs now with an "interrupted" error. Safe from any
    // thread, also while the owner closes the connection.
    void AbortActiveWork();
    TVelmoraWriteMetrics WriteMetrics();

    TSqliteConnection& Connection() { return *FConnection; }
    const std::string& FileName() const { return FFileName; }
    TVelmoraWritePriority WritePriority() const { return FWritePriority; }

    // Both rewrites hold the file's write lease and an exclusive lock on it from the
    // copy to the rename, so no commit can fall between them; a file that another
    // connection has open fails with EInvalidOperation "The database file is open
    // elsewhere and cannot be rewritten." and stays as it was.
    //
    // Encrypts the closed plain file AFileName under APassword. Raises
    // EArgumentException "Database password must not be empty." for an empty key.
    static void EncryptFile(const std::string& AFileName, const std::string& APassword);
    // Re-encrypts the closed encrypted file under ANewPassword. Raises
    // EArgumentException "Database passwords must not be empty." when either is empty.
    static void RekeyFile(const std::string& AFileName, const std::string& AOldPassword, const std::string& ANewPassword);
    // True when the file exists, has at least 15 bytes and does not begin with
    // "SQLite format 3". Says nothing about the key.
    static bool HasEncryptedHeader(const std::string& AFileName);

    // Writes a consistent copy of the open database to the absolute path ATarget with
    // VACUUM INTO, encrypted under AKey (the key this database was opened with; empty
    // for a plain copy of a plain file). The copy goes to a sibling, is synced and
    // opened once with the key, and only then renamed over ATarget, so a failure leaves
    // an earlier file there as it was and no sibling behind. Raises the engine's errors
    // and EInOutError for the rename.
    void WriteCopy(const std::string& ATarget, const std::string& AKey);

    // On an open profile database that still holds the mail of every account: gives
    // each account a mailbox store file of its own (a copy of the profile reduced to
    // that account, its attachment files copied below the account's attachment root,
    // checked against the profile's counts, re-encrypted under the account's key), then
    // empties the profile's mail tables and marks it "split-v1". Does nothing on a
    // profile with that mark. Resumable: a store file that already exists is only
    // checked. The object is closed and reopened with schema initialisation on the
    // way; it is open again when the call returns or fails. Runs under the data root
    // lock (StorageBootstrap.cpp).
    void SplitIntoMailboxStores(const std::string& AProfileKey, const TVelmoraStorageLayout& ALayout,
        TVelmoraDatabaseKeyStore& AKeys, TVelmoraWritePriority AWritePriority);

private:
    void CreateEncryptedFile(TVelmoraWritePriority AWritePriority, const std::string& APassword);
    void OpenConnection(bool AInitializeSchema);

    std::unique_ptr<TSqliteConnection> FConnection;
    std::string FFileName;
    // The key while Open runs; overwritten with zeros when Open returns (the VFS keeps
    // only the page key derived from it).
    std::string FPassword;
    TVelmoraWritePriority FWritePriority = vwpBackground;
};

}
