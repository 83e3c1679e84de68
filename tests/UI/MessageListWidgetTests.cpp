// The message list widget: painting at the layout breakpoints, readable selected rows,
// selection by mouse and keyboard, wheel steps, column resizing, the drag start, and
// snapshots taken over with the selection and the view kept.

#include "UI/Views/MessageList.h"

#include "ViewsTestSupport.h"

#include <QtCore/QMimeData>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

using ViewsTest::Id;

// Ids run from AFirst upwards, and each message is a conversation of its own. Messages(20) gives
// index 0 the id 1 at 08:59 and index 19 the id 20 at 08:40. Sorted newest first and ungrouped,
// row n is therefore message n, and the tests below use row and message indexes interchangeably on
// that ground.
std::vector<Domain::TMailMessage> Messages(int ACount, int AFirst = 1)
{
    std::vector<Domain::TMailMessage> messages;
    const TDateTime start = TDateTime::Encode(2024, 3, 13, 9, 0);
    for (int i = 0; i < ACount; ++i) {
        Domain::TMailMessage message;
        message.Id = Id(AFirst + i);
        message.ConversationId = message.Id;
        message.FromName = "Absender " + std::to_string(AFirst + i);
        message.Subject = "Betreff Nummer " + std::to_string(AFirst + i);
        // Newest first in the default order: a higher number is older.
        message.ReceivedUtc = start.AddMinutes(-(AFirst + i));
        message.IsRead = true;
        messages.push_back(message);
    }
    return messages;
}

// Sends the event straight to the widget and handles it before returning, so a test can check the
// model on the next line. AAt is in widget coordinates. AButton is the button that caused the
// event, AButtons those held afterwards: a move passes NoButton as the first, a release passes
// NoButton as the second.
void Send(QWidget* AWidget, QEvent::Type AType, QPointF AAt, Qt::MouseButton AButton, Qt::MouseButtons AButtons,
    Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
    QMouseEvent event(AType, AAt, AWidget->mapToGlobal(AAt), AButton, AButtons, AModifiers);
    QCoreApplication::sendEvent(AWidget, &event);
}

void Click(QWidget* AWidget, QPointF AAt, Qt::KeyboardModifiers AModifiers = Qt::NoModifier,
    Qt::MouseButton AButton = Qt::LeftButton)
{
    Send(AWidget, QEvent::MouseButtonPress, AAt, AButton, AButton, AModifiers);
    Send(AWidget, QEvent::MouseButtonRelease, AAt, AButton, Qt::NoButton, AModifiers);
}

// The pixel delta stays empty, so the widget has only the angle delta to go by. 120 is one notch
// of an ordinary wheel, and a negative value scrolls towards the end of the list.
void ListWheel(QWidget* AWidget, int ADelta)
{
    QWheelEvent event(QPointF(100, 100), AWidget->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, ADelta),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(AWidget, &event);
}

// A list of known size and content together with counters for its events. The callbacks capture
// this, so an object must stay where it was constructed.
struct TList {
    explicit TList(int AWidth = 800, int AHeight = 400, int ACount = 20)
    {
        // Qt needs the application object before the first widget is constructed.
        ViewsTest::EnsureWidgetApplication();
        List = std::make_unique<TVelmoraMessageList>();
        List->resize(AWidth, AHeight);
        // A fixed clock, three hours after the base time in Messages(), keeps whatever the model
        // derives from the current time independent of the day the tests run.
        List->Model().SetNow([] { return TDateTime::Encode(2024, 3, 13, 12, 0); });
        // Without group headers the row indexes match the message indexes. Tests that want groups
        // switch them on again themselves.
        List->SetGroupMessages(false);
        List->SetViewMode(mvmSingle);
        List->OnSelectionChanged = [this] { ++SelectionEvents; };
        List->OnViewChanged = [this] { ++ViewEvents; };
        List->ApplySnapshot(Messages(ACount), {}, true, {});
        // Setup may already have fired the callbacks. Counting starts here, so a test sees just
        // the events it causes itself.
        SelectionEvents = 0;
        ViewEvents = 0;
    }
    // The centre of the n-th row (display order) on screen.
    QPointF Row(int ARow)
    {
        // ARow is not range checked; it must be below the number of rows, group rows included.
        const auto& row = List->Model().Rows()[static_cast<size_t>(ARow)];
        // Row tops are content coordinates. Adding the header height and taking off the scroll
        // offset turns them into widget coordinates. x = 300 lies in the subject column, away from
        // the column edges and the hover buttons the other tests aim at.
        return { 300, List->Model().HeaderHeight() + row.Top - List->Model().ScrollOffset() + row.Height / 2 };
    }
    std::unique_ptr<TVelmoraMessageList> List;
    int SelectionEvents = 0;
    int ViewEvents = 0;
};

// Pixels in a rectangle that differ from a colour.
int CountOther(const QImage& AImage, const QRect& ARect, QRgb AColor)
{
    // The alpha byte is masked out on both sides, so 0xFFFFFF and 0xFFFFFFFF count as the same
    // white. Coordinates are image pixels and match widget coordinates at a device pixel ratio of
    // 1. The rectangle has to lie inside the image.
    int count = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence the inclusive
    // comparisons.
    for (int y = ARect.top(); y <= ARect.bottom(); ++y)
        for (int x = ARect.left(); x <= ARect.right(); ++x)
            if ((AImage.pixel(x, y) & 0xFFFFFF) != (AColor & 0xFFFFFF))
                ++count;
    return count;
}

}

// One pixel of width separates the two layouts, so both sides of the limit are checked with
// otherwise equal lists.
TEST(MessageListWidget, ColumnsAppearAt760)
{
    TList narrow(759);
    TList wide(760);
    const QImage at759 = narrow.List->grab().toImage();
    const QImage at760 = wide.List->grab().toImage();
    const TColumnLayout layout = wide.List->Model().ColumnLayout();
    ASSERT_TRUE(layout.Wide);
    EXPECT_FALSE(narrow.List->Model().ColumnLayout().Wide);
    // The wide date column starts 126 pixels before the size column, which is its default width.
    // The narrow one is placed from the right edge instead: 759 - 34 - 98 = 627.
    EXPECT_EQ(layout.ReceivedLeft, layout.SizeLeft - 126);
    EXPECT_EQ(narrow.List->Model().ColumnLayout().ReceivedLeft, 759 - 34 - 98);
    // The size caption ("Größe") and the size texts are drawn only when wide.
    const QRect sizeHeader(static_cast<int>(layout.SizeLeft) + 8, 6, 50, 18);
    // The threshold asks for visible text without fixing its shape, so it holds with different
    // fonts. The same rectangle, taken from the wide layout, must be pure white in the narrow
    // image.
    EXPECT_GT(CountOther(at760, sizeHeader, 0xFFFFFF), 20);
    EXPECT_EQ(CountOther(at759, sizeHeader, 0xFFFFFF), 0);
}

// The limit concerns the compact view, so both lists leave the single view of the fixture. Groups
// are switched on because the group row's grey tells it apart from the white header at the same
// point.
TEST(MessageListWidget, TheCompactHeaderGoesBelow690)
{
    TList compact(689);
    TList full(690);
    compact.List->SetViewMode(mvmCompact);
    full.List->SetViewMode(mvmCompact);
    compact.List->SetGroupMessages(true);
    full.List->SetGroupMessages(true);
    const QImage at689 = compact.List->grab().toImage();
    const QImage at690 = full.List->grab().toImage();
    // At 690 the header's surface, at 689 the first group row right at the top.
    EXPECT_EQ(at690.pixel(400, 15) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(at689.pixel(400, 15) & 0xFFFFFF, 0xF2F2F2u);
    // The row height changes with the layout as well: 86.2 pixels per row below the limit, 71.9
    // from 690 on, the height the single view has at 800 pixels.
    EXPECT_NEAR(compact.List->Model().RowHeight(), 86.2f, 0.01f);
    EXPECT_NEAR(full.List->Model().RowHeight(), 71.9f, 0.01f);
}

// On the light navigation palette the selection fill is dark blue: its texts are white.
TEST(MessageListWidget, SelectedRowsStayReadableOnADarkFill)
{
    // The first argument is the fill, the second the wanted text colour. Both dark texts give way
    // to white on the dark blue fill, while 0xFF222222 on the light blue fill is readable and
    // comes back unchanged.
    EXPECT_EQ(ReadableTextColor(0xFF1264A3, 0xFF263746), 0xFFFFFFFFu);
    EXPECT_EQ(ReadableTextColor(0xFF1264A3, 0xFF657483), 0xFFFFFFFFu);
    EXPECT_EQ(ReadableTextColor(0xFFCFE8F6, 0xFF222222), 0xFF222222u);

    TList list(800, 300, 3);
    // The third colour, 0xFF263746, is the dark text that is searched for below by its channels
    // 0x26, 0x37 and 0x46. It must not appear on the selected row.
    list.List->ApplyPalette({ 0xFFFFFFFF, 0xFFF3F6F9, 0xFF263746, 0xFF657483, 0xFFE3E8EE, 0xFF1264A3, 0xFFE8F1FA, 0xFF1264A3 });
    list.List->SetSelectedIndex(0);
    const QImage image = list.List->grab().toImage();
    const auto& row = list.List->Model().Rows()[0];
    const int top = static_cast<int>(list.List->Model().HeaderHeight() + row.Top);
    int white = 0;
    int dark = 0;
    // Four pixels are left out at the top and bottom so that the row's edges and its neighbours do
    // not count. The columns from 200 to 499 hold text of the row.
    for (int y = top + 4; y < top + static_cast<int>(row.Height) - 4; ++y)
        for (int x = 200; x < 500; ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 235 && c.green() > 235 && c.blue() > 235)
                ++white;
            // The tolerance of 24 per channel also catches slightly blended text pixels but not
            // the fill: 0x1264A3 is 20 away in red, yet 45 away in green.
            if (std::abs(c.red() - 0x26) < 24 && std::abs(c.green() - 0x37) < 24 && std::abs(c.blue() - 0x46) < 24)
                ++dark;
        }
    EXPECT_GT(white, 30);
    EXPECT_EQ(dark, 0);
}

// A plain press on a selected row cannot reduce the selection at once, since the same press may
// begin a drag of all selected messages. The decision falls on the release, or on a move that goes
// far enough.
TEST(MessageListWidget, APressInsideAMultiSelectionWaitsForTheReleaseOrDrags)
{
    TList list;
    Click(list.List.get(), list.Row(0));
    Click(list.List.get(), list.Row(1), Qt::ControlModifier);
    Click(list.List.get(), list.Row(2), Qt::ControlModifier);
    ASSERT_EQ(list.List->Model().SelectedCount(), 3);

    Send(list.List.get(), QEvent::MouseButtonPress, list.Row(1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(list.List->Model().SelectedCount(), 3);
    Send(list.List.get(), QEvent::MouseButtonRelease, list.Row(1), Qt::LeftButton, Qt::NoButton);
    // No move came between press and release, so it was a click after all and the pressed row
    // alone stays selected.
    EXPECT_EQ(list.List->Model().SelectedCount(), 1);
    EXPECT_EQ(list.List->Model().SelectedIndex(), 1);

    Click(list.List.get(), list.Row(0));
    // Shift selects from the row clicked before, so rows 0 to 2 are selected again.
    Click(list.List.get(), list.Row(2), Qt::ShiftModifier);
    ASSERT_EQ(list.List->Model().SelectedCount(), 3);
    QImage dragged;
    // The handler receives the drag image in place of a running system drag, which would block the
    // test. It is called from within the mouse move, so the selection it sees is the one that
    // would be dragged.
    list.List->DragStarter = [&](const QImage& AImage) {
        dragged = AImage;
        EXPECT_EQ(list.List->Model().GetSelectedMessages().size(), 3u);
    };
    Send(list.List.get(), QEvent::MouseButtonPress, list.Row(1), Qt::LeftButton, Qt::LeftButton);
    // Both moves have a Manhattan length of 6, yet the first must not start the drag. The straight
    // distance tells them apart: about 4.2 pixels for (3, 3) against 6 for (0, 6). A change to
    // manhattanLength() would fail here.
    Send(list.List.get(), QEvent::MouseMove, list.Row(1) + QPointF(3, 3), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(dragged.isNull());
    Send(list.List.get(), QEvent::MouseMove, list.Row(1) + QPointF(0, 6), Qt::NoButton, Qt::LeftButton);
    ASSERT_FALSE(dragged.isNull());
    EXPECT_LE(dragged.width(), 440);
    EXPECT_LE(dragged.height(), 96);
    // After a drag the release must not collapse the selection as it did above; all three messages
    // stay selected.
    Send(list.List.get(), QEvent::MouseButtonRelease, list.Row(1), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(list.List->Model().SelectedCount(), 3);

    // A drop target finds the list from the drag's data.
    QMimeData data;
    // Data that carries no reference to a list gives a null pointer, so a drop target has to check
    // the result before using it.
    EXPECT_EQ(TVelmoraMessageList::DragSource(&data), nullptr);
}

TEST(MessageListWidget, ClicksOnTheHoverButtonsAndTheRightButton)
{
    TList list;
    int flagged = -1;
    int deleted = -1;
    list.List->OnFlagClick = [&](int32_t AIndex) { flagged = AIndex; };
    list.List->OnDeleteClick = [&](int32_t AIndex) { deleted = AIndex; };
    Click(list.List.get(), list.Row(0));
    // Rebuilds the rectangle of row 3 from its centre: 35.95 is half the row height of 71.9. The
    // button rectangles are static functions of the row rectangle, so the test hits the same
    // places the widget does.
    const QRectF row(0, list.Row(3).y() - 35.95, 800, 71.9);
    Click(list.List.get(), TVelmoraMessageList::FlagButtonRect(row).center());
    EXPECT_EQ(flagged, 3);
    // The two buttons treat the selection differently: a flag click leaves it on row 0, while a
    // delete click first moves it to the clicked row.
    EXPECT_EQ(list.List->Model().SelectedIndex(), 0);
    Click(list.List.get(), TVelmoraMessageList::DeleteButtonRect(row).center());
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(list.List->Model().SelectedIndex(), 3);

    // The delete click also set the start of the range, so Shift on row 5 selects rows 3, 4 and 5.
    Click(list.List.get(), list.Row(5), Qt::ShiftModifier);
    ASSERT_EQ(list.List->Model().SelectedCount(), 3);
    // A right click on a selected row keeps the whole selection, so that a context command can
    // apply to all of it. On a row outside, such as row 8, it selects that row alone.
    Click(list.List.get(), list.Row(4), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(list.List->Model().SelectedCount(), 3);
    Click(list.List.get(), list.Row(8), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(list.List->Model().SelectedCount(), 1);

    // Ctrl on the only selected message: nothing, no event.
    const int events = list.SelectionEvents;
    Click(list.List.get(), list.Row(8), Qt::ControlModifier);
    EXPECT_EQ(list.List->Model().SelectedCount(), 1);
    EXPECT_EQ(list.SelectionEvents, events);
}

TEST(MessageListWidget, WheelStepsAlignMessageRows)
{
    // One notch moves one message row and three notches move three. Half a notch, -60, still moves
    // a full row, so small deltas never leave a row cut off at the top.
    const struct {
        int Delta;
        int Rows;
    } cases[] = { { -120, 1 }, { -360, 3 }, { -60, 1 } };
    for (const auto& c : cases) {
        TList list;
        ListWheel(list.List.get(), c.Delta);
        EXPECT_NEAR(list.List->Model().ScrollOffset(), list.List->Model().Rows()[static_cast<size_t>(c.Rows)].Top, 0.01f)
            << c.Delta;
        // The opposite delta has to lead back exactly to the start, which would fail if steps were
        // not aligned to rows.
        ListWheel(list.List.get(), -c.Delta);
        EXPECT_NEAR(list.List->Model().ScrollOffset(), 0, 0.01f) << c.Delta;
    }
    // With group headers a step brings the next group's header to the top with its message.
    TList grouped;
    // The dates are spread so that the first three messages fall into separate groups. The rows
    // then start with group, message, group, message, and row 2 is the second group's header.
    grouped.List->SetGroupMessages(true);
    auto messages = Messages(3);
    messages[1].ReceivedUtc = TDateTime::Encode(2024, 3, 1, 9, 0);
    messages[2].ReceivedUtc = TDateTime::Encode(2024, 2, 1, 9, 0);
    std::vector<Domain::TMailMessage> many = messages;
    // Ten older messages make the content taller than the viewport; otherwise the offset would be
    // limited before the step is complete. Ids from 100 on avoid the ids 1 to 3. The comma
    // expression below sets the date first and then yields the changed message.
    for (auto& extra : Messages(10, 100))
        many.push_back((extra.ReceivedUtc = TDateTime::Encode(2024, 1, 1, 9, 0), extra));
    grouped.List->ApplySnapshot(many, {}, true, {});
    ListWheel(grouped.List.get(), -120);
    // Half a pixel is added so that rounding at the border between two rows cannot report the row
    // above.
    EXPECT_EQ(grouped.List->Model().RowAtOffset(grouped.List->Model().ScrollOffset() + 0.5f), 2);
    EXPECT_EQ(grouped.List->Model().Rows()[2].Kind, TMessageListModel::rkGroup);
}

// The host can take over a jump to the boundary, for instance when it holds more messages than the
// list. If it sets the flag the list leaves its selection alone, otherwise the list moves by
// itself.
TEST(MessageListWidget, HomeAndEndAskTheHostFirst)
{
    TList list;
    Click(list.List.get(), list.Row(4));
    bool handle = true;
    int asked = 0;
    list.List->OnNavigateBoundary = [&](TVelmoraMessageBoundary ABoundary, bool& AHandled) {
        ++asked;
        EXPECT_EQ(ABoundary, mmbFirst);
        AHandled = handle;
    };
    QTest::keyClick(list.List.get(), Qt::Key_Home);
    EXPECT_EQ(asked, 1);
    // The host reported the key as handled, so the selection stays on row 4. With the flag false
    // the same key goes to row 0.
    EXPECT_EQ(list.List->Model().SelectedIndex(), 4);
    handle = false;
    QTest::keyClick(list.List.get(), Qt::Key_Home);
    EXPECT_EQ(list.List->Model().SelectedIndex(), 0);

    int finished = 0;
    list.List->OnKeyboardNavigationFinished = [&] { ++finished; };
    QTest::keyPress(list.List.get(), Qt::Key_Down);
    EXPECT_TRUE(list.List->KeyboardNavigationActive());
    // The last argument marks the release as auto-repeat. A held key produces such releases
    // between its presses, and they must not end the navigation; the real release below does,
    // once.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(list.List.get(), &repeated);
    EXPECT_EQ(finished, 0);
    QTest::keyRelease(list.List.get(), Qt::Key_Down);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(list.List->Model().SelectedIndex(), 1);
    // The selection was on row 1, so Shift extends it to rows 1 and 2.
    QTest::keyClick(list.List.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(list.List->Model().SelectedCount(), 2);
    QTest::keyClick(list.List.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.List->Model().SelectedCount(), 20);
}

TEST(MessageListWidget, DraggingTheDateHandleWidensTheColumnAndTellsTheHostOnce)
{
    TList list;
    const float edge = list.List->Model().ColumnLayout().ReceivedLeft;
    // The pointer reaches the handle with no button pressed before the press follows, as with a
    // real mouse. y = 15 lies inside the header.
    Send(list.List.get(), QEvent::MouseMove, QPointF(edge, 15), Qt::NoButton, Qt::NoButton);
    Send(list.List.get(), QEvent::MouseButtonPress, QPointF(edge, 15), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(list.List->ColumnResizeTarget(), crtReceived);
    Send(list.List.get(), QEvent::MouseMove, QPointF(edge - 10, 15), Qt::NoButton, Qt::LeftButton);
    Send(list.List.get(), QEvent::MouseMove, QPointF(edge - 20, 15), Qt::NoButton, Qt::LeftButton);
    // The width follows the pointer during the drag, but the host hears of it on the release, so
    // it is not told of each intermediate width.
    EXPECT_EQ(list.ViewEvents, 0);
    Send(list.List.get(), QEvent::MouseButtonRelease, QPointF(edge - 20, 15), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(list.ViewEvents, 1);
    // The column keeps its right edge and grows to the left: 126 + 20 = 146. Moving the handle
    // left therefore widens it.
    EXPECT_NEAR(list.List->Model().ReceivedColumnWidth(), 146, 0.01f);
    EXPECT_NEAR(list.List->Model().ColumnLayout().ReceivedLeft, edge - 20, 0.01f);
    // A click on a caption sorts; on the sorted one it turns the direction.
    Click(list.List.get(), QPointF(300, 15));
    EXPECT_EQ(list.List->Model().SortField(), msfSubject);
    EXPECT_EQ(list.ViewEvents, 2);
}

TEST(MessageListSnapshots, AnEqualSnapshotIsANoOp)
{
    TList list;
    Click(list.List.get(), list.Row(2));
    const int revision = list.List->Model().SnapshotRevision();
    const size_t builds = list.List->Model().RowBuildCount();
    const int events = list.SelectionEvents;
    auto same = Messages(20);
    // The security mode and the native message class are not compared. A snapshot that differs in
    // these two alone counts as equal: no new revision, no rebuilt rows, no event.
    same[3].SecurityMode = Domain::msmSign;
    same[4].NativeMessageClass = "IPM.Note";
    list.List->ApplySnapshot(same, {}, true, {});
    EXPECT_EQ(list.List->Model().SnapshotRevision(), revision);
    EXPECT_EQ(list.List->Model().RowBuildCount(), builds);
    EXPECT_EQ(list.SelectionEvents, events);
    same[5].Subject = "geändert";
    list.List->ApplySnapshot(same, {}, true, {});
    // One compared field is enough for a new revision. The selected message is still there, so the
    // selection remains without an event.
    EXPECT_EQ(list.List->Model().SnapshotRevision(), revision + 1);
    EXPECT_EQ(list.SelectionEvents, events);
    EXPECT_EQ(list.List->Model().SelectedIndex(), 2);
}

// Every compared field tells a snapshot from the current one, also after the list changed a
// message itself; the fields that are not compared do not.
TEST(MessageListSnapshots, EachComparedFieldMakesASnapshotDiffer)
{
    using TMessage = Domain::TMailMessage;
    // Each entry changes exactly one field to a value that Messages() does not produce. Subject
    // keeps its length and ReceivedUtc moves by a single millisecond, so comparing lengths or
    // whole seconds would not do. A field added to the comparison needs an entry here.
    const std::pair<const char*, std::function<void(TMessage&)>> fields[] = {
        { "Id", [](TMessage& M) { M.Id = Id(99); } },
        { "AccountId", [](TMessage& M) { M.AccountId = Id(98); } },
        { "FolderId", [](TMessage& M) { M.FolderId = Id(97); } },
        { "ConversationId", [](TMessage& M) { M.ConversationId = Id(96); } },
        { "InternetMessageId", [](TMessage& M) { M.InternetMessageId = "<a@b>"; } },
        { "ServerId", [](TMessage& M) { M.ServerId = "17"; } },
        { "FromName", [](TMessage& M) { M.FromName += "x"; } },
        { "FromAddress", [](TMessage& M) { M.FromAddress = "a@b.example"; } },
        { "ToAddresses", [](TMessage& M) { M.ToAddresses = "c@d.example"; } },
        { "CcAddresses", [](TMessage& M) { M.CcAddresses = "c@d.example"; } },
        { "BccAddresses", [](TMessage& M) { M.BccAddresses = "c@d.example"; } },
        { "Subject", [](TMessage& M) { M.Subject.back() = 'X'; } },
        { "Preview", [](TMessage& M) { M.Preview = "p"; } },
        { "BodyText", [](TMessage& M) { M.BodyText = "b"; } },
        { "BodyHtml", [](TMessage& M) { M.BodyHtml = "<p>b</p>"; } },
        { "BodyKind", [](TMessage& M) { M.BodyKind = Domain::mbkHtml; } },
        { "ReceivedUtc", [](TMessage& M) { M.ReceivedUtc = M.ReceivedUtc.AddMilliseconds(1); } },
        { "SentUtc", [](TMessage& M) { M.SentUtc = M.ReceivedUtc; } },
        { "IsRead", [](TMessage& M) { M.IsRead = !M.IsRead; } },
        { "IsFlagged", [](TMessage& M) { M.IsFlagged = !M.IsFlagged; } },
        { "HasReminder", [](TMessage& M) { M.HasReminder = !M.HasReminder; } },
        { "HasAttachments", [](TMessage& M) { M.HasAttachments = !M.HasAttachments; } },
        { "Priority", [](TMessage& M) { M.Priority = Domain::mpHigh; } },
        { "SendState", [](TMessage& M) { M.SendState = Domain::mssFailed; } },
        { "LastError", [](TMessage& M) { M.LastError = "e"; } },
        { "RequestDeliveryReceipt", [](TMessage& M) { M.RequestDeliveryReceipt = true; } },
        { "RequestReadReceipt", [](TMessage& M) { M.RequestReadReceipt = true; } },
        { "ReplyToAddress", [](TMessage& M) { M.ReplyToAddress = "r@s.example"; } },
        { "DeferredUntilUtc", [](TMessage& M) { M.DeferredUntilUtc = M.ReceivedUtc; } },
        { "SummarySizeBytes", [](TMessage& M) { M.SummarySizeBytes = 5; } },
        { "SummaryCategoryColor", [](TMessage& M) { M.SummaryCategoryColor = 0xFF00FF00; } },
        { "SummaryEffectiveDateUtc", [](TMessage& M) { M.SummaryEffectiveDateUtc = M.ReceivedUtc; } },
        { "SummarySenderPhotoPath", [](TMessage& M) { M.SummarySenderPhotoPath = "/p.png"; } },
        { "SummarySenderPhotoVersion", [](TMessage& M) { M.SummarySenderPhotoVersion = "2"; } },
    };
    // Each field gets a fresh list, so no earlier change can hide a missing comparison. The
    // second, identical snapshot must leave the revision alone, which shows that the first one was
    // really stored.
    for (const auto& [name, change] : fields) {
        SCOPED_TRACE(name);
        TList list;
        auto next = Messages(20);
        change(next[7]);
        const int revision = list.List->Model().SnapshotRevision();
        list.List->ApplySnapshot(next, {}, true, {});
        EXPECT_EQ(list.List->Model().SnapshotRevision(), revision + 1);
        list.List->ApplySnapshot(next, {}, true, {});
        EXPECT_EQ(list.List->Model().SnapshotRevision(), revision + 1);
    }

    TList list;
    const int revision = list.List->Model().SnapshotRevision();
    // A category text alone.
    list.List->ApplySnapshot(Messages(20), { "", "Rot" }, true, {});
    EXPECT_EQ(list.List->Model().SnapshotRevision(), revision + 1);
    list.List->ApplySnapshot(Messages(20), { "", "Rot" }, true, {});
    EXPECT_EQ(list.List->Model().SnapshotRevision(), revision + 1);
    // The list marked a message unread and flagged itself: the host's snapshot, which still
    // says read and not flagged, is taken over; the list's own state again is not.
    list.List->SetMessageRead(3, false);
    list.List->SetMessageFlagged(4, true);
    auto changed = Messages(20);
    changed[3].IsRead = false;
    changed[4].IsFlagged = true;
    list.List->ApplySnapshot(changed, { "", "Rot" }, true, {});
    // The list's own changes went into the messages the next snapshot is compared with, and they
    // did not raise the revision themselves.
    EXPECT_EQ(list.List->Model().SnapshotRevision(), revision + 1);
    list.List->ApplySnapshot(Messages(20), { "", "Rot" }, true, {});
    EXPECT_EQ(list.List->Model().SnapshotRevision(), revision + 2);
    EXPECT_TRUE(list.List->Model().Messages()[3].IsRead);
    EXPECT_FALSE(list.List->Model().Messages()[4].IsFlagged);
}

TEST(MessageListSnapshots, AnInsertAboveKeepsTheTopRowInPlace)
{
    TList list;
    // Scrolls 12 pixels into row 6, so onScreen is -12. A partly hidden row shows that the exact
    // position is kept, not merely the row.
    list.List->Model().ScrollTo(list.List->Model().Rows()[6].Top + 12);
    const float onScreen = list.List->Model().Rows()[6].Top - list.List->Model().ScrollOffset();
    // Ten newer messages arrive above.
    auto messages = Messages(20);
    // The new messages are appended to the array but are newer, so they sort above. Message 6
    // keeps its array index and moves from row 6 to row 16.
    for (auto& newer : Messages(10, 1000)) {
        newer.ReceivedUtc = TDateTime::Encode(2024, 3, 13, 11, 0);
        messages.push_back(newer);
    }
    list.List->ApplySnapshot(messages, {}, true, {});
    const int32_t row = list.List->Model().RowOfMessage(6);
    ASSERT_EQ(row, 16);
    EXPECT_NEAR(list.List->Model().Rows()[static_cast<size_t>(row)].Top - list.List->Model().ScrollOffset(), onScreen, 0.01f);

    // The same when the host puts the new messages first in its array.
    std::vector<Domain::TMailMessage> prepended(messages.begin() + 20, messages.end());
    prepended.insert(prepended.end(), messages.begin(), messages.begin() + 20);
    prepended[0].Subject = "anders";
    list.List->ApplySnapshot(prepended, {}, true, {});
    // RowOfMessage takes an array index, not an id. With ten messages in front the old index 6
    // becomes 16, while the id is still 7; the position has to be kept by identity, not by index.
    const int32_t moved = list.List->Model().RowOfMessage(16);
    ASSERT_EQ(list.List->Model().Messages()[16].Id, Id(7));
    EXPECT_NEAR(list.List->Model().Rows()[static_cast<size_t>(moved)].Top - list.List->Model().ScrollOffset(), onScreen, 0.01f);
}

// A snapshot prepares the display texts of the rows that are painted, not of all rows.
TEST(MessageListSnapshots, DisplayTextsArePreparedForPaintedRowsOnly)
{
    TList list(800, 400, 2000);
    list.List->grab();
    const size_t prepared = list.List->Model().PreparedTextCount();
    EXPECT_GT(prepared, 0u);
    // At 71.9 pixels per row about six rows fit into 400 pixels. The bound of 20 leaves room for a
    // few more, but not for work that grows with the 2000 messages.
    EXPECT_LT(prepared, 20u);
    list.List->grab();
    // Painting the same rows again reuses the prepared texts.
    EXPECT_EQ(list.List->Model().PreparedTextCount(), prepared);
}

TEST(MessageListSnapshots, SelectionAcrossSnapshots)
{
    // The fallback selection of a cached folder view: selected, no event.
    TList list;
    list.List->ApplySnapshot({}, {}, true, {});
    ASSERT_EQ(list.List->Model().SelectedCount(), 0);
    list.SelectionEvents = 0;
    auto messages = Messages(20);
    messages[0].Subject = "neu";
    // Id(5) is the message to select when nothing is selected. It is at index 4, and since the
    // user did not choose it, no event is sent.
    list.List->ApplySnapshot(messages, {}, false, Id(5));
    EXPECT_EQ(list.List->Model().SelectedIndex(), 4);
    EXPECT_EQ(list.List->Model().SelectedCount(), 1);
    EXPECT_EQ(list.SelectionEvents, 0);

    // The focused message goes: the one now at its place is focused, with an event.
    messages.erase(messages.begin() + 4);
    list.List->ApplySnapshot(messages, {}, true, {});
    EXPECT_EQ(list.List->Model().Messages()[static_cast<size_t>(list.List->Model().SelectedIndex())].Id, Id(6));
    EXPECT_EQ(list.SelectionEvents, 1);

    // Of three selected, one goes: the other two stay, and the focus.
    Click(list.List.get(), list.Row(2), Qt::ShiftModifier);
    Click(list.List.get(), list.Row(0), Qt::ControlModifier);
    ASSERT_EQ(list.List->Model().SelectedCount(), 4);
    messages.erase(messages.begin() + 2);
    list.List->ApplySnapshot(messages, {}, true, {});
    EXPECT_EQ(list.List->Model().SelectedCount(), 3);

    // Read under the unread filter: the focused row leaves, with an event.
    TList unread;
    auto fresh = Messages(3);
    for (auto& message : fresh)
        message.IsRead = false;
    unread.List->ApplySnapshot(fresh, {}, true, {});
    unread.List->SetUnreadOnly(true);
    unread.List->SetSelectedIndex(1);
    // Taken after the filter and the selection are set, so the comparison below counts the event
    // of the read change alone.
    const int before = unread.SelectionEvents;
    unread.List->SetMessageRead(1, true);
    // Unlike a message removed by a snapshot, a row that leaves through the filter does not hand
    // its focus to a neighbour: nothing is focused.
    EXPECT_EQ(unread.List->Model().SelectedIndex(), -1);
    EXPECT_EQ(unread.List->Model().Rows().size(), 2u);
    EXPECT_EQ(unread.SelectionEvents, before + 1);

    // An empty snapshot empties everything.
    unread.List->ApplySnapshot({}, {}, true, {});
    EXPECT_TRUE(unread.List->Model().Rows().empty());
    EXPECT_EQ(unread.List->Model().ContentHeight(), 0);
}

TEST(MessageListSnapshots, LoadMoreNearTheEndAndForShortSnapshots)
{
    TList list;
    int asked = 0;
    list.List->OnLoadMore = [&] { ++asked; };
    // The third argument false lets the list ask for more. Three rows take about 216 of 400
    // pixels, so there is nothing to scroll, and without a request right away no later scrolling
    // could trigger one.
    list.List->ApplySnapshot(Messages(3), {}, false, {});
    EXPECT_EQ(asked, 1);
    list.List->Model().SetScrollOffset(5000);
    EXPECT_EQ(asked, 2);
}

TEST(MessageListWidget, ColumnWidthsClampAndTheSubjectStays)
{
    TList list(900);
    list.List->ApplyColumnWidths(50, 0, 0, 0);
    // 50 is below the minimum and is raised: the column starts at 34 and is at least 162 wide,
    // which gives 196.
    EXPECT_EQ(list.List->Model().ColumnLayout().SenderRight, 196);
    list.List->ApplyColumnWidths(1000, 0, 0, 0);
    const TColumnLayout layout = list.List->Model().ColumnLayout();
    // The upper limit is 420 pixels of width or 100 pixels before the date column, whichever comes
    // first, so that the subject keeps some room.
    EXPECT_EQ(layout.SenderRight, std::min(34.0f + 420, layout.ReceivedLeft - 100));
    // The subject cannot be hidden. The attempt changes nothing and therefore sends no event,
    // unlike the size column.
    list.List->ToggleColumn(mmcSubject);
    EXPECT_EQ(list.ViewEvents, 0);
    list.List->ToggleColumn(mmcSize);
    EXPECT_EQ(list.ViewEvents, 1);
    EXPECT_EQ(list.List->Model().Columns() & ColumnBit(mmcSize), 0);
    // Hiding a column leaves its space: the layout does not move.
    EXPECT_EQ(list.List->Model().ColumnLayout().SizeLeft, layout.SizeLeft);
}

TEST(MessageListWidget, AnExternalScrollBarFollowsTheContentAndScrollsTheList)
{
    TList list(800, 400, 40);
    QScrollBar bar;
    list.List->SetScrollBar(&bar);
    const float viewport = list.List->Model().ViewportContentHeight();
    // Rounded up, because a bar with whole steps could otherwise not reach the last fraction of a
    // pixel of the content.
    EXPECT_EQ(bar.maximum(), static_cast<int>(std::ceil(list.List->Model().ContentHeight() - viewport)));
    EXPECT_EQ(bar.pageStep(), static_cast<int>(viewport));
    bar.setValue(300);
    EXPECT_NEAR(list.List->Model().ScrollOffset(), 300, 0.01f);
    ListWheel(list.List.get(), -120);
    // The wheel moves the list, and the bar follows with the rounded offset. That rounding must
    // not feed back into the list's own offset.
    EXPECT_EQ(bar.value(), static_cast<int>(std::lround(list.List->Model().ScrollOffset())));
    // Beyond the content the offset stops at the last position.
    list.List->Model().SetScrollOffset(1e6f);
    EXPECT_NEAR(list.List->Model().ScrollOffset(), list.List->Model().MaxScrollOffset(), 0.01f);
    // Two rows fit into the viewport, so the range shrinks to nothing.
    list.List->ApplySnapshot(Messages(2), {}, true, {});
    EXPECT_FALSE(bar.isVisibleTo(nullptr) && bar.isVisible());
    EXPECT_EQ(bar.maximum(), 0);
}

// A hovered flagged row shows its flag only as the red hover button.
TEST(MessageListWidget, AHoveredFlaggedRowShowsOneFlag)
{
    TList list(900, 300, 3);
    list.List->SetMessageFlagged(0, true);
    const auto& row = list.List->Model().Rows()[0];
    const float top = list.List->Model().HeaderHeight() + row.Top;
    const TColumnLayout layout = list.List->Model().ColumnLayout();
    // Covers the place of the flag in the row's upper part. It is compared before and during
    // hovering, so the same rectangle has to serve both images.
    const QRect flagColumn(static_cast<int>(layout.FlagLeft), static_cast<int>(top) + 4, 34, 20);
    auto redPixels = [&](const QImage& AImage, const QRect& ARect) {
        int red = 0;
        for (int y = ARect.top(); y <= ARect.bottom(); ++y)
            for (int x = ARect.left(); x <= ARect.right(); ++x) {
                const QColor c(AImage.pixel(x, y));
                // Accepts lighter, blended reds too, while white and grey fail because their green
                // and blue are too high.
                if (c.red() > 180 && c.green() < 140 && c.blue() < 140)
                    ++red;
            }
        return red;
    };
    EXPECT_GT(redPixels(list.List->grab().toImage(), flagColumn), 3);
    // A move without a button sets the hovered row, which the next painting uses.
    Send(list.List.get(), QEvent::MouseMove, QPointF(300, top + row.Height / 2), Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(list.List->HoveredIndex(), 0);
    const QImage hovered = list.List->grab().toImage();
    EXPECT_EQ(redPixels(hovered, flagColumn), 0);
    const QRectF button = TVelmoraMessageList::FlagButtonRect(QRectF(0, top, 900, row.Height));
    EXPECT_GT(redPixels(hovered, button.toAlignedRect()), 3);
}

// The default view (compact) lays its rows out in columns once the list is wide, as when the
// window is maximised or has no reading pane: the sender has its column there, by default.
TEST(MessageListWidget, TheCompactViewAtAWideWidthShowsTheSenderColumn)
{
    // 689 and 900 lie on either side of the limit of 690 at which the compact view changes to
    // columns.
    for (const int width : { 689, 900 }) {
        SCOPED_TRACE(width);
        TList list(width, 300, 3);
        list.List->SetViewMode(mvmCompact);
        TMessageListModel& model = list.List->Model();
        ASSERT_EQ(model.Columns() & ColumnBit(mmcSender), ColumnBit(mmcSender));
        const bool columns = width >= 690;
        EXPECT_EQ(model.SenderColumnShown(), columns);
        if (!columns)
            continue;
        const TColumnLayout layout = model.ColumnLayout();
        EXPECT_EQ(model.SubjectLeft(layout), layout.SenderRight + 6);
        // The sender's name is drawn in its cell of the first row.
        const QImage image = list.List->grab().toImage();
        const auto& row = model.Rows()[0];
        const int top = static_cast<int>(model.HeaderHeight() + row.Top);
        // The rectangle starts at 118 and ends 6 pixels before the column's right edge, so neither
        // what is painted before the name nor the subject can be counted as the name.
        EXPECT_GT(CountOther(image, QRect(118, top + 4, static_cast<int>(layout.SenderRight) - 124, 18), 0xFFFFFF), 20);
    }
}

// A possibly sent message shows that word in place of its date: it ends in the date's
// column with an ellipsis, leaving the column's last pixels and the size column (the size
// as a sent message of that size shows it, not "1 KB") free of it.
TEST(MessageListWidget, APossiblySentRowKeepsItsWordInTheDateColumn)
{
    // 700 is below 760 and has no size column, so the date cell ends at the flag column. At 800 it
    // ends at the size column, whose content is then compared as well.
    for (int width : {700, 800}) {
        SCOPED_TRACE(width);
        TList list(width, 300, 2);
        auto messages = Messages(2);
        // Both rows get the same size, so the second, ordinary one serves as the model for the
        // first.
        for (auto& message : messages)
            message.SummarySizeBytes = 4 * 1024 * 1024;
        messages[0].SendState = Domain::mssPossiblySent;
        messages[0].LastError = "Die Verbindung ist abgebrochen.";
        list.List->ApplySnapshot(messages, {}, true, {});
        const TColumnLayout layout = list.List->Model().ColumnLayout();
        EXPECT_EQ(list.List->Model().DisplaySize(0), list.List->Model().DisplaySize(1));
        EXPECT_NE(list.List->Model().DisplaySize(0), "1 KB");
        const QImage image = list.List->grab().toImage();
        const auto& row = list.List->Model().Rows()[0];
        const int top = static_cast<int>(list.List->Model().HeaderHeight() + row.Top);
        // The date cell ends 5 pixels before the next column.
        const int cellRight = static_cast<int>(layout.Wide ? layout.SizeLeft : layout.FlagLeft) - 5;
        // Seven pixels: the last one of the cell, the gap of five and the first one of the next
        // column. Text that is not shortened would run into them.
        EXPECT_EQ(CountOther(image, QRect(cellRight - 1, top + 2, 7, 20), 0xFFFFFF), 0);
        if (layout.Wide) {
            const auto& second = list.List->Model().Rows()[1];
            const int secondTop = static_cast<int>(list.List->Model().HeaderHeight() + second.Top);
            const int sizeWidth = static_cast<int>(layout.CategoryLeft - layout.SizeLeft);
            // The size cells of both rows are compared pixel by pixel, so any remainder of the
            // long word in the first row shows up without knowing how the size is drawn.
            EXPECT_TRUE(image.copy(QRect(static_cast<int>(layout.SizeLeft), top + 2, sizeWidth, 22))
                == image.copy(QRect(static_cast<int>(layout.SizeLeft), secondTop + 2, sizeWidth, 22)));
        }
    }
}
