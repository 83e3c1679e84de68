/*
 * Builds Qt mouse and key events and sends them at once through QApplication::sendEvent, so a
 * handler has finished when the helper returns. Press, Move, Release and ClickAt all go through
 * Mouse, with points in the widget's own coordinates.
 */
#pragma once

// Mouse and key events delivered straight to a widget, so the tests need no shown window.

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace ToolBarTest {

inline void Mouse(QWidget* AWidget, QEvent::Type AType, QPointF APoint, Qt::MouseButton AButton = Qt::LeftButton)
{
    // Qt reports the buttons held after the event: none after a release. A move holds the left
    // button, so Move acts as a drag.
    const Qt::MouseButtons held = AType == QEvent::MouseButtonRelease ? Qt::NoButton
        : AType == QEvent::MouseMove                                  ? Qt::MouseButtons(Qt::LeftButton)
                                                                      : Qt::MouseButtons(AButton);
    // A move is caused by no button, so the button argument is NoButton there.
    QMouseEvent event(AType, APoint, AWidget->mapToGlobal(APoint), AType == QEvent::MouseMove ? Qt::NoButton : AButton,
        held, Qt::NoModifier);
    QApplication::sendEvent(AWidget, &event);
}

inline void Press(QWidget* W, QPointF P, Qt::MouseButton B = Qt::LeftButton) { Mouse(W, QEvent::MouseButtonPress, P, B); }
inline void Move(QWidget* W, QPointF P) { Mouse(W, QEvent::MouseMove, P); }
inline void Release(QWidget* W, QPointF P) { Mouse(W, QEvent::MouseButtonRelease, P); }
inline void ClickAt(QWidget* W, QPointF P)
{
    Press(W, P);
    Release(W, P);
}
inline void Key(QWidget* W, int AKey)
{
    // Sends a press without a matching release.
    QKeyEvent event(QEvent::KeyPress, AKey, Qt::NoModifier);
    QApplication::sendEvent(W, &event);
}

}
