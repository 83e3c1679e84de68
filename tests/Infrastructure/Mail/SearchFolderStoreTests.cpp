// Search folders run over a seeded store file: the store's own search narrows each folder
// by the plain words, the query language decides in memory.

#include "Application/SearchFolders/SearchFolderService.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include "MailStoreFixture.h"

#include <algorithm>

namespace {

using namespace MailStoreTesting;
using namespace Velmora::Domain;
using Velmora::Application::TSearchFolderService;

class SearchFolderStore : public ::testing::Test {
public:
    void SetUp() override
    {
        FAutomation = TSqliteAutomationRepository::Create(&FStore.Connection());
        FService = std::make_unique<TSearchFolderService>(TSqliteAccountRepository::Create(&FStore.Connection()),
            FStore.Repository, FAutomation, TSqliteOutlookFeatureRepository::Create(&FStore.Connection()));
        TMailFolder child;
        child.Id = Core::NewEntityId();
        child.AccountId = FStore.AccountId;
        child.ParentId = FStore.InboxId;
        child.DisplayName = "Projects";
        child.Kind = mfkCustom;
        child.ServerId = "INBOX/Projects";
        FStore.Repository->SaveFolder(child);
        FChildId = child.Id;
    }

    TMailMessage Save(const Core::TEntityId& folder, const std::string& subject, int hour, bool read = false)
    {
        TMailMessage m = FStore.NewMessage(folder, subject);
        m.IsRead = read;
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 1).AddHours(hour);
        FStore.Repository->SaveMessage(m);
        return m;
    }

    std::vector<TMailMessage> Run(const std::string& query, TSearchFolderScope scope, int32_t maximum = 0,
        TMailMessageSortField sort = mmsReceived, bool descending = false)
    {
        TOutlookSearchFolder definition;
        definition.AccountId = FStore.AccountId;
        definition.QueryText = query;
        definition.Scope = scope;
        definition.RootFolderId = FStore.InboxId;
        return FService->Execute(definition, maximum, sort, descending);
    }

    static std::vector<std::string> Subjects(const std::vector<TMailMessage>& list)
    {
        std::vector<std::string> r;
        for (const auto& m : list)
            r.push_back(m.Subject);
        return r;
    }

    TMailStore FStore;
    std::shared_ptr<TSqliteAutomationRepository> FAutomation;
    std::unique_ptr<TSearchFolderService> FService;
    Core::TEntityId FChildId;
};

TEST_F(SearchFolderStore, LimitIsTakenInStoreOrderBeforeSorting)
{
    // 25 unread matches, newest with the highest number; read ones and others between.
    for (int i = 0; i < 25; ++i) {
        Save(FStore.InboxId, "budget " + std::string(1, static_cast<char>('A' + i)), i);
        Save(FStore.InboxId, "budget read", i, true);
        Save(FStore.InboxId, "travel", i);
    }
    const auto all = Run("budget is:unread", sfsCurrentFolder);
    EXPECT_EQ(all.size(), 25u);

    // The store lists newest first, so the first ten found are P..Y; sorted ascending by
    // receive time, not the ten oldest A..J.
    const auto ten = Run("budget is:unread", sfsCurrentFolder, 10);
    EXPECT_EQ(Subjects(ten), (std::vector<std::string> {"budget P", "budget Q", "budget R", "budget S", "budget T",
                                  "budget U", "budget V", "budget W", "budget X", "budget Y"}));
    const auto tenDescending = Run("budget is:unread", sfsCurrentFolder, 10, mmsSubject, true);
    EXPECT_EQ(tenDescending.front().Subject, "budget Y");
    EXPECT_EQ(tenDescending.back().Subject, "budget P");
}

TEST_F(SearchFolderStore, ScopesAndQueryTerms)
{
    Save(FStore.InboxId, "inbox budget", 1);
    Save(FChildId, "child budget", 2);
    Save(FStore.ArchiveId, "archive budget", 3);
    auto tagged = Save(FStore.ArchiveId, "tagged", 4, true);
    TCategory work;
    work.Id = Core::NewEntityId();
    work.Name = "Work";
    FAutomation->SaveCategory(work);
    FAutomation->AssignToMessage(tagged.Id, work.Id);

    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(Subjects(Run("budget", sfsCurrentFolder)), (std::vector<std::string> {"inbox budget"}));
    EXPECT_EQ(sorted(Subjects(Run("budget", sfsCurrentFolderTree))),
        (std::vector<std::string> {"child budget", "inbox budget"}));
    EXPECT_EQ(Subjects(Run("budget", sfsCurrentMailbox)).size(), 3u);
    EXPECT_EQ(Subjects(Run("category:WOR", sfsCurrentMailbox)), (std::vector<std::string> {"tagged"}));
    EXPECT_EQ(Subjects(Run("is:read", sfsAllMailboxes)), (std::vector<std::string> {"tagged"}));
    // 02:00 UTC on 1 May is 04:00 at +02:00: only the messages from 02:00 UTC on.
    EXPECT_EQ(sorted(Subjects(Run("received>=2024-05-01T04:00+02:00 received<=2024-05-01", sfsCurrentMailbox))),
        (std::vector<std::string> {"archive budget", "child budget", "tagged"}));
    EXPECT_TRUE(Run("received>=2024-05-02", sfsCurrentMailbox).empty());
}

TEST_F(SearchFolderStore, HostileWordsOnlyReachTheStoreAsValues)
{
    Save(FStore.InboxId, "budget", 1);
    for (const char* query : {"x');DROP/**/TABLE/**/messages;--", "\"unbalanced", "%", "_", "budget*OR*1=1"})
        EXPECT_TRUE(Run(query, sfsCurrentMailbox).empty()) << query;
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(Run("budget", sfsCurrentMailbox).size(), 1u);
}

}
