#pragma once

// Entity identifiers: every stored item carries one, a GUID as lower-case text without
// braces. Local items get random identifiers; items from a server and the store's own
// default objects get stable ones derived from a scope and a name, so the same server
// item always maps to the same local identifier.

#include <string>
#include <string_view>

namespace Velmora::Core {

using TEntityId = std::string;

TEntityId EmptyEntityId();

// True only for the empty text (a blank is not empty).
bool IsEmptyEntityId(std::string_view id);

// True when the text is a GUID in an accepted spelling: 36 characters, hexadecimal digits
// of either case with hyphens at positions 9, 14, 19 and 24, optionally wrapped in any
// number of "{" and "}" at either end. Nothing else is trimmed. Never throws.
bool IsEntityId(std::string_view text);

// A new random identifier. Throws EInvalidOperation "A GUID could not be generated."
// when the system has no random bytes to give.
TEntityId NewEntityId();

// The canonical form of an accepted spelling. Throws EConvertError "Invalid GUID: %s"
// (with the text as given) for anything else, the empty text included.
TEntityId NormalizeEntityId(std::string_view text);

// The identifier derived from scope and name: the MD5 digest of the UTF-8 text
// scope + ":" + name, with version nibble 5 in byte 6 and variant bits 10 in byte 8,
// read as a GUID whose first three fields are little-endian. The layout is not the
// RFC 9562 name-based one; stored identifiers depend on it exactly.
TEntityId StableEntityId(std::string_view scope, std::string_view name);
// StableEntityId(scope, name) into ATarget, in its storage where that is large enough
// (a record copied from another keeps an id's room).
void AssignStableEntityId(TEntityId& ATarget, std::string_view scope, std::string_view name);

}
