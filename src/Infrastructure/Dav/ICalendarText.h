#pragma once

// Text-level pieces shared by the iCalendar and vCard writers and readers: escaping
// (RFC 5545 §3.3.11, RFC 6868), line folding and unfolding (RFC 5545 §3.1), property
// names, parameters and values, and the basic date-time forms.

#include "Core/DateTime.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// Backslash, ";", "," escaped and line breaks (CR LF, CR, LF) as "\n".
std::string EscapeICalText(std::string_view AText);
// RFC 6868: "^" as "^^", line breaks as "^n", the double quote as "^'".
std::string EscapeICalParameter(std::string_view AText);
// "\n" / "\N" as CR LF, "\,", "\;" and "\\" as the character.
std::string UnescapeICalText(std::string_view AText);

// "yyyymmddThhnnssZ" of a value that is already UTC.
std::string FormatICalUtc(Core::TDateTime AUtc);
// "yyyymmdd" of the value's calendar fields.
std::string FormatICalDate(Core::TDateTime AValue);

// Appends the line folded at 75 octets (code points stay whole; continuation lines
// begin with one space and count it) with CR LF after every physical line.
void AppendICalLine(std::string& AOut, std::string_view ALine);

// CR LF and lone CR become LF; lines beginning with a space or tab continue the line
// before them (without that character). Empty lines are kept.
std::vector<std::string> UnfoldICalLines(std::string_view AText);

// The name before the parameters, trimmed and upper-cased; empty without ":".
std::string ICalPropertyName(std::string_view ALine);
// The raw (still escaped) value after the first ":" outside quoted parameter values.
std::string_view ICalRawValue(std::string_view ALine);
// The unescaped value.
std::string ICalPropertyValue(std::string_view ALine);
// The value of a parameter (name compared ignoring case), quotes removed; empty when
// the line has none.
std::string ICalParameter(std::string_view ALine, std::string_view AName);
// True when a parameter (TYPE=CELL,VOICE or TYPE=CELL;TYPE=VOICE) lists the value.
bool ICalParameterHasValue(std::string_view ALine, std::string_view AName, std::string_view AValue);

// The lines of each component of that name (without its BEGIN and END lines); lines
// of components nested inside stay out. A second BEGIN of the name before the END
// starts the component afresh. With AKeepNested the lines of nested components stay in,
// BEGIN and END lines included.
std::vector<std::vector<std::string>> ExtractICalComponents(const std::vector<std::string>& ALines,
    std::string_view AName, bool AKeepNested = false);

}
