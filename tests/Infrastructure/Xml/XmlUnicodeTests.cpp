/*
 * Pins the Unicode steps around an XML parser with literal inputs and outputs. DecodeXmlBytes
 * turns raw bytes in several encodings into UTF-8; PrepareXmlForParser rewrites characters above
 * U+FFFF as ASCII placeholders and replaces what XML 1.0 forbids. RestoreAstralPlaceholders turns
 * the placeholders back, so some checks chain the two to prove the round trip.
 * RepairUtf8SurrogatePairs is checked alone on surrogate halves stored as three bytes each.
 */
#include "Infrastructure/Xml/XmlUnicode.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using namespace std::string_literals;

const std::string Grinning = "\xF0\x9F\x98\x80";  // U+1F600
// Six hex digits, filled with zeros: 0x1F600 is written 01F600.
const std::string GrinningPlaceholder = "__VELMORA_UTF32_01F600__";

TEST(PrepareXmlForParser, Table)
{
    struct TCase {
        const char* Name;
        std::string Input;
        std::string Expected;
    };
    // Halves combine only side by side: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. With a blank
    // between them each becomes U+FFFD. Malformed references stay as written.
    const std::vector<TCase> cases {
        {"decimal reference above the BMP", "<a>&#128512;</a>", "<a>" + GrinningPlaceholder + "</a>"},
        {"hex reference above the BMP", "<a>&#x1F600;</a>", "<a>" + GrinningPlaceholder + "</a>"},
        {"surrogate references side by side", "&#xD83D;&#xDE00;", GrinningPlaceholder},
        {"lone high surrogate reference", "&#xD83D;", "&#xFFFD;"},
        {"surrogate references apart", "&#xD83D; &#xDE00;", "&#xFFFD; &#xFFFD;"},
        {"reference above U+10FFFF", "&#x110000;", "&#xFFFD;"},
        {"BMP reference stays", "&#xE9;&amp;&#233;", "&#xE9;&amp;&#233;"},
        {"no digits", "&#;&#x;", "&#;&#x;"},
        {"no semicolon", "&#x1F600 x", "&#x1F600 x"},
        {"too large for 32 bits", "&#99999999999;", "&#99999999999;"},
        {"character above the BMP", "a" + Grinning + "b", "a" + GrinningPlaceholder + "b"},
        {"CESU pair in the text", "\xED\xA0\xBD\xED\xB8\x80", GrinningPlaceholder},
        {"lone low surrogate", "x\xED\xB8\x80y", "x&#xFFFD;y"},
        {"NUL and form feed become blanks, tab stays", "a\0b\fc\td\r\n"s, "a b c\td\r\n"},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "  "},
        {"C1 controls are copied", "\xC2\x85", "\xC2\x85"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PrepareXmlForParser(c.Input), c.Expected) << c.Name;
}

TEST(RestoreAstralPlaceholders, Table)
{
    EXPECT_EQ(RestoreAstralPlaceholders("a" + GrinningPlaceholder + "b"), "a" + Grinning + "b");
    EXPECT_EQ(RestoreAstralPlaceholders("plain text"), "plain text");
    // Each breaks one rule: a value below U+10000, a G among the digits, no closing underscores, a
    // value above U+10FFFF.
    for (std::string kept : {"__VELMORA_UTF32_00FFFF__", "__VELMORA_UTF32_01G600__", "__VELMORA_UTF32_01F600", "__VELMORA_UTF32_110000__"})
        EXPECT_EQ(RestoreAstralPlaceholders("x" + kept + "y"), "x" + kept + "y");
    EXPECT_EQ(RestoreAstralPlaceholders(PrepareXmlForParser("&#128512;&#x1F600;")), Grinning + Grinning);
    // Found by fuzzing: text ending in the prefix without its last "_" hid the
    // placeholder right after it (CESU-8 emoji after "__VELMORA_UTF32").
    EXPECT_EQ(RestoreAstralPlaceholders(PrepareXmlForParser("<m__VELMORA_UTF32\xed\xa0\xbd\xed\xb8\x80" "EL")),
        "<m__VELMORA_UTF32" + Grinning + "EL");
    // A bare prefix must not swallow the start of the real placeholder behind it.
    EXPECT_EQ(RestoreAstralPlaceholders("__VELMORA_UTF32_" + GrinningPlaceholder), "__VELMORA_UTF32_" + Grinning);
}

TEST(RepairUtf8SurrogatePairs, SixBytePairsBecomeFourBytes)
{
    EXPECT_EQ(RepairUtf8SurrogatePairs("\xED\xA0\xBD\xED\xB8\x80"), Grinning);
    EXPECT_EQ(RepairUtf8SurrogatePairs("\xEF\xBB\xBFok"), "ok");
    std::string lone = RepairUtf8SurrogatePairs("\xED\xA0\xBD");
    // The number of replacement characters is left open; only the stray 0xED must be gone.
    EXPECT_EQ(lone.find("\xED"), std::string::npos);
    EXPECT_NE(lone.find("\xEF\xBF\xBD"), std::string::npos);  // decoder's U+FFFD
}

TEST(DecodeXmlBytes, EncodingChoice)
{
    EXPECT_EQ(DecodeXmlBytes(""), "");
    // The s suffix keeps the embedded NULs; a plain literal would end at the first one.
    EXPECT_EQ(DecodeXmlBytes("\xFF\xFE<\0a\0"s), "<a");
    EXPECT_EQ(DecodeXmlBytes("\xFE\xFF\0<\0a"s), "<a");
    EXPECT_EQ(DecodeXmlBytes("<\0?\0x\0"s), "<?x");
    EXPECT_EQ(DecodeXmlBytes("\0<\0?\0x"s), "<?x");
    // The byte '=' is 0x3D, so the little-endian units are D83D DE00.
    EXPECT_EQ(DecodeXmlBytes("\xFF\xFE=\xD8\x00\xDE"s), Grinning);
    // Windows-1252 has the euro sign at 0x80 and nothing at 0x81, which becomes U+0081.
    std::string cp1252 = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>\x80\x81\xE9</a>";
    EXPECT_EQ(DecodeXmlBytes(cp1252), "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>\xE2\x82\xAC\xC2\x81\xC3\xA9</a>");
    EXPECT_EQ(DecodeXmlBytes("<?xml encoding='latin1'?>\x80"), "<?xml encoding='latin1'?>\xC2\x80");
    // An encoding named far behind the declaration must not count: read as ISO-8859-1, C3 A9 would
    // grow to C3 83 C2 A9.
    std::string late = "<?xml version=\"1.0\"?><!--" + std::string(600, ' ') + "encoding=\"iso-8859-1\"--><a>\xC3\xA9</a>";
    EXPECT_NE(DecodeXmlBytes(late).find("<a>\xC3\xA9</a>"), std::string::npos);
    EXPECT_EQ(DecodeXmlBytes("<a>\xED\xA0\xBD\xED\xB8\x80</a>"), "<a>" + Grinning + "</a>");
}

}
}
