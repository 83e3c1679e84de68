// velemoji: builds emoji image sets in the layout the emoji asset loader reads.
//
//   velemoji render <folder> <zip> <code points>...
//
// Each argument is one emoji sequence as code points in hex joined by "-" (1f600,
// 263a, 1f1e9-1f1ea). Every sequence is drawn from the installed colour emoji font
// (Noto Color Emoji, through the pinned font configuration, offscreen) into a 72 x 72
// PNG named after its asset key: <folder>/<key>.png, and into the zip archive as
// 72x72/<KEY>.PNG (upper case, in a sub-folder, as some published sets are laid out).
// The archive also holds one entry that is not an image, which the loader must skip.

#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/QtTextBackend.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Utf8OfSequence(const std::string& sequence)
{
    QString text;
    size_t start = 0;
    while (start <= sequence.size()) {
        const size_t end = std::min(sequence.find('-', start), sequence.size());
        const char32_t cp = static_cast<char32_t>(std::stoul(sequence.substr(start, end - start), nullptr, 16));
        text += QString::fromUcs4(&cp, 1);
        start = end + 1;
    }
    return text.toStdString();
}

QByteArray RenderPng(const std::string& utf8)
{
    QImage image(72, 72, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("Noto Color Emoji"));
        font.setPixelSize(60);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 72, 72), Qt::AlignCenter, QString::fromStdString(utf8));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool AddEntry(zip_t* archive, const std::string& name, const QByteArray& bytes)
{
    // libzip copies nothing: the buffer must live until zip_close, so keep a copy.
    void* copy = std::malloc(static_cast<size_t>(bytes.size()));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
    zip_source_t* source = zip_source_buffer(archive, copy, static_cast<zip_uint64_t>(bytes.size()), 1);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

}

int main(int argc, char** argv)
{
    if (argc < 5 || std::string(argv[1]) != "render") {
        std::fprintf(stderr, "usage: velemoji render <folder> <zip> <code points>...\n");
        return 2;
    }
    HtmlViewer::UsePinnedFontConfiguration();
    HtmlViewer::EnsureOffscreenGuiApplication();
    if (QFontInfo(QFont(QStringLiteral("Noto Color Emoji"))).family() != QStringLiteral("Noto Color Emoji")) {
        std::fprintf(stderr, "velemoji: the font Noto Color Emoji is not installed (fonts-noto-color-emoji)\n");
        return 1;
    }
    const std::filesystem::path folder(argv[2]);
    std::filesystem::create_directories(folder);
    int error = 0;
    zip_t* archive = zip_open(argv[3], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        std::fprintf(stderr, "velemoji: cannot create %s\n", argv[3]);
        return 1;
    }
    bool ok = AddEntry(archive, "72x72/README.txt", QByteArray("not an image\n"));
    for (int i = 4; i < argc && ok; ++i) {
        const std::string utf8 = Utf8OfSequence(argv[i]);
        const std::string key = HtmlViewer::BuildEmojiAssetKey(utf8, true, true, false);
        const QByteArray png = RenderPng(utf8);
        std::ofstream(folder / (key + ".png"), std::ios::binary).write(png.constData(), png.size());
        std::string upper = key;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ok = AddEntry(archive, "72x72/" + upper + ".PNG", png);
    }
    if (!ok || zip_close(archive) != 0) {
        std::fprintf(stderr, "velemoji: writing %s failed\n", argv[3]);
        zip_discard(archive);
        return 1;
    }
    return 0;
}
