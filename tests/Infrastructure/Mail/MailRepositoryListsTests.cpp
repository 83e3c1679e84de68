/*
 * Saves messages through the mail repository and checks what its list reads hand back: pages,
 * totals, sort order, summary columns and search results. The page reads return rows and write the
 * total through a reference. A negative known total has it counted, zero or more is echoed, and
 * the last flag asks for a progressive total worked out from the page alone. Expected orders and
 * texts partly come from SortMailMessages and RepairMisdecodedText, which holds the queries to the
 * same rules as those functions. Every test creates its own store, so no rows pass from one test
 * to another.
 */
#include "MailStoreFixture.h"

#include "Core/Exceptions.h"
#include "Domain/MessageSorting.h"
#include "Domain/TextRepair.h"

using namespace MailStoreTesting;
using namespace Velmora::Domain;

namespace {

// Saves count messages one minute apart, so index order is also order of receipt and the last
// element is the newest. Every third message, starting with index 0, is read: of 120 messages 40
// are read and 80 unread, of 6 the read ones are 0 and 3. The expected totals of several tests
// rest on this pattern, so changing it changes them too.
std::vector<TMailMessage> FillFolder(TMailStore& store, const Core::TEntityId& folder, int count)
{
    std::vector<TMailMessage> messages;
    for (int i = 0; i < count; ++i) {
        TMailMessage m = store.NewMessage(folder, "Message " + std::to_string(i));
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 1, 1).AddMinutes(i);
        m.IsRead = i % 3 == 0;
        store.Repository->SaveMessage(m);
        messages.push_back(m);
    }
    return messages;
}

// Reduces messages to their IDs in the given order, so that a comparison tests order and
// membership together and a failure prints short values.
std::vector<std::string> Ids(const std::vector<TMailMessage>& messages)
{
    std::vector<std::string> result;
    for (const auto& m : messages)
        result.push_back(m.Id);
    return result;
}

}

TEST(MailRepositoryLists, ProgressiveKnownAndCountedTotals)
{
    TMailStore store;
    FillFolder(store, store.InboxId, 120);
    const std::vector<Core::TEntityId> folders {store.InboxId};
    // Starts at a value that no case expects, so a call that left the total unwritten would show
    // up.
    int32_t total = -7;

    struct Case {
        int32_t Offset;
        size_t Rows;
        int32_t Total;
    };
    // A progressive total is the offset plus the rows found, plus one if more rows follow. Offset
    // 0 gives 0 + 50 + 1 = 51, and offset 100 gives 100 + 20 = 120, the true count, because the
    // page is not full. Offset 150 finds nothing and reports 150, more than the folder holds, so
    // such a total is only exact once a short page with rows has been read.
    for (const Case& c : {Case {0, 50, 51}, Case {50, 50, 101}, Case {100, 20, 120}, Case {150, 0, 150}}) {
        const auto page = store.Repository->GetMessageSummaryPageForFolders(
            folders, "", c.Offset, 50, total, false, mmsReceived, true, -1, true);
        EXPECT_EQ(page.size(), c.Rows) << c.Offset;
        EXPECT_EQ(total, c.Total) << c.Offset;
    }

    // Past the end: no rows, the full total.
    auto page = store.Repository->GetMessageSummaryPage(store.InboxId, "", 500, 50, total, false, mmsReceived, true);
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(total, 120);
    // A known total is reported back without counting, also 0.
    page = store.Repository->GetMessageSummaryPageForFolders(folders, "", 0, 10, total, false, mmsReceived, true, 0, false);
    EXPECT_EQ(page.size(), 10u);
    EXPECT_EQ(total, 0);
    // Here -2 stands for an unknown total just as -1 does elsewhere, so the rows are counted. With
    // unread messages only, that leaves 120 - 40 = 80.
    page = store.Repository->GetMessageSummaryPageForFolders(folders, "", 0, 10, total, true, mmsReceived, true, -2, false);
    EXPECT_EQ(total, 80);
    EXPECT_FALSE(page.front().IsRead);
}

// Compares the order the queries give with the order SortMailMessages gives, for every sort field
// in both directions. The rows are read in pages of five, so a sort that is not the same from one
// query to the next would repeat or lose rows at the page borders.
TEST(MailRepositoryLists, PagesFollowTheSortOrderOfMessageSorting)
{
    TMailStore store;
    const Core::TEntityId otherAccount = store.AddAccount("Other", "imap", 20);
    std::vector<TMailMessage> all;
    // The blank and the empty name stand beside usable addresses, so sorting by sender also meets
    // rows whose name says nothing. The two rows named "anna" differ only in their address.
    const char* names[] = {"Zora", "  ", "anna", "Bert", "anna", ""};
    const char* addresses[] = {"z@x", "mia@example.com", "a@x", "b@x", "a2@x", "Carl@x"};
    const auto work = store.AddCategory("Work", 0xFF0000FF);
    const auto archive = store.AddCategory("archive", 0xFF00FF00);
    for (int i = 0; i < 12; ++i) {
        TMailMessage m = store.NewMessage(i % 2 ? store.InboxId : store.ArchiveId, i % 4 ? "beta" : "Alpha");
        m.FromName = names[i % 6];
        m.FromAddress = addresses[i % 6];
        // The case of the first letter matters: by bytes "Y" comes before "x", without regard to
        // case it comes after. The queries and SortMailMessages have to agree on one of the two.
        m.ToAddresses = i % 3 ? "x@example.com" : "Y@example.com";
        m.BodyText = std::string(static_cast<size_t>(300 * i), 'x');
        m.BodyKind = i % 5 ? mbkPlainText : mbkHtml;
        m.HasAttachments = i % 2 == 0;
        m.Priority = static_cast<TMailPriority>(i % 3);
        // Only four days are used, so dates repeat: messages 0, 4 and 8 share one day. Message 7
        // has no received date at all and can only be placed by another value, such as the sent
        // date set below.
        m.ReceivedUtc = i == 7 ? Core::TDateTime() : Core::TDateTime::Encode(2024, 2, 1 + i % 4);
        m.SentUtc = Core::TDateTime::Encode(2023, 12, 24);
        // Messages 1, 5 and 9 get the second account while staying in the same inbox, so that
        // sorting by account has two values to tell apart.
        if (i % 4 == 1) {
            m.AccountId = otherAccount;
        }
        store.Repository->SaveMessage(m);
        // The two remainders give every combination: message 0 has both categories, 3, 6 and 9
        // only "Work", 4 and 8 only "archive", and the rest none.
        if (i % 3 == 0)
            store.AssignCategory(m.Id, work);
        if (i % 4 == 0)
            store.AssignCategory(m.Id, archive);
        all.push_back(m);
    }
    int32_t total = 0;
    const std::vector<Core::TEntityId> folders {store.InboxId, store.ArchiveId};
    // Walks the numeric values of the enumeration, so it relies on the sort fields lying without
    // gaps between mmsReceived and mmsPriority. A field numbered outside that range would not be
    // tested here.
    for (int field = mmsReceived; field <= mmsPriority; ++field) {
        for (bool descending : {false, true}) {
            const auto sortField = static_cast<TMailMessageSortField>(field);
            std::vector<TMailMessage> paged;
            // Offsets 0, 5 and 10 give pages of 5, 5 and 2 rows, which together must be the whole
            // list of 12.
            for (int offset = 0; offset < 12; offset += 5) {
                auto page = store.Repository->GetMessageSummaryPageForFolders(
                    folders, "", offset, 5, total, false, sortField, descending, -1, false);
                paged.insert(paged.end(), page.begin(), page.end());
            }
            EXPECT_EQ(total, 12);
            // The rows to sort are the paged rows themselves, so the check asks whether sorting
            // them again moves anything.
            std::vector<TMailMessage> expected = paged;
            SortMailMessages(expected, sortField, descending);
            EXPECT_EQ(Ids(paged), Ids(expected)) << "field " << field << (descending ? " descending" : "");
        }
    }
    // One malformed ID refuses the whole call, even though the ID before it is valid. The quote
    // would also end a text literal early if the ID were spelled out in the statement.
    EXPECT_THROW(store.Repository->GetMessageSummaryPageForFolders(
                     {store.InboxId, "bad'id"}, "", 0, 5, total, false, mmsReceived, false, -1, false),
        Core::EArgumentException);
}

// Follows two messages through the summary, full and size-sorted reads. One has no body text, no
// received date and no category; the other has both bodies and two categories.
TEST(MailRepositoryLists, SummaryColumns)
{
    TMailStore store;
    TMailMessage empty = store.NewMessage(store.InboxId, "empty");
    empty.BodyText.clear();
    empty.ReceivedUtc = {};
    empty.SentUtc = Core::TDateTime::Encode(2024, 4, 1);
    TMailMessage tagged = store.NewMessage(store.InboxId, "tagged");
    tagged.BodyText = std::string(1000, 'a');
    tagged.BodyHtml = "\u00e4";
    for (const auto& m : {empty, tagged})
        store.Repository->SaveMessage(m);
    store.AssignCategory(tagged.Id, store.AddCategory("Work", 0xFF0000FF));
    store.AssignCategory(tagged.Id, store.AddCategory("archive", 0xFF00FF00));

    int32_t total = 0;
    auto page = store.Repository->GetMessageSummaryPage(store.InboxId, "", 0, 10, total, false, mmsSubject, false);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].Subject, "empty");
    // Without any body the size is not 0 but the lower limit of 1024 bytes.
    EXPECT_EQ(page[0].SummarySizeBytes, 1024);
    EXPECT_EQ(page[0].SummaryCategoryText, "");
    EXPECT_EQ(page[0].SummaryCategoryColor, 0u);
    // With no received date the effective date falls back to the sent date.
    EXPECT_EQ(page[0].SummaryEffectiveDateUtc, empty.SentUtc);
    // A summary never carries the body, only the size worked out from it, which keeps the list
    // cheap to load. Code that needs the text has to use a full read.
    EXPECT_TRUE(page[0].BodyText.empty());
    // The names are sorted without regard to case: "Work" was assigned first and would also come
    // first by bytes. The colour belongs to the first name in the sorted text, here "archive".
    EXPECT_EQ(page[1].SummaryCategoryText, "archive, Work");
    EXPECT_EQ(page[1].SummaryCategoryColor, 0xFF00FF00u);
    // The stored "ä" is one character.
    EXPECT_EQ(page[1].SummarySizeBytes, 2 * (1000 + 1));
    EXPECT_TRUE(page[1].BodyText.empty());

    const auto summaries = store.Repository->GetMessageSummaries(store.InboxId, "");
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].Subject, "tagged");
    EXPECT_EQ(summaries[0].SummaryCategoryText, "archive, Work");
    const auto full = store.Repository->GetMessages(store.InboxId, "");
    EXPECT_EQ(full[0].BodyText, tagged.BodyText);
    // The full read carries the bodies but does not fill the summary fields, so the size stays 0
    // despite a body of 1000 characters.
    EXPECT_EQ(full[0].SummarySizeBytes, 0);

    // A new body changes the size; a row from before the stored body lengths (NULL) has
    // its bodies measured.
    tagged.BodyText = std::string(3000, 'b');
    store.Repository->SaveMessage(tagged);
    page = store.Repository->GetMessageSummaryPage(store.InboxId, "", 0, 10, total, false, mmsSize, true);
    ASSERT_EQ(page.size(), 2u);
    // Two bytes per character of both bodies: 3000 of the new text and 1 of the HTML body that was
    // saved before give 6002.
    EXPECT_EQ(page[0].SummarySizeBytes, 2 * (3000 + 1));
    store.Connection().Execute("DROP TRIGGER messages_body_length_update; UPDATE messages SET body_length = NULL");
    page = store.Repository->GetMessageSummaryPage(store.InboxId, "", 0, 10, total, false, mmsSize, true);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].SummarySizeBytes, 2 * (3000 + 1));
    // Measuring a row without a stored length keeps the lower limit as well, so the message
    // without a body still counts 1024.
    EXPECT_EQ(page[1].SummarySizeBytes, 1024);
}

// A message with four megabytes of files (a mail in the outbox) is listed at its size,
// not at its few bodies' 1 KB; the list sorts by that size too.
TEST(MailRepositoryLists, TheSizeCountsTheAttachments)
{
    TMailStore store;
    TMailMessage large = store.NewMessage(store.InboxId, "large");
    large.BodyText = "Anbei.";
    large.HasAttachments = true;
    TMailMessage small = store.NewMessage(store.InboxId, "small");
    // By bodies alone this message would be the larger one, with 6000 bytes against 12. Only the
    // attachments put the other one first.
    small.BodyText = std::string(3000, 's');
    for (const auto& m : {large, small})
        store.Repository->SaveMessage(m);
    // The attachments are saved after their message, so the listed size has to take in rows that
    // arrive later. Two of them show that the sizes are added up: 12 + 4194304 + 1000 = 4195316.
    for (int64_t size : {int64_t(4) * 1024 * 1024, int64_t(1000)}) {
        TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = large.Id;
        attachment.FileName = "teil-" + std::to_string(size) + ".bin";
        attachment.SizeBytes = size;
        store.Repository->SaveAttachment(attachment);
    }
    int32_t total = 0;
    const auto page = store.Repository->GetMessageSummaryPage(store.InboxId, "", 0, 10, total, false, mmsSize, true);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].Subject, "large");
    EXPECT_EQ(page[0].SummarySizeBytes, 2 * 6 + 4 * 1024 * 1024 + 1000);
    EXPECT_EQ(page[1].SummarySizeBytes, 2 * 3000);
}

TEST(MailRepositoryLists, SnoozedMessagesAreLeftOut)
{
    TMailStore store;
    auto messages = FillFolder(store, store.InboxId, 4);
    // A positive number puts the end of the snooze in the future, a negative one in the past.
    // Message 1 is therefore hidden, while message 2 is back in the list although its snooze is
    // still recorded.
    store.Snooze(messages[1].Id, 30);
    store.Snooze(messages[2].Id, -30);
    int32_t total = 0;
    auto page = store.Repository->GetMessageSummaryPage(store.InboxId, "", 0, 10, total, false, mmsReceived, false);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(Ids(page), (std::vector<std::string> {messages[0].Id, messages[2].Id, messages[3].Id}));
    EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "").size(), 3u);
    EXPECT_EQ(store.Repository->GetMessageSummaries(store.InboxId, "").size(), 3u);
    // The conversation and the light read still see it.
    EXPECT_EQ(store.Repository->GetConversationMessages(messages[1].ConversationId).size(), 1u);
    EXPECT_EQ(store.Repository->GetMessageSyncStates(store.InboxId).size(), 4u);
}

// The totals of pages without a search text come from the folders' kept counts; they
// are the rows the page itself selects, for any set of folders.
TEST(MailRepositoryLists, PageTotalsAreTheRowsOfThePageForAnySetOfFolders)
{
    TMailStore store;
    const auto inbox = FillFolder(store, store.InboxId, 6);     // unread: 1, 2, 4, 5
    const auto archive = FillFolder(store, store.ArchiveId, 3); // unread: 1, 2
    store.Snooze(inbox[1].Id, 30);
    store.Snooze(archive[0].Id, 30);
    store.Snooze(archive[1].Id, -30);
    // The inbox has 6 rows less the snoozed unread message 1, so 5, of which 2, 4 and 5 are
    // unread. The archive loses its snoozed read message 0 and keeps two unread ones. Together
    // that makes 7 rows and 5 unread. A folder named twice counts once, so the total stays 5 and
    // does not become 10.
    const struct {
        const char* Case;
        std::vector<Core::TEntityId> Folders;
        bool UnreadOnly;
        int32_t Expected;
    } cases[] = {
        {"one folder", {store.InboxId}, false, 5},
        {"one folder, unread only", {store.InboxId}, true, 3},
        {"the same folder twice", {store.InboxId, store.InboxId}, false, 5},
        {"two folders", {store.InboxId, store.ArchiveId}, false, 7},
        {"two folders, unread only", {store.InboxId, store.ArchiveId}, true, 5},
        {"a snooze that has passed", {store.ArchiveId}, true, 2},
    };
    const auto check = [&](int32_t AChange) {
        for (const auto& c : cases) {
            int32_t total = -1;
            const auto page = store.Repository->GetMessageSummaryPageForFolders(
                c.Folders, "", 0, 50, total, c.UnreadOnly, mmsReceived, true, -1, false);
            // The change applies only to cases that list unread messages and start with the inbox.
            // Marking an inbox message as read lowers those from 3 to 2 and from 5 to 4, while the
            // archive case must stay at 2.
            const int32_t expected = c.Expected + (c.UnreadOnly && c.Folders[0] == store.InboxId ? AChange : 0);
            EXPECT_EQ(total, expected) << c.Case;
            // The limit of 50 exceeds every expected total, so the page holds all matching rows
            // and its size can stand as a second count beside the reported one.
            EXPECT_EQ(static_cast<int32_t>(page.size()), total) << c.Case;
        }
    };
    check(0);
    // Runs the same checks once more after a change of state, to show that the kept counts follow
    // SetReadState. Message 2 is unread and not snoozed, so it was counted before.
    store.Repository->SetReadState(inbox[2].Id, true);
    check(-1);
}

TEST(MailRepositoryLists, FullTextFallsBackToPatternsWhenItFindsNothing)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId, "Quarterly budgeting");
    store.Repository->SaveMessage(m);
    // A second message that must not match, so that a fall-back returning the whole folder would
    // fail.
    store.Repository->SaveMessage(store.NewMessage(store.InboxId, "Other"));
    const std::vector<Core::TEntityId> folders {store.InboxId};
    int32_t total = 0;

    // "udget" lies inside a word: no full-text hit, the pattern search finds it.
    auto page = store.Repository->GetMessageSummaryPageForFolders(folders, "udget", 0, 10, total, false, mmsReceived, true, -1, false);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(Ids(page), (std::vector<std::string> {m.Id}));
    page = store.Repository->GetMessageSummaryPageForFolders(folders, "udget", 0, 10, total, false, mmsReceived, true, -1, true);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(page.size(), 1u);
    // With a known total the full-text result stands.
    page = store.Repository->GetMessageSummaryPageForFolders(folders, "udget", 0, 10, total, false, mmsReceived, true, 5, false);
    EXPECT_EQ(total, 5);
    EXPECT_TRUE(page.empty());
    // Conditions only: no free text, no fall-back.
    page = store.Repository->GetMessageSummaryPageForFolders(folders, "is:flagged", 0, 10, total, false, mmsReceived, true, -1, false);
    EXPECT_EQ(total, 0);
}

TEST(MailRepositoryLists, ArgumentChecksComeFirst)
{
    TMailStore store;
    int32_t total = 99;
    EXPECT_THROW(store.Repository->GetMessageSummaryPage(store.InboxId, "", -1, 10, total, false, mmsReceived, false),
        Core::EArgumentOutOfRangeException);
    EXPECT_THROW(store.Repository->GetMessageSummaryPage(store.InboxId, "", 0, 0, total, false, mmsReceived, false),
        Core::EArgumentOutOfRangeException);
    // Both refused calls leave the caller's total as it was, so the arguments are checked before
    // the total is written.
    EXPECT_EQ(total, 99);
    // An empty folder list is no error, unlike a bad offset or limit: it gives an empty page and a
    // total of 0.
    auto page = store.Repository->GetMessageSummaryPageForFolders({}, "", 0, 10, total, false, mmsReceived, false, -1, false);
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(total, 0);
}

TEST(MailRepositoryLists, EveryReaderDecodesAndRepairsWhatIsStoredAlike)
{
    // Stored texts as any writer may have left them: plain ASCII (kept as it is), and
    // texts that decoding or the repair change, with the character that decides placed
    // at every position of the first three eight-byte words.
    std::vector<std::string> stored = {"", "plain text of a subject", "snake_case_name", "__VELMORA_UTF32_0000FC__ber",
        "Gr=C3=BC=C3=9Fe", "f?r Sie", "M\u00c3\u00bcller", "J\u00fcrgen", "__VELMORA_UTF32_", "a_b__VELMORA_UTF3",
        // Scripts the repair leaves alone, and mis-decoded texts of them and of dashes.
        "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", "\u6703\u8b70 \U0001F600", "\u039a\u03b1\u03bb\u03b7",
        "\u00d0\u02dc\u00d0\u00b2\u00d0\u00b0\u00d0\u00bd", "Preis \u00e2\u20ac\u201c 5 \u20ac", "\u0152uvre \u2013 \u201eja\u201c",
        "\u0418\u0432\u0430\u043d?", "\u6703\uFFFD"};
    // Puts each special text at offsets 0 to 23 of a run of 30 plain characters, so plain text
    // always follows it. At offset 7, for example, it begins in the last byte of the first
    // eight-byte word and goes on in the second, a place where a check made word by word could
    // miss it.
    for (size_t at = 0; at < 24; ++at) {
        for (const std::string special : {"=C3=BC", "?", "\u00e4", "__VELMORA_UTF32_0000E4__"}) {
            std::string text(30, 'x');
            text.insert(at, special);
            stored.push_back(text);
        }
    }
    // In a plain file the texts are read as stored (and repaired); in a file of the
    // placeholder form they are decoded first.
    for (const TStoredTextForm form : {stfPlain, stfPlaceholders}) {
        SCOPED_TRACE(form == stfPlain ? "plain file" : "placeholder file");
        TMailStore store;
        if (form == stfPlaceholders)
            store.UsePlaceholderForm();
        std::vector<TMailMessage> saved;
        for (size_t i = 0; i < stored.size(); ++i) {
            TMailMessage m = store.NewMessage(store.InboxId, "s");
            // One minute between messages fixes the order, so that a summary can be matched to its
            // stored text by index: text i is found at size - 1 - i.
            m.ReceivedUtc = Core::TDateTime::Encode(2024, 1, 1).AddMinutes(static_cast<int64_t>(i));
            store.Repository->SaveMessage(m);
            // Writes the columns directly because SaveMessage would repair a text on its way in,
            // and the readers would then never meet the unrepaired form.
            store.Connection()
                .Prepare("UPDATE messages SET subject = :text, from_name = :text, from_address = :text, preview = :text, "
                         "server_id = :text WHERE id = :id")
                .BindText(":text", stored[i])
                .BindText(":id", m.Id)
                .Execute();
            saved.push_back(m);
        }

        const auto summaries = store.Repository->GetMessageSummaries(store.InboxId, "");
        Velmora::Application::TMailSummaryCursor cursor;
        // A fresh cursor starts at the beginning, and the limit of 1000 exceeds the number of
        // stored texts, so this one call has to return everything the plain summary read does.
        const auto filtered = store.Repository->GetFilteredMessageSummaries(
            store.InboxId, "", Velmora::Application::TMailSummaryFilter(), cursor, 1000);
        ASSERT_EQ(summaries.size(), stored.size());
        ASSERT_EQ(filtered, summaries);
        for (size_t i = 0; i < stored.size(); ++i) {
            // Newest first.
            const TMailMessage& summary = summaries[stored.size() - 1 - i];
            ASSERT_EQ(summary.Id, saved[i].Id);
            // Subject, sender name and preview are decoded and then repaired. Address and server
            // ID are only decoded, since they are identifiers and a guessed letter would make them
            // name something else.
            const std::string decoded = Velmora::Infrastructure::DecodeStoredText(stored[i], form);
            const std::string repaired = RepairMisdecodedText(decoded);
            EXPECT_EQ(summary.Subject, repaired) << stored[i];
            EXPECT_EQ(summary.FromName, repaired) << stored[i];
            EXPECT_EQ(summary.Preview, repaired) << stored[i];
            EXPECT_EQ(summary.FromAddress, decoded) << stored[i];
            EXPECT_EQ(summary.ServerId, decoded) << stored[i];
            // The read of a single message has to agree with the lists, otherwise a subject would
            // change when its message is opened.
            TMailMessage full;
            ASSERT_TRUE(store.Repository->TryGetMessage(saved[i].Id, full));
            EXPECT_EQ(full.Subject, repaired) << stored[i];
            EXPECT_EQ(full.FromAddress, decoded) << stored[i];
        }
    }
}
