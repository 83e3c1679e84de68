// The main window's command map without a window: the key map, the groups per module, the
// command states, the table itself and the presenter that joins them to bound handlers.

#include "UI/Shell/MainCommandMap.h"

#include "velRibbon/Glyphs/GlyphData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace Velmora::UI {

namespace {

// Drives the command map at three levels and compares the results with expected tables. Pure
// functions come first: one resolves a key press to a handler name, one gives a module's ribbon
// groups, one computes button states from a selection. The static tables are checked for broken
// references between buttons, groups, menus and pages. The last tests run the presenter against a
// recording view, where a button becomes usable only when the state rules allow it and a handler
// is bound under the name the tables use. Each test builds its own context, view and presenter, so
// no state passes between them.
constexpr uint8_t Shift = mssShift, Alt = mssAlt, Ctrl = mssCtrl;

// One key press with its expected outcome. The first fields fill the context and the call to
// ResolveMainKey, the later ones describe the action that must come back.
struct TKeyRow {
    const char* Case;
    TVelmoraModule Module;
    bool SearchFocused;
    uint16_t Key;
    // Passed separately from Key because some input is recognised by its character: the line feed
    // row has Key 0 and still has to search.
    char16_t Char;
    uint8_t ShiftState;
    // An empty string means that the key yields no command.
    const char* Handler;
    // Module the action must carry. For an ordinary command that is the module the key was pressed
    // in, so rows outside mail repeat it; for ActivateModule it is the module to switch to, as in
    // Ctrl+3 pressed in mail, which expects contacts.
    TVelmoraModule Target = vmmMail;
    // Tells apart two cases that both have an empty handler: a key the focused search box should
    // process itself, and a key that simply has no meaning.
    bool LeftToSearchBox = false;
};

// A quick step of the selected message's account sits on Ctrl+Shift+R.
bool QuickStepOnR(uint16_t AKey) { return AKey == 'R'; }

}

// The rows pin down precedence, not only single shortcuts. F1 comes before the search box, the
// search box before quick steps, and quick steps before the fixed shortcuts. Take R with
// Ctrl+Shift: in mail it runs the quick step, in the calendar it falls through to reply all, and
// with Alt added it does nothing. Changing the order of the checks in ResolveMainKey breaks rows
// here even if each shortcut still works alone.
TEST(MainKeyMap, EveryStepInItsOrder)
{
    const TKeyRow rows[] = {
        { "F1 opens the help chat", vmmCalendar, false, mvkF1, 0, 0, "ShowHelpChat", vmmCalendar },
        { "Shift+F1 opens the help topic", vmmTasks, false, mvkF1, 0, Shift, "ShowHelpDialog", vmmTasks },
        { "F1 wins over a focused search box", vmmMail, true, mvkF1, 0, 0, "ShowHelpChat" },
        { "Enter in the search box searches", vmmMail, true, mvkEnter, u'\r', 0, "ExecuteSearch" },
        { "a line feed in the search box searches", vmmMail, true, 0, u'\n', 0, "ExecuteSearch" },
        { "Ctrl+R in the search box is the box's", vmmMail, true, 'R', 0, Ctrl, "", vmmMail, true },
        { "Delete in the search box is the box's", vmmMail, true, mvkDelete, 0, 0, "", vmmMail, true },
        { "the search box counts only in mail", vmmNotes, true, mvkDelete, 0, 0, "DeleteButtonClick", vmmNotes },
        { "a quick step on Ctrl+Shift+R beats reply all", vmmMail, false, 'R', 0, Ctrl | Shift, "ExecuteAdvancedQuickStep" },
        { "quick steps only with Ctrl+Shift", vmmMail, false, 'R', 0, Ctrl, "ReplyButtonClick" },
        { "quick steps never with Alt", vmmMail, false, 'R', 0, Ctrl | Shift | Alt, "" },
        { "quick steps only in mail", vmmCalendar, false, 'R', 0, Ctrl | Shift, "ReplyAllButtonClick", vmmCalendar },
        { "Ctrl+Shift+3 does nothing", vmmMail, false, '3', 0, Ctrl | Shift, "" },
        { "Ctrl+Shift+9 does nothing", vmmMail, false, '9', 0, Ctrl | Shift, "" },
        { "Ctrl+1 switches to mail", vmmNotes, false, '1', 0, Ctrl, "ActivateModule", vmmMail },
        { "Ctrl+3 switches to contacts", vmmMail, false, '3', 0, Ctrl, "ActivateModule", vmmContacts },
        { "Ctrl+5 switches to notes", vmmMail, false, '5', 0, Ctrl, "ActivateModule", vmmNotes },
        { "Ctrl+6 is no module", vmmMail, false, '6', 0, Ctrl, "" },
        { "Ctrl+N in mail", vmmMail, false, 'N', 0, Ctrl, "NewMailButtonClick" },
        { "Ctrl+N in the calendar", vmmCalendar, false, 'N', 0, Ctrl, "NewAppointmentButtonClick", vmmCalendar },
        { "Ctrl+N in contacts", vmmContacts, false, 'N', 0, Ctrl, "NewContactButtonClick", vmmContacts },
        { "Ctrl+N in tasks", vmmTasks, false, 'N', 0, Ctrl, "NewTaskButtonClick", vmmTasks },
        { "Ctrl+N in notes", vmmNotes, false, 'N', 0, Ctrl, "NotesNewButtonClick", vmmNotes },
        { "Ctrl+Shift+N is a new note everywhere", vmmCalendar, false, 'N', 0, Ctrl | Shift, "NotesNewButtonClick", vmmCalendar },
        { "Ctrl+Shift+M", vmmTasks, false, 'M', 0, Ctrl | Shift, "NewMailButtonClick", vmmTasks },
        { "Ctrl+M without Shift does nothing", vmmMail, false, 'M', 0, Ctrl, "" },
        { "Ctrl+Shift+A", vmmMail, false, 'A', 0, Ctrl | Shift, "NewAppointmentButtonClick" },
        { "Ctrl+A without Shift does nothing", vmmMail, false, 'A', 0, Ctrl, "" },
        { "Ctrl+Shift+C", vmmMail, false, 'C', 0, Ctrl | Shift, "NewContactButtonClick" },
        { "Ctrl+C without Shift does nothing", vmmMail, false, 'C', 0, Ctrl, "" },
        { "Ctrl+Shift+K", vmmMail, false, 'K', 0, Ctrl | Shift, "NewTaskButtonClick" },
        { "Ctrl+K without Shift does nothing", vmmMail, false, 'K', 0, Ctrl, "" },
        { "Ctrl+R replies", vmmMail, false, 'R', 0, Ctrl, "ReplyButtonClick" },
        { "Ctrl+F forwards, Shift or not", vmmMail, false, 'F', 0, Ctrl | Shift, "ForwardButtonClick" },
        { "Ctrl+E searches", vmmContacts, false, 'E', 0, Ctrl, "SearchButtonClick", vmmContacts },
        { "Ctrl+Enter does nothing", vmmMail, false, mvkEnter, u'\r', Ctrl, "" },
        { "Ctrl+F9 is no shortcut", vmmMail, false, mvkF9, 0, Ctrl, "" },
        { "F9 sends and receives", vmmCalendar, false, mvkF9, 0, 0, "SendReceiveAllButtonClick", vmmCalendar },
        { "Shift+F9 acts like F9", vmmMail, false, mvkF9, 0, Shift, "SendReceiveAllButtonClick" },
        { "Alt+F9 acts like F9", vmmMail, false, mvkF9, 0, Alt, "SendReceiveAllButtonClick" },
        { "Ctrl+Alt+F9 acts like F9", vmmMail, false, mvkF9, 0, Ctrl | Alt, "SendReceiveAllButtonClick" },
        { "Delete deletes", vmmTasks, false, mvkDelete, 0, 0, "DeleteButtonClick", vmmTasks },
        { "Shift+Delete deletes", vmmMail, false, mvkDelete, 0, Shift, "DeleteButtonClick" },
        { "Enter opens the message in mail", vmmMail, false, mvkEnter, u'\r', 0, "MessageListOpenMessage" },
        { "Enter outside mail does nothing", vmmContacts, false, mvkEnter, u'\r', 0, "", vmmContacts },
        { "a plain letter does nothing", vmmMail, false, 'R', u'r', 0, "" },
    };
    for (const TKeyRow& row : rows) {
        // Adds the row's description to a failure message. The checks below are EXPECTs, so a
        // failing row does not stop the remaining ones.
        SCOPED_TRACE(row.Case);
        TMainKeyContext context;
        context.Module = row.Module;
        context.SearchBoxFocused = row.SearchFocused;
        // Set for every row, also outside mail, so that the calendar row for Ctrl+Shift+R shows
        // the module alone keeping the quick step away.
        context.MessageSelected = true;
        // The context asks a callback whether a quick step sits on a key, so the key map needs no
        // knowledge of accounts or their settings.
        context.HasAdvancedQuickStep = QuickStepOnR;
        TMainKeyAction action = ResolveMainKey(context, row.Key, row.Char, row.ShiftState);
        EXPECT_EQ(action.Handler, row.Handler);
        // The module has no meaning without a command, so it is compared only when a handler came
        // back.
        if (!action.Handler.empty()) {
            EXPECT_EQ(action.Module, row.Target);
        }
        EXPECT_EQ(action.LeftToSearchBox, row.LeftToSearchBox);
    }
}

// Uses one context twice and changes only the selection, which isolates that condition. The
// context keeps its default module, which has to be mail for the quick step to apply at all.
TEST(MainKeyMap, QuickStepsNeedASelectedMessage)
{
    TMainKeyContext context;
    context.HasAdvancedQuickStep = QuickStepOnR;
    // A quick step exists on R here, but with no message to act on the key falls through to its
    // ordinary shortcut.
    EXPECT_EQ(ResolveMainKey(context, 'R', 0, Ctrl | Shift).Handler, "ReplyAllButtonClick");
    context.MessageSelected = true;
    EXPECT_EQ(ResolveMainKey(context, 'R', 0, Ctrl | Shift).Handler, "ExecuteAdvancedQuickStep");
    // Without such a quick step the key keeps its shortcut.
    EXPECT_EQ(ResolveMainKey(context, 'F', 0, Ctrl | Shift).Handler, "ForwardButtonClick");
}

// Guards the links by name between the tables, which the compiler can't check. Pages are collected
// before groups, and groups and menus before buttons, because each step looks names up in the sets
// filled earlier.
TEST(MainCommandTable, NamesAreUniqueAndEveryOwnerAndMenuExists)
{
    std::set<std::string> names, groups, menus, pages;
    for (const auto& page : MainRibbonPages())
        pages.insert(page.Name);
    for (const auto& group : MainRibbonGroups()) {
        // insert reports false in second when the name is already in the set, so a duplicate fails
        // here under its own name.
        EXPECT_TRUE(groups.insert(group.Name).second) << group.Name;
        EXPECT_TRUE(pages.count(group.Page)) << group.Name;
    }
    for (const auto& menu : MainRibbonMenus())
        menus.insert(menu.Name);
    std::set<std::string> usedMenus;
    for (const auto& button : MainRibbonButtons()) {
        EXPECT_TRUE(names.insert(button.Name).second) << button.Name;
        const std::string owner = button.Owner;
        // A button sits in a group, in a drop-down menu or in the quick access bar. The bar is
        // allowed by name because it is not an entry of the group table.
        EXPECT_TRUE(owner == "QuickAccessBar" || groups.count(owner) || menus.count(owner)) << button.Name;
        // Exactly one of a handler and a menu.
        EXPECT_NE(button.Handler == nullptr, button.Menu == nullptr) << button.Name;
        // A button with a menu only opens it, so the menu has to exist. Its name is also noted for
        // the comparison after the loop.
        if (button.Menu != nullptr) {
            EXPECT_TRUE(menus.count(button.Menu)) << button.Name;
            usedMenus.insert(button.Menu);
        }
    }
    // Equality works in both directions: a menu that no button opens fails just like a button that
    // opens an unknown menu.
    EXPECT_EQ(usedMenus, menus);
    // A fixed total catches a button lost from the table by accident. Adding or removing one on
    // purpose means changing this number as well.
    EXPECT_EQ(names.size(), 208u);
    EXPECT_EQ(pages.size(), 5u);
}

TEST(MainCommandTable, EveryGlyphResolvesInTheColourAndTheWhiteSet)
{
    // Each glyph is looked up in both icon sets, since a name present in only one would leave the
    // button without an icon when the other set is used. An empty id means not found.
    for (const auto& button : MainRibbonButtons())
        for (const char* set : { "RibbonIconsColor", "RibbonIconsWhite" })
            EXPECT_FALSE(velRibbon::FindGlyphId(set, button.Glyph).empty()) << button.Name << " " << button.Glyph << " " << set;
}

TEST(MainModuleRibbon, GroupsPerModule)
{
    // Compares by text, because std::string is compared with the C string's characters and not
    // with its address.
    auto has = [](const std::vector<std::string>& AList, const char* AName) {
        return std::find(AList.begin(), AList.end(), AName) != AList.end();
    };
    const TModuleRibbonLayout mail = ModuleRibbonLayout(vmmMail);
    EXPECT_TRUE(mail.FolderTabVisible);
    for (const char* group : { "SyncGroup", "NewGroup", "DeleteGroup", "RespondGroup", "QuickStepsGroup", "MoveGroup", "TagsGroup",
             "FindGroup", "CurrentViewGroup", "MessageOptionsGroup", "ArrangementGroup", "LayoutGroup", "WindowGroup",
             "FolderNewGroup", "HelpGroup" })
        EXPECT_TRUE(has(mail.VisibleGroups, group)) << group;
    // Mail has its own CurrentViewGroup, while the other modules share PimCurrentViewGroup. The
    // two must not show together, so this line and its counterpart in the loop below check both
    // sides.
    EXPECT_FALSE(has(mail.VisibleGroups, "PimCurrentViewGroup"));
    EXPECT_FALSE(has(mail.VisibleGroups, "CalendarNewGroup"));

    struct TRow {
        TVelmoraModule Module;
        // Only the groups particular to the module on the start page. SyncGroup is left out
        // because the loop adds it for every row.
        std::vector<const char*> StartGroups;
        // Number of buttons the module shows inside the shared PimCurrentViewGroup.
        size_t PimButtons;
    };
    const TRow rows[] = {
        { vmmCalendar, { "CalendarNewGroup", "CalendarGoToGroup", "CalendarArrangeGroup", "CalendarManageGroup" }, 5 },
        { vmmContacts, { "ContactsNewGroup", "ContactsDeleteGroup", "ContactsCommunicateGroup", "ContactsViewGroup", "ContactsSearchGroup" }, 6 },
        { vmmTasks, { "TasksNewGroup", "TasksDeleteGroup", "TasksManageGroup", "TasksFollowUpGroup", "TasksViewGroup" }, 3 },
        { vmmNotes, { "NotesActionsGroup", "NotesCommunicateGroup", "NotesCategoriesGroup", "NotesViewGroup" }, 0 },
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.Module));
        const TModuleRibbonLayout layout = ModuleRibbonLayout(row.Module);
        EXPECT_FALSE(layout.FolderTabVisible);
        // Only start page groups are collected, so groups on other pages don't disturb the exact
        // comparison. Every visible name must exist in the group table, because its page is read
        // from there.
        std::set<std::string> start;
        for (const std::string& group : layout.VisibleGroups)
            if (std::string_view(FindMainRibbonGroup(group)->Page) == "StartPage")
                start.insert(group);
        std::set<std::string> expected(row.StartGroups.begin(), row.StartGroups.end());
        // For the calendar this makes five expected names: the four from the row and SyncGroup.
        // Being sets, they compare without regard to order, but one group too many fails as much
        // as a missing one.
        expected.insert("SyncGroup");
        EXPECT_EQ(start, expected);
        // The notes module shows PimCurrentViewGroup without any of its buttons.
        EXPECT_TRUE(has(layout.VisibleGroups, "PimCurrentViewGroup"));
        EXPECT_TRUE(has(layout.VisibleGroups, "WindowGroup"));
        EXPECT_FALSE(has(layout.VisibleGroups, "CurrentViewGroup"));
        EXPECT_EQ(layout.PimViewButtons.size(), row.PimButtons);
    }
    // These two groups are in the layout of no module, mail included.
    for (TVelmoraModule module : { vmmMail, vmmCalendar, vmmContacts, vmmTasks, vmmNotes }) {
        EXPECT_FALSE(has(ModuleRibbonLayout(module).VisibleGroups, "ThemeGroup"));
        EXPECT_FALSE(has(ModuleRibbonLayout(module).VisibleGroups, "AccountsGroup"));
    }
}

// Each row names buttons that must be enabled and buttons that must be disabled for one input.
// Buttons in neither list are not checked, so a row makes no statement about them.
TEST(MainCommandStates, RulesPerModuleAndSelection)
{
    struct TRow {
        const char* Case;
        TCommandStateInput Input;
        std::vector<const char*> Enabled;
        std::vector<const char*> Disabled;
    };
    // Starts from the default input, in which nothing is selected, so every case sets only the
    // flags it is about.
    auto input = [](TVelmoraModule AModule) {
        TCommandStateInput result;
        result.Module = AModule;
        return result;
    };
    TCommandStateInput mailSelected = input(vmmMail);
    mailSelected.MessageSelected = true;
    // Carries the same selection flag as mailSelected but another module, so a rule that looked
    // only at the flag would wrongly enable reply.
    TCommandStateInput selectedOutsideMail = input(vmmCalendar);
    selectedOutsideMail.MessageSelected = true;
    // Built on mailSelected by copying, so a meeting request always comes with a selected message
    // in mail.
    TCommandStateInput meeting = mailSelected;
    meeting.CanRespondToMeeting = true;
    TCommandStateInput meetingSending = meeting;
    // Blocks a second answer while the first is on its way. Only the response buttons are
    // affected; reply stays enabled in the same row.
    meetingSending.MeetingResponseRunning = true;
    TCommandStateInput readOnlyAppointment = input(vmmCalendar);
    readOnlyAppointment.AppointmentSelected = true;
    // Differs from the read-only case in one flag. Opening works in both, deleting only with a
    // writable calendar.
    TCommandStateInput writableAppointment = readOnlyAppointment;
    writableAppointment.AppointmentCalendarWritable = true;
    TCommandStateInput contact = input(vmmContacts);
    contact.ContactSelected = true;
    TCommandStateInput readOnlyTask = input(vmmTasks);
    readOnlyTask.TaskSelected = true;
    TCommandStateInput task = readOnlyTask;
    // The last row reuses this input with the module changed to notes. Both task flags stay set
    // there, yet the task buttons must be off, because the selection of a module counts only while
    // that module shows.
    task.TaskChangeable = true;
    TCommandStateInput readOnlyNote = input(vmmNotes);
    readOnlyNote.NoteSelected = true;
    // For a note that can't be changed, save and e-mail stay enabled while delete, category and
    // colour are disabled.
    TCommandStateInput note = readOnlyNote;
    note.NoteChangeable = true;

    const TRow rows[] = {
        { "mail without a selection", input(vmmMail), {}, { "ReplyButton", "MoveButton", "FlagButton", "DeleteButton", "AcceptMeetingButton" } },
        { "mail with a message", mailSelected, { "ReplyButton", "ReplyAllButton", "MoreRespondButton", "BlueCategoryButton", "SnoozeButton", "DeleteButton" }, { "AcceptMeetingButton" } },
        { "a message counts only in mail", selectedOutsideMail, {}, { "ReplyButton", "DeleteButton" } },
        { "a meeting request", meeting, { "AcceptMeetingButton", "TentativeMeetingButton", "ProposeNewMeetingTimeButton", "DeclineMeetingButton" }, {} },
        { "while a response is sent", meetingSending, { "ReplyButton" }, { "AcceptMeetingButton", "DeclineMeetingButton" } },
        { "a read-only appointment", readOnlyAppointment, { "CalendarOpenButton" }, { "DeleteButton" } },
        { "a writable appointment", writableAppointment, { "CalendarOpenButton", "DeleteButton" }, {} },
        { "a contact", contact, { "DeleteButton", "ContactsDeleteButton", "ContactEmailButton", "ContactMeetingButton" }, { "CalendarOpenButton", "AcceptMeetingButton" } },
        { "no contact", input(vmmContacts), {}, { "DeleteButton", "ContactsDeleteButton" } },
        { "a read-only task", readOnlyTask, {}, { "DeleteButton", "TasksDeleteButton", "TaskCompleteButton", "TaskDueCustomButton" } },
        { "a task", task, { "DeleteButton", "TasksDeleteButton", "TaskRemoveButton", "TaskDueTodayButton", "TaskDueCustomButton" }, {} },
        { "a read-only note", readOnlyNote, { "NotesSaveButton", "NotesEmailButton" }, { "DeleteButton", "NotesDeleteButton", "NotesCategoryButton", "NotesPinkButton" } },
        { "a note", note, { "DeleteButton", "NotesDeleteButton", "NotesCategoryButton", "NotesYellowButton" }, {} },
        { "a task selected while notes show", [&] { auto i = task; i.Module = vmmNotes; return i; }(), {}, { "TaskCompleteButton", "NotesSaveButton" } },
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        auto states = ComputeCommandStates(row.Input);
        for (const char* name : row.Enabled) {
            // Must come before the lookup: operator[] would insert a default entry for an unknown
            // name, and a misspelt button in a Disabled list could then pass unnoticed. ASSERT
            // ends the test at this point instead.
            ASSERT_TRUE(states.count(name)) << name;
            EXPECT_TRUE(states[name].Enabled) << name;
        }
        for (const char* name : row.Disabled) {
            ASSERT_TRUE(states.count(name)) << name;
            EXPECT_FALSE(states[name].Enabled) << name;
        }
    }
    // The rule touches only the buttons it names.
    auto states = ComputeCommandStates(mailSelected);
    // No entry means that the selection has no say over the button. The presenter tests show that
    // such a button still needs a bound handler.
    EXPECT_FALSE(states.count("SearchButton"));
    EXPECT_FALSE(states.count("CancelAllButton"));
    // Marks buttons that are hidden when they can't be used. Reply lacks the mark, so it stays in
    // place and is only disabled.
    EXPECT_TRUE(states["AcceptMeetingButton"].ChangesVisibility);
    EXPECT_FALSE(states["ReplyButton"].ChangesVisibility);
}

namespace {

// Records what the presenter asks of the ribbon.
class TRecordingView : public IMainRibbonView {
public:
    // Each map keeps the last value set for a name. The tests read them with at(), which throws
    // for a missing name, so a check for false also proves that the presenter really made the
    // call.
    std::map<std::string, bool> Enabled, ButtonVisible, GroupVisible, TabVisible;
    // A list and not a set, so repeated resets of one group remain visible in its size.
    std::vector<std::string> Resets;
    std::string SelectedPage;
    // Counts calls, which lets a test tell one refresh for a whole module switch from one per
    // changed group.
    int Refreshes = 0;
    void SetButtonEnabled(const std::string& AName, bool AValue) override { Enabled[AName] = AValue; }
    void SetButtonVisible(const std::string& AName, bool AValue) override { ButtonVisible[AName] = AValue; }
    void SetGroupVisible(const std::string& AName, bool AValue) override { GroupVisible[AName] = AValue; }
    void ResetGroupOverflow(const std::string& AName) override { Resets.push_back(AName); }
    void SetPageTabVisible(const std::string& AName, bool AValue) override { TabVisible[AName] = AValue; }
    void SelectPage(const std::string& AName) override { SelectedPage = AName; }
    void RefreshPages() override { ++Refreshes; }
};

}

// Follows one command, reply, through its life: allowed by the rule but unbound, then bound, then
// without a selection.
TEST(MainCommandPresenter, ACommandWithoutHandlerStaysDisabledAndItsKeyPassesOn)
{
    // Declared before the presenter, which receives it by reference, and therefore destroyed after
    // it.
    TRecordingView view;
    TMainCommandPresenter presenter(view);
    TCommandStateInput selected;
    selected.MessageSelected = true;
    presenter.UpdateCommandStates(selected);
    // The rule allows reply, but nothing can carry it out.
    EXPECT_FALSE(view.Enabled.at("ReplyButton"));
    // No state rule covers this button, so the missing handler alone keeps it disabled.
    EXPECT_FALSE(view.Enabled.at("SearchButton"));
    presenter.ButtonClicked("ReplyButton"); // does nothing, raises nothing

    TMainKeyContext context;
    uint16_t key = 'R';
    // Both values start out non-zero, so the test can see whether the call cleared them.
    char16_t ch = 0x12;
    // False together with an unchanged key and character leaves the key press to whoever handles
    // it next.
    EXPECT_FALSE(presenter.FormKeyDown(context, key, ch, Ctrl));
    EXPECT_EQ(key, 'R');
    EXPECT_EQ(ch, 0x12);

    int replies = 0;
    presenter.Bind("ReplyButtonClick", [&replies] { ++replies; });
    // Bind refreshes the buttons itself, using the state input of the last update; the test makes
    // no further call to UpdateCommandStates before this check.
    EXPECT_TRUE(view.Enabled.at("ReplyButton"));
    EXPECT_TRUE(presenter.FormKeyDown(context, key, ch, Ctrl));
    // Zero marks the key as used up, and the character is cleared with it, so that neither is
    // processed a second time.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(ch, 0);
    presenter.ButtonClicked("ReplyButton");
    // Two runs: one from Ctrl+R and one from the click. Both routes end in the same bound handler.
    EXPECT_EQ(replies, 2);

    // Without a selection the bound command is disabled again; a click does nothing.
    presenter.UpdateCommandStates(TCommandStateInput {});
    EXPECT_FALSE(view.Enabled.at("ReplyButton"));
    presenter.ButtonClicked("ReplyButton");
    // Still two, so the click respects the disabled state even though the handler remains bound.
    EXPECT_EQ(replies, 2);
}

// Covers buttons whose state depends on more than their own handler: a menu button depends on the
// items in its menu, and a meeting button is shown or hidden along with being usable.
TEST(MainCommandPresenter, MenuButtonsFollowTheirItemsAndMeetingButtonsShowOnlyWhenUsable)
{
    TRecordingView view;
    TMainCommandPresenter presenter(view);
    TCommandStateInput meeting;
    meeting.MessageSelected = true;
    meeting.CanRespondToMeeting = true;
    presenter.UpdateCommandStates(meeting);
    // The selected message would allow moving, but none of the menu's items has a handler yet, so
    // opening the menu would offer nothing.
    EXPECT_FALSE(view.Enabled.at("MoveButton"));
    EXPECT_FALSE(view.ButtonVisible.at("AcceptMeetingButton"));
    // One usable item is enough to enable the button that opens the menu. The other items keep
    // their own state, so MoveInboxButton stays disabled.
    presenter.Bind("MoveArchiveButtonClick", [] {});
    EXPECT_TRUE(view.Enabled.at("MoveButton"));
    EXPECT_TRUE(view.Enabled.at("MoveArchiveButton"));
    EXPECT_FALSE(view.Enabled.at("MoveInboxButton"));
    presenter.Bind("AcceptMeetingButtonClick", [] {});
    EXPECT_TRUE(view.ButtonVisible.at("AcceptMeetingButton"));
    // Binding one response does not reveal the others: decline has the same rule as accept but no
    // handler.
    EXPECT_FALSE(view.ButtonVisible.at("DeclineMeetingButton"));
    // Switching to contacts hides the response buttons again.
    presenter.ApplyModule(vmmContacts);
    EXPECT_FALSE(view.ButtonVisible.at("AcceptMeetingButton"));
}

// Switches through tasks, notes and mail on one presenter, so that each step must also undo what
// the step before it had shown.
TEST(MainCommandPresenter, AModuleSwitchShowsExactlyItsGroups)
{
    TRecordingView view;
    TMainCommandPresenter presenter(view);
    presenter.ApplyModule(vmmTasks);
    EXPECT_EQ(view.SelectedPage, "StartPage");
    EXPECT_EQ(view.Refreshes, 1);
    // Every group in the table is reset, not just the visible ones, so no group keeps an overflow
    // state from the previous module.
    EXPECT_EQ(view.Resets.size(), MainRibbonGroups().size());
    EXPECT_FALSE(view.TabVisible.at("FolderPage"));
    EXPECT_TRUE(view.GroupVisible.at("TasksFollowUpGroup"));
    EXPECT_TRUE(view.GroupVisible.at("SyncGroup"));
    // Hidden groups are set to false explicitly. The view keeps what it was last told, so a group
    // that was merely left out would stay on screen.
    EXPECT_FALSE(view.GroupVisible.at("DeleteGroup"));
    EXPECT_FALSE(view.GroupVisible.at("ThemeGroup"));
    EXPECT_TRUE(view.ButtonVisible.at("PimTasksCompletedButton"));
    EXPECT_FALSE(view.ButtonVisible.at("PimCalendarDayButton"));
    // The switch also updates the module in the stored state input, so later state computations
    // use the rules for tasks.
    EXPECT_EQ(presenter.StateInput().Module, vmmTasks);

    presenter.ApplyModule(vmmNotes);
    EXPECT_TRUE(view.GroupVisible.at("PimCurrentViewGroup"));
    // Notes shows this group but none of its buttons, so all of them, including those tasks had
    // just shown, must be set to hidden.
    for (const auto& button : MainRibbonButtons())
        if (std::string_view(button.Owner) == "PimCurrentViewGroup") {
            EXPECT_FALSE(view.ButtonVisible.at(button.Name)) << button.Name;
        }
    presenter.ApplyModule(vmmMail);
    EXPECT_TRUE(view.TabVisible.at("FolderPage"));
    // Returning to mail hides the group that the previous two modules had in common.
    EXPECT_FALSE(view.GroupVisible.at("PimCurrentViewGroup"));

    // Ctrl+3 runs the bound module switch with its module.
    TVelmoraModule switched = vmmMail;
    // Bound separately from the named handlers because this one takes the target module as its
    // argument, where the others take none.
    presenter.BindModuleSwitch([&switched](TVelmoraModule AModule) { switched = AModule; });
    TMainKeyContext context;
    uint16_t key = '3';
    char16_t ch = 0;
    EXPECT_TRUE(presenter.FormKeyDown(context, key, ch, Ctrl));
    // The variable started as mail, so contacts here proves both that the callback ran and that it
    // received the module belonging to 3.
    EXPECT_EQ(switched, vmmContacts);
}

}
