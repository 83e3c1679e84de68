// The folder tree widget: counts in bold after the name, selection fills, the cached
// background, mouse, keys and wheel, and message drags from the message list (drop,
// refusal of foreign messages, expansion after 650 ms on a fake clock).

#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"

#include "ViewsTestSupport.h"

#include <QtCore/QMimeData>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

using ViewsTest::Id;

Domain::TMailFolder WidgetFolder(int ANumber, int AParent, const char* AName, Domain::TMailFolderKind AKind, int AUnread)
{
    Domain::TMailFolder folder;
    folder.Id = Id(ANumber);
    folder.AccountId = Id(1);
    folder.ParentId = AParent > 0 ? Id(AParent) : "";
    folder.DisplayName = AName;
    folder.Kind = AKind;
    folder.UnreadCount = AUnread;
    return folder;
}

constexpr uint32_t Surface = 0xFFFFFFFF;
constexpr uint32_t Selected = 0xFF1264A3;

// Rows: 0 Favoriten, 1 Posteingang (unified), 2 Büro, 3 Posteingang, 4 Rechnungen (12),
// 5 Lieferanten, 6 Entwürfe (0).
struct TTree {
    TTree()
    {
        ViewsTest::EnsureWidgetApplication();
        Tree = std::make_unique<TVelmoraFolderTree>();
        Tree->resize(260, 400);
        Tree->ApplyPalette({ Surface, 0xFF222222, 0xFF666666, 0xFFD6D6D6, Selected, 0xFFE8E8E8, 0xFF0078D4 });
        Domain::TMailAccount account;
        account.Id = Id(1);
        account.DisplayName = "  Büro ";
        Tree->SetMailboxData({ account },
            { { WidgetFolder(10, 0, "Posteingang", Domain::mfkInbox, 3), WidgetFolder(11, 10, "Rechnungen", Domain::mfkCustom, 12),
                WidgetFolder(12, 11, "Lieferanten", Domain::mfkCustom, 0), WidgetFolder(13, 0, "Entwürfe", Domain::mfkDrafts, 0) } },
            {});
        Tree->TickSource = [this] { return Tick; };
        Tree->OnChange = [this] { ++Changes; };
        Tree->OnExpansionChanged = [this] { ++Expansions; };
    }
    QPointF Row(int ARow, double AX = 150) const
    {
        const QRectF rect = Tree->RowRect(ARow);
        return { AX, rect.center().y() };
    }
    std::unique_ptr<TVelmoraFolderTree> Tree;
    uint64_t Tick = 0;
    int Changes = 0;
    int Expansions = 0;
};

void Press(QWidget* AWidget, QPointF APoint)
{
    QMouseEvent event(QEvent::MouseButtonPress, APoint, AWidget->mapToGlobal(APoint), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(AWidget, &event);
}

void Wheel(QWidget* AWidget, int ADelta)
{
    QWheelEvent event(QPointF(100, 100), AWidget->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, ADelta),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(AWidget, &event);
}

// Dark pixels (ink) inside a rectangle of the image.
int Ink(const QImage& AImage, const QRect& ARect)
{
    int count = 0;
    for (int y = ARect.top(); y <= ARect.bottom(); ++y)
        for (int x = ARect.left(); x <= ARect.right(); ++x)
            if (qGray(AImage.pixel(x, y)) < 160)
                ++count;
    return count;
}

int LastInkColumn(const QImage& AImage, const QRect& ARect)
{
    int last = -1;
    for (int y = ARect.top(); y <= ARect.bottom(); ++y)
        for (int x = ARect.left(); x <= ARect.right(); ++x)
            if (qGray(AImage.pixel(x, y)) < 160)
                last = std::max(last, x);
    return last;
}

}

TEST(FolderTreeWidget, UnreadCountsAreBoldAndFollowTheName)
{
    TTree tree;
    EXPECT_EQ(tree.Tree->RowText(4), "Rechnungen");
    EXPECT_EQ(tree.Tree->RowUnreadCount(4), 12);
    EXPECT_EQ(tree.Tree->RowText(2), "Büro");
    EXPECT_EQ(tree.Tree->RowText(0), "Favoriten");
    EXPECT_EQ(tree.Tree->RowUnreadCount(1), 3);
    const QImage counted = tree.Tree->grab().toImage();
    const QRect name4(static_cast<int>(TVelmoraFolderTree::FolderTextLeft(2)), static_cast<int>(tree.Tree->RowRect(4).top()), 60,
        static_cast<int>(tree.Tree->RowRect(4).height()));

    // The same name without unread messages: regular weight, nothing after the name.
    auto groups = tree.Tree->Model().FolderGroups();
    groups[0][1].UnreadCount = 0;
    ASSERT_TRUE(tree.Tree->UpdateFolderData(groups));
    const QImage plain = tree.Tree->grab().toImage();
    EXPECT_GT(Ink(counted, name4), Ink(plain, name4) * 1.15);
    const QRect rest(name4.right() + 20, name4.top(), 260 - name4.right() - 26, name4.height());
    EXPECT_EQ(Ink(plain, rest), 0);
    EXPECT_GT(Ink(counted, rest), 20);
    // "(12)" ends before W - 6.
    EXPECT_LT(LastInkColumn(counted, QRect(0, name4.top(), 260, name4.height())), 254);

    // A long name next to a count is shortened so that the count still fits.
    groups[0][1].DisplayName = "Rechnungen und Gutschriften der Lieferanten aus dem Geschäftsjahr 2026";
    groups[0][1].UnreadCount = 12;
    ASSERT_FALSE(tree.Tree->UpdateFolderData(groups));
    tree.Tree->SetMailboxData(tree.Tree->Model().Accounts(), groups, {});
    const QImage longName = tree.Tree->grab().toImage();
    const int last = LastInkColumn(longName, QRect(0, name4.top(), 260, name4.height()));
    EXPECT_GT(last, 230);
    EXPECT_LT(last, 254);
}

TEST(FolderTreeWidget, SelectionFillAndBackground)
{
    TTree tree;
    tree.Tree->SelectFolder(Id(1), Id(13), false);
    const QImage image = tree.Tree->grab().toImage();
    // Without the focus the fill is drawn at 0.72 opacity over the surface.
    const QColor fill = image.pixelColor(5, static_cast<int>(tree.Tree->RowRect(6).center().y()));
    auto blend = [](int AFill, int ABack) { return static_cast<int>(std::lround(AFill * 0.72 + ABack * 0.28)); };
    EXPECT_NEAR(fill.red(), blend(0x12, 0xFF), 2);
    EXPECT_NEAR(fill.blue(), blend(0xA3, 0xFF), 2);
    EXPECT_EQ(tree.Tree->BackgroundRenderCount(), 0);

    // The default surface paints the cached gradient, rendered again only when flagged.
    tree.Tree->ApplyPalette({});
    tree.Tree->grab();
    tree.Tree->grab();
    EXPECT_EQ(tree.Tree->BackgroundRenderCount(), 1);
    const QImage gradient = tree.Tree->grab().toImage();
    EXPECT_EQ(gradient.pixel(100, 1), 0xFFFFFFFFu);
    EXPECT_LT(qGray(gradient.pixel(100, 398)), 245);
    tree.Tree->resize(260, 420);
    tree.Tree->grab();
    EXPECT_EQ(tree.Tree->BackgroundRenderCount(), 2);
}

TEST(FolderTreeWidget, MouseKeysAndWheel)
{
    TTree tree;
    // A press on a folder selects it; on its chevron it toggles instead.
    Press(tree.Tree.get(), tree.Row(6));
    EXPECT_EQ(tree.Changes, 1);
    EXPECT_EQ(tree.Tree->Model().SelectedFolderId(), Id(13));
    Press(tree.Tree.get(), tree.Tree->ExpanderRect(3).center());
    EXPECT_EQ(tree.Expansions, 1);
    EXPECT_FALSE(tree.Tree->Model().Rows()[3].Expanded);
    EXPECT_EQ(tree.Changes, 1);
    // A press on a header toggles it.
    Press(tree.Tree.get(), tree.Row(2));
    EXPECT_EQ(tree.Tree->Model().RowCount(), 3);
    Press(tree.Tree.get(), tree.Row(2));
    EXPECT_EQ(tree.Tree->Model().RowCount(), 5);

    // Down from nothing selects the unified inbox, then steps over the account header.
    TTree keys;
    QTest::keyClick(keys.Tree.get(), Qt::Key_Down);
    EXPECT_TRUE(keys.Tree->Model().UnifiedInboxSelected());
    QTest::keyClick(keys.Tree.get(), Qt::Key_Down);
    EXPECT_EQ(keys.Tree->Model().SelectedFolderId(), Id(10));
    EXPECT_EQ(keys.Changes, 2);
    QTest::keyClick(keys.Tree.get(), Qt::Key_Left);
    EXPECT_FALSE(keys.Tree->Model().Rows()[3].Expanded);
    QTest::keyClick(keys.Tree.get(), Qt::Key_Right);
    EXPECT_TRUE(keys.Tree->Model().Rows()[3].Expanded);
    EXPECT_EQ(keys.Expansions, 2);

    // One notch scrolls three rows up, whatever the delta, clamped at 0.
    TTree wheel;
    wheel.Tree->resize(260, 120);
    wheel.Tree->Model().SetScrollOffset(1000);
    const float bottom = wheel.Tree->Model().ScrollOffset();
    ASSERT_GT(bottom, 0);
    Wheel(wheel.Tree.get(), 1);
    EXPECT_FLOAT_EQ(wheel.Tree->Model().ScrollOffset(), std::max(0.0f, bottom - 72));
    Wheel(wheel.Tree.get(), 120);
    EXPECT_FLOAT_EQ(wheel.Tree->Model().ScrollOffset(), 0);
    Wheel(wheel.Tree.get(), -120);
    EXPECT_FLOAT_EQ(wheel.Tree->Model().ScrollOffset(), std::min(72.0f, wheel.Tree->Model().MaxScrollOffset()));

    // The font size is clamped and rebuilds the rows.
    wheel.Tree->SetFontSize(40);
    EXPECT_FLOAT_EQ(wheel.Tree->Model().Rows()[1].Height, 48);
}

TEST(FolderTreeWidget, MessageDragsFromTheMessageList)
{
    TTree tree;
    TVelmoraMessageList list;
    auto message = [](int ANumber, int AFolder, int AAccount) {
        Domain::TMailMessage m;
        m.Id = Id(ANumber);
        m.AccountId = Id(AAccount);
        m.FolderId = Id(AFolder);
        m.ConversationId = Id(900 + ANumber);
        m.Subject = "Angebot";
        return m;
    };
    list.ApplySnapshot({ message(500, 10, 1) }, {}, false, {});
    list.SetSelectedIndex(0);
    ASSERT_EQ(list.Model().GetSelectedMessages().size(), 1u);
    ASSERT_EQ(TVelmoraMessageList::DragSource(std::unique_ptr<QMimeData>(list.CreateDragData()).get()), &list);
    std::unique_ptr<QMimeData> data(list.CreateDragData());
    std::vector<Domain::TMailMessage> dropped;
    Domain::TMailFolder target;
    tree.Tree->OnMessagesDrop = [&](const Domain::TMailFolder& AFolder, const std::vector<Domain::TMailMessage>& AMessages) {
        target = AFolder;
        dropped = AMessages;
    };
    // Qt delivers moves and the drop to the widget that accepted the drag's entry.
    auto enter = [&](int ARow, const QMimeData* AData) {
        QDragEnterEvent event(tree.Row(ARow).toPoint(), Qt::MoveAction | Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.Tree.get(), &event);
        return event.isAccepted();
    };
    auto move = [&](int ARow, const QMimeData* AData) {
        QDragMoveEvent event(tree.Row(ARow).toPoint(), Qt::MoveAction | Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.Tree.get(), &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    };
    auto drop = [&](int ARow, const QMimeData* AData) {
        QDropEvent event(tree.Row(ARow), Qt::MoveAction | Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.Tree.get(), &event);
    };
    // A message list drag is followed from its entry on, even over a header.
    EXPECT_TRUE(enter(2, data.get()));
    // Over Entwürfe: a move target, highlighted.
    EXPECT_EQ(move(6, data.get()), Qt::MoveAction);
    EXPECT_EQ(tree.Tree->Model().DragTargetRow(), 6);
    // Over its own folder or a header: refused.
    EXPECT_EQ(move(3, data.get()), Qt::IgnoreAction);
    EXPECT_EQ(move(2, data.get()), Qt::IgnoreAction);
    EXPECT_EQ(tree.Tree->Model().DragTargetRow(), -1);
    drop(6, data.get());
    EXPECT_EQ(target.Id, Id(13));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].Id, Id(500));
    EXPECT_EQ(tree.Tree->Model().DragTargetRow(), -1);

    // A selection holding a message of another account refuses the whole drop.
    dropped.clear();
    list.ApplySnapshot({ message(500, 10, 1), message(501, 13, 2) }, {}, false, {});
    list.Model().SelectAll();
    ASSERT_EQ(list.Model().GetSelectedMessages().size(), 2u);
    EXPECT_EQ(move(6, data.get()), Qt::IgnoreAction);
    drop(6, data.get());
    EXPECT_TRUE(dropped.empty());
    // A drag that is not the message list's is refused.
    QMimeData foreign;
    foreign.setText("Rechnungen");
    EXPECT_FALSE(enter(6, &foreign));
    EXPECT_EQ(tree.Tree->Model().DragTargetRow(), -1);
    EXPECT_TRUE(enter(6, data.get()));

    // Resting on the collapsed Rechnungen for 650 ms expands it once.
    list.ApplySnapshot({ message(500, 10, 1) }, {}, false, {});
    list.SetSelectedIndex(0);
    tree.Tree->Model().ToggleRow(4);
    tree.Expansions = 0;
    tree.Tick = 10'000;
    move(4, data.get());
    EXPECT_TRUE(tree.Tree->DragExpandTimer().isActive());
    tree.Tick += 649;
    move(4, data.get());
    EXPECT_EQ(tree.Expansions, 0);
    tree.Tick += 1;
    move(4, data.get());
    EXPECT_EQ(tree.Expansions, 1);
    EXPECT_TRUE(tree.Tree->Model().Rows()[4].Expanded);
    EXPECT_FALSE(tree.Tree->DragExpandTimer().isActive());
    // The timer's own path: it fires while the drag rests.
    tree.Tree->Model().ToggleRow(4);
    tree.Tree->DragExpandTimer().setInterval(0);
    move(4, data.get());
    ASSERT_TRUE(tree.Tree->DragExpandTimer().isActive());
    for (int i = 0; i < 50 && tree.Tree->DragExpandTimer().isActive(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(tree.Expansions, 3);
    EXPECT_TRUE(tree.Tree->Model().Rows()[4].Expanded);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(tree.Tree.get(), &leave);
    EXPECT_EQ(tree.Tree->Model().DragExpandRow(), -1);
}

TEST(FolderTreeWidget, ScrollBarDoubleClickAndBorder)
{
    TTree tree;
    // Without a visible scroll bar the right border line is drawn.
    const QImage bordered = tree.Tree->grab().toImage();
    EXPECT_EQ(bordered.pixel(259, 300), 0xFFD6D6D6u);

    QScrollBar bar(Qt::Horizontal);
    tree.Tree->SetScrollBar(&bar);
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    EXPECT_FALSE(bar.isVisibleTo(nullptr) && bar.maximum() > 0);
    EXPECT_EQ(bar.maximum(), 0);
    // A short control: the bar gets the scroll range beside the scrolling part.
    tree.Tree->resize(260, 150);
    tree.Tree->grab();
    const float range = tree.Tree->Model().MaxScrollOffset();
    ASSERT_GT(range, 0.5f);
    EXPECT_EQ(bar.maximum(), static_cast<int>(std::ceil(range)));
    EXPECT_EQ(bar.singleStep(), 24);
    bar.setValue(30);
    EXPECT_FLOAT_EQ(tree.Tree->Model().ScrollOffset(), 30);
    tree.Tree->Model().SetScrollOffset(10);
    EXPECT_EQ(bar.value(), 10);
    // The content shrinks below the viewport: the bar hides.
    tree.Tree->resize(260, 600);
    tree.Tree->grab();
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_TRUE(bar.isHidden());

    // A double click toggles the selected folder when it has children.
    tree.Tree->SelectFolder(Id(1), Id(11), false);
    QMouseEvent click(QEvent::MouseButtonDblClick, tree.Row(4), tree.Tree->mapToGlobal(tree.Row(4)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.Tree.get(), &click);
    EXPECT_FALSE(tree.Tree->Model().Rows()[4].Expanded);
    EXPECT_EQ(tree.Expansions, 1);
}

TEST(FolderTreeWidget, HoverFillsFolderRowsOnly)
{
    TTree tree;
    auto moveTo = [&](QPointF APoint) {
        QMouseEvent event(QEvent::MouseMove, APoint, tree.Tree->mapToGlobal(APoint), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.Tree.get(), &event);
    };
    moveTo(tree.Row(6));
    EXPECT_EQ(tree.Tree->Model().HoveredRow(), 6);
    const QImage folder = tree.Tree->grab().toImage();
    EXPECT_EQ(folder.pixel(5, static_cast<int>(tree.Row(6).y())), 0xFFE8E8E8u);
    moveTo(tree.Row(2));
    EXPECT_EQ(tree.Tree->Model().HoveredRow(), 2);
    const QImage header = tree.Tree->grab().toImage();
    EXPECT_EQ(header.pixel(100, static_cast<int>(tree.Tree->RowRect(2).top()) + 1), Surface);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tree.Tree.get(), &leave);
    EXPECT_EQ(tree.Tree->Model().HoveredRow(), -1);
}
