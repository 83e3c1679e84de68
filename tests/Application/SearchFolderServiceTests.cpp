/*
 * Runs the search-folder service against mocked repositories that are backed by plain lists and
 * maps. A definition's scope picks the folders, their summaries are paged through a cursor, and
 * the service decides which messages match, reading the full message only when a body term needs
 * it. The fixture fills these containers before Execute is called and records the prefilter text
 * that the store receives. Folder scoping is tested separately as a free function, and deletion is
 * tested by what gets saved or removed.
 */
#include "Application/SearchFolders/SearchFolderService.h"

#include "Mocks/MockAccountRepository.h"
#include "Mocks/MockCategoryRepository.h"
#include "Mocks/MockMailRepository.h"
#include "Mocks/MockOutlookFeatureRepository.h"
#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace Velmora::Application {
namespace {

using namespace Testing;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

// Turns a small number into text of id shape, so Id(7) ends in twelve digits, "000000000007". The
// result is 36 characters plus the terminator, which fits the buffer.
std::string Id(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// Makes a folder of any kind, an ordinary one unless told otherwise. Parent 0 means no parent.
// AccountId stays unset, so a test that looks folders up by account must fill it in.
TMailFolder SearchFolderOf(int id, int parent, TMailFolderKind kind = mfkCustom)
{
    TMailFolder f;
    f.Id = Id(id);
    f.ParentId = parent ? Id(parent) : std::string();
    f.Kind = kind;
    return f;
}

TEST(SearchFolderScope, FoldersAdmittedByEachScope)
{
    // 1 root; 2 and 3 below it; 4 below 3; 5 elsewhere; 6 a search folder below 1; 7 and
    // 8 point at each other; 9 has a parent that is not listed.
    const std::vector<TMailFolder> folders {SearchFolderOf(1, 0), SearchFolderOf(2, 1), SearchFolderOf(3, 1), SearchFolderOf(4, 3), SearchFolderOf(5, 0),
        SearchFolderOf(6, 1, mfkSearch), SearchFolderOf(7, 8), SearchFolderOf(8, 7), SearchFolderOf(9, 99)};
    // Keeps the given order, so the comparisons below check the order of the folders as well as
    // which ones are included.
    const auto ids = [](std::initializer_list<int> n) {
        std::vector<std::string> r;
        for (int i : n)
            r.push_back(Id(i));
        return r;
    };
    EXPECT_EQ(SearchFolderScopeFolders(folders, sfsCurrentFolder, Id(3)), ids({3}));
    // Folder 4 is reached through 3, so the whole depth is walked and not just direct children.
    // Search folder 6 is a child of 1 but is left out, as it is in the mailbox scope below.
    EXPECT_EQ(SearchFolderScopeFolders(folders, sfsCurrentFolderTree, Id(1)), ids({1, 2, 3, 4}));
    EXPECT_EQ(SearchFolderScopeFolders(folders, sfsCurrentFolderTree, Id(3)), ids({3, 4}));
    // A cycle is walked once.
    EXPECT_EQ(SearchFolderScopeFolders(folders, sfsCurrentFolderTree, Id(7)), ids({7, 8}));
    // A root that is not among the folders gives nothing, even with children naming it.
    EXPECT_TRUE(SearchFolderScopeFolders(folders, sfsCurrentFolderTree, Id(99)).empty());
    // The mailbox scope does not follow parents: the cycle 7 and 8 and the orphan 9 are included,
    // in list order.
    EXPECT_EQ(SearchFolderScopeFolders(folders, sfsCurrentMailbox, Id(1)), ids({1, 2, 3, 4, 5, 7, 8, 9}));
}

// The mock answers read the containers below at call time, so tests may go on adding accounts,
// folders and messages after SetUp. The helpers only fill those containers; nothing reaches the
// service until it asks a repository.
class SearchFolderServiceTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ON_CALL(*FAccounts, GetAccounts()).WillByDefault([this] { return FAccountList; });
        // Returns only the folders of the account asked for. A folder whose AccountId was never
        // set would therefore be missing from each real account.
        ON_CALL(*FMails, GetFolderTree(_)).WillByDefault([this](const TEntityId& account) {
            std::vector<TMailFolder> r;
            for (const auto& f : FFolders)
                if (f.AccountId == account)
                    r.push_back(f);
            return r;
        });
        // The store's filter only narrows; a store that ignores it and pages through
        // everything is a correct one, and leaves every decision to the service.
        ON_CALL(*FMails, GetFilteredMessageSummaries(_, _, _, _, _))
            .WillByDefault([this](const TEntityId& folder, const std::string& text, const TMailSummaryFilter&,
                               TMailSummaryCursor& cursor, int32_t maximum) {
                // Started is still false only on the first page of a scan, so the text is recorded
                // once per folder scanned, however many pages follow.
                if (!cursor.Started)
                    FPrefilters.push_back(text);
                cursor.Started = true;
                const auto& all = FSummaries[folder];
                // Both ends are clamped to the list size, so a cursor at or past the end gives an
                // empty page instead of an invalid range. With 5 messages and a maximum of 2, the
                // pages cover 0 to 2, 2 to 4 and 4 to 5.
                const auto first = std::min(all.size(), static_cast<size_t>(cursor.Position));
                const auto last = std::min(all.size(), first + static_cast<size_t>(maximum));
                cursor.Position = static_cast<int64_t>(last);
                // Tells the caller to stop paging. For a folder without messages it is already
                // true on the first call, since 0 equals 0.
                cursor.Finished = last == all.size();
                return std::vector<TMailMessage>(all.begin() + first, all.begin() + last);
            });
        // Finds only messages a test put into FFull. For others it returns false and leaves the
        // caller's message as it was.
        ON_CALL(*FMails, TryGetMessage(_, _)).WillByDefault([this](const TEntityId& id, TMailMessage& m) {
            auto it = FFull.find(id);
            if (it == FFull.end())
                return false;
            m = it->second;
            return true;
        });
    }

    void AddAccount(int id)
    {
        TMailAccount a;
        a.Id = Id(id);
        FAccountList.push_back(a);
    }

    void AddFolder(int account, int id)
    {
        TMailFolder f = SearchFolderOf(id, 0);
        f.AccountId = Id(account);
        FFolders.push_back(f);
    }

    // Returns a reference into the stored list so that a test can fill in more columns. Adding
    // another message to the same folder may move the list's storage, so finish using the
    // reference before that.
    TMailMessage& AddSummary(int folder, int id, const std::string& subject)
    {
        TMailMessage m;
        m.Id = Id(id);
        m.FolderId = Id(folder);
        m.Subject = subject;
        // The id also sets the time: 100 hours gives 5 January 04:00, and 200 gives 9 January
        // 08:00. A higher id is therefore a later message, which fixes the expected order of
        // results.
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 1, 1).AddHours(id);
        return FSummaries[Id(folder)].emplace_back(m);
    }

    // Makes a new service over the same mocks on each call, so anything carried from one call to
    // the next lives in the fixture.
    TSearchFolderService Service() { return TSearchFolderService(FAccounts, FMails, FCategories, FOutlook); }

    static std::vector<std::string> Subjects(const std::vector<TMailMessage>& list)
    {
        std::vector<std::string> r;
        for (const auto& m : list)
            r.push_back(m.Subject);
        return r;
    }

    std::shared_ptr<NiceMock<MockAccountRepository>> FAccounts = std::make_shared<NiceMock<MockAccountRepository>>();
    std::shared_ptr<NiceMock<MockMailRepository>> FMails = std::make_shared<NiceMock<MockMailRepository>>();
    std::shared_ptr<NiceMock<MockCategoryRepository>> FCategories = std::make_shared<NiceMock<MockCategoryRepository>>();
    std::shared_ptr<NiceMock<MockOutlookFeatureRepository>> FOutlook
        = std::make_shared<NiceMock<MockOutlookFeatureRepository>>();
    std::vector<TMailAccount> FAccountList;
    std::vector<TMailFolder> FFolders;
    std::map<std::string, std::vector<TMailMessage>> FSummaries;
    std::map<std::string, TMailMessage> FFull;
    std::vector<std::string> FPrefilters;
};

TEST_F(SearchFolderServiceTest, EveryDependencyIsRequired)
{
    // The exact text is compared for one missing dependency; for the other three the exception
    // type is enough.
    const char* message = "Search-folder dependencies must not be nil.";
    try {
        TSearchFolderService(FAccounts, FMails, nullptr, FOutlook);
        FAIL();
    } catch (const Core::EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), message);
    }
    EXPECT_THROW(TSearchFolderService(nullptr, FMails, FCategories, FOutlook), Core::EArgumentNilException);
    EXPECT_THROW(TSearchFolderService(FAccounts, nullptr, FCategories, FOutlook), Core::EArgumentNilException);
    EXPECT_THROW(TSearchFolderService(FAccounts, FMails, FCategories, nullptr), Core::EArgumentNilException);
}

TEST_F(SearchFolderServiceTest, AccountScopeDuplicatesAndDisabledDefinitions)
{
    AddAccount(1);
    AddAccount(2);
    AddFolder(1, 10);
    AddFolder(2, 20);
    AddSummary(10, 100, "one budget");
    AddSummary(20, 200, "two budget");
    // The same message listed in a second folder counts once.
    AddFolder(2, 21);
    // An exact copy, including the id and the original FolderId. Only the id can reveal that both
    // entries are the same message.
    FSummaries[Id(21)].push_back(FSummaries[Id(20)][0]);

    TOutlookSearchFolder definition;
    definition.AccountId = Id(1);
    definition.QueryText = "budget is:unread";
    definition.Scope = sfsCurrentMailbox;
    auto service = Service();
    // The second account also has a matching message, so a single result shows that AccountId
    // limits this scope.
    EXPECT_EQ(Subjects(service.Execute(definition, 0, mmsReceived, false)), (std::vector<std::string> {"one budget"}));
    // One entry means that one folder was scanned. The "is:unread" term is not passed to the
    // store, so the service has to check it itself.
    EXPECT_EQ(FPrefilters, (std::vector<std::string> {"budget"}));

    definition.Scope = sfsAllMailboxes;
    EXPECT_EQ(Subjects(service.Execute(definition, 0, mmsReceived, false)),
        (std::vector<std::string> {"one budget", "two budget"}));
    // An account id that is no id does not narrow the scope.
    definition.Scope = sfsCurrentMailbox;
    definition.AccountId = "";
    EXPECT_EQ(service.Execute(definition, 0, mmsReceived, false).size(), 2u);

    definition.IsEnabled = false;
    EXPECT_TRUE(service.Execute(definition, 0, mmsReceived, false).empty());
    definition.IsEnabled = true;
    definition.QueryText = " \t ";
    // The earlier runs left their entries here. Clearing them lets the last check show that a
    // blank query does not scan a single folder, rather than scanning and finding nothing.
    FPrefilters.clear();
    EXPECT_TRUE(service.Execute(definition, 0, mmsReceived, false).empty());
    EXPECT_TRUE(FPrefilters.empty());
}

TEST_F(SearchFolderServiceTest, BodyTermsReadTheFullMessageKeepingListColumns)
{
    AddAccount(1);
    AddFolder(1, 10);
    // Must be a reference: the columns set next have to end up in the stored summary, not in a
    // copy.
    auto& summary = AddSummary(10, 100, "s");
    summary.SummarySizeBytes = 4321;
    summary.SummaryCategoryText = "Work";
    summary.SummaryCategoryColor = 7;
    summary.SummaryEffectiveDateUtc = Core::TDateTime::Encode(2024, 2, 2);
    // The full message has its list columns blanked, and only it has the HTML body. A result with
    // both the body and the columns must therefore combine the two sources.
    TMailMessage full = summary;
    full.SummarySizeBytes = 0;
    full.SummaryCategoryText.clear();
    full.SummaryCategoryColor = 0;
    full.SummaryEffectiveDateUtc = {};
    full.BodyHtml = "<b>secret plan</b>";
    FFull[full.Id] = full;

    TOutlookSearchFolder definition;
    definition.QueryText = "BODY:plan";
    const auto result = Service().Execute(definition, 0, mmsReceived, false);
    // Stops the test if nothing was found, because the lines below read the first element.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].BodyHtml, "<b>secret plan</b>");
    EXPECT_EQ(result[0].SummarySizeBytes, 4321);
    EXPECT_EQ(result[0].SummaryCategoryText, "Work");
    EXPECT_EQ(result[0].SummaryCategoryColor, 7u);
    EXPECT_EQ(result[0].SummaryEffectiveDateUtc, Core::TDateTime::Encode(2024, 2, 2));

    // Without a body term no full message is read.
    EXPECT_CALL(*FMails, TryGetMessage(_, _)).Times(0);
    // The subject is already in the summary, so this term can be decided without loading the
    // message.
    definition.QueryText = "subject:s";
    EXPECT_EQ(Service().Execute(definition, 0, mmsReceived, false).size(), 1u);
}

TEST_F(SearchFolderServiceTest, DeleteKeepsRoamingDefinitionsWithAServerCopy)
{
    TOutlookSearchFolder roaming;
    roaming.Id = Id(1);
    roaming.IsRoaming = true;
    roaming.ServerId = "srv-1";
    TOutlookSearchFolder roamingNoServer = roaming;
    roamingNoServer.Id = Id(2);
    // A server id of spaces only counts as no server copy, so this definition is removed outright
    // although it is marked as roaming.
    roamingNoServer.ServerId = "  ";
    TOutlookSearchFolder local;
    local.Id = Id(3);
    // Answers only a request with an empty account argument, which is how Delete has to look the
    // definitions up here. Any other argument would get an empty list, and the roaming one would
    // not be recognised.
    ON_CALL(*FOutlook, GetSearchFolders(std::string()))
        .WillByDefault(Return(std::vector<TOutlookSearchFolder> {roaming, roamingNoServer, local}));

    // The whole definition is compared, so the save may change only the enabled flag and the error
    // text. The row stays stored, disabled and marked "pending-delete".
    TOutlookSearchFolder expected = roaming;
    expected.IsEnabled = false;
    expected.LastError = "pending-delete";
    EXPECT_CALL(*FOutlook, SaveSearchFolder(expected));
    EXPECT_CALL(*FOutlook, DeleteSearchFolder(Id(1))).Times(0);
    EXPECT_CALL(*FOutlook, DeleteSearchFolder(Id(2)));
    EXPECT_CALL(*FOutlook, DeleteSearchFolder(Id(3)));
    // Id 4 is not among the listed definitions, yet the delete is still passed on to the
    // repository and raises no error.
    EXPECT_CALL(*FOutlook, DeleteSearchFolder(Id(4)));
    auto service = Service();
    for (int n : {1, 2, 3, 4})
        service.Delete(Id(n));
}

}
}
