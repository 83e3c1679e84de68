#pragma once

// Radicale, started once per test program over its own TLS (a certificate of a test
// authority that the TLS policy trusts) with two htpasswd users, each with the
// collections "work" (display name "Arbeit"), "plain" (calendars) and "people" (address
// book, "Leute"). Host names dav.example.test and other.example.test lead to it through
// the HTTP client's connect-to mappings. This header stays free of the test-peer
// helpers so that store tests can include it.

#include "Infrastructure/Http/HttpClient.h"

#include <cstdint>
#include <string>

namespace Velmora::Infrastructure::DavTesting {

inline constexpr const char* DavUserName = "erika";
inline constexpr const char* DavPassword = "geheim-123";
inline constexpr const char* DavSyncUserName = "max";
inline constexpr const char* DavSyncPassword = "max-456";

class TRadicale {
public:
    std::string Base(const std::string& AHost = "127.0.0.1") const;
    std::string Log() const;
    // A request with a user's credentials, outside the client under test.
    THttpResponse Send(const std::string& AUser, const std::string& APassword, const std::string& AMethod,
        const std::string& APath, const std::string& ABody = {},
        const std::string& AContentType = "application/xml; charset=utf-8");

    bool Started = false;
    uint16_t Port = 0;
    std::string FLogFile;
};

// The program's one Radicale, started on first use and stopped when the program ends.
TRadicale& SharedRadicale();

}
