// The editor self-test's start in the main window: the shared compose window shown as
// the first show left it, then the editor input run (with the editor command run inside
// it) on that window, its result in the file the test script named.

#include "UI/Compose/ComposeForm.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/StartModes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdlib>

namespace Velmora::UI {

namespace {

constexpr const char* EditorSmokeToken = "VelmoraEditorInput4827";

}

void TVelmoraMainForm::TerminateAfterSelfTest()
{
    if (auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm")) {
        // Ending the program neither saves the compose window's message nor asks about it.
        compose->Session().MarkSubmitted();
        compose->DraftAutoSaveTimer()->stop();
    }
    QMetaObject::invokeMethod(this, [this] {
        if (!FShuttingDown)
            close();
    }, Qt::QueuedConnection);
}

void TVelmoraMainForm::RunEditorSmokeStart()
{
    // The value as read names the result file and the two stages written here; the run
    // itself trims it for its own stages.
    const char* value = std::getenv("VELMORA_EDITOR_SMOKE_RESULT");
    const std::string result = value == nullptr ? std::string() : std::string(value);
    const bool hasResult = IsStartPathSet("VELMORA_EDITOR_SMOKE_RESULT");
    const std::string stageFile = result + ".stage";
    if (hasResult)
        WriteSelfTestResultFile(stageFile, "SHOW_COMPOSE");
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    if (compose == nullptr)
        return;
    compose->show();
    compose->raise();
    compose->activateWindow();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    if (!hasResult)
        return;
    WriteSelfTestResultFile(stageFile, "RUN_EDITOR_INPUT");
    compose->FSelfTestStageFile = stageFile;
    std::string details;
    const bool passed = compose->RunEditorInputSmoke(EditorSmokeToken, details);
    WriteSelfTestResultFile(result, passed ? std::string("PASS") : "FAIL: " + details);
}

}
