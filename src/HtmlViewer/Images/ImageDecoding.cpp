/*
 * Turns encoded image bytes into premultiplied bitmaps of limited size and finds those bytes for a
 * URL. LoadImageBitmapFromUrl chooses between data URLs, the persistent cache with the resource
 * loader behind it, and files in permitted folders; the bytes then go to DecodeImageFromBytes or,
 * for SVG, to RasterizeSvgImage. Sizes are checked from headers before pixels are decoded, and a
 * null bitmap is how the decoders report failure. The natural size handed back is the one before
 * any reduction. The folder list is shared state behind a mutex, and until
 * SetAllowedLocalImageFolders has filled it no local file is accepted.
 */
#include "HtmlViewer/Images/ImageDecoding.h"

#include "Core/Base64.h"
#include "Core/ScanWork.h"
#include "Core/SvgReferences.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Resources/DownloadNames.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "HtmlViewer/Resources/ResourceFiles.h"
#include "HtmlViewer/Resources/ResourceLoader.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/RegEx.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

namespace HtmlViewer {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::AsciiStartsWithIgnoreCase;
using Velmora::Core::Trim;

namespace {

// The raster formats mail images may use.
const char* const AllowedImageFormats[] = { "png", "jpeg", "jpg", "gif", "webp", "bmp", "tiff", "tif", "ico" };

// Guards LocalFolders, which is replaced in one place and searched in another; hold it for both.
std::mutex LocalFoldersLock;
std::vector<std::string> LocalFolders;

void Log(const std::string& AText) { WriteComponentLog(MailHtmlLogChannel, AText); }

std::string Cut(std::string_view AText, size_t ALength) { return std::string(AText.substr(0, ALength)); }

THtmlBitmap FromQImage(const QImage& AImage)
{
    if (AImage.isNull() || AImage.width() < 1 || AImage.height() < 1)
        return {};
    // The 1 x 1 bitmap only supplies a native QImage for the next statement to overwrite, so its
    // own size does not matter.
    THtmlBitmap bitmap = THtmlBitmap::Create(1, 1);
    *static_cast<QImage*>(bitmap.NativeImage()) = AImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return bitmap;
}

// Borrows the image inside ABitmap: the pointer is good only while that bitmap lives, and callers
// test IsNull first.
const QImage* ToQImage(const THtmlBitmap& ABitmap) { return static_cast<const QImage*>(ABitmap.NativeImage()); }

bool IsAllowedFormat(const QByteArray& AFormat)
{
    // The name comes from Qt's reader, not from a file extension or MIME type. SVG is not in the
    // list, so it cannot enter through the raster path.
    const std::string format = AsciiLowerCase(AFormat.toStdString());
    return std::any_of(std::begin(AllowedImageFormats), std::end(AllowedImageFormats),
        [&](const char* AName) { return format == AName; });
}

// One scale factor that fits both sides into 2048 x 2048; 1 when they fit already.
double FitScale(double AWidth, double AHeight)
{
    // 4096 x 1024 gives min(0.5, 2) = 0.5, hence 2048 x 512. The inner max avoids a division by
    // zero, and the outer min below prevents enlarging.
    const double scale = std::min(MaxImageBitmapSide / std::max(1.0, AWidth), MaxImageBitmapSide / std::max(1.0, AHeight));
    return std::min(1.0, scale);
}

QSize ScaledSize(double AWidth, double AHeight, double AScale)
{
    // Each side stays at least 1: 10000 x 2 at 0.2048 would otherwise round to a height of 0 and
    // an empty image.
    return QSize(std::max(1, static_cast<int>(std::nearbyint(AWidth * AScale))),
        std::max(1, static_cast<int>(std::nearbyint(AHeight * AScale))));
}

// A reader over the bytes that has read the header: the format is one of ours and the
// declared size is within the pixel budget. AScaled: JPEG decodes straight to the
// reduced size.
bool OpenReader(QBuffer& ABuffer, QImageReader& AReader, QSize& ADeclared)
{
    // The reader keeps a pointer to the buffer, so ABuffer, and the byte array under it, must
    // outlive AReader.
    ABuffer.open(QIODevice::ReadOnly);
    AReader.setDevice(&ABuffer);
    // Makes Qt go by the leading bytes, since a mail's image name or type may not match its
    // content.
    AReader.setDecideFormatFromContent(true);
    if (!AReader.canRead() || !IsAllowedFormat(AReader.format()))
        return false;
    // Comes from the header, with no pixels decoded yet. ADeclared is also set when the size is
    // refused later, and the caller logs it.
    ADeclared = AReader.size();
    if (!ADeclared.isValid() || ADeclared.width() < 1 || ADeclared.height() < 1)
        return false;
    // Widened before multiplying, as two large int sides would overflow.
    int64_t pixels = static_cast<int64_t>(ADeclared.width()) * ADeclared.height();
    if (AsciiLowerCase(AReader.format().toStdString()) == "gif") {
        // Every GIF frame is composited on the logical screen, which the declared size
        // (the first frame's) may hide.
        const auto* data = static_cast<const QBuffer*>(AReader.device());
        const TGifShape shape = ScanGifShape(std::string_view(data->data().constData(), static_cast<size_t>(data->data().size())));
        if (!shape.Valid)
            return false;
        pixels = std::max(pixels, static_cast<int64_t>(shape.CanvasWidth) * shape.CanvasHeight);
        return pixels <= MaxDecodedImagePixels;
    }
    const double scale = FitScale(ADeclared.width(), ADeclared.height());
    // The prefix matches both "jpeg" and "jpg".
    const bool scalable = AReader.supportsOption(QImageIOHandler::ScaledSize)
        && AsciiLowerCase(AReader.format().toStdString()).find("jp") == 0;
    // A large JPEG passes without the pixel budget because it is decoded at the reduced size at
    // once. ADeclared keeps the full size, which later becomes the natural size.
    if (scale < 1 && scalable) {
        AReader.setScaledSize(ScaledSize(ADeclared.width(), ADeclared.height(), scale));
        return true;
    }
    return pixels <= MaxDecodedImagePixels;
}

// Copies the bytes, so the reader does not depend on the lifetime of the view.
QByteArray Bytes(std::string_view ABytes) { return QByteArray(ABytes.data(), static_cast<qsizetype>(ABytes.size())); }

// Reads a length of the SVG root ("100", "100px", "2in", "50%" of the reference).
double SvgLength(std::string_view AText, double APercentBase)
{
    // strtod needs a terminated string, which a view does not promise; end points into this copy.
    const std::string text = AsciiLowerCase(Trim(AText));
    if (text.empty())
        return 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const std::string unit(Trim(std::string_view(end)));
    // Zero, negative, unparsable and NaN values all become 0, which the caller reads as "not
    // given". An unknown unit ends the same way.
    if (!(value > 0))
        return 0;
    if (unit.empty() || unit == "px")
        return value;
    if (unit == "%")
        return APercentBase * value / 100;
    // CSS fixes 96 px to the inch, so "2in" is 192 and "72pt" is 96.
    if (unit == "in")
        return value * 96;
    if (unit == "cm")
        return value * 96 / 2.54;
    if (unit == "mm")
        return value * 96 / 25.4;
    if (unit == "pt")
        return value * 96 / 72;
    if (unit == "pc")
        return value * 16;
    // No font is known here, so an em counts as 16 px.
    if (unit == "em")
        return value * 16;
    return 0;
}

std::string RootAttribute(std::string_view ARootTag, const char* AName)
{
    // The leading white space is required so that "width" does not match the end of
    // "stroke-width".
    const auto match = CachedRegExMatch(ARootTag, std::string(R"re((?is)\s)re") + AName
            + R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'))re");
    if (!match.Success)
        return {};
    // Group 1 holds a double-quoted value and group 2 a single-quoted one; at most one of them
    // took part in the match.
    for (size_t i = 1; i < match.Groups.size(); ++i) {
        if (match.Groups[i].Success)
            return match.Groups[i].Value;
    }
    return {};
}

}

bool IsGifData(std::string_view ABytes)
{
    return ABytes.size() >= 6 && (ABytes.substr(0, 6) == "GIF87a" || ABytes.substr(0, 6) == "GIF89a");
}

// Tells a blank image from one worth showing by the spread of brightness and opacity over a grid
// of samples. A 2048 x 2048 bitmap is read every 85 rows and 42 columns, 25 x 49 samples, so a
// detail between grid points can be missed.
bool BitmapHasMeaningfulContent(const THtmlBitmap& ABitmap)
{
    if (ABitmap.IsNull() || ABitmap.Width() < 1 || ABitmap.Height() < 1)
        return false;
    // Straight alpha, so that brightness is compared without the darkening that premultiplied
    // translucent pixels carry.
    const QImage image = ToQImage(ABitmap)->convertToFormat(QImage::Format_ARGB32);
    const int rowStep = std::max(1, image.height() / 24);
    const int columnStep = std::max(1, image.width() / 48);
    int minLuma = 255;
    int maxLuma = 0;
    int minAlpha = 255;
    int maxAlpha = 0;
    for (int y = 0; y < image.height(); y += rowStep) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += columnStep) {
            const QRgb pixel = row[x];
            // The weights add up to 256, so the shift brings the result back to 0..255; white
            // gives exactly 255.
            const int luma = (77 * qRed(pixel) + 150 * qGreen(pixel) + 29 * qBlue(pixel)) >> 8;
            minLuma = std::min(minLuma, luma);
            maxLuma = std::max(maxLuma, luma);
            minAlpha = std::min(minAlpha, qAlpha(pixel));
            maxAlpha = std::max(maxAlpha, qAlpha(pixel));
        }
    }
    // A single flat colour has both spreads at 0 and counts as blank, whatever the colour. The
    // margins let slight noise count as blank too.
    return maxLuma - minLuma > 11 || maxAlpha - minAlpha > 23;
}

void DownscaleLargeBitmap(THtmlBitmap& ABitmap)
{
    if (ABitmap.IsNull() || (ABitmap.Width() <= MaxImageBitmapSide && ABitmap.Height() <= MaxImageBitmapSide))
        return;
    const double scale = FitScale(ABitmap.Width(), ABitmap.Height());
    if (scale >= 1)
        return;
    const QSize size = ScaledSize(ABitmap.Width(), ABitmap.Height(), scale);
    QImage reduced(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the painter blends over what is there.
    reduced.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed on; a QImage should not be
        // copied while it is being painted.
        QPainter painter(&reduced);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(0, 0, size.width(), size.height()), *ToQImage(ABitmap));
    }
    ABitmap = FromQImage(reduced);
}

// Walks the block structure without decompressing anything, collecting one delay per frame and the
// canvas size. Truncated data ends the walk, and the frames found so far still count; without any
// frame Valid stays false.
TGifShape ScanGifShape(std::string_view ABytes)
{
    TGifShape shape;
    if (!IsGifData(ABytes) || ABytes.size() < 13)
        return shape;
    const auto byte = [&](size_t AIndex) { return static_cast<uint8_t>(ABytes[AIndex]); };
    // GIF stores 16-bit values low byte first.
    const auto word = [&](size_t AIndex) { return static_cast<int>(byte(AIndex) | (byte(AIndex + 1) << 8)); };
    shape.CanvasWidth = word(6);
    shape.CanvasHeight = word(8);
    // Signature and screen descriptor take 13 bytes. A global colour table follows when the top
    // flag bit is set; size bits of 7 mean 256 entries, 768 bytes.
    size_t at = 13;
    if (byte(10) & 0x80)
        at += 3u * (1u << ((byte(10) & 7) + 1));
    // Skips a chain of data sub-blocks up to its terminator; false when the bytes end.
    const auto skipSubBlocks = [&]() {
        while (at < ABytes.size()) {
            const size_t length = byte(at);
            ++at;
            if (length == 0)
                return true;
            // May step past the end; the loop condition catches that here, and the main loop and
            // its own checks do so elsewhere.
            at += length;
        }
        return false;
    };
    // In milliseconds, for frames without a graphic control block. A value read from such a block
    // stays in force for later frames until another replaces it.
    int delay = 100;
    size_t blocks = 0;
    while (at < ABytes.size()) {
        ++blocks;
        const uint8_t introducer = byte(at++);
        if (introducer == 0x3B)
            break;
        if (introducer == 0x21) {
            if (at >= ABytes.size())
                break;
            const uint8_t label = byte(at++);
            // at still points to the sub-block's length byte, so the delay sits two bytes on,
            // after the flags. It is not advanced here because skipSubBlocks then consumes the
            // whole block.
            if (label == 0xF9 && at + 4 < ABytes.size() && byte(at) >= 4) {
                const int hundredths = word(at + 2);
                // Delays of 0 or 1 hundredths become 100 ms; 5 hundredths become 50 ms.
                delay = (hundredths < 2 ? 10 : hundredths) * 10;
            }
            if (!skipSubBlocks())
                break;
        } else if (introducer == 0x2C) {
            if (at + 9 > ABytes.size())
                break;
            // A frame may reach beyond the declared screen: left 50 and width 100 on a screen 120
            // wide make the canvas 150. The pixel budget is then checked against the larger area.
            shape.CanvasWidth = std::max(shape.CanvasWidth, word(at) + word(at + 4));
            shape.CanvasHeight = std::max(shape.CanvasHeight, word(at + 2) + word(at + 6));
            const uint8_t flags = byte(at + 8);
            at += 9;
            // A local colour table, sized like the global one, lies between the descriptor and the
            // image data.
            if (flags & 0x80)
                at += 3u * (1u << ((flags & 7) + 1));
            shape.FrameDelays.push_back(delay);
            ++at; // the LZW minimum code size
            if (!skipSubBlocks())
                break;
        } else {
            // An unknown introducer means the block's length is unknown too, so the walk cannot
            // continue.
            break;
        }
    }
    Velmora::Core::CountScanWork(blocks);
    shape.Valid = !shape.FrameDelays.empty() && shape.CanvasWidth > 0 && shape.CanvasHeight > 0;
    return shape;
}

THtmlBitmap DecodeGifPosterFrame(std::string_view ABytes)
{
    // The frame start times come from the blocks, so that the samples are known before
    // any frame is decoded; then the frames are read in order up to the last sample,
    // keeping only the frame under test.
    const TGifShape shape = ScanGifShape(ABytes);
    // With a single frame there is no other one to offer as poster.
    if (!shape.Valid || shape.FrameDelays.size() <= 1)
        return {};
    const int64_t canvasPixels = static_cast<int64_t>(shape.CanvasWidth) * shape.CanvasHeight;
    if (canvasPixels > MaxDecodedImagePixels)
        return {};
    const size_t frameCount = std::min<size_t>(shape.FrameDelays.size(), 1024);
    std::vector<double> starts;
    double duration = 0;
    for (size_t i = 0; i < frameCount; ++i) {
        starts.push_back(duration);
        duration += std::max(0, shape.FrameDelays[i]) / 1000.0;
    }
    if (!(duration > 0))
        return {};
    // Three frames of 100 ms last 0.3 s: the step is 0.075, and times 0.075, 0.15, 0.225 and 0.299
    // select frames 0, 1 and 2, the repeat being dropped. The cap of 0.2 s means a long animation
    // is sampled only within its first second.
    const double step = std::min(0.2, std::max(0.04, duration / 4));
    std::vector<size_t> samples;
    for (int i = 1; i <= 5; ++i) {
        const double t = std::min(duration - 0.001, i * step);
        if (t <= 0)
            break;
        // The times grow, so the search resumes at the previous sample. The indices therefore come
        // out strictly ascending, which the reading loop relies on.
        size_t index = samples.empty() ? 0 : samples.back();
        while (index + 1 < starts.size() && starts[index + 1] <= t)
            ++index;
        if (samples.empty() || samples.back() != index)
            samples.push_back(index);
        if (t >= duration - 0.001)
            break;
    }
    if (samples.empty())
        return {};
    // Reading up to the last sample composites that many canvases.
    if (static_cast<int64_t>(samples.back() + 1) * canvasPixels > MaxGifPosterFramePixels) {
        Log("animated GIF poster refused: " + std::to_string(samples.back() + 1) + " frames of "
            + std::to_string(shape.CanvasWidth) + "x" + std::to_string(shape.CanvasHeight));
        return {};
    }
    QByteArray data = Bytes(ABytes);
    QBuffer buffer(&data);
    QImageReader reader;
    QSize declared;
    if (!OpenReader(buffer, reader, declared) || !reader.supportsAnimation())
        return {};
    THtmlBitmap result;
    size_t next = 0;
    for (size_t i = 0; i <= samples.back(); ++i) {
        QImage frame;
        // When a frame cannot be read, the best sample found before it is still returned.
        if (!reader.read(&frame))
            break;
        // Frames between samples are read all the same, as later ones are composited on them.
        if (i != samples[next])
            continue;
        THtmlBitmap sample = FromQImage(frame);
        // Drops this reference to the full-size frame before the reduction allocates another
        // image.
        frame = QImage();
        DownscaleLargeBitmap(sample);
        // Each meaningful sample replaces the one before, so the last of them becomes the poster;
        // with none the result is null.
        if (BitmapHasMeaningfulContent(sample))
            result = sample;
        ++next;
    }
    return result;
}

THtmlDecodedImage DecodeImageFromBytes(std::string_view ABytes)
{
    THtmlDecodedImage result;
    // Checked before the bytes are copied for the reader.
    if (ABytes.empty() || ABytes.size() > MaxEncodedImageBytes)
        return result;
    QByteArray data = Bytes(ABytes);
    QBuffer buffer(&data);
    QImageReader reader;
    QSize declared;
    if (!OpenReader(buffer, reader, declared)) {
        Log("image decode refused bytes=" + std::to_string(ABytes.size()) + " size=" + std::to_string(declared.width()) + "x"
            + std::to_string(declared.height()));
        return result;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return result;
    result.Bitmap = FromQImage(image);
    // The declared size, not the bitmap's: a 4096 x 2048 picture is reported as such although its
    // bitmap shrinks to 2048 x 1024, so the reduction does not change layout.
    result.NaturalSize = { static_cast<float>(declared.width()), static_cast<float>(declared.height()) };
    DownscaleLargeBitmap(result.Bitmap);
    // Some animations open on a blank frame. Only the bitmap is exchanged for the poster; the
    // natural size stays.
    if (IsGifData(ABytes) && !BitmapHasMeaningfulContent(result.Bitmap)) {
        THtmlBitmap poster = DecodeGifPosterFrame(ABytes);
        if (!poster.IsNull()) {
            Log("animated GIF empty first frame replaced by meaningful poster");
            result.Bitmap = poster;
        }
    }
    return result;
}

THtmlBitmap DecodeBitmapFromBytes(std::string_view ABytes) { return DecodeImageFromBytes(ABytes).Bitmap; }

THtmlDecodedImage RasterizeSvgImage(std::string_view ABytes)
{
    THtmlDecodedImage result;
    if (ABytes.empty() || ABytes.size() > MaxEncodedImageBytes)
        return result;
    std::string svg;
    std::string refusal;
    // From here on only svg may be used; parsing ABytes again would bring the external references
    // back.
    if (!Velmora::Core::StripExternalSvgReferences(ABytes, svg, refusal)) {
        Log("SVG refused: " + refusal + " (bytes=" + std::to_string(ABytes.size()) + ")");
        return result;
    }
    // Only the first opening svg tag is examined, so sizes on inner elements play no part.
    const auto root = CachedRegExMatch(svg, R"re((?is)<svg\b[^>]*>)re");
    if (!root.Success)
        return result;
    // The intrinsic size for a 300 x 150 viewport: width and height, else the view box's
    // aspect at one known side, else 300 x 150.
    double width = SvgLength(RootAttribute(root.Value, "width"), 300);
    double height = SvgLength(RootAttribute(root.Value, "height"), 150);
    double boxWidth = 0;
    double boxHeight = 0;
    const std::string viewBox = RootAttribute(root.Value, "viewBox");
    if (!viewBox.empty()) {
        double values[4] = {};
        int count = 0;
        std::string number;
        // Runs one step past the end with a made-up blank, which flushes the last number: "0 0 24
        // 12" gives a box of 24 x 12.
        for (size_t i = 0; i <= viewBox.size() && count < 4; ++i) {
            const char c = i < viewBox.size() ? viewBox[i] : ' ';
            if (c == ' ' || c == ',' || c == '\t' || c == '\n') {
                if (!number.empty())
                    values[count++] = std::strtod(number.c_str(), nullptr);
                number.clear();
            } else {
                number.push_back(c);
            }
        }
        // Both box sides must be positive, since each serves as a divisor below.
        if (count == 4 && values[2] > 0 && values[3] > 0) {
            boxWidth = values[2];
            boxHeight = values[3];
        }
    }
    // Height 100 with a 24 x 12 box gives width 200. With neither side known the box is not
    // consulted and the 300 x 150 default applies.
    if (width <= 0 && height > 0 && boxWidth > 0)
        width = height * boxWidth / boxHeight;
    else if (height <= 0 && width > 0 && boxWidth > 0)
        height = width * boxHeight / boxWidth;
    if (width <= 0)
        width = 300;
    if (height <= 0)
        height = 150;
    QSvgRenderer renderer(Bytes(svg));
    if (!renderer.isValid())
        return result;
    // The drawing is rendered directly at the reduced size, so no full-size image is ever
    // allocated for a huge SVG.
    const double scale = FitScale(width, height);
    const QSize size = ScaledSize(width, height, scale);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image.
    if (image.isNull())
        return result;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    result.Bitmap = FromQImage(image);
    result.NaturalSize = { static_cast<float>(width), static_cast<float>(height) };
    return result;
}

THtmlBitmap RasterizeSvgToBitmap(std::string_view ABytes) { return RasterizeSvgImage(ABytes).Bitmap; }

bool DecodeDataUrlBytes(std::string_view AUrl, std::string& AHeader, std::string& ABytes)
{
    // Cleared first so that a failure leaves no bytes of an earlier call. AHeader may be filled
    // even when the result is false.
    AHeader.clear();
    ABytes.clear();
    const size_t comma = AUrl.find(',');
    if (comma == std::string_view::npos)
        return false;
    // Lower-cased so that the search for ";base64" here and for the MIME type in the caller
    // ignores case.
    AHeader = AsciiLowerCase(AUrl.substr(0, comma));
    const std::string_view payload = AUrl.substr(comma + 1);
    if (AHeader.find(";base64") == std::string::npos)
        // Escapes stand for bytes, not for characters to be encoded again.
        return PercentDecodeToBytes(payload, static_cast<int64_t>(MaxEncodedImageBytes), ABytes);
    std::string compact;
    compact.reserve(payload.size());
    // Mail often wraps long Base64 text, so line breaks and blanks are dropped before the length
    // is judged.
    for (char c : payload) {
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ')
            compact.push_back(c);
    }
    // Four characters carry three bytes, so the decoded size is bounded before decoding; the extra
    // 3 leaves room for padding.
    if (compact.size() / 4 * 3 > MaxEncodedImageBytes + 3)
        return false;
    ABytes = Velmora::Core::Base64Decode(compact);
    return !ABytes.empty();
}

void SetAllowedLocalImageFolders(std::vector<std::string> AFolders)
{
    std::lock_guard lock(LocalFoldersLock);
    LocalFolders.clear();
    for (const auto& folder : AFolders) {
        std::error_code error;
        // Accepts folders that do not exist yet and resolves links in the part that does, so the
        // entries compare with the canonical file paths below. A folder that cannot be resolved is
        // left out.
        const auto canonical = std::filesystem::weakly_canonical(folder, error);
        if (!error && !canonical.empty())
            LocalFolders.push_back(canonical.string());
    }
}

// Succeeds only for an existing regular file below one of the permitted folders, and returns its
// resolved path. Callers should open APath rather than the URL, as that is the path that was
// compared.
bool ResolveAllowedLocalImagePath(std::string_view AUrl, std::string& APath)
{
    APath.clear();
    std::string path;
    if (!ResolveLocalFilePath(AUrl, path))
        return false;
    std::error_code error;
    // Resolves ".." and symbolic links before the comparison; a plain prefix test on the raw path
    // could be passed by a path that leads out of the folder again.
    const auto canonical = std::filesystem::canonical(path, error);
    if (error || !std::filesystem::is_regular_file(canonical, error))
        return false;
    const std::string text = canonical.string();
    std::lock_guard lock(LocalFoldersLock);
    for (const auto& folder : LocalFolders) {
        // The slash after the prefix matters: without it the folder "/app/img" would also admit
        // "/app/img2/a.png".
        if (text.size() > folder.size() && text.compare(0, folder.size(), folder) == 0 && text[folder.size()] == '/') {
            APath = text;
            return true;
        }
    }
    return false;
}

// Loads and decodes the image for a URL, trying one kind of source according to its scheme. A null
// bitmap means failure. ADurable becomes true only for a remote image that came from the
// persistent cache or was stored there; data URLs and local files leave it false.
THtmlBitmap LoadImageBitmapFromUrl(std::string_view AUrl, TSizeF& ANaturalSize, bool& ADurable,
    const THtmlBrowserCancelQuery& AShouldCancel)
{
    // 1-2.
    ANaturalSize = {};
    ADurable = false;
    if (Trim(AUrl).empty())
        return {};
    const std::string url = NormalizeImageUrl(AUrl);
    const std::string lower = AsciiLowerCase(url);
    const bool remote = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    // Either sign is enough, as servers may send SVG under a general type.
    const auto isSvg = [](std::string_view AContentType, std::string_view AFinalUrl) {
        return Velmora::Core::AsciiEqualsIgnoreCase(Trim(AContentType), "image/svg+xml")
            || Velmora::Core::AsciiEndsWithIgnoreCase(AFinalUrl, ".svg");
    };
    // 3. Inline images.
    if (lower.rfind("data:image/", 0) == 0) {
        std::string header;
        std::string bytes;
        if (!DecodeDataUrlBytes(url, header, bytes) || bytes.empty())
            return {};
        const bool svg = header.find("image/svg+xml") != std::string::npos;
        const THtmlDecodedImage image = svg ? RasterizeSvgImage(bytes) : DecodeImageFromBytes(bytes);
        if (image.Bitmap.IsNull())
            return {};
        ANaturalSize = image.NaturalSize;
        Log(svg ? "image svg data-url rasterized ok" : "image data-url loaded ok");
        return image.Bitmap;
    }
    // 4. Remote images: the persistent cache, then the resource loader. Local files are
    //    never read on a mail's behalf here.
    if (remote) {
        try {
            std::string bytes;
            std::string finalUrl;
            std::string contentType;
            if (TryLoadPersistentImage(url, bytes, finalUrl, contentType)) {
                const THtmlDecodedImage image
                    = isSvg(contentType, finalUrl) ? RasterizeSvgImage(bytes) : DecodeImageFromBytes(bytes);
                if (!image.Bitmap.IsNull()) {
                    ANaturalSize = image.NaturalSize;
                    ADurable = true;
                    Log("image persistent-cache hit bytes=" + std::to_string(bytes.size()) + " url=" + Cut(url, 180));
                    return image.Bitmap;
                }
                // The cached bytes did not decode, so the entry is dropped and the image is
                // fetched anew below.
                RemovePersistentImage(url);
            }
            bytes.clear();
            if (GetBrowserResourceLoader().FetchBytes(url, bytes, finalUrl, contentType, hbrkImage, {}, AShouldCancel,
                    hblfRefused)
                && !bytes.empty()) {
                if (!Trim(contentType).empty() && !AsciiStartsWithIgnoreCase(Trim(contentType), "image/"))
                    Log("image resource non-image mime, decode anyway bytes=" + std::to_string(bytes.size())
                        + " contentType=" + contentType + " url=" + Cut(url, 180));
                // Raster bytes served under an .svg name or type fail as SVG and get a second try
                // as a raster image.
                THtmlDecodedImage image;
                if (isSvg(contentType, finalUrl))
                    image = RasterizeSvgImage(bytes);
                if (image.Bitmap.IsNull())
                    image = DecodeImageFromBytes(bytes);
                if (!image.Bitmap.IsNull()) {
                    ANaturalSize = image.NaturalSize;
                    // Stored only once decoding has worked, so undecodable downloads do not fill
                    // the cache.
                    ADurable = StorePersistentImage(url, finalUrl, contentType, bytes);
                    Log("image resource loaded ok bytes=" + std::to_string(bytes.size()) + " size="
                        + std::to_string(image.Bitmap.Width()) + "x" + std::to_string(image.Bitmap.Height())
                        + " durable=" + (ADurable ? "True" : "False") + " contentType=" + contentType + " url=" + Cut(url, 180)
                        + " final=" + Cut(finalUrl, 180));
                    return image.Bitmap;
                }
            }
            Log("image resource load failed contentType=" + contentType + " url=" + Cut(url, 180));
            return {};
        } catch (const Velmora::Core::Exception& error) {
            // Logged here, where the URL is known, and then rethrown unchanged; callers must
            // expect exceptions for remote URLs.
            Log(std::string("image resource exception: ") + typeid(error).name() + ": " + error.what() + " url="
                + Cut(url, 180));
            throw;
        }
    }
    // 5. Local files the program placed under its own folders.
    std::string path;
    // Reached by whatever is neither an inline image nor remote. Only URLs that look like local
    // paths are logged when refused; others return empty without a log line.
    if (!ResolveAllowedLocalImagePath(url, path)) {
        if (lower.rfind("file:", 0) == 0 || (!lower.empty() && lower[0] == '/'))
            Log("image local file refused: " + Cut(url, 180));
        return {};
    }
    std::string bytes;
    if (!ResourceFiles::ReadRegularFile(path, MaxEncodedImageBytes, bytes))
        return {};
    // A local file has no content type, so its extension alone selects the SVG path.
    const THtmlDecodedImage image
        = Velmora::Core::AsciiEndsWithIgnoreCase(path, ".svg") ? RasterizeSvgImage(bytes) : DecodeImageFromBytes(bytes);
    if (image.Bitmap.IsNull())
        return {};
    ANaturalSize = image.NaturalSize;
    Log("image file loaded ok: " + Cut(url, 180));
    return image.Bitmap;
}

}
