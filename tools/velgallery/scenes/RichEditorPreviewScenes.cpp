// The document preview over a markup memo, laid out by its page layout: a one-page plan,
// three pages with header, footer and page numbers, the mail surface of a long reply
// scrolled to the middle, and the empty surface with its prompt.

#include "../GalleryScene.h"

#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <QGraphicsScene>
#include <QWidget>

#include <memory>

namespace {

using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelRichBlockKind;

const GalleryScenes::Registration richEditorPreview("richeditor.preview",
    "document preview 660 x 520 over a markup memo: heading, marks, a bullet list, a pipe table and a quote on one "
    "page; the caret in \"Raum buchen\"",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      // The memo is a member of the widget because SetEditor takes its address. A memo local to
      // the lambda would be gone once the widget is returned.
      struct TPreviewGalleryWidget : TVelDocumentPreview {
        velRichEditor::TVelMemo Memo;
      };
      // Returned as a QWidget pointer; QWidget's virtual destructor still destroys the derived
      // part with its memo.
      auto preview = std::make_unique<TPreviewGalleryWidget>();
      preview->resize(AOptions.Width > 0 ? AOptions.Width : 660, AOptions.Height > 0 ? AOptions.Height : 520);
      preview->setBackgroundBrush(AOptions.Dark ? QColor(0x2B, 0x2D, 0x31) : QColor(0xE8, 0xEA, 0xEE));
      preview->Memo.AssignText(QStringLiteral(
          "# Wochenplan\r\n"
          "Die **Besprechung** ist am *Freitag* um 10 Uhr.\r\n"
          "- Agenda versenden\r\n"
          "- Raum buchen\r\n"
          "---\r\n"
          "| Tag | Raum | Zeit |\r\n"
          "| --- | :---: | ---: |\r\n"
          "| Mo | A 1.02 | 09:00 |\r\n"
          "| Fr | B 2.10 | 10:00 |\r\n"
          "> Bitte bis Donnerstag antworten."));
      // Adding 4 steps over "Raum", so the caret stands between that word and the space after it.
      // The length of 0 in the next call makes it a caret and not a selection.
      const int caret = static_cast<int>(preview->Memo.Text().indexOf(QStringLiteral("Raum buchen"))) + 4;
      preview->Memo.SetSelection(caret, 0);
      preview->UsePageLayout();
      // By now the memo has its text and caret and the preview its page layout, so the refresh at
      // the end works on the finished state.
      preview->SetEditor(&preview->Memo);
      preview->DoEnter();
      preview->RefreshPreview();
      return preview;
    });

// A preview over its own memo, sized and coloured for the gallery.
struct TPreviewPagesGalleryWidget : TVelDocumentPreview {
  // Each widget carries its own memo, which scenes pass to SetEditor by address after the builder
  // has returned. The widget lives on the heap, so handing over the unique_ptr does not move the
  // memo.
  velRichEditor::TVelMemo Memo;
};

// Does the steps its scenes share and stops before the memo is attached. The caller still has to
// set a selection if it wants one, then call SetEditor and RefreshPreview. AWidth and AHeight are
// the defaults for options that give no positive size.
std::unique_ptr<TPreviewPagesGalleryWidget> MakePreviewPagesGalleryWidget(const GalleryScenes::TSceneOptions& AOptions,
    int AWidth, int AHeight, bool AMail, const QString& AText) {
  auto preview = std::make_unique<TPreviewPagesGalleryWidget>();
  preview->resize(AOptions.Width > 0 ? AOptions.Width : AWidth, AOptions.Height > 0 ? AOptions.Height : AHeight);
  preview->setBackgroundBrush(AOptions.Dark ? QColor(0x2B, 0x2D, 0x31) : QColor(0xE8, 0xEA, 0xEE));
  // An empty AText is allowed: the scene of the empty document passes one.
  preview->Memo.AssignText(AText);
  preview->UsePageLayout();
  // With AMail false the mode is not touched, so the widget keeps the surface mode it was built
  // with.
  if (AMail) preview->SetMailSurfaceMode(true);
  return preview;
}

// Three small pages with header, footer and page numbers; the cell "Mo" selected.
std::unique_ptr<TPreviewPagesGalleryWidget> MakePreviewPagesGalleryScene(const GalleryScenes::TSceneOptions& AOptions) {
      // The first three lines set up the page and are not body text. A page of 600 x 420 with
      // margins of 40 leaves 520 x 340 between the margins, small enough for this short report to
      // run over several pages.
      const QString text = QStringLiteral(
          "%%page width=600 height=420 margin-left=40 margin-top=40 margin-right=40 margin-bottom=40 page-numbers=1\r\n"
          "%%header Projekt Velmora\r\n"
          "%%footer Entwurf\r\n"
          "# Quartalsbericht\r\n"
          "Im dritten Quartal hat das Team die **Vorschau** fertiggestellt und die *Seitenaufteilung* getestet.\r\n"
          "- Seitenumbruch zwischen Zeilen\r\n"
          "- Kopf- und Fußzeilen\r\n"
          "1. Entwurf\r\n"
          "2. Prüfung\r\n"
          "3. Freigabe\r\n"
          "> Die Vorschau zeigt, was die gesendete Mail zeigt.\r\n"
          "![Diagramm der Termine](diagramm.png)\r\n"
          "| Tag | Raum | Zeit |\r\n"
          "| --- | --- | --- |\r\n"
          "| Mo | A 1.02 | 09:00 |\r\n"
          "| Fr | B 2.10 | 10:00 |\r\n"
          "---\r\n"
          "Ende des Berichts.");
      // Three pages of 420 are 1260 high, so a height of 1400 leaves 140 for the space around them
      // and all three show without scrolling.
      auto preview = MakePreviewPagesGalleryWidget(AOptions, 900, 1400, false, text);
      // The cell "Mo" selected: the table shows its command buttons.
      const int selection = static_cast<int>(preview->Memo.Text().indexOf(QStringLiteral("| Mo |"))) + 2;
      preview->Memo.SetSelection(selection, 2);
      // Attached after the selection is set, so the preview meets the memo with the cell already
      // selected.
      preview->SetEditor(&preview->Memo);
      preview->DoEnter();
      preview->RefreshPreview(false);
      return preview;
}

// Shares its builder with the English scene below, so a change to the text or the selection shows
// in both.
const GalleryScenes::Registration richEditorPreviewPages("richeditor.preview-pages",
    "document preview 900 x 1400, page mode: three small pages with header, footer and page numbers; a heading, lists, "
    "a quote, an image placeholder, and a table whose selected cell shows its command buttons",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      return MakePreviewPagesGalleryScene(AOptions);
    });

// The same pages in the English program: page numbers and the picture's placeholders in
// English. The scene's localisation ends with its widget, so later scenes stay German.
const GalleryScenes::Registration richEditorPreviewPagesEnglish("richeditor.preview-pages-en",
    "the three pages of richeditor.preview-pages in the English program",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      struct TEnglishPreviewPagesHolder : QWidget {
        std::unique_ptr<TPreviewPagesGalleryWidget> Preview;
        // The order matters: the body of a destructor runs before the members are destroyed, so
        // without the reset the preview would still exist when the localisation is shut down. Once
        // reset, the preview has also left the holder's list of children, and QWidget's destructor
        // finds nothing to delete a second time.
        ~TEnglishPreviewPagesHolder() override {
          Preview.reset();
          Velmora::UI::FinalizeLocalization();
        }
      };
      // Must come before the preview is built, because the build and its refresh already produce
      // texts. The language stays on after the lambda returns, until the holder is destroyed.
      Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
      auto holder = std::make_unique<TEnglishPreviewPagesHolder>();
      holder->Preview = MakePreviewPagesGalleryScene(AOptions);
      // The preview now has a Qt parent as well as its unique_ptr. That works because the holder's
      // destructor resets the pointer first, and a child widget takes itself off its parent's list
      // when it is destroyed.
      holder->Preview->setParent(holder.get());
      // The holder has no layout. The preview sits at its top left corner and fills it at this
      // size, but a later resize of the holder does not reach the preview.
      holder->resize(holder->Preview->size());
      return holder;
    });

const GalleryScenes::Registration richEditorPreviewMail("richeditor.preview-mail",
    "document preview 640 x 480, mail surface: a long reply scrolled to its middle, only the blocks near the view drawn",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      QString text = QStringLiteral("Hallo Erika,\r\n\r\ndanke für die Unterlagen. Hier meine Anmerkungen:\r\n");
      // Makes 132 lines: 120 points and a heading before every tenth. "Abschnitt 1" stands above
      // point 10 and "Abschnitt 12" above point 120, so points 1 to 9 have no heading.
      for (int i = 1; i <= 120; ++i) {
        if (i % 10 == 0) text += QStringLiteral("## Abschnitt %1\r\n").arg(i / 10);
        text += QStringLiteral("- Punkt %1: bitte die Zahlen aus dem Bericht noch einmal prüfen.\r\n").arg(i);
      }
      text += QStringLiteral("> Am 12. schrieb Erika:\r\n> Anbei die Unterlagen.\r\nViele Grüße\r\nJan");
      auto preview = MakePreviewPagesGalleryWidget(AOptions, 640, 480, true, text);
      preview->SetEditor(&preview->Memo);
      // The first refresh lays the document out. The scene's height is read right after it and
      // would not yet describe this text without it.
      preview->RefreshPreview(false);
      // Half the height of the whole scene, not of the view: a scene 4000 high gives 2000.
      const double middle = preview->scene()->sceneRect().height() / 2;
      preview->SetViewportPosition(QPointF(0, middle));
      // The second refresh is for the new position, since the blocks drawn by the first were
      // chosen for the view before it was scrolled.
      preview->RefreshPreview(false);
      return preview;
    });

const GalleryScenes::Registration richEditorPreviewEmpty("richeditor.preview-empty",
    "document preview 640 x 360 of an empty document: the prompt \"Schreiben Sie hier\" and the caret",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      // The null QString leaves the memo without text, which is the state this scene is about. The
      // false keeps it off the mail surface.
      auto preview = MakePreviewPagesGalleryWidget(AOptions, 640, 360, false, QString());
      preview->SetEditor(&preview->Memo);
      // Needed for the caret in an empty document; the mail scene above, which shows no caret,
      // goes without it.
      preview->DoEnter();
      preview->RefreshPreview(false);
      return preview;
    });

}
