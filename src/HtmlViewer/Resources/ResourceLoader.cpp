/*
 * Fetches what a browser page refers to from the cache, local files or HTTP, and keeps cookies and
 * downloads on disk. FetchBytes serves page resources and FetchNavigationRequest decides whether a
 * response is shown or saved; both try FCache first, revalidate a stale entry and store the
 * outcome. RunTransfer borrows a pooled curl handle and PerformRequest drives it, one TTransfer
 * per redirect hop, whose callbacks fill a string or a capture. Refused, stopped or oversized
 * fetches return false, whereas transport failures throw. Cookie saving holds
 * FCookiePersistenceLock and takes the clock lock inside it, so a clock must not call back into
 * cookie functions.
 */
#include "HtmlViewer/Resources/ResourceLoader.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Resources/DownloadNames.h"
#include "HtmlViewer/Resources/ResourceFiles.h"
#include "HtmlViewer/Resources/ResponseCapture.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace HtmlViewer {

using Velmora::Core::TDateTime;
namespace Core = Velmora::Core;

namespace {

// Guards GTlsPolicy and stays held while the policy runs on a handle, so a policy must not call
// SetBrowserTlsPolicy itself: the mutex is not recursive.
std::mutex GTlsPolicyLock;
// Empty until SetBrowserTlsPolicy is called; as long as it is, PerformRequest sets TLS 1.2 as the
// minimum and turns on peer and host verification itself.
THtmlBrowserTlsPolicy GTlsPolicy;

// curl_global_init must be finished before the first easy handle exists. The loader's constructor
// calls this, and call_once makes a second loader on another thread wait until the first call is
// done.
void EnsureCurlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasPrefixIgnoreCase(std::string_view AText, std::string_view APrefix)
{
    return Core::AsciiStartsWithIgnoreCase(AText, APrefix);
}

bool IsHttpUrl(std::string_view AUrl) { return HasPrefixIgnoreCase(AUrl, "http://") || HasPrefixIgnoreCase(AUrl, "https://"); }

// Decodes escapes of two hex digits and copies a malformed or cut-off one unchanged: "%41%4"
// becomes "A%4", since the second lacks a digit. The result can contain a NUL byte, which
// FileUrlToPath tests for.
std::string PercentDecode(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '%' && i + 2 < AText.size() && Core::IsHexDigit(AText[i + 1]) && Core::IsHexDigit(AText[i + 2])) {
            out += static_cast<char>(Core::HexDigitValue(AText[i + 1]) * 16 + Core::HexDigitValue(AText[i + 2]));
            i += 2;
        } else if (AText[i] == '+') {
            out += ' ';
        } else {
            out += AText[i];
        }
    }
    return out;
}

// "file://" URL → local path; false for a URL naming another machine (no network paths).
bool FileUrlToPath(std::string_view AUrl, std::string& APath)
{
    std::string_view rest = Core::Trim(AUrl).substr(7);
    const size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !Core::AsciiEqualsIgnoreCase(host, "localhost"))
        return false;
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
    APath = PercentDecode(path);
    // A NUL would end the name early in the C calls that take it, and they would act on a shorter
    // name than this string holds.
    return !APath.empty() && APath.find('\0') == std::string::npos;
}

// stat follows links, so a link to a regular file counts. This is a first sorting; ReadLocalFile
// tests again on the open descriptor.
bool IsRegularFile(const std::string& APath)
{
    struct stat info {};
    return ::stat(APath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file that is too large or not regular is lrrRefused, which FetchBytes turns into a plain
// false; failed opens and reads throw instead.
enum TLocalReadResult : uint8_t { lrrRead, lrrRefused };

// Reads a regular file of at most AMaxBytes. The file is opened without blocking and
// checked on the open descriptor, so a FIFO, a device or a file swapped in after the
// check is never read.
TLocalReadResult ReadLocalFile(const std::string& APath, int64_t AMaxBytes, std::string& ABytes)
{
    ABytes.clear();
    const int fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EBrowserFetchError(Core::FormatMessage("Die Datei %s kann nicht gelesen werden: %s", {APath, std::strerror(errno)}));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > AMaxBytes) {
        ::close(fd);
        return lrrRefused;
    }
    ABytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    char extra = 0;
    // Repeats because read may return fewer bytes than asked. Once the buffer is full the target
    // becomes the single spare byte: a result of 0 means the file ended at the size seen, a result
    // of 1 means it has grown.
    for (;;) {
        char* target = done < ABytes.size() ? ABytes.data() + done : &extra;
        const size_t want = done < ABytes.size() ? ABytes.size() - done : 1;
        const ssize_t got = ::read(fd, target, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // close may change errno, so the reason is saved before the descriptor goes.
            const int error = errno;
            ::close(fd);
            ABytes.clear();
            throw EBrowserFetchError(Core::FormatMessage("Die Datei %s kann nicht gelesen werden: %s", {APath, std::strerror(error)}));
        }
        if (got == 0)
            break;
        if (target == &extra) {
            // The file grew while being read: read no further than the size seen.
            break;
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    // If the file shrank after fstat, the end of the buffer still holds the zero bytes of the
    // first resize; they are cut off here.
    ABytes.resize(done);
    return lrrRead;
}

// The cookie state is saved with a UTF-8 byte order mark but compared without it. Text shorter
// than three bytes comes back unchanged.
std::string_view WithoutBom(std::string_view AText)
{
    return AText.substr(0, 3) == "\xEF\xBB\xBF" ? AText.substr(3) : AText;
}

}

// The policy applies from the next hop on, in loaders that have no CA bundle of their own. An
// empty function brings the built-in settings back.
void SetBrowserTlsPolicy(THtmlBrowserTlsPolicy APolicy)
{
    std::lock_guard lock(GTlsPolicyLock);
    GTlsPolicy = std::move(APolicy);
}

// Gives 32 MiB for images and binary data and 8 MiB for the rest. FetchBytes applies the value to
// local files through ReadLocalFile and to transfers through the tracker and curl.
int64_t MaxResponseBytes(THtmlBrowserResourceKind AKind)
{
    switch (AKind) {
    case hbrkImage:
    case hbrkBinary:
        // The largest image the persistent image cache keeps; fonts are fetched as binary
        // and refused above 8 MiB when they are registered.
        return 33554432;
    default:
        // Documents, stylesheets and other text.
        return 8388608;
    }
}

// Cuts the parameters off: "Text/HTML; charset=utf-8" gives "text/html". Without a semicolon find
// returns npos and substr keeps the whole value.
std::string MediaTypeOf(std::string_view AContentType)
{
    return Core::AsciiLowerCase(Core::Trim(AContentType.substr(0, AContentType.find(';'))));
}

std::string MimeTypeFromExtension(std::string_view APath)
{
    const size_t slash = APath.find_last_of('/');
    const size_t dot = APath.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/srv/v1.2/readme" has no extension, while
    // "/srv/v1.2/logo.PNG" goes on as ".png".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    const std::string extension = Core::AsciiLowerCase(APath.substr(dot));
    static constexpr std::pair<const char*, const char*> types[] = {{".png", "image/png"}, {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".bmp", "image/bmp"}, {".svg", "image/svg+xml"},
        {".webp", "image/webp"}, {".css", "text/css"}, {".htm", "text/html"}, {".html", "text/html"},
        {".js", "application/javascript"}, {".json", "application/json"}, {".txt", "text/plain"}};
    for (const auto& [ext, type] : types)
        if (extension == ext)
            return type;
    return {};
}

bool IsFetchableUrl(std::string_view AUrl, THtmlBrowserResourceKind AKind, THtmlBrowserLocalFiles ALocalFiles)
{
    const std::string_view url = Core::Trim(AUrl);
    if (url.empty())
        return false;
    for (const char* refused : {"javascript:", "mailto:", "cid:", "about:"})
        if (HasPrefixIgnoreCase(url, refused))
            return false;
    if (HasPrefixIgnoreCase(url, "data:"))
        return AKind == hbrkImage;
    if (IsHttpUrl(url))
        return true;
    if (ALocalFiles == hblfRefused)
        return false;
    if (HasPrefixIgnoreCase(url, "file://"))
        return true;
    // Any other scheme is no local path either.
    const size_t colon = url.find(':');
    // A colon before the first slash marks a scheme, and so does a colon with no slash at all,
    // because npos is larger than any position: "blob:x" is refused, while "dir/a:b.png" goes on
    // to the file test.
    if (colon != std::string_view::npos && url.find('/') > colon)
        return false;
    return IsRegularFile(std::string(url));
}

bool ResolveLocalFilePath(std::string_view AUrl, std::string& APath)
{
    APath.clear();
    const std::string_view url = Core::Trim(AUrl);
    if (url.empty() || IsHttpUrl(url))
        return false;
    std::string path;
    if (HasPrefixIgnoreCase(url, "file://")) {
        if (!FileUrlToPath(url, path))
            return false;
    } else {
        const size_t colon = url.find(':');
        if (colon != std::string_view::npos && url.find('/') > colon)
            return false;
        path = std::string(url);
    }
    if (path.find('\0') != std::string::npos || !IsRegularFile(path))
        return false;
    // With an error code as argument absolute does not throw when the current folder cannot be
    // determined; the path is then kept as given. Otherwise it is tidied: "/a/./c.css" becomes
    // "/a/c.css".
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    APath = error ? path : full.lexically_normal().string();
    return true;
}

// One curl handle with the buffer curl writes its error text into. curl keeps the buffer's
// address, so a client lives on the heap and is handed around by pointer. It belongs to
// FIdleHttpClients or to the call that acquired it.
struct THtmlBrowserResourceLoader::TClient {
    CURL* Handle = nullptr;
    char ErrorBuffer[CURL_ERROR_SIZE] {};
};

// What the callbacks of one hop see.
struct THtmlBrowserResourceLoader::TTransfer {
    THtmlBrowserRedirectTracker* Tracker = nullptr;
    // The callers of RunTransfer pass either Body or Capture and leave the other null. OnBody
    // tests Capture first and then uses Body without a test, so one of the two must be set.
    std::string* Body = nullptr;
    THtmlBrowserResponseCapture* Capture = nullptr;
    THtmlBrowserResponseHeaders* Response = nullptr;
    // Is -1 while the length is unknown: no Content-Length header so far, or one that is not a
    // plain number.
    int64_t ContentLength = -1;
    int64_t Received = 0;
    bool Aborted = false;
    // An exception caught in OnBody, kept until curl_easy_perform has returned.
    std::exception_ptr Error;

    // 304 is not in the list: it names no new address and goes back to the caller, which can serve
    // its cached copy.
    static bool IsRedirectStatus(int32_t AStatus)
    {
        return AStatus == 301 || AStatus == 302 || AStatus == 303 || AStatus == 307 || AStatus == 308;
    }

    static size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AUser)
    {
        auto* self = static_cast<TTransfer*>(AUser);
        const size_t length = ASize * ACount;
        // Counted before the tracker is asked, so the tracker judges the total including this
        // chunk, and a chunk it refuses never reaches the body.
        self->Received += static_cast<int64_t>(length);
        if (self->Tracker->ReceiveData(self->ContentLength, self->Received)) {
            self->Aborted = true;
            return CURL_WRITEFUNC_ERROR;
        }
        // The body of a redirect is counted against the cap and dropped.
        if (IsRedirectStatus(self->Response->StatusCode))
            return length;
        if (self->Capture) {
            try {
                self->Capture->ReceiveData(AData, length);
            } catch (...) {
                // No exception crosses libcurl: it is raised again after the transfer.
                self->Error = std::current_exception();
                return CURL_WRITEFUNC_ERROR;
            }
            return length;
        }
        self->Body->append(AData, length);
        return length;
    }

    static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser)
    {
        auto* self = static_cast<TTransfer*>(AUser);
        const size_t length = ASize * ACount;
        std::string_view line(AData, length);
        // curl hands over the line with its line end and without a closing zero, so it is handled
        // as a view of known length.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.substr(0, 5) == "HTTP/") {
            // A new response (after 100 Continue or a proxy's CONNECT answer): only the
            // last one's headers count.
            self->Response->Headers.clear();
            self->Response->StatusCode = 0;
            self->ContentLength = -1;
            const size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                // "HTTP/1.1 200 OK" has its first space at 8, so the code is "200". Without digits
                // from_chars leaves the 0, and PerformRequest takes no cookies from a response
                // with status 0.
                const std::string_view code = line.substr(space + 1, 3);
                int value = 0;
                std::from_chars(code.data(), code.data() + code.size(), value);
                self->Response->StatusCode = value;
            }
            return length;
        }
        const size_t colon = line.find(':');
        // Skips the blank line that ends the header block as well as lines without a name.
        if (colon == std::string_view::npos || colon == 0)
            return length;
        // libcurl bounds one header line; the count of lines is bounded here.
        if (self->Response->Headers.size() >= 1000)
            return length;
        std::string name(Core::Trim(line.substr(0, colon)));
        std::string value(Core::Trim(line.substr(colon + 1)));
        if (Core::AsciiEqualsIgnoreCase(name, "Content-Length")) {
            int64_t declared = -1;
            // The whole value must be a number: "120" counts, whereas "120, 120" gives -1 because
            // parsing stops before the end.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), declared);
            self->ContentLength = error == std::errc() && end == value.data() + value.size() ? declared : -1;
        }
        self->Response->Headers.emplace_back(std::move(name), std::move(value));
        return length;
    }

    // curl calls this also while no data flows, so the tracker can end a transfer that is still
    // waiting. The -1 stands for an unknown length, and a nonzero result makes curl stop with
    // CURLE_ABORTED_BY_CALLBACK.
    static int OnProgress(void* AUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<TTransfer*>(AUser);
        if (self->Tracker->ReceiveData(-1, self->Received)) {
            self->Aborted = true;
            return 1;
        }
        return 0;
    }
};

THtmlBrowserResourceLoader::THtmlBrowserResourceLoader(int32_t AMaxCacheEntries, int64_t AMaxCacheBytes, std::string ACaBundle)
    : FCache(AMaxCacheEntries, AMaxCacheBytes)
    , FCaBundle(std::move(ACaBundle))
{
    EnsureCurlInitialized();
    // The state of an empty jar is the baseline, so an unforced save writes nothing until the
    // cookies differ from it.
    FLastPersistentCookieState = BuildPersistentCookieState({}, Now());
}

// Saves changed cookies first, then frees the pooled handles. A handle in use by a running fetch
// is not in the pool, so fetches must have ended before the loader is destroyed.
THtmlBrowserResourceLoader::~THtmlBrowserResourceLoader()
{
    {
        std::lock_guard lock(FCookiePersistenceLock);
        SavePersistentCookies(false);
    }
    std::lock_guard lock(FHttpClientLock);
    for (TClient* client : FIdleHttpClients) {
        curl_easy_cleanup(client->Handle);
        delete client;
    }
    FIdleHttpClients.clear();
}

// Runs the clock while holding FClockLock, so the function given to SetClock must not call Now or
// SetClock on this loader.
TDateTime THtmlBrowserResourceLoader::Now() const
{
    std::lock_guard lock(FClockLock);
    return FClock ? FClock() : TDateTime::Now();
}

void THtmlBrowserResourceLoader::SetClock(std::function<TDateTime()> AClock)
{
    std::lock_guard lock(FClockLock);
    FClock = std::move(AClock);
}

int32_t THtmlBrowserResourceLoader::IdleClientCount() const
{
    std::lock_guard lock(FHttpClientLock);
    return static_cast<int32_t>(FIdleHttpClients.size());
}

// Prefers the handle released last, which keeps its open connections. A new one is made outside
// the lock, so other threads need not wait for it, and the unique_ptr frees the client if
// curl_easy_init fails. Each acquired client must go to ReleaseHttpClient once.
THtmlBrowserResourceLoader::TClient* THtmlBrowserResourceLoader::AcquireHttpClient()
{
    {
        std::lock_guard lock(FHttpClientLock);
        if (!FIdleHttpClients.empty()) {
            TClient* client = FIdleHttpClients.back();
            FIdleHttpClients.pop_back();
            return client;
        }
    }
    auto client = std::make_unique<TClient>();
    client->Handle = curl_easy_init();
    if (!client->Handle)
        throw EBrowserFetchError("Der HTTP-Client kann nicht angelegt werden.");
    ++FLiveClients;
    return client.release();
}

// Pools up to MaxIdleClients handles and closes a surplus one after the lock is gone. FLiveClients
// counts pooled and borrowed handles alike, so putting a handle into the pool leaves it unchanged.
void THtmlBrowserResourceLoader::ReleaseHttpClient(TClient* AClient)
{
    if (!AClient)
        return;
    {
        std::lock_guard lock(FHttpClientLock);
        if (static_cast<int32_t>(FIdleHttpClients.size()) < MaxIdleClients) {
            FIdleHttpClients.push_back(AClient);
            return;
        }
    }
    curl_easy_cleanup(AClient->Handle);
    delete AClient;
    --FLiveClients;
}

// Sends the request and follows redirects itself, one curl transfer per hop. True means a final
// response arrived, whatever its status; false means the URL, the tracker, the size limit or the
// hop limit stopped it; a network or TLS failure throws. AResponse and ABody describe the last hop
// alone. ACookiesReceived is set but not reset here, so it covers the earlier hops too and holds
// even when an exception leaves the call.
bool THtmlBrowserResourceLoader::PerformRequest(TClient& AClient, const TRequest& ARequest, THtmlBrowserRedirectTracker& ATracker,
    THtmlBrowserResponseHeaders& AResponse, std::string* ABody, THtmlBrowserResponseCapture* ACapture, bool& ACookiesReceived)
{
    CURL* curl = AClient.Handle;
    std::string url = ARequest.Url;
    std::string method = ARequest.Method.empty() ? "GET" : ARequest.Method;
    for (int32_t hop = 0;; ++hop) {
        if (!IsHttpUrl(url))
            return false;
        if (ABody)
            ABody->clear();
        AResponse = {};
        TTransfer transfer;
        transfer.Tracker = &ATracker;
        transfer.Body = ABody;
        transfer.Capture = ACapture;
        transfer.Response = &AResponse;

        // Every option anew: a pooled handle keeps only its connections and caches.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // curl must not use signals for its timeouts, since they do not suit a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects stay off in curl so that each hop passes the tracker, gets the cookies of its
        // own URL and has its Set-Cookie headers stored under that URL.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        if (method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // curl does not copy this buffer, so ARequest has to outlive the transfer. The size is
            // given separately, which lets a body with NUL bytes go out whole.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ARequest.Body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ARequest.Body.size()));
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeoutMs));
        // Less than 1 byte per second for StallTimeoutSeconds ends the transfer. No limit is set
        // on the total time, so a slow but steady download can run to its end.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(StallTimeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_USERAGENT, BrowserUserAgent);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, AClient.ErrorBuffer);
        curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        // Lets curl refuse a declared length above the limit before the body flows; a body without
        // a declared length is watched by OnBody through the tracker.
        if (ARequest.MaxBytes > 0)
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ARequest.MaxBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        // A CA bundle given to this loader takes precedence over the process-wide policy. Clearing
        // CAPATH keeps curl's default certificate folder from adding further authorities.
        if (!FCaBundle.empty()) {
            curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(curl, CURLOPT_CAINFO, FCaBundle.c_str());
            curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        } else {
            std::lock_guard lock(GTlsPolicyLock);
            if (GTlsPolicy) {
                GTlsPolicy(curl);
            } else {
                curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
                curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
                curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            }
        }

        // The cookies of this hop's URL only: a redirect to another site carries none of
        // the first site's.
        const std::string cookie = FCookieJar.CookieHeaderFor(url, Now());
        // These go out on each hop, Accept and the conditional headers included. Content-Type and
        // Expect depend on the current method, so they drop out once a POST has become a GET.
        std::vector<std::string> lines = ARequest.Headers;
        if (method == "POST" && !ARequest.ContentType.empty())
            lines.push_back("Content-Type: " + ARequest.ContentType);
        // No "Expect: 100-continue" round trip for a form body.
        if (method == "POST")
            lines.push_back("Expect:");
        lines.push_back(std::string("Accept-Language: ") + BrowserAcceptLanguage);
        lines.push_back(std::string("Accept-Encoding: ") + BrowserAcceptEncoding);
        if (!cookie.empty())
            lines.push_back("Cookie: " + cookie);
        curl_slist* headers = nullptr;
        for (const std::string& line : lines)
            headers = curl_slist_append(headers, line.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        AClient.ErrorBuffer[0] = '\0';
        const CURLcode code = curl_easy_perform(curl);
        // curl keeps the pointer to the list, so the handle lets go of it before the list is
        // freed.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);

        // Cookies count from every response that arrived, redirects included.
        if (AResponse.StatusCode > 0)
            for (const std::string& value : AResponse.Values("Set-Cookie"))
                if (FCookieJar.SetCookieFromHeader(url, value, Now()))
                    ACookiesReceived = true;

        // Comes before the result code: the callback's refusal shows up there as a mere write
        // error, while the caller needs the exception that caused it.
        if (transfer.Error)
            std::rethrow_exception(transfer.Error);
        if (code != CURLE_OK) {
            // A stop by the tracker or by the size limit is an ordinary false. The remaining codes
            // are transport failures and carry curl's detailed text if it wrote one, else the
            // general text of the code.
            if (transfer.Aborted || code == CURLE_FILESIZE_EXCEEDED || code == CURLE_ABORTED_BY_CALLBACK)
                return false;
            std::string detail = AClient.ErrorBuffer[0] ? AClient.ErrorBuffer : curl_easy_strerror(code);
            throw EBrowserFetchError(Core::FormatMessage("Abruf von %s fehlgeschlagen: %s", {url, detail}));
        }
        const int32_t status = AResponse.StatusCode;
        const bool isRedirect = TTransfer::IsRedirectStatus(status);
        const std::string location = AResponse.Value("Location");
        // A redirect status without Location counts as final. OnBody has dropped its body, and the
        // callers reject it because it is not a 2xx status.
        if (!isRedirect || location.empty())
            return true;
        // Tested after the response, so with a MaxRedirects of 3 three redirects would be followed
        // by four requests, and a redirect in the fourth response would fail the fetch.
        if (hop == MaxRedirects)
            return false;
        if (!ATracker.Redirect(url, location))
            return false;
        const std::string next = ResolveBrowserRedirectUrl(url, location);
        if (next.empty() || !IsHttpUrl(next))
            return false;
        // RFC 9110 §15.4: 301, 302 and 303 turn a POST into a GET without body.
        if (method == "POST" && status != 307 && status != 308)
            method = "GET";
        url = next;
    }
}

// Sends the validators of a stale entry, so the server can answer 304 instead of repeating the
// body. The callers use it only for an entry that fits the request. With neither validator the
// request stays a plain GET.
void THtmlBrowserResourceLoader::AddConditionalHeaders(TRequest& ARequest, const THtmlBrowserBinaryResource& ACached)
{
    if (!Core::Trim(ACached.ETag).empty())
        ARequest.Headers.push_back("If-None-Match: " + ACached.ETag);
    if (!Core::Trim(ACached.LastModified).empty())
        ARequest.Headers.push_back("If-Modified-Since: " + ACached.LastModified);
}

// Wraps PerformRequest so that the handle returns to the pool and received cookies are saved on
// success and failure alike. An error after a cancel or after passing the size limit is taken as a
// result of that stop and becomes false; other exceptions pass on.
bool THtmlBrowserResourceLoader::RunTransfer(const TRequest& ARequest, THtmlBrowserRedirectTracker& ATracker,
    THtmlBrowserResponseHeaders& AResponse, std::string* ABody, THtmlBrowserResponseCapture* ACapture,
    const THtmlBrowserCancelQuery& AShouldCancel)
{
    TClient* client = AcquireHttpClient();
    bool cookiesReceived = false;
    bool completed = false;
    try {
        completed = PerformRequest(*client, ARequest, ATracker, AResponse, ABody, ACapture, cookiesReceived);
    } catch (...) {
        ReleaseHttpClient(client);
        PersistCookiesAfterResponse(cookiesReceived);
        if (ATracker.ResponseTooLarge() || IsCancelRequested(AShouldCancel))
            return false;
        throw;
    }
    ReleaseHttpClient(client);
    PersistCookiesAfterResponse(cookiesReceived);
    return completed && !ATracker.ResponseTooLarge() && !IsCancelRequested(AShouldCancel);
}

// Looks in the cache, then on the local disk, then on the network. The outputs are cleared before
// AUrl is read, so AUrl must not be a view of one of them. Empty content also counts as failure,
// and a failed request leaves an existing cache entry in place.
bool THtmlBrowserResourceLoader::FetchBytes(std::string_view AUrl, std::string& ABytes, std::string& AFinalUrl,
    std::string& AMimeType, THtmlBrowserResourceKind AKind, std::string_view AAcceptHeader,
    const THtmlBrowserCancelQuery& AShouldCancel, THtmlBrowserLocalFiles ALocalFiles)
{
    ABytes.clear();
    AFinalUrl.clear();
    AMimeType.clear();
    if (IsCancelRequested(AShouldCancel))
        return false;
    const std::string url(Core::Trim(AUrl));
    if (!IsFetchableUrl(url, AKind, ALocalFiles))
        return false;
    const std::string accept = Core::Trim(AAcceptHeader).empty() ? DefaultAcceptHeader(AKind) : Core::TrimCopy(AAcceptHeader);
    // Kind and Accept value are part of the key, so one URL asked for as a stylesheet and as an
    // image has two entries.
    const std::string key = BuildResourceCacheKey(url, AKind, accept);
    const int64_t maxBytes = MaxResponseBytes(AKind);

    THtmlBrowserBinaryResource cached;
    bool usable = false;
    if (FCache.TryGet(key, cached)) {
        if (Core::Trim(cached.Vary).empty()) {
            usable = true;
        } else {
            // An entry with Vary fits only if the request headers it names have the same values
            // again. The cookie is looked up for the URL the entry finally came from, then the
            // signature is built anew and compared with the stored one.
            const std::string cookieUrl = Core::Trim(cached.FinalUrl).empty() ? url : cached.FinalUrl;
            const std::string cookie = Core::TrimCopy(FCookieJar.CookieHeaderFor(cookieUrl, Now()));
            usable = BuildVaryRequestSignature(cached.Vary, accept, cookie) == cached.VaryRequestSignature;
        }
        // A local entry came from a file this call may not read.
        if (cached.IsLocal && ALocalFiles == hblfRefused)
            usable = false;
    }
    // A usable but stale entry is not lost: its bytes stay in this copy for the 304 case below,
    // even if the cache evicts the entry during the transfer.
    if (usable && IsResourceFresh(cached, Now())) {
        if (IsCancelRequested(AShouldCancel))
            return false;
        ABytes = cached.Bytes;
        AFinalUrl = cached.FinalUrl;
        AMimeType = cached.MimeType;
        return !ABytes.empty();
    }

    std::string localPath;
    if (ALocalFiles == hblfAllowed && ResolveLocalFilePath(url, localPath)) {
        if (IsCancelRequested(AShouldCancel))
            return false;
        THtmlBrowserBinaryResource entry;
        if (ReadLocalFile(localPath, maxBytes, entry.Bytes) != lrrRead)
            return false;
        if (IsCancelRequested(AShouldCancel))
            return false;
        // The URL is kept as asked for, while the MIME type follows the extension of the resolved
        // path, where escapes and query are already gone.
        entry.FinalUrl = url;
        entry.MimeType = MimeTypeFromExtension(localPath);
        entry.IsLocal = true;
        FCache.Store(key, entry);
        ABytes = std::move(entry.Bytes);
        AFinalUrl = entry.FinalUrl;
        AMimeType = entry.MimeType;
        return !ABytes.empty();
    }
    // A local URL that led to no regular file ends here, since the rest speaks HTTP.
    if (!IsHttpUrl(url))
        return false;

    THtmlBrowserRedirectTracker tracker(url, AShouldCancel, maxBytes);
    // Read before the transfer, as Set-Cookie headers in the responses may change the jar. This
    // value goes into the Vary signature of the stored entry.
    const std::string cookie = FCookieJar.CookieHeaderFor(url, Now());
    TRequest request {url, "GET", {}, {}, {"Accept: " + accept}, maxBytes};
    if (usable)
        AddConditionalHeaders(request, cached);
    THtmlBrowserResponseHeaders response;
    std::string body;
    if (!RunTransfer(request, tracker, response, &body, nullptr, AShouldCancel))
        return false;

    const std::string mimeType = MediaTypeOf(response.Value("Content-Type"));
    // 304 carries no body, so it is an answer only if there is a usable entry whose bytes can be
    // served. The headers it does carry are merged into that entry and renew its lifetime.
    if (response.StatusCode == 304) {
        if (!usable || cached.Bytes.empty())
            return false;
        if (!Core::Trim(tracker.FinalUrl()).empty())
            cached.FinalUrl = tracker.FinalUrl();
        if (!mimeType.empty())
            cached.MimeType = mimeType;
        // When the merged headers forbid caching the entry goes, but this call still delivers the
        // bytes.
        if (UpdateCacheMetadata(cached, response, hbmmMerge, accept, cookie, Now()))
            FCache.Store(key, cached);
        else
            FCache.Remove(key);
        ABytes = cached.Bytes;
        AFinalUrl = cached.FinalUrl;
        AMimeType = cached.MimeType;
        return !ABytes.empty();
    }
    if (response.StatusCode < 200 || response.StatusCode > 299 || body.empty())
        return false;
    THtmlBrowserBinaryResource entry;
    entry.Bytes = std::move(body);
    entry.FinalUrl = tracker.FinalUrl();
    entry.MimeType = mimeType;
    entry.StatusCode = response.StatusCode;
    // A response that may not be kept also removes what an earlier one stored under the key, so no
    // outdated copy is found later.
    if (UpdateCacheMetadata(entry, response, hbmmReplace, accept, cookie, Now()))
        FCache.Store(key, entry);
    else
        FCache.Remove(key);
    ABytes = std::move(entry.Bytes);
    AFinalUrl = std::move(entry.FinalUrl);
    AMimeType = std::move(entry.MimeType);
    return true;
}

// The empty view passed for the Accept header selects the default of AKind. AText is empty
// whenever the result is false, including the case that nothing is left after SanitizeUtf8.
bool THtmlBrowserResourceLoader::FetchText(std::string_view AUrl, std::string& AText, THtmlBrowserResourceKind AKind,
    const THtmlBrowserCancelQuery& AShouldCancel, THtmlBrowserLocalFiles ALocalFiles)
{
    AText.clear();
    std::string bytes, finalUrl, mimeType;
    if (!FetchBytes(AUrl, bytes, finalUrl, mimeType, AKind, {}, AShouldCancel, ALocalFiles))
        return false;
    AText = Core::SanitizeUtf8(bytes);
    return !AText.empty();
}

// Works like FetchText for a document but also reports the URL after redirects, or the trimmed
// request URL if none was recorded. AFinalUrl stays empty on failure, and AUrl must not be a view
// of either output.
bool THtmlBrowserResourceLoader::FetchDocument(std::string_view AUrl, std::string& AText, std::string& AFinalUrl,
    const THtmlBrowserCancelQuery& AShouldCancel, THtmlBrowserLocalFiles ALocalFiles)
{
    AText.clear();
    AFinalUrl.clear();
    std::string bytes, finalUrl, mimeType;
    if (!FetchBytes(AUrl, bytes, finalUrl, mimeType, hbrkDocument, {}, AShouldCancel, ALocalFiles))
        return false;
    AText = Core::SanitizeUtf8(bytes);
    if (AText.empty())
        return false;
    AFinalUrl = Core::Trim(finalUrl).empty() ? Core::TrimCopy(AUrl) : finalUrl;
    return true;
}

void THtmlBrowserResourceLoader::ClearCache() { FCache.Clear(); }

std::string THtmlBrowserResourceLoader::CookieStoragePath() const
{
    std::lock_guard lock(FCookiePersistenceLock);
    return FCookieStoragePath;
}

// Switches the cookie file; an empty path turns persistence off. The cookies in memory belong to
// the old setting, so they are dropped before the new file is loaded. Calling again with the same
// path keeps them.
void THtmlBrowserResourceLoader::ConfigurePersistentCookies(std::string_view AStoragePath)
{
    const std::string_view trimmed = Core::Trim(AStoragePath);
    std::string path;
    if (!trimmed.empty()) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(std::string(trimmed), error);
        path = error ? std::string(trimmed) : full.lexically_normal().string();
    }
    std::lock_guard lock(FCookiePersistenceLock);
    // Paths compare exactly: two names that differ in letter case are two files here.
    if (path == FCookieStoragePath)
        return;
    FCookieJar.Clear();
    FCookieStoragePath = path;
    // Cleared before loading, so that a file that cannot be loaded leaves no baseline of the old
    // path behind.
    FLastPersistentCookieState.clear();
    if (!path.empty())
        LoadPersistentCookies();
    else
        FLastPersistentCookieState = BuildPersistentCookieState({}, Now());
}

// Empties the jar and the file together. The save is forced, so the file is rewritten whatever was
// saved last. The baseline is cleared beforehand, so after a failed write the old one is not taken
// for the content of the file.
void THtmlBrowserResourceLoader::ClearCookies()
{
    std::lock_guard lock(FCookiePersistenceLock);
    FCookieJar.Clear();
    const std::string state = BuildPersistentCookieState({}, Now());
    FLastPersistentCookieState.clear();
    if (!FCookieStoragePath.empty())
        SavePersistentCookies(true);
    else
        FLastPersistentCookieState = state;
}

// Runs after each transfer, when the handle is already released. Without new cookies it returns
// before taking the lock, so such fetches do not wait for a cookie file being written.
void THtmlBrowserResourceLoader::PersistCookiesAfterResponse(bool ACookiesReceived)
{
    if (!ACookiesReceived)
        return;
    std::lock_guard lock(FCookiePersistenceLock);
    SavePersistentCookies(false);
}

// The caller holds FCookiePersistenceLock. A missing file is a normal first start and counts as
// success. An empty, oversized or unparsable one returns false with the jar unchanged, as parsing
// ends before the first cookie is added.
bool THtmlBrowserResourceLoader::LoadPersistentCookies()
{
    const TDateTime now = Now();
    struct stat info {};
    if (FCookieStoragePath.empty() || ::stat(FCookieStoragePath.c_str(), &info) != 0) {
        FLastPersistentCookieState = BuildPersistentCookieState(FCookieJar.Cookies(now), now);
        return true;
    }
    if (!S_ISREG(info.st_mode) || info.st_size == 0 || static_cast<uint64_t>(info.st_size) > MaxCookieFileBytes)
        return false;
    std::string text;
    std::vector<THtmlBrowserCookie> cookies;
    if (!ResourceFiles::ReadRegularFile(FCookieStoragePath, MaxCookieFileBytes, text) || !ParsePersistentCookieState(text, cookies, now))
        return false;
    for (THtmlBrowserCookie& cookie : cookies) {
        const std::string bare = Core::TrimCopy(cookie.Domain.substr(cookie.Domain.find_first_not_of('.')));
        const std::string origin = (cookie.Secure ? "https://" : "http://") + bare + "/";
        FCookieJar.AddCookie(origin, std::move(cookie), now);
    }
    // Kept without the byte order mark, the form in which SavePersistentCookies compares.
    FLastPersistentCookieState = std::string(WithoutBom(text));
    return true;
}

// The caller holds FCookiePersistenceLock. Unless forced, an unchanged state returns true without
// touching the disk. Otherwise the state goes into a new file, which replaces the target by rename
// and is read back. A failure before the rename leaves the old cookie file as it was.
bool THtmlBrowserResourceLoader::SavePersistentCookies(bool AForce)
{
    if (FCookieStoragePath.empty())
        return false;
    const TDateTime now = Now();
    const std::string state = BuildPersistentCookieState(FCookieJar.Cookies(now), now);
    if (!AForce && state == FLastPersistentCookieState)
        return true;
    if (state.size() > MaxCookieFileBytes)
        return false;
    const std::filesystem::path target(FCookieStoragePath);
    std::string temporary;
    bool saved = false;
    try {
        std::error_code error;
        // The error is not examined: if the folder is really absent, writing the temporary file
        // fails and ends the save.
        std::filesystem::create_directories(target.parent_path(), error);
        const std::string content = "\xEF\xBB\xBF" + state;
        bool ok = false;
        for (int attempt = 0; attempt < 8 && !ok; ++attempt) {
            // The temporary file lies in the target's folder, because rename works within one file
            // system.
            temporary = (target.parent_path() / (ResourceFiles::RandomNameCharacters(8) + "." + ResourceFiles::RandomNameCharacters(3))).string();
            ok = ResourceFiles::WriteNewPrivateFile(temporary, content);
            // EEXIST means the name belongs to another file. It is forgotten, so the unlink at the
            // end cannot hit that file, and a new name is drawn, with 8 tries in all. Other errors
            // end the tries and keep the name for removal.
            if (!ok && errno == EEXIST)
                temporary.clear();
            else if (!ok)
                break;
        }
        if (ok) {
            // A backup left by an interrupted save of older versions goes first; rename
            // replaces the file in one step, so no backup is needed any more.
            std::filesystem::remove(target.string() + ".bak", error);
            ok = ::rename(temporary.c_str(), target.c_str()) == 0;
            if (ok)
                temporary.clear();
        }
        std::string readBack;
        // Three bytes above the limit make room for the byte order mark. The baseline moves on
        // only if the file reads back equal, so after a mismatch a later call with new cookies
        // writes again.
        if (ok && ResourceFiles::ReadRegularFile(target.string(), MaxCookieFileBytes + 3, readBack) && WithoutBom(readBack) == state) {
            FLastPersistentCookieState = state;
            saved = true;
        }
    } catch (const std::exception&) {
        saved = false;
    }
    // The name is still set if writing or renaming failed; a partly written file is removed here.
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    return saved;
}

std::string NormalizeMimeType(std::string_view AMimeType) { return MediaTypeOf(AMimeType); }

// Decides what a navigation shows instead of saving. The names outside "text/" are compared whole,
// so "image/svg+xml" is not text-like although it is XML.
bool IsTextLikeMimeType(std::string_view AMimeType)
{
    const std::string type = NormalizeMimeType(AMimeType);
    if (type.starts_with("text/"))
        return true;
    for (const char* textual : {"application/xhtml+xml", "application/xml", "application/json", "application/ld+json",
             "application/javascript", "application/ecmascript"})
        if (type == textual)
            return true;
    return false;
}

// The part before the first semicolon decides: "Attachment; filename=a.pdf" is true, "inline" and
// an empty header are false.
bool IsAttachmentDisposition(std::string_view AContentDisposition)
{
    const std::string_view value = Core::Trim(AContentDisposition);
    return Core::AsciiEqualsIgnoreCase(Core::Trim(value.substr(0, value.find(';'))), "attachment");
}

// Searches the first 1024 bytes for one of a few HTML openings, which may follow white space and a
// byte order mark but no other text. A plain note that mentions a tag in its second sentence is
// therefore not HTML.
bool LooksLikeHtml(std::string_view ABytes)
{
    if (ABytes.empty())
        return false;
    std::string text = Core::SanitizeUtf8(std::string(Core::LeftCodePoints(ABytes.substr(0, 1024), 1024)));
    text = Core::AsciiLowerCase(Core::Trim(text));
    // White space may also follow the mark, hence the second trim.
    if (text.starts_with("\xEF\xBB\xBF"))
        text = Core::TrimCopy(text.substr(3));
    for (const char* start : {"<!doctype html", "<html", "<head", "<body", "<!--"})
        if (text.starts_with(start))
            return true;
    return false;
}

// HTML and XHTML pass through, other text is shown inside a preformatted block. A given type wins
// over the content: HTML source sent as "text/plain" appears as source. Only without a type do the
// bytes decide.
std::string BytesToDocumentHtml(std::string_view ABytes, std::string_view AMimeType)
{
    const std::string text = Core::SanitizeUtf8(ABytes);
    const std::string type = NormalizeMimeType(AMimeType);
    if (type == "text/html" || type == "application/xhtml+xml" || (type.empty() && LooksLikeHtml(ABytes)))
        return text;
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                       "<pre style=\"white-space:pre-wrap;overflow-wrap:anywhere\">";
    html.reserve(html.size() + text.size() + 32);
    // These four characters could otherwise be read as markup. They are ASCII and do not occur
    // inside multi-byte UTF-8 characters, so the text can be walked byte by byte.
    for (char c : text) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        default: html += c;
        }
    }
    return html + "</pre></body></html>";
}

namespace {

// FetchBytes stores documents under the same key whatever their type, so a hit may be an
// attachment or binary data. Such an entry is passed over and the navigation asks the network.
bool IsCachedDocument(const THtmlBrowserBinaryResource& ARecord)
{
    if (IsAttachmentDisposition(ARecord.ContentDisposition))
        return false;
    if (IsTextLikeMimeType(ARecord.MimeType))
        return true;
    return NormalizeMimeType(ARecord.MimeType).empty() && LooksLikeHtml(ARecord.Bytes);
}

// Serves fresh, revalidated and newly received documents, so a navigation reports the same fields
// whether the page came from the cache or the network.
void FillNavigationDocument(const THtmlBrowserBinaryResource& ARecord, const std::string& AUrl,
    THtmlBrowserNavigationResourceResult& AResult)
{
    AResult.Kind = hbnrkDocument;
    AResult.Html = BytesToDocumentHtml(ARecord.Bytes, ARecord.MimeType);
    AResult.FinalUrl = Core::Trim(ARecord.FinalUrl).empty() ? AUrl : Core::TrimCopy(ARecord.FinalUrl);
    AResult.MimeType = NormalizeMimeType(ARecord.MimeType);
    AResult.StatusCode = ARecord.StatusCode;
}

// Returns -1 for a missing or non-regular file. No received size equals that, so the comparison
// after a download fails for a vanished file.
int64_t FileSizeOnDisk(const std::string& APath)
{
    struct stat info {};
    return ::stat(APath.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : -1;
}

std::string FullFolder(std::string_view AFolder)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(std::string(Core::Trim(AFolder)), error);
    std::string folder = error ? std::string(Core::Trim(AFolder)) : full.lexically_normal().string();
    // The root keeps its slash: "/tmp/a/../b/" ends as "/tmp/b", while "/" stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}

// Serves a page visit or a form post whose answer may be a page or a file. As this is unknown
// beforehand, the body is captured under the larger of the two limits; status, Content-Disposition
// and MIME type then decide. True stands for a document, a finished download or a 204 or 205
// answer with neither, which the caller tells apart by AResult.
bool THtmlBrowserResourceLoader::FetchNavigationRequest(std::string_view AUrl, std::string_view ADownloadDirectory,
    std::string_view AMethod, std::string_view AContentType, std::string_view ABody, THtmlBrowserNavigationResourceResult& AResult,
    int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes, const THtmlBrowserCancelQuery& AShouldCancel)
{
    AResult = {};
    const std::string url(Core::Trim(AUrl));
    std::string method = Core::AsciiUpperCase(Core::Trim(AMethod));
    if (method.empty())
        method = "GET";
    // The download folder must be named even for a page, because the capture is set up with it
    // before the type is known.
    if (!IsHttpUrl(url) || Core::Trim(ADownloadDirectory).empty() || (method != "GET" && method != "POST") || AMaxDocumentBytes <= 0
        || AMaxDownloadBytes <= 0 || IsCancelRequested(AShouldCancel))
        return false;
    const std::string accept = DefaultAcceptHeader(hbrkDocument);
    const std::string key = BuildResourceCacheKey(url, hbrkDocument, accept);
    THtmlBrowserBinaryResource cached;
    bool usable = false;
    if (method == "GET" && FCache.TryGet(key, cached) && IsCachedDocument(cached)) {
        if (Core::Trim(cached.Vary).empty()) {
            usable = true;
        } else {
            const std::string cookieUrl = Core::Trim(cached.FinalUrl).empty() ? url : cached.FinalUrl;
            usable = BuildVaryRequestSignature(cached.Vary, accept, Core::TrimCopy(FCookieJar.CookieHeaderFor(cookieUrl, Now())))
                == cached.VaryRequestSignature;
        }
    }
    if (usable && IsResourceFresh(cached, Now())) {
        if (IsCancelRequested(AShouldCancel))
            return false;
        FillNavigationDocument(cached, url, AResult);
        return !AResult.Html.empty();
    }

    const std::string directory = FullFolder(ADownloadDirectory);
    THtmlBrowserRedirectTracker tracker(url, AShouldCancel, std::max(AMaxDocumentBytes, AMaxDownloadBytes));
    // The threshold is 1 MiB here, against 0 in DownloadToDirectory, where the body goes straight
    // into a file.
    THtmlBrowserResponseCapture capture(directory, 1048576);
    const std::string cookie = FCookieJar.CookieHeaderFor(url, Now());
    TRequest request {url, method, Core::TrimCopy(AContentType), std::string(ABody), {"Accept: " + accept},
        std::max(AMaxDocumentBytes, AMaxDownloadBytes)};
    if (usable)
        AddConditionalHeaders(request, cached);
    THtmlBrowserResponseHeaders response;
    if (!RunTransfer(request, tracker, response, nullptr, &capture, AShouldCancel))
        return false;

    const std::string finalUrl = Core::Trim(tracker.FinalUrl()).empty() ? url : Core::TrimCopy(tracker.FinalUrl());
    const std::string disposition = response.Value("Content-Disposition");
    // An overlong header is refused before it is searched for a disposition or a file name.
    if (disposition.size() > 8192)
        return false;
    if (method == "GET" && response.StatusCode == 304) {
        if (!usable || cached.Bytes.empty())
            return false;
        cached.FinalUrl = finalUrl;
        if (const std::string type = MediaTypeOf(response.Value("Content-Type")); !type.empty())
            cached.MimeType = type;
        if (UpdateCacheMetadata(cached, response, hbmmMerge, accept, cookie, Now()))
            FCache.Store(key, cached);
        else
            FCache.Remove(key);
        FillNavigationDocument(cached, url, AResult);
        return !AResult.Html.empty();
    }
    AResult.FinalUrl = finalUrl;
    AResult.MimeType = NormalizeMimeType(response.Value("Content-Type"));
    AResult.StatusCode = response.StatusCode;
    // These statuses announce that there is no content, so the call succeeds with neither Html nor
    // Download filled in.
    if (response.StatusCode == 204 || response.StatusCode == 205)
        return true;
    if (response.StatusCode < 200 || response.StatusCode > 299 || capture.Size() <= 0)
        return false;

    bool isDocument = !IsAttachmentDisposition(disposition) && IsTextLikeMimeType(AResult.MimeType);
    std::string body;
    bool bodyRead = false;
    // Just an untyped body is judged by its content. The size is tested first, since a body over
    // the document limit may still be saved as a download.
    if (!isDocument && AResult.MimeType.empty() && capture.Size() <= AMaxDocumentBytes) {
        bodyRead = capture.ReadBytes(AMaxDocumentBytes, body);
        isDocument = bodyRead && LooksLikeHtml(body);
    }
    if (isDocument) {
        // A document over its limit fails; it never turns into a download.
        if (!bodyRead && !capture.ReadBytes(AMaxDocumentBytes, body))
            return false;
        THtmlBrowserBinaryResource record;
        record.Bytes = std::move(body);
        record.FinalUrl = finalUrl;
        record.MimeType = AResult.MimeType;
        record.StatusCode = response.StatusCode;
        // The answer to a POST depends on the body sent, which the cache key does not contain, so
        // it is neither stored nor allowed to remove an entry.
        if (method == "GET") {
            if (UpdateCacheMetadata(record, response, hbmmReplace, accept, cookie, Now()))
                FCache.Store(key, record);
            else
                FCache.Remove(key);
        }
        FillNavigationDocument(record, url, AResult);
        return !AResult.Html.empty();
    }
    if (capture.Size() > AMaxDownloadBytes)
        return false;
    // The name comes from Content-Disposition if there is one, else from the final URL, with
    // "download" as the last resort. A header name also goes through ChooseDownloadFileName before
    // it becomes part of a path.
    const std::string urlName = ChooseDownloadFileName(FileNameFromUrl(finalUrl), "download");
    std::string name;
    if (!TryGetContentDispositionFileName(disposition, name))
        name = urlName;
    name = ChooseDownloadFileName(name, urlName);
    // Taken before the file is moved, for comparison with the size found on disk afterwards.
    const int64_t size = capture.Size();
    const std::string temporary = capture.PrepareFileForCommit();
    // The capture is told to let go of the file after the move; if the move throws, the file still
    // belongs to the capture.
    const std::string target = MoveToUniqueDownloadTarget(temporary, directory, name);
    capture.DetachCommittedFile();
    // The probe runs between the move and the size test, so a change it makes to the file's size
    // is noticed.
    if (FDownloadCommitProbe)
        FDownloadCommitProbe(target);
    AResult.Kind = hbnrkDownload;
    AResult.Download = {std::filesystem::path(target).filename().string(), target, finalUrl, AResult.MimeType, FileSizeOnDisk(target),
        response.StatusCode};
    // A differing size or a late cancel takes the file away again and empties the download part of
    // the result, so the caller is not pointed to a removed file.
    if (AResult.Download.Size != size || IsCancelRequested(AShouldCancel)) {
        ::unlink(target.c_str());
        AResult.Kind = hbnrkNone;
        AResult.Download = {};
        return false;
    }
    return true;
}

bool THtmlBrowserResourceLoader::FetchNavigationOrDownload(std::string_view AUrl, std::string_view ADownloadDirectory,
    THtmlBrowserNavigationResourceResult& AResult, int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes,
    const THtmlBrowserCancelQuery& AShouldCancel)
{
    return FetchNavigationRequest(AUrl, ADownloadDirectory, "GET", {}, {}, AResult, AMaxDocumentBytes, AMaxDownloadBytes, AShouldCancel);
}

// Saves the content whatever its type and creates the folder if need be. The cache is neither read
// nor written, and "data:" URLs are decoded without a transfer. ADownload counts only when the
// result is true, as its fields are filled in step by step.
bool THtmlBrowserResourceLoader::DownloadToDirectory(std::string_view AUrl, std::string_view ADirectory,
    THtmlBrowserDownloadResult& ADownload, int64_t AMaxBytes, std::string_view AFallbackFileName,
    const THtmlBrowserCancelQuery& AShouldCancel)
{
    ADownload = {};
    const std::string url(Core::Trim(AUrl));
    if (url.empty() || Core::Trim(ADirectory).empty() || AMaxBytes <= 0 || IsCancelRequested(AShouldCancel))
        return false;
    const bool isData = Core::AsciiStartsWithIgnoreCase(url, "data:");
    if (!isData && !IsHttpUrl(url))
        return false;
    const std::string directory = FullFolder(ADirectory);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        throw EBrowserDownloadError(Core::FormatMessage("Der Ordner %s kann nicht angelegt werden: %s", {directory, error.message()}));
    // Threshold 0: the body goes straight into the hidden temporary file.
    THtmlBrowserResponseCapture capture(directory, 0);
    std::string name;
    if (isData) {
        std::string bytes, mimeType;
        if (!TryDecodeDataUrl(url, AMaxBytes, bytes, mimeType) || IsCancelRequested(AShouldCancel))
            return false;
        // Decoded bytes enter the capture like a received body, so the commit below serves both
        // sources.
        capture.ReceiveData(bytes.data(), bytes.size());
        ADownload.FinalUrl = url;
        ADownload.MimeType = mimeType;
        ADownload.Size = static_cast<int64_t>(bytes.size());
        ADownload.StatusCode = 200;
        name = ChooseDownloadFileName(AFallbackFileName, "download");
    } else {
        THtmlBrowserRedirectTracker tracker(url, AShouldCancel, AMaxBytes);
        THtmlBrowserResponseHeaders response;
        if (!RunTransfer({url, "GET", {}, {}, {"Accept: */*"}, AMaxBytes}, tracker, response, nullptr, &capture, AShouldCancel)
            || response.StatusCode < 200 || response.StatusCode > 299 || capture.Size() > AMaxBytes)
            return false;
        ADownload.Size = capture.Size();
        ADownload.StatusCode = response.StatusCode;
        ADownload.FinalUrl = Core::Trim(tracker.FinalUrl()).empty() ? url : Core::TrimCopy(tracker.FinalUrl());
        ADownload.MimeType = MediaTypeOf(response.Value("Content-Type"));
        const std::string urlName = ChooseDownloadFileName(FileNameFromUrl(ADownload.FinalUrl), "download");
        // A name sent by the server comes first, then AFallbackFileName, then the name taken from
        // the URL.
        if (!TryGetContentDispositionFileName(response.Value("Content-Disposition"), name))
            name = Core::Trim(AFallbackFileName).empty() ? urlName : ChooseDownloadFileName(AFallbackFileName, urlName);
        name = ChooseDownloadFileName(name, urlName);
    }
    // The last point at which a cancel counts here; from now on the file is committed.
    if (IsCancelRequested(AShouldCancel))
        return false;
    const std::string temporary = capture.PrepareFileForCommit();
    const std::string target = MoveToUniqueDownloadTarget(temporary, directory, name);
    capture.DetachCommittedFile();
    if (FDownloadCommitProbe)
        FDownloadCommitProbe(target);
    ADownload.FullPath = target;
    ADownload.FileName = std::filesystem::path(target).filename().string();
    // A saved file of another size than received is no download: it goes, so a finished
    // download leaves exactly one complete file or none.
    if (FileSizeOnDisk(target) != ADownload.Size) {
        ::unlink(target.c_str());
        ADownload = {};
        return false;
    }
    return true;
}

// The loader shared by the whole process, built on first use, which C++ guards against
// simultaneous calls. Its cache holds up to 256 entries and 64 MiB, so the bytes of two images of
// the full 32 MiB already reach the byte limit.
THtmlBrowserResourceLoader& GetBrowserResourceLoader()
{
    static THtmlBrowserResourceLoader loader(256, 67108864);
    return loader;
}

}
