/*
 * Connects the context menus of the mail, calendar, contacts, tasks and notes frames with the main
 * window. A frame's request goes to the shared command object, which calls back into the host here
 * for selections, saving, prompts and ribbon commands. The host looks frames up at each call and
 * keeps no selection of its own. One kind of job, voting information or a note page, runs on a
 * worker thread with its own context and reports back through a completion. The host owns that
 * worker and must wait for it before it goes.
 */
#include "UI/Shell/MainFormContextCommands.h"

#include "Application/Appointments/AppointmentService.h"
#include "Application/Contracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Tasks/TasksFrame.h"

#include <QtCore/QDate>
#include <QtWidgets/QLineEdit>

#include <exception>

namespace Velmora::UI {

void TVelmoraMainForm::CreateContextCommands()
{
    // Host and commands need each other: the host is built first because the commands take it by
    // reference, then it gets a bare pointer back for delivering finished jobs.
    FContextCommandHost = std::make_unique<TVelWindowContextHost>(*this);
    FContextCommands = std::make_unique<TVelContextCommands>(*FContextCommandHost);
    FContextCommandHost->FCommands = FContextCommands.get();
    // The frames' handlers capture this bare pointer, so they may be called only while
    // FContextCommands holds the same object.
    TVelContextCommands* commands = FContextCommands.get();
    if (FMailFrame) {
        FMailFrame->OnMessageCommand = [commands](TVelmoraMessageCommand ACommand) { commands->MessageCommandRequested(ACommand); };
        FMailFrame->MessageCommandAvailable
            = [commands](TVelmoraMessageCommand ACommand) { return commands->MessageCommandAvailable(ACommand); };
    }
    for (TVelmoraModule module : { vmmCalendar, vmmContacts, vmmTasks, vmmNotes }) {
        auto* frame = dynamic_cast<TVelModuleFrame*>(FFrames[module]);
        // A module without a frame of this type is passed over and gets no context commands.
        if (frame == nullptr)
            continue;
        // The module is captured by value, so each frame's requests carry the module they came
        // from.
        frame->CanTakeContextCommand
            = [commands, module](TVelOutlookContextCommand ACommand) { return commands->ContextCommandAvailable(module, ACommand); };
        frame->OnContextCommand = [commands, module](QObject*, TVelOutlookContextCommand ACommand) {
            commands->OutlookContextCommandRequested(module, ACommand);
        };
    }
}

// The defaults for the replaceable parts are set here. The job's body runs on the worker thread
// and therefore works only with its arguments and a context it opens itself, never with the form.
TVelWindowContextHost::TVelWindowContextHost(TVelmoraMainForm& AForm)
    : FMailActionBody([](const std::string& ADatabaseFile, TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage) {
        // A context of the thread's own, on the existing profile, writing at interactive priority.
        Infrastructure::TVelmoraContext context(ADatabaseFile, false, Infrastructure::vwpInteractive, nullptr);
        TVelOutlookMailActionResult result;
        // Only the member that fits the action is filled; any action other than voting information
        // creates a page.
        if (AAction == omaVotingInformation)
            result.Voting = context.FOutlookFeatureService->GetVotingInformation(AMessage.AccountId, AMessage.ServerId);
        else
            result.Page = context.FOutlookFeatureService->CreateOneNotePage(AMessage.AccountId, AMessage);
        return result;
    })
    , FPromptText([](const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequired) {
        // The qualification is needed: a plain PromptText would name the member function of this
        // class, which calls this very function object.
        return UI::PromptText(ATitle, APrompt, AValue, ARequired);
    })
    , FOpenLink([](const std::string& AAddress) { Infrastructure::OpenExternalLink(AAddress); })
    , FForm(AForm)
{
}

// The worker's completion captures this host, so the worker must have ended and its queued calls
// must be gone before the members are destroyed.
TVelWindowContextHost::~TVelWindowContextHost() { ReleaseMailActionThread(); }

bool TVelWindowContextHost::TryGetSelectedMessage(Domain::TMailMessage& AMessage)
{
    // The selection is asked for at each call; false covers both a missing frame and an empty
    // selection, as in the lookups below.
    return FForm.MailFrame() != nullptr && FForm.MailFrame()->TryGetSelectedMessage(AMessage);
}

bool TVelWindowContextHost::TryGetSelectedCalendar(Domain::TMailCalendar& ACalendar)
{
    auto* frame = dynamic_cast<TVelCalendarFrame*>(FForm.ModuleFrame(vmmCalendar));
    return frame != nullptr && frame->TryGetSelectedCalendar(ACalendar);
}

bool TVelWindowContextHost::TryGetSelectedAppointment(Domain::TAppointment& AAppointment)
{
    auto* frame = dynamic_cast<TVelCalendarFrame*>(FForm.ModuleFrame(vmmCalendar));
    return frame != nullptr && frame->TryGetSelectedAppointment(AAppointment);
}

bool TVelWindowContextHost::CanModifySelectedAppointment()
{
    auto* frame = dynamic_cast<TVelCalendarFrame*>(FForm.ModuleFrame(vmmCalendar));
    return frame != nullptr && frame->CanModifySelectedAppointment();
}

bool TVelWindowContextHost::TryGetSelectedContact(Domain::TContact& AContact)
{
    auto* frame = dynamic_cast<TVelContactsFrame*>(FForm.ModuleFrame(vmmContacts));
    return frame != nullptr && frame->TryGetSelectedContact(AContact);
}

bool TVelWindowContextHost::TryGetSelectedTask(Domain::TMailTask& ATask)
{
    auto* frame = dynamic_cast<TVelTasksFrame*>(FForm.ModuleFrame(vmmTasks));
    return frame != nullptr && frame->TryGetSelectedTask(ATask);
}

bool TVelWindowContextHost::TryGetSelectedNote(Domain::TNote& ANote)
{
    auto* frame = dynamic_cast<TVelNotesFrame*>(FForm.ModuleFrame(vmmNotes));
    return frame != nullptr && frame->TryGetSelectedNote(ANote);
}

void TVelWindowContextHost::SaveCalendar(const Domain::TMailCalendar& ACalendar)
{
    FForm.FContext->FCalendarRepository->SaveCalendar(ACalendar);
}

void TVelWindowContextHost::RenameCalendar(const Core::TEntityId& ACalendarId, const std::string& AName)
{
    FForm.FContext->FOutlookFeatureService->RenameCalendar(ACalendarId, AName);
}

void TVelWindowContextHost::SaveAppointment(const Domain::TAppointment& AAppointment)
{
    // The service works on a copy, so whatever it changes in the appointment while saving does not
    // reach the caller.
    Domain::TAppointment appointment = AAppointment;
    FForm.FContext->FAppointmentService->SaveAppointment(appointment);
}

void TVelWindowContextHost::SaveContact(const Domain::TContact& AContact) { FForm.FContext->FContactRepository->SaveContact(AContact); }

void TVelWindowContextHost::SaveTask(const Domain::TMailTask& ATask) { FForm.FContext->FTaskRepository->SaveTask(ATask); }

void TVelWindowContextHost::SetSelectedNoteColor(uint32_t AColor)
{
    if (auto* frame = dynamic_cast<TVelNotesFrame*>(FForm.ModuleFrame(vmmNotes)))
        frame->SetSelectedColor(AColor);
}

void TVelWindowContextHost::Reload(TVelmoraModule AModule)
{
    // The frame's real type decides which refresh is called. A null or any other widget matches
    // none of the casts, and nothing is reloaded.
    QWidget* frame = FForm.ModuleFrame(AModule);
    if (auto* calendar = dynamic_cast<TVelCalendarFrame*>(frame))
        calendar->Refresh();
    else if (auto* contacts = dynamic_cast<TVelContactsFrame*>(frame))
        contacts->Refresh();
    else if (auto* tasks = dynamic_cast<TVelTasksFrame*>(frame))
        tasks->Refresh();
    else if (auto* notes = dynamic_cast<TVelNotesFrame*>(frame))
        notes->Refresh();
}

void TVelWindowContextHost::SetClipboardText(const std::string& AText) { HtmlViewer::CopyPlainTextToClipboard(AText); }

void TVelWindowContextHost::SearchFor(const std::string& AText)
{
    TVelmoraFrame* frame = FForm.MailFrame();
    if (frame == nullptr || frame->SearchEdit() == nullptr)
        return;
    // The text is set before the focus moves, so the user finds the finished search text in the
    // field and can go on typing.
    frame->SearchEdit()->setText(QString::fromStdString(AText));
    frame->SearchEdit()->setFocus(Qt::OtherFocusReason);
}

bool TVelWindowContextHost::PromptText(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequired)
{
    return FPromptText(ATitle, APrompt, AValue, ARequired);
}

void TVelWindowContextHost::PromptInfo(const std::string& ATitle, const std::string& AText)
{
    if (FForm.FPrompts)
        FForm.FPrompts->Info(ATitle, AText);
}

void TVelWindowContextHost::PromptError(const std::string& ATitle, const std::string& AText)
{
    if (FForm.FPrompts)
        FForm.FPrompts->Error(ATitle, AText);
}

void TVelWindowContextHost::Status(const std::string& AText) { FForm.SetStatusText(QString::fromStdString(AText)); }

// A handler that is not available is refused at once. One that sits on the ribbon also needs an
// enabled button, and one that is on no button needs nothing more.
bool TVelWindowContextHost::CommandAvailable(const char* AHandler)
{
    if (FForm.MainRibbon() == nullptr)
        return false;
    const TMainCommandPresenter& presenter = FForm.MainRibbon()->Presenter();
    if (!presenter.IsAvailable(AHandler))
        return false;
    // A command of the ribbon runs from a menu only where its button is enabled.
    bool onRibbon = false;
    // Several buttons may share a handler, and one enabled button is enough: with the first
    // disabled and the second enabled the result is true, with both disabled it is false. The
    // string_view makes this a comparison of text, not of pointers.
    for (const TMainRibbonButtonSpec& button : MainRibbonButtons())
        if (button.Handler != nullptr && std::string_view(button.Handler) == AHandler) {
            onRibbon = true;
            if (presenter.ButtonEnabled(button.Name))
                return true;
        }
    return !onRibbon;
}

void TVelWindowContextHost::RunCommand(const char* AHandler)
{
    // The active module goes along, so the command runs in the same setting as the visible frame.
    if (FForm.MainRibbon() != nullptr)
        FForm.MainRibbon()->Presenter().Run(AHandler, FForm.FActiveModule);
}

// Asks the same question that TryOpenNewMessage asks when no account is given, so a menu can be
// disabled before the attempt would fail.
bool TVelWindowContextHost::CanOpenNewMessage()
{
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    Core::TEntityId account;
    return compose != nullptr && compose->TryGetDefaultAccountId(account);
}

bool TVelWindowContextHost::OpenNewMessage(const std::string& ATo, const std::string& ASubject, const std::string& ABody)
{
    return FForm.TryOpenNewMessage(ATo, ASubject, ABody);
}

void TVelWindowContextHost::OpenLink(const std::string& AAddress) { FOpenLink(AAddress); }

void TVelWindowContextHost::UpdateCommandStates() { FForm.UpdateCommandStates(); }

Core::TDateTime TVelWindowContextHost::LocalToday()
{
    // Takes the calendar day of the computer's local time zone, which near midnight can differ
    // from the UTC day.
    const QDate today = QDate::currentDate();
    return Core::TDateTime::Encode(today.year(), today.month(), today.day());
}

bool TVelWindowContextHost::MailActionsPossible(const Core::TEntityId& AAccountId)
{
    // Tested first, because the account list below is read through the context.
    if (!FForm.FContext || FForm.FShuttingDown)
        return false;
    for (const Domain::TMailAccount& account : FForm.FContext->FAccountRepository->GetAccounts())
        if (account.Id == AAccountId)
            return account.Provider == "exchange" || account.Provider == "office365";
    return false;
}

void TVelWindowContextHost::StartMailAction(TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage)
{
    // A finished worker whose completion already ran is freed before the next starts.
    ReleaseMailActionThread();
    // Shared by both functions below: the worker fills it and the completion reads it, so it lives
    // until the last of them lets go.
    auto result = std::make_shared<TVelOutlookMailActionResult>();
    // The body and the file name are copied here on the calling thread, so the worker does not
    // read the host's members while they may change.
    TVelOutlookMailActionBody body = FMailActionBody;
    const std::string file = TVelmoraMainForm::ProfileDatabaseFile();
    ++FMailActionsStarted;
    FMailActionThread = std::make_unique<TVelWorkerJob>(
        &FForm,
        [body, file, AAction, AMessage, result](TVelWorkerJob&) {
            // No exception may leave the worker's body. The reason travels in Error instead, and
            // an exception of unknown type still leaves a text there, so that a failure can be
            // told from an empty result.
            try {
                *result = body(file, AAction, AMessage);
            } catch (const std::exception& AError) {
                result->Error = AError.what();
            } catch (...) {
                result->Error = "?";
            }
        },
        [this, AAction, result](TVelWorkerJob* AThread) {
            // During shutdown the outcome is dropped; the worker itself is still freed by the
            // destructor.
            if (FForm.FShuttingDown)
                return;
            // Freeing the worker frees this call's captures: what it needs is kept first.
            const std::shared_ptr<TVelOutlookMailActionResult> outcome = result;
            const TVelOutlookMailAction action = AAction;
            // Released only if the member still holds the worker that reports, so a late
            // completion cannot free a newer one. From here on only the two local copies and the
            // host may be used, not the captures.
            if (FMailActionThread.get() == AThread)
                ReleaseMailActionThread();
            if (FCommands)
                FCommands->CompleteOutlookMailAction(action, *outcome);
        });
    // Started only after the member is set, so the completion finds its own worker there when it
    // compares.
    FMailActionThread->Start(QThread::LowPriority);
}

bool TVelWindowContextHost::ShuttingDown() { return FForm.FShuttingDown; }

bool TVelWindowContextHost::MailActionThreadRunning() const { return FMailActionThread != nullptr && !FMailActionThread->Finished(); }

// Blocks the caller until the job's body has returned, so a long request holds up whoever starts
// the next action or closes the window. Does nothing without a worker.
void TVelWindowContextHost::ReleaseMailActionThread()
{
    if (!FMailActionThread)
        return;
    FMailActionThread->Wait();
    // The order counts: only after the wait can no further completion be queued, and it must be
    // dropped before the worker it refers to is freed.
    FMailActionThread->DropQueuedCalls();
    FMailActionThread.reset();
}

}
