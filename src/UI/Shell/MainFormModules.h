#pragma once

// The main window's side of module switching: its frames, captions, status bar and
// timers as the module switcher sees them. The calendar, contacts, tasks and notes
// frames join through IVelPimModuleFrame (SetPimFrame); until one is set, that module's
// stand-in says it is not available yet and nothing is loaded for it. The ribbon joins
// through the three hooks.

#include "UI/Shell/ModuleSwitcher.h"

#include <QtCore/QString>

#include <array>
#include <functional>

class QTimer;

namespace Velmora::UI {

class TVelmoraMainForm;

// A PIM module frame as the main window drives it.
class IVelPimModuleFrame {
public:
    virtual ~IVelPimModuleFrame() = default;
    // The arrays of the frame's module in the snapshot (calendar: calendars and
    // appointments; contacts; tasks; notes).
    virtual void ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) = 0;
    virtual void SaveDockLayout() = 0;
    virtual int32_t ItemCount() const = 0;
    virtual void RestoreSidebarWidth(int32_t AWidth) = 0;
    // Calendar: the range its view shows (UTC).
    virtual void GetQueryRange(Core::TDateTime& AFromUtc, Core::TDateTime& AToUtc) const
    {
        (void)AFromUtc;
        (void)AToUtc;
    }
    // Contacts: the search the user typed.
    virtual std::string CurrentSearchText() const { return {}; }
};

// A QTimer as the switcher's timer.
class TVelQtShellTimer : public IVelShellTimer {
public:
    explicit TVelQtShellTimer(QTimer* ATimer)
        : FTimer(ATimer)
    {
    }
    void Start(int32_t AIntervalMs) override;
    void Resume() override;
    void Stop() override;
    bool Active() const override;
    int32_t IntervalMs() const override;

private:
    QTimer* FTimer;
};

class TVelMainFormModuleHost : public IVelModuleHost {
public:
    explicit TVelMainFormModuleHost(TVelmoraMainForm& AForm);

    void SetPimFrame(TVelmoraModule AModule, IVelPimModuleFrame* AFrame) { FPimFrames[AModule] = AFrame; }

    // The ribbon: shows the module's groups; recomputes the commands' states; takes the
    // caption "<module> – <product caption>".
    std::function<void(TVelmoraModule)> OnApplyModuleRibbon;
    std::function<void()> OnUpdateCommandStates;
    std::function<void(const QString&)> OnRibbonCaption;

    bool ShuttingDown() const override;
    bool HasModuleFrame(TVelmoraModule AModule) const override;
    void SaveDockLayout(TVelmoraModule AModule) override;
    void ShowModuleFrame(TVelmoraModule AModule) override;
    void ApplyModuleData(TVelmoraModule AModule, TVelmoraModuleSnapshot& ASnapshot) override;
    void CalendarQueryRange(Core::TDateTime& AFromUtc, Core::TDateTime& AToUtc) const override;
    std::string ContactsSearchText() const override;
    bool MailInitialLocalViewReady() const override;
    std::string ProfileDatabaseFile() const override;
    void SynchronizeSidebarWidth(bool AIncludeMailFrame) override;
    void UpdateStatusCounts() override;
    void UpdateCaptions() override;
    void ApplyNavigationPalette() override;
    void RepaintFrames() override;
    void ApplyModuleRibbon(TVelmoraModule AModule) override;
    void UpdateCommandStates() override;
    void SetStatusText(const std::string& AKey, const std::string& AFallback, bool ALocalized) override;
    void ScheduleViewPreferenceSave() override;
    // While one width is copied to every frame (their layout events are not echoed).
    bool SynchronizingSidebarWidth() const { return FSynchronizingSidebarWidth; }

private:
    TVelmoraMainForm& FForm;
    std::array<IVelPimModuleFrame*, 5> FPimFrames {};
    bool FSynchronizingSidebarWidth = false;
};

// The module names of the ribbon caption (not localised).
const char* ModuleCaptionName(TVelmoraModule AModule);

}
