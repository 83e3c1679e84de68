/*
 * Pins the basic value types of the report model: lengths, paper sizes, enumerations, border
 * sides, colours, element names and timestamps. Lengths are integers of a thousandth of a
 * millimetre, and the paper sizes are given in them. The parse functions share a pattern: they
 * return whether the text was understood and write the output either way, a fallback on failure.
 * Many cases therefore start the output at a different value, so that a function that forgot to
 * write it would be noticed.
 */
#include "velReport/Objects/Types.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace velReport;

TEST(ReportTypes, MillimetresToLengthRoundToNearestWithTiesToEven)
{
    struct Case {
        double Mm;
        TvrLength Expected;
    };
    // Ties go to the even neighbour: 0.0015 mm is 1.5 units and gives 2, 0.0025 mm is 2.5 and also
    // gives 2, 0.0035 mm is 3.5 and gives 4. Rounding away from zero would turn the second into 3.
    const Case cases[] = {{0.2, 200}, {0.0015, 2}, {0.0025, 2}, {0.0035, 4}, {-0.0025, -2}, {210, 210000}, {25.4, 25400}};
    for (const Case& c : cases)
        EXPECT_EQ(VrMmToLength(c.Mm), c.Expected) << c.Mm;
    EXPECT_DOUBLE_EQ(VrLengthToMm(15500), 15.5);
    // 25400 units are one inch, which is 72 points.
    EXPECT_DOUBLE_EQ(VrLengthToPoints(25400), 72.0);
    EXPECT_DOUBLE_EQ(VrLengthToPoints(210000), 72.0 * 210000 / 25400);
}

TEST(ReportTypes, PaperSizesMatchWithinHalfAMillimetreUprightOrTurned)
{
    struct Case {
        TvrLength Width, Height;
        const char* Key;
        bool Landscape;
    };
    // The tolerance is 500 units on each side and includes the limit, so 210500 is still A4 and
    // 210501 is not. Orientation is reported for custom sizes too, and means wider than tall. In
    // the last case a plain width minus height would overflow 64 bits.
    const Case cases[] = {
        {210000, 297000, "a4", false},
        {297000, 210000, "a4", true},
        {210500, 297500, "a4", false},   // 0.5 mm wider and taller still matches
        {210501, 297000, "custom", false},
        {215900, 279400, "letter", false},
        {279400, 215900, "letter", true},
        {100000, 100000, "custom", false},  // square: not landscape
        {INT64_MAX, INT64_MIN, "custom", true},  // far outside every entry, no overflow
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the function must set it even when no
        // paper matches.
        bool landscape = !c.Landscape;
        EXPECT_EQ(VrMatchPaperSize(c.Width, c.Height, landscape), c.Key) << c.Width << "x" << c.Height;
        EXPECT_EQ(landscape, c.Landscape) << c.Width << "x" << c.Height;
    }
    // Stops the test before index 22 is read if the table is shorter. The order matters too, as
    // the fixed positions below show.
    ASSERT_EQ(VrPaperSizeCount(), 23);
    EXPECT_EQ(VrPaperSizeAt(0).Key, "a4");
    EXPECT_EQ(VrPaperSizeAt(22).Key, "label62x100");
    EXPECT_EQ(VrPaperSizeAt(20).Width, 104775);
    TvrPaperSize paper;
    ASSERT_TRUE(VrTryFindPaperSize("A4", paper));
    EXPECT_EQ(paper.Height, 297000);
    // "custom" has a caption but no table entry. The failed search also clears the A4 data left in
    // paper.
    EXPECT_FALSE(VrTryFindPaperSize("custom", paper));
    EXPECT_TRUE(paper.Key.empty());
    EXPECT_EQ(VrPaperCaption("custom"), "Benutzerdefiniert");
    EXPECT_EQ(VrPaperCaption("LETTER"), "Letter (8,5 × 11 in)");
}

TEST(ReportTypes, EnumerationFamiliesHaveKeysCaptionsAndDefaults)
{
    // Every value's key parses back to it (also in capitals); the captions stand as given.
    const char* bandKeys[] = {"reportTitle", "pageHeader", "groupHeader", "masterData", "detailHeader",
                              "detailData", "detailFooter", "groupFooter", "pageFooter", "reportSummary"};
    const char* bandCaptions[] = {"Reportkopf", "Seitenkopf", "Gruppenkopf", "Daten", "Detailkopf",
                                  "Detaildaten", "Detailfuß", "Gruppenfuß", "Seitenfuß", "Reportfuß"};
    // The numeric value of a band kind is its position in both lists, so reordering the
    // enumeration breaks this loop.
    for (int i = 0; i < 10; ++i) {
        TvrBandKind kind = bkReportTitle;
        EXPECT_EQ(VrBandKindKey(static_cast<TvrBandKind>(i)), bandKeys[i]);
        EXPECT_EQ(VrBandKindCaption(static_cast<TvrBandKind>(i)), bandCaptions[i]);
        std::string upper = bandKeys[i];
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(VrTryParseBandKind(upper, kind));
        EXPECT_EQ(kind, i);
    }
    TvrBandKind kind = bkReportTitle;
    EXPECT_FALSE(VrTryParseBandKind("", kind));
    // Failure writes the fallback, master data, over the earlier report title.
    EXPECT_EQ(kind, bkMasterData);
    EXPECT_FALSE(VrTryParseBandKind(" masterData", kind));  // no trimming

    TvrHAlign h = haLeft;
    EXPECT_TRUE(VrTryParseHAlign("JUSTIFY", h));
    EXPECT_EQ(h, haJustify);
    // h holds haJustify at this point, so haLeft afterwards is the fallback and not an untouched
    // variable.
    EXPECT_FALSE(VrTryParseHAlign("middle", h));
    EXPECT_EQ(h, haLeft);
    EXPECT_EQ(VrHAlignCaption(haCenter), "Zentriert");
    EXPECT_EQ(VrHAlignCaption(haJustify), "Blocksatz");

    TvrVAlign v = vaTop;
    // The vertical fallback is the centre, not the first value.
    EXPECT_FALSE(VrTryParseVAlign("somewhere", v));
    EXPECT_EQ(v, vaCenter);
    EXPECT_EQ(VrVAlignKey(vaBottom), "bottom");
    EXPECT_EQ(VrVAlignCaption(vaCenter), "Mitte");

    TvrOrientation o = orLandscape;
    EXPECT_FALSE(VrTryParseOrientation("quer", o));
    EXPECT_EQ(o, orPortrait);
    EXPECT_TRUE(VrTryParseOrientation("Landscape", o));
    EXPECT_EQ(o, orLandscape);
    EXPECT_EQ(VrOrientationCaption(orLandscape), "Querformat");

    TvrLineStyle ls = lsDot;
    // Parsing ignores case, but the key is written back in its mixed-case form "dashDot".
    EXPECT_TRUE(VrTryParseLineStyle("dashdot", ls));
    EXPECT_EQ(ls, lsDashDot);
    EXPECT_EQ(VrLineStyleKey(lsDashDot), "dashDot");
    EXPECT_EQ(VrLineStyleCaption(lsDashDot), "Strich-Punkt");
    EXPECT_FALSE(VrTryParseLineStyle("wavy", ls));
    EXPECT_EQ(ls, lsSolid);

    TvrImageMode im = imStretch;
    // Empty text is no valid key here; the fallback is to fit the image.
    EXPECT_FALSE(VrTryParseImageMode("", im));
    EXPECT_EQ(im, imFit);
    EXPECT_EQ(VrImageModeCaption(imFit), "Einpassen (Seitenverhältnis)");
    EXPECT_EQ(VrImageModeCaption(imCenter), "Mittig, Originalgröße");

    EXPECT_EQ(VrBorderSideCaption(bsRight), "Rechts");
    EXPECT_EQ(VrTextDirectionKey(tdRightToLeft), "rtl");
    EXPECT_EQ(VrTextDirectionCaption(tdLeftToRight), "Links nach rechts");
}

TEST(ReportTypes, BorderSideSets)
{
    // The output order is fixed as left, top, right, bottom, whatever order the bits were combined
    // in.
    EXPECT_EQ(VrBorderSidesToText(VrBorderSideBit(bsRight) | VrBorderSideBit(bsLeft)), "left,right");
    EXPECT_EQ(VrBorderSidesToText(0), "");
    EXPECT_EQ(VrBorderSidesToText(0x0F), "left,top,right,bottom");

    // All bits are set at the start, so leftovers would show in the result. Blanks, capitals and a
    // trailing comma are accepted.
    TvrBorderSides sides = 0xFF;
    EXPECT_TRUE(VrTryParseBorderSides(" Left , bottom ,", sides));
    EXPECT_EQ(sides, VrBorderSideBit(bsLeft) | VrBorderSideBit(bsBottom));
    EXPECT_TRUE(VrTryParseBorderSides("", sides));
    EXPECT_EQ(sides, 0);
    // Parsing stops at the first unknown word: "top" is kept, and "right" behind it is not read.
    EXPECT_FALSE(VrTryParseBorderSides("top,middle,right", sides));
    EXPECT_EQ(sides, VrBorderSideBit(bsTop));
}

TEST(ReportTypes, ColourText)
{
    // Eight upper-case hex digits with leading zeros, alpha first.
    EXPECT_EQ(VrColorToText(0xFF000000u), "#FF000000");
    EXPECT_EQ(VrColorToText(0x00ffab01u), "#00FFAB01");
    struct Case {
        const char* Text;
        bool Ok;
        TvrColor Color;
    };
    // Exactly "#" and eight hex digits in either case, without trimming. "80ff00001" has the right
    // length of nine but no "#". A failure gives opaque black, not the 0 that color starts with.
    const Case cases[] = {
        {"#80ff0000", true, 0x80FF0000u}, {"#00FFFFFF", true, 0x00FFFFFFu}, {"#80ff000", false, 0xFF000000u},
        {"80ff00001", false, 0xFF000000u}, {"#80ff00g0", false, 0xFF000000u}, {" #80ff0000", false, 0xFF000000u},
        {"#80ff0000 ", false, 0xFF000000u}};
    for (const Case& c : cases) {
        TvrColor color = 0;
        EXPECT_EQ(VrTryTextToColor(c.Text, color), c.Ok) << c.Text;
        EXPECT_EQ(color, c.Color) << c.Text;
    }
}

TEST(ReportTypes, ElementNameRule)
{
    struct Case {
        std::string Name;
        bool Valid;
    };
    // Names have 1 to 64 characters, start with a lower-case ASCII letter and go on with such
    // letters, digits or underscores. The literal with the umlaut is split before "e" because a
    // hex escape would otherwise take that letter as another digit.
    const Case cases[] = {
        {"text_1", true},         {"a", true},          {std::string(64, 'x'), true}, {"1text", false},
        {"Text1", false},         {"textA", false},     {"_text", false},             {"", false},
        {std::string(65, 'x'), false}, {"gr\xC3\xB6\xC3\x9F" "e", false}, {"a b", false},     {"a.b", false}};
    for (const Case& c : cases)
        EXPECT_EQ(VrIsValidElementName(c.Name), c.Valid) << c.Name;
}

TEST(ReportTypes, UtcTimestamps)
{
    std::string now = VrNowUtcText();
    // Date, "T", time, point, three digits and "Z" make 24 characters. Asserted first because the
    // next checks index into the text.
    ASSERT_EQ(now.size(), 24u) << now;
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], '.');
    EXPECT_EQ(now.back(), 'Z');
    EXPECT_TRUE(VrIsUtcTimestamp(now));
    // The stamp is the current instant in UTC whatever the local zone: within a minute of
    // time(), read back through our own parser.
    int64_t ms = 0;
    bool hasTime = false, hasZone = false;
    ASSERT_TRUE(VrTryParseIso8601(now, ms, hasTime, hasZone));
    // The parser gives milliseconds since 1970, time() gives seconds.
    EXPECT_LT(std::llabs(ms / 1000 - static_cast<int64_t>(std::time(nullptr))), 60);

    struct Case {
        const char* Text;
        bool Utc;
    };
    // Seconds and fraction may be missing, but the text must end in "Z"; an offset such as +02:00
    // is refused. A final "Z" is not enough either: the date has to exist, and 30 February does
    // not even in the leap year 2024.
    const Case cases[] = {{"2024-05-01T08:15:30.250Z", true}, {"2024-05-01T08:15:30Z", true},
                          {"2024-05-01T08:15Z", true},        {"2024-05-01T08:15:30.250", false},
                          {"2024-05-01T08:15:30+02:00", false}, {"2024-13-01T08:15:30Z", false},
                          {"2024-02-30T08:15:30Z", false},    {"gestern Z", false},
                          {"Z", false},                       {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(VrIsUtcTimestamp(c.Text), c.Utc) << c.Text;

    ASSERT_TRUE(VrTryParseIso8601("2024-12-31T23:30:00-01:00", ms, hasTime, hasZone));
    EXPECT_TRUE(hasZone);
    // An offset of -01:00 lies behind UTC, so an hour is added: 23:30 becomes 00:30 on 1 January
    // 2025, 1800 seconds after that day's midnight at 1735689600.
    EXPECT_EQ(ms, (1735689600LL + 1800) * 1000);  // 2025-01-01T00:30:00Z
}
