// The dialog self-test of the real program on the private X display with openbox: on an
// empty profile it opens every shared window, passes its checks, writes the hint coverage
// and the nineteen final screenshots in their order and ends through the ordinary
// shutdown.

#include "ProgramWmFixture.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace Velmora::UI::ShellTesting;

namespace {

// Starts the program once as a separate run and judges it by what it leaves behind: the exit code,
// the trace steps, the hint coverage file and the screenshots. The fixture prepares the folder
// first, and the run gets its output paths below that same folder, so the run has to end with code
// 0 before anything is read back.
class DialogSmokeWm : public TProgramWmFixture {
protected:
    void SetUp() override { PrepareProgramFolder("wm-dialog"); }
};

}

TEST_F(DialogSmokeWm, EveryWindowOpensAndTheRunEndsThroughTheShutdown)
{
    TProgramRun run(FFolder);
    run.TimeoutSeconds = 180;
    run.Environment["QT_QPA_PLATFORM"] = "xcb";
    run.Environment["VELMORA_DIALOG_SMOKE"] = "1";
    run.Environment["VELMORA_DIALOG_SMOKE_DIR"] = FFolder + "/shots";
    ASSERT_EQ(run.Run(), 0) << run.Output();
    const std::vector<std::string> steps = TraceSteps(run.TraceFile());
    auto from = steps.begin();
    for (const char* mark : { "DIALOG_SMOKE_BEGIN", "DIALOG_SMOKE_PROMPT_ORDER_OK", "DIALOG_SMOKE_ACCOUNT_READY",
             "DIALOG_SMOKE_DOCK_REDOCK_OK", "DIALOG_SMOKE_NOTE_SHOWN", "DIALOG_SMOKE_MESSAGE_REQUESTED", "DIALOG_SMOKE_MESSAGE_READY",
             "DIALOG_SMOKE_RECIPIENT_CHIPS_OK", "DIALOG_SMOKE_COMPOSE_SHOWN", "DIALOG_SMOKE_AUTOMATION_SHOWN",
             "DIALOG_SMOKE_SIGNATURE_SHOWN", "DIALOG_SMOKE_REPORT_MANAGER_CREATE_BEGIN", "DIALOG_SMOKE_REPORT_MANAGER_CREATED",
             "DIALOG_SMOKE_REPORT_MANAGER_CONFIGURED", "DIALOG_SMOKE_REPORT_MANAGER_SHOWN", "DIALOG_SMOKE_DELEGATE_SHOWN",
             "DIALOG_SMOKE_FOLDER_SHOWN", "DIALOG_SMOKE_REPORT_MANAGER_RELEASED", "DIALOG_SMOKE_WHATS_NEW_RELEASED",
             "FORM_DESTROY_COMPLETE" }) {
        // Each search begins just after the previous mark, so a mark that comes too early counts
        // as missing, while other steps may lie between two marks. The assertion has to stop the
        // test here, since found + 1 past the end would be invalid.
        const auto found = std::find(from, steps.end(), std::string(mark));
        ASSERT_NE(found, steps.end()) << mark << " missing or out of order";
        from = found + 1;
    }
    for (const std::string& step : steps) {
        EXPECT_EQ(step.find("UNHANDLED_EXCEPTION="), std::string::npos) << step;
        EXPECT_EQ(step.find("SHUTDOWN_TIMEOUT_"), std::string::npos) << step;
    }

    // "actionable=", "with-hint=", "missing=" and the controls without a hint, CR LF.
    const std::string hints = ReadFile(FFolder + "/shots/hint-coverage.txt");
    // The literal is split after the byte order mark because the a of "actionable" is a hex digit
    // and would otherwise be read as part of the \xBF escape.
    ASSERT_EQ(hints.rfind("\xEF\xBB\xBF" "actionable=", 0), 0u) << hints;
    const size_t withHint = hints.find("\r\nwith-hint=");
    const size_t missing = hints.find("\r\nmissing=");
    // Both positions must exist before the offsets are added: npos + 12 would wrap round to 11 and
    // read a number from the wrong place.
    ASSERT_NE(withHint, std::string::npos);
    ASSERT_NE(missing, std::string::npos);
    // The offsets skip the labels: 3 bytes of byte order mark and 11 of "actionable=" make 14; the
    // later two count their leading CR LF, 12 and 10. stol stops at the line end.
    const long actionable = std::stol(hints.substr(14));
    const long hinted = std::stol(hints.substr(withHint + 12));
    const long lacking = std::stol(hints.substr(missing + 10));
    EXPECT_GT(actionable, 100);
    EXPECT_EQ(hinted + lacking, actionable);
    const size_t names = std::count(hints.begin(), hints.end(), '\n');
    // With nothing missing the file has its three count lines only; with 5 missing it has 4 + 5 =
    // 9 line ends.
    EXPECT_EQ(names, lacking > 0 ? static_cast<size_t>(4 + lacking) : 3u) << hints;
    EXPECT_EQ(std::count(hints.begin(), hints.end(), '\r'), static_cast<long>(names));

    // The final screenshots, each written after the one before.
    fs::file_time_type last = fs::file_time_type::min();
    for (const char* shot : { "velmora-startup-final.png", "velmora-main-final.png", "velmora-message-final.png",
             "velmora-compose-final.png", "velmora-address-book-final.png", "velmora-contact-group-final.png",
             "velmora-appointment-final.png", "velmora-contact-final.png", "velmora-task-final.png", "velmora-note-final.png",
             "velmora-account-final.png", "velmora-automation-final.png", "velmora-signatures-final.png",
             "velmora-report-manager-final.png", "velmora-delegates-final.png", "velmora-folder-final.png",
             "velmora-reminders-final.png", "velmora-view-settings-final.png", "velmora-whats-new-final.png" }) {
        const std::string file = FFolder + "/shots/" + shot;
        const QImage image(QString::fromStdString(file));
        ASSERT_FALSE(image.isNull()) << shot;
        EXPECT_GT(image.width(), 100) << shot;
        const fs::file_time_type written = fs::last_write_time(file);
        // Equal times pass, since two files written quickly can share one timestamp.
        EXPECT_GE(written, last) << shot;
        last = written;
    }
}
