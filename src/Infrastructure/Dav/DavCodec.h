#pragma once

// Bodies of CalDAV and CardDAV resources as domain records and back. Every record read
// from a server gets a stable identifier from the account and the resource URL, so the
// same resource always maps to the same local record.
//
// Reading: DTSTART/DTEND/DUE honour TZID (a VTIMEZONE of the object, IANA or Windows
// names through ICU; the machine's zone only for a zone nobody knows). The dates of an
// all-day event are kept as the calendar dates themselves, unconverted, as the store
// keeps all-day items; a task's start and due are local dates (or local date-times). A series (RRULE, EXDATE) stays a series: its master
// is the appointment with the resource's identifier, each changed occurrence
// (RECURRENCE-ID) becomes an appointment of its own with OriginalStartUtc set and the
// server id "<resource URL>#<RECURRENCE-ID value>".
//
// Writing back: the Merge routines start from the text the server last sent and
// replace only the properties this program maps, so a contact keeps its other phones,
// addresses, birthday and photo, a task its UID, an event its alarms and extra lines.

#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

struct TDavCalendarData {
    std::vector<Domain::TAppointment> Appointments;
    std::vector<Domain::TMailTask> Tasks;
    // One line per value that could not be read (such as a time of day out of range);
    // the value reads as no date and the rest of the resource is kept.
    std::vector<std::string> Warnings;
};

// Local times without a known zone (and all-day dates) are those of ALocalZone, the
// machine's zone when none is given.
TDavCalendarData ParseDavCalendarResource(std::string_view AAccountId, std::string_view ACalendarId,
    std::string_view AServerId, std::string_view AText, const Domain::TTimeZone* ALocalZone = nullptr);
// The UTC value of one DTSTART, DTEND or DUE line as the resource reader reads it: "Z"
// is UTC, a TZID the zone of a VTIMEZONE block among AFileLines (the file's unfolded
// lines) or an IANA or Windows name, no zone and a date the local time of ALocalZone.
// None for a value that cannot be read; AWarnings gets a line for a time out of range.
Core::TDateTime ParseDavDateTimeLine(std::string_view ALine, const std::vector<std::string>& AFileLines,
    std::vector<std::string>& AWarnings, const Domain::TTimeZone* ALocalZone = nullptr);
// A contact's photo server id is the picture's URI when the card refers to one, else
// InlinePhotoId for a picture inside the card; its tag changes with the PHOTO value. The
// local picture file is the synchronizer's (the record's PhotoPath stays empty here).
Domain::TContact ParseDavContact(std::string_view AAccountId, std::string_view AServerId, std::string_view AText);
// The fields a card as this program reads and writes it does not carry (nickname, the
// further numbers, anniversary, relations, chat address, office, "file as", certificates,
// card layout, follow-up, privacy): a card read from the server keeps ALocal's, so that
// what the user entered there is not lost when the card changes on the server.
void KeepFieldsTheCardDoesNotCarry(Domain::TContact& ARead, const Domain::TContact& ALocal);

inline constexpr std::string_view InlinePhotoId = "vcard-photo";
// The tag a contact's photo has while a picture chosen (or removed) in the program waits
// for its upload.
inline constexpr std::string_view PendingPhotoTag = "pending-upload";
// The largest picture a card's photo may be: a larger one (inline or fetched by its
// reference) is not written to the profile. Contact photos of the common servers stay
// far below it.
inline constexpr size_t DavMaxContactPhotoBytes = size_t(4) << 20;

// The first PHOTO of a card: the picture's bytes when the card holds it (vCard 3 inline
// base64, vCard 4 data: URI), or the URI it refers to; Version identifies the value
// (empty without a photo).
struct TDavContactPhoto {
    std::string Bytes;
    std::string MediaType;
    std::string Uri;
    std::string Version;
};
TDavContactPhoto ReadDavContactPhoto(std::string_view AText);
// The image format of picture bytes by their signature; JPEG when none is known.
std::string DavPhotoMediaType(std::string_view ABytes);

// New objects: a VTODO calendar object and a vCard 3.0 (with the contact's picture file
// inline, when it names one that can be read).
std::string BuildDavTask(const Domain::TMailTask& ATask);
std::string BuildDavContact(const Domain::TContact& AContact);

// The server's last text with the mapped properties replaced by the record's values;
// an empty original gives the Build form. The photo is written only when its tag is
// PendingPhotoTag: the picture file in the card's form, or no PHOTO when the record
// names none; a picture file that cannot be read leaves the server's photo as it is.
std::string MergeDavTask(std::string_view AOriginal, const Domain::TMailTask& ATask);
std::string MergeDavContact(std::string_view AOriginal, const Domain::TContact& AContact);
// The master VEVENT of the original takes the mapped properties of the written
// appointment (BuildICalendarAppointment); VTIMEZONE blocks, alarms, changed
// occurrences and unmapped properties stay.
std::string MergeDavAppointment(std::string_view AOriginal, const Domain::TAppointment& AAppointment);
// The original without the changed occurrence whose RECURRENCE-ID value is
// ARecurrenceId (its whole VEVENT, alarms included); every other line stays. The
// original as it stands when it holds no such occurrence.
std::string RemoveDavOccurrence(std::string_view AOriginal, std::string_view ARecurrenceId);

// Backslash doubled, line breaks as "\n", "," and ";" escaped.
std::string EscapeDavText(std::string_view AText);

}
