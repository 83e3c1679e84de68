// The dispatch order of loaded pages against headless Chromium. A harness placed first
// in <head> wraps addEventListener so that every listener call is logged (phase and
// current target); a probe at the end of the body dispatches the listed events and
// writes, per event, the log, defaultPrevented, dispatchEvent's result and the
// validationMessage of every input with an id. Our side loads the same page without the
// harness and dispatches the same events. Rows the harness lists as divergences (code
// that our load reads but a browser does not run, or runs and we do not) must differ.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChromiumProbe.h"
#include "HtmlViewer/Script/EventRuntime.h"

using namespace HtmlViewer;

namespace {

// The WeakMap gives each listener one wrapper however often it is registered, so the browser still
// drops duplicates and removal still finds its target. In the "remove by identity" row, h is added
// twice for x and removed once; with a fresh wrapper per call, a registration would survive and x
// would log a call. Null listeners pass through unwrapped. The wrapper reads window.__velLog when
// it is called, not when it is made, because the probe swaps in a new array for each event.
const char* const LoadPeerHarness = R"js(<script>
window.__velLog = [];
(function () {
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  const wrappers = new WeakMap();
  const name = (t) => t === window ? 'window' : t === document ? 'document' : '#' + t.id;
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    if (!listener) return add.call(this, type, listener, options);
    let wrapper = wrappers.get(listener);
    if (!wrapper) {
      wrapper = function (ev) {
        window.__velLog.push(name(ev.currentTarget) + ':' + ev.eventPhase);
        return typeof listener === 'function' ? listener.call(this, ev) : listener.handleEvent(ev);
      };
      wrappers.set(listener, wrapper);
    }
    return add.call(this, type, wrapper, options);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    return remove.call(this, type, wrappers.get(listener) || listener, options);
  };
})();
</script>)js";

// One dispatch, performed the same way on both sides: the probe passes these values to new Event
// and dispatchEvent, and LoadPeerOurs passes them to DispatchEvent.
struct TLoadPeerEvent {
    const char* Type;
    const char* Target; // an element id, "window" or "document"
    bool Bubbles;
    bool Cancelable;
};

// The struct holds bare pointers and owns no text, so whatever Body, Script and the others point
// at must outlive the row. String literals do, and DeepLoadPeerBody returns a static string for
// the same reason.
struct TLoadPeerCase {
    const char* Name;
    const char* Body;
    const char* Script;
    // Dispatched in order against a single load of the page, so state carries from one event to
    // the next. The "once" row relies on this: its first x is prevented by h, and its second finds
    // no listener left.
    std::vector<TLoadPeerEvent> Events;
    // Empty when our load must agree with the browser; otherwise why it does not.
    const char* Divergence = "";
};

// Both inputs sit inside the form, so an event on i passes through f on its way down and up. The
// ids i and j are also the keys of the validity map in LoadPeerOurs, so a body for a new row needs
// inputs with exactly these ids.
const char* const LoadPeerForm = "<form id=f><input id=i name=i><input id=j name=j></form>";

const std::string& DeepLoadPeerBody()
{
    // Static because LoadPeerCases stores c_str() of this string in a row that is used after that
    // function has returned. A local string would leave Body dangling.
    static const std::string body = [] {
        // The 300 nested spans alone put more than 256 ancestors between i and the window. The
        // browser still logs "#i:2" and then "window:3" for this row, which is what makes the cut
        // path visible.
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "<span>";
        text += "<input id=i><input id=j>";
        for (int i = 0; i < 300; ++i)
            text += "</span>";
        return text;
    }();
    return body;
}

std::vector<TLoadPeerCase> LoadPeerCases()
{
    // Worked example for the first row: a bubbling input event on i gives window:1, document:1,
    // #f:1, #i:2, #i:2, #f:3, document:3, window:3. Without bubbling the log stops after the
    // second #i:2. Both listeners on i log the same text, so this row shows that two ran there but
    // not which came first.
    return {
        {"capture, target and bubble order", LoadPeerForm,
            "window.addEventListener('input', (e) => {}, true);"
            "document.addEventListener('input', (e) => {}, { capture: true });"
            "const f = document.getElementById('f'); f.addEventListener('input', (e) => {}, true);"
            "const i = document.getElementById('i'); i.addEventListener('input', (e) => {});"
            "i.addEventListener('input', (e) => {}, true);"
            "f.addEventListener('input', (e) => {}); document.addEventListener('input', (e) => {});"
            "window.addEventListener('input', (e) => {});",
            {{"input", "i", true, false}, {"input", "i", false, false}, {"input", "f", true, false}}},
        {"stopPropagation and stopImmediatePropagation", LoadPeerForm,
            "const f = document.getElementById('f');"
            "f.addEventListener('a', (e) => { e.stopPropagation(); }, true);"
            "f.addEventListener('a', (e) => {}, true);"
            "document.getElementById('i').addEventListener('a', (e) => {});"
            "f.addEventListener('b', (e) => { e.stopImmediatePropagation(); }, true);"
            "f.addEventListener('b', (e) => {}, true);",
            {{"a", "i", true, false}, {"b", "i", true, false}}},
        {"stopPropagation in a capturing listener at the target", LoadPeerForm,
            "document.getElementById('i').addEventListener('c', (e) => { e.stopPropagation(); }, true);"
            "document.getElementById('i').addEventListener('c', (e) => {});"
            "document.getElementById('f').addEventListener('c', (e) => {});",
            {{"c", "i", true, false}},
            "the target's non-capturing listeners still run after a capturing one there stopped propagation; "
            "the browser runs no further listener"},
        {"preventDefault, cancelable and passive", LoadPeerForm,
            "const i = document.getElementById('i');"
            "i.addEventListener('x', (e) => { e.preventDefault(); });"
            "i.addEventListener('y', (e) => { e.preventDefault(); }, { passive: true });"
            "i.addEventListener('z', function (e) { if (e.type === 'z') { e.returnValue = false; } });",
            {{"x", "i", false, true}, {"x", "i", false, false}, {"y", "i", false, true}, {"z", "i", true, true}}},
        {"once", LoadPeerForm,
            "function h(e) { e.preventDefault(); }"
            "document.getElementById('i').addEventListener('x', h, { once: true });",
            {{"x", "i", false, true}, {"x", "i", false, true}}},
        {"signals and a top-level abort", LoadPeerForm,
            "const c = new AbortController(); const d = new AbortController(); function h(e) {}"
            "const i = document.getElementById('i');"
            "i.addEventListener('x', h, { signal: c.signal }); i.addEventListener('y', h, { signal: d.signal });"
            "c.abort();",
            {{"x", "i", false, false}, {"y", "i", false, false}}},
        {"handleEvent objects", LoadPeerForm,
            "const o = { handleEvent(ev) { ev.preventDefault(); } };"
            "const p = { handleEvent: function (ev) { ev.stopPropagation(); } };"
            "const f = document.getElementById('f'); f.addEventListener('submit', o); f.addEventListener('x', p, true);"
            "document.getElementById('i').addEventListener('x', (e) => {});",
            {{"submit", "f", true, true}, {"x", "i", true, false}}},
        {"remove by identity", LoadPeerForm,
            "function h(e) { e.preventDefault(); } const i = document.getElementById('i');"
            "i.addEventListener('x', h); i.addEventListener('x', h); i.removeEventListener('x', h);"
            "i.addEventListener('y', h, true); i.removeEventListener('y', h);",
            {{"x", "i", false, true}, {"y", "i", false, true}}},
        {"custom validity messages", LoadPeerForm,
            "const i = document.getElementById('i');"
            "i.addEventListener('input', (e) => { e.target.setCustomValidity('Too short'); });"
            "document.getElementById('j').addEventListener('input', function (e) { this.setCustomValidity('J'); });"
            "i.addEventListener('change', (e) => { e.currentTarget.setCustomValidity(''); });",
            {{"input", "i", true, false}, {"input", "j", true, false}, {"change", "i", true, false}}},
        {"start-up dispatches heard by earlier registrations", LoadPeerForm,
            "const i = document.getElementById('i'); i.dispatchEvent(new Event('ready'));"
            "i.addEventListener('ready', (e) => { e.target.setCustomValidity('ready'); });"
            "document.addEventListener('ready', (e) => {});"
            "i.dispatchEvent(new Event('ready', { bubbles: true }));",
            {{"ready", "i", true, false}}},
        {"a registration inside a function the page calls", LoadPeerForm,
            "function setup() { document.getElementById('i').addEventListener('x', (e) => {}); } setup();",
            {{"x", "i", false, false}}, "registrations inside functions the page calls are not read"},
        {"an abort inside a listener body", LoadPeerForm,
            "const c = new AbortController(); const i = document.getElementById('i');"
            "i.addEventListener('y', (e) => { c.abort(); });"
            "i.addEventListener('x', (e) => {}, { signal: c.signal });",
            {{"x", "i", false, false}}, "D1: an abort in a listener that never ran is applied at load"},
        {"a listener body that reads a top-level variable", LoadPeerForm,
            "const limit = 3; document.getElementById('i').addEventListener('x', (e) => {"
            " if (limit > 2) { e.preventDefault(); } });",
            {{"x", "i", false, true}}, "listener bodies that read top-level variables do not see them"},
        {"validity messages on the current target and then on the target", LoadPeerForm,
            "document.getElementById('i').addEventListener('x', (e) => {"
            " e.currentTarget.setCustomValidity('A'); e.target.setCustomValidity('B'); });",
            {{"x", "i", false, false}}, "D13: changes on the target come first, then those on the current target"},
        {"a listener that reads the event's target", LoadPeerForm,
            "document.getElementById('i').addEventListener('x', (e) => { if (e.target.id === 'i') { e.preventDefault(); } });",
            {{"x", "i", false, true}}, "D12: event.target's properties cannot be read"},
        {"a path deeper than 256 ids", DeepLoadPeerBody().c_str(),
            "window.addEventListener('x', (e) => {}); document.getElementById('i').addEventListener('x', (e) => {});",
            {{"x", "i", true, false}}, "D14: the path is cut at 256 ids, so the window is not reached"},
    };
}

// Accepts the same names as the id test in LoadPeerProbe: the two reserved words first, then an
// element id. The runtime must already have loaded the page, since the document and the elements
// are looked up in it.
uint64_t LoadPeerTarget(const THtmlViewerJavaScriptEventRuntime& ARuntime, const std::string& ATarget)
{
    if (ATarget == "window")
        return WindowNodeId;
    if (ATarget == "document")
        return ARuntime.DocumentNodeId();
    uint64_t node = 0;
    ARuntime.TryFindElementNodeId(ATarget, node);
    return node;
}

// The reverse of LoadPeerTarget, and its output has to match the harness's name() character for
// character, because the logs are compared as strings.
std::string LoadPeerName(const THtmlViewerJavaScriptEventRuntime& ARuntime, uint64_t ANodeId)
{
    if (ANodeId == WindowNodeId)
        return "window";
    if (ANodeId == ARuntime.DocumentNodeId())
        return "document";
    // The map runs from id to node, so finding the id of a node takes a scan. An element without
    // an id ends up as "?", while the harness would write a bare "#", so listeners in the rows
    // belong on elements with ids.
    for (const auto& [id, node] : ARuntime.NodeByElementId())
        if (node == ANodeId)
            return "#" + id;
    return "?";
}

// The probe's JSON is put in a pre element as text and comes back with its markup characters
// escaped, so it has to be decoded before it can be parsed.
std::string LoadPeerUnescape(std::string AText)
{
    // The ampersand entity must come last. Escaped text such as "&amp;lt;" then becomes "&lt;", as
    // it should; decoding the ampersand first would produce a new "&lt;" that the later pass would
    // turn into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    // The position moves past each replacement, so decoded text is not scanned again for the same
    // entity: "&amp;amp;" becomes "&amp;" and stays that way.
    for (const auto& [entity, text] : entities)
        for (size_t at = 0; (at = AText.find(entity, at)) != std::string::npos; at += std::string(text).size())
            AText.replace(at, std::string(entity).size(), text);
    return AText;
}

// Our answer in the probe's shape: the start-up log, then per event its log, flags and
// the custom validity messages of the inputs (every input starts without one).
nlohmann::json LoadPeerOurs(const std::string& APage, const std::vector<TLoadPeerEvent>& AEvents)
{
    THtmlViewerJavaScriptEventRuntime runtime;
    // A constant clock keeps real time out of the results, so repeated runs give the same answer.
    runtime.SetClock([] { return int64_t(0); });
    runtime.LoadHtml(APage);
    // Both keys exist from the start because the probe reports every input with an id, including
    // those whose message is empty. The map lives outside the event loop since a message stays on
    // an input until something replaces it.
    std::map<std::string, std::string> messages = {{"i", ""}, {"j", ""}};
    // Changes are applied in the order the runtime lists them, so the last one for an input wins.
    // LoadPeerName returns "#i", and substr(1) cuts that down to the key "i".
    const auto apply = [&](const THtmlViewerDomEventResult& AResult) {
        for (const auto& change : AResult.CustomValidityChanges)
            messages[LoadPeerName(runtime, change.TargetNodeId).substr(1)] = change.MessageText;
    };
    // The added one moves the runtime's phase value onto the DOM's eventPhase numbers, where 1 is
    // capturing, 2 is at the target and 3 is bubbling. Changing the order of the Phase enum would
    // therefore break the comparison.
    const auto log = [&](const THtmlViewerDomEventResult& AResult, nlohmann::json& ALog) {
        for (const auto& invocation : AResult.Invocations)
            ALog.push_back(LoadPeerName(runtime, invocation.CurrentTargetNodeId) + ":"
                + std::to_string(static_cast<int>(invocation.Phase) + 1));
    };
    nlohmann::json answer;
    // Set to an array explicitly, here and for the other lists, because an untouched JSON value is
    // null and would not equal the probe's empty [].
    answer["startup"] = nlohmann::json::array();
    // All start-up dispatches go into one flat log, just as the harness appends to a single array
    // until the probe replaces it. Their validity changes are applied too, so in the "start-up
    // dispatches" row i already carries "ready" before the first listed event.
    for (int32_t n = 0; n < runtime.StartupDispatchCount(); ++n) {
        THtmlViewerDomEventResult result;
        runtime.TryGetStartupDispatch(n, result);
        log(result, answer["startup"]);
        apply(result);
    }
    answer["events"] = nlohmann::json::array();
    for (const TLoadPeerEvent& event : AEvents) {
        THtmlViewerDomEventResult result;
        runtime.DispatchEvent(event.Type, LoadPeerTarget(runtime, event.Target), event.Bubbles, event.Cancelable, result);
        // Must come before the messages are copied into the row, since the probe also reads
        // validationMessage after dispatchEvent has returned.
        apply(result);
        nlohmann::json row;
        row["log"] = nlohmann::json::array();
        log(result, row["log"]);
        row["defaultPrevented"] = result.DefaultPrevented;
        row["result"] = result.DispatchReturnValue;
        // A snapshot of the running state, not only this event's changes. In the "custom validity
        // messages" row, i and j go from "Too short" and "", to "Too short" and "J", to "" and
        // "J".
        row["validity"] = messages;
        answer["events"].push_back(row);
    }
    return answer;
}

std::string LoadPeerProbe(const std::vector<TLoadPeerEvent>& AEvents)
{
    nlohmann::json events = nlohmann::json::array();
    // Each event becomes a four-element array, and the order must match the [type, id, bubbles,
    // cancelable] destructuring in the script below.
    for (const TLoadPeerEvent& event : AEvents)
        events.push_back({event.Type, event.Target, event.Bubbles, event.Cancelable});
    // The script keeps a reference to the start-up log and then assigns a new array before each
    // dispatch. Emptying the old array instead would also wipe the start-up log and the rows
    // already stored. The inputs carry no constraints of their own, so validationMessage holds
    // just the custom message.
    return "<script>(function () {"
           "const answer = { startup: window.__velLog, events: [] };"
           "const events = " + events.dump() + ";"
           "for (const [type, id, bubbles, cancelable] of events) {"
           "  window.__velLog = [];"
           "  const t = id === 'window' ? window : id === 'document' ? document : document.getElementById(id);"
           "  const ev = new Event(type, { bubbles, cancelable });"
           "  const result = t.dispatchEvent(ev);"
           "  const validity = {};"
           "  for (const input of document.querySelectorAll('input[id]')) validity[input.id] = input.validationMessage;"
           "  answer.events.push({ log: window.__velLog, defaultPrevented: ev.defaultPrevented, result, validity });"
           "}"
           "const pre = document.createElement('pre'); pre.id = 'velmora-out';"
           "pre.textContent = JSON.stringify(answer); document.body.appendChild(pre);"
           "})();</script>";
}

TEST(ScriptLoadChromium, DispatchOrderAgreesWithChromium)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    for (const TLoadPeerCase& row : LoadPeerCases()) {
        // Shared by both pages, so the harness in the head is the only difference between what the
        // runtime loads and what the browser is given before the probe.
        const std::string body = std::string(row.Body) + "<script>" + row.Script + "</script>";
        const std::string page = "<html><head></head><body>" + body + "</body></html>";
        const std::string peerPage = std::string("<html><head>") + LoadPeerHarness + "</head><body>" + body + "</body></html>";
        const std::string answer
            = HtmlViewerTests::RunChromiumProbe(peerPage, LoadPeerProbe(row.Events), 800, "script-load-peer");
        // GTEST_SKIP returns from the whole test, so an empty answer for one row also leaves the
        // rows after it unchecked.
        if (answer.empty())
            GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
        const nlohmann::json theirs = nlohmann::json::parse(LoadPeerUnescape(answer));
        const nlohmann::json ours = LoadPeerOurs(page, row.Events);
        // The whole answer is compared: start-up log, event logs, flags and messages. A listed row
        // passes on any difference, and the Divergence text only appears in the failure message.
        // Once the runtime agrees with the browser, such a row fails, and its Divergence has to be
        // removed. EXPECT rather than ASSERT lets the remaining rows run after a failure.
        if (std::string(row.Divergence).empty())
            EXPECT_EQ(ours, theirs) << row.Name << "\nours:   " << ours.dump() << "\ntheirs: " << theirs.dump();
        else
            EXPECT_NE(ours, theirs) << row.Name << " (listed: " << row.Divergence << ")";
    }
}

}
