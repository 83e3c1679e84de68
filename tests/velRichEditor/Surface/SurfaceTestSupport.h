#pragma once

// What the editor surface's tests share: one widget application with the pinned fonts on
// the offscreen platform, a shown surface of a known size, the model's text nodes by
// their text, and keys sent to the editing canvas the way a person types them.

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace SurfaceTests {

inline bool StartSurfaceApplication() {
  HtmlViewer::UsePinnedFontConfiguration();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "velRichEditorTests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

inline std::unique_ptr<velRichEditor::TVelHtmlEditorSurface> MakeShownSurface(int AWidth = 640, int AHeight = 420) {
  auto surface = std::make_unique<velRichEditor::TVelHtmlEditorSurface>();
  surface->resize(AWidth, AHeight);
  surface->show();
  return surface;
}

inline QWidget* EditingCanvas(velRichEditor::TVelHtmlEditorSurface& ASurface) {
  ASurface.Viewport()->EnsureCanvas();
  return ASurface.Viewport()->Canvas();
}

// The first editable text node of the model whose text holds ANeedle.
inline HtmlViewer::THtmlNode* ModelTextNode(velRichEditor::TVelHtmlEditorSurface& ASurface, std::string_view ANeedle) {
  if (!ASurface.DocumentModel().HasDocument()) return nullptr;
  for (HtmlViewer::THtmlNode* node : ASurface.DocumentModel().Document()->EditableTextNodes())
    if (node->Text.find(ANeedle) != std::string::npos) return node;
  return nullptr;
}

// Places a caret in the model text node holding ANeedle, AOffset code units in.
inline bool PlaceCaret(velRichEditor::TVelHtmlEditorSurface& ASurface, std::string_view ANeedle, int AOffset) {
  HtmlViewer::THtmlNode* node = ModelTextNode(ASurface, ANeedle);
  return node && ASurface.SetSelectionSourceRange({node->NodeId, AOffset, node->NodeId, AOffset});
}

inline bool SelectInNode(velRichEditor::TVelHtmlEditorSurface& ASurface, std::string_view ANeedle, int AStart,
    int AEnd) {
  HtmlViewer::THtmlNode* node = ModelTextNode(ASurface, ANeedle);
  return node && ASurface.SetSelectionSourceRange({node->NodeId, AStart, node->NodeId, AEnd});
}

class SurfaceFixture : public ::testing::Test {
protected:
  void SetUp() override {
    if (!StartSurfaceApplication()) GTEST_SKIP() << "a GUI application without widgets runs in this process";
  }
};

}  // namespace SurfaceTests
