#pragma once

// The JSON helpers every Microsoft Graph operation shares: tolerant member reading (a
// missing member, JSON null and a value of the wrong kind all read as empty), Graph's
// date-time and recipient forms, calendar colours, show-as and availability words, path
// encoding, and the writer of request bodies.
//
// The writer's form: compact, members in insertion order, '"' and '\' escaped, \b \t \n
// \f \r as one-letter escapes, every other character below U+0020 or above U+007F as
// \uXXXX with upper-case hexadecimal digits (a UTF-16 surrogate pair above U+FFFF), so
// the output is pure ASCII.

#include "Core/DateTime.h"
#include "Domain/Types.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

using TGraphJson = nlohmann::ordered_json;

// Values of a parsed answer nest at most this deep.
inline constexpr size_t MaxGraphJsonDepth = 512;

// The parsed text; a text that is not JSON, or nests deeper than MaxGraphJsonDepth,
// gives a discarded value (never raises). Members keep the order of the text; a repeated
// name keeps its first place and its last value.
TGraphJson ParseGraphJson(std::string_view AText);
// Writes AValue in the form described above.
std::string WriteGraphJson(const TGraphJson& AValue);
// One JSON string literal (with its quotes) in that form.
std::string GraphJsonQuote(std::string_view AText);

// AValue when it is an object (array), else null.
const TGraphJson* GraphJsonObject(const TGraphJson* AValue);
const TGraphJson* GraphJsonArray(const TGraphJson* AValue);
// The member AName of AObject, null when AObject is null, no object or lacks it.
const TGraphJson* GraphJsonMember(const TGraphJson* AObject, std::string_view AName);

// The member's value as text: strings as they are, numbers and booleans as their JSON
// text, empty for null, objects, arrays, a missing member or a missing object.
std::string GraphJsonText(const TGraphJson* AObject, std::string_view AName);
std::string GraphJsonText(const TGraphJson& AObject, std::string_view AName);
// True for "true" (any case) or "1", false for any other text, ADefault when empty.
bool GraphJsonBool(const TGraphJson& AObject, std::string_view AName, bool ADefault);
// The text as a 32-bit integer; ADefault when empty or no integer in range.
int32_t GraphJsonInt(const TGraphJson& AObject, std::string_view AName, int32_t ADefault);
int64_t GraphJsonInt64(const TGraphJson& AObject, std::string_view AName, int64_t ADefault);

// ISO 8601 date or date-time; no zone means UTC, an offset is converted to UTC. None for
// an empty or unreadable text.
Core::TDateTime ParseGraphDateTime(std::string_view AText);

// The "error"."message" member of a Graph error body, else empty.
std::string ExtractGraphErrorMessage(std::string_view ABody);
// The member "code" of that object, else empty.
std::string ExtractGraphErrorCode(std::string_view ABody);

// "Name <address>" from a recipient's "emailAddress" ("address" alone when the name is
// empty or equals it ignoring case); empty without an address.
std::string FormatGraphRecipient(const TGraphJson& ARecipient);
// The recipients of an array joined by "; ".
std::string FormatGraphRecipientList(const TGraphJson* AValue);
// The bare address of "Name <address>" or "mailto:address".
std::string ExtractGraphAddress(std::string_view AText);
// [{"emailAddress":{"address":a}}...] of an address list.
TGraphJson BuildGraphRecipientsJson(std::string_view AAddressList);
// Appends {"emailAddress":{"address":a},"type":AType} for every address of the list.
void AppendGraphAttendees(TGraphJson& AArray, std::string_view AAddressList, std::string_view AType);
// {"dateTime":"YYYY-MM-DDTHH:MM:SS","timeZone":zone or "UTC"}.
TGraphJson BuildGraphDateTimeJson(Core::TDateTime AValue, std::string_view AZoneName);

uint32_t GraphCalendarColor(std::string_view AName);
Domain::TCalendarShowAs ParseGraphShowAs(std::string_view AText);
std::string GraphShowAsText(Domain::TCalendarShowAs AValue);
Domain::TAvailabilityState ParseGraphAvailability(std::string_view AText);

// Percent-encoding for a path segment or query value: ASCII letters, digits and
// ! $ ' ( ) * - . @ _ stay, every other byte of the UTF-8 form becomes %XX (upper case).
std::string EncodeGraphPathSegment(std::string_view AText);

}
