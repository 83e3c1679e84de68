#pragma once

// The server calls of a dialog that runs them on a pool of its own (delegates, folder
// permissions): while one runs the window takes no input, and every answer carries the
// token it was started with, so that an answer counts only while its token is current.
// Starting, forgetting (a new subject, Unbind) and closing raise the token. Keep the
// member last in the dialog: its destructor waits for a running call before anything
// else of the dialog goes.

#include <QtCore/QObject>
#include <QtCore/QThreadPool>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

class QWidget;

namespace Velmora::UI {

class TVelDialogServerTasks {
public:
    explicit TVelDialogServerTasks(QWidget* AWindow)
        : FWindow(AWindow)
    {
    }

    bool Busy() const { return FBusy; }
    bool Running() const { return FPool.activeThreadCount() > 0; }
    bool IsCurrent(uint32_t AToken) const { return AToken == FToken; }

    // Takes the window's input away or gives it back.
    void SetBusy(bool ABusy);
    // A new token, with the window busy: the caller hands it to the task it runs.
    uint32_t Begin();
    // One server call under AToken (from Begin): ACall runs on the pool and returns the
    // answer or throws; what it holds (the session with its own client and credentials)
    // goes right after it. Then AFinish(token, succeeded, error text, answer) runs on
    // AReceiver's thread ("?" for a failure that is no std::exception).
    template <typename TCall, typename TFinish>
    void RunCall(QObject* AReceiver, uint32_t AToken, TCall ACall, TFinish AFinish)
    {
        FPool.start([AReceiver, AToken, call = std::optional<TCall>(std::move(ACall)), finish = std::move(AFinish)]() mutable {
            using TAnswer = std::decay_t<decltype((*call)())>;
            bool succeeded = false;
            std::string error;
            TAnswer answer {};
            try {
                answer = (*call)();
                succeeded = true;
            } catch (const std::exception& failure) {
                error = failure.what();
            } catch (...) {
                error = "?";
            }
            call.reset();
            QMetaObject::invokeMethod(
                AReceiver,
                [finish = std::move(finish), AToken, succeeded, error = std::move(error), answer = std::move(answer)] {
                    finish(AToken, succeeded, error, answer);
                },
                Qt::QueuedConnection);
        });
    }
    // The answer of a call on its way no longer counts (the dialog closes).
    void Invalidate() { ++FToken; }
    // Invalidate, and the window takes input again.
    void Forget();
    void WaitForDone() { FPool.waitForDone(); }

private:
    QWidget* FWindow;
    bool FBusy = false;
    uint32_t FToken = 0;
    QThreadPool FPool;
};

}
