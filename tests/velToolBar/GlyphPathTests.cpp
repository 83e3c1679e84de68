#include "velToolBar/GlyphPath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velToolBar;

namespace {

struct TPathCase {
    const char* Data;
    bool Empty;
    QPointF End;       // the path's last point
    QRectF Bounds;     // tight bounds; empty to skip
};

class GlyphPathTable : public ::testing::TestWithParam<TPathCase> {};

TEST_P(GlyphPathTable, ParsesOrGivesEmpty)
{
    const TPathCase& c = GetParam();
    const QPainterPath path = ParseGlyphPath(c.Data);
    ASSERT_EQ(path.isEmpty(), c.Empty) << c.Data;
    if (c.Empty)
        return;
    const QPointF end = path.currentPosition();
    EXPECT_NEAR(end.x(), c.End.x(), 1e-6) << c.Data;
    EXPECT_NEAR(end.y(), c.End.y(), 1e-6) << c.Data;
    if (!c.Bounds.isNull()) {
        const QRectF b = path.boundingRect();
        EXPECT_NEAR(b.left(), c.Bounds.left(), 1e-3) << c.Data;
        EXPECT_NEAR(b.top(), c.Bounds.top(), 1e-3) << c.Data;
        EXPECT_NEAR(b.right(), c.Bounds.right(), 1e-3) << c.Data;
        EXPECT_NEAR(b.bottom(), c.Bounds.bottom(), 1e-3) << c.Data;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphPathTable,
    ::testing::Values(
        // A folder glyph of the designer: absolute and relative lines, close.
        TPathCase{"M3 7h6l2 2h10v10H3z", false, {3, 7}, {3, 7, 18, 12}},
        // Relative move then implicit relative line-tos.
        TPathCase{"m1 1 2 0 0 2", false, {3, 3}, {1, 1, 2, 2}},
        TPathCase{"M1,1L5,1l0,4H1V1", false, {1, 1}, {1, 1, 4, 4}},
        // Compact numbers: signs and leading dots separate numbers.
        TPathCase{"M0 0l.5.5-1-1", false, {-0.5, -0.5}, {}},
        // Cubic with smooth continuation and quadratic with reflection.
        TPathCase{"M0 0C0 10 10 10 10 0S20 -10 20 0", false, {20, 0}, {}},
        TPathCase{"M0 0Q5 10 10 0T20 0", false, {20, 0}, {0, -5, 20, 10}},
        // Half circle upwards from (0,10) to (20,10), absolute and relative, compact flags.
        TPathCase{"M0 10A10 10 0 0 1 20 10", false, {20, 10}, {0, 0, 20, 10}},
        TPathCase{"M0 10a10 10 0 0120 0", false, {20, 10}, {0, 0, 20, 10}},
        // Radii too small are scaled up until the arc reaches.
        TPathCase{"M0 0A1 1 0 0 0 10 0", false, {10, 0}, {0, 0, 10, 5}},
        // Zero radius is a straight line.
        TPathCase{"M0 0A0 5 0 0 1 4 4", false, {4, 4}, {0, 0, 4, 4}},
        TPathCase{"", true, {}, {}},
        TPathCase{"   ", true, {}, {}},
        TPathCase{"L1 1", true, {}, {}},            // no move first
        TPathCase{"M3 7 L x", true, {}, {}},        // not a number
        TPathCase{"M1 1 L2", true, {}, {}},         // missing coordinate
        TPathCase{"M1 1 A1 1 0 2 0 3 3", true, {}, {}}, // bad arc flag
        TPathCase{"M1 1 B2 2", true, {}, {}},       // unknown command
        TPathCase{"M1 1 Linf 2", true, {}, {}},
        TPathCase{"hello", true, {}, {}}));

}
