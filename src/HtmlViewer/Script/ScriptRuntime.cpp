/*
 * Applies the recognised effects of a page's scripts to its parsed tree and serialises the tree
 * again if anything changed. FindScriptBlocks cuts the page into script texts; for each one the
 * startup tasks are taken out, the remaining statements are applied, and then the pending
 * microtasks. After the last block come the DOMContentLoaded tasks, then the timers that are due.
 * ApplyScriptStatements is the one path to the tree for all of these, and one budget is shared by
 * the whole pass: once it is exhausted, the input is returned unchanged.
 */
#include "HtmlViewer/Script/ScriptRuntime.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Script/StartupTasks.h"

namespace HtmlViewer {

namespace {

std::atomic<uint64_t> ScriptReferenceCounter { 0 };

bool ScriptTextIsBlank(std::string_view AText)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and pass
    // for a blank.
    return std::all_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

char ScriptLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares without regard to ASCII case, but lowers only the text, so AWord must be given in lower
// case.
bool ScriptTagWordAt(std::string_view AText, size_t AAt, std::string_view AWord)
{
    // The first test keeps the subtraction from wrapping around when AAt lies past the end.
    if (AAt > AText.size() || AText.size() - AAt < AWord.size())
        return false;
    for (size_t i = 0; i < AWord.size(); ++i)
        if (ScriptLowerAscii(AText[AAt + i]) != AWord[i])
            return false;
    return true;
}

bool ScriptWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

size_t FindScriptEndTag(std::string_view AText, size_t AFrom)
{
    for (size_t at = AText.find('<', AFrom); at != std::string_view::npos; at = AText.find('<', at + 1))
        if (ScriptTagWordAt(AText, at, "</script>"))
            return at;
    return std::string_view::npos;
}

}

// The views point into AHtml, which must outlive them. For "<script>a</script>" the start tag ends
// at 7 and the end tag begins at 9, so the block is the one byte at 8 and the search goes on at
// 18.
std::vector<std::string_view> FindScriptBlocks(std::string_view AHtml)
{
    std::vector<std::string_view> blocks;
    size_t from = 0;
    while (true) {
        size_t open = AHtml.find('<', from);
        // The byte after the 7 of "<script" must exist and be no word byte, which keeps
        // "<scripts>" from counting as a script element.
        while (open != std::string_view::npos
            && !(ScriptTagWordAt(AHtml, open, "<script") && open + 7 < AHtml.size() && !ScriptWordByte(AHtml[open + 7])))
            open = AHtml.find('<', open + 1);
        if (open == std::string_view::npos)
            break;
        const size_t tagEnd = AHtml.find('>', open + 7);
        if (tagEnd == std::string_view::npos)
            break; // no later start tag can end either
        const size_t close = FindScriptEndTag(AHtml, tagEnd + 1);
        if (close == std::string_view::npos)
            break; // nor find an end tag
        blocks.push_back(AHtml.substr(tagEnd + 1, close - tagEnd - 1));
        from = close + 9;
    }
    return blocks;
}

uint64_t NextReferenceId()
{
    // fetch_add returns the old value, hence the + 1 for a first id of 1. Relaxed order is enough
    // because only uniqueness matters, not the order of other memory accesses.
    return ScriptReferenceCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ApplyScriptStatements(THtmlNode* ARoot, std::string_view AScriptText, float AViewportWidth,
    int32_t& AMutationCount, TScriptPassContext& AContext)
{
    // Blank text returns before the draw and so costs no step. A refused draw returns silently;
    // the caller learns of it by asking the budget.
    if (ScriptTextIsBlank(AScriptText) || !AContext.Budget.DrawSteps(1))
        return;
    if (AContext.OnStatements)
        AContext.OnStatements(ARoot, AScriptText, AMutationCount);
    ApplyElementVariableStatements(ARoot, AScriptText, AViewportWidth, AMutationCount, AContext);
    ApplyQuerySelectorStatements(ARoot, AScriptText, AViewportWidth, AMutationCount, AContext);
    ApplyGetElementByIdStatements(ARoot, AScriptText, AViewportWidth, AMutationCount, AContext);
}

bool ApplyInternalJavaScriptRuntime(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions,
    std::string& AOutputHtml, std::string& ADiagnosticText, TScriptPassContext* AContext)
{
    AOutputHtml = AHtml;
    ADiagnosticText.clear();
    TScriptPassContext ownContext;
    TScriptPassContext& context = AContext ? *AContext : ownContext;
    TScriptWorkBudget& budget = context.Budget;
    // The shared exit for an exhausted budget. It restores the output and discards the partly
    // changed tree, so a half-applied page is never handed out.
    const auto stopped = [&]() {
        AOutputHtml = AHtml;
        ADiagnosticText = ScriptPassWorkLimitText;
        return false;
    };

    const std::unique_ptr<THtmlDomDocument> document = ParseHtmlDocument(AHtml);
    THtmlNode* root = document->Root();
    const std::vector<std::string_view> blocks = FindScriptBlocks(AHtml);
    if (blocks.empty()) {
        ADiagnosticText = "Internal JS runtime found no script blocks";
        return false;
    }

    std::vector<TSimpleScriptTask> tasks;
    int32_t mutations = 0;
    int32_t appliedTasks = 0;
    int32_t nextSequence = 0;
    size_t microtaskCursor = 0; // the tasks before it hold no microtask that has yet to run
    const float width = AOptions.ViewportWidth;
    for (const std::string_view block : blocks) {
        if (!budget.DrawScriptText(block))
            return stopped();
        const size_t before = tasks.size();
        std::string remaining;
        ExtractSimpleStartupTasks(block, tasks, nextSequence, remaining);
        // Reading a block costs one step per 64 bytes plus one: 1000 bytes cost 15 + 1 = 16. The
        // charge comes before any of its statements are applied.
        if (!budget.DrawTasks(tasks.size() - before) || !budget.DrawSteps(static_cast<int64_t>(block.size() / 64 + 1)))
            return stopped();
        ApplyScriptStatements(root, remaining, width, mutations, context);
        // Microtasks run after the immediate statements of their own block and before the next
        // block. The cursor keeps its place across blocks, so no task is visited twice here.
        for (; microtaskCursor < tasks.size(); ++microtaskCursor) {
            TSimpleScriptTask& task = tasks[microtaskCursor];
            if (task.Kind != sstMicrotask || task.DueTimeMs != 0)
                continue;
            ApplyScriptStatements(root, task.BodyText, width, mutations, context);
            task.DueTimeMs = -1;
            ++appliedTasks;
        }
        if (budget.Exhausted())
            return stopped();
    }
    // This loop must stay ahead of the sort: it relies on the order in which the tasks were
    // collected.
    for (const auto& task : tasks) {
        if (task.Kind != sstDomContentLoaded)
            continue;
        ApplyScriptStatements(root, task.BodyText, width, mutations, context);
        ++appliedTasks;
    }
    // std::sort is not stable, so Sequence settles ties. Timers due at 100 (sequence 2), 0
    // (sequence 3) and 100 (sequence 1) run as 3, 1, 2.
    std::sort(tasks.begin(), tasks.end(), [](const TSimpleScriptTask& A, const TSimpleScriptTask& B) {
        return A.DueTimeMs != B.DueTimeMs ? A.DueTimeMs < B.DueTimeMs : A.Sequence < B.Sequence;
    });
    // A negative delay counts as 0, so timers due at 0 still run.
    const int32_t threshold = std::max<int32_t>(AOptions.JavaScriptDelayMs, 0);
    for (const auto& task : tasks) {
        if (task.Kind != sstTimer || task.DueTimeMs > threshold)
            continue;
        ApplyScriptStatements(root, task.BodyText, width, mutations, context);
        ++appliedTasks;
    }
    if (budget.Exhausted())
        return stopped();

    // Without a mutation the tree is not serialised, and the caller gets the input back byte for
    // byte, even if tasks were run.
    if (mutations > 0) {
        document->MarkModified();
        AOutputHtml = document->ToHtml();
        char text[128];
        std::snprintf(text, sizeof text, "Internal JS runtime applied %d mutation(s), %d startup task(s)",
            static_cast<int>(mutations), static_cast<int>(appliedTasks));
        ADiagnosticText = text;
        return true;
    }
    ADiagnosticText = "Internal JS runtime found no supported DOM mutations";
    return false;
}

}
