/*
 * Connects ribbon and menu commands to the calendar, contacts, tasks and notes frames and reports
 * results in the status bar. Bind runs once the frames exist and registers handlers by name; each
 * handler looks its frame up again when it runs, then lets the frame or a repository do the work.
 * Dates move through a pair of helpers, one giving the prompt's format and one reading the typed
 * text back. Deleting an appointment is the one path with a worker thread: the question and the
 * cancellation data are settled first, the job then runs on copies, and its completion releases
 * the thread before commands are updated.
 */
#include "UI/Shell/MainFormPimCommands.h"

#include "UI/Views/VelDateEdit.h"

#include "Application/Appointments/AppointmentService.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/ShellText.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QLineEdit>

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Velmora::UI {

namespace {

// Only year, month and day are passed on. Callers check a typed date with isValid() first, because
// an invalid QDate has no usable parts.
Core::TDateTime PimDateOf(QDate ADate) { return Core::TDateTime::Encode(ADate.year(), ADate.month(), ADate.day()); }

}

// On a Wednesday dayOfWeek() is 3, so this week ends 7 - 3 = 4 days later and next week 11 days
// later. On a Sunday the offset is 0: this week means today itself and next week the Sunday 7 days
// on.
Core::TDateTime TaskDueDateFor(TVelTaskDueChoice AChoice, QDate ALocalToday)
{
    // Qt counts Monday 1 to Sunday 7, as ISO 8601 does.
    const QDate sunday = ALocalToday.addDays(7 - ALocalToday.dayOfWeek());
    switch (AChoice) {
    case tdcToday: return PimDateOf(ALocalToday);
    case tdcTomorrow: return PimDateOf(ALocalToday.addDays(1));
    case tdcThisWeek: return PimDateOf(sunday);
    case tdcNextWeek: return PimDateOf(sunday.addDays(7));
    case tdcNoDate: break;
    }
    // Reached for tdcNoDate and for a value outside the enumeration, so an unknown choice clears
    // the date instead of inventing one.
    return Core::TDateTime::None();
}

// Callers use this one format both to show a date and to read it back; changing only one side
// would break the round trip.
QString PimPromptDateFormat()
{
    // A two-digit year would read back as a year of the 1900s.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The lookarounds match exactly two y's: dd.MM.yy becomes dd.MM.yyyy, while a format that
    // already has yyyy stays as it is. Without them each half of yyyy would match and the year
    // would grow to eight letters.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(twoDigitYear, QStringLiteral("yyyy"));
    return format;
}

// Reads in two passes: first with the whole year, then with a two-digit one. With dd.MM.yyyy,
// 05.03.2031 is settled by the first pass, while 05.03.31 goes on to the second. Surrounding
// blanks are ignored, and callers must test the result with isValid().
QDate ParsePimPromptDate(const QString& AText)
{
    const QString text = AText.trimmed();
    const QString format = PimPromptDateFormat();
    const QDate date = QLocale().toDate(text, format);
    // A year below 100 is not accepted here even if it parsed, because it comes from two typed
    // digits and would otherwise open a date in the first century.
    if (date.isValid() && date.year() >= 100)
        return date;
    // A year typed with two digits is the nearest year with those digits.
    QString shortFormat = format;
    // The separators and the order of day and month stay those of the locale; only the year part
    // is shortened for the second pass.
    shortFormat.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    return WithNearestTwoDigitYear(QLocale().toDate(text, shortFormat), shortFormat);
}

// The name is compared exactly, including case. An empty or unknown name is no error and gets the
// last value.
uint32_t NoteColorForButton(const std::string& AButtonName)
{
    if (AButtonName == "NotesBlueButton")
        return 0xFFBFE3FF;
    if (AButtonName == "NotesGreenButton")
        return 0xFFCDEFC4;
    if (AButtonName == "NotesPinkButton")
        return 0xFFFFCFE3;
    return 0xFFFFF49A;
}

// Fills the replaceable functions with their defaults. The two deleters capture nothing, so a copy
// can run on the worker thread without touching this object or the window. AForm is kept by
// reference and must outlive this object.
TVelMainFormPimCommands::TVelMainFormPimCommands(TVelmoraMainForm& AForm)
    : FDeleteAppointment([](const std::string& ADatabaseFile, const Domain::TAppointment& AAppointment) {
        // A context of the thread's own, on the existing profile, writing at interactive priority.
        Infrastructure::TVelmoraContext context(ADatabaseFile, false, Infrastructure::vwpInteractive, nullptr);
        // Stays the given appointment unless that is an occurrence with a valid series id; the
        // lookup then overwrites it with the series. If the series is no longer stored, the
        // exception ends the deletion and its text becomes the status message.
        Domain::TAppointment target = AAppointment;
        // An occurrence stands for its series: the whole series goes.
        if (AAppointment.IsOccurrence && Core::IsEntityId(AAppointment.SeriesMasterId)
            && !context.FCalendarRepository->TryGetAppointment(AAppointment.SeriesMasterId, target))
            throw std::runtime_error(
                ShellText("calendar.delete.seriesGone", "Die Terminserie wurde nicht mehr gefunden.").toStdString());
        context.FAppointmentService->DeleteAppointment(target);
    })
    , FDeleteOccurrence([](const std::string& ADatabaseFile, const Domain::TAppointment& AOccurrence) {
        // No series lookup here: the occurrence itself goes to the service, so the rest of the
        // series is kept.
        Infrastructure::TVelmoraContext context(ADatabaseFile, false, Infrastructure::vwpInteractive, nullptr);
        context.FAppointmentService->DeleteOccurrence(AOccurrence);
    })
    , FAskAppointmentDelete([](const Domain::TAppointment& AAppointment) {
        const std::string title = ShellText("calendar.delete.title", "Termin löschen").toStdString();
        // A single appointment gets a plain yes or no, so adcOccurrence is returned only for an
        // occurrence.
        if (!AAppointment.IsOccurrence) {
            const std::string question
                = LocalizedFormat("calendar.delete.confirm", "Den Termin „%s“ löschen?", { AAppointment.Subject });
            return PromptConfirm(title, question) ? adcWhole : adcCancel;
        }
        const std::string occurrence = ShellText("calendar.delete.occurrence", "Nur dieses Vorkommen").toStdString();
        const std::string series = ShellText("calendar.delete.series", "Die ganze Serie").toStdString();
        // Set before the prompt so that the single occurrence, the smaller deletion, is the
        // starting choice.
        std::string chosen = occurrence;
        if (!PromptChoice(title,
                LocalizedFormat("calendar.delete.askSeries",
                    "„%s“ ist ein Termin einer Serie. Dieses Vorkommen oder die ganze Serie löschen?", { AAppointment.Subject }),
                { occurrence, series }, chosen))
            return adcCancel;
        // The answer is recognised by its label, so the two translated labels must differ; with
        // equal texts either pick would count as the whole series.
        return chosen == series ? adcWhole : adcOccurrence;
    })
    , FPromptText(PromptText)
    , FLocalToday([] { return QDate::currentDate(); })
    , FForm(AForm)
{
}

// Waits for a deletion still running, since its completion uses this object. Destruction can
// therefore take as long as that deletion.
TVelMainFormPimCommands::~TVelMainFormPimCommands() { ReleaseAppointmentDeleteThread(); }

// A finished job that has not been released yet counts as not running here, though its pointer
// still keeps DeleteSelectedAppointment from starting another.
bool TVelMainFormPimCommands::AppointmentDeleteRunning() const
{
    return FAppointmentDeleteThread != nullptr && !FAppointmentDeleteThread->Finished();
}

// Does nothing without a thread, so the completion, the shutdown and the destructor can each call
// it. The wait comes first: calls dropped while the thread still ran could be followed by new
// ones.
void TVelMainFormPimCommands::ReleaseAppointmentDeleteThread()
{
    if (!FAppointmentDeleteThread)
        return;
    FAppointmentDeleteThread->Wait();
    FAppointmentDeleteThread->DropQueuedCalls();
    FAppointmentDeleteThread.reset();
}

// Checks the selection, asks, prepares a possible cancellation and then starts the job. The job
// works on copies, so a selection changed meanwhile does not alter what is deleted.
void TVelMainFormPimCommands::DeleteSelectedAppointment()
{
    TVelCalendarFrame* calendar = Calendar();
    Domain::TAppointment appointment;
    // Without a calendar, a selection or an open context there is nothing to delete; the commands
    // are recomputed because their enabled state may be outdated.
    if (calendar == nullptr || !calendar->TryGetSelectedAppointment(appointment) || !FForm.FContext) {
        FForm.UpdateCommandStates();
        return;
    }
    if (!calendar->CanModifySelectedAppointment()) {
        Status("pim.readOnlyExplanation", "Dieses freigegebene Element ist schreibgeschützt.");
        return;
    }
    // One deletion at a time; Delete is disabled meanwhile.
    if (FAppointmentDeleteThread || FForm.FShuttingDown)
        return;
    // Nothing goes unasked; an occurrence may go alone, as an exception of its series.
    const TVelAppointmentDeleteChoice choice = FAskAppointmentDelete ? FAskAppointmentDelete(appointment) : adcCancel;
    // The thread and shutdown checks are repeated because either may have changed while the
    // question was open. If no question function is set, the choice is adcCancel and nothing is
    // deleted.
    if (choice == adcCancel || FAppointmentDeleteThread || FForm.FShuttingDown) {
        FForm.UpdateCommandStates();
        return;
    }
    // A meeting organised here whose server cancels nothing itself: its attendees hear of
    // the deletion once it succeeded, of the series or of the one occurrence.
    std::optional<Domain::TAppointment> cancellation;
    // Done before the job starts, while the series can still be read from the store; after a
    // successful deletion it may be gone.
    try {
        // The cancellation must cover what is deleted: for a whole series the master replaces this
        // copy, and if the master cannot be found the occurrence stays in its place.
        Domain::TAppointment meeting = appointment;
        if (appointment.IsOccurrence && choice == adcWhole) {
            Domain::TAppointment master;
            if (Core::IsEntityId(appointment.SeriesMasterId)
                && FForm.FContext->FCalendarRepository->TryGetAppointment(appointment.SeriesMasterId, master))
                meeting = master;
        } else if (appointment.IsOccurrence && meeting.OriginalStartUtc.IsNone()) {
            // The original start tells which occurrence of the series is meant. If none is
            // recorded, the current start serves, for example 09:00 UTC for an occurrence at 09:00
            // UTC. Only the copy changes, not the appointment given to the deleter.
            meeting.OriginalStartUtc = appointment.StartUtc;
        }
        if (FForm.FContext->FAppointmentService && FForm.FContext->FAppointmentService->NeedsMeetingCancellation(meeting))
            cancellation = meeting;
    } catch (const std::exception&) {
        // A failure while working out the cancellation costs only the notice to the attendees; the
        // deletion still goes ahead.
        cancellation.reset();
    }
    Status("calendar.status.deleting", "Termin wird gelöscht …");
    // Shared by both functions of the job: the body writes it, the completion reads it, and empty
    // means success. The shared pointer keeps the text alive until both are done with it.
    auto error = std::make_shared<std::string>();
    // The function is copied so that the thread does not read a member. An occurrence with
    // adcOccurrence takes FDeleteOccurrence; an occurrence with adcWhole takes FDeleteAppointment,
    // which finds the series itself.
    TAppointmentDeleter deleter = choice == adcOccurrence && appointment.IsOccurrence ? FDeleteOccurrence : FDeleteAppointment;
    const std::string file = TVelmoraMainForm::ProfileDatabaseFile();
    // The body catches everything, since an exception leaving a thread would end the program; one
    // that is not a std::exception leaves "?" so that the text is not empty. The completion
    // reports the result first and requests the cancellation only after a success.
    FAppointmentDeleteThread = std::make_unique<TVelWorkerJob>(
        &FForm,
        [deleter, file, appointment, error](TVelWorkerJob&) {
            try {
                deleter(file, appointment);
            } catch (const std::exception& failure) {
                *error = failure.what();
            } catch (...) {
                *error = "?";
            }
        },
        [this, error, cancellation](TVelWorkerJob* AThread) {
            AppointmentDeleteFinished(AThread, *error);
            if (error->empty() && cancellation && !FForm.FShuttingDown)
                FForm.MeetingCancellationRequested(*cancellation);
        });
    // The job is stored in the member before it starts, and the commands are updated afterwards,
    // so that they see the running deletion.
    FAppointmentDeleteThread->Start(QThread::LowPriority);
    FForm.UpdateCommandStates();
}

// Ends what DeleteSelectedAppointment began. An empty error text means the appointment was
// deleted.
void TVelMainFormPimCommands::AppointmentDeleteFinished(TVelWorkerJob* AThread, const std::string& AErrorText)
{
    // The shutdown waits for the thread and the window frees it.
    if (FForm.FShuttingDown)
        return;
    // Releases only the job that reported, never another one held in the member. Until the member
    // is empty, no new deletion can start.
    if (FAppointmentDeleteThread.get() == AThread)
        ReleaseAppointmentDeleteThread();
    if (!AErrorText.empty()) {
        // The server's or the store's own words; the appointment stays.
        FForm.SetStatusText(QString::fromStdString(AErrorText));
    } else {
        // The calendar is reloaded only after a success; after a failure its contents are still
        // right.
        Status("calendar.status.deleted", "Termin wurde gelöscht.");
        if (TVelCalendarFrame* calendar = Calendar())
            calendar->Refresh();
    }
    // Comes after the release so that the commands are computed without the finished job.
    FForm.UpdateCommandStates();
}

// This and the three lookups below give null when the module has no frame or one of another type.
// Handlers registered in Bind use the result unchecked, because they are bound only if the frame
// was there.
TVelCalendarFrame* TVelMainFormPimCommands::Calendar() const { return dynamic_cast<TVelCalendarFrame*>(FForm.ModuleFrame(vmmCalendar)); }
TVelContactsFrame* TVelMainFormPimCommands::Contacts() const { return dynamic_cast<TVelContactsFrame*>(FForm.ModuleFrame(vmmContacts)); }
TVelTasksFrame* TVelMainFormPimCommands::Tasks() const { return dynamic_cast<TVelTasksFrame*>(FForm.ModuleFrame(vmmTasks)); }
TVelNotesFrame* TVelMainFormPimCommands::Notes() const { return dynamic_cast<TVelNotesFrame*>(FForm.ModuleFrame(vmmNotes)); }

// AKey selects the translated text and AFallback is the German text that goes with it.
void TVelMainFormPimCommands::Status(std::string_view AKey, std::string_view AFallback)
{
    FForm.SetStatusText(ShellText(AKey, AFallback));
}

namespace {

// A module menu's entry that runs the ribbon's command of the same meaning on the selection.
struct TMenuCommand {
    TVelOutlookContextCommand Command;
    // Must match the name under which the command is bound in the presenter; it is compared as
    // text, so the compiler does not notice a typing error.
    const char* Handler;
};

// Sets the two hooks of a module's context menu, one for whether an entry is enabled and one to
// run it. Both keep ACommands by reference, so the presenter must live as long as the hooks can be
// called. A null frame is skipped.
void BindMenuCommands(TVelModuleFrame* AFrame, TMainCommandPresenter& ACommands, std::vector<TMenuCommand> AEntries)
{
    if (AFrame == nullptr)
        return;
    // The table is moved into this function object and each hook holds its own copy, so nothing
    // refers to the parameter after the return. A command not in the table gives null.
    const auto handlerOf = [entries = std::move(AEntries)](TVelOutlookContextCommand ACommand) -> const char* {
        for (const TMenuCommand& entry : entries)
            if (entry.Command == ACommand)
                return entry.Handler;
        return nullptr;
    };
    // An entry is enabled only if it is in the table and the ribbon command is available, so menu
    // and ribbon agree.
    AFrame->CanTakeContextCommand = [&ACommands, handlerOf](TVelOutlookContextCommand ACommand) {
        const char* handler = handlerOf(ACommand);
        return handler != nullptr && ACommands.IsAvailable(handler);
    };
    AFrame->OnContextCommand = [&ACommands, handlerOf](QObject*, TVelOutlookContextCommand ACommand) {
        if (const char* handler = handlerOf(ACommand))
            ACommands.Run(handler);
    };
}

}

// Must run after the module frames are created: a module without a frame gets no handlers. The
// menus can be bound before the commands because handler names are resolved only when a menu is
// used.
void TVelMainFormPimCommands::Bind(TMainCommandPresenter& ACommands)
{
    // The modules' menus: the entries the ribbon has a command for; the others stay off.
    BindMenuCommands(Calendar(), ACommands,
        { { occToday, "CalendarTodayButtonClick" }, { occGoToDate, "CalendarGoToDateButtonClick" },
            { occDelete, "DeleteButtonClick" }, { occNewAppointment, "NewAppointmentButtonClick" },
            { occNewMeeting, "CalendarNewMeetingButtonClick" }, { occOpen, "CalendarOpenButtonClick" } });
    BindMenuCommands(Contacts(), ACommands, { { occDelete, "DeleteButtonClick" } });
    BindMenuCommands(Tasks(), ACommands, { { occMarkComplete, "TaskCompleteButtonClick" }, { occDelete, "DeleteButtonClick" } });
    BindMenuCommands(Notes(), ACommands, { { occDelete, "DeleteButtonClick" } });
    if (Calendar() != nullptr) {
        ACommands.Bind("CalendarTodayButtonClick", [this] {
            Calendar()->GoToToday();
            Status("calendar.status.today", "Heute wird angezeigt.");
        });
        ACommands.Bind("CalendarNextSevenDaysButtonClick", [this] {
            Calendar()->ShowNextSevenDays();
            Status("calendar.status.nextSevenDays", "Die nächsten 7 Tage werden angezeigt.");
        });
        struct TCalendarViewCommand {
            const char* Handler;
            TVelCalendarViewMode Mode;
            const char* Key;
            const char* Text;
        };
        // Must stay static: the handlers below keep a reference to their row and run long after
        // Bind has returned, when a local array would be gone.
        static const TCalendarViewCommand views[] = {
            { "CalendarDayButtonClick", vcvmDay, "calendar.status.dayView", "Tagesansicht wurde angewendet." },
            { "CalendarWorkWeekButtonClick", vcvmWorkWeek, "calendar.status.workWeekView", "Arbeitswoche wurde angewendet." },
            { "CalendarWeekButtonClick", vcvmWeek, "calendar.status.weekView", "Wochenansicht wurde angewendet." },
            { "CalendarMonthButtonClick", vcvmMonth, "calendar.status.monthView", "Monatsansicht wurde angewendet." },
            { "CalendarScheduleButtonClick", vcvmSchedule, "calendar.status.scheduleView", "Planungsansicht wurde angewendet." },
        };
        for (const TCalendarViewCommand& view : views)
            ACommands.Bind(view.Handler, [this, &view] {
                Calendar()->SwitchViewMode(view.Mode);
                Status(view.Key, view.Text);
            });
        ACommands.Bind("CalendarGoToDateButtonClick", [this] { CalendarGoToDateButtonClick(); });
    }

    if (Contacts() != nullptr) {
        ACommands.Bind("ContactsSearchButtonClick", [this] {
            // With the shortcut reason a QLineEdit selects its text on focus, so typing replaces
            // an earlier search.
            Contacts()->SearchEdit()->setFocus(Qt::ShortcutFocusReason);
            Status("contacts.status.search", "Kontaktname oder E-Mail-Adresse eingeben.");
        });
        struct TContactViewCommand {
            const char* Handler;
            TVelContactViewMode Mode;
            const char* Key;
            const char* Text;
        };
        // Static for the same reason as the calendar's table. A new view needs only a new row with
        // its handler, mode and status text.
        static const TContactViewCommand views[] = {
            { "ContactsAddressCardsViewButtonClick", vcvmAddressCards, "contacts.status.addressCards", "Adresskartenansicht wurde angewendet." },
            { "ContactsPeopleViewButtonClick", vcvmPeople, "contacts.status.people", "Personenansicht wurde angewendet." },
            { "ContactsCardViewButtonClick", vcvmBusinessCard, "contacts.status.businessCard", "Visitenkartenansicht wurde angewendet." },
            { "ContactsSimpleCardViewButtonClick", vcvmCard, "contacts.status.card", "Kartenansicht wurde angewendet." },
            { "ContactsPhoneViewButtonClick", vcvmPhone, "contacts.status.phone", "Telefonlistenansicht wurde angewendet." },
            { "ContactsListViewButtonClick", vcvmList, "contacts.status.list", "Listenansicht wurde angewendet." },
        };
        for (const TContactViewCommand& view : views)
            ACommands.Bind(view.Handler, [this, &view] {
                Contacts()->SetViewMode(view.Mode);
                Status(view.Key, view.Text);
            });
    }

    if (Tasks() != nullptr) {
        ACommands.Bind("TaskCompleteButtonClick", [this] { TaskCompleteButtonClick(); });
        // The five fixed choices share one handler and differ only in the value passed; the custom
        // date has its own because it must ask.
        ACommands.Bind("TaskDueTodayButtonClick", [this] { TaskDueButtonClick(tdcToday); });
        ACommands.Bind("TaskDueTomorrowButtonClick", [this] { TaskDueButtonClick(tdcTomorrow); });
        ACommands.Bind("TaskDueThisWeekButtonClick", [this] { TaskDueButtonClick(tdcThisWeek); });
        ACommands.Bind("TaskDueNextWeekButtonClick", [this] { TaskDueButtonClick(tdcNextWeek); });
        ACommands.Bind("TaskDueNoDateButtonClick", [this] { TaskDueButtonClick(tdcNoDate); });
        ACommands.Bind("TaskDueCustomButtonClick", [this] { TaskDueCustomButtonClick(); });
        struct TTaskViewCommand {
            const char* Handler;
            TVelTaskViewMode Mode;
            const char* Key;
            const char* Text;
        };
        // The rows are referenced by the handlers after Bind returns, so this table too has to be
        // static.
        static const TTaskViewCommand views[] = {
            { "TasksDetailedViewButtonClick", vtvmDetailed, "tasks.status.detailed", "Detaillierte Aufgabenliste wird angezeigt." },
            { "TasksSimpleViewButtonClick", vtvmSimple, "tasks.status.simple", "Einfache Aufgabenliste wird angezeigt." },
            { "TasksAllViewButtonClick", vtvmAll, "tasks.status.all", "Alle Aufgaben werden angezeigt." },
            { "TasksPriorityViewButtonClick", vtvmPriority, "tasks.status.priority", "Aufgaben werden nach Priorität angezeigt." },
            { "TasksActiveViewButtonClick", vtvmActive, "tasks.status.active", "Aktive Aufgaben werden angezeigt." },
            { "TasksCompletedViewButtonClick", vtvmCompleted, "tasks.status.completed", "Erledigte Aufgaben werden angezeigt." },
            { "TasksTodayViewButtonClick", vtvmToday, "tasks.status.today", "Heute fällige Aufgaben werden angezeigt." },
            { "TasksNextSevenViewButtonClick", vtvmNextSevenDays, "tasks.status.nextSevenDays", "Die nächsten sieben Tage werden angezeigt." },
            { "TasksOverdueViewButtonClick", vtvmOverdue, "tasks.status.overdue", "Überfällige Aufgaben werden angezeigt." },
            { "TasksAssignedViewButtonClick", vtvmAssigned, "tasks.status.assigned", "Zugewiesene Aufgaben werden angezeigt." },
            { "TasksServerViewButtonClick", vtvmServer, "tasks.status.server", "Serveraufgaben werden angezeigt." },
        };
        for (const TTaskViewCommand& view : views)
            ACommands.Bind(view.Handler, [this, &view] {
                Tasks()->SetViewMode(view.Mode);
                Status(view.Key, view.Text);
            });
    }

    if (Notes() != nullptr) {
        // The colour buttons share this command, so the sender's name is read at the click to tell
        // them apart; at binding time it is not known.
        ACommands.Bind("NotesColorButtonClick", [this, &ACommands] { NotesColorButtonClick(ACommands.Sender()); });
        ACommands.Bind("NotesCardsViewButtonClick", [this] {
            Notes()->SetCardsView();
            Status("notes.status.cardsView", "Symbolansicht für Notizen wurde angewendet.");
        });
        ACommands.Bind("NotesListViewButtonClick", [this] {
            Notes()->SetListView();
            Status("notes.status.listView", "Listenansicht für Notizen wurde angewendet.");
        });
        ACommands.Bind("NotesSortModifiedButtonClick", [this] {
            // The sort order is a plain number agreed with the notes frame: 0 by change, 1 by
            // creation, 2 by subject.
            Notes()->SetSortMode(0);
            Status("notes.status.sortModified", "Notizen werden nach Änderung sortiert.");
        });
        ACommands.Bind("NotesSortCreatedButtonClick", [this] {
            Notes()->SetSortMode(1);
            Status("notes.status.sortCreated", "Notizen werden nach Erstellung sortiert.");
        });
        ACommands.Bind("NotesSortSubjectButtonClick", [this] {
            Notes()->SetSortMode(2);
            Status("notes.status.sortSubject", "Notizen werden nach Betreff sortiert.");
        });
    }
}

// Proposes the selected date and reads the answer back into the same string. Cancelling leaves the
// calendar and the status text as they were.
void TVelMainFormPimCommands::CalendarGoToDateButtonClick()
{
    TVelCalendarFrame* calendar = Calendar();
    const Core::TDateTimeParts parts = calendar->SelectedDate().Decode();
    std::string value = QLocale().toString(QDate(parts.Year, parts.Month, parts.Day), PimPromptDateFormat()).toStdString();
    if (!FPromptText(ShellText("calendar.goToDate.title", "Gehe zu Datum").toStdString(),
            ShellText("calendar.goToDate.prompt", "Datum:").toStdString(), value, true))
        return;
    const QDate date = ParsePimPromptDate(QString::fromStdString(value));
    // An unreadable date is reported and the calendar stays where it is; the prompt does not open
    // again.
    if (!date.isValid()) {
        Status("pim.status.invalidDate", "Das eingegebene Datum ist ungültig.");
        return;
    }
    calendar->GoToDate(PimDateOf(date));
    Status("calendar.status.dateOpened", "Kalenderdatum wurde geöffnet.");
}

void TVelMainFormPimCommands::TaskCompleteButtonClick()
{
    // The frame exists because the command is bound only with it. If the selection may not be
    // changed, the handler ends without a message.
    TVelTasksFrame* tasks = Tasks();
    if (!tasks->CanModifySelectedTask())
        return;
    tasks->MarkSelectedComplete();
    // A completed task may allow other commands than an open one, so their state is computed anew.
    FForm.UpdateCommandStates();
    Status("tasks.status.markedCompleted", "Aufgabe wurde als erledigt markiert.");
}

void TVelMainFormPimCommands::TaskDueButtonClick(TVelTaskDueChoice AChoice)
{
    TVelTasksFrame* tasks = Tasks();
    if (!tasks->CanModifySelectedTask())
        return;
    // Today is asked at each click, so a window left open past midnight counts from the new day.
    // The switch below only picks the message; the date is already set.
    tasks->SetSelectedDueDate(TaskDueDateFor(AChoice, FLocalToday()));
    switch (AChoice) {
    case tdcToday: Status("tasks.status.dueToday", "Fälligkeit wurde auf heute gesetzt."); break;
    case tdcTomorrow: Status("tasks.status.dueTomorrow", "Fälligkeit wurde auf morgen gesetzt."); break;
    case tdcThisWeek: Status("tasks.status.dueThisWeek", "Fälligkeit wurde auf diese Woche gesetzt."); break;
    case tdcNextWeek: Status("tasks.status.dueNextWeek", "Fälligkeit wurde auf nächste Woche gesetzt."); break;
    case tdcNoDate: Status("tasks.status.dueCleared", "Fälligkeitsdatum wurde entfernt."); break;
    }
}

void TVelMainFormPimCommands::TaskDueCustomButtonClick()
{
    TVelTasksFrame* tasks = Tasks();
    if (!tasks->CanModifySelectedTask())
        return;
    // Today is proposed, not the task's present due date. The string is both the proposal and the
    // answer.
    std::string value = QLocale().toString(FLocalToday(), PimPromptDateFormat()).toStdString();
    if (!FPromptText(ShellText("tasks.customDue.title", "Benutzerdefinierte Fälligkeit").toStdString(),
            ShellText("tasks.customDue.prompt", "Fällig am:").toStdString(), value, true))
        return;
    const QDate date = ParsePimPromptDate(QString::fromStdString(value));
    // The due date is left unchanged when the text is not a date.
    if (!date.isValid()) {
        Status("pim.status.invalidDate", "Das eingegebene Datum ist ungültig.");
        return;
    }
    tasks->SetSelectedDueDate(PimDateOf(date));
    Status("tasks.status.dueCustom", "Benutzerdefinierte Fälligkeit wurde gesetzt.");
}

// The calendar asks first and deletes in the background, while contacts and tasks are deleted at
// once through their repositories. In other modules the command does nothing.
void TVelMainFormPimCommands::DeleteSelectedItem()
{
    switch (FForm.FActiveModule) {
    case vmmCalendar:
        DeleteSelectedAppointment();
        break;
    case vmmContacts: {
        // A contact has no read-only state.
        Domain::TContact contact;
        // The contact is filled in only by a successful lookup, so its id is used only after that
        // check.
        if (Contacts()->TryGetSelectedContact(contact) && FForm.FContext) {
            FForm.FContext->FContactRepository->DeleteContact(contact.Id);
            Contacts()->Refresh();
        }
        FForm.UpdateCommandStates();
        break;
    }
    case vmmTasks: {
        Domain::TMailTask task;
        if (!Tasks()->TryGetSelectedTask(task) || !FForm.FContext) {
            FForm.UpdateCommandStates();
            break;
        }
        // Tested after the lookup, because before it the task is only a default object and its
        // flag says nothing about the selection.
        if (task.IsReadOnly) {
            Status("pim.readOnlyExplanation", "Dieses freigegebene Element ist schreibgeschützt.");
            break;
        }
        // The repository is changed first and the list reloaded after it, or the deleted task
        // would still be shown.
        FForm.FContext->FTaskRepository->DeleteTask(task.Id);
        Tasks()->Refresh();
        FForm.UpdateCommandStates();
        break;
    }
    case vmmNotes:
        // The frame skips a read-only note.
        Notes()->DeleteSelected();
        // Updated whether or not a note was deleted, since the selection may have changed.
        FForm.UpdateCommandStates();
        break;
    default:
        break;
    }
}

void TVelMainFormPimCommands::NotesColorButtonClick(const std::string& AButtonName)
{
    TVelNotesFrame* notes = Notes();
    if (!notes->CanModifySelectedNote())
        return;
    // The button's name alone decides the colour; a name without a colour of its own still sets
    // the default one.
    notes->SetSelectedColor(NoteColorForButton(AButtonName));
    Status("notes.status.colorUpdated", "Notizfarbe wurde aktualisiert.");
}

}
