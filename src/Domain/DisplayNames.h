#pragma once

// Names shown for folders and calendars: the standard folder names of Exchange and
// Outlook in English and German, the caption of a calendar that belongs to another
// person, and whether a folder appears in the navigation. Pure functions.
//
// Text comparison here folds only the letters A to Z ("INBOX" equals "Inbox", an
// upper-case umlaut does not equal its lower-case form); trimming removes code points
// 0 to 32 at both ends.

#include "Domain/MailEntities.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Domain {

// The seven standard folders every account has, with the German names the store gives
// them, in kind order (inbox to outbox); the sort order of each is ten times its kind.
struct TStandardFolderName {
    TMailFolderKind Kind;
    std::string_view Name;
};

inline constexpr TStandardFolderName StandardFolderNames[] = {
    {mfkInbox, "Posteingang"},
    {mfkDrafts, "Entwürfe"},
    {mfkSent, "Gesendete Elemente"},
    {mfkDeleted, "Gelöschte Elemente"},
    {mfkJunk, "Junk-E-Mail"},
    {mfkArchive, "Archiv"},
    {mfkOutbox, "Postausgang"},
};

// Colour (ARGB) of the default calendar the store creates for an account.
inline constexpr uint32_t DefaultCalendarColor = 0xFF2B78D4;

// True when the trimmed name is one of the 18 standard folder names ("Inbox",
// "Posteingang", "Drafts", "Entwürfe", ..., "Notes", "Notizen").
bool IsStandardFolderName(std::string_view name);

// The trimmed preferred name, or the trimmed fallback when the preferred name is empty
// or a standard folder name (a mailbox whose display name is "Kalender" shows its
// address).
std::string PreferSpecificName(std::string_view preferredName, std::string_view fallbackName);

// "Owner — Calendar" for a shared calendar; the owner alone (or "Kalender") for a default
// calendar, an unnamed one or one named like a standard folder; the calendar name alone
// when it equals the owner.
std::string CalendarDisplayName(
    std::string_view ownerDisplayName, std::string_view ownerAddress, std::string_view calendarName, bool isDefault);
// The caption of a calendar in every list (sidebar, tabs, the appointment dialog): a DAV
// collection (its server id the collection's URL) goes by its own display name whenever it
// has one; any other calendar as CalendarDisplayName, the standard names ("Kalender",
// "Calendar") by the owner.
bool CalendarGoesByItsOwnName(std::string_view ACalendarName, std::string_view AServerId);

// False when the folder's sync token holds the marker "navigation-hidden:1" (any case).
bool IsFolderShownInNavigation(const TMailFolder& folder);

}
