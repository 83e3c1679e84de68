// The message list over the inboxes of two accounts, merged from two mailbox files,
// against the same messages in one file, where a single page query orders them. The
// senders, subjects, recipients and category names are chosen so that the stored form
// (placeholders for non-ASCII characters) orders differently from the decoded text,
// with equal keys that only the id tie-break separates, at every page boundary.

#include "Infrastructure/Mailbox/MailboxPageMerge.h"
#include "Infrastructure/Mailbox/RoutedRepositories.h"

#include "MailboxTestProfile.h"

#include "Core/Exceptions.h"
#include "Domain/MessageSorting.h"
#include "Infrastructure/Mail/MailRepository.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::MailboxTesting;
using Domain::TMailMessageSortField;

namespace {

// A row of the sender table. An empty Name is allowed and makes the store sort by the address
// instead.
struct TSender {
    const char* Name;
    const char* Address;
};

// Blank and case variants, non-ASCII letters (stored as UTF-8, above "z" under NOCASE),
// names only SQL's TRIM leaves alone, and senders without a name.
const TSender Senders[] = {
    { "Zoe", "zoe@example.com" },
    { "zoe", "zoe2@example.com" },
    { "Ärger", "aerger@example.com" },
    { "ärger", "aerger2@example.com" },
    { "Émile", "emile@example.com" },
    { "Øystein", "oystein@example.com" },
    { "Anna", "anna@example.com" },
    { " Anna", "anna2@example.com" },
    { "Anna ", "anna3@example.com" },
    { "", "zed@example.com" },
    { "", "Ölaf@example.com" },
    { "Иван", "ivan@example.com" },
    { "张伟", "wei@example.com" },
    { "\tTab", "tab@example.com" },
    { "Zoë", "zoe3@example.com" },
    { "ZOE", "zoe4@example.com" },
    { "_under", "under@example.com" },
    { "Ä", "ae@example.com" },
    { "Äa", "aea@example.com" },
    { "Ab", "ab@example.com" },
    { "Zoe", "zoe5@example.com" },
    { "b", "b@example.com" },
};

// Twelve entries for 60 messages, so each subject occurs five times. They include an empty one,
// one with leading blanks, and pairs that differ in case alone.
const char* const Subjects[] = { "Angebot", "Änderung", "angebot", "Zahlung", "Übersicht", "über", "Re: Zahlung",
    "zahlung", "Обзор", "", "  Angebot", "Ärger" };

// Two entries differ only in the case of the first letter, and two begin with a non-ASCII letter,
// one of them behind a quotation mark.
const char* const Recipients[] = { "bob@example.com", "Ärzte <aerzte@example.com>", "zora@example.com",
    "\"Öffentlich\" <oeff@example.com>", "Bob@example.com" };

// The page tests use numbers that follow from this: 60 rows in all, a page from 25 to 49 that
// needs rows of both inboxes, and 5 rows left in one inbox after offset 25.
constexpr int MessagesPerAccount = 30;

// Writes the same accounts, folders, categories and messages, under the same ids, into the two
// mailbox files and into one reference file. Since the ids agree, a routed page can be compared
// with a reference page directly by its list of ids.
class MailboxPageMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        A = P.AddAccount("alpha");
        B = P.AddAccount("beta");
        InboxA = P.FolderOfKind(A, Domain::mfkInbox);
        InboxB = P.FolderOfKind(B, Domain::mfkInbox);

        // The reference: one plain file holding both accounts.
        Reference.Open(P.Temp / "reference.db", true, vwpInteractive, "");
        auto refAccounts = TSqliteAccountRepository::Create(&Reference.Connection());
        RefMail = TSqliteMailRepository::Create(&Reference.Connection());
        RefCategories = TSqliteAutomationRepository::Create(&Reference.Connection());
        // Accounts and folders are copied before any message is saved, because messages refer to
        // both by id.
        for (const auto& account : C().Accounts->GetAccounts()) {
            Domain::TMailAccountSettings settings;
            ASSERT_TRUE(C().Accounts->TryGetSettings(account.Id, settings));
            refAccounts->SaveAccount(account, settings);
            for (const auto& folder : C().Mail->GetFolders(account.Id))
                RefMail->SaveFolder(folder);
        }

        // Shared by both sides, so the category ids assigned below mean the same thing in each
        // file.
        const Domain::TCategory categories[] = {
            { Core::NewEntityId(), "Ärger", 0xFFFF0000u, "" },
            { Core::NewEntityId(), "Zukunft", 0xFF00FF00u, "" },
            { Core::NewEntityId(), "büro", 0xFF0000FFu, "" },
        };
        for (const auto& category : categories) {
            C().Categories->SaveCategory(category);
            RefCategories->SaveCategory(category);
        }

        // Runs on over both accounts, 0 to 29 in alpha and 30 to 59 in beta. The cycles below thus
        // continue from one file into the other, and equal sort keys meet across the files as well
        // as within one.
        int n = 0;
        for (const auto& [account, folder] : { std::pair { A, InboxA }, std::pair { B, InboxB } }) {
            for (int i = 0; i < MessagesPerAccount; ++i, ++n) {
                Domain::TMailMessage m = P.NewMessage(account, folder);
                // 7 has no common factor with the 22 senders, so the steps reach each of them
                // before repeating: n = 0 takes entry 0, n = 1 entry 7, n = 4 entry 6, and n = 22
                // entry 0 again. With 30 messages, each account has all senders.
                const TSender& sender = Senders[(n * 7) % std::size(Senders)];
                m.FromName = sender.Name;
                m.FromAddress = sender.Address;
                m.Subject = Subjects[n % std::size(Subjects)];
                m.ToAddresses = Recipients[(n * 3) % std::size(Recipients)];
                // Dates collide in groups; every fourth message has only a sent date.
                const auto date = Core::TDateTime::Encode(2026, 3, 1 + n % 6, 9, 30);
                // Sixty messages over six dates make ten per date, so sorting by date leaves much
                // to the tie-break.
                m.ReceivedUtc = n % 4 == 0 ? Core::TDateTime() : date;
                m.SentUtc = date;
                // Five body lengths with 0 to 1200 filler characters. The ending differs as well:
                // "Grüße" takes seven bytes in UTF-8 and "Gruss" five.
                m.BodyText = std::string(static_cast<size_t>(n % 5) * 300, 'x') + (n % 2 ? "Grüße" : "Gruss");
                m.BodyKind = n % 3 == 0 ? Domain::mbkHtml : Domain::mbkPlainText;
                m.HasAttachments = n % 2 == 0;
                m.Priority = static_cast<Domain::TMailPriority>(n % 3);
                m.IsRead = n % 3 == 1;
                // One message object is saved to both sides, so any difference in order comes from
                // reading and merging, not from the data.
                C().Mail->SaveMessage(m);
                RefMail->SaveMessage(m);
                // Messages with n % 4 == 3 are skipped here, which leaves some without any
                // category to sort by.
                if (n % 4 != 3) {
                    const auto& category = categories[n % 3];
                    C().Categories->AssignToMessage(m.Id, category.Id);
                    RefCategories->AssignToMessage(m.Id, category.Id);
                }
                // A second category for each fifth message; (n + 1) % 3 is never n % 3, so it is
                // not the same one again. For n = 15, which the step above skipped, it is the sole
                // category.
                if (n % 5 == 0) {
                    C().Categories->AssignToMessage(m.Id, categories[(n + 1) % 3].Id);
                    RefCategories->AssignToMessage(m.Id, categories[(n + 1) % 3].Id);
                }
            }
        }
    }

    // The repositories were made on the connection of Reference, so they are released before it
    // closes.
    void TearDown() override
    {
        RefCategories.reset();
        RefMail.reset();
        Reference.Close();
    }

    TMailboxContext& C() { return P.Context(); }

    // Reduces a page to its ids in order. A failed comparison then prints ids and not whole
    // messages.
    static std::vector<Core::TEntityId> Ids(const std::vector<Domain::TMailMessage>& AMessages)
    {
        std::vector<Core::TEntityId> ids;
        for (const auto& m : AMessages)
            ids.push_back(m.Id);
        return ids;
    }

    // Asks through the routed repository, which has to merge the two files. The -1 says that no
    // total is known beforehand, and ATotal receives the one found.
    std::vector<Domain::TMailMessage> RoutedPage(int32_t AOffset, int32_t APageSize, TMailMessageSortField AField,
        bool ADescending, int32_t& ATotal, const std::string& ASearch = "", bool AUnreadOnly = false,
        bool AProgressive = false)
    {
        return C().Mail->GetMessageSummaryPageForFolders({ InboxA, InboxB }, ASearch, AOffset, APageSize, ATotal,
            AUnreadOnly, AField, ADescending, -1, AProgressive);
    }
    // The same request to the single file, where one query orders all rows. It never counts
    // progressively, so its total is the full one.
    std::vector<Domain::TMailMessage> ReferencePage(int32_t AOffset, int32_t APageSize, TMailMessageSortField AField,
        bool ADescending, int32_t& ATotal, const std::string& ASearch = "", bool AUnreadOnly = false)
    {
        return RefMail->GetMessageSummaryPageForFolders({ InboxA, InboxB }, ASearch, AOffset, APageSize, ATotal,
            AUnreadOnly, AField, ADescending, -1, false);
    }

    // Declared before Reference and so destroyed after it: the reference file lies in the
    // profile's temporary folder.
    TMailboxTestProfile P;
    Core::TEntityId A, B, InboxA, InboxB;
    TVelmoraDatabase Reference;
    std::shared_ptr<TSqliteMailRepository> RefMail;
    std::shared_ptr<TSqliteAutomationRepository> RefCategories;
};

// EveryPageEqualsTheSingleFilePage runs over this list, so a sort field missing here is not
// compared page by page.
const TMailMessageSortField AllFields[] = { Domain::mmsReceived, Domain::mmsSender, Domain::mmsRecipient,
    Domain::mmsSubject, Domain::mmsSize, Domain::mmsCategory, Domain::mmsMessageType, Domain::mmsAttachments,
    Domain::mmsAccount, Domain::mmsPriority };

}

// The test data does expose the fault: ordering the records read by their texts gives
// another order than the store's page query (for the sender, whose key the store trims
// and takes from the address when the name is blank).
TEST_F(MailboxPageMergeTest, DecodedTextsOrderDifferentlyFromTheStore)
{
    // A page size of 1000 is far above the 60 rows, so one page holds them all.
    int32_t total = 0;
    auto reference = ReferencePage(0, 1000, Domain::mmsSender, false, total);
    ASSERT_EQ(total, 2 * MessagesPerAccount);
    // If both orders were equal, a merge that compared decoded texts would pass the tests below
    // unnoticed. This test fails as soon as a change to the sender table takes that difference
    // away.
    auto decoded = reference;
    Domain::SortMailMessages(decoded, Domain::mmsSender, false);
    EXPECT_NE(Ids(decoded), Ids(reference));
}

TEST_F(MailboxPageMergeTest, EveryPageEqualsTheSingleFilePage)
{
    for (TMailMessageSortField field : AllFields) {
        for (bool descending : { false, true }) {
            int32_t referenceTotal = 0;
            // The whole order is read once, and each expected page is then cut out of it.
            const auto all = Ids(ReferencePage(0, 1000, field, descending, referenceTotal));
            // Neither size divides 60, so the last filled page is a short one: 4 rows from offset
            // 56, or 10 rows from offset 50.
            for (int32_t pageSize : { 7, 25 }) {
                std::vector<Core::TEntityId> joined;
                // Goes one page past the end. With size 25 the offsets are 0, 25, 50 and 75, and
                // the last must give no rows but still the right total.
                for (int32_t offset = 0; offset < referenceTotal + pageSize; offset += pageSize) {
                    // Starts at a value that no count can have, so a total left unset is noticed.
                    int32_t total = -1;
                    const auto page = Ids(RoutedPage(offset, pageSize, field, descending, total));
                    EXPECT_EQ(total, referenceTotal);
                    // Both ends are limited to the number of rows, which keeps the iterators
                    // inside the list. At offset 75 both become 60 and the expected page is empty.
                    const auto first = all.begin() + std::min<int32_t>(offset, referenceTotal);
                    const auto last = all.begin() + std::min<int32_t>(offset + pageSize, referenceTotal);
                    ASSERT_EQ(page, std::vector<Core::TEntityId>(first, last))
                        << "field " << field << (descending ? " desc" : " asc") << " offset " << offset << " size "
                        << pageSize;
                    joined.insert(joined.end(), page.begin(), page.end());
                }
                EXPECT_EQ(joined, all) << "no row skipped or repeated";
            }
        }
    }
}

TEST_F(MailboxPageMergeTest, FiltersAndProgressiveCountMergeTheSameWay)
{
    for (TMailMessageSortField field : { Domain::mmsSender, Domain::mmsSubject }) {
        int32_t referenceTotal = 0;
        // Messages with n % 3 == 1 are read, which leaves 40 of the 60 for this filter.
        const auto unread = Ids(ReferencePage(0, 1000, field, true, referenceTotal, "", true));
        for (int32_t offset : { 0, 5, 10 }) {
            int32_t total = 0;
            const auto page = Ids(RoutedPage(offset, 5, field, true, total, "", true));
            EXPECT_EQ(total, referenceTotal);
            const auto first = unread.begin() + std::min<int32_t>(offset, referenceTotal);
            const auto last = unread.begin() + std::min<int32_t>(offset + 5, referenceTotal);
            EXPECT_EQ(page, std::vector<Core::TEntityId>(first, last)) << "unread, offset " << offset;
        }

        const auto found = Ids(ReferencePage(0, 1000, field, false, referenceTotal, "Zahlung"));
        // Makes sure that the search has something to merge. Subject entries 3 and 6 contain the
        // word in this spelling and occur five times each.
        ASSERT_GT(referenceTotal, 3);
        int32_t total = 0;
        EXPECT_EQ(Ids(RoutedPage(0, 1000, field, false, total, "Zahlung")), found);
        EXPECT_EQ(total, referenceTotal);

        // Progressive counting: each store reports its own rows plus one when it has
        // more, and the merged rows stay the same.
        const auto all = Ids(ReferencePage(0, 1000, field, false, referenceTotal));
        // Rows 25 to 49 may in principle all come from one store, so each store has to be asked
        // for its first 50 and the offset can be applied only after merging.
        const auto page = Ids(RoutedPage(25, 25, field, false, total, "", false, true));
        EXPECT_EQ(page, std::vector<Core::TEntityId>(all.begin() + 25, all.begin() + 50));
        EXPECT_EQ(total, 60) << "each store returned all its 30 rows from 50 asked, without a further one";
    }
}

TEST_F(MailboxPageMergeTest, TwoInboxesOfThirtyAtOffsetTwentyFive)
{
    int32_t referenceTotal = 0;
    const auto all = Ids(ReferencePage(0, 1000, Domain::mmsReceived, true, referenceTotal));
    int32_t total = 0;
    const auto page = Ids(RoutedPage(25, 25, Domain::mmsReceived, true, total));
    EXPECT_EQ(total, 60);
    EXPECT_EQ(page, std::vector<Core::TEntityId>(all.begin() + 25, all.begin() + 50));
    // Row 59 is the last one, so offset 60 is the first empty page; the total must stay 60 all the
    // same.
    EXPECT_TRUE(RoutedPage(60, 25, Domain::mmsReceived, true, total).empty());
    EXPECT_EQ(total, 60);
}

TEST_F(MailboxPageMergeTest, OneFolderGoesToItsStoreUnchanged)
{
    int32_t routedTotal = 0, storeTotal = 0;
    // The 99 is handed in as the known total although the inbox holds 30 messages, so a fresh
    // count would show up in the result.
    const auto routed = C().Mail->GetMessageSummaryPageForFolders(
        { InboxB }, "", 25, 25, routedTotal, false, Domain::mmsSender, false, 99, false);
    const auto direct = C().Stores->StoreForAccount(B, false).MailRepository()->GetMessageSummaryPageForFolders(
        { InboxB }, "", 25, 25, storeTotal, false, Domain::mmsSender, false, 99, false);
    EXPECT_EQ(Ids(routed), Ids(direct));
    // 30 messages less the 25 skipped.
    EXPECT_EQ(routed.size(), 5u);
    EXPECT_EQ(routedTotal, 99) << "the known total is passed on";
    // Reading a page also records which account its messages belong to, so a later lookup by
    // message id can go straight to the right store.
    EXPECT_EQ(C().Stores->CachedAccount(mrcMessage, routed.at(0).Id), B);
}

TEST_F(MailboxPageMergeTest, BadArgumentsAndUnknownFolders)
{
    int32_t total = -1;
    // Well-formed ids that belong to no store are no error: the page is empty and the total is set
    // from -1 to 0.
    EXPECT_TRUE(C().Mail->GetMessageSummaryPageForFolders({ Core::NewEntityId(), Core::NewEntityId() }, "", 0, 25,
                          total, false, Domain::mmsReceived, true, -1, false)
                    .empty());
    EXPECT_EQ(total, 0);
    // Caught by hand because the message text is checked too. One malformed id is enough to refuse
    // the call, even beside a valid folder.
    try {
        C().Mail->GetMessageSummaryPageForFolders(
            { InboxA, "kein-guid" }, "", 0, 25, total, false, Domain::mmsReceived, true, -1, false);
        ADD_FAILURE() << "nothing raised";
    } catch (const Core::EArgumentException& error) {
        EXPECT_STREQ(error.what(), "AFolderIds contains an invalid id.");
    }
    // The offset may be 0 but not negative, while the page size must be at least 1.
    EXPECT_THROW(RoutedPage(-1, 25, Domain::mmsReceived, true, total), Core::EArgumentOutOfRangeException);
    EXPECT_THROW(RoutedPage(0, 0, Domain::mmsReceived, true, total), Core::EArgumentOutOfRangeException);
    EXPECT_TRUE(C().Mail->GetMessageSummaryPageForFolders({}, "", 0, 25, total, false, Domain::mmsReceived, true, -1, false)
                    .empty());
    EXPECT_EQ(total, 0);
}

// The merge must compare as the stores sort with NOCASE. If the two rules differed, rows that each
// file delivers in order would be interleaved wrongly.
TEST(MailboxPageOrder, NoCaseIsSqlites)
{
    struct TCase {
        const char* Left;
        const char* Right;
        // Compared exactly, so the function has to return -1, 0 or 1 and not just a value with the
        // right sign.
        int Expected;
    };
    const TCase cases[] = {
        { "abc", "ABC", 0 },
        { "Zoe", "__VELMORA_UTF32_0000C4__rger", 1 }, // '_' (0x5F) sorts before 'z' (0x7A)
        { "Zoe", "zoe ", -1 },                        // a prefix first
        { "a", "\xC3\x84", -1 },                      // bytes above 0x7F compare unsigned
        { "[", "A", -1 },                             // "A" folds to "a" (0x61), above "[" (0x5B)
        { "", "", 0 },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SqliteNoCaseCompare(c.Left, c.Right), c.Expected) << c.Left << " / " << c.Right;
}
