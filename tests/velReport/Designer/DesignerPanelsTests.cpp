// The report tree, data and messages panels: the outline and the data tree without a
// window (captions, inherited marks, expressions and their quoting, CSV sources added,
// replaced and removed with their log lines), and the panels driven with Qt Test offscreen
// (selection that tells the owner only when a person makes it, the right click before the
// menu, the menu key, enabling through the owner, Enter inserting, the stamped log).

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/MessagesFrame.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/PrintDialogModel.h"

#include "velToolBar/Bar.h"
#include "velToolBar/ToolButton.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include "QtTestWait.h"

using namespace velReport;
namespace fs = std::filesystem;

namespace {

// Takes the captions of this one level in order and does not go down into the children.
std::vector<std::string> PanelCaptions(const std::vector<TvrTreeNode>& ANodes)
{
    std::vector<std::string> captions;
    for (const TvrTreeNode& node : ANodes)
        captions.push_back(node.Caption);
    return captions;
}

// Compares only the start of the caption, since the rest carries the type or file: "Kunden" finds
// "Kunden", but would also find "Kunden2" if that came first. The result points into ANodes and is
// valid only while that vector lives unchanged.
const TvrDataNode* DataChild(const std::vector<TvrDataNode>& ANodes, const std::string& ACaptionStart)
{
    for (const TvrDataNode& node : ANodes)
        if (node.Caption.rfind(ACaptionStart, 0) == 0)
            return &node;
    return nullptr;
}

// Walks the items at every depth, collapsed ones included, and returns the first whose first
// column begins with AStart, or null.
QTreeWidgetItem* PanelItemWithText(QTreeWidget* ATree, const std::string& AStart)
{
    for (QTreeWidgetItemIterator it(ATree); *it != nullptr; ++it)
        if ((*it)->text(0).toStdString().rfind(AStart, 0) == 0)
            return *it;
    return nullptr;
}

// A folder of its own for CSV files, removed afterwards.
class DataPanelCsvFolder {
public:
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    DataPanelCsvFolder()
        : FPath(fs::temp_directory_path() / ("vrdatapanel-" + std::to_string(getpid())))
    {
        fs::create_directories(FPath);
    }
    ~DataPanelCsvFolder() { fs::remove_all(FPath); }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // can be read as soon as the path is returned. Binary mode writes the line ends exactly as
    // given.
    std::string Write(const std::string& AName, const std::string& AText) const
    {
        std::ofstream(FPath / AName, std::ios::binary) << AText;
        return (FPath / AName).string();
    }

private:
    fs::path FPath;
};

} // namespace

// ---- Report tree -----------------------------------------------------------------------

TEST(ReportTreeLogic, OutlineWithBaseFileAndInheritedMarks)
{
    TvrReport report;
    report.SetTitle("Rechnung");
    TvrPage* page = report.AddPage();
    TvrBand* data = page->AddBand(bkMasterData, 20000);
    TvrTextObject* text = data->AddObject<TvrTextObject>();
    // Without a report there is not even a root.
    EXPECT_TRUE(VrReportTree(nullptr).empty());

    std::vector<TvrTreeNode> tree = VrReportTree(&report);
    // The size is asserted before indexing, so a wrong tree ends the test instead of reading past
    // the end.
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].Caption, "Bericht: Rechnung");
    // A null element marks the root, which stands for the report itself.
    EXPECT_EQ(tree[0].Element, nullptr);
    ASSERT_EQ(tree[0].Children.size(), 1u);
    EXPECT_EQ(tree[0].Children[0].Element, page);
    EXPECT_EQ(tree[0].Children[0].Children[0].Caption, data->DisplayText());
    // The levels are report, page, band and object.
    EXPECT_EQ(tree[0].Children[0].Children[0].Children[0].Element, text);
    EXPECT_FALSE(tree[0].Children[0].Children[0].Children[0].Expanded) << "objects collapsed";
    EXPECT_TRUE(tree[0].Children[0].Children[0].Expanded);

    // Marks what the report holds at this moment. The object added afterwards stays unmarked,
    // which lets the same band show both kinds.
    report.MarkAllInherited("/home/anna/Vorlagen/Basis Rechnung.vrp");
    TvrTextObject* own = data->AddObject<TvrTextObject>();
    tree = VrReportTree(&report);
    // The root names the base by its file name alone, without the folders.
    EXPECT_EQ(tree[0].Caption, "Bericht: Rechnung  (Basis: Basis Rechnung.vrp)");
    EXPECT_EQ(tree[0].Children[0].Caption, page->DisplayText() + "  ⇧");
    const std::vector<std::string> objects = PanelCaptions(tree[0].Children[0].Children[0].Children);
    // The mark is two spaces and an arrow after the usual caption, and only the inherited object
    // has it.
    EXPECT_EQ(objects, (std::vector<std::string> {text->DisplayText() + "  ⇧", own->DisplayText()}));
}

// A page is listed by its type and orientation in the interface language; its name and
// paper stay as they are.
TEST(ReportTreeLogic, APageIsListedInTheInterfaceLanguage)
{
    TvrReport report;
    TvrPage* page = report.AddPage();
    // The replacements below rely on the German text beginning this way.
    ASSERT_EQ(page->DisplayText().rfind("Seite (", 0), 0u);
    // Translates just two keys and returns the fallback for the rest, so whatever is not
    // translated stays as it was.
    VrSetReportTextLookup([](std::string_view AKey, std::string_view AFallback) {
        if (AKey == "reportDesigner.type.seite")
            return std::string("Page");
        if (AKey == "reportDesigner.value.hochformat")
            return std::string("Portrait");
        return std::string(AFallback);
    });
    const std::vector<TvrTreeNode> tree = VrReportTree(&report);
    // The lookup is taken back before the assertions, because a failing ASSERT leaves the test at
    // once and the lookup would stay set for later ones. The captions in the tree are already
    // built by then.
    VrSetReportTextLookup(nullptr);
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0].Children.size(), 1u);
    // The expected caption is made from the German one by changing "Seite" at the start and "
    // Hochformat)" at the end. Searching from the back keeps an equal word earlier in the text
    // from being hit.
    std::string expected = page->DisplayText();
    expected.replace(0, std::string_view("Seite").size(), "Page");
    expected.replace(expected.rfind(" Hochformat)"), std::string_view(" Hochformat)").size(), " Portrait)");
    EXPECT_EQ(tree[0].Children[0].Caption, expected);
    // With no lookup set, a newly built tree is German again.
    EXPECT_EQ(VrReportTree(&report)[0].Children[0].Caption, page->DisplayText());
}

TEST(ReportTreeLogic, CommandsAskTheOwnerAndRunOnlyWhenEnabled)
{
    TvrTreeCommands commands;
    // With no OnCanCommand set, a command counts as enabled, yet Run still reports false because
    // nothing handled it.
    EXPECT_TRUE(commands.Enabled(tcDelete)) << "enabled while nobody answers";
    EXPECT_FALSE(commands.Run(tcDelete)) << "no handler";
    std::vector<int> ran;
    // Packs command and band kind into one number, so a single list checks both.
    commands.OnCommand = [&ran](TvrTreeCommand ACommand, TvrBandKind AKind) { ran.push_back(ACommand * 100 + AKind); };
    // The answer goes back through the reference; only moving up is refused.
    commands.OnCanCommand = [](TvrTreeCommand ACommand, bool& AEnabled) { AEnabled = ACommand != tcMoveUp; };
    EXPECT_FALSE(commands.Run(tcMoveUp));
    EXPECT_TRUE(commands.Run(tcAddBand, bkPageFooter));
    // A single entry shows that the refused command never reached the handler.
    EXPECT_EQ(ran, std::vector<int> {tcAddBand * 100 + bkPageFooter});
    // Holds one answer for each command, indexed by the command's own value.
    const auto enabling = commands.Enabling();
    for (int i = 0; i < VrTreeCommandCount; ++i)
        EXPECT_EQ(enabling[static_cast<size_t>(i)], i != tcMoveUp) << i;
}

// The panel is shown but not filled here; each test fills it with the selection it needs. The
// frame is declared after the report and so is destroyed before the elements it refers to.
class TreePanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        Page = Report.AddPage();
        Data = Page->AddBand(bkMasterData, 20000);
        Text = Data->AddObject<TvrTextObject>();
        // Notes each report to the owner in order, null for the root included, so a test can tell
        // silence from a selection of nothing.
        Frame.OnElementSelected = [this](TvrElement* AElement) { Selected.push_back(AElement); };
        Frame.resize(260, 320);
        Frame.show();
    }

    TvrReport Report;
    TvrPage* Page = nullptr;
    TvrBand* Data = nullptr;
    TvrTextObject* Text = nullptr;
    TvrTreeFrame Frame;
    std::vector<TvrElement*> Selected;
};

TEST_F(TreePanel, ProgrammaticSelectionIsSilentAndTheRootReportsNone)
{
    Frame.Fill(&Report, Text);
    EXPECT_EQ(Frame.SelectedElement(), Text);
    Frame.SelectElement(Data);
    EXPECT_EQ(Frame.SelectedElement(), Data);
    // Belongs to no report, so the tree has no item for it.
    TvrTextObject foreign;
    Frame.Fill(&Report, &foreign);
    EXPECT_EQ(Frame.Tree()->currentItem(), nullptr) << "an element not in the report leaves no selection";
    EXPECT_TRUE(Frame.Tree()->selectedItems().isEmpty());
    // Neither the two fills nor SelectElement may have told the owner. Otherwise an owner that
    // answers a selection by selecting again would be called back by its own change.
    EXPECT_TRUE(Selected.empty());

    // A person's choice tells the owner: the root as none.
    Frame.Tree()->setCurrentItem(Frame.Tree()->topLevelItem(0));
    // The current item is set on the tree widget itself, past the frame's own methods, and this is
    // reported like a click.
    ASSERT_EQ(Selected.size(), 1u);
    EXPECT_EQ(Selected[0], nullptr);
    EXPECT_EQ(Frame.SelectedElement(), nullptr);

    // The arrows move through the tree and tell the owner each step.
    Frame.Tree()->setFocus();
    // From the root the first step reaches the page and the second the band, which works because
    // both parents are expanded.
    QTest::keyClick(Frame.Tree(), Qt::Key_Down);
    EXPECT_EQ(Selected.back(), Page);
    QTest::keyClick(Frame.Tree(), Qt::Key_Down);
    EXPECT_EQ(Selected.back(), Data);
}

TEST_F(TreePanel, ARightClickSelectsBeforeTheMenuAndTheMenuKeyOpensIt)
{
    Frame.Fill(&Report, nullptr);
    QTreeWidgetItem* item = Frame.ItemOf(Text);
    ASSERT_NE(item, nullptr);
    // Objects start out under a collapsed band. Scrolling to the item opens its parents as well,
    // so that its rectangle is a real one.
    Frame.Tree()->scrollToItem(item);
    // The rectangle is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the tree.
    const QPoint point = Frame.Tree()->visualItemRect(item).center();
    QTest::mousePress(Frame.Tree()->viewport(), Qt::RightButton, {}, point);
    // The press alone has to select, before the release and before any menu, so that the menu's
    // commands act on the item under the pointer.
    EXPECT_EQ(Frame.SelectedElement(), Text);
    EXPECT_EQ(Selected, std::vector<TvrElement*> {Text});
    QTest::mouseRelease(Frame.Tree()->viewport(), Qt::RightButton, {}, point);
    // The menu request is sent as an event of its own after the press and release, with the point
    // in both viewport and screen coordinates.
    QContextMenuEvent click(QContextMenuEvent::Mouse, point, Frame.Tree()->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(Frame.Tree()->viewport(), &click);
    EXPECT_TRUE(Velmora::TestWait::QtWaitFor("Frame.ContextMenu()->isVisible()", [this] { return Frame.ContextMenu()->isVisible(); }));
    // Hidden before each next step, or the next wait would be met by the menu that is still open.
    Frame.ContextMenu()->hide();

    Frame.Tree()->setFocus();
    QTest::keyClick(Frame.Tree(), Qt::Key_Menu);
    EXPECT_TRUE(Velmora::TestWait::QtWaitFor("Frame.ContextMenu()->isVisible()", [this] { return Frame.ContextMenu()->isVisible(); })) << "the menu key opens it";
    Frame.ContextMenu()->hide();
    QTest::keyClick(Frame.Tree(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(Velmora::TestWait::QtWaitFor("Frame.ContextMenu()->isVisible()", [this] { return Frame.ContextMenu()->isVisible(); })) << "and so does Shift+F10";
    Frame.ContextMenu()->hide();
    // Opening the menu by keyboard leaves the selection where it was.
    EXPECT_EQ(Frame.SelectedElement(), Text);
}

TEST_F(TreePanel, OwnerEnablingAndTheCommandsOfButtonsAndMenus)
{
    std::vector<std::pair<int, int>> ran;
    // Captured by reference, so changing it later changes the owner's answer.
    bool insertAllowed = false;
    // Answers for one command only and leaves the flag alone for the others, which therefore stay
    // enabled.
    Frame.Commands().OnCanCommand = [&insertAllowed](TvrTreeCommand ACommand, bool& AEnabled) {
        if (ACommand == tcInsertText)
            AEnabled = insertAllowed;
    };
    Frame.Commands().OnCommand = [&ran](TvrTreeCommand ACommand, TvrBandKind AKind) { ran.emplace_back(ACommand, AKind); };
    Frame.Fill(&Report, Text);
    // The answer for inserting text governs the button, the insert menu and that menu's entry in
    // the context menu together.
    EXPECT_FALSE(Frame.Button("btnTreeInsert")->isEnabled());
    EXPECT_FALSE(Frame.InsertMenu()->isEnabled());
    QAction* insertItem = nullptr;
    // The entry is found by its German text, so this also depends on the wording checked further
    // down.
    for (QAction* action : Frame.ContextMenu()->actions())
        if (action->text() == QStringLiteral("Objekt einfügen"))
            insertItem = action;
    ASSERT_NE(insertItem, nullptr);
    EXPECT_FALSE(insertItem->isEnabled());
    EXPECT_TRUE(Frame.Button("btnTreeDelete")->isEnabled());
    insertAllowed = true;
    // The panel does not notice the changed flag by itself; the owner has to have the commands
    // asked again.
    Frame.UpdateCommands();
    EXPECT_TRUE(Frame.Button("btnTreeInsert")->isEnabled());
    EXPECT_TRUE(insertItem->isEnabled());

    Frame.Button("btnTreeDelete")->Click();
    Frame.Button("btnTreeUp")->Click();
    Frame.BandMenu()->actions().at(8)->trigger();  // Seitenfuß
    Frame.InsertMenu()->actions().at(3)->trigger();  // Bild
    // Commands that do not concern a band arrive with bkMasterData as their band kind; only adding
    // a band carries the kind chosen in the menu.
    EXPECT_EQ(ran, (std::vector<std::pair<int, int>> {{tcDelete, bkMasterData}, {tcMoveUp, bkMasterData}, {tcAddBand, bkPageFooter},
                       {tcInsertImage, bkMasterData}}));

    // German texts of the bar, the menus and the band items.
    EXPECT_EQ(Frame.ToolBar()->Caption(), "Objektbaum");
    std::vector<std::string> menu, bands;
    // Separators are actions too and would add entries without a text.
    for (QAction* action : Frame.ContextMenu()->actions())
        if (!action->isSeparator())
            menu.push_back(action->text().toStdString());
    EXPECT_EQ(menu, (std::vector<std::string> {"Neue Seite", "Band hinzufügen", "Objekt einfügen", "Duplizieren", "Nach oben", "Nach unten", "Löschen"}));
    for (QAction* action : Frame.BandMenu()->actions())
        bands.push_back(action->text().toStdString());
    // The bands are listed from the report's head to its foot, so index 8, triggered above, is the
    // page footer.
    EXPECT_EQ(bands, (std::vector<std::string> {"Reportkopf", "Seitenkopf", "Gruppenkopf", "Daten", "Detailkopf", "Detaildaten", "Detailfuß",
                         "Gruppenfuß", "Seitenfuß", "Reportfuß"}));
    EXPECT_EQ(Frame.Button("btnTreeUp")->toolTip().toStdString(), "Nach oben (vorn)");
    EXPECT_EQ(Frame.Button("btnTreeDown")->toolTip().toStdString(), "Nach unten (hinten)");
    EXPECT_EQ(Frame.Button("btnTreeNewPage")->toolTip().toStdString(), "Neue Seite");
}

// ---- Data panel ------------------------------------------------------------------------

TEST(DataPanelLogic, NamesOfCsvSourcesAndQuoting)
{
    struct TNameCase {
        const char* File;
        const char* Source;
    };
    // The folder and the last extension are dropped, other characters than letters and digits
    // become underscores, and a name that starts with a digit gets "Daten_" in front: "2024
    // Umsätze.csv" gives "2024_Umsätze" and then "Daten_2024_Umsätze". In "kunden-liste.v2.txt"
    // only ".txt" is cut off, and ".csv" counts as a name, not as an extension.
    const TNameCase names[] = {
        {"/daten/2024 Umsätze.csv", "Daten_2024_Umsätze"},
        {"Kunden.csv", "Kunden"},
        {"/x/kunden-liste.v2.txt", "kunden_liste_v2"},
        {"/x/.csv", "_csv"},
        {"/x/", "Daten_"},
    };
    for (const TNameCase& c : names)
        EXPECT_EQ(VrCsvSourceName(c.File), c.Source) << c.File;

    struct TQuoteCase {
        const char* Name;
        const char* Quoted;
    };
    // A name stays bare if it starts with a letter or underscore and goes on with letters, digits
    // or underscores; umlauts count as letters. A space, a hyphen or a digit in front calls for
    // backquotes.
    const TQuoteCase quotes[] = {
        {"Kunden", "Kunden"}, {"_intern2", "_intern2"}, {"Größe", "Größe"}, {"Umsatz netto", "`Umsatz netto`"},
        {"2024", "`2024`"}, {"", "``"}, {"a-b", "`a-b`"},
    };
    for (const TQuoteCase& c : quotes)
        EXPECT_EQ(VrQuoteDataName(c.Name), c.Quoted) << c.Name;
}

TEST(DataPanelLogic, TreeOfSourcesParametersVariablesAndFunctions)
{
    // The sources, variables and functions are listed even without a report.
    std::vector<TvrDataNode> tree = VrDataTree(nullptr);
    ASSERT_EQ(tree.size(), 3u) << "no parameter root without parameters";
    ASSERT_EQ(tree[0].Children.size(), 1u);
    EXPECT_EQ(tree[0].Children[0].Caption, "Keine – CSV hinzufügen oder vom Programm anmelden");
    // An empty tag means that the entry has nothing to insert.
    EXPECT_TRUE(tree[0].Children[0].Tag.empty());

    TvrReport report;
    auto host = std::make_shared<TvrMemoryDataSource>("Kunden");
    host->AddField("Name", nftText).AddField("Umsatz netto", nftDecimal);
    report.RegisterDataSource(host);
    // The file does not exist, but the source is still registered, so the tree has to show it as
    // unavailable.
    report.AddCsvSource("Fehlt", "/nirgends/fehlt.csv");
    report.Parameters.push_back({"Stichtag Ende", "Ende", ptDate, "", {}, false});
    tree = VrDataTree(&report);
    // The parameters come second and move the variables to index 2 and the functions to index 3.
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree[0].Caption, "Datenquellen");
    // Looked up by caption, so the test does not depend on the order of the sources.
    const TvrDataNode* missing = DataChild(tree[0].Children, "Fehlt");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Caption, "Fehlt  (CSV: fehlt.csv)  – nicht verfügbar");
    EXPECT_TRUE(missing->Children.empty());
    const TvrDataNode* kunden = DataChild(tree[0].Children, "Kunden");
    ASSERT_NE(kunden, nullptr);
    ASSERT_EQ(kunden->Children.size(), 2u);
    EXPECT_EQ(kunden->Children[0].Caption, "Name  (Text)");
    EXPECT_EQ(kunden->Children[0].Tag, "[Kunden.Name]");
    EXPECT_EQ(kunden->Children[1].Caption, "Umsatz netto  (Dezimal)");
    // Only the field part is quoted, since the source name needs no quoting.
    EXPECT_EQ(kunden->Children[1].Tag, "[Kunden.`Umsatz netto`]");
    // The hint of a field names its source.
    EXPECT_EQ(kunden->Children[1].Hint, "Kunden");
    EXPECT_EQ(tree[1].Caption, "Parameter");
    EXPECT_EQ(tree[1].Children[0].Caption, "Stichtag Ende  (Datum)");
    EXPECT_EQ(tree[1].Children[0].Tag, "[Param.Stichtag Ende]") << "parameter names are never quoted";
    std::vector<std::string> variables;
    // Caption and tag are joined, so one comparison checks text, expression and order.
    for (const TvrDataNode& node : tree[2].Children)
        variables.push_back(node.Caption + " " + node.Tag);
    EXPECT_EQ(variables, (std::vector<std::string> {"Page  (Seitennummer) [Page]", "TotalPages  (Seitenzahl) [TotalPages]", "Date  (Datum) [Date]",
                             "Time  (Uhrzeit) [Time]", "Title  (Berichtstitel) [Title]", "Line  (Zeile im Datenband) [Line]"}));
    EXPECT_EQ(tree[3].Caption, "Funktionen");
    EXPECT_FALSE(tree[3].Expanded);
    EXPECT_EQ(tree[3].Children.size(), 14u);
    // The tag is a call template with the first argument left blank and the format already filled
    // in.
    EXPECT_EQ(tree[3].Children[7].Tag, "[FORMATDATE(, 'dd.mm.yyyy')]");
}

TEST(DataPanelLogic, CsvFilesAddedReplacedRemovedAndLogged)
{
    DataPanelCsvFolder folder;
    // The first line names the fields, so the file counts as 2 fields and 2 records.
    const std::string file = folder.Write("2024 Umsätze.csv", "Monat;Betrag\nJanuar;100\nFebruar;200\n");
    TvrReport report;
    TvrDataPanel panel;
    std::vector<std::string> log;
    int changes = 0;
    panel.OnLog = [&log](const std::string& AText) { log.push_back(AText); };
    panel.OnChanged = [&changes] { ++changes; };
    // Without a report the call returns no name, writes no line and reports no change, as the
    // exact counts below confirm.
    EXPECT_EQ(panel.AddCsvFile(file), "") << "no report";
    panel.Fill(&report);
    EXPECT_EQ(panel.AddCsvFile(file), "Daten_2024_Umsätze");
    // The same file leads to the same name, so the second call replaces the source instead of
    // adding another. It is still logged and reported as a change.
    EXPECT_EQ(panel.AddCsvFile(file), "Daten_2024_Umsätze");
    EXPECT_EQ(report.CsvSourceNames(), std::vector<std::string> {"Daten_2024_Umsätze"}) << "the same file replaces its source";
    EXPECT_EQ(log, (std::vector<std::string> {"CSV-Datenquelle Daten_2024_Umsätze: 2 Felder, 2 Datensätze.",
                       "CSV-Datenquelle Daten_2024_Umsätze: 2 Felder, 2 Datensätze."}));
    EXPECT_EQ(changes, 2);
    // Taken from the tree after the last change, because the pointer refers to nodes inside the
    // panel's tree.
    const TvrDataNode* source = DataChild(panel.Tree()[0].Children, "Daten_2024_Umsätze");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Caption, "Daten_2024_Umsätze  (CSV: 2024 Umsätze.csv)");
    EXPECT_EQ(source->Children.at(1).Tag, "[Daten_2024_Umsätze.Betrag]");

    log.clear();
    // The failure comes back as false and as a line in the log, and the report keeps its one
    // source.
    EXPECT_FALSE(panel.AddCsvFileLogged("/nirgends/weg.csv"));
    EXPECT_EQ(log, std::vector<std::string> {"CSV nicht lesbar: CSV-Datei nicht gefunden: /nirgends/weg.csv"});
    EXPECT_EQ(report.CsvSourceNames().size(), 1u) << "nothing added";

    log.clear();
    auto host = std::make_shared<TvrMemoryDataSource>("Kunden");
    // This source is registered by the program, not read from a file.
    report.RegisterDataSource(host);
    EXPECT_FALSE(panel.IsCsvSource("Kunden"));
    // The panel removes only CSV sources. For any other it returns false and writes no line, so
    // the log below holds a single entry.
    EXPECT_FALSE(panel.RemoveCsvSource("Kunden"));
    EXPECT_TRUE(panel.IsCsvSource("Daten_2024_Umsätze"));
    EXPECT_TRUE(panel.RemoveCsvSource("Daten_2024_Umsätze"));
    EXPECT_EQ(log, std::vector<std::string> {"Datenquelle entfernt: Daten_2024_Umsätze"});
    EXPECT_TRUE(report.CsvSourceFile("Daten_2024_Umsätze").empty());
}

// Collects the inserted expressions; each test fills the frame with its own report or with none.
class DataPanelView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        Frame.Panel().OnInsertExpression = [this](const std::string& AExpression) { Inserted.push_back(AExpression); };
        Frame.resize(280, 400);
        Frame.show();
    }

    TvrDataFrame Frame;
    std::vector<std::string> Inserted;
};

TEST_F(DataPanelView, ButtonsFollowTheSelectionAndEnterInserts)
{
    Frame.Fill(nullptr);
    // A CSV file can be added only when there is a report to take it.
    EXPECT_FALSE(Frame.Button("btnAddCsv")->isEnabled());
    TvrReport report;
    Frame.Fill(&report);
    EXPECT_TRUE(Frame.Button("btnAddCsv")->isEnabled());
    // The entry that stands in for missing sources has no expression, so there is nothing to
    // insert.
    Frame.Tree()->setCurrentItem(PanelItemWithText(Frame.Tree(), "Keine – CSV"));
    EXPECT_FALSE(Frame.Button("btnInsertField")->isEnabled());

    DataPanelCsvFolder folder;
    // Separated by commas here and by semicolons in the test above; both are read as two fields.
    const std::string file = folder.Write("kunden.csv", "Name,Ort\nAnna,Bern\n");
    // Takes the place of the file dialog, so the button runs through without a person.
    Frame.ChooseCsvFile = [&file] { return file; };
    Frame.Button("btnAddCsv")->Click();
    auto host = std::make_shared<TvrMemoryDataSource>("Programm");
    host->AddField("Nummer", nftInteger);
    report.RegisterDataSource(host);
    // The program's source was registered on the report directly, so the panel lists it only after
    // a refresh.
    Frame.Button("btnRefreshData")->Click();

    ASSERT_TRUE(Frame.SelectExpression("[kunden.Ort]"));
    // A selected field gives the name of the source it belongs to, so that source can be removed
    // without selecting its own entry.
    EXPECT_EQ(Frame.SelectedSource(), "kunden");
    EXPECT_TRUE(Frame.Button("btnRemoveSource")->isEnabled());
    EXPECT_TRUE(Frame.Button("btnInsertField")->isEnabled());
    ASSERT_TRUE(Frame.SelectExpression("[Programm.Nummer]"));
    EXPECT_FALSE(Frame.Button("btnRemoveSource")->isEnabled()) << "a host source is not removed here";
    // SelectExpression does not find entries below a collapsed root; after the root is opened the
    // same call succeeds.
    EXPECT_FALSE(Frame.SelectExpression("[SUM()]")) << "under the collapsed functions root";
    PanelItemWithText(Frame.Tree(), "Funktionen")->setExpanded(true);
    EXPECT_TRUE(Frame.SelectExpression("[SUM()]"));

    Frame.SelectExpression("[kunden.Name]");
    Frame.Tree()->setFocus();
    // Return and the Enter key of the number pad are separate keys in Qt, so both are tried. The
    // arrow in between moves from Name to Ort, the next field in the file.
    QTest::keyClick(Frame.Tree(), Qt::Key_Return);
    QTest::keyClick(Frame.Tree(), Qt::Key_Down);
    QTest::keyClick(Frame.Tree(), Qt::Key_Enter);
    EXPECT_EQ(Inserted, (std::vector<std::string> {"[kunden.Name]", "[kunden.Ort]"}));
    Frame.Button("btnInsertField")->Click();
    EXPECT_EQ(Inserted.back(), "[kunden.Ort]");

    // The field Ort is still selected, so its source kunden is the one removed.
    Frame.Button("btnRemoveSource")->Click();
    EXPECT_TRUE(report.CsvSourceNames().empty());
    EXPECT_EQ(Frame.ToolBar()->Caption(), "Daten");
}

// ---- Messages panel ---------------------------------------------------------------------

TEST(MessagesPanel, StampedLinesAndTheNewestInView)
{
    // This test has no fixture to do it, so it prepares the GUI itself before the first widget.
    PaintTesting::EnsureReportGui();
    TvrMessagesFrame frame;
    // Kept low so that the lines added below do not fit and the panel has to scroll.
    frame.resize(300, 80);
    frame.show();
    frame.Clock = [](int& AHour, int& AMinute, int& ASecond) {
        AHour = 9;
        AMinute = 5;
        ASecond = 7;
    };
    frame.Add("Bericht gespeichert.");
    // An empty text still makes a line of its own, with the stamp and the two spaces.
    frame.Add("");
    EXPECT_EQ(frame.toPlainText().toStdString(), "09:05:07  Bericht gespeichert.\n09:05:07  ");
    EXPECT_TRUE(frame.isReadOnly());
    EXPECT_EQ(VrMessageLine(23, 59, 0, "x"), "23:59:00  x");
    for (int i = 0; i < 60; ++i)
        frame.Add("Zeile " + std::to_string(i));
    // Scrolled to the top first, so the next line has to bring the view back to the end by itself.
    frame.verticalScrollBar()->setValue(0);
    frame.Add("die neueste");
    QScrollBar* bar = frame.verticalScrollBar();
    // If everything fitted, value and maximum would both be 0 and the next check would prove
    // nothing.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is the visible one";
}
