#pragma once

// Readers of Exchange answers and builders of request bodies that the client operations
// share, as free functions over texts so they can be checked without a server.

#include "Domain/Types.h"
#include "Infrastructure/Ews/EwsTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Domain {
struct TAppointment;
class TTimeZone;
struct TWorkingHoursProfile;
}

namespace Velmora::Infrastructure {

// ---- Change tracking (SyncFolderItems, SyncFolderHierarchy, pull subscriptions)

std::string BuildSyncFolderItemsBody(std::string_view AFolderSpecifier, std::string_view ASyncState, int32_t AMaximumChanges);
std::string BuildSyncFolderHierarchyBody(std::string_view ASyncState);
// Checks the answer under "Änderungen synchronisieren" and reads state, end flag and changes.
TEwsSyncResult ReadEwsSyncResult(std::string_view AResponseText);
std::string BuildSubscribePullBody(const std::vector<std::string>& AFolderSpecifiers);
TEwsPullSubscription ReadEwsPullSubscription(std::string_view AResponseText);
// Moves AWatermark to the last watermark of the answer; true when change events arrived.
bool ReadEwsPullEvents(std::string_view AResponseText, std::string& AWatermark);

// ---- Folders

// Reads one page of a FindFolder answer: mail folders (Folder elements) or, with
// ACalendars, calendar folders (CalendarFolder elements).
TEwsFolderHierarchyPage ReadEwsFolderPage(std::string_view AResponseText, int32_t ARequestOffset, bool ACalendars);
// Drops the root containers, hidden folders, folders of other classes than mail and the
// store roots, together with everything below a folder dropped for itself.
std::vector<TEwsFolderSummary> FilterFolderHierarchy(
    const std::vector<TEwsFolderSummary>& AFolders, std::string_view ARootId, std::string_view AMessageRootId);
// The access state of a GetFolder answer; ASummary is filled when accessible.
TEwsFolderAccessState ReadEwsFolderAccessState(std::string_view AResponseText, std::string_view AFolderArgument, TEwsFolderSummary& ASummary);
// The summaries of a GetFolder answer for the distinguished names, in order.
std::vector<TEwsFolderSummary> ReadDistinguishedFolderSummaries(std::string_view AResponseText, const std::vector<std::string>& ANames);

// ---- Changes

// The t:Restriction content of a search-folder query: "subject:", "body:" and "from:"
// (sender address) substring terms, "is:unread", "is:read", "has:attachment(s)",
// "importance:high|low|...", plain words on the subject; other "key:" terms are ignored.
// Several conditions are joined by t:And. ENotSupportedException when none is left.
std::string BuildSearchFolderRestriction(std::string_view AQueryText);

// ---- Directory and availability

// The addresses of a recipient text: "," and ";" separate (not inside double quotes),
// "Name <address>" gives the address, blanks and empties drop; order kept.
std::vector<std::string> SplitAvailabilityAddresses(std::string_view AAddresses);
// Working hours given as minutes of the UTC day, as the local wall-clock times of AZone
// on the UTC day of ANowUtc: StartMinutes, EndMinutes (at most 1440, after the start).
void ConvertWorkingMinutesToLocal(int32_t AStartUtcMinutes, int32_t AEndUtcMinutes, Core::TDateTime ANowUtc, const Domain::TTimeZone& AZone,
    Domain::TWorkingHoursProfile& AProfile);

// ---- PIM items

// The extended property (id 35584, integer) that holds a sticky note's colour index.
inline constexpr const char* EwsNoteColourPropertySet = "0006200E-0000-0000-C000-000000000046";
// Index 0 blue, 1 green, 2 pink, 4 white; 3 and anything else yellow.
uint32_t EwsNoteColour(int32_t AIndex);
// The inverse: one of the five colours gives its index, any other colour 3.
int32_t EwsNoteColourIndex(uint32_t AColour);

// "true" or "false".
const char* EwsBoolText(bool AValue);
// Sensitivity "Private" or "Normal".
const char* EwsSensitivityText(bool AIsPrivate);
// Importance "Low", "High" or "Normal".
const char* EwsImportanceText(Domain::TMailPriority APriority);
// The parts between the separators, each trimmed, empty ones dropped.
std::vector<std::string> SplitTrimmedParts(std::string_view AText, char ASeparator);
// t:<AName> holding the escaped text.
std::string EwsElementXml(std::string_view AName, std::string_view AText);
// t:Body with BodyType "Text".
std::string EwsTextBodyXml(std::string_view AText);
// t:Categories with one t:String per name of the ";"-separated list; empty when none.
std::string EwsCategoriesXml(std::string_view ACategories);
// t:<AElementName> with one t:Attendee per address of the recipient list ("," and ";"
// separate, "Name <address>" gives the address); empty when none.
std::string EwsAttendeeListXml(std::string_view AElementName, std::string_view AList);
// The t:Recurrence element of the record's pattern and range; empty for rkNone.
std::string BuildEwsRecurrenceXml(const Domain::TAppointment& AAppointment);
// t:SetItemField of the property element, wrapped in the item element of the kind.
std::string EwsSetItemFieldXml(std::string_view AFieldUri, std::string_view AItemElement, std::string_view APropertyXml);
std::string EwsDeleteItemFieldXml(std::string_view AFieldUri);

// ---- Autodiscover

std::string BuildAutodiscoverRequest(std::string_view AEmailAddress);
TEwsAutodiscoverSettings ReadAutodiscoverSettings(std::string_view AResponseText);

}
