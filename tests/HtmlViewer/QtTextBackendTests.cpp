#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/WebFonts.h"

#include "Core/LanguageLibrary.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QFont>
#include <QtGui/QFontInfo>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

using namespace HtmlViewer;

namespace {

// The Qt back end over the pinned font set, offscreen; one application per process.
class QtTextBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UsePinnedFontConfiguration();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        EnsureOffscreenGuiApplication();
        InstallQtTextBackend();
    }
    static void TearDownTestSuite()
    {
        SetTextBackend(nullptr);
        ResetFontFamilyAnswers();
    }

    // hb-shape's unhinted advance sum in font units, scaled to the size.
    static double HbWidth(const std::string& font, const std::string& text, double size)
    {
        int status = 0;
        static std::map<std::string, std::string> upems;
        std::string& upemText = upems[font];
        if (upemText.empty())
            upemText = HtmlViewerTests::RunCommand("/usr/bin/python3 -c "
                + HtmlViewerTests::ShellQuote("import sys; from fontTools.ttLib import TTFont; "
                                              "print(TTFont(sys.argv[1])['head'].unitsPerEm)")
                + " " + HtmlViewerTests::ShellQuote(font),
            status);
        EXPECT_EQ(status, 0);
        const std::string json = HtmlViewerTests::RunCommand("hb-shape --font-funcs=ot --no-glyph-names --no-clusters "
                                                             "--output-format=json "
                + HtmlViewerTests::ShellQuote(font) + " " + HtmlViewerTests::ShellQuote(text),
            status);
        EXPECT_EQ(status, 0) << json;
        long sum = 0;
        for (size_t at = json.find("\"ax\":"); at != std::string::npos; at = json.find("\"ax\":", at + 5))
            sum += std::stol(json.substr(at + 5));
        return static_cast<double>(sum) * size / std::stod(upemText);
    }
};

constexpr const char* LiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* Carlito = "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf";

// AWords measured with the shaping shortcuts come out to the bit as wide as fully shaped,
// each side from an empty width cache.
void ExpectShortcutWidthsAsShaped(IHtmlTextBackend& ABackend, const std::vector<std::string>& AWords, const char* AFamily,
    float ASize, THtmlFontStyles AStyles)
{
    QtSetHarfBuzzShortcuts(false);
    ABackend.ClearMeasureCache();
    std::vector<float> shaped;
    for (const std::string& word : AWords)
        shaped.push_back(ABackend.MeasureRunWidth(word, ASize, AStyles, AFamily, mtdLtr));
    QtSetHarfBuzzShortcuts(true);
    ABackend.ClearMeasureCache();
    for (size_t i = 0; i < AWords.size(); ++i)
        EXPECT_EQ(ABackend.MeasureRunWidth(AWords[i], ASize, AStyles, AFamily, mtdLtr), shaped[i])
            << AFamily << " " << ASize << " " << int(AStyles) << " '" << AWords[i] << "'";
}

}

TEST_F(QtTextBackend, WidthsMatchUnhintedShaping)
{
    int status = 0;
    HtmlViewerTests::RunCommand("command -v hb-shape >/dev/null", status);
    if (status != 0)
        GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    struct Font {
        const char* File;
        const char* Family;
    };
    for (const Font& font : { Font { LiberationSans, "Liberation Sans" }, Font { Carlito, "Carlito" } }) {
        ASSERT_TRUE(std::ifstream(font.File).good()) << font.File;
        for (const char* text : { "Hello World Hello World", "AVATAR Wave, To. 1234567890", "office fjord" }) {
            for (double size : { 13.333, 14.667, 16.0 }) {
                const float ours = GetTextBackend()->MeasureRunWidth(text, static_cast<float>(size), 0, font.Family, mtdLtr);
                EXPECT_NEAR(ours, HbWidth(font.File, text, size), 0.02) << font.Family << " " << size << " " << text;
            }
        }
    }
}

// Widths measured together in one layout (a line per text) are the widths measured one
// by one, to the bit: kerning pairs, ligatures, digits, punctuation, spaces at either
// end, a non-ASCII word.
TEST_F(QtTextBackend, PrefetchedWidthsAreTheSingleWidths)
{
    std::vector<std::string> words = { "AV", "To", "Ty", "Wa", "LT", "f.", "office", "fjord", "1234567890", "$49,",
        "50%", "(x)", "Y.", "r,", "AVATAR", "T", "i", "W", "--", "a-b", "Summer", "exchanges", "\xC3\xA9t\xC3\xA9", " ",
        "A ", " V" };
    for (int i = 0; i < 200; ++i)
        words.push_back("w" + std::to_string(i * 37) + (i % 3 == 0 ? "." : ""));
    const std::vector<std::string_view> views(words.begin(), words.end());
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    // DejaVu Sans in italic is left to Qt's layout (a line per text there).
    for (const char* family : { "Arial", "Times New Roman", "Carlito", "DejaVu Sans" }) {
        for (const float size : { 13.333f, 14.667f, 16.0f }) {
            for (const THtmlFontStyles styles : { THtmlFontStyles(0), hfsBold, hfsItalic }) {
                backend->ClearMeasureCache();
                std::vector<float> single;
                for (const std::string& word : words)
                    single.push_back(backend->MeasureRunWidth(word, size, styles, family, mtdLtr));
                backend->ClearMeasureCache();
                backend->MeasureRunWidth("x", size, styles, family, mtdLtr);
                backend->PrefetchRunWidths(views, size, styles, family, mtdLtr);
                ASSERT_EQ(QtCachedWidthCount(), words.size() + 1) << "not measured together";
                for (size_t i = 0; i < words.size(); ++i)
                    EXPECT_EQ(backend->MeasureRunWidth(words[i], size, styles, family, mtdLtr), single[i])
                        << family << " " << size << " " << int(styles) << " " << words[i];
            }
        }
    }
}

// Words of characters the face's layout cannot touch, summed from their glyphs'
// advances, measure to the bit as shaped: every printable ASCII character alone and
// after and before a letter, digits (Arial kerns "11" only), kerning pairs,
// punctuation, in every pinned family, style and a few sizes, and every pair of
// characters in two faces; such a word costs no shaping call, one with an adjusted pair
// in it does.
TEST_F(QtTextBackend, UntouchedWordsMeasureAsShaped)
{
    std::vector<std::string> words = { "2024", "2021", "11", "1", "0", "50%", "$49,", "AV", "To", "LT", "ALL", "PAY",
        "office", "fjord", "<>", "#$%&", "!?", "(x)", "[y]", "{z}", "a|b", "x#y", "--", "a-b", "'q'", "\"r\"", "fi",
        "ffl", "Wa", "Ty", "Y.", "r,", "1234567890", "9876543", "Summer", "exchanges" };
    for (char c = 0x20; c < 0x7F; ++c) {
        words.push_back(std::string(1, c));
        words.push_back(std::string("A") + c);
        words.push_back(std::string(1, c) + "V");
    }
    for (int i = 0; i < 120; ++i)
        words.push_back(std::to_string(i * 7919 % 100000));
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    for (const char* family : { "Arial", "Times New Roman", "Courier New", "Carlito", "Caladea", "DejaVu Sans" }) {
        for (const float size : { 13.333f, 14.667f, 16.0f }) {
            for (const THtmlFontStyles styles : { THtmlFontStyles(0), hfsBold, hfsItalic })
                ExpectShortcutWidthsAsShaped(*backend, words, family, size, styles);
        }
    }
    // Every pair of printable ASCII characters, where pair adjustments decide.
    std::vector<std::string> pairs;
    for (char a = 0x20; a < 0x7F; ++a)
        for (char b = 0x20; b < 0x7F; ++b)
            pairs.push_back(std::string { a, b });
    for (const char* family : { "Arial", "Carlito" }) {
        for (const THtmlFontStyles styles : { THtmlFontStyles(0), hfsBold })
            ExpectShortcutWidthsAsShaped(*backend, pairs, family, 16, styles);
    }
    backend->ClearMeasureCache();
    uint64_t shapes = QtHarfBuzzShapeCount();
    backend->MeasureRunWidth("2024", 16, 0, "Arial", mtdLtr);
    backend->MeasureRunWidth("2021", 16, 0, "Arial", mtdLtr);
    EXPECT_EQ(QtHarfBuzzShapeCount(), shapes) << "a word of untouched digits was shaped";
    backend->MeasureRunWidth("2011", 16, 0, "Arial", mtdLtr);
    EXPECT_EQ(QtHarfBuzzShapeCount(), shapes + 1) << "Arial kerns 11: its adjustment is learnt by shaping the pair";
    backend->MeasureRunWidth("1911", 16, 0, "Arial", mtdLtr);
    backend->MeasureRunWidth("1101", 16, 0, "Arial", mtdLtr);
    EXPECT_EQ(QtHarfBuzzShapeCount(), shapes + 1) << "a word with a learnt pair was shaped";
    backend->MeasureRunWidth("2011", 16.5f, 0, "Arial", mtdLtr);
    EXPECT_EQ(QtHarfBuzzShapeCount(), shapes + 2) << "the adjustment was not learnt again for another size";
    backend->ClearMeasureCache();
    backend->MeasureRunWidth("3011", 16, 0, "Arial", mtdLtr);
    EXPECT_EQ(QtHarfBuzzShapeCount(), shapes + 3) << "a cold measurement kept what an earlier one learnt";
}

// Words whose neighbour pairs the face adjusts (listed pairs and class pairs of its
// kerning, digits, punctuation, pairs that overlap in runs of three and more) measure to
// the bit as shaped when summed from advances and learnt pair adjustments: every triple
// of characters that kern often, and longer words, in faces that kern by class (Arial's
// and Carlito's letters, DejaVu Sans), regular and bold. Each pair is shaped once to
// learn it: words made of pairs already seen cost no shaping call.
TEST_F(QtTextBackend, PairedWordsMeasureAsShaped)
{
    const std::string kerning = "AVTWYLPFoeayrvw.,-1'fT0";
    std::vector<std::string> words = { "AVAVAV", "To.", "Ty,", "111", "1111", "11.11", "LTA", "P.A.", "Wave", "Yoyo",
        "r.r.r", "F.,", "T-T", "AWAY", "VA11", "office", "today", "starts", "conditions", "exchanges", "Summer",
        "lasts;", "items.", "$49,", "50%", "returns124", "below94", "Tervane" };
    for (const char a : kerning)
        for (const char b : kerning)
            for (const char c : kerning)
                words.push_back(std::string { a, b, c });
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    for (const char* family : { "Arial", "Carlito", "DejaVu Sans" }) {
        for (const float size : { 13.333f, 16.0f }) {
            for (const THtmlFontStyles styles : { THtmlFontStyles(0), hfsBold })
                ExpectShortcutWidthsAsShaped(*backend, words, family, size, styles);
        }
    }
    // Liberation Sans kerns its letters by class and names them as the bases of its
    // accents: once the pairs of "today" and "starts" are learnt, words of those pairs
    // are summed.
    backend->ClearMeasureCache();
    backend->MeasureRunWidth("today", 15, 0, "Arial", mtdLtr);
    backend->MeasureRunWidth("starts", 15, 0, "Arial", mtdLtr);
    const uint64_t shapes = QtHarfBuzzShapeCount();
    for (const char* word : { "toda", "oday", "tarts", "start", "tart", "arts", "day" })
        backend->MeasureRunWidth(word, 15, 0, "Arial", mtdLtr);
    EXPECT_EQ(QtHarfBuzzShapeCount(), shapes) << "a word of learnt pairs was shaped";
}

// Runs in one face and script are measured by HarfBuzz over the face Qt resolved, and
// must come out as wide as the layout DrawRun paints: kerning pairs, ligatures, digits,
// punctuation, no-break spaces, accents and combining marks, Cyrillic (Macedonian) and
// Greek, in every pinned family and style.
TEST_F(QtTextBackend, MeasuredWidthsAgreeWithThePaintedLayout)
{
    const std::vector<std::string> runs = { "AVATAR Wave, To. Ty", "office fjord ffi", "1234567890 $49,99 50%",
        "(x) [y] {z} \"q\" 'r' a-b --", "Caf\xC3\xA9 na\xC3\xAFve \xC3\x9C\xC3\x9Fung", "A\xC2\xA0" "B\xC2\xA0" "C",
        "e\xCC\x81 a\xCC\x88", "\xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB5\xD1\x98\xD1\x82\xD0\xB5, "
                         "\xD1\x9F\xD0\xB5\xD0\xBC\xD0\xBF\xD0\xB5\xD1\x80 \xD1\x92\xD0\xB0\xD0\xBA",
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5",
        "Summer sale starts today with up to 50% off selected items." };
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    int compared = 0;
    const uint64_t before = QtHarfBuzzMeasuredCount();
    for (const char* family : { "Arial", "Times New Roman", "Courier New", "Carlito", "Caladea", "DejaVu Sans", "" }) {
        for (const float size : { 11.0f, 13.333f, 14.667f, 16.0f, 21.5f }) {
            for (const THtmlFontStyles styles : { THtmlFontStyles(0), hfsBold, hfsItalic, THtmlFontStyles(hfsBold | hfsItalic) }) {
                backend->ClearMeasureCache();
                for (const std::string& run : runs) {
                    const float measured = backend->MeasureRunWidth(run, size, styles, family, mtdLtr);
                    const float painted = PaintedRunAdvance(run, size, styles, family, mtdLtr);
                    // Qt rounds each advance of the 64x size from FreeType's scaled value,
                    // HarfBuzz from font units: at most 1/64 px there per glyph, 1/4096 px
                    // here (the byte count bounds the glyph count).
                    EXPECT_NEAR(measured, painted, 0.001f + static_cast<float>(run.size()) / 4096.0f)
                        << "'" << family << "' " << size << " " << int(styles) << " " << run;
                    ++compared;
                }
            }
        }
    }
    // Nearly all of them went through HarfBuzz (a family without an italic face or a
    // face without a character is left to Qt).
    EXPECT_GT(QtHarfBuzzMeasuredCount() - before, static_cast<uint64_t>(compared) / 2);
}

// The back end takes one family name: a CSS family list reaches it resolved (a name
// it does not know, a whole list among them, is matched by Qt to a face of its own,
// and that face is painted). Whatever the name, the width is the width of the face Qt
// resolved for it, to the bit, however that face was named, and it is the painted
// width; the faces HarfBuzz measures are filed by name and style, so a name must not
// pick up the face of another name.
TEST_F(QtTextBackend, NamesMeasureAsTheFaceQtResolvesThemTo)
{
    const std::vector<std::string> names = { "Arial, Helvetica, sans-serif", "No Such Family 123", "Carlito",
        "'Times New Roman', serif", "Liberation Mono,monospace", "ARIAL", "Liberation Sans" };
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    for (const std::string& name : names) {
        for (const THtmlFontStyles styles : { THtmlFontStyles(0), hfsBold, hfsItalic }) {
            // As the back end names it: one family (a list is one unknown name to Qt).
            QFont font;
            font.setFamily(QString::fromStdString(name));
            font.setPixelSize(939);
            font.setBold((styles & hfsBold) != 0);
            font.setItalic((styles & hfsItalic) != 0);
            const std::string resolved = QFontInfo(font).family().toStdString();
            ASSERT_FALSE(resolved.empty()) << name;
            for (const char* text : { "AVATAR Wave, To. 1234567890", "office fjord" }) {
                backend->ClearMeasureCache();
                const float byName = backend->MeasureRunWidth(text, 14.667f, styles, name, mtdLtr);
                backend->ClearMeasureCache();
                const float byFace = backend->MeasureRunWidth(text, 14.667f, styles, resolved, mtdLtr);
                EXPECT_EQ(byName, byFace) << name << " as " << resolved << " " << int(styles) << " " << text;
                EXPECT_NEAR(byName, PaintedRunAdvance(text, 14.667f, styles, name, mtdLtr), 0.01f)
                    << name << " " << int(styles) << " " << text;
            }
        }
    }
}

// What HarfBuzz alone would measure differently from Qt's layout is left to Qt, and so
// measures exactly as painted: characters from a fallback font, right to left, tabs and
// soft hyphens, two scripts in one run, emoji.
TEST_F(QtTextBackend, RunsNeedingQtsLayoutAreLeftToIt)
{
    struct TCase {
        const char* Name;
        std::string Text;
        THtmlTextDirectionKind Direction;
    };
    const std::vector<TCase> cases = {
        { "a character from a fallback font", "Kanji \xE6\xBC\xA2\xE5\xAD\x97", mtdLtr },
        { "right to left", "abc def", mtdRtl },
        { "Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", mtdRtl },
        { "a tab", "a\tb", mtdLtr },
        { "a soft hyphen", "Sil\xC2\xAD" "be", mtdLtr },
        { "Latin and Greek in one run", "abc\xCE\xA9", mtdLtr },
        { "an emoji", "ok \xF0\x9F\x98\x80", mtdLtr },
        { "a zero-width joiner", "a\xE2\x80\x8D" "b", mtdLtr },
    };
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    for (const TCase& c : cases) {
        backend->ClearMeasureCache();
        const uint64_t before = QtHarfBuzzMeasuredCount();
        const float measured = backend->MeasureRunWidth(c.Text, 16, 0, "Arial", c.Direction);
        EXPECT_EQ(QtHarfBuzzMeasuredCount(), before) << c.Name;
        EXPECT_EQ(measured, PaintedRunAdvance(c.Text, 16, 0, "Arial", c.Direction)) << c.Name;
    }
}

TEST_F(QtTextBackend, AvailabilityWithMetricCompatibleSubstitutes)
{
    EXPECT_TRUE(IsFontFamilyAvailable("Liberation Sans"));
    EXPECT_TRUE(IsFontFamilyAvailable("Arial"));
    EXPECT_TRUE(IsFontFamilyAvailable("Times New Roman"));
    EXPECT_TRUE(IsFontFamilyAvailable("Courier New"));
    EXPECT_TRUE(IsFontFamilyAvailable("Calibri"));
    EXPECT_TRUE(IsFontFamilyAvailable("Cambria"));
    EXPECT_TRUE(IsFontFamilyAvailable("Segoe UI Emoji"));
    EXPECT_FALSE(IsFontFamilyAvailable("Segoe UI"));
    EXPECT_FALSE(IsFontFamilyAvailable("No Such Family 123"));
    // A Calibri list no longer falls through to the serif default.
    EXPECT_EQ(ResolveFontFamilyList("Calibri, sans-serif", "x"), "Calibri");
    EXPECT_EQ(EmojiFontFamily(), "Segoe UI Emoji");
    // Arial measures as Liberation Sans.
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "Hello", 16, 0, "Arial", 0),
        GetTextBackend()->MeasureRunWidth("Hello", 16, 0, "Liberation Sans", mtdLtr));
}

TEST_F(QtTextBackend, MeasuresOnWorkerThreads)
{
    const float expected = MeasureTextWidth(nullptr, "Hello World", 14.667f, 0, "Arial", 0);
    const float height = MeasureTextHeight(nullptr, "Hello World Hello World", 60, 14.667f, 0, "Arial");
    ASSERT_GT(expected, 50);
    EXPECT_GT(height, 2 * 14.667f);
    std::vector<float> results(8, 0), heights(8, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 50; ++k) {
                GetTextBackend()->ClearMeasureCache();
                results[i] = MeasureTextWidth(nullptr, "Hello World", 14.667f, 0, "Arial", 0);
                heights[i] = MeasureTextHeight(nullptr, "Hello World Hello World", 60, 14.667f, 0, "Arial");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_FLOAT_EQ(results[i], expected);
        EXPECT_FLOAT_EQ(heights[i], height);
    }
}

TEST_F(QtTextBackend, WebFontsStayInTheirDocument)
{
    // A document declares "Arial" with the bytes of Carlito: only that document sees it.
    std::ifstream in(Carlito, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    const float arial = MeasureTextWidth(nullptr, "Hello World", 16, 0, "Arial", 0);
    const float carlito = MeasureTextWidth(nullptr, "Hello World", 16, 0, "Carlito", 0);
    ASSERT_GT(std::fabs(arial - carlito), 1.0f);
    {
        THtmlWebFontScope mail;
        ASSERT_TRUE(mail.RegisterWebFont("Arial", bytes));
        EXPECT_TRUE(mail.RegisterWebFont(" arial ", bytes)); // same key, at once
        EXPECT_EQ(mail.RegisteredFontCount(), 1u);
        {
            THtmlWebFontScopeActivation active(&mail);
            EXPECT_NEAR(MeasureTextWidth(nullptr, "Hello World", 16, 0, "Arial", 0), carlito, 0.01);
            EXPECT_TRUE(IsWebFontFamily("ARIAL"));
        }
        // Outside the document: the installed Arial, and no web family.
        EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "Hello World", 16, 0, "Arial", 0), arial);
        EXPECT_FALSE(IsWebFontFamily("Arial"));
        THtmlWebFontScope other;
        THtmlWebFontScopeActivation active(&other);
        EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "Hello World", 16, 0, "Arial", 0), arial);
    }
    // Released with the document: the program's families are as before.
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "Hello World", 16, 0, "Arial", 0), arial);
}

// What the program does at start: the Qt back end becomes the process back end, and
// the family answers of the back end before it are forgotten.
TEST_F(QtTextBackend, InstalledAsTheProcessBackEnd)
{
    SetTextBackend(CreateFakeTextBackend());
    ResetFontFamilyAnswers();
    EXPECT_TRUE(IsFontFamilyAvailable("Segoe UI")); // the fake's answer, now remembered
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "iiii", 16, 0, "Arial", 0), 32);

    InstallQtTextBackend();
    EXPECT_FALSE(IsFontFamilyAvailable("Segoe UI")); // not in the pinned set, no known substitute
    const float qt = CreateQtTextBackend()->MeasureRunWidth("iiii", 16, 0, "Arial", mtdLtr);
    EXPECT_NE(qt, 32);
    EXPECT_FLOAT_EQ(MeasureTextWidth(nullptr, "iiii", 16, 0, "Arial", 0), qt);
}

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets or clears an environment variable for one scope.
class TEnvironmentValue {
public:
    TEnvironmentValue(const char* name, const char* value)
        : FName(name)
    {
        const char* old = std::getenv(name);
        FHad = old != nullptr;
        if (FHad)
            FOld = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TEnvironmentValue()
    {
        if (FHad)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    bool FHad = false;
    std::string FOld;
};

}

// The pinned configuration comes from the data folder beside the program's folder (the
// build tree has a copy of the source file there), or from VELMORA_FONTCONFIG_FILE.
TEST(PinnedFontConfiguration, FromTheDataFolderOrTheEnvironment)
{
    namespace fs = std::filesystem;
    {
        TEnvironmentValue unset("VELMORA_FONTCONFIG_FILE", nullptr);
        const std::string path = PinnedFontConfigurationFile();
        EXPECT_EQ(path,
            (fs::path(Velmora::Core::ProgramDirectory()) / ".." / "share" / "velmora" / "velmora-fonts.conf")
                .lexically_normal()
                .string());
        const std::string source = ReadText(VELMORA_TEST_DATA_DIR "/../../src/HtmlViewer/Text/velmora-fonts.conf");
        ASSERT_FALSE(source.empty());
        EXPECT_EQ(ReadText(path), source);
    }
    {
        TEnvironmentValue empty("VELMORA_FONTCONFIG_FILE", "");
        EXPECT_EQ(fs::path(PinnedFontConfigurationFile()).filename(), "velmora-fonts.conf");
        EXPECT_EQ(fs::path(PinnedFontConfigurationFile()).parent_path().filename(), "velmora");
    }
    {
        TEnvironmentValue chosen("VELMORA_FONTCONFIG_FILE", "/etc/velmora/fonts.conf");
        EXPECT_EQ(PinnedFontConfigurationFile(), "/etc/velmora/fonts.conf");
    }
    {
        TEnvironmentValue relative("VELMORA_FONTCONFIG_FILE", "conf/../fonts.conf");
        EXPECT_EQ(PinnedFontConfigurationFile(), (fs::current_path() / "fonts.conf").string());
    }
}

namespace {

std::vector<THtmlTextLayoutToken> LaidOutLongTokens(const std::string& AToken, float& AHeight)
{
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = AToken;
    run.FontSize = 16;
    run.FontFamily = "Arial";
    run.FontColor = 0xFF000000;
    bool truncated = false;
    THtmlTextLayoutBreakToken resume;
    return LayoutTextParagraphsEx(nullptr, BuildParagraphsFromRuns({ run }), { 0, 0, 600, 100000 }, 16, "Arial",
        0xFF000000, mtaLeft, 0, {}, AHeight, truncated, resume, 0, 0, false, 0, 0, 0);
}

float LaidOutTokenHeight(const std::string& AToken)
{
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = AToken;
    run.FontSize = 16;
    run.FontFamily = "Arial";
    run.FontColor = 0xFF000000;
    float height = 0;
    bool truncated = false;
    THtmlTextLayoutBreakToken resume;
    LayoutTextParagraphsEx(nullptr, BuildParagraphsFromRuns({ run }), { 0, 0, 600, 100000 }, 16, "Arial", 0xFF000000,
        mtaLeft, 0, {}, height, truncated, resume, 0, 0, false, 0, 0, 0);
    return height;
}

}

// A token wider than the measuring width (a few emoji and characters repeated without a
// blank) stands on one line as high as that of a short token of the same characters: its
// line height was the height of the whole token wrapped at 10,000 px, hundreds of px.
TEST_F(QtTextBackend, ALongTokenIsOneLineHigh)
{
    const std::string unit = "a" + HtmlViewerTests::U8({ 0x1F600 }) + "-";
    std::string longToken;
    for (int i = 0; i < 1500; ++i)
        longToken += unit;
    const float shortHeight = LaidOutTokenHeight(unit + unit);
    ASSERT_GT(shortHeight, 0);
    EXPECT_FLOAT_EQ(LaidOutTokenHeight(longToken), shortHeight);
    // Its painted text stays within its line (it was moved up by half the wrapped height).
    float height = 0;
    const std::vector<THtmlTextLayoutToken> tokens = LaidOutLongTokens(longToken, height);
    ASSERT_FALSE(tokens.empty());
    for (const THtmlTextLayoutToken& token : tokens) {
        const TRectF bounds = ComputeTokenTextBounds(token);
        EXPECT_GE(bounds.Top, token.Rect.Top - 1);
        EXPECT_LE(bounds.Bottom, token.Rect.Bottom + 1);
    }
}

// A token's line height comes from the height of its distinct characters, which for
// printable ASCII are measured in byte order (one measurement for all words of the same
// letters): with the real fonts that is the height of the characters as they stand, in
// every family kind (pinned, substituted, generic, missing, a list), style and size.
TEST_F(QtTextBackend, LineHeightsOfAsciiWordsDoNotDependOnTheirOrder)
{
    const std::vector<std::string> words = { "w12345", "54321w", "50%", "$49,", "Hello", "olleH", "e-mail",
        "(x+y)*z", "Qg|", "~`^_", "a b", "MMMWWW",
        // Not ASCII: measured as they stand.
        "na\xC3\xAFve", "ok\xF0\x9F\x91\x8D", "\xD8\xA8" "1a", "a1\xD8\xA8", "\xE4\xB8\xAD" "1x" };
    for (const std::string family : { "Times New Roman", "Arial", "Verdana", "'Nowhere Sans', serif", "monospace",
             "Carlito, Arial" }) {
        for (const THtmlFontStyles styles : { THtmlFontStyles(0), THtmlFontStyles(hfsBold | hfsItalic) }) {
            for (const float size : { 9.0f, 16.0f, 37.5f }) {
                for (const std::string& word : words) {
                    THtmlLayoutRun run;
                    run.Text = word;
                    run.FontSize = size;
                    run.FontFamily = family;
                    run.Bold = (styles & hfsBold) != 0;
                    run.Italic = (styles & hfsItalic) != 0;
                    run.PreserveWhitespace = true;
                    run.NoWrapText = true;
                    float height = 0;
                    const std::vector<THtmlTextLayoutToken> tokens = LayoutTextParagraphs(nullptr,
                        BuildParagraphsFromRuns({ run }), { 0, 0, 2000, 1000 }, size, family, 0xFF000000, mtaLeft, 0,
                        {}, height, 0);
                    ASSERT_FALSE(tokens.empty()) << word;
                    const std::string resolved = ResolveFontFamily(family, word);
                    if (FastSameText(resolved, "Arial"))
                        continue; // Arial's line height is fixed by its size
                    // Liberation Serif's normal line height is the browser's: its ascent,
                    // descent and line gap rounded each (10, 18 and 43 px at these sizes),
                    // unless a fallback face makes the word taller than the face's own line.
                    const float measured = MeasureTextHeight(nullptr, word, 10000, size, styles, family);
                    const float content = !FastSameText(resolved, "Times New Roman")
                        ? std::max(DefaultLineHeight(size), measured)
                        : measured > 1.15f * size + 0.05f ? measured
                        : size < 10                      ? 10.0f
                        : size < 20                      ? 18.0f
                                                         : 43.0f;
                    EXPECT_FLOAT_EQ(tokens.front().Rect.Height(), content) << family << " " << size << " " << word;
                }
            }
        }
    }
}
