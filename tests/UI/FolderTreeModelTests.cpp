// The folder tree's rows and state: row building with favourites, accounts and shared
// mailboxes, the default and restored expanded keys, the nesting cut and parent cycles,
// selection by ids, the scroll model, unread counts, shortened names and the drop and
// drag-expand decisions.

#include "UI/Views/FolderTreeModel.h"

#include "HtmlViewer/Text/Graphemes.h"
#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

using ViewsTest::Id;

Domain::TMailAccount Account(int ANumber, const char* AName)
{
    Domain::TMailAccount account;
    account.Id = Id(ANumber);
    account.DisplayName = AName;
    return account;
}

Domain::TMailFolder Folder(int ANumber, int AAccount, int AParent, const char* AName,
    Domain::TMailFolderKind AKind = Domain::mfkCustom, int AUnread = 0)
{
    Domain::TMailFolder folder;
    folder.Id = Id(ANumber);
    folder.AccountId = Id(AAccount);
    folder.ParentId = AParent > 0 ? Id(AParent) : "";
    folder.DisplayName = AName;
    folder.Kind = AKind;
    folder.UnreadCount = AUnread;
    return folder;
}

// Row kinds and levels as a compact text: "F0 U1 A0 D1 D2 ...".
std::string Shape(const TFolderTreeModel& AModel)
{
    std::string text;
    for (const auto& row : AModel.Rows()) {
        if (!text.empty())
            text += ' ';
        text += "FAHUD"[row.Kind == ftrkFavoritesHeader ? 0
                : row.Kind == ftrkAccountHeader         ? 1
                : row.Kind == ftrkSharedMailboxHeader   ? 2
                : row.Kind == ftrkUnifiedInbox          ? 3
                                                        : 4];
        if (row.IsFavorite)
            text += '*';
        text += std::to_string(row.Level);
    }
    return text;
}

// One account (1): Posteingang (10, 5 unread) with Rechnungen (11) below it, Entwürfe (12),
// Archiv (13); Archiv is a favourite.
TFolderTreeModel OneAccount()
{
    TFolderTreeModel model;
    model.SetMailboxData({ Account(1, "Büro") },
        { { Folder(10, 1, 0, "Posteingang", Domain::mfkInbox, 5), Folder(11, 1, 10, "Rechnungen", Domain::mfkCustom, 12),
            Folder(12, 1, 0, "Entwürfe", Domain::mfkDrafts), Folder(13, 1, 0, "Archiv", Domain::mfkArchive) } },
        { Id(13), Id(10) });
    return model;
}

}

TEST(FolderTreeModel, NoAccountsGiveOnlyTheFavoritesHeader)
{
    TFolderTreeModel model;
    model.SetMailboxData({}, {}, {});
    ASSERT_EQ(model.RowCount(), 1);
    EXPECT_FALSE(model.Rows()[0].HasChildren);
    EXPECT_FLOAT_EQ(model.FavoritesPaneHeight(), 28);
    EXPECT_EQ(model.ExpandedKeysText(), "FAVORITES");
}

TEST(FolderTreeModel, RowsDefaultKeysAndGeometry)
{
    TFolderTreeModel model = OneAccount();
    // Favourites: header, unified inbox, Archiv (the favourite inbox gives no row); the account.
    EXPECT_EQ(Shape(model), "F0 U1 D*1 A0 D1 D2 D1 D1");
    EXPECT_EQ(model.ExpandedKeysText(), "A:" + Id(1) + "|D:" + Id(10) + "|FAVORITES");
    EXPECT_EQ(model.FavoritesRowCount(), 3);
    EXPECT_FLOAT_EQ(model.FavoritesPaneHeight(), 28 + 24 + 24 + 8);
    const auto& rows = model.Rows();
    EXPECT_FLOAT_EQ(rows[3].Top, 84);
    EXPECT_FLOAT_EQ(rows[3].Height, 28);
    EXPECT_FLOAT_EQ(rows[4].Top, 112);
    EXPECT_TRUE(rows[4].HasChildren && rows[4].Expanded);
    EXPECT_FALSE(rows[2].HasChildren); // favourite rows never expand
    EXPECT_EQ(model.UnifiedInboxUnreadCount(), 5);

    // Collapsing the favourites shrinks the pane to the header and the gap.
    int expansions = 0;
    model.OnExpansionChanged = [&] { ++expansions; };
    model.ToggleRow(0);
    EXPECT_EQ(expansions, 1);
    EXPECT_EQ(Shape(model), "F0 A0 D1 D2 D1 D1");
    EXPECT_FLOAT_EQ(model.FavoritesPaneHeight(), 36);
    model.SelectUnifiedInbox(false);
    EXPECT_EQ(Shape(model), "F0 U1 D*1 A0 D1 D2 D1 D1");

    // The font size scales the rows and is clamped.
    EXPECT_TRUE(model.SetFontSize(40));
    EXPECT_FLOAT_EQ(model.FontSize(), 32);
    EXPECT_FLOAT_EQ(model.Rows()[0].Height, 56);
    EXPECT_FLOAT_EQ(model.Rows()[1].Height, 48);
}

TEST(FolderTreeModel, RestoredKeysSuppressTheDefaultsAndLaterAccountsStartCollapsed)
{
    TFolderTreeModel model;
    model.RestoreExpandedKeys("A:" + Id(1));
    model.SetMailboxData({ Account(1, "Büro") }, { { Folder(10, 1, 0, "Posteingang", Domain::mfkInbox), Folder(11, 1, 10, "Rechnungen") } }, {});
    EXPECT_EQ(Shape(model), "F0 A0 D1");
    EXPECT_EQ(model.ExpandedKeysText(), "A:" + Id(1));

    TFolderTreeModel defaults = OneAccount();
    defaults.SetMailboxData({ Account(1, "Büro"), Account(2, "Privat") },
        { defaults.FolderGroups()[0], { Folder(20, 2, 0, "Posteingang", Domain::mfkInbox) } }, {});
    EXPECT_EQ(Shape(defaults), "F0 U1 A0 D1 D2 D1 D1 A0");

    // Keys are kept once ignoring case and round-trip, quoted when they hold the delimiter.
    TFolderTreeModel keys;
    keys.RestoreExpandedKeys("FAVORITES|d:x|D:X|\"a|b\"|A:1");
    EXPECT_EQ(keys.ExpandedKeysText(), "A:1|\"a|b\"|d:x|FAVORITES");
    keys.RestoreExpandedKeys(keys.ExpandedKeysText());
    EXPECT_EQ(keys.ExpandedKeysText(), "A:1|\"a|b\"|d:x|FAVORITES");
}

TEST(FolderTreeModel, NestingIsCutAfter33LevelsAndCyclesEnd)
{
    // A chain of 40 folders, each the child of the one before.
    std::vector<Domain::TMailFolder> chain;
    for (int i = 0; i < 40; ++i)
        chain.push_back(Folder(100 + i, 1, i == 0 ? 0 : 99 + i, "Ebene"));
    TFolderTreeModel model;
    model.SetMailboxData({ Account(1, "Büro") }, { chain }, {});
    ASSERT_EQ(model.RowCount(), 2 + 33);
    EXPECT_EQ(model.Rows().back().Level, 33);

    // A parent cycle reached through a shared root folder's children stops there too.
    Domain::TMailFolder root = Folder(200, 1, 0, "Freigegeben");
    root.ServerId = " EWS-Shared-Root ";
    // A second record of A below C closes the cycle A -> B -> C -> A ...
    TFolderTreeModel cycle;
    cycle.SetMailboxData({ Account(1, "Büro") },
        { { Folder(10, 1, 0, "Posteingang", Domain::mfkInbox), root, Folder(201, 1, 200, "Team"), Folder(202, 1, 201, "A"),
            Folder(203, 1, 202, "B"), Folder(204, 1, 203, "C"), Folder(202, 1, 204, "A") } },
        {});
    EXPECT_LT(cycle.RowCount(), 200);
    EXPECT_EQ(cycle.Rows().back().Level, 33);
    // The shared root has no row; its child Team is a top-level folder after Posteingang.
    EXPECT_EQ(cycle.FolderOfRow(4).DisplayName, "Team");
    EXPECT_EQ(cycle.Rows()[4].Level, 1);
}

TEST(FolderTreeModel, SharedMailboxesFollowTheAccount)
{
    Domain::TMailFolder mailbox = Folder(300, 1, 0, "Vertrieb (freigegeben)");
    mailbox.ServerId = "EWS-Shared-Mailbox:vertrieb@firma.de";
    Domain::TMailFolder hidden = Folder(302, 1, 0, "Versteckt");
    hidden.SyncToken = "navigation-hidden:1";
    TFolderTreeModel model;
    model.SetMailboxData({ Account(1, "Büro") },
        { { mailbox, Folder(10, 1, 0, "Posteingang", Domain::mfkInbox), Folder(301, 1, 300, "Angebote"), hidden,
            Folder(303, 1, 999, "Verwaist") } },
        {});
    EXPECT_EQ(Shape(model), "F0 U1 A0 D1 H0 D1");
    const auto& rows = model.Rows();
    EXPECT_FLOAT_EQ(rows[4].Top, rows[2].Top + 28 + 24 + 8);
    // Activating the mailbox header toggles it instead of selecting.
    int changes = 0;
    model.OnChange = [&] { ++changes; };
    model.ActivateRow(4, true);
    EXPECT_EQ(Shape(model), "F0 U1 A0 D1 H0");
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(model.SelectedFolderId().empty());
}

TEST(FolderTreeModel, SelectionIsKeptByIds)
{
    TFolderTreeModel model = OneAccount();
    int changes = 0;
    model.OnChange = [&] { ++changes; };
    model.SelectFolder(Id(1), Id(13), true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.IsRowSelected(2) && model.IsRowSelected(7)); // favourite and account row
    EXPECT_TRUE(model.SelectedIsFavorite());
    EXPECT_EQ(model.CurrentRow(), 2);
    model.SelectFolder(Id(1), Id(13), true);
    EXPECT_EQ(changes, 1);

    // Inside a collapsed parent: stored, no event, no highlight; still found in the data.
    model.ToggleRow(4);
    model.SelectFolder(Id(1), Id(11), true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.CurrentRow(), -1);
    Domain::TMailAccount account;
    Domain::TMailFolder folder;
    ASSERT_TRUE(model.TryGetSelected(account, folder));
    EXPECT_EQ(folder.DisplayName, "Rechnungen");
    EXPECT_EQ(account.DisplayName, "Büro");

    model.SelectUnifiedInbox(true);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(model.TryGetSelected(account, folder));
    EXPECT_FALSE(model.SelectedIsFavorite());
    // New data keeps the selection without an event; without an inbox it becomes empty.
    model.SetMailboxData(model.Accounts(), model.FolderGroups(), {});
    EXPECT_TRUE(model.UnifiedInboxSelected());
    model.SetMailboxData(model.Accounts(), { { Folder(12, 1, 0, "Entwürfe", Domain::mfkDrafts) } }, {});
    EXPECT_FALSE(model.UnifiedInboxSelected());
    EXPECT_EQ(changes, 2);
}

TEST(FolderTreeModel, UpdateFolderDataTakesCountsOnly)
{
    TFolderTreeModel model = OneAccount();
    int repaints = 0;
    model.OnRepaint = [&] { ++repaints; };
    auto groups = model.FolderGroups();
    groups[0][1].DisplayName = "Rechnungen 2026";
    EXPECT_FALSE(model.UpdateFolderData(groups));
    EXPECT_EQ(model.FolderGroups()[0][1].DisplayName, "Rechnungen");
    groups = model.FolderGroups();
    groups[0][0].UnreadCount = 9;
    EXPECT_TRUE(model.UpdateFolderData(groups));
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(model.UnifiedInboxUnreadCount(), 9);
    EXPECT_FALSE(model.UpdateFolderData({}));
}

TEST(FolderTreeModel, UnreadCountsNeverWrapAround)
{
    TVelmoraFolderGroups groups { { Folder(10, 1, 0, "Posteingang", Domain::mfkInbox, 3) },
        { Folder(20, 2, 0, "Posteingang", Domain::mfkInbox, std::numeric_limits<int32_t>::max()) } };
    const struct {
        int Folder;
        int32_t Start;
        int32_t Delta;
        bool Result;
        int32_t Count;
    } cases[] = {
        { 10, 3, -5, true, 0 },
        { 10, 3, 2, true, 5 },
        { 10, 3, 0, false, 3 },
        { 99, 3, 1, false, 3 },
        { 20, std::numeric_limits<int32_t>::max(), 1, true, std::numeric_limits<int32_t>::max() },
        { 20, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), true, std::numeric_limits<int32_t>::max() },
        { 10, -5, -2147483647, true, 0 },
        { 10, 7, -2147483647, true, 0 },
    };
    for (const auto& c : cases) {
        auto& folder = c.Folder == 20 ? groups[1][0] : groups[0][0];
        folder.UnreadCount = c.Start;
        EXPECT_EQ(AdjustFolderUnreadCount(groups, Id(c.Folder), c.Delta), c.Result) << c.Start << " " << c.Delta;
        EXPECT_EQ(folder.UnreadCount, c.Count) << c.Start << " " << c.Delta;
    }
    EXPECT_FALSE(AdjustFolderUnreadCount(groups, "not-an-id", 1));

    // The unified inbox sum of two huge counts stays the largest count instead of turning negative.
    groups[0][0].UnreadCount = std::numeric_limits<int32_t>::max();
    TFolderTreeModel model;
    model.SetMailboxData({ Account(1, "A"), Account(2, "B") }, groups, {});
    EXPECT_EQ(model.UnifiedInboxUnreadCount(), std::numeric_limits<int32_t>::max());
}

TEST(FolderTreeModel, ScrollModelPinsTheFavorites)
{
    std::vector<Domain::TMailFolder> folders { Folder(10, 1, 0, "Posteingang", Domain::mfkInbox) };
    for (int i = 0; i < 30; ++i)
        folders.push_back(Folder(20 + i, 1, 0, "Projekt"));
    TFolderTreeModel model;
    int scrolls = 0;
    model.OnScrollChanged = [&] { ++scrolls; };
    model.SetMailboxData({ Account(1, "Büro") }, { folders }, {});
    model.SetViewportHeight(300);
    const float pane = model.FavoritesPaneHeight(); // 28 + 24 + 8
    EXPECT_FLOAT_EQ(pane, 60);
    EXPECT_FLOAT_EQ(model.MaxScrollOffset(), (28 + 31 * 24) - 240.0f);
    EXPECT_EQ(model.RowAtY(10), 0);
    EXPECT_EQ(model.RowAtY(55), -1); // the gap
    EXPECT_EQ(model.RowAtY(60), 2);
    model.SetScrollOffset(1e6);
    EXPECT_FLOAT_EQ(model.ScrollOffset(), model.MaxScrollOffset());
    EXPECT_EQ(model.RowAtY(30), 1); // still the pinned inbox
    EXPECT_FLOAT_EQ(model.RowVisualTop(1), 28);
    EXPECT_FLOAT_EQ(model.RowVisualTop(model.RowCount() - 1) + 24, 300);
    // Selecting the first folder scrolls it back below the pane.
    model.SelectFolder(Id(1), Id(20), false);
    EXPECT_FLOAT_EQ(model.RowVisualTop(model.CurrentRow()), pane);
    EXPECT_FLOAT_EQ(model.ScrollOffset(), 112 - pane);
    // The content shrinks: the offset is clamped into the new range.
    model.SetMailboxData(model.Accounts(), { { folders[0], folders[1] } }, {});
    EXPECT_FLOAT_EQ(model.ScrollOffset(), 0);
    EXPECT_GT(scrolls, 0);
}

TEST(FolderTreeModel, DropsAreRefusedForForeignMessages)
{
    TFolderTreeModel model = OneAccount();
    auto message = [](int ANumber, int AAccount, int AFolder) {
        Domain::TMailMessage m;
        m.Id = Id(ANumber);
        m.AccountId = Id(AAccount);
        m.FolderId = Id(AFolder);
        return m;
    };
    // Row 6 is Entwürfe (12) in the account section, row 2 the favourite Archiv, row 3 the account header.
    Domain::TMailFolder folder;
    const std::vector<Domain::TMailMessage> fromInbox { message(500, 1, 10), message(501, 1, 10) };
    EXPECT_TRUE(model.ResolveMessagesDrop(6, &fromInbox, folder));
    EXPECT_EQ(folder.DisplayName, "Entwürfe");
    EXPECT_TRUE(model.ResolveMessagesDrop(2, &fromInbox, folder));
    EXPECT_FALSE(model.ResolveMessagesDrop(3, &fromInbox, folder));
    EXPECT_FALSE(model.ResolveMessagesDrop(1, &fromInbox, folder));
    EXPECT_FALSE(model.ResolveMessagesDrop(6, nullptr, folder));
    const std::vector<Domain::TMailMessage> none;
    EXPECT_FALSE(model.ResolveMessagesDrop(6, &none, folder));
    const std::vector<Domain::TMailMessage> oneAlreadyThere { message(500, 1, 10), message(501, 1, 12) };
    EXPECT_FALSE(model.ResolveMessagesDrop(6, &oneAlreadyThere, folder));
    const std::vector<Domain::TMailMessage> otherAccount { message(500, 1, 10), message(501, 2, 20) };
    EXPECT_FALSE(model.ResolveMessagesDrop(6, &otherAccount, folder));
    EXPECT_TRUE(folder.Id.empty());
}

TEST(FolderTreeModel, DragRestingOnACollapsedFolderExpandsItAfter650Ms)
{
    TFolderTreeModel model = OneAccount();
    model.ToggleRow(4); // collapse Posteingang
    int expansions = 0;
    model.OnExpansionChanged = [&] { ++expansions; };
    Domain::TMailMessage m;
    m.Id = Id(500);
    m.AccountId = Id(1);
    m.FolderId = Id(12);
    const std::vector<Domain::TMailMessage> messages { m };
    EXPECT_TRUE(model.UpdateDragExpand(4, &messages, 1000));
    EXPECT_TRUE(model.UpdateDragExpand(4, &messages, 1649));
    EXPECT_EQ(expansions, 0);
    EXPECT_FALSE(model.UpdateDragExpand(4, &messages, 1650));
    EXPECT_EQ(expansions, 1);
    EXPECT_TRUE(model.Rows()[4].Expanded);
    EXPECT_EQ(model.DragExpandRow(), -1);
    // Now expanded: no candidate, no second toggle.
    EXPECT_FALSE(model.UpdateDragExpand(4, &messages, 5000));
    EXPECT_EQ(expansions, 1);

    // The timer's path, and a row that vanished before it fired.
    model.ToggleRow(4);
    EXPECT_TRUE(model.UpdateDragExpand(4, &messages, 0));
    model.DragExpandTimerFired();
    EXPECT_EQ(expansions, 3);
    model.ToggleRow(4);
    EXPECT_TRUE(model.UpdateDragExpand(4, &messages, 0));
    model.SetMailboxData({}, {}, {});
    model.DragExpandTimerFired();
    EXPECT_EQ(expansions, 4);
    // Messages of another account never make a candidate.
    m.AccountId = Id(2);
    const std::vector<Domain::TMailMessage> foreign { m };
    EXPECT_FALSE(OneAccount().UpdateDragExpand(4, &foreign, 0));
}

TEST(FolderTreeModel, NamesAreShortenedAtWholeCharacters)
{
    // Every grapheme cluster is 10 wide, the ellipsis too.
    auto measure = [](std::string_view AText) { return 10.0f * HtmlViewer::CountGraphemeClusters(AText); };
    EXPECT_EQ(EllipsizeFolderText("Rechnungen", 100, measure), "Rechnungen");
    EXPECT_EQ(EllipsizeFolderText("Rechnungen", 0, measure), "Rechnungen");
    EXPECT_EQ(EllipsizeFolderText("Rechnungen", 50, measure), "Rech\xE2\x80\xA6");
    EXPECT_EQ(EllipsizeFolderText("Rechnungen", 5, measure), "Re\xE2\x80\xA6");
    // An emoji outside the basic plane (a surrogate pair in UTF-16) and a family sequence
    // are never cut in half.
    const std::string name = "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89 Feier \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 Familie";
    for (float width = 10; width < 200; width += 10) {
        const std::string cut = EllipsizeFolderText(name, width, measure);
        const std::string kept = cut.substr(0, cut.size() - (cut == name ? 0 : 3));
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
        const auto clusters = HtmlViewer::SplitGraphemeClusters(name);
        size_t boundary = 0;
        bool atBoundary = kept.empty();
        for (const auto cluster : clusters) {
            boundary += cluster.size();
            atBoundary = atBoundary || boundary == kept.size();
        }
        EXPECT_TRUE(atBoundary) << width;
    }
    EXPECT_EQ(EllipsizeFolderText(name, 40, measure), "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89 \xE2\x80\xA6");
}
