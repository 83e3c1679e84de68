// The DAV client against Radicale (RadicalePeer.h).

#include "Infrastructure/Dav/DavClient.h"

#include "Infrastructure/Dav/DavCodec.h"
#include "RadicalePeer.h"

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
DavTesting::TRadicale* Radicale = nullptr;

std::string EventText(const std::string& AUid, const std::string& ASummary)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:" + AUid
        + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240311T090000Z\r\nDTEND:20240311T100000Z\r\nSUMMARY:" + ASummary
        + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class DavClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Radicale = &DavTesting::SharedRadicale(); }

    void SetUp() override { ASSERT_TRUE(Radicale->Started) << Radicale->Log(); }

    std::unique_ptr<TDavClient> Client(const std::string& APassword = Password)
    {
        return std::make_unique<TDavClient>(UserName, APassword, "");
    }
    std::string Collection(const std::string& AName) const
    {
        return Radicale->Base() + "/" + UserName + "/" + AName + "/";
    }
};

TEST(DavUrlTest, EndpointsAndHrefs)
{
    EXPECT_EQ(ResolveDavEndpoint(" AUTO ", "erika@Example.ORG", dkCalendar), "https://example.org/.well-known/caldav");
    EXPECT_EQ(ResolveDavEndpoint("auto", "a@b@Mail.Example", dkAddressBook), "https://mail.example/.well-known/carddav");
    EXPECT_EQ(ResolveDavEndpoint("auto", "no-at-sign", dkCalendar), "");
    EXPECT_EQ(ResolveDavEndpoint(" https://dav.example/x ", "a@b", dkCalendar), "https://dav.example/x");
    struct TCase {
        const char* Base;
        const char* Href;
        const char* Expected;
    };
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
    for (const char* unsafe : {"http://h/x", "javascript:alert(1)", "ftp://h/"}) {
        try {
            ResolveDavHref("https://h/a/", unsafe);
            ADD_FAILURE() << unsafe;
        } catch (const Core::EInvalidOperation& error) {
            EXPECT_STREQ(error.what(), "DAV verweist auf eine unsichere URL.");
        }
    }
    EXPECT_THROW(ResolveDavHref("https://h/", "  "), Core::EInvalidOperation);
    EXPECT_EQ(EscapeDavXmlText("a&b<c>\"'"), "a&amp;b&lt;c&gt;&quot;&apos;");
}

TEST(DavUrlTest, PlainHttpIsRefusedBeforeAnyRequest)
{
    TDavClient client("u", "p", "");
    EXPECT_THROW(client.DiscoverCollections("http://127.0.0.1:1/", dkCalendar), Core::EArgumentException);
}

TEST_F(DavClientTest, DiscoversCalendarsAndAddressBooksFromTheServerRoot)
{
    for (const std::string& endpoint : {Radicale->Base() + "/", Radicale->Base() + "/.well-known/caldav"}) {
        const std::vector<TDavCollection> calendars = Client()->DiscoverCollections(endpoint, dkCalendar);
        ASSERT_EQ(calendars.size(), 2u) << endpoint;
        std::vector<std::pair<std::string, std::string>> found;
        for (const TDavCollection& c : calendars) {
            found.emplace_back(c.Url, c.DisplayName);
            EXPECT_FALSE(c.SyncToken.empty());
        }
        std::sort(found.begin(), found.end());
        // Radicale names a collection without display name after its path itself.
        EXPECT_EQ(found[0].first, Collection("plain"));
        EXPECT_FALSE(found[0].second.empty());
        EXPECT_EQ(found[1], std::make_pair(Collection("work"), std::string("Arbeit")));
    }
    const std::vector<TDavCollection> books = Client()->DiscoverCollections(Radicale->Base() + "/", dkAddressBook);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].Url, Collection("people"));
    EXPECT_EQ(books[0].DisplayName, "Leute");
    // A collection given as the endpoint is listed without home look-up.
    const std::vector<TDavCollection> direct = Client()->DiscoverCollections(Collection("people"), dkAddressBook);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].Url, Collection("people"));
}

TEST_F(DavClientTest, FullAndIncrementalReadsWithDeletions)
{
    auto client = Client();
    const std::string cal = Collection("work");
    client->PutResource(cal + "a.ics", EventText("a", "Erstes"), "", dkCalendar);
    client->PutResource(cal + "b.ics", EventText("b", "Zweites"), "", dkCalendar);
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
    client->DeleteResource(b->Url, b->ETag);
    client->PutResource(cal + "c.ics", EventText("c", "Drittes"), "", dkCalendar);
    const TDavSyncResponse delta = client->SynchronizeCollection(cal, full.SyncToken, dkCalendar);
    EXPECT_NE(delta.SyncToken, full.SyncToken);
    ASSERT_EQ(delta.Resources.size(), 2u);
    for (const TDavResource& r : delta.Resources) {
        if (r.Url == cal + "b.ics") {
            EXPECT_TRUE(r.Deleted);
            EXPECT_TRUE(r.Data.empty());
        } else {
            EXPECT_EQ(r.Url, cal + "c.ics");
            EXPECT_FALSE(r.Deleted);
        }
    }
    // A token the server does not know is refused with the valid-sync-token precondition.
    try {
        client->SynchronizeCollection(cal, "http://radicale.org/ns/sync/unknown&token", dkCalendar);
        ADD_FAILURE() << "an unknown token was accepted";
    } catch (const EDavHttpError& error) {
        EXPECT_TRUE(error.StatusCode == 403 || error.StatusCode == 409) << error.StatusCode;
        EXPECT_THAT(error.ResponseBody, HasSubstr("valid-sync-token"));
    }
}

TEST_F(DavClientTest, PreconditionsProtectServerData)
{
    auto client = Client();
    const std::string url = Collection("people") + "p1.vcf";
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p1\r\nFN:Erika\r\nN:;Erika;;;\r\nEND:VCARD\r\n";
    client->PutResource(url, card, "", dkAddressBook);
    // Creating again must not overwrite.
    try {
        client->PutResource(url, card, "", dkAddressBook);
        ADD_FAILURE() << "If-None-Match did not protect the resource";
    } catch (const EDavHttpError& error) {
        EXPECT_EQ(error.StatusCode, 412);
        EXPECT_THAT(error.what(), HasSubstr("DAV-Anfrage PUT fehlgeschlagen (412"));
    }
    const TDavSyncResponse read = client->SynchronizeCollection(Collection("people"), "", dkAddressBook);
    ASSERT_EQ(read.Resources.size(), 1u);
    const std::string etag = read.Resources[0].ETag;
    EXPECT_THROW(client->PutResource(url, card, "\"stale\"", dkAddressBook), EDavHttpError);
    EXPECT_THROW(client->DeleteResource(url, "\"stale\""), EDavHttpError);
    const std::string changed = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p1\r\nFN:Erika M\r\nN:;Erika;;;\r\nEND:VCARD\r\n";
    client->PutResource(url, changed, etag, dkAddressBook);
    // The tag of the text before the change no longer matches.
    EXPECT_THROW(client->PutResource(url, card, etag, dkAddressBook), EDavHttpError);
    client->DeleteResource(url, "");
    EXPECT_EQ(client->SynchronizeCollection(Collection("people"), "", dkAddressBook).Resources.size(), 0u);
}

TEST_F(DavClientTest, CredentialsGoOnlyToTheFirstHost)
{
    // The same server under another name: reached without Authorization, so it answers 401.
    auto client = Client();
    EXPECT_FALSE(client->DiscoverCollections(Radicale->Base("dav.example.test") + "/", dkCalendar).empty());
    try {
        client->SynchronizeCollection(Radicale->Base("other.example.test") + "/" + UserName + "/work/", "", dkCalendar);
        ADD_FAILURE() << "credentials were sent to another host";
    } catch (const EDavHttpError& error) {
        EXPECT_EQ(error.StatusCode, 401);
    }
    EXPECT_THROW(Client("wrong")->DiscoverCollections(Radicale->Base() + "/", dkCalendar), EDavHttpError);
}

TEST_F(DavClientTest, ACancelledClientSendsNothingMore)
{
    auto client = Client();
    client->CancelRequests();
    try {
        client->DiscoverCollections(Radicale->Base() + "/", dkCalendar);
        ADD_FAILURE();
    } catch (const Core::EAbort& error) {
        EXPECT_STREQ(error.what(), "Die DAV-Anfrage wurde abgebrochen.");
    }
}

}
}
