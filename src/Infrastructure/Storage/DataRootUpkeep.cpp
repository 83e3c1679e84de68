#include "Infrastructure/Storage/DataRootUpkeep.h"

#include "Core/SafeFiles.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Velmora::Infrastructure {

namespace {

// The program's own files directly in the root.
constexpr std::string_view RootFiles[] = { "velmora-ui.ini", "velmora-remote-images.ini", "lifecycle-last.log", "velmora-legal.ini" };
constexpr std::string_view LayoutsFolderName = "Layouts";
// Folders whose files the program reads and writes and where files are set aside.
constexpr std::string_view SetAsideFolders[] = { "", "Layouts", "Reports", "Learning" };
constexpr std::string_view ImageCacheFolder = "cache/remote-images";
constexpr std::string_view MailboxesFolderName = "mailboxes";
constexpr std::string_view AttachmentsFolderName = "attachments";

std::string Join(const std::string& AFolder, std::string_view AName) { return AFolder + "/" + std::string(AName); }

bool IsDigits(std::string_view AText)
{
    if (AText.empty())
        return false;
    for (char c : AText)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "<name>.<pid>.<n>.tmp": the consent file's temporary names of older releases.
bool ParseDottedTemporaryName(std::string_view AName, int64_t& APid)
{
    if (!AName.ends_with(".tmp"))
        return false;
    std::string_view rest = AName.substr(0, AName.size() - 4);
    const size_t counter = rest.rfind('.');
    if (counter == std::string_view::npos || !IsDigits(rest.substr(counter + 1)))
        return false;
    rest = rest.substr(0, counter);
    const size_t pid = rest.rfind('.');
    if (pid == std::string_view::npos || pid == 0 || !IsDigits(rest.substr(pid + 1)) || rest.size() - pid - 1 > 10)
        return false;
    APid = std::stoll(std::string(rest.substr(pid + 1)));
    return true;
}

// "<name>.json.XXXXXX": the dock layouts' temporary names of older releases (mkstemp, no
// process id; layout writes now use the named form, so these are all left-overs).
bool IsLegacyLayoutTemporary(std::string_view AName)
{
    const size_t at = AName.rfind(".json.");
    if (at == std::string_view::npos || AName.size() - at - 6 != 6)
        return false;
    for (char c : AName.substr(at + 6))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

int RemoveLegacyTemporaries(const std::string& AFolder, bool ALayouts)
{
    DIR* dir = ::opendir(AFolder.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        int64_t pid = 0;
        const bool stale = ALayouts ? IsLegacyLayoutTemporary(name)
                                    : ParseDottedTemporaryName(name, pid) && pid != ::getpid() && Core::IsProcessGone(pid);
        if (!stale)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool ClearUnlessRegular(const std::string& APath)
{
    const unsigned kind = Core::EntryKind(APath);
    if (kind == 0 || kind == S_IFREG)
        return false;
    return Core::ClearFilePlace(APath, "not a regular file");
}

std::vector<std::string> EntryNames(const std::string& AFolder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(AFolder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// "<key>.data.<pid>-<guid>.tmp" or "<key>.json.<pid>-<guid>.tmp": an image cache write of
// process <pid>.
bool ParseImageCacheTemporary(std::string_view AName, int64_t& APid)
{
    if (!AName.ends_with(".tmp"))
        return false;
    size_t at = AName.find(".data.");
    if (at == std::string_view::npos)
        at = AName.find(".json.");
    if (at == std::string_view::npos)
        return false;
    const std::string_view rest = AName.substr(at + 6);
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash > 10 || !IsDigits(rest.substr(0, dash)))
        return false;
    APid = std::stoll(std::string(rest.substr(0, dash)));
    return true;
}

// The image cache holds regular files only: links, FIFOs, sockets and devices are removed
// (never followed or opened), and so are the temporaries of writers that are gone; the
// cache's own clean-up runs later on a thread of its own and may not come before the close.
int RemoveImageCacheLitter(const std::string& AFolder, int& ATemporaries)
{
    if (Core::EntryKind(AFolder) != S_IFDIR)
        return 0;
    int removed = 0;
    for (const std::string& name : EntryNames(AFolder)) {
        const std::string path = Join(AFolder, name);
        const unsigned kind = Core::EntryKind(path);
        int64_t pid = 0;
        if (kind != S_IFREG && kind != S_IFDIR) {
            if (Core::ClearFilePlace(path, "not a regular file"))
                ++removed;
        } else if (kind == S_IFREG && ParseImageCacheTemporary(name, pid) && pid != ::getpid() && Core::IsProcessGone(pid)
            && ::unlink(path.c_str()) == 0) {
            ++ATemporaries;
        }
    }
    return removed;
}

// Temporary envelopes ("<GUID>.velmora-encrypting") that a killed writer left below an
// account's attachment folder. The start runs before any writer of this program (the
// single-instance guard is held); a writer still holding its lock is left alone.
int RemoveAbandonedEnvelopes(const std::string& AFolder)
{
    int removed = 0;
    for (const std::string& name : EntryNames(AFolder)) {
        const std::string path = Join(AFolder, name);
        const unsigned kind = Core::EntryKind(path);
        if (kind == S_IFDIR)
            removed += RemoveAbandonedEnvelopes(path);
        else if (kind == S_IFREG && IsAbandonedTemporaryEnvelope(path, 0) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

}

TDataRootUpkeepResult UpkeepDataRoot(const std::string& ARoot)
{
    TDataRootUpkeepResult result;
    if (ARoot.empty() || Core::EntryKind(ARoot) != S_IFDIR)
        return result;
    for (std::string_view name : RootFiles)
        result.Cleared += ClearUnlessRegular(Join(ARoot, name)) ? 1 : 0;
    const std::string layouts = Join(ARoot, LayoutsFolderName);
    const unsigned layoutsKind = Core::EntryKind(layouts);
    if (layoutsKind == S_IFDIR) {
        if (DIR* dir = ::opendir(layouts.c_str())) {
            std::vector<std::string> names;
            while (dirent* entry = ::readdir(dir))
                if (std::string_view(entry->d_name).ends_with(".json"))
                    names.emplace_back(entry->d_name);
            ::closedir(dir);
            for (const std::string& name : names)
                result.Cleared += ClearUnlessRegular(Join(layouts, name)) ? 1 : 0;
        }
        result.TemporariesRemoved += Core::RemoveStaleTemporaryFiles(layouts) + RemoveLegacyTemporaries(layouts, true);
    } else if (layoutsKind != 0) {
        // The layouts' folder: anything else in its place, a link among them, goes.
        result.Cleared += Core::ClearFilePlace(layouts, "not a folder") ? 1 : 0;
    }
    result.TemporariesRemoved += Core::RemoveStaleTemporaryFiles(ARoot) + RemoveLegacyTemporaries(ARoot, false);
    result.Cleared += RemoveImageCacheLitter(Join(ARoot, ImageCacheFolder), result.TemporariesRemoved);
    const std::string mailboxes = Join(ARoot, MailboxesFolderName);
    if (Core::EntryKind(mailboxes) == S_IFDIR)
        for (const std::string& account : EntryNames(mailboxes)) {
            const std::string attachments = Join(Join(mailboxes, account), AttachmentsFolderName);
            if (Core::EntryKind(attachments) == S_IFDIR)
                result.TemporariesRemoved += RemoveAbandonedEnvelopes(attachments);
        }
    for (std::string_view folder : SetAsideFolders) {
        const std::string path = folder.empty() ? ARoot : Join(ARoot, folder);
        if (Core::EntryKind(path) == S_IFDIR)
            result.SetAsideRemoved += Core::PruneSetAsideCopiesIn(path);
    }
    result.ModesNarrowed = Core::MakeTreePrivate(ARoot);
    if (result.TemporariesRemoved > 0)
        Core::ReportFileDiagnostic("STALE_TEMPORARY_FILES_REMOVED=" + std::to_string(result.TemporariesRemoved));
    if (result.ModesNarrowed > 0)
        Core::ReportFileDiagnostic("DATA_ROOT_MODES_NARROWED=" + std::to_string(result.ModesNarrowed));
    return result;
}

}
