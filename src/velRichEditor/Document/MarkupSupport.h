#pragma once

// Helpers the markup reader and writer share between their files.

#include <QString>

namespace velRichEditor {

// Without the leading and trailing characters at or below U+0020.
QString MarkupTrim(const QString& AText);
// A decimal with a point and at most three decimals, without trailing zeros.
QString FormatMarkupDecimal(double AValue);
// The characters a backslash stands in for: the mark characters of the inline markup.
bool IsMarkupEscapable(QChar AChar);
// The value of one attribute of a tag text ("<font face=...>"), entities &quot; and
// &amp; decoded; empty when the tag has no such attribute.
QString ReadTagAttribute(const QString& ATag, const QString& AName);
// The same without decoding; AFound tells an attribute given empty from a missing one.
QString ReadRawTagAttribute(const QString& ATag, const QString& AName);
// Plain text written so that it reads back as itself: every character that would open
// or close a mark gets a backslash.
QString EscapeMarkupText(const QString& AText);
// A link's text (AClose "]") or target (AClose ")") written so that it reads back.
QString EscapeMarkupLinkPart(const QString& AText, QChar AClose);
// The position of the "{" of a trailing block-attribute group, or -1 when the text has
// none: every entry of the group must be key=value with a known key, and an escaped "{"
// or "}" is text.
qsizetype FindTrailingAttributeBrace(const QString& AText);

}
