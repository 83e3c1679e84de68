// The script help window: search, the grouped list, details, inserting an example, one
// window at a time and its colours.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/ScriptHelpForm.h"

#include "Core/Localization.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>
#include "QtWindowWait.h"

using namespace velReport;
using velDockManager::DarkDockPalette;
using velDockManager::LightDockPalette;

namespace {

// These tests open the script help window through its static Execute, drive it with keys and
// clicks, and read its list, labels and example back. Execute takes a search text and a callback
// that receives the chosen example; while a window is open, a second call reuses it and replaces
// the callback. Closing deletes the window only when deferred deletions are delivered, so tests
// that need a new window close the old one and deliver them first. The window, the palette and the
// localization catalogue are shared static state, which every test has to leave as it found it.
class ScriptHelpWindow : public ::testing::Test {
protected:
    void SetUp() override { PaintTesting::EnsureReportGui(); }
    // Also covers a test that stopped at a failed ASSERT: the window belongs to no fixture member,
    // so it is looked up through Current. It must be gone before the next test, which would
    // otherwise be handed the same window again.
    void TearDown() override
    {
        if (TvrScriptHelpForm* form = TvrScriptHelpForm::Current())
            form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TvrScriptHelpForm::SetPalette(LightDockPalette());
    }

    // Headers and entries come back in one sequence, just as the rows stand. The texts are trimmed
    // so that comparisons do not depend on how entries are indented under their header.
    static std::vector<std::string> ListTexts(const TvrScriptHelpForm* AForm)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < AForm->List()->count(); ++i)
            texts.push_back(AForm->List()->item(i)->text().trimmed().toStdString());
        return texts;
    }
    // Gives an empty string when no row is current, so a lost selection shows up as a failed
    // comparison and not as a crash.
    static std::string CurrentText(const TvrScriptHelpForm* AForm)
    {
        return AForm->List()->currentItem() ? AForm->List()->currentItem()->text().trimmed().toStdString() : std::string();
    }
    // Gives the first row with exactly this text, header or entry, or -1 if it is not listed.
    // Passing -1 on to setCurrentRow clears the selection in Qt.
    static int RowOf(const TvrScriptHelpForm* AForm, const std::string& AText)
    {
        for (int i = 0; i < AForm->List()->count(); ++i)
            if (AForm->List()->item(i)->text().trimmed().toStdString() == AText)
                return i;
        return -1;
    }
};

TEST_F(ScriptHelpWindow, SearchTextListsMatchesUnderTheirHeaders)
{
    // Neither entry has the search word in its name, so the match comes from their other texts.
    // Headers without a match are left out.
    TvrScriptHelpForm* form = TvrScriptHelpForm::Execute("sichtbar", nullptr);
    EXPECT_EQ(ListTexts(form), (std::vector<std::string>{"Ereignisse", "OnBeforePrint", "Elemente (Sender oder Schlüssel)", "Visible"}));
    // Row 0 is a header, so the selection starts on the entry below it.
    EXPECT_EQ(CurrentText(form), "OnBeforePrint");
    EXPECT_EQ(form->SignatureLabel()->text().toStdString(), "procedure Name(Sender: TObject);");
    EXPECT_TRUE(form->InsertButton()->isEnabled());
    EXPECT_TRUE(form->isVisible());
    // The script must stay editable while the help is open.
    EXPECT_FALSE(form->isModal());
}

TEST_F(ScriptHelpWindow, ASearchThatFindsNothingShowsTheWholeCatalogue)
{
    TvrScriptHelpForm* form = TvrScriptHelpForm::Execute("qqxyz", nullptr);
    // These totals change with the catalogue: a new entry raises both numbers, and a new group
    // raises the row count once more for its header.
    EXPECT_EQ(form->VisibleCount(), 58);
    EXPECT_EQ(form->List()->count(), 66) << "58 entries under 8 headers";
    // The useless search text is dropped as well, so the box agrees with the full list.
    EXPECT_TRUE(form->Search()->text().isEmpty());
    EXPECT_EQ(CurrentText(form), "OnBeforePrint");
}

TEST_F(ScriptHelpWindow, TypingRefreshesTheListAndNothingFoundSaysSo)
{
    TvrScriptHelpForm* form = TvrScriptHelpForm::Execute("", nullptr);
    form->Search()->setFocus();
    QTest::keyClicks(form->Search(), "Sender");
    EXPECT_EQ(form->VisibleCount(), 14);
    EXPECT_GE(RowOf(form, "Betrag formatieren"), 0) << "\"Tausenderpunkt\" holds s, e, n, d, e, r";
    // The keys are appended, so the search is now "Senderqq". Only a text passed to Execute falls
    // back to the whole catalogue.
    QTest::keyClicks(form->Search(), "qq");
    EXPECT_EQ(form->List()->count(), 0) << "typed into the open window, nothing is not widened";
    // The description label doubles as the message line. Signature and insert button are reset
    // too, so nothing of the previously selected entry can be inserted.
    EXPECT_EQ(form->DescriptionLabel()->text().toStdString(), "Kein Eintrag gefunden.");
    EXPECT_TRUE(form->SignatureLabel()->text().isEmpty());
    EXPECT_FALSE(form->InsertButton()->isEnabled());
}

TEST_F(ScriptHelpWindow, AHeaderPassesTheSelectionToItsFirstEntry)
{
    TvrScriptHelpForm* form = TvrScriptHelpForm::Execute("", nullptr);
    // This row is a header. The selection moves on to the entry under it, so the details and the
    // insert button always have an entry to work with.
    form->List()->setCurrentRow(RowOf(form, "Beispiele"));
    EXPECT_EQ(CurrentText(form), "Negative Beträge rot");
    EXPECT_EQ(form->SignatureLabel()->text().toStdString(), "OnBeforePrint eines Textfelds");
    EXPECT_TRUE(form->InsertButton()->isEnabled());
    // The text box gives its lines back with LF, whereas the callback receives the same example
    // with CRLF.
    EXPECT_TRUE(form->Example()->toPlainText().startsWith("procedure BetragVorher(Sender: TObject);\nbegin"));
    // An entry without an example: the box is emptied and does not keep the example shown before.
    form->List()->setCurrentRow(RowOf(form, "Copy"));
    EXPECT_FALSE(form->InsertButton()->isEnabled());
    EXPECT_TRUE(form->Example()->toPlainText().isEmpty());

    // Names are compared without regard to case, unlike RowOf above.
    EXPECT_TRUE(form->SelectEntry("formatfloat"));
    EXPECT_EQ(CurrentText(form), "FormatFloat");
    EXPECT_FALSE(form->SelectEntry("Funktionen: Text")) << "headers are no entries";
}

TEST_F(ScriptHelpWindow, DoubleClickAndEnterHandTheExampleOver)
{
    std::vector<std::string> inserted;
    // The callback writes into a local vector. The window is closed before the vector goes, here
    // by Esc and after a failed check by TearDown.
    TvrScriptHelpForm* form = TvrScriptHelpForm::Execute("", [&](const std::string& AText) { inserted.push_back(AText); });
    QListWidget* list = form->List();
    auto doubleClick = [&](const std::string& AText) {
        QListWidgetItem* item = list->item(RowOf(form, AText));
        // Without scrolling, the centre of a row further down could lie outside the visible part,
        // and the click would miss it.
        list->scrollToItem(item);
        const QPoint at = list->visualItemRect(item).center();
        // A real double click: press and release, then the double click and its release.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    doubleClick("Name");
    EXPECT_TRUE(inserted.empty()) << "an entry without an example inserts nothing";
    doubleClick("Visible");
    // Exactly one: the single click that precedes the double click must not insert anything by
    // itself.
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0], "procedure ZeileVorher(Sender: TObject);\r\nbegin\r\n  Sender.Visible := Trim(Value('Kunden.Ort')) <> '';\r\nend;");

    // From the keyboard: Tab from the search box to the list, arrows, Enter.
    form->activateWindow();
    QApplication::setActiveWindow(form);
    form->Search()->setFocus();
    // There is no focus widget until the window is active, and the next line sends a key to
    // whatever has the focus. A failed wait therefore has to end the test.
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(form));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    // Starts one row below the entry wanted, so that the arrow key has a move to show.
    list->setCurrentRow(RowOf(form, "Nicht auf der ersten Seite"));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(CurrentText(form), "Ab einem Schwellwert fett");
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_TRUE(inserted[1].starts_with("procedure BetragVorher(Sender: TObject);\r\nbegin\r\n  Sender.Bold"));
    QTest::keyClick(list, Qt::Key_Escape);
    // Esc only schedules the deletion; after this the static pointer must be empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TvrScriptHelpForm::Current(), nullptr) << "Esc closes and frees the window";
}

TEST_F(ScriptHelpWindow, OneWindowWithTheNewestCallback)
{
    int first = 0;
    int second = 0;
    TvrScriptHelpForm* a = TvrScriptHelpForm::Execute("Visible", [&](const std::string&) { ++first; });
    // The same search but another counter, so the calls differ in nothing but their callback.
    TvrScriptHelpForm* b = TvrScriptHelpForm::Execute("Visible", [&](const std::string&) { ++second; });
    EXPECT_EQ(a, b);
    int windows = 0;
    // Looks at the application's top-level widgets, since equal pointers alone would not reveal a
    // second window left open. Hidden ones are not counted.
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += dynamic_cast<TvrScriptHelpForm*>(widget) != nullptr && !widget->isHidden() ? 1 : 0;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(ListTexts(b), (std::vector<std::string>{"Elemente (Sender oder Schlüssel)", "Visible"}));
    // Runs the insertion without the button or the list, and only the callback from the second
    // call may answer.
    b->InsertSelected();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // A QPointer becomes null when its object is destroyed; the plain pointer b would keep its old
    // value and prove nothing.
    QPointer<TvrScriptHelpForm> closed = b;
    b->CloseButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(TvrScriptHelpForm::Current(), nullptr);
    EXPECT_NE(TvrScriptHelpForm::Execute("", nullptr), nullptr) << "the next call makes a new window";
}

TEST_F(ScriptHelpWindow, AStoredPaletteColoursOnlyWindowsMadeLater)
{
    // Reads a pixel three columns from the right edge at half height. Setting the alpha byte on
    // both sides leaves only red, green and blue to be compared.
    auto rootColour = [](TvrScriptHelpForm* AForm) {
        return AForm->Root()->grab().toImage().pixel(AForm->Root()->width() - 3, AForm->Root()->height() / 2) | 0xFF000000u;
    };
    TvrScriptHelpForm* light = TvrScriptHelpForm::Execute("", nullptr);
    EXPECT_EQ(rootColour(light), LightDockPalette().Content | 0xFF000000u);
    // Stores the palette for windows to come. The checks below grab the open window again to show
    // that it was not repainted in the new colours.
    TvrScriptHelpForm::SetPalette(DarkDockPalette());
    EXPECT_EQ(rootColour(light), LightDockPalette().Content | 0xFF000000u) << "the open window keeps its colours";
    EXPECT_EQ(light->HeaderLine()->grab().toImage().pixel(5, 0) | 0xFF000000u, LightDockPalette().Accent | 0xFF000000u);
    // Execute would hand back the open light window, so it has to be closed and deleted before the
    // dark one can be made.
    light->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TvrScriptHelpForm* dark = TvrScriptHelpForm::Execute("", nullptr);
    EXPECT_EQ(rootColour(dark), DarkDockPalette().Content | 0xFF000000u);
    // The dark palette's light content takes dark texts, not its light header text.
    EXPECT_LT(dark->Root()->palette().color(QPalette::WindowText).lightness(), 100);
}

// The German table holds the catalogue word for word; the English one translates every
// description, the groups and the names and places that are words, and leaves the code.
TEST_F(ScriptHelpWindow, TheCatalogueInTheLanguageTables)
{
    const std::vector<TvrScriptHelpEntry>& original = VrScriptHelpEntries();
    // Compares all six fields, so the German table cannot differ from the built-in catalogue in a
    // single character.
    auto same = [](const TvrScriptHelpEntry& A, const TvrScriptHelpEntry& B) {
        return A.Kind == B.Kind && A.Group == B.Group && A.Name == B.Name && A.Signature == B.Signature && A.Description == B.Description
            && A.Example == B.Example;
    };
    const std::string library = std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so";
    Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", "de", library);
    catalog.SetCurrentTag("de");
    const std::vector<TvrScriptHelpEntry> german = VrLocalizedScriptHelp(&catalog);
    // An ASSERT, since the loop uses the same index for both lists and would otherwise read past
    // the shorter one.
    ASSERT_EQ(german.size(), original.size());
    for (size_t i = 0; i < german.size(); ++i)
        EXPECT_TRUE(same(german[i], original[i])) << original[i].Name;

    // The same catalogue object is switched over; the German list fetched before is a separate
    // copy and is not affected.
    catalog.SetCurrentTag("en");
    const std::vector<TvrScriptHelpEntry> english = VrLocalizedScriptHelp(&catalog);
    ASSERT_EQ(english.size(), original.size());
    std::vector<std::string> groups;
    for (size_t i = 0; i < english.size(); ++i) {
        // A description missing from the English table would show up as the unchanged German text.
        EXPECT_NE(english[i].Description, original[i].Description) << original[i].Name;
        EXPECT_EQ(english[i].Example, original[i].Example) << original[i].Name;
        EXPECT_EQ(english[i].Kind, original[i].Kind);
        // Names and signatures from the script language must stay as they are. Examples, global
        // variables and comments are titled with ordinary words, so their names have to differ.
        if (original[i].Kind != shkExample && original[i].Name != "Globale Variablen" && original[i].Name != "Kommentar") {
            EXPECT_EQ(english[i].Name, original[i].Name);
            EXPECT_EQ(english[i].Signature, original[i].Signature);
        } else {
            EXPECT_NE(english[i].Name, original[i].Name);
        }
        // A group is added whenever it differs from the one before. A group whose entries were not
        // all next to each other would appear twice and fail the comparison below.
        if (groups.empty() || groups.back() != english[i].Group)
            groups.push_back(english[i].Group);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Events", "Elements (Sender or key)", "Report and data", "Functions: text",
                          "Functions: numbers", "Functions: date", "Language", "Examples"}));

    // From here the window itself is tested; the lists above were fetched without it.
    TvrDialogForm::SetLocalizationCatalog(&catalog);
    TvrScriptHelpForm* form = TvrScriptHelpForm::Execute("visible", nullptr);
    EXPECT_EQ(ListTexts(form), (std::vector<std::string>{"Events", "OnBeforePrint", "Elements (Sender or key)", "Visible"}))
        << "the search reads the English texts";
    EXPECT_EQ(form->windowTitle().toStdString(), "What can the report script do?");
    form->Search()->clear();
    // The words stand in the translated title of one example, so the search leaves that entry and
    // its header.
    QTest::keyClicks(form->Search(), "in red");
    EXPECT_EQ(ListTexts(form), (std::vector<std::string>{"Examples", "Negative amounts in red"}));
    EXPECT_EQ(form->SignatureLabel()->text().toStdString(), "OnBeforePrint of a text field");
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Comes after the window is deleted and before the local catalogue goes out of scope, so
    // neither the window nor a later test can reach a dead catalogue.
    TvrDialogForm::SetLocalizationCatalog(nullptr);
}

} // namespace
