// The suite's class registry: the rich editor's classes in their order, each created by
// its class name as the class it names; unknown names create nothing.

#include "../Preview/PreviewTestSupport.h"

#include "velRichEditor/Component/DocumentTemplates.h"
#include "velRichEditor/Component/EditorSearch.h"
#include "velRichEditor/Component/HtmlImportExport.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Designer/DocumentDesigner.h"
#include "velRichEditor/DocumentSurface/DocumentSurface.h"
#include "velRichEditor/Memo/MemoWidget.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Registration/SuiteRegistry.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using velRichEditor::TVelSuiteRegistry;

// Holds only if three things are true: the registry returned an object for the name, its dynamic
// type is TWidget or derives from it, and the parent passed in was really set on it. The type is
// named in the call because the registered name can differ from the C++ class, as with "TVelMemo"
// and TVelMemoWidget.
template <typename TWidget>
bool RegistryMakesControl(const char* AName) {
  // Must stay declared before the control. Locals are destroyed in reverse order, so the control
  // goes first and takes itself off the parent's child list; the other way round the parent would
  // delete its child and the unique_ptr would delete it again.
  QWidget parent;
  std::unique_ptr<QWidget> control = TVelSuiteRegistry::Instance().CreateControl(QString::fromLatin1(AName), &parent);
  return control != nullptr && dynamic_cast<TWidget*>(control.get()) != nullptr && control->parentWidget() == &parent;
}

TEST(SuiteRegistry, RichEditorClassesInOrderAndCreatedByName) {
  PreviewTest::EnsurePreviewApplication();
  velRichEditor::RegisterRichEditorClasses();
  // The second call must leave the registry as it was: the exact lists below fail on a name
  // entered twice.
  velRichEditor::RegisterRichEditorClasses();
  const TVelSuiteRegistry& registry = TVelSuiteRegistry::Instance();
  // The lists are compared whole, so length and order count too. A newly registered control needs
  // its name here at its place in the order.
  EXPECT_EQ(registry.ControlClassNames(),
      (QStringList{QStringLiteral("TVelMemo"), QStringLiteral("TVelRichEditor"), QStringLiteral("TVelDocumentDesigner"),
          QStringLiteral("TVelDocumentPreview"),
          QStringLiteral("TVelDocumentSurface"), QStringLiteral("TVelHtmlEditorSurface"),
          QStringLiteral("TVelHtmlTableColumnRuler"), QStringLiteral("TVelHtmlTableSizePicker"),
          QStringLiteral("TVelHtmlTableToolbar"), QStringLiteral("TVelHtmlTabRuler")}));
  // Components have a list of their own, and a name from it must not turn up among the controls
  // above.
  EXPECT_EQ(registry.ComponentClassNames(),
      (QStringList{QStringLiteral("TVelHtmlImport"), QStringLiteral("TVelHtmlExport"), QStringLiteral("TVelEditorSearch"),
          QStringLiteral("TVelDocumentTemplates")}));

  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelMemoWidget>("TVelMemo"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelRichEditorWidget>("TVelRichEditor"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelDocumentDesigner>("TVelDocumentDesigner"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelDocumentPreview>("TVelDocumentPreview"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelDocumentSurface>("TVelDocumentSurface"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelHtmlEditorSurface>("TVelHtmlEditorSurface"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelHtmlTableColumnRuler>("TVelHtmlTableColumnRuler"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelHtmlTableSizePicker>("TVelHtmlTableSizePicker"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelHtmlTableToolbar>("TVelHtmlTableToolbar"));
  EXPECT_TRUE(RegistryMakesControl<velRichEditor::TVelHtmlTabRuler>("TVelHtmlTabRuler"));
  // The rich editor widget's editor is a rich editor with its actions.
  {
    // Made without a parent, so the unique_ptr is the only owner; the widget pointer below is just
    // a view of it and ends with this block.
    std::unique_ptr<QWidget> control = registry.CreateControl(QStringLiteral("TVelRichEditor"));
    auto* widget = dynamic_cast<velRichEditor::TVelRichEditorWidget*>(control.get());
    ASSERT_NE(widget, nullptr);
    widget->Editor().AssignText(QStringLiteral("Text"));
    // The selection covers all four letters of "Text", so bold wraps the whole text in two
    // asterisks on either side.
    widget->Editor().SetSelection(0, 4);
    widget->Editor().ApplyBold();
    EXPECT_EQ(widget->Editor().Text(), QStringLiteral("**Text**"));
  }

  // A component created by name is the class it names.
  auto import = std::static_pointer_cast<velRichEditor::TVelHtmlImport>(registry.CreateComponent(QStringLiteral("TVelHtmlImport")));
  // The static cast checks no type, so this only rules out null. That the object really is the
  // import class shows in its use below.
  ASSERT_NE(import, nullptr);
  velRichEditor::TVelRichEditor editor;
  import->SetEditor(&editor);
  import->LoadFromHtml(QStringLiteral("<p>Hallo <b>Welt</b></p>"));
  EXPECT_TRUE(editor.Text().contains(QStringLiteral("**Welt**"))) << editor.Text().toStdString();
  auto search = std::static_pointer_cast<velRichEditor::TVelEditorSearch>(registry.CreateComponent(QStringLiteral("TVelEditorSearch")));
  ASSERT_NE(search, nullptr);
  search->SetEditor(&editor);
  // Relies on the import above: the editor holds "Welt" only because the HTML was loaded into it.
  // A result of 0 or more counts as found.
  EXPECT_GE(search->FindNext(QStringLiteral("Welt"), 0), 0);
  EXPECT_NE(registry.CreateComponent(QStringLiteral("TVelHtmlExport")), nullptr);
  EXPECT_NE(registry.CreateComponent(QStringLiteral("TVelDocumentTemplates")), nullptr);

  EXPECT_EQ(registry.CreateControl(QStringLiteral("TVelUnbekannt")), nullptr);
  // "TVelMemo" is a registered name, but of a control: looking it up as a component must give
  // null, so the two kinds do not share names.
  EXPECT_EQ(registry.CreateComponent(QStringLiteral("TVelMemo")), nullptr);
}

}
