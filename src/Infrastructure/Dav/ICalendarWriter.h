#pragma once

// The single writer of appointment iCalendar text (RFC 5545, iTIP methods of RFC 5546):
// one VEVENT per object, every date-time in UTC, all-day appointments as the local
// calendar dates of their start and end, which the store keeps unconverted.

#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// Domain of the UIDs formed for appointments without an iCalendar UID of their own.
inline constexpr std::string_view ICalUidDomain = "velmora.invalid";

// Method codes: 0 none, 1 PUBLISH, 2 REQUEST, 3 REPLY, 4 CANCEL, 5 COUNTER,
// 6 DECLINECOUNTER; other codes write no METHOD. All-day dates are written as stored, in
// every zone (ALocalZone changes nothing for them).
std::string BuildICalendar(const Domain::TAppointment& AAppointment, int32_t AMethod,
    const Domain::TTimeZone* ALocalZone = nullptr);
std::string BuildICalendarAppointment(const Domain::TAppointment& AAppointment);

// The RRULE value of the appointment's pattern; empty for rkNone.
std::string BuildICalRecurrenceRule(const Domain::TAppointment& AAppointment);

// Display name and address of "Name <a@b>", "\"Name\" <mailto:a@b>" or a bare address.
void ParseMailboxText(std::string_view AText, std::string& AName, std::string& AAddress);

}
