#pragma once

// Waiting in tests that run a Qt event loop: the events are processed between tries, so
// queued results, timers and window-manager replies arrive while the test waits for them.
// The deadline is the shared one of TestDeadline.h.

#include "TestDeadline.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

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

}
