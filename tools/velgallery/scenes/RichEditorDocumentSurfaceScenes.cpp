// The document surface: its 21 command buttons over the paged preview of a short letter,
// the caret in the heading (so "H2" is bold), in the German and in the English program.

#include "../GalleryScene.h"

#include "velRichEditor/DocumentSurface/DocumentSurface.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <QWidget>

#include <memory>

namespace {

std::unique_ptr<velRichEditor::TVelDocumentSurface> MakeDocumentSurfaceGalleryScene(const GalleryScenes::TSceneOptions& AOptions) {
  auto surface = std::make_unique<velRichEditor::TVelDocumentSurface>();
  surface->resize(AOptions.Width > 0 ? AOptions.Width : 1480, AOptions.Height > 0 ? AOptions.Height : 720);
  surface->Preview().setBackgroundBrush(AOptions.Dark ? QColor(0x2B, 0x2D, 0x31) : QColor(0xE8, 0xEA, 0xEE));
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
  const QString text = surface->Controller().Editor().Text();
  surface->Controller().Editor().SetSelection(static_cast<int>(text.indexOf(QStringLiteral("Angebot Nr."))) + 2, 0);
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
      struct TEnglishDocumentSurfaceHolder : QWidget {
        std::unique_ptr<velRichEditor::TVelDocumentSurface> Surface;
        ~TEnglishDocumentSurfaceHolder() override {
          Surface.reset();
          Velmora::UI::FinalizeLocalization();
        }
      };
      Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), "en");
      auto holder = std::make_unique<TEnglishDocumentSurfaceHolder>();
      holder->Surface = MakeDocumentSurfaceGalleryScene(AOptions);
      holder->Surface->setParent(holder.get());
      holder->resize(holder->Surface->size());
      return holder;
    });

}
