#pragma once

// The single writer of appointment iCalendar text (RFC 5545, iTIP methods of RFC 5546):
// one VEVENT per object; a timed appointment in the wall-clock time of its start zone with
// that zone's VTIMEZONE (UTC when the zone is UTC or unknown), all-day appointments as the
// local calendar dates of their start and end, which the store keeps unconverted.

#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// Domain of the UIDs formed for appointments without an iCalendar UID of their own.
inline constexpr std::string_view ICalUidDomain = "velmora.invalid";

// How timed values are written: in the appointment's zone, or every one in UTC ("Z"),
// the form the write-back of a server's text starts from before it takes the zones of
// the original (MergeDavAppointment).
enum TICalTimeForm : uint8_t { itfZoned, itfUtc };

// Method codes: 0 none, 1 PUBLISH, 2 REQUEST, 3 REPLY, 4 CANCEL, 5 COUNTER,
// 6 DECLINECOUNTER; other codes write no METHOD. A timed appointment without a start zone
// is written in ALocalZone (UTC when none is given). All-day dates are written as stored,
// in every zone (ALocalZone changes nothing for them).
std::string BuildICalendar(const Domain::TAppointment& AAppointment, int32_t AMethod,
    const Domain::TTimeZone* ALocalZone = nullptr, TICalTimeForm AForm = itfZoned);
std::string BuildICalendarAppointment(const Domain::TAppointment& AAppointment, TICalTimeForm AForm = itfZoned);

// The RRULE value of the appointment's pattern; empty for rkNone.
std::string BuildICalRecurrenceRule(const Domain::TAppointment& AAppointment);

// Display name and address of "Name <a@b>", "\"Name\" <mailto:a@b>" or a bare address.
void ParseMailboxText(std::string_view AText, std::string& AName, std::string& AAddress);

}
