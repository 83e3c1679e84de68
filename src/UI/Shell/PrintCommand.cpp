/*
 * Prints the selected item of the active module by way of the report manager. The host names the
 * module and fills in a copy of the selected item, which becomes the data source matching its
 * report kind. The manager then opens with that source and the report folder. Success and caught
 * errors both end as a status text, so the caller gets no result back.
 */
#include "UI/Shell/PrintCommand.h"

#include "Application/Reporting/PrintData.h"
#include "Core/Exceptions.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/UiLocalization.h"

#include <exception>

namespace Velmora::UI {

std::string ReportFolderFor(const std::string& AProfileDatabaseFile)
{
    // The slash is kept by the + 1: "/home/a/mail.db" gives "/home/a/Reports", and "/mail.db"
    // gives "/Reports". A bare file name gives the relative path "Reports", which depends on the
    // working directory.
    const size_t slash = AProfileDatabaseFile.find_last_of('/');
    if (slash == std::string::npos)
        return "Reports";
    return AProfileDatabaseFile.substr(0, slash + 1) + "Reports";
}

namespace {

// A printed date in the interface language's form ("12/31/2026 11:49 AM" in English,
// "31.12.2026 11:49" in German), as every window of the program writes it.
std::string PrintedDate(Core::TDateTime ALocalWallTime)
{
    return InterfaceDateText(ALocalWallTime, idsNumericDateTime);
}

[[noreturn]] void RaiseNothingToPrint(const char* AKey, const char* AGerman)
{
    // Throwing leaves the switch before OpenReportManager is reached, so no report manager opens
    // without an item.
    throw Core::EInvalidOperation(LocalizedText(AKey, AGerman));
}

}

void TVelPrintCommand::BackstagePrintButtonClick()
{
    try {
        // The mail case relies on this initial value; every other module that can print sets its
        // own kind.
        Application::TBrimvaleReportKind kind = Application::TBrimvaleReportKind::prkMail;
        std::shared_ptr<velReport::TvrMemoryDataSource> data;
        switch (FHost.ActiveModule()) {
        case vmmMail: {
            Domain::TMailMessage message;
            if (!FHost.TryGetSelectedMessage(message))
                RaiseNothingToPrint("backstage.print.noMessage", "Keine Nachricht zum Drucken ausgewählt.");
            // PrintedDate is passed as a function, so the report data gets its dates in the
            // interface language without knowing the UI code.
            data = Application::CreateMailReportData(message, PrintedDate);
            break;
        }
        case vmmCalendar: {
            Domain::TAppointment appointment;
            if (!FHost.TryGetSelectedAppointment(appointment))
                RaiseNothingToPrint("backstage.print.noAppointment", "Kein Termin zum Drucken ausgewählt.");
            kind = Application::TBrimvaleReportKind::prkCalendar;
            data = Application::CreateAppointmentReportData(appointment, PrintedDate);
            break;
        }
        case vmmContacts: {
            Domain::TContact contact;
            if (!FHost.TryGetSelectedContact(contact))
                RaiseNothingToPrint("backstage.print.noContact", "Kein Kontakt zum Drucken ausgewählt.");
            kind = Application::TBrimvaleReportKind::prkContact;
            // Contacts are the one kind built without the date function.
            data = Application::CreateContactReportData(contact);
            break;
        }
        case vmmTasks: {
            Domain::TMailTask task;
            if (!FHost.TryGetSelectedTask(task))
                RaiseNothingToPrint("backstage.print.noTask", "Keine Aufgabe zum Drucken ausgewählt.");
            kind = Application::TBrimvaleReportKind::prkTask;
            data = Application::CreateTaskReportData(task, PrintedDate);
            break;
        }
        case vmmNotes: {
            Domain::TNote note;
            if (!FHost.TryGetSelectedNote(note))
                RaiseNothingToPrint("backstage.print.noNote", "Keine Notiz zum Drucken ausgewählt.");
            kind = Application::TBrimvaleReportKind::prkNote;
            data = Application::CreateNoteReportData(note, PrintedDate);
            break;
        }
        default: RaiseNothingToPrint("backstage.print.nothing", "Kein druckbares Element ausgewählt.");
        }
        // Reached only with data set, since each case either fills it or throws. The call is modal
        // and returns once the manager is closed.
        FHost.OpenReportManager(ReportFolderFor(FHost.ProfileDatabasePath()), kind, std::move(data));
    } catch (const std::exception& AError) {
        // The store's and the designer's errors alike; none may leave the command's handler.
        FHost.Status(LocalizedText("backstage.print.failed", "Berichte konnten nicht geöffnet werden: ") + AError.what());
        return;
    }
    // Shown after the manager has closed, whether or not something was printed; the return in the
    // handler keeps it from replacing the error text.
    FHost.Status(LocalizedText("backstage.print.done", "Berichtsvorlagen und Druck wurden geöffnet."));
}

}
