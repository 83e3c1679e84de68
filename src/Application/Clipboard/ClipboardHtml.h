#pragma once

// HTML on the clipboard in the HTML clipboard format ("HTML Format", CF_HTML): a UTF-8
// text whose header gives the byte offsets of the HTML document and of the copied
// fragment, so that other programs (browsers, word processors, Outlook) can exchange
// selections with the editor. Reading accepts what those programs write, falls back to an
// image on the clipboard and normalises every fragment (NormalizePastedHtml); writing
// puts the normalised selection there with its plain text.
//
// The clipboard itself is reached through IHtmlClipboard, which the user interface
// implements over the platform's clipboard on its own thread; the formats, their order,
// the limits and the terminating zeros below are what that implementation stores.

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Application {

// Format names as the clipboard knows them.
inline constexpr std::string_view ClipboardFormatHtml = "HTML Format";
inline constexpr std::string_view ClipboardFormatUnicodeText = "CF_UNICODETEXT";
inline constexpr std::string_view ClipboardFormatPng = "PNG";
inline constexpr std::string_view ClipboardFormatPngMime = "image/png";
inline constexpr std::string_view ClipboardFormatJfif = "JFIF";
inline constexpr std::string_view ClipboardFormatDibV5 = "CF_DIBV5";
inline constexpr std::string_view ClipboardFormatDib = "CF_DIB";

inline constexpr size_t MaxClipboardHtmlBytes = 32 * 1024 * 1024;
inline constexpr size_t MaxClipboardImageBytes = 8 * 1024 * 1024;

class IHtmlClipboard {
public:
    virtual ~IHtmlClipboard() = default;
    // Whether the format can be used at all (registered); without the clipboard open.
    virtual bool IsFormatAvailable(std::string_view AFormat) = 0;
    // Whether the clipboard offers data in the format; without the clipboard open.
    virtual bool Offers(std::string_view AFormat) = 0;
    // One attempt; false while another program holds the clipboard.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // The data of a format while open: false when it is missing, empty or larger than
    // AMaximum bytes (then nothing is copied).
    virtual bool TryGetData(std::string_view AFormat, size_t AMaximum, std::string& AData) = 0;
    virtual bool Empty() = 0;
    // The clipboard takes AData; false when it refused it.
    virtual bool SetData(std::string_view AFormat, std::string AData) = 0;
};

// "Version:1.0", then StartHTML, EndHTML, StartFragment and EndFragment as ten digits
// each, and "SourceURL:" (line breaks removed) when a source URL is given; CR LF after
// every line.
std::string BuildCfHtmlHeader(
    int64_t AStartHtml, int64_t AEndHtml, int64_t AStartFragment, int64_t AEndFragment, std::string_view ASourceUrl);
// Header and "<html><body><!--StartFragment-->" fragment "<!--EndFragment--></body></html>",
// with every offset counted in bytes from the start (no terminating zero).
std::string BuildCfHtml(std::string_view AFragment, std::string_view ASourceUrl);

// The first "<key>:" anywhere in the text, up to the next LF, trimmed: a non-negative
// integer, or a non-empty text.
bool TryReadCfHtmlOffset(std::string_view AHeader, std::string_view AKey, int64_t& AValue);
bool TryReadCfHtmlValue(std::string_view AHeader, std::string_view AKey, std::string& AValue);

// The fragment of a payload by its offsets, else by its fragment markers, normalised
// with the document between StartHTML and EndHTML (else the whole text) as context.
bool TryParseCfHtml(std::string_view AData, std::string& AHtml, std::string_view AFallbackImage);

// CF_UNICODETEXT data: the text as UTF-16LE with one terminating zero character, and
// back (up to the first zero character; an odd last byte is dropped).
std::string EncodeClipboardUnicodeText(std::string_view AUtf8);
std::string DecodeClipboardUnicodeText(std::string_view AData);

// A device-independent bitmap as a BMP file: a 14-byte file header before it.
bool TryConvertDibToBmp(std::string_view ADib, std::string& ABmp);

// Up to 8 attempts, 8 ms apart.
bool OpenClipboardWithRetry(IHtmlClipboard& AClipboard);
bool ClipboardHasHtml(IHtmlClipboard& AClipboard);
// The first image of PNG, image/png, JFIF, CF_DIBV5, CF_DIB that gives a data URL; the
// clipboard must be open.
bool TryReadClipboardImageDataUrl(IHtmlClipboard& AClipboard, std::string& ADataUrl);
// Normalised HTML ready for the editor: the clipboard's HTML, else one image element.
bool TryReadClipboardHtml(IHtmlClipboard& AClipboard, std::string& AHtml);
// The normalised HTML as CF_HTML (with a zero byte) and the text as UTF-16 (with a
// zero character), after emptying the clipboard.
bool WriteClipboardHtml(IHtmlClipboard& AClipboard, std::string_view AHtml, std::string_view APlainText);

}
