// The linear barcode encoders: Code 128 set choices, GS1-128 elements and separators, check
// digits and the German refusals; the EAN, UPC-A, ITF and ITF-14 module strings against zint.

#include "BarcodePeerSupport.h"

#include "velReport/Rendering/Barcode.h"
#include "velReport/Rendering/BarcodeData.h"

#include <gtest/gtest.h>

#include <set>

using namespace velReport;
using namespace velReport::BarcodeTesting;

namespace {

// Turns the outcome into a string, so that a content accepted by mistake shows up as "(accepted)"
// against the expected message. Other exception types pass through and fail the test.
std::string RefusalOf(TvrBarcodeType AType, const std::string& AText)
{
    try {
        VrEncodeBarcode1D(AType, AText);
    } catch (const EvrBarcodeError& error) {
        return error.what();
    }
    return "(accepted)";
}

std::vector<int> ValuesOf(std::initializer_list<int> AValues)
{
    return std::vector<int>(AValues);
}

} // namespace

TEST(BarcodeTables, Code128PatternsAreElevenModulesOfThreeBarsAndAllDiffer)
{
    std::set<std::string> seen;
    // The stop pattern isn't in this table: it has 13 modules and is kept apart as VrCode128Stop.
    for (const char* pattern : VrCode128Patterns) {
        const std::string modules = pattern;
        ASSERT_EQ(modules.size(), 11u) << modules;
        int bars = 0;
        // A bar begins at a 1 that is first or follows a 0: "11011001100" has such places at 0, 3
        // and 7. Testing i == 0 first keeps the index from going below zero.
        for (size_t i = 0; i < modules.size(); ++i)
            bars += modules[i] == '1' && (i == 0 || modules[i - 1] == '0');
        EXPECT_EQ(bars, 3) << modules;
        EXPECT_EQ(modules.front(), '1');
        // Ending on a space keeps the last bar from merging with the next symbol, which starts
        // with a bar.
        EXPECT_EQ(modules.back(), '0');
        EXPECT_TRUE(seen.insert(modules).second) << modules;
    }
}

TEST(Code128Encoder, SetChoicesFollowTheDigitRuns)
{
    struct Case {
        std::string Text;
        std::vector<int> Values;
    };
    // The values are symbol numbers without the check symbol. 103, 104 and 105 start sets A, B and
    // C; 101, 100 and 99 switch to them. In B a character is its ASCII code less 32 ("A" is 33),
    // in A a control character is its code plus 64 (tab is 73), and in C a value is a pair of
    // digits.
    const std::vector<Case> cases = {
        // Start C, four pairs, no change.
        {"12345678", ValuesOf({105, 12, 34, 56, 78})},
        // Start B; the run of five reaches the end: 1 in B, then C with 23 and 45.
        {"AB12345", ValuesOf({104, 33, 34, 17, 99, 23, 45})},
        // A run of four that neither ends the text nor reaches six stays in B.
        {"AB1234C", ValuesOf({104, 33, 34, 17, 18, 19, 20, 35})},
        // A leading tab starts in A; a later lower-case letter switches to B.
        {"\tAb", ValuesOf({103, 73, 33, 100, 66})},
        // Two or three digits alone start in C; the odd last digit leaves C for B.
        {"42", ValuesOf({105, 42})},
        {"123", ValuesOf({105, 12, 100, 19})},
        // A control character inside B switches to A.
        {"a\nb", ValuesOf({104, 65, 101, 74, 100, 66})},
    };
    // With false as second argument no FNC1 follows the start symbol; the GS1 test below passes
    // true and finds 102 there.
    for (const Case& c : cases)
        EXPECT_EQ(VrEncodeCode128(c.Text, false), c.Values) << c.Text;
}

// VrEncodeCode128 leaves the check symbol out; VrCode128Modules works it out and appends it with
// the stop pattern.
TEST(Code128Encoder, ModulesCarryTheCheckSymbolAndStop)
{
    // "12345678": check (105 + 1*12 + 2*34 + 3*56 + 4*78) mod 103 = 47.
    const std::string modules = VrCode128Modules(VrEncodeCode128("12345678", false));
    std::string expected;
    for (int value : {105, 12, 34, 56, 78, 47})
        expected += VrCode128Patterns[static_cast<size_t>(value)];
    expected += VrCode128Stop;
    EXPECT_EQ(modules, expected);
}

TEST(Gs1Encoder, ElementsSeparatorsAndHumanText)
{
    const auto [code, human] = VrParseGs1Text("(01)09501101530003(10)ABC");
    EXPECT_EQ(code, "0109501101530003" "10ABC");
    EXPECT_EQ(human, "(01)09501101530003(10)ABC");
    // A variable element before another gets FNC1; the last one none.
    const auto [code2, human2] = VrParseGs1Text("(10)AB(21)7(01)09501101530003");
    // FNC1 is held in the code as the character \x01. The literal is split after it because a hex
    // escape takes in all hex digits that follow, so "\x01217" would be read as one number. The
    // human text has no trace of the separators.
    EXPECT_EQ(code2, "10AB\x01" "217\x01" "0109501101530003");
    EXPECT_EQ(human2, "(10)AB(21)7(01)09501101530003");

    // Blanks around brackets and data change neither the modules nor the human text.
    const TvrBarcode1D spaced = VrEncodeBarcode1D(btGs1_128, "(01) 09501101530003 (10) ABC");
    const TvrBarcode1D plain = VrEncodeBarcode1D(btGs1_128, "(01)09501101530003(10)ABC");
    EXPECT_EQ(spaced.Modules, plain.Modules);
    EXPECT_EQ(spaced.Human, "(01)09501101530003(10)ABC");
    // Start C, then FNC1.
    const std::vector<int> values = VrEncodeCode128(code, true);
    // Ends the test before the two elements are read from a list that is too short.
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[0], 105);
    EXPECT_EQ(values[1], 102);
}

TEST(Gs1Encoder, AiLengths)
{
    // -1 means that no fixed length is known. The number of digits matters: "3103" has one, but
    // the shortened "310" doesn't, and "410" has one, but the longer "4100" doesn't.
    const std::vector<std::pair<std::string, int>> cases = {
        {"00", 18}, {"01", 14}, {"02", 14}, {"11", 6}, {"17", 6}, {"14", -1}, {"20", 2},
        {"3103", 6}, {"3650", 6}, {"3700", -1}, {"310", -1}, {"410", 13}, {"4100", -1}, {"10", -1},
    };
    for (const auto& [ai, length] : cases)
        EXPECT_EQ(VrGs1AiLength(ai), length) << ai;
}

TEST(LinearEncoders, RefusalMessages)
{
    struct Case {
        TvrBarcodeType Type;
        std::string Text;
        std::string Message;
    };
    // The cases also fix which check speaks first. An empty EAN or ITF text counts as not numeric,
    // so the digits message comes before the length message. In "(10)Ä" the GS1 parser accepts the
    // element and the Code 128 encoder refuses the letter, under its own name. A refused character
    // is quoted whole, not as a single UTF-8 byte. "*" is refused in Code 39 because it is the
    // start and stop character.
    const std::vector<Case> cases = {
        {btCode128, "", "Code 128: keine Daten."},
        {btCode128, "Grüße", "Code 128: Zeichen \"ü\" ist nicht darstellbar (nur ASCII)."},
        {btGs1_128, "(01)123", "GS1-128: (01) erwartet 14 Zeichen."},
        {btGs1_128, "(00)123", "GS1-128: (00) erwartet 18 Zeichen."},
        {btGs1_128, "(3103)1234567", "GS1-128: (3103) erwartet 6 Zeichen."},
        {btGs1_128, "(1)23", "GS1-128: ungültiger Anwendungsbezeichner \"1\"."},
        {btGs1_128, "(12a)23", "GS1-128: ungültiger Anwendungsbezeichner \"12a\"."},
        {btGs1_128, "01)23", "GS1-128: Anwendungsbezeichner in Klammern erwartet, z. B. \"(01)…\"."},
        {btGs1_128, "(0123", "GS1-128: \")\" fehlt."},
        {btGs1_128, "  ", "GS1-128: keine Daten."},
        {btGs1_128, "(10)Ä", "Code 128: Zeichen \"Ä\" ist nicht darstellbar (nur ASCII)."},
        {btCode39, "", "Code 39: keine Daten."},
        {btCode39, "straße", "Code 39: Zeichen \"ß\" ist nicht darstellbar."},
        {btCode39, "k\xC3\xA4se", "Code 39: Zeichen \"\xC3\xA4\" ist nicht darstellbar."},
        {btCode39, "A*B", "Code 39: Zeichen \"*\" ist nicht darstellbar."},
        {btEan13, "4006381333932", "EAN-13: Prüfziffer falsch (richtig wäre 1)."},
        {btEan13, "40063813339", "EAN-13: 12 oder 13 Ziffern erwartet."},
        {btEan13, "", "EAN-13: nur Ziffern erlaubt."},
        {btEan8, "9638507x", "EAN-8: nur Ziffern erlaubt."},
        {btUpcA, "036000291453", "UPC-A: Prüfziffer falsch (richtig wäre 2)."},
        {btItf14, "154001412887", "ITF-14: 13 oder 14 Ziffern erwartet."},
        {btItf, "", "Interleaved 2 of 5: nur Ziffern erlaubt."},
        {btItf, " 12a4 ", "Interleaved 2 of 5: nur Ziffern erlaubt."},
        {btQr, "x", "Kein eindimensionaler Code."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefusalOf(c.Type, c.Text), c.Message) << c.Text;
}

TEST(LinearEncoders, CheckDigitsAndTexts)
{
    struct Case {
        TvrBarcodeType Type;
        std::string Text;
        std::string HumanLeft, Human, HumanRight;
        size_t Modules;
    };
    // The module counts follow from the structure. EAN-13 is 3 + 42 + 5 + 42 + 3 = 95, EAN-8 3 +
    // 28 + 5 + 28 + 3 = 67. ITF takes 18 a digit pair and 9 for start and stop, so "123", padded
    // to "0123", gives 45. Code 39 takes 16 a character with its gap, plus 31 for both frame
    // characters and one gap. "Abc 12" is start, six characters and check, 8 * 11, plus the stop's
    // 13.
    const std::vector<Case> cases = {
        {btEan13, "400638133393", "4", "006381333931", "", 95},
        {btEan13, " 4006381333931 ", "4", "006381333931", "", 95},
        {btEan8, "9638507", "", "96385074", "", 67},
        {btUpcA, "03600029145", "0", "3600029145", "2", 95},
        {btItf14, "1540014128876", "", "15400141288763", "", 14 / 2 * 18 + 9},
        {btItf, "123", "", "0123", "", 2 * 18 + 9},
        {btItf, "  5678  ", "", "5678", "", 2 * 18 + 9},
        {btCode39, "code-39", "", "*CODE-39*", "", 7 * 16 + 31},
        {btCode128, "Abc 12", "", "Abc 12", "", 8 * 11 + 13},
    };
    for (const Case& c : cases) {
        const TvrBarcode1D symbol = VrEncodeBarcode1D(c.Type, c.Text);
        EXPECT_EQ(symbol.HumanLeft, c.HumanLeft) << c.Text;
        EXPECT_EQ(symbol.Human, c.Human) << c.Text;
        EXPECT_EQ(symbol.HumanRight, c.HumanRight) << c.Text;
        EXPECT_EQ(symbol.Modules.size(), c.Modules) << c.Text;
    }
    // The weights 3 and 1 alternate from the rightmost digit, so one function serves all lengths.
    // For "9638507": 21 + 0 + 15 + 8 + 9 + 6 + 27 = 86, and 4 is missing to 90.
    EXPECT_EQ(VrMod10CheckDigit("400638133393"), 1);
    EXPECT_EQ(VrMod10CheckDigit("9638507"), 4);
    EXPECT_EQ(VrMod10CheckDigit("03600029145"), 2);
    EXPECT_EQ(VrMod10CheckDigit("1540014128876"), 3);
}

TEST(LinearEncoders, GuardsAndCode39Frame)
{
    const TvrBarcode1D ean = VrEncodeBarcode1D(btEan13, "4006381333931");
    // The ranges count modules from 1 and include both ends. The centre guard starts at 46, after
    // 3 guard and 42 digit modules, and is 5 wide.
    EXPECT_EQ(ean.Guards, VrGuardMask(ean.Modules, {{1, 3}, {46, 50}, {93, 95}}));
    // The mask marks the whole range, spaces included: the start guard's modules are 101, its mask
    // is 111.
    EXPECT_EQ(ean.Guards.substr(0, 4), "1110");
    EXPECT_EQ(ean.Guards.substr(44, 7), "0111110");
    const TvrBarcode1D upc = VrEncodeBarcode1D(btUpcA, "036000291452");
    // A UPC-A symbol is the EAN-13 of the same digits with a 0 in front, so modules and guards
    // must agree.
    EXPECT_EQ(upc.Modules, VrEncodeBarcode1D(btEan13, "0036000291452").Modules);
    EXPECT_EQ(upc.Guards, ean.Guards);
    const TvrBarcode1D ean8 = VrEncodeBarcode1D(btEan8, "96385074");
    EXPECT_EQ(ean8.Guards, VrGuardMask(ean8.Modules, {{1, 3}, {32, 36}, {65, 67}}));
    // An empty mask means the symbology has no guard bars.
    EXPECT_TRUE(VrEncodeBarcode1D(btItf, "12").Guards.empty());

    const TvrBarcode1D code39 = VrEncodeBarcode1D(btCode39, "A");
    // Start, gap, "A" (wide bar, narrow space ... wide bar), gap, stop.
    EXPECT_EQ(code39.Modules, std::string(VrCode39StartStop) + "0" + "111010100010111" + "0" + VrCode39StartStop);
    // Positions count from 1: the third character of "ab123c" is the "1", where a run of three
    // starts. A position past the end gives 0 instead of an error.
    EXPECT_EQ(VrDigitRunLength("ab123c", 3), 3);
    EXPECT_EQ(VrDigitRunLength("ab123c", 1), 0);
    EXPECT_EQ(VrDigitRunLength("12", 5), 0);
    // An empty text is not numeric, in line with the digits message that empty EAN and ITF texts
    // get above.
    EXPECT_FALSE(VrIsAllDigits(""));
}

// zint's --dump writes each row as hexadecimal digits of four modules, grouped in pairs.
std::string ZintStyleDump(const std::string& AModules)
{
    // Zeros, that is spaces, fill the last digit on the right: the 95 modules of an EAN-13 become
    // 96, or 24 hex digits in 12 pairs.
    std::string padded = AModules;
    while (padded.size() % 4 != 0)
        padded += '0';
    std::string out;
    static const char* const digits = "0123456789ABCDEF";
    for (size_t i = 0; i < padded.size(); i += 4) {
        if (i > 0 && i % 8 == 0)
            out += ' ';
        // The first module is the highest bit, so "1010" becomes 10 and is written as "A".
        int nibble = 0;
        for (size_t k = 0; k < 4; ++k)
            nibble = nibble * 2 + (padded[i + k] == '1');
        out += digits[nibble];
    }
    return out;
}

TEST(LinearEncoderPeers, ModulesEqualZintDump)
{
    if (!BarcodePeerExists("zint"))
        GTEST_SKIP() << "zint is not installed (scripts/packages/report.txt)";
    struct Case {
        TvrBarcodeType Type;
        const char* ZintType;
        std::string Text;
    };
    // Texts come both with and without their check digit, so the encoder's adding and its checking
    // are both compared with zint. The ITF texts include the odd lengths 3 and 9.
    std::vector<Case> cases;
    for (const char* text : {"400638133393", "4006381333931", "590123412345", "000000000000", "978316148410", "123456789012"})
        cases.push_back({btEan13, "13", text});
    for (const char* text : {"9638507", "96385074", "1234567", "0000000"})
        cases.push_back({btEan8, "13", text});
    for (const char* text : {"03600029145", "036000291452", "12345678901", "99999999999"})
        cases.push_back({btUpcA, "34", text});
    for (const char* text : {"123", "12", "1234567890", "00", "987654321", "31415926535897932384"})
        cases.push_back({btItf, "3", text});
    for (const char* text : {"1540014128876", "15400141288763", "0001234560001"})
        cases.push_back({btItf14, "89", text});
    for (const Case& c : cases) {
        // zint takes the digits without their check digit (it reads eight EAN digits as an
        // EAN-13 and refuses fourteen ITF-14 digits), and adds it itself.
        const size_t full = c.Type == btEan13 ? 13 : c.Type == btEan8 ? 8 : c.Type == btUpcA ? 12 : c.Type == btItf14 ? 14 : 0;
        // "4006381333931" is at full length and loses its last digit, while "400638133393" goes
        // through as it is. Plain ITF has a full length of 0, which means nothing is cut.
        const std::string zintText = full != 0 && c.Text.size() == full ? c.Text.substr(0, full - 1) : c.Text;
        int code = 0;
        std::string dump = RunBarcodePeer({"zint", "-b", c.ZintType, "-d", zintText, "--dump"}, code);
        ASSERT_EQ(code, 0) << c.Text;
        // Trailing blanks and newlines would make equal dumps differ, since ZintStyleDump writes
        // none at the end.
        while (!dump.empty() && (dump.back() == '\n' || dump.back() == ' '))
            dump.pop_back();
        // EAN/UPC rows end at the symbol; zint pads nothing else on a single row.
        const std::string first = dump.substr(0, dump.find('\n'));
        EXPECT_EQ(ZintStyleDump(VrEncodeBarcode1D(c.Type, c.Text).Modules), first) << c.ZintType << " " << c.Text;
    }
}
