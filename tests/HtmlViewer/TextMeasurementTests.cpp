#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/WebFonts.h"

#include "Core/ScanWork.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace HtmlViewer;
using HtmlViewerTests::LibraryMd5Hex;
using HtmlViewerTests::U8;

namespace {

class TextMeasurement : public HtmlViewerTests::FakeTextBackendTest { };

class TMapCache final : public IHtmlTextMeasureCache {
public:
    bool TryGetValue(const std::string& AKey, float& AValue) override
    {
        const auto it = Values.find(AKey);
        if (it == Values.end())
            return false;
        AValue = it->second;
        return true;
    }
    void StoreValue(const std::string& AKey, float AValue) override { Values.emplace(AKey, AValue); }
    std::map<std::string, float> Values;
};

}

TEST_F(TextMeasurement, FamilyResolution)
{
    // The fake has Arial, Times New Roman, Segoe UI, Segoe UI Emoji, Calibri, Consolas.
    EXPECT_EQ(ResolveFontFamilyList("ui-serif", "x"), "Times New Roman");
    EXPECT_EQ(MapGenericFontFamily("ui-serif"), "");
    EXPECT_EQ(MapGenericFontFamily("system-ui"), "Segoe UI");
    EXPECT_EQ(ResolveFontFamilyList("Foo, 'Bar Baz'", "x"), "Times New Roman");
    EXPECT_EQ(ResolveFontFamilyList("", "x"), "");
    EXPECT_EQ(ResolveFontFamilyList("Open Sans, sans-serif", "x"), "Arial");
    EXPECT_EQ(ResolveFontFamilyList("Open Sans", "x"), "Segoe UI");
    EXPECT_EQ(ResolveFontFamilyList("\"Calibri\"", "x"), "Calibri");
    EXPECT_EQ(UnquoteFontFamilyName("  ' Segoe UI '  "), "Segoe UI");
    const std::string arabic = U8({ 0x0645, 0x0631, 0x062D, 0x0628, 0x0627 });
    EXPECT_EQ(ResolveFontFamily("Arial", arabic), "Segoe UI");
    EXPECT_EQ(ResolveFontFamily("Calibri", arabic), "Calibri");
    EXPECT_EQ(ResolveFontFamily("Arial", "hi " + U8({ 0x1F600 })), "Segoe UI Emoji");
    EXPECT_EQ(ResolveFontFamily("Segoe UI Emoji", "hi " + U8({ 0x1F600 })), "Segoe UI Emoji");
}

TEST_F(TextMeasurement, WidthsLetterSpacingAndRuns)
{
    // 0.5 em per cluster: 5 px at 10 px.
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "ab", 10, 0, "Arial", 0), 10);
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "ab", 10, 0, "Arial", 2), 12);
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, U8({ 0x200F, 0x202B }), 10, 0, "Arial", 0), 0);
    // An emoji is a square of the font size.
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "a" + U8({ 0x1F600 }), 10, 0, "Arial", 0), 15);
    // Latin then Hebrew: two runs of different direction; one spacing between them.
    const std::string mixed = "ab" + U8({ 0x05D0, 0x05D1 });
    const std::vector<THtmlTextShapingRun> runs = BuildTextShapingRuns(mixed, "Arial", mtdAuto);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].ScriptTag, "latin");
    EXPECT_EQ(runs[1].ScriptTag, "hebrew");
    EXPECT_EQ(runs[1].TextDirection, mtdRtl);
    EXPECT_FLOAT_EQ(MeasureShapedTextWidth(nullptr, mixed, 10, 0, "Arial", 2, mtdAuto), 20 + 2 + 2 + 2);
    EXPECT_EQ(BuildShapingRunSignature(runs, mtdAuto).Hex().size(), 32u);
    EXPECT_NE(BuildShapingRunSignature(runs, mtdAuto), BuildShapingRunSignature(runs, mtdRtl));
}

TEST_F(TextMeasurement, GraphemeAdvancesMatchPrefixWidthsInOnePass)
{
    const std::string text = "ab" + U8({ 0x1F600 }) + "c" + U8({ 0x05D0, 0x05D1 });
    const std::vector<float> advances = MeasureGraphemeAdvances(nullptr, text, 10, 0, "Arial", 1, mtdAuto);
    ASSERT_EQ(advances.size(), 6u);
    // The same as measuring every prefix (the definition), for each cluster.
    const std::vector<std::string_view> clusters = SplitGraphemeClusters(text);
    std::string prefix;
    for (size_t i = 0; i < clusters.size(); ++i) {
        prefix += clusters[i];
        EXPECT_FLOAT_EQ(advances[i], MeasureShapedTextWidth(nullptr, prefix, 10, 0, "Arial", 1, mtdAuto)) << i;
    }
    // A long unbroken token: one measurement per run, so 50,000 clusters stay fast.
    const std::string longToken(50000, 'x');
    const std::vector<float> many = MeasureGraphemeAdvances(nullptr, longToken, 10, 0, "Arial", 0, mtdLtr);
    ASSERT_EQ(many.size(), 50000u);
    EXPECT_FLOAT_EQ(many.back(), 250000);
    std::string head, tail;
    ASSERT_TRUE(SplitOverlongToken(nullptr, longToken, 1234, 10, 0, "Arial", 0, mtdLtr, head, tail));
    EXPECT_EQ(head.size(), 246u);
    EXPECT_EQ(tail.size(), 50000u - 246u);
}

TEST_F(TextMeasurement, HeightsAndMinContent)
{
    // A maximum width below 40 wraps at 40: "aaaa bbbb" is 45 px wide at 10 px.
    EXPECT_FLOAT_EQ(MeasureTextHeight(nullptr, "aaaa bbbb", 10, 10, 0, "Arial"), 25);
    EXPECT_FLOAT_EQ(MeasureTextHeight(nullptr, "aaaa bbbb", 100, 10, 0, "Arial"), 12.5f);
    // Pieces of docs/a.b?x=1 are docs/, a.b?, x= and 1; the widest is docs/.
    EXPECT_FLOAT_EQ(MeasureMinContentWidth(nullptr, "docs/a.b?x=1", 10, 0, "Arial", 0), 25);
    EXPECT_FLOAT_EQ(MeasureMinContentWidth(nullptr, "aa\tbbb ccc", 10, 0, "Arial", 0), 15);
}

TEST_F(TextMeasurement, CacheKeysAndCache)
{
    const std::string key = BuildWidthKey("ab", 13.25f, 3, "Arial", 0.125f);
    EXPECT_EQ(key, "text-width|" + Md5Hex("ab") + "|0|132|3|arial|ls=12");
    EXPECT_EQ(BuildHeightKey(U8({ 0x05D0 }), 99.5f, 10, 0, "X"), "text-height|" + Md5Hex(U8({ 0x05D0 })) + "|100|100|0|x|dir=2");
    TMapCache cache;
    EXPECT_FLOAT_EQ(MeasureTextWidth(&cache, "abc", 10, 0, "Arial", 0), 15);
    ASSERT_EQ(cache.Values.size(), 1u);
    cache.Values.begin()->second = 99;
    EXPECT_FLOAT_EQ(MeasureTextWidth(&cache, "abc", 10, 0, "Arial", 0), 99);
}

// Short texts are digested here, not through the crypto library: the same digits for
// every length across the padding boundaries (55, 56, 63, 64 bytes and the block
// multiples), bytes above 0x7F, and both sides of the size where the library takes over.
TEST_F(TextMeasurement, Md5AgreesWithTheCryptoLibrary)
{
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
        "57edf4a22be3c955ac49da2e2107b67a");
    std::string text;
    for (int length = 0; length <= 1100; ++length) {
        EXPECT_EQ(Md5Hex(text), LibraryMd5Hex(text)) << length;
        text += static_cast<char>(length % 3 == 0 ? 0xC0 + length % 32 : 'a' + length % 26);
    }
}

// Long texts digested again come from the process's kept digests: texts of one size that
// differ in one byte only (first, last and three between), asked in turns and again in
// reverse, each give the crypto library's digits, as do texts well above the size at
// which the library takes over.
TEST_F(TextMeasurement, RecentLongDigestsAgreeWithTheCryptoLibrary)
{
    std::vector<std::string> texts;
    const std::string base(5000, 'q');
    for (size_t at : { size_t(0), size_t(1000), size_t(2500), size_t(4000), size_t(4999) })
        for (char c : { 'a', 'b', 'c', 'd' }) {
            std::string text = base;
            text[at] = c;
            texts.push_back(text);
        }
    texts.push_back(base);
    texts.push_back(std::string(70000, 'r'));
    for (int turn = 0; turn < 3; ++turn)
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string& text = turn == 1 ? texts[texts.size() - 1 - i] : texts[i];
            EXPECT_EQ(Md5Hex(text), LibraryMd5Hex(text)) << turn << " " << i;
        }
}

// Widths and heights of texts up to 256 bytes are filed under keys that hold the text
// itself: a look-up computes no digest, cold or warm. Sizes and letter spacings that the
// digest keys rounded to one entry still share one; a longer text is keyed by its digest.
TEST_F(TextMeasurement, CacheLookUpsOfShortTextsComputeNoDigest)
{
    TMapCache cache;
    const uint64_t before = Md5DigestsOnThisThread();
    EXPECT_FLOAT_EQ(MeasureTextWidth(&cache, "abc", 10, 0, "Arial", 0), 15);
    EXPECT_FLOAT_EQ(MeasureTextWidth(&cache, "abc", 10, 0, "Arial", 0), 15);
    EXPECT_FLOAT_EQ(MeasureTextWidth(&cache, "abc", 10.01f, 0, "ARIAL", 0.001f), 15);
    EXPECT_FLOAT_EQ(MeasureTextHeight(&cache, "aaaa bbbb", 10, 10, 0, "Arial"), 25);
    EXPECT_FLOAT_EQ(MeasureTextHeight(&cache, "aaaa bbbb", 10.2f, 10, 0, "Arial"), 25);
    const std::string hebrew = U8({ 0x05D0, 0x05D1 });
    EXPECT_FLOAT_EQ(MeasureTextWidth(&cache, hebrew, 10, 0, "Arial", 0),
        MeasureTextWidth(nullptr, hebrew, 10, 0, "Arial", 0));
    EXPECT_EQ(Md5DigestsOnThisThread(), before);
    EXPECT_EQ(cache.Values.size(), 3u);

    // Every input that tells two measurements apart gives an entry of its own.
    struct TCase {
        const char* Text;
        float Size;
        THtmlFontStyles Styles;
        const char* Family;
        float LetterSpacing;
    };
    const TCase cases[] = { { "abd", 10, 0, "Arial", 0 }, { "abc", 10.1f, 0, "Arial", 0 }, { "abc", 10, 1, "Arial", 0 },
        { "abc", 10, 0, "Arial ", 0 }, { "abc", 10, 0, "Arial", 0.01f }, { "ab", 10, 0, "Arial", 0 } };
    for (const TCase& c : cases) {
        const size_t count = cache.Values.size();
        MeasureTextWidth(&cache, c.Text, c.Size, c.Styles, c.Family, c.LetterSpacing);
        EXPECT_EQ(cache.Values.size(), count + 1) << c.Text << " " << c.Size << " " << c.Family;
    }

    const std::string longText(300, 'x');
    const uint64_t beforeLong = Md5DigestsOnThisThread();
    EXPECT_FLOAT_EQ(MeasureTextWidth(&cache, longText, 10, 0, "Arial", 0), 1500);
    EXPECT_EQ(Md5DigestsOnThisThread(), beforeLong + 1);
    EXPECT_EQ(cache.Values.count(BuildWidthKey(longText, 10, 0, "Arial", 0)), 1u);
}

TEST_F(TextMeasurement, ScriptsAndDirections)
{
    EXPECT_EQ(ScriptOfGrapheme(U8({ '1', 0xFE0F, 0x20E3 })), "emoji");
    EXPECT_EQ(PrimaryScriptOfText(", " + U8({ 0x0E01 })), "thai");
    EXPECT_TRUE(TextNeedsComplexShaping(U8({ 0x0E01 })));
    EXPECT_FALSE(TextNeedsComplexShaping(U8({ 0x05D0 })));
    EXPECT_TRUE(HasComplexClusters("e" + U8({ 0x0301 })));
    EXPECT_FALSE(HasComplexClusters("abc"));
    EXPECT_EQ(FirstStrongDirection(U8({ 0x202B }) + "1" + U8({ 0x05D0 })), mtdLtr); // digits count as ltr here
    EXPECT_EQ(FirstStrongDirection(U8({ 0x0416 })), mtdLtr); // a Cyrillic letter
    EXPECT_EQ(FirstStrongDirection("--"), mtdAuto);
    EXPECT_EQ(StripBidiControls("a" + U8({ 0x200E, 0x2067 }) + "b"), "ab");
    EXPECT_EQ(StripBidiEmbeddingControls("a" + U8({ 0x200E, 0x2067 }) + "b"), "a" + U8({ 0x200E }) + "b");
    EXPECT_TRUE(ContainsOnlyBidiEmbeddingControls(U8({ 0x202A, 0x2069 })));
    EXPECT_FALSE(ContainsOnlyBidiEmbeddingControls(""));
    EXPECT_FALSE(ContainsOnlyBidiEmbeddingControls(U8({ 0x200E })));
}

// A long unbroken token of emoji and neutral characters has no strong character, so
// finding its direction reads it to the end; it has a text piece between every two
// emoji, and asking once per piece made the measurement quadratic in the token.
TEST_F(TextMeasurement, TokensOfEmojiAndNeutralsMeasureInWorkLinearInTheirLength)
{
    const auto token = [](size_t APairs) {
        std::string text;
        for (size_t i = 0; i < APairs; ++i)
            text += U8({ 0x1F600 }) + ".";
        return text;
    };
    const std::string single = token(2000);
    const std::string twice = token(4000);
    using TMeasure = std::function<void(const std::string&)>;
    const std::pair<const char*, TMeasure> measures[] = {
        { "width", [](const std::string& AText) { MeasureTextWidth(nullptr, AText, 10, 0, "Arial", 0); } },
        { "shaped width", [](const std::string& AText) { MeasureShapedTextWidth(nullptr, AText, 10, 0, "Arial", 0, mtdAuto); } },
        { "advances", [](const std::string& AText) { MeasureGraphemeAdvances(nullptr, AText, 10, 0, "Arial", 0, mtdAuto); } },
        { "min-content", [](const std::string& AText) { MeasureMinContentWidth(nullptr, AText, 10, 0, "Arial", 0); } },
    };
    for (const auto& [name, measure] : measures) {
        const uint64_t work = Velmora::Core::MeasureScanWork([&] { measure(single); });
        const uint64_t workTwice = Velmora::Core::MeasureScanWork([&] { measure(twice); });
        EXPECT_LT(static_cast<double>(workTwice), 2.2 * static_cast<double>(work) + 100) << name;
    }
    // The same widths as before: 4,000 emoji squares and 4,000 dots of half an em.
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, twice, 10, 0, "Arial", 0), 4000 * 10 + 4000 * 5);
    EXPECT_FLOAT_EQ(MeasureGraphemeAdvances(nullptr, twice, 10, 0, "Arial", 0, mtdAuto).back(), 4000 * 10 + 4000 * 5);
}

// Printable ASCII answers cluster counts, the complex-cluster, complex-shaping and
// script tests and the direction-run head from its bytes. The same text with a middle
// dot after it (one cluster, one UTF-16 unit, common script, neutral direction, neither
// white space nor a bracket: nothing it could change) goes the general way, and must
// give the same answers: every text of one or two characters, and every text of up to
// four characters over letters, digits, brackets, separators, terminators and a space.
TEST_F(TextMeasurement, AsciiTextFactsAgreeWithTheGeneralPath)
{
    std::vector<std::string> texts;
    for (char a = 0x20; a < 0x7F; ++a) {
        texts.push_back(std::string(1, a));
        for (char b = 0x20; b < 0x7F; ++b)
            texts.push_back(std::string { a, b });
    }
    const std::string alphabet = "aZ0 ($.,%-+#)[";
    const std::function<void(const std::string&)> grow = [&](const std::string& text) {
        if (text.size() >= 3)
            texts.push_back(text);
        if (text.size() == 4)
            return;
        for (char c : alphabet)
            grow(text + c);
    };
    grow("");
    for (const char* word : { "Summer123", "items.67", "$49,45", "50%12", "a(1)", "a(b)", "x1.5y", "ab cd12", "e-mail",
             "(12)ab", "ab[cd]12", "1a2b3c" })
        texts.push_back(word);
    const std::string dot = U8({ 0x00B7 });
    for (const std::string& text : texts) {
        const std::string general = text + dot;
        ASSERT_EQ(CountGraphemeClusters(text) + 1, CountGraphemeClusters(general)) << "[" << text << "]";
        ASSERT_EQ(HasComplexClusters(text), HasComplexClusters(general)) << "[" << text << "]";
        ASSERT_EQ(TextNeedsComplexShaping(text), TextNeedsComplexShaping(general)) << "[" << text << "]";
        ASSERT_EQ(PrimaryScriptOfText(text), PrimaryScriptOfText(general)) << "[" << text << "]";
        ASSERT_EQ(DirectionRunHeadBytes(text), DirectionRunHeadBytes(general)) << "[" << text << "]";
    }
    // What the direction-run head cuts: a letter run before digits, a terminator or
    // separator between letters and digits, an opening bracket before digits.
    EXPECT_EQ(DirectionRunHeadBytes("Summer123"), 6u);
    EXPECT_EQ(DirectionRunHeadBytes("items.67"), 5u);
    EXPECT_EQ(DirectionRunHeadBytes("a(1)"), 1u);
    EXPECT_EQ(DirectionRunHeadBytes("a(b)"), 0u);
    EXPECT_EQ(DirectionRunHeadBytes("$49,45"), 0u);
}

// The signature of a printable ASCII text's one run, written straight from the text, is
// the general writer's for that run, with as many digests counted: across the lengths
// where the text's digest and the signature's text take one block or two, long texts the
// general path takes over, families in other cases, padded or too long for the buffer,
// and every base direction.
TEST_F(TextMeasurement, PlainAsciiSignatureIsTheGeneralOne)
{
    std::vector<std::string> texts = { "a", "0", "$49,", "Summer123", "(x)", "a b", "~", "Hello, World!" };
    for (size_t length : { 54u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1022u, 1023u, 1024u, 1500u }) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>(0x20 + (i * 7) % 95);
        texts.push_back(text);
    }
    const std::vector<std::string> families = { "Liberation Sans", " Arial ", "DejaVu Sans Mono", "", "X",
        std::string(160, 'Q'), std::string(300, 'q') };
    for (const std::string& family : families) {
        for (const std::string& text : texts) {
            for (const THtmlTextDirectionKind direction : { mtdAuto, mtdLtr, mtdRtl }) {
                std::vector<THtmlTextShapingRun> runs(1);
                SetPlainAsciiShapingRun(runs.front(), text, family);
                const uint64_t before = Md5DigestsOnThisThread();
                const THtmlShapingRunSignature general = BuildShapingRunSignature(runs, direction);
                const uint64_t generalDigests = Md5DigestsOnThisThread() - before;
                const THtmlShapingRunSignature direct = BuildPlainAsciiShapingRunSignature(text, family, direction);
                EXPECT_EQ(direct, general) << text.size() << " [" << text.substr(0, 20) << "] " << family.size() << " "
                                           << int(direction);
                EXPECT_EQ(Md5DigestsOnThisThread() - before - generalDigests, generalDigests) << text.size();
            }
        }
    }
    // Taken many at once, the signatures are the same, whatever their number and however
    // texts of one, two and more blocks (and those left to the general writer) mix in a
    // batch; each still counts its two digests.
    std::vector<THtmlPlainAsciiSignatureRequest> requests;
    for (size_t i = 0; i < texts.size() * families.size() * 3; ++i)
        requests.push_back({ texts[(i * 5) % texts.size()], families[(i / texts.size()) % families.size()],
            i % 3 == 0 ? mtdAuto : i % 3 == 1 ? mtdLtr : mtdRtl });
    for (const size_t count : { size_t(1), size_t(7), size_t(8), size_t(9), size_t(33), requests.size() }) {
        const std::span<const THtmlPlainAsciiSignatureRequest> batch(requests.data(), count);
        std::vector<THtmlShapingRunSignature> together(count);
        const uint64_t before = Md5DigestsOnThisThread();
        BuildPlainAsciiShapingRunSignatures(batch, together.data());
        const uint64_t digests = Md5DigestsOnThisThread() - before;
        uint64_t single = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t at = Md5DigestsOnThisThread();
            EXPECT_EQ(together[i], BuildPlainAsciiShapingRunSignature(batch[i].Text, batch[i].CanvasFamily, batch[i].Direction))
                << count << " " << i << " " << batch[i].Text.size() << " " << batch[i].CanvasFamily.size();
            single += Md5DigestsOnThisThread() - at;
        }
        EXPECT_EQ(digests, single) << count;
    }
}

// The bidi-control scan reads eight bytes at a time: a lead byte of a control (0xD8,
// 0xE2) at every place of texts of every length up to 24, among ASCII and other lead
// and continuation bytes, is found as a byte-by-byte scan finds it, and nothing else is.
TEST_F(TextMeasurement, BidiControlScanFindsEveryLeadByte)
{
    const auto reference = [](std::string_view text) {
        for (char c : text)
            if (c == '\xD8' || c == '\xE2')
                return true;
        return false;
    };
    const std::string fillers[] = { "a", "\xC3", "\xE3", "\x80", "\xFF", "\x7F", "\xD9", "\xE1" };
    const std::string leads[] = { "", "\xD8", "\xE2" };
    for (size_t length = 0; length <= 24; ++length) {
        for (const std::string& filler : fillers) {
            for (const std::string& lead : leads) {
                for (size_t at = 0; at < std::max<size_t>(length, 1); ++at) {
                    std::string text;
                    for (size_t i = 0; i < length; ++i)
                        text += i == at && !lead.empty() ? lead : filler;
                    EXPECT_EQ(MayHoldBidiControl(text), reference(text))
                        << length << " " << at << " " << int(static_cast<unsigned char>(filler[0]));
                }
            }
        }
    }
}

// Printable ASCII outside a web-font scope takes shortcuts (one run, the family answer
// kept per list, no emoji split); inside an empty scope the general path answers, and
// both must agree.
TEST_F(TextMeasurement, AsciiShortcutsAgreeWithTheGeneralPath)
{
    const std::vector<std::string> texts = { "Summer", "$49,", "50%", "(x)", "...", " ", "a-b", "12", "x1.5y", "~",
        "Hello, World!", "--", "#", "*", "0" };
    const std::vector<std::string> families = { "Arial", "'Nowhere Sans', serif", "", "Calibri, Arial", "monospace" };
    struct TResult {
        std::vector<THtmlTextShapingRun> Runs;
        std::string Family;
        float Width = 0;
    };
    const auto measure = [](const std::string& text, const std::string& family, THtmlTextDirectionKind direction) {
        TResult result;
        result.Runs = BuildTextShapingRuns(text, family, direction);
        result.Family = ResolveCanvasFontFamily(family, text);
        result.Width = MeasureShapedTextWidth(nullptr, text, 13.333f, hfsBold, family, 0.5f, direction);
        return result;
    };
    for (const std::string& family : families) {
        for (const std::string& text : texts) {
            for (const THtmlTextDirectionKind direction : { mtdAuto, mtdLtr, mtdRtl }) {
                const TResult shortcut = measure(text, family, direction);
                THtmlWebFontScope scope;
                THtmlWebFontScopeActivation active(&scope);
                const TResult general = measure(text, family, direction);
                EXPECT_EQ(shortcut.Runs, general.Runs) << "[" << text << "] " << family << " " << int(direction);
                EXPECT_EQ(shortcut.Family, general.Family) << text << " " << family;
                EXPECT_EQ(shortcut.Width, general.Width) << text << " " << family;
            }
        }
    }
}
