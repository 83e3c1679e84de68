// The document preview shown on a real X display (the window-manager tests' session: Xvfb
// and openbox, Qt's xcb platform): what the X server holds for the window is what the view
// paints into an image, and each page there is what PaintPageToCanvas paints of it.

#include "WmSession.h"

#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include <QGraphicsItem>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>
#include "QtWindowWait.h"
#include "QtTestWait.h"

namespace {

// Pixels whose colours differ (the alpha of the screen's 24-bit image left out).
int PreviewWmDifferingPixels(const QImage& AFirst, const QImage& ASecond) {
  if (AFirst.size() != ASecond.size()) return AFirst.width() * AFirst.height() + 1;
  const QImage first = AFirst.convertToFormat(QImage::Format_RGB32);
  const QImage second = ASecond.convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  for (int y = 0; y < first.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(first.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(second.constScanLine(y));
    for (int x = 0; x < first.width(); ++x)
      if (qRed(a[x]) != qRed(b[x]) || qGreen(a[x]) != qGreen(b[x]) || qBlue(a[x]) != qBlue(b[x])) ++differing;
  }
  return differing;
}

TEST(PreviewPaintWm, TheWindowShowsThePagesTheViewPaints) {
  if (!WmSession::Available()) GTEST_SKIP() << "no Xvfb or openbox";
  velRichEditor::TVelMemo memo;
  memo.AssignText(QStringLiteral(
      "%%page width=600 height=420 margin-left=40 margin-top=40 margin-right=40 margin-bottom=40 page-numbers=1\r\n"
      "%%header Projekt Velmora\r\n"
      "%%footer Entwurf\r\n"
      "# Quartalsbericht\r\n"
      "Im dritten Quartal hat das Team die **Vorschau** fertiggestellt.\r\n"
      "- Seitenumbruch zwischen Zeilen\r\n"
      "1. Entwurf\r\n"
      "> Die Vorschau zeigt, was die gesendete Mail zeigt.\r\n"
      "| Tag | Raum |\r\n"
      "| --- | --- |\r\n"
      "| Mo | A 1.02 |\r\n"
      "Absatz nach der Tabelle, der auf die zweite Seite gehört, weil die erste voll ist; er bricht in mehrere "
      "Zeilen um und füllt den Rest."));
  memo.SetSelection(static_cast<int>(memo.Text().indexOf(QStringLiteral("| Mo"))) + 2, 0);
  velRichEditor::TVelDocumentPreview preview;
  // No focus, so no caret blinks between the pictures compared.
  preview.setFocusPolicy(Qt::NoFocus);
  preview.resize(760, 900);
  preview.UsePageLayout();
  preview.SetEditor(&memo);
  preview.show();
  ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&preview));
  ASSERT_GE(preview.PageCount(), 2);
  QScreen* screen = preview.screen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(preview.devicePixelRatio(), 1.0);

  // The X server's pixels of the window, once it has painted, are the view's own picture.
  QImage own;
  QImage shown;
  const bool same = Velmora::TestWait::QtWaitFor("the X server to show the preview's own picture", [&] {
    own = preview.grab().toImage();
    shown = screen->grabWindow(preview.winId()).toImage();
    return PreviewWmDifferingPixels(own, shown) == 0;
  });
  EXPECT_TRUE(same) << PreviewWmDifferingPixels(own, shown) << " pixels differ of " << own.width() * own.height();

  // Each page seen in the window is what PaintPageToCanvas paints of that page, at the
  // page's own place and size in the view.
  const QRect viewport(preview.viewport()->mapTo(&preview, QPoint(0, 0)), preview.viewport()->size());
  const QImage shownViewport = shown.copy(viewport);
  int compared = 0;
  for (int page = 0; page < preview.PageCount(); ++page) {
    SCOPED_TRACE(page);
    const QGraphicsItem* frame = preview.FindPageControl(page);
    ASSERT_NE(frame, nullptr);
    const QRectF inView = preview.viewportTransform().mapRect(frame->mapRectToScene(frame->boundingRect()));
    if (!QRectF(QPointF(0, 0), QSizeF(viewport.size())).contains(inView)) continue;
    QImage painted(viewport.size(), QImage::Format_RGB32);
    painted.fill(preview.backgroundBrush().color());
    {
      QPainter painter(&painted);
      preview.PaintPageToCanvas(page, &painter, inView);
    }
    // The page's rounded corners stand on the view's background; everything inside the
    // frame must match.
    const QRect inside = inView.toAlignedRect().adjusted(10, 10, -10, -10);
    EXPECT_EQ(PreviewWmDifferingPixels(painted.copy(inside), shownViewport.copy(inside)), 0);
    ++compared;
  }
  EXPECT_GE(compared, 1);
}

}  // namespace
