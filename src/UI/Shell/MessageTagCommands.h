#pragma once

// The main window's commands on the selected message of the ribbon groups "QuickSteps"
// and "Kategorien": the archiving and mark-read QuickSteps, the advanced QuickSteps, the
// categorise menu's model, the focused/other classification and the snooze; and the
// reminder timer's tick. Window-free: they work through the mail frame as a small view,
// the prompts, the main context's repositories and the QuickStep service, and report in
// the status text.

#include "Domain/AutomationEntities.h"
#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QTimeZone>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::Application {
class ICategoryRepository;
class IOutlookFeatureRepository;
class TQuickStepService;
}

namespace Velmora::UI {

// The mail frame as these commands see it.
class IVelMessageTagView {
public:
    virtual ~IVelMessageTagView() = default;
    virtual bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) const = 0;
    virtual void MarkMessageReadImmediately(const Core::TEntityId& AMessageId) = 0;
    virtual void RefreshMessageList() = 0;
    virtual void Refresh() = 0;
};

class IVelMessageTagPrompts {
public:
    virtual ~IVelMessageTagPrompts() = default;
    virtual bool Choice(const std::string& ATitle, const std::string& APrompt, const std::vector<std::string>& AValues,
        std::string& AValue) = 0;
    virtual bool Confirm(const std::string& ATitle, const std::string& AQuestion) = 0;
    // A value is required.
    virtual bool Text(const std::string& ATitle, const std::string& APrompt, std::string& AValue) = 0;
};

struct TVelMessageTagContext {
    IVelMessageTagView* View = nullptr;
    IVelMessageTagPrompts* Prompts = nullptr;
    Application::ICategoryRepository* Categories = nullptr;
    // The mail repository's category text of a message (what the server is told).
    std::function<void(const Core::TEntityId&, const std::string&)> SetCategoryText;
    Application::IOutlookFeatureRepository* Outlook = nullptr;
    Application::TQuickStepService* QuickSteps = nullptr;
    // The Outlook feature service's classification (account, message, server id, class).
    std::function<void(const Core::TEntityId&, const Core::TEntityId&, const std::string&, Domain::TMessageClassification)>
        SetFocusedClassification;
    // The rules dialog; empty while it does not exist.
    std::function<void()> OpenRulesDialog;
    // The category management; true on OK. Empty while it does not exist.
    std::function<bool()> OpenCategoriesDialog;
    // The compose window as a forward of the message to the address.
    std::function<void(const Domain::TMailMessage&, const std::string&)> OpenForward;
    std::function<void()> RequestPreferredFolderSync;
    // Before a step files a message into the account's folder of a kind: when that folder
    // still needs its mailbox made on the server, the window queues the move (the mutation
    // worker makes the mailbox first) and answers true; the step then does nothing more.
    // Empty: the step always moves itself.
    std::function<bool(const Domain::TMailMessage& AMessage, Domain::TMailFolderKind AKind)> QueueMoveToNewMailbox;
    std::function<void(const std::string&)> SetStatusText;
    // The user's regional settings and time zone, and the clock (local time).
    QLocale Locale = QLocale::system();
    QTimeZone Zone = QTimeZone::systemTimeZone();
    std::function<QDateTime()> Now;
};

inline constexpr int CategorizeMenuButtonCount = 12;
inline constexpr uint32_t CategoryFallbackColor = 0xFF7A8793u;

struct TVelCategoryMenuButton {
    bool Visible = false;
    int Tag = -1;
    std::string Caption;
    std::string Hint;
    uint32_t Color = 0;
    bool Checked = false;
};

struct TVelCategoryMenuState {
    std::array<TVelCategoryMenuButton, CategorizeMenuButtonCount> Buttons;
    bool ClearEnabled = false;
};

// Which QuickStep commands would run something for the selected message.
struct TVelQuickStepAvailability {
    bool Archive = false;
    bool MarkRead = false;
    // An advanced step of the message's account, or the rules dialog to make one.
    bool Advanced = false;
};

// Where the categorise menu opens: at the mouse, kept 4 px inside the client area.
QPoint CategorizeMenuPosition(QPoint AMouse, QSize AClient, QSize AMenu);

class TVelMessageTagCommands {
public:
    explicit TVelMessageTagCommands(TVelMessageTagContext AContext);

    TVelQuickStepAvailability QuickStepAvailability() const;
    void QuickArchiveButtonClick();
    void QuickMarkReadButtonClick();
    void AdvancedQuickStepButtonClick();
    void ExecuteAdvancedQuickStep(const Domain::TOutlookQuickStep& AStep);
    // The shortcut of an advanced QuickStep of the selected message's account (character
    // code of the key); true when one ran.
    bool TryExecuteQuickStepShortcut(int32_t AKey, bool ACtrl, bool AShift, bool AAlt);

    // Reads the categories again and gives the twelve buttons' state.
    TVelCategoryMenuState RebuildCategorizeMenu();
    const TVelCategoryMenuState& MenuState() const { return FMenu; }
    void CategoryMenuButtonClick(int ATag);
    void ClearCategoriesMenuButtonClick();
    bool CanOpenAllCategories() const { return static_cast<bool>(FContext.OpenCategoriesDialog); }
    void AllCategoriesMenuButtonClick();

    void MarkFocusedButtonClick() { Classify(Domain::mcFocused); }
    void MarkOtherButtonClick() { Classify(Domain::mcOther); }
    void SnoozeButtonClick();

    // The snooze's reading of an answer: the fixed pattern "dd.MM.yyyy HH:mm" first, then
    // the regional settings' short and long forms. Invalid when none reads it.
    static QDateTime ReadSnoozeTime(const std::string& AText, const QLocale& ALocale, const QTimeZone& AZone);

private:
    bool Selected(Domain::TMailMessage& AMessage) const;
    void Status(const std::string& AText);
    QDateTime LocalNow() const;
    void StoreMessageCategoryText(const Domain::TMailMessage& AMessage);
    void Classify(Domain::TMessageClassification AClassification);

    TVelMessageTagContext FContext;
    std::vector<Domain::TCategory> FCategorizeCategories;
    TVelCategoryMenuState FMenu;
};

// The reminder timer's tick: the reminder window checks for due reminders when it exists.
class IVelReminderWindow {
public:
    virtual ~IVelReminderWindow() = default;
    virtual void CheckAndShow() = 0;
};
void ReminderTimerTick(IVelReminderWindow* AWindow);

}
