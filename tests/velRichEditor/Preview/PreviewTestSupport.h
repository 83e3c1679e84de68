#pragma once

// The preview's tests run on an offscreen QApplication under the pinned font set, so
// every family resolves the same on every machine. The font configuration is chosen
// before main, ahead of any test of this program that starts Qt.

#include "../Memo/MemoWidgetSupport.h"

#include "HtmlViewer/Text/QtTextBackend.h"

namespace PreviewTest {

inline const bool kPinnedFontsChosen = [] {
  HtmlViewer::UsePinnedFontConfiguration();
  return true;
}();

inline void EnsurePreviewApplication() { MemoTest::EnsureMemoApplication(); }

}
