/*
 * Checks how a parsed document reads, writes, moves and inserts image objects and sizes text
 * boxes, with everything addressed by node id. The usual path is to parse a small HTML string,
 * look up a node id, call one document method, then compare the serialized HTML or the values read
 * back. Most tables mix accepted and refused inputs. Where the revision is compared, a successful
 * edit raises it by exactly one, while a refused call or one with nothing to change returns false
 * and leaves both HTML and revision alone. Attribute order and style spacing are compared
 * literally, so a change in how the document writes them shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/ParagraphCommands.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// The text is one no-break space (U+00A0) as its two UTF-8 bytes. The insertion table uses this
// string both as input and as expected output, so it has to match the span the document writes
// byte for byte.
const std::string Ph = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";

// Object ids are random: every well-formed one reads as ID, anything else stays.
std::string MaskIds(const std::string& AHtml)
{
    // Static, so the pattern is compiled once. It accepts lower-case digits without braces only:
    // an id written in any other form stays in the output and makes the comparison fail, so
    // masking still checks the format.
    static const std::regex id("data-vel-object-id=\"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\"");
    return std::regex_replace(AHtml, id, "data-vel-object-id=\"ID\"");
}

// Gives the outer picture when there is one, so the tests pass the wrapper's id and the document
// has to find the img inside it. Returns 0 when there is neither.
uint64_t ImageId(THtmlDomDocument& ADocument)
{
    THtmlNode* image = FindElement(ADocument.Root(), "picture");
    if (image == nullptr)
        image = FindElement(ADocument.Root(), "img");
    return image != nullptr ? image->NodeId : 0;
}

}

TEST(PixelLength, Table)
{
    // The upper limit is 32767 and is tested before rounding, as 32767.5 is refused. Halves go to
    // the even neighbour: 12.5 gives 12 and 13.5 gives 14. A positive value never drops to 0, so
    // 0.4 gives 1, while 0 itself is refused. Spaces, upper case, an exponent and a trailing
    // !important are accepted; percentages are not.
    const struct {
        const char* Text;
        bool Ok;
        int Px;
    } cases[] = {
        { "32767", true, 32767 }, { "32767.5", false, 0 }, { "0", false, 0 }, { "0.4", true, 1 },
        { "12.5", true, 12 }, { "13.5", true, 14 }, { " 120PX !IMPORTANT ", true, 120 }, { "50%", false, 0 },
        { "-3", false, 0 }, { "", false, 0 }, { "nan", false, 0 }, { "inf", false, 0 }, { "1e3px", true, 1000 },
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a refused text passes only if the call itself
        // writes 0.
        int px = -1;
        EXPECT_EQ(TryParsePixelLength(c.Text, px), c.Ok) << c.Text;
        EXPECT_EQ(px, c.Px) << c.Text;
    }
}

TEST(QueryImage, SizesFromStyleAndAttributes)
{
    // Width and height are looked up separately, style first. In the first case the width is 120
    // from the style, not 9 from the attribute, while the height falls back to the attribute's 80.
    // A width of 50% counts as explicit but has no pixel value, so it reads as 0 with the flag
    // set. A picture may be nested in a picture, but a span between picture and img makes the
    // query fail.
    const struct {
        const char* Html;
        bool Ok;
        const char* Source;
        int Width;
        int Height;
        bool WidthExplicit;
        bool HeightExplicit;
    } cases[] = {
        { "<p><img src=\" a.png \" alt=\"A\" style=\"width: 120px !important\" height=\"80\" width=\"9\"></p>", true,
            "a.png", 120, 80, true, true },
        { "<p><img src=\"a.png\" style=\"width:50%\"></p>", true, "a.png", 0, 0, true, false },
        { "<p><img src=\"a.png\"></p>", true, "a.png", 0, 0, false, false },
        { "<p><picture><source srcset=\"x\"><img src=\"b.png\" width=\"7\"></picture></p>", true, "b.png", 7, 0, true,
            false },
        { "<p><picture><picture><img src=\"c.png\"></picture></picture></p>", true, "c.png", 0, 0, false, false },
        { "<p><picture><span><img src=\"d.png\"></span></picture></p>", false, "", 0, 0, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Html);
        auto document = ParseHtmlDocument(c.Html);
        // Each output starts with a value that differs from what a refused query must leave: an
        // empty source, zero sizes and cleared flags.
        std::string source = "x";
        std::string alt = "x";
        int width = -1;
        int height = -1;
        bool widthExplicit = true;
        bool heightExplicit = true;
        EXPECT_EQ(document->QueryImageById(ImageId(*document), source, alt, width, height, widthExplicit,
                      heightExplicit),
            c.Ok);
        EXPECT_EQ(source, c.Source);
        EXPECT_EQ(width, c.Width);
        EXPECT_EQ(height, c.Height);
        EXPECT_EQ(widthExplicit, c.WidthExplicit);
        EXPECT_EQ(heightExplicit, c.HeightExplicit);
    }
    // A text node is not an image.
    auto document = ParseHtmlDocument("<p>t</p>");
    std::string source;
    std::string alt;
    int w = 0;
    int h = 0;
    bool we = false;
    bool he = false;
    EXPECT_FALSE(document->QueryImageById(FindText(document->Root(), "t")->NodeId, source, alt, w, h, we, he));
}

TEST(SetImageProperties, Table)
{
    // Explicit sizes must be above 0 and 32768 is too large; without the explicit flag both must
    // be 0, which removes the sizes from attributes and style. Removal cuts the declarations out
    // and leaves the other text as it was: "width:5px; color:red; height:6px" becomes "
    // color:red;" with its leading space. A style left empty is dropped altogether. An existing
    // attribute is changed in place and new ones go to the end, so width stays ahead of alt and
    // height.
    const struct {
        const char* Name;
        const char* Html;
        const char* Alt;
        int Width;
        int Height;
        bool Explicit;
        const char* Expected; // empty: refused and unchanged
    } cases[] = {
        { "sizes without explicit size", "<p><img src=\"a\"></p>", "", 100, 0, false, "" },
        { "zero explicit size", "<p><img src=\"a\"></p>", "", 0, 0, true, "" },
        { "too large", "<p><img src=\"a\"></p>", "", 32768, 5, true, "" },
        { "both 0 clears sizes",
            "<p><img src=\"a\" width=\"5\" height=\"6\" style=\"width:5px; color:red; height:6px\"></p>", "", 0, 0,
            false, "<p><img src=\"a\" style=\" color:red;\"></p>" },
        { "only sizes in the style", "<p><img src=\"a\" style=\"width:5px;height:6px;\"></p>", "", 0, 0, false,
            "<p><img src=\"a\"></p>" },
        { "explicit size and alt", "<p><img src=\"a\" width=\"5\"></p>", "Logo", 40, 30, true,
            "<p><img src=\"a\" width=\"40\" alt=\"Logo\" height=\"30\"></p>" },
        { "empty alt removes it", "<p><img src=\"a\" alt=\"x\"></p>", "", 0, 0, false, "<p><img src=\"a\"></p>" },
        { "nothing to change", "<p><img src=\"a\" alt=\"x\" width=\"4\" height=\"3\"></p>", "x", 4, 3, true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        const uint64_t revision = document->Revision();
        const bool ok = document->SetImagePropertiesById(ImageId(*document), c.Alt, c.Width, c.Height, c.Explicit);
        // An empty Expected also covers the case where all values already match: the call returns
        // false although the input is valid.
        if (std::string(c.Expected).empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        EXPECT_EQ(document->Revision(), revision + 1);
    }
}

TEST(SetImageObjectLayout, WritesAttributesAndDeclarations)
{
    // The id defaults to empty, which makes the document create a random one; MaskIds hides it
    // later.
    const auto layout = [](THtmlEditorTextWrap AWrap, float AX, float AY, float ALeft, float ATop, float ARight,
                            float ABottom, int32_t AZ, std::string AId = {}) {
        THtmlEditorObjectLayout l;
        l.ObjectId = std::move(AId);
        l.Wrap = AWrap;
        l.OffsetX = AX;
        l.OffsetY = AY;
        l.DistanceLeft = ALeft;
        l.DistanceTop = ATop;
        l.DistanceRight = ARight;
        l.DistanceBottom = ABottom;
        l.ZOrder = AZ;
        return l;
    };
    // Ends inside the opening quote of the x attribute, so each expected string goes on with its
    // own offset value.
    const std::string attrs0 = "data-vel-object-id=\"ID\" data-vel-object-x=\"";
    // For the square wraps, offset and distance are added into one margin, while the attributes
    // keep them apart. Square left: 10 + 5 gives margin-left:15px. Square right: 4 + 2 gives
    // margin-right:6px, and 2 + 1 gives margin-top:3px. A distance of 0.0004 is written as 0 and
    // gets no margin. In front uses left, top and z-index instead, with 50000 and 99999 both
    // clamped to 32767. NaN and infinity are refused, not clamped.
    const struct {
        const char* Name;
        std::string Html;
        THtmlEditorObjectLayout Layout;
        std::string Expected; // empty: refused and unchanged
    } cases[] = {
        { "square left", "<p><img src=\"a\"></p>", layout(hetwSquareLeft, 10, 0, 5, 0, 0.0004F, 0, 0),
            "<p><img src=\"a\" " + attrs0
                + "10\" data-vel-object-y=\"0\" data-vel-object-distance-left=\"5\" data-vel-object-distance-top=\"0\" "
                  "data-vel-object-distance-right=\"0\" data-vel-object-distance-bottom=\"0\" data-vel-object-z=\"0\" "
                  "data-vel-object-anchor=\"inline\" data-vel-object-wrap=\"square-left\" "
                  "style=\"float:left;margin-left:15px\"></p>" },
        { "square right keeps other declarations",
            "<p><img src=\"a\" style=\"color:red; float:left; margin-top:3px\"></p>",
            layout(hetwSquareRight, 4, 2, 1, 1, 2, 3, 0),
            "<p><img src=\"a\" style=\"color:red;float:right;margin-left:1px;margin-top:3px;margin-right:6px;"
            "margin-bottom:3px\" "
                + attrs0
                + "4\" data-vel-object-y=\"2\" data-vel-object-distance-left=\"1\" data-vel-object-distance-top=\"1\" "
                  "data-vel-object-distance-right=\"2\" data-vel-object-distance-bottom=\"3\" data-vel-object-z=\"0\" "
                  "data-vel-object-anchor=\"inline\" data-vel-object-wrap=\"square-right\"></p>" },
        { "in front, clamped", "<p><img src=\"a\"></p>", layout(hetwInFront, 50000, -1.25F, 0, 0, 0, 0, 99999),
            "<p><img src=\"a\" " + attrs0
                + "32767\" data-vel-object-y=\"-1.25\" data-vel-object-distance-left=\"0\" "
                  "data-vel-object-distance-top=\"0\" data-vel-object-distance-right=\"0\" "
                  "data-vel-object-distance-bottom=\"0\" data-vel-object-z=\"32767\" data-vel-object-anchor=\"inline\" "
                  "data-vel-object-wrap=\"in-front\" style=\"position:relative;left:32767px;top:-1.25px;"
                  "z-index:32767\"></p>" },
        { "braced upper-case id", "<p><img src=\"a\"></p>",
            layout(hetwTopBottom, 0, 0, 0, 0, 0, 0, 0, " {0A1B2C3D-4E5F-6789-ABCD-EF0123456789} "),
            "<p><img src=\"a\" " + attrs0
                + "0\" data-vel-object-y=\"0\" data-vel-object-distance-left=\"0\" data-vel-object-distance-top=\"0\" "
                  "data-vel-object-distance-right=\"0\" data-vel-object-distance-bottom=\"0\" data-vel-object-z=\"0\" "
                  "data-vel-object-anchor=\"inline\" data-vel-object-wrap=\"top-bottom\" "
            "style=\"display:block;clear:both\"></p>" },
        { "NaN distance", "<p><img src=\"a\"></p>",
            layout(hetwInline, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0), "" },
        { "infinite offset", "<p><img src=\"a\"></p>",
            layout(hetwInline, std::numeric_limits<float>::infinity(), 0, 0, 0, 0, 0, 0), "" },
        { "not an image", "<p><span>a</span></p>", layout(hetwInline, 0, 0, 0, 0, 0, 0, 0), "" },
        { "already so (case-insensitive)",
            "<p><img src=\"a\" data-vel-object-id=\"0A1B2C3D-4E5F-6789-ABCD-EF0123456789\" data-vel-object-x=\"0\" "
            "data-vel-object-y=\"0\" data-vel-object-distance-left=\"0\" data-vel-object-distance-top=\"0\" "
            "data-vel-object-distance-right=\"0\" data-vel-object-distance-bottom=\"0\" data-vel-object-z=\"0\" "
            "data-vel-object-anchor=\"INLINE\" data-vel-object-wrap=\"inline\"></p>",
            layout(hetwInline, 0, 0, 0, 0, 0, 0, 0, "0a1b2c3d-4e5f-6789-abcd-ef0123456789"), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        const uint64_t revision = document->Revision();
        THtmlNode* image = FindElement(document->Root(), "img");
        // The case without an image passes the span's id, a real node of the wrong kind.
        const uint64_t id = image != nullptr ? image->NodeId : FindElement(document->Root(), "span")->NodeId;
        const bool ok = document->SetImageObjectLayoutById(id, c.Layout);
        if (c.Expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(MaskIds(document->ToHtml()), c.Expected);
        EXPECT_EQ(document->Revision(), revision + 1);
    }
}

TEST(SetImageObjectLayout, IdThatIsNotAGuidIsReplaced)
{
    {
        auto document = ParseHtmlDocument("<p><img src=\"a\"></p>");
        THtmlEditorObjectLayout layout;
        // Spaces, braces and upper case are tolerated on input but not stored: the attribute holds
        // the bare lower-case form.
        layout.ObjectId = " {0A1B2C3D-4E5F-6789-ABCD-EF0123456789} ";
        ASSERT_TRUE(document->SetImageObjectLayoutById(ImageId(*document), layout));
        EXPECT_EQ(FindElement(document->Root(), "img")->Attr("data-vel-object-id"),
            "0a1b2c3d-4e5f-6789-abcd-ef0123456789");
        // One digit short, with 11 in the last group. The call succeeds, but the id stored before
        // must not survive.
        layout.ObjectId = "0A1B2C3D-4E5F-6789-ABCD-EF012345678";
        ASSERT_TRUE(document->SetImageObjectLayoutById(ImageId(*document), layout));
        EXPECT_NE(FindElement(document->Root(), "img")->Attr("data-vel-object-id"),
            "0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    }
    // The stored and the requested id are both "x". Being equal is not enough to keep it: the
    // malformed id is still replaced.
    auto document = ParseHtmlDocument("<p><img src=\"a\" data-vel-object-id=\"x\"></p>");
    THtmlEditorObjectLayout layout;
    layout.ObjectId = "x";
    ASSERT_TRUE(document->SetImageObjectLayoutById(ImageId(*document), layout));
    THtmlEditorObjectLayout read;
    ASSERT_TRUE(document->QueryImageObjectLayoutById(ImageId(*document), read));
    // Stricter than MaskIds: the third group must start with 4 and the fourth with 8, 9, a or b,
    // the marks of a random (version 4) GUID.
    EXPECT_TRUE(std::regex_match(read.ObjectId,
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << read.ObjectId;
    // Two images get different ids.
    auto other = ParseHtmlDocument("<p><img src=\"a\"></p>");
    ASSERT_TRUE(other->SetImageObjectLayoutById(ImageId(*other), layout));
    THtmlEditorObjectLayout otherRead;
    ASSERT_TRUE(other->QueryImageObjectLayoutById(ImageId(*other), otherRead));
    EXPECT_NE(otherRead.ObjectId, read.ObjectId);
}

TEST(QueryImageObjectLayout, ReadsBackTheClampedValuesForEveryWrap)
{
    for (const THtmlEditorTextWrap wrap : { hetwInline, hetwSquareLeft, hetwSquareRight, hetwTopBottom, hetwInFront }) {
        SCOPED_TRACE(static_cast<int>(wrap));
        auto document = ParseHtmlDocument("<p><img src=\"a\"></p>");
        THtmlEditorObjectLayout layout;
        layout.Anchor = heoaParagraph;
        layout.Wrap = wrap;
        // The values lie outside the allowed ranges on purpose. Offsets and z-order are held to
        // -32767..32767, distances to 0..32767, so -5 reads back as 0 and 40000 as 32767.
        // Fractions keep three decimals: 12.3456 becomes 12.346.
        layout.OffsetX = -40000;
        layout.OffsetY = 12.3456F;
        layout.DistanceLeft = -5;
        layout.DistanceTop = 40000;
        layout.DistanceRight = 1.5F;
        layout.DistanceBottom = 2;
        layout.ZOrder = -40000;
        ASSERT_TRUE(document->SetImageObjectLayoutById(ImageId(*document), layout));
        THtmlEditorObjectLayout read;
        ASSERT_TRUE(document->QueryImageObjectLayoutById(ImageId(*document), read));
        EXPECT_EQ(read.Anchor, heoaParagraph);
        EXPECT_EQ(read.Wrap, wrap);
        // Offsets are the object's own only in front of the text.
        EXPECT_FLOAT_EQ(read.OffsetX, wrap == hetwInFront ? -32767.0F : 0.0F);
        EXPECT_FLOAT_EQ(read.OffsetY, wrap == hetwInFront ? 12.346F : 0.0F);
        EXPECT_FLOAT_EQ(read.DistanceLeft, 0);
        EXPECT_FLOAT_EQ(read.DistanceTop, 32767);
        EXPECT_FLOAT_EQ(read.DistanceRight, 1.5F);
        EXPECT_FLOAT_EQ(read.DistanceBottom, 2);
        EXPECT_EQ(read.ZOrder, -32767);
        // 32 hex digits and four hyphens. The layout had no id, so this one was created by the
        // call.
        EXPECT_EQ(read.ObjectId.size(), 36u);
    }
}

TEST(QueryImageObjectLayout, FallsBackToTheStyle)
{
    // A readable attribute wins over the style: a bottom distance of 3 beats margin-bottom:7.5px.
    // An unreadable one falls back, so y="bad" takes -6 from top. Keywords and units ignore case,
    // and a margin that is no length counts as 0. An unknown wrap name with float:none ends as
    // inline.
    const struct {
        const char* Html;
        THtmlEditorTextWrap Wrap;
        float X;
        float Y;
        float Left;
        float Top;
        float Right;
        float Bottom;
    } cases[] = {
        { "<p><img src=\"a\" style=\"float: RIGHT; margin-left: 4px !important; margin-top:2PX; margin-right:x\"></p>",
            hetwSquareRight, 0, 0, 4, 2, 0, 0 },
        { "<p><img src=\"a\" style=\"float:left;margin-bottom:7.5px\" data-vel-object-distance-bottom=\"3\"></p>",
            hetwSquareLeft, 0, 0, 0, 0, 0, 3 },
        { "<p><img src=\"a\" style=\"position:relative;left:5px;top:-6px\" data-vel-object-wrap=\" In-Front \" "
          "data-vel-object-y=\"bad\"></p>",
            hetwInFront, 5, -6, 0, 0, 0, 0 },
        { "<p><img src=\"a\" style=\"float:none\" data-vel-object-wrap=\"sideways\"></p>", hetwInline, 0, 0, 0, 0, 0,
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Html);
        auto document = ParseHtmlDocument(c.Html);
        THtmlEditorObjectLayout read;
        ASSERT_TRUE(document->QueryImageObjectLayoutById(ImageId(*document), read));
        EXPECT_EQ(read.Wrap, c.Wrap);
        EXPECT_FLOAT_EQ(read.OffsetX, c.X);
        EXPECT_FLOAT_EQ(read.OffsetY, c.Y);
        EXPECT_FLOAT_EQ(read.DistanceLeft, c.Left);
        EXPECT_FLOAT_EQ(read.DistanceTop, c.Top);
        EXPECT_FLOAT_EQ(read.DistanceRight, c.Right);
        EXPECT_FLOAT_EQ(read.DistanceBottom, c.Bottom);
        // Reading does not create an id; only writing a layout does.
        EXPECT_EQ(read.ObjectId, "");
    }
}

TEST(OffsetImage, MovesTheObject)
{
    auto document = ParseHtmlDocument("<p><img src=\"a\"></p>");
    const uint64_t id = ImageId(*document);
    const uint64_t revision = document->Revision();
    // A move by nothing counts as no change.
    EXPECT_FALSE(document->OffsetImageById(id, 0, 0));
    EXPECT_EQ(document->Revision(), revision);
    THtmlEditorObjectLayout layout;
    layout.Wrap = hetwInFront;
    layout.OffsetX = 3;
    layout.OffsetY = 4;
    layout.ZOrder = 7;
    ASSERT_TRUE(document->SetImageObjectLayoutById(id, layout));
    // The move is added to the stored offsets: 3 + 10 = 13 and 4 - 2.5 = 1.5. The wrap mode and
    // the z-order of 7 must come through unchanged.
    ASSERT_TRUE(document->OffsetImageById(id, 10, -2.5F));
    const std::string style = FindElement(document->Root(), "img")->Attributes.Value("style");
    EXPECT_EQ(style, "position:relative;left:13px;top:1.5px;z-index:7");
    // Inline: a move rewrites the margins.
    auto inlineDocument = ParseHtmlDocument("<p><img src=\"a\" style=\"margin-left:2px\"></p>");
    // This image has no object attributes, so the start position comes from its style: 2 + 5 gives
    // margin-left:7px, and the absent top margin counts as 0, giving 1px.
    ASSERT_TRUE(inlineDocument->OffsetImageById(ImageId(*inlineDocument), 5, 1));
    EXPECT_EQ(FindElement(inlineDocument->Root(), "img")->Attributes.Value("style"),
        "margin-left:7px;margin-top:1px");
    EXPECT_FALSE(document->OffsetImageById(FindElement(document->Root(), "p")->NodeId, 1, 1));
}

TEST(ImageInsideTableCell, Table)
{
    // Covers a cell with another element between it and the image, a header cell, and an image
    // outside the table.
    auto document = ParseHtmlDocument(
        "<table><tr><td><span><img id=\"a\" src=\"a\"></span></td><th><img id=\"b\" src=\"b\"></th></tr></table>"
        "<p><img id=\"c\" src=\"c\"></p>");
    EXPECT_TRUE(document->ImageIsInsideTableCellById(FindElementById(document->Root(), "a")->NodeId));
    EXPECT_TRUE(document->ImageIsInsideTableCellById(FindElementById(document->Root(), "b")->NodeId));
    EXPECT_FALSE(document->ImageIsInsideTableCellById(FindElementById(document->Root(), "c")->NodeId));
    // The td is part of the table, but the question is only answered for images.
    EXPECT_FALSE(document->ImageIsInsideTableCellById(FindElement(document->Root(), "td")->NodeId));
}

TEST(EditableObjectGeometry, TextBoxes)
{
    const std::string html = "<div data-vel-object-kind=\"TextBox\" style=\"min-height:30px;border:1px solid\">"
                             "<p>in</p></div><p>out</p>";
    auto document = ParseHtmlDocument(html);
    THtmlNode* box = FindElement(document->Root(), "div");
    // A text node inside the box. The calls below take it in place of the box's own id and must
    // find the box by walking up.
    const uint64_t inside = FindText(document->Root(), "in")->NodeId;
    EXPECT_EQ(document->ResolveEditableObjectNodeId(inside), box->NodeId);
    EXPECT_EQ(document->ResolveEditableObjectNodeId(FindText(document->Root(), "out")->NodeId), 0u);
    const uint64_t revision = document->Revision();
    EXPECT_FALSE(document->SetEditableObjectGeometryById(FindText(document->Root(), "out")->NodeId, 50, 50, 0, 0, true));
    EXPECT_EQ(document->Revision(), revision);
    // With true as the last argument only the size is applied: the offsets of 99 appear nowhere in
    // the result. Sizes below 24 are raised to 24, and the old min-height is removed, since it
    // would keep the box at 30px.
    ASSERT_TRUE(document->SetEditableObjectGeometryById(inside, 10, 10, 99, 99, true));
    EXPECT_EQ(document->ToHtml(),
        "<div data-vel-object-kind=\"TextBox\" style=\"border:1px solid;width:24px;height:24px\" "
        "data-vel-object-width=\"24\" data-vel-object-height=\"24\"><p>in</p></div><p>out</p>");
    EXPECT_EQ(document->Revision(), revision + 1);
    // Equal to the size already stored, so nothing changes.
    EXPECT_FALSE(document->SetEditableObjectGeometryById(inside, 24, 24, 0, 0, true));
    // With false only the position is applied: the zero sizes are ignored and the 24px from before
    // stay in the style.
    ASSERT_TRUE(document->SetEditableObjectGeometryById(inside, 0, 0, 2.5F, 0, false));
    EXPECT_EQ(box->Attr("data-vel-object-x"), "2.5");
    EXPECT_EQ(box->Attr("data-vel-object-y"), "0");
    EXPECT_EQ(box->Attributes.Value("style"), "border:1px solid;width:24px;height:24px;position:relative;left:2.5px;top:0px");
    ASSERT_TRUE(document->SetEditableObjectGeometryById(inside, 0, 0, -50000, 1, false));
    EXPECT_EQ(box->Attr("data-vel-object-x"), "-32767");
}

TEST(InsertImage, Table)
{
    // A width of 0 means not given and writes no width attribute, while a negative one is refused.
    // Spaces around the source are trimmed; cid: is accepted and javascript: is not. When no text
    // follows the image, a placeholder is written after it so that the caret has a text node to
    // stand in. An existing placeholder is replaced in the same way. Text outside a paragraph is
    // refused.
    const struct {
        const char* Name;
        std::string Html;
        std::string At;
        // Counted in characters, not bytes: in the "middle" case offset 2 lies behind the two-byte
        // \xC3\xA4, which is byte 3. That literal is split in two because the hex escape would
        // otherwise take the following b and c as digits. The end of the text is a valid offset,
        // one past it is not.
        int Offset;
        const char* Source;
        int Width;
        std::string Expected; // empty: refused and unchanged
        std::string CaretText;
    } cases[] = {
        { "offset 0", "<p>abc</p>", "abc", 0, " a.png ", 0,
            "<p><img src=\"a.png\" alt=\"Alt\" data-vel-object-id=\"ID\" data-vel-object-anchor=\"inline\" "
            "data-vel-object-wrap=\"inline\" height=\"20\">abc</p>",
            "abc" },
        { "offset 3", "<p>abc</p>", "abc", 3, "cid:x", 10,
            "<p>abc<img src=\"cid:x\" alt=\"Alt\" data-vel-object-id=\"ID\" data-vel-object-anchor=\"inline\" "
            "data-vel-object-wrap=\"inline\" width=\"10\" height=\"20\">"
                + Ph + "</p>",
            "\xC2\xA0" },
        { "middle", "<p>a\xC3\xA4" "bc</p>", "a\xC3\xA4" "bc", 2, "a.png", 0,
            "<p>a\xC3\xA4<img src=\"a.png\" alt=\"Alt\" data-vel-object-id=\"ID\" data-vel-object-anchor=\"inline\" "
            "data-vel-object-wrap=\"inline\" height=\"20\">bc</p>",
            "bc" },
        { "caret placeholder", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "a.png", 0,
            "<p><img src=\"a.png\" alt=\"Alt\" data-vel-object-id=\"ID\" data-vel-object-anchor=\"inline\" "
            "data-vel-object-wrap=\"inline\" height=\"20\">"
                + Ph + "</p>",
            "\xC2\xA0" },
        { "javascript source", "<p>abc</p>", "abc", 1, "javascript:alert(1)", 0, "", "" },
        { "negative width", "<p>abc</p>", "abc", 1, "a.png", -1, "", "" },
        { "offset past the text", "<p>abc</p>", "abc", 4, "a.png", 0, "", "" },
        { "outside any paragraph", "<span>abc</span>", "abc", 1, "a.png", 0, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* text = FindText(document->Root(), c.At);
        ASSERT_NE(text, nullptr);
        // Kept because the call may free the node; after a successful insertion the text pointer
        // must not be used again.
        const uint64_t textId = text->NodeId;
        const uint64_t revision = document->Revision();
        // Both outputs start with wrong values, so a refused call has to reset them to null and 0
        // itself.
        THtmlNode* caret = text;
        int caretOffset = -1;
        const bool ok = document->InsertImageById(textId, c.Offset, c.Source, "Alt", c.Width, 20, caret, caretOffset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(caret, nullptr);
            EXPECT_EQ(caretOffset, 0);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(MaskIds(document->ToHtml()), c.Expected);
        // The caret is expected at the start of the text behind the image, whichever way that text
        // came about.
        ExpectCaretAt(*document, caret, caretOffset, c.CaretText, 0);
        EXPECT_EQ(document->Revision(), revision + 1);
        // Offset 0 and the placeholder free the old node; the caret is a new text node.
        if (c.Offset == 0) {
            EXPECT_EQ(document->FindNodeById(textId), nullptr);
        }
        // The caret handed back must itself be a valid place for the next image, so insertions can
        // follow one another.
        EXPECT_TRUE(document->CanInsertImageById(caret->NodeId, 0));
    }
}
