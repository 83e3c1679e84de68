/*
 * Supplies the default layouts of the editor and brings object identifiers into one canonical
 * form. The three paragraph presets set only what differs from the all-zero struct, and
 * CreateDefault relies on EnsureObjectId to turn its empty identifier into a fresh one.
 */
#include "velRichEditor/Model/EditorModel.h"

#include <QUuid>

namespace velRichEditor {

TVelEditorParagraphLayout TVelEditorParagraphLayout::Compact() {
  TVelEditorParagraphLayout layout;
  layout.LineHeight = 1.0f;
  return layout;
}

TVelEditorParagraphLayout TVelEditorParagraphLayout::Normal() {
  TVelEditorParagraphLayout layout;
  layout.LineHeight = 1.25f;
  layout.SpaceAfter = 4;
  return layout;
}

TVelEditorParagraphLayout TVelEditorParagraphLayout::Comfortable() {
  TVelEditorParagraphLayout layout;
  layout.LineHeight = 1.5f;
  layout.SpaceAfter = 8;
  return layout;
}

TVelEditorObjectLayout TVelEditorObjectLayout::CreateDefault(TVelEditorObjectKind AKind) {
  TVelEditorObjectLayout layout;
  layout.Kind = AKind;
  layout.EnsureObjectId();
  return layout;
}

void TVelEditorObjectLayout::EnsureObjectId() {
  QString text = ObjectId.trimmed();
  // Braces are added as a pair when the opening one is absent. An empty identifier becomes "{}",
  // which does not read as a GUID and is therefore replaced by a new one below.
  if (!text.startsWith(QLatin1Char('{'))) text = QLatin1Char('{') + text + QLatin1Char('}');
  QUuid id = QUuid::fromString(text);
  // A failed read gives the nil GUID, which is then only kept when it was written out.
  static const QString kNil = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
  if (id.isNull() && text.compare(kNil, Qt::CaseInsensitive) != 0) id = QUuid::createUuid();
  ObjectId = id.toString(QUuid::WithoutBraces).toLower();
}

void TVelEditorPageLayout::ResetDefaults() {
  FFooterText.clear();
  FHeaderText.clear();
  FMarginBottom = 72;
  FMarginLeft = 72;
  FMarginRight = 72;
  FMarginTop = 72;
  FPageHeight = 1123;
  FPageWidth = 794;
  FShowPageNumbers = true;
}

}  // namespace velRichEditor
