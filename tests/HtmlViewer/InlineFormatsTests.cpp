/*
 * Applies character styles and single inline formats to a text range given by two node ids and
 * offsets, then compares the serialized HTML, the revision counter and the returned range with
 * what is expected. The range may be split into three texts, and the middle one is wrapped in a
 * span that carries the style. An edit that goes through raises the revision by one, while a
 * refused one must leave both HTML and revision as they were. The toggle checks run on one shared
 * document, so their order matters: later revisions and states build on the earlier edits.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// Start and End are looked up with LocateNode, and the two offsets count into the nodes found.
// FormattedStart and FormattedEnd name the texts in which the returned range must begin at 0 and
// end at the text's full length.
struct FormatCase {
    const char* Name;
    std::string Html;
    std::string Start;
    int StartOffset;
    std::string End;
    int EndOffset;
    THtmlEditorCharacterStyle Style;
    std::string Expected; // empty: refused, unchanged
    std::string FormattedStart;
    std::string FormattedEnd;
};

// A format listed with false still enters DefinedFormats, which tells "switch off" from "leave
// alone": { heifBold, false } is defined but not enabled, while an unlisted format is in neither
// set.
THtmlEditorCharacterStyle Formats(std::initializer_list<std::pair<THtmlEditorInlineFormat, bool>> formats)
{
    THtmlEditorCharacterStyle style;
    for (const auto& [format, enabled] : formats) {
        style.DefinedFormats.Include(format);
        if (enabled)
            style.EnabledFormats.Include(format);
    }
    return style;
}

}

TEST(CharacterStyle, Table)
{
    THtmlEditorCharacterStyle boldSize = Formats({ { heifBold, true } });
    boldSize.FontSizeDefined = true;
    boldSize.FontSizeCss = "14px";
    // Italic defined as off must be written out as font-style:normal. Underline is not mentioned
    // and the plain text shows none, so the decoration lists line-through alone.
    THtmlEditorCharacterStyle all = Formats({ { heifItalic, false }, { heifStrikeThrough, true } });
    all.FontFamilyDefined = true;
    all.FontFamilyCss = "\"Segoe UI\", sans-serif";
    all.FontColorDefined = true;
    all.FontColorCss = "#ff0000";
    all.BackgroundColorDefined = true;
    all.BackgroundColorCss = "transparent";
    // The defined flag without a value still counts as a style: the text gets a span, but no
    // declaration. A style with nothing defined is refused instead.
    THtmlEditorCharacterStyle blankFamily;
    blankFamily.FontFamilyDefined = true;
    // Ranges are half open: offsets 1 to 2 of "abc" style only "b" and leave "a" and "c" as texts
    // of their own. Offsets 3 to 1 of "abcd" style "bc", the same as 1 to 3. A range over two text
    // nodes gets one span in each, so no span crosses the border of the i element.
    const FormatCase cases[] = {
        { "whole text", "<p>abc</p>", "abc", 0, "abc", 3, Formats({ { heifBold, true } }),
            "<p><span style=\"font-weight:bold\">abc</span></p>", "abc", "abc" },
        { "middle of a text", "<p>abc</p>", "abc", 1, "abc", 2, boldSize,
            "<p>a<span style=\"font-weight:bold;font-size:14px\">b</span>c</p>", "b", "b" },
        { "two text nodes, two spans", "<p>ab<i>cd</i></p>", "ab", 1, "cd", 1, Formats({ { heifBold, true } }),
            "<p>a<span style=\"font-weight:bold\">b</span><i><span style=\"font-weight:bold\">c</span>d</i></p>", "b",
            "c" },
        { "bold off inside b", "<p><b>abc</b></p>", "abc", 0, "abc", 3, Formats({ { heifBold, false } }),
            "<p><b><span style=\"font-weight:normal\">abc</span></b></p>", "abc", "abc" },
        // Setting one decoration keeps the other the text shows.
        { "underline inside s", "<p><s>abc</s></p>", "abc", 0, "abc", 3, Formats({ { heifUnderline, true } }),
            "<p><s><span style=\"text-decoration-line:underline line-through\">abc</span></s></p>", "abc", "abc" },
        { "strike-through off inside a link keeps the underline", "<p><a href=\"u\">abc</a></p>", "abc", 0, "abc",
            3, Formats({ { heifStrikeThrough, false } }),
            "<p><a href=\"u\"><span style=\"text-decoration-line:underline\">abc</span></a></p>", "abc", "abc" },
        { "both decorations off", "<p><u><s>abc</s></u></p>", "abc", 0, "abc", 3,
            Formats({ { heifUnderline, false }, { heifStrikeThrough, false } }),
            "<p><u><s><span style=\"text-decoration-line:none\">abc</span></s></u></p>", "abc", "abc" },
        { "every declaration in order", "<p>abc</p>", "abc", 0, "abc", 3, all,
            "<p><span style=\"font-style:normal;text-decoration-line:line-through;font-family:&quot;Segoe UI&quot;, "
            "sans-serif;color:#ff0000;background-color:transparent\">abc</span></p>",
            "abc", "abc" },
        { "blank family: a span without style", "<p>abc</p>", "abc", 0, "abc", 3, blankFamily,
            "<p><span>abc</span></p>", "abc", "abc" },
        { "range given backwards", "<p>abcd</p>", "abcd", 3, "abcd", 1, Formats({ { heifItalic, true } }),
            "<p>a<span style=\"font-style:italic\">bc</span>d</p>", "bc", "bc" },
        { "empty style", "<p>abc</p>", "abc", 0, "abc", 3, THtmlEditorCharacterStyle {}, "", "", "" },
        { "collapsed range", "<p>abc</p>", "abc", 1, "abc", 1, Formats({ { heifBold, true } }), "", "", "" },
        { "offset past the end", "<p>abc</p>", "abc", 1, "abc", 4, Formats({ { heifBold, true } }), "", "", "" },
        { "not a text position", "<p>abc</p>", "<p", 0, "abc", 2, Formats({ { heifBold, true } }), "", "", "" },
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* start = LocateNode(document->Root(), c.Start);
        THtmlNode* end = LocateNode(document->Root(), c.End);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        // Taken before the edit, because the check after it asks whether the first wrapped text
        // still carries this id.
        const uint64_t startId = start->NodeId;
        // The results start out as a real node and -1, so finding nullptr and 0 after a refusal
        // proves that the call itself reset them.
        THtmlNode* formattedStart = start;
        THtmlNode* formattedEnd = start;
        int startOffset = -1;
        int endOffset = -1;
        const bool ok = document->ApplyCharacterStyleById(start->NodeId, c.StartOffset, end->NodeId, c.EndOffset,
            c.Style, formattedStart, startOffset, formattedEnd, endOffset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(formattedStart, nullptr);
            EXPECT_EQ(formattedEnd, nullptr);
            EXPECT_EQ(startOffset, 0);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), 0u);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        // The case with two text nodes splits both and adds two spans, yet the whole edit counts
        // as one revision.
        EXPECT_EQ(document->Revision(), 1u);
        ExpectCaretAt(*document, formattedStart, startOffset, c.FormattedStart, 0);
        // The end lies behind the last wrapped character, so its offset equals the text's length
        // in UTF-16 units.
        ExpectCaretAt(*document, formattedEnd, endOffset, c.FormattedEnd, Utf16Size(c.FormattedEnd));
        // The first wrapped text is the node the range started in, under its old id.
        if (start->Kind == hnText && c.StartOffset <= c.EndOffset) {
            EXPECT_EQ(formattedStart->NodeId, startId);
        }
    }
}

TEST(CharacterStyle, NewNodesNumberedInDocumentOrder)
{
    auto document = ParseHtmlDocument("<p>abc</p>");
    THtmlNode* text = FindText(document->Root(), "abc");
    const uint64_t id = text->NodeId;
    // Read before the edit. The nodes it creates are expected from the number after this one
    // upwards.
    const uint64_t next = document->NextNodeId();
    THtmlNode* s = nullptr;
    THtmlNode* e = nullptr;
    int so = 0;
    int eo = 0;
    ASSERT_TRUE(document->ApplyInlineFormatById(id, 1, id, 2, heifBold, true, s, so, e, eo));
    // Splitting "abc" keeps the old node object and id for the styled "b"; the texts on both sides
    // and the span are the new nodes.
    EXPECT_EQ(s, text);
    EXPECT_EQ(text->NodeId, id);
    THtmlNode* p = FindElement(document->Root(), "p");
    ASSERT_EQ(p->Children.Count(), 3);
    EXPECT_EQ(p->Children[0]->NodeId, next + 1); // "a"
    EXPECT_EQ(p->Children[1]->NodeId, next + 2); // the span
    EXPECT_EQ(p->Children[2]->NodeId, next + 3); // "c"
    // New nodes must also be reachable by id, since later edits address their range that way.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document->FindNodeById(p->Children[i]->NodeId), p->Children[i]);
}

TEST(InlineFormat, QueryAndToggle)
{
    auto document = ParseHtmlDocument("<p><b>ab</b>cd<span></span></p>");
    // These ids stay usable through all edits below, because a wrapped text keeps its id.
    const uint64_t ab = FindText(document->Root(), "ab")->NodeId;
    const uint64_t cd = FindText(document->Root(), "cd")->NodeId;
    bool any = true;
    bool all = true;
    // "ab" is bold and "cd" is not, so some of the range is bold but not all of it.
    EXPECT_TRUE(document->QueryInlineFormatById(ab, 0, cd, 2, heifBold, any, all));
    EXPECT_TRUE(any);
    EXPECT_FALSE(all);
    // Ending at offset 0 of "cd" takes in none of its characters, so only the bold "ab" counts.
    EXPECT_TRUE(document->QueryInlineFormatById(ab, 0, cd, 0, heifBold, any, all));
    EXPECT_TRUE(any);
    EXPECT_TRUE(all);
    // A collapsed range has nothing to report: the call returns false and clears both flags, which
    // were true before.
    EXPECT_FALSE(document->QueryInlineFormatById(ab, 1, ab, 1, heifBold, any, all));
    EXPECT_FALSE(any);
    EXPECT_FALSE(all);

    THtmlNode* s = nullptr;
    THtmlNode* e = nullptr;
    int so = 0;
    int eo = 0;
    // Already bold throughout: nothing to do unless forced.
    EXPECT_FALSE(document->ApplyInlineFormatById(ab, 0, ab, 2, heifBold, true, s, so, e, eo));
    EXPECT_EQ(document->Revision(), 0u);
    // Not italic anywhere: switching italic off changes nothing.
    EXPECT_FALSE(document->ApplyInlineFormatById(ab, 0, cd, 2, heifItalic, false, s, so, e, eo));
    EXPECT_EQ(document->Revision(), 0u);
    // The second true forces the edit: a span is written although the b element already makes the
    // text bold.
    EXPECT_TRUE(document->ApplyInlineFormatById(ab, 0, ab, 2, heifBold, true, true, s, so, e, eo));
    EXPECT_EQ(document->ToHtml(), "<p><b><span style=\"font-weight:bold\">ab</span></b>cd<span></span></p>");

    // Bold off inside b: the b stays and the text is reported not bold.
    EXPECT_TRUE(document->ApplyInlineFormatById(ab, 0, ab, 2, heifBold, false, s, so, e, eo));
    EXPECT_TRUE(document->QueryInlineFormatById(ab, 0, ab, 2, heifBold, any, all));
    EXPECT_FALSE(any);
    // The forced edit and bold off counted; the two refused calls did not.
    EXPECT_EQ(document->Revision(), 2u);
}

TEST(InlineFormat, EmptyTextNodesOnly)
{
    auto document = ParseHtmlDocument("<p>a</p><p>b</p>");
    THtmlNode* a = FindText(document->Root(), "a");
    THtmlNode* b = FindText(document->Root(), "b");
    document->SetNodeText(a, "");
    document->SetNodeText(b, "");
    // Read after both texts were emptied, so that only the format calls below are measured.
    const uint64_t revision = document->Revision();
    bool any = false;
    bool all = false;
    EXPECT_FALSE(document->QueryInlineFormatById(a->NodeId, 0, b->NodeId, 0, heifBold, any, all));
    THtmlNode* s = nullptr;
    THtmlNode* e = nullptr;
    int so = 0;
    int eo = 0;
    // The range spans two nodes but holds no character, so even a forced edit is refused.
    EXPECT_FALSE(document->ApplyInlineFormatById(a->NodeId, 0, b->NodeId, 0, heifBold, true, true, s, so, e, eo));
    EXPECT_FALSE(document->ApplyCharacterStyleById(a->NodeId, 0, b->NodeId, 0, Formats({ { heifBold, true } }), s,
        so, e, eo));
    EXPECT_EQ(document->Revision(), revision);
    EXPECT_EQ(document->ToHtml(), "<p></p><p></p>");
}
