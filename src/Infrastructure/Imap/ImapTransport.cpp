#include "Infrastructure/Imap/ImapTransport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Net/TlsSocket.h"

// SIGPIPE: TTlsSocket sends with MSG_NOSIGNAL, also under TLS, so a closed connection
// is an error of the call and never a signal.

namespace Velmora::Infrastructure {

namespace {

// Largest piece one Receive returns (four TLS records).
constexpr size_t ReceiveChunkBytes = 64 * 1024;

}

TImapSecurity ImapSecurityFromSetting(std::string_view ASetting)
{
    std::string_view value = Core::Trim(ASetting);
    if (Core::AsciiEqualsIgnoreCase(value, "none"))
        return isecNone;
    if (Core::AsciiEqualsIgnoreCase(value, "tls"))
        return isecTls;
    return isecStartTls;
}

TImapSocketTransport::TImapSocketTransport()
    : FSocket(std::make_unique<TTlsSocket>())
{
}

TImapSocketTransport::~TImapSocketTransport() = default;

void TImapSocketTransport::Connect(const std::string& AHost, uint16_t APort, TImapSecurity ASecurity,
    int AConnectTimeoutMs, int AReadTimeoutMs)
{
    FHost = AHost;
    FSocket->Connect(AHost, APort, AConnectTimeoutMs, AReadTimeoutMs);
    if (ASecurity == isecTls)
        StartTls(AHost);
}

void TImapSocketTransport::Write(std::string_view AData)
{
    FSocket->Write(AData);
}

std::string TImapSocketTransport::Receive()
{
    try {
        // Whatever arrived: the response reader cuts lines and literals itself, and a
        // literal of many lines comes in a few reads instead of one per line.
        return FSocket->ReadAvailable(ReceiveChunkBytes);
    } catch (const Core::EInvalidOperation& error) {
        // The socket names a time-out with this text; the connection stays usable then.
        if (error.Message() == Core::FormatMessage("Zeitüberschreitung bei der Verbindung zu %s.", {FHost}))
            throw EImapTimeout(error.Message());
        throw;
    }
}

bool TImapSocketTransport::WaitReadable(int)
{
    // The TLS socket offers no wait shorter than its read time-out; Receive waits.
    return true;
}

void TImapSocketTransport::StartTls(const std::string& AHost)
{
    FTlsHandler = CreateTlsIoHandler(AHost);
    FSocket->StartTls(*FTlsHandler);
}

bool TImapSocketTransport::IsTls() const
{
    return FSocket->IsTls();
}

void TImapSocketTransport::Shutdown()
{
    FSocket->Shutdown();
}

}
