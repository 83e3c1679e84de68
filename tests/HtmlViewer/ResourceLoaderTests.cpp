/*
 * Drives the resource loader, the preload hints, the document loader and the URL helpers, and
 * checks both the results they hand back and the requests that servers on loopback logged. The
 * server processes are started once and shared by the suite, while each fixture test gets its own
 * loader, so cache entries and cookies do not pass from one test to the next. The server logs do
 * carry over: they grow through the whole run, and tests tell their own requests apart by path and
 * query. Cache and cookie ages follow a clock that a test moves by hand, so no test sleeps to let
 * an entry expire. Tests that need nginx or the proxy skip themselves when the process is not
 * there, and the local file and URL tests need no server at all.
 */
#include "HtmlViewer/Resources/ResourceLoader.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Resources/DocumentLoader.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Text/WebFonts.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <thread>
#include "TestDeadline.h"

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;
using Velmora::Core::TDateTime;

namespace {

// One scripted server (tests/HtmlViewer/resources/loader_peer.py), one nginx with a plain
// and a TLS server, and tinyproxy, all on loopback for the whole suite and stopped by PID.
class ResourceLoaderPeers : public ::testing::Test {
protected:
    // Only the scripted peer is required. Without nginx or tinyproxy installed the matching
    // pointer stays null, which is what the tests check before they skip.
    static void SetUpTestSuite()
    {
        // The folder comes first because the configurations, certificates, served files and logs
        // of all the processes live in it.
        Folder = std::make_unique<TTempFolder>();
        PeerPort = FreeLoopbackPort();
        Peer = std::make_unique<TPeerProcess>(
            std::vector<std::string> {"/usr/bin/python3", std::string(VELMORA_TEST_DATA_DIR) + "/resources/loader_peer.py",
                std::to_string(PeerPort), Folder->File("peer.log")},
            Folder->File("peer.out"));
        // Waiting for the port keeps the first test from connecting before the peer listens. The
        // exception carries the peer's own output, since that names the reason.
        if (!Peer->WaitForPort(PeerPort))
            throw std::runtime_error("loader peer did not start: " + ReadFile(Folder->File("peer.out")));

        if (ProgramExists("/usr/sbin/nginx")) {
            Pki = std::make_unique<TTestPki>(Folder->Path());
            TCertificateRequest request;
            request.CommonName = "127.0.0.1";
            request.IpAddresses = {"127.0.0.1"};
            request.DnsNames = {"localhost"};
            const TTestIdentity trusted = Pki->Issue("nginx", request);
            // Both certificates come from the same request and so carry the same names; they
            // differ in their issuer alone. A refusal of this one can therefore not be put down to
            // a host name mismatch.
            const TTestIdentity stranger = Pki->IssueFromUntrustedCa("stranger", request);
            const std::string root = Folder->File("www");
            std::filesystem::create_directories(root + "/static");
            WriteFile(root + "/static/a.txt", "static text from nginx");
            WriteFile(root + "/static/big.bin", std::string(200000, 'b'));
            // A little over 300000 bytes, chosen to lie above the 100000 byte document limit and
            // below the 10000000 byte download limit of the oversized navigation test.
            WriteFile(root + "/static/big.html", "<!doctype html><p>" + std::string(300000, 'h'));
            // A page with a linked sheet and an @import chain four sheets deep, and a font.
            std::filesystem::create_directories(root + "/site/css/fonts");
            // The page mixes the forms the document loader must treat differently: a quoted and an
            // unquoted src, a srcset, a sheet with a media attribute and a font behind
            // rel=stylesheet. No missing.ttf is written, so the first font source fails and the
            // second has to be tried.
            WriteFile(root + "/site/index.html", "<html><head><title>t</title><link rel=stylesheet href='css/site.css' media=print>"
                "<link rel=stylesheet href='css/font.woff2'><style>@font-face{font-family:'Served Sans';src:url(css/fonts/missing.ttf),"
                "url(css/fonts/sans.ttf)}</style></head><body><img src='img/a.png'><img src=raw.png>"
                "<img srcset='s1.png 1x,s2.png 2x'></body></html>");
            // The relative image must resolve against the sheet's folder, giving
            // /site/css/img/bg.png, not against the page's folder. The data URL has to come
            // through unchanged.
            WriteFile(root + "/site/css/site.css", "@charset \"utf-8\";\n@import url(\"level1.css\");\nbody{background:url(img/bg.png)}"
                ".d{background:url(data:image/png;base64,AA)}");
            WriteFile(root + "/site/css/level1.css", "@import 'deeper/level2.css' screen;\n.l1{}");
            std::filesystem::create_directories(root + "/site/css/deeper");
            // Seen from css/deeper/, ../x.png is css/x.png. The test looks for that exact address,
            // so moving this file changes the expected result.
            WriteFile(root + "/site/css/deeper/level2.css", "@import url(level3.css);\n.l2{background:url(../x.png)}");
            WriteFile(root + "/site/css/deeper/level3.css", "@charset \"utf-8\";@import url(level4.css);\n.l3{}");
            // This fourth level exists, so a request for it would succeed; its absence from the
            // log then shows that the loader stopped by itself.
            WriteFile(root + "/site/css/deeper/level4.css", ".l4{}");
            // copy_file throws when its source does not exist, so once nginx is installed the
            // suite also depends on this system font.
            std::filesystem::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", root + "/site/css/fonts/sans.ttf");
            std::filesystem::create_directories(root + "/dl");
            // The URL ends in r.bin while the response header says report.pdf, so a saved name
            // shows which of the two was used.
            WriteFile(root + "/dl/r.bin", "%PDF-1.7 report");
            std::filesystem::create_directories(Folder->File("tmp"));
            NginxPort = FreeLoopbackPort();
            TlsPort = FreeLoopbackPort();
            StrangerPort = FreeLoopbackPort();
            const std::string temp = Folder->File("tmp");
            // With the daemon and master process off, the started process is the one that serves,
            // and stopping its PID ends the server. The log format puts the status before the
            // request, which lets tests search for " 304 GET /path". The temp paths point into the
            // test folder so that no system directory has to be writable. With no types block,
            // nginx itself maps html to text/html, and css falls to default_type, text/plain. The
            // 60s expiry is what the 61 second clock step relies on.
            const std::string config = "daemon off; master_process off; pid " + Folder->File("nginx.pid") + "; error_log "
                + Folder->File("error.log") + ";\nevents {}\nhttp { log_format counted '$connection $status $request'; access_log "
                + Folder->File("access.log") + " counted; client_body_temp_path " + temp + "; proxy_temp_path " + temp
                + "; fastcgi_temp_path " + temp + "; uwsgi_temp_path " + temp + "; scgi_temp_path " + temp
                + "; default_type text/plain;\n"
                + "server { listen 127.0.0.1:" + std::to_string(NginxPort) + "; root " + root
                + "; location /static/ { expires 60s; } location /throttled/ { alias " + root
                + "/static/; limit_rate 2k; } location /dl/ { types { application/pdf bin; } add_header Content-Disposition "
                  "'attachment; filename=\"report.pdf\"'; } }\n"
                + "server { listen 127.0.0.1:" + std::to_string(TlsPort) + " ssl; ssl_certificate " + trusted.CertFile
                + "; ssl_certificate_key " + trusted.KeyFile + "; root " + root + "; }\n"
                + "server { listen 127.0.0.1:" + std::to_string(StrangerPort) + " ssl; ssl_certificate " + stranger.CertFile
                + "; ssl_certificate_key " + stranger.KeyFile + "; root " + root + "; }\n}\n";
            WriteFile(Folder->File("nginx.conf"), config);
            Nginx = std::make_unique<TPeerProcess>(std::vector<std::string> {"/usr/sbin/nginx", "-p", Folder->Path(), "-e",
                                                       Folder->File("error.log"), "-c", Folder->File("nginx.conf")},
                Folder->File("nginx.out"));
            // An nginx that is installed but does not start is an error that ends the set-up,
            // unlike an absent one, which only leads to skipped tests.
            if (!Nginx->WaitForPort(NginxPort) || !Nginx->WaitForPort(TlsPort))
                throw std::runtime_error("nginx did not start: " + ReadFile(Folder->File("error.log")));
        }
        if (ProgramExists("/usr/bin/tinyproxy")) {
            ProxyPort = FreeLoopbackPort();
            WriteFile(Folder->File("tinyproxy.conf"), "Port " + std::to_string(ProxyPort) + "\nListen 127.0.0.1\nTimeout 30\n"
                    "Allow 127.0.0.1\nLogLevel Info\nLogFile \"" + Folder->File("tinyproxy.log") + "\"\nMaxClients 20\n");
            Proxy = std::make_unique<TPeerProcess>(
                std::vector<std::string> {"/usr/bin/tinyproxy", "-d", "-c", Folder->File("tinyproxy.conf")},
                Folder->File("tinyproxy.out"));
            // A proxy that does not come up is treated like one that is not installed: the null
            // pointer makes the proxy test skip.
            if (!Proxy->WaitForPort(ProxyPort))
                Proxy.reset();
        }
    }
    // The processes end before the certificates and the folder they use are released. Resetting a
    // null pointer does nothing, so peers that were not started need no check.
    static void TearDownTestSuite()
    {
        Proxy.reset();
        Nginx.reset();
        Peer.reset();
        Pki.reset();
        Folder.reset();
    }
    void SetUp() override
    {
        // Without nginx there is no test authority, and the loader gets an empty CA path. The
        // second number is 64 MiB.
        Loader = std::make_unique<THtmlBrowserResourceLoader>(256, 67108864, Pki ? Pki->CaFile() : std::string());
        // The lambda reads the member at each call, so assigning Clock in a test takes effect at
        // the next fetch.
        Loader->SetClock([this] { return Clock; });
    }

    static std::string PeerUrl(const std::string& APath) { return "http://127.0.0.1:" + std::to_string(PeerPort) + APath; }
    static std::string NginxUrl(const std::string& APath) { return "http://127.0.0.1:" + std::to_string(NginxPort) + APath; }

    // The requests the scripted peer received for paths that begin with APrefix.
    static std::vector<std::string> PeerRequests(const std::string& APrefix)
    {
        // The log is read anew on each call and holds the requests of earlier tests too, so a
        // prefix must be specific to its test, as /r?id=fresh is. POST lines do not match, because
        // the prefix is compared after "GET ".
        std::vector<std::string> lines;
        const std::string log = ReadFile(Folder->File("peer.log"));
        size_t start = 0;
        while (start < log.size()) {
            const size_t end = log.find('\n', start);
            // For a last line without a newline, end is npos; substr cuts the oversized length
            // down to what is left, and start is then set to the log's size, which ends the loop.
            const std::string line = log.substr(start, end - start);
            if (line.rfind("GET " + APrefix, 0) == 0)
                lines.push_back(line);
            start = end == std::string::npos ? log.size() : end + 1;
        }
        return lines;
    }
    // nginx logs a request after it answered it: wait until the awaited count is in.
    static size_t NginxRequests(const std::string& ANeedle, size_t AAwaited)
    {
        // AAwaited is a lower bound for the wait, not a limit on the result: surplus requests
        // logged by then are counted too, so an equality check notices them. With 0, the first
        // read of the log is enough.
        size_t count = 0;
        Velmora::TestWait::WaitUntil("the server's access log to name the request", [&] {
            const std::string log = ReadFile(Folder->File("access.log"));
            // The whole file is counted again in each round, so the count must start from zero
            // each time.
            count = 0;
            for (size_t at = log.find(ANeedle); at != std::string::npos; at = log.find(ANeedle, at + 1))
                ++count;
            return count >= AAwaited;
        }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        return count;
    }

    // Results land in the fixture's members and are replaced by the next call, so they must be
    // checked before fetching again. A refused certificate comes out as an exception, not as
    // false.
    bool Fetch(const std::string& AUrl, THtmlBrowserResourceKind AKind = hbrkText, const THtmlBrowserCancelQuery& ACancel = {})
    {
        return Loader->FetchBytes(AUrl, Bytes, FinalUrl, MimeType, AKind, {}, ACancel);
    }

    // Static, since the suite's set-up and tear-down run outside any test object. A null Nginx or
    // Proxy means that the server is not available.
    static inline std::unique_ptr<TTempFolder> Folder;
    static inline std::unique_ptr<TTestPki> Pki;
    static inline std::unique_ptr<TPeerProcess> Peer;
    static inline std::unique_ptr<TPeerProcess> Nginx;
    static inline std::unique_ptr<TPeerProcess> Proxy;
    static inline uint16_t PeerPort = 0;
    static inline uint16_t NginxPort = 0;
    static inline uint16_t TlsPort = 0;
    static inline uint16_t StrangerPort = 0;
    static inline uint16_t ProxyPort = 0;

    // Declared before Loader, so it is destroyed after it: the loader's clock function reads this
    // member as long as the loader lives.
    TDateTime Clock = TDateTime::Encode(2026, 3, 10, 12, 0, 0);
    std::unique_ptr<THtmlBrowserResourceLoader> Loader;
    std::string Bytes;
    std::string FinalUrl;
    std::string MimeType;
};

TEST_F(ResourceLoaderPeers, FreshHitSendsNoRequest)
{
    // The query spells out the answer the peer should give: h adds a response header, body sets
    // the content, and id only makes the request findable in the log. An equals sign or a space
    // inside a value must be percent-encoded, or it would end that value.
    const std::string url = PeerUrl("/r?id=fresh&h=Cache-Control:max-age%3D600&h=Content-Type:text/css;%20charset%3Dutf-8&body=fresh");
    ASSERT_TRUE(Fetch(url));
    EXPECT_EQ(MimeType, "text/css");
    // One second short of max-age=600, so the entry is still fresh.
    Clock = Clock.AddSeconds(599);
    // The blanks around the URL must not lead to a second entry; FinalUrl comes back without them.
    ASSERT_TRUE(Fetch("  " + url + " "));
    EXPECT_EQ(Bytes, "fresh");
    EXPECT_EQ(FinalUrl, url);
    EXPECT_EQ(PeerRequests("/r?id=fresh").size(), 1u);
    // Another kind is another entry.
    ASSERT_TRUE(Fetch(url, hbrkImage));
    EXPECT_EQ(PeerRequests("/r?id=fresh").size(), 2u);
    // The last line is the image fetch. It carries the request headers as JSON with lower-case
    // names, and the Accept value asks for images because the kind was hbrkImage.
    const std::string request = PeerRequests("/r?id=fresh").back();
    EXPECT_NE(request.find("\"user-agent\": \"velBrowser/1.0\""), std::string::npos) << request;
    EXPECT_NE(request.find("\"accept-encoding\": \"identity\""), std::string::npos) << request;
    EXPECT_NE(request.find("\"accept\": \"image/png,image/jpeg"), std::string::npos) << request;
}

TEST_F(ResourceLoaderPeers, StaleEntryIsRevalidatedAnd304KeepsTheBytes)
{
    // %22 is a quotation mark, so the tag is "t1" with its quotes, the way an ETag is written. cc
    // gives the Cache-Control value.
    const std::string url = PeerUrl("/etag?tag=%22t1%22&cc=max-age%3D60");
    ASSERT_TRUE(Fetch(url));
    EXPECT_EQ(Bytes, "etag body \"t1\"");
    // 61 seconds exceed max-age=60, so the stored copy may no longer be used without asking.
    Clock = Clock.AddSeconds(61);
    ASSERT_TRUE(Fetch(url));
    // A 304 carries no body, so these bytes and the type below can only come from the entry.
    EXPECT_EQ(Bytes, "etag body \"t1\"");
    EXPECT_EQ(MimeType, "text/plain");
    const auto requests = PeerRequests("/etag?tag=%22t1%22");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("if-none-match"), std::string::npos);
    // The header value "t1" includes its quotes, which the JSON log escapes as \"t1\"; the literal
    // escapes both characters once more for C++.
    EXPECT_NE(requests[1].find("\"if-none-match\": \"\\\"t1\\\"\""), std::string::npos) << requests[1];
    // The 304's max-age made the entry fresh again.
    ASSERT_TRUE(Fetch(url));
    EXPECT_EQ(PeerRequests("/etag?tag=%22t1%22").size(), 2u);
}

TEST_F(ResourceLoaderPeers, NoStoreOnRevalidationEvictsTheEntry)
{
    // max-age=0 lets the answer be stored but makes it stale at once, so the next fetch
    // revalidates without moving the clock. cc304 sets the Cache-Control of the 304 alone.
    const std::string url = PeerUrl("/etag?tag=t2&cc=max-age%3D0&cc304=no-store");
    ASSERT_TRUE(Fetch(url));
    EXPECT_EQ(Loader->Cache().Count(), 1);
    ASSERT_TRUE(Fetch(url)); // revalidated: 304 with no-store delivers the bytes, drops the entry
    EXPECT_EQ(Bytes, "etag body t2");
    EXPECT_EQ(Loader->Cache().Count(), 0);
    ASSERT_TRUE(Fetch(url)); // a plain request again
    const auto requests = PeerRequests("/etag?tag=t2");
    ASSERT_EQ(requests.size(), 3u);
    // Without an entry there is no tag left to send, so the third request is unconditional.
    EXPECT_EQ(requests[2].find("if-none-match"), std::string::npos);
}

TEST_F(ResourceLoaderPeers, NginxValidatorsAndExpiresRevalidate)
{
    if (!Nginx)
        GTEST_SKIP() << "no nginx";
    ASSERT_TRUE(Fetch(NginxUrl("/static/a.txt")));
    EXPECT_EQ(Bytes, "static text from nginx");
    // Answered from memory within the 60 seconds. Had it gone out, the log would show one more 200
    // or 304 than is counted below.
    ASSERT_TRUE(Fetch(NginxUrl("/static/a.txt")));
    Clock = Clock.AddSeconds(61);
    ASSERT_TRUE(Fetch(NginxUrl("/static/a.txt")));
    EXPECT_EQ(Bytes, "static text from nginx");
    // The status is part of the needle, which tells the full answer from the revalidation. The TLS
    // servers write to the same log and TlsNeedsATrustedCertificate fetches this path too, so a
    // count of one relies on that test running later.
    EXPECT_EQ(NginxRequests(" 200 GET /static/a.txt", 1), 1u);
    EXPECT_EQ(NginxRequests(" 304 GET /static/a.txt", 1), 1u);
}

TEST_F(ResourceLoaderPeers, VaryCookieStopsMatchingWhenTheJarChanges)
{
    const std::string url = PeerUrl("/r?id=vary&h=Vary:Cookie&h=Cache-Control:max-age%3D600&body=v");
    ASSERT_TRUE(Fetch(url));
    ASSERT_TRUE(Fetch(url));
    EXPECT_EQ(PeerRequests("/r?id=vary").size(), 1u);
    // This sets a cookie for the same host. The varying entry was stored under a request without
    // cookies, so it stops matching although its 600 seconds have not passed.
    ASSERT_TRUE(Fetch(PeerUrl("/r?id=setter&h=Set-Cookie:z%3D1&body=set")));
    ASSERT_TRUE(Fetch(url));
    const auto requests = PeerRequests("/r?id=vary");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("\"cookie\": \"z=1\""), std::string::npos) << requests[1];
}

TEST_F(ResourceLoaderPeers, CookiesReturnToTheirSiteOnlyAlsoAcrossRedirects)
{
    ASSERT_TRUE(Fetch(PeerUrl("/r?h=Set-Cookie:sid%3Dabc;%20Path%3D/&body=x")));
    ASSERT_TRUE(Fetch(PeerUrl("/echo-cookie")));
    // /echo-cookie answers with the Cookie header it received, or with "-" when there was none.
    EXPECT_EQ(Bytes, "sid=abc");
    // localhost is another site than 127.0.0.1: the redirect's target gets no cookie.
    const std::string other = "http://localhost:" + std::to_string(PeerPort) + "/echo-cookie";
    ASSERT_TRUE(Fetch(PeerUrl("/r?status=302&h=Location:" + other)));
    EXPECT_EQ(FinalUrl, other);
    EXPECT_EQ(Bytes, "-");
    // A cookie set by a redirect response is stored too.
    ASSERT_TRUE(Fetch(PeerUrl("/r?status=302&h=Set-Cookie:hop%3D1&h=Location:/echo-cookie")));
    EXPECT_EQ(Bytes, "sid=abc; hop=1");
}

TEST_F(ResourceLoaderPeers, RedirectsAreTrackedCheckedAndBounded)
{
    // The peer decodes %3F and %3D, so the Location it sends is /r?body=moved, a path that must be
    // resolved against the request's address.
    ASSERT_TRUE(Fetch(PeerUrl("/r?status=301&h=Location:/r%3Fbody%3Dmoved")));
    EXPECT_EQ(FinalUrl, PeerUrl("/r?body=moved"));
    EXPECT_EQ(Bytes, "moved");
    // A Location to a local file is never followed.
    EXPECT_FALSE(Fetch(PeerUrl("/r?status=302&h=Location:file:///etc/passwd"), hbrkText));
    // The previous fetch had left "moved" here, so a refused redirect must clear the output rather
    // than leave old bytes in it.
    EXPECT_TRUE(Bytes.empty());
    // Ten redirects are followed, an eleventh is not.
    ASSERT_TRUE(Fetch(PeerUrl("/loop/0?stop=10")));
    EXPECT_EQ(Bytes, "end of loop");
    EXPECT_FALSE(Fetch(PeerUrl("/loop/0?stop=11")));
    // With stop=10 the requests are /loop/0 to /loop/10, eleven in all. With stop=11 the same
    // eleven go out, and the redirect to /loop/11 is the one not followed. The count must be taken
    // before the cancelled chain below, whose requests share the prefix.
    EXPECT_EQ(PeerRequests("/loop/").size(), 11u + 11u);
    // Cancelling at a redirect stops there.
    int polls = 0;
    // The first three polls let the fetch go on and the fourth cancels it, before the five
    // redirects have led to an end.
    EXPECT_FALSE(Fetch(PeerUrl("/loop/0?stop=5&cancel"), hbrkText, [&] { return ++polls > 3; }));
}

TEST_F(ResourceLoaderPeers, ErrorStatusGivesFalseAndKeepsTheEntry)
{
    EXPECT_FALSE(Fetch(PeerUrl("/r?status=404&body=missing")));
    // A 200 with an empty body also gives false, and neither answer leaves an entry in the cache.
    EXPECT_FALSE(Fetch(PeerUrl("/r?status=200")));
    EXPECT_EQ(Loader->Cache().Count(), 0);
}

TEST_F(ResourceLoaderPeers, BodiesBeyondTheCapAreRefused)
{
    // Declared length over the cap of text (8 MiB): refused before the body is read.
    EXPECT_FALSE(Fetch(PeerUrl("/r?len=8388609")));
    // 8 * 1024 * 1024 is 8388608: a body of exactly the cap is accepted, one byte more is not.
    EXPECT_TRUE(Fetch(PeerUrl("/r?len=8388608")));
    // No declared length, no end: the count decides.
    EXPECT_FALSE(Fetch(PeerUrl("/endless")));
    EXPECT_TRUE(Bytes.empty());
    // The one entry is the body of exactly 8 MiB; the refused ones left none.
    EXPECT_EQ(Loader->Cache().Count(), 1);
}

TEST_F(ResourceLoaderPeers, CancelDuringASlowBody)
{
    // The peer logs the request before it answers: polls after that fall into the answer,
    // whose body trickles for half a minute.
    int pollsInAnswer = 0;
    // While the log does not yet name the request, the left side is false and the counter stays
    // put. After that, the first three polls continue and the fourth returns true.
    EXPECT_FALSE(Fetch(PeerUrl("/slow"), hbrkText, [&] { return !PeerRequests("/slow").empty() && ++pollsInAnswer > 3; }));
    // Exactly four: once the query has said yes, it is not asked again.
    EXPECT_EQ(pollsInAnswer, 4);
    EXPECT_EQ(Loader->Cache().Count(), 0);
    // A cancellation requested before the call sends nothing.
    EXPECT_FALSE(Fetch(PeerUrl("/r?id=never&body=x"), hbrkText, [] { return true; }));
    EXPECT_TRUE(PeerRequests("/r?id=never").empty());
}

TEST_F(ResourceLoaderPeers, SeventeenParallelFetchesLeaveSixteenIdleHandles)
{
    // The threads share one loader, so this also requires FetchBytes to bear concurrent calls.
    std::vector<std::thread> threads;
    std::atomic<int> succeeded {0};
    for (int i = 0; i < 17; ++i)
        threads.emplace_back([&] {
            // Each thread needs its own output strings, because the fixture's members would be
            // written by all 17 at once.
            std::string bytes, finalUrl, mimeType;
            // The peer answers only once all 17 wait: they run at the same time.
            if (Loader->FetchBytes(PeerUrl("/barrier?n=17"), bytes, finalUrl, mimeType, hbrkText) && bytes == "together")
                ++succeeded;
        });
    // All threads are joined before the counts below, so no client is still in use when they are
    // read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(succeeded.load(), 17);
    // 17 clients were busy at the same moment and 16 are kept for reuse. The equal live count
    // below shows that the extra one was destroyed, not merely left out of the idle list.
    EXPECT_EQ(Loader->IdleClientCount(), 16);
    EXPECT_EQ(Loader->LiveClientCount(), 16);
}

TEST_F(ResourceLoaderPeers, TlsNeedsATrustedCertificate)
{
    if (!Nginx)
        GTEST_SKIP() << "no nginx";
    const std::string trusted = "https://127.0.0.1:" + std::to_string(TlsPort) + "/static/a.txt";
    // Accepted because SetUp gave the loader the test authority's CA file.
    ASSERT_TRUE(Fetch(trusted));
    EXPECT_EQ(Bytes, "static text from nginx");
    // The connection fails before there is any HTTP status, and the loader reports that by
    // throwing, unlike a 404, which gives false.
    EXPECT_THROW(Fetch("https://127.0.0.1:" + std::to_string(StrangerPort) + "/static/a.txt"), EBrowserFetchError);
    // Without the test authority the system store decides: our test CA is not in it.
    THtmlBrowserResourceLoader plain(16, 1 << 20);
    std::string bytes, finalUrl, mimeType;
    EXPECT_THROW(plain.FetchBytes(trusted, bytes, finalUrl, mimeType, hbrkText), EBrowserFetchError);
}

TEST_F(ResourceLoaderPeers, ProxyFromTheEnvironment)
{
    if (!Nginx || !Proxy)
        GTEST_SKIP() << "no nginx or tinyproxy";
    // The loader was built in SetUp, before the variable is set below, so the test also shows that
    // the proxy setting is not fixed at construction.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(ProxyPort);
    const char* savedNoProxy = std::getenv("no_proxy");
    // Copied into a string because the pointer from getenv may become invalid once the environment
    // is changed.
    const std::string noProxy = savedNoProxy ? savedNoProxy : "";
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    ::setenv("https_proxy", proxy.c_str(), 1);
    // The result is kept and exceptions are swallowed so that the environment is put back before
    // an assertion can leave the test. A fetch that throws leaves this false and fails the check
    // afterwards.
    bool fetched = false;
    try {
        fetched = Fetch("https://127.0.0.1:" + std::to_string(TlsPort) + "/static/big.bin");
    } catch (...) {
    }
    ::unsetenv("https_proxy");
    if (savedNoProxy)
        ::setenv("no_proxy", noProxy.c_str(), 1);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(Bytes.size(), 200000u);
    // An https address goes through an HTTP proxy as a CONNECT tunnel, so this word in the log
    // shows that the fetch did not go straight to nginx.
    EXPECT_NE(ReadFile(Folder->File("tinyproxy.log")).find("CONNECT"), std::string::npos);
}

TEST_F(ResourceLoaderPeers, CookieFileRoundTripsByteExact)
{
    const std::string path = Folder->File("cookies/jar.json");
    // Has to happen before the jar is configured, so that no older file is read into it; removing
    // a path that does not exist is no error.
    std::filesystem::remove(path);
    Loader->ConfigurePersistentCookies(path);
    // keep has a lifetime and belongs in the file, session has none. The file is read right
    // afterwards, so it must be written during the fetch and not only when the loader ends.
    ASSERT_TRUE(Fetch(PeerUrl("/r?h=Set-Cookie:keep%3Dv1;%20Max-Age%3D3600&h=Set-Cookie:session%3D1&body=x")));
    const std::string written = ReadFile(path);
    // The file starts with the three bytes of a UTF-8 byte order mark.
    ASSERT_EQ(written.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(written.find("\"name\":\"keep\",\"value\":\"v1\""), std::string::npos) << written;
    EXPECT_EQ(written.find("session"), std::string::npos); // session cookies stay in memory
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The first loader has to be gone before the second one opens the same file, or both could
    // write it.
    Loader.reset();
    {
        THtmlBrowserResourceLoader again(16, 1 << 20);
        // The cookie's 3600 seconds count from the test's date, so the second loader needs the
        // same clock, whatever the real date is.
        again.SetClock([this] { return Clock; });
        again.ConfigurePersistentCookies(path);
        EXPECT_EQ(again.CookieJar().CookieHeaderFor(PeerUrl("/"), Clock), "keep=v1");
        // Only keep came back; session had never reached the file.
        EXPECT_EQ(again.CookieJar().Count(), 1u);
    }
    // The loaded jar builds the very text it read, so the save at the end keeps the file.
    EXPECT_EQ(ReadFile(path), written);
}

TEST_F(ResourceLoaderPeers, NothingRemoteBeforeConsent)
{
    // Every kind of hint a mail can carry: a linked and an imported stylesheet, a font, an
    // image, a style attribute's background; and a local file, which no mail may read.
    const std::string base = PeerUrl("/mail/");
    // The paths are rooted, so they resolve to the peer's /r and not below /mail/. All the ids
    // begin with consent, which lets one prefix find the whole set in the log.
    const std::string html = "<link rel=stylesheet href=\"/r?id=consent-link&body=a\">"
                             "<style>@import url(/r?id=consent-import&body=b); @font-face{src:url(/r?id=consent-font&body=c)}</style>"
                             "<img src=\"/r?id=consent-img&body=d\"><p style=\"background:url(/r?id=consent-bg&body=e)\">"
                             "<img src=\"file:///etc/hostname\">";
    const auto hints = DiscoverPreloadHints(html, base);
    // Link, import, font, image, background and the local file make six. The file is still listed
    // as a hint; it is the preloading that leaves it out, which is why five are fetched below.
    ASSERT_EQ(hints.size(), 6u);
    // The refused run must come first: after an allowed one the log would already hold these
    // requests.
    EXPECT_EQ(PreloadHintedResources(*Loader, hints, hbrcRefused), 0);
    EXPECT_TRUE(PeerRequests("/r?id=consent").empty());
    EXPECT_EQ(PreloadHintedResources(*Loader, hints, hbrcAllowed), 5);
    EXPECT_EQ(PeerRequests("/r?id=consent").size(), 5u);
}

TEST_F(ResourceLoaderPeers, AfterConsentWhatAStyleSheetNamesIsFetchedAndPrefetchesAreNot)
{
    // A linked sheet that imports a second sheet and names a font and a background; the
    // imported sheet names an image. Prefetch and dns-prefetch links name nothing to show.
    const auto encoded = [](std::string_view AText) {
        std::string out;
        // The unsigned type matters twice: isalnum is undefined for negative values, and a
        // negative char would print as more than two hex digits.
        for (const unsigned char c : AText) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                out += static_cast<char>(c);
            } else {
                // Room for the percent sign, two hex digits and the terminating zero.
                char code[4];
                std::snprintf(code, sizeof code, "%%%02X", c);
                out += code;
            }
        }
        return out;
    };
    // The inner sheet is encoded here and again as part of the outer one, since each answer
    // removes one layer. A { becomes %7B here and %257B in the HTML; the peer decodes it to %7B in
    // the outer sheet and to { in the inner one.
    const std::string imported = "/r?id=named-import&h=Content-Type:text/css&body="
        + encoded(".i{background:url(/r?id=named-deep&body=d)}");
    const std::string sheet = "@import url(\"" + imported + "\"); @font-face{font-family:x;src:url(/r?id=named-font&body=f)}"
        " p{background:url(/r?id=named-bg&body=b)}";
    const std::string html = "<link rel=stylesheet href=\"/r?id=named-sheet&h=Content-Type:text/css&body=" + encoded(sheet)
        + "\"><link rel=prefetch href=\"/r?id=named-prefetch&body=p\"><link rel=dns-prefetch href=\"/r?id=named-dns\">";
    const auto hints = DiscoverPreloadHints(html, PeerUrl("/mail/"));
    // Only the linked sheet is known from the HTML. What it names can be found only after it has
    // been fetched, so the five loads below grow out of this single hint.
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(PreloadHintedResources(*Loader, hints, hbrcRefused), 0);
    EXPECT_TRUE(PeerRequests("/r?id=named").empty());
    EXPECT_EQ(PreloadHintedResources(*Loader, hints, hbrcAllowed), 5);
    // Each resource is requested once, including deep, which is two sheets away from the page.
    for (const char* id : { "sheet", "import", "font", "bg", "deep" })
        EXPECT_EQ(PeerRequests(std::string("/r?id=named-") + id).size(), 1u) << id;
    EXPECT_TRUE(PeerRequests("/r?id=named-prefetch").empty());
    EXPECT_TRUE(PeerRequests("/r?id=named-dns").empty());
}

TEST_F(ResourceLoaderPeers, NavigationSavesAttachmentsUnderFreeNames)
{
    if (!Nginx)
        GTEST_SKIP() << "no nginx";
    const std::string folder = Folder->File("navigation-downloads");
    THtmlBrowserNavigationResourceResult result;
    ASSERT_TRUE(Loader->FetchNavigationOrDownload(NginxUrl("/dl/r.bin"), folder, result, 1 << 20, 1 << 20));
    EXPECT_EQ(result.Kind, hbnrkDownload);
    // The name comes from Content-Disposition, not from the r.bin of the URL.
    EXPECT_EQ(result.Download.FileName, "report.pdf");
    EXPECT_EQ(result.MimeType, "application/pdf");
    EXPECT_EQ(ReadFile(result.Download.FullPath), "%PDF-1.7 report");
    ASSERT_TRUE(Loader->FetchNavigationOrDownload(NginxUrl("/dl/r.bin"), folder, result, 1 << 20, 1 << 20));
    // The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(result.Download.FileName, "report (1).pdf");
    // Two downloads, two files: nothing was overwritten and no temporary file stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

TEST_F(ResourceLoaderPeers, NavigationDocumentOverItsLimitFailsAndIsNotSaved)
{
    if (!Nginx)
        GTEST_SKIP() << "no nginx";
    const std::string folder = Folder->File("oversized");
    THtmlBrowserNavigationResourceResult result;
    // 300 kB of text/html, 100 kB for documents, 10 MB for downloads.
    EXPECT_FALSE(Loader->FetchNavigationOrDownload(NginxUrl("/static/big.html"), folder, result, 100000, 10000000));
    EXPECT_EQ(result.Kind, hbnrkNone);
    // Whether the folder gets created is left open; only a file in it would be wrong.
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

TEST_F(ResourceLoaderPeers, NavigationClassifiesResponses)
{
    const std::string folder = Folder->File("classified");
    struct TCase {
        // Appended to /r?nav& to describe the answer the peer gives.
        const char* Query;
        bool Result;
        THtmlBrowserNavigationResourceKind Kind;
        // Compared with the beginning of the resulting page only, up to this string's own length.
        const char* HtmlStart;
    };
    // Plain text and JSON are wrapped in a page, while a body that already starts as HTML is kept
    // byte for byte, mark included. An attachment of declared type text/html is saved, but one
    // without a declared type whose body begins with <html> is shown. A 204 succeeds without
    // content, and a 404 fails even though it brings HTML.
    const TCase cases[] = {
        {"h=Content-Type:text/plain&body=a%3Cb", true, hbnrkDocument, "<!doctype html><html><head><meta charset=\"utf-8\">"},
        {"h=Content-Type:application/json&body=%7B%7D", true, hbnrkDocument, "<!doctype html>"},
        {"body=%EF%BB%BF%3C!DOCTYPE%20HTML%3E%3Cp%3Ex", true, hbnrkDocument, "\xEF\xBB\xBF<!DOCTYPE HTML><p>x"},
        {"h=Content-Type:text/html&h=Content-Disposition:attachment&body=%3Cp%3E", true, hbnrkDownload, ""},
        {"h=Content-Disposition:attachment&body=%3Chtml%3E", true, hbnrkDocument, "<html>"},
        {"status=204", true, hbnrkNone, ""},
        {"status=404&h=Content-Type:text/html&body=%3Cp%3Emissing", false, hbnrkNone, ""},
    };
    for (const TCase& c : cases) {
        THtmlBrowserNavigationResourceResult result;
        EXPECT_EQ(Loader->FetchNavigationOrDownload(PeerUrl(std::string("/r?nav&") + c.Query), folder, result, 1 << 20, 1 << 20), c.Result)
            << c.Query;
        EXPECT_EQ(result.Kind, c.Kind) << c.Query;
        EXPECT_EQ(result.Html.substr(0, std::string(c.HtmlStart).size()), c.HtmlStart) << c.Query;
        // The status is filled in for the failing 404 row as well, so a caller can tell why there
        // is no document.
        EXPECT_NE(result.StatusCode, 0) << c.Query;
    }
    THtmlBrowserNavigationResourceResult wrapped;
    ASSERT_TRUE(Loader->FetchNavigationOrDownload(PeerUrl("/r?nav&h=Content-Type:text/plain&body=a%3Cb"), folder, wrapped, 1 << 20, 1 << 20));
    // The text a<b must appear escaped, or the browser would read it as markup.
    EXPECT_NE(wrapped.Html.find("a&lt;b</pre>"), std::string::npos);
    // A redirect to a local file is never followed.
    EXPECT_FALSE(Loader->FetchNavigationOrDownload(PeerUrl("/r?status=302&h=Location:file:///etc/passwd"), folder, wrapped, 1 << 20, 1 << 20));
}

TEST_F(ResourceLoaderPeers, NavigationPostAndMethods)
{
    const std::string folder = Folder->File("posted");
    THtmlBrowserNavigationResourceResult result;
    // The method is given in lower case and reaches the peer as POST, as the log check below
    // shows.
    ASSERT_TRUE(Loader->FetchNavigationRequest(PeerUrl("/form"), folder, "post", "application/x-www-form-urlencoded", "a=1&b=2",
        result, 1 << 20, 1 << 20));
    // The ampersand of the posted body is escaped in the resulting page.
    EXPECT_NE(result.Html.find("posted a=1&amp;b=2"), std::string::npos);
    // The query exists only to make this call findable: /form?put must not appear in the log,
    // which shows that the method is refused before anything is sent.
    EXPECT_FALSE(Loader->FetchNavigationRequest(PeerUrl("/form?put"), folder, "put", "", "x", result, 1 << 20, 1 << 20));
    const std::string log = ReadFile(Folder->File("peer.log"));
    EXPECT_NE(log.find("POST /form {"), std::string::npos);
    EXPECT_NE(log.find("\"content-type\": \"application/x-www-form-urlencoded\""), std::string::npos);
    EXPECT_EQ(log.find("/form?put"), std::string::npos);
}

TEST_F(ResourceLoaderPeers, DownloadsNameFromTheHeaderAndNeverOverwrite)
{
    const std::string folder = Folder->File("downloads");
    // The name is encoded twice: the peer turns %25C3 into %C3, and the loader then decodes the
    // filename* value, so %C3%AF becomes the two bytes of one UTF-8 letter.
    const std::string url = PeerUrl("/r?h=Content-Disposition:attachment;%20filename*%3DUTF-8''na%25C3%25AFve%2520cv.pdf&body=cv");
    THtmlBrowserDownloadResult download;
    ASSERT_TRUE(Loader->DownloadToDirectory(url, folder, download, 1000));
    EXPECT_EQ(download.FileName, "na\xC3\xAFve cv.pdf");
    EXPECT_EQ(download.Size, 2);
    // %5C is a backslash, so the header names ..\..\evil.exe. Only the part after the last
    // separator may be used, which keeps the file inside the folder.
    const std::string evil = PeerUrl("/r?h=Content-Disposition:attachment;%20filename%3D..%5C..%5Cevil.exe&body=mz");
    ASSERT_TRUE(Loader->DownloadToDirectory(evil, folder, download, 1000));
    EXPECT_EQ(download.FullPath, folder + "/evil.exe");
    // Several at once into one folder under one name: every file is kept.
    std::vector<std::thread> threads;
    std::atomic<int> saved {0};
    // i is captured by value, because the loop changes it while the threads run. It goes into the
    // body, so the eight files hold n0 to n7.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            THtmlBrowserDownloadResult own;
            if (Loader->DownloadToDirectory(PeerUrl("/r?h=Content-Disposition:attachment;%20filename%3Dsame.txt&body=n" + std::to_string(i)),
                    folder, own, 1000))
                ++saved;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(saved.load(), 8);
    std::set<std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("same"))
            contents.insert(ReadFile(entry.path().string()));
    // A set drops equal contents, so eight members mean that no download replaced or mixed with
    // another.
    EXPECT_EQ(contents.size(), 8u);
    // Over the cap: nothing is saved, no temporary file stays.
    const size_t before = std::distance(std::filesystem::directory_iterator(folder), {});
    // The declared 1001 bytes are one over the limit of 1000 passed here.
    EXPECT_FALSE(Loader->DownloadToDirectory(PeerUrl("/r?len=1001"), folder, download, 1000));
    EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {})), before);
}

TEST_F(ResourceLoaderPeers, DocumentLoaderInlinesTheImportChainAndMakesUrlsAbsolute)
{
    if (!Nginx)
        GTEST_SKIP() << "no nginx";
    THtmlBrowserDocumentLoadResult result;
    ASSERT_TRUE(LoadDocumentFromUrl(*Loader, NginxUrl("/site/index.html"), result));
    // Addresses inside the sheets are expected relative to this folder, even though their text
    // ends up in the page.
    const std::string css = NginxUrl("/site/css/");
    const std::string& html = result.Html;
    // The linked sheet: @charset gone, wrapped for print, three imported levels inlined.
    EXPECT_NE(html.find("<style>@media print {\r\n\n@media screen {\r\n"), std::string::npos) << html;
    // The imported text takes the place of its @import rule: the block for level2 closes, and
    // level1's own rule follows directly.
    EXPECT_NE(html.find("\r\n}\n.l1{}"), std::string::npos);
    EXPECT_EQ(html.find("@charset \"utf-8\";\n@import"), std::string::npos);
    EXPECT_NE(html.find("@media screen {\r\n"), std::string::npos);
    EXPECT_NE(html.find("url(" + css + "x.png)"), std::string::npos) << html;
    EXPECT_NE(html.find("url(" + css + "img/bg.png)"), std::string::npos);
    EXPECT_NE(html.find("url(data:image/png;base64,AA)"), std::string::npos);
    // The third level keeps its @charset and its @import of the fourth (made absolute like
    // every url()), which is not fetched.
    EXPECT_NE(html.find("@charset \"utf-8\";@import url(" + css + "deeper/level4.css);"), std::string::npos);
    EXPECT_EQ(NginxRequests("GET /site/css/deeper/level4.css", 0), 0u);
    // A request logged exactly once shows that the third level was fetched, which is the last one
    // to be inlined.
    EXPECT_EQ(NginxRequests("GET /site/css/deeper/level3.css", 1), 1u);
    // A font URL behind rel=stylesheet stays a link; attributes and srcsets are absolute.
    EXPECT_NE(html.find("<link rel=stylesheet href=\"" + css + "font.woff2\">"), std::string::npos);
    // The base element carries the page's own address, so relative addresses left in the markup,
    // like the unquoted raw.png below, still resolve correctly.
    EXPECT_NE(html.find("<head><base href=\"" + NginxUrl("/site/index.html") + "\">"), std::string::npos);
    EXPECT_NE(html.find("src=\"" + NginxUrl("/site/img/a.png") + "\""), std::string::npos);
    EXPECT_NE(html.find("src=raw.png"), std::string::npos);
    // Each candidate is resolved by itself and keeps its density; the list is joined again with a
    // comma and a blank.
    EXPECT_NE(html.find("srcset=\"" + NginxUrl("/site/s1.png") + " 1x, " + NginxUrl("/site/s2.png") + " 2x\""), std::string::npos);
    EXPECT_FALSE(result.PreloadHints.empty());
}

TEST_F(ResourceLoaderPeers, DocumentStylesRegisterServedFonts)
{
    if (!Nginx)
        GTEST_SKIP() << "no nginx";
    // The backend is set for the whole process, so it is put back to null below, before other
    // tests run.
    SetTextBackend(CreateFakeTextBackend());
    std::string page;
    ASSERT_TRUE(Loader->FetchText(NginxUrl("/site/index.html"), page, hbrkDocument));
    {
        // The inner block ends this scope while the fake backend is still in place.
        THtmlWebFontScope fonts;
        InlineDocumentStyles(*Loader, page, NginxUrl("/site/index.html"), fonts);
        // The missing first source is skipped, the second registers.
        EXPECT_TRUE(fonts.IsWebFontFamily("Served Sans"));
        EXPECT_EQ(fonts.RegisteredFontCount(), 1u);
    }
    SetTextBackend(nullptr);
    // Cancelled before the first link: the page comes back as it was.
    EXPECT_EQ(InlineLinkedStylesheets(*Loader, page, NginxUrl("/site/index.html"), [] { return true; }), page);
}

TEST(DocumentUrls, SameDocumentAndBaseElement)
{
    // Scheme and host are compared without regard to case, 443 is the default port of https, and
    // the fragment does not count. The path, as the next check shows, is case-sensitive.
    EXPECT_TRUE(IsSameDocumentUrl("HTTPS://Example.TEST/a?b=1#x", "https://example.test:443/a?b=1#y"));
    EXPECT_FALSE(IsSameDocumentUrl("https://example.test/A", "https://example.test/a"));
    EXPECT_FALSE(IsSameDocumentUrl("", "https://example.test/a"));
    // <header> begins with the same letters as <head> but is another element, so the text counts
    // as having no head and is wrapped in a whole document.
    EXPECT_EQ(InjectBaseElement("<header>x</header>", "https://b.test/"),
        "<html><head><base href=\"https://b.test/\"></head><body><header>x</header></body></html>");
    // A base element that is already there wins, in whatever case it is written, and the text
    // stays unchanged.
    EXPECT_EQ(InjectBaseElement("<head><BASE href=x></head>", "https://b.test/"), "<head><BASE href=x></head>");
}

TEST_F(ResourceLoaderPeers, DamagedCookieFileLoadsNothingAndIsReplaced)
{
    const std::string path = Folder->File("damaged.json");
    // The JSON breaks off in the middle of a cookie. Loading must not throw and must not take over
    // the half-read entry.
    WriteFile(path, "{\"version\":1,\"cookies\":[{\"name\":\"x\"");
    Loader->ConfigurePersistentCookies(path);
    EXPECT_EQ(Loader->CookieJar().Count(), 0u);
    ASSERT_TRUE(Fetch(PeerUrl("/r?h=Set-Cookie:fresh%3D1;%20Max-Age%3D60&body=x")));
    // The next cookie with a lifetime writes the file anew, so a damaged file does not block later
    // saves.
    EXPECT_NE(ReadFile(path).find("\"name\":\"fresh\""), std::string::npos);
    // Clearing with a file leaves an empty list in it.
    Loader->ClearCookies();
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF{\"version\":1,\"cookies\":[]}");
}

class ResourceLoaderLocal : public ::testing::Test {
protected:
    // Declared before the loader, so the folder still exists when the loader is destroyed.
    TTempFolder Folder;
    THtmlBrowserResourceLoader Loader {16, 1 << 20};
    std::string Bytes, FinalUrl, MimeType;
};

TEST_F(ResourceLoaderLocal, LocalFilesAreRegularAndOfThisMachine)
{
    WriteFile(Folder.File("a b.png"), "png bytes");
    // A plain path is used as it stands, blank included, while the file URLs below are
    // percent-decoded. The scheme may be in any case, and the host may be empty or localhost.
    ASSERT_TRUE(Loader.FetchBytes(Folder.File("a b.png"), Bytes, FinalUrl, MimeType, hbrkImage));
    EXPECT_EQ(MimeType, "image/png");
    ASSERT_TRUE(Loader.FetchBytes("file://" + Folder.File("a%20b.png"), Bytes, FinalUrl, MimeType, hbrkImage));
    ASSERT_TRUE(Loader.FetchBytes("FILE://localhost" + Folder.File("a%20b.png"), Bytes, FinalUrl, MimeType, hbrkImage));
    // Served from memory afterwards, even when the file changed.
    WriteFile(Folder.File("a b.png"), "changed");
    ASSERT_TRUE(Loader.FetchBytes(Folder.File("a b.png"), Bytes, FinalUrl, MimeType, hbrkImage));
    EXPECT_EQ(Bytes, "png bytes");

    // Opening a FIFO for reading blocks until someone writes, and /dev/zero has no end, so a
    // loader that read them would hang or run into the cap instead of refusing at once.
    ASSERT_EQ(::mkfifo(Folder.File("fifo").c_str(), 0600), 0);
    // Not one of these is read: devices, FIFOs, folders, other machines, other schemes.
    for (const std::string& url : {std::string("/dev/zero"), std::string("file:///dev/zero"), Folder.File("fifo"),
             "file://" + Folder.File("fifo"), Folder.Path(), "file://fileserver" + Folder.File("a%20b.png"),
             std::string("mailto:a@b.test"), std::string("cid:part1"), std::string("about:blank"),
             std::string("data:text/plain,x"), std::string("ftp://127.0.0.1/x"), std::string("")})
        EXPECT_FALSE(Loader.FetchBytes(url, Bytes, FinalUrl, MimeType, hbrkBinary)) << url;
    // A file beyond the kind's cap.
    WriteFile(Folder.File("big.css"), std::string(MaxResponseBytes(hbrkStylesheet) + 1, 'c'));
    EXPECT_FALSE(Loader.FetchBytes(Folder.File("big.css"), Bytes, FinalUrl, MimeType, hbrkStylesheet));
    // An empty file: false, but stored all the same.
    WriteFile(Folder.File("empty.txt"), "");
    EXPECT_FALSE(Loader.FetchBytes(Folder.File("empty.txt"), Bytes, FinalUrl, MimeType, hbrkText));
    // The type is derived even though the call returned false.
    EXPECT_EQ(MimeType, "text/plain");
}

TEST_F(ResourceLoaderLocal, FetchesForMailContentReadNoLocalFiles)
{
    WriteFile(Folder.File("secret.txt"), "secret");
    // This fetch is allowed and fills both the cache and Bytes, which is what gives the refusals
    // below something to leak.
    ASSERT_TRUE(Loader.FetchBytes(Folder.File("secret.txt"), Bytes, FinalUrl, MimeType, hbrkText));
    // Not from disk and not from the entry the first fetch left in the cache either.
    for (const std::string& url : {Folder.File("secret.txt"), "file://" + Folder.File("secret.txt")})
        EXPECT_FALSE(Loader.FetchBytes(url, Bytes, FinalUrl, MimeType, hbrkText, {}, {}, hblfRefused)) << url;
    // The earlier content must be cleared too, or a caller ignoring the return value would still
    // see it.
    EXPECT_TRUE(Bytes.empty());
}

TEST(ResourceLoaderUrls, AcceptanceAndRedirectResolution)
{
    EXPECT_TRUE(IsFetchableUrl("  HTTPS://a.test/x ", hbrkText));
    EXPECT_TRUE(IsFetchableUrl("data:image/png;base64,AAAA", hbrkImage));
    // Data URLs are accepted depending on the kind: for an image yes, for plain binary data no.
    EXPECT_FALSE(IsFetchableUrl("data:image/png;base64,AAAA", hbrkBinary));
    EXPECT_FALSE(IsFetchableUrl("javascript:alert(1)", hbrkText));
    EXPECT_FALSE(IsFetchableUrl("/etc/passwd", hbrkText, hblfRefused));
    // A rooted path replaces both the old path and the query; a bare name, as in the next line,
    // replaces only the last segment, so /x/y becomes /x/z.
    EXPECT_EQ(ResolveBrowserRedirectUrl("http://a.test/x/y?q", "/next"), "http://a.test/next");
    EXPECT_EQ(ResolveBrowserRedirectUrl("http://a.test/x/y", "z"), "http://a.test/x/z");
    // Resolving only computes the address and hands a file target back unchanged; refusing it is
    // left to the fetch, as the redirect tests check.
    EXPECT_EQ(ResolveBrowserRedirectUrl("http://a.test/x", "file:///etc/passwd"), "file:///etc/passwd");
    // Parameters and surrounding blanks are dropped and the rest is lower-cased, so types can be
    // compared directly.
    EXPECT_EQ(MediaTypeOf(" Text/HTML ; charset=utf-8"), "text/html");
}

}
