#pragma once

// The designer's log: a read-only text of time-stamped lines, oldest first, never cleared;
// each new line is scrolled into view. The clock is replaceable (tests set it).
//
// Main thread only.

#include <QPlainTextEdit>

#include <functional>
#include <string>

class QTime;

namespace velReport {

// "hh:mm:ss", two blanks and the text.
std::string VrMessageLine(int AHour, int AMinute, int ASecond, const std::string& AText);

class TvrMessagesFrame : public QPlainTextEdit {
public:
    explicit TvrMessagesFrame(QWidget* AParent = nullptr);

    void Add(const std::string& AText);
    // The local time of day as hours, minutes and seconds.
    std::function<void(int& AHour, int& AMinute, int& ASecond)> Clock;
};

} // namespace velReport
