#pragma once

// What the report script offers, as a fixed list of help entries: its events, how the current
// element and the report are reached, the functions of the language and ready-made examples.
// Built on first use and shared unchanged for the rest of the run.

#include <cstdint>
#include <string>
#include <vector>

namespace velReport {

enum TvrScriptHelpKind : uint8_t {
    shkEvent,
    shkObject,
    shkProperty,
    shkMethod,
    shkFunction,
    shkLanguage,
    shkExample,
};

struct TvrScriptHelpEntry {
    TvrScriptHelpKind Kind = shkEvent;
    std::string Group;
    std::string Name;
    std::string Signature;
    std::string Description;
    std::string Example; // CR LF between lines, none after the last; empty when there is none
};

const std::vector<TvrScriptHelpEntry>& VrScriptHelpEntries();
// The names the code editor shows in the host colour: the script's own members and functions.
std::vector<std::string> VrScriptHostNames();
// The trimmed search text occurs, ignoring case, in the entry's name, signature, description
// or group; an empty text matches every entry.
bool VrScriptHelpMatches(const TvrScriptHelpEntry& AEntry, const std::string& ASearch);

} // namespace velReport
