#pragma once

// The frames a test hands to a dock manager: the manager takes them out of its controls
// when it goes and frees only those whose panel owns them, so the rest stay the test's.
// Kept here, each goes when the holder goes (unless something freed it first); the holder
// is declared before the manager's owner, so that it goes after the manager.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

class TTestFrames {
public:
    TTestFrames() = default;
    TTestFrames(const TTestFrames&) = delete;
    TTestFrames& operator=(const TTestFrames&) = delete;
    ~TTestFrames()
    {
        for (QPointer<QWidget>& frame : FFrames)
            delete frame.data();
    }

    template <class TWidget>
    TWidget* operator()(TWidget* AFrame)
    {
        FFrames.emplace_back(AFrame);
        return AFrame;
    }

private:
    std::vector<QPointer<QWidget>> FFrames;
};
