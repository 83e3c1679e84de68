#pragma once

// A server certificate that no anchor of the TLS policy vouches for (self-signed, or
// issued by an authority the machine does not know), as a person needs to see it before
// deciding to trust it for that one host.

#include "Core/Exceptions.h"

#include <string>

namespace Velmora::Domain {

struct TServerCertificate {
    // The host name the connection was made to, which the certificate names.
    std::string Host;
    std::string Subject;
    std::string Issuer;
    // UTC, "YYYY-MM-DD HH:MM:SS".
    std::string NotBefore;
    std::string NotAfter;
    // SHA-256 over the DER form, upper-case hex pairs separated by ":".
    std::string Sha256Fingerprint;
    // The certificate in PEM form (what becomes the host's anchor when trusted).
    std::string Pem;
    // The host already has anchors of its own and the server now shows another certificate.
    bool ReplacesTrusted = false;
    // OpenSSL's text of the verification error ("self-signed certificate", ...).
    std::string Reason;
};

// A connection failed only because its server's certificate is unknown; the message is
// the connection's own error.
class EUntrustedServerCertificate : public Core::EInvalidOperation {
public:
    EUntrustedServerCertificate(const std::string& AMessage, TServerCertificate ACertificate)
        : Core::EInvalidOperation(AMessage)
        , FCertificate(std::move(ACertificate))
    {
    }
    const TServerCertificate& Certificate() const { return FCertificate; }

private:
    TServerCertificate FCertificate;
};

}
