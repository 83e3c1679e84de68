#pragma once

// Folders for files that hold a message in clear.
//
// A forwarded .msg, the browser view of a message and a meeting invitation to attach live
// in memory only: each kind in a folder of this process ("<prefix><GUID>", 0700,
// Infrastructure/Storage/MemoryFolders.h: a memory-backed private runtime folder, else
// /dev/shm; never a disk), removed when the program ends; what a dead process left goes at
// the next start.

#include <string>

namespace Velmora::UI {

// A folder of this user (not a link), and one that only this user can enter.
bool IsOwnFolder(const std::string& APath);
bool IsOwnPrivateFolder(const std::string& APath);

// Makes AFolder with mode 0700, or takes the existing one when it is ours; raises
// EInvalidOperation when it cannot be made or is not private afterwards.
void MakePrivateFolder(const std::string& AFolder);

// Removes everything below AFolder (what an ended program left there).
void RemoveFolderEntries(const std::string& AFolder);

inline constexpr const char* ForwardedFolderPrefix = "velmora-forwarded-";
inline constexpr const char* BrowserViewFolderPrefix = "velmora-browser-view-";
inline constexpr const char* MeetingFolderPrefix = "velmora-meeting-";

// This process's in-memory folder of one kind (APrefix), made on first use; raises
// EInvalidOperation with ANoFolderMessage when there is none.
std::string ProcessClearTextFolder(const std::string& APrefix, const std::string& ANoFolderMessage);
// Removes it with all it holds (the program's end; also run at exit).
void RemoveProcessClearTextFolder(const std::string& APrefix);
// At the start: removes the folders of every kind that dead processes left, and the
// folders "velmora-forwarded", "velmora-browser-view" and "Velmora-meetings" that older
// releases kept under the runtime and the cache folder (on a disk, too).
void RemoveLeftClearTextFiles();

}
