// The calendar write-back of DavCodec.h: new task objects, and the mapped properties
// of a task or an appointment written into the resource the server last sent.

#include "Infrastructure/Dav/DavCodec.h"

#include "Core/Exceptions.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/DavCodecParts.h"
#include "Infrastructure/Dav/DavTimeZones.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Dav/ICalendarWriter.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

namespace Velmora::Infrastructure {

using Core::TDateTime;
using Domain::TTimeZone;
using namespace DavCodecParts;

std::string BuildDavTask(const Domain::TMailTask& T)
{
    std::string out;
    AppendLine(out, "BEGIN:VCALENDAR");
    AppendLine(out, "VERSION:2.0");
    AppendLine(out, "PRODID:-//Tervane//Velmora//EN");
    AppendLine(out, "BEGIN:VTODO");
    AppendLine(out, "UID:" + T.Id);
    AppendLine(out, "DTSTAMP:" + FormatICalUtc(TDateTime::Now()));
    AppendLine(out, "SUMMARY:" + EscapeDavText(T.Subject));
    if (!T.Body.empty())
        AppendLine(out, "DESCRIPTION:" + EscapeDavText(T.Body));
    // Start and due are local dates (or date-times) of the task store: whole days go out
    // as dates, others in UTC; both in one form, as a VTODO wants it.
    auto wholeDay = [](TDateTime AValue) { return AValue.IsNone() || AValue == AValue.DateOnly(); };
    const bool dates = wholeDay(T.StartUtc) && wholeDay(T.DueUtc);
    auto appendDate = [&](std::string_view AName, TDateTime AValue) {
        if (AValue.IsNone())
            return;
        if (dates)
            AppendLine(out, std::string(AName) + ";VALUE=DATE:" + FormatICalDate(AValue));
        else
            AppendLine(out, std::string(AName) + ":" + FormatICalUtc(TTimeZone::Host().LocalToUtc(AValue)));
    };
    appendDate("DTSTART", T.StartUtc);
    appendDate("DUE", T.DueUtc);
    if (T.State == Domain::tsCompleted) {
        AppendLine(out, "STATUS:COMPLETED");
        // RFC 5545 §3.8.2.1: when the task was done, in UTC; the store keeps it local.
        const TDateTime completed = T.CompletedUtc.IsNone() ? TDateTime::Now()
                                                            : TTimeZone::Host().LocalToUtc(T.CompletedUtc, Domain::ltrRfc5545);
        AppendLine(out, "COMPLETED:" + FormatICalUtc(completed));
    }
    AppendLine(out, "PERCENT-COMPLETE:" + std::to_string(T.PercentComplete));
    AppendLine(out, T.Priority == Domain::mpHigh ? "PRIORITY:1" : T.Priority == Domain::mpLow ? "PRIORITY:9" : "PRIORITY:5");
    if (!Core::Trim(T.Categories).empty())
        AppendLine(out, "CATEGORIES:" + EscapeDavText(T.Categories));
    AppendLine(out, "END:VTODO");
    AppendLine(out, "END:VCALENDAR");
    return out;
}

namespace {

// The component of that name that a write-back changes: for ARecurrenceId empty the
// first one without RECURRENCE-ID (the master), else the changed occurrence whose
// RECURRENCE-ID value is ARecurrenceId.
std::optional<TComponentLines> FindTargetComponent(
    const std::vector<std::string>& ALines, std::string_view AName, std::string_view ARecurrenceId)
{
    for (const TComponentLines& c : FindComponents(ALines, AName)) {
        std::optional<std::string_view> id;
        for (size_t i : c.Lines)
            if (ICalPropertyName(ALines[i]) == "RECURRENCE-ID") {
                id = Core::Trim(ICalRawValue(ALines[i]));
                break;
            }
        if (ARecurrenceId.empty() ? !id : (id && *id == ARecurrenceId))
            return c;
    }
    return std::nullopt;
}

// A new line of a changed property in the form the original's lines call for (time
// zone, floating time); the identity where the writer's form is right.
using TLineAdapter = std::function<std::string(const std::string& ANewLine)>;

// The server's text with the property groups whose written form differs between the
// old record (read from that text) and the new one replaced by the new record's lines;
// every other line, component and parameter stays as the server holds it. Without an
// original, or one the record cannot be read from, the new record's own text.
template <typename TRecord, typename FRead, typename FBuild>
std::string MergeByRecord(std::string_view AOriginal, const TRecord& ANew, std::string_view AComponent,
    std::string_view ARecurrenceId, const std::vector<std::vector<std::string_view>>& AGroups, FRead ARead,
    FBuild ABuild, const TLineAdapter& AAdapt = {})
{
    const std::string newWritten = ABuild(ANew);
    if (Core::Trim(AOriginal).empty())
        return newWritten;
    const std::vector<std::string> lines = UnfoldICalLines(AOriginal);
    const std::optional<TComponentLines> target = FindTargetComponent(lines, AComponent, ARecurrenceId);
    std::optional<TRecord> old = target ? ARead(AOriginal) : std::nullopt;
    const std::vector<std::string> newLines = UnfoldICalLines(newWritten);
    const std::vector<TComponentLines> sources = FindComponents(newLines, AComponent);
    if (!old || sources.empty())
        return newWritten;
    const std::vector<std::string> oldLines = UnfoldICalLines(ABuild(*old));
    auto linesOf = [](const std::vector<std::string>& ALines, const std::vector<std::string_view>& AGroup) {
        std::vector<std::string> found;
        for (const std::string& line : ALines)
            if (std::find(AGroup.begin(), AGroup.end(), ICalPropertyName(line)) != AGroup.end())
                found.push_back(line);
        return found;
    };
    std::vector<TReplacement> replacements;
    for (const auto& group : AGroups) {
        // A group whose written form is the same keeps the server's lines exactly.
        if (linesOf(oldLines, group) == linesOf(newLines, group))
            continue;
        TReplacement r;
        bool first = true;
        for (size_t i : target->Lines)
            if (std::find(group.begin(), group.end(), ICalPropertyName(lines[i])) != group.end()) {
                if (first)
                    r.Line = i;
                else
                    r.AlsoRemoved.push_back(i);
                first = false;
            }
        for (size_t i : sources.front().Lines)
            if (std::find(group.begin(), group.end(), ICalPropertyName(newLines[i])) != group.end())
                r.NewLines.push_back(AAdapt ? AAdapt(newLines[i]) : newLines[i]);
        replacements.push_back(std::move(r));
    }
    return RewriteLines(lines, target->End, replacements);
}

}

std::string MergeDavTask(std::string_view AOriginal, const Domain::TMailTask& T)
{
    static const std::vector<std::vector<std::string_view>> groups = {
        {"SUMMARY"}, {"DESCRIPTION"}, {"DTSTART"}, {"DUE"}, {"STATUS", "COMPLETED"}, {"PERCENT-COMPLETE"}, {"CATEGORIES"},
        {"PRIORITY"}};
    return MergeByRecord(AOriginal, T, "VTODO", "", groups,
        [&](std::string_view AText) -> std::optional<Domain::TMailTask> {
            TDavCalendarData data = ParseDavCalendarResource(T.AccountId, T.TaskListServerId, T.ServerId, AText);
            if (data.Tasks.empty())
                return std::nullopt;
            Domain::TMailTask old = data.Tasks.back();
            Domain::RepairTaskText(old);
            old.Id = T.Id;
            return old;
        },
        [](const Domain::TMailTask& ATask) { return BuildDavTask(ATask); });
}

namespace {

// The exception list without the original starts of the changed occurrences the text
// holds: those stay RECURRENCE-ID components and are not written as EXDATE.
std::string WithoutOverrides(const std::string& AExceptions, const std::unordered_set<std::string>& AOverrides)
{
    std::string result;
    for (std::string_view part : SplitExceptionList(AExceptions)) {
        Core::CountScanWork(1);
        if (!AOverrides.contains(std::string(part)))
            result += (result.empty() ? "" : ";") + std::string(part);
    }
    return result;
}

// How the original writes a date-time property: as the writer does (UTC, dates), as a
// floating time, or as a wall-clock time of a TZID.
struct TTimeForm {
    enum TKind : uint8_t { tfAsWritten, tfFloating, tfZoned } Kind = tfAsWritten;
    std::string Tzid;
    TResolvedZone Zone;
};

TTimeForm TimeFormOfLine(std::string_view ALine, const TZoneTable& AZones)
{
    TTimeForm form;
    const std::string_view value = Core::Trim(ICalRawValue(ALine));
    if (IsDateOnly(ALine) || value.size() < 15 || Core::AsciiEndsWithIgnoreCase(value, "Z"))
        return form;
    form.Tzid = Core::TrimCopy(ICalParameter(ALine, "TZID"));
    if (form.Tzid.empty()) {
        form.Kind = TTimeForm::tfFloating;
        return form;
    }
    form.Kind = TTimeForm::tfZoned;
    form.Zone = AZones.Resolve(form.Tzid);
    return form;
}

// The wall-clock text "yyyymmddThhmmss" of a UTC time in a form's zone; a floating time
// and a TZID that nothing resolves are the machine's local time, as the reader takes
// them.
std::string WallTimeText(Core::TDateTime AUtc, const TTimeForm& AForm, const TTimeZone& ALocalZone)
{
    Core::TDateTime local;
    if (AForm.Kind == TTimeForm::tfZoned && AForm.Zone.Zone)
        local = AForm.Zone.Zone->UtcToLocal(AUtc);
    else if (AForm.Kind == TTimeForm::tfZoned && AForm.Zone.FixedOffsetMs)
        local = AUtc.AddMilliseconds(*AForm.Zone.FixedOffsetMs);
    else if (AForm.Kind == TTimeForm::tfZoned && AForm.Zone.Rules)
        local = AForm.Zone.Rules->UtcToLocal(AUtc);
    else
        local = ALocalZone.UtcToLocal(AUtc);
    std::string text = FormatICalUtc(local);
    text.pop_back();
    return text;
}

// A TZID parameter as written: quoted when the name holds a character that ends a
// parameter value (RFC 5545 §3.2).
std::string TzidParameter(const std::string& ATzid)
{
    const bool quote = ATzid.find_first_of(":;,") != std::string::npos;
    return ";TZID=" + (quote ? "\"" + ATzid + "\"" : ATzid);
}

// The writer's lines ("DTSTART:20240311T080000Z", "EXDATE:...Z", "RRULE:...;UNTIL=...Z")
// in the form of the original's DTSTART and DTEND: a series in a zone keeps its zone
// (written in UTC its rule would move every occurrence across a change of daylight
// saving time), a floating time stays floating.
TLineAdapter TimeFormAdapter(const std::vector<std::string>& ALines, const TComponentLines& ATarget)
{
    auto zones = std::make_shared<TZoneTable>(ALines);
    TTimeForm start;
    TTimeForm end;
    std::string startHead;
    std::string endHead;
    for (size_t i : ATarget.Lines) {
        const std::string& line = ALines[i];
        const std::string name = ICalPropertyName(line);
        const std::string head = line.substr(0, line.size() - ICalRawValue(line).size() - 1);
        if (name == "DTSTART") {
            start = TimeFormOfLine(line, *zones);
            startHead = head;
        } else if (name == "DTEND") {
            end = TimeFormOfLine(line, *zones);
            endHead = head;
        }
    }
    if (end.Kind == TTimeForm::tfAsWritten && endHead.empty()) {
        // A new DTEND (the original had DURATION) takes the form of the start.
        end = start;
        if (start.Kind == TTimeForm::tfZoned)
            endHead = "DTEND" + TzidParameter(start.Tzid);
        else if (start.Kind == TTimeForm::tfFloating)
            endHead = "DTEND";
    }
    const TTimeZone localZone = TTimeZone::Host();
    return [=](const std::string& ANewLine) -> std::string {
        const std::string name = ICalPropertyName(ANewLine);
        const std::string_view value = Core::Trim(ICalRawValue(ANewLine));
        const bool utcDateTime = value.size() == 16 && Core::AsciiEndsWithIgnoreCase(value, "Z");
        auto wall = [&](std::string_view AUtcText, const TTimeForm& AForm) {
            return WallTimeText(ReadWallTime(AUtcText), AForm, localZone);
        };
        if (name == "DTSTART" && utcDateTime && start.Kind != TTimeForm::tfAsWritten)
            return startHead + ":" + wall(value, start);
        if (name == "DTEND" && utcDateTime && end.Kind != TTimeForm::tfAsWritten)
            return endHead + ":" + wall(value, end);
        if (name == "EXDATE" && utcDateTime && start.Kind != TTimeForm::tfAsWritten)
            return "EXDATE" + (start.Kind == TTimeForm::tfZoned ? TzidParameter(start.Tzid) : std::string()) + ":"
                + wall(value, start);
        if (name == "RRULE" && start.Kind == TTimeForm::tfFloating) {
            // RFC 5545 §3.3.10: with a floating start, UNTIL is floating too.
            const size_t at = ANewLine.find("UNTIL=");
            if (at != std::string::npos && at + 6 + 16 <= ANewLine.size() && ANewLine[at + 6 + 15] == 'Z')
                return ANewLine.substr(0, at + 6) + wall(std::string_view(ANewLine).substr(at + 6, 16), start)
                    + ANewLine.substr(at + 6 + 16);
        }
        return ANewLine;
    };
}

}

namespace {

// The alarm the program's reminder stands for (the one ReadAlarmMinutes reads): its
// BEGIN:VALARM, TRIGGER and END:VALARM lines.
struct TOwnedAlarm {
    size_t Begin = 0;
    size_t Trigger = 0;
    size_t End = 0;
};

std::optional<TOwnedAlarm> FindOwnedAlarm(const std::vector<std::string>& ALines, size_t AFrom, size_t AEnd)
{
    int depth = 0;
    std::optional<TOwnedAlarm> current;
    std::optional<TOwnedAlarm> found;
    for (size_t i = AFrom; i < AEnd && i < ALines.size(); ++i) {
        const std::string_view t = Core::Trim(ALines[i]);
        if (Core::AsciiStartsWithIgnoreCase(t, "BEGIN:")) {
            ++depth;
            current.reset();
            if (depth == 1 && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(6)), "VALARM"))
                current = TOwnedAlarm { i, 0, 0 };
        } else if (Core::AsciiStartsWithIgnoreCase(t, "END:")) {
            if (depth == 1 && current && found && found->Begin == current->Begin) {
                found->End = i;
                return found;
            }
            depth = std::max(0, depth - 1);
            current.reset();
        } else if (current && depth == 1 && !found && ICalPropertyName(ALines[i]) == "TRIGGER") {
            if (Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALines[i], "RELATED")), "END")
                || Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALines[i], "VALUE")), "DATE-TIME"))
                continue;
            const std::optional<int64_t> offset = ParseICalDuration(ICalRawValue(ALines[i]));
            if (offset && *offset <= 0 && -*offset / 60'000 <= 4 * 7 * 24 * 60) {
                found = *current;
                found->Trigger = i;
            }
        }
    }
    return std::nullopt;
}

std::string AlarmTriggerValue(int32_t AMinutes) { return "-PT" + std::to_string(AMinutes) + "M"; }

// A reminder changed in the program goes into the alarm it was read from (its other
// lines and every other alarm stay as the server holds them); no reminder (0 or less, as
// the writers take it) removes that alarm; a first reminder adds one.
std::string WithReminder(const std::string& AMerged, std::string_view ARecurrenceId, const Domain::TAppointment& A)
{
    const std::vector<std::string> lines = UnfoldICalLines(AMerged);
    const std::optional<TComponentLines> target = FindTargetComponent(lines, "VEVENT", ARecurrenceId);
    if (!target)
        return AMerged;
    size_t begin = target->End;
    for (size_t i = target->End; i-- > 0;)
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(lines[i]), "BEGIN:VEVENT") && (target->Lines.empty() || i < target->Lines.front())) {
            begin = i + 1;
            break;
        }
    const std::optional<TOwnedAlarm> alarm = FindOwnedAlarm(lines, begin, target->End);
    TReplacement r;
    if (alarm && A.ReminderMinutes > 0) {
        const std::string& line = lines[alarm->Trigger];
        r.Line = alarm->Trigger;
        r.NewLines.push_back(line.substr(0, line.size() - ICalRawValue(line).size()) + AlarmTriggerValue(A.ReminderMinutes));
    } else if (alarm) {
        r.Line = alarm->Begin;
        for (size_t i = alarm->Begin + 1; i <= alarm->End; ++i)
            r.AlsoRemoved.push_back(i);
    } else if (A.ReminderMinutes > 0) {
        r.NewLines = { "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:" + EscapeICalText(A.Subject),
            "TRIGGER:" + AlarmTriggerValue(A.ReminderMinutes), "END:VALARM" };
    } else {
        return AMerged;
    }
    return RewriteLines(lines, target->End, { r });
}

}

namespace {

// An attendee as the attendee lists tell it apart: its address in lower case and its list
// (resource, optional or required, as the reader sorts them).
std::string AttendeeKey(std::string_view ALine)
{
    std::string address = Core::AsciiLowerCase(Core::Trim(ICalPropertyValue(ALine)));
    if (address.starts_with("mailto:"))
        address.erase(0, 7);
    const std::string type = Core::TrimCopy(ICalParameter(ALine, "CUTYPE"));
    const char* list = Core::AsciiEqualsIgnoreCase(type, "RESOURCE") || Core::AsciiEqualsIgnoreCase(type, "ROOM") ? "resource"
        : Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALine, "ROLE")), "OPT-PARTICIPANT")               ? "optional"
                                                                                                                 : "required";
    return std::string(list) + " " + address;
}

// The meeting's attendees as the record lists them: an attendee the text holds keeps its
// line (its name, its answer and the parameters of other clients), one the user removed
// goes, one the user added comes as the writer writes it. A text whose attendees are the
// record's stays as it is.
std::string WithAttendees(const std::string& AText, const std::string& ARecurrenceId, const Domain::TAppointment& A)
{
    const std::vector<std::string> lines = UnfoldICalLines(AText);
    const std::optional<TComponentLines> target = FindTargetComponent(lines, "VEVENT", ARecurrenceId);
    if (!target)
        return AText;
    std::map<std::string, std::string> wanted;
    for (const std::string& line : UnfoldICalLines(BuildICalendarAppointment(A, itfUtc)))
        if (ICalPropertyName(line) == "ATTENDEE")
            wanted.emplace(AttendeeKey(line), line);
    std::vector<TReplacement> replacements;
    std::set<std::string> kept;
    for (const size_t i : target->Lines) {
        // An attendee that is no mail address (a URN, a telephone) is none of the lists.
        if (ICalPropertyName(lines[i]) != "ATTENDEE"
            || !Core::AsciiStartsWithIgnoreCase(Core::Trim(ICalPropertyValue(lines[i])), "mailto:"))
            continue;
        const std::string key = AttendeeKey(lines[i]);
        if (wanted.contains(key) && !kept.contains(key)) {
            kept.insert(key);
            continue;
        }
        TReplacement removal;
        removal.Line = i;
        replacements.push_back(std::move(removal));
    }
    TReplacement added;
    for (const auto& [key, line] : wanted)
        if (!kept.contains(key))
            added.NewLines.push_back(line);
    if (replacements.empty() && added.NewLines.empty())
        return AText;
    if (!added.NewLines.empty())
        replacements.push_back(std::move(added));
    return RewriteLines(lines, target->End, replacements);
}

}

std::string MergeDavAppointment(std::string_view AOriginal, const Domain::TAppointment& AAppointment)
{
    // A changed occurrence ("<resource URL>#<RECURRENCE-ID>") changes its own component.
    const size_t hash = AAppointment.ServerId.find('#');
    const std::string recurrenceId
        = hash == std::string::npos ? std::string() : Core::TrimCopy(std::string_view(AAppointment.ServerId).substr(hash + 1));
    const std::string resourceUrl = AAppointment.ServerId.substr(0, hash);
    const std::vector<Domain::TAppointment> read
        = ParseDavCalendarResource("", AAppointment.CalendarId, resourceUrl, AOriginal).Appointments;
    std::unordered_set<std::string> overrides;
    for (const Domain::TAppointment& item : read)
        if (!item.OriginalStartUtc.IsNone())
            overrides.insert(item.OriginalStartUtc.ToIso8601());
    Domain::TAppointment A = AAppointment;
    A.RecurrenceExceptions = WithoutOverrides(A.RecurrenceExceptions, overrides);

    const std::vector<std::string> lines = UnfoldICalLines(AOriginal);
    const std::optional<TComponentLines> target = FindTargetComponent(lines, "VEVENT", recurrenceId);
    if (!recurrenceId.empty() && !target && !FindComponents(lines, "VEVENT").empty()) {
        // An occurrence the server's text does not hold changed: its component is added.
        std::vector<std::string> added;
        const std::vector<std::string> built = UnfoldICalLines(BuildICalendarAppointment(A, itfUtc));
        const auto events = FindComponents(built, "VEVENT");
        added.push_back("BEGIN:VEVENT");
        for (size_t i : events.front().Lines)
            added.push_back(built[i]);
        added.push_back("END:VEVENT");
        size_t calendarEnd = lines.size();
        for (size_t i = lines.size(); i-- > 0;)
            if (Core::AsciiEqualsIgnoreCase(Core::Trim(lines[i]), "END:VCALENDAR")) {
                calendarEnd = i;
                break;
            }
        TReplacement r;
        r.NewLines = std::move(added);
        return RewriteLines(lines, calendarEnd, {r});
    }

    static const std::vector<std::vector<std::string_view>> groups = {{"SUMMARY"}, {"LOCATION"}, {"DESCRIPTION"},
        {"DTSTART"}, {"DTEND", "DURATION"}, {"CATEGORIES"}, {"CLASS"}, {"TRANSP"}, {"STATUS"}, {"RRULE"}, {"EXDATE"}, {"SEQUENCE"}};
    const TLineAdapter adapt = target ? TimeFormAdapter(lines, *target) : TLineAdapter();
    std::optional<int32_t> oldReminder;
    for (const Domain::TAppointment& old : read)
        if (recurrenceId.empty() ? old.OriginalStartUtc.IsNone() : old.ServerId == resourceUrl + "#" + recurrenceId) {
            oldReminder = old.ReminderMinutes;
            break;
        }
    // The server's version as the program would write it: the fields the reader maps from
    // the old text, the rest as the new record has them.
    const auto serverRecord = [&]() -> std::optional<Domain::TAppointment> {
        for (Domain::TAppointment old : read)
            if (recurrenceId.empty() ? old.OriginalStartUtc.IsNone() : old.ServerId == resourceUrl + "#" + recurrenceId) {
                // The store hands out repaired text (see MergeDavContact).
                Domain::RepairAppointmentText(old);
                Domain::TAppointment copy = A;
                // Only the fields the reader maps come from the old text.
                copy.Subject = old.Subject;
                copy.Location = old.Location;
                copy.Body = old.Body;
                copy.StartUtc = old.StartUtc;
                copy.EndUtc = old.EndUtc;
                copy.IsAllDay = old.IsAllDay;
                copy.Categories = old.Categories;
                copy.IsPrivate = old.IsPrivate;
                copy.IsCancelled = old.IsCancelled;
                copy.ShowAs = old.ShowAs;
                copy.Recurrence = old.Recurrence;
                copy.RecurrenceInterval = old.RecurrenceInterval;
                copy.RecurrenceDaysOfWeek = old.RecurrenceDaysOfWeek;
                copy.RecurrenceDayOfMonth = old.RecurrenceDayOfMonth;
                copy.RecurrenceMonth = old.RecurrenceMonth;
                copy.RecurrenceWeekIndex = old.RecurrenceWeekIndex;
                copy.RecurrenceRange = old.RecurrenceRange;
                copy.RecurrenceEndUtc = old.RecurrenceEndUtc;
                copy.RecurrenceCount = old.RecurrenceCount;
                copy.RecurrenceExceptions = WithoutOverrides(old.RecurrenceExceptions, overrides);
                copy.OriginalStartUtc = old.OriginalStartUtc;
                copy.Sequence = old.Sequence;
                return copy;
            }
        return std::nullopt;
    };
    // RFC 5546 §2.1.4: a change of time or place is a new revision of the server's version;
    // the sequence never goes below the server's.
    if (const std::optional<Domain::TAppointment> server = serverRecord()) {
        const auto timeAndPlace = [](const Domain::TAppointment& AItem) {
            std::vector<std::string> found;
            for (const std::string& line : UnfoldICalLines(BuildICalendarAppointment(AItem, itfUtc))) {
                const std::string name = ICalPropertyName(line);
                if (name == "DTSTART" || name == "DTEND" || name == "RRULE" || name == "EXDATE" || name == "LOCATION")
                    found.push_back(line);
            }
            return found;
        };
        A.Sequence = std::max(A.Sequence, server->Sequence + (timeAndPlace(*server) != timeAndPlace(A) ? 1 : 0));
    }
    const std::string merged = WithAttendees(MergeByRecord(AOriginal, A, "VEVENT", recurrenceId, groups,
        [&](std::string_view) { return serverRecord(); },
        [](const Domain::TAppointment& AAppointment) { return BuildICalendarAppointment(AAppointment, itfUtc); }, adapt),
        recurrenceId, A);
    if (!target || !oldReminder || *oldReminder == A.ReminderMinutes || (*oldReminder <= 0 && A.ReminderMinutes <= 0))
        return merged;
    return WithReminder(merged, recurrenceId, A);
}

std::string RemoveDavOccurrence(std::string_view AOriginal, std::string_view ARecurrenceId)
{
    const std::vector<std::string> lines = UnfoldICalLines(AOriginal);
    const std::string_view wanted = Core::Trim(ARecurrenceId);
    // The first and last line of each VEVENT directly in the calendar, with the value of
    // its own RECURRENCE-ID (not one of a nested component).
    std::optional<size_t> begin;
    std::optional<size_t> removeFrom;
    size_t removeTo = 0;
    int depth = 0;
    std::string recurrenceId;
    for (size_t i = 0; i < lines.size() && !removeFrom; ++i) {
        const std::string_view t = Core::Trim(lines[i]);
        if (Core::AsciiStartsWithIgnoreCase(t, "BEGIN:")) {
            if (depth == 1 && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(6)), "VEVENT")) {
                begin = i;
                recurrenceId.clear();
            }
            ++depth;
        } else if (Core::AsciiStartsWithIgnoreCase(t, "END:")) {
            --depth;
            if (depth == 1 && begin && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(4)), "VEVENT")) {
                if (!wanted.empty() && recurrenceId == wanted) {
                    removeFrom = *begin;
                    removeTo = i;
                }
                begin.reset();
            }
        } else if (depth == 2 && begin && ICalPropertyName(lines[i]) == "RECURRENCE-ID")
            recurrenceId = Core::TrimCopy(ICalRawValue(lines[i]));
    }
    if (!removeFrom)
        return std::string(AOriginal);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i >= *removeFrom && i <= removeTo)
            continue;
        if (lines[i].empty() && i + 1 == lines.size())
            continue;
        AppendICalLine(out, lines[i]);
    }
    return out;
}

}
