#pragma once

// One SMTP connection (RFC 5321) through libcurl under the program's TLS policy:
// plain, implicit TLS (RFC 8314) or STARTTLS (RFC 3207, required: a server that does not
// offer it fails the connection), AUTH LOGIN/PLAIN or XOAUTH2 after EHLO, then mail
// transactions. libcurl does the DATA dot-stuffing and the final "." line, so the
// message bytes given here are plain RFC 5322 text. The server's reply lines are kept
// for the error texts. Cancellation comes from another thread through the flag, which
// the transfer's progress callback reads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

struct TSmtpEndpoint {
    std::string Host;
    int32_t Port = 587;
    // "none", "tls", anything else STARTTLS; compared without regard to case.
    std::string Security;
    int ConnectTimeoutMs = 15000;
    int ReadTimeoutMs = 60000;
};

struct TSmtpCredentials {
    std::string UserName;
    std::string Password;
    // Set: XOAUTH2 with this bearer token instead of the password.
    std::string AccessToken;
    bool UseXOAuth2 = false;
    // False: no AUTH at all.
    bool Authenticate = true;
};

class TSmtpClient {
public:
    TSmtpClient(TSmtpEndpoint AEndpoint, TSmtpCredentials ACredentials, const std::atomic<int32_t>* ACancelled = nullptr);
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    // One mail transaction: MAIL FROM AFrom, RCPT TO each recipient, DATA AMessage.
    // Opens the connection (greeting, EHLO, STARTTLS, AUTH) on first use and keeps it
    // for further transactions. A refused recipient fails the transaction with the
    // address and the server's reply; a failure after the data with its final "." reached
    // the server (written whole and acknowledged by the server's TCP) and before the final
    // reply raises Application::EMailDeliveryUncertain (also when cancelled then); a lost
    // connection says so, also one lost while the data was on its way: that message did
    // not arrive and can go again.
    void SendMail(const std::string& AFrom, const std::vector<std::string>& ARecipients, const std::string& AMessage);
    // Called once per transaction just before the last of the data goes to the server
    // (on the sending thread); a handler that raises stops the transaction before the
    // data is complete.
    void SetOnDataHandedOver(std::function<void()> AHandler);
    // Connects, signs in and sends NOOP: proves host, TLS and credentials.
    void Verify();
    // QUIT and disconnect.
    void Close();

    // The server's last reply line, for messages.
    std::string LastReply() const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Refuses an envelope address that is empty or holds CR, LF, "<" or ">"
// (EArgumentException "Die Adresse %s kann nicht als SMTP-Empfänger verwendet werden.").
void CheckEnvelopeAddress(const std::string& AAddress);

}
