// The formula editor: its tree of fields, parameters and the catalogue, quoting, help,
// finding items, checking against the first record (window-free), and its window driven
// with Qt Test offscreen (inserting at the caret, closing, CancelFor per report).

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DataPanel.h"
#include "velReport/Designer/FormulaForm.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/PrintDialogModel.h"

#include "Core/Localization.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include "QtWindowWait.h"

using namespace velReport;

namespace {

// Checks the formula tree, its help texts and the expression check through plain function calls,
// then drives real windows whose answer arrives in a callback. The callback writes into this
// record, so the record must outlive its window. Accepted starts as true so that a false can come
// only from an answer, and Calls shows an answer given twice or not at all. The fixture keeps two
// reports: Report has a source with one row and a parameter, Other has neither.
struct TFormulaOutcome {
    int Calls = 0;
    bool Accepted = true;
    std::string Expression;
};

class FormulaEditor : public ::testing::Test {
protected:
    // Widgets need a running GUI application, so it is made sure of once before the first test of
    // the suite.
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        auto invoices = std::make_shared<TvrMemoryDataSource>("Rechnungen");
        // The second name contains a space on purpose: it has to be quoted wherever it is
        // inserted.
        invoices->AddField("Nummer", nftInteger).AddField("Betrag netto", nftFloat);
        invoices->AddRow({17, 250.5});
        Report.RegisterDataSource(invoices);
        TvrReportParameter region;
        region.Name = "Region";
        region.Caption = "Verkaufsgebiet";
        Report.Parameters = {region};
    }
    void TearDown() override
    {
        // Open windows refer to these reports and to the outcome record, so they are cancelled
        // while both still exist. The deferred deletes sent afterwards destroy them before the
        // next test counts open windows.
        TvrFormulaForm::CancelFor(&Report);
        TvrFormulaForm::CancelFor(&Other);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TvrFormulaForm* Open(TvrReport* AReport, const std::string& AExpression, TFormulaOutcome* AOutcome)
    {
        TvrFormulaForm* form = TvrFormulaForm::Edit(AReport, "bedingung", AExpression, [AOutcome](bool AAccepted, const std::string& AText) {
            ++AOutcome->Calls;
            AOutcome->Accepted = AAccepted;
            AOutcome->Expression = AText;
        });
        // Key presses and mouse clicks need an active window, and activation may arrive late, so
        // it is waited for.
        form->activateWindow();
        // EXPECT is used because ASSERT returns without a value and can't stand in a function that
        // returns a pointer.
        EXPECT_TRUE(Velmora::TestWait::WaitForWindowActive(form));
        return form;
    }

    TvrReport Report;
    TvrReport Other;
    TFormulaOutcome Outcome;
};

} // namespace

TEST_F(FormulaEditor, TheTreeOffersFieldsParametersAndTheCatalogue)
{
    const std::vector<TvrFormulaNode> tree = VrFormulaTree(&Report);
    std::vector<std::string> roots;
    for (const TvrFormulaNode& node : tree)
        roots.push_back(node.Caption);
    // The later indexes rest on this order: 0 the fields, 1 the parameters, 2 the functions.
    // Without parameters the functions move up to 1, which the tests with Other use.
    EXPECT_EQ(roots, std::vector<std::string>({"Datenfelder", "Parameter", "Funktionen", "Aggregate", "Operatoren", "Variablen"}));
    ASSERT_EQ(tree[0].Children.size(), 1u);
    const TvrFormulaNode& source = tree[0].Children[0];
    EXPECT_EQ(source.Help, "Datenquelle Rechnungen");
    ASSERT_EQ(source.Children.size(), 2u);
    // Source and field are quoted separately, so the dot between them stays outside the backticks.
    EXPECT_EQ(source.Children[1].Insert, "Rechnungen.`Betrag netto`");
    EXPECT_EQ(source.Children[1].Help, "Feld Betrag netto der Quelle Rechnungen im aktuellen Datensatz.");
    // The parameter was given no type, and it is shown as text.
    EXPECT_EQ(tree[1].Children[0].Caption, "Region  (Text)");
    EXPECT_EQ(tree[1].Children[0].Insert, "Param.Region");
    EXPECT_EQ(tree[1].Children[0].Help, "Verkaufsgebiet – Wert aus der Abfrage vor der Ausgabe (Vorgabe: leer).");
    // Functions under their groups, the first group "Logik" starting with IF.
    EXPECT_EQ(tree[2].Children[0].Caption, "Logik");
    // The bar marks where the caret goes after inserting; it isn't part of the expression.
    EXPECT_EQ(tree[2].Children[0].Children[0].Insert, "IF(|, , )");
    EXPECT_TRUE(tree[0].Expanded);
    EXPECT_FALSE(tree[2].Expanded);
    // No parameters, no parameter root.
    EXPECT_EQ(VrFormulaTree(&Other).size(), 5u);

    // Letters, also those beyond ASCII, digits and the underscore need no quotes, even with a
    // digit in front. A hyphen does, since it would otherwise read as a minus.
    EXPECT_EQ(VrFormulaQuoteName("Straße_2"), "Straße_2");
    EXPECT_EQ(VrFormulaQuoteName("2024"), "2024");
    EXPECT_EQ(VrFormulaQuoteName("a-b"), "`a-b`");

    const TvrFormulaHelp withSignature = VrFormulaHelpOf(tree[2].Children[0].Children[0]);
    EXPECT_EQ(withSignature.Signature, "IF(Bedingung, Dann, Sonst)");
    const TvrFormulaHelp bare = VrFormulaHelpOf(source.Children[0]);
    // A field has no signature of its own, so the text it inserts takes that place.
    EXPECT_EQ(bare.Signature, "Rechnungen.Nummer");
    EXPECT_EQ(bare.Description, "Feld Nummer der Quelle Rechnungen im aktuellen Datensatz.");

    // The result is the path of child indexes from the root. {0, 0, 1} is the first root, its
    // first source, that source's second field. Upper and lower case count as equal, and an empty
    // path means nothing was found.
    EXPECT_EQ(VrFormulaFind(tree, "parameter"), std::vector<int>({1}));
    EXPECT_EQ(VrFormulaFind(tree, "Betrag netto"), std::vector<int>({0, 0, 1}));
    EXPECT_EQ(VrFormulaFind(tree, "if"), std::vector<int>({2, 0, 0}));
    EXPECT_TRUE(VrFormulaFind(tree, "Gibt es nicht").empty());
}

// The catalogue names its function groups in German; the tree shows them through the
// report texts' lookup, and the entries keep what they insert.
TEST_F(FormulaEditor, TheFunctionGroupsComeThroughTheTextLookup)
{
    VrSetReportTextLookup([](std::string_view AKey, std::string_view AFallback) {
        if (AKey == "reportDialog.formula.group.logik")
            return std::string("Logic");
        if (AKey == "reportDialog.formula.group.datum")
            return std::string("Date");
        return std::string(AFallback);
    });
    const std::vector<TvrFormulaNode> tree = VrFormulaTree(&Other);
    // The lookup is shared by all reports, so it is reset right after the tree is built. Doing it
    // before the first ASSERT matters: a failing ASSERT leaves the test at once and would leave
    // the lookup in place for others.
    VrSetReportTextLookup(nullptr);
    ASSERT_GE(tree.size(), 2u);
    std::vector<std::string> groups;
    for (const TvrFormulaNode& group : tree[1].Children)
        groups.push_back(group.Caption);
    // The two groups the lookup doesn't know come back as the fallback it was handed, so German
    // and English stand side by side.
    EXPECT_EQ(groups, std::vector<std::string>({"Logic", "Text", "Zahlen", "Date"}));
    EXPECT_EQ(tree[1].Children[0].Children[0].Insert, "IF(|, , )");
    // A tree built after the reset shows the catalogue's name again, so nothing of the lookup is
    // remembered.
    EXPECT_EQ(VrFormulaTree(&Other)[1].Children[0].Caption, "Logik");
}

// So do each entry's signature and description, under the entry's name or, for an
// operator, a word for its sign; an entry the lookup has no text for keeps the catalogue's.
TEST_F(FormulaEditor, EachEntrysSignatureAndDescriptionComeThroughTheTextLookup)
{
    VrSetReportTextLookup([](std::string_view AKey, std::string_view AFallback) {
        if (AKey == "reportDialog.formula.entry.if.signature")
            return std::string("IF(condition, then, else)");
        if (AKey == "reportDialog.formula.entry.if.description")
            return std::string("Gives then or else.");
        if (AKey == "reportDialog.formula.entry.unequal.description")
            return std::string("Not equal.");
        return std::string(AFallback);
    });
    const std::vector<TvrFormulaNode> tree = VrFormulaTree(&Other);
    VrSetReportTextLookup(nullptr);
    // The lookup is already gone here. The translated help still appears because the texts were
    // put into the nodes when the tree was built.
    const TvrFormulaHelp help = VrFormulaHelpOf(tree[1].Children[0].Children[0]);
    EXPECT_EQ(help.Signature, "IF(condition, then, else)");
    EXPECT_EQ(help.Description, "Gives then or else.");
    const TvrFormulaHelp next = VrFormulaHelpOf(tree[1].Children[0].Children[1]);
    EXPECT_EQ(next.Signature, "COALESCE(a, b)");
    EXPECT_EQ(next.Description, "Erster Wert, der nicht leer (null) ist.");
    std::string unequal;
    // Operators lie directly under their root, without groups between, so two levels are enough to
    // reach "<>".
    for (const TvrFormulaNode& root : tree)
        for (const TvrFormulaNode& entry : root.Children)
            if (entry.Caption == "<>")
                unequal = VrFormulaHelpOf(entry).Description;
    EXPECT_EQ(unequal, "Not equal.");
}

// The fields' and the parameters' types are named in the interface language, each type
// as the data panel names it.
TEST_F(FormulaEditor, FieldAndParameterTypesComeThroughTheCatalogue)
{
    auto people = std::make_shared<TvrMemoryDataSource>("Personen");
    people->AddField("Name", nftText).AddField("Anzahl", nftInteger).AddField("Anteil", nftDecimal).AddField("Geboren", nftDate);
    TvrReport report;
    report.RegisterDataSource(people);
    TvrReportParameter region;
    region.Name = "Region";
    TvrReportParameter since;
    since.Name = "Seit";
    since.ParamType = ptDate;
    report.Parameters = {region, since};
    const struct {
        const char* Language;
        std::vector<std::string> Fields;
        std::vector<std::string> Parameters;
    } cases[] = {
        {"de", {"Name  (Text)", "Anzahl  (Ganzzahl)", "Anteil  (Dezimal)", "Geboren  (Datum)"}, {"Region  (Text)", "Seit  (Datum)"}},
        {"fr", {"Name  (Texte)", "Anzahl  (Entier)", "Anteil  (Décimal)", "Geboren  (Date)"}, {"Region  (Texte)", "Seit  (Date)"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Language);
        Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", each.Language, std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
        catalog.SetCurrentTag(each.Language);
        const std::vector<TvrFormulaNode> tree = VrFormulaTree(&report, &catalog);
        ASSERT_GE(tree.size(), 2u);
        ASSERT_EQ(tree[0].Children.size(), 1u);
        std::vector<std::string> fields;
        for (const TvrFormulaNode& field : tree[0].Children[0].Children)
            fields.push_back(field.Caption);
        EXPECT_EQ(fields, each.Fields);
        std::vector<std::string> parameters;
        for (const TvrFormulaNode& parameter : tree[1].Children)
            parameters.push_back(parameter.Caption);
        EXPECT_EQ(parameters, each.Parameters);
        // The data panel names them alike.
        const std::vector<TvrDataNode> data = VrDataTree(&report, &catalog);
        ASSERT_FALSE(data.empty());
        ASSERT_FALSE(data[0].Children.empty());
        EXPECT_EQ(data[0].Children[0].Children[0].Caption, each.Fields[0]);
    }
}

TEST_F(FormulaEditor, CheckingUsesTheFirstRecord)
{
    // Starts as true, so the first check can pass only if the function writes false itself.
    bool ok = true;
    EXPECT_EQ(VrFormulaCheck(&Report, "  ", ok), "Fehler: Kein Ausdruck.");
    EXPECT_FALSE(ok);
    // The only row has 17 in Nummer, and 17 + 1 gives the 18 in the message.
    EXPECT_EQ(VrFormulaCheck(&Report, "Rechnungen.Nummer + 1", ok), "In Ordnung – erster Datensatz: 18");
    EXPECT_TRUE(ok);
    // rfind with position 0 looks at the start alone, so this asks whether the text begins with
    // "Fehler: ". The wording after it is left open.
    EXPECT_EQ(VrFormulaCheck(&Report, "Rechnungen.", ok).rfind("Fehler: ", 0), 0u);
    EXPECT_FALSE(ok);
}

TEST_F(FormulaEditor, InsertingPutsTheCaretAtTheBarAndReplacesASelection)
{
    TvrFormulaForm* form = Open(&Report, "", &Outcome);
    EXPECT_EQ(form->windowTitle().toStdString(), "Formel-Assistent – bedingung");
    ASSERT_TRUE(form->SelectItem("IF"));
    EXPECT_EQ(form->SignatureText(), "IF(Bedingung, Dann, Sonst)");
    EXPECT_TRUE(form->InsertButton()->isEnabled());
    QTest::mouseClick(form->InsertButton(), Qt::LeftButton);
    EXPECT_EQ(form->ExpressionMemo()->toPlainText().toStdString(), "IF(, , )");
    // The bar was at index 3 of "IF(|, , )". It is removed on inserting and the caret stands
    // there, just behind the bracket.
    EXPECT_EQ(form->ExpressionMemo()->textCursor().position(), 3);

    ASSERT_TRUE(form->SelectItem("Betrag netto"));
    // Inserts at the caret left by the step before, so the field becomes the first argument.
    form->InsertSelected();
    EXPECT_EQ(form->ExpressionMemo()->toPlainText().toStdString(), "IF(Rechnungen.`Betrag netto`, , )");
    // A selection is replaced, the caret after the text.
    QTextCursor cursor = form->ExpressionMemo()->textCursor();
    cursor.setPosition(0);
    // Positions 0 to 2 select "IF". The three letters of "IIF" replace it, which puts the caret at
    // 3.
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    form->ExpressionMemo()->setTextCursor(cursor);
    form->InsertText("IIF");
    EXPECT_EQ(form->ExpressionMemo()->toPlainText().toStdString(), "IIF(Rechnungen.`Betrag netto`, , )");
    EXPECT_EQ(form->ExpressionMemo()->textCursor().position(), 3);
    EXPECT_FALSE(form->ExpressionMemo()->textCursor().hasSelection());

    // A group has nothing to insert.
    ASSERT_TRUE(form->SelectItem("Logik"));
    EXPECT_FALSE(form->InsertButton()->isEnabled());

    // The last two arguments are empty, so the check reports an error. OK still accepts the
    // expression afterwards: the check informs and doesn't hold the window open.
    QTest::mouseClick(form->CheckButton(), Qt::LeftButton);
    EXPECT_EQ(form->ResultText().rfind("Fehler: ", 0), 0u);
    QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_TRUE(Outcome.Accepted);
    EXPECT_EQ(Outcome.Expression, "IIF(Rechnungen.`Betrag netto`, , )");
}

TEST_F(FormulaEditor, ClosingByTheTitleBarReportsFalseWithTheText)
{
    TvrFormulaForm* form = Open(&Report, "  Param.Region  ", &Outcome);
    form->close();
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_FALSE(Outcome.Accepted);
    // A cancelled window passes its text along as well, with the spaces at both ends removed. The
    // caller has to go by Accepted, not by whether there is a text.
    EXPECT_EQ(Outcome.Expression, "Param.Region");
}

TEST_F(FormulaEditor, CancelForClosesTheWindowsOfOneReportOnly)
{
    TFormulaOutcome second;
    TFormulaOutcome other;
    Open(&Report, "1", &Outcome);
    // A second window for the same report doesn't replace the first; each keeps its own callback
    // and outcome.
    Open(&Report, "2", &second);
    TvrFormulaForm* kept = Open(&Other, "3", &other);
    EXPECT_EQ(TvrFormulaForm::OpenCount(), 3);
    // Both windows of Report answer with false before this call returns, and the window of Other
    // stays open and unanswered.
    TvrFormulaForm::CancelFor(&Report);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_FALSE(Outcome.Accepted);
    EXPECT_EQ(second.Calls, 1);
    EXPECT_EQ(other.Calls, 0);
    EXPECT_TRUE(kept->isVisible());
    EXPECT_EQ(TvrFormulaForm::OpenCount(), 1);
    // Escape counts as cancelling and brings the one answer that was still due.
    QTest::keyClick(kept, Qt::Key_Escape);
    EXPECT_EQ(other.Calls, 1);
    EXPECT_FALSE(other.Accepted);
}
