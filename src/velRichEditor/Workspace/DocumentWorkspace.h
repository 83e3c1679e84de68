#pragma once

// The logic of the document workspace: new, open and save of HTML and text files on an
// HTML editor surface in document profile, pictures inserted as embedded data addresses,
// the ribbon's commands 0 to 40, the font and line-height boxes, printing and PDF through
// the HTML document printing, and the status line. The ribbon view calls it; it asks its
// file dialogs through an interface.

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

class TVelDocumentWorkspaceController {
public:
  // The surface is not owned; it outlives the controller.
  explicit TVelDocumentWorkspaceController(TVelHtmlEditorSurface& AEditor);
  ~TVelDocumentWorkspaceController();

  void SetFileDialog(std::shared_ptr<IVelFileDialog> ADialog) { FFileDialog = std::move(ADialog); }
  void SetPrintDialog(std::shared_ptr<IVelPrintDialog> ADialog);
  // After every change of the editor.
  void SetOnChange(std::function<void()> AHandler) { FOnChange = std::move(AHandler); }
  // The status line was rewritten.
  void SetOnStatusChanged(std::function<void(const QString&)> AHandler) { FOnStatusChanged = std::move(AHandler); }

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
  void SetLineSpacingIndex(int AIndex) { FLineSpacingIndex = AIndex; }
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
  IVelFileDialog& FileDialog();

  TVelHtmlEditorSurface& FEditor;
  std::unique_ptr<TVelHtmlDocumentPrinting> FPrinting;
  std::shared_ptr<IVelFileDialog> FFileDialog;
  std::function<void()> FOnChange;
  std::function<void(const QString&)> FOnStatusChanged;
  QString FCurrentFileName;
  QString FStatusText;
  bool FModified = false;
  int FLineSpacingIndex = 5;
};

}
