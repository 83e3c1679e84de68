/*
 * Turns the JSON bytes of a style into a tree of named resources, a palette list and a style
 * sheet, and applies such a style to the whole application. Loading and applying are separate
 * steps: LoadStyleFromBytes touches no shared state, and SetActiveStyle takes over the result. The
 * active style and the load count are process-wide and carry no lock. Pointers from the lookups
 * point into the style and end with it.
 */
#include "UI/Views/VelStyle.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <utility>

namespace Velmora::UI {

namespace {

// The local static is built on first use, so the slot is ready even for a caller that runs during
// static initialisation.
std::unique_ptr<TVelStyle>& ActiveStyleSlot()
{
    static std::unique_ptr<TVelStyle> style;
    return style;
}

int32_t& LoadCount()
{
    static int32_t count = 0;
    return count;
}

// "#AARRGGBB" or "#RRGGBB" (then opaque).
uint32_t ParseColor(const QString& AText)
{
    const QString text = AText.trimmed();
    bool ok = false;
    if (text.startsWith(QLatin1Char('#')) && (text.size() == 9 || text.size() == 7)) {
        // "#FF8000" reads as 0x00FF8000 and gets full alpha, 0xFFFF8000; "#80FF8000" keeps its own
        // alpha of 0x80.
        const uint32_t value = text.mid(1).toUInt(&ok, 16);
        if (ok)
            return text.size() == 7 ? (0xFF000000u | value) : value;
    }
    throw Core::EConvertError("Ungültige Stilfarbe: " + text.toStdString());
}

TVelStyleResource ReadResource(const QString& AName, const QJsonValue& AValue)
{
    TVelStyleResource resource;
    resource.Name = AName.toStdString();
    // A plain value such as a number or string becomes an empty group that keeps its name.
    if (!AValue.isObject())
        return resource;
    const QJsonObject object = AValue.toObject();
    // The colour is tested first: an object with both "color" and "font" is a colour, and its
    // other members are not read. A colour that is no string reads as empty text and raises the
    // exception.
    if (object.contains(QStringLiteral("color"))) {
        resource.Kind = vsrColor;
        resource.Color = ParseColor(object.value(QStringLiteral("color")).toString());
        return resource;
    }
    if (object.contains(QStringLiteral("font"))) {
        const QJsonObject font = object.value(QStringLiteral("font")).toObject();
        resource.Kind = vsrFont;
        resource.FontFamily = font.value(QStringLiteral("family")).toString().toStdString();
        resource.FontSize = static_cast<float>(font.value(QStringLiteral("size")).toDouble());
        return resource;
    }
    for (auto it = object.begin(); it != object.end(); ++it)
        resource.Children.push_back(ReadResource(it.key(), it.value()));
    return resource;
}

// Searches this one level only and returns the first match. The pointer holds until the vector
// changes or is destroyed.
const TVelStyleResource* FindIn(const std::vector<TVelStyleResource>& AResources, std::string_view AName)
{
    for (const TVelStyleResource& resource : AResources)
        if (Core::AsciiEqualsIgnoreCase(resource.Name, AName))
            return &resource;
    return nullptr;
}

// Compares exactly, which works because the loader puts the role names in lower case. For an
// unknown name ARole stays untouched.
bool PaletteRole(const std::string& AName, QPalette::ColorRole& ARole)
{
    static const std::pair<const char*, QPalette::ColorRole> roles[] = {
        { "window", QPalette::Window }, { "windowtext", QPalette::WindowText }, { "base", QPalette::Base },
        { "alternatebase", QPalette::AlternateBase }, { "text", QPalette::Text }, { "button", QPalette::Button },
        { "buttontext", QPalette::ButtonText }, { "brighttext", QPalette::BrightText }, { "highlight", QPalette::Highlight },
        { "highlightedtext", QPalette::HighlightedText }, { "tooltipbase", QPalette::ToolTipBase },
        { "tooltiptext", QPalette::ToolTipText }, { "placeholdertext", QPalette::PlaceholderText }, { "link", QPalette::Link },
        { "mid", QPalette::Mid }, { "dark", QPalette::Dark }, { "light", QPalette::Light },
    };
    for (const auto& [name, role] : roles)
        if (AName == name) {
            ARole = role;
            return true;
        }
    return false;
}

}

const TVelStyleResource* TVelStyleResource::Find(std::string_view AName) const { return FindIn(Children, AName); }

const TVelStyleResource* TVelStyle::FindResource(std::string_view AName) const { return FindIn(Resources, AName); }

std::unique_ptr<TVelStyle> LoadStyleFromBytes(const std::vector<uint8_t>& ABytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char*>(ABytes.data()), static_cast<qsizetype>(ABytes.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Core::EConvertError("Der Stil ist kein gültiges JSON-Objekt.");
    const QJsonObject root = document.object();
    auto style = std::make_unique<TVelStyle>();
    style->Name = root.value(QStringLiteral("name")).toString().toStdString();
    style->StyleSheet = root.value(QStringLiteral("stylesheet")).toString().toStdString();
    const QJsonObject palette = root.value(QStringLiteral("palette")).toObject();
    // Colours are parsed before their role is looked at, so a malformed one fails the load even
    // under an unknown role name.
    for (auto it = palette.begin(); it != palette.end(); ++it)
        style->Palette.push_back({ it.key().toLower().toStdString(), ParseColor(it.value().toString()) });
    const QJsonObject resources = root.value(QStringLiteral("resources")).toObject();
    for (auto it = resources.begin(); it != resources.end(); ++it)
        style->Resources.push_back(ReadResource(it.key(), it.value()));
    return style;
}

const TVelStyle* ActiveStyle() { return ActiveStyleSlot().get(); }

void SetActiveStyle(std::unique_ptr<TVelStyle> AStyle)
{
    // The former style is destroyed here, and with it the resources that earlier lookups pointed
    // to. Null is allowed and leaves no active style.
    ActiveStyleSlot() = std::move(AStyle);
    ++LoadCount();
    // Without an application object the style is still stored and counted; there is just nothing
    // to draw with it.
    if (qApp == nullptr)
        return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Starting from the standard palette keeps colours of the former style from staying on in
    // roles the new one does not name.
    QPalette palette = QApplication::style()->standardPalette();
    QString sheet;
    if (const TVelStyle* style = ActiveStyle()) {
        for (const TVelStylePaletteEntry& entry : style->Palette) {
            QPalette::ColorRole role {};
            if (PaletteRole(entry.Role, role))
                palette.setColor(role, QColor::fromRgba(entry.Color));
        }
        sheet = QString::fromStdString(style->StyleSheet);
    }
    QApplication::setPalette(palette);
    // With no active style the sheet is empty, which removes the former one.
    qApp->setStyleSheet(sheet);
}

int32_t ActiveStyleLoadCount() { return LoadCount(); }

// Hands out the string itself for reading and writing. SetActiveStyle does not change it, so the
// code that loads a style has to store the name.
std::string& LoadedStyleName()
{
    static std::string name;
    return name;
}

}
