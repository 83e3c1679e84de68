// Writing over TLS to a peer that has closed the connection reports an error and does
// not raise SIGPIPE, whose default action would end the program.

#include "Core/Exceptions.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Net/TlsSocket.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Velmora::Infrastructure {
namespace {

using Testing::TTempFolder;

TEST(TlsSocketSignalTest, WriteAfterThePeerClosedFailsWithoutSigpipe)
{
    if (!Testing::ProgramExists("openssl"))
        GTEST_SKIP() << "openssl is not installed (package openssl)";
    TTempFolder folder;
    Testing::TTestPki pki(folder.Path());
    Testing::TCertificateRequest request;
    request.CommonName = "localhost";
    request.DnsNames = {"localhost"};
    Testing::TTestIdentity identity = pki.Issue("server", request);
    TTempFolder trust;
    Testing::WriteFile(trust.File("cacert.pem"), Testing::ReadFile(pki.CaFile()));
    // A server of our own on 127.0.0.1: it completes the handshake and closes at once.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t port = ntohs(address.sin_port);
    std::thread server([&] {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(context, identity.CertFile.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(context, identity.KeyFile.c_str(), SSL_FILETYPE_PEM);
        int connection = accept(listener, nullptr, nullptr);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, connection);
        SSL_accept(ssl);
        SSL_free(ssl);
        close(connection);
        SSL_CTX_free(context);
    });

    // In this process with SIGPIPE at its default action: a write that raised it would
    // end the test run here.
    struct TDefaultSigpipe {
        void (*Previous)(int) = std::signal(SIGPIPE, SIG_DFL);
        ~TDefaultSigpipe() { std::signal(SIGPIPE, Previous); }
    } sigpipe;
    SetTlsProgramFolder(trust.Path());
    {
        TTlsSocket socket;
        socket.Connect("localhost", port, 15000, 30000);
        socket.StartTls(*CreateTlsIoHandler("localhost"));
        server.join(); // the server has closed the connection
        bool failed = false;
        try {
            for (int i = 0; i < 200; ++i)
                socket.Write(std::string(65536, 'x'));
        } catch (const Core::Exception&) {
            failed = true;
        }
        EXPECT_TRUE(failed);
    }
    SetTlsProgramFolder({});
    close(listener);
}

}
}
