#pragma once

// The fixed capability tables of the Outlook provider sessions (Exchange Web Services and
// Microsoft Graph): one row per feature in the declaration order of TOutlookFeature.

#include "Core/Ids.h"
#include "Domain/Outlook.h"

#include <span>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

struct TOutlookCapabilityRow {
    Domain::TOutlookFeature Feature;
    Domain::TFeatureAvailability Availability;
    const char* Detail;
};

// One record per row for the account, answered by AProvider and checked now.
std::vector<Domain::TOutlookCapability> OutlookCapabilities(
    const Core::TEntityId& AAccountId, std::string_view AProvider, std::span<const TOutlookCapabilityRow> ARows);

}
