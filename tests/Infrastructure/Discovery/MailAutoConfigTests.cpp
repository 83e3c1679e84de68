/*
 * Checks how mail settings are found from autoconfig documents, an ISP database and an Exchange
 * probe, and how the XML and the host names in it are judged. The fixture starts one nginx for the
 * suite, with a virtual server per behaviour: a good document, 404, redirect, size limits, DOCTYPE
 * and 401. Before each test SetUp points the program-wide routes, TLS folder and ISP base address
 * at that server, so the code under test uses ordinary https addresses. Tests that need proof of
 * what was requested read nginx's access log. The XML and host name tests at the end use no server
 * and run without nginx too.
 */
#include "Infrastructure/Discovery/MailAutoConfig.h"

#include "../Net/TestPeers.h"
#include "Application/Accounts/MailHostRules.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <memory>
#include "TestDeadline.h"

namespace {

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::Testing;

// Both arguments go into the XML unescaped: AServers is meant to be markup, and ADisplayName must
// not contain characters such as & or <.
std::string ConfigXml(const std::string& AServers, const std::string& ADisplayName = "Beispiel Mail")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"example.test\">"
           "<displayName>"
        + ADisplayName + "</displayName>" + AServers + "</emailProvider></clientConfig>\n";
}

// AAuth is a piece of markup rather than a name, so that a caller can pass several authentication
// elements for one server. AUser is normally a placeholder that the parser replaces.
std::string ServerXml(const char* AKind, const char* AType, const char* AHost, int APort, const char* ASocket,
    const char* AUser = "%EMAILADDRESS%", const char* AAuth = "<authentication>password-cleartext</authentication>")
{
    return std::string("<") + AKind + " type=\"" + AType + "\"><hostname>" + AHost + "</hostname><port>" + std::to_string(APort)
        + "</port><socketType>" + ASocket + "</socketType>" + AAuth + "<username>" + AUser + "</username></" + AKind + ">";
}

// The better IMAP server stands second, with capitals and a trailing dot in its name and a
// different user placeholder. A parser that took the first entry, or kept the name as written,
// would give a visibly different result.
const std::string GoodXml = ConfigXml(ServerXml("incomingServer", "imap", "imap.example.test", 143, "STARTTLS")
    + ServerXml("incomingServer", "imap", "IMAPS.Example.Test.", 993, "SSL", "%EMAILLOCALPART%")
    + ServerXml("incomingServer", "pop3", "pop.example.test", 995, "SSL")
    + ServerXml("outgoingServer", "smtp", "smtp.example.test", 587, "STARTTLS"));

// nginx with TLS on one loopback port for the whole program; the test host names reach
// it through connect-to mappings, so URLs and certificate checks stay as in real use.
class MailAutoConfig : public ::testing::Test {
protected:
    // The list feeds both the DNS names of the certificate and the connect-to routes. A new
    // virtual server in the nginx config needs its name here as well, or it is neither routed to
    // the loopback port nor covered by the certificate.
    static constexpr const char* Hosts[] = {"autoconfig.good.test", "good.test", "autoconfig.redirect.test",
        "autoconfig.big.test", "autoconfig.exact.test", "autoconfig.doctype.test", "autodiscover.exchange.test",
        "exchange.test", "autodiscover.plain200.test", "plain200.test", "isp.test", "autoconfig.wellknown.test",
        "wellknown.test"};

    static void SetUpTestSuite()
    {
        // Without nginx the pointer Nginx stays null, which SetUp takes as the sign to skip.
        if (!ProgramExists("/usr/sbin/nginx"))
            return;
        Folder = std::make_unique<TTempFolder>();
        Pki = std::make_unique<TTestPki>(Folder->Path());
        TCertificateRequest request;
        request.CommonName = "good.test";
        for (const char* host : Hosts)
            request.DnsNames.push_back(host);
        const TTestIdentity identity = Pki->Issue("nginx", request);
        // The authority's certificate is stored as cacert.pem in the folder that SetUp later hands
        // to SetTlsProgramFolder, so the client can verify the server's certificate.
        WriteFile(Folder->File("cacert.pem"), ReadFile(Pki->CaFile()));
        const std::string root = Folder->File("www");
        std::filesystem::create_directories(root + "/mail");
        std::filesystem::create_directories(root + "/wk/.well-known/autoconfig/mail");
        WriteFile(root + "/mail/config-v1.1.xml", GoodXml);
        // This copy serves the second try: the root of wellknown.test is the wk folder, so the
        // document is found under /.well-known/autoconfig/mail/ of the bare domain.
        WriteFile(root + "/wk/.well-known/autoconfig/mail/config-v1.1.xml", GoodXml);
        const std::string small = ConfigXml(ServerXml("incomingServer", "imap", "imap.big.test", 993, "SSL")
            + ServerXml("outgoingServer", "smtp", "smtp.big.test", 465, "SSL"));
        // The 7 is the length of the comment marks, 4 for the opening and 3 for the closing one.
        // If small had 700 bytes, 262,144 - 700 - 7 = 261,437 letters would fill the file up to
        // the limit. The subtraction is unsigned, so small must stay at least 7 bytes below the
        // limit.
        const std::string padding = "<!--" + std::string(MaxAutoconfigBytes - small.size() - 7, 'x') + "-->";
        WriteFile(root + "/exact.xml", small + padding); // exactly 262,144 bytes
        // One newline more makes 262,145 bytes, the smallest size above the limit.
        WriteFile(root + "/big.xml", small + padding + "\n");
        WriteFile(root + "/doctype.xml", "<!DOCTYPE clientConfig [<!ENTITY x \"y\">]>" + GoodXml);
        WriteFile(root + "/isp.xml", ConfigXml(ServerXml("incomingServer", "imap", "imap.isp-mail.test", 993, "SSL")
            + ServerXml("outgoingServer", "smtp", "smtp.isp-mail.test", 465, "SSL"), "ISP"));
        // The port has to be known before the config text is built, since each server block
        // repeats it in its listen directive.
        Port = FreeLoopbackPort();
        const std::string tls = " listen 127.0.0.1:" + std::to_string(Port) + " ssl; ssl_certificate " + identity.CertFile
            + "; ssl_certificate_key " + identity.KeyFile + ";";
        // With daemon and master process off, nginx stays the very process that TPeerProcess
        // starts, with no detached or worker process beside it. The logs, the pid file and the
        // temporary paths all point into the test folder, so nothing is needed from the
        // system-wide nginx directories.
        const std::string config = "daemon off; master_process off; pid " + Folder->File("nginx.pid") + "; error_log "
            + Folder->File("error.log") + ";\nevents {}\nhttp { access_log " + Folder->File("access.log")
            + "; client_body_temp_path " + Folder->File("tmp") + "; proxy_temp_path " + Folder->File("tmp")
            + "; fastcgi_temp_path " + Folder->File("tmp") + "; uwsgi_temp_path " + Folder->File("tmp") + "; scgi_temp_path "
            + Folder->File("tmp") + "; default_type application/xml;\n"
            + "server {" + tls + " server_name autoconfig.good.test; root " + root + "; }\n"
            + "server {" + tls + " server_name autoconfig.wellknown.test; return 404; }\n"
            + "server {" + tls + " server_name wellknown.test; root " + root + "/wk; }\n"
            + "server {" + tls + " server_name autoconfig.redirect.test; return 302 https://autoconfig.good.test/mail/config-v1.1.xml; }\n"
            + "server {" + tls + " server_name autoconfig.big.test; root " + root + "; location / { try_files /big.xml =404; } }\n"
            + "server {" + tls + " server_name autoconfig.exact.test; root " + root + "; location / { try_files /exact.xml =404; } }\n"
            + "server {" + tls + " server_name autoconfig.doctype.test; root " + root + "; location / { try_files /doctype.xml =404; } }\n"
            + "server {" + tls + " server_name isp.test; root " + root + "; location /v1.1/ { try_files /isp.xml =404; } }\n"
            + "server {" + tls + " server_name autodiscover.exchange.test; location / { add_header X-FEServer FE01 always; "
              "add_header WWW-Authenticate Negotiate always; return 401; } }\n"
            + "server {" + tls + " server_name autodiscover.plain200.test; location / { add_header X-FEServer FE01 always; "
              "add_header WWW-Authenticate Negotiate always; return 200 'ok'; } }\n"
            + "server {" + tls + " server_name exchange.test plain200.test good.test; return 404; }\n}\n";
        std::filesystem::create_directories(Folder->File("tmp"));
        WriteFile(Folder->File("nginx.conf"), config);
        Nginx = std::make_unique<TPeerProcess>(
            std::vector<std::string> {"/usr/sbin/nginx", "-p", Folder->Path(), "-e", Folder->File("error.log"), "-c", Folder->File("nginx.conf")},
            Folder->File("nginx.out"));
        // A server that is installed but does not start is an error, not a reason to skip. The
        // text joins the process output and nginx's own error log, as the folder with both files
        // is temporary.
        if (!Nginx->WaitForPort(Port))
            throw std::runtime_error("nginx did not start: " + ReadFile(Folder->File("nginx.out")) + ReadFile(Folder->File("error.log")));
    }
    // The process goes first, because its config, certificate and logs lie in Folder. The routes
    // are cleared at the end so that later suites in this program do not connect to a port nobody
    // serves any more.
    static void TearDownTestSuite()
    {
        Nginx.reset();
        Pki.reset();
        Folder.reset();
        SetHttpConnectTo({});
    }
    // The settings are program-wide, so they are set again for each test instead of once for the
    // suite.
    void SetUp() override
    {
        if (!Nginx)
            GTEST_SKIP() << "no nginx";
        std::vector<std::string> routes;
        for (const char* host : Hosts)
            routes.push_back(std::string(host) + ":443:127.0.0.1:" + std::to_string(Port));
        SetHttpConnectTo(routes);
        SetTlsProgramFolder(Folder->Path());
        SetIspDatabaseBaseUrl("https://isp.test/v1.1/");
    }
    // nginx logs a request after it has answered it: wait until the awaited line is in.
    std::string AccessLog(std::string_view AAwaited) const
    {
        std::string log;
        // Each pass reads the whole file again and keeps it in log, so the returned text is the
        // state in which the awaited part was seen, with the lines of earlier tests still in it.
        Velmora::TestWait::WaitUntil("nginx's access line", [&] {
            log = ReadFile(Folder->File("access.log"));
            return log.find(AAwaited) != std::string::npos;
        }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        return log;
    }

    // The members are static because the suite-level functions are static and gtest makes a new
    // fixture object for each test.
    static inline std::unique_ptr<TTempFolder> Folder;
    static inline std::unique_ptr<TTestPki> Pki;
    static inline std::unique_ptr<TPeerProcess> Nginx;
    static inline uint16_t Port = 0;
};

TEST_F(MailAutoConfig, ProviderDocumentGivesTheBestEncryptedEndpoints)
{
    Domain::TMailProviderProfile profile;
    // The domain is given with capitals and a trailing dot on purpose; the profile id and the
    // logged request show it as good.test.
    ASSERT_TRUE(TryProviderAutoconfig("anna@good.test", "Good.Test.", profile));
    EXPECT_EQ(profile.Id, "good.test");
    EXPECT_EQ(profile.DisplayName, "Beispiel Mail");
    EXPECT_EQ(profile.Kind, Domain::mdkImap);
    // SSL (score 20) wins over STARTTLS (10); the user name placeholder is expanded.
    EXPECT_EQ(profile.Incoming, (Domain::TMailServerEndpoint {"imaps.example.test", 993, "tls", "anna", "password"}));
    // The document has one SMTP server, so STARTTLS is accepted here. Its placeholder
    // %EMAILADDRESS% becomes the full address, while %EMAILLOCALPART% of the IMAP server above
    // became the part before the @.
    EXPECT_EQ(profile.Outgoing, (Domain::TMailServerEndpoint {"smtp.example.test", 587, "starttls", "anna@good.test", "password"}));
    // The provider sees "autoconfig@<domain>", never the user's address.
    const std::string awaited = "/mail/config-v1.1.xml?emailaddress=autoconfig%40good.test";
    const std::string log = AccessLog(awaited);
    EXPECT_NE(log.find(awaited), std::string::npos) << log;
    // The search covers the whole log, so the local part must not appear in any request logged so
    // far, neither in the path nor in the query.
    EXPECT_EQ(log.find("anna"), std::string::npos);
}

TEST_F(MailAutoConfig, WellKnownPathIsTheSecondTry)
{
    Domain::TMailProviderProfile profile;
    // autoconfig.wellknown.test answers 404, so the profile can come only from the .well-known
    // path on wellknown.test.
    ASSERT_TRUE(TryProviderAutoconfig("a@wellknown.test", "wellknown.test", profile));
    EXPECT_EQ(profile.Incoming.Host, "imaps.example.test");
}

TEST_F(MailAutoConfig, RefusalsOfSizeRedirectAndDoctype)
{
    std::string text;
    // The limit is inclusive: exactly MaxAutoconfigBytes is accepted, and the file with one byte
    // more is refused below.
    EXPECT_TRUE(TryFetchAutoconfigDocument("https://autoconfig.exact.test/mail/config-v1.1.xml", text));
    EXPECT_EQ(text.size(), MaxAutoconfigBytes);
    EXPECT_FALSE(TryFetchAutoconfigDocument("https://autoconfig.big.test/mail/config-v1.1.xml", text));
    // The redirect leads to a document that is fine when asked for directly, so the failure comes
    // from the redirect itself.
    EXPECT_FALSE(TryFetchAutoconfigDocument("https://autoconfig.redirect.test/mail/config-v1.1.xml", text));
    EXPECT_FALSE(TryFetchAutoconfigDocument("http://autoconfig.good.test/mail/config-v1.1.xml", text));
    // Fetching does not judge the content. The document arrives, and it is the parser that refuses
    // it two lines below.
    ASSERT_TRUE(TryFetchAutoconfigDocument("https://autoconfig.doctype.test/x", text));
    Domain::TMailProviderProfile profile;
    EXPECT_FALSE(TryParseAutoconfigXml(text, "a@doctype.test", "doctype.test", profile));
    EXPECT_FALSE(TryProviderAutoconfig("a@redirect.test", "redirect.test", profile));
}

TEST_F(MailAutoConfig, IspDatabase)
{
    Domain::TMailProviderProfile profile;
    ASSERT_TRUE(TryIspDatabaseAutoconfig("x@isp-mail.test", "isp-mail.test", profile));
    EXPECT_EQ(profile.DisplayName, "ISP");
    EXPECT_EQ(profile.Incoming.Host, "imap.isp-mail.test");
    EXPECT_NE(AccessLog("GET /v1.1/isp-mail.test ").find("GET /v1.1/isp-mail.test "), std::string::npos);
}

TEST_F(MailAutoConfig, ExchangeProbeNeedsA401WithExchangeHeaders)
{
    Domain::TMailProviderProfile profile;
    // The spaces around the address are part of the case: the user name in the endpoint below
    // comes out without them.
    ASSERT_TRUE(TryProbeExchangeAutodiscover(" u@exchange.test ", "exchange.test", profile));
    EXPECT_EQ(profile.Id, "exchange:exchange.test");
    EXPECT_EQ(profile.Kind, Domain::mdkExchange);
    // For Exchange the Host field holds the whole Autodiscover address rather than a bare host
    // name, and both directions share one endpoint.
    EXPECT_EQ(profile.Incoming,
        (Domain::TMailServerEndpoint {"https://autodiscover.exchange.test/autodiscover/autodiscover.xml", 443, "tls",
            "u@exchange.test", "password"}));
    EXPECT_EQ(profile.Outgoing, profile.Incoming);
    // This host sends the same two headers as the one above but with status 200, so the status
    // alone makes the difference.
    EXPECT_FALSE(TryProbeExchangeAutodiscover("u@plain200.test", "plain200.test", profile));
}

TEST(MailAutoConfigXml, ServerChoiceAndRefusals)
{
    Domain::TMailProviderProfile profile;
    // This outgoing server is valid in each case below, so a refusal is due to the incoming
    // server.
    const std::string smtp = ServerXml("outgoingServer", "smtp", "smtp.example.test", 465, "SSL");
    // Plain only: nothing.
    EXPECT_FALSE(TryParseAutoconfigXml(ConfigXml(ServerXml("incomingServer", "imap", "imap.example.test", 143, "plain") + smtp),
        "a@example.test", "example.test", profile));
    // An unknown placeholder skips the server.
    EXPECT_FALSE(TryParseAutoconfigXml(ConfigXml(ServerXml("incomingServer", "imap", "imap.example.test", 993, "SSL", "%REALNAME%") + smtp),
        "a@example.test", "example.test", profile));
    // Hosts must pass the host rule; ports must be 1..65535.
    EXPECT_FALSE(TryParseAutoconfigXml(ConfigXml(ServerXml("incomingServer", "imap", "192.168.1.1", 993, "SSL") + smtp), "a@x.test",
        "x.test", profile));
    EXPECT_FALSE(TryParseAutoconfigXml(ConfigXml(ServerXml("incomingServer", "imap", "imap.x.test", 70000, "SSL") + smtp), "a@x.test",
        "x.test", profile));
    // An OAuth-capable SSL server of Google's mail domain scores 21 and sets the provider.
    const char* const oauth = "<authentication>OAuth2</authentication><authentication>password-cleartext</authentication>";
    // Both servers use SSL on port 993 and score 20. The OAuth entry gains one point and wins with
    // 21 although it stands second, so the choice does not hang on the order in the document.
    ASSERT_TRUE(TryParseAutoconfigXml(ConfigXml(ServerXml("incomingServer", "imap", "imap.other.test", 993, "SSL")
                                                 + ServerXml("incomingServer", "imap", "imap.gmail.com", 993, "SSL", "%EMAILADDRESS%", oauth)
                                                 + smtp,
                                          ""),
        "a@gmail.com", "gmail.com", profile));
    EXPECT_EQ(profile.Incoming.Host, "imap.gmail.com");
    EXPECT_EQ(profile.Incoming.AuthMode, "oauth2");
    EXPECT_EQ(profile.OAuthProvider, "google");
    EXPECT_EQ(profile.DisplayName, "gmail.com") << "an empty display name gives the domain";
}

TEST(MailHostRules, HostNameRule)
{
    // The cases cover a trailing dot and capitals, which are fine, and what is refused: IP
    // addresses, empty labels, hyphens at either end of a label, underscores, names of one label
    // and local suffixes. A label that is just a digit is allowed when the name is not an address.
    struct TCase {
        const char* Host;
        bool Valid;
    } cases[] = {
        {"mail.example.com", true}, {"Mail.Example.COM.", true}, {"192.168.1.10", false}, {"mail..example.com", false},
        {"-mail.example.com", false}, {"mail-.example.com", false}, {"router.lan", false}, {"box.local", false},
        {"localhost", false}, {"a.localhost", false}, {"svc.internal", false}, {"ex", false}, {"no_underscore.com", false},
        {"1.example.com", true}, {"example", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Application::IsValidMailHostName(c.Host), c.Valid) << c.Host;
    // A DNS label may have at most 63 characters, so 63 and 64 test both sides of that limit.
    EXPECT_TRUE(Application::IsValidMailHostName(std::string(63, 'a') + ".com"));
    EXPECT_FALSE(Application::IsValidMailHostName(std::string(64, 'a') + ".com"));
}

}
