/*
 * Drives ExecuteHttpRequest against a fake HTTPS server and checks both ends: the response or
 * exception the caller gets, and the requests the server recorded. A test scripts the answers
 * first, sends its requests, then compares method, target, headers, size and digest from
 * FGraph->Requests(). Transport trouble is expected as EHttpError with a Kind, cancellation as an
 * abort exception, and a malformed request as an argument exception with nothing recorded. SetUp
 * resets the fake before each test, because several tests rely on the request count starting at
 * zero.
 */
#include "Infrastructure/Http/HttpClient.h"

#include "../Graph/FakeGraph.h"
#include "../Net/TestPeers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <chrono>
#include <thread>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using TClock = std::chrono::steady_clock;

// The cast truncates, so 599.9 ms counts as 599; the steady clock keeps a change of system time
// from shifting the result.
int64_t MillisecondsSince(TClock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

// Gives two lowercase digits per byte, high half first: 0x3f becomes "3f". The form must equal the
// digest the fake reports, since the two are compared as strings.
std::string Sha256Hex(const std::string& AData)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(AData.data()), AData.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned char c : digest) {
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    return text;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body, which dereferences FGraph, from running with
        // a null pointer.
        FGraph = Testing::TFakeGraph::Instance();
        if (!FGraph)
            GTEST_SKIP() << "python3 is not installed";
        FGraph->Reset();
    }

    // APath is appended unescaped and must begin with a slash; a query may be part of it, as in
    // "/a?x=1".
    static THttpRequest Request(const std::string& AMethod, const std::string& APath)
    {
        THttpRequest request;
        request.Method = AMethod;
        request.Url = "https://graph.test" + APath;
        return request;
    }

    Testing::TFakeGraph* FGraph = nullptr;
};

TEST_F(HttpClientTest, SendsHeadersAndReturnsStatusHeadersAndBody)
{
    FGraph->Script(R"([{"path": "/a", "status": 201, "headers": {"Retry-After": "7", "X-Two": "first"}, "body": "hello"},
                      {"path": "/moved", "status": 302, "headers": {"Location": "https://graph.test/a"}, "body": ""}])");
    THttpRequest request = Request("GET", "/a?x=1");
    request.UserAgent = "Velmora Test";
    // The quotes in Prefer must arrive unchanged, and X-Empty must arrive with its empty value
    // instead of being dropped.
    request.Headers = {{"Accept", "application/json"}, {"Prefer", "IdType=\"ImmutableId\""}, {"X-Empty", ""}};
    THttpResponse response = ExecuteHttpRequest(request);
    EXPECT_EQ(response.StatusCode, 201);
    EXPECT_EQ(response.StatusText, "Created");
    EXPECT_EQ(response.Body, "hello");
    // Lookup ignores case: the server sent this header as Retry-After.
    EXPECT_EQ(response.Header("retry-after"), "7");
    EXPECT_EQ(response.Header("X-TWO"), "first");
    EXPECT_FALSE(response.HasHeader("X-Missing"));

    // A redirect is answered, not followed.
    response = ExecuteHttpRequest(Request("GET", "/moved"));
    EXPECT_EQ(response.StatusCode, 302);
    EXPECT_EQ(response.Header("Location"), "https://graph.test/a");

    json sent = FGraph->Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["target"], "/a?x=1");
    EXPECT_EQ(sent[0]["host"], "graph.test");
    EXPECT_EQ(sent[0]["headers"]["user-agent"], "Velmora Test");
    EXPECT_EQ(sent[0]["headers"]["accept"], "application/json");
    EXPECT_EQ(sent[0]["headers"]["prefer"], "IdType=\"ImmutableId\"");
    EXPECT_EQ(sent[0]["headers"]["x-empty"], "");
    EXPECT_FALSE(sent[0]["headers"].contains("expect"));
}

TEST_F(HttpClientTest, SendsEachBodyKindWithItsMethod)
{
    Testing::TTempFolder folder;
    // 3,145,745 bytes: the extra 17 leave a short last piece when the file is read in power-of-two
    // blocks.
    std::string fileContent(3 * 1024 * 1024 + 17, 'x');
    // Every 4099th byte gets a letter derived from its offset (4099 % 26 = 17 gives 'r'), so that
    // pieces sent twice or in the wrong order do not all look alike to the digest.
    for (size_t i = 0; i < fileContent.size(); i += 4099)
        fileContent[i] = static_cast<char>('a' + i % 26);
    Testing::WriteFile(folder.File("upload.bin"), fileContent);

    struct TCase {
        std::string Method;
        THttpBody Body;
        std::string ExpectedBody;
    };
    // A body of zero bytes and no body at all both arrive with size 0; only the Kind tells them
    // apart in the checks below. The last case needs the explicit length 3, because a plain
    // literal would end at its leading NUL.
    std::vector<TCase> cases = {
        {"POST", THttpBody::FromBytes("{\"a\":1}"), "{\"a\":1}"},
        {"PATCH", THttpBody::FromBytes("{\"isRead\":true}"), "{\"isRead\":true}"},
        {"POST", THttpBody::FromBytes(""), ""},
        {"DELETE", THttpBody::None(), ""},
        {"GET", THttpBody::None(), ""},
        {"PUT", THttpBody::FromFile(folder.File("upload.bin")), fileContent},
        {"PUT", THttpBody::FromBytes(std::string("\0\x01\xff", 3)), std::string("\0\x01\xff", 3)},
    };
    // One answer per case is queued before the first request, as POST and PUT each occur twice on
    // the same path.
    for (const TCase& c : cases)
        FGraph->Script(json::array({{{"method", c.Method}, {"path", "/body"}, {"status", 204}}}));
    for (const TCase& c : cases) {
        THttpRequest request = Request(c.Method, "/body");
        request.Body = c.Body;
        EXPECT_EQ(ExecuteHttpRequest(request).StatusCode, 204) << c.Method;
    }
    json sent = FGraph->Requests();
    ASSERT_EQ(sent.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // The index separates cases that share a method, such as "POST #0" and "POST #2".
        SCOPED_TRACE(cases[i].Method + " #" + std::to_string(i));
        EXPECT_EQ(sent[i]["method"], cases[i].Method);
        EXPECT_EQ(sent[i]["size"], cases[i].ExpectedBody.size());
        EXPECT_EQ(sent[i]["sha256"], Sha256Hex(cases[i].ExpectedBody));
        // Without a body, Content-Length may be absent or "0". contains() has to come first:
        // indexing a missing key would yield null, which also differs from "0".
        if (cases[i].Body.Kind == hbkNone) {
            EXPECT_FALSE(sent[i]["headers"].contains("content-length") && sent[i]["headers"]["content-length"] != "0");
        }
    }
}

TEST_F(HttpClientTest, StallLimitEndsASilentAnswerButNotASlowOne)
{
    FGraph->Script(R"([{"path": "/stall", "repeat": ["0123456789", 100], "stall": 30},
                      {"path": "/slow", "repeat": ["abcdefghij", 12], "trickle": [10, 0.3]}])");
    THttpRequest stalled = Request("GET", "/stall");
    stalled.ResponseTimeoutMs = 600;
    auto start = TClock::now();
    try {
        ExecuteHttpRequest(stalled);
        FAIL() << "a stalled answer must time out";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Kind, hekTimeout) << e.what();
    }
    // Ended by the limit, long before the server's 30 s silence (how soon after the 600 ms
    // depends on the machine's load).
    EXPECT_LT(MillisecondsSince(start), 30000);

    // Twelve pieces 300 ms apart: about 3.6 s in all, longer than the 2.5 s limit, but never
    // more than 300 ms without a byte (the limit leaves a loaded machine 2.2 s per gap).
    THttpRequest slow = Request("GET", "/slow");
    slow.ResponseTimeoutMs = 2500;
    start = TClock::now();
    THttpResponse response = ExecuteHttpRequest(slow);
    // Twelve pieces have eleven gaps, at least 3.3 s. The bound of 3000 lies above the 2500 ms
    // limit, so passing shows that the limit measures silence and not the whole transfer.
    EXPECT_GE(MillisecondsSince(start), 3000);
    EXPECT_EQ(response.Body.size(), 120u);
}

TEST_F(HttpClientTest, CancelFromAnotherThreadEndsTheTransferPromptly)
{
    FGraph->Script(R"([{"path": "/wait", "delay": 60, "body": "late"}])");
    auto token = std::make_shared<THttpCancelToken>();
    THttpRequest request = Request("GET", "/wait");
    request.CancelToken = token;
    TClock::time_point cancelledAt;
    std::thread canceller([&] {
        // Waiting for the request to arrive makes the cancel hit a transfer in flight, not one
        // that has yet to start.
        FGraph->WaitForRequests(1);  // the server holds the answer for 60 s
        cancelledAt = TClock::now();
        token->Cancel();
    });
    // An EXPECT, since a failing ASSERT would leave the function before join(), and destroying a
    // joinable thread terminates the process.
    EXPECT_THROW(ExecuteHttpRequest(request), EHttpAborted);
    // Taken before join(), so the thread's own ending is not counted. cancelledAt may be read only
    // after join(), which orders the other thread's write before the read.
    const TClock::time_point returnedAt = TClock::now();
    canceller.join();
    // The cancel ended the transfer, not the server's answer (how soon after the cancel
    // depends on the machine's load).
    EXPECT_LT(returnedAt - cancelledAt, std::chrono::seconds(60));

    // A cancelled token stops every later request before anything is sent.
    size_t before = FGraph->Requests().size();
    // The same request is sent again with its token still cancelled; the message text is part of
    // what is checked.
    try {
        ExecuteHttpRequest(request);
        FAIL();
    } catch (const Core::EAbort& e) {
        EXPECT_STREQ(e.what(), "Die HTTP-Anfrage wurde abgebrochen.");
    }
    EXPECT_EQ(FGraph->Requests().size(), before);
}

TEST_F(HttpClientTest, RefusesUnsafeRequestsBeforeSending)
{
    struct TCase {
        const char* Name;
        THttpRequest Request;
    };
    THttpRequest plain = Request("GET", "/a");
    plain.Url = "http://graph.test/a";
    THttpRequest header = Request("GET", "/a");
    // A CR LF inside a value would end this header and begin a second one on the wire.
    header.Headers = {{"X-Injected", "a\r\nAuthorization: Bearer x"}};
    THttpRequest headerName = Request("GET", "/a");
    headerName.Headers = {{"Bad Name", "v"}};
    THttpRequest method = Request("GE T", "/a");
    THttpRequest url = Request("GET", "/a");
    url.Url = "not a url";
    std::vector<TCase> cases = {{"plain http", plain}, {"line break in value", header}, {"space in name", headerName}, {"method", method}, {"url", url}};
    for (const TCase& c : cases)
        EXPECT_THROW(ExecuteHttpRequest(c.Request), Core::EArgumentException) << c.Name;

    THttpRequest missingFile = Request("PUT", "/a");
    missingFile.Body = THttpBody::FromFile("/nonexistent/velmora-upload.bin");
    EXPECT_THROW(ExecuteHttpRequest(missingFile), Core::EFileNotFoundException);
    // Covers all six requests above, the one with the missing file included.
    EXPECT_EQ(FGraph->Requests().size(), 0u);
}

TEST_F(HttpClientTest, VerifiesTheHostAndLimitsTheBody)
{
    // wrong.test reaches the fake, whose certificate does not name it.
    THttpRequest wrongHost;
    wrongHost.Url = "https://wrong.test/a";
    try {
        ExecuteHttpRequest(wrongHost);
        FAIL() << "a certificate for another host must be refused";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Kind, hekTls) << e.what();
    }
    // The handshake fails before any HTTP request is written, so the fake records none.
    EXPECT_EQ(FGraph->Requests().size(), 0u);

    // Two equal answers, one for the refused attempt and one for the attempt that succeeds.
    FGraph->Script(R"([{"path": "/big", "repeat": ["x", 5000]}, {"path": "/big", "repeat": ["x", 5000]}])");
    THttpRequest big = Request("GET", "/big");
    big.MaxResponseBytes = 4096;
    try {
        ExecuteHttpRequest(big);
        FAIL() << "a body above the limit must be refused";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Kind, hekTooLarge) << e.what();
    }
    // The limit is inclusive: 5000 bytes pass at 5000, while 4096 refused the same body.
    big.MaxResponseBytes = 5000;
    EXPECT_EQ(ExecuteHttpRequest(big).Body.size(), 5000u);
}

TEST_F(HttpClientTest, ConnectionFailureIsAConnectError)
{
    uint16_t closed = Testing::FreeLoopbackPort();
    // Sends connections for closed.test on port 443, the https default, to a loopback port with no
    // listener, so the failure comes from connecting and not from name lookup.
    SetHttpConnectTo({"closed.test:443:127.0.0.1:" + std::to_string(closed)});
    THttpRequest request;
    request.Url = "https://closed.test/";
    try {
        ExecuteHttpRequest(request);
        FAIL();
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Kind, hekConnect) << e.what();
    }
    Testing::TFakeGraph::Instance();
}

}
}
