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

constexpr const char* ForwardedRootName = "velmora-forwarded";
constexpr size_t ForwardedBaseLimit = 96;

struct TForwardedFolders {
    std::mutex Lock;
    std::set<std::string> Made;
    bool LeftoversRemoved = false;
    bool ExitHookSet = false;
};

TForwardedFolders& ForwardedFolderState()
{
    static TForwardedFolders state;
    return state;
}

void RemoveForwardedMessageFilesAtExit() { RemoveForwardedMessageFiles(); }

bool ForbiddenInFileName(char32_t ACode)
{
    return ACode < 0x20 || ACode == U'"' || ACode == U'*' || ACode == U'/' || ACode == U':' || ACode == U'<'
        || ACode == U'>' || ACode == U'?' || ACode == U'\\' || ACode == U'|';
}

}

std::string ForwardedMessageFileBase(const std::string& ASubject)
{
    std::string base = Core::TrimCopy(ASubject);
    if (base.empty())
        base = "Nachricht";
    std::string cleaned;
    size_t offset = 0;
    size_t count = 0;
    char32_t code = 0;
    while (count < ForwardedBaseLimit && Core::NextCodePoint(base, offset, code)) {
        Core::AppendUtf8(cleaned, ForbiddenInFileName(code) ? U'_' : code);
        ++count;
    }
    base = Core::TrimCopy(cleaned);
    return base.empty() ? std::string("Nachricht") : base;
}

std::string ForwardedMessageSubject(const std::string& ASubject)
{
    if (Core::AsciiStartsWithIgnoreCase(ASubject, "WG:"))
        return ASubject;
    return "WG: " + ASubject;
}

std::string NewForwardedMessageFolder()
{
    const std::string root
        = PrivateFilesBase("Für weitergeleitete Nachrichten gibt es keinen privaten Ordner (XDG_RUNTIME_DIR oder XDG_CACHE_HOME).") + "/"
        + ForwardedRootName;
    MakePrivateFolder(root);
    TForwardedFolders& state = ForwardedFolderState();
    {
        std::lock_guard guard(state.Lock);
        if (!state.LeftoversRemoved) {
            // What an earlier run left (one program per session, so nothing here is in use).
            state.LeftoversRemoved = true;
            RemoveFolderEntries(root);
        }
        if (!state.ExitHookSet) {
            state.ExitHookSet = true;
            std::atexit(RemoveForwardedMessageFilesAtExit);
        }
    }
    std::string guid;
    for (char c : Core::NewEntityId())
        if (c != '{' && c != '}')
            guid += c;
    const std::string folder = root + "/Velmora-forwarded-" + Core::AsciiUpperCase(guid);
    MakePrivateFolder(folder);
    std::lock_guard guard(state.Lock);
    state.Made.insert(folder);
    return folder;
}

void ProtectForwardedMessageFile(const std::string& APath) { ::chmod(APath.c_str(), 0600); }

void RemoveForwardedMessageFiles()
{
    TForwardedFolders& state = ForwardedFolderState();
    std::lock_guard guard(state.Lock);
    for (const std::string& folder : state.Made) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    state.Made.clear();
}

}
