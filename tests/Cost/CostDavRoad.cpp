// The whole road of a CalDAV or CardDAV run: the synchronizer signs in over HTTPS at a
// server of the check's own on loopback, finds the collection, reads its report (the
// shape) and stores the members in a PIM store, as an account's run does. The server
// answers from the shape's bytes without copying them; its work is in the figures (one
// process), and it is small beside the client's.

#include "CostRoads.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Dav/DavClient.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "../Infrastructure/Accounts/RepositoryTestStore.h"
#include "../Infrastructure/Net/MemoryVault.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Velmora;

namespace CostCheck {

namespace {

constexpr const char* HostName = "dav.test";

// The server's answers besides the report: the endpoint is the home of both kinds (a
// server that names its principal costs one request more, the same in every run), with a
// sync token for a collection's probe, and holds one collection that is a calendar and an
// address book at once.
constexpr std::string_view PrincipalAnswer
    = "<?xml version='1.0'?><d:multistatus xmlns:d='DAV:' xmlns:c='urn:ietf:params:xml:ns:caldav' "
      "xmlns:a='urn:ietf:params:xml:ns:carddav'><d:response><d:href>/</d:href><d:propstat><d:prop>"
      "<d:resourcetype><d:collection/><c:calendar/><a:addressbook/></d:resourcetype><d:sync-token>t</d:sync-token>"
      "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
constexpr std::string_view HomeAnswer
    = "<?xml version='1.0'?><d:multistatus xmlns:d='DAV:' xmlns:c='urn:ietf:params:xml:ns:caldav' "
      "xmlns:a='urn:ietf:params:xml:ns:carddav'><d:response><d:href>/c/</d:href><d:propstat><d:prop>"
      "<d:displayname>Arbeit</d:displayname><d:resourcetype><d:collection/><c:calendar/><a:addressbook/>"
      "</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
constexpr std::string_view EmptyAnswer = "<?xml version='1.0'?><d:multistatus xmlns:d='DAV:'/>";

void Require(bool ACondition, const char* AWhat)
{
    if (!ACondition)
        throw std::runtime_error(std::string("DAV peer of the cost check: ") + AWhat);
}

// An Ed25519 key and a certificate for HostName signed with it, which the client trusts
// as its own authority. Ed25519 and X25519 keep each handshake small beside the answers
// (with P-256 one costs as much as 30 KB of report).
struct TIdentity {
    EVP_PKEY* Key = nullptr;
    X509* Certificate = nullptr;

    TIdentity()
    {
        Key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        Require(Key != nullptr, "key");
        Certificate = X509_new();
        X509_set_version(Certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(Certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(Certificate), -86400);
        X509_gmtime_adj(X509_getm_notAfter(Certificate), 86400L * 30);
        X509_NAME* name = X509_get_subject_name(Certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(HostName), -1, -1, 0);
        X509_set_issuer_name(Certificate, name);
        X509_set_pubkey(Certificate, Key);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, Certificate, Certificate, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair {NID_basic_constraints, "critical,CA:TRUE"},
                 std::pair {NID_subject_alt_name, "DNS:dav.test"}, std::pair {NID_key_usage, "digitalSignature,keyCertSign"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            Require(extension != nullptr, "extension");
            X509_add_ext(Certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
        Require(X509_sign(Certificate, Key, nullptr) > 0, "signature");
    }
    ~TIdentity()
    {
        X509_free(Certificate);
        EVP_PKEY_free(Key);
    }
};

class TDavPeer {
public:
    static TDavPeer& Instance()
    {
        static TDavPeer peer;
        return peer;
    }

    // The answer to every collection report from now on.
    void SetReport(std::string_view AReport)
    {
        std::lock_guard lock(FLock);
        FReport = AReport;
    }

    std::string Base() const { return std::string("https://") + HostName + "/"; }

private:
    TDavPeer()
    {
        FFolder = std::filesystem::temp_directory_path() / ("velmora-cost-dav-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
        // The trust of the client: the folder's cacert.pem, as the program's own folder.
        FILE* trust = std::fopen((FFolder / "cacert.pem").c_str(), "w");
        Require(trust != nullptr && PEM_write_X509(trust, FIdentity.Certificate) == 1, "trust file");
        std::fclose(trust);
        Infrastructure::SetTlsProgramFolder(FFolder.string());

        FContext = SSL_CTX_new(TLS_server_method());
        Require(FContext != nullptr && SSL_CTX_use_certificate(FContext, FIdentity.Certificate) == 1
                && SSL_CTX_use_PrivateKey(FContext, FIdentity.Key) == 1
                && SSL_CTX_set1_groups_list(FContext, "X25519") == 1,
            "TLS context");
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Require(FListener >= 0 && bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                && listen(FListener, 8) == 0,
            "listener");
        socklen_t length = sizeof address;
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        Infrastructure::SetHttpConnectTo({std::string(HostName) + ":443:127.0.0.1:" + std::to_string(ntohs(address.sin_port))});
        // Serves until the process ends.
        std::thread([this] { Serve(); }).detach();
    }
    ~TDavPeer() { std::filesystem::remove_all(FFolder); }

    void Serve()
    {
        for (;;) {
            const int connection = accept(FListener, nullptr, nullptr);
            if (connection < 0)
                continue;
            SSL* ssl = SSL_new(FContext);
            SSL_set_fd(ssl, connection);
            if (SSL_accept(ssl) == 1)
                while (ServeRequest(ssl)) {
                }
            SSL_shutdown(ssl);
            SSL_free(ssl);
            close(connection);
        }
    }

    // One request and its answer; false when the client closed the connection.
    bool ServeRequest(SSL* ASsl)
    {
        std::string request;
        size_t headerEnd = std::string::npos;
        char buffer[16384];
        while ((headerEnd = request.find("\r\n\r\n")) == std::string::npos) {
            const int read = SSL_read(ASsl, buffer, sizeof buffer);
            if (read <= 0)
                return false;
            request.append(buffer, static_cast<size_t>(read));
        }
        const std::string head = request.substr(0, headerEnd);
        size_t bodyLength = 0;
        std::string depth;
        for (size_t line = head.find("\r\n"); line != std::string::npos; line = head.find("\r\n", line + 2)) {
            const size_t end = std::min(head.find("\r\n", line + 2), head.size());
            const std::string field = head.substr(line + 2, end - line - 2);
            const size_t colon = field.find(':');
            std::string name = field.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string value = colon == std::string::npos ? std::string() : field.substr(colon + 1);
            if (name == "content-length")
                bodyLength = std::strtoul(value.c_str(), nullptr, 10);
            else if (name == "depth")
                depth = Core::TrimCopy(value);
        }
        while (request.size() < headerEnd + 4 + bodyLength) {
            const int read = SSL_read(ASsl, buffer, sizeof buffer);
            if (read <= 0)
                return false;
            request.append(buffer, static_cast<size_t>(read));
        }
        const std::string method = head.substr(0, head.find(' '));
        const std::string_view body = std::string_view(request).substr(headerEnd + 4);
        std::string_view answer = EmptyAnswer;
        std::string status = "207 Multi-Status";
        std::lock_guard lock(FLock);
        if (method == "PROPFIND")
            answer = depth == "1" ? HomeAnswer : PrincipalAnswer;
        else if (method == "REPORT" && body.find("multiget") == std::string_view::npos)
            answer = FReport;
        else if (method != "REPORT")
            status = "404 Not Found";
        const std::string header = "HTTP/1.1 " + status + "\r\nContent-Type: application/xml; charset=utf-8\r\nContent-Length: "
            + std::to_string(answer.size()) + "\r\n\r\n";
        return WriteAll(ASsl, header) && WriteAll(ASsl, answer);
    }

    static bool WriteAll(SSL* ASsl, std::string_view AText)
    {
        while (!AText.empty()) {
            const int written = SSL_write(ASsl, AText.data(), static_cast<int>(std::min<size_t>(AText.size(), 1 << 20)));
            if (written <= 0)
                return false;
            AText.remove_prefix(static_cast<size_t>(written));
        }
        return true;
    }

    TIdentity FIdentity;
    std::filesystem::path FFolder;
    SSL_CTX* FContext = nullptr;
    int FListener = -1;
    std::mutex FLock;
    std::string_view FReport = EmptyAnswer;
};

// One store for every run; each run signs in as an account of its own, so that it starts
// from an empty calendar and address book.
struct TPimStore {
    Infrastructure::RepositoryTesting::TRepositoryTestStore Store;
    std::shared_ptr<Infrastructure::TSqliteAccountRepository> Accounts
        = Infrastructure::TSqliteAccountRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<Infrastructure::Testing::TMemoryVault> Vault = std::make_shared<Infrastructure::Testing::TMemoryVault>();
    std::shared_ptr<Infrastructure::TSqlitePimOperationRepository> Operations
        = Infrastructure::TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<Infrastructure::TSqliteCalendarRepository> Calendar
        = Infrastructure::TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<Infrastructure::TSqliteContactRepository> Contacts
        = Infrastructure::TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<Infrastructure::TSqliteTaskRepository> Tasks
        = Infrastructure::TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);

    static TPimStore& Instance()
    {
        static TPimStore store;
        return store;
    }
};

void DavSyncRoad(std::string_view AAnswer, Infrastructure::TDavKind AKind)
{
    TDavPeer& peer = TDavPeer::Instance();
    TPimStore& store = TPimStore::Instance();
    peer.SetReport(AAnswer);
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Max";
    account.EmailAddress = "max@example.test";
    account.Provider = "imap";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    (AKind == Infrastructure::dkCalendar ? settings.CalDavUrl : settings.CardDavUrl) = peer.Base();
    settings.DavUser = "max";
    settings.CredentialKey = "dav-" + account.Id;
    store.Accounts->SaveAccount(account, settings);
    store.Vault->StoreSecret(settings.CredentialKey, "geheim");
    Infrastructure::TDavSynchronizer synchronizer(
        store.Accounts, store.Vault, store.Calendar, store.Contacts, store.Tasks, store.Operations);
    try {
        synchronizer.SynchronizeAccount(account.Id);
    } catch (const std::exception&) {
        // A refused answer ends the run; the cost up to there is what counts.
    }
}

}

void DavCalendarSyncRoad(std::string_view AAnswer) { DavSyncRoad(AAnswer, Infrastructure::dkCalendar); }

void DavContactsSyncRoad(std::string_view AAnswer) { DavSyncRoad(AAnswer, Infrastructure::dkAddressBook); }

}
