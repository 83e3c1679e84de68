/*
 * Provides private places for forwarded messages and clears them away at the end. Each new folder
 * lies under this process's clear-text folder and is recorded in a locked set, which
 * RemoveForwardedMessageFiles uses to delete them all.
 */
#include "UI/Message/ForwardedMessageFiles.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Views/PrivateFolders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::UI {

namespace {

// The name can be fixed because NewForwardedMessageFile makes a new folder for each file.
constexpr const char* ForwardedFileName = "Nachricht.msg";

struct TForwardedFolders {
    std::mutex Lock;
    std::set<std::string> Made;
};

TForwardedFolders& ForwardedFolderState()
{
    static TForwardedFolders state;
    return state;
}

}

std::string ForwardedMessageSubject(const std::string& ASubject)
{
    // The test ignores case, so "wg: Plan" stays as it is, while "Plan" becomes "WG: Plan".
    if (Core::AsciiStartsWithIgnoreCase(ASubject, "WG:"))
        return ASubject;
    return "WG: " + ASubject;
}

std::string NewForwardedMessageFolder()
{
    const std::string root = ProcessClearTextFolder(ForwardedFolderPrefix,
        "Für weitergeleitete Nachrichten gibt es keinen privaten Ordner im Arbeitsspeicher (XDG_RUNTIME_DIR oder /dev/shm).");
    std::string guid;
    for (char c : Core::NewEntityId())
        if (c != '{' && c != '}')
            guid += c;
    const std::string folder = root + "/Velmora-forwarded-" + Core::AsciiUpperCase(guid);
    MakePrivateFolder(folder);
    TForwardedFolders& state = ForwardedFolderState();
    std::lock_guard guard(state.Lock);
    // Recorded after MakePrivateFolder returned, so the set names only folders made here.
    state.Made.insert(folder);
    return folder;
}

std::string NewForwardedMessageFile() { return NewForwardedMessageFolder() + "/" + ForwardedFileName; }

void ProtectForwardedMessageFile(const std::string& APath) { ::chmod(APath.c_str(), 0600); }

void RemoveForwardedMessageFiles()
{
    TForwardedFolders& state = ForwardedFolderState();
    std::lock_guard guard(state.Lock);
    for (const std::string& folder : state.Made) {
        // The overload with an error code does not throw for file system errors, so one stubborn
        // folder does not keep the rest from being removed.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    state.Made.clear();
    // The parent folder goes last, after the folders inside it.
    RemoveProcessClearTextFolder(ForwardedFolderPrefix);
}

}
