/*
 * Runs QTest's exposed and active waits on a widget or a window and passes the outcome to one
 * shared reporter. The wait is an argument of the reporter's call, so it has finished before the
 * reporter runs. The reporter prints on a failure and returns the result unchanged, so a test can
 * assert on it.
 */
#pragma once

// Waiting for a window to be shown or activated, with the tests' shared deadline
// (TestDeadline.h) instead of Qt's five seconds, naming the window when it runs out.

#include "TestDeadline.h"

#include <QtCore/QByteArray>
#include <QtGui/QWindow>
#include <QtGui/qtestsupport_gui.h>
#include <QtWidgets/QWidget>
#include <QtWidgets/qtestsupport_widgets.h>

#include <cstdio>

namespace Velmora::TestWait {

namespace WindowWaitDetail {

template <typename TWindow>
bool Report(bool AReached, TWindow* AWindow, const char* AWhat)
{
    // A null window prints as (none) with an empty class name. The temporary UTF-8 name lives
    // until fprintf returns.
    if (!AReached)
        std::fprintf(stderr, "test wait: gave up after %d s waiting for the window %s (%s) to be %s\n",
            WaitDeadlineSeconds(), AWindow ? AWindow->objectName().toUtf8().constData() : "(none)",
            AWindow ? AWindow->metaObject()->className() : "", AWhat);
    return AReached;
}

}

inline bool WaitForWindowExposed(QWidget* AWidget)
{
    return WindowWaitDetail::Report(QTest::qWaitForWindowExposed(AWidget, WaitDeadlineMilliseconds()), AWidget, "exposed");
}

inline bool WaitForWindowExposed(QWindow* AWindow)
{
    return WindowWaitDetail::Report(QTest::qWaitForWindowExposed(AWindow, WaitDeadlineMilliseconds()), AWindow, "exposed");
}

inline bool WaitForWindowActive(QWidget* AWidget)
{
    return WindowWaitDetail::Report(QTest::qWaitForWindowActive(AWidget, WaitDeadlineMilliseconds()), AWidget, "active");
}

inline bool WaitForWindowActive(QWindow* AWindow)
{
    return WindowWaitDetail::Report(QTest::qWaitForWindowActive(AWindow, WaitDeadlineMilliseconds()), AWindow, "active");
}

}
