// Fuzz target of the iCalendar reader of CalDAV resources, of the write-back that
// merges a changed appointment or task into the server's text, and of the reader of
// imported calendar files. Contract: no sanitizer
// report, only our Exception types escape (run with -timeout to catch work that is not
// linear in the input).

#include "FuzzSupport.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Files/MessageFiles.h"

#include <string>

using namespace Velmora;
using namespace Velmora::Infrastructure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    const Domain::TTimeZone utc = Domain::TTimeZone::Utc();
    try {
        const TDavCalendarData parsed = ParseDavCalendarResource("acc", "cal", "https://h/c/e.ics", input, &utc);
        for (const Domain::TAppointment& a : parsed.Appointments) {
            if (!a.OriginalStartUtc.IsNone())
                continue;
            Domain::TAppointment changed = a;
            changed.Subject = "Fuzz-Betreff";
            changed.Body += "!";
            (void)MergeDavAppointment(input, changed);
            break;
        }
        for (const Domain::TMailTask& t : parsed.Tasks) {
            Domain::TMailTask changed = t;
            changed.Subject = "Fuzz-Aufgabe";
            (void)MergeDavTask(input, changed);
            break;
        }
    } catch (const Core::Exception&) {
    }
    try {
        (void)ReadICalendarFileAppointment(input);
    } catch (const Core::Exception&) {
    }
    return 0;
}
