// The client-side rule engine over mocked repositories: conditions, the order and
// stopping of rules, what is written at the end, category assignments and folder errors.

#include "Application/Rules/RuleEngine.h"
#include "Mocks/MockCategoryRepository.h"
#include "Mocks/MockMailRepository.h"
#include "Mocks/MockRuleRepository.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"

#include <gtest/gtest.h>

namespace Velmora::Application {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::StrictMock;

// Builds a rule with a fresh id and leaves IsEnabled at its default, so a test that wants a
// disabled rule must clear that field itself.
Domain::TMailRule Rule(Domain::TRuleConditionKind ACondition, const std::string& AValue, Domain::TRuleActionKind AAction,
    const std::string& AActionValue = {}, bool AStop = false)
{
    Domain::TMailRule rule;
    rule.Id = Core::NewEntityId();
    rule.ConditionKind = ACondition;
    rule.ConditionValue = AValue;
    rule.ActionKind = AAction;
    rule.ActionValue = AActionValue;
    rule.StopProcessing = AStop;
    return rule;
}

TEST(RuleConditions, EachConditionOnItsFields)
{
    // Read state, flag and attachments are left at their defaults on purpose: the unread, flagged
    // and attachment rows below rest on a new message being unread, unflagged and without
    // attachments.
    Domain::TMailMessage m;
    m.FromAddress = "anna@contoso.test";
    m.FromName = "Anna Größer";
    m.Subject = "Quartalsbericht";
    m.ToAddresses = "bob@contoso.test";
    m.CcAddresses = "carl@contoso.test";
    m.BccAddresses = "hidden@contoso.test";
    m.BodyHtml = "<a href=\"https://tracker.test\">x</a>";
    m.Priority = Domain::mpHigh;
    m.MeetingKind = Domain::mmkRequest;
    // One row per check. The last row casts 99 to a kind that is no named condition and expects
    // false, so an unknown condition must not let its rule act on every message.
    struct TCase {
        Domain::TRuleConditionKind Kind;
        const char* Value;
        bool Expected;
    } cases[] = {
        {Domain::rckAlways, "", true},
        {Domain::rckFromContains, "größer", true},  // the display name, case ignored beyond ASCII
        {Domain::rckFromContains, "ANNA@", true},
        {Domain::rckFromContains, "", false},  // an empty value matches nothing
        {Domain::rckSubjectContains, "bericht", true},
        {Domain::rckRecipientContains, "carl", true},
        {Domain::rckRecipientContains, "hidden", false},  // Bcc is not searched
        {Domain::rckBodyContains, "tracker.test", true},  // inside a tag's attribute
        {Domain::rckHasAttachments, "", false},
        {Domain::rckNoAttachments, "", true},
        {Domain::rckUnread, "", true},
        {Domain::rckFlagged, "", false},
        {Domain::rckHighPriority, "", true},
        {Domain::rckMeetingRequest, "", true},
        {static_cast<Domain::TRuleConditionKind>(99), "", false},
    };
    // Matches looks at the condition only, so the action passed here is a filler. The kind and
    // value are streamed into the failure text because all rows share this one line.
    for (const auto& c : cases)
        EXPECT_EQ(TMailRuleEngine::Matches(Rule(c.Kind, c.Value, Domain::rakFlag), m), c.Expected) << c.Kind << " " << c.Value;
}

// Shared setup for the engine tests. The mocks answer from RuleList and Folders, and
// ProcessMessage changes Message in place, so a test that runs the engine twice has to reset what
// the first run changed.
class RuleEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Message.Id = Core::NewEntityId();
        Message.AccountId = Core::NewEntityId();
        Message.FolderId = "inbox-id";
        Message.Subject = "Rechnung";
        // The lambda reads RuleList at the time of the call. A fixed return value would capture
        // the list while it is still empty, and rules assigned later in a test would never reach
        // the engine.
        ON_CALL(*Rules, GetRules()).WillByDefault([this] { return RuleList; });
        ON_CALL(*Mails, GetFolders(_)).WillByDefault([this](const Core::TEntityId&) { return Folders; });
        // The first entry names std::pair so that the list's element type can be deduced; the
        // others convert to it. Only these four kinds exist in the account, which the test for a
        // missing target kind depends on.
        for (auto [kind, id] : {std::pair {Domain::mfkInbox, "inbox-id"}, {Domain::mfkArchive, "archive-id"}, {Domain::mfkJunk, "junk-id"},
                 {Domain::mfkDeleted, "deleted-id"}}) {
            Domain::TMailFolder folder;
            folder.Id = id;
            folder.Kind = kind;
            Folders.push_back(folder);
        }
    }
    TMailRuleEngine Engine() { return TMailRuleEngine(Rules, Categories, Mails); }

    std::shared_ptr<NiceMock<Testing::MockRuleRepository>> Rules = std::make_shared<NiceMock<Testing::MockRuleRepository>>();
    // Strict, unlike the other two mocks: a call to the category repository that no test expects
    // is a failure. Tests without category rules thereby also check that categories are left
    // alone.
    std::shared_ptr<StrictMock<Testing::MockCategoryRepository>> Categories = std::make_shared<StrictMock<Testing::MockCategoryRepository>>();
    std::shared_ptr<NiceMock<Testing::MockMailRepository>> Mails = std::make_shared<NiceMock<Testing::MockMailRepository>>();
    std::vector<Domain::TMailRule> RuleList;
    std::vector<Domain::TMailFolder> Folders;
    Domain::TMailMessage Message;
};

TEST_F(RuleEngineTest, MissingDependenciesAreRefused)
{
    // One argument is null at a time while the other two are valid, so leaving out a single check
    // in the constructor shows up.
    EXPECT_THROW(TMailRuleEngine(nullptr, Categories, Mails), Core::EArgumentNilException);
    EXPECT_THROW(TMailRuleEngine(Rules, nullptr, Mails), Core::EArgumentNilException);
    EXPECT_THROW(TMailRuleEngine(Rules, Categories, nullptr), Core::EArgumentNilException);
}

TEST_F(RuleEngineTest, NothingIsWrittenWithoutAChange)
{
    // The mail mock is a nice one and would let stray writes pass silently, so their absence has
    // to be demanded explicitly.
    EXPECT_CALL(*Mails, SetReadState(_, _)).Times(0);
    EXPECT_CALL(*Mails, SetFlagState(_, _)).Times(0);
    EXPECT_CALL(*Mails, MoveMessage(_, _)).Times(0);
    Engine().ProcessMessage(Message);  // no rules
    // Read then unread, flag then clear: nothing changed in the end.
    RuleList = {Rule(Domain::rckAlways, "", Domain::rakMarkRead), Rule(Domain::rckAlways, "", Domain::rakFlag),
        Rule(Domain::rckAlways, "", Domain::rakMarkUnread), Rule(Domain::rckAlways, "", Domain::rakClearFlag)};
    Engine().ProcessMessage(Message);
}

TEST_F(RuleEngineTest, LaterRulesSeeEarlierEffectsAndOnlyTheLastMoveIsMade)
{
    // If this rule were not skipped it would do visible harm twice: it would choose the deleted
    // folder, and its stop flag would keep all the following rules from running.
    Domain::TMailRule disabledStop = Rule(Domain::rckAlways, "", Domain::rakDelete, "", true);
    disabledStop.IsEnabled = false;
    // Trace: the message becomes read, so the unread rule fails and no flag is set. Archive is
    // chosen, then replaced by junk, whose stop flag keeps the final delete rule from running.
    RuleList = {disabledStop, Rule(Domain::rckAlways, "", Domain::rakMarkRead), Rule(Domain::rckUnread, "", Domain::rakFlag),
        Rule(Domain::rckSubjectContains, "rechnung", Domain::rakArchive), Rule(Domain::rckSubjectContains, "RECHNUNG", Domain::rakJunk, "", true),
        Rule(Domain::rckAlways, "", Domain::rakDelete)};
    ::testing::InSequence order;
    // The sequence object above makes order count: the read state is written before the move. Each
    // expectation also means exactly one call, so an extra move to the archive folder would fail.
    EXPECT_CALL(*Mails, SetReadState(Message.Id, true));
    EXPECT_CALL(*Mails, MoveMessage(Message.Id, Core::TEntityId("junk-id")));
    Engine().ProcessMessage(Message);
    EXPECT_EQ(Message.FolderId, "junk-id");
    EXPECT_TRUE(Message.IsRead);
    EXPECT_FALSE(Message.IsFlagged);  // the unread rule no longer matched
}

TEST_F(RuleEngineTest, MoveTargetsByKindNumber)
{
    // A number moves to the first folder of that kind; a damaged target moves nowhere and
    // the rules after it still run.
    RuleList = {Rule(Domain::rckAlways, "", Domain::rakMoveToFolder, " 6 "), Rule(Domain::rckAlways, "", Domain::rakMoveToFolder, "Archiv"),
        Rule(Domain::rckAlways, "", Domain::rakFlag)};
    EXPECT_CALL(*Mails, MoveMessage(Message.Id, Core::TEntityId("archive-id")));
    EXPECT_CALL(*Mails, SetFlagState(Message.Id, true));
    Engine().ProcessMessage(Message);
    // Pins the number that the text " 6 " above relies on. If the enumeration were renumbered,
    // this line would point to the cause.
    ASSERT_EQ(static_cast<int>(Domain::mfkArchive), 6);

    // A kind the account lacks: the error, and none of the other changes is written.
    Message.FolderId = "inbox-id";
    // The first run flagged the message and moved it in memory, so both fields go back to their
    // starting values before the second run.
    Message.IsFlagged = false;
    RuleList = {Rule(Domain::rckAlways, "", Domain::rakMarkRead), Rule(Domain::rckAlways, "", Domain::rakMoveToFolder, "0")};
    EXPECT_CALL(*Mails, SetReadState(_, _)).Times(0);
    try {
        Engine().ProcessMessage(Message);
        // Records the failure without leaving the test, so the check after the handler still runs.
        ADD_FAILURE() << "no error";
    } catch (const Core::EInvalidOperation& AError) {
        EXPECT_STREQ(AError.what(), "Der Zielordner 0 wurde nicht gefunden.");
    }
    // The mark-read rule ran before the failing move, yet the caller's message is still unread:
    // changed state reaches it only when the whole run succeeds.
    EXPECT_FALSE(Message.IsRead);
}

TEST_F(RuleEngineTest, CategoriesAreAssignedAtOnceAndInvalidIdsSkipped)
{
    const std::string category = Core::NewEntityId();
    // The last rule asks for kind 99, which no folder has, so the run ends with an error after the
    // valid category was assigned.
    RuleList = {Rule(Domain::rckAlways, "", Domain::rakAssignCategory, ""), Rule(Domain::rckAlways, "", Domain::rakAssignCategory, "kein-id"),
        Rule(Domain::rckAlways, "", Domain::rakAssignCategory, category), Rule(Domain::rckAlways, "", Domain::rakMoveToFolder, "99")};
    Domain::TCategory a, b;
    a.Name = "Arbeit";
    b.Name = "Büro";
    // Assignment happens while the rules run, unlike read state, flag and move, which wait for the
    // end. The strict mock rejects a call with an id that should have been skipped.
    EXPECT_CALL(*Categories, AssignToMessage(Message.Id, category));
    EXPECT_CALL(*Categories, GetMessageCategories(Message.Id)).WillOnce(::testing::Return(std::vector<Domain::TCategory> {a, b}));
    // The text comes from the names the repository returns after the assignment, joined with a
    // semicolon, and not from the rule, which knows only the id.
    EXPECT_CALL(*Mails, SetCategories(Message.Id, "Arbeit;Büro"));
    // The later failing move leaves the assignment written.
    EXPECT_THROW(Engine().ProcessMessage(Message), Core::EInvalidOperation);
}

}
}
