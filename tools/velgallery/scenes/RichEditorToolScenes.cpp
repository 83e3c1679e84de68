// The HTML editor's editing tools: the column ruler, the size picker at 4 x 3 and the
// table toolbar bound to a surface whose caret stands in a table cell (with the compose
// window's German picker caption, and once with the default English one); and the
// tab-stop ruler with three stops of different alignments, the middle one selected.

#include "../GalleryScene.h"

#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string_view>

namespace {

using velRichEditor::TVelHtmlEditorSurface;

const char* const kGalleryToolTableHtml =
    "<html><body><p>Hallo Max, hier die Zeiten:</p>"
    "<table border=\"1\" style=\"border-collapse:collapse\"><tr><td style=\"width:120px\">Tag</td>"
    "<td style=\"width:200px\">Uhrzeit</td><td style=\"width:80px\">Raum</td></tr>"
    "<tr><td>Freitag</td><td>10 Uhr</td><td>B 12</td></tr></table><p>Gr\xC3\xBC\xC3\x9F" "e, Erika</p></body></html>";

std::unique_ptr<QWidget> GalleryTableTools(const GalleryScenes::TSceneOptions& AOptions, bool AGerman) {
  auto host = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(host.get());
  auto* surface = new TVelHtmlEditorSurface(host.get());
  surface->setMinimumSize(720, 200);
  auto* ruler = new velRichEditor::TVelHtmlTableColumnRuler(host.get());
  auto* picker = new velRichEditor::TVelHtmlTableSizePicker(host.get());
  auto* toolbar = new velRichEditor::TVelHtmlTableToolbar(host.get());
  ruler->setFixedSize(360, 38);
  picker->setFixedSize(244, 190);
  toolbar->setFixedSize(720, 38);
  layout->addWidget(toolbar);
  layout->addWidget(ruler);
  layout->addWidget(surface);
  layout->addWidget(picker);
  host->resize(AOptions.Width > 0 ? AOptions.Width : 760, AOptions.Height > 0 ? AOptions.Height : 560);
  // The surface gets its size before the document is laid out.
  layout->activate();
  surface->LoadHtmlDocument(QString::fromUtf8(kGalleryToolTableHtml));
  for (HtmlViewer::THtmlNode* node : surface->DocumentModel().Document()->EditableTextNodes())
    if (node->Text == "Uhrzeit") surface->SetSelectionSourceRange({node->NodeId, 3, node->NodeId, 3});
  if (AGerman) picker->SetSelectionTextFormat(QString::fromUtf8("%d \xC3\x97 %d Tabelle"));
  for (velRichEditor::TVelEditorToolControl* tool :
      std::initializer_list<velRichEditor::TVelEditorToolControl*>{ruler, picker, toolbar})
    tool->SetEditor(surface);
  picker->SelectSize(4, 3);
  ruler->RefreshColumnState();
  return host;
}

const GalleryScenes::Registration tableTools("richeditor.table-tools",
    "Table toolbar, column ruler and size picker (4 x 3, caption \"%d x %d Tabelle\") bound to a surface 720 wide "
    "with the caret in the middle column of a table",
    [](const GalleryScenes::TSceneOptions& AOptions) { return GalleryTableTools(AOptions, true); });

const GalleryScenes::Registration tableToolsEnglish("richeditor.table-tools-en",
    "The table tools as in richeditor.table-tools with the picker's default caption \"%d x %d\"",
    [](const GalleryScenes::TSceneOptions& AOptions) { return GalleryTableTools(AOptions, false); });

// The ruler's own surface, kept alive with it.
class TGalleryTabRulerHost : public QWidget {
public:
  TGalleryTabRulerHost() : Surface(new TVelHtmlEditorSurface(this)), Ruler(new velRichEditor::TVelHtmlTabRuler(this)) {
    Surface->hide();
    Ruler->setGeometry(0, 0, 320, 34);
    resize(320, 34);
  }
  TVelHtmlEditorSurface* Surface;
  velRichEditor::TVelHtmlTabRuler* Ruler;
};

const GalleryScenes::Registration tabRuler("richeditor.tab-ruler",
    "Tab-stop ruler 320 x 34: stops at 48 (left), 144 (center, selected) and 240 px (decimal)",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
      auto host = std::make_unique<TGalleryTabRulerHost>();
      host->Surface->LoadHtmlDocument(QStringLiteral("<p>Tab</p>"));
      host->Surface->TabStops().Clear();
      host->Ruler->SetEditor(host->Surface);
      host->Ruler->AddStopAt(48);
      host->Ruler->SetActiveAlignment(HtmlViewer::hetaCenter);
      host->Ruler->AddStopAt(144);
      host->Ruler->SetActiveAlignment(HtmlViewer::hetaDecimal);
      host->Ruler->AddStopAt(240);
      host->Ruler->SetSelectedIndex(1);
      return host;
    });

}  // namespace
