/*
 * Formats a time and a text into one line and appends it to the view. The constructor installs a
 * Clock that reads the system time, and Add asks it anew for each line, so a replaced Clock
 * affects later lines only.
 */
#include "velReport/Designer/MessagesFrame.h"

#include <QScrollBar>
#include <QTime>

#include <cstdio>

namespace velReport {

std::string VrMessageLine(int AHour, int AMinute, int ASecond, const std::string& AText)
{
    char stamp[16];
    // Pads each part to two digits: 9, 5, 3 gives "09:05:03".
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", AHour, AMinute, ASecond);
    return std::string(stamp) + "  " + AText;
}

TvrMessagesFrame::TvrMessagesFrame(QWidget* AParent)
    : QPlainTextEdit(AParent)
{
    resize(640, 140);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Clock = [](int& AHour, int& AMinute, int& ASecond) {
        const QTime now = QTime::currentTime();
        AHour = now.hour();
        AMinute = now.minute();
        ASecond = now.second();
    };
}

void TvrMessagesFrame::Add(const std::string& AText)
{
    int hour = 0, minute = 0, second = 0;
    // Clock may be empty; the stamp is then 00:00:00.
    if (Clock)
        Clock(hour, minute, second);
    appendPlainText(QString::fromStdString(VrMessageLine(hour, minute, second, AText)));
    // The newest line shows, wherever the reader had scrolled.
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace velReport
