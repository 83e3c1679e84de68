/*
 * Writes messages, message lists and appointments to files as EML, HTML, plain text, CSV or
 * iCalendar. Each export function builds its whole content in memory, has PrepareExportTarget
 * resolve the path and create the folder, and hands both to ReplaceExportFile, so an error while
 * building leaves the target file as it was. The HTML export also embeds inline images, and the
 * two CSV exports share one row writer, so their tables look the same. Errors reach the caller as
 * exceptions.
 */
#include "Infrastructure/Files/MessageFiles.h"

#include "Application/Compose/ComposeContent.h"
#include "Application/Contracts.h"
#include "Core/Base64.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Dav/ICalendarWriter.h"
#include "Infrastructure/Mime/MimeBuilder.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <algorithm>
#include <cstdio>

namespace Velmora::Infrastructure {

namespace {

// Begins the HTML, text and CSV files. BuildMessagesCsv returns its table without it, and the file
// exports put it in front.
constexpr std::string_view ExportUtf8Bom = "\xEF\xBB\xBF";

// iTIP methods of the calendar writer.
constexpr int32_t ExportMethodPublish = 1;
constexpr int32_t ExportMethodRequest = 2;
constexpr int32_t ExportMethodCancel = 4;

// "yyyy-mm-ddThh:nn:ss.zzzZ" of the stored UTC value.
std::string FormatCsvUtc(Core::TDateTime AValue)
{
    const Core::TDateTimeParts p = AValue.Decode();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute,
        p.Second, p.Millisecond);
    return buffer;
}

// The content id as an HTML body names it after "cid:" (RFC 2392): trimmed, without
// the angle brackets of the Content-ID header.
std::string BareContentId(std::string_view AContentId)
{
    std::string_view id = Core::Trim(AContentId);
    // The length check keeps a lone "<" from being cut; "<img1>" becomes "img1", and "<>" becomes
    // empty, which the HTML export skips.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        id = Core::Trim(id.substr(1, id.size() - 2));
    return std::string(id);
}

// A character that ends a cid: URL inside markup or a style: a quote, a blank, ")" or
// ">". A reference counts only when one follows (or the text ends), so that replacing
// "cid:img1" leaves "cid:img10" alone.
bool EndsContentIdReference(std::string_view AHtml, size_t AAt)
{
    // The end of the text counts as an end of the reference, and this check also keeps the index
    // below in range.
    if (AAt >= AHtml.size())
        return true;
    const char c = AHtml[AAt];
    return c == '"' || c == '\'' || c == ')' || c == '>' || Core::IsTrimmable(c);
}

// Every "cid:<id>" (ignoring case) replaced by AUrl, in one pass over the text.
std::string ReplaceContentIdReferences(const std::string& AHtml, std::string_view AContentId, const std::string& AUrl)
{
    const std::string needle = "cid:" + std::string(AContentId);
    std::string out;
    size_t from = 0;
    // The search goes on behind each match, in the original text, so inserted URLs are not
    // searched in this pass. A match that is not a whole reference is skipped without moving
    // "from", and its text is copied with the next piece.
    for (size_t at = Core::AsciiFindIgnoreCase(AHtml, needle); at != std::string::npos;
         at = Core::AsciiFindIgnoreCase(AHtml, needle, at + needle.size())) {
        if (!EndsContentIdReference(AHtml, at + needle.size()))
            continue;
        out.append(AHtml, from, at - from);
        out += AUrl;
        from = at + needle.size();
    }
    // A replacement moves "from" past at least the four characters of "cid:", so 0 means that
    // nothing was replaced.
    if (from == 0)
        return AHtml;
    out.append(AHtml, from, std::string::npos);
    return out;
}

// The media type of a data: URL: type/subtype of token characters (RFC 2045 §5.1), so
// that a content type from a stranger's message cannot leave the attribute value.
std::string ExportImageMediaType(std::string_view AContentType)
{
    // Parameters are dropped and the case is folded: "Image/PNG; name=x" becomes "image/png".
    const std::string type = Core::AsciiLowerCase(Core::Trim(AContentType.substr(0, AContentType.find(';'))));
    const size_t slash = type.find('/');
    bool token = slash != std::string::npos && slash > 0 && slash + 1 < type.size();
    // Only the first slash passes, since the set of allowed characters has none; "a/b/c", quotes
    // and blanks lead to the fallback type.
    for (size_t i = 0; token && i < type.size(); ++i) {
        const char c = type[i];
        token = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || i == slash
            || std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
    }
    return token ? type : std::string("application/octet-stream");
}

}

// Returns the full path of the target and creates its missing folders. A blank name is refused
// before the disk is touched.
std::string PrepareExportTarget(const std::string& AFileName)
{
    if (Core::Trim(AFileName).empty())
        throw Core::EArgumentException("Der Dateiname darf nicht leer sein.");
    const std::string target = StorageFiles::FullPath(AFileName);
    const std::string folder = StorageFiles::ExtractFileDir(target);
    if (int error = StorageFiles::CreatePrivateDirectories(folder); error != 0)
        throw EInOutError(Core::FormatMessage("Der Ordner %s kann nicht angelegt werden: %s", {folder, StorageFiles::SystemErrorText(error)}),
            error);
    return target;
}

// The one place where the exports write their files; it expects the path from PrepareExportTarget
// and the complete content.
void ReplaceExportFile(const std::string& ATarget, std::string_view ABytes)
{
    StorageFiles::ReplaceFileContents(ATarget, ABytes);
}

// Escapes for element text and double-quoted attributes; the apostrophe stays as it is, so the
// result does not suit a single-quoted attribute. Text that is already escaped is escaped again:
// "&lt;" becomes "&amp;lt;".
std::string HtmlEscapeText(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    for (char c : AText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// CsvQuoteField of the text, appended; the runs without a quote or line end are copied
// whole.
void AppendCsvQuoted(std::string& AOut, std::string_view AText)
{
    AOut += '"';
    // Everything before this position has been written to AOut.
    size_t copied = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c != '"' && c != '\r' && c != '\n')
            continue;
        AOut.append(AText, copied, i - copied);
        if (c == '"')
            AOut += "\"\"";
        else {
            // A line end becomes one blank, so a record stays on one line, and CR LF counts as a
            // single line end: a"b, CR LF, c is written as "a""b c".
            AOut += ' ';
            if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
        }
        copied = i + 1;
    }
    AOut.append(AText, copied, std::string_view::npos);
    AOut += '"';
}

// One row of the folder table with its CR LF.
void AppendMessageCsvRow(std::string& AOut, const Domain::TMailMessage& AMessage)
{
    // The order of the fields has to match MessageCsvHeader, which stands above these rows. A row
    // has ten columns: these six, the date, the read and flagged marks, and the preview.
    const std::string_view fields[] = {AMessage.Id, AMessage.ConversationId, AMessage.FromName, AMessage.FromAddress,
        AMessage.ToAddresses, AMessage.Subject};
    for (const std::string_view field : fields) {
        AppendCsvQuoted(AOut, field);
        AOut += ';';
    }
    AppendCsvQuoted(AOut, FormatCsvUtc(AMessage.ReceivedUtc));
    // The two marks are fixed words that need no escaping, so they are written with their quotes
    // and separators; the first also brings the semicolon that ends the date.
    AOut += AMessage.IsRead ? ";\"True\";" : ";\"False\";";
    AOut += AMessage.IsFlagged ? "\"True\";" : "\"False\";";
    AppendCsvQuoted(AOut, AMessage.Preview);
    AOut += "\r\n";
}

}

// The field as a string of its own; the reserve counts the two enclosing quotes, and doubled
// quotes inside may still make it grow.
std::string CsvQuoteField(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size() + 2);
    AppendCsvQuoted(out, AText);
    return out;
}

// Day first and without seconds, as the HTML and text exports show it: 5 March 2024, 14:07:30
// gives "05.03.2024 14:07".
std::string FormatExportDate(Core::TDateTime AValue)
{
    const Core::TDateTimeParts p = AValue.Decode();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2d.%.2d.%.4d %.2d:%.2d", p.Day, p.Month, p.Year, p.Hour, p.Minute);
    return buffer;
}

// The header line and one row for each message, in the order given; an empty list yields the
// header line alone.
std::string BuildMessagesCsv(const std::vector<Domain::TMailMessage>& AMessages)
{
    std::string out(MessageCsvHeader);
    out += "\r\n";
    for (const Domain::TMailMessage& m : AMessages)
        AppendMessageCsvRow(out, m);
    return out;
}

void ExportMessageToEml(Application::IMailRepository& ARepository, const Domain::TMailAccount& AAccount,
    const Domain::TMailMessage& AMessage, const std::string& AFileName)
{
    const std::vector<Domain::TMailAttachment> attachments = ARepository.GetAttachments(AMessage.Id);
    // The message is built to its last byte before the target is prepared, so a failure here
    // creates no folder either.
    const std::string bytes = BuildMimeMessage(AAccount, AMessage, attachments)->ToBytes();
    ReplaceExportFile(PrepareExportTarget(AFileName), bytes);
}

void ExportMessageToHtml(Application::IMailRepository* ARepository, const Domain::TMailMessage& AMessage,
    const std::string& AFileName)
{
    std::string body;
    if (AMessage.BodyKind == Domain::mbkHtml) {
        // The sender's markup without scripts, objects, head elements, event handlers and
        // javascript: links; what is left cannot run (and the policy below forbids it).
        body = Application::SanitizeComposeHtml(AMessage.BodyHtml);
    } else {
        body = "<pre style=\"white-space:pre-wrap;font-family:Tervane Sans,Arial,sans-serif\">" + HtmlEscapeText(AMessage.BodyText)
            + "</pre>";
    }
    // Without a repository the attachments cannot be looked up, and the cid: references stay in
    // the body as they are.
    if (ARepository) {
        // Inline images become data: URLs of their plain bytes: a link to the decrypted
        // view copy would break when this process ends and its view folder goes.
        for (const Domain::TMailAttachment& a : ARepository->GetAttachments(AMessage.Id)) {
            const std::string contentId = BareContentId(a.ContentId);
            // Attachments that are not inline, have no usable content id or whose file is gone are
            // skipped; their references remain and the export goes on.
            if (!a.IsInline || contentId.empty() || !StorageFiles::FileExists(a.LocalPath))
                continue;
            const std::string url
                = "data:" + ExportImageMediaType(a.ContentType) + ";base64," + Core::Base64Encode(ReadAttachmentContentInMemory(a.LocalPath));
            // Each image takes a pass over the result of the one before. The data: URLs already
            // inserted cannot match, as Base64 has no colon. If two attachments share an id, the
            // first one gets the references.
            body = ReplaceContentIdReferences(body, contentId, url);
        }
    }
    // Escaped once for both uses, the page title and the heading.
    const std::string subject = HtmlEscapeText(AMessage.Subject);
    std::string page(ExportUtf8Bom);
    page += "<!doctype html><html><head><meta charset=\"utf-8\">";
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(ExportedPageContentSecurityPolicy) + "\">";
    page += "<title>" + subject + "</title><style>";
    page += "body{font-family:Tervane Sans,Arial,sans-serif;color:#222;margin:28px}";
    page += ".mailhead{border-bottom:1px solid #ddd;margin-bottom:22px;padding-bottom:14px}";
    page += ".subject{font-size:22px;margin-bottom:12px}.meta{font-size:13px;color:#555;line-height:1.5}";
    page += "</style></head><body><div class=\"mailhead\"><div class=\"subject\">" + subject;
    // Name and address are joined before escaping, so the angle brackets around the address show
    // as text instead of opening a tag.
    page += "</div><div class=\"meta\"><b>Von:</b> " + HtmlEscapeText(AMessage.FromName + " <" + AMessage.FromAddress + ">");
    page += "<br><b>An:</b> " + HtmlEscapeText(AMessage.ToAddresses);
    page += "<br><b>Datum:</b> " + HtmlEscapeText(FormatExportDate(AMessage.ReceivedUtc));
    page += "</div></div>" + body + "</body></html>";
    ReplaceExportFile(PrepareExportTarget(AFileName), page);
}

void ExportMessageToText(const Domain::TMailMessage& AMessage, const std::string& AFileName)
{
    std::string text(ExportUtf8Bom);
    text += "Betreff: " + AMessage.Subject + "\r\n";
    text += "Von: " + AMessage.FromName + " <" + AMessage.FromAddress + ">\r\n";
    text += "An: " + AMessage.ToAddresses + "\r\n";
    text += "Datum: " + FormatExportDate(AMessage.ReceivedUtc) + "\r\n";
    text += std::string(72, '-') + "\r\n";
    // The body follows as stored, with its own line ends; the CR LF above belongs to the head
    // lines.
    text += AMessage.BodyText;
    ReplaceExportFile(PrepareExportTarget(AFileName), text);
}

void ExportMessagesToCsv(const std::vector<Domain::TMailMessage>& AMessages, const std::string& AFileName)
{
    std::string table(ExportUtf8Bom);
    table += BuildMessagesCsv(AMessages);
    ReplaceExportFile(PrepareExportTarget(AFileName), table);
}

void ExportFolderToCsv(Application::IMailRepository& ARepository, const Core::TEntityId& AFolderId, const std::string& AFileName)
{
    std::string table(ExportUtf8Bom);
    table += MessageCsvHeader;
    table += "\r\n";
    // Rows become text as the repository hands them over, so this function holds no list of
    // messages, just the growing table.
    ARepository.ForEachMessageExportRow(AFolderId, [&table](const Domain::TMailMessage& AMessage) { AppendMessageCsvRow(table, AMessage); });
    ReplaceExportFile(PrepareExportTarget(AFileName), table);
}

void ExportAppointmentICalendar(const Domain::TAppointment& AAppointment, const std::string& AFileName)
{
    // A meeting goes out as a request to its attendees, any other appointment as a plain
    // publication.
    const std::string text = BuildICalendar(AAppointment, AAppointment.IsMeeting ? ExportMethodRequest : ExportMethodPublish);
    ReplaceExportFile(PrepareExportTarget(AFileName), text);
}

void ExportMeetingCancellation(const Domain::TAppointment& AAppointment, const std::string& AFileName)
{
    // The changes go to a copy, so the caller's appointment keeps its status, sequence and
    // recurrence.
    Domain::TAppointment cancelled = AAppointment;
    cancelled.IsMeeting = true;
    // A negative sequence counts as 0, so the cancellation carries at least 1: -1 and 0 give 1,
    // and 3 gives 4.
    cancelled.IsCancelled = true;
    // RFC 5545 §3.8.7.4: the cancelled status is a new revision, after every invitation sent.
    cancelled.Sequence = std::max(AAppointment.Sequence, 0) + 1;
    // Nothing to remind of; one occurrence is cancelled by its RECURRENCE-ID alone.
    cancelled.ReminderMinutes = 0;
    // An original start marks a single occurrence of a series, and its rule and exceptions are
    // dropped so that the cancellation does not describe the series. Without one, the recurrence
    // stays and the whole series is cancelled.
    if (!cancelled.OriginalStartUtc.IsNone()) {
        cancelled.Recurrence = Domain::rkNone;
        cancelled.RecurrenceExceptions.clear();
    }
    ReplaceExportFile(PrepareExportTarget(AFileName), BuildICalendar(cancelled, ExportMethodCancel));
}

}
