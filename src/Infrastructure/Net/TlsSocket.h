#pragma once

// A blocking TCP client connection that can switch to TLS under the program's TLS
// policy (Tls.h): plain, TLS from the first byte, or plain first and TLS after a
// STARTTLS exchange of the protocol on top. Reads and writes wait at most the read
// time-out. Shutdown may be called from another thread to end a blocked call.

#include "Infrastructure/Net/Tls.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

class TTlsSocket {
public:
    TTlsSocket();
    ~TTlsSocket();
    TTlsSocket(const TTlsSocket&) = delete;
    TTlsSocket& operator=(const TTlsSocket&) = delete;

    // Resolves AHost and connects to the first address that answers within
    // AConnectTimeoutMs. Raises EInvalidOperation "Die Verbindung zu %s:%s ist
    // fehlgeschlagen: %s" on failure.
    void Connect(const std::string& AHost, uint16_t APort, int AConnectTimeoutMs, int AReadTimeoutMs);
    // Runs the TLS handshake over the open connection with AHandler's policy; raises
    // EInvalidOperation "Die TLS-Verbindung zu %s ist fehlgeschlagen: %s" naming the
    // verification or protocol error.
    void StartTls(const TTlsIoHandler& AHandler);
    bool IsTls() const;

    // Writes all bytes; raises on failure or time-out.
    void Write(std::string_view AData);
    // Longest piece ReadLine returns: a longer line comes in pieces of this size, so
    // that a peer sending no line end cannot make the buffer grow without bound (the
    // protocol reader above joins the pieces and applies its own size limit).
    static constexpr size_t MaximumLineBytes = size_t(1) << 20;

    // Reads up to one line ending in LF (included), or the first MaximumLineBytes of a
    // longer one; raises on end of stream or time-out.
    std::string ReadLine();
    // Reads exactly ACount bytes (an IMAP literal); raises like ReadLine.
    std::string ReadBytes(size_t ACount);
    // Reads what has arrived, lines and literals alike: at least one byte, at most
    // AMaximum (buffered bytes first, else one read of the connection); raises like
    // ReadLine. For a reader that cuts the stream itself.
    std::string ReadAvailable(size_t AMaximum);
    // True when data can be read now or arrives within ATimeoutMs (buffered lines and
    // TLS records already decrypted count); false on time-out. Does not consume data.
    bool WaitReadable(int ATimeoutMs);

    // Ends the connection for a call blocked in another thread (shutdown(2), not close).
    void Shutdown();
    void Close();

private:
    size_t ReadSome(char* ABuffer, size_t ASize);
    void WaitFor(bool AWrite);

    struct TState;
    std::unique_ptr<TState> FState;
};

}
