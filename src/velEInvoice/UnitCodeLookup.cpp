/*
 * Maps the text of a unit of measure to one of the codes in EiUnitCodes. EiUnitCodeOf trims the
 * text, returns it unchanged when EiIsUnitCode finds it in the table, and otherwise looks for a
 * lower-case spelling in its own list of symbols. No state is kept between calls, and a text that
 * matches neither yields an empty string.
 */
#include "velEInvoice/UnitCodes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velEInvoice {

// Binary search, so EiUnitCodes must stay sorted in ascending byte order, or entries could be
// missed. The match is exact, including case.
bool EiIsUnitCode(std::string_view ACode)
{
    const char* const* end = EiUnitCodes + EiUnitCodeCount;
    const char* const* at = std::lower_bound(EiUnitCodes, end, ACode, [](const char* AItem, std::string_view AKey) { return AItem < AKey; });
    // The position found may be the end or just the next larger code; the end is tested first
    // because it must not be dereferenced.
    return at != end && *at == ACode;
}

std::string EiUnitCodeOf(std::string_view AText)
{
    while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t'))
        AText.remove_prefix(1);
    while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t'))
        AText.remove_suffix(1);
    // Tried before the case is folded, so an exact code is never reinterpreted through the symbol
    // list.
    if (EiIsUnitCode(AText))
        return std::string(AText);
    // Unless the table holds the text itself, "Stk." becomes "stk" here and gives H87.
    std::string key(AText);
    if (!key.empty() && key.back() == '.')
        key.pop_back();
    // Lowers ASCII letters only; the UTF-8 bytes of a letter such as ü pass through unchanged.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Symbols and abbreviations of the formats' languages (Polish, German, Czech,
    // Italian, English), lower case, without a closing full stop.
    static const std::pair<const char*, const char*> units[] = {
        {"szt", "H87"}, {"sztuka", "H87"}, {"stk", "H87"}, {"st", "H87"}, {"stck", "H87"}, {"stück", "H87"},
        {"ks", "H87"}, {"kus", "H87"}, {"pz", "H87"}, {"pezzo", "H87"}, {"pezzi", "H87"}, {"pc", "H87"}, {"pcs", "H87"},
        {"piece", "H87"}, {"pieces", "H87"}, {"kg", "KGM"}, {"g", "GRM"}, {"mg", "MGM"}, {"t", "TNE"}, {"l", "LTR"},
        {"ml", "MLT"}, {"hl", "HLT"}, {"m", "MTR"}, {"mb", "MTR"}, {"cm", "CMT"}, {"mm", "MMT"}, {"km", "KMT"},
        {"m2", "MTK"}, {"m²", "MTK"}, {"qm", "MTK"}, {"m3", "MTQ"}, {"m³", "MTQ"}, {"cbm", "MTQ"}, {"h", "HUR"},
        {"godz", "HUR"}, {"std", "HUR"}, {"stunde", "HUR"}, {"stunden", "HUR"}, {"hod", "HUR"}, {"ora", "HUR"},
        {"ore", "HUR"}, {"hour", "HUR"}, {"hours", "HUR"}, {"min", "MIN"}, {"d", "DAY"}, {"tag", "DAY"}, {"tage", "DAY"},
        {"dzień", "DAY"}, {"dni", "DAY"}, {"den", "DAY"}, {"giorno", "DAY"}, {"giorni", "DAY"}, {"day", "DAY"},
        {"days", "DAY"}, {"mies", "MON"}, {"miesiąc", "MON"}, {"monat", "MON"}, {"mese", "MON"}, {"month", "MON"},
        {"rok", "ANN"}, {"jahr", "ANN"}, {"anno", "ANN"}, {"year", "ANN"}, {"kwh", "KWH"}, {"mwh", "MWH"},
        {"kpl", "SET"}, {"komplet", "SET"}, {"set", "SET"}, {"satz", "SET"}, {"para", "PR"}, {"paar", "PR"},
        {"pár", "PR"}, {"paio", "PR"}, {"pair", "PR"}, {"op", "XPK"}, {"opak", "XPK"}, {"pkg", "XPK"}, {"pack", "XPK"},
        {"packung", "XPK"}, {"usł", "E48"}, {"usługa", "E48"}, {"pauschal", "LS"}, {"psch", "LS"}, {"ryczałt", "LS"},
    };
    for (const auto& [text, code] : units)
        if (key == text)
            return code;
    return {};
}

}
