#pragma once

// Expansion of a recurring appointment into its occurrences inside a window of UTC
// times. Occurrences are computed from the series record on every request and never
// stored; an occurrence's id is derived from the series id and its start, so the same
// occurrence has the same id on every request.
//
// The series is expanded in its own time zone (StartTimeZone, a Windows name or an IANA
// id; UTC when it is empty or unknown): every occurrence starts at the series' local
// wall-clock time, and weekdays, days of the month and excluded dates are those of that
// zone's calendar. A weekly 09:00 meeting in Berlin therefore stays at 09:00 local time
// across a change of the clocks. A wall-clock time that a zone skips is read with the
// offset before the gap, one it repeats as its first occurrence (RFC 5545 §3.3.5).
//
// Pattern fields (see TAppointment):
// - RecurrenceInterval below 1 counts as 1.
// - RecurrenceDaysOfWeek: English day names in any case, separated by ",", ";" or
//   blanks; empty means the weekday of the start.
// - RecurrenceDayOfMonth 0 or less means the day of the start; a day the month does not
//   have never matches.
// - RecurrenceMonth outside 1..12 means the month of the start.
// - Relative patterns use the weekday of the start and RecurrenceWeekIndex (first to
//   fourth, last).
// - RecurrenceEndUtc is a date (its UTC calendar day): the last day with occurrences.
// - RecurrenceExceptions: entries separated by "," or ";", each "yyyy-mm-dd" or an ISO
//   8601 date or date-time (a time with "Z" or an offset is moved into the series' zone
//   before its day is taken). An excluded day still counts towards RecurrenceCount.

#include "Core/DateTime.h"
#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"

#include <string>
#include <vector>

namespace Velmora::Domain {

// At most this many days are examined per series and request.
inline constexpr int64_t MaximumRecurrenceDaysExamined = 100000;

// The zone a series is expanded in.
TTimeZone AppointmentTimeZone(const TAppointment& AAppointment);

// Whether ANew changes what an attendee plans by (RFC 5546 §2.1.4): its start, end, days
// (the series' pattern and exceptions), place or attendees. Such a change raises the
// appointment's Sequence; a new subject, text or reminder does not.
bool ChangesTimePlaceOrAttendees(const TAppointment& AOld, const TAppointment& ANew);

// "yyyymmddhhnnss" of a UTC time: the key of an occurrence id.
std::string OccurrenceStartKey(Core::TDateTime AStartUtc);

// Appends, in date order, the occurrences of the series whose start lies before AToUtc
// and whose end is not before AFromUtc. Each is a copy of the series with Id
// StableEntityId(series id, OccurrenceStartKey(start)), SeriesMasterId the series id,
// StartUtc and OriginalStartUtc the occurrence start, EndUtc start plus the series'
// duration and IsOccurrence set. A record with Recurrence rkNone adds nothing.
void ExpandAppointmentSeries(const TAppointment& ASeries, Core::TDateTime AFromUtc, Core::TDateTime AToUtc,
    std::vector<TAppointment>& AOccurrences);

}
