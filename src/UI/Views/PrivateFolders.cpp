/*
 * Checks and creates folders closed to other users, and keeps one clear-text folder per prefix for
 * the running process. ProcessClearTextFolder records each folder in mutex-guarded shared state,
 * from which RemoveProcessClearTextFolder or the exit hook later takes it to delete it.
 * RemoveLeftClearTextFiles works without that state, on stale process folders and on fixed names
 * below the user's runtime and cache folders.
 */
#include "UI/Views/PrivateFolders.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/MemoryFolders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::UI {

bool IsOwnFolder(const std::string& APath)
{
    struct stat info {};
    // lstat does not follow a link in the last path component, so a link to an own folder does not
    // count as one.
    return ::lstat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool IsOwnPrivateFolder(const std::string& APath)
{
    struct stat info {};
    // The mask keeps the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // fails.
    return ::lstat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

void MakePrivateFolder(const std::string& AFolder)
{
    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(AFolder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Core::EInvalidOperation(Core::FormatMessage("Der Ordner kann nicht angelegt werden: %s", { AFolder }));
    // chmod follows links, hence the ownership check first. Its result can be ignored because the
    // next check reads the mode again.
    if (IsOwnFolder(AFolder))
        ::chmod(AFolder.c_str(), 0700);
    if (!IsOwnPrivateFolder(AFolder))
        throw Core::EInvalidOperation(Core::FormatMessage("Der Ordner ist nicht privat: %s", { AFolder }));
}

void RemoveFolderEntries(const std::string& AFolder)
{
    std::error_code error;
    // The folder itself stays. Each entry has its own error code, so one that cannot be removed
    // does not stop the rest.
    for (const auto& entry : std::filesystem::directory_iterator(AFolder, error)) {
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
    }
}

namespace {

struct TClearTextFolders {
    std::mutex Lock;
    std::map<std::string, Infrastructure::TProcessMemoryFolder> Made;
    bool ExitHookSet = false;
};

TClearTextFolders& ClearTextFolders()
{
    static TClearTextFolders state;
    return state;
}

void RemoveClearTextFoldersAtExit()
{
    TClearTextFolders& state = ClearTextFolders();
    std::lock_guard guard(state.Lock);
    for (auto& [prefix, folder] : state.Made) {
        std::error_code error;
        // The descriptor stays open until the removal has been tried.
        std::filesystem::remove_all(folder.Path, error);
        ::close(folder.LockDescriptor);
    }
    state.Made.clear();
}

}

std::string ProcessClearTextFolder(const std::string& APrefix, const std::string& ANoFolderMessage)
{
    TClearTextFolders& state = ClearTextFolders();
    std::lock_guard guard(state.Lock);
    // A repeated call with the same prefix returns the same path and does not use the message.
    if (auto found = state.Made.find(APrefix); found != state.Made.end())
        return found->second.Path;
    Infrastructure::RemoveStaleProcessFolders(APrefix);
    Infrastructure::TProcessMemoryFolder folder = Infrastructure::MakeProcessMemoryFolder(APrefix, ANoFolderMessage);
    // Recorded only once the folder exists; if making it throws, the next call tries again.
    state.Made.emplace(APrefix, folder);
    if (!state.ExitHookSet) {
        state.ExitHookSet = true;
        // Registered after the static state was constructed, so the hook runs before that state is
        // destroyed and can still use its lock and map.
        std::atexit(RemoveClearTextFoldersAtExit);
    }
    return folder.Path;
}

void RemoveProcessClearTextFolder(const std::string& APrefix)
{
    TClearTextFolders& state = ClearTextFolders();
    std::lock_guard guard(state.Lock);
    auto found = state.Made.find(APrefix);
    if (found == state.Made.end())
        return;
    std::error_code error;
    std::filesystem::remove_all(found->second.Path, error);
    ::close(found->second.LockDescriptor);
    // Without this, later requests would return the removed path and the exit hook would close the
    // descriptor number a second time.
    state.Made.erase(found);
}

void RemoveLeftClearTextFiles()
{
    for (const char* prefix : { ForwardedFolderPrefix, BrowserViewFolderPrefix, MeetingFolderPrefix })
        Infrastructure::RemoveStaleProcessFolders(prefix);
    std::vector<std::string> bases;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        bases.emplace_back(runtime);
    // HOME serves only when XDG_CACHE_HOME is unset or not absolute; "/home/u" then gives
    // "/home/u/.cache".
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        bases.emplace_back(cache);
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        bases.push_back(std::string(home) + "/.cache");
    for (const std::string& base : bases)
        for (const char* name : { "velmora-forwarded", "velmora-browser-view", "Velmora-meetings" }) {
            const std::string folder = base + "/" + name;
            // Passes over missing folders, links and folders of other users.
            if (!IsOwnFolder(folder))
                continue;
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
}

}
