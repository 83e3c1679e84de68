/*
 * Builds the two parameter windows from Qt widgets and moves values between the widgets and the
 * data behind them. The declarations window works on its own TvrParametersEditor: a user's edit
 * runs through FieldChanged into the editor, a change of selection runs through ShowSelected back
 * into the widgets, and FUpdating keeps the second path from setting off the first. The prompt has
 * no working copy; its constructor fills the widgets from the report and Validate writes them
 * back. Both windows are shown without blocking the caller, so the result arrives through a
 * callback that Done moves out of the form before calling it.
 */
#include "velReport/Designer/ParametersForm.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Document/Report.h"

#include "Core/Utf8.h"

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

// AKey is only the last part of the catalogue key: "title" is looked up as
// "reportDialog.parameters.title".
std::string ParametersText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDialog.parameters.") + AKey, AGerman);
}

QString ParametersQText(const char* AKey, const char* AGerman) { return QString::fromStdString(ParametersText(AKey, AGerman)); }

// The parameter an editor of the prompt stands for.
const char* const PromptParameterProperty = "vrParameter";

} // namespace

// ---- Declarations ----------------------------------------------------------------------

TvrParametersForm* TvrParametersForm::Edit(const std::string& AValue, TvrParametersDone AOnDone)
{
    TvrParametersEditor editor(AValue);
    auto* form = new TvrParametersForm(std::move(editor), std::move(AOnDone));
    form->show();
    return form;
}

TvrParametersForm::TvrParametersForm(TvrParametersEditor AEditor, TvrParametersDone AOnDone)
    : TvrDialogForm(nullptr, ParametersText("title", "Berichtsparameter"), 720, 500)
    , FEditor(std::move(AEditor))
    , FOnDone(std::move(AOnDone))
{
    auto* content = new QHBoxLayout(Content());
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    auto* left = new QWidget(Content());
    left->setFixedWidth(230);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    FList = new QListWidget(left);
    leftLayout->addWidget(FList, 1);
    auto* strip = new QWidget(left);
    strip->setFixedHeight(32);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 4, 0, 0);
    stripLayout->setSpacing(4);
    FNew = new QPushButton(ParametersQText("new", "Neu"), strip);
    FNew->setFixedWidth(70);
    stripLayout->addWidget(FNew);
    FDelete = new QPushButton(ParametersQText("delete", "Löschen"), strip);
    FDelete->setFixedWidth(80);
    stripLayout->addWidget(FDelete);
    stripLayout->addStretch(1);
    leftLayout->addWidget(strip);
    content->addWidget(left);

    auto* right = new QWidget(Content());
    content->addWidget(right, 1);
    AddLabel(right, ParametersText("name", "Name (in Ausdrücken Param.Name):"), 16, 0, 400);
    FName = new QLineEdit(right);
    FName->setGeometry(16, 24, 220, 26);
    AddLabel(right, ParametersText("caption", "Beschriftung in der Abfrage:"), 16, 56, 400);
    FCaption = new QLineEdit(right);
    FCaption->setGeometry(16, 80, 400, 26);
    AddLabel(right, ParametersText("type", "Typ:"), 16, 116, 60);
    FType = new QComboBox(right);
    // The item positions are data: FieldChanged hands currentIndex() on as TypeIndex, so an entry
    // must stand here at the place its type has in TvrParameterType.
    FType->addItems({ParametersQText("typeText", "Text"), ParametersQText("typeInteger", "Ganzzahl"), ParametersQText("typeNumber", "Zahl"),
        ParametersQText("typeDate", "Datum"), ParametersQText("typeBoolean", "Ja/Nein")});
    FType->setGeometry(80, 116, 156, 26);
    FRequired = new QCheckBox(ParametersQText("required", "Pflichtfeld"), right);
    FRequired->setGeometry(256, 118, 160, 22);
    AddLabel(right, ParametersText("default", "Vorgabe:"), 16, 152, 400);
    FDefault = new QLineEdit(right);
    FDefault->setGeometry(16, 176, 400, 26);
    AddLabel(right, ParametersText("options", "Auswahlliste (ein Wert je Zeile; leer = freie Eingabe):"), 16, 212, 420);
    FOptions = new QPlainTextEdit(right);
    FOptions->setGeometry(16, 236, 400, 110);
    // Tab leaves the field instead of typing a tab character, so the tab order set below also
    // leads out of this editor; Enter still starts the next option line.
    FOptions->setTabChangesFocus(true);

    // textEdited fires only when the user types, while textChanged, currentIndexChanged and
    // toggled below also fire when the program sets a value. For those three the FUpdating test in
    // FieldChanged is indispensable.
    for (QLineEdit* edit : {FName, FCaption, FDefault}) {
        connect(edit, &QLineEdit::textEdited, this, [this] { FieldChanged(); });
        AcceptOnEnter(edit);
    }
    connect(FOptions, &QPlainTextEdit::textChanged, this, [this] { FieldChanged(); });
    connect(FType, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
    connect(FRequired, &QCheckBox::toggled, this, [this] { FieldChanged(); });
    connect(FList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        // Refill empties the list, which reports row -1. Passed on, that would clear the editor's
        // selection before Refill reads it to set the row again.
        if (FUpdating)
            return;
        FEditor.Select(ARow);
        ShowSelected();
    });
    connect(FNew, &QPushButton::clicked, this, [this] {
        AddParameter();
        FName->setFocus();
    });
    connect(FDelete, &QPushButton::clicked, this, [this] { DeleteParameter(); });

    QWidget* previous = nullptr;
    // Each call links just one pair, so the controls are walked from first to last, with the
    // dialog's own buttons at the end.
    for (QWidget* next : std::initializer_list<QWidget*> {
             FList, FNew, FDelete, FName, FCaption, FType, FRequired, FDefault, FOptions, OkButton(), CancelButton()}) {
        if (previous != nullptr)
            setTabOrder(previous, next);
        previous = next;
    }

    Refill();
    ShowSelected();
}

// Rebuilds the rows from the editor and highlights the editor's selection, where -1 leaves no row
// highlighted. The row handler is held off meanwhile, so the fields on the right keep their old
// content until the caller runs ShowSelected.
void TvrParametersForm::Refill()
{
    FUpdating = true;
    FList->clear();
    for (const TvrReportParameter& param : FEditor.Params())
        FList->addItem(QString::fromStdString(param.Name));
    FList->setCurrentRow(FEditor.Selected());
    FUpdating = false;
}

// Fills the fields from the editor, or empties and disables them when nothing is selected. Setting
// the type already raises a change signal while the default and the options still show the
// previous parameter; without FUpdating, FieldChanged would store those old values in the newly
// selected one.
void TvrParametersForm::ShowSelected()
{
    FUpdating = true;
    const TvrParameterFields fields = FEditor.Fields();
    FName->setText(QString::fromStdString(fields.Name));
    FCaption->setText(QString::fromStdString(fields.Caption));
    FType->setCurrentIndex(fields.TypeIndex);
    FRequired->setChecked(fields.Required);
    FDefault->setText(QString::fromStdString(fields.Default));
    FOptions->setPlainText(QString::fromStdString(fields.Options));
    const bool selected = FEditor.HasSelection();
    for (QWidget* control : std::initializer_list<QWidget*> {FName, FCaption, FType, FRequired, FDefault, FOptions})
        control->setEnabled(selected);
    FUpdating = false;
}

// Collects all six fields on every edit, whichever of them changed, because StoreFields rewrites
// the parameter as a whole.
void TvrParametersForm::FieldChanged()
{
    if (FUpdating)
        return;
    // A message from a refused check speaks of the values before this edit, so it goes away with
    // the first change.
    SetMessageText("");
    if (!FEditor.HasSelection())
        return;
    TvrParameterFields fields;
    fields.Name = FName->text().toStdString();
    fields.Caption = FCaption->text().toStdString();
    fields.TypeIndex = FType->currentIndex();
    fields.Required = FRequired->isChecked();
    fields.Default = FDefault->text().toStdString();
    fields.Options = FOptions->toPlainText().toStdString();
    FEditor.StoreFields(fields);
    // The list row takes the name as the editor stored it, not as typed: " Kunde " appears as
    // "Kunde" in the list. The name field itself is left alone, so the cursor does not jump and a
    // space can be typed in the middle of a name.
    FUpdating = true;
    if (QListWidgetItem* item = FList->item(FEditor.Selected()))
        item->setText(QString::fromStdString(FEditor.Params()[static_cast<size_t>(FEditor.Selected())].Name));
    FUpdating = false;
}

// The editor has already selected the new parameter when Refill runs. ShowSelected must follow,
// since Refill suppresses the row handler that would otherwise fill the fields.
void TvrParametersForm::AddParameter(const std::string& AName)
{
    FEditor.AddParameter(AName);
    Refill();
    ShowSelected();
}

void TvrParametersForm::SelectParameter(int AIndex)
{
    FEditor.Select(AIndex);
    Refill();
    ShowSelected();
}

void TvrParametersForm::DeleteParameter()
{
    // The delete button stays enabled without a selection, so a click on an empty list ends here.
    if (!FEditor.HasSelection())
        return;
    FEditor.DeleteSelected();
    Refill();
    ShowSelected();
}

bool TvrParametersForm::Validate()
{
    std::string error;
    if (FEditor.Validate(error))
        return true;
    SetMessageText(error);
    return false;
}

// The callback is moved to a local and the member set to nullptr first, because a moved-from
// std::function has no defined content; a second call then finds nothing to run. The JSON holds
// the edited working copy even when AAccepted is false, so the receiver must look at the flag
// before using the text.
void TvrParametersForm::Done(bool AAccepted)
{
    TvrParametersDone done = std::move(FOnDone);
    FOnDone = nullptr;
    if (done)
        done(AAccepted, FEditor.ResultJson());
}

// ---- The prompt ------------------------------------------------------------------------

TvrParameterPromptForm* TvrParameterPromptForm::Execute(TvrReport* AReport, TvrParameterPromptDone AOnDone)
{
    auto* form = new TvrParameterPromptForm(AReport, std::move(AOnDone));
    form->show();
    return form;
}

// The height grows by 40 for each parameter on top of 136: three parameters give 256. The
// initialisers run before the null test in the body, so they guard against a missing report
// themselves, with an empty title and a height of 136.
TvrParameterPromptForm::TvrParameterPromptForm(TvrReport* AReport, TvrParameterPromptDone AOnDone)
    : TvrDialogForm(AReport,
          VrDesignerFormat(Catalog(), "reportDialog.parameters.promptTitle", "Parameter für %s", {AReport != nullptr ? AReport->Title() : std::string()}),
          520, static_cast<int>(AReport != nullptr ? AReport->Parameters.size() : 0) * 40 + 136)
    , FOnDone(std::move(AOnDone))
{
    auto* contentLayout = new QVBoxLayout(Content());
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(Content());
    contentLayout->addWidget(content);
    if (AReport == nullptr)
        return;
    // Rows lie at 4, 44, 84 and so on. The step of 40 is the same one the window height is
    // computed with, so the two must change together.
    int y = 4;
    for (const TvrReportParameter& param : AReport->Parameters) {
        AddLabel(content, VrParameterPromptLabel(param), 0, y, 200);
        const std::string current = AReport->ParameterText(param.Name);
        QWidget* editor = nullptr;
        switch (VrParameterEditorKind(param)) {
        case pekCheck: {
            auto* check = new QCheckBox(content);
            // Only "true", in any case, ticks the box. An empty value shows as unticked, and
            // accepting then stores the text for false instead of leaving the parameter empty.
            check->setChecked(Velmora::Core::AsciiEqualsIgnoreCase(current, "true"));
            editor = check;
            break;
        }
        case pekChoice: {
            auto* choice = new QComboBox(content);
            for (const std::string& option : param.Options)
                choice->addItem(QString::fromStdString(option));
            // Takes the first option equal to the current text, case included: with "A", "B", "B"
            // and the value "B" the index is 1, with "b" it stays -1. A combo box selects its
            // first item by itself when filled, so -1 must be set explicitly to show that no
            // option matches.
            int selected = -1;
            for (size_t i = 0; i < param.Options.size() && selected < 0; ++i)
                if (param.Options[i] == current)
                    selected = static_cast<int>(i);
            choice->setCurrentIndex(selected);
            editor = choice;
            break;
        }
        case pekEdit: {
            auto* edit = new QLineEdit(QString::fromStdString(VrParameterEditText(param, current)), content);
            if (param.ParamType == ptDate)
                edit->setPlaceholderText(ParametersQText("datePrompt", "TT.MM.JJJJ"));
            AcceptOnEnter(edit);
            editor = edit;
            break;
        }
        }
        editor->setGeometry(210, y, 270, 26);
        // The widget carries the parameter's name, which is how EditorOf and Validate find the way
        // back. No pointer into the report's parameter list is kept.
        editor->setProperty(PromptParameterProperty, QString::fromStdString(param.Name));
        FEditors.push_back(editor);
        y += 40;
    }
    QWidget* previous = nullptr;
    for (QWidget* editor : FEditors) {
        if (previous != nullptr)
            setTabOrder(previous, editor);
        previous = editor;
    }
    // Continues the chain from the last editor to OK and Cancel. Without parameters it starts at
    // OK, as previous is still nullptr.
    for (QWidget* next : {static_cast<QWidget*>(OkButton()), static_cast<QWidget*>(CancelButton())}) {
        if (previous != nullptr)
            setTabOrder(previous, next);
        previous = next;
    }
}

QWidget* TvrParameterPromptForm::EditorOf(const std::string& AName) const
{
    for (QWidget* editor : FEditors)
        if (editor->property(PromptParameterProperty).toString().compare(QString::fromStdString(AName), Qt::CaseInsensitive) == 0)
            return editor;
    return nullptr;
}

// Storing is the check. The values go into the report row by row, so if the third one is refused,
// the first two are already stored and the later ones have not been tried. Without a report the
// answer is false.
bool TvrParameterPromptForm::Validate()
{
    TvrReport* report = Report();
    if (report == nullptr)
        return false;
    for (QWidget* editor : FEditors) {
        std::string value;
        // The widget's class tells how to read it, so another editor kind in the constructor needs
        // its own branch here; otherwise an empty text would be stored. A choice without a
        // selection also gives an empty text.
        if (auto* check = qobject_cast<QCheckBox*>(editor))
            value = VrBoolToText(check->isChecked());
        else if (auto* choice = qobject_cast<QComboBox*>(editor))
            value = choice->currentIndex() < 0 ? std::string() : choice->currentText().toStdString();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            value = edit->text().toStdString();
        // The text goes over as displayed, for example with a decimal comma. Only the model's own
        // EvrError becomes a message in the window; other exceptions pass through to the caller.
        try {
            report->SetParameterValue(editor->property(PromptParameterProperty).toString().toStdString(), value);
        } catch (const EvrError& AError) {
            SetMessageText(AError.what());
            return false;
        }
    }
    return true;
}

// The flag is enough for the receiver, since Validate has put the values into the report.
void TvrParameterPromptForm::Done(bool AAccepted)
{
    TvrParameterPromptDone done = std::move(FOnDone);
    FOnDone = nullptr;
    if (done)
        done(AAccepted);
}

} // namespace velReport
