#pragma once

// The prepare-time script pass of the internal engine. It runs no script: it parses the
// page once, finds its script blocks, and applies to the tree what the recognised
// statement forms would do while the page loads (immediate statements, microtasks,
// DOMContentLoaded handlers, timers within the configured delay). Nothing a script
// says is fetched, run or reached outside the document, and every call draws its work
// from one budget.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Script/ScriptBudget.h"

namespace HtmlViewer {

class THtmlNode;

// What one pass carries to every applier: its budget and, for tests, an observer of the
// texts handed to the statement appliers (it sees the root and may count mutations).
struct TScriptPassContext {
    TScriptWorkBudget Budget;
    std::function<void(THtmlNode* ARoot, std::string_view AScriptText, int32_t& AMutationCount)> OnStatements;
};

inline constexpr const char* ScriptPassWorkLimitText = "Internal JS runtime stopped at its work limit";

// The internal engine. AOutputHtml is the re-serialised document when it answers true,
// otherwise the input; ADiagnosticText is always written. Without a context the pass
// uses a budget of its own on the steady clock.
bool ApplyInternalJavaScriptRuntime(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions,
    std::string& AOutputHtml, std::string& ADiagnosticText, TScriptPassContext* AContext = nullptr);

// Applies one script text (a block without its registrations, or a task's body) to the
// tree below ARoot: the element-variable statements, then the querySelector statements,
// then the getElementById statements. AMutationCount only grows.
void ApplyScriptStatements(THtmlNode* ARoot, std::string_view AScriptText, float AViewportWidth,
    int32_t& AMutationCount, TScriptPassContext& AContext);

// The three statement appliers, in the order ApplyScriptStatements runs them.
void ApplyElementVariableStatements(THtmlNode* ARoot, std::string_view AScriptText, float AViewportWidth,
    int32_t& AMutationCount, TScriptPassContext& AContext);
void ApplyQuerySelectorStatements(THtmlNode* ARoot, std::string_view AScriptText, float AViewportWidth,
    int32_t& AMutationCount, TScriptPassContext& AContext);
void ApplyGetElementByIdStatements(THtmlNode* ARoot, std::string_view AScriptText, float AViewportWidth,
    int32_t& AMutationCount, TScriptPassContext& AContext);

// The identity source of script values at interaction time: process-wide, starting at
// 1, never the same value twice on any thread. The preparation pass does not draw.
uint64_t NextReferenceId();

// The raw contents of every <script ...>...</script> element of AHtml in text order
// (tag names in any letter case, nothing decoded), found in time linear in the text.
std::vector<std::string_view> FindScriptBlocks(std::string_view AHtml);

}
