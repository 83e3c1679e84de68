// Search folders run over a seeded store file: the store's own search narrows each folder
// by the plain words, the query language decides in memory.

#include "Application/SearchFolders/SearchFolderQuery.h"
#include "Application/SearchFolders/SearchFolderService.h"
#include "Core/Utf8.h"
#include "Domain/MessageSorting.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include "MailStoreFixture.h"

#include <algorithm>
#include <unordered_set>

namespace {

using namespace MailStoreTesting;
using namespace Velmora::Domain;
using Velmora::Application::TSearchFolderService;

// Each test gets a fresh store file, and the search service runs on the same connection as the
// repositories that seed it. What Save writes is therefore what Run can find, without reopening
// anything.
class SearchFolderStore : public ::testing::Test {
public:
    void SetUp() override
    {
        // Kept as a member besides being handed to the service, because tests save and assign
        // categories through it and the service must see them.
        FAutomation = TSqliteAutomationRepository::Create(&FStore.Connection());
        FService = std::make_unique<TSearchFolderService>(TSqliteAccountRepository::Create(&FStore.Connection()),
            FStore.Repository, FAutomation, TSqliteOutlookFeatureRepository::Create(&FStore.Connection()));
        // A custom folder directly below the inbox. Without it the scopes for one folder and for a
        // folder tree would give the same answer.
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

    // The receive time is midnight UTC on 1 May 2024 plus the given hours, so hour 2 means 02:00
    // and hour 24 rolls over to midnight on 2 May. The saved message is returned for callers that
    // need its id, for example to assign a category.
    TMailMessage Save(const Core::TEntityId& folder, const std::string& subject, int hour, bool read = false)
    {
        TMailMessage m = FStore.NewMessage(folder, subject);
        m.IsRead = read;
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 1).AddHours(hour);
        FStore.Repository->SaveMessage(m);
        return m;
    }

    // Runs a definition that is never saved, with the inbox as root folder. A maximum of 0 means
    // no limit, and the default order is by receive time, oldest first.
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

    // Keeps the order of the list, so a comparison with the result checks the sorting as well as
    // the selection.
    static std::vector<std::string> Subjects(const std::vector<TMailMessage>& list)
    {
        std::vector<std::string> r;
        for (const auto& m : list)
            r.push_back(m.Subject);
        return r;
    }

    // Declared first and so destroyed last: the repositories and the service below were built on
    // its connection.
    TMailStore FStore;
    std::shared_ptr<TSqliteAutomationRepository> FAutomation;
    std::unique_ptr<TSearchFolderService> FService;
    Core::TEntityId FChildId;
};

TEST_F(SearchFolderStore, LimitIsTakenInStoreOrderBeforeSorting)
{
    // 25 unread matches, newest with the highest number; read ones and others between.
    for (int i = 0; i < 25; ++i) {
        // i = 0 gives "budget A" at 00:00 on 1 May and i = 24 gives "budget Y" at 00:00 on 2 May,
        // so letter order and time order agree.
        Save(FStore.InboxId, "budget " + std::string(1, static_cast<char>('A' + i)), i);
        // Has the searched word and the same receive time but is read, so the plain word alone
        // would let it in. It must fall to is:unread without using up a place in the limit.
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
    // The same ten messages P to Y under another sort field and direction; the first and last
    // subject pin the order.
    const auto tenDescending = Run("budget is:unread", sfsCurrentFolder, 10, mmsSubject, true);
    EXPECT_EQ(tenDescending.front().Subject, "budget Y");
    EXPECT_EQ(tenDescending.back().Subject, "budget P");
}

TEST_F(SearchFolderStore, ScopesAndQueryTerms)
{
    Save(FStore.InboxId, "inbox budget", 1);
    Save(FChildId, "child budget", 2);
    Save(FStore.ArchiveId, "archive budget", 3);
    // The one read message here, and its subject lacks "budget", so the category and is:read
    // searches below can each be checked against exactly this hit.
    auto tagged = Save(FStore.ArchiveId, "tagged", 4, true);
    TCategory work;
    work.Id = Core::NewEntityId();
    work.Name = "Work";
    FAutomation->SaveCategory(work);
    FAutomation->AssignToMessage(tagged.Id, work.Id);

    // Works on a copy and orders by subject, which leaves the order of the result out of the
    // check. By receive time "inbox budget" (01:00) would come before "child budget" (02:00).
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(Subjects(Run("budget", sfsCurrentFolder)), (std::vector<std::string> {"inbox budget"}));
    EXPECT_EQ(sorted(Subjects(Run("budget", sfsCurrentFolderTree))),
        (std::vector<std::string> {"child budget", "inbox budget"}));
    // Inbox, child folder and archive each hold one match; "tagged" lies in the archive too but
    // does not contain the word.
    EXPECT_EQ(Subjects(Run("budget", sfsCurrentMailbox)).size(), 3u);
    // "WOR" finds the category "Work": a part of the name is enough and case does not count.
    EXPECT_EQ(Subjects(Run("category:WOR", sfsCurrentMailbox)), (std::vector<std::string> {"tagged"}));
    EXPECT_EQ(Subjects(Run("is:read", sfsAllMailboxes)), (std::vector<std::string> {"tagged"}));
    // 02:00 UTC on 1 May is 04:00 at +02:00: only the messages from 02:00 UTC on.
    EXPECT_EQ(sorted(Subjects(Run("received>=2024-05-01T04:00+02:00 received<=2024-05-01", sfsCurrentMailbox))),
        (std::vector<std::string> {"archive budget", "child budget", "tagged"}));
    // The latest message was received at 04:00 UTC on 1 May, so a lower bound of 2 May leaves
    // nothing.
    EXPECT_TRUE(Run("received>=2024-05-02", sfsCurrentMailbox).empty());
}

TEST_F(SearchFolderStore, HostileWordsOnlyReachTheStoreAsValues)
{
    Save(FStore.InboxId, "budget", 1);
    // None of these contains a blank, which would split it into several words. "%" and "_" are
    // wildcards in an SQL LIKE pattern and would match the saved message if they got there as
    // such, so the empty result shows that they are taken literally.
    for (const char* query : {"x');DROP/**/TABLE/**/messages;--", "\"unbalanced", "%", "_", "budget*OR*1=1"})
        EXPECT_TRUE(Run(query, sfsCurrentMailbox).empty()) << query;
    // The count would raise if the table were gone and would differ from 1 if a row had been added
    // or removed.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(Run("budget", sfsCurrentMailbox).size(), 1u);
}

// The search folder as it ran before the store took over the terms it can decide: every
// summary of each folder in scope read, the whole query tested in memory. The service's
// paged, filtered read must give the same messages in the same order.
std::vector<TMailMessage> EverySummaryInMemory(Velmora::Application::IAccountRepository& accounts,
    Velmora::Application::IMailRepository& mails, Velmora::Application::ICategoryRepository& categories,
    const TOutlookSearchFolder& definition, int32_t maximum, TMailMessageSortField sort, bool descending)
{
    using namespace Velmora::Application;
    std::vector<TMailMessage> result;
    const auto terms = ParseSearchFolderQuery(definition.QueryText);
    // Even this reference lets the store narrow by the plain words; the parsed terms are then
    // tested on each message that comes back.
    const std::string prefilter = SearchFolderPrefilterText(definition.QueryText);
    // Summaries are replaced by full messages only for a body term. This is a plain text search in
    // the lower-cased query, so "BODY:" counts too, and a chance hit costs extra reads but changes
    // no decision about the terms.
    const bool needsBody = Velmora::Core::AsciiLowerCase(definition.QueryText).find("body:") != std::string::npos;
    // Ids already in the result. A message met a second time is passed over, so it neither appears
    // twice nor counts twice towards the maximum.
    std::unordered_set<std::string> taken;
    for (const auto& account : accounts.GetAccounts()) {
        // One account is singled out only if the scope is narrower than all mailboxes and the
        // definition names a valid account id; otherwise the folders of all accounts are
        // considered.
        if (definition.Scope != sfsAllMailboxes && Velmora::Core::IsEntityId(definition.AccountId)
            && account.Id != definition.AccountId)
            continue;
        // The order of accounts, folders and summaries matters here, because a maximum keeps the
        // first matches met on this walk.
        for (const auto& folder : SearchFolderScopeFolders(mails.GetFolders(account.Id), definition.Scope, definition.RootFolderId)) {
            for (auto& message : mails.GetMessageSummaries(folder, prefilter)) {
                if (needsBody) {
                    TMailMessage full;
                    // If the full message cannot be read, the summary stays in place and the terms
                    // are tested against that.
                    if (mails.TryGetMessage(message.Id, full)) {
                        // The full message replaces the summary as a whole, so the four list
                        // columns are carried over first. The caller compares entire records and
                        // would otherwise see them differ.
                        full.SummarySizeBytes = message.SummarySizeBytes;
                        full.SummaryCategoryText = message.SummaryCategoryText;
                        full.SummaryCategoryColor = message.SummaryCategoryColor;
                        full.SummaryEffectiveDateUtc = message.SummaryEffectiveDateUtc;
                        message = std::move(full);
                    }
                }
                if (taken.count(message.Id))
                    continue;
                TSearchFolderFacts facts;
                facts.IncludeAttachments = definition.IncludeAttachments;
                facts.IncludeProperties = definition.IncludeProperties;
                // Both lookups are passed as functions, so the store is asked for them only when a
                // term calls for it. They capture the message by reference, which holds because
                // they are used within the same turn of the loop.
                facts.CategoryNames = [&] {
                    std::vector<std::string> names;
                    for (const auto& category : categories.GetMessageCategories(message.Id))
                        names.push_back(category.Name);
                    return names;
                };
                facts.Attachments = [&] { return mails.GetAttachments(message.Id); };
                if (!SearchFolderQueryHolds(terms, message, facts))
                    continue;
                taken.insert(message.Id);
                result.push_back(message);
                // Checked after adding: a maximum of 1 returns at the first match, and 0 never
                // stops the walk. The sort comes after the cut, so it orders the chosen messages
                // but has no say in which they are.
                if (maximum > 0 && static_cast<int32_t>(result.size()) >= maximum) {
                    SortMailMessages(result, sort, descending);
                    return result;
                }
            }
        }
    }
    SortMailMessages(result, sort, descending);
    return result;
}

TEST_F(SearchFolderStore, StoreDecidedTermsGiveWhatTheWholeReadGave)
{
    // Senders whose names only match after Unicode case folding or after the store's
    // repair of mis-decoded text, next to plain ASCII ones.
    const char* const senders[][2] = {
        {"Anna Schmidt", "anna.schmidt@example.com"},
        {"J\u00fcrgen M\u00fcller", "juergen@beispiel.de"},
        {"M=C3=BCller Hans", "hans@example.com"},
        {"Stra\u00dfe GmbH", "info@example.org"},
        {"\u017Fchmidt Paul", "paul@example.net"},
        {"\u212Aelvin Lord", "LORD@EXAMPLE.COM"},
        {"\u0418\u0432\u0430\u043d", "ivan@example.ru"},
        {"", "noreply_shop@example.com"},
        {"GrÃ¼ÃŸe Team", "team@example.de"},
    };
    const char* const subjects[] = {"budget plan", "Gr\u00fc\u00dfe aus Bonn", "Rechnung 100%", "travel", "BUDGET review",
        "Gr\u00dcSSE", "meeting", "Projekt Zahlung"};
    // Its inbox lies outside the current mailbox, so its messages should appear in the
    // all-mailboxes run and be absent from the other two.
    const Core::TEntityId otherAccount = FStore.AddAccount("Other", "imap", 20);
    const Core::TEntityId otherInbox = FStore.AddFolder(otherAccount, "Inbox", mfkInbox, "INBOX");
    // Taken in turn by i % 4, which puts 18 of the 72 messages into each folder.
    const Core::TEntityId folders[] = {FStore.InboxId, FChildId, FStore.ArchiveId, otherInbox};
    const auto work = FStore.AddCategory("Work", 3);
    std::vector<TMailMessage> saved;
    // 72 is the least common multiple of the 8 subjects and 9 senders, so each pairing occurs
    // exactly once. The other properties follow cycles of different lengths, which lets combined
    // terms meet many mixtures.
    for (int i = 0; i < 72; ++i) {
        TMailMessage m = FStore.NewMessage(folders[i % 4], subjects[i % 8]);
        // The account must agree with the folder, or the message would belong to one mailbox and
        // lie in another.
        if (folders[i % 4] == otherInbox)
            m.AccountId = otherAccount;
        m.FromName = senders[i % 9][0];
        m.FromAddress = senders[i % 9][1];
        m.ToAddresses = i % 3 ? "bob@example.com" : "B\u00f6b <boeb@example.com>";
        m.CcAddresses = i % 5 ? "" : "carol@example.com";
        m.Preview = std::string("preview ") + subjects[(i + 3) % 8];
        // Each sixth body has "PLAN" in capitals, for the lower-case term body:plan.
        m.BodyText = i % 6 ? "Body text " + std::to_string(i) : "the secret PLAN";
        m.BodyHtml = i % 7 ? "" : "<b>Stra\u00dfe</b>";
        m.IsRead = i % 2 == 0;
        m.IsFlagged = i % 3 == 0;
        // The same condition as for saving an attachment further down, so the flag and the stored
        // attachments agree.
        m.HasAttachments = i % 4 == 1;
        m.HasReminder = i % 5 == 2;
        m.Priority = i % 6 == 0 ? mpHigh : i % 6 == 1 ? mpLow : mpNormal;
        // Every third pair of messages shares a receive time; the others are an hour apart.
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 4, 28).AddHours(i % 3 == 2 ? i - 1 : i);
        // Messages 10, 21, 32, 43, 54 and 65 are saved without a receive time. Number 21 is later
        // set to NULL directly, so that form is in the file whatever SaveMessage writes for an
        // empty time.
        if (i % 11 == 10)
            m.ReceivedUtc = {};
        // Set even where the receive time is missing, so those messages still carry a date.
        m.SentUtc = Core::TDateTime::Encode(2024, 4, 20).AddHours(i);
        FStore.Repository->SaveMessage(m);
        // Messages 1, 9, 17 and so on get the PDF, and 5, 13, 21 and so on the JPEG.
        if (i % 4 == 1) {
            TMailAttachment a;
            a.Id = Core::NewEntityId();
            a.MessageId = m.Id;
            a.FileName = i % 8 == 1 ? "Rechnung.PDF" : "photo.jpg";
            a.ContentType = i % 8 == 1 ? "application/pdf" : "image/jpeg";
            FStore.Repository->SaveAttachment(a);
        }
        if (i % 7 == 3)
            FStore.AssignCategory(m.Id, work);
        saved.push_back(m);
    }
    // An older file's missing receive time, and a message snoozed into the future.
    FStore.Connection().Prepare("UPDATE messages SET received_utc = NULL WHERE id = :id").BindText(":id", saved[21].Id).Execute();
    // Message 4 lies in the inbox, which is in scope for all three runs below.
    FStore.Snooze(saved[4].Id, 60);

    // Besides ordinary terms there are contradictory pairs, unknown names and values, empty terms,
    // LIKE wildcards and dates at far ends. No answer is written down for them: what counts is
    // that the service and the reference agree, also on how they treat odd input.
    const char* const queries[] = {"from:anna", "from:SCHMIDT", "from:strasse", "from:STRASSE", "from:m\u00fcller",
        "from:M\u00dcLLER is:unread", "from:kelvin", "from:\u0438\u0432\u0430\u043d", "from:gr\u00fc\u00dfe",
        "from:_shop", "from:%", "to:b\u00f6b", "to:carol", "subject:gr\u00fcsse", "subject:100%", "body:plan",
        "body:stra\u00dfe", "budget", "BUDGET is:read", "gr\u00fc\u00dfe", "preview", "is:read", "is:unread is:read",
        "isread:true isflagged:false", "is:flagged has:attachment", "hasattachments:false", "has:reminder",
        "importance:high", "importance:low", "importance:x", "importance:high importance:low",
        "received>=2024-04-29 received<=2024-04-29", "received<=2024-04-28", "received>=2024-04-29T10:00+02:00",
        "received>=2024-04-30T05:00Z from:anna", "received>=bad", "received>=1800-01-01", "received<=1899-12-28",
        "category:work", "category:work is:unread", "attachment:pdf", "attachment:JPEG has:attachments", "from:", "x:y",
        "budget from:anna received>=2024-04-28 received<=2024-05-10"};
    struct TRun {
        TSearchFolderScope Scope;
        bool Attachments;
        bool Properties;
    };
    // The last run also switches off attachments and properties, so both sides must honour those
    // settings alike.
    const TRun runs[] = {{sfsCurrentMailbox, true, true}, {sfsAllMailboxes, true, true},
        {sfsCurrentFolderTree, false, false}};
    auto accounts = TSqliteAccountRepository::Create(&FStore.Connection());
    // Counts the expected hits over all runs, because two empty lists would compare equal and
    // prove nothing.
    size_t found = 0;
    for (const char* query : queries) {
        for (const auto& run : runs) {
            TOutlookSearchFolder definition;
            definition.AccountId = FStore.AccountId;
            definition.QueryText = query;
            definition.Scope = run.Scope;
            definition.RootFolderId = FStore.InboxId;
            definition.IncludeAttachments = run.Attachments;
            definition.IncludeProperties = run.Properties;
            // 0 reads everything; 1 and 3 also test which messages are met first, since a paged
            // read in another order would keep different ones.
            for (int32_t maximum : {0, 1, 3}) {
                // Both sort keys have many ties: some receive times are shared or missing, and
                // each subject occurs nine times. Equal keys must come out in the same order on
                // both sides.
                for (auto [sort, descending] : {std::pair {mmsReceived, true}, std::pair {mmsSubject, false}}) {
                    const auto expected
                        = EverySummaryInMemory(*accounts, *FStore.Repository, *FAutomation, definition, maximum, sort, descending);
                    const auto actual = FService->Execute(definition, maximum, sort, descending);
                    // Ids are compared before whole records, so a wrong selection or order fails
                    // with a short list instead of two dumps of complete messages.
                    std::vector<std::string> expectedIds, actualIds;
                    for (const auto& m : expected)
                        expectedIds.push_back(m.Id);
                    for (const auto& m : actual)
                        actualIds.push_back(m.Id);
                    ASSERT_EQ(actualIds, expectedIds) << query << " scope " << run.Scope << " maximum " << maximum;
                    // Whole records: the paged read fills every list column as the whole read does.
                    ASSERT_EQ(actual, expected) << query << " scope " << run.Scope << " maximum " << maximum;
                    found += expected.size();
                }
            }
        }
    }
    // The table is no table of empty answers.
    EXPECT_GT(found, 1000u);
}

}
