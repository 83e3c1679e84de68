// Copying from the viewer as HTML: the plain text with its source map, white-space
// normalisation and the search of a selected text, the HTML clipboard format's byte
// offsets, the range fragment, and the writers over a recording clipboard (busy, refusing
// and accepting); then the copy of a viewer control through its canvas.

#include "WidgetTestApplication.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/ClipboardExport.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

using namespace HtmlViewer;

namespace {

std::string Utf8(const std::u16string& AText) { return Velmora::Core::Utf16ToUtf8(AText); }

// Also checks on the way that the map has one entry for each UTF-16 unit of the text, which lets
// the other cases index the map with positions found in the text.
std::string PlainText(const std::string& AHtml)
{
    const auto document = ParseHtmlDocument(AHtml);
    std::u16string text;
    std::vector<THtmlClipboardSourceCharacter> characters;
    EXPECT_TRUE(BuildClipboardPlainText(document.get(), text, characters));
    EXPECT_EQ(text.size(), characters.size());
    return Utf8(text);
}

// Takes the ten characters after "key:", because the header pads its offsets with zeros to ten
// digits. A missing key gives an empty string, on which std::stoi would throw.
std::string FieldOf(const std::string& AData, const std::string& AKey)
{
    const size_t at = AData.find(AKey + ":");
    return at == std::string::npos ? "" : AData.substr(at + AKey.size() + 1, 10);
}

TEST(ClipboardExport, CfHtmlOffsetsCountUtf8BytesAndTheHeaderIsAlways105Bytes)
{
    const std::string data = BuildCfHtmlData("<b>Hi</b>", "<html><body><b>Hi</b></body></html>");
    EXPECT_EQ(data.rfind("Version:1.0\r\nStartHTML:0000000105\r\n", 0), 0u) << data;
    // The header's five lines take 13 + 22 + 20 + 26 + 24 = 105 bytes, line ends included. The
    // wrapper's "<html><head></head><body>" (25) and the start marker (20) put the fragment at
    // 150; its 9 bytes end it at 159, and the end marker (18) with the closing tags (14) ends the
    // data at 191.
    EXPECT_EQ(FieldOf(data, "StartHTML"), "0000000105");
    EXPECT_EQ(FieldOf(data, "EndHTML"), "0000000191");
    EXPECT_EQ(FieldOf(data, "StartFragment"), "0000000150");
    EXPECT_EQ(FieldOf(data, "EndFragment"), "0000000159");
    EXPECT_EQ(data.size(), 191u);
    EXPECT_EQ(data.substr(150, 9), "<b>Hi</b>");
    EXPECT_EQ(data.substr(105), "<html><head></head><body><!--StartFragment--><b>Hi</b><!--EndFragment--></body></html>");

    struct TCase {
        std::string Fragment;
        std::string Source;
        int Fragment0;
        int FragmentBytes;
    };
    const std::string style = "<style>p{color:red}</style>";
    // The first fragment is two characters but five bytes, so counting characters would end it too
    // early. In the second case both style elements of the source, 27 bytes each, are carried into
    // the head and push the fragment from 150 to 204; the upper-case tag with an attribute and the
    // space in its end tag must still be recognised.
    for (const TCase& c : { TCase { "\xC3\xBC\xE2\x82\xAC", "", 150, 5 }, // U+00FC two bytes, U+20AC three
             TCase { "x", "<html><head>" + style + "<STYLE media=x>b{}</STYLE ></head></html>", 150 + 27 + 27, 1 } }) {
        const std::string d = BuildCfHtmlData(c.Fragment, c.Source);
        EXPECT_EQ(FieldOf(d, "StartHTML"), "0000000105");
        EXPECT_EQ(std::stoi(FieldOf(d, "StartFragment")), c.Fragment0) << d;
        EXPECT_EQ(std::stoi(FieldOf(d, "EndFragment")), c.Fragment0 + c.FragmentBytes);
        EXPECT_EQ(std::stoi(FieldOf(d, "EndHTML")), static_cast<int>(d.size()));
        EXPECT_EQ(d.substr(static_cast<size_t>(c.Fragment0), static_cast<size_t>(c.FragmentBytes)), c.Fragment);
    }
}

TEST(ClipboardExport, PlainTextBreaksLinesBetweenBlocksAndMarksObjects)
{
    struct TCase {
        const char* Html;
        const char* Text;
    };
    // Breaks stand only between pieces of text, so nested or empty blocks add none at the ends. A
    // script leaves a break but none of its code, a title leaves nothing, and double spaces stay
    // because this text is not normalised. An image becomes one U+FFFC, also inside a picture.
    // That character's literal is split before "b", which would otherwise be read as a further hex
    // digit.
    const TCase cases[] = {
        { "a<br>b", "a\r\nb" },
        { "<p>a</p><p>b</p>", "a\r\nb" },
        { "<div><p>a</p></div><div></div>", "a" },
        { "a<script>var x = 1;</script>b", "a\r\nb" },
        { "<head><title>T</title></head><body>a  <i>b</i></body>", "a  b" },
        { "a<img src=x.png>b", "a\xEF\xBF\xBC" "b" },
        { "<picture><source srcset=y.png><img src=x.png></picture>", "\xEF\xBF\xBC" },
        { "<table><tr><td>1</td><td>2</td></tr></table>", "1\r\n2" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PlainText(c.Html), c.Text) << c.Html;

    // The line break runs from the end of the text before it to the start of the next.
    const auto document = ParseHtmlDocument("<p>ab</p><p>c</p>");
    std::u16string text;
    std::vector<THtmlClipboardSourceCharacter> map;
    ASSERT_TRUE(BuildClipboardPlainText(document.get(), text, map));
    ASSERT_EQ(text, u"ab\r\nc");
    // The units are a, b, CR, LF, c at 0 to 4. The CR starts in the first text node at offset 2,
    // just behind "b", and the LF ends in the second node at offset 0, so a range that starts or
    // ends on a break still has a valid node position.
    EXPECT_EQ(map[2].StartNodeId, map[0].StartNodeId);
    EXPECT_EQ(map[2].StartOffset, 2);
    EXPECT_EQ(map[3].EndNodeId, map[4].StartNodeId);
    EXPECT_EQ(map[3].EndOffset, 0);
    EXPECT_FALSE(BuildClipboardPlainText(nullptr, text, map));
}

TEST(ClipboardExport, NormalisationKeepsTheIndexOfEachRunsFirstCharacter)
{
    std::vector<int32_t> map;
    // The a, b and c stand at 2, 8 and 11 of the source. The run between a and b starts at 3 and
    // the one between b and c at 9, which gives the two spaces their indexes; the no-break space
    // and U+2003 count as white space, and the runs at both ends vanish.
    EXPECT_EQ(NormalizeWhitespaceWithSourceMap(u"  a \t\r\n b\u00A0\u2003c  ", map), u"a b c");
    EXPECT_EQ(map, (std::vector<int32_t> { 2, 3, 8, 9, 11 }));
}

TEST(ClipboardExport, SelectedTextIsFoundExactlyOrAfterNormalisationAndNeverWhenAmbiguous)
{
    const auto document = ParseHtmlDocument("<p>\n   Hello\n   <b>bold</b>  world\n</p><p>twice twice</p>");
    struct TCase {
        const char* Text;
        bool Found;
        const char* Start;
        int32_t StartOffset;
        const char* End;
        int32_t EndOffset;
    };
    // Node texts by their content, to name positions.
    const auto node = [&](const std::string& AText) -> uint64_t {
        // Walks the tree with a stack that takes the last child first, so a search text has to
        // occur in only one text node for the answer to be clear. Zero means that no node holds
        // it.
        std::vector<const THtmlNode*> stack { document->Root() };
        while (!stack.empty()) {
            const THtmlNode* n = stack.back();
            stack.pop_back();
            if (n->Kind == hnText && n->Text.find(AText) != std::string::npos)
                return n->NodeId;
            for (int i = 0; i < n->Children.Count(); ++i)
                stack.push_back(n->Children[i]);
        }
        return 0;
    };
    // Offsets count in the node's raw text, not in the normalised one: "Hello" follows a line
    // break and three spaces, hence 4, and "world" follows two spaces, hence its end at 7. "twice"
    // matches at two places, so no range is given rather than the first.
    const TCase cases[] = {
        { "bold", true, "bold", 0, "bold", 4 },
        // The source breaks and indents; the selection has single spaces.
        { "Hello bold world", true, "Hello", 4, "world", 7 },
        { "", false, "", 0, "", 0 },
        { "   ", false, "", 0, "", 0 },
        { "missing", false, "", 0, "", 0 },
        { "twice", false, "", 0, "", 0 },
    };
    for (const TCase& c : cases) {
        THtmlTextSourceRange range;
        ASSERT_EQ(TryFindTextSourceRange(document.get(), c.Text, range), c.Found) << c.Text;
        if (!c.Found) {
            // A failed search must hand back a default range, not a half-filled one.
            EXPECT_EQ(range, THtmlTextSourceRange {}) << c.Text;
            continue;
        }
        EXPECT_EQ(range.StartNodeId, node(c.Start)) << c.Text;
        EXPECT_EQ(range.StartTextOffset, c.StartOffset) << c.Text;
        EXPECT_EQ(range.EndNodeId, node(c.End)) << c.Text;
        EXPECT_EQ(range.EndTextOffset, c.EndOffset) << c.Text;
    }
    // The comparison ignores how white space is laid out in the source but not the case of
    // letters.
    EXPECT_TRUE(HtmlPlainTextEquals("<p>Hello\n <b>bold</b></p>", "Hello bold"));
    EXPECT_FALSE(HtmlPlainTextEquals("<p>Hello</p>", "hello"));
    // The body tags are found in any case, with attributes and with a space in the end tag; markup
    // without a body comes back whole.
    EXPECT_EQ(ExtractBodyInnerHtml("<html><BODY class=x>in <b>it</b></body ></html>"), "in <b>it</b>");
    EXPECT_EQ(ExtractBodyInnerHtml("<p>no body</p>"), "<p>no body</p>");
}

TEST(ClipboardExport, ARangeFragmentKeepsItsContainerAndCutsItsTexts)
{
    const auto document
        = ParseHtmlDocument("<html><body><p class=\"k\"><b>abcd</b> and <i>more</i></p><p>next</p></body></html>");
    std::u16string text;
    std::vector<THtmlClipboardSourceCharacter> map;
    ASSERT_TRUE(BuildClipboardPlainText(document.get(), text, map));
    // Gives npos for a text that does not occur, so the cases may only name texts of this
    // document, which reads "abcd and more", a break, then "next".
    const auto at = [&](const std::u16string& ANeedle) { return text.find(ANeedle); };
    struct TCase {
        std::u16string From;
        size_t FromShift;
        std::u16string To;
        size_t ToShift;
        const char* Html;
    };
    // The first row stays inside one text, so only its inline parent is kept. The second spans two
    // children of the paragraph and keeps that paragraph with its class. The third spans two
    // paragraphs and keeps the body, while the bold text before the start is gone.
    const TCase cases[] = {
        // "bc" of one text keeps the inline element around it.
        { u"abcd", 1, u"abcd", 2, "<b>bc</b>" },
        { u"abcd", 2, u"more", 1, "<p class=\"k\"><b>cd</b> and <i>mo</i></p>" },
        { u"more", 2, u"next", 1, "<body><p class=\"k\"><i>re</i></p><p>ne</p></body>" },
    };
    for (const TCase& c : cases) {
        // Both ends name a character that belongs to the range: the first gives its start position
        // and the last its end position. In the first row that is "b" from 1 and "c" up to 3, so
        // "bc" is cut out.
        const THtmlClipboardSourceCharacter& first = map[at(c.From) + c.FromShift];
        const THtmlClipboardSourceCharacter& last = map[at(c.To) + c.ToShift];
        std::string html;
        ASSERT_TRUE(document->SerializeEditorRangeFragmentById(
            first.StartNodeId, first.StartOffset, last.EndNodeId, last.EndOffset, html, true));
        EXPECT_EQ(html, c.Html);
    }
    // Collapsed and backward ranges give nothing.
    const THtmlClipboardSourceCharacter& a = map[at(u"abcd")];
    const THtmlClipboardSourceCharacter& n = map[at(u"next")];
    std::string html;
    EXPECT_FALSE(document->SerializeEditorRangeFragmentById(a.StartNodeId, 1, a.StartNodeId, 1, html, true));
    // The start lies in "next", which comes after "abcd" in the document; the ends are not swapped
    // to make a range of it.
    EXPECT_FALSE(document->SerializeEditorRangeFragmentById(n.StartNodeId, 1, a.StartNodeId, 2, html, true));
    EXPECT_TRUE(html.empty());
}

// A clipboard that records what it was given and fails where it is told to.
class TRecordingClipboard : public IHtmlViewerClipboard {
public:
    bool Busy = false;
    std::string RefusedFormat;
    std::string UnregisteredFormat;
    int OpenAttempts = 0;
    bool OpenNow = false;
    int Closes = 0;
    std::vector<std::pair<std::string, std::string>> Data;

    bool RegisterFormat(std::string_view AFormat) override { return AFormat != UnregisteredFormat; }
    bool Open() override
    {
        ++OpenAttempts;
        // A busy clipboard still counts the attempt, which is how a case can see the retries.
        OpenNow = !Busy;
        return OpenNow;
    }
    void Close() override
    {
        OpenNow = false;
        ++Closes;
    }
    bool Empty() override
    {
        Data.clear();
        return OpenNow;
    }
    bool SetData(std::string_view AFormat, std::string AData) override
    {
        // Data is taken only between a successful Open and Close, so a writer that stores too
        // early or too late fails here.
        if (!OpenNow || AFormat == RefusedFormat)
            return false;
        Data.emplace_back(AFormat, std::move(AData));
        return true;
    }
    // The names stand in the order in which they were stored, so a comparison also checks that
    // order.
    std::string Formats() const
    {
        std::string text;
        for (const auto& [format, data] : Data)
            text += (text.empty() ? "" : ",") + format;
        return text;
    }
};

TEST(ClipboardExport, WritersPutTextBeforeHtmlCloseOnEveryWayOutAndOnlyPngFailuresAreIgnored)
{
    {
        TRecordingClipboard clipboard;
        ASSERT_TRUE(PutHtmlOnClipboard(clipboard, "<b>Hi</b>", "Hi \xC3\xBC", "<html></html>"));
        EXPECT_EQ(clipboard.Formats(), "CF_UNICODETEXT,HTML Format");
        // The text is stored as UTF-16 with the low byte first and a two-byte terminator: four
        // characters and the zero make 10 bytes. The length is passed because the literal contains
        // zero bytes. The HTML data ends in a single zero byte.
        EXPECT_EQ(clipboard.Data[0].second, std::string("H\0i\0 \0\xFC\0\0\0", 10));
        EXPECT_EQ(clipboard.Data[1].second, BuildCfHtmlData("<b>Hi</b>", "<html></html>") + std::string(1, '\0'));
        EXPECT_EQ(clipboard.Closes, 1);
    }
    {
        TRecordingClipboard clipboard;
        clipboard.Busy = true;
        EXPECT_FALSE(PutHtmlOnClipboard(clipboard, "<b>Hi</b>", "Hi", ""));
        // The writer gives up after eight attempts, and since none succeeded there is nothing to
        // close.
        EXPECT_EQ(clipboard.OpenAttempts, 8);
        EXPECT_EQ(clipboard.Closes, 0);
    }
    {
        TRecordingClipboard clipboard;
        clipboard.RefusedFormat = "HTML Format";
        // The text was stored before the HTML was refused and stays there, yet the whole write
        // reports failure.
        EXPECT_FALSE(PutHtmlOnClipboard(clipboard, "<b>Hi</b>", "Hi", ""));
        EXPECT_EQ(clipboard.Formats(), "CF_UNICODETEXT");
        EXPECT_EQ(clipboard.Closes, 1);
    }
    {
        TRecordingClipboard clipboard;
        clipboard.UnregisteredFormat = "HTML Format";
        EXPECT_FALSE(PutHtmlOnClipboard(clipboard, "<b>Hi</b>", "Hi", ""));
        // Formats are registered before the clipboard is opened, so an unknown one fails without
        // touching what the clipboard holds.
        EXPECT_EQ(clipboard.OpenAttempts, 0);
    }
    const std::string png = "\x89PNG\r\n\x1A\n-bytes";
    {
        TRecordingClipboard clipboard;
        ASSERT_TRUE(PutHtmlImageOnClipboard(clipboard, "<img src=\"data:x\" alt=\"Bild\">", "", png));
        EXPECT_EQ(clipboard.Formats(), "CF_UNICODETEXT,HTML Format,PNG,image/png");
        // An empty text is still stored, as its terminator alone. The image bytes go in twice,
        // under two format names, and without any terminator.
        EXPECT_EQ(clipboard.Data[0].second, std::string(2, '\0'));
        EXPECT_EQ(clipboard.Data[2].second, png);
        EXPECT_EQ(clipboard.Data[3].second, png);
    }
    for (const char* failing : { "PNG", "image/png" }) {
        TRecordingClipboard refusing;
        refusing.RefusedFormat = failing;
        EXPECT_TRUE(PutHtmlImageOnClipboard(refusing, "<img>", "", png)) << failing;
        TRecordingClipboard unregistered;
        unregistered.UnregisteredFormat = failing;
        EXPECT_TRUE(PutHtmlImageOnClipboard(unregistered, "<img>", "", png)) << failing;
        // The text, the HTML and the other image format remain.
        EXPECT_EQ(unregistered.Data.size(), 3u) << failing;
    }
    TRecordingClipboard noPng;
    EXPECT_TRUE(PutHtmlImageOnClipboard(noPng, "<img>", "", ""));
    EXPECT_EQ(noPng.Formats(), "CF_UNICODETEXT,HTML Format");
}

class HtmlViewerCopyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        // Skipping here keeps the test body from running, so no widget is created without a widget
        // application.
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        // The scene caches and the image store outlive a single test, so they are emptied along
        // with the change of backend; otherwise a scene measured with another backend could be
        // reused.
        SetTextBackend(CreateFakeTextBackend());
        ClearSceneCaches();
        ResetImageStore();
    }
    void TearDown() override { SetTextBackend(nullptr); }
};

TEST_F(HtmlViewerCopyTest, CtrlCInAViewerCopiesTheSelectionAsHtmlWithItsDocumentsStyles)
{
    THtmlViewer viewer;
    viewer.resize(600, 400);
    auto clipboard = std::make_shared<TRecordingClipboard>();
    viewer.SetClipboard(clipboard);
    viewer.LoadHtml("<html><head><style>b{color:red}</style></head><body><p>One <b>two</b> three</p>"
                    "<p>Four</p></body></html>");
    THtmlViewerViewport& viewport = *viewer.Viewport();
    // The tokens have to exist before the loop reads them and before a selection can name them by
    // index.
    viewport.EnsureSelectionTokens();
    // From "two" to the end of "three".
    int32_t first = -1, last = -1;
    // Tokens are matched by how they begin, so one that carries more characters after the word is
    // still found. An index left at -1 stops the test at the assertions below.
    for (size_t k = 0; k < viewport.FSelectionTokens.size(); ++k) {
        if (viewport.FSelectionTokens[k].Text.rfind("two", 0) == 0)
            first = static_cast<int32_t>(k);
        if (viewport.FSelectionTokens[k].Text.rfind("three", 0) == 0)
            last = static_cast<int32_t>(k);
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(last, first);
    viewport.FSelection = { { first, 0 }, { last, 5 } };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
    // sendEvent returns only after the canvas has handled the key, so the clipboard can be read at
    // once.
    QCoreApplication::sendEvent(viewport.Canvas(), &press);

    ASSERT_EQ(clipboard->Formats(), "CF_UNICODETEXT,HTML Format");
    const std::string& data = clipboard->Data[1].second;
    // The fragment is cut out by the offsets of the header, as a pasting program would do it, so
    // wrong offsets show up as a wrong fragment.
    const size_t start = std::stoul(FieldOf(data, "StartFragment"));
    const size_t end = std::stoul(FieldOf(data, "EndFragment"));
    EXPECT_EQ(data.substr(start, end - start), "<p><b>two</b> three</p>") << data;
    EXPECT_NE(data.find("<head><style>b{color:red}</style></head>"), std::string::npos) << data;

    // The whole document: its body. A clipboard that refuses leaves the plain copy to
    // the viewport (the control reports the copy as not handled).
    viewport.SelectAll();
    bool handled = false;
    viewer.DoCopySelection({}, viewport.GetSelectedText(), handled);
    EXPECT_TRUE(handled);
    EXPECT_NE(clipboard->Data[1].second.find("<p>One <b>two</b> three</p><p>Four</p><!--EndFragment-->"),
        std::string::npos)
        << clipboard->Data[1].second;
    // The name "velmora-layout" must not appear anywhere in the copied HTML.
    EXPECT_EQ(clipboard->Data[1].second.find("velmora-layout"), std::string::npos) << clipboard->Data[1].second;
    clipboard->RefusedFormat = "HTML Format";
    // handled is still true from the call before, so this also shows that a failed copy resets it.
    viewer.DoCopySelection({}, viewport.GetSelectedText(), handled);
    EXPECT_FALSE(handled);
}

}

TEST_F(HtmlViewerCopyTest, ASelectionReachesTheClipboardAsTheDocumentsRangeFragment)
{
    THtmlViewer viewer;
    viewer.resize(600, 400);
    auto clipboard = std::make_shared<TRecordingClipboard>();
    viewer.SetClipboard(clipboard);
    // center is a block of its own: a piece of its text keeps only the span around it.
    viewer.LoadHtml("<html><body><center><span class=\"s\">abcd</span></center><p>x</p></body></html>");
    THtmlViewerViewport& viewport = *viewer.Viewport();
    viewport.EnsureSelectionTokens();
    int32_t token = -1;
    for (size_t k = 0; k < viewport.FSelectionTokens.size(); ++k) {
        if (viewport.FSelectionTokens[k].Text.rfind("abcd", 0) == 0)
            token = static_cast<int32_t>(k);
    }
    ASSERT_GE(token, 0);
    // Offsets 1 to 3 of "abcd" select "bc".
    viewport.FSelection = { { token, 1 }, { token, 3 } };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
    QCoreApplication::sendEvent(viewport.Canvas(), &press);

    ASSERT_EQ(clipboard->Formats(), "CF_UNICODETEXT,HTML Format");
    const std::string& data = clipboard->Data[1].second;
    const size_t start = std::stoul(FieldOf(data, "StartFragment"));
    const size_t end = std::stoul(FieldOf(data, "EndFragment"));
    const std::string copied = data.substr(start, end - start);
    EXPECT_EQ(copied, "<span class=\"s\">bc</span>") << data;
    // The same range asked of a fresh parse of the viewer's HTML, container kept.
    auto document = ParseHtmlDocument(viewport.FHtml);
    THtmlNode* text = HtmlViewerTests::FindText(document->Root(), "abcd");
    ASSERT_NE(text, nullptr);
    std::string fragment;
    ASSERT_TRUE(document->SerializeEditorRangeFragmentById(text->NodeId, 1, text->NodeId, 3, fragment, true));
    EXPECT_EQ(copied, fragment);
}
