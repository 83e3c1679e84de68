/*
 * Connects the message tag commands with the main window. Two small adapters pass the commands'
 * calls on to the mail frame and the prompt boxes, and CreateMessageTagCommands hands them over in
 * a context together with repositories, services and callbacks, then binds the ribbon commands to
 * the result. The categorise menu works in two steps: the command object rebuilds its menu state,
 * and the window copies that state onto the ribbon buttons, so a rebuild has to come before each
 * copy. The automation dialog and the reminder check are run from here as well.
 */
#include "UI/Shell/MainFormMessageTags.h"

#include "Application/OutlookContracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/QuickSteps/QuickStepService.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/Reminder/ReminderDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormMailCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"

#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Menu/PopupMenu.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>

namespace Velmora::UI {

// The view forwards to the frame without a null check, so the frame has to exist when the view is
// made and outlive it.
bool TVelMailFrameTagView::TryGetSelectedMessage(Domain::TMailMessage& AMessage) const
{
    return FFrame->TryGetSelectedMessage(AMessage);
}

void TVelMailFrameTagView::MarkMessageReadImmediately(const Core::TEntityId& AMessageId)
{
    FFrame->MarkMessageReadImmediately(AMessageId);
}

void TVelMailFrameTagView::RefreshMessageList() { FFrame->RefreshMessageList(); }

void TVelMailFrameTagView::Refresh() { FFrame->Refresh(); }

bool TVelWindowTagPrompts::Choice(
    const std::string& ATitle, const std::string& APrompt, const std::vector<std::string>& AValues, std::string& AValue)
{
    // A hook's return value counts as the user's answer. It gets neither the title nor the list of
    // values, so nothing here checks that its answer is one of AValues.
    if (ChoiceHook)
        return ChoiceHook(APrompt, AValue);
    return PromptChoice(ATitle, APrompt, AValues, AValue);
}

bool TVelWindowTagPrompts::Confirm(const std::string& ATitle, const std::string& AQuestion)
{
    if (ConfirmHook)
        return ConfirmHook(AQuestion);
    return PromptConfirm(ATitle, AQuestion);
}

bool TVelWindowTagPrompts::Text(const std::string& ATitle, const std::string& APrompt, std::string& AValue)
{
    if (TextHook)
        return TextHook(APrompt, AValue);
    return PromptText(ATitle, APrompt, AValue, true);
}

// Needs FContext and its mail repository to stand already. Call it once per window: each call
// would connect the reminder timer again.
void TVelmoraMainForm::CreateMessageTagCommands()
{
    FMessageTagView = std::make_unique<TVelMailFrameTagView>(FMailFrame);
    FMessageTagPrompts = std::make_unique<TVelWindowTagPrompts>();
    TVelMessageTagContext context;
    // The context holds plain pointers. The form keeps the view and the prompts in its own
    // members, and they have to live as long as the commands that use them.
    context.View = FMessageTagView.get();
    context.Prompts = FMessageTagPrompts.get();
    context.Categories = FContext->FCategoryRepository.get();
    context.Outlook = FContext->FOutlookFeatureRepository.get();
    context.QuickSteps = FContext->FQuickStepService.get();
    Application::IMailRepository* mails = FContext->FMailRepository.get();
    context.SetCategoryText = [mails](const Core::TEntityId& AId, const std::string& AText) { mails->SetCategories(AId, AText); };
    Application::TOutlookFeatureService* outlook = FContext->FOutlookFeatureService.get();
    // Without the feature service the callback stays empty, so the commands have to test it before
    // a call.
    if (outlook != nullptr)
        context.SetFocusedClassification = [outlook](const Core::TEntityId& AAccount, const Core::TEntityId& AId,
                                               const std::string& AServerId, Domain::TMessageClassification AClass) {
            outlook->SetFocusedClassification(AAccount, AId, AServerId, AClass);
        };
    // An account without advanced QuickSteps gets the automation dialog from "Mehrstufiger
    // QuickStep", "Alle Kategorien..." opens it on its categories page, and a step's forward
    // opens the compose window.
    if (SharedDialogAs<TVelAutomationDialog>("TVelAutomationDialog") != nullptr) {
        // The caller gets the dialog's result here, while the rules callback below reports the
        // update in the status bar itself.
        context.OpenCategoriesDialog = [this] { return ShowAutomationDialog(true); };
        context.OpenRulesDialog = [this] {
            if (ShowAutomationDialog(false))
                SetStatusText(ShellText("main.automation.updated", "Regeln, QuickSteps und Kategorien wurden aktualisiert."));
        };
    }
    if (SharedDialog("TVelComposeForm") != nullptr)
        context.OpenForward = [this](const Domain::TMailMessage& AOriginal, const std::string& ATo) { OpenForwardTo(AOriginal, ATo); };
    context.RequestPreferredFolderSync = [this] {
        if (FSendReceiveRuns)
            FSendReceiveRuns->RequestPreferredFolderSync(false);
    };
    context.SetStatusText = [this](const std::string& AText) { SetStatusText(QString::fromStdString(AText)); };
    // True means the move was handed to the mail commands. False means nothing was requested:
    // there are no mail commands, the account has no folder of this kind, the message is already
    // in it, or the folder needs no remote target. The lookup has to run before the id comparison
    // because it fills the folder.
    context.QueueMoveToNewMailbox = [this, mails](const Domain::TMailMessage& AMessage, Domain::TMailFolderKind AKind) {
        Domain::TMailFolder folder;
        if (!FMailCommands || !mails->TryGetFolderByKind(AMessage.AccountId, AKind, folder) || folder.Id == AMessage.FolderId
            || !FMailCommands->NeedsRemoteTarget(folder))
            return false;
        FMailCommands->MailMessagesMoveRequested({ AMessage }, folder);
        return true;
    };
    FMessageTagCommands = std::make_unique<TVelMessageTagCommands>(std::move(context));

    // Connected ahead of the ribbon check, so reminders also run in a window without a ribbon.
    connect(ReminderTimer, &QTimer::timeout, this, [this] { ReminderTimerTimer(); });
    if (!FMainRibbon)
        return;
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    // The handlers below keep this plain pointer, so the command object must not be replaced while
    // they stay bound.
    TVelMessageTagCommands* tags = FMessageTagCommands.get();
    commands.Bind("QuickArchiveButtonClick", [tags] { tags->QuickArchiveButtonClick(); });
    commands.Bind("QuickMarkReadButtonClick", [tags] { tags->QuickMarkReadButtonClick(); });
    commands.Bind("AdvancedQuickStepButtonClick", [tags] { tags->AdvancedQuickStepButtonClick(); });
    // The key is read when the command runs, not when it is bound, so FQuickStepKey has to be set
    // before the command is triggered.
    commands.Bind("ExecuteAdvancedQuickStep", [this, tags] { tags->TryExecuteQuickStepShortcut(FQuickStepKey, true, true, false); });
    commands.Bind("MarkFocusedButtonClick", [tags] { tags->MarkFocusedButtonClick(); });
    commands.Bind("MarkOtherButtonClick", [tags] { tags->MarkOtherButtonClick(); });
    commands.Bind("SnoozeButtonClick", [tags] { tags->SnoozeButtonClick(); });
    // The twelve category buttons share one handler; the button's number names its entry.
    commands.Bind("CategoryMenuButtonClick", [this, tags] {
        const std::string& sender = FMainRibbon->Presenter().Sender();
        const std::string prefix = "CategoryMenuButton";
        if (sender.rfind(prefix, 0) != 0)
            return;
        // The button number counts from 1 and the entries from 0: "CategoryMenuButton7" gives 7
        // and reads Buttons[6]. A name without digits after the prefix gives 0 and fails the range
        // check.
        const int number = std::atoi(sender.c_str() + prefix.size());
        if (number >= 1 && number <= CategorizeMenuButtonCount)
            tags->CategoryMenuButtonClick(FMessageTagCommands->MenuState().Buttons[static_cast<size_t>(number - 1)].Tag);
    });
    commands.Bind("ClearCategoriesMenuButtonClick", [tags] { tags->ClearCategoriesMenuButtonClick(); });
    // The dialog is looked up once, at binding time. If it is missing then, the rules command gets
    // no handler here.
    if (SharedDialogAs<TVelAutomationDialog>("TVelAutomationDialog") != nullptr)
        commands.Bind("RulesButtonClick", [this] {
            if (ShowAutomationDialog(false))
                SetStatusText(ShellText("main.automation.updated", "Regeln, QuickSteps und Kategorien wurden aktualisiert."));
        });
    if (tags->CanOpenAllCategories())
        commands.Bind("AllCategoriesMenuButtonClick", [tags] { tags->AllCategoriesMenuButtonClick(); });
    if (velRibbon::TVelRibbonButton* categorize = FMainRibbon->Button("BlueCategoryButton"))
        categorize->OnDropDownOpening = [this](velRibbon::TVelRibbonButton*) {
            FMessageTagCommands->RebuildCategorizeMenu();
            ShowCategorizeMenuState();
            UpdateCommandStates();
        };
}

// Returns true when the user accepted the dialog; a missing dialog or context counts as a cancel.
bool TVelmoraMainForm::ShowAutomationDialog(bool ACategories)
{
    auto* dialog = SharedDialogAs<TVelAutomationDialog>("TVelAutomationDialog");
    if (dialog == nullptr || !FContext)
        return false;
    // The dialog is shared and reused, so it is bound on first use and keeps that binding
    // afterwards.
    if (!dialog->IsBound())
        dialog->Bind(FContext.get());
    // The categories page is prepared after the binding and before the dialog opens.
    if (ACategories)
        dialog->PrepareCategories();
    // FOpenModal, when set, replaces the modal loop and supplies the result.
    const int result = FOpenModal ? FOpenModal(dialog) : dialog->exec();
    if (result != QDialog::Accepted)
        return false;
    // Category names and colours show in the list.
    if (!ACategories && FMailFrame)
        FMailFrame->RefreshMessageList();
    return true;
}

// The categorise menu's twelve buttons and "Alle Kategorien löschen" as the last rebuild left them.
void TVelmoraMainForm::ShowCategorizeMenuState()
{
    // Needs the ribbon and the tag commands; both callers make sure of them before they get here.
    const TVelCategoryMenuState& state = FMessageTagCommands->MenuState();
    for (int i = 0; i < CategorizeMenuButtonCount; ++i) {
        const TVelCategoryMenuButton& entry = state.Buttons[static_cast<size_t>(i)];
        // Entry 0 belongs to "CategoryMenuButton1", the same numbering the click handler undoes.
        const std::string name = "CategoryMenuButton" + std::to_string(i + 1);
        velRibbon::TVelRibbonButton* button = FMainRibbon->Button(name);
        if (button == nullptr)
            continue;
        button->setVisible(entry.Visible);
        // A hidden button keeps its old caption, colours and check mark; they are set again when
        // its entry becomes visible.
        if (!entry.Visible)
            continue;
        button->SetCaption(QString::fromStdString(entry.Caption));
        button->SetHint(QString::fromStdString(entry.Hint));
        button->SetGlyphColor(entry.Color);
        button->SetGlyphAccentColor(entry.Color);
        button->SetChecked(entry.Checked);
    }
    // The layout is updated after the loop because the number of visible buttons may have changed.
    if (velRibbon::TVelRibbonPopupMenu* menu = FMainRibbon->Menu("CategorizePopupMenu"))
        menu->UpdateLayout();
}

// The categorise command of the message context menu: the menu, rebuilt, at the mouse in
// the window's client area.
void TVelmoraMainForm::BlueCategoryButtonClick()
{
    OpenCategorizeMenuAt(mapFromGlobal(QCursor::pos()));
}

void TVelmoraMainForm::OpenCategorizeMenuAt(QPoint AClientPoint)
{
    Domain::TMailMessage message;
    velRibbon::TVelRibbonPopupMenu* menu = FMainRibbon ? FMainRibbon->Menu("CategorizePopupMenu") : nullptr;
    // The message itself is not used: the lookup just makes sure that one is selected, as
    // otherwise no menu opens.
    if (menu == nullptr || !FMessageTagCommands || FMessageTagView == nullptr || !FMessageTagView->TryGetSelectedMessage(message))
        return;
    FMessageTagCommands->RebuildCategorizeMenu();
    ShowCategorizeMenuState();
    UpdateCommandStates();
    // The position is worked out from the menu's size, so the layout has to be current before
    // size() is read.
    menu->UpdateLayout();
    const QPoint at = CategorizeMenuPosition(AClientPoint, size(), menu->size());
    menu->OpenFromControl(this, at.x(), at.y());
}

// Every minute: the reminder window, once it exists, shows the reminders that came due.
void TVelmoraMainForm::ReminderTimerTimer()
{
    // The cast gives null while the dialog does not exist, and the tick is called with that null.
    ReminderTimerTick(dynamic_cast<IVelReminderWindow*>(SharedDialog("TVelReminderDialog")));
}

void TVelmoraMainForm::BindReminderWindow()
{
    auto* dialog = SharedDialogAs<TVelReminderDialog>("TVelReminderDialog");
    // Without the dialog, the context or the reminder repository, neither the ribbon command is
    // bound nor the first check queued.
    if (dialog == nullptr || !FContext || !FContext->FReminderRepository)
        return;
    dialog->Bind(FContext->FReminderRepository);
    if (FMainRibbon) {
        // The handler can outlive the dialog; the QPointer turns null when the dialog is
        // destroyed, and the command then does nothing.
        QPointer<TVelReminderDialog> window(dialog);
        FMainRibbon->Presenter().Bind("ReminderWindowButtonClick", [window] {
            if (window)
                window->OpenWindow();
        });
    }
    // The first check once the start-up steps queued before it have run; the minute timer
    // does the rest.
    QMetaObject::invokeMethod(this, [this] {
        // Shutdown may begin between queueing and running this call, so the flag is tested when it
        // runs. Qt drops the call if the form is destroyed first.
        if (!FShuttingDown)
            ReminderTimerTimer();
    }, Qt::QueuedConnection);
}

}
