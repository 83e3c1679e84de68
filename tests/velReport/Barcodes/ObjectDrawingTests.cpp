// The drawing of shapes, check boxes, subreport placeholders and barcodes into display
// items: module sizes and centring, guard bars and grouped digits, error frames, the check
// marks and their pens, and the twelve shape outlines (points computed apart with python's
// math module, rounded half to even).

#include "velReport/Objects/DataObjects.h"
#include "velReport/Rendering/Barcode.h"
#include "velReport/Rendering/Objects.h"

#include <gtest/gtest.h>

using namespace velReport;

namespace {

// Matches are copied in drawing order, so front() and back() of the result are the first and last
// drawn item of that kind. Returning copies also lets callers pass the temporary vector from
// DrawnBarcode.
std::vector<TvrDrawItem> ItemsOfKind(const std::vector<TvrDrawItem>& AItems, TvrDrawKind AKind)
{
    std::vector<TvrDrawItem> found;
    for (const TvrDrawItem& item : AItems)
        if (item.Kind == AKind)
            found.push_back(item);
    return found;
}

// The object's own top is 0, but the drawing call gets 2000 as the top, so expected vertical
// positions start from 2000 and horizontal ones from the object's left of 10000. The name set here
// comes back as each bar's Source and as the prefix of warnings.
std::vector<TvrDrawItem> DrawnBarcode(TvrBarcodeObject& ABarcode, TvrLength AWidth, TvrLength AHeight, const std::string& AContent,
    std::vector<std::string>* AWarnings = nullptr)
{
    ABarcode.AssignName("Code1");
    ABarcode.SetBounds(10000, 0, AWidth, AHeight);
    std::vector<TvrDrawItem> items;
    VrDrawBarcode(ABarcode, 2000, AHeight, AContent, items, AWarnings);
    return items;
}

} // namespace

TEST(BarcodeDrawing, Ean13ModulesAndPlaceFollowTheQuietZone)
{
    for (bool quiet : {true, false}) {
        TvrBarcodeObject barcode;
        barcode.QuietZone = quiet;
        // Without the text line no height is taken from the bars, which is why each bar below must
        // have the full 20000.
        barcode.ShowText = false;
        const auto bars = ItemsOfKind(DrawnBarcode(barcode, 40000, 20000, "4006381333931"), vdkRect);
        ASSERT_FALSE(bars.empty());
        // Without the quiet zone the module is 40000 div 95 = 421, leaving 5 units, of which 2 go
        // to the left. With it, 347 is 40000 div 115, so 20 more modules are reserved, and (40000
        // - 32965) div 2 = 3517.
        const TvrLength m = quiet ? 347 : 421;
        // (40000 - 95 x m) div 2: where the first bar (module 1 is dark) starts.
        EXPECT_EQ(bars.front().Left - 10000, quiet ? 3517 : 2);
        EXPECT_EQ(bars.front().Width, m);
        // An EAN-13 symbol begins and ends with a dark guard module, so the distance from the
        // first bar's left edge to the last bar's right edge is the full 95 modules.
        EXPECT_EQ(bars.back().Left + bars.back().Width - bars.front().Left, 95 * m);
        for (const TvrDrawItem& bar : bars) {
            // Neighbouring dark modules may form one wider bar, so the width is tested as a
            // multiple of the module instead of being equal to it.
            EXPECT_EQ(bar.Width % m, 0);
            EXPECT_EQ(bar.Height, 20000);
            EXPECT_EQ(bar.Top, 2000);
            EXPECT_EQ(bar.Source, "Code1");
        }
    }
}

TEST(BarcodeDrawing, HumanTextGroupsAndGuardBars)
{
    struct Case {
        TvrBarcodeType Type;
        std::string Content;
        std::vector<std::string> Texts;
        std::vector<TvrHAlign> Aligns;
    };
    // The expected texts stand in drawing order: the digit groups first, then the single outer
    // digits. UPC-A aligns its first digit right and its last one left, so both lean towards the
    // bars. Code 39 is put in upper case and wrapped in asterisks, GS1-128 loses its spaces, and
    // ITF, which encodes digits in pairs, gets a leading zero: 123 becomes 0123.
    const std::vector<Case> cases = {
        {btEan13, "4006381333931", {"006381", "333931", "4"}, {haCenter, haCenter, haRight}},
        {btUpcA, "036000291452", {"36000", "29145", "0", "2"}, {haCenter, haCenter, haRight, haLeft}},
        {btEan8, "96385074", {"9638", "5074"}, {haCenter, haCenter}},
        {btCode39, "code39", {"*CODE39*"}, {haCenter}},
        {btCode128, "Abc", {"Abc"}, {haCenter}},
        {btGs1_128, "(01) 09501101530003 (10) ABC", {"(01)09501101530003(10)ABC"}, {haCenter}},
        {btItf, "123", {"0123"}, {haCenter}},
    };
    for (const Case& c : cases) {
        TvrBarcodeObject barcode;
        barcode.BarcodeType = c.Type;
        barcode.FontSize = 8;
        const auto items = DrawnBarcode(barcode, 60000, 20000, c.Content);
        const auto texts = ItemsOfKind(items, vdkText);
        ASSERT_EQ(texts.size(), c.Texts.size()) << c.Content;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].Text, c.Texts[i]) << c.Content;
            EXPECT_EQ(texts[i].Align, c.Aligns[i]) << c.Content;
            EXPECT_EQ(texts[i].Height, 3528) << c.Content;
            EXPECT_EQ(texts[i].Top, 2000 + 20000 - 3528) << c.Content;
            EXPECT_EQ(texts[i].VAlign, vaTop);
            EXPECT_FALSE(texts[i].WordWrap);
            EXPECT_EQ(texts[i].FontFamily, "Roboto");
        }
        const auto bars = ItemsOfKind(items, vdkRect);
        const bool guarded = c.Type == btEan13 || c.Type == btUpcA || c.Type == btEan8;
        // Starting shortest far above any real height also catches a barcode that drew no bars:
        // the value would stay at 1 << 30 and fail the comparison below.
        TvrLength shortest = 1 << 30, tallest = 0;
        for (const TvrDrawItem& bar : bars) {
            shortest = std::min(shortest, bar.Height);
            tallest = std::max(tallest, bar.Height);
        }
        EXPECT_EQ(shortest, 20000 - 3528) << c.Content;
        // Guard bars reach half a text height down into the text line: 16472 + 1764 = 18236 of the
        // 20000. For the other types all bars must be equally high.
        EXPECT_EQ(tallest - shortest, guarded ? 1764 : 0) << c.Content;
    }
    // The EAN-13 groups sit under modules 4 to 45 and 51 to 92.
    TvrBarcodeObject barcode;
    // No type is set here, and the content is still grouped as EAN-13, so the test relies on that
    // being the default type, and on the text being shown by default.
    barcode.QuietZone = false;
    const auto texts = ItemsOfKind(DrawnBarcode(barcode, 40000, 20000, "4006381333931"), vdkText);
    ASSERT_EQ(texts.size(), 3u);
    const TvrLength x0 = 10000 + 2;
    // Three guard modules come before the left group, which has 6 digits of 7 modules, thus 42.
    // The right group starts after 3 + 42 + 5 = 50 modules, the 5 being the centre guard.
    EXPECT_EQ(texts[0].Left, x0 + 3 * 421);
    EXPECT_EQ(texts[0].Width, 42 * 421);
    EXPECT_EQ(texts[1].Left, x0 + 50 * 421);
    // Nine modules left of the bars would be 10002 - 3789 = 6213, outside the object, so the
    // digit's box is held at the object's left edge of 10000. Its width stays 8 modules.
    EXPECT_EQ(texts[2].Left, std::max<TvrLength>(10000, x0 - 9 * 421));
    EXPECT_EQ(texts[2].Width, 8 * 421);
}

TEST(BarcodeDrawing, RefusalsDrawTheErrorFrameAndWarn)
{
    struct Case {
        TvrBarcodeType Type;
        TvrLength Width;
        std::string Content;
        std::string Message;
    };
    // Each row is refused for another reason. Eight letters in Code 128 need 123 modules, more
    // than the 100 units of width. For 400638133393 the weighted sum is 20 + 3 x 23 = 89, so the
    // check digit must be 1, not 2. The QR code has no content at all.
    const std::vector<Case> cases = {
        {btCode128, 100, "ABCDEFGH", "Strichcode zu schmal für den Inhalt."},
        {btEan13, 40000, "4006381333932", "EAN-13: Prüfziffer falsch (richtig wäre 1)."},
        {btQr, 40000, "", "QR-Code: keine Daten."},
    };
    for (const Case& c : cases) {
        TvrBarcodeObject barcode;
        barcode.BarcodeType = c.Type;
        barcode.FillColor = 0xFFEEEEEEu;
        std::vector<std::string> warnings;
        const auto items = DrawnBarcode(barcode, c.Width, 15000, c.Content, &warnings);
        // The order is also the painting order: background, dashed frame, message. The background
        // item is there because a fill colour was set; the QR test below, with the default fill,
        // gets none. ASSERT stops the test before the indexed access if an item is absent.
        ASSERT_EQ(items.size(), 3u) << c.Content;
        EXPECT_EQ(items[0].Kind, vdkRect);
        EXPECT_EQ(items[0].FillColor, 0xFFEEEEEEu);
        EXPECT_EQ(items[1].Kind, vdkRect);
        EXPECT_EQ(items[1].FillColor, 0u);
        EXPECT_EQ(items[1].StrokeColor, 0xFFD03030u);
        EXPECT_EQ(items[1].StrokeWidth, 300);
        EXPECT_EQ(items[1].LineStyle, lsDash);
        EXPECT_EQ(items[2].Kind, vdkText);
        EXPECT_EQ(items[2].Text, c.Message);
        EXPECT_EQ(items[2].Left, 10500);
        // The message keeps 500 units clear on both sides. For the 100 wide barcode that would
        // give -900, so the width must stop at zero.
        EXPECT_EQ(items[2].Width, std::max<TvrLength>(0, c.Width - 1000));
        EXPECT_EQ(items[2].FontSize, 6);
        EXPECT_TRUE(items[2].WordWrap);
        // Comparing the whole vector also proves that one refusal gives exactly one warning.
        EXPECT_EQ(warnings, std::vector<std::string>{"Code1: " + c.Message});
    }
}

TEST(BarcodeDrawing, QrIsASquareCentredInItsObject)
{
    TvrBarcodeObject barcode;
    barcode.BarcodeType = btQr;
    barcode.QuietZone = false;
    // The items are not filtered by kind, so the height check in the loop also shows that a QR
    // code gets no text line, although ShowText is left at its default.
    const auto bars = DrawnBarcode(barcode, 10000, 30000, "HELLO");
    ASSERT_FALSE(bars.empty());
    // Version 1: 21 modules of 10000 div 21 = 476 um, centred in the 30 mm height.
    TvrLength left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
    for (const TvrDrawItem& bar : bars) {
        // Dark modules are joined along a row at most, never across rows, so each rectangle is one
        // module high.
        EXPECT_EQ(bar.Height, 476);
        left = std::min(left, bar.Left);
        top = std::min(top, bar.Top);
        right = std::max(right, bar.Left + bar.Width);
        bottom = std::max(bottom, bar.Top + bar.Height);
    }
    // The finder patterns fill three corners of the matrix, so the box around the dark modules is
    // the whole 21 x 21 square, 9996 units wide. Centring then gives left 10000 + 2 and top 2000 +
    // 10002.
    EXPECT_EQ(right - left, 21 * 476);
    EXPECT_EQ(bottom - top, 21 * 476);
    EXPECT_EQ(left, 10000 + (10000 - 21 * 476) / 2);
    EXPECT_EQ(top, 2000 + (30000 - 21 * 476) / 2);
    // Too small for the matrix: nothing, and no warning.
    std::vector<std::string> warnings;
    TvrBarcodeObject tiny;
    tiny.BarcodeType = btQr;
    // Even without a quiet zone 21 modules do not fit into 20 units. Unlike the too narrow Code
    // 128 above, this case draws no error frame.
    EXPECT_TRUE(DrawnBarcode(tiny, 20, 20, "HELLO", &warnings).empty());
    EXPECT_TRUE(warnings.empty());
}

TEST(ObjectDrawing, OnlyTheDrawnKindsAnswer)
{
    TvrTextObject text;
    TvrLineObject line;
    TvrRectObject rect;
    TvrImageObject image;
    for (TvrObject* object : std::initializer_list<TvrObject*>{&text, &line, &rect, &image}) {
        std::vector<TvrDrawItem> items;
        // A false result goes with an untouched item list, so the caller can tell a kind that is
        // not drawn here from one that is.
        EXPECT_FALSE(VrRenderObject(*object, 0, 1000, nullptr, true, items, nullptr));
        EXPECT_TRUE(items.empty());
    }
}

TEST(ObjectDrawing, CheckBoxValuesAndPens)
{
    struct Case {
        std::string Value;
        bool Design;
        bool Checked;
    };
    // With no expander given, a bracketed value in design mode counts as checked. Plain words are
    // still judged there, so "nein" stays unchecked. Outside design mode, zero and empty text are
    // unchecked, while a number with a decimal comma such as 0,5 and other text such as x are
    // checked.
    const std::vector<Case> cases = {
        {"[Kunde.Aktiv]", true, true},
        {"nein", true, false},
        {"Ja", true, true},
        {"0,5", false, true},
        {"0", false, false},
        {"", false, false},
        {"x", false, true},
    };
    for (const Case& c : cases) {
        TvrCheckBoxObject box;
        box.Value = c.Value;
        box.SetBounds(0, 0, 4000, 4000);
        std::vector<TvrDrawItem> items;
        ASSERT_TRUE(VrRenderObject(box, 1000, 4000, nullptr, c.Design, items, nullptr));
        // The frame is drawn in both states; the default mark adds exactly one item.
        ASSERT_EQ(items.size(), c.Checked ? 2u : 1u) << c.Value;
        EXPECT_EQ(items[0].Kind, vdkRect);
        if (c.Checked) {
            EXPECT_EQ(items[1].StrokeWidth, 480) << c.Value;
        }
    }
    // The expander fills the value in outside design mode.
    TvrCheckBoxObject bound;
    bound.Value = "[Aktiv]";
    std::vector<TvrDrawItem> items;
    VrRenderObject(bound, 0, 4000, [](const std::string&) { return std::string("wahr"); }, false, items, nullptr);
    EXPECT_EQ(items.size(), 2u);

    struct Mark {
        TvrCheckStyle Style;
        TvrLength Side;
        std::vector<TvrDrawKind> Kinds;
        TvrLength Pen;
    };
    // The pens follow 12 percent of the side: 4000 gives 480 and 5000 gives 600. For 1000 that
    // would be 120, but the pen does not go below 200. The filled mark has no pen.
    for (const Mark& m : std::vector<Mark>{{cksCheck, 4000, {vdkRect, vdkPolygon}, 480}, {cksCheck, 1000, {vdkRect, vdkPolygon}, 200},
             {cksCross, 5000, {vdkRect, vdkLine, vdkLine}, 600}, {cksFilled, 5000, {vdkRect, vdkRect}, 0}}) {
        TvrCheckBoxObject box;
        box.CheckStyle = m.Style;
        box.MarkColor = 0xFF112233u;
        box.SetBounds(2000, 0, m.Side, m.Side);
        std::vector<TvrDrawItem> drawn;
        // The checked state is passed in directly here, so the Value text plays no part and only
        // the mark's geometry is tested.
        VrDrawCheckBox(box, 3000, m.Side, true, drawn);
        ASSERT_EQ(drawn.size(), m.Kinds.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(drawn[i].Kind, m.Kinds[i]);
        const TvrDrawItem& mark = drawn[1];
        if (m.Style == cksCheck) {
            // The check mark is an open line through three points, stored as a polygon item that
            // is neither closed nor filled.
            EXPECT_FALSE(mark.Closed);
            EXPECT_EQ(mark.Points.size(), 3u);
            EXPECT_EQ(mark.StrokeWidth, m.Pen);
            EXPECT_EQ(mark.FillColor, 0u);
        } else if (m.Style == cksCross) {
            EXPECT_EQ(mark.Left, 2000 + 1100);
            EXPECT_EQ(mark.Width, 2800);
            // The second stroke starts at the right end, 1100 + 2800 = 3900, and runs back to the
            // left. A line item gives its direction by the sign of its width, so the negative
            // value must be kept.
            EXPECT_EQ(drawn[2].Left, 2000 + 3900);
            EXPECT_EQ(drawn[2].Width, -2800);
            EXPECT_EQ(drawn[2].Height, 2800);
            EXPECT_EQ(mark.StrokeWidth, m.Pen);
        } else {
            EXPECT_EQ(mark.FillColor, 0xFF112233u);
            EXPECT_EQ(mark.StrokeWidth, 0);
            EXPECT_EQ(mark.Top, 3000 + 1100);
        }
    }
}

TEST(ObjectDrawing, ShapeOutlines)
{
    // Points are relative to the object's corner, not to the page, although the shape lies at
    // 1000, 500. Round outlines are stretched to the box: the pentagon's second point is 5000 +
    // 5000 x sin 72° = 9755 and 4000 - 4000 x cos 72° = 2764. Arrow heads take 40 percent of the
    // length, and shafts run from 30 to 70 percent across.
    const std::vector<std::pair<std::string, std::string>> golden = {
        {"triangle", "5000,0 10000,8000 0,8000"},
        {"rightTriangle", "0,0 10000,8000 0,8000"},
        {"diamond", "5000,0 10000,4000 5000,8000 0,4000"},
        {"pentagon", "5000,0 9755,2764 7939,7236 2061,7236 245,2764"},
        {"hexagon", "5000,0 9330,2000 9330,6000 5000,8000 670,6000 670,2000"},
        {"octagon", "6913,304 9619,2469 9619,5531 6913,7696 3087,7696 381,5531 381,2469 3087,304"},
        {"star", "5000,0 6123,2764 9755,2764 6817,4472 7939,7236 5000,5528 2061,7236 3183,4472 245,2764 3877,2764"},
        {"arrowRight", "0,2400 6000,2400 6000,0 10000,4000 6000,8000 6000,5600 0,5600"},
        {"arrowLeft", "10000,2400 4000,2400 4000,0 0,4000 4000,8000 4000,5600 10000,5600"},
        {"arrowUp", "3000,8000 3000,3200 0,3200 5000,0 10000,3200 7000,3200 7000,8000"},
        {"arrowDown", "3000,0 3000,4800 0,4800 5000,8000 10000,4800 7000,4800 7000,0"},
    };
    for (const auto& [key, points] : golden) {
        TvrShapeObject shape;
        // The index of a key in the table is cast straight to the enum, so both must keep the same
        // order. A swapped entry would show up here as a wrong outline.
        shape.Kind = static_cast<TvrShapeKind>(VrOptionIndex(VrShapeKindTable(), key, "Form"));
        shape.StrokeStyle = lsDot;
        shape.SetBounds(1000, 0, 10000, 8000);
        std::vector<TvrDrawItem> items;
        ASSERT_TRUE(VrRenderObject(shape, 500, 8000, nullptr, false, items, nullptr));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].Kind, vdkPolygon) << key;
        EXPECT_TRUE(items[0].Closed) << key;
        EXPECT_EQ(items[0].LineStyle, lsDot);
        // Joining the points into one string compares their number, order and values at once, and
        // a failure prints the whole outline.
        std::string dump;
        for (const TvrLengthPoint& p : items[0].Points)
            dump += (dump.empty() ? "" : " ") + std::to_string(p.X) + "," + std::to_string(p.Y);
        EXPECT_EQ(dump, points) << key;
    }
    // The twelfth shape is the default kind, so none is set. It needs no points, as the item's
    // rectangle already describes an ellipse.
    TvrShapeObject ellipse;
    std::vector<TvrDrawItem> items;
    VrDrawShape(ellipse, 0, 5000, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Kind, vdkEllipse);
    EXPECT_TRUE(items[0].Points.empty());
}

TEST(ObjectDrawing, SubreportPlaceholderAndDesignSamples)
{
    TvrSubreportObject subreport;
    subreport.SetBounds(1000, 0, 30000, 10000);
    std::vector<TvrDrawItem> items;
    // Without a page name the caption asks for one. It is inset by 1000 on both sides, so 30000
    // leaves 28000.
    ASSERT_TRUE(VrRenderObject(subreport, 0, 10000, nullptr, true, items, nullptr));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Text, "Unterbericht (Seite wählen)");
    EXPECT_EQ(items[1].Left, 2000);
    EXPECT_EQ(items[1].Width, 28000);
    subreport.PageName = "Positionen";
    // The list is emptied first so that index 1 is the caption of the second call and not the one
    // from before.
    items.clear();
    VrDrawSubreport(subreport, 0, 10000, items);
    EXPECT_EQ(items[1].Text, "Unterbericht: Positionen");

    // In design mode a bracketed content shows its type's sample, which every encoder takes.
    for (int type = btCode128; type <= btQr; ++type) {
        TvrBarcodeObject barcode;
        barcode.BarcodeType = static_cast<TvrBarcodeType>(type);
        barcode.Text = "[Artikel.Nummer]";
        barcode.SetBounds(0, 0, 80000, 30000);
        std::vector<TvrDrawItem> drawn;
        std::vector<std::string> warnings;
        ASSERT_TRUE(VrRenderObject(barcode, 0, 30000, nullptr, true, drawn, &warnings));
        EXPECT_TRUE(warnings.empty()) << type << ": " << (warnings.empty() ? "" : warnings[0]);
        // An error frame has at most two rectangles, the background and the frame, so more than
        // ten show that real bars were drawn.
        EXPECT_GT(ItemsOfKind(drawn, vdkRect).size(), 10u) << type;
    }
}
