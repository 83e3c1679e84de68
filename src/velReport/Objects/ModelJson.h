#pragma once

// The JSON readers behind the structured values kept in properties (conditional formatting,
// report parameters), for the model's own sources and the report file. Reading uses
// nlohmann's ordered_json, so members keep their order; writing is our own compact form
// (Core/JsonText.h).

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace velReport {

// The text parsed as JSON; raises EvrError "%s: ungültiger Wert (JSON-Liste erwartet)."
// when it is no JSON or no array.
nlohmann::ordered_json VrParseJsonList(std::string_view AText, const std::string& ACaption);

// A member read with a default when it is missing or not of that type.
std::string VrJsonText(const nlohmann::ordered_json& AObject, const std::string& AName, const std::string& ADefault);
bool VrJsonBool(const nlohmann::ordered_json& AObject, const std::string& AName, bool ADefault);

}
