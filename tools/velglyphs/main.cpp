// velglyphs: the glyph catalogue and renderer from the command line.
//
//   velglyphs names                         every glyph name, one a line
//   velglyphs svg <glyph id>                the catalogue text of an identifier
//   velglyphs ids                           every identifier in registration order
//   velglyphs prepare <file> <current> <base>   the prepared text the SVG engine gets
//   velglyphs render <name> <collections> <size> <current> <base> <out.png>
//   velglyphs render-svg <file> <width> <height> <out.png>
//   velglyphs sheet <out.png> [cell pixels] [part of the id]   a contact sheet of all glyphs (or those
//                                           whose identifier holds the given text); exit 1 when a
//                                           glyph draws no visible pixel
//
// Colours are ARGB in hexadecimal (FF2F3B46; 0 keeps the glyph's own colours); collections are
// separated by commas.

#include "velRibbon/Glyphs/GlyphData.h"
#include "velRibbon/Glyphs/GlyphSvgPreparation.h"
#include "velRibbon/Glyphs/Glyphs.h"

#include <QtCore/QFile>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace velRibbon;

namespace {

std::string ReadFile(const char* APath)
{
    QFile file(QString::fromLocal8Bit(APath));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "velglyphs: cannot read " << APath << "\n";
        std::exit(2);
    }
    const QByteArray data = file.readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

TAlphaColor Color(const char* AText)
{
    return static_cast<TAlphaColor>(std::strtoul(AText, nullptr, 16));
}

std::vector<std::string> Split(const std::string& AText)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= AText.size()) {
        const std::size_t end = std::min(AText.find(',', start), AText.size());
        if (end > start)
            parts.push_back(AText.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

int Usage()
{
    std::cerr << "usage: velglyphs names | ids | svg <id> | prepare <file> <current> <base> |\n"
                 "       render <name> <collections> <size> <current> <base> <out.png> |\n"
                 "       render-svg <file> <width> <height> <out.png> | sheet <out.png> [cell] [part of the id]\n";
    return 2;
}

// Every identifier in registration order: the sets in their order, names ascending ignoring case.
std::vector<std::string> AllIds()
{
    std::vector<std::string> names;
    ListGlyphNames(&names);
    std::vector<std::string> ids;
    for (const char* collection : {"QuickAccessColor", "QuickAccessWhite", "RibbonIconsColor", "RibbonIconsWhite"})
        for (const std::string& name : names) {
            const std::string id = FindGlyphId(collection, name);
            if (!id.empty())
                ids.push_back(id);
        }
    return ids;
}

}

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    SetGlyphNoticeHandler([](const std::string& AText) { std::cerr << AText << "\n"; });
    const std::string verb = argv[1];
    if (verb == "names" && argc == 2) {
        std::vector<std::string> names;
        ListGlyphNames(&names);
        for (const auto& name : names)
            std::cout << name << "\n";
        return 0;
    }
    if (verb == "ids" && argc == 2) {
        for (const auto& id : AllIds())
            std::cout << id << "\n";
        return 0;
    }
    if (verb == "svg" && argc == 3) {
        const std::string text = GetGlyphSvg(argv[2]);
        std::cout << text;
        return text.empty() ? 1 : 0;
    }
    if (verb == "prepare" && argc == 5) {
        std::string text = ApplyBaseColor(ReadFile(argv[2]), Color(argv[4]));
        text = ApplyCurrentColor(text, Color(argv[3]));
        std::cout << InlineClassFills(ScaleStrokeWidths(NormalizeSvg(text), 1.0));
        return 0;
    }
    if (verb == "render" && argc == 8) {
        const int size = std::atoi(argv[4]);
        const QImage* bitmap = RenderGlyphBitmapSquare(argv[2], Split(argv[3]), size, Color(argv[5]), Color(argv[6]));
        if (!bitmap)
            return 1;
        return bitmap->save(QString::fromLocal8Bit(argv[7]), "PNG") ? 0 : 2;
    }
    if (verb == "render-svg" && argc == 6) {
        const auto bitmap = RenderSvgText(ReadFile(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        if (!bitmap)
            return 1;
        return bitmap->save(QString::fromLocal8Bit(argv[5]), "PNG") ? 0 : 2;
    }
    if (verb == "sheet" && argc >= 3 && argc <= 5) {
        // One cell per identifier: colour sets on white with the accent in blue, white sets on
        // a dark grey, so that both read as they do in the program.
        const int cell = argc >= 4 ? std::max(8, std::atoi(argv[3])) : 28;
        const int glyph = cell - 6;
        std::vector<std::string> ids = AllIds();
        if (argc == 5)
            std::erase_if(ids, [&](const std::string& AId) { return AId.find(argv[4]) == std::string::npos; });
        const int columns = std::min<int>(96, std::max<int>(1, static_cast<int>(ids.size())));
        const int rows = static_cast<int>((ids.size() + columns - 1) / columns);
        QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(0xFF, 0xFF, 0xFF));
        QPainter painter(&sheet);
        int index = 0;
        int missing = 0;
        for (const std::string& id : ids) {
            const bool white = id.find("White__") != std::string::npos;
            const QRect box((index % columns) * cell, (index / columns) * cell, cell, cell);
            painter.fillRect(box, white ? QColor(0x30, 0x36, 0x3D) : QColor(0xFF, 0xFF, 0xFF));
            const auto bitmap = RenderGlyphSvg(GetGlyphSvg(id), glyph, glyph, 0xFF2A6FD6u, 0xFF2F3B46u);
            if (bitmap)
                painter.drawImage(box.x() + 3, box.y() + 3, *bitmap);
            else
                ++missing;
            ++index;
        }
        painter.end();
        std::cerr << ids.size() << " glyphs, " << missing << " without a picture\n";
        if (!sheet.save(QString::fromLocal8Bit(argv[2]), "PNG"))
            return 2;
        return missing == 0 ? 0 : 1;
    }
    return Usage();
}
