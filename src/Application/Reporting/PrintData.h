#pragma once

// The host data source a standard report prints: one item turned into the source
// "Brimvale" with the text fields Title, Subtitle, DateText, Details and Body and exactly
// one row. Lines of multi-line values are joined with CR LF. Date texts are
// "dd.mm.yyyy hh:nn" in local time with the time separator of the given regional settings
// (the system's when none is given), or written by the caller's date writer.

#include "Domain/MailEntities.h"
#include "Domain/PimEntities.h"
#include "velReport/Data/DataSources.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

class QLocale;

namespace Velmora::Application {

// Empty for no date or one before the day-count origin.
std::string ReportDateText(Core::TDateTime AValueUtc, const QLocale& ALocale);
std::string ReportDateText(Core::TDateTime AValueUtc);
// Writes a date text from its local wall time (the interface language's form, say).
using TReportDateWriter = std::function<std::string(Core::TDateTime ALocalWallTime)>;
// The value converted to local time and written by AWriter (without one, as above); empty
// for no date or one before the day-count origin.
std::string ReportDateText(Core::TDateTime AValueUtc, const TReportDateWriter& AWriter);
// "<label>: <value trimmed>", or empty when the trimmed value is empty; the German label
// in the interface language through the report texts' lookup.
std::string ReportLabelLine(const std::string& ALabel, const std::string& AValue);
// Each entry trimmed, empty ones dropped, the rest joined with CR LF.
std::string ReportJoinLines(std::initializer_list<std::string> ALines);

std::shared_ptr<velReport::TvrMemoryDataSource> CreateReportData(const std::string& ATitle, const std::string& ASubtitle,
                                                                 const std::string& ADateText,
                                                                 const std::string& ADetails, const std::string& ABody);

std::shared_ptr<velReport::TvrMemoryDataSource> CreateMailReportData(const Domain::TMailMessage& AMessage);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateMailReportData(const Domain::TMailMessage& AMessage,
                                                                     const QLocale& ALocale);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateMailReportData(const Domain::TMailMessage& AMessage, const TReportDateWriter& AWriter);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateAppointmentReportData(const Domain::TAppointment& AItem);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateAppointmentReportData(const Domain::TAppointment& AItem,
                                                                            const QLocale& ALocale);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateAppointmentReportData(const Domain::TAppointment& AItem, const TReportDateWriter& AWriter);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateContactReportData(const Domain::TContact& AItem);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateTaskReportData(const Domain::TMailTask& AItem);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateTaskReportData(const Domain::TMailTask& AItem,
                                                                     const QLocale& ALocale);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateTaskReportData(const Domain::TMailTask& AItem, const TReportDateWriter& AWriter);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateNoteReportData(const Domain::TNote& AItem);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateNoteReportData(const Domain::TNote& AItem, const QLocale& ALocale);
std::shared_ptr<velReport::TvrMemoryDataSource> CreateNoteReportData(const Domain::TNote& AItem, const TReportDateWriter& AWriter);

}
