#pragma once

// A minimal HTTP/1.1 listener bound to 127.0.0.1 only, for the loopback redirect of the
// OAuth sign-in (RFC 8252 §7.3). It answers GET requests one connection at a time on its
// own thread through a handler; it reads at most 16 KiB of request head and closes
// every connection after the response.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Velmora::Infrastructure {

class TLoopbackHttpListener {
public:
    // (path, raw query, out body) -> HTTP status. Runs on the listener's thread.
    using THandler = std::function<int(const std::string& APath, const std::string& AQuery, std::string& ABody)>;

    explicit TLoopbackHttpListener(THandler AHandler);
    ~TLoopbackHttpListener();
    TLoopbackHttpListener(const TLoopbackHttpListener&) = delete;
    TLoopbackHttpListener& operator=(const TLoopbackHttpListener&) = delete;

    // Binds 127.0.0.1:APort and starts answering; raises EInvalidOperation "Der lokale
    // Anmeldeempfänger konnte Port %s nicht öffnen: %s" when the port is taken.
    void Activate(uint16_t APort);
    bool Active() const;
    uint16_t Port() const;
    void Deactivate();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// The decoded value of a query parameter ("+" is a blank, %XX a byte); empty when absent.
std::string QueryParameter(const std::string& AQuery, const std::string& AName);

}
