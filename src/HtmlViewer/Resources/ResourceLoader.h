#pragma once

// The one road by which the HTML engine fetches what a document refers to: images,
// stylesheets, fonts, other text and whole documents, over http and https (libcurl) and
// from local files. One instance serves the process (GetBrowserResourceLoader).
//
// - Memory cache with HTTP freshness and conditional revalidation (ResourceCache.h).
// - One cookie jar (CookieJar.h): RFC 6265 matching with the public-suffix list, so a
//   cookie set by one site never goes to another. It stays in memory unless
//   ConfigurePersistentCookies names a file.
// - Redirects are followed by the loader itself, at most MaxRedirects hops, http and https
//   targets only; each hop sends its own cookies and stores the cookies it receives.
// - Every body has a byte cap per kind (MaxResponseBytes); a larger one gives false and is
//   not cached. Local files must be regular files within the same cap, and "file://" URLs
//   must name this machine (no host or "localhost").
// - TLS: peer and host verified, TLS 1.2 at least. The program installs its one TLS policy
//   with SetBrowserTlsPolicy; a loader made with a CA bundle trusts only that (tests).
// - Proxies: libcurl's environment variables (http_proxy, https_proxy, no_proxy) apply.
// - Time-outs: 15 s to connect (DNS and TLS included); 30 s without a byte ends a
//   transfer. There is no limit on the whole transfer.
// - Pool: handles (and their connections) are reused; at most MaxIdleClients stay idle,
//   the number in use at once is not limited.
//
// Failures are false; errors of the transfer itself (no connection, TLS refused, time-out)
// raise EBrowserFetchError unless cancellation was requested.

#include "Core/DateTime.h"
#include "Core/Exceptions.h"
#include "HtmlViewer/Resources/CookieJar.h"
#include "HtmlViewer/Resources/RedirectTracker.h"
#include "HtmlViewer/Resources/ResourceCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlBrowserResponseCapture;

class EBrowserFetchError : public Velmora::Core::EInvalidOperation {
public:
    using Velmora::Core::EInvalidOperation::EInvalidOperation;
};

// Whether a fetch may read local files. Fetches acting for the content of a mail pass
// hblfRefused: a message must not make the program read files of the machine.
enum THtmlBrowserLocalFiles : uint8_t { hblfAllowed, hblfRefused };

// Puts the program's TLS policy on a libcurl easy handle (CURL*).
using THtmlBrowserTlsPolicy = std::function<void(void* ACurlHandle)>;

// Installs the policy every loader without a CA bundle of its own applies to its handles;
// none restores the built-in one (TLS 1.2, peer and host verified, libcurl's CA bundle).
void SetBrowserTlsPolicy(THtmlBrowserTlsPolicy APolicy);

// The body cap of one response or local file of a kind.
int64_t MaxResponseBytes(THtmlBrowserResourceKind AKind);

// The media type of a Content-Type value: the text before ";", trimmed, lower case.
std::string MediaTypeOf(std::string_view AContentType);

// By the lower-cased extension of APath; empty for unknown extensions.
std::string MimeTypeFromExtension(std::string_view APath);

// The acceptance rules before any file access or request.
bool IsFetchableUrl(std::string_view AUrl, THtmlBrowserResourceKind AKind, THtmlBrowserLocalFiles ALocalFiles = hblfAllowed);

// The local file a URL or path names: a "file://" URL with no host or "localhost", or a
// path (relative ones against the current folder). False unless it is a regular file.
bool ResolveLocalFilePath(std::string_view AUrl, std::string& APath);

// A file a download saved.
struct THtmlBrowserDownloadResult {
    std::string FileName;
    std::string FullPath;
    std::string FinalUrl;
    std::string MimeType;
    int64_t Size = 0;
    int32_t StatusCode = 0;
};

enum THtmlBrowserNavigationResourceKind : uint8_t { hbnrkNone, hbnrkDocument, hbnrkDownload };

struct THtmlBrowserNavigationResourceResult {
    THtmlBrowserNavigationResourceKind Kind = hbnrkNone;
    std::string Html;
    std::string FinalUrl;
    std::string MimeType;
    int32_t StatusCode = 0;
    THtmlBrowserDownloadResult Download;
};

// Trimmed, lower case, before ";".
std::string NormalizeMimeType(std::string_view AMimeType);
// text/* and the XML, JSON and script types.
bool IsTextLikeMimeType(std::string_view AMimeType);
bool IsAttachmentDisposition(std::string_view AContentDisposition);
// The first 1024 bytes begin (after blanks and a byte-order mark) with a doctype, <html,
// <head, <body or a comment.
bool LooksLikeHtml(std::string_view ABytes);
// HTML as it came, or any other text escaped into a <pre> page.
std::string BytesToDocumentHtml(std::string_view ABytes, std::string_view AMimeType);

class THtmlBrowserResourceLoader {
public:
    static constexpr int32_t MaxIdleClients = 16;
    static constexpr int32_t MaxRedirects = 10;
    static constexpr int32_t ConnectTimeoutMs = 15000;
    static constexpr int32_t StallTimeoutSeconds = 30;

    // ACaBundle: when not empty, the only trust anchors of this loader's TLS connections.
    THtmlBrowserResourceLoader(int32_t AMaxCacheEntries, int64_t AMaxCacheBytes, std::string ACaBundle = {});
    // Saves the cookies when a file is configured and they changed.
    ~THtmlBrowserResourceLoader();
    THtmlBrowserResourceLoader(const THtmlBrowserResourceLoader&) = delete;
    THtmlBrowserResourceLoader& operator=(const THtmlBrowserResourceLoader&) = delete;

    // True when at least one byte was delivered.
    bool FetchBytes(std::string_view AUrl, std::string& ABytes, std::string& AFinalUrl, std::string& AMimeType,
        THtmlBrowserResourceKind AKind, std::string_view AAcceptHeader = {}, const THtmlBrowserCancelQuery& AShouldCancel = {},
        THtmlBrowserLocalFiles ALocalFiles = hblfAllowed);
    // The bytes as UTF-8 text (no charset detection; a byte-order mark stays as U+FEFF).
    bool FetchText(std::string_view AUrl, std::string& AText, THtmlBrowserResourceKind AKind,
        const THtmlBrowserCancelQuery& AShouldCancel = {}, THtmlBrowserLocalFiles ALocalFiles = hblfAllowed);
    bool FetchDocument(std::string_view AUrl, std::string& AText, std::string& AFinalUrl,
        const THtmlBrowserCancelQuery& AShouldCancel = {}, THtmlBrowserLocalFiles ALocalFiles = hblfAllowed);

    // What a link or a submitted form points to: a document (HTML, or text wrapped into a
    // page) of at most AMaxDocumentBytes, or a file saved into ADownloadDirectory of at
    // most AMaxDownloadBytes. GET or POST; true for a document, a saved file, 204 and 205.
    bool FetchNavigationRequest(std::string_view AUrl, std::string_view ADownloadDirectory, std::string_view AMethod,
        std::string_view AContentType, std::string_view ABody, THtmlBrowserNavigationResourceResult& AResult,
        int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes, const THtmlBrowserCancelQuery& AShouldCancel = {});
    bool FetchNavigationOrDownload(std::string_view AUrl, std::string_view ADownloadDirectory,
        THtmlBrowserNavigationResourceResult& AResult, int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes,
        const THtmlBrowserCancelQuery& AShouldCancel = {});
    // Saves what an http, https or "data:" URL delivers into ADirectory under a safe,
    // unused name. True when the saved file has the size received; otherwise no file is
    // left behind.
    bool DownloadToDirectory(std::string_view AUrl, std::string_view ADirectory, THtmlBrowserDownloadResult& ADownload,
        int64_t AMaxBytes, std::string_view AFallbackFileName = {}, const THtmlBrowserCancelQuery& AShouldCancel = {});
    // Called with the saved file's path before its size is checked (tests).
    void SetDownloadCommitProbe(std::function<void(const std::string&)> AProbe) { FDownloadCommitProbe = std::move(AProbe); }

    void ClearCache();
    void ClearCookies();
    // A file path switches persistence on and loads the file; an empty one switches it
    // off. Every switch empties the jar; the same path again changes nothing.
    void ConfigurePersistentCookies(std::string_view AStoragePath);
    std::string CookieStoragePath() const;

    // The clock of freshness and cookie expiry (tests); none restores the system clock.
    void SetClock(std::function<Velmora::Core::TDateTime()> AClock);

    THtmlBrowserCookieJar& CookieJar() { return FCookieJar; }
    const THtmlBrowserResourceCache& Cache() const { return FCache; }
    int32_t IdleClientCount() const;
    // Handles that exist, idle or in use.
    int32_t LiveClientCount() const { return FLiveClients.load(); }

private:
    struct TClient;
    struct TTransfer;

    THtmlBrowserResourceCache FCache;
    THtmlBrowserCookieJar FCookieJar;
    mutable std::mutex FCookiePersistenceLock;
    std::string FCookieStoragePath;
    std::string FLastPersistentCookieState;
    mutable std::mutex FHttpClientLock;
    std::vector<TClient*> FIdleHttpClients;
    std::atomic<int32_t> FLiveClients {0};
    std::string FCaBundle;
    mutable std::mutex FClockLock;
    std::function<Velmora::Core::TDateTime()> FClock;
    std::function<void(const std::string&)> FDownloadCommitProbe;

    Velmora::Core::TDateTime Now() const;
    TClient* AcquireHttpClient();
    void ReleaseHttpClient(TClient* AClient);
    struct TRequest {
        std::string Url;
        std::string Method;
        std::string ContentType;
        std::string Body;
        std::vector<std::string> Headers;
        int64_t MaxBytes = 0;
    };
    // One request with the loader's own redirect loop; the body goes to ABody or, when
    // given, to ACapture. False when the transfer was refused, cancelled or over the cap;
    // raises for transfer errors.
    bool PerformRequest(TClient& AClient, const TRequest& ARequest, THtmlBrowserRedirectTracker& ATracker,
        THtmlBrowserResponseHeaders& AResponse, std::string* ABody, THtmlBrowserResponseCapture* ACapture,
        bool& ACookiesReceived);
    // Acquire a client, PerformRequest, release it, save cookies. False for a refused,
    // cancelled or oversized transfer; other errors pass on after the release.
    bool RunTransfer(const TRequest& ARequest, THtmlBrowserRedirectTracker& ATracker, THtmlBrowserResponseHeaders& AResponse,
        std::string* ABody, THtmlBrowserResponseCapture* ACapture, const THtmlBrowserCancelQuery& AShouldCancel);
    static void AddConditionalHeaders(TRequest& ARequest, const THtmlBrowserBinaryResource& ACached);
    void PersistCookiesAfterResponse(bool ACookiesReceived);
    bool LoadPersistentCookies();
    bool SavePersistentCookies(bool AForce);
};

// The process-wide loader (256 entries, 64 MiB), made on first use.
THtmlBrowserResourceLoader& GetBrowserResourceLoader();

}
