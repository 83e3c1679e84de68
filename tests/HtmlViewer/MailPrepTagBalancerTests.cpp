#include "HtmlViewer/MailPrep/TagBalancer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/ScanWork.h"

using namespace HtmlViewer;

namespace {

struct TRepairCase {
    const char* Input;
    const char* Expected;
};

}

TEST(MailPrepTagBalancer, BalanceCases)
{
    const TRepairCase cases[] = {
        { "text</b>more", "textmore" },
        { "<b><i>x</b>y", "<b><i>x</i></b><i>y</i>" },
        { "<p>one<div>two</div>", "<p>one</p><div>two</div>" },
        { "<a href=1>x<a href=2>y", "<a href=1>x</a><a href=2>y</a>" },
        { "<b>bold<table><tr><td>cell</td></tr></table>after",
            "<b>bold</b><table><tr><td>cell</td></tr></table><b>after</b>" },
        { "<ul><li>one<li>two</ul>", "<ul><li>one<li>two</li></li></ul>" },
        { "a<br>b<img src=x><p/>c</br>d</BR class=x>e", "a<br>b<img src=x><p/>c<br>d<br>e" },
        { "<div>x</DIV class=q>", "<div>x</div>" },
        { "<div><span>x</div>", "<div><span>x</span></div>" },
        { "<!-- note --><!DOCTYPE html>x", "<!-- note --><!DOCTYPE html>x" },
        // The typeface of a font element closed before a table goes onto the table, unless
        // the table sets its own typeface or takes it from a class.
        { "<font face=\"Arial\" size=2><table width=9><tr><td>x</td></tr></table></font>",
            "<font face=\"Arial\" size=2></font><table width=9 face=\"Arial\"><tr><td>x</td></tr></table>"
            "<font face=\"Arial\" size=2></font>" },
        { "<font face=Verdana><b><font color=red><table><tr><td>x</td></tr></table>",
            "<font face=Verdana><b><font color=red></font></b></font><table face=\"Verdana\"><tr><td>x</td></tr></table>"
            "<font face=Verdana><b><font color=red></font></b></font>" },
        { "<font face=Arial><table style=\"font-family:Georgia\"></table>",
            "<font face=Arial></font><table style=\"font-family:Georgia\"></table><font face=Arial></font>" },
        { "<font face=Arial><table class=t></table>", "<font face=Arial></font><table class=t></table><font face=Arial></font>" },
        { "<b><table></table>", "<b></b><table></table><b></b>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BalanceHtmlTags(c.Input), c.Expected) << c.Input;
}

TEST(MailPrepTagBalancer, TableStructureCases)
{
    const TRepairCase cases[] = {
        // Content directly in a table, a row group or a row stays where it is written (the
        // parser moves it before the table, as the browsers do): a cell made up for it took
        // a column of the table.
        { "<table><tbody>text</tbody></table>", "<table><tbody>text</tbody></table>" },
        { "<table><tbody> \r\n </tbody></table>", "<table><tbody> \r\n </tbody></table>" },
        { "<table>text<tr><td>x</td></tr></table>", "<table>text<tr><td>x</td></tr></table>" },
        { "<tr><div>x</div></tr>", "<tr><div>x</div></tr>" },
        { "<tbody><img src=y></tbody>", "<tbody><img src=y></tbody>" },
        { "<tr><font face=Arial><td>a</td><td>b</td></font></tr>", "<tr><font face=Arial><td>a</td><td>b</td></font></tr>" },
        { "<tr><td><div>x</div></td></tr>", "<tr><td><div>x</div></td></tr>" },
        { "<div>x</span></div>", "<div>x</div>" },
        // A table start tag directly in a table, a row group or a row closes the open
        // table; in a cell it nests.
        { "<table><tbody><tr><td>a</td></tr><table><tr><td>b</td></tr></table>",
            "<table><tbody><tr><td>a</td></tr></tbody></table><table><tr><td>b</td></tr></table>" },
        { "<table><tr><td>a</td><table><tr><td>b</td></tr></table></td></tr></table>",
            "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>" },
        { "<table><table>", "<table></table><table>" },
        { "<table><tr><td><table><tr><td>b</td></tr></table></td></tr></table>",
            "<table><tr><td><table><tr><td>b</td></tr></table></td></tr></table>" },
        { "<div><table><tr><td>a</td><b><table><tr><td>b</td></tr></table></b></div>",
            "<div><table><tr><td>a</td><b></b></tr></table><table><tr><td>b</td></tr></table></div>" },
        // A cell or row end tag whose element is not open in the innermost table closes
        // nothing.
        { "<table><tr><td><table><tr><td>a</td></td></tr></table>b</td></tr></table>",
            "<table><tr><td><table><tr><td>a</td></tr></table>b</td></tr></table>" },
        { "<table><tr><td><table><tr></td></tr></table>b</td></tr></table>",
            "<table><tr><td><table><tr></tr></table>b</td></tr></table>" },
        { "<table><tr><td><table></tr><tr><td>a</td></tr></table>b</td></tr></table>",
            "<table><tr><td><table><tr><td>a</td></tr></table>b</td></tr></table>" },
        { "<table><tr><td><div></td>b</tr></table>", "<table><tr><td><div></td>b</tr></table>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepairTableStructure(c.Input), c.Expected) << c.Input;
}

// The repairs tell names apart by every byte and by their length (a name with a zero
// byte is not the name before it), whether or not the name has classes, in any case,
// at the lengths around the eight bytes a table key word holds.
TEST(MailPrepTagBalancer, NamesOfEveryKindAreToldApart)
{
    using namespace std::string_literals;
    const struct {
        std::string Input;
        std::string Table;    // RepairTableStructure
        std::string Balanced; // BalanceHtmlTags after it
    } cases[] = {
        { "<table><tr><td\0 class=x>a</td\0 >b</td></tr></table>"s,
            "<table><tr><td\0 class=x>a</td\0 >b</tr></table>"s,
            "<table><tr><td\0 class=x>a</td\0>b</tr></table>"s },
        // Padded with zeros, "h1" falls into the bucket of "h1" itself.
        { "<p>a<h1\0\0\0\0\0\0\0 x>b</h1>c"s,
            "<p>a<h1\0\0\0\0\0\0\0 x>bc"s,
            "<p>a<h1\0\0\0\0\0\0\0 x>bc</h1\0\0\0\0\0\0\0></p>"s },
        { "<div><p\0 x>a</p>b</p\0 y></div>"s,
            "<div><p\0 x>ab</p\0 y></div>"s,
            "<div><p\0 x>ab</p\0></div>"s },
        { "<table><tr><TD>a</Td><tD>b</td></tr></table>"s,
            "<table><tr><TD>a</Td><tD>b</td></tr></table>"s,
            "<table><tr><TD>a</td><tD>b</td></tr></table>"s },
        { "<blockquote><b>x<blockquote>y</blockquote></b>z"s,
            "<blockquote><b>x<blockquote>y</blockquote></b>z"s,
            "<blockquote><b>x<blockquote>y</blockquote></b>z</blockquote>"s },
        { "<blockquotes><b>x<table></table>y</blockquotes>"s,
            "<blockquotes><b>x<table></table>y</blockquotes>"s,
            "<blockquotes><b>x</b><table></table><b>y</b></blockquotes><b></b>"s },
        { "<figcaption><i>a</figcaption>b</i>"s,
            "<figcaption><i>a</figcaption>b</i>"s,
            "<figcaption><i>a</i></figcaption><i>b</i>"s },
        { "<fieldset><fieldsets>a</fieldset>b</fieldsets>"s,
            "<fieldset><fieldsets>a</fieldset>b"s,
            "<fieldset><fieldsets>a</fieldsets></fieldset>b"s },
        { "<abcdefghijklmnop><b>a</abcdefghijklmnop></b>"s,
            "<abcdefghijklmnop><b>a</abcdefghijklmnop></b>"s,
            "<abcdefghijklmnop><b>a</b></abcdefghijklmnop><b></b>"s },
        { "<x-a><b><x-a>t</x-a></b></x-a></x-a>"s,
            "<x-a><b><x-a>t</x-a></b></x-a>"s,
            "<x-a><b><x-a>t</x-a></b></x-a>"s },
        { "<custom><p>a</custom></p></custom>"s,
            "<custom><p>a</custom>"s,
            "<custom><p>a</p></custom>"s },
        { "<o:p><table><tr><o:p>x</o:p></tr></table></o:p>"s,
            "<o:p><table><tr><o:p>x</o:p></tr></table></o:p>"s,
            "<o:p><table><tr><o:p>x</o:p></tr></table></o:p>"s },
        { "<table>text<div>x</div><tr><td>y</td></tr></table>"s,
            "<table>text<div>x</div><tr><td>y</td></tr></table>"s,
            "<table>text<div>x</div><tr><td>y</td></tr></table>"s },
        { "<table><tbody><span>a</span><p>b</p><custom>c</custom></tbody></table>"s,
            "<table><tbody><span>a</span><p>b</p><custom>c</custom></tbody></table>"s,
            "<table><tbody><span>a</span><p>b</p><custom>c</custom></tbody></table>"s },
        { "<table><tr><div>c</div><foo>e</foo><TD>d</td><th>f</th></tr></table>"s,
            "<table><tr><div>c</div><foo>e</foo><TD>d</td><th>f</th></tr></table>"s,
            "<table><tr><div>c</div><foo>e</foo><TD>d</td><th>f</th></tr></table>"s },
        { "<table><tr><td><table><tbody><tr>x<td>y</td></tr></tbody></table>z</td></tr></table>"s,
            "<table><tr><td><table><tbody><tr>x<td>y</td></tr></tbody></table>z</td></tr></table>"s,
            "<table><tr><td><table><tbody><tr>x<td>y</td></tr></tbody></table>z</td></tr></table>"s },
        { "<table><thead><tr><th>h</th></tr></thead><tfoot>f</tfoot><caption>c</caption></table>"s,
            "<table><thead><tr><th>h</th></tr></thead><tfoot>f</tfoot><caption>c</caption></table>"s,
            "<table><thead><tr><th>h</th></tr></thead><tfoot>f</tfoot><caption>c</caption></table>"s },
        { "<p><a href=1>x<p>y<a href=2>z</a></p>"s,
            "<p><a href=1>x<p>y<a href=2>z</a></p>"s,
            "<p><a href=1>x</a></p><a href=1><p>y<a href=2>z</a></p>"s },
        { "<A href=1><table><tr><td><a href=2>x</A></td></tr></table>"s,
            "<A href=1><table><tr><td><a href=2>x</A></td></tr></table>"s,
            "<A href=1><table><tr><td><a href=2>x</a></td></tr></table></a>"s },
        { "<font face=Arial><b><ul><li>a<li>b</ul>c</b></font>"s,
            "<font face=Arial><b><ul><li>a<li>b</ul>c</b></font>"s,
            "<font face=Arial><b></b></font><ul><li>a<li>b</li></li></ul><font face=Arial><b>c</b></font>"s },
        { "<select><option>a<optgroup>b</select><datalist>c</DATALIST>"s,
            "<select><option>a<optgroup>b</select><datalist>c</DATALIST>"s,
            "<select><option>a<optgroup>b</optgroup></option></select><datalist>c</datalist>"s },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RepairTableStructure(c.Input), c.Table) << c.Input;
        EXPECT_EQ(BalanceHtmlTags(RepairTableStructure(c.Input)), c.Balanced) << c.Input;
    }
}

// A "<" that cannot open a tag is text: it is kept (escaped) together with the words
// after it, instead of swallowing them into a made-up tag.
TEST(MailPrepTagBalancer, LoneLessThanKeepsText)
{
    const TRepairCase cases[] = {
        { "a < b and c > d", "a &lt; b and c > d" },
        { "x<3 and <> y", "x&lt;3 and &lt;> y" },
        { "price <", "price &lt;" },
        { "<b>tail <b", "<b>tail &lt;b</b>" },
        { "1 <= 2", "1 &lt;= 2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BalanceHtmlTags(c.Input), c.Expected) << c.Input;
}

// The token walk hands out text as views of the input until a lone "<" makes it
// assemble the text; both kinds must come out whole, in order, and never empty.
TEST(MailPrepTagBalancer, TokenWalkKeepsEveryTextPiece)
{
    const struct {
        const char* Input;
        std::vector<std::pair<bool, std::string>> Tokens;
    } cases[] = {
        { "", {} },
        { "plain", { { false, "plain" } } },
        { "<b><i>", { { true, "<b>" }, { true, "<i>" } } },
        { "a < b<p>c", { { false, "a &lt; b" }, { true, "<p>" }, { false, "c" } } },
        { "<<p>", { { false, "&lt;" }, { true, "<p>" } } },
        { "x<", { { false, "x&lt;" } } },
        { "<p>x<1>y < z</p>", { { true, "<p>" }, { false, "x&lt;1>y &lt; z" }, { true, "</p>" } } },
        { "tail <b", { { false, "tail &lt;b" } } },
        { "<!-- c --><?x?>t", { { true, "<!-- c -->" }, { true, "<?x?>" }, { false, "t" } } },
        // A quoted value holds ">" and "<"; a quote that is never closed leaves the first ">".
        { "<img alt=\"<Logo>\" src=x>a", { { true, "<img alt=\"<Logo>\" src=x>" }, { false, "a" } } },
        { "<b title = 'x > y' id=\"q\">t</b>", { { true, "<b title = 'x > y' id=\"q\">" }, { false, "t" }, { true, "</b>" } } },
        { "<a b=c\"d>e\">", { { true, "<a b=c\"d>" }, { false, "e\">" } } },
        { "<a href=\"q>w>x", { { true, "<a href=\"q>" }, { false, "w>x" } } },
    };
    for (const auto& c : cases) {
        std::vector<std::pair<bool, std::string>> walked;
        ForEachMarkupToken(c.Input, [&](bool AIsTag, std::string_view AText) { walked.emplace_back(AIsTag, AText); });
        EXPECT_EQ(walked, c.Tokens) << c.Input;
        std::vector<std::pair<bool, std::string>> listed;
        for (const auto& token : TokenizeMarkup(c.Input))
            listed.emplace_back(token.IsTag, token.Text);
        EXPECT_EQ(listed, c.Tokens) << c.Input;
    }
}

// Tags whose quoted values close after their first ">", so that no ">" outside quotes
// follows them: each tag's search for its end fails at the end of the input and the walk
// goes on after its first ">". The bytes read stay in proportion to the input at N and
// 2N, and each tag still ends at its first ">".
TEST(MailPrepTagBalancer, QuotedValuesPastTheFirstGtAreReadOnce)
{
    for (const char* unit : { "<a x=\">\"", "<a x='>'", "<a x=\">\" y='>'", "<p title=\"<b>\"", "<a x = \"a>b\" y=\"'\">" }) {
        SCOPED_TRACE(unit);
        const auto repeated = [&](int ACount) {
            std::string html;
            for (int i = 0; i < ACount; ++i)
                html += unit;
            return html;
        };
        const std::string small = repeated(4000);
        const std::string large = repeated(8000);
        size_t tags = 0;
        const uint64_t walkSmall = Velmora::Core::MeasureScanWork(
            [&] { ForEachMarkupToken(small, [&](bool AIsTag, std::string_view) { tags += AIsTag ? 1 : 0; }); });
        EXPECT_EQ(tags, 4000u);
        const uint64_t walkLarge
            = Velmora::Core::MeasureScanWork([&] { ForEachMarkupToken(large, [](bool, std::string_view) {}); });
        EXPECT_LT(walkSmall, small.size() * 8);
        EXPECT_LT(walkLarge, large.size() * 8);
        const uint64_t balanceSmall = Velmora::Core::MeasureScanWork([&] { BalanceHtmlTags(small); });
        const uint64_t balanceLarge = Velmora::Core::MeasureScanWork([&] { BalanceHtmlTags(large); });
        EXPECT_LT(balanceLarge, balanceSmall * 5 / 2);
        const uint64_t tableSmall = Velmora::Core::MeasureScanWork([&] { RepairTableStructure(small); });
        const uint64_t tableLarge = Velmora::Core::MeasureScanWork([&] { RepairTableStructure(large); });
        EXPECT_LT(tableLarge, tableSmall * 5 / 2);
    }
    // Such tags end at their first ">"; a later tag whose quotes do close before a ">"
    // still ends after them.
    std::vector<std::pair<bool, std::string>> walked;
    ForEachMarkupToken("<a x=\">\"<a x=\">\"t<b y='>u<i z=\">\">v",
        [&](bool AIsTag, std::string_view AText) { walked.emplace_back(AIsTag, AText); });
    const std::vector<std::pair<bool, std::string>> expected = { { true, "<a x=\">" }, { false, "\"" },
        { true, "<a x=\">" }, { false, "\"t" }, { true, "<b y='>" }, { false, "u" }, { true, "<i z=\">\">" },
        { false, "v" } };
    EXPECT_EQ(walked, expected);
}

TEST(MailPrepTagBalancer, TagNamesOfWalkTokens)
{
    // Tokens as the walks hand them over ("<" first, ">" last) and the odd ones around
    // them: control bytes trim like spaces at the ends of the name, not inside it.
    const struct {
        const char* Token;
        const char* Name;
    } cases[] = {
        { "<DIV>", "div" },
        { "</Td>", "td" },
        { "<img/>", "img" },
        { "<a href=x>", "a" },
        { "<td\tclass=x>", "td" },
        { "<DIV\f>", "div" },
        { "<td\x01" "b>", "td\x01" "b" },
        { "<td b\x01>", "td" },
        { "</\tTD>", "td" },
        { "</ >", "" },
        { "</>", "" },
        { "<>", "" },
        { "<//p>", "" },
        { "<a>>", "a>" },
        { "<a", "a" },
        { "a>", "a" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractTagName(c.Token), c.Name) << c.Token;
}

TEST(MailPrepTagBalancer, TagNamesAndStartTags)
{
    EXPECT_EQ(ExtractTagName(" < / TD class=x>"), "td");
    EXPECT_EQ(ExtractTagName("<br/>"), "br");
    EXPECT_EQ(ExtractTagName("<!-- c -->"), "!--");
    EXPECT_EQ(ExtractTagName("<!DOCTYPE html>"), "!doctype");
    EXPECT_TRUE(IsEndTagToken(" </p>"));
    EXPECT_TRUE(IsSelfClosingToken("<p/> "));

    std::string name;
    TTagAttributes attributes;
    bool selfClosing = false;
    ASSERT_TRUE(ParseStartTag("<TD ID='contentCell' Align=\"\" width=5 nowrap title=\"a b\" id=last/>", name,
        attributes, selfClosing));
    EXPECT_EQ(name, "td");
    EXPECT_TRUE(selfClosing);
    EXPECT_EQ(IndexOfAttribute(attributes, "align"), -1);
    EXPECT_EQ(IndexOfAttribute(attributes, "nowrap"), -1);
    ASSERT_GE(IndexOfAttribute(attributes, "ID"), 0);
    // The first of a repeated name stands, as the parser takes it.
    EXPECT_EQ(attributes[static_cast<size_t>(IndexOfAttribute(attributes, "id"))].second, "contentCell");
    EXPECT_EQ(attributes[static_cast<size_t>(IndexOfAttribute(attributes, "title"))].second, "a b");
    EXPECT_EQ(attributes[static_cast<size_t>(IndexOfAttribute(attributes, "width"))].second, "5");
    ASSERT_TRUE(ParseStartTag("<a href=\"\" href=\"javascript:x\" HREF=y>", name, attributes, selfClosing));
    EXPECT_EQ(IndexOfAttribute(attributes, "href"), -1);
    for (const char* notStart : { "</td>", "<!-- x -->", "<?xml ?>", "< >", "text" })
        EXPECT_FALSE(ParseStartTag(notStart, name, attributes, selfClosing)) << notStart;
}

// Deep nesting and long runs of unmatched end tags or of "<" without ">" must cost
// work in proportion to the input, not to the input times the depth.
TEST(MailPrepTagBalancer, WorkIsLinearOnHostileNesting)
{
    auto hostile = [](int n) {
        std::string html;
        for (int i = 0; i < n; ++i)
            html += "<div>";
        for (int i = 0; i < n; ++i)
            html += "</x><";
        return html;
    };
    const uint64_t small = Velmora::Core::MeasureScanWork([&] { BalanceHtmlTags(hostile(1000)); });
    const uint64_t large = Velmora::Core::MeasureScanWork([&] { BalanceHtmlTags(hostile(8000)); });
    EXPECT_LT(large, small * 10);
    const uint64_t tableSmall = Velmora::Core::MeasureScanWork([&] { RepairTableStructure(hostile(1000)); });
    const uint64_t tableLarge = Velmora::Core::MeasureScanWork([&] { RepairTableStructure(hostile(8000)); });
    EXPECT_LT(tableLarge, tableSmall * 10);
    // Quotes that are never closed, and values that run on into the next tag.
    for (const char* unit : { "<a b='>x", "<a b=\"c>d", "<p title=\"<b>" }) {
        auto quotes = [&](int n) {
            std::string html;
            for (int i = 0; i < n; ++i)
                html += unit;
            return html;
        };
        const uint64_t quotedSmall = Velmora::Core::MeasureScanWork([&] { BalanceHtmlTags(quotes(1000)); });
        const uint64_t quotedLarge = Velmora::Core::MeasureScanWork([&] { BalanceHtmlTags(quotes(8000)); });
        EXPECT_LT(quotedLarge, quotedSmall * 10) << unit;
    }
}

// A formatting end tag closes what is open above its element and reopens no more than
// three of them, as the adoption agency clones no more than three (HTML §13.2.6.4.7);
// formatting closed before a table or a list and opened again after it likewise. The
// repaired mail then grows in proportion to the mail, never with the depth times the
// count of end tags or tables.
TEST(MailPrepTagBalancer, ReopeningIsBoundedOnHostileNesting)
{
    const std::string longValue(4000, 'v');
    struct TShape {
        const char* Name;
        std::string (*Build)(int, const std::string&);
    };
    const TShape shapes[] = {
        { "formatting around blocks, closed one by one",
            [](int n, const std::string&) {
                std::string html;
                for (int i = 0; i < n; ++i)
                    html += "<b><div>";
                for (int i = 0; i < n; ++i)
                    html += "</b>x";
                return html;
            } },
        { "nested anchors around blocks",
            [](int n, const std::string&) {
                std::string html;
                for (int i = 0; i < n; ++i)
                    html += "<a href=1><div>";
                return html;
            } },
        { "formatting open over many tables",
            [](int n, const std::string&) {
                std::string html;
                const char* names[] = { "b", "i", "u", "s", "em", "font" };
                for (int i = 0; i < n; ++i)
                    html += std::string("<") + names[i % 6] + ">";
                for (int i = 0; i < n; ++i)
                    html += "<table><tr><td>x</td></tr></table>y";
                return html;
            } },
        { "one long attribute over many tables",
            [](int n, const std::string& AValue) {
                std::string html = "<font face=\"" + AValue + "\">";
                for (int i = 0; i < n; ++i)
                    html += "<table><tr><td>x</td></tr></table>y";
                return html;
            } },
        { "one long attribute reopened by many end tags",
            [](int n, const std::string& AValue) {
                std::string html;
                for (int i = 0; i < n; ++i)
                    html += "<b>";
                html += "<span title=\"" + AValue + "\">";
                for (int i = 0; i < n; ++i)
                    html += "</b>x";
                return html;
            } },
    };
    for (const auto& shape : shapes) {
        const std::string html = shape.Build(2000, longValue);
        const std::string tables = RepairTableStructure(html);
        EXPECT_LE(tables.size(), 3 * html.size()) << shape.Name;
        const std::string balanced = BalanceHtmlTags(tables);
        EXPECT_LE(balanced.size(), 4 * html.size() + 4096) << shape.Name;
    }
    // The three innermost are opened again, in their order.
    EXPECT_EQ(BalanceHtmlTags("<b><i><u><s><em>x</b>y"),
        "<b><i><u><s><em>x</em></s></u></i></b><u><s><em>y</em></s></u>");
    EXPECT_EQ(BalanceHtmlTags("<i><u><s><em><table></table>y"),
        "<i><u><s><em></em></s></u></i><table></table><u><s><em>y</em></s></u>");
}
