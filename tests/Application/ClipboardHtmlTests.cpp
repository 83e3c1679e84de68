/*
 * Checks the clipboard's HTML payload in both directions: the header with its byte offsets,
 * parsing it back, and the pictures taken when the HTML is missing or too large. The payload
 * functions are called directly on strings, while reading and writing run against a clipboard held
 * in memory, whose data, open state and call log the tests set up and inspect. Two helpers build a
 * small bitmap and read little-endian numbers back, so that the BMP header can be compared with
 * hand-counted values. Expected offsets are literal byte counts, so a change to the header text
 * means recounting them.
 */
#include "Application/Clipboard/ClipboardHtml.h"

#include "Core/Base64.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Velmora;
using namespace Velmora::Application;

// The eight bytes are the standard PNG signature; the rest is filler, so the picture is accepted
// by its opening bytes without being decodable.
const std::string PngBytes = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";

// A clipboard in memory: formats with their bytes, a count of refused opens and a
// log of what was called.
class TFakeClipboard : public IHtmlClipboard {
public:
    // Says yes whatever is asked, without looking at Data, so a caller still has to cope with
    // TryGetData finding nothing.
    bool IsFormatAvailable(std::string_view) override { return true; }
    bool Offers(std::string_view AFormat) override { return Data.count(std::string(AFormat)) > 0; }
    bool Open() override
    {
        // Counted before the refusal, so failed tries are included: BusyOpens 7 followed by one
        // success gives 8.
        ++OpenAttempts;
        if (BusyOpens > 0) {
            --BusyOpens;
            return false;
        }
        IsOpen = true;
        return true;
    }
    void Close() override { IsOpen = false; }
    bool TryGetData(std::string_view AFormat, size_t AMaximum, std::string& AData) override
    {
        // Reading before a successful Open, or after Close, fails the running test from inside the
        // fake.
        EXPECT_TRUE(IsOpen);
        auto it = Data.find(std::string(AFormat));
        // A missing format, an empty value and one longer than AMaximum look the same to the
        // caller, and AData keeps its old content. A value of exactly AMaximum bytes is still
        // delivered.
        if (it == Data.end() || it->second.empty() || it->second.size() > AMaximum)
            return false;
        AData = it->second;
        return true;
    }
    bool Empty() override
    {
        Log += "empty;";
        Data.clear();
        return true;
    }
    bool SetData(std::string_view AFormat, std::string AData) override
    {
        Log += std::string(AFormat) + ";";
        Data[std::string(AFormat)] = std::move(AData);
        return true;
    }

    std::map<std::string, std::string> Data;
    int BusyOpens = 0;
    int OpenAttempts = 0;
    bool IsOpen = false;
    std::string Log;
};

// Builds a header of AHeaderSize bytes for a 1 by 1 picture, followed by APixels filler bytes. The
// filler also stands for the colour table or masks, which are not added separately, so a caller
// must ask for enough bytes to cover them. AHeaderSize has to be at least 36, where the last field
// written ends.
std::string Dib(uint32_t AHeaderSize, uint16_t ABitCount, uint32_t ACompression, uint32_t AColours, size_t APixels)
{
    std::string dib(AHeaderSize, '\0');
    auto put32 = [&](size_t AAt, uint32_t AValue) {
        for (int i = 0; i < 4; ++i)
            dib[AAt + i] = static_cast<char>(AValue >> (8 * i));
    };
    put32(0, AHeaderSize);
    put32(4, 1);
    put32(8, 1);
    dib[12] = 1;
    dib[14] = static_cast<char>(ABitCount);
    put32(16, ACompression);
    put32(32, AColours);
    return dib + std::string(APixels, '\x7F');
}

uint32_t Read32(const std::string& AData, size_t AAt)
{
    uint32_t value = 0;
    // Starts at the highest byte because the number is stored little-endian. The cast keeps a byte
    // of 0x80 or more from being sign-extended where char is signed.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(AData[AAt + i]);
    return value;
}

TEST(CfHtml, OffsetsOfTheAbcExample)
{
    // The five header lines take 13 + 22 + 20 + 26 + 24 = 105 bytes, which is StartHTML. Twelve
    // bytes of opening tags and the 20-byte start marker lead to 137, the three letters to 140,
    // and the 18-byte end marker with 14 bytes of closing tags to 172. The ten-digit padding keeps
    // the header length independent of the values in it.
    const std::string payload = BuildCfHtml("abc", "");
    EXPECT_EQ(payload,
        "Version:1.0\r\nStartHTML:0000000105\r\nEndHTML:0000000172\r\nStartFragment:0000000137\r\n"
        "EndFragment:0000000140\r\n<html><body><!--StartFragment-->abc<!--EndFragment--></body></html>");
    EXPECT_EQ(payload.size(), 172u);
    EXPECT_EQ(payload.substr(137, 3), "abc");
    // Non-ASCII characters shift the ends by their UTF-8 bytes.
    const std::string umlaut = BuildCfHtml("äöü", "");
    EXPECT_NE(umlaut.find("EndHTML:0000000175"), std::string::npos);
    EXPECT_NE(umlaut.find("EndFragment:0000000143"), std::string::npos);
    // A source URL line moves every offset by its length, its line breaks removed.
    const std::string withSource = BuildCfHtml("abc", "file:///tmp/a\r\n.htm");
    // The added line has 10 bytes of name, 17 of address and a 2-byte line end, 29 together, so
    // 105 becomes 134.
    EXPECT_NE(withSource.find("StartHTML:0000000134\r\n"), std::string::npos);
    EXPECT_NE(withSource.find("SourceURL:file:///tmp/a.htm\r\n<html>"), std::string::npos);
}

TEST(CfHtml, WritingPutsTextThenHtmlWithTerminatingZeros)
{
    TFakeClipboard clipboard;
    ASSERT_TRUE(WriteClipboardHtml(clipboard, "abc", "Grüße"));
    EXPECT_EQ(clipboard.Log, "empty;CF_UNICODETEXT;HTML Format;");
    const std::string& html = clipboard.Data["HTML Format"];
    // The zero comes after the counted payload: EndHTML stays at 172 while the stored data is 173
    // bytes long.
    EXPECT_EQ(html, BuildCfHtml("abc", "") + '\0');
    EXPECT_EQ(html.substr(html.size() - 15), std::string("</body></html>") + '\0');
    // UTF-16 little-endian: five characters and a terminator at two bytes each make 12. The length
    // is passed because the literal contains zeros and would otherwise end after the G.
    EXPECT_EQ(clipboard.Data["CF_UNICODETEXT"], std::string("G\0r\0\xFC\0\xDF\0" "e\0\0\0", 12));
    EXPECT_FALSE(clipboard.IsOpen);
}

TEST(CfHtml, ParsingByOffsetsAndFallbackToMarkers)
{
    std::string html;
    // A written payload reads back.
    ASSERT_TRUE(TryParseCfHtml(BuildCfHtml("<b>x</b>", "") + '\0', html, ""));
    EXPECT_EQ(html, "<b>x</b>");
    // EndFragment beyond the data: the markers still give the fragment.
    std::string broken = BuildCfHtml("<i>y</i>", "");
    // Twelve is the length of the name with its colon, and ten digits replace ten, so the other
    // offsets still fit.
    broken.replace(broken.find("EndFragment:") + 12, 10, "0000099999");
    ASSERT_TRUE(TryParseCfHtml(broken, html, ""));
    EXPECT_EQ(html, "<i>y</i>");
    // Negative or reversed offsets fall back too; without markers nothing is read.
    ASSERT_TRUE(TryParseCfHtml("StartFragment:-5\r\nEndFragment:3\r\n<!--StartFragment-->z<!--EndFragment-->", html, ""));
    EXPECT_EQ(html, "z");
    EXPECT_FALSE(TryParseCfHtml("StartFragment:9\r\nEndFragment:3\r\n<p>no markers</p>", html, ""));
    EXPECT_FALSE(TryParseCfHtml("", html, ""));
    // Fragment offsets without StartHTML/EndHTML: the whole text is the context, so its
    // style sheet still feeds the class inlining.
    const std::string prefix = "Version:1.0\r\nStartFragment:0000000091\r\nEndFragment:0000000107\r\n<style>.k{color:red}</style>";
    // The offset 91 is typed into the header by hand, so an edited prefix should fail here and not
    // in a confusing parse result. The paragraph adds 16 bytes, hence 107.
    ASSERT_EQ(prefix.size(), 91u);
    ASSERT_TRUE(TryParseCfHtml(prefix + "<p class=k>t</p>", html, ""));
    EXPECT_EQ(html, "<p class=k style=\"color:red\">t</p>");
}

TEST(CfHtml, HeaderValues)
{
    int64_t offset = 0;
    std::string value;
    // The name is found on the second line, after a bare line feed, and blanks around the number
    // are ignored. The calls below are refused for a sign, a trailing letter and a name in another
    // case.
    EXPECT_TRUE(TryReadCfHtmlOffset("x\nStartHTML: 42 \r\n", "StartHTML", offset));
    EXPECT_EQ(offset, 42);
    EXPECT_FALSE(TryReadCfHtmlOffset("StartHTML:-1\r\n", "StartHTML", offset));
    EXPECT_FALSE(TryReadCfHtmlOffset("StartHTML:12a\r\n", "StartHTML", offset));
    EXPECT_FALSE(TryReadCfHtmlOffset("starthtml:12\r\n", "StartHTML", offset));
    EXPECT_TRUE(TryReadCfHtmlValue("SourceURL: https://a.test/x \r\n", "SourceURL", value));
    EXPECT_EQ(value, "https://a.test/x");
    EXPECT_FALSE(TryReadCfHtmlValue("SourceURL:  \r\n", "SourceURL", value));
}

TEST(CfHtml, DibBecomesBmpWithThePixelOffset)
{
    // PixelOffset is the 14-byte file header plus what lies before the pixels. A Colours of 0 at 8
    // bits means the full 256, which gives 54 + 1024 = 1078, while 16 gives 118.
    struct TCase {
        uint32_t HeaderSize;
        uint16_t BitCount;
        uint32_t Compression;
        uint32_t Colours;
        uint32_t PixelOffset;
    } cases[] = {
        { 40, 24, 0, 0, 54 }, // 14 + 40
        { 40, 8, 0, 0, 54 + 4 * 256 }, // implicit palette of 2^8
        { 40, 8, 0, 16, 54 + 4 * 16 },
        { 40, 32, 3, 0, 54 + 12 }, // bit-field masks after a 40-byte header
        { 124, 32, 3, 0, 14 + 124 }, // V5 header holds its masks
    };
    for (const auto& c : cases) {
        std::string bmp;
        // The 4096 filler bytes cover the largest palette here, 1024 bytes.
        const std::string dib = Dib(c.HeaderSize, c.BitCount, c.Compression, c.Colours, 4096);
        ASSERT_TRUE(TryConvertDibToBmp(dib, bmp)) << c.PixelOffset;
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(Read32(bmp, 2), dib.size() + 14);
        EXPECT_EQ(Read32(bmp, 6), 0u);
        EXPECT_EQ(Read32(bmp, 10), c.PixelOffset);
        EXPECT_EQ(bmp.substr(14), dib);
    }
    std::string bmp;
    EXPECT_FALSE(TryConvertDibToBmp(std::string(39, '\0'), bmp));
    EXPECT_FALSE(TryConvertDibToBmp(Dib(40, 8, 0, 0, 0), bmp)) << "palette beyond the data";
    std::string tooLongHeader = Dib(40, 24, 0, 0, 0);
    // The header now claims 41 bytes while the data has 40, so the claimed size must be checked
    // against the length.
    tooLongHeader[0] = 41;
    EXPECT_FALSE(TryConvertDibToBmp(tooLongHeader, bmp));
}

TEST(CfHtml, ReadingFallsBackToImages)
{
    std::string html;
    {
        TFakeClipboard clipboard;
        clipboard.Data["PNG"] = PngBytes;
        ASSERT_TRUE(TryReadClipboardHtml(clipboard, html));
        EXPECT_EQ(html, "<img src=\"data:image/png;base64," + Core::Base64Encode(PngBytes) + "\" alt=\"Bild\">");
    }
    {
        TFakeClipboard clipboard;
        clipboard.Data["CF_DIB"] = Dib(40, 24, 0, 0, 16);
        ASSERT_TRUE(TryReadClipboardHtml(clipboard, html));
        ASSERT_EQ(html.find("<img src=\"data:image/bmp;base64,"), 0u);
        // The opening up to the comma after base64 is 32 characters long; from there to the
        // closing quote runs the encoded picture.
        const std::string bmp = Core::Base64Decode(html.substr(32, html.find('"', 32) - 32));
        EXPECT_EQ(Read32(bmp, 10), 54u);
    }
    {
        // A picture next to the HTML stands in for the unresolvable local image.
        TFakeClipboard clipboard;
        clipboard.Data["HTML Format"] = BuildCfHtml("<img src=\"file:///nowhere/x.png\">", "");
        clipboard.Data["image/png"] = PngBytes;
        clipboard.Data["JFIF"] = "not an image";
        ASSERT_TRUE(TryReadClipboardHtml(clipboard, html));
        EXPECT_EQ(html, "<img src=\"data:image/png;base64," + Core::Base64Encode(PngBytes) + "\">");
    }
    {
        // HTML above 32 MiB is ignored; the image is still tried.
        TFakeClipboard clipboard;
        // As many letters as the limit allows, plus 169 bytes of header, tags and markers, put the
        // payload just over it.
        clipboard.Data["HTML Format"] = BuildCfHtml(std::string(MaxClipboardHtmlBytes, 'a'), "");
        clipboard.Data["PNG"] = PngBytes;
        ASSERT_TRUE(TryReadClipboardHtml(clipboard, html));
        EXPECT_EQ(html.find("<img src=\"data:image/png"), 0u);
    }
    {
        TFakeClipboard clipboard;
        clipboard.Data["PNG"] = "no image";
        EXPECT_FALSE(TryReadClipboardHtml(clipboard, html));
        // html still holds the picture from the block before, so this shows that a failed read
        // clears it.
        EXPECT_EQ(html, "");
    }
}

TEST(CfHtml, BusyClipboardIsRetriedEightTimes)
{
    TFakeClipboard clipboard;
    clipboard.Data["HTML Format"] = BuildCfHtml("x", "");
    // Seven refusals leave the eighth try to succeed; eight refusals further down use up the
    // tries. Reading and writing obey the same limit.
    clipboard.BusyOpens = 7;
    std::string html;
    EXPECT_TRUE(TryReadClipboardHtml(clipboard, html));
    EXPECT_EQ(clipboard.OpenAttempts, 8);
    clipboard.BusyOpens = 8;
    clipboard.OpenAttempts = 0;
    EXPECT_FALSE(WriteClipboardHtml(clipboard, "y", "y"));
    EXPECT_EQ(clipboard.OpenAttempts, 8);
    EXPECT_EQ(clipboard.Log, "") << "nothing written without the clipboard";
}

}
