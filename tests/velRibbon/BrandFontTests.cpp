// The brand typeface: the generated files carry the family "Tervane Sans" (read back with
// fontconfig's fc-scan), the folder rule (the "Fonts/TervaneSans" subfolder, else the folder
// itself), the installation as the application's default font, and the emoji fallback list.

#include "velRibbon/Fonts/BrandFonts.h"
#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>
#include "TestDeadline.h"

namespace velRibbon {

namespace {

const QString GeneratedFolder = QString::fromUtf8(VELMORA_BIN_DIR "/Fonts/TervaneSans");

class BrandFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        FSavedFont = QGuiApplication::font();
        ResetBrandFontsForTesting();
    }
    void TearDown() override
    {
        ResetBrandFontsForTesting();
        QGuiApplication::setFont(FSavedFont);
        ResetTextCaches();
    }
    // Copies the first ACount generated files into AFolder (below the test's root).
    QString Copy(const QString& AFolder, int ACount)
    {
        const QString target = FRoot.filePath(AFolder);
        QDir().mkpath(target);
        for (int i = 0; i < ACount; ++i) {
            const QString name = QString::fromLatin1(BrandFontFileNames()[i]);
            EXPECT_TRUE(QFile::copy(GeneratedFolder + QLatin1Char('/') + name, target + QLatin1Char('/') + name)) << name.toStdString();
        }
        return QDir::cleanPath(target);
    }
    QTemporaryDir FRoot;
    QFont FSavedFont;
};

}

TEST_F(BrandFonts, TheGeneratedFilesAreTheTervaneSansFamily)
{
    for (int i = 0; i < 4; ++i) {
        QProcess scan;
        scan.start(QStringLiteral("fc-scan"), { QStringLiteral("--format"), QStringLiteral("%{family}|%{style}"),
                                                 GeneratedFolder + QLatin1Char('/') + QString::fromLatin1(BrandFontFileNames()[i]) });
        ASSERT_TRUE(scan.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds())) << "fc-scan is not installed (package fontconfig)";
        scan.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds());
        const QString out = QString::fromUtf8(scan.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QStringLiteral("Tervane Sans|"))) << out.toStdString();
    }
}

TEST_F(BrandFonts, SubfolderFirstElseTheFolderItselfElseNothing)
{
    // Three files in the subfolder, all four in the folder: the folder.
    const QString program = Copy(QStringLiteral("program"), 4);
    Copy(QStringLiteral("program/Fonts/TervaneSans"), 3);
    EXPECT_EQ(ResolveBrandFontFolder(QStringLiteral("  ") + program + QStringLiteral(" ")), program);
    // All four in the subfolder: the subfolder.
    const QString other = Copy(QStringLiteral("other"), 0);
    const QString subfolder = Copy(QStringLiteral("other/Fonts/TervaneSans"), 4);
    EXPECT_EQ(ResolveBrandFontFolder(other), subfolder);

    // One file missing everywhere: nothing is installed, the default font stays.
    const QString partial = Copy(QStringLiteral("partial"), 3);
    const QStringList before = QGuiApplication::font().families();
    EXPECT_FALSE(InstallBrandFonts(partial));
    EXPECT_FALSE(BrandFontsInstalled());
    EXPECT_EQ(QGuiApplication::font().families(), before);

    ASSERT_TRUE(InstallBrandFonts(other));
    EXPECT_EQ(InstalledBrandFontFolder(), subfolder);
    EXPECT_EQ(QGuiApplication::font().families(), (QStringList { "Tervane Sans", "Noto Color Emoji", "Symbola" }));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Tervane Sans"))).family(), QStringLiteral("Tervane Sans"));
    // A second call changes nothing, wherever it points.
    EXPECT_TRUE(InstallBrandFonts(partial));
    EXPECT_EQ(InstalledBrandFontFolder(), subfolder);
}

TEST(BrandFontFallback, EmojiAndSymbolFontsAreAppendedOnce)
{
    const struct {
        const char* In;
        const char* Out;
    } rows[] = {
        { "  ", "Tervane Sans, Noto Color Emoji, Symbola" },
        { "Arial", "Arial, Noto Color Emoji, Symbola" },
        { " Segoe UI Emoji ", "Segoe UI Emoji" },
        { "DejaVu Sans, Symbola", "DejaVu Sans, Symbola" },
        { "Apple Symbols", "Apple Symbols" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(FontFamilyWithEmojiFallback(QString::fromLatin1(row.In)), QString::fromLatin1(row.Out)) << row.In;
    EXPECT_EQ(TTervaneFontService::GetDefaultFontFamilyName(), QStringLiteral("Tervane Sans, Noto Color Emoji, Symbola"));
    EXPECT_EQ(TTervaneFontService(11).GetDefaultFontSize(), 11);
}

}
