/*
 * Moves data between the desktop clipboard and callers that name clipboard formats, converting in
 * both directions. TargetOf picks the MIME target, and the branches in TryGetData and SetData
 * choose the conversion by that target. Reading takes Open, then TryGetData; writing takes Open,
 * Empty, then one SetData per format, and Close ends either. Everything set since Empty is kept in
 * the state's Pending map, because each SetData publishes the whole collection again. Calls that
 * need the clipboard get it from ApplicationClipboard and fail when it gives null.
 */
#include "UI/Clipboard/QtHtmlClipboard.h"

#include "Core/Utf8.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QThread>

#include <map>

namespace Velmora::UI {

namespace {

constexpr std::string_view HtmlTarget = "text/html";
constexpr std::string_view TextTarget = "text/plain;charset=utf-8";
constexpr std::string_view PngTarget = "image/png";
constexpr std::string_view JpegTarget = "image/jpeg";
constexpr std::string_view BmpTarget = "image/bmp";
constexpr size_t BmpFileHeaderBytes = 14;

constexpr std::string_view StartMarker = "<!--StartFragment-->";
constexpr std::string_view EndMarker = "<!--EndFragment-->";

// The target of a clipboard format; empty for a format the desktop clipboard cannot keep.
std::string_view TargetOf(std::string_view AFormat)
{
    using namespace Application;
    if (AFormat == ClipboardFormatHtml)
        return HtmlTarget;
    if (AFormat == ClipboardFormatUnicodeText)
        return TextTarget;
    if (AFormat == ClipboardFormatPng || AFormat == ClipboardFormatPngMime)
        return PngTarget;
    if (AFormat == ClipboardFormatJfif)
        return JpegTarget;
    // Both bitmap formats share one target, so setting both after one Empty keeps only the bytes
    // of the later one.
    if (AFormat == ClipboardFormatDibV5 || AFormat == ClipboardFormatDib)
        return BmpTarget;
    return {};
}

QString TargetName(std::string_view ATarget)
{
    return QString::fromLatin1(ATarget.data(), static_cast<qsizetype>(ATarget.size()));
}

// Makes a deep copy, so the result may outlive the string that AData looks into.
QByteArray Bytes(std::string_view AData)
{
    return QByteArray(AData.data(), static_cast<qsizetype>(AData.size()));
}

// Joins byte pairs into UTF-16 units; an odd last byte is dropped. Little-endian 41 00 gives (0x00
// << 8) | 0x41 = 0x0041, "A".
std::string FromUtf16(std::string_view ABytes, bool ABigEndian)
{
    std::u16string units;
    units.reserve(ABytes.size() / 2);
    for (size_t i = 0; i + 1 < ABytes.size(); i += 2) {
        // Without the unsigned cast a byte from 0x80 up could be sign-extended and spoil the other
        // half of the unit.
        const auto first = static_cast<unsigned char>(ABytes[i]);
        const auto second = static_cast<unsigned char>(ABytes[i + 1]);
        units.push_back(static_cast<char16_t>(ABigEndian ? (first << 8) | second : (second << 8) | first));
    }
    return Core::Utf16ToUtf8(units);
}

// The document of a "text/html" target as UTF-8: a byte order mark tells UTF-16 (or
// marks UTF-8 and is dropped); without one the bytes are UTF-8.
std::string HtmlDocumentText(std::string_view ABytes)
{
    if (ABytes.starts_with("\xFF\xFE"))
        return FromUtf16(ABytes.substr(2), false);
    if (ABytes.starts_with("\xFE\xFF"))
        return FromUtf16(ABytes.substr(2), true);
    if (ABytes.starts_with("\xEF\xBB\xBF"))
        return std::string(ABytes.substr(3));
    return std::string(ABytes);
}

// Drops only zeros at the end, such as a sender's string terminator; zeros inside the data stay.
std::string_view WithoutTrailingZeros(std::string_view AData)
{
    while (!AData.empty() && AData.back() == '\0')
        AData.remove_suffix(1);
    return AData;
}

// Where the tag named ANameLower ("<body", "</body") starts in ALower at or after AFrom:
// the name must end there (a space, "/" or ">" follows), so that "<bodyx>" is no body.
size_t FindTag(std::string_view ALower, std::string_view ANameLower, size_t AFrom)
{
    for (size_t at = ALower.find(ANameLower, AFrom); at != std::string_view::npos; at = ALower.find(ANameLower, at + 1)) {
        const size_t after = at + ANameLower.size();
        // A name that ends the text has no character after it to confirm the tag, and no later
        // match can exist.
        if (after >= ALower.size())
            return std::string_view::npos;
        const char next = ALower[after];
        if (next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '\f')
            return at;
    }
    return std::string_view::npos;
}

// The content of the body element of a document written whole ("<html><body>...</body>
// </html>", as a file or a program without fragment comments gives it): the body's own
// tags do not belong in the text the fragment is pasted into. False without a body tag.
bool TryGetBodyContent(std::string_view ADocument, size_t& AStart, size_t& AEnd)
{
    // Only ASCII letters are lowered, byte for byte, so positions found in the copy are also valid
    // in ADocument. For "<body>Hi</body>" AStart becomes 6 and AEnd 8.
    std::string lower(ADocument);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const size_t open = FindTag(lower, "<body", 0);
    if (open == std::string_view::npos)
        return false;
    const size_t openEnd = lower.find('>', open);
    if (openEnd == std::string_view::npos)
        return false;
    AStart = openEnd + 1;
    // The document's end doubles as the mark for "no body end tag found", which the check after
    // the loop relies on.
    AEnd = ADocument.size();
    // The last end tag: a stray one inside the content does not cut it short.
    for (size_t at = FindTag(lower, "</body", AStart); at != std::string_view::npos; at = FindTag(lower, "</body", at + 1))
        AEnd = at;
    // When the body is never closed, the html end tag is the next best limit, else the content
    // runs to the end of the document.
    if (AEnd == ADocument.size())
        if (const size_t html = FindTag(lower, "</html", AStart); html != std::string_view::npos)
            AEnd = html;
    return true;
}

}

std::string WrapHtmlDocumentAsCfHtml(std::string_view ADocument)
{
    size_t fragmentStart = 0;
    size_t fragmentEnd = ADocument.size();
    const size_t start = ADocument.find(StartMarker);
    // The end marker is searched only behind the start marker, so a pair in the wrong order does
    // not count and the body element is tried instead.
    const size_t end = start == std::string_view::npos ? start : ADocument.find(EndMarker, start + StartMarker.size());
    if (end != std::string_view::npos) {
        fragmentStart = start + StartMarker.size();
        fragmentEnd = end;
    } else if (size_t bodyStart = 0, bodyEnd = 0; TryGetBodyContent(ADocument, bodyStart, bodyEnd)) {
        fragmentStart = bodyStart;
        fragmentEnd = bodyEnd;
    }
    // The header has a fixed width: ten digits per offset.
    const auto header = static_cast<int64_t>(Application::BuildCfHtmlHeader(0, 0, 0, 0, {}).size());
    // With a header of h bytes and the document "<body>Hi</body>", the offsets are h and h + 15
    // for the document, h + 6 and h + 8 for the fragment.
    return Application::BuildCfHtmlHeader(header, header + static_cast<int64_t>(ADocument.size()),
               header + static_cast<int64_t>(fragmentStart), header + static_cast<int64_t>(fragmentEnd), {})
        + std::string(ADocument);
}

std::string UnwrapCfHtmlDocument(std::string_view APayload)
{
    const std::string_view data = WithoutTrailingZeros(APayload);
    int64_t startHtml = 0, endHtml = 0;
    // The end is checked against the data without its trailing zeros, so an EndHTML that counts a
    // terminator is refused and the line scan below takes over.
    if (Application::TryReadCfHtmlOffset(data, "StartHTML", startHtml)
        && Application::TryReadCfHtmlOffset(data, "EndHTML", endHtml) && startHtml <= endHtml
        && static_cast<uint64_t>(endHtml) <= data.size())
        return std::string(data.substr(static_cast<size_t>(startHtml), static_cast<size_t>(endHtml - startHtml)));
    // Without usable offsets: whatever follows the header lines ("Key:value" lines up to
    // the first line that is none).
    size_t at = 0;
    while (at < data.size()) {
        const size_t end = data.find('\n', at);
        const std::string_view line = data.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const size_t colon = line.find(':');
        // "Version:0.9" passes as a header line; "<p style=a:b>" ends the scan because its "<"
        // stands before the colon. A line without "<" is not stopped by that test, since npos is
        // larger than any colon position.
        if (colon == std::string_view::npos || colon == 0 || line.find('<') < colon)
            break;
        // The data ended within the header lines, so there is no document.
        if (end == std::string_view::npos)
            return {};
        at = end + 1;
    }
    return std::string(data.substr(at));
}

struct TQtHtmlClipboard::TState {
    // Gates TryGetData, Empty and SetData; IsFormatAvailable and Offers work without it.
    bool IsOpen = false;
    // What was set since the last Empty, by target, published together.
    std::map<std::string, QByteArray, std::less<>> Pending;
};

TQtHtmlClipboard::TQtHtmlClipboard()
    : FState(std::make_unique<TState>())
{
}

// Defaulted here rather than in the header because unique_ptr needs the complete TState to delete
// it.
TQtHtmlClipboard::~TQtHtmlClipboard() = default;

namespace {

// Null without a QGuiApplication or when called off its thread, as QClipboard may be used only
// there.
QClipboard* ApplicationClipboard()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr || QThread::currentThread() != application->thread())
        return nullptr;
    return QGuiApplication::clipboard();
}

}

// Tells whether the format can be mapped at all, without looking at the clipboard; Offers looks at
// what is there now.
bool TQtHtmlClipboard::IsFormatAvailable(std::string_view AFormat)
{
    return !TargetOf(AFormat).empty();
}

bool TQtHtmlClipboard::Offers(std::string_view AFormat)
{
    const std::string_view target = TargetOf(AFormat);
    QClipboard* clipboard = ApplicationClipboard();
    if (target.empty() || clipboard == nullptr)
        return false;
    const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
    if (mime == nullptr)
        return false;
    // Accepts text under Qt's general check too, matching the fallback in TryGetData.
    if (target == TextTarget)
        return mime->hasFormat(TargetName(target)) || mime->hasText();
    // A picture this program's own clipboard holds as an image (QClipboard::setImage)
    // goes out as PNG.
    if (target == PngTarget && !mime->hasFormat(TargetName(target)))
        return mime->hasImage();
    return mime->hasFormat(TargetName(target));
}

bool TQtHtmlClipboard::Open()
{
    if (ApplicationClipboard() == nullptr)
        return false;
    FState->IsOpen = true;
    return true;
}

// Only the flag is dropped: what was published stays on the clipboard, and Pending stays until the
// next Empty.
void TQtHtmlClipboard::Close()
{
    FState->IsOpen = false;
}

// AData is cleared first and filled only at the very end, so it is empty after every failure.
bool TQtHtmlClipboard::TryGetData(std::string_view AFormat, size_t AMaximum, std::string& AData)
{
    AData.clear();
    const std::string_view target = TargetOf(AFormat);
    QClipboard* clipboard = ApplicationClipboard();
    if (!FState->IsOpen || target.empty() || clipboard == nullptr)
        return false;
    const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
    if (mime == nullptr)
        return false;
    QByteArray bytes = mime->data(TargetName(target));
    // A missing target gives empty bytes, which leads to Qt's own text here and to the in-memory
    // image below.
    if (target == TextTarget && bytes.isEmpty() && mime->hasText())
        bytes = mime->text().toUtf8();
    if (target == PngTarget && bytes.isEmpty() && mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QBuffer buffer(&bytes);
        // A failed save may leave part of a PNG in the buffer's array; clearing it makes the size
        // check below refuse it.
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            bytes.clear();
    }
    // The limit is checked before converting, to spare the work, and again afterwards because
    // conversion can grow the data: "abc" is 3 bytes here but 8 as UTF-16 with its terminator.
    if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) > AMaximum)
        return false;
    const std::string_view raw(bytes.constData(), static_cast<size_t>(bytes.size()));
    std::string data;
    if (target == HtmlTarget) {
        // Converted to UTF-8 before wrapping, so that the offsets count the bytes really handed
        // out.
        data = WrapHtmlDocumentAsCfHtml(HtmlDocumentText(raw));
    } else if (target == TextTarget) {
        data = Application::EncodeClipboardUnicodeText(WithoutTrailingZeros(raw));
    } else if (target == BmpTarget) {
        // The bitmap without its file header is the device-independent bitmap.
        if (raw.size() <= BmpFileHeaderBytes || !raw.starts_with("BM"))
            return false;
        data.assign(raw.substr(BmpFileHeaderBytes));
    } else {
        data.assign(raw);
    }
    if (data.empty() || data.size() > AMaximum)
        return false;
    AData = std::move(data);
    return true;
}

bool TQtHtmlClipboard::Empty()
{
    QClipboard* clipboard = ApplicationClipboard();
    if (!FState->IsOpen || clipboard == nullptr)
        return false;
    // Must go together with the clipboard's content, or the next SetData would publish the old
    // formats again.
    FState->Pending.clear();
    clipboard->clear(QClipboard::Clipboard);
    return true;
}

bool TQtHtmlClipboard::SetData(std::string_view AFormat, std::string AData)
{
    const std::string_view target = TargetOf(AFormat);
    QClipboard* clipboard = ApplicationClipboard();
    if (!FState->IsOpen || target.empty() || clipboard == nullptr)
        return false;
    QByteArray bytes;
    if (target == HtmlTarget) {
        bytes = Bytes(UnwrapCfHtmlDocument(AData));
    } else if (target == TextTarget) {
        bytes = Bytes(Application::DecodeClipboardUnicodeText(AData));
    } else if (target == BmpTarget) {
        std::string bmp;
        // A bitmap that cannot be converted returns before Pending is touched, so what was
        // published earlier stays.
        if (!Application::TryConvertDibToBmp(AData, bmp))
            return false;
        bytes = Bytes(bmp);
    } else {
        bytes = Bytes(AData);
    }
    FState->Pending[std::string(target)] = bytes;

    // Each call builds a new object from Pending, since the clipboard takes ownership of the one
    // it is given and replaces the previous one.
    auto* mime = new QMimeData();
    for (const auto& [name, data] : FState->Pending) {
        // Sets Qt's plain text as well, for programs that ask for text without naming the charset.
        if (name == TextTarget)
            mime->setText(QString::fromUtf8(data));
        mime->setData(TargetName(name), data);
    }
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    // Reads back what the clipboard now offers; only the target set by this call is checked, not
    // those set before it.
    const QMimeData* offered = clipboard->mimeData(QClipboard::Clipboard);
    return offered != nullptr && offered->hasFormat(TargetName(target));
}

}
