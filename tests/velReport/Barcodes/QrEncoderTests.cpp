// The QR encoder: its mode, version and mask decisions, the version blocks, refusals, the
// field arithmetic, and its versions against qrencode's over every version and level.

#include "BarcodePeerSupport.h"

#include "velReport/Rendering/Barcode.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReport::BarcodeTesting;

namespace {

// The longest text of the character that fits the version at the level, in the mode the
// character selects (a digit: numeric, "a": byte).
int QrLongestFitting(char AChar, int AVersion, TvrQrLevel ALevel)
{
    // The budget in bits comes from the encoder's own codeword function, so these lengths are only
    // as right as VrQrDataCodewords; BlockCapacitiesOfTheStandard pins that function to fixed
    // numbers at some versions.
    const int capacity = VrQrDataCodewords(AVersion, ALevel) * 8;
    const bool numeric = AChar >= '0' && AChar <= '9';
    // The length field widens at versions 10 and 27 for digits and at version 10 for bytes, so the
    // same text costs more bits once such a step is crossed.
    const int countBits = numeric ? (AVersion <= 9 ? 10 : AVersion <= 26 ? 12 : 14) : (AVersion <= 9 ? 8 : 16);
    int n = 0;
    // Three digits take 10 bits, a remaining pair 7 and a single digit 4. At 1-L there are 152
    // bits: 41 digits need 4 + 10 + 130 + 7 = 151 and fit, 42 need 154 and do not, so the result
    // is 41.
    auto bits = [&](int N) { return 4 + countBits + (numeric ? N / 3 * 10 + (N % 3 == 1 ? 4 : N % 3 == 2 ? 7 : 0) : 8 * N); };
    // The cost never falls as the text grows, so the first length that does not fit ends the
    // search.
    while (bits(n + 1) <= capacity)
        ++n;
    return n;
}

// Indexed by the numeric value of TvrQrLevel, so the letters must stay in the enum's order.
const char* const QrLevelLetters = "LMQH";

} // namespace

TEST(QrEncoder, ModesFollowTheWholeText)
{
    struct Case {
        std::string Text;
        int Mode;
        int Version;
    };
    // One lowercase letter moves the whole text to mode 4. 1-M offers 128 bits; the 19 bytes of
    // the last text need 4 + 8 + 152 = 164, hence version 2.
    const std::vector<Case> cases = {
        {"01234567", 1, 1},
        {"HELLO WORLD 42", 2, 1},
        {"HELLO WORLd", 4, 1},
        {"https://example.org", 4, 2},
    };
    for (const Case& c : cases) {
        const TvrQrChoice choice = VrEncodeQrChoice(c.Text, qlM);
        EXPECT_EQ(choice.Mode, c.Mode) << c.Text;
        EXPECT_EQ(choice.Version, c.Version) << c.Text;
        EXPECT_EQ(static_cast<int>(choice.Matrix.size()), 4 * c.Version + 17) << c.Text;
    }
    // Umlauts count two bytes each: 4 mode + 8 count + 8 x 2 x 3 bits.
    const TvrQrChoice umlauts = VrEncodeQrChoice("äöü", qlL);
    EXPECT_EQ(umlauts.Mode, 4);
    EXPECT_EQ(umlauts.DataBits, 4 + 8 + 48);
}

TEST(QrEncoder, RefusesEmptyAndTooLong)
{
    // Turns acceptance and refusal into comparable strings. An exception of another type is not
    // caught here and fails the test.
    auto message = [](const std::string& AText, TvrQrLevel ALevel) -> std::string {
        try {
            VrEncodeQr(AText, ALevel);
        } catch (const EvrBarcodeError& error) {
            return error.what();
        }
        return "(accepted)";
    };
    EXPECT_EQ(message("", qlL), "QR-Code: keine Daten.");
    const std::string longText(2000, 'a');
    EXPECT_EQ(message(longText, qlL), "(accepted)");
    // 2000 bytes need 4 + 16 + 16000 = 16020 bits. Level H ends at 1276 codewords, or 10208 bits,
    // in version 40, so the same text is refused there.
    EXPECT_EQ(VrEncodeQrChoice(longText, qlL).Version, 33);
    EXPECT_EQ(message(longText, qlH), "QR-Code: Text zu lang für die gewählte Fehlerkorrektur.");
    // 40-L holds 2956 x 8 = 23648 bits: 2953 bytes take 23644, one more takes 23652.
    EXPECT_EQ(message(std::string(2953, 'a'), qlL), "(accepted)");
    EXPECT_EQ(message(std::string(2954, 'a'), qlL), "QR-Code: Text zu lang für die gewählte Fehlerkorrektur.");
    // 7089 digits are 2363 groups of three: 4 + 14 + 23630 = 23648 bits, the whole capacity.
    // Another digit would add 4.
    EXPECT_EQ(message(std::string(7089, '7'), qlL), "(accepted)");
    EXPECT_EQ(message(std::string(7090, '7'), qlL), "QR-Code: Text zu lang für die gewählte Fehlerkorrektur.");
}

TEST(QrEncoder, BlockCapacitiesOfTheStandard)
{
    // Data codewords of ISO/IEC 18004 Table 7 at some versions.
    struct Case {
        int Version;
        TvrQrLevel Level;
        int Data;
    };
    const std::vector<Case> cases = {
        {1, qlL, 19}, {1, qlM, 16}, {1, qlQ, 13}, {1, qlH, 9}, {5, qlQ, 62}, {7, qlM, 124},
        {10, qlH, 122}, {21, qlL, 932}, {27, qlQ, 808}, {40, qlL, 2956}, {40, qlH, 1276},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VrQrDataCodewords(c.Version, c.Level), c.Data) << c.Version << QrLevelLetters[c.Level];
}

TEST(QrEncoder, TextFillingAVersionExactlyStaysWithoutTerminator)
{
    int checked = 0;
    for (int level = 0; level < 4; ++level)
        for (int version = 1; version <= 40; ++version) {
            const int n = QrLongestFitting('5', version, static_cast<TvrQrLevel>(level));
            const TvrQrChoice choice = VrEncodeQrChoice(std::string(static_cast<size_t>(n), '5'), static_cast<TvrQrLevel>(level));
            ASSERT_EQ(choice.Version, version) << n;
            // DataBits leaves out the terminator. A text with spare bits, such as 151 of 152 at
            // 1-L, is passed over here; the 7089 digits at 40-L use all 23648 and are counted.
            if (choice.DataBits != choice.CapacityBits)
                continue;
            ++checked;
        }
    // Some of these fill their version to the last bit; the encoder still put no more in.
    EXPECT_GT(checked, 0);
    // Byte mode: 4 + 8 + 8 x 17 = 148 of 152 bits at 1-L, so the terminator is 4 bits.
    const TvrQrChoice byte = VrEncodeQrChoice(std::string(17, 'a'), qlL);
    EXPECT_EQ(byte.Version, 1);
    EXPECT_EQ(byte.CapacityBits - byte.DataBits, 4);
    // One byte more makes 4 + 8 + 144 = 156 bits, over the 152 of version 1.
    EXPECT_EQ(VrEncodeQrChoice(std::string(18, 'a'), qlL).Version, 2);
}

TEST(QrEncoder, VersionBlocksFromVersionSeven)
{
    for (int version = 1; version <= 40; ++version) {
        const int n = QrLongestFitting('1', version, qlL);
        const TvrQrMatrix matrix = VrEncodeQr(std::string(static_cast<size_t>(n), '1'), qlL);
        const int s = static_cast<int>(matrix.size());
        ASSERT_EQ(s, 4 * version + 17);
        // Smaller symbols carry no version blocks, so only their side length is checked.
        if (version < 7)
            continue;
        // The version fills the top six of the 18 bits: the version 7 word 0x07C94 shifted right
        // by 12 gives 7 again.
        const uint32_t bits = VrBchEncode(static_cast<uint32_t>(version), 7973, 6, 18);
        for (int i = 0; i < 18; ++i) {
            const bool dark = ((bits >> i) & 1u) != 0;
            // Bit 0 is the lowest bit of the word. At version 7 the side is 45, so the block
            // covers rows 34 to 36 and columns 0 to 5; bit 4 lies at row 35, column 1. The second
            // block is the same one with row and column exchanged.
            EXPECT_EQ(matrix[static_cast<size_t>(s - 11 + i % 3)][static_cast<size_t>(i / 3)], dark) << version << " bit " << i;
            EXPECT_EQ(matrix[static_cast<size_t>(i / 3)][static_cast<size_t>(s - 11 + i % 3)], dark) << version << " bit " << i;
        }
    }
    // The version 7 word of the standard's Annex D.
    EXPECT_EQ(VrBchEncode(7, 7973, 6, 18), 0x07C94u);
    // The format word of level M, mask 0 is the mask pattern itself.
    EXPECT_EQ(VrBchEncode(0, 1335, 5, 15) ^ 21522u, 0x5412u);
    // Level L, mask 4: 110011000101111.
    EXPECT_EQ(VrBchEncode(1 * 8 + 4, 1335, 5, 15) ^ 21522u, 0x662Fu);
}

TEST(QrEncoder, TheLowestPenaltyWinsAndTheLowerMaskOnATie)
{
    int ties = 0;
    for (int k = 1; k <= 400; ++k) {
        const std::string text = std::to_string(k);
        const TvrQrChoice choice = VrEncodeQrChoice(text, qlL);
        int best = 0;
        // The strict comparison keeps the lower mask when penalties are equal, which is the rule
        // the encoder is held to.
        for (int mask = 1; mask < 8; ++mask)
            if (choice.Penalties[mask] < choice.Penalties[best])
                best = mask;
        EXPECT_EQ(choice.Mask, best) << text;
        // Searching above best is enough, because an equal penalty below it would have been best
        // itself. The break counts a text once however many masks tie.
        for (int mask = best + 1; mask < 8; ++mask)
            if (choice.Penalties[mask] == choice.Penalties[best]) {
                ++ties;
                break;
            }
    }
    // The texts above include ties, so the lower-mask rule was exercised.
    EXPECT_GT(ties, 0);
}

TEST(QrEncoder, GaloisFieldAndReedSolomon)
{
    // The second call shows that repeating the initialisation does no harm: the products below are
    // computed after it.
    VrInitGaloisTables();
    VrInitGaloisTables();
    EXPECT_EQ(VrGfMultiply(0, 7), 0);
    EXPECT_EQ(VrGfMultiply(2, 128), 29);  // x^8 = x^4 + x^3 + x^2 + 1
    // Addition is exclusive or, so equal terms cancel: (x + 1)(x^2 + x + 1) = x^3 + 1, which is 9
    // rather than 21.
    EXPECT_EQ(VrGfMultiply(3, 7), 9);
    // ISO/IEC 18004 Annex I: "01234567" at 1-M.
    const std::vector<uint8_t> data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    const std::vector<uint8_t> ecc = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    EXPECT_EQ(VrReedSolomon(data, 10), ecc);
    TBits bits;
    // Bits are packed from the high end: 0001 and 0000001000 give 00010000 001000, and the
    // unfinished second byte is filled with zeros to 0x20.
    bits.Append(1, 4);
    bits.Append(8, 10);
    EXPECT_EQ(bits.Count, 14);
    EXPECT_EQ(bits.Data, (std::vector<uint8_t>{0x10, 0x20}));
}

TEST(QrEncoderPeers, VersionsEqualQrencodes)
{
    if (!BarcodePeerExists("qrencode"))
        GTEST_SKIP() << "qrencode is not installed (scripts/packages/report.txt)";
    for (int level = 0; level < 4; ++level)
        for (int version = 1; version <= 40; ++version)
            for (char c : {'7', 'a'}) {
                const int n = QrLongestFitting(c, version, static_cast<TvrQrLevel>(level));
                // Both sides of each boundary are compared: the longest text that fits the version
                // and the first that needs a larger one.
                for (int length : {n, n + 1}) {
                    // Nothing lies above version 40, so its text of n + 1 characters would be
                    // refused.
                    if (length < 1 || (version == 40 && length > n))
                        continue;
                    const std::string text(static_cast<size_t>(length), c);
                    // The margin is set to 0 so that the number of output lines equals the side of
                    // the symbol.
                    std::vector<std::string> args = {"qrencode", "-t", "ASCII", "-m", "0", "-l", std::string(1, QrLevelLetters[level])};
                    if (c == 'a')
                        args.push_back("-8");
                    args.push_back(text);
                    int code = 0;
                    const std::string ascii = RunBarcodePeer(args, code);
                    ASSERT_EQ(code, 0) << text.size();
                    const int rows = static_cast<int>(std::count(ascii.begin(), ascii.end(), '\n'));
                    // Inverts side = 4 x version + 17: 25 lines give version 2.
                    const int theirs = (rows - 17) / 4;
                    EXPECT_EQ(VrEncodeQrChoice(text, static_cast<TvrQrLevel>(level)).Version, theirs)
                        << QrLevelLetters[level] << " " << c << " x " << length;
                }
            }
}
