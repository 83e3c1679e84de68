#pragma once

// Internal to the Graph Outlook provider session's source files: how the session reads
// members of Graph's answers. Stricter than the client's shared readers in two places:
// only the text "true" (any case) is true, and a joined list keeps an empty place for an
// element that is an object or an array. Includes <nlohmann/json.hpp>: only for .cpp files.

#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Graph/GraphPaging.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace Velmora::Infrastructure::GraphOutlookReading {

// The member's value when it is an object, else null (also for a null parent).
inline const TGraphJson* Child(const TGraphJson* AObject, std::string_view AName)
{
    return GraphJsonObject(GraphJsonMember(AObject, AName));
}

inline std::string Text(const TGraphJson* AObject, std::string_view AName) { return GraphJsonText(AObject, AName); }
inline std::string Text(const TGraphJson& AObject, std::string_view AName) { return GraphJsonText(&AObject, AName); }

inline bool IsTrue(const TGraphJson* AObject, std::string_view AName)
{
    return Core::AsciiEqualsIgnoreCase(Text(AObject, AName), "true");
}
inline bool IsTrue(const TGraphJson& AObject, std::string_view AName) { return IsTrue(&AObject, AName); }

// ADefault when the parent is missing or the member is missing or null.
inline bool IsTrueOr(const TGraphJson* AObject, std::string_view AName, bool ADefault)
{
    const TGraphJson* value = GraphJsonMember(AObject, AName);
    if (!value || value->is_null())
        return ADefault;
    return IsTrue(AObject, AName);
}

inline int32_t Integer(const TGraphJson& AObject, std::string_view AName, int32_t ADefault = 0)
{
    return GraphJsonInt(AObject, AName, ADefault);
}

// A string's text, the compact JSON of any other non-null value.
inline std::string TextOrJson(const TGraphJson& AObject, std::string_view AName)
{
    const TGraphJson* value = GraphJsonMember(&AObject, AName);
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return value->get<std::string>();
    return WriteGraphJson(*value);
}

// An array's element texts joined by ", " (objects and arrays give empty texts), else the
// member's text.
inline std::string Joined(const TGraphJson& AObject, std::string_view AName)
{
    const TGraphJson* value = GraphJsonMember(&AObject, AName);
    if (!value || !value->is_array())
        return Text(AObject, AName);
    std::string result;
    bool first = true;
    for (const TGraphJson& element : *value) {
        if (!first)
            result += ", ";
        first = false;
        if (element.is_string())
            result += element.get<std::string>();
        else if (element.is_number() || element.is_boolean())
            result += element.dump();
    }
    return result;
}

inline Core::TDateTime DateTime(const TGraphJson* AObject, std::string_view AName)
{
    return ParseGraphDateTime(Text(AObject, AName));
}
inline Core::TDateTime DateTime(const TGraphJson& AObject, std::string_view AName) { return DateTime(&AObject, AName); }

}
