#pragma once

// Runs the program velmora as a child process with an environment of the test's own: a
// private data root, runtime folder and trace file under a temporary folder, the
// offscreen platform, and the private session bus with gnome-keyring that the suite
// starts (Infrastructure/Storage/SecretServiceSession.h).

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI::ShellTesting {

// The offscreen application of the window tests, made once per process.
void EnsureApplication();
// Saves an enabled local account "Kim" with its standard folders; returns its id.
std::string SeedLocalAccount(Infrastructure::TVelmoraContext& AContext);

class TProgramRun {
public:
    // AFolder: the test's own folder (created); its "data", "run" and "trace.log" are the
    // child's data root, runtime folder and trace file unless AEnvironment says otherwise.
    explicit TProgramRun(std::string AFolder);
    ~TProgramRun();

    // Set or (with an empty optional value) remove variables before Start.
    std::map<std::string, std::string> Environment;
    std::vector<std::string> Removed;
    // Above 0: Wait ends the program with SIGKILL after that many seconds (exit code 137).
    int TimeoutSeconds = 0;
    // A command the program is started under (for example timeout and its limit).
    std::vector<std::string> Launcher;

    void Start(const std::vector<std::string>& AArguments = {});
    // Waits for the end; the exit code, or 128 + signal.
    int Wait();
    bool Running();
    void Kill(int ASignal);
    int Run(const std::vector<std::string>& AArguments = {}) { Start(AArguments); return Wait(); }

    const std::string& Folder() const { return FFolder; }
    std::string DataRoot() const { return FFolder + "/data"; }
    std::string TraceFile() const { return FFolder + "/trace.log"; }
    std::string Output() const;

private:
    std::string FFolder;
    pid_t FPid = -1;
    int FStatus = 0;
};

std::string ReadFile(const std::string& AFile);
bool FileExists(const std::string& AFile);
// The step keys of a trace file, in order ("%8d ms KEY" and "%8d ticks KEY" lines).
std::vector<std::string> TraceSteps(const std::string& AFile);
// Waits (bounded, 5 ms steps) until AFile exists; false when it never did or the run ended.
bool WaitForFile(TProgramRun& ARun, const std::string& AFile);
std::string MakeTempFolder(const std::string& AName);
// Chooses German in the preferences of the current data root: the window tests that check
// the texts the program designs in German run it in German, whatever the machine's language.
void PreferGermanProgram();
// Chooses the language ATag in the preferences of the current data root.
void PreferProgramLanguage(const std::string& ATag);
// A catalogue an earlier window test left behind is switched to German, for the tests of
// presenters that check German texts.
void UseGermanCatalogue();

}
