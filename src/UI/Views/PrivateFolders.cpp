#include "UI/Views/PrivateFolders.h"

#include "Core/Exceptions.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::UI {

bool IsOwnFolder(const std::string& APath)
{
    struct stat info {};
    return ::lstat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool IsOwnPrivateFolder(const std::string& APath)
{
    struct stat info {};
    return ::lstat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

std::string PrivateFilesBase(const std::string& ANoFolderMessage)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsOwnPrivateFolder(runtime))
        return runtime;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache != nullptr && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        base = std::string(home) + "/.cache";
    if (base.empty())
        throw Core::EInvalidOperation(ANoFolderMessage);
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (!IsOwnFolder(base))
        throw Core::EInvalidOperation(ANoFolderMessage);
    return base;
}

void MakePrivateFolder(const std::string& AFolder)
{
    if (::mkdir(AFolder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Core::EInvalidOperation(Core::FormatMessage("Der Ordner kann nicht angelegt werden: %s", { AFolder }));
    if (IsOwnFolder(AFolder))
        ::chmod(AFolder.c_str(), 0700);
    if (!IsOwnPrivateFolder(AFolder))
        throw Core::EInvalidOperation(Core::FormatMessage("Der Ordner ist nicht privat: %s", { AFolder }));
}

void RemoveFolderEntries(const std::string& AFolder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder, error)) {
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
    }
}

}
