/*
 * Starts a private Cyrus IMAP server for a test: it checks the unpacked binaries, prepares
 * folders, fills two configuration templates and waits for the port. The constructor reports the
 * failures it checks for through FProblem and returns early when a precondition is missing, so
 * callers must look at Problem() before they connect.
 */
#include "CyrusPeer.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Infrastructure::Testing {

namespace {

std::string ReplaceEvery(std::string AText, const std::string& AFrom, const std::string& ATo)
{
    // The search resumes behind the inserted text, so an ATo that contains AFrom is not replaced
    // again. AFrom must not be empty, or the loop would never end.
    for (size_t at = AText.find(AFrom); at != std::string::npos; at = AText.find(AFrom, at + ATo.size()))
        AText.replace(at, AFrom.size(), ATo);
    return AText;
}

std::string UnpackedRoot()
{
    const char* root = std::getenv("VELMORA_UNPACKED");
    // A variable that is set but empty counts as unset.
    return root && *root ? root : "/usr/local/lib/velmora/unpacked";
}

}

TCyrusPeer::TCyrusPeer()
    : FFolder(std::make_unique<TTempFolder>())
{
    const std::string root = UnpackedRoot();
    const std::string bin = root + "/usr/lib/cyrus/bin";
    std::error_code error;
    if (!std::filesystem::exists(bin + "/master", error) || !std::filesystem::exists(bin + "/imapd", error)) {
        FProblem = "Cyrus IMAP is not unpacked under " + root + " (scripts/install-deps.sh)";
        return;
    }
    const std::string base = FFolder->Path();
    const std::string peers = std::string(VELMORA_TEST_DATA_DIR) + "/peers/cyrus";
    // imapd runs as nobody: the folder must be reachable, its state and spool theirs.
    chmod(base.c_str(), 0755);
    for (const char* sub : {"conf", "spool", "run"}) {
        std::filesystem::create_directories(base + "/" + sub);
        if (chown((base + "/" + sub).c_str(), 65534, 65534) != 0) {
            FProblem = "cannot hand the Cyrus folders to nobody (the test needs root, as Cyrus does)";
            return;
        }
    }
    // The port must be chosen before fill runs, because fill writes it into both configurations.
    FImapPort = FreeLoopbackPort();
    auto fill = [&](const std::string& AText) {
        std::string text = ReplaceEvery(AText, "@BASE@", base);
        text = ReplaceEvery(text, "@BIN@", bin);
        return ReplaceEvery(text, "@IMAP_PORT@", std::to_string(FImapPort));
    };
    WriteFile(base + "/imapd.conf", fill(ReadFile(peers + "/imapd.conf.in")));
    WriteFile(base + "/cyrus.conf", fill(ReadFile(peers + "/cyrus.conf.in")));
    // The package's own libraries come from the unpacked tree, the rest from the system.
    FProcess = std::make_unique<TPeerProcess>(
        std::vector<std::string> {"env", "LD_LIBRARY_PATH=" + root + "/usr/lib/x86_64-linux-gnu", bin + "/master", "-C",
            base + "/imapd.conf", "-M", base + "/cyrus.conf", "-p", base + "/run/master.pid"},
        base + "/master.log", true);
    if (!FProcess->WaitForPort(FImapPort))
        FProblem = "Cyrus did not start: " + ReadFile(base + "/master.log");
}

TCyrusPeer::~TCyrusPeer()
{
    // FProcess is null after an early return. This body runs before the members are destroyed, so
    // the group is killed while its folder still exists.
    if (FProcess)
        FProcess->KillGroup();
}

}
