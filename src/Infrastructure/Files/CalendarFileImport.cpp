#include "Infrastructure/Files/MessageFiles.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <fstream>
#include <sstream>

namespace Velmora::Infrastructure {

namespace {

constexpr int64_t IcsDefaultDurationMinutes = 60;
constexpr int32_t IcsReminderMinutes = 15;

std::string ReadIcsFileText(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        throw Core::EFileNotFoundException(Core::FormatMessage("Datei nicht gefunden: %s", {AFileName}));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw EInOutError(Core::FormatMessage("Die Datei %s kann nicht gelesen werden.", {AFileName}));
    return text.str();
}

// The first line of the component with that property name (parameters after ";"),
// or nullptr.
const std::string* FindIcsProperty(const std::vector<std::string>& AComponent, std::string_view AName)
{
    for (const std::string& line : AComponent)
        if (ICalPropertyName(line) == AName)
            return &line;
    return nullptr;
}

std::string IcsPropertyText(const std::vector<std::string>& AComponent, std::string_view AName)
{
    const std::string* line = FindIcsProperty(AComponent, AName);
    return line ? ICalPropertyValue(*line) : std::string();
}

// A DATE or DATE-TIME line in UTC. ADateOnly is true for a value without a time part. A
// value shorter than a date, or one that is no date, raises the conversion error.
Core::TDateTime ReadIcsDateTime(const std::string& ALine, const std::vector<std::string>& AFileLines, bool& ADateOnly)
{
    std::string_view value = Core::Trim(ICalRawValue(ALine));
    if (Core::AsciiEndsWithIgnoreCase(value, "Z"))
        value.remove_suffix(1);
    ADateOnly = value.find('T') == std::string_view::npos;
    if (value.size() < 8)
        throw Core::EConvertError(std::string(InvalidCalendarDateText));
    std::vector<std::string> warnings;
    const Core::TDateTime utc = ParseDavDateTimeLine(ALine, AFileLines, warnings);
    if (utc.IsNone())
        throw Core::EConvertError(std::string(InvalidCalendarDateText));
    return utc;
}

}

Domain::TAppointment ReadICalendarFileAppointment(std::string_view AText)
{
    // 2. The unfolded lines.
    const std::vector<std::string> lines = UnfoldICalLines(AText.starts_with("\xEF\xBB\xBF") ? AText.substr(3) : AText);
    // The properties are those of the first VEVENT, outside its alarms: a VTIMEZONE
    // before it has DTSTART lines of its own (1970 and the like), a VALARM a DESCRIPTION.
    const std::vector<std::vector<std::string>> events = ExtractICalComponents(lines, "VEVENT");
    const std::vector<std::string> event = events.empty() ? std::vector<std::string>() : events.front();

    // 3. and 5.
    Domain::TAppointment appointment;
    const std::string uid = Core::TrimCopy(IcsPropertyText(event, "UID"));
    appointment.Id = uid.empty() ? Core::NewEntityId() : Core::StableEntityId("ics-event", uid);
    appointment.Subject = IcsPropertyText(event, "SUMMARY");
    appointment.Location = IcsPropertyText(event, "LOCATION");
    appointment.Body = IcsPropertyText(event, "DESCRIPTION");
    // 6. A missing start is an invalid date.
    const std::string* start = FindIcsProperty(event, "DTSTART");
    if (!start)
        throw Core::EConvertError(std::string(InvalidCalendarDateText));
    bool dateOnly = false;
    appointment.StartUtc = ReadIcsDateTime(*start, lines, dateOnly);
    appointment.IsAllDay = dateOnly;
    const std::string* end = FindIcsProperty(event, "DTEND");
    if (end && !Core::Trim(ICalRawValue(*end)).empty()) {
        bool endDateOnly = false;
        appointment.EndUtc = ReadIcsDateTime(*end, lines, endDateOnly);
    } else {
        appointment.EndUtc = appointment.StartUtc.AddMinutes(IcsDefaultDurationMinutes);
    }
    // 7.
    appointment.ShowAs = Domain::csaBusy;
    appointment.Recurrence = Domain::rkNone;
    appointment.ReminderMinutes = IcsReminderMinutes;
    return appointment;
}

Domain::TAppointment ImportICalendarFile(Application::ICalendarRepository& ARepository, const std::string& AFileName)
{
    // 1. The file as text, 2.-3. and 5.-7. its first event.
    Domain::TAppointment appointment = ReadICalendarFileAppointment(ReadIcsFileText(AFileName));
    // 4.
    appointment.CalendarId = ARepository.GetDefaultCalendarId();
    // 8.
    ARepository.SaveAppointment(appointment);
    return appointment;
}

}
