/*
 * Registers the brand's font files with Qt and makes them the application's default font.
 * InstallBrandFonts resolves a folder, checks that the files are there, registers them, and only
 * then changes the default font and drops cached text measurements. The outcome is kept in two
 * process-wide variables, which the query functions read and the testing reset clears.
 */
#include "velRibbon/Fonts/BrandFonts.h"

#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

namespace velRibbon {

namespace {

constexpr const char* FileNames[4] = { "TervaneSans-Regular.ttf", "TervaneSans-Italic.ttf", "TervaneSans-Bold.ttf",
    "TervaneSans-BoldItalic.ttf" };

bool GInstalled = false;
QString GFolder;

bool AllFilesIn(const QString& AFolder)
{
    const QDir folder(AFolder);
    for (const char* name : FileNames)
        if (!QFileInfo::exists(folder.filePath(QString::fromLatin1(name))))
            return false;
    return true;
}

}

// Debian's colour emoji and symbol fonts stand where the Windows ones would.
const char* const BrandEmojiFallbackFamilies = "Noto Color Emoji, Symbola";

QString TTervaneFontService::GetDefaultFontFamilyName()
{
    return QStringLiteral("Tervane Sans, ") + QString::fromLatin1(BrandEmojiFallbackFamilies);
}

const char* const* BrandFontFileNames() { return FileNames; }

QString ResolveBrandFontFolder(const QString& AFolder)
{
    QString folder = AFolder.trimmed();
    // Without an application object applicationDirPath cannot be used, so the path comes from
    // Linux's /proc/self/exe; the section call cuts the last part, turning /opt/app/tool into
    // /opt/app.
    if (folder.isEmpty())
        folder = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath()
                                                         : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    const QString candidate = QDir(folder).absoluteFilePath(QStringLiteral("Fonts/TervaneSans"));
    if (AllFilesIn(candidate))
        return QDir::cleanPath(candidate);
    // This fallback is returned without a look at its files, which is why InstallBrandFonts tests
    // them again.
    return QDir::cleanPath(QDir(folder).absolutePath());
}

bool InstallBrandFonts(const QString& AFolder)
{
    if (GInstalled)
        return true;
    GFolder = ResolveBrandFontFolder(AFolder);
    // A call made before the application object exists returns false and leaves GInstalled unset,
    // so a later call can still succeed.
    if (!AllFilesIn(GFolder) || qGuiApp == nullptr)
        return false;
    const QDir folder(GFolder);
    for (const char* name : FileNames)
        if (QFontDatabase::addApplicationFont(folder.filePath(QString::fromLatin1(name))) < 0)
            return false; // the files registered so far stay; the default font is unchanged
    // The size stays the platform's default; the family list becomes the brand's.
    QFont font = QGuiApplication::font();
    // pointSizeF is -1 for a font whose size was set in pixels; 12 stands in then.
    TTervaneFontService service(static_cast<float>(font.pointSizeF() > 0 ? font.pointSizeF() : 12));
    QStringList families;
    for (const QString& family : service.GetDefaultFontFamilyName().split(QLatin1Char(',')))
        families << family.trimmed();
    font.setFamilies(families);
    font.setPointSizeF(service.GetDefaultFontSize());
    QGuiApplication::setFont(font);
    // Measurements cached in the old default font are stale now.
    ResetTextCaches();
    GInstalled = true;
    return true;
}

QString FontFamilyWithEmojiFallback(const QString& AFamilies)
{
    QString text = AFamilies.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Tervane Sans");
    const QString lower = text.toLower();
    // "Arial" becomes "Arial, Noto Color Emoji, Symbola"; passing that result in again changes
    // nothing, because it now contains "emoji".
    if (!lower.contains(QLatin1String("emoji")) && !lower.contains(QLatin1String("apple symbols")) && !lower.contains(QLatin1String("symbola")))
        text += QStringLiteral(", ") + QString::fromLatin1(BrandEmojiFallbackFamilies);
    return text;
}

bool BrandFontsInstalled() { return GInstalled; }
QString InstalledBrandFontFolder() { return GFolder; }
// The application's default font is not put back, so the next install takes its point size from
// the default in force at that time.
void ResetBrandFontsForTesting()
{
    GInstalled = false;
    GFolder.clear();
}

}
