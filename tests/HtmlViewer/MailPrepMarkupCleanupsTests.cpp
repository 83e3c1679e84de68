#include "HtmlViewer/MailPrep/MarkupCleanups.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/MarkupCleanupParts.h"
#include "HtmlViewer/MailPrep/TagBalancer.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Text/DelimitedSpans.h"
#include "HtmlViewer/Text/RegEx.h"

using namespace HtmlViewer;

namespace {

struct TStepCase {
    std::string (*Step)(std::string_view);
    const char* Input;
    const char* Expected;
};

std::string EmailStripWrappers(std::string_view AHtml) { return StripDocumentWrappers(AHtml, false); }
std::string GenericStripWrappers(std::string_view AHtml) { return StripDocumentWrappers(AHtml, true); }

std::string Rows(int ACount)
{
    std::string rows;
    for (int i = 0; i < ACount; ++i)
        rows += "<tr><td><a href=\"https://x.example/" + std::to_string(i) + "\">link</a></td></tr>\r\n";
    return rows;
}

}

TEST(MailPrepMarkupCleanups, StepCases)
{
    const TStepCase cases[] = {
        { RepairQuotedTagNames, "<td\"\">x</td>", "<span>x</td>" },
        { StripStyleTypeAttributes, "<style>type=\"text/css\" id=\"s\">p{}</style>", "<style>p{}</style>" },
        { EmailStripWrappers, "<form a=1><input name=q><select><option>o</option></select>t</form>",
            "    o  t " },
        { GenericStripWrappers, "<form a=1><input name=q>t</form>", "<form a=1><input name=q>t</form>" },
        { GenericStripWrappers, "<span class=x> <table><tr><td><table></table></td></tr></table> <table></table></span>",
            "<table><tr><td><table></table></td></tr></table> <table></table>" },
        { GenericStripWrappers, "<span><table></table>text</span>", "<span><table></table>text</span>" },
        { RemoveTrackingImages, "<img src=\"https://t.example/pixel.gif\" width=\"1\" height=\"1\">",  " " },
        { RemoveTrackingImages, "<img src=\"https://t.example/pixel.gif\" width=\"1\" height=\"2\">",
            "<img src=\"https://t.example/pixel.gif\" width=\"1\" height=\"2\">" },
        { RemoveTrackingImages, "<img src=\"a.png\" width=\"300\" style=\"display: none\">", " " },
        { StripOfficeHtmlMarkup, "<![if !vml]>keep<![endif]><!--[if mso]>x<![endif]--><!-- c -->y", "keep  y" },
        { CenterTemplateTables, "<table id=\"templateTable\">", "<table id=\"templateTable\" align=\"center\">" },
        { CenterTemplateTables, "<table id=templateTable align=left>", "<table id=templateTable align=left>" },
        { CenterTemplateTables, "<table id=templateTable align=\"\">",
            "<table id=templateTable align=\"\" align=\"center\">" },
        { CenterTemplateTables, "<td id=\"contentCell\"/>", "<td id=\"contentCell\" align=\"center\"/>" },
        { CenterTemplateTables, "<TABLE ID=\"TEMPLATETABLE\">", "<TABLE ID=\"TEMPLATETABLE\" align=\"center\">" },
        { CenterTemplateTables, "<table id=x>templateTable contentCell</table>",
            "<table id=x>templateTable contentCell</table>" },
        { CenterTemplateTables, "<div id=\"templateTable\"><table>", "<div id=\"templateTable\"><table>" },
        { CenterTemplateTables, "<p><table\nid='contentTableOuter'>", "<p><table\nid='contentTableOuter' align=\"center\">" },
        { CenterTemplateTables, "<tablex id=templateTable>", "<tablex id=templateTable>" },
        { CenterTemplateTables, "<td id=contentCell", "<td id=contentCell" },
        { CenterTemplateTables, "<tr><TD ID=CONTENTCELL>", "<tr><TD ID=CONTENTCELL align=\"center\">" },
        { RemoveStrayCellCloseInRow, "<tr class=r> </td> </tr>", "<tr class=r></tr>" },
        { ExtendAnchorOverFollowingTable,
            "<table><tr><td><a href=u>top</a></td></tr></table><table><tr><td>banner</td></tr></table>",
            "<table><tr><td><a href=u>top</td></tr></table><table><tr><td>banner</td></tr></table></a>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Step(c.Input), c.Expected) << c.Input;
}

TEST(MailPrepMarkupCleanups, ChainEdgeCases)
{
    EXPECT_EQ(RepairHtmlMarkup(" \r\n\t ", false), "");
    EXPECT_EQ(RepairHtmlMarkup("<html><body><p>one<div>two   three</div></body></html>", false),
        " <p>one</p><div>two three</div> ");
    EXPECT_EQ(RepairHtmlMarkup("a < b and c > d", false), "a &lt; b and c > d");
}

// Content after the rows of a table body (a footer div) stays where it is written, for
// the parser to move before the table as the browsers do (a row and a cell made up for it
// put it into the table), and the whole repair of a long such body stays linear.
TEST(MailPrepMarkupCleanups, StrayBodyContentAfterManyRowsStaysInLinearWork)
{
    auto mail = [](int ARows) { return "<table><tbody>" + Rows(ARows) + "<div>footer</div>\r\n</tbody></table>"; };
    const std::string repaired = RepairHtmlMarkup(mail(60), false);
    EXPECT_NE(repaired.find("</tr> <div>footer</div> </tbody>"), std::string::npos) << repaired;
    const uint64_t small = Velmora::Core::MeasureScanWork([&] { RepairHtmlMarkup(mail(60), false); });
    const uint64_t large = Velmora::Core::MeasureScanWork([&] { RepairHtmlMarkup(mail(600), false); });
    EXPECT_LT(large, small * 12);
}

TEST(MailPrepMarkupCleanups, SpanAroundManyTablesIsRemovedInLinearWork)
{
    auto mail = [](int ATables) {
        std::string html = "<span>";
        for (int i = 0; i < ATables; ++i)
            html += "<table><tr><td>t</td></tr></table>\r\n";
        return html + "</span>";
    };
    const std::string repaired = StripDocumentWrappers(mail(60), false);
    EXPECT_EQ(repaired.find("span"), std::string::npos);
    const uint64_t small = Velmora::Core::MeasureScanWork([&] { StripDocumentWrappers(mail(60), false); });
    const uint64_t large = Velmora::Core::MeasureScanWork([&] { StripDocumentWrappers(mail(600), false); });
    EXPECT_LT(large, small * 12);
}

TEST(MailPrepMarkupCleanups, PreformattedTextSurvivesExactly)
{
    const std::string pre = "<pre>line one\r\n\r\n    indented\r\n</pre>";
    const std::string styled = "<div style=\"white-space: pre-wrap\">a  b\r\nc</div>";
    const std::string textarea = "<textarea>x\r\n  y</textarea>";
    const std::string html = "<p>a   b</p>" + pre + styled + "<p>c \r\n d</p>";
    const std::string repaired = RepairHtmlMarkup(html, true);
    EXPECT_NE(repaired.find(pre), std::string::npos) << repaired;
    EXPECT_NE(repaired.find(styled), std::string::npos) << repaired;
    EXPECT_NE(repaired.find("<p>a b</p>"), std::string::npos) << repaired;
    EXPECT_NE(repaired.find("<p>c d</p>"), std::string::npos) << repaired;
    EXPECT_EQ(CollapseWhiteSpaceOutsidePre(textarea), textarea);
}

// The collapse reads a start tag as ParseStartTag does: the last style attribute
// decides (an empty one removes an earlier one), only space, tab, CR and LF separate
// names, and a self-closed or void element opens nothing.
TEST(MailPrepMarkupCleanups, WhiteSpaceCollapseReadsStartTagsAsTheTagReaderDoes)
{
    const struct {
        const char* Input;
        const char* Expected;
    } cases[] = {
        { "<div style=\"color:red\" style=\"white-space:pre\">a  b</div>c  d",
            "<div style=\"color:red\" style=\"white-space:pre\">a  b</div>c d" },
        { "<div style=\"white-space:pre\" style=\"\">a  b</div>", "<div style=\"white-space:pre\" style=\"\">a b</div>" },
        { "<div STYLE = 'white-space :  pre-wrap'>a  b</div>", "<div STYLE = 'white-space : pre-wrap'>a  b</div>" },
        { "<div\f\fstyle=\"white-space:pre\">a  b</div>", "<div style=\"white-space:pre\">a b</div>" },
        { "<pre/>a  b<br>c  d", "<pre/>a b<br>c d" },
        { "<p style=\"white-space:break-spaces\"><span>a  b</span></p>c  d",
            "<p style=\"white-space:break-spaces\"><span>a  b</span></p>c d" },
        { "<xmp>a  b</XMP>c  d", "<xmp>a  b</XMP>c d" },
        { "<pre><b>a  b</pre>c  d</b>e  f", "<pre><b>a  b</pre>c d</b>e f" },
        { "<td style='white-space:pre>a  b", "<td style='white-space:pre>a  b" },
        { "<div style=\"WHITE-SPACE:PRE\">a  b</div>", "<div style=\"WHITE-SPACE:PRE\">a  b</div>" },
        // The expression ignores case as Unicode does: a long s is an s.
        { "<div style=\"white-\xC5\xBFpace:pre\">a  b</div>", "<div style=\"white-\xC5\xBFpace:pre\">a  b</div>" },
        { "<div style=\"whitespace:pre\">a  b</div>", "<div style=\"whitespace:pre\">a b</div>" },
        { "<p role=\"presentation\">a  b</p><TEXTAREA>c  d</TEXTAREA>e  f",
            "<p role=\"presentation\">a b</p><TEXTAREA>c  d</TEXTAREA>e f" },
        { "<preview>a  b</preview><p>c \t d</p>1 < 2  x", "<preview>a b</preview><p>c d</p>1 &lt; 2 x" },
        { "<p role=\"presentation\">a  b</p>1 < 2  x", "<p role=\"presentation\">a b</p>1 &lt; 2 x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollapseWhiteSpaceOutsidePre(c.Input), c.Expected) << c.Input;
}

TEST(MailPrepMarkupCleanups, EmailProfileRemovesActiveContent)
{
    const struct {
        const char* Input;
        const char* Expected;
    } cases[] = {
        { "<p onclick=\"x()\" class=a>t</p>", "<p class=a>t</p>" },
        { "<a href=\"javascript:alert(1)\">t</a>", "<a>t</a>" },
        { "<a href=\" &#106;ava\tscript:alert(1)\" title=t>x</a>", "<a title=t>x</a>" },
        { "<a href=\"https://ok.example/\">x</a>", "<a href=\"https://ok.example/\">x</a>" },
        { "<img src=x ONERROR=alert(1)>", "<img src=x>" },
        { "<iframe src=\"data:text/html,x\"></iframe>y", "y" },
        { "<object data=x><embed src=y></object><base href=z>k", "k" },
        { "<div style=\"background:url(javascript:x)\">s</div>", "<div>s</div>" },
        { "<a href=\"vbscript:x\">v</a>", "<a>v</a>" },
        { "a<script>unclosed(", "a" },
        { "<a title=\">\" onmouseover=x>t</a>", "<a title=\">\">t</a>" },
        // Schemes and style code as a browser reads them: case, control bytes, spaces and
        // backslashes do not hide them, with or without character references.
        { "<a href=\"  JaVa\\Scr\x01ipt:x\">t</a>", "<a>t</a>" },
        { "<a href=\"https://ok.example/?next=data:text/html\">t</a>",
            "<a href=\"https://ok.example/?next=data:text/html\">t</a>" },
        { "<a href=\"data:text/plain,x\">t</a>", "<a href=\"data:text/plain,x\">t</a>" },
        { "<a href=\"d a t a : T E X T / H T M L,x\">t</a>", "<a>t</a>" },
        { "<div style=\"width:EXPRESSION (1)\">s</div>", "<div>s</div>" },
        { "<div style=\"width:&#101;xpression(1)\">s</div>", "<div>s</div>" },
        { "<div style=\"-MOZ-\\binding:url(x)\">s</div>", "<div>s</div>" },
        { "<div style=\"max-width:600px;vertical-align:top\">s</div>",
            "<div style=\"max-width:600px;vertical-align:top\">s</div>" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveActiveContent(c.Input), c.Expected) << c.Input;
        const std::string repaired = RepairHtmlMarkup(c.Input, false);
        EXPECT_EQ(repaired.find("script"), std::string::npos) << repaired;
        EXPECT_EQ(repaired.find("onclick"), std::string::npos) << repaired;
        EXPECT_EQ(repaired.find("iframe"), std::string::npos) << repaired;
    }
    EXPECT_EQ(RepairHtmlMarkup("<body onload=\"steal()\"><p>x</p></body>", false).find("onload"), std::string::npos);
    // The generic profile keeps its markup as it is.
    EXPECT_NE(RepairHtmlMarkup("<p onclick=\"x()\">t</p>", true).find("onclick"), std::string::npos);
}
namespace {

// Each mail's repair for the e-mail profile gives the text beside it.
void ExpectEmailRepairs(const std::vector<std::pair<const char*, const char*>>& ACases)
{
    for (const auto& [input, expected] : ACases)
        EXPECT_EQ(RepairHtmlMarkup(input, false), expected) << input;
}

}

// The text of an element whose content is text only is read as the parser reads it: the
// markup in it reaches no pass, a script goes with exactly the text the parser gives it
// (its escape states included), and where the clean-up removes a textarea's tags its text
// stays text, so the markup in it never becomes active.
TEST(MailPrepMarkupCleanups, TextOnlyElementsAreReadAsTheParserReadsThem)
{
    ExpectEmailRepairs({
        // The standard's script ends at the second end tag: "alert(1)" is script text.
        { "<script><!--<script></script>alert(1)</script>x", " x" },
        { "<script>if (a<b) x()</script><p>y</p>", " <p>y</p>" },
        { "<textarea><script>alert(1)</script><b>t</b></textarea>x",
            " &lt;script>alert(1)&lt;/script>&lt;b>t&lt;/b> x" },
        { "<textarea><!--<textarea></textarea>--></textarea>", " &lt;!--&lt;textarea> --> " },
        { "<style>p:after{content:\"<b>\"}</style><p>x</p>", "<style>p:after{content:\"<b>\"}</style><p>x</p>" },
        { "<xmp><a href=\"javascript:x()\" onclick=y>&amp;</a></xmp>",
            "<xmp><a href=\"javascript:x()\" onclick=y>&amp;</a></xmp>" },
        { "<iframe><img src=x onerror=alert(1)></iframe>y", "y" },
        { "<title><b>t</b></title><p>x</p>", " <p>x</p>" },
        { "<plaintext><script>alert(1)</script>", "<plaintext><script>alert(1)</script>" },
        // No end tag is written after a plaintext: the parser would read it as text.
        { "<p><b>x<plaintext>y", "<p><b>x<plaintext>y" },
        { "<p><button><plaintext>", "<p> <plaintext>" },
    });
    // The generic profile keeps a textarea as written.
    EXPECT_EQ(RepairHtmlMarkup("<textarea><!--<textarea></textarea>--></textarea>", true),
        "<textarea><!--<textarea></textarea>-->");
}

// What the standard's tokenizer and tree construction read otherwise than a token walk:
// a noscript's content is markup (the view runs no script), a "<!", "<?" or "</" that no
// ">" follows opens a comment to the end, and a doctype ends at its first ">" even inside
// a comment of an internal subset. A "<" before a space or the end stays text.
TEST(MailPrepMarkupCleanups, NoscriptCommentsAndDoctypesAreReadAsTheStandardReadsThem)
{
    ExpectEmailRepairs({
        { "<noscript><p>shown</p></noscript>", " <p>shown</p>" },
        { "<p>x</p><!-- cut off", "<p>x</p>" },
        { "<p>x</p>a</#b", "<p>x</p>a" },
        { "<p>x</p><?xml version", "<p>x</p>" },
        { "<p>x</p>a < b </", "<p>x</p>a &lt; b &lt;/" },
        { "<!DOCTYPE html [ <!-- c --> ]><p>x</p>", " ]><p>x</p>" },
    });
}

namespace {

// Each word of the parser's tree of AHtml with the formatting elements around it
// (name and attributes), a line each.
std::string FormattedWords(const std::string& AHtml)
{
    std::string out;
    std::vector<std::string> around;
    const std::function<void(const THtmlNode&)> walk = [&](const THtmlNode& ANode) {
        for (int i = 0; i < ANode.Children.Count(); ++i) {
            const THtmlNode& child = *ANode.Children[i];
            if (child.Kind == hnText) {
                std::istringstream words(child.Text);
                for (std::string word; words >> word;) {
                    out += word + ":";
                    for (const std::string& element : around)
                        out += " " + element;
                    out += "\n";
                }
                continue;
            }
            const bool formatting = child.Kind == hnElement
                && (TagClassesOfLowerName(child.TagName) & tcActiveFormatting) != 0;
            if (formatting) {
                std::string element = child.TagName;
                for (const THtmlAttribute& attribute : child.Attributes)
                    element += "[" + attribute.Name + "=" + attribute.Value + "]";
                around.push_back(element);
            }
            walk(child);
            if (formatting)
                around.pop_back();
        }
    };
    walk(*ParseHtmlTree(AHtml, hpmFullFidelity));
    return out;
}

}

// A formatting end tag in a select, and formatting around one: the clean-up removes the
// tags of form controls, and each word the control held keeps the formatting the parser's
// tree of the mail as written gives it (the standard's select rules: a select holds
// formatting, an end tag there closes the element open in it).
TEST(MailPrepMarkupCleanups, FormattingInASelectCoversTheWordsTheParserCovers)
{
    for (const char* mail : {
             "<font color=red><select><option>a</font>b</select>c",
             "<select><font color=red>a</font>b</select>c",
             "<select><option><font color=red>a</option><option>b</font></select>c",
             "<b>x<select><option>a</b>b</option></select>c",
             "<select><optgroup><option><i>a</optgroup>b</i></select>c",
         })
        EXPECT_EQ(FormattedWords(RepairHtmlMarkup(mail, false)), FormattedWords(mail))
            << mail << "\nrepaired: " << RepairHtmlMarkup(mail, false);
}

// The repair runs its Office-markup expressions only where the mail holds what every
// match holds. A caseless expression takes the long s (U+017F) for "s" and the Kelvin
// sign (U+212A) for "k": an Office-prefixed element written with either goes exactly
// as its plain form does.
TEST(MailPrepMarkupCleanups, OfficeElementsGoWhateverTheirLettersCase)
{
    const std::string plain = RepairHtmlMarkup("<p>a<st1:place>Paris</st1:place>b</p>", false);
    for (const char* variant : { "<p>a<ST1:place>Paris</ST1:place>b</p>", "<p>a<St1:Place>Paris</sT1:pLACE>b</p>",
             "<p>a<\xC5\xBFt1:place>Paris</\xC5\xBFt1:place>b</p>" })
        EXPECT_EQ(RepairHtmlMarkup(variant, false), plain) << variant;
    EXPECT_EQ(plain.find("Paris"), std::string::npos) << plain;
}

// The sanitiser remembers how it cleaned a start tag and writes the same text again for
// a repeated tag. On a mail long enough for the memory to be used, with thousands of
// distinct tags each written several times in interleaved order (so that remembered
// tags are replaced), every tag comes out as when it is cleaned alone.
TEST(MailPrepMarkupCleanups, RepeatedStartTagsAreCleanedAsWhenAlone)
{
    std::vector<std::string> tags;
    for (int i = 0; i < 3000; ++i)
        tags.push_back("<td class=\"c" + std::to_string(i) + "\" onclick=\"go(" + std::to_string(i % 7)
            + ")\" style=\"padding:" + std::to_string(i % 5) + "px\"" + (i % 3 == 0 ? " href=\"javascript:x()\"" : "")
            + ">");
    tags.push_back("<p style=\"color:red\" title=\"plain tag, nothing to clean\">");
    std::string mail, expected;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < tags.size(); ++i) {
            const std::string& tag = tags[(i * 7 + static_cast<size_t>(round) * 13) % tags.size()];
            mail += tag + "x</td>";
            expected += RemoveActiveContent(tag) + "x</td>";
        }
    const std::string cleaned = RemoveActiveContent(mail);
    EXPECT_EQ(cleaned, expected);
    EXPECT_EQ(cleaned.find("onclick"), std::string::npos);
    EXPECT_EQ(cleaned.find("javascript:"), std::string::npos);
}

// White space collapses to one space per run outside preformatted elements, runs that
// end where a tag starts included, and stays as it is inside them.
TEST(MailPrepMarkupCleanups, WhiteSpaceRunsCollapseUpToEachTag)
{
    const std::string filler(5000, 'w');
    EXPECT_EQ(CollapseWhiteSpaceOutsidePre("a  \n b<p>  c \t </p>\n\n<i> d</i>"), "a b<p> c </p> <i> d</i>");
    EXPECT_EQ(CollapseWhiteSpaceOutsidePre(filler + "  \n <pre>  x\n\n y </pre>  z"),
        filler + " <pre>  x\n\n y </pre> z");
}

// The expression passes as they were before they looked for their tags by name: each
// expression over the whole text, one after the other, without any test first. The
// passes must give what these give for every text.
namespace {

std::string ReplacedAll(std::string AHtml, std::initializer_list<std::pair<const char*, const char*>> ASteps)
{
    for (const auto& [pattern, replacement] : ASteps)
        CachedRegExReplaceIn(AHtml, pattern, replacement);
    return AHtml;
}

std::string OldRepairQuotedTagNames(std::string_view AHtml)
{
    return ReplacedAll(std::string(AHtml), { { "(?is)<(/?)([a-z][a-z0-9:-]*)[\"']+(?=[\\s/>])", "<$1span" } });
}

std::string OldStripOfficeHtmlMarkup(std::string_view AHtml)
{
    std::string html = ReplacedAll(std::string(AHtml),
        {
            { "(?is)<\\?xml\\b.*?\\?>", " " },
            { "(?is)<\\?xml:namespace\\b.*?\\?>", " " },
            { "(?is)<xml\\b[^>]*>.*?</xml>", " " },
            { "(?is)<script\\b[^>]*>.*?</script>", " " },
            { "(?is)<noscript\\b[^>]*>", " " },
            { "(?is)<!\\[if\\s+!vml\\]>(.*?)<!\\[endif\\]>", "$1" },
            { "(?is)<!\\[if\\b.*?<!\\[endif\\]>", " " },
        });
    ReplaceDelimitedSpansIn(html, "<!--[if", "<![endif]-->", " ", [](std::string_view AText, size_t AAt) {
        const char c = AAt + 7 < AText.size() ? AText[AAt + 7] : ' ';
        return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    });
    // Comments from left to right, each by a space: "<!-->" and "<!--->" are whole ones
    // (HTML §13.2.5.43 f.), a conditional comment's opener is none, an unclosed one ends
    // the step.
    std::string uncommented;
    for (size_t i = 0; i < html.size();) {
        if (html.compare(i, 4, "<!--") != 0) {
            uncommented += html[i++];
            continue;
        }
        if (Velmora::Core::AsciiEqualsIgnoreCase(std::string_view(html).substr(i + 4, 3), "[if")) {
            uncommented += html[i++];
            continue;
        }
        const size_t empty = html.compare(i + 4, 1, ">") == 0 ? 5 : html.compare(i + 4, 2, "->") == 0 ? 6 : 0;
        const size_t close = empty != 0 ? i + empty - 3 : html.find("-->", i + 4);
        if (close == std::string::npos) {
            uncommented += html.substr(i);
            break;
        }
        uncommented += ' ';
        i = close + 3;
    }
    html = std::move(uncommented);
    return ReplacedAll(html,
        {
            { "(?is)<o:p\\b[^>]*>(.*?)</o:p>", "$1" },
            { "(?is)<(?:o|v|w|m|st1):([a-z0-9_-]+)\\b[^>]*>.*?</(?:o|v|w|m|st1):\\1>", " " },
            { "(?is)</?(?:o|v|w|m|st1):[a-z0-9_-]+\\b[^>]*>", " " },
            { "(?is)\\s+xmlns:(?:o|v|w|m|st1)\\s*=\\s*[\"'][^\"']*[\"']", "" },
        });
}

std::string OldStripDocumentWrapperTags(std::string_view AHtml, bool AGenericProfile)
{
    std::string html = ReplacedAll(std::string(AHtml),
        {
            { "(?is)<!DOCTYPE\\b[^>]*>", " " },
            { "(?is)</?(?:html|body)\\b[^>]*>", " " },
            { "(?is)<head\\b[^>]*>.*?</head>", " " },
            { "(?is)<title\\b[^>]*>.*?</title>", " " },
            { "(?is)<meta\\b[^>]*>", " " },
            { "(?is)<link\\b[^>]*>", " " },
            { "(?is)<base\\b[^>]*>", " " },
        });
    if (!AGenericProfile)
        html = ReplacedAll(html,
            {
                { "(?is)<form\\b[^>]*>", " " },
                { "(?is)</form>", " " },
                { "(?is)<(?:input|button|textarea|select|optgroup|option)\\b[^>]*>", " " },
                { "(?is)</(?:button|textarea|select|optgroup|option)>", " " },
            });
    return ReplacedAll(html, { { "(?is)<style\\b[^>]*>\\s*@font-face\\b.*?</style>", " " } });
}

std::string OldRemoveTrackingImages(std::string_view AHtml)
{
    return ReplacedAll(std::string(AHtml),
        {
            { "(?is)<img\\b(?=[^>]*\\bsrc\\s*=\\s*[\"'](?:https?:)?//[^\"']*(?:track|/q/|open\\.aspx|pixel|beacon)[^\"']*[\"'])"
              "(?=[^>]*\\bwidth\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))"
              "(?=[^>]*\\bheight\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))[^>]*>",
                " " },
            { "(?is)<img\\b[^>]*style\\s*=\\s*[\"'][^\"']*(?:visibility\\s*:\\s*hidden|opacity\\s*:\\s*0|display\\s*:\\s*none)"
              "[^\"']*[\"'][^>]*>",
                " " },
        });
}

std::string OldFixZeroLineHeight(std::string_view AHtml)
{
    return ReplacedAll(std::string(AHtml),
        { { "(?is)(<p\\b[^>]*style\\s*=\\s*[\"'][^\"']*?)line-height\\s*:\\s*0(?:px|pt|em|%)?\\s*;?",
            "$1line-height:1.25em;" } });
}

std::string OldRemoveImageMaps(std::string_view AHtml)
{
    return ReplacedAll(std::string(AHtml),
        {
            { "(?is)\\susemap\\s*=\\s*[\"']#[^\"']*[\"']", "" },
            { "(?is)<map\\b[^>]*>.*?</map>", " " },
            { "(?is)<area\\b[^>]*>", " " },
        });
}

std::string OldRemoveStrayCellCloseInRow(std::string_view AHtml)
{
    return ReplacedAll(std::string(AHtml), { { "(?is)<tr\\b([^>]*)>\\s*</td>\\s*</tr>", "<tr$1></tr>" } });
}

// The whole chain with every pass run on every text.
// The passes as their expressions, on the text with the texts of text-only elements held
// out of it as the chain holds them.
std::string OldRepairHtmlMarkup(std::string_view AHtml, bool AGenericProfile)
{
    if (Velmora::Core::Trim(AHtml).empty())
        return {};
    std::string held(AHtml);
    const THeldElementTexts texts = HoldElementTexts(held);
    std::string html(Velmora::Core::Trim(held));
    DropUnreadMarkupAtTheEndsIn(html);
    html = OldRepairQuotedTagNames(html);
    html = StripStyleTypeAttributes(html);
    html = OldStripOfficeHtmlMarkup(html);
    html = UnwrapTableOnlySpans(OldStripDocumentWrapperTags(html, AGenericProfile));
    html = RemoveEmptyContainerWrappers(html);
    html = OldRemoveTrackingImages(html);
    html = RepairStrayAnchorCloses(html);
    html = ExtendAnchorOverFollowingTable(html);
    html = OldFixZeroLineHeight(html);
    html = OldRemoveImageMaps(html);
    html = CenterTemplateTables(html);
    html = OldRemoveStrayCellCloseInRow(html);
    html = RepairTableStructure(html);
    html = BalanceHtmlTags(html);
    if (!AGenericProfile)
        html = RemoveActiveContent(html);
    return RestoreElementTexts(CollapseWhiteSpaceOutsidePre(html), texts);
}

void ExpectSameAsOldPasses(const std::string& AHtml)
{
    EXPECT_EQ(RepairQuotedTagNames(AHtml), OldRepairQuotedTagNames(AHtml)) << AHtml;
    EXPECT_EQ(StripOfficeHtmlMarkup(AHtml), OldStripOfficeHtmlMarkup(AHtml)) << AHtml;
    EXPECT_EQ(StripDocumentWrappers(AHtml, false), UnwrapTableOnlySpans(OldStripDocumentWrapperTags(AHtml, false)))
        << AHtml;
    EXPECT_EQ(StripDocumentWrappers(AHtml, true), UnwrapTableOnlySpans(OldStripDocumentWrapperTags(AHtml, true))) << AHtml;
    EXPECT_EQ(RemoveTrackingImages(AHtml), OldRemoveTrackingImages(AHtml)) << AHtml;
    EXPECT_EQ(FixZeroLineHeight(AHtml), OldFixZeroLineHeight(AHtml)) << AHtml;
    EXPECT_EQ(RemoveImageMaps(AHtml), OldRemoveImageMaps(AHtml)) << AHtml;
    EXPECT_EQ(RemoveStrayCellCloseInRow(AHtml), OldRemoveStrayCellCloseInRow(AHtml)) << AHtml;
    EXPECT_EQ(RepairHtmlMarkup(AHtml, false), OldRepairHtmlMarkup(AHtml, false)) << AHtml;
    EXPECT_EQ(RepairHtmlMarkup(AHtml, true), OldRepairHtmlMarkup(AHtml, true)) << AHtml;
}

}

// Texts where a pass that looks for its tags by name could go wrong: names in other
// cases and with the long s or the Kelvin sign, a name that only starts like the
// tag's, matches next to each other and inside one another, replacements that bring
// a new tag together, unterminated tags and comments, quoted ">", invalid UTF-8.
TEST(MailPrepMarkupCleanups, TagPassesGiveWhatTheirExpressionsGive)
{
    const char* const cases[] = {
        "<!DOCTYPE html><HTML lang=x><Head><TITLE>t</TITLE><meta a=1><META/><link rel=x></head><BODY>b</Body></html>",
        "<li\xE2\x84\xAAnk rel=x>a<ba\xC5\xBF" "e href=y>b<\xC5\xBF" "cript>c</\xC5\xBF" "cript>d<no\xC5\xBF" "cript>e</noscript>",
        "<header>h</header><headline><titles><metadata><linked><based><formal><inputs><button2>",
        "<head>unclosed <title>also unclosed <xml>x",
        "<meta content=\"a>b\"><link href='>'>after",
        "<<meta>>< meta><metax><meta_><meta-x><meta\xC3\xA9>",
        "<?xml version=1?><?XML:NAMESPACE prefix=o ?><xml><o:x/></xml>text",
        "<![if !vml]><img src=a><![endif]><![if gte mso 9]>x<![endif]><![IF  !VML]>k<![ENDIF]>",
        "<!--[if mso]>a<![endif]--><!-- c --><!--[ifx]-->b<!-- unclosed",
        "a<!-->b<!--->c<!-- d <!--> e<!--[IF x <!--> f -->g<!---->h",
        "<o:p>keep</o:p><O:P class=x>k2</O:P><v:rect a=1>inside</v:rect><w:x>y</w:x><st1:place>p</st1:place>",
        "<\xC5\xBFt1:city>c</\xC5\xBFt1:city></o:p><m:math>",
        "<html xmlns:o=\"urn:o\" xmlns=\"h\" XMLNS:V='v' xmln\xC5\xBF:w=\"w\"\n\txmlns:st1=\"s\">",
        "<form action=x><input name=a><BUTTON>b</BUTTON><textarea>t</textarea><select><optgroup><option>o</option>"
        "</optgroup></select></form><Select>",
        "<style>\n @font-face { } </style><style type=x>p{}</style><style>@FONT-FACE{}</STYLE>",
        "<img src=\"https://t.example/pixel.gif\" width=\"1\" height=\"1\"><IMG SRC='//x/TRACK' WIDTH=0 HEIGHT=0px>",
        "<img src=a style=\"display : none\"><img style='opacity:0'><img style=\"visibility:\nhidden\">"
        "<img style='di\xC5\xBFplay:none'><img style=\"viSibility:hidden\"><img style=\"outline:none\">",
        "<img alt=\">\" style='display:none'>x<img src=//a/beacon width=1 height=1",
        "<p style=\"line-height:0\">a</p><P class=x style='color:red;line-height: 0px;'>b</P><pre style=\"line-height:0\">",
        "<img usemap=\"#m\"> usemap='#x'\n USEMAP = \"#y\"<map name=m><area href=x></map><MAP>unclosed<area>",
        "<tr class=r> </td> </tr><TR></TD></TR><tr><td></td></tr><tr>\n</td>\n</tr ><trx></td></tr>",
        "<td\"\">x</td><div'\">y</div></span\"><a1:-b'>z",
        "<span><table><tr><td>x</td></tr></table></span><SPAN> <table></table> </SPAN>",
        "<table><tbody><tr><td>a</td></tr> <div>stray</div> </tbody></table>",
        "<table><tr><td><a href=u>top</a></td></tr></table><table><tr><td>banner</td></tr></table>",
        "a < b <3 <table><tr><td>x</td></tr> <",
        "<table><tr><td><a href=u>x</a> </td></tr>\n</table>\n<table><tr><td>y</td></tr></table>",
        "<body><a href=x>Unsub</a> <a href=y>z</a></body>",
        "<table id=\"templateTable\"><tr><td id=contentCell>x</td></tr></table>",
        "\xC3<meta>\xFF<link>\xE2\x84<title>t</title>",
        "<pre>  keep   this  </pre>   and    not   this",
        "<script>a</script><SCRIPT src=x></SCRIPT><script>unclosed",
        "<table><tbody> <a href=x>a</a></tbody></table><table><tbody><tr><td>x</td></tr>\n<img src=y>\n</tbody></table>",
        "<table><tbody><tr><td>x</td></TR ><MAP name=m></map></tbody></table>",
        "<table><tbody><tr><td>x</td></\x01tr><center>c</center></tbody></table>",
        "<table><tbody title='<x'><div>d</div></tbody></table><table><tbody>t<div>d</div></tbody></table>",
        "<table><tbody><tr><td>x</td></tr><tr><td>y</td></tr>\t<SECTION>s</section> </tbody></table>",
        "<table><tr><td><a href=u>top</ a></td></tr></table>\n<!-- --><table><tr><td>b</td></tr></table>",
        "<table><tr><td><a href=u>top</A></td></tr></TABLE> <b></b><table></table><a>x</a></td></table><table>",
        // After a Kelvin sign (no word character) a word character makes a boundary.
        "<lin\xE2\x84\xAAt</head>x<lin\xE2\x84\xAA>y",
    };
    for (const char* c : cases)
        ExpectSameAsOldPasses(c);
}

// Texts made of the pieces the passes look for, in random order, so that matches meet,
// overlap and are made by the replacements before them.
TEST(MailPrepMarkupCleanups, TagPassesGiveWhatTheirExpressionsGiveOnRandomTexts)
{
    static const char* const pieces[] = { "<", "</", ">", "/>", " ", "\n", "\"", "'", "x", "t", "<meta", "<META a=1",
        "<link", "<lin\xE2\x84\xAA", "<base", "<ba\xC5\xBF" "e", "<head", "</head>", "<title", "</title>", "<html",
        "</html>", "<body", "</body>", "<!DOCTYPE", "<form", "</form>", "<input", "<option", "</option>", "<select",
        "</select>", "<?xml", "?>", "<xml", "</xml>", "<script", "</script>", "<noscript", "</noscript>", "<![if",
        " !vml]>", "<![endif]>", "<!--", "-->", "<!-->", "<!--->", "<!--[if", "<![endif]-->", "<o:p", "</o:p>", "<v:x", "</v:x>",
        "<st1:a", "</st1:a>", " xmlns:o=\"u\"", " xmlns=\"h\"", "<img", " src=\"//t/pixel\"", " width=1", " height=0",
        " style=\"display:none\"", " style='opacity : 0'", "<p", " style=\"line-height:0\"", " usemap=\"#m\"", "<map",
        "</map>", "<area", "<tr", "</tr>", "<td", "</td>", "<table", "</table>", "<tbody", "</tbody>", "<span",
        "</span>", "<div", "</div>", "<a href=u", "</a>", "<style", "</style>", "@font-face", "<pre", "</pre>",
        "id=templateTable", "id=contentCell", "Unsub", "\xC5\xBF", "\xE2\x84\xAA", "\xC3", "\"'", "=" };
    std::mt19937 random(20261220);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int round = 0; round < 3000; ++round) {
        std::string html;
        for (int count = length(random); count > 0; --count)
            html += pieces[piece(random)];
        ExpectSameAsOldPasses(html);
        if (HasFailure())
            break;
    }
}

// The passes that look for a tag's literal start take the long s (U+017F) for "s" and
// the Kelvin sign (U+212A) for "k", as a caseless expression does, and no other
// character outside ASCII for an ASCII letter: no other character takes part in
// caseless matching of a letter.
TEST(MailPrepMarkupCleanups, CaselessExpressionsFoldOnlyTwoOtherCharactersOntoAsciiLetters)
{
    std::string text;
    for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    std::vector<std::string> folded;
    for (const auto& match : CachedRegExMatches(text, "(?i)[a-z]"))
        folded.push_back(match.Value);
    EXPECT_EQ(folded, (std::vector<std::string> { "\xC5\xBF", "\xE2\x84\xAA" }));
    EXPECT_TRUE(CachedRegExIsMatch("\xC5\xBF", "(?i)^s$"));
    EXPECT_TRUE(CachedRegExIsMatch("\xE2\x84\xAA", "(?i)^k$"));
}

// Without an element that keeps its white space, the collapse is each token of the walk
// with its runs of two or more white-space characters as one space: on random texts,
// runs of every length at every place of the sixteen-byte blocks, with bytes just
// below and at the space, stray "<" and tags.
TEST(MailPrepMarkupCleanups, WhiteSpaceCollapseGivesWhatEachTokenCollapsedGives)
{
    static const char* const pieces[] = { " ", "  ", "\t", "\n", "\r\n", "\f", "\v", "\x01", "\x1F", "!", "a", "bc",
        "<p>", "</p>", "<", ">", "<!-- x  y -->", "< b", "<i  class=x>", "\xC2\xA0", "0123456789abcdef", "\"  '" };
    std::mt19937 random(1220);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 80);
    for (int round = 0; round < 3000; ++round) {
        std::string html;
        for (int count = length(random); count > 0; --count)
            html += pieces[piece(random)];
        std::string expected;
        for (const auto& token : TokenizeMarkup(html))
            expected += CachedRegExReplace(token.Text, "[ \\t\\n\\r\\f\\v]{2,}", " ");
        ASSERT_EQ(CollapseWhiteSpaceOutsidePre(html), expected) << html;
    }
}
