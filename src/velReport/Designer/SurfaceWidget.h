#pragma once

// The design surface as a Qt control: a focusable QWidget (a click or Tab gives it the
// focus) that paints TvrDesignSurface at the display's pixel ratio, hands it mouse and key
// events, shows its cursors and hosts its inline text editor, a QPlainTextEdit child. The
// owner puts it into a QScrollArea (not resizable): the widget takes the size the layout
// gives it.

#include "velReport/Designer/Surface.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace velReport {

// The surface's key from a Qt key event: arrows, Delete, F2, Esc, Enter and Tab by their
// virtual-key numbers, letters and digits by their upper-case character codes; the
// character is the event's text (its first code point).
TvrKeyInput VrSurfaceKeyFromQt(int AQtKey, Qt::KeyboardModifiers AModifiers, const QString& AText);
TvrShiftState VrSurfaceShiftFromQt(Qt::KeyboardModifiers AModifiers);

class TvrDesignSurfaceWidget : public QWidget, private IvrSurfaceHost {
public:
    explicit TvrDesignSurfaceWidget(QWidget* AParent = nullptr);
    ~TvrDesignSurfaceWidget() override;

    TvrDesignSurface& Surface() { return FSurface; }
    const TvrDesignSurface& Surface() const { return FSurface; }
    // The inline editor while one is open, else nullptr.
    QPlainTextEdit* TextEditor() const { return FEditor.data(); }
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void SurfaceRepaint() override;
    void SurfaceResize(double AWidth, double AHeight) override;
    void SurfaceCursor(TvrSurfaceCursor ACursor) override;
    void OpenTextEditor(const TvrSurfaceRect& ARect, double AFontPixels, const std::string& AText) override;
    std::string CloseTextEditor() override;
    void FocusSurface() override;

    TvrDesignSurface FSurface;
    QPointer<QPlainTextEdit> FEditor;
};

} // namespace velReport
