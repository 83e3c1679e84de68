#pragma once

// Attachment files and their authenticated-encryption envelope.
//
// Once a mailbox secret is registered for an attachment root, every file below it is
// kept in this envelope (integers little-endian; the file is exactly n + 48 bytes):
//
//   offset  size  content
//   0       8     magic "VELMRAF1"
//   8       1     format version 1
//   9       3     reserved, zero
//   12      12    AES-GCM nonce, random per file
//   24      8     plaintext length n, signed
//   32      n     AES-256-GCM ciphertext (NIST SP 800-38D); the header is not AAD
//   32+n    16    GCM tag
//
// The AES key is SHA-256 of a fixed 30-character label, one NUL and the mailbox secret
// (the mailbox store's database key); the registry keeps only that derived key. A file
// that fails the checks above but still shows the envelope's structure (it begins with
// the magic, or version, reserved bytes and length field agree with its size) is a
// damaged envelope: reading it is an error and protection leaves it as it is. Below a
// root whose marker file exists, plain files are only those from before protection
// began (older than the marker); any other file that is no envelope is damaged too.
// Every remaining file counts as a plain attachment file and is read as it is.
//
// Readers never see an envelope: ReadableAttachmentPath hands out a decrypted view copy
// in a private folder of this process, velmora-attachment-view-<GUID> (mode 0700, files
// 0600), in memory only: in $XDG_RUNTIME_DIR when that is private and memory-backed,
// else in /dev/shm; without either, reading an envelope fails rather than put plaintext
// on a disk. The folder is removed at exit; folders left by a process that died are
// removed by the next one (when its first store manager starts, and before it makes
// its own view folder).
//
// Paths are compared as the file system does, letter case included. All functions are
// safe to call from any thread; one process-wide lock guards the key registry and the
// view copies, and decryptions into view copies run one at a time.

#include <cstdint>
#include <exception>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// In an attachment root: every file below it has been protected once.
inline constexpr std::string_view AttachmentProtectionMarkerFileName = ".velmora-aesgcm-v1";
inline constexpr std::string_view AttachmentProtectionMarkerText = "Velmora AES-256-GCM attachment envelope v1";
inline constexpr std::string_view AttachmentEncryptingSuffix = ".velmora-encrypting";
inline constexpr std::string_view AttachmentBackupSuffix = ".velmora-backup";
inline constexpr std::string_view AttachmentPlainBackupSuffix = ".velmora-plain-backup";

// Registers the secret for the root (creating the root folder) and, unless the root's
// marker file exists, encrypts every plain file below it and writes the marker. An
// error propagates before the marker is written, so the next call retries.
void EnableAttachmentProtection(const std::string& ARoot, const std::string& ASecret);
void RegisterAttachmentKey(const std::string& ARoot, const std::string& ASecret);

bool IsAttachmentEnvelope(const std::string& APath);

// Encrypts an existing plain file in place when a key is registered for its root.
void ProtectAttachmentFile(const std::string& APath);

// The path from which the content can be read: the file itself when it is plain, else
// its decrypted view copy.
std::string ReadableAttachmentPath(const std::string& APath);
std::vector<uint8_t> ReadAttachmentBytes(const std::string& APath);
// The content decrypted in memory only, without a view copy: for readers that hand the
// bytes on (inline images of the message view). Raises like ReadableAttachmentPath.
std::string ReadAttachmentContentInMemory(const std::string& APath);
std::unique_ptr<std::istream> OpenAttachmentStream(const std::string& APath);
// The content length (an envelope's length field), or -1 when the file is missing.
int64_t AttachmentContentSize(const std::string& APath);

// Stores content from the stream's position to its end (encrypted below a registered
// root); the stream's position is restored.
void WriteAttachmentStream(const std::string& ATarget, std::istream* ASource, bool AOverwrite);
void WriteAttachmentBytes(const std::string& ATarget, std::span<const uint8_t> ABytes, bool AOverwrite);
void CopyAttachmentFile(const std::string& ASource, const std::string& ATarget, bool AOverwrite);
struct TAttachmentFileCopy {
    std::string Source;
    std::string Target;
    // Set when this copy failed; its target is then left as CopyAttachmentFile leaves it.
    std::exception_ptr Error;
};
// CopyAttachmentFile for each, several side by side (the reading, encrypting and flushing
// of one file overlaps another's); every copy is tried, and each failure is kept with its
// copy instead of raised.
void CopyAttachmentFiles(std::vector<TAttachmentFileCopy>& ACopies, bool AOverwrite);
// A synchronised message's attachment content, stored (and replaced) as
// <root>/<message id>/<file name>; returns that path. A blank root is an error, since the
// account then has nowhere to keep its attachments.
std::string WriteMessageAttachmentFile(
    const std::string& ARoot, const std::string& AMessageId, const std::string& AFileName, std::string_view AContent);
// A plaintext copy at a place the user chose; never below a registered root.
void ExportAttachmentCopy(const std::string& ASource, const std::string& ATarget, bool AOverwrite);
// Deletes APath (and its view copy) only when it lies below ARoot.
void DeleteAttachmentFile(const std::string& ARoot, const std::string& APath);
void DropAttachmentViewCopy(const std::string& APath);

// A temporary envelope ("<GUID>.velmora-encrypting") left by a write that was killed:
// no process holds the lock its writer keeps from creating the file until it closes it,
// and the file has not changed for AQuietSeconds (which covers the moment between the
// file's creation and its lock). Storage maintenance removes such files.
bool IsAbandonedTemporaryEnvelope(const std::string& APath, int64_t AQuietSeconds);

// The name of a source file's view copy: 20 hex digits of SHA-256 of its full path,
// "-", for an envelope the first 6 nonce bytes in hex, then the extension (".bin" when
// empty or longer than 16 characters).
std::string AttachmentViewFileName(const std::string& ASource);
// This process's view folder, or the empty text while it has none.
std::string AttachmentViewDirectory();
// Removes view folders of processes that no longer run. Runs by itself before this
// process makes its own view folder.
void RemoveStaleAttachmentViewFolders();

}
