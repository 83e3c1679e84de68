#pragma once

// The calendar, contacts, tasks and notes commands of the main window: thin handlers that
// ask the module frame to do the work and report through the status bar. Commands that
// need a window not built yet (the contact, contact group and task dialogs, the compose
// window) are not bound and stay disabled; the appointment dialog's are bound with it
// (MainFormAppointments.cpp). Deleting an appointment reaches its
// server, so it runs on a thread of its own and the window does not wait for it.

#include "Core/DateTime.h"

#include <QtCore/QDate>

#include "Domain/PimEntities.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Velmora::UI {

class TVelmoraMainForm;
class TMainCommandPresenter;
class TVelCalendarFrame;
class TVelContactsFrame;
class TVelTasksFrame;
class TVelNotesFrame;
class TVelWorkerJob;

// Deletes an appointment locally and on its server, on the delete thread: the profile file
// and the appointment (an occurrence stands for its whole series). Raises on failure.
using TAppointmentDeleter = std::function<void(const std::string& ADatabaseFile, const Domain::TAppointment& AAppointment)>;

// What the user chose to delete of a selected appointment: nothing, the one occurrence of
// a series, or the appointment (for an occurrence its whole series).
enum TVelAppointmentDeleteChoice : uint8_t { adcCancel, adcOccurrence, adcWhole };

enum TVelTaskDueChoice : uint8_t { tdcToday, tdcTomorrow, tdcThisWeek, tdcNextWeek, tdcNoDate };

// The due date a follow-up command gives, from the local date of today: tomorrow is the
// next day, this week the Sunday that closes the ISO week (Monday to Sunday), next week the
// Sunday after; no date is none.
Core::TDateTime TaskDueDateFor(TVelTaskDueChoice AChoice, QDate ALocalToday);

// The locale's short date form with the year written whole, so that a date shown in a
// prompt reads back as the same day; and its parse (an invalid QDate when the text is not
// such a date).
QString PimPromptDateFormat();
QDate ParsePimPromptDate(const QString& AText);

// The note colour of a colour button (yellow for any other sender).
uint32_t NoteColorForButton(const std::string& AButtonName);

class TVelMainFormPimCommands {
public:
    explicit TVelMainFormPimCommands(TVelmoraMainForm& AForm);
    ~TVelMainFormPimCommands();

    // Binds the handlers whose frame exists.
    void Bind(TMainCommandPresenter& ACommands);

    void CalendarGoToDateButtonClick();
    void TaskCompleteButtonClick();
    void TaskDueButtonClick(TVelTaskDueChoice AChoice);
    void TaskDueCustomButtonClick();
    void NotesColorButtonClick(const std::string& AButtonName);
    // The Delete command in the calendar, contacts, tasks and notes modules: the selected
    // item of the active module.
    void DeleteSelectedItem();
    // An appointment is being deleted (Delete waits for it in the calendar).
    bool AppointmentDeleteRunning() const;
    // The shutdown waits for the delete thread, then the window frees it.
    void ReleaseAppointmentDeleteThread();
    // The delete thread's body (tests replace it); the default opens a context of its own.
    TAppointmentDeleter FDeleteAppointment;
    // The same for one occurrence, which becomes an exception of its series.
    TAppointmentDeleter FDeleteOccurrence;
    // The question before a deletion (tests replace it): an occurrence asks whether the
    // occurrence or the whole series goes, anything else whether it goes at all.
    std::function<TVelAppointmentDeleteChoice(const Domain::TAppointment&)> FAskAppointmentDelete;

    // One line of text asked through the shared prompt (tests replace it): title, prompt,
    // value in and out, whether a value is required; false when cancelled.
    std::function<bool(const std::string&, const std::string&, std::string&, bool)> FPromptText;
    // Today's local date (tests fix it).
    std::function<QDate()> FLocalToday;

private:
    TVelCalendarFrame* Calendar() const;
    TVelContactsFrame* Contacts() const;
    TVelTasksFrame* Tasks() const;
    TVelNotesFrame* Notes() const;
    void Status(std::string_view AKey, std::string_view AFallback);
    void DeleteSelectedAppointment();
    void AppointmentDeleteFinished(TVelWorkerJob* AThread, const std::string& AErrorText);

    TVelmoraMainForm& FForm;
    std::unique_ptr<TVelWorkerJob> FAppointmentDeleteThread;
};

}
