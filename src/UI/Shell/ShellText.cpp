/*
 * Turns catalogue texts into QStrings, reading them as UTF-8, and builds the brand font, whose
 * point size may be fractional, such as 10.5.
 */
#include "UI/Shell/ShellText.h"

#include "UI/Shell/ShellLocalization.h"
#include "UI/Shell/ViewPreferences.h"

namespace Velmora::UI {

QString ShellText(std::string_view AKey, std::string_view AFallback)
{
    return QString::fromStdString(LocalizedText(AKey, AFallback));
}

QFont BrandFont(double APointSize, bool ABold)
{
    QFont font(QString::fromLatin1(BrandFontFamily));
    font.setPointSizeF(APointSize);
    font.setBold(ABold);
    return font;
}

}
