/*
 * Checks how a mail address leads to a server configuration, using a fake network whose answers
 * come from tables and whose log shows what was asked. The first test gives each kind of source
 * its own domain and compares confidence, source and message text exactly. The second carries
 * results on into account settings, including a refusal. The last calls the provider catalogue
 * directly. Catalogue answers come from the real code, so those expectations depend on its
 * entries.
 */
#include "Application/Accounts/AccountDiscoveryService.h"
#include "Application/Accounts/MailProviderCatalog.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Velmora;
using namespace Velmora::Application;
using Domain::TMailSrvRecord;

// Network sources from tables; every question is logged.
class TFakeNetwork : public IMailDiscoveryNetwork {
public:
    // The address argument is ignored by the fake; only the domain selects the answer.
    bool TryProviderAutoconfig(std::string_view, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) override
    {
        return Lookup(Autoconfig, "autoconfig " + std::string(ADomain), ADomain, AProfile);
    }
    bool TryProbeExchangeAutodiscover(std::string_view, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) override
    {
        return Lookup(Probe, "probe " + std::string(ADomain), ADomain, AProfile);
    }
    bool TryIspDatabaseAutoconfig(std::string_view, std::string_view ADomain, Domain::TMailProviderProfile& AProfile) override
    {
        return Lookup(Isp, "isp " + std::string(ADomain), ADomain, AProfile);
    }
    std::vector<std::string> ResolveMx(std::string_view ADomain) override
    {
        Log += "mx " + std::string(ADomain) + ";";
        // Indexing a map yields an empty list for a name not in the table, which stands for a DNS
        // question without an answer.
        return Mx[std::string(ADomain)];
    }
    std::vector<TMailSrvRecord> ResolveSrv(std::string_view AName) override
    {
        // Unlike the other tables this one is keyed by the full service name, such as
        // "_imaps._tcp.imapsrv.test".
        Log += "srv " + std::string(AName) + ";";
        return Srv[std::string(AName)];
    }
    std::vector<std::string> ResolveCname(std::string_view AName) override
    {
        Log += "cname " + std::string(AName) + ";";
        return Cname[std::string(AName)];
    }

    // Tests fill these tables directly. Keys are compared exactly, so they must be written in the
    // lower-case form in which the service asks.
    std::map<std::string, Domain::TMailProviderProfile> Autoconfig, Probe, Isp;
    std::map<std::string, std::vector<std::string>> Mx, Cname;
    std::map<std::string, std::vector<TMailSrvRecord>> Srv;
    // Entries are joined in the order of the calls, each closed by a semicolon, for example "mx
    // isp.test;".
    std::string Log;

private:
    bool Lookup(std::map<std::string, Domain::TMailProviderProfile>& ATable, const std::string& AEntry, std::string_view ADomain,
        Domain::TMailProviderProfile& AProfile)
    {
        // Logged before the search, so a question without an answer leaves a trace too. On a miss
        // AProfile stays untouched.
        Log += AEntry + ";";
        auto it = ATable.find(std::string(ADomain));
        if (it == ATable.end())
            return false;
        AProfile = it->second;
        return true;
    }
};

// Both directions share one host. The probe entry uses this helper as well, with a URL in place of
// the host name, because the test reads back just the incoming host.
Domain::TMailProviderProfile Imap(const char* AHost)
{
    Domain::TMailProviderProfile profile;
    profile.Kind = Domain::mdkImap;
    profile.Incoming = {AHost, 993, "tls", "u", "password"};
    profile.Outgoing = {AHost, 465, "tls", "u", "password"};
    return profile;
}

TEST(AccountDiscovery, EverySourceWithItsConfidence)
{
    auto network = std::make_shared<TFakeNetwork>();
    network->Autoconfig["auto.test"] = Imap("imap.auto.test");
    network->Probe["probe.test"] = Imap("https://autodiscover.probe.test/autodiscover/autodiscover.xml");
    network->Isp["isp.test"] = Imap("imap.isp.test");
    // The first host is unknown and the second is in capitals, so recognition has to look past the
    // first entry and ignore case.
    network->Mx["workspace.test"] = {"mx.unknown.test", "ASPMX.L.GOOGLE.COM"};
    // An alias to outlook.com is read as Microsoft 365 with confidence 80. The alias to another
    // host further down gives 75, and its URL is built from the name asked for,
    // autodiscover.cname.test, not from the target.
    network->Cname["autodiscover.m365.test"] = {"autodiscover.outlook.com"};
    // The record on port 8443 stands first, yet the expected URL names ex.srv.test, the one on
    // 443.
    network->Srv["_autodiscover._tcp.srv.test"] = {{"alt.srv.test", 8443, 0, 0}, {"ex.srv.test", 443, 1, 0}};
    network->Cname["autodiscover.cname.test"] = {"mail.hoster.test"};
    network->Srv["_imaps._tcp.imapsrv.test"] = {{"imap.imapsrv.test", 993, 0, 0}};
    network->Srv["_submissions._tcp.imapsrv.test"] = {{"smtp.imapsrv.test", 465, 0, 0}};
    // This domain has no row in the table below; it serves the check of the outgoing security
    // further down.
    network->Srv["_imaps._tcp.starttls.test"] = {{"imap.starttls.test", 993, 0, 0}};
    network->Srv["_submission._tcp.starttls.test"] = {{"smtp.starttls.test", 587, 0, 0}};
    TAccountDiscoveryService service(network);

    struct TCase {
        const char* Address;
        bool Found;
        int32_t Confidence;
        Domain::TMailDiscoverySource Source;
        const char* Detail;
        const char* IncomingHost;
    } cases[] = {
        {"no-at-sign", false, 0, Domain::mdsNone, "Bitte eine gültige E-Mail-Adresse eingeben.", ""},
        {"a@b@c.test", false, 0, Domain::mdsNone, "Bitte eine gültige E-Mail-Adresse eingeben.", ""},
        {"@x.test", false, 0, Domain::mdsNone, "Bitte eine gültige E-Mail-Adresse eingeben.", ""},
        {"x.test@", false, 0, Domain::mdsNone, "Bitte eine gültige E-Mail-Adresse eingeben.", ""},
        {"a b@x.test", false, 0, Domain::mdsNone, "Bitte eine gültige E-Mail-Adresse eingeben.", ""},
        {"anna@GMAIL.com.", true, 100, Domain::mdsBuiltInCatalog, "Der Anbieter wurde im geprüften Providerkatalog gefunden.",
            "imap.gmail.com"},
        {"a@auto.test", true, 95, Domain::mdsProviderAutoconfig, "Die verschlüsselte Konfiguration stammt direkt vom Anbieter.",
            "imap.auto.test"},
        {"a@probe.test", true, 95, Domain::mdsProviderAutoconfig,
            "Microsoft Exchange wurde über den sicheren Autodiscover-Dienst erkannt.",
            "https://autodiscover.probe.test/autodiscover/autodiscover.xml"},
        {"a@isp.test", true, 90, Domain::mdsThunderbirdIspDb, "Die Konfiguration wurde in der Thunderbird-ISP-Datenbank gefunden.",
            "imap.isp.test"},
        {"a@workspace.test", true, 85, Domain::mdsDnsMx, "Der Postfachanbieter wurde über den DNS-Mailserver erkannt.",
            "imap.gmail.com"},
        {"a@m365.test", true, 80, Domain::mdsDnsSrv, "Microsoft 365 wurde über Exchange-Autodiscover erkannt.",
            MicrosoftGraphEndpoint.data()},
        {"a@srv.test", true, 80, Domain::mdsDnsSrv, "Microsoft Exchange wurde über den sicheren Autodiscover-Dienst erkannt.",
            "https://ex.srv.test/autodiscover/autodiscover.xml"},
        {"a@cname.test", true, 75, Domain::mdsDnsSrv, "Microsoft Exchange wurde über Autodiscover-DNS erkannt.",
            "https://autodiscover.cname.test/autodiscover/autodiscover.xml"},
        {"a@imapsrv.test", true, 75, Domain::mdsDnsSrv, "Verschlüsselte IMAP- und SMTP-Dienste wurden über DNS erkannt.",
            "imap.imapsrv.test"},
        {"a@nothing.test", false, 0, Domain::mdsNone,
            "Für diese Adresse konnte keine ausreichend sichere automatische Konfiguration ermittelt werden.", ""},
    };
    for (const auto& c : cases) {
        // One fake serves all rows, so the log is emptied to show only the questions for this
        // address.
        network->Log.clear();
        const auto result = service.Discover(c.Address);
        EXPECT_EQ(result.Found, c.Found) << c.Address;
        EXPECT_EQ(result.Confidence, c.Confidence) << c.Address;
        EXPECT_EQ(result.Source, c.Source) << c.Address;
        EXPECT_EQ(result.Detail, c.Detail) << c.Address;
        EXPECT_EQ(result.Profile.Incoming.Host, c.IncomingHost) << c.Address;
        // The row for nothing.test is also not found with confidence 0, but its message starts
        // differently. It has to be kept out of this check, since its sources are really asked.
        if (!c.Found && c.Source == Domain::mdsNone && c.Confidence == 0 && std::string(c.Detail).starts_with("Bitte")) {
            EXPECT_EQ(network->Log, "") << "nothing is looked up for an invalid address";
        }
    }

    // Catalogue and MX hits carry the user's domain and address.
    auto workspace = service.Discover("Chef@Workspace.test");
    // The incoming host is the same as for gmail.com, so the Id is what tells the two catalogue
    // results apart.
    EXPECT_EQ(workspace.Profile.Id, "google-workspace");
    EXPECT_EQ(workspace.Profile.Domain, "workspace.test");
    // The domain is put into lower case for the profile, while the user name keeps the spelling
    // that was typed.
    EXPECT_EQ(workspace.Profile.Incoming.UserName, "Chef@Workspace.test");
    auto gmail = service.Discover(" anna@gmail.com ");
    EXPECT_EQ(gmail.Profile.Domain, "gmail.com");
    EXPECT_EQ(gmail.Profile.Outgoing.UserName, "anna@gmail.com");
    // Submission on 587 means STARTTLS, on 465 TLS.
    EXPECT_EQ(service.Discover("a@starttls.test").Profile.Outgoing.Security, "starttls");
    EXPECT_EQ(service.Discover("a@imapsrv.test").Profile.Outgoing.Security, "tls");
    // A catalogue domain is found without a single network question.
    network->Log.clear();
    EXPECT_EQ(service.Discover("x@posteo.de").Confidence, 100);
    EXPECT_EQ(network->Log, "");
}

// One settings object passes through all the steps, so each one also shows what it leaves alone or
// overwrites from the step before.
TEST(AccountDiscovery, ApplyingResults)
{
    auto network = std::make_shared<TFakeNetwork>();
    TAccountDiscoveryService service(network);
    Domain::TMailAccountSettings settings;
    // Neither value is usable, so applying a result must replace them with 90 and 250. The later
    // values of 30 and 500 are valid and must survive the second call.
    settings.SyncDays = -5;
    settings.SyncLimit = 0;
    TAccountDiscoveryService::ApplyToSettings(service.Discover("u@icloud.com"), "u@icloud.com", settings);
    EXPECT_EQ(settings.IncomingHost, "imap.mail.me.com");
    // The two logins differ for this provider: the part before the @ for incoming mail, the full
    // address for outgoing.
    EXPECT_EQ(settings.IncomingUser, "u");
    EXPECT_EQ(settings.OutgoingPort, 587);
    EXPECT_EQ(settings.OutgoingSecurity, "starttls");
    EXPECT_EQ(settings.OutgoingUser, "u@icloud.com");
    EXPECT_EQ(settings.AuthMode, "password");
    EXPECT_EQ(settings.SyncDays, 90);
    EXPECT_EQ(settings.SyncLimit, 250);
    settings.SyncDays = 30;
    settings.SyncLimit = 500;
    TAccountDiscoveryService::ApplyToSettings(service.Discover("u@gmail.com"), "u@gmail.com", settings);
    EXPECT_EQ(settings.AuthMode, "oauth2");
    EXPECT_EQ(settings.OAuthProvider, "google");
    EXPECT_EQ(settings.SyncDays, 30);
    EXPECT_EQ(settings.SyncLimit, 500);

    // Found is true even for a provider that cannot be set up, so callers must look at Kind as
    // well before applying the result.
    const auto proton = service.Discover("p@proton.me");
    EXPECT_TRUE(proton.Found);
    EXPECT_EQ(proton.Profile.Kind, Domain::mdkUnsupported);
    EXPECT_EQ(proton.Profile.UnsupportedReason, "Proton Mail benötigt für klassische Mailprogramme Proton Mail Bridge.");
    const auto before = settings;
    try {
        TAccountDiscoveryService::ApplyToSettings(proton, "p@proton.me", settings);
        // Records the failure without leaving the test, so the checks below still run.
        ADD_FAILURE() << "an unsupported provider was applied";
    } catch (const Core::EArgumentException& error) {
        EXPECT_STREQ(error.what(), "Die gefundene Konfiguration kann nicht automatisch übernommen werden.");
    }
    // The refusal has to come before the host is written; the one from the Gmail step must still
    // be there.
    EXPECT_EQ(settings.IncomingHost, before.IncomingHost);
    EXPECT_THROW(TAccountDiscoveryService::ApplyLoginName("  ", settings), Core::EArgumentException);
    // The name is trimmed and replaces both logins at once.
    TAccountDiscoveryService::ApplyLoginName(" login ", settings);
    EXPECT_EQ(settings.IncomingUser, "login");
    EXPECT_EQ(settings.OutgoingUser, "login");
}

TEST(ProviderCatalog, DomainAndMxLookUps)
{
    Domain::TMailProviderProfile profile;
    // Capitals and a final dot do not matter, but the domain must otherwise match as a whole.
    ASSERT_TRUE(TryFindProviderByDomain("GMAIL.COM.", profile));
    EXPECT_EQ(profile.Kind, Domain::mdkImap);
    EXPECT_EQ(profile.OAuthProvider, "google");
    EXPECT_FALSE(TryFindProviderByDomain("mail.gmail.com", profile)) << "subdomains are not catalogue domains";
    EXPECT_FALSE(TryFindProviderByDomain("evilgmail.com", profile));
    ASSERT_TRUE(TryFindProviderByDomain("hotmail.com", profile));
    EXPECT_EQ(profile.Kind, Domain::mdkMicrosoft365);
    ASSERT_TRUE(TryFindProviderByDomain("tutanota.com", profile));
    EXPECT_EQ(profile.Kind, Domain::mdkUnsupported);
    EXPECT_EQ(profile.UnsupportedReason, "Tuta stellt keinen direkten IMAP-/SMTP-Zugang bereit.");
    // Mail hosts are matched by their ending instead, because the first label belongs to the
    // customer.
    ASSERT_TRUE(TryFindProviderByMxHost("example-com.mail.protection.outlook.com", profile));
    EXPECT_EQ(profile.Id, "microsoft365");
    EXPECT_EQ(profile.Kind, Domain::mdkMicrosoft365);
    // The same profile object still held the previous hit. A host lookup leaves the domain empty,
    // and Discover puts in the user's own, as the workspace checks above show.
    EXPECT_EQ(profile.Domain, "");
    // The text ends in "google.com", but not at a dot, so it is a different domain.
    EXPECT_FALSE(TryFindProviderByMxHost("mail.evilgoogle.com", profile));
    // Trimmed, freed of the final dot, put into lower case and turned into its ASCII form.
    EXPECT_EQ(NormalizeMailDomain(" Bücher.Example. "), "xn--bcher-kva.example");
    // Placeholder names are recognised in either case, and the plus sign between them is kept: "a"
    // + "+" + "b.test".
    EXPECT_EQ(ExpandAddressPlaceholders("%emaillocalpart%+%EMAILDOMAIN%", "a@b.test", "b.test"), "a+b.test");
}

}
