/*
 * Turns the addresses in a mail's HTML into ones the viewer can load or the link handler can
 * judge, working on strings alone except where attachment files are read. ReplaceCidUrls first
 * builds a table from attachment ids to URLs, then walks the HTML once and swaps in the matches;
 * both sides pass through NormalizeContentId, so differently written ids meet. Remote image URLs
 * are normalized before they are tested and deduplicated. Links take two steps:
 * CompleteLinkUrlScheme adds a missing scheme, and IsOpenableMailLink then judges the completed
 * text.
 */
#include "HtmlViewer/MailPrep/MailViewUrls.h"

#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "Core/Base64.h"
#include "Core/HtmlReferences.h"
#include "Core/Utf8.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::AsciiStartsWithIgnoreCase;
using Velmora::Core::HexDigitValue;
using Velmora::Core::Trim;
using Velmora::Core::TrimCopy;

// "%" is not in the set, so a file name that holds "%20" literally becomes "%2520" and still names
// the same file. Bytes from 0x80 up are escaped one at a time.
bool IsPathSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '/' || c == ':' || c == '_' || c == '~';
}

// The cast matters where char is signed: without it UTF-8 bytes would be negative and count as
// separators.
bool IsCidSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool IsCidTerminator(char c)
{
    return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '\'' || c == '(' || c == ')' || c == '<'
        || c == '>';
}

// An image type for a data URL: "image/" and a token, else a neutral binary type the
// viewer's image decoder still sniffs.
std::string DataUrlImageType(std::string_view AType)
{
    const std::string type = AsciiLowerCase(Trim(AType));
    // A bare "image/" has six characters and fails here. A type with parameters, such as
    // "image/png; name=a", fails in the loop at ";", which also keeps quotes out of the URL put
    // into the markup.
    if (type.size() <= 6 || type.compare(0, 6, "image/") != 0)
        return "application/octet-stream";
    for (size_t i = 6; i < type.size(); ++i) {
        const char c = type[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'))
            return "application/octet-stream";
    }
    return type;
}

}

bool TPlainAttachmentFileReader::AttachmentFileExists(const std::string& APath)
{
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing.
    return std::filesystem::is_regular_file(APath, error);
}

std::string TPlainAttachmentFileReader::ReadAttachmentContent(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    // A file that cannot be opened yields an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string UrlDecodeKeepPlus(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] != '%') {
            out += AText[i];
            continue;
        }
        // One malformed escape leaves the whole text undecoded: "a%20b%zz" comes back as it was,
        // not as "a b%zz".
        if (i + 2 >= AText.size() || HexDigitValue(AText[i + 1]) < 0 || HexDigitValue(AText[i + 2]) < 0)
            return std::string(AText);
        out += static_cast<char>(HexDigitValue(AText[i + 1]) * 16 + HexDigitValue(AText[i + 2]));
        i += 2;
    }
    // Escapes that decode to invalid UTF-8, such as a lone "%FF", also give back the original
    // text.
    if (!Velmora::Core::IsValidUtf8(out))
        return std::string(AText);
    return out;
}

// The order counts: references are decoded first so that "&lt;" can act as a bracket, and percent
// escapes last so that decoded characters are not taken for syntax. "cid:&lt;logo%40x&gt;" becomes
// "logo@x". Letter case is kept; ReplaceCidUrls lowers it on both sides.
std::string NormalizeContentId(std::string_view AText)
{
    std::string text = Velmora::Core::DecodeHtmlReferences(Trim(AText), Velmora::Core::hrcAttribute);
    std::string_view view = Trim(text);
    if (AsciiStartsWithIgnoreCase(view, "cid:"))
        view = Trim(view.substr(4));
    if (view.size() > 1 && view.front() == '<' && view.back() == '>')
        view = view.substr(1, view.size() - 2);
    return UrlDecodeKeepPlus(Trim(view));
}

std::string PercentEncodeUtf8Path(std::string_view AText)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(AText.size());
    for (unsigned char c : AText) {
        if (IsPathSafe(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits, then the low four: byte 0xE9 becomes "%E9". The unsigned loop
            // variable keeps both indexes within 0 to 15.
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

std::string BuildPlainFileUrl(std::string_view APath)
{
    std::string path(APath);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const std::string encoded = PercentEncodeUtf8Path(path);
    if (encoded.compare(0, 2, "//") == 0)
        return "file:" + encoded;
    if (!encoded.empty() && encoded[0] == '/')
        return "file://" + encoded;
    return "file:///" + encoded;
}

std::string BuildAttachmentFileUrl(std::string_view APath)
{
    const std::string_view path = Trim(APath);
    return path.empty() ? std::string() : BuildPlainFileUrl(path);
}

std::string ReplaceCidUrls(std::string_view AHtml, const std::vector<TMailViewAttachment>& AAttachments)
{
    TPlainAttachmentFileReader reader;
    return ReplaceCidUrls(AHtml, AAttachments, reader);
}

std::string ReplaceCidUrls(std::string_view AHtml, const std::vector<TMailViewAttachment>& AAttachments,
    IMailAttachmentContentReader& AReader)
{
    if (AHtml.empty() || AAttachments.empty())
        return std::string(AHtml);
    std::unordered_map<std::string, std::string> urls;
    for (const auto& attachment : AAttachments) {
        const std::string path = TrimCopy(attachment.LocalPath);
        // Attachments skipped in this loop get no table entry, so references to them stay in the
        // HTML as written.
        if (!attachment.IsInline || path.empty() || !AReader.AttachmentFileExists(path))
            continue;
        const std::string id = NormalizeContentId(attachment.ContentId);
        if (id.empty())
            continue;
        std::string url;
        if (AReader.IsProtectedAttachment(path)) {
            const std::string bytes = AReader.ReadAttachmentContent(path);
            if (bytes.size() > MaxInlineAttachmentBytes)
                continue;
            url = "data:" + DataUrlImageType(attachment.ContentType) + ";base64," + Velmora::Core::Base64Encode(bytes);
        } else {
            url = BuildAttachmentFileUrl(path);
        }
        // When two attachments share an id, ignoring ASCII case, the later one wins.
        if (!url.empty())
            urls[AsciiLowerCase(id)] = std::move(url);
    }
    if (urls.empty())
        return std::string(AHtml);
    // Positions found in this copy are used on AHtml, so lowering must keep every byte at its
    // offset.
    const std::string lower = AsciiLowerCase(AHtml);
    std::string out;
    out.reserve(AHtml.size());
    size_t at = 0;
    while (true) {
        const size_t p = lower.find("cid:", at);
        if (p == std::string::npos)
            break;
        size_t i = p + 4;
        while (i < AHtml.size() && IsCidSeparator(AHtml[i]))
            ++i;
        size_t end;
        std::string_view raw;
        // Inside literal brackets the id runs to ">" and may hold spaces or quotes; without a ">"
        // it takes the rest of the text.
        if (i < AHtml.size() && AHtml[i] == '<') {
            const size_t close = AHtml.find('>', i + 1);
            raw = AHtml.substr(i + 1, (close == std::string_view::npos ? AHtml.size() : close) - i - 1);
            end = close == std::string_view::npos ? AHtml.size() : close + 1;
        } else {
            end = i;
            while (end < AHtml.size() && !IsCidTerminator(AHtml[end]))
                ++end;
            raw = AHtml.substr(i, end - i);
        }
        const std::string id = NormalizeContentId(raw);
        const auto found = id.empty() ? urls.end() : urls.find(AsciiLowerCase(id));
        if (found != urls.end()) {
            out.append(AHtml.substr(at, p - at));
            out += found->second;
        } else {
            out.append(AHtml.substr(at, end - at));
        }
        // The end lies at least four bytes past the match, so the loop always advances.
        at = end;
    }
    out.append(AHtml.substr(at));
    return out;
}

std::string NormalizeRemoteImageUrl(std::string_view AUrl)
{
    std::string text;
    for (char c : Trim(AUrl))
        if (c != '\r' && c != '\n' && c != '\t')
            text += c;
    // The length test keeps a single quote character from counting as its own pair.
    if (text.size() > 1 && ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\'')))
        text = text.substr(1, text.size() - 2);
    if (text.compare(0, 2, "//") == 0)
        return "https:" + text;
    const size_t colon = text.find(':');
    if (colon != std::string::npos
        && (AsciiStartsWithIgnoreCase(text, "http:") || AsciiStartsWithIgnoreCase(text, "https:"))) {
        size_t rest = colon + 1;
        while (rest < text.size() && (text[rest] == '/' || text[rest] == '\\'))
            ++rest;
        return text.substr(0, colon + 1) + "//" + text.substr(rest);
    }
    return text;
}

bool IsRemoteImageUrl(std::string_view AUrl)
{
    const std::string_view url = Trim(AUrl);
    return AsciiStartsWithIgnoreCase(url, "http://") || AsciiStartsWithIgnoreCase(url, "https://")
        || url.substr(0, 2) == "//";
}

std::vector<std::string> CollectRemoteImageUrls(const std::vector<THtmlBrowserPreloadHint>& AHints)
{
    std::vector<std::string> urls;
    std::unordered_set<std::string> seen;
    for (const auto& hint : AHints) {
        std::string url = NormalizeRemoteImageUrl(hint.Url);
        // The insert comes last so that only accepted images are recorded; it copies the URL
        // before the move. First-seen order is kept.
        if (hint.Kind == hbpkImage && IsRemoteImageUrl(url) && seen.insert(url).second)
            urls.push_back(std::move(url));
    }
    return urls;
}

std::string CompleteLinkUrlScheme(std::string_view ALink)
{
    const std::string_view link = Trim(ALink);
    if (link.substr(0, 2) == "//")
        return "https:" + std::string(link);
    if (AsciiStartsWithIgnoreCase(link, "www."))
        return "https://" + std::string(link);
    return std::string(link);
}

bool IsFragmentLink(std::string_view ALink)
{
    const std::string_view link = Trim(ALink);
    return !link.empty() && link.front() == '#';
}

bool IsOpenableMailLink(std::string_view ACompletedLink)
{
    const std::string_view link = Trim(ACompletedLink);
    // Fragments are accepted before the blank test, so "#my part" passes while a web link with an
    // inner space is refused.
    if (IsFragmentLink(link))
        return true;
    for (unsigned char c : link)
        if (c <= 0x20)
            return false;
    return (AsciiStartsWithIgnoreCase(link, "http://") && link.size() > 7)
        || (AsciiStartsWithIgnoreCase(link, "https://") && link.size() > 8)
        || (AsciiStartsWithIgnoreCase(link, "mailto:") && link.size() > 7);
}

}
