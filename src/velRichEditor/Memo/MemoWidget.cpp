/*
 * Puts the window-free memo into a QPlainTextEdit. A buffer adapter translates between Qt
 * positions, where a line break counts one, and memo positions, where it counts two, and passes
 * the editor's change signal on to the memo. Key presses are converted and offered to the memo
 * first, and Qt gets most of what it declines. Menu commands and pasted text also go through the
 * memo, because its history replaces Qt's undo, which is switched off. The buffer has to exist
 * before the memo and outlive it.
 */
#include "velRichEditor/Memo/MemoWidget.h"

#include "Core/Localization.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QMenu>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace velRichEditor {

namespace {

class TMemoWidgetClipboard final : public IVelMemoClipboard {
public:
  // Text made up of white space alone counts as no text here, which disables the menu's paste
  // item, although Text() still returns it.
  bool HasText() const override { return !Text().trimmed().isEmpty(); }
  QString Text() const override {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
  }
  void SetText(const QString& AText) override {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(AText);
  }
};

// The key of a memo shortcut: Ctrl with one of the table's keys, Alt not held.
bool MemoWidgetIsShortcut(const QKeyEvent& AEvent) {
  const Qt::KeyboardModifiers modifiers = AEvent.modifiers();
  if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier)) return false;
  // These are the keys HandleShortcut switches on. The two lists must stay in step: a key missing
  // here can be taken by a window shortcut before the memo sees it.
  switch (AEvent.key()) {
    case Qt::Key_1: case Qt::Key_5: case Qt::Key_A: case Qt::Key_B: case Qt::Key_I: case Qt::Key_U:
    case Qt::Key_E: case Qt::Key_R: case Qt::Key_L: case Qt::Key_M: case Qt::Key_Y: case Qt::Key_Z:
      return true;
    default:
      return false;
  }
}

}  // namespace

TVelMemoKey MemoKeyFromQKeyEvent(const QKeyEvent& AEvent) {
  TVelMemoKey key;
  const int code = AEvent.key();
  const Qt::KeyboardModifiers modifiers = AEvent.modifiers();
  if (modifiers & Qt::ShiftModifier) key.Shift |= ssShift;
  if (modifiers & Qt::AltModifier) key.Shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) key.Shift |= ssCtrl;
  // By default Qt reports the macOS Command key as ControlModifier and the Control key as
  // MetaModifier, so shortcuts tested against ssCtrl follow Command there.
  if (modifiers & Qt::MetaModifier) key.Shift |= ssCommand;
  if (code == Qt::Key_Return || code == Qt::Key_Enter) {
    key.Key = 13;
  } else if (code == Qt::Key_Tab) {
    key.Key = 9;
  } else if (code == Qt::Key_Backtab) {
    // Qt delivers Shift+Tab as a key of its own. It becomes Tab with Shift set, which is what
    // HandleTab tests to go backwards.
    key.Key = 9;
    key.Shift |= ssShift;
  } else if (code >= Qt::Key_Space && code <= Qt::Key_AsciiTilde) {
    // In this range Qt's key codes equal the ASCII codes. Keys outside it, such as the arrows,
    // leave Key at 0, which no memo handler matches.
    key.Key = static_cast<std::uint16_t>(code >= 'a' && code <= 'z' ? code - 32 : code);
  }
  const QString text = AEvent.text();
  if (!text.isEmpty()) key.KeyChar = text[0];
  return key;
}

std::shared_ptr<IVelMemoClipboard> CreateQtMemoClipboard() { return std::make_shared<TMemoWidgetClipboard>(); }

std::vector<TVelMemoMenuItem> MemoMenuItems(const TVelMemo& AMemo) {
  // Copy and select all do not depend on this flag and stay available in a read-only memo.
  const bool editable = !AMemo.ReadOnly();
  const bool selected = AMemo.SelLength() > 0;
  return {
      {vmcUndo, "R\u00FCckg\u00E4ngig", editable && AMemo.CanUndoDocument()},
      {vmcRedo, "Wiederholen", editable && AMemo.CanRedoDocument()},
      {vmcCut, "Ausschneiden", editable && selected},
      {vmcCopy, "Kopieren", selected},
      {vmcPaste, "Einf\u00FCgen", editable && AMemo.ClipboardHasText()},
      {vmcDelete, "L\u00F6schen", editable && selected},
      {vmcSelectAll, "Alles ausw\u00E4hlen", !AMemo.Text().isEmpty()},
  };
}

void RunMemoCommand(TVelMemo& AMemo, TVelMemoCommand ACommand) {
  switch (ACommand) {
    case vmcUndo: AMemo.UndoDocumentChange(); break;
    case vmcRedo: AMemo.RedoDocumentChange(); break;
    case vmcCut: AMemo.CutToClipboard(); break;
    case vmcCopy: AMemo.CopyToClipboard(); break;
    case vmcPaste: AMemo.PasteFromClipboard(); break;
    case vmcDelete:
      // The state is tested again because the command can be run without the menu that disables
      // it.
      if (AMemo.ReadOnly() || AMemo.SelLength() <= 0) break;
      // The batch makes the deletion one undo step; each Begin needs its Commit.
      AMemo.BeginDocumentChange();
      AMemo.ReplaceText(AMemo.SelStart(), AMemo.SelLength(), QString());
      AMemo.CommitDocumentChange();
      break;
    case vmcSelectAll: AMemo.SelectAll(); break;
  }
}

QString MemoUiText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const char* AGermanText) {
  if (!ACatalog) return QString::fromUtf8(AGermanText);
  const QByteArray digest = QCryptographicHash::hash(QByteArray(AGermanText), QCryptographicHash::Sha256);
  // The key is "ui." and the first 16 hex digits of the SHA-256 of the German text, so changing a
  // single character of that text changes the key its translation is looked up by.
  const std::string key = "ui." + digest.toHex().left(16).toStdString();
  return QString::fromStdString(ACatalog->Translate(key, AGermanText));
}

// The widget's document in memo units.
class TVelMemoWidget::TBuffer final : public IVelMemoBuffer {
public:
  explicit TBuffer(QPlainTextEdit& AEdit) : FEdit(AEdit) {
    // This one signal reports typing as well as the buffer's own edits. The lambda holds the
    // buffer while the connection belongs to the editor, so it must be cut before the buffer is
    // destroyed.
    QObject::connect(&FEdit, &QPlainTextEdit::textChanged, &FEdit, [this] { NotifyTextChanged(); });
  }

  QString Text() const override {
    // The raw text keeps characters such as no-break spaces, which toPlainText would turn into
    // ordinary ones.
    const QString raw = FEdit.document()->toRawText();
    QString text;
    text.reserve(raw.size() + FEdit.document()->blockCount());
    for (QChar c : raw) {
      if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) text.append(QStringLiteral("\r\n"));
      else text.append(c);
    }
    return text;
  }

  void SetText(const QString& AText) override {
    // Qt's own text assignment, so that the change signal fires once; line breaks become
    // blocks.
    FEdit.setPlainText(QtText(AText));
  }

  void Replace(int AStart, int ALength, const QString& AText) override {
    // Both ends are converted before the edit, since the conversion depends on the blocks as they
    // are now.
    const int start = ToQt(AStart);
    const int end = ToQt(AStart + std::max(ALength, 0));
    QTextCursor cursor(FEdit.document());
    // Removal and insertion form one edit block, so the change is signalled once, at its end.
    // Handlers thus run before the editor's caret is set below.
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(std::max(start, end), QTextCursor::KeepAnchor);
    cursor.insertText(QtText(AText));
    cursor.endEditBlock();
    // The cursor is a separate one on the document; handing it over puts the visible caret behind
    // the inserted text.
    FEdit.setTextCursor(cursor);
  }

  int SelStart() const override { return ToMemo(FEdit.textCursor().selectionStart()); }
  int SelLength() const override {
    const QTextCursor cursor = FEdit.textCursor();
    // Each end is converted by itself because every line break inside the selection adds one. All
    // of "ab" and "cd" on two lines is 5 long in Qt and 6 in the memo.
    return ToMemo(cursor.selectionEnd()) - ToMemo(cursor.selectionStart());
  }

  void SetSelection(int AStart, int ALength) override {
    const int start = ToQt(AStart);
    const int end = ToQt(AStart + std::max(ALength, 0));
    QTextCursor cursor(FEdit.document());
    cursor.setPosition(start);
    // The anchor stays at the start and the caret goes to the end; a negative length gives an
    // empty selection.
    cursor.setPosition(std::max(start, end), QTextCursor::KeepAnchor);
    FEdit.setTextCursor(cursor);
  }

  bool ReadOnly() const override { return FEdit.isReadOnly(); }
  void TakeFocus() override { FEdit.setFocus(); }

  // Line breaks as Qt's paragraph breaks.
  static QString QtText(const QString& AText) {
    // Normalizing first brings lone CRs and Unicode separators to CR LF too, so that the one
    // replacement below covers every kind of break.
    QString text = NormalizeMemoLineBreaks(AText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
  }

private:
  int ToMemo(int AQtPosition) const {
    const QTextBlock block = FEdit.document()->findBlock(AQtPosition);
    // Each block before the position adds one for its break: the start of a second line after "ab"
    // is 3 in Qt and 4 in the memo. Past the end, the last block's number is used.
    return AQtPosition + (block.isValid() ? block.blockNumber() : std::max(0, FEdit.document()->blockCount() - 1));
  }

  // The block b whose memo start (position + b) is the last at or before AMemo; a memo
  // position inside a line break is the end of the line.
  int ToQt(int AMemo) const {
    const QTextDocument* document = FEdit.document();
    if (AMemo <= 0) return 0;
    int low = 0;
    int high = document->blockCount() - 1;
    while (low < high) {
      // Rounding up is needed for the search to end: with high one above low, rounding down would
      // give low again and the loop would not advance.
      const int middle = (low + high + 1) / 2;
      if (document->findBlockByNumber(middle).position() + middle <= AMemo) low = middle;
      else high = middle - 1;
    }
    const QTextBlock block = document->findBlockByNumber(low);
    // A block's length includes its separator, hence the 1 taken off. After "ab", memo position 3
    // lies between CR and LF and becomes Qt position 2, the line's end; positions behind the text
    // end up at the end of the last line.
    const int offset = std::min(AMemo - (block.position() + low), block.length() - 1);
    return block.position() + std::max(0, offset);
  }

  QPlainTextEdit& FEdit;
};

TVelMemoWidget::TVelMemoWidget(QWidget* AParent)
    : TVelMemoWidget(AParent, [](IVelMemoBuffer& ABuffer) { return std::make_unique<TVelMemo>(ABuffer); }) {}

TVelMemoWidget::TVelMemoWidget(QWidget* AParent, const TMemoFactory& AFactory) : QPlainTextEdit(AParent) {
  // Qt's undo would change the text behind the memo's back, so only the memo's history is kept.
  setUndoRedoEnabled(false);
  setFocusPolicy(Qt::StrongFocus);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTabChangesFocus(false);
  FBuffer = std::make_unique<TBuffer>(*this);
  // The factory lets a caller supply a memo class of its own over this buffer.
  FMemo = AFactory(*FBuffer);
  FMemo->SetClipboard(CreateQtMemoClipboard());
}

TVelMemoWidget::~TVelMemoWidget() {
  // The memo goes first: its buffer's change handler points into it.
  FMemo.reset();
  // The buffer is destroyed before the base class, so a late change signal must no longer reach
  // its lambda.
  disconnect(this, &QPlainTextEdit::textChanged, nullptr, nullptr);
}

IVelMemoBuffer& TVelMemoWidget::Buffer() { return *FBuffer; }

bool TVelMemoWidget::event(QEvent* AEvent) {
  // The memo's shortcuts come before the window's.
  if (AEvent->type() == QEvent::ShortcutOverride && !isReadOnly() &&
      MemoWidgetIsShortcut(*static_cast<QKeyEvent*>(AEvent))) {
    // Accepting the override makes Qt send the key on as an ordinary key press, which
    // keyPressEvent then gives to the memo.
    AEvent->accept();
    return true;
  }
  return QPlainTextEdit::event(AEvent);
}

void TVelMemoWidget::keyPressEvent(QKeyEvent* AEvent) {
  if (isReadOnly()) {
    // Without editing, Qt's own handling suffices, for example for moving and copying.
    QPlainTextEdit::keyPressEvent(AEvent);
    return;
  }
  TVelMemoKey key = MemoKeyFromQKeyEvent(*AEvent);
  if (FMemo->KeyDown(key)) {
    AEvent->accept();
    return;
  }
  // Undo and redo belong to the memo's history; Qt's own is off.
  if (AEvent->matches(QKeySequence::Undo) || AEvent->matches(QKeySequence::Redo)) {
    // This catches platform sequences that KeyDown does not know, such as Alt+Backspace for undo
    // on Windows.
    AEvent->accept();
    return;
  }
  const int code = AEvent->key();
  // Enter gets here when the memo declined it: on an ordinary line, with a selection or with
  // Shift. With Ctrl or Alt it goes on to Qt.
  if ((code == Qt::Key_Return || code == Qt::Key_Enter) && !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // A plain line break (Qt would make Shift+Enter a line separator inside the block).
    FMemo->ReplaceText(FMemo->SelStart(), FMemo->SelLength(), QStringLiteral("\r\n"));
    ensureCursorVisible();
    AEvent->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(AEvent);
}

void TVelMemoWidget::focusInEvent(QFocusEvent* AEvent) {
  QPlainTextEdit::focusInEvent(AEvent);
  FMemo->DoEnter();
}

bool TVelMemoWidget::focusNextPrevChild(bool ANext) {
  // Tab and Shift+Tab are the memo's own while it edits.
  if (!isReadOnly()) return false;
  // A read-only memo does not use Tab, so the focus may move on.
  return QPlainTextEdit::focusNextPrevChild(ANext);
}

void TVelMemoWidget::contextMenuEvent(QContextMenuEvent* AEvent) {
  // The memo's own commands: Qt's menu would offer its own undo, which is off.
  QMenu menu(this);
  // The table is indexed by the command's value, so its order must follow that of the
  // TVelMemoCommand values.
  static const QKeySequence::StandardKey keys[] = {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut,
      QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Delete, QKeySequence::SelectAll};
  for (const TVelMemoMenuItem& item : MemoMenuItems(*FMemo)) {
    if (item.Command == vmcCut || item.Command == vmcSelectAll) menu.addSeparator();
    QAction* action = menu.addAction(MemoUiText(FCatalog, item.GermanText));
    action->setShortcut(QKeySequence(keys[item.Command]));
    action->setEnabled(item.Enabled);
    // The command is copied for the lambda because the list of items is gone by the time the menu
    // runs.
    const TVelMemoCommand command = item.Command;
    connect(action, &QAction::triggered, this, [this, command] {
      RunMemoCommand(*FMemo, command);
      ensureCursorVisible();
    });
  }
  menu.exec(AEvent->globalPos());
}

void TVelMemoWidget::insertFromMimeData(const QMimeData* ASource) {
  // Qt's paste and drop both arrive here. Only the plain text is taken, and data without text is
  // ignored.
  if (!ASource || !ASource->hasText() || isReadOnly()) return;
  FMemo->BeginDocumentChange();
  FMemo->ReplaceText(FMemo->SelStart(), FMemo->SelLength(), ASource->text());
  FMemo->CommitDocumentChange();
  ensureCursorVisible();
}

}
