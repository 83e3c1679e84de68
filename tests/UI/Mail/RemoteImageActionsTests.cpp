// "Ansicht im Browser": the file's place, name, mode and policy, and what headless
// Chromium fetches when it opens the file (a logging HTTP server on loopback serves the
// message's remote image).

#include "../ViewsTestSupport.h"
#include "../../Infrastructure/Net/TestPeers.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/MemoryFolders.h"
#include "UI/Mail/RemoteImageActions.h"
#include "UI/Views/PrivateFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::UI;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

// Runs the browser-view writer and the clean-up functions against real folders, file modes, a
// killed child process and a headless browser. The fixture points XDG_RUNTIME_DIR at a temporary
// folder, and single tests then change that variable, the folder's mode or XDG_CACHE_HOME to steer
// where a file lands. A process keeps its clear-text folder between writes, so a test that wants
// the place chosen anew first calls RemoveProcessClearTextFolder with the matching prefix. The
// environment belongs to the whole process, so a test that changes a variable has to put it back.
constexpr const char* BrowserMessageId = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

// Gives a test its own private runtime folder, and afterwards drops the browser-view and forwarded
// folders of this process and restores the variable.
class BrowserViewFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // Copied into a string because the pointer from getenv may no longer be valid once setenv
        // changes the variable. An empty optional means "was not set", which TearDown restores
        // with unsetenv rather than with an empty value.
        FOldRuntime = runtime != nullptr ? std::optional<std::string>(runtime) : std::nullopt;
        FRuntime = FFolder.File("run");
        std::filesystem::create_directories(FRuntime);
        // create_directories leaves the mode to the umask, so 0700 is set by hand. The privacy of
        // this folder is a condition of the tests, and one of them loosens it to 0755 on purpose.
        chmod(FRuntime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", FRuntime.c_str(), 1);
    }
    void TearDown() override
    {
        // This call takes the file but leaves its folder, so the folders need the two calls after
        // it. Without them the next test would go on using a folder chosen under this test's
        // environment.
        RemoveBrowserViewFiles();
        RemoveProcessClearTextFolder(BrowserViewFolderPrefix);
        RemoveProcessClearTextFolder(ForwardedFolderPrefix);
        if (FOldRuntime)
            ::setenv("XDG_RUNTIME_DIR", FOldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    Peers::TTempFolder FFolder;
    std::string FRuntime;
    std::optional<std::string> FOldRuntime;
};

TEST(BrowserViewDocument, FragmentsAreWrappedDocumentsKeptAndNamesCanonical)
{
    // A bare fragment gets a document around it, with the charset stated so that umlauts do not
    // depend on the browser's guess.
    EXPECT_EQ(WrapHtmlDocumentForBrowser("<p>Hallo</p>"),
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "</head><body><p>Hallo</p></body></html>");
    // The html tag is recognised in upper case too, and such a document comes back unchanged, not
    // wrapped a second time.
    EXPECT_EQ(WrapHtmlDocumentForBrowser("<HTML><body>x</body></HTML>"), "<HTML><body>x</body></HTML>");
    // Braces and upper-case hex digits make no difference to the name, so two spellings of one
    // message id lead to the same file.
    EXPECT_EQ(BrowserViewFileName("{6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}"), BrowserViewFileName(BrowserMessageId));
    EXPECT_EQ(BrowserViewFileName(BrowserMessageId), std::string("message-") + BrowserMessageId + ".html");
    // Only addresses a policy can carry are let through.
    const std::string policy = BrowserViewSecurityPolicy(
        { "https://img.example.test/p.png?a=1&b=2", "https://evil.test/x; script-src *", "javascript:x", "http://ok.test/i.gif" });
    // The second address is dropped: its semicolon would end img-src and "script-src *" would
    // become a directive of its own. The javascript address is dropped as well. The "&" of the
    // first address becomes "&amp;" because the policy stands inside an HTML attribute. The
    // allowed addresses keep their order.
    EXPECT_EQ(policy, "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data: file: "
                      "https://img.example.test/p.png?a=1&amp;b=2 http://ok.test/i.gif; style-src 'unsafe-inline'\">");
}

TEST_F(BrowserViewFiles, TheFileIsPrivateStartsWithThePolicyAndGoesAtTheEnd)
{
    // White space alone counts as no HTML, just like the empty string.
    for (const char* blank : { "", "  \r\n " }) {
        try {
            WriteMessageBrowserFile(BrowserMessageId, blank, {});
            ADD_FAILURE() << "blank HTML was written";
        } catch (const Core::Exception& error) {
            // The text is compared, not just the type, because a malformed id (next check) is
            // refused with the same exception class.
            EXPECT_STREQ(error.what(), "Fuer diese Nachricht ist keine Browseransicht verfuegbar.");
        }
    }
    EXPECT_THROW(WriteMessageBrowserFile("kein-id", "<p>x</p>", {}), Core::Exception);

    // The runtime folder is private but on a disk: the file goes to the process's folder in
    // /dev/shm instead.
    const std::string path = WriteMessageBrowserFile(BrowserMessageId, "<p>Hallo</p>", {});
    const std::string folder = std::filesystem::path(path).parent_path().string();
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), "/dev/shm");
    // rfind with position 0 matches at the start alone, so this is a "starts with" test; what
    // follows the prefix is left open.
    EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("velmora-browser-view-", 0), 0u);
    EXPECT_TRUE(Infrastructure::IsMemoryBackedFolder(folder));
    struct stat info {};
    // lstat does not follow links, so the mode read here is that of the entry itself and not of
    // something it points to.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::string text = Peers::ReadFile(path);
    // After the byte order mark the policy comes first, ahead of the doctype and the message's
    // markup. A policy in a meta element does not govern content that precedes it, so anything
    // placed before it would load unchecked.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF<meta http-equiv=\"Content-Security-Policy\"", 0), 0u);
    EXPECT_NE(text.find("<body><p>Hallo</p></body>"), std::string::npos);
    // The next view of the message replaces the file; a link put in its place is replaced,
    // not written through.
    const std::string target = FFolder.File("target.txt");
    Peers::WriteFile(target, "fremd");
    std::filesystem::remove(path);
    // The link points at a file with known text, so writing through it would show up as a changed
    // "fremd".
    std::filesystem::create_symlink(target, path);
    // The same path again shows that the second write stays in the folder the process already
    // holds.
    EXPECT_EQ(WriteMessageBrowserFile(BrowserMessageId, "<p>Neu</p>", {}), path);
    EXPECT_EQ(Peers::ReadFile(target), "fremd");
    RemoveBrowserViewFiles();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The folder stays while the process lives (its lock held), and a start of another
    // program leaves it.
    RemoveLeftClearTextFiles();
    // The folder is empty by now and still stays; the lock decides, not the content.
    EXPECT_TRUE(std::filesystem::exists(folder));
    RemoveProcessClearTextFolder(BrowserViewFolderPrefix);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(BrowserViewFiles, AMemoryBackedRuntimeFolderHoldsTheFileAndNoneGoesToTheCacheFolder)
{
    // A private runtime folder in memory is used as it is.
    const std::string memory = "/dev/shm/velmora-test-run-" + std::to_string(::getpid());
    // The process id in the name keeps test programs running side by side apart. mkdir fails if
    // the folder is already there, which ends the test before it works in a folder it did not
    // make.
    ASSERT_EQ(::mkdir(memory.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", memory.c_str(), 1);
    std::string path = WriteMessageBrowserFile(BrowserMessageId, "<p>x</p>", {});
    // The first parent_path is the process's own folder, the second the base folder it was made
    // in.
    EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), memory);
    // Gives the folder up, so that the next write has to choose its base folder again under the
    // changed environment.
    RemoveProcessClearTextFolder(BrowserViewFolderPrefix);

    // Neither a runtime folder that others may enter nor a missing one sends it to the
    // cache folder on a disk.
    const std::string cache = FFolder.File("cache");
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copied for the same reason as in SetUp: the setenv below may invalidate the pointer.
    const std::optional<std::string> oldCache = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // Group and others may now read and enter the folder, which rules it out as a base.
    chmod(FRuntime.c_str(), 0755);
    ::setenv("XDG_RUNTIME_DIR", FRuntime.c_str(), 1);
    path = WriteMessageBrowserFile(BrowserMessageId, "<p>x</p>", {});
    EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), "/dev/shm");
    RemoveProcessClearTextFolder(BrowserViewFolderPrefix);
    ::unsetenv("XDG_RUNTIME_DIR");
    path = WriteMessageBrowserFile(BrowserMessageId, "<p>x</p>", {});
    EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), "/dev/shm");
    RemoveProcessClearTextFolder(BrowserViewFolderPrefix);
    // Checked after both fallbacks, while XDG_CACHE_HOME still names the test's folder.
    EXPECT_FALSE(std::filesystem::exists(cache + "/velmora-browser-view"));
    if (oldCache)
        ::setenv("XDG_CACHE_HOME", oldCache->c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    // This folder lies outside FFolder, so the test removes it itself.
    std::filesystem::remove_all(memory);
}

// A process killed while its browser view, its forwarded message and a meeting invitation
// are open leaves their folders; the next start removes them, and what older releases left
// on a disk.
TEST_F(BrowserViewFiles, WhatAKilledProcessLeftGoesAtTheNextStart)
{
    // The child dies by a signal and cannot hand back values, so it reports its paths through this
    // file.
    const std::string report = FFolder.File("child.txt");
    // The child makes folders of its own (this process holds none it could inherit).
    RemoveProcessClearTextFolder(BrowserViewFolderPrefix);
    RemoveProcessClearTextFolder(ForwardedFolderPrefix);
    RemoveProcessClearTextFolder(MeetingFolderPrefix);
    // The child is a copy of the test program. It has to end inside its own branch; if it
    // returned, it would run the remaining tests a second time.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stays empty if making one of the folders throws. The parent then finds no lines and
        // fails there, and the exception does not unwind the child into the test runner.
        std::string paths;
        try {
            // One path per line, in the order the parent reads them: view, forwarded, meeting. The
            // first is a file, the other two are folders.
            paths = WriteMessageBrowserFile(BrowserMessageId, "<p>geheim</p>", {}) + "\n"
                + ProcessClearTextFolder(ForwardedFolderPrefix, "kein Ordner") + "\n"
                + ProcessClearTextFolder(MeetingFolderPrefix, "kein Ordner") + "\n";
        } catch (...) {
        }
        // open and write hand the data to the kernel at once, so it outlasts the SIGKILL, whereas
        // text in a stream buffer would be lost. The signal also skips destructors and exit
        // handlers, so nothing in the child tidies up its folders.
        const int file = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file >= 0) {
            [[maybe_unused]] ssize_t written = ::write(file, paths.data(), paths.size());
            ::close(file);
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves that the child was ended by a signal; after a normal exit the test would say nothing
    // about a killed process.
    ASSERT_TRUE(WIFSIGNALED(status));
    std::istringstream lines(Peers::ReadFile(report));
    std::string view;
    std::string forwarded;
    std::string meeting;
    ASSERT_TRUE(std::getline(lines, view) && std::getline(lines, forwarded) && std::getline(lines, meeting))
        << Peers::ReadFile(report);
    // The leftovers must be there before the clean-up, or the checks after it would hold without
    // any work done.
    EXPECT_TRUE(std::filesystem::exists(view));
    EXPECT_TRUE(std::filesystem::exists(forwarded));
    EXPECT_TRUE(std::filesystem::exists(meeting));
    // In memory like the others: the runtime folder when it is memory-backed, else /dev/shm.
    const std::filesystem::path meetingBase = std::filesystem::path(meeting).parent_path();
    EXPECT_TRUE(meetingBase == "/dev/shm" || meetingBase == FRuntime) << meeting;
    // An older release's folders under the runtime and the cache folder.
    const std::string cache = FFolder.File("cache");
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::optional<std::string> oldCache = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    for (const std::string& base : { FRuntime, cache })
        for (const char* name : { "/velmora-forwarded/Velmora-forwarded-1", "/velmora-browser-view", "/Velmora-meetings" }) {
            // The forwarded entry has a second level below it, so the clean-up has to remove a
            // tree and not just a flat folder.
            std::filesystem::create_directories(base + name);
            Peers::WriteFile(base + name + "/Quartalszahlen.msg", "geheim");
        }

    // The parent stands in for the next start: it holds no lock on the child's folders, and the
    // child's own locks ended with it.
    RemoveLeftClearTextFiles();
    // view names the file, so its parent is checked; the folder has to go along with the file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(view).parent_path()));
    EXPECT_FALSE(std::filesystem::exists(forwarded));
    EXPECT_FALSE(std::filesystem::exists(meeting));
    for (const std::string& base : { FRuntime, cache })
        for (const char* name : { "/velmora-forwarded", "/velmora-browser-view", "/Velmora-meetings" })
            EXPECT_FALSE(std::filesystem::exists(base + name)) << base + name;
    if (oldCache)
        ::setenv("XDG_CACHE_HOME", oldCache->c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

// The remote image of a message reaches the browser only when it was approved.
TEST_F(BrowserViewFiles, ChromiumFetchesOnlyTheApprovedImages)
{
    if (!Peers::ProgramExists("/usr/bin/chromium-headless-shell") || !Peers::ProgramExists("/usr/bin/python3"))
        GTEST_SKIP() << "chromium-headless-shell or python3 is not installed";
    const uint16_t port = Peers::FreeLoopbackPort();
    const std::string log = FFolder.File("hits.log");
    const std::string server = FFolder.File("pixels.py");
    // The server appends the path of a GET request as one line to the log and answers whatever
    // path was asked with the same small image. The log therefore shows what the browser really
    // requested.
    Peers::WriteFile(server,
        "import sys\nfrom http.server import BaseHTTPRequestHandler, HTTPServer\n"
        "GIF = bytes.fromhex('47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b')\n"
        "class H(BaseHTTPRequestHandler):\n"
        "    def log_message(self, *a): pass\n"
        "    def do_GET(self):\n"
        "        open(sys.argv[2], 'a').write(self.path + '\\n')\n"
        "        self.send_response(200); self.send_header('Content-Type', 'image/gif'); self.end_headers(); self.wfile.write(GIF)\n"
        "HTTPServer(('127.0.0.1', int(sys.argv[1])), H).serve_forever()\n");
    Peers::TPeerProcess pixels({ "/usr/bin/python3", server, std::to_string(port), log }, FFolder.File("pixels.log"));
    // The server must be listening first. Otherwise a blocked request and a failed connection
    // would both leave the log empty.
    ASSERT_TRUE(pixels.WaitForPort(port));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Four remote references of three kinds: a style sheet, two img elements and a CSS background.
    // The text is a whole document already, so it takes the path without wrapping.
    const std::string html = "<html><head><link rel=stylesheet href=\"" + base + "/style.css\"></head><body><p>Newsletter</p>"
        "<img src=\"" + base + "/tracker.gif\"><img src=\"" + base + "/logo.gif\">"
        "<div style=\"background:url(" + base + "/bg.gif)\">x</div></body></html>";
    // Opens the message with the given approved addresses and returns the paths requested in this
    // run. The old log is deleted first, and a log that was not created again means no request.
    auto browse = [&](const std::vector<std::string>& AAllowed) {
        std::filesystem::remove(log);
        const std::string path = WriteMessageBrowserFile(BrowserMessageId, html, AAllowed);
        std::string output;
        Peers::RunProgram({ "/usr/bin/chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--no-first-run",
                              "--user-data-dir=" + FFolder.File("profile"), "--dump-dom", "file://" + path },
            &output);
        // The dumped page must contain the message text; without this check a browser that failed
        // to start would pass as one that fetched nothing.
        EXPECT_NE(output.find("Newsletter"), std::string::npos) << output;
        return std::filesystem::exists(log) ? Peers::ReadFile(log) : std::string();
    };
    EXPECT_EQ(browse({}), "");
    // The approval covers one full address and not its server: the tracker, the background and the
    // style sheet come from the same host and port and still stay out.
    EXPECT_EQ(browse({ base + "/logo.gif" }), "/logo.gif\n");
}

}
