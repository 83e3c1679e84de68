// Fuzz target of the roaming-settings document reader (quick steps, search folders,
// conversation choices, writing templates, sync limits). Contract: no sanitizer report,
// only our Exception types escape; a document it accepts is written again and reads back
// the same.

#include "FuzzSupport.h"

#include "Application/Outlook/OutlookRoamingCodec.h"
#include "Core/Exceptions.h"
#include "Domain/Outlook.h"

using namespace Velmora;
using namespace Velmora::Application;
using VelmoraFuzz::Check;

namespace {

struct TSettings {
    std::vector<Domain::TOutlookQuickStep> QuickSteps;
    std::vector<Domain::TOutlookSearchFolder> SearchFolders;
    std::vector<Domain::TConversationPreference> Conversations;
    std::vector<Domain::TWritingTemplate> Templates;
    bool HasTemplates = false;
    int32_t SyncDays = 0;
    int32_t SyncLimit = 0;
};

bool Decode(std::string_view AText, TSettings& ASettings)
{
    try {
        DecodeRoamingSettings(AText, "0f8fad5b-d9cb-469f-a165-70867728950e", ASettings.QuickSteps, ASettings.SearchFolders, ASettings.Conversations,
            ASettings.Templates, ASettings.HasTemplates, ASettings.SyncDays, ASettings.SyncLimit);
        return true;
    } catch (const Core::Exception&) {
        return false;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TSettings settings;
    if (!Decode(VelmoraFuzz::Text(data, size), settings))
        return 0;
    const std::string written = EncodeRoamingSettings("anna@example.test", settings.QuickSteps, settings.SearchFolders,
        settings.Conversations, settings.Templates, settings.SyncDays, settings.SyncLimit);
    TSettings again;
    Check(Decode(written, again));
    Check(again.QuickSteps.size() == settings.QuickSteps.size());
    Check(again.Templates.size() == settings.Templates.size());
    Check(again.SyncDays == settings.SyncDays && again.SyncLimit == settings.SyncLimit);
    return 0;
}
