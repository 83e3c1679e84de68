#include "UI/Message/ForwardedMessageFiles.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"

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

bool ForwardedFolderIsPrivate(const std::string& APath)
{
    struct stat info {};
    return ::lstat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

bool ForwardedFolderIsOwn(const std::string& APath)
{
    struct stat info {};
    return ::lstat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

std::string ForwardedFolderBase()
{
    const std::string noFolder
        = "Für weitergeleitete Nachrichten gibt es keinen privaten Ordner (XDG_RUNTIME_DIR oder XDG_CACHE_HOME).";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && ForwardedFolderIsPrivate(runtime))
        return runtime;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache != nullptr && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        base = std::string(home) + "/.cache";
    if (base.empty())
        throw Core::EInvalidOperation(noFolder);
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (!ForwardedFolderIsOwn(base))
        throw Core::EInvalidOperation(noFolder);
    return base;
}

void MakePrivateFolder(const std::string& AFolder)
{
    if (::mkdir(AFolder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Core::EInvalidOperation(Core::FormatMessage("Der Ordner kann nicht angelegt werden: %s", { AFolder }));
    ::chmod(AFolder.c_str(), 0700);
    if (!ForwardedFolderIsPrivate(AFolder))
        throw Core::EInvalidOperation(Core::FormatMessage("Der Ordner ist nicht privat: %s", { AFolder }));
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
    const std::string root = ForwardedFolderBase() + "/" + ForwardedRootName;
    MakePrivateFolder(root);
    TForwardedFolders& state = ForwardedFolderState();
    {
        std::lock_guard guard(state.Lock);
        if (!state.LeftoversRemoved) {
            // What an earlier run left (one program per session, so nothing here is in use).
            state.LeftoversRemoved = true;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
                std::error_code removeError;
                std::filesystem::remove_all(entry.path(), removeError);
            }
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
