#pragma once

// Waiting in tests that run a Qt event loop: the events are processed between tries, so
// queued results, timers and window-manager replies arrive while the test waits for them.
// The deadline is the shared one of TestDeadline.h.

#include "TestDeadline.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/qtestsupport_core.h>

#include <cstdio>

namespace Velmora::TestWait {

// Processes events until ACondition holds or the shared deadline passes; answers ACondition.
template <typename TCondition>
bool ProcessEventsUntil(const char* AWhat, TCondition&& ACondition)
{
    return WaitUntil(AWhat, ACondition, [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    });
}

// QTest::qWaitFor with the shared deadline: events and deferred deletions are processed
// between tries (an object's deleteLater() lands while the test waits for it to go).
template <typename TCondition>
bool QtWaitFor(const char* AWhat, TCondition&& ACondition)
{
    if (QTest::qWaitFor(ACondition, WaitDeadlineMilliseconds()))
        return true;
    std::fprintf(stderr, "test wait: gave up after %d s waiting for %s\n", WaitDeadlineSeconds(), AWhat);
    return false;
}

}
