/*
 * Reads path text in one forward pass and draws each command straight into the painter path. A
 * small cursor hands out command letters, numbers and arc flags, while the main loop keeps the
 * current point, the subpath start and the last control points, which later commands build on.
 * Elliptical arcs are converted to cubics first. A failed read or unknown letter drops everything
 * drawn so far and returns an empty path.
 */
#include "velToolBar/GlyphPath.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace velToolBar {

namespace {

// Commas count as plain white space, so any run of these characters is one gap between values.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ',';
}

// Cursor over the text. Pos only moves forward, and a read that fails ends the whole parse, so no
// caller has to rewind it.
struct TReader {
    std::string_view Text;
    size_t Pos = 0;

    void Skip()
    {
        while (Pos < Text.size() && IsSeparator(Text[Pos]))
            ++Pos;
    }
    bool AtEnd()
    {
        Skip();
        return Pos >= Text.size();
    }
    // Looks at one character without consuming it. The main loop uses this to tell a further set
    // of values from the next command letter.
    bool AtNumber()
    {
        Skip();
        if (Pos >= Text.size())
            return false;
        const char c = Text[Pos];
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }
    // Takes the longest number at the cursor, so values need no gap: "10-5" gives 10 and -5, and
    // "1.5.5" gives 1.5 and .5.
    bool Number(double& AValue)
    {
        if (!AtNumber())
            return false;
        size_t start = Pos;
        // from_chars does not accept a leading plus, so it is stepped over here; "+-5" is refused
        // because the minus would otherwise be read as a valid sign.
        if (Text[start] == '+') {
            ++start;
            if (start < Text.size() && Text[start] == '-')
                return false;
        }
        const auto result = std::from_chars(Text.data() + start, Text.data() + Text.size(), AValue,
            std::chars_format::general);
        if (result.ec != std::errc() || !std::isfinite(AValue))
            return false;
        Pos = static_cast<size_t>(result.ptr - Text.data());
        return true;
    }
    // Consumes exactly one character, which lets flags touch what follows: "0110" in an arc is
    // flag 0, flag 1 and then x = 10. Reading it as a number would swallow all four digits.
    bool Flag(bool& AValue)
    {
        Skip();
        if (Pos >= Text.size() || (Text[Pos] != '0' && Text[Pos] != '1'))
            return false;
        AValue = Text[Pos++] == '1';
        return true;
    }
};

// Signed angle from u to v, from their cross and dot products, between -pi and pi. The vectors
// need not have unit length.
double Angle(double ux, double uy, double vx, double vy)
{
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// Endpoint arc to centre form, then one cubic per quarter turn at most.
void AddArc(QPainterPath& APath, QPointF AFrom, double ARx, double ARy, double APhiDegrees, bool ALarge,
    bool ASweep, QPointF ATo)
{
    // Equal end points fix no ellipse, so nothing is drawn.
    if (AFrom == ATo)
        return;
    double rx = std::fabs(ARx);
    double ry = std::fabs(ARy);
    if (rx == 0 || ry == 0) {
        APath.lineTo(ATo);
        return;
    }
    const double phi = APhiDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double dx2 = (AFrom.x() - ATo.x()) / 2;
    const double dy2 = (AFrom.y() - ATo.y()) / 2;
    // Half the chord, turned into the ellipse's own axes; the centre is worked out there and
    // turned back below.
    const double x1 = c * dx2 + s * dy2;
    const double y1 = -s * dx2 + c * dy2;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to span the chord grow until they just reach. From (0,0) to (10,0) with
    // radii 1, lambda is 25, so both become 5 and the centre falls on the midpoint (5,0).
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Scaled radii make num zero in theory, but rounding can leave it slightly negative, and the
    // square root would then give NaN.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses fit the same end points and radii; comparing the flags picks the centre that
    // gives the wanted arc.
    if (ALarge == ASweep)
        coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const double cx = c * cxp - s * cyp + (AFrom.x() + ATo.x()) / 2;
    const double cy = s * cxp + c * cyp + (AFrom.y() + ATo.y()) / 2;
    const double theta = Angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double delta = Angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    // The angle comes back as the shorter way round, so a full turn is added or taken off when its
    // sign disagrees with the sweep flag: -90 degrees with sweep set becomes 270.
    if (!ASweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (ASweep && delta < 0)
        delta += 2 * std::numbers::pi;
    // The small subtraction keeps rounding noise from adding a piece: a half turn that comes out a
    // hair above pi still gives two.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // Control point distance that makes a cubic follow a circular arc of this step; for a quarter
    // turn it is about 0.5523 of the radius.
    const double t = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double a) {
        return QPointF(cx + rx * std::cos(a) * c - ry * std::sin(a) * s, cy + rx * std::cos(a) * s + ry * std::sin(a) * c);
    };
    // Derivative of point by the angle. It already carries the radii and rotation, so multiplying
    // by t gives the control point offset directly.
    auto tangent = [&](double a) {
        return QPointF(-rx * std::sin(a) * c - ry * std::cos(a) * s, -rx * std::sin(a) * s + ry * std::cos(a) * c);
    };
    for (int i = 0; i < segments; ++i) {
        const double a1 = theta + i * step;
        const double a2 = a1 + step;
        // The last piece ends on the given point itself, not the computed one, so rounding cannot
        // open a gap before the next command.
        const QPointF end = i == segments - 1 ? ATo : point(a2);
        APath.cubicTo(point(a1) + t * tangent(a1), point(a2) - t * tangent(a2), end);
    }
}

// Number of values one repetition of a command takes. Z takes none and is handled before this is
// asked; -1 marks an unknown letter.
int Arity(char AKind)
{
    switch (AKind) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    default: return -1;
    }
}

}

QPainterPath ParseGlyphPath(std::string_view AData)
{
    QPainterPath path;
    TReader reader{AData};
    QPointF current;
    QPointF start;
    QPointF lastCubic;    // second control point of the previous C/S
    QPointF lastQuad;     // control point of the previous Q/T
    char previous = 0;
    bool any = false;
    while (!reader.AtEnd()) {
        const char command = AData[reader.Pos++];
        const bool relative = command >= 'a' && command <= 'z';
        const char kind = relative ? static_cast<char>(command - 'a' + 'A') : command;
        // Drawing needs a starting point, so the first command must be a move. A relative one
        // works too, since current is still (0,0).
        if (!any && kind != 'M')
            return {};
        any = true;
        if (kind == 'Z') {
            path.closeSubpath();
            // Closing returns the pen to the subpath start, from which a following relative
            // command is measured.
            current = start;
            previous = 'Z';
            continue;
        }
        const int arity = Arity(kind);
        if (arity < 0)
            return {};
        bool first = true;
        // Runs once per set of values, so "L1 1 2 2" draws two lines. The first set is mandatory:
        // a letter without its values fails.
        do {
            double v[7] = {};
            bool flags[2] = {};
            for (int i = 0; i < arity; ++i) {
                // Arc values 3 and 4 go to flags, and their places in v stay unused, which keeps
                // the end point at v[5] and v[6].
                const bool ok = kind == 'A' && (i == 3 || i == 4) ? reader.Flag(flags[i - 3]) : reader.Number(v[i]);
                if (!ok)
                    return {};
            }
            const QPointF base = relative ? current : QPointF();
            auto at = [&](int i) { return base + QPointF(v[i], v[i + 1]); };
            char done = kind;
            switch (kind) {
            case 'M':
                current = at(0);
                if (first) {
                    path.moveTo(current);
                    start = current;
                } else {
                    path.lineTo(current); // pairs after a move are line-tos
                    done = 'L';
                }
                break;
            case 'L':
                current = at(0);
                path.lineTo(current);
                break;
            case 'H':
                current.setX(relative ? current.x() + v[0] : v[0]);
                path.lineTo(current);
                break;
            case 'V':
                current.setY(relative ? current.y() + v[0] : v[0]);
                path.lineTo(current);
                break;
            case 'C':
                lastCubic = at(2);
                current = at(4);
                path.cubicTo(at(0), lastCubic, current);
                break;
            case 'S': {
                // Mirrors the previous second control point about the current point: with (8,2)
                // before an end at (10,0) the result is (12,-2). It must be computed before
                // lastCubic and current are overwritten.
                const QPointF c1 = previous == 'C' || previous == 'S' ? 2 * current - lastCubic : current;
                lastCubic = at(0);
                current = at(2);
                path.cubicTo(c1, lastCubic, current);
                break;
            }
            case 'Q':
                lastQuad = at(0);
                current = at(2);
                path.quadTo(lastQuad, current);
                break;
            case 'T':
                // The mirrored point is stored again, so a chain of T commands keeps reflecting.
                // Without a preceding Q or T the control point is the current point, which gives a
                // straight line.
                lastQuad = previous == 'Q' || previous == 'T' ? 2 * current - lastQuad : current;
                current = at(0);
                path.quadTo(lastQuad, current);
                break;
            case 'A': {
                const QPointF to = relative ? current + QPointF(v[5], v[6]) : QPointF(v[5], v[6]);
                AddArc(path, current, v[0], v[1], v[2], flags[0], flags[1], to);
                current = to;
                break;
            }
            }
            // Records what was drawn, not the letter read, because the S and T reflections depend
            // on it.
            previous = done;
            first = false;
        } while (reader.AtNumber());
    }
    return path;
}

}
