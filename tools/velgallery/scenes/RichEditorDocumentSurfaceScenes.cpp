// The document surface: its 21 command buttons over the paged preview of a short letter,
// the caret in the heading (so "H2" is bold), in the German and in the English program,
// and in design mode; the document designer alone with the cards of a heading, a
// paragraph with a link, a picture and a table.

#include "../GalleryScene.h"

#include "velRichEditor/Designer/DocumentDesigner.h"
#include "velRichEditor/DocumentSurface/DocumentSurface.h"
#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <QWidget>

#include <memory>

namespace {

// Builds the surface that the three document scenes share: it sizes it, loads the letter and puts
// the caret into the heading. The language must be set up before the call, while design mode is
// switched on after it.
std::unique_ptr<velRichEditor::TVelDocumentSurface> MakeDocumentSurfaceGalleryScene(const GalleryScenes::TSceneOptions& AOptions) {
  auto surface = std::make_unique<velRichEditor::TVelDocumentSurface>();
  surface->resize(AOptions.Width > 0 ? AOptions.Width : 1480, AOptions.Height > 0 ? AOptions.Height : 720);
  // Colors the area around the pages to match the dark option.
  surface->Preview().setBackgroundBrush(AOptions.Dark ? QColor(0x2B, 0x2D, 0x31) : QColor(0xE8, 0xEA, 0xEE));
  // The first line sets up the page, and the rest uses one example each of heading, bold text,
  // table and quote. In the table's second row "---:" aligns quantity and price to the right.
  surface->LoadMarkup(QStringLiteral(
      "%%page width=794 height=1123 page-numbers=1\r\n\r\n"
      "## Angebot Nr. 2026-117\r\n"
      "Sehr geehrte Frau **Berger**,\r\n"
      "vielen Dank für Ihre Anfrage. Wir bieten Ihnen an:\r\n"
      "| Position | Menge | Preis |\r\n"
      "| --- | ---: | ---: |\r\n"
      "| Beratung | 4 h | 480,00 EUR |\r\n"
      "| Einrichtung | 1 | 250,00 EUR |\r\n"
      "> Das Angebot gilt bis zum 31. Januar.\r\n"));
  // Read back from the editor and not taken from the literal, so the position found below fits the
  // text the editor really holds.
  const QString text = surface->Controller().Editor().Text();
  // The search includes "Nr." because the quote contains "Angebot" too. Two characters further the
  // caret is inside the word, and length 0 means a caret without a selection.
  surface->Controller().Editor().SetSelection(static_cast<int>(text.indexOf(QStringLiteral("Angebot Nr."))) + 2, 0);
  // Tells the controller about the caret that was just set from code, so that the command buttons
  // can follow it.
  surface->Controller().PreviewSelectionChanged();
  return surface;
}

const GalleryScenes::Registration documentSurface("richeditor.document-surface",
    "document surface 1480 x 720: the command buttons over the preview of an offer, the caret in the heading (H2 bold)",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      return MakeDocumentSurfaceGalleryScene(AOptions);
    });

const GalleryScenes::Registration documentSurfaceEnglish("richeditor.document-surface-en",
    "richeditor.document-surface in the English program",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      // Ties the English texts to the life of the widget. The surface is destroyed first and the
      // localization ended after it; left to the member's own destruction, the surface would go
      // only after the destructor body and so outlive its texts.
      struct TEnglishDocumentSurfaceHolder : QWidget {
        std::unique_ptr<velRichEditor::TVelDocumentSurface> Surface;
        ~TEnglishDocumentSurfaceHolder() override {
          Surface.reset();
          Velmora::UI::FinalizeLocalization();
        }
      };
      // Comes before the surface is built, so that its captions are already created in English.
      Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
      auto holder = std::make_unique<TEnglishDocumentSurfaceHolder>();
      holder->Surface = MakeDocumentSurfaceGalleryScene(AOptions);
      // The surface now has a parent and a unique_ptr. That is no double delete: the destructor
      // resets the pointer first, and a deleted child removes itself from its parent.
      holder->Surface->setParent(holder.get());
      // There is no layout in the holder, so it takes over the size the surface got from the
      // options.
      holder->resize(holder->Surface->size());
      return holder;
    });

const GalleryScenes::Registration documentSurfaceDesign("richeditor.document-surface-design",
    "richeditor.document-surface in design mode: the designer in place of the preview, \"Design\" bold",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      auto surface = MakeDocumentSurfaceGalleryScene(AOptions);
      // Switched on after the letter is loaded and the caret is set, so the designer starts with
      // the finished text.
      surface->Controller().SetDesignMode(true);
      return surface;
    });

// Keeps designer and memo in one object, as the designer works on a text editor that someone has
// to own.
struct TDesignerGalleryWidget : velRichEditor::TVelDocumentDesigner {
  velRichEditor::TVelMemo Memo;
  // Takes the editor away from the model while the memo still exists. Members are destroyed before
  // the base class, so the designer would otherwise hold a pointer to a destroyed memo during its
  // own destruction.
  ~TDesignerGalleryWidget() override { Model().SetEditor(nullptr); }
};

std::unique_ptr<QWidget> MakeDesignerGalleryScene(const GalleryScenes::TSceneOptions& AOptions) {
  auto designer = std::make_unique<TDesignerGalleryWidget>();
  designer->resize(AOptions.Width > 0 ? AOptions.Width : 820, AOptions.Height > 0 ? AOptions.Height : 1100);
  // Filled before the memo is connected, so the designer finds the whole text at once. Heading,
  // paragraph, picture and table each give it a block to show as a card.
  designer->Memo.AssignText(QStringLiteral(
      "## Projektbericht\r\n"
      "Details stehen im [Wiki](https://wiki.example/velmora) und im **Anhang**.\r\n"
      "![Diagramm der Phasen](phasen.png){width=420 height=220}\r\n"
      "| Phase | Stand |\r\n"
      "| --- | --- |\r\n"
      "| Entwurf | fertig |\r\n"
      "| Test | offen |"));
  // The address stays valid when the unique_ptr is moved, because the widget itself stays where it
  // is on the heap.
  designer->SetEditor(&designer->Memo);
  return designer;
}

const GalleryScenes::Registration designerScene("richeditor.designer",
    "document designer 820 x 1100: cards of a heading, a paragraph with a link and bold text, a picture and a table",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeDesignerGalleryScene(AOptions); });

const GalleryScenes::Registration designerSceneEnglish("richeditor.designer-en", "richeditor.designer in the English program",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      // Works like the holder of the English document surface: the designer has to be gone before
      // the localization is ended.
      struct TEnglishDesignerHolder : QWidget {
        std::unique_ptr<QWidget> Designer;
        ~TEnglishDesignerHolder() override {
          Designer.reset();
          Velmora::UI::FinalizeLocalization();
        }
      };
      // Must run before the designer is made, which takes its texts from the localization set up
      // here.
      Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
      auto holder = std::make_unique<TEnglishDesignerHolder>();
      holder->Designer = MakeDesignerGalleryScene(AOptions);
      holder->Designer->setParent(holder.get());
      holder->resize(holder->Designer->size());
      return holder;
    });

}
