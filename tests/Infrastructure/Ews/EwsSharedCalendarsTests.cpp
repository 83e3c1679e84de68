// Outlook's calendar navigation shortcuts and the directory look-ups that turn them into
// shared mailboxes, against the scripted EWS server.

#include "Infrastructure/Ews/EwsClient.h"
#include "FakeEws.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;

constexpr const char* LinkClass = "IPM.Microsoft.WunderBar.Link";

// ASection and AWlinkType are json rather than int, so a test can send hex text such as "0x3" or
// text that is no number. The defaults, section 3 and type 0, are the pair that
// GetSharedCalendarMailboxes goes on to look up.
json Link(const std::string& AId, const std::string& ASubject, const std::string& AOwnerDn, json ASection = 3, json AWlinkType = 0)
{
    json item = {{"id", AId}, {"itemClass", LinkClass}, {"subject", ASubject}, {"section", ASection}, {"wlinkType", AWlinkType}};
    if (!AOwnerDn.empty())
        item["ownerDn"] = AOwnerDn;
    return item;
}

// Hangs the shortcuts under Common Views as associated items, not as ordinary messages. Finder
// comes first below the root, so a reader that took the first child would end up in the wrong
// folder. The order counts: a later test removes Common Views by its index 2.
json MailboxWithShortcuts(const json& AShortcuts, const json& ADirectory = json::array())
{
    json folders = {{{"id", "root-id"}, {"distinguished", "root"}, {"name", "Root"}},
        {{"id", "AAMkFinder="}, {"parent", "root-id"}, {"name", "Finder"}},
        {{"id", "AAMkCommonViews="}, {"parent", "root-id"}, {"name", "Common Views"}, {"associated", AShortcuts}}};
    return {{"folders", folders}, {"messages", json::array()}, {"directory", ADirectory}};
}

class EwsSharedCalendarsTest : public TFakeEwsTest {};

TEST_F(EwsSharedCalendarsTest, ShortcutsAreReadFromTheCommonViewsFolderPageByPage)
{
    json shortcuts = json::array();
    shortcuts.push_back(Link("s1", "Bob Berger", "/o=Example/ou=Exchange/cn=Recipients/cn=bob"));
    // The subject is empty, so the name must come from normalizedSubject. Numbers may arrive as
    // hex text: "0x3" is read as 3, "0x10" as 16 and, with a capital X, "0X1f" as 31.
    json hex = Link("s2", "", "", "0x3", "0x10");
    hex["normalizedSubject"] = "Teamkalender";
    hex["group"] = "Andere Kalender";
    hex["flags"] = "0X1f";
    shortcuts.push_back(hex);
    // An entry id no longer than its 28-byte header holds no DN; the subject keeps the
    // shortcut in the list.
    json shortId = Link("s3", "Ohne DN", "");
    shortId["entryId"] = "AAAAANynQMjAQhAatLkIACsv4YIBAAAAAAAAAA==";
    shortcuts.push_back(shortId);
    // A DN must begin with "/"; without it and without subject nothing is left.
    json noDn = Link("s4", "", "");
    noDn["entryId"] = "AAAAANynQMjAQhAatLkIACsv4YIBAAAAAAAAAGJvYgA=";
    shortcuts.push_back(noDn);
    json other = Link("s5", "Kein Kalender", "/o=x/cn=y");
    other["itemClass"] = "IPM.Configuration.Calendar";
    shortcuts.push_back(other);
    // An unreadable section becomes 0 and does not drop the shortcut; the blanks around the
    // subject are trimmed.
    json asItem = Link("s6", "  Carla  ", "/o=Example/cn=carla", "not a number");
    asItem["element"] = "Item";
    shortcuts.push_back(asItem);
    Fake->Control("/__mailbox", MailboxWithShortcuts(shortcuts));
    // Two items per page make three pages out of six shortcuts, with the offsets 0, 2 and 4.
    // Shortcuts that the client leaves out still count for the offset.
    Fake->Control("/__config", {{"associatedPageSize", 2}});

    std::vector<TEwsSharedCalendarShortcut> found = Client->GetCalendarNavigationShortcuts(Fake->Url());
    // s4 has neither name nor DN and s5 has another item class, so four of the six are left.
    ASSERT_EQ(found.size(), 4u);
    // The fields are name, group, owner DN, type, section and flags, as the second entry with its
    // distinct values 16, 3 and 31 shows.
    EXPECT_EQ(found[0], (TEwsSharedCalendarShortcut {"Bob Berger", "", "/o=Example/ou=Exchange/cn=Recipients/cn=bob", 0, 3, 0}));
    EXPECT_EQ(found[1], (TEwsSharedCalendarShortcut {"Teamkalender", "Andere Kalender", "", 16, 3, 31}));
    EXPECT_EQ(found[2], (TEwsSharedCalendarShortcut {"Ohne DN", "", "", 0, 3, 0}));
    EXPECT_EQ(found[3], (TEwsSharedCalendarShortcut {"Carla", "", "/o=Example/cn=carla", 0, 0, 0}));

    std::vector<std::string> finds = Fake->Bodies("FindFolder");
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_NE(finds[0].find("<m:FindFolder Traversal=\"Shallow\">"), std::string::npos);
    EXPECT_NE(finds[0].find("<t:Constant Value=\"Common Views\" />"), std::string::npos);
    EXPECT_NE(finds[0].find("<t:DistinguishedFolderId Id=\"root\" />"), std::string::npos);
    std::vector<std::string> pages = Fake->Bodies("FindItem");
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NE(pages[i].find("Traversal=\"Associated\""), std::string::npos);
        EXPECT_NE(pages[i].find("<t:FolderId Id=\"AAMkCommonViews=\" />"), std::string::npos);
        EXPECT_NE(pages[i].find("Offset=\"" + std::to_string(2 * i) + "\""), std::string::npos) << pages[i];
    }
    const std::string& body = pages[0];
    // Each hit must lie behind the previous one, so the loop pins the order of the requested
    // properties as well as their presence. Zero is a fit start, since no tag name can stand at
    // the very beginning of an XML text.
    size_t last = 0;
    for (const char* tag : {"item:ItemClass", "item:Subject", "0x0E1D", "0x6849", "0x684A", "0x6851", "0x6852", "0x6854"}) {
        size_t at = body.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        EXPECT_GT(at, last) << tag;
        last = at;
    }
}

TEST_F(EwsSharedCalendarsTest, MailboxWithoutCommonViewsHasNoShortcutsAndPagingMustAdvance)
{
    json mailbox = MailboxWithShortcuts(json::array());
    // Index 2 is Common Views; Root and Finder stay, so the folder search succeeds without a hit.
    // That means an empty list, not an error, and no FindItem follows.
    mailbox["folders"].erase(2);
    Fake->Control("/__mailbox", mailbox);
    EXPECT_TRUE(Client->GetCalendarNavigationShortcuts(Fake->Url()).empty());
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"FindFolder"}));

    Fake->Control("/__mailbox", MailboxWithShortcuts({Link("a", "A", ""), Link("b", "B", "")}));
    // One item per page forces a second request, but the answer lacks the offset to continue from.
    // The client must raise an error: going on could fetch the same page without end, and stopping
    // would pass off a part as the full list.
    Fake->Control("/__config", {{"associatedPageSize", 1}, {"omitPagingOffset", true}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Client->GetCalendarNavigationShortcuts(Fake->Url()); }),
        "Exchange konnte die Kalendernavigation nicht vollständig paginieren.");
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Client->GetSharedCalendarMailboxes(Fake->Url()); }),
        "Exchange konnte die Kalendernavigation nicht vollständig paginieren.");

    const std::string denied = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:R xmlns:m='urn:m'>"
                               "<m:MessageText>kein Zugriff</m:MessageText><m:ResponseCode>ErrorAccessDenied</m:ResponseCode></m:R></s:Body></s:Envelope>";
    // Queued answers go by operation, so the same denial can hit the folder search here and, in
    // the next case, the item search after a normal FindFolder. The step named in the message
    // tells the two apart.
    Fake->Control("/__queue", {{"operation", "FindFolder"}, {"body", denied}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Client->GetCalendarNavigationShortcuts(Fake->Url()); }),
        "Exchange: Exchange-Systemordner ermitteln fehlgeschlagen (ErrorAccessDenied): kein Zugriff");
    Fake->Control("/__queue", {{"operation", "FindItem"}, {"body", denied}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Client->GetCalendarNavigationShortcuts(Fake->Url()); }),
        "Exchange: Freigegebene Kalender ermitteln fehlgeschlagen (ErrorAccessDenied): kein Zugriff");
}

TEST_F(EwsSharedCalendarsTest, SharedCalendarOwnersAreResolvedOnceEach)
{
    json shortcuts = json::array();
    shortcuts.push_back(Link("bob", "Bobs Kalender", "/o=Example/cn=bob"));
    // Not another person's calendar (type 4), another section, a DN-less shortcut: no look-up.
    shortcuts.push_back(Link("type4", "Typ vier", "/o=Example/cn=erik", 3, 4));
    shortcuts.push_back(Link("section1", "Eigener Abschnitt", "/o=Example/cn=frank", 1));
    shortcuts.push_back(Link("nodn", "Ohne DN", ""));
    // A DN that no longer resolves is looked up by the shortcut's name.
    shortcuts.push_back(Link("carla", "Carla Chef", "/o=Example/cn=carla-old"));
    // The own calendar and a second shortcut of Bob give nothing new.
    shortcuts.push_back(Link("own", "Mein Kalender", "/o=Example/cn=anna"));
    shortcuts.push_back(Link("bob2", "Bob privat", "/o=Example/cn=bob"));
    // Without subject the directory's name is taken.
    shortcuts.push_back(Link("dana", "", "/o=Example/cn=dana"));
    // Erik can be resolved, so he would turn up in the result if the type were not checked.
    // Carla's entry has another DN than her shortcut, so only the look-up by name can find her.
    json directory = {{{"name", "Bob Berger"}, {"email", "Bob@Example.test"}, {"legacyDn", "/o=Example/cn=bob"}},
        {{"name", "Carla Chef"}, {"email", "carla@example.test"}, {"legacyDn", "/o=Example/cn=carla"}},
        {{"name", "Anna"}, {"email", "anna@example.test"}, {"legacyDn", "/o=Example/cn=anna"}},
        {{"name", "Dana Dorn"}, {"email", "dana@example.test"}, {"legacyDn", "/o=Example/cn=dana"}},
        {{"name", "Erik"}, {"email", "erik@example.test"}, {"legacyDn", "/o=Example/cn=erik"}}};
    Fake->Control("/__mailbox", MailboxWithShortcuts(shortcuts, directory));

    std::vector<TEwsSharedMailbox> mailboxes = Client->GetSharedCalendarMailboxes(Fake->Url());
    EXPECT_EQ(mailboxes, (std::vector<TEwsSharedMailbox> {
                             {"Bobs Kalender", "bob@example.test"}, {"Carla Chef", "carla@example.test"}, {"Dana Dorn", "dana@example.test"}}));
    std::vector<std::string> lookups;
    for (const std::string& body : Fake->Bodies("ResolveNames")) {
        EXPECT_NE(body.find("ReturnFullContactData=\"false\" SearchScope=\"ActiveDirectory\""), std::string::npos);
        // 19 is the length of the opening tag, so start points at the first character of the
        // entry.
        size_t start = body.find("<m:UnresolvedEntry>") + 19;
        lookups.push_back(body.substr(start, body.find("</m:UnresolvedEntry>") - start));
    }
    // Bob's DN is sent twice, because a duplicate is dropped after its look-up and not before.
    // Carla takes two look-ups, first by DN and then by name.
    EXPECT_EQ(lookups, (std::vector<std::string> {"/o=Example/cn=bob", "/o=Example/cn=carla-old", "Carla Chef", "/o=Example/cn=anna",
                           "/o=Example/cn=bob", "/o=Example/cn=dana"}));
}

TEST_F(EwsSharedCalendarsTest, DisplayNameOfAMailboxAddress)
{
    // Jim Bob stands before Bob Berger, so taking the first partial match would give the wrong
    // name. The blanks around " Bob Berger " are trimmed in the result.
    json directory = {{{"email", "team@example.test"}}, {{"name", "Jim Bob"}, {"email", "jim.bob@example.test"}},
        {{"name", " Bob Berger "}, {"email", "bob@example.test"}}, {{"name", "Team Nord"}, {"email", "team@example.test.nord"}}};
    Fake->Control("/__mailbox", {{"folders", json::array()}, {"messages", json::array()}, {"directory", directory}});
    struct TCase {
        std::string Address;
        bool Found;
        std::string Name;
    };
    // "bob@example.test" also matches "jim.bob@..."; the exact address wins. "team@..."
    // matches an entry without name (passed over) and another address: its name is taken.
    const TCase cases[] = {{" BOB@example.test ", true, "Bob Berger"}, {"team@example.test", true, "Team Nord"}, {"nobody@example.test", false, ""}};
    for (const TCase& c : cases) {
        // The preset text shows that a failed look-up clears the output argument.
        std::string name = "stale";
        EXPECT_EQ(Client->TryResolveMailboxDisplayName(Fake->Url(), c.Address, name), c.Found) << c.Address;
        EXPECT_EQ(name, c.Name) << c.Address;
    }
    // Empties the request log, so that the check below proves the blank address was answered
    // without asking the server.
    Fake->Control("/__reset");
    std::string name = "stale";
    EXPECT_FALSE(Client->TryResolveMailboxDisplayName(Fake->Url(), "  ", name));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(Fake->Operations().empty());
    // A failed request counts as "not found": the method returns false and does not throw, unlike
    // the calendar calls above.
    Fake->Control("/__queue", {{"operation", "ResolveNames"}, {"status", 500}, {"body", "kaputt"}});
    EXPECT_FALSE(Client->TryResolveMailboxDisplayName(Fake->Url(), "bob@example.test", name));
    EXPECT_EQ(name, "");
}

}
}
