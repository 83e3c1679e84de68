/*
 * Starts and stops the X server and window manager the tests run under, and supplies the helpers
 * for running X tools and waiting. Start launches Xvfb, reads the chosen display number from a
 * pipe and exports DISPLAY; openbox and the tools inherit that variable, so it must be set before
 * they start. It then polls with xprop until openbox manages the screen. Stop ends the window
 * manager before the server it is connected to.
 */
#include "WmSession.h"

#include "../../include/TestDeadline.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the child's process id, or -1 if fork fails. A program that cannot be executed is not
// reported here; its child simply ends with code 127.
pid_t Spawn(const char* AProgram, char* const AArgs[], int AKeepFd = -1)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // The child would otherwise keep the parent's open descriptors, such as the read end of
        // the display pipe. Only AKeepFd stays open above the three standard ones.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != AKeepFd)
                close(fd);
        execvp(AProgram, AArgs);
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the parent.
        _exit(127);
    }
    return pid;
}

void Terminate(pid_t& APid)
{
    // The guard matters because kill() with 0 or -1 addresses whole groups of processes. Resetting
    // the id below makes a second call do nothing, and waitpid collects the ended child.
    if (APid <= 0)
        return;
    kill(APid, SIGTERM);
    waitpid(APid, nullptr, 0);
    APid = -1;
}

}

bool& WmSession::Available()
{
    static bool available = true;
    return available;
}

bool WmSession::Start()
{
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1") != 0)
        return false;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // Xvfb writes the number of the free display it chose to the descriptor, then a newline.
    const std::string fd = std::to_string(fds[1]);
    char* xvfbArgs[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
        const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x1024x24"),
        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    FXvfb = Spawn("Xvfb", xvfbArgs, fds[1]);
    // With the parent's write end closed, the pipe reports its end if Xvfb dies, and the wait does
    // not have to run to the deadline.
    close(fds[1]);
    std::string number;
    pollfd poller{fds[0], POLLIN, 0};
    const int waited = poll(&poller, 1, Velmora::TestWait::WaitDeadlineMilliseconds());
    // Reads byte by byte up to the newline: "97" and a newline give the display ":97".
    while (waited > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
        if (poll(&poller, 1, Velmora::TestWait::WaitDeadlineMilliseconds()) <= 0)
            break;
    }
    close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "test wait: Xvfb reported no display (%s)\n", waited == 0 ? "gave up after the deadline" : "it ended");
        Terminate(FXvfb);
        return false;
    }
    FDisplay = ":" + number;
    setenv("DISPLAY", FDisplay.c_str(), 1);
    // openbox owns the WM selection once it manages the screen. On a loaded machine, with
    // several window-manager test programs starting at once, openbox now and then ends at
    // start without a word; it is then started again, up to three times.
    char* openboxArgs[] = {const_cast<char*>("openbox"), nullptr};
    for (int start = 0; start < 3; ++start) {
        FOpenbox = Spawn("openbox", openboxArgs);
        bool ended = false;
        const bool managed = Velmora::TestWait::WaitUntil("openbox to take the display", [&] {
            if (RunTool("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos)
                return true;
            ended = waitpid(FOpenbox, nullptr, WNOHANG) == FOpenbox;
            return ended;
        }, [] { usleep(25000); });
        if (managed && !ended)
            return true;
        // The deadline passed with openbox still running; starting another would not help, so only
        // an early end is retried.
        if (!ended)
            break;
        std::fprintf(stderr, "openbox ended before it took the display %s; starting it again\n", FDisplay.c_str());
        // waitpid already collected this process, so its id must not be signalled again by Stop.
        FOpenbox = -1;
    }
    Stop();
    return false;
}

void WmSession::Stop()
{
    Terminate(FOpenbox);
    Terminate(FXvfb);
}

std::string RunTool(const std::string& ACommand)
{
    std::string output;
    if (FILE* pipe = popen((ACommand + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

bool WaitFor(const std::function<bool()>& ACondition, const char* AWhat)
{
    return Velmora::TestWait::WaitUntil(AWhat, ACondition, [] {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    });
}
