// The Exchange client against the scripted EWS server (tests/Infrastructure/peers/ews_server.py),
// started once for this test program over HTTPS with a certificate of a test authority
// that the TLS policy trusts through cacert.pem.

#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/EwsIntegratedSignIn.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"
#include "../Net/MemoryVault.h"
#include "../Net/TestPeers.h"
#include "FakeEws.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;

// Non-owning and null until SetUpTestSuite runs, so nothing may dereference it during static
// initialisation. The tests share this one server, and what one of them configures stays in force
// until the next reset.
TFakeEws* Fake = nullptr;

class EwsClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Fake = &SharedFakeEws();
    }
    // Both settings are process-wide, so they are cleared here. Suites that run later in the same
    // program would otherwise keep the test certificates folder and the connection mapping.
    static void TearDownTestSuite()
    {
        SetTlsProgramFolder({});
        SetHttpConnectTo({});
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so a server that did not
        // start gives one clear failure per test. The log file is read only when the assertion
        // fails.
        ASSERT_TRUE(Fake->Started) << Testing::ReadFile(Fake->Folder.File("ews.log"));
        SetTlsProgramFolder(Fake->Folder.Path());
        // Tests count logged requests from zero, so the reset has to happen before each of them.
        // Without it, a queued answer or a sign-in mode left by the previous test would change the
        // counts.
        Fake->Control("/__reset");
    }
    std::string Url() const { return Fake->Url(); }
};

// A minimal success answer: a body whose ResponseCode is NoError. It holds no root folder, which
// PagingCallsAndTheirErrors uses to provoke an unreadable message list, and
// AnswersBeyondTheSizeLimitAreRefused looks for its closing m:R tag as the place to insert
// padding.
const char* NoErrorBody = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:R xmlns:m='urn:m'>"
                          "<m:ResponseCode>NoError</m:ResponseCode></m:R></s:Body></s:Envelope>";

TEST_F(EwsClientTest, UrlRulesAndTheEnvelope)
{
    TExchangeEwsClient client("anna@example.test", "", "pw");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.PostSoapRequest("  ", "<x/>"); }), "Die Exchange-URL fehlt.");
    // This addresses the running server's own port with the http scheme, so the refusal must come
    // from the scheme check and not from a failed connection. The empty log below proves that
    // neither bad URL led to a request.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.PostSoapRequest("http://127.0.0.1:" + std::to_string(Fake->Port) + "/EWS", "<x/>"); }),
        "Exchange-Anmeldedaten werden ausschließlich über HTTPS gesendet.");
    EXPECT_TRUE(Fake->Log().empty());
    std::string url = "  HTTPS" + Url().substr(5) + " ";
    client.Unsubscribe(url, " sub-1 ");
    json log = Fake->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["path"], "/EWS/Exchange.asmx");
    EXPECT_EQ(log[0]["headers"]["Content-Type"], "text/xml; charset=utf-8");
    EXPECT_EQ(log[0]["headers"]["Accept"], "text/xml");
    EXPECT_EQ(log[0]["headers"]["User-Agent"], "Velmora Exchange EWS");
    EXPECT_FALSE(log[0]["headers"].contains("SOAPAction"));
    // The whole body is compared as one string, so the order of namespaces, the requested server
    // version and the absence of white space are all fixed here. The subscription id was passed as
    // " sub-1 " and must arrive trimmed.
    EXPECT_EQ(log[0]["body"],
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\" xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\">"
        "<s:Header><t:RequestServerVersion Version=\"Exchange2016\" /></s:Header><s:Body><m:Unsubscribe><m:SubscriptionId>sub-1</m:SubscriptionId>"
        "</m:Unsubscribe></s:Body></s:Envelope>");
    // A blank subscription id is a silent no-op: no exception is raised and the log keeps its
    // single entry from the call above.
    client.Unsubscribe(Url(), "  ");
    EXPECT_EQ(Fake->Log().size(), 1u);
}

TEST_F(EwsClientTest, BasicOnlyServerIsLearned)
{
    Fake->Control("/__config", {{"auth", "basic"}, {"user", "anna@example.test"}, {"password", "geheim"}});
    TExchangeEwsClient client("anna@example.test", "", "geheim");
    client.Unsubscribe(Url(), "s");
    // The strategy is learned from the attempt that succeeded and is kept in the client. The first
    // call therefore costs two requests and the second call one, which makes the three log entries
    // checked below.
    EXPECT_EQ(client.PasswordAuthenticationStrategy(), epasBasic);
    client.Unsubscribe(Url(), "s");
    json log = Fake->Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["status"], 401);  // the first attempt offers NTLM credentials, the server wants Basic
    // The standard Basic form, Base64 over user, colon and password. The user name given to the
    // client is empty, so the mail address takes its place.
    std::string basic = "Basic YW5uYUBleGFtcGxlLnRlc3Q6Z2VoZWlt";
    EXPECT_EQ(log[1]["headers"]["Authorization"], basic);
    EXPECT_EQ(log[2]["headers"]["Authorization"], basic);  // Basic at once afterwards
    EXPECT_EQ(log[2]["status"], 200);
}

TEST_F(EwsClientTest, NtlmSignsInWithTheConfiguredUser)
{
    Fake->Control("/__config", {{"auth", "ntlm"}, {"user", "anna"}, {"password", "Geheim!1"}, {"domain", "CORP"}});
    // The user is given as domain, backslash, name, while the server is configured with domain and
    // name separately. The client has to split the two for the NTLM exchange.
    TExchangeEwsClient client("anna@example.test", "CORP\\anna", "Geheim!1");
    client.Unsubscribe(Url(), "s");
    EXPECT_EQ(client.PasswordAuthenticationStrategy(), epasStoredCredentials);
    json log = Fake->Log();
    ASSERT_FALSE(log.empty());
    // An NTLM sign-in takes more than one round trip, so the number of entries is left open and
    // only the last one, which completed the sign-in, is examined.
    EXPECT_EQ(log.back()["ntlmUser"], "CORP\\anna");
    // A wrong password is refused after every attempt of the sequence.
    TExchangeEwsClient wrong("anna@example.test", "CORP\\anna", "falsch");
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { wrong.Unsubscribe(Url(), "s"); }),
        "Exchange lehnte die automatische Anmeldung über Windows, Negotiate/NTLM und Kennwort ab (HTTP 401). Angebotene Anmeldung: Negotiate, NTLM.");
    // A failed sequence teaches the client nothing: the strategy stays automatic, so no road that
    // was refused is remembered as the one to use.
    EXPECT_EQ(wrong.PasswordAuthenticationStrategy(), epasAutomatic);
}

TEST_F(EwsClientTest, IntegratedSignInGoesOnlyToTheConfiguredHost)
{
    // The replaced reader makes the result independent of whoever is signed in on the machine
    // running the test. It is process-wide, which is why the last line of the test takes it away
    // again.
    SetKerberosPrincipalReader([] { return std::string("anna@EXAMPLE.TEST"); });
    Fake->Control("/__config", {{"auth", "ntlm"}, {"user", "anna"}, {"password", "pw"}, {"domain", "EXAMPLE.TEST"}});
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // This equals the host in Url(), which is the condition for trying integrated sign-in at all.
    // The second client below names another host and has to skip that attempt.
    client.SetIntegratedSignInHost("127.0.0.1");
    // No ticket cache here: the Negotiate attempt gets 401, the stored credentials follow.
    client.Unsubscribe(Url(), "s");
    EXPECT_EQ(client.PasswordAuthenticationStrategy(), epasStoredCredentials);
    json log = Fake->Log();
    // Guards the index access below: the refused Negotiate attempt and at least one request with
    // stored credentials must have been logged.
    ASSERT_GE(log.size(), 2u);
    EXPECT_FALSE(log[0]["headers"].contains("Authorization"));  // Negotiate waits for the challenge
    TExchangeEwsClient other("anna@example.test", "", "pw");
    other.SetIntegratedSignInHost("mail.example.test");
    // Empties the log, so that the count of two at the end covers the second client alone.
    Fake->Control("/__reset");
    Fake->Control("/__config", {{"auth", "basic"}, {"user", "anna@example.test"}, {"password", "pw"}});
    other.Unsubscribe(Url(), "s");
    EXPECT_EQ(Fake->Log().size(), 2u);  // stored credentials, then Basic: no Negotiate attempt
    SetKerberosPrincipalReader({});
}

TEST_F(EwsClientTest, FinalRefusalsAndHttpErrors)
{
    // The empty list makes the server answer 401 without naming a sign-in method, which leads to
    // the "nicht angegeben" ending instead of a list such as "Negotiate, NTLM".
    Fake->Control("/__config", {{"auth", "reject"}, {"offers", json::array()}});
    TExchangeEwsClient client("anna@example.test", "", "pw");
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.Unsubscribe(Url(), "s"); }),
        "Exchange lehnte die automatische Anmeldung über Windows, Negotiate/NTLM und Kennwort ab (HTTP 401). Angebotene Anmeldung: nicht angegeben.");
    EXPECT_EQ(Fake->Log().size(), 2u);  // stored credentials, then anonymous
    Fake->Control("/__config", {{"auth", "none"}});
    struct TCase {
        int Status;
        std::string Body;
        std::map<std::string, std::string> Headers;
        std::string Expected;
    };
    // Each row pairs a scripted answer with the full error text. In the first, the ResponseCode
    // appears in the error and the accompanying Message does not. The second has only a
    // MessageText, which is used instead. The third is HTML with an unclosed br, so it yields no
    // detail beyond the HTTP status, and the fourth is a redirect to a foreign host.
    const std::vector<TCase> cases {
        {500,
            "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><s:Fault><faultcode>a:ErrorServerBusy</faultcode>"
            "<detail><e:ResponseCode xmlns:e='urn:e'>ErrorServerBusy</e:ResponseCode><e:Message xmlns:e='urn:e'>busy</e:Message></detail>"
            "</s:Fault></s:Body></s:Envelope>",
            {}, "Exchange antwortete mit HTTP 500 (Internal Server Error): ErrorServerBusy."},
        {500, "<r><MessageText>Nur Text</MessageText></r>", {}, "Exchange antwortete mit HTTP 500 (Internal Server Error): Nur Text."},
        {503, "<html><body><h1>Service Unavailable</h1><br></body></html>", {}, "Exchange antwortete mit HTTP 503 (Service Unavailable)."},
        {302, "", {{"Location", "https://evil.example.test/EWS"}}, "Exchange antwortete mit HTTP 302 (Found)."},
    };
    for (const TCase& c : cases) {
        // A queued answer replaces the regular one for the next Unsubscribe, so each round has to
        // queue its own before it calls the client.
        Fake->Control("/__queue", {{"operation", "Unsubscribe"}, {"status", c.Status}, {"body", c.Body}, {"headers", c.Headers}});
        EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.Unsubscribe(Url(), "s"); }), c.Expected) << c.Status;
    }
    // The two refused sign-in requests from above plus one per row, 2 + 4 = 6. The exact number
    // also shows that answers with status 500 or 503 are not retried.
    EXPECT_EQ(Fake->Operations().size(), 2u + cases.size());  // the redirect was not followed
}

// An answer longer than the client's limit ends the request; it is never read whole.
TEST_F(EwsClientTest, AnswersBeyondTheSizeLimitAreRefused)
{
    // Pins the default limit at 256 MiB, 268,435,456 bytes. The test then lowers it for one
    // client, so that a small answer is enough to exceed it.
    EXPECT_EQ(TExchangeEwsClient::DefaultMaxResponseBytes, 256u * 1024 * 1024);
    Fake->Control("/__config", {{"auth", "none"}});
    TExchangeEwsClient client("anna@example.test", "", "pw");
    client.SetMaxResponseBytes(4096);
    // Adding 8192 blanks before the closing tag keeps the answer well-formed and successful. Its
    // size lies above 4096 and below 16384 bytes, so the limit alone decides between the failure
    // and the success below.
    const std::string padded = std::string(NoErrorBody).insert(std::string(NoErrorBody).find("</m:R>"), std::string(8192, ' '));
    Fake->Control("/__queue", {{"operation", "Unsubscribe"}, {"status", 200}, {"body", padded}});
    // Written out as try and catch because the error's Kind is checked as well as its text.
    // ADD_FAILURE records the failure without throwing, so it cannot end up in the handler.
    try {
        client.Unsubscribe(Url(), "s");
        ADD_FAILURE() << "no error";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Kind, hekTooLarge);
        EXPECT_NE(std::string(e.what()).find("4096 Bytes"), std::string::npos) << e.what();
    }
    // The limit may be changed between requests on a living client, and a client that refused one
    // answer stays usable for the next.
    client.SetMaxResponseBytes(16384);
    Fake->Control("/__queue", {{"operation", "Unsubscribe"}, {"status", 200}, {"body", padded}});
    EXPECT_NO_THROW(client.Unsubscribe(Url(), "s"));
}

// Hands out a fixed token and counts how often it is asked. The count lets a test tell a token
// that was fetched but not sent from one that was never requested.
class TStaticToken : public IEwsAccessTokenProvider {
public:
    explicit TStaticToken(std::string AToken)
        : FToken(std::move(AToken))
    {
    }
    // Returns the token exactly as given, blanks included, so that trimming it and rejecting a
    // blank one are left to the client under test.
    std::string GetAccessToken() override
    {
        ++Calls;
        return FToken;
    }
    int Calls = 0;

private:
    std::string FToken;
};

TEST_F(EwsClientTest, BearerTokenOnlyToTheResourceHost)
{
    Fake->Control("/__config", {{"auth", "bearer"}, {"token", "tok-1"}});
    auto tokens = std::make_shared<TStaticToken>(" tok-1 ");
    // The resource is given with a trailing slash and without the EWS path. The token still goes
    // to Url(), because it is the host that has to agree and not the whole address.
    auto client = TExchangeEwsClient::CreateOAuth("anna@example.test", tokens, Fake->Base() + "/");
    client->Unsubscribe(Url(), "s");
    json log = Fake->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["headers"]["Authorization"], "Bearer tok-1");
    std::string foreign = "https://localhost:" + std::to_string(Fake->Port) + "/EWS/Exchange.asmx";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client->Unsubscribe(foreign, "s"); }),
        "Das OAuth-Zugriffstoken darf nur an den konfigurierten Exchange-Ressourcenhost gesendet werden.");
    EXPECT_EQ(tokens->Calls, 1);  // not even asked for a token
    EXPECT_EQ(Fake->Log().size(), 1u);
    // Changes only the expected token. The bearer mode set at the start still applies, as the
    // "Bearer" in the expected message shows.
    Fake->Control("/__config", {{"token", "other"}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client->Unsubscribe(Url(), "s"); }),
        "Exchange lehnte das OAuth-Zugriffstoken ab (HTTP 401). Angebotene Anmeldung: Bearer. Bitte OAuth erneut verbinden.");
    // The provider returns blanks only. The client has to report this as a missing token instead
    // of sending an empty Bearer header.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] {
        TExchangeEwsClient::CreateOAuth("a@x", std::make_shared<TStaticToken>("  "), Fake->Base())->Unsubscribe(Url(), "s");
    }),
        "Der OAuth-Anbieter lieferte kein Zugriffstoken.");
    // Arguments are checked while the client is being created, so a bad resource or a null
    // provider shows up there and not at the first request. For the null case the message is just
    // the parameter's name.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { TExchangeEwsClient::CreateOAuth("a@x", tokens, "kein url"); }),
        "Die Exchange-OAuth-Ressource ist keine gültige HTTPS-URL.");
    EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([&] { TExchangeEwsClient::CreateOAuth("a@x", nullptr, Fake->Base()); }), "AAccessTokenProvider");
}

TEST_F(EwsClientTest, CancelDuringASlowAnswerAndAfterwards)
{
    // The delay has to be much longer than the canceller's 400 ms, otherwise the call could finish
    // regularly and the test would prove nothing.
    Fake->Control("/__queue", {{"operation", "Unsubscribe"}, {"delay", 8.0}, {"body", NoErrorBody}});
    TExchangeEwsClient client("anna@example.test", "", "pw");
    auto started = std::chrono::steady_clock::now();
    // Unsubscribe blocks the test's own thread, so the cancel has to come from a second one. The
    // lambda captures the client by reference, hence the thread must be joined before the client
    // goes out of scope.
    std::thread canceller([&] {
        // Gives the request time to reach the server, so that the cancel hits a call that is
        // waiting for its answer and not one that has yet to start.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        client.CancelRequests();
    });
    EXPECT_EQ(ErrorOf<Core::EAbort>([&] { client.Unsubscribe(Url(), "s"); }), "Die Exchange-Anfrage wurde abgebrochen.");
    canceller.join();
    // Ended by the cancel, before the server's 8 s answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    // The count is read instead of assumed, so the check does not depend on how the interrupted
    // request was logged.
    size_t sent = Fake->Log().size();
    // A cancellation lasts: later calls on the same client fail with the same error and send
    // nothing. Going on after a cancel takes a new client.
    EXPECT_EQ(ErrorOf<Core::EAbort>([&] { client.Unsubscribe(Url(), "s"); }), "Die Exchange-Anfrage wurde abgebrochen.");
    EXPECT_EQ(Fake->Log().size(), sent);  // nothing sent after the cancellation
}

// Builds an unread message in the inbox with texts derived from its id. Entries in AExtra replace
// defaults of the same name: with isRead set to true, "m3" becomes read but keeps the subject
// "Betreff m3".
json Message(const std::string& AId, const std::string& AReceived, json AExtra = json::object())
{
    json m = {{"id", AId}, {"folder", "inbox-id"}, {"subject", "Betreff " + AId}, {"received", AReceived}, {"body", "Text " + AId},
        {"isRead", false}};
    // update replaces whole values key by key and does not merge nested ones, so a list passed in
    // AExtra stands alone.
    m.update(AExtra);
    return m;
}

// Wraps the messages in a mailbox with a single folder. Its id has to stay "inbox-id", the folder
// that Message writes into every item by default.
json Mailbox(std::vector<json> AMessages)
{
    return {{"folders", {{{"id", "inbox-id"}, {"distinguished", "inbox"}, {"name", "Posteingang"}}}}, {"messages", AMessages}};
}

TEST_F(EwsClientTest, MessagesNewestFirstCachedCopiesAndFallback)
{
    // The messages are stored out of order, received on the 1st, 3rd and 2nd of March, so the
    // expected order m2, m3, m1 can only come from sorting. For m2 the subject is damaged while
    // the raw header is intact, and the attachment's Base64 is broken across two lines.
    std::vector<json> messages {
        Message("m1", "2024-03-01T08:00:00Z"),
        Message("m2", "2024-03-03T08:00:00Z",
            {{"subject", "Gr??e"}, {"headers", "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n"}, {"bodyType", "HTML"}, {"body", "<p>Hallo</p>"},
                {"attachments", {{{"id", "att-1"}, {"name", "a.txt"}, {"contentType", "text/plain"}, {"content", "SGFs\r\nbG8="}}}}}),
        Message("m3", "2024-03-02T08:00:00Z", {{"isRead", true}, {"flagged", true}, {"categories", {"Rot"}}}),
    };
    Fake->Control("/__mailbox", Mailbox(messages));
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // The local id is derived from the account key and the server id. The prefix must end in the
    // same "acc" that is passed to GetMessages below, otherwise the lookup would never match.
    Core::TEntityId known = Core::StableEntityId("exchange-message:acc", "m3");
    int lookups = 0;
    // Returning false means the message is not stored locally and has to be fetched. Returning
    // true means the filled AMessage can serve in place of a fetch.
    TEwsCachedMessageLookup lookup = [&](const Core::TEntityId& AId, Domain::TMailMessage& AMessage) {
        ++lookups;
        if (AId != known)
            return false;
        AMessage.Id = known;
        AMessage.Subject = "Gespeichert";
        AMessage.BodyText = "Gespeicherter Text";
        return true;
    };
    TEwsMessageWindow window;
    std::vector<TEwsMailItem> items = client.GetMessages(Url(), "acc", "folder", "inbox", 10, lookup, window);
    // The window describes what the server listed, so the cached m3 appears in it in its place by
    // date, although its content was never fetched.
    EXPECT_EQ(window.ServerIds, (std::vector<std::string> {"m2", "m3", "m1"}));
    EXPECT_TRUE(window.IncludesLastItemInRange);
    EXPECT_EQ(window.OldestReceivedUtc, Core::TDateTime::Encode(2024, 3, 1, 8));
    // One lookup per listed message, whether or not it matches.
    EXPECT_EQ(lookups, 3);
    ASSERT_EQ(items.size(), 3u);
    // First the rebuilt item, then the fetched ones in response order.
    EXPECT_EQ(items[0].Message.ServerId, "m3");
    // A rebuilt item mixes two sources: the subject comes from the server's listing and replaces
    // the stored "Gespeichert", while the text behind the preview comes from the cache. Read
    // state, flag and categories are the listing's too, so changes made elsewhere arrive without a
    // fetch.
    EXPECT_EQ(items[0].Message.Subject, "Betreff m3");
    EXPECT_EQ(items[0].Message.Preview, "Gespeicherter Text");
    EXPECT_TRUE(items[0].Message.IsRead);
    EXPECT_TRUE(items[0].Message.IsFlagged);
    EXPECT_EQ(items[0].Categories, std::vector<std::string> {"Rot"});
    EXPECT_EQ(items[1].Message.ServerId, "m2");
    EXPECT_EQ(items[1].Message.Subject, "Grüße");
    EXPECT_EQ(items[1].Message.BodyKind, Domain::mbkHtml);
    ASSERT_EQ(items[1].Attachments.size(), 1u);
    EXPECT_EQ(items[1].Attachments[0].Content, "Hallo");
    EXPECT_TRUE(items[1].Message.HasAttachments);
    std::vector<std::string> operations = Fake->Operations();
    // One listing, one GetItem for both unknown messages together, and one GetAttachment for the
    // only message that has an attachment.
    EXPECT_EQ(operations, (std::vector<std::string> {"FindItem", "GetItem", "GetAttachment"}));
    json log = Fake->Log();
    std::string getItem = log[1]["body"];
    EXPECT_EQ(getItem.find("\"m3\""), std::string::npos);  // the known message is not fetched
    EXPECT_NE(getItem.find("<t:ItemId Id=\"m2\" /><t:ItemId Id=\"m1\" />"), std::string::npos);
    std::string findItem = log[0]["body"];
    EXPECT_NE(findItem.find("<m:IndexedPageItemView MaxEntriesReturned=\"10\" Offset=\"0\" BasePoint=\"Beginning\" />"), std::string::npos);
    EXPECT_NE(findItem.find("<t:FieldOrder Order=\"Descending\"><t:FieldURI FieldURI=\"item:DateTimeReceived\" />"), std::string::npos);

    // A failing batch is read again id by id.
    Fake->Control("/__reset");
    messages.push_back(Message("m4", "2024-03-04T08:00:00Z"));
    Fake->Control("/__mailbox", Mailbox(messages));
    // Only the first GetItem fails, since a queued answer is used once. The single reads that
    // follow get regular answers.
    Fake->Control("/__queue", {{"operation", "GetItem"}, {"status", 500}, {"body", "<r><ResponseCode>ErrorServerBusy</ResponseCode></r>"}});
    TExchangeEwsClient second("anna@example.test", "", "pw");
    std::vector<TEwsMailItem> fallback;
    // The empty lookup means that no message is known locally, so all four have to be fetched.
    fallback = second.GetMessages(Url(), "acc", "folder", "inbox", 250, {}, window);
    EXPECT_EQ(fallback.size(), 4u);
    operations = Fake->Operations();
    // The failed batch plus one read for each of the four messages makes five.
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "GetItem"), 1 + 4);
}

TEST_F(EwsClientTest, MissingItemIsDroppedInTheSingleReads)
{
    std::vector<json> messages {Message("m1", "2024-03-01T08:00:00Z"), Message("m2", "2024-03-02T08:00:00Z")};
    Fake->Control("/__mailbox", Mailbox(messages));
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // The listing names an item that no longer exists; the batch fails on its first message.
    std::string listing = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/' xmlns:m='urn:m' xmlns:t='urn:t'><s:Body><m:FindItemResponse>"
                          "<m:ResponseMessages><m:FindItemResponseMessage><m:ResponseCode>NoError</m:ResponseCode>"
                          "<m:RootFolder IncludesLastItemInRange='true'><t:Items><t:Message><t:ItemId Id='gone'/></t:Message>"
                          "<t:Message><t:ItemId Id='m2'/></t:Message><t:Message><t:ItemId Id='m1'/></t:Message><t:Contact><t:ItemId Id='c'/></t:Contact>"
                          "</t:Items></m:RootFolder></m:FindItemResponseMessage></m:ResponseMessages></m:FindItemResponse></s:Body></s:Envelope>";
    // The scripted listing names "gone", which the mailbox does not hold, and a contact next to
    // the messages. It replaces the server's own listing for this one call.
    Fake->Control("/__queue", {{"operation", "FindItem"}, {"body", listing}});
    TEwsMessageWindow window;
    std::vector<TEwsMailItem> items = client.GetMessages(Url(), "acc", "folder", "inbox", 0, {}, window);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Message.ServerId, "m2");
    EXPECT_EQ(items[1].Message.ServerId, "m1");
    // The window repeats the listing, so "gone" stays in it although no item could be read. The
    // contact is left out of both because it is not a message.
    EXPECT_EQ(window.ServerIds, (std::vector<std::string> {"gone", "m2", "m1"}));
    std::vector<std::string> operations = Fake->Operations();
    // The listing, the failed batch of three, then one read each for gone, m2 and m1. The failure
    // of the first does not stop the other two.
    EXPECT_EQ(operations, (std::vector<std::string> {"FindItem", "GetItem", "GetItem", "GetItem", "GetItem"}));
    json log = Fake->Log();
    EXPECT_NE(std::string(log[0]["body"]).find("MaxEntriesReturned=\"1\""), std::string::npos);  // 0 lists one message
}

TEST_F(EwsClientTest, PagingCallsAndTheirErrors)
{
    std::vector<json> messages;
    // Message mN is received on the Nth of March, so m5 is the newest and stands at offset 0. The
    // date text has room for one digit only, which limits the loop to nine.
    for (int i = 1; i <= 5; ++i)
        messages.push_back(Message("m" + std::to_string(i), "2024-03-0" + std::to_string(i) + "T08:00:00Z"));
    Fake->Control("/__mailbox", Mailbox(messages));
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // Claims to know every message, so no items need fetching and the calls below depend on paging
    // alone.
    TEwsCachedMessageLookup all = [](const Core::TEntityId& AId, Domain::TMailMessage& AMessage) {
        AMessage.Id = AId;
        return true;
    };
    TEwsMessageWindow window;
    int32_t next = -1;
    // A negative offset counts as 0. The page of two therefore starts at the newest message, and
    // the next page begins at 2.
    std::vector<TEwsMailItem> page = client.GetMessagesPage(Url(), "acc", "f", "inbox", 2, {}, -7, all, window, next);
    EXPECT_EQ(window.ServerIds, (std::vector<std::string> {"m5", "m4"}));
    EXPECT_EQ(next, 2);
    EXPECT_FALSE(window.IncludesLastItemInRange);
    Fake->Control("/__config", {{"omitPagingOffset", true}});
    // Without an offset from the server the client works it out itself: start 3 plus the two
    // messages received gives 5.
    client.GetMessagesPage(Url(), "acc", "f", "inbox", 2, {}, 3, all, window, next);
    EXPECT_EQ(next, 5);
    // With a date window every page is read.
    Fake->Control("/__config", {{"omitPagingOffset", false}});
    // With a start date the 2 is the page size and no longer the total. The 1st of March lies
    // before the limit, so four messages remain and are read as two pages.
    client.GetMessages(Url(), "acc", "f", "inbox", 2, Core::TDateTime::Encode(2024, 3, 2), all, window);
    EXPECT_EQ(window.ServerIds, (std::vector<std::string> {"m5", "m4", "m3", "m2"}));
    EXPECT_TRUE(window.IncludesLastItemInRange);
    std::string emptyPage = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:R xmlns:m='urn:m'><m:ResponseCode>NoError"
                            "</m:ResponseCode><m:RootFolder IncludesLastItemInRange='false' IndexedPagingOffset='9'><m:Items/></m:RootFolder></m:R></s:Body></s:Envelope>";
    // The page says that more follows but holds no items. Going on could repeat the same request
    // without end, and stopping quietly would pass off a partial list as complete, so the client
    // has to raise an error.
    Fake->Control("/__queue", {{"operation", "FindItem"}, {"body", emptyPage}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.GetMessages(Url(), "acc", "f", "inbox", 2, Core::TDateTime::Encode(2024, 3, 1), all, window); }),
        "Exchange konnte den eingestellten Nachrichtenzeitraum nicht vollständig paginieren.");
    Fake->Control("/__queue", {{"operation", "FindItem"}, {"body", NoErrorBody}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.GetMessages(Url(), "acc", "f", "inbox", 2, all); }),
        "Exchange lieferte keine lesbare Nachrichtenliste.");
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.GetMessages(Url(), "acc", "f", "nosuchfolder", 2, all); }),
        "Exchange konnte den Ordner nosuchfolder nicht lesen (ErrorFolderNotFound).");
}

TEST_F(EwsClientTest, ExistenceCheckInBatchesOfHundred)
{
    std::vector<json> messages {Message("m1", "2024-03-01T08:00:00Z"), Message("m2", "2024-03-02T08:00:00Z", {{"folder", "other"}})};
    json mailbox = Mailbox(messages);
    mailbox["folders"].push_back({{"id", "other"}, {"name", "Anderer"}});
    Fake->Control("/__mailbox", mailbox);
    TExchangeEwsClient client("anna@example.test", "", "pw");
    std::vector<std::string> ids {"m1", " ", "m2"};
    // 248 unknown ids plus m1 and m2 are 250 usable ones, sent in batches of 100, 100 and 50,
    // hence three requests. The blank entry is skipped.
    for (int i = 0; i < 248; ++i)
        ids.push_back("x" + std::to_string(i));
    EXPECT_EQ(client.GetExistingMessageServerIds(Url(), ids, ""), (std::vector<std::string> {"m1", "m2"}));
    EXPECT_EQ(Fake->Operations().size(), 3u);
    // With a folder id given, a message has to exist in that folder. m2 exists but lies in
    // "other", so it is left out.
    EXPECT_EQ(client.GetExistingMessageServerIds(Url(), {"m1", "m2"}, "inbox-id"), std::vector<std::string> {"m1"});
    // An error other than a missing item must not count as "does not exist", because the caller
    // would then take a message it may not read for a deleted one.
    Fake->Control("/__queue", {{"operation", "GetItem"}, {"body", "<r><GetItemResponseMessage><ResponseCode>ErrorAccessDenied</ResponseCode>"
                                                                  "</GetItemResponseMessage></r>"}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.GetExistingMessageServerIds(Url(), {"m1"}, ""); }),
        "Exchange-Nachrichtenprüfung fehlgeschlagen (ErrorAccessDenied).");
    EXPECT_EQ(client.GetCurrentChangeKey(Url(), "m1"), "ck-m1");
}

// A tree in which each folder tests one filter: a calendar and sticky notes by class, a hidden
// folder by its flag, and "Darunter", which looks like an ordinary mail folder but lies below the
// hidden one. Posteingang and Projekte are the two that remain as mail folders.
json FolderTree()
{
    return {{"folders",
        {{{"id", "root-id"}, {"distinguished", "root"}, {"name", "Root"}},
            {{"id", "msg-id"}, {"distinguished", "msgfolderroot"}, {"parent", "root-id"}, {"name", "Top of Information Store"}},
            {{"id", "inbox-id"}, {"distinguished", "inbox"}, {"parent", "msg-id"}, {"name", "Posteingang"}, {"class", "IPF.Note"}, {"hidden", false}},
            {{"id", "sub-id"}, {"parent", "inbox-id"}, {"name", "Projekte"}, {"class", "IPF.Note"}},
            {{"id", "cal-id"}, {"parent", "msg-id"}, {"name", "Kalender"}, {"class", "IPF.Appointment"}, {"kind", "CalendarFolder"}},
            {{"id", "notes-id"}, {"parent", "msg-id"}, {"name", "Notizen"}, {"class", "IPF.StickyNote"}},
            {{"id", "hid-id"}, {"parent", "msg-id"}, {"name", "Versteckt"}, {"class", "IPF.Note"}, {"hidden", true}},
            {{"id", "below-hid"}, {"parent", "hid-id"}, {"name", "Darunter"}, {"class", "IPF.Note"}}}}};
}

TEST_F(EwsClientTest, FolderHierarchyPagesAndFilter)
{
    Fake->Control("/__mailbox", FolderTree());
    // Six folders lie below msgfolderroot, so a page size of two forces three FindFolder requests,
    // as the list of operations below shows.
    Fake->Control("/__config", {{"folderPageSize", 2}});
    TExchangeEwsClient client("anna@example.test", "", "pw");
    std::vector<TEwsFolderSummary> folders = client.GetMailFolderHierarchy(Url(), "");
    std::vector<std::string> names;
    for (const TEwsFolderSummary& f : folders)
        names.push_back(f.DisplayName);
    // "Darunter" is missing although nothing in its own entry excludes it: a hidden parent hides
    // everything below it.
    EXPECT_EQ(names, (std::vector<std::string> {"Posteingang", "Projekte"}));
    std::vector<std::string> operations = Fake->Operations();
    EXPECT_EQ(operations, (std::vector<std::string> {"FindFolder", "FindFolder", "FindFolder", "GetFolder", "GetFolder"}));
    std::vector<TEwsFolderSummary> calendars = client.GetCalendarFolderHierarchy(Url(), "");
    ASSERT_EQ(calendars.size(), 1u);
    EXPECT_EQ(calendars[0].ServerId, "cal-id");
    // A page that is not the last but holds no folder ends the listing with an error.
    std::string stalled = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:R xmlns:m='urn:m'><m:ResponseCode>NoError"
                          "</m:ResponseCode><m:RootFolder IncludesLastItemInRange='false' IndexedPagingOffset='3'><m:Folders/></m:RootFolder></m:R></s:Body></s:Envelope>";
    Fake->Control("/__queue", {{"operation", "FindFolder"}, {"body", stalled}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.GetFolderHierarchy(Url(), "msgfolderroot", ""); }),
        "Exchange konnte die Ordnerhierarchie nicht vollständig paginieren.");
    // Shared mailboxes are addressed through the shared form.
    Fake->Control("/__reset");
    Fake->Control("/__mailbox", FolderTree());
    // The mailbox address is written with capitals and must appear in lower case in the request.
    client.GetMailFolderHierarchy(Url(), "Boss@Example.test");
    json log = Fake->Log();
    EXPECT_NE(std::string(log[0]["body"]).find("<t:DistinguishedFolderId Id=\"msgfolderroot\"><t:Mailbox><t:EmailAddress>boss@example.test"),
        std::string::npos);
}

TEST_F(EwsClientTest, SummariesAccessStateAndPublicTree)
{
    Fake->Control("/__mailbox", FolderTree());
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // The tree marks no folder as drafts. A missing default folder is an error that names it, not
    // a gap in the result.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.GetDefaultMailFolderSummaries(Url()); }),
        "Exchange-Ordner drafts konnte nicht gelesen werden.");
    TEwsFolderSummary summary;
    // Access problems come back as a state here and not as an exception: the call tells a folder
    // that can be read from one that is denied and one that does not exist, as the next calls
    // show.
    EXPECT_EQ(client.GetFolderAccessState(Url(), "inbox", "", summary), efasAccessible);
    EXPECT_EQ(summary.ServerId, "inbox-id");
    Fake->Control("/__config", {{"deniedMailboxes", {"boss@x.test"}}});
    EXPECT_EQ(client.GetFolderAccessState(Url(), "inbox", "Boss@X.test", summary), efasAccessDenied);
    EXPECT_EQ(client.GetFolderAccessState(Url(), "nosuch", "", summary), efasMissing);
    // A long name of this kind is taken for a folder's own id and not for a distinguished name. It
    // is sent as a plain FolderId without a Mailbox element, even though a mailbox was given.
    std::string longId(100, 'A');
    client.GetFolderAccessState(Url(), longId, "boss@x.test", summary);
    json log = Fake->Log();
    EXPECT_NE(std::string(log.back()["body"]).find("<t:FolderId Id=\"" + longId + "\" />"), std::string::npos);
    // Removes the denied mailbox and empties the log, on which the request count at the end
    // depends.
    Fake->Control("/__reset");
    Fake->Control("/__mailbox", FolderTree());
    std::vector<TEwsFolderSummary> publicTree = client.GetPublicFolderHierarchy(Url(), "msgfolderroot");
    EXPECT_EQ(publicTree.size(), 2u);  // inbox and its subfolder; the rest is filtered
    // One shallow listing for the root and one per mail folder found (the calendar is no
    // Folder element and is not walked): root, inbox, notes, hidden, sub, below-hidden.
    EXPECT_EQ(Fake->Operations().size(), 6u);
}

TEST_F(EwsClientTest, ChangeTrackingThroughTheServer)
{
    json mailbox = FolderTree();
    // The table maps the state a client sends to the server's answer: an empty state yields s1
    // with one new item and more to come, s1 yields s2 with nothing left.
    mailbox["sync"] = {{"", "<m:SyncState>s1</m:SyncState><m:IncludesLastItemInRange>false</m:IncludesLastItemInRange><m:Changes>"
                            "<t:Create><t:Message><t:ItemId Id='a'/></t:Message></t:Create></m:Changes>"},
        {"s1", "<m:SyncState>s2</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange><m:Changes/>"}};
    mailbox["events"] = json::object();
    // The events are filed under the watermark they follow, and each one carries its own. A reader
    // starting at wm-0 receives three events ending at wm-3.
    mailbox["events"]["wm-0"] = json::array({json::array({"NewMailEvent", "wm-1"}), json::array({"ModifiedEvent", "wm-2"}),
        json::array({"CreatedEvent", "wm-3"})});
    Fake->Control("/__mailbox", mailbox);
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // A blank state counts as none, so this starts a synchronisation from the beginning.
    TEwsSyncResult first = client.SyncFolderItems(Url(), "inbox", " ", 50);
    EXPECT_EQ(first.SyncState, "s1");
    ASSERT_EQ(first.Changes.size(), 1u);
    EXPECT_TRUE(client.SyncFolderItems(Url(), "inbox", first.SyncState, 50).IncludesLastItemInRange);
    // The state is not in the table, so the server rejects it. The error carries the server's code
    // and text, from which a caller can see that the stored state is no longer valid.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.SyncFolderItems(Url(), "inbox", "expired", 50); }),
        "Exchange: Änderungen synchronisieren fehlgeschlagen (ErrorInvalidSyncStateData): Ungültiger Synchronisierungsstatus.");
    EXPECT_EQ(client.SyncFolderHierarchy(Url(), "").SyncState, "s1");
    TEwsPullSubscription subscription = client.SubscribePull(Url(), {"inbox", "calendar"});
    // The result says whether there were events. The subscription is passed by reference and moves
    // on to the watermark of the last event, not the first, so the next call does not report the
    // same three again.
    EXPECT_TRUE(client.GetPullEvents(Url(), subscription));
    EXPECT_EQ(subscription.Watermark, "wm-3");
    EXPECT_FALSE(client.GetPullEvents(Url(), subscription));  // none of the three again
    // A subscription without an id is refused even though it has a watermark.
    TEwsPullSubscription broken {"", "w"};
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.GetPullEvents(Url(), broken); }), "Ungültiges EWS-Abonnement.");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.SubscribePull(Url(), {}); }), "Mindestens ein EWS-Ordner ist erforderlich.");
}

TEST_F(EwsClientTest, AutodiscoverOnTheDomainHost)
{
    json mailbox = FolderTree();
    // The first Protocol entry holds no EwsUrl, so the client must go on to the next instead of
    // giving up. The delegate's address has capitals and is expected in lower case.
    mailbox["autodiscover"] = "<?xml version='1.0'?><Autodiscover xmlns='http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006'>"
                              "<Response><Account><Protocol><Type>EXCH</Type></Protocol><Protocol><EwsUrl>"
        + Url() + "</EwsUrl></Protocol><AlternativeMailbox><Type>Delegate</Type><DisplayName>Chef</DisplayName>"
                  "<SmtpAddress>Boss@Example.test</SmtpAddress></AlternativeMailbox></Account></Response></Autodiscover>";
    Fake->Control("/__mailbox", mailbox);
    // Redirects the connection to the local server while the URL keeps the domain's name. No name
    // lookup is needed, and the certificate is still checked against that name.
    SetHttpConnectTo({"autodiscover.mail.example.test:443:127.0.0.1:" + std::to_string(Fake->Port)});
    // The address has two @ signs. The domain is what follows the last one, which leads to the
    // host mapped in the line above.
    TExchangeEwsClient client("x@y@mail.example.test", "", "pw");
    // The certificate names autodiscover.example.test only: the TLS policy refuses another host.
    EXPECT_THROW(client.AutodiscoverSettings(), Core::Exception);
    SetHttpConnectTo({"autodiscover.example.test:443:127.0.0.1:" + std::to_string(Fake->Port)});
    TExchangeEwsClient anna("anna@example.test", "", "pw");
    TEwsAutodiscoverSettings settings = anna.AutodiscoverSettings();
    EXPECT_EQ(settings.EwsUrl, Url());
    EXPECT_EQ(settings.SharedMailboxes, (std::vector<TEwsSharedMailbox> {{"Chef", "boss@example.test"}}));
    json log = Fake->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()["path"], "/autodiscover/autodiscover.xml");
    EXPECT_NE(std::string(log.back()["body"]).find("<EMailAddress>anna@example.test</EMailAddress>"), std::string::npos);
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { anna.AutodiscoverAt("http://autodiscover.example.test/x"); }),
        "Exchange-Autodiscover wird ausschließlich über HTTPS ausgeführt.");
    // Without an @ there is no domain from which the host could be formed, so the address is
    // refused.
    TExchangeEwsClient noAt("anna", "", "pw");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { noAt.Autodiscover(); }), "Bitte eine gültige Exchange-Adresse eingeben.");
    // The mapping is process-wide and has to be cleared, otherwise it would still apply to the
    // tests that follow.
    SetHttpConnectTo({});
}

TEST_F(EwsClientTest, FactoryRoads)
{
    auto vault = std::make_shared<Testing::TMemoryVault>();
    Domain::TMailAccount account;
    account.EmailAddress = "anna@example.test";
    Domain::TMailAccountSettings settings;
    settings.CredentialKey = "velmora-account:1";
    // An empty mode means sign-in with a password. The blank incoming user makes the client fall
    // back to the mail address, while the outgoing user is taken when the last argument is true.
    settings.AuthMode = "";
    settings.IncomingUser = "  ";
    settings.OutgoingUser = "CORP\\sender";
    // The vault is still empty. A missing password is reported when the client is created, not at
    // the first request.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { CreateEwsClientForAccount(account, settings, vault, false); }),
        "Das Exchange-Kennwort fehlt im sicheren Systemspeicher.");
    vault->StoreSecret("velmora-account:1", "pw");
    EXPECT_EQ(CreateEwsClientForAccount(account, settings, vault, false)->UserName(), "anna@example.test");
    EXPECT_EQ(CreateEwsClientForAccount(account, settings, vault, true)->UserName(), "CORP\\sender");
    settings.AuthMode = "OAUTH2";
    // Not every OAuth provider will do for EWS: this one is refused at creation, while the hybrid
    // one below is accepted.
    settings.OAuthProvider = "microsoft";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { CreateEwsClientForAccount(account, settings, vault, false); }),
        "Das Exchange-Konto hat keinen unterstützten EWS-OAuth-Anbieter.");
    settings.OAuthProvider = "Exchange_Hybrid";
    settings.OAuthResource = Fake->Base();
    // Creation succeeds although the vault holds no token. That token is needed only for a
    // request, so this is where the error appears.
    auto client = CreateEwsClientForAccount(account, settings, vault, false);
    // An account that was never connected fails at the first request, with nothing sent.
    EXPECT_THROW(client->Unsubscribe(Url(), "s"), Core::Exception);
    EXPECT_TRUE(Fake->Log().empty());
    EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([&] { CreateEwsClientForAccount(account, settings, nullptr, false); }), "ACredentials");
}

TEST_F(EwsClientTest, DamagedTextIsRepairedFromTheMimeContent)
{
    // The item's texts lost their umlauts; the MIME content, labelled UTF-8 but written in
    // windows-1252, still has them.
    std::string mime = "Subject: Bl\xFCtenmeer\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEin Bl\xFCtenmeer im Fr\xFChling\r\n";
    // The stored texts hold question marks where the MIME content has the single byte FC, which is
    // ü in windows-1252. Followed by a plain letter, that byte is not valid UTF-8, so the label
    // cannot be right and the client has to choose another encoding.
    Fake->Control("/__mailbox", Mailbox({Message("m1", "2024-03-01T08:00:00Z",
                                    {{"subject", "Bl?tenmeer"}, {"body", "Ein Bl?tenmeer im Fr?hling"}, {"mime", EncodeBase64(mime)}})}));
    TExchangeEwsClient client("anna@example.test", "", "pw");
    TEwsMessageWindow window;
    std::vector<TEwsMailItem> items = client.GetMessages(Url(), "acc", "f", "inbox", 5, {}, window);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Message.Subject, "Blütenmeer");
    // The MIME text ends with a line break that the body may keep, so it is trimmed before the
    // comparison.
    EXPECT_EQ(Core::TrimCopy(items[0].Message.BodyText), "Ein Blütenmeer im Frühling");
    // The repair costs a second GetItem. In MessagesNewestFirstCachedCopiesAndFallback the raw
    // header was enough to restore the subject, and one GetItem sufficed.
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"FindItem", "GetItem", "GetItem"}));
}

}
}
