/*
 * Chooses the captions of folders and calendars by telling names that say something from the
 * generic names of standard folders. Both the choice of an owner's name and the calendar captions
 * rest on one lookup in a fixed bilingual table. Inputs are trimmed before they are compared, and
 * nothing is kept between calls.
 */
#include "Domain/DisplayNames.h"

#include "Core/Utf8.h"

#include <array>

namespace Velmora::Domain {

namespace {

// Nine folders, English and German.
constexpr std::array<std::string_view, 18> KnownFolderNames = {
    "Inbox", "Posteingang",
    "Drafts", "Entw\u00fcrfe",
    "Sent Items", "Gesendete Elemente",
    "Deleted Items", "Gel\u00f6schte Elemente",
    "Junk Email", "Junk-E-Mail",
    "Calendar", "Kalender",
    "Contacts", "Kontakte",
    "Tasks", "Aufgaben",
    "Notes", "Notizen",
};

}

bool IsStandardFolderName(std::string_view name)
{
    const std::string_view trimmed = Core::Trim(name);
    for (std::string_view standard : KnownFolderNames)
        if (Core::AsciiEqualsIgnoreCase(trimmed, standard))
            return true;
    return false;
}

std::string PreferSpecificName(std::string_view preferredName, std::string_view fallbackName)
{
    const std::string_view preferred = Core::Trim(preferredName);
    // The fallback is not checked against the standard names, so the result can be one of them, or
    // empty.
    if (preferred.empty() || IsStandardFolderName(preferred))
        return std::string(Core::Trim(fallbackName));
    return std::string(preferred);
}

std::string CalendarDisplayName(
    std::string_view ownerDisplayName, std::string_view ownerAddress, std::string_view calendarName, bool isDefault)
{
    const std::string owner = PreferSpecificName(ownerDisplayName, ownerAddress);
    const std::string name(Core::Trim(calendarName));
    // From here on the name is neither empty nor standard.
    if (isDefault || name.empty() || IsStandardFolderName(name))
        return owner.empty() ? std::string("Kalender") : owner;
    // Owner "Anna" and name "Team" give "Anna — Team"; owner "team" gives just "Team".
    if (!owner.empty() && !Core::AsciiEqualsIgnoreCase(owner, name))
        return owner + " \u2014 " + name;
    return name;
}

bool CalendarGoesByItsOwnName(std::string_view ACalendarName, std::string_view AServerId)
{
    const std::string_view name = Core::Trim(ACalendarName);
    // A standard name such as "Kalender" counts as the calendar's own only with an https server
    // id.
    return !name.empty() && (!IsStandardFolderName(name) || Core::AsciiStartsWithIgnoreCase(Core::Trim(AServerId), "https://"));
}

bool IsFolderShownInNavigation(const TMailFolder& folder)
{
    return Core::AsciiLowerCase(folder.SyncToken).find("navigation-hidden:1") == std::string::npos;
}

}
