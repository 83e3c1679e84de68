/*
 * Maps the style word of the preference file to a TVelmoraVisualStyle and applies that value to
 * the whole application. LoadPreferredStyle passes the stored word to ParseVisualStyle, and its
 * result is what ApplyGlobalStyle takes.
 */
#include "UI/Shell/StartupStyle.h"

#include "Core/Utf8.h"
#include "UI/Shell/IniFile.h"
#include "UI/Shell/ViewPreferences.h"

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <filesystem>

namespace Velmora::UI {

TVelmoraVisualStyle ParseVisualStyle(const std::string& AText)
{
    std::string_view text = Core::Trim(AText);
    // Tested after trimming, so a value of blanks counts as automatic too.
    if (text.empty() || Core::AsciiEqualsIgnoreCase(text, "Auto") || Core::AsciiEqualsIgnoreCase(text, "System"))
        return vvsAuto;
    if (Core::AsciiEqualsIgnoreCase(text, "Dark") || Core::AsciiEqualsIgnoreCase(text, "Graphite")
        || Core::AsciiEqualsIgnoreCase(text, "OfficeDark"))
        return vvsDark;
    return vvsLight;
}

TVelmoraVisualStyle LoadPreferredStyle(const std::string& ADataRoot)
{
    TIniFile ini((std::filesystem::path(ADataRoot) / TVelmoraViewPreferences::FileName).string());
    return ParseVisualStyle(ini.ReadString("Appearance", "Style", "Auto"));
}

void ApplyGlobalStyle(TVelmoraVisualStyle AStyle)
{
    // A palette and style belong to the application object, so nothing happens before it exists.
    if (qApp == nullptr)
        return;
    // Set before the palette, because the branch below reads the standard palette of the style now
    // in place.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (AStyle != vvsDark) {
        // Light and automatic share this branch and get the same palette.
        QApplication::setPalette(QApplication::style()->standardPalette());
        return;
    }
    // Roles not set below keep the values of a default QPalette.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::Button, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::Highlight, QColor(0x4A, 0x9E, 0xE6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::ToolTipText, QColor(0xF0, 0xF0, 0xF0));
    QApplication::setPalette(palette);
}

}
