/*
 * Gives the protocol tests their surroundings: scratch folders, child processes, loopback ports
 * and a small PKI with one trusted and one untrusted authority. A test usually takes a port from
 * FreeLoopbackPort, passes it to a TPeerProcess as an argument and calls WaitForPort before it
 * connects. FPid carries the state of a peer: positive while there is a child to signal and reap,
 * -1 once it has been reaped. Test programs run in parallel, so ports and pooled RSA keys are
 * shared out between processes with flock on files, which the kernel releases when a process ends.
 */
#include "TestPeers.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "TestDeadline.h"

extern char** environ;

namespace Velmora::Infrastructure::Testing {

TTempFolder::TTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-net-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
    // result is read back from the same string.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TTempFolder::~TTempFolder()
{
    // With an error_code remove_all reports failures instead of throwing, which matters in a
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(FPath, error);
}

void WriteFile(const std::string& APath, const std::string& AContent)
{
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    out << AContent;
}

// A file that cannot be opened gives an empty string, so callers cannot tell a missing file from
// an empty one.
std::string ReadFile(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ProgramExists(const std::string& AProgram)
{
    // As in a shell, a name with a slash is taken as a path and PATH is not searched.
    if (AProgram.find('/') != std::string::npos)
        return access(AProgram.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + AProgram).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Input and output go through files rather than pipes, so a program that writes a lot cannot block
// on a full pipe while the parent waits for it. AArguments needs at least the program name.
int RunProgram(const std::vector<std::string>& AArguments, std::string* AOutput, const std::string& AInput)
{
    TTempFolder scratch;
    std::string outFile = scratch.File("out"), inFile = scratch.File("in");
    WriteFile(inFile, AInput);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Actions run in the order they were added, so stderr is joined to stdout only after stdout
    // has become the file. The other way round it would keep the parent's stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : AArguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the program cannot be started, the result is 127, as in a shell, and AOutput keeps its
    // old content.
    if (rc != 0)
        return 127;
    int status = 0;
    waitpid(pid, &status, 0);
    if (AOutput)
        *AOutput = ReadFile(outFile);
    // An end by signal gives plain 128, without the signal's number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

namespace {

// The probe socket is closed again before returning, so the peer can bind the port itself.
// SO_REUSEADDR is not set, so a port that still has old connections winding down counts as taken.
bool LoopbackPortBindable(uint16_t APort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(APort);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// Port 0 in the zeroed address lets the system choose, and getsockname reads back the choice.
// Nothing reserves the port after close, which is why FreeLoopbackPort uses this only as a
// fallback.
uint16_t AnyFreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}

// CTest runs the shards of several test programs at once. A port that was merely free a
// moment ago could go to another program's peer, or to an outgoing connection, before the
// peer started here binds it, and a client would then talk to the wrong server (seen as a
// TLS client meeting a plain HTTP server). So the ports come from below the range the
// system hands to outgoing connections, and each is held by a lock file for the life of
// the process that took it.
uint16_t FreeLoopbackPort()
{
    // Guards the static counter below against threads of this process; other processes are kept
    // apart by the lock files.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    int systemLow = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range)
        range >> systemLow;
    constexpr int First = 10000;
    // With the usual lower limit of 32768 the span is 22768, so ports 10000 to 32767 are used. If
    // the system's range began at 10500, only 500 would remain and the fallback would take over.
    const int span = std::min(systemLow, 32768) - First;
    if (span < 1000)
        return AnyFreeLoopbackPort();
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora-test-ports";
    std::filesystem::create_directories(folder, ignored);
    // Opened to all users, since programs run under different accounts have to create lock files
    // in the same folder.
    std::filesystem::permissions(folder, std::filesystem::perms::all, ignored);
    // Processes start at different places, so that they seldom probe the same ports.
    static unsigned next = static_cast<unsigned>(getpid()) * 7919u;
    for (int tries = 0; tries < span; ++tries) {
        // The counter goes on from the last port tried, so a later call does not probe the same
        // ones first. It is unsigned, so it may wrap around without harm.
        const auto port = static_cast<uint16_t>(First + next++ % static_cast<unsigned>(span));
        const std::string path = (folder / std::to_string(port)).string();
        // O_CLOEXEC keeps the descriptor out of the peers started later. An inherited copy would
        // share the lock and hold the port beyond the life of this process.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        // The lock comes first, so only its holder probes the port. flock belongs to the open
        // file, not to the process, so a second open of the same path here is refused too and one
        // process does not get a port twice.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !LoopbackPortBindable(port)) {
            // Closing drops the lock if it was obtained. The file stays behind, but only the lock
            // marks a port as taken.
            close(fd);
            continue;
        }
        return port; // the descriptor stays open: it holds the port until the process ends
    }
    return AnyFreeLoopbackPort();
}

TPeerProcess::TPeerProcess(const std::vector<std::string>& AArguments, const std::string& ALogFile, bool AOwnGroup)
    : FOwnGroup(AOwnGroup)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND keeps what an earlier peer wrote when the same log file is used again.
    posix_spawn_file_actions_addopen(&actions, 1, ALogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (AOwnGroup) {
        // A group id of 0 makes the child the leader of a new group whose id equals its own PID;
        // KillGroup depends on that.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    std::vector<char*> argv;
    for (const std::string& a : AArguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A failed start is not reported here. FPid is simply not set, and WaitForPort then returns
    // false.
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0)
        FPid = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

TPeerProcess::~TPeerProcess()
{
    Stop();
}

// Tries to connect every 50 ms until the peer accepts, exits or the deadline passes. The
// successful probe is a real connection that closes without data, so a peer has to put up with
// one.
bool TPeerProcess::WaitForPort(uint16_t APort)
{
    const auto deadline = std::chrono::steady_clock::now() + Velmora::TestWait::WaitDeadline();
    while (FPid > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Without this check a peer that dies at startup would cost the whole deadline. The call
        // also reaps it, so FPid must become -1: the PID may be given to another process, which
        // Stop would then signal.
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            return false;
        }
        // A new socket for each attempt, because the state of a socket after a failed connect is
        // not portable.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(APort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (FPid > 0)
        std::fprintf(stderr, "test wait: gave up after %d s waiting for the peer on port %u\n", Velmora::TestWait::WaitDeadlineSeconds(),
            static_cast<unsigned>(APort));
    return false;
}

// Asks with SIGTERM, then looks 100 times at 20 ms intervals, so the peer has about two seconds to
// finish before SIGKILL. Calling it again does nothing, which lets the destructor follow an
// explicit Stop.
void TPeerProcess::Stop()
{
    if (FPid <= 0)
        return;
    kill(FPid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(FPid, SIGKILL);
    waitpid(FPid, &status, 0);
    FPid = -1;
}

void TPeerProcess::KillGroup()
{
    if (FPid <= 0)
        return;
    // Without a group of its own the child stays in the group it inherited, and -FPid would not
    // name it.
    if (!FOwnGroup) {
        Stop();
        return;
    }
    // The group's id is the leader's PID, which stays taken until the leader is reaped.
    kill(-FPid, SIGKILL);
    // Reaps the leader alone; the other members of the group are not children of this process.
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
}

// ---- Test PKI

namespace {

// A 2048-bit RSA key costs 0.1-0.5 s of CPU to generate, and every TLS test program
// makes several (two authorities and a key per identity). Test programs therefore draw
// their keys from a pool in the build tree: the n-th key a process asks for is the
// pool's n-th file, generated once by whichever process needs it first. Within one
// process every key is still distinct; past the pool's end keys are generated fresh.
constexpr unsigned KeyPoolSize = 24;

// An empty result switches the pool off, and NewRsaKey then generates each key.
std::string KeyPoolFolder()
{
#ifdef VELMORA_BIN_DIR
    return std::string(VELMORA_BIN_DIR) + "/../test-fixtures/rsa-key-pool";
#else
    return {};
#endif
}

EVP_PKEY* ReadPrivateKey(const std::string& APath)
{
    FILE* f = std::fopen(APath.c_str(), "r");
    if (!f)
        return nullptr;
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return key;
}

// The caller owns the returned key. Null means that the lock file could not be opened, or that
// generation failed, and NewRsaKey then makes a key itself.
EVP_PKEY* PooledRsaKey(const std::string& AFolder, unsigned AIndex)
{
    const std::string path = AFolder + "/key-" + std::to_string(AIndex) + ".pem";
    // Reading without the lock works because a key file appears under its final name by rename,
    // complete or not at all.
    if (EVP_PKEY* key = ReadPrivateKey(path))
        return key;
    std::error_code ignored;
    std::filesystem::create_directories(AFolder, ignored);
    // Parallel test processes: one generates, the others wait for the lock and read.
    const int lock = ::open((AFolder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return nullptr;
    ::flock(lock, LOCK_EX);
    // Looks again under the lock, since another process may have written the key while this one
    // was waiting.
    EVP_PKEY* key = ReadPrivateKey(path);
    if (!key) {
        key = EVP_RSA_gen(2048);
        // The same temporary name serves all processes, as only the holder of the lock writes to
        // it.
        const std::string temporary = path + ".tmp";
        if (FILE* f = std::fopen(temporary.c_str(), "w")) {
            const bool written = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
            // Renamed only if both the write and the close succeeded, so a full disk leaves no
            // broken key in the pool. The key in memory is returned either way.
            if (std::fclose(f) == 0 && written)
                std::filesystem::rename(temporary, path, ignored);
        }
    }
    ::close(lock);
    return key;
}

EVP_PKEY* NewRsaKey()
{
    static std::atomic<unsigned> next {0};
    // The atomic increment gives each call its own index, even across threads, so two calls in a
    // process do not share a pool file.
    const unsigned index = next++;
    const std::string folder = KeyPoolFolder();
    if (index < KeyPoolSize && !folder.empty())
        if (EVP_PKEY* key = PooledRsaKey(folder, index))
            return key;
    return EVP_RSA_gen(2048);
}

// "hash" for the key identifier is computed from the public key of ACert, so the key has to be set
// before. X509_add_ext stores a copy, hence the free afterwards.
void AddExtension(X509* ACert, X509* AIssuer, int ANid, const std::string& AValue)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, AIssuer, ACert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, ANid, AValue.c_str());
    if (!extension)
        throw std::runtime_error("extension " + AValue);
    X509_add_ext(ACert, extension, -1);
    X509_EXTENSION_free(extension);
}

// Without AIssuer the certificate names itself as issuer, and without AIssuerKey it is signed with
// its own key; the two authorities are made that way. The caller frees the result.
X509* MakeCertificate(EVP_PKEY* AKey, X509* AIssuer, EVP_PKEY* AIssuerKey, const TCertificateRequest& ARequest, bool AIsCa, long ASerial)
{
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ASerial);
    // Both limits are day offsets from now: -1 sets the start 86400 seconds back, and a negative
    // NotAfterDays gives an expired certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(ARequest.NotBeforeDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(ARequest.NotAfterDays) * 86400);
    X509_set_pubkey(cert, AKey);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(ARequest.CommonName.c_str()), -1, -1, 0);
    if (!ARequest.Email.empty())
        X509_NAME_add_entry_by_txt(name, "emailAddress", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ARequest.Email.c_str()), -1, -1, 0);
    X509* issuer = AIssuer ? AIssuer : cert;
    // Has to follow the subject entries, because a self-signed certificate copies its own subject
    // here.
    X509_set_issuer_name(cert, X509_get_subject_name(issuer));
    if (AIsCa) {
        AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, issuer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert, issuer, NID_key_usage, ARequest.IsServer ? "critical,digitalSignature,keyEncipherment" : "critical,digitalSignature,keyEncipherment,nonRepudiation");
        AddExtension(cert, issuer, NID_ext_key_usage, ARequest.IsServer ? "serverAuth" : "emailProtection");
        std::string san;
        for (const std::string& dns : ARequest.DnsNames)
            san += (san.empty() ? "" : ",") + std::string("DNS:") + dns;
        for (const std::string& ip : ARequest.IpAddresses)
            san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
        if (!ARequest.Email.empty())
            san += (san.empty() ? "" : ",") + std::string("email:") + ARequest.Email;
        if (!san.empty())
            AddExtension(cert, issuer, NID_subject_alt_name, san);
    }
    AddExtension(cert, issuer, NID_subject_key_identifier, "hash");
    // Signed last, since the signature covers the fields and extensions set above; a later change
    // would invalidate it.
    X509_sign(cert, AIssuerKey ? AIssuerKey : AKey, EVP_sha256());
    return cert;
}

// Either pointer may be null, and that part is then left out. The key is written without
// encryption.
void WritePem(const std::string& APath, X509* ACert, EVP_PKEY* AKey)
{
    FILE* f = std::fopen(APath.c_str(), "w");
    if (ACert)
        PEM_write_X509(f, ACert);
    if (AKey)
        PEM_write_PrivateKey(f, AKey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

}

// Owned by TTestPki and freed in its destructor. The authorities have serials 1 and 2, and the
// counter is raised before use, so the first issued certificate gets 101.
struct TTestPki::TState {
    EVP_PKEY* CaKey = nullptr;
    X509* CaCert = nullptr;
    EVP_PKEY* OtherKey = nullptr;
    X509* OtherCert = nullptr;
    long Serial = 100;
};

TTestPki::TTestPki(const std::string& AFolder)
    : FState(new TState)
    , FFolder(AFolder)
{
    TCertificateRequest ca;
    ca.CommonName = "Velmora Test CA";
    ca.NotAfterDays = 3650;
    FState->CaKey = NewRsaKey();
    FState->CaCert = MakeCertificate(FState->CaKey, nullptr, nullptr, ca, true, 1);
    FCaFile = FFolder + "/ca.pem";
    WritePem(FCaFile, FState->CaCert, nullptr);
    // The same request is reused with a new name. This authority is not written to ca.pem, so a
    // client that trusts only that file rejects what it signs.
    ca.CommonName = "Untrusted Test CA";
    FState->OtherKey = NewRsaKey();
    FState->OtherCert = MakeCertificate(FState->OtherKey, nullptr, nullptr, ca, true, 2);
}

TTestPki::~TTestPki()
{
    X509_free(FState->CaCert);
    EVP_PKEY_free(FState->CaKey);
    X509_free(FState->OtherCert);
    EVP_PKEY_free(FState->OtherKey);
    delete FState;
}

// AName is the stem of the file names, so issuing twice under one name overwrites the earlier
// files. The key and certificate live on only in those files.
static TTestIdentity IssueWith(const std::string& AFolder, const std::string& AName, const TCertificateRequest& ARequest, X509* ACa, EVP_PKEY* ACaKey, long ASerial)
{
    EVP_PKEY* key = NewRsaKey();
    X509* cert = MakeCertificate(key, ACa, ACaKey, ARequest, false, ASerial);
    TTestIdentity identity;
    identity.KeyFile = AFolder + "/" + AName + ".key";
    identity.CertFile = AFolder + "/" + AName + ".pem";
    WritePem(identity.KeyFile, nullptr, key);
    WritePem(identity.CertFile, cert, nullptr);
    // Without a password no PKCS#12 file is written and P12File keeps its default.
    if (!ARequest.P12Password.empty()) {
        STACK_OF(X509)* chain = sk_X509_new_null();
        // The push takes no reference to the authority's certificate, so below only the stack is
        // freed; sk_X509_pop_free would also free the certificate that TState still owns.
        sk_X509_push(chain, ACa);
        PKCS12* p12 = PKCS12_create(ARequest.P12Password.c_str(), ARequest.CommonName.c_str(), key, cert, chain, 0, 0, 0, 0, 0);
        identity.P12File = AFolder + "/" + AName + ".p12";
        FILE* f = std::fopen(identity.P12File.c_str(), "wb");
        i2d_PKCS12_fp(f, p12);
        std::fclose(f);
        PKCS12_free(p12);
        sk_X509_free(chain);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return identity;
}

TTestIdentity TTestPki::Issue(const std::string& AName, const TCertificateRequest& ARequest)
{
    return IssueWith(FFolder, AName, ARequest, FState->CaCert, FState->CaKey, ++FState->Serial);
}

TTestIdentity TTestPki::IssueFromUntrustedCa(const std::string& AName, const TCertificateRequest& ARequest)
{
    // Uses the same counter as Issue, so serials stay distinct across both authorities.
    return IssueWith(FFolder, AName, ARequest, FState->OtherCert, FState->OtherKey, ++FState->Serial);
}

}
