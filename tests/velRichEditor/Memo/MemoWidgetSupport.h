#pragma once

// An offscreen QApplication for the memo widget's tests.

#include <QApplication>

namespace MemoTest {

inline void EnsureMemoApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "velRichEditorTests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}
