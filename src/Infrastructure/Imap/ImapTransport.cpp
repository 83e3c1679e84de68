#include "Infrastructure/Imap/ImapTransport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Net/TlsSocket.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace Velmora::Infrastructure {

namespace {

// OpenSSL writes to the socket with write(2), which raises SIGPIPE once the peer or a
// cancel has closed the connection; that would end the program. The signal is blocked
// for this thread during each socket call and a SIGPIPE it caused is taken back
// (the usual per-thread technique; the process-wide disposition stays untouched).
class TSigPipeGuard {
public:
    TSigPipeGuard()
    {
        sigemptyset(&FPipe);
        sigaddset(&FPipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        FWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
    }
    ~TSigPipeGuard()
    {
        if (!FWasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec zero {};
                sigtimedwait(&FPipe, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }
    TSigPipeGuard(const TSigPipeGuard&) = delete;
    TSigPipeGuard& operator=(const TSigPipeGuard&) = delete;

private:
    sigset_t FPipe;
    sigset_t FOld;
    bool FWasPending = false;
};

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
    TSigPipeGuard guard;
    FHost = AHost;
    FSocket->Connect(AHost, APort, AConnectTimeoutMs, AReadTimeoutMs);
    if (ASecurity == isecTls)
        StartTls(AHost);
}

void TImapSocketTransport::Write(std::string_view AData)
{
    TSigPipeGuard guard;
    FSocket->Write(AData);
}

std::string TImapSocketTransport::Receive()
{
    TSigPipeGuard guard;
    try {
        return FSocket->ReadLine();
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
    TSigPipeGuard guard;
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
