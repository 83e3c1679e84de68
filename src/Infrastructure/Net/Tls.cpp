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
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <optional>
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
        if (!AHostTrust.empty()) {
            Require(X509_STORE_load_file(store, AHostTrust.c_str()), AHostTrust.c_str());
            // A host's anchor is the server's own certificate as the user accepted it,
            // which need not be self-signed (a certificate of an authority the machine
            // does not know): it ends the chain where it stands.
            X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
        }
    } catch (...) {
        X509_STORE_free(store);
        throw;
    }
    X509_STORE_free(cached.Store);
    cached = {bundle, hostTrust, defaultFile, store};
    X509_STORE_up_ref(store);
    return store;
}

// The index of the handler a context was configured by (SSL_CTX ex_data).
int HandlerIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// What the verification of the last handshake of this thread found: a certificate that
// only lacked an anchor.
thread_local std::optional<Domain::TServerCertificate> GUntrustedCertificate;

std::string BioText(BIO* ABio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(ABio, &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string NameText(const X509_NAME* AName)
{
    BIO* output = BIO_new(BIO_s_mem());
    if (!output)
        throw std::bad_alloc();
    // RFC 2253 order and separators, with UTF-8 kept as it is instead of escaped.
    X509_NAME_print_ex(output, AName, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    std::string text = BioText(output);
    BIO_free(output);
    return text;
}

std::string TimeText(const ASN1_TIME* ATime)
{
    std::tm parts {};
    if (!ATime || ASN1_TIME_to_tm(ATime, &parts) != 1)
        return {};
    std::array<char, 32> buffer {};
    std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M:%S", &parts);
    return buffer.data();
}

std::string Sha256Fingerprint(X509* ACertificate)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    if (X509_digest(ACertificate, EVP_sha256(), digest.data(), &length) != 1)
        return {};
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        std::array<char, 4> pair {};
        std::snprintf(pair.data(), pair.size(), "%02X", digest[i]);
        if (!text.empty())
            text += ':';
        text += pair.data();
    }
    return text;
}

Domain::TServerCertificate Describe(X509* ACertificate, std::string_view AHost)
{
    Domain::TServerCertificate result;
    result.Host = Core::AsciiLowerCase(Core::Trim(AHost));
    result.Subject = NameText(X509_get_subject_name(ACertificate));
    result.Issuer = NameText(X509_get_issuer_name(ACertificate));
    result.NotBefore = TimeText(X509_get0_notBefore(ACertificate));
    result.NotAfter = TimeText(X509_get0_notAfter(ACertificate));
    result.Sha256Fingerprint = Sha256Fingerprint(ACertificate);
    BIO* output = BIO_new(BIO_s_mem());
    if (!output)
        throw std::bad_alloc();
    PEM_write_bio_X509(output, ACertificate);
    result.Pem = BioText(output);
    BIO_free(output);
    return result;
}

// The verification errors that mean only "no anchor vouches for this chain".
bool LacksAnchor(int AError)
{
    switch (AError) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return true;
    default:
        return false;
    }
}

bool NamesHost(X509* ACertificate, const std::string& AHost)
{
    if (ASN1_OCTET_STRING* ip = a2i_IPADDRESS(AHost.c_str())) {
        ASN1_OCTET_STRING_free(ip);
        return X509_check_ip_asc(ACertificate, AHost.c_str(), 0) == 1;
    }
    return X509_check_host(ACertificate, AHost.c_str(), AHost.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

// OpenSSL's verification stays in charge: every failure still fails the handshake. A
// chain that lacks an anchor is checked further, because building the chain fails before
// OpenSSL looks at dates and names: an expired, not yet valid or wrong-host certificate
// gets that error instead (it is refused, never offered), any other is kept for the
// thread to show to the user.
int VerifyPeer(int APreverified, X509_STORE_CTX* AStore)
{
    if (APreverified == 1)
        return 1;
    const int error = X509_STORE_CTX_get_error(AStore);
    if (!LacksAnchor(error))
        return 0;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(AStore, SSL_get_ex_data_X509_STORE_CTX_idx()));
    SSL_CTX* context = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
    const auto* handler = context ? static_cast<const TTlsIoHandler*>(SSL_CTX_get_ex_data(context, HandlerIndex())) : nullptr;
    X509* leaf = X509_STORE_CTX_get0_cert(AStore);
    if (!handler || !leaf)
        return 0;
    if (X509_cmp_current_time(X509_get0_notAfter(leaf)) <= 0) {
        X509_STORE_CTX_set_error(AStore, X509_V_ERR_CERT_HAS_EXPIRED);
        return 0;
    }
    if (X509_cmp_current_time(X509_get0_notBefore(leaf)) >= 0) {
        X509_STORE_CTX_set_error(AStore, X509_V_ERR_CERT_NOT_YET_VALID);
        return 0;
    }
    if (!NamesHost(leaf, handler->HostName())) {
        X509_STORE_CTX_set_error(AStore, X509_V_ERR_HOSTNAME_MISMATCH);
        return 0;
    }
    try {
        Domain::TServerCertificate certificate = Describe(leaf, handler->HostName());
        certificate.ReplacesTrusted = !handler->HostTrust().empty();
        certificate.Reason = X509_verify_cert_error_string(error);
        GUntrustedCertificate = std::move(certificate);
    } catch (...) {
        // No description: the connection fails as it would anyway.
    }
    return 0;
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
    SSL_CTX_set_ex_data(AContext, HandlerIndex(), const_cast<TTlsIoHandler*>(this));
    SSL_CTX_set_verify(AContext, SSL_VERIFY_PEER, &VerifyPeer);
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
    if (HostTrustFile(AHostName).empty())
        throw Core::EArgumentException(Core::FormatMessage("Ungültiger Hostname: %s", {std::string(AHostName)}));
    std::ifstream input(APemFile, std::ios::binary);
    if (!input)
        throw Core::EInvalidOperation(Core::FormatMessage("Die Datei %s kann nicht gelesen werden.", {APemFile}));
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    try {
        TrustCertificateTextForHost(AHostName, text);
    } catch (const Core::EArgumentException&) {
        throw Core::EInvalidOperation(Core::FormatMessage("Die Datei %s enthält kein Zertifikat.", {APemFile}));
    }
}

void TrustCertificateTextForHost(std::string_view AHostName, std::string_view APem)
{
    const std::string target = HostTrustFile(AHostName);
    if (target.empty())
        throw Core::EArgumentException(Core::FormatMessage("Ungültiger Hostname: %s", {std::string(AHostName)}));
    // Only the certificates are copied, so nothing else the text holds (a key beside the
    // certificate, prose) lands in the trust folder.
    std::string certificates;
    {
        BIO* input = BIO_new_mem_buf(APem.data(), static_cast<int>(APem.size()));
        BIO* output = BIO_new(BIO_s_mem());
        if (!input || !output) {
            BIO_free(input);
            BIO_free(output);
            throw std::bad_alloc();
        }
        while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
            PEM_write_bio_X509(output, certificate);
            X509_free(certificate);
        }
        ERR_clear_error();
        certificates = BioText(output);
        BIO_free(output);
        BIO_free(input);
    }
    if (certificates.empty())
        throw Core::EArgumentException("Der Text enthält kein Zertifikat.");
    // The trust folder is private like the rest of the data root; the file is replaced
    // through a temporary sibling, so a connection never reads half of it and a link
    // planted in its place is never written through.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (Core::CreatePrivateFolders(folder) != 0
        || Core::ReplaceFileAtomically(target, certificates) != 0)
        throw Core::EInvalidOperation(Core::FormatMessage("Die Datei %s kann nicht geschrieben werden.", {target}));
}

std::optional<Domain::TServerCertificate> TakeUntrustedServerCertificate()
{
    std::optional<Domain::TServerCertificate> result = std::move(GUntrustedCertificate);
    GUntrustedCertificate.reset();
    return result;
}

void ClearUntrustedServerCertificate()
{
    GUntrustedCertificate.reset();
}

Domain::TServerCertificate DescribeServerCertificate(std::string_view AHost, std::string_view APem)
{
    BIO* input = BIO_new_mem_buf(APem.data(), static_cast<int>(APem.size()));
    if (!input)
        throw std::bad_alloc();
    X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr);
    BIO_free(input);
    ERR_clear_error();
    if (!certificate) {
        Domain::TServerCertificate none;
        none.Host = Core::AsciiLowerCase(Core::Trim(AHost));
        return none;
    }
    Domain::TServerCertificate result;
    try {
        result = Describe(certificate, AHost);
    } catch (...) {
        X509_free(certificate);
        throw;
    }
    X509_free(certificate);
    return result;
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
