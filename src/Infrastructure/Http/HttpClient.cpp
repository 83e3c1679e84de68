/*
 * Runs one HTTP request at a time to its end on the calling thread, using libcurl. The request is
 * validated first, then an easy handle is set up whose callbacks read the body from TBodyReader
 * and collect the answer in TTransferState. A multi handle drives the transfer in a loop that also
 * watches for cancellation and stalls. Failures become typed exceptions, some of which record
 * whether the request had already reached the server; HTTP error statuses are returned as normal
 * responses. A cancel may come from another thread through the token, which wakes the waiting
 * loop.
 */
#include "Infrastructure/Http/HttpClient.h"

#include "Core/Utf8.h"
#include "Infrastructure/Net/Tls.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace Velmora::Infrastructure {

namespace {

using TClock = std::chrono::steady_clock;

// The longest single wait of the transfer loop: bounds how late a cancel that finds no
// registered waker, or a stall, is noticed.
constexpr int PollSliceMs = 100;

// Guards GConnectTo, which SetHttpConnectTo may replace while other threads are preparing
// requests.
std::mutex GConnectToLock;
std::vector<std::string> GConnectTo;

// Initialises libcurl once per process. Threads that arrive during the first call wait until it
// has finished, so none goes on with a half-initialised library.
void EnsureCurlGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsTokenChar(char c)
{
    // RFC 9110 §5.6.2 tchar.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Header names and methods must pass this test. An empty text is refused explicitly, because
// all_of alone would accept it.
bool IsToken(std::string_view AText)
{
    return !AText.empty() && std::all_of(AText.begin(), AText.end(), IsTokenChar);
}

bool HasLineBreakOrNul(std::string_view AText)
{
    // The length 3 is given because the literal contains a NUL; without it the view would end
    // after the line feed. A line break in a value would start a new header line, and a NUL would
    // cut off the C string given to libcurl.
    return AText.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Owns a libcurl URL handle for the length of one parse. The handle may be null after a failed
// allocation, so users test it before setting a URL.
struct TCurlUrl {
    CURLU* Handle = curl_url();
    ~TCurlUrl() { curl_url_cleanup(Handle); }
    std::string Part(CURLUPart APart) const
    {
        char* value = nullptr;
        std::string result;
        // A part that the URL does not have gives an empty string. libcurl allocates the text it
        // returns, so it is copied and then released with curl_free, which accepts null.
        if (curl_url_get(Handle, APart, &value, 0) == CURLUE_OK && value)
            result = value;
        curl_free(value);
        return result;
    }
};

// The host of an absolute http(s) URL; raises EArgumentException otherwise.
std::string RequestHost(const THttpRequest& ARequest)
{
    TCurlUrl url;
    // The flags are 0, so an address without a scheme is refused instead of being completed by a
    // guess.
    if (HasLineBreakOrNul(ARequest.Url) || !url.Handle || curl_url_set(url.Handle, CURLUPART_URL, ARequest.Url.c_str(), 0) != CURLUE_OK)
        throw Core::EArgumentException(Core::FormatMessage("Ungültige HTTP-Adresse: %s", {ARequest.Url}));
    std::string scheme = Core::AsciiLowerCase(url.Part(CURLUPART_SCHEME));
    // Plain HTTP needs the request's explicit permission; schemes other than these two are refused
    // in either case.
    if (scheme != "https" && !(scheme == "http" && ARequest.AllowPlainHttp))
        throw Core::EArgumentException(Core::FormatMessage("Nur HTTPS-Adressen sind erlaubt: %s", {ARequest.Url}));
    std::string host = url.Part(CURLUPART_HOST);
    // An IPv6 host comes back in brackets: "[::1]" becomes "::1", the bare form used for the TLS
    // setup and the messages.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty())
        throw Core::EArgumentException(Core::FormatMessage("Ungültige HTTP-Adresse: %s", {ARequest.Url}));
    return host;
}

// The body as libcurl reads it: from the start on every call and every rewind.
struct TBodyReader {
    // Points into the caller's request, which must outlive the transfer. File is used instead for
    // a file body and is owned by this object.
    const std::string* Bytes = nullptr;
    FILE* File = nullptr;
    uint64_t Size = 0;
    uint64_t Offset = 0;
    // With SendOnce: the status lines of the transfer so far; a rewind after the body went
    // whole with no status line since is a repetition of the request and is refused.
    const uint32_t* StatusLines = nullptr;
    uint32_t StatusLinesAtEnd = 0;
    bool Complete = false;
    bool RefusedRepeat = false;

    // Remembers how many status lines had arrived when the last body byte was handed to libcurl.
    // Without SendOnce the StatusLines pointer is null and nothing is recorded, so Seek does not
    // refuse repetitions.
    void NoteRead()
    {
        if (Offset == Size && !Complete && StatusLines) {
            Complete = true;
            StatusLinesAtEnd = *StatusLines;
        }
    }

    ~TBodyReader()
    {
        if (File)
            std::fclose(File);
    }

    // Fills libcurl's buffer and returns the byte count, where 0 means the end of the body. Offset
    // moves along because both Seek and RequestDelivered depend on it.
    static size_t Read(char* ABuffer, size_t ASize, size_t ACount, void* AUser)
    {
        auto* self = static_cast<TBodyReader*>(AUser);
        size_t wanted = ASize * ACount;
        if (self->File) {
            size_t got = std::fread(ABuffer, 1, wanted, self->File);
            // A read error also yields zero bytes, so it is told apart from the end of the file
            // here. Otherwise a damaged read would look like a complete body.
            if (got == 0 && std::ferror(self->File))
                return CURL_READFUNC_ABORT;
            self->Offset += got;
            self->NoteRead();
            return got;
        }
        size_t left = static_cast<size_t>(self->Size - self->Offset);
        size_t count = std::min(wanted, left);
        if (count)
            std::copy_n(self->Bytes->data() + self->Offset, count, ABuffer);
        self->Offset += count;
        self->NoteRead();
        return count;
    }

    // libcurl calls this to send the body again, as in an NTLM exchange or after a reused
    // connection has failed.
    static int Seek(void* AUser, curl_off_t AOffset, int AOrigin)
    {
        auto* self = static_cast<TBodyReader*>(AUser);
        if (AOrigin != SEEK_SET || AOffset < 0 || static_cast<uint64_t>(AOffset) > self->Size)
            return CURL_SEEKFUNC_CANTSEEK;
        // If the body ended with 0 status lines and a 401 came since, the counter is 1 and the
        // rewind goes ahead. If it is still 0, the server may have processed the request without
        // its answer arriving, so the rewind fails the transfer and the refusal is noted for
        // RequestDelivered.
        if (self->Complete && *self->StatusLines == self->StatusLinesAtEnd) {
            self->RefusedRepeat = true;
            return CURL_SEEKFUNC_FAIL;
        }
        // The body starts again, so its end must be recorded anew with the status count of that
        // moment.
        self->Complete = false;
        if (self->File && fseeko(self->File, static_cast<off_t>(AOffset), SEEK_SET) != 0)
            return CURL_SEEKFUNC_FAIL;
        self->Offset = static_cast<uint64_t>(AOffset);
        return CURL_SEEKFUNC_OK;
    }
};

// What the callbacks collect during one transfer.
struct TTransferState {
    // Body, headers and status text are gathered here by the callbacks; ExecuteHttpRequest adds
    // the status code and moves the whole out at the end.
    THttpResponse Response;
    uint64_t MaxResponseBytes = 0;
    bool TooLarge = false;
    // The caller's sink or progress callback asked to stop.
    bool StoppedByCaller = false;
    // The status of the answer whose headers came last (interim answers included).
    int32_t CurrentStatus = 0;
    // Counts status lines, interim answers included. With SendOnce, TBodyReader holds a pointer to
    // this counter, so it must stay in place during the transfer.
    uint32_t StatusLines = 0;
    const THttpRequest* Request = nullptr;
    std::shared_ptr<THttpCancelToken> CancelToken;
    // The time of the last sign of movement in either direction. The transfer loop measures the
    // stall limit from it.
    TClock::time_point LastProgress = TClock::now();
    curl_off_t LastDown = 0;
    curl_off_t LastUp = 0;

    // Receives body bytes. Returning fewer than were offered makes libcurl end with
    // CURLE_WRITE_ERROR, and the flag set beforehand tells RaiseCurlError the cause.
    static size_t Write(char* AData, size_t ASize, size_t ACount, void* AUser)
    {
        auto* self = static_cast<TTransferState*>(AUser);
        size_t count = ASize * ACount;
        self->LastProgress = TClock::now();
        // With a sink nothing is stored in the response and MaxResponseBytes is not applied; the
        // sink decides by its return value when to stop.
        if (self->Request->BodySink) {
            if (!self->Request->BodySink(self->CurrentStatus, std::string_view(AData, count))) {
                self->StoppedByCaller = true;
                return 0;
            }
            return count;
        }
        // The sum is tested before appending, so the stored body does not exceed the limit. With a
        // limit of 1000 and 900 bytes held, a block of 200 is refused whole. A limit of 0 means
        // none.
        if (self->MaxResponseBytes && self->Response.Body.size() + count > self->MaxResponseBytes) {
            self->TooLarge = true;
            return 0;
        }
        self->Response.Body.append(AData, count);
        return count;
    }

    // Receives one header line per call, without a terminating NUL, hence the view with its
    // length. It returns the full count on each path, since another value would end the transfer.
    static size_t Header(char* AData, size_t ASize, size_t ACount, void* AUser)
    {
        auto* self = static_cast<TTransferState*>(AUser);
        size_t count = ASize * ACount;
        self->LastProgress = TClock::now();
        std::string_view line(AData, count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty())
            return count;
        THttpResponse& response = self->Response;
        if (line.substr(0, 5) == "HTTP/") {
            // A new status line: an interim (1xx) or authentication round trip ended, only
            // the final response's headers count.
            response.Headers.clear();
            response.StatusText.clear();
            ++self->StatusLines;
            size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                int32_t status = 0;
                // Reads at most three digits after the first space. "HTTP/1.1 404 Not Found"
                // builds 4, 40, 404, and the text after the second space becomes the status text.
                // "HTTP/2 200" has no second space, so the text stays empty and is filled in
                // later.
                for (size_t i = space + 1; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
                    status = status * 10 + (line[i] - '0');
                self->CurrentStatus = status;
                size_t second = line.find(' ', space + 1);
                if (second != std::string_view::npos)
                    response.StatusText = Core::TrimCopy(line.substr(second + 1));
            }
            return count;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !response.Headers.empty()) {
            // obs-fold (RFC 9110 §5.5): a continuation of the previous value.
            response.Headers.back().Value += ' ';
            response.Headers.back().Value += Core::Trim(line);
            return count;
        }
        // The first colon separates name and value, so colons within a value, as in a URL,
        // survive. A line without one is ignored.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return count;
        response.Headers.push_back({Core::TrimCopy(line.substr(0, colon)), Core::TrimCopy(line.substr(colon + 1))});
        return count;
    }

    // libcurl calls this during the transfer, also when nothing moves; a non-zero return aborts
    // it.
    static int Progress(void* AUser, curl_off_t ADownTotal, curl_off_t ADownNow, curl_off_t, curl_off_t AUpNow)
    {
        auto* self = static_cast<TTransferState*>(AUser);
        // The clock is reset on a change of the counters, not on each call, because otherwise a
        // dead connection would never appear stalled. Upload progress counts as well, so a long
        // upload is not cut off while the server is silent.
        if (ADownNow != self->LastDown || AUpNow != self->LastUp) {
            self->LastDown = ADownNow;
            self->LastUp = AUpNow;
            self->LastProgress = TClock::now();
        }
        if (self->Request->OnProgress) {
            // libcurl reports 0 for a length the answer did not announce.
            const int64_t total = ADownTotal > 0 ? static_cast<int64_t>(ADownTotal) : -1;
            if (!self->Request->OnProgress(self->CurrentStatus, static_cast<uint64_t>(std::max<curl_off_t>(ADownNow, 0)), total)) {
                self->StoppedByCaller = true;
                return 1;
            }
        }
        return self->CancelToken && self->CancelToken->IsCancelled() ? 1 : 0;
    }
};

// Owns the easy handle and its two lists. libcurl keeps pointers to the lists without copying
// them, so they are freed after the handle has been cleaned up.
struct TEasy {
    CURL* Handle = curl_easy_init();
    curl_slist* Headers = nullptr;
    curl_slist* ConnectTo = nullptr;
    ~TEasy()
    {
        if (Handle)
            curl_easy_cleanup(Handle);
        curl_slist_free_all(Headers);
        curl_slist_free_all(ConnectTo);
    }
};

// A multi handle that a cancel from another thread can wake.
class TMulti final : public THttpCancelToken::IWaker {
public:
    TMulti(CURL* AEasy, std::shared_ptr<THttpCancelToken> AToken)
        : FHandle(curl_multi_init())
        , FEasy(AEasy)
        , FToken(std::move(AToken))
    {
        if (!FHandle)
            throw EHttpError(hekRequest, "libcurl konnte nicht initialisiert werden.");
        // The token learns of this object last, once the multi handle is ready, because Wake may
        // run on another thread straight after registration.
        curl_multi_add_handle(FHandle, FEasy);
        if (FToken)
            FToken->Register(this);
    }
    ~TMulti()
    {
        // Unregistering comes first. Cancel wakes under the token's lock, so once this returns no
        // Wake can touch the multi handle that is cleaned up below.
        if (FToken)
            FToken->Unregister(this);
        curl_multi_remove_handle(FHandle, FEasy);
        curl_multi_cleanup(FHandle);
    }
    void Wake() override { curl_multi_wakeup(FHandle); }
    CURLM* Handle() const { return FHandle; }

private:
    CURLM* FHandle;
    CURL* FEasy;
    std::shared_ptr<THttpCancelToken> FToken;
};


bool HasHeaderNamed(const std::vector<THttpHeader>& AHeaders, std::string_view AName)
{
    return std::any_of(AHeaders.begin(), AHeaders.end(), [&](const THttpHeader& h) { return Core::AsciiEqualsIgnoreCase(h.Name, AName); });
}

// Whether everything of the request went to the server: the request line and headers, and
// the body to its last byte since the last rewind (an authentication round trip starts
// the body again). Asked when a transfer ends without a complete answer.
bool RequestDelivered(CURL* ACurl, const TBodyReader& ABody)
{
    // A repeat is refused just when the body had already gone out whole, so the first attempt
    // counts as delivered whatever the counters say now.
    if (ABody.RefusedRepeat)
        return true;
    long requestSize = 0;
    if (curl_easy_getinfo(ACurl, CURLINFO_REQUEST_SIZE, &requestSize) != CURLE_OK || requestSize <= 0)
        return false;
    if (ABody.Size == 0)
        return true;
    curl_off_t uploaded = 0;
    if (curl_easy_getinfo(ACurl, CURLINFO_SIZE_UPLOAD_T, &uploaded) != CURLE_OK)
        return false;
    // Both tests are needed: Offset shows what libcurl has read from the body, while the upload
    // counter shows what it has passed on. Bytes still waiting in its buffer are in the first and
    // not in the second.
    return ABody.Offset == ABody.Size && uploaded >= static_cast<curl_off_t>(ABody.Size);
}

// Maps a libcurl result to the exception the callers see and does not return. The delivered flag
// goes along with time-outs, aborts and general transfer errors, where a repetition could run the
// request twice. Connection and TLS errors are raised without it.
[[noreturn]] void RaiseCurlError(CURLcode ACode, const char* AErrorBuffer, const std::string& AHost, const TTransferState& AState, bool ADelivered)
{
    // The error buffer has the more specific text but can stay empty, and then the general text
    // for the code is used.
    std::string detail = AErrorBuffer[0] ? AErrorBuffer : curl_easy_strerror(ACode);
    switch (ACode) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        throw EHttpError(hekConnect, Core::FormatMessage("Die Verbindung zu %s ist fehlgeschlagen: %s", {AHost, detail}));
    case CURLE_OPERATION_TIMEDOUT:
        throw EHttpError(hekTimeout, Core::FormatMessage("Zeitüberschreitung bei der Verbindung zu %s: %s", {AHost, detail}), ADelivered);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
        throw EHttpError(hekTls, Core::FormatMessage("TLS-Fehler bei %s: %s", {AHost, detail}));
    case CURLE_WRITE_ERROR:
        // A sink's refusal and an exceeded limit arrive as the same libcurl code, so the flags set
        // in Write decide. A write error with neither flag falls through to the general transfer
        // error.
        if (AState.StoppedByCaller)
            throw EHttpAborted(ADelivered);
        if (AState.TooLarge)
            throw EHttpError(hekTooLarge, Core::FormatMessage("Die Antwort von %s überschreitet %s Bytes.", {AHost, std::to_string(AState.MaxResponseBytes)}));
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        if (AState.StoppedByCaller)
            throw EHttpAborted(ADelivered);
        if (AState.CancelToken && AState.CancelToken->IsCancelled())
            throw EHttpAborted(ADelivered);
        break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw EHttpError(hekRequest, Core::FormatMessage("Die HTTP-Anfrage an %s ist ungültig: %s", {AHost, detail}));
    default:
        break;
    }
    throw EHttpError(hekTransfer, Core::FormatMessage("Die HTTP-Übertragung mit %s ist fehlgeschlagen: %s", {AHost, detail}), ADelivered);
}

}

EHttpAborted::EHttpAborted(bool ARequestDelivered)
    : Core::EAbort("Die HTTP-Anfrage wurde abgebrochen.")
    , RequestDelivered(ARequestDelivered)
{
}

void THttpCancelToken::Cancel()
{
    // The flag is set before the wake-up, so a loop that wakes finds it already set. A transfer
    // that registers later sees it in its own check. Nothing here clears the flag again, so a
    // cancelled token also stops later requests that use it.
    FCancelled.store(true, std::memory_order_release);
    std::lock_guard lock(FLock);
    for (IWaker* waker : FWakers)
        waker->Wake();
}

void THttpCancelToken::Register(IWaker* AWaker)
{
    std::lock_guard lock(FLock);
    FWakers.push_back(AWaker);
}

// Waits while Cancel holds the lock, which is what lets TMulti destroy its handle afterwards.
void THttpCancelToken::Unregister(IWaker* AWaker)
{
    std::lock_guard lock(FLock);
    FWakers.erase(std::remove(FWakers.begin(), FWakers.end(), AWaker), FWakers.end());
}

std::string THttpResponse::Header(std::string_view AName) const
{
    // Searched from the back, so of several headers with the same name the last one wins. A
    // missing header and an empty value both give an empty string; HasHeader tells them apart.
    for (auto it = Headers.rbegin(); it != Headers.rend(); ++it)
        if (Core::AsciiEqualsIgnoreCase(it->Name, AName))
            return it->Value;
    return {};
}

bool THttpResponse::HasHeader(std::string_view AName) const { return HasHeaderNamed(Headers, AName); }

// Replaces the whole list. Requests copy the mappings while being set up, so a change affects
// later requests and not those already running.
void SetHttpConnectTo(std::vector<std::string> AMappings)
{
    std::lock_guard lock(GConnectToLock);
    GConnectTo = std::move(AMappings);
}

// Returns the host without IPv6 brackets, as RequestHost does, but answers an invalid address with
// an empty string instead of an exception and does not restrict the scheme to HTTPS.
std::string HttpUrlHost(const std::string& AUrl)
{
    TCurlUrl url;
    if (HasLineBreakOrNul(AUrl) || !url.Handle || curl_url_set(url.Handle, CURLUPART_URL, AUrl.c_str(), 0) != CURLUE_OK)
        return {};
    std::string host = url.Part(CURLUPART_HOST);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// Supplies a reason phrase for answers that carry none, as in HTTP/2. Codes outside the table give
// an empty string.
std::string HttpStatusReason(int32_t AStatusCode)
{
    switch (AStatusCode) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
    }
}

// Checks the request, sets up libcurl, runs the transfer and returns the answer whatever its HTTP
// status; callers must look at the status themselves. Invalid input and an already cancelled token
// end the call before anything is opened or sent.
THttpResponse ExecuteHttpRequest(const THttpRequest& ARequest)
{
    if (!IsToken(ARequest.Method))
        throw Core::EArgumentException(Core::FormatMessage("Ungültige HTTP-Methode: %s", {ARequest.Method}));
    for (const THttpHeader& header : ARequest.Headers)
        if (!IsToken(header.Name) || HasLineBreakOrNul(header.Value))
            throw Core::EArgumentException(Core::FormatMessage("Ungültiger HTTP-Kopf: %s", {header.Name}));
    if (HasLineBreakOrNul(ARequest.UserAgent))
        throw Core::EArgumentException("Ungültige Programmkennung für HTTP.");
    std::string host = RequestHost(ARequest);
    if (ARequest.CancelToken && ARequest.CancelToken->IsCancelled())
        throw EHttpAborted();

    TBodyReader body;
    if (ARequest.Body.Kind == hbkBytes) {
        body.Bytes = &ARequest.Body.Bytes;
        body.Size = ARequest.Body.Bytes.size();
    } else if (ARequest.Body.Kind == hbkFile) {
        body.File = std::fopen(ARequest.Body.FilePath.c_str(), "rb");
        if (!body.File)
            throw Core::EFileNotFoundException(Core::FormatMessage("Die Datei ist nicht verfügbar: %s", {ARequest.Body.FilePath}));
        // The size is found by seeking to the end, because it is announced to the server before
        // the body is read. On an exception here, the destructor of body closes the file.
        if (fseeko(body.File, 0, SEEK_END) != 0)
            throw Core::EFileNotFoundException(Core::FormatMessage("Die Datei ist nicht lesbar: %s", {ARequest.Body.FilePath}));
        body.Size = static_cast<uint64_t>(ftello(body.File));
        fseeko(body.File, 0, SEEK_SET);
    }

    EnsureCurlGlobal();
    TEasy easy;
    if (!easy.Handle)
        throw EHttpError(hekRequest, "libcurl konnte nicht initialisiert werden.");
    CURL* curl = easy.Handle;
    auto tls = CreateTlsIoHandler(host);
    TTransferState state;
    // Connecting the counter is what switches on the repetition check in Seek.
    if (ARequest.SendOnce)
        body.StatusLines = &state.StatusLines;
    state.MaxResponseBytes = ARequest.MaxResponseBytes;
    state.Request = &ARequest;
    state.CancelToken = ARequest.CancelToken;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, ARequest.Url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, ARequest.AllowPlainHttp ? "http,https" : "https");
    // Keeps libcurl from using signals for its time-outs, which would not work well with transfers
    // on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed: a 302 comes back to the caller with its Location header.
    // Credentials and body therefore do not travel on to another address by themselves.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // At least 1 ms, because libcurl takes 0 as its own default of several minutes.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(ARequest.ConnectTimeoutMs, 1)));
    // No CURLOPT_TIMEOUT: a whole-transfer limit would end large transfers that still
    // move. The stall limit is kept by the loop below.
    if (!ARequest.UserAgent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, ARequest.UserAgent.c_str());
    tls->ApplyToCurl(curl);

    {
        // curl_slist_append copies the strings, so the lock is needed just while the list is
        // built.
        std::lock_guard lock(GConnectToLock);
        for (const std::string& mapping : GConnectTo)
            easy.ConnectTo = curl_slist_append(easy.ConnectTo, mapping.c_str());
    }
    if (easy.ConnectTo)
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, easy.ConnectTo);

    for (const THttpHeader& header : ARequest.Headers) {
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        std::string line = header.Value.empty() ? header.Name + ";" : header.Name + ": " + header.Value;
        easy.Headers = curl_slist_append(easy.Headers, line.c_str());
    }
    // Without this libcurl waits for "100 Continue" before larger bodies.
    if (!HasHeaderNamed(ARequest.Headers, "Expect"))
        easy.Headers = curl_slist_append(easy.Headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.Headers);

    // The upper-case copy is used for choosing the branch; CURLOPT_CUSTOMREQUEST gets the method
    // as the caller wrote it.
    std::string method = Core::AsciiUpperCase(ARequest.Method);
    if (ARequest.Body.Kind != hbkNone) {
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TBodyReader::Read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &body);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &TBodyReader::Seek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &body);
        if (method == "PUT") {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.Size));
        } else {
            // Methods with a body other than PUT run as a POST whose data comes from the read
            // callback. For PATCH the custom request then replaces just the verb, while the body
            // and its length are handled as for a POST.
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Size));
            if (method != "POST")
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, ARequest.Method.c_str());
        }
    } else if (method == "HEAD") {
        // Tells libcurl to expect no body. With the verb alone changed to HEAD it would wait for
        // the bytes that Content-Length announces.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, ARequest.Method.c_str());
    }

    if (ARequest.AuthScheme != hasNone) {
        // A single scheme is allowed, so libcurl does not switch to another that the server may
        // offer. NTLM and Negotiate can take several round trips, for which the body must be
        // rewound through Seek.
        long mask = ARequest.AuthScheme == hasBasic ? CURLAUTH_BASIC : ARequest.AuthScheme == hasNtlm ? CURLAUTH_NTLM : CURLAUTH_NEGOTIATE;
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, mask);
        curl_easy_setopt(curl, CURLOPT_USERNAME, ARequest.UserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, ARequest.Password.c_str());
    }

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransferState::Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransferState::Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransferState::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    // The progress callback is off by default; without this line neither the stall clock nor
    // OnProgress would see the counters.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    CURLcode result = CURLE_OK;
    {
        // Lives in its own block, so the token is released and the easy handle detached before the
        // result is evaluated.
        TMulti multi(curl, ARequest.CancelToken);
        const auto stallLimit = std::chrono::milliseconds(ARequest.ResponseTimeoutMs);
        bool connected = false;
        for (;;) {
            int running = 0;
            CURLMcode code = curl_multi_perform(multi.Handle(), &running);
            if (code != CURLM_OK)
                throw EHttpError(hekTransfer, Core::FormatMessage("Die HTTP-Übertragung mit %s ist fehlgeschlagen: %s", {host, curl_multi_strerror(code)}));
            // Tested before cancel and time-out, so a transfer that has just finished is not
            // reported as aborted or stalled by the checks below.
            if (!running)
                break;
            if (ARequest.CancelToken && ARequest.CancelToken->IsCancelled())
                throw EHttpAborted(RequestDelivered(curl, body));
            if (!connected) {
                // The connection time-out governs until TCP and TLS stand; the stall limit
                // counts from then on.
                curl_off_t connectTime = 0;
                curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &connectTime);
                // Plain HTTP has no TLS handshake and the first value stays 0, so the time of the
                // TCP connection is taken when plain HTTP is allowed.
                if (connectTime == 0 && ARequest.AllowPlainHttp)
                    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
                connected = connectTime > 0;
                // Restarts the clock on each pass until the connection stands, so a slow
                // connection does not use up the stall limit. With a limit of 5000 ms and 8 s
                // spent connecting, the 5 s begin after those 8. A limit of 0 or less switches the
                // stall check off.
                state.LastProgress = TClock::now();
            } else if (ARequest.ResponseTimeoutMs > 0 && TClock::now() - state.LastProgress > stallLimit) {
                throw EHttpError(hekTimeout, Core::FormatMessage("Keine Antwort von %s seit %s ms.", {host, std::to_string(ARequest.ResponseTimeoutMs)}),
                    RequestDelivered(curl, body));
            }
            // Sleeps until the sockets have work, Wake is called or the slice ends. A wake-up that
            // comes just before this call is not lost, because libcurl then returns from the poll
            // at once.
            code = curl_multi_poll(multi.Handle(), nullptr, 0, PollSliceMs, nullptr);
            if (code != CURLM_OK)
                throw EHttpError(hekTransfer, Core::FormatMessage("Die HTTP-Übertragung mit %s ist fehlgeschlagen: %s", {host, curl_multi_strerror(code)}));
        }
        int left = 0;
        // The outcome of the transfer itself is reported through these messages;
        // curl_multi_perform returns just errors of the multi handle. They must be read before the
        // multi handle is destroyed at the end of the block.
        while (CURLMsg* message = curl_multi_info_read(multi.Handle(), &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                result = message->data.result;
    }
    if (result != CURLE_OK)
        RaiseCurlError(result, errorBuffer, host, state, RequestDelivered(curl, body));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    state.Response.StatusCode = static_cast<int32_t>(status);
    if (state.Response.StatusText.empty())
        state.Response.StatusText = HttpStatusReason(state.Response.StatusCode);
    // The explicit move is needed because a member of a local object is not moved by itself on
    // return, and the body can be large.
    return std::move(state.Response);
}

}
