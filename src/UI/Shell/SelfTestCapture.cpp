#include "UI/Shell/SelfTestCapture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <filesystem>

namespace Velmora::UI {

void SelfTestPump(int ASleepMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    if (ASleepMs > 0)
        QThread::msleep(static_cast<unsigned long>(ASleepMs));
}

bool SelfTestWaitFor(const std::function<bool()>& ADone, int ATimeoutMs, int ASleepMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        SelfTestPump(0);
        if (ADone())
            return true;
        if (clock.elapsed() >= ATimeoutMs)
            return false;
        QThread::msleep(static_cast<unsigned long>(ASleepMs));
    }
}

bool SaveFormScreenshot(QWidget* AWindow, const std::string& AFolder, const std::string& AFileName)
{
    if (AWindow == nullptr || AWindow->width() <= 0 || AWindow->height() <= 0)
        return false;
    QImage image(AWindow->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    AWindow->render(&image);
    const std::string file = (std::filesystem::path(AFolder) / AFileName).string();
    return image.save(QString::fromStdString(file), "PNG");
}

}
