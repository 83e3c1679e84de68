#pragma once

// The two DAV servers of the tests, each started once per test program on first use and
// stopped when the program ends, both over TLS with a certificate of one test authority
// that the TLS policy trusts:
// - Radicale over its own TLS, with an htpasswd file;
// - Xandikos (the stricter server) behind nginx, which ends TLS and checks the users
//   with Basic authentication; one Xandikos process per user, each under its own path
//   prefix.
// Each server has two users, each with the calendars "work" (display name "Arbeit") and
// "plain" and the address book "people" ("Leute"); the synchronizer's user also has the
// address book "friends". Host names dav.example.test and other.example.test lead to
// both servers through the HTTP client's connect-to mappings. This header stays free of
// the test-peer helpers.

#include "Infrastructure/Http/HttpClient.h"

#include <cstdint>
#include <string>

namespace Velmora::Infrastructure::DavTesting {

inline constexpr const char* DavUserName = "erika";
inline constexpr const char* DavPassword = "geheim-123";
inline constexpr const char* DavSyncUserName = "max";
inline constexpr const char* DavSyncPassword = "max-456";

enum TDavServer { dsRadicale, dsXandikos };

// A calendar of the synchronizer's user on Xandikos whose REPORT answers are broken XML
// (nginx answers them); the test that needs it makes it with MKCALENDAR.
inline constexpr const char* BrokenReportCollection = "kaputt";

class TDavPeer {
public:
    std::string Base(const std::string& AHost = "127.0.0.1") const;
    std::string Log() const;
    // Where discovery of a user's collections starts (a path below Base).
    std::string RootPath(const std::string& AUser) const;
    // The path of one of a user's collections, with a trailing "/".
    std::string CollectionPath(const std::string& AUser, const std::string& ACollection) const;
    // A request with a user's credentials, outside the client under test (PROPFIND and
    // REPORT with depth 1).
    THttpResponse Send(const std::string& AUser, const std::string& APassword, const std::string& AMethod,
        const std::string& APath, const std::string& ABody = {},
        const std::string& AContentType = "application/xml; charset=utf-8") const;

    // Deletes every resource of one of a user's collections.
    void Clear(const std::string& AUser, const std::string& APassword, const std::string& ACollection) const;

    TDavServer Server = dsRadicale;
    std::string Name;
    bool Started = false;
    uint16_t Port = 0;
    std::string LogFiles;
    // The server certificate of the test authority (for 127.0.0.1 and the test host names)
    // and its key, for a peer that stands in front of this one.
    std::string CertFile;
    std::string KeyFile;
};

// The program's one instance of that server; also points the TLS policy and the host
// routes at the DAV peers again.
TDavPeer& SharedDavPeer(TDavServer AServer);

// For the names of parameterised tests.
std::string DavServerName(TDavServer AServer);

}
