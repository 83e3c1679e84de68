// The dialog self-test: every shared dialog and window opened once with harmless content,
// a handful of layout and behaviour checks on the way, the hint coverage of the open
// windows and, with an output folder, the coverage file and a final screenshot of every
// window before the ordinary shutdown.

#include "Application/Reporting/PrintData.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Dialogs/Delegate/DelegateDialog.h"
#include "UI/Dialogs/Folder/FolderDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/ReportManager/ReportManagerDialog.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Message/MessageForm.h"
#include "UI/Notes/NoteDialog.h"
#include "UI/Shell/DialogSmoke.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SelfTestCapture.h"
#include "UI/Shell/SelfTestHints.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/StartModes.h"
#include "UI/Shell/StartupForm.h"
#include "UI/Shell/StartupTrace.h"
#include "UI/Shell/UpdateDialogs.h"
#include "UI/Views/Theme.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velDockManager/TabGroup.h"
#include "velDockManager/FloatingWindow.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include "Infrastructure/Storage/StorageFiles.h"

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <filesystem>

namespace Velmora::UI {

namespace {

// Shows a window without blocking, so the self-test carries on while the window stays open. A null
// pointer is accepted, which lets callers pass the result of a dialog lookup directly. The pump
// comes last, before the caller reads or captures anything from the window.
void DialogSmokeShow(QWidget* AWindow)
{
    if (AWindow == nullptr)
        return;
    AWindow->show();
    AWindow->raise();
    SelfTestPump();
}

// Gives the middle of a widget in screen coordinates, the form in which the drag calls below take
// their points. Dividing by 2.0 keeps half pixels: a width of 401 gives 200.5. The widget must not
// be null.
QPointF DialogSmokeCentre(QWidget* AWidget)
{
    return AWidget->mapToGlobal(QPointF(AWidget->width() / 2.0, AWidget->height() / 2.0));
}

}

// Runs the numbered sections strictly in order, because later ones use the account, windows and
// layout left by earlier ones. A failed check throws Core::Exception and leaves the method at
// once, so the last trace line written shows how far the run came. Two plain returns also end it
// early: no account after section 4, and no output folder in section 14.
void TVelmoraMainForm::RunDialogSmoke()
{
    WriteShellTrace("DIALOG_SMOKE_BEGIN");

    // 1. Confirmations: OK is the default, left of cancel.
    if (TVelPromptDialog* prompt = SharedPromptDialog()) {
        // The prompt has to be on screen before the check: isVisible() on the cancel button is
        // false while its window is hidden, and the two global x positions mean something only
        // after layout.
        prompt->show();
        SelfTestPump();
        QPushButton* ok = prompt->OkButton();
        QPushButton* cancel = prompt->CancelButton();
        // The null tests come first and short-circuit, so neither button is dereferenced when one
        // is missing. The order is judged by the global x of each button's top left corner, for
        // example 100 for OK against 200 for cancel.
        const bool fine = ok != nullptr && cancel != nullptr
            && DialogSmokePromptOrderOk(ok->isDefault(), cancel->isVisible() && !cancel->isDefault(), ok->mapToGlobal(QPoint()).x(),
                cancel->mapToGlobal(QPoint()).x());
        // Hidden before the result is looked at, so a failed check does not leave the prompt open
        // behind the exception.
        prompt->hide();
        if (!fine)
            throw Core::Exception(DialogSmokePromptOrderError);
    }
    WriteShellTrace("DIALOG_SMOKE_PROMPT_ORDER_OK");

    // 2. No synchronisation; an account when the profile has none.
    if (SyncTimer != nullptr)
        SyncTimer->stop();
    FInitialSyncPending = false;
    // A profile that already has accounts keeps them unchanged and skips this whole block.
    // Otherwise the block creates one account that is the default but not enabled.
    if (FContext->FAccountRepository->GetAccounts().empty()) {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Dialog-Prüfkonto";
        account.EmailAddress = std::string("dialog-pruefkonto@") + SelfTestDomain;
        account.Provider = "imap";
        account.IsDefault = true;
        account.IsEnabled = false;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingPort = 993;
        settings.IncomingSecurity = "tls";
        settings.OutgoingPort = 587;
        settings.OutgoingSecurity = "starttls";
        settings.IncomingUser = account.EmailAddress;
        settings.OutgoingUser = account.EmailAddress;
        settings.AuthMode = "password";
        settings.SyncDays = 30;
        settings.SyncLimit = 100;
        // The key carries the new account's id, so two runs on different profiles do not share
        // one. No password is stored in this block.
        settings.CredentialKey = "velmora-dialog-smoke:" + account.Id;
        // The account is saved before its folders and calendar are ensured, since both of those
        // calls refer to it by id. The inbox lookup further down in turn needs the folders.
        FContext->FAccountRepository->SaveAccount(account, settings);
        FContext->FAccountRepository->EnsureStandardFolders(account.Id);
        FContext->FAccountRepository->EnsureDefaultCalendar(account.Id);
        // Bound and refreshed after the account and its folders are stored, so that the frame
        // reads a profile which already contains them.
        FMailFrame->Bind(FContext->FMailRepository, FContext->FCategoryRepository, ProfileDatabaseFile(), true);
        // The new account's inbox is the folder the message list then shows.
        FMailFrame->Refresh();
        Domain::TMailFolder inbox;
        // Without an inbox the selection stays as the refresh left it, and the run goes on.
        if (FContext->FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkInbox, inbox))
            FMailFrame->SelectFolder(account.Id, inbox.Id);
        // The cast gives null when the calendar module has no frame yet or holds a frame of
        // another type, and the refresh is then skipped.
        if (auto* calendarFrame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]))
            calendarFrame->Refresh();
    }
    WriteShellTrace("DIALOG_SMOKE_ACCOUNT_READY");

    // 3. The mail workspace's dock anchor, floating the preview and docking it back.
    velDockManager::TvelDockManager* dock = FMailFrame->DockManager();
    // A missing dock manager and a missing panel both end as a null list, so the single test that
    // follows covers both. From there on dock is known to be non-null.
    velDockManager::TvelDockPanel* list = dock != nullptr ? dock->FindPanel("mail-list") : nullptr;
    if (list == nullptr || list->CanFloat() || list->CanMove())
        throw Core::Exception("The message-list centre must remain the fixed mail-workspace dock anchor.");
    if (dock->FindGroupControl("mail-list") == nullptr)
        throw Core::Exception("The mail-workspace centre dock group is missing.");
    // The rectangle is built from two corners, not from a corner and a size: 120,120 to 620,560
    // makes a window 500 wide and 440 high.
    dock->FloatPanel("mail-preview", QRectF(QPointF(120, 120), QPointF(620, 560)));
    SelfTestPump();
    // Exactly one floating window is demanded, so index 0 in the next check must be the preview's.
    // A second panel already floating at this point would fail the run.
    if (dock->FindGroupControl("mail-preview") == nullptr || dock->FloatingWindowCount() != 1)
        throw Core::Exception("The preview panel did not enter a floating site.");
    // The dock manager belongs to the mail frame, yet its floating windows have to be children of
    // the enclosing main form.
    if (dock->FloatingWindow(0)->parentWidget() != this)
        throw Core::Exception("The frame-hosted dock manager did not resolve its enclosing main form.");
    // Both centres are taken before the drag starts, while the preview still has its floating
    // group. The simulated drag then runs from the middle of that group to the middle of the
    // message list.
    const QPointF from = DialogSmokeCentre(dock->FindGroupControl("mail-preview"));
    const QPointF to = DialogSmokeCentre(dock->FindGroupControl("mail-list"));
    dock->HandleDragBegin("mail-preview", from);
    dock->HandleDragMove(to);
    // The target is read while the drag is still in progress and before anything is dropped. It
    // has to be valid and must not be a floating one.
    const velDockManager::TvelDockDropTarget target = dock->DropTargetAt(to);
    if (!target.Valid || target.Float) {
        // The drag is closed before the exception leaves, so the dock manager is not left in the
        // middle of one. This path passes true, the successful drop below passes false.
        dock->HandleDragEnd(to, true);
        throw Core::Exception("The main mail site was not recognized while docking a floating preview back.");
    }
    dock->HandleDragEnd(to, false);
    SelfTestPump();
    SelfTestPump();
    if (dock->IsPanelFloating("mail-preview"))
        throw Core::Exception("The floating preview did not dock back into the mail frame.");
    // The drop above aimed at the middle of the list's group, so the preview is now placed
    // explicitly to the right of the list, giving the following sections a known layout.
    dock->Dock("mail-preview", velDockManager::dkRight, "mail-list", 0.56);
    SelfTestPump();
    WriteShellTrace("DIALOG_SMOKE_DOCK_REDOCK_OK");

    // 4. A new note.
    auto* note = SharedDialogAs<TVelNoteDialog>("TVelNoteDialog");
    if (note != nullptr) {
        note->BeginNew();
        DialogSmokeShow(note);
    }
    WriteShellTrace("DIALOG_SMOKE_NOTE_SHOWN");

    // 5. The message window through the message-open run.
    const std::vector<Domain::TMailAccount> accounts = FContext->FMailRepository->GetAccounts();
    // The remaining sections all work with an account id. This return ends the run without an
    // exception and without queueing the close at the end.
    if (accounts.empty())
        return;
    // A copy of the first account, used by the later sections for the compose window, calendar,
    // signature, report note, delegates and folder.
    const Domain::TMailAccount account = accounts.front();
    RunMessageOpenSmoke();
    WriteShellTrace("DIALOG_SMOKE_MESSAGE_REQUESTED");
    auto* message = SharedDialogAs<TVelMessageForm>("TVelMessageForm");
    // The null test is part of the condition, so without a message window it just stays false. The
    // title is compared as well, because the shared window could be visible with another message
    // in it; the attachment panel must be visible and hold at least one chip.
    SelfTestWaitFor([message] {
        return message != nullptr && message->isVisible() && message->AttachmentPanel() != nullptr
            && message->AttachmentPanel()->isVisible() && message->AttachmentChipCount() > 0
            && message->windowTitle().contains(QStringLiteral("Nachricht ohne Vorschau öffnen"), Qt::CaseInsensitive);
    }, 5000, 25);
    WriteShellTrace("DIALOG_SMOKE_MESSAGE_READY");

    // 6. The compose window keeps two recipients as chips.
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    if (compose != nullptr) {
        compose->BeginNew(account.Id);
        DialogSmokeShow(compose);
        // Two addresses joined by "; ", so that the checks below cover the separator and not just
        // a single recipient.
        const std::string recipients
            = std::string("empfaenger.eins@") + SelfTestDomain + "; empfaenger.zwei@" + SelfTestDomain;
        compose->ToEdit()->SetText(recipients);
        if (!DialogSmokeRecipientsPreserved(recipients, compose->ToEdit()->Text()))
            throw Core::Exception(DialogSmokeRecipientPreserveError);
        // Checked apart from the text above: the field could return both addresses correctly while
        // the last one is still typed text that has not become a chip.
        if (!DialogSmokeRecipientsCommitted(compose->ToEdit()->PendingText()))
            throw Core::Exception(DialogSmokeRecipientChipError);
        // Emptied again, so the addresses are gone from the field when the window is captured in
        // section 18.
        compose->ToEdit()->SetText("");
    }
    WriteShellTrace("DIALOG_SMOKE_RECIPIENT_CHIPS_OK");
    WriteShellTrace("DIALOG_SMOKE_COMPOSE_SHOWN");
    // getenv returns null for an unset variable, and a string must not be built from null, hence
    // the empty text. The page is worked out here but applied in section 13.
    const char* pageValue = std::getenv("VELMORA_DIALOG_SMOKE_COMPOSE_PAGE");
    const int composePage = DialogSmokeComposePage(pageValue != nullptr ? pageValue : "");

    // 7. The people and item dialogs, each prepared; a stand-in shows what it is.
    if (auto* addressBook = SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog"))
        addressBook->BeginSelect("", "", "");
    // Preparation goes through the typed lookup and showing through the plain one. If the dialog
    // is not of the expected type, the preparation is skipped and whatever the plain lookup
    // returns is still shown. The same pairing is used for the dialogs below.
    DialogSmokeShow(SharedDialog("TVelAddressBookDialog"));
    DialogSmokeShow(SharedDialog("TVelDistributionListDialog"));
    if (auto* appointment = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog")) {
        // A profile whose accounts have no calendar yet gets the first account's.
        Core::TEntityId calendar;
        // Only Core::Exception is taken to mean that there is no default calendar. The handler
        // creates one for the account and asks again by account; an exception thrown there leaves
        // the self-test.
        try {
            calendar = FContext->FCalendarRepository->GetDefaultCalendarId();
        } catch (const Core::Exception&) {
            FContext->FAccountRepository->EnsureDefaultCalendar(account.Id);
            calendar = FContext->FCalendarRepository->GetDefaultCalendarIdForAccount(account.Id);
        }
        appointment->BeginMeeting(Core::TDateTime::Now().AddDays(1), std::string("teilnehmer@") + SelfTestDomain, calendar);
        appointment->Prefill("Projektbesprechung", "Agenda und Besprechungsnotizen");
    }
    DialogSmokeShow(SharedDialog("TVelAppointmentDialog"));
    DialogSmokeShow(SharedDialog("TVelContactDialog"));
    DialogSmokeShow(SharedDialog("TVelTaskDialog"));
    if (auto* accountDialog = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog"))
        accountDialog->BeginNew();
    DialogSmokeShow(SharedDialog("TVelAccountDialog"));
    if (auto* automation = SharedDialogAs<TVelAutomationDialog>("TVelAutomationDialog"))
        automation->PrepareShow();
    DialogSmokeShow(SharedDialog("TVelAutomationDialog"));
    WriteShellTrace("DIALOG_SMOKE_AUTOMATION_SHOWN");

    // 8. Enter in the signature editor must not close its dialog.
    if (auto* signature = SharedDialogAs<TVelSignatureDialog>("TVelSignatureDialog")) {
        signature->SelectAccount(account.Id);
        signature->PrepareShow();
        DialogSmokeShow(signature);
        // Enter in a QDialog presses its default button, which would close the dialog while a
        // signature is being typed. QDialog can also choose a default among its auto-default
        // buttons when it is shown, so the check has to follow the show.
        if (signature->OkButton() != nullptr && signature->OkButton()->isDefault())
            throw Core::Exception("Signature editor Enter key must not invoke the dialog OK button.");
    }
    WriteShellTrace("DIALOG_SMOKE_SIGNATURE_SHOWN");

    // 9. The report manager over the profile's report folder with a note to print.
    WriteShellTrace("DIALOG_SMOKE_REPORT_MANAGER_CREATE_BEGIN");
    // This dialog has an accessor of its own instead of a name in the shared lookup. That is why
    // it is hidden, captured and released separately from the list of names below.
    TVelReportManagerDialog* reports = ReportManagerDialog(this);
    WriteShellTrace("DIALOG_SMOKE_REPORT_MANAGER_CREATED");
    // The note exists only in memory to feed the report; this method does not save it to the
    // profile.
    Domain::TNote reportNote;
    reportNote.Id = Core::NewEntityId();
    reportNote.AccountId = account.Id;
    reportNote.Subject = "Berichtsvorlagen prüfen";
    reportNote.Body = "Synthetischer Inhalt für den Velmora-Dialogtest.";
    // One reading of the clock serves both fields, so the note counts as unmodified since its
    // creation.
    reportNote.CreatedUtc = reportNote.UpdatedUtc = Core::TDateTime::Now();
    reports->Configure(ReportManagerFolder(ProfileDatabaseFile()), Application::TBrimvaleReportKind::prkNote,
        Application::CreateNoteReportData(reportNote));
    WriteShellTrace("DIALOG_SMOKE_REPORT_MANAGER_CONFIGURED");
    DialogSmokeShow(reports);
    WriteShellTrace("DIALOG_SMOKE_REPORT_MANAGER_SHOWN");

    // 10. Delegates, folder, reminders, view settings, what's new.
    if (auto* delegates = SharedDialogAs<TVelDelegateDialog>("TVelDelegateDialog"))
        delegates->BeginEdit(account.Id);
    DialogSmokeShow(SharedDialog("TVelDelegateDialog"));
    WriteShellTrace("DIALOG_SMOKE_DELEGATE_SHOWN");
    if (auto* folderDialog = SharedDialogAs<TVelFolderDialog>("TVelFolderDialog")) {
        // Built in memory with a fresh id and not saved here, so the dialog can be opened even if
        // the profile has no such folder.
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = account.Id;
        folder.DisplayName = "Posteingang";
        folder.Kind = Domain::mfkInbox;
        folder.ServerId = "distinguished:inbox";
        folderDialog->BeginEdit(folder);
        // Opens the dialog on its last page: with three tabs the index becomes 2. With one tab or
        // none there is nothing to switch.
        if (folderDialog->Tabs() != nullptr && folderDialog->Tabs()->count() > 1)
            folderDialog->Tabs()->setCurrentIndex(folderDialog->Tabs()->count() - 1);
    }
    DialogSmokeShow(SharedDialog("TVelFolderDialog"));
    WriteShellTrace("DIALOG_SMOKE_FOLDER_SHOWN");
    DialogSmokeShow(SharedDialog("TVelReminderDialog"));
    // The dialog is filled from fixed values and not from the stored view preferences, so its
    // appearance does not depend on the profile in use.
    if (auto* viewSettings = SharedDialogAs<TVelViewSettingsDialog>("TVelViewSettingsDialog"))
        viewSettings->Configure(static_cast<TVelmoraSortField>(0), true, true, false, true, 3, 63, static_cast<TVelmoraMessageViewMode>(0),
            static_cast<TVelmoraReadingPanePosition>(0), static_cast<TVelmoraFolderPaneMode>(0), true, 2000, false);
    DialogSmokeShow(SharedDialog("TVelViewSettingsDialog"));
    // A QPointer, because this dialog is used again in section 18 and deleted in section 19. If
    // something destroys it in between, the pointer turns null instead of dangling.
    QPointer<TVelWhatsNewDialog> whatsNew = SharedDialogAs<TVelWhatsNewDialog>("TVelWhatsNewDialog");
    if (whatsNew)
        whatsNew->PrepareContent(ApplicationVersion());
    DialogSmokeShow(whatsNew);
    SelfTestPump();

    // 11. The theme's palette on every form.
    if (FThemeController)
        FThemeController->ApplyPaletteToAllForms();

    // 12. Hint coverage of every open window.
    const TVelHintCoverage coverage = CollectOpenWindowHintCoverage();

    // 13. The compose window's ribbon on the chosen page, laid out twice.
    if (compose != nullptr && compose->Ribbon() != nullptr) {
        for (int pass = 0; pass < 2; ++pass) {
            // The wanted page is limited to the last existing one: with four pages a request for 9
            // selects index 3. With no pages the inner max turns -1 into 0.
            compose->Ribbon()->SetActivePageIndex(std::min(composePage, std::max(0, compose->Ribbon()->PageCount() - 1)));
            compose->Ribbon()->update();
            SelfTestPump();
        }
    }

    // 14. Without a folder every window stays open.
    const std::string folderText = StartPath("VELMORA_DIALOG_SMOKE_DIR");
    // Ends the run with the windows on screen for inspection. The report manager is not released
    // on this path and no close is queued.
    if (folderText.empty())
        return;
    // Made absolute once, so the files below all go to the same place even if the working
    // directory changes.
    const std::string folder = std::filesystem::absolute(folderText).string();
    std::filesystem::create_directories(folder);
    // The coverage was collected before section 15 hides the windows, since it covers open
    // windows; here it is just written out.
    Infrastructure::StorageFiles::ReplaceFileContents((std::filesystem::path(folder) / "hint-coverage.txt").string(),
        HintCoverageText(coverage));

    // 15. Everything hidden.
    const char* const shown[] = { "TVelMessageForm", "TVelComposeForm", "TVelAddressBookDialog", "TVelDistributionListDialog",
        "TVelAppointmentDialog", "TVelContactDialog", "TVelTaskDialog", "TVelNoteDialog", "TVelAccountDialog", "TVelAutomationDialog",
        "TVelSignatureDialog", "TVelDelegateDialog", "TVelFolderDialog", "TVelReminderDialog", "TVelViewSettingsDialog",
        "TVelWhatsNewDialog" };
    // Hidden first so that section 18 can bring the windows up one at a time. Names without a
    // dialog are skipped.
    for (const char* name : shown)
        if (QDialog* dialog = SharedDialog(name))
            dialog->hide();
    reports->hide();
    SelfTestPump();

    // 16. A start-up form of its own.
    {
        auto* startup = new TVelmoraStartupForm(this);
        // With a parent set, the form would otherwise be placed inside the main window. Qt::Window
        // makes it a top-level window of its own.
        startup->setWindowFlag(Qt::Window);
        LocalizeForm(startup);
        startup->SetStep(QString::fromStdString(LocalizedText("startup.ready.status", "Velmora ist bereit")),
            QString::fromStdString(LocalizedText("startup.ready.detail", "Die Synchronisierung läuft anschließend automatisch weiter.")), 1.0f);
        startup->show();
        SelfTestPump();
        SaveFormScreenshot(startup, folder, "velmora-startup-final.png");
        // Deleted right after its screenshot instead of staying a child of the main form until
        // that is destroyed.
        delete startup;
    }

    // 17. The mail layout as it starts.
    FFolderPaneMode = mfpmNormal;
    // The form's own field and the mail frame are both given the mode, so that the two agree.
    FMailFrame->SetFolderPaneMode(mfpmNormal);
    // The position is set before the stored extent is reapplied, because the extent belongs to the
    // pane at its current position.
    ApplyReadingPanePosition(mrpRight, false);
    FMailFrame->ReapplyStoredReadingPaneExtent();
    FMailFrame->RestoreFolderPaneWidth(240);
    SelfTestPump();

    // 18. The final screenshots.
    const std::pair<QWidget*, const char*> finals[] = {
        { this, "velmora-main-final.png" },
        { SharedDialog("TVelMessageForm"), "velmora-message-final.png" },
        { SharedDialog("TVelComposeForm"), "velmora-compose-final.png" },
        { SharedDialog("TVelAddressBookDialog"), "velmora-address-book-final.png" },
        { SharedDialog("TVelDistributionListDialog"), "velmora-contact-group-final.png" },
        { SharedDialog("TVelAppointmentDialog"), "velmora-appointment-final.png" },
        { SharedDialog("TVelContactDialog"), "velmora-contact-final.png" },
        { SharedDialog("TVelTaskDialog"), "velmora-task-final.png" },
        { SharedDialog("TVelNoteDialog"), "velmora-note-final.png" },
        { SharedDialog("TVelAccountDialog"), "velmora-account-final.png" },
        { SharedDialog("TVelAutomationDialog"), "velmora-automation-final.png" },
        { SharedDialog("TVelSignatureDialog"), "velmora-signatures-final.png" },
        { reports, "velmora-report-manager-final.png" },
        { SharedDialog("TVelDelegateDialog"), "velmora-delegates-final.png" },
        { SharedDialog("TVelFolderDialog"), "velmora-folder-final.png" },
        { SharedDialog("TVelReminderDialog"), "velmora-reminders-final.png" },
        { SharedDialog("TVelViewSettingsDialog"), "velmora-view-settings-final.png" },
        { whatsNew.data(), "velmora-whats-new-final.png" },
    };
    // Each window is shown, captured and hidden again, so a later picture does not have an earlier
    // dialog in front of it. The main form is exempt from hiding. A null entry is skipped and
    // leaves no picture.
    for (const auto& [window, file] : finals) {
        if (window == nullptr)
            continue;
        window->show();
        window->raise();
        SelfTestPump();
        SaveFormScreenshot(window, folder, file);
        if (window != this)
            window->hide();
    }

    // 19. The report manager and what's new go; the program ends through its shutdown.
    ReleaseReportManagerDialog();
    WriteShellTrace("DIALOG_SMOKE_REPORT_MANAGER_RELEASED");
    // Deleting null does nothing, so a dialog that has already gone needs no test. Afterwards the
    // QPointer is null by itself.
    delete whatsNew.data();
    RestoreForegroundForm();
    WriteShellTrace("DIALOG_SMOKE_WHATS_NEW_RELEASED");
    // Queued so that the window closes from the event loop, after this method has returned, and
    // not in the middle of it. The shutdown flag is tested when the call runs, because a shutdown
    // may have begun in the meantime. Having the form as context drops the call if the form is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        if (!FShuttingDown)
            close();
    }, Qt::QueuedConnection);
}

}
