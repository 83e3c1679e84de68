/*
 * Answers how this process was started by reading environment variables on each call, with no
 * state of its own. Everything rests on two tests, a switch that is "1" and a path that is not
 * blank, and the order of the tests decides when several modes are set together.
 */
#include "UI/Shell/StartModes.h"

#include "Core/Utf8.h"

#include <cstdlib>

namespace Velmora::UI {

bool IsStartSwitchSet(const char* AVariable)
{
    const char* value = std::getenv(AVariable);
    // The null test must come first, because a string_view must not be built from a null pointer.
    return value != nullptr && std::string_view(value) == "1";
}

std::string StartPath(const char* AVariable)
{
    const char* value = std::getenv(AVariable);
    return value == nullptr ? std::string() : Core::TrimCopy(value);
}

bool IsStorageReopenSelfTest()
{
    return IsStartSwitchSet("VELMORA_STORAGE_REOPEN_SMOKE") && IsStartPathSet("VELMORA_STARTUP_SMOKE_RESULT");
}

bool IsHeadlessStartupSelfTest()
{
    return IsStartSwitchSet("VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE") || IsStorageReopenSelfTest();
}

std::string SingleInstanceName()
{
    std::string name(SingleInstanceBaseName);
    // Here the storage switch is enough by itself, whereas IsStorageReopenSelfTest also asks for
    // the result path.
    if (IsStartSwitchSet("VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE") || IsStartSwitchSet("VELMORA_STARTUP_SMOKE")
        || IsStartSwitchSet("VELMORA_LIVE_PROFILE_STARTUP_SMOKE") || IsStartSwitchSet("VELMORA_STORAGE_REOPEN_SMOKE"))
        return name + ".StartupSmoke";
    if (IsStartSwitchSet("VELMORA_DIALOG_SMOKE") && IsStartPathSet("VELMORA_DIALOG_SMOKE_DIR"))
        return name + ".DialogSmoke";
    if (IsStartPathSet("VELMORA_RIBBON_SMOKE_DIR"))
        return name + ".RibbonSmoke";
    return name;
}

TVelSelfTestRun SelfTestRunToStart()
{
    // Order is priority: with VELMORA_STARTUP_SMOKE at "1" and a ribbon directory given, the
    // result is strStartup and the ribbon run does not start.
    if (IsStartSwitchSet("VELMORA_STARTUP_SMOKE") || IsStartSwitchSet("VELMORA_LIVE_PROFILE_STARTUP_SMOKE"))
        return strStartup;
    if (IsStartSwitchSet("VELMORA_DIALOG_SMOKE"))
        return strDialog;
    if (IsStartPathSet("VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID"))
        return strHtmlScroll;
    if (IsStartPathSet("VELMORA_REPLY_SMOKE_MESSAGE_ID"))
        return strReply;
    if (IsStartSwitchSet("VELMORA_EDITOR_SMOKE"))
        return strEditor;
    if (IsStartSwitchSet("VELMORA_MESSAGE_OPEN_SMOKE"))
        return strMessageOpen;
    if (IsStartPathSet("VELMORA_RIBBON_SMOKE_DIR"))
        return strRibbon;
    return strNone;
}

TVelSelfTestStartSteps SelfTestStartSteps(bool AWorkOffline, bool ARibbonRun, bool AOutboxSendPending)
{
    TVelSelfTestStartSteps steps;
    steps.RefreshPushNotifications = !AWorkOffline && !ARibbonRun;
    // The ribbon run does not hold this step back: online, with a send pending, it queues the send
    // but leaves the push notifications alone.
    steps.QueueOutboxSend = !AWorkOffline && AOutboxSendPending;
    return steps;
}

bool SwallowsEscapedErrors()
{
    return IsStartSwitchSet("VELMORA_DIALOG_SMOKE") || IsStartSwitchSet("VELMORA_EDITOR_SMOKE");
}

}
