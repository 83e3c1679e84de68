#include "DovecotPeer.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Infrastructure::Testing {

namespace {

std::string ReplaceAll(std::string AText, const std::string& AFrom, const std::string& ATo)
{
    for (size_t at = AText.find(AFrom); at != std::string::npos; at = AText.find(AFrom, at + ATo.size()))
        AText.replace(at, AFrom.size(), ATo);
    return AText;
}

}

namespace {

// The RSA key of the self-signed certificate takes a noticeable part of a peer's start; the
// instances of one test program share one key and certificate, made on first use. Each test
// still trusts its server explicitly, so sharing the key changes no test's outcome.
bool CopyTestCertificate(const std::string& APeers, const std::string& AFolder, std::string* AOutput)
{
    static std::mutex lock;
    static std::unique_ptr<TTempFolder> shared;
    std::lock_guard<std::mutex> guard(lock);
    // Made again when it is gone (a forked child that exits normally removes it).
    std::error_code missing;
    if (!shared || !std::filesystem::exists(shared->File("tls") + "/cert.pem", missing)) {
        auto made = std::make_unique<TTempFolder>();
        if (RunProgram({APeers + "/make-test-certificate.sh", made->File("tls")}, AOutput) != 0)
            return false;
        shared = std::move(made);
    }
    std::filesystem::create_directories(AFolder);
    for (const char* name : {"key.pem", "cert.pem"})
        std::filesystem::copy_file(shared->File("tls") + "/" + name, AFolder + "/" + name,
            std::filesystem::copy_options::overwrite_existing);
    chmod((AFolder + "/key.pem").c_str(), 0600);
    return true;
}

}

TDovecotPeer::TDovecotPeer(const std::string& AImapCapability, const std::string& AMailboxes)
    : FFolder(std::make_unique<TTempFolder>())
{
    if (!ProgramExists("dovecot") || !ProgramExists("doveadm") || !ProgramExists("openssl")) {
        FProblem = "dovecot, doveadm or openssl is not installed (scripts/install-deps.sh)";
        return;
    }
    const std::string base = FFolder->Path();
    const std::string peers = std::string(VELMORA_TEST_DATA_DIR) + "/peers/dovecot";
    // Mail processes run as nobody: the folder must be reachable, the mail folder theirs.
    chmod(base.c_str(), 0755);
    for (const char* sub : {"run", "state", "log", "mail", "tls"})
        std::filesystem::create_directories(base + "/" + sub);
    if (chown((base + "/mail").c_str(), 65534, 65534) != 0) {
        FProblem = "cannot hand the mail folder to nobody (the test needs root, as Dovecot does)";
        return;
    }
    std::string output;
    if (!CopyTestCertificate(peers, base + "/tls", &output)) {
        FProblem = "openssl failed: " + output;
        return;
    }
    std::filesystem::copy_file(base + "/tls/cert.pem", base + "/tls/cacert.pem");
    WriteFile(base + "/users", std::string(User) + ":{PLAIN}" + Password + "::::\n");
    WriteFile(base + "/tokens", std::string(User) + ":{PLAIN}" + Token + "::::\n");

    FImapPort = FreeLoopbackPort();
    do
        FImapsPort = FreeLoopbackPort();
    while (FImapsPort == FImapPort);
    std::string config = ReadFile(peers + "/dovecot.conf.in");
    config = ReplaceAll(config, "@BASE@", base);
    config = ReplaceAll(config, "@INSTANCE@", "velmora-test-" + std::to_string(getpid()) + "-" + std::to_string(FImapPort));
    config = ReplaceAll(config, "@IMAP_PORT@", std::to_string(FImapPort));
    config = ReplaceAll(config, "@IMAPS_PORT@", std::to_string(FImapsPort));
    config = ReplaceAll(config, "@MAILBOXES@", AMailboxes);
    config = ReplaceAll(config, "@IMAP_CAPABILITY@", AImapCapability.empty() ? "" : "  imap_capability = " + AImapCapability);
    FConfig = base + "/dovecot.conf";
    WriteFile(FConfig, config);
    if (RunProgram({"dovecot", "-c", FConfig, "-n"}, &output) != 0) {
        FProblem = "configuration refused: " + output;
        return;
    }
    FProcess = std::make_unique<TPeerProcess>(
        std::vector<std::string> {"dovecot", "-F", "-c", FConfig}, base + "/log/master.log", true);
    if (!FProcess->WaitForPort(FImapPort) || !FProcess->WaitForPort(FImapsPort))
        FProblem = "Dovecot did not start: " + Log();
}

TDovecotPeer::~TDovecotPeer()
{
    // An orderly stop costs a second or more: the master signals its log process and sleeps
    // a full second for it, and at times waits several more for its other processes.
    // Nothing reads the instance's folder after this, so the whole process group is killed.
    if (FProcess)
        FProcess->KillGroup();
}

void TDovecotPeer::AddUser(const std::string& AUser, const std::string& APassword)
{
    const std::string users = FFolder->File("users");
    WriteFile(users, ReadFile(users) + AUser + ":{PLAIN}" + APassword + "::::\n");
}

int TDovecotPeer::Doveadm(const std::vector<std::string>& AArguments, std::string* AOutput, const std::string& AInput)
{
    std::vector<std::string> arguments = {"doveadm", "-c", FConfig};
    arguments.insert(arguments.end(), AArguments.begin(), AArguments.end());
    return RunProgram(arguments, AOutput, AInput);
}

int TDovecotPeer::SaveAll(const std::string& AUser, const std::string& AMailbox,
    const std::vector<std::string>& AMessages, std::string* AOutput)
{
    // The separator line carries the time of the import, as "save" stamps its messages.
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &utc);
    std::string mbox;
    for (const std::string& message : AMessages) {
        if (message.rfind("From ", 0) == 0 || message.find("\nFrom ") != std::string::npos) {
            if (AOutput)
                *AOutput = "a message holds a line that starts with \"From \"";
            return -1;
        }
        mbox += std::string("From velmora@example.test ") + stamp + "\n" + message;
        if (!message.empty() && message.back() != '\n')
            mbox += "\n";
        mbox += "\n";
    }
    const std::string folder = FFolder->File("import-" + std::to_string(++FImports));
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0755);
    // The source mailbox has the destination's name, so that it lands in the mailbox itself
    // (an import under a parent would make "parent/INBOX").
    const std::string inbox = folder + "/inbox";
    const std::string file = AMailbox == "INBOX" ? inbox : folder + "/" + AMailbox;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteFile(inbox, "");
    WriteFile(file, mbox);
    // The mbox driver locks and indexes its source, so the mail user must own the folder.
    if (chown(folder.c_str(), 65534, 65534) != 0)
        return -1;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (chown(entry.path().c_str(), 65534, 65534) != 0)
            return -1;
    const int status = Doveadm({"import", "-u", AUser, "mbox:" + folder + ":INBOX=" + inbox, "", "mailbox", AMailbox}, AOutput);
    std::filesystem::remove_all(folder);
    return status;
}

std::string TDovecotPeer::Log() const
{
    std::string log;
    for (const char* name : {"/log/master.log", "/log/dovecot.log"}) {
        std::error_code error;
        if (std::filesystem::exists(FFolder->Path() + name, error))
            log += ReadFile(FFolder->Path() + name);
    }
    return log;
}

}
