#pragma once

// Names of downloaded files: the file name of a Content-Disposition header (RFC 6266,
// with the extended form of RFC 8187), of a URL, of a "data:" URL's payload; the
// sanitising that keeps a name inside its folder and harmless on every file system; and
// the move of a finished temporary file to a free name that never replaces a file,
// also when several downloads finish into one folder at the same moment.

#include "Core/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace HtmlViewer {

class EBrowserDownloadError : public Velmora::Core::Exception {
public:
    using Velmora::Core::Exception::Exception;
};

// The decoded bytes of a "data:" URL of at most AMaxBytes, and its media type
// ("text/plain" when none is named).
bool TryDecodeDataUrl(std::string_view AUrl, int64_t AMaxBytes, std::string& ABytes, std::string& AMimeType);
// %XX escapes as bytes, other text as its UTF-8; false for a bad escape or beyond ABudget.
bool PercentDecodeToBytes(std::string_view AText, int64_t ABudget, std::string& ABytes);

// The file name a Content-Disposition value names (not yet sanitised): one filename*
// in UTF-8 wins, else exactly one filename parameter.
bool TryGetContentDispositionFileName(std::string_view AValue, std::string& AName);
// charset'language'value of RFC 8187 §3.2, UTF-8 only.
bool TryDecodeExtendedValue(std::string_view AText, std::string& AValue);
// A quoted-string of RFC 9110 §5.6.4.
bool TryUnquoteHeaderValue(std::string_view AText, std::string& AValue);

// The last path component, with control characters, invisible direction marks and
// < > : " / \ | ? * replaced by "_", no leading dot, no trailing dots or spaces, no
// reserved device name, at most 180 characters; empty when nothing is left.
std::string SanitizeDownloadFileName(std::string_view AName);
// The first non-empty sanitised choice, else "download".
std::string ChooseDownloadFileName(std::string_view AFirst, std::string_view ASecond);
// The decoded last segment of the URL's path, or empty.
std::string FileNameFromUrl(std::string_view AUrl);

// Moves ASource into ADirectory as AName or "stem (n).ext" (n up to 9999), never over an
// existing file (renameat2 with RENAME_NOREPLACE): a name another download takes in the
// meantime makes it try the next. Returns the target path; raises EBrowserDownloadError
// "Unsafe download target path" or "No unused download target name available".
std::string MoveToUniqueDownloadTarget(const std::string& ASource, const std::string& ADirectory, const std::string& AName);

}
