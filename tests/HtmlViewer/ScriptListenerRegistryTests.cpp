// The listener registry of the script event runtime: identity and duplicates, the
// capture, once and passive texts, signals and abort, the live-listener cap, the final
// ordering, the runtime's accessors, and the form state clearing the listeners.

#include <gtest/gtest.h>

#include "FormTestSupport.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/ScriptEventRuntime.h"
#include "HtmlViewer/Script/ListenerRegistry.h"
#include "HtmlViewer/Text/ComponentLog.h"

using namespace HtmlViewer;

namespace {

using TRegistryListener = TScriptListenerRegistry::TListener;

// Drives the listener registry directly, then through the event runtime and the form state that
// own one. A registration is checked for identity, signal and the cap before it is appended; a
// refused one leaves no entry. Removing or aborting only marks an entry as removed, so the list
// keeps its length and positions while ListenerCount counts the live ones. Sorting by source index
// reorders the list and renumbers it, and clearing forgets both the listeners and the aborted
// signals.
TEST(ScriptListenerRegistry, OptionTexts)
{
    struct TRow {
        const char* Options;
        bool Capture, Once, Passive;
    };
    // A bare true stands for capture alone, never for once or passive. Inside braces both the key
    // and the value must match as whole words: truthy is not true and noncapture is not capture.
    // Case, blanks and line breaks around the colon do not matter.
    const TRow rows[] = {
        {"", false, false, false},
        {"true", true, false, false},
        {"  TRUE ", true, false, false},
        {"false", false, false, false},
        {"{ capture: true }", true, false, false},
        {"{ capture: false }", false, false, false},
        {"{ CAPTURE :\n true, once: true, passive: true }", true, true, true},
        {"{ once: true }", false, true, false},
        {"{ capture: truthy, noncapture: true, passive:false }", false, false, false},
        {"{ passive : TRUE }", false, false, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TScriptListenerRegistry::OptionsCapture(row.Options), row.Capture) << row.Options;
        EXPECT_EQ(TScriptListenerRegistry::OptionsOnce(row.Options), row.Once) << row.Options;
        EXPECT_EQ(TScriptListenerRegistry::OptionsPassive(row.Options), row.Passive) << row.Options;
    }
}

// Identity is target, type, callback and capture, with type and callback trimmed or compared
// without case as the rows show. Once, passive and signal are left out of it, so a second
// registration that differs only there is refused and the first one stays.
TEST(ScriptListenerRegistry, DuplicatesCompareTargetTypeCallbackAndCapture)
{
    struct TRow {
        uint64_t Target;
        const char* Type;
        const char* Callback;
        const char* Options;
        const char* Signal;
        bool Added;
    };
    // Each row registers after the rows before it.
    const TRow rows[] = {
        {7, "click", "function:1:2", "", "", true},
        {7, " CLICK ", "FUNCTION:1:2", "false", "", false},        // same identity
        {7, "click", "function:1:2", "{ once: true, passive: true }", "s", false}, // once/passive/signal aside
        {7, "click", "function:1:2", "true", "", true},             // capture differs
        {7, "click", "function:1:2", "{ capture: true }", "", false},
        {8, "click", "function:1:2", "", "", true},                 // another target
        {7, "input", "function:1:2", "", "", true},                 // another type
        {7, "click", "variable:1:2", "", "", true},                 // another callback
        {0, "click", "function:9:9", "", "", false},                // no target
        {7, "  ", "function:9:9", "", "", false},                   // no type
        {7, "click", " ", "", "", false},                           // no callback
    };
    TScriptListenerRegistry registry;
    int32_t expected = 0;
    for (const auto& row : rows) {
        registry.AddListener(row.Target, row.Type, row.Callback, "", "body;", row.Options, row.Signal, 0);
        // Five rows are marked as added, so the running count ends at 5. Checking after each row
        // ties a wrong decision to the row that caused it.
        expected += row.Added ? 1 : 0;
        EXPECT_EQ(registry.ListenerCount(), expected) << row.Type << " " << row.Callback << " " << row.Options;
    }
    // The list is as long as the number of accepted rows, which shows that refused ones are not
    // stored as dead entries.
    ASSERT_EQ(registry.Listeners().size(), size_t(expected));
    EXPECT_EQ(registry.Listeners()[0].EventType, "click");
    // The rows pass an empty event name, and the registry stores the name event in its place.
    EXPECT_EQ(registry.Listeners()[0].EventObjectName, "event");
    // Position 1 is the fourth row, the second one accepted, which differs from the first only by
    // capture.
    EXPECT_TRUE(registry.Listeners()[1].Capture);

    // Removing compares capture too, and a removed identity may register again.
    registry.RemoveListener(7, "Click", "function:1:2", "{ capture: false, once: true }");
    // The entry at position 0 goes from live to removed but keeps its place; its capturing twin at
    // position 1 is untouched because capture did not match.
    EXPECT_EQ(registry.ListenerCount(), expected - 1);
    EXPECT_TRUE(registry.Listeners()[0].Removed);
    EXPECT_FALSE(registry.Listeners()[1].Removed);
    // Removing the same identity again finds no live listener, so the count must not fall a second
    // time.
    registry.RemoveListener(7, "click", "function:1:2", "{ capture: false }");
    EXPECT_EQ(registry.ListenerCount(), expected - 1);
    // The dead entry does not count as a duplicate. The new one goes to the end, at position 5
    // with Sequence 5, rather than back to position 0, and its event name is trimmed.
    registry.AddListener(7, "click", "function:1:2", " e ", "again;", "", "", 0);
    EXPECT_EQ(registry.ListenerCount(), expected);
    EXPECT_EQ(registry.Listeners().back().EventObjectName, "e");
    EXPECT_EQ(registry.Listeners().back().Sequence, int32_t(registry.Listeners().size() - 1));
}

TEST(ScriptListenerRegistry, SignalsAndAbort)
{
    TScriptListenerRegistry registry;
    registry.AddListener(1, "click", "function:1:1", "", "", "", "signal:1", 0);
    registry.AddListener(1, "input", "function:1:1", "", "", "", "SIGNAL:1", 0);
    registry.AddListener(2, "click", "function:1:1", "", "", "", "signal:2", 0);
    registry.AddListener(3, "click", "function:1:1", "", "", "", "signal:1", 0);
    // Leaves a dead listener that carries signal:1, so the abort below meets an entry that is
    // already removed and must not lower the count for it.
    registry.RemoveListener(3, "click", "function:1:1", "");
    ASSERT_EQ(registry.ListenerCount(), 3);

    // An empty signal text aborts nothing.
    registry.AbortSignal("");
    EXPECT_EQ(registry.ListenerCount(), 3);
    // Takes out the first two listeners, signal:1 and SIGNAL:1, and leaves the one on signal:2, so
    // three live ones become one.
    registry.AbortSignal("Signal:1"); // listeners match ignoring case
    EXPECT_EQ(registry.ListenerCount(), 1);
    EXPECT_FALSE(registry.Listeners()[2].Removed);
    registry.AbortSignal("Signal:1");
    EXPECT_EQ(registry.ListenerCount(), 1);

    // An aborted signal (the identity text exactly) registers nothing; the dead
    // listener stays dead.
    registry.AddListener(4, "click", "function:1:1", "", "", "", "Signal:1", 0);
    EXPECT_EQ(registry.ListenerCount(), 1);
    // Matching live listeners ignores case, but the check at registration does not: only Signal:1
    // was aborted, so signal:1 is still accepted.
    registry.AddListener(4, "click", "function:1:1", "", "", "", "signal:1", 0);
    EXPECT_EQ(registry.ListenerCount(), 2);
    EXPECT_TRUE(registry.Listeners()[3].Removed);
    // Four entries from the start and one accepted afterwards; the refused registration added
    // none.
    EXPECT_EQ(registry.Listeners().size(), 5u);
}

TEST(ScriptListenerRegistry, LiveListenersAreCappedWithATrace)
{
    // Static, so that the sink lambda can count without capturing. It is set to zero again because
    // a static keeps its value when the test is repeated in one process.
    static int traced = 0;
    traced = 0;
    ComponentLogSink = [](const std::string&, const std::string&) { ++traced; };
    ComponentLogEnabledPredicate = [] { return true; };
    TScriptListenerRegistry registry;
    const int32_t cap = TScriptListenerRegistry::MaxLiveListeners;
    // Each callback text carries i and is therefore a new identity; otherwise the duplicate check
    // would refuse the calls before the cap is reached. Ten calls go past the cap and each leaves
    // one trace.
    for (int32_t i = 0; i < cap + 10; ++i)
        registry.AddListener(1, "click", "function:" + std::to_string(i) + ":0", "", "", "", "", i);
    // The sink and the predicate are global, so they are reset before the checks and do not reach
    // into later tests.
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
    EXPECT_EQ(registry.ListenerCount(), cap);
    EXPECT_EQ(registry.Listeners().size(), size_t(cap));
    EXPECT_EQ(traced, 10);
    // A removal makes room again.
    registry.RemoveListener(1, "click", "function:0:0", "");
    registry.AddListener(1, "click", "function:x:0", "", "", "", "", 0);
    EXPECT_EQ(registry.ListenerCount(), cap);
    EXPECT_EQ(registry.Listeners().back().CallbackIdentity, "function:x:0");
}

TEST(ScriptListenerRegistry, SortBySourceIndexKeepsRegistrationOrderAtTies)
{
    TScriptListenerRegistry registry;
    const std::pair<const char*, int32_t> registrations[] = {{"a", 30}, {"b", 10}, {"c", 30}, {"d", 10}, {"e", 20}};
    for (const auto& [callback, source] : registrations)
        registry.AddListener(1, "click", callback, "", "", "", std::string("sig-") + callback, source);
    // Sources 10, 10, 20, 30, 30 give b, d, e, a, c. The sort has to be stable, since b and d, and
    // likewise a and c, share a source index and keep their registration order.
    registry.SortBySourceIndex();
    std::string order;
    for (size_t i = 0; i < registry.Listeners().size(); ++i) {
        order += registry.Listeners()[i].CallbackIdentity;
        EXPECT_EQ(registry.Listeners()[i].Sequence, int32_t(i));
    }
    EXPECT_EQ(order, "bdeac");
    // The indexes follow the new order.
    registry.RemoveListener(1, "click", "e", "");
    EXPECT_TRUE(registry.Listeners()[2].Removed);
    registry.AbortSignal("sig-a");
    EXPECT_TRUE(registry.Listeners()[3].Removed);
    EXPECT_EQ(registry.ListenerCount(), 3);
}

TEST(ScriptListenerRegistry, RuntimeAccessors)
{
    auto document = THtmlDomDocument::Parse("<div id=MAIN></div><p id=main></p>");
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadDocument("<div id=MAIN></div><p id=main></p>", document->Root());
    runtime.AddStartupDispatch({});
    THtmlViewerDomEventResult result;
    // A failed lookup must clear the result, so a caller does not go on with the values of an
    // earlier dispatch.
    result.EventType = "stale";
    EXPECT_FALSE(runtime.TryGetStartupDispatch(-1, result));
    EXPECT_TRUE(result.EventType.empty());
    EXPECT_FALSE(runtime.TryGetStartupDispatch(1, result));
    EXPECT_TRUE(runtime.TryGetStartupDispatch(0, result));

    uint64_t node = 99;
    // The id is trimmed and compared without case, so both elements match and the first in
    // document order, the div, wins.
    ASSERT_TRUE(runtime.TryFindElementNodeId(" Main ", node));
    const uint64_t mainNode = node;
    EXPECT_EQ(node, HtmlViewerTests::FindElementById(document->Root(), "MAIN")->NodeId);
    // A failed search sets the id to 0 instead of leaving the previous one in place.
    EXPECT_FALSE(runtime.TryFindElementNodeId("", node));
    EXPECT_EQ(node, 0u);

    runtime.AddListener(mainNode, "click", "function:1:1", "", "", "", "", 0);
    // The listener has no signal and stays live, but the runtime now remembers s as aborted, which
    // the last check relies on.
    runtime.AbortSignal("s");
    EXPECT_EQ(runtime.ListenerCount(), 1);
    runtime.Clear();
    EXPECT_EQ(runtime.ListenerCount(), 0);
    EXPECT_EQ(runtime.StartupDispatchCount(), 0);
    EXPECT_EQ(runtime.DocumentNodeId(), 0u);
    EXPECT_FALSE(runtime.TryFindElementNodeId("main", node));
    // The aborted signals went with Clear.
    runtime.AddListener(1, "click", "function:1:1", "", "", "", "s", 0);
    EXPECT_EQ(runtime.ListenerCount(), 1);
}

// Through the form state: listeners registered while loading are counted and sorted,
// and switching script events off or loading again clears them.
TEST(ScriptListenerRegistry, FormStateLoadsAndClearsListeners)
{
    const std::string html = "<form id=f><input id=a name=a></form><script>"
                             "function onSubmit(e) { e.preventDefault(); }\n"
                             "window.addEventListener('load', () => {});\n"
                             "document.addEventListener('submit', onSubmit);\n"
                             "document.getElementById('a').addEventListener('input', onSubmit);\n"
                             "</script>";
    // The same page without the load listener, so the two loads can be told apart by count.
    const std::string without = "<form id=f><input id=a name=a></form><script>"
                                "function onSubmit(e) { e.preventDefault(); }\n"
                                "document.addEventListener('submit', onSubmit);\n"
                                "document.getElementById('a').addEventListener('input', onSubmit);\n"
                                "</script>";
    THtmlViewerFormState state;
    state.SetScriptEventsEnabled(true);
    state.LoadHtml(html, {});
    // The three listeners stand in script order: load, submit, input.
    ASSERT_EQ(state.ScriptEventRuntime().ListenerCount(), 3);
    EXPECT_EQ(state.ScriptEventRuntime().Listeners()[0].EventType, "load");
    EXPECT_EQ(state.ScriptEventRuntime().Listeners()[2].EventType, "input");

    // Loading replaces the earlier listeners instead of adding to them: 2, not 5.
    state.LoadHtml(without, {});
    EXPECT_EQ(state.ScriptEventRuntime().ListenerCount(), 2);
    state.SetScriptEventsEnabled(false);
    EXPECT_EQ(state.ScriptEventRuntime().ListenerCount(), 0);
    state.LoadHtml(html, {}); // off: the scripts are not loaded
    EXPECT_EQ(state.ScriptEventRuntime().ListenerCount(), 0);
}

}
