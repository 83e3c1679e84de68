// The HTML export: the document frame, each item kind and its edge cases, report data that
// tries to run script (headless Chromium runs none of it) and the W3C checker.

#include "velReport/Export/Formats.h"
#include "velReport/Export/HtmlExport.h"
#include "velReport/Rendering/RenderEngine.h"

#include "ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReport::ExportTesting;

namespace {

// Returns just the markup of one item. The cut starts after the opening tag of the first page and
// ends at the last closing div before the body's end; searching from the back matters because
// items bring closing divs of their own. An item that writes nothing gives an empty string.
std::string HtmlOfItem(const TvrDrawItem& AItem)
{
    TvrRenderedReport report("T");
    report.AddPage(100000, 100000).Add(AItem);
    const std::string html = VrExportHtmlText(report);
    const std::string open = "\">\n";
    const size_t start = html.find(open, html.find("id=\"seite-1\"")) + open.size();
    return html.substr(start, html.rfind("</div>\n</body>") - start);
}

// The box lies 10 mm from the left and 20 mm from the top and is 30 mm by 5 mm. Text, colours and
// stroke keep their defaults, so a case sets only what it is about.
TvrDrawItem HtmlItem(TvrDrawKind AKind)
{
    TvrDrawItem item;
    item.Kind = AKind;
    item.Left = 10000;
    item.Top = 20000;
    item.Width = 30000;
    item.Height = 5000;
    return item;
}

// An empty result means the checker is not there, which the caller turns into a skipped test.
std::string HtmlVnuJar()
{
    const std::string jar = std::string(VELMORA_BIN_DIR) + "/../vnu/node_modules/vnu-jar/build/dist/vnu.jar";
    return std::filesystem::exists(jar) ? jar : std::string();
}

} // namespace

TEST(ReportHtmlExport, AReportWithoutPagesGivesTheFrameWithAnEmptyBody)
{
    TvrRenderedReport report("Titel <&>");
    // The whole frame is compared byte for byte, style sheet included, so a change to the
    // exporter's frame has to be made here as well. The title shows that the report's name is
    // escaped.
    EXPECT_EQ(VrExportHtmlText(report),
        "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Titel &lt;&amp;&gt;</title>"
        "<style>body{background:#888;margin:0;padding:8mm 0;font-family:Roboto,Arial,sans-serif}.p{position:relative;"
        "background:#fff;margin:0 auto 8mm;overflow:hidden;box-shadow:0 1mm 3mm rgba(0,0,0,.35)}.p>div,.p>svg,.p>a{position:"
        "absolute;box-sizing:border-box}.t{display:flex;overflow:hidden;white-space:pre-wrap;line-height:1.2}.g{overflow:"
        "visible}@media print{body{background:none;padding:0}.p{margin:0;box-shadow:none;page-break-after:always}}</style>"
        "</head><body>\n</body></html>\n");
    report.AddPage(210000, 297000);
    // Page ids count from 1, and the page size goes from micrometres to millimetres: 210000
    // becomes 210mm.
    EXPECT_NE(VrExportHtmlText(report).find("<div class=\"p\" id=\"seite-1\" style=\"width:210mm;height:297mm\">\n</div>\n"),
        std::string::npos);
}

TEST(ReportHtmlExport, LengthsColoursEscapesAndMediaTypes)
{
    // Micrometres are divided by 1000 and trailing zeros dropped, so -1500 gives -1.5mm and not
    // -1.500mm.
    EXPECT_EQ(VrCssLength(12345), "12.345mm");
    EXPECT_EQ(VrCssLength(0), "0mm");
    EXPECT_EQ(VrCssLength(-1500), "-1.5mm");
    // Colours are alpha, red, green, blue from the highest byte down. Full alpha gives the short
    // hex form; otherwise alpha is divided by 255 and rounded to three places, so 0x80 is 128 /
    // 255 = 0.502.
    EXPECT_EQ(VrCssColor(0xFFFF0000u), "#FF0000");
    EXPECT_EQ(VrCssColor(0x80FF0000u), "rgba(255,0,0,0.502)");
    EXPECT_EQ(VrCssColor(0x00000000u), "rgba(0,0,0,0)");
    // The apostrophe stays as it is, so escaped text fits element content and double-quoted
    // attributes, but not single-quoted ones.
    EXPECT_EQ(VrHtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;'");
    // Code points HTML forbids, from data, are dropped; the rest of the text stays.
    EXPECT_EQ(VrHtmlEscape("a\xEF\xBF\xBE b\xEF\xBF\xBF c\x01\x7F\xC2\x85\xEF\xB7\x90\xF0\x9F\xBF\xBF\t\xC3\xBC\xF0\x9F\x98\x80"),
        "a b c\t\xC3\xBC\xF0\x9F\x98\x80");
    // The type comes from the leading bytes of the data. The JPEG header contains zero bytes, so
    // its string needs the explicit length of 16; without it the literal would end at the first
    // zero.
    EXPECT_EQ(VrImageMimeType("\x89PNG\r\n\x1a\n...."), "image/png");
    EXPECT_EQ(VrImageMimeType(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 16)), "image/jpeg");
    EXPECT_EQ(VrImageMimeType("kein Bild"), "application/octet-stream");
    EXPECT_EQ(VrSvgDashArray(lsSolid), "");
    // A solid line gives no attribute at all; the others bring their own leading space, so the
    // result can be appended straight to a tag.
    EXPECT_EQ(VrSvgDashArray(lsDashDot), " stroke-dasharray=\"3,1.5,1,1.5\"");
}

TEST(ReportHtmlExport, EachItemKindAndItsEdgeCases)
{
    struct Case {
        const char* Name;
        // Edits a fresh item from HtmlItem before it is exported.
        std::function<void(TvrDrawItem&)> Change;
        TvrDrawKind Kind;
        // The exact markup expected; an empty string means the item must leave no output at all.
        std::string Html;
    };
    // Some numbers follow from rules. Rotation 90 becomes rotate(-90deg), since CSS turns
    // clockwise. A line's drawing area grows by the stroke width on each side: left 10 - 0.5 =
    // 9.5, width 30 + 2 * 0.5 = 31. Polygon points are relative to the item, so {1000, 2500} lands
    // at 11,22.5, and a zero extent becomes 0.001mm. The ellipse halves 3001 as an integer: radius
    // 1.5, centre 11.5. Transparency 0.25 gives opacity 0.75. A link is an empty anchor element
    // over the same box, written before the text.
    const Case cases[] = {
        {"opaque fill", [](TvrDrawItem& A) { A.FillColor = 0xFFFF0000u; }, vdkRect,
            "<div style=\"left:10mm;top:20mm;width:30mm;height:5mm;background:#FF0000;\"></div>\n"},
        {"half transparent fill, round corners", [](TvrDrawItem& A) { A.FillColor = 0x80FF0000u; A.CornerRadius = 1500; }, vdkRect,
            "<div style=\"left:10mm;top:20mm;width:30mm;height:5mm;background:rgba(255,0,0,0.502);border-radius:1.5mm;\"></div>\n"},
        {"stroke width 0", [](TvrDrawItem& A) { A.StrokeColor = 0xFF000000u; }, vdkRect,
            "<div style=\"left:10mm;top:20mm;width:30mm;height:5mm;\"></div>\n"},
        {"transparent stroke", [](TvrDrawItem& A) { A.StrokeWidth = 300; A.StrokeColor = 0x00000000u; }, vdkRect,
            "<div style=\"left:10mm;top:20mm;width:30mm;height:5mm;\"></div>\n"},
        {"dash-dot border is dashed", [](TvrDrawItem& A) { A.StrokeWidth = 300; A.StrokeColor = 0xFF0000FFu; A.LineStyle = lsDashDot; },
            vdkRect, "<div style=\"left:10mm;top:20mm;width:30mm;height:5mm;border:0.3mm dashed #0000FF;\"></div>\n"},
        {"rotated text", [](TvrDrawItem& A) { A.Text = "x"; A.Rotation = 90; A.FontFamily = "Ro'boto"; A.FontSize = 9.5; }, vdkText,
            "<div style=\"left:10mm;top:20mm;width:30mm;height:5mm;transform:rotate(-90deg);font-family:'Roboto',sans-serif;"
            "font-size:9.5pt;color:rgba(0,0,0,0);align-items:flex-start;white-space:pre;\" class=\"t\"><span>x</span></div>\n"},
        {"rotated line stays unrotated", [](TvrDrawItem& A) { A.Rotation = 90; A.Height = 0; A.StrokeWidth = 500; A.StrokeColor = 0xFF000000u; },
            vdkLine,
            "<svg class=\"g\" style=\"left:9.5mm;top:19.5mm;width:31mm;height:1mm\" viewBox=\"9.5 19.5 31 1\">"
            "<line x1=\"10\" y1=\"20\" x2=\"40\" y2=\"20\" stroke=\"#000000\" stroke-width=\"0.5\"/></svg>"},
        {"line without stroke", [](TvrDrawItem& A) { A.StrokeColor = 0xFF000000u; }, vdkLine, ""},
        {"link and anchor", [](TvrDrawItem& A) { A.Text = "a < & > b"; A.Hyperlink = "https://example.org/?a=1&b=2"; A.Anchor = "kap\"1"; A.WordWrap = true; A.Align = haRight; A.VAlign = vaBottom; A.Bold = true; },
            vdkText,
            "<a href=\"https://example.org/?a=1&amp;b=2\" style=\"left:10mm;top:20mm;width:30mm;height:5mm\"></a>"
            "<div style=\"left:10mm;top:20mm;width:30mm;height:5mm;font-family:'',sans-serif;font-size:0pt;color:rgba(0,0,0,0);"
            "font-weight:bold;justify-content:flex-end;text-align:right;align-items:flex-end;\" class=\"t\" id=\"kap&quot;1\">"
            "<span>a &lt; &amp; &gt; b</span></div>\n"},
        {"empty text", [](TvrDrawItem&) {}, vdkText, ""},
        {"open polygon is never filled", [](TvrDrawItem& A) { A.Points = {{0, 0}, {1000, 2500}}; A.FillColor = 0xFFFF0000u; A.StrokeWidth = 200; A.StrokeColor = 0xFF00FF00u; A.Width = 0; A.Height = 0; },
            vdkPolygon,
            "<svg class=\"g\" style=\"left:10mm;top:20mm;width:0.001mm;height:0.001mm\" viewBox=\"10 20 0.001 0.001\">"
            "<polyline points=\"10,20 11,22.5\" fill=\"none\" stroke=\"#00FF00\" stroke-width=\"0.2\" stroke-linejoin=\"round\"/></svg>"},
        {"closed polygon", [](TvrDrawItem& A) { A.Points = {{0, 0}, {1000, 0}, {0, 1000}}; A.Closed = true; A.FillColor = 0xFFFF0000u; },
            vdkPolygon,
            "<svg class=\"g\" style=\"left:10mm;top:20mm;width:30mm;height:5mm\" viewBox=\"10 20 30 5\">"
            "<polygon points=\"10,20 11,20 10,21\" fill=\"#FF0000\" stroke=\"none\" stroke-width=\"0\" stroke-linejoin=\"round\"/></svg>"},
        {"ellipse", [](TvrDrawItem& A) { A.Width = 3001; A.FillColor = 0xFF00FF00u; A.StrokeWidth = 100; A.StrokeColor = 0x00000000u; },
            vdkEllipse,
            "<svg class=\"g\" style=\"left:10mm;top:20mm;width:3.001mm;height:5mm\" viewBox=\"10 20 3.001 5\">"
            "<ellipse cx=\"11.5\" cy=\"22.5\" rx=\"1.5\" ry=\"2.5\" fill=\"#00FF00\" stroke=\"rgba(0,0,0,0)\" stroke-width=\"0.1\"/></svg>"},
        {"unknown image", [](TvrDrawItem& A) { A.ImageData = "abc"; A.ImageMode = imFit; A.Transparency = 0.25f; }, vdkImage,
            "<img alt=\"\" style=\"position:absolute;left:10mm;top:20mm;width:30mm;height:5mm;object-fit:contain;opacity:0.75;\" "
            "src=\"data:application/octet-stream;base64,YWJj\">\n"},
        {"image without data", [](TvrDrawItem&) {}, vdkImage, ""},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, since every case fails on the same line.
        SCOPED_TRACE(c.Name);
        TvrDrawItem item = HtmlItem(c.Kind);
        c.Change(item);
        EXPECT_EQ(HtmlOfItem(item), c.Html);
    }
}

// Markup is parsed and written anew from a small set of known formats, not filtered in place.
// Whatever is not recognised loses its tag, while its text content stays as plain text.
TEST(ReportHtmlExport, RichTextKeepsItsFormattingAndNothingElse)
{
    struct Case {
        const char* Markup;
        const char* Html;
    };
    // Closing strong also closes the em still open inside it. A break goes between paragraphs, not
    // before the first. Colours are normalised and the decimal comma in 9,5pt becomes a point. A
    // font name loses quotes, braces, colons and brackets, so it cannot end its quoted CSS string.
    // Entities are decoded once and escaped again: &#60; comes out as &lt;, an unknown &bogus; as
    // literal text. A line break, \r\n included, becomes one space.
    const Case cases[] = {
        {"a <b>fett</b> und <i>schräg</i>", "a <span style=\"font-weight:bold\">fett</span> und <span style=\"font-style:italic\">schräg</span>"},
        {"<strong><em>x</strong>y", "<span style=\"font-weight:bold\"><span style=\"font-style:italic\">x</span></span>y"},
        {"<p>eins</p><p>zwei<br/>drei</p>", "eins<br>zwei<br>drei"},
        {"<font color=\"#f00\" face=\"Dejá Vu'\" size=\"12pt\">f</font>", "<span style=\"color:#FF0000;font-family:'Dejá Vu';font-size:12pt\">f</span>"},
        {"<span style=\"color:red;font-size:9,5pt;font-weight:700;font-style:italic;text-decoration:underline;background:url(x)\">s</span>",
            "<span style=\"color:#FF0000;font-size:9.5pt;font-weight:bold;font-style:italic;text-decoration:underline\">s</span>"},
        {"<span style=\"color:expression(alert(1));font-family:x'}body{x:url(javascript:1)\">s</span>",
            "<span style=\"font-family:'xbodyxurljavascript1'\">s</span>"},
        {"<script>alert(1)</script>", "alert(1)"},
        {"<img src=x onerror=\"alert(1)\">nach", "nach"},
        {"<a href=\"javascript:alert(1)\">klick</a>", "klick"},
        {"&lt;b&gt; &amp;amp; &#60;i&#x3E; &bogus; a<b", "&lt;b&gt; &amp;amp; &lt;i&gt; &amp;bogus; a&lt;b"},
        {"x\r\ny\nz", "x y z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VrRichTextToSafeHtml(c.Markup), c.Html) << c.Markup;
}

TEST(ReportHtmlExport, OnlyWebMailAndInDocumentLinksAndEachAnchorOnce)
{
    // The scheme is compared without regard to case and must stand at the very start. Anything not
    // on the list is refused, including an address without a scheme (//example.org) and an empty
    // one.
    const std::pair<const char*, bool> links[] = {{"https://example.org", true}, {"HTTP://example.org", true}, {"mailto:a@b.c", true},
        {"#kapitel", true}, {" javascript:alert(1)", false}, {"JavaScript:alert(1)", false}, {"data:text/html,<script>", false},
        {"vbscript:x", false}, {"file:///etc/passwd", false}, {"//example.org", false}, {"", false}};
    for (const auto& [href, allowed] : links)
        EXPECT_EQ(VrHtmlLinkAllowed(href), allowed) << href;

    // Three pages share one anchor name, and the middle one has a link that is refused. An id may
    // occur only once in an HTML document, so one id and two links are expected.
    TvrRenderedReport report("T");
    for (int p = 0; p < 3; ++p) {
        TvrDrawItem item = HtmlItem(vdkText);
        item.Text = "Kapitel";
        item.Anchor = "kapitel";
        item.Hyperlink = p == 1 ? "javascript:alert(1)" : "#kapitel";
        report.AddPage(100000, 100000).Add(item);
    }
    const std::string html = VrExportHtmlText(report);
    size_t ids = 0, links2 = 0;
    // Searching on from at + 1 finds the next occurrence; the loop ends when none is left.
    for (size_t at = html.find("id=\"kapitel\""); at != std::string::npos; at = html.find("id=\"kapitel\"", at + 1))
        ++ids;
    for (size_t at = html.find("<a href"); at != std::string::npos; at = html.find("<a href", at + 1))
        ++links2;
    EXPECT_EQ(ids, 1u);
    EXPECT_EQ(links2, 2u);
    // A refused target must not turn up anywhere in the output, not even as text or as an
    // attribute without effect.
    EXPECT_EQ(html.find("javascript"), std::string::npos);
}

TEST(ReportHtmlExport, DataThatTriesToRunScriptRunsNoneInChromiumAndTheCheckerFindsNoError)
{
    // A report whose rich text and link come from data, as a print template's do.
    TvrReport definition;
    definition.SetTitle("Probe");
    TvrPage* page = definition.AddPage("seite");
    auto source = std::make_shared<TvrMemoryDataSource>("post");
    source->AddField("betreff", nftText).AddField("link", nftText);
    // Each way in writes a different value to data-probe (script, img, css, link), so the dumped
    // page tells which one ran.
    source->AddRow({"<b>Hallo</b><script>document.body.setAttribute('data-probe','script')</script>"
                    "<img src=x onerror=\"document.body.setAttribute('data-probe','img')\">"
                    "<span style=\"background:url(javascript:document.body.setAttribute('data-probe','css'))\">x</span>",
        "javascript:document.body.setAttribute('data-probe','link')"});
    definition.RegisterDataSource(source);
    // The 20 mm band holds two texts of 10 mm, one below the other.
    TvrBand* band = page->AddBand(bkMasterData, 20000, "daten");
    band->DataSource = "post";
    auto* text = band->AddObject<TvrTextObject>("betreff");
    text->SetBounds(0, 0, 80000, 10000);
    text->SetText("[post.betreff]");
    // Makes the field's value count as markup. Without it the tags would be escaped as plain text
    // and the rich text path would not be tested.
    text->Html = true;
    text->Hyperlink = "[post.link]";
    text->Anchor = "oben";
    auto* again = band->AddObject<TvrTextObject>("nochmal");
    again->SetBounds(0, 10000, 80000, 10000);
    again->SetText("unten");
    // The same anchor as on the first text, so a repeated id would show up as an error in the
    // checker below.
    again->Anchor = "oben";
    std::unique_ptr<TvrRenderedReport> rendered = TvrRenderEngine::Render(&definition, 46000.5, nullptr);

    TExportFolder folder;
    const auto file = folder.Path / "bericht.html";
    VrExportReportFile(*rendered, file.string(), efHtml);
    const std::string html = ExportReadFile(file);
    // These text checks come before the browser, so they also count on a machine where the rest of
    // the test is skipped.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("onerror"), std::string::npos);
    EXPECT_EQ(html.find("javascript"), std::string::npos);
    // Proves that wanted formatting survives; an export that dropped the whole text would pass the
    // three checks above.
    EXPECT_NE(html.find("<span style=\"font-weight:bold\">Hallo</span>"), std::string::npos);

    std::string dom, errors;
    // --dump-dom prints the document as it stands after loading and running scripts, which is
    // where a changed body would show. The profile lies in the test's folder and is deleted with
    // it.
    const int chromium = ExportRunPeer({"chromium-headless-shell", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                           "--disable-extensions", "--no-proxy-server", "--user-data-dir=" + (folder.Path / "profile").string(),
                                           "--virtual-time-budget=2000", "--dump-dom", "file://" + file.string()},
        dom, &errors);
    // 127 is what ExportRunPeer's child returns when the program cannot be started; any other code
    // but 0 is a real failure.
    if (chromium == 127)
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(chromium, 0) << errors;
    // The text must have arrived first, since an empty dump would also contain no probe.
    ASSERT_NE(dom.find("Hallo"), std::string::npos) << dom;
    // The probe is an attribute of the body once any of it ran; as text it is harmless.
    EXPECT_EQ(dom.find("data-probe="), std::string::npos) << dom;

    const std::string jar = HtmlVnuJar();
    // The browser checks have already been made here, so only the checker's part is left out.
    if (jar.empty())
        GTEST_SKIP() << "vnu.jar is missing (test.sh installs npm's vnu-jar into the build tree)";
    std::string report;
    // The checker writes its messages to standard error, so the JSON is looked for in errors and
    // not in report. An empty messages list means it found nothing.
    EXPECT_EQ(ExportRunPeer({"java", "-jar", jar, "--errors-only", "--format", "json", file.string()}, report, &errors), 0) << errors;
    EXPECT_NE(errors.find("\"messages\":[]"), std::string::npos) << errors;
}
