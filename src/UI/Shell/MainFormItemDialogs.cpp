// The item dialogs the PIM modules open: the contact dialog for "Neuer Kontakt" and for a
// person opened in the contacts frame, the task dialog for "Neue Aufgabe" and for a task
// opened in the tasks frame, and the mails their commands ask for.

#include "UI/Shell/MainForm.h"

#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Dialogs/Contact/ContactDialog.h"
#include "UI/Dialogs/DistributionList/DistributionListDialog.h"
#include "UI/Dialogs/Task/TaskDialog.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QPointer>

namespace Velmora::UI {

namespace {

// The command picks the wording and the task's subject fills it: for a task "Budget", tmcAssign
// gives "Aufgabenanfrage: Budget" in the German text.
std::string TaskMailSubject(const Domain::TMailTask& ATask, TTaskMailCommand ACommand)
{
    switch (ACommand) {
    case tmcAssign: return LocalizedFormat("taskMail.subject.assign", "Aufgabenanfrage: %s", { ATask.Subject });
    case tmcAccept: return LocalizedFormat("taskMail.subject.accept", "Aufgabenanfrage angenommen: %s", { ATask.Subject });
    case tmcDecline: return LocalizedFormat("taskMail.subject.decline", "Aufgabenanfrage abgelehnt: %s", { ATask.Subject });
    // Left to the return below, which also takes a value the switch does not name, so there is no
    // path without a subject.
    case tmcStatusReport: break;
    }
    return LocalizedFormat("taskMail.subject.statusReport", "Statusbericht: %s", { ATask.Subject });
}

}

// The text of the mail a task command sends, in the program's language: subject line,
// then the task's subject, state, priority, progress, due date and its notes.
std::string TaskMailBody(const Domain::TMailTask& ATask)
{
    std::string body = LocalizedFormat("taskMail.task", "Aufgabe: %s", { ATask.Subject });
    body += "\r\n" + LocalizedFormat("taskMail.status", "Status: %s", { TaskStateText(ATask.State) });
    body += "\r\n" + LocalizedFormat("taskMail.priority", "Priorität: %s", { TaskPriorityText(ATask.Priority) });
    // The doubled percent sign stands for a single one in the text: a value of 40 reads
    // "Fortschritt: 40 %".
    body += "\r\n" + LocalizedFormat("taskMail.progress", "Fortschritt: %d %%", { static_cast<int64_t>(ATask.PercentComplete) });
    // A task without a due date gets no due line at all, instead of one with an empty value.
    if (ATask.DueUtc) {
        body += "\r\n" + LocalizedFormat("taskMail.due", "Fällig: %s", { InterfaceDateText(ATask.DueUtc, idsNumericDate) });
    }
    // Trimming decides just whether there are notes. Notes of blanks alone are left out, others go
    // in untrimmed after an empty line.
    if (!Core::TrimCopy(ATask.Body).empty())
        body += "\r\n\r\n" + ATask.Body;
    return body;
}

// Connects the shared dialogs with the ribbon commands and with the frames' open events. Contacts
// and tasks are bound apart from each other, and each part is skipped as a whole when its dialog,
// frame or repository is missing. The dialogs are reused, so a handler has to call BeginNew or
// BeginEdit before exec, or the dialog would open without having been prepared for the item.
void TVelmoraMainForm::BindItemDialogs()
{
    if (!FContext || !FMainRibbon)
        return;
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    auto* contactDialog = SharedDialogAs<TVelContactDialog>("TVelContactDialog");
    auto* contactsFrame = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts]);
    if (contactDialog != nullptr && contactsFrame != nullptr && FContext->FContactRepository) {
        contactDialog->Bind(FContext->FContactRepository);
        // The contact dialog's mail and meeting commands open their windows once the dialog
        // has closed.
        contactDialog->Editor().OnEmail = [this](const std::string& AName, const std::string& AAddress) {
            // Name and address are captured as copies, because the handler has returned by the
            // time the queued call runs and its references may be gone.
            QMetaObject::invokeMethod(this, [this, AName, AAddress] {
                // Tested when the call runs and not when it is queued, since the shutdown can
                // begin in between.
                if (!FShuttingDown)
                    ContactEmailRequested(AName, AAddress);
            }, Qt::QueuedConnection);
        };
        // A meeting needs the appointment dialog; without it OnMeeting is not set here.
        if (SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog") != nullptr)
            contactDialog->Editor().OnMeeting = [this](const std::string& AName, const std::string& AAddress) {
                QMetaObject::invokeMethod(this, [this, AName, AAddress] {
                    if (!FShuttingDown)
                        ContactMeetingRequested(AName, AAddress);
                }, Qt::QueuedConnection);
            };
        // A QPointer turns null when its object is destroyed, so a command that comes after the
        // dialog or the frame has gone finds null and not a dangling pointer.
        QPointer<TVelContactDialog> dialog(contactDialog);
        QPointer<TVelContactsFrame> frame(contactsFrame);
        commands.Bind("NewContactButtonClick", [dialog, frame] {
            if (!dialog || !frame)
                return;
            // Into the address book the user has selected: an account's is uploaded by its next run.
            dialog->BeginNew(frame->NewContactAccountId());
            // exec runs an event loop of its own in which the frame can be destroyed, so the frame
            // is tested again before the refresh. A cancelled dialog leaves the list alone.
            if (dialog->exec() == QDialog::Accepted && frame)
                frame->Refresh();
        });
        // May be null. The group command then stays unbound, and the open handler further down
        // ignores contact groups while persons still open.
        QPointer<TVelDistributionListDialog> groupDialog(SharedDialogAs<TVelDistributionListDialog>("TVelDistributionListDialog"));
        if (groupDialog) {
            groupDialog->Bind(FContext->FContactRepository);
            commands.Bind("NewContactGroupButtonClick", [groupDialog, frame] {
                if (!groupDialog || !frame)
                    return;
                groupDialog->BeginNew();
                if (groupDialog->exec() == QDialog::Accepted && frame)
                    frame->Refresh();
            });
        }
        // A contact group opens in the group dialog, a person in the contact dialog.
        contactsFrame->OnOpenItem = [dialog, groupDialog, frame](QObject*) {
            Domain::TContact contact;
            if (!frame || !frame->TryGetSelectedContact(contact))
                return;
            if (contact.Kind == Domain::ckDistributionList) {
                if (!groupDialog)
                    return;
                groupDialog->BeginEdit(contact);
                if (groupDialog->exec() == QDialog::Accepted && frame)
                    frame->Refresh();
                return;
            }
            // Tested here and not at the start, because a contact group can be opened without the
            // contact dialog.
            if (!dialog)
                return;
            dialog->BeginEdit(contact);
            if (dialog->exec() == QDialog::Accepted && frame)
                frame->Refresh();
        };
    }
    auto* taskDialog = SharedDialogAs<TVelTaskDialog>("TVelTaskDialog");
    auto* tasksFrame = dynamic_cast<TVelTasksFrame*>(FFrames[vmmTasks]);
    if (taskDialog != nullptr && tasksFrame != nullptr && FContext->FTaskRepository) {
        // The feature service goes over as a raw pointer: the context stays its owner and has to
        // outlive the dialog's use of it.
        taskDialog->Bind(FContext->FTaskRepository, FContext->FOutlookFeatureRepository, FContext->FOutlookFeatureService.get());
        // Called directly and not queued, so the task is read while the reference is still valid.
        // TaskMailCommandRequested does the queueing itself, with finished texts.
        taskDialog->Editor().OnMailCommand = [this](const Domain::TMailTask& ATask, TTaskMailCommand ACommand) {
            TaskMailCommandRequested(ATask, ACommand);
        };
        QPointer<TVelTaskDialog> dialog(taskDialog);
        QPointer<TVelTasksFrame> frame(tasksFrame);
        commands.Bind("NewTaskButtonClick", [dialog, frame] {
            if (!dialog || !frame)
                return;
            dialog->BeginNew(frame->PreferredAccountId());
            if (dialog->exec() == QDialog::Accepted && frame)
                frame->Refresh();
        });
        // The object passed in is ignored; the frame's own selection decides which task opens, and
        // without one nothing happens.
        tasksFrame->OnOpenItem = [dialog, frame](QObject*) {
            Domain::TMailTask task;
            if (!dialog || !frame || !frame->TryGetSelectedTask(task))
                return;
            dialog->BeginEdit(task);
            if (dialog->exec() == QDialog::Accepted && frame)
                frame->Refresh();
        };
    }
}

// Recipient, subject and body are made at once from the task, and the message window is opened
// later from the event loop. An assignment goes to the assignee; an acceptance, a refusal or a
// status report goes back to the delegator.
void TVelmoraMainForm::TaskMailCommandRequested(const Domain::TMailTask& ATask, TTaskMailCommand ACommand)
{
    if (FShuttingDown)
        return;
    // An address of blanks alone becomes an empty string, and the command still goes ahead with
    // it.
    const std::string to = Core::TrimCopy(ACommand == tmcAssign ? ATask.Assignee : ATask.Delegator);
    const std::string subject = TaskMailSubject(ATask, ACommand);
    const std::string body = TaskMailBody(ATask);
    // After the task dialog's own handler has returned and the dialog has closed.
    QMetaObject::invokeMethod(this, [this, to, subject, body] {
        // Asked a second time, because the window may have started to shut down while the call was
        // waiting in the queue.
        if (FShuttingDown)
            return;
        // When no new message can be opened, the user is taken to the account settings instead.
        if (!TryOpenNewMessage(to, subject, body))
            AccountSettingsButtonClick();
    }, Qt::QueuedConnection);
}

}
