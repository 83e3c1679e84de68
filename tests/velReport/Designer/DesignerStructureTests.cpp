// The designer frame's structure commands: where new objects go and how big they are, field
// expressions binding their band, pages and bands added, the tree commands' enabling and
// effect, and deleting with inherited elements and the last page kept.

#include "DesignerFrameTestSupport.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Objects/DataObjects.h"
#include "velReport/Objects/Model.h"
#include "velReport/Objects/Registry.h"

#include "velToolBar/ToolButton.h"

#include <QImage>
#include <QLabel>

using namespace velReport;
using namespace velReport::FrameTesting;

namespace {

// Drives the frame's insert, add, move, duplicate and delete commands on small reports laid out in
// millimetres, then compares positions, selection, log lines, undo counts and snapshots with
// worked-out values. StartWithBand starts the frame, hands the report over to it and returns a
// band pointer that it doesn't own. Such pointers are usable only while the frame keeps that
// report, so a test that undoes or attaches another one has to fetch them again. Where a loop
// needs a fresh frame per case, it runs TearDown and SetUp itself at the end of each round.
// Expected lengths go through StructMm too, so both sides of a comparison are rounded alike.
TvrLength StructMm(double AMm) { return VrMmToLength(AMm); }

class DesignerStructure : public DesignerFrameTest {
protected:
    // A report of one page (content width AContentMm) with one master-data band of the
    // given height, attached and started.
    TvrBand* StartWithBand(double ABandMm, double AContentMm = 390)
    {
        Start();
        auto report = std::make_unique<TvrReport>();
        TvrPage* page = report->AddPage();
        // The page is 30 mm wider than its content: a content width of 130 gives a page of 160 mm.
        // The cases that expect a width cut to the content rely on this difference.
        page->SetSize(StructMm(AContentMm + 30), StructMm(297));
        TvrBand* band = page->AddBand(bkMasterData, StructMm(ABandMm));
        // The move passes on only the owner of the report. The report itself stays where it is, so
        // the band pointer taken above is still good afterwards.
        Frame->AttachReport(std::move(report));
        // 1000 units are 1 mm, as the duplicate test shows with 2500 for 2.5 mm. Whole-millimetre
        // positions therefore lie on the grid and snapping leaves them alone.
        Frame->SetGridSize(1000);
        return band;
    }
    TvrPage* Page(int AIndex = 0) const { return Frame->Report()->GetPage(AIndex); }
    void Select(TvrElement* AElement) { Frame->Surface().SetSelected(AElement); }
    // Puts a rectangle straight into the band, past the frame's own placing, so it keeps exactly
    // the bounds given and the selection isn't set here. The band owns the object; the caller gets
    // a plain pointer.
    TvrObject* AddObject(TvrBand* ABand, double ALeftMm, double ATopMm, double AWidthMm, double AHeightMm)
    {
        auto* object = ABand->AddObject<TvrRectObject>();
        object->SetBounds(StructMm(ALeftMm), StructMm(ATopMm), StructMm(AWidthMm), StructMm(AHeightMm));
        // The model was changed behind the frame's back, so the frame has to be told once the
        // bounds are final.
        Frame->ModelChanged();
        return object;
    }
};

TEST_F(DesignerStructure, TextObjectsFollowEachOtherAndStartAgainWhenTheRowIsFull)
{
    // Both settings must give the same places, because 0, 42 and 84 mm already lie on the 1 mm
    // grid.
    for (const bool snap : {true, false}) {
        SCOPED_TRACE(snap);
        TvrBand* band = StartWithBand(20, 130);
        Frame->SetSnapToGrid(snap);
        std::vector<TvrLength> lefts;
        for (int i = 0; i < 4; ++i) {
            TvrObject* object = Frame->InsertObject<TvrTextObject>();
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->Band(), band);
            // The top stays at 1 mm for all four objects, so the fourth, back at the left edge,
            // lies over the first one instead of opening a second row.
            EXPECT_EQ(object->Top(), StructMm(1));
            EXPECT_EQ(object->Width(), StructMm(40));
            EXPECT_EQ(object->Height(), StructMm(6));
            EXPECT_EQ(static_cast<TvrTextObject*>(object)->Text(), "Text");
            // Each left is the one before plus 40 mm of width and a 2 mm gap: 0, then 42, then 84.
            lefts.push_back(object->Left());
        }
        // 126 mm + 40 mm would pass the content width of 130 mm.
        EXPECT_EQ(lefts, (std::vector<TvrLength>{0, StructMm(42), StructMm(84), 0}));
        EXPECT_EQ(Frame->Surface().Selected(), band->GetObject(3));
        EXPECT_TRUE(Frame->Modified());
        EXPECT_EQ(LastLog(), "Textfeld " + band->GetObject(3)->Name() + " in " + band->DisplayText() + " eingefügt.");
        // Google Test runs these two around the whole test, not around a loop round. Ending the
        // round with SetUp leaves a live fixture for the automatic TearDown that follows the test.
        TearDown();
        SetUp();
    }
}

TEST_F(DesignerStructure, EachKindGetsItsHeightWithinTheBand)
{
    // The object starts 1 mm below the band's top, so its height is the kind's usual one or the
    // band's height less 1 mm, whichever is smaller. Text is usually 6 mm high: in a 30 mm band it
    // keeps 6, in a 4 mm band it gets 3, in a 2 mm band 1. The width doesn't depend on the band's
    // height, and a line has height 0.
    const struct {
        const char* Kind;
        double BandMm;
        double WidthMm;
        double HeightMm;
    } cases[] = {{"text", 4, 40, 3}, {"text", 2, 40, 1}, {"text", 30, 40, 6}, {"line", 30, 40, 0}, {"checkbox", 30, 5, 5},
        {"checkbox", 4, 5, 3}, {"barcode", 30, 40, 15}, {"barcode", 10, 40, 9}, {"shape", 30, 40, 15}, {"shape", 8, 40, 7}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.Kind) + " in " + std::to_string(entry.BandMm));
        StartWithBand(entry.BandMm);
        std::unique_ptr<TvrObject> created;
        // The comparisons below need a std::string; == on two const char pointers would compare
        // addresses, not text.
        const std::string kind = entry.Kind;
        if (kind == "text")
            created = std::make_unique<TvrTextObject>();
        else if (kind == "line")
            created = std::make_unique<TvrLineObject>();
        else
            created = TvrObjectRegistry::FindByKey(kind)->Create();
        // The frame takes over the object and returns a plain pointer to it, or null when it
        // couldn't be placed.
        TvrObject* object = Frame->InsertObject(std::move(created));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->Left(), 0);
        EXPECT_EQ(object->Top(), StructMm(1));
        EXPECT_EQ(object->Width(), StructMm(entry.WidthMm));
        EXPECT_EQ(object->Height(), StructMm(entry.HeightMm));
        TearDown();
        SetUp();
    }
}

TEST_F(DesignerStructure, DataObjectsGoBelowTheOthersAndGrowTheBand)
{
    // The usual width of 120 mm is cut to the content width, so the crosstab gets 100 and the
    // second chart 90, while the subreport takes the full 150.
    const struct {
        const char* Kind;
        double ContentMm;
        double WidthMm;
        double HeightMm;
    } cases[] = {{"table", 390, 120, 18}, {"crosstab", 100, 100, 18}, {"chart", 390, 120, 60}, {"chart", 90, 90, 60}, {"subreport", 150, 150, 10}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Kind);
        TvrBand* band = StartWithBand(10, entry.ContentMm);
        // Both rectangles end at 6 mm, 1 + 5 and 2 + 4, though their tops differ. The new object's
        // place follows from the bottoms, not from the tops or from the order of insertion.
        AddObject(band, 10, 1, 20, 5);
        AddObject(band, 40, 2, 20, 4);
        TvrObject* object = Frame->InsertObject(TvrObjectRegistry::FindByKey(entry.Kind)->Create());
        ASSERT_NE(object, nullptr);
        // The lowest bottom is 6 mm: 2 mm under it.
        EXPECT_EQ(object->Top(), StructMm(8));
        EXPECT_EQ(object->Left(), 0);
        EXPECT_EQ(object->Width(), StructMm(entry.WidthMm));
        EXPECT_EQ(object->Height(), StructMm(entry.HeightMm));
        // The band started at 10 mm and now ends 1 mm below the new object: 8 + 18 + 1 = 27 for
        // the table, 8 + 60 + 1 = 69 for a chart.
        EXPECT_EQ(band->Height(), StructMm(8 + entry.HeightMm + 1));
        TearDown();
        SetUp();
    }
}

TEST_F(DesignerStructure, ASubreportBringsItsOwnPage)
{
    StartWithBand(10, 150);
    // Create returns the base type, hence the cast. It also yields null when the insert itself
    // returned null, so the one ASSERT below covers both failures.
    auto* subreport = dynamic_cast<TvrSubreportObject*>(Frame->InsertObject(TvrObjectRegistry::FindByKey("subreport")->Create()));
    ASSERT_NE(subreport, nullptr);
    ASSERT_EQ(Frame->Report()->PageCount(), 2);
    TvrPage* page = Page(1);
    EXPECT_TRUE(page->Subreport);
    // The new page takes over the width of the page that holds the object, here 150 + 30 = 180 mm.
    EXPECT_EQ(page->Width(), Page(0)->Width());
    ASSERT_EQ(page->Count(), 1);
    EXPECT_EQ(page->GetBand(0)->Kind(), bkMasterData);
    EXPECT_EQ(page->GetBand(0)->Height(), StructMm(6));
    // Object and page are tied together by this name alone in what is checked here, so the two
    // strings must be equal.
    EXPECT_EQ(subreport->PageName, page->Name());
    EXPECT_TRUE(HasLogStartingWith("Unterberichtsseite " + page->Name() + " angelegt."));
}

TEST_F(DesignerStructure, WithoutABandNothingIsInserted)
{
    Start();
    auto report = std::make_unique<TvrReport>();
    report->AddPage();
    Frame->AttachReport(std::move(report));
    // The page exists but has no band. The insert then reports null instead of creating a band by
    // itself, and callers have to expect that.
    EXPECT_EQ(Frame->InsertObject<TvrTextObject>(), nullptr);
    EXPECT_EQ(Frame->InsertExpression("[A.B]"), nullptr);
    EXPECT_EQ(LastLog(), "Kein Band vorhanden: zuerst über \"Bericht\" ein Band anlegen.");
    // A refused insert must leave no trace in the report, so the frame isn't marked as modified
    // either.
    EXPECT_FALSE(Frame->Modified());
}

TEST_F(DesignerStructure, AFieldExpressionBindsAnUnboundDataBand)
{
    // An unbound band is bound when the whole expression is one bracketed field whose source is
    // registered. Backticks let a source name contain a dot, so `Order.Lines` is found as one
    // name. A field inside a function call, an unknown source and an empty source name leave the
    // band unbound. A band that already has a source keeps it, even though "Other" isn't
    // registered here.
    const struct {
        const char* Source;  // the band's source before
        const char* Expression;
        const char* Bound;
    } cases[] = {{"", "[Orders.Name]", "Orders"}, {"", "[`Orders`.Name]", "Orders"}, {"", "[`Order.Lines`.Qty]", "Order.Lines"},
        {"", "Upper([Orders.Name])", ""}, {"", "[Nobody.Name]", ""}, {"", "[O.x]", "O"}, {"", "[.x]", ""}, {"Other", "[Orders.Name]", "Other"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Expression);
        TvrBand* band = StartWithBand(10);
        Frame->RegisterDataSource(std::make_shared<TvrMemoryDataSource>("Orders"));
        Frame->RegisterDataSource(std::make_shared<TvrMemoryDataSource>("Order.Lines"));
        Frame->RegisterDataSource(std::make_shared<TvrMemoryDataSource>("O"));
        // Written straight into the band before the insert, since the frame decides by the value
        // it finds at that moment.
        band->DataSource = entry.Source;
        TvrTextObject* text = Frame->InsertExpression(entry.Expression);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Text(), entry.Expression);
        EXPECT_EQ(Frame->Surface().Selected(), text);
        EXPECT_EQ(band->DataSource, entry.Bound);
        const std::string message = band->Name() + " ist jetzt an die Datenquelle " + entry.Bound + " gebunden.";
        // The message is expected only if the band was unbound before and bound after. In the
        // "Other" case the text would name "Other", and it must not appear although the band has a
        // source.
        EXPECT_EQ(HasLogStartingWith(message), std::string(entry.Source).empty() && *entry.Bound != '\0');
        TearDown();
        SetUp();
    }
}

TEST_F(DesignerStructure, OneUndoTakesBackAWholeInsert)
{
    TvrBand* band = StartWithBand(10);
    Frame->RegisterDataSource(std::make_shared<TvrMemoryDataSource>("Orders"));
    const std::string before = Frame->Snapshot();
    // Counted after the source was registered, so the difference belongs to the insert alone. Text
    // object and band binding have to share one step; with two, a single Undo would not restore
    // the snapshot.
    const size_t steps = Frame->History().UndoCount();
    Frame->InsertExpression("[Orders.Name]");
    EXPECT_EQ(Frame->History().UndoCount(), steps + 1);
    Frame->Undo();
    EXPECT_EQ(Frame->Snapshot(), before);
    Frame->Redo();
    // Undo and Redo bring back other objects than the ones held before, so the old band pointer
    // must not be used and the band is read from the report again.
    band = Frame->Report()->GetPage(0)->GetBand(0);
    ASSERT_EQ(band->Count(), 1);
    EXPECT_EQ(static_cast<TvrTextObject*>(band->GetObject(0))->Text(), "[Orders.Name]");
    EXPECT_EQ(band->DataSource, "Orders");
}

TEST_F(DesignerStructure, TheDataPanelInsertsThroughTheFrame)
{
    TvrBand* band = StartWithBand(10);
    Frame->RegisterDataSource(std::make_shared<TvrMemoryDataSource>("Orders"));
    // The panel's own insert call has to reach the frame's expression insert, recognisable by the
    // binding of the band as well as by the new text object.
    EXPECT_TRUE(Frame->DataFrame()->Panel().Insert("[Orders.Name]"));
    ASSERT_EQ(band->Count(), 1);
    EXPECT_EQ(static_cast<TvrTextObject*>(band->GetObject(0))->Text(), "[Orders.Name]");
    EXPECT_EQ(band->DataSource, "Orders");
}

TEST_F(DesignerStructure, PagesAndBandsAreAddedWhereTheSelectionIs)
{
    TvrBand* band = StartWithBand(10, 100);
    Select(band);
    TvrPage* added = Frame->AddPage();
    ASSERT_EQ(Frame->Report()->PageCount(), 2);
    // The new page copies the width of the existing one, 100 + 30 = 130 mm.
    EXPECT_EQ(added->Width(), Page(0)->Width());
    EXPECT_EQ(Frame->Surface().Selected(), added);
    EXPECT_EQ(LastLog(), "Neue Seite " + added->Name() + " (" + added->DisplayText() + ").");

    // The Report menu's band item goes to the selected page.
    Frame->Action("miAddPageFooter")->trigger();
    ASSERT_EQ(added->Count(), 1);
    TvrBand* footer = added->GetBand(0);
    EXPECT_EQ(footer->Kind(), bkPageFooter);
    EXPECT_EQ(footer->Height(), StructMm(10));
    EXPECT_EQ(Frame->Surface().Selected(), footer);
    EXPECT_EQ(LastLog(), "Band angelegt: " + footer->DisplayText() + " auf " + added->Name());

    // A report without pages gets one first.
    Frame->AttachReport(std::make_unique<TvrReport>());
    Frame->ExecuteTreeCommand(tcAddBand, bkDetailData);
    ASSERT_EQ(Frame->Report()->PageCount(), 1);
    EXPECT_EQ(Page()->GetBand(0)->Kind(), bkDetailData);
}

TEST_F(DesignerStructure, TheTreeCommandsAreEnabledByTheSelection)
{
    Start();
    auto report = std::make_unique<TvrReport>();
    TvrPage* page = report->AddPage();
    TvrBand* group1 = page->AddBand(bkGroupHeader, StructMm(8));
    TvrBand* group2 = page->AddBand(bkGroupHeader, StructMm(8));
    TvrBand* master = page->AddBand(bkMasterData, StructMm(10));
    TvrObject* first = master->AddObject<TvrTextObject>();
    TvrObject* second = master->AddObject<TvrTextObject>();
    TvrObject* inherited = master->AddObject<TvrTextObject>();
    // Marked before the report is attached. The object is the last of three, so its row shows two
    // effects: it can move up, and it can't be deleted.
    inherited->MarkInherited();
    Frame->AttachReport(std::move(report));

    // Columns: the ten commands in their order.
    const struct {
        TvrElement* Selected;
        const char* Enabling;
    } cases[] = {{nullptr, "1111110000"}, {first, "1111111011"}, {second, "1111111111"}, {inherited, "1111111100"},
        {group1, "1111110011"}, {group2, "1111110101"}, {master, "1111110001"}, {page, "1111110000"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Selected != nullptr ? entry.Selected->Name() : "nothing");
        Select(entry.Selected);
        std::string enabling;
        // Counting through the enum works as long as its values from tcNewPage to tcDelete have no
        // gaps and keep the order of the columns above.
        for (int command = tcNewPage; command <= tcDelete; ++command)
            enabling += Frame->CanExecuteTreeCommand(static_cast<TvrTreeCommand>(command)) ? '1' : '0';
        EXPECT_EQ(enabling, entry.Enabling);
    }
    // The tree's buttons ask the frame.
    Frame->TreeFrame()->SelectElement(first);
    Select(first);
    Frame->TreeFrame()->UpdateCommands();
    EXPECT_TRUE(Frame->TreeFrame()->Button("btnTreeDelete")->isEnabled());
    EXPECT_FALSE(Frame->TreeFrame()->Button("btnTreeUp")->isEnabled());

    // A disabled command does nothing.
    const size_t lines = Logged().size();
    Select(group2);
    // Cleared so that the two checks of Modified tell the refused move from the one that is
    // carried out.
    Frame->SetModified(false);
    Frame->ExecuteTreeCommand(tcMoveDown);
    EXPECT_EQ(page->IndexOf(group2), 1);
    EXPECT_FALSE(Frame->Modified());
    EXPECT_EQ(Logged().size(), lines);
    Frame->ExecuteTreeCommand(tcMoveUp);
    EXPECT_EQ(page->IndexOf(group2), 0);
    EXPECT_EQ(Frame->Surface().Selected(), group2);
    EXPECT_TRUE(Frame->Modified());

    // A second page can move and be deleted.
    Frame->AddPage();
    // With two pages the first one has a neighbour below it, and deleting it would still leave one
    // page.
    Select(page);
    EXPECT_TRUE(Frame->CanExecuteTreeCommand(tcMoveDown));
    EXPECT_TRUE(Frame->CanExecuteTreeCommand(tcDelete));

    // Without a report nothing is enabled.
    Frame->AttachReport(nullptr);
    for (int command = tcNewPage; command <= tcDelete; ++command)
        EXPECT_FALSE(Frame->CanExecuteTreeCommand(static_cast<TvrTreeCommand>(command)));
}

TEST_F(DesignerStructure, DuplicateShiftsTheCopyByTheGrid)
{
    TvrBand* band = StartWithBand(20);
    TvrObject* original = AddObject(band, 10, 2, 20, 5);
    // StartWithBand has set 1 mm; with 2.5 mm the copy lands at 10 + 2.5 = 12.5 and 2 + 2.5 = 4.5.
    // Offsets other than whole millimetres show that the grid is used and not a fixed distance.
    Frame->SetGridSize(2500);
    Select(original);
    Frame->Action("miDuplicate")->trigger();
    ASSERT_EQ(band->Count(), 2);
    TvrObject* copy = band->GetObject(1);
    EXPECT_EQ(copy->Left(), StructMm(12.5));
    EXPECT_EQ(copy->Top(), StructMm(4.5));
    EXPECT_EQ(Frame->Surface().Selected(), copy);
    EXPECT_EQ(LastLog(), original->Name() + " dupliziert als " + copy->Name() + ".");
}

TEST_F(DesignerStructure, DeletingKeepsInheritedObjectsAndTheLastPage)
{
    TvrBand* band = StartWithBand(20);
    TvrObject* kept = AddObject(band, 0, 1, 10, 5);
    TvrObject* gone1 = AddObject(band, 20, 1, 10, 5);
    TvrObject* gone2 = AddObject(band, 40, 1, 10, 5);
    kept->MarkInherited();
    // Copied because the object itself is deleted further down and its name is needed for the log
    // line after that.
    const std::string keptName = kept->Name();
    Frame->Surface().SelectObjects({kept, gone1, gone2}, gone1);
    // A mixed selection isn't refused as a whole: the inherited object is skipped with a log line,
    // and the count in the last line covers just the two that went.
    Frame->DeleteSelection();
    ASSERT_EQ(band->Count(), 1);
    EXPECT_EQ(band->GetObject(0), kept);
    EXPECT_TRUE(HasLogStartingWith(keptName + " ist aus dem Basisbericht geerbt und bleibt erhalten."));
    EXPECT_EQ(LastLog(), "2 Objekte gelöscht.");

    Select(kept);
    // With nothing but an inherited object selected, the explanation goes to the status line.
    Frame->DeleteSelection();
    EXPECT_EQ(band->Count(), 1);
    EXPECT_EQ(Status(), "Geerbtes Element: nur ausblenden (Sichtbar = Nein).");

    kept->ClearInheritance();
    Select(kept);
    Frame->DeleteSelection();
    EXPECT_EQ(band->Count(), 0);
    EXPECT_EQ(LastLog(), "Gelöscht: " + keptName);

    Select(band);
    // Taken before the delete, as the band is gone when the log line is compared.
    const std::string bandName = band->Name();
    Frame->DeleteSelection();
    EXPECT_EQ(Page()->Count(), 0);
    EXPECT_EQ(LastLog(), "Gelöscht: " + bandName);

    Select(Page());
    // The page is empty by now, yet it stays, and it also stays selected so that later commands
    // still have a target.
    Frame->DeleteSelection();
    EXPECT_EQ(Frame->Report()->PageCount(), 1);
    EXPECT_EQ(LastLog(), "Die letzte Seite kann nicht gelöscht werden.");
    EXPECT_EQ(Frame->Surface().Selected(), Page());
}

TEST_F(DesignerStructure, AnImageThatCannotBeLoadedLeavesItsEmptyObject)
{
    TvrBand* band = StartWithBand(20);
    // File questions are answered from this list. One answer is queued, so the first click gets a
    // path to a file that doesn't exist.
    Answers.push_back(Path("missing.png"));
    Frame->Button("btnInsertImage")->Click();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Kind, dfkImage);
    ASSERT_EQ(band->Count(), 1);
    auto* image = dynamic_cast<TvrImageObject*>(band->GetObject(0));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->Data().empty());
    EXPECT_TRUE(HasLogStartingWith("Bild nicht geladen: "));
    EXPECT_NE(Status().find("missing.png"), std::string::npos);

    // Cancelling the dialog inserts nothing.
    Frame->Button("btnInsertImage")->Click();
    EXPECT_EQ(band->Count(), 1);
}

TEST_F(DesignerStructure, ALoadedImageIsAtLeast15MmHighInOneStep)
{
    TvrBand* band = StartWithBand(30);
    // Eight pixels square is small enough for the minimum height to take effect, and the 30 mm
    // band leaves room for 15 mm below the 1 mm top.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(Path("bild.png"))));
    const std::string before = Frame->Snapshot();
    Frame->InsertImage(Path("bild.png"));
    ASSERT_EQ(band->Count(), 1);
    auto* image = static_cast<TvrImageObject*>(band->GetObject(0));
    EXPECT_FALSE(image->Data().empty());
    EXPECT_EQ(image->Height(), StructMm(15));
    EXPECT_EQ(Frame->Surface().Selected(), image);
    // One Undo must take back the object, its picture data and its height together; otherwise the
    // snapshot would differ.
    Frame->Undo();
    EXPECT_EQ(Frame->Snapshot(), before);
}

TEST_F(DesignerStructure, TheObjectMenusListEveryRegisteredClassOnce)
{
    TvrBand* band = StartWithBand(30);
    const std::vector<TvrObjectClass> classes = TvrObjectRegistry::Classes();
    for (const char* name : {"pmObjects", "pmInsertObject"}) {
        SCOPED_TRACE(name);
        const QList<QAction*> items = Frame->Menu(name)->actions();
        ASSERT_EQ(static_cast<size_t>(items.size()), classes.size());
        for (size_t i = 0; i < classes.size(); ++i) {
            // The item's data is the index of its class in the registry's list. ObjectMenuClick
            // gets the same number, so menu order and registry order must agree.
            EXPECT_EQ(items[static_cast<int>(i)]->data().toInt(), static_cast<int>(i));
            EXPECT_EQ(items[static_cast<int>(i)]->text().toStdString(), classes[i]->Create()->TypeCaption());
        }
    }
    QAction* star = nullptr;
    // The entry with a submenu offers the shape kinds, and the star is the eighth of twelve. The
    // length is checked first because at() must not be given an index past the end.
    for (QAction* item : Frame->Menu("pmObjects")->actions())
        if (item->menu() != nullptr) {
            ASSERT_EQ(item->menu()->actions().size(), 12);
            star = item->menu()->actions().at(7);
        }
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->text().toStdString(), "Stern");
    star->trigger();
    ASSERT_EQ(band->Count(), 1);
    auto* shape = dynamic_cast<TvrShapeObject*>(band->GetObject(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Kind, skStar);
    // A tag no class has does nothing.
    Frame->ObjectMenuClick(static_cast<int>(classes.size()));
    EXPECT_EQ(band->Count(), 1);
}

} // namespace
