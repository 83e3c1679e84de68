/*
 * Checks a single tool bar band: the width it gives itself, where it puts its children, and what
 * it tells its host during a grip drag. Mouse and key events go straight to the band, which calls
 * the host interface of its parent widget; a recording host counts those calls. The expected
 * numbers build on one another within a test, so a changed step shifts the ones after it.
 */
#include "ToolBarTestSupport.h"

#include "velToolBar/Bar.h"

#include <gtest/gtest.h>

using namespace velToolBar;
using namespace ToolBarTest;

namespace {

constexpr const char* Folder = "M3 7h6l2 2h10v10H3z";

// Records what a band reports to its host.
class TRecordingHost : public QWidget, public IVelToolBarHost {
public:
    int Begins = 0, Drags = 0, Ends = 0, Cancels = 0, Changes = 0, Menus = 0;
    // A plain field behind IsLocked: setting it tells the band nothing, so a test must call
    // ArrangeContent afterwards.
    bool Lock = false;
    QPointF LastPoint;
    void BeginBandDrag(TvelToolBar*, QPointF APoint) override
    {
        ++Begins;
        LastPoint = APoint;
    }
    void DragBand(TvelToolBar*, QPointF APoint) override
    {
        ++Drags;
        LastPoint = APoint;
    }
    // A cancelled drag counts in Cancels and not in Ends, which lets the tests tell the two
    // endings apart.
    void EndBandDrag(TvelToolBar*, bool ACancelled) override { ++(ACancelled ? Cancels : Ends); }
    void BandChanged(TvelToolBar*) override { ++Changes; }
    void ShowBandMenu(QPoint) override { ++Menus; }
    bool IsLocked() const override { return Lock; }
};

TEST(ToolBarBand, SizesItselfToItsButtons)
{
    TvelToolBar band;
    for (int i = 0; i < 3; ++i)
        band.AddButton(Folder, "Neu", {});
    EXPECT_EQ(band.width(), 95); // 11 + 3 x 27 + 3
    band.SetShowGrip(false);
    // Without the grip the content starts at 3 instead of 11: 3 + 3 x 27 + 3 = 87.
    EXPECT_EQ(band.width(), 87);
    auto* first = dynamic_cast<TvelToolButton*>(band.children().at(0));
    ASSERT_NE(first, nullptr);
    first->hide();
    // The hidden button gives up its 27, and the band shrinks without being asked to arrange.
    EXPECT_EQ(band.width(), 60);
    auto* second = dynamic_cast<TvelToolButton*>(band.children().at(1));
    EXPECT_EQ(second->x(), 3);
    band.AddSeparator();
    EXPECT_EQ(band.width(), 70);
}

TEST(ToolBarBand, ButtonHeightFollowsTheBand)
{
    TvelToolBar band;
    band.show(); // a hidden widget hears of its resizes only when shown
    TvelToolButton* button = band.AddButton(Folder, "Neu", {});
    auto* created = new TvelToolButton(&band); // made straight on the band
    created->SetGlyphPath(Folder);
    created->show(); // children made after the band was shown start hidden
    // The band is 28 high and keeps 1 free above and below, which leaves 26. The next button
    // starts at 11 + 27 = 38.
    EXPECT_EQ(button->geometry(), QRect(11, 1, 26, 26));
    EXPECT_EQ(created->geometry(), QRect(38, 1, 26, 26));
    band.resize(band.width(), 24);
    EXPECT_EQ(button->geometry(), QRect(11, 1, 26, 22));
    auto* edit = new QWidget();
    edit->resize(50, 40);
    band.AddControl(edit, 60);
    // The control follows at 38 + 27 = 65. Its width is the 60 given to AddControl, and its height
    // is the band's 24 less 2, so the earlier 50 x 40 no longer counts.
    EXPECT_EQ(edit->geometry(), QRect(65, 1, 60, 22));
    band.SetShowCaptions(true);
    EXPECT_TRUE(button->ShowCaption());
}

TEST(ToolBarBand, MenuBarKeepsItsWidthAndHasNoGrip)
{
    TRecordingHost host;
    auto* band = new TvelToolBar(&host);
    band->SetBarStyle(tbbMenuBar);
    band->resize(300, 28);
    band->AddButton("", "", {}, tbsMenu, "Datei");
    EXPECT_EQ(band->width(), 300);
    EXPECT_FALSE(band->GripVisible());
    // The press lands where a grip would be and the move is far over the threshold, so the missing
    // grip is what prevents the drag.
    Press(band, {3, 10});
    Move(band, {40, 10});
    EXPECT_FALSE(band->IsDragging());
    EXPECT_EQ(host.Begins, 0);
}

TEST(ToolBarBand, GripDragReportsToTheHost)
{
    TRecordingHost host;
    auto* band = new TvelToolBar(&host);
    // An offset from the host's origin makes band and host coordinates differ; otherwise the check
    // of LastPoint could not tell them apart.
    band->move(20, 5);
    band->AddButton(Folder, "Neu", {});
    // A press that moves less than 4 starts nothing.
    Press(band, {4, 10});
    // The move is 2 along both axes. That adds up to 4 and still starts nothing, so the distances
    // are not summed.
    Move(band, {6, 12});
    Release(band, {6, 12});
    EXPECT_EQ(host.Begins, 0);
    // Outside the grip nothing starts either.
    Press(band, {20, 10});
    Move(band, {40, 10});
    Release(band, {40, 10});
    EXPECT_EQ(host.Begins, 0);

    Press(band, {4, 10});
    Move(band, {8, 10});
    EXPECT_TRUE(band->IsDragging());
    EXPECT_EQ(host.Begins, 1);
    // The move that crosses the threshold is reported twice, first as the begin and then as a
    // drag.
    EXPECT_EQ(host.Drags, 1);
    EXPECT_EQ(host.LastPoint, QPointF(28, 15)); // in the host's coordinates
    Move(band, {30, 40});
    EXPECT_EQ(host.Drags, 2);
    Release(band, {30, 40});
    EXPECT_EQ(host.Ends, 1);
    EXPECT_FALSE(band->IsDragging());

    Press(band, {4, 10});
    Move(band, {14, 10});
    Key(band, Qt::Key_Escape);
    EXPECT_EQ(host.Cancels, 1);
    EXPECT_FALSE(band->IsDragging());
    Release(band, {14, 10});
    // The release after Escape adds no second ending; the 1 is from the drag before.
    EXPECT_EQ(host.Ends, 1);

    Press(band, {30, 10}, Qt::RightButton);
    EXPECT_EQ(host.Menus, 1);

    // A locked host hides the grip: no drag, and the band is 8 narrower.
    const int unlocked = band->width();
    host.Lock = true;
    band->ArrangeContent();
    EXPECT_EQ(band->width(), unlocked - 8);
    Press(band, {4, 10});
    Move(band, {20, 10});
    // The 2 are the completed drag and the cancelled one; the locked band added none.
    EXPECT_EQ(host.Begins, 2);
}

}
