#pragma once

// The byte stream under the IMAP session: an interface, so that tests can script the
// server in-process, and its socket form over the program's TLS socket (plain, TLS
// from the first byte, or switched to TLS by STARTTLS).

#include "Core/Exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

class TTlsIoHandler;
class TTlsSocket;

// A read that waited the whole read time-out; the connection stays usable.
class EImapTimeout : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};

class IImapTransport {
public:
    virtual ~IImapTransport() = default;
    // Writes all bytes or raises.
    virtual void Write(std::string_view AData) = 0;
    // Some bytes (at least one); waits at most the read time-out (then EImapTimeout) and
    // raises EInvalidOperation when the connection ends.
    virtual std::string Receive() = 0;
    // Whether bytes arrive within ATimeoutMs. A transport that cannot wait for a while
    // answers true at once, and Receive then waits its read time-out.
    virtual bool WaitReadable(int ATimeoutMs) = 0;
    // The TLS handshake with the policy for AHost (STARTTLS, RFC 9051 §6.2.1).
    virtual void StartTls(const std::string& AHost) = 0;
    virtual bool IsTls() const = 0;
    // Ends a call blocked in another thread; every later call fails. Thread-safe.
    virtual void Shutdown() = 0;
};

enum TImapSecurity : uint8_t {
    isecNone,     // plain text
    isecTls,      // TLS from the first byte
    isecStartTls, // plain first, then STARTTLS, which must succeed
};

// "none" and "tls" (ignoring case) as they stand; every other value is STARTTLS.
TImapSecurity ImapSecurityFromSetting(std::string_view ASetting);

class TImapSocketTransport : public IImapTransport {
public:
    TImapSocketTransport();
    ~TImapSocketTransport() override;

    // Connects and, for isecTls, runs the handshake at once.
    void Connect(const std::string& AHost, uint16_t APort, TImapSecurity ASecurity, int AConnectTimeoutMs,
        int AReadTimeoutMs);

    void Write(std::string_view AData) override;
    std::string Receive() override;
    bool WaitReadable(int ATimeoutMs) override;
    void StartTls(const std::string& AHost) override;
    bool IsTls() const override;
    void Shutdown() override;

private:
    std::unique_ptr<TTlsSocket> FSocket;
    std::unique_ptr<TTlsIoHandler> FTlsHandler;
    std::string FHost;
};

}
