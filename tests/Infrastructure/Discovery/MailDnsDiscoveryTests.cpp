/*
 * Tests the DNS lookups for mail settings and the account discovery built on them against a small
 * scripted DNS server. The fixture writes the answer table to a file, starts the Python server
 * with it once for the suite and points the program-wide resolver settings at its port before each
 * test. The first tests check single record types, then one runs the discovery service from
 * address to finished profile. The last two need no server: one asks a port where nothing listens,
 * the other checks sorting and name clean-up alone.
 */
#include "Infrastructure/Discovery/MailDnsDiscovery.h"

#include "../Net/TestPeers.h"
#include "Infrastructure/Discovery/MailDiscoveryNetwork.h"
#include "Infrastructure/Http/HttpClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::Testing;

// The records the scripted DNS server answers with, in zone-file syntax.
constexpr const char* Answers = R"({
  "example.test. MX": ["example.test. 60 IN MX 20 MX1.Example.TEST.", "example.test. 60 IN MX 5 mx2.example.test."],
  "mixed.test. MX": ["mixed.test. 60 IN CNAME real.test.", "real.test. 60 IN MX 10 mail.real.test.",
                     "mail.real.test. 60 IN A 192.0.2.1"],
  "_imaps._tcp.example.test. SRV": ["_imaps._tcp.example.test. 60 IN SRV 10 5 993 imap-a.example.test.",
                                    "_imaps._tcp.example.test. 60 IN SRV 10 60 993 imap-b.example.test.",
                                    "_imaps._tcp.example.test. 60 IN SRV 0 0 1993 IMAP-FIRST.example.test."],
  "_imaps._tcp.none.test. SRV": ["_imaps._tcp.none.test. 60 IN SRV 0 0 0 ."],
  "autodiscover.example.test. CNAME": ["autodiscover.example.test. 60 IN CNAME AutoDiscover.Outlook.TEST."],
  "mxhosted.test. MX": ["mxhosted.test. 60 IN MX 10 ASPMX.L.GOOGLE.COM."],
  "autodiscover.m365.test. CNAME": ["autodiscover.m365.test. 60 IN CNAME autodiscover.outlook.com."],
  "_autodiscover._tcp.exch.test. SRV": ["_autodiscover._tcp.exch.test. 60 IN SRV 0 0 8443 alt.exch.test.",
                                        "_autodiscover._tcp.exch.test. 60 IN SRV 5 0 443 mail.exch.test."],
  "autodiscover.hosted.test. CNAME": ["autodiscover.hosted.test. 60 IN CNAME exchange.hoster.test."],
  "_imaps._tcp.srvmail.test. SRV": ["_imaps._tcp.srvmail.test. 60 IN SRV 0 0 993 imap.srvmail.test."],
  "_submissions._tcp.srvmail.test. SRV": ["_submissions._tcp.srvmail.test. 60 IN SRV 0 0 465 smtp.srvmail.test."],
  "_imaps._tcp.sub.test. SRV": ["_imaps._tcp.sub.test. 60 IN SRV 0 0 993 imap.sub.test."],
  "_submission._tcp.sub.test. SRV": ["_submission._tcp.sub.test. 60 IN SRV 0 0 587 smtp.sub.test."]
})";

// One DNS server for the whole test program, stopped with it.
class MailDnsDiscovery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without Python the pointer Server stays null and SetUp skips each test of the suite.
        if (!ProgramExists("/usr/bin/python3"))
            return;
        Folder = std::make_unique<TTempFolder>();
        WriteFile(Folder->File("answers.json"), Answers);
        Port = FreeLoopbackPort();
        // The arguments are the port, the answer table and a file for the questions. The answers
        // must be written before this, as the script gets them by path.
        Server = std::make_unique<TPeerProcess>(
            std::vector<std::string> {"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/dns_server.py", std::to_string(Port),
                Folder->File("answers.json"), Folder->File("questions.log")},
            Folder->File("dns.log"));
        if (!Server->WaitForPort(Port))
            throw std::runtime_error("DNS peer did not start: " + ReadFile(Folder->File("dns.log")));
    }
    // The process is stopped before the folder with its files goes. Resetting the DNS settings
    // keeps later suites from asking a port that is no longer served.
    static void TearDownTestSuite()
    {
        Server.reset();
        Folder.reset();
        SetMailDnsSettings({});
    }
    void SetUp() override
    {
        if (!Server)
            GTEST_SKIP() << "no /usr/bin/python3";
        SetMailDnsSettings({"127.0.0.1:" + std::to_string(Port), 3000});
    }

    static inline std::unique_ptr<TTempFolder> Folder;
    static inline std::unique_ptr<TPeerProcess> Server;
    static inline uint16_t Port = 0;
};

TEST_F(MailDnsDiscovery, MxHostsInAnswerOrderNormalised)
{
    // The order is that of the answer, not of the preference: mx1 has 20 and mx2 has 5, yet mx1
    // stays first. Names come back in lower case without the final dot, and the spaces around the
    // question do no harm.
    EXPECT_EQ(ResolveMx("  example.test "), (std::vector<std::string> {"mx1.example.test", "mx2.example.test"}));
    // CNAME and address records beside the MX record are not taken.
    EXPECT_EQ(ResolveMx("mixed.test"), (std::vector<std::string> {"mail.real.test"}));
    EXPECT_TRUE(ResolveMx("missing.test").empty());
}

TEST_F(MailDnsDiscovery, SrvRecordsSortedAndDotTargetsDropped)
{
    const auto records = ResolveSrv("_imaps._tcp.example.test");
    ASSERT_EQ(records.size(), 3u);
    // In the answer this record stands last, but priority 0 puts it first. The other two share
    // priority 10, so the higher weight goes first: 60 for imap-b before 5 for imap-a.
    EXPECT_EQ(records[0], (TMailSrvRecord {"imap-first.example.test", 1993, 0, 0}));
    EXPECT_EQ(records[1], (TMailSrvRecord {"imap-b.example.test", 993, 10, 60}));
    EXPECT_EQ(records[2], (TMailSrvRecord {"imap-a.example.test", 993, 10, 5}));
    // A single dot as the target is the SRV way of saying that the service is not offered, so the
    // record gives no entry.
    EXPECT_TRUE(ResolveSrv("_imaps._tcp.none.test").empty());
}

TEST_F(MailDnsDiscovery, CnameTargets)
{
    EXPECT_EQ(ResolveCname("autodiscover.example.test"), (std::vector<std::string> {"autodiscover.outlook.test"}));
    EXPECT_TRUE(ResolveCname("nothing.example.test").empty());
}

// The DNS steps of account discovery against the DNS server; every HTTPS source is
// routed to a closed loopback port, so those steps find nothing at once.
TEST_F(MailDnsDiscovery, DiscoveryStepsOverDns)
{
    SetHttpConnectTo({"::127.0.0.1:" + std::to_string(FreeLoopbackPort())});
    Velmora::Application::TAccountDiscoveryService service(std::make_shared<TMailDiscoveryNetwork>());
    // For exch.test the SRV record with the better priority names port 8443, yet the one for port
    // 443 is taken. For hosted.test the address keeps the autodiscover name of the user's domain,
    // not the CNAME target exchange.hoster.test. srvmail.test offers _submissions and gets tls;
    // sub.test offers just _submission and gets starttls. The last row shows what an unknown
    // domain gives: confidence 0 and an empty profile.
    struct TCase {
        const char* Address;
        int32_t Confidence;
        const char* Id;
        const char* IncomingHost;
        const char* OutgoingSecurity;
    } cases[] = {
        {"a@mxhosted.test", 85, "google-workspace", "imap.gmail.com", "tls"},
        {"a@m365.test", 80, "microsoft", "https://graph.microsoft.com/v1.0", "tls"},
        {"a@exch.test", 80, "exchange:exch.test", "https://mail.exch.test/autodiscover/autodiscover.xml", "tls"},
        {"a@hosted.test", 75, "exchange:hosted.test", "https://autodiscover.hosted.test/autodiscover/autodiscover.xml", "tls"},
        {"a@srvmail.test", 75, "dns-srv:srvmail.test", "imap.srvmail.test", "tls"},
        {"a@sub.test", 75, "dns-srv:sub.test", "imap.sub.test", "starttls"},
        {"a@missing.test", 0, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto result = service.Discover(c.Address);
        // Detail is printed with the address because a wrong confidence usually means that another
        // discovery step gave the result.
        EXPECT_EQ(result.Confidence, c.Confidence) << c.Address << ": " << result.Detail;
        EXPECT_EQ(result.Profile.Id, c.Id) << c.Address;
        EXPECT_EQ(result.Profile.Incoming.Host, c.IncomingHost) << c.Address;
        EXPECT_EQ(result.Profile.Outgoing.Security, c.OutgoingSecurity) << c.Address;
    }
    // The catch-all route is program-wide and would send the HTTP requests of later tests to the
    // closed port.
    SetHttpConnectTo({});
}

TEST(MailDnsDiscoveryOffline, NoServerGivesEmptyListsWithinTheTimeOut)
{
    // A port on which nothing answers.
    SetMailDnsSettings({"127.0.0.1:" + std::to_string(FreeLoopbackPort()), 600});
    EXPECT_TRUE(ResolveMx("example.test").empty());
    EXPECT_TRUE(ResolveSrv("_imaps._tcp.example.test").empty());
    // Back to the default settings, since this test has no fixture that would do it.
    SetMailDnsSettings({});
}

TEST(MailDnsSort, PriorityAscendingThenWeightDescending)
{
    // b and d are equal in priority and weight, and they must keep their input order. The result
    // is c (priority 0), b, d (weight 60), a (weight 5).
    std::vector<TMailSrvRecord> records {{"a", 1, 10, 5}, {"b", 1, 10, 60}, {"c", 1, 0, 0}, {"d", 1, 10, 60}};
    SortMailSrvRecords(records);
    EXPECT_EQ(records[0].Target, "c");
    EXPECT_EQ(records[1].Target, "b");
    EXPECT_EQ(records[2].Target, "d");
    EXPECT_EQ(records[3].Target, "a");
    // Both trailing dots go, not just one, along with the outer spaces and the capitals.
    EXPECT_EQ(NormalizeDnsName(" Mail.Example.COM.. "), "mail.example.com");
}

}
