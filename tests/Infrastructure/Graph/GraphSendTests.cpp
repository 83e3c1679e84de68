/*
 * Covers the ways a mail leaves through Graph: as JSON in one sendMail request, as a draft with
 * uploaded chunks when an attachment is large, and as Base64 MIME. GraphSendTest adds a temporary
 * folder for attachment files and calls the client directly. GraphTransportTest builds on it with
 * an account and a token in a memory vault, and sends through TMicrosoftGraphTransport. As the
 * requests are logged in order, the tests check their sequence, headers and content, and also that
 * a refused or cancelled send stops early.
 */
#include "GraphTestSupport.h"

#include "../Net/MemoryVault.h"
#include "../Net/TestPeers.h"
#include "Core/Base64.h"
#include "Infrastructure/Graph/MicrosoftGraphTransport.h"
#include "Infrastructure/Mime/Smime.h"
#include "Infrastructure/Net/OAuth2.h"

#include <openssl/sha.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;

// Only the path is stored and nothing is read here, so a test can name a file that does not exist.
// ContentId is left to the caller, as the inline cases set it themselves.
Domain::TMailAttachment FileAttachment(const std::string& APath, const std::string& AName, bool AInline = false)
{
    Domain::TMailAttachment a;
    a.FileName = AName;
    a.ContentType = "application/octet-stream";
    a.LocalPath = APath;
    a.IsInline = AInline;
    return a;
}

// Fills both bodies so that tests can see which one is picked, and sets no sender. The recipient
// has a display name, of which the JSON is expected to keep only the address.
Domain::TMailMessage SimpleMessage()
{
    Domain::TMailMessage m;
    m.Subject = "Bericht";
    m.BodyKind = Domain::mbkHtml;
    m.BodyHtml = "<p>Hallo</p>";
    m.BodyText = "Hallo";
    m.ToAddresses = "Bob <bob@contoso.test>";
    return m;
}

// A file of ASize bytes whose content depends on the position (so misplaced chunks show).
void WritePatternFile(const std::string& APath, size_t ASize)
{
    std::string data(ASize, '\0');
    // Without i / 4096 the text would repeat every 26 bytes. The term shifts it by one letter per
    // 4096-byte block: i = 1 gives 'H', and i = 4096 gives (28672 + 1) % 26 = 21, which is 'V'.
    for (size_t i = 0; i < ASize; ++i)
        data[i] = static_cast<char>('A' + (i * 7 + i / 4096) % 26);
    Testing::WriteFile(APath, data);
}

// CR LF as the JSON writer escapes it.
std::string Escaped(const std::string& AText)
{
    // Only CR and LF are replaced. That is enough for wrapped Base64, which contains no quotes or
    // backslashes.
    std::string out;
    for (char c : AText)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Returns lower-case hex, because the result is compared as text with the digest the fake server
// logs for a chunk.
std::string Sha256Hex(const std::string& AData)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(AData.data()), AData.size(), digest);
    std::string text;
    for (unsigned char c : digest) {
        // High half first: the byte 0xAF gives 'a' and then 'f'.
        text += "0123456789abcdef"[c >> 4];
        text += "0123456789abcdef"[c & 15];
    }
    return text;
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not
// looked up in another one's FFolder.
class GraphSendTest : public Testing::GraphFakeTest {
protected:
    Testing::TTempFolder FFolder;
};

TEST_F(GraphSendTest, SendMailJsonCarriesTheMessageMembersInOrder)
{
    Testing::WriteFile(FFolder.File("a.txt"), std::string(100, 'x'));
    Domain::TMailMessage m = SimpleMessage();
    // The name comes out trimmed, and FromAddress is reduced to the bare address inside the angle
    // brackets.
    m.FromName = "  Anna  ";
    m.FromAddress = "Anna <anna@contoso.test>";
    m.CcAddresses = "c@contoso.test, d@contoso.test";
    m.Priority = Domain::mpHigh;
    m.RequestReadReceipt = true;
    Domain::TMailAttachment attachment = FileAttachment(FFolder.File("a.txt"), "Notiz ä.txt", true);
    attachment.ContentId = "cid-1";
    std::string body = TMicrosoftGraphClient::BuildSendMailJson(m, {attachment});
    // 100 bytes make 136 Base64 characters, more than one line of 76, so the text has a line
    // break. The next check makes sure of that, as otherwise the escaping of CR LF inside
    // contentBytes would go untested.
    std::string base64 = Core::Base64Encode(std::string(100, 'x'), 76);
    EXPECT_NE(base64.find("\r\n"), std::string::npos);
    EXPECT_EQ(body,
        "{\"message\":{\"subject\":\"Bericht\",\"body\":{\"contentType\":\"HTML\",\"content\":\"<p>Hallo</p>\"},"
        "\"from\":{\"emailAddress\":{\"name\":\"Anna\",\"address\":\"anna@contoso.test\"}},"
        "\"toRecipients\":[{\"emailAddress\":{\"address\":\"bob@contoso.test\"}}],"
        "\"ccRecipients\":[{\"emailAddress\":{\"address\":\"c@contoso.test\"}},{\"emailAddress\":{\"address\":\"d@contoso.test\"}}],"
        "\"bccRecipients\":[],\"importance\":\"high\",\"isReadReceiptRequested\":true,\"isDeliveryReceiptRequested\":false,"
        "\"attachments\":[{\"@odata.type\":\"#microsoft.graph.fileAttachment\",\"name\":\"Notiz \\u00E4.txt\","
        "\"contentType\":\"application/octet-stream\",\"contentBytes\":\""
            + Escaped(base64)
            + "\",\"isInline\":true,\"contentId\":\"cid-1\"}]},\"saveToSentItems\":true}");

    // No sender address: no "from"; an empty HTML body goes as text.
    Domain::TMailMessage plain = SimpleMessage();
    // BodyKind is still mbkHtml, so it is the blank content that makes the client fall back to
    // BodyText.
    plain.BodyHtml = "  ";
    plain.FromName = "Anna";
    json parsed = json::parse(TMicrosoftGraphClient::BuildSendMailJson(plain, {}));
    EXPECT_FALSE(parsed["message"].contains("from"));
    EXPECT_EQ(parsed["message"]["body"], json({{"contentType", "Text"}, {"content", "Hallo"}}));
    EXPECT_EQ(parsed["message"]["importance"], "normal");
}

// The refusals come first and share one check that nothing was sent; the accepted message follows
// with its own script.
TEST_F(GraphSendTest, RecipientsSizesAndMissingFilesAreCheckedBeforeSending)
{
    TMicrosoftGraphClient client("tok", "");
    Domain::TMailMessage none = SimpleMessage();
    none.ToAddresses = " ";
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.SendMessage(none, {}); }), "Für die Microsoft-365-Nachricht fehlt ein Empfänger.");

    // Sparse files: sizes without writing the bytes.
    Testing::WriteFile(FFolder.File("small.bin"), "abc");
    // 150 MB is counted as 150 * 1024 * 1024 = 157286400 bytes; over.bin is one byte larger.
    for (auto [name, size] : std::vector<std::pair<std::string, uintmax_t>> {{"limit.bin", 157286400}, {"over.bin", 157286401}}) {
        // resize_file works only on an existing file, so an empty one is written first.
        Testing::WriteFile(FFolder.File(name), "");
        std::filesystem::resize_file(FFolder.File(name), size);
    }
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] {
        // The oversized file is second in the list, so checking only the first attachment would
        // not be enough.
        client.SendMessage(SimpleMessage(), {FileAttachment(FFolder.File("small.bin"), "small.bin"), FileAttachment(FFolder.File("over.bin"), "over.bin")});
    }),
        "Die Anlage \"over.bin\" überschreitet das Microsoft-365-Limit von 150 MB.");
    // A missing file fails the send instead of being left out.
    EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>(
                  [&] { client.SendMessage(SimpleMessage(), {FileAttachment(FFolder.File("gone.pdf"), "gone.pdf")}); }),
        "Die Anlagendatei für gone.pdf wurde nicht gefunden: " + FFolder.File("gone.pdf"));
    // BuildSendMailJson puts the file's bytes into the JSON and therefore has its own, lower
    // limit: a file of exactly 150 MB gets the 3 MB message here.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>(
                  [&] { TMicrosoftGraphClient::BuildSendMailJson(SimpleMessage(), {FileAttachment(FFolder.File("limit.bin"), "limit.bin")}); }),
        "Die Anlage \"limit.bin\" ist größer als 3 MB. Große Microsoft-365-Anlagen benötigen einen Uploadvorgang.");
    // The checks have to run before the first request, or a refused message could leave a draft
    // behind.
    EXPECT_TRUE(Requests().empty());

    // Only Bcc recipients are enough.
    Script(R"([{"method": "POST", "path": "/v1.0/me/sendMail", "status": 202}])");
    Domain::TMailMessage bccOnly = SimpleMessage();
    bccOnly.ToAddresses = "";
    bccOnly.BccAddresses = "hidden@contoso.test";
    client.SendMessage(bccOnly, {});
    ASSERT_EQ(Requests().size(), 1u);
}

TEST_F(GraphSendTest, SmallAttachmentsGoInsideSendMail)
{
    // One byte below 3 MB (3145728), the largest size that still travels inside sendMail.
    // UploadSessionRefusals uses 3145728 itself for the upload path.
    WritePatternFile(FFolder.File("max.bin"), 3145727);
    Script(R"([{"method": "POST", "path": "/v1.0/me/sendMail", "status": 202}])");
    TMicrosoftGraphClient client("tok", "");
    client.SendMessage(SimpleMessage(), {FileAttachment(FFolder.File("max.bin"), "max.bin")});
    json sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["path"], "/v1.0/me/sendMail");
    // Base64 turns 3 bytes into 4, so a body longer than 4194302 bytes must hold the whole file.
    EXPECT_GT(sent[0]["size"].get<size_t>(), 3145727u * 4 / 3);
}

TEST_F(GraphSendTest, LargeAttachmentGoesThroughADraftAndExactChunks)
{
    // 10000000 bytes are three chunks of 3276800 and a rest of 169600, so both full chunks and a
    // short last one occur.
    WritePatternFile(FFolder.File("big.bin"), 10000000);
    Testing::WriteFile(FFolder.File("small.txt"), "klein");
    json final = {{"id", "att-big"}};
    // The draft id contains a space, which must appear as %20 in each later path. The single
    // "upload" entry answers all the PUT requests of the session.
    Script(json::array({
        {{"method", "POST"}, {"path", "/v1.0/me/messages"}, {"status", 201}, {"json", {{"id", "draft 1"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/draft%201/attachments"}, {"status", 201}, {"body", "{}"}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/draft%201/attachments/createUploadSession"},
            {"json", {{"uploadUrl", "https://outlook.test/api/upload/session-1?authtoken=abc"}}}},
        {{"method", "PUT"}, {"path", "/api/upload/session-1"}, {"upload", {{"size", 10000000}, {"chunk", 3276800}, {"final", final}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/draft%201/send"}, {"status", 202}},
    }));
    TMicrosoftGraphClient client("tok", "");
    Domain::TMailMessage message = SimpleMessage();
    Domain::TMailAttachment big = FileAttachment(FFolder.File("big.bin"), "big.bin", true);
    big.ContentId = "img1";
    big.ContentType = "image/png";
    // One large attachment moves the whole message to the draft path. The small one is then added
    // to the draft by a plain POST instead of being put into the message JSON.
    client.SendMessage(message, {FileAttachment(FFolder.File("small.txt"), "small.txt"), big});

    json sent = Requests();
    std::vector<std::string> paths;
    for (const json& r : sent)
        paths.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
    // The order matters: "send" may come only after the last chunk, since the draft leaves with
    // whatever is attached at that moment.
    EXPECT_EQ(paths, (std::vector<std::string> {"POST /v1.0/me/messages", "POST /v1.0/me/messages/draft%201/attachments",
                         "POST /v1.0/me/messages/draft%201/attachments/createUploadSession", "PUT /api/upload/session-1", "PUT /api/upload/session-1",
                         "PUT /api/upload/session-1", "PUT /api/upload/session-1", "POST /v1.0/me/messages/draft%201/send"}));
    // The draft is the message object without attachments.
    json draft = json::parse(sent[0]["body"].get<std::string>());
    EXPECT_EQ(draft["subject"], "Bericht");
    EXPECT_EQ(draft["attachments"], json::array());
    EXPECT_FALSE(draft.contains("saveToSentItems"));
    // Both sides are parsed JSON, so member order does not count here. The inline flag and content
    // id have to be in the session request, because the chunks carry only bytes.
    EXPECT_EQ(json::parse(sent[2]["body"].get<std::string>()),
        json({{"AttachmentItem", {{"attachmentType", "file"}, {"name", "big.bin"}, {"size", 10000000}, {"contentType", "image/png"}, {"isInline", true},
                                     {"contentId", "img1"}}}}));
    const char* ranges[] = {"bytes 0-3276799/10000000", "bytes 3276800-6553599/10000000", "bytes 6553600-9830399/10000000",
        "bytes 9830400-9999999/10000000"};
    std::string file = Testing::ReadFile(FFolder.File("big.bin"));
    // The chunks start at sent[3], after draft, small attachment and session. For i = 3 the offset
    // is 9830400, and min picks the remaining 169600 bytes over a full chunk.
    for (int i = 0; i < 4; ++i) {
        const json& chunk = sent[3 + i];
        EXPECT_EQ(chunk["headers"]["content-range"], ranges[i]);
        // The upload URL brings its own authtoken in the query, so the account's bearer token must
        // not be sent to that address.
        EXPECT_FALSE(chunk["headers"].contains("authorization"));
        EXPECT_EQ(chunk["headers"]["content-type"], "application/octet-stream");
        EXPECT_EQ(chunk["target"], "/api/upload/session-1?authtoken=abc");
        size_t offset = static_cast<size_t>(i) * 3276800;
        std::string expected = file.substr(offset, std::min<size_t>(3276800, file.size() - offset));
        EXPECT_EQ(chunk["size"], expected.size());
        // Size and range alone would also match for the wrong bytes; the digest shows that each
        // chunk was read from its own offset.
        EXPECT_EQ(chunk["sha256"], Sha256Hex(expected));
    }
}

// The draft a message with a large attachment goes through is made once: its POST's
// answer lost (on a connection used before), the client finds the draft by its mark and
// sends that one; no second draft is made.
TEST_F(GraphSendTest, ADraftWhoseCreationAnswerIsLostIsFoundByItsMarkAndSentOnce)
{
    WritePatternFile(FFolder.File("big.bin"), 4000000);
    json final = {{"id", "att-big"}};
    // The first POST is received but its answer is dropped. The second entry would answer a
    // repeated POST with the id "draft twice", for which no further path is scripted. The third
    // answers the search for the mark with the created draft as d1.
    Script(json::array({
        {{"method", "POST"}, {"path", "/v1.0/me/messages"}, {"drop", true}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages"}, {"status", 201}, {"json", {{"id", "draft twice"}}}},
        {{"path", "/v1.0/me/messages"}, {"query", "VelmoraCreationId"}, {"created", {"/v1.0/me/messages", "d1"}}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/d1/attachments/createUploadSession"},
            {"json", {{"uploadUrl", "https://outlook.test/api/upload/session-2?authtoken=abc"}}}},
        {{"method", "PUT"}, {"path", "/api/upload/session-2"}, {"upload", {{"size", 4000000}, {"chunk", 3276800}, {"final", final}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/d1/send"}, {"status", 202}},
    }));
    TMicrosoftGraphClient client("tok", "");
    // A request before, so that the POST goes on a connection libcurl reuses.
    EXPECT_EQ(client.GetContactPhoto("k0"), "");
    ASSERT_NO_THROW(client.SendMessage(SimpleMessage(), {FileAttachment(FFolder.File("big.bin"), "big.bin")}));
    std::vector<std::string> paths;
    // Only POST requests are collected, which leaves out the photo request, the search and the
    // chunks. A repeated creation would then stand out as a second /v1.0/me/messages.
    for (const json& r : Requests())
        if (r["method"] == "POST")
            paths.push_back(r["path"].get<std::string>());
    EXPECT_EQ(paths, (std::vector<std::string> {"/v1.0/me/messages", "/v1.0/me/messages/d1/attachments/createUploadSession",
                         "/v1.0/me/messages/d1/send"}));
}

TEST_F(GraphSendTest, UploadSessionRefusals)
{
    // Exactly 3 MB, the smallest size the upload session takes.
    WritePatternFile(FFolder.File("big.bin"), 3145728);
    Testing::WriteFile(FFolder.File("small.bin"), "abc");
    TMicrosoftGraphClient client("tok", "");
    // Called directly, the upload refuses a file below its range. The error names the attachment's
    // FileName, s.bin, and not the file on disk.
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] { client.UploadDraftAttachment("d", FileAttachment(FFolder.File("small.bin"), "s.bin")); }),
        "Die Microsoft-365-Anlage \"s.bin\" muss zwischen 3 MB und 150 MB groß sein.");
    struct TCase {
        json Answer;
        const char* Error;
    };
    // The rows are a foreign host, plain http on a host that is otherwise accepted, a blank URL
    // and an answer that is no object. The first two are told apart from the others by their error
    // text.
    std::vector<TCase> cases = {
        {{{"uploadUrl", "https://other.test/upload"}}, "Microsoft Graph lieferte eine unzulässige URL für den Anlagen-Upload."},
        {{{"uploadUrl", "http://outlook.test/upload"}}, "Microsoft Graph lieferte eine unzulässige URL für den Anlagen-Upload."},
        {{{"uploadUrl", " "}}, "Microsoft Graph lieferte keine URL für den Anlagen-Upload."},
        {json::array(), "Microsoft Graph lieferte keine URL für den Anlagen-Upload."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer.dump());
        FGraph->Reset();
        Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/messages/d/attachments/createUploadSession"}, {"json", c.Answer}}}));
        EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.UploadDraftAttachment("d", FileAttachment(FFolder.File("big.bin"), "b.bin")); }), c.Error);
        // Only the session request was made: the URL is checked before any byte of the file goes
        // out.
        EXPECT_EQ(Requests().size(), 1u);
    }
    // A refused chunk is not repeated.
    FGraph->Reset();
    // With "times" 0 the 503 would be given as often as asked, so the count of two requests below
    // proves that the chunk was tried once.
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/messages/d/attachments/createUploadSession"}, {"json", {{"uploadUrl", "https://exchange.test/up"}}}},
        {{"method", "PUT"}, {"path", "/up"}, {"status", 503}, {"times", 0}, {"json", {{"error", {{"message", "later"}}}}}}}));
    EXPECT_EQ(ErrorOf([&] { client.UploadDraftAttachment("d", FileAttachment(FFolder.File("big.bin"), "b.bin")); }),
        "Microsoft-365-Anlagen-Upload antwortete mit HTTP 503: later");
    EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(GraphSendTest, MimeGoesToTheSignedInUsersSendMail)
{
    // The first answer is for the shared client, the second for the signed-in user's own; both
    // clients post to /v1.0/me.
    Script(R"([{"method": "POST", "path": "/v1.0/me/sendMail", "status": 202},
               {"method": "POST", "path": "/v1.0/me/sendMail", "status": 400, "body": "{\"error\":{\"message\":\"Invalid MIME\"}}"}])");
    TMicrosoftGraphClient client("tok", "");
    auto shared = client.CreateForMailbox("shared@contoso.test");
    std::string mime = "From: a@contoso.test\r\nTo: b@contoso.test\r\nSubject: S\r\n\r\n" + std::string(200, 'x') + "\r\n";
    shared->SendMimeMessage(mime);
    EXPECT_EQ(ErrorOf([&] { client.SendMimeMessage(mime); }), "Microsoft Graph antwortete beim MIME-Versand mit HTTP 400: Invalid MIME");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.SendMimeMessage(""); }), "Die Microsoft-365-MIME-Nachricht ist leer.");
    // The last call above is refused before a request is made, so the log holds two entries for
    // three calls.
    json sent = Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["headers"]["content-type"], "text/plain");
    EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer tok");
    EXPECT_FALSE(sent[0]["headers"].contains("prefer"));
    // The body is Base64 of the whole message, hence the text/plain type above. Decoding must give
    // back the same bytes, line ends included.
    EXPECT_EQ(Core::Base64Decode(sent[0]["body"].get<std::string>()), mime);
}

TEST_F(GraphSendTest, TestConnectionNeedsAProfileAndTheInbox)
{
    // Three answers for two calls: the first call reads the profile and then the inbox, the second
    // stops at the blank display name and never asks for the inbox.
    Script(R"([{"path": "/v1.0/me", "body": "{\"displayName\":\"Anna\"}"}, {"path": "/v1.0/me/mailFolders/inbox", "body": "{\"id\":\"I\"}"},
               {"path": "/v1.0/me", "body": "{\"displayName\":\" \"}"}])");
    TMicrosoftGraphClient client("tok", "");
    client.TestConnection();
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.TestConnection(); }), "Microsoft Graph lieferte kein gültiges Benutzerprofil.");
    EXPECT_EQ(Requests().size(), 3u);
}

class GraphTransportTest : public GraphSendTest {
protected:
    void SetUp() override
    {
        GraphSendTest::SetUp();
        // A skip in the base SetUp only returns from that function, so the rest has to be left out
        // here as well.
        if (IsSkipped())
            return;
        FVault = std::make_shared<Testing::TMemoryVault>();
        FAccount.Provider = "OFFICE365";
        // The token goes into the vault, and the returned settings belong to it; the tests pass
        // both to the transport together.
        FSettings = Testing::StoreGraphToken(FVault, "velmora-account:graph", "graph-token");
    }

    // Shared ownership lets a test keep using the vault it gave to a transport, and hand the same
    // one to the certificate store.
    std::shared_ptr<Testing::TMemoryVault> FVault;
    Domain::TMailAccount FAccount;
    Domain::TMailAccountSettings FSettings;
};

TEST_F(GraphTransportTest, SendsWithTheStoredTokenAndRefusesOtherProviders)
{
    Script(R"([{"method": "POST", "path": "/v1.0/me/sendMail", "status": 202}])");
    TMicrosoftGraphTransport transport(FAccount, FSettings, FVault);
    transport.Send(SimpleMessage(), {});
    json sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer graph-token");

    Domain::TMailAccount exchange = FAccount;
    exchange.Provider = "exchange";
    // The constructor accepts the foreign provider; the refusal comes only with Send.
    TMicrosoftGraphTransport other(exchange, FSettings, FVault);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { other.Send(SimpleMessage(), {}); }), "Das Konto ist kein Microsoft-365-Konto.");
    // A missing vault, in contrast, is refused by the constructor itself, with the parameter's
    // name as the error text.
    EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([&] { TMicrosoftGraphTransport(FAccount, FSettings, nullptr); }), "ACredentials");
}

TEST_F(GraphTransportTest, CancelBeforeOrDuringASend)
{
    TMicrosoftGraphTransport early(FAccount, FSettings, FVault);
    // A cancel given before Send is not forgotten: the following Send ends with EAbort and makes
    // no request.
    early.Cancel();
    EXPECT_EQ(ErrorOf<Core::EAbort>([&] { early.Send(SimpleMessage(), {}); }), "Die Microsoft-Graph-Anfrage wurde abgebrochen.");
    EXPECT_TRUE(Requests().empty());

    // 7000000 bytes need three chunks, so the cancel during the first one leaves work that must
    // not be done any more.
    WritePatternFile(FFolder.File("big.bin"), 7000000);
    Script(json::array({
        {{"method", "POST"}, {"path", "/v1.0/me/messages"}, {"status", 201}, {"json", {{"id", "d2"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/d2/attachments/createUploadSession"}, {"json", {{"uploadUrl", "https://outlook.test/up2"}}}},
        {{"method", "PUT"}, {"path", "/up2"}, {"delay", 60}, {"upload", {{"size", 7000000}, {"chunk", 3276800}}}},
    }));
    TMicrosoftGraphTransport transport(FAccount, FSettings, FVault);
    // Written by the canceller thread and read here only after join(), which orders the two
    // accesses without a lock.
    std::chrono::steady_clock::time_point cancelledAt;
    std::thread canceller([&] {
        WaitForRequests(3);  // the first chunk is in flight, its answer held for 60 s
        cancelledAt = std::chrono::steady_clock::now();
        transport.Cancel();
    });
    // An EXPECT and not an ASSERT: a fatal failure would leave the function before join(), and
    // destroying a joinable std::thread ends the whole program.
    EXPECT_THROW(transport.Send(SimpleMessage(), {FileAttachment(FFolder.File("big.bin"), "big.bin")}), Core::EAbort);
    // Taken before join(), so that waiting for the other thread does not count as time spent in
    // Send.
    const std::chrono::steady_clock::time_point returnedAt = std::chrono::steady_clock::now();
    canceller.join();
    // The cancel ended the upload, not the server's answer (how soon after the cancel
    // depends on the machine's load).
    EXPECT_LT(returnedAt - cancelledAt, std::chrono::seconds(60));
    json sent = Requests();
    ASSERT_EQ(sent.size(), 3u);  // draft, session, the first chunk; never "send"
    EXPECT_EQ(sent[2]["method"], "PUT");
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A signed message goes through the MIME path: Base64 MIME that openssl cms verifies.
TEST_F(GraphTransportTest, SignedMessageIsPostedAsVerifiableMime)
{
    // The check at the end runs the openssl program, so without it the test is skipped and not
    // failed.
    if (!Testing::ProgramExists("openssl"))
        GTEST_SKIP() << "openssl is not installed";
    Testing::TTestPki pki(FFolder.Path());
    std::string root = FFolder.File("certificates");
    // The store gets one folder each for own certificates, other people's and authorities. Here
    // only the sender's P12 file and the test CA are put in; "others" stays empty.
    for (const char* sub : {"/personal", "/others", "/authorities"})
        std::filesystem::create_directories(root + sub);
    std::filesystem::copy_file(pki.CaFile(), root + "/authorities/ca.pem");
    Testing::TCertificateRequest request;
    request.IsServer = false;
    request.CommonName = request.Email = "anna@contoso.test";
    request.P12Password = "secret";
    Testing::TTestIdentity sender = pki.Issue("sender", request);
    std::filesystem::copy_file(sender.P12File, root + "/personal/sender.p12");
    // The key is built from the file name in the personal folder, so it has to match the name used
    // in the copy above, and the secret has to equal P12Password.
    FVault->StoreSecret(TSmimeCertificateStore::PasswordKey("sender.p12"), "secret");
    FAccount.EmailAddress = "anna@contoso.test";
    FAccount.DisplayName = "Anna";

    Script(R"([{"method": "POST", "path": "/v1.0/me/sendMail", "status": 202}])");
    // The certificate store shares the transport's vault, where the P12 password was just stored.
    TMicrosoftGraphTransport transport(FAccount, FSettings, FVault, std::make_shared<TSmimeCertificateStore>(root, FVault));
    Domain::TMailMessage message = SimpleMessage();
    // The same address as in the certificate request and in the account.
    message.FromAddress = "anna@contoso.test";
    message.BodyKind = Domain::mbkPlainText;
    message.BodyText = "Signierter Inhalt\n";
    // The security mode is what moves Send from the JSON form to the MIME form; the message is
    // otherwise an ordinary one.
    message.SecurityMode = Domain::msmSign;
    transport.Send(message, {});

    json sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["headers"]["content-type"], "text/plain");
    std::string mime = Core::Base64Decode(sent[0]["body"].get<std::string>());
    // Checked before openssl runs, so that a message sent unsigned is told apart from one with a
    // bad signature.
    EXPECT_NE(mime.find("smime-type=signed-data"), std::string::npos);
    Testing::WriteFile(FFolder.File("signed.eml"), mime);
    std::string output;
    // Exit code 0 means that the signature matches the content and that the signer's certificate
    // leads to the test CA. The program's output is added to the failure message, as the code
    // alone says little.
    EXPECT_EQ(Testing::RunProgram({"openssl", "cms", "-verify", "-CAfile", pki.CaFile(), "-in", FFolder.File("signed.eml"), "-out", FFolder.File("content.txt")},
                  &output),
        0)
        << output;
    // openssl wrote the content it verified to this file, so finding the text here shows that the
    // signature covers the message body.
    EXPECT_NE(Testing::ReadFile(FFolder.File("content.txt")).find("Signierter Inhalt"), std::string::npos);
}

}
}
