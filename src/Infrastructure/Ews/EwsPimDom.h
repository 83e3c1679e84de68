#pragma once

// Readers of the calendar items, contacts, tasks and notes of Exchange answers over the
// pugixml DOM. Only the translation units of the Exchange client include this header.

#include "Core/Utf8.h"
#include "Domain/PimEntities.h"
#include "Domain/PostalAddresses.h"
#include "Infrastructure/Ews/EwsDom.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// Whose items a PIM read collects: the account, the owner mailbox (trimmed, lower case;
// empty for the own one), its display name and the folder id (trimmed; empty for the
// default folder).
struct TEwsPimOwner {
    Core::TEntityId AccountId;
    std::string OwnerAddress;
    std::string OwnerDisplayName;
    std::string FolderId;
    // The client's own mailbox address, for the owner fields of own items.
    std::string OwnMailbox;
};

// The recurrence fields of the record from the first Recurrence element below AItem:
// pattern, interval, days, day of month, month, week index and range. Without a pattern
// element the record says rkNone.
void ReadEwsRecurrence(pugi::xml_node AItem, Domain::TAppointment& AAppointment);

// The entries of an attendee list element: "address" or "name <address>", joined by "; ".
std::string EwsAttendeeListText(pugi::xml_node AList);

// False for an item without id or whose end is not after its start.
bool ReadEwsAppointment(pugi::xml_node AItem, const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId,
    const std::string& AOwnerAddress, Domain::TAppointment& AAppointment);

// The non-empty parts of a contact's address with the key AKey ("Business", "Home", "Other"),
// named and ordered as the server sends them, and their stored text (one line per part line).
std::vector<Domain::TPostalAddressPart> EwsPhysicalAddressParts(pugi::xml_node AItem, std::string_view AKey);
std::string EwsPhysicalAddressText(pugi::xml_node AItem, std::string_view AKey);

// Contact and task records without id checks (the caller skips items without id).
Domain::TContact ReadEwsContact(pugi::xml_node AItem, const TEwsPimOwner& AOwner);
Domain::TMailTask ReadEwsTask(pugi::xml_node AItem, const TEwsPimOwner& AOwner);
// False for an item without id or of another class than a sticky note. The note's id is
// in the plain note scope of the account.
bool ReadEwsNote(pugi::xml_node AItem, const Core::TEntityId& AAccountId, Domain::TNote& ANote);

// The stable-id scopes of contacts, tasks and notes for the owner and folder.
std::string EwsContactScope(const TEwsPimOwner& AOwner);
std::string EwsTaskScope(const TEwsPimOwner& AOwner);
std::string EwsNoteScope(const TEwsPimOwner& AOwner);
// Owner address, display name, shared and read-only flags as a read sets them.
template <typename TRecord>
void ApplyEwsPimOwner(TRecord& ARecord, const TEwsPimOwner& AOwner)
{
    ARecord.AccountId = AOwner.AccountId;
    ARecord.OwnerAddress = AOwner.OwnerAddress.empty() ? Core::AsciiLowerCase(Core::Trim(AOwner.OwnMailbox)) : AOwner.OwnerAddress;
    ARecord.OwnerDisplayName = Core::TrimCopy(AOwner.OwnerDisplayName);
    if (ARecord.OwnerDisplayName.empty())
        ARecord.OwnerDisplayName = ARecord.OwnerAddress;
    ARecord.IsShared = !AOwner.OwnerAddress.empty();
    ARecord.IsReadOnly = ARecord.IsShared;
}

}
