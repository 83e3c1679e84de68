/*
 * Starts and stops a private message bus and a keyring daemon as child processes and points this
 * process at that bus. The constructor brings up the bus and learns its address through a pipe;
 * StartKeyring then runs the daemon on that address and waits until its name is registered. Small
 * command-line clients, run with captured output, answer whether the name is there and what a
 * stored item holds. The vault's connection is dropped whenever the bus or the daemon changes, and
 * teardown runs in the order vault, keyring, bus.
 */
#include "SecretServiceSession.h"

#include "Infrastructure/Storage/PlatformCredentialVault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "TestDeadline.h"

extern char** environ;

namespace fs = std::filesystem;

namespace Velmora::Infrastructure::StorageTesting {

namespace {

// Starts AArgs[0] with AEnv. AStdin/AStdout: descriptors for the child, or -1 for
// /dev/null and a log file.
pid_t Spawn(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv, int AStdin, int AStdout,
    const std::string& ALogFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made by dup2 loses the close-on-exec flag, so the child keeps descriptor 0 or
    // 1 while the pipe's original ends close in it.
    if (AStdin >= 0)
        posix_spawn_file_actions_adddup2(&actions, AStdin, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (AStdout >= 0)
        posix_spawn_file_actions_adddup2(&actions, AStdout, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, ALogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Standard output may have the same log open separately; O_APPEND keeps the two from
    // overwriting each other.
    posix_spawn_file_actions_addopen(&actions, 2, ALogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // argv and envp point into the strings of AArgs and AEnv, which outlive the spawn call. Both
    // lists must end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : AArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : AEnv)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, not through errno.
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("Cannot start " + AArgs[0] + ": " + std::strerror(error));
    return pid;
}

// Asks with SIGTERM, polls 100 times at 20 ms, about 2 seconds, then forces the end with SIGKILL.
// Either way the child is reaped and APid becomes -1, so a second call does nothing.
void StopProcess(pid_t& APid)
{
    // kill with 0 or -1 would signal a whole group of processes instead of one child.
    if (APid <= 0)
        return;
    ::kill(APid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(APid, &status, WNOHANG) == APid) {
            APid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(APid, SIGKILL);
    ::waitpid(APid, &status, 0);
    APid = -1;
}

std::string ConfigFile()
{
    // Named from the source tree, so other test programs can start the same bus.
    return std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/Storage/session-bus.conf";
}

}

TSecretServiceSession::TSecretServiceSession(const std::string& AFolder)
    : FFolder(AFolder)
{
    fs::create_directories(FFolder + "/home");
    fs::create_directories(FFolder + "/run");
    ::chmod((FFolder + "/run").c_str(), 0700);
    // The flag tells an unset variable from an empty one, so the destructor can restore either
    // state.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        FHadOldAddress = true;
        FOldAddress = old;
    }

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // A fresh environment keeps the user's own bus address and home folder away from the daemon.
    std::vector<std::string> env = { "PATH=/usr/bin:/bin", "HOME=" + FFolder + "/home" };
    try {
        // With --nofork the daemon stays the process whose id is kept here, so StopProcess reaches
        // it.
        FBusPid = Spawn({ "dbus-daemon", "--config-file=" + ConfigFile(), "--address=unix:dir=" + FFolder + "/run",
                            "--nofork", "--print-address=1" },
            env, -1, pipe[1], FFolder + "/dbus.log");
    } catch (...) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw;
    }
    ::close(pipe[1]);
    // The daemon keeps running, so the newline ends the address. The write end is closed in this
    // process by now; if the daemon exits early, read returns 0 and the loop stops instead of
    // hanging.
    std::string address;
    char c;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(pipe[0]);
    if (address.empty())
        throw std::runtime_error("dbus-daemon printed no address; see " + FFolder + "/dbus.log");
    FBusAddress = address;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", FBusAddress.c_str(), 1);
    DisconnectPlatformCredentialVault();
}

TSecretServiceSession::~TSecretServiceSession()
{
    // The vault lets go of the bus before the bus goes away.
    DisconnectPlatformCredentialVault();
    // The keyring goes first, since StopKeyring asks the still running bus whether the name has
    // gone.
    StopKeyring();
    StopProcess(FBusPid);
    if (FHadOldAddress)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", FOldAddress.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void TSecretServiceSession::StartKeyring(TKeyringUnlock AUnlock, const std::string& APassword)
{
    // A second call is thus a restart. The keyring files stay under the same home folder, so
    // stored items are found again.
    StopKeyring();
    DisconnectPlatformCredentialVault();
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "HOME=" + FFolder + "/home",
        "XDG_RUNTIME_DIR=" + FFolder + "/run",
        "XDG_DATA_HOME=" + FFolder + "/home/.local/share",
        "XDG_CONFIG_HOME=" + FFolder + "/home/.config",
        "DBUS_SESSION_BUS_ADDRESS=" + FBusAddress,
    };
    std::vector<std::string> args = { "gnome-keyring-daemon", "--foreground", "--components=secrets" };
    // For kuLocked the ends stay -1, and Spawn gives the daemon /dev/null as its input.
    int pipe[2] = { -1, -1 };
    if (AUnlock == kuUnlocked) {
        // --unlock reads the login keyring's password from standard input up to its end.
        args.push_back("--unlock");
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
    }
    FKeyringPid = Spawn(args, env, pipe[0], -1, FFolder + "/keyring.log");
    if (pipe[0] >= 0) {
        ::close(pipe[0]);
        // Closing the write end afterwards is what marks the end of the password.
        if (::write(pipe[1], APassword.data(), APassword.size()) < 0)
            ADD_FAILURE() << "cannot hand the keyring password over";
        ::close(pipe[1]);
    }
    // Wait until the daemon owns its bus name (a start-up wait, not a timing check).
    Velmora::TestWait::WaitUntil("gnome-keyring-daemon on the bus", [this] { return SecretServiceOnBus(); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    if (!SecretServiceOnBus())
        throw std::runtime_error("gnome-keyring-daemon did not appear on the bus; see " + FFolder + "/keyring.log");
}

void TSecretServiceSession::StopKeyring()
{
    if (FKeyringPid <= 0)
        return;
    DisconnectPlatformCredentialVault();
    StopProcess(FKeyringPid);
    // The name goes with the process; wait until the bus has noticed.
    Velmora::TestWait::WaitUntil("the keyring's name to leave the bus", [this] { return !SecretServiceOnBus(); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
}

bool TSecretServiceSession::SecretServiceOnBus() const
{
    std::string output = RunClient({ "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets" });
    // A client that prints no reply counts as the name being absent.
    return output.find("boolean true") != std::string::npos;
}

std::string TSecretServiceSession::SecretToolLookup(const std::string& AKey) const
{
    return RunClient({ "secret-tool", "lookup", "key", AKey });
}

std::string TSecretServiceSession::RunClient(const std::vector<std::string>& AArgs) const
{
    std::vector<std::string> env = { "PATH=/usr/bin:/bin", "HOME=" + FFolder + "/home",
        "DBUS_SESSION_BUS_ADDRESS=" + FBusAddress };
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    pid_t pid = Spawn(AArgs, env, -1, pipe[1], FFolder + "/clients.log");
    ::close(pipe[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    // Output is read to its end before waitpid; waiting first could block forever on a child stuck
    // writing to a full pipe.
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return output;
}

}
