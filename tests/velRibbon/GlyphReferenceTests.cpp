// The renderer's rasters against rsvg-convert (librsvg), run on the same prepared SVG text, for
// a sample of every kind of glyph in the catalogue.

#include "velRibbon/Glyphs/GlyphData.h"
#include "velRibbon/Glyphs/GlyphSvgPreparation.h"
#include "velRibbon/Glyphs/Glyphs.h"

#include "GlyphTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <cmath>
#include "TestDeadline.h"

using namespace velRibbon;
using velRibbon::testing::GlyphRendererTest;

namespace {

struct TReferenceCase {
    const char* Id;
    int Width, Height;
};

// Fraction of pixels whose alpha or colour differs by more than a quarter of the range, and the
// mean absolute difference per channel (0 to 255).
struct TDifference {
    double Mismatched = 1;
    double Mean = 255;
};

TDifference Compare(const QImage& AOurs, const QImage& AReference)
{
    TDifference result;
    if (AOurs.size() != AReference.size())
        return result;
    const QImage a = AOurs.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = AReference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    long mismatched = 0;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d[4] = {std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))};
            total += d[0] + d[1] + d[2] + d[3];
            if (*std::max_element(d, d + 4) > 64)
                ++mismatched;
        }
    const double pixels = static_cast<double>(a.width()) * a.height();
    result.Mismatched = mismatched / pixels;
    result.Mean = total / (4 * pixels);
    return result;
}

}

TEST_F(GlyphRendererTest, RastersMatchLibrsvg)
{
    const QString rsvg = QStringLiteral("/usr/bin/rsvg-convert");
    ASSERT_TRUE(QFile::exists(rsvg)) << "rsvg-convert (librsvg2-bin) is needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TReferenceCase cases[] = {
        {"VRSVG_RibbonIconsColor__mail", 48, 48},                // plain, 24 x 24
        {"VRSVG_RibbonIconsColor__zoom_in", 20, 20},             // plain at its small size
        {"VRSVG_RibbonIconsColor__mail_rewind", 50, 48},         // the one 25 x 24 canvas
        {"VRSVG_RibbonIconsColor__flag_pride", 48, 48},          // flat multi-colour
        {"VRSVG_RibbonIconsColor__wifi", 48, 48},                // radial gradient
        {"VRSVG_RibbonIconsColor__people_home", 48, 48},         // gradients with opacity and even-odd
        {"VRSVG_RibbonIconsColor__mail_add_thin", 48, 48},       // large-action two-tone
        {"VRSVG_RibbonIconsColor__reply_thin", 48, 48},          // with the envelope offset
        {"VRSVG_RibbonIconsColor__Delete", 48, 48},              // two-tone with the signal colour
        {"VRSVG_RibbonIconsColor__color_swatch", 48, 48},        // swatch with stroke opacity
        {"VRSVG_RibbonIconsColor__send_thin", 32, 32},           // single stroked path
        {"VRSVG_QuickAccessColor__Save", 48, 48},                // quick-access, several lines
        {"VRSVG_QuickAccessWhite__ARROW_HOOK_UP_LEFT", 48, 48},
        {"VRSVG_RibbonIconsWhite__mail", 48, 48},                // white plain with its outline
        {"VRSVG_RibbonIconsWhite__wifi", 48, 48},                // white gradient silhouette
        {"VRSVG_RibbonIconsWhite__mail_add", 48, 48},            // white two-tone
        {"VRSVG_RibbonIconsWhite__calendar_people_thin", 48, 48},
    };
    for (const TReferenceCase& c : cases) {
        const std::string svg = GetGlyphSvg(c.Id);
        ASSERT_FALSE(svg.empty()) << c.Id;
        // The text the SVG engine gets, written for librsvg as well.
        std::string prepared = ApplyCurrentColor(ApplyBaseColor(svg, 0xFF1F4E79), 0xFFE07000);
        prepared = InlineClassFills(NormalizeSvg(prepared));
        const QString input = dir.filePath(QStringLiteral("glyph.svg"));
        const QString output = dir.filePath(QStringLiteral("reference.png"));
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(prepared.data(), static_cast<qint64>(prepared.size()));
        file.close();
        QProcess process;
        process.start(rsvg, {QStringLiteral("-w"), QString::number(c.Width), QStringLiteral("-h"), QString::number(c.Height),
                             QStringLiteral("-o"), output, input});
        ASSERT_TRUE(process.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds())) << c.Id;
        ASSERT_EQ(process.exitCode(), 0) << c.Id << process.readAllStandardError().toStdString();
        const QImage reference(output);
        ASSERT_FALSE(reference.isNull()) << c.Id;
        const auto ours = RenderGlyphSvg(svg, c.Width, c.Height, 0xFFE07000, 0xFF1F4E79);
        ASSERT_NE(ours, nullptr) << c.Id;
        const TDifference difference = Compare(*ours, reference);
        EXPECT_LT(difference.Mismatched, 0.02) << c.Id;
        EXPECT_LT(difference.Mean, 6.0) << c.Id;
    }
}
