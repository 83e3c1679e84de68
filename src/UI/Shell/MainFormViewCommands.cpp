// The main window's workspace: every view value of the window and its frames copied into
// the preferences and saved at once after a view command, and the three style commands
// with their status text.

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/MessageListModel.h"
#include "UI/Views/UiLocalization.h"
#include <algorithm>
#include <cmath>

namespace Velmora::UI {

void TVelmoraMainForm::CaptureWorkspaceState()
{
    // While the stored values are being applied, or before the first show, the view
    // changes but the file does not.
    if (FLoadingViewPreferences || !FViewPreferences || !FInitialized)
        return;
    SaveWorkspaceState();
}

void TVelmoraMainForm::CaptureFrameWorkspace()
{
    if (!FViewPreferences)
        return;
    TVelmoraViewPreferences& preferences = *FViewPreferences;
    if (FMailFrame) {
        preferences.FLastAccountId = FMailFrame->AccountId();
        preferences.FLastFolderId = FMailFrame->FolderId();
        preferences.FUnifiedInboxSelected = FMailFrame->UnifiedInboxSelected();
        const TMessageListModel& list = FMailFrame->MessageList()->Model();
        preferences.FMessageSenderColumnWidth = static_cast<int32_t>(std::lround(list.SenderColumnWidth()));
        preferences.FMessageReceivedColumnWidth = static_cast<int32_t>(std::lround(list.ReceivedColumnWidth()));
        preferences.FMessageSizeColumnWidth = static_cast<int32_t>(std::lround(list.SizeColumnWidth()));
        preferences.FMessageCategoryColumnWidth = static_cast<int32_t>(std::lround(list.CategoryColumnWidth()));
    }
    if (auto* calendar = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar])) {
        preferences.FCalendarViewMode = calendar->ViewMode();
        // The visible calendars only once the frame knows its calendars: before, it would
        // store an empty choice over the user's.
        if (calendar->CalendarSelectionReady()) {
            preferences.FCalendarVisibleIds = calendar->VisibleCalendarIds();
            preferences.FCalendarStateStored = true;
        }
    }
}

void TVelmoraMainForm::RestoreFrameWorkspace(const TVelmoraViewPreferences& APreferences)
{
    if (FMailFrame)
        FMailFrame->MessageList()->ApplyColumnWidths(static_cast<float>(APreferences.FMessageSenderColumnWidth),
            static_cast<float>(APreferences.FMessageReceivedColumnWidth), static_cast<float>(APreferences.FMessageSizeColumnWidth),
            static_cast<float>(APreferences.FMessageCategoryColumnWidth));
    if (auto* calendar = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]))
        calendar->RestoreCalendarState(static_cast<TVelCalendarViewMode>(std::clamp(APreferences.FCalendarViewMode, 0, 4)),
            APreferences.FCalendarStateStored, APreferences.FCalendarVisibleIds);
}

void TVelmoraMainForm::BindViewStyleCommands()
{
    if (!FMainRibbon)
        return;
    struct TStyleCommand {
        const char* Handler;
        TVelmoraVisualStyle Style;
        const char* Key;
        const char* Name;
    };
    static const TStyleCommand styles[] = {
        { "AutoStyleButtonClick", vvsAuto, "app.style.auto", "Automatisch (wie das System)" },
        { "LightStyleButtonClick", vvsLight, "app.style.light", "Hell" },
        { "DarkStyleButtonClick", vvsDark, "app.style.dark", "Dunkel" },
    };
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    for (const TStyleCommand& style : styles)
        commands.Bind(style.Handler, [this, &style] {
            ApplyVisualStyle(style.Style, true);
            SetStatusText(QString::fromStdString(LocalizedFormat(
                "app.style.changed", "Das Design wurde auf %s umgestellt.", { LocalizedText(style.Key, style.Name) })));
        });
}

}
