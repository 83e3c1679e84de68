// The JSON values held in properties: conditional formatting rules and report parameters.

#include "velReport/Objects/Model.h"
#include "velReport/Objects/ModelJson.h"

#include "Core/JsonText.h"
#include "Core/OrderedJson.h"
#include "Core/Utf8.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <unordered_set>

namespace velReport {

namespace {

// Writes highlight rules and report parameters as compact JSON, reads them back, and brings
// entered parameter values into one fixed text form for each type. The writers append to a single
// string and use its last characters to decide on commas, so an object's opening brace must be in
// place before its first member. Optional members are left out, and the readers fill the gaps with
// defaults; an empty list is written as empty text, which the readers accept as an empty list.
// Structural errors, bad colours and bad parameter definitions raise EvrError, while entries that
// are not objects are skipped.
void VrJsonAppendMember(std::string& AOut, const char* AName)
{
    // A last character of "{" marks the first member. No finished value ends that way, since
    // strings end in a quote, flags in a letter and lists in "]". AOut must not be empty, because
    // back() needs a character.
    if (AOut.back() != '{')
        AOut += ',';
    Velmora::Core::AppendAsciiJsonString(AOut, AName);
    AOut += ':';
}

void VrJsonAppendStringMember(std::string& AOut, const char* AName, const std::string& AValue)
{
    VrJsonAppendMember(AOut, AName);
    Velmora::Core::AppendAsciiJsonString(AOut, AValue);
}

void VrJsonAppendBoolMember(std::string& AOut, const char* AName, bool AValue)
{
    VrJsonAppendMember(AOut, AName);
    AOut += AValue ? "true" : "false";
}

// Indexed directly by the TvrParameterType value from ptText to ptBoolean, so the order must
// follow the enumeration, and a new type needs its key at the same position.
constexpr const char* VrParameterTypeKeys[] = {"text", "integer", "number", "date", "boolean"};

std::string VrParamQuote(const std::string& AName, std::string_view AText, const char* ATail)
{
    return AName + ": \"" + std::string(AText) + "\" " + ATail;
}

}

nlohmann::ordered_json VrParseJsonList(std::string_view AText, const std::string& ACaption)
{
    nlohmann::ordered_json list = Velmora::Core::ParseOrderedJson(AText);
    // Valid JSON of another kind, such as an object or null, is refused here, so callers can loop
    // over the result as a list.
    if (!list.is_array())
        throw EvrError(ACaption + ": ungültiger Wert (JSON-Liste erwartet).");
    return list;
}

std::string VrJsonText(const nlohmann::ordered_json& AObject, const std::string& AName, const std::string& ADefault)
{
    if (!AObject.is_object())
        return ADefault;
    auto member = AObject.find(AName);
    // A member of the wrong type counts as absent: a number under "caption" gives the default and
    // raises nothing. VrJsonBool follows the same rule, so the text "true" is not taken as a flag.
    if (member == AObject.end() || !member->is_string())
        return ADefault;
    return member->get<std::string>();
}

bool VrJsonBool(const nlohmann::ordered_json& AObject, const std::string& AName, bool ADefault)
{
    if (!AObject.is_object())
        return ADefault;
    auto member = AObject.find(AName);
    if (member == AObject.end() || !member->is_boolean())
        return ADefault;
    return member->get<bool>();
}

// ---- Highlights ------------------------------------------------------------------------

TvrHighlight VrNewHighlight(const std::string& ACondition)
{
    TvrHighlight rule;
    rule.Condition = ACondition;
    return rule;
}

std::string VrHighlightsToJson(const std::vector<TvrHighlight>& ARules)
{
    // No rules give empty text and not "[]". VrHighlightsFromJson turns blank text back into an
    // empty list.
    if (ARules.empty())
        return "";
    std::string out = "[";
    for (const TvrHighlight& rule : ARules) {
        // The string holds just "[" before the first rule, so a length above 1 means that a rule
        // precedes this one and a comma is due.
        if (out.size() > 1)
            out += ',';
        out += '{';
        VrJsonAppendStringMember(out, "condition", rule.Condition);
        if (rule.SetColor)
            VrJsonAppendStringMember(out, "color", VrColorToText(rule.Color));
        if (rule.SetFill)
            VrJsonAppendStringMember(out, "fillColor", VrColorToText(rule.FillColor));
        // The three font flags are written together, even when false, because the reader takes the
        // presence of "bold" as the sign that the rule sets the font. A rule that switches bold
        // off is stored as "bold":false and would lose its effect if false flags were left out.
        if (rule.SetFont) {
            VrJsonAppendBoolMember(out, "bold", rule.Bold);
            VrJsonAppendBoolMember(out, "italic", rule.Italic);
            VrJsonAppendBoolMember(out, "underline", rule.Underline);
        }
        if (rule.Hide)
            VrJsonAppendBoolMember(out, "hide", true);
        out += '}';
    }
    return out + "]";
}

std::vector<TvrHighlight> VrHighlightsFromJson(std::string_view AText)
{
    std::vector<TvrHighlight> rules;
    if (Velmora::Core::Trim(AText).empty())
        return rules;
    nlohmann::ordered_json list = VrParseJsonList(AText, "Bedingte Formatierung");
    for (const auto& item : list) {
        if (!item.is_object())
            continue;
        TvrHighlight rule = VrNewHighlight(VrJsonText(item, "condition", ""));
        std::string color = VrJsonText(item, "color", "");
        // Missing or empty colour text leaves SetColor at its default, so the rule does not touch
        // the colour. Text that is present but invalid raises EvrError from VrParseColor and ends
        // the whole read.
        if (!color.empty()) {
            rule.Color = VrParseColor(color, "Bedingte Formatierung, Schriftfarbe");
            rule.SetColor = true;
        }
        std::string fill = VrJsonText(item, "fillColor", "");
        if (!fill.empty()) {
            rule.FillColor = VrParseColor(fill, "Bedingte Formatierung, Hintergrund");
            rule.SetFill = true;
        }
        // Presence counts here, not the value: "bold":false still sets SetFont. A rule with
        // "italic" but no "bold" reads the italic flag yet does not mark the font as set.
        rule.SetFont = item.contains("bold");
        rule.Bold = VrJsonBool(item, "bold", false);
        rule.Italic = VrJsonBool(item, "italic", false);
        rule.Underline = VrJsonBool(item, "underline", false);
        rule.Hide = VrJsonBool(item, "hide", false);
        rules.push_back(std::move(rule));
    }
    return rules;
}

// ---- Parameters ------------------------------------------------------------------------

std::string VrParameterTypeKey(TvrParameterType AType)
{
    // A value beyond ptBoolean gives empty text, which keeps the index inside the table.
    return AType <= ptBoolean ? VrParameterTypeKeys[AType] : "";
}

bool VrTryParseParameterType(std::string_view AText, TvrParameterType& AType)
{
    for (unsigned i = ptText; i <= ptBoolean; ++i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(AText, VrParameterTypeKeys[i])) {
            AType = static_cast<TvrParameterType>(i);
            return true;
        }
    // On failure AType is reset to ptText, so the return value is the only way to tell an unknown
    // key from "text".
    AType = ptText;
    return false;
}

std::string VrParametersToJson(const std::vector<TvrReportParameter>& AParams)
{
    if (AParams.empty())
        return "";
    std::string out = "[";
    for (const TvrReportParameter& param : AParams) {
        if (out.size() > 1)
            out += ',';
        out += '{';
        VrJsonAppendStringMember(out, "name", param.Name);
        VrJsonAppendStringMember(out, "caption", param.Caption);
        VrJsonAppendStringMember(out, "type", VrParameterTypeKey(param.ParamType));
        VrJsonAppendStringMember(out, "default", param.DefaultValue);
        // "options" and "required" are written only when they carry something; the reader takes
        // their absence as no options and not required. The other members are written even when
        // empty.
        if (!param.Options.empty()) {
            VrJsonAppendMember(out, "options");
            out += '[';
            for (size_t i = 0; i < param.Options.size(); ++i) {
                if (i > 0)
                    out += ',';
                Velmora::Core::AppendAsciiJsonString(out, param.Options[i]);
            }
            out += ']';
        }
        if (param.Required)
            VrJsonAppendBoolMember(out, "required", true);
        out += '}';
    }
    return out + "]";
}

std::vector<TvrReportParameter> VrParametersFromJson(std::string_view AText)
{
    std::vector<TvrReportParameter> params;
    if (Velmora::Core::Trim(AText).empty())
        return params;
    nlohmann::ordered_json list = VrParseJsonList(AText, "Parameter");
    std::unordered_set<std::string> seen;  // names in ASCII lower case
    for (const auto& item : list) {
        if (!item.is_object())
            continue;
        TvrReportParameter param;
        param.Name = Velmora::Core::TrimCopy(VrJsonText(item, "name", ""));
        if (!VrIsIdentifier(param.Name))
            throw EvrError("Parameter: \"" + param.Name + "\" ist kein gültiger Name (Buchstaben, Ziffern, _).");
        // Names must differ by more than ASCII case, so "Jahr" and "JAHR" collide. Letters outside
        // ASCII are compared as they stand, which keeps "Ä" and "ä" apart. The parameter itself
        // keeps its original spelling.
        if (!seen.insert(Velmora::Core::AsciiLowerCase(param.Name)).second)
            throw EvrError("Parameter: \"" + param.Name + "\" ist doppelt.");
        param.Caption = VrJsonText(item, "caption", "");
        // A missing type means text, but an unknown type key raises an error, so a misspelt type
        // does not quietly become text.
        std::string type = VrJsonText(item, "type", "text");
        if (!VrTryParseParameterType(type, param.ParamType))
            throw EvrError("Parameter " + param.Name + ": unbekannter Typ \"" + type + "\".");
        param.DefaultValue = VrJsonText(item, "default", "");
        auto options = item.find("options");
        // Entries that are not strings are passed over, and the rest keep their order.
        if (options != item.end() && options->is_array())
            for (const auto& option : *options)
                if (option.is_string())
                    param.Options.push_back(option.get<std::string>());
        param.Required = VrJsonBool(item, "required", false);
        params.push_back(std::move(param));
    }
    return params;
}

// ---- Parameter values ------------------------------------------------------------------

namespace {

bool VrParamReadGermanDate(std::string_view AText, int& AYear, int& AMonth, int& ADay)
{
    // Day, month and year separated by ".": "31.12.2024", also with one-digit day or month.
    int parts[3] = {0, 0, 0};
    size_t digits[3] = {0, 0, 0};
    size_t part = 0;
    for (char c : AText) {
        if (c == '.') {
            // A third point would move the index past the end of both arrays, so the text is
            // refused before it is used.
            if (++part > 2)
                return false;
        } else if (c >= '0' && c <= '9') {
            // The limit of four digits for each part also keeps the sum in parts far from
            // overflowing.
            if (++digits[part] > 4)
                return false;
            parts[part] = parts[part] * 10 + (c - '0');
        } else
            return false;
    }
    // Day and month need one or two digits and the year exactly four: "1.2.2024" passes,
    // "01.02.24" does not.
    if (part != 2 || digits[0] == 0 || digits[0] > 2 || digits[1] == 0 || digits[1] > 2 || digits[2] != 4)
        return false;
    ADay = parts[0];
    AMonth = parts[1];
    AYear = parts[2];
    // February is listed with 29 days, and the leap year test below then removes the 29th where it
    // does not exist: 29.02.2024 passes, 29.02.2023 does not. By the century rule, 2000 is a leap
    // year and 1900 is not.
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > days[AMonth - 1])
        return false;
    bool leap = (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
    return !(AMonth == 2 && ADay == 29 && !leap);
}

std::string VrParamDateText(int AYear, int AMonth, int ADay)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", AYear, AMonth, ADay);
    return text;
}

}

// Returns a form that does not depend on how the value was typed: whole numbers without plus sign
// or leading zeros, numbers with a point, dates as year-month-day, and flags as "true" or "false".
// Errors name the parameter by its caption, or by its name when the caption is empty.
std::string VrNormalizeParameterValue(const TvrReportParameter& AParam, std::string_view AText)
{
    const std::string& name = AParam.Caption.empty() ? AParam.Name : AParam.Caption;
    std::string_view trimmed = Velmora::Core::Trim(AText);
    // Blank input is settled before the type is looked at. An optional parameter returns empty
    // text for any type and skips the option list as well.
    if (trimmed.empty()) {
        if (AParam.Required)
            throw EvrError(name + ": bitte einen Wert angeben.");
        return "";
    }
    std::string result;
    switch (AParam.ParamType) {
    case ptInteger: {
        int64_t value = 0;
        if (!VrTryParseWholeNumber(trimmed, value))
            throw EvrError(VrParamQuote(name, trimmed, "ist keine Ganzzahl."));
        return std::to_string(value);
    }
    case ptNumber: {
        std::string text(trimmed);
        // A comma is accepted as the decimal separator, so "1,50" gives "1.5". Grouping is not
        // supported: "1.234,5" becomes "1.234.5" and is refused for its second point.
        for (char& c : text)
            if (c == ',')
                c = '.';
        double value = 0;
        if (!VrTryParseInvariantNumber(text, value))
            throw EvrError(VrParamQuote(name, trimmed, "ist keine Zahl."));
        return VrFloatToText(value);
    }
    case ptDate: {
        int64_t ms = 0;
        bool hasTime = false, hasZone = false;
        // The ISO form is tried first and the form with points second. A time in the text is
        // accepted but only its day is kept.
        if (VrTryParseIso8601(trimmed, ms, hasTime, hasZone)) {
            // Floor division: an instant before 1970 still falls on its own day.
            int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
            time_t seconds = static_cast<time_t>(days * 86400);
            tm utc{};
            // gmtime_r reads the seconds as UTC, so the time zone of the machine cannot move the
            // date to a neighbouring day.
            gmtime_r(&seconds, &utc);
            return VrParamDateText(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
        }
        int year = 0, month = 0, day = 0;
        if (VrParamReadGermanDate(trimmed, year, month, day))
            return VrParamDateText(year, month, day);
        throw EvrError(VrParamQuote(name, trimmed, "ist kein Datum (TT.MM.JJJJ)."));
    }
    case ptBoolean:
        if (Velmora::Core::AsciiEqualsIgnoreCase(trimmed, "true") ||
            Velmora::Core::AsciiEqualsIgnoreCase(trimmed, "ja") || trimmed == "1")
            return "true";
        if (Velmora::Core::AsciiEqualsIgnoreCase(trimmed, "false") ||
            Velmora::Core::AsciiEqualsIgnoreCase(trimmed, "nein") || trimmed == "0")
            return "false";
        throw EvrError(VrParamQuote(name, trimmed, "ist kein Ja/Nein-Wert."));
    case ptText:
    default:
        // Text is taken as entered, including outer spaces, since only the blank test above used
        // the trimmed form. The other types have returned by now, so the option list below is
        // compared with text values, exactly and with regard to case.
        result = std::string(AText);
        break;
    }
    if (!AParam.Options.empty()) {
        bool listed = false;
        for (const std::string& option : AParam.Options)
            if (option == result) {
                listed = true;
                break;
            }
        if (!listed)
            throw EvrError(VrParamQuote(name, result, "steht nicht in der Auswahlliste."));
    }
    return result;
}

}
