/*
 * Checks how the category names of an Exchange message reach the SQLite category tables: which
 * colour a name gets, and how a synchronisation creates, reuses, assigns and unassigns categories.
 * The fixture inserts one account, folder and message, Item wraps a name list as the server would
 * deliver it, and Assigned reads back what the store holds for that message. The list passed in is
 * the complete set for the message, so successive calls within a test build on the state the
 * previous one left.
 */
#include "Infrastructure/Ews/ExchangeCategories.h"

#include "../Accounts/RepositoryTestStore.h"

#include "Infrastructure/Automation/AutomationRepository.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Velmora::Infrastructure {
namespace {

const std::string CategoriesAccountId = "0a000000-0000-4000-8000-00000000000a";
const std::string CategoriesFolderId = "0f000000-0000-4000-8000-00000000000f";
const std::string CategoriesMessageId = "0e000000-0000-4000-8000-00000000000e";

class ExchangeCategoriesTest : public ::testing::Test {
protected:
    RepositoryTesting::TRepositoryTestStore FStore;
    TSqliteAutomationRepository FRepository {FStore.ConnectionPtr()};

    void SetUp() override
    {
        // The size checks on GetCategories count every row, so whatever the store already holds
        // has to go first.
        FStore.Exec("DELETE FROM quick_steps; DELETE FROM categories;");
        // The message names its folder and account by id and the folder names its account, so the
        // rows go in from parent to child.
        FStore.Exec("INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) VALUES ('" + CategoriesAccountId
            + "', 'A', 'a@example.org', 'exchange', '', '')");
        FStore.Exec("INSERT INTO folders(id, account_id, display_name, folder_kind) VALUES ('" + CategoriesFolderId + "', '" + CategoriesAccountId + "', 'Posteingang', 1)");
        FStore.Exec("INSERT INTO messages(id, account_id, folder_id, conversation_id, created_utc, updated_utc) VALUES ('" + CategoriesMessageId + "', '"
            + CategoriesAccountId + "', '" + CategoriesFolderId + "', '" + CategoriesMessageId + "', '', '')");
    }

    TEwsMailItem Item(std::vector<std::string> ACategories)
    {
        TEwsMailItem item;
        item.Message.Id = CategoriesMessageId;
        item.Categories = std::move(ACategories);
        return item;
    }

    std::vector<std::string> Assigned()
    {
        std::vector<std::string> names;
        for (const Domain::TCategory& c : FRepository.GetMessageCategories(CategoriesMessageId))
            names.push_back(c.Name);
        // Sorted so that the comparisons do not depend on the order in which the repository
        // returns the names.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(ExchangeCategoryColors, FirstMatchingWordDecides)
{
    struct TCase {
        const char* Name;
        uint32_t Color;
    };
    // "Shared" gets the colour of "Rot" because it contains "red": a match inside a longer word
    // counts. Letter case does not matter, and a name without a known word, even an empty one,
    // falls back to the blue of "Kunden".
    const TCase cases[] = {{"Rot", 0xFFE74856}, {"Shared", 0xFFE74856}, {"Naranja", 0xFFFF8C00}, {"GELB", 0xFFFFC83D},
        {"GRÜN", 0xFF16A765}, {"Verde", 0xFF16A765}, {"Viola", 0xFF8E44AD}, {"Kunden", 0xFF2B78D4}, {"", 0xFF2B78D4}};
    for (const TCase& c : cases)
        EXPECT_EQ(CategoryColorForName(c.Name), c.Color) << c.Name;
}

TEST_F(ExchangeCategoriesTest, CreatesReusesAndRemoves)
{
    // Four names give two categories: " Rot " is trimmed, "rot" is the same name in another case,
    // and the empty name is skipped. The first spelling is the one stored.
    SynchronizeMessageCategories(&FRepository, Item({" Rot ", "rot", "Kunden", ""}));
    EXPECT_EQ(Assigned(), (std::vector<std::string> {"Kunden", "Rot"}));
    std::vector<Domain::TCategory> all = FRepository.GetCategories();
    ASSERT_EQ(all.size(), 2u);
    auto rot = std::find_if(all.begin(), all.end(), [](const Domain::TCategory& c) { return c.Name == "Rot"; });
    ASSERT_NE(rot, all.end());
    // The id comes from the lower-cased name, so it does not depend on the spelling that arrived
    // first.
    EXPECT_EQ(rot->Id, Core::StableEntityId("exchange-category", "rot"));
    EXPECT_EQ(rot->Color, 0xFFE74856u);

    // An existing category of another letter case is reused; a name no longer on the
    // server loses its assignment, the category stays.
    FStore.Exec("DELETE FROM message_categories; DELETE FROM categories;");
    // This category has a random id, not the one derived from its name, so it can only be found
    // again by comparing names.
    Domain::TCategory upper {Core::NewEntityId(), "ROT", 0xFF000000, "Ctrl+1"};
    FRepository.SaveCategory(upper);
    SynchronizeMessageCategories(&FRepository, Item({"Rot", "Kunden"}));
    SynchronizeMessageCategories(&FRepository, Item({"rot"}));
    EXPECT_EQ(Assigned(), std::vector<std::string> {"ROT"});
    EXPECT_EQ(FRepository.GetCategories().size(), 2u);
    SynchronizeMessageCategories(&FRepository, Item({}));
    EXPECT_TRUE(Assigned().empty());
    EXPECT_EQ(FRepository.GetCategories().size(), 2u);
    // A null repository is accepted without an exception.
    EXPECT_NO_THROW(SynchronizeMessageCategories(nullptr, Item({"Rot"})));
}

}
}
