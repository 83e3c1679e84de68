#include "HtmlViewer/Script/ClassLists.h"

#include <algorithm>
#include <string>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

bool ClassSplitChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool ClassTokenUsable(std::string_view AToken)
{
    return !AToken.empty() && AToken.find_first_of(" \t\n\f\r") == std::string_view::npos;
}

std::vector<std::string_view> ClassTokensOf(std::string_view AValue)
{
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < AValue.size()) {
        while (at < AValue.size() && ClassSplitChar(AValue[at]))
            ++at;
        size_t end = at;
        while (end < AValue.size() && !ClassSplitChar(AValue[end]))
            ++end;
        if (end > at) {
            const std::string_view token = AValue.substr(at, end - at);
            if (std::find(tokens.begin(), tokens.end(), token) == tokens.end())
                tokens.push_back(token);
        }
        at = end;
    }
    return tokens;
}

bool ClassForceGiven(std::string_view AText)
{
    return CachedRegExIsMatchEx(AText, ",\\s*(?:true|false)\\s*\\)", roNone);
}

bool ClassForceTrue(std::string_view AText)
{
    return CachedRegExIsMatchEx(AText, ",\\s*true\\s*\\)", roNone);
}

}

bool WriteClassList(THtmlNode* ANode, const std::vector<std::string_view>& ATokens)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    std::string joined;
    for (const std::string_view token : ATokens) {
        if (!joined.empty())
            joined += ' ';
        joined += token;
    }
    const int index = ANode->Attributes.IndexOfName("class");
    const std::string old = index >= 0 ? std::string(Velmora::Core::Trim(ANode->Attributes[index].Value)) : std::string();
    if (index >= 0 && old == joined)
        return false;
    if (index < 0 && joined.empty())
        return false;
    if (index >= 0)
        ANode->Attributes[index].Value = joined;
    else
        ANode->Attributes.Add("class", joined);
    ANode->SyntaxModified = true;
    return true;
}

bool ApplyClassListOperation(THtmlNode* ANode, std::string_view AOperation, std::string_view AToken,
    std::string_view ANewToken, bool AHasForce, bool AForce)
{
    if (ANode == nullptr || ANode->Kind != hnElement || !ClassTokenUsable(AToken))
        return false;
    if (AOperation == "replace" && !ClassTokenUsable(ANewToken))
        return false;
    // The token views point into this copy, which outlives the write below.
    const std::string present = ANode->Attributes.Value("class");
    std::vector<std::string_view> tokens = ClassTokensOf(present);
    const auto found = std::find(tokens.begin(), tokens.end(), AToken);
    if (AOperation == "add") {
        if (found == tokens.end())
            tokens.push_back(AToken);
    } else if (AOperation == "remove") {
        if (found != tokens.end())
            tokens.erase(found);
    } else if (AOperation == "toggle") {
        const bool wanted = AHasForce ? AForce : found == tokens.end();
        if (wanted && found == tokens.end())
            tokens.push_back(AToken);
        else if (!wanted && found != tokens.end())
            tokens.erase(found);
    } else if (AOperation == "replace") {
        if (found == tokens.end() || ANewToken == AToken)
            return false;
        if (std::find(tokens.begin(), tokens.end(), ANewToken) == tokens.end())
            *found = ANewToken;
        else
            tokens.erase(found);
    } else
        return false;
    // An absent attribute that stays empty is not created (remove on a classless element).
    if (tokens.empty() && !ANode->Attributes.Has("class"))
        return false;
    return WriteClassList(ANode, tokens);
}

void ApplyClassListStatements(std::string_view AVariableName, std::string_view AStatementText,
    const std::vector<THtmlNode*>& ATargets, int32_t& AMutationCount,
    const std::function<bool(THtmlNode*)>& ATargetUsable)
{
    const std::string head = "(?is)\\b" + EscapeScriptRegExText(AVariableName);
    const auto usable = [&](THtmlNode* ANode) { return !ATargetUsable || ATargetUsable(ANode); };
    for (const TRegExMatch& match : CachedRegExMatchesEx(AStatementText,
             head + "\\s*\\.\\s*classList\\s*\\.\\s*(add|remove|toggle)\\s*\\(\\s*(['\"])([^'\"\\s]+)\\2\\s*(?:,\\s*(true|false)\\s*)?\\)\\s*;",
             roNone)) {
        const std::string operation = Velmora::Core::AsciiLowerCase(match.Groups[1].Value);
        const bool hasForce = ClassForceGiven(match.Value);
        const bool force = ClassForceTrue(match.Value);
        for (THtmlNode* target : ATargets)
            if (usable(target) && ApplyClassListOperation(target, operation, match.Groups[3].Value, {}, hasForce, force))
                ++AMutationCount;
    }
    for (const TRegExMatch& match : CachedRegExMatchesEx(AStatementText,
             head + "\\s*\\.\\s*classList\\s*\\.\\s*replace\\s*\\(\\s*(['\"])([^'\"\\s]+)\\1\\s*,\\s*(['\"])([^'\"\\s]+)\\3\\s*\\)\\s*;",
             roNone))
        for (THtmlNode* target : ATargets)
            if (usable(target)
                && ApplyClassListOperation(target, "replace", match.Groups[2].Value, match.Groups[4].Value, false, false))
                ++AMutationCount;
}

}
