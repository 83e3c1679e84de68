// The image object. Its "image" property carries the image bytes as one-line Base64. A
// "file:" value names a local file; it is read only when a person enters it in the designer
// (SetPropertyInteractive): report files, pastes, base reports and scripts all reach
// SetProperty, and a report from elsewhere must not pull private files of this user into
// itself or stop the program on a FIFO or device.

#include "velReport/Objects/Model.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velReport {

namespace {

// Turns property text into image bytes and back. Base64 through SetProperty and a path through
// SetPropertyInteractive both end in LoadFromBytes, the one place that checks the format and fills
// FData. Decoding, reading and format errors raise EvrError before FData changes, so a refused
// value leaves the old image in place. GetProperties encodes FData again for the "image" row,
// while FFileName is only a label with its own row and is never opened again.
constexpr std::string_view VrImageFilePrefix = "file:";

// Gives the six-bit value of a character, or -1 outside the alphabet. "=" gives -1 too, so the
// decoder must deal with padding before it asks here.
int VrImageBase64Value(char C)
{
    if (C >= 'A' && C <= 'Z')
        return C - 'A';
    if (C >= 'a' && C <= 'z')
        return C - 'a' + 26;
    if (C >= '0' && C <= '9')
        return C - '0' + 52;
    if (C == '+')
        return 62;
    if (C == '/')
        return 63;
    return -1;
}

std::string VrImageFormatCaption(const std::string& AData)
{
    return Velmora::Core::AsciiUpperCase(VrDetectImageFormat(AData));
}

}

// A regular file of at most AMaxBytes, read whole. The open never blocks (a FIFO in the
// name's place) and the type is checked on the open descriptor, so nothing but a regular
// file is ever read.
bool VrReadRegularFile(const std::string& APath, size_t AMaxBytes, std::string& AData)
{
    AData.clear();
    int fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The size reported here only refuses early; the file can still grow while it is read, so the
    // loop checks the limit again.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<uint64_t>(info.st_size) <= AMaxBytes;
    while (ok) {
        char buffer[65536];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Counting before the append keeps AData within AMaxBytes. A file of exactly AMaxBytes
        // still passes, since the read after it returns 0 and ends the loop.
        if (got < 0 || AData.size() + static_cast<size_t>(got) > AMaxBytes)
            ok = false;
        else if (got == 0)
            break;
        else
            AData.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    // Drops a partly read file, so the caller gets the whole content or nothing.
    if (!ok)
        AData.clear();
    return ok;
}

// Decodes four characters at a time into up to three bytes. Empty text is valid and gives empty
// data, which is how an empty "image" value removes the picture. On false, AData may still hold
// the groups decoded so far.
bool VrTryDecodeBase64(std::string_view AText, std::string& AData)
{
    AData.clear();
    if (AText.size() % 4 != 0)
        return false;
    AData.reserve(AText.size() / 4 * 3);
    for (size_t i = 0; i < AText.size(); i += 4) {
        bool last = i + 4 == AText.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = AText[i + static_cast<size_t>(k)];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // "=" falls through to the alphabet check and is refused.
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return false;  // data after "="
            values[k] = VrImageBase64Value(c);
            if (values[k] < 0)
                return false;
        }
        uint32_t group = (static_cast<uint32_t>(values[0]) << 18) | (static_cast<uint32_t>(values[1]) << 12) |
                         (static_cast<uint32_t>(values[2]) << 6) | static_cast<uint32_t>(values[3]);
        AData += static_cast<char>((group >> 16) & 0xFF);
        // Each "=" drops one byte: "TWE=" has the values 19, 22, 4 and 0, giving the group
        // 0x4D6100, of which only "M" and "a" are kept.
        if (padding < 2)
            AData += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1)
            AData += static_cast<char>(group & 0xFF);
    }
    return true;
}

void TvrImageObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    std::string display = "(kein Bild)";
    if (!FData.empty()) {
        // Rounds up, so 1 byte shows as 1 KB and 1025 bytes as 2 KB.
        size_t kilobytes = (FData.size() + 1023) / 1024;
        display = (FFileName.empty() ? std::string("Bild") : FFileName) + ", " + VrImageFormatCaption(FData) + ", " +
                  std::to_string(kilobytes) + " KB";
    }
    AList.push_back(TvrProperty::CreateImage("Bild", "image", "Bild", Velmora::Core::Base64Encode(FData), display));
    AList.push_back(TvrProperty::CreateText("Bild", "imageFile", "Dateiname", FFileName));
    std::vector<std::string> keys, captions;
    // Walks the modes by number, so a mode added outside imStretch to imCenter would be missing
    // from the choices.
    for (unsigned mode = imStretch; mode <= imCenter; ++mode) {
        keys.push_back(VrImageModeKey(static_cast<TvrImageMode>(mode)));
        captions.push_back(VrImageModeCaption(static_cast<TvrImageMode>(mode)));
    }
    AList.push_back(TvrProperty::CreateEnum("Bild", "imageMode", "Darstellung", VrImageModeKey(Mode), keys, captions));
    AList.push_back(TvrProperty::CreateColor("Füllung", "fillColor", "Hintergrund", FillColor));
    AddEventProperties(AList);
}

bool TvrImageObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "image") {
        // A value shorter than the prefix just compares unequal; position 0 is valid even for
        // empty text.
        if (AValue.compare(0, VrImageFilePrefix.size(), VrImageFilePrefix) == 0)
            throw EvrError("Bild: Dateiverweise (file:) werden nur bei der Eingabe im Designer gelesen.");
        std::string bytes;
        if (!VrTryDecodeBase64(AValue, bytes))
            throw EvrError("Bild: Daten nicht lesbar.");
        // The empty name leaves FFileName as it is, and LoadFromBytes sends the notification,
        // hence the direct return.
        LoadFromBytes(bytes, "");
        return true;
    }
    if (AKey == "imageFile") {
        FFileName = Velmora::Core::TrimCopy(AValue);
    } else if (AKey == "imageMode") {
        // Parsed into a local, so an unknown key raises with Mode unchanged.
        TvrImageMode mode = imFit;
        if (!VrTryParseImageMode(AValue, mode))
            throw EvrError("Darstellung: unbekannter Wert \"" + AValue + "\".");
        Mode = mode;
    } else if (AKey == "fillColor") {
        FillColor = VrParseColor(AValue, "Hintergrund");
    } else
        return TvrObject::SetProperty(AKey, AValue);
    Changed();
    return true;
}

bool TvrImageObject::SetPropertyInteractive(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "image" && AValue.compare(0, VrImageFilePrefix.size(), VrImageFilePrefix) == 0) {
        // Everything after the prefix is the path, untrimmed: "file:/tmp/a.png" opens
        // "/tmp/a.png".
        LoadFromFile(AValue.substr(VrImageFilePrefix.size()));
        return true;
    }
    return SetProperty(AKey, AValue);
}

std::string TvrImageObject::DisplayText() const { return FFileName.empty() ? Name() : Name() + ": " + FFileName; }

void TvrImageObject::LoadFromBytes(std::string_view AData, const std::string& AFileName)
{
    // Must stay ahead of the assignment below, or refused data would already have replaced the
    // image.
    if (!AData.empty() && VrDetectImageFormat(AData).empty())
        throw EvrError("Unbekanntes Bildformat (erlaubt: PNG, JPEG, GIF, BMP, WebP, SVG).");
    FData.assign(AData.begin(), AData.end());
    if (!AFileName.empty()) {
        // Keeps only the part after the last slash, so "/tmp/a.png" is stored as "a.png" and no
        // folder reaches the report.
        size_t slash = AFileName.find_last_of('/');
        FFileName = slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);
    }
    Changed();
}

void TvrImageObject::LoadFromFile(const std::string& AFileName)
{
    std::string bytes;
    if (!VrReadRegularFile(AFileName, VrMaxImageFileSize, bytes))
        throw EvrError("Bilddatei nicht gefunden: " + AFileName);
    LoadFromBytes(bytes, AFileName);
}

}
