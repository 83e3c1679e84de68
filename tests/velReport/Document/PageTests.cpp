// Pages: paper, size, orientation and margins kept consistent, the watermark settings and
// the bands in kind order.

#include "velReport/Document/Report.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velReport;

namespace {

// Drives a page named "seite" through its setters and through the property protocol, checking that
// paper, size, orientation and margins always agree. A size change updates paper and orientation,
// a paper or orientation change updates the size, and each is refused if the margins would leave
// too small a print area. Watermark values and the ordered list of bands are tested on the same
// fixture. The page belongs to the report, so names of bands and objects are looked up there after
// a removal.
class ReportPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts contain numbers such as "10,0 mm", whose decimal comma comes from
        // these settings.
        VrSetNumberSettings(VrGermanNumberSettings());
        Page = Report.AddPage("seite");
    }

    TvrReport Report;
    TvrPage* Page = nullptr;
};

// Returns the message of an EvrError so that whole texts can be compared; "(no error)" stands for
// a call that went through.
std::string PageError(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& error) {
        return error.what();
    }
    return "(no error)";
}

// Returns the text shown to the user and not the stored value: an angle of 90 displays as "90 °".
// "(no row)" tells a missing row from one with an empty display.
std::string PageRowDisplay(const TvrElement& AElement, const std::string& AKey)
{
    TvrPropertyList rows;
    AElement.GetProperties(rows);
    for (const TvrProperty& row : rows)
        if (row.Key == AKey)
            return row.Display;
    return "(no row)";
}

}

TEST_F(ReportPage, NewPageIsA4PortraitWithFifteenMillimetreMargins)
{
    EXPECT_EQ(Page->Width(), 210000);
    EXPECT_EQ(Page->Height(), 297000);
    EXPECT_EQ(Page->Paper(), "a4");
    EXPECT_EQ(Page->Orientation(), orPortrait);
    EXPECT_EQ(Page->MarginLeft + Page->MarginTop + Page->MarginRight + Page->MarginBottom, 60000);
    // The margins go off both sides: 210 - 15 - 15 = 180 and 297 - 15 - 15 = 267.
    EXPECT_EQ(Page->GetPropertyValue("contentSize"), "180 × 267 mm");
    EXPECT_EQ(Page->DisplayText(), "Seite (seite, A4 Hochformat)");
    EXPECT_FALSE(Page->HasWatermark());
    Page->Subreport = true;
    EXPECT_EQ(Page->DisplayText(), "Unterbericht (seite)");
}

TEST_F(ReportPage, PaperSizeAndOrientationStayConsistent)
{
    // One action and the state it must lead to. Each case runs on a new page, so it starts from A4
    // portrait and not from the result of the case before.
    struct Case {
        const char* Name;
        std::function<void(TvrPage&)> Action;
        TvrLength Width, Height;
        const char* Paper;
        TvrOrientation Orientation;
    };
    // Orientation follows the size: wider than high is landscape, and a square set by SetSize
    // counts as portrait. A size that matches a paper in either direction takes its name, so
    // 297000 by 210000 is still "a4", while a width of 400000 matches none and becomes "custom".
    const Case cases[] = {
        {"A5 landscape", [](TvrPage& P) { P.SetPaperSize("A5", orLandscape); }, 210000, 148000, "a5", orLandscape},
        {"A4 turned by size", [](TvrPage& P) { P.SetSize(297000, 210000); }, 297000, 210000, "a4", orLandscape},
        {"square", [](TvrPage& P) { P.SetSize(200000, 200000); }, 200000, 200000, "custom", orPortrait},
        {"turn", [](TvrPage& P) { P.SetOrientation(orLandscape); }, 297000, 210000, "a4", orLandscape},
        {"custom turned",
         [](TvrPage& P) {
             // This size alone makes the page landscape. Asking for portrait afterwards swaps the
             // sides to 100000 by 200000.
             P.SetSize(200000, 100000);
             P.SetOrientation(orPortrait);
         },
         100000, 200000, "custom", orPortrait},
        {"custom keeps a matching size custom",
         [](TvrPage& P) {
             // A paper set to "custom" explicitly stays so when the page is turned, although
             // 297000 by 210000 would match A4.
             P.SetPaper("custom");
             P.SetOrientation(orLandscape);
         },
         297000, 210000, "custom", orLandscape},
        {"paper custom keeps the size", [](TvrPage& P) { P.SetProperty("paper", "custom"); }, 210000, 297000, "custom",
         orPortrait},
        {"letter", [](TvrPage& P) { P.SetProperty("paper", "letter"); }, 215900, 279400, "letter", orPortrait},
        {"width alone", [](TvrPage& P) { P.SetProperty("width", "400000"); }, 400000, 297000, "custom", orLandscape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TvrPage* page = Report.AddPage();
        c.Action(*page);
        EXPECT_EQ(page->Width(), c.Width);
        EXPECT_EQ(page->Height(), c.Height);
        EXPECT_EQ(page->Paper(), c.Paper);
        EXPECT_EQ(page->Orientation(), c.Orientation);
    }
    // The page of the fixture was not touched by the loop and still shows its paper name. Without
    // a known paper, the display text gives the measures instead.
    EXPECT_EQ(Page->DisplayText(), "Seite (seite, A4 Hochformat)");
    Page->SetSize(200000, 100000);
    EXPECT_EQ(Page->DisplayText(), "Seite (seite, 200 × 100 mm Querformat)");
}

TEST_F(ReportPage, RefusedSizesPapersAndMarginsChangeNothing)
{
    EXPECT_EQ(PageError([&] { Page->SetProperty("paper", "a10"); }), "Unbekanntes Papierformat \"a10\".");
    // The limits are inclusive and tested one step outside: 9999 against 10000, and 5000001
    // against 5000000.
    EXPECT_EQ(PageError([&] { Page->SetSize(9999, 297000); }), "Seitengröße: erlaubt sind 10,0 mm bis 5000,0 mm.");
    EXPECT_EQ(PageError([&] { Page->SetSize(210000, 5000001); }), "Seitengröße: erlaubt sind 10,0 mm bis 5000,0 mm.");
    EXPECT_EQ(PageError([&] { Page->SetProperty("orientation", "quer"); }), "Ausrichtung: unbekannter Wert \"quer\".");

    // Exactly at the limit: 210000 - 100000 - 100000 leaves 10000, the smallest width allowed. One
    // thousandth more on the left, as tried next, leaves 9999 and is refused.
    EXPECT_EQ(PageError([&] { Page->SetMargins(100000, 15000, 100000, 15000); }), "(no error)");
    EXPECT_EQ(Page->ContentWidth(), 10000);
    EXPECT_EQ(PageError([&] { Page->SetProperty("marginLeft", "100001"); }),
              "Ränder zu groß: der Druckbereich muss mindestens 10 mm breit und hoch bleiben.");
    EXPECT_EQ(PageError([&] { Page->SetProperty("marginTop", "-1"); }), "Ränder dürfen nicht negativ sein.");
    EXPECT_EQ(Page->MarginLeft, 100000);
    EXPECT_EQ(Page->MarginTop, 15000);
    // Sums beyond the 64-bit range are refused, not wrapped.
    EXPECT_NE(PageError([&] { Page->SetMargins(INT64_MAX, 0, INT64_MAX, 0); }), "(no error)");

    // The margins leave no room for A5: paper, size and orientation stay.
    EXPECT_EQ(PageError([&] { Page->SetPaperSize("a5", orPortrait); }),
              "Seitengröße zu klein für die eingestellten Ränder.");
    EXPECT_EQ(Page->Paper(), "a4");
    EXPECT_EQ(Page->Width(), 210000);
    // Turning is checked against the margins as well. Landscape leaves 97 by 180 mm and portrait
    // 10 by 267 mm, so both pass.
    EXPECT_EQ(PageError([&] { Page->SetOrientation(orLandscape); }), "(no error)");
    EXPECT_EQ(PageError([&] { Page->SetOrientation(orPortrait); }), "(no error)");
}

TEST_F(ReportPage, WatermarkValuesAreCheckedOneByOne)
{
    EXPECT_EQ(PageError([&] { Page->SetProperty("watermarkFontSize", "500"); }),
              "Wasserzeichen, Schriftgröße: erlaubt sind 4 bis 400 pt.");
    // The font size is limited and reported at once: 500 raises the error, yet 400 is stored, and
    // 1 likewise becomes 4. The opacity further down behaves differently: 101 raises the error and
    // the old 25 stays.
    EXPECT_EQ(Page->WatermarkFontSize, 400);
    EXPECT_EQ(PageError([&] { Page->SetProperty("watermarkFontSize", "1"); }),
              "Wasserzeichen, Schriftgröße: erlaubt sind 4 bis 400 pt.");
    EXPECT_EQ(Page->WatermarkFontSize, 4);
    EXPECT_TRUE(Page->SetProperty("watermarkAngle", "90"));
    EXPECT_EQ(PageError([&] { Page->SetProperty("watermarkAngle", "90.5"); }),
              "Wasserzeichen, Winkel: erlaubt sind -90 bis 90 Grad.");
    EXPECT_EQ(Page->WatermarkAngle, 90);
    EXPECT_EQ(PageError([&] { Page->SetProperty("watermarkOpacity", "101"); }),
              "Wasserzeichen, Deckkraft: erlaubt sind 0 bis 100 %.");
    EXPECT_EQ(Page->WatermarkOpacity, 25);
    // A text of blanks counts as no watermark, even though the property accepts it.
    EXPECT_TRUE(Page->SetProperty("watermarkText", "  "));
    EXPECT_FALSE(Page->HasWatermark());
    EXPECT_TRUE(Page->SetProperty("watermarkText", "ENTWURF"));
    EXPECT_TRUE(Page->HasWatermark());
    EXPECT_EQ(PageRowDisplay(*Page, "watermarkAngle"), "90 °");
    EXPECT_EQ(PageRowDisplay(*Page, "watermarkImage"), "(keines)");
}

TEST_F(ReportPage, WatermarkImageTakesBase64OfAKnownFormat)
{
    // The length is passed explicitly because the data contains zero bytes. Built from the literal
    // alone, the string would end at the first of them, after 7 of its 14 characters.
    const std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
    EXPECT_TRUE(Page->SetProperty("watermarkImage", "R0lGODlhAQABAAAAADs="));
    EXPECT_EQ(Page->WatermarkImage, gif);
    // The size is shown in whole kilobytes, and 14 bytes already show as 1 KB and not as 0.
    EXPECT_EQ(PageRowDisplay(*Page, "watermarkImage"), "GIF, 1 KB");
    EXPECT_EQ(Page->GetPropertyValue("watermarkImage"), "R0lGODlhAQABAAAAADs=");
    // The complaint is about the image format and not about the Base64 text. The image set before
    // must survive the refusal.
    EXPECT_EQ(PageError([&] { Page->SetProperty("watermarkImage", "aGFsbG8="); }),
              "Wasserzeichen: unbekanntes Bildformat (PNG, JPEG, GIF, BMP, WebP, SVG).");
    EXPECT_EQ(Page->WatermarkImage, gif);
    // A blank value removes the image instead of being read as Base64.
    EXPECT_TRUE(Page->SetProperty("watermarkImage", " "));
    EXPECT_TRUE(Page->WatermarkImage.empty());
}

TEST_F(ReportPage, BandsStayInKindOrderAndMoveOnlyWithinTheirKind)
{
    // The footer is added first on purpose: the page sorts bands by kind, and only bands of the
    // same kind keep the order in which they were added.
    TvrBand* footer = Page->AddBand(bkPageFooter, 10000);
    TvrBand* header = Page->AddBand(bkPageHeader, 10000);
    TvrBand* first = Page->AddBand(bkMasterData, 1000);
    TvrBand* second = Page->AddBand(bkMasterData, 5000);
    // AddBand raises the requested 1000 to the minimum height of 2000 without an error.
    EXPECT_EQ(first->Height(), 2000);
    EXPECT_EQ(first->Page(), Page);
    ASSERT_EQ(Page->Count(), 4);
    EXPECT_EQ(Page->GetBand(0), header);
    EXPECT_EQ(Page->GetBand(1), first);
    EXPECT_EQ(Page->GetBand(2), second);
    EXPECT_EQ(Page->GetBand(3), footer);
    // The header is the only band of its kind, so it can't move down even though other bands
    // follow it.
    EXPECT_FALSE(Page->MoveBand(header, +1));
    EXPECT_FALSE(Page->MoveBand(header, -1));
    EXPECT_TRUE(Page->MoveBand(second, -1));
    EXPECT_EQ(Page->GetBand(1), second);
    // After the move second is at index 1. The band above it is the page header, another kind, so
    // a further step is refused.
    EXPECT_FALSE(Page->MoveBand(second, -1));
    EXPECT_THROW(Page->GetBand(4), Velmora::Core::EArgumentOutOfRangeException);
    EXPECT_EQ(Page->GetPropertyValue("bands"), "4");

    second->AddObject<TvrTextObject>("feld");
    Page->RemoveBand(second);
    EXPECT_EQ(Page->Count(), 3);
    // Removing a band also takes the names of its objects out of the report. The band itself was
    // called band_4 because the four unnamed bands share one counter over all kinds and it was the
    // last one added.
    EXPECT_EQ(Report.FindElement("feld"), nullptr);
    EXPECT_EQ(Report.FindElement("band_4"), nullptr);

    TvrPage loose;
    EXPECT_EQ(PageError([&] { loose.AddBand(bkMasterData, 5000); }), "Die Seite gehört zu keinem Report.");
}
