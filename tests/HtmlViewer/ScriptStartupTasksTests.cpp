// Start-up task extraction: the task list and remaining text of one block, checked
// against the registration patterns run through PCRE on a table of texts, and the
// cases where the extraction deliberately differs from the bare patterns (delays that
// do not fit, registrations inside other registrations).

#include <gtest/gtest.h>

#include "HtmlViewer/Script/StartupTasks.h"
#include "HtmlViewer/Text/RegEx.h"

#include <algorithm>

using namespace HtmlViewer;

namespace {

const char* const StartupLoadedPattern = "(?is)(?:window\\s*\\.\\s*|document\\s*\\.\\s*)?addEventListener\\s*\\(\\s*(['\"])"
                                  "DOMContentLoaded\\1\\s*,\\s*(?:function\\s*\\([^)]*\\)|\\([^)]*\\)\\s*=>)\\s*"
                                  "\\{([\\s\\S]*?)\\}\\s*\\)\\s*;?";
const char* const StartupMicrotaskPattern = "(?is)(?:window\\s*\\.\\s*)?queueMicrotask\\s*\\(\\s*(?:function\\s*\\([^)]*\\)|"
                                     "\\([^)]*\\)\\s*=>)\\s*\\{([\\s\\S]*?)\\}\\s*\\)\\s*;?";
const char* const StartupTimerPattern = "(?is)(?:window\\s*\\.\\s*)?setTimeout\\s*\\(\\s*(?:function\\s*\\([^)]*\\)|\\([^)]*\\)"
                                 "\\s*=>)\\s*\\{([\\s\\S]*?)\\}\\s*,\\s*([0-9]+)\\s*\\)\\s*;?";

struct TStartupExtracted {
    std::vector<TSimpleScriptTask> Tasks;
    std::string Remaining;
    int32_t NextSequence = 0;
};

TStartupExtracted StartupExtractForTest(std::string_view AText, int32_t AFirstSequence = 0)
{
    TStartupExtracted result;
    result.NextSequence = AFirstSequence;
    ExtractSimpleStartupTasks(AText, result.Tasks, result.NextSequence, result.Remaining);
    return result;
}

// What the three patterns give: tasks in search order and the text without the
// matches (for texts whose matches do not overlap and whose delays fit).
TStartupExtracted StartupExtractWithPcre(const std::string& AText)
{
    TStartupExtracted result;
    std::vector<std::pair<size_t, size_t>> ranges;
    const struct {
        const char* Pattern;
        TSimpleScriptTaskKind Kind;
        size_t Body;
    } searches[] = { { StartupLoadedPattern, sstDomContentLoaded, 2 }, { StartupMicrotaskPattern, sstMicrotask, 1 },
        { StartupTimerPattern, sstTimer, 1 } };
    for (const auto& search : searches) {
        TRegEx expression(search.Pattern, roNone);
        for (const auto& match : expression.Matches(AText)) {
            TSimpleScriptTask task;
            task.Kind = search.Kind;
            task.BodyText = match.Groups[search.Body].Value;
            if (search.Kind == sstTimer)
                task.DueTimeMs = std::stoi(match.Groups[2].Value);
            task.Sequence = result.NextSequence++;
            result.Tasks.push_back(task);
            ranges.emplace_back(match.Index - 1, match.Length);
        }
    }
    std::sort(ranges.rbegin(), ranges.rend());
    result.Remaining = AText;
    for (const auto& [start, length] : ranges)
        result.Remaining.erase(start, length);
    return result;
}

std::string DescribeStartupTasks(const std::vector<TSimpleScriptTask>& ATasks)
{
    std::string out;
    for (const auto& task : ATasks)
        out += std::to_string(task.Kind) + "/" + std::to_string(task.Sequence) + "/" + std::to_string(task.DueTimeMs)
            + "[" + task.BodyText + "] ";
    return out;
}

}

TEST(ScriptStartupTasks, AgreesWithTheRegistrationPatterns)
{
    const std::vector<std::string> texts = {
        "var a = 1;",
        "document.addEventListener('DOMContentLoaded', function() { a(); });\nnext();",
        "window . addEventListener ( \"DOMContentLoaded\" , (e) => {x}) ; rest",
        "el.addEventListener('DOMContentLoaded', function () {y});after",
        "ADDEVENTLISTENER('domcontentloaded', FUNCTION(){z})",
        "addEventListener('DOMContentLoaded\", function(){q})",
        "addEventListener('load', function(){q})",
        "queueMicrotask(() => {m1});queueMicrotask(function(a, b){m2})\n\n\nnext();",
        "window.queueMicrotask(async () => {m})",
        "setTimeout(function(){t}, 0); setTimeout(() => {u}, 0500 );",
        "setTimeout('code()', 10); setTimeout(function(){t}, delay);",
        "setTimeout(function(){ inner(function(){ x }) }, 10)",
        "setTimeout(function(){t}, 20); addEventListener('DOMContentLoaded', function(){d}); queueMicrotask(() => {m});",
        "/* queueMicrotask(() => {commented}) */ var s = \"setTimeout(() => {quoted}, 1)\";",
        "addEventListener('DOMContentLoaded', function(){a}, false); x(); }) ; tail",
        "queueMicrotask(() => {}) ",
        "queueMicrotask(function() {a} ) queueMicrotask(function() {b",
        "windowqueueMicrotask(() => {w}) xwindow.queueMicrotask(() => {v}) document.queueMicrotask(() => {d})",
        "setTimeout(() => {é ü}, 3)",
    };
    for (const auto& text : texts) {
        const TStartupExtracted ours = StartupExtractForTest(text);
        const TStartupExtracted pcre = StartupExtractWithPcre(text);
        EXPECT_EQ(DescribeStartupTasks(ours.Tasks), DescribeStartupTasks(pcre.Tasks)) << text;
        EXPECT_EQ(ours.Remaining, pcre.Remaining) << text;
        EXPECT_EQ(ours.NextSequence, static_cast<int32_t>(ours.Tasks.size())) << text;
    }
}

TEST(ScriptStartupTasks, SequencesFollowTheKindsAndContinueFromTheCounter)
{
    const TStartupExtracted result = StartupExtractForTest(
        "setTimeout(function(){t}, 5); addEventListener('DOMContentLoaded', function(){d}); queueMicrotask(() => {m});", 7);
    ASSERT_EQ(result.Tasks.size(), 3u);
    EXPECT_EQ(DescribeStartupTasks(result.Tasks), "1/7/0[d] 0/8/0[m] 2/9/5[t] ");
    EXPECT_EQ(result.NextSequence, 10);
    EXPECT_EQ(result.Remaining, "  ");
}

TEST(ScriptStartupTasks, RegistrationsLeaveWithTheirTrailingBlanks)
{
    const struct {
        const char* Text;
        const char* Remaining;
    } cases[] = {
        { "before();\nqueueMicrotask(() => {m})\n\n\nafter();", "before();\nafter();" },
        { "before();\nqueueMicrotask(() => {m});\n\nafter();", "before();\n\n\nafter();" },
        { "el.addEventListener('DOMContentLoaded', () => {d})\n  next();", "el.next();" },
        { "setTimeout(() => {t}, 1)   ;x", "x" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(StartupExtractForTest(test.Text).Remaining, test.Remaining) << test.Text;
}

// A delay beyond the 32-bit range is never due: the registration is cut out (so its
// body is not applied with the block either) and no task is made.
TEST(ScriptStartupTasks, ADelayThatDoesNotFitIsNeverDue)
{
    const struct {
        const char* Text;
        size_t Tasks;
        int32_t Due;
    } cases[] = {
        { "setTimeout(() => {t}, 2147483647);", 1, 2147483647 },
        { "setTimeout(() => {t}, 2147483648);", 0, 0 },
        { "setTimeout(() => {t}, 99999999999);", 0, 0 },
        { "setTimeout(() => {t}, 000000000000000000000042);", 1, 42 },
    };
    for (const auto& test : cases) {
        const TStartupExtracted result = StartupExtractForTest(std::string("a();") + test.Text + "b();");
        EXPECT_EQ(result.Remaining, "a();b();") << test.Text;
        ASSERT_EQ(result.Tasks.size(), test.Tasks) << test.Text;
        if (test.Tasks) {
            EXPECT_EQ(result.Tasks[0].DueTimeMs, test.Due);
        }
    }
}

// A registration inside another's body is a task of its own, and the text removed is
// the union of both ranges: nothing after the outer registration is lost.
TEST(ScriptStartupTasks, NestedRegistrationsRemoveTheirUnion)
{
    const TStartupExtracted result = StartupExtractForTest(
        "addEventListener('DOMContentLoaded', function(){ setTimeout(function(){t}, 5); d(); });KEEP();");
    EXPECT_EQ(result.Remaining, "KEEP();");
    ASSERT_EQ(result.Tasks.size(), 2u);
    EXPECT_EQ(result.Tasks[0].Kind, sstDomContentLoaded);
    EXPECT_EQ(result.Tasks[0].BodyText, " setTimeout(function(){t}, 5); d(); ");
    EXPECT_EQ(result.Tasks[1].Kind, sstTimer);
    EXPECT_EQ(result.Tasks[1].BodyText, "t");
}

// Hostile blocks: many starts without a closing text, and many parameter lists that
// never close. The extraction answers the patterns' answer (nothing) for a large text.
TEST(ScriptStartupTasks, UnclosedStartsFindNothing)
{
    std::string unclosedBodies;
    std::string unclosedParams;
    for (int i = 0; i < 20000; ++i) {
        unclosedBodies += "queueMicrotask(() => {setTimeout(function(){";
        unclosedParams += "setTimeout(function(queueMicrotask(( ";
    }
    for (const std::string* text : { &unclosedBodies, &unclosedParams }) {
        const TStartupExtracted result = StartupExtractForTest(*text);
        EXPECT_TRUE(result.Tasks.empty());
        EXPECT_EQ(result.Remaining, *text);
    }
}
