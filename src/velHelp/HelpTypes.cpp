#include "velHelp/HelpTypes.h"

namespace velHelp {

namespace {

void HelpTypesReplaceAll(std::string& AText, std::string_view AFrom, std::string_view ATo)
{
    size_t at = 0;
    while ((at = AText.find(AFrom, at)) != std::string::npos) {
        AText.replace(at, AFrom.size(), ATo);
        at += ATo.size();
    }
}

}

std::string HelpEscapeHtml(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size() + 16);
    for (char c : AText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string HelpUnescapeHtml(std::string_view AText)
{
    std::string out(AText);
    HelpTypesReplaceAll(out, "&quot;", "\"");
    HelpTypesReplaceAll(out, "&lt;", "<");
    HelpTypesReplaceAll(out, "&gt;", ">");
    HelpTypesReplaceAll(out, "&amp;", "&");
    return out;
}

}
