// The designer frame's text and inspector edits: the text tool bar, the text window and the
// answers that come back after the report changed, event routines, values applied for the
// inspector's dialogs, and the report's parameters, labels and SQL sources.

#include "DesignerFrameTestSupport.h"

#include "../Designer/SqliteTestConnection.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/HighlightsForm.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/LabelWizardForm.h"
#include "velReport/Designer/ParametersForm.h"
#include "velReport/Designer/ScriptFrame.h"
#include "velReport/Designer/SqlWizardForm.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/TextEditorForm.h"
#include "velReport/Objects/Model.h"

#include "velToolBar/ToolButton.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace velReport;
using namespace velReport::FrameTesting;

namespace {

// Opens the designer's windows through the frame's actions, buttons and callbacks, answers them
// from code and checks the report, the log and the snapshot. The windows don't block, so a test
// can undo, delete or load a report between opening a window and confirming it. TextEditOpenForm
// finds the window among the visible top-level widgets by its type and returns null if there is
// none. FirstText and Master read the current report at each call, which keeps them usable after
// an Undo, unlike a stored pointer.
template <typename T> T* TextEditOpenForm()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<T*>(widget); form != nullptr && widget->isVisible())
            return form;
    return nullptr;
}

class DesignerTextEdits : public DesignerFrameTest {
protected:
    void TearDown() override
    {
        // Windows left open are closed while the frame still exists, because their answers go back
        // to it. The base class takes the frame down afterwards.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<TvrTextEditorForm*>(widget) != nullptr || dynamic_cast<TvrDialogForm*>(widget) != nullptr)
                widget->close();
        DesignerFrameTest::TearDown();
    }
    TvrBand* Master() const
    {
        TvrPage* page = Frame->Report()->GetPage(0);
        for (int i = 0; i < page->Count(); ++i)
            if (page->GetBand(i)->Kind() == bkMasterData)
                return page->GetBand(i);
        return nullptr;
    }
    // Assumes that the report from Start has a master-data band whose first object is a text;
    // neither is checked here.
    TvrTextObject* FirstText() const { return static_cast<TvrTextObject*>(Master()->GetObject(0)); }
    bool ButtonEnabled(const char* AName) const { return Frame->Button(AName)->isEnabled(); }
    bool ButtonDown(const char* AName) const { return Frame->Button(AName)->Down(); }
};

TEST_F(DesignerTextEdits, TheTextButtonsFollowTheSelectedTextObject)
{
    Start();
    TvrTextObject* text = FirstText();
    for (const char* name : {"btnTextBold", "btnAlignLeft", "btnAlignCenter", "btnAlignRight"})
        EXPECT_FALSE(ButtonEnabled(name)) << name;

    text->Bold = true;
    // Justified text has no button of its own among the three, so the left button stands for it.
    // Both values are set before the selection, which is when the buttons read them.
    text->Align = haJustify;
    Frame->Surface().SetSelected(text);
    for (const char* name : {"btnTextBold", "btnAlignLeft", "btnAlignCenter", "btnAlignRight"})
        EXPECT_TRUE(ButtonEnabled(name)) << name;
    EXPECT_TRUE(ButtonDown("btnTextBold"));
    EXPECT_TRUE(ButtonDown("btnAlignLeft"));

    // A click writes into the object without the model hearing of it and records one step.
    int notifications = 0;
    // The handler already there is kept and called from the new one, so the frame goes on hearing
    // of changes while the test counts them.
    auto previous = Frame->Report()->OnChange;
    Frame->Report()->OnChange = [&](TvrReport& AReport) {
        ++notifications;
        previous(AReport);
    };
    const size_t steps = Frame->History().UndoCount();
    Frame->Button("btnAlignRight")->Click();
    EXPECT_EQ(text->Align, haRight);
    EXPECT_FALSE(ButtonDown("btnAlignLeft"));
    Frame->Button("btnTextBold")->Click();
    EXPECT_FALSE(text->Bold);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(Frame->History().UndoCount(), steps + 2);
    EXPECT_TRUE(Frame->Modified());
    // Takes back the second click alone: bold returns, the right alignment of the first click
    // stays. The object is read again through FirstText, since Undo has replaced it.
    Frame->Undo();
    EXPECT_TRUE(FirstText()->Bold);
    EXPECT_EQ(FirstText()->Align, haRight);

    // Another selection: disabled, bold released, the alignment kept.
    Frame->Surface().SetSelected(Master());
    EXPECT_FALSE(ButtonEnabled("btnAlignLeft"));
    EXPECT_FALSE(ButtonDown("btnTextBold"));
    EXPECT_TRUE(ButtonDown("btnAlignRight"));
}

TEST_F(DesignerTextEdits, TheTextWindowAnswersOnlyForItsOwnObject)
{
    Start();
    TvrTextObject* text = FirstText();
    // Copied, because the object it comes from doesn't survive the Undo below.
    const std::string name = text->Name();
    Frame->Surface().SetSelected(text);
    Frame->Action("miEditTextDialog")->trigger();
    auto* window = TextEditOpenForm<TvrTextEditorForm>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Text bearbeiten – " + name);
    EXPECT_EQ(window->Memo()->toPlainText().toStdString(), "Datenzeile");
    window->Memo()->setPlainText("Neu");
    window->OkButton()->click();
    EXPECT_EQ(FirstText()->Text(), "Neu");
    EXPECT_EQ(Frame->Surface().Selected(), FirstText());

    // Undo brings back an object of the same name: the late answer leaves it alone.
    Frame->Surface().SetSelected(FirstText());
    Frame->Action("miEditTextDialog")->trigger();
    window = TextEditOpenForm<TvrTextEditorForm>();
    ASSERT_NE(window, nullptr);
    // Done while the window is open. The object now in the report has the same name but isn't the
    // one the window was opened for, so a match by name would wrongly accept the answer.
    Frame->Undo();
    ASSERT_EQ(FirstText()->Name(), name);
    // Taken after the Undo and before the answer, so any difference can come only from the answer.
    const std::string before = Frame->Snapshot();
    window->Memo()->setPlainText("Zu spät");
    window->OkButton()->click();
    EXPECT_EQ(Frame->Snapshot(), before);

    // So does another report loaded meanwhile.
    Frame->Surface().SetSelected(FirstText());
    Frame->Action("miEditTextDialog")->trigger();
    window = TextEditOpenForm<TvrTextEditorForm>();
    ASSERT_NE(window, nullptr);
    Frame->NewReport();
    const std::string fresh = Frame->Snapshot();
    window->Memo()->setPlainText("Zu spät");
    window->OkButton()->click();
    EXPECT_EQ(Frame->Snapshot(), fresh);
    // A dropped answer must not mark the new report as modified either.
    EXPECT_FALSE(Frame->Modified());
}

TEST_F(DesignerTextEdits, EventButtonsNameTheRoutineAndShowTheScript)
{
    Start();
    TvrBand* band = Master();
    const std::string name = band->Name();
    // The name is set without a routine of that name being written to the script. The button has
    // to keep the name and add the routine.
    band->OnAfterPrint = "Vorhanden";
    Frame->Surface().SetSelected(band);

    // The inspector's callback is called directly, with the element and the property key that a
    // click on the event button would pass.
    Frame->InspectorFrame()->Inspector().OnEventButton(band, "onAfterPrint");
    EXPECT_EQ(band->OnAfterPrint, "Vorhanden");
    EXPECT_NE(Frame->Report()->Script.find("Vorhanden"), std::string::npos);
    EXPECT_EQ(Frame->DockManager()->ActivePanel()->Id(), "script");

    // Unlike the button, this replaces an existing name. The new one is the band's name and the
    // event without its "on": onAfterPrint gives the band's name plus AfterPrint.
    Frame->InspectorFrame()->Inspector().OnEventNew(band, "onAfterPrint");
    EXPECT_EQ(band->OnAfterPrint, name + "AfterPrint");
    EXPECT_NE(Frame->Report()->Script.find(name + "AfterPrint"), std::string::npos);

    // No name is set for this event, so here the button makes one by the same pattern.
    Frame->InspectorFrame()->Inspector().OnEventButton(band, "onBeforePrint");
    EXPECT_EQ(band->OnBeforePrint, name + "BeforePrint");
}

TEST_F(DesignerTextEdits, DialogAnswersGoToTheirElementWhileItIsThere)
{
    Start();
    TvrTextObject* text = FirstText();
    Frame->Surface().SetSelected(text);
    // A property without a dialog ends in a log line and opens nothing.
    Frame->InspectorDialogEdit(text, "fontStyle");
    EXPECT_EQ(LastLog(), "Für \"fontStyle\" gibt es keinen Dialog.");

    Frame->InspectorDialogEdit(text, "highlights");
    auto* form = TextEditOpenForm<TvrHighlightsForm>();
    ASSERT_NE(form, nullptr);
    // The element leaves the report before the answer.
    Frame->DeleteSelection();
    const std::string before = Frame->Snapshot();
    form->Accept();
    EXPECT_EQ(Frame->Snapshot(), before);
}

TEST_F(DesignerTextEdits, ThreeParametersConfirmedAreLoggedAndListed)
{
    Start();
    Frame->Action("miParameters")->trigger();
    auto* form = TextEditOpenForm<TvrParametersForm>();
    ASSERT_NE(form, nullptr);
    for (const char* name : {"Von", "Bis", "Kunde"})
        form->AddParameter(name);
    form->Accept();
    EXPECT_EQ(Frame->Report()->Parameters.size(), 3u);
    EXPECT_EQ(LastLog(), "Berichtsparameter: 3.");
    std::vector<std::string> listed;
    QTreeWidget* tree = Frame->DataFrame()->Tree();
    // An entry's caption is the name, two spaces and the type. Cutting at the first double space
    // turns "Von  (Text)" into "Von".
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        listed.push_back((*it)->text(0).section("  ", 0, 0).toStdString());
    for (const char* name : {"Von", "Bis", "Kunde"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
}

TEST_F(DesignerTextEdits, TheLabelWizardAndTheSqlWizardReportBack)
{
    Start();
    auto articles = std::make_shared<TvrMemoryDataSource>("artikel");
    articles->AddField("Name", nftText);
    Frame->RegisterDataSource(articles);
    Frame->Action("miLabels")->trigger();
    auto* labels = TextEditOpenForm<TvrLabelWizardForm>();
    ASSERT_NE(labels, nullptr);
    labels->Accept();
    EXPECT_EQ(LastLog(), "Etiketten eingerichtet.");

    auto shop = std::make_shared<SqlWizardTesting::TSqliteTestConnection>("Laden");
    shop->Run("CREATE TABLE Kunden (Nr INTEGER, Name TEXT);");
    Frame->RegisterConnection(shop);
    Frame->Report()->AddSqlSource("Alt", "Laden", "SELECT Nr FROM Kunden");
    // The SQL source was added to the report directly, so the data panel doesn't list it until it
    // is refreshed.
    Frame->RefreshDataLists();

    // The data panel's "SQL" button: the selected SQL source, anything else a new one.
    QTreeWidget* tree = Frame->DataFrame()->Tree();
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        if ((*it)->text(0).startsWith("Alt"))
            tree->setCurrentItem(*it);
    ASSERT_EQ(Frame->DataFrame()->SelectedSource(), "Alt");
    Frame->Button("btnDataSql")->Click();
    auto* sql = TextEditOpenForm<TvrSqlWizardForm>();
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->NameEdit()->text().toStdString(), "Alt");
    sql->close();
    // A closed window is destroyed by a deferred delete, which needs an event loop to run. Sending
    // those events here removes the first wizard before the second one is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The first root entry is no SQL source, so the button starts a new one and must not suggest
    // the name "Alt".
    tree->setCurrentItem(tree->topLevelItem(0));
    Frame->Button("btnDataSql")->Click();
    sql = TextEditOpenForm<TvrSqlWizardForm>();
    ASSERT_NE(sql, nullptr);
    EXPECT_NE(sql->NameEdit()->text().toStdString(), "Alt");
    sql->NameEdit()->setText("Neu");
    // The steps build on each other: a table is chosen, the statement is built from it, the query
    // is tried on the connection, and then the wizard is accepted. Row 0 is the table created
    // above.
    sql->TableList()->setCurrentRow(0);
    ASSERT_TRUE(sql->BuildSql());
    ASSERT_TRUE(sql->TestQuery());
    sql->Accept();
    EXPECT_EQ(LastLog(), "SQL-Datenquellen: Alt, Neu.");
}

} // namespace
