// Loading a document's scripts into the event runtime: the registrations, removals,
// aborts and start-up dispatches read from sample documents, the element bindings and
// target resolution, the helper-call expansion's depth and chain rules, and hostile
// pages that must end inside the load's budget.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/DocumentLoad.h"
#include "HtmlViewer/Script/EventRuntime.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/RegEx.h"

using namespace HtmlViewer;

namespace {

// Loads small pages into THtmlViewerJavaScriptEventRuntime and compares the listeners, start-up
// dispatches and id map it then holds with expected values. The helpers below turn node ids,
// listeners and results into short texts such as "#go click function e", so many tests are tables
// of script and expected text. The hostile pages run with a stopped clock, which makes their
// outcome depend on work done and not on the machine's speed. Tests that count log messages
// replace a global sink and clear it afterwards. The last two tests read seed pages from disk, one
// of them through the velhtml program.
const char* const LoadTestForm = "<form id=f><input id=a name=a><input id=b name=b><button id=go>Go</button></form>";

std::string LoadTestTargetName(const THtmlViewerJavaScriptEventRuntime& ARuntime, uint64_t ANodeId)
{
    // Window and document are tested first because they are recognised by their node ids and not
    // through the id map.
    if (ANodeId == WindowNodeId)
        return "window";
    if (ANodeId == ARuntime.DocumentNodeId())
        return "document";
    for (const auto& [id, node] : ARuntime.NodeByElementId())
        if (node == ANodeId)
            return "#" + id;
    // An element without an id shows as its number, so a wrong target is still visible in a
    // failure message.
    return std::to_string(ANodeId);
}

// One line per live listener in registry order: target, type, the kind of its
// identity, the event object name, then its flags and signal when set.
std::vector<std::string> LoadTestListeners(const THtmlViewerJavaScriptEventRuntime& ARuntime)
{
    std::vector<std::string> lines;
    for (const auto& listener : ARuntime.Listeners()) {
        // A removed listener can stay in the list with its flag set, as the velhtml test shows, so
        // it has to be filtered out here.
        if (listener.Removed)
            continue;
        // An identity reads like "function:13:1", and the part before the first colon is its kind.
        // The positions are left out so that the rows do not depend on text offsets. A listener
        // without an event object name shows "-".
        std::string line = LoadTestTargetName(ARuntime, listener.TargetNodeId) + " " + listener.EventType + " "
            + listener.CallbackIdentity.substr(0, listener.CallbackIdentity.find(':')) + " "
            + (listener.EventObjectName.empty() ? "-" : listener.EventObjectName);
        // The flags are added in a fixed order, so a listener with once and a signal reads "...
        // once signal" however its options were written.
        if (listener.Capture)
            line += " capture";
        if (listener.Once)
            line += " once";
        if (listener.Passive)
            line += " passive";
        if (!listener.SignalIdentity.empty())
            line += " signal";
        lines.push_back(line);
    }
    return lines;
}

// One line per start-up result: type, target, the current targets of its invocations
// and its validity messages.
std::vector<std::string> LoadTestStartup(const THtmlViewerJavaScriptEventRuntime& ARuntime)
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < ARuntime.StartupDispatchCount(); ++i) {
        THtmlViewerDomEventResult result;
        EXPECT_TRUE(ARuntime.TryGetStartupDispatch(i, result));
        // A dispatch nobody heard gives "ready@#a []". One heard on its target that set a message
        // gives "ready@#a [#a;] 'heard'".
        std::string line = result.EventType + "@" + LoadTestTargetName(ARuntime, result.TargetNodeId) + " [";
        for (const auto& invocation : result.Invocations)
            line += LoadTestTargetName(ARuntime, invocation.CurrentTargetNodeId) + ";";
        line += "]";
        for (const auto& change : result.CustomValidityChanges)
            line += " '" + change.MessageText + "'";
        // Events a script creates and dispatches itself are untrusted, and every start-up result
        // must say so.
        EXPECT_FALSE(result.IsTrusted);
        lines.push_back(line);
    }
    return lines;
}

std::unique_ptr<THtmlViewerJavaScriptEventRuntime> LoadTestPage(const std::string& AScript)
{
    auto runtime = std::make_unique<THtmlViewerJavaScriptEventRuntime>();
    // The script text is inserted as it stands, so a row can close the block and open a second one
    // to test what passes between blocks.
    runtime->LoadHtml(std::string(LoadTestForm) + "<script>" + AScript + "</script>");
    return runtime;
}

using TLines = std::vector<std::string>;

TEST(ScriptDocumentLoad, RegistrationsOfSampleDocuments)
{
    struct TRow {
        const char* Name;
        const char* Script;
        // The expected texts of LoadTestListeners. Order counts, and an empty list claims that no
        // listener is left at all.
        TLines Listeners;
        // The expected texts of LoadTestStartup. An empty list claims that the load dispatched
        // nothing.
        TLines Startup;
    };
    // Where an outcome looks odd, the reason is in the listener rules. An aborted signal both
    // removes the listeners that carry it and refuses later ones, so the top-level abort row ends
    // with neither "input" nor "change". Removal needs the same type, callback and capture flag:
    // the capturing "change" listener survives a removal written without the flag. Start-up
    // dispatches run in text order, so the first "ready" finds no listener and the second finds
    // one.
    const TRow rows[] = {
        {"a function declaration serves a registration written before it",
            "const btn = document.getElementById('go'); btn.addEventListener('click', handler);"
            "function handler(e) { e.preventDefault(); }",
            {"#go click function e"}, {}},
        {"a const arrow defined later does not",
            "const btn = document.getElementById('go'); btn.addEventListener('click', h);"
            "const h = (e) => { e.preventDefault(); };",
            {}, {}},
        {"a const arrow defined earlier does",
            "const h = (e) => { e.preventDefault(); }; const btn = document.getElementById('go');"
            "btn.addEventListener('click', h);",
            {"#go click variable e"}, {}},
        {"an expression-bodied arrow and a function expression",
            "const h = ev => ev.preventDefault(); var g = function named(x, y) { x.stopPropagation(); };"
            "document.addEventListener('submit', h); window.addEventListener('input', g, true);",
            {"document submit variable ev", "window input variable x capture"}, {}},
        {"registrations inside a function body are not recorded, even when it is called",
            "function setup() { document.getElementById('go').addEventListener('click', (e) => {});"
            " document.dispatchEvent(new Event('ready')); } setup();",
            {}, {}},
        {"an abort inside an inline listener acts at load",
            "const c = new AbortController();"
            "document.getElementById('a').addEventListener('input', (e) => { c.abort(); }, { signal: c.signal });"
            "document.getElementById('b').addEventListener('input', (e) => {}, { signal: c.signal });",
            {}, {}},
        {"signals given in the options; an undeclared controller registers nothing",
            "const c = new AbortController(); const b = document.getElementById('b');"
            "b.addEventListener('input', (e) => {}, { signal: c.signal, once: true });"
            "b.addEventListener('change', (e) => {}, { signal: nope.signal });",
            {"#b input inline e once signal"}, {}},
        {"an abort at the top level after the registration removes it",
            "const c = new AbortController(); function h(e) {}"
            "document.addEventListener('input', h, { signal: c.signal }); c.abort();"
            "document.addEventListener('change', h, { signal: c.signal });",
            {}, {}},
        {"remove by identity; an inline callback cannot be removed",
            "function h(e) {} const a = document.getElementById('a');"
            "a.addEventListener('input', h); a.addEventListener('input', (e) => {}); a.removeEventListener('input', h);"
            "a.addEventListener('change', h, true); a.removeEventListener('change', h);",
            {"#a input inline e", "#a change function e capture"}, {}},
        {"handleEvent objects in their four forms",
            "const o1 = { handleEvent(ev) { ev.preventDefault(); } };"
            "const o2 = { handleEvent: function (x) { } };"
            "const o3 = { handleEvent: (y) => { } };"
            "const o4 = { handleEvent: z => z.preventDefault() };"
            "const f = document.getElementById('f'); f.addEventListener('submit', o1);"
            "f.addEventListener('a', o2); f.addEventListener('b', o3); f.addEventListener('c', o4);",
            {"#f submit object ev", "#f a object x", "#f b object y", "#f c object z"}, {}},
        {"start-up dispatches are heard only by earlier registrations",
            "const a = document.getElementById('a'); a.dispatchEvent(new Event('ready'));"
            "a.addEventListener('ready', (e) => { e.target.setCustomValidity('heard'); });"
            "a.dispatchEvent(new Event('ready'));",
            {"#a ready inline e"}, {"ready@#a []", "ready@#a [#a;] 'heard'"}},
        {"a start-up dispatch bubbles only when asked",
            "document.addEventListener('x', () => {}); const a = document.getElementById('a');"
            "a.dispatchEvent(new Event('x')); a.dispatchEvent(new Event('x', { bubbles: true }));",
            {"document x inline event"}, {"x@#a []", "x@#a [document;]"}},
        {"bindings of one block are not seen in the next; getElementById works in any",
            "const btn = document.getElementById('go');</script><script>btn.addEventListener('click', (e) => {});"
            "document.getElementById('go').addEventListener('click', (e) => {});",
            {"#go click inline e"}, {}},
        {"a function declaration of an earlier block serves a later one",
            "function h(e) {}</script><script>document.addEventListener('input', h);",
            {"document input function e"}, {}},
        {"an event type must start with a letter; a type in a variable is not read",
            "document.addEventListener('1x', (e) => {}); const t = 'click'; document.addEventListener(t, (e) => {});"
            "document.addEventListener('my:ev_1-x', (e) => {});",
            {"document my:ev_1-x inline e"}, {}},
        {"window and document are recognised only as written",
            "const w = window; w.addEventListener('load', (e) => {}); const d = document;"
            "d.addEventListener('load', (e) => {}); window.addEventListener('load', (e) => {});",
            {"window load inline e"}, {}},
        {"a registration with an unclosed body or without the call's end is skipped",
            "document.addEventListener('a', (e) => { oops(); ; document.addEventListener('b', (e) => {} + 1);",
            {}, {}},
    };
    for (const TRow& row : rows) {
        // Each row gets a new runtime, so no listener, binding or signal passes from one row to
        // the next.
        const auto runtime = LoadTestPage(row.Script);
        EXPECT_EQ(LoadTestListeners(*runtime), row.Listeners) << row.Name;
        EXPECT_EQ(LoadTestStartup(*runtime), row.Startup) << row.Name;
    }
}

TEST(ScriptDocumentLoad, CustomEventDetailKinds)
{
    struct TRow {
        // The text put in as the second argument of the CustomEvent constructor.
        const char* Options;
        THtmlViewerDomEventDetailKind Kind;
        // The detail as text. An empty string and an undefined detail both give "", so only Kind
        // tells them apart.
        const char* Text;
        bool Bubbles, Cancelable;
    };
    // Numbers keep their spelling, so "-1.5e3" is not turned into "-1500", while TRUE becomes
    // "true". An object literal counts as undefined. Flags not written in the options stay false.
    const TRow rows[] = {
        {"{ detail: 42, bubbles: true }", hdedNumber, "42", true, false},
        {"{ detail: -1.5e3, cancelable: true }", hdedNumber, "-1.5e3", false, true},
        {"{ detail: 'x' }", hdedString, "x", false, false},
        {"{ detail: \"\" }", hdedString, "", false, false},
        {"{ detail: TRUE }", hdedBoolean, "true", false, false},
        {"{ detail: null }", hdedNull, "null", false, false},
        {"{ detail: {a: 1} }", hdedUndefined, "", false, false},
        {"{ bubbles: true }", hdedUndefined, "", true, false},
    };
    for (const TRow& row : rows) {
        const auto runtime = LoadTestPage(
            std::string("document.getElementById('a').dispatchEvent(new CustomEvent('ready', ") + row.Options + "));");
        // The assertion stops the test when there is no dispatch, since the checks below read the
        // result at index 0.
        ASSERT_EQ(runtime->StartupDispatchCount(), 1) << row.Options;
        THtmlViewerDomEventResult result;
        ASSERT_TRUE(runtime->TryGetStartupDispatch(0, result));
        EXPECT_EQ(result.DetailKind, row.Kind) << row.Options;
        EXPECT_EQ(result.DetailText, row.Text) << row.Options;
        EXPECT_EQ(result.Bubbles, row.Bubbles) << row.Options;
        EXPECT_EQ(result.Cancelable, row.Cancelable) << row.Options;
    }
    // A plain Event carries no detail whatever its options say.
    const auto plain = LoadTestPage("document.dispatchEvent(new Event('ready', { detail: 1 }));");
    THtmlViewerDomEventResult result;
    ASSERT_TRUE(plain->TryGetStartupDispatch(0, result));
    EXPECT_EQ(result.DetailKind, hdedUndefined);
}

TEST(ScriptDocumentLoad, TreeMapsAndIdentities)
{
    // Without scripts: an empty registry, but the parent and id maps are full; of two
    // equal ids the first in document order is kept.
    const std::string html = "<div id=X>one</div><p id=' x '>two</p><span id=y></span>";
    // The document owns the nodes that div points into below, so it has to live as long as they
    // are compared.
    auto document = ParseHtmlDocument(html);
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadDocument(html, document->Root());
    EXPECT_EQ(runtime.ListenerCount(), 0);
    THtmlNode* div = nullptr;
    // Looks for the exact text "X", which the paragraph's " x " does not equal, to get the node
    // the id map should have kept. The callback returns true until that node is found.
    WalkPreOrder(document->Root(), [&](THtmlNode* ANode) {
        if (ANode->IsElement() && ANode->Attr("id") == "X")
            div = ANode;
        return div == nullptr;
    });
    ASSERT_NE(div, nullptr);
    uint64_t node = 0;
    // The lookup ignores case: "x" finds the id written "X". The paragraph's id equals it once its
    // blanks are trimmed, but it comes second and loses.
    ASSERT_TRUE(runtime.TryFindElementNodeId("x", node));
    EXPECT_EQ(node, div->NodeId);
    // This overwrites node with the span's id, which the dispatch below uses.
    EXPECT_TRUE(runtime.TryFindElementNodeId("Y", node));
    THtmlViewerDomEventResult result;
    // A dispatch to a known node is accepted even when no listener is registered.
    EXPECT_TRUE(runtime.DispatchEvent("click", node, true, false, result));
    // A blank text loads nothing at all.
    runtime.LoadDocument("  \n", document->Root());
    // The tree is the one that filled the maps before, so the failed lookup shows that a load with
    // blank text also leaves nothing of the previous load behind.
    EXPECT_FALSE(runtime.TryFindElementNodeId("x", node));

    // Identities carry the block's and the statement's positions.
    const std::string page = "<p id=a></p><script>function h(e) {}\ndocument.addEventListener('x', h);"
                             "document.addEventListener('y', (e) => {});</script>";
    runtime.LoadHtml(page);
    ASSERT_EQ(runtime.ListenerCount(), 2);
    // Positions count from 1, hence the added ones. The script tag starts at index 12 of the page,
    // so block is 13. The same value serves as a starting point for finding the end of the tag,
    // where the block's text begins.
    const size_t block = page.find("<script") + 1;
    const std::string text = page.substr(page.find('>', block) + 1);
    // A named callback is identified by its declaration and not by the registration. The
    // declaration opens the block's text, so the identity is "function:13:1".
    EXPECT_EQ(runtime.Listeners()[0].CallbackIdentity,
        "function:" + std::to_string(block) + ":" + std::to_string(text.find("function") + 1));
    // An inline callback is identified by the statement that registers it. That statement starts
    // at index 51 of the block's text, which gives "inline:13:52".
    EXPECT_EQ(runtime.Listeners()[1].CallbackIdentity,
        "inline:" + std::to_string(block) + ":" + std::to_string(text.find("document.addEventListener('y'") + 1));
    // Sequence numbers start at 0 and follow the order of registration.
    EXPECT_EQ(runtime.Listeners()[0].Sequence, 0);
    EXPECT_EQ(runtime.Listeners()[1].Sequence, 1);
}

// ---- element bindings and target resolution -------------------------------------------

// The target a "click" registration on the variable v ends on, after the binding text.
std::string BindingTestTarget(const std::string& AHtml, const std::string& ABindings, const std::string& AVariable = "v")
{
    THtmlViewerJavaScriptEventRuntime runtime;
    // The registration comes after all bindings on a line of its own, so its target shows what the
    // bindings left for the variable.
    runtime.LoadHtml(AHtml + "<script>" + ABindings + "\n" + AVariable + ".addEventListener('click', (e) => {});</script>");
    const TLines lines = LoadTestListeners(runtime);
    // A registration whose target cannot be resolved is not recorded, so an empty registry means
    // the variable led to no element.
    if (lines.empty())
        return "none";
    return lines[0].substr(0, lines[0].find(' '));
}

TEST(ScriptDocumentLoad, ElementBindingPasses)
{
    // The bare text between a and b matters. It makes b the childNodes entry 2, while children
    // skips it and has i at index 2.
    const std::string html = "<div id=p><a id=a class=x></a>text<b id=b class=x></b><i id=i></i></div>"
                             "<span id=s class=y></span>";
    struct TRow {
        const char* Bindings;
        const char* Target;
    };
    // An id given to a created element binds the variable to the page's element of that id. An
    // assignment of an id that is not in the page, such as 'gone', leaves the earlier binding to
    // #a in place. The order of the passes decides and not the order in the text: setAttribute
    // wins over getElementById even when it is written first.
    const TRow rows[] = {
        {"const v = document.getElementById('b');", "#b"},
        {"let v = document.querySelector('.x');", "#a"},
        {"var v = document.querySelector('');", "none"},
        {"v.id = 's';", "#s"},
        {"v.setAttribute('id', \"i\");", "#i"},
        {"const v = document.createElement('div'); v.id = 'b';", "#b"},
        {"const v = document.createElement('div'); v.setAttribute('id', 'i');", "#i"},
        {"const v = document.createElement('div'); v.id = '';", "none"},
        {"const v = document.getElementById('');", "none"},
        {"const v = document.getElementById('missing');", "none"},
        // A later pass replaces an earlier binding when it finds an element.
        {"const v = document.getElementById('a'); v.id = 'b';", "#b"},
        {"const v = document.getElementById('a'); v.id = 'gone';", "#a"},
        {"v.setAttribute('id', 's'); const v = document.getElementById('a');", "#s"},
        // Derived sweeps, in either text order.
        {"const q = document.querySelector('.x'); const r = q; const v = r.parentElement;", "#p"},
        {"const v = r.parentElement; const r = q; const q = document.querySelector('.x');", "#p"},
        {"const q = document.getElementById('a'); const v = q.nextElementSibling;", "#b"},
        {"const q = document.getElementById('a'); const v = q.previousSibling;", "none"},
        {"const q = document.getElementById('p'); const v = q.children[2];", "#i"},
        {"const q = document.getElementById('p'); const v = q.childNodes.item(2);", "#b"},
        {"const q = document.getElementById('b'); const v = q.closest('div');", "#p"},
        {"const q = document.getElementById('p'); const v = q.querySelector('.x');", "#a"},
        // A derived binding never replaces one.
        {"const v = document.getElementById('s'); const q = document.getElementById('a'); const v = q;", "#s"},
        // window and document only as written.
        {"const v = window;", "none"},
        {"const v = document;", "none"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(BindingTestTarget(html, row.Bindings), row.Target) << row.Bindings;
}

TEST(ScriptDocumentLoad, DerivedSweepsStopAfterEight)
{
    // Nested elements t0 > t1 > ... > t10, bound from the last navigation to the first:
    // each sweep binds one more name, and target resolution does not follow navigation.
    std::string html;
    // The divs are left open on purpose, so each one becomes the first child of the one before.
    for (int i = 0; i <= 10; ++i)
        html += "<div id=t" + std::to_string(i) + ">";
    std::string bindings;
    // Writes a10 first and a1 last. A sweep goes through the text in order, so the first one finds
    // only a0 bound and adds a1, the second adds a2, and so on.
    for (int i = 10; i >= 1; --i)
        bindings += "const a" + std::to_string(i) + " = a" + std::to_string(i - 1) + ".firstElementChild;";
    bindings += "const a0 = document.getElementById('t0');";
    EXPECT_EQ(BindingTestTarget(html, bindings, "a1"), "#t1");
    EXPECT_EQ(BindingTestTarget(html, bindings, "a8"), "#t8");
    // The eighth sweep binds a8. A ninth would be needed for a9, although the element t9 exists.
    EXPECT_EQ(BindingTestTarget(html, bindings, "a9"), "none");
    // Written in order, one sweep binds them all.
    std::string forward = "const a0 = document.getElementById('t0');";
    // Here the source of each name is bound just before the name itself is read, so the limit on
    // sweeps does not matter.
    for (int i = 1; i <= 10; ++i)
        forward += "const a" + std::to_string(i) + " = a" + std::to_string(i - 1) + ".firstElementChild;";
    EXPECT_EQ(BindingTestTarget(html, forward, "a10"), "#t10");
}

TEST(ScriptDocumentLoad, TargetResolutionFollowsAtMostNineNames)
{
    // The id is set without a closing ";", which no binding pass reads, so only target
    // resolution finds it: through the aliases, nine names in all.
    const std::string html = "<p id=t></p>";
    // The line break stands where the semicolon is missing. With a0 unbound, the sweeps have no
    // element to copy along the aliases either.
    std::string bindings = "a0.setAttribute('id', 't')\n";
    for (int i = 1; i <= 9; ++i)
        bindings += "var a" + std::to_string(i) + " = a" + std::to_string(i - 1) + ";";
    EXPECT_EQ(BindingTestTarget(html, bindings, "a0"), "#t");
    // From a8 down to a0 there are nine names, which is just allowed. Starting at a9 makes ten, so
    // the search ends before it reaches the id.
    EXPECT_EQ(BindingTestTarget(html, bindings, "a8"), "#t");
    EXPECT_EQ(BindingTestTarget(html, bindings, "a9"), "none");
    // Resolution memoises per block: asking the same names again answers the same.
    std::string twice = bindings;
    // Asks for a name that resolves and one that does not by turns, so both a found and a failed
    // answer are asked for again.
    for (int i = 0; i < 3; ++i)
        twice += "a8.addEventListener('e" + std::to_string(i) + "', (e) => {}); a9.addEventListener('f"
            + std::to_string(i) + "', (e) => {});";
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadHtml(html + "<script>" + twice + "</script>");
    // The "f" registrations on a9 are missing each time, so a kept failure must not turn into a
    // target later.
    EXPECT_EQ(LoadTestListeners(runtime), (TLines {"#t e0 inline e", "#t e1 inline e", "#t e2 inline e"}));
}

TEST(ScriptDocumentLoad, ChildIndexesBelow256)
{
    std::string html = "<div id=p>";
    // No text stands between the elements, so children and childNodes have the same indexes here.
    for (int i = 0; i < 300; ++i)
        html += "<i id=c" + std::to_string(i) + "></i>";
    html += "</div>";
    const std::string from = "const q = document.getElementById('p');";
    EXPECT_EQ(BindingTestTarget(html, from + "const v = q.children[255];"), "#c255");
    // The element c256 exists, so "none" comes from the limit on the index and not from a missing
    // child.
    EXPECT_EQ(BindingTestTarget(html, from + "const v = q.childNodes[256];"), "none");
    // Element c299 exists as well. The leading zero must not help an index past the limit.
    EXPECT_EQ(BindingTestTarget(html, from + "const v = q.children[0299];"), "none");
}

// ---- helper-call expansion -----------------------------------------------------------

// A lowering for tests: a call "name(arg);" is a site; instantiating gives the
// helper's body with its parameter replaced by the argument; a body "return X;"
// reduces to X.
TScriptHelperLowering ExpansionTestLowering()
{
    TScriptHelperLowering lowering;
    // Goes from one opening bracket to the next and reads the name backwards from it. In
    // "check(e);" the bracket is at 5, the name starts at 0 and the closing bracket is at 7, so
    // the site covers 9 characters, semicolon included.
    lowering.CollectHelperCallSites = [](std::string_view ABody, std::string_view, const TSimpleEventCallbackTable&) {
        std::vector<TSimpleEventHelperCallSite> sites;
        for (size_t at = 0; (at = ABody.find('(', at)) != std::string_view::npos; ++at) {
            size_t start = at;
            // Only letters count as part of a name, so a helper called "h1" would not be found.
            // The cast is needed because isalpha is undefined for negative char values.
            while (start > 0 && std::isalpha(static_cast<unsigned char>(ABody[start - 1])))
                --start;
            const size_t close = ABody.find(')', at);
            // Skips brackets without a name, without an end, or without a semicolon right behind.
            // The length test must come before the character is read. In "f(g(e));" neither call
            // is taken, because the first closing bracket is followed by another one.
            if (start == at || close == std::string_view::npos || close + 1 >= ABody.size() || ABody[close + 1] != ';')
                continue;
            TSimpleEventHelperCallSite site;
            site.HelperName = std::string(ABody.substr(start, at - start));
            site.EventArgument = std::string(ABody.substr(at + 1, close - at - 1));
            site.StartPosition = start;
            site.Length = close + 2 - start;
            // A method call such as "ev.preventDefault();" is collected too, under the name after
            // the dot. It stays as written because the callback table has no helper of that name.
            sites.push_back(site);
        }
        return sites;
    };
    lowering.InstantiateHelper = [](const TSimpleEventCallbackDefinition& ADefinition, std::string_view AArgument,
                                     std::string_view, std::string_view, int32_t, THelperExpansionState&,
                                     std::string& AText) {
        // With the parameter "ev" and the argument "e", the body "ev.preventDefault();" becomes
        // "e.preventDefault();".
        AText = ReplaceIdentifier(ADefinition.BodyText, ADefinition.EventObjectName, AArgument);
        return true;
    };
    lowering.ReduceHelperBody = [](std::string_view ACandidate, std::string_view, THelperExpansionState&,
                                   std::string& AExpression) {
        const size_t first = ACandidate.find_first_not_of(' ');
        // When the body holds nothing but blanks, the position is replaced by the text's length.
        // This gives an empty view, where npos would make substr throw.
        const std::string_view text = ACandidate.substr(first == std::string_view::npos ? ACandidate.size() : first);
        // Returning false marks a body that is more than one returned expression. The rows below
        // show such a helper used for its statements instead.
        if (text.substr(0, 7) != "return " || text.find(';') == std::string_view::npos)
            return false;
        // The text starts behind the seven characters of "return " and ends before the first
        // semicolon, so "return ev.detail;" gives "ev.detail".
        AExpression = std::string(text.substr(7, text.find(';') - 7));
        return true;
    };
    return lowering;
}

TEST(ScriptDocumentLoad, HelperCallExpansion)
{
    struct TRow {
        const char* Script;
        const char* Body;
    };
    // The blanks in the expected bodies count. The first row has two on each side: one from the
    // listener's own body around the call and one from the helper's body. The call's semicolon is
    // part of the site and goes with it, which is why "valid(e);" leaves " (e.detail) " without
    // one.
    const TRow rows[] = {
        // A helper used for its statements.
        {"function check(ev) { ev.preventDefault(); } document.addEventListener('x', (e) => { check(e); });",
            "  e.preventDefault();  "},
        // A helper with a return that is no single expression.
        {"function check(ev) { if (a) { return; } ev.preventDefault(); }"
         "document.addEventListener('x', (e) => { check(e); });",
            " const __zov_invalid_helper_return; "},
        // An expression-bodied helper is reduced and bracketed.
        {"const valid = (ev) => ev.detail; document.addEventListener('x', (e) => { valid(e); });", " (e.detail) "},
        // A helper that calls itself is expanded once.
        {"function again(ev) { again(ev); } document.addEventListener('x', (e) => { again(e); });", "  again(e);  "},
        // Not directly callable, or not defined: left as written.
        {"const o = { handleEvent(ev) { ev.x(); } }; document.addEventListener('x', (e) => { o(e); nope(e); });",
            " o(e); nope(e); "},
    };
    for (const TRow& row : rows) {
        THtmlViewerJavaScriptEventRuntime runtime;
        // The lowering has to be set before the load, because listener bodies are expanded while
        // the page is loaded.
        runtime.SetHelperLowering(ExpansionTestLowering());
        runtime.LoadHtml(std::string("<script>") + row.Script + "</script>");
        ASSERT_EQ(runtime.ListenerCount(), 1) << row.Script;
        EXPECT_EQ(runtime.Listeners()[0].BodyText, row.Body) << row.Script;
    }
    // With empty lowering steps every body stays as written.
    THtmlViewerJavaScriptEventRuntime plain;
    plain.SetHelperLowering({});
    plain.LoadHtml(std::string("<script>") + rows[0].Script + "</script>");
    EXPECT_EQ(plain.Listeners()[0].BodyText, " check(e); ");

    // The depth rule: a chain of distinct helpers stops expanding at depth 8.
    TSimpleEventCallbackTable table;
    // Builds the helpers ha to hl, each calling the next, with hl calling done. The names are made
    // of letters because the test lowering reads nothing else.
    for (int i = 0; i < 12; ++i) {
        TSimpleEventCallbackDefinition& definition = table["h" + std::string(1, char('a' + i))];
        definition.BodyText = i == 11 ? "done(ev);" : "h" + std::string(1, char('a' + i + 1)) + "(ev);";
        // The flag is needed for expansion: a handleEvent object, which cannot be called directly,
        // stays as written in the rows above.
        definition.DirectlyCallable = true;
        definition.EventObjectName = "ev";
        definition.Identity = "function:1:" + std::to_string(i + 1);
    }
    // Expansion begins with ha at depth 0 and reaches hh at depth 7. The call to hi would be depth
    // 8 and stays, with the argument already passed down as "e".
    EXPECT_EQ(ExpandHelperCalls("ha(e);", "e", "|inline:1:0|", 0, table, ExpansionTestLowering()), "hi(e);");
    // A call that already stands at depth 8 is not expanded even once.
    EXPECT_EQ(ExpandHelperCalls("ha(e);", "e", "|inline:1:0|", 8, table, ExpansionTestLowering()), "ha(e);");
    // The chain text already holds ha's identity, so the call counts as recursion and is left
    // alone at any depth.
    EXPECT_EQ(ExpandHelperCalls("ha(e);", "e", "|function:1:1|", 0, table, ExpansionTestLowering()), "ha(e);");
}

// ---- hostile pages ---------------------------------------------------------------------
// The clock stands still, so these pages end by their work alone: a page that needed
// more than the load's step budget would keep no listener at all. Whether the budget
// fits the deadline is the load benchmark's business.

void HostileTestStillClock(THtmlViewerJavaScriptEventRuntime& ARuntime)
{
    ARuntime.SetClock([] { return int64_t(0); });
}

TEST(ScriptDocumentLoad, TenThousandRegistrationsKeepTheListenerCap)
{
    std::string script = "function h(e) {}";
    // Every type is different, so none of the registrations is refused as a duplicate and the cap
    // alone limits the count.
    for (int i = 0; i < 10000; ++i)
        script += "document.addEventListener('t" + std::to_string(i) + "', h);";
    THtmlViewerJavaScriptEventRuntime runtime;
    HostileTestStillClock(runtime);
    runtime.LoadHtml("<p id=a></p><script>" + script + "</script>");
    // The load ended inside its budget with the cap.
    EXPECT_EQ(runtime.ListenerCount(), TScriptListenerRegistry::MaxLiveListeners);
    // Duplicates are refused at load as well.
    runtime.LoadHtml("<script>function h(e) {} document.addEventListener('x', h); document.addEventListener('X', h);"
                     "document.addEventListener('x', h, true);</script>");
    // The second registration counts as a duplicate of the first because types are compared
    // without case. The third differs in its capture flag and is kept. The listeners of the load
    // before are gone, or the cap would leave no room.
    EXPECT_EQ(runtime.ListenerCount(), 2);
}

TEST(ScriptDocumentLoad, AThousandTargetsThroughNineAliasNames)
{
    // As in the test of nine names, the missing semicolon leaves the id to target resolution, so
    // each of the registrations below has to go through the aliases.
    std::string script = "a0.setAttribute('id', 't')\n";
    for (int i = 1; i <= 8; ++i)
        script += "var a" + std::to_string(i) + " = a" + std::to_string(i - 1) + ";";
    for (int i = 0; i < 1000; ++i)
        script += "a" + std::to_string(i % 9) + ".addEventListener('e" + std::to_string(i) + "', (e) => {});";
    THtmlViewerJavaScriptEventRuntime runtime;
    HostileTestStillClock(runtime);
    runtime.LoadHtml("<p id=t></p><script>" + script + "</script>");
    EXPECT_EQ(runtime.ListenerCount(), 1000);
}

TEST(ScriptDocumentLoad, AHundredThousandDeepTreeLoads)
{
    // Built directly: the parser's nesting cap would stop far earlier.
    THtmlNode root(hnDocument);
    // No parser numbers these nodes, so the test does it: the root is 1 and the divs are 2 to
    // 100001.
    root.NodeId = 1;
    THtmlNode* parent = &root;
    for (int i = 0; i < 100000; ++i) {
        auto node = THtmlNode::Create(hnElement);
        node->TagName = "div";
        node->NodeId = static_cast<uint64_t>(i + 2);
        // Only the innermost div has an id, which puts the dispatch target at the greatest depth.
        if (i == 99999)
            node->Attributes.Add("id", "deep");
        // The new child becomes the next parent. Ownership goes to the tree, so root, a local
        // variable, owns the whole chain.
        parent = parent->AppendChild(std::move(node));
    }
    THtmlViewerJavaScriptEventRuntime runtime;
    HostileTestStillClock(runtime);
    // The text holds nothing but the script. The element with the id "deep" is found in the tree
    // passed beside it.
    runtime.LoadDocument("<script>const d = document.getElementById('deep');"
                         "d.addEventListener('click', (e) => { e.preventDefault(); });"
                         "document.addEventListener('click', (e) => {}, true);</script>",
        &root);
    ASSERT_EQ(runtime.ListenerCount(), 2);
    uint64_t deep = 0;
    ASSERT_TRUE(runtime.TryFindElementNodeId("deep", deep));
    THtmlViewerDomEventResult result;
    ASSERT_TRUE(runtime.DispatchEvent("click", deep, true, true, result));
    // The path keeps the 256 innermost ids, so the document's capture listener is cut off.
    ASSERT_EQ(result.Invocations.size(), 1u);
    // The one invocation left is the target's own listener, since that is the one that calls
    // preventDefault.
    EXPECT_TRUE(result.DefaultPrevented);
}

TEST(ScriptDocumentLoad, UnclosedCallbackBodiesEndInsideTheBudget)
{
    std::string script;
    // Each function opens a brace that nothing closes, so a search for its end can run to the end
    // of the script, 5000 times over.
    for (int i = 0; i < 5000; ++i)
        script += "function f" + std::to_string(i) + "(e) { document.addEventListener('x', f" + std::to_string(i)
            + ");\n";
    script += "document.addEventListener('y', (e) => {});";
    THtmlViewerJavaScriptEventRuntime runtime;
    HostileTestStillClock(runtime);
    runtime.LoadHtml("<script>" + script + "</script>");
    // No body closes, so every registration is a top-level one.
    EXPECT_EQ(runtime.ListenerCount(), 1);
}

TEST(ScriptDocumentLoad, ALoadPastItsDeadlineKeepsNoScripts)
{
    // The counter is static so that the log lambda can use it without a capture. It is set to 0
    // separately because a static is initialised once, and the test may run again in the same
    // process.
    static int traced = 0;
    traced = 0;
    ComponentLogSink = [](const std::string&, const std::string& AText) {
        // Other messages may reach the sink, so the text is checked before it is counted.
        if (AText.find("Script load stopped") != std::string::npos)
            ++traced;
    };
    ComponentLogEnabledPredicate = [] { return true; };
    const std::string page = "<form id=f><input id=a></form><script>"
                             "document.addEventListener('x', (e) => {});"
                             "document.getElementById('a').addEventListener('ready', (e) => {});"
                             "document.getElementById('a').dispatchEvent(new Event('ready'));"
                             "</script>";
    THtmlViewerJavaScriptEventRuntime runtime;
    int64_t now = 0;
    // Each reading of the clock moves it on by 30 ms: the load passes its deadline.
    runtime.SetClock([&] { return now += 30; });
    runtime.LoadHtml(page);
    // Both hooks are global and would affect later tests. Clearing them here also keeps the second
    // load below out of the count.
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
    EXPECT_EQ(traced, 1);
    // The stopped load gives up its scripts as a whole. Neither the listeners nor the start-up
    // dispatch remain, so a page is not left half working.
    EXPECT_EQ(runtime.ListenerCount(), 0);
    EXPECT_EQ(runtime.StartupDispatchCount(), 0);
    uint64_t node = 0;
    // The tree maps do survive the stop: the id still resolves, and a dispatch to the element is
    // accepted although nothing listens.
    EXPECT_TRUE(runtime.TryFindElementNodeId("a", node));
    THtmlViewerDomEventResult result;
    EXPECT_TRUE(runtime.DispatchEvent("x", node, true, false, result));
    // With the clock standing still the same page loads.
    runtime.SetClock([] { return int64_t(0); });
    runtime.LoadHtml(page);
    EXPECT_EQ(runtime.ListenerCount(), 2);
    EXPECT_EQ(runtime.StartupDispatchCount(), 1);
}

// A block the regular expressions cannot read within their match limit counts as a block
// they find nothing in: the load goes on with the other blocks and does not stop.
TEST(ScriptDocumentLoad, ARegexLimitHitCountsAsNoMatch)
{
    // Static for the same reason as in the deadline test, but here the count has to stay at 0.
    static int traced = 0;
    traced = 0;
    ComponentLogSink = [](const std::string&, const std::string& AText) {
        if (AText.find("Script load stopped") != std::string::npos)
            ++traced;
    };
    ComponentLogEnabledPredicate = [] { return true; };
    const std::string first = "<script>document.getElementById('a').addEventListener('input', (e) => {});</script>";
    const std::string last = "<script>document.getElementById('b').addEventListener('change', (e) => {});</script>";
    struct TLimitCase {
        // The number of filler characters in the comment that opens the middle block.
        size_t Padding;
        // Whether the block pattern is expected to give up at that size.
        bool LimitHit;
    };
    for (const TLimitCase& limitCase : { TLimitCase { 1000, false }, TLimitCase { 1100000, true } }) {
        // The line break ends the comment, so the registration behind it is live code and must be
        // found when the pattern can read the block.
        const std::string middle = "<script>// " + std::string(limitCase.Padding, 'x')
            + "\ndocument.getElementById('a').addEventListener('change', (e) => {});</script>";
        const std::string page = std::string(LoadTestForm) + first + middle + last;
        // The lazy body of the block pattern runs into the engine's limit on the padded block.
        TRegEx blocks("(?is)<script\\b[^>]*>(.*?)</script>", 0);
        // Confirms the premise on the page itself before the runtime is tested. With the short
        // filler all three blocks are found. With 1100000 characters the matches end after the
        // first block, so the third is not reported either.
        const size_t found = blocks.Matches(page).size();
        ASSERT_EQ(found, limitCase.LimitHit ? 1u : 3u) << limitCase.Padding;
        THtmlViewerJavaScriptEventRuntime runtime;
        HostileTestStillClock(runtime);
        runtime.LoadHtml(page);
        std::vector<std::string> registered;
        for (const auto& listener : runtime.Listeners())
            registered.push_back(LoadTestTargetName(runtime, listener.TargetNodeId) + " " + listener.EventType);
        // Follows from the matches above: when the limit is hit, the one block found gives "#a
        // input" and the other two registrations are missing.
        const std::vector<std::string> expected = limitCase.LimitHit
            ? std::vector<std::string> { "#a input" }
            : std::vector<std::string> { "#a input", "#a change", "#b change" };
        EXPECT_EQ(registered, expected) << limitCase.Padding;
    }
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
    // A stop would have been logged, so 0 shows that the limit ended the matching and not the
    // load.
    EXPECT_EQ(traced, 0);
}

// The fuzz target's seeds, the sample pages: each loads inside the budget, and every
// dispatch the target makes to an element with an id is accepted.
TEST(ScriptDocumentLoad, FuzzSeedsLoadAndDispatch)
{
    const std::filesystem::path folder = std::filesystem::path(VELMORA_SOURCE_DIR) / "fuzz/corpus/ScriptLoad";
    int seeds = 0;
    // The order of directory entries is unspecified, so each file is checked on its own with a new
    // runtime.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra brackets around the first iterator keep this from being read as a function
        // declaration.
        const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        THtmlViewerJavaScriptEventRuntime runtime;
        HostileTestStillClock(runtime);
        runtime.LoadHtml(html);
        EXPECT_GT(runtime.ListenerCount(), 0) << entry.path();
        for (const auto& [id, node] : runtime.NodeByElementId())
            for (const char* type : {"input", "change", "submit", "invalid"}) {
                // A new result for each dispatch keeps invocations and flags of the one before out
                // of the check.
                THtmlViewerDomEventResult result;
                EXPECT_TRUE(runtime.DispatchEvent(type, node, true, true, result)) << entry.path() << " " << id;
                // As with dispatchEvent in the DOM, the return value is false exactly when a
                // listener prevented the default action.
                EXPECT_EQ(result.DispatchReturnValue, !result.DefaultPrevented);
            }
        ++seeds;
    }
    // Without this, an empty folder would let the loop pass with nothing tested.
    EXPECT_GE(seeds, 4);
}

// velhtml load prints the registry, the start-up results and the dispatches after load.
TEST(ScriptDocumentLoad, VelhtmlLoadPrintsTheRegistry)
{
    const std::string seed = std::string(VELMORA_SOURCE_DIR) + "/fuzz/corpus/ScriptLoad/signals-and-startup.html";
    // The paths and the dispatch text are single-quoted so that the shell passes them on as they
    // are. Error output is dropped, which leaves the JSON alone on the pipe.
    const std::string command = "'" + std::string(VELMORA_BIN_DIR) + "/velhtml' load --dispatch 'submit@f:cancelable:bubbles' '"
        + seed + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0 and appends by count, so the buffer needs no terminator and the
    // output may have any length.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // Closing waits for the program and gives its status, which is 0 after a normal exit with code
    // 0. It comes after the reading, since closing first could cut the output short.
    ASSERT_EQ(::pclose(pipe), 0);
    // Text that is not valid JSON makes parse throw, which fails the test.
    const nlohmann::json state = nlohmann::json::parse(output);
    // Registry order is source order: the ready listener (once, signal), the input
    // listener, the document's capturing passive listener and the handleEvent object.
    ASSERT_EQ(state["listeners"].size(), 4u);
    // Removed listeners are printed as well, so this entry can be examined although it no longer
    // hears anything.
    const nlohmann::json& ready = state["listeners"][0];
    EXPECT_EQ(ready["target"], "#i");
    EXPECT_EQ(ready["type"], "ready");
    EXPECT_EQ(ready["event"], "e");
    EXPECT_TRUE(ready["once"].get<bool>());
    // The prefix alone is compared, here and for the object identity below, so that the test does
    // not depend on what follows it.
    EXPECT_EQ(ready["signal"].get<std::string>().substr(0, 7), "signal:");
    EXPECT_EQ(ready["sequence"], 0);
    // The abort written in the input listener acts at load: the ready listener is gone
    // before the second start-up dispatch.
    EXPECT_TRUE(ready["removed"].get<bool>());
    EXPECT_TRUE(state["listeners"][2]["capture"].get<bool>());
    EXPECT_TRUE(state["listeners"][2]["passive"].get<bool>());
    EXPECT_EQ(state["listeners"][3]["identity"].get<std::string>().substr(0, 7), "object:");
    ASSERT_EQ(state["startup"].size(), 2u);
    // The first dispatch reaches no listener, so its list of invocations is present but empty.
    EXPECT_TRUE(state["startup"][0]["invocations"].empty());
    const nlohmann::json& second = state["startup"][1];
    EXPECT_EQ(second["detailKind"], "string");
    EXPECT_EQ(second["detailText"], "x");
    EXPECT_FALSE(second["isTrusted"].get<bool>());
    // With the ready listener removed, the document's capturing listener is the one left to hear
    // the second dispatch, and it hears it on the way down to the target.
    ASSERT_EQ(second["invocations"].size(), 1u);
    EXPECT_EQ(second["invocations"][0]["currentTarget"], "document");
    EXPECT_EQ(second["invocations"][0]["phase"], "capturing");
    EXPECT_TRUE(second["validity"].empty());
    // One entry for the single dispatch option given on the command line.
    ASSERT_EQ(state["dispatches"].size(), 1u);
    EXPECT_TRUE(state["dispatches"][0]["defaultPrevented"].get<bool>());
    // The submit event was sent as cancelable and a listener prevented it, so the dispatch returns
    // false.
    EXPECT_FALSE(state["dispatches"][0]["dispatchReturnValue"].get<bool>());
}

}
