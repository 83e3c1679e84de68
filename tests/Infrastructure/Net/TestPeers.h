#pragma once

// Helpers of the protocol tests: temporary folders, a test PKI made with OpenSSL at run
// time, free loopback ports and peer processes started and stopped by PID.

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Infrastructure::Testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& AName) const { return FPath + "/" + AName; }

private:
    std::string FPath;
};

void WriteFile(const std::string& APath, const std::string& AContent);
std::string ReadFile(const std::string& APath);

// True when a program of that name is on the PATH (or an absolute path exists).
bool ProgramExists(const std::string& AProgram);
// Runs a program with an argument vector, waits, and returns its exit status; its
// standard output and error go to AOutput when given.
int RunProgram(const std::vector<std::string>& AArguments, std::string* AOutput = nullptr, const std::string& AInput = {});

// A free port on 127.0.0.1 that no other test process on this machine is given until this
// process ends.
uint16_t FreeLoopbackPort();

// A process started with an argument vector, stopped by its PID (SIGTERM) with the object.
class TPeerProcess {
public:
    // With AOwnGroup the process leads a process group of its own, which holds the processes
    // it forks, for KillGroup.
    TPeerProcess(const std::vector<std::string>& AArguments, const std::string& ALogFile, bool AOwnGroup = false);
    ~TPeerProcess();
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;
    // Waits until 127.0.0.1:APort accepts connections; false when the process ended or
    // did not listen within a generous limit.
    bool WaitForPort(uint16_t APort);
    void Stop();
    // Ends the process and every process of its group at once (SIGKILL) and reaps it: for a
    // server whose orderly shutdown waits on timers of its own, when nothing of its state is
    // read afterwards. Only for a process started with AOwnGroup.
    void KillGroup();
    int Pid() const { return FPid; }

private:
    int FPid = -1;
    bool FOwnGroup = false;
};

// A key and certificate, as PEM files.
struct TTestIdentity {
    std::string KeyFile;
    std::string CertFile;
    std::string P12File;   // only for identities made with a PKCS#12 password
};

struct TCertificateRequest {
    std::string CommonName;
    std::string Email;                  // subject emailAddress and SAN email
    std::vector<std::string> DnsNames;  // SAN DNS
    std::vector<std::string> IpAddresses;
    int NotBeforeDays = -1;             // relative to now
    int NotAfterDays = 365;
    bool IsServer = true;               // serverAuth, else emailProtection
    std::string P12Password;            // writes a PKCS#12 with key, certificate and CA
};

// A test certification authority that issues certificates into AFolder.
class TTestPki {
public:
    explicit TTestPki(const std::string& AFolder);
    ~TTestPki();
    const std::string& CaFile() const { return FCaFile; }
    TTestIdentity Issue(const std::string& AName, const TCertificateRequest& ARequest);
    // A second, unrelated authority's certificate (not trusted by anyone).
    TTestIdentity IssueFromUntrustedCa(const std::string& AName, const TCertificateRequest& ARequest);

private:
    struct TState;
    TState* FState;
    std::string FFolder;
    std::string FCaFile;
};

}
