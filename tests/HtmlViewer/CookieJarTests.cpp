/*
 * Checks a cookie jar and the text form its cookies are saved in, against one fixed time. The jar
 * tests put cookies in mostly through SetCookieFromHeader and read them back through
 * CookieHeaderFor, passing the time to both, so the real clock plays no part. A table covers
 * domain, path and scheme matching, and separate tests cover order, expiry, refused characters and
 * limits. The CookieFile tests need no jar: they build cookies with Persistable and run them
 * through BuildPersistentCookieState and ParsePersistentCookieState.
 */
#include "HtmlViewer/Resources/CookieJar.h"

#include <gtest/gtest.h>

using namespace HtmlViewer;
using Velmora::Core::TDateTime;

namespace {

const TDateTime Now = TDateTime::Encode(2026, 3, 10, 12, 0, 0);

// The pointers borrow their text, so rows should use string literals, not the c_str() of a
// temporary.
struct TSetCase {
    const char* Name;
    const char* SetBy;
    const char* Header;
    // The expected result of SetCookieFromHeader. A refused row can still list URLs, to show that
    // nothing is sent to them.
    bool Stored;
    // Which request URLs get "a=1" back.
    std::vector<std::pair<const char*, bool>> SentTo;
};

class CookieMatching : public ::testing::TestWithParam<TSetCase> {};

TEST_P(CookieMatching, DomainAndPathRules)
{
    const TSetCase& c = GetParam();
    // A new jar for each row keeps one row's cookie from answering another row's request.
    THtmlBrowserCookieJar jar;
    EXPECT_EQ(jar.SetCookieFromHeader(c.SetBy, c.Header, Now), c.Stored);
    for (const auto& [url, sent] : c.SentTo)
        EXPECT_EQ(jar.CookieHeaderFor(url, Now), sent ? "a=1" : "") << url;
}

// The last argument turns Name into the test's name, so names must be unique and made of letters
// and digits. The URLs just outside a match matter most: Domain=.Example.COM reaches
// img.example.com but not badexample.com, and a cookie set from /docs/page.html reaches /docs/x/y
// but not /docsx.
INSTANTIATE_TEST_SUITE_P(Table, CookieMatching,
    ::testing::Values(
        TSetCase {"HostOnlyStaysOnItsHost", "http://shop.example.com/x", "a=1",
            true, {{"http://shop.example.com/", true}, {"http://example.com/", false}, {"http://sub.shop.example.com/", false},
                      {"http://tracker.test/", false}}},
        TSetCase {"DomainCookieCoversSubdomains", "http://shop.example.com/", "a=1; Domain=.Example.COM",
            true, {{"http://example.com/", true}, {"http://img.example.com/", true}, {"http://badexample.com/", false}}},
        TSetCase {"DomainMustCoverTheHost", "http://shop.example.com/", "a=1; Domain=other.com", false, {}},
        // The public-suffix list: no cookie for a whole registry or a shared hosting suffix.
        TSetCase {"PublicSuffixRefused", "http://a.b.co.uk/", "a=1; Domain=co.uk", false, {{"http://c.co.uk/", false}}},
        TSetCase {"SharedHostingSuffixRefused", "https://alice.github.io/", "a=1; Domain=github.io", false,
            {{"https://bob.github.io/", false}}},
        TSetCase {"RegistrableDomainAccepted", "http://a.b.co.uk/", "a=1; Domain=b.co.uk", true, {{"http://x.b.co.uk/", true}}},
        TSetCase {"IpAddressesMatchExactly", "http://127.0.0.1:8080/", "a=1", true,
            {{"http://127.0.0.1:9090/", true}, {"http://localhost/", false}}},
        TSetCase {"DefaultPathIsTheFolder", "http://h.test/docs/page.html", "a=1",
            true, {{"http://h.test/docs", true}, {"http://h.test/docs/x/y", true}, {"http://h.test/", false},
                      {"http://h.test/docsx", false}}},
        TSetCase {"ExplicitPath", "http://h.test/", "a=1; Path=/api/", true, {{"http://h.test/api/v1", true}, {"http://h.test/apix", false}}},
        TSetCase {"SecureOnlyOverHttps", "https://h.test/", "a=1; Secure", true, {{"https://h.test/", true}, {"http://h.test/", false}}},
        TSetCase {"PlainHttpCannotSetSecure", "http://h.test/", "a=1; Secure", false, {{"https://h.test/", false}}},
        TSetCase {"NoEqualsSign", "http://h.test/", "a", false, {}},
        TSetCase {"EmptyName", "http://h.test/", "=1", false, {}},
        TSetCase {"ExpiredOnArrival", "http://h.test/", "a=1; Expires=Thu, 01 Jan 2015 00:00:00 GMT", false, {{"http://h.test/", false}}},
        TSetCase {"MaxAgeBeatsExpires", "http://h.test/", "a=1; Max-Age=60; Expires=Thu, 01 Jan 2015 00:00:00 GMT", true,
            {{"http://h.test/", true}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(CookieJar, ReplaceDeleteOrderAndExpiry)
{
    THtmlBrowserCookieJar jar;
    ASSERT_TRUE(jar.SetCookieFromHeader("http://h.test/a/b", "short=1; Path=/", Now));
    ASSERT_TRUE(jar.SetCookieFromHeader("http://h.test/a/b", "long=2; Path=/a", Now));
    // Set at the same Now and with the same path as "short", so the time cannot separate the two
    // and the order of insertion has to.
    ASSERT_TRUE(jar.SetCookieFromHeader("http://h.test/a/b", "later=3; Path=/", Now));
    // Longer paths first, then older first.
    EXPECT_EQ(jar.CookieHeaderFor("http://h.test/a/b", Now), "long=2; short=1; later=3");
    // Same name, domain and path: replaced in place, keeping its age.
    ASSERT_TRUE(jar.SetCookieFromHeader("http://h.test/", "short=9; Path=/", Now));
    EXPECT_EQ(jar.CookieHeaderFor("http://h.test/a/b", Now), "long=2; short=9; later=3");
    // Deleting reports true because it acts on a stored cookie, while the table's ExpiredOnArrival
    // row, with nothing to delete, expects false. The path must be repeated to hit the same
    // cookie.
    ASSERT_TRUE(jar.SetCookieFromHeader("http://h.test/", "short=; Max-Age=0; Path=/", Now));
    EXPECT_EQ(jar.CookieHeaderFor("http://h.test/a/b", Now), "long=2; later=3");
    ASSERT_TRUE(jar.SetCookieFromHeader("http://h.test/", "timed=1; Max-Age=10", Now));
    // "long" is absent because its path /a does not cover a request for /.
    EXPECT_EQ(jar.CookieHeaderFor("http://h.test/", Now.AddSeconds(9)), "later=3; timed=1");
    // The lifetime excludes its end: with Max-Age=10 the cookie is sent at second 9 and gone at
    // second 10.
    EXPECT_EQ(jar.CookieHeaderFor("http://h.test/", Now.AddSeconds(10)), "later=3");
}

TEST(CookieJar, ControlCharactersIgnoreTheWholeLine)
{
    THtmlBrowserCookieJar jar;
    // The bad character sits in a value, an attribute and a name in turn. A \x escape takes in
    // every hex digit after it, so the character that follows must not be 0-9 or a-f.
    for (const std::string& header : { std::string("a=1\x7F"), std::string("b=\x01x"), std::string("c=1; Path=/\x7F"),
             std::string("d\x1F=1") })
        EXPECT_FALSE(jar.SetCookieFromHeader("http://h.test/", header, Now)) << header;
    // A tab is no control character here.
    EXPECT_TRUE(jar.SetCookieFromHeader("http://h.test/", "t=1\t2", Now));
    EXPECT_EQ(jar.CookieHeaderFor("http://h.test/", Now), "t=1\t2");
    // AddCookie takes ready-made fields instead of a header line, and must refuse the same
    // characters.
    THtmlBrowserCookie cookie;
    cookie.Name = "x";
    cookie.Value = "v\x7F";
    cookie.Domain = "h.test";
    cookie.Path = "/";
    EXPECT_FALSE(jar.AddCookie("http://h.test/", cookie, Now));
}

TEST(CookieJar, HostileVolumeStaysBounded)
{
    THtmlBrowserCookieJar jar;
    for (int i = 0; i < 200; ++i)
        jar.SetCookieFromHeader("http://flood.test/", "c" + std::to_string(i) + "=v", Now);
    // Equality, not just an upper bound: the 200 insertions must fill the domain to its limit and
    // push out older cookies.
    EXPECT_EQ(jar.Count(), THtmlBrowserCookieJar::MaxCookiesPerDomain);
    // The newest stay.
    EXPECT_NE(jar.CookieHeaderFor("http://flood.test/", Now).find("c199=v"), std::string::npos);
    // The leading "c" keeps c10=v or c100=v from matching by accident.
    EXPECT_EQ(jar.CookieHeaderFor("http://flood.test/", Now).find("c0=v"), std::string::npos);
    // The flood.test cookies are still in the jar. Up to 80 * 50 = 4000 more are offered, so the
    // total limit must stay within reach of that for the next check to hold.
    for (int host = 0; host < 80; ++host)
        for (int i = 0; i < 50; ++i)
            jar.SetCookieFromHeader("http://h" + std::to_string(host) + ".test/", "c" + std::to_string(i) + "=v", Now);
    EXPECT_EQ(jar.Count(), THtmlBrowserCookieJar::MaxCookies);
    // An oversized cookie is refused outright, whereas too many cookies displace older ones.
    EXPECT_FALSE(jar.SetCookieFromHeader("http://h.test/", "big=" + std::string(5000, 'x'), Now));
}

// Fills in a cookie that can be saved, given a plain domain. Tests then spoil one field to see it
// left out.
THtmlBrowserCookie Persistable(std::string AName, std::string AValue, std::string ADomain)
{
    THtmlBrowserCookie cookie;
    cookie.Name = std::move(AName);
    cookie.Value = std::move(AValue);
    cookie.Domain = std::move(ADomain);
    cookie.Path = "/";
    cookie.Expires = TDateTime::Encode(2026, 4, 1, 6, 0, 0);
    return cookie;
}

TEST(CookieFile, ExactTextAndWhatIsPersistable)
{
    THtmlBrowserCookie secure = Persistable("id", "ä\"x", ".example.com");
    secure.Secure = true;
    secure.HttpOnly = true;
    THtmlBrowserCookie session = Persistable("s", "1", "example.com");
    session.Expires = TDateTime();
    THtmlBrowserCookie withPort = Persistable("p", "1", "example.com:8080");
    THtmlBrowserCookie relativePath = Persistable("r", "1", "example.com");
    relativePath.Path = "x";
    // 2026-04-01 06:00 is day 46113 plus a quarter.
    EXPECT_EQ(BuildPersistentCookieState({secure, session, withPort, relativePath}, Now),
        "{\"version\":1,\"cookies\":[{\"name\":\"id\",\"value\":\"\\u00E4\\\"x\",\"expires\":46113.25,"
        "\"domain\":\".example.com\",\"path\":\"/\",\"secure\":true,\"httpOnly\":true}]}");
}

TEST(CookieFile, ReadingSkipsBadElementsAndRefusesOtherShapes)
{
    std::vector<THtmlBrowserCookie> cookies;
    // Starts with a UTF-8 byte order mark, which must be skipped. The 7 is no object, and "b" has
    // no value and a port in its domain. "a" omits secure and httpOnly, so both are optional.
    const std::string good = "\xEF\xBB\xBF{\"version\":1,\"cookies\":[7,{\"name\":\"a\",\"value\":\"1\",\"expires\":46113.25,"
                             "\"domain\":\"h.test\",\"path\":\"/\"},{\"name\":\"b\",\"domain\":\"h.test:1\",\"path\":\"/\","
                             "\"expires\":46113.25}]}";
    ASSERT_TRUE(ParsePersistentCookieState(good, cookies, Now));
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].Name, "a");
    EXPECT_EQ(cookies[0].Expires, TDateTime::Encode(2026, 4, 1, 6, 0, 0));
    // On the first round the vector still holds the cookie read above, so the emptiness check
    // shows that a failed read clears the output.
    for (const char* bad : {"", "[]", "{\"version\":2,\"cookies\":[]}", "{\"version\":1.5,\"cookies\":[]}",
             "{\"version\":1,\"cookies\":{}}", "{\"version\":1,\"cookies\":[", "not json"}) {
        EXPECT_FALSE(ParsePersistentCookieState(bad, cookies, Now)) << bad;
        EXPECT_TRUE(cookies.empty());
    }
}

TEST(CookieFile, AtMost3300CookiesAreWritten)
{
    std::vector<THtmlBrowserCookie> cookies;
    // Each cookie gets its own host, so the cut falls on the total alone.
    for (int i = 0; i < 4000; ++i)
        cookies.push_back(Persistable("c" + std::to_string(i), "v", "h" + std::to_string(i) + ".test"));
    const std::string text = BuildPersistentCookieState(cookies, Now);
    std::vector<THtmlBrowserCookie> read;
    ASSERT_TRUE(ParsePersistentCookieState(text, read, Now));
    ASSERT_EQ(read.size(), 3300u);
    // The first 3300 in input order are kept, c0 to c3299, and the rest are dropped without an
    // error.
    EXPECT_EQ(read.back().Name, "c3299");
}

}
