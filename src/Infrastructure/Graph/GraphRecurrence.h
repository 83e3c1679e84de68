#pragma once

// Recurrence patterns of Graph events and To Do tasks: the kind and week-index words read
// from Graph, and the "recurrence" objects written for appointments and for tasks (which
// Graph validates differently: an appointment's pattern falls back to its start date where
// a member is missing, a task's pattern is written as it stands).

#include "Core/DateTime.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Graph/GraphJson.h"

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// "daily", "weekly", "absoluteMonthly", "absoluteYearly", "relativeMonthly",
// "relativeYearly" (any case); anything else rkNone.
Domain::TRecurrenceKind ParseGraphRecurrenceKind(std::string_view AText);
// "second", "third", "fourth", "last"; anything else rwiFirst.
Domain::TRecurrenceWeekIndex ParseGraphWeekIndex(std::string_view AText);
// "yyyy-mm-dd" of the UTC date.
std::string GraphDateText(Core::TDateTime AValue);
// The same time of day AMonths calendar months later (the day clamped to the month's length).
Core::TDateTime AddCalendarMonths(Core::TDateTime AValue, int AMonths);

TGraphJson BuildAppointmentRecurrenceJson(const Domain::TAppointment& AAppointment);
TGraphJson BuildTaskRecurrenceJson(const Domain::TMailTask& ATask);

}
