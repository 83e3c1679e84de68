#include "HtmlViewer/Parser/HtmlParser.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Parser/HtmlTagTables.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

std::string Full(const std::string& html)
{
    return Shape(ParseHtmlTree(html, hpmFullFidelity).get());
}

std::string Light(const std::string& html)
{
    return Shape(ParseHtmlTreeLight(html).get());
}

struct TTreeCase {
    const char* Name;
    const char* Html;
    const char* Expected;
};

}

TEST(HtmlParser, TreeConstruction)
{
    const TTreeCase cases[] = {
        { "li siblings", "<ul><li>a<li>b</ul>", "ul(li(\"a\") li(\"b\"))" },
        { "closing a nested list keeps the outer item", "<ul><li>a<ul><li>b</li></ul>c</li><li>d</li></ul>",
            "ul(li(\"a\" ul(li(\"b\")) \"c\") li(\"d\"))" },
        { "closing a nested dl keeps the outer dd", "<dl><dd>a<dl><dt>b</dt></dl>c</dd></dl>",
            "dl(dd(\"a\" dl(dt(\"b\")) \"c\"))" },
        { "nested list keeps outer li", "<ul><li>a<ul><li>b</ul>c</ul>", "ul(li(\"a\" ul(li(\"b\")) \"c\"))" },
        { "td without table", "<td>x", "table(tbody(tr(td(\"x\"))))" },
        { "tr directly in table", "<table><tr><td>x</td></tr></table>", "table(tbody(tr(td(\"x\"))))" },
        { "div in a row is fostered", "<div><table><tr><div>d</div><td>c</td></tr></table>",
            "div(div(\"d\") table(tbody(tr(td(\"c\")))))" },
        { "table closes an open p", "<!DOCTYPE html><p>a<table><tr><td>c</td></tr></table>",
            "<!!DOCTYPE html> p(\"a\") table(tbody(tr(td(\"c\"))))" },
        { "in quirks mode a table stands in the open p", "<p>a<table><tr><td>c</td></tr></table>",
            "p(\"a\" table(tbody(tr(td(\"c\")))))" },
        { "no foster with the inherit marker",
            "<div data-htmlviewer-inherit=\"1\"><table><tr><div>d</div></tr></table></div>",
            "div[data-htmlviewer-inherit=1](table(tbody(tr(div(\"d\")))))" },
        { "table end tag in a cell closes the cell and the table", "<table><tr><td>a</table>b</td></tr></table>",
            "table(tbody(tr(td(\"a\")))) \"b\"" },
        { "p closes p", "<p>a<p>b", "p(\"a\") p(\"b\")" },
        // HTML §13.2.6.4.7 and §13.2.6.4.15: end tags in table cells, formatting elements,
        // raw text and repeated document tags.
        { "a div end tag outside the open cell is ignored",
            "<div><table><tr><td><div>a</td></tr></div><tr><td>b</td></tr></table>c</div>",
            "div(table(tbody(tr(td(div(\"a\"))) tr(td(\"b\")))) \"c\")" },
        { "a span end tag outside the open cell is ignored", "<span><table><tr><td>a</span>b</td></tr></table></span>",
            "span(table(tbody(tr(td(\"a\" \"b\")))))" },
        { "a span end tag stops at a block", "<span>a<div>b</span>c</div>", "span(\"a\" div(\"b\" \"c\"))" },
        { "a formatting element opens again after a block closes it", "<div><font color=red>a</div>b",
            "div(font[color=red](\"a\")) font[color=red](\"b\")" },
        { "a formatting end tag moves the block out of it", "<b><p>a</b>b</p>", "b() p(b(\"a\") \"b\")" },
        { "formatting outside a table stays out of its cells", "<b><table><tr><td>a</td></tr></table>c",
            "b(table(tbody(tr(td(\"a\")))) \"c\")" },
        { "iframe content is raw text", "<iframe><b>x</b></iframe>y", "iframe({<b>x</b>}) \"y\"" },
        { "html and body start tags in the body add their attributes to the implied elements",
            "<div>a<html lang=de><body bgcolor=red>b</div>", "html[lang=de](body[bgcolor=red](div(\"a\" \"b\")))" },
        { "a title in the body holds text only", "<div><title>T<b>x</b></title>y</div>",
            "div(title(\"T<b>x</b>\") \"y\")" },
        { "a stray p end tag makes an empty paragraph", "a</p>b", "\"a\" p() \"b\"" },
        { "an a start tag ends the open a", "<a href=1>x<a href=2>y", "a[href=1](\"x\") a[href=2](\"y\")" },
        { "a heading ends the open heading", "<h1>a<h2>b</h2>", "h1(\"a\") h2(\"b\")" },
        { "a stray p end tag before the body is ignored", "</p><p>a", "p(\"a\")" },
        { "div closes p through inline elements, which open again in it", "<p><b>a<div>b</div>",
            "p(b(\"a\")) div(b(\"b\"))" },
        { "a br end tag is a line break", "a</br>b", "\"a\" br() \"b\"" },
        { "end tag folds case", "<p>a</P>b", "p(\"a\") \"b\"" },
        { "a slash does not close a div", "<div/>text", "div(\"text\")" },
        { "void elements", "<br>x<img src=a>y", "br() \"x\" img[src=a]() \"y\"" },
        { "table in table outside a cell ends the first",
            "<table><tr><td>a</td></tr><table><tr><td>b</td></tr></table>",
            "table(tbody(tr(td(\"a\")))) table(tbody(tr(td(\"b\"))))" },
        { "dd closes dt", "<dl><dt>a<dd>b</dl>", "dl(dt(\"a\") dd(\"b\"))" },
        { "option closes option", "<select><option>a<option>b</select>", "select(option(\"a\") option(\"b\"))" },
        { "col gets a colgroup", "<table><col></table>", "table(colgroup(col()))" },
        { "blank text in a table stays in it", "<div><table> <tr><td>a</td></tr></table></div>",
            "div(table(\" \" tbody(tr(td(\"a\")))))" },
        { "script raw text", "<script>if (a<b) x()</script>c", "script({if (a<b) x()}) \"c\"" },
        { "unterminated script", "<style>p{}", "style({p{}})" },
        { "raw text end needs a name boundary", "<script>a</scripts>b</script>", "script({a</scripts>b})" },
        { "xmp text is raw text", "<xmp><b>&amp;</b></xmp>x", "xmp(\"<b>&amp;</b>\") \"x\"" },
        { "a noscript in a head noscript is dropped", "<head><noscript><noscript><!--c--></noscript>",
            "head(noscript(<!--c-->))" },
        { "white space after the head stays there", "<title>t</title> x", "title(\"t\") \" \" \"x\"" },
        { "comments and doctype", "<!DOCTYPE html><!-- c -->x", "<!!DOCTYPE html> <!-- c --> \"x\"" },
        { "a doctype after the first tag is ignored", "<!DOCTYPE html><!DOCTYPE html><p>a</p><!DOCTYPE html><br>",
            "<!!DOCTYPE html> p(\"a\") br()" },
        { "unterminated comment", "a<!-- rest", "\"a\" <!-- rest-->" },
        { "no tag end: the rest is text", "a<b c=\"d>e", "\"a\" \"<b c=\"d>e\"" },
        { "a < before a space is text", "a< >b", "\"a< >b\"" },
        { "unclosed head ends at the body", "<head><title>t</title><body><p>x", "head(title(\"t\")) body(p(\"x\"))" },
        { "unclosed head ends at a body element", "<head><meta a=1><div>x", "head(meta[a=1]()) div(\"x\")" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Full(c.Html), c.Expected) << c.Name;
    // The white space kept in the head, the lines of raw text and the ignored doctypes
    // (with the tag or comment before them) write back as they came.
    for (const std::string source : { "<title>t</title>\r\n x<xmp>a\r\nb</xmp>",
             "<!DOCTYPE html><!DOCTYPE html><p>a</p><!DOCTYPE html><br><!doctype x><table><!doctype y></table>"
             "<!-- c --><!DOCTYPE z>" })
        EXPECT_EQ(NodeToHtml(ParseHtmlTree(source, hpmFullFidelity).get()), source);
}

TEST(HtmlParser, Attributes)
{
    const TTreeCase cases[] = {
        { "names lower-cased, values trimmed", "<a HREF=\" x \" Title=y>", "a[href=x][title=y]()" },
        // The first attribute of a name wins; a repeated one is dropped (HTML §13.2.5.33).
        { "empty then value keeps the empty one", "<a b c=1 b=2>", "a[b=][c=1]()" },
        { "value then empty keeps value", "<a b=1 b>", "a[b=1]()" },
        { "two values: the first stands", "<a b=1 c b=2>", "a[b=1][c=]()" },
        { "a script link before a web link stays the link", "<a href=\"javascript:x\" href=\"https://e/\">",
            "a[href=javascript:x]()" },
        { "single quotes and slash in unquoted value", "<a href=/x/ t='a b'>", "a[href=/x/][t=a b]()" },
        { "entities decoded", "<a t=\"&lt;&amp;&quot;&#65;&nbsp;\">", "a[t=<&\"A\xC2\xA0]()" },
        { "legacy name before = stays in attributes", "<a href=\"?x=1&copy=2&amp;y\">", "a[href=?x=1&copy=2&y]()" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Full(c.Html), c.Expected) << c.Name;
}

TEST(HtmlParser, SourceTokens)
{
    auto root = ParseHtmlTree("<P class=x>a &amp; b</P ><script >s</script >", hpmFullFidelity);
    THtmlNode* p = BodyOf(root.get())->Children[0];
    EXPECT_EQ(p->TagName, "p");
    EXPECT_EQ(p->SourceOpenToken(), "<P class=x>");
    EXPECT_EQ(p->SourceCloseToken(), "</P >");
    EXPECT_EQ(p->Children[0]->Text, "a & b");
    EXPECT_EQ(p->Children[0]->SourceText(), "a &amp; b");
    THtmlNode* script = BodyOf(root.get())->Children[1];
    EXPECT_EQ(script->SourceCloseToken(), "</script >");
    EXPECT_EQ(script->Children[0]->Kind, hnRawText);

    auto light = ParseHtmlTreeLight("<p>a &amp; b</p>");
    EXPECT_EQ(light->Children[0]->Children[0]->Text, "a &amp; b"); // light text stays as written
    EXPECT_TRUE(light->Children[0]->SourceOpenToken().empty());
}

// A node's three source tokens share one block: set and appended in any order, from
// outside or from another of the node's own tokens, each keeps its bytes.
TEST(HtmlParser, SourceTokensKeepEachOthersBytes)
{
    struct TStep {
        char Token; // o(pen), c(lose), t(ext)
        bool Append;
        std::string Text; // "=o", "=c" or "=t": the node's own token of that name
    };
    struct TCase {
        const char* Why;
        std::vector<TStep> Steps;
        std::string Open;
        std::string Close;
        std::string Text;
    };
    const std::string longText(300, 'y');
    const TCase cases[] = {
        { "each token once", { { 'o', false, "<b>" }, { 'c', false, "</b>" }, { 't', false, "x" } }, "<b>", "</b>", "x" },
        { "close before open", { { 'c', false, "</p >" }, { 'o', false, "<P class=x>" } }, "<P class=x>", "</p >", "" },
        { "an empty token makes no block", { { 'o', false, "" }, { 't', true, "" } }, "", "", "" },
        { "emptied in the middle", { { 'o', false, "<i>" }, { 'c', false, "</i>" }, { 't', false, "z" }, { 'c', false, "" } },
            "<i>", "", "z" },
        { "appends grow the token in front of others",
            { { 't', false, "tail" }, { 'o', false, "<a>" }, { 'o', true, "<!--x-->" }, { 'o', true, "</q>" } },
            "<a><!--x--></q>", "", "tail" },
        { "many appends", { { 'c', false, "</b>" }, { 'c', true, longText }, { 'c', true, longText }, { 't', true, "w" } }, "",
            "</b>" + longText + longText, "w" },
        { "set from its own token", { { 'o', false, "<u>" }, { 't', false, "=o" }, { 'c', true, "=t" }, { 'o', true, "=c" } },
            "<u><u>", "<u>", "<u>" },
        { "shortened, then longer again", { { 'o', false, longText }, { 'o', false, "<s>" }, { 'c', false, "</s>" }, { 'o', false, longText } },
            longText, "</s>", "" },
    };
    for (const TCase& test : cases) {
        auto node = THtmlNode::Create(hnElement);
        for (const TStep& step : test.Steps) {
            std::string_view text = step.Text;
            if (step.Text == "=o")
                text = node->SourceOpenToken();
            else if (step.Text == "=c")
                text = node->SourceCloseToken();
            else if (step.Text == "=t")
                text = node->SourceText();
            if (step.Token == 'o')
                step.Append ? node->AppendSourceOpenToken(text) : node->SetSourceOpenToken(text);
            else if (step.Token == 'c')
                step.Append ? node->AppendSourceCloseToken(text) : node->SetSourceCloseToken(text);
            else
                step.Append ? node->AppendSourceText(text) : node->SetSourceText(text);
        }
        EXPECT_EQ(node->SourceOpenToken(), test.Open) << test.Why;
        EXPECT_EQ(node->SourceCloseToken(), test.Close) << test.Why;
        EXPECT_EQ(node->SourceText(), test.Text) << test.Why;
    }
}

TEST(HtmlParser, LightMode)
{
    const TTreeCase cases[] = {
        { "head skipped", "<head><title>t</title><style>p{}</style></head><p>a</p>", "p(\"a\")" },
        { "marker comment kept, others dropped", "<!--velmora-layout-text-source-id=12--><!-- x --><p>a</p>",
            "<!--velmora-layout-text-source-id=12--> p(\"a\")" },
        { "marker in capitals or indented kept, cut short dropped",
            "<!--VELMORA-Layout-Text-Source-Id=7--><!--\n velmora-layout-text-source-id=8-->"
            "<!--velmora-layout-text-source-i--><p>a</p>",
            "<!--VELMORA-Layout-Text-Source-Id=7--> <!--\n velmora-layout-text-source-id=8--> p(\"a\")" },
        { "control characters are blank", "<span>\x01\x1f</span><p>\x01</p>", "span() p(\"\x01\")" },
        { "leading css rule cut", "<p>p { color: red } Hello</p>", "p(\"Hello\")" },
        { "css-only run dropped", "<div>p{font-family:Arial}</div>", "div()" },
        { "blank in span dropped, in p kept", "<span> </span><p> </p>", "span() p(\" \")" },
        { "blank between rows fostered into a block", "<div><table><tr><td>a</td></tr> <tr><td>b</td></tr></table></div>",
            "div(\" \" table(tbody(tr(td(\"a\")) tr(td(\"b\")))))" },
        { "blank between rows dropped outside a block",
            "<span><table><tr><td>a</td></tr> <tr><td>b</td></tr></table></span>",
            "span(table(tbody(tr(td(\"a\")) tr(td(\"b\")))))" },
        { "doctype dropped", "<!DOCTYPE html><p>a", "p(\"a\")" },
        { "xmp text is raw text", "<xmp><b>x</b></xmp>", "xmp(\"<b>x</b>\")" },
        { "script skipped", "<p>a<script>x</script>b</p>", "p(\"a\" \"b\")" },
        { "editor tab keeps blanks", "<span data-vel-editor-tab=\"1\"> </span>", "span[data-vel-editor-tab=1](\" \")" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Light(c.Html), c.Expected) << c.Name;
}

// An unclosed head no longer hides the mail: the skip also ends at visible text, at a
// body start tag or at the first element that cannot stand in a head; "</header" does
// not end a head.
TEST(HtmlParser, LightModeUnclosedHeadDoesNotHideTheMail)
{
    const TTreeCase cases[] = {
        { "body start ends the head", "<head><meta charset=utf-8><title>T</title><body><p>Hi</p>", "body(p(\"Hi\"))" },
        { "first non-head element ends it", "<head><style>p{}</style><div>Hi</div>", "div(\"Hi\")" },
        { "visible text ends it", "<head><title>T</title>Dear customer", "\"Dear customer\"" },
        { "header end tag is not head", "<head><meta x=1></header><p>Hi", "p(\"Hi\")" },
        { "head with header inside a style", "<head><style>/* </header> */</style></head><p>Hi", "p(\"Hi\")" },
        { "comments in head skipped", "<head><!--[if mso]><xml>o</xml><![endif]--></head><p>Hi", "p(\"Hi\")" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Light(c.Html), c.Expected) << c.Name;
}

// Text that merely looks like CSS stays; only runs that are nothing but style rules go.
TEST(HtmlParser, LightModeKeepsTextThatOnlyLooksLikeCss)
{
    const TTreeCase cases[] = {
        { "json", "<p>{\"a\":{\"b\":1}}</p>", "p(\"{\"a\":{\"b\":1}}\")" },
        { "css tip", "<p>Use font-family: Arial; in @media print</p>", "p(\"Use font-family: Arial; in @media print\")" },
        { "code", "<pre>function f() { return 1; }</pre>", "pre(\"function f() { return 1; }\")" },
        { "a leading rule is still cut", "<pre>if (x) { y: 1 } else { z }</pre>", "pre(\"else { z }\")" },
        { "leaked rules only", "<td>.a{color:red} #outlook a{padding:0}</td>", "table(tbody(tr(td())))" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Light(c.Html), c.Expected) << c.Name;
    EXPECT_EQ(StripLeadingCssRules("p{color:red}  x"), "x");
    EXPECT_EQ(StripLeadingCssRules("p{color red} x"), "p{color red} x"); // no ":" inside: not a rule
    EXPECT_EQ(StripLeadingCssRules("a{b:{c}} d"), "d"); // nested braces
    EXPECT_EQ(StripLeadingCssRules("{\"a\":1} d"), "{\"a\":1} d"); // no selector: JSON, not a rule
    EXPECT_EQ(StripLeadingCssRules("a\n{b:c}"), "a\n{b:c}"); // a line break before "{"
    EXPECT_TRUE(IsLikelyCssText("x font-family: y"));
    EXPECT_FALSE(IsLikelyCssText("plain"));
}

// Only a quote that opens an attribute value (after "=") starts a quoted run.
TEST(HtmlParser, ApostropheInUnquotedValueDoesNotSwallowTheMail)
{
    EXPECT_EQ(Full("<img alt=Don't>Rest <b>bold</b>"), "img[alt=Don't]() \"Rest \" b(\"bold\")");
    EXPECT_EQ(Full("<p title = 'a>b'>x</p>"), "p[title=a>b](\"x\")");
    EXPECT_EQ(Full("<p class=\"a\" it's>x</p>"), "p[class=a][it's=](\"x\")");
    // A quoted value that never closes still ends tag parsing.
    EXPECT_EQ(Full("x<a href=\"y>z"), "\"x\" \"<a href=\"y>z\"");
}

TEST(HtmlParser, NestingIsCapped)
{
    std::string html;
    for (int i = 0; i < 100000; ++i)
        html += "<div>";
    html += "x";
    for (auto mode : { hpmFullFidelity, hpmLight }) {
        auto root = ParseHtmlTree(html, mode);
        int depth = 0;
        int elements = 0;
        std::vector<std::pair<const THtmlNode*, int>> pending { { root.get(), 0 } };
        while (!pending.empty()) {
            const auto [node, d] = pending.back();
            pending.pop_back();
            depth = std::max(depth, d);
            elements += node->Kind == hnElement && !node->Implied;
            for (int i = 0; i < node->Children.Count(); ++i)
                pending.push_back({ node->Children[i], d + 1 });
        }
        EXPECT_EQ(elements, 100000);
        // 512 nested divs, the rest appended to the deepest one, the text below it; the
        // full tree's implied html and body stand above them and are not counted.
        EXPECT_EQ(depth, MaxOpenElementDepth + 1 + (mode == hpmFullFidelity ? 2 : 0));
    }
}

// Names outside the tag table are told apart by the whole name in any letter case,
// never by a known tag they start with or that starts them.
TEST(HtmlParser, UnknownTagsMatchTheirWholeName)
{
    const TTreeCase cases[] = {
        { "prefix of a table tag does not close p", "<p>a<tablex>b</tablex>c", "p(\"a\" tablex(\"b\") \"c\")" },
        { "unknown cell name makes no table", "<td2>x</td2>y", "td2(\"x\") \"y\"" },
        { "end tag of a name never opened is dropped", "<div>a</custom>b</div>", "div(\"a\" \"b\")" },
        { "end tag closes the unknown elements above it", "<x-a>1<x-b>2</x-a>3", "x-a(\"1\" x-b(\"2\")) \"3\"" },
        { "end tag of an inner unknown name keeps the outer", "<x-a>1<x-b>2</x-b>3</x-a>",
            "x-a(\"1\" x-b(\"2\") \"3\")" },
        { "capitals fold", "<X-A>1</x-A>2<Tr-X>3</TR-x>4", "x-a(\"1\") \"2\" tr-x(\"3\") \"4\"" },
        { "longer than every table name", "<custom-element-long-name>a</CUSTOM-ELEMENT-LONG-NAME>b",
            "custom-element-long-name(\"a\") \"b\"" },
        { "a known end tag does not close an unknown element", "<lix>a</li>b</lix>c", "lix(\"a\" \"b\") \"c\"" },
        { "an unknown end tag does not close a known element", "<lix>x</lix><ul><li>a</lix>b</ul>",
            "lix(\"x\") ul(li(\"a\" \"b\"))" },
        { "nested same unknown name", "<o:p>1<o:p>2</o:p>3</o:p>4", "o:p(\"1\" o:p(\"2\") \"3\") \"4\"" },
        { "upper-case table tags", "<TABLE><TR><TD>x</TD></TR></TABLE>", "table(tbody(tr(td(\"x\"))))" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Full(c.Html), c.Expected) << c.Name;
        EXPECT_EQ(Light(c.Html), c.Expected) << c.Name;
    }
}

// Node ids count the "<" at or before a node's first character. The parse reads the
// count from a cursor into the table of "<" offsets that moves forward with it; these
// documents make it jump far ahead (over a comment, raw text, an attribute value or a
// skipped head full of "<") and then step to nodes close together.
TEST(HtmlParser, NodeIdsCountTheBracketsBeforeTheNode)
{
    struct TNode {
        std::string At; // the node starts where this first occurs
        THtmlNodeKind Kind;
    };
    struct TCase {
        const char* Name;
        std::string Html;
        THtmlParseMode Mode;
        std::vector<TNode> Nodes; // all nodes of the tree
    };
    const std::string many(40, '<');
    const std::string head = "<head><title>" + many + "</title><style>" + many + "</style></head>";
    const TCase cases[] = {
        { "after a comment", "<!--" + many + "-->x<b>y</b>", hpmFullFidelity,
            { { "<!--", hnComment }, { "x<b>", hnText }, { "<b>", hnElement }, { "y</b>", hnText } } },
        { "after raw text", "<script>" + many + "</script><p>z", hpmFullFidelity,
            { { "<script>", hnElement }, { many, hnRawText }, { "<p>", hnElement }, { "z", hnText } } },
        { "after an attribute value", "<a title=\"" + many + "\">q</a><i>r</i>", hpmFullFidelity,
            { { "<a", hnElement }, { "q<", hnText }, { "<i>", hnElement }, { "r<", hnText } } },
        { "after a skipped head", head + "<p>z</p>", hpmLight, { { "<p>", hnElement }, { "z", hnText } } },
        { "text before and after a long jump", "a<!--" + many + "-->b<!--" + many + "-->c<u>d", hpmFullFidelity,
            { { "a", hnText }, { "<!--", hnComment }, { "b<", hnText }, { "<!--" + many + "-->c", hnComment },
                { "c<u>", hnText }, { "<u>", hnElement }, { "d", hnText } } },
    };
    for (const TCase& c : cases) {
        std::vector<uint64_t> expected;
        for (const TNode& node : c.Nodes) {
            size_t at = c.Html.find(node.At);
            ASSERT_NE(at, std::string::npos) << c.Name << ": " << node.At;
            const auto brackets = static_cast<uint64_t>(std::count(c.Html.begin(), c.Html.begin() + at + 1, '<'));
            expected.push_back(brackets * 8 + node.Kind + 1);
        }
        std::vector<uint64_t> ids;
        auto root = ParseHtmlTree(c.Html, c.Mode);
        WalkPreOrder(root.get(), [&](THtmlNode* node) {
            if (node->Kind != hnDocument && !node->Implied)
                ids.push_back(node->NodeId);
            return true;
        });
        std::sort(expected.begin(), expected.end());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, expected) << c.Name;
    }
}

// The tree builder tests the named tags by id: each has its own, and the other names of
// the table have ids of their own above them.
TEST(HtmlParser, TagIdsOfTheNamedTags)
{
    const std::pair<const char*, uint32_t> named[] = { { "table", tiTable }, { "caption", tiCaption },
        { "colgroup", tiColgroup }, { "col", tiCol }, { "tbody", tiTbody }, { "thead", tiThead }, { "tfoot", tiTfoot },
        { "tr", tiTr }, { "td", tiTd }, { "th", tiTh }, { "p", tiP }, { "ul", tiUl }, { "ol", tiOl }, { "li", tiLi },
        { "dl", tiDl }, { "dd", tiDd }, { "dt", tiDt }, { "select", tiSelect }, { "datalist", tiDatalist },
        { "optgroup", tiOptgroup }, { "option", tiOption }, { "head", tiHead }, { "html", tiHtml }, { "body", tiBody },
        { "br", tiBr }, { "a", tiA } };
    for (const auto& [name, id] : named)
        EXPECT_EQ(TagClass(name).Id, id) << name;
    std::vector<uint32_t> others;
    for (const char* name : { "div", "span", "script", "style", "title", "img", "h1", "b" }) {
        const uint32_t id = TagClass(name).Id;
        EXPECT_GE(id, static_cast<uint32_t>(tiFirstOther)) << name;
        EXPECT_LT(id, TagTableIdCount()) << name;
        others.push_back(id);
    }
    std::sort(others.begin(), others.end());
    EXPECT_EQ(std::adjacent_find(others.begin(), others.end()), others.end());
    EXPECT_EQ(TagClass("tablex").Id, static_cast<uint32_t>(tiNone));
    EXPECT_EQ(TagClass("TABLE").Id, static_cast<uint32_t>(tiNone));
}

TEST(HtmlParser, SourceNodeIdOutsideAParseIsZero)
{
    EXPECT_EQ(SourceNodeId(1, hnElement), 0u);
}

TEST(HtmlEntities, NamedAndNumericReferences)
{
    struct TCase {
        const char* Input;
        const char* Text;
        const char* Attribute;
    };
    const TCase cases[] = {
        { "&eacute;", "\xC3\xA9", "\xC3\xA9" },
        { "&copy; &rsquo; &mdash;", "\xC2\xA9 \xE2\x80\x99 \xE2\x80\x94", "\xC2\xA9 \xE2\x80\x99 \xE2\x80\x94" },
        { "&eacute", "\xC3\xA9", "\xC3\xA9" }, // legacy form without semicolon
        { "&notit;", "\xC2\xACit;", "&notit;" }, // longest legacy prefix; kept in attributes before a letter
        { "&copy=1", "\xC2\xA9=1", "&copy=1" },
        { "&bogus; & &;", "&bogus; & &;", "&bogus; & &;" },
        { "&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8", "\xE2\x89\x82\xCC\xB8" }, // two code points
        { "&#65;&#x42;&#X43", "ABC", "ABC" },
        { "&#0;", "\xEF\xBF\xBD", "\xEF\xBF\xBD" },
        { "&#xD800;", "\xEF\xBF\xBD", "\xEF\xBF\xBD" },
        { "&#x110000;&#99999999999999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "&#x80;", "\xE2\x82\xAC", "\xE2\x82\xAC" }, // windows-1252 euro
        { "&#x1F600;", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
        { "&#;&#x;", "&#;&#x;", "&#;&#x;" },
        { "&NBSP;&nbsp;", "&NBSP;\xC2\xA0", "&NBSP;\xC2\xA0" }, // names are case-sensitive
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeHtmlText(c.Input), c.Text) << c.Input;
        EXPECT_EQ(DecodeHtmlAttributeValue(c.Input), c.Attribute) << c.Input;
    }
    EXPECT_EQ(HtmlNamedReferenceCount, 2231u);
    // Found by fuzzing: an empty value (a null view) reached memchr.
    EXPECT_EQ(DecodeHtmlAttributeValue(std::string_view()), "");
    EXPECT_EQ(Full("<a b c='' d=\"\">"), "a[b=][c=][d=]()");
}

// The flags of tags from the parser's table: names of each class, names that share a
// class with others, names close to a known one and names no table holds, in any case
// through the folded look-up.
TEST(HtmlParser, TagFlagsOfKnownNearAndUnknownNames)
{
    struct TCase {
        const char* Name;
        uint32_t Flags;
    };
    const TCase cases[] = {
        { "td", tfTableCell | tfTableContent | tfBlockText | tfKnown | tfSpecial | tfScopeBoundary | tfFormattingMarker },
        { "th", tfTableCell | tfTableContent | tfBlockText | tfKnown | tfSpecial | tfScopeBoundary | tfFormattingMarker },
        { "tr", tfTableStructure | tfTableContent | tfKnown | tfSpecial },
        { "tbody", tfTableStructure | tfTableContent | tfTableSection | tfKnown | tfSpecial },
        { "table", tfTableStructure | tfClosesP | tfKnown | tfSpecial | tfScopeBoundary },
        { "col", tfVoid | tfTableContent | tfKnown | tfSpecial },
        { "colgroup", tfTableStructure | tfTableContent | tfKnown | tfSpecial },
        { "p", tfClosesP | tfBlockText | tfKnown | tfSpecial },
        { "div", tfClosesP | tfBlockText | tfKnown | tfSpecial },
        { "figcaption", tfClosesP | tfKnown | tfSpecial },
        { "blockquote", tfClosesP | tfBlockText | tfKnown | tfSpecial },
        { "br", tfVoid | tfKnown | tfSpecial | tfReconstructs },
        { "wbr", tfVoid | tfSpecial | tfReconstructs },
        { "img", tfVoid | tfKnown | tfSpecial | tfReconstructs },
        { "b", tfKnown | tfFormatting },
        { "iframe", tfRawText | tfSpecial },
        { "textarea", tfSpecial | tfEscapableRawText },
        { "span", tfKnown },
        { "style", tfLightSkipped | tfRawText | tfHeadContent | tfHeadRawText | tfSpecial },
        { "script", tfLightSkipped | tfRawText | tfHeadContent | tfHeadRawText | tfSpecial },
        { "head", tfLightSkipped | tfHeadContent | tfSpecial },
        { "title", tfHeadContent | tfHeadRawText | tfSpecial | tfEscapableRawText },
        { "noframes", tfHeadContent | tfHeadRawText | tfSpecial | tfRawText },
        { "h6", tfClosesP | tfBlockText | tfKnown | tfSpecial | tfHeading },
        { "h7", 0 },
        { "t", 0 },
        { "tdx", 0 },
        { "imgs", 0 },
        { "", 0 },
        { "abbr", 0 },
        { "blockquoteblockquote", 0 },
        { "sixteen-letters!", 0 },
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TagFlags(c.Name), c.Flags) << c.Name;
        std::string upper = c.Name;
        for (char& ch : upper)
            ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        EXPECT_EQ(TagFlagsFolded(upper), c.Flags) << upper;
    }
    // The parser hands lower-case names to the table: an upper-case one is not in it.
    EXPECT_EQ(TagFlags("TD"), 0u);
}

// The html, head and body elements the standard's first insertion modes make: implied
// where the markup writes no tag, a byte-order mark before them no text, and a later
// html or body start tag adds its attributes to the element there is.
TEST(HtmlParser, DocumentElementsAreImpliedAndTakeLaterAttributes)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct TCase {
        const char* Name;
        std::string Html;
        const char* Expected; // the full tree's shape, implied elements written as html!
    };
    const auto shapeWithImplied = [](const THtmlNode* ARoot) {
        std::string out;
        const std::function<void(const THtmlNode*)> write = [&](const THtmlNode* ANode) {
            for (int i = 0; i < ANode->Children.Count(); ++i) {
                const THtmlNode* child = ANode->Children[i];
                if (!out.empty() && out.back() != '(')
                    out += " ";
                if (child->Kind != hnElement) {
                    out += child->Kind == hnText ? "\"" + child->Text + "\"" : "#";
                    continue;
                }
                out += child->TagName + (child->Implied ? "!" : "");
                for (const auto& attribute : child->Attributes)
                    out += "[" + attribute.Name + "=" + attribute.Value + "]";
                out += "(";
                write(child);
                out += ")";
            }
        };
        write(ARoot);
        return out;
    };
    const TCase cases[] = {
        { "a fragment", "<p>x</p>", "html!(head!() body!(p(\"x\")))" },
        { "nothing", "", "html!(head!() body!())" },
        { "a byte-order mark before the tags", bom + "<html><body bgcolor=red><p>x</p></body></html>",
            "\"\xEF\xBB\xBF\" html(head!() body[bgcolor=red](p(\"x\")))" },
        { "text before the html tag", "hi<html lang=de><body bgcolor=red>x",
            "html![lang=de](head!() body![bgcolor=red](\"hi\" \"x\"))" },
        { "head content then body content", "<title>t</title><p>x",
            "html!(head!(title(\"t\")) body!(p(\"x\")))" },
        { "content after the html end tag", "<body><p>a</p></body></html><p>b</p>",
            "html!(head!() body(p(\"a\") p(\"b\")))" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(shapeWithImplied(ParseHtmlTree(c.Html, hpmFullFidelity).get()), c.Expected) << c.Name;

    // Light: no implied elements, but the body of a mail with a byte-order mark keeps
    // its attributes and the mark makes no text, and a body tag after text still makes
    // the body around what came before.
    auto light = ParseHtmlTreeLight(bom + "<html><head><title>t</title></head><body bgcolor=red><p>x</p></body></html>");
    EXPECT_EQ(Shape(light.get()), "html(body[bgcolor=red](p(\"x\")))");
    EXPECT_EQ(Shape(ParseHtmlTreeLight("hi<body bgcolor=red><p>x</p>").get()), "body[bgcolor=red](\"hi\" p(\"x\"))");
}

// Rules of the tokenizer and of "in body" and "in table" the parser used to miss, each
// as the standard's tree-construction tests have it.
TEST(HtmlParser, TokensAndBodyRulesOfTheStandard)
{
    const TTreeCase cases[] = {
        { "--!> ends a comment", "a<!-- b --!>c", "\"a\" <!-- b --> \"c\"" },
        { "<!--> is an empty comment", "a<!-->c", "\"a\" <!----> \"c\"" },
        { "</ before a non-letter opens a comment", "a</ x >b", "\"a\" <!-- x --> \"b\"" },
        { "< before a space is text", "a < b<p>c", "\"a < b\" p(\"c\")" },
        { "a processing instruction cut off by the end", "a<?xml", "\"a\" <!?xml>" },
        { "image is img", "<p><image src=x></p>", "p(img[src=x]())" },
        { "the first line break of a pre is dropped", "<pre>\nA</pre>", "pre(\"A\")" },
        { "CR LF and CR are one line break", "<p>a\r\nb\rc</p>", "p(\"a\nb\nc\")" },
        { "a character reference to CR stays a CR", "<p>a&#x0D;b</p>", "p(\"a\rb\")" },
        { "an unclosed script keeps its text", "<script>a</scr", "script({a</scr})" },
        { "a button ends an open button", "<button>a<button>b", "button(\"a\") button(\"b\")" },
        { "a dialog end tag closes the paragraph in it", "<dialog><p>a</dialog>b", "dialog(p(\"a\")) \"b\"" },
        { "rt ends rb in a ruby", "<ruby>a<rb>b<rt>c</ruby>", "ruby(\"a\" rb(\"b\") rt(\"c\"))" },
        { "basefont is void", "<p><basefont>A", "p(basefont() \"A\")" },
        { "a hidden input stays in the table", "<table><input type=hidden><tr><td>x</td></tr></table>",
            "table(input[type=hidden]() tbody(tr(td(\"x\"))))" },
        { "everything after plaintext is its text", "<plaintext><b>x</plaintext>", "plaintext(\"<b>x</plaintext>\")" },
        { "a script start in an escaped script hides its end tag",
            "<script><!--<script></script>x</script>y", "script({<!--<script></script>x}) \"y\"" },
        { "an hr in a select ends its option", "<select><option>a<hr>b</select>",
            "select(option(\"a\") hr() \"b\")" },
        { "an hr in a select ends its optgroup", "<select><optgroup><option>a<hr>b</select>",
            "select(optgroup(option(\"a\")) hr() \"b\")" },
    };
    for (const TTreeCase& c : cases)
        EXPECT_EQ(Full(c.Html), c.Expected) << c.Name;

    // Fragments in a table part: cells of a row, nothing for a cell's own table parts.
    EXPECT_EQ(Shape(ParseHtmlFragment("<td>a</td><td>b", "tr", hpmFullFidelity).get()), "td(\"a\") td(\"b\")");
    EXPECT_EQ(Shape(ParseHtmlFragment("<span><td><span>", "td", hpmFullFidelity).get()), "span(span())");
}

// SVG and MathML elements are foreign content: their own namespace, SVG's names with
// capitals, a "/" that closes them, CDATA sections as text, and an HTML block that ends
// them.
TEST(HtmlParser, ForeignContentKeepsItsNamesAndEnds)
{
    auto root = ParseHtmlTree("<svg viewbox='0 0 1 1'><clippath/><foreignobject><p>a</p></foreignobject>"
                              "<![CDATA[x<y]]></svg><math definitionurl=u><mi>b</mi></math><svg><g><p>c",
        hpmFullFidelity);
    EXPECT_EQ(Shape(root.get()), "svg[viewBox=0 0 1 1](clipPath() foreignObject(p(\"a\")) \"x<y\") "
                                 "math[definitionURL=u](mi(\"b\")) svg(g()) p(\"c\")");
    const THtmlNode* svg = FindElement(root.get(), "svg");
    ASSERT_NE(svg, nullptr);
    EXPECT_EQ(svg->Namespace, hnsSvg);
    EXPECT_EQ(FindElement(root.get(), "clipPath")->Namespace, hnsSvg);
    EXPECT_EQ(FindElement(root.get(), "p")->Namespace, hnsHtml); // in the foreignObject
    EXPECT_EQ(FindElement(root.get(), "mi")->Namespace, hnsMathMl);
}

// The table rules that the light tree, for the layout, follows as the full one does: a
// caption or column part in a cell belongs to the table, one outside any table is dropped
// (while a cell there opens a table), a cell end tag ends the HTML cell across an SVG td,
// and text in a column group leaves it for the table.
TEST(HtmlParser, LightTreesFollowTheTableRulesOfTheStandard)
{
    const TTreeCase cases[] = {
        { "a caption in a cell goes to the table", "<table><tr><td>a<caption>c</caption></table>",
            "table(tbody(tr(td(\"a\"))) caption(\"c\"))" },
        { "a table in a caption nests in it", "<table><caption><table><tr><td>x</table></table>",
            "table(caption(table(tbody(tr(td(\"x\"))))))" },
        { "a col in a cell goes to the table", "<table><tr><td>a<col></table>",
            "table(tbody(tr(td(\"a\"))) colgroup(col()))" },
        { "a col outside a table is dropped, a cell is not", "<p>a<col>b<colgroup><td>c",
            "p(\"a\" \"b\") table(tbody(tr(td(\"c\"))))" },
        { "a cell end tag passes over an SVG td", "<table><tr><td><svg><td><foreignObject><span></td>x</table>",
            "\"x\" table(tbody(tr(td(svg(td(foreignObject(span())))))))" },
    };
    for (const TTreeCase& c : cases) {
        EXPECT_EQ(Light(c.Html), c.Expected) << c.Name;
        EXPECT_EQ(Full(c.Html), c.Expected) << c.Name;
    }
    // The column group keeps the white space before the text (the light tree drops it).
    EXPECT_EQ(Light("<table><colgroup> x</colgroup></table>"), "\"x\" table(colgroup())");
    EXPECT_EQ(Full("<table><colgroup> x</colgroup></table>"), "\"x\" table(colgroup(\" \"))");
}

// A frameset document (full trees): a frameset after the head takes the body's place,
// one after content is dropped; NUL characters leave the body's text.
TEST(HtmlParser, FramesetsAndNulCharactersAsTheStandardReadsThem)
{
    const TTreeCase cases[] = {
        { "a frameset after the head", "<head></head><frameset><frame src=a></frameset>",
            "head() frameset(frame[src=a]())" },
        // (The paste clean-up removes a frameset with what it holds itself.)
        { "a frameset after text is dropped with its frames", "x<frameset><frame>y</frameset>z",
            "\"x\" \"y\" \"z\"" },
        { "a frame in the body is dropped", "<body><frame>a", "body(\"a\")" },
    };
    for (const TTreeCase& c : cases)
        EXPECT_EQ(Full(c.Html), c.Expected) << c.Name;
    EXPECT_EQ(Full(std::string("<p>a\0b</p>", 10)), "p(\"ab\")");
    // A NUL is no white space: before the head it makes the body, which a frameset still
    // takes the place of; in a declaration read as a comment it is a U+FFFD, not blank.
    EXPECT_EQ(Full(std::string("<html> \0 <frameset></frameset>", 30)), "html(frameset())");
    EXPECT_EQ(Full(std::string("<body><!\0>", 10)), "body(<!!\xEF\xBF\xBD>)");
}

// The doctype before the first tag gives the document's mode: quirks without one, with a
// legacy public identifier, or with HTML 4.01 Transitional or Frameset and no system
// identifier; limited quirks with those and a system identifier, and with XHTML 1.0
// Transitional or Frameset; no quirks with the HTML doctype and strict ones.
TEST(HtmlParser, TheDoctypeGivesTheDocumentsMode)
{
    struct TCase {
        const char* Html;
        THtmlDocumentMode Mode;
        bool Doctype;
    };
    for (const TCase& c : std::vector<TCase> {
             { "<html><body>x</body></html>", hdmQuirks, false },
             { "<p>first</p><!DOCTYPE html>", hdmQuirks, false },
             { "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html>", hdmQuirks, true },
             { "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" \"http://www.w3.org/TR/REC-html40/loose.dtd\">",
                 hdmQuirks, true },
             { "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">", hdmQuirks, true },
             { "<!DOCTYPE svg>", hdmQuirks, true },
             { "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
                 hdmLimitedQuirks, true },
             { "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" \"http://www.w3.org/TR/html4/frameset.dtd\">",
                 hdmLimitedQuirks, true },
             { "\xEF\xBB\xBF<!-- c --><!doctype html public \"-//W3C//DTD XHTML 1.0 Transitional//EN\"><html>",
                 hdmLimitedQuirks, true },
             { "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" \"x.dtd\">", hdmLimitedQuirks, true },
             { "<!DOCTYPE html>", hdmNoQuirks, true },
             { "<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
                 hdmNoQuirks, true },
             { "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">", hdmNoQuirks,
                 true } }) {
        bool doctype = !c.Doctype;
        EXPECT_EQ(HtmlDocumentMode(c.Html, &doctype), c.Mode) << c.Html;
        EXPECT_EQ(doctype, c.Doctype) << c.Html;
        // The doctype written for a mode gives that mode again.
        EXPECT_EQ(HtmlDocumentMode(std::string(DoctypeOfDocumentMode(c.Mode)) + "<html>"), c.Mode) << c.Html;
    }
}

// A processing instruction, CDATA in HTML content or any other "<!" that is no doctype is
// a comment of the standard's tree (HTML §13.2.5.41 f.): it is no doctype, and a doctype
// after it still sets the document's mode.
TEST(HtmlParser, DeclarationsBeforeTheDoctypeAreComments)
{
    const struct {
        const char* Html;
        THtmlDocumentMode Mode;
    } cases[] = {
        { "<?xml version=\"1.0\"?><!DOCTYPE html><p>x", hdmNoQuirks },
        { "<!ELEMENT foo><!DOCTYPE html><p>x", hdmNoQuirks },
        { "<![CDATA[x]]><!DOCTYPE html><p>x", hdmNoQuirks },
        { "<!-- c --><!ELEMENT foo><!DOCTYPE html>", hdmNoQuirks },
        { "<!ELEMENT foo><p>x", hdmQuirks },
        { "<?xml version=\"1.0\"?><p>x", hdmQuirks },
    };
    for (const auto& c : cases) {
        bool doctype = false;
        EXPECT_EQ(HtmlDocumentMode(c.Html, &doctype), c.Mode) << c.Html;
        EXPECT_EQ(doctype, c.Mode == hdmNoQuirks) << c.Html;
    }
}
