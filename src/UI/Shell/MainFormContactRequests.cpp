// The main window's requests from people and notes: mail to a contact, a meeting with a
// contact (the contacts ribbon; the contact dialog asks the same), and a note sent as mail.

#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"
#include "UI/Views/UiLocalization.h"

#include <exception>

namespace Velmora::UI {

void TVelmoraMainForm::ContactEmailRequested(const std::string& /*AName*/, const std::string& AAddress)
{
    // False means that no message could be begun, for want of a window or a sending account, so
    // the user is taken to the account settings.
    if (!TryOpenNewMessage(AAddress, {}, {}))
        AccountSettingsButtonClick();
}

void TVelmoraMainForm::ContactMeetingRequested(const std::string& AName, const std::string& AAddress)
{
    // The calendar frame is needed as well as the dialog: it supplies the day for the meeting and
    // is refreshed afterwards.
    auto* dialog = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog");
    auto* calendar = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
    if (dialog == nullptr || calendar == nullptr || !FContext || FShuttingDown)
        return;
    const std::string address = Core::TrimCopy(AAddress);
    // A name of blanks only counts as missing and the address takes its place in the subject. The
    // name " Vertrieb " gives "Besprechung mit Vertrieb".
    const std::string name = Core::TrimCopy(AName).empty() ? address : Core::TrimCopy(AName);
    try {
        dialog->BeginMeeting(calendar->SelectedDate(), address, Core::TEntityId {});
        dialog->Prefill(LocalizedText("appointment.meetingWith.subject", "Besprechung mit ") + name, std::string());
    } catch (const std::exception& AError) {
        SetStatusText(QString::fromStdString(AError.what()));
        return;
    }
    // FOpenModal, when set, takes the place of the dialog's own modal loop. Only an accepted
    // dialog can have changed the calendar, so a cancelled one causes no refresh.
    if ((FOpenModal ? FOpenModal(dialog) : dialog->exec()) == QDialog::Accepted)
        calendar->Refresh();
}

void TVelmoraMainForm::BindContactRequests()
{
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    auto* contacts = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts]);
    auto* notes = dynamic_cast<TVelNotesFrame*>(FFrames[vmmNotes]);
    // A command is bound only when both its frame and its dialog exist, so the handlers need not
    // test for either again.
    const bool compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm") != nullptr;
    if (contacts != nullptr && compose)
        commands.Bind("ContactEmailButtonClick", [this, contacts] {
            Domain::TContact contact;
            if (!contacts->TryGetSelectedContact(contact))
                return;
            // Checked here so that a contact without an address gets a message in the status bar
            // instead of an empty mail.
            if (Core::TrimCopy(contact.Email1).empty())
                SetStatusText(ShellText("contacts.status.noEmail", "Der ausgewählte Kontakt besitzt keine E-Mail-Adresse."));
            else
                ContactEmailRequested(contact.DisplayName, contact.Email1);
        });
    if (contacts != nullptr && SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog") != nullptr)
        commands.Bind("ContactMeetingButtonClick", [this, contacts] {
            Domain::TContact contact;
            if (contacts->TryGetSelectedContact(contact))
                ContactMeetingRequested(contact.DisplayName, contact.Email1);
        });
    if (notes != nullptr && compose)
        commands.Bind("NotesEmailButtonClick", [this, notes] {
            Domain::TNote note;
            // The order matters: without a selected note the second call is skipped and nothing
            // happens. The account settings open only when a note was there but no message could
            // be begun for it.
            if (notes->TryGetSelectedNote(note) && !TryOpenNewMessage({}, note.Subject, note.Body))
                AccountSettingsButtonClick();
        });
    UpdateCommandStates();
}

}
