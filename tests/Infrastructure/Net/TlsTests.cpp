/*
 * Checks the TLS policy by its visible results: which servers a connection accepts, with what
 * error text it refuses the others, and where trust comes from. The fixture makes a test
 * authority, puts its certificate into a folder as cacert.pem and names that folder as the program
 * folder; an openssl server then meets a TTlsSocket or a libcurl handle that took its settings
 * from CreateTlsIoHandler. The later tests also point VELMORA_DATA_DIR at a temporary folder,
 * where trust for single hosts is stored. Program folder and environment variable belong to the
 * whole process, so tests put them back when they end. An unknown server certificate is kept per
 * thread between a failed connection and the call that takes it.
 */
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Net/TlsSocket.h"

#include "Core/Exceptions.h"
#include "TestPeers.h"

#include <curl/curl.h>
#include <filesystem>
#include <optional>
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
    // FAIL returns from the test and does not throw a Core exception, so the handler below cannot
    // mistake it for the expected refusal.
    try {
        CreateTlsIoHandler("   ");
        FAIL() << "no exception";
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "TLS host name must not be empty.");
    }
}

TEST(TlsIoHandler, HostIsTrimmedAndNamesTheUri)
{
    // Blanks on both sides go before the name is used, so the host name and the URI built from it
    // agree.
    auto handler = CreateTlsIoHandler("  mail.example.test ");
    EXPECT_EQ(handler->HostName(), "mail.example.test");
    EXPECT_EQ(handler->UriToCheck(), "tls://mail.example.test");
}

TEST(TlsIoHandler, CacertPemBesideTheProgramWinsOverTheSystemBundle)
{
    TTempFolder folder;
    SetTlsProgramFolder(folder.Path());
    // Asked while the folder is still empty, which shows that the later answer comes from the new
    // file and not from the folder being set.
    std::string withoutOwn = FindCaBundle();
    EXPECT_NE(withoutOwn, folder.File("cacert.pem"));
    // An empty file is enough here: the search goes by the file's presence, and its content plays
    // no part in finding the path.
    Testing::WriteFile(folder.File("cacert.pem"), "");
    EXPECT_EQ(FindCaBundle(), folder.File("cacert.pem"));
    EXPECT_EQ(CreateTlsIoHandler("x.test")->CaBundle(), folder.File("cacert.pem"));
    // The setting outlives the test, while the folder is removed with it, so it must not stay in
    // force for later tests.
    SetTlsProgramFolder({});
}

// One openssl s_server per case, with certificates of a test authority made for the test.
class TlsPolicyAgainstServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs; it copes with
        // members that were not yet created.
        if (!Testing::ProgramExists("openssl"))
            GTEST_SKIP() << "openssl is not installed (package openssl)";
        FPki = std::make_unique<TTestPki>(FFolder.Path());
        // The trusted bundle is a copy in a folder of its own, so a test can rewrite cacert.pem or
        // choose another folder without touching the authority's files.
        FTrustFolder = std::make_unique<TTempFolder>();
        Testing::WriteFile(FTrustFolder->File("cacert.pem"), Testing::ReadFile(FPki->CaFile()));
        SetTlsProgramFolder(FTrustFolder->Path());
    }
    void TearDown() override
    {
        // Stops the server while FFolder, which holds its key, certificate and log, still exists.
        FServer.reset();
        SetTlsProgramFolder({});
    }

    // Starts a server with AIdentity and gives back its port once it accepts connections. FServer
    // holds one process: an old one would be stopped only after the new one was launched, and both
    // use the same log file, so tests that start several reset FServer in between.
    uint16_t StartServer(const Testing::TTestIdentity& AIdentity, std::vector<std::string> AExtra = {})
    {
        uint16_t port = Testing::FreeLoopbackPort();
        // With -www the server answers a request with a status page over HTTP, which gives
        // Handshake a 200 line to look for.
        std::vector<std::string> args {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", AIdentity.CertFile,
            "-key", AIdentity.KeyFile, "-www", "-quiet"};
        args.insert(args.end(), AExtra.begin(), AExtra.end());
        FServer = std::make_unique<TPeerProcess>(args, FFolder.File("s_server.log"));
        // EXPECT and not ASSERT, because ASSERT macros need a function that returns void. The
        // server's log goes into the failure message.
        EXPECT_TRUE(FServer->WaitForPort(port)) << Testing::ReadFile(FFolder.File("s_server.log"));
        return port;
    }

    // Connects with the program's policy for AHost; returns the error text, empty on success.
    std::string Handshake(const std::string& AHost, uint16_t APort)
    {
        // Each call uses a new socket and a new handler, so a change of the trust files or the
        // program folder between two calls takes effect in the second.
        TTlsSocket socket;
        try {
            socket.Connect(AHost, APort, 15000, 30000);
            socket.StartTls(*CreateTlsIoHandler(AHost));
            // One request and its status line prove that data flows both ways. Under TLS 1.3 a
            // client may finish its side of the handshake before the server has, so StartTls
            // returning is the weaker proof.
            socket.Write("GET / HTTP/1.0\r\n\r\n");
            std::string status = socket.ReadLine();
            EXPECT_NE(status.find("200"), std::string::npos) << status;
            return {};
        } catch (const Core::Exception& e) {
            // Only Core exceptions become text; another type would leave the helper and fail the
            // test.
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

    // Members are destroyed in reverse order, so this folder goes last, after the server and the
    // authority that keep files in it.
    TTempFolder FFolder;
    std::unique_ptr<TTempFolder> FTrustFolder;
    std::unique_ptr<TTestPki> FPki;
    std::unique_ptr<TPeerProcess> FServer;
};

TEST_F(TlsPolicyAgainstServer, TrustedCertificateForTheHostIsAccepted)
{
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    // The same certificate has to match twice: by its DNS name here, and by its IP address entry
    // in the next call.
    EXPECT_EQ(Handshake("localhost", port), "");
    EXPECT_EQ(Handshake("127.0.0.1", port), "");
}

TEST_F(TlsPolicyAgainstServer, WaitReadableAndExactReads)
{
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    TTlsSocket socket;
    socket.Connect("localhost", port, 15000, 30000);
    socket.StartTls(*CreateTlsIoHandler("localhost"));
    // A TLS 1.3 server may send session tickets right after the handshake. They are not
    // application data, so the wait must still report nothing to read.
    EXPECT_FALSE(socket.WaitReadable(100));  // the server waits for a request
    socket.Write("GET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(socket.WaitReadable(30000));
    // Takes only the first 8 bytes of the status line and leaves the rest, with the 200, for
    // ReadLine below.
    EXPECT_EQ(socket.ReadBytes(8), "HTTP/1.0");
    // A wait of zero must also count bytes that were already decrypted with the first record and
    // are no longer waiting in the system's socket.
    EXPECT_TRUE(socket.WaitReadable(0));
    EXPECT_NE(socket.ReadLine().find("200"), std::string::npos);
}

TEST_F(TlsPolicyAgainstServer, AuthorityOnlyTrustedThroughCacertPem)
{
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    // Without a cacert.pem there the search ends at another bundle, which does not know an
    // authority made for this test.
    TTempFolder empty;
    SetTlsProgramFolder(empty.Path());
    std::string error = Handshake("localhost", port);
    EXPECT_NE(error.find("Die TLS-Verbindung zu localhost ist fehlgeschlagen"), std::string::npos) << error;
    // Part of OpenSSL's message for a chain whose issuer is not found; it shows that verification
    // failed and not, for example, the connection.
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
    // Valid from 30 days ago until yesterday, so only the end date is wrong; name and authority
    // are in order.
    TCertificateRequest expired = ServerRequest({"localhost"});
    expired.NotBeforeDays = -30;
    expired.NotAfterDays = -1;
    // Each row breaks one thing, so its expected text points to that cause. The last row lowers
    // the server's security level to 0 because current OpenSSL does not allow TLS 1.1 at higher
    // levels; no certificate reason applies there, so it expects only a word of the general
    // message.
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
        // Ends this row's server before the next row issues its certificate under the same name
        // "bad" and starts a server with it.
        FServer.reset();
    }
}

TEST_F(TlsPolicyAgainstServer, TrustStoreIsSharedUntilTheBundleChanges)
{
    // Contexts of one bundle share one store, loaded once.
    auto handler = CreateTlsIoHandler("localhost");
    // Bare contexts are enough, since the store is attached when a context is configured; no
    // connection is needed.
    SSL_CTX* first = SSL_CTX_new(TLS_client_method());
    SSL_CTX* second = SSL_CTX_new(TLS_client_method());
    handler->ConfigureContext(first);
    handler->ConfigureContext(second);
    // Compares the pointers themselves: equal content in two separate stores would not pass. The
    // getter hands out no reference of its own, so this comes before the contexts are freed.
    EXPECT_EQ(SSL_CTX_get_cert_store(first), SSL_CTX_get_cert_store(second));
    SSL_CTX_free(first);
    SSL_CTX_free(second);

    // A bundle rewritten in place is read again: first another authority, then ours.
    uint16_t port = StartServer(FPki->Issue("good", ServerRequest({"localhost"})));
    TTempFolder otherFolder;
    TTestPki other(otherFolder.Path());
    // Same path, other content: a store remembered by path alone would still accept the server and
    // fail the next check.
    Testing::WriteFile(FTrustFolder->File("cacert.pem"), Testing::ReadFile(other.CaFile()));
    const std::string refused = Handshake("localhost", port);
    EXPECT_NE(refused.find("Die TLS-Verbindung zu localhost ist fehlgeschlagen"), std::string::npos) << refused;
    // The added newline does not change the certificate, but the file differs by one byte from the
    // one SetUp wrote.
    Testing::WriteFile(FTrustFolder->File("cacert.pem"), Testing::ReadFile(FPki->CaFile()) + "\n");
    EXPECT_EQ(Handshake("localhost", port), "");
}

TEST_F(TlsPolicyAgainstServer, CurlHandlesCarryTheSamePolicy)
{
    auto fetch = [](const std::string& AUrl, const std::string& AHost) {
        CURL* curl = curl_easy_init();
        // Lives until the lambda returns, thus beyond both the transfer and the cleanup of the
        // curl handle it configures.
        auto handler = CreateTlsIoHandler(AHost);
        curl_easy_setopt(curl, CURLOPT_URL, AUrl.c_str());
        // The plus turns the lambda into a plain function pointer, which a variadic function such
        // as curl_easy_setopt needs. Returning size * count reports the whole block as consumed; a
        // smaller number would abort the transfer with a write error.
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
    // Trust is restored first, so that the next refusal can come only from the wrong host name.
    SetTlsProgramFolder(FTrustFolder->Path());
    FServer.reset();
    port = StartServer(FPki->Issue("wrong", ServerRequest({"other.test"})));
    EXPECT_EQ(fetch("https://localhost:" + std::to_string(port) + "/", "localhost"), CURLE_PEER_FAILED_VERIFICATION);
    FServer.reset();
    port = StartServer(FPki->Issue("old", ServerRequest({"localhost"})), {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"});
    // Any error will do: the handshake breaks on the protocol version, before a certificate can be
    // judged.
    EXPECT_NE(fetch("https://localhost:" + std::to_string(port) + "/", "localhost"), CURLE_OK);
}

}
}

namespace Velmora::Infrastructure {
namespace {

// Points the data root at a folder of the test's own for the lifetime of the object.
class TDataRootScope {
public:
    // Objects of this type are declared after their folder, so the variable is put back before the
    // folder is removed.
    explicit TDataRootScope(const std::string& AFolder)
    {
        // Copied into a string at once, because the setenv that follows may invalidate the pointer
        // from getenv.
        if (const char* old = std::getenv("VELMORA_DATA_DIR"))
            FOld = old;
        ::setenv("VELMORA_DATA_DIR", AFolder.c_str(), 1);
    }
    ~TDataRootScope()
    {
        // A variable that was set but empty is handled like one that was not set: it is removed.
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
    // The first row shows the normal form: " Mail.Example.TEST. " loses its blanks and the final
    // dot and becomes lower case, giving mail.example.test.pem. Names with a slash, a backslash,
    // an inner blank or a leading dot give an empty path, so a host name cannot lead out of the
    // trust folder.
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
    // The source holds the private key ahead of the certificate, so copying the file as it is, or
    // only its first PEM block, would fail the checks below.
    TrustCertificatesForHost("localhost", source.File("both.pem"));
    const std::string stored = Testing::ReadFile(HostTrustFile("localhost"));
    EXPECT_NE(stored.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_EQ(stored.find("PRIVATE KEY"), std::string::npos);

    Testing::WriteFile(source.File("text.pem"), "no certificate here\n");
    // A file without a certificate must fail before anything is stored; an empty trust file left
    // behind would break the next check.
    EXPECT_THROW(TrustCertificatesForHost("other.test", source.File("text.pem")), Core::EInvalidOperation);
    EXPECT_FALSE(std::filesystem::exists(HostTrustFile("other.test")));
    // The source file is good here, so the different exception type comes from the host name.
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
    // The baseline: without the host's own file the server is refused, so the later success is due
    // to that file alone.
    const std::string before = Handshake("localhost", port);
    EXPECT_NE(before.find("local issuer"), std::string::npos) << before;

    // Written in mixed case on purpose of the check: storing and looking up must arrive at the
    // same file for LocalHost and localhost.
    TrustCertificatesForHost("LocalHost", FPki->CaFile());
    EXPECT_EQ(CreateTlsIoHandler("localhost")->HostTrust(), HostTrustFile("localhost"));
    EXPECT_EQ(CreateTlsIoHandler("127.0.0.1")->HostTrust(), "");
    EXPECT_EQ(Handshake("localhost", port), "");
    const std::string other = Handshake("127.0.0.1", port);
    EXPECT_NE(other.find("local issuer"), std::string::npos) << other;
}


// A self-signed certificate for localhost and 127.0.0.1, as a server of one's own has it.
Testing::TTestIdentity SelfSigned(const TTempFolder& AFolder, const std::string& AName)
{
    // Both paths come from AName, so "own" and "changed" can lie side by side in one folder
    // without overwriting each other.
    Testing::TTestIdentity identity;
    identity.KeyFile = AFolder.File(AName + ".key");
    identity.CertFile = AFolder.File(AName + ".pem");
    std::string output;
    // Each call makes a new key, so two certificates differ even with the same subject. The key is
    // left without a password (-nodes), as the server is started without one.
    EXPECT_EQ(Testing::RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days",
                  "2", "-subj", "/CN=localhost/O=Eigener Server", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
                  identity.KeyFile, "-out", identity.CertFile},
                  &output),
        0)
        << output;
    return identity;
}

// "SHA256 Fingerprint=AB:CD:..." of the openssl tool, as the reference for our text.
std::string OpensslFingerprint(const std::string& ACertFile)
{
    std::string output;
    EXPECT_EQ(Testing::RunProgram({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", ACertFile}, &output), 0) << output;
    // "SHA256 Fingerprint=AB:CD" and a line end become "AB:CD". Without an equals sign the whole
    // output is returned, so the caller's comparison fails and shows it.
    const size_t equals = output.find('=');
    std::string value = equals == std::string::npos ? output : output.substr(equals + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

// A server certificate that only lacks an anchor is kept for the thread that connected,
// with what a person needs to judge it; trusting it for the host lets the next connection
// through, under that host name only, and a changed certificate is refused and kept again.
TEST_F(TlsPolicyAgainstServer, AnUnknownCertificateIsKeptForTheUserAndCanBeTrustedForItsHost)
{
    TTempFolder root;
    TDataRootScope scope(root.Path());
    TTempFolder empty;
    SetTlsProgramFolder(empty.Path());
    struct TCase {
        const char* Name;
        bool SelfSignedLeaf;
        const char* Reason;
    };
    for (const TCase& c : {TCase {"self-signed", true, "self-signed certificate"},
             TCase {"unknown authority", false, "unable to get local issuer certificate"}}) {
        SCOPED_TRACE(c.Name);
        // The first round leaves anchors for localhost. If they stayed, the second round's
        // certificate would count as replacing a trusted one and ReplacesTrusted would not be
        // false.
        std::filesystem::remove_all(root.Path() + "/trust");
        const Testing::TTestIdentity identity
            = c.SelfSignedLeaf ? SelfSigned(FFolder, "own") : FPki->IssueFromUntrustedCa("unknown", ServerRequest({"localhost"}));
        uint16_t port = StartServer(identity);
        // Drops a finding left on this thread by an earlier connection, so what is taken below
        // stems from the next handshake.
        ClearUntrustedServerCertificate();
        const std::string refused = Handshake("localhost", port);
        EXPECT_NE(refused.find("Die TLS-Verbindung zu localhost ist fehlgeschlagen: " + std::string(c.Reason)), std::string::npos) << refused;
        std::optional<Domain::TServerCertificate> found = TakeUntrustedServerCertificate();
        // ASSERT, because the lines below dereference the value.
        ASSERT_TRUE(found.has_value());
        // Taking a finding also removes it, so one refusal is reported once.
        EXPECT_FALSE(TakeUntrustedServerCertificate().has_value());
        EXPECT_EQ(found->Host, "localhost");
        EXPECT_EQ(found->Reason, c.Reason);
        EXPECT_NE(found->Subject.find("CN=localhost"), std::string::npos) << found->Subject;
        if (c.SelfSignedLeaf) {
            // The subject was given as CN, then O; the text lists the parts in reverse order.
            // Issuer and subject are equal because the certificate signed itself.
            EXPECT_EQ(found->Subject, "O=Eigener Server,CN=localhost");
            EXPECT_EQ(found->Issuer, found->Subject);
        } else {
            EXPECT_NE(found->Issuer, found->Subject);
        }
        EXPECT_EQ(found->Sha256Fingerprint, OpensslFingerprint(identity.CertFile));
        // A fixed width of 19 characters fits a form like YYYY-MM-DD hh:mm:ss. The string
        // comparison below agrees with the order in time only if the largest unit comes first.
        EXPECT_EQ(found->NotBefore.size(), 19u) << found->NotBefore;
        EXPECT_LT(found->NotBefore, found->NotAfter);
        EXPECT_FALSE(found->ReplacesTrusted);
        EXPECT_EQ(DescribeServerCertificate("localhost", found->Pem).Sha256Fingerprint, found->Sha256Fingerprint);

        // Uses the PEM text from the finding, not the server's file, so the finding alone must be
        // enough to establish trust.
        TrustCertificateTextForHost("localhost", found->Pem);
        EXPECT_EQ(Handshake("localhost", port), "");
        // A successful connection leaves no finding behind.
        EXPECT_FALSE(TakeUntrustedServerCertificate().has_value());
        // The anchor is the host's alone.
        EXPECT_NE(Handshake("127.0.0.1", port), "");

        // Another certificate on the same host: refused, and kept with the note that it
        // replaces a trusted one.
        FServer.reset();
        // Same host name, different certificate: the stored anchor exists but does not vouch for
        // this one, which is the case that ReplacesTrusted reports.
        const Testing::TTestIdentity changed
            = c.SelfSignedLeaf ? SelfSigned(FFolder, "changed") : FPki->IssueFromUntrustedCa("changed", ServerRequest({"localhost"}));
        port = StartServer(changed);
        EXPECT_NE(Handshake("localhost", port), "");
        std::optional<Domain::TServerCertificate> again = TakeUntrustedServerCertificate();
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(again->ReplacesTrusted);
        EXPECT_NE(again->Sha256Fingerprint, found->Sha256Fingerprint);
        FServer.reset();
    }
}

// Expired, not yet valid and wrong-host certificates of an unknown authority are refused
// for what is wrong with them and never offered for trust.
TEST_F(TlsPolicyAgainstServer, UnknownCertificatesWithOtherFaultsAreNotOffered)
{
    TTempFolder root;
    TDataRootScope scope(root.Path());
    TTempFolder empty;
    SetTlsProgramFolder(empty.Path());
    // Relative to now, this one ended yesterday and the next one starts in two days. Both also
    // come from the unknown authority, so each has two faults.
    TCertificateRequest expired = ServerRequest({"localhost"});
    expired.NotBeforeDays = -30;
    expired.NotAfterDays = -1;
    TCertificateRequest future = ServerRequest({"localhost"});
    future.NotBeforeDays = 2;
    future.NotAfterDays = 30;
    struct TCase {
        const char* Name;
        TCertificateRequest Request;
        const char* Expected;
    };
    for (const TCase& c : {TCase {"expired", expired, "certificate has expired"}, TCase {"not yet valid", future, "certificate is not yet valid"},
             TCase {"wrong host", ServerRequest({"other.test"}), "hostname mismatch"}}) {
        SCOPED_TRACE(c.Name);
        uint16_t port = StartServer(FPki->IssueFromUntrustedCa(std::string("bad-") + c.Name, c.Request));
        ClearUntrustedServerCertificate();
        const std::string error = Handshake("localhost", port);
        // The date or name fault must be the one reported, although the missing issuer is a fault
        // of the same certificate.
        EXPECT_NE(error.find(std::string("Die TLS-Verbindung zu localhost ist fehlgeschlagen: ") + c.Expected), std::string::npos) << error;
        // Nothing is kept, because an anchor for the host would not cure a wrong date or name.
        EXPECT_FALSE(TakeUntrustedServerCertificate().has_value());
        FServer.reset();
    }
}

// libcurl's handles (SMTP, the set-up probe) keep the finding the same way.
TEST_F(TlsPolicyAgainstServer, CurlHandlesKeepTheUnknownCertificateToo)
{
    TTempFolder root;
    TDataRootScope scope(root.Path());
    TTempFolder empty;
    SetTlsProgramFolder(empty.Path());
    const Testing::TTestIdentity identity = SelfSigned(FFolder, "own");
    const uint16_t port = StartServer(identity);
    auto fetch = [port] {
        CURL* curl = curl_easy_init();
        // Made anew for each fetch, so the second call picks up the trust stored after the first.
        auto handler = CreateTlsIoHandler("localhost");
        const std::string url = "https://localhost:" + std::to_string(port) + "/";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        handler->ApplyToCurl(curl);
        CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        return result;
    };
    ClearUntrustedServerCertificate();
    // The transfer runs on this thread, so the finding can be taken here right after it fails.
    EXPECT_EQ(fetch(), CURLE_PEER_FAILED_VERIFICATION);
    std::optional<Domain::TServerCertificate> found = TakeUntrustedServerCertificate();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Sha256Fingerprint, OpensslFingerprint(identity.CertFile));
    TrustCertificateTextForHost("localhost", found->Pem);
    // Server, port and URL are the same as in the first fetch; only the anchor stored for
    // localhost has changed.
    EXPECT_EQ(fetch(), CURLE_OK);
}

}
}
