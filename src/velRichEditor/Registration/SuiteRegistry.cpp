/*
 * Maps class names to factories, so that controls and components can be created from a name alone.
 * Controls and components sit in two separate lists inside one shared registry, and the order of a
 * list is the order in which its names are reported. RegisterRichEditorClasses fills both with the
 * editor classes and has to run before those names can be created. Lookups compare names exactly
 * and walk the list from the front.
 */
#include "velRichEditor/Registration/SuiteRegistry.h"

#include "velRichEditor/Component/DocumentTemplates.h"
#include "velRichEditor/Component/EditorSearch.h"
#include "velRichEditor/Component/HtmlImportExport.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Designer/DocumentDesigner.h"
#include "velRichEditor/DocumentSurface/DocumentSurface.h"
#include "velRichEditor/Memo/MemoWidget.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <QWidget>

#include <algorithm>

namespace velRichEditor {

namespace {

// Keeps names unique: registering a known name swaps the factory and leaves the entry at its old
// position, so the reported order does not change.
template <typename TEntries, typename TFactory>
void PutRegistryEntry(TEntries& AEntries, const QString& AClassName, TFactory AFactory) {
  const auto found = std::find_if(AEntries.begin(), AEntries.end(), [&](const auto& AEntry) { return AEntry.first == AClassName; });
  if (found != AEntries.end())
    found->second = std::move(AFactory);
  else
    AEntries.emplace_back(AClassName, std::move(AFactory));
}

template <typename TEntries>
QStringList RegistryEntryNames(const TEntries& AEntries) {
  QStringList names;
  for (const auto& entry : AEntries) names << entry.first;
  return names;
}

template <typename TWidget>
TVelSuiteRegistry::TControlFactory SuiteControlFactory() {
  // The parent goes straight to the widget's constructor, so a class registered this way must be
  // constructible from a QWidget pointer.
  return [](QWidget* AParent) -> std::unique_ptr<QWidget> { return std::make_unique<TWidget>(AParent); };
}

template <typename TComponent>
TVelSuiteRegistry::TComponentFactory SuiteComponentFactory() {
  // The cast to void drops the type but shares the control block of make_shared, so the last owner
  // still runs the destructor of TComponent. The caller must know the real type to cast back.
  return [] { return std::static_pointer_cast<void>(std::make_shared<TComponent>()); };
}

}  // namespace

TVelSuiteRegistry& TVelSuiteRegistry::Instance() {
  // Built on the first call, so code that runs during static initialization can already register
  // here.
  static TVelSuiteRegistry registry;
  return registry;
}

void TVelSuiteRegistry::RegisterControl(const QString& AClassName, TControlFactory AFactory) {
  PutRegistryEntry(FControls, AClassName, std::move(AFactory));
}

void TVelSuiteRegistry::RegisterComponent(const QString& AClassName, TComponentFactory AFactory) {
  PutRegistryEntry(FComponents, AClassName, std::move(AFactory));
}

// With A, B, C registered, putting D after A gives A, D, B, C. A name that exists already gets the
// new factory but is not moved, whatever AAfter says.
void TVelSuiteRegistry::RegisterControlAfter(const QString& AClassName, const QString& AAfter, TControlFactory AFactory) {
  // The inner lambda holds a reference to the name, which is fine as both names are parameters
  // that outlive the searches.
  const auto named = [](const QString& AName) { return [&AName](const auto& AEntry) { return AEntry.first == AName; }; };
  const auto found = std::find_if(FControls.begin(), FControls.end(), named(AClassName));
  if (found != FControls.end()) {
    found->second = std::move(AFactory);
    return;
  }
  auto after = std::find_if(FControls.begin(), FControls.end(), named(AAfter));
  // An unknown AAfter appends at the end. The test is needed because stepping one past the end
  // iterator is not allowed.
  FControls.emplace(after == FControls.end() ? after : after + 1, AClassName, std::move(AFactory));
}

QStringList TVelSuiteRegistry::ControlClassNames() const { return RegistryEntryNames(FControls); }
QStringList TVelSuiteRegistry::ComponentClassNames() const { return RegistryEntryNames(FComponents); }

std::unique_ptr<QWidget> TVelSuiteRegistry::CreateControl(const QString& AClassName, QWidget* AParent) const {
  for (const auto& entry : FControls)
    if (entry.first == AClassName) return entry.second(AParent);
  // An unregistered name gives a null pointer and no exception, so callers have to check the
  // result. CreateComponent does the same.
  return nullptr;
}

std::shared_ptr<void> TVelSuiteRegistry::CreateComponent(const QString& AClassName) const {
  for (const auto& entry : FComponents)
    if (entry.first == AClassName) return entry.second();
  return nullptr;
}

void RegisterRichEditorClasses() {
  // The static initializer runs its body once, however often the function is called. A factory
  // that a host replaces afterwards is therefore not overwritten by a later call.
  static const bool registered = [] {
    TVelSuiteRegistry& registry = TVelSuiteRegistry::Instance();
    // A memo and a rich editor in a form are their text widgets.
    registry.RegisterControl(QStringLiteral("TVelMemo"), SuiteControlFactory<TVelMemoWidget>());
    registry.RegisterControl(QStringLiteral("TVelRichEditor"), SuiteControlFactory<TVelRichEditorWidget>());
    registry.RegisterControl(QStringLiteral("TVelDocumentDesigner"), SuiteControlFactory<TVelDocumentDesigner>());
    registry.RegisterControl(QStringLiteral("TVelDocumentPreview"), SuiteControlFactory<TVelDocumentPreview>());
    registry.RegisterControl(QStringLiteral("TVelDocumentSurface"), SuiteControlFactory<TVelDocumentSurface>());
    registry.RegisterControl(QStringLiteral("TVelHtmlEditorSurface"), SuiteControlFactory<TVelHtmlEditorSurface>());
    registry.RegisterControl(QStringLiteral("TVelHtmlTableColumnRuler"), SuiteControlFactory<TVelHtmlTableColumnRuler>());
    registry.RegisterControl(QStringLiteral("TVelHtmlTableSizePicker"), SuiteControlFactory<TVelHtmlTableSizePicker>());
    registry.RegisterControl(QStringLiteral("TVelHtmlTableToolbar"), SuiteControlFactory<TVelHtmlTableToolbar>());
    registry.RegisterControl(QStringLiteral("TVelHtmlTabRuler"), SuiteControlFactory<TVelHtmlTabRuler>());
    registry.RegisterComponent(QStringLiteral("TVelHtmlImport"), SuiteComponentFactory<TVelHtmlImport>());
    registry.RegisterComponent(QStringLiteral("TVelHtmlExport"), SuiteComponentFactory<TVelHtmlExport>());
    registry.RegisterComponent(QStringLiteral("TVelEditorSearch"), SuiteComponentFactory<TVelEditorSearch>());
    registry.RegisterComponent(QStringLiteral("TVelDocumentTemplates"), SuiteComponentFactory<TVelDocumentTemplates>());
    return true;
  }();
  (void)registered;
}

}
