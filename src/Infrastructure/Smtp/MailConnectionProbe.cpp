#include "Infrastructure/Smtp/MailConnectionProbe.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Smtp/SmtpClient.h"

#include <curl/curl.h>

#include <mutex>

namespace Velmora::Infrastructure {

namespace {

constexpr int ProbeConnectTimeoutMs = 10000;
constexpr int ProbeReadTimeoutMs = 20000;

size_t Discard(char*, size_t ASize, size_t ACount, void*)
{
    return ASize * ACount;
}

// IMAP (RFC 9051) through libcurl: connect with TLS or STARTTLS, log in, SELECT INBOX,
// NOOP, LOGOUT.
void ProbeImap(const Domain::TMailAccountSettings& ASettings, const std::string& APassword)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    bool implicitTls = Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.IncomingSecurity), "tls");
    auto tls = CreateTlsIoHandler(ASettings.IncomingHost);
    std::string host = Core::TrimCopy(ASettings.IncomingHost);
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    std::string url = std::string(implicitTls ? "imaps://" : "imap://") + host + ":" + std::to_string(ASettings.IncomingPort) + "/INBOX";
    CURL* curl = curl_easy_init();
    if (!curl)
        throw Core::EInvalidOperation("libcurl konnte nicht initialisiert werden.");
    char errorBuffer[CURL_ERROR_SIZE] {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "imap,imaps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ProbeConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(ProbeReadTimeoutMs / 1000));
    curl_easy_setopt(curl, CURLOPT_USERNAME, ASettings.IncomingUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, APassword.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    if (!implicitTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    tls->ApplyToCurl(curl);
    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result == CURLE_OK)
        return;
    std::string detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
    if (detail.find("Select failed") != std::string::npos)
        throw Core::EInvalidOperation("Der IMAP-Posteingang konnte nicht geöffnet werden.");
    throw Core::EInvalidOperation(Core::FormatMessage("IMAP-Fehler bei %s: %s", {ASettings.IncomingHost, detail}));
}

}

void ProbeMailConnection(const Domain::TMailAccountSettings& ASettings, const std::string& APassword)
{
    if (APassword.empty())
        throw Core::EArgumentException("Das Kennwort oder App-Passwort fehlt.");
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.IncomingSecurity), "none")
        || Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.OutgoingSecurity), "none"))
        throw Core::EArgumentException("Die automatische Einrichtung erlaubt nur verschlüsselte Verbindungen.");
    ProbeImap(ASettings, APassword);
    // The SMTP side signs in as well, so a wrong SMTP password fails the probe.
    TSmtpCredentials credentials;
    credentials.UserName = ASettings.OutgoingUser;
    credentials.Password = APassword;
    TSmtpClient client({ASettings.OutgoingHost, ASettings.OutgoingPort, ASettings.OutgoingSecurity, ProbeConnectTimeoutMs, ProbeReadTimeoutMs},
        credentials);
    client.Verify();
    client.Close();
}

}
