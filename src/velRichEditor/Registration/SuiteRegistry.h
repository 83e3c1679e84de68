#pragma once

// The suite's class registry: form descriptions create the rich editor's controls and
// components by their class name. Controls are widgets; components are plain objects,
// handed out type-erased (the caller knows the class it named). Names keep the order
// they were registered in; registering a name again replaces its factory.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace velRichEditor {

class TVelSuiteRegistry {
public:
  using TControlFactory = std::function<std::unique_ptr<QWidget>(QWidget*)>;
  using TComponentFactory = std::function<std::shared_ptr<void>()>;

  static TVelSuiteRegistry& Instance();

  void RegisterControl(const QString& AClassName, TControlFactory AFactory);
  void RegisterComponent(const QString& AClassName, TComponentFactory AFactory);
  // Registers a control at its place in the order: right after AAfter (at the end when
  // AAfter is not registered), or in its own place when the name is registered already.
  // For controls a library above this one provides.
  void RegisterControlAfter(const QString& AClassName, const QString& AAfter, TControlFactory AFactory);
  QStringList ControlClassNames() const;
  QStringList ComponentClassNames() const;
  // None for a name that is not registered.
  std::unique_ptr<QWidget> CreateControl(const QString& AClassName, QWidget* AParent = nullptr) const;
  std::shared_ptr<void> CreateComponent(const QString& AClassName) const;

private:
  std::vector<std::pair<QString, TControlFactory>> FControls;
  std::vector<std::pair<QString, TComponentFactory>> FComponents;
};

// Registers the rich editor's controls and components (once; later calls change nothing).
void RegisterRichEditorClasses();

}
