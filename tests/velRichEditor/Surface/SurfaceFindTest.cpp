// Find and replace over the surface's search text: the text and its character map, what
// is never found, case and whole-word matching, the start, direction and wrap of a search,
// and ReplaceAll as one model step.

#include "SurfaceTestSupport.h"

#include "velRichEditor/Surface/HtmlSearchText.h"

namespace {

using namespace SurfaceTests;
using velRichEditor::TVelHtmlEditorSurface;
using velRichEditor::vhsdBackward;
using velRichEditor::vhsdForward;

// Each test loads a body, drives the surface and reads the result back through the two helpers
// below. Both rebuild the search text from the model on every call, so the positions they work
// with fit the document as it stands after the last edit, not as it was loaded.
class SurfaceFind : public SurfaceFixture {
protected:
  void Load(const QString& ABody) {
    // The surface is new for each load, so no selection, scroll position or undo step carries over
    // from an earlier body. The previous surface is destroyed by this assignment; node pointers
    // have to be fetched again after a second load.
    Surface = MakeShownSurface();
    Surface->LoadHtmlDocument(QStringLiteral("<html><body>") + ABody + QStringLiteral("</body></html>"));
  }
  QString SearchText() {
    QString text;
    std::vector<velRichEditor::TVelHtmlSearchCharacter> characters;
    EXPECT_TRUE(velRichEditor::BuildSearchText(Surface->DocumentModel().Document(), text, characters));
    // The map has one entry per UTF-16 unit, not per visible character: an emoji outside the BMP
    // takes two entries. Code that indexes the map with a text position relies on this.
    EXPECT_EQ(characters.size(), size_t(text.size()));
    return text;
  }
  // The selected model text, read from the model's nodes.
  QString SelectedText() {
    HtmlViewer::THtmlTextSourceRange range;
    if (!Surface->TryGetSelectionSourceRange(range)) return QStringLiteral("<none>");
    QString text;
    std::vector<velRichEditor::TVelHtmlSearchCharacter> characters;
    velRichEditor::BuildSearchText(Surface->DocumentModel().Document(), text, characters);
    // Both ends of the selection are turned from node and offset into positions in the search
    // text. In "ab", CR LF, "cd", a selection from offset 1 of the first node to offset 1 of the
    // second gives 1 and 5, so four characters are taken from position 1.
    const int start = velRichEditor::FindSearchCharacterIndex(characters, range.StartNodeId, range.StartTextOffset);
    const int end = velRichEditor::FindSearchCharacterIndex(characters, range.EndNodeId, range.EndTextOffset);
    // An end with no place in the map gives a marker that no expected text equals, so the
    // comparison fails readably instead of cutting the text at a negative position.
    if (start < 0 || end < 0) return QStringLiteral("<unmapped>");
    return text.mid(start, end - start) + QStringLiteral("@") + QString::number(start);
  }
  // Null until Load has run. The helpers dereference it unchecked, so a test calls Load before
  // anything else.
  std::unique_ptr<TVelHtmlEditorSurface> Surface;
};

TEST_F(SurfaceFind, TheDocumentTextIsTheSearchTextInUtf8) {
  // Blocks, line breaks, images, hidden and skipped content, nesting, empty blocks and
  // text that is no valid UTF-8.
  const QString bodies[] = {
      QStringLiteral("<p>ab</p><p>cd</p>"),
      QStringLiteral("<p>eins<br>zwei</p><div><p>drei <b>fett</b> vier</p></div>"),
      QStringLiteral("<p>Bild <img src=\"x.png\"> danach</p><ul><li>a</li><li>b<ul><li>c</li></ul></li></ul>"),
      QStringLiteral("<table><tr><td>x</td><td>y</td></tr></table><p></p><p>\u00DCbersicht \u20AC \U0001F600</p>"),
      QStringLiteral("<p>sichtbar</p><script>nicht</script><style>p{}</style><p>auch</p>"),
      QStringLiteral(""),
  };
  for (const QString& body : bodies) {
    SCOPED_TRACE(body.toStdString());
    Load(body);
    std::string text;
    EXPECT_TRUE(velRichEditor::BuildDocumentText(Surface->DocumentModel().Document(), text));
    EXPECT_EQ(text, SearchText().toStdString());
  }
  // A text node with bytes that are no UTF-8 reads as the search text reads them.
  Load(QStringLiteral("<p>gut</p><p>x</p>"));
  HtmlViewer::THtmlNode* node = ModelTextNode(*Surface, "x");
  ASSERT_TRUE(node);
  // Broken in four ways: a lead byte without its continuation, an encoded surrogate, a byte that
  // never occurs in UTF-8, and a three-byte sequence cut off at the end. The literal is split
  // because a hex escape swallows following hex digits, and c and d are such digits.
  node->Text = std::string("a\xC3" "(b\xED\xA0\x80" "c\xF8" "d\xE2\x82");
  // Guards the splitting above: an escape that ran into the next letter would change the count of
  // 12 bytes.
  ASSERT_EQ(node->Text.size(), 12u);
  std::string text;
  EXPECT_TRUE(velRichEditor::BuildDocumentText(Surface->DocumentModel().Document(), text));
  EXPECT_EQ(text, SearchText().toStdString());
  // The string still holds the text of the call before, so finding it empty afterwards shows that
  // a failed build clears its output.
  EXPECT_FALSE(velRichEditor::BuildDocumentText(nullptr, text));
  EXPECT_TRUE(text.empty());
}

TEST_F(SurfaceFind, TheSearchTextSeparatesBlocksByCrLfAndMapsTheSeparatorBetweenTheTwoTextNodes) {
  Load(QStringLiteral("<p>ab</p><p>cd</p>"));
  QString text;
  std::vector<velRichEditor::TVelHtmlSearchCharacter> characters;
  ASSERT_TRUE(velRichEditor::BuildSearchText(Surface->DocumentModel().Document(), text, characters));
  EXPECT_EQ(text, QStringLiteral("ab\r\ncd"));
  HtmlViewer::THtmlNode* first = ModelTextNode(*Surface, "ab");
  HtmlViewer::THtmlNode* second = ModelTextNode(*Surface, "cd");
  ASSERT_TRUE(first && second);
  // The CR at 2 and the LF at 3 carry the same span, from the end of "ab" to the start of "cd". A
  // match that begins or ends in a separator can thus still be placed in real text nodes.
  for (int i : {2, 3}) {
    EXPECT_EQ(characters[size_t(i)].StartNodeId, first->NodeId);
    EXPECT_EQ(characters[size_t(i)].StartOffset, 2);
    EXPECT_EQ(characters[size_t(i)].EndNodeId, second->NodeId);
    EXPECT_EQ(characters[size_t(i)].EndOffset, 0);
  }
  EXPECT_EQ(characters[4].StartNodeId, second->NodeId);
  EXPECT_EQ(characters[4].StartOffset, 0);

  // The match runs from position 1 up to 5 and selects across both paragraphs, though the
  // separator itself is in neither node.
  ASSERT_TRUE(Surface->FindText(QStringLiteral("b\r\nc"), vhsdForward, false, false, false));
  EXPECT_EQ(SelectedText(), QStringLiteral("b\r\nc@1"));
}

TEST_F(SurfaceFind, HiddenAndNonEditableContentIsLeftOutAndImagesAndBreaksSeparateWords) {
  struct TSearchTextCase {
    const char* Body;
    const char* Expected;
  };
  // However many blocks close and open between two texts, they give one separator, and there is
  // none before the first text. Left-out content inside a paragraph still separates its
  // neighbours; inline formatting and an HTML comment do not.
  for (const TSearchTextCase& c : {
           TSearchTextCase{"<style>p{color:red}</style><p>one</p>", "one"},
           TSearchTextCase{"<p>one<script>var secret=1;</script>two</p>", "one\r\ntwo"},
           TSearchTextCase{"<title>Heading</title><p>one</p>", "one"},
           TSearchTextCase{"<p>one<span contenteditable=\"FALSE\">hidden</span>two</p>", "one\r\ntwo"},
           TSearchTextCase{"<p>one<img src=\"x.png\">two</p>", "one\r\ntwo"},
           TSearchTextCase{"<p>one<br>two</p>", "one\r\ntwo"},
           TSearchTextCase{"<div><p>one</p></div><ul><li>two</li></ul>", "one\r\ntwo"},
           TSearchTextCase{"<p>one <b>bold</b> two</p>", "one bold two"},
           TSearchTextCase{"<p>x<!-- note -->y</p>", "xy"},
       }) {
    Load(QString::fromUtf8(c.Body));
    EXPECT_EQ(SearchText(), QString::fromUtf8(c.Expected)) << c.Body;
  }
  Load(QStringLiteral("<p>one<span contenteditable=\"false\">hidden</span>two<script>secret</script></p>"));
  // Wrapping is on in these three searches, so a miss can't be blamed on where the search started.
  // The last one shows that the texts on either side of left-out content don't join into one word.
  EXPECT_FALSE(Surface->FindText(QStringLiteral("hidden"), vhsdForward, false, false, true));
  EXPECT_FALSE(Surface->FindText(QStringLiteral("secret"), vhsdForward, false, false, true));
  EXPECT_FALSE(Surface->FindText(QStringLiteral("onetwo"), vhsdForward, false, false, true));
}

TEST_F(SurfaceFind, MatchingFoldsOnlyAsciiCaseAndWholeWordsEndAtNonWordCharacters) {
  struct TMatchCase {
    const char* Text;
    const char* Search;
    bool MatchCase;
    bool WholeWord;
    int Position;
    bool Expected;
  };
  // Positions count UTF-16 units, which is why "an" behind a character outside the BMP is tried at
  // 2. A whole word needs a boundary on both sides: the ends of the text and a hyphen are
  // boundaries, an underscore is not. An empty search and a negative position give no match.
  for (const TMatchCase& c : {
           TMatchCase{"strasse", "STRASSE", false, false, 0, true},
           TMatchCase{"strasse", "STRASSE", true, false, 0, false},
           TMatchCase{"ärger", "ÄRGER", false, false, 0, false},
           TMatchCase{"Plan", "an", false, true, 2, false},
           TMatchCase{"Plan", "an", false, false, 2, true},
           TMatchCase{"an_b", "an", false, true, 0, false},
           TMatchCase{"an-b", "an", false, true, 0, true},
           TMatchCase{"x an", "an", false, true, 2, true},
           TMatchCase{"an\u0301", "an", false, true, 0, false},   // a combining mark continues the word
           TMatchCase{"an\u00b2", "an", false, true, 0, false},   // so does an other number
           TMatchCase{"\U0001D400an", "an", false, true, 2, false},  // a letter outside the BMP
           TMatchCase{"\U0001F600an", "an", false, true, 2, true},   // an emoji is not a letter
           TMatchCase{"abc", "", false, false, 0, false},
           TMatchCase{"abc", "bc", false, false, -1, false},
           TMatchCase{"abc", "bc", false, false, 2, false},
       }) {
    EXPECT_EQ(velRichEditor::MatchSearchTextAt(QString::fromUtf8(c.Text), QString::fromUtf8(c.Search), c.Position,
                  c.MatchCase, c.WholeWord),
        c.Expected)
        << c.Text << " / " << c.Search << " at " << c.Position;
  }
}

TEST_F(SurfaceFind, ASearchStartsAfterTheSelectionAndWrapsOnlyWhenAsked) {
  Load(QStringLiteral("<p>cat one</p><p>cat two</p><p>cat three</p>"));
  ASSERT_TRUE(PlaceCaret(*Surface, "cat one", 0));
  // The caret stands right at the first match, and a match beginning there counts. Each paragraph
  // before adds its 7 characters and a separator of 2, so the later matches lie at 9 and 18.
  ASSERT_TRUE(Surface->FindText(QStringLiteral("CAT"), vhsdForward, false, false, false));
  EXPECT_EQ(SelectedText(), QStringLiteral("cat@0"));
  // The selection is itself a match: the next search finds the next one.
  ASSERT_TRUE(Surface->FindText(QStringLiteral("cat"), vhsdForward, false, false, false));
  EXPECT_EQ(SelectedText(), QStringLiteral("cat@9"));
  ASSERT_TRUE(Surface->FindText(QStringLiteral("cat"), vhsdForward, false, false, false));
  EXPECT_EQ(SelectedText(), QStringLiteral("cat@18"));
  EXPECT_FALSE(Surface->FindText(QStringLiteral("cat"), vhsdForward, false, false, false));
  EXPECT_EQ(SelectedText(), QStringLiteral("cat@18"));  // unchanged
  ASSERT_TRUE(Surface->FindText(QStringLiteral("cat"), vhsdForward, false, false, true));
  EXPECT_EQ(SelectedText(), QStringLiteral("cat@0"));
  // Backwards from the first match: nothing before it, the wrap gives the last one.
  EXPECT_FALSE(Surface->FindText(QStringLiteral("cat"), vhsdBackward, false, false, false));
  ASSERT_TRUE(Surface->FindText(QStringLiteral("cat"), vhsdBackward, false, false, true));
  EXPECT_EQ(SelectedText(), QStringLiteral("cat@18"));
  ASSERT_TRUE(Surface->FindText(QStringLiteral("cat"), vhsdBackward, false, false, false));
  EXPECT_EQ(SelectedText(), QStringLiteral("cat@9"));
  // An empty search and one longer than the whole text (34 characters against 27) find nothing,
  // even with wrapping.
  EXPECT_FALSE(Surface->FindText(QString(), vhsdForward, false, false, true));
  EXPECT_FALSE(Surface->FindText(QStringLiteral("a much longer search than the text"), vhsdForward, false, false,
      true));
}

TEST_F(SurfaceFind, AFoundMatchFarDownIsScrolledIntoView) {
  QString body;
  for (int i = 0; i < 80; ++i) body += QStringLiteral("<p>line %1</p>").arg(i);
  body += QStringLiteral("<p>needle</p>");
  Load(body);
  ASSERT_TRUE(PlaceCaret(*Surface, "line 0", 0));
  // The view has to start at the top, or the check after the search would not show that the search
  // did the scrolling.
  ASSERT_EQ(Surface->Viewport()->verticalScrollBar()->value(), 0);
  ASSERT_TRUE(Surface->FindText(QStringLiteral("needle"), vhsdForward, false, false, false));
  EXPECT_GT(Surface->Viewport()->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(SelectedText().startsWith(QStringLiteral("needle@")));
}

TEST_F(SurfaceFind, ReplaceNextReplacesTheMatchAfterTheSelection) {
  Load(QStringLiteral("<p>cat one cat two</p>"));
  // The selected "cat" is itself a match, yet it stays: the search begins behind the selection, so
  // the second one is replaced.
  ASSERT_TRUE(SelectInNode(*Surface, "cat one", 0, 3));
  ASSERT_TRUE(Surface->ReplaceNext(QStringLiteral("cat"), QStringLiteral("dog"), false, false, false));
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("cat one dog two"))) << Surface->EditedHtml().toStdString();
  // The first "cat" is still in the text but lies before the replaced place, and the search
  // doesn't go back to it.
  EXPECT_FALSE(Surface->ReplaceNext(QStringLiteral("cat"), QStringLiteral("dog"), false, false, false));
}

TEST_F(SurfaceFind, ReplaceAllReplacesNonOverlappingMatchesInOneUndoStep) {
  Load(QStringLiteral("<p>aaa</p><p>xaa</p>"));
  int changes = 0;
  Surface->SetOnChange([&](QObject*) { ++changes; });
  const std::uint64_t loads = Surface->ViewportHtmlSerial();
  const int undoBefore = Surface->DocumentModel().UndoCount();
  // The scan goes on behind each match: in "aaa" the match at 0 uses two letters and the single
  // one left can't match, giving "ba". With "xaa" turned into "xb" that makes two.
  EXPECT_EQ(Surface->ReplaceAll(QStringLiteral("aa"), QStringLiteral("b"), true, false), 2);
  EXPECT_EQ(SearchText(), QStringLiteral("ba\r\nxb"));
  EXPECT_EQ(changes, 1);
  // Both replacements together cost one load of the viewer, one change notice and one undo step.
  EXPECT_EQ(Surface->ViewportHtmlSerial(), loads + 1);
  EXPECT_EQ(Surface->DocumentModel().UndoCount(), undoBefore + 1);
  EXPECT_NE(QString::fromStdString(Surface->GetDocumentText()).indexOf(QStringLiteral("ba")), -1);
  ASSERT_TRUE(Surface->Undo());
  EXPECT_EQ(SearchText(), QStringLiteral("aaa\r\nxaa"));

  const QString html = Surface->EditedHtml();
  // Reset so that only the two calls below are counted. With no match, or nothing to search for,
  // they report 0 and leave the HTML and the listener alone.
  changes = 0;
  EXPECT_EQ(Surface->ReplaceAll(QStringLiteral("zz"), QStringLiteral("b"), true, false), 0);
  EXPECT_EQ(Surface->ReplaceAll(QString(), QStringLiteral("b"), true, false), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Surface->EditedHtml(), html);
}

TEST_F(SurfaceFind, SelectDocumentTextRangeTakesOnlyRangesInsideTheText) {
  Load(QStringLiteral("<p>ab</p><p>cd</p>"));
  struct TRangeCase {
    int Position;
    int Length;
    bool Expected;
  };
  // The text has 6 characters, so position and length may add up to 6 at most: 5 and 1 fit, 5 and
  // 2 don't. An empty range is refused too.
  for (const TRangeCase& c : {TRangeCase{0, 0, false}, TRangeCase{-1, 2, false}, TRangeCase{6, 1, false},
           TRangeCase{5, 2, false}, TRangeCase{0, 6, true}, TRangeCase{1, 4, true}, TRangeCase{5, 1, true}}) {
    EXPECT_EQ(Surface->SelectDocumentTextRange(c.Position, c.Length), c.Expected) << c.Position << "," << c.Length;
  }
  // The loop ended on another range, so this one is selected again before it is read back.
  ASSERT_TRUE(Surface->SelectDocumentTextRange(1, 4));
  EXPECT_EQ(SelectedText(), QStringLiteral("b\r\nc@1"));
}

}  // namespace
