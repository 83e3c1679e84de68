#pragma once

// The calendar, contacts, tasks and notes frames as the module switcher sees them: the data a module load
// or the preload read goes into the frame, and the frame's query range, search text, item
// count, sidebar width and dock layout come out of it.

#include "UI/Shell/MainFormModules.h"

namespace Velmora::UI {

class TVelCalendarFrame;
class TVelContactsFrame;
class TVelNotesFrame;
class TVelTasksFrame;

class TVelCalendarModuleFrame final : public IVelPimModuleFrame {
public:
    explicit TVelCalendarModuleFrame(TVelCalendarFrame* AFrame) : FFrame(AFrame) {}
    void ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) override;
    void SaveDockLayout() override;
    int32_t ItemCount() const override { return FItemCount; }
    void RestoreSidebarWidth(int32_t AWidth) override;
    void GetQueryRange(Core::TDateTime& AFromUtc, Core::TDateTime& AToUtc) const override;

private:
    TVelCalendarFrame* FFrame;
    int32_t FItemCount = 0;
};

class TVelContactsModuleFrame final : public IVelPimModuleFrame {
public:
    explicit TVelContactsModuleFrame(TVelContactsFrame* AFrame) : FFrame(AFrame) {}
    void ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) override;
    void SaveDockLayout() override;
    int32_t ItemCount() const override;
    void RestoreSidebarWidth(int32_t AWidth) override;
    std::string CurrentSearchText() const override;

private:
    TVelContactsFrame* FFrame;
};

class TVelTasksModuleFrame final : public IVelPimModuleFrame {
public:
    explicit TVelTasksModuleFrame(TVelTasksFrame* AFrame) : FFrame(AFrame) {}
    void ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) override;
    void SaveDockLayout() override;
    int32_t ItemCount() const override;
    void RestoreSidebarWidth(int32_t AWidth) override;

private:
    TVelTasksFrame* FFrame;
};

class TVelNotesModuleFrame final : public IVelPimModuleFrame {
public:
    explicit TVelNotesModuleFrame(TVelNotesFrame* AFrame) : FFrame(AFrame) {}
    void ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) override;
    void SaveDockLayout() override;
    int32_t ItemCount() const override;
    void RestoreSidebarWidth(int32_t AWidth) override;

private:
    TVelNotesFrame* FFrame;
};

}
