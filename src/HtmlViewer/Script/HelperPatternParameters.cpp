// Destructured helper parameters resolved against literal arguments: every name of an
// array or object pattern becomes a plain parameter and the matching piece of the
// literal its argument. Anything the forms below do not cover fails, and the call is
// then left as written.

#include "HtmlViewer/Script/HelperLowering.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Text/RegEx.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace HtmlViewer {

namespace {

constexpr const char* FlattenSimpleElement = R"re((?s)^[A-Za-z_$][A-Za-z0-9_$]*(?:\s*=\s*.+)?$)re";
constexpr const char* FlattenRestElement = R"re(^\.\.\.[A-Za-z_$][A-Za-z0-9_$]*$)re";
constexpr const char* FlattenLiteralProperty = R"re((?s)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*:\s*(.+?)\s*$)re";
constexpr const char* FlattenLiteralShorthand = R"re(^[A-Za-z_$][A-Za-z0-9_$]*$)re";
constexpr const char* FlattenPropertyWithArray = R"re((?s)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*:\s*(\[.*\])\s*$)re";
constexpr const char* FlattenPropertyWithObject = R"re((?s)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*:\s*(\{.*\})\s*$)re";
constexpr const char* FlattenPropertyWithTarget
    = R"re((?s)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*:\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\s*=\s*(.+?))?\s*$)re";
constexpr const char* FlattenShorthandProperty = R"re((?s)^\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\s*=\s*(.+?))?\s*$)re";

bool FlattenMatches(std::string_view AText, const char* APattern) { return CachedRegExIsMatchEx(AText, APattern, 0); }

// The inner parts of a trimmed text that opens with AOpen and closes at its last
// character.
bool FlattenShape(std::string_view AText, char AOpen, char AClose, std::vector<std::string>& AParts,
    bool ARequireContent = false)
{
    const std::string_view text = TrimScriptText(AText);
    size_t close = 0;
    if (text.empty() || text[0] != AOpen || !FindMatchingBracket(text, 0, AOpen, AClose, close)
        || close + 1 != text.size())
        return false;
    const std::string_view inner = text.substr(1, close - 1);
    if (ARequireContent && TrimScriptText(inner).empty())
        return false;
    return SplitTopLevelList(inner, AParts);
}

using TFlattenTable = std::vector<std::pair<std::string, std::string>>;

bool FlattenLiteralTable(std::string_view ALiteral, TFlattenTable& ATable)
{
    ATable.clear();
    std::vector<std::string> parts;
    if (!FlattenShape(ALiteral, '{', '}', parts))
        return false;
    for (const std::string& part : parts) {
        std::string key, value;
        const TRegExMatch match = CachedRegExMatchEx(part, FlattenLiteralProperty, 0);
        if (match.Success) {
            key = GroupText(match, 1);
            value = std::string(TrimScriptText(GroupText(match, 2)));
        } else if (FlattenMatches(part, FlattenLiteralShorthand)) {
            key = value = part;
        } else {
            return false;
        }
        if (value.empty())
            return false;
        for (const auto& entry : ATable)
            if (entry.first == key)
                return false;
        ATable.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

std::string FlattenHoleName(const char* AFormat, int AA, int AB, int AC = 0, int AD = 0)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, AFormat, AA, AB, AC, AD);
    return buffer;
}

std::string FlattenElementValue(std::string_view AValue)
{
    const std::string_view value = TrimScriptText(AValue);
    return value.empty() ? "undefined" : std::string(value);
}

struct TFlattenOutput {
    std::vector<std::string> Parameters;
    std::vector<std::string> Arguments;
};

// The property rules for one pattern property against a literal table: AValue is the
// property's value or, when the literal lacks it, "undefined" (allowed only with a
// default).
bool FlattenTakeProperty(const std::string& AKey, TFlattenTable& ATable, std::set<std::string>& ANamed,
    bool ANested, bool AHasDefault, std::string& AValue)
{
    if (!ANamed.insert(AKey).second)
        return false;
    const auto found = std::find_if(ATable.begin(), ATable.end(), [&](const auto& AEntry) { return AEntry.first == AKey; });
    if (found != ATable.end()) {
        AValue = std::string(TrimScriptText(found->second));
        ATable.erase(found);
        return true;
    }
    if (ANested || !AHasDefault)
        return false;
    AValue = "undefined";
    return true;
}

// A property with target or a shorthand property; false when the item is neither or
// the property rules refuse it (AMatched tells which).
bool FlattenTargetProperty(std::string_view AItem, TFlattenTable& ATable, std::set<std::string>& ANamed,
    TFlattenOutput& AOutput, bool& AMatched)
{
    std::string key, target, fallback;
    TRegExMatch match = CachedRegExMatchEx(AItem, FlattenPropertyWithTarget, 0);
    if (match.Success) {
        key = GroupText(match, 1);
        target = GroupText(match, 2);
        fallback = std::string(TrimScriptText(GroupText(match, 3)));
    } else {
        match = CachedRegExMatchEx(AItem, FlattenShorthandProperty, 0);
        if (!match.Success) {
            AMatched = false;
            return false;
        }
        key = target = GroupText(match, 1);
        fallback = std::string(TrimScriptText(GroupText(match, 2)));
    }
    AMatched = true;
    std::string value;
    if (!FlattenTakeProperty(key, ATable, ANamed, false, !fallback.empty(), value))
        return false;
    AOutput.Parameters.push_back(fallback.empty() ? target : target + "=" + fallback);
    AOutput.Arguments.push_back(value);
    return true;
}

// An object pattern of target and shorthand properties only, against an object literal.
bool FlattenPlainObjectPattern(std::string_view APattern, std::string_view ALiteral, TFlattenOutput& AOutput)
{
    std::vector<std::string> properties;
    TFlattenTable table;
    if (!FlattenShape(APattern, '{', '}', properties, true) || !FlattenLiteralTable(ALiteral, table))
        return false;
    std::set<std::string> named;
    for (const std::string& property : properties) {
        bool matched = false;
        if (!FlattenTargetProperty(property, table, named, AOutput, matched))
            return false;
    }
    return table.empty();
}

// An array pattern of simple elements and holes against an array literal; AHole makes
// the hole name of element q.
template <typename THoleName>
bool FlattenSimpleArrayPattern(std::string_view APattern, std::string_view ALiteral, TFlattenOutput& AOutput,
    const THoleName& AHole)
{
    std::vector<std::string> elements, values;
    if (!FlattenShape(APattern, '[', ']', elements, true) || !FlattenShape(ALiteral, '[', ']', values)
        || elements.size() != values.size())
        return false;
    for (size_t q = 0; q < elements.size(); ++q) {
        const std::string_view element = TrimScriptText(elements[q]);
        if (element.empty())
            AOutput.Parameters.push_back(AHole(static_cast<int>(q)));
        else if (FlattenMatches(element, FlattenSimpleElement))
            AOutput.Parameters.push_back(std::string(element));
        else
            return false;
        AOutput.Arguments.push_back(FlattenElementValue(values[q]));
    }
    return true;
}

// An object pattern whose properties are target, shorthand or carry an array pattern of
// simple elements and holes.
template <typename THoleName>
bool FlattenObjectWithArrays(std::string_view APattern, std::string_view ALiteral, TFlattenOutput& AOutput,
    const THoleName& AHole)
{
    std::vector<std::string> properties;
    TFlattenTable table;
    if (!FlattenShape(APattern, '{', '}', properties, true) || !FlattenLiteralTable(ALiteral, table))
        return false;
    std::set<std::string> named;
    for (size_t m = 0; m < properties.size(); ++m) {
        const TRegExMatch withArray = CachedRegExMatchEx(properties[m], FlattenPropertyWithArray, 0);
        if (withArray.Success) {
            std::string value;
            if (!FlattenTakeProperty(GroupText(withArray, 1), table, named, true, false, value)
                || !FlattenSimpleArrayPattern(GroupText(withArray, 2), value, AOutput,
                    [&](int AQ) { return AHole(static_cast<int>(m), AQ); }))
                return false;
            continue;
        }
        bool matched = false;
        if (!FlattenTargetProperty(properties[m], table, named, AOutput, matched))
            return false;
    }
    return table.empty();
}

bool FlattenJoin(const TFlattenOutput& AOutput, std::string& AParameters, std::string& ATail)
{
    AParameters.clear();
    ATail.clear();
    for (size_t i = 0; i < AOutput.Parameters.size(); ++i) {
        if (i > 0)
            AParameters += ',';
        AParameters += AOutput.Parameters[i];
    }
    for (const std::string& argument : AOutput.Arguments) {
        ATail += ',';
        ATail += argument;
    }
    return true;
}

// The frame both routines share; APattern handles one pattern parameter.
template <typename TPatternStep>
bool FlattenPatternFrame(std::string_view AParameters, std::string_view ATail, char AOpen, std::string& ANewParameters,
    std::string& ANewTail, const TPatternStep& APattern)
{
    ANewParameters.assign(AParameters);
    ANewTail.assign(ATail);
    std::vector<std::string> parameters;
    if (!SplitTopLevelList(AParameters, parameters))
        return false;
    if (!parameters.empty() && !parameters[0].empty() && parameters[0][0] == AOpen)
        return false;
    bool anyPattern = false;
    for (size_t p = 1; p < parameters.size(); ++p)
        anyPattern = anyPattern || (!parameters[p].empty() && parameters[p][0] == AOpen);
    if (!anyPattern)
        return true;
    std::vector<std::string> arguments;
    if (!SplitArgumentTail(ATail, arguments))
        return false;
    TFlattenOutput output;
    bool restTaken = false;
    for (size_t p = 0; p < parameters.size(); ++p) {
        if (p >= 1 && !parameters[p].empty() && parameters[p][0] == AOpen) {
            if (p - 1 >= arguments.size())
                return false;
            if (!APattern(parameters, arguments, p, output, restTaken))
                return false;
            continue;
        }
        output.Parameters.push_back(parameters[p]);
        if (p >= 1 && p - 1 < arguments.size())
            output.Arguments.push_back(arguments[p - 1]);
    }
    if (restTaken && parameters.size() != arguments.size() + 1)
        return false;
    for (size_t i = parameters.size() - 1; i < arguments.size(); ++i)
        output.Arguments.push_back(arguments[i]);
    return FlattenJoin(output, ANewParameters, ANewTail);
}

} // namespace

bool FlattenArrayPatternParameters(std::string_view AParameters, std::string_view ATail,
    std::string& ANewParameters, std::string& ANewTail)
{
    return FlattenPatternFrame(AParameters, ATail, '[', ANewParameters, ANewTail,
        [](const std::vector<std::string>& AParams, const std::vector<std::string>& AArguments, size_t AP,
            TFlattenOutput& AOutput, bool& ARestTaken) {
            const int p = static_cast<int>(AP);
            std::vector<std::string> elements, values;
            if (!FlattenShape(AParams[AP], '[', ']', elements))
                return false;
            const bool rest = !elements.empty() && elements.back().substr(0, 3) == "...";
            if (rest && (elements.size() < 2 || !FlattenMatches(elements.back(), FlattenRestElement)))
                return false;
            if (!FlattenShape(AArguments[AP - 1], '[', ']', values))
                return false;
            if (rest ? values.size() < elements.size() - 1 : values.size() != elements.size())
                return false;
            for (size_t k = 0; k < elements.size(); ++k) {
                const std::string_view element = TrimScriptText(elements[k]);
                const int ki = static_cast<int>(k);
                if (rest && k + 1 == elements.size()) {
                    if (AP + 1 != AParams.size())
                        return false;
                    ARestTaken = true;
                    AOutput.Parameters.push_back(std::string(element));
                    for (size_t v = k; v < values.size(); ++v)
                        AOutput.Arguments.push_back(FlattenElementValue(values[v]));
                    continue;
                }
                const std::string value = FlattenElementValue(values[k]);
                if (!element.empty() && element[0] == '[') {
                    std::vector<std::string> nested, nestedValues;
                    if (!FlattenShape(element, '[', ']', nested, true) || !FlattenShape(value, '[', ']', nestedValues)
                        || nested.size() != nestedValues.size())
                        return false;
                    for (size_t m = 0; m < nested.size(); ++m) {
                        const std::string_view inner = TrimScriptText(nested[m]);
                        const std::string innerValue = FlattenElementValue(nestedValues[m]);
                        if (!inner.empty() && inner[0] == '{') {
                            if (!FlattenPlainObjectPattern(inner, innerValue, AOutput))
                                return false;
                        } else if (inner.empty()) {
                            AOutput.Parameters.push_back(
                                FlattenHoleName("__zov_nested_array_hole_%d_%d_%d", p, ki, static_cast<int>(m)));
                            AOutput.Arguments.push_back(innerValue);
                        } else if (FlattenMatches(inner, FlattenSimpleElement)) {
                            AOutput.Parameters.push_back(std::string(inner));
                            AOutput.Arguments.push_back(innerValue);
                        } else {
                            return false;
                        }
                    }
                } else if (!element.empty() && element[0] == '{') {
                    if (!FlattenObjectWithArrays(element, value, AOutput, [&](int AM, int AQ) {
                            return FlattenHoleName("__zov_array_object_array_hole_%d_%d_%d_%d", p, ki, AM, AQ);
                        }))
                        return false;
                } else if (element.empty()) {
                    AOutput.Parameters.push_back(FlattenHoleName("__zov_array_hole_%d_%d", p, ki));
                    AOutput.Arguments.push_back(value);
                } else if (FlattenMatches(element, FlattenSimpleElement)) {
                    AOutput.Parameters.push_back(std::string(element));
                    AOutput.Arguments.push_back(value);
                } else {
                    return false;
                }
            }
            return true;
        });
}

bool FlattenObjectPatternParameters(std::string_view AParameters, std::string_view ATail,
    std::string& ANewParameters, std::string& ANewTail)
{
    return FlattenPatternFrame(AParameters, ATail, '{', ANewParameters, ANewTail,
        [](const std::vector<std::string>& AParams, const std::vector<std::string>& AArguments, size_t AP,
            TFlattenOutput& AOutput, bool&) {
            const int p = static_cast<int>(AP);
            std::vector<std::string> properties;
            TFlattenTable table;
            if (!FlattenShape(AParams[AP], '{', '}', properties) || !FlattenLiteralTable(AArguments[AP - 1], table)
                || table.size() > properties.size())
                return false;
            std::set<std::string> named;
            for (size_t m = 0; m < properties.size(); ++m) {
                const int mi = static_cast<int>(m);
                const TRegExMatch withArray = CachedRegExMatchEx(properties[m], FlattenPropertyWithArray, 0);
                if (withArray.Success) {
                    std::string value;
                    std::vector<std::string> elements, values;
                    if (!FlattenTakeProperty(GroupText(withArray, 1), table, named, true, false, value)
                        || !FlattenShape(GroupText(withArray, 2), '[', ']', elements, true)
                        || !FlattenShape(value, '[', ']', values) || elements.size() != values.size())
                        return false;
                    for (size_t q = 0; q < elements.size(); ++q) {
                        const std::string_view element = TrimScriptText(elements[q]);
                        const std::string elementValue = FlattenElementValue(values[q]);
                        if (!element.empty() && element[0] == '{') {
                            if (!FlattenPlainObjectPattern(element, elementValue, AOutput))
                                return false;
                        } else if (element.empty()) {
                            AOutput.Parameters.push_back(
                                FlattenHoleName("__zov_object_array_hole_%d_%d_%d", p, mi, static_cast<int>(q)));
                            AOutput.Arguments.push_back(elementValue);
                        } else if (FlattenMatches(element, FlattenSimpleElement)) {
                            AOutput.Parameters.push_back(std::string(element));
                            AOutput.Arguments.push_back(elementValue);
                        } else {
                            return false;
                        }
                    }
                    continue;
                }
                const TRegExMatch withObject = CachedRegExMatchEx(properties[m], FlattenPropertyWithObject, 0);
                if (withObject.Success) {
                    std::string value;
                    if (!FlattenTakeProperty(GroupText(withObject, 1), table, named, true, false, value)
                        || !FlattenObjectWithArrays(GroupText(withObject, 2), value, AOutput, [&](int AQ, int AR) {
                               return FlattenHoleName("__zov_object_object_array_hole_%d_%d_%d_%d", p, mi, AQ, AR);
                           }))
                        return false;
                    continue;
                }
                bool matched = false;
                if (!FlattenTargetProperty(properties[m], table, named, AOutput, matched))
                    return false;
            }
            return table.empty();
        });
}

}
