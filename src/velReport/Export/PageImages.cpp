/*
 * Each rendered page gets a QImage of its own, which a replaceable painter fills; the image is
 * then encoded in memory and handed on to be written to the page's file. The painter lives in one
 * process-wide slot guarded by a mutex. An export copies it once at its start, so a painter set
 * meanwhile counts from the next export on. A missing painter, an image that cannot be created and
 * a failed encoding all end the export with EvrError.
 */
#include "velReport/Export/PageImages.h"

#include "velReport/Export/Formats.h"
#include "velReport/Objects/Types.h"
#include "velReport/Rendering/Painting.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <mutex>

namespace velReport {

namespace {

std::mutex& PageRasterPainterLock()
{
    static std::mutex lock;
    return lock;
}

TvrPageRasterPainter& PageRasterPainterSlot()
{
    // The slot starts with the built-in painter. Storing an empty function is what makes
    // VrHasPageRasterPainter false and the export refuse.
    static TvrPageRasterPainter painter = VrPagePainting();
    return painter;
}

// Hands out a copy, so painting runs without the lock and a painter may call the setter itself
// without a deadlock.
TvrPageRasterPainter CurrentPageRasterPainter()
{
    std::lock_guard<std::mutex> guard(PageRasterPainterLock());
    return PageRasterPainterSlot();
}

QByteArray EncodePageImage(const QImage& AImage, bool AJpeg)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, AJpeg ? "jpeg" : "png");
    // PNG is lossless and takes no quality; the writer is handed 80 all the same.
    writer.setQuality(AJpeg ? 90 : 80);
    // JPEG has no alpha: the opaque page goes in as plain RGB.
    const bool written = AJpeg ? writer.write(AImage.convertToFormat(QImage::Format_RGB32)) : writer.write(AImage);
    if (!written)
        throw EvrError("Seitenbild konnte nicht kodiert werden: " + writer.errorString().toStdString());
    return bytes;
}

} // namespace

TvrPageRasterPainter VrPagePainting()
{
    return [](const TvrRenderedPage& APage, float APixelsPerUm, TvrPageRaster& ARaster) {
        // QImage wraps the raster's memory without copying it, so the painting lands directly in
        // the caller's pixels; they must stay valid during the call.
        QImage image(ARaster.Bits, ARaster.Width, ARaster.Height, ARaster.Stride, QImage::Format_ARGB32_Premultiplied);
        // Declared after the image and therefore destroyed first: a QPainter must end before its
        // paint device goes away.
        QPainter painter(&image);
        VrPaintPage(painter, APage, APixelsPerUm, false);
    };
}

void VrSetPageRasterPainter(TvrPageRasterPainter APainter)
{
    std::lock_guard<std::mutex> guard(PageRasterPainterLock());
    PageRasterPainterSlot() = std::move(APainter);
}

bool VrHasPageRasterPainter()
{
    std::lock_guard<std::mutex> guard(PageRasterPainterLock());
    return static_cast<bool>(PageRasterPainterSlot());
}

int VrPageImagePixels(TvrLength AExtent, int ADpi)
{
    // For example, 210000 micrometres at 96 dpi give 793.7 and so 794 pixels.
    const float scale = static_cast<float>(ADpi) / 25400.0f;
    const double pixels = std::nearbyint(static_cast<double>(AExtent) * static_cast<double>(scale));
    // Written as a negation so that NaN gets 1 too, like zero and negative extents.
    if (!(pixels >= 1))
        return 1;
    // A raster beyond the int range cannot be made; the refusal comes from the image.
    return pixels > 1.0e9 ? 1000000000 : static_cast<int>(pixels);
}

std::string VrPageImageFileName(const std::string& AFileName, int APage, int ACount)
{
    if (ACount == 1)
        return AFileName;
    const std::filesystem::path path(AFileName);
    std::filesystem::path target = path.parent_path();
    // Only the last extension is split off: "a.b.png", page 2, becomes "a.b-2.png".
    target /= path.stem().string() + "-" + std::to_string(APage) + path.extension().string();
    return target.string();
}

std::vector<std::string> VrExportPageImages(const TvrRenderedReport& AReport, const std::string& AFileName, bool AJpeg, int ADpi)
{
    if (AReport.Count() == 0)
        throw EvrError("Keine Seiten zum Exportieren.");
    const TvrPageRasterPainter painter = CurrentPageRasterPainter();
    if (!painter)
        throw EvrError("Seitenbilder können nicht gemalt werden: keine Seitenausgabe vorhanden.");
    // The same scale as in VrPageImagePixels, so the drawing fits the raster's size.
    const float pixelsPerUm = static_cast<float>(ADpi) / 25400.0f;
    std::vector<std::string> written;
    for (int index = 0; index < AReport.Count(); ++index) {
        const TvrRenderedPage& page = AReport.GetPage(index);
        QImage image(VrPageImagePixels(page.Width, ADpi), VrPageImagePixels(page.Height, ADpi), QImage::Format_ARGB32_Premultiplied);
        // QImage reports a failed allocation as a null image instead of throwing, so it is checked
        // before its bits are used.
        if (image.isNull())
            throw EvrError("Seite " + std::to_string(index + 1) + " ist zu groß für ein Bild.");
        // A new QImage has uninitialised pixels, and the painter draws no background.
        image.fill(0xFFFFFFFFu);
        TvrPageRaster raster {image.width(), image.height(), static_cast<int>(image.bytesPerLine()), image.bits()};
        painter(page, pixelsPerUm, raster);
        const QByteArray bytes = EncodePageImage(image, AJpeg);
        const std::string target = VrPageImageFileName(AFileName, index + 1, AReport.Count());
        VrWriteFileReplacing(target, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        written.push_back(target);
    }
    return written;
}

} // namespace velReport
