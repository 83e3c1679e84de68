/*
 * Carries a TCP connection, plain at first or throughout, over a non-blocking descriptor, and
 * makes it look blocking by polling whenever a call would have to wait. Connect opens the
 * descriptor, and StartTls then puts an OpenSSL session on top of it through a custom BIO. From
 * then on Write, ReadSome and WaitReadable choose the TLS path by whether Ssl is set. ReadLine,
 * ReadBytes and ReadAvailable share one Buffer, so bytes left over by one are served by the next.
 * Close resets all of this and also runs at the start of Connect and in the destructor.
 */
#include "Infrastructure/Net/TlsSocket.h"

#include "Core/ScanWork.h"

#include "Core/Exceptions.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE once the peer (or
// a Shutdown from another thread) has closed the connection, and the default action of
// that signal ends the program. This BIO sends with MSG_NOSIGNAL instead (send(2)), so
// every TLS call of the socket -- handshake, reads that answer with alerts or key
// updates, writes -- reports EPIPE as an error. The descriptor stays owned by TTlsSocket.
int NoSignalWrite(BIO* ABio, const char* AData, int ALength)
{
    // A retry flag left from an earlier call would make SSL_get_error report "want write" for a
    // real failure, and the caller would wait instead of raising.
    BIO_clear_retry_flags(ABio);
    ssize_t rc = send(static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(ABio))), AData,
        static_cast<size_t>(ALength), MSG_NOSIGNAL);
    // These errno values mean only "not now". The flag turns them into SSL_ERROR_WANT_WRITE, which
    // the loops above answer with WaitFor.
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(ABio);
    return static_cast<int>(rc);
}

int NoSignalRead(BIO* ABio, char* AData, int ALength)
{
    BIO_clear_retry_flags(ABio);
    ssize_t rc = recv(static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(ABio))), AData,
        static_cast<size_t>(ALength), 0);
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(ABio);
    return static_cast<int>(rc);
}

int NoSignalPuts(BIO* ABio, const char* AText)
{
    return NoSignalWrite(ABio, AText, static_cast<int>(std::strlen(AText)));
}

// OpenSSL flushes the BIO after writing handshake messages and takes a result of 0 as failure.
// Nothing is buffered here, so a flush succeeds at once; other commands are answered with 0, "not
// supported".
long NoSignalControl(BIO*, int ACommand, long, void*)
{
    return ACommand == BIO_CTRL_FLUSH ? 1 : 0;
}

int NoSignalCreate(BIO* ABio)
{
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised. The
    // descriptor itself follows later, through BIO_set_data in StartTls.
    BIO_set_init(ABio, 1);
    return 1;
}

const BIO_METHOD* NoSignalSocketMethod()
{
    // The method table is built once, on first use, and shared by all connections; initialisation
    // of a function-local static is thread-safe. It is kept until the program ends because live
    // BIOs point to it.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "velmora socket");
        BIO_meth_set_write(m, NoSignalWrite);
        BIO_meth_set_read(m, NoSignalRead);
        BIO_meth_set_puts(m, NoSignalPuts);
        BIO_meth_set_ctrl(m, NoSignalControl);
        BIO_meth_set_create(m, NoSignalCreate);
        return m;
    }();
    return method;
}

}

struct TTlsSocket::TState {
    // Atomic because Shutdown may read it from another thread; -1 means no connection. The other
    // fields have no such protection and belong to the thread that uses the socket.
    std::atomic<int> Fd {-1};
    int ReadTimeoutMs = 60000;
    std::string Host;
    SSL_CTX* Context = nullptr;
    SSL* Ssl = nullptr;
    // Bytes received but not yet handed out. Whoever removes bytes from its front must set Scanned
    // back to 0, or ReadLine would skip part of what remains.
    std::string Buffer;
    // Bytes at the start of Buffer already searched for a line end.
    size_t Scanned = 0;
};

TTlsSocket::TTlsSocket()
    : FState(std::make_unique<TState>())
{
}

TTlsSocket::~TTlsSocket()
{
    Close();
}

void TTlsSocket::Connect(const std::string& AHost, uint16_t APort, int AConnectTimeoutMs, int AReadTimeoutMs)
{
    Close();
    FState->Host = AHost;
    FState->ReadTimeoutMs = AReadTimeoutMs;
    std::string port = std::to_string(APort);
    // Always throws, so nothing after a call of it runs; resources must be released before it is
    // called.
    auto fail = [&](const std::string& AReason) {
        throw Core::EInvalidOperation(Core::FormatMessage("Die Verbindung zu %s:%s ist fehlgeschlagen: %s", {AHost, port, AReason}));
    };
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (int rc = getaddrinfo(AHost.c_str(), port.c_str(), &hints, &addresses); rc != 0)
        fail(gai_strerror(rc));
    std::string lastError = "keine Adresse";
    for (addrinfo* a = addresses; a; a = a->ai_next) {
        // Non-blocking from the start, so that connect returns at once and the time-out can be
        // enforced with poll. The descriptor stays in this mode for its whole life, which is why
        // later calls handle EAGAIN.
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p {fd, POLLOUT, 0};
            // The time-out applies to each address separately: with three silent addresses and
            // 5000 ms, Connect can take about 15 seconds.
            rc = poll(&p, 1, AConnectTimeoutMs);
            if (rc == 0) {
                lastError = "Zeitüberschreitung";
                close(fd);
                continue;
            }
            int soError = 0;
            socklen_t length = sizeof soError;
            // Writable means only that the attempt has ended, not that it succeeded; SO_ERROR
            // tells which. Its value is copied to errno so that the shared failure branch below
            // can describe it.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            rc = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (rc != 0) {
            lastError = std::strerror(errno);
            close(fd);
            continue;
        }
        FState->Fd = fd;
        break;
    }
    freeaddrinfo(addresses);
    if (FState->Fd < 0)
        fail(lastError);
}

void TTlsSocket::StartTls(const TTlsIoHandler& AHandler)
{
    auto fail = [&](const std::string& AReason) {
        throw Core::EInvalidOperation(Core::FormatMessage("Die TLS-Verbindung zu %s ist fehlgeschlagen: %s", {AHandler.HostName(), AReason}));
    };
    if (FState->Fd < 0)
        fail("keine Verbindung");
    // SSL_get_error also looks at this thread's error queue, so entries left by earlier OpenSSL
    // work could distort the result or the reported reason.
    ERR_clear_error();
    FState->Context = SSL_CTX_new(TLS_client_method());
    if (!FState->Context)
        fail(TakeOpenSslErrors());
    AHandler.ConfigureContext(FState->Context);
    FState->Ssl = SSL_new(FState->Context);
    if (!FState->Ssl)
        fail(TakeOpenSslErrors());
    AHandler.ConfigureConnection(FState->Ssl);
    BIO* bio = BIO_new(NoSignalSocketMethod());
    if (!bio) {
        SSL_free(FState->Ssl);
        FState->Ssl = nullptr;
        fail(TakeOpenSslErrors());
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(FState->Fd.load())));
    // The session now owns the BIO, and passing it for both directions uses up just one reference.
    // SSL_free releases the BIO but not the descriptor, as the method has no destroy callback.
    SSL_set_bio(FState->Ssl, bio, bio);
    for (;;) {
        int rc = SSL_connect(FState->Ssl);
        if (rc == 1)
            break;
        int error = SSL_get_error(FState->Ssl, rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            WaitFor(error == SSL_ERROR_WANT_WRITE);
            continue;
        }
        // A failed certificate check gives the more useful reason, so it is preferred to the error
        // queue. It has to be read before SSL_free.
        long verify = SSL_get_verify_result(FState->Ssl);
        std::string reason = verify != X509_V_OK ? X509_verify_cert_error_string(verify) : TakeOpenSslErrors();
        if (reason.empty())
            reason = "Handshake abgebrochen";
        SSL_free(FState->Ssl);
        // With Ssl null again, IsTls reports false. The context stays in the state until Close
        // frees it.
        FState->Ssl = nullptr;
        fail(reason);
    }
}

bool TTlsSocket::IsTls() const
{
    return FState->Ssl != nullptr;
}

void TTlsSocket::WaitFor(bool AWrite)
{
    // Taken once, so that the check and the poll see the same descriptor. The time-out covers a
    // single wait, so an operation that keeps making progress may last longer in total.
    int fd = FState->Fd;
    if (fd < 0)
        throw Core::EInvalidOperation("Die Verbindung wurde geschlossen.");
    pollfd p {fd, static_cast<short>(AWrite ? POLLOUT : POLLIN), 0};
    int rc = poll(&p, 1, FState->ReadTimeoutMs);
    if (rc == 0)
        throw Core::EInvalidOperation(Core::FormatMessage("Zeitüberschreitung bei der Verbindung zu %s.", {FState->Host}));
    if (rc < 0)
        throw Core::EInvalidOperation(std::strerror(errno));
}

void TTlsSocket::Write(std::string_view AData)
{
    while (!AData.empty()) {
        if (FState->Ssl) {
            size_t written = 0;
            // AData is left unchanged when the call must be retried, because OpenSSL expects the
            // same buffer and length again.
            int rc = SSL_write_ex(FState->Ssl, AData.data(), AData.size(), &written);
            if (rc != 1) {
                int error = SSL_get_error(FState->Ssl, rc);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                    WaitFor(error == SSL_ERROR_WANT_WRITE);
                    continue;
                }
                throw Core::EInvalidOperation(Core::FormatMessage("Senden an %s fehlgeschlagen: %s", {FState->Host, TakeOpenSslErrors()}));
            }
            AData.remove_prefix(written);
        } else {
            ssize_t rc = send(FState->Fd, AData.data(), AData.size(), MSG_NOSIGNAL);
            if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                WaitFor(true);
                continue;
            }
            if (rc < 0)
                throw Core::EInvalidOperation(Core::FormatMessage("Senden an %s fehlgeschlagen: %s", {FState->Host, std::strerror(errno)}));
            AData.remove_prefix(static_cast<size_t>(rc));
        }
    }
}

// Returns at least one byte or raises; end of stream is an exception, never a 0. Callers must pass
// a size above 0.
size_t TTlsSocket::ReadSome(char* ABuffer, size_t ASize)
{
    for (;;) {
        if (FState->Fd < 0)
            throw Core::EInvalidOperation("Die Verbindung wurde geschlossen.");
        if (FState->Ssl) {
            size_t read = 0;
            int rc = SSL_read_ex(FState->Ssl, ABuffer, ASize, &read);
            if (rc == 1)
                return read;
            int error = SSL_get_error(FState->Ssl, rc);
            // TLS may need to write while reading, for instance to answer a key update, so the
            // direction to wait for comes from OpenSSL.
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                WaitFor(error == SSL_ERROR_WANT_WRITE);
                continue;
            }
            throw Core::EInvalidOperation(Core::FormatMessage("Die Verbindung zu %s wurde beendet.", {FState->Host}));
        }
        ssize_t rc = recv(FState->Fd, ABuffer, ASize, 0);
        if (rc > 0)
            return static_cast<size_t>(rc);
        if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitFor(false);
            continue;
        }
        throw Core::EInvalidOperation(Core::FormatMessage("Die Verbindung zu %s wurde beendet.", {FState->Host}));
    }
}

std::string TTlsSocket::ReadLine()
{
    std::string& buffer = FState->Buffer;
    for (;;) {
        // Only the bytes that arrived since the last search are searched.
        const size_t end = buffer.find('\n', FState->Scanned);
        // Counts just the newly searched bytes: "abc" counts 3, and when "de\n" arrives the second
        // search counts 3 more, not 6.
        Core::CountScanWork((end == std::string::npos ? buffer.size() : end + 1) - FState->Scanned);
        if (end != std::string::npos || buffer.size() >= MaximumLineBytes) {
            // A line end can lie beyond the limit, since the last chunk may carry the buffer past
            // it; the piece is then still cut at MaximumLineBytes and the rest stays for the next
            // call.
            const size_t take = std::min(end == std::string::npos ? buffer.size() : end + 1, MaximumLineBytes);
            std::string line = buffer.substr(0, take);
            buffer.erase(0, take);
            FState->Scanned = 0;
            return line;
        }
        FState->Scanned = buffer.size();
        char chunk[4096];
        size_t got = ReadSome(chunk, sizeof chunk);
        buffer.append(chunk, got);
    }
}

std::string TTlsSocket::ReadBytes(size_t ACount)
{
    while (FState->Buffer.size() < ACount) {
        char chunk[16384];
        // Asks for no more than is missing. With 100 bytes buffered and ACount 20000, the first
        // read requests 16384 bytes, and if all arrive the next requests 3516.
        size_t got = ReadSome(chunk, std::min(sizeof chunk, ACount - FState->Buffer.size()));
        FState->Buffer.append(chunk, got);
    }
    std::string bytes = FState->Buffer.substr(0, ACount);
    FState->Buffer.erase(0, ACount);
    FState->Scanned = 0;
    return bytes;
}

std::string TTlsSocket::ReadAvailable(size_t AMaximum)
{
    // A maximum of 0 would lead to a read of size 0, which ReadSome cannot tell from end of
    // stream.
    AMaximum = std::max<size_t>(AMaximum, 1);
    std::string& buffer = FState->Buffer;
    if (!buffer.empty()) {
        const size_t take = std::min(buffer.size(), AMaximum);
        std::string bytes = buffer.substr(0, take);
        buffer.erase(0, take);
        FState->Scanned = 0;
        return bytes;
    }
    std::string bytes(AMaximum, '\0');
    bytes.resize(ReadSome(bytes.data(), bytes.size()));
    return bytes;
}

bool TTlsSocket::WaitReadable(int ATimeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    for (;;) {
        // Poll sees only the descriptor. Bytes already in Buffer or decrypted inside OpenSSL would
        // go unnoticed and the wait could run to its time-out.
        if (!FState->Buffer.empty() || (FState->Ssl && SSL_pending(FState->Ssl) > 0))
            return true;
        int fd = FState->Fd;
        if (fd < 0)
            return true;  // the next read reports the closed connection
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p {fd, POLLIN, 0};
        // Clamped at 0 because a negative value makes poll wait forever; a deadline already passed
        // still gets one immediate check.
        if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0))) == 0)
            return false;
        if (!FState->Ssl)
            return true;
        // Readable may mean only TLS records without data (TLS 1.3 session tickets):
        // peek, which processes them, and wait on when no data came.
        char byte = 0;
        size_t got = 0;
        int rc = SSL_peek_ex(FState->Ssl, &byte, 1, &got);
        if (rc == 1)
            return true;
        if (SSL_get_error(FState->Ssl, rc) != SSL_ERROR_WANT_READ)
            return true;  // closed or failed: the next read reports it
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

void TTlsSocket::Shutdown()
{
    // Touches nothing but the atomic descriptor and leaves Ssl and Buffer to the owning thread. A
    // poll blocked there wakes up, and its next read finds the end of the stream.
    int fd = FState->Fd.load();
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

// May be called repeatedly or without a connection: each resource is tested and then reset. The
// session is freed before the descriptor its BIO uses is closed.
void TTlsSocket::Close()
{
    if (FState->Ssl) {
        SSL_free(FState->Ssl);
        FState->Ssl = nullptr;
    }
    if (FState->Context) {
        SSL_CTX_free(FState->Context);
        FState->Context = nullptr;
    }
    int fd = FState->Fd.exchange(-1);
    if (fd >= 0)
        close(fd);
    FState->Buffer.clear();
    FState->Scanned = 0;
}

}
