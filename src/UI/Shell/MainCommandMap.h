#pragma once

// The main window's command map: which ribbon page, group, button and drop-down menu exists,
// which handler a button or key leads to, which groups each module shows and when a command
// is enabled. Plain data and rules without widgets; TVelmoraMainRibbon (MainRibbon.h) builds
// the ribbon from it and TMainCommandPresenter drives that view.
//
// A handler is a name ("ReplyButtonClick"). The window binds the handlers it can carry out;
// a button whose handler is not bound stays disabled, and a key whose handler is not bound
// is not consumed, so a command that does not exist yet never pretends to run.

#include "UI/Shell/ViewPreferences.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

// --- the ribbon's form description

struct TMainRibbonPageSpec {
    const char* Name;
    const char* Caption;
    int TabIndex;
    bool TabVisible;
};

struct TMainRibbonGroupSpec {
    const char* Name;
    const char* Caption;
    const char* Page;
    // The order in which the page drops groups when room runs out; 0: none set.
    int PriorityID;
    bool Hidden;
};

enum TMainRibbonButtonFlag : uint8_t {
    mbfLarge = 1,
    mbfHidden = 2,
    mbfChecked = 4,
    mbfGlyphOnly = 8,
};

struct TMainRibbonButtonSpec {
    const char* Name;
    // The built-in German caption; "|" marks the line break of a large button.
    const char* Caption;
    const char* Glyph;
    // The group, popup menu or "QuickAccessBar" the button stands in.
    const char* Owner;
    uint8_t Flags;
    // The click handler, or nullptr for a button that opens Menu.
    const char* Handler;
    const char* Menu;
};

struct TMainRibbonMenuSpec {
    const char* Name;
};

std::span<const TMainRibbonPageSpec> MainRibbonPages();
std::span<const TMainRibbonGroupSpec> MainRibbonGroups();
std::span<const TMainRibbonButtonSpec> MainRibbonButtons();
std::span<const TMainRibbonMenuSpec> MainRibbonMenus();
const TMainRibbonButtonSpec* FindMainRibbonButton(std::string_view AName);
const TMainRibbonGroupSpec* FindMainRibbonGroup(std::string_view AName);

// The owner form's class name that keys the captions in the language library.
inline constexpr const char* MainFormDesignClass = "TVelmoraMainForm";

// --- groups by module

struct TModuleRibbonLayout {
    // Every group the module shows; every other group is hidden.
    std::vector<std::string> VisibleGroups;
    // The buttons of PimCurrentViewGroup the module shows; the group's others are hidden.
    std::vector<std::string> PimViewButtons;
    bool FolderTabVisible = false;
};
TModuleRibbonLayout ModuleRibbonLayout(TVelmoraModule AModule);

// --- command states

struct TCommandStateInput {
    TVelmoraModule Module = vmmMail;
    // The mail frame has a selected message (counts only in the mail module).
    bool MessageSelected = false;
    bool AppointmentSelected = false;
    bool AppointmentCalendarWritable = false;
    bool ContactSelected = false;
    bool TaskSelected = false;
    bool TaskChangeable = false;
    bool NoteSelected = false;
    bool NoteChangeable = false;
    bool MeetingResponseRunning = false;
    // The meeting-response service can answer the selected message.
    bool CanRespondToMeeting = false;
    // The QuickSteps that the selected message's commands would run.
    bool HasArchiveQuickStep = false;
    bool HasMarkReadQuickStep = false;
    bool HasAdvancedQuickStep = false;
    // The categorise menu as last built: its entries and whether the message had any.
    int32_t CategorizeMenuEntries = 0;
    bool MessageHasCategories = false;
    // "Regeln jetzt anwenden" is running over a folder.
    bool RulesRunning = false;
};

struct TCommandState {
    bool Enabled = false;
    // Only the meeting-response buttons change their visibility with their state.
    bool ChangesVisibility = false;
};

// The state rule of every button that UpdateCommandStates touches, by button name.
std::map<std::string, TCommandState> ComputeCommandStates(const TCommandStateInput& AInput);

// --- keys

// The shift state: bits of Shift, Alt and Ctrl.
enum TMainShiftFlag : uint8_t { mssShift = 1, mssAlt = 2, mssCtrl = 4 };

// Virtual-key codes the key map names.
enum TMainVirtualKey : uint16_t {
    mvkEnter = 13,
    mvkDelete = 46,
    mvkF1 = 112,
    mvkF9 = 120,
};

struct TMainKeyContext {
    TVelmoraModule Module = vmmMail;
    bool SearchBoxFocused = false;
    bool MessageSelected = false;
    // True when the selected message's account has an advanced quick step on this key with
    // Ctrl and Shift and without Alt. Unset: none.
    std::function<bool(uint16_t AKey)> HasAdvancedQuickStep;
};

struct TMainKeyAction {
    // The handler the key runs; empty: the key means nothing here.
    std::string Handler;
    // The module argument of "ActivateModule", and of the help handlers.
    TVelmoraModule Module = vmmMail;
    // The search box keeps every key but Enter: no later step applies.
    bool LeftToSearchBox = false;
};

// The first step of the key handling that applies (see MainCommandMap.cpp).
TMainKeyAction ResolveMainKey(const TMainKeyContext& AContext, uint16_t AKey, char16_t AChar, uint8_t AShift);

// --- the view and the presenter

class IMainRibbonView {
public:
    virtual ~IMainRibbonView() = default;
    virtual void SetButtonEnabled(const std::string& AName, bool AEnabled) = 0;
    virtual void SetButtonVisible(const std::string& AName, bool AVisible) = 0;
    virtual void SetGroupVisible(const std::string& AName, bool AVisible) = 0;
    virtual void ResetGroupOverflow(const std::string& AName) = 0;
    virtual void SetPageTabVisible(const std::string& AName, bool AVisible) = 0;
    virtual void SelectPage(const std::string& AName) = 0;
    virtual void RefreshPages() = 0;
};

class TMainCommandPresenter {
public:
    explicit TMainCommandPresenter(IMainRibbonView& AView) : FView(AView) {}

    // Makes AHandler available; buttons bound to it follow their state rule from now on.
    void Bind(const std::string& AHandler, std::function<void()> AAction);
    // The module switch and the handlers that take a module.
    void BindModuleSwitch(std::function<void(TVelmoraModule)> AAction) { FModuleSwitch = std::move(AAction); }
    bool IsAvailable(const std::string& AHandler) const;

    // Shows exactly the groups and buttons of the module, selects the Start page, refreshes
    // the pages and recomputes the command states.
    void ApplyModule(TVelmoraModule AModule);
    // Recomputes the enabled state of every button (rule and availability).
    void UpdateCommandStates(const TCommandStateInput& AInput);
    const TCommandStateInput& StateInput() const { return FInput; }
    // Whether the button is enabled as the last update left it.
    bool ButtonEnabled(const std::string& AName) const;

    // A click on the named button: runs its handler when the button is enabled.
    void ButtonClicked(const std::string& AName);
    // The window's key handler: a key that runs a handler is consumed (key and character set
    // to 0); any other key is left unchanged. True when consumed.
    bool FormKeyDown(const TMainKeyContext& AContext, uint16_t& AKey, char16_t& AChar, uint8_t AShift);
    // Runs a handler by name; false when it is not available.
    bool Run(const std::string& AHandler, TVelmoraModule AModule = vmmMail);
    // The button whose click runs the handler now (empty for a key or a direct run): the
    // handlers several buttons share tell them apart by it.
    const std::string& Sender() const { return FSender; }

private:
    bool ButtonAvailable(const TMainRibbonButtonSpec& AButton) const;
    bool KeyCommandEnabled(const std::string& AHandler) const;
    void ApplyEnabledStates();

    IMainRibbonView& FView;
    std::map<std::string, std::function<void()>> FHandlers;
    std::function<void(TVelmoraModule)> FModuleSwitch;
    TCommandStateInput FInput;
    std::map<std::string, bool> FEnabled;
    std::string FSender;
    // Buttons whose visibility the meeting-response state set.
    std::map<std::string, bool> FResponseVisible;
};

}
