/*
 * Paints a sender as a round photo or, when none can be loaded, as initials on a coloured disc.
 * The setters only store values and request a repaint, and a changed photo path or version also
 * discards the prepared bitmap. The file is read by LoadPhoto at the next paint or PreparedPhoto
 * call, and its outcome, good or bad, is kept under a key of path and version. Colour and initials
 * are worked out afresh from name and address on each paint that needs them.
 */
#include "UI/Views/MailSenderAvatar.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/QtImageReading.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "UI/Views/ListText.h"

#include <QtCore/QString>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <algorithm>
#include <vector>

namespace Velmora::UI {

namespace {

// ColorFor picks an entry with hash % 8, so the array size and that divisor must change together.
constexpr uint32_t AvatarColors[8] = { 0xFF2B78C5, 0xFF00796B, 0xFF7B5DB6, 0xFFC05A28, 0xFF39796B, 0xFF9A4D76,
    0xFF4E6F9E, 0xFF6B7D36 };

// The first ACount grapheme clusters of a text.
std::string FirstClusters(std::string_view AText, int ACount)
{
    // The index moves by whole clusters, so a letter with combining marks is not cut apart; a
    // shorter text is returned whole.
    size_t index = 0;
    for (int i = 0; i < ACount && index < AText.size(); ++i)
        HtmlViewer::ReadGraphemeCluster(AText, index);
    return std::string(AText.substr(0, index));
}

}

TMailSenderAvatar::TMailSenderAvatar(QWidget* AParent)
    : QWidget(AParent)
{
    resize(42, 42);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

uint32_t TMailSenderAvatar::ColorFor(std::string_view ADisplayName, std::string_view AAddress)
{
    const QString text = (QString::fromUtf8(AAddress.data(), static_cast<qsizetype>(AAddress.size())) + QLatin1Char('|')
        + QString::fromUtf8(ADisplayName.data(), static_cast<qsizetype>(ADisplayName.size())))
                             .toLower();
    uint32_t hash = 5381;
    for (QChar unit : text)
        hash = hash * 33u + unit.unicode();
    return AvatarColors[hash % 8];
}

std::string TMailSenderAvatar::InitialsFor(std::string_view ADisplayName, std::string_view AAddress)
{
    std::string text(Core::Trim(ADisplayName));
    if (text.empty()) {
        text = Core::Trim(AAddress);
        const size_t at = text.find('@');
        // An @ at the very start is not cut at, since that would leave nothing to take initials
        // from.
        if (at != std::string::npos && at > 0)
            text.resize(at);
    }
    std::erase(text, '"');
    std::vector<std::string_view> pieces;
    // The pieces are views into text, which must not be changed from here on.
    const std::string_view all(text);
    size_t start = 0;
    // Runs one step past the end so that the last piece is closed as well; neighbouring separators
    // produce no empty pieces.
    for (size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == ' ' || all[i] == '\t' || all[i] == '-' || all[i] == '_') {
            if (i > start)
                pieces.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string result;
    if (pieces.size() >= 2)
        result = FirstClusters(pieces.front(), 1) + FirstClusters(pieces.back(), 1);
    else if (pieces.size() == 1)
        result = FirstClusters(pieces.front(), 2);
    else
        return "?";
    return Core::AsciiUpperCase(result);
}

void TMailSenderAvatar::SetIdentity(const std::string& ADisplayName, const std::string& AAddress,
    const std::string& APhotoPath, const std::string& APhotoVersion)
{
    // Compared before the members are overwritten. A change of name or address alone keeps the
    // prepared photo and avoids reading the file again.
    const bool photoChanged = APhotoPath != FPhotoPath || APhotoVersion != FPhotoVersion;
    FDisplayName = ADisplayName;
    FAddress = AAddress;
    FPhotoPath = APhotoPath;
    FPhotoVersion = APhotoVersion;
    if (photoChanged)
        ResetPhoto();
    update();
}

void TMailSenderAvatar::Clear() { SetIdentity({}, {}, {}, {}); }

void TMailSenderAvatar::SetAddress(const std::string& AValue)
{
    if (AValue == FAddress)
        return;
    FAddress = AValue;
    update();
}

void TMailSenderAvatar::SetDisplayName(const std::string& AValue)
{
    if (AValue == FDisplayName)
        return;
    FDisplayName = AValue;
    update();
}

void TMailSenderAvatar::SetPhotoPath(const std::string& AValue)
{
    if (AValue == FPhotoPath)
        return;
    FPhotoPath = AValue;
    ResetPhoto();
    update();
}

// A new version makes the same path load again, for a photo file whose content was replaced.
void TMailSenderAvatar::SetPhotoVersion(const std::string& AValue)
{
    if (AValue == FPhotoVersion)
        return;
    FPhotoVersion = AValue;
    ResetPhoto();
    update();
}

void TMailSenderAvatar::SetBorderColor(uint32_t AValue)
{
    if (AValue == FBorderColor)
        return;
    FBorderColor = AValue;
    update();
}

void TMailSenderAvatar::ResetPhoto()
{
    FLoadedPhotoKey.clear();
    // Clearing the flag is what allows the next LoadPhoto to read the file, even for a key that
    // was tried before.
    FPhotoTried = false;
    FPhotoBitmap = QImage();
}

void TMailSenderAvatar::LoadPhoto()
{
    const std::string path = Core::TrimCopy(FPhotoPath);
    const std::string key = path + "|" + FPhotoVersion;
    // Paths are compared exactly: on Linux "a.png" and "A.png" are two different files.
    if (FPhotoTried && key == FLoadedPhotoKey)
        return;
    FPhotoTried = true;
    // The attempt is recorded before reading, so an empty path or a failed read also counts as
    // done and repaints do not repeat it.
    FLoadedPhotoKey = key;
    FPhotoBitmap = QImage();
    if (path.empty())
        return;
    ++FPhotoLoads;
    // A broken file leaves the initials; the key stays, so it is not read again until
    // path or version change.
    QImageReader reader(QString::fromStdString(path));
    // A refused or unreadable file yields an empty image, for which MakeCircularPhoto returns
    // null; paintEvent then draws the initials.
    FPhotoBitmap = MakeCircularPhoto(HtmlViewer::ImageReaderMayRead(reader) ? reader.read() : QImage(), PhotoSide);
}

// Returns a reference to the member, so its content changes with the next photo; it is a null
// image when there is none.
const QImage& TMailSenderAvatar::PreparedPhoto()
{
    LoadPhoto();
    return FPhotoBitmap;
}

void TMailSenderAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the ring's one-pixel stroke inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    LoadPhoto();
    if (FPhotoBitmap.width() < 1 || FPhotoBitmap.height() < 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(ColorFor(FDisplayName, FAddress)));
        painter.drawEllipse(bounds);
        // The family list is one text joined by ", ", while QFont needs separate names to fall
        // back from one to the next.
        QFont font(QString::fromStdString(FontFamilyWithEmojiFallback({})).split(QStringLiteral(", ")));
        font.setBold(true);
        // A width of 42 leaves bounds of 41, and 41 * 0.32 = 13.12 becomes 13 pixels; the size
        // stays between 9 and 15.
        font.setPixelSize(std::max(1, static_cast<int>(std::clamp(bounds.width() * 0.32, 9.0, 15.0))));
        painter.setFont(font);
        painter.setPen(QColor(0xFF, 0xFF, 0xFF));
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine,
            QString::fromStdString(InitialsFor(FDisplayName, FAddress)));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(bounds, FPhotoBitmap);
    }
    QColor ring = QColor::fromRgba(FBorderColor);
    // Set only now, so that just the ring, drawn over photo and initials alike, is translucent.
    painter.setOpacity(0.72);
    painter.setPen(QPen(ring, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(bounds);
}

}
