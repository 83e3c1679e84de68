/*
 * Shows and paints the progress window of the shutdown. BeginShutdown resets the texts, starts the
 * spinner and shows the window; SetStep and PumpMessages then keep it current, and
 * CompleteShutdown releases and hides it. The painting reads only the stored texts and the spinner
 * angle, so a change becomes visible with the next repaint. The animation needs a running event
 * loop or regular PumpMessages calls to advance.
 */
#include "UI/Shell/ShutdownDialog.h"

#include "UI/Shell/ShellLocalization.h"
#include "UI/Shell/ShellText.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

namespace Velmora::UI {

namespace {

const QColor TitleColour(0x17, 0x25, 0x34);
const QColor SeparatorColour(0xD6, 0xE0, 0xEA);
const QColor SpinnerSurfaceColour(0xE3, 0xF0, 0xFC);
const QColor SpinnerArcColour(0x14, 0x67, 0xB3);
const QColor DetailColour(0x60, 0x70, 0x80);

}

// CustomizeWindowHint drops the default title bar buttons, and WindowTitleHint brings back the
// title alone.
TVelShutdownDialog::TVelShutdownDialog(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TVelShutdownDialog"));
    setFixedSize(ClientWidth, ClientHeight);
    RefreshLocalization();
    FSpinner = new QVariantAnimation(this);
    FSpinner->setStartValue(0.0);
    FSpinner->setEndValue(360.0);
    FSpinner->setDuration(850);
    // Loops until stop() is called. 360 and 0 degrees look the same, so the restart every 850 ms
    // does not show.
    FSpinner->setLoopCount(-1);
    // update() only queues a paint and is not counted in FRepaintRequests. An angle of 90 makes
    // the arc start at -1440 sixteenths, which is six o'clock, so growing angles turn it
    // clockwise.
    connect(FSpinner, &QVariantAnimation::valueChanged, this, [this](const QVariant& AValue) {
        FSpinnerAngle = AValue.toReal();
        update();
    });
}

TVelShutdownDialog::~TVelShutdownDialog() = default;

bool TVelShutdownDialog::SpinnerRunning() const { return FSpinner->state() == QAbstractAnimation::Running; }

void TVelShutdownDialog::Refresh()
{
    // repaint() paints a visible window at once, without waiting for the event loop, so a text
    // appears even if the caller then blocks. The request is counted also while the window is
    // hidden.
    ++FRepaintRequests;
    repaint();
}

void TVelShutdownDialog::RefreshLocalization()
{
    FTitle = ShellText("shutdown.title", "Velmora wird beendet");
    setWindowTitle(FTitle);
    // The fields hold finished texts and not their keys, so the step on display cannot be
    // translated here and is left as it is.
    if (isVisible())
        return;
    FStatus = ShellText("shutdown.status", "Velmora wird beendet …");
    FDetail = ShellText("shutdown.detail", "Bitte warten. Ihre Änderungen werden sicher gespeichert.");
}

void TVelShutdownDialog::BeginShutdown()
{
    FAllowClose = false;
    // The texts are set directly and not through SetStep: the constructor has already stored the
    // same ones, so SetStep could return early and leave the window hidden.
    FStatus = ShellText("shutdown.status", "Velmora wird beendet …");
    FDetail = ShellText("shutdown.detail", "Bitte warten. Ihre Änderungen werden sicher gespeichert.");
    FSpinner->start();
    if (isHidden())
        show();
    Refresh();
}

void TVelShutdownDialog::SetStep(const QString& AStatus, const QString& ADetail)
{
    if (AStatus == FStatus && ADetail == FDetail)
        return;
    FStatus = AStatus;
    FDetail = ADetail;
    if (isHidden())
        show();
    Refresh();
}

void TVelShutdownDialog::PumpMessages()
{
    Refresh();
    // Events run inside this call, a close request among them, which closeEvent refuses while
    // FAllowClose is false.
    QCoreApplication::processEvents();
}

void TVelShutdownDialog::CompleteShutdown()
{
    // hide() sends no close event; the flag is there for a close() that follows.
    FAllowClose = true;
    FSpinner->stop();
    hide();
}

void TVelShutdownDialog::closeEvent(QCloseEvent* AEvent)
{
    // FAllowClose starts false, so a close event is refused even before BeginShutdown has run.
    if (FAllowClose)
        AEvent->accept();
    else
        AEvent->ignore();
}

void TVelShutdownDialog::showEvent(QShowEvent* AEvent)
{
    // Onto the display of the main window (the owner), else the primary one.
    QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Centred anew on each show. On a free area of 1920 × 1040 the centres are (959, 519) and
    // (239, 79), which puts the corner at (720, 440).
    if (screen != nullptr)
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(AEvent);
}

void TVelShutdownDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(TitleColour);
    painter.setFont(BrandFont(16, true));
    painter.drawText(QRect(24, 14, ClientWidth - 48, 34), Qt::AlignLeft | Qt::AlignVCenter, FTitle);
    painter.fillRect(QRect(24, 54, ClientWidth - 48, 1), SeparatorColour);

    QRect surface(24, 78, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SpinnerSurfaceColour);
    painter.drawEllipse(surface);
    // The inset of 6 leaves a square of 28 at (30, 84), so the stroke of 3 stays inside the light
    // disc.
    QRect arc = surface.adjusted(6, 6, -6, -6);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SpinnerArcColour, 3, Qt::SolidLine, Qt::RoundCap));
    // An arc of 300 degrees, turned by the animation (Qt counts 1/16 degrees,
    // counter-clockwise from three o'clock).
    painter.drawArc(arc, static_cast<int>(-FSpinnerAngle * 16), 300 * 16);

    // The disc ends at 24 + 40 = 64, and 16 more are left free; the text width is 480 - 80 - 24 =
    // 376.
    int textLeft = 80;
    int textWidth = ClientWidth - textLeft - 24;
    QFont statusFont = BrandFont(12, true);
    painter.setFont(statusFont);
    painter.setPen(SpinnerArcColour);
    // The status has one line and is cut with an ellipsis, while the detail below wraps.
    painter.drawText(QRect(textLeft, 74, textWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(statusFont).elidedText(FStatus, Qt::ElideRight, textWidth));
    painter.setFont(BrandFont(10, false));
    painter.setPen(DetailColour);
    painter.drawText(QRect(textLeft, 100, textWidth, 48), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FDetail);
}

}
