// The editor surface's clipboard on a real X display (the window-manager tests' session:
// Xvfb and openbox, started by the program) with xclip as the other program: HTML that
// xclip offers is pasted by Ctrl+V, and after a copy xclip is offered text/html.

#include "WmSession.h"

#include "UI/Clipboard/QtHtmlClipboard.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "QtWindowWait.h"
#include "TestDeadline.h"

// posix_spawnp hands this on, so xclip inherits the environment and with it the DISPLAY that names
// the X server.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Returns the child's pid, or -1 when xclip could not be started. The caller has to stop and reap
// the child, and AStdout stays the caller's to close; a negative AStdout sends the output to
// /dev/null.
pid_t SpawnXclip(const std::vector<std::string>& AArguments, int AStdout) {
  std::vector<char*> argv;
  for (const std::string& argument : AArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 does not inherit O_CLOEXEC, so it outlives the exec while the pipe's
  // own two descriptors close in the child.
  if (AStdout >= 0)
    posix_spawn_file_actions_adddup2(&actions, AStdout, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp returns an error number and may leave pid unspecified on failure, hence the reset
  // to -1.
  if (posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// xclip's output for one target, read while this process answers the X server (xclip
// reads the clipboard this process owns).
std::string ReadXclipTarget(const std::string& ATarget) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return "<no pipe>";
  const pid_t pid = SpawnXclip({"xclip", "-selection", "clipboard", "-t", ATarget, "-o"}, output[1]);
  // While this process held the write end, read could never return 0, and the loop below would run
  // to its deadline.
  close(output[1]);
  if (pid < 0) {
    close(output[0]);
    return "<xclip did not start>";
  }
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  std::string text;
  const auto deadline = Clock::now() + Velmora::TestWait::WaitDeadline();
  bool open = true;
  while (open && Clock::now() < deadline) {
    // xclip's request for the selection arrives as an X event. Without this call nobody would
    // answer it, and the pipe would stay empty.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pollfd wait{output[0], POLLIN, 0};
    if (poll(&wait, 1, 5) > 0) {
      char buffer[4096];
      const ssize_t n = read(output[0], buffer, sizeof buffer);
      if (n > 0)
        text.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EAGAIN)
        open = false;
    }
  }
  close(output[0]);
  // After a timeout this ends an xclip that still waits, so that waitpid returns. If xclip has
  // already exited, its pid stays reserved until waitpid, so the signal reaches no other process.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

class SurfaceClipboardWm : public ::testing::Test {
protected:
  void SetUp() override {
    if (!WmSession::Available()) GTEST_SKIP() << "no Xvfb or openbox";
    Surface = std::make_unique<velRichEditor::TVelHtmlEditorSurface>();
    Surface->SetHtmlClipboard(std::make_shared<Velmora::UI::TQtHtmlClipboard>());
    Surface->resize(500, 300);
    Surface->show();
    Surface->LoadHtmlDocument(QStringLiteral("<html><body><p>start <b>bold</b> end</p></body></html>"));
    Surface->SetEditable(true);
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(Surface.get()));
  }
  void TearDown() override {
    Surface.reset();
    // TearDown also runs after a skipped SetUp, when XclipPid is still -1; kill with -1 would
    // signal every process this user may signal.
    if (XclipPid > 0) {
      kill(XclipPid, SIGTERM);
      int status = 0;
      waitpid(XclipPid, &status, 0);
    }
  }
  // Returns the first editable text node that contains ANeedle, or nullptr. The document loaded in
  // SetUp has its text in three pieces, around and inside the b element, so "start" and "bold"
  // find different nodes.
  HtmlViewer::THtmlNode* Node(std::string_view ANeedle) {
    for (HtmlViewer::THtmlNode* node : Surface->DocumentModel().Document()->EditableTextNodes())
      if (node->Text.find(ANeedle) != std::string::npos) return node;
    return nullptr;
  }
  QWidget* Canvas() {
    Surface->Viewport()->EnsureCanvas();
    return Surface->Viewport()->Canvas();
  }
  std::unique_ptr<velRichEditor::TVelHtmlEditorSurface> Surface;
  pid_t XclipPid = -1;
};

TEST_F(SurfaceClipboardWm, HtmlThatXclipOffersIsPastedByCtrlV) {
  char folder[] = "/tmp/velmora-surface-clip-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/fragment.html";
  // The temporary stream closes at the end of this statement, so the file is complete before xclip
  // opens it.
  std::ofstream(file) << "<meta charset=\"utf-8\"><i>from xclip</i>";
  // -quiet keeps xclip in the foreground, serving the selection until it is stopped.
  XclipPid = SpawnXclip({"xclip", "-quiet", "-selection", "clipboard", "-t", "text/html", "-i", file}, -1);
  ASSERT_GT(XclipPid, 0) << "xclip did not start";
  ASSERT_TRUE(WaitFor([] {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasHtml();
  }));
  HtmlViewer::THtmlNode* node = Node("start");
  ASSERT_TRUE(node);
  // Both ends are at offset 6, behind the six characters of "start ", so this is a caret and the
  // paste replaces nothing.
  ASSERT_TRUE(Surface->SetSelectionSourceRange({node->NodeId, 6, node->NodeId, 6}));
  QTest::keyClick(Canvas(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("<i>from xclip</i>")))
      << Surface->EditedHtml().toStdString();
  std::remove(file.c_str());
  rmdir(folder);
}

TEST_F(SurfaceClipboardWm, AfterACopyXclipIsOfferedTheSelectionAsHtmlAndText) {
  HtmlViewer::THtmlNode* node = Node("bold");
  ASSERT_TRUE(node);
  // Offsets 0 to 4 cover the whole word inside the b element. The HTML expected below still
  // carries the tags around it.
  ASSERT_TRUE(Surface->SetSelectionSourceRange({node->NodeId, 0, node->NodeId, 4}));
  QTest::keyClick(Canvas(), Qt::Key_C, Qt::ControlModifier);
  // TARGETS asks the clipboard's owner for the list of formats it offers, not for content.
  const std::string targets = ReadXclipTarget("TARGETS");
  EXPECT_NE(targets.find("text/html"), std::string::npos) << targets;
  const std::string html = ReadXclipTarget("text/html");
  EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
  // Compared as a whole, so a trailing line break or leftover markup in the plain text would fail
  // here.
  EXPECT_EQ(ReadXclipTarget("UTF8_STRING"), "bold");
}

}  // namespace
