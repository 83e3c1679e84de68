#include "Infrastructure/Net/Tls.h"

#include "Core/Exceptions.h"
#include "Core/SafeFiles.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <climits>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

std::mutex GProgramFolderLock;
std::string GProgramFolderOverride;

bool IsRegularFile(const std::string& APath)
{
    std::error_code error;
    return std::filesystem::is_regular_file(APath, error);
}

std::string ExecutableFolder()
{
    std::array<char, PATH_MAX> buffer {};
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length > 0) {
        std::string folder = std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(length))).parent_path().string();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (!folder.empty())
            return folder;
    }
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

void Require(int AResult, const char* AWhat)
{
    if (AResult != 1)
        throw Core::EInvalidOperation(Core::FormatMessage("TLS-Einstellung fehlgeschlagen (%s): %s", {AWhat, TakeOpenSslErrors()}));
}

// What identifies one version of a trust file: replacing or rewriting it changes one of
// these, so a cached store is never used for a file it was not loaded from.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified {};

    bool operator==(const TFileStamp& AOther) const
    {
        return Exists == AOther.Exists && Device == AOther.Device && Inode == AOther.Inode && Size == AOther.Size
            && Modified.tv_sec == AOther.Modified.tv_sec && Modified.tv_nsec == AOther.Modified.tv_nsec;
    }
};

TFileStamp StampOf(const char* APath)
{
    TFileStamp stamp;
    struct stat info {};
    if (APath && *APath && ::stat(APath, &info) == 0) {
        stamp.Exists = true;
        stamp.Device = info.st_dev;
        stamp.Inode = info.st_ino;
        stamp.Size = info.st_size;
        stamp.Modified = info.st_mtim;
    }
    return stamp;
}

// Loading the system bundle (about 140 certificates) costs tens of milliseconds with
// OpenSSL 3, and libcurl builds a new context for every connection. The trust store is
// therefore built once per CA bundle file and shared by every context (an X509_STORE
// is reference-counted and safe for concurrent verification); it is rebuilt when the
// bundle or OpenSSL's default certificate file changes.
struct TCachedStore {
    TFileStamp Bundle;
    TFileStamp HostTrust;
    TFileStamp DefaultFile;
    X509_STORE* Store = nullptr;
};

std::mutex GStoreCacheLock;
std::map<std::string, TCachedStore>& StoreCache()
{
    static auto* cache = new std::map<std::string, TCachedStore>();
    return *cache;
}

// A new reference to the shared store for ACaBundle plus AHostTrust (each empty: not
// used). A store with host anchors is kept apart from the plain one, so those anchors
// reach only the connections to their host.
X509_STORE* SharedTrustStore(const std::string& ACaBundle, const std::string& AHostTrust)
{
    const TFileStamp bundle = StampOf(ACaBundle.c_str());
    const TFileStamp hostTrust = StampOf(AHostTrust.c_str());
    const TFileStamp defaultFile = StampOf(X509_get_default_cert_file());
    std::lock_guard lock(GStoreCacheLock);
    TCachedStore& cached = StoreCache()[ACaBundle + '\n' + AHostTrust];
    if (cached.Store && cached.Bundle == bundle && cached.HostTrust == hostTrust && cached.DefaultFile == defaultFile) {
        X509_STORE_up_ref(cached.Store);
        return cached.Store;
    }
    X509_STORE* store = X509_STORE_new();
    if (!store)
        throw std::bad_alloc();
    try {
        // The system store: OpenSSL's default certificate file and hashed directory.
        Require(X509_STORE_set_default_paths(store), "system trust store");
        if (!ACaBundle.empty())
            Require(X509_STORE_load_file(store, ACaBundle.c_str()), ACaBundle.c_str());
        if (!AHostTrust.empty())
            Require(X509_STORE_load_file(store, AHostTrust.c_str()), AHostTrust.c_str());
    } catch (...) {
        X509_STORE_free(store);
        throw;
    }
    X509_STORE_free(cached.Store);
    cached = {bundle, hostTrust, defaultFile, store};
    X509_STORE_up_ref(store);
    return store;
}

CURLcode CurlSslContextCallback(CURL*, void* AContext, void* AUser)
{
    try {
        static_cast<const TTlsIoHandler*>(AUser)->ConfigureContext(static_cast<SSL_CTX*>(AContext));
        return CURLE_OK;
    } catch (...) {
        return CURLE_SSL_CERTPROBLEM;
    }
}

}

TTlsIoHandler::TTlsIoHandler(std::string_view AHostName, std::string ACaBundle, std::string AHostTrust)
    : FHostName(Core::TrimCopy(AHostName))
    , FCaBundle(std::move(ACaBundle))
    , FHostTrust(std::move(AHostTrust))
{
    if (FHostName.empty())
        throw Core::EArgumentException("TLS host name must not be empty.");
}

void TTlsIoHandler::ConfigureContext(ssl_ctx_st* AContext) const
{
    Require(SSL_CTX_set_min_proto_version(AContext, TLS1_2_VERSION), "TLS 1.2");
    SSL_CTX_set_security_level(AContext, SecurityLevel);
    SSL_CTX_set_verify(AContext, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_verify_depth(AContext, VerifyDepth);
    // The context takes over the new reference.
    SSL_CTX_set_cert_store(AContext, SharedTrustStore(FCaBundle, FHostTrust));
}

void TTlsIoHandler::ConfigureConnection(ssl_st* ASsl) const
{
    // SNI only for names; RFC 6066 §3 forbids literal IP addresses in server_name.
    bool isIpAddress = false;
    if (ASN1_OCTET_STRING* ip = a2i_IPADDRESS(FHostName.c_str())) {
        isIpAddress = true;
        ASN1_OCTET_STRING_free(ip);
    }
    if (!isIpAddress)
        Require(SSL_set_tlsext_host_name(ASsl, FHostName.c_str()), "SNI");
    if (isIpAddress)
        Require(X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ASsl), FHostName.c_str()), "IP check");
    else
        Require(SSL_set1_host(ASsl, FHostName.c_str()), "host name check");
    SSL_set_hostflags(ASsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
}

void TTlsIoHandler::ApplyToCurl(void* ACurlHandle) const
{
    CURL* curl = static_cast<CURL*>(ACurlHandle);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The context callback installs the shared trust store; without these two, libcurl
    // would first load its built-in CA bundle into every new context, a few milliseconds of
    // CPU per connection that the callback then throws away.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &CurlSslContextCallback);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<TTlsIoHandler*>(this));
}

std::unique_ptr<TTlsIoHandler> CreateTlsIoHandler(std::string_view AHostName)
{
    if (Core::Trim(AHostName).empty())
        throw Core::EArgumentException("TLS host name must not be empty.");
    std::string hostTrust = HostTrustFile(AHostName);
    if (!hostTrust.empty() && !IsRegularFile(hostTrust))
        hostTrust.clear();
    return std::make_unique<TTlsIoHandler>(AHostName, FindCaBundle(), std::move(hostTrust));
}

std::string TlsProgramFolder()
{
    {
        std::lock_guard lock(GProgramFolderLock);
        if (!GProgramFolderOverride.empty())
            return GProgramFolderOverride;
    }
    return ExecutableFolder();
}

void SetTlsProgramFolder(std::string AFolder)
{
    std::lock_guard lock(GProgramFolderLock);
    GProgramFolderOverride = std::move(AFolder);
}

std::string FindCaBundle()
{
    std::string own = TlsProgramFolder() + "/cacert.pem";
    if (IsRegularFile(own))
        return own;
    for (const char* candidate : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
        if (IsRegularFile(candidate))
            return candidate;
    }
    return {};
}

namespace {

// The file-name form of a host name, empty when the name cannot be one.
std::string HostTrustName(std::string_view AHostName)
{
    std::string name = Core::AsciiLowerCase(Core::Trim(AHostName));
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.empty() || name.front() == '.')
        return {};
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
        if (!allowed)
            return {};
    }
    return name;
}

}

std::string HostTrustFile(std::string_view AHostName)
{
    const std::string name = HostTrustName(AHostName);
    if (name.empty())
        return {};
    return TVelmoraStorageLayout::DefaultRootDirectory() + "/trust/" + name + ".pem";
}

void TrustCertificatesForHost(std::string_view AHostName, const std::string& APemFile)
{
    const std::string target = HostTrustFile(AHostName);
    if (target.empty())
        throw Core::EArgumentException(Core::FormatMessage("Ungültiger Hostname: %s", {std::string(AHostName)}));
    // Only the certificates are copied, so nothing else the file holds (a key beside the
    // certificate, text) lands in the trust folder.
    std::string certificates;
    {
        BIO* input = BIO_new_file(APemFile.c_str(), "r");
        if (input == nullptr)
            throw Core::EInvalidOperation(Core::FormatMessage("Die Datei %s kann nicht gelesen werden.", {APemFile}));
        BIO* output = BIO_new(BIO_s_mem());
        while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
            PEM_write_bio_X509(output, certificate);
            X509_free(certificate);
        }
        ERR_clear_error();
        char* data = nullptr;
        const long length = BIO_get_mem_data(output, &data);
        if (length > 0)
            certificates.assign(data, static_cast<size_t>(length));
        BIO_free(output);
        BIO_free(input);
    }
    if (certificates.empty())
        throw Core::EInvalidOperation(Core::FormatMessage("Die Datei %s enthält kein Zertifikat.", {APemFile}));
    // The trust folder is private like the rest of the data root; the file is replaced
    // through a temporary sibling, so a connection never reads half of it and a link
    // planted in its place is never written through.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (Core::CreatePrivateFolders(folder) != 0
        || Core::ReplaceFileAtomically(target, certificates) != 0)
        throw Core::EInvalidOperation(Core::FormatMessage("Die Datei %s kann nicht geschrieben werden.", {target}));
}

std::string TakeOpenSslErrors()
{
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        std::array<char, 256> buffer {};
        ERR_error_string_n(code, buffer.data(), buffer.size());
        if (!text.empty())
            text += "; ";
        text += buffer.data();
    }
    return text;
}

}
