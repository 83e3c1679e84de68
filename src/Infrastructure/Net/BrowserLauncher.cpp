/*
 * Passes links and files to xdg-open and turns a failed start or a non-zero exit status into an
 * exception. Both openers work in the same order: normalise the text, check it, start the program,
 * wait for it. The caller's thread is blocked until xdg-open ends. The string that was checked is
 * the one that is launched, so a new normalising step belongs before the checks.
 */
#include "Infrastructure/Net/BrowserLauncher.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace Velmora::Infrastructure {

namespace {

// Runs "xdg-open ATarget" and returns its exit status (127 when it could not start).
int RunXdgOpen(const std::string& ATarget)
{
    // posix_spawnp wants an argument vector of writable char pointers ending in nullptr, hence the
    // local string and its data().
    std::string program = "xdg-open";
    std::vector<char*> argv {program.data(), const_cast<char*>(ATarget.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return 127;
    int status = 0;
    // A signal can interrupt waitpid while the child still runs; repeating on EINTR makes sure its
    // status is collected.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 127;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Death by a signal follows the shell convention: signal 9 gives 137, so it cannot pass for
    // the success value 0.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}

bool IsOpenableLink(std::string_view AText)
{
    std::string_view text = Core::Trim(AText);
    size_t prefix = 0;
    for (std::string_view scheme : {std::string_view("https://"), std::string_view("http://"), std::string_view("mailto:")}) {
        if (Core::AsciiStartsWithIgnoreCase(text, scheme)) {
            prefix = scheme.size();
            break;
        }
    }
    // A bare "mailto:" has 7 characters, as many as its prefix, and is refused.
    if (prefix == 0 || text.size() <= prefix)
        return false;
    // The cast keeps UTF-8 bytes from 0x80 up out of this test; as signed chars they would be
    // negative and count as control characters.
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

void OpenExternalLink(std::string_view AText)
{
    std::string link = Core::TrimCopy(AText);
    if (!IsOpenableLink(link))
        throw Core::EArgumentException("Es werden nur HTTP-, HTTPS- und E-Mail-Links unterstützt.");
    int result = RunXdgOpen(link);
    if (result != 0)
        throw Core::EInvalidOperation(Core::FormatMessage("Der Standardbrowser konnte nicht gestartet werden (%s).", {std::to_string(result)}));
}

bool IsPotentiallyExecutableFile(const std::string& AFullPath)
{
    struct stat info {};
    // stat follows symbolic links, so the target's bits decide. Folders usually carry execute bits
    // and then count as executable too.
    if (stat(AFullPath.c_str(), &info) == 0 && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return true;
    static const char* const kExtensions[] = {".desktop", ".sh", ".bash", ".zsh", ".csh", ".ksh", ".py", ".pyc", ".pl", ".rb",
        ".php", ".js", ".jse", ".vbs", ".vbe", ".wsf", ".ps1", ".exe", ".com", ".bat", ".cmd", ".scr", ".pif", ".msi", ".msp",
        ".jar", ".jnlp", ".appimage", ".run", ".bin", ".elf", ".so", ".deb", ".rpm", ".flatpakref", ".snap", ".apk", ".lnk",
        ".hta", ".cpl", ".reg", ".command", ".tool", ".app", ".action", ".workflow"};
    std::string lower = Core::AsciiLowerCase(std::filesystem::path(AFullPath).filename().string());
    for (const char* extension : kExtensions) {
        if (Core::AsciiEndsWithIgnoreCase(lower, extension))
            return true;
    }
    // An unreadable or very short file yields a small gcount, and the tests below look only at
    // bytes really read.
    std::ifstream in(AFullPath, std::ios::binary);
    std::array<char, 4> magic {};
    in.read(magic.data(), magic.size());
    std::streamsize got = in.gcount();
    if (got >= 2 && magic[0] == '#' && magic[1] == '!')
        return true;
    if (got >= 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F')
        return true;
    return false;
}

void OpenFileWithShell(std::string_view AFileName, TFileExecutionPolicy APolicy)
{
    std::error_code error;
    // The absolute path begins with "/", so a file named "-x" cannot reach xdg-open as an option.
    std::string fullPath = std::filesystem::absolute(std::filesystem::path(std::string(AFileName)), error).lexically_normal().string();
    if (error || !std::filesystem::exists(fullPath, error))
        throw Core::EInvalidOperation(Core::FormatMessage("Die Datei wurde nicht gefunden: %s", {fullPath}));
    if (fullPath.find_first_of("\r\n") != std::string::npos)
        throw Core::EArgumentException("Der Dateiname ist ungültig.");
    if (APolicy == fepRefuse && IsPotentiallyExecutableFile(fullPath))
        throw Core::EInvalidOperation(Core::FormatMessage("Die Datei kann Programmcode enthalten und wird nicht geöffnet: %s", {fullPath}));
    int result = RunXdgOpen(fullPath);
    if (result != 0)
        throw Core::EInvalidOperation(Core::FormatMessage("Die Datei konnte nicht geöffnet werden (%s).", {std::to_string(result)}));
}

}
