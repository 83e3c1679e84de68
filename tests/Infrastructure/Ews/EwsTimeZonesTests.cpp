/*
 * Checks how time zone names become the Windows identifiers that Exchange expects, and how dates
 * are written into requests. The mapping reports an unknown name as a failure, normalization as an
 * empty text, and neither falls back to the local zone. The functions are called directly, without
 * a server.
 */
#include "Infrastructure/Ews/EwsTimeZones.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

TEST(EwsTimeZones, IanaNamesMapToWindowsIdentifiers)
{
    struct TCase {
        const char* Name;
        const char* Expected;
    };
    // Blanks around the name and its letter case do not matter in the look-up.
    const TCase cases[] = {
        {"  EUROPE/Berlin ", "W. Europe Standard Time"},
        {"europe/madrid", "W. Europe Standard Time"},  // the fixed table, not ICU's Romance zone
        {"Europe/Copenhagen", "W. Europe Standard Time"},
        {"europe/paris", "Romance Standard Time"},
        {"utc", "UTC"},
        {"Zulu", "UTC"},
        {"asia/calcutta", "India Standard Time"},
        // Outside the fixed table: ICU's CLDR mapping instead of the local zone.
        {"Europe/Helsinki", "FLE Standard Time"},
        {"america/sao_paulo", "E. South America Standard Time"},
    };
    for (const TCase& c : cases) {
        std::string windowsId = "stale";
        EXPECT_TRUE(TryMapIanaTimeZone(c.Name, windowsId)) << c.Name;
        EXPECT_EQ(windowsId, c.Expected) << c.Name;
    }
    std::string windowsId = "stale";
    // A failed mapping clears the output, so the earlier text cannot be taken for a result.
    EXPECT_FALSE(TryMapIanaTimeZone("Mars/Olympus_Mons", windowsId));
    EXPECT_EQ(windowsId, "");
    EXPECT_FALSE(TryMapIanaTimeZone("", windowsId));
}

TEST(EwsTimeZones, NormalizeKeepsWindowsIdsAndLeavesUnknownZonesOut)
{
    EXPECT_EQ(NormalizeEwsTimeZoneId(""), "");
    EXPECT_EQ(NormalizeEwsTimeZoneId("  "), "");
    EXPECT_EQ(NormalizeEwsTimeZoneId(" europe/berlin "), "W. Europe Standard Time");
    // Windows identifiers and offset forms pass through unchanged.
    EXPECT_EQ(NormalizeEwsTimeZoneId("Pacific Standard Time"), "Pacific Standard Time");
    EXPECT_EQ(NormalizeEwsTimeZoneId("UTC+05:30"), "UTC+05:30");
    EXPECT_EQ(NormalizeEwsTimeZoneId("utc"), "UTC");
    // An unknown name is left out rather than replaced by the local zone.
    EXPECT_EQ(NormalizeEwsTimeZoneId("Mars/Olympus_Mons"), "");
    EXPECT_EQ(NormalizeEwsTimeZoneId("Lokale Zeit"), "");
    std::string platform = PlatformLocalTimeZoneName();
    // A system may report no local zone name; the comparison is then skipped.
    if (!platform.empty()) {
        EXPECT_EQ(NormalizeEwsTimeZoneId(platform), EwsLocalTimeZoneId());
    }
    EXPECT_FALSE(LocalTimeZoneId().empty());
}

TEST(EwsTimeZones, DateTextsAndRestriction)
{
    Core::TDateTime value = Core::TDateTime::Encode(2024, 3, 9, 7, 5, 3, 250);
    // The plain format drops the 250 milliseconds and has no zone mark, while the restriction ends
    // in ".250Z". A date that is not set gives no restriction.
    EXPECT_EQ(FormatEwsDateTime(value), "2024-03-09T07:05:03");
    EXPECT_EQ(ReceivedSinceRestriction(Core::TDateTime()), "");
    EXPECT_EQ(ReceivedSinceRestriction(value),
        "<m:Restriction><t:IsGreaterThanOrEqualTo><t:FieldURI FieldURI=\"item:DateTimeReceived\" />"
        "<t:FieldURIOrConstant><t:Constant Value=\"2024-03-09T07:05:03.250Z\" /></t:FieldURIOrConstant>"
        "</t:IsGreaterThanOrEqualTo></m:Restriction>");
}

}
}
