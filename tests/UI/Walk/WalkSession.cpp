/*
 * Runs the program on an X display as a user would and checks the results where they land: on
 * local mail, SMTP and calendar servers, in files and on the screen. One shared session starts a
 * keyring, Dovecot, an SMTP sink and Radicale in that order, as the last two use Dovecot's
 * certificate; its setup stops at the first failure and keeps the reason as text. Profile and
 * accounts are then written straight to the store, and input reaches the program through xdotool.
 * Mailbox state comes back as JSON from a long-lived Python helper, windows and pixels from the
 * output of X tools. Waits poll a condition, and one that runs out shows as false or as an empty
 * window id.
 */
#include "WalkSession.h"

#include "../../include/TestDeadline.h"

#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/ViewPreferences.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;
namespace Peers = Velmora::Infrastructure::Testing;

namespace Velmora::UI::Walk {

namespace {

// The search goes on behind the inserted text, so a replacement may contain the pattern: Quote
// relies on this when it puts quotes in place of a quote, and "it's" becomes 'it'\''s'. AFrom must
// not be empty, as an empty pattern is found at every position and the loop would not end.
std::string Replace(std::string AText, const std::string& AFrom, const std::string& ATo)
{
    for (size_t at = AText.find(AFrom); at != std::string::npos; at = AText.find(AFrom, at + ATo.size()))
        AText.replace(at, AFrom.size(), ATo);
    return AText;
}

// A window name as the pattern of xdotool's search, which reads it as a regular expression.
std::string NamePattern(const std::string& AName)
{
    // The characters listed are all ASCII, so the bytes of UTF-8 letters pass through unchanged.
    // "Auftrag (1)" becomes "Auftrag \(1\)"; without the backslashes the brackets would form a
    // group and the search would miss the window.
    std::string pattern;
    for (char c : AName) {
        if (std::string_view("\\.^$|?*+()[]{}").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// A word for a shell command line.
std::string Quote(const std::string& AText) { return "'" + Replace(AText, "'", "'\\''") + "'"; }

// Every tool the walk runs ends within the tests' deadline: a tool that waits for the
// display or a server (xdotool's --sync, import on a grabbed display, a server script) would
// otherwise hold the step, and the whole walk, until CTest's limit.
std::vector<std::string> Bounded(std::vector<std::string> AArguments)
{
    // Put in front, so that the tool and its arguments become the arguments of timeout. It sends
    // TERM at the deadline and, with "-k 5", KILL five seconds later to a tool that did not end on
    // TERM.
    AArguments.insert(AArguments.begin(),
        { "timeout", "-k", "5", std::to_string(::Velmora::TestWait::WaitDeadlineSeconds()) });
    return AArguments;
}

// Takes the arguments as a list, so nothing in them needs quoting for a shell. Callers treat a
// result other than 0 as failure, which includes a tool that timeout had to end.
int RunBounded(const std::vector<std::string>& AArguments, std::string* AOutput = nullptr, const std::string& AInput = {})
{
    return Peers::RunProgram(Bounded(AArguments), AOutput, AInput);
}

// A command line of a tool (its first word the tool), bounded as above; its output.
std::string Run(const std::string& ACommand)
{
    std::string output;
    // The command goes through a shell: names and texts from outside need Quote, and the bound
    // covers just the first command if ACommand holds several. The exit status is dropped and
    // error messages are discarded, so callers see a failed tool as empty or partial output.
    const std::string bounded = "timeout -k 5 " + std::to_string(::Velmora::TestWait::WaitDeadlineSeconds()) + " " + ACommand;
    if (FILE* pipe = ::popen((bounded + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// Cuts the end alone; spaces at the start stay. Tool output ends in a line break, which would
// otherwise make comparisons with window ids or stored secrets fail.
std::string Trim(std::string AText)
{
    while (!AText.empty() && (AText.back() == '\n' || AText.back() == ' ' || AText.back() == '\r'))
        AText.pop_back();
    return AText;
}

// The gap between two looks of a polling wait: short enough not to slow the walk, long enough not
// to keep the processor busy with starting tools.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

const std::string ServerScript = std::string(VELMORA_SOURCE_DIR) + "/tests/UI/Walk/walk_server.py";

// The walk's look at its servers and mail: one process of walk_server.py ("serve") for the
// whole walk, asked one command a line. Python's start and its TLS, IMAP and mail modules
// took some 40 ms of CPU of the 65 that one look at the server takes, and a walk looks
// several hundred times. A command not answered within the tests' deadline ends the
// process, as the deadline ended each run of the script before; the next command starts
// another.
class TServerScript {
public:
    ~TServerScript() { Stop(); }

    // The command's JSON; false when the script failed or did not answer in time.
    bool Ask(const std::vector<std::string>& AArguments, std::string& AAnswer)
    {
        // Held for the whole exchange, not just the send: answers carry no mark of their command,
        // so a second caller's command in between could have its answer read by the first.
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FPid <= 0 && !Start())
            return false;
        // The JSON text escapes line breaks inside the arguments, so a command stays one line
        // whatever it holds. The arguments must be valid UTF-8, as dump throws otherwise. After a
        // failed send the process is ended, and the next call starts a new one.
        if (!Send(nlohmann::json(AArguments).dump() + "\n")) {
            Stop();
            return false;
        }
        // One deadline for the complete answer, set once before the loop; an answer that trickles
        // in does not extend it with each read.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(::Velmora::TestWait::WaitDeadlineSeconds());
        for (;;) {
            // A read may bring part of a line or more than one, so bytes gather in the buffer
            // until a line break is there, and what follows it stays for the next call. A line
            // that starts with "!" reports a failed command; the process itself goes on.
            if (const size_t end = FBuffer.find('\n'); end != std::string::npos) {
                std::string line = FBuffer.substr(0, end);
                FBuffer.erase(0, end + 1);
                if (!line.empty() && line[0] == '!')
                    return false;
                AAnswer = std::move(line);
                return true;
            }
            // An answer that comes too late must not be taken for that of the next command, so
            // running out of time ends the process and its socket.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                Stop();
                return false;
            }
            // Waits at most a second at a time and then looks at the deadline again: with 2500 ms
            // left the waits are about 1000, 1000 and 500 ms. A timeout and an interrupted poll
            // are treated alike, since the check above ends the loop in either case.
            pollfd ready { FSocket, POLLIN, 0 };
            if (::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(FSocket, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means that the script closed its end, a negative value a read error; neither
            // leaves a connection on which an answer could still come.
            if (n <= 0) {
                Stop();
                return false;
            }
            FBuffer.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    bool Start()
    {
        // The first end stays here, the second becomes the script's standard input and output. The
        // second is closed in this process after the spawn; while a copy stayed open here, a read
        // would not see the end of the stream when the script ends.
        int pair[2];
        // Close-on-exec keeps both ends out of the other programs the walk starts, which would
        // hold the connection open. The copies made on descriptors 0 and 1 for the script do not
        // inherit the flag, so they stay open in it.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn wants pointers to writable characters, so the words live in strings of their
        // own that last until the call has returned.
        std::string python = "/usr/bin/python3", script = ServerScript, mode = "serve";
        char* argv[] = { python.data(), script.data(), mode.data(), nullptr };
        pid_t pid = -1;
        // Returns the error number itself instead of setting errno; a process id is there just
        // when it returns 0. The fields are therefore set after that check, and a failed start
        // leaves the object as if no script had run.
        const int spawned = ::posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (spawned != 0) {
            ::close(pair[0]);
            return false;
        }
        FPid = pid;
        FSocket = pair[0];
        FBuffer.clear();
        return true;
    }

    // A socket rather than a pipe: a script that has ended makes the send fail instead of
    // raising SIGPIPE in the walk.
    bool Send(const std::string& AText)
    {
        // A stream socket may take fewer bytes than offered, so the loop sends the rest from where
        // it stopped. A signal that interrupts the call is no failure.
        for (size_t sent = 0; sent < AText.size();) {
            const ssize_t n = ::send(FSocket, AText.data() + sent, AText.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Can be called with no process running and more than once, because both handles are set back
    // to -1. The waitpid after the kill takes the ended process off the system's table. The buffer
    // is emptied so that half an answer from this process is not joined to the first one of the
    // next.
    void Stop()
    {
        if (FSocket >= 0)
            ::close(FSocket);
        FSocket = -1;
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
        FPid = -1;
        FBuffer.clear();
    }

    // Guards the three fields below. A process id of 0 or less means that no script runs, and Ask
    // then starts one.
    std::mutex FMutex;
    pid_t FPid = -1;
    int FSocket = -1;
    std::string FBuffer;
};

// Made at the first question and destroyed when the test process exits normally, which ends the
// script as well.
TServerScript& Script()
{
    static TServerScript script;
    return script;
}

}

// --- Dovecot

TWalkDovecot::TWalkDovecot(const std::string& AFolder)
    : FFolder(AFolder)
{
    // Failures are kept in Problem instead of being thrown, so whoever makes the object must look
    // at Problem before using the server.
    if (!Peers::ProgramExists("dovecot") || !Peers::ProgramExists("doveadm")) {
        Problem = "dovecot is not installed (scripts/install-deps.sh)";
        return;
    }
    const std::string peers = std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/peers/dovecot";
    ::chmod(FFolder.c_str(), 0755);
    for (const char* sub : { "run", "state", "log", "mail", "tls" })
        fs::create_directories(FFolder + "/" + sub);
    // The id is that of the user nobody, under which the mail processes run; without the change of
    // owner they could not write the mailboxes. Changing an owner needs root, so an ordinary
    // user's run ends here with a clear reason.
    if (::chown((FFolder + "/mail").c_str(), 65534, 65534) != 0) {
        Problem = "cannot hand the mail folder to nobody (Dovecot needs root)";
        return;
    }
    std::string output;
    if (RunBounded({ peers + "/make-test-certificate.sh", FFolder + "/tls" }, &output) != 0) {
        Problem = "openssl failed: " + output;
        return;
    }
    // Writes the users file with the password the object already holds; the file has to be there
    // before the server starts.
    SetPassword(FPassword);
    Peers::WriteFile(FFolder + "/tokens", "");
    FImapPort = Peers::FreeLoopbackPort();
    // Nothing listens on the first port yet, so the same number could be handed out a second time.
    // It is drawn again until the two differ.
    do
        FImapsPort = Peers::FreeLoopbackPort();
    while (FImapsPort == FImapPort);
    std::string config = Peers::ReadFile(peers + "/dovecot.conf.in");
    config = Replace(config, "@BASE@", FFolder);
    // Process id and port in the instance name keep this server apart from a Dovecot of the system
    // and from one of another walk on the same machine.
    config = Replace(config, "@INSTANCE@", "velmora-walk-" + std::to_string(::getpid()) + "-" + std::to_string(FImapPort));
    config = Replace(config, "@IMAP_PORT@", std::to_string(FImapPort));
    config = Replace(config, "@IMAPS_PORT@", std::to_string(FImapsPort));
    config = Replace(config, "@IMAP_CAPABILITY@", "");
    config = Replace(config, "@MAILBOXES@", "");
    FConfig = FFolder + "/dovecot.conf";
    Peers::WriteFile(FConfig, config);
    if (!Start())
        Problem = "Dovecot did not start: " + Peers::ReadFile(FFolder + "/log/dovecot.log");
}

TWalkDovecot::~TWalkDovecot() { Stop(); }

// Does nothing while a process object is held, even if that process has ended by itself; Stop has
// to come first for a restart. With "-F" Dovecot stays in the foreground as a child of the walk,
// which is what lets Stop end it. Success means that the TLS port answers, the one the accounts
// use.
bool TWalkDovecot::Start()
{
    if (FProcess)
        return true;
    FProcess = std::make_unique<Peers::TPeerProcess>(
        std::vector<std::string> { "dovecot", "-F", "-c", FConfig }, FFolder + "/log/master.log", true);
    return FProcess->WaitForPort(FImapsPort);
}

// Ends the whole process group, since Dovecot's master has helper processes of its own.
// Configuration, ports and mail stay on disk, so a later Start brings back the same server, as
// after an outage.
void TWalkDovecot::Stop()
{
    if (FProcess)
        FProcess->KillGroup();
    FProcess.reset();
}

// Rewrites the complete file: the walk's user with the new password, then the lines of the added
// users. The server may be running, and what the program has stored as its password does not
// change with it.
void TWalkDovecot::SetPassword(const std::string& APassword)
{
    FPassword = APassword;
    // Dovecot reads the passwd file again when it changes.
    Peers::WriteFile(FFolder + "/users", std::string(User) + ":{PLAIN}" + FPassword + "::::\n" + FOtherUsers);
}

// The new line is kept in FOtherUsers before the file is written, so that later password changes
// carry it along. For "wilma" and "wilmapass" it reads wilma:{PLAIN}wilmapass::::, the passwd
// format with its remaining fields empty.
void TWalkDovecot::AddUser(const std::string& AUser, const std::string& APassword)
{
    FOtherUsers += AUser + ":{PLAIN}" + APassword + "::::\n";
    SetPassword(FPassword);
}

// The configuration file named here directs doveadm to the walk's own instance instead of the
// system's Dovecot.
int TWalkDovecot::Doveadm(const std::vector<std::string>& AArguments, std::string* AOutput, const std::string& AInput)
{
    std::vector<std::string> arguments = { "doveadm", "-c", FConfig };
    arguments.insert(arguments.end(), AArguments.begin(), AArguments.end());
    return RunBounded(arguments, AOutput, AInput);
}

// The result of creating the mailbox is ignored on purpose: it fails when the mailbox exists, as
// for the second note saved into the same folder, and a real problem shows in the save that
// follows. The message goes in through standard input, so its size and characters do not matter to
// a command line.
bool TWalkDovecot::Save(const std::string& AMailbox, const std::string& AMessage)
{
    if (AMailbox != "INBOX")
        Doveadm({ "mailbox", "create", "-u", User, AMailbox });
    std::string output;
    if (Doveadm({ "save", "-u", User, "-m", AMailbox }, &output, AMessage) == 0)
        return true;
    Problem = "doveadm save failed: " + output;
    return false;
}

std::string TWalkDovecot::Log() const { return Peers::ReadFile(FFolder + "/log/dovecot.log"); }

// --- server state

bool TServerMessage::Has(const std::string& AFlag) const
{
    return std::find(Flags.begin(), Flags.end(), AFlag) != Flags.end();
}

// An unknown folder and a folder without such a message both give an empty list. The result holds
// copies and stays valid when the state is read anew.
std::vector<TServerMessage> TServerState::WithSubject(const std::string& AFolder, const std::string& ASubject) const
{
    std::vector<TServerMessage> found;
    auto folder = Folders.find(AFolder);
    if (folder != Folders.end())
        for (const TServerMessage& message : folder->second)
            if (message.Subject == ASubject)
                found.push_back(message);
    return found;
}

// Gives the first folder that holds the subject, in the order of the map, and an empty text when
// none does. A message present in two folders looks here like one in a single folder; Filed tells
// these apart.
std::string TServerState::FolderOf(const std::string& ASubject) const
{
    for (const auto& [name, messages] : Folders)
        for (const TServerMessage& message : messages)
            if (message.Subject == ASubject)
                return name;
    return {};
}

// True when the subject is on the server exactly once and outside the inbox, in a folder that
// carries the special use or whose name starts with ANameStart. A message copied to its target but
// still in the inbox has two holders, so the answer is false until the move is complete.
bool TServerState::Filed(const std::string& ASubject, const std::string& ASpecialUse, const std::string& ANameStart) const
{
    std::vector<std::string> holders;
    for (const auto& [name, messages] : Folders)
        for (const TServerMessage& message : messages)
            if (message.Subject == ASubject)
                holders.push_back(name);
    if (holders.size() != 1 || holders[0] == "INBOX")
        return false;
    const auto special = Special.find(holders[0]);
    // Servers need not mark their folders, so the name counts as well. Searching backwards from
    // position 0 can match at the start alone: "Sent Items" fits "Sent", "Old Sent" does not.
    const bool marked = special != Special.end()
        && std::find(special->second.begin(), special->second.end(), ASpecialUse) != special->second.end();
    return marked || holders[0].rfind(ANameStart, 0) == 0;
}

// Text for a failed test's message: one line for each folder, such as "INBOX: [Protokoll vom
// Dienstag \Seen]", and a last line with the folders' attributes.
std::string TServerState::Describe() const
{
    std::ostringstream out;
    for (const auto& [name, messages] : Folders) {
        out << name << ":";
        for (const TServerMessage& message : messages) {
            out << " [" << message.Subject;
            for (const std::string& flag : message.Flags)
                out << " " << flag;
            out << "]";
        }
        out << "\n";
    }
    out << "attributes:";
    for (const auto& [name, attributes] : Special) {
        out << " " << name << "(";
        for (size_t i = 0; i < attributes.size(); ++i)
            out << (i ? " " : "") << attributes[i];
        out << ")";
    }
    out << "\n";
    return out.str();
}

// The name must be spelled as in the script's JSON, since its keys are case-sensitive. A header
// that occurs several times gives its first value. The checks come first because reading a missing
// key of a constant JSON value is undefined; they also cover mail whose analysis failed.
std::string TReceived::Header(const std::string& AName) const
{
    if (!Mime.contains("headers") || !Mime["headers"].contains(AName) || Mime["headers"][AName].empty())
        return {};
    return Mime["headers"][AName][0].get<std::string>();
}

// --- the session

TWalkSession& TWalkSession::Get()
{
    // Built by the first call, which runs the whole setup below, and shared by all later ones. A
    // failed setup still returns the object, with the reason in FProblem and the later servers not
    // started.
    static TWalkSession session;
    return session;
}

TWalkSession::TWalkSession()
{
    const char* language = std::getenv("VELMORA_WALK_LANGUAGE");
    // Any value but "en", and no value at all, selects German. Each language has an output folder
    // of its own, so a run in one does not remove the pictures of the other.
    FLanguage = language && std::string(language) == "en" ? "en" : "de";
    FOutput = std::string(VELMORA_WALK_OUTPUT_DIR) + "/" + FLanguage;
    std::error_code ignored;
    // Removes the last run's pictures, files and profile, so that nothing of it can pass for a
    // result of this run. On a first run there is nothing to remove, which is no error here.
    fs::remove_all(FOutput, ignored);
    fs::create_directories(FOutput);
    FFolder = FOutput + "/profile";
    fs::create_directories(FFolder);
    ::chmod(FFolder.c_str(), 0700);
    // The profile of this process and of every program it starts.
    ::setenv("VELMORA_DATA_DIR", DataRoot().c_str(), 1);
    if (std::system("command -v xdotool >/dev/null && command -v import >/dev/null && command -v wmctrl >/dev/null") != 0) {
        FProblem = "xdotool, wmctrl or ImageMagick's import is not installed";
        return;
    }
    if (RunBounded({ "/usr/bin/python3", "-c", "import aiosmtpd, radicale" }) != 0) {
        FProblem = "aiosmtpd or Radicale is not installed (python3-aiosmtpd, radicale)";
        return;
    }
    FBusFolder = ShellTesting::MakeTempFolder("walk-bus");
    FKeyring = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(FBusFolder);
    FKeyring->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    // The login keyring is made and unlocked after the daemon took its name on the bus: the
    // profile's key goes there once a secret stored now can be read back.
    if (!::Velmora::TestWait::WaitUntil("the keyring to keep a secret", [&] {
            // secret-tool reads the secret from its standard input, hence the printf. Its result
            // is not looked at: reading the value back decides, and each further try stores the
            // probe again.
            RunBounded({ "sh", "-c", "printf walk | DBUS_SESSION_BUS_ADDRESS=" + Quote(FKeyring->BusAddress())
                    + " secret-tool store --label=walk-probe key walk-probe" });
            return Trim(FKeyring->SecretToolLookup("walk-probe")) == "walk";
        }, [] { Pause(); })) {
        FProblem = "the keyring keeps no secret";
        return;
    }

    // Dovecot comes before the other servers, because its setup makes the certificate and key that
    // the SMTP sink and Radicale are started with.
    FPeers = std::make_unique<Peers::TTempFolder>();
    // Dovecot's mail processes run as nobody and must reach their folder.
    ::chmod(FPeers->Path().c_str(), 0755);
    FImap = std::make_unique<TWalkDovecot>(FPeers->File("dovecot"));
    if (!FImap->Problem.empty()) {
        FProblem = FImap->Problem;
        return;
    }
    // The mail is saved now, with the server running and before the program exists, so that its
    // first synchronisation finds all of it.
    for (const std::string& message : SeedMessages())
        if (!FImap->Save("INBOX", message)) {
            FProblem = FImap->Problem;
            return;
        }

    // A folder of the user's own on the server, the target of a move by drag. It holds mail
    // of its own, so that the UIDs a dragged message had in the inbox name other messages
    // there.
    FImap->Doveadm({ "mailbox", "create", "-u", TWalkDovecot::User, "Projekte" });
    for (int note = 1; note <= 12; ++note) {
        const std::string number = std::to_string(note);
        if (!FImap->Save("Projekte",
                "From: Paul Planer <paul@localhost.test>\r\nTo: walker@localhost.test\r\nSubject: Projektnotiz " + number
                    + "\r\nDate: Mon, 7 Dec 2026 08:00:00 +0100\r\nMessage-ID: <projektnotiz-" + number
                    + "@localhost.test>\r\n\r\nNotiz " + number + "\r\n")) {
            FProblem = FImap->Problem;
            return;
        }
    }

    FSmtpOut = FPeers->File("smtp");
    fs::create_directories(FSmtpOut);
    FSmtpPort = Peers::FreeLoopbackPort();
    // The sink's arguments are its port, the security mode, the folder where it leaves received
    // mail, and Dovecot's certificate and key. The folder is made before, and the walk later reads
    // its results from there.
    FSmtp = std::make_unique<Peers::TPeerProcess>(
        std::vector<std::string> { "/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/peers/smtp_sink.py",
            std::to_string(FSmtpPort), "starttls", FSmtpOut, FImap->CertFile(), FImap->KeyFile() },
        FPeers->File("smtp.log"));
    if (!FSmtp->WaitForPort(FSmtpPort)) {
        FProblem = "the SMTP server did not start: " + Peers::ReadFile(FPeers->File("smtp.log"));
        return;
    }

    const std::string dav = FPeers->File("radicale");
    FDavFolder = dav;
    fs::create_directories(dav);
    FDavPort = Peers::FreeLoopbackPort();
    // This password stands on its own: a later SetPassword changes Dovecot's users alone and does
    // not reach Radicale.
    Peers::WriteFile(dav + "/users", std::string(TWalkDovecot::User) + ":testpass\n");
    Peers::WriteFile(dav + "/config",
        "[server]\nhosts = 127.0.0.1:" + std::to_string(FDavPort) + "\nssl = True\ncertificate = " + FImap->CertFile()
            + "\nkey = " + FImap->KeyFile() + "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + dav
            + "/users\nhtpasswd_encryption = plain\ndelay = 0\n[storage]\nfilesystem_folder = " + dav
            + "/collections\n[rights]\ntype = owner_only\n[logging]\nlevel = warning\n[web]\ntype = none\n");
    if (!StartDav()) {
        FProblem = "Radicale did not start: " + Peers::ReadFile(dav + "/radicale.log");
        return;
    }
    // A new user's calendar and address book, as a server's administration makes them.
    const std::string base = "https://localhost:" + std::to_string(FDavPort) + "/" + TWalkDovecot::User + "/";
    // The rights type owner_only gives a user the tree below his own name and nothing else, so the
    // address ends in the user that also logs in here. It says localhost because curl checks the
    // certificate against the host name.
    const std::string user = std::string(TWalkDovecot::User) + ":testpass";
    // MKCALENDAR makes a calendar without further data. WebDAV has no such method for address
    // books, so MKCOL carries a body that names the type; without it a plain folder would result.
    for (const auto& [method, path, body] : std::vector<std::tuple<std::string, std::string, std::string>> {
             { "MKCALENDAR", "calendar/", "" },
             { "MKCOL", "contacts/",
                 "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop>"
                 "<resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>" } }) {
        std::string output;
        // With "-f" curl turns an HTTP error status into a non-zero exit, which is how a refusal
        // by the server is noticed here.
        if (RunBounded({ "curl", "-s", "-f", "--cacert", FImap->CertFile(), "-u", user, "-X", method, "-H",
                                  "Content-Type: application/xml", "--data-binary", body, base + path },
                &output)
            != 0) {
            FProblem = method + " " + path + " failed at Radicale: " + output;
            return;
        }
    }
}

// Reads the server's store on disk, past the protocol, and joins all files in no fixed order,
// Radicale's own ones included: good for asking whether a text occurs, not for comparing. A folder
// that is not there, or an error while stepping on, ends the loop and gives what was read so far.
std::string TWalkSession::DavContent()
{
    std::string content;
    std::error_code error;
    for (fs::recursive_directory_iterator it(FPeers->File("radicale/collections"), error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file())
            content += Peers::ReadFile(it->path().string()) + "\n";
    return content;
}

// Follows Radicale's storage layout, in which each user has a folder below collection-root. APath
// is relative to it, such as "calendar/" and a file name. A missing item gives an empty text.
std::string TWalkSession::DavItem(const std::string& APath)
{
    const fs::path file = fs::path(FPeers->File("radicale/collections")) / "collection-root" / TWalkDovecot::User / APath;
    std::error_code error;
    return fs::is_regular_file(file, error) ? Peers::ReadFile(file.string()) : std::string();
}

// The keys are file names within the collection. Names that start with a dot are skipped: Radicale
// keeps a collection's properties and caches in such files, and they would count as items.
std::map<std::string, std::string> TWalkSession::DavItems(const std::string& ACollection)
{
    std::map<std::string, std::string> items;
    const fs::path folder = fs::path(FPeers->File("radicale/collections")) / "collection-root" / TWalkDovecot::User / ACollection;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().filename().string().front() != '.')
            items[it->path().filename().string()] = Peers::ReadFile(it->path().string());
    return items;
}

// AProblem is written on failure alone, so a caller may pass the same text to several calls and
// still find the failed one's message.
bool TWalkSession::DavPut(const std::string& APath, const std::string& AText, const std::string& AContentType, std::string* AProblem)
{
    std::string answer;
    const bool done = DavRequest("PUT", APath, AText, AContentType, &answer);
    if (!done && AProblem)
        *AProblem = answer;
    return done;
}

bool TWalkSession::DavRequest(
    const std::string& AMethod, const std::string& APath, const std::string& ABody, const std::string& AContentType, std::string* AAnswer)
{
    // The body goes through a file of its own for each request: curl sends its bytes unchanged
    // with "--data-binary @", while a body given directly would be taken for a file name if it
    // began with "@". The counter keeps earlier bodies in the output folder.
    const std::string body = MakeFile("dav-put-" + std::to_string(++FDavPuts), ABody);
    std::vector<std::string> command { "curl", "-s", "-S", "-f", "--cacert", FImap->CertFile(), "-u",
        std::string(TWalkDovecot::User) + ":testpass", "-X", AMethod, "-H", "Content-Type: " + AContentType };
    // A report on a collection covers its items with depth 1; without the header the depth counts
    // as 0, the collection itself.
    if (AMethod == "REPORT")
        command.insert(command.end(), { "-H", "Depth: 1" });
    command.insert(command.end(),
        { "--data-binary", "@" + body, "https://localhost:" + std::to_string(FDavPort) + "/" + TWalkDovecot::User + "/" + APath });
    std::string output;
    const int result = RunBounded(command, &output);
    // Filled on success too: it holds the server's answer to a REPORT, for instance. With "-S"
    // curl still names an error although "-s" silences its progress.
    if (AAnswer)
        *AAnswer = output;
    return result == 0;
}

// The collections stay on disk and the port is kept, so StartDav brings the server back with the
// same content, and the account's address remains right.
void TWalkSession::StopDav()
{
    if (FDav)
        FDav->Stop();
    FDav.reset();
}

bool TWalkSession::StartDav()
{
    FDav = std::make_unique<Peers::TPeerProcess>(
        std::vector<std::string> { "/usr/bin/python3", "-m", "radicale", "--config", FDavFolder + "/config" }, FDavFolder + "/radicale.log");
    return FDav->WaitForPort(FDavPort);
}

void TWalkSession::TrustServerCertificate()
{
    fs::create_directories(DataRoot());
    ::chmod(DataRoot().c_str(), 0700);
    // The trust is for the name localhost, so the accounts name their servers that way and not by
    // number. One certificate is enough, because SMTP and Radicale use the same file.
    Infrastructure::TrustCertificatesForHost("localhost", FImap->CertFile());
}

void TWalkSession::SeedAccount()
{
    // Opens the store at the default profile path, which lies in the walk's folder because the
    // session set the data folder in the environment. The context lasts until the end of the
    // method.
    Infrastructure::TVelmoraContext context(
        Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpInteractive, nullptr);
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.IsEnabled = true;
    account.EmailAddress = Address();
    account.DisplayName = "Wanda Walker";
    account.Provider = "imap";
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    settings.IncomingHost = "localhost";
    settings.IncomingPort = FImap->ImapsPort();
    settings.IncomingSecurity = "tls";
    settings.IncomingUser = TWalkDovecot::User;
    settings.OutgoingHost = "localhost";
    settings.OutgoingPort = FSmtpPort;
    settings.OutgoingSecurity = "starttls";
    // The SMTP server knows the same password under its own user name.
    settings.OutgoingUser = "testuser";
    // The settings hold the name of the secret, not the password itself. The name contains the
    // account's id, so two accounts cannot overwrite each other's secret.
    settings.CredentialKey = "velmora-account:" + account.Id;
    settings.CalDavUrl = "https://localhost:" + std::to_string(FDavPort) + "/";
    settings.CardDavUrl = settings.CalDavUrl;
    settings.DavUser = TWalkDovecot::User;
    settings.SyncDays = 0;
    // The server's password at this moment; a test that changes it on the server afterwards leaves
    // the program with the old one.
    context.FCredentialVault->StoreSecret(settings.CredentialKey, FImap->Password());
    context.FAccountRepository->SaveAccount(account, settings);
    context.FAccountRepository->EnsureStandardFolders(account.Id);
    context.FAccountRepository->EnsureDefaultCalendar(account.Id);
}

// Adds the second mailbox's user to the running Dovecot and then its account to the profile. This
// account has mail alone: no calendar or address book address is set and no default calendar is
// made. Returns the id of the new account.
std::string TWalkSession::SeedSecondAccount()
{
    FImap->AddUser("wilma", "wilmapass");
    Infrastructure::TVelmoraContext context(
        Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpInteractive, nullptr);
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.IsEnabled = true;
    account.EmailAddress = SecondAddress();
    account.DisplayName = "Wilma Walker";
    account.Provider = "imap";
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    settings.IncomingHost = "localhost";
    settings.IncomingPort = FImap->ImapsPort();
    settings.IncomingSecurity = "tls";
    settings.IncomingUser = "wilma";
    settings.OutgoingHost = "localhost";
    settings.OutgoingPort = FSmtpPort;
    settings.OutgoingSecurity = "starttls";
    settings.OutgoingUser = "testuser";
    settings.CredentialKey = "velmora-account:" + account.Id;
    settings.SyncDays = 0;
    context.FCredentialVault->StoreSecret(settings.CredentialKey, "wilmapass");
    context.FAccountRepository->SaveAccount(account, settings);
    context.FAccountRepository->EnsureStandardFolders(account.Id);
    return account.Id;
}

// The context exists for the length of the call. AUse must not keep references to it or to its
// repositories beyond that.
void TWalkSession::WithStore(const std::function<void(Infrastructure::TVelmoraContext&)>& AUse)
{
    Infrastructure::TVelmoraContext context(
        Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpInteractive, nullptr);
    AUse(context);
}

// Writes to the "files" folder of the run's output and returns the full path. A name used before
// replaces the earlier file, and as no deeper folders are made, AName should be a plain file name.
std::string TWalkSession::MakeFile(const std::string& AName, const std::string& AContent)
{
    fs::create_directories(FOutput + "/files");
    const std::string file = FOutput + "/files/" + AName;
    Peers::WriteFile(file, AContent);
    return file;
}

void TWalkSession::PrepareProfile()
{
    fs::create_directories(DataRoot());
    ::chmod(DataRoot().c_str(), 0700);
    // Loaded first and saved at the end, so that preferences not set here keep their values.
    TVelmoraViewPreferences preferences(Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory());
    preferences.Load();
    preferences.FLanguageTag = FLanguage;
    // A profile made outside the program would show what is new first.
    preferences.FLastWhatsNewVersion = TVelmoraMainForm::ApplicationVersion();
    // A fixed place and size, so that the positions of clicks and of the screen areas compared are
    // the same in each run.
    preferences.FMainWindowLeft = 0;
    preferences.FMainWindowTop = 0;
    preferences.FMainWindowWidth = 1280;
    preferences.FMainWindowHeight = 1024;
    preferences.FMainWindowMaximized = true;
    // One row per message without group headers, so that a row's place depends on the
    // order of the mail alone, not on how old it is today.
    preferences.FGroupMessages = false;
    preferences.Save();
}

void TWalkSession::StartProgram()
{
    // A new object for each start, with the environment given anew. The xcb platform gives the
    // program real X windows, which xdotool can find and operate. The variables of
    // SetProgramEnvironment come last and can therefore replace the two set here.
    FProgram = std::make_unique<ShellTesting::TProgramRun>(FFolder);
    FProgram->Environment["QT_QPA_PLATFORM"] = "xcb";
    FProgram->Environment["VELMORA_DATA_DIR"] = DataRoot();
    for (const auto& [name, value] : FProgramEnvironment)
        FProgram->Environment[name] = value;
    FProgram->Start();
}

// Takes effect with the next StartProgram, not in a running program, and lasts for later starts
// too. An empty value removes the entry, so it cannot be used to pass a variable that is set but
// empty.
void TWalkSession::SetProgramEnvironment(const std::string& AName, const std::string& AValue)
{
    if (AValue.empty())
        FProgramEnvironment.erase(AName);
    else
        FProgramEnvironment[AName] = AValue;
}

bool TWalkSession::ProgramRunning() { return FProgram && FProgram->Running(); }

TWindow TWalkSession::MainWindow() { return WaitWindow("Velmora \xC2\xB7", "the main window"); }

void TWalkSession::CloseProgram()
{
    if (!FProgram)
        return;
    // The search may give several ids, one a line; the first is used, so "4194310" of "4194310"
    // and "4194320". wmctrl asks the window to close as its title bar's button would, which lets
    // the program save and shut down in order.
    for (const std::string& id : { Trim(Run("xdotool search --onlyvisible --name " + Quote("Velmora \xC2\xB7"))) })
        if (!id.empty())
            Run("wmctrl -i -c " + id.substr(0, id.find('\n')));
    ::Velmora::TestWait::WaitUntil("the program's end after its window closed", [&] { return !FProgram->Running(); },
        [] { Pause(); });
    FProgram.reset();
}

void TWalkSession::KillProgram()
{
    if (!FProgram)
        return;
    // SIGKILL cannot be caught, so the program gets no chance to save: the profile stays as a
    // crash would leave it. Waiting for the end before the object goes makes sure that nothing
    // writes to the profile when the next start follows.
    FProgram->Kill(SIGKILL);
    FProgram->Wait();
    FProgram.reset();
}

std::string TWalkSession::ProgramOutput() { return Peers::ReadFile(FFolder + "/output.log"); }

TServerState TWalkSession::Server()
{
    // Valid stays false on the early returns, so a failed look differs from a server without mail.
    // Conditions on the folders mean something just when it is true.
    TServerState state;
    std::string output;
    if (!Script().Ask({ "imap", std::to_string(FImap->ImapsPort()), TWalkDovecot::User, FImap->Password(), FImap->CertFile() },
            output))
        return state;
    // Parsing without exceptions turns a broken answer into a discarded value instead of ending
    // the test. An answer that parses must hold both "folders" and "special".
    const nlohmann::json json = nlohmann::json::parse(output, nullptr, false);
    if (json.is_discarded())
        return state;
    for (const auto& [name, messages] : json["folders"].items())
        for (const auto& item : messages) {
            TServerMessage message;
            message.Uid = item["uid"].get<int64_t>();
            message.Subject = item["subject"].get<std::string>();
            message.MessageId = item["message_id"].get<std::string>();
            message.Flags = item["flags"].get<std::vector<std::string>>();
            state.Folders[name].push_back(message);
        }
    for (const auto& [name, flags] : json["special"].items()) {
        state.Special[name] = flags.get<std::vector<std::string>>();
        // The loop above adds a folder with its first message, so an empty one is missing so far.
        // The access creates it with an empty list and leaves a folder that has messages as it is.
        state.Folders[name];
    }
    state.Valid = true;
    return state;
}

std::vector<TReceived> TWalkSession::Received()
{
    std::vector<TReceived> mails;
    // Mail is numbered from 0001 without gaps. The loop stops at the first number that lacks one
    // of its two files: with 0001 and 0002 complete and of 0003 just the .eml, two mails are
    // returned.
    for (int n = 1;; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", n);
        const std::string base = FSmtpOut + "/" + name;
        if (!fs::exists(base + ".eml") || !fs::exists(base + ".json"))
            break;
        TReceived mail;
        mail.File = base + ".eml";
        mail.Raw = Peers::ReadFile(mail.File);
        mail.Envelope = nlohmann::json::parse(Peers::ReadFile(base + ".json"), nullptr, false);
        std::string output;
        // The result is not checked. When the script fails the output stays empty, the parse below
        // gives a discarded value, and Header returns empty texts for this mail.
        Script().Ask({ "mime", mail.File }, output);
        mail.Mime = nlohmann::json::parse(output, nullptr, false);
        mails.push_back(std::move(mail));
    }
    return mails;
}

bool TWalkSession::WaitServer(const char* AWhat, const std::function<bool(const TServerState&)>& ACondition, TServerState* ALast,
    const std::function<void()>& ABetween)
{
    TServerState last;
    const bool held = ::Velmora::TestWait::WaitUntil(AWhat, [&] {
        // The condition sees valid states alone, so it need not deal with a failed look. The last
        // state goes to ALast even when time runs out, and a test can then show through Describe
        // what the server held instead.
        last = Server();
        return last.Valid && ACondition(last);
    }, [&] {
        if (ABetween)
            ABetween();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    });
    if (ALast)
        *ALast = last;
    return held;
}

// Counts all mail since the walk began, not since the call: to wait for one more, pass the earlier
// number plus one. Marks lie in the same folder and are left out by their ending.
bool TWalkSession::WaitReceived(const char* AWhat, size_t ACount)
{
    return ::Velmora::TestWait::WaitUntil(AWhat, [&] {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(FSmtpOut))
            count += entry.path().extension() == ".eml";
        return count >= ACount;
    }, [] { Pause(); });
}

// A mark is an empty file beside the received mail, through which the walk and the SMTP sink can
// signal each other. Removing one that is not there is no error.
void TWalkSession::ClearSmtpMark(const std::string& AName)
{
    std::error_code ignored;
    fs::remove(FSmtpOut + "/" + AName, ignored);
}

void TWalkSession::SetSmtpMark(const std::string& AName) { Peers::WriteFile(FSmtpOut + "/" + AName, ""); }

// Looks for the file's existence alone, so a mark left from an earlier step ends the wait at once;
// clear it before the action that should set it.
bool TWalkSession::WaitSmtpMark(const char* AWhat, const std::string& AName)
{
    return ::Velmora::TestWait::WaitUntil(AWhat, [&] { return fs::exists(FSmtpOut + "/" + AName); }, [] { Pause(); });
}

// ANamePart is taken literally and may stand anywhere in the title. Of several matching windows
// the first found is returned. When time runs out the window's id is empty, which is how the
// caller sees the failure. ABetween runs between looks, for example to repeat a click.
TWindow TWalkSession::WaitWindow(const std::string& ANamePart, const char* AWhat, const std::function<void()>& ABetween)
{
    TWindow window;
    ::Velmora::TestWait::WaitUntil(AWhat, [&] {
        const std::string found = Trim(Run("xdotool search --onlyvisible --name " + Quote(NamePattern(ANamePart))));
        window.Id = found.substr(0, found.find('\n'));
        return !window.Id.empty();
    }, [&] {
        if (ABetween)
            ABetween();
        Pause();
    });
    return window;
}

TWindow TWalkSession::WaitActiveOther(const TWindow& AOther, const char* AWhat, const std::function<void()>& AMeanwhile)
{
    TWindow window;
    ::Velmora::TestWait::WaitUntil(AWhat, [&] {
        const std::string active = Trim(Run("xdotool getactivewindow"));
        // A window can be named as active while it is not yet, or no longer, on the screen, so it
        // must also be viewable. The one the caller came from does not count: the wait is for a
        // dialog or second window opened over it.
        if (active.empty() || active == AOther.Id || Run("xwininfo -id " + active).find("IsViewable") == std::string::npos)
            return false;
        window.Id = active;
        return true;
    }, [&] {
        Pause();
        if (AMeanwhile)
            AMeanwhile();
    });
    return window;
}

// xwininfo prints nothing useful for a window that was destroyed, so hidden and destroyed windows
// both give false; WaitWindowGone relies on this.
bool TWalkSession::WindowViewable(const TWindow& AWindow)
{
    return Run("xwininfo -id " + AWindow.Id).find("IsViewable") != std::string::npos;
}

bool TWalkSession::WaitWindowGone(const TWindow& AWindow, const char* AWhat)
{
    return ::Velmora::TestWait::WaitUntil(AWhat, [&] { return !WindowViewable(AWindow); }, [] { Pause(); });
}

std::vector<std::string> TWalkSession::WindowNames()
{
    std::vector<std::string> names;
    // The pattern "." fits every window with a name, and "%@" applies the next command to all
    // windows found, which gives one name a line.
    std::istringstream in(Run("xdotool search --onlyvisible --name . getwindowname %@"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            names.push_back(line);
    return names;
}

size_t TWalkSession::MappedWindows()
{
    // Not trimmed: each id ends in a line break, so the number of line breaks is the number of
    // windows, and 0 when nothing was found.
    const std::string found = Run("xdotool search --onlyvisible --class velmora");
    return static_cast<size_t>(std::count(found.begin(), found.end(), '\n'));
}

void TWalkSession::Activate(const TWindow& AWindow)
{
    // Asked again until the manager made it the active one: a request can go unanswered
    // while the program is busy, and "--sync" would wait for it without end.
    Run("xdotool windowactivate " + AWindow.Id);
    ::Velmora::TestWait::WaitUntil("the window to be the active one", [&] {
        return Trim(Run("xdotool getactivewindow")) == AWindow.Id;
    }, [&, looks = 0]() mutable {
        Pause();
        // With 100 ms between looks, every tenth look repeats the request about once a second.
        // Repeating it at each look would pile up requests in a busy program.
        if (++looks % 10 == 0)
            Run("xdotool windowactivate " + AWindow.Id);
    });
}

// The keys go to the window that has the focus, so Activate comes first. AKeys is left unquoted so
// that the shell splits it: "ctrl+a Delete" is two strokes, one after the other.
void TWalkSession::Keys(const std::string& AKeys) { Run("xdotool key --clearmodifiers --delay 40 " + AKeys); }

// Quoting keeps the shell from reading the text, and "--" keeps xdotool from taking a text such as
// "-5" for an option.
void TWalkSession::Type(const std::string& AText) { Run("xdotool type --clearmodifiers --delay 25 -- " + Quote(AText)); }

// The position counts from the window's upper left corner. With ACount 2 the clicks follow each
// other after 80 ms, close enough to pass for a double click.
void TWalkSession::Click(const TWindow& AWindow, int AX, int AY, int AButton, int ACount)
{
    Run("xdotool mousemove --window " + AWindow.Id + " " + std::to_string(AX) + " " + std::to_string(AY) + " click --repeat "
        + std::to_string(ACount) + " --delay 80 " + std::to_string(AButton));
}

// Press, eight moves, release, all relative to the window. Each move multiplies before it divides,
// so the last one ends exactly on the target: from 100 to 109 the first step goes to 101 and the
// eighth to 109, while dividing first would end at 108.
void TWalkSession::Drag(const TWindow& AWindow, int AFromX, int AFromY, int AToX, int AToY)
{
    const std::string window = " --window " + AWindow.Id + " ";
    Run("xdotool mousemove" + window + std::to_string(AFromX) + " " + std::to_string(AFromY) + " mousedown 1");
    // In steps, so that the drag starts and the target sees the pointer enter.
    for (int step = 1; step <= 8; ++step)
        Run("xdotool mousemove" + window + std::to_string(AFromX + (AToX - AFromX) * step / 8) + " "
            + std::to_string(AFromY + (AToY - AFromY) * step / 8));
    Run("xdotool mouseup 1");
}

// The area is in screen coordinates, not in the window's. One plain colour has a deviation of 0,
// while text or lines raise it; the limit of 0.02, on a scale where full brightness is 1, lets
// slight shading pass as empty. A failed import gives no number, which reads as 0 and so as no
// content.
bool TWalkSession::RegionHasContent(int AX, int AY, int AWidth, int AHeight)
{
    const std::string geometry = std::to_string(AWidth) + "x" + std::to_string(AHeight) + "+" + std::to_string(AX) + "+"
        + std::to_string(AY);
    const std::string deviation = Run("import -window root -crop " + geometry + " +repage -format '%[fx:standard_deviation]' info:");
    return std::atof(deviation.c_str()) > 0.02;
}

// ImageMagick computes this value from the pixels, so equal digests mean an unchanged area and a
// different one means that something was redrawn differently. A failed import gives an empty text.
std::string TWalkSession::RegionDigest(int AX, int AY, int AWidth, int AHeight)
{
    const std::string geometry = std::to_string(AWidth) + "x" + std::to_string(AHeight) + "+" + std::to_string(AX) + "+"
        + std::to_string(AY);
    return Trim(Run("import -window root -crop " + geometry + " +repage -format '%#' info:"));
}

std::vector<uint32_t> TWalkSession::PixelRow(int AX, int AY, int AWidth)
{
    const std::string raw = Run("import -window root -crop " + std::to_string(AWidth) + "x1+" + std::to_string(AX) + "+"
        + std::to_string(AY) + " +repage -depth 8 rgb:-");
    std::vector<uint32_t> colours;
    // Three bytes are expected for each pixel, so a width of 200 needs 600. A failed import or a
    // row that runs past the screen's edge gives fewer, and the empty result keeps shifted or
    // missing pixels from being compared.
    if (raw.size() != static_cast<size_t>(AWidth) * 3)
        return colours;
    // Bytes FF 80 00 become 0xFF8000. The step through unsigned char matters where char is signed:
    // 0x80 would otherwise widen to a negative number and overwrite the higher colours.
    for (size_t i = 0; i + 2 < raw.size(); i += 3)
        colours.push_back(static_cast<uint32_t>(static_cast<unsigned char>(raw[i])) << 16
            | static_cast<uint32_t>(static_cast<unsigned char>(raw[i + 1])) << 8 | static_cast<unsigned char>(raw[i + 2]));
    return colours;
}

bool TWalkSession::WaitRegionContent(int AX, int AY, int AWidth, int AHeight, const char* AWhat)
{
    return ::Velmora::TestWait::WaitUntil(AWhat, [&] { return RegionHasContent(AX, AY, AWidth, AHeight); }, [] { Pause(); });
}

// Takes the whole screen, so menus and dialogs outside the main window are in the picture. The
// counter in front, "01-" for the first, keeps the files in the order of the walk; AName becomes
// part of the file name and must not contain a slash.
std::string TWalkSession::Screenshot(const std::string& AName)
{
    char number[8];
    std::snprintf(number, sizeof number, "%02d-", ++FShots);
    const std::string file = FOutput + "/" + number + AName + ".png";
    Run("import -window root " + Quote(file));
    return file;
}

// --- the mail of the first day

std::vector<std::string> SeedMessages()
{
    std::vector<std::string> messages;
    // Saved oldest first: the server's order of arrival is the order of the dates, so the
    // list shows the same order while the first run fetches and after it.
    auto add = [&](const std::string& AId, const std::string& AFrom, const std::string& ASubject, const std::string& ADate,
                   const std::string& AHeadersAndBody) {
        // AHeadersAndBody continues the header, so it starts with the remaining header lines and
        // must itself contain the blank line before the body. The id gets its domain here, which
        // is why a reply has to name its original with "@example.test".
        messages.push_back("From: " + AFrom + "\nTo: Wanda Walker <walker@localhost.test>\nSubject: " + ASubject + "\nDate: "
            + ADate + "\nMessage-ID: <" + AId + "@example.test>\nMIME-Version: 1.0\n" + AHeadersAndBody);
    };
    // Twenty-one plain messages from 1 to 21 November, for orders 4701 to 4721. All are older than
    // the December mail below, so they fill the list beneath it. The day is padded to two digits;
    // the weekday is left out, as the date format allows.
    for (int i = 1; i <= 21; ++i) {
        char day[8];
        std::snprintf(day, sizeof day, "%02d", i);
        add("lieferung-" + std::to_string(i), "Lager <lager@example.test>", "Lieferverzug Auftrag " + std::to_string(4700 + i),
            std::string(day) + " Nov 2026 06:00:00 +0100",
            "Content-Type: text/plain; charset=utf-8\n\nDer Lieferverzug betrifft Auftrag " + std::to_string(4700 + i) + ".\n");
    }
    add("protokoll-1", "Kim Schneider <kim@example.test>", "Protokoll vom Dienstag", "Tue, 15 Dec 2026 18:10:00 +0100",
        "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\nHallo,\n\nanbei das Protokoll der "
        "Sitzung vom Dienstag.\n\nViele Grüße\nKim\n");
    // HTML without a text part, with sender and subject as encoded words that must be decoded for
    // display. The picture is linked and not enclosed, so showing it would take a request to its
    // address.
    add("newsletter-1", "=?utf-8?q?G=C3=A4rtnerei_S=C3=BC=C3=9Fholz?= <news@gaertnerei.example>",
        "=?utf-8?q?Neuheiten_im_Dezember?=", "Wed, 16 Dec 2026 09:45:00 +0100",
        "Content-Type: text/html; charset=utf-8\n\n<html><body><h2>Winterkollektion</h2><p>Christrosen und "
        "Amaryllis sind eingetroffen.</p><img src=\"http://127.0.0.1:9/banner.png\" width=\"480\" height=\"120\" "
        "alt=\"Banner\"></body></html>\n");
    // The same sentence as text and as HTML; the bold word exists in the HTML part alone and tells
    // which part is shown.
    add("alternative-1", "Jörg Weißenborn <joerg@example.test>", "Grundriss Obergeschoss", "Thu, 17 Dec 2026 07:30:00 +0100",
        "Content-Type: multipart/alternative; boundary=\"alt\"\n\n--alt\nContent-Type: text/plain; charset=utf-8\n\nDie Wand "
        "zwischen Küche und Essbereich ist verschoben.\n--alt\nContent-Type: text/html; charset=utf-8\n\n<p>Die Wand zwischen "
        "<b>Küche</b> und Essbereich ist verschoben.</p>\n--alt--\n");
    // A text with one attached file. It arrives between the message above and the reply to it
    // below, so the two parts of that conversation are not neighbours in the list.
    add("anlage-1", "Buchhaltung <buchhaltung@example.test>", "Rechnung 2026-117", "Fri, 18 Dec 2026 11:00:00 +0100",
        "Content-Type: multipart/mixed; boundary=\"mix\"\n\n--mix\nContent-Type: text/plain; charset=utf-8\n\nIm Anhang die "
        "Rechnung.\n--mix\nContent-Type: application/pdf; name=\"Rechnung-117.pdf\"\nContent-Disposition: attachment; "
        "filename=\"Rechnung-117.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERi0xLjQKJcOkw7zDtsOfCjEgMCBvYmoKPDwvVHlwZS9DYXRhbG9nPj4KZW5kb2JqCnRyYWlsZXIKPDwvUm9vdCAxIDAgUj4+CiUlRU9GCg==\n--mix--\n");
    // Both reply headers name the id of the "Grundriss" message, which lets the two be joined by
    // reference and not just by their similar subjects. It is the newest message and carries a
    // second recipient in Cc.
    add("thread-2", "Jörg Weißenborn <joerg@example.test>", "Re: Grundriss Obergeschoss", "Sat, 19 Dec 2026 08:15:00 +0100",
        "In-Reply-To: <alternative-1@example.test>\nReferences: <alternative-1@example.test>\nCc: Kim Schneider "
        "<kim@example.test>\nContent-Type: text/plain; charset=utf-8\n\nUnd die Treppe bleibt, wo sie ist.\n");
    return messages;
}

}
