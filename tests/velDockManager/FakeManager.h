#pragma once

// A manager for testing the docking controls on their own: it owns a theme and panels,
// answers the look-ups, and writes every report it receives into a log.

#include "velDockManager/ManagerBase.h"
#include "velDockManager/Panel.h"
#include "velDockManager/Theme.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class FakeDockManager : public velDockManager::TvelDockManagerBase {
public:
    using TvelDockManagerBase::TvelDockManagerBase;

    velDockManager::TvelDockTheme Theme;
    std::vector<std::unique_ptr<velDockManager::TvelDockPanel>> Panels;
    // Entries are a word followed by the ids or numbers of the report, in the order received.
    // Nothing here clears the log.
    std::vector<std::string> Log;
    // Compared exactly, unlike panel ids, which go through SameDockId. While it is empty, no group
    // with a non-empty id is active.
    std::string ActiveGroup;
    // Optional. It runs after the log entry is written, so a test can carry out the move that the
    // control asked for.
    std::function<void(const std::string&, int)> OnReorder;

    // The widget has no parent, so the panel is told to own it. The returned pointer belongs to
    // Panels and stays valid as more panels are added, because the vector holds pointers. Ids are
    // not checked for duplicates; FindPanel returns the first match.
    velDockManager::TvelDockPanel* AddPanel(const std::string& AId, const std::string& ACaption = "")
    {
        Panels.push_back(std::make_unique<velDockManager::TvelDockPanel>(AId, new QWidget, ACaption));
        Panels.back()->SetOwnsContent(true);
        return Panels.back().get();
    }

    velDockManager::TvelDockTheme& GetTheme() override { return Theme; }
    velDockManager::TvelDockPanel* FindPanel(const std::string& AId) override
    {
        for (auto& panel : Panels)
            if (velDockManager::SameDockId(panel->Id(), AId))
                return panel.get();
        return nullptr;
    }
    bool IsActiveGroup(const std::string& AGroupId) override { return AGroupId == ActiveGroup; }
    // Stays false even after HandleDragBegin: drags are logged here, not carried out.
    bool IsDragging() override { return false; }
    void HandleGroupActivate(const std::string& AGroupId) override { Log.push_back("group " + AGroupId); }
    void HandleTabActivate(const std::string& APanelId) override { Log.push_back("activate " + APanelId); }
    void HandleTabClose(const std::string& APanelId) override { Log.push_back("close " + APanelId); }
    void HandleTabDoubleClick(const std::string& APanelId) override { Log.push_back("double " + APanelId); }
    void HandleTabReorder(const std::string& APanelId, int ANewIndex) override
    {
        Log.push_back("reorder " + APanelId + " " + std::to_string(ANewIndex));
        if (OnReorder)
            OnReorder(APanelId, ANewIndex);
    }
    void HandleDragBegin(const std::string& APanelId, QPointF AScreenPos) override
    {
        Log.push_back("drag " + APanelId + " " + Point(AScreenPos));
    }
    void HandleDragMove(QPointF AScreenPos) override { Log.push_back("move " + Point(AScreenPos)); }
    void HandleDragEnd(QPointF AScreenPos, bool ACancel) override
    {
        // The flag shows up as the first word: a release at (10.5, 20) gives "drop 10.5,20", a
        // cancelled one "cancel 10.5,20".
        Log.push_back(std::string(ACancel ? "cancel " : "drop ") + Point(AScreenPos));
    }
    // No sizes are kept, so the result is empty, and HandleSplitterMove ignores the vector it
    // receives.
    std::vector<float> HandleSplitterBegin(velDockManager::TvelDockSplitNode*) override
    {
        Log.push_back("splitter begin");
        return {};
    }
    void HandleSplitterMove(velDockManager::TvelDockSplitNode*, int AIndex, const std::vector<float>&, float ADelta) override
    {
        // The cast cuts toward zero, so a delta of 12.7 is logged as 12 and one of -0.5 as 0.
        Log.push_back("splitter move " + std::to_string(AIndex) + " " + std::to_string(static_cast<int>(ADelta)));
    }
    void HandleSplitterEnd(velDockManager::TvelDockSplitNode*) override { Log.push_back("splitter end"); }
    void HandleSplitterReset(velDockManager::TvelDockSplitNode*, int AIndex) override
    {
        Log.push_back("splitter reset " + std::to_string(AIndex));
    }
    void HandleSiteResized(const std::string& ASiteId) override { Log.push_back("resized " + ASiteId); }
    void HandlePinClick(const std::string& AGroupId, const std::string& APanelId) override
    {
        // With an empty panel id the entry still ends in a space, which an exact comparison has to
        // include.
        Log.push_back("pin " + AGroupId + " " + APanelId);
    }
    void HandleAutoHideHover(const std::string& APanelId) override { Log.push_back("hover " + APanelId); }
    void HandleAutoHideClick(const std::string& APanelId) override { Log.push_back("strip " + APanelId); }
    void HandleFlyoutResize(float ASize) override { Log.push_back("flyout " + std::to_string(static_cast<int>(ASize))); }

    static std::string Point(QPointF APoint)
    {
        std::ostringstream out;
        // Default stream formatting drops trailing zeros and keeps six significant digits: 20.0 is
        // written as 20, and 1234.567 as 1234.57.
        out << APoint.x() << "," << APoint.y();
        return out.str();
    }
};

// A platform whose pointer and displays the test sets.
// A platform with a settable pointer, work areas and a clock that tests advance by hand:
// its timers fire only inside Advance, in the order they fall due.
class FakeDockPlatform : public velDockManager::TvelDockPlatform {
public:
    QPointF Pointer{0, 0};
    // Empty until a test fills it, so a test that depends on displays sets it before building its
    // manager.
    std::vector<QRectF> Areas;
    int64_t Now = 0;
    // Not owned; kept just to be put back by the destructor.
    velDockManager::TvelDockPlatform* Previous;

    // Adds itself to the platform's list and takes itself out again, so the platform has to
    // outlive its timers.
    class FakeTimer final : public velDockManager::TvelDockTimer {
    public:
        FakeTimer(FakeDockPlatform* AOwner, std::function<void()> AOnTimeout)
            : Owner(AOwner), OnTimeout(std::move(AOnTimeout))
        {
            Owner->Timers.push_back(this);
        }
        ~FakeTimer() override { std::erase(Owner->Timers, this); }
        // Starting a running timer again replaces its due time. With 0 milliseconds it is due at
        // once, but still waits for the next Advance.
        void Start(int AMilliseconds) override { Due = Owner->Now + AMilliseconds; }
        void Stop() override { Due = -1; }
        bool Active() const override { return Due >= 0; }
        FakeDockPlatform* Owner;
        std::function<void()> OnTimeout;
        // A negative value means stopped; Active and Advance both rely on this.
        int64_t Due = -1;
    };
    // Plain pointers, not owned: whoever called CreateTimer holds the timer.
    std::vector<FakeTimer*> Timers;

    FakeDockPlatform() : Previous(velDockManager::SetDockPlatform(this)) {}
    ~FakeDockPlatform() override { velDockManager::SetDockPlatform(Previous); }
    QPointF MouseScreenPos() override { return Pointer; }
    std::vector<QRectF> WorkAreas() override { return Areas; }
    // The count wraps to zero at 2 to the power 32 milliseconds, although Now itself goes on.
    uint32_t TickCount() override { return static_cast<uint32_t>(Now); }
    std::unique_ptr<velDockManager::TvelDockTimer> CreateTimer(std::function<void()> AOnTimeout) override
    {
        return std::make_unique<FakeTimer>(this, std::move(AOnTimeout));
    }
    // Moves the clock on by AMilliseconds, firing every timer that falls due on the way; a
    // timer that fires stops unless its handler starts it again.
    void Advance(int64_t AMilliseconds)
    {
        const int64_t target = Now + AMilliseconds;
        // Searches the list afresh for each firing, because a handler may start, stop, create or
        // destroy timers.
        for (;;) {
            // Picks the earliest due time. The comparison is strict, so of two timers due together
            // the one created first fires first.
            FakeTimer* next = nullptr;
            for (FakeTimer* timer : Timers)
                if (timer->Due >= 0 && timer->Due <= target && (!next || timer->Due < next->Due))
                    next = timer;
            if (!next)
                break;
            // The clock is set before the handler runs, so a restart counts from the due time. A
            // timer of 30 that restarts itself fires at 30, 60 and 90 during Advance(100) and is
            // next due at 120.
            Now = next->Due;
            // Cleared before the call; clearing it afterwards would undo a restart made by the
            // handler.
            next->Due = -1;
            if (next->OnTimeout)
                next->OnTimeout();
        }
        // Covers the time after the last firing, or the whole step if nothing was due.
        Now = target;
    }
};
