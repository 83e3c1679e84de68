/*
 * Carries out the commands on the selected message: quick steps, categories, classification and
 * snoozing. The methods reach the view, the services, the prompts and the window's callbacks
 * through FContext, and they do nothing when a part they need is absent. Results and most failures
 * end as status text. The category commands share state: RebuildCategorizeMenu fills the category
 * list, and the tag of a clicked button is an index into that list, so the menu has to be rebuilt
 * before a click is handled. Advanced quick steps started from the button or by a shortcut meet in
 * ExecuteAdvancedQuickStep.
 */
#include "UI/Shell/MessageTagCommands.h"

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"
#include "Application/QuickSteps/QuickStepService.h"
#include "Core/Exceptions.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiLocalization.h"

#include <algorithm>
#include <exception>

namespace Velmora::UI {

namespace {

std::string TagCommandWithName(std::string_view AText, const std::string& AName) { return Core::FormatMessage(AText, { AName }); }

// Cuts blanks, tabs and line ends from both ends, so " Ablage " becomes "Ablage". Text with
// nothing else in it gives an empty string, and the early return keeps npos out of the arithmetic
// below.
std::string TagCommandTrimmed(const std::string& AText)
{
    size_t first = AText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t last = AText.find_last_not_of(" \t\r\n");
    return AText.substr(first, last - first + 1);
}

// Ignores case for A to Z only. Other bytes must be identical, so "ABLAGE" matches "ablage" but
// "Ä" does not match "ä". The sizes are compared first because std::equal reads as many characters
// from B as A has.
bool TagCommandSameAscii(const std::string& A, const std::string& B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Used for the suggested snooze time, for reading the answer and for the confirmation, so the
// suggestion can be read back just as it was shown.
const char* const SnoozePattern = "dd.MM.yyyy HH:mm";

}

// Keeps the menu inside the client area with a margin of 4 pixels. With a client width of 800 and
// a menu width of 200 the largest x is 596, so a mouse at 700 gives 596 and one at 2 gives 4.
QPoint CategorizeMenuPosition(QPoint AMouse, QSize AClient, QSize AMenu)
{
    // The lower limit of 4 matters when the menu is wider than the area: 100 - 200 - 4 would be
    // -104, and std::clamp requires that its upper bound is not below its lower one.
    int maxX = std::max(4, AClient.width() - AMenu.width() - 4);
    int maxY = std::max(4, AClient.height() - AMenu.height() - 4);
    return QPoint(std::clamp(AMouse.x(), 4, maxX), std::clamp(AMouse.y(), 4, maxY));
}

TVelMessageTagCommands::TVelMessageTagCommands(TVelMessageTagContext AContext)
    : FContext(std::move(AContext))
{
}

// True only if there is a view and it has a selected message. The commands rely on this: after a
// successful call they use FContext.View without checking it again.
bool TVelMessageTagCommands::Selected(Domain::TMailMessage& AMessage) const
{
    return FContext.View != nullptr && FContext.View->TryGetSelectedMessage(AMessage);
}

void TVelMessageTagCommands::Status(const std::string& AText)
{
    if (FContext.SetStatusText)
        FContext.SetStatusText(AText);
}

// The clock in the context replaces the system's when it is set. The conversion keeps the instant
// and changes only the zone in which it is shown.
QDateTime TVelMessageTagCommands::LocalNow() const
{
    QDateTime now = FContext.Now ? FContext.Now() : QDateTime::currentDateTime();
    return now.toTimeZone(FContext.Zone);
}

// Tells which quick step commands make sense for the selected message; without a message or the
// service the result keeps its defaults.
TVelQuickStepAvailability TVelMessageTagCommands::QuickStepAvailability() const
{
    TVelQuickStepAvailability result;
    Domain::TMailMessage message;
    if (FContext.QuickSteps == nullptr || !Selected(message))
        return result;
    try {
        for (const Domain::TQuickStep& step : FContext.QuickSteps->GetQuickSteps()) {
            result.Archive = result.Archive || (step.ActionKind == Domain::qsaMove && step.TargetFolderKind == Domain::mfkArchive);
            result.MarkRead = result.MarkRead || step.ActionKind == Domain::qsaMarkRead;
        }
        // The advanced command is also offered when no such step exists but the rules dialog can
        // be opened, because the click then leads there. In that case the account's steps are not
        // even queried.
        result.Advanced = static_cast<bool>(FContext.OpenRulesDialog) || !FContext.QuickSteps->GetAdvancedQuickSteps(message.AccountId).empty();
    } catch (const std::exception&) {
        // A store that cannot be read offers nothing.
        return {};
    }
    return result;
}

// Runs the first quick step that moves to the archive and ignores later ones; without such a step
// nothing happens.
void TVelMessageTagCommands::QuickArchiveButtonClick()
{
    Domain::TMailMessage message;
    if (FContext.QuickSteps == nullptr || !Selected(message))
        return;
    for (const Domain::TQuickStep& step : FContext.QuickSteps->GetQuickSteps())
        if (step.ActionKind == Domain::qsaMove && step.TargetFolderKind == Domain::mfkArchive) {
            // The callback gets the first chance to take the move. If it returns true, the quick
            // step is not run and the list is not refreshed here.
            if (FContext.QueueMoveToNewMailbox && FContext.QueueMoveToNewMailbox(message, Domain::mfkArchive))
                return;
            try {
                FContext.QuickSteps->Execute(step, message);
            } catch (const std::exception& e) {
                Status(e.what());
            }
            // Reached after a failed step as well, so the list is refreshed in both cases.
            FContext.View->RefreshMessageList();
            return;
        }
}

// The presence of a mark-read step only permits the command. The step itself is not executed; the
// view marks the message.
void TVelMessageTagCommands::QuickMarkReadButtonClick()
{
    Domain::TMailMessage message;
    if (FContext.QuickSteps == nullptr || !Selected(message))
        return;
    auto steps = FContext.QuickSteps->GetQuickSteps();
    if (std::any_of(steps.begin(), steps.end(), [](const Domain::TQuickStep& AStep) { return AStep.ActionKind == Domain::qsaMarkRead; }))
        FContext.View->MarkMessageReadImmediately(message.Id);
}

// Lets the user choose among the advanced steps of the message's account. With none defined it
// opens the rules dialog instead, if there is one.
void TVelMessageTagCommands::AdvancedQuickStepButtonClick()
{
    Domain::TMailMessage message;
    if (FContext.QuickSteps == nullptr || !Selected(message))
        return;
    std::vector<Domain::TOutlookQuickStep> steps;
    try {
        steps = FContext.QuickSteps->GetAdvancedQuickSteps(message.AccountId);
    } catch (const std::exception& e) {
        Status(e.what());
        return;
    }
    if (steps.empty()) {
        if (FContext.OpenRulesDialog)
            FContext.OpenRulesDialog();
        return;
    }
    std::vector<std::string> names;
    for (const auto& step : steps)
        names.push_back(step.Name);
    // Goes into the prompt as the preselected name and comes back as the user's choice.
    std::string chosen = names.front();
    if (FContext.Prompts == nullptr
        || !FContext.Prompts->Choice(LocalizedText("outlook.quickStep.executeTitle", "Mehrstufigen QuickStep ausführen"),
            LocalizedText("outlook.quickStep.namePrompt", "QuickStep auswählen:"), names, chosen))
        return;
    // The answer is a name, not an index, so it is matched against the steps again, without regard
    // to outer blanks and ASCII case. If two names differ only in case, the first one in the list
    // runs.
    std::string wanted = TagCommandTrimmed(chosen);
    for (const auto& step : steps)
        if (TagCommandSameAscii(step.Name, wanted)) {
            ExecuteAdvancedQuickStep(step);
            return;
        }
    Status(LocalizedText("outlook.quickStep.notFound", "Der angegebene QuickStep wurde nicht gefunden."));
}

// Asks for the selected message itself instead of taking it from the caller, so the step applies
// to what is selected once the choice has been made.
void TVelMessageTagCommands::ExecuteAdvancedQuickStep(const Domain::TOutlookQuickStep& AStep)
{
    Domain::TMailMessage message;
    if (FContext.QuickSteps == nullptr || !Selected(message))
        return;
    // A step that demands confirmation is not run when there are no prompts to ask with.
    if (AStep.RequiresConfirmation
        && (FContext.Prompts == nullptr
            || !FContext.Prompts->Confirm(LocalizedText("outlook.quickStep.executeTitle", "Mehrstufigen QuickStep ausführen"),
                TagCommandWithName(LocalizedText("outlook.quickStep.confirm", "QuickStep „%s“ auf die ausgewählte Nachricht anwenden?"),
                    AStep.Name))))
        return;
    try {
        // Kept apart from the object handed to Execute, so the forward starts from the message as
        // it was before the step.
        Domain::TMailMessage original = message;
        Application::TQuickStepExecution result = FContext.QuickSteps->Execute(AStep, message);
        FContext.View->Refresh();
        if (result.RequiresForward && FContext.OpenForward)
            FContext.OpenForward(original, result.ForwardTo);
        // Set last: if the step, the refresh or the opening of the forward throws, the status
        // shows that error and not the success.
        Status(TagCommandWithName(LocalizedText("outlook.quickStep.completed", "QuickStep „%s“ wurde vollständig ausgeführt."), AStep.Name));
    } catch (const std::exception& e) {
        Status(e.what());
    }
}

// The result tells whether the shortcut is used up. False means that there is no message, no
// service or no matching step, and the key can go elsewhere.
bool TVelMessageTagCommands::TryExecuteQuickStepShortcut(int32_t AKey, bool ACtrl, bool AShift, bool AAlt)
{
    Domain::TMailMessage message;
    if (FContext.QuickSteps == nullptr || !Selected(message))
        return false;
    Domain::TOutlookQuickStep step;
    try {
        if (!FContext.QuickSteps->TryGetAdvancedQuickStepByShortcut(message.AccountId, AKey, ACtrl, AShift, AAlt, step))
            return false;
    } catch (const std::exception& e) {
        Status(e.what());
        // A failed lookup also counts as handled; its error is already in the status line.
        return true;
    }
    // From here on the key is used up, even if the user declines the confirmation or the step
    // fails.
    ExecuteAdvancedQuickStep(step);
    return true;
}

// Reads the categories anew and fills the fixed row of menu buttons with them, checking those the
// selected message carries. Without a message or the service the buttons stay in their default
// state.
TVelCategoryMenuState TVelMessageTagCommands::RebuildCategorizeMenu()
{
    FCategorizeCategories.clear();
    std::vector<Domain::TCategory> assigned;
    Domain::TMailMessage message;
    if (FContext.Categories != nullptr && Selected(message)) {
        try {
            FCategorizeCategories = FContext.Categories->GetCategories();
            assigned = FContext.Categories->GetMessageCategories(message.Id);
        } catch (const std::exception& e) {
            // The second query can fail after the first has filled its list, so both are emptied
            // and the menu never shows categories with unknown check marks.
            FCategorizeCategories.clear();
            assigned.clear();
            Status(e.what());
        }
    }
    // Resets all buttons first; the loop then only sets up those that have a category. Categories
    // beyond CategorizeMenuButtonCount get no button.
    FMenu = {};
    for (int i = 0; i < CategorizeMenuButtonCount; ++i) {
        TVelCategoryMenuButton& button = FMenu.Buttons[static_cast<size_t>(i)];
        if (static_cast<size_t>(i) >= FCategorizeCategories.size())
            continue;
        const Domain::TCategory& category = FCategorizeCategories[static_cast<size_t>(i)];
        button.Visible = true;
        // The tag is the index into FCategorizeCategories that CategoryMenuButtonClick expects
        // back.
        button.Tag = i;
        button.Caption = ShownCategoryName(category.Name);
        button.Hint = category.Shortcut;
        // A colour whose highest byte is zero is replaced: 0x00336699 gives the fallback,
        // 0x01336699 is kept.
        button.Color = category.Color < 0x01000000u ? CategoryFallbackColor : category.Color;
        button.Checked = std::any_of(assigned.begin(), assigned.end(), [&](const Domain::TCategory& A) { return A.Id == category.Id; });
    }
    // Judged by all assigned categories, so clearing is possible even when an assigned one has no
    // button in the menu.
    FMenu.ClearEnabled = !assigned.empty();
    return FMenu;
}

// Writes the message's categories as one text, for example "Rot;Blau". They are read from the
// store again, so it has to be called after the change. Callers must have checked Categories and
// SetCategoryText, and they handle what is thrown here.
void TVelMessageTagCommands::StoreMessageCategoryText(const Domain::TMailMessage& AMessage)
{
    std::string text;
    for (const Domain::TCategory& category : FContext.Categories->GetMessageCategories(AMessage.Id)) {
        if (!text.empty())
            text += ";";
        // The stored name goes into the text, not the one from ShownCategoryName, which is meant
        // for the display.
        text += category.Name;
    }
    FContext.SetCategoryText(AMessage.Id, text);
    if (FContext.RequestPreferredFolderSync)
        FContext.RequestPreferredFolderSync();
    FContext.View->RefreshMessageList();
}

// Toggles one category on the selected message. A tag outside the list of the last rebuild is
// ignored; the test for a negative value has to come before the cast to size_t.
void TVelMessageTagCommands::CategoryMenuButtonClick(int ATag)
{
    Domain::TMailMessage message;
    if (FContext.Categories == nullptr || !FContext.SetCategoryText || ATag < 0
        || static_cast<size_t>(ATag) >= FCategorizeCategories.size() || !Selected(message))
        return;
    // A copy, so the id and the name for the status text do not depend on the list, which a
    // rebuild replaces.
    const Domain::TCategory category = FCategorizeCategories[static_cast<size_t>(ATag)];
    try {
        auto assigned = FContext.Categories->GetMessageCategories(message.Id);
        // Decided by the store's present assignments and not by the check mark, which may be
        // older.
        bool has = std::any_of(assigned.begin(), assigned.end(), [&](const Domain::TCategory& A) { return A.Id == category.Id; });
        if (has)
            FContext.Categories->RemoveFromMessage(message.Id, category.Id);
        else
            FContext.Categories->AssignToMessage(message.Id, category.Id);
        StoreMessageCategoryText(message);
        Status(Core::FormatMessage(LocalizedText("outlook.category.changed", "Kategorie „%s“ wurde %s."),
            { ShownCategoryName(category.Name), has ? LocalizedText("outlook.category.removed", "entfernt") : LocalizedText("outlook.category.assigned", "zugewiesen") }));
    } catch (const std::exception& e) {
        Status(LocalizedText("outlook.category.changeFailed", "Kategorie konnte nicht geändert werden: ") + LocalizedRaisedText(e.what()));
    }
}

void TVelMessageTagCommands::ClearCategoriesMenuButtonClick()
{
    Domain::TMailMessage message;
    if (FContext.Categories == nullptr || !FContext.SetCategoryText || !Selected(message))
        return;
    try {
        for (const Domain::TCategory& category : FContext.Categories->GetMessageCategories(message.Id))
            FContext.Categories->RemoveFromMessage(message.Id, category.Id);
        StoreMessageCategoryText(message);
        Status(LocalizedText("outlook.category.allRemoved", "Alle Kategorien wurden von der Nachricht entfernt."));
    } catch (const std::exception& e) {
        Status(LocalizedText("outlook.category.clearFailed", "Kategorien konnten nicht entfernt werden: ") + e.what());
    }
}

// Needs no selected message. When the dialog returns false, neither the list nor the status is
// touched.
void TVelMessageTagCommands::AllCategoriesMenuButtonClick()
{
    if (!FContext.OpenCategoriesDialog || !FContext.OpenCategoriesDialog())
        return;
    if (FContext.View != nullptr)
        FContext.View->RefreshMessageList();
    Status(LocalizedText("outlook.category.updated", "Kategorien wurden aktualisiert."));
}

void TVelMessageTagCommands::Classify(Domain::TMessageClassification AClassification)
{
    Domain::TMailMessage message;
    if (!FContext.SetFocusedClassification || !Selected(message))
        return;
    try {
        FContext.SetFocusedClassification(message.AccountId, message.Id, message.ServerId, AClassification);
        // Only mcFocused gets the first text; any other value is reported with the second.
        Status(AClassification == Domain::mcFocused
                ? LocalizedText("outlook.focused.set", "Die Nachricht wurde als „Relevant“ klassifiziert.")
                : LocalizedText("outlook.other.set", "Die Nachricht wurde als „Sonstige“ klassifiziert."));
    } catch (const std::exception& e) {
        Status(e.what());
    }
}

// Reads the answer in the fixed pattern first, so the suggested form is understood under any
// locale, and then in the short and the long form of the user's locale. An answer that fits none
// of them gives an invalid QDateTime, which the caller has to check.
QDateTime TVelMessageTagCommands::ReadSnoozeTime(const std::string& AText, const QLocale& ALocale, const QTimeZone& AZone)
{
    const QString text = QString::fromStdString(TagCommandTrimmed(AText));
    QDateTime read = QLocale::c().toDateTime(text, QString::fromLatin1(SnoozePattern));
    if (!read.isValid())
        read = ALocale.toDateTime(text, QLocale::ShortFormat);
    if (!read.isValid())
        read = ALocale.toDateTime(text, QLocale::LongFormat);
    if (!read.isValid())
        return {};
    // The wall-clock time in the user's zone.
    QDateTime zoned(read.date(), read.time(), AZone);
    return zoned.isValid() ? zoned : QDateTime();
}

void TVelMessageTagCommands::SnoozeButtonClick()
{
    Domain::TMailMessage message;
    if (FContext.Outlook == nullptr || FContext.Prompts == nullptr || !Selected(message))
        return;
    const QDateTime now = LocalNow();
    // Suggests the time 24 hours from now. The pattern has no seconds, so 14:30:45 is suggested as
    // 14:30. The variable also receives the user's answer.
    std::string answer = now.addSecs(24 * 3600).toString(QString::fromLatin1(SnoozePattern)).toStdString();
    if (!FContext.Prompts->Text(LocalizedText("outlook.snooze.title", "E-Mail zurückstellen"),
            LocalizedText("outlook.snooze.prompt", "Wieder anzeigen am (Datum und Uhrzeit):"), answer))
        return;
    QDateTime until = ReadSnoozeTime(answer, FContext.Locale, FContext.Zone);
    // An unreadable answer and one that is not in the future get the same message, and nothing is
    // stored.
    if (!until.isValid() || until <= now) {
        Status(LocalizedText("outlook.snooze.futureRequired", "Bitte einen zukünftigen Zeitpunkt eingeben."));
        return;
    }
    try {
        // An existing state is loaded first, so that saving changes only the snooze time and keeps
        // its other values; without one, an empty state is used.
        Domain::TOutlookMessageState state;
        if (!FContext.Outlook->TryGetMessageState(message.Id, state))
            state = {};
        // Set in both cases, because a fresh state does not know its message yet.
        state.MessageId = message.Id;
        // Milliseconds since the epoch do not depend on a zone, so the local time entered is
        // stored as the matching UTC instant.
        state.SnoozedUntilUtc = Core::TDateTime::FromUnixMilliseconds(until.toMSecsSinceEpoch());
        FContext.Outlook->SaveMessageState(state);
        FContext.View->Refresh();
        Status(TagCommandWithName(LocalizedText("outlook.snooze.saved", "Die Nachricht wird am %s wieder angezeigt."),
            until.toString(QString::fromLatin1(SnoozePattern)).toStdString()));
    } catch (const std::exception& e) {
        Status(e.what());
    }
}

// A tick without a reminder window does nothing.
void ReminderTimerTick(IVelReminderWindow* AWindow)
{
    if (AWindow != nullptr)
        AWindow->CheckAndShow();
}

}
