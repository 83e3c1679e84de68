// The designer frame's command vocabulary: every menu item with its shortcut in order, the
// tool bands' buttons with hints and glyphs, the Edit menu's enabling when it opens, and the
// Ctrl letters of the design surface.

#include "DesignerFrameTestSupport.h"
#include "SqliteTestConnection.h"

#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velCodingEditor/Control.h"
#include "velReport/Designer/ScriptFrame.h"
#include "velReport/Designer/SurfaceWidget.h"
#include "velReport/Objects/Model.h"

#include "Core/Localization.h"
#include "velReport/Designer/DialogForm.h"
#include "velToolBar/Bar.h"
#include "velToolBar/ControlBar.h"
#include "velToolBar/ToolButton.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include "QtWindowWait.h"

using namespace velReport;
using namespace velReport::FrameTesting;

namespace {

// One line per entry: "-" for a separator, the text, "\t" and the shortcut when it has one,
// " >" for a submenu.
std::vector<std::string> MenusListing(const QMenu* AMenu)
{
    // Actions come in menu order, so comparing the result with a list checks the order as well as
    // the texts.
    std::vector<std::string> lines;
    for (const QAction* action : AMenu->actions()) {
        if (action->isSeparator()) {
            lines.push_back("-");
            continue;
        }
        std::string line = action->text().toStdString();
        // toString() uses the portable form by default, so the listing reads Ctrl+Z or Del
        // whatever language the system has.
        if (!action->shortcut().isEmpty())
            line += "\t" + action->shortcut().toString().toStdString();
        // The submenu's own items are not listed; a test that wants them lists that menu
        // separately.
        if (action->menu() != nullptr)
            line += " >";
        lines.push_back(line);
    }
    return lines;
}

// Gives one line per button: object name, hint, glyph path and style number, parted by "|", then
// the name of the drop-down menu if there is one. A separator gives only its name. The order is
// that of QObject::children(), which is creation order unless a child is raised or lowered.
std::vector<std::string> MenusBandListing(const velToolBar::TvelToolBar* ABand)
{
    std::vector<std::string> lines;
    for (const QObject* child : ABand->children()) {
        const auto* button = dynamic_cast<const velToolBar::TvelToolButton*>(child);
        // Children of other kinds are passed over and leave no line.
        if (button == nullptr)
            continue;
        if (button->Style() == velToolBar::tbsSeparator) {
            lines.push_back(button->objectName().toStdString());
            continue;
        }
        lines.push_back(button->objectName().toStdString() + "|" + button->toolTip().toStdString() + "|" + button->GlyphPath() + "|"
            + std::to_string(static_cast<int>(button->Style())) + (button->DropdownMenu() != nullptr ? "|" + button->DropdownMenu()->objectName().toStdString() : ""));
    }
    return lines;
}

// Adds the key helper to the shared frame fixture. Several tests use band 2 of the start report's
// first page and expect a single text object in it.
class DesignerMenus : public DesignerFrameTest {
protected:
    // Builds the input that SurfaceCommandKey() takes: 'Z' alone gives Ctrl+Z, 'Z' with true gives
    // Ctrl+Shift+Z.
    TvrKeyInput CtrlKey(int AKey, bool AShift = false)
    {
        TvrKeyInput key;
        key.Key = AKey;
        key.Mods = static_cast<TvrShiftState>(vssCtrl | (AShift ? vssShift : 0));
        return key;
    }
};

TEST_F(DesignerMenus, EveryMenuHoldsItsItemsInOrder)
{
    Start();
    // Complete contents by menu name, so an added, moved or renamed item or a changed shortcut
    // fails here. The two grid menus must offer the same four sizes.
    const std::map<std::string, std::vector<std::string>> expected{
        {"pmEdit", {"Rückgängig\tCtrl+Z", "Wiederholen\tCtrl+Y", "-", "Ausschneiden\tCtrl+X", "Kopieren\tCtrl+C", "Einfügen\tCtrl+V",
                       "Duplizieren\tCtrl+D", "Löschen\tDel", "Alles auswählen\tCtrl+A", "-", "Ausrichten >", "-", "Text bearbeiten\tF2",
                       "Text bearbeiten (Fenster) …"}},
        {"pmAlign", {"Links", "Horizontal zentriert", "Rechts", "-", "Oben", "Vertikal zentriert", "Unten", "-", "Gleiche Breite",
                        "Gleiche Höhe", "-", "Waagerecht gleich verteilen", "Senkrecht gleich verteilen"}},
        {"pmView", {"Vergrößern", "Verkleinern", "Originalgröße (100 %)", "-", "Raster anzeigen", "Am Raster ausrichten", "Rastergröße >", "-",
                       "Layout speichern", "Layout laden", "Standardlayout", "Werkzeugleisten fixieren", "-", "Objektbaum", "Objektinspektor",
                       "Daten", "Meldungen", "Vorschau", "Skript", "-", "Lineale", "Hilfslinien entfernen"}},
        {"pmViewGrid", {"1 mm", "2,5 mm", "5 mm", "10 mm"}},
        {"pmGridSize", {"1 mm", "2,5 mm", "5 mm", "10 mm"}},
        {"pmReport", {"Neue Seite", "-", "Band: Reportkopf", "Band: Seitenkopf", "Band: Gruppenkopf", "Band: Daten", "Band: Detailkopf",
                         "Band: Detaildaten", "Band: Detailfuß", "Band: Gruppenfuß", "Band: Seitenfuß", "Band: Reportfuß", "-",
                         "Schrift einbetten …", "-", "Vom Basisbericht aktualisieren", "Basisbericht lösen", "-", "Objekt einfügen >", "-",
                         "Parameter …", "Etiketten einrichten …", "SQL-Datenquelle …"}},
    };
    for (const auto& [name, items] : expected) {
        // Names the menu in each failure message, which the loop would otherwise hide.
        SCOPED_TRACE(name);
        ASSERT_NE(Frame->Menu(name), nullptr);
        EXPECT_EQ(MenusListing(Frame->Menu(name)), items);
    }
    // The File menu ends with the export submenu of seven formats.
    const std::vector<std::string> file = MenusListing(Frame->Menu("pmFile"));
    EXPECT_EQ(file.back(), "Exportieren >");
    EXPECT_EQ(Frame->Menu("pmExport")->actions().size(), 7);
    // The object menu's shape kinds.
    const std::vector<std::string> shapes{"Ellipse", "Dreieck", "Rechtwinkliges Dreieck", "Raute", "Fünfeck", "Sechseck", "Achteck", "Stern",
        "Pfeil nach rechts", "Pfeil nach links", "Pfeil nach oben", "Pfeil nach unten"};
    bool found = false;
    // Each submenu found is compared with the shape list, so a second submenu with other items
    // would fail. The flag makes sure there was at least one.
    for (const QAction* item : Frame->Menu("pmObjects")->actions())
        if (item->menu() != nullptr) {
            EXPECT_EQ(MenusListing(item->menu()), shapes);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(DesignerMenus, TheToolBandsHoldTheirButtonsInOrder)
{
    Start();
    // Looks a band up by its object name. A wrong name gives a null pointer, which
    // MenusBandListing() would dereference.
    const auto band = [this](const char* AName) { return Frame->ToolArea()->findChild<velToolBar::TvelToolBar*>(AName); };
    EXPECT_EQ(MenusBandListing(band("tbStandard")),
        (std::vector<std::string>{"btnNew|Neu|M6 3h8l4 4v14H6z M14 3v4h4|0", "btnOpen|Öffnen|M3 7h6l2 2h10v10H3z|0",
            "btnSave|Speichern|M5 4h11l3 3v13H5z M8 4v5h7V4 M8 20v-6h8v6|0", "sepStandard", "btnDelete|Löschen|M6 6L18 18 M18 6L6 18|0", "sepOutput",
            "btnPreview|Vorschau|M2 12s4 -7 10 -7s10 7 10 7s-4 7 -10 7s-10 -7 -10 -7z M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0|0",
            "btnPrint|Drucken …|M7 9V4h10v5 M5 9h14v7H5z M7 14h10v6H7z|0",
            "btnExportPdf|Als PDF exportieren …|M6 3h8l4 4v14H6z M14 3v4h4 M9 13h6 M9 17h6|0"}));
    // Menu and check styles are taken from the enumeration, so the expected lines follow if its
    // numbers change. The plain buttons above are written with a literal 0.
    const std::string menuStyle = std::to_string(static_cast<int>(velToolBar::tbsMenu));
    const std::string checkStyle = std::to_string(static_cast<int>(velToolBar::tbsCheck));
    // The last two entries end with a menu name: inserting a band opens the same pmReport menu
    // that the menu test lists.
    EXPECT_EQ(MenusBandListing(band("tbInsert")),
        (std::vector<std::string>{"btnInsertText|Textfeld einfügen|M6 19L12 5l6 14 M8.5 14h7|0", "btnInsertLine|Linie einfügen|M4 18L20 6|0",
            "btnInsertRect|Rechteck einfügen|M5 6h14v12H5z|0",
            "btnInsertImage|Bild einfügen …|M4 5h16v14H4z M4 16l5 -5l4 4l3 -3l4 4 M15 9.5a1.5 1.5 0 1 0 0.01 0|0",
            "btnInsertBand|Band einfügen|M4 5h16v5H4z M4 14h16v5H4z|" + menuStyle + "|pmReport",
            "btnInsertObjects|Weitere Objekte einfügen (Strichcode, QR-Code, Form, Kontrollkästchen)|M4 5v14 M7 5v14 M10 5v10 M12 5v10 M15 5v14 M19 5v14 "
            "M9 19h2 M14 19h2|"
                + menuStyle + "|pmObjects"}));
    EXPECT_EQ(MenusBandListing(band("tbText")),
        (std::vector<std::string>{"btnTextBold|Fett|M7 5h6a3.5 3.5 0 0 1 0 7H7z M7 12h7a3.5 3.5 0 0 1 0 7H7z|" + checkStyle, "sepText",
            "btnAlignLeft|Linksbündig|M4 6h16 M4 10h10 M4 14h16 M4 18h10|" + checkStyle,
            "btnAlignCenter|Zentriert|M4 6h16 M7 10h10 M4 14h16 M7 18h10|" + checkStyle,
            "btnAlignRight|Rechtsbündig|M4 6h16 M10 10h10 M4 14h16 M10 18h10|" + checkStyle}));
    // The three alignment buttons must share one group index.
    for (const char* name : {"btnAlignLeft", "btnAlignCenter", "btnAlignRight"})
        EXPECT_EQ(Frame->Button(name)->GroupIndex(), 1) << name;
    // The frame isn't shown in this test, so isVisible() would be false. isVisibleTo() asks
    // whether the band would show once the frame does.
    EXPECT_TRUE(band("tbInsert")->isVisibleTo(Frame.get()));
    EXPECT_TRUE(band("tbText")->isVisibleTo(Frame.get()));

    velToolBar::TvelToolButton* sql = Frame->Button("btnDataSql");
    ASSERT_NE(sql, nullptr);
    // This button sits on the data panel's own tool bar, not in the frame's tool area.
    EXPECT_EQ(sql->parentWidget(), Frame->DataFrame()->ToolBar());
    EXPECT_EQ(sql->Caption(), "SQL");
    EXPECT_TRUE(sql->ShowCaption());
    EXPECT_EQ(sql->toolTip().toStdString(), "SQL-Datenquelle (SQL-Assistent) …");
    // Without a registered connection the wizard would have nothing to offer.
    EXPECT_FALSE(sql->isEnabled());
    Frame->RegisterConnection(std::make_shared<SqlWizardTesting::TSqliteTestConnection>("Laden"));
    // Registering the connection must enable the button at once, with no further call.
    EXPECT_TRUE(sql->isEnabled());
}

TEST_F(DesignerMenus, TheEditMenuOpenedWithNothingSelectedOffersNoSelectionCommand)
{
    Start();
    Frame->Surface().SetSelected(nullptr);
    QMenu* edit = Frame->Menu("pmEdit");
    // Enabling is worked out when the menu is about to open, so the signal is raised directly and
    // no popup is needed.
    Q_EMIT edit->aboutToShow();
    for (const char* name : {"miDelete", "miCut", "miCopy", "miDuplicate", "miAlign", "miEditText", "miEditTextDialog"})
        EXPECT_FALSE(Frame->Action(name)->isEnabled()) << name;
    EXPECT_TRUE(Frame->Action("miSelectAll")->isEnabled());

    // A text object selected: the text items, cut, copy, duplicate and delete; aligning needs two.
    TvrBand* band = Frame->Report()->GetPage(0)->GetBand(2);
    // The cast confirms that the object is a text, which the two text editing items need in order
    // to be enabled.
    auto* text = dynamic_cast<TvrTextObject*>(band->GetObject(0));
    ASSERT_NE(text, nullptr);
    Frame->Surface().SetSelected(text);
    // Raised again so that the items are worked out for the new selection.
    Q_EMIT edit->aboutToShow();
    for (const char* name : {"miDelete", "miCut", "miCopy", "miDuplicate", "miEditText", "miEditTextDialog"})
        EXPECT_TRUE(Frame->Action(name)->isEnabled()) << name;
    EXPECT_FALSE(Frame->Action("miAlign")->isEnabled());
}

TEST_F(DesignerMenus, TheSurfaceCtrlLettersRunTheirCommands)
{
    Start();
    TvrBand* band = Frame->Report()->GetPage(0)->GetBand(2);
    TvrObject* text = band->GetObject(0);
    Frame->Surface().SetSelected(text);
    // Gives the report one step to undo: the band goes from one object to two.
    Frame->ExecuteTreeCommand(tcDuplicate);
    ASSERT_EQ(band->Count(), 2);

    TvrKeyInput undo = CtrlKey('Z');
    Frame->SurfaceCommandKey(undo);
    EXPECT_TRUE(undo.Handled);
    // The band is fetched from the report again, because the undo may have replaced the objects
    // behind the earlier pointer.
    EXPECT_EQ(Frame->Report()->GetPage(0)->GetBand(2)->Count(), 1);
    TvrKeyInput redo = CtrlKey('Y');
    Frame->SurfaceCommandKey(redo);
    EXPECT_EQ(Frame->Report()->GetPage(0)->GetBand(2)->Count(), 2);
    // Goes back to one object, so that Ctrl+Shift+Z has a step to redo.
    Frame->Undo();
    TvrKeyInput shiftRedo = CtrlKey('Z', true);
    Frame->SurfaceCommandKey(shiftRedo);
    EXPECT_EQ(Frame->Report()->GetPage(0)->GetBand(2)->Count(), 2);

    TvrKeyInput quit = CtrlKey('Q');
    Frame->SurfaceCommandKey(quit);
    EXPECT_FALSE(quit.Handled);
    // A letter that isn't a command keeps its key code and stays unhandled, so others can still
    // use it.
    EXPECT_EQ(quit.Key, 'Q');

    // Through the widget: Ctrl+D and Ctrl+A are the surface's, so is Del.
    Frame->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(Frame.get()));
    QWidget* surface = Frame->SurfaceFrame()->SurfaceWidget();
    surface->setFocus();
    // Fetched anew after the undo and redo steps above; the band now holds two objects.
    band = Frame->Report()->GetPage(0)->GetBand(2);
    Frame->Surface().SetSelected(band->GetObject(0));
    QTest::keyClick(surface, Qt::Key_D, Qt::ControlModifier);
    // The duplicate makes three, and Del below removes just one, so a single object is selected
    // after duplicating.
    ASSERT_EQ(band->Count(), 3);
    QTest::keyClick(surface, Qt::Key_Delete);
    EXPECT_EQ(band->Count(), 2);
    QTest::keyClick(surface, Qt::Key_A, Qt::ControlModifier);
    // A lower bound, as objects in other bands may be selected too.
    EXPECT_GE(Frame->Surface().SelectionCount(), 2);
}

TEST_F(DesignerMenus, TheNewCommandsSpeakEnglish)
{
    Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    catalog.SetCurrentTag("en");
    TvrDialogForm::SetLocalizationCatalog(&catalog);
    // Texts are checked on a frame built after the catalogue was set, in place of the fixture's
    // earlier one. The profile directory has to be given again.
    Frame = std::make_unique<TvrDesignerFrame>();
    Frame->DockManager()->SetProfileDirectory(ProfileFolder());
    Start();
    EXPECT_EQ(MenusListing(Frame->Menu("pmAlign")).front(), "Left");
    EXPECT_EQ(Frame->Action("miDuplicate")->text().toStdString(), "Duplicate");
    EXPECT_EQ(Frame->Action("miAddMasterData")->text().toStdString(), "Band: Data");
    EXPECT_EQ(Frame->Button("btnInsertText")->toolTip().toStdString(), "Insert text field");
    EXPECT_EQ(Frame->Menu("pmObjects")->actions().front()->text().toStdString(), "Shape");
    // A bare report without bands has nowhere to put an object, so the insert must log a hint
    // instead.
    Frame->AttachReport(std::make_unique<TvrReport>());
    Frame->InsertObject<TvrTextObject>();
    EXPECT_EQ(LastLog(), "No band yet: add a band through \"Report\" first.");
    // The frame is destroyed before the catalogue is unset, and both happen while the local
    // catalogue still exists.
    Frame.reset();
    TvrDialogForm::SetLocalizationCatalog(nullptr);
}

} // namespace

namespace {

TEST_F(DesignerMenus, CtrlZInTheScriptEditorStaysTheEditors)
{
    Start();
    Frame->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(Frame.get()));
    // A step to undo on the report.
    TvrBand* band = Frame->Report()->GetPage(0)->GetBand(2);
    Frame->Surface().SetSelected(band->GetObject(0));
    // Without a recorded step the count below would stay the same even if the key reached the
    // report's undo.
    Frame->ExecuteTreeCommand(tcDuplicate);
    ASSERT_EQ(band->Count(), 2);
    Frame->ShowScriptPanel();
    QWidget* editor = Frame->ScriptPanel()->Editor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Qt matches window shortcuts only in the active window. Without this wait the frame's Ctrl+Z
    // might not take part, and the check would prove nothing.
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(Frame.get()));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    // Still two objects, so the editor kept the key and the report's undo did not run.
    EXPECT_EQ(Frame->Report()->GetPage(0)->GetBand(2)->Count(), 2);
    // On the design surface the same key undoes the report's step.
    QWidget* surface = Frame->SurfaceFrame()->SurfaceWidget();
    // Only the focus changes here; the same key now takes the duplicate back and leaves one
    // object.
    surface->setFocus();
    QTest::keyClick(surface, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Frame->Report()->GetPage(0)->GetBand(2)->Count(), 1);
}

} // namespace
