/*
 * Checks the JSON helpers and those parts of the client that can be judged from return values and
 * exceptions, without scripted answers. Most tests walk a table of inputs and expected results and
 * print the input when a case fails. The reader tests parse a literal and query it through the
 * GraphJson functions, while the writer tests compare exact text, which also fixes member order
 * and escaping. The URL tests depend on the configured host set, so their fixture installs test
 * hosts before each test.
 */
#include "Infrastructure/Graph/GraphJson.h"

#include "GraphTestSupport.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Velmora::Infrastructure {
namespace {

TEST(GraphJsonWriter, EscapesToPureAsciiWithUpperCaseHex)
{
    struct TCase {
        std::string Input;
        std::string Expected;
    };
    std::vector<TCase> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001F\""},
        {"\x7f", "\"\x7f\""},
        {"\xC3\xA9", "\"\\u00E9\""},                 // é
        {"\xE2\x82\xAC", "\"\\u20AC\""},             // €
        {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},  // U+1F600 as a surrogate pair
    };
    // The last row shows the surrogate arithmetic: 0x1F600 less 0x10000 is 0xF600, whose upper ten
    // bits 0x3D give D83D and lower ten bits 0x200 give DE00. The slash and 0x7F pass through
    // unescaped.
    for (const TCase& c : cases)
        EXPECT_EQ(GraphJsonQuote(c.Input), c.Expected) << c.Input;

    TGraphJson body = TGraphJson::object();
    body["z"] = "Grüße";
    body["a"] = TGraphJson::array({1, true, nullptr});
    body["m"] = {{"dateTime", "x"}};
    // z, a and m come out in the order they were added, not sorted.
    EXPECT_EQ(WriteGraphJson(body), R"({"z":"Gr\u00FC\u00DFe","a":[1,true,null],"m":{"dateTime":"x"}})");
}

TEST(GraphJsonReader, MemberTextBoolAndInt)
{
    TGraphJson value = ParseGraphJson(R"({"s":"TRUE","one":"1","yes":"yes","n":null,"num":42,"neg":"-7","big":"99999999999",
        "f":1.5,"b":false,"o":{},"a":[],"sp":" 12 "})");
    EXPECT_EQ(GraphJsonText(value, "num"), "42");
    EXPECT_EQ(GraphJsonText(value, "f"), "1.5");
    EXPECT_EQ(GraphJsonText(value, "b"), "false");
    EXPECT_EQ(GraphJsonText(value, "o"), "");
    EXPECT_EQ(GraphJsonText(value, "a"), "");
    EXPECT_EQ(GraphJsonText(nullptr, "s"), "");

    struct TBoolCase {
        const char* Member;
        bool Default;
        bool Expected;
    };
    // Text counts as true for "true" in any letter case and for "1". "yes" is false even with a
    // default of true, because the default steps in for null and missing members, not for other
    // text.
    for (TBoolCase c : std::vector<TBoolCase> {{"s", false, true}, {"one", false, true}, {"yes", true, false}, {"b", true, false},
             {"n", true, true}, {"missing", true, true}, {"missing", false, false}})
        EXPECT_EQ(GraphJsonBool(value, c.Member, c.Default), c.Expected) << c.Member;

    EXPECT_EQ(GraphJsonInt(value, "num", 0), 42);
    EXPECT_EQ(GraphJsonInt(value, "neg", 0), -7);
    // 99999999999 does not fit into 32 bits, so the default comes back instead of a truncated
    // number; the 64-bit reader below takes the same member.
    EXPECT_EQ(GraphJsonInt(value, "big", 5), 5);
    EXPECT_EQ(GraphJsonInt(value, "s", 5), 5);
    EXPECT_EQ(GraphJsonInt(value, "sp", 5), 12);
    EXPECT_EQ(GraphJsonInt64(value, "big", 0), 99999999999);

    // Invalid JSON never raises; it is no object.
    EXPECT_FALSE(ParseGraphJson("{broken").is_object());
    EXPECT_EQ(ExtractGraphErrorMessage(R"({"error":{"code":"x","message":"Kaputt"}})"), "Kaputt");
    EXPECT_EQ(ExtractGraphErrorMessage("<html>"), "");
}

TEST(GraphJsonReader, DateTimes)
{
    struct TCase {
        const char* Text;
        const char* ExpectedIso;
    };
    // Offsets are converted to UTC: 10:20:30 at +02:00 becomes 08:20:30, and 00:30 at -01:30
    // becomes 02:00. Text without a zone counts as UTC, and fractions keep three digits. Unusable
    // text yields a value whose ISO form is empty rather than an exception.
    std::vector<TCase> cases = {
        {"2024-05-01T10:20:30Z", "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T10:20:30.1234567Z", "2024-05-01T10:20:30.123Z"},
        {" 2024-05-01T10:20:30 ", "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T10:20:30+02:00", "2024-05-01T08:20:30.000Z"},
        {"2024-05-01T00:30:00-01:30", "2024-05-01T02:00:00.000Z"},
        {"2024-05-01", "2024-05-01T00:00:00.000Z"},
        {"", ""},
        {"gestern", ""},
        {"2024-13-01T00:00:00Z", ""},
        {"2024-05-01T10:20:30Zjunk", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseGraphDateTime(c.Text).ToIso8601(), c.ExpectedIso) << c.Text;

    TGraphJson built = BuildGraphDateTimeJson(Core::TDateTime::Encode(2024, 3, 9, 7, 5, 4, 999), "  ");
    // The 999 milliseconds are dropped, not rounded up to second 5, and a blank zone becomes UTC.
    EXPECT_EQ(WriteGraphJson(built), R"({"dateTime":"2024-03-09T07:05:04","timeZone":"UTC"})");
    EXPECT_EQ(BuildGraphDateTimeJson(Core::TDateTime::Encode(2024, 3, 9), " W. Europe Standard Time ")["timeZone"], "W. Europe Standard Time");
}

TEST(GraphJsonRecipients, FormattingExtractionAndBuilding)
{
    TGraphJson list = ParseGraphJson(R"([
        {"emailAddress":{"name":"Anna Berg","address":"anna@contoso.test"}},
        {"emailAddress":{"name":"BOB@contoso.test","address":"bob@contoso.test"}},
        {"emailAddress":{"name":"Nobody"}},
        "not an object",
        {"emailAddress":{"address":" carl@contoso.test "}}])");
    // A name equal to the address, ignoring case, is left out, and entries without an address or
    // of another type are skipped without leaving an empty separator.
    EXPECT_EQ(FormatGraphRecipientList(&list), "Anna Berg <anna@contoso.test>; bob@contoso.test; carl@contoso.test");

    EXPECT_EQ(ExtractGraphAddress(" Anna <mailto:Anna@contoso.test> "), "Anna@contoso.test");
    EXPECT_EQ(ExtractGraphAddress("MAILTO: x@y.test"), "x@y.test");
    // With several bracket pairs the last one holds the address.
    EXPECT_EQ(ExtractGraphAddress("a <b> <c@d.test>"), "c@d.test");

    EXPECT_EQ(WriteGraphJson(BuildGraphRecipientsJson("a@x.test, b@x.test")),
        R"([{"emailAddress":{"address":"a@x.test"}},{"emailAddress":{"address":"b@x.test"}}])");
    // A name with "<" keeps the comma inside the single item.
    EXPECT_EQ(WriteGraphJson(BuildGraphRecipientsJson("Berg, Anna <a@x.test>")), R"([{"emailAddress":{"address":"a@x.test"}}])");
    EXPECT_EQ(WriteGraphJson(BuildGraphRecipientsJson("a@x.test;;  ; B <b@x.test>")),
        R"([{"emailAddress":{"address":"a@x.test"}},{"emailAddress":{"address":"b@x.test"}}])");

    TGraphJson attendees = TGraphJson::array();
    // Appending extends the array passed in, so required, optional and resource entries collect in
    // one list: 1 entry, then 3, then 5.
    AppendGraphAttendees(attendees, "a@x.test", "required");
    AppendGraphAttendees(attendees, "b@x.test; c@x.test", "optional");
    ASSERT_EQ(attendees.size(), 3u);
    EXPECT_EQ(attendees[2]["type"], "optional");
    // A ";" inside a quoted name belongs to the name: one room, not a second address.
    AppendGraphAttendees(attendees, "\"Raum 3; Haus A\" <r3@x.test>; r4@x.test", "resource");
    ASSERT_EQ(attendees.size(), 5u);
    EXPECT_EQ(attendees[3]["emailAddress"]["address"], "r3@x.test");
    EXPECT_EQ(attendees[4]["emailAddress"]["address"], "r4@x.test");
}

TEST(GraphJsonMapping, WordsColoursAndPathEncoding)
{
    EXPECT_EQ(GraphCalendarColor("LIGHTRED"), 0xFFD13438u);
    EXPECT_EQ(GraphCalendarColor("auto"), 0xFF0078D4u);
    // Matching ignores case. An unknown show-as word falls back to busy, while empty availability
    // text becomes unknown.
    EXPECT_EQ(ParseGraphShowAs("OOF"), Domain::csaOutOfOffice);
    EXPECT_EQ(ParseGraphShowAs("whatever"), Domain::csaBusy);
    EXPECT_EQ(GraphShowAsText(Domain::csaWorkingElsewhere), "workingElsewhere");
    EXPECT_EQ(ParseGraphAvailability("workingelsewhere"), Domain::avsWorkingElsewhere);
    EXPECT_EQ(ParseGraphAvailability(""), Domain::avsUnknown);

    EXPECT_EQ(EncodeGraphPathSegment("AAMk-_.!$'()*@x"), "AAMk-_.!$'()*@x");
    // The slash must be encoded too, otherwise an id containing one would split into two path
    // segments. Text beyond ASCII is encoded byte by byte from its UTF-8 form.
    EXPECT_EQ(EncodeGraphPathSegment("a b/c?d=e&f+g%"), "a%20b%2Fc%3Fd%3De%26f%2Bg%25");
    EXPECT_EQ(EncodeGraphPathSegment("\xC3\xBC"), "%C3%BC");
}

TEST(GraphClientCore, RetryDelays)
{
    struct TCase {
        int32_t Status;
        const char* RetryAfter;
        int32_t Attempt;
        uint32_t Expected;
    };
    // Without a usable header the wait is 1000 ms doubled per attempt, so attempt 2 gives 4000,
    // and attempt 5 would give 32000 but is capped at 30000. A header in seconds takes precedence
    // under the same cap; negative numbers and HTTP dates fall back to doubling. Statuses that are
    // not retried give 0.
    std::vector<TCase> cases = {
        {429, "", 0, 1000}, {429, "", 1, 2000}, {503, "", 2, 4000}, {504, "", 5, 30000}, {509, "", 9, 30000},
        {429, "7", 0, 7000}, {429, " 120 ", 0, 30000}, {429, "0", 2, 0}, {503, "-5", 1, 2000},
        {503, "Wed, 21 Oct 2015 07:28:00 GMT", 0, 1000}, {503, "99999999999999999999", 0, 30000},
        {500, "5", 0, 0}, {404, "", 0, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TMicrosoftGraphClient::RetryDelayMilliseconds(c.Status, c.RetryAfter, c.Attempt), c.Expected)
            << c.Status << " '" << c.RetryAfter << "' " << c.Attempt;
    // A delay of 0 is ambiguous, since a 429 with the header "0" also gives it; this predicate
    // tells whether a retry is due.
    for (int32_t status : {429, 503, 504, 509})
        EXPECT_TRUE(TMicrosoftGraphClient::IsRetryableStatus(status));
    for (int32_t status : {200, 500, 502, 401})
        EXPECT_FALSE(TMicrosoftGraphClient::IsRetryableStatus(status));
}

class GraphHostsTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::UseTestGraphHosts(); }
    // An empty set ends the override, so tests that run later in the process do not see the test
    // hosts.
    void TearDown() override { SetMicrosoftGraphHosts({}); }
};

TEST_F(GraphHostsTest, ResolvesPathsForOwnAndSharedMailboxes)
{
    TMicrosoftGraphClient own("  token  ", "");
    TMicrosoftGraphClient shared("token", " Anna.Berg@Contoso.TEST ");
    EXPECT_EQ(own.MailboxPrefix(), "me");
    EXPECT_EQ(shared.MailboxPrefix(), "users/anna.berg@contoso.test");
    struct TCase {
        const TMicrosoftGraphClient* Client;
        const char* Path;
        const char* Expected;
    };
    // For a shared mailbox a leading "me", in any letter case, becomes the mailbox prefix when a
    // slash or the end follows. "me?..." still addresses the signed-in user, and a leading slash
    // switches the replacement off. Full URLs pass unchanged if host and version match.
    std::vector<TCase> cases = {
        {&own, "me/mailFolders/inbox", "https://graph.test/v1.0/me/mailFolders/inbox"},
        {&shared, "me/mailFolders/inbox", "https://graph.test/v1.0/users/anna.berg@contoso.test/mailFolders/inbox"},
        {&shared, "ME", "https://graph.test/v1.0/users/anna.berg@contoso.test"},
        {&shared, "me?$select=displayName,mail,userPrincipalName", "https://graph.test/v1.0/me?$select=displayName,mail,userPrincipalName"},
        {&shared, "/me/messages", "https://graph.test/v1.0/me/messages"},
        {&own, "//users?$top=1", "https://graph.test/v1.0/users?$top=1"},
        {&shared, "https://GRAPH.test/v1.0/me/messages?$skip=10", "https://GRAPH.test/v1.0/me/messages?$skip=10"},
        {&own, "https://graph.test/v1.0", "https://graph.test/v1.0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Client->ResolveUrl(c.Path), c.Expected) << c.Path;
    // v1.00 and the longer host both start with an accepted text, so they show that whole parts
    // are compared, not prefixes.
    for (const char* bad : {"https://other.test/v1.0/me", "http://graph.test/v1.0/me", "https://graph.test/beta/me", "https://graph.test/v1.00/me",
             "https://graph.test.evil.test/v1.0/me"}) {
        try {
            own.ResolveUrl(bad);
            ADD_FAILURE() << bad;
        } catch (const Core::EArgumentException& e) {
            EXPECT_STREQ(e.what(), "Ungültiger Microsoft-Graph-Endpunkt.");
        }
    }
}

TEST_F(GraphHostsTest, ConstructionChecks)
{
    try {
        TMicrosoftGraphClient client("   ", "");
        FAIL();
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Für Microsoft Graph fehlt das OAuth-Zugriffstoken.");
    }
    TMicrosoftGraphClient client("token", "");
    try {
        client.CreateForMailbox("  ");
        FAIL();
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "The shared mailbox address is empty.");
    }
    // Destroying a derived client cancels nothing; cancelling it cancels the owner.
    client.CreateForMailbox("a@b.test").reset();
    EXPECT_FALSE(client.IsCancelled());
    auto derived = client.CreateForMailbox("a@b.test");
    derived->CancelRequests();
    EXPECT_TRUE(client.IsCancelled());
}

TEST_F(GraphHostsTest, UploadUrlCheck)
{
    struct TCase {
        std::string Url;
        bool Allowed;
    };
    // Surrounding blanks, host case and an explicit port 443 are tolerated. Scheme, port, user
    // information, fragment, line break and host each have a refusing row that differs from an
    // accepted URL in essentially that one point.
    std::vector<TCase> cases = {
        {"https://outlook.test/api/v2.0/Users('x')/UploadSession?token=abc", true},
        {"  https://EXCHANGE.test:443/upload  ", true},
        {"https://graph.test/v1.0/upload", true},
        {"http://outlook.test/upload", false},
        {"https://outlook.test:8443/upload", false},
        {"https://user:pw@outlook.test/upload", false},
        {"https://user@outlook.test/upload", false},
        {"https://outlook.test/upload#frag", false},
        {"https://outlook.test.evil.test/upload", false},
        {"https://other.test/upload", false},
        {std::string("https://outlook.test/up\nload"), false},
        {"", false},
        {"not a url", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsAllowedGraphUploadUrl(c.Url), c.Allowed) << c.Url;
}

}
}
