// The main window's placement (kept in the view preferences, restored at the first show,
// captured at the close) and the saving of the view preferences, whose failure never
// ends the program.

#include "UI/Shell/MainForm.h"

#include "Infrastructure/Storage/StorageErrors.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/StartupTrace.h"
#include "UI/Views/MailNotificationStack.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtCore/QRect>

namespace Velmora::UI {

void TVelmoraMainForm::CaptureWindowPlacement()
{
    if (!FViewPreferences)
        return;
    QRect bounds;
    TVelWindowState state = wsNormal;
    if (TryGetWindowPlacement(this, bounds, state)) {
        FViewPreferences->FMainWindowLeft = bounds.left();
        FViewPreferences->FMainWindowTop = bounds.top();
        FViewPreferences->FMainWindowWidth = bounds.width();
        FViewPreferences->FMainWindowHeight = bounds.height();
    }
    // A minimised window keeps the maximised flag it had.
    if (state != wsMinimized)
        FViewPreferences->FMainWindowMaximized = state == wsMaximized;
}

void TVelmoraMainForm::RestoreWindowPlacement()
{
    if (!FViewPreferences)
        return;
    const TVelmoraViewPreferences& preferences = *FViewPreferences;
    // Bounds below 640 × 480 (never stored, say) leave the fitted, centred size.
    if (preferences.FMainWindowWidth >= 640 && preferences.FMainWindowHeight >= 480) {
        setWindowState(Qt::WindowNoState);
        resize(preferences.FMainWindowWidth, preferences.FMainWindowHeight);
        move(preferences.FMainWindowLeft, preferences.FMainWindowTop);
        ClampFormToDisplay(this);
    }
    if (FMainRibbon)
        FMainRibbon->Ribbon()->SetExpanded(preferences.FRibbonExpanded);
    setWindowState(preferences.FMainWindowMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

bool TVelmoraMainForm::SaveViewPreferences()
{
    if (!FViewPreferences)
        return false;
    try {
        FViewPreferences->Save();
        FSettingsWriteFailureShown = false;
        return true;
    } catch (const Infrastructure::EInOutError& error) {
        // What is in memory stays in use; the next save tries again. The previous file is
        // untouched (the write goes to a temporary file first).
        ReportSettingsWriteFailure(QString::fromStdString(error.Message()));
        return false;
    }
}

void TVelmoraMainForm::ReportSettingsWriteFailure(const QString& AReason)
{
    WriteShellTrace("SETTINGS_WRITE_FAILED=" + AReason.toStdString());
    // Said once until a save succeeds again.
    if (FSettingsWriteFailureShown)
        return;
    FSettingsWriteFailureShown = true;
    const QString summary = ShellText("main.settings.saveFailed", "Einstellungen konnten nicht gespeichert werden.");
    // The status bar holds the file and the reason; the toast only the summary, which
    // fits its two lines.
    SetStatusText(summary + QLatin1Char(' ') + AReason);
    if (FNotificationStack != nullptr)
        FNotificationStack->ShowNotification(summary.toStdString(), mnkInformation, 10);
}

}
