/*
 * Exercises the Microsoft Graph client against a scripted fake server. A test queues answers with
 * Script, runs client calls, then reads back through Requests what reached the server, so both the
 * returned text and the sent bytes and headers can be checked. Clients made by CreateForMailbox
 * are tested beside their owner because they share its token, limits and cancel state. Error texts
 * are compared literally in German, so rewording a message in the client breaks these tests. The
 * two cancel tests run a second thread and measure time with a steady clock.
 */
#include "GraphTestSupport.h"

#include "../Net/TestPeers.h"
#include "Infrastructure/Http/HttpClient.h"

#include <chrono>
#include <thread>
#include "TestDeadline.h"

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using Testing::TRecordingGraphClient;
using TClock = std::chrono::steady_clock;

class GraphClientTest : public Testing::GraphFakeTest {};

TEST_F(GraphClientTest, JsonRequestsCarryTheGraphHeaders)
{
    Script(R"([{"path": "/v1.0/me/messages/m1", "method": "PATCH", "body": "\ufeff\ufeff{\"ok\":true}"},
               {"path": "/v1.0/users/anna.berg@contoso.test/mailFolders/inbox", "body": "{}"}])");
    TMicrosoftGraphClient client("tok-1", "");
    // The method is passed in lower case and must go out as PATCH.
    EXPECT_EQ(client.ExecuteJson("patch", "me/messages/m1", "{\"isRead\":true}"), "{\"ok\":true}");
    // A derived client turns "me/..." into "users/<mailbox>/..." and sends the owner's token.
    auto shared = client.CreateForMailbox("Anna.Berg@Contoso.test");
    EXPECT_EQ(shared->ExecuteJson("GET", "me/mailFolders/inbox", ""), "{}");

    json sent = Requests();
    // ASSERT ends the test here, so the lines below do not index requests that were never sent.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["method"], "PATCH");
    EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer tok-1");
    EXPECT_EQ(sent[0]["headers"]["accept"], "application/json");
    EXPECT_EQ(sent[0]["headers"]["prefer"], "outlook.body-content-type=\"html\", outlook.timezone=\"UTC\", IdType=\"ImmutableId\"");
    EXPECT_EQ(sent[0]["headers"]["content-type"], "application/json; charset=utf-8");
    EXPECT_EQ(sent[0]["headers"]["user-agent"], "Velmora Microsoft Graph");
    EXPECT_EQ(sent[0]["body"], "{\"isRead\":true}");
    EXPECT_EQ(sent[1]["target"], "/v1.0/users/anna.berg@contoso.test/mailFolders/inbox");
    // An empty body means no content type is announced.
    EXPECT_FALSE(sent[1]["headers"].contains("content-type"));
    EXPECT_EQ(sent[1]["headers"]["authorization"], "Bearer tok-1");

    // The JSON and binary calls accept different methods: PUT is refused here but is valid for
    // ExecuteBinary, and DELETE the other way round. These argument errors come before any
    // traffic, which the unchanged count of 2 confirms.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.ExecuteJson("PUT", "me", "{}"); }), "Unbekannte HTTP-Methode: PUT");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.ExecuteBinary("DELETE", "me", "", ""); }), "Unbekannte binäre HTTP-Methode: DELETE");
    // An absolute address on another host is refused, so the bearer token does not travel there.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.ExecuteJson("GET", "https://other.test/v1.0/me", ""); }),
        "Ungültiger Microsoft-Graph-Endpunkt.");
    EXPECT_EQ(Requests().size(), 2u);
}

// Answers longer than the client's limits end the request; they are never read whole.
TEST_F(GraphClientTest, AnswersBeyondTheSizeLimitsAreRefused)
{
    EXPECT_EQ(TMicrosoftGraphClient::DefaultMaxJsonResponseBytes, 64u * 1024 * 1024);
    EXPECT_EQ(TMicrosoftGraphClient::DefaultMaxBinaryResponseBytes, 256u * 1024 * 1024);
    // The text is 10 + 8192 + 2 = 8204 bytes, between the 4096 and 16384 set below: too long as
    // JSON, acceptable as binary.
    const std::string big = "{\"value\":\"" + std::string(8192, 'x') + "\"}";
    Script(json::array({{{"path", "/v1.0/me/big"}, {"body", big}, {"times", 0}},
        {{"path", "/v1.0/users/anna@contoso.test/big"}, {"body", big}, {"times", 0}}}));
    TMicrosoftGraphClient client("tok", "");
    // The first value limits JSON answers, the second binary ones. They are set before
    // CreateForMailbox, and the loop checks that the derived client has them too.
    client.SetMaxResponseBytes(4096, 16384);
    auto shared = client.CreateForMailbox("anna@contoso.test");
    for (TMicrosoftGraphClient* c : {&client, shared.get()}) {
        const std::string error = ErrorOf<EHttpError>([&] { c->ExecuteJson("GET", "me/big", ""); });
        EXPECT_NE(error.find("4096 Bytes"), std::string::npos) << error;
    }
    // The binary limit is the larger one.
    EXPECT_EQ(client.ExecuteBinary("GET", "me/big", "", ""), big);
    // With the binary limit lowered as well, the same 8204 bytes that just passed are refused.
    client.SetMaxResponseBytes(4096, 4096);
    EXPECT_NE(ErrorOf<EHttpError>([&] { client.ExecuteBinary("GET", "me/big", "", ""); }).find("4096 Bytes"), std::string::npos);
}

// Which answers are repeated, how often, and after which waits.
TEST_F(GraphClientTest, RetryMatrix)
{
    struct TCase {
        const char* Name;
        const char* Kind;  // "json", "binary", "upload"
        const char* Method;
        std::vector<int> Statuses;  // answered in order; the last one repeats
        // Empty means the header is left out.
        const char* RetryAfter;
        size_t ExpectedAttempts;
        // Milliseconds, in order. A repeat without delay adds no entry, so Retry-After 0 gives two
        // attempts and an empty list.
        std::vector<uint32_t> ExpectedWaits;
        const char* ExpectedError;  // empty: success
    };
    // Without a usable Retry-After the waits double from 1000 ms, and the fourth attempt is the
    // last: 1000, 2000, 4000, then the error. A number of seconds replaces the doubling, so "2"
    // gives 2000 three times, and it is capped at 30 s, so "120" gives 30000. A date is not
    // evaluated and falls back to 1000. A JSON POST is repeated after 429 but not after 503, where
    // a repeat might carry out the action twice.
    std::vector<TCase> cases = {
        {"POST 503 fails at once", "json", "POST", {503}, "", 1, {}, "Microsoft Graph antwortete mit HTTP 503: busy"},
        {"POST 429 four times", "json", "POST", {429}, "", 4, {1000, 2000, 4000}, "Microsoft Graph antwortete mit HTTP 429: busy"},
        {"GET 503 four times", "json", "GET", {503}, "", 4, {1000, 2000, 4000}, "Microsoft Graph antwortete mit HTTP 503: busy"},
        {"GET 429 Retry-After 120", "json", "GET", {429, 200}, "120", 2, {30000}, ""},
        {"DELETE 504 Retry-After 0", "json", "DELETE", {504, 200}, "0", 2, {}, ""},
        {"PATCH 509 with a date", "json", "PATCH", {509, 200}, "Wed, 21 Oct 2015 07:28:00 GMT", 2, {1000}, ""},
        {"GET 500 is not repeated", "json", "GET", {500}, "", 1, {}, "Microsoft Graph antwortete mit HTTP 500: busy"},
        {"binary POST 429 is not repeated", "binary", "POST", {429}, "", 1, {}, "Microsoft Graph antwortete mit HTTP 429: busy"},
        {"binary GET 503 four times", "binary", "GET", {503}, "2", 4, {2000, 2000, 2000}, "Microsoft Graph antwortete mit HTTP 503: busy"},
        {"binary PUT 429 then ok", "binary", "PUT", {429, 201}, "", 2, {1000}, ""},
        {"upload 503 then ok", "upload", "PUT", {503, 201}, "", 2, {1000}, ""},
    };
    Testing::TTempFolder folder;
    Testing::WriteFile(folder.File("f.bin"), "file content");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases use the same path, so leftover answers or counted requests from one case would
        // spoil the next.
        FGraph->Reset();
        json script = json::array();
        for (size_t i = 0; i < c.Statuses.size(); ++i) {
            int status = c.Statuses[i];
            // A "times" of 0 repeats without end. For {429, 200} the 429 is served once and every
            // later request gets 200.
            json entry = {{"method", c.Method}, {"path", "/v1.0/me/retry"}, {"status", status}, {"times", i + 1 == c.Statuses.size() ? 0 : 1}};
            if (status >= 400) {
                entry["body"] = R"({"error":{"code":"TooBusy","message":"busy"}})";
                if (*c.RetryAfter)
                    entry["headers"] = {{"Retry-After", c.RetryAfter}};
            } else {
                entry["body"] = "ok";
            }
            script.push_back(entry);
        }
        Script(script);
        TRecordingGraphClient client("tok", "");
        // ErrorOf gives an empty string when nothing is thrown, so the one comparison below covers
        // both failing and successful cases.
        std::string error = ErrorOf([&] {
            if (std::string(c.Kind) == "json")
                client.ExecuteJson(c.Method, "me/retry", std::string(c.Method) == "POST" || std::string(c.Method) == "PATCH" ? "{}" : "");
            else if (std::string(c.Kind) == "binary")
                client.ExecuteBinary(c.Method, "me/retry", "", "bytes");
            else
                client.ExecuteFileUpload("me/retry", "", folder.File("f.bin"));
        });
        EXPECT_EQ(error, c.ExpectedError);
        EXPECT_EQ(client.Waits, c.ExpectedWaits);
        json sent = Requests();
        EXPECT_EQ(sent.size(), c.ExpectedAttempts);
        // Every attempt sends the whole body again.
        for (const json& request : sent) {
            // Binary GET rows are passed "bytes" too, but their body is not checked.
            if (std::string(c.Kind) != "json" && std::string(c.Method) != "GET") {
                EXPECT_EQ(request["body"], std::string(c.Kind) == "upload" ? "file content" : "bytes");
            }
        }
    }
}

TEST_F(GraphClientTest, StatusMessagesAndNotFoundTolerance)
{
    // "me/a" and "me/c" are each requested more than once, hence their "times" of 0.
    Script(R"([{"path": "/v1.0/me/a", "status": 401, "times": 0, "body": "{\"error\":{\"message\":\"token expired\"}}"},
               {"path": "/v1.0/me/b", "status": 403, "body": "{\"error\":{\"message\":\"Access is denied.\"}}"},
               {"path": "/v1.0/me/c", "status": 404, "times": 0, "body": "not json"},
               {"path": "/v1.0/me/photo", "status": 404, "body": ""},
               {"path": "/v1.0/me/bytes", "body": "\u0000\u0001raw"}])");
    TMicrosoftGraphClient client("tok", "");
    EXPECT_EQ(ErrorOf([&] { client.ExecuteJson("GET", "me/a", ""); }),
        "Microsoft 365 hat die OAuth-Anmeldung abgelehnt. Bitte das Konto erneut verbinden.");
    // The same 401 answer reads differently here: only the JSON call replaces it with the request
    // to reconnect the account.
    EXPECT_EQ(ErrorOf([&] { client.ExecuteBinary("GET", "me/a", "", ""); }), "Microsoft Graph antwortete mit HTTP 401: token expired");
    EXPECT_EQ(ErrorOf([&] { client.ExecuteJson("GET", "me/b", ""); }), "Microsoft 365 verweigert die angeforderte Berechtigung: Access is denied.");
    // Without a Graph error body the status text stands in.
    try {
        client.ExecuteJson("GET", "me/c", "");
        FAIL();
    } catch (const EMicrosoftGraphError& e) {
        EXPECT_STREQ(e.what(), "Microsoft Graph antwortete mit HTTP 404: Not Found");
        EXPECT_EQ(e.StatusCode, 404);
    }
    // The final true turns a 404 into an empty result. The plain ExecuteBinary below still throws
    // for one.
    EXPECT_EQ(client.ExecuteBinaryRequest("GET", "me/photo", "", "", true), "");
    EXPECT_EQ(ErrorOf([&] { client.ExecuteBinary("GET", "me/c", "", ""); }), "Microsoft Graph antwortete mit HTTP 404: Not Found");
    // The explicit length 5 is needed because the literal starts with a zero byte and would
    // otherwise give an empty string.
    EXPECT_EQ(client.ExecuteBinary("GET", "me/bytes", "", ""), std::string("\0\x01raw", 5));

    json sent = Requests();
    // Index 1 is the binary call to "me/a". This relies on the 401 before it not being repeated.
    EXPECT_EQ(sent[1]["headers"]["accept"], "*/*");
    EXPECT_EQ(sent[1]["headers"]["prefer"], "IdType=\"ImmutableId\"");

    // A missing file and a blank path give the same exception type and text.
    EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>([&] { client.ExecuteFileUpload("me/up", "", "/nonexistent/file.bin"); }),
        "Die hochzuladende Datei ist nicht verfügbar.");
    EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>([&] { client.ExecuteFileUpload("me/up", "", "  "); }),
        "Die hochzuladende Datei ist nicht verfügbar.");
}

TEST_F(GraphClientTest, FileUploadStreamsTheFileWithItsContentType)
{
    Testing::TTempFolder folder;
    // 2 MiB plus 5 bytes, 2097157 in all, so the length is no multiple of a usual block size.
    std::string content(2 * 1024 * 1024 + 5, 'q');
    content[12345] = 'Z';
    Testing::WriteFile(folder.File("photo.jpg"), content);
    Script(R"([{"method": "PUT", "path": "/v1.0/me/photo/$value", "status": 200, "body": "done"}])");
    TMicrosoftGraphClient client("tok", "");
    // The blanks around the content type must be trimmed before it is sent.
    EXPECT_EQ(client.ExecuteFileUpload("me/photo/$value", " image/jpeg ", folder.File("photo.jpg")), "done");
    json sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["headers"]["content-type"], "image/jpeg");
    EXPECT_EQ(sent[0]["size"], content.size());
}

TEST_F(GraphClientTest, CancelEndsARetryWaitAndPoisonsDerivedClients)
{
    Script(R"([{"path": "/v1.0/me/busy", "status": 503, "headers": {"Retry-After": "20"}, "times": 0, "body": "{}"}])");
    TRecordingGraphClient client("tok", "");
    // The wait has to really run, otherwise there would be nothing for the cancel to end.
    client.SleepForReal = true;
    auto derived = client.CreateForMailbox("shared@contoso.test");
    // Written by the canceller thread and read only after join, which orders the two accesses
    // without a lock.
    TClock::time_point cancelledAt;
    std::thread canceller([&] {
        WaitForRequests(1);
        // Inside the 20 s wait.
        Velmora::TestWait::WaitUntil("the client's retry wait", [&] { return client.WaitsBegun.load() > 0; });
        cancelledAt = TClock::now();
        derived->CancelRequests();  // reaches the owner
    });
    EXPECT_EQ(ErrorOf<Core::EAbort>([&] { client.ExecuteJson("GET", "me/busy", ""); }), "Die Microsoft-Graph-Anfrage wurde abgebrochen.");
    // Taken before join, so the time spent joining the thread does not count.
    const TClock::time_point returnedAt = TClock::now();
    canceller.join();
    // The cancel ended the wait: the call returned before the 20 s wait could have run
    // out by itself (how soon after the cancel depends on the machine's load).
    EXPECT_LT(returnedAt - cancelledAt, std::chrono::seconds(20));
    // A single entry of 20000 shows that the header's 20 s were used and that no second wait
    // began.
    EXPECT_EQ(client.Waits, std::vector<uint32_t> {20000});

    // Cancelling is lasting: later calls on the owner, on the existing derived client and on one
    // created afterwards all abort, and the unchanged count shows that nothing more is sent.
    size_t before = Requests().size();
    EXPECT_EQ(ErrorOf<Core::EAbort>([&] { client.ExecuteJson("GET", "me/busy", ""); }), "Die Microsoft-Graph-Anfrage wurde abgebrochen.");
    EXPECT_EQ(ErrorOf<Core::EAbort>([&] { derived->ExecuteBinary("GET", "me/busy", "", ""); }), "Die Microsoft-Graph-Anfrage wurde abgebrochen.");
    EXPECT_EQ(ErrorOf<Core::EAbort>([&] { client.CreateForMailbox("other@contoso.test")->GetProfileDisplayName(); }),
        "Die Microsoft-Graph-Anfrage wurde abgebrochen.");
    EXPECT_EQ(Requests().size(), before);
}

TEST_F(GraphClientTest, CancelEndsARequestInFlight)
{
    Script(R"([{"path": "/v1.0/me/slow", "delay": 60, "body": "{}"}])");
    TMicrosoftGraphClient client("tok", "");
    TClock::time_point cancelledAt;
    std::thread canceller([&] {
        // Without this wait the cancel could come before the request is sent, and the call would
        // abort without ever being in flight.
        WaitForRequests(1);  // the server holds the answer for 60 s
        cancelledAt = TClock::now();
        client.CancelRequests();
    });
    EXPECT_THROW(client.ExecuteJson("GET", "me/slow", ""), Core::EAbort);
    const TClock::time_point returnedAt = TClock::now();
    canceller.join();
    // The cancel ended the request, not the server's answer (how soon after the cancel
    // depends on the machine's load).
    EXPECT_LT(returnedAt - cancelledAt, std::chrono::seconds(60));
}

}
}
