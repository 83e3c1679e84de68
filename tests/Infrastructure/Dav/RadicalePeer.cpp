/*
 * Runs a real Radicale server as a child process and gives tests a small handle to it. The server
 * object writes certificate, user file and config into a temporary folder, starts the process,
 * points the program-wide TLS and connect-to settings at it and then creates the collections over
 * HTTP. SharedRadicale builds that object on its first call and copies port, start state and log
 * path into the handle. Both Send methods end in SendAs, so set-up and test requests take the same
 * route through the HTTP client.
 */
#include "RadicalePeer.h"

#include "Infrastructure/Net/Tls.h"
#include "../Net/TestPeers.h"

namespace Velmora::Infrastructure::DavTesting {

namespace {

using namespace Testing;

// AMethod is passed on as text, so WebDAV and CalDAV verbs such as MKCALENDAR need no special
// path. ABase must end without a slash and APath must begin with one, since the two are simply
// joined.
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
    if (!ABody.empty())
        request.Body = THttpBody::FromBytes(ABody);
    return ExecuteHttpRequest(request);
}

class TRadicaleServer {
public:
    TRadicaleServer()
    {
        Pki = std::make_unique<TTestPki>(Folder.Path());
        TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = {"localhost", "dav.example.test", "other.example.test"};
        request.IpAddresses = {"127.0.0.1"};
        const TTestIdentity server = Pki->Issue("radicale", request);
        WriteFile(Folder.File("cacert.pem"), ReadFile(Pki->CaFile()));
        WriteFile(Folder.File("users"), std::string(DavUserName) + ":" + DavPassword + "\n" + DavSyncUserName + ":"
                + DavSyncPassword + "\n");
        Port = FreeLoopbackPort();
        WriteFile(Folder.File("config"),
            "[server]\nhosts = 127.0.0.1:" + std::to_string(Port) + "\nssl = True\ncertificate = " + server.CertFile
                + "\nkey = " + server.KeyFile + "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + Folder.File("users")
                + "\nhtpasswd_encryption = plain\ndelay = 0\n[storage]\nfilesystem_folder = " + Folder.File("collections")
                + "\n[rights]\ntype = owner_only\n[logging]\nlevel = warning\n[web]\ntype = none\n");
        Server = std::make_unique<TPeerProcess>(
            std::vector<std::string> {"/usr/bin/python3", "-m", "radicale", "--config", Folder.File("config")},
            Folder.File("radicale.log"));
        Started = Server->WaitForPort(Port);
        // Both settings must stand before the first Send below: Base() is an https address, and
        // the cacert.pem of the test authority lies in this folder.
        SetTlsProgramFolder(Folder.Path());
        const std::string port = std::to_string(Port);
        SetHttpConnectTo({"dav.example.test:" + port + ":127.0.0.1:" + port,
            "other.example.test:" + port + ":127.0.0.1:" + port});
        // The collections are created over HTTP, so without a listening server the object stays
        // without them and Started tells the caller.
        if (!Started)
            return;
        for (const auto& [user, password] : {std::pair {DavUserName, DavPassword}, std::pair {DavSyncUserName, DavSyncPassword}}) {
            const std::string home = std::string("/") + user + "/";
            // The home collection comes first, because WebDAV refuses to create a collection whose
            // parent is missing.
            Send(user, password, "MKCOL", home);
            Send(user, password, "MKCALENDAR", home + "work/",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
                "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>Arbeit</d:displayname>"
                "</d:prop></d:set></c:mkcalendar>");
            Send(user, password, "MKCALENDAR", home + "plain/");
            Send(user, password, "MKCOL", home + "people/",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:mkcol xmlns:d=\"DAV:\" "
                "xmlns:a=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop><d:resourcetype><d:collection/>"
                "<a:addressbook/></d:resourcetype><d:displayname>Leute</d:displayname></d:prop></d:set></d:mkcol>");
        }
    }
    ~TRadicaleServer()
    {
        SetTlsProgramFolder({});
        SetHttpConnectTo({});
    }

    std::string Base(const std::string& AHost = "127.0.0.1") const { return "https://" + AHost + ":" + std::to_string(Port); }
    std::string Log() const { return ReadFile(Folder.File("radicale.log")); }

    THttpResponse Send(const std::string& AUser, const std::string& APassword, const std::string& AMethod,
        const std::string& APath, const std::string& ABody = {})
    {
        return SendAs(Base(), AUser, APassword, AMethod, APath, ABody, "application/xml; charset=utf-8");
    }

    // Folder is declared first and therefore destroyed last, after the process that reads its
    // config and writes its log there.
    TTempFolder Folder;
    std::unique_ptr<TTestPki> Pki;
    std::unique_ptr<TPeerProcess> Server;
    uint16_t Port = 0;
    bool Started = false;
};


}

TRadicale& SharedRadicale()
{
    // A function-local static is built once, on the first call, and destroyed at program end,
    // which runs the destructor above.
    static std::unique_ptr<TRadicaleServer> server = std::make_unique<TRadicaleServer>();
    static TRadicale handle;
    handle.Started = server->Started;
    handle.Port = server->Port;
    handle.FLogFile = server->Folder.File("radicale.log");
    return handle;
}

std::string TRadicale::Base(const std::string& AHost) const { return "https://" + AHost + ":" + std::to_string(Port); }

std::string TRadicale::Log() const { return Testing::ReadFile(FLogFile); }

THttpResponse TRadicale::Send(const std::string& AUser, const std::string& APassword, const std::string& AMethod,
    const std::string& APath, const std::string& ABody, const std::string& AContentType)
{
    return SendAs(Base(), AUser, APassword, AMethod, APath, ABody, AContentType);
}

}
