#pragma once

// The program's HTTP client: one request, one libcurl transfer, built fresh for every call
// (no connection survives a call). Every protocol client that speaks HTTP (Microsoft
// Graph, Exchange Web Services, DAV, account discovery) sends through ExecuteHttpRequest.
//
// - TLS: the peer and its host name are verified under the program's TLS policy
//   (Net/Tls.h); plain "http://" is refused unless the request allows it.
// - Redirects are never followed: a 3xx answer is returned like any other status.
// - Time-outs: ConnectTimeoutMs bounds the TCP and TLS set-up; ResponseTimeoutMs is a
//   stall limit, the longest time without a byte sent or received, never a limit on the
//   whole transfer, so a large upload or download finishes as long as it moves.
// - Cancellation: THttpCancelToken::Cancel from any thread ends a running transfer within
//   about 100 ms (the transfer loop is woken and polls at most that long) and every later
//   request that carries the same token before it sends anything.
// - The body is a byte string or a file streamed from disk; each call (and each rewind
//   libcurl asks for, as authentication round trips do) reads it from its start.
// - The answer's body is collected in THttpResponse::Body, or streamed to a sink the
//   request names, so that a download of any size costs no memory.

#include "Core/Exceptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

struct THttpHeader {
    std::string Name;
    std::string Value;
};

enum THttpBodyKind : uint8_t { hbkNone, hbkBytes, hbkFile };

// What the request sends: nothing, the bytes in Bytes, or the file named by FilePath.
struct THttpBody {
    THttpBodyKind Kind = hbkNone;
    std::string Bytes;
    std::string FilePath;

    static THttpBody None() { return {}; }
    static THttpBody FromBytes(std::string ABytes) { return {hbkBytes, std::move(ABytes), {}}; }
    static THttpBody FromFile(std::string APath) { return {hbkFile, {}, std::move(APath)}; }
};

// HTTP authentication that libcurl performs itself (RFC 7617 Basic; NTLM and Negotiate
// with the given or, for Negotiate with an empty user, the current Kerberos credentials).
enum THttpAuthScheme : uint8_t { hasNone, hasBasic, hasNtlm, hasNegotiate };

// Shared by every request that one owner may cancel. Thread-safe; once cancelled it
// stays cancelled.
class THttpCancelToken {
public:
    THttpCancelToken() = default;
    THttpCancelToken(const THttpCancelToken&) = delete;
    THttpCancelToken& operator=(const THttpCancelToken&) = delete;

    void Cancel();
    bool IsCancelled() const { return FCancelled.load(std::memory_order_acquire); }

    // Used by the transfer loop: a registered waker is called by Cancel.
    class IWaker {
    public:
        virtual void Wake() = 0;

    protected:
        ~IWaker() = default;
    };
    void Register(IWaker* AWaker);
    void Unregister(IWaker* AWaker);

private:
    std::atomic<bool> FCancelled {false};
    std::mutex FLock;
    std::vector<IWaker*> FWakers;
};

struct THttpRequest {
    std::string Method = "GET";
    std::string Url;
    // Sent in this order; a header given here replaces libcurl's own of that name.
    std::vector<THttpHeader> Headers;
    THttpBody Body;
    int32_t ConnectTimeoutMs = 15000;
    // Longest time without progress; 0 means no limit.
    int32_t ResponseTimeoutMs = 15000;
    std::string UserAgent;
    std::shared_ptr<THttpCancelToken> CancelToken;
    THttpAuthScheme AuthScheme = hasNone;
    std::string UserName;
    std::string Password;
    // 0: no limit; otherwise a body beyond this many bytes ends the call with
    // EHttpError kind hekTooLarge.
    uint64_t MaxResponseBytes = 0;
    bool AllowPlainHttp = false;
    // A request that went whole is never sent a second time within the call: libcurl
    // repeats a request on its own when a connection it reused (an authentication round
    // trip) closes without any answer; with SendOnce that ends the call with EHttpError
    // and RequestDelivered instead. For requests that must not act twice.
    bool SendOnce = false;
    // When set, the body goes here piece by piece instead of into THttpResponse::Body,
    // with the status code of the answer it belongs to. Answering false ends the
    // transfer with EHttpAborted; MaxResponseBytes does not apply.
    std::function<bool(int32_t AStatusCode, std::string_view ABytes)> BodySink;
    // Called from the transfer loop, also while it connects, with the status of the answer
    // whose headers came last (0 before any), the body bytes received so far and the
    // length the answer announced (-1 when it announced none). Answering false ends the
    // transfer with EHttpAborted.
    std::function<bool(int32_t AStatusCode, uint64_t AReceived, int64_t ATotal)> OnProgress;
};

struct THttpResponse {
    int32_t StatusCode = 0;
    // The reason phrase of the status line; a standard text when the server sent none.
    std::string StatusText;
    // The headers of the final response, in the order received.
    std::vector<THttpHeader> Headers;
    std::string Body;

    // The value of the last header of that name (compared ignoring case), else empty.
    std::string Header(std::string_view AName) const;
    bool HasHeader(std::string_view AName) const;
    bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }
};

enum THttpErrorKind : uint8_t { hekConnect, hekTimeout, hekTls, hekTooLarge, hekRequest, hekTransfer };

// A request that produced no HTTP answer: no connection, TLS refused, stalled, too large,
// a request libcurl could not send, or a broken transfer. Cancellation is EHttpAborted.
// RequestDelivered: the whole request (headers and body) had been written to the server
// before the transfer ended without a complete answer, so the server may have acted on it.
class EHttpError : public Core::EInvalidOperation {
public:
    EHttpError(THttpErrorKind AKind, const std::string& AMessage, bool ARequestDelivered = false)
        : Core::EInvalidOperation(AMessage)
        , Kind(AKind)
        , RequestDelivered(ARequestDelivered)
    {
    }
    THttpErrorKind Kind;
    bool RequestDelivered;
};

// The request was cancelled through its token ("Die HTTP-Anfrage wurde abgebrochen.");
// RequestDelivered as for EHttpError.
class EHttpAborted : public Core::EAbort {
public:
    explicit EHttpAborted(bool ARequestDelivered = false);
    bool RequestDelivered;
};

// Performs the request and returns the answer whatever its status. Raises
// EArgumentException for an unusable URL or method, Core::EFileNotFoundException for a
// body file that cannot be opened, EHttpError and EHttpAborted as above.
THttpResponse ExecuteHttpRequest(const THttpRequest& ARequest);

// Host-to-address mappings in libcurl's CONNECT_TO form ("graph.test:443:127.0.0.1:4443")
// applied to every request of the process; tests route public host names to loopback
// peers with them while URL, TLS host check and Host header stay unchanged.
void SetHttpConnectTo(std::vector<std::string> AMappings);

// The host of an absolute URL (without the brackets of an IPv6 literal); empty when the
// URL cannot be read.
std::string HttpUrlHost(const std::string& AUrl);

// The standard reason phrase of a status code (RFC 9110 §15), empty for unknown codes.
std::string HttpStatusReason(int32_t AStatusCode);

}
