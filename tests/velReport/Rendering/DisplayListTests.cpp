// The display list: pages of items and the diagnostic dump the other tests compare.

#include "velReport/Rendering/DisplayList.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>

using namespace velReport;

namespace {

// Gives the text tests a shared base item with the font, box and source filled in and the style
// flags left at their defaults. Callers take a copy and change single fields, so a difference in
// the dump comes from the field they changed.
TvrDrawItem DisplayListTextItem()
{
    TvrDrawItem item;
    item.Kind = vdkText;
    item.Source = "Title1";
    item.Left = 1000;
    item.Top = 2000;
    item.Width = 30000;
    item.Height = 5000;
    item.Text = "Hallo";
    item.FontFamily = "Roboto";
    item.FontSize = 10.5;
    return item;
}

} // namespace

// A report without pages has no header line of its own: its name "Leer" doesn't show up in the
// dump.
TEST(DisplayList, EmptyReportDumpsNothingAndRefusesPageZero)
{
    TvrRenderedReport report("Leer");
    EXPECT_EQ(report.Dump(), "");
    EXPECT_EQ(report.Count(), 0);
    EXPECT_THROW(report.GetPage(0), std::out_of_range);
}

TEST(DisplayList, AddPageNumbersOnAndLinesEndInCrLf)
{
    TvrRenderedReport report("R");
    report.AddPage(100, 200);
    report.AddPage(100, 200);
    // Page numbers start at 1 while GetPage takes an index from 0: the page numbered 3 is
    // GetPage(2), and GetPage(3) is already past the end. The reference is used until the end of
    // the test and must be the page the report itself holds, which the address comparison checks.
    TvrRenderedPage& third = report.AddPage(300, 400);
    EXPECT_EQ(third.Number, 3);
    // A default item is a rectangle without a source, so its line has two spaces where the name
    // would stand between them.
    third.Add(TvrDrawItem {});
    EXPECT_EQ(third.Dump(), "page 3 300 x 400\r\n  rect  0,0 0x0\r\n");
    EXPECT_EQ(report.Dump(), "page 1 100 x 200\r\npage 2 100 x 200\r\n" + third.Dump());
    EXPECT_THROW(report.GetPage(3), std::out_of_range);
    EXPECT_EQ(&report.GetPage(2), &third);
}

TEST(DisplayList, ItemTails)
{
    struct TCase {
        const char* Name;
        TvrDrawItem Item;
        const char* Line;
    };
    TvrDrawItem plain = DisplayListTextItem();
    TvrDrawItem styled = DisplayListTextItem();
    // Setting the three flags together pins their order in the line: bold, italic, underline, then
    // the alignment.
    styled.Bold = styled.Italic = styled.Underline = true;
    styled.Align = haRight;
    TvrDrawItem boldUnderline = DisplayListTextItem();
    boldUnderline.Bold = boldUnderline.Underline = true;
    TvrDrawItem dashed;
    dashed.Kind = vdkLine;
    dashed.Source = "L";
    dashed.Width = 5000;
    dashed.LineStyle = lsDash;
    TvrDrawItem solidRect;
    solidRect.Source = "R";
    // The stroke width is set but expected to stay out of the line. A solid line style isn't
    // written either, so the line ends after the box.
    solidRect.StrokeWidth = 300;
    TvrDrawItem image;
    image.Kind = vdkImage;
    image.Source = "I";
    image.ImageMode = imCenter;
    TvrDrawItem polygon;
    polygon.Kind = vdkPolygon;
    polygon.Source = "P";
    polygon.Points = {TvrLengthPoint::Create(0, 0), TvrLengthPoint::Create(10, 0), TvrLengthPoint::Create(0, 10)};
    polygon.Closed = true;
    TvrDrawItem ellipse;
    ellipse.Kind = vdkEllipse;
    ellipse.Source = "E";
    ellipse.LineStyle = lsDashDot;
    // What follows the box depends on the kind: quoted text, font and alignment for texts, byte
    // count and mode for images, point count for polygons, and the dash style for lines and shapes
    // when it isn't solid.
    const TCase cases[] = {
        {"plain", plain, "  text Title1 1000,2000 30000x5000 \"Hallo\" Roboto 10.5 left"},
        {"styled", styled, "  text Title1 1000,2000 30000x5000 \"Hallo\" Roboto 10.5 bold italic underline right"},
        {"bold underline", boldUnderline, "  text Title1 1000,2000 30000x5000 \"Hallo\" Roboto 10.5 bold underline left"},
        {"dashed line", dashed, "  line L 0,0 5000x0 dash"},
        {"solid rect", solidRect, "  rect R 0,0 0x0"},
        {"image", image, "  image I 0,0 0x0 0 bytes center"},
        {"polygon", polygon, "  polygon P 0,0 0x0 3 points closed"},
        {"ellipse", ellipse, "  ellipse E 0,0 0x0 dashDot"},
    };
    for (const TCase& c : cases) {
        // A new page per case keeps the dump down to one header and one item line, so the whole
        // string can be compared.
        TvrRenderedPage page(1, 2, 1);
        page.Add(c.Item);
        EXPECT_EQ(page.Dump(), std::string("page 1 1 x 2\r\n") + c.Line + "\r\n") << c.Name;
    }
}

namespace {

// Replaces only the decimal separator, so a stream that picks up the global locale would write
// 12,2 instead of 12.2.
struct TDisplayListCommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

} // namespace

TEST(DisplayList, FontSizeUsesAPointUnderAGermanLocale)
{
    // The C locale where one is installed, the C++ global locale always.
    const bool cLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // The locale object takes ownership of the facet made with new and deletes it with its last
    // reference. The earlier global locale is kept because it has to be put back before other
    // tests run.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new TDisplayListCommaPunct));
    TvrRenderedPage page(1, 1, 1);
    TvrDrawItem item = DisplayListTextItem();
    // 12.25 is exact in binary, so cutting it to one decimal is a true tie; it goes to the even
    // digit and gives 12.2, not 12.3.
    item.FontSize = 12.25;
    page.Add(item);
    const std::string dump = page.Dump();
    std::locale::global(previous);
    if (cLocale)
        std::setlocale(LC_ALL, "C");
    EXPECT_NE(dump.find(" Roboto 12.2 left"), std::string::npos) << dump;
}

// The first spelling is the one that stays, and the remaining warnings keep the order in which
// they were added.
TEST(DisplayList, WarningsAreListedOnceIgnoringCase)
{
    TvrRenderedReport report("R");
    report.AddWarning("Datenquelle \"Kunden\": fehlt");
    report.AddWarning("DATENQUELLE \"kunden\": FEHLT");
    report.AddWarning("anders");
    EXPECT_EQ(report.Warnings, (std::vector<std::string> {"Datenquelle \"Kunden\": fehlt", "anders"}));
}
