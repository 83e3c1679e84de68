/*
 * Starts a private CUPS scheduler for a test and points both libcups and the command-line tools at
 * it. The constructor prepares folders and configuration, forks cupsd, waits until its port
 * accepts connections and only then publishes the address; the destructor undoes this in reverse.
 * Tests must check Running() before using the object, since a scheduler that could not start
 * leaves it without an address. The address is also set in the process environment, so only one
 * such server should live at a time.
 */
#pragma once
// A print server of the test's own: cupsd on 127.0.0.1 and a free port with its own
// configuration, spool, cache, state and log folders, which keeps the documents of its
// jobs. Queues are added with lpadmin; the server and its folders go with the object.

#include "../Barcodes/BarcodePeerSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cups/cups.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "TestDeadline.h"

namespace velReport::PrintTesting {

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed so that cupsd can bind the same number. Returns 0 when binding fails.
inline int PrintFreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Only opens and closes a connection without sending a request, which is enough to see that the
// scheduler listens.
inline bool PrintPortAccepts(int APort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(APort));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

class TPrintTestServer {
public:
    explicit TPrintTestServer(const std::string& AName)
        : Folder(std::filesystem::temp_directory_path() / ("vrcups-" + std::to_string(getpid()) + "-" + AName))
    {
        namespace fs = std::filesystem;
        // cupsd and lpadmin live in the administrator's folders, which a plain PATH may lack.
        const char* path = std::getenv("PATH");
        const std::string paths = path != nullptr ? path : "";
        // Colons around both strings make the entry match at the start or end of PATH too, while
        // "/usr/sbin2" does not match. This must happen before the fork, because execlp searches
        // the PATH the child inherits.
        if ((":" + paths + ":").find(":/usr/sbin:") == std::string::npos)
            setenv("PATH", (paths.empty() ? std::string("/usr/sbin:/sbin") : paths + ":/usr/sbin:/sbin").c_str(), 1);
        fs::remove_all(Folder);
        for (const char* sub : {"conf", "spool/tmp", "cache", "state", "logs"})
            fs::create_directories(Folder / sub);
        // The scheduler's filters run as lp and walk into the spool.
        fs::permissions(Folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        Port = PrintFreeLoopbackPort();
        const std::string root = Folder.string();
        // The unnamed streams close with their statements, so both files are complete before cupsd
        // reads them. PreserveJobFiles keeps the printed documents for the tests to count, and the
        // open policy lets lpadmin add queues without a password.
        std::ofstream(Folder / "conf/cupsd.conf") << "Listen 127.0.0.1:" << Port << "\n"
                                                  << "LogLevel info\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                                                     "PreserveJobFiles Yes\nMaxJobs 0\n"
                                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                     "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        std::ofstream(Folder / "conf/cups-files.conf") << "ServerRoot " << root << "/conf\nRequestRoot " << root << "/spool\nTempDir " << root
                                                       << "/spool/tmp\nCacheDir " << root << "/cache\nStateDir " << root
                                                       << "/state\nErrorLog " << root << "/logs/error_log\nAccessLog " << root
                                                       << "/logs/access_log\nPageLog " << root
                                                       << "/logs/page_log\nUser lp\nGroup lp\nSystemGroup root\nPrintcap /dev/null\n"
                                                          "FileDevice Yes\n";
        const std::string conf = root + "/conf/cupsd.conf", files = root + "/conf/cups-files.conf";
        FPid = fork();
        if (FPid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // -f keeps cupsd in the foreground, so FPid is the scheduler itself and can be
            // signalled and waited for.
            execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
            // Reached only when cupsd could not be started. _exit skips the exit handlers and
            // buffered output inherited from the test program; the parent sees a child that ended.
            _exit(127);
        }
        // Ready once it accepts connections; a scheduler that ended gives up at once.
        bool ended = false;
        Velmora::TestWait::WaitUntil("cupsd to accept connections", [&] {
            int status = 0;
            // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended.
            ended = waitpid(FPid, &status, WNOHANG) == FPid;
            return ended || PrintPortAccepts(Port);
        }, [] {
            const timespec pause {0, 10'000'000};
            nanosleep(&pause, nullptr);
        });
        if (ended) {
            // The wait above has already collected the child, so its id may be given to another
            // process; -1 keeps the destructor from signalling it.
            FPid = -1;
            return;
        }
        Server = "127.0.0.1:" + std::to_string(Port);
        // The variable reaches the tools started as child processes, while cupsSetServer serves
        // the CUPS calls made in the test program itself.
        setenv("CUPS_SERVER", Server.c_str(), 1);
        cupsSetServer(Server.c_str());
    }
    ~TPrintTestServer()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            int status = 0;
            // Waits for the real end, also when a signal interrupts the call, so that cupsd no
            // longer writes into the folder removed below.
            while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
        std::filesystem::remove_all(Folder);
    }
    // A copy would stop the same process and delete the same folder a second time.
    TPrintTestServer(const TPrintTestServer&) = delete;
    TPrintTestServer& operator=(const TPrintTestServer&) = delete;

    bool Running() const { return FPid > 0 && !Server.empty(); }

    // A tool (lpadmin, ipptool, ...) against this server; its output, the exit code in ACode.
    std::string Run(const std::vector<std::string>& AArgs, int& ACode) const { return BarcodeTesting::RunBarcodePeer(AArgs, ACode); }

    std::filesystem::path Folder;
    int Port = 0;
    std::string Server;

private:
    pid_t FPid = -1;
};

} // namespace velReport::PrintTesting
