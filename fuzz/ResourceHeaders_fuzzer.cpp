// Fuzz target of the resource loader's header and name handling: Content-Disposition
// file names (plain, quoted and extended), their sanitising, names from URLs and data:
// URLs, and Set-Cookie lines with the Cookie header they lead to. Fields are cut at 0x00:
// a header value, a URL, a cookie line. Contract: no sanitizer report and no exception;
// a sanitised name is UTF-8 without a path separator or control character, and a Cookie
// header holds no control character.

#include "FuzzSupport.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Resources/CookieJar.h"
#include "HtmlViewer/Resources/DownloadNames.h"

#include <algorithm>

using namespace HtmlViewer;
using VelmoraFuzz::Check;

namespace {

bool HasControlByte(std::string_view AText)
{
    return std::any_of(AText.begin(), AText.end(), [](char AChar) {
        const auto c = static_cast<unsigned char>(AChar);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

void CheckName(const std::string& AName)
{
    const std::string clean = SanitizeDownloadFileName(AName);
    Check(Velmora::Core::IsValidUtf8(clean));
    Check(clean.find_first_of("/\\") == std::string::npos && !HasControlByte(clean));
    Check(clean.empty() || clean.front() != '.');
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> fields = VelmoraFuzz::Fields(VelmoraFuzz::Text(data, size));
    const std::string_view header = fields[0];
    const std::string_view url = fields.size() > 1 ? fields[1] : std::string_view("https://h.test/a/b.pdf");
    const std::string_view cookie = fields.size() > 2 ? fields[2] : header;
    std::string name;
    if (TryGetContentDispositionFileName(header, name))
        CheckName(name);
    CheckName(std::string(header));
    CheckName(FileNameFromUrl(url));
    Check(!ChooseDownloadFileName(header, url).empty());
    std::string bytes;
    std::string mime;
    TryDecodeDataUrl(header, 1 << 16, bytes, mime);
    THtmlBrowserCookieJar jar;
    const auto now = Velmora::Core::TDateTime::FromUnixSeconds(1700000000);
    jar.SetCookieFromHeader(url, cookie, now);
    jar.SetCookieFromHeader("https://h.test/", cookie, now);
    Check(!HasControlByte(jar.CookieHeaderFor(url, now)));
    Check(!HasControlByte(jar.CookieHeaderFor("https://h.test/", now)));
    return 0;
}
