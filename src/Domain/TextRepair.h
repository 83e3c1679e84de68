#pragma once

// Repair of text that a server or mail program labelled with the wrong character set:
// German umlauts turned into "?" or U+FFFD, UTF-8 bytes shown as Windows-1252
// characters ("Ã¼" for "ü"), or quoted-printable escapes left in the text. The
// synchronizers repair every text they read from a server; the PIM repositories repair
// the records they read from the store. All functions are pure.

#include "Domain/PimEntities.h"

#include <string>
#include <string_view>

namespace Velmora::Domain {

// In order: quoted-printable UTF-8 runs ("=C3=BC") are decoded; UTF-8 read as
// Windows-1252 is decoded (twice for text mis-decoded twice); then, only when "?" or
// U+FFFD remains, a fixed list of German word repairs, the removal of a "?" before an
// HTML document start, and the dash of one frequent phrase.
std::string RepairMisdecodedText(std::string_view text);

// False when RepairMisdecodedText leaves the text as it is, for certain: the text is
// valid UTF-8 without "=", "?" or U+FFFD, and no character U+00C2-U+00F4 (a lead byte
// in Windows-1252) stands directly before one that Windows-1252 writes as a byte
// 0x80-0xBF (a continuation byte). Umlauts, "ß", dashes and quotes on their own, and
// text in Cyrillic, Greek or CJK, pass untouched.
bool RepairMayChange(std::string_view text);

// U+FFFD characters plus the "?" characters that stand between letters inside a word
// of more than three letters that is no address, path or query string.
int CountMisdecodedCharacters(std::string_view text);

// True when the trimmed text holds "??", starts with "? ", ends with " ?", holds " ? ",
// or has a character counted by CountMisdecodedCharacters.
bool LooksMisdecoded(std::string_view text);

// Rewrites raw MIME text so that it decodes as Windows-1252: every charset parameter
// becomes windows-1252 (quotes kept), and a text/plain or text/html Content-Type line
// without one gets "; charset=windows-1252". Works on bytes; any input is accepted.
std::string ForceWindows1252Charset(std::string_view mimeText);

void RepairCalendarText(TMailCalendar& calendar);
void RepairAppointmentText(TAppointment& appointment);
void RepairContactText(TContact& contact);
void RepairTaskText(TMailTask& task);
void RepairNoteText(TNote& note);

}
