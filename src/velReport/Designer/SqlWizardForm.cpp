/*
 * Builds the SQL wizard's controls and keeps them in step with FEditor, which holds the lists, the
 * choices and the query logic. A user's choice in a list goes through a signal handler into the
 * editor; ShowLists then writes the editor's state back where a choice can affect other lists.
 * Typed texts travel the other way: TakeTexts copies them into the editor before a query is built,
 * tested or accepted. FUpdating is set while ShowLists fills the controls, so that the signals
 * this raises are not taken for choices of the user.
 */
#include "velReport/Designer/SqlWizardForm.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Document/Report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velReport {

namespace {

// AKey is only the last part of the catalog key: "title" is looked up as "reportDialog.sql.title".
// The German text is handed along with it.
std::string SqlFormText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDialog.sql.") + AKey, AGerman);
}

QString SqlFormQText(const char* AKey, const char* AGerman) { return QString::fromStdString(SqlFormText(AKey, AGerman)); }

// Raises currentIndexChanged on the way, for clearing and for the first item added, so ShowLists
// calls it only with FUpdating set.
void FillSqlCombo(QComboBox* ABox, const std::vector<std::string>& AItems, int AIndex)
{
    ABox->clear();
    for (const std::string& item : AItems)
        ABox->addItem(QString::fromStdString(item));
    // This has to follow the filling: Qt makes the first item added to an empty box current by
    // itself. An index of -1 therefore leaves the box without a choice only when it is set last.
    ABox->setCurrentIndex(AIndex);
}

// A column of the middle strip: its heading on top.
QWidget* SqlColumn(QWidget* AParent, QHBoxLayout* ALayout, const QString& AHeading, int AWidth, QVBoxLayout*& AColumnLayout)
{
    auto* column = new QWidget(AParent);
    column->setFixedWidth(AWidth);
    // The layout goes back to the caller through the reference, so that it can put its list below
    // the heading.
    AColumnLayout = new QVBoxLayout(column);
    AColumnLayout->setContentsMargins(0, 0, 0, 0);
    AColumnLayout->setSpacing(2);
    AColumnLayout->addWidget(new QLabel(AHeading, column));
    ALayout->addWidget(column);
    ALayout->addSpacing(10);
    return column;
}

} // namespace

// Returns as soon as the window is shown. The outcome arrives later through AOnDone, not through
// the return value.
TvrSqlWizardForm* TvrSqlWizardForm::Execute(TvrReport* AReport, const std::string& AName, TvrSqlWizardDone AOnDone)
{
    auto* form = new TvrSqlWizardForm(AReport, AName, std::move(AOnDone));
    form->show();
    return form;
}

TvrSqlWizardForm::TvrSqlWizardForm(TvrReport* AReport, const std::string& AName, TvrSqlWizardDone AOnDone)
    : TvrDialogForm(AReport, SqlFormText("title", "SQL-Assistent"), 940, 640)
    , FEditor(AReport, AName, Catalog())
    , FOnDone(std::move(AOnDone))
{
    auto* content = new QVBoxLayout(Content());
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(4);

    auto* top = new QWidget(Content());
    top->setFixedHeight(36);
    AddLabel(top, SqlFormText("name", "Name:"), 0, 2, 50);
    FName = new QLineEdit(top);
    FName->setGeometry(54, 2, 200, 26);
    AcceptOnEnter(FName);
    AddLabel(top, SqlFormText("connection", "Verbindung:"), 280, 2, 90);
    FConnection = new QComboBox(top);
    FConnection->setGeometry(372, 2, 240, 26);
    content->addWidget(top);

    auto* middle = new QWidget(Content());
    middle->setFixedHeight(220);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    QVBoxLayout* column = nullptr;
    QWidget* tables = SqlColumn(middle, middleLayout, SqlFormQText("tables", "Tabellen:"), 220, column);
    FTables = new QListWidget(tables);
    column->addWidget(FTables, 1);
    QWidget* fields = SqlColumn(middle, middleLayout, SqlFormQText("fields", "Felder (angehakt = in der Abfrage):"), 260, column);
    FFields = new QListWidget(fields);
    column->addWidget(FFields, 1);
    QWidget* joins = SqlColumn(middle, middleLayout, SqlFormQText("joinSort", "Verknüpfen und sortieren:"), 380, column);
    // The stretch holds the heading at the top. The controls of this column are not in its layout
    // but placed by coordinates, starting at y = 26 to stay clear of the heading.
    column->addStretch(1);
    AddLabel(joins, SqlFormText("withTable", "Mit Tabelle:"), 0, 26, 100);
    FJoinTable = new QComboBox(joins);
    FJoinTable->setGeometry(104, 26, 260, 26);
    AddLabel(joins, SqlFormText("viaField", "über Feld:"), 0, 60, 100);
    FJoinLeft = new QComboBox(joins);
    FJoinLeft->setGeometry(104, 60, 120, 26);
    AddLabel(joins, "=", 230, 60, 20);
    FJoinRight = new QComboBox(joins);
    FJoinRight->setGeometry(244, 60, 120, 26);
    AddLabel(joins, SqlFormText("where", "Bedingung:"), 0, 100, 100);
    FWhere = new QLineEdit(joins);
    FWhere->setPlaceholderText(SqlFormQText("wherePrompt", "z. B. Ort = :Ort"));
    FWhere->setGeometry(104, 100, 260, 26);
    AcceptOnEnter(FWhere);
    AddLabel(joins, SqlFormText("orderBy", "Sortieren nach:"), 0, 136, 100);
    FOrder = new QComboBox(joins);
    FOrder->setGeometry(104, 136, 180, 26);
    FDesc = new QCheckBox(SqlFormQText("descending", "absteigend"), joins);
    FDesc->setGeometry(290, 138, 90, 22);
    auto* build = new QPushButton(SqlFormQText("build", "SQL erzeugen ↓"), joins);
    build->setGeometry(104, 176, 180, 28);
    middleLayout->addStretch(1);
    content->addWidget(middle);

    content->addWidget(new QLabel(SqlFormQText("sqlHint", "SQL (frei bearbeitbar; Parameter :Name binden gleichnamige Berichtsparameter):"), Content()));
    FSql = new QPlainTextEdit(Content());
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(12);
    FSql->setFont(mono);
    // Without this the memo would take the Tab key as text, and the tab order set up below would
    // end here for the keyboard.
    FSql->setTabChangesFocus(true);
    content->addWidget(FSql, 1);
    auto* bottom = new QWidget(Content());
    bottom->setFixedHeight(36);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 6, 0, 0);
    bottomLayout->setSpacing(10);
    auto* test = new QPushButton(SqlFormQText("test", "Testen"), bottom);
    test->setFixedWidth(110);
    bottomLayout->addWidget(test);
    FResult = new QLabel(bottom);
    bottomLayout->addWidget(FResult, 1);
    content->addWidget(bottom);

    // The guard stops a loop: ShowLists refills this box, which signals again with passing indexes
    // such as -1 after the clearing. A real choice redraws everything, since the tables, fields,
    // join and sort lists hang on the connection.
    connect(FConnection, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (FUpdating)
            return;
        FEditor.ChooseConnection(AIndex);
        ShowLists();
    });
    connect(FTables, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (FUpdating)
            return;
        FEditor.ChooseTable(ARow);
        ShowLists();
    });
    connect(FJoinTable, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (FUpdating)
            return;
        TakeTexts();
        FEditor.ChooseJoinTable(AIndex);
        ShowLists();
    });
    // The two join fields and the sort field feed no other list, so these three handlers store the
    // index and skip ShowLists.
    connect(FJoinLeft, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FUpdating)
            FEditor.ChooseJoinLeft(AIndex);
    });
    connect(FJoinRight, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FUpdating)
            FEditor.ChooseJoinRight(AIndex);
    });
    connect(FOrder, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FUpdating)
            FEditor.ChooseOrder(AIndex);
    });
    // The signal comes for any change of an item, including the flags, tick and tooltip that
    // ShowLists sets on new items. Hence the guard here too.
    connect(FFields, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
        if (!FUpdating)
            FEditor.SetFieldChecked(FFields->row(AItem), AItem->checkState() == Qt::Checked);
    });
    connect(build, &QPushButton::clicked, this, [this] { BuildSql(); });
    connect(test, &QPushButton::clicked, this, [this] { TestQuery(); });

    // setTabOrder links just one pair at a time, so the chain is built by walking the list in the
    // order in which Tab should visit the controls. A new control has to be entered at its place
    // here.
    QWidget* previous = nullptr;
    for (QWidget* next : std::initializer_list<QWidget*> {FName, FConnection, FTables, FFields, FJoinTable, FJoinLeft, FJoinRight, FWhere,
             FOrder, FDesc, build, FSql, test, OkButton(), CancelButton()}) {
        if (previous != nullptr)
            setTabOrder(previous, next);
        previous = next;
    }

    // Name and SQL are written here because ShowLists leaves the text fields alone.
    FName->setText(QString::fromStdString(FEditor.Name));
    FSql->setPlainText(QString::fromStdString(FEditor.Sql));
    ShowLists();
}

// Rebuilds the lists from the editor, selection and ticks included. The name, condition and SQL
// fields are not touched, so text being typed survives a change of table or connection. Everything
// that fills a list belongs between the two assignments of FUpdating.
void TvrSqlWizardForm::ShowLists()
{
    FUpdating = true;
    FillSqlCombo(FConnection, FEditor.Connections(), FEditor.ConnectionIndex());
    FTables->clear();
    for (const std::string& table : FEditor.Tables())
        FTables->addItem(QString::fromStdString(table));
    FTables->setCurrentRow(FEditor.TableIndex());
    FFields->clear();
    for (const TvrSqlFieldEntry& entry : FEditor.Fields()) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.Text), FFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(QString::fromStdString(entry.Hint));
    }
    FillSqlCombo(FJoinTable, FEditor.JoinTables(), FEditor.JoinTableIndex());
    FillSqlCombo(FJoinLeft, FEditor.JoinLeftFields(), FEditor.JoinLeftIndex());
    FillSqlCombo(FJoinRight, FEditor.JoinRightFields(), FEditor.JoinRightIndex());
    FillSqlCombo(FOrder, FEditor.Orders(), FEditor.OrderIndex());
    FDesc->setChecked(FEditor.Descending);
    SetMessageText(FEditor.Message());
    FResult->setText(QString::fromStdString(FEditor.Result()));
    FUpdating = false;
}

// The editor sees nothing of what is typed until this runs; there are no handlers on the text
// fields or on the descending box.
void TvrSqlWizardForm::TakeTexts()
{
    FEditor.Name = FName->text().toStdString();
    FEditor.Where = FWhere->text().toStdString();
    FEditor.Sql = FSql->toPlainText().toStdString();
    FEditor.Descending = FDesc->isChecked();
}

// Choosing by name goes to the editor directly and not through the combo box. The lists are shown
// again even when the name is not found, which also brings the editor's message and result up to
// date.
bool TvrSqlWizardForm::SelectConnection(const std::string& AName)
{
    TakeTexts();
    const bool found = FEditor.SelectConnection(AName);
    ShowLists();
    return found;
}

bool TvrSqlWizardForm::SelectTable(const std::string& AName)
{
    TakeTexts();
    const bool found = FEditor.SelectTable(AName);
    ShowLists();
    return found;
}

void TvrSqlWizardForm::CheckField(const std::string& AName, bool AChecked)
{
    FEditor.CheckField(AName, AChecked);
    ShowLists();
}

bool TvrSqlWizardForm::SelectJoin(const std::string& ATable, const std::string& ALeftField, const std::string& ARightField)
{
    TakeTexts();
    const bool found = FEditor.SelectJoin(ATable, ALeftField, ARightField);
    ShowLists();
    return found;
}

bool TvrSqlWizardForm::SelectOrder(const std::string& AField, bool ADescending)
{
    TakeTexts();
    const bool found = FEditor.SelectOrder(AField, ADescending);
    ShowLists();
    return found;
}

bool TvrSqlWizardForm::BuildSql()
{
    TakeTexts();
    // An EvrError, for example for a missing table, becomes the message line and leaves the memo's
    // text as it was. Other exceptions pass through to the caller.
    try {
        FSql->setPlainText(QString::fromStdString(FEditor.BuildSql()));
        SetMessageText("");
        return true;
    } catch (const EvrError& AError) {
        SetMessageText(AError.what());
        return false;
    }
}

bool TvrSqlWizardForm::TestQuery()
{
    // The memo's current text is taken over first, so a query edited by hand is tested as it
    // stands and is not built anew from the lists.
    TakeTexts();
    const bool ok = FEditor.TestQuery();
    FResult->setText(QString::fromStdString(FEditor.Result()));
    return ok;
}

std::string TvrSqlWizardForm::ResultText() const { return FResult->text().toStdString(); }

// Without a report there is nowhere to store the source, so the dialog cannot be accepted.
bool TvrSqlWizardForm::Validate()
{
    if (Report() == nullptr)
        return false;
    TakeTexts();
    const bool accepted = FEditor.Accept();
    // The controls are refreshed on refusal as well as on success; on refusal the message line is
    // where the user learns the reason.
    FSql->setPlainText(QString::fromStdString(FEditor.Sql));
    FResult->setText(QString::fromStdString(FEditor.Result()));
    SetMessageText(FEditor.Message());
    return accepted;
}

void TvrSqlWizardForm::Done(bool AAccepted)
{
    // The callback is moved into a local before it is called, so it runs at most once even if Done
    // is entered again, and the call does not depend on the member. The member is cleared
    // explicitly because a moved-from std::function is left in an unspecified state.
    TvrSqlWizardDone done = std::move(FOnDone);
    FOnDone = nullptr;
    if (done)
        done(AAccepted);
}

} // namespace velReport
