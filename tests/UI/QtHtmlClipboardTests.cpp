// The Qt clipboard under a real X server: Xvfb, started once for the test program on a
// display number it picks itself (-displayfd), and xclip as the other program that reads
// what was copied and puts HTML and images there to be pasted.

#include "UI/Clipboard/QtHtmlClipboard.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QApplication>
#include <QClipboard>
#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "TestDeadline.h"

// Tests the Qt clipboard by exchanging data with separate xclip processes on a private X display.
// A global test environment starts Xvfb and the Qt application before the first test and records a
// problem instead of failing, which the tests that need the display turn into a skip. Copied data
// is read back through ReadTarget and Run, which keep Qt's event loop turning while the child
// works; data to be pasted is offered by TOtherOwner for as long as that object lives. The last
// two tests need no display and check the CF_HTML wrapping and unwrapping by themselves.
extern char** environ;

namespace {

using namespace Velmora;
using Clock = std::chrono::steady_clock;

// Starts a program found through PATH and returns its process id, or -1 if it could not be
// started. Standard input is /dev/null, and so is an output whose descriptor is negative. The
// caller has to reap the process, through Stop or waitpid.
pid_t Spawn(const std::vector<std::string>& AArguments, int AStdout, int AStderr, int AKeepOpen = -1)
{
    // The pointers lead into the caller's strings, which outlive the spawn call; the closing null
    // ends the list.
    std::vector<char*> argv;
    for (const auto& argument : AArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The original descriptor closes on exec, while the copies made by dup2 as 0, 1 and 2 stay
    // open in the child.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, 0);
    posix_spawn_file_actions_adddup2(&actions, AStdout >= 0 ? AStdout : devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, AStderr >= 0 ? AStderr : devNull, 2);
    (void)AKeepOpen;
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devNull);
    return pid;
}

// Ends a child and waits until it is gone, so no zombie remains. The id is set to -1 in the
// caller's variable, which makes a second call do nothing.
void Stop(pid_t& APid)
{
    // Without this check kill would treat 0 as the whole process group and -1 as every process it
    // may signal.
    if (APid <= 0)
        return;
    kill(APid, SIGTERM);
    int status = 0;
    waitpid(APid, &status, 0);
    APid = -1;
}

// Holds the display and the Qt application for the whole run. Its state is static, so tests can
// read it without reaching the object the test framework holds.
class TDesktop : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the chosen name in place of the X characters.
        char folder[] = "/tmp/velmora-ui-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            Problem = "no temporary folder for Xvfb";
            return;
        }
        Folder = folder;
        const std::string log = Folder + "/xvfb.log";
        int displayPipe[2];
        if (pipe2(displayPipe, O_CLOEXEC) != 0) {
            Problem = "no pipe for Xvfb's display number";
            return;
        }
        // The write end is handed to Xvfb as descriptor 3 (dup2 clears close-on-exec).
        const int logFile = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<std::string> arguments {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, displayPipe[1], 3);
        posix_spawn_file_actions_adddup2(&actions, logFile, 1);
        posix_spawn_file_actions_adddup2(&actions, logFile, 2);
        const int spawned = posix_spawnp(&XvfbPid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its copy of the write end. If Xvfb then dies without reporting, the
        // read sees the end of the pipe and the loop stops early instead of running until the
        // deadline.
        close(displayPipe[1]);
        close(logFile);
        // posix_spawnp returns the error number itself, which is why it goes to strerror in place
        // of errno.
        if (spawned != 0) {
            // Keeps TearDown from signalling a process that was not started.
            XvfbPid = -1;
            close(displayPipe[0]);
            Problem = std::string("Xvfb could not be started: ") + std::strerror(spawned) + " (package xvfb)";
            return;
        }
        std::string number;
        const auto deadline = Clock::now() + Velmora::TestWait::WaitDeadline();
        // The number counts as complete once its newline has arrived, so one split over two reads
        // is joined: "9" and then "9\n" give display 99.
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd wait {displayPipe[0], POLLIN, 0};
            // A timeout of 100 ms or an interrupted wait goes back to the loop condition, so the
            // deadline is still checked.
            if (poll(&wait, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t n = read(displayPipe[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, static_cast<size_t>(n));
        }
        close(displayPipe[0]);
        if (number.find('\n') == std::string::npos) {
            // Xvfb is stopped before its log is read into the message, so nothing more is written
            // to it meanwhile.
            Stop(XvfbPid);
            std::ifstream in(log);
            Problem = "Xvfb did not report a display: " + std::string(std::istreambuf_iterator<char>(in), {});
            return;
        }
        number.resize(number.find('\n'));
        // The environment has to be complete before the QApplication below is built, since Qt
        // picks its platform and display at that point. A reported "99" becomes ":99".
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        // Static because QApplication keeps a reference to argc and uses argv for as long as it
        // lives, well beyond this method.
        static int argc = 1;
        static char name[] = "UITests";
        static char* argv0[] = {name, nullptr};
        // A widget application: the shell's window tests and the views' widget tests share
        // this process and its display.
        Application = new QApplication(argc, argv0);
    }

    void TearDown() override
    {
        // The application goes before the server it is connected to; losing the X connection while
        // Qt still runs would end the test program.
        delete Application;
        Application = nullptr;
        Stop(XvfbPid);
        // Removed last, once Xvfb no longer writes its log there. The name is empty when the
        // folder could not be made.
        if (!Folder.empty())
            std::filesystem::remove_all(Folder);
    }

    // Empty when the display is usable; otherwise the reason shown in the skip message.
    static inline std::string Problem;
    // Also takes the data file that TOtherOwner hands to xclip.
    static inline std::string Folder;
    static inline QApplication* Application = nullptr;
    static inline pid_t XvfbPid = -1;
};

// The initialiser registers the environment before main runs. The framework owns the object and
// deletes it, so it must not be deleted here.
[[maybe_unused]] auto* const Desktop = ::testing::AddGlobalTestEnvironment(new TDesktop);

// Handles Qt events for the whole of the given time, even if nothing arrives. News of a changed
// clipboard comes in through these events, and the short sleep keeps the loop from using a full
// core.
void PumpEvents(int AMilliseconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(2000);
    }
}

// Runs a program to its end while this process answers the X server's requests (the
// program may be reading the clipboard this process owns); its standard output.
std::string Run(const std::vector<std::string>& AArguments)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return "<no pipe>";
    // The child's error output goes to /dev/null, so the returned text holds standard output
    // alone.
    pid_t pid = Spawn(AArguments, output[1], -1);
    // While the parent held this end open, the read below would not see the end of the output.
    close(output[1]);
    std::string text;
    if (pid <= 0) {
        close(output[0]);
        return "<" + AArguments[0] + " did not start>";
    }
    // A blocking read could halt the event loop while the child waits for clipboard data from this
    // very process, and both would hang.
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    const auto deadline = Clock::now() + Velmora::TestWait::WaitDeadline();
    bool open = true;
    while (open && Clock::now() < deadline) {
        // Answers selection requests on each pass, which is what lets xclip read a clipboard that
        // Qt owns.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd wait {output[0], POLLIN, 0};
        if (poll(&wait, 1, 5) > 0) {
            char buffer[4096];
            // Zero bytes mean the child closed its output. An error of EAGAIN just means nothing
            // is there yet, and the loop goes on.
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EAGAIN)
                open = false;
        }
    }
    close(output[0]);
    if (open)
        std::fprintf(stderr, "test wait: gave up after %d s waiting for %s to end\n", Velmora::TestWait::WaitDeadlineSeconds(),
            AArguments[0].c_str());
    // A child that has ended is reaped here. A result of 0 means it is still running, after the
    // deadline or in the moment between closing its output and exiting, and Stop then ends and
    // reaps it.
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0)
        Stop(pid);
    return text;
}

// The target is a type name such as text/html; the special name TARGETS gives the list of types
// the owner offers.
std::string ReadTarget(const std::string& ATarget)
{
    return Run({"xclip", "-selection", "clipboard", "-t", ATarget, "-o"});
}

// xclip holding the clipboard with one target, until stopped.
class TOtherOwner {
public:
    TOtherOwner(const std::string& ATarget, const std::string& AData)
    {
        const std::string file = TDesktop::Folder + "/owner.data";
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before xclip opens it.
        std::ofstream(file, std::ios::binary) << AData;
        // This process has taken note of the new owner once Qt reports the clipboard changed
        // (the X server tells it of another program's selection).
        int changes = 0;
        // Connected before xclip starts, so the change cannot slip by unnoticed.
        const QMetaObject::Connection noted
            = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&changes] { ++changes; });
        // With -quiet xclip stays in the foreground. Otherwise it would fork, and FPid would not
        // be the process that holds the clipboard.
        FPid = Spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", ATarget, "-i", file}, -1, -1);
        // Owned once another client sees the target offered.
        Velmora::TestWait::WaitUntil(("xclip to offer " + ATarget).c_str(), [&] { return ReadTarget("TARGETS").find(ATarget) != std::string::npos; },
            [] { PumpEvents(20); });
        // A second wait, because another client can see the new owner before Qt has handled its
        // own notice. Without it a test could read the earlier clipboard through Qt.
        Velmora::TestWait::WaitUntil("this program to see xclip's clipboard", [&] { return changes > 0; }, [] { PumpEvents(5); });
        // The lambda refers to a local counter, so the connection must end before the constructor
        // returns.
        QObject::disconnect(noted);
    }
    ~TOtherOwner() { Stop(FPid); }

private:
    pid_t FPid = -1;
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before anything that needs the display.
#define SKIP_WITHOUT_DESKTOP()                                                                                         \
    if (!TDesktop::Problem.empty())                                                                                    \
    GTEST_SKIP() << "No X server for the clipboard tests: " << TDesktop::Problem

TEST(QtHtmlClipboard, CopiedHtmlAndTextAreWhatOtherProgramsRead)
{
    SKIP_WITHOUT_DESKTOP();
    UI::TQtHtmlClipboard clipboard;
    ASSERT_TRUE(Application::WriteClipboardHtml(clipboard, "<p>Gr\u00fc\u00dfe <b>abc</b></p>", "Gr\u00fc\u00dfe abc"));

    const std::string targets = ReadTarget("TARGETS");
    for (const char* target : {"text/html", "text/plain;charset=utf-8", "UTF8_STRING"})
        EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;

    // The document of the CF_HTML payload, without its header or terminating zero.
    const std::string html = ReadTarget("text/html");
    EXPECT_TRUE(html.starts_with("<html><body><!--StartFragment-->")) << html;
    EXPECT_TRUE(html.ends_with("<!--EndFragment--></body></html>")) << html;
    EXPECT_NE(html.find("Gr\u00fc\u00dfe <b>abc</b>"), std::string::npos) << html;
    EXPECT_EQ(html.find('\0'), std::string::npos);

    EXPECT_EQ(ReadTarget("text/plain;charset=utf-8"), "Gr\u00fc\u00dfe abc");
    EXPECT_EQ(ReadTarget("UTF8_STRING"), "Gr\u00fc\u00dfe abc");

    // And pasted back in this program.
    std::string pasted;
    // Here Qt reads a clipboard that this process itself owns, so the data does not pass through
    // xclip.
    ASSERT_TRUE(Application::TryReadClipboardHtml(clipboard, pasted));
    EXPECT_NE(pasted.find("Gr\u00fc\u00dfe <b>abc</b>"), std::string::npos) << pasted;
}

TEST(QtHtmlClipboard, HtmlFromAnotherProgramPastesAsItsFragment)
{
    SKIP_WITHOUT_DESKTOP();
    // A byte order mark, then each unit with its low byte first: the letter ü, U+00FC, becomes the
    // bytes FC 00. The 12 units and the mark make 26 bytes.
    std::string utf16 = "\xFF\xFE";
    for (char16_t unit : std::u16string(u"<b>Gr\u00fc\u00dfe</b>")) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    struct TCase {
        const char* Name;
        std::string Bytes;
        // The document as UTF-8, and what the fragment offsets cut out of it.
        std::string Document;
        std::string Fragment;
        // Looked for inside the pasted text, which may hold more around it.
        const char* Pasted;
    };
    const std::string chrome = "<meta charset=\"utf-8\"><p>Gr\u00fc\u00dfe aus <i>Bonn</i></p>";
    const std::string firefox = "<html><body>\n<!--StartFragment--><i>x</i><!--EndFragment-->\n</body></html>";
    const TCase cases[] = {
        {"fragment alone", chrome, chrome, chrome, "Gr\u00fc\u00dfe aus <i>Bonn</i>"},
        {"fragment comments", firefox, firefox, "<i>x</i>", "<i>x</i>"},
        {"UTF-16 with byte order mark", utf16, "<b>Gr\u00fc\u00dfe</b>", "<b>Gr\u00fc\u00dfe</b>", "<b>Gr\u00fc\u00dfe</b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Lives for one pass of the loop, so each xclip is stopped before the next case starts its
        // own.
        TOtherOwner owner("text/html", c.Bytes);
        UI::TQtHtmlClipboard clipboard;
        EXPECT_TRUE(Application::ClipboardHasHtml(clipboard));
        ASSERT_TRUE(clipboard.Open());
        std::string payload;
        ASSERT_TRUE(clipboard.TryGetData(Application::ClipboardFormatHtml, Application::MaxClipboardHtmlBytes, payload));
        // The limit counts the header too. In the UTF-16 case the document is 14 bytes as UTF-8
        // and the payload 105 + 14 = 119, so a limit of 14 has to be refused.
        EXPECT_FALSE(clipboard.TryGetData(Application::ClipboardFormatHtml, c.Document.size(), payload));
        // Read again so that the checks below do not depend on what the refused call left in the
        // string.
        ASSERT_TRUE(clipboard.TryGetData(Application::ClipboardFormatHtml, Application::MaxClipboardHtmlBytes, payload));
        clipboard.Close();
        int64_t startHtml = 0, endHtml = 0, startFragment = 0, endFragment = 0;
        ASSERT_TRUE(Application::TryReadCfHtmlOffset(payload, "StartHTML", startHtml));
        ASSERT_TRUE(Application::TryReadCfHtmlOffset(payload, "EndHTML", endHtml));
        ASSERT_TRUE(Application::TryReadCfHtmlOffset(payload, "StartFragment", startFragment));
        ASSERT_TRUE(Application::TryReadCfHtmlOffset(payload, "EndFragment", endFragment));
        EXPECT_EQ(startHtml, 105);
        EXPECT_EQ(payload.substr(startHtml, endHtml - startHtml), c.Document);
        // Offsets count bytes from the start of the payload. With fragment comments, 33 bytes of
        // the document come before the fragment, so it runs from 138 to 146.
        EXPECT_EQ(payload.substr(startFragment, endFragment - startFragment), c.Fragment);
        // The document reaches exactly to the end of the payload, with no terminating zero after
        // it.
        EXPECT_EQ(static_cast<size_t>(endHtml), payload.size());

        std::string pasted;
        ASSERT_TRUE(Application::TryReadClipboardHtml(clipboard, pasted));
        EXPECT_NE(pasted.find(c.Pasted), std::string::npos) << pasted;
        EXPECT_EQ(pasted.find("StartFragment"), std::string::npos) << pasted;
    }
}

TEST(QtHtmlClipboard, AnImageAlonePastesAsOneImageElement)
{
    SKIP_WITHOUT_DESKTOP();
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    TOtherOwner owner("image/png", png.toStdString());

    UI::TQtHtmlClipboard clipboard;
    // An image does not count as HTML here, although the read below still turns it into an
    // element.
    EXPECT_FALSE(Application::ClipboardHasHtml(clipboard));
    EXPECT_TRUE(clipboard.Offers(Application::ClipboardFormatPng));
    std::string pasted;
    ASSERT_TRUE(Application::TryReadClipboardHtml(clipboard, pasted));
    EXPECT_TRUE(pasted.starts_with("<img src=\"data:image/png;base64,iVBORw0KGgo")) << pasted;
    EXPECT_TRUE(pasted.ends_with("\" alt=\"Bild\">")) << pasted;
}

TEST(QtHtmlClipboard, PayloadsWithoutUsableOffsetsKeepTheirDocument)
{
    // No X server needed: the unwrapping of what the application layer writes.
    const std::string document = "<html><body><!--StartFragment-->a<!--EndFragment--></body></html>";
    // The appended zero stands for a terminator after the document and must not be part of the
    // result.
    EXPECT_EQ(UI::UnwrapCfHtmlDocument(Application::BuildCfHtml("a", {}) + '\0'), document);
    // Both offsets lie far past the end of this 63-byte payload, so they are ignored and the text
    // after the header lines is kept.
    EXPECT_EQ(UI::UnwrapCfHtmlDocument("Version:1.0\r\nStartHTML:0000000999\r\nEndHTML:0000001000\r\n<p>x</p>"), "<p>x</p>");
    // The colon in the text must not make this look like a header line.
    EXPECT_EQ(UI::UnwrapCfHtmlDocument("<p>no header: 1</p>"), "<p>no header: 1</p>");
    // The 8 bytes of the document follow the 105-byte header, so document and fragment both run
    // from 105 to 113.
    EXPECT_EQ(UI::WrapHtmlDocumentAsCfHtml("<p>x</p>"), Application::BuildCfHtmlHeader(105, 113, 105, 113, {}) + "<p>x</p>");
}

TEST(QtHtmlClipboard, AWholeDocumentWithoutFragmentCommentsGivesItsBodysContent)
{
    // The fragment of each document as the paste reads it: a document written whole (a
    // file put on the clipboard as text/html) pastes its body's content, never its own
    // html and body tags, which would end the editor's body in the middle of the reply.
    struct TCase {
        const char* Name;
        std::string Document;
        std::string Fragment;
    };
    // In the first case the fragment starts after the 12 bytes of the opening tags, at 105 + 12 =
    // 117, and ends 16 bytes later at 133. Tag names match in either case and with attributes, a
    // missing end tag extends the fragment to the html end tag or the end of the text, and a
    // document without a body tag is taken whole.
    const std::vector<TCase> cases {
        { "html and body", "<html><body><p>a</p><p>b</p></body></html>", "<p>a</p><p>b</p>" },
        { "head, attributes, upper case", "<HTML><head><style>p{}</style></head><BODY class=\"x\">\r\n<p>a</p></BODY></HTML>\r\n",
            "\r\n<p>a</p>" },
        { "no end tags", "<html><body><p>a", "<p>a" },
        { "body end tag missing, html end tag there", "<html><body><p>a</p></html>", "<p>a</p>" },
        { "a tag that only starts like body", "<bodyx><p>a</p>", "<bodyx><p>a</p>" },
        { "no body at all", "<p>a</p>", "<p>a</p>" },
        { "fragment comments win", "<html><body><p>x</p><!--StartFragment--><b>a</b><!--EndFragment--></body></html>", "<b>a</b>" },
    };
    for (const TCase& c : cases) {
        const std::string payload = UI::WrapHtmlDocumentAsCfHtml(c.Document);
        int64_t start = 0, end = 0;
        // Stops the test if an offset is missing, since the substring below would otherwise be cut
        // with a zero.
        ASSERT_TRUE(Application::TryReadCfHtmlOffset(payload, "StartFragment", start)) << c.Name;
        ASSERT_TRUE(Application::TryReadCfHtmlOffset(payload, "EndFragment", end)) << c.Name;
        EXPECT_EQ(payload.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), c.Fragment) << c.Name;
        // The document itself is kept whole for the styles it holds.
        EXPECT_EQ(UI::UnwrapCfHtmlDocument(payload), c.Document) << c.Name;
    }
}

}
