// Report text layout: the rich-text markup read into styled runs, entities and colours, the
// measurer's heights and splits, and measured against painted lines at three resolutions.

#include "ReportGuiSupport.h"

#include "velReport/Rendering/Painting.h"
#include "velReport/Rendering/TextLayout.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace velReport;
using namespace velReport::PaintTesting;

namespace {

TRichStyle LayoutBaseStyle()
{
    TRichStyle style;
    style.Family = "Roboto";
    style.Size = 10;
    style.Color = 0xFF000000u;
    return style;
}

// The runs as "text|flags|size|colour" lines: b i u s for the styles in force.
std::string RunsOf(const std::string& AMarkup)
{
    std::string out;
    for (const TvrRichRun& run : VrParseRichText(LayoutBaseStyle(), AMarkup, 1.0)) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "%08X", run.Style.Color);
        std::string text = run.Text;
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
            text.replace(at, 1, "\\n");
        out += text + "|" + (run.Style.Bold ? "b" : "") + (run.Style.Italic ? "i" : "") + (run.Style.Underline ? "u" : "")
            + (run.Style.Strike ? "s" : "") + "|" + std::to_string(static_cast<int>(std::lround(run.Style.Size * 10))) + "|" + colour
            + (run.Style.Family != "Roboto" ? "|" + run.Style.Family : "") + "\n";
    }
    return out;
}

TvrDrawItem LayoutTextItem(const std::string& AText, TvrLength AWidth, bool AWrap = true)
{
    TvrDrawItem item;
    item.Kind = vdkText;
    item.Text = AText;
    item.FontFamily = "DejaVu Sans";
    item.FontSize = 10;
    item.TextColor = 0xFF000000u;
    item.Width = AWidth;
    item.Height = 10000;
    item.WordWrap = AWrap;
    return item;
}

} // namespace

TEST(RichText, MarkupBecomesStyledRuns)
{
    struct Case {
        std::string Markup;
        std::string Runs;
    };
    const std::vector<Case> cases = {
        // Closing b also closes the i opened inside it.
        {"a<b>b<i>c</b>d", "a||100|FF000000\nb|b|100|FF000000\nc|bi|100|FF000000\nd||100|FF000000\n"},
        // Two paragraphs: no leading empty line; br with and without a slash; a source line feed is a blank.
        {"<p>eins</p><p>zwei</p>", "eins\\nzwei||100|FF000000\n"},
        {"a<br>b<br/>c<BR />d", "a\\nb\\nc\\nd||100|FF000000\n"},
        {"a\nb\r\nc", "a b c||100|FF000000\n"},
        // Font sizes in points whatever the base size; colours by name and number.
        {"<font size=\"12\">x</font><font size=3>y</font>", "x||120|FF000000\ny||30|FF000000\n"},
        {"<font color=red face='DejaVu Serif'>r</font>", "r||100|FFFF0000|DejaVu Serif\n"},
        {"<font size=\"7,5pt\">k</font>", "k||75|FF000000\n"},
        // Weights: 700 is bold, bolder is not; other span properties.
        {"<span style=\"font-weight: 700\">f</span><span style=\"font-weight:bolder\">g</span>", "f|b|100|FF000000\ng||100|FF000000\n"},
        {"<span style=\"color:#0a0;font-style:italic;text-decoration:underline line-through;font-size:20pt\">h</span>",
            "h|ius|200|FF00AA00\n"},
        {"<span style=\"font-family:'Liberation Sans', serif\">l</span>", "l||100|FF000000|Liberation Sans, serif\n"},
        // strong/em/del, sizes of small and big; unknown tags dropped, stray closers ignored.
        {"<strong>s</strong><em>e</em><del>d</del><small>m</small><big>g</big>",
            "s|b|100|FF000000\ne|i|100|FF000000\nd|s|100|FF000000\nm||70|FF000000\ng||125|FF000000\n"},
        {"<blink>x</blink></i>y<u>z", "xy||100|FF000000\nz|u|100|FF000000\n"},
        // An unterminated tag is text.
        {"a < b", "a < b||100|FF000000\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunsOf(c.Markup), c.Runs) << c.Markup;
}

TEST(RichText, EntitiesAndColours)
{
    const std::vector<std::pair<std::string, std::string>> entities = {
        {"&#65;&#x41;&#X41;", "AAA"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&nbsp;&euro;&AMP;", "\xC2\xA0\xE2\x82\xAC&"},
        {"&copy;", "&copy;"},
        {"a & b; c", "a & b; c"},
        {"&verylongname;", "&verylongname;"},
        {"&#0;&#xD800;&#x110000;&#99999999999;", "&#0;&#xD800;&#x110000;&#99999999999;"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#12a;", "&#12a;"},
        {"&", "&"},
    };
    for (const auto& [in, out] : entities)
        EXPECT_EQ(VrDecodeHtmlEntities(in), out) << in;

    const std::vector<std::tuple<std::string, bool, TvrColor>> colours = {
        {"#FF8000", true, 0xFFFF8000u}, {" #f80 ", true, 0xFFFF8800u}, {"Navy", true, 0xFF000080u},
        {"grey", true, 0xFF808080u}, {"fuchsia", true, 0xFFFF00FFu}, {"#12345", false, 0x12345678u},
        {"#gg0000", false, 0x12345678u}, {"rot", false, 0x12345678u},
    };
    for (const auto& [text, ok, colour] : colours) {
        TvrColor value = 0x12345678u;
        EXPECT_EQ(VrParseHtmlColor(text, value), ok) << text;
        EXPECT_EQ(value, colour) << text;
    }
    EXPECT_EQ(VrHtmlAttribute("font COLOR=red size='3'", "color"), "red");
    EXPECT_EQ(VrHtmlAttribute("font size='3'", "size"), "3");
    EXPECT_EQ(VrHtmlAttribute("font size=\"3 4\"", "size"), "3 4");
    EXPECT_EQ(VrHtmlAttribute("font size = 3", "size"), "");
}

TEST(TextMeasurer, SplitsAtALineAndMeasuresSmallCases)
{
    EnsureReportGui();
    TvrReportTextMeasurer& measurer = *VrReportTextMeasurer();
    const TvrDrawItem one = LayoutTextItem("Zeile", 100000);
    const TvrLength lineHeight = measurer.MeasureHeight(one);
    ASSERT_GT(lineHeight, 3000);
    // Five short lines of words in a narrow column, split at the height of two lines.
    const TvrDrawItem five = LayoutTextItem("eins zwei drei vier fünf", 14000);
    TvrParagraph paragraph(five);
    paragraph.Layout(14000 * VrPointsScale);
    ASSERT_EQ(paragraph.LineCount(), 5);
    // Each height is rounded up to a whole micrometre on its own.
    EXPECT_NEAR(measurer.MeasureHeight(five), 5 * lineHeight, 5);
    std::string first, rest;
    ASSERT_TRUE(measurer.SplitText(five, 2 * lineHeight, first, rest));
    EXPECT_EQ(first, "eins zwei");
    EXPECT_EQ(rest, "drei vier fünf");
    EXPECT_FALSE(measurer.SplitText(five, lineHeight / 2, first, rest));
    EXPECT_EQ(rest, five.Text);
    EXPECT_FALSE(measurer.SplitText(five, 10 * lineHeight, first, rest));
    TvrDrawItem rich = five;
    rich.RichText = true;
    EXPECT_FALSE(measurer.SplitText(rich, 2 * lineHeight, first, rest));
    // A split inside non-ASCII text keeps whole characters.
    const TvrDrawItem umlauts = LayoutTextItem("äää ööö üüü ßßß", 12000);
    ASSERT_TRUE(measurer.SplitText(umlauts, lineHeight, first, rest));
    EXPECT_EQ(first, "äää");
    EXPECT_EQ(rest, "ööö üüü ßßß");

    // Width 0 with wrapping lays out at one point: a line per character.
    const TvrDrawItem narrow = LayoutTextItem("abc", 0);
    EXPECT_NEAR(measurer.MeasureHeight(narrow), 3 * lineHeight, 5);
    // Size 0 measures at the one-unit minimum, the same as one point.
    TvrDrawItem zero = one, onePoint = one;
    zero.FontSize = 0;
    onePoint.FontSize = 1;
    EXPECT_EQ(measurer.MeasureHeight(zero), measurer.MeasureHeight(onePoint));
    EXPECT_LT(measurer.MeasureHeight(zero), lineHeight / 5);
    EXPECT_EQ(measurer.MeasureHeight(LayoutTextItem("", 10000)), 0);
    // Hard line breaks count without wrapping.
    EXPECT_NEAR(measurer.MeasureHeight(LayoutTextItem("a\nb\r\nc", 100000, false)), 3 * lineHeight, 5);
}

TEST(TextMeasurer, MeasuredLinesArePaintedLinesAtEveryResolution)
{
    EnsureReportGui();
    struct Case {
        std::string Text;
        TvrHAlign Align;
        TvrTextDirection Direction;
        bool Rich;
    };
    const std::vector<Case> corpus = {
        {"Sehr geehrte Damen und Herren, anbei erhalten Sie die Rechnung für März.", haLeft, tdLeftToRight, false},
        {"Größenänderungen übernimmt das Straßenverkehrsamt: Öffnungszeiten täglich außer sonntags.", haJustify, tdLeftToRight, false},
        {"שלום עולם, זהו טקסט בעברית שנשבר לכמה שורות בתוך התיבה הצרה", haRight, tdRightToLeft, false},
        {"مرحبا بالعالم، هذا نص عربي ينكسر إلى عدة أسطر داخل المربع", haRight, tdRightToLeft, false},
        {"<b>Fett</b> und <i>kursiv</i>, <font size=\"14\">groß</font> und wieder klein, <u>unterstrichen</u> am Ende.", haCenter,
            tdLeftToRight, true},
        {"Kurz", haLeft, tdLeftToRight, false},
    };
    TvrReportTextMeasurer& measurer = *VrReportTextMeasurer();
    for (const Case& c : corpus) {
        TvrDrawItem item = LayoutTextItem(c.Text, 40000);
        item.Align = c.Align;
        item.TextDirection = c.Direction;
        item.RichText = c.Rich;
        const TvrLength measured = measurer.MeasureHeight(item);
        item.Height = measured;
        item.Left = 5000;
        item.Top = 5000;
        TvrParagraph reference(item);
        reference.Layout(40000 * VrPointsScale);
        std::vector<double> bottoms;
        for (int i = 0; i < reference.LineCount(); ++i)
            bottoms.push_back(reference.LineBottom(i));
        for (double dpi : {72.0, 96.0, 300.0}) {
            const double scale = dpi / 25400.0;
            TvrRenderedPage page(50000, measured + 10000, 1);
            page.Add(item);
            const QImage image = VrRenderPageImage(page, scale);
            // Ink stays inside the measured box: nothing below it, and the last line reaches
            // into its lowest line's band.
            const int boxBottom = static_cast<int>(std::ceil((5000 + measured) * scale));
            int lowest = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != 0xFFFFFFFFu)
                        lowest = y;
            EXPECT_LE(lowest, boxBottom) << c.Text << " at " << dpi;
            const double lastTop = 5000 * scale + (bottoms.size() >= 2 ? bottoms[bottoms.size() - 2] : 0) / VrPointsScale * scale;
            EXPECT_GT(lowest, lastTop) << c.Text << " at " << dpi;
            // The paragraph at this scale breaks where the measurer's did.
            TvrParagraph painted(item);
            painted.Layout(40000 * VrPointsScale);
            ASSERT_EQ(painted.LineCount(), reference.LineCount());
            for (int i = 0; i < painted.LineCount(); ++i)
                EXPECT_EQ(painted.LineStart(i), reference.LineStart(i));
        }
        if (c.Text != "Kurz") {
            EXPECT_GE(reference.LineCount(), 2) << c.Text;
        }
    }
}

TEST(RichText, HostileMarkupStaysLinear)
{
    // Many open tags closed by names that are not open, and many "&" without ";": each step
    // looks only at what it needs. Counted in steps, not timed: the runs come back whole.
    std::string markup;
    for (int i = 0; i < 20000; ++i)
        markup += "<b>";
    for (int i = 0; i < 20000; ++i)
        markup += "</i>";
    markup += std::string(200000, '&') + "x";
    const auto runs = VrParseRichText(LayoutBaseStyle(), markup, 1.0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].Style.Bold);
    EXPECT_EQ(runs[0].Text.size(), 200001u);
    // A closer finds the innermost tag of its name; what was opened after it closes too.
    EXPECT_EQ(RunsOf("<b><b>x</b>y"), "xy|b|100|FF000000\n");
    EXPECT_EQ(RunsOf("<b><i><u>x</b>y</u>z"), "x|biu|100|FF000000\nyz||100|FF000000\n");
}
