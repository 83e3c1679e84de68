// The DAV client against Radicale and Xandikos (DavPeers.h).

#include "Infrastructure/Dav/DavClient.h"

#include "Infrastructure/Dav/DavCodec.h"
#include "DavPeers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace Velmora::Infrastructure {
namespace {

using ::testing::HasSubstr;

using DavTesting::DavPassword;
using DavTesting::DavUserName;
constexpr const char* UserName = DavUserName;
constexpr const char* Password = DavPassword;

// AUid and ASummary go into the text unescaped, so pass values without commas, semicolons,
// backslashes or line breaks. The lines already end in CRLF, and the event has a fixed time, 11
// March 2024 from 09:00 to 10:00 UTC.
std::string EventText(const std::string& AUid, const std::string& ASummary)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:" + AUid
        + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240311T090000Z\r\nDTEND:20240311T100000Z\r\nSUMMARY:" + ASummary
        + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Each TEST_P below runs once per server. The tests write to collections on the peer, so leftovers
// matter: the full read expects exactly its own two events in "work", and the precondition test
// expects "people" and "plain" to be empty at its end. A new test that stores something has to
// respect these counts.
class DavClientTest : public ::testing::TestWithParam<DavTesting::TDavServer> {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use Peer without
    // checking it again.
    void SetUp() override
    {
        Peer = &DavTesting::SharedDavPeer(GetParam());
        ASSERT_TRUE(Peer->Started) << Peer->Log();
    }

    // Each call builds a new client, so a cancelled client, or one already tied to its first host,
    // does not influence the next call.
    std::unique_ptr<TDavClient> Client(const std::string& APassword = Password)
    {
        return std::make_unique<TDavClient>(UserName, APassword, "");
    }
    // The tests append file names such as a.ics directly to the result, so it has to end with a
    // slash. It is also compared literally with the URLs that discovery returns.
    std::string Collection(const std::string& AName) const
    {
        return Peer->Base() + Peer->CollectionPath(UserName, AName);
    }
    std::string Root(const std::string& AHost = "127.0.0.1") const { return Peer->Base(AHost) + Peer->RootPath(UserName); }

    // Not owned by the fixture, and null until SetUp has run.
    DavTesting::TDavPeer* Peer = nullptr;
};

// The lambda's result becomes the last part of the test name, where GoogleTest accepts letters,
// digits and underscores and needs the names to be unique.
INSTANTIATE_TEST_SUITE_P(Servers, DavClientTest, ::testing::Values(DavTesting::dsRadicale, DavTesting::dsXandikos),
    [](const auto& AInfo) { return DavTesting::DavServerName(AInfo.param); });

TEST(DavUrlTest, EndpointsAndHrefs)
{
    EXPECT_EQ(ResolveDavEndpoint(" AUTO ", "erika@Example.ORG", dkCalendar), "https://example.org/.well-known/caldav");
    EXPECT_EQ(ResolveDavEndpoint("auto", "a@b@Mail.Example", dkAddressBook), "https://mail.example/.well-known/carddav");
    // Without a domain there is nothing to look up, and the result is an empty string, not an
    // exception.
    EXPECT_EQ(ResolveDavEndpoint("auto", "no-at-sign", dkCalendar), "");
    EXPECT_EQ(ResolveDavEndpoint(" https://dav.example/x ", "a@b", dkCalendar), "https://dav.example/x");
    struct TCase {
        const char* Base;
        const char* Href;
        const char* Expected;
    };
    // The base's last segment is dropped unless it ends in a slash: "./d" against /a/b/c gives
    // /a/b/d. Parent steps stop at the root, so "/../../x" gives /x. A reference starting with two
    // slashes takes its scheme from the base, and an absolute one comes back with its spelling
    // untouched.
    const TCase cases[] = {
        {"https://h/dav/cal/", "/other/x.ics", "https://h/other/x.ics"},
        {"https://h/dav/cal/", "x.ics", "https://h/dav/cal/x.ics"},
        {"https://h/dav/cal/", "../home/", "https://h/dav/home/"},
        {"https://h:8443/a/b/c", "./d", "https://h:8443/a/b/d"},
        {"https://h/a/", "/../../x", "https://h/x"},
        {"https://h/a/", "HTTPS://elsewhere/y", "HTTPS://elsewhere/y"},
        {"https://h/a/", "//cdn.example/z", "https://cdn.example/z"},
        {"https://h", "p/q?x=1", "https://h/p/q?x=1"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ResolveDavHref(c.Base, c.Href), c.Expected) << c.Href;
    // An https base does not excuse a plain http target. The try block is used instead of
    // EXPECT_THROW because the message text is checked as well.
    for (const char* unsafe : {"http://h/x", "javascript:alert(1)", "ftp://h/"}) {
        try {
            ResolveDavHref("https://h/a/", unsafe);
            ADD_FAILURE() << unsafe;
        } catch (const Core::EInvalidOperation& error) {
            EXPECT_STREQ(error.what(), "DAV verweist auf eine unsichere URL.");
        }
    }
    // A blank reference is an error; it does not resolve to the base itself.
    EXPECT_THROW(ResolveDavHref("https://h/", "  "), Core::EInvalidOperation);
    EXPECT_EQ(EscapeDavXmlText("a&b<c>\"'"), "a&amp;b&lt;c&gt;&quot;&apos;");
}

TEST(DavUrlTest, PlainHttpIsRefusedBeforeAnyRequest)
{
    TDavClient client("u", "p", "");
    // The expected type is the argument error, not the EDavHttpError that stands for a server's
    // answer, so the test needs no listener on that port.
    EXPECT_THROW(client.DiscoverCollections("http://127.0.0.1:1/", dkCalendar), Core::EArgumentException);
}

TEST_P(DavClientTest, DiscoversCalendarsAndAddressBooksFromTheServerRoot)
{
    // Both entry points must lead to the same two calendars, and each is tried with a new client
    // so that nothing learned from the first can help the second.
    for (const std::string& endpoint : {Root(), Peer->Base() + "/.well-known/caldav"}) {
        const std::vector<TDavCollection> calendars = Client()->DiscoverCollections(endpoint, dkCalendar);
        ASSERT_EQ(calendars.size(), 2u) << endpoint;
        std::vector<std::pair<std::string, std::string>> found;
        for (const TDavCollection& c : calendars) {
            found.emplace_back(c.Url, c.DisplayName);
            EXPECT_FALSE(c.SyncToken.empty());
        }
        // The servers may list collections in any order. After sorting by URL, "plain" comes
        // before "work", which is what the fixed indexes below rely on.
        std::sort(found.begin(), found.end());
        // Both servers name a collection without display name after its path themselves.
        EXPECT_EQ(found[0].first, Collection("plain"));
        EXPECT_FALSE(found[0].second.empty());
        EXPECT_EQ(found[1], std::make_pair(Collection("work"), std::string("Arbeit")));
    }
    // The same account root now yields one collection, since the kind filters out the two
    // calendars found above.
    const std::vector<TDavCollection> books = Client()->DiscoverCollections(Root(), dkAddressBook);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].Url, Collection("people"));
    EXPECT_EQ(books[0].DisplayName, "Leute");
    // A collection given as the endpoint is listed without home look-up.
    const std::vector<TDavCollection> direct = Client()->DiscoverCollections(Collection("people"), dkAddressBook);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].Url, Collection("people"));
}

TEST_P(DavClientTest, FullAndIncrementalReadsWithDeletions)
{
    auto client = Client();
    const std::string cal = Collection("work");
    // An empty ETag on PutResource means the resource must not exist yet, so running this against
    // a collection that already holds a.ics would fail.
    client->PutResource(cal + "a.ics", EventText("a", "Erstes"), "", dkCalendar);
    client->PutResource(cal + "b.ics", EventText("b", "Zweites"), "", dkCalendar);
    // An empty sync token asks for the complete content; the token that comes back is the starting
    // point of the incremental read below.
    const TDavSyncResponse full = client->SynchronizeCollection(cal, "", dkCalendar);
    ASSERT_FALSE(full.SyncToken.empty());
    std::vector<std::string> urls;
    for (const TDavResource& r : full.Resources) {
        urls.push_back(r.Url);
        EXPECT_FALSE(r.ETag.empty());
        EXPECT_FALSE(r.Deleted);
        EXPECT_THAT(r.Data, HasSubstr("BEGIN:VEVENT"));
    }
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string> {cal + "a.ics", cal + "b.ics"}));
    const auto a = std::find_if(full.Resources.begin(), full.Resources.end(), [&](auto& r) { return r.Url == cal + "a.ics"; });
    EXPECT_EQ(ParseDavCalendarResource("acc", "cal", a->Url, a->Data).Appointments.at(0).Subject, "Erstes");

    const auto b = std::find_if(full.Resources.begin(), full.Resources.end(), [&](auto& r) { return r.Url == cal + "b.ics"; });
    // The ETag from the full read makes the deletion conditional on b.ics being unchanged since
    // then.
    client->DeleteResource(b->Url, b->ETag);
    client->PutResource(cal + "c.ics", EventText("c", "Drittes"), "", dkCalendar);
    // Relative to the first token, b.ics is gone and c.ics is new, while a.ics is untouched and
    // must not appear. That makes two entries, not three.
    const TDavSyncResponse delta = client->SynchronizeCollection(cal, full.SyncToken, dkCalendar);
    EXPECT_NE(delta.SyncToken, full.SyncToken);
    std::string found;
    for (const TDavResource& r : delta.Resources)
        found += r.Url + (r.Deleted ? " (deleted) " : " ");
    ASSERT_EQ(delta.Resources.size(), 2u) << found;
    for (const TDavResource& r : delta.Resources) {
        if (r.Url == cal + "b.ics") {
            EXPECT_TRUE(r.Deleted);
            EXPECT_TRUE(r.Data.empty());
        } else {
            EXPECT_EQ(r.Url, cal + "c.ics");
            EXPECT_FALSE(r.Deleted);
        }
    }
    // A token the server does not know: Radicale refuses it with the valid-sync-token
    // precondition (RFC 6578 §3.2), Xandikos 0.2.8 with a bare 500.
    try {
        // The ampersand in the token has to be escaped in the XML request body; otherwise the
        // server would reject malformed XML and not the token.
        client->SynchronizeCollection(cal, "http://radicale.org/ns/sync/unknown&token", dkCalendar);
        ADD_FAILURE() << "an unknown token was accepted";
    } catch (const EDavHttpError& error) {
        if (GetParam() == DavTesting::dsRadicale) {
            EXPECT_TRUE(error.StatusCode == 403 || error.StatusCode == 409) << error.StatusCode;
            EXPECT_THAT(error.ResponseBody, HasSubstr("valid-sync-token"));
        } else {
            EXPECT_EQ(error.StatusCode, 500);
        }
    }
}

TEST_P(DavClientTest, PreconditionsProtectServerData)
{
    auto client = Client();
    const std::string url = Collection("people") + "p1.vcf";
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p1\r\nFN:Erika\r\nN:;Erika;;;\r\nEND:VCARD\r\n";
    client->PutResource(url, card, "", dkAddressBook);
    // Creating again must not overwrite.
    try {
        // The content is identical to the first write, yet the answer is 412: the condition asks
        // whether the resource exists, not whether it would change.
        client->PutResource(url, card, "", dkAddressBook);
        ADD_FAILURE() << "If-None-Match did not protect the resource";
    } catch (const EDavHttpError& error) {
        EXPECT_EQ(error.StatusCode, 412);
        EXPECT_THAT(error.what(), HasSubstr("DAV-Anfrage PUT fehlgeschlagen (412"));
    }
    const TDavSyncResponse read = client->SynchronizeCollection(Collection("people"), "", dkAddressBook);
    ASSERT_EQ(read.Resources.size(), 1u);
    // This tag is read before the two refused calls below. The later write with the same tag
    // succeeds only if neither of them altered the card.
    const std::string etag = read.Resources[0].ETag;
    EXPECT_THROW(client->PutResource(url, card, "\"stale\"", dkAddressBook), EDavHttpError);
    EXPECT_THROW(client->DeleteResource(url, "\"stale\""), EDavHttpError);
    const std::string changed = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p1\r\nFN:Erika M\r\nN:;Erika;;;\r\nEND:VCARD\r\n";
    client->PutResource(url, changed, etag, dkAddressBook);
    // The tag of the text before the change no longer matches.
    EXPECT_THROW(client->PutResource(url, card, etag, dkAddressBook), EDavHttpError);
    // For DeleteResource an empty ETag means no condition, unlike for PutResource, where it means
    // create only. The tag of the changed card is not known here.
    client->DeleteResource(url, "");
    EXPECT_EQ(client->SynchronizeCollection(Collection("people"), "", dkAddressBook).Resources.size(), 0u);

    // A text the server refuses is never reported as written (Xandikos wraps the refusal
    // in a 207 multistatus).
    try {
        client->PutResource(Collection("plain") + "bad.ics", "kein Kalender\r\n", "", dkCalendar);
        ADD_FAILURE() << "a refused text counted as written";
    } catch (const EDavHttpError& error) {
        EXPECT_GE(error.StatusCode, 400) << error.ResponseBody;
    }
    // The refusal must also leave nothing behind in the collection.
    EXPECT_EQ(client->SynchronizeCollection(Collection("plain"), "", dkCalendar).Resources.size(), 0u);
}

TEST_P(DavClientTest, CredentialsGoOnlyToTheFirstHost)
{
    // The same server under another name: reached without Authorization, so it answers 401.
    auto client = Client();
    // The first request ties the client's credentials to this host name, so the one after it shows
    // what happens on a second host.
    EXPECT_FALSE(client->DiscoverCollections(Root("dav.example.test"), dkCalendar).empty());
    try {
        client->SynchronizeCollection(
            Peer->Base("other.example.test") + Peer->CollectionPath(UserName, "work"), "", dkCalendar);
        ADD_FAILURE() << "credentials were sent to another host";
    } catch (const EDavHttpError& error) {
        EXPECT_EQ(error.StatusCode, 401);
    }
    // This shows that the server really checks the password, without which the 401 above would say
    // little.
    EXPECT_THROW(Client("wrong")->DiscoverCollections(Root(), dkCalendar), EDavHttpError);
}

TEST_P(DavClientTest, ACancelledClientSendsNothingMore)
{
    auto client = Client();
    // Cancelling before the first request shows that the state persists and does not merely
    // interrupt a running transfer.
    client->CancelRequests();
    try {
        client->DiscoverCollections(Root(), dkCalendar);
        ADD_FAILURE();
    } catch (const Core::EAbort& error) {
        EXPECT_STREQ(error.what(), "Die DAV-Anfrage wurde abgebrochen.");
    }
}

}
}
