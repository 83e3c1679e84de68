// The HTML editor surface: a reply in the e-mail profile with its quote, once with a word
// of the new text selected and once with the caret after the typed text; and a document in
// the document profile with its page look, a text box and a page break.

#include "../GalleryScene.h"

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QWidget>

#include <memory>
#include <string_view>

namespace {

using velRichEditor::TVelHtmlEditorSurface;

// The umlauts are written as UTF-8 bytes, so they do not depend on the encoding of the source
// file, and the text must be read with fromUtf8. The literal is split after \x9F because a hex
// escape takes in every hex digit that follows, and the "e" of "Grüße" is one.
const char* const kGalleryReplyHtml =
    "<html><body><p>Hallo Max,</p><p>Freitag passt mir gut, ich bringe die Unterlagen mit.</p>"
    "<p>Gr\xC3\xBC\xC3\x9F" "e<br>Erika</p>"
    "<p>Am 17.12.2026 schrieb Max &lt;max@example.test&gt;:</p>"
    "<blockquote style=\"margin:0 0 0 8px;padding-left:8px;border-left:2px solid #9aa3ad;color:#555\">"
    "<p>Geht <b>Freitag</b> um 10 Uhr? Gr\xC3\xBC\xC3\x9F" "e &amp; bis dann</p></blockquote></body></html>";

// Returns the first editable text node that contains the needle. The comparison is made on the
// bytes of the node's text, within one node: words that inline marks split over two nodes are not
// found. A needle should be in one node only; "Freitag" is in the reply and in the quote,
// "Unterlagen" just in the reply.
HtmlViewer::THtmlNode* GalleryTextNode(TVelHtmlEditorSurface& ASurface, std::string_view ANeedle) {
  for (HtmlViewer::THtmlNode* node : ASurface.DocumentModel().Document()->EditableTextNodes())
    if (node->Text.find(ANeedle) != std::string::npos) return node;
  // Callers test for null and then show the surface without a selection or typed text.
  return nullptr;
}

// The size is set before the document is loaded, so the load already meets the final width. Both
// e-mail scenes start from this surface and differ in what they do to it afterwards.
std::unique_ptr<TVelHtmlEditorSurface> GalleryReplySurface(const GalleryScenes::TSceneOptions& AOptions) {
  auto surface = std::make_unique<TVelHtmlEditorSurface>();
  surface->resize(AOptions.Width > 0 ? AOptions.Width : 640, AOptions.Height > 0 ? AOptions.Height : 320);
  surface->LoadHtmlDocument(QString::fromUtf8(kGalleryReplyHtml));
  return surface;
}

const GalleryScenes::Registration surfaceSelection("richeditor.html-surface",
    "HTML editor surface 640 x 320, e-mail profile: a reply above its quote, \"Unterlagen\" selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      auto surface = GalleryReplySurface(AOptions);
      if (HtmlViewer::THtmlNode* node = GalleryTextNode(*surface, "Unterlagen")) {
        // The node holds UTF-8, while the offset is taken in a QString, where an umlaut counts as
        // one and not as two bytes. In this paragraph the word starts at 38.
        const int start = static_cast<int>(QString::fromStdString(node->Text).indexOf(QStringLiteral("Unterlagen")));
        // Start node and offset, then end node and offset. With a start of 38 the end is 48, just
        // behind the ten letters of the word.
        surface->SetSelectionSourceRange({node->NodeId, start, node->NodeId, start + 10});
        // The selection is shown while the canvas does not hold the keyboard.
        surface->clearFocus();
      }
      return surface;
    });

const GalleryScenes::Registration surfaceCaret("richeditor.html-surface-caret",
    "HTML editor surface 640 x 320, e-mail profile: \" Bis Freitag!\" typed after \"mit.\", the caret behind it",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      auto surface = GalleryReplySurface(AOptions);
      if (HtmlViewer::THtmlNode* node = GalleryTextNode(*surface, "Unterlagen")) {
        // The length of the node's text, 53 here, is the offset behind its last character. The
        // same offset as start and end makes the range below a caret.
        const int end = static_cast<int>(QString::fromStdString(node->Text).size());
        surface->SetSelectionSourceRange({node->NodeId, end, node->NodeId, end});
        // Thirteen separate inserts, as typing would make them, instead of one string. Each
        // replaces an empty selection and counts on the one before it having left the caret behind
        // its letter.
        for (const char* letter : {" ", "B", "i", "s", " ", "F", "r", "e", "i", "t", "a", "g", "!"})
          surface->ReplaceSelectionText(QString::fromLatin1(letter));
      }
      return surface;
    });

const GalleryScenes::Registration surfaceDocument("richeditor.html-document",
    "HTML editor surface 900 x 620, document profile: a page 600 px wide with 48 px margins, a heading, a text "
    "box and a page break",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      auto surface = std::make_unique<TVelHtmlEditorSurface>();
      surface->resize(AOptions.Width > 0 ? AOptions.Width : 900, AOptions.Height > 0 ? AOptions.Height : 620);
      // The profile and the page layout are set before the first load, so the document is taken in
      // under both.
      surface->SetDocumentProfile(velRichEditor::TVelEditorDocumentProfile::vedpDocument);
      velRichEditor::TVelEditorPageLayout layout;
      // With margins of 48 on each side, a page of 600 x 848 leaves 504 x 752 for the content.
      layout.SetPageWidth(600);
      layout.SetPageHeight(848);
      // Runs through pointers to the four margin setters, so one value serves all sides. The list
      // compiles only while the four have the same signature.
      for (auto set : {&velRichEditor::TVelEditorPageLayout::SetMarginLeft,
               &velRichEditor::TVelEditorPageLayout::SetMarginTop, &velRichEditor::TVelEditorPageLayout::SetMarginRight,
               &velRichEditor::TVelEditorPageLayout::SetMarginBottom})
        (layout.*set)(48);
      layout.SetHeaderText(QStringLiteral("Protokoll"));
      surface->SetPageLayout(&layout);
      surface->LoadHtmlDocument(QStringLiteral(
          "<h2>Protokoll der Sitzung</h2><p>Anwesend: Erika, Max und Jana.</p><p>Beschl\u00FCsse folgen.</p>"));
      // Loads the surface's own export back in, so the scene shows a document that has been
      // through the document HTML format once. The text node is looked up after this, as it has to
      // belong to the document now loaded.
      surface->LoadHtmlDocument(surface->ExportContent(velRichEditor::TVelEditorOutputFormat::veofDocumentHtml));
      if (HtmlViewer::THtmlNode* node = GalleryTextNode(*surface, "Jana")) {
        const int end = static_cast<int>(QString::fromStdString(node->Text).size());
        surface->SetSelectionSourceRange({node->NodeId, end, node->NodeId, end});
        // The three edits build on each other: the box goes in at the caret, the page break
        // follows it, and the sentence typed last has to land behind the break. In another order
        // the sentence would not open page two.
        surface->InsertTextBox(QStringLiteral("Notiz: Raum 4.12 ist gebucht.\nBeamer mitbringen."), 320, 60);
        surface->InsertPageBreak();
        surface->ReplaceSelectionText(QStringLiteral("Seite zwei beginnt hier."));
      }
      surface->clearFocus();
      return surface;
    });

}  // namespace
