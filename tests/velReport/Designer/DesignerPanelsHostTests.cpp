// The designer's panels wired to one report and one design surface by a small host of the
// test's own, apart from the designer frame (whose wiring DesignerFrameTests check):
// a change in the inspector repaints the surface object and selects it again in the tree,
// a selection in the tree reaches the surface, the inspector and the scroll position, a
// field inserted from the data panel reaches the host as "[Source.Field]" and the data
// panel's lines reach the messages panel; and the panels in English.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/FormulaForm.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/MessagesFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/SurfaceWidget.h"
#include "velReport/Designer/TextEditorForm.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/DataObjects.h"

#include "Core/Localization.h"
#include "velToolBar/Bar.h"
#include "velToolBar/ToolButton.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace velReport;

namespace {

// The panels side by side over one report, wired the way the designer frame wires them.
class TPanelsTestHost : public QWidget {
public:
    // The report is borrowed, not owned, so it must outlive the host. The tests keep it in the
    // fixture and build the host inside the test body, so the host goes first.
    explicit TPanelsTestHost(TvrReport* AReport)
        : FReport(AReport)
    {
        auto* layout = new QHBoxLayout(this);
        Tree = new TvrTreeFrame(this);
        Surface = new TvrSurfaceFrame(this);
        Inspector = new TvrInspectorFrame(this);
        Data = new TvrDataFrame(this);
        Messages = new TvrMessagesFrame(this);
        layout->addWidget(Tree);
        layout->addWidget(Surface, 1);
        layout->addWidget(Inspector);
        layout->addWidget(Data);
        layout->addWidget(Messages);

        Surface->Surface().SetReport(FReport);
        // False tells Select that the surface already shows the new selection, so only the tree
        // has to be set.
        Surface->Surface().OnSelectionChanged = [this](TvrElement* AElement) { Select(AElement, false); };
        Tree->OnElementSelected = [this](TvrElement* AElement) { Select(AElement, true); };
        // The surface is laid out again before the tree and the inspector are refreshed from the
        // changed element.
        Inspector->Inspector().OnPropertyChanged = [this](TvrElement* AElement, const std::string&) {
            ++PropertyChanges;
            Surface->Surface().Rebuild();
            // The element is passed on because refilling would otherwise lose the selection. A
            // selection made through Fill does not call OnElementSelected, so this does not run
            // back into Select.
            Tree->Fill(FReport, AElement);
            Inspector->ShowElement(FReport, AElement);
        };
        // An expression row's button opens the formula editor; its answer is written when
        // the same element is still shown.
        Inspector->Inspector().OnExpressionEdit = [this](TvrElement* AElement, const std::string& AKey) {
            // The caption and the current value for the editor come from the shown element's row.
            // Without such a row no editor is opened.
            const TvrProperty* p = Inspector->Inspector().Find(AKey);
            if (p == nullptr)
                return;
            // Edit returns while its window is still open and the answer comes later, so the frame
            // is held by a QPointer, which turns null if the frame is destroyed in between.
            QPointer<TvrInspectorFrame> inspector(Inspector);
            TvrFormulaForm::Edit(FReport, p->Caption, p->Value, [inspector, AElement, AKey](bool AAccepted, const std::string& AExpression) {
                // AElement is only compared here, never dereferenced. An answer that was cancelled
                // or that belongs to an element no longer shown is dropped, so it cannot land in
                // another element's row.
                if (AAccepted && inspector && inspector->Element() == AElement)
                    inspector->Inspector().ApplyValue(AKey, AExpression);
            });
        };
        Data->Panel().OnInsertExpression = [this](const std::string& AExpression) { Inserted.push_back(AExpression); };
        Data->Panel().OnLog = [this](const std::string& AText) { Messages->Add(AText); };
        // Null stands for the report itself: no element is selected and the inspector shows the
        // report's own heading.
        Tree->Fill(FReport, nullptr);
        Data->Fill(FReport);
        Inspector->ShowElement(FReport, nullptr);
    }

    // Both directions meet here. The side that started the change is left alone and the other one
    // is set, while the inspector and the scroll position follow in either case. AElement is null
    // when the tree's root is chosen.
    void Select(TvrElement* AElement, bool AFromTree)
    {
        if (AFromTree)
            Surface->Surface().SetSelected(AElement);
        else
            Tree->SelectElement(AElement);
        Inspector->ShowElement(FReport, AElement);
        Surface->EnsureVisible(AElement);
    }

    // The panels are created with the host as their parent, so Qt deletes them with it and these
    // pointers own nothing.
    TvrTreeFrame* Tree = nullptr;
    TvrSurfaceFrame* Surface = nullptr;
    TvrInspectorFrame* Inspector = nullptr;
    TvrDataFrame* Data = nullptr;
    TvrMessagesFrame* Messages = nullptr;
    std::vector<std::string> Inserted;
    int PropertyChanges = 0;

private:
    TvrReport* FReport;
};

// Lengths are in thousandths of a millimetre: the text at 100000 starts 100 mm down a band of 120
// mm and ends at 106 mm, still inside it.
class PanelsHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        // The number settings are shared beyond this fixture, so the previous ones are kept and
        // put back in TearDown. Otherwise the German format would leak into tests that run later.
        FSavedNumbers = VrCurrentNumberSettings();
        VrSetNumberSettings(VrGermanNumberSettings());
        Page = Report.AddPage();
        Page->AddBand(bkPageHeader, 20000);
        Data = Page->AddBand(bkMasterData, 120000);
        Text = Data->AddObject<TvrTextObject>();
        Text->SetBounds(10000, 100000, 40000, 6000);
        auto source = std::make_shared<TvrMemoryDataSource>("Kunden");
        // The second field name has a space on purpose, so its expression needs backquotes.
        source->AddField("Name", nftText).AddField("Umsatz netto", nftDecimal);
        Report.RegisterDataSource(source);
    }
    void TearDown() override { VrSetNumberSettings(FSavedNumbers); }

    TvrReport Report;
    TvrPage* Page = nullptr;
    TvrBand* Data = nullptr;
    TvrTextObject* Text = nullptr;

private:
    TvrNumberSettings FSavedNumbers;
};

} // namespace

TEST_F(PanelsHost, AnInspectorChangeRepaintsTheObjectAndSelectsItAgainInTheTree)
{
    // At 96 pixels to the inch the 20 mm page header and the 100 mm offset put the text about 454
    // pixels down, so a host 500 high has to scroll to show it whole.
    TPanelsTestHost host(&Report);
    host.resize(1400, 500);
    host.show();
    // A person picks the text in the tree: surface, inspector and scroll position follow.
    host.Tree->Tree()->setCurrentItem(host.Tree->ItemOf(Text));
    // Setting the current item on the tree widget itself counts as a person's choice, so
    // OnElementSelected runs Select with AFromTree true.
    EXPECT_TRUE(host.Surface->Surface().IsSelected(Text));
    EXPECT_EQ(host.Inspector->Element(), Text);
    EXPECT_GT(host.Surface->verticalScrollBar()->value(), 0) << "the text lies 100 mm down the band";
    const TvrSurfaceRect before = host.Surface->Surface().ObjectRect(Text);

    QLineEdit* left = qobject_cast<QLineEdit*>(host.Inspector->EditorFor("left"));
    ASSERT_NE(left, nullptr);
    left->setFocus();
    // The typed text has to replace the old value; without the selection the keys would be added
    // to it.
    left->selectAll();
    QTest::keyClicks(left, "40 mm");
    QTest::keyClick(left, Qt::Key_Return);
    // 40 mm is stored as 40000.
    EXPECT_EQ(Text->Left(), 40000);
    // Refilling the tree and showing the element again must not count as further changes.
    EXPECT_EQ(host.PropertyChanges, 1);
    const TvrSurfaceRect after = host.Surface->Surface().ObjectRect(Text);
    // The left edge moves from 10 mm to 40 mm, and 30 mm at 96 pixels per 25.4 mm is about 113.39
    // pixels.
    EXPECT_NEAR(after.Left - before.Left, 30.0 * 96.0 / 25.4, 0.01) << "the surface was laid out again";
    EXPECT_EQ(host.Tree->SelectedElement(), Text) << "selected again in the refilled tree";
    EXPECT_EQ(host.Inspector->Element(), Text);

    // A click on the surface's object reaches the tree and the inspector the other way.
    host.Tree->Tree()->setCurrentItem(host.Tree->Tree()->topLevelItem(0));
    // Choosing the root hands null to Select. It also takes the selection off the text, so the
    // checks below cannot pass on what was left from before.
    EXPECT_EQ(host.Inspector->HeaderLabel()->text().toStdString(), "Bericht");
    host.Surface->Surface().SetSelected(Text);
    // The callback is called by hand in place of a mouse click and runs Select with AFromTree
    // false.
    host.Surface->Surface().OnSelectionChanged(Text);
    EXPECT_EQ(host.Tree->SelectedElement(), Text);
    EXPECT_EQ(host.Inspector->HeaderLabel()->text().toStdString(), "Textfeld  " + Text->Name());
}

TEST_F(PanelsHost, TheFormulaButtonOfAnExpressionRowWritesTheEditedExpression)
{
    TvrTableObject* table = Data->AddObject<TvrTableObject>();
    TPanelsTestHost host(&Report);
    host.show();
    // The inspector is filled directly, without Select, because the answer is checked only against
    // the inspector's element.
    host.Inspector->ShowElement(&Report, table);
    QWidget* filter = host.Inspector->EditorFor("filter");
    ASSERT_NE(filter, nullptr);
    ASSERT_FALSE(filter->actions().isEmpty());
    // A form left open by an earlier test would spoil the count and the search below.
    EXPECT_EQ(TvrFormulaForm::OpenCount(), 0);
    filter->actions().front()->trigger();
    ASSERT_EQ(TvrFormulaForm::OpenCount(), 1);
    TvrFormulaForm* form = nullptr;
    // The callback does not hand out the form, so it is looked up among the top-level windows.
    // Hidden ones are skipped.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<TvrFormulaForm*>(widget); found != nullptr && found->isVisible())
            form = found;
    ASSERT_NE(form, nullptr);
    // The outer spaces are there to show that the expression is trimmed before it is written.
    form->ExpressionMemo()->setPlainText("  Kunden.Name <> ''  ");
    form->Accept();
    EXPECT_EQ(table->GetPropertyValue("filter"), "Kunden.Name <> ''");
    EXPECT_EQ(host.PropertyChanges, 1);
    // Runs pending deferred deletions now, since the test does not return to an event loop that
    // would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PanelsHost, AFieldFromTheDataPanelReachesTheHostAndItsLinesTheMessages)
{
    TPanelsTestHost host(&Report);
    host.resize(1400, 500);
    host.show();
    ASSERT_TRUE(host.Data->SelectExpression("[Kunden.Name]"));
    // The item must be in view, because the click goes to a point of the viewport.
    host.Data->Tree()->scrollToItem(host.Data->Tree()->currentItem());
    const QPoint field = host.Data->Tree()->visualItemRect(host.Data->Tree()->currentItem()).center();
    ASSERT_TRUE(host.Data->Tree()->viewport()->rect().contains(field));
    // A double click is a press and release followed by a second press that arrives as
    // the double click.
    QTest::mouseClick(host.Data->Tree()->viewport(), Qt::LeftButton, {}, field);
    QTest::mouseDClick(host.Data->Tree()->viewport(), Qt::LeftButton, {}, field);
    // The second field goes in by the button, so both ways of inserting are covered.
    ASSERT_TRUE(host.Data->SelectExpression("[Kunden.`Umsatz netto`]"));
    host.Data->Button("btnInsertField")->Click();
    // The exact list also shows that the click and double click together insert the field once,
    // not twice.
    EXPECT_EQ(host.Inserted, (std::vector<std::string> {"[Kunden.Name]", "[Kunden.`Umsatz netto`]"}));

    // A fixed clock makes the stamp predictable; 9, 5 and 7 also show the padding to two digits.
    host.Messages->Clock = [](int& AHour, int& AMinute, int& ASecond) {
        AHour = 9;
        AMinute = 5;
        ASecond = 7;
    };
    host.Data->Panel().AddCsvFileLogged("/nirgends/weg.csv");
    EXPECT_EQ(host.Messages->toPlainText().toStdString(), "09:05:07  CSV nicht lesbar: CSV-Datei nicht gefunden: /nirgends/weg.csv");
}

TEST_F(PanelsHost, ThePanelsSpeakEnglishThroughTheCatalogue)
{
    Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    catalog.SetCurrentTag("en");
    // Set before the host is built, so that its captions come out in English.
    TvrDialogForm::SetLocalizationCatalog(&catalog);
    {
        TPanelsTestHost host(&Report);
        EXPECT_EQ(host.Inspector->HeaderLabel()->text().toStdString(), "Report");
        EXPECT_EQ(host.Inspector->Tabs()->tabText(0).toStdString(), "Properties");
        EXPECT_EQ(host.Inspector->Tabs()->tabText(1).toStdString(), "Events");
        EXPECT_EQ(host.Inspector->EventHintLabel()->text().toStdString(), "This element has no events.");
        EXPECT_EQ(host.Tree->ToolBar()->Caption(), "Object tree");
        // Only the label is translated; the title belongs to the report and stays German.
        EXPECT_EQ(host.Tree->Tree()->topLevelItem(0)->text(0).toStdString(), "Report: Neuer Bericht");
        EXPECT_EQ(host.Tree->ItemOf(Data)->text(0).toStdString(), "Data (" + Data->Name() + ")") << "the band kind as on the surface";
        EXPECT_EQ(host.Tree->BandMenu()->actions().at(0)->text().toStdString(), "Report title");
        EXPECT_EQ(host.Data->ToolBar()->Caption(), "Data");
        EXPECT_EQ(host.Data->Tree()->topLevelItem(0)->text(0).toStdString(), "Data sources");
        // This report has no parameters and so no parameter root, which leaves the variables at
        // index 1.
        EXPECT_EQ(host.Data->Tree()->topLevelItem(1)->child(0)->text(0).toStdString(), "Page  (Page number)");
        EXPECT_EQ(host.Data->Button("btnRemoveSource")->toolTip().toStdString(), "Remove CSV data source");
        host.Inspector->ShowElement(&Report, Text);
        EXPECT_EQ(host.Inspector->PropertyMenu("left")->actions().front()->text().toStdString(), "Restore inherited value");
        EXPECT_EQ(host.Inspector->Inspector().EditorItems(*host.Inspector->Inspector().Find("onBeforePrint")).back(), "(new)");
    }
    TvrTextEditorForm* window = TvrTextEditorForm::Edit("", "", nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Edit text");
    EXPECT_EQ(window->VariableBox()->itemText(0).toStdString(), "insert …");
    EXPECT_EQ(window->OkButton()->text().toStdString(), "Apply");
    window->close();
    // The closed window's deferred deletion runs while the catalogue is still set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The catalogue is a local object, so the pointer to it is taken back before it goes out of
    // scope.
    TvrDialogForm::SetLocalizationCatalog(nullptr);
}
