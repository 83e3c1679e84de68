/*
 * Reads the text from left to right with a small cursor type and appends each command to a painter
 * path. The current point carries over from one command to the next as the base for relative
 * coordinates, and the start of the subpath is kept for the close command. Whatever was built
 * before a stop is returned; nothing is thrown for bad input.
 */
#include "velDockManager/PathData.h"

#include <cctype>
#include <charconv>

namespace velDockManager {

namespace {

struct TReader {
    std::string_view Text;
    size_t Pos = 0;

    void SkipSeparators()
    {
        while (Pos < Text.size() && (std::isspace(static_cast<unsigned char>(Text[Pos])) || Text[Pos] == ','))
            ++Pos;
    }
    bool AtNumber()
    {
        SkipSeparators();
        if (Pos >= Text.size())
            return false;
        const char c = Text[Pos];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    bool Number(double& AValue)
    {
        SkipSeparators();
        size_t start = Pos;
        // from_chars accepts a leading minus but no plus, so the plus is stepped over by hand.
        if (Pos < Text.size() && Text[Pos] == '+')
            start = ++Pos;
        const auto result = std::from_chars(Text.data() + start, Text.data() + Text.size(), AValue);
        if (result.ec != std::errc())
            return false;
        // Reading stops at the first character that cannot belong to the number, so "10-3" yields
        // 10 and then -3 without a separator.
        Pos = static_cast<size_t>(result.ptr - Text.data());
        return true;
    }
};

}

QPainterPath ParsePathData(std::string_view AData)
{
    QPainterPath path;
    TReader reader{AData};
    QPointF current;
    QPointF subpathStart;
    while (true) {
        reader.SkipSeparators();
        if (reader.Pos >= AData.size())
            break;
        const char command = AData[reader.Pos++];
        const bool relative = std::islower(static_cast<unsigned char>(command));
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        if (kind == 'Z') {
            path.closeSubpath();
            // Closing moves the pen back to the subpath's start, and a relative command that
            // follows counts from there.
            current = subpathStart;
            continue;
        }
        if (kind != 'M' && kind != 'L' && kind != 'H' && kind != 'V')
            break;
        bool first = true;
        bool ok = true;
        // One command letter serves as many coordinate sets as follow it. "M10 3v6l-3 4h10" visits
        // (10,3), (10,9), (7,13) and (17,13).
        do {
            double a = 0;
            double b = 0;
            // An incomplete pair adds nothing: "L3 4 5" draws to (3,4) and then ends the path at
            // the lone 5.
            if (!reader.Number(a) || ((kind == 'M' || kind == 'L') && !reader.Number(b))) {
                ok = false;
                break;
            }
            QPointF next = current;
            if (kind == 'H')
                next.setX(relative ? current.x() + a : a);
            else if (kind == 'V')
                next.setY(relative ? current.y() + a : a);
            else
                next = relative ? current + QPointF(a, b) : QPointF(a, b);
            if (kind == 'M' && first) {
                path.moveTo(next);
                subpathStart = next;
            } else {
                path.lineTo(next); // pairs after a move are implicit line-tos
            }
            current = next;
            first = false;
        } while (reader.AtNumber());
        if (!ok)
            break;
    }
    return path;
}

}
