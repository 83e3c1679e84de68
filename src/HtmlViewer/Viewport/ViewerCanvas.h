#pragma once

// The widget the document is painted on, the single child of the viewport's scroll
// content: at (0, 0) and as large as the document, so its local coordinates are document
// coordinates. It turns Qt's paint, mouse, key, focus and input-method events into the
// canvas rules of THtmlViewerCanvasInput and answers the input method's queries. The
// select pop-up surface is the small widget inside an open drop-down select's pop-up.

#include "HtmlViewer/Viewport/CanvasInput.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace HtmlViewer {

class THtmlViewerViewport;

class THtmlViewerCanvas : public QWidget, private IHtmlViewerCanvasSurface {
public:
    THtmlViewerCanvas(THtmlViewerViewport* AViewport, QWidget* AParent);
    ~THtmlViewerCanvas() override;

    THtmlViewerViewport* Viewer() const { return FViewer; }
    THtmlViewerCanvasInput& Input() { return FInput; }
    // The viewport operations the canvas calls (tests put a recording set in place; null
    // puts the default one back).
    THtmlViewerCanvasOperations& Operations() { return *FInput.Operations(); }
    void SetOperations(THtmlViewerCanvasOperations* AOperations);

    QVariant inputMethodQuery(Qt::InputMethodQuery AQuery) const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void inputMethodEvent(QInputMethodEvent* AEvent) override;
    bool focusNextPrevChild(bool ANext) override;

private:
    bool HasFocus() const override;
    void TakeFocus() override;
    void QueueCompositionFlush() override;
    void CancelQueuedCompositionFlush() override;
    void InputMethodStateChanged() override;
    THtmlCanvasPaintFrame PaintFrame() const;

    THtmlViewerViewport* FViewer;
    std::unique_ptr<THtmlViewerCanvasOperations> FDefaultOperations;
    THtmlViewerCanvasInput FInput;
    // The queued composition flush: a 0 ms timer, so it runs after the current event and
    // can be taken back.
    QTimer FCompositionFlushTimer;
};

class THtmlViewerSelectPopupSurface : public QWidget {
public:
    THtmlViewerSelectPopupSurface(THtmlViewerViewport* AViewport, QWidget* AParent);
    THtmlViewerViewport* Viewer() const { return FViewer; }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    // Keeps the surface as large as the pop-up it fills.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    THtmlViewerCanvasOperations* Operations() const;
    THtmlViewerViewport* FViewer;
};

}
