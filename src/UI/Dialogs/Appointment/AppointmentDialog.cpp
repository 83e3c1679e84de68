/*
 * Builds the appointment window and carries data between its widgets and TVelAppointmentEditor,
 * which holds the field values and decides what is enabled, visible and stored. Commands pass
 * through Run: CollectFields copies the widgets into the editor's fields, the command works on
 * those, and the editor's OnChanged leads to ShowEditorState, which writes the fields back to the
 * widgets. FFilling is set during that writing back, so the change signals it causes are ignored.
 * A save runs directly in the editor, or, when BackgroundWrite is set, in a worker job on a copy
 * of the appointment. While that job runs, Run drops commands and an attempt to close the window
 * cancels the save instead.
 */
#include "UI/Dialogs/Appointment/AppointmentDialog.h"

#include "Application/Appointments/AppointmentService.h"
#include "Application/ProviderClients.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Dialogs/Appointment/RecurrenceDialog.h"
#include "UI/Dialogs/Appointment/SchedulingTimeline.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/ItemWindowStyle.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Views/VelDateEdit.h"

#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QStandardItemModel>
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
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// Strings outside the widgets are taken as UTF-8, which is what fromStdString and toStdString
// convert from and to.
QString AppointmentQ(const std::string& AText) { return QString::fromStdString(AText); }
QString AppointmentLabelText(const char* AKey, const char* AGerman) { return LocalizedQText(AKey, AGerman); }

// Takes the calendar day and drops the time of day; AppointmentQTime takes the other half of the
// same value, and AppointmentCompose joins the two again.
QDate AppointmentQDate(Core::TDateTime AValue)
{
    const Core::TDateTimeParts p = AValue.Decode();
    return QDate(p.Year, p.Month, p.Day);
}

QTime AppointmentQTime(Core::TDateTime AValue)
{
    const Core::TDateTimeParts p = AValue.Decode();
    return QTime(p.Hour, p.Minute, p.Second);
}

// Joins a date widget and a time widget into one value with whole seconds. Anything finer than a
// second is not passed on.
Core::TDateTime AppointmentCompose(const QDate& ADate, const QTime& ATime)
{
    return Core::TDateTime::Encode(ADate.year(), ADate.month(), ADate.day(), ATime.hour(), ATime.minute(), ATime.second());
}

// Ribbon captions, label texts and their keys, in German.
struct TAppointmentDesignedText {
    // The object or ribbon name that the text belongs to. It is empty in the recurrence table,
    // where the position selects the entry.
    const char* Name;
    const char* Key;
    const char* German;
};

// The names must equal those given to ribbon.Page, ribbon.Group and the button helper in the
// constructor, because RefreshLocalization finds the ribbon element by this name. Renaming one
// side alone leaves the element without its text.
constexpr TAppointmentDesignedText AppointmentRibbonTexts[] = {
    { "AppointmentPage", "appointment.page.appointment", "Termin" },
    { "InsertPage", "appointment.page.insert", "Einfügen" },
    { "ActionsGroup", "appointment.group.actions", "Aktionen" },
    { "OptionsGroup", "appointment.group.options", "Optionen" },
    { "AppointmentTagsGroup", "appointment.group.categories", "Kategorien" },
    { "InsertGroup", "appointment.group.insert", "Einfügen" },
    { "SaveButton", "appointment.command.save", "Speichern & schließen" },
    { "CancelButton", "appointment.command.close", "Schließen" },
    { "RecurrenceButton", "appointment.command.recurrence", "Serientyp" },
    { "ReminderButton", "appointment.command.reminder", "Erinnerung" },
    { "InviteAttendeesButton", "appointment.command.invite", "Teilnehmer einladen" },
    { "SchedulingAssistantButton", "appointment.command.scheduling", "Terminplanung" },
    { "FindRoomButton", "appointment.command.findRoom", "Raum suchen" },
    { "CategoriesButton", "appointment.command.categories", "Kategorisieren" },
    { "PrivateButton", "appointment.command.private", "Privat" },
    { "HighPriorityButton", "appointment.command.highPriority", "Wichtigkeit: hoch" },
    { "LowPriorityButton", "appointment.command.lowPriority", "Wichtigkeit: niedrig" },
    { "AttachmentButton", "appointment.command.attach", "Datei anfügen" },
};

// Matched against the object names of the labels in FLabels. A label whose name has no entry here
// is given no text.
constexpr TAppointmentDesignedText AppointmentLabels[] = {
    { "SubjectLabel", "appointment.label.subject", "Titel" },
    { "RequiredAttendeesLabel", "appointment.label.required", "Erforderlich" },
    { "OptionalAttendeesLabel", "appointment.label.optional", "Optional" },
    { "ResourceAttendeesLabel", "appointment.label.resources", "Ressourcen" },
    { "StartLabel", "appointment.label.start", "Beginn" },
    { "EndLabel", "appointment.label.end", "Ende" },
    { "ShowAsLabel", "appointment.label.showAs", "Anzeigen als" },
    { "LocationLabel", "appointment.label.location", "Ort" },
    { "OrganizerLabel", "appointment.label.organizer", "Organisator" },
    { "ReminderLabel", "appointment.label.reminder", "Erinnerung" },
    { "RecurrenceLabel", "appointment.label.recurrence", "Serie" },
    { "CalendarLabel", "appointment.label.calendar", "Kalender" },
    { "AttachmentLabel", "appointment.label.attachments", "Anlagen" },
    { "SchedulingLabel", "appointment.label.scheduling", "Terminplanung und Raum" },
};

// The position is the recurrence index used by FRecurrenceCombo and by RecurrenceIndex: index 2 is
// "Wöchentlich", for example. The constructor adds seven empty items and RefreshLocalization fills
// seven texts, so a new entry means changing both loops as well.
constexpr TAppointmentDesignedText AppointmentRecurrenceItems[] = {
    { "", "appointment.recurrence.none", "Keine Wiederholung" },
    { "", "appointment.recurrence.daily", "Täglich" },
    { "", "appointment.recurrence.weekly", "Wöchentlich" },
    { "", "appointment.recurrence.monthly", "Monatlich" },
    { "", "appointment.recurrence.yearly", "Jährlich" },
    { "", "appointment.recurrence.relativeMonthly", "Monatlich (Wochentag)" },
    { "", "appointment.recurrence.relativeYearly", "Jährlich (Wochentag)" },
};

}

// The order of construction matters: the editor's hooks first, then the ribbon, the content and
// the signal connections. OnChanged comes near the end because ShowEditorState uses nearly all the
// widgets without testing them for null.
TVelAppointmentDialog::TVelAppointmentDialog(QWidget* AParent)
    : QDialog(AParent, Qt::Window | Qt::FramelessWindowHint)
    , FEditor(std::make_unique<TVelAppointmentEditor>())
{
    setObjectName(QStringLiteral("VelAppointmentDialog"));
    SetDesignClassName(this, "TVelAppointmentDialog");
    setModal(true);
    resize(1120, 820);
    setMinimumSize(760, 560);
    // The editor asks and reports through these hooks instead of opening windows itself. Confirm
    // belongs to the dialog and is used by reject.
    FEditor->FPromptError = PromptError;
    Confirm = PromptConfirm;
    FEditor->FPromptText = [](const std::string& ATitle, const std::string& APrompt, std::string& AValue) {
        return PromptText(ATitle, APrompt, AValue, false);
    };
    // When the shared recurrence dialog is not available, the result is false, the same value the
    // editor gets when Execute returns false.
    FEditor->FRunRecurrence = [](Domain::TAppointment& AAppointment) {
        auto* recurrence = SharedDialogAs<TVelRecurrenceDialog>("TVelRecurrenceDialog");
        return recurrence != nullptr && recurrence->Execute(AAppointment);
    };
    // Reads the dialog's own OnMeetingInvitation at the time of the call, so that a handler may be
    // set after construction and is no longer called once Unbind has cleared it.
    FEditor->OnMeetingInvitation = [this](const Domain::TAppointment& AAppointment) {
        if (OnMeetingInvitation)
            OnMeetingInvitation(AAppointment);
    };

    const TVelItemWindowFrame itemFrame = BuildItemWindowFrame(this, 0xFF202020);
    FWindowLayout = itemFrame.Layout;
    QVBoxLayout* root = itemFrame.Column;
    FRibbon = itemFrame.Ribbon;
    // The builder works on the dialog's three lists, in which Button and RefreshLocalization later
    // find the ribbon elements by name.
    TVelItemRibbonBuilder ribbon(FRibbon, FPages, FGroups, FRibbonButtons);
    auto button = [&](velRibbon::TVelRibbonGroup* AGroup, const char* AName, const char* AGlyph, bool ALarge,
                      std::function<void()> AClick) {
        // Wrapping the click in Run gives a ribbon command the current field values and holds it
        // back while a save is running. AClick is captured by value because the helper's parameter
        // is gone by the time of the click.
        velRibbon::TVelRibbonButton* result
            = ribbon.Button(AGroup, AName, AGlyph, ALarge, [this, AClick] { Run(AClick); });
        // Reachable with Tab; Space or Enter runs it.
        result->setFocusPolicy(Qt::TabFocus);
        // Key presses go to eventFilter below, which turns Space and Enter into a click.
        result->installEventFilter(this);
        return result;
    };
    velRibbon::TVelRibbonPage* appointmentPage = ribbon.Page("AppointmentPage", 0);
    velRibbon::TVelRibbonPage* insertPage = ribbon.Page("InsertPage", 1);
    velRibbon::TVelRibbonGroup* actions = ribbon.Group(appointmentPage, "ActionsGroup");
    velRibbon::TVelRibbonGroup* options = ribbon.Group(appointmentPage, "OptionsGroup");
    velRibbon::TVelRibbonGroup* tags = ribbon.Group(appointmentPage, "AppointmentTagsGroup");
    velRibbon::TVelRibbonGroup* insert = ribbon.Group(insertPage, "InsertGroup");
    const auto save = [this] { SaveAndClose(); };
    button(actions, "SaveButton", "document_save_thin", true, save);
    // While a save runs, the close command cancels it (not through Run, which holds every
    // other command back meanwhile); the window stays open.
    button(actions, "CancelButton", "dismiss_thin", true, [this] { reject(); })->OnClick
        = [this](velRibbon::TVelRibbonButton*) {
              if (SaveRunning())
                  CancelSave();
              else
                  Run([this] { reject(); });
          };
    button(options, "RecurrenceButton", "calendar_arrow_repeat_all_thin", true, [this] { FEditor->RecurrenceCommand(); });
    button(options, "ReminderButton", "alert_snooze", true, [this] { FEditor->ReminderCommand(); });
    button(options, "InviteAttendeesButton", "calendar_people_thin", true, [this] { FEditor->InviteAttendees(); });
    button(options, "SchedulingAssistantButton", "calendar_clock_thin", true, [this] { FEditor->SchedulingAssistant(); });
    button(options, "FindRoomButton", "conference_room", true, [this] { FEditor->FindRoom(); });
    button(tags, "CategoriesButton", "tag_thin", false, [this] { FEditor->CategoriesCommand(); });
    button(tags, "PrivateButton", "lock_closed", false, [this] { FEditor->PrivateCommand(); });
    button(tags, "HighPriorityButton", "arrow_up_exclamation", false, [this] { FEditor->HighPriorityCommand(); });
    button(tags, "LowPriorityButton", "arrow_down_exclamation", false, [this] { FEditor->LowPriorityCommand(); });
    button(insert, "AttachmentButton", "mail_attach_thin", true, [this] {
        std::vector<std::string> files;
        // ChooseFiles replaces the system's file dialog when it is set. A cancelled choice gives
        // an empty list, which is still handed to AddFiles.
        if (ChooseFiles) {
            files = ChooseFiles();
        } else {
            for (const QString& file : QFileDialog::getOpenFileNames(this))
                files.push_back(file.toStdString());
        }
        FEditor->AddFiles(files);
    });
    for (velRibbon::TVelRibbonPage* each : FPages)
        each->setVisible(true);
    // This first call reaches the ribbon captions and then stops, because FLabels is still empty
    // and FSubjectEdit is still null. It gives the ribbon its texts before PlaceItemRibbon runs.
    RefreshLocalization();
    PlaceItemRibbon(itemFrame);
    auto* divider = new QWidget(FWindowLayout);
    divider->setObjectName(QStringLiteral("RibbonContentDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#D0D0D0"));
    root->addWidget(divider);

    // The content scrolls when the window is smaller than it (a small screen with the
    // scheduling panel open) rather than its rows being laid over each other.
    auto* scroller = new QScrollArea(FWindowLayout);
    scroller->setObjectName(QStringLiteral("ContentScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    // Lets the content grow with the window. Without this the panel would keep its own size, and
    // the stretch given to the notes field at the end would have no effect.
    scroller->setWidgetResizable(true);
    auto* content = new QWidget(scroller);
    content->setObjectName(QStringLiteral("ContentPanel"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(14, 10, 14, 6);
    contentLayout->setSpacing(8);
    scroller->setWidget(content);
    root->addWidget(scroller, 1);
    // Creates a label without text and records it in FLabels, where RefreshLocalization looks up
    // its text by object name. AName therefore needs an entry in AppointmentLabels. ABuddy is the
    // widget the label stands for, or null when there is none to focus.
    auto label = [this](QWidget* AParent, const char* AName, QWidget* ABuddy) {
        auto* result = new QLabel(AParent);
        result->setObjectName(QString::fromLatin1(AName));
        if (ABuddy != nullptr)
            result->setBuddy(ABuddy);
        FLabels.push_back(result);
        return result;
    };
    auto lineEdit = [](QWidget* AParent, const char* AName) {
        auto* result = new QLineEdit(AParent);
        result->setObjectName(QString::fromLatin1(AName));
        return result;
    };

    // The field panel: the save tile and the fields.
    FFieldPanel = new QWidget(content);
    FFieldPanel->setObjectName(QStringLiteral("FieldPanel"));
    auto* fieldLayout = new QHBoxLayout(FFieldPanel);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(14);
    FSaveSurface = new QToolButton(FFieldPanel);
    FSaveSurface->setObjectName(QStringLiteral("SaveSurface"));
    FSaveSurface->setFixedSize(76, 76);
    FSaveSurface->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tile uses the same save function as the ribbon's save button and also goes through Run,
    // so both behave alike.
    connect(FSaveSurface, &QToolButton::clicked, this, [this, save] { Run(save); });
    fieldLayout->addWidget(FSaveSurface, 0, Qt::AlignTop);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    fieldLayout->addLayout(grid, 1);
    FSubjectEdit = lineEdit(FFieldPanel, "SubjectEdit");
    grid->addWidget(label(FFieldPanel, "SubjectLabel", FSubjectEdit), 0, 0);
    grid->addWidget(FSubjectEdit, 0, 1, 1, 4);
    FRequiredEdit = lineEdit(FFieldPanel, "RequiredAttendeesEdit");
    FOptionalEdit = lineEdit(FFieldPanel, "OptionalAttendeesEdit");
    FResourceEdit = lineEdit(FFieldPanel, "ResourceAttendeesEdit");
    const std::pair<QLineEdit*, const char*> attendeeRows[] = { { FRequiredEdit, "RequiredAttendeesLabel" },
        { FOptionalEdit, "OptionalAttendeesLabel" }, { FResourceEdit, "ResourceAttendeesLabel" } };
    // Row 0 holds the subject, and the loop fills rows 1 to 3 with the attendees. Counting on from
    // there, the start is in row 4, the end in 5, the date error in 6, the location in 7 and the
    // organizer in 8.
    int row = 1;
    for (const auto& [edit, name] : attendeeRows) {
        QLabel* rowLabel = label(FFieldPanel, name, edit);
        grid->addWidget(rowLabel, row, 0);
        grid->addWidget(edit, row, 1, 1, 4);
        // Label and edit are both recorded, so ShowEditorState can hide whole rows when the item
        // is not a meeting.
        FMeetingRows.push_back(rowLabel);
        FMeetingRows.push_back(edit);
        ++row;
    }
    FDateEdit = new TVelDateEdit(FFieldPanel);
    FDateEdit->setObjectName(QStringLiteral("DateEdit"));
    FDateEdit->setCalendarPopup(true);
    FDateEdit->setDisplayFormat(InterfaceQtDateFormat());
    FStartTimeEdit = new QTimeEdit(FFieldPanel);
    FStartTimeEdit->setObjectName(QStringLiteral("StartTimeEdit"));
    FStartTimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    FAllDayCheck = new QCheckBox(FFieldPanel);
    FAllDayCheck->setObjectName(QStringLiteral("AllDayCheck"));
    grid->addWidget(label(FFieldPanel, "StartLabel", FDateEdit), row, 0);
    grid->addWidget(FDateEdit, row, 1);
    grid->addWidget(FStartTimeEdit, row, 2);
    grid->addWidget(FAllDayCheck, row, 3, 1, 2);
    ++row;
    FEndDateEdit = new TVelDateEdit(FFieldPanel);
    FEndDateEdit->setObjectName(QStringLiteral("EndDateEdit"));
    FEndDateEdit->setCalendarPopup(true);
    FEndDateEdit->setDisplayFormat(InterfaceQtDateFormat());
    FEndTimeEdit = new QTimeEdit(FFieldPanel);
    FEndTimeEdit->setObjectName(QStringLiteral("EndTimeEdit"));
    FEndTimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    FShowAsCombo = new QComboBox(FFieldPanel);
    FShowAsCombo->setObjectName(QStringLiteral("ShowAsCombo"));
    grid->addWidget(label(FFieldPanel, "EndLabel", FEndDateEdit), row, 0);
    grid->addWidget(FEndDateEdit, row, 1);
    grid->addWidget(FEndTimeEdit, row, 2);
    grid->addWidget(label(FFieldPanel, "ShowAsLabel", FShowAsCombo), row, 3);
    grid->addWidget(FShowAsCombo, row, 4);
    ++row;
    // Below the two date rows: a typed date that could not be read, until one is taken.
    FDateErrorLabel = new QLabel(FFieldPanel);
    FDateErrorLabel->setObjectName(QStringLiteral("DateErrorLabel"));
    FDateErrorLabel->setStyleSheet(QStringLiteral("color: #A4262C;"));
    FDateErrorLabel->hide();
    grid->addWidget(FDateErrorLabel, row, 1, 1, 4);
    ++row;
    // Both date edits report to the one label. A text that is not empty is shown as unreadable; an
    // empty text clears the label and hides it.
    for (TVelDateEdit* edit : { FDateEdit, FEndDateEdit })
        edit->OnUnreadableDate = [this](const QString& AText) {
            FDateErrorLabel->setText(AText.isEmpty() ? QString()
                                                     : QString::fromStdString(LocalizedFormat("appointment.date.unreadable",
                                                           "Das Datum „%s“ kann nicht gelesen werden.", { AText.toStdString() })));
            FDateErrorLabel->setVisible(!AText.isEmpty());
        };
    FLocationEdit = lineEdit(FFieldPanel, "LocationEdit");
    grid->addWidget(label(FFieldPanel, "LocationLabel", FLocationEdit), row, 0);
    grid->addWidget(FLocationEdit, row, 1, 1, 4);
    ++row;
    FOrganizerValue = new QLabel(FFieldPanel);
    FOrganizerValue->setObjectName(QStringLiteral("OrganizerValue"));
    // Lets the user select and copy the organizer with mouse or keyboard, although the value
    // cannot be edited.
    FOrganizerValue->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QLabel* organizerLabel = label(FFieldPanel, "OrganizerLabel", nullptr);
    grid->addWidget(organizerLabel, row, 0);
    grid->addWidget(FOrganizerValue, row, 1, 1, 4);
    // Kept apart from FMeetingRows because the editor decides about this row with
    // OrganizerVisible, not with MeetingMode.
    FOrganizerRow = { organizerLabel, FOrganizerValue };
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(4, 1);
    contentLayout->addWidget(FFieldPanel);

    // The options row.
    FOptionsRow = new QWidget(content);
    FOptionsRow->setObjectName(QStringLiteral("OptionsRow"));
    auto* optionsLayout = new QHBoxLayout(FOptionsRow);
    // The left margin is the save tile's width plus the spacing beside it, 76 + 14 = 90, so this
    // row starts where the field grid starts. The attachment row uses the same number; change the
    // three together.
    optionsLayout->setContentsMargins(90, 0, 0, 0);
    FReminderCombo = new QComboBox(FOptionsRow);
    FReminderCombo->setObjectName(QStringLiteral("ReminderCombo"));
    FRecurrenceCombo = new QComboBox(FOptionsRow);
    FRecurrenceCombo->setObjectName(QStringLiteral("RecurrenceCombo"));
    // Seven empty items, so that an index can be selected at once; RefreshLocalization sets their
    // texts. Unlike the other combo boxes, this one is not refilled by ShowEditorState.
    for (int i = 0; i < 7; ++i)
        FRecurrenceCombo->addItem(QString());
    FCalendarCombo = new QComboBox(FOptionsRow);
    FCalendarCombo->setObjectName(QStringLiteral("CalendarCombo"));
    FCalendarCombo->setMinimumWidth(170);
    optionsLayout->addWidget(label(FOptionsRow, "ReminderLabel", FReminderCombo));
    optionsLayout->addWidget(FReminderCombo);
    optionsLayout->addSpacing(12);
    optionsLayout->addWidget(label(FOptionsRow, "RecurrenceLabel", FRecurrenceCombo));
    optionsLayout->addWidget(FRecurrenceCombo);
    optionsLayout->addSpacing(12);
    optionsLayout->addWidget(label(FOptionsRow, "CalendarLabel", FCalendarCombo));
    optionsLayout->addWidget(FCalendarCombo);
    optionsLayout->addStretch(1);
    contentLayout->addWidget(FOptionsRow);

    // The attachment row.
    FAttachmentRow = new QWidget(content);
    FAttachmentRow->setObjectName(QStringLiteral("AttachmentRow"));
    auto* attachmentLayout = new QHBoxLayout(FAttachmentRow);
    attachmentLayout->setContentsMargins(90, 0, 0, 0);
    FAttachmentsList = new QListWidget(FAttachmentRow);
    FAttachmentsList->setObjectName(QStringLiteral("AttachmentsList"));
    FAttachmentsList->setFixedHeight(56);
    FRemoveAttachmentButton = new QPushButton(FAttachmentRow);
    FRemoveAttachmentButton->setObjectName(QStringLiteral("RemoveAttachmentButton"));
    attachmentLayout->addWidget(label(FAttachmentRow, "AttachmentLabel", FAttachmentsList));
    attachmentLayout->addWidget(FAttachmentsList, 1);
    attachmentLayout->addWidget(FRemoveAttachmentButton, 0, Qt::AlignTop);
    // Hidden until ShowEditorState finds at least one attachment.
    FAttachmentRow->hide();
    contentLayout->addWidget(FAttachmentRow);
    // The row is read when the command runs, not when the connection is made. The editor receives
    // -1 if no row is current.
    connect(FRemoveAttachmentButton, &QPushButton::clicked, this,
        [this] { Run([this] { FEditor->RemoveAttachment(FAttachmentsList->currentRow()); }); });

    // The scheduling panel, at the places of its design.
    FSchedulingPanel = new QWidget(content);
    FSchedulingPanel->setObjectName(QStringLiteral("SchedulingPanel"));
    // The children below have fixed positions and no layout, so this height has to hold the lowest
    // of them: the tracking button ends at 305 + 32 = 337.
    FSchedulingPanel->setFixedHeight(350);
    FSchedulingPanel->setAttribute(Qt::WA_StyledBackground, true);
    FSchedulingPanel->setStyleSheet(QStringLiteral("#SchedulingPanel{background:palette(alternate-base);border:1px solid palette(mid)}"));
    QLabel* schedulingLabel = label(FSchedulingPanel, "SchedulingLabel", nullptr);
    schedulingLabel->setGeometry(100, 8, 220, 24);
    QFont headerFont = schedulingLabel->font();
    headerFont.setBold(true);
    schedulingLabel->setFont(headerFont);
    FRoomCombo = new QComboBox(FSchedulingPanel);
    FRoomCombo->setObjectName(QStringLiteral("RoomCombo"));
    FRoomCombo->setGeometry(330, 7, 300, 26);
    FAllowNewTimeProposalCheck = new QCheckBox(FSchedulingPanel);
    FAllowNewTimeProposalCheck->setObjectName(QStringLiteral("AllowNewTimeProposalCheck"));
    FAllowNewTimeProposalCheck->setGeometry(650, 8, 230, 24);
    FOnlineMeetingCheck = new QCheckBox(FSchedulingPanel);
    FOnlineMeetingCheck->setObjectName(QStringLiteral("OnlineMeetingCheck"));
    FOnlineMeetingCheck->setGeometry(890, 8, 180, 24);
    FTimeline = new TVelSchedulingTimeline(FSchedulingPanel);
    FTimeline->setGeometry(100, 42, 588, 145);
    FAvailabilityMemo = new QPlainTextEdit(FSchedulingPanel);
    FAvailabilityMemo->setObjectName(QStringLiteral("AvailabilityMemo"));
    FAvailabilityMemo->setReadOnly(true);
    FAvailabilityMemo->setGeometry(100, 194, 290, 145);
    // The memo lies at the same left and top position as the suggestion list, so the two must not
    // be visible together.
    FAvailabilityMemo->hide();
    FSuggestedTimesList = new QListWidget(FSchedulingPanel);
    FSuggestedTimesList->setObjectName(QStringLiteral("SuggestedTimesList"));
    FSuggestedTimesList->setGeometry(100, 194, 290, 104);
    FUseSuggestionButton = new QPushButton(FSchedulingPanel);
    FUseSuggestionButton->setObjectName(QStringLiteral("UseSuggestionButton"));
    // The button ends at 266 + 32 = 298, level with the suggestion list (194 + 104) and the
    // tracking list (42 + 256). Moving one of them breaks the common lower edge.
    FUseSuggestionButton->setGeometry(414, 266, 290, 32);
    FTrackingList = new QListWidget(FSchedulingPanel);
    FTrackingList->setObjectName(QStringLiteral("TrackingList"));
    FTrackingList->setGeometry(712, 42, 312, 256);
    FRefreshTrackingButton = new QPushButton(FSchedulingPanel);
    FRefreshTrackingButton->setObjectName(QStringLiteral("RefreshTrackingButton"));
    FRefreshTrackingButton->setGeometry(712, 305, 312, 32);
    FSchedulingPanel->hide();
    contentLayout->addWidget(FSchedulingPanel);
    // The activated signal comes from a choice by the user, not from setCurrentIndex.
    // ShowEditorState can therefore refill the list and select a room without calling RoomChosen
    // again. The calendar list relies on the same behaviour.
    connect(FRoomCombo, &QComboBox::activated, this, [this](int AIndex) { Run([this, AIndex] { FEditor->RoomChosen(AIndex); }); });
    connect(FUseSuggestionButton, &QPushButton::clicked, this,
        [this] { Run([this] { FEditor->UseSuggestion(FSuggestedTimesList->currentRow()); }); });
    connect(FSuggestedTimesList, &QListWidget::itemDoubleClicked, this,
        [this] { Run([this] { FEditor->UseSuggestion(FSuggestedTimesList->currentRow()); }); });
    connect(FRefreshTrackingButton, &QPushButton::clicked, this, [this] { Run([this] { FEditor->RefreshTracking(); }); });
    // Run collects the fields first and then passes on the timeline's range, so what the editor
    // makes of the new range is not overwritten by the older values in the date and time widgets.
    FTimeline->OnSelectionChanged = [this] {
        Run([this] { FEditor->TimelineSelectionChanged(FTimeline->SelectedStartUtc(), FTimeline->SelectedEndUtc()); });
    };

    FBodyMemo = new QPlainTextEdit(content);
    FBodyMemo->setObjectName(QStringLiteral("BodyMemo"));
    // Tab moves on to the next widget instead of inserting a tab character into the notes.
    FBodyMemo->setTabChangesFocus(true);
    FBodyMemo->setMinimumHeight(90);
    QFont bodyFont = FBodyMemo->font();
    // Integer arithmetic from left to right: 15 * 4 = 60, then 60 / 3 = 20 pixels. Written as 15 *
    // (4 / 3) it would give 15, because 4 / 3 is 1.
    bodyFont.setPixelSize(15 * 4 / 3);
    FBodyMemo->setFont(bodyFont);
    contentLayout->addWidget(FBodyMemo, 1);

    FStatusBar = AddItemStatusBar(itemFrame);
    StyleItemWindow(this, FWindowLayout, FRibbon, FStatusBar, 0xFFF3F3F3);

    connect(FCalendarCombo, &QComboBox::activated, this, [this] { Run([this] { FEditor->CalendarChanged(); }); });
    // A new start takes the end along (the length stays), as the user moves the item.
    const auto startChanged = [this] {
        // ShowEditorState sets the date and the time one after the other, and both signals arrive
        // here. Those are not moves by the user and must not reach StartChanged.
        if (FFilling)
            return;
        // Has to be read before CollectFields, which overwrites it with the new start. When the
        // user changes 09:00 to 10:30, previous is 09:00 while the fields already hold 10:30, and
        // StartChanged needs both to move the end.
        const Core::TDateTime previous = FEditor->Fields().StartLocal;
        CollectFields();
        FEditor->StartChanged(previous);
    };
    connect(FDateEdit, &QDateEdit::dateChanged, this, startChanged);
    connect(FStartTimeEdit, &QTimeEdit::timeChanged, this, startChanged);
    // Set after the widgets exist, because a notification during construction would make
    // ShowEditorState use null pointers. The destructor clears it again.
    FEditor->OnChanged = [this] { ShowEditorState(); };
    // The window's title follows the title as it is typed; the edit itself is left alone.
    connect(FSubjectEdit, &QLineEdit::textEdited, this, [this](const QString& AText) {
        if (FFilling)
            return;
        // Copies the one field and updates the two captions. Going through ShowEditorState would
        // call setText on the edit being typed in, which moves the cursor to the end.
        FEditor->Fields().Subject = AText.toStdString();
        FEditor->SubjectEdited();
        const QString caption = AppointmentQ(FEditor->RibbonCaption());
        FRibbon->SetCaption(caption);
        setWindowTitle(caption);
    });
    RegisterForm(this);
    // The second call passes the check on FSubjectEdit and so reaches the labels, placeholders and
    // field texts that did not exist the first time.
    RefreshLocalization();
    ShowEditorState();
}

// Returns the write that the save job runs. It captures just the file name and opens its own
// context inside the call, so the worker thread uses its own services, not those bound to the
// dialog. The context ends with the call.
TAppointmentBackgroundWrite ProfileAppointmentWrite(const std::string& ADatabaseFile)
{
    return [ADatabaseFile](Domain::TAppointment& AItem, TAppointmentWriteOutcome& AOutcome,
               const std::shared_ptr<Application::TDavWriteCancellation>& ACancellation) {
        Infrastructure::TVelmoraContext context(ADatabaseFile, false, Infrastructure::vwpInteractive, nullptr);
        // Set before the save starts, so that a cancel request can reach the write while it is in
        // progress.
        context.FAppointmentService->SetCancellation(ACancellation);
        try {
            context.FAppointmentService->SaveAppointment(AItem);
        } catch (const Core::EAbort&) {
            // Both values must be copied now, because the service goes away with the context when
            // the exception leaves this function. The exception is passed on so that the caller
            // can mark the outcome as cancelled.
            AOutcome.UncertainResourceUrl = context.FAppointmentService->LastUncertainResourceUrl();
            AOutcome.UncertainRestore = context.FAppointmentService->LastUncertainRestore();
            throw;
        }
        // Reached when SaveAppointment returned normally. After an exception Stored is not set
        // here.
        AOutcome.Stored = true;
        AOutcome.InvitationSent = context.FAppointmentService->LastSaveSentMeetingInvitation();
    };
}

TVelAppointmentDialog::~TVelAppointmentDialog()
{
    // A running write ends first (cancelled); its completion is not run any more.
    if (FSaveJob) {
        // The order matters: ask the write to stop, wait until the worker has ended, then drop the
        // completion it may have queued. That completion holds a pointer to this dialog and would
        // otherwise run after the dialog is gone.
        if (FSaveCancellation)
            FSaveCancellation->Cancel();
        FSaveJob->Wait();
        FSaveJob->DropQueuedCalls();
        FSaveJob.reset();
    }
    // Cleared before Unbind, so that a change reported while unbinding does not reach
    // ShowEditorState in a window that is being destroyed.
    FEditor->OnChanged = nullptr;
    FEditor->Unbind();
}

// Takes the appointment from the editor, writes it in a worker job and gives the result back to
// the editor on completion. The window closes if FinishSave returns true; otherwise it stays open
// and shows the editor's state. Nothing starts while a job exists or when BeginSave returns no
// item.
void TVelAppointmentDialog::StartBackgroundSave()
{
    if (FSaveJob)
        return;
    std::optional<Domain::TAppointment> item = FEditor->BeginSave();
    if (!item)
        return;
    // The item and the result of one write. The work function and the completion share it, so it
    // lives as long as either needs it, independent of the dialog's own fields.
    struct TWrite {
        Domain::TAppointment Item;
        TAppointmentWriteOutcome Outcome;
    };
    auto write = std::make_shared<TWrite>();
    write->Item = *item;
    // Shared between the dialog, which cancels through it, and the worker, which receives it. The
    // dialog may release its own pointer without taking the object away from the write.
    auto cancellation = std::make_shared<Application::TDavWriteCancellation>();
    FSaveCancellation = cancellation;
    // A copy for the job: Unbind clears BackgroundWrite, and the worker must not read a member
    // that the dialog can change meanwhile.
    const TAppointmentBackgroundWrite writer = BackgroundWrite;
    FSaveJob = std::make_unique<TVelWorkerJob>(
        this,
        [writer, write, cancellation](TVelWorkerJob&) {
            // Standard exceptions and aborts are turned into an outcome here, because the
            // completion learns about the failure from that outcome alone. Handlers are tried from
            // top to bottom, so the specific ones must stay above std::exception.
            try {
                writer(write->Item, write->Outcome, cancellation);
            } catch (const Application::EDavResourceConflict& AError) {
                // Starts from an empty outcome, so that nothing the writer had already noted, such
                // as Stored, is left beside the conflict.
                write->Outcome = {};
                write->Outcome.Conflict = true;
                write->Outcome.Error = AError.what();
            } catch (const Core::EAbort&) {
                // These two values have to survive the reset of the outcome. They tell the editor
                // what a cancelled write may have left on the server, so they are copied out first
                // and put back afterwards.
                const std::string uncertain = write->Outcome.UncertainResourceUrl;
                const std::string restore = write->Outcome.UncertainRestore;
                write->Outcome = {};
                write->Outcome.Cancelled = true;
                write->Outcome.UncertainResourceUrl = uncertain;
                write->Outcome.UncertainRestore = restore;
            } catch (const std::exception& AError) {
                write->Outcome = {};
                write->Outcome.Error = AError.what();
            }
        },
        [this, write](TVelWorkerJob* AJob) {
            // A completion that belongs to a job other than the current one is ignored.
            if (FSaveJob.get() != AJob)
                return;
            // The worker has to be finished before its job object is destroyed. Job and
            // cancellation are both released before FinishSave, so ShowEditorState or accept
            // already runs without a job.
            FSaveJob->Wait();
            FSaveJob.reset();
            FSaveCancellation.reset();
            if (FEditor->FinishSave(write->Item, write->Outcome))
                accept();
            else
                ShowEditorState();
        });
    FSaveJob->Start();
    // Called after the start so that the window shows the saving state: while the editor reports
    // Saving, the fields are locked and the close button offers to cancel.
    ShowEditorState();
}

// Asks the write to stop and returns at once. The job ends by itself, and its completion then
// updates the window. Without a running save this does nothing.
void TVelAppointmentDialog::CancelSave()
{
    if (FSaveCancellation)
        FSaveCancellation->Cancel();
}

void TVelAppointmentDialog::reject()
{
    // Escape and the window's close while a save runs cancel the save; the window stays.
    if (SaveRunning()) {
        CancelSave();
        return;
    }
    // Changes the server refused are nowhere stored: they go only when the user says so.
    if (FEditor->UnsavedConflict() && Confirm && !Confirm(LocalizedText("appointment.conflict.closeTitle", "Termin schließen"),
            LocalizedText("appointment.conflict.closeQuestion",
                "Ihre Änderungen wurden nicht gespeichert. Das Fenster trotzdem schließen und die Änderungen verwerfen?")))
        return;
    // After a conflict the user has already agreed to discard the changes, so the question about
    // saving is left out.
    if (!FEditor->UnsavedConflict()) {
        // What the user typed is not thrown away without a word.
        CollectFields();
        // CollectFields must come before this, since Modified judges the editor's fields and not
        // the text in the widgets.
        switch (ItemCloseStep(FEditor->Modified(), AskSaveChanges)) {
        case icsStay: return;
        // Returns without closing here: SaveAndClose accepts the dialog itself after a successful
        // write. A failed save leaves the window open with the user's text.
        case icsSave: SaveAndClose(); return;
        case icsClose: break;
        }
    }
    // Closed without saving: what a cancelled save may have made goes from the server.
    FEditor->DiscardUncertainWrite();
    // Calls the base class directly, which hides the window and sets the result. An unqualified
    // call would enter this method again.
    QDialog::reject();
}

void TVelAppointmentDialog::SaveAndClose()
{
    // Without a background writer the editor saves during this call, and the window stays open if
    // Save returns false.
    if (!BackgroundWrite) {
        if (FEditor->Save())
            accept();
        return;
    }
    // The window closes when the write succeeded; a failed or cancelled one keeps it open.
    StartBackgroundSave();
}

velRibbon::TVelRibbonButton* TVelAppointmentDialog::Button(const char* AName) const
{
    return FindItemRibbonButton(FRibbonButtons, AName);
}

// Presses a ribbon button by name under the same conditions as the keyboard: an unknown, disabled
// or unconnected button does nothing. The Ctrl+S shortcut uses this, so it follows the enabled
// state of the save button.
void TVelAppointmentDialog::ClickButton(const char* AName)
{
    velRibbon::TVelRibbonButton* button = Button(AName);
    if (button != nullptr && button->isEnabled() && button->OnClick)
        button->OnClick(button);
}

QString TVelAppointmentDialog::RibbonCaption() const { return FRibbon->Caption(); }

void TVelAppointmentDialog::Bind(std::shared_ptr<Application::ICalendarRepository> ARepository,
    Application::TAppointmentService* AService, std::shared_ptr<Application::IAccountRepository> AAccounts,
    Application::TOutlookFeatureService* AOutlookService, std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository)
{
    FEditor->Bind(std::move(ARepository), AService, std::move(AAccounts), AOutlookService, std::move(AOutlookRepository));
}

// Also removes the two callbacks that belong to one binding, so both must be set again after the
// next Bind. Until then SaveAndClose takes the direct way through the editor. A job already
// running keeps its own copy of the writer.
void TVelAppointmentDialog::Unbind()
{
    FEditor->Unbind();
    OnMeetingInvitation = nullptr;
    BackgroundWrite = nullptr;
}

void TVelAppointmentDialog::BeginNew(Core::TDateTime ADate, const Core::TEntityId& ACalendarId)
{
    FEditor->BeginNew(ADate, ACalendarId);
    // Comes after the editor has filled its fields, so the new item counts as unchanged until the
    // user edits it. BeginMeeting and BeginEdit follow the same order.
    MarkShownUnchanged();
    // Clears the result of an earlier run, since the same dialog object can be shown again; 0 is
    // the value of QDialog::Rejected.
    setResult(0);
}

void TVelAppointmentDialog::BeginMeeting(Core::TDateTime ADate, const std::string& ARequiredAttendees, const Core::TEntityId& ACalendarId)
{
    FEditor->BeginMeeting(ADate, ARequiredAttendees, ACalendarId);
    MarkShownUnchanged();
    setResult(0);
}

void TVelAppointmentDialog::BeginEdit(const Domain::TAppointment& AAppointment)
{
    FEditor->BeginEdit(AAppointment);
    MarkShownUnchanged();
    setResult(0);
}

// Makes what the widgets now show the basis for Modified. The fields are read back first because a
// widget may return a value in another form: a body with CR LF line ends comes back from the notes
// field with LF. Without this step such an item would count as changed although nobody had typed.
void TVelAppointmentDialog::MarkShownUnchanged()
{
    CollectFields();
    FEditor->MarkUnchanged();
}

void TVelAppointmentDialog::Prefill(const std::string& ASubject, const std::string& ABody)
{
    // Takes over what the widgets hold before the editor changes subject and body, so the other
    // fields keep their current content.
    CollectFields();
    FEditor->Prefill(ASubject, ABody);
    // What the program fills in is no change of the user's.
    MarkShownUnchanged();
}

void TVelAppointmentDialog::Run(const std::function<void()>& ACommand)
{
    // The fields went to the running save; nothing changes them until it ended.
    if (SaveRunning())
        return;
    // Must come before the command. Many commands end in ShowEditorState, which writes the
    // editor's fields back to the widgets; text typed since the last collection would be lost.
    CollectFields();
    ACommand();
}

// Copies the widgets into the editor's fields as they are, without checking them. A combo box with
// no selection gives index -1.
void TVelAppointmentDialog::CollectFields()
{
    // During ShowEditorState some widgets still hold old values, and reading them would overwrite
    // the fields that are being shown.
    if (FFilling)
        return;
    TAppointmentFields& fields = FEditor->Fields();
    fields.Subject = FSubjectEdit->text().toStdString();
    fields.Location = FLocationEdit->text().toStdString();
    fields.StartLocal = AppointmentCompose(FDateEdit->date(), FStartTimeEdit->time());
    fields.EndLocal = AppointmentCompose(FEndDateEdit->date(), FEndTimeEdit->time());
    fields.AllDay = FAllDayCheck->isChecked();
    fields.ShowAsIndex = FShowAsCombo->currentIndex();
    fields.ReminderIndex = FReminderCombo->currentIndex();
    fields.RecurrenceIndex = FRecurrenceCombo->currentIndex();
    fields.CalendarIndex = FCalendarCombo->currentIndex();
    fields.Body = FBodyMemo->toPlainText().toStdString();
    fields.RequiredAttendees = FRequiredEdit->text().toStdString();
    fields.OptionalAttendees = FOptionalEdit->text().toStdString();
    fields.ResourceAttendees = FResourceEdit->text().toStdString();
    fields.AllowNewTimeProposal = FAllowNewTimeProposalCheck->isChecked();
    fields.OnlineMeeting = FOnlineMeetingCheck->isChecked();
}

void TVelAppointmentDialog::ShowEditorState()
{
    // Stays set until the widgets are filled. fields below refers to the editor's live values, so
    // without this guard the first setDate would lead through startChanged to CollectFields and
    // copy the remaining old widget contents over them.
    FFilling = true;
    const TVelAppointmentEditor& editor = *FEditor;
    const TAppointmentFields& fields = FEditor->Fields();
    const QString caption = AppointmentQ(editor.RibbonCaption());
    FRibbon->SetCaption(caption);
    setWindowTitle(caption);
    FSubjectEdit->setText(AppointmentQ(fields.Subject));
    FLocationEdit->setText(AppointmentQ(fields.Location));
    FDateEdit->setDate(AppointmentQDate(fields.StartLocal));
    FStartTimeEdit->setTime(AppointmentQTime(fields.StartLocal));
    FEndDateEdit->setDate(AppointmentQDate(fields.EndLocal));
    FEndTimeEdit->setTime(AppointmentQTime(fields.EndLocal));
    FAllDayCheck->setChecked(fields.AllDay);
    // Rebuilds the list because its texts follow the language, and sets the index last, since
    // clear drops the selection and an index needs its item to exist.
    const auto fillChoices = [](QComboBox* ACombo, const std::vector<TAppointmentChoice>& AChoices, int AIndex) {
        ACombo->clear();
        for (const TAppointmentChoice& choice : AChoices)
            ACombo->addItem(AppointmentQ(choice.Text));
        ACombo->setCurrentIndex(AIndex);
    };
    fillChoices(FShowAsCombo, editor.ShowAsChoices(), fields.ShowAsIndex);
    fillChoices(FReminderCombo, editor.ReminderChoices(), fields.ReminderIndex);
    FRecurrenceCombo->setCurrentIndex(fields.RecurrenceIndex);
    FCalendarCombo->clear();
    for (const TAppointmentCalendarEntry& entry : editor.CalendarEntries()) {
        FCalendarCombo->addItem(AppointmentQ(entry.Caption));
        // A disabled calendar stays in the list but cannot be picked. The entry just added is the
        // last one: after the third addItem, count is 3 and the row is 2.
        if (auto* model = qobject_cast<QStandardItemModel*>(FCalendarCombo->model()))
            model->item(FCalendarCombo->count() - 1)->setEnabled(entry.Enabled);
    }
    FCalendarCombo->setCurrentIndex(fields.CalendarIndex);
    // Replaced when the text differs and not otherwise, because setPlainText resets the cursor and
    // the undo history, which would disturb the user after each command.
    if (FBodyMemo->toPlainText().toStdString() != fields.Body)
        FBodyMemo->setPlainText(AppointmentQ(fields.Body));
    FRequiredEdit->setText(AppointmentQ(fields.RequiredAttendees));
    FOptionalEdit->setText(AppointmentQ(fields.OptionalAttendees));
    FResourceEdit->setText(AppointmentQ(fields.ResourceAttendees));
    FAllowNewTimeProposalCheck->setChecked(fields.AllowNewTimeProposal);
    FOnlineMeetingCheck->setChecked(fields.OnlineMeeting);

    const bool meeting = editor.MeetingMode();
    for (QWidget* each : FMeetingRows)
        each->setVisible(meeting);
    const bool organizer = editor.OrganizerVisible();
    for (QWidget* each : FOrganizerRow)
        each->setVisible(organizer);
    FOrganizerValue->setText(AppointmentQ(editor.OrganizerText()));
    // The fixed height follows the visible rows: 168 for the basic fields, 120 more for the three
    // attendee rows (288), and 40 more when a meeting also shows its organizer (328). A new row in
    // the panel needs these numbers changed.
    FFieldPanel->setFixedHeight(meeting ? (organizer ? 328 : 288) : 168);
    FSaveSurface->setText(AppointmentQ(editor.SaveCaption()));
    Button("InviteAttendeesButton")->SetChecked(meeting);

    // The fields are locked for a read-only item and also during a save, since the write works on
    // a copy and later edits would not be part of it.
    const bool writable = !editor.ReadOnly() && !editor.Saving();
    FFieldPanel->setEnabled(writable);
    FOptionsRow->setEnabled(writable);
    // Read-only instead of disabled, so the notes can still be scrolled, selected and copied.
    FBodyMemo->setReadOnly(!writable);
    Button("SaveButton")->setEnabled(editor.SaveEnabled());
    FSaveSurface->setEnabled(editor.SaveEnabled());
    for (const char* name : { "RecurrenceButton", "ReminderButton", "InviteAttendeesButton", "CategoriesButton", "PrivateButton",
             "HighPriorityButton", "LowPriorityButton" })
        Button(name)->setEnabled(writable);
    // Must follow the loop, which has just enabled this button on writable alone; recurrence needs
    // both conditions.
    Button("RecurrenceButton")->setEnabled(writable && editor.RecurrenceEnabled());
    // No test of writable is needed here: the combo box lies in FOptionsRow, and Qt keeps a child
    // disabled while its parent is disabled.
    FRecurrenceCombo->setEnabled(editor.RecurrenceEnabled());
    Button("SchedulingAssistantButton")->setEnabled(editor.AssistantEnabled());
    Button("FindRoomButton")->setEnabled(editor.FindRoomEnabled());
    Button("AttachmentButton")->setEnabled(editor.AttachmentEnabled());
    FRemoveAttachmentButton->setEnabled(editor.AttachmentEnabled());
    Button("CategoriesButton")->SetChecked(editor.CategoriesOn());
    Button("PrivateButton")->SetChecked(editor.PrivateOn());
    Button("HighPriorityButton")->SetChecked(editor.HighPriorityOn());
    Button("LowPriorityButton")->SetChecked(editor.LowPriorityOn());

    const std::vector<std::string> attachments = editor.AttachmentRows();
    // Remembered before clear, which resets the current row to -1.
    const int attachmentRow = FAttachmentsList->currentRow();
    FAttachmentsList->clear();
    for (const std::string& each : attachments)
        FAttachmentsList->addItem(AppointmentQ(each));
    // Keeps the selection near its old place. With row 2 current and two attachments left, the
    // clamp gives row 1; with no earlier selection, -1 becomes row 0. The check for an empty list
    // also keeps the upper bound from falling to -1.
    if (!attachments.empty())
        FAttachmentsList->setCurrentRow(std::clamp(attachmentRow, 0, static_cast<int>(attachments.size()) - 1));
    FAttachmentRow->setVisible(!attachments.empty());

    FSchedulingPanel->setVisible(editor.SchedulingPanelVisible());
    FAvailabilityMemo->setPlainText(AppointmentQ(editor.AvailabilityText()));
    FSuggestedTimesList->clear();
    for (const std::string& each : editor.SuggestionRows())
        FSuggestedTimesList->addItem(AppointmentQ(each));
    // The selection comes from the editor because clear has just removed the one in the list.
    FSuggestedTimesList->setCurrentRow(editor.SelectedSuggestionRow());
    FTrackingList->clear();
    for (const std::string& each : editor.TrackingRows())
        FTrackingList->addItem(AppointmentQ(each));
    FRoomCombo->clear();
    for (const std::string& each : editor.RoomRows())
        FRoomCombo->addItem(AppointmentQ(each));
    FRoomCombo->setCurrentIndex(editor.SelectedRoom());
    // The timeline is loaded when the editor's generation has changed. Otherwise each command that
    // ends here would set the same slots and selection again. Code that changes the timeline's
    // data has to change the generation too, or the panel keeps the old picture.
    if (FShownTimeline != editor.TimelineGeneration()) {
        FShownTimeline = editor.TimelineGeneration();
        const TSchedulingTimelineState& timeline = editor.Timeline();
        FTimeline->SetAvailability(
            timeline.Slots, timeline.FromUtc, timeline.ToUtc, timeline.SelectedStartUtc, timeline.SelectedEndUtc);
    }
    // A status text takes precedence; the general left text appears when there is none.
    FStatusBar->SetLeftText(AppointmentQ(editor.StatusText().empty() ? editor.StatusLeftText() : editor.StatusText()));
    // One button has two meanings: it closes the window, or cancels a running save. Its caption
    // has to match the choice made in its OnClick handler in the constructor.
    if (velRibbon::TVelRibbonButton* close = Button("CancelButton")) {
        const QString caption = editor.Saving()
            ? AppointmentLabelText("appointment.command.cancelSave", "Speichern abbrechen")
            : AppointmentLabelText("appointment.command.close", "Schließen");
        close->SetCaption(caption);
        close->SetHint(caption);
    }
    FFilling = false;
    // Handled last, when visibility and enabled states are settled, because a disabled widget does
    // not take the focus. The request is an object name, so the names set in the constructor must
    // match those the editor uses; an unknown name is ignored.
    const std::string focus = FEditor->TakeFocusRequest();
    if (!focus.empty())
        if (QWidget* target = findChild<QWidget*>(AppointmentQ(focus)))
            target->setFocus(Qt::OtherFocusReason);
}

void TVelAppointmentDialog::RefreshLocalization()
{
    for (const TAppointmentDesignedText& text : AppointmentRibbonTexts)
        SetItemRibbonText(FPages, FGroups, FRibbonButtons, text.Name, AppointmentLabelText(text.Key, text.German));
    // Labels are matched by object name, so their order in FLabels does not matter.
    for (QLabel* each : FLabels)
        for (const TAppointmentDesignedText& text : AppointmentLabels)
            if (each->objectName() == QLatin1String(text.Name))
                each->setText(AppointmentLabelText(text.Key, text.German));
    // True during the first call from the constructor, before the field widgets exist.
    if (FSubjectEdit == nullptr)
        return;
    FAllDayCheck->setText(AppointmentLabelText("appointment.allDay", "Ganztägiges Ereignis"));
    const QString attendeePrompt = AppointmentLabelText("appointment.prompt.attendees", "Name oder E-Mail-Adresse; ...");
    FRequiredEdit->setPlaceholderText(attendeePrompt);
    FOptionalEdit->setPlaceholderText(attendeePrompt);
    FResourceEdit->setPlaceholderText(AppointmentLabelText("appointment.prompt.resources", "Raum oder Ressource; ..."));
    FBodyMemo->setPlaceholderText(AppointmentLabelText("appointment.prompt.notes", "Notizen zum Termin eingeben"));
    for (int i = 0; i < 7; ++i)
        FRecurrenceCombo->setItemText(i, AppointmentLabelText(AppointmentRecurrenceItems[i].Key, AppointmentRecurrenceItems[i].German));
    FRemoveAttachmentButton->setText(AppointmentLabelText("appointment.removeAttachment", "Entfernen"));
    FAllowNewTimeProposalCheck->setText(AppointmentLabelText("appointment.allowNewTimeProposal", "Neue Zeitvorschläge zulassen"));
    FOnlineMeetingCheck->setText(AppointmentLabelText("appointment.onlineMeeting", "Teams-Besprechung"));
    FUseSuggestionButton->setText(AppointmentLabelText("appointment.useSuggestion", "Ausgewählten Termin übernehmen"));
    FRefreshTrackingButton->setText(AppointmentLabelText("appointment.refreshTracking", "Teilnehmerantworten aktualisieren"));
    // The choices and captions the editor builds follow the language too.
    if (!FFilling) {
        // Collected first, so that text the user has typed is in the editor's fields before its
        // texts are rebuilt and the widgets are filled from those fields again.
        CollectFields();
        FEditor->RefreshTexts();
    }
}

// Fits the window to the display before it appears, and puts the cursor in the subject each time
// the dialog is shown, whatever had the focus in an earlier run.
void TVelAppointmentDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    FSubjectEdit->setFocus();
}

void TVelAppointmentDialog::keyPressEvent(QKeyEvent* AEvent)
{
    // Tests the Ctrl bit alone, so further modifiers do not prevent saving. The key is consumed
    // even when the save button is disabled and nothing happens.
    if (AEvent->key() == Qt::Key_S && (AEvent->modifiers() & Qt::ControlModifier)) {
        ClickButton("SaveButton");
        AEvent->accept();
        return;
    }
    // Enter in a field does not close the window: only the save commands store.
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        // QDialog would answer Enter by clicking a default button, and push buttons in a dialog,
        // such as the one that removes an attachment, can become the default by themselves. Other
        // keys go on to QDialog, which turns Escape into reject.
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

bool TVelAppointmentDialog::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        // Null for objects that are not ribbon buttons; their key presses go on to the base class.
        // The cast of the event is valid because its type was tested above.
        auto* button = dynamic_cast<velRibbon::TVelRibbonButton*>(AObject);
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (button != nullptr && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (button->isEnabled() && button->OnClick)
                button->OnClick(button);
            // The key is consumed even if the button is disabled, so it is not passed on to the
            // button or the window.
            return true;
        }
    }
    return QDialog::eventFilter(AObject, AEvent);
}

}
