// The ribbon self-test: a synthetic account when the profile has none, 24 emoji messages
// in the first inbox, calendars, appointments, notes, contacts and tasks (some in a
// shared mailbox and personal shares) under stable ids, then a walk through the main
// window with a screenshot at every station: the notification stack, the module
// navigation at narrow and minimised widths, the mail module's ribbon pages, the four
// PIM modules (unless the scope says "chevrons") and the backstage's options page. The
// first broken expectation ends the run with its error.

#include "Infrastructure/Context/Context.h"
#include "Core/Ids.h"
#include "UI/Calendar/CalendarBoard.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Calendar/CompactCalendar.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Modules/MailboxSidebar.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Modules/ModuleFrame.h"
#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Shell/LocalizedBackstage.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/RibbonSmoke.h"
#include "UI/Shell/SelfTestCapture.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/StartModes.h"
#include "UI/Shell/StartupTrace.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/UiLocalization.h"
#include "Core/Utf8.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>

namespace Velmora::UI {

namespace {

// The names become part of the screenshot stations ("calendar" gives "calendar-start" and
// "calendar-view") and, in upper case, of the trace marks, so changing one renames the run's
// output. The return after the switch serves values outside the enumeration.
const char* RibbonSmokeModuleName(TVelmoraModule AModule)
{
    switch (AModule) {
    case vmmMail: return "mail";
    case vmmCalendar: return "calendar";
    case vmmContacts: return "contacts";
    case vmmTasks: return "tasks";
    case vmmNotes: return "notes";
    }
    return "mail";
}

// Each text carries two %s marks, which RunRibbonSmoke replaces in order: first the module's
// sidebar width, then the canonical one. A text with fewer marks would make its string replacement
// throw std::out_of_range instead of reporting the widths.
const char* RibbonSmokeSidebarError(TVelmoraModule AModule)
{
    switch (AModule) {
    case vmmCalendar: return "Calendar sidebar width differs from the Mail folder pane (%s/%s).";
    case vmmContacts: return "Contacts sidebar width differs from the Mail folder pane (%s/%s).";
    case vmmTasks: return "Tasks sidebar width differs from the Mail folder pane (%s/%s).";
    default: return "Notes sidebar width differs from the Mail folder pane (%s/%s).";
    }
}

// Rounds to whole tenths first and then splits them, so the carry comes out right: 212.96 becomes
// 2130 tenths and prints "213.0". Negative widths are raised to zero, which keeps the remainder
// from printing a minus sign after the point.
std::string RibbonSmokeOneDecimal(double AValue)
{
    const long long tenths = std::llround(std::max(0.0, AValue) * 10);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// Gives timers and queued events a bounded number of turns. The count is a number of pumps, not a
// time, so callers that wait for something to expire depend on how long one pump takes.
void RibbonSmokePumpSteps(int ACount)
{
    for (int i = 0; i < ACount; ++i)
        SelfTestPump();
}

// Asks isHidden, not isVisible: only the widget's own state counts, so a button inside a parent
// that is not on screen still passes as shown.
bool RibbonSmokeShown(const QWidget* AWidget) { return AWidget != nullptr && !AWidget->isHidden(); }

// A missing sidebar or a missing list counts as zero entries, so the callers' minimum checks fail
// with their own message instead of dereferencing null.
int RibbonSmokeCount(const TVelMailboxSidebar* ASidebar, TVelMailboxListKind AKind)
{
    const QListWidget* list = ASidebar != nullptr ? ASidebar->List(AKind) : nullptr;
    return list != nullptr ? list->count() : 0;
}

// Returns an empty text for a missing or empty list, which then simply differs from the expected
// display name.
QString RibbonSmokeFirstText(const TVelMailboxSidebar* ASidebar, TVelMailboxListKind AKind)
{
    const QListWidget* list = ASidebar != nullptr ? ASidebar->List(AKind) : nullptr;
    return list != nullptr && list->count() > 0 ? list->item(0)->text() : QString();
}

// Only sets the boxes. The callers follow it with RibbonSmokeSignal, so several lists can be
// changed before the frame is told once.
void RibbonSmokeCheckAll(TVelMailboxSidebar* ASidebar, TVelMailboxListKind AKind, bool AChecked)
{
    QListWidget* list = ASidebar != nullptr ? ASidebar->List(AKind) : nullptr;
    for (int i = 0; list != nullptr && i < list->count(); ++i)
        list->item(i)->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
}

// Calls the sidebar's handler directly and then pumps, so that work the handler queued has had a
// turn before the caller looks at the selection. Without a handler it only pumps.
void RibbonSmokeSignal(TVelMailboxSidebar* ASidebar)
{
    if (ASidebar != nullptr && ASidebar->OnCheckChanged)
        ASidebar->OnCheckChanged();
    SelfTestPump();
}

// Compares the whole text and its case, so an entry that shows an address behind the name does not
// match. A null list holds nothing.
bool RibbonSmokeListHas(const QListWidget* AList, const QString& AText)
{
    for (int i = 0; AList != nullptr && i < AList->count(); ++i)
        if (AList->item(i)->text() == AText)
            return true;
    return false;
}

// The calendar's sidebar groups the shared mailbox, the personal share and the account's
// own calendars by their names; checked calendars open as panes that can be overlaid and
// pulled apart again.
void RibbonSmokeCalendarChecks(
    QWidget* AFrame, const std::string& AOwnerName, const std::function<void(const std::string&)>& AShot)
{
    // The cast gives null for a missing frame as well as for one of another type; both end in the
    // error below before anything is dereferenced.
    auto* frame = dynamic_cast<TVelCalendarFrame*>(AFrame);
    if (frame == nullptr || frame->CalendarSurface() == nullptr)
        throw Core::Exception("Calendar mailbox selector did not retain the shared mailbox name.");
    if (!RibbonSmokeListHas(frame->CalendarList(clgSharedMailbox), QStringLiteral("Support Team")))
        throw Core::Exception("Calendar mailbox selector did not retain the shared mailbox name.");
    if (!RibbonSmokeListHas(frame->CalendarList(clgPersonalShared), QStringLiteral("Testfreigabe 04")))
        throw Core::Exception("Calendar selector did not group a personal calendar share.");
    // The owner name comes from RunRibbonSmoke's lookup of the default calendar's account. When
    // that lookup fails the name is empty, and this check then searches for an entry with an empty
    // text.
    if (!RibbonSmokeListHas(frame->CalendarList(clgOwn), QString::fromStdString(AOwnerName)))
        throw Core::Exception("Default calendar did not resolve its mailbox display name.");
    // The ids are computed again from the scope and a fixed key instead of being handed over by
    // the seeding. The keys here must therefore stay the same as the ones the seeded calendars are
    // made with.
    const Core::TEntityId shared = Core::StableEntityId(RibbonSmokeIdScope, "calendar-shared");
    const Core::TEntityId personal = Core::StableEntityId(RibbonSmokeIdScope, "calendar-personal-share");
    TVelCalendarBoard* board = frame->CalendarSurface();
    frame->SetCalendarVisible(shared, true);
    frame->SetCalendarVisible(personal, true);
    SelfTestPump();
    // Three means the two calendars just switched on plus one that was already open. A profile
    // that opens the calendar module with more or fewer visible calendars fails here.
    if (board->CalendarCount() != 3)
        throw Core::Exception("Selected calendars were not opened as three parallel panes.");
    // Closed through the board's close handler, the road of its tab's close button.
    if (board->OnCalendarClose)
        board->OnCalendarClose(board, personal);
    SelfTestPump();
    // The count must drop from three to two, which shows that the close handler really took the
    // pane away before the calendar is opened again.
    if (board->CalendarCount() != 2)
        throw Core::Exception("Closing a calendar tab did not uncheck and remove its pane.");
    frame->SetCalendarVisible(personal, true);
    SelfTestPump();
    if (board->CalendarCount() != 3)
        throw Core::Exception("A closed calendar pane could not be opened again.");
    if (board->PaneCount() != 3)
        throw Core::Exception("Independent calendar tabs did not create three panes.");
    // The order matters: OverlayCalendar runs first and the counts are read only if it succeeded.
    // Overlaying keeps all three calendars open but puts two of them in one pane, so CalendarCount
    // stays 3 while PaneCount falls from 3 to 2.
    if (!board->OverlayCalendar(personal, shared) || board->CalendarCount() != 3 || board->PaneCount() != 2)
        throw Core::Exception("Dragging one calendar tab onto another did not overlay it.");
    frame->SwitchViewMode(vcvmWorkWeek);
    SelfTestPump();
    AShot("calendar-overlay");
    // Undoes the overlay and so brings PaneCount back to 3. RunRibbonSmokeCalendarDetach starts
    // from this state, as it expects two calendars after taking one out.
    if (!board->SeparateCalendar(personal) || board->CalendarCount() != 3 || board->PaneCount() != 3)
        throw Core::Exception("Pulling an overlaid calendar tab out did not restore its pane.");
    SelfTestPump();
}

// The mailbox selectors of the contacts, tasks and notes modules: local and shared
// mailboxes listed by display name, and the shared one alone filtering to its records.
void RibbonSmokeMailboxChecks(TVelmoraModule AModule, QWidget* AFrame)
{
    const std::string support = RibbonSmokeSupportAddress();
    if (AModule == vmmContacts) {
        auto* frame = dynamic_cast<TVelContactsFrame*>(AFrame);
        TVelMailboxSidebar* sidebar = frame != nullptr ? frame->Sidebar() : nullptr;
        // Because a null sidebar counts as zero, passing this check also proves that the frame and
        // the sidebar exist; the code below uses both without asking again.
        if (RibbonSmokeCount(sidebar, mlkOwn) < 2 || RibbonSmokeCount(sidebar, mlkShared) < 1)
            throw Core::Exception("Contact mailbox selector did not expose local and shared mailboxes.");
        // With the own mailboxes off and the shared ones on, a selected contact can only belong to
        // the support address if the filter took effect. An empty selection fails as well.
        RibbonSmokeCheckAll(sidebar, mlkOwn, false);
        RibbonSmokeCheckAll(sidebar, mlkShared, true);
        RibbonSmokeSignal(sidebar);
        Domain::TContact contact;
        if (!frame->TryGetSelectedContact(contact) || contact.OwnerAddress != support)
            throw Core::Exception("Contact mailbox selector did not filter the shared mailbox.");
    } else if (AModule == vmmTasks) {
        auto* frame = dynamic_cast<TVelTasksFrame*>(AFrame);
        TVelMailboxSidebar* sidebar = frame != nullptr ? frame->Sidebar() : nullptr;
        if (RibbonSmokeCount(sidebar, mlkOwn) < 2 || RibbonSmokeCount(sidebar, mlkShared) < 1)
            throw Core::Exception("Task mailbox selector did not expose local and shared mailboxes.");
        if (RibbonSmokeFirstText(sidebar, mlkShared) != QStringLiteral("Support Team"))
            throw Core::Exception("Task mailbox selector did not retain the display name only.");
        // The shared entry is switched off and on again with a signal after each step. Count and
        // first text are compared both times, since a sidebar that refilled itself from the
        // visible tasks would lose the entry as soon as it was unchecked.
        RibbonSmokeCheckAll(sidebar, mlkOwn, false);
        const int count = RibbonSmokeCount(sidebar, mlkShared);
        QListWidget* shared = sidebar->List(mlkShared);
        // Item 0 exists here, because the check at the top demanded at least one shared mailbox.
        shared->item(0)->setCheckState(Qt::Unchecked);
        RibbonSmokeSignal(sidebar);
        if (RibbonSmokeCount(sidebar, mlkShared) != count || RibbonSmokeFirstText(sidebar, mlkShared) != QStringLiteral("Support Team"))
            throw Core::Exception("Task mailbox selector rebuilt itself while switching off.");
        sidebar->List(mlkShared)->item(0)->setCheckState(Qt::Checked);
        RibbonSmokeSignal(sidebar);
        if (RibbonSmokeCount(sidebar, mlkShared) != count || RibbonSmokeFirstText(sidebar, mlkShared) != QStringLiteral("Support Team"))
            throw Core::Exception("Task mailbox selector rebuilt itself while switching on.");
        // Read only after the entry is checked again: with the own mailboxes still off, the
        // selected task must come from the support mailbox.
        Domain::TMailTask task;
        if (!frame->TryGetSelectedTask(task) || task.OwnerAddress != support)
            throw Core::Exception("Task mailbox selector did not filter the shared mailbox.");
    } else if (AModule == vmmNotes) {
        auto* frame = dynamic_cast<TVelNotesFrame*>(AFrame);
        TVelMailboxSidebar* sidebar = frame != nullptr ? frame->Sidebar() : nullptr;
        // The support mailbox may be listed either as a shared mailbox or as a personal share. The
        // kind found here decides which list is checked below and which error text is used; the
        // shared list wins when both have entries.
        const bool inShared = RibbonSmokeCount(sidebar, mlkShared) > 0;
        if (!inShared && RibbonSmokeCount(sidebar, mlkPersonalShared) == 0)
            throw Core::Exception("Note mailbox selector did not expose the shared note.");
        RibbonSmokeCheckAll(sidebar, mlkOwn, false);
        const TVelMailboxListKind kind = inShared ? mlkShared : mlkPersonalShared;
        if (RibbonSmokeFirstText(sidebar, kind) != QStringLiteral("Support Team"))
            throw Core::Exception(inShared ? "Note mailbox selector did not retain the display name only."
                                           : "Personal note share did not retain the display name only.");
        sidebar->List(kind)->item(0)->setCheckState(Qt::Checked);
        RibbonSmokeSignal(sidebar);
        Domain::TNote note;
        if (!frame->TryGetSelectedNote(note) || note.OwnerAddress != support)
            throw Core::Exception("Note mailbox selector did not filter the shared mailbox.");
        // Leaves the notes module in list view, which is how the screenshot of its view page,
        // taken right after these checks, shows it.
        frame->SetListView();
        SelfTestPump();
    }
}

}

// Brings a module to the front and returns only when its data is in. Screenshots and checks that
// follow rely on this; without the wait they could see a frame still being filled.
void TVelmoraMainForm::SettleModuleSwitch(TVelmoraModule AModule)
{
    if (FActiveModule != AModule)
        ActivateModule(AModule);
    // A pending switch timer is stopped and its handler called by hand, so the switch happens now
    // instead of after the timer's interval. Stopping it first keeps the same switch from running
    // a second time.
    if (ModuleSwitchTimer != nullptr && ModuleSwitchTimer->isActive()) {
        ModuleSwitchTimer->stop();
        FModuleSwitcher->ModuleSwitchTimerTimer();
    }
    QElapsedTimer clock;
    clock.start();
    // All three signs must be clear together: no switch waiting on the timer, no load running and
    // no module data pending. The handler may start the timer again, so it is asked anew in each
    // round.
    while ((ModuleSwitchTimer != nullptr && ModuleSwitchTimer->isActive()) || FModuleSwitcher->ModuleLoadRunning()
        || FModuleSwitcher->FModuleDataPending) {
        // The limit is ten seconds of real time, checked before each pump, so a load that never
        // ends stops the run with the module's name instead of hanging it.
        if (clock.elapsed() >= 10000) {
            std::string name = RibbonSmokeModuleName(AModule);
            throw Core::Exception("Background module load did not settle for smoke module " + name + ".");
        }
        SelfTestPump();
    }
}

// The mail list has its own loading text, which SettleModuleSwitch does not look at, so the run
// calls this after the switch. The list counts as loaded once the count label shows something
// other than that text.
void TVelmoraMainForm::WaitForMailListLoaded()
{
    const QString german = QStringLiteral("Nachrichten werden geladen ...");
    // The label may carry the translated text or the built-in German one, so both are compared,
    // trimmed and without regard to case.
    const QString shown = QString::fromStdString(LocalizedText("mailFrame.loadingMessages", german.toStdString()));
    const bool settled = SelfTestWaitFor([&] {
        QLabel* label = FMailFrame != nullptr ? FMailFrame->MessageCountLabel() : nullptr;
        // Without a mail frame or label there is nothing to wait for, and the wait ends as
        // settled.
        if (label == nullptr)
            return true;
        const QString text = label->text().trimmed();
        return text.compare(shown, Qt::CaseInsensitive) != 0 && text.compare(german, Qt::CaseInsensitive) != 0;
    }, 10000, 5);
    if (!settled)
        throw Core::Exception("Background mail-list load did not settle for smoke.");
}

// Lays the ribbon out and asks for a repaint before pumping, so that the image shows the page just
// selected and not the one before. An image that cannot be written ends the run.
void TVelmoraMainForm::SaveRibbonScreenshot(const std::string& AFolder, const std::string& AStation)
{
    if (velRibbon::TVelRibbon* ribbon = FMainRibbon ? FMainRibbon->Ribbon() : nullptr) {
        ribbon->UpdateLayout();
        ribbon->update();
    }
    SelfTestPump();
    if (!SaveFormScreenshot(this, AFolder, RibbonSmokeScreenshotName(AStation)))
        throw Core::Exception("The screenshot " + RibbonSmokeScreenshotName(AStation) + " could not be written.");
}

// Expects the backstage to be closed on entry, since it is opened by a toggle. It first returns to
// the mail module's first page, so the result does not depend on which module the run visited
// last.
void TVelmoraMainForm::RunBackstageSmoke(const std::string& AFolder)
{
    velRibbon::TVelRibbon* ribbon = FMainRibbon->Ribbon();
    SettleModuleSwitch(vmmMail);
    ribbon->SetActivePageIndex(0);
    SaveRibbonScreenshot(AFolder, "mail-return");
    ribbon->ToggleBackstage();
    SelfTestPump();
    SaveRibbonScreenshot(AFolder, "file");
    const QString version = QStringLiteral("Velmora ") + QString::fromUtf8(ApplicationVersion());
    if (BackstageCurrentVersionLabel == nullptr || BackstageCurrentVersionLabel->text() != version)
        throw Core::Exception("Installed version label is not synchronized.");
    int options = -1;
    // The options entry is found by comparing section pointers, not by a fixed index, so entries
    // may be added or moved. The null test keeps an entry without a section from matching an
    // options section that was never created.
    for (int i = 0; FBackstage != nullptr && i < FBackstage->EntryCount(); ++i)
        if (FBackstage->Section(i) == BackstageOptionsSection && BackstageOptionsSection != nullptr)
            options = i;
    if (options < 0)
        throw Core::Exception("Options section was not found.");
    FBackstage->SetActiveIndex(options);
    SelfTestPump();
    // Missing preferences give an empty tag and fail like a wrong one. The run therefore needs a
    // profile whose language is still "auto", in any letter case.
    const std::string language = FViewPreferences ? FViewPreferences->FLanguageTag : std::string();
    if (Core::AsciiLowerCase(language) != "auto")
        throw Core::Exception("Automatic language is not the default preference.");
    // Checks both the position and the text: the automatic entry must be the first in the list and
    // also the selected one.
    if (BackstageOptionsLanguageCombo == nullptr || BackstageOptionsLanguageCombo->currentIndex() != 0
        || BackstageOptionsLanguageCombo->itemText(0) != ShellText("app.language.auto", "Automatisch (Systemsprache)"))
        throw Core::Exception("Automatic language is not selected in options.");
    SaveRibbonScreenshot(AFolder, "file-options");
}

// Fills the repositories directly and only afterwards tells the module switcher, so the frames see
// the complete set. It must run before the first switch to a PIM module.
void TVelmoraMainForm::SeedSmokePimData()
{
    WriteShellTrace("RIBBON_SMOKE_PIM_CALENDAR_BEGIN");
    // A default calendar that cannot be read counts as none.
    Core::TEntityId defaultCalendar;
    // Three cases end with an empty id: no default calendar, an id whose calendar cannot be found,
    // and a repository that throws. The block below then creates a local account with a calendar
    // of its own.
    try {
        defaultCalendar = FContext->FCalendarRepository->GetDefaultCalendarId();
        Domain::TMailCalendar calendar;
        if (!defaultCalendar.empty() && !FContext->FCalendarRepository->TryGetCalendar(defaultCalendar, calendar))
            defaultCalendar.clear();
    } catch (const std::exception&) {
        defaultCalendar.clear();
    }
    if (defaultCalendar.empty()) {
        Domain::TMailAccount account;
        Domain::TMailAccountSettings settings;
        Domain::TMailCalendar calendar;
        MakeRibbonSmokeLocalAccount(account, settings, calendar);
        FContext->FAccountRepository->SaveAccount(account, settings);
        FContext->FCalendarRepository->SaveCalendar(calendar);
        defaultCalendar = calendar.Id;
    }
    // The account is asked of the calendar in both cases, found or newly created, so the seeded
    // records and the default calendar belong to the same account.
    const Core::TEntityId account = FContext->FCalendarRepository->GetAccountIdForCalendar(defaultCalendar);
    const TRibbonSmokePimData data = MakeRibbonSmokePimData(account, defaultCalendar, Core::TDateTime::Now());
    // Calendars and the shared mailbox's folder are stored before the appointments, so what the
    // appointments may refer to is already there.
    for (const Domain::TMailCalendar& calendar : data.Calendars)
        FContext->FCalendarRepository->SaveCalendar(calendar);
    FContext->FMailRepository->SaveFolder(data.SharedMailbox);
    for (const Domain::TAppointment& appointment : data.Appointments)
        FContext->FCalendarRepository->SaveAppointment(appointment);
    WriteShellTrace("RIBBON_SMOKE_PIM_NOTES_BEGIN");
    for (const Domain::TNote& note : data.Notes)
        FContext->FNoteRepository->SaveNote(note);
    WriteShellTrace("RIBBON_SMOKE_PIM_CONTACTS_BEGIN");
    for (const Domain::TContact& contact : data.Contacts)
        FContext->FContactRepository->SaveContact(contact);
    WriteShellTrace("RIBBON_SMOKE_PIM_TASKS_BEGIN");
    for (const Domain::TMailTask& task : data.Tasks)
        FContext->FTaskRepository->SaveTask(task);

    // The PIM frames load the new records when they are next shown, through the module
    // switch the run waits for; no preload races it.
    FModuleSwitcher->PimDataChanged();
    // Comes after PimDataChanged, so a preload which that call may have scheduled is cancelled
    // too. Timer and pending flag are cleared together; otherwise the flag would still announce a
    // preload that no timer carries out.
    if (PimPreloadTimer != nullptr)
        PimPreloadTimer->stop();
    FModuleSwitcher->FPimPreloadPending = false;
}

// Needs the three open calendars that RibbonSmokeCalendarChecks leaves behind. It moves one into a
// window of its own and closes that window, so the board's count goes from 3 to 2 and back to 3.
void TVelmoraMainForm::RunRibbonSmokeCalendarDetach(const std::string& AFolder)
{
    auto* frame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
    TVelCalendarBoard* board = frame != nullptr ? frame->CalendarSurface() : nullptr;
    if (board == nullptr || !frame->OnCalendarDetach)
        throw Core::Exception("A calendar tab could not be detached into an independent window.");
    const Core::TEntityId personal = Core::StableEntityId(RibbonSmokeIdScope, "calendar-personal-share");
    const QRect bounds = frameGeometry();
    // The drop point lies outside the main window: 60 to the right of its outer frame and 90 below
    // its top. With a frame at left 100, top 50 and width 1200 that is 1360, 140.
    frame->OnCalendarDetach(frame, personal, QPointF(bounds.left() + bounds.width() + 60, bounds.top() + 90));
    SelfTestPump();
    QPointer<TVelCalendarWindow> window;
    // Takes the first window that still exists and skips entries whose window is gone. A detached
    // window left open from earlier would be taken instead and fail the id check below.
    for (const QPointer<TVelCalendarWindow>& open : FCalendarWindows)
        if (!open.isNull()) {
            window = open;
            break;
        }
    if (window.isNull() || window->CalendarId() != personal || board->CalendarCount() != 2)
        throw Core::Exception("A calendar tab could not be detached into an independent window.");
    SelfTestWaitFor([&] { return window.isNull() || window->CalendarSnapshotReady(); }, 5000, 5);
    if (!SaveFormScreenshot(window, AFolder, "velmora-ribbon-calendar-detached.png"))
        throw Core::Exception("The screenshot velmora-ribbon-calendar-detached.png could not be written.");
    window->close();
    // Closing may delete the window, so the null test comes before isVisible; either outcome
    // counts as closed.
    SelfTestWaitFor([&] { return window.isNull() || !window->isVisible(); }, 5000, 5);
    SelfTestPump();
    if (board->CalendarCount() != 3)
        throw Core::Exception("Closing a detached calendar window did not restore its tab.");
}

void TVelmoraMainForm::RunRibbonSmoke(const std::string& ADirectory)
{
    // 1. No synchronisation or reminders while the run walks the window.
    WriteShellTrace("RIBBON_SMOKE_BEGIN");
    // Stopped before anything is stored, because the run pumps events throughout and a timer left
    // active could fire in the middle of a check.
    if (SyncTimer != nullptr)
        SyncTimer->stop();
    if (ReminderTimer != nullptr)
        ReminderTimer->stop();
    FInitialSyncPending = false;
    // Made absolute once, so all stations write to the same place even if the working directory
    // changes later. Surrounding blanks are trimmed and steps such as "a/../b" are reduced to "b".
    // An existing folder is accepted by the next line.
    const std::string folder = std::filesystem::absolute(Core::TrimCopy(ADirectory)).lexically_normal().string();
    std::filesystem::create_directories(folder);

    // 2. The account, and the emoji messages in the first inbox.
    const bool noAccount = FContext->FAccountRepository->GetAccounts().empty();
    WriteShellTrace("DIALOG_SMOKE_ACCOUNTS_LOADED");
    // Only a profile without accounts gets the synthetic one, together with its standard folders
    // and default calendar. An existing account is left as it is, but the emoji messages still go
    // into the first account's inbox.
    if (noAccount) {
        Domain::TMailAccount account;
        Domain::TMailAccountSettings settings;
        MakeRibbonSmokeAccount(account, settings);
        FContext->FAccountRepository->SaveAccount(account, settings);
        FContext->FAccountRepository->EnsureStandardFolders(account.Id);
        FContext->FAccountRepository->EnsureDefaultCalendar(account.Id);
    }
    // Read again after the seeding, so that the first account is the synthetic one when the list
    // was empty before.
    const std::vector<Domain::TMailAccount> accounts = FContext->FAccountRepository->GetAccounts();
    Domain::TMailFolder inbox;
    if (!accounts.empty() && FContext->FMailRepository->TryGetFolderByKind(accounts.front().Id, Domain::mfkInbox, inbox)) {
        // One time is taken for the whole series, so the messages' times relate to the same moment
        // however long the storing takes.
        const Core::TDateTime now = Core::TDateTime::Now();
        for (int j = 0; j < RibbonSmokeEmojiMessageCount; ++j)
            FContext->FMailRepository->SaveMessage(MakeRibbonSmokeEmojiMessage(j, accounts.front(), inbox.Id, now));
    }

    // 3. The mail frame on the profile.
    FMailFrame->Bind(FContext->FMailRepository, FContext->FCategoryRepository, ProfileDatabaseFile(), true);
    FMailFrame->Refresh();
    // Skipped when no inbox was found; the frame then keeps whatever folder it selected itself.
    if (!inbox.Id.empty())
        FMailFrame->SelectFolder(inbox.AccountId, inbox.Id);
    WriteShellTrace("RIBBON_SMOKE_MAIL_BOUND");
    SeedSmokePimData();
    WriteShellTrace("RIBBON_SMOKE_PIM_SEEDED");

    // 4. Mail.
    velRibbon::TVelRibbon* ribbon = FMainRibbon->Ribbon();
    WriteShellTrace("RIBBON_SMOKE_MAIL_SWITCH_BEGIN");
    SettleModuleSwitch(vmmMail);
    WriteShellTrace("RIBBON_SMOKE_MAIL_SWITCH_COMPLETE");
    // The finished module switch alone is not enough for the first screenshot, as the message list
    // loads separately.
    WaitForMailListLoaded();
    WriteShellTrace("RIBBON_SMOKE_MAIL_LIST_READY");
    ribbon->SetActivePageIndex(0);
    SaveRibbonScreenshot(folder, "mail-start");

    // 5. Notifications: the stack holds four, a zero duration shows none, the queued
    // new-mail toast arrives, a short one expires.
    FNotificationStack->ShowNotification("Älteste Benachrichtigung", mnkInformation, 10);
    FNotificationStack->ShowNotification(
        LocalizedText("notification.saved", "Optionen wurden gespeichert."), mnkSaved, 10);
    FNotificationStack->ShowNotification(
        LocalizedText("notification.newMail.one", "Eine neue E-Mail ist eingegangen."), mnkNewMail, 10);
    FNotificationStack->ShowNotification("Zwei weitere Hinweise", mnkInformation, 10);
    FNotificationStack->ShowNotification("Neueste Benachrichtigung", mnkInformation, 10);
    // Five notifications were sent while the stack holds four, so the oldest has to give way. The
    // pumps let the stack take its final height before that is measured.
    RibbonSmokePumpSteps(20);
    const std::string stackError = RibbonSmokeStackError(FNotificationStack->isVisible(), FNotificationStack->ActiveCount(),
        FNotificationStack->height(), FNotificationStack->isVisible(),
        FNotificationStack->parentWidget() != nullptr && FNotificationStack->parentWidget()->isVisible());
    if (!stackError.empty())
        throw Core::Exception(stackError);
    SaveRibbonScreenshot(folder, "mail-notifications");
    // Empties the stack, so that a count of 0 after the zero duration, and later exactly 1 after
    // the queued toast, can only come from the notification under test.
    FNotificationStack->Clear();
    FNotificationStack->ShowNotification("Ausgeschalteter Hinweis", mnkInformation, 0);
    if (FNotificationStack->isVisible() || FNotificationStack->ActiveCount() != 0)
        throw Core::Exception("A disabled notification duration still created a flag.");
    QueueNewMailNotification(2);
    RibbonSmokePumpSteps(10);
    if (!FNotificationStack->isVisible() || FNotificationStack->ActiveCount() != 1)
        throw Core::Exception("The queued new-mail notification did not become visible.");
    FNotificationStack->Clear();
    FNotificationStack->ShowNotification("Kurz sichtbarer Hinweis", mnkInformation, 1);
    // These pumps together must last longer than the duration of 1 given above; with fewer or
    // shorter ones the toast would still be visible and the check would fail.
    RibbonSmokePumpSteps(240);
    if (FNotificationStack->isVisible() || FNotificationStack->ActiveCount() != 0)
        throw Core::Exception("A notification did not disappear after its configured duration.");
    WriteShellTrace("RIBBON_SMOKE_NOTIFICATIONS_OK");

    // 6. The module navigation at a narrow and a minimised width, restored afterwards
    // also when a check fails.
    if (TVelModuleNavigationFrame* navigation = FMailFrame->ModuleNavigation()) {
        // setFixedWidth overwrites the minimum and the maximum width, so both sizes are kept.
        // Restoring only one would leave the navigation locked at a test width.
        const QSize minimum = navigation->minimumSize();
        const QSize maximum = navigation->maximumSize();
        struct TRestore {
            TVelModuleNavigationFrame* Navigation;
            QSize Minimum;
            QSize Maximum;
            ~TRestore()
            {
                Navigation->setMinimumSize(Minimum);
                Navigation->setMaximumSize(Maximum);
            }
        } restore { navigation, minimum, maximum };
        auto shown = [navigation](TVelmoraModule AModule) { return RibbonSmokeShown(navigation->ModuleButton(AModule)); };
        auto listed = [navigation](TVelmoraModule AModule) {
            return navigation->OverflowItem(AModule) != nullptr && navigation->OverflowItem(AModule)->isVisible();
        };
        // The buttons the navigation shows at its own width: all five once the folder
        // pane is wide enough for them, fewer in a narrower one.
        auto state = [&] {
            // Slots 0 to 4 are indexed by the module's own value and slot 5 is the overflow
            // button, so the five modules must keep values below 5.
            std::array<bool, 6> result {};
            for (TVelmoraModule module : { vmmMail, vmmCalendar, vmmContacts, vmmTasks, vmmNotes })
                result[module] = shown(module);
            result[5] = RibbonSmokeShown(navigation->OverflowButton());
            return result;
        };
        const std::array<bool, 6> before = state();
        navigation->setFixedWidth(180);
        SelfTestPump();
        // At 180 only mail and calendar keep their buttons. Each module must be in exactly one
        // place, as a button or in the overflow menu, so both sides are checked for all five.
        if (!(shown(vmmMail) && shown(vmmCalendar) && !shown(vmmContacts) && !shown(vmmTasks) && !shown(vmmNotes)
                && RibbonSmokeShown(navigation->OverflowButton()) && !listed(vmmMail) && !listed(vmmCalendar)
                && listed(vmmContacts) && listed(vmmTasks) && listed(vmmNotes)))
            throw Core::Exception("The narrow module navigation does not move hidden modules into its overflow menu.");
        for (QWidget* button : { static_cast<QWidget*>(navigation->ModuleButton(vmmMail)),
                 static_cast<QWidget*>(navigation->ModuleButton(vmmCalendar)), static_cast<QWidget*>(navigation->OverflowButton()) })
            if (button == nullptr || button->width() != TVelModuleNavigationFrame::ButtonSlot)
                throw Core::Exception("The narrow module navigation shrank a fixed-width module button.");
        SaveRibbonScreenshot(folder, "mail-navigation-overflow");
        navigation->setFixedWidth(44);
        SelfTestPump();
        // At 44 no module button is left: the overflow button must be shown, and each of the five
        // modules must be hidden as a button and listed in the menu.
        bool minimised = RibbonSmokeShown(navigation->OverflowButton());
        for (TVelmoraModule module : { vmmMail, vmmCalendar, vmmContacts, vmmTasks, vmmNotes })
            minimised = minimised && !shown(module) && listed(module);
        if (!minimised)
            throw Core::Exception("The minimized module navigation must show only the overflow icon.");
        // Restored here by hand because the comparison below needs the original width while still
        // inside the block. The guard later sets the same sizes once more, which changes nothing.
        navigation->setMinimumSize(minimum);
        navigation->setMaximumSize(maximum);
        SelfTestPump();
        // Compared with the state before the test and not with five visible buttons, since a
        // narrow folder pane may have had some modules in the overflow menu from the start.
        const bool restored = state() == before;
        if (!restored)
            throw Core::Exception("The full-width module navigation was not restored after overflow testing.");
    }
    WriteShellTrace("RIBBON_SMOKE_NAVIGATION_OK");

    // 7. The mail module's other pages, by name (their tab order is Start, View, Folder, Help).
    const std::pair<const char*, const char*> mailPages[]
        = { { "FolderPage", "mail-folder" }, { "ViewPage", "mail-view" }, { "HelpPage", "mail-help" } };
    for (const auto& [page, station] : mailPages) {
        FMainRibbon->SelectPage(page);
        SaveRibbonScreenshot(folder, station);
    }

    // 8., 9. The PIM modules, unless the scope keeps to the ribbon.
    std::string ownerName;
    // A failure here is not an error of its own: the name stays empty, which matters only to the
    // calendar checks and not at all when the scope leaves out the PIM modules.
    try {
        const Core::TEntityId owner
            = FContext->FCalendarRepository->GetAccountIdForCalendar(FContext->FCalendarRepository->GetDefaultCalendarId());
        for (const Domain::TMailAccount& account : FContext->FAccountRepository->GetAccounts())
            if (account.Id == owner)
                ownerName = account.DisplayName;
    } catch (const std::exception&) {
    }
    if (!RibbonSmokeScopeIsChevrons(StartPath("VELMORA_RIBBON_SMOKE_SCOPE"))) {
        for (TVelmoraModule module : { vmmCalendar, vmmContacts, vmmTasks, vmmNotes }) {
            const std::string name = RibbonSmokeModuleName(module);
            const std::string upper = Core::AsciiUpperCase(name);
            WriteShellTrace("RIBBON_SMOKE_" + upper + "_SWITCH_BEGIN");
            SettleModuleSwitch(module);
            WriteShellTrace("RIBBON_SMOKE_" + upper + "_SWITCH_COMPLETE");
            if (auto* frame = dynamic_cast<TVelModuleFrame*>(FFrames[module])) {
                const double sidebar = frame->SidebarWidth();
                // Widths may differ by up to 1.1, which lets a rounding step of one pixel pass:
                // 240 against 241 is accepted, 240 against 242 is not.
                if (std::fabs(sidebar - FCanonicalSidebarWidth) > 1.1) {
                    std::string text = RibbonSmokeSidebarError(module);
                    // The first replacement uses up the first %s, so the same search then finds
                    // the second. The inserted number holds only digits and a point and cannot add
                    // a new mark.
                    text.replace(text.find("%s"), 2, RibbonSmokeOneDecimal(sidebar));
                    text.replace(text.find("%s"), 2, RibbonSmokeOneDecimal(FCanonicalSidebarWidth));
                    throw Core::Exception(text);
                }
            }
            ribbon->SetActivePageIndex(0);
            SaveRibbonScreenshot(folder, name + "-start");
            if (module == vmmCalendar) {
                // The checks come before the detaching, which builds on the three separate panes
                // they leave open.
                RibbonSmokeCalendarChecks(FFrames[module], ownerName,
                    [&](const std::string& AStation) { SaveRibbonScreenshot(folder, AStation); });
                RunRibbonSmokeCalendarDetach(folder);
            } else
                RibbonSmokeMailboxChecks(module, FFrames[module]);
            // Selected by name after the module's checks, so the second screenshot shows the
            // module in the state those checks left.
            FMainRibbon->SelectPage("ViewPage");
            SaveRibbonScreenshot(folder, name + "-view");
        }
    }

    // 11. The backstage.
    RunBackstageSmoke(folder);
    WriteShellTrace("RIBBON_SMOKE_COMPLETE");
}

}
