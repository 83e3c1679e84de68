#pragma once

// Text helpers of the help component for text taken from chat packs and questions.

#include <string>
#include <string_view>

namespace velHelp {

// "&" first, then "<", ">" and the double quote become entities; nothing else changes.
std::string HelpEscapeHtml(std::string_view AText);
// "&quot;", "&lt;" and "&gt;" back to their characters, "&amp;" last.
std::string HelpUnescapeHtml(std::string_view AText);

}
