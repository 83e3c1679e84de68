/*
 * Checks the OAuth sign-in code at two levels. The first tests call the provider table, URL
 * building, token parsing and vault storage directly, without a server. The fixture tests then run
 * whole sign-ins against a Python peer over HTTPS: the callback given to AuthorizeInteractive
 * starts a thread that plays the browser, follows the peer's redirect by hand and calls the
 * loopback address, while the service exchanges the code and stores the token. Refusals are mostly
 * compared by their exact message through ErrorOf, so a change of wording fails here. The
 * fixture's host and TLS folder settings live outside the test object, so TearDown has to put them
 * back.
 */
#include "Infrastructure/Net/OAuth2.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Net/Tls.h"
#include "MemoryVault.h"
#include "TestPeers.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <thread>

namespace Velmora::Infrastructure {
namespace {

using Domain::TMailAccountSettings;
using ::testing::HasSubstr;

// CredentialKey is the stem of the vault entry's name: "velmora-account:1" becomes
// "velmora-account:1:oauth2" when a token is saved. Tests change single fields of the returned
// copy.
TMailAccountSettings Settings(const std::string& AProvider)
{
    TMailAccountSettings settings;
    settings.CredentialKey = "velmora-account:1";
    settings.AuthMode = "oauth2";
    settings.OAuthProvider = AProvider;
    settings.OAuthClientId = "client-1";
    settings.OAuthTenant = "";
    return settings;
}

// Returns an empty string when nothing was thrown, so comparing with a message also proves that
// the call failed. Exceptions not derived from Core::Exception pass through and fail the test.
std::string ErrorOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Core::Exception& e) {
        return e.what();
    }
    return {};
}

TEST(OAuth2Provider, Table)
{
    TMailAccountSettings microsoft = Settings("Microsoft");
    // A tenant of blanks counts as none and gives the "common" path segment in both endpoints.
    microsoft.OAuthTenant = "   ";
    auto info = TOAuth2TokenService::ProviderInfo(microsoft);
    EXPECT_EQ(info.AuthorizationEndpoint, "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
    EXPECT_EQ(info.TokenEndpoint, "https://login.microsoftonline.com/common/oauth2/v2.0/token");
    EXPECT_EQ(info.TokenHost, "login.microsoftonline.com");
    EXPECT_EQ(info.Scope, "offline_access https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send");
    // The tenant becomes one segment of the endpoint path, so separators in it must be refused
    // rather than lead to a different path.
    for (std::string bad : {"../x", "a/b", "a\\b"}) {
        microsoft.OAuthTenant = bad;
        EXPECT_EQ(ErrorOf([&] { TOAuth2TokenService::ProviderInfo(microsoft); }), "Der Microsoft-Mandant ist ungültig.");
    }

    TMailAccountSettings google = Settings("google");
    // The calendar scope depends on this URL: with it the scope has two entries, while the
    // authorization URL test below, which sets none, expects the mail scope alone.
    google.CalDavUrl = "https://apidata.googleusercontent.com/caldav/v2/";
    info = TOAuth2TokenService::ProviderInfo(google);
    EXPECT_EQ(info.Scope, "https://mail.google.com/ https://www.googleapis.com/auth/calendar");
    EXPECT_TRUE(info.IncludeScopeOnRefresh);

    TMailAccountSettings adfs = Settings("exchange_adfs");
    adfs.OAuthResource = "https://mail.example.test//";
    // The bare host gets "/adfs" added, and a path already there is not doubled. The pattern
    // accepts either case of the path, so the test leaves open which one "/ADFS/" ends up with.
    for (std::string authority : {"https://fs.example.test", "https://fs.example.test/adfs", "https://fs.example.test/ADFS/"}) {
        adfs.OAuthAuthority = authority;
        info = TOAuth2TokenService::ProviderInfo(adfs);
        EXPECT_THAT(info.AuthorizationEndpoint, ::testing::MatchesRegex("https://fs.example.test/(adfs|ADFS)/oauth2/authorize")) << authority;
        EXPECT_EQ(info.Resource, "https://mail.example.test/");
        EXPECT_EQ(info.FixedCallbackPort, 53682);
    }
    adfs.OAuthAuthority = "https://fs.example.test/other";
    EXPECT_EQ(ErrorOf([&] { TOAuth2TokenService::ProviderInfo(adfs); }), "Die AD-FS-Basis-URL darf nur den optionalen Pfad /adfs enthalten.");

    TMailAccountSettings hybrid = Settings("exchange_hybrid");
    // A resource with a path such as "/ews" is refused, not cut down to its root. An empty one has
    // its own message, so the two checks are told apart.
    hybrid.OAuthResource = "https://mail.example.test/ews";
    EXPECT_EQ(ErrorOf([&] { TOAuth2TokenService::ProviderInfo(hybrid); }),
        "Die OAuth-Ressource muss die HTTPS-Stamm-URL des Exchange-Dienstes sein.");
    hybrid.OAuthResource = "";
    EXPECT_EQ(ErrorOf([&] { TOAuth2TokenService::ProviderInfo(hybrid); }), "Die OAuth-Ressource fehlt.");
    // The second argument is the subject of the message: "Die URL" opens both texts expected here.
    EXPECT_EQ(ErrorOf([&] { ValidateHttpsBaseUrl("http://x.test", "Die URL"); }), "Die URL muss eine vollständige HTTPS-URL sein.");
    EXPECT_EQ(ErrorOf([&] { ValidateHttpsBaseUrl("https://x.test/?a=1", "Die URL"); }), "Die URL darf keine Abfrage oder Sprungmarke enthalten.");
    EXPECT_EQ(ErrorOf([&] { TOAuth2TokenService::ProviderInfo(Settings("yahoo")); }), "Der OAuth-Anbieter wird nicht unterstuetzt.");
}

TEST(OAuth2Provider, AuthorizationUrlAndPkce)
{
    // The colon and slashes of the redirect address and scope stay as they are, while the space
    // between the two prompt values becomes %20.
    std::string url = TOAuth2TokenService::BuildAuthorizationUrl(Settings("google"), "http://127.0.0.1:50000/callback", "CH", "ST");
    EXPECT_EQ(url,
        "https://accounts.google.com/o/oauth2/v2/auth?client_id=client-1&redirect_uri=http://127.0.0.1:50000/callback"
        "&response_type=code&scope=https://mail.google.com/&state=ST&code_challenge=CH&code_challenge_method=S256"
        "&access_type=offline&prompt=consent%20select_account");
    TMailAccountSettings noClient = Settings("google");
    noClient.OAuthClientId = "  ";
    EXPECT_EQ(ErrorOf([&] { TOAuth2TokenService::BuildAuthorizationUrl(noClient, "r", "c", "s"); }), "Die OAuth-Client-ID fehlt.");
    // Traced through: the space becomes %20 and the asterisk %2A; %41 is already a valid escape
    // and stays; %zz is not, so its percent sign becomes %25; the two UTF-8 bytes of ü become
    // %C3%BC; and : / + & = pass unchanged.
    EXPECT_EQ(OAuthParamsEncode("a b*%41%zz\xC3\xBC:/+&="), "a%20b%2A%41%25zz%C3%BC:/+&=");

    std::string verifier = TOAuth2TokenService::CreateCodeVerifier();
    // PKCE allows verifiers of 43 to 128 characters, and 64 hex digits fit. The second call below
    // must differ, since a verifier serves one sign-in.
    EXPECT_TRUE(std::regex_match(verifier, std::regex("[0-9A-F]{64}"))) << verifier;
    EXPECT_NE(verifier, TOAuth2TokenService::CreateCodeVerifier());
    std::string challenge = TOAuth2TokenService::CreateCodeChallenge(verifier);
    // A SHA-256 digest has 32 bytes, which make 43 base64url characters once the padding is left
    // off.
    EXPECT_EQ(challenge.size(), 43u);
    // RFC 7636 appendix B.
    EXPECT_EQ(TOAuth2TokenService::CreateCodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(OAuth2Token, ResponseParsing)
{
    // Taken before parsing, so the lifetimes measured from it can come out slightly long but not
    // short.
    Core::TDateTime before = Core::TDateTime::Now();
    // The answer has no refresh token, so the one passed in is kept. Its lifetime of 30 seconds is
    // raised to 60, and the upper bound of 62000 ms leaves two seconds for a slow run.
    TOAuth2Token token = ParseOAuthTokenResponse(R"({"access_token":"a","expires_in":30})", "old");
    EXPECT_EQ(token.RefreshToken, "old");
    EXPECT_GE(token.ExpiresUtc.MillisecondsSince(before), 60000);
    EXPECT_LT(token.ExpiresUtc.MillisecondsSince(before), 62000);
    // A lifetime that is not a number falls back to 3600 seconds, and a refresh token in the
    // answer wins over the old one.
    token = ParseOAuthTokenResponse(R"({"access_token":"a","refresh_token":"new","expires_in":"x"})", "old");
    EXPECT_EQ(token.RefreshToken, "new");
    EXPECT_GE(token.ExpiresUtc.MillisecondsSince(before), 3600000);
    EXPECT_EQ(ErrorOf([] { ParseOAuthTokenResponse("<html>", ""); }), "Die OAuth-Tokenantwort ist kein gueltiges JSON-Dokument.");
    EXPECT_EQ(ErrorOf([] { ParseOAuthTokenResponse(R"({"access_token":"  "})", ""); }), "Die OAuth-Antwort enthält kein Zugriffstoken.");
    // An array is valid JSON but no object. It ends in another exception type than the cases
    // above, so the type is checked here instead of the text.
    EXPECT_THROW(ParseOAuthTokenResponse("[1]", ""), Core::EConvertError);
}

TEST(OAuth2Token, VaultEntryIsBoundToTheSettings)
{
    auto vault = std::make_shared<Testing::TMemoryVault>();
    TOAuth2TokenService service(vault);
    TMailAccountSettings settings = Settings("microsoft");
    settings.OAuthTenant = "contoso";
    // The values are access token, refresh token and expiry. The ü and the 6 ms are there to
    // exercise escaping and zero padding in the stored text.
    service.SaveToken(settings, {"acc\xC3\xBC", "ref", Core::TDateTime::Encode(2030, 1, 2, 3, 4, 5, 6)});
    std::string stored;
    ASSERT_TRUE(vault->TryGetSecret("velmora-account:1:oauth2", stored));
    EXPECT_EQ(stored,
        R"({"access_token":"acc\u00FC","refresh_token":"ref","expires_utc":"2030-01-02T03:04:05.006Z","provider":"microsoft",)"
        R"("client_id":"client-1","tenant":"contoso","authority":"","resource":""})");
    TOAuth2Token loaded;
    EXPECT_TRUE(service.LoadToken(settings, loaded));
    EXPECT_EQ(loaded.AccessToken, "acc\xC3\xBC");
    EXPECT_EQ(loaded.ExpiresUtc, Core::TDateTime::Encode(2030, 1, 2, 3, 4, 5, 6));
    // The expiry is far off, so the stored token comes back without a refresh; no peer runs in
    // this test.
    EXPECT_EQ(service.GetAccessToken(settings), "acc\xC3\xBC");

    // CredentialKey is unchanged, so the same vault entry is found. It must still count as absent
    // because its client_id differs, and likewise for the tenant below.
    TMailAccountSettings otherClient = settings;
    otherClient.OAuthClientId = "client-2";
    EXPECT_FALSE(service.HasToken(otherClient));
    EXPECT_EQ(ErrorOf([&] { service.GetAccessToken(otherClient); }), "Das Konto ist noch nicht per OAuth verbunden.");
    TMailAccountSettings otherTenant = settings;
    otherTenant.OAuthTenant = "fabrikam";
    EXPECT_FALSE(service.HasToken(otherTenant));

    // Ten seconds is too short to use the token as it is, and without a refresh token there is
    // nothing to renew it with, so the user has to sign in again.
    service.SaveToken(settings, {"a", "", Core::TDateTime::Now().AddSeconds(10)});
    EXPECT_EQ(ErrorOf([&] { service.GetAccessToken(settings); }), "Die OAuth-Anmeldung muss erneut verbunden werden.");
    service.DeleteToken(settings);
    EXPECT_FALSE(service.HasToken(settings));
    TMailAccountSettings noKey = settings;
    noKey.CredentialKey = " ";
    EXPECT_EQ(ErrorOf([&] { service.HasToken(noKey); }), "Der sichere Kontoschlüssel fehlt.");
    // For a null vault the message is just the name of the constructor's parameter.
    EXPECT_EQ(ErrorOf([] { TOAuth2TokenService(nullptr); }), "ACredentials");
}

// The authorisation server mock (tests/Infrastructure/peers/oauth_server.py) over HTTPS
// with a certificate of a test authority that the TLS policy trusts through cacert.pem.
class OAuth2FlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp here with FServer still null. TearDown runs all the same, and its
        // reset() of a null pointer does nothing.
        if (!Testing::ProgramExists("/usr/bin/python3"))
            GTEST_SKIP() << "python3 is not installed";
        FPki = std::make_unique<Testing::TTestPki>(FFolder.Path());
        Testing::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = {"localhost"};
        auto server = FPki->Issue("oauth", request);
        Testing::WriteFile(FFolder.File("cacert.pem"), Testing::ReadFile(FPki->CaFile()));
        SetTlsProgramFolder(FFolder.Path());
        // The port is chosen first because the peer gets it as an argument. WaitForPort then holds
        // the test back until the peer accepts connections.
        FPort = Testing::FreeLoopbackPort();
        FLog = FFolder.File("requests.jsonl");
        FServer = std::make_unique<Testing::TPeerProcess>(std::vector<std::string> {"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/oauth_server.py",
                                                              std::to_string(FPort), server.CertFile, server.KeyFile, FLog},
            FFolder.File("oauth.log"));
        ASSERT_TRUE(FServer->WaitForPort(FPort)) << Testing::ReadFile(FFolder.File("oauth.log"));
        TOAuth2ProviderHosts hosts;
        hosts.MicrosoftAuthority = "https://localhost:" + std::to_string(FPort);
        SetOAuth2ProviderHosts(hosts);
        FVault = std::make_shared<Testing::TMemoryVault>();
    }
    void TearDown() override
    {
        FServer.reset();
        SetOAuth2ProviderHosts({});
        SetTlsProgramFolder({});
    }

    // GET AUrl without following redirects; returns the status and the Location.
    long Get(const std::string& AUrl, std::string* ALocation = nullptr, std::string* ABody = nullptr)
    {
        CURL* curl = curl_easy_init();
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, AUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, FPki->CaFile().c_str());
        // The unary plus turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs. Returning fewer bytes than were handed over would make curl
        // abort the transfer.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
            static_cast<std::string*>(u)->append(d, s * n);
            return s * n;
        });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        long status = 0;
        if (curl_easy_perform(curl) == CURLE_OK) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            // The string belongs to the curl handle, so it is copied out before curl_easy_cleanup
            // frees it.
            char* location = nullptr;
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            if (ALocation && location)
                *ALocation = location;
        }
        curl_easy_cleanup(curl);
        if (ABody)
            *ABody = body;
        return status;
    }

    // Reads the peer's log from the start on each call, one JSON object per line, so the size of
    // the result is the number of requests since SetUp.
    std::vector<nlohmann::json> TokenRequests() const
    {
        std::vector<nlohmann::json> lines;
        std::ifstream in(FLog);
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    // Declared first and therefore destroyed last, so the folder outlasts the peer and the PKI
    // whose files lie in it.
    Testing::TTempFolder FFolder;
    std::unique_ptr<Testing::TTestPki> FPki;
    std::unique_ptr<Testing::TPeerProcess> FServer;
    std::shared_ptr<Testing::TMemoryVault> FVault;
    uint16_t FPort = 0;
    std::string FLog;
};

TEST_F(OAuth2FlowTest, SignInStoresRefreshesAndKeepsTheRefreshToken)
{
    TOAuth2TokenService service(FVault);
    TMailAccountSettings settings = Settings("microsoft");
    std::thread browser;
    long faviconStatus = 0, callbackStatus = 0;
    std::string callbackBody;
    std::string token = service.AuthorizeInteractive(settings, {}, [&](const std::string& AUrl) {
        // A thread of its own lets the callback return while the sign-in waits for the loopback
        // request. AUrl is captured by value because the reference may not outlive the callback.
        browser = std::thread([&, AUrl] {
            std::string location;
            Get(AUrl, &location);
            // Everything before "/callback" is the address the service listens on. The favicon
            // request, which real browsers send too, must get a 404 without ending the wait.
            std::string root = location.substr(0, location.find("/callback"));
            faviconStatus = Get(root + "/favicon.ico");
            // Path case does not matter for the callback.
            std::string upper = root + "/CALLBACK" + location.substr(location.find('?'));
            callbackStatus = Get(upper, nullptr, &callbackBody);
        });
    });
    // Joined before the statuses and the body are read, since the browser thread writes them.
    browser.join();
    EXPECT_EQ(token, "at-1");
    EXPECT_EQ(faviconStatus, 404);
    EXPECT_EQ(callbackStatus, 200);
    EXPECT_THAT(callbackBody, HasSubstr("Anmeldung erfolgreich"));
    auto requests = TokenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["content_type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0]["form"]["grant_type"], "authorization_code");
    EXPECT_FALSE(requests[0]["form"].contains("scope"));
    EXPECT_TRUE(service.HasToken(settings));

    // Expiring within five minutes: refreshed before use; the answer has no refresh
    // token, so the stored one stays.
    TOAuth2Token stored;
    ASSERT_TRUE(service.LoadToken(settings, stored));
    // The limit is 300 seconds. At 301 the stored token is still used, provided this and the next
    // two lines take less than a second; at 299 it is refreshed.
    stored.ExpiresUtc = Core::TDateTime::Now().AddSeconds(301);
    service.SaveToken(settings, stored);
    EXPECT_EQ(service.GetAccessToken(settings), "at-1");
    stored.ExpiresUtc = Core::TDateTime::Now().AddSeconds(299);
    service.SaveToken(settings, stored);
    EXPECT_EQ(service.GetAccessToken(settings), "at-2");
    requests = TokenRequests();
    // Two requests in total, the code exchange and one refresh, prove that the call at 301 seconds
    // sent nothing. Unlike the code exchange, the refresh carries the scope.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["form"]["grant_type"], "refresh_token");
    EXPECT_EQ(requests[1]["form"]["refresh_token"], "rt-1");
    EXPECT_THAT(requests[1]["form"]["scope"].get<std::string>(), HasSubstr("SMTP.Send"));
    ASSERT_TRUE(service.LoadToken(settings, stored));
    EXPECT_EQ(stored.RefreshToken, "rt-1");
    EXPECT_EQ(stored.AccessToken, "at-2");

    // A refused refresh keeps the stored entry.
    stored.RefreshToken = "revoked";
    // Already expired, so GetAccessToken has to try the refresh, which the peer answers with 400
    // for this token.
    stored.ExpiresUtc = Core::TDateTime::Now();
    service.SaveToken(settings, stored);
    std::string error = ErrorOf([&] { service.GetAccessToken(settings); });
    EXPECT_THAT(error, HasSubstr("OAuth-Tokenfehler (400): "));
    EXPECT_THAT(error, HasSubstr("invalid_grant"));
    ASSERT_TRUE(service.LoadToken(settings, stored));
    EXPECT_EQ(stored.RefreshToken, "revoked");
}

TEST_F(OAuth2FlowTest, CallbackErrors)
{
    // WrongState makes the browser thread alter the state. The "deny" client id gets an error from
    // the peer in place of a code.
    struct TCase {
        const char* Name;
        std::string ClientId;
        bool WrongState;
        std::string Expected;
    };
    const std::vector<TCase> cases {
        {"wrong state with a code", "client-1", true, "Die OAuth-Antwort hatte einen ungültigen Sicherheitsstatus."},
        {"provider error", "deny", false, "Zugriff verweigert"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOAuth2TokenService service(FVault);
        TMailAccountSettings settings = Settings("microsoft");
        settings.OAuthClientId = c.ClientId;
        std::thread browser;
        std::string body;
        std::string error = ErrorOf([&] {
            service.AuthorizeInteractive(settings, {}, [&](const std::string& AUrl) {
                browser = std::thread([&, AUrl] {
                    std::string location;
                    Get(AUrl, &location);
                    // Only the state is replaced and the code stays, so the refusal can come from
                    // nothing but the state check. The pattern relies on the state being
                    // upper-case hex digits.
                    if (c.WrongState)
                        location = std::regex_replace(location, std::regex("state=[0-9A-F]+"), "state=forged");
                    Get(location, nullptr, &body);
                });
            });
        });
        // ErrorOf has already caught the exception, so this line is reached on failure too;
        // destroying a thread that is still joinable would end the program.
        browser.join();
        EXPECT_EQ(error, c.Expected);
        EXPECT_THAT(body, HasSubstr("Anmeldung fehlgeschlagen"));
        EXPECT_FALSE(service.HasToken(settings));
    }
}

TEST_F(OAuth2FlowTest, WaitCallbackCanAbort)
{
    TOAuth2TokenService service(FVault);
    int calls = 0;
    // The browser callback does nothing, so no answer arrives and only the wait callback can end
    // the call. The count of 3 shows that it is not called again once it has thrown.
    EXPECT_THROW(service.AuthorizeInteractive(
                     Settings("microsoft"), [&] { if (++calls == 3) throw Core::EAbort("abgebrochen"); }, [](const std::string&) {}),
        Core::EAbort);
    EXPECT_EQ(calls, 3);
}

}
}
