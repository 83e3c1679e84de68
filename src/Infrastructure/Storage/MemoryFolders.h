#pragma once

// Folders for files that hold mail in clear (decrypted attachment view copies, a message
// forwarded as a .msg file, the browser view of a message): in memory only, never on a
// disk. The base is $XDG_RUNTIME_DIR when it is a private folder of this user on a
// memory-backed file system (tmpfs, ramfs), else /dev/shm when it is sticky and
// memory-backed; without either there is no such folder.
//
// Each process makes its own folder "<prefix><GUID>" (mode 0700) in the base and holds
// the lock of its ".lock" file for as long as it lives, so that a later process can tell
// what a dead one left (a free lock) from a folder in use.

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// The base above, or the empty text when there is none.
std::string MemoryOnlyBase();
bool IsMemoryBackedFolder(const std::string& APath);

struct TProcessMemoryFolder {
    std::string Path;
    // The descriptor of the held ".lock"; closing it (or the process's end) frees the
    // folder for removal.
    int LockDescriptor = -1;
};

// Makes "<base>/<APrefix><GUID>" with its lock. Raises Core::EInvalidOperation with
// ANoFolderMessage when there is no base, EInOutError when the folder cannot be made,
// locked or made private.
TProcessMemoryFolder MakeProcessMemoryFolder(std::string_view APrefix, const std::string& ANoFolderMessage);

// Removes the folders "<APrefix>*" of this user that no living process holds (their lock
// is free, or they have no lock file and are older than ten minutes) from the runtime
// folder (memory-backed or not), /dev/shm and the temporary folder; never AKeep.
// Returns how many went.
int RemoveStaleProcessFolders(std::string_view APrefix, const std::string& AKeep = {});

}
