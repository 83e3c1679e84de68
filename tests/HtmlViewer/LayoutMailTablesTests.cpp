// Mail tables: plain data tables and single-column plain tables, the outermost-table
// collectors, a node serialized at full width (the tree unchanged afterwards), and the
// rewrite of aligned sibling tables into one presentation table: percent pairs, pixel
// pairs, one cell per table, numbers written with a full stop under any locale, and a
// width attribute that cannot smuggle markup into the generated table.

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/MailTables.h"
#include "HtmlViewer/Layout/MarkupNumbers.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;
using HtmlViewerTests::FindElementById;

namespace {

// Puts the tables into a container and returns the generated table for its children. An empty
// string means that they were not rewritten, which several tests rely on.
std::string Pair(const std::string& ATables)
{
    auto tree = ParseHtmlTreeLight("<div id=c>" + ATables + "</div>");
    return BuildAlignedTablePairHtml(FindElementById(tree.get(), "c"), THtmlResolvedStyle(), nullptr);
}

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int CountOf(const std::string& AText, const std::string& APart)
{
    int count = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1))
        ++count;
    return count;
}

TEST(LayoutMailTables, PlainTables)
{
    // The two verdicts are independent: six one-letter rows pass both checks, a cellpadding
    // attribute fails both. Those six rows also show that the minimum text length is not applied
    // to each cell, since "abc" alone is too short and "abcd" is enough.
    struct TCase {
        std::string Html;
        bool Data;
        bool SingleColumn;
    } cases[] = {
        { "<table><tr><td>one two</td><td>three</td></tr><tr><td>four</td><td>five</td></tr></table>", true, false },
        { "<table cellpadding=0><tr><td>one two</td><td>three</td></tr></table>", false, false },
        { "<table><tr><td style=\"padding:4px\">one two</td></tr></table>", false, true },
        { "<table><tr><td>abc</td></tr></table>", false, false }, // three characters
        { "<table><tr><td>text <img src=x.png></td></tr></table>", false, false },
        { "<table>" + std::string(6 * 0, 'x') + "<tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr>"
                + "<tr><td>d</td></tr><tr><td>e</td></tr><tr><td>f</td></tr></table>",
            true, true },
        { "<table><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr><tr><td>e</td></tr>"
          "<tr><td>f</td></tr><tr><td>g</td></tr></table>",
            true, false }, // seven rows
        { "<table border=1><tr><td>abcd</td></tr></table>", false, false },
        { "<table border=x><tr><td>abcd</td></tr></table>", false, true }, // not an integer: counts as 0
        { "<table><tr><td style=\"border:1px solid\">abcd</td></tr></table>", false, false },
    };
    for (const TCase& test : cases) {
        auto tree = ParseHtmlTreeLight(test.Html);
        const THtmlNode* table = FindElement(tree.get(), "table");
        EXPECT_EQ(IsPlainDataTable(table), test.Data) << test.Html;
        EXPECT_EQ(IsSingleColumnPlainTable(table), test.SingleColumn) << test.Html;
    }
    // The 120 b elements together with the row and the cell make at least 122 descendants.
    std::string many = "<table><tr><td>";
    for (int i = 0; i < 120; ++i)
        many += "<b>x</b>";
    many += "</td></tr></table>";
    auto big = ParseHtmlTreeLight(many);
    EXPECT_FALSE(IsPlainDataTable(FindElement(big.get(), "table"))) << "121 element descendants and more";
}

// The nested tables of a cell with and without its plain data tables: without a visible
// plain table left out the two are the same HTML (the cell's layout then reuses the first
// instead of serialising its tables again), and with one they differ by it.
TEST(LayoutMailTables, ComplexTablesTellWhetherAPlainTableWasLeftOut)
{
    // The first table has two cells and no attributes, so it is the kind that gets left out. The
    // second has cellpadding, which keeps it from counting as plain data, and it appears in both
    // forms.
    const std::string plain = "<table><tr><td>one two</td><td>three</td></tr></table>";
    const std::string framed = "<table cellpadding=0><tr><td>framed</td></tr></table>";
    const struct {
        std::string Cell;
        bool LeftOut;
    } cases[] = {
        { framed, false },
        { framed + "<div>" + framed + "</div>", false },
        { plain, true },
        { "<div>" + plain + "</div>" + framed, true },
        { "<div style=\"display:none\">" + plain + "</div>" + framed, false }, // hidden: neither form has it
        { "<p>text only</p>", false },
        { "<table cellpadding=0><tr><td>" + plain + "</td></tr></table>", false }, // written with the table around it
    };
    for (const auto& test : cases) {
        auto tree = ParseHtmlTreeLight("<table><tr><td id=c>" + test.Cell + "</td></tr></table>");
        const THtmlNode* cell = FindElementById(tree.get(), "c");
        ASSERT_NE(cell, nullptr);
        // The flag starts as the opposite of the expected answer, so a call that never writes it
        // fails the test.
        bool leftOut = !test.LeftOut;
        // The fourth argument tells whether plain data tables are included. With false they are
        // left out, and the flag reports whether that happened.
        const std::string complex = CollectComplexTablesHtml(cell, THtmlResolvedStyle(), nullptr, false, &leftOut);
        const std::string all = CollectComplexTablesHtml(cell, THtmlResolvedStyle(), nullptr, true);
        EXPECT_EQ(leftOut, test.LeftOut) << test.Cell;
        // The flag has to agree with the strings themselves: it may be false just when both forms
        // are identical, because a caller then uses one in place of the other.
        EXPECT_EQ(complex == all, !test.LeftOut) << test.Cell << "\n" << complex << "\n" << all;
        // Without the last two arguments the call leaves plain tables out, and the flag may be
        // omitted.
        EXPECT_EQ(complex, CollectComplexTablesHtml(cell, THtmlResolvedStyle(), nullptr)) << test.Cell;
    }
}

TEST(LayoutMailTables, AlignedPairs)
{
    // Two tables of 48% take 96 of 100, and the remaining 4% becomes an empty cell between them.
    std::string percent = Pair("<table align=left width=\"48%\"><tr><td>L</td></tr></table>"
                               "<table align=right width=\"48%\"><tr><td>R</td></tr></table>");
    // A position of 0 means that the result starts with this tag, with nothing written before it.
    EXPECT_EQ(percent.find("<table data-htmlviewer-aligned-percent-pair=\"1\" width=\"100%\" role=\"presentation\""), 0u)
        << percent;
    EXPECT_NE(percent.find("<td valign=\"top\" width=\"48%\" style=\"width:48%;\"><table"), std::string::npos);
    EXPECT_NE(percent.find("<td valign=\"top\" width=\"4%\" style=\"width:4%;\"></td>"), std::string::npos);
    // The source tables give their width as an attribute, so this style text can come just from
    // the generated cells, one for each table.
    EXPECT_EQ(CountOf(percent, "width:48%;"), 2);

    // With 50 and 50 nothing remains for a cell in between, so the result has two cells and lacks
    // the percent pair marker.
    std::string halves = Pair("<table align=left width=\"50%\"><tr><td>L</td></tr></table>"
                              "<table align=right width=\"50%\"><tr><td>R</td></tr></table>");
    EXPECT_EQ(halves.find("aligned-percent-pair"), std::string::npos) << "a sum of 100 is no percent pair";
    EXPECT_EQ(CountOf(halves, "<td valign=\"top\" width=\"50%\" style=\"width:50%;\">"), 2) << halves;

    // One width comes from the attribute and the other from the style, and both end up in the same
    // form on the generated cells. The empty cell between them has no width of its own.
    std::string pixels = Pair("<table align=left width=\"200\"><tr><td>L</td></tr></table>"
                              "<table align=right style=\"width:300px\"><tr><td>R</td></tr></table>");
    EXPECT_NE(pixels.find("<td valign=\"top\" width=\"200\" style=\"width:200px;\">"), std::string::npos) << pixels;
    EXPECT_NE(pixels.find("<td valign=\"top\"></td>"), std::string::npos);
    EXPECT_NE(pixels.find("<td valign=\"top\" width=\"300\" style=\"width:300px;\">"), std::string::npos);

    // Tables without a width share the row evenly. Three of them get 100 / 3, written as the whole
    // number 33, while the pair in the locale test keeps three decimals.
    std::string thirds = Pair("<table align=center><tr><td>A</td></tr></table><table align=center><tr><td>B</td></tr>"
                              "</table><table align=center><tr><td>C</td></tr></table>");
    EXPECT_EQ(CountOf(thirds, "width=\"33%\" style=\"width:33%;\""), 3) << thirds;

    // A paragraph with visible text between the tables prevents the rewrite, so the result is
    // empty.
    EXPECT_TRUE(Pair("<table align=left width=\"40%\"><tr><td>L</td></tr></table><p>between</p>"
                     "<table align=right width=\"40%\"><tr><td>R</td></tr></table>")
                    .empty());
    std::string fillers = Pair("<table align=left width=\"40%\"><tr><td>L</td></tr></table><p>&nbsp;</p><br><img src=x.png>"
                               "<table align=right width=\"40%\"><tr><td>R</td></tr></table>");
    EXPECT_FALSE(fillers.empty()) << "blank paragraphs, breaks and images do not stop the pair";
    EXPECT_EQ(fillers.find("x.png"), std::string::npos) << "the image is left out";
    // A first table that already takes the full 100% is not paired with the one after it.
    EXPECT_TRUE(Pair("<table align=left width=\"100%\"><tr><td>L</td></tr></table>"
                     "<table align=right><tr><td>R</td></tr></table>")
                    .empty());
    // Four aligned tables in a row are not rewritten, whereas the three centred ones above are.
    EXPECT_TRUE(Pair("<table align=left><tr><td>1</td></tr></table><table align=left><tr><td>2</td></tr></table>"
                     "<table align=left><tr><td>3</td></tr></table><table align=left><tr><td>4</td></tr></table>")
                    .empty());
}

// Generated markup writes a full stop also when the program runs in a locale whose
// decimal separator is a comma.
TEST(LayoutMailTables, NumbersAreTheSameUnderACommaLocale)
{
    // The gap is 100 - 2 * 33.3333 = 33.3334, which three decimals turn into 33.333, the same text
    // as for the tables. That is why the count below is three and not two.
    const std::string tables = "<table align=left width=\"33.3333%\"><tr><td>L</td></tr></table>"
                               "<table align=right width=\"33.3333%\"><tr><td>R</td></tr></table>";
    std::string before = Pair(tables);
    EXPECT_EQ(CountOf(before, "width=\"33.333%\" style=\"width:33.333%;\""), 3) << before;
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale changes.
    std::string saved = previous != nullptr ? previous : "C";
    if (!HtmlViewerTests::SetDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    // The rewrite and the probe have to run between setting the comma locale and restoring the
    // saved one.
    std::string under = Pair(tables);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // The locale is restored before the fatal check below. That check leaves the function when it
    // fails, and the tests that run later would otherwise inherit the comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The comparison that follows means something just when the C library really wrote a comma. In
    // a locale with a full stop the two strings would be equal anyway.
    ASSERT_STREQ(probe, "1,5") << "the locale writes a comma";
    EXPECT_EQ(under, before);
    EXPECT_EQ(FormatDecimalNumber(2.5), "2.5");
    EXPECT_EQ(FormatIntegerNumber(2.5), "2") << "halves go to the even neighbour";
    EXPECT_EQ(FormatIntegerNumber(3.5), "4");
}

// A quoted width attribute of one of the tables cannot add elements or attributes to
// the generated table, which is laid out after the mail was cleaned.
TEST(LayoutMailTables, AQuotedWidthCannotInjectMarkup)
{
    // The single quotes let the value contain double quotes and angle brackets. Copied unchanged
    // into width="...", it would end the attribute after 10 and start an img and a td element.
    std::string hostile = "<table align=center width='10\"><img src=\"https://tracker/x.gif\" onerror=\"alert(1)\"><td x=\"'>"
                          "<tr><td>A</td></tr></table><table align=center><tr><td>B</td></tr></table>";
    std::string html = Pair(hostile);
    // An empty result would contain no img either, so the checks below need a table that was
    // really generated.
    ASSERT_FALSE(html.empty());
    // The result is parsed again because elements and attributes are what counts. Searching the
    // text could also hit characters that are merely part of an attribute's value.
    auto tree = ParseHtmlTreeLight(html);
    EXPECT_EQ(FindElement(tree.get(), "img"), nullptr) << html;
    int tds = 0;
    // Returning true keeps the walk going, so cells nested inside the generated ones are counted
    // as well.
    WalkPreOrder(tree.get(), [&](THtmlNode* ANode) {
        tds += ANode->IsTag("td") ? 1 : 0;
        EXPECT_FALSE(ANode->Attributes.Has("onerror")) << html;
        return true;
    });
    // A td coming from the width value would raise the count to five.
    EXPECT_EQ(tds, 4) << "two generated cells around the two tables' own cells: " << html;
}

TEST(LayoutMailTables, FullWidthSerializationRestoresTheTree)
{
    auto tree = ParseHtmlTreeLight("<table id=t width=\"300\" style=\"max-width:400px; width:300px;color:red\"><tr><td>x</td>"
                                   "</tr></table><table id=u><tr><td>y</td></tr></table>");
    THtmlNode* table = FindElementById(tree.get(), "t");
    // This copy of the markup is taken before the call, so the comparison afterwards shows any
    // change left in the tree.
    std::string before = SerializeNodeHtml(table);
    std::string full = SerializeNodeAtFullWidth(table, THtmlResolvedStyle(), nullptr);
    EXPECT_NE(full.find("width=\"100%\""), std::string::npos) << full;
    // The old width is cut out and the new one added at the end. Its semicolon stays behind, hence
    // the two in a row. The max-width part must survive, so the property name has to match as a
    // whole and not just by its ending.
    EXPECT_NE(full.find("style=\"max-width:400px;;color:red;width:100%;\""), std::string::npos) << full;
    EXPECT_EQ(SerializeNodeHtml(table), before);
    THtmlNode* bare = FindElementById(tree.get(), "u");
    std::string plain = SerializeNodeAtFullWidth(bare, THtmlResolvedStyle(), nullptr);
    EXPECT_NE(plain.find("style=\"width:100%;\""), std::string::npos) << plain;
    // This table had neither attribute before the call. Restoring it means removing both again, as
    // an empty one left behind would still count as present.
    EXPECT_FALSE(bare->Attributes.Has("width"));
    EXPECT_FALSE(bare->Attributes.Has("style"));
    // The top byte does not appear in the text, whether it is 00 or FF, and the six digits are
    // written in capitals.
    EXPECT_EQ(FormatHexColor(0x00FFFFFF), "#FFFFFF");
    EXPECT_EQ(FormatHexColor(0xFF102030), "#102030");
}

}
