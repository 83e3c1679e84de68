#pragma once

// The print templates of single items: the five report kinds, how their report
// definitions are named in the report store, and the editable standard report every kind
// starts with. The standard reports print the host data source "Brimvale" (fields Title,
// Subtitle, DateText, Details and Body, one row) that the print command builds from the
// selected item.

#include "velReport/Document/Report.h"

#include <memory>
#include <string>
#include <string_view>

namespace Velmora::Application {

enum class TBrimvaleReportKind { prkMail, prkCalendar, prkContact, prkTask, prkNote };

inline constexpr TBrimvaleReportKind AllReportKinds[] = {
    TBrimvaleReportKind::prkMail, TBrimvaleReportKind::prkCalendar, TBrimvaleReportKind::prkContact,
    TBrimvaleReportKind::prkTask, TBrimvaleReportKind::prkNote};

// "mail", "calendar", "contact", "task", "note".
std::string ReportKindKey(TBrimvaleReportKind AKind);
// "E-Mail", "Kalender", "Kontakt", "Aufgabe", "Notiz".
std::string ReportKindCaption(TBrimvaleReportKind AKind);
// The kind's key followed by "--standard".
std::string StandardReportName(TBrimvaleReportKind AKind);
// The name begins with the kind's key and "--", ignoring case.
bool IsReportOfKind(std::string_view AReportName, TBrimvaleReportKind AKind);
// The part after the first "--" with hyphens shown as blanks ("Standard" for "standard" in
// any case); the whole name when it holds no "--".
std::string ReportDisplayName(std::string_view AReportName);
// The one layout all kinds share; only the title and the description name the kind.
std::unique_ptr<velReport::TvrReport> CreateStandardReport(TBrimvaleReportKind AKind);
// The standard report of a store kind key as report-file text, for the report store's
// EnsureDefaultReports; empty for a key that is no kind.
std::string StandardReportText(const std::string& AKindKey);

}
