#pragma once

// The loop heads and switch bodies of the listener interpreter: a counted for header cut
// into its three parts, a for-in or for-of header, the list of values such a loop walks
// (computed once, before the first iteration), and the clauses of a switch with the
// text it runs after fall-through. None of these runs statements.

#include "HtmlViewer/Script/ScriptExpressions.h"

#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

bool SplitForHeader(std::string_view AHeader, std::string& AInit, std::string& ATest, std::string& AUpdate);
// AKeyword is "in" or "of".
bool SplitForInOfHeader(std::string_view AHeader, std::string& ALeft, std::string& AKeyword, std::string& ARight);
bool TryGetIterationValues(std::string_view ARight, std::string_view AKeyword, const TScriptEvaluationSite& ASite,
    std::vector<TSimpleEventValue>& AValues);
// The text the switch runs (the selected clause and all after it) and the text of all
// clauses, each clause followed by CR LF.
bool TrySelectSwitchClauses(std::string_view ABody, std::string_view ADiscriminant, const TScriptEvaluationSite& ASite,
    std::string& ARunText, std::string& AAllClausesText);

// Positions are 0-based. ACaseText is empty for default.
bool TryParseSwitchLabel(std::string_view ABody, size_t APosition, bool& AIsDefault, std::string& ACaseText,
    size_t& AColonPosition);
// npos when there is none.
size_t FindNextSwitchLabel(std::string_view ABody, size_t AFrom);

}
