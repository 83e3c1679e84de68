#pragma once

// Folders for files that hold a message in clear (a forwarded .msg, the browser view of a
// message): never the shared temporary folder, always a folder of this user that nobody
// else can enter. The base is $XDG_RUNTIME_DIR when it is such a folder, else
// $XDG_CACHE_HOME (or ~/.cache) when it is this user's own.

#include <string>

namespace Velmora::UI {

// A folder of this user (not a link), and one that only this user can enter.
bool IsOwnFolder(const std::string& APath);
bool IsOwnPrivateFolder(const std::string& APath);

// The base above; raises EInvalidOperation with ANoFolderMessage when there is none.
std::string PrivateFilesBase(const std::string& ANoFolderMessage);

// Makes AFolder with mode 0700, or takes the existing one when it is ours; raises
// EInvalidOperation when it cannot be made or is not private afterwards.
void MakePrivateFolder(const std::string& AFolder);

// Removes everything below AFolder (what an ended program left there).
void RemoveFolderEntries(const std::string& AFolder);

}
