#pragma once

// The logic of the document workspace: new, open and save of HTML and text files on an
// HTML editor surface in document profile, pictures inserted as embedded data addresses,
// the ribbon's commands 0 to 40, the font and line-height boxes, printing and PDF through
// the HTML document printing, and the status line. The ribbon view calls it and is told
// what to show through IVelDocumentWorkspaceView; it asks its file dialogs through an
// interface.

#include "velRichEditor/Model/EditorModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velRichEditor {

class IVelFileDialog;
class IVelPrintDialog;
class TVelHtmlDocumentPrinting;
class TVelHtmlEditorSurface;

// What the view shows of the controller's state.
class IVelDocumentWorkspaceView {
public:
  virtual ~IVelDocumentWorkspaceView() = default;
  // The status line was rewritten.
  virtual void ShowStatus(const QString& AText) = 0;
  // The line-height box's entry changed (the steps of the commands 22 and 24).
  virtual void ShowLineSpacingIndex(int AIndex) = 0;
};

class TVelDocumentWorkspaceController {
public:
  // The surface is not owned; it outlives the controller.
  explicit TVelDocumentWorkspaceController(TVelHtmlEditorSurface& AEditor);
  ~TVelDocumentWorkspaceController();

  void SetFileDialog(std::shared_ptr<IVelFileDialog> ADialog) { FFileDialog = std::move(ADialog); }
  void SetPrintDialog(std::shared_ptr<IVelPrintDialog> ADialog);
  // After every change of the editor.
  void SetOnChange(std::function<void()> AHandler) { FOnChange = std::move(AHandler); }
  // The view is not owned; none shows nothing. Setting one shows it the current state.
  void SetView(IVelDocumentWorkspaceView* AView);

  const QString& CurrentFileName() const { return FCurrentFileName; }
  void SetCurrentFileName(const QString& AValue);
  bool Modified() const { return FModified; }
  const QString& StatusText() const { return FStatusText; }

  void NewDocument();
  bool OpenDocument();
  bool OpenDocument(const QString& AFileName);
  bool SaveDocument();
  bool SaveDocumentAs();
  bool SaveDocumentAs(const QString& AFileName);
  void PrintDocument();
  void ExportPdf();
  void InsertPicture();
  // Runs command ACommand of the ribbon (0 to 40; others do nothing).
  void RibbonButtonClick(int ACommand);

  // The boxes of the ribbon: items and the selected index.
  static QStringList FontFamilyItems();
  static QStringList FontSizeItems();
  static QStringList LineSpacingItems();
  int LineSpacingIndex() const { return FLineSpacingIndex; }
  // An index outside the box's entries is ignored.
  void SetLineSpacingIndex(int AIndex);
  void FontFamilyChange(int AIndex);
  void FontSizeChange(int AIndex);
  // The line height of the box's entry applied to the selection's paragraphs.
  void ApplyLineSpacing();

  static TVelEditorOutputFormat FormatForFile(const QString& AFileName);
  // "data:<type>;base64,<text>" of a picture file, the Base64 text in one line. Raises
  // when the file cannot be read.
  static QString ImageFileToDataUri(const QString& AFileName);
  // The name the PDF dialog proposes.
  QString ProposedPdfName() const;

  static const char* const kOpenFilter;
  static const char* const kSaveFilter;
  static const char* const kPictureFilter;
  static const char* const kPdfFilter;

private:
  void EditorChange();
  void SetModified(bool AValue);
  void UpdateStatus();
  void PlaceCaretAtStart();
  IVelFileDialog& FileDialog();

  TVelHtmlEditorSurface& FEditor;
  std::unique_ptr<TVelHtmlDocumentPrinting> FPrinting;
  std::shared_ptr<IVelFileDialog> FFileDialog;
  std::function<void()> FOnChange;
  IVelDocumentWorkspaceView* FView = nullptr;
  QString FCurrentFileName;
  QString FStatusText;
  bool FModified = false;
  int FLineSpacingIndex = 5;
};

}
