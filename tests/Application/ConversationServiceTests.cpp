// The conversation service over mocked repositories: ignore and its import check, the
// body reduction that clean-up compares, and clean-up itself (which messages go, which
// stay, the account boundary of a shared conversation id).

#include "Application/Conversations/ConversationService.h"
#include "Mocks/MockMailRepository.h"
#include "Mocks/MockOutlookFeatureRepository.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"

#include <gtest/gtest.h>

#include <map>

namespace Velmora::Application {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

// The ids have GUID form because the service refuses a conversation id that is not one. Each
// account has its own deleted folder, so a move into the wrong account shows up in the recorded
// target. Message ids in the tests are short names such as "m1", which the service accepts.
const std::string AccountA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string AccountB = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string Conversation = "cccccccc-0000-4000-8000-000000000003";
const std::string InboxA = "11111111-0000-4000-8000-00000000000a";
const std::string DeletedA = "22222222-0000-4000-8000-00000000000a";
const std::string DeletedB = "22222222-0000-4000-8000-00000000000b";

Domain::TMailFolder Folder(const std::string& AId, const std::string& AAccount, Domain::TMailFolderKind AKind)
{
    Domain::TMailFolder folder;
    folder.Id = AId;
    folder.AccountId = AAccount;
    folder.Kind = AKind;
    return folder;
}

// AMinute sets the age order: the minute is added to a fixed base in milliseconds, so minute 2 is
// 120000 ms after it and later than minute 1. The folder is InboxA even for a message of account
// B; tests that care about the folder change it afterwards.
Domain::TMailMessage Message(const std::string& AId, const std::string& AAccount, int AMinute, const std::string& ABodyText)
{
    Domain::TMailMessage m;
    m.Id = AId;
    m.AccountId = AAccount;
    m.FolderId = InboxA;
    m.ConversationId = Conversation;
    m.ReceivedUtc = Core::TDateTime::FromUnixMilliseconds(1700000000000LL + AMinute * 60000LL);
    m.BodyText = ABodyText;
    return m;
}

// A mail store of two accounts whose messages share one conversation id; moves are
// recorded as message id -> target folder.
class ConversationTest : public ::testing::Test {
protected:
    // NiceMock keeps calls without an expectation quiet, so tests state only the calls they care
    // about. The mocks are shared with the service, and the test can still read and adjust them
    // after the service was built.
    std::shared_ptr<NiceMock<Testing::MockMailRepository>> Mails = std::make_shared<NiceMock<Testing::MockMailRepository>>();
    std::shared_ptr<NiceMock<Testing::MockOutlookFeatureRepository>> Outlook =
        std::make_shared<NiceMock<Testing::MockOutlookFeatureRepository>>();
    // Read at the moment of the call, through the captured fixture, so a test can assign it after
    // SetUp and change it between calls.
    std::vector<Domain::TMailMessage> Conversation_;
    std::map<std::string, std::vector<Domain::TMailAttachment>> Attachments;
    // Only the record of a move; the stored messages keep their folder. A second move of the same
    // id overwrites the first, so the map shows the last target and not the number of moves.
    std::map<std::string, std::string> Moves;

    void SetUp() override
    {
        // Accounts without a default here, such as the "dddddddd" one used below, get gMock's
        // empty list and therefore have no deleted-items folder.
        ON_CALL(*Mails, GetFolders(AccountA))
            .WillByDefault(Return(std::vector {Folder(InboxA, AccountA, Domain::mfkInbox), Folder(DeletedA, AccountA, Domain::mfkDeleted)}));
        ON_CALL(*Mails, GetFolders(AccountB)).WillByDefault(Return(std::vector {Folder(DeletedB, AccountB, Domain::mfkDeleted)}));
        // Answers with the messages of both accounts, since the query knows only the conversation
        // id. Separating the accounts is left to the service.
        ON_CALL(*Mails, GetConversationMessages(Conversation)).WillByDefault([this](const Core::TEntityId&) { return Conversation_; });
        // Indexing the map adds an empty list for an unknown id, so a message without an entry
        // simply has no attachments.
        ON_CALL(*Mails, GetAttachments(_)).WillByDefault([this](const Core::TEntityId& AId) { return Attachments[AId]; });
        ON_CALL(*Mails, MoveMessage(_, _)).WillByDefault([this](const Core::TEntityId& AId, const Core::TEntityId& AFolder) {
            Moves[AId] = AFolder;
        });
    }

    // Builds a new service per call, so whatever carries over between two calls in a test lies in
    // the mocks and the fixture.
    TConversationService Service() { return TConversationService(Mails, Outlook); }
};

TEST_F(ConversationTest, MissingDependencyIsRefused)
{
    EXPECT_THROW(TConversationService(nullptr, Outlook), Core::EArgumentNilException);
    EXPECT_THROW(TConversationService(Mails, nullptr), Core::EArgumentNilException);
}

TEST_F(ConversationTest, IgnoreMarksAndMovesOnlyTheAccountsMessages)
{
    // The chosen message is m1 of account A. m2 shares its conversation but belongs to account B,
    // so it must be missing from Moves.
    Conversation_ = {Message("m1", AccountA, 1, "x"), Message("m2", AccountB, 2, "x"), Message("m3", AccountA, 3, "x")};
    Conversation_[2].FolderId = DeletedA;  // moved again although it lies there already
    // Without a Times clause exactly one call is expected: the mark is set once for the
    // conversation, not once per message.
    EXPECT_CALL(*Outlook, SetConversationIgnored(AccountA, Conversation, true));
    Service().IgnoreConversation(Conversation_[0]);
    EXPECT_EQ(Moves, (std::map<std::string, std::string> {{"m1", DeletedA}, {"m3", DeletedA}}));
}

TEST_F(ConversationTest, IgnoreErrors)
{
    Domain::TMailMessage noConversation = Message("m1", AccountA, 1, "x");
    noConversation.ConversationId = "not-a-guid";
    EXPECT_THROW(Service().IgnoreConversation(noConversation), Core::EArgumentException);

    Domain::TMailMessage noDeletedFolder = Message("m1", "dddddddd-0000-4000-8000-000000000004", 1, "x");
    // With no calls allowed, this shows that the folder is looked up before the mark is written. A
    // failed ignore thus leaves no conversation marked as ignored with its messages unmoved.
    EXPECT_CALL(*Outlook, SetConversationIgnored(_, _, _)).Times(0);
    try {
        Service().IgnoreConversation(noDeletedFolder);
        // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the message text is checked too.
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "The deleted-items folder was not found.");
    }
}

TEST_F(ConversationTest, IncomingMessageOfIgnoredConversation)
{
    ON_CALL(*Outlook, IsConversationIgnored(AccountA, Conversation)).WillByDefault(Return(true));
    Domain::TMailMessage incoming = Message("m9", AccountA, 9, "x");
    EXPECT_TRUE(Service().ApplyIgnoreToIncoming(incoming));
    // The call also updates the caller's own object, so an importer that goes on with it sees the
    // new folder. The second call below depends on this.
    EXPECT_EQ(incoming.FolderId, DeletedA);
    EXPECT_EQ(Moves, (std::map<std::string, std::string> {{"m9", DeletedA}}));

    // Already in Deleted Items: true, not moved again.
    Moves.clear();
    EXPECT_TRUE(Service().ApplyIgnoreToIncoming(incoming));
    EXPECT_TRUE(Moves.empty());

    // The other account does not ignore it.
    Domain::TMailMessage other = Message("m8", AccountB, 9, "x");
    // No default matches account B at this point, so the mock answers false.
    EXPECT_FALSE(Service().ApplyIgnoreToIncoming(other));

    // Ignored, but the account has no Deleted Items folder.
    ON_CALL(*Outlook, IsConversationIgnored(_, _)).WillByDefault(Return(true));
    // Here a missing folder gives false and no move, whereas IgnoreConversation throws for the
    // same account.
    Domain::TMailMessage orphan = Message("m7", "dddddddd-0000-4000-8000-000000000004", 9, "x");
    EXPECT_FALSE(Service().ApplyIgnoreToIncoming(orphan));
    EXPECT_TRUE(Moves.empty());
}

TEST(ConversationComparableBody, Reductions)
{
    // Own selects the mode: true keeps only what the sender wrote, false keeps most quoted text as
    // well. In the first row the plain text wins over the HTML; in the second the text is blank,
    // so the HTML is used, with tags turned into breaks and entities decoded. A quoted header cuts
    // off the rest of the text, while a line starting with > loses just itself, so "Reply", ">
    // quoted line", "more" becomes "reply more".
    struct TCase {
        const char* Text;
        const char* Html;
        bool Own;
        const char* Expected;
    } cases[] = {
        {"  Hello\n\n  World  ", "<p>ignored</p>", true, "hello world"},
        {" ", "<p>One&nbsp;&AMP;&lt;two&gt;</p><div>Three</div>", false, "one &<two> three"},
        {"", "<style>p{}</style><script>x()</script><b>Bold</b><br/>line", false, "bold line"},
        // A quote container and everything after it go in both modes.
        {"", "Mine<div class=\"gmail_quote\">Old text</div>tail", false, "mine"},
        {"", "Mine<blockquote type=\"cite\">Old</blockquote>after", false, "mine"},
        // A plain blockquote goes only for the own text.
        {"", "Mine<blockquote>Old</blockquote>after", true, "mine after"},
        {"", "Mine<blockquote>Old</blockquote>after", false, "mine old after"},
        // Quoted headers in several languages, quoted lines, separator lines.
        {"Thanks!\nVon: Anna\nBetreff: x\nold", "", true, "thanks!"},
        {"Merci\n  Envoyé : lundi\nold", "", true, "merci"},
        {"Reply\n> quoted line\nmore", "", true, "reply more"},
        {"Reply\n-----Original Message-----\n", "", true, "reply"},
        {"Reply\nFrom: Anna\nold", "", false, "reply from: anna old"},
        {"ÄRGER Groß", "", false, "ärger groß"},
    };
    for (const TCase& c : cases) {
        Domain::TMailMessage m;
        m.BodyText = c.Text;
        m.BodyHtml = c.Html;
        EXPECT_EQ(TConversationService::ComparableBody(m, c.Own), c.Expected) << c.Text << " | " << c.Html;
    }
}

// At 54 characters this is well above the 23 that CleanupEdgeCounts shows to be too short for
// removal. As a plain pointer it needs a std::string on one side before it can be joined with +.
constexpr const char* FirstText = "Can we meet on Tuesday at ten to go through the draft?";

TEST_F(ConversationTest, CleanupRemovesQuotedPredecessorsAndKeepsTheRest)
{
    // The older quote below the header is cut from m1's own text, leaving FirstText. The reply
    // contains that sentence in its full text, so m1 adds nothing and goes.
    Domain::TMailMessage first = Message("m1", AccountA, 1, std::string(FirstText) + "\n\nVon: Carl\nBetreff: Termin\nolder stuff");
    Domain::TMailMessage reply = Message("m2", AccountA, 2, std::string("Tuesday works.\n\nFrom: Anna\n") + FirstText);
    Domain::TMailMessage unrelated = Message("m3", AccountA, 3, "A message that nobody ever quotes later on.");
    // Repeats the reply's own text, "tuesday works.", yet m2 stays because 14 characters are too
    // few for removal. m3 is long enough but quoted nowhere, and m4 is the newest.
    Domain::TMailMessage last = Message("m4", AccountA, 4, "Tuesday works.\n> quoted line");
    Conversation_ = {last, unrelated, reply, first};  // the repository's order does not matter
    TConversationCleanupResult result = Service().CleanupConversation(first);
    EXPECT_EQ(result.ExaminedCount, 4);
    EXPECT_EQ(result.RemovedCount, 1);
    EXPECT_EQ(result.PreservedCount, 3);
    EXPECT_EQ(Moves, (std::map<std::string, std::string> {{"m1", DeletedA}}));
}

TEST_F(ConversationTest, CleanupKeepsMessagesThatMayNotBeRemoved)
{
    // Contains the first message word for word, so the first row is removed and each later row
    // changes one thing about an otherwise removable message.
    const std::string quoting = std::string("Sure.\n") + FirstText;
    struct TCase {
        const char* Name;
        void (*Change)(Domain::TMailMessage&);
        std::vector<Domain::TMailAttachment> Attachments;
        bool Removed;
    } cases[] = {
        {"plain", [](Domain::TMailMessage&) {}, {}, true},
        {"flagged", [](Domain::TMailMessage& m) { m.IsFlagged = true; }, {}, false},
        {"reminder", [](Domain::TMailMessage& m) { m.HasReminder = true; }, {}, false},
        {"high priority", [](Domain::TMailMessage& m) { m.Priority = Domain::mpHigh; }, {}, false},
        {"regular attachment", [](Domain::TMailMessage& m) { m.HasAttachments = true; }, {Domain::TMailAttachment {}}, false},
        {"inline pictures only", [](Domain::TMailMessage& m) { m.HasAttachments = true; }, {Domain::TMailAttachment {}}, true},
    };
    // The flag is set here by index, so this must stay the "inline pictures only" row; a row
    // inserted above it would shift the number. It differs from the row before only in this flag,
    // which decides between kept and removed.
    cases[5].Attachments[0].IsInline = true;
    for (const TCase& c : cases) {
        // The rows share one fixture, so the moves of the previous row have to be cleared or
        // Moves.count would see them.
        Moves.clear();
        Domain::TMailMessage first = Message("m1", AccountA, 1, FirstText);
        // Must run before the message is copied into Conversation_, since the service reads the
        // copy from there.
        c.Change(first);
        Attachments["m1"] = c.Attachments;
        Conversation_ = {first, Message("m2", AccountA, 2, quoting)};
        TConversationCleanupResult result = Service().CleanupConversation(first);
        EXPECT_EQ(result.RemovedCount, c.Removed ? 1 : 0) << c.Name;
        // Two messages are examined in each row, so what is not removed has to be counted as
        // preserved.
        EXPECT_EQ(result.RemovedCount + result.PreservedCount, 2) << c.Name;
        EXPECT_EQ(Moves.count("m1"), c.Removed ? 1u : 0u) << c.Name;
    }
}

TEST_F(ConversationTest, CleanupEdgeCounts)
{
    // 23 characters after reduction: never removed, even when repeated word for word.
    const std::string short23 = "abcdefghij klmnopqrst u";
    ASSERT_EQ(short23.size(), 23u);
    // The second message does contain the first, so only the length can be what saves it.
    Conversation_ = {Message("m1", AccountA, 1, short23), Message("m2", AccountA, 2, short23 + " and more")};
    TConversationCleanupResult result = Service().CleanupConversation(Conversation_[0]);
    EXPECT_EQ(result.RemovedCount, 0);
    EXPECT_EQ(result.PreservedCount, 2);

    // A single message has no later one that could quote it, so it is examined and preserved.
    Conversation_ = {Message("m1", AccountA, 1, FirstText)};
    result = Service().CleanupConversation(Conversation_[0]);
    EXPECT_EQ(result.ExaminedCount, 1);
    EXPECT_EQ(result.PreservedCount, 1);

    Conversation_.clear();
    // The selected message is not added to the result on its own: if the repository returns
    // nothing, all three counts stay 0.
    result = Service().CleanupConversation(Message("m1", AccountA, 1, FirstText));
    EXPECT_EQ(result.ExaminedCount + result.RemovedCount + result.PreservedCount, 0);
    EXPECT_TRUE(Moves.empty());

    Domain::TMailMessage noConversation = Message("m1", "dddddddd-0000-4000-8000-000000000004", 1, "x");
    noConversation.ConversationId.clear();
    EXPECT_EQ(Service().CleanupConversation(noConversation).ExaminedCount, 0);  // before the folder check
    noConversation.ConversationId = Conversation;
    // With a conversation id set, the missing folder is an error even though the repository still
    // returns no messages, so there is nothing to move.
    EXPECT_THROW(Service().CleanupConversation(noConversation), Core::EInvalidOperation);
}

TEST_F(ConversationTest, CleanupOrdersEqualTimesById)
{
    // Same received time: "M1" sorts before "m2" ignoring case, so m2 is the newest and M1,
    // quoted by it, is removed in whatever order the repository gives them.
    for (bool reversed : {false, true}) {
        Moves.clear();
        Domain::TMailMessage older = Message("M1", AccountA, 5, FirstText);
        // The quote works in one direction only: m2 contains M1's text but not the reverse.
        // Ranking M1 as the newer one would remove nothing.
        Domain::TMailMessage newer = Message("m2", AccountA, 5, std::string("Yes.\n") + FirstText);
        Conversation_ = reversed ? std::vector {newer, older} : std::vector {older, newer};
        EXPECT_EQ(Service().CleanupConversation(older).RemovedCount, 1);
        EXPECT_EQ(Moves, (std::map<std::string, std::string> {{"M1", DeletedA}}));
    }
}

TEST_F(ConversationTest, CleanupTouchesOnlyTheSelectedAccount)
{
    // Account B's messages carry the same conversation id. B's older message is quoted by
    // A's reply and A's older one by B's newest: neither may move, nor count, nor decide.
    Domain::TMailMessage aOld = Message("a1", AccountA, 1, FirstText);
    Domain::TMailMessage bOld = Message("b1", AccountB, 2, "Account B writes something long enough to be removable.");
    // Contains b1's whole text and is later than it, so b1 would be removable if the accounts were
    // mixed. b2 does the same for a1.
    Domain::TMailMessage aNew = Message("a2", AccountA, 3, "Reply of A. Account B writes something long enough to be removable.");
    Domain::TMailMessage bNew = Message("b2", AccountB, 4, std::string("B quotes A: ") + FirstText);
    Conversation_ = {aOld, bOld, aNew, bNew};
    TConversationCleanupResult result = Service().CleanupConversation(aOld);
    // Only a1 and a2 count. Within account A, a2 does not repeat a1's text, so both are preserved.
    EXPECT_EQ(result.ExaminedCount, 2);
    EXPECT_EQ(result.RemovedCount, 0);
    EXPECT_EQ(result.PreservedCount, 2);
    EXPECT_TRUE(Moves.empty());
}

}
}
