#pragma once

// The one TLS configuration of every client connection of the program: IMAP and SMTP
// sockets, the connection probe, OAuth token requests and every libcurl handle.
//
// Policy (one object per connection, made by CreateTlsIoHandler for the peer's host):
// - TLS 1.2 at least, OpenSSL security level 2;
// - the peer is verified (SSL_VERIFY_PEER, chain depth 12) and its certificate must
//   name the host (RFC 6125 through X509_check_host; SNI carries the same name);
// - trust comes from the system's store (OpenSSL's default paths) plus one CA bundle
//   file: "cacert.pem" in the program folder when it exists, otherwise the first
//   existing system bundle of a fixed list, otherwise none;
// - a server whose certificates no public authority issues (a test server of one's own)
//   is trusted through a file of anchors for that host alone, "trust/<host>.pem" in the
//   data root (TrustCertificatesForHost): its anchors take part only in connections to
//   that host name, so they can vouch for no other server. A connection whose server
//   shows a certificate no anchor vouches for (self-signed, or of an unknown authority)
//   still fails; when that certificate is within its validity and names the host, the
//   thread that made the connection can take it (TakeUntrustedServerCertificate) and let
//   the user make it the host's anchor (TrustCertificateTextForHost). An expired or
//   wrong-host certificate is refused with that reason and never offered.

#include "Domain/ServerCertificate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct ssl_ctx_st;
struct ssl_st;

namespace Velmora::Infrastructure {

class TTlsIoHandler {
public:
    // AHostName is trimmed; an empty name raises EArgumentException
    // "TLS host name must not be empty.".
    // AHostTrust: a file of anchors trusted for this connection only (empty: none).
    TTlsIoHandler(std::string_view AHostName, std::string ACaBundle, std::string AHostTrust = {});

    // The trimmed host name the certificate must match.
    const std::string& HostName() const { return FHostName; }
    // "tls://" followed by the host name.
    std::string UriToCheck() const { return "tls://" + FHostName; }
    // The extra CA bundle file, empty when only the system store is used.
    const std::string& CaBundle() const { return FCaBundle; }
    // The host's own anchors file, empty when the host has none.
    const std::string& HostTrust() const { return FHostTrust; }

    static constexpr int VerifyDepth = 12;
    static constexpr int SecurityLevel = 2;

    // Applies protocol floor, security level, verification mode and depth and the trust
    // stores to a client context. Raises EInvalidOperation when OpenSSL refuses a setting.
    void ConfigureContext(ssl_ctx_st* AContext) const;
    // Sets SNI and the host-name check on one connection of such a context.
    void ConfigureConnection(ssl_st* ASsl) const;
    // Puts the same policy on a libcurl easy handle (CURL*): TLS 1.2 floor, peer and host
    // verification, and ConfigureContext through CURLOPT_SSL_CTX_FUNCTION. The handler
    // must outlive the handle's transfers.
    void ApplyToCurl(void* ACurlHandle) const;

private:
    std::string FHostName;
    std::string FCaBundle;
    std::string FHostTrust;
};

// A new handler for AHostName with the CA bundle of FindCaBundle and the host's own
// anchors file when one exists.
std::unique_ptr<TTlsIoHandler> CreateTlsIoHandler(std::string_view AHostName);

// The folder of the running program without a trailing "/" (the current directory when
// it cannot be found), or the folder set by SetTlsProgramFolder.
std::string TlsProgramFolder();
// Replaces the folder searched for "cacert.pem" (tests point it at their own folder);
// an empty text restores the program's folder.
void SetTlsProgramFolder(std::string AFolder);

// "cacert.pem" in the program folder; else the first existing of
// "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
// "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"; else empty.
std::string FindCaBundle();

// "<data root>/trust/<host>.pem" for AHostName (trimmed, lower-cased, without a final
// "."), whether or not it exists; empty for a name that cannot be a file name of that
// folder (empty, starting with ".", or holding characters other than letters, digits and
// ".-_:").
std::string HostTrustFile(std::string_view AHostName);
// Makes the certificates of the PEM file APemFile the host's own anchors (replacing
// earlier ones). Raises EArgumentException for a host name HostTrustFile refuses and
// EInvalidOperation when the file holds no certificate or cannot be written.
void TrustCertificatesForHost(std::string_view AHostName, const std::string& APemFile);

// Writes the certificates of the PEM text APem as the host's own anchors (replacing
// earlier ones), through a temporary sibling into the private trust folder; raises like
// TrustCertificatesForHost.
void TrustCertificateTextForHost(std::string_view AHostName, std::string_view APem);

// The certificate the last handshake of this thread refused for want of an anchor
// (cleared by the call); none when no handshake since ClearUntrustedServerCertificate
// failed that way, or when the certificate was expired, not yet valid or for another host.
std::optional<Domain::TServerCertificate> TakeUntrustedServerCertificate();
void ClearUntrustedServerCertificate();
// The description of a PEM certificate for AHost (empty Pem when APem holds none).
Domain::TServerCertificate DescribeServerCertificate(std::string_view AHost, std::string_view APem);

// The text of the last OpenSSL errors of this thread (the queue is emptied), for
// messages; empty when there are none.
std::string TakeOpenSslErrors();

}
