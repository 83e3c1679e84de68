/*
 * Ties one editor surface to the work around a document: new, open, save, print, PDF export,
 * pictures and the numbered commands of a ribbon. The file name, the modified flag and the line
 * spacing index are kept here, and an attached view is told when its display has to change. Edits
 * come in through the editor's change callback, which sets the flag. Loading and saving therefore
 * run first, and only then are the name taken over, the flag cleared and the status written. File
 * commands without a name ask the file dialog and then go on with the name it returns.
 */
#include "velRichEditor/Workspace/DocumentWorkspace.h"

#include "Core/Exceptions.h"
#include "velRichEditor/DocumentSurface/FileDialogs.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Printing/HtmlDocumentPrinting.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace velRichEditor {

// Labels and patterns alternate, separated by bars, and several patterns of one entry are
// separated by semicolons. A label without its pattern would shift every entry after it.
const char* const TVelDocumentWorkspaceController::kOpenFilter =
    "HTML-Dokument (*.html;*.htm)|*.html;*.htm|Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*";
const char* const TVelDocumentWorkspaceController::kSaveFilter = "HTML-Dokument (*.html)|*.html|Textdatei (*.txt)|*.txt";
const char* const TVelDocumentWorkspaceController::kPictureFilter =
    "Bilder (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif|Alle Dateien (*.*)|*.*";
const char* const TVelDocumentWorkspaceController::kPdfFilter = "PDF-Dokument (*.pdf)|*.pdf";

namespace {

QString WorkspaceText(const char* AKey, const char* AGerman) { return PreviewUiText(AKey, AGerman); }

}  // namespace

TVelDocumentWorkspaceController::TVelDocumentWorkspaceController(TVelHtmlEditorSurface& AEditor)
    : FEditor(AEditor), FPrinting(std::make_unique<TVelHtmlDocumentPrinting>()) {
  FEditor.SetDocumentProfile(TVelEditorDocumentProfile::vedpDocument);
  // The callback holds a bare pointer to this controller, so it must not stay in the editor longer
  // than the controller lives.
  FEditor.SetOnChange([this](QObject*) { EditorChange(); });
  FPrinting->SetEditor(&FEditor);
  FPrinting->SetTitle(WorkspaceText("richEditor.printing.defaultTitle", "velRichEditor Dokument"));
  // Comes last because it uses the editor and writes the first status text, so a view attached
  // later has something to show.
  NewDocument();
}

// The editor is only referenced and can outlive the controller. Without this its next change would
// call into a destroyed object.
TVelDocumentWorkspaceController::~TVelDocumentWorkspaceController() { FEditor.SetOnChange({}); }

void TVelDocumentWorkspaceController::SetPrintDialog(std::shared_ptr<IVelPrintDialog> ADialog) {
  FPrinting->SetPrintDialog(std::move(ADialog));
}

IVelFileDialog& TVelDocumentWorkspaceController::FileDialog() {
  // The system dialog is created at the first use, and only if no other dialog is in place by
  // then.
  if (!FFileDialog) FFileDialog = CreateSystemFileDialog();
  return *FFileDialog;
}

void TVelDocumentWorkspaceController::SetCurrentFileName(const QString& AValue) {
  // Only the name and the status line change here: nothing is loaded or saved, and the modified
  // flag stays as it is.
  if (AValue == FCurrentFileName) return;
  FCurrentFileName = AValue;
  UpdateStatus();
}

void TVelDocumentWorkspaceController::EditorChange() {
  // The flag and the status come before the host's callback, so the host already reads the new
  // state. The callback runs for every change, while the status is rewritten only when the flag
  // flips.
  SetModified(true);
  if (FOnChange) FOnChange();
}

void TVelDocumentWorkspaceController::SetModified(bool AValue) {
  if (AValue == FModified) return;
  FModified = AValue;
  UpdateStatus();
}

void TVelDocumentWorkspaceController::UpdateStatus() {
  // Only the file name without its folder is shown. A changed letter.html reads "letter.html *",
  // followed by the document type and the encoding, each after a middle dot.
  QString text = FCurrentFileName.isEmpty() ? WorkspaceText("richEditor.workspace.newDocument", "Neues Dokument")
                                            : QFileInfo(FCurrentFileName).fileName();
  if (FModified) text += QStringLiteral(" *");
  text += QStringLiteral("  \u00B7  ") + WorkspaceText("richEditor.workspace.htmlDocument", "HTML-Dokument") +
          QStringLiteral("  \u00B7  UTF-8");
  // The text is kept as well as sent, because there may be no view yet. SetView hands it over
  // later.
  FStatusText = text;
  if (FView != nullptr) FView->ShowStatus(FStatusText);
}

void TVelDocumentWorkspaceController::SetView(IVelDocumentWorkspaceView* AView) {
  FView = AView;
  // Null detaches the view. A new view gets the current index and status at once, since it has
  // missed all earlier updates.
  if (FView == nullptr) return;
  FView->ShowLineSpacingIndex(FLineSpacingIndex);
  FView->ShowStatus(FStatusText);
}

void TVelDocumentWorkspaceController::SetLineSpacingIndex(int AIndex) {
  // An index outside the list is ignored and not clamped. This changes only the choice and its
  // display, and the text takes on the spacing through ApplyLineSpacing.
  if (AIndex < 0 || AIndex >= static_cast<int>(LineSpacingItems().size()) || AIndex == FLineSpacingIndex) return;
  FLineSpacingIndex = AIndex;
  if (FView != nullptr) FView->ShowLineSpacingIndex(FLineSpacingIndex);
}

// The status line is written after each of these, so that it never shows an earlier name
// (a load may report changes of the editor on the way).
void TVelDocumentWorkspaceController::NewDocument() {
  FEditor.SetDocumentProfile(TVelEditorDocumentProfile::vedpDocument);
  FEditor.NewDocument();
  FCurrentFileName.clear();
  // The flag is cleared after the editor's call, since changes reported during it would have set
  // it again. It is set directly because UpdateStatus follows in any case, whereas SetModified
  // would write nothing if the flag were already false.
  FModified = false;
  UpdateStatus();
  PlaceCaretAtStart();
  FEditor.setFocus();
}

// A loaded document has no caret, and keys typed into an editor without one reach nothing:
// the caret goes to the start of the first text.
void TVelDocumentWorkspaceController::PlaceCaretAtStart() {
  // Without a document or an editable text node there is no place for a caret, and the selection
  // is left alone.
  if (!FEditor.DocumentModel().HasDocument()) return;
  const std::vector<HtmlViewer::THtmlNode*> nodes = FEditor.DocumentModel().Document()->EditableTextNodes();
  if (nodes.empty()) return;
  const std::uint64_t first = nodes.front()->NodeId;
  // Start and end are the same node at offset 0, so the range is empty and acts as a caret.
  FEditor.SelectSourceRangeOrNearest({first, 0, first, 0});
}

bool TVelDocumentWorkspaceController::OpenDocument() {
  TVelFileDialogRequest request;
  request.Filter = QString::fromUtf8(kOpenFilter);
  QString fileName;
  // A cancelled dialog returns before the editor is touched, so the document, name and flag stay
  // as they were.
  if (!FileDialog().OpenFile(request, fileName)) return false;
  return OpenDocument(fileName);
}

bool TVelDocumentWorkspaceController::OpenDocument(const QString& AFileName) {
  // An empty name, a folder or a missing file is refused while the present document is still in
  // place.
  if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile()) return false;
  FEditor.LoadFromFile(AFileName, FormatForFile(AFileName));
  // The name is taken over only after the load has returned, so an exception from the load leaves
  // the old name standing. The flag follows for the same reason as in NewDocument.
  FCurrentFileName = AFileName;
  FModified = false;
  UpdateStatus();
  PlaceCaretAtStart();
  FEditor.setFocus();
  return true;
}

bool TVelDocumentWorkspaceController::SaveDocument() {
  // A document without a name goes through the dialog, and any other is written straight to its
  // file. False therefore also covers a cancelled dialog.
  return FCurrentFileName.isEmpty() ? SaveDocumentAs() : SaveDocumentAs(FCurrentFileName);
}

bool TVelDocumentWorkspaceController::SaveDocumentAs() {
  TVelFileDialogRequest request;
  request.Filter = QString::fromUtf8(kSaveFilter);
  request.DefaultExtension = QStringLiteral("html");
  // The extension of the name chosen in the dialog later decides the format, so the proposal for a
  // new document ends in .html.
  request.FileName = FCurrentFileName.isEmpty() ? QStringLiteral("Dokument.html") : FCurrentFileName;
  QString fileName;
  if (!FileDialog().SaveFile(request, fileName)) return false;
  return SaveDocumentAs(fileName);
}

bool TVelDocumentWorkspaceController::SaveDocumentAs(const QString& AFileName) {
  // Trimming serves only the test for a blank name. The file is written under the name exactly as
  // it was passed.
  if (AFileName.trimmed().isEmpty()) return false;
  // Writing comes before the change of state: if it throws, the document still counts as modified
  // and keeps its earlier name.
  FEditor.SaveToFile(AFileName, FormatForFile(AFileName));
  FCurrentFileName = AFileName;
  FModified = false;
  UpdateStatus();
  return true;
}

void TVelDocumentWorkspaceController::PrintDocument() { FPrinting->Print(); }

QString TVelDocumentWorkspaceController::ProposedPdfName() const {
  // Only the last extension is dropped, so report.v2.html proposes report.v2.pdf. A name such as
  // .html has nothing before its dot and falls back to the default.
  const QString base = QFileInfo(FCurrentFileName).completeBaseName();
  return FCurrentFileName.isEmpty() || base.isEmpty() ? QStringLiteral("Dokument.pdf") : base + QStringLiteral(".pdf");
}

void TVelDocumentWorkspaceController::ExportPdf() {
  TVelFileDialogRequest request;
  request.Filter = QString::fromUtf8(kPdfFilter);
  request.DefaultExtension = QStringLiteral("pdf");
  request.FileName = ProposedPdfName();
  QString fileName;
  // The current file name and the modified flag are not touched by an export, so a later save
  // still goes to the document's own file.
  if (!FileDialog().SaveFile(request, fileName)) return;
  FPrinting->ExportPdf(fileName);
}

void TVelDocumentWorkspaceController::InsertPicture() {
  TVelFileDialogRequest request;
  request.Filter = QString::fromUtf8(kPictureFilter);
  QString fileName;
  if (!FileDialog().OpenFile(request, fileName)) return;
  // The picture goes in as a data address, so the document does not depend on the file afterwards.
  // If the file cannot be read, the conversion throws before anything is inserted.
  FEditor.InsertImage(ImageFileToDataUri(fileName), QFileInfo(fileName).completeBaseName(), 0, 0);
}

TVelEditorOutputFormat TVelDocumentWorkspaceController::FormatForFile(const QString& AFileName) {
  const QString suffix = QFileInfo(AFileName).suffix();
  // Loading and saving both ask this, so a file is read and written in the same format. Upper and
  // lower case do not matter: notes.TXT is plain text, while any other extension, or none, means
  // HTML.
  return suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0 && AFileName.contains(u'.')
             ? TVelEditorOutputFormat::veofPlainText
             : TVelEditorOutputFormat::veofDocumentHtml;
}

QString TVelDocumentWorkspaceController::ImageFileToDataUri(const QString& AFileName) {
  const QString suffix = QFileInfo(AFileName).suffix().toLower();
  // The type follows from the extension and not from the content, and JPEG stands for everything
  // not named below.
  QString type = QStringLiteral("image/jpeg");
  if (suffix == QLatin1String("png")) type = QStringLiteral("image/png");
  else if (suffix == QLatin1String("gif")) type = QStringLiteral("image/gif");
  else if (suffix == QLatin1String("bmp")) type = QStringLiteral("image/bmp");
  else if (suffix == QLatin1String("webp")) type = QStringLiteral("image/webp");
  QFile file(AFileName);
  // Failing loudly here keeps an unreadable file from turning into an empty picture in the
  // document.
  if (!file.open(QIODevice::ReadOnly))
    throw Velmora::Core::EFileNotFoundException(
        QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(AFileName, file.errorString()).toStdString());
  // One line: an address broken into lines of Base64 is no address, and the editor refuses
  // such a picture.
  const QString text = QString::fromLatin1(file.readAll().toBase64());
  // A .png file holding the three bytes "abc" would give "data:image/png;base64,YWJj".
  return QStringLiteral("data:") + type + QStringLiteral(";base64,") + text;
}

QStringList TVelDocumentWorkspaceController::FontFamilyItems() {
  // FontFamilyChange receives a position in this list, so a control that shows the entries has to
  // keep their order.
  return {QStringLiteral("Tervane Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica"),
      QStringLiteral("Times New Roman"), QStringLiteral("Courier New")};
}

QStringList TVelDocumentWorkspaceController::FontSizeItems() {
  // The sizes are in points, and FontSizeChange parses these strings, so each entry has to stay a
  // plain number.
  return {QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
      QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("24"), QStringLiteral("32")};
}

// The entries 0,5 to 1,5 in steps of 0,1 with the program language's decimal mark; 1,0
// reads "Normal".
QStringList TVelDocumentWorkspaceController::LineSpacingItems() {
  const QString normal = WorkspaceText("richEditor.workspace.normal", "Normal");
  const QString mark = WorkspaceText("richEditor.workspace.decimalMark", ",");
  QStringList items;
  // Counting in whole tenths avoids float rounding in the labels: 12 gives "1", the mark and "2".
  // Entry i stands for 0.5 + i / 10, which ApplyLineSpacing computes on its own, so a change to
  // the range must be made in both places.
  for (int tenths = 5; tenths <= 15; ++tenths)
    items << (tenths == 10 ? normal : QString::number(tenths / 10) + mark + QString::number(tenths % 10));
  return items;
}

void TVelDocumentWorkspaceController::FontFamilyChange(int AIndex) {
  const QStringList items = FontFamilyItems();
  // A control with nothing selected commonly reports -1. That ends here without changing the text
  // or moving the focus.
  if (AIndex < 0 || AIndex >= items.size()) return;
  FEditor.SetSelectionFontFamily(items[AIndex]);
  FEditor.setFocus();
}

void TVelDocumentWorkspaceController::FontSizeChange(int AIndex) {
  const QStringList items = FontSizeItems();
  if (AIndex < 0 || AIndex >= items.size()) return;
  bool ok = false;
  const double points = items[AIndex].toDouble(&ok);
  // Converts points to CSS pixels at 96 per inch: 12 points become 16 px and 18 become 24.
  if (ok) FEditor.SetSelectionFontSizePx(static_cast<float>(points * 96.0 / 72.0));
  FEditor.setFocus();
}

void TVelDocumentWorkspaceController::ApplyLineSpacing() {
  // Index 5, the entry "Normal", gives a factor of 1.0, and index 10 gives 1.5.
  FEditor.SetSelectionParagraphSpacing(0.5f + 0.1f * static_cast<float>(FLineSpacingIndex), 0, 0);
}

void TVelDocumentWorkspaceController::RibbonButtonClick(int ACommand) {
  // The last valid index, 10 for the eleven entries. It is derived from the list so that the upper
  // stop in command 24 follows a longer one.
  const int last = static_cast<int>(LineSpacingItems().size()) - 1;
  // The numbers are a contract with whatever sends them, so existing ones must keep their meaning.
  // 25 has no case and, like any unknown number, only returns the focus to the editor.
  switch (ACommand) {
    case 0: NewDocument(); break;
    case 1: OpenDocument(); break;
    case 2: SaveDocument(); break;
    case 3: FEditor.Undo(); break;
    case 4: FEditor.Redo(); break;
    case 5: FEditor.CutToClipboard(); break;
    case 6: FEditor.Viewport()->CopySelectionToClipboard(); break;
    case 7: FEditor.PasteFromClipboard(); break;
    case 8: FEditor.SelectAll(); break;
    case 9: FEditor.ToggleSelectionInlineFormat(HtmlViewer::heifBold); break;
    case 10: FEditor.ToggleSelectionInlineFormat(HtmlViewer::heifItalic); break;
    case 11: FEditor.ToggleSelectionInlineFormat(HtmlViewer::heifUnderline); break;
    case 12: FEditor.ToggleSelectionInlineFormat(HtmlViewer::heifStrikeThrough); break;
    case 13: FEditor.ClearSelectionFormatting(); break;
    case 14: FEditor.SetSelectionParagraphAlignment(HtmlViewer::hepaLeft); break;
    case 15: FEditor.SetSelectionParagraphAlignment(HtmlViewer::hepaCenter); break;
    case 16: FEditor.SetSelectionParagraphAlignment(HtmlViewer::hepaRight); break;
    case 17: FEditor.SetSelectionParagraphAlignment(HtmlViewer::hepaJustify); break;
    case 18: FEditor.ToggleSelectionBulletList(); break;
    case 19: FEditor.ToggleSelectionNumberedList(); break;
    // Indent and outdent use the same step of 24, so one is the counterpart of the other.
    case 20: FEditor.AdjustSelectionParagraphIndent(-24); break;
    case 21: FEditor.AdjustSelectionParagraphIndent(24); break;
    case 22:
      // At the first entry the index stays, yet the spacing is still applied to the current
      // selection. From index 5 this command goes to 4, a factor of 0.9.
      if (FLineSpacingIndex > 0) SetLineSpacingIndex(FLineSpacingIndex - 1);
      ApplyLineSpacing();
      break;
    // Applies the chosen spacing again without changing the choice, for example to a new
    // selection.
    case 23: ApplyLineSpacing(); break;
    case 24:
      if (FLineSpacingIndex < last) SetLineSpacingIndex(FLineSpacingIndex + 1);
      ApplyLineSpacing();
      break;
    case 26: FEditor.InsertTable(3, 3); break;
    case 27: InsertPicture(); break;
    case 28: FEditor.InsertTextBox(WorkspaceText("richEditor.workspace.textBox", "Textfeld"), 320, 120); break;
    case 29: FEditor.InsertPageBreak(); break;
    case 30: FEditor.InsertHorizontalRule(); break;
    case 31: FEditor.InsertTableRow(true); break;
    case 32: FEditor.InsertTableRow(false); break;
    case 33: FEditor.DeleteTableRow(); break;
    case 34: FEditor.InsertTableColumn(true); break;
    case 35: FEditor.InsertTableColumn(false); break;
    case 36: FEditor.DeleteTableColumn(); break;
    case 37: FEditor.MergeTableCells(); break;
    case 38: FEditor.SplitTableCell(); break;
    case 39: PrintDocument(); break;
    case 40: ExportPdf(); break;
    default: break;
  }
  // Runs after every command, unknown ones and cancelled dialogs included, so that typing goes on
  // in the text and not in the ribbon.
  FEditor.setFocus();
}

}
