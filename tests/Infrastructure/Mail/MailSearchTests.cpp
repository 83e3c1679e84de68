#include "Infrastructure/Mail/MailSearch.h"

#include "../Store/FullTextCheck.h"
#include "MailStoreFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace MailStoreTesting;
using namespace Velmora::Domain;

TEST(MailSearch, SplitSearchTokens)
{
    EXPECT_EQ(SplitSearchTokens("  a\tb\r\nc  "), (std::vector<std::string> {"a", "b", "c"}));
    EXPECT_EQ(SplitSearchTokens("subject:\"two words\" x"), (std::vector<std::string> {"subject:two words", "x"}));
    EXPECT_EQ(SplitSearchTokens("\"\" \"open quote runs"), (std::vector<std::string> {"open quote runs"}));
}

TEST(MailSearch, ParseSearchText)
{
    TMailSearchSpec spec = ParseSearchText("from:anna subject:\"Quarterly report\" is:unread budget");
    EXPECT_EQ(spec.FromText, "anna");
    EXPECT_EQ(spec.SubjectText, "Quarterly report");
    EXPECT_EQ(spec.ReadState, 0);
    EXPECT_EQ(spec.FreeText, "budget");

    spec = ParseSearchText("VON:Anna Betreff:Angebot ist:Markiert hat:Anlage an:bob KATEGORIE:Work ist:gelesen");
    EXPECT_EQ(spec.FromText, "Anna");
    EXPECT_EQ(spec.SubjectText, "Angebot");
    EXPECT_EQ(spec.FlagState, 1);
    EXPECT_EQ(spec.AttachmentState, 1);
    EXPECT_EQ(spec.ToText, "bob");
    EXPECT_EQ(spec.CategoryText, "Work");
    EXPECT_EQ(spec.ReadState, 1);
    EXPECT_TRUE(spec.FreeText.empty());

    spec = ParseSearchText("is:important nach:someday has:photo re:hello :lead from: to:x to:y");
    EXPECT_EQ(spec.FreeText, "has:photo re:hello :lead");
    EXPECT_EQ(spec.ReadState, -1);
    EXPECT_TRUE(spec.AfterDate.IsNone());
    EXPECT_TRUE(spec.FromText.empty());
    EXPECT_EQ(spec.ToText, "y");

    spec = ParseSearchText("\"subject:Re: hello\"");
    EXPECT_EQ(spec.SubjectText, "Re: hello");

    spec = ParseSearchText("after:2024-03-09 vor:10.03.2024");
    EXPECT_EQ(spec.AfterDate, Core::TDateTime::Encode(2024, 3, 9));
    EXPECT_EQ(spec.BeforeDate, Core::TDateTime::Encode(2024, 3, 10));
}

TEST(MailSearch, DateOnlyValuesAreTheTypedDayInEveryTimeZone)
{
    // West of UTC the day typed must not turn into the day before.
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    const TMailSearchSpec spec = ParseSearchText("nach:2024-03-09 before:2024-03-10T02:00:00Z");
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(spec.AfterDate, Core::TDateTime::Encode(2024, 3, 9));
    // A moment counts by its local day: 02:00 UTC is 21:00 of the day before in New York.
    EXPECT_EQ(spec.BeforeDate, Core::TDateTime::Encode(2024, 3, 9));
}

TEST(MailSearch, BuiltQueryValues)
{
    EXPECT_EQ(BuildFullTextQuery(" budg  repo\t"), "\"budg\"* AND \"repo\"*");
    EXPECT_EQ(BuildFullTextQuery("say\"hi"), "\"say\"\"hi\"*");
    EXPECT_EQ(BuildFullTextQuery(""), "");
    EXPECT_EQ(BuildLikePattern("50%_a\\b"), "%50\\%\\_a\\\\b%");
    EXPECT_EQ(BuildPlainLikePattern("B\u00fc_ro"), "%B\u00fc\\_ro%");
    // The placeholder's underscores are escaped like any other.
    EXPECT_EQ(BuildLikePattern("M\u00fcller"), "%M\\_\\_VELMORA\\_UTF32\\_0000FC\\_\\_ller%");
}

namespace {

std::vector<std::string> Subjects(const std::vector<TMailMessage>& messages)
{
    std::vector<std::string> result;
    for (const auto& m : messages)
        result.push_back(m.Subject);
    std::sort(result.begin(), result.end());
    return result;
}

void FillSearchStore(TMailStore& store)
{
    auto save = [&](const std::string& subject, auto&& change) {
        TMailMessage m = store.NewMessage(store.InboxId, subject);
        change(m);
        store.Repository->SaveMessage(m);
        return m;
    };
    save("Budget 2024", [](TMailMessage& m) { m.BodyText = "the yearly report is attached"; m.HasAttachments = true; });
    save("Lunch", [](TMailMessage& m) {
        m.FromName = "J\u00fcrgen M\u00fcller";
        m.FromAddress = "juergen@example.de";
        m.IsRead = true;
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 3, 9, 10);
    });
    save("Rabatt 50% heute", [](TMailMessage& m) {
        m.IsFlagged = true;
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 3, 8, 23, 59);
    });
    const TMailMessage work = save("Gr\u00fc\u00dfe", [](TMailMessage& m) { m.CcAddresses = "carla@example.com"; });
    store.AssignCategory(work.Id, store.AddCategory("Work", 0xFF00FF00));
    const TMailMessage office = save("Drucker", [](TMailMessage& m) { m.IsRead = true; m.ReceivedUtc = Core::TDateTime::Encode(2023, 1, 1); });
    store.AssignCategory(office.Id, store.AddCategory("B\u00fcro", 0xFF0000FF));
}

void ExpectSearches(TMailStore& store)
{
    auto find = [&](const std::string& text) { return Subjects(store.Repository->GetMessages(store.InboxId, text)); };
    EXPECT_EQ(find(""), (std::vector<std::string> {"Budget 2024", "Drucker", "Gr\u00fc\u00dfe", "Lunch", "Rabatt 50% heute"}));
    EXPECT_EQ(find("  budget "), (std::vector<std::string> {"Budget 2024"}));
    EXPECT_EQ(find("von:m\u00fcller"), (std::vector<std::string> {"Lunch"}));
    EXPECT_EQ(find("from:M\u00dcLLER"), (std::vector<std::string> {}));
    EXPECT_EQ(find("gr\u00fc\u00dfe"), (std::vector<std::string> {"Gr\u00fc\u00dfe"}));
    EXPECT_EQ(find("to:carla"), (std::vector<std::string> {"Gr\u00fc\u00dfe"}));
    EXPECT_EQ(find("50%"), (std::vector<std::string> {"Rabatt 50% heute"}));
    EXPECT_EQ(find("subject:5_%"), (std::vector<std::string> {}));
    EXPECT_EQ(find("is:unread hat:anlage"), (std::vector<std::string> {"Budget 2024"}));
    EXPECT_EQ(find("ist:gelesen"), (std::vector<std::string> {"Drucker", "Lunch"}));
    // Category names are plain text: a name with an umlaut is found, ASCII letters in
    // either case.
    EXPECT_EQ(find("kategorie:b\u00fcro"), (std::vector<std::string> {"Drucker"}));
    EXPECT_EQ(find("is:flagged"), (std::vector<std::string> {"Rabatt 50% heute"}));
    EXPECT_EQ(find("kategorie:work"), (std::vector<std::string> {"Gr\u00fc\u00dfe"}));
    // before: excludes the day itself, after: includes it.
    EXPECT_EQ(find("before:2024-03-09"), (std::vector<std::string> {"Drucker", "Rabatt 50% heute"}));
    EXPECT_EQ(find("after:2024-03-09 before:2024-03-10"), (std::vector<std::string> {"Lunch"}));
    EXPECT_EQ(find("betreff:\"Budget 2024\" yearly"), (std::vector<std::string> {"Budget 2024"}));
}

}

TEST(MailSearch, ConditionsAgainstTheStoreWithFullText)
{
    TMailStore store;
    ASSERT_TRUE(store.Repository->FullTextSearchAvailable());
    FillSearchStore(store);
    ExpectSearches(store);
    // Full text: every word as the beginning of an indexed word, in any order.
    EXPECT_EQ(Subjects(store.Repository->GetMessages(store.InboxId, "repo budg")), (std::vector<std::string> {"Budget 2024"}));
    EXPECT_EQ(Subjects(store.Repository->GetMessages(store.InboxId, "udget")), (std::vector<std::string> {}));
}

TEST(MailSearch, ConditionsAgainstTheStoreWithoutFullText)
{
    TMailStore store("none");
    ASSERT_FALSE(store.Repository->FullTextSearchAvailable());
    FillSearchStore(store);
    ExpectSearches(store);
    // Patterns: the words must stand together as typed, but may sit inside longer words.
    EXPECT_EQ(Subjects(store.Repository->GetMessages(store.InboxId, "repo budg")), (std::vector<std::string> {}));
    EXPECT_EQ(Subjects(store.Repository->GetMessages(store.InboxId, "udget")), (std::vector<std::string> {"Budget 2024"}));
    EXPECT_EQ(Subjects(store.Repository->GetMessages(store.InboxId, "yearly report")), (std::vector<std::string> {"Budget 2024"}));
}

namespace {

struct TDecodedSearchCase {
    const char* Text;
    std::vector<std::string> WithFullText;
    std::vector<std::string> WithPatterns;
};

// What the list finds, with its count: the page of the message list, which falls back to
// patterns after an empty full-text count.
std::vector<std::string> PageSubjects(TMailStore& store, const std::string& text, int32_t& total)
{
    return Subjects(store.Repository->GetMessageSummaryPage(store.InboxId, text, 0, 50, total, false, Domain::mmsReceived, true));
}

}

// The stored columns hold "B__VELMORA_UTF32_0000FC__ro" for "Büro"; the search sees only
// the decoded text, in the index and in the pattern fall-back alike.
TEST(MailSearch, WordsMatchTheDecodedTextNeverThePlaceholders)
{
    const std::vector<TDecodedSearchCase> cases {
        {"velmora", {}, {}},
        {"utf32", {}, {}},
        {"0000FC", {}, {}},
        {"FC__ro", {}, {}},
        // A word start in the index; a substring in the patterns.
        {"ro", {"Rotwein"}, {"Neues B\u00fcro", "Rotwein"}},
        // The index folds diacritics and case; the patterns fold ASCII letters only.
        {"Buro", {"Neues B\u00fcro"}, {}},
        {"B\u00dcRO", {"Neues B\u00fcro"}, {}},
        {"b\u00fcro", {"Neues B\u00fcro"}, {"Neues B\u00fcro"}},
        {"J\u00fcrgen", {"Neues B\u00fcro"}, {"Neues B\u00fcro"}},
        // No word starts so: the list falls back to patterns, which find it inside.
        {"\u00fcro", {"Neues B\u00fcro"}, {"Neues B\u00fcro"}},
        {"from:velmora", {}, {}},
        {"subject:\u00fcro", {"Neues B\u00fcro"}, {"Neues B\u00fcro"}},
    };
    for (const bool fullText : {true, false}) {
        TMailStore store(fullText ? "fts5" : "none");
        ASSERT_EQ(store.Repository->FullTextSearchAvailable(), fullText);
        auto save = [&](const std::string& subject, const std::string& fromName, const std::string& body) {
            TMailMessage m = store.NewMessage(store.InboxId, subject);
            m.FromName = fromName;
            m.BodyText = body;
            m.Preview = body;
            store.Repository->SaveMessage(m);
        };
        save("Neues B\u00fcro", "J\u00fcrgen", "Wir ziehen um.");
        save("Rotwein", "Anna", "Zur Probe am Freitag.");
        save("Plain", "Bob", "nothing special");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Text) + (fullText ? " with full text" : " with patterns"));
            int32_t total = -1;
            const auto& expected = fullText ? c.WithFullText : c.WithPatterns;
            EXPECT_EQ(PageSubjects(store, c.Text, total), expected);
            EXPECT_EQ(total, static_cast<int32_t>(expected.size()));
        }
    }
}

// The fall-back to patterns takes its count and its page from one pass; both agree with
// the rows, also for a page past the end and for an offset inside the hits.
TEST(MailSearch, PatternFallBackCountsAndPagesTogether)
{
    TMailStore store;
    for (int i = 0; i < 7; ++i) {
        TMailMessage m = store.NewMessage(store.InboxId, "Teil " + std::to_string(i));
        m.BodyText = i % 2 == 0 ? "im Vorratsbeh\u00e4lter" : "leer";
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 1 + i);
        store.Repository->SaveMessage(m);
    }
    // "ratsbeh" starts no word: the full-text count is 0 and the patterns find four.
    int32_t total = -1;
    auto page = store.Repository->GetMessageSummaryPage(store.InboxId, "ratsbeh\u00e4l", 1, 2, total, false, Domain::mmsReceived, true);
    EXPECT_EQ(total, 4);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].Subject, "Teil 4");
    EXPECT_EQ(page[1].Subject, "Teil 2");
    EXPECT_EQ(page[0].SummarySizeBytes, 1024);
    page = store.Repository->GetMessageSummaryPage(store.InboxId, "ratsbeh\u00e4l", 10, 2, total, false, Domain::mmsReceived, true);
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(total, 4);
    page = store.Repository->GetMessageSummaryPage(store.InboxId, "ratsbeh\u00e4l is:unread", 0, 50, total, true, Domain::mmsSubject, false);
    EXPECT_EQ(total, 4);
    ASSERT_EQ(page.size(), 4u);
    EXPECT_EQ(page[0].Subject, "Teil 0");
}

// A full-text search with its count takes both from one match: the count is that of the
// rows the page is cut from (a snoozed hit in neither), and every page equals the one
// read with the count already known, in each order, also past the end.
TEST(MailSearch, FullTextCountAndPageComeFromOneMatch)
{
    TMailStore store;
    ASSERT_TRUE(store.Repository->FullTextSearchAvailable());
    const char* senders[] = {"Dora", "anna", "Carl", "Bert"};
    Core::TEntityId snoozed;
    for (int i = 0; i < 12; ++i) {
        TMailMessage m = store.NewMessage(store.InboxId, "Post " + std::to_string(i));
        m.FromName = senders[i % 4];
        m.BodyText = i % 3 != 0 ? "das Angebot liegt bei" : "nichts davon";
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 1 + (i * 5) % 12);
        m.IsRead = i % 2 == 0;
        store.Repository->SaveMessage(m);
        if (i == 4)
            snoozed = m.Id;
    }
    store.Snooze(snoozed, 60);

    struct TCase {
        const char* Text;
        int32_t Offset;
        int32_t Size;
        TMailMessageSortField Field;
        bool Descending;
        bool UnreadOnly;
        int32_t Total;
        size_t Rows;
    };
    const std::vector<TCase> cases {
        {"angebot", 0, 50, mmsReceived, true, false, 7, 7},
        {"angebot", 2, 3, mmsReceived, true, false, 7, 3},
        {"angebot", 6, 3, mmsReceived, true, false, 7, 1},
        {"angebot", 10, 3, mmsReceived, true, false, 7, 0},
        {"angebot", 0, 4, mmsSender, false, false, 7, 4},
        {"ange liegt", 0, 50, mmsSubject, true, true, 4, 4},
        {"angebot is:read", 1, 50, mmsReceived, false, false, 3, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " at " + std::to_string(c.Offset));
        int32_t total = -1;
        const auto page = store.Repository->GetMessageSummaryPageForFolders(
            {store.InboxId}, c.Text, c.Offset, c.Size, total, c.UnreadOnly, c.Field, c.Descending, -1, false);
        EXPECT_EQ(total, c.Total);
        EXPECT_EQ(page.size(), c.Rows);
        int32_t known = -1;
        const auto expected = store.Repository->GetMessageSummaryPageForFolders(
            {store.InboxId}, c.Text, c.Offset, c.Size, known, c.UnreadOnly, c.Field, c.Descending, c.Total, false);
        EXPECT_EQ(Subjects(page), Subjects(expected));
        for (const TMailMessage& m : page)
            EXPECT_NE(m.Id, snoozed);
    }
}

namespace {

// The statements a connection prepares while it is watched.
struct TStatementLog {
    explicit TStatementLog(sqlite3* ADb)
        : Db(ADb)
    {
        sqlite3_trace_v2(Db, SQLITE_TRACE_STMT, &TStatementLog::Trace, this);
    }
    ~TStatementLog() { sqlite3_trace_v2(Db, 0, nullptr, nullptr); }
    static int Trace(unsigned, void* AContext, void* AStatement, void*)
    {
        auto* self = static_cast<TStatementLog*>(AContext);
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(AStatement))) {
            self->Statements.emplace_back(sql);
            sqlite3_free(sql);
        }
        return 0;
    }
    sqlite3* Db;
    std::vector<std::string> Statements;
};

}

// The page of a full-text search with its count walks the folder's index in list order
// and stops at its limit: no hit's row is read for its sort key (the dates lie behind the
// bodies), and the index is matched once.
TEST(MailSearch, FullTextPageWithCountWalksTheListOrderIndex)
{
    TMailStore store;
    for (int i = 0; i < 3; ++i) {
        TMailMessage m = store.NewMessage(store.InboxId, "Angebot " + std::to_string(i));
        store.Repository->SaveMessage(m);
    }
    std::vector<std::string> statements;
    {
        TStatementLog log(store.Connection().Handle());
        int32_t total = -1;
        store.Repository->GetMessageSummaryPageForFolders({store.InboxId}, "angebot", 0, 50, total, false, mmsReceived, true, -1, false);
        EXPECT_EQ(total, 3);
        statements = log.Statements;
    }
    const auto matching = std::count_if(statements.begin(), statements.end(),
        [](const std::string& AText) { return AText.find("MATCH") != std::string::npos; });
    ASSERT_EQ(matching, 1);
    const std::string sql = *std::find_if(statements.begin(), statements.end(),
        [](const std::string& AText) { return AText.find("MATCH") != std::string::npos; });
    std::string plan;
    auto q = store.Connection().Prepare("EXPLAIN QUERY PLAN " + sql);
    while (q.Step())
        plan += q.ColumnText("detail") + "\n";
    EXPECT_NE(plan.find("SEARCH m USING INDEX idx_messages_folder_effective_date"), std::string::npos) << plan;
    // One scan of the full-text table, for the count and the page together.
    const size_t scan = plan.find("SCAN message_fts VIRTUAL TABLE");
    ASSERT_NE(scan, std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN message_fts VIRTUAL TABLE", scan + 1), std::string::npos) << plan;
}

namespace {

// The virtual machine steps of the statements that match the full-text index, as a
// measure of the rows and index entries a search goes through. A statement kept
// prepared runs again: its counter restarts at each run.
struct TMatchSteps {
    explicit TMatchSteps(sqlite3* ADb)
        : Db(ADb)
    {
        sqlite3_trace_v2(Db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &TMatchSteps::Trace, this);
    }
    ~TMatchSteps() { sqlite3_trace_v2(Db, 0, nullptr, nullptr); }
    static int Trace(unsigned AEvent, void* AContext, void* AStatement, void*)
    {
        auto* statement = static_cast<sqlite3_stmt*>(AStatement);
        const char* sql = sqlite3_sql(statement);
        if (sql == nullptr || std::strstr(sql, "MATCH") == nullptr)
            return 0;
        const int steps = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1);
        if (AEvent == SQLITE_TRACE_PROFILE)
            static_cast<TMatchSteps*>(AContext)->Steps += steps;
        return 0;
    }
    sqlite3* Db;
    int64_t Steps = 0;
};

// The messages of the count test: message i is in the archive when i % 10 == 9, else in
// the inbox; it holds the common word when i is even and the rare one when it is one of
// the newest twelve or a hundredth; it is read when i % 3 == 0.
constexpr int CountMessages = 1200;
bool InArchive(int i) { return i % 10 == 9; }
bool HasRareWord(int i) { return i >= CountMessages - 12 || i % 100 == 0; }
bool HasCommonWord(int i) { return i % 2 == 0; }
bool IsReadMessage(int i) { return i % 3 == 0; }

}

// A full-text count looks up the rows of few hits and walks the folders' index for many;
// either way it is the count of the rows the page is cut from (in the folders asked for,
// not snoozed, unread where asked), and the page is the one read with the count known.
// With few hits among many messages the search goes through far fewer steps than the
// folder has messages.
TEST(MailSearch, FullTextCountLooksUpFewHitsAndWalksTheFoldersForMany)
{
    TMailStore store;
    ASSERT_TRUE(store.Repository->FullTextSearchAvailable());
    // Each message one minute after the one before.
    const std::string last = std::to_string(CountMessages - 1);
    store.Connection().Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + last
        + ") INSERT INTO messages(id, account_id, folder_id, conversation_id, subject, body_text, is_read, received_utc, "
          "created_utc, updated_utc) SELECT printf('m%05d', i), '" + store.AccountId + "', CASE WHEN i % 10 = 9 THEN '"
        + store.ArchiveId + "' ELSE '" + store.InboxId + "' END, 'c', 'Post ' || i, "
          "(CASE WHEN i % 2 = 0 THEN 'das Projekt' ELSE 'ein Termin' END) || (CASE WHEN i >= " + std::to_string(CountMessages - 12)
        + " OR i % 100 = 0 THEN ' mit Zylinderkopf' ELSE '' END), i % 3 = 0, "
          "strftime('%Y-%m-%dT%H:%M:%S.000Z', '2024-01-01', '+' || i || ' minutes'), '', '' FROM n");
    const std::vector<int> snoozed {CountMessages - 10, 400};
    for (int i : snoozed) {
        char id[16];
        std::snprintf(id, sizeof id, "m%05d", i);
        store.Snooze(id, 60);
    }
    const auto expectedTotal = [&](bool (*AMatches)(int), bool AInbox, bool AArchive, bool AUnreadOnly) {
        int32_t total = 0;
        for (int i = 0; i < CountMessages; ++i)
            if (AMatches(i) && (InArchive(i) ? AArchive : AInbox) && !(AUnreadOnly && IsReadMessage(i))
                && std::find(snoozed.begin(), snoozed.end(), i) == snoozed.end())
                ++total;
        return total;
    };

    struct TCase {
        const char* Text;
        bool Inbox;
        bool Archive;
        bool UnreadOnly;
        bool (*Matches)(int);
    };
    const std::vector<TCase> cases {
        // 24 hits: looked up against the inbox (1,080 messages, 720 unread) and both
        // folders, walked in the archive (120).
        {"zylinderkopf", true, false, false, HasRareWord},
        {"zylinderkopf", false, true, false, HasRareWord},
        {"zylinderkopf", true, true, false, HasRareWord},
        {"zylinderkopf", true, false, true, HasRareWord},
        {"zylinder projekt", true, true, false, [](int i) { return HasRareWord(i) && HasCommonWord(i); }},
        // 600 hits: walked.
        {"projekt", true, false, false, HasCommonWord},
        {"projekt", true, true, true, HasCommonWord},
        {"termin", false, true, false, [](int i) { return !HasCommonWord(i); }},
        {"nirgends", true, true, false, [](int) { return false; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + (c.Inbox ? " inbox" : "") + (c.Archive ? " archive" : "") + (c.UnreadOnly ? " unread" : ""));
        std::vector<Core::TEntityId> folders;
        if (c.Inbox)
            folders.push_back(store.InboxId);
        if (c.Archive)
            folders.push_back(store.ArchiveId);
        const int32_t expected = expectedTotal(c.Matches, c.Inbox, c.Archive, c.UnreadOnly);
        for (const TMailMessageSortField field : {mmsReceived, mmsSubject}) {
            int32_t total = -1;
            const auto page = store.Repository->GetMessageSummaryPageForFolders(
                folders, c.Text, 2, 5, total, c.UnreadOnly, field, true, -1, false);
            EXPECT_EQ(total, expected);
            int32_t known = -1;
            const auto withKnownTotal = store.Repository->GetMessageSummaryPageForFolders(
                folders, c.Text, 2, 5, known, c.UnreadOnly, field, true, expected, false);
            EXPECT_EQ(Subjects(page), Subjects(withKnownTotal));
            EXPECT_EQ(page.size(), static_cast<size_t>(std::clamp(expected - 2, 0, 5)));
        }
    }

    // The newest three inbox hits make the page, and the count looks up the 24 hits: the
    // statement takes about 1,300 steps; walking the inbox's 1,080 index entries for the
    // count instead takes about 19,000.
    TMatchSteps steps(store.Connection().Handle());
    int32_t total = -1;
    const auto page = store.Repository->GetMessageSummaryPageForFolders(
        {store.InboxId}, "zylinderkopf", 0, 3, total, false, mmsReceived, true, -1, false);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].Subject, "Post " + std::to_string(CountMessages - 2));
    EXPECT_EQ(total, expectedTotal(HasRareWord, true, false, false));
    EXPECT_GT(steps.Steps, 0);
    EXPECT_LT(steps.Steps, 2 * CountMessages);

    // A word in no message walks no index entry for the page before the patterns take
    // over (which find "rojek" inside "Projekt").
    const std::vector<std::pair<const char*, int32_t>> missing {
        {"nirgends", 0}, {"rojek", expectedTotal(HasCommonWord, true, false, false)}};
    for (const auto& [text, found] : missing) {
        SCOPED_TRACE(text);
        steps.Steps = 0;
        store.Repository->GetMessageSummaryPageForFolders({store.InboxId}, text, 0, 3, total, false, mmsReceived, true, -1, false);
        EXPECT_EQ(total, found);
        EXPECT_GT(steps.Steps, 0);
        EXPECT_LT(steps.Steps, CountMessages / 4);
    }
}

// Every way a message leaves a folder or the store takes its words out of the folder's
// search, and a message that takes its place (the rowid of the last one gone) is found by
// its own words only; the index stays equal to its messages throughout.
TEST(MailSearch, TheSearchFollowsEveryMoveAndDeletion)
{
    enum TWay { twDelete, twMove, twMoveAll, twDropCached, twSaveElsewhere, twDeleteFolder, twBatchDropCached };
    const struct {
        const char* Name;
        TWay Way;
    } ways[] = {
        {"deleted", twDelete},
        {"moved", twMove},
        {"all moved", twMoveAll},
        {"dropped from the cache", twDropCached},
        {"saved in another folder", twSaveElsewhere},
        {"its folder deleted", twDeleteFolder},
        {"dropped inside a write batch", twBatchDropCached},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        TMailStore store;
        ASSERT_TRUE(store.Repository->FullTextSearchAvailable());
        const Core::TEntityId projects = store.AddFolder(store.AccountId, "Projekte", mfkCustom, "Projekte");
        std::vector<TMailMessage> saved;
        for (int i = 0; i < 4; ++i) {
            TMailMessage m = store.NewMessage(way.Way == twDeleteFolder || way.Way == twMoveAll ? projects : store.InboxId,
                "Lieferverzug " + std::to_string(i));
            m.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 1 + i);
            store.Repository->SaveMessage(m);
            saved.push_back(m);
        }
        // The newest goes, so that the next message takes its rowid.
        TMailMessage gone = saved.back();
        switch (way.Way) {
        case twDelete: store.Repository->DeleteMessage(gone.Id); break;
        case twMove: store.Repository->MoveMessage(gone.Id, store.ArchiveId); break;
        case twMoveAll: store.Repository->MoveAllMessages(projects, store.ArchiveId); break;
        case twDropCached: store.Repository->DeleteCachedMessage(gone.Id); break;
        case twSaveElsewhere:
            gone.FolderId = store.ArchiveId;
            store.Repository->SaveMessage(gone);
            break;
        case twDeleteFolder: store.Repository->DeleteCachedFolder(projects); break;
        case twBatchDropCached: {
            auto batch = store.Repository->BeginWriteBatch(store.AccountId);
            store.Repository->DeleteCachedMessage(gone.Id);
            TMailMessage arrived = store.NewMessage(store.InboxId, "Ankunft");
            store.Repository->SaveMessage(arrived);
            batch->Commit();
            break;
        }
        }
        TMailMessage next = store.NewMessage(store.InboxId, "Urlaub");
        next.ReceivedUtc = Core::TDateTime::Encode(2024, 6, 1);
        store.Repository->SaveMessage(next);
        Velmora::Infrastructure::StoreTesting::CheckMessageSearchIndex(store.Connection());

        auto subjects = [&](const Core::TEntityId& AFolder, const std::string& AText) {
            int32_t total = -1;
            std::vector<std::string> found;
            for (const TMailMessage& m : store.Repository->GetMessageSummaryPageForFolders(
                     {AFolder}, AText, 0, 50, total, false, mmsReceived, false, -1, false))
                found.push_back(m.Subject);
            EXPECT_EQ(total, static_cast<int32_t>(found.size()));
            return found;
        };
        // What each folder holds, as its plain list shows it, is what the search finds.
        for (const Core::TEntityId& folder : {store.InboxId, store.ArchiveId, projects}) {
            std::vector<std::string> listed;
            int32_t total = -1;
            for (const TMailMessage& m : store.Repository->GetMessageSummaryPageForFolders(
                     {folder}, "", 0, 50, total, false, mmsReceived, false, -1, false))
                if (m.Subject.rfind("Lieferverzug", 0) == 0)
                    listed.push_back(m.Subject);
            EXPECT_EQ(subjects(folder, "Lieferverzug"), listed);
        }
        EXPECT_EQ(subjects(store.InboxId, "Urlaub"), std::vector<std::string> {"Urlaub"});
        const bool kept = way.Way == twMove || way.Way == twMoveAll || way.Way == twSaveElsewhere;
        EXPECT_EQ(subjects(store.ArchiveId, "\"Lieferverzug 3\"").size(), kept ? 1u : 0u);
    }
}
