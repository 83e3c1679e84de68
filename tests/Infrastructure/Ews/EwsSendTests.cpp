// Sending through Exchange: the client's send operations and the Exchange transport
// against the scripted EWS server, which keeps drafts and sent messages and checks the
// drafts' change keys.

#include "Core/Base64.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/ExchangeTransport.h"
#include "Infrastructure/Mime/Smime.h"
#include "Infrastructure/Net/Tls.h"
#include "../Net/MemoryVault.h"
#include "FakeEws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;

// Base for the tests that send through the client. One fake server is shared by all of them and
// emptied before each test, so no test may count on mail left by another. Files a test attaches go
// to a folder of its own.
class EwsSendTest : public ::testing::Test {
protected:
    // The start check has to come first, since every later call talks to the server. When it
    // fails, googletest skips the test body but still runs TearDown, which for that reason does
    // not touch Fake.
    void SetUp() override
    {
        Fake = &SharedFakeEws();
        ASSERT_TRUE(Fake->Started) << Testing::ReadFile(Fake->Folder.File("ews.log"));
        // This setting is global to the program, not to a client, and must be in place before a
        // test makes its first HTTPS request.
        SetTlsProgramFolder(Fake->Folder.Path());
        Fake->Control("/__reset");
    }
    void TearDown() override
    {
        // Both settings are cleared here and not at the end of a test body, because a failed
        // ASSERT leaves the body early. The connect rule is set by one test alone, but it would
        // redirect the requests of those after it.
        SetTlsProgramFolder({});
        SetHttpConnectTo({});
    }
    std::string Url() const { return Fake->Url(); }
    // Writes the content to disk and returns the full path, ready to be used as an attachment's
    // LocalPath.
    std::string File(const std::string& AName, const std::string& AContent)
    {
        std::string path = FFolder.File(AName);
        Testing::WriteFile(path, AContent);
        return path;
    }
    // The smallest message that can be sent: one recipient, a subject and plain text. Tests change
    // a copy of it, so whatever they assert beyond these fields comes from their own change.
    static Domain::TMailMessage Simple()
    {
        Domain::TMailMessage message;
        message.ToAddresses = "Bea <bea@example.test>";
        message.Subject = "Hallo";
        message.BodyKind = Domain::mbkPlainText;
        message.BodyText = "Text";
        return message;
    }

    TFakeEws* Fake = nullptr;
    Testing::TTempFolder FFolder;
};

// Throws when the value is not an array of strings, so a field missing from the server's record
// fails the test and does not pass as an empty list.
std::vector<std::string> Strings(const json& AList)
{
    return AList.get<std::vector<std::string>>();
}

TEST_F(EwsSendTest, DirectSendWritesEveryFieldInSchemaOrder)
{
    Domain::TMailMessage message;
    // Covers the address forms a user may enter: a display name with brackets, a mailto prefix
    // and, in the Bcc field, a quoted name with a comma that must not split the address in two.
    message.ToAddresses = "Bea <bea@example.test>, mailto:carl@example.test";
    message.CcAddresses = "dora@example.test";
    message.BccAddresses = "\"Eva, E.\" <eva@example.test>";
    message.FromAddress = "Anna <anna@example.test>";
    message.ReplyToAddress = "antwort@example.test";
    message.Subject = "Zahlen & <Fakten>";
    message.BodyKind = Domain::mbkHtml;
    message.BodyHtml = "<p>Grüße</p>";
    // Set so that a mix-up shows: with an HTML body kind and a filled BodyHtml this text must not
    // appear in the request.
    message.BodyText = "unused";
    message.Priority = Domain::mpHigh;
    message.RequestReadReceipt = true;
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // With no attachments a single CreateItem both creates and sends the message, so the log holds
    // one operation.
    client.SendMessage(Url(), message, {});

    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"CreateItem"}));
    json sent = Fake->Control("/__sent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["subject"], "Zahlen & <Fakten>");
    EXPECT_EQ(sent[0]["bodyType"], "HTML");
    EXPECT_EQ(sent[0]["body"], "<p>Grüße</p>");
    EXPECT_EQ(sent[0]["importance"], "High");
    EXPECT_EQ(Strings(sent[0]["to"]), (std::vector<std::string> {"bea@example.test", "carl@example.test"}));
    EXPECT_EQ(Strings(sent[0]["cc"]), (std::vector<std::string> {"dora@example.test"}));
    EXPECT_EQ(Strings(sent[0]["bcc"]), (std::vector<std::string> {"eva@example.test"}));
    EXPECT_EQ(Strings(sent[0]["from"]), (std::vector<std::string> {"anna@example.test"}));
    EXPECT_EQ(Strings(sent[0]["replyTo"]), (std::vector<std::string> {"antwort@example.test"}));
    EXPECT_EQ(sent[0]["readReceipt"], "true");
    // The request for a read receipt must not switch on the delivery receipt; the element is still
    // written, with the value false.
    EXPECT_EQ(sent[0]["deliveryReceipt"], "false");
    EXPECT_EQ(sent[0]["savedTo"], "sentitems");
    // Exchange rejects item properties out of schema order.
    std::string body = Fake->Log()[0]["body"];
    EXPECT_NE(body.find("<m:CreateItem MessageDisposition=\"SendAndSaveCopy\">"), std::string::npos);
    // Walks the expected order and demands that every tag starts behind the one before it. The
    // search begins at the front of the body each time, so an element placed too early is found at
    // its wrong position and fails the comparison.
    size_t last = 0;
    for (const char* element : {"<t:Subject>", "<t:Body ", "<t:Importance>", "<t:ToRecipients>", "<t:CcRecipients>", "<t:BccRecipients>",
             "<t:IsReadReceiptRequested>", "<t:IsDeliveryReceiptRequested>", "<t:From>", "<t:ReplyTo>"}) {
        size_t at = body.find(element);
        // The presence check has to stop the test: npos is the largest size_t, so a missing
        // element would satisfy the comparison and then spoil it for all the others.
        ASSERT_NE(at, std::string::npos) << element;
        EXPECT_GT(at, last) << element;
        last = at;
    }
}

TEST_F(EwsSendTest, BodyChoiceRecipientsAndImportance)
{
    // Each case starts from Simple, applies Change and lists what the server should have recorded.
    struct TCase {
        const char* Name;
        std::function<void(Domain::TMailMessage&)> Change;
        const char* BodyType;
        const char* Body;
        const char* Importance;
        bool HasTo;
    };
    // The first case sets an HTML kind with nothing but white space in it, so the plain text is
    // sent and the body type follows the text, not the kind. In the second the To list stays empty
    // and the Bcc address alone makes the message valid.
    const TCase cases[] = {
        {"blank HTML falls back to text", [](auto& m) { m.BodyKind = Domain::mbkHtml; m.BodyHtml = "  \n"; }, "Text", "Text", "Normal", true},
        {"only Bcc is enough", [](auto& m) { m.ToAddresses.clear(); m.BccAddresses = "geheim@example.test"; }, "Text", "Text", "Normal", false},
        {"low priority", [](auto& m) { m.Priority = Domain::mpLow; }, "Text", "Text", "Low", true},
    };
    TExchangeEwsClient client("anna@example.test", "", "pw");
    for (const TCase& item : cases) {
        // Without this reset the mail of the previous case would still be counted, and the first
        // log entry would belong to that case.
        Fake->Control("/__reset");
        Domain::TMailMessage message = Simple();
        item.Change(message);
        client.SendMessage(Url(), message, {});
        json sent = Fake->Control("/__sent");
        ASSERT_EQ(sent.size(), 1u) << item.Name;
        EXPECT_EQ(sent[0]["bodyType"], item.BodyType) << item.Name;
        EXPECT_EQ(sent[0]["body"], item.Body) << item.Name;
        EXPECT_EQ(sent[0]["importance"], item.Importance) << item.Name;
        // The server reports a missing recipient element as an empty list, so this compares
        // emptiness and not the addresses.
        EXPECT_EQ(sent[0]["to"].empty(), !item.HasTo) << item.Name;
        // A field without an address leaves its element out.
        EXPECT_EQ(std::string(Fake->Log()[0]["body"]).find("<t:ReplyTo>"), std::string::npos) << item.Name;
    }
    Fake->Control("/__reset");
    Domain::TMailMessage none = Simple();
    // Blanks count as no address. The empty log afterwards shows that the check runs before
    // anything is sent.
    none.ToAddresses = "  ";
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.SendMessage(Url(), none, {}); }), "Für die Exchange-Nachricht fehlt ein Empfänger.");
    EXPECT_TRUE(Fake->Log().empty());
}

TEST_F(EwsSendTest, DraftRoadCarriesAllAttachmentsAndFollowsTheChangeKey)
{
    // The length is given because the text starts with a zero byte, at which a plain literal would
    // end. With the 200 letters the file has 205 bytes, or 276 Base64 characters, enough for more
    // than three lines.
    std::string binary("\x00\x01\xFF\r\n", 5);
    binary += std::string(200, 'x');
    Domain::TMailAttachment file;
    file.FileName = "Bericht <1>.bin";
    file.ContentType = "application/octet-stream";
    file.LocalPath = File("bericht.bin", binary);
    Domain::TMailAttachment image;
    // The second attachment is an inline image with a content id, the kind an HTML body refers to.
    // It differs from the first in both fields, which are compared separately below.
    image.FileName = "logo.png";
    image.ContentType = "image/png";
    image.ContentId = "logo@velmora";
    image.IsInline = true;
    image.LocalPath = File("logo.png", "PNG");
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // Attachments switch the client to three steps: save a draft, attach the files, send the
    // draft. Both files travel in one CreateAttachment request.
    client.SendMessage(Url(), Simple(), {file, image});

    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"CreateItem", "CreateAttachment", "SendItem"}));
    json log = Fake->Log();
    EXPECT_NE(std::string(log[0]["body"]).find("MessageDisposition=\"SaveOnly\""), std::string::npos);
    EXPECT_NE(std::string(log[0]["body"]).find("<t:DistinguishedFolderId Id=\"drafts\" />"), std::string::npos);
    // Base64 content is broken into lines of 76 characters.
    std::string attach = log[1]["body"];
    size_t content = attach.find("<t:Content>");
    ASSERT_NE(content, std::string::npos);
    // The opening tag is 11 characters long, so the line break is expected right after the first
    // 76 characters of content.
    EXPECT_EQ(attach.substr(content + 11 + 76, 2), "\r\n");
    // The fake raises the draft's change key with every attachment, as Exchange does; SendItem
    // succeeds only with the key of the last one.
    EXPECT_NE(std::string(log[2]["body"]).find("ChangeKey=\"ck-3\""), std::string::npos);
    // The draft itself was saved in drafts; the sent copy has to be asked for again in this
    // request.
    EXPECT_NE(std::string(log[2]["body"]).find("SaveItemToFolder=\"true\""), std::string::npos);
    json sent = Fake->Control("/__sent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["savedTo"], "sentitems");
    ASSERT_EQ(sent[0]["attachments"].size(), 2u);
    EXPECT_EQ(sent[0]["attachments"][0]["name"], "Bericht <1>.bin");
    EXPECT_EQ(Core::Base64Decode(sent[0]["attachments"][0]["base64"].get<std::string>()), binary);
    // An attachment without a content id must leave the element out and not send an empty one.
    EXPECT_TRUE(sent[0]["attachments"][0]["contentId"].is_null());
    EXPECT_EQ(sent[0]["attachments"][1]["contentId"], "logo@velmora");
    EXPECT_EQ(sent[0]["attachments"][1]["isInline"], "true");
    EXPECT_EQ(sent[0]["attachments"][1]["content"], "PNG");
    // Sending uses up the draft, so none may be left behind.
    EXPECT_TRUE(Fake->Control("/__drafts").empty());
}

TEST_F(EwsSendTest, MissingAttachmentFileFailsBeforeAnyRequest)
{
    Domain::TMailAttachment present;
    // A file that does exist is placed in front of the missing one. A client that checked and
    // uploaded one file after the other would already have made a draft by the time it reached the
    // gap.
    present.FileName = "da.txt";
    present.LocalPath = File("da.txt", "da");
    struct TCase {
        const char* Path;
        const char* Expected;
    };
    // The cases keep a bare pointer into this string, so it must stay alive and unchanged while
    // they are used.
    std::string gone = FFolder.File("weg.txt");
    // The message repeats the path exactly as given: three blanks appear as three blanks after the
    // colon. For the last case the path is known at run time only, so the expected text is null
    // here and put together in the loop.
    const TCase cases[] = {
        {"", "Die Anlagendatei für weg.txt wurde nicht gefunden: "},
        {"   ", "Die Anlagendatei für weg.txt wurde nicht gefunden:    "},
        {gone.c_str(), nullptr},
    };
    TExchangeEwsClient client("anna@example.test", "", "pw");
    for (const TCase& item : cases) {
        Domain::TMailAttachment missing;
        missing.FileName = "weg.txt";
        missing.LocalPath = item.Path;
        std::string expected = item.Expected ? item.Expected : "Die Anlagendatei für weg.txt wurde nicht gefunden: " + gone;
        EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>([&] { client.SendMessage(Url(), Simple(), {present, missing}); }), expected);
    }
    // Neither a sent message nor a stray draft.
    EXPECT_TRUE(Fake->Log().empty());
}

TEST_F(EwsSendTest, DraftRoadFailures)
{
    Domain::TMailAttachment file;
    file.FileName = "a.txt";
    file.LocalPath = File("a.txt", "a");
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // The queued answer replaces the server's own. It reports success with an item id but no
    // change key, and since sending the draft needs both, the client has to give up.
    Fake->Control("/__queue",
        {{"operation", "CreateItem"},
            {"body", "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:CreateItemResponse xmlns:m='urn:m'>"
                     "<m:ResponseCode>NoError</m:ResponseCode><m:Items><t:Message xmlns:t='urn:t'><t:ItemId Id='d1' /></t:Message></m:Items>"
                     "</m:CreateItemResponse></s:Body></s:Envelope>"}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.SendMessage(Url(), Simple(), {file}); }),
        "Exchange lieferte keine Entwurfskennung für die Nachricht.");
    // The client stops at the first step; no attachment is uploaded to a draft it cannot address.
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"CreateItem"}));

    // A failing send leaves the draft on the server and reports the step.
    Fake->Control("/__reset");
    // Here the first two steps are answered as usual and just the last one fails, so the draft
    // with its attachment already exists.
    Fake->Control("/__queue",
        {{"operation", "SendItem"},
            {"body", "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:R xmlns:m='urn:m'>"
                     "<m:MessageText>Kontingent erschöpft</m:MessageText><m:ResponseCode>ErrorQuotaExceeded</m:ResponseCode></m:R></s:Body></s:Envelope>"}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.SendMessage(Url(), Simple(), {file}); }),
        "Exchange: Nachricht mit Anlagen senden fehlgeschlagen (ErrorQuotaExceeded): Kontingent erschöpft");
    // The client does not clean up after a refused send: the draft is kept and the sent list stays
    // empty.
    EXPECT_EQ(Fake->Control("/__drafts").size(), 1u);
    EXPECT_TRUE(Fake->Control("/__sent").empty());
}

TEST_F(EwsSendTest, MimeContentCarriesTheBccRecipients)
{
    TExchangeEwsClient client("anna@example.test", "", "pw");
    // The finished text names no Bcc recipient, since everyone who receives it could read such a
    // line. They are passed beside it. The 120 letters take the Base64 text well past one line.
    std::string mime = "From: anna@example.test\r\nTo: bea@example.test\r\nSubject: x\r\n\r\n" + std::string(120, 'y') + "\r\n";
    client.SendMimeMessage(Url(), mime, "Eva <eva@example.test>, fritz@example.test");
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"CreateItem"}));
    json sent = Fake->Control("/__sent");
    ASSERT_EQ(sent.size(), 1u);
    // The decoded content must equal the input byte for byte, because any change to it would break
    // a signature it may carry.
    EXPECT_EQ(Core::Base64Decode(sent[0]["mime"].get<std::string>()), mime);
    EXPECT_EQ(sent[0]["mimeCharset"], "UTF-8");
    EXPECT_EQ(Strings(sent[0]["bcc"]), (std::vector<std::string> {"eva@example.test", "fritz@example.test"}));
    EXPECT_EQ(sent[0]["savedTo"], "sentitems");
    std::string body = Fake->Log()[0]["body"];
    // The schema order applies here too: the MIME content comes before the recipients.
    EXPECT_LT(body.find("</t:MimeContent>"), body.find("<t:BccRecipients>"));

    Fake->Control("/__reset");
    // Empty text is refused locally, as the empty log shows.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.SendMimeMessage(Url(), ""); }), "Die Exchange-MIME-Nachricht ist leer.");
    EXPECT_TRUE(Fake->Log().empty());
}

TEST_F(EwsSendTest, ConnectionTestNeedsAllFourDefaultFolders)
{
    // Describes a mailbox with the four default folders in a fixed order, which the removal by
    // index below relies on.
    json folders = json::array();
    for (const char* name : {"inbox", "calendar", "contacts", "tasks"})
        folders.push_back({{"id", std::string("id-") + name}, {"distinguished", name}, {"name", name}});
    Fake->Control("/__mailbox", {{"folders", folders}, {"messages", json::array()}});
    TExchangeEwsClient client("anna@example.test", "", "pw");
    EXPECT_NO_THROW(client.TestConnection(Url()));
    // Index 3 is tasks. The other three are still there, so the error has to name the folder that
    // could not be read and not just report a failure.
    folders.erase(3);
    Fake->Control("/__mailbox", {{"folders", folders}, {"messages", json::array()}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.TestConnection(Url()); }), "Exchange-Ordner tasks konnte nicht gelesen werden.");
}

// The request that sends the message went whole and the connection closed without an
// answer: the message may have gone out, and it is not sent a second time on a fresh
// connection. A drop of the draft's requests before it is an ordinary failure.
TEST_F(EwsSendTest, ADroppedSendRequestIsAnUncertainDeliveryAndADroppedDraftAnOrdinaryFailure)
{
    const std::string uncertain = "Die Verbindung zu 127.0.0.1 ist nach der Übergabe der Nachricht abgebrochen, bevor der Server den "
                                  "Empfang bestätigt hat. Die Nachricht wurde möglicherweise gesendet.";
    Domain::TMailAttachment file;
    file.FileName = "a.txt";
    file.LocalPath = File("a.txt", "a");
    struct TCase {
        const char* Name;
        const char* Operation;
        bool WithAttachment;
        bool Uncertain;
    };
    // Operation is the request whose connection drops. It is uncertain when that request is the
    // one that sends: CreateItem without attachments, SendItem with them. The same CreateItem is
    // harmless when it merely saves a draft, because nothing has been sent by then.
    const TCase cases[] = {
        {"direct send", "CreateItem", false, true},
        {"draft", "CreateItem", true, false},
        {"attachments", "CreateAttachment", true, false},
        {"draft send", "SendItem", true, true},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        Fake->Control("/__reset");
        // Enough drops for every repetition libcurl makes of a request whose reused
        // connection closed without an answer (the sign-in reuses it).
        Fake->Control("/__queue", {{"operation", item.Operation}, {"drop", true}, {"count", 10}});
        TExchangeEwsClient client("anna@example.test", "", "pw");
        std::vector<size_t> handOvers;
        // Records how many requests the server had logged at the moment of the announcement, which
        // fixes its place in the sequence and not just the fact that it came.
        client.SetOnMessageHandOver([&] { handOvers.push_back(Fake->Log().size()); });
        std::vector<Domain::TMailAttachment> attachments;
        if (item.WithAttachment)
            attachments.push_back(file);
        std::vector<std::string> operations;
        if (item.Uncertain) {
            EXPECT_EQ(ErrorOf<Application::EMailDeliveryUncertain>([&] { client.SendMessage(Url(), Simple(), attachments); }), uncertain);
            // Read after the failure, so that repeated requests would show up in the count below.
            operations = Fake->Operations();
            // Sent once, announced once just before.
            EXPECT_EQ(std::count(operations.begin(), operations.end(), item.Operation), 1);
            EXPECT_EQ(operations.back(), item.Operation);
            // One entry, equal to the number of requests before the sending one. For a direct send
            // that is 0, for create, attach and send it is 2. An announcement made too early, too
            // late or twice gives another list.
            EXPECT_EQ(handOvers, std::vector<size_t> {operations.size() - 1});
        } else {
            // Searching backwards from position 0 can match at the start alone, so this tests the
            // beginning of the text and leaves the rest of it open.
            EXPECT_EQ(ErrorOf<EHttpError>([&] { client.SendMessage(Url(), Simple(), attachments); }).rfind("Die HTTP-Übertragung mit 127.0.0.1", 0), 0u);
            operations = Fake->Operations();
            // After a lost draft or attachment request the client must neither send nor announce
            // anything, so the caller is free to try again.
            EXPECT_EQ(std::count(operations.begin(), operations.end(), "SendItem"), 0);
            EXPECT_TRUE(handOvers.empty());
        }
    }
    // The same for finished MIME text.
    Fake->Control("/__reset");
    // This entry point has no draft step, so its CreateItem is the sending request and a drop is
    // uncertain.
    Fake->Control("/__queue", {{"operation", "CreateItem"}, {"drop", true}, {"count", 10}});
    TExchangeEwsClient client("anna@example.test", "", "pw");
    EXPECT_EQ(ErrorOf<Application::EMailDeliveryUncertain>([&] { client.SendMimeMessage(Url(), "Subject: x\r\n\r\ny\r\n"); }), uncertain);
    EXPECT_EQ(Fake->Operations(), std::vector<std::string> {"CreateItem"});
}

// The draft a message with attachments goes through is made once: the answer to its
// CreateItem lost (the server made it), the client finds it by its creation mark, fills
// and sends that one; no second draft is left behind.
TEST_F(EwsSendTest, ADraftWhoseCreationAnswerIsLostIsFoundByItsMarkAndSentOnce)
{
    Domain::TMailAttachment file;
    file.FileName = "a.txt";
    file.LocalPath = File("a.txt", "a");
    Fake->Control("/__reset");
    // Unlike drop, dropAnswer lets the server carry out the request and loses just the reply, so
    // the draft exists without the client knowing its id.
    Fake->Control("/__queue", {{"operation", "CreateItem"}, {"dropAnswer", true}});
    TExchangeEwsClient client("anna@example.test", "", "pw");
    ASSERT_NO_THROW(client.SendMessage(Url(), Simple(), {file}));
    const std::vector<std::string> operations = Fake->Operations();
    // The operations are counted and not compared as a whole list, because looking up the draft
    // takes requests besides the usual three.
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "CreateItem"), 1);
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "SendItem"), 1);
    EXPECT_EQ(Fake->Control("/__sent").size(), 1u);
    // Exactly one draft was made and it was sent, so a leftover here would mean that a second one
    // had been created.
    EXPECT_TRUE(Fake->Control("/__drafts").empty());
}

// Adds what the transport needs on top of the client: an account, its settings and a vault with
// the password. The base class still does the clean-up.
class EwsTransportTest : public EwsSendTest {
protected:
    void SetUp() override
    {
        // Has to run first: it finds the server and resets it, and the sign-in configured at the
        // end must come after that reset.
        EwsSendTest::SetUp();
        Vault = std::make_shared<Testing::TMemoryVault>();
        Vault->StoreSecret("velmora-account:ews", "geheim");
        Account.Provider = "exchange";
        Account.EmailAddress = "anna@example.test";
        // The same key the password was stored under above; the settings carry the key and never
        // the password itself.
        Settings.CredentialKey = "velmora-account:ews";
        // The two user names differ so that a mix-up is noticed. The server is set up for the
        // outgoing one, written here with blanks around it that have to be trimmed.
        Settings.IncomingUser = "anna-lesen";
        Settings.OutgoingUser = " anna-senden ";
        Fake->Control("/__config", {{"auth", "basic"}, {"user", "anna-senden"}, {"password", "geheim"}});
    }
    std::shared_ptr<Testing::TMemoryVault> Vault;
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
};

TEST_F(EwsTransportTest, EwsUrlFromTheHostsOrAutodiscover)
{
    // The path part of the server's regular URL, which is what the Autodiscover case should end up
    // at.
    std::string path = Url().substr(Fake->Base().size());
    struct TCase {
        const char* Name;
        std::string Outgoing;
        std::string Incoming;
        std::string ExpectedPath;
    };
    // The order of choice is the outgoing host, then the incoming host, then Autodiscover. A host
    // field counts when it holds a full URL, so a bare name is passed over. The first case cuts
    // the five letters of the scheme and writes them in capitals behind two blanks, to show that
    // neither stands in the way.
    const TCase cases[] = {
        {"outgoing in capitals", "  HTTPS" + Fake->Base().substr(5) + "/EWS/out.asmx ", Fake->Base() + "/EWS/in.asmx", "/EWS/out.asmx"},
        {"bare outgoing host", "mail.example.test", Fake->Base() + "/EWS/in.asmx", "/EWS/in.asmx"},
        {"no URL configured", "mail.example.test", "mail.example.test", path},
    };
    json mailbox = {{"folders", json::array()}, {"messages", json::array()},
        {"autodiscover", "<?xml version='1.0'?><Autodiscover xmlns='http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006'>"
                         "<Response><Account><Protocol><Type>EXCH</Type><EwsUrl>" + Url() + "</EwsUrl></Protocol></Account></Response></Autodiscover>"}};
    // Sends connections for the Autodiscover host, port 443, to the fake server on the local
    // machine. The host name belongs to the domain of the account's address, which is all the
    // transport has to go on in the last case.
    SetHttpConnectTo({"autodiscover.example.test:443:127.0.0.1:" + std::to_string(Fake->Port)});
    for (const TCase& item : cases) {
        // The reset comes first and the sign-in and mailbox are set up again after it, in the same
        // order as in SetUp.
        Fake->Control("/__reset");
        Fake->Control("/__config", {{"auth", "basic"}, {"user", "anna-senden"}, {"password", "geheim"}});
        Fake->Control("/__mailbox", mailbox);
        Settings.OutgoingHost = item.Outgoing;
        Settings.IncomingHost = item.Incoming;
        TExchangeEwsTransport transport(Account, Settings, Vault);
        transport.Send(Simple(), {});
        json log = Fake->Log();
        ASSERT_FALSE(log.empty()) << item.Name;
        // The last entry is used because an Autodiscover request or a sign-in round may come
        // before the sending one.
        EXPECT_EQ(log.back()["operation"], "CreateItem") << item.Name;
        EXPECT_EQ(log.back()["path"], item.ExpectedPath) << item.Name;
        EXPECT_EQ(log.back()["status"], 200) << item.Name;
        EXPECT_EQ(Fake->Control("/__sent").size(), 1u) << item.Name;
    }
}

TEST_F(EwsTransportTest, CancelBeforeSendFailsThisAndEveryLaterSend)
{
    Settings.OutgoingHost = Url();
    TExchangeEwsTransport transport(Account, Settings, Vault);
    transport.Cancel();
    // The second round shows that cancelling is a lasting state of the transport and is not used
    // up by the send it stopped.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(ErrorOf<Core::EAbort>([&] { transport.Send(Simple(), {}); }), "Die Exchange-Anfrage wurde abgebrochen.");
    EXPECT_TRUE(Fake->Log().empty());
    // A missing vault is refused by the constructor, before there is any transport to send with;
    // the message is the name of the argument.
    EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([&] { TExchangeEwsTransport(Account, Settings, nullptr); }), "ACredentials");
}

// Through the transport: its hand-over handler runs before the sending request and a
// dropped answer is an uncertain delivery.
TEST_F(EwsTransportTest, TheTransportAnnouncesTheHandOverAndReportsADroppedAnswerAsUncertain)
{
    Settings.OutgoingHost = Url();
    TExchangeEwsTransport transport(Account, Settings, Vault);
    int handOvers = 0;
    transport.SetOnDataHandedOver([&] { ++handOvers; });
    // Queues a single drop, so the next send on the same transport is answered normally.
    Fake->Control("/__queue", {{"operation", "CreateItem"}, {"drop", true}});
    EXPECT_NE(ErrorOf<Application::EMailDeliveryUncertain>([&] { transport.Send(Simple(), {}); }).find("möglicherweise gesendet"),
        std::string::npos);
    EXPECT_EQ(handOvers, 1);
    // An uncertain delivery does not disable the transport, unlike Cancel. The handler stays
    // installed and runs again for the new message.
    EXPECT_NO_THROW(transport.Send(Simple(), {}));
    EXPECT_EQ(handOvers, 2);
    // The dropped request was never recorded by the server, so just the second message counts.
    EXPECT_EQ(Fake->Control("/__sent").size(), 1u);
}

// A signed message goes as MIME content, never as a message item, and keeps its Bcc.
TEST_F(EwsTransportTest, SignedMessageGoesAsMimeWithItsBcc)
{
    if (!Testing::ProgramExists("openssl"))
        GTEST_SKIP() << "openssl is not installed";
    // Creates a test authority in the temporary folder. The certificate issued from it below and
    // the final check with openssl both depend on it.
    Testing::TTestPki pki(FFolder.Path());
    std::string root = FFolder.File("certificates");
    // The store reads its certificates from fixed subfolders: the sender's own with its key goes
    // to personal, the issuer to authorities.
    for (const char* sub : {"/personal", "/others", "/authorities"})
        std::filesystem::create_directories(root + sub);
    std::filesystem::copy_file(pki.CaFile(), root + "/authorities/ca.pem");
    Testing::TCertificateRequest request;
    // Asks for a personal certificate, not a server one. Its address is the same as the message's
    // FromAddress further down, which ties the certificate to the sender.
    request.IsServer = false;
    request.CommonName = request.Email = "anna@example.test";
    request.P12Password = "secret";
    Testing::TTestIdentity sender = pki.Issue("sender", request);
    std::filesystem::copy_file(sender.P12File, root + "/personal/sender.p12");
    // The store opens the key file with a password from the vault, filed under a key built from
    // the file name, so the name must match the copy made above.
    Vault->StoreSecret(TSmimeCertificateStore::PasswordKey("sender.p12"), "secret");

    Settings.OutgoingHost = Url();
    // The store and the transport share one vault, which holds both the account password and the
    // one for the key file.
    TExchangeEwsTransport transport(Account, Settings, Vault, std::make_shared<TSmimeCertificateStore>(root, Vault));
    Domain::TMailMessage message = Simple();
    message.FromAddress = "anna@example.test";
    message.BccAddresses = "verdeckt@example.test";
    message.BodyText = "Signierter Inhalt\n";
    // This is what moves the message from the item form to the MIME form; the rest of the message
    // is ordinary.
    message.SecurityMode = Domain::msmSign;
    transport.Send(message, {});

    json sent = Fake->Control("/__sent");
    ASSERT_EQ(sent.size(), 1u);
    // The request has no subject element, since the subject is part of the MIME text. A value here
    // would mean that a message item had been sent.
    EXPECT_TRUE(sent[0]["subject"].is_null());
    EXPECT_EQ(Strings(sent[0]["bcc"]), (std::vector<std::string> {"verdeckt@example.test"}));
    std::string mime = Core::Base64Decode(sent[0]["mime"].get<std::string>());
    EXPECT_NE(mime.find("smime-type=signed-data"), std::string::npos);
    // The received text is written out unchanged, since openssl checks the signature over the
    // exact bytes.
    Testing::WriteFile(FFolder.File("signed.eml"), mime);
    std::string output;
    // An exit code of 0 means that the signature fits the content and the signer's certificate
    // leads back to the test authority. What openssl printed is added to the failure message.
    EXPECT_EQ(Testing::RunProgram({"openssl", "cms", "-verify", "-CAfile", pki.CaFile(), "-in", FFolder.File("signed.eml"), "-out", FFolder.File("content.txt")},
                  &output),
        0)
        << output;
}

}
}
