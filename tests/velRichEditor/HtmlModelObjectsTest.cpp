/*
 * Drives the editing model through its object and formatting commands on one small document with
 * an image, a table and a list. The commands take a source range and write the resulting selection
 * to another, which the tests hand on to the next command, since an edit may move text to other
 * nodes. Effects are read from the editing HTML, and the undo count shows that each successful
 * edit is one step. Refused commands and plain caret moves must leave HTML, revision, modified
 * state and undo history alone.
 */
#include "velRichEditor/Model/HtmlDocumentModel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velRichEditor;
using HtmlViewer::THtmlNode;

namespace {

// Returns the first editable text node that contains the needle, or null. Callers look nodes up
// anew after edits instead of keeping old pointers.
THtmlNode* ObjectsTextNodeWith(TVelHtmlDocumentModel& AModel, std::string_view ANeedle) {
  for (THtmlNode* node : AModel.Document()->EditableTextNodes())
    if (!node->Text.empty() && node->Text.find(ANeedle) != std::string::npos) return node;
  return nullptr;
}

// Searches depth first in document order, with the start node itself included, and returns null
// when no element has the tag. The start node must not be null.
THtmlNode* ObjectsFirstElement(THtmlNode* ANode, std::string_view ATag) {
  if (ANode->IsTag(ATag)) return ANode;
  for (int i = 0; i < ANode->Children.Count(); ++i)
    if (THtmlNode* found = ObjectsFirstElement(ANode->Children[i], ATag)) return found;
  return nullptr;
}

// A caret is a range whose two ends coincide. An image is selected with offsets 0 to 1 on its own
// node instead, as the image tests do.
THtmlTextSourceRange ObjectsCaret(const THtmlNode* ANode, int AOffset) {
  return {ANode->NodeId, AOffset, ANode->NodeId, AOffset};
}

// The tests rely on these texts being distinct, because nodes are found by their content. The
// image stands between "vor" and "nach", so moving it away leaves the two side by side.
const QString kObjectsHtml = QStringLiteral(
    "<html><body><p>Absatz eins</p><p>vor<img src=\"cid:a\" width=\"20\" height=\"10\">nach</p>"
    "<table><tr><td>A1</td><td>B1</td></tr><tr><td>A2</td><td>B2</td></tr></table>"
    "<ul><li>Punkt</li></ul></body></html>");

}  // namespace

// Each case makes one request the model must turn down. The checks after it show that the refusal
// is complete, with no half-done edit and no empty undo step.
TEST(HtmlModelObjects, RefusalsChangeNothing) {
  using TAttempt = std::function<bool(TVelHtmlDocumentModel&)>;
  const struct {
    const char* Name;
    TAttempt Attempt;
  } cases[] = {
      {"image width 32768", [](TVelHtmlDocumentModel& m) {
         THtmlTextSourceRange r;
         // One above the largest width accepted: 32767 goes through in
         // FormattingIsOneUndoStepEach.
         return m.InsertImage(ObjectsCaret(ObjectsTextNodeWith(m, "Absatz"), 0), QStringLiteral("cid:x"), {}, 32768, 10, r);
       }},
      {"image source javascript", [](TVelHtmlDocumentModel& m) {
         THtmlTextSourceRange r;
         // Only the source is at fault here, as the size of 10 by 10 is within range.
         return m.InsertImage(ObjectsCaret(ObjectsTextNodeWith(m, "Absatz"), 0), QStringLiteral("javascript:alert(1)"), {}, 10, 10, r);
       }},
      {"offset 0,0", [](TVelHtmlDocumentModel& m) {
         const THtmlNode* img = ObjectsFirstElement(m.Document()->Root(), "img");
         THtmlTextSourceRange r;
         // An offset of zero in both directions would change nothing, so it counts as a refusal,
         // not as an undo step.
         return m.OffsetImage({img->NodeId, 0, img->NodeId, 1}, 0, 0, r);
       }},
      {"move image into itself", [](TVelHtmlDocumentModel& m) {
         const THtmlNode* img = ObjectsFirstElement(m.Document()->Root(), "img");
         THtmlTextSourceRange r;
         // The target caret lies on the very image that is to be moved.
         return m.MoveImage({img->NodeId, 0, img->NodeId, 1}, ObjectsCaret(img, 0), r);
       }},
      {"link with a blank href", [](TVelHtmlDocumentModel& m) {
         const THtmlNode* node = ObjectsTextNodeWith(m, "Absatz");
         THtmlTextSourceRange r;
         // The range covers "Absatz" and is fit for a link; the two spaces as href are what is
         // refused.
         return m.SetLink({node->NodeId, 0, node->NodeId, 6}, QStringLiteral("  "), {}, false, r);
       }},
      {"blank fragment", [](TVelHtmlDocumentModel& m) {
         THtmlTextSourceRange r;
         return m.ReplaceHtmlFragment(ObjectsCaret(ObjectsTextNodeWith(m, "Absatz"), 1), QStringLiteral(" \n"), r);
       }},
      {"empty character style", [](TVelHtmlDocumentModel& m) {
         const THtmlNode* node = ObjectsTextNodeWith(m, "Absatz");
         THtmlTextSourceRange r;
         // No property is marked as defined, so there is nothing to apply.
         // ParagraphFormatsAndQueries sets FontColorDefined for its colour.
         return m.SetCharacterStyle({node->NodeId, 0, node->NodeId, 6}, {}, r);
       }},
      {"paragraph style mixed", [](TVelHtmlDocumentModel& m) {
         THtmlTextSourceRange r;
         // Mixed describes a selection with differing styles; it is not a style that can be set.
         return m.SetParagraphStyle(ObjectsCaret(ObjectsTextNodeWith(m, "Absatz"), 1), HtmlViewer::hepsMixed, r);
       }},
      {"list none", [](TVelHtmlDocumentModel& m) {
         THtmlTextSourceRange r;
         return m.ToggleList(ObjectsCaret(ObjectsTextNodeWith(m, "Absatz"), 1), HtmlViewer::helkNone, r);
       }},
      {"list mixed", [](TVelHtmlDocumentModel& m) {
         THtmlTextSourceRange r;
         return m.ToggleList(ObjectsCaret(ObjectsTextNodeWith(m, "Absatz"), 1), HtmlViewer::helkMixed, r);
       }},
      {"list style mixed", [](TVelHtmlDocumentModel& m) {
         THtmlTextSourceRange r;
         // The caret is inside a list item, so the refusal comes from the value and not from the
         // place.
         return m.SetListStyle(ObjectsCaret(ObjectsTextNodeWith(m, "Punkt"), 1), HtmlViewer::helsMixed, r);
       }},
      {"table command on a range", [](TVelHtmlDocumentModel& m) {
         const THtmlNode* a1 = ObjectsTextNodeWith(m, "A1");
         THtmlTextSourceRange r;
         // The table command wants a caret. This range spans the two letters of "A1"; the same
         // command at a collapsed caret in that cell succeeds elsewhere.
         return m.ExecuteTableCommand({a1->NodeId, 0, a1->NodeId, 2}, TVelHtmlTableCommand::vhtcInsertRowAfter, r);
       }},
      {"geometry outside a text box", [](TVelHtmlDocumentModel& m) {
         // The id belongs to an existing node, but one in an ordinary paragraph, which has no
         // geometry to update.
         return m.UpdateEditableObjectGeometry(ObjectsTextNodeWith(m, "Absatz")->NodeId, 100, 50, 0, 0, true);
       }},
      {"shift tab in a plain paragraph", [](TVelHtmlDocumentModel& m) {
         THtmlTextSourceRange r;
         // The flag asks for a backward tab, and a plain paragraph has no previous cell to go to.
         return m.HandleTab(ObjectsCaret(ObjectsTextNodeWith(m, "Absatz"), 2), true, r);
       }},
  };
  for (const auto& c : cases) {
    // A fresh model per case keeps one attempt from affecting the next and starts with an empty
    // undo history.
    TVelHtmlDocumentModel model;
    model.LoadHtml(kObjectsHtml);
    // Taken from the editing HTML after loading, so the editor's own additions are part of the
    // baseline.
    const QByteArray before = model.EditingHtml();
    const auto revision = model.Revision();
    EXPECT_FALSE(c.Attempt(model)) << c.Name;
    EXPECT_EQ(model.EditingHtml(), before) << c.Name;
    EXPECT_EQ(model.Revision(), revision) << c.Name;
    EXPECT_FALSE(model.Modified()) << c.Name;
    EXPECT_FALSE(model.CanUndo()) << c.Name;
  }
}

TEST(HtmlModelObjects, TabMovingToTheNextCellChangesNothingElse) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(kObjectsHtml);
  const auto revision = model.Revision();
  THtmlTextSourceRange caret;
  // In a table cell a forward tab moves the caret and succeeds without an edit, which is why the
  // revision must stay the same.
  ASSERT_TRUE(model.HandleTab(ObjectsCaret(ObjectsTextNodeWith(model, "A1"), 1), false, caret));
  EXPECT_EQ(model.Revision(), revision);
  EXPECT_FALSE(model.Modified());
  EXPECT_FALSE(model.CanUndo());
  // The caret carries a node id, not a pointer, so the node is looked up before its text is
  // compared.
  const THtmlNode* target = model.FindNodeById(caret.StartNodeId);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Text, "B1");
}

TEST(HtmlModelObjects, TabInsertsATabToTheNextStopOrADefaultOne) {
  // With one stop at 100 pixels, a line position of 10 still has that stop ahead and uses it.
  // Position 250 is past it, and -1 gets the default tab as well, so neither may mention 100.
  const struct {
    float LinePosition;
    const char* Expected;     // in the editing HTML
    // A null entry means that this check is skipped for the row.
    const char* NotExpected;
  } cases[] = {{10, "100", nullptr}, {250, nullptr, "100"}, {-1, nullptr, "100"}};
  for (const auto& c : cases) {
    TVelHtmlDocumentModel model;
    model.TabStops().Add()->SetPositionPx(100);
    model.LoadHtml(kObjectsHtml);
    const QByteArray before = model.EditingHtml();
    THtmlTextSourceRange caret;
    // Offset 6 is right behind "Absatz", which puts the tab between that word and "eins".
    ASSERT_TRUE(model.HandleTabAtPosition(ObjectsCaret(ObjectsTextNodeWith(model, "Absatz"), 6), false,
        c.LinePosition, caret))
        << c.LinePosition;
    const QByteArray after = model.EditingHtml();
    EXPECT_NE(after, before);
    EXPECT_TRUE(model.Modified());
    EXPECT_EQ(model.UndoCount(), 1);
    // Cuts out the stretch from "Absatz" up to "eins", so that the search for 100 sees the new tab
    // and not attributes elsewhere in the document.
    const QByteArray paragraph = after.mid(after.indexOf("Absatz"), after.indexOf("eins") - after.indexOf("Absatz"));
    if (c.Expected) {
      EXPECT_TRUE(paragraph.contains(c.Expected)) << paragraph.toStdString();
    }
    if (c.NotExpected) {
      EXPECT_FALSE(paragraph.contains(c.NotExpected)) << paragraph.toStdString();
    }
  }
}

TEST(HtmlModelObjects, FormattingIsOneUndoStepEach) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(kObjectsHtml);
  // The baseline that undoing all the edits must reach again, byte for byte.
  const QByteArray loaded = model.EditingHtml();
  const THtmlNode* node = ObjectsTextNodeWith(model, "Absatz");
  THtmlTextSourceRange formatted;
  // Bold on the first six letters gives a range whose node holds just "Absatz". The next commands
  // go on from this range and not from the node found at first.
  ASSERT_TRUE(model.SetInlineFormat({node->NodeId, 0, node->NodeId, 6}, HtmlViewer::heifBold, true, formatted));
  EXPECT_EQ(model.FindNodeById(formatted.StartNodeId)->Text, "Absatz");
  ASSERT_TRUE(model.SetParagraphStyle(formatted, HtmlViewer::hepsHeading2, formatted));
  EXPECT_TRUE(model.EditingHtml().contains("<h2>")) << model.EditingHtml().toStdString();
  ASSERT_TRUE(model.ToggleList(formatted, HtmlViewer::helkNumbered, formatted));
  const THtmlNode* image = ObjectsFirstElement(model.Document()->Root(), "img");
  THtmlTextSourceRange imageRange;
  // Shifts the image by 5 horizontally; one nonzero direction is enough for the edit to count.
  ASSERT_TRUE(model.OffsetImage({image->NodeId, 0, image->NodeId, 1}, 5, 0, imageRange));
  EXPECT_EQ(model.FindNodeById(imageRange.StartNodeId)->TagName, "img");
  THtmlTextSourceRange caret;
  ASSERT_TRUE(model.ExecuteTableCommand(ObjectsCaret(ObjectsTextNodeWith(model, "A1"), 0),
      TVelHtmlTableCommand::vhtcInsertRowAfter, caret));
  // 32767 is the upper edge of the width range, and a height of 0 is accepted.
  ASSERT_TRUE(model.InsertImage(ObjectsCaret(ObjectsTextNodeWith(model, "nach"), 4), QStringLiteral("cid:b"),
      QStringLiteral("Bild"), 32767, 0, caret));
  // Bold, heading, list, image offset, table row and inserted image make six steps.
  EXPECT_EQ(model.UndoCount(), 6);
  // Undo returns false once the history is empty, which ends the loop. The model must then also
  // count as unmodified again.
  while (model.Undo(caret)) {
  }
  EXPECT_EQ(model.EditingHtml(), loaded);
  EXPECT_FALSE(model.Modified());
}

TEST(HtmlModelObjects, MoveLinkAndFragment) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(kObjectsHtml);
  const QByteArray loaded = model.EditingHtml();
  const THtmlNode* image = ObjectsFirstElement(model.Document()->Root(), "img");
  THtmlTextSourceRange caret;
  // The target is the caret behind "Absatz", so the image has to land before "eins".
  ASSERT_TRUE(model.MoveImage({image->NodeId, 0, image->NodeId, 1},
      ObjectsCaret(ObjectsTextNodeWith(model, "Absatz"), 6), caret));
  QByteArray html = model.EditingHtml();
  // Exactly one image shows that it was moved and not copied.
  EXPECT_EQ(html.count("<img"), 1);
  EXPECT_LT(html.indexOf("<img"), html.indexOf("eins")) << html.toStdString();
  EXPECT_TRUE(html.contains("<p>vornach</p>")) << html.toStdString();

  const THtmlNode* node = ObjectsTextNodeWith(model, "Punkt");
  THtmlTextSourceRange linked;
  ASSERT_TRUE(model.SetLink({node->NodeId, 0, node->NodeId, 5}, QStringLiteral("https://example.test/"), {}, false,
      linked));
  EXPECT_TRUE(model.EditingHtml().contains("href=\"https://example.test/\"")) << model.EditingHtml().toStdString();
  // The returned range still leads to the linked text, and RemoveLink below takes that range as it
  // is.
  EXPECT_EQ(model.FindNodeById(linked.StartNodeId)->Text, "Punkt");
  THtmlTextSourceRange unlinked;
  ASSERT_TRUE(model.RemoveLink(linked, unlinked));
  EXPECT_FALSE(model.EditingHtml().contains("href="));

  QString fragment;
  const THtmlNode* a1 = ObjectsTextNodeWith(model, "A1");
  // Serializing only reads, so it adds nothing to the undo count checked at the end.
  ASSERT_TRUE(model.SerializeHtmlFragment({a1->NodeId, 0, a1->NodeId, 2}, fragment));
  EXPECT_TRUE(fragment.contains(QStringLiteral("A1"))) << fragment.toStdString();
  // The inserted HTML is filtered on the way in: the bold text arrives, the script element does
  // not.
  ASSERT_TRUE(model.ReplaceHtmlFragment(ObjectsCaret(ObjectsTextNodeWith(model, "nach"), 4),
      QStringLiteral("<b>neu</b><script>x()</script>"), caret));
  html = model.EditingHtml();
  EXPECT_TRUE(html.contains("neu")) << html.toStdString();
  EXPECT_FALSE(html.contains("<script")) << html.toStdString();
  // Moving, linking, unlinking and replacing the fragment are one step each.
  EXPECT_EQ(model.UndoCount(), 4);
  while (model.Undo(caret)) {
  }
  EXPECT_EQ(model.EditingHtml(), loaded);
}

TEST(HtmlModelObjects, ParagraphFormatsAndQueries) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(kObjectsHtml);
  const THtmlNode* node = ObjectsTextNodeWith(model, "Absatz");
  const THtmlTextSourceRange word{node->NodeId, 0, node->NodeId, 6};
  THtmlTextSourceRange range;
  // Only the colour is marked as defined, so the colour is all this style asks for.
  HtmlViewer::THtmlEditorCharacterStyle style;
  style.FontColorDefined = true;
  style.FontColorCss = "#ff0000";
  ASSERT_TRUE(model.SetCharacterStyle(word, style, range));
  EXPECT_TRUE(model.EditingHtml().contains("#ff0000")) << model.EditingHtml().toStdString();
  // From here on one variable is both selection and result, so each format applies to the range
  // the previous one left.
  ASSERT_TRUE(model.SetParagraphLayout(range, TVelEditorParagraphLayout::Comfortable(), range));
  EXPECT_TRUE(model.EditingHtml().contains("line-height")) << model.EditingHtml().toStdString();
  ASSERT_TRUE(model.SetParagraphAlignment(range, HtmlViewer::hepaCenter, range));
  EXPECT_TRUE(model.EditingHtml().contains("center")) << model.EditingHtml().toStdString();
  ASSERT_TRUE(model.SetInlineFormat(range, HtmlViewer::heifItalic, true, range));
  bool any = false;
  bool all = false;
  ASSERT_TRUE(model.QueryInlineFormat(range, HtmlViewer::heifItalic, any, all));
  // Both flags start out false, so the query itself must report that the whole range is italic.
  EXPECT_TRUE(any && all);
  // Starts with a value other than the expected one, so a query that left it alone would fail the
  // check below.
  HtmlViewer::THtmlEditorListKind kind = HtmlViewer::helkMixed;
  ASSERT_TRUE(model.QueryListKind(ObjectsCaret(ObjectsTextNodeWith(model, "Punkt"), 1), kind));
  EXPECT_EQ(kind, HtmlViewer::helkBullet);
  HtmlViewer::THtmlEditorParagraphStyle paragraphStyle = HtmlViewer::hepsMixed;
  ASSERT_TRUE(model.QueryParagraphStyle(range, paragraphStyle));
  // Colour, layout, alignment and italics do not turn a normal paragraph into another paragraph
  // style.
  EXPECT_EQ(paragraphStyle, HtmlViewer::hepsNormal);
  const THtmlTextSourceRange inCell = ObjectsCaret(ObjectsTextNodeWith(model, "A1"), 1);
  EXPECT_TRUE(model.CanSetTableColumnWidth(inCell));
  // A column width needs a caret in a table; the list item has no column.
  EXPECT_FALSE(model.CanSetTableColumnWidth(ObjectsCaret(ObjectsTextNodeWith(model, "Punkt"), 1)));
  THtmlTextSourceRange caret;
  ASSERT_TRUE(model.SetTableColumnWidth(inCell, 120, caret));
  // Setting the width must leave the caret where it was, at offset 1 in "A1".
  EXPECT_EQ(model.FindNodeById(caret.StartNodeId)->Text, "A1");
  EXPECT_EQ(caret.StartTextOffset, 1);
  EXPECT_TRUE(model.CanInsertImage(caret));
  // Character style, layout, alignment, italics and column width make five steps; the queries
  // between them add none.
  EXPECT_EQ(model.UndoCount(), 5);
}

TEST(HtmlModelObjects, ImagePropertiesAndLayout) {
  TVelHtmlDocumentModel model;
  model.LoadHtml(kObjectsHtml);
  const THtmlNode* image = ObjectsFirstElement(model.Document()->Root(), "img");
  THtmlTextSourceRange imageRange{image->NodeId, 0, image->NodeId, 1};
  TVelHtmlImageProperties properties;
  ASSERT_TRUE(model.QueryImage(imageRange, properties));
  EXPECT_EQ(properties.Source, QStringLiteral("cid:a"));
  EXPECT_EQ(properties.WidthPx, 20);
  EXPECT_EQ(properties.Layout.Width, 20);
  // The HTML gives the image no id, yet the query reports one: 32 hex digits and 4 hyphens make 36
  // characters, without braces.
  EXPECT_EQ(properties.Layout.ObjectId.size(), 36);
  EXPECT_FALSE(properties.InTableLayout);
  // The range is passed in and written back, so the calls that follow address the image as it is
  // after the edit.
  ASSERT_TRUE(model.SetImageProperties(imageRange, QStringLiteral("Logo"), 40, 20, true, imageRange));
  TVelEditorObjectLayout layout;
  // Given with braces and capitals on purpose: the query below must return it in lower case
  // without braces.
  layout.ObjectId = QStringLiteral("{1B4E28BA-2FA1-11D2-883F-B9A761BDE3FB}");
  layout.Wrap = TVelEditorTextWrap::vetwSquareLeft;
  layout.Anchor = TVelEditorObjectAnchor::veoaParagraph;
  layout.OffsetX = 12;
  ASSERT_TRUE(model.SetImageObjectLayout(imageRange, layout, imageRange));
  ASSERT_TRUE(model.QueryImage(imageRange, properties));
  EXPECT_EQ(properties.AltText, QStringLiteral("Logo"));
  // The layout set above names no width, and the 40 from SetImageProperties stays.
  EXPECT_EQ(properties.WidthPx, 40);
  EXPECT_EQ(properties.Layout.ObjectId, QStringLiteral("1b4e28ba-2fa1-11d2-883f-b9a761bde3fb"));
  EXPECT_EQ(properties.Layout.Wrap, TVelEditorTextWrap::vetwSquareLeft);
  EXPECT_EQ(properties.Layout.Anchor, TVelEditorObjectAnchor::veoaParagraph);
  // The text wrap is also kept in the document HTML as an attribute, not just in the model.
  EXPECT_TRUE(model.DocumentHtml().contains(QStringLiteral("data-vel-object-wrap=\"square-left\"")));
  // A caret in text is no image. The failed query must also clear the properties filled before, so
  // that no stale node id is left.
  EXPECT_FALSE(model.QueryImage(ObjectsCaret(ObjectsTextNodeWith(model, "Absatz"), 1), properties));
  EXPECT_EQ(properties.NodeId, 0u);
}
