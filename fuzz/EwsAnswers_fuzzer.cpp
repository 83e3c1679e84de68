// Fuzz target of the Exchange Web Services answer readers: change lists, pull events,
// folder pages and folder reads, mail items, autodiscover answers and the Outlook-session
// checks and rule XML. Contract: no sanitizer report, only our Exception types escape
// (an answer that is no XML, or one the reader refuses), every reader sees the same text.

#include "FuzzSupport.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Ews/ExchangeOutlookXml.h"

#include <string>

using namespace Velmora;
using namespace Velmora::Infrastructure;

namespace {

template <typename TRead>
void Tolerate(TRead&& ARead)
{
    try {
        ARead();
    } catch (const Core::Exception&) {
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    Tolerate([&] { ReadEwsSyncResult(input); });
    Tolerate([&] {
        std::string watermark = "w";
        ReadEwsPullEvents(input, watermark);
    });
    Tolerate([&] { ReadEwsPullSubscription(input); });
    for (bool calendars : {false, true})
        Tolerate([&] { ReadEwsFolderPage(input, 3, calendars); });
    Tolerate([&] {
        TEwsFolderSummary summary;
        ReadEwsFolderAccessState(input, "inbox", summary);
    });
    Tolerate([&] { ReadDistinguishedFolderSummaries(input, {"inbox", "drafts"}); });
    Tolerate([&] { ReadAutodiscoverSettings(input); });
    Tolerate([&] { ReadCreatedFolderId(input, "Ordner anlegen"); });
    Tolerate([&] {
        TEwsXmlDocument document = LoadEwsXml(input);
        size_t children = 0;
        for (pugi::xml_node item : CollectEwsMailItems(*document, &children)) {
            const TEwsMailItem read = ReadEwsMailItem(item, "account", "folder", "drafts");
            VelmoraFuzz::Check(read.Message.ServerId == EwsAttributeText(XmlChildElement(item, "ItemId"), "Id"));
            RebuildEwsMailItem(item, read.Message, "account", "folder");
        }
        Tolerate([&] { ExchangeOutlookXml::CheckAllResponseCodes(*document, "Regeln"); });
        ExchangeOutlookXml::TrimmedText(*document, "Rule");
        ExchangeOutlookXml::ElementInt(*document, "Priority");
        if (pugi::xml_node root = document->document_element())
            ExchangeOutlookXml::SelfContainedXml(root.first_child() ? root.first_child() : root);
    });
    ExchangeOutlookXml::DeclareRuleNamespaces(std::string(input));
    return 0;
}
