/*
 * Expands a provider's constant feature table into records for one account, one per row and in the
 * same order.
 */
#include "Infrastructure/Providers/OutlookCapabilityTable.h"

namespace Velmora::Infrastructure {

std::vector<Domain::TOutlookCapability> OutlookCapabilities(
    const Core::TEntityId& AAccountId, std::string_view AProvider, std::span<const TOutlookCapabilityRow> ARows)
{
    // Taken once before the loop, so the records of one call carry the same time and can be
    // recognized as one check.
    const Core::TDateTime now = Core::TDateTime::Now();
    std::vector<Domain::TOutlookCapability> result;
    result.reserve(ARows.size());
    for (const TOutlookCapabilityRow& row : ARows) {
        Domain::TOutlookCapability capability;
        capability.AccountId = AAccountId;
        capability.Feature = row.Feature;
        capability.Availability = row.Availability;
        capability.Provider = std::string(AProvider);
        capability.Detail = row.Detail;
        capability.CheckedUtc = now;
        result.push_back(std::move(capability));
    }
    return result;
}

}
