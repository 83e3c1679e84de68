/*
 * Runs real Radicale and Xandikos servers on loopback ports over TLS, so DAV tests can talk to
 * them with the HTTP client. SharedDavPeer holds one static TDavPeers, which starts a server the
 * first time it is asked for, fills it with collections and hands back the same TDavPeer
 * afterwards. The TLS folder and the host routing are settings outside this object, so they are
 * set again on each call to SharedDavPeer. TDavPeer then carries the port, log paths and path
 * rules, and its requests all go through SendAs.
 */
#include "DavPeers.h"

#include "Infrastructure/Net/Tls.h"
#include "../Net/TestPeers.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace Velmora::Infrastructure::DavTesting {

namespace {

using namespace Testing;

// The entries are C strings, so code that compares a name wraps it in std::string first; comparing
// the pointers would not compare the text.
const std::pair<const char*, const char*> Users[] = {{DavUserName, DavPassword}, {DavSyncUserName, DavSyncPassword}};

THttpResponse SendAs(const std::string& ABase, const std::string& AUser, const std::string& APassword,
    const std::string& AMethod, const std::string& APath, const std::string& ABody, const std::string& AContentType)
{
    THttpRequest request;
    request.Method = AMethod;
    request.Url = ABase + APath;
    request.AuthScheme = hasBasic;
    request.UserName = AUser;
    request.Password = APassword;
    request.Headers.push_back({"Content-Type", AContentType});
    // Depth 1 asks for the collection and its direct members, which Clear relies on to find what
    // it must delete. Other methods go out without the header.
    if (AMethod == "PROPFIND" || AMethod == "REPORT")
        request.Headers.push_back({"Depth", "1"});
    if (!ABody.empty())
        request.Body = THttpBody::FromBytes(ABody);
    return ExecuteHttpRequest(request);
}

// For user "u", "work" becomes "/u/work/" on Radicale and "/u/user/calendars/work/" on Xandikos,
// while "people" there becomes "/u/user/contacts/people/". A new address book name must be added
// to the test below, or its Xandikos path lands under calendars.
std::string PathOf(TDavServer AServer, const std::string& AUser, const std::string& ACollection)
{
    if (AServer == dsRadicale)
        return "/" + AUser + "/" + ACollection + "/";
    const bool book = ACollection == "people" || ACollection == "friends";
    return "/" + AUser + "/user/" + (book ? "contacts/" : "calendars/") + ACollection + "/";
}

// The collections every user starts with.
void CreateCollections(TDavPeer& APeer)
{
    const std::string calendar = "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
                                 "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>Arbeit"
                                 "</d:displayname></d:prop></d:set></c:mkcalendar>";
    auto book = [](const std::string& AName) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:mkcol xmlns:d=\"DAV:\" "
               "xmlns:a=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop><d:resourcetype><d:collection/>"
               "<a:addressbook/></d:resourcetype><d:displayname>"
            + AName + "</d:displayname></d:prop></d:set></d:mkcol>";
    };
    for (const auto& [user, password] : Users) {
        // WebDAV refuses to make a collection whose parent is missing, so the Radicale user folder
        // comes before the collections in it. The Xandikos processes are started with --autocreate
        // instead.
        if (APeer.Server == dsRadicale)
            APeer.Send(user, password, "MKCOL", "/" + std::string(user) + "/");
        APeer.Send(user, password, "MKCALENDAR", APeer.CollectionPath(user, "work"), calendar);
        // Sent without a body, so this calendar gets no display name from the request, unlike
        // "work".
        APeer.Send(user, password, "MKCALENDAR", APeer.CollectionPath(user, "plain"));
        APeer.Send(user, password, "MKCOL", APeer.CollectionPath(user, "people"), book("Leute"));
        if (std::string(user) == DavSyncUserName)
            APeer.Send(user, password, "MKCOL", APeer.CollectionPath(user, "friends"), book("Freunde"));
    }
}

// The test authority, its server certificate and the processes; the processes go
// before the folder that holds their files.
class TDavPeers {
public:
    TDavPeers()
    {
        Pki = std::make_unique<TTestPki>(Folder.Path());
        TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = {"localhost", "dav.example.test", "other.example.test"};
        request.IpAddresses = {"127.0.0.1"};
        Identity = Pki->Issue("dav", request);
        WriteFile(Folder.File("cacert.pem"), ReadFile(Pki->CaFile()));
        SetTlsProgramFolder(Folder.Path());
    }
    ~TDavPeers()
    {
        // Stops the servers while their configuration, storage and log files still exist, then
        // clears the two settings, which would otherwise point at a deleted folder and dead ports.
        Processes.clear();
        SetTlsProgramFolder({});
        SetHttpConnectTo({});
    }

    // Points the TLS policy at the test authority and routes the host names again (tests
    // of other peers may have reset both).
    void Apply()
    {
        SetTlsProgramFolder(Folder.Path());
        SetHttpConnectTo(FConnectTo);
    }

    // Starts the server on the first call and returns the stored peer later. A failed start is
    // stored too: Started stays false, no collections are made, and later calls do not try again.
    TDavPeer& Get(TDavServer AServer)
    {
        std::unique_ptr<TDavPeer>& peer = AServer == dsRadicale ? FRadicale : FXandikos;
        if (!peer) {
            // The collections are made over TLS right after the start: trust the test
            // authority first, since a test of another peer may have reset the policy since
            // the first server started.
            Apply();
            peer = std::make_unique<TDavPeer>();
            peer->Server = AServer;
            peer->Name = DavServerName(AServer);
            // The port must be known before the start, because it is written into the server
            // configuration.
            peer->Port = FreeLoopbackPort();
            peer->CertFile = Identity.CertFile;
            peer->KeyFile = Identity.KeyFile;
            peer->Started = AServer == dsRadicale ? StartRadicale(*peer) : StartXandikos(*peer);
            const std::string port = std::to_string(peer->Port);
            for (const char* host : {"dav.example.test", "other.example.test"})
                FConnectTo.push_back(std::string(host) + ":" + port + ":127.0.0.1:" + port);
            SetHttpConnectTo(FConnectTo);
            if (peer->Started)
                CreateCollections(*peer);
        }
        return *peer;
    }

private:
    // The returned reference stays valid when later starts make the vector grow, because the
    // vector holds pointers and the process objects do not move. StartXandikos depends on this
    // when it keeps addresses.
    TPeerProcess& Start(const std::vector<std::string>& AArguments, const std::string& ALogFile)
    {
        Processes.push_back(std::make_unique<TPeerProcess>(AArguments, ALogFile));
        return *Processes.back();
    }

    bool StartRadicale(TDavPeer& APeer)
    {
        const std::string dir = Folder.File("radicale");
        std::filesystem::create_directories(dir);
        std::string users;
        for (const auto& [user, password] : Users)
            users += std::string(user) + ":" + password + "\n";
        WriteFile(dir + "/users", users);
        // Radicale ends TLS itself with the shared certificate. The owner_only rights keep each
        // user to the paths below their own name, and a delay of 0 avoids the wait after a failed
        // login.
        WriteFile(dir + "/config",
            "[server]\nhosts = 127.0.0.1:" + std::to_string(APeer.Port) + "\nssl = True\ncertificate = "
                + Identity.CertFile + "\nkey = " + Identity.KeyFile + "\n[auth]\ntype = htpasswd\nhtpasswd_filename = "
                + dir + "/users\nhtpasswd_encryption = plain\ndelay = 0\n[storage]\nfilesystem_folder = " + dir
                + "/collections\n[rights]\ntype = owner_only\n[logging]\nlevel = warning\n[web]\ntype = none\n");
        APeer.LogFiles = dir + "/radicale.log";
        return Start({"/usr/bin/python3", "-m", "radicale", "--config", dir + "/config"}, APeer.LogFiles)
            .WaitForPort(APeer.Port);
    }

    // One Xandikos per user under the path prefix "/<user>/" (it has a single principal,
    // "/<user>/user/"); nginx in front ends TLS, checks the user of each prefix and
    // sends the well-known paths to the first user's prefix.
    bool StartXandikos(TDavPeer& APeer)
    {
        const std::string dir = Folder.File("xandikos");
        std::filesystem::create_directories(dir + "/nginx");
        std::string locations;
        // Remembers each backend with its port, so that all can be started first and waited for
        // together at the end.
        std::vector<std::pair<TPeerProcess*, uint16_t>> backends;
        for (const auto& [user, password] : Users) {
            const std::string name(user);
            const uint16_t port = FreeLoopbackPort();
            WriteFile(dir + "/" + name + ".users", name + ":{PLAIN}" + password + "\n");
            // LogFiles is a list of paths separated by newlines, which Log takes apart again.
            APeer.LogFiles += (APeer.LogFiles.empty() ? "" : "\n") + dir + "/" + name + ".log";
            backends.emplace_back(&Start({"/usr/bin/python3", "/usr/bin/xandikos", "-d", dir + "/" + name,
                                             "--autocreate", "-l", "127.0.0.1", "-p", std::to_string(port),
                                             "--route-prefix", "/" + name + "/", "--current-user-principal", "/user/"},
                                      dir + "/" + name + ".log"),
                port);
            // Used in both location blocks below. As proxy_pass names no path, nginx forwards the
            // request path unchanged, prefix included, which is what --route-prefix expects.
            const std::string proxy = "      auth_basic \"DAV\";\n      auth_basic_user_file " + dir + "/" + name
                + ".users;\n      proxy_pass http://127.0.0.1:" + std::to_string(port)
                + ";\n      proxy_set_header Host $http_host;\n      proxy_buffering off;\n";
            // The sync user's calendars "kaputt", "kaputt2", ... (made by the tests that need
            // them) answer every REPORT with a multistatus that is no well-formed XML.
            if (name == DavSyncUserName)
                locations += "    location ~ ^/" + name + "/user/calendars/" + BrokenReportCollection + "[a-z0-9]*/$ {\n" + proxy
                    + "      if ($request_method = REPORT) { return 207 '<?xml version=\"1.0\"?><d:multistatus "
                      "xmlns:d=\"DAV:\"><d:response><d:href>x</d:multistatus>'; }\n    }\n";
            // nginx prefers a matching regex location to this plain prefix, so the broken
            // calendars win whatever the order. The regex ends in "/$", so a resource inside such
            // a calendar still comes here.
            locations += "    location /" + name + "/ {\n" + proxy + "    }\n";
        }
        // With daemon and master process off, nginx stays the one process that Start launched, so
        // stopping that stops the server. The temp paths keep its files inside the test folder.
        // With absolute_redirect off, the well-known redirects carry just a path, and the client
        // stays on the host and port it used.
        WriteFile(dir + "/nginx.conf",
            "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir + "/nginx/nginx.pid;\nerror_log " + dir
                + "/nginx.log warn;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
                  "  client_body_temp_path "
                + dir + "/nginx/body;\n  proxy_temp_path " + dir + "/nginx/proxy;\n  fastcgi_temp_path " + dir
                + "/nginx/fastcgi;\n  uwsgi_temp_path " + dir + "/nginx/uwsgi;\n  scgi_temp_path " + dir
                + "/nginx/scgi;\n  client_max_body_size 32m;\n  absolute_redirect off;\n  server {\n    listen 127.0.0.1:"
                + std::to_string(APeer.Port) + " ssl;\n    ssl_certificate " + Identity.CertFile
                + ";\n    ssl_certificate_key " + Identity.KeyFile + ";\n" + locations
                + "    location = /.well-known/caldav { return 301 /" + DavUserName
                + "/; }\n    location = /.well-known/carddav { return 301 /" + DavUserName + "/; }\n  }\n}\n");
        APeer.LogFiles += "\n" + dir + "/nginx.log";
        TPeerProcess& nginx = Start({"/usr/sbin/nginx", "-p", dir + "/nginx", "-e", dir + "/nginx.log", "-c",
                                        dir + "/nginx.conf"},
            dir + "/nginx.out");
        bool started = nginx.WaitForPort(APeer.Port);
        // WaitForPort stands before the && so that each backend is waited for even when an earlier
        // wait has failed.
        for (const auto& [process, port] : backends)
            started = process->WaitForPort(port) && started;
        return started;
    }

    // Declared first and therefore destroyed last, after the members that use files in it.
    TTempFolder Folder;
    std::unique_ptr<TTestPki> Pki;
    TTestIdentity Identity;
    std::vector<std::unique_ptr<TPeerProcess>> Processes;
    std::unique_ptr<TDavPeer> FRadicale;
    std::unique_ptr<TDavPeer> FXandikos;
    std::vector<std::string> FConnectTo;
};

}

TDavPeer& SharedDavPeer(TDavServer AServer)
{
    static TDavPeers peers;
    TDavPeer& peer = peers.Get(AServer);
    // Get applies the settings only when it starts a server, so a peer that already runs needs
    // this call.
    peers.Apply();
    return peer;
}

std::string DavServerName(TDavServer AServer) { return AServer == dsRadicale ? "Radicale" : "Xandikos"; }

std::string TDavPeer::Base(const std::string& AHost) const { return "https://" + AHost + ":" + std::to_string(Port); }

std::string TDavPeer::Log() const
{
    std::string text;
    size_t start = 0;
    // For "a\nb" the first pass takes 0 to 1 and the second 2 to 3; start is then 4 and the loop
    // ends. An empty list gives an empty text.
    while (start < LogFiles.size()) {
        size_t end = LogFiles.find('\n', start);
        if (end == std::string::npos)
            end = LogFiles.size();
        const std::string file = LogFiles.substr(start, end - start);
        text += "== " + file + "\n" + Testing::ReadFile(file) + "\n";
        start = end + 1;
    }
    return text;
}

std::string TDavPeer::RootPath(const std::string& AUser) const
{
    // Radicale serves all users from one root, whereas each Xandikos has its root at the user's
    // prefix.
    return Server == dsRadicale ? std::string("/") : "/" + AUser + "/";
}

std::string TDavPeer::CollectionPath(const std::string& AUser, const std::string& ACollection) const
{
    return PathOf(Server, AUser, ACollection);
}

THttpResponse TDavPeer::Send(const std::string& AUser, const std::string& APassword, const std::string& AMethod,
    const std::string& APath, const std::string& ABody, const std::string& AContentType) const
{
    return SendAs(Base(), AUser, APassword, AMethod, APath, ABody, AContentType);
}

// Deletes the members but keeps the collection. The listing is fetched once, so the deletions do
// not disturb the scan.
void TDavPeer::Clear(const std::string& AUser, const std::string& APassword, const std::string& ACollection) const
{
    const std::string collection = CollectionPath(AUser, ACollection);
    const std::string listing = Send(AUser, APassword, "PROPFIND", collection,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop>"
        "</d:propfind>")
                                    .Body;
    // Every href but the collection's own is a member.
    for (size_t at = listing.find("href>"); at != std::string::npos; at = listing.find("href>", at + 5)) {
        // Skips a closing "</href>". A prefixed "</d:href>" has a colon before the match and gets
        // through, but the text after it does not start with the collection path, so nothing is
        // deleted for it.
        if (at > 0 && listing[at - 1] == '/')
            continue;
        const size_t end = listing.find('<', at);
        const std::string href = listing.substr(at + 5, end - at - 5);
        if (href != collection && href.starts_with(collection))
            Send(AUser, APassword, "DELETE", href);
    }
}

}
