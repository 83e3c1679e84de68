/*
 * Adds raw, palette and JPEG images to a one-page document and checks them at two levels. The
 * object model is read back first: dictionaries, stream data and object numbers. Then some of the
 * images are drawn on the page, the file is saved, and pdfimages and qpdf judge it from outside.
 * Object numbers returned while adding are reused for drawing, so the adding steps must come
 * first.
 */
#include "velPdf/Draw/Images.h"

#include <sstream>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/Canvas.h"
#include "velPdf/Draw/WriterFonts.h"

namespace velPdf::Test {
namespace {

// The references 2 0 R and 3 0 R rely on the order of the list: catalog, page tree, page.
std::unique_ptr<TpdfDocument> ImagesDoc()
{
    const std::string pdf = BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"});
    return TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
}

// The mode names both the script's argument and the output file, so a second call with "CMYK"
// writes to the same path again.
TBytes ImagesJpeg(const TTempDir& ADir, const std::string& AMode)
{
    const std::string out = ADir.File(AMode + ".jpg");
    const TCommandResult r = RunDrawPeer("jpeg_peer.py", {AMode, out});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return ReadBytes(out);
}

TEST(ImagesTest, DictionariesOfRawIndexedAndJpegImages)
{
    TTempDir dir;
    auto doc = ImagesDoc();
    TpdfImage rgb;
    rgb.Width = rgb.Height = 2;
    // 2 x 2 pixels of three bytes make 12; the alpha below has one byte per pixel, so 4.
    rgb.Data = TBytes(12, 0x80);
    rgb.Alpha = {0, 85, 170, 255};
    // Read before anything is added, so that the numbers of the new objects can be worked out from
    // it.
    const int32_t first = doc->MaxObjectNumber();
    const int32_t rgbNum = PdfAddImage(doc.get(), rgb);
    // The soft mask is added first, the image after it refers to it.
    EXPECT_EQ(rgbNum, first + 2);
    TpdfStream* image = doc->ResolveStream(doc->GetObject(rgbNum));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Dict()->ToPdfString(), "<</Type /XObject/Subtype /Image/Width 2/Height 2/BitsPerComponent 8/ColorSpace /DeviceRGB/Filter "
                                            "/FlateDecode/Length " + std::to_string(image->Data().size()) + "/SMask " + std::to_string(first + 1) + " 0 R>>");
    TpdfStream* mask = doc->ResolveStream(doc->GetObject(first + 1));
    ASSERT_TRUE(mask);
    EXPECT_EQ(doc->StreamData(mask), rgb.Alpha);
    EXPECT_EQ(doc->ResolveName(mask->Dict()->Get("ColorSpace")), "DeviceGray");

    TpdfImage indexed;
    indexed.Width = 4;
    indexed.Height = 4;
    indexed.Components = 1;
    indexed.BitsPerComponent = 4;
    // Sixteen entries of three bytes; entry 15, for example, is 240, 15, 128.
    for (int i = 0; i < 16; ++i)
        indexed.Palette.insert(indexed.Palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), 128});
    // Two pixels share a byte, the left one in the high half: i = 0 gives 0x01, i = 7 gives 0xEF.
    // Four rows of two bytes use each palette index once.
    for (int i = 0; i < 8; ++i)
        indexed.Data.push_back(static_cast<uint8_t>((2 * i) << 4 | (2 * i + 1)));
    TpdfStream* idx = doc->ResolveStream(doc->GetObject(PdfAddImage(doc.get(), indexed)));
    ASSERT_TRUE(idx);
    auto* cs = doc->ResolveArray(idx->Dict()->Get("ColorSpace"));
    ASSERT_TRUE(cs);
    // 15 is the highest index, not the entry count; the hex digit 0 begins the red value of entry
    // 0.
    EXPECT_EQ(cs->ToPdfString().substr(0, 26), "[/Indexed /DeviceRGB 15 <0");

    struct JpegCase {
        const char* Mode;
        int Components;
        bool Inverted;
        bool Decode;
    };
    // Only an inverted image with four components expects a Decode array; the flag alone, on RGB
    // or gray, does not bring one.
    const JpegCase jpegs[] = {{"CMYK", 4, true, true}, {"CMYK", 4, false, false}, {"RGB", 3, true, false}, {"L", 1, true, false}};
    std::vector<int32_t> jpegNums;
    for (const auto& c : jpegs) {
        TpdfImage jpeg;
        jpeg.Kind = ikJpeg;
        jpeg.Width = 8;
        jpeg.Height = 4;
        jpeg.Components = c.Components;
        jpeg.AdobeInverted = c.Inverted;
        jpeg.Data = ImagesJpeg(dir, c.Mode);
        const int32_t n = PdfAddImage(doc.get(), jpeg);
        jpegNums.push_back(n);
        TpdfStream* s = doc->ResolveStream(doc->GetObject(n));
        ASSERT_TRUE(s);
        SCOPED_TRACE(std::string(c.Mode) + (c.Inverted ? " inverted" : ""));
        // The JPEG file must be stored byte for byte, not compressed again.
        EXPECT_EQ(s->Data(), jpeg.Data);
        EXPECT_EQ(doc->ResolveName(s->Dict()->Get("Filter")), "DCTDecode");
        EXPECT_EQ(s->Dict()->Has("Decode"), c.Decode);
        if (c.Decode) {
            EXPECT_EQ(s->Dict()->Get("Decode")->ToPdfString(), "[1 0 1 0 1 0 1 0]");
        }
    }

    // pdfimages lists what the page draws.
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, doc->GetPage(0));
    canvas.Image(rgbNum, TpdfRect::Create(10, 10, 60, 60));
    canvas.Image(indexed, TpdfRect::Create(70, 10, 120, 60));
    canvas.Image(jpegNums[0], TpdfRect::Create(130, 10, 180, 60));
    canvas.Finish();
    doc->SaveToFile(dir.File("images.pdf"));
    const TCommandResult list = RunCommand("pdfimages -list " + Quote(dir.File("images.pdf")));
    ASSERT_EQ(list.ExitCode, 0) << list.Output;
    std::istringstream lines(list.Output);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cols(line);
        std::string page, num, type, w, h, color, comp, bpc, enc;
        cols >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc;
        // Skips the heading and the dashed rule, whose first word is not a page number.
        if (page == "1")
            rows.push_back(type + " " + w + "x" + h + " " + color + " " + comp + " " + bpc + " " + enc);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"image 2x2 rgb 3 8 image", "smask 2x2 gray 1 8 image", "image 4x4 index 1 4 image",
                                              "image 8x4 cmyk 4 8 jpeg"}))
        << list.Output;
    const TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("images.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

}
}
