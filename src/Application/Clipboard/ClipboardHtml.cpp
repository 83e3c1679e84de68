/*
 * Converts between clipboard data and the HTML the editor works with. Reading asks which formats
 * are offered, opens the clipboard, copies the HTML payload and an image out, closes it, and only
 * then parses: the fragment is cut out by its byte offsets or markers and handed to
 * NormalizePastedHtml, with the image as a stand-by for a picture that cannot be resolved. Writing
 * runs the other way and builds both payloads before it opens the clipboard. No state is kept
 * between calls, and TryReadClipboardImageDataUrl relies on its caller to have opened the
 * clipboard.
 */
#include "Application/Clipboard/ClipboardHtml.h"

#include "Application/Clipboard/PastedHtml.h"
#include "Core/Utf8.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

namespace Velmora::Application {

namespace {

// Ends with the start marker, so its length (32 bytes) is also the distance from the start of the
// body to the fragment; BuildCfHtml counts on that.
constexpr std::string_view BodyOpening = "<html><body><!--StartFragment-->";
constexpr std::string_view BodyClosing = "<!--EndFragment--></body></html>";
constexpr std::string_view StartMarker = "<!--StartFragment-->";
constexpr std::string_view EndMarker = "<!--EndFragment-->";

// Removes the terminating zeros that clipboard data may carry at its end; zeros inside the text
// stay.
std::string WithoutTrailingZeros(std::string_view AText)
{
    while (!AText.empty() && AText.back() == '\0')
        AText.remove_suffix(1);
    return std::string(AText);
}

// Little-endian read without a bounds check: the caller must make sure that AOffset + 4 lies
// within the data. The step through unsigned char keeps bytes above 0x7F from being sign-extended
// over the higher ones.
uint32_t ReadUInt32(std::string_view AData, size_t AOffset)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(AData[AOffset]))
        | static_cast<uint32_t>(static_cast<unsigned char>(AData[AOffset + 1])) << 8
        | static_cast<uint32_t>(static_cast<unsigned char>(AData[AOffset + 2])) << 16
        | static_cast<uint32_t>(static_cast<unsigned char>(AData[AOffset + 3])) << 24;
}

// Lowest byte first whatever the machine's byte order, the counterpart of ReadUInt32.
void AppendUInt32(std::string& AOut, uint32_t AValue)
{
    for (int shift = 0; shift < 32; shift += 8)
        AOut += static_cast<char>((AValue >> shift) & 0xFF);
}

}

std::string BuildCfHtmlHeader(
    int64_t AStartHtml, int64_t AEndHtml, int64_t AStartFragment, int64_t AEndFragment, std::string_view ASourceUrl)
{
    // With ten-digit numbers the five lines take 105 characters; even 19-digit values need only
    // 141, so nothing is cut off.
    char lines[160];
    std::snprintf(lines, sizeof lines, "Version:1.0\r\nStartHTML:%.10lld\r\nEndHTML:%.10lld\r\nStartFragment:%.10lld\r\nEndFragment:%.10lld\r\n",
        static_cast<long long>(AStartHtml), static_cast<long long>(AEndHtml), static_cast<long long>(AStartFragment),
        static_cast<long long>(AEndFragment));
    std::string header = lines;
    if (!ASourceUrl.empty()) {
        header += "SourceURL:";
        // A line break inside the URL would begin a new header line, which a reader could take for
        // an offset.
        for (char c : ASourceUrl)
            if (c != '\r' && c != '\n')
                header += c;
        header += "\r\n";
    }
    return header;
}

std::string BuildCfHtml(std::string_view AFragment, std::string_view ASourceUrl)
{
    // For the 9-byte fragment "<b>Hi</b>" without a source URL the header has 105 bytes and the
    // body 32 + 9 + 32 = 73: StartHTML is 105, EndHTML 178, StartFragment 137 and EndFragment 146.
    const std::string body = std::string(BodyOpening) + std::string(AFragment) + std::string(BodyClosing);
    // The ten-digit fields make the header's length independent of the numbers.
    const int64_t a = static_cast<int64_t>(BuildCfHtmlHeader(0, 0, 0, 0, ASourceUrl).size());
    const int64_t b = static_cast<int64_t>(BodyOpening.size());
    const int64_t c = static_cast<int64_t>(AFragment.size());
    const int64_t e = static_cast<int64_t>(body.size());
    return BuildCfHtmlHeader(a, a + e, a + b, a + b + c, ASourceUrl) + body;
}

bool TryReadCfHtmlValue(std::string_view AHeader, std::string_view AKey, std::string& AValue)
{
    AValue.clear();
    const std::string key = std::string(AKey) + ":";
    const size_t at = AHeader.find(key);
    if (at == std::string_view::npos)
        return false;
    const size_t start = at + key.size();
    const size_t end = AHeader.find('\n', start);
    // The range stops before the LF, so the CR of a CR LF line end is still in it and is left to
    // the trimming.
    AValue = Core::TrimCopy(AHeader.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    return !AValue.empty();
}

bool TryReadCfHtmlOffset(std::string_view AHeader, std::string_view AKey, int64_t& AValue)
{
    AValue = 0;
    std::string text;
    if (!TryReadCfHtmlValue(AHeader, AKey, text))
        return false;
    // std::from_chars takes a minus sign but no plus sign, so one plus is skipped by hand.
    const char* first = text.data();
    if (*first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, text.data() + text.size(), AValue);
    // The whole text must be used up: "12abc" fails although 12 has already been stored, so AValue
    // counts only when the result is true.
    return error == std::errc() && end == text.data() + text.size() && AValue >= 0;
}

bool TryParseCfHtml(std::string_view AData, std::string& AHtml, std::string_view AFallbackImage)
{
    AHtml.clear();
    if (AData.empty())
        return false;
    // This cleaned copy serves the searches for header lines and markers. The offsets count bytes
    // of the data as received, so the slices below are cut from AData and cleaned afterwards;
    // cutting them from the copy could shift them.
    const std::string text = WithoutTrailingZeros(Core::SanitizeUtf8(AData));
    std::string sourceUrl;
    TryReadCfHtmlValue(text, "SourceURL", sourceUrl);

    const auto size = static_cast<int64_t>(AData.size());
    std::string context = text;
    int64_t startHtml = 0, endHtml = 0;
    // Missing, negative or out-of-range offsets, such as a StartHTML of -1, leave the whole text
    // as the context instead of failing the parse.
    if (TryReadCfHtmlOffset(text, "StartHTML", startHtml) && TryReadCfHtmlOffset(text, "EndHTML", endHtml)
        && endHtml >= startHtml && size >= endHtml)
        context = Core::SanitizeUtf8(AData.substr(static_cast<size_t>(startHtml), static_cast<size_t>(endHtml - startHtml)));

    int64_t startFragment = 0, endFragment = 0;
    // Equal offsets are accepted: an empty fragment is a successful result and does not lead to
    // the marker search.
    if (TryReadCfHtmlOffset(text, "StartFragment", startFragment) && TryReadCfHtmlOffset(text, "EndFragment", endFragment)
        && endFragment >= startFragment && size >= endFragment) {
        const std::string fragment = WithoutTrailingZeros(Core::SanitizeUtf8(
            AData.substr(static_cast<size_t>(startFragment), static_cast<size_t>(endFragment - startFragment))));
        AHtml = NormalizePastedHtml(fragment, context, sourceUrl, AFallbackImage);
        return true;
    }
    const size_t start = text.find(StartMarker);
    if (start == std::string::npos)
        return false;
    const size_t end = text.find(EndMarker);
    if (end == std::string::npos || end < start)
        return false;
    const size_t fragmentStart = start + StartMarker.size();
    // Both positions are unsigned, so the length below would wrap if the end came first.
    if (end < fragmentStart)
        return false;
    AHtml = NormalizePastedHtml(
        std::string_view(text).substr(fragmentStart, end - fragmentStart), context, sourceUrl, AFallbackImage);
    return true;
}

bool TryConvertDibToBmp(std::string_view ADib, std::string& ABmp)
{
    ABmp.clear();
    // 40 bytes is the smallest header accepted, and it covers the fixed-offset reads below, the
    // last of which ends at byte 36.
    if (ADib.size() < 40)
        return false;
    const uint64_t headerSize = ReadUInt32(ADib, 0);
    if (headerSize < 40 || headerSize > ADib.size())
        return false;
    uint64_t colours = ReadUInt32(ADib, 32);
    const unsigned bitCount = static_cast<unsigned char>(ADib[14]) | static_cast<unsigned char>(ADib[15]) << 8;
    // A colour count of zero stands for the full palette at up to 8 bits per pixel: 256 entries at
    // 8 bits.
    if (colours == 0 && bitCount <= 8)
        colours = uint64_t(1) << bitCount;
    // A 40-byte header with compression 3 (bit fields) is followed by three 4-byte colour masks;
    // larger headers hold the masks themselves.
    const uint64_t maskBytes = headerSize == 40 && ReadUInt32(ADib, 16) == 3 ? 12 : 0;
    // Computed in 64 bits so that a huge colour count cannot wrap past the check below. A 24-bit
    // image without a palette gives 14 + 40 = 54, an 8-bit one with a full palette 14 + 40 + 1024
    // = 1078.
    const uint64_t pixelOffset = 14 + headerSize + maskBytes + 4 * colours;
    if (pixelOffset > ADib.size() + 14 || ADib.size() + 14 > 0xFFFFFFFFu)
        return false;
    ABmp.reserve(ADib.size() + 14);
    ABmp += "BM";
    AppendUInt32(ABmp, static_cast<uint32_t>(ADib.size() + 14));
    AppendUInt32(ABmp, 0); // two reserved 16-bit fields
    AppendUInt32(ABmp, static_cast<uint32_t>(pixelOffset));
    ABmp.append(ADib);
    return true;
}

bool OpenClipboardWithRetry(IHtmlClipboard& AClipboard)
{
    constexpr int Attempts = 8;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        if (AClipboard.Open())
            return true;
        // No wait follows the last attempt, so a clipboard that stays busy blocks the calling
        // thread for about 7 × 8 = 56 ms.
        if (attempt < Attempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    return false;
}

bool ClipboardHasHtml(IHtmlClipboard& AClipboard)
{
    return AClipboard.IsFormatAvailable(ClipboardFormatHtml) && AClipboard.Offers(ClipboardFormatHtml);
}

bool TryReadClipboardImageDataUrl(IHtmlClipboard& AClipboard, std::string& ADataUrl)
{
    ADataUrl.clear();
    for (std::string_view format : {ClipboardFormatPng, ClipboardFormatPngMime, ClipboardFormatJfif, ClipboardFormatDibV5,
             ClipboardFormatDib}) {
        if (!AClipboard.IsFormatAvailable(format) || !AClipboard.Offers(format))
            continue;
        std::string data;
        // A format that is too large, unreadable or of no known image type does not end the
        // search; the next one is tried.
        if (!AClipboard.TryGetData(format, MaxClipboardImageBytes, data) || data.empty())
            continue;
        if (format == ClipboardFormatDibV5 || format == ClipboardFormatDib) {
            std::string bmp;
            if (!TryConvertDibToBmp(data, bmp))
                continue;
            data = std::move(bmp);
        }
        if (TryBuildImageDataUrl(data, ADataUrl))
            return true;
    }
    ADataUrl.clear();
    return false;
}

bool TryReadClipboardHtml(IHtmlClipboard& AClipboard, std::string& AHtml)
{
    AHtml.clear();
    // Asked before opening, as IHtmlClipboard describes for these two queries.
    const bool offersHtml = ClipboardHasHtml(AClipboard);
    if (!OpenClipboardWithRetry(AClipboard))
        return false;
    std::string data;
    std::string image;
    try {
        if (offersHtml && !AClipboard.TryGetData(ClipboardFormatHtml, MaxClipboardHtmlBytes, data))
            data.clear();
        // Read even when there is HTML, because the HTML may refer to a local picture that only
        // the clipboard image can replace.
        TryReadClipboardImageDataUrl(AClipboard, image);
    } catch (...) {
        // Without this an exception would leave the clipboard open and other programs locked out.
        AClipboard.Close();
        throw;
    }
    // Closed before the parsing, which may read image files and need not hold up other programs.
    AClipboard.Close();
    if (!data.empty() && TryParseCfHtml(data, AHtml, image))
        return true;
    if (!image.empty()) {
        // The data URL consists of a fixed prefix, a type from a fixed list and base64, so it
        // holds no quote that needs escaping.
        AHtml = "<img src=\"" + image + "\" alt=\"Bild\">";
        return true;
    }
    AHtml.clear();
    return false;
}

std::string EncodeClipboardUnicodeText(std::string_view AUtf8)
{
    // A character outside the basic plane becomes two units and so four bytes. "€" (U+20AC) gives
    // AC 20, followed by the terminator 00 00.
    std::u16string text = Core::Utf8ToUtf16(AUtf8);
    text += u'\0';
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string DecodeClipboardUnicodeText(std::string_view AData)
{
    std::u16string units;
    units.reserve(AData.size() / 2);
    for (size_t i = 0; i + 1 < AData.size(); i += 2) {
        const auto unit = static_cast<char16_t>(
            static_cast<unsigned char>(AData[i]) | (static_cast<unsigned char>(AData[i + 1]) << 8));
        if (unit == u'\0')
            break;
        units.push_back(unit);
    }
    return Core::Utf16ToUtf8(units);
}

bool WriteClipboardHtml(IHtmlClipboard& AClipboard, std::string_view AHtml, std::string_view APlainText)
{
    if (!AClipboard.IsFormatAvailable(ClipboardFormatHtml))
        return false;
    // The HTML is its own context, so style blocks inside the selection are inlined; with no
    // source URL and no fallback image.
    const std::string html = NormalizePastedHtml(AHtml, AHtml, {}, {});
    std::string payload = BuildCfHtml(html, {});
    // Added after the offsets were computed, so EndHTML does not count it.
    payload += '\0';
    std::string textBytes = EncodeClipboardUnicodeText(APlainText);
    if (!OpenClipboardWithRetry(AClipboard))
        return false;
    // Emptying comes first because it would discard data already set. The chain stops at the first
    // refusal, so after false the clipboard may be empty or hold the text alone.
    const bool written = AClipboard.Empty() && AClipboard.SetData(ClipboardFormatUnicodeText, std::move(textBytes))
        && AClipboard.SetData(ClipboardFormatHtml, std::move(payload));
    AClipboard.Close();
    return written;
}

}
