#pragma once

// Mail items of FindItem and GetItem answers as the records the synchronizer stores.

#include "Infrastructure/Ews/EwsTypes.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// True for the item kinds a mail folder lists: Message, PostItem and the meeting messages.
bool IsEwsMailItemElement(pugi::xml_node ANode);
// The mail item elements directly below every Items element; AChildren counts every child.
std::vector<pugi::xml_node> CollectEwsMailItems(pugi::xml_node ARoot, size_t* AChildren = nullptr);

// The value of the first non-empty header of that name in a transport-header block,
// folded lines joined, RFC 2047 encoded words decoded, trimmed.
std::string TransportHeaderValue(std::string_view AHeaders, std::string_view AName);
// The number of "?" and U+FFFD characters.
int QuestionMarkCount(std::string_view AText);

// A fetched item element with every field of the message; the attachment entries carry
// no content yet.
TEwsMailItem ReadEwsMailItem(
    pugi::xml_node AItem, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, std::string_view ADistinguishedFolderId);
// A listed item rebuilt on its stored copy (listing fields over the stored ones).
TEwsMailItem RebuildEwsMailItem(pugi::xml_node AItem, const Domain::TMailMessage& AStored, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId);
// The category names of an item element, trimmed, without empties and case-insensitive duplicates.
std::vector<std::string> ReadEwsCategories(pugi::xml_node AItem);

// Bytes of a base64 text with CR, LF and blanks removed; empty when it does not decode.
std::string DecodeEwsBase64(std::string_view AText);
std::string EncodeBase64(std::string_view ABytes);

// The text of HTML body bytes in a Windows code page (1200, 1201, 65001 or any other
// number ICU knows), a leading U+FEFF removed.
std::string DecodeCodePageText(std::string_view ABytes, int32_t ACodePage);

// The subject, HTML and plain text of raw MIME bytes, each the better of the labelled
// reading and a windows-1252 reading; false when the bytes hold none of the three.
bool ReadOriginalMimeText(std::string_view AMimeBytes, std::string& ASubject, std::string& AHtml, std::string& APlain);

}
