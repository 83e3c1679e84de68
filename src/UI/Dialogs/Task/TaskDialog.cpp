/*
 * Builds the task window and keeps its input widgets in step with FEditor, which holds the field
 * values and decides which controls are enabled, visible or checked. The constructor creates the
 * widgets, connects them, and then starts an empty task. Data runs in two directions: FillFields
 * copies the editor's fields into the widgets when the editor reports a load, and ReadFields
 * copies them back on user edits, before ribbon commands and before closing. ShowEditorState then
 * redraws whatever depends on the editor's state. FFilling separates the two directions, so a fill
 * in progress is not read back. Commands pass through Run, which closes the window once the
 * editor's result is tdrOk.
 */
#include "UI/Dialogs/Task/TaskDialog.h"

#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/ItemWindowStyle.h"
#include "UI/Views/VelDateEdit.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// Keeps the calendar day alone; a time of day in AValue is dropped, so a value that passes through
// a date edit comes back without it.
QDate TaskQDate(Core::TDateTime AValue)
{
    const Core::TDateTimeParts parts = AValue.Decode();
    return QDate(parts.Year, parts.Month, parts.Day);
}

// Counterpart of TaskQDate: encodes year, month and day with no time part. An invalid QDate would
// hand over 0 for all three.
Core::TDateTime TaskDateOf(const QDate& ADate)
{
    return Core::TDateTime::Encode(ADate.year(), ADate.month(), ADate.day());
}

// A designed text of the window's form ("Component.Property") in the current language.
// The field labels whose interface rows carry other words (the reminder's time labelled
// "Erinnerung" a second time, the efforts without their unit): read under keys of their own.
constexpr std::pair<std::string_view, const char*> TaskOwnTextKeys[] = {
    { "StartLabel.Text", "taskDialog.label.start" },
    { "DueLabel.Text", "taskDialog.label.due" },
    { "ReminderTimeLabel.Text", "taskDialog.label.reminderTime" },
    { "TotalWorkLabel.Text", "taskDialog.label.totalWork" },
    { "ActualWorkLabel.Text", "taskDialog.label.actualWork" },
    { "BillingLabel.Text", "taskDialog.label.billing" },
    { "MileageLabel.Text", "taskDialog.label.mileage" },
    { "CompaniesLabel.Text", "taskDialog.label.companies" },
};

// Binds the form's class name and the table of own keys, so callers give just "Component.Property"
// and the German text.
QString TaskFormText(const std::string& AProperty, const char* AGerman)
{
    return DesignedFormText("TVelTaskDialog", AProperty, AGerman, TaskOwnTextKeys);
}

// The position in this table is the combo index and thereby the StatusIndex of the editor's
// fields: index 2 shows "Erledigt". Reordering the rows would change the meaning of the indexes
// exchanged with the editor.
constexpr std::pair<const char*, const char*> TaskStatusTexts[] = { { "NotStartedItem", "Nicht begonnen" },
    { "InProgressItem", "In Bearbeitung" }, { "CompletedItem", "Erledigt" }, { "WaitingItem", "Wartet" },
    { "DeferredItem", "Zurückgestellt" } };
// As with the status texts, the position is the PriorityIndex, so index 1 shows "Normal".
constexpr std::pair<const char*, const char*> TaskPriorityTexts[] = { { "LowItem", "Niedrig" }, { "NormalItem", "Normal" },
    { "HighItem", "Hoch" } };

// Pairs a ribbon element's name, which is also the first half of its text key, with its German
// caption.
struct TTaskRibbonText {
    const char* Name;
    const char* German;
};

// Each name has to match the one given to the ribbon builder in the constructor, since
// RefreshLocalization finds the element by it and reads the text under name plus ".Caption", for
// example "SaveButton.Caption".
constexpr TTaskRibbonText TaskRibbonTexts[] = { { "TaskPage", "Aufgabe" }, { "InsertPage", "Einfügen" },
    { "ActionsGroup", "Aktionen" }, { "ManageGroup", "Aufgabe verwalten" }, { "TaskTagsGroup", "Kategorien" },
    { "InsertGroup", "Einfügen" }, { "SaveButton", "Speichern & schließen" }, { "CancelButton", "Schließen" },
    { "CompleteButton", "Als erledigt markieren" }, { "AssignButton", "Aufgabe zuweisen" },
    { "StatusReportButton", "Statusbericht senden" }, { "RecurrenceButton", "Serie" },
    { "CategoriesButton", "Kategorisieren" }, { "FollowUpButton", "Nachverfolgung" }, { "PrivateButton", "Privat" },
    { "AttachmentButton", "Datei anfügen" } };

}

// The order matters: widgets first, then the signal connections, then the editor's callbacks, then
// the texts, and the empty task last. RefreshLocalization and ShowEditorState use nearly all the
// widget members without null checks, so they can't run earlier.
TVelTaskDialog::TVelTaskDialog(QWidget* AParent)
    : QDialog(AParent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("VelTaskDialog"));
    SetDesignClassName(this, "TVelTaskDialog");
    setWindowTitle(QStringLiteral("Aufgabe"));
    setModal(true);
    resize(980, 740);
    setMinimumSize(720, 500);

    const TVelItemWindowFrame itemFrame = BuildItemWindowFrame(this, 0xFFFFFFFF);
    FWindowLayout = itemFrame.Layout;
    QVBoxLayout* root = itemFrame.Column;
    FRibbon = itemFrame.Ribbon;
    FRibbon->SetCaption(QStringLiteral("Unbenannt – Aufgabe"));
    // The builder works with the three member collections that RefreshLocalization and Button()
    // later search by name.
    TVelItemRibbonBuilder ribbon(FRibbon, FPages, FGroups, FRibbonButtons);
    velRibbon::TVelRibbonPage* taskPage = ribbon.Page("TaskPage", 0);
    velRibbon::TVelRibbonPage* insertPage = ribbon.Page("InsertPage", 1);
    velRibbon::TVelRibbonGroup* actions = ribbon.Group(taskPage, "ActionsGroup");
    velRibbon::TVelRibbonGroup* manage = ribbon.Group(taskPage, "ManageGroup");
    velRibbon::TVelRibbonGroup* tags = ribbon.Group(taskPage, "TaskTagsGroup");
    velRibbon::TVelRibbonGroup* insert = ribbon.Group(insertPage, "InsertGroup");
    ribbon.Button(actions, "SaveButton", "document_save_thin", true, [this] { Run(&TVelTaskEditor::Save); });
    // Calls the overridden reject(), so this button asks about unsaved changes just as Escape
    // does.
    ribbon.Button(actions, "CancelButton", "dismiss_thin", true, [this] { reject(); });
    ribbon.Button(manage, "CompleteButton", "checkmark_circle_thin", true, [this] { Run(&TVelTaskEditor::Complete); });
    ribbon.Button(manage, "AssignButton", "people_add_thin", true, [this] { Run(&TVelTaskEditor::Assign); });
    ribbon.Button(manage, "StatusReportButton", "mail_arrow_forward_thin", true, [this] { Run(&TVelTaskEditor::StatusReport); });
    ribbon.Button(manage, "RecurrenceButton", "arrow_repeat_all_thin", true, [this] { Run(&TVelTaskEditor::EditRecurrence); });
    ribbon.Button(tags, "CategoriesButton", "tag_thin", false, [this] { Run(&TVelTaskEditor::Categorize); });
    ribbon.Button(tags, "FollowUpButton", "flag_thin", false, [this] { Run(&TVelTaskEditor::FollowUp); });
    ribbon.Button(tags, "PrivateButton", "lock_closed", false, [this] { Run(&TVelTaskEditor::TogglePrivate); });
    // Does not go through Run: adding files never ends the dialog, and the fields were already
    // read at the last edit. A set ChooseFiles replaces the file dialog; a cancelled choice gives
    // an empty list and leaves the editor untouched.
    ribbon.Button(insert, "AttachmentButton", "attach_thin", true, [this] {
        if (FEditor.ReadOnly())
            return;
        std::vector<std::string> files;
        if (ChooseFiles) {
            files = ChooseFiles();
        } else {
            for (const QString& file : QFileDialog::getOpenFileNames(this))
                files.push_back(file.toStdString());
        }
        if (!files.empty())
            FEditor.AddAttachments(files);
    });
    for (velRibbon::TVelRibbonPage* each : FPages)
        each->setVisible(true);
    PlaceItemRibbon(itemFrame);

    auto* content = new QWidget(FWindowLayout);
    content->setObjectName(QStringLiteral("TaskSurface"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(18, 12, 18, 10);
    body->setSpacing(8);
    // Registers the label in FLabels, where RefreshLocalization picks it up. The object name is
    // the text key, so "SubjectLabel" is read as "SubjectLabel.Text"; renaming a label here
    // changes the key that is looked up.
    auto label = [&](const char* AName, const char* AGerman) {
        auto* result = new QLabel(content);
        result->setObjectName(QString::fromLatin1(AName));
        FLabels.emplace_back(result, AGerman);
        return result;
    };
    auto lineEdit = [&](const char* AName, bool ADigits) {
        auto* result = new QLineEdit(content);
        result->setObjectName(QString::fromLatin1(AName));
        // The pattern admits an empty text and any number of digits, but no sign or separator. A
        // validator restricts typing only; setText in FillFields is not checked by it.
        if (ADigits)
            result->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), result));
        return result;
    };
    auto dateEdit = [&](const char* AName) {
        auto* result = new TVelDateEdit(content);
        result->setObjectName(QString::fromLatin1(AName));
        result->setCalendarPopup(true);
        return result;
    };

    auto* subjectRow = new QHBoxLayout;
    QLabel* subjectLabel = label("SubjectLabel", "Betreff");
    FSubjectEdit = lineEdit("SubjectEdit", false);
    subjectLabel->setBuddy(FSubjectEdit);
    subjectRow->addWidget(subjectLabel);
    subjectRow->addWidget(FSubjectEdit, 1);
    body->addLayout(subjectRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    FStartDateEdit = dateEdit("StartDateEdit");
    FDueCheck = new QCheckBox(content);
    FDueCheck->setObjectName(QStringLiteral("DueCheck"));
    FDueDateEdit = dateEdit("DueDateEdit");
    FStatusCombo = new QComboBox(content);
    FStatusCombo->setObjectName(QStringLiteral("StatusCombo"));
    // The items start empty, as only their number and order count here; RefreshLocalization writes
    // the texts into them.
    for (size_t i = 0; i < std::size(TaskStatusTexts); ++i)
        FStatusCombo->addItem(QString());
    FPriorityCombo = new QComboBox(content);
    FPriorityCombo->setObjectName(QStringLiteral("PriorityCombo"));
    for (size_t i = 0; i < std::size(TaskPriorityTexts); ++i)
        FPriorityCombo->addItem(QString());
    FPercentEdit = lineEdit("PercentEdit", true);
    FReminderCheck = new QCheckBox(content);
    FReminderCheck->setObjectName(QStringLiteral("ReminderCheck"));
    FReminderDateEdit = dateEdit("ReminderDateEdit");
    FReminderTimeEdit = new QTimeEdit(content);
    FReminderTimeEdit->setObjectName(QStringLiteral("ReminderTimeEdit"));
    FReminderTimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    FTotalWorkEdit = lineEdit("TotalWorkEdit", true);
    FActualWorkEdit = lineEdit("ActualWorkEdit", true);
    FBillingEdit = lineEdit("BillingEdit", false);
    FMileageEdit = lineEdit("MileageEdit", false);
    FCompaniesEdit = lineEdit("CompaniesEdit", false);

    // Takes two neighbouring grid columns, the label in AColumn and the field in the next:
    // place(1, 2, ...) fills row 1, columns 2 and 3. The buddy link lets a mnemonic in the label
    // move the focus to the field.
    auto place = [&](int ARow, int AColumn, QLabel* ALabel, QWidget* AField, QWidget* AExtra = nullptr) {
        grid->addWidget(ALabel, ARow, AColumn);
        if (AExtra != nullptr) {
            auto* pair = new QHBoxLayout;
            pair->addWidget(AField, 1);
            pair->addWidget(AExtra);
            grid->addLayout(pair, ARow, AColumn + 1);
        } else {
            grid->addWidget(AField, ARow, AColumn + 1);
        }
        ALabel->setBuddy(AField);
    };
    place(0, 0, label("StartLabel", "Startdatum"), FStartDateEdit);
    {
        // Laid out by hand because the check box stands before the date. It is also the buddy,
        // since the date edit can be disabled while no due date is set and could then not take the
        // focus.
        auto* dueLabel = label("DueLabel", "Fälligkeitsdatum");
        grid->addWidget(dueLabel, 0, 2);
        auto* pair = new QHBoxLayout;
        pair->addWidget(FDueCheck);
        pair->addWidget(FDueDateEdit, 1);
        grid->addLayout(pair, 0, 3);
        dueLabel->setBuddy(FDueCheck);
    }
    place(1, 0, label("StatusLabel", "Status"), FStatusCombo);
    place(1, 2, label("PriorityLabel", "Priorität"), FPriorityCombo);
    place(2, 0, label("PercentLabel", "% erledigt"), FPercentEdit);
    {
        // The check box carries its own caption and so takes the place of the label in column 2.
        grid->addWidget(FReminderCheck, 2, 2);
        auto* pair = new QHBoxLayout;
        pair->addWidget(FReminderDateEdit, 1);
        QLabel* timeLabel = label("ReminderTimeLabel", "Uhrzeit");
        timeLabel->setBuddy(FReminderTimeEdit);
        pair->addWidget(timeLabel);
        pair->addWidget(FReminderTimeEdit);
        grid->addLayout(pair, 2, 3);
    }
    place(3, 0, label("TotalWorkLabel", "Gesamtaufwand (Min.)"), FTotalWorkEdit);
    place(3, 2, label("ActualWorkLabel", "Ist-Aufwand (Min.)"), FActualWorkEdit);
    place(4, 0, label("BillingLabel", "Abrechnung"), FBillingEdit);
    place(4, 2, label("MileageLabel", "Kilometerstand"), FMileageEdit);
    place(5, 0, label("CompaniesLabel", "Unternehmen"), FCompaniesEdit);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    body->addLayout(grid);

    FAssignmentRow = new QWidget(content);
    FAssignmentRow->setObjectName(QStringLiteral("AssignmentRow"));
    auto* assignment = new QGridLayout(FAssignmentRow);
    assignment->setContentsMargins(0, 4, 0, 0);
    auto* assignmentLabel = new QLabel(FAssignmentRow);
    assignmentLabel->setObjectName(QStringLiteral("AssignmentLabel"));
    // Added to FLabels directly, not through the label helper, because its parent is the row:
    // hiding FAssignmentRow then hides the label too. The attachment label below is handled the
    // same way.
    FLabels.emplace_back(assignmentLabel, "Zuweisung");
    FAssignmentValueLabel = new QLabel(FAssignmentRow);
    FAssignmentValueLabel->setObjectName(QStringLiteral("AssignmentValueLabel"));
    FAcceptAssignmentButton = new QPushButton(FAssignmentRow);
    FAcceptAssignmentButton->setObjectName(QStringLiteral("AcceptAssignmentButton"));
    FDeclineAssignmentButton = new QPushButton(FAssignmentRow);
    FDeclineAssignmentButton->setObjectName(QStringLiteral("DeclineAssignmentButton"));
    FTrackingLabel = new QLabel(FAssignmentRow);
    FTrackingLabel->setObjectName(QStringLiteral("TrackingLabel"));
    FLabels.emplace_back(FTrackingLabel, "Nachverfolgungsstatus");
    FTrackingList = new QListWidget(FAssignmentRow);
    FTrackingList->setObjectName(QStringLiteral("TrackingList"));
    FTrackingList->setMaximumHeight(64);
    assignment->addWidget(assignmentLabel, 0, 0);
    assignment->addWidget(FAssignmentValueLabel, 0, 1);
    assignment->addWidget(FAcceptAssignmentButton, 0, 2);
    assignment->addWidget(FDeclineAssignmentButton, 0, 3);
    assignment->addWidget(FTrackingLabel, 1, 0);
    assignment->addWidget(FTrackingList, 1, 1, 1, 3);
    assignment->setColumnStretch(1, 1);
    body->addWidget(FAssignmentRow);

    FBodyMemo = new QPlainTextEdit(content);
    FBodyMemo->setObjectName(QStringLiteral("BodyMemo"));
    FBodyMemo->setTabChangesFocus(true);
    QFont memoFont = FBodyMemo->font();
    // Integer arithmetic from left to right: 15 * 4 is 60, divided by 3 gives 20 pixels. Written
    // as 15 * (4 / 3) it would stay at 15.
    memoFont.setPixelSize(15 * 4 / 3);
    FBodyMemo->setFont(memoFont);
    body->addWidget(FBodyMemo, 1);

    FAttachmentRow = new QWidget(content);
    FAttachmentRow->setObjectName(QStringLiteral("AttachmentRow"));
    auto* attachments = new QHBoxLayout(FAttachmentRow);
    attachments->setContentsMargins(0, 0, 0, 0);
    auto* attachmentLabel = new QLabel(FAttachmentRow);
    attachmentLabel->setObjectName(QStringLiteral("AttachmentLabel"));
    FLabels.emplace_back(attachmentLabel, "Anlagen");
    FAttachmentsList = new QListWidget(FAttachmentRow);
    FAttachmentsList->setObjectName(QStringLiteral("AttachmentsList"));
    FAttachmentsList->setMaximumHeight(64);
    FRemoveAttachmentButton = new QPushButton(FAttachmentRow);
    FRemoveAttachmentButton->setObjectName(QStringLiteral("RemoveAttachmentButton"));
    attachments->addWidget(attachmentLabel);
    attachments->addWidget(FAttachmentsList, 1);
    attachments->addWidget(FRemoveAttachmentButton);
    body->addWidget(FAttachmentRow);
    root->addWidget(content, 1);

    FStatusBar = AddItemStatusBar(itemFrame);
    StyleItemWindow(this, FWindowLayout, FRibbon, FStatusBar, 0xFF0072C6);

    // Each call places the second widget directly after the first, so the calls form one chain in
    // reading order. A new field has to be linked on both sides, to its predecessor and its
    // successor.
    setTabOrder(FSubjectEdit, FStartDateEdit);
    setTabOrder(FStartDateEdit, FDueCheck);
    setTabOrder(FDueCheck, FDueDateEdit);
    setTabOrder(FDueDateEdit, FStatusCombo);
    setTabOrder(FStatusCombo, FPriorityCombo);
    setTabOrder(FPriorityCombo, FPercentEdit);
    setTabOrder(FPercentEdit, FReminderCheck);
    setTabOrder(FReminderCheck, FReminderDateEdit);
    setTabOrder(FReminderDateEdit, FReminderTimeEdit);
    setTabOrder(FReminderTimeEdit, FTotalWorkEdit);
    setTabOrder(FTotalWorkEdit, FActualWorkEdit);
    setTabOrder(FActualWorkEdit, FBillingEdit);
    setTabOrder(FBillingEdit, FMileageEdit);
    setTabOrder(FMileageEdit, FCompaniesEdit);
    setTabOrder(FCompaniesEdit, FAcceptAssignmentButton);
    setTabOrder(FAcceptAssignmentButton, FDeclineAssignmentButton);
    setTabOrder(FDeclineAssignmentButton, FTrackingList);
    setTabOrder(FTrackingList, FBodyMemo);
    setTabOrder(FBodyMemo, FAttachmentsList);
    setTabOrder(FAttachmentsList, FRemoveAttachmentButton);

    // Every change of an edit goes to the editor, so the control states follow at once.
    const auto read = [this] {
        // While FillFields runs, each setter fires its signal. Without this check the first
        // changed subject would trigger ReadFields, which would copy the still old dates and texts
        // over the fields that are yet to be shown.
        if (!FFilling) {
            ReadFields();
            ShowEditorState();
        }
    };
    // textChanged also fires for texts set by code, unlike textEdited, which is why the handler
    // depends on FFilling.
    for (QLineEdit* each : { FSubjectEdit, FPercentEdit, FTotalWorkEdit, FActualWorkEdit, FBillingEdit, FMileageEdit, FCompaniesEdit })
        connect(each, &QLineEdit::textChanged, this, read);
    for (QDateEdit* each : { FStartDateEdit, FDueDateEdit, FReminderDateEdit })
        connect(each, &QDateEdit::dateChanged, this, read);
    connect(FReminderTimeEdit, &QTimeEdit::timeChanged, this, read);
    connect(FDueCheck, &QCheckBox::toggled, this, read);
    connect(FReminderCheck, &QCheckBox::toggled, this, read);
    connect(FStatusCombo, &QComboBox::currentIndexChanged, this, read);
    connect(FPriorityCombo, &QComboBox::currentIndexChanged, this, read);
    connect(FBodyMemo, &QPlainTextEdit::textChanged, this, read);
    connect(FAcceptAssignmentButton, &QPushButton::clicked, this, [this] { Run(&TVelTaskEditor::AcceptAssignment); });
    connect(FDeclineAssignmentButton, &QPushButton::clicked, this, [this] { Run(&TVelTaskEditor::DeclineAssignment); });
    connect(FRemoveAttachmentButton, &QPushButton::clicked, this, [this] {
        // The list row serves as the attachment index, because ShowEditorState adds the rows in
        // the order of controls.AttachmentRows.
        FEditor.RemoveAttachment(FAttachmentsList->currentRow());
    });
    // Both callbacks are in place before BeginNew below, so that a load it reports reaches the
    // widgets. A load refills the input fields, while a change redraws only the dependent state
    // and leaves typed input alone.
    FEditor.OnLoaded = [this] { FillFields(); };
    FEditor.OnChanged = [this] { ShowEditorState(); };
    RefreshLocalization();
    FEditor.BeginNew({});
}

TVelTaskDialog::~TVelTaskDialog()
{
    // The callbacks capture this and use the widgets. They are removed before Unbind, so nothing
    // the editor does from here on can call into a dialog that is being destroyed.
    FEditor.OnLoaded = nullptr;
    FEditor.OnChanged = nullptr;
    FEditor.Unbind();
}

velRibbon::TVelRibbonButton* TVelTaskDialog::Button(const char* AName) const
{
    return FindItemRibbonButton(FRibbonButtons, AName);
}

// Can be called again at any time for a language change: it replaces texts and leaves the input
// values and selected indexes alone.
void TVelTaskDialog::RefreshLocalization()
{
    for (const TTaskRibbonText& each : TaskRibbonTexts)
        SetItemRibbonText(FPages, FGroups, FRibbonButtons, each.Name,
            TaskFormText(std::string(each.Name) + ".Caption", each.German));
    setWindowTitle(TaskFormText("VelTaskDialog.Caption", "Aufgabe"));
    for (const auto& [label, german] : FLabels)
        label->setText(TaskFormText(label->objectName().toStdString() + ".Text", german));
    FDueCheck->setToolTip(TaskFormText("DueCheck.Hint", "Fälligkeitsdatum aktivieren oder entfernen"));
    FReminderCheck->setText(TaskFormText("ReminderCheck.Text", "Erinnerung"));
    // The interface row of this prompt is German in every table: a key of its own.
    FBodyMemo->setPlaceholderText(LocalizedQText("taskDialog.prompt.notes", "Notizen zur Aufgabe eingeben"));
    FAcceptAssignmentButton->setText(TaskFormText("AcceptAssignmentButton.Text", "Annehmen"));
    FDeclineAssignmentButton->setText(TaskFormText("DeclineAssignmentButton.Text", "Ablehnen"));
    FRemoveAttachmentButton->setText(TaskFormText("RemoveAttachmentButton.Text", "Entfernen"));
    // Entry i belongs to row i of TaskStatusTexts; the constructor added exactly as many items as
    // the table has rows. setItemText keeps the current index, so no index change is signalled.
    for (int i = 0; i < FStatusCombo->count(); ++i)
        FStatusCombo->setItemText(i, TaskFormText(std::string(TaskStatusTexts[i].first) + ".Text", TaskStatusTexts[i].second));
    for (int i = 0; i < FPriorityCombo->count(); ++i)
        FPriorityCombo->setItemText(i, TaskFormText(std::string(TaskPriorityTexts[i].first) + ".Text", TaskPriorityTexts[i].second));
    // Comes before ShowEditorState, which copies the editor's status text into the status bar and
    // would otherwise show the one in the previous language.
    FEditor.RefreshStandingStatus();
    ShowEditorState();
}

void TVelTaskDialog::FillFields()
{
    // Blocks the handler connected to the inputs until the last field is set. An early return
    // added between here and the reset would leave later user edits unread.
    FFilling = true;
    const TTaskDialogFields& fields = FEditor.Fields();
    FSubjectEdit->setText(QString::fromStdString(fields.Subject));
    FStartDateEdit->setDate(TaskQDate(fields.StartDate));
    FDueCheck->setChecked(fields.DueChecked);
    FDueDateEdit->setDate(TaskQDate(fields.DueDate));
    FStatusCombo->setCurrentIndex(fields.StatusIndex);
    FPriorityCombo->setCurrentIndex(fields.PriorityIndex);
    FPercentEdit->setText(QString::fromStdString(fields.PercentText));
    FReminderCheck->setChecked(fields.ReminderChecked);
    FReminderDateEdit->setDate(TaskQDate(fields.ReminderDate));
    // Splits minutes since midnight: 570 gives 570 / 60 = 9 and 570 % 60 = 30, thus 09:30. Valid
    // values run from 0 to 1439.
    FReminderTimeEdit->setTime(QTime(fields.ReminderMinuteOfDay / 60, fields.ReminderMinuteOfDay % 60));
    FTotalWorkEdit->setText(QString::fromStdString(fields.TotalWorkText));
    FActualWorkEdit->setText(QString::fromStdString(fields.ActualWorkText));
    FBillingEdit->setText(QString::fromStdString(fields.Billing));
    FMileageEdit->setText(QString::fromStdString(fields.Mileage));
    FCompaniesEdit->setText(QString::fromStdString(fields.Companies));
    FBodyMemo->setPlainText(QString::fromStdString(fields.Body));
    FFilling = false;
}

// Writes straight into the editor's own fields through the reference. Percent and effort values
// stay text here, with nothing parsed or checked, and an empty field is passed on as an empty
// string.
void TVelTaskDialog::ReadFields()
{
    TTaskDialogFields& fields = FEditor.Fields();
    fields.Subject = FSubjectEdit->text().toStdString();
    fields.StartDate = TaskDateOf(FStartDateEdit->date());
    fields.DueChecked = FDueCheck->isChecked();
    fields.DueDate = TaskDateOf(FDueDateEdit->date());
    fields.StatusIndex = FStatusCombo->currentIndex();
    fields.PriorityIndex = FPriorityCombo->currentIndex();
    fields.PercentText = FPercentEdit->text().toStdString();
    fields.ReminderChecked = FReminderCheck->isChecked();
    fields.ReminderDate = TaskDateOf(FReminderDateEdit->date());
    const QTime time = FReminderTimeEdit->time();
    // Reverse of the split in FillFields: 14:45 becomes 14 * 60 + 45 = 885. Seconds are dropped.
    fields.ReminderMinuteOfDay = time.hour() * 60 + time.minute();
    fields.TotalWorkText = FTotalWorkEdit->text().toStdString();
    fields.ActualWorkText = FActualWorkEdit->text().toStdString();
    fields.Billing = FBillingEdit->text().toStdString();
    fields.Mileage = FMileageEdit->text().toStdString();
    fields.Companies = FCompaniesEdit->text().toStdString();
    fields.Body = FBodyMemo->toPlainText().toStdString();
}

// Carries state from the editor to the window only. It changes no value of an input connected to
// the read handler, so it can be called from that handler without starting it again.
void TVelTaskDialog::ShowEditorState()
{
    const TTaskDialogControls controls = FEditor.Controls();
    const bool writable = !controls.ReadOnly;
    FRibbon->SetCaption(QString::fromStdString(FEditor.RibbonCaption()));
    // Text fields become read-only rather than disabled, so their content can still be selected
    // and copied. Check boxes and combo boxes have no such mode and are disabled below.
    for (QLineEdit* each : { FSubjectEdit, FPercentEdit, FTotalWorkEdit, FActualWorkEdit, FBillingEdit, FMileageEdit, FCompaniesEdit })
        each->setReadOnly(!writable);
    FBodyMemo->setReadOnly(!writable);
    for (QWidget* each : std::initializer_list<QWidget*> { FStartDateEdit, FDueCheck, FStatusCombo, FPriorityCombo,
             FReminderCheck, FAcceptAssignmentButton, FDeclineAssignmentButton })
        each->setEnabled(writable);
    // These three edits follow flags of their own and not writable, because they also depend on
    // whether a due date or a reminder is switched on.
    FDueDateEdit->setEnabled(controls.DueDateEnabled);
    FReminderDateEdit->setEnabled(controls.ReminderEditsEnabled);
    FReminderTimeEdit->setEnabled(controls.ReminderEditsEnabled);
    // The close button is left out on purpose of the read-only state: a task that cannot be
    // changed must still be closable. The recurrence button gets its final state right after the
    // loop, so that line has to stay behind it.
    for (const char* name : { "SaveButton", "CompleteButton", "AssignButton", "StatusReportButton", "RecurrenceButton",
             "CategoriesButton", "FollowUpButton", "PrivateButton" })
        if (velRibbon::TVelRibbonButton* each = Button(name))
            each->setEnabled(writable);
    // The series needs the recurrence dialog.
    Button("RecurrenceButton")->setEnabled(writable && static_cast<bool>(FEditor.FRunRecurrence));
    Button("AttachmentButton")->setEnabled(controls.AttachmentEnabled);
    Button("CategoriesButton")->SetChecked(controls.CategoriesOn);
    Button("FollowUpButton")->SetChecked(controls.FollowUpOn);
    Button("PrivateButton")->SetChecked(controls.PrivateOn);
    Button("RecurrenceButton")->SetChecked(controls.SeriesOn);

    FAssignmentRow->setVisible(controls.AssignmentVisible);
    FAssignmentValueLabel->setText(QString::fromStdString(controls.AssignmentText));
    FAcceptAssignmentButton->setVisible(controls.ResponseButtonsVisible);
    FDeclineAssignmentButton->setVisible(controls.ResponseButtonsVisible);
    FTrackingList->clear();
    for (const std::string& row : controls.TrackingRows)
        FTrackingList->addItem(QString::fromStdString(row));

    // clear() drops the selection, so the row is remembered and restored if it still exists. With
    // three attachments and row 1 selected, removing it leaves two and selects the one that moved
    // up; after removing row 2, 2 < 2 fails and nothing is selected.
    const int attachmentRow = FAttachmentsList->currentRow();
    FAttachmentsList->clear();
    for (const std::string& row : controls.AttachmentRows)
        FAttachmentsList->addItem(QString::fromStdString(row));
    if (attachmentRow >= 0 && attachmentRow < FAttachmentsList->count())
        FAttachmentsList->setCurrentRow(attachmentRow);
    FAttachmentRow->setVisible(controls.AttachmentsVisible);
    FRemoveAttachmentButton->setEnabled(controls.RemoveAttachmentEnabled);
    FStatusBar->SetLeftText(QString::fromStdString(FEditor.StatusText()));
}

// Common path of the commands without arguments. The fields are read first so that the command
// works on what the window shows, and the result is checked afterwards because any command may
// finish the task.
void TVelTaskDialog::Run(void (TVelTaskEditor::*ACommand)())
{
    ReadFields();
    (FEditor.*ACommand)();
    Finish();
}

// With any result other than tdrOk the window stays open with its input, for instance after a save
// that did not succeed.
void TVelTaskDialog::Finish()
{
    if (FEditor.Result() == tdrOk)
        accept();
}

void TVelTaskDialog::BeginNew(const Core::TEntityId& AAccountId)
{
    FEditor.BeginNew(AAccountId);
    // Reads back what the widgets made of the loaded values before the state is marked as
    // unchanged. A start date with a time of day returns as the bare day, and without this step
    // that difference could pass for a user's edit. The editor's load must have filled the widgets
    // by now.
    ReadFields();
    FEditor.MarkUnchanged();
}

void TVelTaskDialog::BeginEdit(const Domain::TMailTask& ATask)
{
    FEditor.BeginEdit(ATask);
    // Same order as in BeginNew. The notes show why: a body with CR LF line ends comes back from
    // the text field with LF only.
    ReadFields();
    FEditor.MarkUnchanged();
}

// Escape, the close button and closing the window itself all end here, since QDialog turns a close
// request into reject(). Returning without calling the base method keeps the window open.
void TVelTaskDialog::reject()
{
    // What the user typed is not thrown away without a word.
    ReadFields();
    switch (ItemCloseStep(FEditor.Modified(), AskSaveChanges)) {
    case icsStay: return;
    // Saving closes through accept() in Finish if it succeeds; if not, the return keeps the window
    // open and the input is not lost.
    case icsSave: Run(&TVelTaskEditor::Save); return;
    case icsClose: break;
    }
    FEditor.Cancel();
    QDialog::reject();
}

void TVelTaskDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    // Redrawn at each show because settings made after construction count too, such as
    // FRunRecurrence, on which the recurrence button depends.
    ShowEditorState();
    QDialog::showEvent(AEvent);
    FSubjectEdit->setFocus(Qt::OtherFocusReason);
}

void TVelTaskDialog::keyPressEvent(QKeyEvent* AEvent)
{
    // Enter in a single-line field does not save: a task is saved with its command.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) && AEvent->modifiers() == Qt::NoModifier) {
        // Stops the key before QDialog, which on Enter clicks its default button. Push buttons in
        // a dialog are auto-default, so that could be the one for accepting, declining or
        // removing. The notes field handles Enter itself while it is writable.
        AEvent->accept();
        return;
    }
    // Other keys keep their usual effect; Escape leads from here to the overridden reject().
    QDialog::keyPressEvent(AEvent);
}

}
