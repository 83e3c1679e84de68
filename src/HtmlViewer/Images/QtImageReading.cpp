/*
 * Lets a reader go ahead with raster formats, and with an SVG just when its bytes fit the size
 * limit and pass through the reference stripping unchanged.
 */
#include "HtmlViewer/Images/QtImageReading.h"

#include "Core/SvgReferences.h"
#include "HtmlViewer/Images/ImageDecoding.h"

#include <QIODevice>

#include <string>

namespace HtmlViewer {

bool ImageReaderMayRead(QImageReader& AReader)
{
    if (!AReader.canRead())
        return false;
    const QByteArray format = AReader.format().toLower();
    if (!format.startsWith("svg"))
        return true;
    QIODevice* device = AReader.device();
    // A format such as "svgz" begins with "svg" but is not equal to it, so it is refused here.
    if (format != "svg" || device == nullptr)
        return false;
    // Peeking leaves the bytes for the reader itself. The one byte above the limit reveals an
    // oversized file without fetching all of it.
    const QByteArray bytes = device->peek(static_cast<qint64>(MaxEncodedImageBytes) + 1);
    if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) > MaxEncodedImageBytes)
        return false;
    const std::string_view svg(bytes.constData(), static_cast<size_t>(bytes.size()));
    std::string stripped;
    std::string refusal;
    return Velmora::Core::StripExternalSvgReferences(svg, stripped, refusal) && stripped == svg;
}

}
