#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsIntegratedSignIn.h"
#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <curl/curl.h>

#include <cstring>

namespace Velmora::Infrastructure {

namespace {

constexpr const char* AbortMessage = "Die Exchange-Anfrage wurde abgebrochen.";

}

std::string EwsUrlHost(const std::string& AUrl)
{
    CURLU* url = curl_url();
    std::string host;
    if (url && curl_url_set(url, CURLUPART_URL, AUrl.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
            host = part;
            curl_free(part);
        }
    }
    curl_url_cleanup(url);
    return host;
}

void WipeSecret(std::string& AText)
{
    volatile char* data = AText.data();
    for (size_t i = 0; i < AText.size(); ++i)
        data[i] = '\0';
    AText.clear();
}

namespace {

// Each of the five scheme words a WWW-Authenticate value names, once, in a fixed order.
void AddOfferedSchemes(std::string_view AValue, std::string& ASchemes)
{
    for (const char* scheme : {"Basic", "Negotiate", "NTLM", "Digest", "Bearer"}) {
        if (Core::AsciiFindIgnoreCase(AValue, scheme) == std::string_view::npos
            || Core::AsciiFindIgnoreCase(ASchemes, scheme) != std::string_view::npos)
            continue;
        if (!ASchemes.empty())
            ASchemes += ", ";
        ASchemes += scheme;
    }
}

bool OffersScheme(const TEwsHttpAnswer& AAnswer, const std::string& AUrl, std::initializer_list<std::string_view> ANames)
{
    if (AAnswer.StatusCode != 401 || !Core::AsciiStartsWithIgnoreCase(AUrl, "https://"))
        return false;
    std::string_view schemes = AAnswer.AuthenticationSchemes;
    size_t start = 0;
    while (start <= schemes.size()) {
        size_t comma = schemes.find(',', start);
        std::string_view item = Core::Trim(schemes.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        for (std::string_view name : ANames) {
            if (Core::AsciiEqualsIgnoreCase(item, name) || Core::AsciiStartsWithIgnoreCase(item, std::string(name) + " "))
                return true;
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return false;
}

bool OffersBasicScheme(const TEwsHttpAnswer& AAnswer, const std::string& AUrl)
{
    return OffersScheme(AAnswer, AUrl, {"Basic"});
}

bool OffersNegotiateScheme(const TEwsHttpAnswer& AAnswer, const std::string& AUrl)
{
    return OffersScheme(AAnswer, AUrl, {"Negotiate", "NTLM"});
}

}

std::string WrapSoapEnvelope(std::string_view ABody)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\" "
           "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\">"
           "<s:Header><t:RequestServerVersion Version=\"Exchange2016\" /></s:Header><s:Body>"
        + std::string(ABody) + "</s:Body></s:Envelope>";
}

TExchangeEwsClient::TExchangeEwsClient() = default;

TExchangeEwsClient::TExchangeEwsClient(std::string_view AEmailAddress, std::string_view AUserName, std::string_view APassword)
    : FEmailAddress(Core::Trim(AEmailAddress))
    , FUserName(Core::Trim(AUserName))
    , FPassword(APassword)
{
    if (FUserName.empty())
        FUserName = FEmailAddress;
}

std::unique_ptr<TExchangeEwsClient> TExchangeEwsClient::CreateOAuth(
    std::string_view AEmailAddress, std::shared_ptr<IEwsAccessTokenProvider> AAccessTokenProvider, std::string_view AOAuthResource)
{
    if (!AAccessTokenProvider)
        throw Core::EArgumentNilException("AAccessTokenProvider");
    std::unique_ptr<TExchangeEwsClient> client(new TExchangeEwsClient());
    client->FEmailAddress = Core::TrimCopy(AEmailAddress);
    client->FUserName = client->FEmailAddress;
    client->FAccessTokenProvider = std::move(AAccessTokenProvider);
    client->FOAuthResourceHost = EwsUrlHost(Core::TrimCopy(AOAuthResource));
    if (client->FOAuthResourceHost.empty())
        throw Core::EArgumentException("Die Exchange-OAuth-Ressource ist keine gültige HTTPS-URL.");
    return client;
}

TExchangeEwsClient::~TExchangeEwsClient()
{
    CancelRequests();
    {
        std::lock_guard guard(FRequestLock);
        FActiveRequest.reset();
    }
    WipeSecret(FPassword);
    FAccessTokenProvider.reset();
}

void TExchangeEwsClient::SetIntegratedSignInHost(std::string_view AHost)
{
    FIntegratedSignInHost = Core::TrimCopy(AHost);
}

void TExchangeEwsClient::CancelRequests()
{
    FCancelled.exchange(1);
    std::shared_ptr<THttpCancelToken> active;
    {
        std::lock_guard guard(FRequestLock);
        active = FActiveRequest;
    }
    if (active)
        active->Cancel();
}

std::string TExchangeEwsClient::ExecuteXml(const std::string& AEwsUrl, const std::string& AEnvelope)
{
    return PostSoapRequest(AEwsUrl, AEnvelope);
}

TEwsHttpAnswer TExchangeEwsClient::SendHttpRequest(
    const std::string& AUrl, const std::string& ABody, TEwsPasswordAuthenticationStrategy AStrategy, const std::string& AAccessToken)
{
    if (FCancelled.load() != 0)
        throw Core::EAbort(AbortMessage);
    THttpRequest request;
    request.Method = "POST";
    request.Url = AUrl;
    request.Headers = {{"Accept", "text/xml"}, {"Content-Type", "text/xml; charset=utf-8"}};
    request.Body = THttpBody::FromBytes(ABody);
    request.UserAgent = "Velmora Exchange EWS";
    request.ConnectTimeoutMs = 15000;
    request.ResponseTimeoutMs = AStrategy == epasWindowsIntegrated ? 30000 : 15000;
    request.MaxResponseBytes = FMaxResponseBytes;
    request.SendOnce = FSendOnce;
    std::string basic;
    if (!AAccessToken.empty()) {
        request.Headers.push_back({"Authorization", "Bearer " + AAccessToken});
    } else if (AStrategy == epasBasic) {
        std::string credentials = FUserName + ":" + FPassword;
        basic = "Basic " + EncodeBase64(credentials);
        WipeSecret(credentials);
        request.Headers.push_back({"Authorization", basic});
    } else if (AStrategy == epasStoredCredentials) {
        // The HTTP layer answers the server's NTLM challenge with the configured user
        // ("DOMAIN\user" or "user@domain"), never with the ticket cache.
        request.AuthScheme = hasNtlm;
        request.UserName = FUserName;
        request.Password = FPassword;
    } else if (AStrategy == epasWindowsIntegrated) {
        request.AuthScheme = hasNegotiate;
    }
    auto token = std::make_shared<THttpCancelToken>();
    request.CancelToken = token;
    {
        std::lock_guard guard(FRequestLock);
        FActiveRequest = token;
    }
    // A cancellation between the first check and the publication still reaches it.
    if (FCancelled.load() != 0)
        token->Cancel();
    auto clearActive = [&] {
        std::lock_guard guard(FRequestLock);
        if (FActiveRequest == token)
            FActiveRequest.reset();
    };
    THttpResponse response;
    try {
        response = ExecuteHttpRequest(request);
    } catch (const EHttpAborted& error) {
        clearActive();
        WipeSecret(basic);
        WipeSecret(request.Password);
        // A message that went whole may be delivered: the hand-over needs to know.
        if (FSendOnce && error.RequestDelivered)
            throw;
        throw Core::EAbort(AbortMessage);
    } catch (...) {
        clearActive();
        WipeSecret(basic);
        WipeSecret(request.Password);
        throw;
    }
    clearActive();
    WipeSecret(basic);
    WipeSecret(request.Password);
    if (!request.Headers.empty())
        WipeSecret(request.Headers.back().Value);
    TEwsHttpAnswer answer;
    answer.StatusCode = response.StatusCode;
    answer.StatusText = response.StatusText;
    for (const THttpHeader& header : response.Headers) {
        if (Core::AsciiEqualsIgnoreCase(header.Name, "WWW-Authenticate"))
            AddOfferedSchemes(header.Value, answer.AuthenticationSchemes);
    }
    answer.Content = std::move(response.Body);
    return answer;
}

TEwsHttpAnswer TExchangeEwsClient::Attempt(
    const std::string& AUrl, const std::string& ABody, TEwsPasswordAuthenticationStrategy AStrategy, const std::string& AAccessToken)
{
    return SendHttpRequest(AUrl, ABody, AStrategy, AAccessToken);
}

std::string TExchangeEwsClient::PostSoapRequest(const std::string& AEwsUrl, const std::string& AXml)
{
    std::string url = Core::TrimCopy(AEwsUrl);
    if (url.empty())
        throw Core::EArgumentException("Die Exchange-URL fehlt.");
    if (!Core::AsciiStartsWithIgnoreCase(url, "https://"))
        throw Core::EArgumentException("Exchange-Anmeldedaten werden ausschließlich über HTTPS gesendet.");
    std::string host = EwsUrlHost(url);
    TEwsHttpAnswer answer;
    if (FAccessTokenProvider) {
        if (!Core::AsciiEqualsIgnoreCase(host, FOAuthResourceHost))
            throw Core::EInvalidOperation("Das OAuth-Zugriffstoken darf nur an den konfigurierten Exchange-Ressourcenhost gesendet werden.");
        std::string token = Core::TrimCopy(FAccessTokenProvider->GetAccessToken());
        if (token.empty())
            throw Core::EInvalidOperation("Der OAuth-Anbieter lieferte kein Zugriffstoken.");
        try {
            answer = Attempt(url, AXml, epasAutomatic, token);
        } catch (...) {
            WipeSecret(token);
            throw;
        }
        WipeSecret(token);
    } else {
        if (!Core::AsciiEqualsIgnoreCase(FAuthenticationHost, host)) {
            FAuthenticationHost = host;
            FPasswordAuthenticationStrategy = epasAutomatic;
        }
        TEwsPasswordAuthenticationStrategy strategy = FPasswordAuthenticationStrategy;
        if (strategy == epasAutomatic) {
            bool integrated = !FIntegratedSignInHost.empty() && Core::AsciiEqualsIgnoreCase(FIntegratedSignInHost, host)
                && CanUseWindowsSignIn(FEmailAddress, FUserName);
            strategy = integrated ? epasWindowsIntegrated : epasStoredCredentials;
        }
        answer = Attempt(url, AXml, strategy, {});
        if (answer.StatusCode == 401 && strategy == epasWindowsIntegrated && OffersNegotiateScheme(answer, url)) {
            strategy = epasStoredCredentials;
            answer = Attempt(url, AXml, strategy, {});
        }
        if (answer.StatusCode == 401 && strategy != epasBasic && !OffersBasicScheme(answer, url)) {
            strategy = epasAnonymous;
            answer = Attempt(url, AXml, strategy, {});
        }
        if (OffersBasicScheme(answer, url)) {
            strategy = epasBasic;
            answer = Attempt(url, AXml, strategy, {});
        }
        if (answer.StatusCode >= 200 && answer.StatusCode <= 299 && strategy != epasAnonymous)
            FPasswordAuthenticationStrategy = strategy;
        else if (answer.StatusCode == 401)
            FPasswordAuthenticationStrategy = epasAutomatic;
    }
    std::string text = answer.Content.empty() ? std::string() : DecodeXmlBytes(answer.Content);
    if (answer.StatusCode < 200 || answer.StatusCode > 299) {
        std::string status = std::to_string(answer.StatusCode);
        if (answer.StatusCode == 401) {
            std::string offered = answer.AuthenticationSchemes.empty() ? "nicht angegeben" : answer.AuthenticationSchemes;
            if (FAccessTokenProvider)
                throw Core::EInvalidOperation(Core::FormatMessage(
                    "Exchange lehnte das OAuth-Zugriffstoken ab (HTTP 401). Angebotene Anmeldung: %s. Bitte OAuth erneut verbinden.", {offered}));
            throw Core::EInvalidOperation(Core::FormatMessage(
                "Exchange lehnte die automatische Anmeldung über Windows, Negotiate/NTLM und Kennwort ab (HTTP 401). Angebotene Anmeldung: %s.",
                {offered}));
        }
        std::string detail;
        if (!Core::Trim(text).empty()) {
            try {
                TEwsXmlDocument doc = LoadEwsXml(text);
                detail = EwsChildText(*doc, "ResponseCode");
                if (detail.empty())
                    detail = EwsChildText(*doc, "MessageText");
            } catch (const EXmlParseError&) {
            }
        }
        if (!detail.empty())
            throw Core::EInvalidOperation(
                Core::FormatMessage("Exchange antwortete mit HTTP %s (%s): %s.", {status, answer.StatusText, detail}));
        throw Core::EInvalidOperation(Core::FormatMessage("Exchange antwortete mit HTTP %s (%s).", {status, answer.StatusText}));
    }
    return text;
}

}
