/*
 * Checks the service that creates drafts, replies and forwards, moves them through sending, and
 * tidies up after an interrupted run. The tests share a fixture whose mock repository answers from
 * a small folder table and records saved messages, so that the state, folder and text the service
 * leaves behind can be compared. Quotes and subjects are compared as full strings, in German by
 * default and with other labels where a language is passed in. Sending runs from draft over
 * preparing to queued, and the recovery tests start from messages that stopped on the way.
 */
#include "Application/Compose/ComposeService.h"

#include "Application/Compose/ComposeContent.h"
#include "Mocks/MockMailRepository.h"
#include "Mocks/MockRecipientHistoryRepository.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

namespace Velmora::Application {
namespace {

using namespace Testing;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

const std::string ComposeAccountId = "a0000000-0000-4000-8000-000000000001";


// Gives the tests a mock repository with one account, a folder table they can change and a list of
// what was saved. The lambdas set up here hold a pointer to the fixture, so the mocks must not be
// called after it is gone.
class ComposeServiceTest : public ::testing::Test {
public:
    void SetUp() override
    {
        TMailAccount account;
        account.Id = ComposeAccountId;
        account.DisplayName = "Anna Berg";
        account.EmailAddress = "anna@contoso.test";
        ON_CALL(*FMails, GetAccounts()).WillByDefault(Return(std::vector<TMailAccount> {account}));
        // Looks into FFolders at the time of the call and ignores the account. A test that clears
        // or erases entries therefore changes the answer for services already created, and an
        // unknown account still finds a Drafts folder.
        ON_CALL(*FMails, TryGetFolderByKind(_, _, _)).WillByDefault([this](const TEntityId&, TMailFolderKind AKind, TMailFolder& AFolder) {
            auto it = FFolders.find(AKind);
            if (it == FFolders.end())
                return false;
            AFolder.Id = it->second;
            AFolder.Kind = AKind;
            return true;
        });
        // Keeps a copy of each saved message in call order, so later changes to the message do not
        // alter the record.
        ON_CALL(*FMails, SaveMessage(_)).WillByDefault([this](const TMailMessage& AMessage) { FSaved.push_back(AMessage); });
    }

    // Without history the service gets a null pointer and has to work without suggestions.
    TComposeService Service(bool AWithHistory = true) { return TComposeService(FMails, AWithHistory ? FHistory : nullptr); }

    // NiceMock keeps calls without an expectation quiet; they return what ON_CALL sets or a
    // default value.
    std::shared_ptr<NiceMock<MockMailRepository>> FMails = std::make_shared<NiceMock<MockMailRepository>>();
    std::shared_ptr<NiceMock<MockRecipientHistoryRepository>> FHistory = std::make_shared<NiceMock<MockRecipientHistoryRepository>>();
    std::map<TMailFolderKind, std::string> FFolders = {{mfkDrafts, "drafts-id"}, {mfkOutbox, "outbox-id"}};
    std::vector<TMailMessage> FSaved;
};

TEST_F(ComposeServiceTest, NewDraft)
{
    TComposeService service = Service();
    TMailMessage draft = service.CreateNew(ComposeAccountId);
    EXPECT_EQ(draft.FolderId, "drafts-id");
    EXPECT_EQ(draft.FromName, "Anna Berg");
    EXPECT_EQ(draft.FromAddress, "anna@contoso.test");
    EXPECT_EQ(draft.BodyKind, mbkHtml);
    EXPECT_EQ(draft.BodyHtml, "<p style=\"margin:0;line-height:1.18\"></p>");
    EXPECT_EQ(draft.SendState, mssDraft);
    EXPECT_TRUE(draft.IsRead);
    EXPECT_FALSE(draft.Id.empty());
    // The draft opens a conversation of its own, with an id different from the message's.
    EXPECT_NE(draft.Id, draft.ConversationId);
    // Another account: no sender, still a draft while its Drafts folder exists.
    EXPECT_EQ(service.CreateNew("other").FromAddress, "");
    // Takes effect on the existing service, because the folder is looked up again for the next
    // draft.
    FFolders.clear();
    // FAIL leaves the test when nothing was thrown. An exception of another type is not caught
    // here and fails the test as well. The text names the folder kind by its number, so
    // renumbering the kinds breaks this check.
    try {
        service.CreateNew(ComposeAccountId);
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Required mail folder kind 2 was not found.");
    }
    EXPECT_THROW(TComposeService(nullptr, nullptr), Core::EArgumentNilException);
}

TEST_F(ComposeServiceTest, SubjectPrefixes)
{
    struct TCase {
        const char* Subject;
        const char* Reply;
        const char* Forward;
    };
    // Called without labels, both functions use the German prefixes. An existing prefix is
    // recognised in other letter case and without a blank after the colon, and it holds back just
    // its own kind: a forwarded subject still gets "AW:" in a reply. An empty subject leaves the
    // prefix with its trailing blank.
    std::vector<TCase> cases = {
        {"Termin", "AW: Termin", "WG: Termin"},
        {"re:Termin", "re:Termin", "WG: re:Termin"},
        {"AW: Termin", "AW: Termin", "WG: AW: Termin"},
        {"Fw: Termin", "AW: Fw: Termin", "Fw: Termin"},
        {"wg:x", "AW: wg:x", "wg:x"},
        {"", "AW: ", "WG: "},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TComposeService::ReplySubject(c.Subject), c.Reply) << c.Subject;
        EXPECT_EQ(TComposeService::ForwardSubject(c.Subject), c.Forward) << c.Subject;
    }
}

// A received message with details that test quoting: angle brackets in the name, an ampersand in
// the subject, an entity in the body and a style block in the head. The user is among its
// recipients. BodyText stays unset, so a plain quote has to come from the HTML.
TMailMessage Original()
{
    TMailMessage m;
    m.Id = "orig";
    m.AccountId = ComposeAccountId;
    m.ConversationId = "conv-1";
    m.FromName = "Bob <Kern>";
    m.FromAddress = "bob@contoso.test";
    m.ToAddresses = "anna@contoso.test; carl@contoso.test";
    m.Subject = "Angebot & Preise";
    m.SentUtc = Core::TDateTime::Encode(2026, 12, 15, 9, 30);
    m.BodyKind = mbkHtml;
    m.BodyHtml = "<html><head><style>p{margin:0}</style></head><body><p>Guten Tag,</p><p>anbei &amp; mehr.</p></body></html>";
    return m;
}

TEST_F(ComposeServiceTest, RepliesCarryRecipientsAndTheMarkedQuote)
{
    TComposeService service = Service();
    TMailMessage original = Original();
    TMailMessage reply = service.CreateFrom(original, cmReply, true);
    EXPECT_EQ(reply.ConversationId, "conv-1");
    EXPECT_EQ(reply.ToAddresses, "bob@contoso.test");
    EXPECT_EQ(reply.CcAddresses, "");
    EXPECT_EQ(reply.Subject, "AW: Angebot & Preise");
    EXPECT_EQ(reply.FolderId, "drafts-id");

    // Taken from the function that formats the quote's time, so the comparison holds in whatever
    // locale and time zone the tests run.
    std::string sent = TComposeService::FormatQuoteTime(original.SentUtc);
    // The empty paragraph for the answer comes first, outside the markers, so what is typed there
    // is not part of the quote. The style block moves from the original's head to the front of the
    // quote. Header values are escaped, while the body goes in as the HTML it already is.
    EXPECT_EQ(reply.BodyHtml,
        "<p style=\"margin:0;line-height:1.18\"></p><!--velmora-quoted-original-start--><style>p{margin:0}</style>"
        "<div style=\"margin-top:16px;padding:10px 0 0 12px;border-top:1px solid #d9d9d9;border-left:2px solid #d9d9d9;color:#444\">"
        "<div style=\"margin:0 0 2px 0\"><strong>Von:</strong> Bob &lt;Kern&gt; &lt;bob@contoso.test&gt;</div>"
        "<div style=\"margin:0 0 2px 0\"><strong>Gesendet:</strong> "
            + sent
            + "</div>"
              "<div style=\"margin:0 0 2px 0\"><strong>An:</strong> anna@contoso.test; carl@contoso.test</div>"
              "<div style=\"margin:0 0 10px 0\"><strong>Betreff:</strong> Angebot &amp; Preise</div>"
              "<!--velmora-quoted-body-start--><p>Guten Tag,</p><p>anbei &amp; mehr.</p><!--velmora-quoted-body-end--></div>"
              "<!--velmora-quoted-original-end-->");
    // The plain quote takes the HTML with its tags blanked out (style text included).
    EXPECT_EQ(reply.BodyText,
        "\r\n\r\n" + std::string(32, '_') + "\r\nVon: Bob <Kern> <bob@contoso.test>\r\nGesendet: " + sent
            + "\r\nAn: anna@contoso.test; carl@contoso.test\r\nBetreff: Angebot & Preise\r\n\r\np{margin:0} Guten Tag, anbei & mehr.");

    // The user's own address (anna) is not answered to.
    original.CcAddresses = "dora@contoso.test";
    // The sender goes to To. The remaining To recipients open the Cc list and the original's Cc
    // follows, joined with a semicolon. With false as the last argument there is no quote, and
    // BodyText stays empty.
    TMailMessage all = service.CreateFrom(original, cmReplyAll, false);
    EXPECT_EQ(all.CcAddresses, "carl@contoso.test; dora@contoso.test");
    EXPECT_EQ(all.BodyHtml, "<p style=\"margin:0;line-height:1.18\"></p>");
    EXPECT_EQ(all.BodyText, "");
    // With nothing to append, no separator may be left at the end.
    original.CcAddresses = "";
    EXPECT_EQ(service.CreateFrom(original, cmReplyAll, false).CcAddresses, "carl@contoso.test");

    // A forward always quotes and has no recipients.
    TMailMessage forward = service.CreateFrom(original, cmForward, false);
    EXPECT_EQ(forward.ToAddresses, "");
    EXPECT_EQ(forward.Subject, "WG: Angebot & Preise");
    std::string before, quote;
    EXPECT_TRUE(TrySplitQuotedOriginal(forward.BodyHtml, before, quote));
}

// Reply all leaves out the account's own address wherever it stands, in any spelling,
// and keeps every other recipient as it was written.
TEST_F(ComposeServiceTest, ReplyAllLeavesOutTheUsersOwnAddress)
{
    struct TCase {
        const char* From;
        const char* To;
        const char* Cc;
        const char* ReplyTo;
        const char* ReplyCc;
        // A plain reply's To: the sender, or for the user's own message its recipients.
        const char* PlainReplyTo;
    };
    // The second row has a comma inside a quoted name, which must not split the address, and
    // writes the user in capitals. In the fifth the user is the sender and also stands in To and
    // Cc, and is dropped from both lists. In the sixth, leaving the user out would leave nobody,
    // so the address is kept.
    const TCase cases[] = {
        {"bob@contoso.test", "anna@contoso.test", "", "bob@contoso.test", "", "bob@contoso.test"},
        {"bob@contoso.test", "\"Berg, Anna\" <ANNA@Contoso.Test>, carl@contoso.test", "", "bob@contoso.test", "carl@contoso.test",
            "bob@contoso.test"},
        {"bob@contoso.test", "carl@contoso.test", "Anna Berg <anna@contoso.test>; dora@contoso.test", "bob@contoso.test",
            "carl@contoso.test; dora@contoso.test", "bob@contoso.test"},
        // The user's own message is answered to its recipients: To to its To, Cc to its Cc,
        // without the user.
        {"anna@contoso.test", "carl@contoso.test", "", "carl@contoso.test", "", "carl@contoso.test"},
        {"Anna <ANNA@contoso.test>", "carl@contoso.test; anna@contoso.test", "dora@contoso.test; anna@contoso.test", "carl@contoso.test",
            "dora@contoso.test", "carl@contoso.test"},
        // A note to oneself stays one.
        {"anna@contoso.test", "anna@contoso.test", "", "anna@contoso.test", "", "anna@contoso.test"},
        // Look-alikes stay.
        {"bob@contoso.test", "xanna@contoso.test; anna@contoso.testx", "", "bob@contoso.test",
            "xanna@contoso.test; anna@contoso.testx", "bob@contoso.test"},
    };
    TComposeService service = Service();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.To) + " / " + c.Cc);
        TMailMessage original = Original();
        original.FromAddress = c.From;
        original.ToAddresses = c.To;
        original.CcAddresses = c.Cc;
        const TMailMessage all = service.CreateFrom(original, cmReplyAll, false);
        EXPECT_EQ(all.ToAddresses, c.ReplyTo);
        EXPECT_EQ(all.CcAddresses, c.ReplyCc);
        EXPECT_EQ(service.CreateFrom(original, cmReply, false).ToAddresses, c.PlainReplyTo);
    }
    // Sent from another of the user's addresses (a shared mailbox the caller names).
    TMailMessage shared = Original();
    shared.FromAddress = "team@contoso.test";
    shared.ToAddresses = "carl@contoso.test";
    shared.CcAddresses = "dora@contoso.test";
    // The extra list names further addresses of the user and is compared without regard to case.
    // With the team address in it, the message counts as the user's own and is answered to its
    // recipients. In the call without the list, the team address is just another sender and gets
    // the answer.
    const TMailMessage sharedAll = service.CreateFrom(shared, cmReplyAll, false, {"Team@Contoso.test"});
    EXPECT_EQ(sharedAll.ToAddresses, "carl@contoso.test");
    EXPECT_EQ(sharedAll.CcAddresses, "dora@contoso.test");
    EXPECT_EQ(service.CreateFrom(shared, cmReplyAll, false).ToAddresses, "team@contoso.test");
    // The empty entry matches nothing, and b is found although a display name surrounds its
    // address.
    EXPECT_EQ(TComposeService::WithoutAddresses("a@x.test; B <b@x.test>", {"", "b@X.test"}), "a@x.test");
    // When nothing matches, the text comes back with its own comma and spacing.
    EXPECT_EQ(TComposeService::WithoutAddresses("a@x.test,c@x.test", {"b@x.test"}), "a@x.test,c@x.test");
}

// Answers and forwards stay in the thread: In-Reply-To names the original, References
// its thread followed by the original.
TEST_F(ComposeServiceTest, AnswersAndForwardsCarryTheThreadHeaders)
{
    struct TCase {
        const char* MessageId;
        const char* References;
        const char* InReplyTo;
        const char* Expected;
    };
    // In the second row both headers are filled: References is used and In-Reply-To is left aside,
    // so b does not appear twice. In the last row the existing references are not carried on,
    // because the answer itself has no id to name.
    const TCase cases[] = {
        {"<b@x.test>", "", "", "<b@x.test>"},
        {"<c@x.test>", "<a@x.test> <b@x.test>", "<b@x.test>", "<a@x.test> <b@x.test> <c@x.test>"},
        // No References: the In-Reply-To stands for the thread.
        {"<c@x.test>", "", "<b@x.test>", "<b@x.test> <c@x.test>"},
        // A folded header is one line of ids.
        {" <c@x.test> ", "<a@x.test>\r\n\t<b@x.test>  ", "", "<a@x.test> <b@x.test> <c@x.test>"},
        // Without a Message-ID there is nothing to refer to.
        {"", "<a@x.test>", "<a@x.test>", ""},
    };
    TComposeService service = Service();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        TMailMessage original = Original();
        original.InternetMessageId = c.MessageId;
        original.References = c.References;
        original.InReplyTo = c.InReplyTo;
        // The padded id in the fourth row has to arrive in In-Reply-To without its blanks.
        const std::string id = Core::TrimCopy(c.MessageId);
        for (TComposeMode mode : {cmReply, cmReplyAll}) {
            const TMailMessage reply = service.CreateFrom(original, mode, false);
            EXPECT_EQ(reply.InReplyTo, id);
            EXPECT_EQ(reply.References, c.Expected);
        }
        // A forward keeps the thread's references but names no message it replies to.
        const TMailMessage forward = service.CreateFrom(original, cmForward, false);
        EXPECT_EQ(forward.InReplyTo, "");
        EXPECT_EQ(forward.References, c.Expected);
        // A new message belongs to no thread.
        EXPECT_EQ(service.CreateFrom(original, cmNew, false).References, "");
    }
}

TEST_F(ComposeServiceTest, QuotedTextLengths)
{
    TMailMessage html = Original();
    // Each round adds 17 characters in 19 bytes, 1700 characters together. A limit counted in
    // bytes would cut earlier and could split an umlaut.
    std::string longText;
    for (int i = 0; i < 100; ++i)
        longText += "Wörter und Sätze ";
    html.BodyHtml = "<p>" + longText + "</p>";
    html.BodyText = "";
    std::string quoted = TComposeService::BuildQuotedPlainText(html, "T");
    std::string tail = "...\r\n\r\n[Die vollständige Originalnachricht bleibt in der Antwort enthalten.]";
    ASSERT_TRUE(quoted.ends_with(" " + tail));
    // The search starts at 4 to pass a blank line at the very front, such as the reply text opens
    // with. The next blank line is the one between the quote's header and its body.
    size_t bodyStart = quoted.find("\r\n\r\n", 4) + 4;
    // The extra 1 is the blank before the dots.
    std::string body = quoted.substr(bodyStart, quoted.size() - bodyStart - tail.size() - 1);
    // Here 35 rounds give 595 characters and five more letters make 600, so the cut falls inside a
    // word. The lower bound leaves room for a blank trimmed at the cut.
    EXPECT_LE(Core::CodePointCount(body), 600u);
    EXPECT_GE(Core::CodePointCount(body), 590u);
    EXPECT_EQ(body, std::string(Core::TrimRight(Core::LeftCodePoints(Core::Trim(longText), 600))));

    TMailMessage plain = Original();
    plain.BodyKind = mbkPlainText;
    plain.BodyText = std::string(5000, 'p');
    // An original in plain text is quoted in full, here with 5000 characters; the cut at 600 above
    // applies to text taken from HTML.
    EXPECT_TRUE(TComposeService::BuildQuotedPlainText(plain, "T").ends_with("\r\n\r\n" + std::string(5000, 'p')));
    // Plain text has no markup of its own, so the HTML quote puts it into a pre element, whose
    // pre-wrap style keeps line breaks and still wraps long lines.
    std::string quotedHtml = TComposeService::BuildQuotedHtml(plain, "T");
    EXPECT_NE(quotedHtml.find("<pre style=\"font-family:Calibri,Arial,sans-serif;white-space:pre-wrap\">ppp"), std::string::npos);

    // Neither markers nor a body element: the shell is stripped.
    TMailMessage bare = Original();
    // The title must vanish with the head, so that just the div stands between the body markers.
    bare.BodyHtml = "<!doctype html><html><head><title>x</title></head><div>bare</div></html>";
    EXPECT_NE(TComposeService::BuildQuotedHtml(bare, "T").find("<!--velmora-quoted-body-start--><div>bare</div><!--velmora-quoted-body-end-->"),
        std::string::npos);
}

TEST_F(ComposeServiceTest, QuoteTimeUsesTheLocaleAndLocalZone)
{
    // The default locale and zone belong to the whole process. Both are saved here and put back
    // before the checks, or later tests would format times differently.
    icu::Locale previousLocale = icu::Locale::getDefault();
    std::unique_ptr<icu::TimeZone> previousZone(icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de", "DE"), status);
    // adoptDefault takes ownership of the zone it is given. The new zone is therefore not deleted
    // here, and the saved one is handed over with release.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    // 09:05 in UTC is 10:05 in Berlin, which is one hour ahead in December.
    const Core::TDateTime instant = Core::TDateTime::Encode(2026, 12, 15, 9, 5);
    std::string text = TComposeService::FormatQuoteTime(instant);
    const std::string english = TComposeService::FormatQuoteTime(instant, "en");
    const std::string none = TComposeService::FormatQuoteTime(Core::TDateTime());
    icu::Locale::setDefault(previousLocale, status);
    icu::TimeZone::adoptDefault(previousZone.release());
    // One long date with the time, in the language asked for (the locale's without one).
    EXPECT_NE(text.find("15. Dezember 2026"), std::string::npos) << text;
    EXPECT_NE(text.find("10:05"), std::string::npos) << text;
    // A short date next to the long one would give the day twice.
    EXPECT_EQ(text.find("15.12."), std::string::npos) << text;
    EXPECT_NE(english.find("December 15, 2026"), std::string::npos) << english;
    EXPECT_EQ(english.find("Dezember"), std::string::npos) << english;
    EXPECT_EQ(none, "");
}

// An original without a sent time gets no date line in either quote.
TEST_F(ComposeServiceTest, AnOriginalWithoutASentTimeHasNoDateLineInTheQuote)
{
    TComposeService service = Service();
    TMailMessage original = Original();
    // A default-constructed time stands for an original that has no sent time.
    original.SentUtc = Core::TDateTime();
    const TMailMessage reply = service.CreateFrom(original, cmReply, true);
    EXPECT_EQ(reply.BodyHtml.find("Gesendet:"), std::string::npos) << reply.BodyHtml;
    EXPECT_EQ(reply.BodyText.find("Gesendet:"), std::string::npos) << reply.BodyText;
    // Rules out that the empty time is printed as a date in 1899.
    EXPECT_EQ(reply.BodyText.find("1899"), std::string::npos) << reply.BodyText;
    // The other header lines have to remain; without this check, a quote that lost its whole
    // header would pass.
    EXPECT_NE(reply.BodyText.find("An: "), std::string::npos) << reply.BodyText;
}

// The original's Cc stands in the quote header of a reply and a forward, between To and the
// subject, in the labels' language; an original without Cc has no such line.
TEST_F(ComposeServiceTest, TheQuoteHeaderNamesTheOriginalsCc)
{
    TComposeService service = Service();
    TMailMessage original = Original();
    original.CcAddresses = "Lena Schmidt <lena@contoso.test>";
    for (TComposeMode mode : {cmReply, cmReplyAll, cmForward}) {
        SCOPED_TRACE(mode);
        const TMailMessage answer = service.CreateFrom(original, mode, true);
        // The three neighbouring lines are searched as one string, which checks their order, the
        // escaped brackets and that the wider 10px margin stays on the last header line.
        EXPECT_NE(answer.BodyHtml.find("<strong>An:</strong> anna@contoso.test; carl@contoso.test</div>"
                                       "<div style=\"margin:0 0 2px 0\"><strong>Cc:</strong> Lena Schmidt &lt;lena@contoso.test&gt;</div>"
                                       "<div style=\"margin:0 0 10px 0\"><strong>Betreff:</strong>"),
            std::string::npos)
            << answer.BodyHtml;
        EXPECT_NE(answer.BodyText.find("\r\nAn: anna@contoso.test; carl@contoso.test\r\nCc: Lena Schmidt <lena@contoso.test>\r\n"
                                       "Betreff: Angebot & Preise\r\n"),
            std::string::npos)
            << answer.BodyText;
    }
    original.CcAddresses = "";
    const TMailMessage reply = service.CreateFrom(original, cmReply, true);
    // Looking for the bare label is enough, since "Cc:" occurs nowhere else in this original.
    EXPECT_EQ(reply.BodyHtml.find("Cc:"), std::string::npos) << reply.BodyHtml;
    EXPECT_EQ(reply.BodyText.find("Cc:"), std::string::npos) << reply.BodyText;

    // Labels not set here keep their defaults. The text searched for ends after the Cc line, so
    // they play no part in the check.
    TComposeQuoteLabels english;
    english.Cc = "Cc:";
    english.To = "To:";
    original.CcAddresses = "lena@contoso.test";
    EXPECT_NE(TComposeService::BuildQuotedPlainText(original, "", english).find("To: anna@contoso.test; carl@contoso.test\r\nCc: lena@contoso.test\r\n"),
        std::string::npos);
}

// The prefixes are the labels' language's: a reply in an English window begins with "RE:",
// and a subject that already carries a reply or forward prefix, German, English or the
// language's own, gets none more.
TEST_F(ComposeServiceTest, RepliesAndForwardsTakeTheLanguagesPrefixes)
{
    // Reply and Forward are the language's prefixes, Replied and Forwarded the subjects expected
    // from them for Subject.
    struct TCase {
        const char* Reply;
        const char* Forward;
        const char* Subject;
        const char* Replied;
        const char* Forwarded;
    };
    // A prefix holds back a second one of its own kind: under English labels a reply leaves "AW:
    // Offer" alone, but a forward still puts "FW:" before it. Two rows have a blank before the
    // colon, which has to be written and recognised in the same form. In the sixth row the single
    // letter is recognised in lower case and left as it was typed.
    const std::vector<TCase> cases = {
        {"RE:", "FW:", "Offer", "RE: Offer", "FW: Offer"},
        {"RE:", "FW:", "AW: Offer", "AW: Offer", "FW: AW: Offer"},
        {"RE :", "TR :", "Offre", "RE : Offre", "TR : Offre"},
        {"RE :", "TR :", "TR : Offre", "RE : TR : Offre", "TR : Offre"},
        {"R:", "I:", "Offerta", "R: Offerta", "I: Offerta"},
        {"R:", "I:", "r: Offerta", "r: Offerta", "I: r: Offerta"},
        {"AW:", "WG:", "Angebot", "AW: Angebot", "WG: Angebot"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Reply) + " " + c.Subject);
        // Each row gets its own service. The label source holds c by reference, which works
        // because the service does not outlive the loop step.
        TComposeService service = Service();
        service.SetQuoteLabelSource([&] {
            TComposeQuoteLabels labels;
            labels.ReplyPrefix = c.Reply;
            labels.ForwardPrefix = c.Forward;
            return labels;
        });
        TMailMessage original = Original();
        original.Subject = c.Subject;
        EXPECT_EQ(service.CreateFrom(original, cmReply, false).Subject, c.Replied);
        EXPECT_EQ(service.CreateFrom(original, cmReplyAll, false).Subject, c.Replied);
        EXPECT_EQ(service.CreateFrom(original, cmForward, false).Subject, c.Forwarded);
    }
}

TEST_F(ComposeServiceTest, PrepareAndQueue)
{
    TComposeService service = Service();
    TMailMessage message = service.CreateNew(ComposeAccountId);
    message.BccAddresses = "hidden@contoso.test";
    try {
        // A Bcc address alone does not count as a recipient, so queueing is refused before
        // anything is saved.
        service.QueueForSending(message);
        FAIL();
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "At least one recipient is required.");
    }
    EXPECT_TRUE(FSaved.empty());

    message.ToAddresses = "bob@contoso.test";
    // Stands for the error of an earlier try, which preparing has to clear.
    message.LastError = "old";
    // Preparing changes the message passed in: its state, its folder, its error text and its
    // Message-ID.
    service.PrepareForSending(message);
    EXPECT_EQ(message.SendState, mssPreparing);
    EXPECT_EQ(message.FolderId, "outbox-id");
    EXPECT_EQ(message.LastError, "");
    // The id is a GUID in upper-case hexadecimal digits with a fixed domain, inside the angle
    // brackets a Message-ID needs.
    EXPECT_TRUE(std::regex_match(message.InternetMessageId, std::regex("<[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}@velmora\\.local>")));
    // Kept to show that queueing does not assign a second id to a message that already has one.
    std::string id = message.InternetMessageId;

    // With the history already seeded, no sent mail has to be read in first. The expectations must
    // be set before the call below that triggers them.
    EXPECT_CALL(*FHistory, IsSeeded()).WillOnce(Return(true));
    // The three lists arrive in the order To, Cc, Bcc, so hidden recipients are remembered as
    // well. The exception plays a history that cannot be written.
    EXPECT_CALL(*FHistory, Remember("bob@contoso.test", "", "hidden@contoso.test")).WillOnce([](auto&, auto&, auto&) {
        throw Core::EInvalidOperation("history store locked");
    });
    service.QueueForSending(message);  // the history failure is swallowed
    EXPECT_EQ(message.SendState, mssQueued);
    EXPECT_EQ(message.InternetMessageId, id);
    // The direct call to prepare and the queueing save twice between them. The last copy carries
    // the queued state, so what is stored agrees with the message in memory.
    ASSERT_EQ(FSaved.size(), 2u);
    EXPECT_EQ(FSaved[1].SendState, mssQueued);

    // Saving as a draft takes the queued message out of the Outbox again and resets its state.
    service.SaveDraft(message);
    EXPECT_EQ(message.FolderId, "drafts-id");
    EXPECT_EQ(message.SendState, mssDraft);

    // A missing Outbox stops the preparation with an exception, as a missing Drafts folder does
    // for a new message.
    FFolders.erase(mfkOutbox);
    EXPECT_THROW(service.PrepareForSending(message), Core::EInvalidOperation);
}

TEST_F(ComposeServiceTest, SuggestionsSeedTheHistoryOnceFromSentFolders)
{
    TMailFolder sent;
    sent.Id = "sent-id";
    sent.Kind = mfkSent;
    TMailFolder inbox;
    inbox.Id = "inbox-id";
    inbox.Kind = mfkInbox;
    // The inbox comes first in the list, so taking the first folder instead of choosing by kind
    // would fail the test.
    ON_CALL(*FMails, GetFolders(_)).WillByDefault(Return(std::vector<TMailFolder> {inbox, sent}));
    TMailMessage old;
    old.ToAddresses = "x@contoso.test";
    // The page returned holds a single message, and no second request for this folder may follow.
    EXPECT_CALL(*FMails, GetMessageSummaryPage("sent-id", "", 0, 250, _, false, mmsReceived, true)).WillOnce(Return(std::vector<TMailMessage> {old}));
    EXPECT_CALL(*FMails, GetMessageSummaryPage("inbox-id", _, _, _, _, _, _, _)).Times(0);
    // Asked once although both searches below run on the same service, so the service has to
    // remember that seeding is done.
    EXPECT_CALL(*FHistory, IsSeeded()).WillOnce(Return(false));
    EXPECT_CALL(*FHistory, RememberMessages(::testing::SizeIs(1)));
    EXPECT_CALL(*FHistory, MarkSeeded());
    // The query reaches the history as typed, with its leading blank. Two calls for three requests
    // on this service show that the query made of blanks is answered without a search.
    EXPECT_CALL(*FHistory, Search(" x", 5)).Times(2).WillRepeatedly(Return(std::vector<TRecipientSuggestion>(1)));
    TComposeService service = Service();
    EXPECT_TRUE(service.FindRecipientSuggestions("   ", 5).empty());
    EXPECT_EQ(service.FindRecipientSuggestions(" x", 5).size(), 1u);
    EXPECT_EQ(service.FindRecipientSuggestions(" x", 5).size(), 1u);
    EXPECT_TRUE(Service(false).FindRecipientSuggestions("x", 5).empty());
}

TEST_F(ComposeServiceTest, RecoversInterruptedSubmissions)
{
    TMailMessage a, b;
    a.Id = "a";
    b.Id = "b";
    // The first answer holds two messages stuck in preparation, the second none. The mock does not
    // follow the saved states, so both answers are given in advance.
    EXPECT_CALL(*FMails, GetMessagesBySendState(mssPreparing)).WillOnce(Return(std::vector<TMailMessage> {a, b})).WillOnce(Return(std::vector<TMailMessage> {}));
    TComposeService service = Service();
    EXPECT_EQ(service.RecoverInterruptedSubmissions(), 2);
    ASSERT_EQ(FSaved.size(), 2u);
    // The messages become failed, not queued, so they are not sent with attachments whose
    // preparation was cut short. The stored text asks the user to open and send them again.
    EXPECT_EQ(FSaved[0].SendState, mssPreparationFailed);
    EXPECT_EQ(FSaved[0].LastError,
        "Die Vorbereitung der Anhänge wurde beim letzten Programmende unterbrochen. Bitte öffnen und senden Sie die Nachricht erneut.");
    FSaved.clear();
    // With nothing left in preparation, the second call returns 0 and must not save again.
    EXPECT_EQ(service.RecoverInterruptedSubmissions(), 0);
    EXPECT_TRUE(FSaved.empty());
}

// What a run killed before the full save's copy left: records naming the user's own files.
// The start copies such a file into the message's folder when it is unchanged in size and
// drops the record otherwise; the store's own files stay as they are.
TEST_F(ComposeServiceTest, TheStartLeavesNoRecordNamingTheUsersOwnFile)
{
    // The process id keeps runs at the same time apart, and the removal that follows clears what
    // an earlier run with the same id left behind.
    const std::filesystem::path base = std::filesystem::temp_directory_path() / ("velmora-adopt-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    const std::filesystem::path root = base / "attachments";
    std::filesystem::create_directories(root / "other");
    std::filesystem::create_directories(base / "home");
    // The stream is a temporary that closes at the end of its statement, so the file has its full
    // size when the path is returned.
    auto write = [](const std::filesystem::path& APath, const std::string& AText) {
        std::ofstream(APath, std::ios::binary) << AText;
        return APath.string();
    };
    TMailMessage draft;
    draft.Id = "d1";
    draft.AccountId = ComposeAccountId;
    draft.SendState = mssDraft;
    // Names the same user file as the draft does, but its record has to come out untouched.
    TMailMessage queued = draft;
    queued.Id = "q1";
    queued.SendState = mssQueued;
    auto attachment = [](const std::string& AId, const std::string& AMessage, const std::string& AName, const std::string& APath, int64_t ASize) {
        TMailAttachment a;
        a.Id = AId;
        a.MessageId = AMessage;
        a.FileName = AName;
        a.LocalPath = APath;
        a.SizeBytes = ASize;
        return a;
    };
    const std::string own = write(base / "home" / "Preise.txt", "Preise 2027");
    // The text is 18 bytes long, as the umlaut takes two, against the 5 recorded for a2.
    const std::string changed = write(base / "home" / "Liste.txt", "länger als vorher");
    const std::string forwarded = write(root / "other" / "x-Vertrag.pdf", "%PDF");
    // a1 lies outside the root with its size unchanged and is copied. a2 has changed and a3 is
    // gone, so both records are dropped. a4 lies under the root, though in another folder, and
    // stays. a5 begins with the root's path but climbs out of it with "..", so the path has to be
    // resolved before it is compared. a6 has no path and is left alone.
    std::map<std::string, std::vector<TMailAttachment>> records = {
        {"d1",
            {attachment("a1", "d1", "Preise.txt", own, 11), attachment("a2", "d1", "Liste.txt", changed, 5),
                attachment("a3", "d1", "Weg.txt", (base / "home" / "weg.txt").string(), 3),
                attachment("a4", "d1", "Vertrag.pdf", forwarded, 4),
                attachment("a5", "d1", "Raus.txt", (root / ".." / "home" / "Preise.txt").string(), 11),
                attachment("a6", "d1", "Fehlt.txt", "", 0)}},
        {"q1", {attachment("b1", "q1", "Preise.txt", own, 11)}},
    };
    // Answers by the state asked for, and with an empty list for a state neither message has.
    ON_CALL(*FMails, GetMessagesBySendState(_)).WillByDefault([&](TMailSendState AState) {
        std::vector<TMailMessage> result;
        for (const TMailMessage* m : {&draft, &queued})
            if (m->SendState == AState)
                result.push_back(*m);
        return result;
    });
    ON_CALL(*FMails, GetAttachments(_)).WillByDefault([&](const TEntityId& AId) { return records[AId]; });
    std::vector<TMailAttachment> saved;
    std::vector<std::string> deleted;
    // Recorded without touching records, so the checks below see just the calls the service made.
    ON_CALL(*FMails, SaveAttachment(_)).WillByDefault([&](const TMailAttachment& A) { saved.push_back(A); });
    ON_CALL(*FMails, DeleteAttachment(_)).WillByDefault([&](const TEntityId& AId) { deleted.push_back(AId); });
    TComposeService::TAttachmentFileSteps steps;
    steps.Root = [&](const TEntityId&) { return root.string(); };
    // copy_file neither creates folders nor overwrites a file. The test has not made the folder
    // d1, so the service has to create it before it copies.
    steps.Copy = [](const std::string& ASource, const std::string& ATarget, bool) { std::filesystem::copy_file(ASource, ATarget); };
    // A file that cannot be measured gives -1, which equals none of the recorded sizes, so the
    // missing a3 is handled like a changed file.
    steps.ContentSize = [](const std::string& APath) {
        std::error_code error;
        const auto size = std::filesystem::file_size(APath, error);
        return error ? int64_t(-1) : static_cast<int64_t>(size);
    };
    // Two records copied and two dropped make 4; a4, a6 and the queued b1 are not counted.
    EXPECT_EQ(Service().AdoptInterruptedAttachmentFiles(steps), 4);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].Id, "a1");
    // The copy lies in the message's own folder, with the attachment id before the file name, so
    // two attachments of the same name in one message do not meet.
    EXPECT_EQ(saved[0].LocalPath, (root / "d1" / "a1-Preise.txt").string());
    EXPECT_EQ(saved[1].Id, "a5");
    EXPECT_EQ(saved[1].LocalPath, (root / "d1" / "a5-Raus.txt").string());
    std::ifstream in(root / "d1" / "a1-Preise.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Preise 2027");
    // These are records, not files: the sizes differ for a2, 18 against 5, and for a3, -1 against
    // 3.
    EXPECT_EQ(deleted, (std::vector<std::string> {"a2", "a3"}));
    // The user's files stay.
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_TRUE(std::filesystem::exists(changed));
    std::filesystem::remove_all(base);
}

}
}
