/*
 * Paints a dock site's background and turns mouse gestures on the bar between two split children
 * into manager calls. A left press asks the manager for the children's lengths, moves send those
 * lengths back with the total offset, and the release ends the gesture; a double click asks for a
 * reset instead. The bar reacts to presses only once Assign has bound it to a split. It keeps that
 * split as a plain pointer, so the binding must be renewed or cleared before the split is
 * destroyed.
 */
#include "velDockManager/Splitter.h"

#include "velDockManager/Theme.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace velDockManager {

TvelDockSiteHost::TvelDockSiteHost(QWidget* AParent, TvelDockManagerBase* AManager, std::string ASiteId)
    : QWidget(AParent)
    , FManager(AManager)
    , FSiteId(std::move(ASiteId))
{
}

void TvelDockSiteHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(FManager->GetTheme().Background()));
}

void TvelDockSiteHost::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    FManager->HandleSiteResized(FSiteId);
}

TvelDockSplitter::TvelDockSplitter(QWidget* AParent, TvelDockManagerBase* AManager)
    : QWidget(AParent)
    , FManager(AManager)
{
    setAttribute(Qt::WA_Hover);
}

void TvelDockSplitter::Assign(TvelDockSplitNode* ASplit, int AIndex)
{
    FSplit = ASplit;
    FIndex = AIndex;
    // An unbound bar counts as not vertical and so gets the horizontal cursor.
    setCursor(Vertical() ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void TvelDockSplitter::paintEvent(QPaintEvent*)
{
    const TvelDockTheme& theme = FManager->GetTheme();
    const bool hot = FHover || FDragging;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(hot ? theme.SplitterHover() : theme.Splitter()));
    if (!hot || width() <= 2 || height() <= 2)
        return;
    // Three grip dots, 5 px apart along the bar.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(theme.AccentText()));
    const QPointF c = QRectF(rect()).center();
    for (int i = -1; i <= 1; ++i) {
        const QPointF dot = Vertical() ? c + QPointF(5.0 * i, 0) : c + QPointF(0, 5.0 * i);
        painter.drawEllipse(dot, 1, 1);
    }
}

void TvelDockSplitter::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !FSplit)
        return QWidget::mousePressEvent(AEvent);
    FStartAbsolute = AEvent->globalPosition();
    FStartLengths = FManager->HandleSplitterBegin(FSplit);
    // A drag starts only if the manager returned one length per child. Otherwise the moves and the
    // release that follow do nothing.
    FDragging = FStartLengths.size() == static_cast<size_t>(FSplit->Count());
    update();
}

void TvelDockSplitter::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !FSplit)
        return QWidget::mouseDoubleClickEvent(AEvent);
    // With the flag down, moves and the release after a double click are ignored, so they cannot
    // undo the reset with older start lengths.
    FDragging = false;
    FManager->HandleSplitterReset(FSplit, FIndex);
}

void TvelDockSplitter::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (!FDragging || !FSplit)
        return;
    // Always measured from the press, so the manager recomputes from the start lengths.
    const QPointF p = AEvent->globalPosition();
    // Pressed at x 400, then moved to 430 and back to 425, the bar sends 30 and then 25.
    const float delta = static_cast<float>(Vertical() ? p.y() - FStartAbsolute.y() : p.x() - FStartAbsolute.x());
    FManager->HandleSplitterMove(FSplit, FIndex, FStartLengths, delta);
}

void TvelDockSplitter::mouseReleaseEvent(QMouseEvent*)
{
    if (!FDragging)
        return;
    FDragging = false;
    FManager->HandleSplitterEnd(FSplit);
    update();
}

void TvelDockSplitter::enterEvent(QEnterEvent*)
{
    FHover = true;
    update();
}

void TvelDockSplitter::leaveEvent(QEvent*)
{
    FHover = false;
    update();
}

}
