#pragma once

// Normalisation of HTML that arrives from the clipboard or from an Outlook signature:
// Office line-break marks and double-escaped non-breaking spaces repaired, bare table
// fragments completed, class styles of the context document inlined, Office paragraph
// spacing made explicit, empty Office spans removed and every local image embedded as a
// data URL (or dropped). Tags are found by regular expressions; every rewrite builds the
// result in one pass, so the work is linear in the number of tags.
//
// Local files are read only from inside a trusted folder: the folder of a "file:" base
// address (the clipboard document's own folder), else Outlook's signature folder
// ("$APPDATA/Microsoft/Signatures"). This holds for cid: references, relative
// references, file: URLs and rooted paths alike, with symbolic links resolved before the
// check, so pasted content cannot pull an arbitrary local file into a mail.

#include <string>
#include <string_view>

namespace Velmora::Application {

inline constexpr size_t MaxPastedImageBytes = 8 * 1024 * 1024;
inline constexpr size_t MaxReencodedDataUrlCharacters = 16 * 1024 * 1024;

// AContextHtml is the document style sheets, Office markers and <base> are read from;
// ASourceUrl and AFallbackImage may be empty. AFallbackImage (as a rule an image data URL
// from the clipboard) replaces the last local image that cannot be resolved.
std::string NormalizePastedHtml(
    std::string_view AHtml, std::string_view AContextHtml, std::string_view ASourceUrl, std::string_view AFallbackImage);

// "image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp", "image/x-icon" from
// the first bytes, or empty.
std::string DetectImageMimeType(std::string_view AData);
// "data:<type>;base64,<Base64 without line breaks>" for 1 to 8 MiB of a detected type.
bool TryBuildImageDataUrl(std::string_view AData, std::string& ADataUrl);

// The value of attribute AName of one opening tag (double-quoted, single-quoted or bare,
// HTML-decoded); empty when absent.
std::string GetHtmlAttribute(std::string_view ATag, std::string_view AName);
// The tag with the attribute set to AValue (written in double quotes, '"' as "&quot;"):
// in place of the first occurrence, else before the closing ">" or "/>".
std::string SetHtmlAttribute(std::string_view ATag, std::string_view AName, std::string_view AValue);

// Outlook's signature folder made absolute, with a trailing "/"; empty when APPDATA is
// not set.
std::string OutlookSignatureFolder();

}
