// Autodiscover and change tracking of TExchangeEwsClient.

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Ews/EwsXml.h"

namespace Velmora::Infrastructure {

TEwsAutodiscoverSettings TExchangeEwsClient::AutodiscoverSettings()
{
    size_t at = FEmailAddress.rfind('@');
    if (at == std::string::npos)
        throw Core::EArgumentException("Bitte eine gültige Exchange-Adresse eingeben.");
    std::string domain = Core::TrimCopy(std::string_view(FEmailAddress).substr(at + 1));
    return AutodiscoverSettingsAt("https://autodiscover." + domain + "/autodiscover/autodiscover.xml");
}

TEwsAutodiscoverSettings TExchangeEwsClient::AutodiscoverSettingsAt(const std::string& AAutodiscoverUrl)
{
    std::string url = Core::TrimCopy(AAutodiscoverUrl);
    if (!Core::AsciiStartsWithIgnoreCase(url, "https://"))
        throw Core::EArgumentException("Exchange-Autodiscover wird ausschließlich über HTTPS ausgeführt.");
    return ReadAutodiscoverSettings(PostSoapRequest(url, BuildAutodiscoverRequest(FEmailAddress)));
}

std::string TExchangeEwsClient::Autodiscover()
{
    return AutodiscoverSettings().EwsUrl;
}

std::string TExchangeEwsClient::AutodiscoverAt(const std::string& AAutodiscoverUrl)
{
    return AutodiscoverSettingsAt(AAutodiscoverUrl).EwsUrl;
}

// The caller keeps the sync state between calls: it goes into the request body here, and nothing
// is stored in the client.
TEwsSyncResult TExchangeEwsClient::SyncFolderItems(
    const std::string& AEwsUrl, const std::string& AFolderSpecifier, const std::string& ASyncState, int32_t AMaximumChanges)
{
    return ReadEwsSyncResult(ExecuteXml(AEwsUrl, WrapSoapEnvelope(BuildSyncFolderItemsBody(AFolderSpecifier, ASyncState, AMaximumChanges))));
}

TEwsSyncResult TExchangeEwsClient::SyncFolderHierarchy(const std::string& AEwsUrl, const std::string& ASyncState)
{
    return ReadEwsSyncResult(ExecuteXml(AEwsUrl, WrapSoapEnvelope(BuildSyncFolderHierarchyBody(ASyncState))));
}

TEwsPullSubscription TExchangeEwsClient::SubscribePull(const std::string& AEwsUrl, const std::vector<std::string>& AFolderSpecifiers)
{
    return ReadEwsPullSubscription(ExecuteXml(AEwsUrl, WrapSoapEnvelope(BuildSubscribePullBody(AFolderSpecifiers))));
}

// The watermark marks the place in the event stream, and EWS expects each GetEvents to carry the
// one of the latest answer. ASubscription is therefore a mutable reference whose watermark is
// handed to the reader.
bool TExchangeEwsClient::GetPullEvents(const std::string& AEwsUrl, TEwsPullSubscription& ASubscription)
{
    if (Core::Trim(ASubscription.Id).empty() || Core::Trim(ASubscription.Watermark).empty())
        throw Core::EArgumentException("Ungültiges EWS-Abonnement.");
    // Both values become XML text, so a "&" or "<" in them has to be escaped or the envelope would
    // no longer parse.
    std::string body = "<m:GetEvents><m:SubscriptionId>" + XmlEscape(ASubscription.Id) + "</m:SubscriptionId><m:Watermark>"
        + XmlEscape(ASubscription.Watermark) + "</m:Watermark></m:GetEvents>";
    return ReadEwsPullEvents(ExecuteXml(AEwsUrl, WrapSoapEnvelope(body)), ASubscription.Watermark);
}

// A blank id is a silent no-op, unlike in GetPullEvents, so a caller that never subscribed can
// call this too.
void TExchangeEwsClient::Unsubscribe(const std::string& AEwsUrl, const std::string& ASubscriptionId)
{
    std::string_view id = Core::Trim(ASubscriptionId);
    if (id.empty())
        return;
    std::string answer = ExecuteXml(AEwsUrl, WrapSoapEnvelope("<m:Unsubscribe><m:SubscriptionId>" + XmlEscape(id) + "</m:SubscriptionId></m:Unsubscribe>"));
    CheckEwsResponse(answer, "Änderungsbenachrichtigungen beenden");
}

}
