#pragma once

// The brand typeface "Tervane Sans" (four TrueType files beside the program) as the default of
// every font the user interface creates, with emoji and symbol fallbacks. The program's start
// calls InstallBrandFonts once, right after the application object exists.

#include <QtCore/QString>

namespace velRibbon {

// The default font family list and size of the user interface once the brand fonts are in.
class TTervaneFontService {
public:
    explicit TTervaneFontService(float ASize) : FSize(ASize) {}
    static QString GetDefaultFontFamilyName();
    float GetDefaultFontSize() const { return FSize; }

private:
    float FSize;
};

// The emoji and symbol fonts appended to a family list that names none.
extern const char* const BrandEmojiFallbackFamilies;

// "Fonts/TervaneSans" below AFolder (blank: the running program's folder) when all four files
// are there, else AFolder itself.
QString ResolveBrandFontFolder(const QString& AFolder);
// Registers the four files for this process and makes the brand family list the application's
// default font; true when installed (now or earlier), false when a file is missing or
// registering failed (the default font is then left as it was).
bool InstallBrandFonts(const QString& AFolder = QString());
// AFamilies (blank: "Tervane Sans") with the emoji and symbol fallbacks appended when it names
// no emoji or symbol font yet.
QString FontFamilyWithEmojiFallback(const QString& AFamilies);
// The four file names, in registration order.
const char* const* BrandFontFileNames();

bool BrandFontsInstalled();
QString InstalledBrandFontFolder();
// Back to "not installed" (the registered files stay with the process).
void ResetBrandFontsForTesting();

}
