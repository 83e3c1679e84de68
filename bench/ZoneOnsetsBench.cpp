// A calendar resource whose zone is known only by its rules and changes its offset by
// RDATE every day (and, the second shape, a zone of as many yearly rules), with a daily
// series that has as many EXDATEs: reading the resource and writing a change of the series
// back, at N and 2N onsets and EXDATEs, beside an ordinary resource of the same size (the
// same series and EXDATEs, the zone with two onsets or rules and COMMENT lines in place of
// the others), in the same run. Printed per size: the best time and the peak memory of a
// child that reads and writes back once.
//
//   cmake --preset release && cmake --build build-release --target ZoneOnsetsBench
//   build-release/bin/ZoneOnsetsBench [N (default 32768)]

#include "HostileFileBench.h"

#include "Core/DateTime.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Dav/ICalendarText.h"

#include <string>

using namespace Velmora;
using namespace Velmora::Infrastructure;

namespace {

std::string Local(Core::TDateTime ATime) { return FormatICalUtc(ATime).substr(0, 15); }

// ACount yearly rules (or two, the rest COMMENT lines of the same length).
std::string YearlyRules(int ACount, bool AHostile)
{
    std::string text;
    for (int i = 0; i < ACount; ++i) {
        const std::string kind = i % 2 ? "DAYLIGHT" : "STANDARD";
        const std::string rule = "RRULE:FREQ=YEARLY;BYDAY=" + std::to_string(1 + i % 4) + "SU;BYMONTH=" + std::to_string(10 + i % 3);
        if (!AHostile && i >= 2) {
            text += "COMMENT:" + std::string(rule.size() + kind.size() * 2 + 78 - 8, 'x') + "\r\n";
            continue;
        }
        text += "BEGIN:" + kind + "\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:" + (i % 2 ? "+0100" : "+0200") + "\r\nTZOFFSETTO:"
            + (i % 2 ? "+0200" : "+0100") + "\r\n" + rule + "\r\nEND:" + kind + "\r\n";
    }
    return text;
}

// ACount daily onsets (or two, the rest of the lines COMMENTs of the same length), or
// with AYearly as many yearly rules, and ACount EXDATEs.
std::string Resource(int ACount, bool AHostile, bool AYearly)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Wechselzone\r\n";
    if (AYearly)
        text += YearlyRules(ACount, AHostile);
    for (const bool daylight : {false, true}) {
        if (AYearly)
            break;
        text += daylight ? "BEGIN:DAYLIGHT\r\nDTSTART:20000102T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                         : "BEGIN:STANDARD\r\nDTSTART:20000101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n";
        for (int day = daylight ? 1 : 0; day < ACount; day += 2) {
            const std::string onset = Local(Core::TDateTime::Encode(2000, 1, 1, daylight ? 2 : 3).AddDays(day));
            text += AHostile || day < 2 ? "RDATE:" + onset + "\r\n" : "COMMENT:" + onset.substr(0, 13) + "\r\n";
        }
        text += daylight ? "END:DAYLIGHT\r\n" : "END:STANDARD\r\n";
    }
    text += "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:wechsel\r\nDTSTART;TZID=Wechselzone:20000101T120000\r\n"
            "DTEND;TZID=Wechselzone:20000101T130000\r\nRRULE:FREQ=DAILY\r\nSUMMARY:Taeglich\r\n";
    for (int day = 0; day < ACount; ++day)
        text += "EXDATE;TZID=Wechselzone:" + Local(Core::TDateTime::Encode(2000, 1, 1, 12).AddDays(day)) + "\r\n";
    return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

void ReadAndWriteBack(const std::string& AText)
{
    static const Domain::TTimeZone utc = Domain::TTimeZone::Utc();
    TDavCalendarData data = ParseDavCalendarResource("acc", "cal", "https://h/w.ics", AText, &utc);
    if (data.Appointments.empty())
        std::abort();
    Domain::TAppointment master = data.Appointments[0];
    master.Subject = "neu";
    (void)MergeDavAppointment(AText, master);
}

}

int main(int AArgc, char** AArgv)
{
    const int count = AArgc > 1 ? std::atoi(AArgv[1]) : 32768;
    HostileFileBench::PrintLoad();
    for (const bool yearly : {false, true})
        for (const int n : {count, 2 * count}) {
            const std::string hostile = Resource(n, true, yearly);
            const std::string ordinary = Resource(n, false, yearly);
            const HostileFileBench::TFigures h = HostileFileBench::Measure([&] { ReadAndWriteBack(hostile); });
            const HostileFileBench::TFigures o = HostileFileBench::Measure([&] { ReadAndWriteBack(ordinary); });
            HostileFileBench::PrintRow(std::to_string(n) + (yearly ? " rules" : " onsets"), hostile.size(), h, o);
            std::printf("%-14s ordinary text %zu bytes\n", "", ordinary.size());
        }
    return 0;
}
