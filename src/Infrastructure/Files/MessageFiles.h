#pragma once

// Single messages, message lists, appointments and the profile database as files, and
// .eml and iCalendar files back into the store. Free routines without state; each
// raises what the libraries, the store and the file system raise (nothing is caught).
//
// Every file is written under a temporary name beside the target and moved over it with
// rename(2), so a failed export leaves an existing target as it was; the missing folders
// of the target path are created first. Paths use "/" and are compared exactly.
//
// Written encodings: .eml as the MIME builder writes it; HTML, text and the CSV table as
// UTF-8 with a byte-order mark; iCalendar as UTF-8 without one; the database copy as the
// database engine writes it, encrypted under the key of the database it copies.

#include "Domain/MailEntities.h"
#include "Domain/PimEntities.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {
class ICalendarRepository;
class IMailRepository;
}

namespace Velmora::Infrastructure {

class TVelmoraDatabase;

// Header line of the folder table.
inline constexpr std::string_view MessageCsvHeader = "ID;Konversation;Von;Absenderadresse;An;Betreff;Erhalten;Gelesen;Kennzeichnung;Vorschau";
// Content-Security-Policy of an exported page: inline styles and data: images only, so
// the page runs no script and fetches nothing.
inline constexpr std::string_view ExportedPageContentSecurityPolicy = "default-src 'none'; style-src 'unsafe-inline'; img-src data:";
// The error of a calendar file whose first event has no usable start.
inline constexpr std::string_view InvalidCalendarDateText = "Das Kalenderdatum ist ungültig.";

// The message with all its attachments as a MIME file (the builder that prepares
// messages for SMTP, so no Bcc header is written).
void ExportMessageToEml(Application::IMailRepository& ARepository, const Domain::TMailAccount& AAccount,
    const Domain::TMailMessage& AMessage, const std::string& AFileName);
// A self-contained page: the body without active content, inline images (with a
// repository) as data: URLs of their decrypted bytes.
void ExportMessageToHtml(Application::IMailRepository* ARepository, const Domain::TMailMessage& AMessage,
    const std::string& AFileName);
void ExportMessageToText(const Domain::TMailMessage& AMessage, const std::string& AFileName);
void ExportMessagesToCsv(const std::vector<Domain::TMailMessage>& AMessages, const std::string& AFileName);
// The same table of the folder's messages (GetMessageSummaries without search), each row
// written as the repository reads it (IMailRepository::ForEachMessageExportRow).
void ExportFolderToCsv(Application::IMailRepository& ARepository, const Core::TEntityId& AFolderId, const std::string& AFileName);
// REQUEST for a meeting, PUBLISH otherwise.
void ExportAppointmentICalendar(const Domain::TAppointment& AAppointment, const std::string& AFileName);
// The cancellation of a meeting (CANCEL, its status cancelled): of one occurrence when
// the appointment names its original start (RECURRENCE-ID), else of the whole meeting.
void ExportMeetingCancellation(const Domain::TAppointment& AAppointment, const std::string& AFileName);
// A consistent copy of the open database (VACUUM INTO), encrypted with ADatabaseKey,
// the key it was opened with; an earlier copy at the target stays until the new one is
// complete (TVelmoraDatabase::WriteCopy).
void ExportDatabaseCopy(TVelmoraDatabase& ADatabase, const std::string& ADatabaseKey, const std::string& AFileName);

// Stores the file as a new unread message of the folder, its attachments below
// AAttachmentRoot/<message id>/ ("0001-name" by part position), and gives the message.
Domain::TMailMessage ImportEmlMessage(Application::IMailRepository& ARepository, const std::string& AFileName,
    const std::string& AAttachmentRoot, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId);
// Stores the first VEVENT of the file as an appointment of the default calendar.
Domain::TAppointment ImportICalendarFile(Application::ICalendarRepository& ARepository, const std::string& AFileName);
// The appointment of the text's first VEVENT (UTF-8, a byte-order mark skipped), without
// calendar: what the import stores. Raises EConvertError InvalidCalendarDateText when
// the event has no readable DTSTART or DTEND.
Domain::TAppointment ReadICalendarFileAppointment(std::string_view AText);

// Pieces of the routines above.
// "&", "<", ">" and the double quote as entities, in this order.
std::string HtmlEscapeText(std::string_view AText);
// Double quotes doubled, CR LF and then every CR and LF as one space, in double quotes.
std::string CsvQuoteField(std::string_view AText);
// The table with its header, every line ending in CR LF (no byte-order mark).
std::string BuildMessagesCsv(const std::vector<Domain::TMailMessage>& AMessages);
// The stored value as "dd.mm.yyyy hh:nn" (not converted to local time).
std::string FormatExportDate(Core::TDateTime AValue);

// The target made absolute, its folders created; raises EInOutError.
std::string PrepareExportTarget(const std::string& AFileName);
// Writes the bytes to a sibling of the absolute target and renames it over the target.
void ReplaceExportFile(const std::string& ATarget, std::string_view ABytes);

}
