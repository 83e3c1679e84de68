#pragma once

// The file steps every file the program keeps in its data root goes through: settings,
// the start-up trace, the remote-image consents, dock layouts and the image cache.
//
// - Reading opens without following a symbolic link and without blocking (a FIFO or a
//   device in a file's place never stops the caller), checks on the open descriptor that
//   it is a regular file of this user, and reads at most a bound.
// - Replacing writes a temporary file beside the target (mode 0600, never through a
//   link), flushes it, renames it over the target and flushes the folder: a failure or a
//   kill at any moment leaves the old file or the new one. Temporary names carry the
//   writer's process id ("<name>.tmp-<pid>-<n>"), so a later start can tell the litter of
//   a dead process from a write in progress.
// - Something that is not a regular file in a file's place is never read and never
//   written through: a link or FIFO is removed, a folder or a damaged file set aside
//   (renamed with the date).
//
// Outcomes are values (errno numbers, an enumeration); nothing here raises.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Core {

enum TSafeReadOutcome : uint8_t {
    sroRead,        // AText holds the whole file
    sroMissing,     // no entry of that name
    sroNotRegular,  // a link, FIFO, socket, device or folder, or a file of another user
    sroTooLarge,    // a regular file above the bound
    sroFailed       // could not be opened or read (Error holds the errno value)
};

struct TSafeReadResult {
    TSafeReadOutcome Outcome = sroMissing;
    int Error = 0;
    bool Ok() const { return Outcome == sroRead; }
};

// Reads APath when it is a regular file of this user of at most AMaxBytes; AText is empty
// otherwise.
TSafeReadResult ReadRegularFileBounded(const std::string& APath, size_t AMaxBytes, std::string& AText);

// "<path>.tmp-<pid>-<n>": the temporary sibling the next replace of APath writes.
std::string TemporarySiblingName(const std::string& APath);

// Replaces APath's content with AText as described above (AMode for the new file, 0600
// by default). Returns 0 or the errno value of the step that failed; the temporary file
// is removed then. A folder in APath's place fails with EISDIR.
int ReplaceFileAtomically(const std::string& APath, std::string_view AText, unsigned AMode = 0600);

// Appends ABytes in one write to APath, created 0600 when missing. Fails (ELOOP,
// EINVAL for anything that is not a regular file of this user) instead of following a
// link or writing into a FIFO. AFlush syncs the file afterwards. Returns 0 or errno.
int AppendToRegularFile(const std::string& APath, std::string_view ABytes, bool AFlush = false);

// Opens APath for writing as a regular file of this user: created 0600 when missing, a
// symbolic link in its place removed first (never followed), truncated when ATruncate.
// Returns the descriptor or -1 with errno set (EINVAL for a FIFO, device or folder).
int OpenRegularFileForWriting(const std::string& APath, bool ATruncate);

// Renames APath to "<path>.set-aside-<UTC yyyymmddThhmmssZ>" (with "-2", "-3" … when
// that exists), never replacing anything. Returns the new path, or empty (errno set).
std::string SetAsideFile(const std::string& APath);

// Sets APath aside as SetAsideFile does and reports it: "FILE_SET_ASIDE=<path> (<reason>)
// -> <new path>", or "FILE_SET_ASIDE_FAILED=<path> (<reason>): <error>". Returns the new
// path or empty.
std::string SetAsideAndReport(const std::string& APath, std::string_view AReason);
// What is set aside stays bounded: of the copies "<path>.set-aside-*" beside APath the
// newest is kept, and of the older ones as many as make AKeep in all while they hold at
// most AMaxBytes together (a folder counts with all it holds); the others are removed,
// "SET_ASIDE_REMOVED=<path> (<n> bytes)".
// SetAsideAndReport does this after each set-aside. Returns how many went.
inline constexpr size_t SetAsideCopiesKept = 3;
inline constexpr uint64_t SetAsideCopiesMaxBytes = 16u * 1024u * 1024u;
int PruneSetAsideCopies(const std::string& APath, size_t AKeep = SetAsideCopiesKept, uint64_t AMaxBytes = SetAsideCopiesMaxBytes);
// The same for every name with set-aside copies directly in AFolder (the start's upkeep).
int PruneSetAsideCopiesIn(const std::string& AFolder, size_t AKeep = SetAsideCopiesKept, uint64_t AMaxBytes = SetAsideCopiesMaxBytes);
// Gets APath out of a file's way: a link, FIFO, socket or device (which hold nothing of
// ours) is removed, "FILE_REMOVED=<path> (<reason>)"; anything else (a folder, a damaged
// or oversized file) is set aside as SetAsideAndReport does. True when the name is free.
bool ClearFilePlace(const std::string& APath, std::string_view AReason);
// The reason text of a read that did not succeed ("not a regular file", "larger than
// 1048576 bytes", the error text).
std::string SafeReadReason(const TSafeReadResult& AResult, size_t AMaxBytes);

// The kind of entry at APath without following a link: 0 when missing, else the S_IF*
// bits of its mode.
unsigned EntryKind(const std::string& APath);

// True for "<anything>.tmp-<pid>" and "<anything>.tmp-<pid>-<n>"; APid gets the pid.
bool ParseTemporaryName(std::string_view AName, int64_t& APid);
// True when no process APid exists (a live process, or one we may not signal, counts).
bool IsProcessGone(int64_t APid);

// Removes the temporary files of dead processes directly in AFolder (names as parsed by
// ParseTemporaryName, regular files or links only). Returns how many went.
int RemoveStaleTemporaryFiles(const std::string& AFolder);

// Creates APath and its missing parents with mode 0700 (folders that exist keep their
// mode). Returns 0 or the errno value; ENOTDIR when something else is in the way.
int CreatePrivateFolders(const std::string& APath);

// Narrows AFolder and everything below it that belongs to this user to 0700 (folders)
// and 0600 (regular files); links are not followed and other file systems not entered.
// Returns how many modes changed.
int MakeTreePrivate(const std::string& AFolder);

// Where the file steps report what they set aside or could not do (the program routes it
// to its start-up trace); nothing by default. The text is one line without line break.
using TFileDiagnosticSink = void (*)(std::string_view AText);
void SetFileDiagnosticSink(TFileDiagnosticSink ASink);
void ReportFileDiagnostic(std::string_view AText);

// The system's text for an errno value.
std::string ErrnoText(int AError);

}
