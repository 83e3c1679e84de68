#pragma once

// Time-zone identifiers for Exchange, which names zones by their Windows identifiers
// ("W. Europe Standard Time"), and the date-time texts and restriction of requests.
// Zones are mapped through ICU's copy of the CLDR Windows-zone table; a zone that has no
// Windows identifier gives an empty result, and the request leaves its zone element out
// (the server then uses the mailbox's zone) rather than claiming a wrong zone.

#include "Core/DateTime.h"

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// The Windows identifier of an IANA zone name (trimmed, any letter case): the program's
// fixed table first (Madrid and Copenhagen stay with "W. Europe Standard Time"), then
// ICU. The out value is cleared first and set only on a hit.
bool TryMapIanaTimeZone(std::string_view AName, std::string& AWindowsId);

// The machine's zone as a Windows identifier (ICU's host zone mapped), else the host
// zone's own identifier, else "UTC".
std::string LocalTimeZoneId();
// The identifier of the platform's local time-zone object (the IANA name on Linux).
std::string PlatformLocalTimeZoneName();

// LocalTimeZoneId as Exchange accepts it; empty when it has no Windows identifier.
std::string EwsLocalTimeZoneId();

// The identifier a request may carry for an appointment's stored zone: IANA names map
// to Windows identifiers, the platform's own zone name becomes EwsLocalTimeZoneId,
// identifiers shaped like Windows ones ("... Standard Time", "UTC+01:00") stay, and
// anything else gives an empty result.
std::string NormalizeEwsTimeZoneId(std::string_view AId);

// "yyyy-mm-ddThh:nn:ss" of the value as it is, without fraction or zone suffix.
std::string FormatEwsDateTime(Core::TDateTime AValue);

// An m:Restriction to items received at or after the value; empty for none.
std::string ReceivedSinceRestriction(Core::TDateTime AValue);

}
