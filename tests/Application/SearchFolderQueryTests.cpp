/*
 * Checks the query language of search folders without a repository. Query text is parsed into
 * terms, and the terms are then tested against a message plus facts that are fetched through
 * callbacks only when a term needs them. Date parsing, the plain-word text handed to a store as a
 * prefilter, and the folded substring search are also tested on their own. The table cases start
 * from one sample message and adjust it where needed, so a change to that sample can alter the
 * expected result of many rows.
 */
#include "Application/SearchFolders/SearchFolderQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Velmora;
using namespace Velmora::Application;
using Core::TDateTime;

// The words are spread so that each field can be told apart: "numbers" is only in the preview,
// "html" only in the HTML body, and Carl only in Cc. Keep them distinct, or a row could pass by
// matching the wrong field.
Domain::TMailMessage SampleMessage()
{
    Domain::TMailMessage m;
    m.Id = "11111111-1111-1111-1111-111111111111";
    m.FromName = "Jörg Müller";
    m.FromAddress = "joerg@example.com";
    m.ToAddresses = "anna@example.org";
    m.CcAddresses = "Carl <carl@example.net>";
    m.Subject = "Quarterly BUDGET";
    m.Preview = "numbers inside";
    m.BodyText = "plain body words";
    m.BodyHtml = "<p>html only</p>";
    m.IsRead = false;
    m.IsFlagged = true;
    m.HasAttachments = true;
    m.HasReminder = false;
    m.Priority = Domain::mpNormal;
    // Late in the evening on purpose. An upper bound of 2024-03-09 must still include 23:30 that
    // day, which fails if the bound is taken as midnight at its start.
    m.ReceivedUtc = TDateTime::Encode(2024, 3, 9, 23, 30);
    return m;
}

struct TQueryCase {
    const char* Query;
    bool Expected;
    // Optional adjustment of the message or facts for a single row. Left empty, it tests as false
    // and is not called.
    std::function<void(Domain::TMailMessage&, TSearchFolderFacts&)> Change = {};
};

TEST(SearchFolderQuery, TermsOfTheTable)
{
    // Some near-identical rows differ for a reason. "to:carl@" holds because that term covers Cc,
    // while the plain word "carl" does not. "has:attachment" needs IncludeAttachments, whereas
    // "hasattachments:true" holds without it. "isread:yes" holds for an unread message, because a
    // value other than "true" is taken as a demand for false. A date that cannot be read, such as
    // month 13, makes its term fail instead of being ignored.
    const TQueryCase cases[] = {
        {"from:müller", true},
        {"FROM:JOERG@", true},
        {"from:Anna", false},
        {"from:", false},
        {"to:carl@", true},
        {"to:anna", true},
        {"to:joerg", false},
        {"subject:budget", true},
        {"subject:numbers", false},
        {"body:html", true},
        {"body:plain", true},
        {"body:quarterly", false},
        {"category:wor", true},
        {"category:wor", false, [](auto&, auto& f) { f.IncludeProperties = false; }},
        {"category:home", false},
        {"is:unread", true},
        {"IS:READ", false},
        {"is:flagged", true},
        {"has:attachment", true},
        {"has:attachments", true},
        {"has:attachment", false, [](auto&, auto& f) { f.IncludeAttachments = false; }},
        {"hasattachments:true", true, [](auto&, auto& f) { f.IncludeAttachments = false; }},
        {"hasattachments:false", false},
        {"isread:true", false},
        {"isread:yes", true},
        {"isflagged:TRUE", true},
        {"importance:high", false},
        {"importance:whatever", true},
        {"importance:low", true, [](auto& m, auto&) { m.Priority = Domain::mpLow; }},
        {"has:reminder", false},
        {"has:reminder", true, [](auto& m, auto&) { m.HasReminder = true; }},
        {"attachment:pdf", true},
        {"attachment:report", true},
        {"attachment:pdf", false, [](auto&, auto& f) { f.IncludeAttachments = false; }},
        {"attachment:xlsx", false},
        // Keywords the table does not name hold, also the other language's.
        {"von:nobody", true},
        {"is:important", true},
        {"has:attachmentx", true},
        // Plain words: subject, sender, recipients, preview and plain body, not HTML.
        {"quarterly", true},
        {"INSIDE", true},
        {"carl", false},
        {"html", false},
        {"ANNA@example.org", true},
        // Every term must hold.
        {"from:jörg is:unread", true},
        {"from:jörg is:read", false},
        {"  from:jörg   budget  ", true},
        // Dates: at or after, and before the day after.
        {"received>=2024-03-09", true},
        {"received>=2024-03-10", false},
        {"received<=2024-03-09", true},
        {"received<=2024-03-08", false},
        {"received>=2024-13-01", false},
        {"received>=yesterday", false},
        {"received>=2024-03-09T23:30:00", true},
        {"received>=2024-03-09T23:30:01", false},
    };
    for (const auto& c : cases) {
        // Message and facts are built anew for each row, since Change alters them in place and
        // must not affect the rows after it.
        auto message = SampleMessage();
        TSearchFolderFacts facts;
        facts.CategoryNames = [] { return std::vector<std::string> {"Work", "Travel"}; };
        // File name and content type differ in case and wording: "attachment:report" can match
        // only the name, and "attachment:pdf" must ignore case to match "Report.PDF".
        facts.Attachments = [] {
            Domain::TMailAttachment a;
            a.FileName = "Report.PDF";
            a.ContentType = "application/pdf";
            return std::vector<Domain::TMailAttachment> {a};
        };
        if (c.Change)
            c.Change(message, facts);
        EXPECT_EQ(SearchFolderQueryHolds(ParseSearchFolderQuery(c.Query), message, facts), c.Expected) << c.Query;
    }
}

TEST(SearchFolderQuery, StopsAtTheFirstFailingTermAndAsksForFactsOnlyWhenNeeded)
{
    // Counts the callback's runs, which makes an unneeded lookup visible even when the query's
    // result is right.
    int categoryReads = 0;
    TSearchFolderFacts facts;
    facts.CategoryNames = [&] {
        ++categoryReads;
        return std::vector<std::string> {"Work"};
    };
    // The sample is unread, so the first term already decides the result and the category term is
    // not evaluated. The counter is checked only after the next query, which has no category term
    // at all.
    EXPECT_FALSE(SearchFolderQueryHolds(ParseSearchFolderQuery("is:read category:work"), SampleMessage(), facts));
    EXPECT_TRUE(SearchFolderQueryHolds(ParseSearchFolderQuery("is:unread"), SampleMessage(), facts));
    EXPECT_EQ(categoryReads, 0);
    EXPECT_TRUE(SearchFolderQueryHolds(ParseSearchFolderQuery("category:work"), SampleMessage(), facts));
    EXPECT_EQ(categoryReads, 1);
}

TEST(SearchFolderQuery, DatesWithAZoneAreComparedInUtc)
{
    // Fixes year and month, so the rows below show only day, hour and minute.
    const auto utc = [](int d, int h, int mi) { return TDateTime::Encode(2024, 3, d, h, mi); };
    // An offset is subtracted to reach UTC, which can change the day: 01:30+0200 becomes 23:30 on
    // the 8th, and 22:00-05 becomes 03:00 on the 10th. A default date stands for text that cannot
    // be read, such as a one-digit offset, hour 25 or 30 February.
    const struct {
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {"2024-03-09", utc(9, 0, 0)},
        {"2024-03-09T10:30", utc(9, 10, 30)},
        {"2024-03-09T10:30:15.250", TDateTime::Encode(2024, 3, 9, 10, 30, 15, 250)},
        {"2024-03-09T10:30Z", utc(9, 10, 30)},
        {"2024-03-09T10:30+02:00", utc(9, 8, 30)},
        {"2024-03-09T01:30+0200", utc(8, 23, 30)},
        {"2024-03-09T22:00-05", utc(10, 3, 0)},
        {"2024-03-09T10:30+2", {}},
        {"2024-03-09T25:00", {}},
        {"2024-02-30", {}},
        {"2024-03-09x", {}},
        {"2024-3-9", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseSearchFolderDate(c.Text), c.Expected) << c.Text;

    // A message received 09:00 UTC is after 10:30 at UTC+02:00 (08:30 UTC), which a
    // comparison of the local clock reading with the UTC time would get wrong.
    auto message = SampleMessage();
    message.ReceivedUtc = utc(9, 9, 0);
    TSearchFolderFacts facts;
    EXPECT_TRUE(SearchFolderQueryHolds(ParseSearchFolderQuery("received>=2024-03-09T10:30+02:00"), message, facts));
    // Without a zone the text is taken as UTC, so 09:00 is before 10:30 and the same clock reading
    // gives the opposite answer.
    EXPECT_FALSE(SearchFolderQueryHolds(ParseSearchFolderQuery("received>=2024-03-09T10:30"), message, facts));
}

TEST(SearchFolderQuery, PrefilterKeepsOnlyPlainWords)
{
    // Terms with a keyword are dropped, whatever their case, and the remaining words are joined by
    // one space. The prefilter therefore only narrows; the dropped terms still have to be checked
    // against each message.
    EXPECT_EQ(SearchFolderPrefilterText("from:anna budget is:unread received>=2024-01-01 RECEIVED<=2024-02-01 q3"),
        "budget q3");
    EXPECT_EQ(SearchFolderPrefilterText("is:flagged"), "");
    // A word containing quotes is left out whole, not stripped of them, so the prefilter says less
    // than the query but nothing different.
    EXPECT_EQ(SearchFolderPrefilterText("say\"hi\" word"), "word");
}

TEST(SearchFolderQuery, ContainsIsLinearAndFoldsCase)
{
    // Both sides must be folded by the caller first. Folding has to bring ß and SS to the same
    // form, which plain lowercasing does not do.
    EXPECT_TRUE(FoldedTextContains(FoldSearchText("STRASSE"), FoldSearchText("straße")));
    EXPECT_FALSE(FoldedTextContains("abc", ""));
    // A long run of near matches: KMP answers at once where a naive search would retry
    // from every position.
    const std::string text(200000, 'a');
    // There are 150,000 possible start positions, and at each one 50,000 characters agree before
    // the final "b" fails. Retrying from each start would take about 7.5 billion comparisons.
    const std::string needle = std::string(50000, 'a') + "b";
    EXPECT_FALSE(FoldedTextContains(text, needle));
    // With a "b" added, the only match starts at position 150,000 and ends with the text, so the
    // search must neither skip ahead too far nor stop early.
    EXPECT_TRUE(FoldedTextContains(text + "b", needle));
}

}
