/*
 * Pins down how TpdfPath records drawing calls, mostly by comparing its text form from PathText
 * with an expected string. The cases cover what happens on an empty path, where the current point
 * lies after closing, how storage grows and what copies share. Verbs and Points are buffers that
 * may be longer than their content; VerbCount and PointCount tell how much is in use.
 */
#include <gtest/gtest.h>

#include "ProgramTestSupport.h"
#include "velPdf/Programs/Path.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

TEST(PdfPath, BuildingRules)
{
    struct TCase {
        const char* Name;
        void (*Build)(TpdfPath&);
        const char* Expected;
    };
    const TCase cases[] = {
        {"line on empty path is a move", [](TpdfPath& p) { p.LineTo(5, 5); }, "M 5 5;"},
        {"curve on empty path starts with a move", [](TpdfPath& p) { p.CurveTo(1, 2, 3, 4, 5, 6); }, "M 1 2;C 1 2 3 4 5 6;"},
        {"quad from the origin", [](TpdfPath& p) { p.QuadTo(3, 3, 6, 0); }, "M 2 2;C 2 2 4 2 6 0;"},
        {"quad from the current point", [](TpdfPath& p) { p.MoveTo(0, 0); p.QuadTo(3, 3, 6, 0); }, "M 0 0;C 2 2 4 2 6 0;"},
        {"close on empty path", [](TpdfPath& p) { p.Close(); }, ""},
        {"close twice", [](TpdfPath& p) { p.MoveTo(1, 1); p.LineTo(2, 2); p.Close(); p.Close(); }, "M 1 1;L 2 2;Z;Z;"},
        {"rect", [](TpdfPath& p) { p.Rect(1, 2, 3, 4); }, "M 1 2;L 4 2;L 4 6;L 1 6;Z;"},
        {"append replays a line onto an empty path as a move",
         [](TpdfPath& p) {
             TpdfPath other;
             other.MoveTo(0, 0);
             other.LineTo(7, 8);
             other.CurveTo(1, 1, 2, 2, 3, 3);
             other.Close();
             TpdfPath lineOnly;
             // Filled in by hand, since LineTo on an empty path would store a move. The counts
             // must be set along with the buffers.
             lineOnly.Verbs = {pvLine};
             lineOnly.Points = {{9, 9}};
             lineOnly.VerbCount = 1;
             lineOnly.PointCount = 1;
             p.Append(lineOnly);
             p.Append(other);
         },
         "M 9 9;M 0 0;L 7 8;C 1 1 2 2 3 3;Z;"},
    };
    for (const auto& c : cases) {
        TpdfPath p;
        c.Build(p);
        EXPECT_EQ(PathText(p), c.Expected) << c.Name;
        EXPECT_EQ(p.IsEmpty(), std::string(c.Expected).empty()) << c.Name;
    }
}

TEST(PdfPath, CurrentPoint)
{
    TpdfPath p;
    EXPECT_EQ(p.CurrentPoint().X, 0);
    p.MoveTo(1, 1);
    p.LineTo(4, 1);
    EXPECT_EQ(p.CurrentPoint().X, 4);
    p.Close();
    // Closing returns the current point to the start of the subpath, here (1, 1).
    EXPECT_EQ(p.CurrentPoint().X, 1);
    EXPECT_EQ(p.CurrentPoint().Y, 1);
    // The start of the last subpath, past a curve of the same subpath.
    p.MoveTo(10, 20);
    p.CurveTo(11, 21, 12, 22, 13, 23);
    p.LineTo(14, 24);
    p.Close();
    p.Close();
    // Two closes, a line of one point and a curve of three lie between the end and the move, so
    // miscounting any verb's points would miss (10, 20).
    EXPECT_EQ(p.CurrentPoint().X, 10);
    EXPECT_EQ(p.CurrentPoint().Y, 20);
}

TEST(PdfPath, BoundsCoverControlPoints)
{
    TpdfPath p;
    TpdfRect empty = p.Bounds();
    EXPECT_EQ(empty.Left, 0);
    EXPECT_EQ(empty.Top, 0);
    p.MoveTo(0, 0);
    p.CurveTo(10, 20, 30, -5, 40, 0);
    const TpdfRect r = p.Bounds();
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Bottom, -5);
    EXPECT_EQ(r.Right, 40);
    // The box covers the control points, not the tight outline: the curve itself stays below 9 in
    // height, yet Top is 20.
    EXPECT_EQ(r.Top, 20);
}

TEST(PdfPath, GrowthAndClear)
{
    TpdfPath p;
    p.MoveTo(0, 0);
    EXPECT_EQ(p.Verbs.size(), 16u);
    EXPECT_EQ(p.Points.size(), 32u);
    // A close adds a verb but no point, so one move and 15 closes fill the 16 verbs exactly.
    for (int i = 1; i < 16; ++i)
        p.Close();
    EXPECT_EQ(p.Verbs.size(), 16u);
    p.Close(); // the 17th verb
    EXPECT_EQ(p.Verbs.size(), 32u);
    TpdfPath q;
    for (int i = 0; i < 32; ++i)
        q.LineTo(i, i);
    EXPECT_EQ(q.Points.size(), 32u);
    q.LineTo(99, 99); // the 33rd point
    EXPECT_EQ(q.Points.size(), 64u);
    q.Clear();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.PointCount, 0);
    // Clear resets the counts and keeps the buffers for reuse, so Points.size() says nothing about
    // the content.
    EXPECT_EQ(q.Points.size(), 64u);
}

TEST(PdfPath, TransformedAndCopies)
{
    TpdfPath p;
    p.MoveTo(1, 2);
    p.CurveTo(3, 4, 5, 6, 7, 8);
    p.Close();
    const TpdfPath t = p.Transformed(TpdfMatrix::Translate(10, 0));
    EXPECT_EQ(PathText(t), "M 11 2;C 13 4 15 6 17 8;Z;");
    // The transformed path is sized to its content, three verbs and four points, without the spare
    // room of the source.
    EXPECT_EQ(t.Verbs.size(), 3u);
    EXPECT_EQ(t.Points.size(), 4u);
    EXPECT_EQ(PathText(p), "M 1 2;C 3 4 5 6 7 8;Z;");
    TpdfPath copy = p;
    copy.LineTo(0, 0);
    // Writing through the copy's buffer shows that it has storage of its own. The line after the
    // close is stored without a new move.
    copy.Points[0].X = 100;
    EXPECT_EQ(PathText(p), "M 1 2;C 3 4 5 6 7 8;Z;");
    EXPECT_EQ(PathText(copy), "M 100 2;C 3 4 5 6 7 8;Z;L 0 0;");
}

}
