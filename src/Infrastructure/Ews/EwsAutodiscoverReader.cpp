#include "Infrastructure/Ews/EwsReaders.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsDom.h"

#include <unordered_set>

namespace Velmora::Infrastructure {

// The plain-XML (POX) autodiscover request of the Outlook provider schema.
std::string BuildAutodiscoverRequest(std::string_view AEmailAddress)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<Autodiscover xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/outlook/requestschema/2006\"><Request>"
           "<EMailAddress>"
        + XmlEscape(AEmailAddress)
        + "</EMailAddress><AcceptableResponseSchema>http://schemas.microsoft.com/exchange/autodiscover/outlook/responseschema/2006a"
          "</AcceptableResponseSchema></Request></Autodiscover>";
}

TEwsAutodiscoverSettings ReadAutodiscoverSettings(std::string_view AResponseText)
{
    TEwsXmlDocument doc = LoadEwsXml(AResponseText);
    TEwsAutodiscoverSettings settings;
    settings.EwsUrl = EwsChildText(*doc, "EwsUrl");
    if (settings.EwsUrl.empty())
        throw Core::EInvalidOperation("Autodiscover lieferte keine EWS-URL.");
    if (!Core::AsciiStartsWithIgnoreCase(settings.EwsUrl, "https://"))
        throw Core::EInvalidOperation("Exchange lieferte keine sichere HTTPS-URL.");
    std::vector<pugi::xml_node> entries = FindXmlElements(*doc, "AlternativeMailbox");
    if (entries.empty())
        entries = FindXmlElements(*doc, "AlternateMailbox");
    std::unordered_set<std::string> seen;
    for (pugi::xml_node entry : entries) {
        if (!Core::AsciiEqualsIgnoreCase(EwsChildText(entry, "Type"), "Delegate"))
            continue;
        TEwsSharedMailbox mailbox {EwsChildText(entry, "DisplayName"), Core::AsciiLowerCase(EwsChildText(entry, "SmtpAddress"))};
        if (mailbox.SmtpAddress.empty())
            continue;
        if (seen.insert(mailbox.SmtpAddress).second)
            settings.SharedMailboxes.push_back(std::move(mailbox));
    }
    return settings;
}

}
