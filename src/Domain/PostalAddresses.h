#pragma once

// A contact's postal address as a server keeps it (named parts: street, city, postal
// code...) and as the store keeps it (one text, the non-empty parts on their own lines).
// The writer of a provider sends only what the user changed, in the parts the server
// already has, so that a saved address reads back as it was written and never grows.
// Pure functions.

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Domain {

// One part of a server's address: its name there and its value.
struct TPostalAddressPart {
    std::string Name;
    std::string Value;

    bool operator==(const TPostalAddressPart&) const = default;
};

// The lines of an address text: split at line breaks, each trimmed, empty ones dropped.
std::vector<std::string> PostalAddressLines(std::string_view AText);

// The stored text of a server's address: the lines of its parts in the server's order,
// joined by line breaks.
std::string PostalAddressText(const std::vector<TPostalAddressPart>& AParts);

// The parts to write so that the server's address (AServer, its non-empty parts in order)
// reads as the local text ALocal; an empty value removes the part.
// - Nothing when the text has the lines the server's parts give.
// - When the text has as many lines as the server's parts together, each part whose lines
//   changed gets its new lines.
// - Otherwise the whole text goes into the part AStreet and every other part is removed.
std::vector<TPostalAddressPart> PostalAddressChanges(std::string_view ALocal, const std::vector<TPostalAddressPart>& AServer, std::string_view AStreet);

}
