// The message options as tables: the two security flags, the priority toggles, and the
// delayed delivery entered as Berlin time across both clock changes.

#include "UI/Compose/ComposeOptions.h"

#include "Domain/TimeHelpers.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;

// Feeds values to the functions behind the message options and compares what they return, with no
// window or store involved. Security and priority are pure mappings from the current value to the
// next. The delay function also takes the current time and a time zone, and writes to the caller's
// value only when the answer is accepted or empty.
TEST(ComposeOptionTables, SignAndEncryptAreTwoFlagsAndThePriorityTogglesReturnToNormal)
{
    // Columns are the mode, then the mode after sign and after encrypt. Each toggle keeps the
    // other flag: sign on an encrypted message gives both.
    const std::tuple<Domain::TMailSecurityMode, Domain::TMailSecurityMode, Domain::TMailSecurityMode> security[] = {
        { Domain::msmNone, Domain::msmSign, Domain::msmEncrypt },
        { Domain::msmSign, Domain::msmNone, Domain::msmSignAndEncrypt },
        { Domain::msmEncrypt, Domain::msmSignAndEncrypt, Domain::msmNone },
        { Domain::msmSignAndEncrypt, Domain::msmEncrypt, Domain::msmSign },
    };
    for (const auto& [mode, afterSign, afterEncrypt] : security) {
        EXPECT_EQ(ComposeToggleSign(mode), afterSign) << int(mode);
        EXPECT_EQ(ComposeToggleEncrypt(mode), afterEncrypt) << int(mode);
        EXPECT_EQ(ComposeSignChecked(mode), mode == Domain::msmSign || mode == Domain::msmSignAndEncrypt);
        EXPECT_EQ(ComposeEncryptChecked(mode), mode == Domain::msmEncrypt || mode == Domain::msmSignAndEncrypt);
    }
    // High on a low message goes straight to high, without stopping at normal.
    const std::tuple<Domain::TMailPriority, Domain::TMailPriority, Domain::TMailPriority> priority[] = {
        { Domain::mpNormal, Domain::mpHigh, Domain::mpLow },
        { Domain::mpHigh, Domain::mpNormal, Domain::mpLow },
        { Domain::mpLow, Domain::mpHigh, Domain::mpNormal },
    };
    for (const auto& [value, afterHigh, afterLow] : priority) {
        EXPECT_EQ(ComposeToggleHighPriority(value), afterHigh) << int(value);
        EXPECT_EQ(ComposeToggleLowPriority(value), afterLow) << int(value);
    }
}

TEST(ComposeOptionTables, TheDelayIsBerlinTimeAndRefusesThePastTheInvalidAndTheSkippedHour)
{
    const auto berlin = Domain::TTimeZone::Find("Europe/Berlin");
    ASSERT_TRUE(berlin.has_value());
    const Core::TDateTime now = Core::TDateTime::Encode(2026, 3, 20, 12, 0); // 13:00 in Berlin
    // Stands for a delay set before; rejected answers must leave it in place.
    const Core::TDateTime earlier = Core::TDateTime::Encode(2026, 5, 1, 6, 0);
    struct TRow {
        const char* Answer;
        TComposeDelayResult Result;
        Core::TDateTime Expected;
    };
    // Expected times are UTC: 10:00 in July minus two hours is 08:00. An answer equal to now
    // already counts as past. In the repeated hour, 02:30 at UTC+1 is 01:30.
    const TRow rows[] = {
        { "", cdrCleared, Core::TDateTime::None() },
        { "   ", cdrCleared, Core::TDateTime::None() },
        { "20.03.2026 13:01", cdrSet, Core::TDateTime::Encode(2026, 3, 20, 12, 1) },
        { " 1.7.2026 10:00 ", cdrSet, Core::TDateTime::Encode(2026, 7, 1, 8, 0) }, // summer time
        { "01.07.2026 10:00:30", cdrSet, Core::TDateTime::Encode(2026, 7, 1, 8, 0, 30) },
        // The autumn's repeated hour counts as standard time (UTC+1).
        { "25.10.2026 02:30", cdrSet, Core::TDateTime::Encode(2026, 10, 25, 1, 30) },
        { "20.03.2026 12:59", cdrPast, earlier },
        { "20.03.2026 13:00", cdrPast, earlier },
        { "31.02.2026 10:00", cdrInvalid, earlier },
        { "1.1.2027 9:5", cdrInvalid, earlier },
        { "2027-01-01 09:00", cdrInvalid, earlier },
        { "01.01.2027", cdrInvalid, earlier },
        { "01.01.2027 24:00", cdrInvalid, earlier },
        { "01.01.2027 10:00 Uhr", cdrInvalid, earlier },
    };
    for (const TRow& row : rows) {
        // Reset for each row, so no row inherits an earlier result.
        Core::TDateTime value = earlier;
        EXPECT_EQ(ComposeApplyDelay(row.Answer, now, *berlin, value), row.Result) << row.Answer;
        EXPECT_EQ(value, row.Expected) << row.Answer << ": " << value.ToIso8601();
    }
    // The spring's skipped hour cannot be converted: an error, the setting unchanged.
    Core::TDateTime value = earlier;
    // Clocks jump from 02:00 to 03:00 that day. This case throws instead of returning a result, so
    // callers must handle both.
    EXPECT_THROW(ComposeApplyDelay("29.03.2026 02:30", now, *berlin, value), Domain::EInvalidLocalTime);
    EXPECT_EQ(value, earlier);

    // The proposal: the set delay in local time, else an hour from now.
    EXPECT_EQ(ComposeProposedDelay(Core::TDateTime::None(), now, *berlin), "20.03.2026 14:00");
    EXPECT_EQ(ComposeProposedDelay(Core::TDateTime::Encode(2026, 7, 1, 8, 0), now, *berlin), "01.07.2026 10:00");
}
