#pragma once

// A ready-made editing area for a rich document: a row of 21 command buttons over the
// paged preview, which edits the markup text of a hidden rich editor. The commands act on
// that editor through a formatting-actions component and then refresh the view; print
// and PDF go through the document printing. The logic lives in the controller, which
// talks to its view through an interface; TVelDocumentSurface is the widget.

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QPushButton;
class QSplitter;

namespace velRichEditor {

class IVelFileDialog;
class IVelPrintDialog;
class TVelDocumentPreview;
class TVelDocumentPrinting;
class TVelHtmlImport;
class TVelRichEditor;
class TVelRichEditorActions;

// The buttons in the order they stand.
enum TVelSurfaceCommand : std::uint8_t {
  vscBold, vscItalic, vscUnderline, vscCode, vscLink, vscHeading, vscBullet, vscNumber, vscQuote, vscTable,
  vscRow, vscColumn, vscRule, vscImage, vscEditor, vscPrevCell, vscNextCell, vscRedo, vscDesign, vscPrint, vscPdf
};
inline constexpr int kVelSurfaceCommandCount = 21;

struct TVelSurfaceButtonState {
  bool Enabled = true;
  bool Bold = false;
};

// What the controller asks of the widgets.
class IVelDocumentSurfaceView {
public:
  virtual ~IVelDocumentSurfaceView() = default;
  virtual bool PreviewIsInlineEditing() = 0;
  virtual void RefreshPreviewView() = 0;
  virtual void FocusPreview() = 0;
  // Whether a designer view exists (design mode has nothing to show without one).
  virtual bool HasDesigner() = 0;
  virtual void RefreshDesignerView() = 0;
  virtual void ShowViews(bool APreview, bool ADesigner) = 0;
  virtual void ShowTitle(const QString& ATitle) = 0;
  virtual void ShowButtons() = 0;
};

class TVelDocumentSurfaceController {
public:
  TVelDocumentSurfaceController();
  ~TVelDocumentSurfaceController();

  // Binds the view (not owned) and the preview the printing falls back on; shows the
  // starting state.
  void Attach(IVelDocumentSurfaceView* AView, TVelDocumentPreview* APreview);

  TVelRichEditor& Editor() { return *FEditor; }
  TVelRichEditorActions& Actions() { return *FActions; }
  TVelDocumentPrinting& Printing() { return *FPrinting; }
  void SetFileDialog(std::shared_ptr<IVelFileDialog> ADialog) { FFileDialog = std::move(ADialog); }
  void SetPrintDialog(std::shared_ptr<IVelPrintDialog> ADialog);

  void LoadHtml(const QString& AHtml);
  void LoadMarkup(const QString& AMarkup);
  void RefreshPreview();
  bool DesignMode() const { return FDesignMode; }
  void SetDesignMode(bool AValue);
  const QString& DocumentTitle() const { return FDocumentTitle; }
  void SetDocumentTitle(const QString& AValue);
  bool PreviewVisible() const { return FPreviewVisible; }
  // The value is not used: the preview stays visible.
  void SetPreviewVisible(bool AValue);

  void Execute(TVelSurfaceCommand ACommand);
  void UpdateButtons();
  const TVelSurfaceButtonState& ButtonState(TVelSurfaceCommand ACommand) const { return FButtons[ACommand]; }
  // The caption in the program's language.
  static QString Caption(TVelSurfaceCommand ACommand);
  // The preview's selection changed.
  void PreviewSelectionChanged();
  // Counts the refreshes of the preview (what an unchanged title must not cause).
  int PreviewRefreshCount() const { return FPreviewRefreshCount; }

  static constexpr const char* kLinkPlaceholder = "https://example.com/";
  static constexpr const char* kSampleImage = "https://example.com/velRichEditor-Bild.png";

private:
  void ExportPdfThroughDialog();

  std::unique_ptr<TVelRichEditor> FEditor;
  std::unique_ptr<TVelRichEditorActions> FActions;
  std::unique_ptr<TVelHtmlImport> FHtmlImport;
  std::unique_ptr<TVelDocumentPrinting> FPrinting;
  std::shared_ptr<IVelFileDialog> FFileDialog;
  IVelDocumentSurfaceView* FView = nullptr;
  bool FDesignMode = false;
  bool FPreviewVisible = true;
  QString FDocumentTitle;
  std::array<TVelSurfaceButtonState, kVelSurfaceCommandCount> FButtons{};
  int FPreviewRefreshCount = 0;
};

class TVelDocumentSurface : public QWidget {
public:
  explicit TVelDocumentSurface(QWidget* AParent = nullptr);
  ~TVelDocumentSurface() override;

  TVelDocumentSurfaceController& Controller() { return *FController; }
  TVelDocumentPreview& Preview() { return *FPreview; }
  QPushButton& Button(TVelSurfaceCommand ACommand) { return *FButtons[ACommand]; }
  // The document designer, the view of design mode.
  QWidget* Designer() const { return FDesigner; }

  void LoadHtml(const QString& AHtml) { FController->LoadHtml(AHtml); }
  void LoadMarkup(const QString& AMarkup) { FController->LoadMarkup(AMarkup); }

private:
  class TView;
  std::unique_ptr<TVelDocumentSurfaceController> FController;
  std::unique_ptr<TView> FView;
  std::array<QPushButton*, kVelSurfaceCommandCount> FButtons{};
  QWidget* FToolbar = nullptr;
  QWidget* FPreviewHost = nullptr;
  QSplitter* FRootSplitter = nullptr;
  TVelDocumentPreview* FPreview = nullptr;
  QWidget* FDesigner = nullptr;
  std::function<void()> FRefreshDesigner;
};

}
