#pragma once

// Text-level helpers of the Exchange Web Services requests and answers: escaping of the
// values a request carries, the response check every operation runs, folder references
// and recipient lists as request elements, and the recognition of mailbox root names.
// The DOM readers are in EwsDom.h (they need pugixml; this header does not).

#include "Core/DateTime.h"
#include "Core/Exceptions.h"
#include "Domain/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// A text that is no well-formed XML.
class EXmlParseError : public Core::Exception {
public:
    using Core::Exception::Exception;
};

// A hook that long loops over answers call once per page, item or block of nodes, so a
// worker can be made cooperative; does nothing.
inline void WorkerYieldPoint() {}

// "&" "<" ">" '"' "'" as entity references, for element text and attribute values alike.
std::string XmlEscape(std::string_view AText);

// ISO 8601 in UTC ("Z" or an offset honoured); none when empty or unreadable.
Core::TDateTime ParseEwsDateTime(std::string_view AText);
// The trimmed text is "true" (any case) or exactly "1".
bool ParseEwsBool(std::string_view AText);
// The trimmed text as a 32-bit integer; false when it is none.
bool ParseEwsInt32(std::string_view AText, int32_t& AValue);
// "High" and "Low" (any case); anything else is normal.
Domain::TMailPriority ParseEwsImportance(std::string_view AText);

// Raises EInvalidOperation "Exchange: %s fehlgeschlagen (%s): %s" unless the first
// ResponseCode of the answer is NoError; EXmlParseError for an answer that is no XML.
void CheckEwsResponse(std::string_view AResponseText, std::string_view ALabel);
// The Id of the first FolderId of a checked answer; EInvalidOperation
// "Exchange: %s lieferte keine Ordnerkennung." when there is none.
std::string ReadCreatedFolderId(std::string_view AResponseText, std::string_view ALabel);

// "ews-shared:" + mailbox + "|" + folder (both trimmed, lower case), or the trimmed
// folder when the mailbox is empty.
std::string SharedFolderSpecifier(std::string_view AMailbox, std::string_view AFolder);
// The folder element of a request for a distinguished name, a server folder id or the
// shared form; EArgumentException "Ungültige freigegebene EWS-Ordnerkennung." for a
// shared form without mailbox or folder.
std::string EwsFolderIdXml(std::string_view AReference);
// True when the reference is a server folder id rather than a distinguished name.
bool IsEwsServerFolderId(std::string_view ATrimmedReference);
// t:<AElementName> with one t:Mailbox per address of the list; empty when no address.
std::string EwsMailboxListXml(std::string_view AElementName, std::string_view AAddresses);
// The store roots "Top of Information Store", "IPM_SUBTREE", "NON_IPM_SUBTREE" and the like.
bool IsMailboxRootName(std::string_view ADisplayName);

}
