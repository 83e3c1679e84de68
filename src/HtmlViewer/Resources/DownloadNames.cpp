#include "HtmlViewer/Resources/DownloadNames.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Text/RegEx.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace HtmlViewer {

namespace Core = Velmora::Core;

namespace {

constexpr size_t MaxHeaderValue = 8192;

bool IsReplacedCodePoint(char32_t c)
{
    return c <= 0x1F || c == 0x7F || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c == '<' || c == '>' || c == ':' || c == '"' || c == '/'
        || c == '\\' || c == '|' || c == '?' || c == '*';
}

void TrimTrailingDotsAndSpaces(std::string& AText)
{
    while (!AText.empty() && (AText.back() == '.' || AText.back() == ' '))
        AText.pop_back();
}

bool IsReservedDeviceName(std::string_view AStem)
{
    const std::string upper = Core::AsciiUpperCase(AStem);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' && upper[3] <= '9';
}

}

bool PercentDecodeToBytes(std::string_view AText, int64_t ABudget, std::string& ABytes)
{
    ABytes.clear();
    if (ABudget < 0 || ABudget > 2147483647)
        return false;
    const auto budget = static_cast<size_t>(ABudget);
    for (size_t i = 0; i < AText.size();) {
        if (AText[i] == '%') {
            if (i + 2 >= AText.size() || !Core::IsHexDigit(AText[i + 1]) || !Core::IsHexDigit(AText[i + 2]))
                return false;
            if (ABytes.size() >= budget)
                return false;
            ABytes += static_cast<char>(Core::HexDigitValue(AText[i + 1]) * 16 + Core::HexDigitValue(AText[i + 2]));
            i += 3;
            continue;
        }
        size_t end = AText.find('%', i);
        if (end == std::string_view::npos)
            end = AText.size();
        if (ABytes.size() + (end - i) > budget)
            return false;
        ABytes.append(AText.substr(i, end - i));
        i = end;
    }
    return true;
}

bool TryDecodeDataUrl(std::string_view AUrl, int64_t AMaxBytes, std::string& ABytes, std::string& AMimeType)
{
    ABytes.clear();
    AMimeType.clear();
    const std::string_view url = Core::Trim(AUrl);
    if (!Core::AsciiStartsWithIgnoreCase(url, "data:") || AMaxBytes < 0)
        return false;
    const size_t comma = url.find(',');
    if (comma == std::string_view::npos)
        return false;
    const std::string_view header = url.substr(5, comma - 5);
    const std::string_view payload = url.substr(comma + 1);
    std::string mime = Core::TrimCopy(header.substr(0, header.find(';')));
    if (mime.empty())
        mime = "text/plain";
    const bool base64 = CachedRegExIsMatch(header, "(?i)(?:^|;)base64(?:;|$)");
    const int64_t budget = !base64 ? AMaxBytes : (AMaxBytes >= 1073741822 ? 2147483647 : 2 * AMaxBytes + 4);
    std::string decoded;
    if (!PercentDecodeToBytes(payload, std::min<int64_t>(budget, 2147483647), decoded))
        return false;
    std::string bytes = base64 ? Core::Base64Decode(decoded) : std::move(decoded);
    if (static_cast<int64_t>(bytes.size()) > AMaxBytes)
        return false;
    ABytes = std::move(bytes);
    AMimeType = std::move(mime);
    return true;
}

namespace {

std::string Latin1ToUtf8(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size() * 2);
    for (const char byte : AText) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out += byte;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}

bool TryUnquoteHeaderValue(std::string_view AText, std::string& AValue)
{
    AValue.clear();
    if (AText.size() < 2 || AText.front() != '"' || AText.back() != '"')
        return false;
    std::string value;
    for (size_t i = 1; i + 1 < AText.size(); ++i) {
        if (AText[i] == '\\') {
            if (i + 2 >= AText.size())
                return false; // a backslash right before the closing quote
            value += AText[++i];
            continue;
        }
        value += AText[i];
    }
    AValue = std::move(value);
    return true;
}

bool TryDecodeExtendedValue(std::string_view AText, std::string& AValue)
{
    AValue.clear();
    if (AText.size() > MaxHeaderValue)
        return false;
    const size_t first = AText.find('\'');
    if (first == std::string_view::npos || first == 0)
        return false;
    const size_t second = AText.find('\'', first + 1);
    if (second == std::string_view::npos)
        return false;
    if (!Core::AsciiEqualsIgnoreCase(AText.substr(0, first), "UTF-8"))
        return false;
    std::string bytes;
    const std::string_view value = AText.substr(second + 1);
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '%') {
            if (i + 2 >= value.size() || !Core::IsHexDigit(value[i + 1]) || !Core::IsHexDigit(value[i + 2]))
                return false;
            bytes += static_cast<char>(Core::HexDigitValue(value[i + 1]) * 16 + Core::HexDigitValue(value[i + 2]));
            i += 2;
        } else if (c >= 0x80) {
            return false;
        } else {
            bytes += static_cast<char>(c);
        }
    }
    if (!Core::IsValidUtf8(bytes) || bytes.empty())
        return false;
    AValue = std::move(bytes);
    return true;
}

bool TryGetContentDispositionFileName(std::string_view AValue, std::string& AName)
{
    AName.clear();
    if (AValue.empty() || AValue.size() > MaxHeaderValue)
        return false;
    // A header value that is not UTF-8 is read as ISO-8859-1, the charset of the plain
    // form: each byte one character, so that no byte cuts the name short.
    const std::string header = Core::IsValidUtf8(AValue) ? std::string(AValue) : Latin1ToUtf8(AValue);
    const std::vector<TRegExMatch> extended = CachedRegExMatches(header, "(?i)(?:^|;)\\s*filename\\*\\s*=\\s*([^;]*)");
    if (extended.size() == 1) {
        const std::string value = Core::TrimCopy(extended[0].Groups.size() > 1 ? extended[0].Groups[1].Value : std::string());
        std::string decoded;
        if (!value.empty() && value.front() != '"' && TryDecodeExtendedValue(value, decoded)) {
            AName = std::move(decoded);
            return true;
        }
    }
    const std::vector<TRegExMatch> plain
        = CachedRegExMatches(header, "(?i)(?:^|;)\\s*filename\\s*=\\s*(\"(?:[^\"\\\\]|\\\\.)*\"|[^;]*)");
    if (plain.size() != 1)
        return false;
    const std::string value = Core::TrimCopy(plain[0].Groups.size() > 1 ? plain[0].Groups[1].Value : std::string());
    if (value.empty())
        return false;
    if (value.front() == '"') {
        std::string unquoted;
        if (!TryUnquoteHeaderValue(value, unquoted) || unquoted.empty())
            return false;
        AName = std::move(unquoted);
        return true;
    }
    AName = value;
    return true;
}

std::string SanitizeDownloadFileName(std::string_view AName)
{
    std::string_view name = Core::Trim(AName);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name = name.substr(slash + 1);
    std::string clean;
    size_t offset = 0;
    char32_t c = 0;
    while (offset < name.size()) {
        const size_t start = offset;
        if (!Core::NextCodePoint(name, offset, c))
            break;
        // A byte that starts no valid sequence comes back as U+FFFD: it is replaced too,
        // so that the name is UTF-8.
        const bool invalid = c == 0xFFFD && name.substr(start, offset - start) != "\xEF\xBF\xBD";
        if (invalid || IsReplacedCodePoint(c))
            clean += '_';
        else
            clean.append(name.substr(start, offset - start));
    }
    clean = Core::TrimCopy(clean);
    TrimTrailingDotsAndSpaces(clean);
    if (clean.empty() || clean == "." || clean == "..")
        return {};
    if (clean.front() == '.')
        clean.front() = '_';
    if (IsReservedDeviceName(std::string_view(clean).substr(0, clean.find('.'))))
        clean.insert(0, "_");
    if (Core::CodePointCount(clean) > 180) {
        clean = std::string(Core::LeftCodePoints(clean, 180));
        TrimTrailingDotsAndSpaces(clean);
    }
    return clean;
}

std::string ChooseDownloadFileName(std::string_view AFirst, std::string_view ASecond)
{
    std::string name = SanitizeDownloadFileName(AFirst);
    if (name.empty())
        name = SanitizeDownloadFileName(ASecond);
    return name.empty() ? "download" : name;
}

std::string FileNameFromUrl(std::string_view AUrl)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(Core::Trim(AUrl)).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    char* path = nullptr;
    if (curl_url_get(url.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK || !path)
        return {};
    const std::string text = path;
    curl_free(path);
    const std::string segment = text.substr(text.rfind('/') + 1);
    if (segment.empty())
        return {};
    std::string decoded;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%') {
            if (i + 2 >= segment.size() || !Core::IsHexDigit(segment[i + 1]) || !Core::IsHexDigit(segment[i + 2]))
                return {};
            decoded += static_cast<char>(Core::HexDigitValue(segment[i + 1]) * 16 + Core::HexDigitValue(segment[i + 2]));
            i += 2;
        } else {
            decoded += segment[i] == '+' ? ' ' : segment[i];
        }
    }
    return Core::IsValidUtf8(decoded) ? decoded : std::string();
}

std::string MoveToUniqueDownloadTarget(const std::string& ASource, const std::string& ADirectory, const std::string& AName)
{
    const size_t dot = AName.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : AName.substr(dot);
    const std::string stem = dot == std::string::npos ? AName : AName.substr(0, dot);
    const std::filesystem::path directory = std::filesystem::path(ADirectory).lexically_normal();
    for (int n = 0; n <= 9999; ++n) {
        const std::string candidate = n == 0 ? AName : stem + " (" + std::to_string(n) + ")" + extension;
        const std::filesystem::path target = (directory / candidate).lexically_normal();
        if (target.parent_path() != directory || candidate.find('/') != std::string::npos)
            throw EBrowserDownloadError("Unsafe download target path");
        // RENAME_NOREPLACE: the check and the move are one step, so a download finishing
        // at the same moment into the same name makes this one take the next name.
        if (::renameat2(AT_FDCWD, ASource.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target.string();
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: link never replaces either.
            if (::link(ASource.c_str(), target.c_str()) == 0) {
                ::unlink(ASource.c_str());
                return target.string();
            }
            if (errno == EEXIST)
                continue;
        }
        throw EBrowserDownloadError(Core::FormatMessage("Die Datei kann nicht nach %s verschoben werden: %s",
            {target.string(), std::strerror(errno)}));
    }
    throw EBrowserDownloadError("No unused download target name available");
}

}
