#include "velRichEditor/Model/HtmlDocumentModel.h"

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include <gtest/gtest.h>

#include <random>

using namespace velRichEditor;
using HtmlViewer::THtmlNode;

namespace {

// A clock the test moves by hand.
struct TManualModelClock {
  std::uint64_t Now = 1000000;
  TVelHtmlDocumentModel::TTickSource Source() {
    return [this] { return Now; };
  }
};

// The first non-empty text node whose text contains ANeedle.
THtmlNode* ModelTextNodeWith(TVelHtmlDocumentModel& AModel, std::string_view ANeedle) {
  for (THtmlNode* node : AModel.Document()->EditableTextNodes())
    if (!node->Text.empty() && node->Text.find(ANeedle) != std::string::npos) return node;
  return nullptr;
}

THtmlTextSourceRange CaretIn(THtmlNode* ANode, int AOffset) {
  return {ANode->NodeId, AOffset, ANode->NodeId, AOffset};
}

// The cached editing HTML equals a full serialisation of the document.
void ExpectCacheIsSerialisation(TVelHtmlDocumentModel& AModel) {
  const QByteArray cached = AModel.EditingHtml();
  EXPECT_EQ(cached.toStdString(), AModel.Document()->ToHtml());
}

const QString kSimple = QStringLiteral("<html><body><p>Hallo Welt</p><p>Zweite</p></body></html>");

bool TypeAt(TVelHtmlDocumentModel& AModel, THtmlTextSourceRange& ACaret, const QString& AText) {
  THtmlTextSourceRange next;
  if (!AModel.ReplaceTextInputRange(ACaret, AText, {}, next)) return false;
  ACaret = next;
  return true;
}

}  // namespace

TEST(HtmlDocumentModel, EmptyModelAnswersNothing) {
  TVelHtmlDocumentModel model;
  EXPECT_FALSE(model.HasDocument());
  EXPECT_TRUE(model.EditingHtml().isEmpty());
  EXPECT_TRUE(model.Html().isEmpty());
  EXPECT_TRUE(model.DocumentHtml().isEmpty());
  THtmlTextSourceRange caret{1, 0, 1, 0};
  EXPECT_FALSE(model.ReplaceTextRange({1, 0, 1, 0}, QStringLiteral("x"), caret));
  EXPECT_EQ(caret, THtmlTextSourceRange{});
  model.Clear();
  EXPECT_EQ(model.Revision(), 0u);
  EXPECT_FALSE(model.Undo(caret));
}

TEST(HtmlDocumentModel, LoadingKeepsHtmlUntilTheFirstEdit) {
  TVelHtmlDocumentModel model;
  const QString html = QStringLiteral("<html><body><p>Eins</p><p></p><div><table><tr><td></td></tr></table></div></body></html>");
  model.LoadHtml(html);
  EXPECT_EQ(model.Revision(), 1u);
  EXPECT_FALSE(model.Modified());
  EXPECT_EQ(model.Html(), html);
  const QByteArray editing = model.EditingHtml();
  EXPECT_TRUE(editing.contains("data-vel-editor-placeholder")) << editing.toStdString();
  THtmlNode* node = ModelTextNodeWith(model, "Eins");
  ASSERT_NE(node, nullptr);
  THtmlTextSourceRange caret;
  ASSERT_TRUE(model.ReplaceTextRange(CaretIn(node, 4), QStringLiteral("!"), caret));
  EXPECT_TRUE(model.Modified());
  EXPECT_EQ(model.Revision(), 2u);
  const QString exported = model.Html();
  EXPECT_TRUE(exported.contains(QStringLiteral("Eins!")));
  EXPECT_FALSE(exported.contains(QStringLiteral("data-vel-editor")));
  EXPECT_FALSE(model.DocumentHtml().isEmpty());
  // Loading the same text twice counts twice and empties the history each time.
  model.LoadHtml(html);
  EXPECT_EQ(model.Revision(), 3u);
  EXPECT_FALSE(model.CanUndo());
  model.Clear();
  EXPECT_EQ(model.Revision(), 4u);
  model.Clear();
  EXPECT_EQ(model.Revision(), 4u);
}

TEST(HtmlDocumentModel, TypingPatchesTheCacheWithoutSerialisingOrParsing) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(QStringLiteral("<html><body><p>a&amp;b <b>fett</b> Grüße 😀</p></body></html>"));
  THtmlNode* node = ModelTextNodeWith(model, "Gr");
  ASSERT_NE(node, nullptr);
  THtmlTextSourceRange caret = CaretIn(node, 3);
  ASSERT_TRUE(TypeAt(model, caret, QStringLiteral("<")));
  const auto serialisations = model.SerializationCount();
  const auto parses = model.ParseCount();
  for (const QString& ch : {QStringLiteral("&"), QStringLiteral("ä"), QStringLiteral(">"), QStringLiteral("x")})
    ASSERT_TRUE(TypeAt(model, caret, ch));
  EXPECT_EQ(model.SerializationCount(), serialisations);
  EXPECT_EQ(model.ParseCount(), parses);
  EXPECT_TRUE(model.EditingHtml().contains("Gr&lt;&amp;ä&gt;xüße"));
  ExpectCacheIsSerialisation(model);
}

// Once the cache is the serializer's HTML, typing into another text node counts that
// node's place in it instead of writing the document out again; each step's cache is
// what a fresh serialisation gives.
TEST(HtmlDocumentModel, TypingInAnotherTextNodeFindsItsPlaceInTheCache) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(QStringLiteral("<html><body><p>Erster &amp; Absatz</p><blockquote><p>Zitat&nbsp;eins "
                                "<b>fett</b> &lt;drei&gt;</p><p>Grüße 😀 zwei</p></blockquote>"
                                "<table><tr><td>Zelle</td></tr></table></body></html>"));
  THtmlNode* first = ModelTextNodeWith(model, "Erster");
  ASSERT_NE(first, nullptr);
  THtmlTextSourceRange caret = CaretIn(first, 6);
  // The loaded source is no serialisation: the first key writes the document out.
  ASSERT_TRUE(TypeAt(model, caret, QStringLiteral("x")));
  ExpectCacheIsSerialisation(model);
  const auto serialisations = model.SerializationCount();
  const struct {
    const char* Needle;
    int Offset;
    const char* Typed;
  } steps[] = {
      {"Gr", 2, "&"},          // later in the document, an untouched node with an astral character
      {"Zitat", 5, "<"},       // an untouched node whose source holds a reference
      {"drei", 1, "y"},        // behind a bold element
      {"Zelle", 0, "z"},       // inside a table cell
      {"Erster", 0, "A"},      // back to the first node, edited before
      {"Gr", 0, "ä"},         // a node edited before, further on
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Needle);
    THtmlNode* node = ModelTextNodeWith(model, step.Needle);
    ASSERT_NE(node, nullptr);
    caret = CaretIn(node, step.Offset);
    ASSERT_TRUE(TypeAt(model, caret, QString::fromUtf8(step.Typed)));
    ASSERT_TRUE(TypeAt(model, caret, QStringLiteral("!")));
    EXPECT_EQ(model.SerializationCount(), serialisations) << "the document was written out for the new text node";
    ExpectCacheIsSerialisation(model);
  }
  EXPECT_TRUE(model.EditingHtml().contains("A!Ersterx &amp; Absatz")) << model.EditingHtml().toStdString();
  EXPECT_TRUE(model.EditingHtml().contains("z!Zelle")) << model.EditingHtml().toStdString();
}

TEST(HtmlDocumentModel, RandomEditsKeepTheCacheAndIdsOfAFreshParse) {
  const QString documents[] = {
      kSimple,
      QStringLiteral("<html><body><ul><li>eins</li><li>zwei &lt;3</li></ul><p></p></body></html>"),
      QStringLiteral("<html><body><table><tr><td>a1</td><td>b1</td></tr><tr><td></td><td>ä ö</td></tr></table></body></html>"),
      QStringLiteral("<html><body><div data-vel-object-kind=\"textbox\"><p>Box</p></div><p>Nach&nbsp;der Box 日本</p></body></html>"),
  };
  std::mt19937 random(7);
  for (const QString& html : documents) {
    TManualModelClock clock;
    TVelHtmlDocumentModel model(clock.Source());
    model.LoadHtml(html);
    for (int step = 0; step < 60; ++step) {
      clock.Now += random() % 2000;
      const auto nodes = model.Document()->EditableTextNodes();
      std::vector<THtmlNode*> texts;
      for (THtmlNode* node : nodes)
        if (!node->Text.empty()) texts.push_back(node);
      ASSERT_FALSE(texts.empty());
      THtmlNode* node = texts[random() % texts.size()];
      const int length = HtmlViewer::Utf16Size(node->Text);
      const int offset = static_cast<int>(random() % static_cast<unsigned>(length + 1));
      THtmlTextSourceRange caret;
      switch (random() % 4) {
        case 0: model.ReplaceTextInputRange(CaretIn(node, offset), QStringLiteral("x"), {}, caret); break;
        case 1: model.ReplaceTextInputRange(CaretIn(node, offset), QStringLiteral("&<é"), {}, caret); break;
        case 2: model.DeleteAt(CaretIn(node, offset), random() % 2 == 0, caret); break;
        default: model.InsertParagraphBreak(CaretIn(node, offset), caret); break;
      }
      ExpectCacheIsSerialisation(model);
      // After a re-parse the ids are those a fresh parse of the same text gives.
      model.ReparseDocument();
      const QByteArray text = model.EditingHtml();
      auto fresh = HtmlViewer::ParseHtmlDocument(std::string_view(text.constData(), static_cast<size_t>(text.size())));
      const auto ours = model.Document()->EditableTextNodes();
      const auto theirs = fresh->EditableTextNodes();
      ASSERT_EQ(ours.size(), theirs.size());
      for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i]->NodeId, theirs[i]->NodeId) << step;
    }
  }
}

TEST(HtmlDocumentModel, TypedCharactersCoalesceWithin1500Ms) {
  enum TInterruption { None, LongPause, CaretMoved, TwoCharacters, OverSelection };
  const struct {
    TInterruption Kind;
    int Entries;
  } cases[] = {{None, 1}, {LongPause, 2}, {CaretMoved, 2}, {TwoCharacters, 2}, {OverSelection, 2}};
  for (const auto& c : cases) {
    TManualModelClock clock;
    TVelHtmlDocumentModel model(clock.Source());
    model.LoadHtml(kSimple);
    THtmlNode* node = ModelTextNodeWith(model, "Hallo");
    THtmlTextSourceRange caret = CaretIn(node, 5);
    ASSERT_TRUE(TypeAt(model, caret, QStringLiteral("a")));
    clock.Now += 1500;
    ASSERT_TRUE(TypeAt(model, caret, QStringLiteral("b")));
    clock.Now += c.Kind == LongPause ? 1501 : 1000;
    if (c.Kind == CaretMoved) caret = CaretIn(model.FindNodeById(caret.StartNodeId), 0);
    if (c.Kind == OverSelection) caret.StartTextOffset = 0;
    ASSERT_TRUE(TypeAt(model, caret, c.Kind == TwoCharacters ? QStringLiteral("cd") : QStringLiteral("c")));
    EXPECT_EQ(model.UndoCount(), c.Entries) << c.Kind;
    if (c.Kind == None) {
      THtmlTextSourceRange undone;
      ASSERT_TRUE(model.Undo(undone));
      EXPECT_TRUE(model.EditingHtml().contains("<p>Hallo Welt</p>"));
      EXPECT_EQ(undone.StartTextOffset, 5);
      EXPECT_FALSE(model.Modified());
      THtmlTextSourceRange redone;
      ASSERT_TRUE(model.Redo(redone));
      EXPECT_TRUE(model.EditingHtml().contains("Halloabc Welt"));
      EXPECT_EQ(redone.StartTextOffset, 8);
      EXPECT_TRUE(model.Modified());
    }
  }
}

TEST(HtmlDocumentModel, HistoryKeeps128EntriesAndAnEditEmptiesRedo) {
  TManualModelClock clock;
  TVelHtmlDocumentModel model(clock.Source());
  model.LoadHtml(kSimple);
  THtmlTextSourceRange caret = CaretIn(ModelTextNodeWith(model, "Hallo"), 0);
  for (int i = 0; i < 130; ++i) {
    clock.Now += 2000;
    ASSERT_TRUE(TypeAt(model, caret, QString(QChar(u'A' + i % 26))));
  }
  EXPECT_EQ(model.UndoCount(), 128);
  THtmlTextSourceRange undone;
  int undos = 0;
  while (model.Undo(undone)) ++undos;
  EXPECT_EQ(undos, 128);
  // The first two edits stay.
  EXPECT_TRUE(model.EditingHtml().contains("<p>ABHallo Welt</p>")) << model.EditingHtml().toStdString();
  EXPECT_TRUE(model.Modified());
  EXPECT_EQ(model.RedoCount(), 128);
  THtmlTextSourceRange redone;
  ASSERT_TRUE(model.Redo(redone));
  EXPECT_EQ(model.RedoCount(), 127);
  ASSERT_TRUE(model.ReplaceTextRange(redone, QStringLiteral("z"), caret));
  EXPECT_EQ(model.RedoCount(), 0);
}

TEST(HtmlDocumentModel, RevisionRules) {
  TVelHtmlDocumentModel model;
  // Clearing a model that holds nothing is no change.
  const auto empty = model.Revision();
  model.Clear();
  EXPECT_EQ(model.Revision(), empty);
  model.LoadHtml(kSimple);
  const auto loaded = model.Revision();
  model.ReparseDocument();
  EXPECT_EQ(model.Revision(), loaded);
  THtmlTextSourceRange caret;
  ASSERT_TRUE(model.ReplaceTextRange(CaretIn(ModelTextNodeWith(model, "Zweite"), 0), QStringLiteral("x"), caret));
  EXPECT_EQ(model.Revision(), loaded + 1);
  ASSERT_TRUE(model.Undo(caret));
  EXPECT_EQ(model.Revision(), loaded + 2);
  ASSERT_TRUE(model.Redo(caret));
  EXPECT_EQ(model.Revision(), loaded + 3);
  // A refused edit changes nothing.
  EXPECT_FALSE(model.DeleteAt({caret.StartNodeId, 0, caret.StartNodeId, 1}, true, caret));
  EXPECT_EQ(model.Revision(), loaded + 3);
}

TEST(HtmlDocumentModel, UndoOfAMultiLineReplacementRestoresTextAndCaret) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(kSimple);
  THtmlNode* node = ModelTextNodeWith(model, "Zweite");
  THtmlTextSourceRange caret;
  ASSERT_TRUE(model.ReplaceTextRange(CaretIn(node, 3), QStringLiteral("a\nb"), caret));
  ASSERT_EQ(model.UndoCount(), 1);
  ExpectCacheIsSerialisation(model);
  THtmlTextSourceRange undone;
  ASSERT_TRUE(model.Undo(undone));
  THtmlNode* restored = model.FindNodeById(undone.StartNodeId);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->Text, "Zweite");
  EXPECT_EQ(undone.StartTextOffset, 3);
  EXPECT_FALSE(model.Modified());
  EXPECT_EQ(model.EditingHtml().toStdString(), model.Document()->ToHtml());
}

TEST(HtmlDocumentModel, SpaceRulesAndLeadingSpace) {
  const struct {
    const char* Html;
    const char* After;  // text to find the caret node by
    int Offset;
    const char* Expected;
  } cases[] = {
      {"<p>Hallo</p>", "Hallo", 0, "<p>\xC2\xA0Hallo</p>"},
      {"<p>Hallo </p>", "Hallo", 6, "<p>Hallo \xC2\xA0</p>"},
      {"<p>Hallo</p>", "Hallo", 5, "<p>Hallo </p>"},
  };
  for (const auto& c : cases) {
    TVelHtmlDocumentModel model;
    model.LoadHtml(QString::fromUtf8(c.Html));
    THtmlTextSourceRange caret;
    ASSERT_TRUE(model.ReplaceTextInputRange(CaretIn(ModelTextNodeWith(model, c.After), c.Offset),
        QStringLiteral(" "), {}, caret))
        << c.Html;
    EXPECT_TRUE(model.EditingHtml().contains(c.Expected)) << c.Html << " -> " << model.EditingHtml().toStdString();
    EXPECT_FALSE(model.LastTextEditNormalizedLeadingSpace());
    ExpectCacheIsSerialisation(model);
  }
}

TEST(HtmlDocumentModel, TypingIntoAPlaceholderReplacesIt) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(QStringLiteral("<html><body><table><tr><td></td></tr></table></body></html>"));
  ASSERT_TRUE(model.EditingHtml().contains("data-vel-editor-placeholder"));
  THtmlNode* placeholderText = ModelTextNodeWith(model, "\xC2\xA0");
  ASSERT_NE(placeholderText, nullptr);
  THtmlTextSourceRange caret;
  ASSERT_TRUE(model.ReplaceTextInputRange(CaretIn(placeholderText, 0), QStringLiteral("T"), {}, caret));
  const QByteArray html = model.EditingHtml();
  EXPECT_FALSE(html.contains("data-vel-editor-placeholder")) << html.toStdString();
  EXPECT_FALSE(html.contains("color:transparent")) << html.toStdString();
  EXPECT_FALSE(html.contains("data-vel-editor-scaffold")) << html.toStdString();
  EXPECT_FALSE(html.contains("\xC2\xA0")) << html.toStdString();
  EXPECT_TRUE(html.contains(">T<")) << html.toStdString();
  ExpectCacheIsSerialisation(model);
}

TEST(HtmlDocumentModel, LineFeedTakesThePlainTextPathAndDoesNotCoalesce) {
  TManualModelClock clock;
  TVelHtmlDocumentModel model(clock.Source());
  model.LoadHtml(kSimple);
  THtmlTextSourceRange caret = CaretIn(ModelTextNodeWith(model, "Hallo"), 5);
  ASSERT_TRUE(TypeAt(model, caret, QStringLiteral("a")));
  THtmlNode* node = ModelTextNodeWith(model, "Halloa");
  THtmlTextSourceRange selection{node->NodeId, 0, node->NodeId, 3};
  ASSERT_TRUE(model.ReplaceTextInputRange(selection, QStringLiteral("x\ny"), {}, caret));
  EXPECT_EQ(model.UndoCount(), 2);
  ASSERT_TRUE(TypeAt(model, caret, QStringLiteral("b")));
  EXPECT_EQ(model.UndoCount(), 3);
  ExpectCacheIsSerialisation(model);
}

TEST(HtmlDocumentModel, DeleteAtNextToAnImageRemovesTheElement) {
  // The caret at the image itself removes the whole element; in the text beside it one
  // character goes.
  const struct {
    bool AtImage;
    int Offset;
    bool Backwards;
    const char* Expected;
  } cases[] = {{true, 1, true, "<p>vornach</p>"}, {true, 0, false, "<p>vornach</p>"},
      {false, 3, true, "<p>vo<img"}, {false, 0, false, "width=\"10\">ach</p>"}};
  for (const auto& c : cases) {
    TVelHtmlDocumentModel model;
    model.LoadHtml(QStringLiteral("<html><body><p>vor<img src=\"cid:bild\" width=\"10\">nach</p></body></html>"));
    THtmlNode* image = nullptr;
    THtmlNode* paragraph = ModelTextNodeWith(model, "vor")->Parent;
    for (int i = 0; i < paragraph->Children.Count() && !image; ++i)
      if (paragraph->Children[i]->IsTag("img")) image = paragraph->Children[i];
    ASSERT_NE(image, nullptr);
    THtmlNode* at = c.AtImage ? image : ModelTextNodeWith(model, c.Backwards ? "vor" : "nach");
    THtmlTextSourceRange caret;
    ASSERT_TRUE(model.DeleteAt(CaretIn(at, c.Offset), c.Backwards, caret)) << c.Expected;
    const QByteArray html = model.EditingHtml();
    EXPECT_TRUE(html.contains(c.Expected)) << html.toStdString();
    ExpectCacheIsSerialisation(model);
    ASSERT_TRUE(model.Undo(caret));
    EXPECT_TRUE(model.EditingHtml().contains("<p>vor<img"));
  }
}

TEST(HtmlDocumentModel, ReplaceTextRangesValidatesAndReplacesInOneStep) {
  // Ranges as (node text, start, end) in "eins zwei" and "drei vier".
  struct TRangeSpec {
    const char* Node;
    int Start, End;
  };
  const struct {
    const char* Name;
    std::vector<TRangeSpec> Ranges;
    int Replaced;
    const char* Expected;
  } cases[] = {
      {"reversed", {{"drei", 0, 4}, {"eins", 0, 4}}, 0, nullptr},
      {"overlapping", {{"eins", 0, 4}, {"eins", 2, 6}}, 0, nullptr},
      {"empty", {{"eins", 2, 2}}, 0, nullptr},
      {"touching", {{"eins", 0, 4}, {"eins", 4, 5}}, 2, "<p>XXzwei</p>"},
      {"two paragraphs", {{"eins", 5, 9}, {"drei", 0, 4}}, 2, "<p>eins X</p><p>X vier</p>"},
  };
  for (const auto& c : cases) {
    TVelHtmlDocumentModel model;
    model.LoadHtml(QStringLiteral("<html><body><p>eins zwei</p><p>drei vier</p></body></html>"));
    std::vector<THtmlTextSourceRange> ranges;
    for (const auto& spec : c.Ranges) {
      const THtmlNode* node = ModelTextNodeWith(model, spec.Node);
      ranges.push_back({node->NodeId, spec.Start, node->NodeId, spec.End});
    }
    const QByteArray before = model.EditingHtml();
    const auto revision = model.Revision();
    const auto parses = model.ParseCount();
    THtmlTextSourceRange caret;
    EXPECT_EQ(model.ReplaceTextRanges(ranges, QStringLiteral("X"), ranges.front(), caret), c.Replaced) << c.Name;
    if (c.Replaced == 0) {
      EXPECT_EQ(model.EditingHtml(), before) << c.Name;
      EXPECT_EQ(model.Revision(), revision) << c.Name;
      EXPECT_FALSE(model.CanUndo()) << c.Name;
      continue;
    }
    EXPECT_TRUE(model.EditingHtml().contains(c.Expected)) << c.Name << ": " << model.EditingHtml().toStdString();
    EXPECT_EQ(model.Revision(), revision + 1) << c.Name;
    EXPECT_EQ(model.ParseCount(), parses + 1) << c.Name;
    EXPECT_EQ(model.UndoCount(), 1) << c.Name;
    EXPECT_NE(model.FindNodeById(caret.StartNodeId), nullptr) << c.Name;
    ASSERT_TRUE(model.Undo(caret));
    EXPECT_EQ(model.EditingHtml(), before) << c.Name;
  }
}

TEST(HtmlDocumentModel, TypingInFrontOfAnEditorLeadingSpaceMakesItOrdinary) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(QStringLiteral("<html><body><p>\u00A0Welt</p></body></html>"));
  THtmlNode* node = ModelTextNodeWith(model, "Welt");
  ASSERT_NE(node, nullptr);
  THtmlTextSourceRange caret;
  // Without the editor's mark a no-break space is the user's and stays.
  ASSERT_TRUE(model.ReplaceTextInputRange(CaretIn(node, 0), QStringLiteral("a"), {}, caret));
  EXPECT_FALSE(model.LastTextEditNormalizedLeadingSpace());
  EXPECT_TRUE(model.EditingHtml().contains("a\xC2\xA0Welt"));
  node = model.FindNodeById(caret.StartNodeId);
  node->EditorLeadingSpace = true;
  ASSERT_TRUE(model.ReplaceTextInputRange(caret, QStringLiteral("b"), {}, caret));
  EXPECT_TRUE(model.LastTextEditNormalizedLeadingSpace());
  EXPECT_TRUE(model.EditingHtml().contains("<p>ab Welt</p>")) << model.EditingHtml().toStdString();
  ExpectCacheIsSerialisation(model);
  // The next edit clears the flag again.
  ASSERT_TRUE(model.ReplaceTextInputRange(caret, QStringLiteral("c"), {}, caret));
  EXPECT_FALSE(model.LastTextEditNormalizedLeadingSpace());
}

TEST(HtmlDocumentModel, BreaksHandOverTheTouchedBlocks) {
  const struct {
    const char* Html;
    const char* Node;
    int Offset;
    bool Paragraph;
    const char* Prefix;  // of the fragment; empty: none
    int Paragraphs;      // "<p" or "<li" count in the fragment
  } cases[] = {
      {"<html><body><p>null</p><p>eins zwei</p></body></html>", "eins", 5, true, "<html><body><p", 2},
      {"<html><body><ul><li>a b</li></ul></body></html>", "a b", 1, true, "<html><body><ul><li", 2},
      {"<html><body><p>eins zwei</p></body></html>", "eins", 4, false, "<html><body><p", 1},
      {"<html><body><table><tr><td><p>a b</p></td></tr></table></body></html>", "a b", 1, true,
          "<html><body><table", 2},
  };
  for (const auto& c : cases) {
    TManualModelClock clock;
    TVelHtmlDocumentModel model(clock.Source());
    model.LoadHtml(QString::fromUtf8(c.Html));
    const QByteArray loaded = model.EditingHtml();
    THtmlNode* node = ModelTextNodeWith(model, c.Node);
    THtmlTextSourceRange caret;
    std::string fragment;
    const auto parses = model.ParseCount();
    ASSERT_TRUE(c.Paragraph ? model.InsertParagraphBreak(CaretIn(node, c.Offset), caret, fragment)
                            : model.InsertLineBreak(CaretIn(node, c.Offset), caret, fragment))
        << c.Html;
    EXPECT_EQ(fragment.rfind(c.Prefix, 0), 0u) << c.Html << " -> " << fragment;
    const std::string tag = std::string(c.Prefix).substr(std::string(c.Prefix).rfind('<'));
    int count = 0;
    for (size_t at = fragment.find(tag == "<table" ? "<p" : tag); at != std::string::npos;
         at = fragment.find(tag == "<table" ? "<p" : tag, at + 1))
      ++count;
    EXPECT_EQ(count, c.Paragraphs) << fragment;
    EXPECT_EQ(model.ParseCount(), parses) << "no re-parse before the surface asks";
    ASSERT_NE(model.FindNodeById(caret.StartNodeId), nullptr);
    // The surface rebases once it has laid the fragment out.
    THtmlTextSourceRange rebased;
    ASSERT_TRUE(model.RebaseSelectionAfterIncrementalEdit(caret, rebased)) << c.Html;
    EXPECT_EQ(rebased.StartTextOffset, caret.StartTextOffset);
    ExpectCacheIsSerialisation(model);
    const QByteArray edited = model.EditingHtml();
    // Redo finds the caret the break returned by its text node index: its ids were those
    // of the unparsed document.
    THtmlTextSourceRange undone;
    ASSERT_TRUE(model.Undo(undone));
    EXPECT_EQ(model.EditingHtml(), loaded);
    THtmlTextSourceRange redone;
    ASSERT_TRUE(model.Redo(redone)) << c.Html;
    EXPECT_EQ(model.EditingHtml(), edited);
    EXPECT_NE(model.FindNodeById(redone.StartNodeId), nullptr);
    EXPECT_EQ(redone.StartNodeId, rebased.StartNodeId);
    EXPECT_NE(redone.StartNodeId, caret.StartNodeId);
    EXPECT_EQ(redone.StartTextOffset, caret.StartTextOffset);
  }
}

TEST(HtmlDocumentModel, UndoFindsACaretWhoseIdsDoNotResolveByItsTextNodeIndex) {
  // Typing right after a break the surface has not rebased yet: the caret's node carries an
  // id the edit gave it, which no parse of the snapshot gives.
  TManualModelClock clock;
  TVelHtmlDocumentModel model(clock.Source());
  model.LoadHtml(kSimple);
  THtmlTextSourceRange caret;
  std::string fragment;
  ASSERT_TRUE(model.InsertParagraphBreak(CaretIn(ModelTextNodeWith(model, "Zweite"), 2), caret, fragment));
  ASSERT_FALSE(fragment.empty());
  const std::uint64_t editId = caret.StartNodeId;
  clock.Now += 5000;
  ASSERT_TRUE(TypeAt(model, caret, QStringLiteral("x")));
  ASSERT_EQ(caret.StartNodeId, editId);
  const QByteArray typed = model.EditingHtml();
  ExpectCacheIsSerialisation(model);
  THtmlTextSourceRange undone;
  ASSERT_TRUE(model.Undo(undone));
  EXPECT_TRUE(model.EditingHtml().contains("<p>Zw</p><p>eite</p>")) << model.EditingHtml().toStdString();
  const THtmlNode* node = model.FindNodeById(undone.StartNodeId);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Text, "eite");
  EXPECT_EQ(undone.StartTextOffset, 0);
  THtmlTextSourceRange redone;
  ASSERT_TRUE(model.Redo(redone));
  EXPECT_EQ(model.EditingHtml(), typed);
  EXPECT_EQ(model.FindNodeById(redone.StartNodeId)->Text, "xeite");
  EXPECT_EQ(redone.StartTextOffset, 1);
}

// A block past the parser's cap of open elements is put beside the deepest open one, empty,
// and no parse of the text written can put anything into it. Its anchor, written out and
// parsed again, stood beside it, its no-break space beside the span, and its end tag
// closed an element around it: everything after the cap was reshaped (the text behind it
// moved up the tree) and the tree kept differed from what the viewer's parse shows. Such
// a block gets no anchor; one below the cap does, in the tree as loaded, on either road a
// load takes, and the tree is what a parse of its editing HTML gives.
TEST(HtmlDocumentModel, AnEmptyBlockPastTheDepthCapGetsNoAnchorAndWhatFollowsStaysAsParsed) {
  std::string html = "<html><body><p></p>";
  for (int i = 0; i < HtmlViewer::MaxOpenElementDepth + 8; ++i) html += "<div>x";
  html += "<p></p>y</body></html>";
  const QString text = QString::fromStdString(html);
  // Tag or text and depth of every node, in tree order.
  const auto shape = [](const THtmlNode* ARoot) {
    std::vector<std::pair<std::string, int>> result;
    std::vector<std::pair<const THtmlNode*, int>> pending{{ARoot, 0}};
    while (!pending.empty()) {
      const auto [node, depth] = pending.back();
      pending.pop_back();
      result.emplace_back(node->IsText() ? "#" + node->Text : node->TagName, depth);
      for (int i = node->Children.Count() - 1; i >= 0; --i) pending.emplace_back(node->Children[i], depth + 1);
    }
    return result;
  };
  const auto depthOf = [](const THtmlNode* ANode) {
    int depth = 0;
    for (; ANode->Parent; ANode = ANode->Parent) ++depth;
    return depth;
  };
  const auto source = HtmlViewer::ParseHtmlDocument(html);
  THtmlNode* const sourceTail = [&] {
    THtmlNode* found = nullptr;
    HtmlViewer::WalkPreOrder(source->Root(), [&](THtmlNode* ANode) {
      if (ANode->IsText() && ANode->Text == "y") found = ANode;
      return true;
    });
    return found;
  }();
  ASSERT_NE(sourceTail, nullptr);
  struct TCase {
    const char* Name;
    bool Worker;
  };
  for (const TCase& c : {TCase{"LoadHtml", false}, TCase{"ParsedEditingDocument", true}}) {
    TVelHtmlDocumentModel model;
    if (c.Worker) {
      (void)model.BeginLoad(text);
      const QByteArray utf8 = text.toUtf8();
      ASSERT_TRUE(model.FinishLoad(model.Revision(), TVelHtmlDocumentModel::ParsedEditingDocument(
                                                          std::string_view(utf8.constData(), utf8.size()), true)))
          << c.Name;
    } else {
      model.LoadHtml(text);
    }
    ExpectCacheIsSerialisation(model);
    std::vector<THtmlNode*> anchors;
    for (THtmlNode* node : model.Document()->EditableTextNodes())
      if (node->Text == "\xC2\xA0") anchors.push_back(node);
    // The paragraph below the cap only.
    ASSERT_EQ(anchors.size(), 1u) << c.Name;
    const THtmlNode* span = anchors[0]->Parent;
    ASSERT_TRUE(span->IsTag("span")) << c.Name;
    EXPECT_EQ(span->Attr("data-vel-editor-placeholder"), "1") << c.Name;
    EXPECT_TRUE(span->Parent->IsTag("p")) << c.Name;
    EXPECT_EQ(span->Parent->Children.Count(), 1) << c.Name << ": the anchor stands beside its block";
    THtmlNode* tail = ModelTextNodeWith(model, "y");
    ASSERT_NE(tail, nullptr) << c.Name;
    EXPECT_EQ(depthOf(tail), depthOf(sourceTail)) << c.Name << ": the text behind the cap moved";
    const QByteArray editing = model.EditingHtml();
    EXPECT_EQ(shape(model.Document()->Root()),
        shape(HtmlViewer::ParseHtmlDocument(std::string_view(editing.constData(), editing.size()))->Root()))
        << c.Name;
    THtmlTextSourceRange caret;
    ASSERT_TRUE(model.ReplaceTextInputRange(CaretIn(anchors[0], 0), QStringLiteral("T"), {}, caret)) << c.Name;
    EXPECT_TRUE(model.EditingHtml().startsWith("<html><body><p><span>T</span></p><div>x<div>x")) << c.Name;
    ExpectCacheIsSerialisation(model);
  }
}

// A document given caret anchors as it loads keeps its tree, and each node has the id the
// parse of its editing HTML gives it: the viewer lays that text out and names the nodes so,
// and a key is shown there under the model's id of its text. Before, the ids stayed those
// of the text as it came: behind the first anchor each one named another node (or none)
// in the viewer. The cases put "<" where a count of tags alone would miss it (a comment, an
// attribute value, a raw text, a bare "<" in text) and characters beyond one UTF-16 unit
// (the ids of nodes without a place in the text start behind its length).
TEST(HtmlDocumentModel, AnAnchoredDocumentsNodesHaveTheIdsOfTheParseOfItsEditingHtml) {
  struct TCase {
    const char* Name;
    const char* Html;
  };
  const TCase cases[] = {
      {"an empty block", "<html><body><p>Hallo</p><div></div><p>Zweite <b>fett</b></p></body></html>"},
      {"implied body and doctype", "<!DOCTYPE html><p>x</p><p></p><p>y &amp; z</p>"},
      {"a comment and an attribute with <",
          "<body><!-- a <b> in it --><p title=\"a<b\">eins</p><div></div><p>zwei</p></body>"},
      {"a raw text and a bare <", "<body><style>p < b {}</style><ul><li></li></ul><p>1 < 2</p><p>drei</p></body>"},
      {"wide characters", "<body><p>\xF0\x9F\x98\x80 \xC3\xBC</p><blockquote><p></p></blockquote><p>\xE2\x82\xAC</p></body>"},
      {"an empty cell", "<body><table><tr><td></td><td>b</td></tr></table><p>nach</p></body>"},
  };
  const auto ids = [](const HtmlViewer::THtmlDomDocument& ADocument) {
    std::vector<std::pair<int, std::uint64_t>> result;
    HtmlViewer::WalkPreOrder(ADocument.Root(), [&](THtmlNode* ANode) {
      result.emplace_back(static_cast<int>(ANode->Kind), ANode->NodeId);
      return true;
    });
    return result;
  };
  for (const TCase& c : cases) {
    TVelHtmlDocumentModel model;
    model.LoadHtml(QString::fromUtf8(c.Html));
    ASSERT_TRUE(model.Document()->Modified()) << c.Name << ": no anchor was added";
    ExpectCacheIsSerialisation(model);
    const QByteArray editing = model.EditingHtml();
    const auto parsed = HtmlViewer::ParseHtmlDocument(std::string_view(editing.constData(), editing.size()));
    EXPECT_EQ(ids(*model.Document()), ids(*parsed)) << c.Name << "\n" << editing.toStdString();
    // Every node is found under its new id, and nodes made later take ids of their own.
    HtmlViewer::WalkPreOrder(model.Document()->Root(), [&](THtmlNode* ANode) {
      EXPECT_EQ(model.Document()->FindNodeById(ANode->NodeId), ANode) << c.Name;
      return true;
    });
    EXPECT_EQ(model.Document()->NextNodeId(), parsed->NextNodeId()) << c.Name;
  }
}
