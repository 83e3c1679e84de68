// The property inspector panel driven with Qt Test offscreen: an editor widget per kind
// with its shown value and a picture of each row, Enter, Escape, Tab and the length keys,
// a focus change that writes nothing, collapsing a category, the buttons (multi-line
// window, image and colour choosers through their replaceable choosers) and the name
// label's menu that restores an inherited value; the German texts.

#include "../Painting/ReportGuiSupport.h"
#include "InspectorTestSupport.h"

#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/TextEditorForm.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/PrintDialogModel.h"

#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include "QtTestWait.h"

using namespace velReport;
using velReport::InspectorTesting::TInspectorProbe;

namespace {

// Each case gets a fresh report with one page, one band and one text object, and a visible panel
// whose change and error callbacks fill the two lists. Nothing is selected until the case calls
// ShowElement.
class InspectorPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        // The number settings are global to the process, so the previous ones are kept and put
        // back in TearDown. The expected texts such as "12,5" depend on the German decimal comma.
        FSavedNumbers = VrCurrentNumberSettings();
        VrSetNumberSettings(VrGermanNumberSettings());
        Page = Report.AddPage();
        Band = Page->AddBand(bkMasterData, 20000);
        Text = Band->AddObject<TvrTextObject>();
        Frame.resize(320, 900);
        Frame.show();
        Frame.activateWindow();
        Frame.Inspector().OnPropertyChanged = [this](TvrElement*, const std::string& AKey) { Changes.push_back(AKey); };
        Frame.Inspector().OnError = [this](const std::string& AMessage) { Errors.push_back(AMessage); };
    }
    void TearDown() override { VrSetNumberSettings(FSavedNumbers); }

    // Gives null when the row's editor is not a line edit, for example a combo box. The editor is
    // looked up anew on every call, so it fits the element shown at that moment.
    QLineEdit* Edit(const std::string& AKey) const { return qobject_cast<QLineEdit*>(Frame.EditorFor(AKey)); }
    // Gives the widget the focus the way a click does, and waits until it has it.
    static void Focus(QWidget* AWidget)
    {
        AWidget->setFocus(Qt::MouseFocusReason);
        // Focus may arrive late, after the window is activated. An ASSERT in a helper returns from
        // the helper alone, so on a timeout the failure is recorded and the case continues.
        ASSERT_TRUE(Velmora::TestWait::QtWaitFor("AWidget->hasFocus()", [AWidget] { return AWidget->hasFocus(); }));
    }

    TvrReport Report;
    TvrPage* Page = nullptr;
    TvrBand* Band = nullptr;
    TvrTextObject* Text = nullptr;
    // Declared after Report, so it is destroyed before it. The panel refers to elements of the
    // report and must not outlive them.
    TvrInspectorFrame Frame;
    std::vector<std::string> Changes;
    std::vector<std::string> Errors;

private:
    TvrNumberSettings FSavedNumbers;
};

} // namespace

TEST_F(InspectorPanel, GermanTextsOfTheEmptyPanelTheReportAndTheHints)
{
    EXPECT_EQ(Frame.HeaderLabel()->text().toStdString(), "Keine Auswahl");
    EXPECT_EQ(Frame.Tabs()->tabText(0).toStdString(), "Eigenschaften");
    EXPECT_EQ(Frame.Tabs()->tabText(1).toStdString(), "Ereignisse");
    EXPECT_EQ(Frame.Tabs()->currentIndex(), 0);
    // With a null element the panel shows the report itself. It has properties but no events,
    // hence the hint on the second tab.
    Frame.ShowElement(&Report, nullptr);
    EXPECT_EQ(Frame.HeaderLabel()->text().toStdString(), "Bericht");
    EXPECT_EQ(Frame.EventHintLabel()->text().toStdString(), "Dieses Element hat keine Ereignisse.");
    EXPECT_EQ(Frame.EventCount(), 0);

    TInspectorProbe probe;
    Frame.ShowElement(&Report, &probe);
    // The small buttons inside a line edit are QActions of the widget, so their hint is the first
    // action's tooltip. An editor without a button gives the empty string and fails the comparison
    // instead of crashing.
    const auto hintOf = [this](const char* AKey) {
        const QList<QAction*> actions = Frame.EditorFor(AKey)->actions();
        return actions.isEmpty() ? std::string() : actions.front()->toolTip().toStdString();
    };
    EXPECT_EQ(hintOf("dataField"), "Formel-Assistent …");
    EXPECT_EQ(hintOf("picture"), "Bild laden …");
    EXPECT_EQ(hintOf("text"), "Mehrzeilig bearbeiten");
    EXPECT_EQ(hintOf("highlights"), "Hervorhebungen bearbeiten …");
    EXPECT_EQ(Frame.EditorFor("onBeforePrint")->toolTip().toStdString(), "Doppelklick: Prozedur im Skript anlegen bzw. zeigen");
    EXPECT_EQ(Frame.LabelFor("left")->toolTip().toStdString(), "left");
    EXPECT_EQ(Frame.PropertyMenu("left")->actions().front()->text().toStdString(), "Geerbten Wert wiederherstellen");
    EXPECT_EQ(Frame.EventCount(), 1);
}

TEST_F(InspectorPanel, EachKindHasItsEditorItsValueAndAPicture)
{
    TInspectorProbe probe;
    Frame.ShowElement(&Report, &probe);
    struct TEditorCase {
        const char* Key;
        const char* ClassName;
        const char* Shown;
    };
    // Each row gives the property key, the Qt class its editor must derive from and the text shown
    // for the probe's value. The line break in "text" appears as a pilcrow, because a line edit
    // has one line.
    const TEditorCase cases[] = {
        {"kind", "QLabel", "Probe"},
        {"text", "QLineEdit", "Zeile 1 ¶ Zeile 2"},
        {"name", "QLineEdit", "probe_1"},
        {"left", "QLineEdit", "12,5"},
        {"fontSize", "QComboBox", "10"},
        {"opacity", "QLineEdit", "0,75"},
        {"visible", "QCheckBox", "true"},
        {"fillColor", "QToolButton", "#80FF0000"},
        {"align", "QComboBox", "Mittig"},
        {"fontFamily", "QComboBox", "DejaVu Sans"},
        {"picture", "QLineEdit", "(kein Bild)"},
        {"onBeforePrint", "QComboBox", "ProbeBeforePrint"},
        {"highlights", "QLineEdit", "(keine)"},
        {"dataField", "QLineEdit", "Kunden.Name"},
    };
    Frame.Tabs()->setCurrentIndex(0);
    for (const TEditorCase& c : cases) {
        QWidget* editor = Frame.EditorFor(c.Key);
        ASSERT_NE(editor, nullptr) << c.Key;
        // inherits() accepts subclasses, so the panel may use its own widgets derived from the Qt
        // ones. The checks below rely on the same relation through qobject_cast.
        EXPECT_TRUE(editor->inherits(c.ClassName)) << c.Key << " is " << editor->metaObject()->className();
        std::string shown;
        if (auto* label = qobject_cast<QLabel*>(editor))
            shown = label->text().toStdString();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            shown = edit->text().toStdString();
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            shown = combo->currentText().toStdString();
        else if (auto* check = qobject_cast<QCheckBox*>(editor))
            shown = check->isChecked() ? "true" : "false";
        else if (auto* button = qobject_cast<QToolButton*>(editor))
            shown = button->text().toStdString();
        EXPECT_EQ(shown, c.Shown) << c.Key;
        // The row as a person sees it: the event row lives on the second tab.
        Frame.Tabs()->setCurrentIndex(std::string(c.Key) == "onBeforePrint" ? 1 : 0);
        // The editor sits in a cell and the cell in the row, so the row is two parents up. A
        // further layout level between them would make this grab the wrong widget.
        QWidget* row = editor->parentWidget()->parentWidget();
        const QImage picture = row->grab().toImage();
        ASSERT_FALSE(picture.isNull()) << c.Key;
        // A row is 21 logical pixels high, while the picture is in device pixels: at a ratio of 2
        // it has 42 lines.
        EXPECT_EQ(picture.height(), 21 * picture.devicePixelRatio()) << c.Key;
        // Counts pixels darker than grey 160. More than 20 of them show that text was painted,
        // without tying the case to a font or to exact pixels.
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qGray(picture.pixel(x, y)) < 160 ? 1 : 0;
        EXPECT_GT(inked, 20) << c.Key << ": caption and value are drawn";
    }
    EXPECT_EQ(qobject_cast<QComboBox*>(Frame.EditorFor("align"))->maxVisibleItems(), 16);
    EXPECT_FALSE(qobject_cast<QComboBox*>(Frame.EditorFor("align"))->isEditable());
    EXPECT_TRUE(qobject_cast<QComboBox*>(Frame.EditorFor("fontFamily"))->isEditable());
    EXPECT_TRUE(Edit("picture")->isReadOnly());
    EXPECT_TRUE(Edit("highlights")->isReadOnly());
    // The right margin keeps the typed number clear of the unit, which is drawn in the same field.
    EXPECT_EQ(Edit("left")->textMargins().right(), 26) << "the \"mm\" sits inside the edit";
}

TEST_F(InspectorPanel, EnterCommitsEscapeRestoresAndTabGoesToTheNextRow)
{
    Frame.ShowElement(&Report, Text);
    QLineEdit* left = Edit("left");
    Focus(left);
    left->selectAll();
    // The unit may be typed along with the number. Lengths are stored in thousandths of a
    // millimetre, so 12,5 mm becomes 12500.
    QTest::keyClicks(left, "12,5 mm");
    QTest::keyClick(left, Qt::Key_Return);
    EXPECT_EQ(Text->Left(), 12500);
    EXPECT_EQ(Changes, std::vector<std::string> {"left"});

    left->selectAll();
    QTest::keyClicks(left, "77");
    // Escape also takes the focus away, and losing the focus normally commits. The old text must
    // be back before that happens, or 77 would be written; Changes staying at one entry proves it.
    QTest::keyClick(left, Qt::Key_Escape);
    EXPECT_EQ(left->text().toStdString(), "12,5") << "the typed text is dropped";
    EXPECT_FALSE(left->hasFocus());
    EXPECT_EQ(Text->Left(), 12500);
    EXPECT_EQ(Changes.size(), 1u);

    // Up and Down step the length and write it at once.
    Focus(left);
    // Up adds half a millimetre, 12500 to 13000. Down with Shift takes a step of 5 mm, 13000 to
    // 8000, which is then shown as "8" without decimals.
    QTest::keyClick(left, Qt::Key_Up);
    EXPECT_EQ(Text->Left(), 13000);
    QTest::keyClick(left, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Text->Left(), 8000);
    EXPECT_EQ(left->text().toStdString(), "8");

    // Tab leaves the row, commits what it holds and reaches the next row's editor.
    left->selectAll();
    QTest::keyClicks(left, "20");
    // Two things are checked: leaving the edit writes 20000, and the write must not disturb the
    // move to the next row. The editor of "top" is looked up inside the wait, after the commit.
    QTest::keyClick(left, Qt::Key_Tab);
    EXPECT_EQ(Text->Left(), 20000);
    EXPECT_TRUE(Velmora::TestWait::QtWaitFor("Edit(\"top\")->hasFocus()", [this] { return Edit("top")->hasFocus(); }));

    // A refused text is reported and the stored value comes back, focus or not.
    QLineEdit* top = Edit("top");
    top->selectAll();
    QTest::keyClicks(top, "viel");
    QTest::keyClick(top, Qt::Key_Return);
    // The message names the property by its caption and quotes the refused text. Nothing was
    // stored for "top", so the edit returns to 0 although it still has the focus.
    EXPECT_EQ(Errors, std::vector<std::string> {"Oben: \"viel\" ist keine Länge in mm."});
    EXPECT_EQ(top->text().toStdString(), "0");
}

TEST_F(InspectorPanel, ClickingIntoATextRowAndOutWritesNothing)
{
    // The edit shows the CR LF as a pilcrow, so its text differs from the stored value. Writing
    // the shown text back on a mere focus change would destroy the line break.
    Report.Description = "Zeile 1\r\nZeile 2";
    int reportChanges = 0;
    Report.OnChange = [&reportChanges](TvrReport&) { ++reportChanges; };
    Frame.ShowElement(&Report, nullptr);
    QLineEdit* description = Edit("description");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text().toStdString(), "Zeile 1 ¶ Zeile 2");
    Focus(description);
    // Moving the focus on makes the description edit finish without any typing. The report's own
    // change counter is checked besides the panel's callback, so a silent write would be noticed
    // too.
    Focus(Edit("author"));
    EXPECT_EQ(Report.Description, "Zeile 1\r\nZeile 2");
    EXPECT_EQ(reportChanges, 0);
    EXPECT_TRUE(Changes.empty());
}

TEST_F(InspectorPanel, ACollapsedCategoryHidesItsRowsForTheNextObjectToo)
{
    Frame.ShowElement(&Report, Text);
    QWidget* header = Frame.CategoryHeader("Position");
    ASSERT_NE(header, nullptr);
    QLabel* caption = header->findChild<QLabel*>();
    EXPECT_EQ(caption->text().toStdString(), "▾  Position");
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(caption->text().toStdString(), "▸  Position");
    // isVisibleTo asks whether the row is hidden within the panel, whatever the state of the
    // window itself. The row "visible" belongs to another category and must stay.
    EXPECT_FALSE(Edit("left")->isVisibleTo(&Frame));
    EXPECT_TRUE(Frame.EditorFor("visible")->isVisibleTo(&Frame));

    TvrTextObject* other = Band->AddObject<TvrTextObject>();
    // The collapsed state belongs to the category and not to the object, so it survives a change
    // of selection. The editors and the header are fetched again from here on, since the old
    // pointers belong to the earlier display.
    Frame.ShowElement(&Report, other);
    EXPECT_FALSE(Edit("left")->isVisibleTo(&Frame));
    EXPECT_EQ(Frame.CategoryHeader("Position")->findChild<QLabel*>()->text().toStdString(), "▸  Position");
    QTest::mouseClick(Frame.CategoryHeader("Position"), Qt::LeftButton);
    EXPECT_TRUE(Edit("left")->isVisibleTo(&Frame));
}

TEST_F(InspectorPanel, ButtonsOpenTheTextWindowAndTheChoosers)
{
    TInspectorProbe probe;
    Frame.Inspector().InsertItems = {"[Kunden.Name]"};
    Frame.ShowElement(&Report, &probe);
    TvrTextEditorForm* window = nullptr;
    // The panel hands over the window it opens, and the case keeps the pointer to drive it. The
    // window stays open while the code goes on, so no nested event loop has to be served.
    Frame.OnTextWindowOpened = [&window](QWidget* AWindow) { window = static_cast<TvrTextEditorForm*>(AWindow); };
    Edit("text")->actions().front()->trigger();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Text bearbeiten – Probe  ");
    EXPECT_EQ(window->Memo()->toPlainText().toStdString(), "Zeile 1\nZeile 2");
    // The host's insert items come last in the box, so the index is count - 1.
    EXPECT_EQ(window->VariableBox()->itemText(window->VariableBox()->count() - 1).toStdString(), "[Kunden.Name]");
    window->Memo()->setPlainText("Eins\nZwei");
    window->OkButton()->click();
    EXPECT_EQ(probe.Row("text").Value, "Eins\nZwei");
    EXPECT_EQ(Edit("text")->text().toStdString(), "Eins ¶ Zwei");
    // Frees the closed text window now. The window pointer must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Replacing the chooser keeps a real file dialog from opening, which would block the case. The
    // path is stored with the prefix "file:", and an empty path means that the user cancelled.
    Frame.ChooseImageFile = [] { return std::string("/tmp/logo.png"); };
    Edit("picture")->actions().front()->trigger();
    EXPECT_EQ(probe.Writes.back(), "picture=file:/tmp/logo.png");
    const size_t writes = probe.Writes.size();
    Frame.ChooseImageFile = [] { return std::string(); };
    Edit("picture")->actions().front()->trigger();
    EXPECT_EQ(probe.Writes.size(), writes) << "a cancelled file dialog changes nothing";

    TvrColor offered = 0;
    // The chooser receives the present colour as its starting point and returns an optional, so
    // that cancelling can be told from choosing a colour. Alpha is kept both ways: 0x4000FF00 is
    // shown as "#4000FF00".
    Frame.ChooseColor = [&offered](TvrColor ACurrent) -> std::optional<TvrColor> {
        offered = ACurrent;
        return 0x4000FF00u;
    };
    qobject_cast<QToolButton*>(Frame.EditorFor("fillColor"))->click();
    EXPECT_EQ(offered, 0x80FF0000u);
    EXPECT_EQ(probe.Row("fillColor").Value, "#4000FF00");
    EXPECT_EQ(qobject_cast<QToolButton*>(Frame.EditorFor("fillColor"))->text().toStdString(), "#4000FF00");

    // The check box and the enumeration write on every change.
    qobject_cast<QCheckBox*>(Frame.EditorFor("visible"))->click();
    EXPECT_EQ(probe.Row("visible").Value, "false");
    qobject_cast<QComboBox*>(Frame.EditorFor("align"))->setCurrentIndex(2);
    EXPECT_EQ(probe.Row("align").Value, "right");

    // Double clicks: a dialog row asks the host, an event row opens the routine.
    std::vector<std::string> asked;
    Frame.Inspector().OnDialogEdit = [&asked](TvrElement*, const std::string& AKey) { asked.push_back(AKey); };
    Frame.Inspector().OnEventButton = [&asked](TvrElement*, const std::string& AKey) { asked.push_back(AKey); };
    QTest::mouseDClick(Edit("highlights"), Qt::LeftButton);
    Frame.Tabs()->setCurrentIndex(1);
    // The double click goes to the line edit inside the editable combo box, because that child
    // receives the mouse there and not the combo box itself.
    QTest::mouseDClick(qobject_cast<QComboBox*>(Frame.EditorFor("onBeforePrint"))->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(asked, (std::vector<std::string> {"highlights", "onBeforePrint"}));
}

TEST_F(InspectorPanel, TheNameLabelMenuRestoresAnInheritedValueAndBoldMarksIt)
{
    Text->SetLeft(4000);
    // Makes the present value, 4000, the inherited one. The value does not differ from it yet, so
    // the label is not bold and the menu entry is disabled.
    Text->MarkInherited();
    Frame.ShowElement(&Report, Text);
    EXPECT_FALSE(Frame.LabelFor("left")->font().bold());
    EXPECT_FALSE(Frame.PropertyMenu("left")->actions().front()->isEnabled());
    Text->SetLeft(9000);
    // SetLeft goes past the panel, so the element is shown again before the label is checked. 9000
    // now differs from the inherited 4000.
    Frame.ShowElement(&Report, Text);
    EXPECT_TRUE(Frame.LabelFor("left")->font().bold());
    // The menu key in the row's editor opens the same menu.
    QTest::keyClick(Edit("left"), Qt::Key_Menu);
    QMenu* menu = Frame.PropertyMenu("left");
    EXPECT_TRUE(Velmora::TestWait::QtWaitFor("menu->isVisible()", [menu] { return menu->isVisible(); }));
    menu->hide();
    QAction* reset = menu->actions().front();
    EXPECT_TRUE(reset->isEnabled());
    // The action is triggered directly after the menu was hidden, which gives the same result as
    // choosing it. This is the one write made through the panel, so Changes holds a single "left"
    // despite the two SetLeft calls.
    reset->trigger();
    EXPECT_EQ(Text->Left(), 4000);
    EXPECT_FALSE(Frame.LabelFor("left")->font().bold());
    EXPECT_EQ(Edit("left")->text().toStdString(), "4");
    EXPECT_EQ(Changes, std::vector<std::string> {"left"});
}

TEST_F(InspectorPanel, ClosingThePanelWhileAnEditHoldsTypedTextWritesNothing)
{
    TInspectorProbe probe;
    // On the heap, unlike the fixture's Frame, so that it can be destroyed in the middle of the
    // case while the probe is still there to record writes.
    auto* frame = new TvrInspectorFrame;
    frame->show();
    frame->activateWindow();
    frame->ShowElement(&Report, &probe);
    auto* name = qobject_cast<QLineEdit*>(frame->EditorFor("name"));
    Focus(name);
    QTest::keyClicks(name, "_neu");
    // Destroying a focused edit can make it lose the focus, the event that otherwise commits. The
    // typed "_neu" must be dropped, as the panel is already being taken apart.
    delete frame;
    EXPECT_TRUE(probe.Writes.empty());
}

TEST_F(InspectorPanel, TheEventListFillsWhenItOpensAndNewAsksTheHost)
{
    TInspectorProbe probe;
    std::vector<std::string> routines {"KopfDrucken"};
    Frame.Inspector().OnGetEventRoutines = [&routines] { return routines; };
    std::vector<std::string> asked;
    Frame.Inspector().OnEventNew = [&asked](TvrElement*, const std::string& AKey) { asked.push_back(AKey); };
    Frame.ShowElement(&Report, &probe);
    Frame.Tabs()->setCurrentIndex(1);
    auto* combo = qobject_cast<QComboBox*>(Frame.EditorFor("onBeforePrint"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3) << "empty entry, KopfDrucken, (neu)";
    // The list was filled when the element was shown. Opening it asks the host again, so the
    // entries become empty, KopfDrucken, ZeileDrucken and "(neu)" at index 3.
    routines.push_back("ZeileDrucken");
    combo->showPopup();
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentText().toStdString(), "ProbeBeforePrint") << "the shown text stays";
    combo->hidePopup();

    // Picking "(neu)" asks the host and leaves the stored routine in the editor.
    combo->setCurrentIndex(3);
    // QComboBox sends activated for a choice by the user and not for setCurrentIndex, so the
    // signal is sent by hand. The index is set first because a real choice changes it too.
    emit combo->activated(3);
    EXPECT_EQ(asked, std::vector<std::string> {"onBeforePrint"});
    EXPECT_EQ(combo->currentText().toStdString(), "ProbeBeforePrint");
    EXPECT_TRUE(probe.Writes.empty());
    // Picking a routine writes it.
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    EXPECT_EQ(probe.Writes, std::vector<std::string> {"onBeforePrint=ZeileDrucken"});
}

// The document model names its properties and their groups in German; the panel shows
// them through the report texts' lookup (the program's language), and German without one.
TEST_F(InspectorPanel, CaptionsAndCategoriesComeThroughTheTextLookup)
{
    std::vector<std::string> asked;
    // The lookup is global and captures a local list by reference, so it has to be removed before
    // the case ends. It receives the key and the German text, and returning the latter leaves a
    // caption untranslated.
    VrSetReportTextLookup([&asked](std::string_view AKey, std::string_view AFallback) {
        asked.emplace_back(AKey);
        if (AKey == "reportDesigner.caption.links")
            return std::string("Left");
        if (AKey == "reportDesigner.caption.waechstmit")
            return std::string("Can grow");
        if (AKey == "reportDesigner.category.schrift")
            return std::string("Font");
        return std::string(AFallback);
    });
    Frame.ShowElement(&Report, Text);
    EXPECT_EQ(Frame.LabelFor("left")->text().toStdString(), "Left");
    EXPECT_EQ(Frame.LabelFor("canGrow")->text().toStdString(), "Can grow");
    // A category is still found by its German name while its header shows "Font". The shown
    // language must not be used for finding rows or groups.
    ASSERT_NE(Frame.CategoryHeader("Schrift"), nullptr);
    EXPECT_EQ(Frame.CategoryHeader("Schrift")->findChild<QLabel*>()->text().toStdString(), "▾  Font");
    EXPECT_NE(std::find(asked.begin(), asked.end(), "reportDesigner.caption.hoehe"), asked.end());
    VrSetReportTextLookup(nullptr);
    // Showing the band in between makes the text object a new selection, so its captions are made
    // again, now without a lookup.
    Frame.ShowElement(&Report, Band);
    Frame.ShowElement(&Report, Text);
    EXPECT_EQ(Frame.LabelFor("left")->text().toStdString(), "Links");
    EXPECT_EQ(Frame.CategoryHeader("Schrift")->findChild<QLabel*>()->text().toStdString(), "▾  Schrift");
}

// An enumeration's values and the element's type are German names of the model too: the
// list and the type line show them through the lookup, and choosing a value still writes
// its key, whatever language the list is in.
TEST_F(InspectorPanel, EnumerationValuesAndTheTypeComeThroughTheTextLookup)
{
    VrSetReportTextLookup([](std::string_view AKey, std::string_view AFallback) {
        static const std::map<std::string_view, std::string> english {
            { "reportDesigner.value.links", "Left" }, { "reportDesigner.value.zentriert", "Centered" },
            { "reportDesigner.value.rechts", "Right" }, { "reportDesigner.value.blocksatz", "Justified" },
            { "reportDesigner.type.textfeld", "Text box" } };
        const auto found = english.find(AKey);
        // A value missing from the table keeps its German text, so a partial translation still
        // fills every entry of the list.
        return found != english.end() ? found->second : std::string(AFallback);
    });
    Frame.ShowElement(&Report, Text);
    auto* align = qobject_cast<QComboBox*>(Frame.EditorFor("align"));
    ASSERT_NE(align, nullptr);
    QStringList shown;
    for (int i = 0; i < align->count(); ++i)
        shown << align->itemText(i);
    EXPECT_EQ(shown, (QStringList {"Left", "Centered", "Right", "Justified"}));
    auto* type = qobject_cast<QLabel*>(Frame.EditorFor("type"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->text().toStdString(), "Text box");
    // rfind with position 0 tests the beginning of the string: the header starts with the
    // translated type, two spaces, and then whatever follows for the element.
    EXPECT_EQ(Frame.HeaderLabel()->text().toStdString().rfind("Text box  ", 0), 0u);
    // Index 3 is "Justified" here and "Blocksatz" further down. The entry is matched to the value
    // by its place and not by its text, so haJustify is stored in either language.
    align->setCurrentIndex(3);
    EXPECT_EQ(Text->Align, haJustify);
    VrSetReportTextLookup(nullptr);
    Frame.ShowElement(&Report, Band);
    Frame.ShowElement(&Report, Text);
    align = qobject_cast<QComboBox*>(Frame.EditorFor("align"));
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align->itemText(3).toStdString(), "Blocksatz");
    EXPECT_EQ(qobject_cast<QLabel*>(Frame.EditorFor("type"))->text().toStdString(), "Textfeld");
}
