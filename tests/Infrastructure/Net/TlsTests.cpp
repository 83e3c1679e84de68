#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Net/TlsSocket.h"

#include "Core/Exceptions.h"
#include "TestPeers.h"

#include <curl/curl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

namespace Velmora::Infrastructure {
namespace {

using Testing::TCertificateRequest;
using Testing::TPeerProcess;
using Testing::TTempFolder;
using Testing::TTestPki;

TEST(TlsIoHandler, BlankHostNameIsRefused)
{
    try {
        CreateTlsIoHandler("   ");
        FAIL() << "no exception";
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "TLS host name must not be empty.");
    }
}

TEST(TlsIoHandler, HostIsTrimmedAndNamesTheUri)
{
    auto handler = CreateTlsIoHandler("  mail.example.test ");
    EXPECT_EQ(handler->HostName(), "mail.example.test");
    EXPECT_EQ(handler->UriToCheck(), "tls://mail.example.test");
}

TEST(TlsIoHandler, CacertPemBesideTheProgramWinsOverTheSystemBundle)
{
    TTempFolder folder;
    SetTlsProgramFolder(folder.Path());
    std::string withoutOwn = FindCaBundle();
    EXPECT_NE(withoutOwn, folder.File("cacert.pem"));
    Testing::WriteFile(folder.File("cacert.pem"), "");
    EXPECT_EQ(FindCaBundle(), folder.File("cacert.pem"));
    EXPECT_EQ(CreateTlsIoHandler("x.test")->CaBundle(), folder.File("cacert.pem"));
    SetTlsProgramFolder({});
}

// One openssl s_server per case, with certificates of a test authority made for the test.
class TlsPolicyAgainstServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Testing::ProgramExists("openssl"))
            GTEST_SKIP() << "openssl is not installed (package openssl)";
        FPki = std::make_unique<TTestPki>(FFolder.Path());
        FTrustFolder = std::make_unique<TTempFolder>();
        Testing::WriteFile(FTrustFolder->File("cacert.pem"), Testing::ReadFile(FPki->CaFile()));
        SetTlsProgramFolder(FTrustFolder->Path());
    }
    void TearDown() override
    {
        FServer.reset();
        SetTlsProgramFolder({});
    }

    uint16_t StartServer(const Testing::TTestIdentity& AIdentity, std::vector<std::string> AExtra = {})
    {
        uint16_t port = Testing::FreeLoopbackPort();
        std::vector<std::string> args {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", AIdentity.CertFile,
            "-key", AIdentity.KeyFile, "-www", "-quiet"};
        args.insert(args.end(), AExtra.begin(), AExtra.end());
        FServer = std::make_unique<TPeerProcess>(args, FFolder.File("s_server.log"));
        EXPECT_TRUE(FServer->WaitForPort(port)) << Testing::ReadFile(FFolder.File("s_server.log"));
        return port;
    }

    // Connects with the program's policy for AHost; returns the error text, empty on success.
    std::string Handshake(const std::string& AHost, uint16_t APort)
    {
        TTlsSocket socket;
        try {
            socket.Connect(AHost, APort, 15000, 30000);
            socket.StartTls(*CreateTlsIoHandler(AHost));
            socket.Write("GET / HTTP/1.0\r\n\r\n");
            std::string status = socket.ReadLine();
            EXPECT_NE(status.find("200"), std::string::npos) << status;
            return {};
        } catch (const Core::Exception& e) {
            return e.what();
        }
    }

    static TCertificateRequest ServerRequest(std::vector<std::string> ADns)
    {
        TCertificateRequest request;
        request.CommonName = ADns.empty() ? "server" : ADns.front();
        request.DnsNames = std::move(ADns);
        request.IpAddresses = {"127.0.0.1"};
        return request;
    }

    TTempFolder FFolder;
    std::unique_ptr<TTempFolder> FTrustFolder;
    std::unique_ptr<TTestPki> FPki;
    std::unique_ptr<TPeerProcess> FServer;
};

TEST_F(TlsPolicyAgainstServer, TrustedCertificateForTheHostIsAccepted)
{
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    EXPECT_EQ(Handshake("localhost", port), "");
    EXPECT_EQ(Handshake("127.0.0.1", port), "");
}

TEST_F(TlsPolicyAgainstServer, WaitReadableAndExactReads)
{
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    TTlsSocket socket;
    socket.Connect("localhost", port, 15000, 30000);
    socket.StartTls(*CreateTlsIoHandler("localhost"));
    EXPECT_FALSE(socket.WaitReadable(100));  // the server waits for a request
    socket.Write("GET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(socket.WaitReadable(30000));
    EXPECT_EQ(socket.ReadBytes(8), "HTTP/1.0");
    EXPECT_TRUE(socket.WaitReadable(0));
    EXPECT_NE(socket.ReadLine().find("200"), std::string::npos);
}

TEST_F(TlsPolicyAgainstServer, AuthorityOnlyTrustedThroughCacertPem)
{
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    TTempFolder empty;
    SetTlsProgramFolder(empty.Path());
    std::string error = Handshake("localhost", port);
    EXPECT_NE(error.find("Die TLS-Verbindung zu localhost ist fehlgeschlagen"), std::string::npos) << error;
    EXPECT_NE(error.find("local issuer"), std::string::npos) << error;
}

TEST_F(TlsPolicyAgainstServer, RefusedServers)
{
    struct TCase {
        const char* Name;
        bool Untrusted;
        TCertificateRequest Request;
        std::vector<std::string> ServerOptions;
        const char* Expected;
    };
    TCertificateRequest expired = ServerRequest({"localhost"});
    expired.NotBeforeDays = -30;
    expired.NotAfterDays = -1;
    std::vector<TCase> cases {
        {"wrong host", false, ServerRequest({"other.test"}), {}, "mismatch"},
        {"untrusted authority", true, ServerRequest({"localhost"}), {}, "local issuer"},
        {"expired", false, expired, {}, "expired"},
        {"TLS 1.1 only", false, ServerRequest({"localhost"}), {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}, "fehlgeschlagen"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto identity = c.Untrusted ? FPki->IssueFromUntrustedCa("bad", c.Request) : FPki->Issue("bad", c.Request);
        uint16_t port = StartServer(identity, c.ServerOptions);
        std::string error = Handshake("localhost", port);
        EXPECT_NE(error.find(c.Expected), std::string::npos) << error;
        EXPECT_NE(error.find("Die TLS-Verbindung zu localhost ist fehlgeschlagen"), std::string::npos) << error;
        FServer.reset();
    }
}

TEST_F(TlsPolicyAgainstServer, TrustStoreIsSharedUntilTheBundleChanges)
{
    // Contexts of one bundle share one store, loaded once.
    auto handler = CreateTlsIoHandler("localhost");
    SSL_CTX* first = SSL_CTX_new(TLS_client_method());
    SSL_CTX* second = SSL_CTX_new(TLS_client_method());
    handler->ConfigureContext(first);
    handler->ConfigureContext(second);
    EXPECT_EQ(SSL_CTX_get_cert_store(first), SSL_CTX_get_cert_store(second));
    SSL_CTX_free(first);
    SSL_CTX_free(second);

    // A bundle rewritten in place is read again: first another authority, then ours.
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    TTempFolder otherFolder;
    TTestPki other(otherFolder.Path());
    Testing::WriteFile(FTrustFolder->File("cacert.pem"), Testing::ReadFile(other.CaFile()));
    const std::string refused = Handshake("localhost", port);
    EXPECT_NE(refused.find("Die TLS-Verbindung zu localhost ist fehlgeschlagen"), std::string::npos) << refused;
    Testing::WriteFile(FTrustFolder->File("cacert.pem"), Testing::ReadFile(FPki->CaFile()) + "\n");
    EXPECT_EQ(Handshake("localhost", port), "");
}

TEST_F(TlsPolicyAgainstServer, CurlHandlesCarryTheSamePolicy)
{
    auto fetch = [](const std::string& AUrl, const std::string& AHost) {
        CURL* curl = curl_easy_init();
        auto handler = CreateTlsIoHandler(AHost);
        curl_easy_setopt(curl, CURLOPT_URL, AUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        handler->ApplyToCurl(curl);
        CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        return result;
    };
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    EXPECT_EQ(fetch("https://localhost:" + std::to_string(port) + "/", "localhost"), CURLE_OK);
    TTempFolder empty;
    SetTlsProgramFolder(empty.Path());
    EXPECT_EQ(fetch("https://localhost:" + std::to_string(port) + "/", "localhost"), CURLE_PEER_FAILED_VERIFICATION);
    SetTlsProgramFolder(FTrustFolder->Path());
    FServer.reset();
    port = StartServer(FPki->Issue("wrong", ServerRequest({"other.test"})));
    EXPECT_EQ(fetch("https://localhost:" + std::to_string(port) + "/", "localhost"), CURLE_PEER_FAILED_VERIFICATION);
    FServer.reset();
    port = StartServer(FPki->Issue("old", ServerRequest({"localhost"})), {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"});
    EXPECT_NE(fetch("https://localhost:" + std::to_string(port) + "/", "localhost"), CURLE_OK);
}

}
}

namespace Velmora::Infrastructure {
namespace {

// Points the data root at a folder of the test's own for the lifetime of the object.
class TDataRootScope {
public:
    explicit TDataRootScope(const std::string& AFolder)
    {
        if (const char* old = std::getenv("VELMORA_DATA_DIR"))
            FOld = old;
        ::setenv("VELMORA_DATA_DIR", AFolder.c_str(), 1);
    }
    ~TDataRootScope()
    {
        if (FOld.empty())
            ::unsetenv("VELMORA_DATA_DIR");
        else
            ::setenv("VELMORA_DATA_DIR", FOld.c_str(), 1);
    }

private:
    std::string FOld;
};

TEST(HostTrust, FileNamesOfHosts)
{
    TTempFolder root;
    TDataRootScope scope(root.Path());
    const std::string folder = root.Path() + "/trust/";
    struct TCase {
        const char* Host;
        std::string Expected;
    };
    const TCase cases[] {
        {" Mail.Example.TEST. ", folder + "mail.example.test.pem"},
        {"127.0.0.1", folder + "127.0.0.1.pem"},
        {"::1", folder + "::1.pem"},
        {"", ""},
        {"../profile", ""},
        {".hidden", ""},
        {"a/b", ""},
        {"host name", ""},
        {"mail\\x", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HostTrustFile(c.Host), c.Expected) << c.Host;
}

TEST(HostTrust, OnlyCertificatesAreCopiedAndAFileWithoutOneIsRefused)
{
    TTempFolder root;
    TDataRootScope scope(root.Path());
    TTempFolder source;
    TTestPki pki(source.Path());
    TCertificateRequest request;
    request.CommonName = "localhost";
    request.DnsNames = { "localhost" };
    const Testing::TTestIdentity identity = pki.Issue("server", request);
    // A key beside the certificate, as a server's own folder may hold it.
    Testing::WriteFile(source.File("both.pem"), Testing::ReadFile(identity.KeyFile) + Testing::ReadFile(identity.CertFile));
    TrustCertificatesForHost("localhost", source.File("both.pem"));
    const std::string stored = Testing::ReadFile(HostTrustFile("localhost"));
    EXPECT_NE(stored.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_EQ(stored.find("PRIVATE KEY"), std::string::npos);

    Testing::WriteFile(source.File("text.pem"), "no certificate here\n");
    EXPECT_THROW(TrustCertificatesForHost("other.test", source.File("text.pem")), Core::EInvalidOperation);
    EXPECT_FALSE(std::filesystem::exists(HostTrustFile("other.test")));
    EXPECT_THROW(TrustCertificatesForHost("../x", source.File("both.pem")), Core::EArgumentException);
}

// The anchors of one host make its server trusted, and only under that name: the same
// server reached as 127.0.0.1 (its certificate names that address too) stays untrusted.
TEST_F(TlsPolicyAgainstServer, HostAnchorsVouchOnlyForTheirHost)
{
    TTempFolder root;
    TDataRootScope scope(root.Path());
    TTempFolder empty;
    SetTlsProgramFolder(empty.Path());
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    const std::string before = Handshake("localhost", port);
    EXPECT_NE(before.find("local issuer"), std::string::npos) << before;

    TrustCertificatesForHost("LocalHost", FPki->CaFile());
    EXPECT_EQ(CreateTlsIoHandler("localhost")->HostTrust(), HostTrustFile("localhost"));
    EXPECT_EQ(CreateTlsIoHandler("127.0.0.1")->HostTrust(), "");
    EXPECT_EQ(Handshake("localhost", port), "");
    const std::string other = Handshake("127.0.0.1", port);
    EXPECT_NE(other.find("local issuer"), std::string::npos) << other;
}

}
}
