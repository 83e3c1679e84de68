#pragma once

// The visual designer of a structured rich document: a scrolling form of ordinary inputs
// for the page layout and every block (runs of text blocks with their styles and links,
// pictures, table cells). Its one source of truth is the markup text of a memo: every
// read parses that text afresh, every change is applied to a fresh document and written
// back into the memo as one undo step. TVelDocumentDesignerModel holds the reads and
// changes; TVelDocumentDesigner is the form over it.

#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;

namespace velRichEditor {

class TVelMemo;
class TVelRichDocument;
class TVelRichRun;

// A control's address: "b", "b|r", "b|r|c"; a part that is no integer reads as -1.
std::vector<int> ParseDesignerAddress(const QString& ATag);

class TVelDocumentDesignerModel {
public:
  // The six page fields of the page-layout spin boxes.
  enum TPageField { dpfPageWidth = 1, dpfPageHeight, dpfMarginLeft, dpfMarginTop, dpfMarginRight, dpfMarginBottom };
  // The style check boxes of a run card, by their field index in the address.
  enum TRunField { drfText = 0, drfBold, drfItalic, drfUnderline, drfCode, drfLink, drfLinkUrl };

  TVelMemo* Editor() const { return FEditor; }
  void SetEditor(TVelMemo* AValue) { FEditor = AValue; }
  // True while a change is written (the form's handlers then do nothing).
  bool Updating() const { return FUpdating; }
  // Called after a structural change (the form rebuilds its controls).
  void SetOnRebuild(std::function<void()> AHandler) { FOnRebuild = std::move(AHandler); }

  // The memo's text as a fresh document; none without an editor.
  std::unique_ptr<TVelRichDocument> ReadDocument() const;
  // Writes the document into the memo as one undo step; raises without an editor.
  void Commit(const TVelRichDocument& ADocument, bool ARebuild);

  void SetPageField(int AField, int AValue);
  void SetHeaderText(const QString& AText);
  void SetFooterText(const QString& AText);
  void SetShowPageNumbers(bool AValue);
  void AddRun(int ABlock);
  void SetRunText(int ABlock, int ARun, const QString& AText);
  void SetRunStyle(int ABlock, int ARun, int AField, bool AOn);
  void SetRunLinkUrl(int ABlock, int ARun, const QString& AUrl);
  // Splits at ACaret (-1: in the middle); a run of one character gets "neuer Text" after it.
  void SplitRun(int ABlock, int ARun, int ACaret);
  void SetImageField(const std::vector<int>& AAddress, const QString& AText, int AValue);
  void AddTableRow(int ABlock);
  void AddTableColumn(int ABlock);
  void SetCell(const std::vector<int>& AAddress, const QString& AText);
  // Select the run's or the cell's text in the memo; false when there is nothing to select.
  bool SelectRun(int ABlock, int ARun);
  bool SelectCell(int ABlock, int ARow, int AColumn);
  // The run after a change, for the card's preview.
  bool ReadRun(int ABlock, int ARun, TVelRichRun& ARunOut) const;

  static constexpr const char* kLinkPlaceholder = "https://example.com/";

private:
  // Reads, changes and commits; the change answers whether it changed anything to commit.
  template <typename TChange>
  void Change(bool ARebuild, TChange&& AChange);
  TVelMemo& RequireEditor() const;

  TVelMemo* FEditor = nullptr;
  bool FUpdating = false;
  std::function<void()> FOnRebuild;
};

class TVelDocumentDesigner : public QScrollArea {
public:
  explicit TVelDocumentDesigner(QWidget* AParent = nullptr);
  ~TVelDocumentDesigner() override;

  TVelDocumentDesignerModel& Model() { return FModel; }
  TVelMemo* Editor() const { return FModel.Editor(); }
  // A different memo is stored and the form rebuilt.
  void SetEditor(TVelMemo* AValue);
  const QString& DocumentTitle() const { return FDocumentTitle; }
  void SetDocumentTitle(const QString& AValue);
  // Rebuilds all controls from the memo's text and scrolls to the top; nothing without an
  // editor or while a change is written.
  void RefreshDesigner();
  // The control with this address (property "velTag"), none when there is none.
  QWidget* FindTagged(const QString& ATag) const;
  int RebuildCount() const { return FRebuildCount; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildContent(QWidget* AScroller, const TVelRichDocument& ADocument);
  void BuildRunEditor(QWidget* AContent, int ABlock, const TVelRichDocument& ADocument, int AWidth, int& AY);
  void FormatRunPreview(QLabel* ALabel, const TVelRichRun& ARun) const;
  void RefreshRunPreview(int ABlock, int ARun);
  void Entered(QWidget* AControl);
  void Left(QWidget* AControl);

  TVelDocumentDesignerModel FModel;
  QString FDocumentTitle;
  bool FBuilding = false;
  int FRebuildCount = 0;
};

}
