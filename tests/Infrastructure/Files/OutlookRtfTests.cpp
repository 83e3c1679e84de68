// The RTF bodies of Outlook items: the compressed form of the published examples, the
// uncompressed form, and the body inside the RTF (encapsulated HTML, encapsulated text,
// plain RTF).

#include "Infrastructure/Files/OutlookRtf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Velmora::Infrastructure::OutlookItems {
namespace {

std::string Bytes(std::initializer_list<int> AValues)
{
    std::string out;
    for (int v : AValues)
        out += static_cast<char>(v);
    return out;
}

std::string Le32Text(uint32_t AValue)
{
    return Bytes({ static_cast<int>(AValue & 0xFF), static_cast<int>((AValue >> 8) & 0xFF), static_cast<int>((AValue >> 16) & 0xFF),
        static_cast<int>(AValue >> 24) });
}

// The compressed form with literals only, ended by a reference to the write position
// (207 plus the number of literals, in the ring of 4096).
std::string LiteralOnly(const std::string& ARaw)
{
    std::string data;
    size_t i = 0;
    while (true) {
        const size_t run = std::min<size_t>(8, ARaw.size() - i);
        if (run == 8) {
            data += '\0';
            data += ARaw.substr(i, 8);
            i += 8;
            continue;
        }
        data += static_cast<char>(1U << run);
        data += ARaw.substr(i, run);
        const uint32_t end = (207 + ARaw.size()) % 4096;
        data += static_cast<char>(end >> 4);
        data += static_cast<char>((end & 0x0F) << 4);
        break;
    }
    return Le32Text(static_cast<uint32_t>(data.size() + 12)) + Le32Text(static_cast<uint32_t>(ARaw.size())) + "LZFu" + Le32Text(0)
        + data;
}

TEST(OutlookRtf, CompressedFormsAsPublished)
{
    // Both examples of the compression's description: literals, references into the
    // preamble, and a run that copies what it writes.
    const std::string hello = Bytes({ 0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7, 0xa7,
        0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00,
        0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0 });
    EXPECT_EQ(DecompressOutlookRtf(hello).value_or("?"), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
    const std::string run = Bytes({ 0x1a, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xe2, 0xd4, 0x4b, 0x51,
        0x41, 0x00, 0x04, 0x20, 0x57, 0x58, 0x59, 0x5a, 0x0d, 0x6e, 0x7d, 0x01, 0x0e, 0xb0 });
    EXPECT_EQ(DecompressOutlookRtf(run).value_or("?"), "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}");

    const std::string raw = "{\\rtf1\\ansi Gr\\'fc\\'dfe}";
    EXPECT_EQ(DecompressOutlookRtf(LiteralOnly(raw)).value_or("?"), raw);
    const std::string plain = Le32Text(static_cast<uint32_t>(raw.size() + 12)) + Le32Text(static_cast<uint32_t>(raw.size())) + "MELA"
        + Le32Text(0) + raw;
    EXPECT_EQ(DecompressOutlookRtf(plain).value_or("?"), raw);
    EXPECT_FALSE(DecompressOutlookRtf("short").has_value());
    EXPECT_FALSE(DecompressOutlookRtf(Le32Text(12) + Le32Text(0) + "XXXX" + Le32Text(0)).has_value());
    // Data that ends early gives what it held, never more than the raw size.
    const std::string cut = LiteralOnly(raw).substr(0, 16 + 9 + 4);
    EXPECT_EQ(DecompressOutlookRtf(cut).value_or("?"), raw.substr(0, 11));
}

TEST(OutlookRtf, TheBodyInsideTheRtf)
{
    // HTML kept as RTF: the tags from \*\htmltag, the text outside \htmlrtf; the RTF's
    // own rendering between \htmlrtf and \htmlrtf0 stays out.
    const std::string html = "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                             "{\\*\\htmltag19 <html>}{\\*\\htmltag34 <head>}{\\*\\htmltag41 </head>}"
                             "{\\*\\htmltag50 <body>}\\htmlrtf {\\htmlrtf0 {\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 Gr\\'fc\\'dfe "
                             "\\u8364\\'80 und \\{Klammern\\}\\htmlrtf\\par\\htmlrtf0 }{\\*\\htmltag72 </p>}"
                             "{\\*\\htmltag58 </body>}{\\*\\htmltag27 </html>}}}";
    const TOutlookRtfBody fromHtml = ReadOutlookRtfBody(html, 1252);
    EXPECT_EQ(fromHtml.Kind, TOutlookRtfBody::rbkHtml);
    EXPECT_EQ(fromHtml.Content, "<html><head></head><body><p>Grüße € und {Klammern}</p></body></html>");
    EXPECT_EQ(fromHtml.Text, "Grüße € und {Klammern}\r\n");

    const std::string text = "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}"
                             "{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs20 Zeile 1\\par\r\nZeile\\tab 2\\par\r\n}";
    const TOutlookRtfBody fromText = ReadOutlookRtfBody(text, 1252);
    EXPECT_EQ(fromText.Kind, TOutlookRtfBody::rbkText);
    EXPECT_EQ(fromText.Content, "Zeile 1\r\nZeile\t2\r\n");

    // Plain RTF of another writer: its paragraphs, without the tables, pictures and
    // optional destinations; \u with its fallback, a code page of its own.
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Times;}}{\\stylesheet{\\s0 Normal;}}"
                            "{\\info{\\title Titel}}{\\*\\generator Writer;}\\uc1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\u9731?"
                            "\\par {\\pict\\pngblip 89504e47}\\b fett\\b0\\line Ende}";
    const TOutlookRtfBody other = ReadOutlookRtfBody(rtf, 1252);
    EXPECT_EQ(other.Kind, TOutlookRtfBody::rbkText);
    EXPECT_EQ(other.Content, "Привет ☃\r\nfett\r\nEnde");
}

}
}
