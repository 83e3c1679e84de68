// Layout input routines and geometry: lengths and heights from attributes and inline
// styles, tracking pixels, whitespace normalisation, editor tab stops, chrome widths,
// percentage paddings, text-transform, and the form node routines the layout sizes
// controls with.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Forms/FormControlQueries.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;

namespace {

// Runs tables of literal inputs through the layout's input and geometry routines and compares each
// answer with an expected value. Markup cases go through ParseHtmlTreeLight, and the node found in
// the tree is handed to the routine under test. Style cases fill a THtmlResolvedStyle, by hand or
// by ApplyCssDeclarations. The tests share no state, so each can run alone. The last one builds a
// whole layout and compares a button's width with a fresh text measurement.
TEST(LayoutInput, ParseCssLengthPx)
{
    // The -7 passed to the routine is the fallback, and no parsed length gives it, so the table
    // tells two refusals apart: a percentage or an empty text returns the fallback, while keywords
    // and unreadable words return 0. Numbers are held between 1 and 32768, which is why "0" and
    // "-5" both give 1 and "99999" gives 32768. Fractions survive, as in 2.5.
    struct TCase {
        const char* Text;
        float Expected;
    } cases[] = {
        { "12px", 12 }, { "12PX", 12 }, { " 12 px ", 12 }, { "0", 1 }, { "-5", 1 }, { "50%", -7 }, { "auto", 0 },
        { "INHERIT", 0 }, { "revert-layer", 0 }, { "abc", 0 }, { "", -7 }, { "99999", 32768 }, { "2.5", 2.5f },
    };
    for (const auto& test : cases)
        EXPECT_EQ(Layout::ParseCssLengthPx(test.Text, -7), test.Expected) << test.Text;
}

TEST(LayoutInput, GetStyleHeightPx)
{
    THtmlResolvedStyle style;
    // The resolved height differs from the 44px and 30 in the markup, so the result shows its
    // source. An inline height in pixels gives the resolved 20, even where the text says 44px. A
    // keyword such as auto or initial gives 0 and also blocks the attribute. With no inline height
    // the attribute's 30 counts, and with neither the result is 0, not the style's 20. Of two
    // inline heights the last decides.
    style.HeightPx = 20;
    struct TCase {
        const char* Html;
        float Expected;
    } cases[] = {
        { "<img style=\"height: auto !important\" height=30>", 0 },
        { "<img style=\"height:20px\">", 20 },
        { "<img style=\"HEIGHT : 44px; color:red\" height=30>", 20 },
        { "<img style=\"height:revert-layer\">", 0 },
        { "<img style=\"height:10px;height:initial\">", 0 },
        { "<img style=\"color:red\" height=30>", 30 },
        { "<img height=\"30px\">", 30 },
        { "<img>", 0 },
    };
    for (const auto& test : cases) {
        // The root owns the tree and FindElement hands back a node inside it, so the root has to
        // stay in scope until the check is done.
        auto root = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(GetStyleHeightPx(FindElement(root.get(), "img"), style), test.Expected) << test.Html;
    }
    EXPECT_EQ(GetStyleHeightPx(nullptr, style), 0);
}

TEST(LayoutInput, TrackingPixels)
{
    EXPECT_TRUE(IsTrackingPixelImage(1, 1, "https://x.example/open/1", ""));
    // One side of 1 is enough, whatever the other measures. The address matches in any case and
    // with blanks around it, and a last argument of blanks counts as empty.
    EXPECT_TRUE(IsTrackingPixelImage(1, 40, " https://x.example/TRACK?id=4 ", " "));
    // A side of 0 counts as small too, here beside a width of 600.
    EXPECT_TRUE(IsTrackingPixelImage(600, 0, "https://x.example/q/abc", ""));
    // Any real text in the last argument keeps the image, though size and address both match.
    EXPECT_FALSE(IsTrackingPixelImage(1, 1, "https://x.example/open/1", "logo"));
    EXPECT_FALSE(IsTrackingPixelImage(2, 2, "https://x.example/open/1", ""));
    // Size alone does not decide: the address needs one of the known parts, and "pixel" is not
    // among them.
    EXPECT_FALSE(IsTrackingPixelImage(1, 1, "https://x.example/pixel.gif", ""));
    EXPECT_FALSE(IsTrackingPixelImage(1, 1, "  ", ""));
    // Outside table cells only a stated small size counts: an image without sizes
    // whose address happens to contain "open" stays.
    EXPECT_FALSE(IsStatedTrackingPixelImage(0, 0, "https://x.example/opening-hours.png", ""));
    // The same address as above, now with a stated width of 1: the size is what turns the answer.
    EXPECT_TRUE(IsStatedTrackingPixelImage(1, 0, "https://x.example/opening-hours.png", ""));
}

TEST(LayoutInput, TextTestsAndCommentFreeLength)
{
    EXPECT_TRUE(ContainsAnyText("Footer-Links", { "nav", "FOOTER" }));
    // An empty search text matches nothing. A plain substring search would find it at position 0
    // and make every text match.
    EXPECT_FALSE(ContainsAnyText("footer", { "", "head" }));
    EXPECT_FALSE(ContainsAnyText("footer", {}));
    EXPECT_EQ(TextLengthWithoutComments("a<!-- x -->b<!--\ny-->c"), 3u);
    // The shortest comment has its closing dashes directly after the opening ones and still goes
    // whole, leaving "a" and "b".
    EXPECT_EQ(TextLengthWithoutComments("a<!---->b"), 2u);
    // The closing mark may not share dashes with the opening one, so all seven characters count:
    // "a", the five of "<!-->", and "b".
    EXPECT_EQ(TextLengthWithoutComments("a<!-->b"), 7u) << "no \"-->\" after the opening: not a comment";
    EXPECT_EQ(TextLengthWithoutComments("\u00e9<!--a-->-->"), 4u) << "UTF-16 units; the second \"-->\" is text";
}

TEST(LayoutInput, BoundedCommentFreeLengthAgreesWithTheFullCount)
{
    // The bounded test stops counting past its limit, in pieces between comments and in
    // runs of eight bytes: at, below and above the limit it must answer as the full
    // count does, with comments, unclosed comments and characters of two UTF-16 units.
    const std::string run(40, 'x');
    // The run of 40 makes texts longer than several eight-byte steps. With a comment between two
    // runs the length is 80, and the four-byte characters give 2 + 2 + 2 + 1 = 7 units, so the
    // fixed limits 7 and 80 hit exact lengths.
    const std::string texts[] = { "", "abc", "a<!-- x -->b<!--\ny-->c", "a<!-->b", "\u00e9<!--a-->-->",
        run + "<!--" + run + "-->" + run, "\U0001F600\U0001F600<!--c-->\U0001F600z",
        "<!--only-->", run + "<!--unclosed" + run };
    for (const std::string& text : texts) {
        const size_t length = TextLengthWithoutComments(text);
        // The limits are unsigned, so for an empty text length - 1 would wrap round to the largest
        // value; 0 stands in for it.
        for (size_t limit : { size_t(0), length == 0 ? size_t(0) : length - 1, length, length + 1, size_t(7),
                 size_t(8), size_t(41), size_t(80) })
            EXPECT_EQ(TextLengthWithoutCommentsExceeds(text, limit), length > limit)
                << text << " limit " << limit << " length " << length;
    }
}

TEST(LayoutInput, WhitespaceNormalisation)
{
    // Preserving keeps every blank and only turns each line ending into CR LF, with LF CR taken as
    // one ending. Collapsing leaves one blank at either end of the text. Keeping line breaks trims
    // the ends and the blanks beside a break, and two breaks stay two. A no-break space is never
    // collapsed in these cases. Entities are decoded in any case and twice over: "&amp;lt;"
    // becomes "&lt;" and then "<".
    struct TCase {
        const char* Text;
        bool Preserve;
        bool LineBreaks;
        const char* Expected;
    } cases[] = {
        { "a\r\nb\n\rc\rd\ne", true, false, "a\r\nb\r\nc\r\nd\r\ne" },
        { "a\r\nb\n\rc\rd\ne", false, false, "a b c d e" },
        { "  a \t b  ", false, false, " a b " },
        // Collapsed, each line ending (CR LF, LF CR, a lone CR or LF) is one blank, so two
        // endings in a row are two that collapse, and a tab beside one joins the run.
        { "\r\n\n\r\r\r\n\nx", false, false, " x" },
        { "a\r\r\n\n\t b\n", false, false, "a b " },
        { "a\n\n\nb\rc&nbsp;\n", false, false, "a b c\u00a0 " },
        { "\t\ta\r", false, false, " a " },
        { "&amp;lt;b&amp;gt;", false, false, "<b>" },
        { "a&NBSP;b", false, false, "a\u00a0b" },
        { "  a  \u00a0 \n  b ", false, true, "a \u00a0\r\nb" },
        { "x\n\n y", false, true, "x\r\n\r\ny" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(NormalizeTextWhitespace(test.Text, test.Preserve, test.LineBreaks), test.Expected) << test.Text;
}

TEST(LayoutInput, EditorTabStops)
{
    // The interval falls back to 48 and the position to 0. A position of 250000 is cut to 100000,
    // an unknown leader such as "stars" means none, and alignment names match in any case. The
    // last row finds no tab stop, yet its outputs are still expected to hold the defaults.
    struct TCase {
        const char* Html;
        bool Found;
        float Interval;
        float Position;
        THtmlEditorTabAlignment Alignment;
        THtmlEditorTabLeader Leader;
    } cases[] = {
        { "<span data-vel-editor-tab=1 data-vel-tab-interval-px=6>t</span>", true, 48, 0, hetaLeft, hetlNone },
        { "<span data-vel-editor-tab=1 data-vel-tab-position-px=250000 data-vel-tab-alignment=CENTER "
          "data-vel-tab-leader=stars>t</span>",
            true, 48, 100000, hetaCenter, hetlNone },
        { "<span data-vel-editor-tab=1 data-vel-tab-interval-px=12.5 data-vel-tab-leader=middle-dot>t</span>", true,
            12.5f, 0, hetaLeft, hetlMiddleDot },
        // The marker on an ancestor applies deep inside; an inner value other than 1
        // does not stop the search.
        { "<div data-vel-editor-tab=1 data-vel-tab-alignment=decimal><b data-vel-editor-tab=0><i>t</i></b></div>", true,
            48, 0, hetaDecimal, hetlNone },
        { "<span data-vel-editor-tab=2>t</span>", false, 48, 0, hetaLeft, hetlNone },
    };
    for (const auto& test : cases) {
        auto root = ParseHtmlTreeLight(test.Html);
        // None of these four starting values is expected by any row, so an output the routine
        // failed to write shows up as a mismatch.
        float interval = -1, position = -1;
        THtmlEditorTabAlignment alignment = hetaRight;
        THtmlEditorTabLeader leader = hetlDots;
        // The search starts at the text node, so even a marker on the span directly around it is
        // found by going up.
        EXPECT_EQ(TryGetEditorTabStop(HtmlViewerTests::FindText(root.get(), "t"), interval, position, alignment, leader),
            test.Found)
            << test.Html;
        EXPECT_EQ(interval, test.Interval) << test.Html;
        EXPECT_EQ(position, test.Position) << test.Html;
        EXPECT_EQ(alignment, test.Alignment) << test.Html;
        EXPECT_EQ(leader, test.Leader) << test.Html;
    }
}

TEST(LayoutGeometry, ChromeAndPercentPaddings)
{
    EXPECT_EQ(ComputeHorizontalChromeWidth(10, 5, 2), 17);
    // A negative part counts as 0 rather than shrinking the sum: 0 + 5 + 2 = 7.
    EXPECT_EQ(ComputeHorizontalChromeWidth(-4, 5, 2), 7);
    EXPECT_EQ(ComputeHorizontalChromeWidth(10, 5, -1), 15);
    float minWidth = 0, width = 200, maxWidth = 0;
    // The three widths are changed in place. A minimum or maximum of 0 stands for no limit and
    // must stay 0, or the chrome alone would become a limit of 22. The width grows by 10 + 10 + 2;
    // the border argument is added once, so it is the sum of both sides.
    AddChromeToContentWidths(minWidth, width, maxWidth, 10, 10, 2, mbxContentBox);
    EXPECT_EQ(minWidth, 0);
    EXPECT_EQ(width, 222);
    EXPECT_EQ(maxWidth, 0);
    // The call above left 222 here, so the border-box case needs its own start. There the width
    // already includes the chrome.
    width = 200;
    AddChromeToContentWidths(minWidth, width, maxWidth, 10, 10, 2, mbxBorderBox);
    EXPECT_EQ(width, 200);

    // The borders across a box are its left and right ones: a top or bottom border alone
    // adds nothing to the width, and a side turned off takes no room.
    struct TBorderCase {
        const char* Declarations;
        float Horizontal;
        float Vertical;
    };
    // Two-value widths name top and bottom first: "10px 18px" gives 18 + 18 = 36 across and 10 +
    // 10 = 20 down. The padding-only row has no border, so its chrome is 7 + 7 = 14.
    for (const TBorderCase& c : std::vector<TBorderCase> {
             { "border-top: 8px solid #6B4FBB", 0, 8 },
             { "border-bottom: 6px solid #333", 0, 6 },
             { "border: 2px solid #000", 4, 4 },
             { "border-left: 5px solid red; border-top: 9px solid red", 5, 9 },
             { "border-right: 2px solid #c00000", 2, 0 },
             { "border-style: solid; border-width: 10px 18px", 36, 20 },
             { "border-style: solid; border-width: 18px 10px", 20, 36 },
             { "border: 3px solid #000; border-left: none", 3, 6 },
             { "border-top: 4px solid red; border-top: none", 0, 0 },
             { "border-style: solid; border-width: 3px; border-left-width: 0", 3, 6 },
             { "padding: 0 7px", 0, 0 } }) {
        // Each row needs a fresh style, since declarations are applied on top of what the style
        // already holds.
        THtmlResolvedStyle style;
        ApplyCssDeclarations(style, c.Declarations, 0, 0, CssPhaseAll);
        EXPECT_EQ(HorizontalBorderOf(style), c.Horizontal) << c.Declarations;
        EXPECT_EQ(VerticalBorderOf(style), c.Vertical) << c.Declarations;
        EXPECT_EQ(HorizontalChromeOf(style), c.Horizontal + style.PaddingLeft + style.PaddingRight) << c.Declarations;
    }

    // The fixed padding and the share add up: 2 + 10 % of 600 = 62. A negative width gives no
    // share, and a negative fixed padding ends at 0.
    EXPECT_EQ(ResolvePercentPadding(2, 10, 600), 62);
    EXPECT_EQ(ResolvePercentPadding(2, 10, -50), 2);
    EXPECT_EQ(ResolvePercentPadding(-3, 0, 600), 0);

    // Resolving twice keeps the first result: the percentages are cleared.
    THtmlLayoutCell cell;
    cell.PaddingLeft = 4;
    cell.PaddingLeftPercent = 10;
    cell.PaddingBottomPercent = 5;
    cell.PaddingTop = -2;
    ResolveCellPercentPadding(cell, 200);
    // Were the percentage still set, this call would add 10 % of 1000 to the left padding of 24.
    ResolveCellPercentPadding(cell, 1000);
    EXPECT_EQ(cell.PaddingLeft, 24);
    EXPECT_EQ(cell.PaddingBottom, 10) << "vertical paddings resolve against the width";
    EXPECT_EQ(cell.PaddingTop, 0);
    EXPECT_EQ(cell.PaddingLeftPercent, 0);
    THtmlLayoutBlock block;
    block.PaddingRightPercent = 50;
    ResolveBlockPercentPadding(block, 300);
    EXPECT_EQ(block.PaddingRight, 150);
    EXPECT_EQ(block.PaddingRightPercent, 0);
}

TEST(LayoutGeometry, TextTransform)
{
    // Capitalising also lowers the rest of a word, as in "École". A digit or an accented letter
    // takes the first place of its word, so the "r" of "3rd" stays small. The upper and lower case
    // kinds change ASCII letters only and leave "ß", "ü" and "Ä" as they are.
    struct TCase {
        const char* Text;
        THtmlTextTransformKind Kind;
        const char* Expected;
    } cases[] = {
        { "hello world", mttCapitalize, "Hello World" },
        { "o'neil", mttCapitalize, "O'neil" },
        { "x-ray (test)", mttCapitalize, "X-Ray (Test)" },
        { "3rd place", mttCapitalize, "3rd Place" },
        { "\u00c9COLE", mttCapitalize, "\u00c9cole" },
        // Full stop, comma, quotation mark and no-break space are no word boundaries.
        { "a.b,c\"d\u00a0e", mttCapitalize, "A.b,c\"d\u00a0e" },
        { "[a/b\tc", mttCapitalize, "[A/B\tC" },
        { "stra\u00dfe \u00fcber", mttUppercase, "STRA\u00dfE \u00fcBER" },
        { "MiXeD \u00c4", mttLowercase, "mixed \u00c4" },
        { "Same", mttNone, "Same" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(ApplyTextTransform(test.Text, test.Kind), test.Expected) << test.Text;
}

TEST(FormControlQueries, KindsAndDisplayTexts)
{
    // A value goes before a placeholder. Passwords show one bullet per character, not per byte, so
    // "abé" gives three, while their placeholder is shown in clear. An unknown input type is a
    // text field. Button captions are trimmed and collapsed, a textarea's text is not. A select
    // shows its selected option unless that or its group is disabled, then the first usable option
    // with text, else nothing.
    struct TCase {
        const char* Html;
        const char* Tag;
        THtmlViewerFormControlKind Kind;
        const char* Text;
    } cases[] = {
        { "<input value=v placeholder=p>", "input", hfckText, "v" },
        { "<input type=EMAIL placeholder=p>", "input", hfckText, "p" },
        { "<input type=unknown>", "input", hfckText, "" },
        { "<input type=password value=ab\u00e9>", "input", hfckPassword, "\u2022\u2022\u2022" },
        { "<input type=password placeholder=pw>", "input", hfckPassword, "pw" },
        { "<input type=hidden value=h>", "input", hfckHidden, "" },
        { "<input type=checkbox value=c>", "input", hfckCheckbox, "" },
        { "<input type=submit>", "input", hfckSubmit, "Submit" },
        { "<input type=reset>", "input", hfckReset, "Reset" },
        { "<input type=button>", "input", hfckButton, "" },
        { "<input type=image alt=Go>", "input", hfckImageSubmit, "Go" },
        { "<input type=image>", "input", hfckImageSubmit, "Submit" },
        { "<input type=file>", "input", hfckFile, "Choose file" },
        { "<button> Send <b>now</b> </button>", "button", hfckSubmit, "Send now" },
        { "<button type=RESET></button>", "button", hfckReset, "Reset" },
        { "<button type=button></button>", "button", hfckButton, "" },
        { "<textarea placeholder=p> x </textarea>", "textarea", hfckTextarea, " x " },
        { "<textarea placeholder=p></textarea>", "textarea", hfckTextarea, "p" },
        { "<select><option disabled>a<option>b<option selected>c</select>", "select", hfckSelect, "c" },
        { "<select><optgroup disabled><option selected>a</optgroup><option> </option><option>b</select>", "select",
            hfckSelect, "b" },
        { "<select><option disabled selected>a</select>", "select", hfckSelect, "" },
        { "<div>x</div>", "div", hfckNone, "" },
    };
    for (const auto& test : cases) {
        auto root = ParseHtmlTreeLight(test.Html);
        const THtmlNode* node = FindElement(root.get(), test.Tag);
        EXPECT_EQ(GetFormControlKind(node), test.Kind) << test.Html;
        EXPECT_EQ(GetFormControlDisplayText(node), test.Text) << test.Html;
    }
    EXPECT_EQ(GetFormControlKind(nullptr), hfckNone);
    EXPECT_EQ(GetFormControlDisplayText(nullptr), "");
}

}

namespace {

TEST(LayoutAppenders, ButtonsAreAsWideAsTheirMeasuredCaption)
{
    // Without a width of its own a button is its caption measured in its font plus its
    // chrome, not a per-character estimate.
    for (const char* caption : { "Send", "Send the whole form now" }) {
        // The chrome comes to 5 + 5 + 2 x 1 = 12. The content-box sizing keeps it outside the
        // caption's width.
        std::string html = std::string("<p><input type=submit value=\"") + caption + "\" style=\"font-weight:bold;"
            "padding:0 5px;border:1px solid #000;box-sizing:content-box\"></p>";
        THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 800);
        // This has to stop the test on failure, since the next line indexes the first block.
        ASSERT_EQ(blocks.size(), 1u);
        const THtmlLayoutRun& run = blocks[0].Runs.at(0);
        ASSERT_EQ(run.Kind, mlrFormControl);
        // Measured with the run's own size and family but a literal bold, which must match the
        // font-weight in the markup above.
        float measured = MeasureTextWidth(nullptr, caption, run.FontSize, hfsBold, run.FontFamily, 0);
        float chrome = run.Object().FormControlPaddingLeft + run.Object().FormControlPaddingRight
            + 2 * run.Object().FormControlBorderWidth;
        // Without this check a run that lost its paddings and border would still satisfy the
        // equality below, with the chrome missing on both sides.
        EXPECT_GT(chrome, 0);
        // A button is never narrower than 24, so a very short caption would meet that floor
        // instead of its measured width.
        EXPECT_FLOAT_EQ(run.Object().FormControlWidth, std::max(24.0f, measured + chrome)) << caption;
    }
}

}
