#pragma once

// Recipient routines of the compose window that need no window: cutting a recipient
// field into its entries, writing "Name <address>", turning typed names into addresses
// from the contacts (contact groups expanded), the lines of the mail-tips panel and where
// the suggestion popup goes.

#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"

#include <QtCore/QRect>

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {
class IContactRepository;
}

namespace Velmora::UI {

// The entries of a recipient field, trimmed, blanks dropped. ";" separates entries; so
// does "," except where it stands in a display name: inside double quotes or angle
// brackets, or between a name without an at sign and the angle-bracketed address that
// follows it ("Doe, John <j@x>" is one entry).
std::vector<std::string> SplitRecipientEntries(std::string_view AText);

// The trimmed address alone when the trimmed name is blank; otherwise name, " <", address
// and ">", the name in double quotes (with \ before " and \) when it holds one of
// , ; < > ", so that the text reads back as one recipient.
std::string FormatRecipientAddress(std::string_view ADisplayName, std::string_view AAddress);

// Replaces every entry without an at sign by the address of the first contact whose
// trimmed display name, or given name and surname, equals it (A to Z without case); a
// contact group gives all its members that have an address. An entry that finds nothing
// to write stays and is counted in AUnresolved. Entries are joined by "; ".
std::string ResolveRecipientNames(Application::IContactRepository& ARepository, std::string_view AText, int& AUnresolved);

// One line per tip that says something: the name (the address when the name is blank)
// followed by ": " and each of mailbox full, restricted, external, the automatic reply
// and the custom tip that apply; the lines joined by line feeds and trimmed.
std::string MailTipsText(const std::vector<Domain::TMailTip>& ATips);

// The address of an entry: what stands in its last angle brackets, else the trimmed entry.
std::string RecipientAddressOf(std::string_view AEntry);
// The recipients the mail tips are asked for: the addresses of the To, Cc and Bcc
// entries in order, joined by "; " (the service looks up bare addresses, so a name check's
// "Name <address>" would find no tip).
std::string MailTipsRecipients(std::string_view ATo, std::string_view ACc, std::string_view ABcc);

// The suggestion popup's bounds in the client area for a field (its rectangle in the same
// coordinates) and a number of rows: below the field, or above it when it would pass the
// bottom; at least 320 px wide (never wider than the client), 31 px per row plus 2, at
// most 258.
QRect RecipientSuggestionBounds(const QRect& AField, int AClientWidth, int AClientHeight, int ACount);

}
