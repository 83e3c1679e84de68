#pragma once

// Dates and times as the interface language writes them: ICU's patterns for the language
// of the localisation catalogue (German without one), so that every window of one run
// writes a date the same way ("12/29/2026" in English, "29.12.2026" in German,
// "29/12/2026" in French). The values are wall times: they are written as they are, no
// time zone is applied.

#include "Core/DateTime.h"

#include <QtCore/QString>

#include <string>
#include <string_view>

namespace Velmora::UI {

enum TInterfaceDateStyle {
    idsNumericDate,     // 12/29/2026 · 29.12.2026 (day and month with two digits)
    idsNumericDateTime, // 12/29/2026 1:00 PM · 29.12.2026 13:00
    idsLongDate,        // Tuesday, December 29, 2026 · Dienstag, 29. Dezember 2026
    idsLongDateTime,    // Tuesday, December 29, 2026 at 1:00 PM
    idsTime,            // 1:00 PM · 13:00
    idsDayMonth,        // 12/29 · 29.12.
};

// The tag whose conventions apply: the catalogue's current language, else "de".
std::string InterfaceDateLanguage();
std::string InterfaceDateText(Core::TDateTime AWallTime, TInterfaceDateStyle AStyle);
std::string InterfaceDateText(std::string_view ALanguage, Core::TDateTime AWallTime, TInterfaceDateStyle AStyle);
// The numeric date as a Qt display format (a date edit's), with a four-digit year.
QString InterfaceQtDateFormat();
QString InterfaceQtDateFormat(std::string_view ALanguage);

}
