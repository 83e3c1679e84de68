/*
 * Turns a message's HTML into a private file and has the desktop open it. WriteMessageBrowserFile
 * puts a content policy in front of the wrapped HTML, writes both to this process's folder and
 * records the path. RemoveBrowserViewFiles later deletes what was recorded, so both share one
 * locked set of paths.
 */
#include "UI/Mail/RemoteImageActions.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "UI/Views/PrivateFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::UI {

namespace {

struct TBrowserViewFiles {
    std::mutex Lock;
    std::set<std::string> Written;
};

TBrowserViewFiles& BrowserViewState()
{
    // Created on first use; C++ makes that initialisation thread-safe, and Lock guards the set
    // from then on.
    static TBrowserViewFiles state;
    return state;
}

bool BrowserPolicyUrlIsSafe(const std::string& AUrl)
{
    const std::string lower = Core::AsciiLowerCase(AUrl);
    if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0)
        return false;
    // These characters have a meaning in the policy or the attribute: a space separates sources, a
    // semicolon ends a directive, a comma ends a policy and a double quote closes the attribute.
    // The unsigned type makes bytes from 0x80 up compare as large values, so they are refused as
    // well.
    for (unsigned char c : AUrl)
        if (c <= 0x20 || c >= 0x7F || c == ';' || c == ',' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\')
            return false;
    return true;
}

std::string BrowserAttributeEscaped(const std::string& AText)
{
    std::string out;
    // Only the ampersand needs escaping, as BrowserPolicyUrlIsSafe has already refused quotes and
    // angle brackets. "a=1&b=2" becomes "a=1&amp;b=2", which the browser reads back as the
    // original.
    for (char c : AText)
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

}

std::string WrapHtmlDocumentForBrowser(const std::string& AHtml)
{
    if (Core::AsciiLowerCase(AHtml).find("<html") != std::string::npos)
        return AHtml;
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"></head><body>"
        + AHtml + "</body></html>";
}

std::string BrowserViewSecurityPolicy(const std::vector<std::string>& AAllowedImageUrls)
{
    std::string images = "data: file:";
    for (const std::string& url : AAllowedImageUrls)
        if (BrowserPolicyUrlIsSafe(url))
            images += " " + BrowserAttributeEscaped(url);
    return "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src " + images
        + "; style-src 'unsafe-inline'\">";
}

std::string BrowserViewFolder()
{
    return ProcessClearTextFolder(BrowserViewFolderPrefix,
        "Für die Browseransicht gibt es keinen privaten Ordner im Arbeitsspeicher (XDG_RUNTIME_DIR oder /dev/shm).");
}

std::string BrowserViewFileName(const std::string& AMessageId)
{
    // "{AB12}" gives "message-ab12.html". The same message always gets the same name, so a new
    // view replaces its earlier file.
    std::string id;
    for (char c : AMessageId)
        if (c != '{' && c != '}')
            id += c;
    return "message-" + Core::AsciiLowerCase(Core::Trim(id)) + ".html";
}

std::string WriteMessageBrowserFile(
    const std::string& AMessageId, const std::string& AHtml, const std::vector<std::string>& AAllowedImageUrls)
{
    if (!Core::IsEntityId(AMessageId) || Core::Trim(AHtml).empty())
        throw Core::EInvalidOperation("Fuer diese Nachricht ist keine Browseransicht verfuegbar.");
    const std::string path = BrowserViewFolder() + "/" + BrowserViewFileName(AMessageId);
    // The earlier file of the message goes; the new one is made afresh, never through a link.
    ::unlink(path.c_str());
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        throw Core::EInvalidOperation(
            Core::FormatMessage("Die Datei der Browseransicht kann nicht angelegt werden: %s (%s)", { path, std::strerror(errno) }));
    // The byte order mark must come first and marks the file as UTF-8 even when the HTML names no
    // charset. The policy precedes the document because a policy in a meta element governs only
    // what the parser meets after it.
    const std::string content = "\xEF\xBB\xBF" + BrowserViewSecurityPolicy(AAllowedImageUrls) + WrapHtmlDocumentForBrowser(AHtml);
    size_t written = 0;
    // A write may take fewer bytes than asked. Of 10000 bytes, a first step of 4096 leaves 5904 to
    // be written from offset 4096.
    while (written < content.size()) {
        const ssize_t step = ::write(file, content.data() + written, content.size() - written);
        // A signal interrupted the call before any byte was written, so the same part is tried
        // again.
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            // Saved first, because close and unlink may overwrite errno before the message is
            // built. The partial file is removed, so it needs no entry in the set.
            const int error = errno;
            ::close(file);
            ::unlink(path.c_str());
            throw Core::EInvalidOperation(
                Core::FormatMessage("Die Datei der Browseransicht kann nicht geschrieben werden: %s (%s)", { path, std::strerror(error) }));
        }
        written += static_cast<size_t>(step);
    }
    ::close(file);
    TBrowserViewFiles& state = BrowserViewState();
    std::lock_guard guard(state.Lock);
    // Recorded once the file is complete; writing the same message again leaves a single entry.
    state.Written.insert(path);
    return path;
}

void OpenMessageInBrowser(const std::string& AMessageId, const std::string& AHtml, const std::vector<std::string>& AAllowedImageUrls)
{
    Infrastructure::OpenFileWithShell(WriteMessageBrowserFile(AMessageId, AHtml, AAllowedImageUrls));
}

void RemoveBrowserViewFiles()
{
    TBrowserViewFiles& state = BrowserViewState();
    std::lock_guard guard(state.Lock);
    for (const std::string& path : state.Written)
        ::unlink(path.c_str());
    // Emptied under the same lock, so a second call has nothing left to do.
    state.Written.clear();
}

}
