/*
 * Checks how recipient lines become a history of addresses to suggest. SplitRecipients turns a
 * list into pairs of name and address, Remember and RememberMessages count these in the
 * recipient_history table, and Search finds them again by prefix. The splitting test needs no
 * store; the others use a fixture with its own store and often read the table directly to see the
 * stored form.
 */
#include "Infrastructure/Pim/RecipientHistoryRepository.h"

#include "PimTestStore.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

TEST(RecipientHistory, SplitsAddressLists)
{
    using R = TParsedRecipient;
    struct Case {
        const char* List;
        std::vector<R> Expected;
    };
    const Case cases[] = {
        { "Müller, Hans <hans@example.org>; anna@example.org",
            { { "Müller, Hans", "hans@example.org" }, { "", "anna@example.org" } } },
        { "\"Berg, Anna; Vertrieb\" <anna@example.org>", { { "Berg, Anna; Vertrieb", "anna@example.org" } } },
        { "Team <team,intern@example.org>", { { "Team", "team,intern@example.org" } } },
        { "a@example.org, b@example.org", { { "", "a@example.org" }, { "", "b@example.org" } } },
        { "<MAILTO:c@example.org>", { { "", "c@example.org" } } },
        { "mailto: d@example.org", { { "", "d@example.org" } } },
        { "ohne-at; @anfang.org; ende@; mit blank@example.org", {} },
        { "", {} },
        { " ; ,, ", {} },
        { "\"  Quoted  \" <q@example.org>;", { { "Quoted", "q@example.org" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitRecipients(c.List), c.Expected) << c.List;

    // A long hostile list is split in one pass.
    std::string hostile;
    for (int i = 0; i < 100000; ++i)
        hostile += "a,";
    EXPECT_TRUE(SplitRecipients(hostile).empty());
}

namespace {

class RecipientHistoryStore : public ::testing::Test {
protected:
    PimTesting::TPimTestStore Store;
    TSqliteRecipientHistoryRepository History { Store.ConnectionPtr() };
};

}

TEST_F(RecipientHistoryStore, RemembersAndCounts)
{
    EXPECT_TRUE(History.IsEmpty());
    // Both arguments name the same address in different capitals, so they share one row with a use
    // count of 2. The row keeps the first spelling, while the search text is in lower case.
    History.Remember("Anna Berg <Anna@Example.org>", "anna@example.org", "");
    EXPECT_FALSE(History.IsEmpty());
    EXPECT_EQ(Store.Rows("recipient_history"), 1);
    EXPECT_EQ(Store.Text("SELECT address FROM recipient_history"), "Anna@Example.org");
    EXPECT_EQ(Store.Text("SELECT display_name FROM recipient_history"), "Anna Berg");
    EXPECT_EQ(Store.Text("SELECT search_text FROM recipient_history"), "anna berg anna@example.org");
    EXPECT_EQ(Store.Count("SELECT use_count FROM recipient_history"), 2);

    TMailMessage first, second;
    first.ToAddresses = "b@example.org";
    second.CcAddresses = "Bert <B@example.org>";
    second.BccAddresses = "c@example.org";
    History.RememberMessages({ first, second });
    History.RememberMessages({});
    EXPECT_EQ(Store.Rows("recipient_history"), 3);
    EXPECT_EQ(Store.Text("SELECT display_name FROM recipient_history WHERE address='b@example.org'"), "Bert");

    EXPECT_FALSE(History.IsSeeded());
    History.MarkSeeded();
    History.MarkSeeded();
    EXPECT_TRUE(History.IsSeeded());
    EXPECT_THROW(TSqliteRecipientHistoryRepository(nullptr), Core::EArgumentNilException);
}

TEST_F(RecipientHistoryStore, AFailureRollsBackTheWholeCall)
{
    // Only the bad address is refused. The good one from the same call must vanish as well, which
    // needs one transaction around all the addresses.
    Store.Exec("CREATE TRIGGER refuse BEFORE INSERT ON recipient_history WHEN NEW.address='bad@example.org' "
               "BEGIN SELECT RAISE(ABORT,'refused'); END");
    EXPECT_THROW(History.Remember("good@example.org", "", "bad@example.org"), Core::Exception);
    EXPECT_TRUE(History.IsEmpty());
}

TEST_F(RecipientHistoryStore, SearchesByPrefix)
{
    History.Remember("Zoe Frequent <zoe@example.org>", "", "");
    for (int i = 0; i < 5; ++i)
        History.Remember("Anna Often <often@example.org>", "", "");
    History.Remember("annabel@example.org", "", "");
    History.Remember("percent%x@example.org; under_score@example.org; underXscore@example.org", "", "");

    std::vector<std::string> found;
    for (const auto& suggestion : History.Search("  ANNA ", 10))
        found.push_back(suggestion.Address);
    // The address match comes first although the display-name match was used more.
    EXPECT_EQ(found, (std::vector<std::string> { "annabel@example.org", "often@example.org" }));
    EXPECT_EQ(History.Search("anna", 10)[1].UseCount, 5);
    EXPECT_FALSE(History.Search("anna", 10)[1].LastUsedUtc.IsNone());

    EXPECT_EQ(History.Search("percent%", 10).size(), 1u);
    EXPECT_EQ(History.Search("under_", 10).size(), 1u);
    EXPECT_TRUE(History.Search("anna", 0).empty());
    EXPECT_TRUE(History.Search("   ", 10).empty());

    for (int i = 0; i < 40; ++i)
        History.Remember("many" + std::to_string(i) + "@example.org", "", "");
    // Forty addresses match and 100 are asked for, but a search returns no more than 25.
    EXPECT_EQ(History.Search("many", 100).size(), 25u);
}
