// The prepare-time script pass: the outcome table of the entry, the order in which
// block texts and task bodies reach the statement appliers, the timer threshold, the
// work budget, the script-block search, threads, and the preparation roads.

#include <gtest/gtest.h>

#include "ScriptTestClock.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareCore.h"
#include "HtmlViewer/Script/ScriptRuntime.h"
#include "HtmlViewer/Text/RegEx.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace HtmlViewer;

namespace {

// Drives the script pass mostly through ApplyInternalJavaScriptRuntime, with a TScriptPassContext
// whose OnStatements callback takes the texts the appliers would get. A callback either records
// those texts or raises the mutation count, and that count decides whether the pass answers true
// with new HTML or false with its input. The context also carries the work budget, built on a
// clock the test controls, so it must be filled before the call. Other tests go through
// ApplyJavaScriptRuntime or the preparation functions, which take no such context and are judged
// by the outcome they record.
THtmlViewerPrepareOptions ScriptPassOnOptions(int32_t ADelayMs = 1200)
{
    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    options.EnableJavaScriptEngine = true;
    options.JavaScriptEngine = hjseInternal;
    options.JavaScriptDelayMs = ADelayMs;
    return options;
}

// The texts the statement appliers are handed, in order, for one pass.
std::vector<std::string> ScriptPassStatementTexts(const std::string& AHtml, int32_t ADelayMs = 1200)
{
    std::vector<std::string> texts;
    TScriptPassContext context;
    context.Budget = TScriptWorkBudget(StoppedScriptClock);
    // The text arrives as a view, so it is copied into the list. The mutation count is left alone:
    // these passes are read for their texts only, and the result, output and diagnostic are
    // dropped.
    context.OnStatements = [&](THtmlNode*, std::string_view AText, int32_t&) { texts.emplace_back(AText); };
    std::string output;
    std::string diagnostic;
    ApplyInternalJavaScriptRuntime(AHtml, ScriptPassOnOptions(ADelayMs), output, diagnostic, &context);
    return texts;
}

THtmlNode* ScriptTestElementNamed(THtmlNode* ANode, std::string_view ATag)
{
    // Depth-first search in document order that tests the node itself before its children, so the
    // first match in the document wins. ANode must not be null; the result points into the tree
    // that was passed in, or is null when nothing matches.
    if (ANode->Kind == hnElement && ANode->IsTag(ATag))
        return ANode;
    for (int i = 0; i < ANode->Children.Count(); ++i)
        if (THtmlNode* found = ScriptTestElementNamed(ANode->Children[i], ATag))
            return found;
    return nullptr;
}

}

TEST(ScriptRuntime, OutcomeTableOfTheEntry)
{
    const std::string withScript = "<p>x</p><script>var a = 1;</script>";
    // EngineName is filled only in the rows that get as far as the internal engine; the blank,
    // disabled, none and unknown rows leave it empty. The first switch-off row also has no engine
    // selected, and its text shows that the switch is the one reported.
    const struct {
        const char* Name;
        std::string Html;
        bool Enable;
        int Engine;
        const char* EngineName;
        const char* Diagnostic;
    } cases[] = {
        { "blank input", " \t\r\n ", true, hjseInternal, "", "" },
        { "switch off, tested before the engine", withScript, false, hjseNone, "", "JavaScript engine disabled" },
        { "switch off", withScript, false, hjseInternal, "", "JavaScript engine disabled" },
        { "no engine", withScript, true, hjseNone, "", "No JavaScript engine selected" },
        { "unknown engine", withScript, true, 7, "", "Unsupported JavaScript engine" },
        { "no script block", "<p>plain</p>", true, hjseInternal, "Internal", "Internal JS runtime found no script blocks" },
        { "scripts without a counted mutation", withScript, true, hjseInternal, "Internal",
            "Internal JS runtime found no supported DOM mutations" },
        { "a JSON data block is a script block", "<script type=\"application/ld+json\">{\"a\":1}</script>", true,
            hjseInternal, "Internal", "Internal JS runtime found no supported DOM mutations" },
    };
    for (const auto& test : cases) {
        THtmlViewerPrepareOptions options = ScriptPassOnOptions();
        options.EnableJavaScriptEngine = test.Enable;
        // Engine is held as an int so that a row can pass 7, which the entry has to reject as
        // unsupported.
        options.JavaScriptEngine = static_cast<THtmlViewerJavaScriptEngine>(test.Engine);
        THtmlViewerJavaScriptResult result;
        // Filled with wrong values beforehand, so the checks below show that the entry overwrites
        // both fields on each of these roads and does not merely leave defaults in place.
        result.Applied = true;
        result.EngineName = "stale";
        EXPECT_FALSE(ApplyJavaScriptRuntime(test.Html, options, result)) << test.Name;
        EXPECT_FALSE(result.Applied) << test.Name;
        EXPECT_EQ(result.EngineName, test.EngineName) << test.Name;
        EXPECT_EQ(result.DiagnosticText, test.Diagnostic) << test.Name;
        // The input comes back unchanged in every row, the blank one with its whitespace intact.
        EXPECT_EQ(result.OutputHtml, test.Html) << test.Name;
    }
}

// The row with a counted mutation: an applier that changes the tree makes the pass
// answer true with the re-serialised document and the summary.
TEST(ScriptRuntime, ACountedMutationReserialisesTheDocument)
{
    TScriptPassContext context;
    context.Budget = TScriptWorkBudget(StoppedScriptClock);
    context.OnStatements = [](THtmlNode* ARoot, std::string_view, int32_t& AMutations) {
        // The callback runs for the block text and again for the microtask body. The class test
        // lets only the first call change the paragraph, which keeps the count at 1.
        if (THtmlNode* p = ScriptTestElementNamed(ARoot, "p"); p && !p->Attributes.Has("class")) {
            p->Attributes.Add("class", "done");
            p->SyntaxModified = true;
            ++AMutations;
        }
    };
    std::string output;
    std::string diagnostic;
    const std::string html = "<p>x</p><script>go(); queueMicrotask(() => {m}); setTimeout(() => {t}, 5000);</script>";
    EXPECT_TRUE(ApplyInternalJavaScriptRuntime(html, ScriptPassOnOptions(), output, diagnostic, &context));
    // One startup task: the microtask ran, while the timer at 5000 ms lies beyond the default
    // delay of 1200 ms and is not counted.
    EXPECT_EQ(diagnostic, "Internal JS runtime applied 1 mutation(s), 1 startup task(s)");
    EXPECT_NE(output.find("<p class=\"done\">x</p>"), std::string::npos) << output;
}

TEST(ScriptRuntime, TextsReachTheAppliersInLoadOrder)
{
    // Calls that register a task are cut out of the block text and the rest is not trimmed. In the
    // first case b1(); keeps the space after it and the one that stood between the two removed
    // calls, hence its two trailing spaces. Timers from all blocks are sorted together by delay,
    // and equal delays keep the order of registration, so t500a comes before t500b.
    const struct {
        const char* Name;
        std::string Html;
        std::vector<std::string> Texts;
    } cases[] = {
        { "blocks, their microtasks, handlers, then timers by delay",
            "<script>b1(); addEventListener('DOMContentLoaded', () => {d1}); setTimeout(() => {t500a}, 500);"
            "setTimeout(() => {t0}, 0);</script>"
            "<script>b2(); queueMicrotask(() => {m2}); setTimeout(() => {t500b}, 500);</script>"
            "<script>b3();</script>",
            { "b1();  ", "b2();  ", "m2", "b3();", "d1", "t0", "t500a", "t500b" } },
        { "a microtask runs once, after its own block", "<script>queueMicrotask(() => {m1});a();</script><script>b();</script>",
            { "a();", "m1", "b();" } },
        { "blank bodies are not handed on", "<script>queueMicrotask(() => { });</script><script> </script>", {} },
    };
    for (const auto& test : cases)
        EXPECT_EQ(ScriptPassStatementTexts(test.Html), test.Texts) << test.Name;
}

TEST(ScriptRuntime, TimersWithinTheDelayRun)
{
    // The delay is an inclusive limit: with 1200 the timer at 1200 runs and the one at 1201 does
    // not. A negative delay behaves as zero, so the timer at 0 still runs with -5.
    const std::string html = "<script>setTimeout(() => {t0}, 0); setTimeout(() => {t1200}, 1200);"
                             "setTimeout(() => {t1201}, 1201);</script>";
    const struct {
        int32_t Delay;
        std::vector<std::string> Texts;
    } cases[] = {
        { 1200, { "t0", "t1200" } },
        { 1201, { "t0", "t1200", "t1201" } },
        { 0, { "t0" } },
        { -5, { "t0" } },
    };
    for (const auto& test : cases)
        EXPECT_EQ(ScriptPassStatementTexts(html, test.Delay), test.Texts) << test.Delay;
}

// The summary counts every task that ran, an empty one included, and a handler does
// not see the block's statements.
TEST(ScriptRuntime, AppliedTaskCountIncludesEmptyBodies)
{
    TScriptPassContext context;
    context.Budget = TScriptWorkBudget(StoppedScriptClock);
    context.OnStatements = [](THtmlNode*, std::string_view AText, int32_t& AMutations) {
        // One mutation is needed to get the summary with its counts; with none the diagnostic
        // would only say that no supported mutations were found. The exact comparison also means
        // that just the microtask body is counted.
        if (AText == "mutate")
            ++AMutations;
    };
    std::string output;
    std::string diagnostic;
    EXPECT_TRUE(ApplyInternalJavaScriptRuntime(
        "<script>addEventListener('DOMContentLoaded', function(){});queueMicrotask(() => {mutate})</script>",
        ScriptPassOnOptions(), output, diagnostic, &context));
    // The two tasks are the DOMContentLoaded handler with its empty body and the microtask.
    EXPECT_EQ(diagnostic, "Internal JS runtime applied 1 mutation(s), 2 startup task(s)");
}

TEST(ScriptRuntime, TheWorkLimitStopsThePassAndKeepsTheInput)
{
    const std::string small = "<p>x</p><script>queueMicrotask(() => {a}); b();</script>";
    // Raises the count on every call, so a pass that ran to its end would answer true. The false
    // results below therefore come from the limit and not from a lack of mutations.
    const auto mutating = [](THtmlNode*, std::string_view, int32_t& AMutations) { ++AMutations; };
    // The deadline, on a clock that jumps past it after the start.
    {
        int64_t now = 1000;
        // The clock lambda reads now by reference. The budget has to be built while now is still
        // 1000; the jump after it then puts the pass one millisecond beyond the deadline.
        TScriptPassContext context { TScriptWorkBudget([&] { return now; }), mutating };
        now += TScriptWorkBudget::DeadlineMs + 1;
        std::string output;
        std::string diagnostic;
        EXPECT_FALSE(ApplyInternalJavaScriptRuntime(small, ScriptPassOnOptions(), output, diagnostic, &context));
        EXPECT_EQ(diagnostic, "Internal JS runtime stopped at its work limit");
        EXPECT_EQ(output, small);
    }
    // Script text beyond 256 K UTF-16 units per message, across blocks.
    {
        // Each block alone is under the cap, but the two together exceed it by two units: with a
        // cap of 262144, 131073 twice makes 262146. The clock stays at 0, so the deadline plays no
        // part.
        const std::string block(TScriptWorkBudget::MaxScriptUnits / 2 + 1, 'x');
        const std::string html = "<script>" + block + "</script><script>" + block + "</script>";
        TScriptPassContext context { TScriptWorkBudget([] { return int64_t(0); }), mutating };
        std::string output;
        std::string diagnostic;
        EXPECT_FALSE(ApplyInternalJavaScriptRuntime(html, ScriptPassOnOptions(), output, diagnostic, &context));
        EXPECT_EQ(diagnostic, "Internal JS runtime stopped at its work limit");
        EXPECT_EQ(output, html);
    }
    // Through the entry: EngineName is still "Internal".
    {
        std::string tasks;
        // The loop includes its upper bound and so queues MaxTasks + 1 microtasks, one more than
        // the limit.
        for (int i = 0; i <= TScriptWorkBudget::MaxTasks; ++i)
            tasks += "queueMicrotask(() => {a});";
        THtmlViewerJavaScriptResult result;
        EXPECT_FALSE(ApplyJavaScriptRuntime("<script>" + tasks + "</script>", ScriptPassOnOptions(), result));
        EXPECT_EQ(result.EngineName, "Internal");
        EXPECT_EQ(result.DiagnosticText, "Internal JS runtime stopped at its work limit");
    }
}

TEST(ScriptRuntime, Utf16UnitsAreCountedForTheCaps)
{
    // The caps count UTF-16 code units, not bytes: the three non-ASCII strings below take 2, 3 and
    // 4 bytes in UTF-8 but count as 1, 1 and 2.
    EXPECT_EQ(Utf16UnitCount("abc"), 3u);
    EXPECT_EQ(Utf16UnitCount("\xC3\xA9"), 1u); // é
    EXPECT_EQ(Utf16UnitCount("\xE2\x82\xAC"), 1u); // €
    EXPECT_EQ(Utf16UnitCount("\xF0\x9F\x98\x80"), 2u); // an emoji: a surrogate pair
}

// The block search gives the matches of <script\b[^>]*>(.*?)</script>, case-blind and
// across lines, and stops at the first start that finds no end.
TEST(ScriptRuntime, ScriptBlocksAgreeWithTheBlockPattern)
{
    // Edge cases of the pattern: <scripts> fails the word boundary, an empty block still yields an
    // empty entry, and an unclosed start swallows the next one, giving "unclosed <script>also". An
    // end tag with a space before > does not count as an end, so that text yields the single block
    // "a</script ><script>b".
    const std::vector<std::string> texts = {
        "<p>none</p>",
        "<script>a</script>",
        "<SCRIPT type='x'>a\nb</ScRiPt><script>c</script>",
        "<scripts>no</script><script\n>yes</script>",
        "<script src=x></script>",
        "<script>unclosed <script>also</script>",
        "<script>a</script ><script>b</script>",
        "<script",
        "<script>",
    };
    TRegEx pattern("(?is)<script\\b[^>]*>(.*?)</script>", roNone);
    for (const auto& text : texts) {
        std::vector<std::string> expected;
        for (const auto& match : pattern.Matches(text))
            expected.push_back(match.Groups[1].Value);
        std::vector<std::string> ours;
        // Each block is copied into a string while text, which it was found in, is still alive.
        for (const auto block : FindScriptBlocks(text))
            ours.emplace_back(block);
        EXPECT_EQ(ours, expected) << text;
    }
    // 50,000 starts and no end tag make 450,000 bytes. Searching to the end of the text again from
    // every start would take billions of steps, which is why the search gives up at the first
    // start without an end.
    std::string hostile;
    for (int i = 0; i < 50000; ++i)
        hostile += "<script>x";
    EXPECT_TRUE(FindScriptBlocks(hostile).empty());
}

TEST(ScriptRuntime, EightThreadsGiveTheResultsOfOne)
{
    // Each call builds its own context, strings and document, and the callback captures nothing,
    // so the threads share no state through the test itself. The index is part of the HTML and the
    // script, so a result that leaked from another thread would differ.
    const auto passOnce = [](int AIndex) {
        TScriptPassContext context;
    context.Budget = TScriptWorkBudget(StoppedScriptClock);
        context.OnStatements = [](THtmlNode* ARoot, std::string_view AText, int32_t& AMutations) {
            if (THtmlNode* p = ScriptTestElementNamed(ARoot, "p")) {
                p->Attributes.Add("data-last", std::string(AText));
                ++AMutations;
            }
        };
        const std::string html = "<p>" + std::to_string(AIndex) + "</p><script>a" + std::to_string(AIndex)
            + "(); queueMicrotask(() => {m}); setTimeout(() => {t}, 10);</script>";
        std::string output;
        std::string diagnostic;
        ApplyInternalJavaScriptRuntime(html, ScriptPassOnOptions(), output, diagnostic, &context);
        return diagnostic + "|" + output;
    };
    std::vector<std::string> single;
    for (int i = 0; i < 8; ++i)
        single.push_back(passOnce(i));
    // Sized before the threads start: each one writes only its own element, so no lock is needed
    // and the vector never reallocates under them.
    std::vector<std::string> threaded(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while the threads run; the
    // rest is captured by reference and must outlive the joins below.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                threaded[i] = passOnce(i);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(threaded, single);
}

TEST(ScriptRuntime, ReferenceIdsAreDistinctAcrossThreads)
{
    // One list per thread keeps the drawing free of locks, which would otherwise order the calls
    // to NextReferenceId and hide a race in it.
    std::vector<std::vector<uint64_t>> drawn(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 10000; ++n)
                drawn[i].push_back(NextReferenceId());
        });
    for (auto& thread : threads)
        thread.join();
    std::set<uint64_t> all;
    for (const auto& list : drawn)
        all.insert(list.begin(), list.end());
    // 8 threads times 10,000 ids. A duplicate would collapse in the set and make it smaller.
    EXPECT_EQ(all.size(), 80000u);
    // Zero must never be handed out as an id.
    EXPECT_EQ(all.count(0), 0u);
}

// Mail is prepared with the engine off: every preparation road records that, and its
// HTML is the input, scripts and all, before the sanitiser removes them.
TEST(ScriptRuntime, MailRoadsPrepareWithTheEngineOff)
{
    // The script addresses an element that exists, so a pass that ran would have something to work
    // on.
    const std::string mail = "<p id=x>hi</p><script>document.getElementById('x').textContent = 'y';</script>";
    THtmlViewerJavaScriptResult script;
    PrepareViewerHtml(mail, DefaultHtmlViewerPrepareOptions(800), script);
    EXPECT_EQ(script.DiagnosticText, "JavaScript engine disabled");
    EXPECT_FALSE(script.Applied);
    EXPECT_EQ(script.OutputHtml, mail);
    PrepareMailHtmlDocument(mail, {}, DefaultHtmlViewerPrepareOptions(800), script);
    EXPECT_EQ(script.DiagnosticText, "JavaScript engine disabled");
    // The cache is emptied first so that the document is prepared here and not answered from an
    // earlier preparation.
    ClearPreparedDocumentCache();
    const THtmlPreparedDocument prepared = PrepareHtmlDocumentForViewport(mail, 800);
    EXPECT_EQ(prepared.JavaScriptDiagnostic, "JavaScript engine disabled");
    EXPECT_FALSE(prepared.JavaScriptApplied);
    EXPECT_TRUE(prepared.JavaScriptEngineName.empty());
    // The reading pane's road (cancellable, on its render worker).
    ClearPreparedDocumentCache();
    const THtmlPreparedDocument pane
        = PrepareHtmlDocumentForViewportCancellable(mail, 640, nullptr);
    EXPECT_EQ(pane.JavaScriptDiagnostic, "JavaScript engine disabled");
    EXPECT_FALSE(pane.JavaScriptApplied);
}

// With the engine switched on the pipeline keeps the pass's outcome in its record.
TEST(ScriptRuntime, ThePipelineRecordsThePassWithTheEngineOn)
{
    // Other tests in this process may have filled the cache, so it is emptied before the record is
    // read.
    ClearPreparedDocumentCache();
    const THtmlPreparedDocument prepared
        = PrepareHtmlDocumentWithOptions("<p>hi</p><script>var a = 1;</script>", ScriptPassOnOptions());
    // The engine name is recorded although nothing was applied: it tells that the pass ran, while
    // JavaScriptApplied tells whether it changed the document.
    EXPECT_EQ(prepared.JavaScriptEngineName, "Internal");
    EXPECT_EQ(prepared.JavaScriptDiagnostic, "Internal JS runtime found no supported DOM mutations");
    EXPECT_FALSE(prepared.JavaScriptApplied);
}

// The fuzz target's seeds, hostile ones among them, end inside the budget on a clock
// that stands still, and a pass that does not answer true hands back its input.
TEST(ScriptRuntime, FuzzSeedsEndInsideTheBudget)
{
    // The path starts from a source directory fixed at build time, so the working directory does
    // not matter. A missing folder makes directory_iterator throw, which fails the test.
    const std::filesystem::path folder = std::filesystem::path(VELMORA_SOURCE_DIR) / "fuzz/corpus/ScriptRuntime";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Binary mode keeps line endings and odd bytes as they are, so the output can be compared
        // with exactly what was read.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TScriptPassContext context { TScriptWorkBudget([] { return int64_t(0); }), {} };
        std::string output;
        std::string diagnostic;
        const bool applied = ApplyInternalJavaScriptRuntime(html, ScriptPassOnOptions(), output, diagnostic, &context);
        // The bound leaves room for one step beyond MaxSteps, the one that goes over the limit.
        EXPECT_LE(context.Budget.StepsDrawn(), TScriptWorkBudget::MaxSteps + 1) << entry.path();
        if (!applied) {
            EXPECT_EQ(output, html) << entry.path();
        }
        ++seeds;
    }
    // Without this floor an empty folder would pass, since the loop would check nothing.
    EXPECT_GE(seeds, 10);
}
