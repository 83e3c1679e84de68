// A copy from the viewer control on a real X display with a window manager (the session
// of the window-manager tests: Xvfb and openbox, started by the program), read back by
// another program, xclip: the targets it is offered, the HTML document and the text of a
// selection, and the PNG of a selected image.

#include "WmSession.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "TestDeadline.h"

// POSIX leaves the declaration of environ to the program. ReadTarget passes it to posix_spawnp, so
// xclip inherits this process's environment, where it looks up the DISPLAY to connect to.
extern char** environ;

using namespace HtmlViewer;

namespace {

using Clock = std::chrono::steady_clock;

// Runs xclip to its end while this process answers the X server's requests: xclip reads
// the clipboard this process owns. Its standard output.
std::string ReadTarget(const std::string& ATarget)
{
    int output[2];
    // O_CLOEXEC keeps both pipe ends from staying open in the child. The copy that adddup2 makes
    // on descriptor 1 lacks the flag, so xclip holds the write end as its standard output alone.
    if (pipe2(output, O_CLOEXEC) != 0)
        return "<no pipe>";
    const std::vector<std::string> arguments { "xclip", "-selection", "clipboard", "-t", ATarget, "-o" };
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawnp finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its own write end before reading. While it stayed open, read would
    // never report the end of the output and the loop below would run until the deadline.
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return "<xclip did not start>";
    }
    // A read that finds nothing must return at once, since a blocked thread could not answer the X
    // requests that xclip is waiting on.
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    std::string text;
    const auto deadline = Clock::now() + Velmora::TestWait::WaitDeadline();
    bool open = true;
    // Each round gives Qt up to 5 ms for its events and then waits up to 5 ms for output. Both
    // must alternate on this thread: xclip prints only after the clipboard's owner, this process,
    // has answered it.
    while (open && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd wait { output[0], POLLIN, 0 };
        if (poll(&wait, 1, 5) > 0) {
            char buffer[4096];
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            // Zero bytes mean that xclip has closed its output; EAGAIN means that nothing is there
            // yet, so the loop goes on.
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EAGAIN)
                open = false;
        }
    }
    close(output[0]);
    int status = 0;
    // Zero from waitpid means that xclip still runs, as after a passed deadline. It is then ended
    // and waited for, so no zombie process is left behind; what was read so far is still returned.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    return text;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test's body and
// not in a helper.
#define SKIP_WITHOUT_SESSION()                                                                                         \
    if (!WmSession::Available() || std::system("command -v xclip >/dev/null 2>&1") != 0)                                \
    GTEST_SKIP() << "no X session with openbox, or no xclip (packages xvfb, openbox, xclip)"

// sendEvent calls the canvas's handlers before it returns, so the key press needs no keyboard
// focus and no turn of the event loop.
void PressCtrlC(THtmlViewerViewport& AViewport)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
    QCoreApplication::sendEvent(AViewport.Canvas(), &press);
}

TEST(ViewerClipboardWm, ACopiedSelectionIsOfferedAsHtmlAndTextToOtherPrograms)
{
    SKIP_WITHOUT_SESSION();
    ClearSceneCaches();
    THtmlViewer viewer;
    viewer.resize(500, 300);
    viewer.show();
    viewer.LoadHtml("<html><head><style>b{color:#c00}</style></head><body><p>Gr\u00fc\u00dfe <b>bold</b> text</p>"
                    "<p>More</p></body></html>");
    THtmlViewerViewport& viewport = *viewer.Viewport();
    viewport.EnsureSelectionTokens();
    // An index that stays at -1 fails the assertions below. The rfind calls with position 0 are
    // prefix tests, so a token may carry more characters after the word.
    int32_t first = -1, last = -1;
    for (size_t k = 0; k < viewport.FSelectionTokens.size(); ++k) {
        if (viewport.FSelectionTokens[k].Text.rfind("bold", 0) == 0)
            first = static_cast<int32_t>(k);
        if (viewport.FSelectionTokens[k].Text.rfind("text", 0) == 0)
            last = static_cast<int32_t>(k);
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(last, first);
    // Offset 4 is the end of the four letters of "text", so the selection covers "bold text" and
    // leaves out the greeting before it and the second paragraph.
    viewport.FSelection = { { first, 0 }, { last, 4 } };
    PressCtrlC(viewport);

    const std::string targets = ReadTarget("TARGETS");
    for (const char* target : { "text/html", "text/plain", "UTF8_STRING" })
        EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
    const std::string html = ReadTarget("text/html");
    EXPECT_TRUE(html.starts_with("<html><head><style>b{color:#c00}</style></head><body><!--StartFragment-->")) << html;
    // The selection starts inside the paragraph, yet the fragment has the p element whole around
    // it.
    EXPECT_NE(html.find("<!--StartFragment--><p><b>bold</b> text</p><!--EndFragment-->"), std::string::npos) << html;
    EXPECT_TRUE(html.ends_with("</body></html>")) << html;
    EXPECT_EQ(html.find('\0'), std::string::npos);
    EXPECT_EQ(ReadTarget("UTF8_STRING"), "bold text");
}

TEST(ViewerClipboardWm, ACopiedImageIsOfferedAsPngWithItsHtml)
{
    SKIP_WITHOUT_SESSION();
    ClearSceneCaches();
    ResetImageStore();
    const std::string url = "https://img.example/photo.png";
    THtmlBitmap bitmap = THtmlBitmap::Create(40, 30);
    bitmap.Fill(0xFF2266CC);
    // The bitmap goes in under the same url that the img element below names.
    ASSERT_TRUE(AdmitImageBitmap(url, bitmap, { 40, 30 }, true));
    THtmlViewer viewer;
    viewer.resize(500, 300);
    viewer.show();
    viewer.LoadHtml("<html><body><p>See <img src=\"" + url + "\" width=\"40\" height=\"30\"> here</p></body></html>");
    THtmlViewerViewport& viewport = *viewer.Viewport();
    viewport.EnsureSelectionTokens();
    int32_t image = -1;
    for (size_t k = 0; k < viewport.FSelectionTokens.size(); ++k) {
        if (viewport.FSelectionTokens[k].IsImage)
            image = static_cast<int32_t>(k);
    }
    ASSERT_GE(image, 0);
    // An image token spans one position, so offsets 0 to 1 select just the picture.
    viewport.FSelection = { { image, 0 }, { image, 1 } };
    PressCtrlC(viewport);

    const std::string targets = ReadTarget("TARGETS");
    for (const char* target : { "text/html", "image/png", "text/plain" })
        EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
    const std::string png = ReadTarget("image/png");
    // The first eight bytes are the PNG signature. The assertion ends the test here if xclip
    // returned anything else, before the decoder is given it.
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(THtmlBitmap::Decode(png).Pixel(3, 3), 0xFF2266CCu);
    const std::string html = ReadTarget("text/html");
    // The copied HTML carries the picture itself as a data URI instead of the url it was loaded
    // from.
    EXPECT_NE(html.find("<!--StartFragment--><img src=\"data:image/png;base64,"), std::string::npos) << html.substr(0, 200);
    EXPECT_NE(html.find("\" alt=\"Bild\"><!--EndFragment-->"), std::string::npos);
    // A picture alone has no text: text/plain is offered above, but the text is empty.
    EXPECT_EQ(ReadTarget("UTF8_STRING"), "");
}

}
