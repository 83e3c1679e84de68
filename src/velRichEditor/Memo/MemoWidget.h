#pragma once

// The markup memo as a widget: a QPlainTextEdit whose own undo is off, with the memo's
// logic (Memo.h) over the text document. Its buffer gives positions in memo units: a
// memo position is the Qt position plus the number of the block it lies in (a line break
// counts two), and the text is the blocks joined by CR LF. Every change of the text
// reaches the memo, which records it as an undo step unless a change batch is open.

#include "velRichEditor/Memo/Memo.h"

#include <QPlainTextEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velRichEditor {

// The memo's context menu: each command with its German text (the catalogue's key is
// made from it) and whether it can act now.
enum TVelMemoCommand : std::uint8_t { vmcUndo, vmcRedo, vmcCut, vmcCopy, vmcPaste, vmcDelete, vmcSelectAll };
struct TVelMemoMenuItem {
  TVelMemoCommand Command;
  const char* GermanText;
  bool Enabled;
};
std::vector<TVelMemoMenuItem> MemoMenuItems(const TVelMemo& AMemo);
void RunMemoCommand(TVelMemo& AMemo, TVelMemoCommand ACommand);
// A text of the user interface: the catalogue's text for the key made from the German
// text as the program's other views make it, else the German text.
QString MemoUiText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const char* AGermanText);

// A memo key from a Qt key event: Return and Enter give 13, Tab 9, Backtab 9 with Shift,
// letters their upper-case code; Meta is the command modifier.
TVelMemoKey MemoKeyFromQKeyEvent(const QKeyEvent& AEvent);

// The application's clipboard, as text.
std::shared_ptr<IVelMemoClipboard> CreateQtMemoClipboard();

class TVelMemoWidget : public QPlainTextEdit {
public:
  explicit TVelMemoWidget(QWidget* AParent = nullptr);
  ~TVelMemoWidget() override;
  using TMemoFactory = std::function<std::unique_ptr<TVelMemo>(IVelMemoBuffer&)>;

  TVelMemo& Memo() { return *FMemo; }
  IVelMemoBuffer& Buffer();
  // The catalogue of the menu's texts (none: German); not owned.
  void SetLocalizationCatalog(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog) { FCatalog = ACatalog; }

protected:
  // For a memo of a derived kind over the widget's buffer.
  TVelMemoWidget(QWidget* AParent, const TMemoFactory& AFactory);
  bool event(QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  bool focusNextPrevChild(bool ANext) override;
  void insertFromMimeData(const QMimeData* ASource) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
  class TBuffer;
  std::unique_ptr<TBuffer> FBuffer;
  std::unique_ptr<TVelMemo> FMemo;
  const Velmora::Core::TVelmoraLocalizationCatalog* FCatalog = nullptr;
};

}
