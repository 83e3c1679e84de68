/*
 * Turns a method, a path and a body into an authenticated HTTP request against the Graph base URL
 * and gives back the answer's body, or throws. The JSON, binary and file executors each resolve
 * the URL first, fill in a request and hand it to one shared attempt loop, which sends, waits and
 * repeats; what is left over as a failure becomes an exception with Graph's own error text. The
 * service hosts are process-wide state behind a mutex and are read afresh for each URL. Clients
 * derived from another one share its cancellation token, so their lifetimes and cancellations are
 * linked.
 */
#include "Infrastructure/Graph/MicrosoftGraph.h"

#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Http/HttpClient.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace Velmora::Infrastructure {

namespace {

constexpr const char* UserAgent = "Velmora Microsoft Graph";
constexpr int32_t ConnectTimeoutMs = 15000;
constexpr int32_t ResponseTimeoutMs = 15000;
constexpr int32_t UploadResponseTimeoutMs = 60000;
// Attempts are numbered from 0; the last repetition is attempt 3.
constexpr int32_t LastRetriedAttempt = 2;
// Bounds how long a cancellation can go unnoticed during a wait between attempts.
constexpr uint32_t RetrySliceMs = 100;

const char* const AbortMessage = "Die Microsoft-Graph-Anfrage wurde abgebrochen.";
// Both Prefer values name the same id type, so an id read from a JSON answer also fits a binary
// request; change them together.
const char* const JsonPrefer = "outlook.body-content-type=\"html\", outlook.timezone=\"UTC\", IdType=\"ImmutableId\"";
const char* const BinaryPrefer = "IdType=\"ImmutableId\"";

// Guards GHosts. Readers get a copy made under the lock, never a reference, so a concurrent
// replacement cannot change hosts they are working with.
std::mutex GHostsLock;
TMicrosoftGraphHosts GHosts;

// Leading U+FEFF characters (byte-order marks) are not part of the document.
std::string WithoutByteOrderMarks(std::string ABody)
{
    size_t start = 0;
    // Each step has matched three whole bytes, so start never passes the end, where compare would
    // throw; at the very end it compares an empty rest and the loop stops. Two marks before "{}"
    // give start = 6.
    while (ABody.compare(start, 3, "\xEF\xBB\xBF") == 0)
        start += 3;
    if (start)
        ABody.erase(0, start);
    return ABody;
}

std::string ErrorText(const THttpResponse& AResponse)
{
    std::string text = ExtractGraphErrorMessage(WithoutByteOrderMarks(AResponse.Body));
    // Graph's message wins; the HTTP status text stands in when the body yields none.
    return text.empty() ? AResponse.StatusText : text;
}

std::string ErrorCode(const THttpResponse& AResponse) { return ExtractGraphErrorCode(WithoutByteOrderMarks(AResponse.Body)); }

// Being noreturn, it can close a function that returns a value, as the executors do.
[[noreturn]] void RaiseHttpStatus(const THttpResponse& AResponse)
{
    throw EMicrosoftGraphError(
        Core::FormatMessage("Microsoft Graph antwortete mit HTTP %s: %s", {std::to_string(AResponse.StatusCode), ErrorText(AResponse)}), AResponse.StatusCode,
        ErrorCode(AResponse));
}

// Whether an attempt that failed with AStatus may be repeated.
bool MayRepeat(int32_t AStatus, bool ARepeatable, int32_t AAttempt)
{
    return TMicrosoftGraphClient::IsRetryableStatus(AStatus) && ARepeatable && AAttempt <= LastRetriedAttempt;
}

}

TMicrosoftGraphHosts MicrosoftGraphHosts()
{
    std::lock_guard lock(GHostsLock);
    return GHosts;
}

void SetMicrosoftGraphHosts(const TMicrosoftGraphHosts& AHosts)
{
    std::lock_guard lock(GHostsLock);
    GHosts = AHosts;
}

// The trailing slash matters: ResolveUrl cuts exactly one character to get the bare form, and its
// prefix check relies on the slash to end the version segment.
std::string MicrosoftGraphBaseUrl() { return "https://" + MicrosoftGraphHosts().ApiHost + "/v1.0/"; }

bool IsAllowedGraphUploadUrl(std::string_view AText)
{
    std::string_view trimmed = Core::Trim(AText);
    if (trimmed.empty())
        return false;
    // Looks at the untrimmed text, so a line break at either end refuses the URL too. The cast
    // keeps UTF-8 bytes from 0x80 up from counting as negative, hence below 32, where char is
    // signed.
    if (std::any_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))
        return false;
    std::string text(trimmed);
    // The handle must reach curl_url_cleanup, so once it exists the checks gather their verdict in
    // ok instead of returning early.
    CURLU* url = curl_url();
    if (!url)
        return false;
    // With no flags libcurl does not guess a scheme, so a text without one fails here.
    bool ok = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    // Copies one URL part and releases libcurl's own string. APresent tells whether the part
    // exists, which the returned text alone cannot show.
    auto part = [&](CURLUPart APart, unsigned AFlags, bool& APresent) {
        char* value = nullptr;
        std::string result;
        APresent = curl_url_get(url, APart, &value, AFlags) == CURLUE_OK && value;
        if (APresent)
            result = value;
        curl_free(value);
        return result;
    };
    if (ok) {
        bool present = false;
        ok = Core::AsciiEqualsIgnoreCase(part(CURLUPART_SCHEME, 0, present), "https");
        // The flag supplies the scheme's port when the URL names none: an https URL with no port
        // and one with ":443" both give "443", while ":8443" is refused.
        ok = ok && part(CURLUPART_PORT, CURLU_DEFAULT_PORT, present) == "443";
        part(CURLUPART_USER, 0, present);
        ok = ok && !present;
        part(CURLUPART_PASSWORD, 0, present);
        ok = ok && !present;
        part(CURLUPART_FRAGMENT, 0, present);
        ok = ok && !present;
        std::string host = part(CURLUPART_HOST, 0, present);
        // One snapshot serves all three comparisons. Names are compared whole, so a subdomain of a
        // listed host does not match.
        TMicrosoftGraphHosts hosts = MicrosoftGraphHosts();
        ok = ok
            && (Core::AsciiEqualsIgnoreCase(host, hosts.ApiHost) || Core::AsciiEqualsIgnoreCase(host, hosts.OutlookHost)
                || Core::AsciiEqualsIgnoreCase(host, hosts.ExchangeOnlineHost));
    }
    curl_url_cleanup(url);
    return ok;
}

TMicrosoftGraphClient::TMicrosoftGraphClient(std::string_view AAccessToken, std::string_view AMailboxAddress)
    : FAccessToken(Core::TrimCopy(AAccessToken))
    , FCancelToken(std::make_shared<THttpCancelToken>())
{
    if (FAccessToken.empty())
        throw Core::EArgumentException("Für Microsoft Graph fehlt das OAuth-Zugriffstoken.");
    std::string address = Core::TrimCopy(AMailboxAddress);
    // Lower-casing comes before encoding, so spellings that differ only in ASCII case lead to the
    // same prefix.
    FMailboxPrefix = address.empty() ? std::string("me") : "users/" + EncodeGraphPathSegment(Core::AsciiLowerCase(address));
}

TMicrosoftGraphClient::~TMicrosoftGraphClient()
{
    // Only a client that created its token cancels it here; a derived client that goes away must
    // not stop its creator's requests.
    if (FIsRequestOwner)
        CancelRequests();
    // Overwrites the token before the string frees its memory; a plain memset at this point could
    // be optimised away.
    OPENSSL_cleanse(FAccessToken.data(), FAccessToken.size());
}

std::unique_ptr<TMicrosoftGraphClient> TMicrosoftGraphClient::CreateForMailbox(std::string_view AMailboxAddress)
{
    // The constructor would read an empty address as "me", and the caller would silently work on
    // the signed-in mailbox.
    if (Core::Trim(AMailboxAddress).empty())
        throw Core::EArgumentException("The shared mailbox address is empty.");
    // Builds the base class, so overrides of a derived class do not carry over, nor do the
    // attachment reader and the hand-over handler. The token made by the constructor is replaced
    // by the shared one.
    auto client = std::make_unique<TMicrosoftGraphClient>(FAccessToken, AMailboxAddress);
    client->FCancelToken = FCancelToken;
    client->FIsRequestOwner = false;
    client->FMaxJsonResponseBytes = FMaxJsonResponseBytes;
    client->FMaxBinaryResponseBytes = FMaxBinaryResponseBytes;
    return client;
}

std::unique_ptr<TMicrosoftGraphClient> TMicrosoftGraphClient::CreateSibling()
{
    auto client = std::make_unique<TMicrosoftGraphClient>(FAccessToken, "");
    // The prefix is copied as it stands because it is already encoded; sending it through the
    // constructor would encode it a second time.
    client->FMailboxPrefix = FMailboxPrefix;
    client->FCancelToken = FCancelToken;
    client->FIsRequestOwner = false;
    client->FMaxJsonResponseBytes = FMaxJsonResponseBytes;
    client->FMaxBinaryResponseBytes = FMaxBinaryResponseBytes;
    return client;
}

void TMicrosoftGraphClient::CancelRequests() { FCancelToken->Cancel(); }

bool TMicrosoftGraphClient::IsCancelled() const { return FCancelToken->IsCancelled(); }

void TMicrosoftGraphClient::ThrowIfCancelled() const
{
    if (FCancelToken->IsCancelled())
        throw Core::EAbort(AbortMessage);
}

std::string TMicrosoftGraphClient::ResolveUrl(const std::string& APathOrUrl) const
{
    std::string path = Core::TrimCopy(APathOrUrl);
    // Lets callers write "me" paths for a shared mailbox too. With the prefix "users/x",
    // "me/messages" becomes "users/x/messages", since substr(2) keeps the slash, and "me" alone
    // becomes "users/x". The slash in the test leaves a path such as "meetings" untouched.
    if (!Core::AsciiEqualsIgnoreCase(FMailboxPrefix, "me") && (Core::AsciiEqualsIgnoreCase(path, "me") || Core::AsciiStartsWithIgnoreCase(path, "me/")))
        path = FMailboxPrefix + path.substr(2);
    const std::string base = MicrosoftGraphBaseUrl();
    std::string url;
    // An absolute link is used as it stands and must pass the base check below; a plain
    // "http://" link is absolute too, so it is refused rather than appended to the base.
    if (Core::AsciiStartsWithIgnoreCase(path, "https://") || Core::AsciiStartsWithIgnoreCase(path, "http://")) {
        url = path;
    } else {
        // "/me" and "me" give the same URL; an empty path or one of slashes only gives the base
        // itself.
        size_t start = path.find_first_not_of('/');
        url = base + (start == std::string::npos ? std::string() : path.substr(start));
    }
    std::string_view baseWithoutSlash(base.data(), base.size() - 1);
    // The executors attach the bearer token to the URL returned here, so an absolute link to
    // another host must fail before a request is built. The second comparison admits the base
    // without its final slash; "/v1.0x" matches neither form.
    if (!Core::AsciiStartsWithIgnoreCase(url, base) && !Core::AsciiEqualsIgnoreCase(url, baseWithoutSlash))
        throw Core::EArgumentException("Ungültiger Microsoft-Graph-Endpunkt.");
    return url;
}

bool TMicrosoftGraphClient::IsRetryableStatus(int32_t AStatusCode)
{
    // Other server errors, such as 500 and 502, are not repeated.
    return AStatusCode == 429 || AStatusCode == 503 || AStatusCode == 504 || AStatusCode == 509;
}

uint32_t TMicrosoftGraphClient::RetryDelayMilliseconds(int32_t AStatusCode, const std::string& ARetryAfter, int32_t AAttempt)
{
    if (!IsRetryableStatus(AStatusCode))
        return 0;
    // RFC 9110 §10.2.3: delay-seconds; an HTTP date falls back to the exponential delay.
    std::string_view value = Core::Trim(ARetryAfter);
    // The empty test is needed because all_of is true for an empty range, which would turn a
    // missing header into a delay of 0.
    if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        uint32_t seconds = 0;
        for (char c : value) {
            seconds = seconds * 10 + static_cast<uint32_t>(c - '0');
            // Stopping inside the loop also prevents overflow: seconds is below 30 before each
            // step, so it never exceeds 299. "120" runs 1, 12, 120 and ends as 30, thus 30000 ms;
            // "0" gives 0, a repeat without waiting.
            if (seconds >= 30) {
                seconds = 30;
                break;
            }
        }
        return seconds * 1000;
    }
    // Keeps the shift in range for any attempt number. Attempts 0, 1 and 2 give 1000, 2000 and
    // 4000 ms; attempt 5 would give 32000 and is capped at 30000.
    int32_t shift = std::clamp(AAttempt, 0, 5);
    return std::min<uint32_t>(1000u << shift, 30000u);
}

void TMicrosoftGraphClient::WaitRetryDelay(uint32_t AMilliseconds)
{
    uint32_t remaining = AMilliseconds;
    while (remaining > 0) {
        ThrowIfCancelled();
        // A delay of 250 ms is slept as 100, 100 and 50.
        uint32_t slice = std::min(remaining, RetrySliceMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        remaining -= slice;
    }
}

std::string TMicrosoftGraphClient::ExecuteJson(const std::string& AMethod, const std::string& APathOrUrl, const std::string& AJsonBody)
{
    return ExecuteJsonRequest(AMethod, APathOrUrl, AJsonBody);
}

std::string TMicrosoftGraphClient::ExecuteBinary(const std::string& AMethod, const std::string& APathOrUrl, const std::string& AContentType, const std::string& ABody)
{
    // Passes false, so a 404 raises like any other failure.
    return ExecuteBinaryRequest(AMethod, APathOrUrl, AContentType, ABody, false);
}

std::string TMicrosoftGraphClient::ExecuteJsonRequest(const std::string& AMethod, const std::string& APathOrUrl, const std::string& AJsonBody)
{
    THttpRequest request;
    request.Url = ResolveUrl(APathOrUrl);
    request.Headers = {{"Authorization", "Bearer " + FAccessToken}, {"Accept", "application/json"}, {"Prefer", JsonPrefer}};
    if (!AJsonBody.empty())
        request.Headers.push_back({"Content-Type", "application/json; charset=utf-8"});
    request.ConnectTimeoutMs = ConnectTimeoutMs;
    request.ResponseTimeoutMs = ResponseTimeoutMs;
    request.MaxResponseBytes = FMaxJsonResponseBytes;
    request.UserAgent = UserAgent;
    request.CancelToken = FCancelToken;

    std::string method = Core::AsciiUpperCase(Core::Trim(AMethod));
    bool withBody = method == "POST" || method == "PATCH";
    if (!withBody && method != "GET" && method != "DELETE")
        throw Core::EArgumentException(Core::FormatMessage("Unbekannte HTTP-Methode: %s", {AMethod}));
    request.Method = method;
    if (withBody)
        request.Body = THttpBody::FromBytes(AJsonBody);
    // A POST is repeated only on 429: the service may have acted on it already; for the
    // same reason libcurl never sends it again on its own.
    request.SendOnce = method == "POST";
    THttpResponse response = RunAttempts(request, true, method == "POST");
    if (response.IsSuccess())
        return WithoutByteOrderMarks(std::move(response.Body));
    // For 401 and 403 the exception's Code stays empty; callers tell these cases apart by
    // StatusCode.
    if (response.StatusCode == 401)
        throw EMicrosoftGraphError("Microsoft 365 hat die OAuth-Anmeldung abgelehnt. Bitte das Konto erneut verbinden.", 401);
    if (response.StatusCode == 403)
        throw EMicrosoftGraphError(Core::FormatMessage("Microsoft 365 verweigert die angeforderte Berechtigung: %s", {ErrorText(response)}), 403);
    RaiseHttpStatus(response);
}

THttpResponse TMicrosoftGraphClient::RunAttempts(const THttpRequest& ARequest, bool ARepeatable, bool ARepeatOnlyOn429)
{
    for (int32_t attempt = 0;; ++attempt) {
        ThrowIfCancelled();
        // Exceptions from the transfer are not caught here, so they end the loop at once; only
        // answers with a status are repeated. Four answers of 503 without Retry-After mean waits
        // of 1, 2 and 4 seconds, then the fourth answer goes back to the caller.
        THttpResponse response = ExecuteHttpRequest(ARequest);
        // Decided anew for each answer: a JSON POST that gets 429 and then 503 stops at the 503.
        bool repeatable = ARepeatable && (!ARepeatOnlyOn429 || response.StatusCode == 429);
        if (response.IsSuccess() || !MayRepeat(response.StatusCode, repeatable, attempt))
            return response;
        uint32_t delay = RetryDelayMilliseconds(response.StatusCode, response.Header("Retry-After"), attempt);
        if (delay > 0)
            WaitRetryDelay(delay);
    }
}

std::string TMicrosoftGraphClient::ExecuteBinaryRequest(const std::string& AMethod, const std::string& APathOrUrl, const std::string& AContentType,
    const std::string& ABody, bool ANotFoundGivesEmpty)
{
    THttpRequest request;
    request.Url = ResolveUrl(APathOrUrl);
    std::string method = Core::AsciiUpperCase(Core::Trim(AMethod));
    bool withBody = method == "PUT" || method == "POST";
    if (!withBody && method != "GET")
        throw Core::EArgumentException(Core::FormatMessage("Unbekannte binäre HTTP-Methode: %s", {AMethod}));
    request.Method = method;
    request.Headers = {{"Authorization", "Bearer " + FAccessToken}, {"Accept", "*/*"}, {"Prefer", BinaryPrefer}};
    if (withBody) {
        std::string contentType = Core::TrimCopy(AContentType);
        request.Headers.push_back({"Content-Type", contentType.empty() ? std::string("application/octet-stream") : contentType});
        request.Body = THttpBody::FromBytes(ABody);
    }
    request.ConnectTimeoutMs = ConnectTimeoutMs;
    request.ResponseTimeoutMs = ResponseTimeoutMs;
    request.MaxResponseBytes = FMaxBinaryResponseBytes;
    request.UserAgent = UserAgent;
    request.CancelToken = FCancelToken;
    // A binary POST is sent once, even on 429, unlike a JSON POST; GET and PUT may be repeated.
    THttpResponse response = RunAttempts(request, method != "POST", false);
    // The caller cannot tell this result from a successful answer with an empty body.
    if (ANotFoundGivesEmpty && response.StatusCode == 404)
        return {};
    // The bytes are returned unchanged, leading byte-order marks included, because they are
    // content. The explicit move avoids copying a large body, as a member is not moved implicitly
    // on return.
    if (response.IsSuccess())
        return std::move(response.Body);
    RaiseHttpStatus(response);
}

std::string TMicrosoftGraphClient::ExecuteFileUpload(const std::string& APathOrUrl, const std::string& AContentType, const std::string& ALocalPath)
{
    std::string path = Core::TrimCopy(ALocalPath);
    std::error_code error;
    // The error_code overload gives false where the other one would throw, so a path that cannot
    // be examined ends in the same exception as a missing file.
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        throw Core::EFileNotFoundException("Die hochzuladende Datei ist nicht verfügbar.");
    THttpRequest request;
    request.Url = ResolveUrl(APathOrUrl);
    request.Method = "PUT";
    std::string contentType = Core::TrimCopy(AContentType);
    request.Headers = {{"Authorization", "Bearer " + FAccessToken}, {"Accept", "*/*"}, {"Prefer", BinaryPrefer},
        {"Content-Type", contentType.empty() ? std::string("application/octet-stream") : contentType}};
    request.Body = THttpBody::FromFile(path);
    request.ConnectTimeoutMs = ConnectTimeoutMs;
    request.ResponseTimeoutMs = UploadResponseTimeoutMs;
    // Limits the answer to the upload, not the size of the file sent.
    request.MaxResponseBytes = FMaxJsonResponseBytes;
    request.UserAgent = UserAgent;
    request.CancelToken = FCancelToken;
    THttpResponse response;
    try {
        // The file can disappear after the check above; the handler then reports it with the same
        // message.
        response = RunAttempts(request, true, false);
    } catch (const Core::EFileNotFoundException&) {
        throw Core::EFileNotFoundException("Die hochzuladende Datei ist nicht verfügbar.");
    }
    if (response.IsSuccess())
        return std::move(response.Body);
    RaiseHttpStatus(response);
}

}
