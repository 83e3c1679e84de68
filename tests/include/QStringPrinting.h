#pragma once

// GoogleTest prints a QString that fails a comparison as its text.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}
