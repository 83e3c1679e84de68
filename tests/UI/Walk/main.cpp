// The walk runs on a private X display with openbox (the dock tests' session): Xvfb on a
// free display and openbox on it, stopped by their process ids at the end. Without Xvfb or
// openbox every step is skipped.

#include "WmSession.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    WmSession session;
    if (!session.Start())
        WmSession::Available() = false;
    // The program the walk starts draws on that display; this process draws nothing.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int result = RUN_ALL_TESTS();
    session.Stop();
    return result;
}
