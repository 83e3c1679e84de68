// The five item kinds turned into the standard reports' data source.

#include "Application/Reporting/PrintData.h"

#include "velReport/Designer/Inspector.h"
#include "velReport/Preview/PrintDialogModel.h"

#include <QLocale>
#include <QString>

#include <cstdio>
#include <functional>
#include <ctime>

namespace Velmora::Application {

using velReport::TvrMemoryDataSource;

namespace {

// Blanks and control characters at both ends removed.
std::string PrintDataTrim(const std::string& AText)
{
    // The text kept is the range from first up to, but not including, last. For a text of blanks
    // alone first reaches last and the result is "".
    size_t first = 0, last = AText.size();
    // The cast matters where char is signed: the UTF-8 bytes of "Ä" would be negative there,
    // compare as below ' ' and be cut off.
    while (first < last && static_cast<unsigned char>(AText[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ')
        --last;
    return AText.substr(first, last - first);
}

// The separator between hours and minutes in the locale's short time format.
std::string PrintDataTimeSeparator(const QLocale& ALocale)
{
    // Takes what stands between the hour and minute letters of the format. "HH:mm" gives ":", and
    // "HH 'h' mm" gives " h " once the quotes are gone. A format without a usable pair falls back
    // to ":".
    const QString format = ALocale.timeFormat(QLocale::ShortFormat);
    qsizetype hour = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (hour < 0)
        return ":";
    qsizetype at = hour;
    // Steps over the whole run of hour letters, so "HH" and "h" are treated alike.
    while (at < format.size() && format[at].toLower() == QLatin1Char('h'))
        ++at;
    qsizetype minute = format.indexOf(QLatin1Char('m'), at);
    // Covers both no minute letter (-1) and one that directly follows the hour, where nothing
    // stands between them.
    if (minute <= at)
        return ":";
    QString separator = format.mid(at, minute - at);
    // Quotes only mark literal text in a Qt format and are not part of what is shown.
    separator.remove(QLatin1Char('\''));
    return separator.isEmpty() ? ":" : separator.toStdString();
}

}

namespace {

// The value in local time; false for no date, one before the day-count origin or one the
// C library cannot convert.
bool PrintDataLocalTime(Core::TDateTime AValueUtc, std::tm& ALocal)
{
    if (AValueUtc.Days() <= 0)
        return false;
    int64_t ms = AValueUtc.UnixMilliseconds();
    // Rounds down for times before 1970 as well, where plain division would round towards zero:
    // -1500 ms gives -(2499 / 1000) = -2, not -1, and -1000 ms stays at -1.
    std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    ALocal = {};
    // Uses the process's time zone and fills the caller's buffer, so no shared static result is
    // involved.
    return ::localtime_r(&seconds, &ALocal) != nullptr;
}

}

// The day.month.year form and the 24-hour clock are fixed; the locale supplies just the separator
// in the time. No usable date gives "", which lets ReportLabelLine drop the whole line.
std::string ReportDateText(Core::TDateTime AValueUtc, const QLocale& ALocale)
{
    std::tm local {};
    if (!PrintDataLocalTime(AValueUtc, local))
        return {};
    char date[32];
    char time[32];
    // tm_mon counts from 0 and tm_year from 1900: 7 March 2024 is held as 2 and 124 and written as
    // "07.03.2024".
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d", local.tm_hour);
    char minutes[8];
    std::snprintf(minutes, sizeof minutes, "%02d", local.tm_min);
    return std::string(date) + " " + time + PrintDataTimeSeparator(ALocale) + minutes;
}

std::string ReportDateText(Core::TDateTime AValueUtc) { return ReportDateText(AValueUtc, QLocale::system()); }

std::string ReportDateText(Core::TDateTime AValueUtc, const TReportDateWriter& AWriter)
{
    // An empty writer is allowed and means the system locale's form.
    if (!AWriter)
        return ReportDateText(AValueUtc);
    std::tm local {};
    if (!PrintDataLocalTime(AValueUtc, local))
        return {};
    // The writer receives local time, cut to the minute, and must not convert it from UTC again.
    // It is not called for a missing date.
    return AWriter(Core::TDateTime::Encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min));
}

// An empty or blank value gives no line at all, not a bare label. If the lookup returns the label
// unchanged, "Ort" with " Raum 2 " becomes "Ort: Raum 2".
std::string ReportLabelLine(const std::string& ALabel, const std::string& AValue)
{
    std::string value = PrintDataTrim(AValue);
    if (value.empty())
        return std::string();
    // The label in the interface language, as the report texts' lookup gives it.
    return velReport::VrReportText("report.label." + velReport::VrInspectorTextSlug(ALabel), ALabel) + ": " + value;
}

// Lets callers list every possible line and leave out the unset ones by passing "": {"A", "", "B"}
// gives "A\r\nB".
std::string ReportJoinLines(std::initializer_list<std::string> ALines)
{
    std::string result;
    for (const std::string& line : ALines) {
        std::string trimmed = PrintDataTrim(line);
        if (trimmed.empty())
            continue;
        // Asks whether something has been written, not whether this is the first entry, as leading
        // entries may have been skipped.
        if (!result.empty())
            result += "\r\n";
        result += trimmed;
    }
    return result;
}

// Common end of all item kinds: builds a source with five text fields and one record. The caller
// shares ownership of the new source.
std::shared_ptr<TvrMemoryDataSource> CreateReportData(const std::string& ATitle, const std::string& ASubtitle,
                                                      const std::string& ADateText, const std::string& ADetails,
                                                      const std::string& ABody)
{
    auto source = std::make_shared<TvrMemoryDataSource>("Brimvale");
    for (const char* field : {"Title", "Subtitle", "DateText", "Details", "Body"})
        source->AddField(field, velReport::nftText);
    // The values carry no field names, so their order must stay that of the names added above;
    // swapping two would put texts under the wrong field.
    source->AddValues({velReport::TvrValue::FromString(ATitle), velReport::TvrValue::FromString(ASubtitle),
                       velReport::TvrValue::FromString(ADateText), velReport::TvrValue::FromString(ADetails),
                       velReport::TvrValue::FromString(ABody)});
    return source;
}

namespace {

std::shared_ptr<TvrMemoryDataSource> CreateMailReportDataWith(const Domain::TMailMessage& AMessage, const std::function<std::string(Core::TDateTime)>& ADate)
{
    // Takes the first date that is set: the summary's, then the received one, then the sent one.
    // If none is set, the date text is empty.
    Core::TDateTime when = AMessage.SummaryEffectiveDateUtc;
    if (when.Days() <= 0)
        when = AMessage.ReceivedUtc;
    if (when.Days() <= 0)
        when = AMessage.SentUtc;
    // Sender name and address become two lines of the subtitle, or one if either is blank. The
    // address comes again in the details under its label.
    return CreateReportData(AMessage.Subject, ReportJoinLines({AMessage.FromName, AMessage.FromAddress}),
                            ADate(when),
                            ReportJoinLines({ReportLabelLine("Von", AMessage.FromAddress),
                                             ReportLabelLine("An", AMessage.ToAddresses),
                                             ReportLabelLine("Cc", AMessage.CcAddresses)}),
                            AMessage.BodyText);
}

}

std::shared_ptr<TvrMemoryDataSource> CreateMailReportData(const Domain::TMailMessage& AMessage, const QLocale& ALocale)
{
    // Capturing by reference is enough, because the function is called only before this call
    // returns. The other locale and writer overloads work the same way.
    return CreateMailReportDataWith(AMessage, [&ALocale](Core::TDateTime AValue) { return ReportDateText(AValue, ALocale); });
}

std::shared_ptr<TvrMemoryDataSource> CreateMailReportData(const Domain::TMailMessage& AMessage, const TReportDateWriter& AWriter)
{
    // An empty writer may be passed through here, since ReportDateText handles it.
    return CreateMailReportDataWith(AMessage, [&AWriter](Core::TDateTime AValue) { return ReportDateText(AValue, AWriter); });
}

std::shared_ptr<TvrMemoryDataSource> CreateMailReportData(const Domain::TMailMessage& AMessage)
{
    return CreateMailReportData(AMessage, QLocale::system());
}

namespace {

std::shared_ptr<TvrMemoryDataSource> CreateAppointmentReportDataWith(const Domain::TAppointment& AItem, const std::function<std::string(Core::TDateTime)>& ADate)
{
    // The start serves as the date text and again as a labelled line. An appointment without an
    // end has no "Ende" line, since its date text is "". The organizer's name and address are
    // joined before the label is added, so the label stands once, before the name, and the address
    // follows on its own line.
    return CreateReportData(
        AItem.Subject, AItem.Location, ADate(AItem.StartUtc),
        ReportJoinLines({ReportLabelLine("Beginn", ADate(AItem.StartUtc)),
                         ReportLabelLine("Ende", ADate(AItem.EndUtc)),
                         ReportLabelLine("Ort", AItem.Location),
                         ReportLabelLine("Organisator", ReportJoinLines({AItem.OrganizerName, AItem.OrganizerAddress})),
                         ReportLabelLine("Teilnehmer", AItem.RequiredAttendees)}),
        AItem.Body);
}

}

std::shared_ptr<TvrMemoryDataSource> CreateAppointmentReportData(const Domain::TAppointment& AItem, const QLocale& ALocale)
{
    return CreateAppointmentReportDataWith(AItem, [&ALocale](Core::TDateTime AValue) { return ReportDateText(AValue, ALocale); });
}

std::shared_ptr<TvrMemoryDataSource> CreateAppointmentReportData(const Domain::TAppointment& AItem, const TReportDateWriter& AWriter)
{
    return CreateAppointmentReportDataWith(AItem, [&AWriter](Core::TDateTime AValue) { return ReportDateText(AValue, AWriter); });
}

std::shared_ptr<TvrMemoryDataSource> CreateAppointmentReportData(const Domain::TAppointment& AItem)
{
    return CreateAppointmentReportData(AItem, QLocale::system());
}

// Has no overloads for locale or writer, because no date is printed: the date text stays empty.
// Fields left blank drop out of the details, so a contact with just a mobile number has one line
// there.
std::shared_ptr<TvrMemoryDataSource> CreateContactReportData(const Domain::TContact& AItem)
{
    return CreateReportData(AItem.DisplayName, AItem.Company, "",
                            ReportJoinLines({ReportLabelLine("Position", AItem.JobTitle),
                                             ReportLabelLine("E-Mail", AItem.Email1),
                                             ReportLabelLine("Mobil", AItem.PhoneMobile),
                                             ReportLabelLine("Telefon", AItem.PhoneBusiness),
                                             ReportLabelLine("Adresse", AItem.PostalAddress),
                                             ReportLabelLine("Webseite", AItem.WebPage)}),
                            AItem.Notes);
}

namespace {

std::shared_ptr<TvrMemoryDataSource> CreateTaskReportDataWith(const Domain::TMailTask& AItem, const std::function<std::string(Core::TDateTime)>& ADate)
{
    // The subtitle is a looked-up word for the item kind, with the German text passed as the
    // default. The progress value is never blank, so a task not yet begun still shows "0 %", while
    // missing dates and categories lose their lines.
    return CreateReportData(AItem.Subject, velReport::VrReportText("report.subtitle.task", "Aufgabe"), ADate(AItem.DueUtc),
                            ReportJoinLines({ReportLabelLine("Beginn", ADate(AItem.StartUtc)),
                                             ReportLabelLine("Fällig", ADate(AItem.DueUtc)),
                                             ReportLabelLine("Fortschritt", std::to_string(AItem.PercentComplete) + " %"),
                                             ReportLabelLine("Kategorien", AItem.Categories)}),
                            AItem.Body);
}

}

// The locale affects the due date in the heading field and both dates in the details, as one
// function writes them all.
std::shared_ptr<TvrMemoryDataSource> CreateTaskReportData(const Domain::TMailTask& AItem, const QLocale& ALocale)
{
    return CreateTaskReportDataWith(AItem, [&ALocale](Core::TDateTime AValue) { return ReportDateText(AValue, ALocale); });
}

std::shared_ptr<TvrMemoryDataSource> CreateTaskReportData(const Domain::TMailTask& AItem, const TReportDateWriter& AWriter)
{
    return CreateTaskReportDataWith(AItem, [&AWriter](Core::TDateTime AValue) { return ReportDateText(AValue, AWriter); });
}

std::shared_ptr<TvrMemoryDataSource> CreateTaskReportData(const Domain::TMailTask& AItem)
{
    return CreateTaskReportData(AItem, QLocale::system());
}

namespace {

std::shared_ptr<TvrMemoryDataSource> CreateNoteReportDataWith(const Domain::TNote& AItem, const std::function<std::string(Core::TDateTime)>& ADate)
{
    // The date text is the last update, and the creation time goes to the details. With a single
    // possible line no joining is needed; without a creation date the details are empty.
    return CreateReportData(AItem.Subject, velReport::VrReportText("report.subtitle.note", "Notiz"), ADate(AItem.UpdatedUtc),
                            ReportLabelLine("Erstellt", ADate(AItem.CreatedUtc)), AItem.Body);
}

}

std::shared_ptr<TvrMemoryDataSource> CreateNoteReportData(const Domain::TNote& AItem, const QLocale& ALocale)
{
    return CreateNoteReportDataWith(AItem, [&ALocale](Core::TDateTime AValue) { return ReportDateText(AValue, ALocale); });
}

std::shared_ptr<TvrMemoryDataSource> CreateNoteReportData(const Domain::TNote& AItem, const TReportDateWriter& AWriter)
{
    return CreateNoteReportDataWith(AItem, [&AWriter](Core::TDateTime AValue) { return ReportDateText(AValue, AWriter); });
}

// Reads the system locale on each call, so a changed system setting is not held back by a stored
// copy here.
std::shared_ptr<TvrMemoryDataSource> CreateNoteReportData(const Domain::TNote& AItem)
{
    return CreateNoteReportData(AItem, QLocale::system());
}

}
