// The table toolbar: eight buttons running the table commands on the cell at the caret.

#include "velRichEditor/Tools/EditorTools.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace velRichEditor {

// The captions are found by the numeric value of a command, so their order here has to match the
// command values and the button positions. A new command needs a caption at its own index and a
// larger kButtonCount.
TVelHtmlTableToolbar::TVelHtmlTableToolbar(QWidget* AParent)
    : TVelEditorToolControl(AParent),
      FCaptions{QStringLiteral("+ Row Above"), QStringLiteral("+ Row Below"), QStringLiteral("- Row"),
          QStringLiteral("+ Col Left"), QStringLiteral("+ Col Right"), QStringLiteral("- Col"),
          QStringLiteral("Merge"), QStringLiteral("Split")} {
  resize(720, 38);
}

TVelHtmlTableCommand TVelHtmlTableToolbar::CommandOfIndex(int AIndex) {
  // The clamp makes every index give a valid command, so a miss of -1 turns into the first one.
  // Callers must test the index themselves before they run the result.
  return static_cast<TVelHtmlTableCommand>(std::clamp(AIndex, 0, TVelTableToolbarLayout::kButtonCount - 1));
}

const QString& TVelHtmlTableToolbar::CommandCaption(TVelHtmlTableCommand ACommand) const {
  // A value outside the range gets the nearest end's caption instead of reading past the array.
  return FCaptions[size_t(std::clamp(int(ACommand), 0, TVelTableToolbarLayout::kButtonCount - 1))];
}

void TVelHtmlTableToolbar::SetCommandCaption(TVelHtmlTableCommand ACommand, const QString& ACaption) {
  QString& caption = FCaptions[size_t(std::clamp(int(ACommand), 0, TVelTableToolbarLayout::kButtonCount - 1))];
  if (caption == ACaption) return;
  caption = ACaption;
  update();
}

TVelTableToolbarLayout TVelHtmlTableToolbar::Layout() const {
  TVelTableToolbarLayout layout;
  layout.Width = float(width());
  layout.Height = float(height());
  return layout;
}

TRectF TVelHtmlTableToolbar::CommandBounds(TVelHtmlTableCommand ACommand) const {
  return Layout().ButtonBounds(int(ACommand));
}

bool TVelHtmlTableToolbar::CommandAtPoint(float AX, float AY, TVelHtmlTableCommand& ACommand) const {
  const int index = Layout().ButtonAtPoint(AX, AY);
  // The output is set on a miss too, to the first command. Only the return value tells whether a
  // button was hit.
  ACommand = CommandOfIndex(std::max(index, 0));
  return index >= 0;
}

bool TVelHtmlTableToolbar::CanExecuteCommand(TVelHtmlTableCommand ACommand) const {
  // Painting, pressing and executing all ask this, so a button that looks unavailable also does
  // nothing.
  return EditorUsable() && Editor()->CanExecuteTableCommand(ACommand);
}

bool TVelHtmlTableToolbar::ExecuteCommand(TVelHtmlTableCommand ACommand) {
  if (!CanExecuteCommand(ACommand) || !Editor()->ExecuteTableCommand(ACommand)) return false;
  // The keyboard position moves to the command that ran, even when other code called this, so the
  // arrow keys go on from there. A refused command leaves it where it was, and the callback is not
  // run.
  FFocusedIndex = int(ACommand);
  GiveFocusToEditor();
  update();
  if (FOnCommandExecuted) FOnCommandExecuted(this);
  return true;
}

void TVelHtmlTableToolbar::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  FPressedIndex = -1;
  const QPointF point = AEvent->position();
  const int index = Layout().ButtonAtPoint(float(point.x()), float(point.y()));
  // An unavailable button takes neither the focus nor the press, so the release that follows finds
  // -1 and runs nothing.
  if (AEvent->button() == Qt::LeftButton && isEnabled() && index >= 0 && CanExecuteCommand(CommandOfIndex(index))) {
    setFocus(Qt::MouseFocusReason);
    FFocusedIndex = index;
    FPressedIndex = index;
  }
  update();
}

void TVelHtmlTableToolbar::mouseMoveEvent(QMouseEvent* AEvent) {
  const QPointF point = AEvent->position();
  const int index = Layout().ButtonAtPoint(float(point.x()), float(point.y()));
  // The index is -1 between and beside the buttons. Repainting only when it changes saves a paint
  // for each move within one button.
  if (index == FHotIndex) return;
  FHotIndex = index;
  update();
}

void TVelHtmlTableToolbar::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  // The press is taken and cleared before the command runs, so the editor and the callback meet a
  // toolbar without a pressed button.
  const int pressed = FPressedIndex;
  FPressedIndex = -1;
  update();
  const QPointF point = AEvent->position();
  // The release has to land on the button that was pressed, so sliding off it cancels the command.
  // Availability is checked once more in ExecuteCommand, as it may have changed since the press.
  if (pressed >= 0 && Layout().ButtonAtPoint(float(point.x()), float(point.y())) == pressed)
    ExecuteCommand(CommandOfIndex(pressed));
}

void TVelHtmlTableToolbar::keyPressEvent(QKeyEvent* AEvent) {
  const int last = TVelTableToolbarLayout::kButtonCount - 1;
  switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // The focused button may be unavailable. ExecuteCommand then refuses, and the key still
      // counts as handled.
      ExecuteCommand(CommandOfIndex(FFocusedIndex));
      break;
    case Qt::Key_Home:
      FFocusedIndex = 0;
      break;
    case Qt::Key_End:
      FFocusedIndex = last;
      break;
    case Qt::Key_Left:
      // The focus runs in a circle: Left on button 0 goes to 7, and Right on 7 goes back to 0.
      // Unavailable buttons are not skipped, so the focus can rest on one.
      FFocusedIndex = FFocusedIndex <= 0 ? last : FFocusedIndex - 1;
      break;
    case Qt::Key_Right:
      FFocusedIndex = FFocusedIndex >= last ? 0 : FFocusedIndex + 1;
      break;
    default:
      QWidget::keyPressEvent(AEvent);
      return;
  }
  AEvent->accept();
  update();
}

void TVelHtmlTableToolbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  BeginToolPaint(painter, FBackgroundColor);
  SetToolFont(painter, 10);
  const TVelTableToolbarLayout layout = Layout();
  for (int i = 0; i < TVelTableToolbarLayout::kButtonCount; ++i) {
    const TVelHtmlTableCommand command = CommandOfIndex(i);
    // Availability is asked afresh for each button at every paint and is not stored. After the
    // caret has moved, the toolbar therefore shows the right state as soon as it is repainted.
    const bool available = CanExecuteCommand(command);
    const TRectF bounds = layout.ButtonBounds(i);
    TVelAlphaColor face = FButtonColor;
    // Pressed wins over hovered. An unavailable button keeps the plain face under the mouse and
    // differs only in its text colour.
    if (available && i == FPressedIndex)
      face = FPressedColor;
    else if (available && i == FHotIndex)
      face = FHoverColor;
    PaintToolRect(painter, bounds, 4, face, FBorderColor);
    if (hasFocus() && i == FFocusedIndex)
      PaintFocusOutline(painter, {bounds.Left + 2, bounds.Top + 2, bounds.Right - 2, bounds.Bottom - 2}, 3, FTextColor);
    painter.setPen(QColor::fromRgba(available ? FTextColor : FDisabledTextColor));
    painter.drawText(QRectF(QPointF(bounds.Left, bounds.Top), QPointF(bounds.Right, bounds.Bottom)), Qt::AlignCenter,
        FCaptions[size_t(i)]);
  }
}

}  // namespace velRichEditor
