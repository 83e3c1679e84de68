/*
 * Runs the SQLite automation repository against a real store file and checks what it writes, reads
 * back, refuses and leaves behind. Tests on the fixture get their own store with the seed removed
 * and one account and folder in place, while the tests of construction and defaults open a store
 * themselves. Many tests go through the repository and then look at the same connection with plain
 * SQL, which shows stored forms such as NULL or enum numbers that a round trip hides. Three
 * further means watch the behaviour: a statement trace counts bound ids per query, a write counter
 * counts leases, and triggers record whether the lease was held for a row.
 */
#include "Infrastructure/Automation/AutomationRepository.h"

#include "../Accounts/RepositoryTestStore.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Infrastructure/Store/Sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using namespace Velmora;
using namespace Velmora::Domain;
using Velmora::Infrastructure::ESqliteError;
using Velmora::Infrastructure::TSqliteAutomationRepository;
using Velmora::Infrastructure::TSqliteTransaction;
using Velmora::Infrastructure::RepositoryTesting::TRepositoryTestStore;

// Fixed ids that SetUp stores and AddMessages refers to; both must use the same values because
// foreign keys are enforced on this connection.
const std::string AccountId = "0a000000-0000-4000-8000-00000000000a";
const std::string FolderId = "0f000000-0000-4000-8000-00000000000f";

// Each call draws a new id, so two calls with the same name give two different categories. The
// duplicate name test depends on that.
TCategory Category(const std::string& name, uint32_t color, const std::string& shortcut = "")
{
    return TCategory {Core::NewEntityId(), name, color, shortcut};
}

// Counts the category-text queries the engine runs and the ids each one binds.
struct TQueryTrace {
    // One entry per matching statement, in the order they ran; a call that asks in three batches
    // leaves three numbers.
    std::vector<int> ParameterCounts;

    // Has the signature sqlite3_trace_v2 expects. The context is the address of a TQueryTrace on
    // the test's stack, so tracing must be switched off before that object goes out of scope.
    static int Callback(unsigned type, void* context, void* statement, void* sql)
    {
        // The event type is tested first because the meaning of the last two arguments depends on
        // it; for a statement event they are the prepared statement and its SQL text. The text
        // filter ties this to the wording of the repository's query: if that wording changes,
        // nothing is recorded and the batch tests fail with an empty list.
        if (type == SQLITE_TRACE_STMT && std::string(static_cast<const char*>(sql)).find("FROM message_categories mc JOIN") != std::string::npos)
            static_cast<TQueryTrace*>(context)->ParameterCounts.push_back(sqlite3_bind_parameter_count(static_cast<sqlite3_stmt*>(statement)));
        // SQLite asks trace callbacks to return zero.
        return 0;
    }
};

class AutomationRepositoryTest : public ::testing::Test {
protected:
    TRepositoryTestStore FStore;
    // Keeps a pointer into FStore, so it must stay declared after it: members are built in this
    // order and destroyed in reverse, and the connection thereby outlives the repository.
    TSqliteAutomationRepository FRepository {FStore.ConnectionPtr()};

    void SetUp() override
    {
        // The seed's default categories and quick steps are not part of these tests.
        FStore.Exec("DELETE FROM quick_steps; DELETE FROM categories;");
        // The account goes in before the folder that names it, and both are there before
        // AddMessages refers to them.
        FStore.Exec("INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) VALUES ('"
                    + AccountId + "', 'A', 'a@example.org', 'imap', '', '')");
        FStore.Exec("INSERT INTO folders(id, account_id, display_name, folder_kind) VALUES ('" + FolderId + "', '" + AccountId
                    + "', 'Posteingang', 1)");
    }

    // Inserts bare messages directly, without the repository, and returns their ids in insertion
    // order. The :id parameter is bound once and used twice, so each message forms a conversation
    // of its own.
    std::vector<std::string> AddMessages(size_t count)
    {
        std::vector<std::string> ids;
        // One transaction around the loop gives one commit for all rows, which matters for the
        // test that adds a thousand messages.
        TSqliteTransaction transaction(FStore.Connection());
        for (size_t i = 0; i < count; ++i) {
            ids.push_back(Core::NewEntityId());
            FStore.Connection()
                .Prepare("INSERT INTO messages(id, account_id, folder_id, conversation_id, created_utc, updated_utc) "
                         "VALUES (:id, :account, :folder, :id, '', '')")
                .BindText(":id", ids.back())
                .BindText(":account", AccountId)
                .BindText(":folder", FolderId)
                .Execute();
        }
        transaction.Commit();
        return ids;
    }

    // Keeps the order in which the repository lists the categories, so comparing the result checks
    // sorting as well as content.
    std::vector<std::string> CategoryNames()
    {
        std::vector<std::string> names;
        for (const auto& category : FRepository.GetCategories())
            names.push_back(category.Name);
        return names;
    }
};

// The refusal has to come from the constructor itself, and its text is the bare parameter name. An
// exception of another type is not caught here and fails the test through GoogleTest.
TEST(AutomationRepositoryCreateTest, MissingConnectionIsRefused)
{
    try {
        TSqliteAutomationRepository repository(nullptr);
        FAIL() << "no exception";
    } catch (const Core::EArgumentNilException& error) {
        EXPECT_STREQ(error.what(), "AConnection");
    }
}

// The three conversions compile only if the class implements each interface, and all the pointers
// share ownership of the one object. The store is opened without the fixture, so the seed is still
// there: six categories, two quick steps and no rules.
TEST(AutomationRepositoryCreateTest, OneObjectServesAllThreeInterfaces)
{
    TRepositoryTestStore store;
    auto repository = TSqliteAutomationRepository::Create(store.ConnectionPtr());
    std::shared_ptr<Application::ICategoryRepository> categories = repository;
    std::shared_ptr<Application::IRuleRepository> rules = repository;
    std::shared_ptr<Application::IQuickStepRepository> quickSteps = repository;
    EXPECT_EQ(categories->GetCategories().size(), 6u);
    EXPECT_TRUE(rules->GetRules().empty());
    EXPECT_EQ(quickSteps->GetQuickSteps().size(), 2u);
}

// ---- Defaults of a new store -------------------------------------------------------------

TEST(AutomationRepositoryDefaultsTest, NewStoreReadsBackTheDefaultCategoriesAndQuickStepsWithStableIds)
{
    TRepositoryTestStore store;
    TSqliteAutomationRepository repository(store.ConnectionPtr());

    // Whole vectors are compared, so this list must stay in the order the repository returns,
    // which is by name and not by the key passed to StableEntityId.
    const std::vector<TCategory> expectedCategories = {
        {Core::StableEntityId("velmora-category", "blue"), "Blaue Kategorie", 0xFF2B78D4u, ""},
        {Core::StableEntityId("velmora-category", "yellow"), "Gelbe Kategorie", 4294953021u, ""},
        {Core::StableEntityId("velmora-category", "green"), "Gr\u00fcne Kategorie", 4279674725u, ""},
        {Core::StableEntityId("velmora-category", "orange"), "Orange Kategorie", 4294937600u, ""},
        {Core::StableEntityId("velmora-category", "red"), "Rote Kategorie", 4293347414u, ""},
        {Core::StableEntityId("velmora-category", "purple"), "Violette Kategorie", 4287513773u, ""},
    };
    EXPECT_EQ(repository.GetCategories(), expectedCategories);
    // The other category ids are computed by the same function and would follow a change in it.
    // This literal, for the "red" entry, pins the result itself, since ids already stored in files
    // must keep matching.
    EXPECT_EQ(expectedCategories[4].Id, "4dae38eb-25d3-a951-bb4e-2f63b5a3a865");

    const auto steps = repository.GetQuickSteps();
    // Stops the test here on a wrong count, because the next lines index into the vector.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], (TQuickStep {"af6341d4-9e56-3a52-858b-063e35a7356b", "In Archiv verschieben", 10, qsaMove, mfkArchive, "", ""}));
    EXPECT_EQ(steps[0].Id, Core::StableEntityId("velmora-quickstep", "archive"));
    EXPECT_EQ(steps[1], (TQuickStep {Core::StableEntityId("velmora-quickstep", "mark-read"), "Als gelesen markieren", 20, qsaMarkRead, mfkCustom, "", ""}));
}

// ---- Categories --------------------------------------------------------------------------

TEST_F(AutomationRepositoryTest, CategoryIsInsertedThenUpdatedInPlace)
{
    TCategory category = Category("Arbeit", 0xFF00FF00u, "Ctrl+F2");
    FRepository.SaveCategory(category);
    ASSERT_EQ(FRepository.GetCategories(), (std::vector<TCategory> {category}));

    // Assignments refer to the row through a cascading key: an update must keep them.
    const auto message = AddMessages(1)[0];
    FRepository.AssignToMessage(message, category.Id);

    category.Name = "Arbeit 2";
    category.Color = 0xFFFF0000u; // above INT32_MAX: stored non-negative, read back unsigned
    category.Shortcut = "";
    FRepository.SaveCategory(category);
    EXPECT_EQ(FRepository.GetCategories(), (std::vector<TCategory> {category}));
    // 0xFFFF0000 is 4294901760 as an unsigned number; had it passed through a signed 32-bit
    // integer, the column would hold -65536.
    EXPECT_EQ(FStore.Count("SELECT color FROM categories"), 4294901760);
    // Only holds if the save changed the existing row. Deleting and inserting it again would have
    // cascaded to the assignment and left this list empty.
    EXPECT_EQ(FRepository.GetMessageCategories(message), (std::vector<TCategory> {category}));
}

TEST_F(AutomationRepositoryTest, ColourReadsBackAsItsLowThirtyTwoBits)
{
    TCategory category = Category("c", 0xFFFFFFFFu);
    FRepository.SaveCategory(category);
    EXPECT_EQ(FRepository.GetCategories()[0].Color, 0xFFFFFFFFu);
    FStore.Exec("UPDATE categories SET color = 4294967296 + 255"); // beyond 32 bits
    // 4294967296 is 2 to the power of 32, so its low 32 bits are zero and only the 255 is left.
    EXPECT_EQ(FRepository.GetCategories()[0].Color, 255u);
    // SQLite integers have 64 bits and -1 has all of them set, so the low half reads as
    // 0xFFFFFFFF.
    FStore.Exec("UPDATE categories SET color = -1");
    EXPECT_EQ(FRepository.GetCategories()[0].Color, 0xFFFFFFFFu);
}

TEST_F(AutomationRepositoryTest, CategoriesAreListedByNameIgnoringCase)
{
    for (const char* name : {"blau", "Arbeit", "Zuhause", "privat"})
        FRepository.SaveCategory(Category(name, 1));
    // A plain byte comparison would put both capitalised names first and give Arbeit, Zuhause,
    // blau, privat.
    EXPECT_EQ(CategoryNames(), (std::vector<std::string> {"Arbeit", "blau", "privat", "Zuhause"}));
}

TEST_F(AutomationRepositoryTest, DuplicateCategoryNameFailsOnInsertAndOnUpdate)
{
    const TCategory first = Category("Arbeit", 1);
    TCategory second = Category("Privat", 2);
    FRepository.SaveCategory(first);
    FRepository.SaveCategory(second);

    try {
        // The helper gives this category a new id, so the save takes the insert path and only the
        // name can clash.
        FRepository.SaveCategory(Category("Arbeit", 3));
        ADD_FAILURE() << "insert: no exception";
    } catch (const ESqliteError& error) {
        EXPECT_EQ(error.ResultCode(), SQLITE_CONSTRAINT);
    }
    // The id is already stored, so this time the clash arises while updating an existing row.
    second.Name = "Arbeit";
    try {
        FRepository.SaveCategory(second);
        ADD_FAILURE() << "update: no exception";
    } catch (const ESqliteError& error) {
        EXPECT_EQ(error.ResultCode(), SQLITE_CONSTRAINT);
    }
    // Both failed saves must leave the rows as they were: no third category, and the second still
    // under its old name.
    EXPECT_EQ(CategoryNames(), (std::vector<std::string> {"Arbeit", "Privat"}));
}

TEST_F(AutomationRepositoryTest, InvalidIdsOfSavesAreRefusedBeforeTheLease)
{
    const int64_t writes = FStore.Writes();
    // An empty id, a plain word, and a valid GUID with a leading space. The last shows that ids
    // are not trimmed before the check.
    for (const std::string& id : {std::string(), std::string("category"), std::string(" ") + Core::NewEntityId()}) {
        try {
            FRepository.SaveCategory(TCategory {id, "x", 0, ""});
            ADD_FAILURE() << "category '" << id << "'";
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), "Category ID must be a GUID.");
        }
        try {
            TMailRule rule;
            rule.Id = id;
            FRepository.SaveRule(rule);
            ADD_FAILURE() << "rule '" << id << "'";
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), "Rule ID must be a GUID.");
        }
        try {
            TQuickStep step;
            step.Id = id;
            FRepository.SaveQuickStep(step);
            ADD_FAILURE() << "quick step '" << id << "'";
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), "QuickStep ID must be a GUID.");
        }
    }
    // An unchanged counter proves that the id check comes before the lease is requested, so a bad
    // argument never makes other writers wait.
    EXPECT_EQ(FStore.Writes(), writes);
    EXPECT_EQ(FStore.Count("SELECT (SELECT COUNT(*) FROM categories) + (SELECT COUNT(*) FROM mail_rules) + (SELECT COUNT(*) FROM quick_steps)"), 0);
}

TEST_F(AutomationRepositoryTest, AssigningTwiceKeepsOneRowAndRemovingTakesItAway)
{
    const auto messages = AddMessages(2);
    const TCategory work = Category("Arbeit", 1);
    const TCategory blue = Category("blau", 2);
    FRepository.SaveCategory(work);
    FRepository.SaveCategory(blue);

    FRepository.AssignToMessage(messages[0], blue.Id);
    EXPECT_NO_THROW(FRepository.AssignToMessage(messages[0], blue.Id));
    FRepository.AssignToMessage(messages[0], work.Id);
    FRepository.AssignToMessage(messages[1], work.Id);
    // Two categories on the first message and one on the second; the repeated assignment neither
    // fails nor adds a row.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM message_categories"), 3);
    // The order follows the names, not the time of assignment: "Arbeit" was assigned after "blau"
    // but comes first.
    EXPECT_EQ(FRepository.GetMessageCategories(messages[0]), (std::vector<TCategory> {work, blue}));

    // Removal works on the pair of message and category, so the second message keeps the same
    // category. Removing a pair that is already gone does nothing.
    FRepository.RemoveFromMessage(messages[0], work.Id);
    EXPECT_NO_THROW(FRepository.RemoveFromMessage(messages[0], work.Id));
    EXPECT_EQ(FRepository.GetMessageCategories(messages[0]), (std::vector<TCategory> {blue}));
    EXPECT_EQ(FRepository.GetMessageCategories(messages[1]), (std::vector<TCategory> {work}));
    EXPECT_TRUE(FRepository.GetMessageCategories(Core::NewEntityId()).empty());
}

TEST_F(AutomationRepositoryTest, AssignmentToWhatTheFileDoesNotHoldFailsWithTheForeignKey)
{
    const auto message = AddMessages(1)[0];
    const TCategory work = Category("Arbeit", 1);
    FRepository.SaveCategory(work);
    // Each pair has exactly one unknown id, first the message and then the category, so both
    // foreign keys are tested separately.
    for (const auto& [messageId, categoryId] : {std::pair {Core::NewEntityId(), work.Id}, std::pair {message, Core::NewEntityId()}}) {
        try {
            FRepository.AssignToMessage(messageId, categoryId);
            ADD_FAILURE() << "no exception";
        } catch (const ESqliteError& error) {
            // The extended code tells a foreign key failure from a unique or not-null one; the
            // primary code would be SQLITE_CONSTRAINT for all of them.
            EXPECT_EQ(error.ExtendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        }
    }
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM message_categories"), 0);
}

TEST_F(AutomationRepositoryTest, DeletingACategoryClearsItsAssignmentsAndQuickSteps)
{
    const auto messages = AddMessages(2);
    const TCategory work = Category("Arbeit", 1);
    const TCategory blue = Category("blau", 2);
    FRepository.SaveCategory(work);
    FRepository.SaveCategory(blue);
    for (const auto& message : messages) {
        FRepository.AssignToMessage(message, work.Id);
        FRepository.AssignToMessage(message, blue.Id);
    }
    TQuickStep step {Core::NewEntityId(), "Arbeit zuweisen", 10, qsaCategorize, mfkCustom, work.Id, ""};
    FRepository.SaveQuickStep(step);

    FRepository.DeleteCategory(work.Id);
    EXPECT_NO_THROW(FRepository.DeleteCategory(work.Id));

    EXPECT_EQ(FRepository.GetCategories(), (std::vector<TCategory> {blue}));
    EXPECT_EQ(FRepository.GetMessageCategoryTexts(messages), (std::vector<std::string> {"blau", "blau"}));
    // The quick step itself survives the deletion and only loses its category, which reads back as
    // an empty string although the column holds NULL.
    step.CategoryId = "";
    EXPECT_EQ(FRepository.GetQuickSteps(), (std::vector<TQuickStep> {step}));
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM quick_steps WHERE category_id IS NULL"), 1);
}

// ---- Category texts of message lists ------------------------------------------------------

TEST_F(AutomationRepositoryTest, CategoryTextJoinsNamesInCaseInsensitiveOrder)
{
    const auto messages = AddMessages(3);
    const TCategory blue = Category("blau", 1);
    const TCategory work = Category("Arbeit", 2);
    const TCategory umlaut = Category("\u00dcbersicht", 3); // stored as given; sorts after ASCII letters
    for (const auto& category : {blue, work, umlaut})
        FRepository.SaveCategory(category);
    FRepository.AssignToMessage(messages[0], blue.Id);
    FRepository.AssignToMessage(messages[0], work.Id);
    FRepository.AssignToMessage(messages[2], umlaut.Id);
    FRepository.AssignToMessage(messages[2], blue.Id);

    // The order differs from the insertion order and includes an id that is not stored. The result
    // has one text per given position, and both an unknown message and one without categories give
    // an empty text.
    const std::vector<std::string> ids = {messages[2], Core::NewEntityId(), messages[0], messages[1]};
    EXPECT_EQ(FRepository.GetMessageCategoryTexts(ids),
        (std::vector<std::string> {"blau, \u00dcbersicht", "", "Arbeit, blau", ""}));
}

TEST_F(AutomationRepositoryTest, EmptyIdListGivesEmptyResultWithoutAQuery)
{
    TQueryTrace trace;
    sqlite3_trace_v2(FStore.Connection().Handle(), SQLITE_TRACE_STMT, &TQueryTrace::Callback, &trace);
    EXPECT_TRUE(FRepository.GetMessageCategoryTexts({}).empty());
    // A mask of zero ends the tracing, so the connection no longer holds the address of the local
    // trace object.
    sqlite3_trace_v2(FStore.Connection().Handle(), 0, nullptr, nullptr);
    EXPECT_TRUE(trace.ParameterCounts.empty());
}

TEST_F(AutomationRepositoryTest, ThousandIdsAreAnsweredInBatchesOfFourHundred)
{
    const auto messages = AddMessages(1000);
    const TCategory work = Category("Arbeit", 1);
    const TCategory blue = Category("blau", 2);
    FRepository.SaveCategory(work);
    FRepository.SaveCategory(blue);
    // Every third message gets "Arbeit", every fifth "blau", in each batch.
    for (size_t i = 0; i < messages.size(); ++i) {
        // Index 0 and 15 get both categories, 3 only "Arbeit", 5 only "blau" and 1 none. The
        // pattern does not repeat every 400: index 400 gets only "blau" while index 0 gets both,
        // so mixing up positions between batches would show.
        if (i % 3 == 0)
            FRepository.AssignToMessage(messages[i], work.Id);
        if (i % 5 == 0)
            FRepository.AssignToMessage(messages[i], blue.Id);
    }

    TQueryTrace trace;
    sqlite3_trace_v2(FStore.Connection().Handle(), SQLITE_TRACE_STMT, &TQueryTrace::Callback, &trace);
    const auto texts = FRepository.GetMessageCategoryTexts(messages);
    sqlite3_trace_v2(FStore.Connection().Handle(), 0, nullptr, nullptr);

    // The last batch binds just the 200 remaining ids and is not padded to the full size.
    EXPECT_EQ(trace.ParameterCounts, (std::vector<int> {400, 400, 200}));
    ASSERT_EQ(texts.size(), 1000u);
    for (size_t i = 0; i < messages.size(); ++i) {
        std::string expected = i % 3 == 0 ? "Arbeit" : "";
        if (i % 5 == 0)
            expected += expected.empty() ? "blau" : ", blau";
        ASSERT_EQ(texts[i], expected) << "position " << i;
    }
}

TEST_F(AutomationRepositoryTest, RepeatedIdsGetTheirTextAtEveryPositionAndNamesOnce)
{
    const auto messages = AddMessages(402);
    const TCategory work = Category("Arbeit", 1);
    const TCategory blue = Category("blau", 2);
    FRepository.SaveCategory(work);
    FRepository.SaveCategory(blue);
    FRepository.AssignToMessage(messages[0], work.Id);
    FRepository.AssignToMessage(messages[0], blue.Id);
    FRepository.AssignToMessage(messages[401], blue.Id);

    // messages[0] appears in the first batch of 400 and again after it, so a query per
    // given position would meet its rows twice.
    std::vector<std::string> ids = messages;
    ids.push_back(messages[0]);
    ids.push_back(messages[401]);
    // The list is now 405 long, with messages[0] at positions 0, 1 and 403 and messages[401] at
    // 402 and 404.
    ids.insert(ids.begin() + 1, messages[0]);

    TQueryTrace trace;
    sqlite3_trace_v2(FStore.Connection().Handle(), SQLITE_TRACE_STMT, &TQueryTrace::Callback, &trace);
    const auto texts = FRepository.GetMessageCategoryTexts(ids);
    sqlite3_trace_v2(FStore.Connection().Handle(), 0, nullptr, nullptr);

    ASSERT_EQ(texts.size(), ids.size());
    // The 405 positions hold 402 distinct ids, hence 400 and 2. Without removing repeats first,
    // the second query would bind 5.
    EXPECT_EQ(trace.ParameterCounts, (std::vector<int> {400, 2}));
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string expected = ids[i] == messages[0] ? "Arbeit, blau" : ids[i] == messages[401] ? "blau" : "";
        ASSERT_EQ(texts[i], expected) << "position " << i;
    }
}

// ---- Rules -------------------------------------------------------------------------------

TEST_F(AutomationRepositoryTest, RuleRoundTripsEveryFieldAndUpdatesInPlace)
{
    TMailRule rule;
    rule.Id = Core::NewEntityId();
    rule.Name = "Rechnungen";
    rule.IsEnabled = false;
    rule.SortOrder = 30;
    rule.ConditionKind = rckNoAttachments;
    rule.ConditionValue = "Rechnung; Invoice";
    rule.ActionKind = rakJunk;
    rule.ActionValue = "6";
    rule.StopProcessing = false;
    FRepository.SaveRule(rule);
    EXPECT_EQ(FRepository.GetRules(), (std::vector<TMailRule> {rule}));

    rule.Name = "Rechnungen 2";
    rule.IsEnabled = true;
    rule.SortOrder = -4;
    rule.ConditionKind = rckFromContains;
    rule.ConditionValue = "billing@example.org";
    rule.ActionKind = rakAssignCategory;
    // No category with this id exists, and the save still succeeds: the action value of a rule is
    // not tied to the categories table.
    rule.ActionValue = Core::NewEntityId();
    rule.StopProcessing = true;
    FRepository.SaveRule(rule);
    EXPECT_EQ(FRepository.GetRules(), (std::vector<TMailRule> {rule}));
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM mail_rules"), 1);
    // The stored numbers are checked as well, because a round trip would still pass if the enum
    // values were renumbered, while rules in existing files would change their meaning.
    EXPECT_EQ(FStore.Text("SELECT condition_kind || '/' || action_kind || '/' || is_enabled || '/' || stop_processing FROM mail_rules"), "1/3/1/1");

    FRepository.DeleteRule(rule.Id);
    EXPECT_NO_THROW(FRepository.DeleteRule(rule.Id));
    // Deleting does not check the form of the id as saving does; an id that matches no row is
    // simply without effect.
    EXPECT_NO_THROW(FRepository.DeleteRule("not a guid"));
    EXPECT_TRUE(FRepository.GetRules().empty());
}

TEST_F(AutomationRepositoryTest, RulesAreOrderedBySortOrderThenNameIgnoringCase)
{
    struct TRow {
        const char* Name;
        int32_t SortOrder;
    };
    for (const TRow& row : {TRow {"zeta", 10}, TRow {"Beta", 20}, TRow {"alpha", 20}, TRow {"Gamma", 5}, TRow {"delta", 20}}) {
        TMailRule rule;
        rule.Id = Core::NewEntityId();
        rule.Name = row.Name;
        rule.SortOrder = row.SortOrder;
        FRepository.SaveRule(rule);
    }
    std::vector<std::string> names;
    for (const auto& rule : FRepository.GetRules())
        names.push_back(rule.Name);
    // The sort order decides first, so "Gamma" with 5 and "zeta" with 10 lead. The three rules
    // with 20 then follow by name, where a case-sensitive order would put "Beta" before "alpha".
    EXPECT_EQ(names, (std::vector<std::string> {"Gamma", "zeta", "alpha", "Beta", "delta"}));
}

TEST_F(AutomationRepositoryTest, KindsReadBackAsTheLowByteOfTheStoredNumber)
{
    TMailRule rule;
    rule.Id = Core::NewEntityId();
    rule.Name = "r";
    FRepository.SaveRule(rule);
    // 256 and 512 have a zero low byte, so 2 and 4 remain after the cut to one byte.
    FStore.Exec("UPDATE mail_rules SET condition_kind = 256 + 2, action_kind = 512 + 4");
    const auto rules = FRepository.GetRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].ConditionKind, rckSubjectContains);
    EXPECT_EQ(rules[0].ActionKind, rakDelete);

    TQuickStep step {Core::NewEntityId(), "q", 0, qsaMove, mfkCustom, "", ""};
    FRepository.SaveQuickStep(step);
    // In the same way 256 + 11 reads as 11 and 1024 + 7 as 7.
    FStore.Exec("UPDATE quick_steps SET action_kind = 256 + 11, target_folder_kind = 1024 + 7");
    const auto steps = FRepository.GetQuickSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].ActionKind, qsaMoveCategorizeAndMarkRead);
    EXPECT_EQ(steps[0].TargetFolderKind, mfkOutbox);
}

// ---- Quick steps -------------------------------------------------------------------------

TEST_F(AutomationRepositoryTest, QuickStepRoundTripsEveryFieldAndUpdatesInPlace)
{
    const TCategory work = Category("Arbeit", 1);
    FRepository.SaveCategory(work);
    TQuickStep step {Core::NewEntityId(), "Weiterleiten", 40, qsaForward, mfkCustom, "", "team@example.org"};
    FRepository.SaveQuickStep(step);
    EXPECT_EQ(FRepository.GetQuickSteps(), (std::vector<TQuickStep> {step}));
    // No category is stored as NULL, which the foreign key accepts.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM quick_steps WHERE category_id IS NULL"), 1);

    step.Name = "Verschieben und zuweisen";
    step.SortOrder = 5;
    step.ActionKind = qsaMoveAndCategorize;
    step.TargetFolderKind = mfkArchive;
    step.CategoryId = work.Id;
    step.ForwardTo = "";
    FRepository.SaveQuickStep(step);
    EXPECT_EQ(FRepository.GetQuickSteps(), (std::vector<TQuickStep> {step}));
    EXPECT_EQ(FStore.Text("SELECT category_id FROM quick_steps"), work.Id);
    // Pins the stored enum numbers, 10 for the action and 6 for the target folder, which files
    // already written rely on.
    EXPECT_EQ(FStore.Text("SELECT action_kind || '/' || target_folder_kind FROM quick_steps"), "10/6");

    // And back to none.
    step.CategoryId = "";
    FRepository.SaveQuickStep(step);
    EXPECT_EQ(FRepository.GetQuickSteps(), (std::vector<TQuickStep> {step}));
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM quick_steps WHERE category_id IS NULL"), 1);
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM quick_steps"), 1);

    FRepository.DeleteQuickStep(step.Id);
    EXPECT_NO_THROW(FRepository.DeleteQuickStep(step.Id));
    EXPECT_TRUE(FRepository.GetQuickSteps().empty());
}

TEST_F(AutomationRepositoryTest, QuickStepWithAnUnknownCategoryFailsWithTheForeignKey)
{
    // Both ids are well-formed GUIDs, so the save passes the id check and the database is what
    // refuses it.
    TQuickStep step {Core::NewEntityId(), "q", 0, qsaCategorize, mfkCustom, Core::NewEntityId(), ""};
    try {
        FRepository.SaveQuickStep(step);
        ADD_FAILURE() << "no exception";
    } catch (const ESqliteError& error) {
        EXPECT_EQ(error.ExtendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    EXPECT_TRUE(FRepository.GetQuickSteps().empty());
}

TEST_F(AutomationRepositoryTest, QuickStepsAreOrderedBySortOrderThenNameIgnoringCase)
{
    for (const auto& [name, sortOrder] : {std::pair {"zuletzt", 30}, std::pair {"Beta", 10}, std::pair {"alpha", 10}, std::pair {"Mitte", 20}})
        FRepository.SaveQuickStep(TQuickStep {Core::NewEntityId(), name, sortOrder, qsaMarkRead, mfkCustom, "", ""});
    std::vector<std::string> names;
    for (const auto& step : FRepository.GetQuickSteps())
        names.push_back(step.Name);
    // The two steps with sort order 10 are ordered by name without regard to case, which puts
    // "alpha" before "Beta".
    EXPECT_EQ(names, (std::vector<std::string> {"alpha", "Beta", "Mitte", "zuletzt"}));
}

// ---- Write lease -------------------------------------------------------------------------

TEST_F(AutomationRepositoryTest, EveryWriteTakesOneLeaseAndReadsTakeNone)
{
    const auto messages = AddMessages(1);
    const TCategory work = Category("Arbeit", 1);
    TMailRule rule;
    rule.Id = Core::NewEntityId();
    rule.Name = "r";
    const TQuickStep step {Core::NewEntityId(), "q", 0, qsaMove, mfkInbox, "", ""};
    // Taken after the messages are in place, so leases from the preparation do not count.
    const int64_t start = FStore.Writes();

    FRepository.GetCategories();
    FRepository.GetMessageCategories(messages[0]);
    FRepository.GetMessageCategoryTexts(messages);
    FRepository.GetRules();
    FRepository.GetQuickSteps();
    EXPECT_EQ(FStore.Writes(), start);

    FRepository.SaveCategory(work);
    FRepository.AssignToMessage(messages[0], work.Id);
    FRepository.RemoveFromMessage(messages[0], work.Id);
    FRepository.DeleteCategory(work.Id);
    FRepository.SaveRule(rule);
    FRepository.DeleteRule(rule.Id);
    FRepository.SaveQuickStep(step);
    FRepository.DeleteQuickStep(step.Id);
    // Eight calls and eight leases. A method that took a second lease, or wrote without one, would
    // change the sum.
    EXPECT_EQ(FStore.Writes(), start + 8);
    // No method leaves a transaction open; each statement commits on its own.
    EXPECT_FALSE(FStore.Connection().InTransaction());
}

TEST_F(AutomationRepositoryTest, TheLeaseIsHeldWhileEveryRowIsWritten)
{
    const auto messages = AddMessages(1);
    // Installed after the messages are added, so only what follows is recorded.
    FStore.InstallLeaseProbe({"categories", "message_categories", "mail_rules", "quick_steps"});
    TCategory work = Category("Arbeit", 1);
    TMailRule rule;
    rule.Id = Core::NewEntityId();
    rule.Name = "r";
    TQuickStep step {Core::NewEntityId(), "q", 0, qsaCategorize, mfkCustom, work.Id, ""};

    FRepository.SaveCategory(work);
    work.Color = 2;
    FRepository.SaveCategory(work);
    FRepository.AssignToMessage(messages[0], work.Id);
    FRepository.SaveQuickStep(step);
    // Saving the same id again takes the update path, so the probe sees updates as well as inserts
    // for this table.
    FRepository.SaveQuickStep(step);
    FRepository.SaveRule(rule);
    FRepository.SaveRule(rule);
    FRepository.RemoveFromMessage(messages[0], work.Id);
    // Assigned again so that the category deletion below still has an assignment to cascade to.
    // SQLite fires triggers for rows changed by foreign key actions too, so the probe covers them.
    FRepository.AssignToMessage(messages[0], work.Id);
    FRepository.DeleteCategory(work.Id); // cascades to the assignment and the quick step
    FRepository.DeleteRule(rule.Id);
    FRepository.DeleteQuickStep(step.Id);

    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM lease_probe WHERE active = 0"), 0);
    // The zero above would also hold for an empty probe table, so each table must have recorded at
    // least one row.
    for (const char* table : {"categories", "message_categories", "mail_rules", "quick_steps"})
        EXPECT_GT(FStore.Count(std::string("SELECT COUNT(*) FROM lease_probe WHERE table_name = '") + table + "'"), 0) << table;
}

}
