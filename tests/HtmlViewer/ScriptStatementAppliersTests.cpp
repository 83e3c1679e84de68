// The statement appliers of the prepare-time script pass, as tables of page body +
// script -> prepared body and mutation count: the element-variable forms, the direct
// querySelector/getElementById statements, class lists and node operations, and the
// budget every one of them draws from.

#include <gtest/gtest.h>

#include "ScriptTestClock.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/Script/ClassLists.h"
#include "HtmlViewer/Script/ScriptRuntime.h"

#include <algorithm>
#include <string>

using namespace HtmlViewer;

namespace {

// What one run leaves behind. Diagnostic is filled from the state of the budget after the run and
// is empty while budget remains; Mutations starts at 0 and is counted by the appliers.
struct TAppliedPage {
    std::string Body; // the prepared body up to the script element
    std::string Diagnostic;
    int32_t Mutations = 0;
};

// Runs the statement appliers once over AScript against a page whose body is ABody.
TAppliedPage ApplyStatementsToBody(const std::string& ABody, const std::string& AScript)
{
    std::string body = ABody; // written with single quotes, parsed with double ones
    // Every single quote in the body is turned, so a table body cannot hold a literal apostrophe.
    // The script is not touched and keeps its own quotes; expected bodies are written with double
    // ones, as the serialiser writes them.
    std::replace(body.begin(), body.end(), '\'', '"');
    // The script text is used twice: as an element of the page, where its tag marks the end of the
    // body under test, and as the argument of the appliers. Selectors that match everything would
    // therefore reach the script element too.
    const std::string html = "<html><head></head><body>" + body + "<script>" + AScript + "</script></body></html>";
    auto document = ParseHtmlDocument(html);
    TScriptPassContext context;
    context.Budget = TScriptWorkBudget(StoppedScriptClock);
    TAppliedPage page;
    ApplyScriptStatements(document->Root(), AScript, 800, page.Mutations, context);
    document->MarkModified();
    const std::string out = document->ToHtml();
    const size_t from = out.find("<body>");
    const size_t to = out.find("<script>");
    // The 6 is the length of the opening body tag. When a script empties the body, the script tag
    // follows at once, to equals from + 6 and the result is an empty string. If either marker is
    // missing the whole output is returned, so the failed comparison shows what was written.
    page.Body = from == std::string::npos || to == std::string::npos ? out : out.substr(from + 6, to - from - 6);
    page.Diagnostic = context.Budget.Exhausted() ? ScriptPassWorkLimitText : "";
    return page;
}

// One table row. Body uses single quotes and Expected double ones. Mutations is the number of
// changes made, which can differ from the number of statements: a refused or ineffective statement
// adds nothing.
struct TStatementCase {
    const char* Name;
    const char* Body;
    const char* Script;
    const char* Expected;
    int32_t Mutations;
};

// Each row is parsed into a new document with a new budget, so rows cannot influence one another
// and can be reordered freely.
void RunStatementTable(const std::vector<TStatementCase>& ACases)
{
    for (const auto& c : ACases) {
        SCOPED_TRACE(c.Name);
        const TAppliedPage page = ApplyStatementsToBody(c.Body, c.Script);
        EXPECT_EQ(page.Body, c.Expected);
        EXPECT_EQ(page.Mutations, c.Mutations);
    }
}

}

// Statements on names bound by var, let or const are applied in text order. A binding must come
// before its use and the first one of a name wins, so in "let e = #a; let e = #b" the title goes
// to a. A constant counts only from its declaration on: declared after the append it yields
// nothing, declared before it gives "xearly". A statement without a bound element or a usable
// value is skipped and not counted.
TEST(ScriptStatementAppliers, ElementVariableForms)
{
    // For the class list row, "b  a b" plus c is written as "b a c", since tokens are made unique
    // and joined by single spaces; replacing a by z then gives "b z c", two mutations.
    // toggleAttribute('open', false) finds nothing to remove, so that row counts only hidden.
    // children is indexed from 0 over elements, so children[1] is the b element; index 255 is the
    // last one looked up.
    RunStatementTable({
        { "by selector, then title", "<p id='a'>x</p><p>y</p>", "var e = document.querySelector('p'); e.title = 'T';",
            "<p id=\"a\" title=\"T\">x</p><p>y</p>", 1 },
        { "by id, style property", "<p id='a'>x</p>", "const e = document.getElementById('a'); e.style.color = 'red';",
            "<p id=\"a\" style=\"color: red;\">x</p>", 1 },
        { "cssText then property in text order", "<p id='a'>x</p>",
            "let e = document.getElementById('a'); e.style.cssText = 'margin: 0'; e.style.color = 'red';",
            "<p id=\"a\" style=\"margin: 0; color: red;\">x</p>", 2 },
        { "setProperty with priority, removeProperty", "<p id='a' style='top: 1px'>x</p>",
            "let e = document.getElementById('a'); e.style.setProperty('color', 'red', 'important'); e.style.removeProperty('top');",
            "<p id=\"a\" style=\"color: red !important;\">x</p>", 2 },
        { "dataset set and delete", "<p id='a' data-old=1>x</p>",
            "let e = document.getElementById('a'); e.dataset.userId = 'u1'; delete e.dataset.old;",
            "<p id=\"a\" data-user-id=\"u1\">x</p>", 2 },
        { "htmlFor maps, number is no value", "<label id='a'>x</label>",
            "let e = document.getElementById('a'); e.htmlFor = 'email'; e.tabIndex = 3;",
            "<label id=\"a\" for=\"email\">x</label>", 1 },
        { "boolean property from a condition", "<p id='a'>x</p>",
            "const wide = true; let e = document.getElementById('a'); e.hidden = wide;", "<p id=\"a\" hidden>x</p>", 1 },
        { "className writes the whole attribute", "<p id='a' class=b>x</p>",
            "let e = document.getElementById('a'); e.className = 'c  d';", "<p id=\"a\" class=\"c  d\">x</p>", 1 },
        { "textContent", "<p id='a'>x<b>y</b></p>", "let e = document.getElementById('a'); e.textContent = 'new';",
            "<p id=\"a\">new</p>", 1 },
        { "constant declared after is not a value", "<p id='a'>x</p>",
            "let e = document.getElementById('a'); e.append(t); const t = 'late';", "<p id=\"a\">x</p>", 0 },
        { "constant declared before appends its text", "<p id='a'>x</p>",
            "const t = 'early'; let e = document.getElementById('a'); e.append(t);", "<p id=\"a\">xearly</p>", 1 },
        { "semicolon inside a literal stays in the statement", "<p id='a'>x</p>",
            "let e = document.getElementById('a'); e.setAttribute('title', 'a;b');", "<p id=\"a\" title=\"a;b\">x</p>", 1 },
        { "first binding of a name stays", "<p id='a'>x</p><p id='b'>y</p>",
            "let e = document.getElementById('a'); let e = document.getElementById('b'); e.title = 'T';",
            "<p id=\"a\" title=\"T\">x</p><p id=\"b\">y</p>", 1 },
        { "names keep their case", "<p id='a'>x</p>", "let el = document.getElementById('a'); El.title = 'T';",
            "<p id=\"a\">x</p>", 0 },
        { "toggleAttribute with and without force", "<p id='a'>x</p>",
            "let e = document.getElementById('a'); e.toggleAttribute('hidden'); e.toggleAttribute('open', false);",
            "<p id=\"a\" hidden>x</p>", 1 },
        { "classList forms", "<p id='a' class='b  a b'>x</p>",
            "let e = document.getElementById('a'); e.classList.add('c'); e.classList.replace('a', 'z');",
            "<p id=\"a\" class=\"b z c\">x</p>", 2 },
        { "navigation and indexed child", "<div id='a'><i>1</i><b>2</b></div>",
            "let d = document.getElementById('a'); let c = d.children[1]; c.title = 'x'; let f = d.firstElementChild; f.lang = 'de';",
            "<div id=\"a\"><i lang=\"de\">1</i><b title=\"x\">2</b></div>", 2 },
        { "child index 256 is not looked up", "<div id='a'><i>1</i></div>",
            "let d = document.getElementById('a'); let c = d.children[256]; c.title = 'x';", "<div id=\"a\"><i>1</i></div>", 0 },
        { "closest and first descendant", "<div id='a' class=k><p><i>1</i></p></div>",
            "let i = document.querySelector('i'); let k = i.closest('div'); k.lang = 'x'; let p = k.querySelector('p'); p.dir = 'rtl';",
            "<div id=\"a\" class=\"k\" lang=\"x\"><p dir=\"rtl\"><i>1</i></p></div>", 2 },
        // No element has an empty id, so nothing is bound: the page's root stays whole.
        { "an empty id binds nothing (remove)", "<p>a</p>", "let y = document.getElementById(''); y.remove();",
            "<p>a</p>", 0 },
        { "an empty id binds nothing (textContent)", "<p id='a'>a</p>",
            "const y = document.getElementById(\"\"); y.textContent = 'x';", "<p id=\"a\">a</p>", 0 },
    });
}

// The count covers changes to the document, not to detached nodes. Attributes set on a created
// element and children put into a fragment are free until insertion. Inserting the fragment with
// two children counts 2, removing a node and appending it elsewhere counts 2, and moving a node
// into a detached element counts 1 for its leaving.
TEST(ScriptStatementAppliers, NodeOperationsCountWhatReachesTheDocument)
{
    // An insertion that would place a node inside itself or its own descendant is refused, as in
    // p.appendChild(d) and c.before(p); otherwise the tree would become a cycle. A refused name in
    // createElement binds nothing, so the append after it has no node. cloneNode(TRUE) copies only
    // the element because the argument is compared with its case, and the clone is still inserted
    // and counted. Here replaceChildren() without arguments clears and counts 1.
    RunStatementTable({
        { "created element: attributes uncounted, append counts one", "<div id='a'></div>",
            "let d = document.getElementById('a'); let s = document.createElement('SPAN'); s.title = 'T'; d.appendChild(s);",
            "<div id=\"a\"><span title=\"T\"></span></div>", 1 },
        { "refused created names make nothing", "<div id='a'></div>",
            "let d = document.getElementById('a'); let s = document.createElement('script'); d.appendChild(s); let f = document.createElement('iframe'); d.append(f);",
            "<div id=\"a\"></div>", 0 },
        { "fragment moves its children and counts each", "<div id='a'></div>",
            "let d = document.getElementById('a'); let f = document.createDocumentFragment(); let x = document.createElement('i'); let y = document.createElement('b'); f.append(x); f.append(y); d.appendChild(f);",
            "<div id=\"a\"><i></i><b></b></div>", 2 },
        { "append into own descendant is refused", "<div id='a'><p id='b'></p></div>",
            "let d = document.getElementById('a'); let p = document.getElementById('b'); p.appendChild(d);",
            "<div id=\"a\"><p id=\"b\"></p></div>", 0 },
        { "remove counts one, again nothing", "<p id='a'>x</p><p>y</p>",
            "let e = document.getElementById('a'); e.remove(); e.remove();", "<p>y</p>", 1 },
        { "removed node can be inserted again", "<p id='a'>x</p><div id='b'></div>",
            "let e = document.getElementById('a'); let d = document.getElementById('b'); e.remove(); d.append(e);",
            "<div id=\"b\"><p id=\"a\">x</p></div>", 2 },
        { "moving out of the document counts one", "<p id='a'>x</p>",
            "let e = document.getElementById('a'); let s = document.createElement('div'); s.appendChild(e);", "", 1 },
        { "before the parent changes nothing", "<div id='p'><i id='c'></i></div>",
            "let p = document.getElementById('p'); let c = document.getElementById('c'); c.before(p);",
            "<div id=\"p\"><i id=\"c\"></i></div>", 0 },
        { "insertBefore with null appends", "<div id='p'><i></i></div>",
            "let p = document.getElementById('p'); let b = document.createElement('b'); p.insertBefore(b, null);",
            "<div id=\"p\"><i></i><b></b></div>", 1 },
        { "deep clone in lower case only", "<div id='a'><i>1</i></div><p id='z'></p>",
            "let a = document.getElementById('a'); let z = document.getElementById('z'); let c = a.cloneNode(true); let d = a.cloneNode(TRUE); z.append(c); z.append(d);",
            "<div id=\"a\"><i>1</i></div><p id=\"z\"><div id=\"a\"><i>1</i></div><div id=\"a\"></div></p>", 2 },
        { "replaceChildren empty clears, append with name of unbound is text", "<div id='a'><i>1</i></div>",
            "let d = document.getElementById('a'); d.replaceChildren(); d.append('t');", "<div id=\"a\">t</div>", 2 },
        { "replaceWith counts one", "<p id='a'>x</p>",
            "let e = document.getElementById('a'); let n = document.createElement('b'); e.replaceWith(n);", "<b></b>", 1 },
    });
}

// These statements name their target directly and follow other rules than the variable forms. They
// are applied form by form, not in text order: a setAttribute written after a property assignment
// is overwritten by it, and removeAttribute runs after setAttribute wherever it stands. Both steps
// count, so those rows expect 2 mutations.
TEST(ScriptStatementAppliers, DirectStatements)
{
    // Constants are collected from the whole script, so late is known although it is declared
    // after its use; a name that is assigned again anywhere drops out. In the static if row, wide
    // is true, so the chosen branch stands for the entire callback: title is set, and the lang
    // assignment after the if is not applied. Ids match without regard to case here, so 'aB' finds
    // the element with id Ab.
    RunStatementTable({
        { "forEach adds a class to three", "<p>1</p><p>2</p><p class='x'>3</p>",
            "document.querySelectorAll('p').forEach(function (n) { n.classList.add('k'); });",
            "<p class=\"k\">1</p><p class=\"k\">2</p><p class=\"x k\">3</p>", 3 },
        { "arrow forEach is not applied", "<p>1</p>",
            "document.querySelectorAll('p').forEach((n) => { n.classList.add('k'); });", "<p>1</p>", 0 },
        { "static if keeps only the chosen branch", "<p>1</p>",
            "const wide = true; document.querySelectorAll('p').forEach(function (x) { if (wide) { x.title = 'a'; } else { x.title = 'b'; } x.lang = 'de'; });",
            "<p title=\"a\">1</p>", 1 },
        { "setAttribute before property form", "<p>1</p>",
            "document.querySelectorAll('p').forEach(function (x) { x.title = 'b'; x.setAttribute('title', 'a'); });",
            "<p title=\"b\">1</p>", 2 },
        { "querySelector changes only the first", "<p>1</p><p>2</p>", "document.querySelector('p').setAttribute('lang', 'de');",
            "<p lang=\"de\">1</p><p>2</p>", 1 },
        { "querySelector style", "<p>1</p>", "document.querySelector('p').style.color = 'red';",
            "<p style=\"color: red;\">1</p>", 1 },
        { "id is found without case, constant from later", "<p id='Ab'>1</p>",
            "document.getElementById('aB').textContent = late; const late = 'L';", "<p id=\"Ab\">L</p>", 1 },
        // A name given a value again holds no longer what its declaration says: the
        // statement that reads it changes nothing rather than write the first value.
        { "a name assigned again is no constant", "<p id='a'>1</p>",
            "var s = \"ab\"; s = s + s; document.getElementById('a').textContent = s;", "<p id=\"a\">1</p>", 0 },
        { "a compound assignment too", "<p id='a'>1</p>",
            "let s = 'ab'; s += 'c'; document.getElementById('a').textContent = s;", "<p id=\"a\">1</p>", 0 },
        { "an increment too", "<p id='a'>1</p>",
            "var s = '1'; s++; document.getElementById('a').textContent = s;", "<p id=\"a\">1</p>", 0 },
        { "a comparison or another name is no assignment", "<p id='a'>1</p>",
            "const s = 'ab'; if (s == 'x') {} sx = 1; o.s = 2; document.getElementById('a').textContent = s;",
            "<p id=\"a\">ab</p>", 1 },
        { "setAttribute with a constant's name changes nothing", "<p id='a'>1</p>",
            "const v = 'x'; document.getElementById('a').setAttribute('title', v);", "<p id=\"a\">1</p>", 0 },
        { "set then remove in either order leaves it removed", "<p id='a'>1</p>",
            "document.getElementById('a').removeAttribute('title'); document.getElementById('a').setAttribute('title', 't');",
            "<p id=\"a\">1</p>", 2 },
        { "replaceChildren() without argument changes nothing", "<p id='a'>1</p>",
            "document.getElementById('a').replaceChildren();", "<p id=\"a\">1</p>", 0 },
        { "id class and dataset", "<p id='a'>1</p>",
            "document.getElementById('a').classList.toggle('on'); document.getElementById('a').dataset.k = 'v';",
            "<p id=\"a\" class=\"on\" data-k=\"v\">1</p>", 2 },
        { "an empty id finds no element", "<p>1</p>", "document.getElementById('').textContent = 'x';", "<p>1</p>", 0 },
    });
}

// The operation works on the list of unique tokens and writes it back. Adding a to "a  a"
// therefore reports true, since the text shrinks to "a". A replace that does not find its token
// writes nothing and leaves "a  a" with both blanks. Replacing a by b in "a b" merges the two into
// one b. Tokens are compared with case, and one containing a blank is refused.
TEST(ScriptStatementAppliers, ClassListOperationTable)
{
    struct TClassCase {
        const char* Before; // nullptr: no class attribute
        const char* Operation;
        const char* Token;
        const char* NewToken;
        bool HasForce;
        bool Force;
        // True exactly when the attribute differs afterwards, not when the token is present:
        // adding a to "a" gives false.
        bool Result;
        const char* After; // nullptr: no class attribute
    };
    const TClassCase cases[] = {
        { "b  a b", "add", "c", "", false, false, true, "b a c" },
        { "a", "add", "a", "", false, false, false, "a" },
        { "a  a", "add", "a", "", false, false, true, "a" },
        { "a  b", "remove", "x", "", false, false, true, "a b" },
        { "a", "remove", "a", "", false, false, true, "" },
        { nullptr, "add", "a", "", false, false, true, "a" },
        { nullptr, "remove", "a", "", false, false, false, nullptr },
        { "b", "toggle", "a", "", true, false, false, "b" },
        { "b", "toggle", "a", "", true, true, true, "b a" },
        { "a b", "replace", "a", "c", false, false, true, "c b" },
        { "a b", "replace", "a", "b", false, false, true, "b" },
        { "a  a", "replace", "x", "y", false, false, false, "a  a" },
        { "a", "add", "a b", "", false, false, false, "a" },
        { "A", "add", "a", "", false, false, true, "A a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Before ? c.Before : "(none)") + " " + c.Operation + " " + c.Token);
        THtmlNode node(hnElement);
        node.TagName = "p";
        if (c.Before)
            node.Attributes.Add("class", c.Before);
        EXPECT_EQ(ApplyClassListOperation(&node, c.Operation, c.Token, c.NewToken, c.HasForce, c.Force), c.Result);
        // Presence is checked apart from the value: removing the last token leaves an empty
        // attribute behind, while removing from an element without a class attribute must not
        // create one.
        EXPECT_EQ(node.Attributes.Has("class"), c.After != nullptr);
        if (c.After) {
            EXPECT_EQ(node.Attributes.Value("class"), c.After);
        }
    }
    // A bare class attribute once the last token has gone.
    EXPECT_EQ(ApplyStatementsToBody("<p id='a' class=k>1</p>", "document.getElementById('a').classList.remove('k');").Body,
        "<p id=\"a\" class>1</p>");
}

TEST(ScriptStatementAppliers, AttributeNamesThatWouldInjectMarkupAreRefusedEverywhere)
{
    // The same name goes through the variable form, both direct forms and the forEach form, for
    // setAttribute and toggleAttribute. It contains angle brackets, which would end the tag and
    // start a new element once the name is written out, so each of these paths has to refuse it
    // itself.
    const char* scripts[] = {
        "let x = document.getElementById('a'); x.setAttribute('a><iframe src=//t.example/x', '1');",
        "document.getElementById('a').setAttribute('a><iframe src=//t.example/x', '1');",
        "document.querySelector('p').setAttribute('a><iframe src=//t.example/x', '1');",
        "document.querySelectorAll('p').forEach(function (n) { n.setAttribute('a><iframe src=//t.example/x', '1'); });",
        "let x = document.getElementById('a'); x.toggleAttribute('a><iframe src=//t.example/x');",
        "document.getElementById('a').toggleAttribute('a><iframe src=//t.example/x');",
        "document.querySelectorAll('p').forEach(function (n) { n.toggleAttribute('a><iframe src=//t.example/x'); });",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const TAppliedPage page = ApplyStatementsToBody("<p id='a'>1</p>", script);
        EXPECT_EQ(page.Body, "<p id=\"a\">1</p>");
        EXPECT_EQ(page.Mutations, 0);
    }
}

TEST(ScriptStatementAppliers, TextContentOnNestedTargetsLeavesTheInnerOneAlone)
{
    // The outer div's text replaces the inner one; the title then reaches only the outer.
    const TAppliedPage page = ApplyStatementsToBody("<div><div>in</div></div>",
        "document.querySelectorAll('div').forEach(function (n) { n.textContent = 't'; n.title = 'x'; });");
    EXPECT_EQ(page.Body, "<div title=\"x\">t</div>");
    // Two elements times two statements are four attempts, but the inner div is detached by the
    // outer textContent, and changes to it no longer count.
    EXPECT_EQ(page.Mutations, 2);
}

TEST(ScriptStatementAppliers, LimitsOfTheVariableApplier)
{
    // The binding and 1,023 assignments make 1,024 statements, the most that are accepted. Writing
    // the same title again changes nothing, so the count is 1.
    std::string many = "let e = document.getElementById('a');";
    for (int i = 0; i < 1023; ++i)
        many += " e.title = 'T';";
    EXPECT_EQ(ApplyStatementsToBody("<p id='a'>1</p>", many).Mutations, 1);
    many += " e.lang = 'x';";
    // The added lang assignment exceeds the limit, and then the variable applier does nothing at
    // all: even the title is missing. The direct applier does not share this limit.
    const TAppliedPage over = ApplyStatementsToBody("<p id='a'>1</p>", many + " document.getElementById('a').dir = 'rtl';");
    EXPECT_EQ(over.Body, "<p id=\"a\" dir=\"rtl\">1</p>"); // only the direct statement
    // 65,536 characters at most: one more and no variable statement is applied.
    std::string sized = "let e = document.getElementById('a'); e.title = 'T';";
    // Padding with blanks reaches the exact size without adding a statement, so only the length
    // decides.
    sized += std::string(65536 - sized.size(), ' ');
    EXPECT_EQ(ApplyStatementsToBody("<p id='a'>1</p>", sized).Mutations, 1);
    EXPECT_EQ(ApplyStatementsToBody("<p id='a'>1</p>", sized + " ").Mutations, 0);
    // 256 names at most, d among them: the 256th created element cannot be bound.
    std::string created;
    // d takes one name, which leaves 255 for v0 to v254. The 601 statements stay below the
    // statement limit, so the name limit is the one that acts.
    for (int i = 0; i < 300; ++i)
        created += "let v" + std::to_string(i) + " = document.createElement('i'); d.append(v" + std::to_string(i) + ");";
    EXPECT_EQ(ApplyStatementsToBody("<div id='d'></div>", "let d = document.getElementById('d');" + created).Mutations, 255);
    // 256 created nodes at most: text children count as well.
    std::string texts;
    // Only one name is used here, so the cap comes from the created nodes: the first 256 texts are
    // appended and the remaining 44 are dropped.
    for (int i = 0; i < 300; ++i)
        texts += " d.append('t');";
    const TAppliedPage capped = ApplyStatementsToBody("<div id='d'></div>", "let d = document.getElementById('d');" + texts);
    EXPECT_EQ(capped.Mutations, 256);
}

TEST(ScriptStatementAppliers, AppendLoopsOverAWholePageEndAtTheWorkLimit)
{
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += "<i></i>";
    std::string script;
    // 1,000 loops over at least 5,000 elements ask for more than five million appends.
    for (int i = 0; i < 1000; ++i)
        script += "document.querySelectorAll('*').forEach(function(n){ n.append('\xE2\x80\xA6'); });\n";
    const std::string html = "<html><body>" + body + "<script>" + script + "</script></body></html>";
    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    options.EnableJavaScriptEngine = true;
    options.JavaScriptEngine = hjseInternal;
    std::string output;
    std::string diagnostic;
    // An exhausted budget gives no partial result: the call returns false and hands back the
    // input, although some loops may already have run on the parsed tree.
    EXPECT_FALSE(ApplyInternalJavaScriptRuntime(html, options, output, diagnostic));
    EXPECT_EQ(diagnostic, ScriptPassWorkLimitText);
    EXPECT_EQ(output, html);
}

// What a mail's script wrote is judged by the e-mail sanitiser like the rest of the mail:
// no handler and no script URL survive preparation, on an existing or a created element.
TEST(ScriptStatementAppliers, TheMailSanitiserJudgesWhatScriptsWrote)
{
    const std::string mail = "<html><body><p id='a'>x</p><a id='l' href='https://example.org/'>l</a><div id='d'></div>"
                             "<script>var p = document.getElementById('a'); p.setAttribute('onclick', 'steal()');"
                             "document.getElementById('l').href = 'javascript:steal()';"
                             "var d = document.getElementById('d'); var n = document.createElement('a');"
                             "n.setAttribute('onmouseover', 'steal()'); n.href = 'javascript:steal()'; n.textContent = 'made';"
                             "d.appendChild(n);</script></body></html>";
    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    options.EnableJavaScriptEngine = true;
    options.JavaScriptEngine = hjseInternal;
    // The expectations below hold for the e-mail profile, which the defaults must therefore
    // select.
    ASSERT_EQ(options.ContentProfile, hvcpEmail);
    THtmlViewerJavaScriptResult script;
    const std::string prepared = PrepareViewerHtml(mail, options, script);
    // Without this check the banned texts could be absent merely because the script never ran.
    EXPECT_TRUE(script.Applied) << script.DiagnosticText;
    // The word also stands in the script's own text; the check for the script tag below makes sure
    // that it was not found there.
    EXPECT_NE(prepared.find("made"), std::string::npos); // the created element is there
    for (const char* banned : { "onclick", "onmouseover", "javascript:", "<script" })
        EXPECT_EQ(prepared.find(banned), std::string::npos) << banned << " in " << prepared;
}

// Hostile pages end inside the budget, with a result or with the work-limit diagnostic
// and the input unchanged. ctest also runs these under timeout and an address-space cap.
TEST(ScriptHostileCorpus, EveryCaseEndsInsideItsBudget)
{
    std::string manyBlocks;
    // Each block writes a different title, so none of the 10,000 is a repeated write without
    // effect.
    for (int i = 0; i < 10000; ++i)
        manyBlocks += "<script>document.getElementById('a').title = 't" + std::to_string(i) + "';</script>";
    std::string wide;
    for (int i = 0; i < 5000; ++i)
        wide += "<b></b>";
    std::string appendLoops;
    // 200 loops, two appends each, over 5,000 elements: two million new text nodes if nothing
    // stopped them.
    for (int i = 0; i < 200; ++i)
        appendLoops += "document.querySelectorAll('b').forEach(function(n){ n.append('x'); n.append('y'); });";
    std::string unclosedLoops;
    // No callback is ever closed, so a search for its end from each of the 3,000 starts would run
    // through the rest of the text.
    for (int i = 0; i < 3000; ++i)
        unclosedLoops += "document.querySelectorAll('p').forEach(function (n) { n.title = 'x'; ";
    std::string unclosedCalls;
    // Each call has five quotes, an odd number, so what is inside a string and what is outside
    // swaps from one call to the next.
    for (int i = 0; i < 3000; ++i)
        unclosedCalls += "document.getElementById('a').setAttribute('t', 'x ";
    // Besides the repeated texts there are scripts that end inside an open callback or string
    // literal, one without its closing tag, and a run of 200,000 open brackets, which would be
    // that many levels for a scanner that recursed on each.
    const std::string cases[] = {
        "<p id='a'>x</p><script>" + unclosedLoops + "</script>",
        "<p id='a'>x</p><script>" + unclosedCalls + "</script>",
        "<p id='a'>x</p><script>document.addEventListener('DOMContentLoaded', function () { document.getElementById('a').title = 'x';",
        "<p id='a'>x</p><script>setTimeout(function () { document.querySelectorAll('p').forEach(function (n) { n.title = '</script>",
        "<p id='a'>x</p>" + manyBlocks,
        wide + "<script>" + appendLoops + "</script>",
        "<p id='a'>x</p><script>" + std::string(200000, '(') + "</script>",
        "<p id='a'>x</p><script>document.getElementById('a').textContent = '" + std::string(100000, 'x') + "</script>",
    };
    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    options.EnableJavaScriptEngine = true;
    options.JavaScriptEngine = hjseInternal;
    for (const std::string& page : cases) {
        // The pages run to hundreds of thousands of characters, so only the beginning is put into
        // the failure message.
        SCOPED_TRACE(page.substr(0, 80));
        const std::string html = "<html><body>" + page + "</body></html>";
        std::string output;
        std::string diagnostic;
        const bool applied = ApplyInternalJavaScriptRuntime(html, options, output, diagnostic);
        // A diagnostic is required whether or not the script was applied. The output is compared
        // only after a refusal, because then it must equal the input exactly.
        EXPECT_FALSE(diagnostic.empty());
        if (!applied) {
            EXPECT_EQ(output, html);
        }
    }
}
