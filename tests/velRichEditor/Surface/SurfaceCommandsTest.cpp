// The surface's commands as tables: font sizes and their refusals, colours and families as
// CSS, paragraph spacing in points, subscript and superscript, text boxes and page breaks
// by profile, the drawn size of a selected image and an image dragged inside a table cell.

#include "SurfaceTestSupport.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

using namespace SurfaceTests;
using velRichEditor::TVelEditorDocumentProfile;

// Walks depth first and tests a node before its children, so the first match in document order
// wins. The tag comparison is exact, so callers pass it in the case the tree holds. A null node
// gives null, which lets a document without a root pass through.
HtmlViewer::THtmlNode* SurfaceFirstElement(HtmlViewer::THtmlNode* ANode, std::string_view ATag) {
  if (!ANode) return nullptr;
  if (ANode->IsElement() && ANode->TagName == ATag) return ANode;
  for (int i = 0; i < ANode->Children.Count(); ++i)
    if (HtmlViewer::THtmlNode* found = SurfaceFirstElement(ANode->Children[i], ATag)) return found;
  return nullptr;
}

// Load has to run before a test touches Surface, which is null until then. Each call makes a new
// surface, so node ids, the selection and registered pictures have to be set up again after it.
class SurfaceCommands : public SurfaceFixture {
protected:
  std::unique_ptr<velRichEditor::TVelHtmlEditorSurface> Surface;
  // Change callbacks since the last Load, or since a test set it back to 0 itself.
  int Changes = 0;

  // The profile is set before the HTML is loaded, and the handler is attached after it, so that
  // Changes counts a test's own commands and not the loading.
  void Load(const QString& AHtml, TVelEditorDocumentProfile AProfile = TVelEditorDocumentProfile::vedpEmail) {
    Surface = MakeShownSurface();
    Surface->SetDocumentProfile(AProfile);
    Surface->LoadHtmlDocument(AHtml);
    Changes = 0;
    Surface->SetOnChange([this](QObject*) { ++Changes; });
  }
  // Searches the current tree on each call, so a test that calls it after an edit gets the node as
  // it is then. Null when the document holds no image.
  HtmlViewer::THtmlNode* Image() { return SurfaceFirstElement(Surface->DocumentModel().Document()->Root(), "img"); }
};

TEST_F(SurfaceCommands, ColoursAndFamiliesBecomeTheirCssText) {
  struct TColourCase {
    velRichEditor::TVelAlphaColor Colour;
    const char* Css;
  };
  // The top byte is the alpha. 0xFF gives plain hex in capitals, 0x80 is 128 / 255 = 0.502 and
  // needs rgba, and 0x00 gives "transparent" although the red byte is still set.
  for (const TColourCase& test : {TColourCase{0xFFFF0000u, "#FF0000"}, TColourCase{0x80FF0000u, "rgba(255,0,0,0.502)"},
           TColourCase{0x00FF0000u, "transparent"}, TColourCase{0xFF0a0b0cu, "#0A0B0C"}})
    EXPECT_EQ(velRichEditor::AlphaColorToCss(test.Colour).toStdString(), test.Css) << test.Css;
  // The outer blanks go, the inner one stays, and the quotes and the backslash inside the name are
  // escaped so that they cannot end the CSS string early.
  EXPECT_EQ(velRichEditor::CssQuoteFontFamily(QStringLiteral("  My \"Font\"\\x ")),
      QStringLiteral("\"My \\\"Font\\\"\\\\x\""));
}

TEST_F(SurfaceCommands, FontSizesAreRefusedOutsideTheirRangeOrWhenAlreadyThere) {
  Load(QStringLiteral("<html><body><p>plain text</p><p><span style=\"font-size:14.005px\">sized</span></p></body></html>"));
  ASSERT_TRUE(SelectInNode(*Surface, "plain", 0, 5));
  // 0.5 and 513 lie on either side of the accepted range. A refusal returns false and must leave
  // Changes at 0.
  EXPECT_FALSE(Surface->SetSelectionFontSizePx(0.5f));
  EXPECT_FALSE(Surface->SetSelectionFontSizePx(513));
  EXPECT_EQ(Changes, 0);
  // The size is written with three decimals: 12.34567 becomes 12.346px.
  EXPECT_TRUE(Surface->SetSelectionFontSizePx(12.34567f));
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("font-size:12.346px"))) << Surface->EditedHtml().toStdString();
  ASSERT_TRUE(SelectInNode(*Surface, "sized", 0, 5));
  float size = 0;
  // Starts as true, and size as 0, so that the checks below fail if the query leaves its results
  // unwritten.
  bool mixed = true;
  ASSERT_TRUE(Surface->QuerySelectionFontSize(size, mixed));
  EXPECT_FALSE(mixed);
  EXPECT_NEAR(size, 14.005f, 0.001f);
  // 14 differs from the 14.005 in the document by 0.005, which counts as the same size. The
  // command is refused and Changes stays at 1.
  EXPECT_FALSE(Surface->SetSelectionFontSizePx(14));
  EXPECT_EQ(Changes, 1);
  // A colour over a range is written by the model; at a caret it waits for typing.
  ASSERT_TRUE(SelectInNode(*Surface, "text", 0, 4));
  EXPECT_TRUE(Surface->SetSelectionFontColor(0x80FF0000u));
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("rgba(255,0,0,0.502)"))) << Surface->EditedHtml().toStdString();
  ASSERT_TRUE(PlaceCaret(*Surface, "sized", 2));
  // The family chosen at a caret goes into the pending style, so the HTML must equal this copy
  // afterwards.
  const QString before = Surface->EditedHtml();
  EXPECT_TRUE(Surface->SetSelectionFontFamily(QStringLiteral("Liberation Serif")));
  EXPECT_EQ(Surface->EditedHtml(), before);
  EXPECT_TRUE(Surface->PendingStyle().FontFamilyDefined);
  EXPECT_EQ(Surface->PendingStyle().FontFamilyCss, "\"Liberation Serif\"");
  QString family;
  // At a caret the query answers with the pending family, and without the quotes that its CSS text
  // carries.
  ASSERT_TRUE(Surface->QuerySelectionFontFamily(family, mixed));
  EXPECT_EQ(family, QStringLiteral("Liberation Serif"));
  // Compared with the pending family without regard to case or outer blanks, this is the same
  // name, so there is nothing to set.
  EXPECT_FALSE(Surface->SetSelectionFontFamily(QStringLiteral(" liberation serif ")));
}

TEST_F(SurfaceCommands, ParagraphSpacingInPointsIsWrittenInPixels) {
  Load(QStringLiteral("<html><body><p>spaced</p></body></html>"));
  ASSERT_TRUE(SelectInNode(*Surface, "spaced", 0, 6));
  // A point is 96 / 72 pixels: 6 points become 8px and 12 points become 16px. All three values go
  // in as one command and raise one change.
  EXPECT_TRUE(Surface->SetSelectionParagraphSpacingPoints(1.2f, 6, 12));
  const QString html = Surface->EditedHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("8px"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("16px"))) << html.toStdString();
  EXPECT_EQ(Changes, 1);
}

TEST_F(SurfaceCommands, OnlySubAndSupWrapASelection) {
  struct TWrapCase {
    const char* Name;
    QString Element;
    bool Caret;
    bool Expected;
  };
  // The first case shows that the element name is trimmed and lowered before it is checked. "b" is
  // refused although it is a valid tag, and "sup" is refused where no text is selected.
  for (const TWrapCase& test : {TWrapCase{"sup between spaces", QStringLiteral(" SUP "), false, true},
           TWrapCase{"sub", QStringLiteral("sub"), false, true}, TWrapCase{"b", QStringLiteral("b"), false, false},
           TWrapCase{"at a caret", QStringLiteral("sup"), true, false}}) {
    Load(QStringLiteral("<html><body><p>E=mc2 here</p></body></html>"));
    // Offsets count from the start of the text node, not from the needle: in "E=mc2 here" the 2
    // stands at 4 to 5.
    ASSERT_TRUE(test.Caret ? PlaceCaret(*Surface, "mc2", 4) : SelectInNode(*Surface, "mc2", 4, 5));
    EXPECT_EQ(Surface->WrapSelectionWithElement(test.Element), test.Expected) << test.Name;
    // Normalised as the command does it, so " SUP " is looked for as <sup>2</sup>. In the refused
    // cases the same search must find nothing.
    const QString tag = test.Element.trimmed().toLower();
    EXPECT_EQ(Surface->EditedHtml().contains(u'<' + tag + QStringLiteral(">2</") + tag + u'>'), test.Expected)
        << test.Name << ": " << Surface->EditedHtml().toStdString();
    EXPECT_EQ(Changes, test.Expected ? 1 : 0) << test.Name;
  }
}

TEST_F(SurfaceCommands, TextBoxesAndPageBreaksExistOnlyInTheDocumentProfile) {
  Load(QStringLiteral("<html><body><p>mail</p></body></html>"));
  ASSERT_TRUE(PlaceCaret(*Surface, "mail", 4));
  // Load without a profile argument uses the e-mail profile, where both inserts return false and
  // raise no change.
  EXPECT_FALSE(Surface->InsertTextBox(QStringLiteral("x"), 200, 100));
  EXPECT_FALSE(Surface->InsertPageBreak());
  EXPECT_EQ(Changes, 0);

  struct TBoxCase {
    const char* Name;
    QString Text;
    QString Content;
  };
  // Empty text still gives a paragraph, held open by a <br>. In the other case "<" is escaped and
  // the pair \r\n becomes one <br>, not two. The closing </div> in the expected text shows that
  // nothing follows the paragraph in the box.
  for (const TBoxCase& test : {TBoxCase{"empty", QString(), QStringLiteral("<p><br></p></div>")},
           TBoxCase{"two lines", QStringLiteral("a<b\r\nc"), QStringLiteral("<p>a&lt;b<br>c</p></div>")}}) {
    Load(QStringLiteral("<html><body><p>page</p></body></html>"), TVelEditorDocumentProfile::vedpDocument);
    ASSERT_TRUE(PlaceCaret(*Surface, "page", 4));
    // 20 by 10 is below the smallest box, so the size is raised to 80 by 32.
    EXPECT_TRUE(Surface->InsertTextBox(test.Text, 20, 10)) << test.Name;
    const QString html = Surface->DocumentModel().DocumentHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("width:80px;min-height:32px"))) << test.Name << ": " << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("data-vel-object-kind=\"textbox\""))) << html.toStdString();
    EXPECT_TRUE(html.contains(test.Content)) << test.Name << ": " << html.toStdString();
    EXPECT_EQ(Changes, 1);
  }
  // Goes on with the surface of the last loop round, which is in the document profile and still
  // has its "page" paragraph beside the text box.
  ASSERT_TRUE(PlaceCaret(*Surface, "page", 2));
  EXPECT_TRUE(Surface->InsertPageBreak());
  EXPECT_TRUE(Surface->DocumentModel().DocumentHtml().contains(QStringLiteral("data-vel-page-break=\"1\"")));
}

TEST_F(SurfaceCommands, ASelectedImageReportsItsDrawnSizeAndADragInACellMakesItInline) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString picture = folder.filePath(QStringLiteral("pic.png"));
  // The image in the HTML has no size of its own, so these 30 by 20 pixels are the size the
  // surface has to report below.
  QImage image(30, 20, QImage::Format_ARGB32);
  image.fill(0xFF2E7D4F);
  ASSERT_TRUE(image.save(picture));

  Load(QStringLiteral("<html><body><table><tr><td>cell <img src=\"cid:pic\" alt=\"Bild\"> end</td></tr></table>"
                      "</body></html>"));
  // Registered after Load, because Load makes the surface that is to know the picture. The refresh
  // follows so that the document is shown with it before the size is read.
  ASSERT_TRUE(Surface->RegisterLocalImage(QStringLiteral("cid:pic"), picture));
  Surface->RefreshDocument();
  ASSERT_NE(Image(), nullptr);
  std::uint64_t id = Image()->NodeId;
  // An image counts as one unit in a source range, so 0 to 1 on its own node selects it.
  ASSERT_TRUE(Surface->SetSelectionSourceRange({id, 0, id, 1}));
  velRichEditor::TVelHtmlImageProperties properties;
  HtmlViewer::TRectF bounds;
  ASSERT_TRUE(Surface->TryGetSelectedImage(properties, bounds));
  EXPECT_EQ(properties.NodeId, id);
  // The size comes from the picture and not from a width in the markup, which is what this flag
  // tells apart.
  EXPECT_FALSE(properties.WidthExplicit);
  EXPECT_EQ(properties.WidthPx, 30);
  EXPECT_EQ(properties.HeightPx, 20);

  // An image placed in front of the text inside a cell, dragged: it becomes inline in the
  // cell, its offsets grown by the drag distance.
  Load(QStringLiteral("<html><body><table><tr><td>cell <img src=\"cid:pic\" alt=\"Bild\" "
                      "data-vel-object-anchor=\"paragraph\" data-vel-object-wrap=\"in-front\" "
                      "data-vel-object-x=\"10\" data-vel-object-y=\"4\"> end</td></tr></table></body></html>"));
  // The second Load built a new document, so the id is read again instead of reusing the one from
  // above.
  id = Image()->NodeId;
  // The drag is 5 to the right and 7 down: x goes from 10 to 15 and y from 4 to 11.
  Surface->DoImageMove(id, {}, 5, 7, false);
  EXPECT_EQ(Changes, 1);
  HtmlViewer::THtmlNode* moved = Image();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Attr("data-vel-object-anchor"), "inline");
  EXPECT_EQ(moved->Attr("data-vel-object-wrap"), "inline");
  EXPECT_EQ(moved->Attr("data-vel-object-x"), "15");
  EXPECT_EQ(moved->Attr("data-vel-object-y"), "11");
  velRichEditor::TVelHtmlImageProperties after;
  ASSERT_TRUE(Surface->DocumentModel().QueryImage({moved->NodeId, 0, moved->NodeId, 1}, after));
  EXPECT_TRUE(after.InTableLayout);
  EXPECT_EQ(after.Layout.Anchor, velRichEditor::TVelEditorObjectAnchor::veoaInline);
}

TEST_F(SurfaceCommands, ParagraphListAndTableCommandsChangeTheDocumentAndRaiseOneChangeEach) {
  Load(QStringLiteral("<html><body><p>first</p><p>second</p></body></html>"));
  ASSERT_TRUE(SelectInNode(*Surface, "first", 0, 5));
  EXPECT_TRUE(Surface->ToggleSelectionBulletList());
  HtmlViewer::THtmlEditorListKind kind = HtmlViewer::helkNone;
  // A caret inside the item is enough to ask for the list kind. The variable starts as helkNone,
  // so the bullet kind must come from the query.
  ASSERT_TRUE(SelectInNode(*Surface, "first", 1, 1));
  ASSERT_TRUE(Surface->QuerySelectionListKind(kind));
  EXPECT_EQ(kind, HtmlViewer::helkBullet);
  ASSERT_TRUE(PlaceCaret(*Surface, "second", 6));
  EXPECT_TRUE(Surface->CanInsertTable(2, 2));
  EXPECT_TRUE(Surface->InsertTable(2, 2));
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("<table"))) << Surface->EditedHtml().toStdString();
  // No caret is placed first: the row command relies on InsertTable leaving the caret inside the
  // new table.
  EXPECT_TRUE(Surface->InsertTableRow(false));
  ASSERT_TRUE(SelectInNode(*Surface, "second", 0, 6));
  EXPECT_TRUE(Surface->SetSelectionLink(QStringLiteral("https://example.test/"), {}, false));
  velRichEditor::TVelHtmlLinkProperties link;
  ASSERT_TRUE(SelectInNode(*Surface, "second", 2, 2));
  ASSERT_TRUE(Surface->QuerySelectionLink(link));
  EXPECT_EQ(link.Href, QStringLiteral("https://example.test/"));
  // One each for the list, the table, the row and the link. Selecting and querying raise no
  // change.
  EXPECT_EQ(Changes, 4);
}

TEST_F(SurfaceCommands, FormatsAlreadyThereAreRefusedAndFragmentsReplaceTheSelection) {
  Load(QStringLiteral("<html><body><p><b>bold</b> and plain</p></body></html>"));
  ASSERT_TRUE(SelectInNode(*Surface, "bold", 0, 4));
  const QString before = Surface->EditedHtml();
  // The selected word is bold already through its <b>, so the command has nothing to do and must
  // leave both the HTML and Changes alone.
  EXPECT_FALSE(Surface->SetSelectionBold(true));
  EXPECT_EQ(Surface->EditedHtml(), before);
  EXPECT_EQ(Changes, 0);
  EXPECT_TRUE(Surface->ClearSelectionFormatting());
  EXPECT_EQ(Changes, 1);
  // Both start as true, so the query has to clear them for the check on any to pass.
  bool any = true, all = true;
  // Selected again by its text, since clearing the format may have rebuilt the nodes around the
  // word.
  ASSERT_TRUE(SelectInNode(*Surface, "bold", 0, 4));
  ASSERT_TRUE(Surface->QuerySelectionInlineFormat(HtmlViewer::heifBold, any, all));
  EXPECT_FALSE(any) << Surface->EditedHtml().toStdString();

  // " and plain": the word is at 5 to 10.
  ASSERT_TRUE(SelectInNode(*Surface, "plain", 5, 10));
  // A blank fragment is refused and leaves the selection standing, so the next paste can still
  // replace "plain" without selecting it again.
  EXPECT_FALSE(Surface->PasteHtmlFragment(QStringLiteral("   ")));
  // The inline element survives the paste, while the script is dropped with its tag.
  EXPECT_TRUE(Surface->PasteHtmlFragment(QStringLiteral("<i>kursiv</i><script>alert(1)</script>")));
  EXPECT_EQ(Changes, 2);
  const QString pasted = Surface->EditedHtml();
  EXPECT_TRUE(pasted.contains(QStringLiteral("<i>kursiv</i>"))) << pasted.toStdString();
  EXPECT_FALSE(pasted.contains(QStringLiteral("plain"))) << pasted.toStdString();
  EXPECT_FALSE(pasted.contains(QStringLiteral("<script"))) << pasted.toStdString();
  EXPECT_TRUE(Surface->InsertHorizontalRule());
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("<hr"))) << Surface->EditedHtml().toStdString();
  EXPECT_EQ(Changes, 3);
  // Undo takes the rule away again.
  EXPECT_TRUE(Surface->Undo());
  EXPECT_FALSE(Surface->EditedHtml().contains(QStringLiteral("<hr")));
}

TEST_F(SurfaceCommands, ResizingAnImageOrATextBoxByItsHandlesWritesTheNewSize) {
  Load(QStringLiteral("<html><body><p>Logo <img src=\"cid:logo\" alt=\"Logo\" width=\"30\" height=\"20\"> da</p>"
                      "</body></html>"));
  // The markup gives 30 by 20, and the resize must overwrite both values yet keep the alternative
  // text.
  Surface->DoImageResize(Image()->NodeId, 60, 40);
  EXPECT_EQ(Changes, 1);
  velRichEditor::TVelHtmlImageProperties image;
  ASSERT_TRUE(Surface->DocumentModel().QueryImage({Image()->NodeId, 0, Image()->NodeId, 1}, image));
  EXPECT_EQ(image.WidthPx, 60);
  EXPECT_EQ(image.HeightPx, 40);
  EXPECT_EQ(image.AltText, QStringLiteral("Logo"));

  // The document profile is needed here, because the e-mail profile refuses text boxes.
  Load(QStringLiteral("<html><body><p>page</p></body></html>"), TVelEditorDocumentProfile::vedpDocument);
  ASSERT_TRUE(PlaceCaret(*Surface, "page", 4));
  ASSERT_TRUE(Surface->InsertTextBox(QStringLiteral("inside"), 200, 60));
  HtmlViewer::THtmlNode* text = ModelTextNode(*Surface, "inside");
  ASSERT_NE(text, nullptr);
  std::uint64_t box = 0;
  // Goes from the text inside to the object that encloses it and returns that object's id. The 0
  // set beforehand would mean that none was found.
  Surface->DoResolveEditableObject(text->NodeId, box);
  ASSERT_NE(box, 0u);
  EXPECT_EQ(Surface->DocumentModel().FindNodeById(box)->Attr("data-vel-object-kind"), "textbox");
  // Inserting the box has already counted as a change, so the count starts afresh for the resize.
  Changes = 0;
  // The id passed is that of the text inside, not that of the box, so the resize has to find the
  // enclosing box itself. The new width is checked in the style and the new height in the box's
  // data attribute.
  Surface->DoImageResize(text->NodeId, 320, 90);
  EXPECT_EQ(Changes, 1);
  const QString html = Surface->DocumentModel().DocumentHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("width:320px"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("data-vel-object-height=\"90\""))) << html.toStdString();
}

}  // namespace
