// The message list's rows without a window: metrics, ordering, date groups on local days,
// conversations, collapsed groups, scroll anchors and the display texts.

#include "UI/Views/MessageListModel.h"

#include "ViewsTestSupport.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <cstdlib>
#include <ctime>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

// Local days are Berlin's in this program: the host zone is read once per process, so it
// is set before any test runs.
[[maybe_unused]] const bool BerlinTime = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

std::string ListId(int ANumber)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", ANumber);
    return text;
}

Domain::TMailMessage Message(int ANumber, TDateTime AReceived, std::string AFrom = "Anna", std::string AConversation = {})
{
    Domain::TMailMessage message;
    message.Id = ListId(ANumber);
    message.ReceivedUtc = AReceived;
    message.FromName = std::move(AFrom);
    message.ConversationId = AConversation.empty() ? ListId(1000 + ANumber) : std::move(AConversation);
    return message;
}

// Wednesday 13 March 2024, 11:00 in Berlin.
const TDateTime Now = TDateTime::Encode(2024, 3, 13, 10, 0);

struct TModel : TMessageListModel {
    TModel()
    {
        SetNow([] { return Now; });
        SetViewport(800, 400);
    }
    std::vector<std::string> Captions()
    {
        std::vector<std::string> captions;
        for (const auto& row : Rows())
            captions.push_back(row.Kind == rkGroup ? "#" + row.Caption : Messages()[static_cast<size_t>(row.MessageIndex)].Id.substr(30));
        return captions;
    }
};

}

TEST(MessageListModel, DateGroupsUseLocalDays)
{
    TModel model;
    model.SetMessages({
                          // 00:30 in Berlin today is still yesterday in UTC.
                          Message(1, TDateTime::Encode(2024, 3, 12, 23, 30)),
                          Message(2, TDateTime::Encode(2024, 3, 12, 9, 0)),
                          Message(3, TDateTime::Encode(2024, 3, 11, 9, 0)),
                          Message(4, TDateTime::Encode(2024, 3, 5, 9, 0)),
                          Message(5, TDateTime::Encode(2023, 1, 5, 9, 0)),
                          Message(6, TDateTime()),
                      },
        {});
    EXPECT_EQ(model.Captions(),
        (std::vector<std::string> { "#Heute", "000001", "#Gestern", "000002", "#Montag", "000003", "#Letzte Woche",
            "000004", "#Älter", "000005", "#Ohne Datum", "000006" }));
    EXPECT_EQ(model.DisplayDate(0), "00:30");
    EXPECT_EQ(model.DisplayDate(4), "05.01.2023");
    EXPECT_EQ(model.DisplayDate(5), "");
}

TEST(MessageListModel, SettersClampAndDefaultMetricsHold)
{
    TModel model;
    EXPECT_NEAR(model.MainLineHeight(), 20.3f, 0.01f);
    EXPECT_NEAR(model.RowHeight(), 71.9f, 0.01f);
    model.SetViewport(689, 400);
    EXPECT_TRUE(model.IsAdaptiveCompact());
    EXPECT_NEAR(model.RowHeight(), 86.2f, 0.01f);
    EXPECT_EQ(model.HeaderHeight(), 0);
    model.SetViewport(690, 400);
    EXPECT_FALSE(model.IsAdaptiveCompact());
    EXPECT_EQ(model.HeaderHeight(), 30);

    model.SetPreviewLines(7);
    EXPECT_EQ(model.PreviewLines(), 3);
    model.SetFontSize(40);
    EXPECT_EQ(model.FontSize(), 32);
    model.SetFontSize(2);
    EXPECT_EQ(model.FontSize(), 8);
    EXPECT_FALSE(model.SetColumns(AllMessageColumns));
    model.SetColumns(ColumnBit(mmcSender));
    EXPECT_EQ(model.Columns(), ColumnBit(mmcSender) | ColumnBit(mmcSubject));
}

TEST(MessageListModel, SenderGroupsIgnoreCaseAndNeverCutACharacter)
{
    TModel model;
    model.SetSortField(msfSender);
    model.SetSortDescending(false);
    auto none = Message(3, Now, "");
    model.SetMessages({ Message(1, Now, "anna"), Message(2, Now, "Anton"), none, Message(4, Now, "\xF0\x9F\x98\x80 Team") },
        {});
    EXPECT_EQ(model.Captions(),
        (std::vector<std::string> { "#Ohne Absender", "000003", "#A", "000001", "000002", "#\xF0\x9F\x98\x80", "000004" }));
    // A flag of two regional indicators and a supplementary-plane letter stay whole.
    EXPECT_EQ(FirstCharacterCaption("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin"), "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_EQ(FirstCharacterCaption("\xF0\x9D\x92\x9C" "bc"), "\xF0\x9D\x92\x9C");
    EXPECT_EQ(FirstCharacterCaption("ärger"), "ä");
}

TEST(MessageListModel, EqualKeysFollowTheIdsBothWays)
{
    TModel model;
    model.SetGroupMessages(false);
    model.SetMessages({ Message(2, Now), Message(1, Now), Message(3, Now) }, {});
    EXPECT_EQ(model.Captions(), (std::vector<std::string> { "000003", "000002", "000001" }));
    model.SetSortDescending(false);
    EXPECT_EQ(model.Captions(), (std::vector<std::string> { "000001", "000002", "000003" }));
}

TEST(MessageListModel, ConversationsCountExpandAndCollapse)
{
    TModel model;
    model.SetShowConversations(true);
    auto newest = Message(1, Now, "Anna", "conv");
    auto older = Message(2, Now.AddHours(-1), "Bert", "CONV");
    auto oldest = Message(3, TDateTime::Encode(2024, 3, 12, 9, 0), "Carl", "conv");
    older.IsRead = true;
    oldest.IsRead = true;
    auto other = Message(4, TDateTime::Encode(2024, 3, 12, 8, 0));
    other.IsRead = true;
    model.SetMessages({ newest, older, oldest, other }, {});
    auto rows = model.Rows();
    ASSERT_EQ(model.Captions(), (std::vector<std::string> { "#Heute", "000001", "#Gestern", "000004" }));
    EXPECT_EQ(rows[1].ConversationCount, 3);
    EXPECT_TRUE(rows[1].IsConversationRoot);

    // Expanded: the older messages indented under the root, before the next group.
    model.ToggleConversation("Conv");
    EXPECT_EQ(model.Captions(),
        (std::vector<std::string> { "#Heute", "000001", "000002", "000003", "#Gestern", "000004" }));
    EXPECT_EQ(model.Rows()[2].Indent, 1);
    EXPECT_EQ(model.Rows()[2].ConversationCount, 0);

    // Collapsing "Heute" keeps its header; the next header follows directly.
    model.ToggleGroup("heute");
    EXPECT_EQ(model.Captions(), (std::vector<std::string> { "#Heute", "#Gestern", "000004" }));
    model.ExpandAllGroups();

    // Only the unread newest counts: one row, no expander.
    model.SetUnreadOnly(true);
    rows = model.Rows();
    ASSERT_EQ(model.Captions(), (std::vector<std::string> { "#Heute", "000001" }));
    EXPECT_EQ(rows[1].ConversationCount, 1);
    EXPECT_FALSE(rows[1].IsConversationRoot);
}

TEST(MessageListModel, AFontChangeKeepsTheTopMessageInPlace)
{
    TModel model;
    model.SetGroupMessages(false);
    std::vector<Domain::TMailMessage> messages;
    for (int i = 1; i <= 40; ++i)
        messages.push_back(Message(i, Now.AddMinutes(-i)));
    model.SetMessages(messages, {});
    model.ScrollTo(model.Rows()[20].Top + 10);
    const int32_t top = model.Rows()[static_cast<size_t>(model.RowAtOffset(model.ScrollOffset()))].MessageIndex;
    const float within = model.ScrollOffset() - model.Rows()[static_cast<size_t>(model.RowOfMessage(top))].Top;
    model.SetFontSize(20);
    EXPECT_TRUE(model.ScrollAnchorRestored());
    EXPECT_NEAR(model.ScrollOffset() - model.Rows()[static_cast<size_t>(model.RowOfMessage(top))].Top, within, 0.01f);
}

TEST(MessageListModel, DisplayTexts)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatListSize(1024), "1 KB");
    EXPECT_EQ(FormatListSize(1025), "2 KB");
    EXPECT_EQ(FormatListSize(1048575), "1024 KB");
    EXPECT_EQ(FormatListSize(1048576 * 3 / 2), "1,5 MB");
    EXPECT_EQ(FormatListSize(int64_t(1048576) * 2000), "2000,0 MB");
    QLocale::setDefault(QLocale::c());

    const std::vector<std::pair<std::string, std::string>> previews {
        { "Hallo&nbsp;&AMP;&lt;b&gt;Welt&lt;/b&gt;", "Hallo &Welt" },
        { "  viel \t\n  Raum ", "viel Raum" },
        { "table { border-collapse: collapse }", "" },
        { "@MEDIA screen { }", "" },
        { "Zitat &quot;hier&quot;", "Zitat \"hier\"" },
    };
    for (const auto& [preview, expected] : previews)
        EXPECT_EQ(CleanPreviewText(preview), expected) << preview;
}

TEST(MessageListModel, GroupCaptionsPerSortField)
{
    TModel model;
    auto big = Message(1, Now);
    big.SummarySizeBytes = 6 * 1048576;
    big.BodyKind = Domain::mbkHtml;
    big.HasAttachments = true;
    big.Priority = Domain::mpHigh;
    model.SetMessages({ big }, { " Rot " });
    const std::vector<std::pair<TVelmoraSortField, std::string>> cases {
        { msfSize, "Sehr groß (über 5 MB)" },
        { msfCategory, "Rot" },
        { msfMessageType, "HTML-Nachrichten" },
        { msfAttachments, "Mit Anlagen" },
        { msfAccount, "Aktuelles Konto" },
        { msfPriority, "Hohe Priorität" },
        { msfRecipient, "Ohne Empfänger" },
        { msfSubject, "Ohne Betreff" },
    };
    for (const auto& [field, caption] : cases) {
        model.SetSortField(field);
        EXPECT_EQ(model.GroupCaption(0), caption) << field;
    }
    EXPECT_EQ(model.GroupCaption(7), "Sonstige");
}

// A snapshot whose changes leave every row where it was is taken over without a row build;
// whatever the path, the list ends as a fresh list given the same snapshot.
TEST(MessageListModel, SnapshotChangesEndAsAFreshListWouldShowThem)
{
    std::vector<Domain::TMailMessage> base;
    for (int i = 0; i < 12; ++i) {
        auto message = Message(i + 1, TDateTime::Encode(2024, 3, 13 - i % 5, 8 + i, 0), i % 3 == 0 ? "Anna" : "Bernd");
        message.Subject = "Betreff " + std::to_string(i % 4);
        message.IsRead = i % 2 == 0;
        base.push_back(message);
    }
    struct TCase {
        const char* Name;
        TVelmoraSortField Sort;
        bool UnreadOnly;
        std::function<void(Domain::TMailMessage&)> Change;
        bool InPlace;
    };
    const TCase cases[] = {
        { "subject under date order", msfReceived, false, [](auto& M) { M.Subject = "Neu"; }, true },
        { "sender under date order", msfReceived, false, [](auto& M) { M.FromName = "Zora"; }, true },
        { "read state", msfReceived, false, [](auto& M) { M.IsRead = !M.IsRead; }, true },
        { "read state under unread only", msfReceived, true, [](auto& M) { M.IsRead = !M.IsRead; }, false },
        { "date under date order", msfReceived, false, [](auto& M) { M.ReceivedUtc = TDateTime::Encode(2024, 1, 1, 9, 0); }, false },
        { "subject under subject order", msfSubject, false, [](auto& M) { M.Subject = "Aaa"; }, false },
        { "date under subject order", msfSubject, false, [](auto& M) { M.ReceivedUtc = TDateTime::Encode(2024, 1, 1, 9, 0); }, true },
        { "sender under sender order", msfSender, false, [](auto& M) { M.FromName = "Zora"; }, false },
        { "size under size order", msfSize, false, [](auto& M) { M.SummarySizeBytes = 9'000'000; }, false },
        { "flag under priority order", msfPriority, false, [](auto& M) { M.IsFlagged = true; }, true },
        { "priority under priority order", msfPriority, false, [](auto& M) { M.Priority = Domain::mpHigh; }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TModel model;
        model.SetSortField(c.Sort);
        model.SetUnreadOnly(c.UnreadOnly);
        model.ApplySnapshot(base, {}, true, {});
        for (const auto& row : model.Rows())
            if (row.Kind == TMessageListModel::rkMessage && row.MessageIndex != 4 && row.MessageIndex != 9) {
                model.SelectSingle(row.MessageIndex);
                break;
            }
        const std::string focused = model.Messages()[static_cast<size_t>(model.SelectedIndex())].Id;
        int selectionEvents = 0;
        model.OnSelectionChanged = [&] { ++selectionEvents; };
        std::vector<Domain::TMailMessage> next = base;
        c.Change(next[4]);
        c.Change(next[9]);
        const size_t builds = model.RowBuildCount();
        const int revision = model.SnapshotRevision();
        model.ApplySnapshot(next, {}, true, {});
        model.EnsureRows();
        EXPECT_EQ(model.RowBuildCount() == builds, c.InPlace);
        EXPECT_EQ(model.SnapshotRevision(), revision + 1);

        TModel fresh;
        fresh.SetSortField(c.Sort);
        fresh.SetUnreadOnly(c.UnreadOnly);
        fresh.ApplySnapshot(next, {}, true, {});
        EXPECT_EQ(model.Captions(), fresh.Captions());
        for (const auto& row : fresh.Rows())
            if (row.Kind == TMessageListModel::rkMessage) {
                EXPECT_EQ(model.DisplaySender(row.MessageIndex), fresh.DisplaySender(row.MessageIndex));
                EXPECT_EQ(model.Messages()[static_cast<size_t>(row.MessageIndex)].Subject,
                    fresh.Messages()[static_cast<size_t>(row.MessageIndex)].Subject);
            }
        // The focused message was not changed, so the focus stays and nothing is announced.
        ASSERT_GE(model.SelectedIndex(), 0);
        EXPECT_EQ(model.Messages()[static_cast<size_t>(model.SelectedIndex())].Id, focused);
        EXPECT_EQ(selectionEvents, 0);
    }
}

// New mail on top, messages moved away: the rows of the block and its neighbours are edited
// in place, the other messages keep their display texts, the top message keeps its place on
// screen, and the list ends as a fresh list given the same snapshot. Where the order of a
// fresh build is the sort's to choose (equal keys) or conversations are shown, the rows are
// built anew.
TEST(MessageListModel, InsertedAndRemovedBlocksEndAsAFreshListWouldShowThem)
{
    std::vector<Domain::TMailMessage> base;
    for (int i = 0; i < 30; ++i) {
        auto message = Message(i + 1, TDateTime::Encode(2024, 3, 12 - i / 4, 18 - i % 4, 0), i % 3 == 0 ? "Anna" : "Bernd");
        message.Subject = "Betreff " + std::to_string(i % 7);
        message.IsRead = i % 2 == 0;
        base.push_back(message);
    }
    auto arrived = [](int ANumber, TDateTime AReceived) {
        auto message = Message(ANumber, AReceived, "Carla");
        message.Subject = "Betreff neu";
        return message;
    };
    using TMessages = std::vector<Domain::TMailMessage>;
    struct TCase {
        const char* Name;
        TVelmoraSortField Sort;
        bool UnreadOnly;
        bool Conversations;
        std::string Collapse;
        std::function<void(TMessages&, int)> Change;
        bool Edited;
        std::function<void(TMessages&)> Prepare = [](TMessages&) {};
    };
    const TCase cases[] = {
        { "new mail on top starts the group of today", msfReceived, false, false, {},
            [&](TMessages& M, int N) { M.insert(M.begin(), arrived(100 + N, TDateTime::Encode(2024, 3, 13, 8 + N, 0))); }, true },
        { "new mail inside a group", msfReceived, false, false, {},
            [&](TMessages& M, int N) { M.insert(M.begin(), arrived(100 + N, TDateTime::Encode(2024, 3, 11, 15, 30 + N))); }, true },
        { "a block of two in the middle of the array", msfReceived, false, false, {},
            [&](TMessages& M, int N) {
                M.insert(M.begin() + 10, { arrived(100 + 2 * N, TDateTime::Encode(2024, 3, 12, 7, N)),
                                            arrived(101 + 2 * N, TDateTime::Encode(2024, 3, 5, 9, N)) });
            },
            true },
        { "into a collapsed group", msfReceived, false, false, "Gestern",
            [&](TMessages& M, int N) { M.insert(M.begin(), arrived(100 + N, TDateTime::Encode(2024, 3, 12, 9, N))); }, true },
        { "a read message under unread only", msfReceived, true, false, {},
            [&](TMessages& M, int N) {
                auto message = arrived(100 + N, TDateTime::Encode(2024, 3, 12, 9, N));
                message.IsRead = true;
                M.insert(M.begin(), message);
            },
            true },
        { "under subject order", msfSubject, false, false, {},
            [&](TMessages& M, int N) { M.insert(M.end(), arrived(100 + N, TDateTime::Encode(2024, 3, 10, 9, N))); }, true },
        { "the first message of a group removed", msfReceived, false, false, {},
            [](TMessages& M, int) { M.erase(M.begin()); }, true },
        { "the last messages removed", msfReceived, true, false, {},
            [](TMessages& M, int) { M.erase(M.end() - 3, M.end()); }, true },
        { "removed from a collapsed group", msfReceived, false, false, "Gestern",
            [](TMessages& M, int) { M.erase(M.begin() + 1); }, true },
        { "an equal key takes a build", msfReceived, false, false, {},
            [&](TMessages& M, int N) {
                // The date of a message and an id that differs from its only in case.
                const std::string tail = ListId(N + 1).substr(26);
                const auto found = std::find_if(M.begin(), M.end(), [&](const auto& AMessage) {
                    return AMessage.Id.substr(26) == tail && AMessage.Id[24] == 'a';
                });
                auto twin = *found;
                twin.Id[24] = 'A';
                twin.Id[25] = 'B';
                M.insert(M.begin(), twin);
            },
            false,
            [](TMessages& M) {
                for (int i = 0; i < 2; ++i) {
                    M[static_cast<size_t>(i)].Id[24] = 'a';
                    M[static_cast<size_t>(i)].Id[25] = 'b';
                }
            } },
        { "conversations take a build", msfReceived, false, true, {},
            [&](TMessages& M, int N) { M.insert(M.begin(), arrived(100 + N, TDateTime::Encode(2024, 3, 13, 8 + N, 0))); }, false },
        // Not one block: the other messages must not keep their old texts.
        { "new mail on top and another message changed", msfReceived, false, false, {},
            [&](TMessages& M, int N) {
                M.insert(M.begin(), arrived(100 + N, TDateTime::Encode(2024, 3, 13, 8 + N, 0)));
                M[7].FromName = "Zora " + std::to_string(N);
                M[7].Preview = "neu " + std::to_string(N);
            },
            false },
        { "a message removed and the one after it changed", msfReceived, false, false, {},
            [](TMessages& M, int N) {
                M.erase(M.begin() + 3);
                M[3].FromName = "Zora " + std::to_string(N);
            },
            false },
        // Looks like new mail on top, but a field the rows do not show changed at the far end:
        // only the digest of every record sees it.
        { "new mail on top and the last message's body changed", msfReceived, false, false, {},
            [&](TMessages& M, int N) {
                M.insert(M.begin(), arrived(100 + N, TDateTime::Encode(2024, 3, 13, 8 + N, 0)));
                M.back().BodyText = "neu " + std::to_string(N);
            },
            false },
        { "a block of three removed across a day, two of them not shown", msfReceived, true, false, {},
            [](TMessages& M, int) {
                // Messages 3 to 5 of the array: the first day ends after the fourth, and under
                // the unread filter the read ones (the third and fifth) have no row.
                M.erase(M.begin() + 2, M.begin() + 5);
            },
            true },
        { "a block of three removed across a day", msfReceived, false, false, {},
            [](TMessages& M, int) { M.erase(M.begin() + 2, M.begin() + 5); }, true },
        { "a message removed and one replaced under the same id", msfReceived, false, false, {},
            [](TMessages& M, int N) {
                M.erase(M.begin());
                M.back().FromName = "Zora " + std::to_string(N);
                M.back().SummarySizeBytes = 4096 * (N + 1);
            },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TModel model;
        model.SetSortField(c.Sort);
        model.SetUnreadOnly(c.UnreadOnly);
        model.SetShowConversations(c.Conversations);
        TMessages current = base;
        c.Prepare(current);
        model.ApplySnapshot(current, {}, true, {});
        // The user focuses the first message shown.
        model.EnsureRows();
        for (const auto& row : model.Rows())
            if (row.Kind == TMessageListModel::rkMessage) {
                model.SelectSingle(row.MessageIndex);
                break;
            }
        if (!c.Collapse.empty())
            model.ToggleGroup(c.Collapse);
        model.EnsureRows();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Scrolled down a little, with a message focused near the top.
            model.ScrollTo(150);
            const int32_t topRow = model.RowAtOffset(model.ScrollOffset());
            int32_t top = -1;
            for (size_t r = static_cast<size_t>(topRow); r < model.Rows().size() && top < 0; ++r)
                if (model.Rows()[r].Kind == TMessageListModel::rkMessage)
                    top = model.Rows()[r].MessageIndex;
            ASSERT_GE(top, 0);
            const std::string topId = model.Messages()[static_cast<size_t>(top)].Id;
            const float topOnScreen = model.Rows()[static_cast<size_t>(model.RowOfMessage(top))].Top - model.ScrollOffset();
            for (const auto& row : model.Rows())
                if (row.Kind == TMessageListModel::rkMessage)
                    model.DisplaySender(row.MessageIndex);
            const size_t prepared = model.PreparedTextCount();
            const size_t builds = model.RowBuildCount();

            ASSERT_GE(model.SelectedIndex(), 0);
            const std::string focused = model.Messages()[static_cast<size_t>(model.SelectedIndex())].Id;
            int selectionEvents = 0;
            model.OnSelectionChanged = [&] { ++selectionEvents; };

            TMessages next = current;
            c.Change(next, round);
            model.ApplySnapshot(next, {}, true, {});
            model.EnsureRows();
            EXPECT_EQ(model.RowBuildCount() == builds, c.Edited);
            TModel fresh;
            fresh.SetSortField(c.Sort);
            fresh.SetUnreadOnly(c.UnreadOnly);
            fresh.SetShowConversations(c.Conversations);
            fresh.ApplySnapshot(next, {}, true, {});
            if (!c.Collapse.empty())
                fresh.ToggleGroup(c.Collapse);
            // The focus stays on its id (ASCII case ignored) when a message of it still has a
            // row, without an event; otherwise it moves, with one.
            const TAsciiCaseEqual sameId;
            bool focusStays = false;
            for (size_t i = 0; i < next.size(); ++i)
                if (sameId(next[i].Id, focused) && fresh.RowOfMessage(static_cast<int32_t>(i)) >= 0)
                    focusStays = true;
            ASSERT_GE(model.SelectedIndex(), 0);
            EXPECT_EQ(sameId(model.Messages()[static_cast<size_t>(model.SelectedIndex())].Id, focused), focusStays);
            EXPECT_EQ(selectionEvents, focusStays ? 0 : 1);
            EXPECT_EQ(model.SelectedCount(), 1);
            model.OnSelectionChanged = nullptr;
            ASSERT_EQ(model.Captions(), fresh.Captions());
            for (size_t r = 0; r < fresh.Rows().size(); ++r) {
                EXPECT_EQ(model.Rows()[r].MessageIndex, fresh.Rows()[r].MessageIndex) << r;
                EXPECT_FLOAT_EQ(model.Rows()[r].Top, fresh.Rows()[r].Top) << r;
                EXPECT_EQ(model.Rows()[r].Caption, fresh.Rows()[r].Caption) << r;
                EXPECT_EQ(model.Rows()[r].ConversationCount, fresh.Rows()[r].ConversationCount) << r;
            }
            EXPECT_FLOAT_EQ(model.ContentHeight(), fresh.ContentHeight());
            for (size_t i = 0; i < next.size(); ++i)
                EXPECT_EQ(model.RowOfMessage(static_cast<int32_t>(i)), fresh.RowOfMessage(static_cast<int32_t>(i))) << i;

            // The message at the top keeps its place on screen.
            int32_t topNow = -1;
            for (size_t i = 0; i < next.size(); ++i)
                if (next[i].Id == topId)
                    topNow = static_cast<int32_t>(i);
            if (topNow >= 0) {
                EXPECT_FLOAT_EQ(model.Rows()[static_cast<size_t>(model.RowOfMessage(topNow))].Top - model.ScrollOffset(),
                    topOnScreen);
            }
            // Messages that stayed keep their display texts.
            if (c.Edited) {
                for (const auto& row : model.Rows())
                    if (row.Kind == TMessageListModel::rkMessage
                        && model.Messages()[static_cast<size_t>(row.MessageIndex)].FromName != "Carla")
                        model.DisplaySender(row.MessageIndex);
                EXPECT_EQ(model.PreparedTextCount(), prepared);
            }
            // Every message shows the texts of its new record.
            for (const auto& row : fresh.Rows())
                if (row.Kind == TMessageListModel::rkMessage) {
                    const int32_t index = row.MessageIndex;
                    EXPECT_EQ(model.DisplaySender(index), fresh.DisplaySender(index)) << index;
                    EXPECT_EQ(model.DisplayDate(index), fresh.DisplayDate(index)) << index;
                    EXPECT_EQ(model.DisplaySize(index), fresh.DisplaySize(index)) << index;
                    EXPECT_EQ(model.CleanPreview(index), fresh.CleanPreview(index)) << index;
                    EXPECT_TRUE(model.Messages()[static_cast<size_t>(index)] == next[static_cast<size_t>(index)]) << index;
                }
            current = next;
        }
    }
}

// Group rows point to captions the list keeps; when there are many (here a category per
// message) a full build lets them go. Through edits and builds past that point every row
// still shows the caption a fresh list shows.
TEST(MessageListModel, ManyGroupCaptionsStayRightThroughEditsAndBuilds)
{
    std::vector<Domain::TMailMessage> messages;
    std::vector<std::string> texts;
    for (int i = 0; i < 1'500; ++i) {
        messages.push_back(Message(i + 1, TDateTime::Encode(2024, 3, 12, 9, 0).AddMinutes(-i)));
        texts.push_back("Kategorie " + std::to_string(i));
    }
    TModel model;
    model.SetSortField(msfCategory);
    model.ApplySnapshot(messages, texts, true, {});
    auto expectAsFresh = [&](const char* AStep) {
        SCOPED_TRACE(AStep);
        TModel fresh;
        fresh.SetSortField(msfCategory);
        fresh.SetSortDescending(model.SortDescending());
        fresh.ApplySnapshot(messages, texts, true, {});
        EXPECT_EQ(model.Captions(), fresh.Captions());
    };
    expectAsFresh("first build");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // New mail with a category of its own, edited in; then a full build in the other
        // order, which lets the captions go, and one back.
        const size_t builds = model.RowBuildCount();
        messages.insert(messages.begin(), Message(5'000 + round, TDateTime::Encode(2024, 3, 13, 9, round)));
        texts.insert(texts.begin(), "Neu " + std::to_string(round));
        model.ApplySnapshot(messages, texts, true, {});
        model.EnsureRows();
        EXPECT_EQ(model.RowBuildCount(), builds);
        expectAsFresh("new mail");
        model.SetSortDescending(!model.SortDescending());
        expectAsFresh("built in the other order");
        messages.erase(messages.begin() + 7);
        texts.erase(texts.begin() + 7);
        model.ApplySnapshot(messages, texts, true, {});
        expectAsFresh("a message removed");
        model.SetSortDescending(!model.SortDescending());
        expectAsFresh("built back");
    }
}

// A block change keeps the list's arrays across snapshots: the category texts, and the
// records themselves when the host keeps its own. Only the block's entries are inserted or
// erased, so every message must end as a fresh list given the snapshot holds it: every
// field of its record (also the ones a snapshot is not compared by), its category text (or
// none past the end of the texts) in rows, captions, comparisons and the digests of later
// edits; and the selection stays on its message.
TEST(MessageListModel, BlockChangesKeepTheListsArraysAsAFreshListWouldHoldThem)
{
    using TMessages = std::vector<Domain::TMailMessage>;
    using TTexts = std::vector<std::string>;
    TMessages base;
    TTexts baseTexts;
    for (int i = 0; i < 24; ++i) {
        base.push_back(Message(i + 1, TDateTime::Encode(2024, 3, 12 - i / 4, 18 - i % 4, 0), i % 3 == 0 ? "Anna" : "Bernd"));
        baseTexts.push_back(i % 3 == 0 ? "Kategorie " + std::to_string(i % 4) : std::string());
    }
    auto arrived = [](int ANumber, TDateTime AReceived) { return Message(ANumber, AReceived, "Carla"); };
    struct TCase {
        const char* Name;
        TVelmoraSortField Sort;
        // Edits the messages and their texts (which may be shorter than the messages).
        std::function<void(TMessages&, TTexts&, int)> Change;
    };
    const TCase cases[] = {
        { "new mail on top with a text", msfReceived,
            [&](TMessages& M, TTexts& T, int N) {
                M.insert(M.begin(), arrived(100 + N, TDateTime::Encode(2024, 3, 13, 8 + N, 0)));
                T.insert(T.begin(), "Neu " + std::to_string(N));
            } },
        { "new mail on top under category order", msfCategory,
            [&](TMessages& M, TTexts& T, int N) {
                M.insert(M.begin(), arrived(100 + N, TDateTime::Encode(2024, 3, 13, 8 + N, 0)));
                T.insert(T.begin(), "Kategorie " + std::to_string(N));
            } },
        { "a block of two in the middle", msfReceived,
            [&](TMessages& M, TTexts& T, int N) {
                M.insert(M.begin() + 10, { arrived(100 + 2 * N, TDateTime::Encode(2024, 3, 12, 7, N)),
                                            arrived(101 + 2 * N, TDateTime::Encode(2024, 3, 5, 9, N)) });
                T.insert(T.begin() + 10, { "Zwei", std::string() });
            } },
        { "new mail past the end of the texts", msfReceived,
            [&](TMessages& M, TTexts& T, int N) {
                // The last texts are empty, so the messages before the new one keep theirs.
                M.insert(M.end() - 2, arrived(100 + N, TDateTime::Encode(2024, 2, 1, 9, N)));
                T.resize(std::min(T.size(), M.size() - 3));
            } },
        { "the first message removed", msfReceived,
            [](TMessages& M, TTexts& T, int) {
                M.erase(M.begin());
                T.erase(T.begin());
            } },
        { "messages removed under category order", msfCategory,
            [](TMessages& M, TTexts& T, int) {
                M.erase(M.begin() + 2, M.begin() + 4);
                T.erase(T.begin() + 2, T.begin() + 4);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TModel model;
        model.SetSortField(c.Sort);
        TMessages current = base;
        TTexts texts = baseTexts;
        model.ApplySnapshot(current, texts, true, {});
        model.EnsureRows();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // A message from the fifth row on that no case removes keeps the focus.
            int32_t focus = -1;
            for (size_t r = 4; r < model.Rows().size() && focus < 0; ++r)
                if (model.Rows()[r].Kind == TMessageListModel::rkMessage && model.Rows()[r].MessageIndex >= 5)
                    focus = model.Rows()[r].MessageIndex;
            ASSERT_GE(focus, 0);
            model.SelectSingle(focus);
            const std::string focused = model.Messages()[static_cast<size_t>(focus)].Id;
            const size_t builds = model.RowBuildCount();

            TMessages next = current;
            TTexts nextTexts = texts;
            c.Change(next, nextTexts, round);
            // Fields that do not make a snapshot differ, on messages that stay.
            for (size_t i : { size_t { 6 }, next.size() - 1 }) {
                next[i].NativeMessageClass = "IPM.Note.Runde" + std::to_string(round);
                next[i].NativePropertiesJson = "{\"runde\":" + std::to_string(round) + "}";
                next[i].MeetingKind = static_cast<Domain::TMeetingMessageKind>(round % 2);
                next[i].SecurityMode = static_cast<Domain::TMailSecurityMode>(1 + round);
            }
            // The host's records read in the first rounds, handed over in the last.
            if (round < 2)
                model.ApplySnapshot(next, nextTexts, true, {});
            else
                model.ApplySnapshot(TMessages(next), TTexts(nextTexts), true, {});
            model.EnsureRows();
            EXPECT_EQ(model.RowBuildCount(), builds);

            TModel fresh;
            fresh.SetSortField(c.Sort);
            fresh.ApplySnapshot(next, nextTexts, true, {});
            ASSERT_EQ(model.Messages().size(), next.size());
            ASSERT_EQ(model.CategoryTexts().size(), next.size());
            for (size_t i = 0; i < next.size(); ++i) {
                const int32_t index = static_cast<int32_t>(i);
                EXPECT_EQ(model.CategoryTextAt(index), fresh.CategoryTextAt(index)) << i;
                EXPECT_TRUE(model.Messages()[i] == fresh.Messages()[i]) << i;
            }
            EXPECT_EQ(model.Captions(), fresh.Captions());
            EXPECT_TRUE(model.SnapshotEquals(next, nextTexts));
            ASSERT_GE(model.SelectedIndex(), 0);
            EXPECT_EQ(model.Messages()[static_cast<size_t>(model.SelectedIndex())].Id, focused);
            EXPECT_EQ(model.SelectedCount(), 1);

            // A read state set by the list and then reported by the host is no change: the
            // list's digest of the message was made with the message's own text.
            const int revision = model.SnapshotRevision();
            for (size_t i : { size_t { 0 }, next.size() / 2, next.size() - 1 }) {
                model.SetMessageRead(static_cast<int32_t>(i), !next[i].IsRead);
                next[i].IsRead = !next[i].IsRead;
            }
            model.ApplySnapshot(next, nextTexts, true, {});
            EXPECT_EQ(model.SnapshotRevision(), revision);
            current = next;
            texts = nextTexts;
        }
    }
}

// A host that keeps no copy of its own edits the list's records through the list: the
// edits end exactly as the snapshot of the edited records would (rows, captions,
// selection, scroll position, revision, events), the list's records are the edited ones
// field by field, and its digests match them, so the next snapshot from the host is
// compared right.
TEST(MessageListModel, EditsOfTheListsRecordsEndAsTheirSnapshotWould)
{
    using TMessages = std::vector<Domain::TMailMessage>;
    using TTexts = std::vector<std::string>;
    TMessages base;
    TTexts texts;
    for (int i = 0; i < 40; ++i) {
        base.push_back(Message(i + 1, TDateTime::Encode(2024, 3, 12 - i / 5, 18 - i % 5, 0), i % 3 == 0 ? "Anna" : "Bernd"));
        base.back().Subject = "Betreff " + std::to_string(i % 7);
        texts.push_back(i % 4 == 0 ? "Kategorie " + std::to_string(i % 3) : std::string());
    }
    using TUpdates = std::vector<std::pair<int32_t, Domain::TMailMessage>>;
    struct TCase {
        const char* Name;
        TVelmoraSortField Sort;
        bool Scrolled;
        // The records to change (none for a removal) or the indexes to remove.
        std::function<TUpdates(const TMessages&)> Updates;
        std::vector<int32_t> Removed;
    };
    auto one = [](int32_t AIndex, std::function<void(Domain::TMailMessage&)> AEdit) {
        return [AIndex, AEdit](const TMessages& AMessages) {
            TUpdates updates { { AIndex, AMessages[static_cast<size_t>(AIndex)] } };
            AEdit(updates[0].second);
            return updates;
        };
    };
    const TCase cases[] = {
        { "a sender photo", msfReceived, true,
            one(12, [](Domain::TMailMessage& M) { M.SummarySenderPhotoPath = "/photos/anna.png"; }), {} },
        { "two photos, one message twice (the last counts)", msfReceived, false,
            [](const TMessages& M) {
                TUpdates updates { { 3, M[3] }, { 30, M[30] }, { 3, M[3] } };
                updates[0].second.SummarySenderPhotoPath = "/a.png";
                updates[1].second.SummarySenderPhotoVersion = "7";
                updates[2].second.SummarySenderPhotoPath = "/b.png";
                return updates;
            },
            {} },
        { "one message changed and put back", msfReceived, true,
            [](const TMessages& M) {
                TUpdates updates { { 8, M[8] }, { 8, M[8] } };
                updates[0].second.Subject = "Zwischendurch";
                return updates;
            },
            {} },
        { "a subject under subject order", msfSubject, true,
            one(12, [](Domain::TMailMessage& M) { M.Subject = "Aaa zuerst"; }), {} },
        { "a field the snapshot is not compared by", msfReceived, true,
            one(5, [](Domain::TMailMessage& M) { M.NativePropertiesJson = "{\"x\":1}"; }), {} },
        { "an index out of range", msfReceived, false,
            one(0, [](Domain::TMailMessage&) {}), {} },
        { "the first message removed", msfReceived, true, nullptr, { 0 } },
        { "a block of two in the middle", msfReceived, true, nullptr, { 21, 20 } },
        { "the selected message removed", msfReceived, false, nullptr, { 10 } },
        { "two messages apart", msfReceived, true, nullptr, { 2, 30, 99, -1 } },
        { "a block under sender order", msfSender, true, nullptr, { 15, 16, 17 } },
        { "all messages", msfReceived, true, nullptr, [] {
             std::vector<int32_t> all;
             for (int32_t i = 0; i < 40; ++i)
                 all.push_back(i);
             return all;
         }() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Through the list's own records (edited) and through a snapshot of the edited records.
        TModel edited;
        TModel snapshot;
        int events[2][3] = {};
        TModel* models[] = { &edited, &snapshot };
        for (int m = 0; m < 2; ++m) {
            TModel& model = *models[m];
            model.SetSortField(c.Sort);
            model.ApplySnapshot(base, texts, true, {});
            model.EnsureRows();
            if (c.Scrolled)
                model.ScrollTo(7 * model.RowHeight() + 5);
            model.SelectSingle(10);
            model.OnSelectionChanged = [&events, m] { ++events[m][0]; };
            model.OnRepaint = [&events, m] { ++events[m][1]; };
            model.OnLoadMore = [&events, m] { ++events[m][2]; };
        }
        const size_t builds = edited.RowBuildCount();
        const int32_t revision = edited.SnapshotRevision();
        TMessages next = edited.Messages();
        TTexts nextTexts = edited.CategoryTexts();
        if (c.Updates) {
            TUpdates updates = c.Updates(next);
            if (std::string(c.Name) == "an index out of range")
                updates = { { 40, next[0] }, { -1, next[1] } };
            for (const auto& [index, message] : updates)
                if (index >= 0 && index < 40)
                    next[static_cast<size_t>(index)] = message;
            edited.UpdateMessages(std::move(updates), false, {});
        } else {
            std::vector<int32_t> removed = c.Removed;
            std::sort(removed.begin(), removed.end(), std::greater<>());
            for (int32_t index : removed)
                if (index >= 0 && index < 40) {
                    next.erase(next.begin() + index);
                    nextTexts.erase(nextTexts.begin() + index);
                }
            edited.RemoveMessages(c.Removed, false, {});
        }
        snapshot.ApplySnapshot(next, nextTexts, false, {});

        ASSERT_EQ(edited.Messages().size(), next.size());
        for (size_t i = 0; i < next.size(); ++i)
            EXPECT_TRUE(edited.Messages()[i] == next[i]) << i;
        EXPECT_EQ(edited.CategoryTexts(), snapshot.CategoryTexts());
        EXPECT_EQ(edited.Captions(), snapshot.Captions());
        EXPECT_EQ(edited.SelectedIndex(), snapshot.SelectedIndex());
        EXPECT_EQ(edited.SelectedCount(), snapshot.SelectedCount());
        EXPECT_FLOAT_EQ(edited.ScrollOffset(), snapshot.ScrollOffset());
        EXPECT_EQ(edited.SnapshotRevision(), snapshot.SnapshotRevision());
        EXPECT_EQ(edited.RowBuildCount() - builds, snapshot.RowBuildCount() - builds);
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(events[0][e], events[1][e]) << e;
        if (!c.Updates) {
            EXPECT_GT(edited.SnapshotRevision(), revision);
        }

        // The digests are the edited records': the same records again change nothing, and a
        // further change from the host is found as it is in the other list.
        const int32_t after = edited.SnapshotRevision();
        edited.ApplySnapshot(next, nextTexts, false, {});
        EXPECT_EQ(edited.SnapshotRevision(), after);
        if (next.size() > 3) {
            next[3].IsFlagged = !next[3].IsFlagged;
            edited.ApplySnapshot(next, nextTexts, false, {});
            snapshot.ApplySnapshot(next, nextTexts, false, {});
            EXPECT_EQ(edited.SnapshotRevision(), after + 1);
            EXPECT_TRUE(edited.Messages()[3] == snapshot.Messages()[3]);
            EXPECT_EQ(edited.Captions(), snapshot.Captions());
        }
    }
}

// Which focus counts as the user's: a selection made by a call (a click, a key) does; a
// view that opens focuses nothing; one the list moves to because a refresh took the
// focused message away does not count, and a list whose focused message left under the
// unread filter stays without focus through a refresh.
TEST(MessageListModel, OnlyAChosenFocusCountsAsChosen)
{
    std::vector<Domain::TMailMessage> base;
    for (int i = 0; i < 4; ++i) {
        Domain::TMailMessage message;
        message.Id = ViewsTest::Id(i + 1);
        message.Subject = "Nachricht " + std::to_string(i + 1);
        message.ReceivedUtc = TDateTime::Encode(2024, 3, 13, 9, 0).AddMinutes(-i);
        base.push_back(message);
    }
    TModel model;
    model.SetGroupMessages(false);
    // A list that opens focuses no message of its own.
    model.ApplySnapshot(base, {}, true, {});
    EXPECT_EQ(model.SelectedIndex(), -1);
    EXPECT_FALSE(model.SelectionChosen());
    model.SelectSingle(1);
    EXPECT_TRUE(model.SelectionChosen());

    // A refresh without the focused message: the neighbour takes the focus, not as chosen.
    std::vector<Domain::TMailMessage> without = base;
    without.erase(without.begin() + 1);
    model.ApplySnapshot(without, {}, true, {});
    ASSERT_GE(model.SelectedIndex(), 0);
    EXPECT_NE(model.Messages()[static_cast<size_t>(model.SelectedIndex())].Id, base[1].Id);
    EXPECT_FALSE(model.SelectionChosen());
    // The same message chosen again is the user's.
    model.SelectSingle(-1);
    model.SelectSingle(0);
    EXPECT_TRUE(model.SelectionChosen());

    // Under the unread filter the read message leaves, and a refresh focuses nothing.
    model.SetUnreadOnly(true);
    model.ApplySnapshot(base, {}, true, {});
    model.SelectSingle(2);
    model.SetMessageRead(2, true);
    EXPECT_EQ(model.SelectedIndex(), -1);
    std::vector<Domain::TMailMessage> refreshed = base;
    refreshed[2].IsRead = true;
    model.ApplySnapshot(refreshed, {}, true, {});
    EXPECT_EQ(model.SelectedIndex(), -1);
    EXPECT_FALSE(model.SelectionChosen());
}

// A snapshot of 70,000 messages is compared on several processors, which claim stretches of
// 1,024 records in turn: a change at either end of any stretch (the first, the last, and
// those where a fixed share per processor would end) is found, the category texts of
// moved-in records are written, and the same records again change nothing.
TEST(MessageListModel, LargeSnapshotsFindEveryChangeAcrossTheirParts)
{
    std::vector<Domain::TMailMessage> base;
    base.reserve(70'000);
    for (int i = 0; i < 70'000; ++i) {
        auto message = Message(i + 1, Now.AddMinutes(-i), i % 2 == 0 ? "Anna" : "Bernd");
        message.Subject = "Betreff " + std::to_string(i);
        base.push_back(std::move(message));
    }
    TModel model;
    model.ApplySnapshot(base, {}, true, {});
    model.EnsureRows();
    const size_t positions[] = { 0, 1, 1'023, 1'024, 2'047, 2'048, 16'383, 16'384, 17'499, 17'500, 34'999, 35'000, 52'499,
        52'500, 69'631, 69'632, 69'998, 69'999 };
    for (size_t position : positions) {
        SCOPED_TRACE(position);
        std::vector<Domain::TMailMessage> next = model.Messages();
        next[position].Subject = "Neu " + std::to_string(position);
        const int revision = model.SnapshotRevision();
        model.ApplySnapshot(next, {}, true, {});
        EXPECT_EQ(model.SnapshotRevision(), revision + 1);
        EXPECT_EQ(model.Messages()[position].Subject, next[position].Subject);
        model.ApplySnapshot(std::move(next), {}, true, {});
        EXPECT_EQ(model.SnapshotRevision(), revision + 1);
    }
    // Moved-in records get their category texts, in every part.
    std::vector<std::string> texts(base.size());
    texts[3] = "Rot";
    texts[69'000] = "Blau";
    const int revision = model.SnapshotRevision();
    model.ApplySnapshot(std::vector<Domain::TMailMessage>(model.Messages()), std::move(texts), true, {});
    EXPECT_EQ(model.SnapshotRevision(), revision + 1);
    EXPECT_EQ(model.Messages()[3].SummaryCategoryText, "Rot");
    EXPECT_EQ(model.Messages()[69'000].SummaryCategoryText, "Blau");
    EXPECT_EQ(model.CategoryTextAt(69'000), "Blau");
    EXPECT_EQ(model.Messages()[1].SummaryCategoryText, "");
}

// A host that made each record's digest when it made or changed the record hands the
// digests over with the records: the list reads none of the records to compare them, and
// every snapshot (equal, changed in place, new mail on top, a removal, a change that moves
// rows, a category text) ends as the same records read by the list end, by the same road
// (row builds and row edits) and with the same selection. Digests of another count are not
// used: the records are read instead.
TEST(MessageListModel, AHostsDigestsEndAsTheRecordsReadByTheList)
{
    std::vector<Domain::TMailMessage> base;
    for (int i = 0; i < 40; ++i) {
        auto message = Message(i + 1, TDateTime::Encode(2024, 3, 12 - i / 6, 18 - i % 6, 0), i % 3 == 0 ? "Anna" : "Bernd");
        message.Subject = "Betreff " + std::to_string(i);
        message.IsRead = i % 2 == 0;
        base.push_back(message);
    }
    auto digestsOf = [](const std::vector<Domain::TMailMessage>& AMessages) {
        std::vector<uint64_t> digests;
        for (const auto& message : AMessages)
            digests.push_back(MessageListDigest(message, message.SummaryCategoryText));
        return digests;
    };
    auto textsOf = [](const std::vector<Domain::TMailMessage>& AMessages) {
        std::vector<std::string> texts;
        for (const auto& message : AMessages)
            texts.push_back(message.SummaryCategoryText);
        return texts;
    };
    struct TStep {
        const char* Name;
        std::function<void(std::vector<Domain::TMailMessage>&)> Change;
    };
    const TStep steps[] = {
        { "equal", [](auto&) {} },
        { "subject changed in place", [](auto& M) { M[20].Subject = "Neu"; } },
        { "new mail on top", [](auto& M) { M.insert(M.begin(), Message(100, TDateTime::Encode(2024, 3, 13, 9, 0), "Carla")); } },
        { "top message removed", [](auto& M) { M.erase(M.begin()); } },
        { "a date that moves a row", [](auto& M) { M[5].ReceivedUtc = TDateTime::Encode(2024, 1, 2, 9, 0); } },
        { "a category text", [](auto& M) { M[7].SummaryCategoryText = "Rot"; } },
        { "the focused message removed", [](auto& M) { M.erase(M.begin() + 3); } },
    };
    TModel read;
    TModel digested;
    read.ApplySnapshot(std::vector<Domain::TMailMessage>(base), textsOf(base), true, {});
    digested.ApplyDigestedSnapshot(std::vector<Domain::TMailMessage>(base), digestsOf(base), true, {});
    read.SelectSingle(3);
    digested.SelectSingle(3);
    const size_t digestedRecords = digested.DigestedRecordCount();
    std::vector<Domain::TMailMessage> current = base;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change(current);
        read.ApplySnapshot(std::vector<Domain::TMailMessage>(current), textsOf(current), true, {});
        digested.ApplyDigestedSnapshot(std::vector<Domain::TMailMessage>(current), digestsOf(current), true, {});
        EXPECT_EQ(digested.DigestedRecordCount(), digestedRecords);
        EXPECT_EQ(digested.Captions(), read.Captions());
        EXPECT_EQ(digested.Messages(), read.Messages());
        EXPECT_EQ(digested.Messages(), current);
        EXPECT_EQ(digested.SnapshotRevision(), read.SnapshotRevision());
        EXPECT_EQ(digested.RowBuildCount(), read.RowBuildCount());
        EXPECT_EQ(digested.RowEditCount(), read.RowEditCount());
        EXPECT_EQ(digested.SelectedIndex(), read.SelectedIndex());
        EXPECT_EQ(digested.CategoryTexts(), read.CategoryTexts());
    }
    // The row edits and the change in place were taken, not only full builds.
    EXPECT_GE(digested.RowEditCount(), 2u);

    // One digest short: the records are read, with the same outcome.
    current[9].Subject = "Noch einmal neu";
    std::vector<uint64_t> shortDigests = digestsOf(current);
    shortDigests.pop_back();
    read.ApplySnapshot(std::vector<Domain::TMailMessage>(current), textsOf(current), true, {});
    digested.ApplyDigestedSnapshot(std::vector<Domain::TMailMessage>(current), std::move(shortDigests), true, {});
    EXPECT_EQ(digested.DigestedRecordCount(), digestedRecords + current.size());
    EXPECT_EQ(digested.Messages(), current);
    EXPECT_EQ(digested.SnapshotRevision(), read.SnapshotRevision());
    EXPECT_EQ(digested.Captions(), read.Captions());
}

// A list scrolled down with a message chosen there: whatever the next snapshot does around
// it (new mail above, messages above gone, another order, the chosen one read), the focus
// stays on that message by its id, still as the user's choice, and a command asks for it.
TEST(MessageListModel, ASnapshotKeepsTheChosenMessageByItsIdWhereverItsRowGoes)
{
    auto base = [] {
        std::vector<Domain::TMailMessage> messages;
        for (int i = 0; i < 60; ++i) {
            Domain::TMailMessage message = Message(i + 1, Now.AddMinutes(-i));
            message.Subject = "Nachricht " + std::to_string(i + 1);
            messages.push_back(message);
        }
        return messages;
    };
    const struct {
        const char* Name;
        std::function<void(std::vector<Domain::TMailMessage>&)> Change;
    } cases[] = {
        { "new mail above",
            [](std::vector<Domain::TMailMessage>& AMessages) {
                for (int i = 0; i < 7; ++i)
                    AMessages.insert(AMessages.begin(), Message(500 + i, Now.AddMinutes(i + 1)));
            } },
        { "messages above gone",
            [](std::vector<Domain::TMailMessage>& AMessages) { AMessages.erase(AMessages.begin() + 5, AMessages.begin() + 9); } },
        { "another order",
            [](std::vector<Domain::TMailMessage>& AMessages) {
                for (size_t i = 0; i < AMessages.size(); ++i)
                    AMessages[i].ReceivedUtc = Now.AddMinutes(-static_cast<int>(AMessages.size() - i));
            } },
        { "the chosen one read and flagged",
            [](std::vector<Domain::TMailMessage>& AMessages) {
                AMessages[40].IsRead = true;
                AMessages[40].IsFlagged = true;
            } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Name);
        TModel model;
        model.SetGroupMessages(false);
        model.ApplySnapshot(base(), {}, false, {});
        model.SelectSingle(model.Rows()[40].MessageIndex);
        model.SetScrollOffset(model.ContentHeight() / 2);
        ASSERT_GT(model.ScrollOffset(), 0.0f);
        Domain::TMailMessage chosen;
        ASSERT_TRUE(model.TryGetSelectedMessage(chosen));
        int changes = 0;
        model.OnSelectionChanged = [&] { ++changes; };
        std::vector<Domain::TMailMessage> next = base();
        each.Change(next);
        model.ApplySnapshot(next, {}, false, chosen.Id);
        Domain::TMailMessage now;
        ASSERT_TRUE(model.TryGetSelectedMessage(now));
        EXPECT_EQ(now.Id, chosen.Id);
        EXPECT_TRUE(model.SelectionChosen());
        EXPECT_EQ(changes, 0);
        ASSERT_EQ(model.GetSelectedMessages().size(), 1u);
        EXPECT_EQ(model.GetSelectedMessages()[0].Id, chosen.Id);
    }
}
