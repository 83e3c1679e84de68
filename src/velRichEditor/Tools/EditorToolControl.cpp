// What the editing tools share: the weakly held surface, colours and painting helpers.

#include "velRichEditor/Tools/EditorTools.h"

#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace velRichEditor {

namespace {

// Binds a tool to one surface at a time and gives the derived tools common paint steps. Binding
// stores the surface, watches for its destruction and then calls a virtual hook, so a tool resets
// its state on either event. A paint starts with BeginToolPaint, which sets the opacity that later
// strokes and fills inherit; the static helpers then change pen and brush.
QColor ToolQColor(TVelAlphaColor AColor) { return QColor::fromRgba(AColor); }

QRectF ToolQRect(const TRectF& ARect) { return QRectF(QPointF(ARect.Left, ARect.Top), QPointF(ARect.Right, ARect.Bottom)); }

}  // namespace

TVelEditorToolControl::TVelEditorToolControl(QWidget* AParent) : QWidget(AParent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

// Disconnected here because the base destructors still run afterwards, when the members the
// handler writes to are already gone.
TVelEditorToolControl::~TVelEditorToolControl() { disconnect(FEditorGone); }

void TVelEditorToolControl::SetEditor(TVelHtmlEditorSurface* AEditor) {
  if (FEditor.data() == AEditor) return;
  // Without this, the end of the previous surface would clear the binding to the new one.
  disconnect(FEditorGone);
  FEditor = AEditor;
  if (AEditor)
    FEditorGone = connect(AEditor, &QObject::destroyed, this, [this] {
      FEditor = nullptr;
      EditorVanished();
      update();
    });
  // Runs after FEditor is set, so an override already sees the new surface; it also runs when null
  // is bound.
  EditorBound();
  update();
}

void TVelEditorToolControl::SetOpacity(double AValue) {
  // Clamped before the comparison: 1.5 on a fully opaque tool becomes 1 and causes no repaint.
  const double value = std::clamp(AValue, 0.0, 1.0);
  if (value == FOpacity) return;
  FOpacity = value;
  update();
}

bool TVelEditorToolControl::EditorUsable() const { return isEnabled() && FEditor && FEditor->isEnabled(); }

void TVelEditorToolControl::StoreColor(TVelAlphaColor& AField, TVelAlphaColor AValue) {
  if (AField == AValue) return;
  AField = AValue;
  update();
}

void TVelEditorToolControl::GiveFocusToEditor() {
  if (FEditor) HtmlViewer::ActivateTextInput(*FEditor->Viewport());
}

void TVelEditorToolControl::BeginToolPaint(QPainter& APainter, TVelAlphaColor ABackground) const {
  APainter.setOpacity(FOpacity);
  APainter.fillRect(rect(), ToolQColor(ABackground));
  APainter.setRenderHint(QPainter::Antialiasing, true);
  APainter.setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine));
}

void TVelEditorToolControl::PaintToolRect(QPainter& APainter, const TRectF& ARect, double ARadius,
    TVelAlphaColor AFace, TVelAlphaColor ABorder) {
  APainter.setBrush(ToolQColor(AFace));
  APainter.setPen(QPen(QBrush(ToolQColor(ABorder)), 1, Qt::SolidLine));
  APainter.drawRoundedRect(ToolQRect(ARect), ARadius, ARadius);
}

void TVelEditorToolControl::PaintFocusOutline(QPainter& APainter, const TRectF& ARect, double ARadius,
    TVelAlphaColor AColor) {
  // Drawn without antialiasing so that the dots stay whole pixels of the colour.
  const bool antialiased = APainter.testRenderHint(QPainter::Antialiasing);
  APainter.setRenderHint(QPainter::Antialiasing, false);
  APainter.setBrush(Qt::NoBrush);
  APainter.setPen(QPen(QBrush(ToolQColor(AColor)), 1, Qt::DotLine));
  APainter.drawRoundedRect(ToolQRect(ARect), ARadius, ARadius);
  // The pen goes back to solid but keeps the outline's colour, and the brush stays empty; only the
  // antialiasing hint is restored to what the caller had.
  APainter.setPen(QPen(QBrush(ToolQColor(AColor)), 1, Qt::SolidLine));
  APainter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void TVelEditorToolControl::SetToolFont(QPainter& APainter, double APointSize) const {
  QFont toolFont = font();
  toolFont.setPointSizeF(APointSize);
  APainter.setFont(toolFont);
}

}  // namespace velRichEditor
