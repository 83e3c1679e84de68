/*
 * Checks paragraph formatting at two levels: the text functions that read, rewrite and format
 * inline style declarations, and the document commands whose results show up in those styles. For
 * the commands, small helpers bind the formatting values into a TRangeCommand, and RunRangeCases
 * supplies the document and the range from a row. A row gives the start text and offset, the end
 * text and offset, the command and the expected HTML, where an empty string stands for a command
 * that refuses or finds nothing to change. The last tests cover revision changes on a repeated
 * command and what counts as content.
 */
#include <gtest/gtest.h>

#include <limits>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/ParagraphCommands.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

TEST(StyleDeclarations, SetDeclaration)
{
    struct Case {
        std::string Style;
        std::string Property;
        // An empty value removes the declaration, or adds nothing if there was none.
        std::string Value;
        std::string Expected;
    };
    // The first match is rewritten where it stands and later duplicates go: setting a to 9 in
    // "a:1;b:2;a:3" gives "a:9;b:2;". Names match without regard to case and keep their spelling,
    // as "COLOR :blue" shows. A new declaration goes at the end, with a ";" put before it only if
    // the style lacks one. In the row with the escaped quote, the string runs on past it, so its
    // "color:x" is content and only the final color:red is removed. Text without a colon is
    // carried along.
    const Case cases[] = {
        { "color:red", "text-align", "center", "color:red;text-align:center" },
        { "color:red;", "text-align", "center", "color:red;text-align:center" },
        { "", "text-align", "center", "text-align:center" },
        { "text-align: left; color:red", "text-align", "center", "text-align:center; color:red" },
        { "a:1;b:2;a:3", "a", "9", "a:9;b:2;" },
        { "x:1; list-style-type:disc", "list-style-type", "", "x:1;" },
        { "COLOR :red", "color", "blue", "COLOR :blue" },
        { "", "color", "", "" },
        // A ";" or ":" inside quotes or parentheses neither separates nor names.
        { "font-family:\"a;b\";color:red", "color", "blue", "font-family:\"a;b\";color:blue" },
        { "background:url(a;color:b.png)", "color", "red", "background:url(a;color:b.png);color:red" },
        { "content:'it\\'s;color:x';color:red", "color", "", "content:'it\\'s;color:x';" },
        { "x:f(g(1;2);3);y:1", "y", "2", "x:f(g(1;2);3);y:2" },
        // A closing parenthesis at depth 0 is ignored.
        { "x:a);y:1", "y", "2", "x:a);y:2" },
        { "junk;color:red", "color", "", "junk;" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Style + " / " + c.Property);
        EXPECT_EQ(SetStyleDeclaration(c.Style, c.Property, c.Value), c.Expected);
    }
}

TEST(StyleDeclarations, ReadDeclaration)
{
    std::string value;
    // With duplicates the last one is read, whereas SetStyleDeclaration writes into the first. The
    // name matches in any case, the value is trimmed, and "!important" stays part of it.
    EXPECT_TRUE(TryReadStyleDeclaration("color:red; COLOR : blue !important ", "color", value));
    EXPECT_EQ(value, "blue !important");
    EXPECT_TRUE(TryReadStyleDeclaration("font-family:\"x;color:y\"", "font-family", value));
    EXPECT_EQ(value, "\"x;color:y\"");
    EXPECT_FALSE(TryReadStyleDeclaration("font-family:\"x;color:y\"", "color", value));
    // A failed read clears the value; without that, the font-family text from the read before
    // would still be here.
    EXPECT_EQ(value, "");
    // A bare name without a colon is no declaration.
    EXPECT_FALSE(TryReadStyleDeclaration("margin-left", "margin-left", value));
}

TEST(StyleDeclarations, CssLengths)
{
    struct Case {
        const char* Text;
        bool Ok;
        double Px;
    };
    // Absolute units convert at 96 px to the inch: 9pt is 9 * 96 / 72 = 12, 1.5pc is 1.5 * 16 = 24
    // and 10mm is 10 * 96 / 25.4, about 37.795. A number without a unit counts as px, and units
    // ignore case. Relative units, keywords, a decimal comma and a trailing "!important" are
    // refused.
    const Case cases[] = {
        { "12px", true, 12 },
        { " 9PT ", true, 12 },
        { "1.5pc", true, 24 },
        { "0.5in", true, 48 },
        { "2.54cm", true, 96 },
        { "10 mm", true, 37.795275590551185 },
        { "-3", true, -3 },
        { "+4px", true, 4 },
        { "1em", false, 0 },
        { "50%", false, 0 },
        { "auto", false, 0 },
        { "12px !important", false, 0 },
        { "px", false, 0 },
        { "", false, 0 },
        { "1,5px", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The -1 shows that a failed parse also writes its result, since those rows expect 0.
        double px = -1;
        EXPECT_EQ(TryParseCssLengthPx(c.Text, px), c.Ok);
        EXPECT_NEAR(px, c.Px, 1e-9);
    }
}

TEST(StyleDeclarations, NumberFormats)
{
    // The float widens to a double slightly below 1.15; rounding to three decimals and dropping
    // trailing zeros hides that.
    EXPECT_EQ(FormatCssNumber(1.15f), "1.15");
    EXPECT_EQ(FormatCssNumber(2.0), "2");
    EXPECT_EQ(FormatCssNumber(100.0 / 3), "33.333");
    // Rounds to zero and must not come out as "-0".
    EXPECT_EQ(FormatCssNumber(-0.0001), "0");
    // A length that rounds to zero is written without a unit.
    EXPECT_EQ(FormatParagraphPx(0.0004), "0");
    EXPECT_EQ(FormatParagraphPx(6), "6px");
    EXPECT_EQ(FormatParagraphPx(-12.5), "-12.5px");
    // Unlike FormatCssNumber, this keeps the ".0". The stepped line heights further down rely on
    // it, as in "3.0".
    EXPECT_EQ(FormatCssNumberOneDecimal(1), "1.0");
    EXPECT_EQ(FormatCssNumberOneDecimal(2.4), "2.4");
}

namespace {

// The lambda captures by value, so the command can run after this helper has returned. The other
// helpers do the same.
TRangeCommand Align(THtmlEditorParagraphAlignment alignment)
{
    return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
        return d.ApplyParagraphAlignmentById(s, so, e, eo, alignment);
    };
}

// The line height is a bare factor; before and after are in px and end up as margins, or as
// padding when the text sits directly in a cell.
TRangeCommand Spacing(float lineHeight, float before, float after)
{
    return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
        return d.ApplyParagraphSpacingById(s, so, e, eo, lineHeight, before, after);
    };
}

// The delta is added to the current factor, which counts as 1 when it is absent or a percentage.
TRangeCommand StepLineHeight(float delta)
{
    return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
        return d.AdjustParagraphLineHeightById(s, so, e, eo, delta);
    };
}

TRangeCommand StepIndent(int delta)
{
    return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
        return d.AdjustParagraphIndentById(s, so, e, eo, delta);
    };
}

// What the spacing command writes on a block for a factor of 1.5, in this order. Inline elements
// get only the first two declarations, so their rows spell them out.
const std::string Lh15 = "line-height:1.5;mso-line-height-rule:auto;height:auto;min-height:0";

}

// Stepped values are clamped, not refused. A line height of 1.2 stepped by -0.5 would be 0.7 and
// stops at 1.0, and 1 stepped by 5 stops at 3.0. A left margin of 10px stepped by -24 stops at
// 0px, and 0.5in becomes 48 + 24 = 72px. Once a value sits at its limit, another step changes
// nothing. The spacing command, by contrast, refuses factors such as 0.4 or 4.5.
TEST(ParagraphFormatting, Commands)
{
    // A paragraph that the range only touches at offset 0 is still formatted. In a cell, the cell
    // and its row also get automatic height, because a fixed one could hold back the new spacing;
    // the height attribute goes too. Inline elements take the new line height, but a code element
    // does so only if it already had one.
    RunRangeCases({
        { "range ending at offset 0 of the next paragraph", "<p>ab</p><p>cd</p>", "ab", 1, "cd", 0,
            Align(hepaCenter), "<p style=\"text-align:center\">ab</p><p style=\"text-align:center\">cd</p>" },
        { "positions in any order", "<p>ab</p><p>cd</p>", "cd", 1, "ab", 1, Align(hepaJustify),
            "<p style=\"text-align:justify\">ab</p><p style=\"text-align:justify\">cd</p>" },
        { "white space between paragraphs belongs to the div", "<div><p>a</p> <p>b</p></div>", "a", 0, "b", 1,
            Align(hepaRight),
            "<div style=\"text-align:right\"><p style=\"text-align:right\">a</p> <p style=\"text-align:right\">b</p></div>" },
        { "an image alone", "<p>a<img src=\"x\"></p>", "<img", 0, "<img", 1, Align(hepaCenter),
            "<p style=\"text-align:center\">a<img src=\"x\"></p>" },
        { "existing declaration replaced in place", "<p style=\"color:red; text-align: left\">a</p>", "a", 0, "a", 0,
            Align(hepaRight), "<p style=\"color:red; text-align:right\">a</p>" },
        { "same value again", "<p style=\"text-align:center\">a</p>", "a", 0, "a", 1, Align(hepaCenter), "" },
        { "text outside any paragraph", "<span>a</span>", "a", 0, "a", 1, Align(hepaCenter), "" },

        { "spacing on paragraphs and their inline elements",
            "<p>a<b>b</b><span style=\"x:1\">c</span><code style=\"LINE-HEIGHT:2\">d</code><code>e</code></p>", "a", 0,
            "e", 1, Spacing(1.5f, 6, 12.25f),
            "<p style=\"" + Lh15 + ";margin-top:6px;margin-bottom:12.25px\">a<b style=\"line-height:1.5;mso-line-height-rule:auto\">b</b>"
                "<span style=\"x:1;line-height:1.5;mso-line-height-rule:auto\">c</span>"
                "<code style=\"LINE-HEIGHT:1.5;mso-line-height-rule:auto\">d</code><code>e</code></p>" },
        { "text directly in a cell: padding, row and height attribute",
            "<table><tbody><tr><td height=\"20\" style=\"color:red\">x</td></tr></tbody></table>", "x", 0, "x", 1,
            Spacing(1.5f, 6, 0),
            "<table><tbody><tr style=\"height:auto;min-height:0\"><td style=\"color:red;" + Lh15
                + ";padding-top:6px;padding-bottom:0\">x</td></tr></tbody></table>" },
        { "paragraph inside a cell", "<table><tbody><tr><td><p>x</p></td></tr></tbody></table>", "x", 0, "x", 1,
            Spacing(1.5f, 0, 0),
            "<table><tbody><tr style=\"height:auto;min-height:0\"><td style=\"height:auto;min-height:0\"><p style=\""
                + Lh15 + ";margin-top:0;margin-bottom:0\">x</p></td></tr></tbody></table>" },
        { "line height 0.5 accepted", "<p>a</p>", "a", 0, "a", 1, Spacing(0.5f, 0, 0),
            "<p style=\"line-height:0.5;mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;margin-bottom:0\">a</p>" },
        { "line height 4 accepted", "<p>a</p>", "a", 0, "a", 1, Spacing(4, 0, 32767),
            "<p style=\"line-height:4;mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;margin-bottom:32767px\">a</p>" },
        { "line height 0.4 refused", "<p>a</p>", "a", 0, "a", 1, Spacing(0.4f, 0, 0), "" },
        { "line height 4.5 refused", "<p>a</p>", "a", 0, "a", 1, Spacing(4.5f, 0, 0), "" },
        { "line height NaN refused", "<p>a</p>", "a", 0, "a", 1, Spacing(std::numeric_limits<float>::quiet_NaN(), 0, 0), "" },
        { "negative spacing refused", "<p>a</p>", "a", 0, "a", 1, Spacing(1, -1, 0), "" },
        { "spacing above 32767 refused", "<p>a</p>", "a", 0, "a", 1, Spacing(1, 0, 40000), "" },
        { "line height sets spacing to 0", "<p style=\"margin-top:8px\">a</p>", "a", 0, "a", 1,
            [](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
                // The existing margin-top is rewritten in place and therefore stays first, while
                // the rest is appended after it.
                return d.ApplyParagraphLineHeightById(s, so, e, eo, 1.15f);
            },
            "<p style=\"margin-top:0;line-height:1.15;mso-line-height-rule:auto;height:auto;min-height:0;margin-bottom:0\">a</p>" },

        { "line height stepped from none", "<p>a</p>", "a", 0, "a", 1, StepLineHeight(0.1f),
            "<p style=\"line-height:1.1;margin-top:0;margin-bottom:0\">a</p>" },
        { "line height stepped down, one decimal", "<p style=\"line-height:1.2\">a</p>", "a", 0, "a", 1,
            StepLineHeight(-0.5f), "<p style=\"line-height:1.0;margin-top:0;margin-bottom:0\">a</p>" },
        { "line height stepped to the maximum", "<p>a</p>", "a", 0, "a", 1, StepLineHeight(5),
            "<p style=\"line-height:3.0;margin-top:0;margin-bottom:0\">a</p>" },
        { "a percentage counts as 1", "<p style=\"line-height:150%\">a</p>", "a", 0, "a", 1, StepLineHeight(0.2f),
            "<p style=\"line-height:1.2;margin-top:0;margin-bottom:0\">a</p>" },
        { "zero step refused", "<p>a</p>", "a", 0, "a", 1, StepLineHeight(0.0005f), "" },
        { "nothing to change", "<p style=\"line-height:3.0;margin-top:0;margin-bottom:0\">a</p>", "a", 0, "a", 1,
            StepLineHeight(1), "" },

        { "indent from none", "<p>a</p>", "a", 0, "a", 1, StepIndent(24), "<p style=\"margin-left:24px\">a</p>" },
        { "outdent to zero keeps the unit", "<p style=\"margin-left:10px\">a</p>", "a", 0, "a", 1, StepIndent(-24),
            "<p style=\"margin-left:0px\">a</p>" },
        { "inches converted", "<p style=\"margin-left:0.5in\">a</p>", "a", 0, "a", 1, StepIndent(24),
            "<p style=\"margin-left:72px\">a</p>" },
        { "an auto margin refuses the whole range", "<p>a</p><p style=\"margin-left:auto\">b</p>", "a", 0, "b", 1,
            StepIndent(24), "" },
        { "at the maximum", "<p style=\"margin-left:1920px\">a</p>", "a", 0, "a", 1, StepIndent(24), "" },
        { "outdent without a margin", "<p>a</p>", "a", 0, "a", 1, StepIndent(-24), "" },
        { "zero step", "<p>a</p>", "a", 0, "a", 1, StepIndent(0), "" },
    });
}

TEST(ParagraphFormatting, Layout)
{
    // Spacing before and after is fixed at 0, so rows vary only the line height and the three
    // indents.
    auto layout = [](float lineHeight, float left, float right, float first) -> TRangeCommand {
        return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
            return d.ApplyParagraphLayoutById(s, so, e, eo, lineHeight, 0, 0, left, right, first);
        };
    };
    // The number closing a row counts the steps that marked the document: three for the indents
    // alone, four when spacing applies as well. Indents are checked before anything is written,
    // since a NaN or -40000 refuses the whole layout even though its line height of 1 is valid.
    RunRangeCases({
        // The spacing step refuses a line height of 10; the three indents still apply,
        // each marking the document on its own.
        { "indents despite a refused line height", "<p>a</p>", "a", 0, "a", 1, layout(10, 12, 0, -6),
            "<p style=\"margin-left:12px;margin-right:0;text-indent:-6px\">a</p>", 3 },
        { "everything", "<p>a</p>", "a", 0, "a", 1, layout(2, 0.0004f, 1.5f, 0),
            "<p style=\"line-height:2;mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;margin-bottom:0;"
            "margin-left:0;margin-right:1.5px;text-indent:0\">a</p>",
            4 },
        { "an indent that is not a number", "<p>a</p>", "a", 0, "a", 1, layout(1, std::numeric_limits<float>::quiet_NaN(), 0, 0), "" },
        { "an indent too large", "<p>a</p>", "a", 0, "a", 1, layout(1, 0, -40000, 0), "" },
    });
}

TEST(ParagraphFormatting, SecondAlignmentChangesNothing)
{
    auto document = ParseHtmlDocument("<p>ab</p>");
    const uint64_t id = FindText(document->Root(), "ab")->NodeId;
    EXPECT_TRUE(document->ApplyParagraphAlignmentById(id, 0, id, 2, hepaCenter));
    const uint64_t revision = document->Revision();
    EXPECT_FALSE(document->ApplyParagraphAlignmentById(id, 0, id, 2, hepaCenter));
    EXPECT_EQ(document->Revision(), revision);
    // Left would differ from the present center, so the refusal comes from the unknown start id
    // and not from an unchanged value.
    EXPECT_FALSE(document->ApplyParagraphAlignmentById(id + 1000, 0, id, 2, hepaLeft));
}

TEST(ParagraphFormatting, MeaningfulContent)
{
    struct Case {
        std::string Html;
        bool Expected;
    };
    // A placeholder counts as empty even with ordinary text in it, and so do white space, no-break
    // spaces and comments. An image or a table counts as content even without text.
    const Case cases[] = {
        { "<div><span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span></div>", false },
        { "<div> \xC2\xA0 </div>", false },
        { "<div><!-- x --></div>", false },
        { "<div><img src=\"a\"></div>", true },
        { "<div><table></table></div>", true },
        { "<div><b>x</b></div>", true },
        { "<div><span data-vel-editor-placeholder=\"1\">text</span></div>", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Html);
        auto document = ParseHtmlDocument(c.Html);
        EXPECT_EQ(HasMeaningfulContent(FindElement(document->Root(), "div")), c.Expected);
    }
}
