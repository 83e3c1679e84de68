#pragma once

// classList on an element whose classes live only in its "class" attribute: each
// operation reads the attribute into a token list (split at blanks, tabs, line feeds
// and carriage returns, repeats dropped, compared with case), changes it and writes it
// back joined by single blanks.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlNode;

// AOperation is "add", "remove", "toggle" or "replace" (lower case). ANewToken is read
// by "replace", AHasForce/AForce by "toggle". True when the class attribute was written;
// add, remove and toggle rewrite a list not in normal form even when no token changes.
bool ApplyClassListOperation(THtmlNode* ANode, std::string_view AOperation, std::string_view AToken,
    std::string_view ANewToken, bool AHasForce, bool AForce);

// Writes the tokens to "class"; an empty list leaves "class" with an empty value.
bool WriteClassList(THtmlNode* ANode, const std::vector<std::string_view>& ATokens);

// The classList statements on AVariableName in AStatementText: all add/remove/toggle
// statements first, then all replace statements, each on every target in order. Every
// (statement, target) pair that writes adds 1 to AMutationCount. ATargetUsable, when
// given, decides per pair whether the target may still be touched.
void ApplyClassListStatements(std::string_view AVariableName, std::string_view AStatementText,
    const std::vector<THtmlNode*>& ATargets, int32_t& AMutationCount,
    const std::function<bool(THtmlNode*)>& ATargetUsable = {});

}
