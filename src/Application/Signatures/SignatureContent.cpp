/*
 * Cleans signature HTML and splits its embedded pictures off as separate parts for sending.
 * PrepareSignatureContent and PreloadSignatureContent go through CachedOrBuilt, which on a miss
 * restores a lost picture, normalises the HTML and then swaps data URLs for content ids.
 * NormalizeSignatureHtml shares the first two of these steps but bypasses the cache and does no
 * swapping. The cache is shared by the whole process and guarded by its own mutex. Content ids are
 * made when an entry is built, so later hits return the same ids.
 */
#include "Application/Signatures/SignatureContent.h"

#include "Application/Clipboard/PastedHtml.h"
#include "Application/MessageIds.h"
#include "Core/Base64.h"
#include "Core/Digest.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/TextPattern.h"

// Must be defined before pcre2.h is included; it selects the 8-bit library that UTF-8 text needs.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

namespace Velmora::Application {

namespace fs = std::filesystem;

namespace {

// Patterns match by code point, and malformed UTF-8 in the subject does not make the whole match
// fail.
constexpr uint32_t Utf = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;

using Domain::TTextPattern;

bool IsBlank(std::string_view AText) { return Core::Trim(AText).empty(); }

// Text of an Outlook signature file: UTF-8 when it is valid as such, else the bytes of
// the Windows ANSI code page, read as Latin-1.
std::string ReadSignatureFile(const fs::path& APath)
{
    std::ifstream file(APath, std::ios::binary);
    if (!file)
        throw std::ios_base::failure("The signature file " + APath.string() + " cannot be read.");
    std::ostringstream content;
    content << file.rdbuf();
    std::string bytes = content.str();
    if (Core::IsValidUtf8(bytes))
        return bytes;
    std::string text;
    // unsigned char matters: as a signed char, byte E9 would be negative instead of code point
    // U+00E9, which is written as C3 A9.
    for (unsigned char c : bytes)
        Core::AppendUtf8(text, c);
    return text;
}

// Text reduced for comparing words: no head, style, script, comments or tags, entities
// decoded, lower case, white space collapsed.
std::string ComparableText(std::string_view AHtml)
{
    static const TTextPattern blocks("signature-blocks", R"re((?is)<(?:head|style|script)\b[^>]*>.*?</(?:head|style|script)>)re", Utf);
    static const TTextPattern comments("signature-comments", R"re((?is)<!--.*?-->)re", Utf);
    static const TTextPattern tags("signature-tags", R"re((?is)<[^>]+>)re", Utf);
    static const TTextPattern spaces("signature-spaces", R"re(\s+)re", Utf);
    // The order matters. Style and script go with their content, which removing tags alone would
    // leave as words. Comments go before tags, because in "<!-- a > b -->" the tag pattern would
    // stop at the first ">" and leave "b -->".
    std::string text = blocks.ReplaceAll(AHtml, " ");
    text = comments.ReplaceAll(text, " ");
    text = tags.ReplaceAll(text, " ");
    // Decoded only after the tags are gone, so that text written as "&lt;b&gt;" is not taken for a
    // tag.
    text = Domain::DecodeHtmlCharacterReferences(text);
    text = Core::AsciiLowerCase(text);
    text = spaces.ReplaceAll(text, " ");
    return Core::TrimCopy(text);
}

std::set<std::string> LongWords(std::string_view AText)
{
    std::set<std::string> words;
    size_t at = 0;
    while (at < AText.size()) {
        size_t end = AText.find(' ', at);
        if (end == std::string_view::npos)
            end = AText.size();
        // Keeps words of five or more code points. "müll" has five bytes but four code points and
        // is left out. Empty pieces count 0 and drop out as well.
        if (Core::CodePointCount(AText.substr(at, end - at)) > 4)
            words.emplace(AText.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

size_t SharedWords(const std::set<std::string>& AFirst, std::string_view ASecondHtml)
{
    size_t count = 0;
    // Both sides are sets, so a word repeated in either text adds at most 1.
    for (const auto& word : LongWords(ComparableText(ASecondHtml)))
        count += AFirst.count(word);
    return count;
}

std::string RestoreMissingSignatureImage(const std::string& AHtml, std::string_view AName)
{
    static const TTextPattern srcAttribute("signature-src", R"re((?i)\bsrc\s*=)re", Utf);
    static const TTextPattern embeddedPicture("signature-picture",
        R"re((?is)<img\b[^>]*\bsrc\s*=\s*["'](data:image/(?:png|jpe?g|gif);base64,[^"']+)["'])re", Utf);
    const std::string name = Core::TrimCopy(AName);
    // Lowering only ASCII letters keeps every byte in place, so offsets found in this copy are
    // valid in AHtml.
    const std::string lower = Core::AsciiLowerCase(AHtml);
    // Without a name, or with any embedded or cid: picture present, the HTML is left alone.
    if (name.empty() || lower.find("data:image/") != std::string::npos || lower.find("cid:") != std::string::npos)
        return AHtml;
    const size_t tagStart = lower.find("<img");
    if (tagStart == std::string::npos)
        return AHtml;
    const size_t tagEnd = lower.find('>', tagStart);
    if (tagEnd == std::string::npos)
        return AHtml;
    // Looks only inside the first img tag. A search that could not run and a src that was found
    // both leave the HTML unchanged.
    auto hasSource = srcAttribute.TryMatchFirst(std::string_view(AHtml).substr(tagStart, tagEnd - tagStart + 1));
    if (!hasSource || *hasSource)
        return AHtml;
    const std::string folder = OutlookSignatureFolder();
    std::error_code error;
    // The error_code overload reports a missing folder as false instead of throwing.
    if (folder.empty() || !fs::is_directory(folder, error))
        return AHtml;

    const auto signatureWords = LongWords(ComparableText(AHtml));
    fs::path chosen;
    bool chosenByName = false;
    size_t best = 0;
    bool tie = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || Core::AsciiLowerCase(entry.path().extension().string()) != ".htm")
            continue;
        const std::string text = ReadSignatureFile(entry.path());
        // A file stem equal to the signature name ends the search and needs no minimum of shared
        // words.
        if (Core::AsciiEqualsIgnoreCase(entry.path().stem().string(), name)) {
            chosen = entry.path();
            chosenByName = true;
            break;
        }
        const size_t count = SharedWords(signatureWords, text);
        // A strictly better count clears an earlier tie: counts 6, 6, 7 choose the third file,
        // while 6, 7, 7 end in a tie and restore nothing.
        if (count > best) {
            chosen = entry.path();
            best = count;
            tie = false;
        } else if (count > 0 && count == best) {
            tie = true;
        }
    }
    // Without a match by name, at least four long words must be shared, so that a chance word does
    // not bring in another signature's picture.
    if (chosen.empty() || tie || (!chosenByName && best < 4))
        return AHtml;
    const std::string file = ReadSignatureFile(chosen);
    const std::string normalized = NormalizePastedHtml(file, file, {}, {});
    auto picture = embeddedPicture.TryMatchFirst(normalized);
    if (!picture || !*picture)
        return AHtml;
    // Inserted just before the tag's ">": <img width=1> becomes <img width=1 src="data:...">. The
    // captured value cannot close the attribute early, since the pattern excludes both kinds of
    // quote.
    return AHtml.substr(0, tagEnd) + " src=\"" + std::string((*picture)->Group(normalized, 1)) + "\"" + AHtml.substr(tagEnd);
}

std::string NormalizeSignatureContent(const std::string& AHtml, std::string_view AName)
{
    if (IsBlank(AHtml))
        return AHtml;
    const std::string restored = RestoreMissingSignatureImage(AHtml, AName);
    return NormalizePastedHtml(restored, restored, {}, {});
}

TPreparedSignatureContent BuildPreparedSignatureContent(std::string_view AHtml, std::string_view AName)
{
    // The closing quote, blank or ">" is only looked at, not matched, so it survives when the URL
    // is replaced. Line breaks are allowed within the base64 text and taken out before decoding.
    static const TTextPattern dataImages(
        "signature-data-images", R"re((?i)data:image/(png|jpe?g|gif);base64,([a-z0-9+/=\r\n]+)(?=["'\s>]))re", Utf);
    TPreparedSignatureContent prepared;
    // Filled in first, so each early return below still hands back normalised HTML, with its data
    // URLs in place.
    prepared.Html = NormalizeSignatureContent(std::string(AHtml), AName);
    if (IsBlank(AHtml))
        return prepared;
    auto matches = dataImages.TryMatchAll(prepared.Html);
    if (!matches)
        return prepared;
    // Content ids are given from the last match to the first, as the references are
    // rewritten; the result is written in one pass in document order.
    std::vector<std::optional<std::string>> replacements(matches->size());
    std::vector<TSignatureEmbeddedImage> images;
    for (size_t i = matches->size(); i-- > 0;) {
        const auto& match = (*matches)[i];
        std::string base64;
        for (char c : match.Group(prepared.Html, 2))
            if (c != '\r' && c != '\n')
                base64 += c;
        std::string data = Core::Base64Decode(base64);
        // A picture that yields no bytes or exceeds MaxSignatureImageBytes is skipped and keeps
        // its data URL.
        if (data.empty() || data.size() > MaxSignatureImageBytes)
            continue;
        TSignatureEmbeddedImage image;
        const std::string kind = Core::AsciiLowerCase(match.Group(prepared.Html, 1));
        if (kind == "png") {
            image.ContentType = "image/png";
            image.Extension = ".png";
        } else if (kind == "gif") {
            image.ContentType = "image/gif";
            image.Extension = ".gif";
        } else {
            image.ContentType = "image/jpeg";
            image.Extension = ".jpg";
        }
        image.ContentId = Core::NewEntityId() + "@" + LocalMessageIdDomain();
        image.Data = std::move(data);
        replacements[i] = "cid:" + image.ContentId;
        images.push_back(std::move(image));
    }
    // Collected from last to first, so reversing gives the order of the references in the HTML.
    std::reverse(images.begin(), images.end());
    std::string html;
    size_t copied = 0;
    for (size_t i = 0; i < matches->size(); ++i) {
        if (!replacements[i])
            continue;
        const auto whole = (*matches)[i].Groups[0];
        // With replaced matches at 10-30 and 50-80 of 100 bytes, the pieces 0-10, 30-50 and 80-100
        // are copied around the two references. A skipped match does not advance copied, so its
        // text goes along with the next piece. All offsets refer to prepared.Html, which must stay
        // unchanged until the loop is done.
        html.append(prepared.Html, copied, whole.Begin - copied);
        html += *replacements[i];
        copied = whole.End;
    }
    html.append(prepared.Html, copied);
    prepared.Html = std::move(html);
    prepared.Images = std::move(images);
    return prepared;
}

struct TSignatureCache {
    std::mutex Lock;
    std::unordered_map<std::string, TPreparedSignatureContent> Entries;
};

TSignatureCache& Cache()
{
    // Built on first use; the language makes this initialisation thread-safe.
    static TSignatureCache cache;
    return cache;
}

// The length of the HTML in UTF-16 units, ":", SHA-256 of name, U+0000 and HTML.
std::string CacheKey(std::string_view AHtml, std::string_view AName)
{
    size_t units = 0;
    size_t offset = 0;
    char32_t codePoint = 0;
    // Code points above U+FFFF take two UTF-16 units, so "a" followed by an emoji such as U+1F600
    // counts 3.
    while (Core::NextCodePoint(AHtml, offset, codePoint))
        units += codePoint > 0xFFFF ? 2 : 1;
    std::string digested(AName);
    // Keeps name and HTML apart: without it, "ab" with "c" and "a" with "bc" would give the same
    // digest.
    digested += '\0';
    digested += AHtml;
    return std::to_string(units) + ":" + Core::Sha256Hex(digested);
}

TPreparedSignatureContent CachedOrBuilt(std::string_view AHtml, std::string_view AName)
{
    const std::string key = CacheKey(AHtml, AName);
    auto& cache = Cache();
    {
        // Held only for the lookup. Building may read signature files and runs without the lock,
        // so two threads can build the same key at once; the later insert then replaces the
        // earlier entry, and each caller keeps the content ids of its own build.
        std::lock_guard<std::mutex> lock(cache.Lock);
        auto it = cache.Entries.find(key);
        if (it != cache.Entries.end())
            return it->second;
    }
    TPreparedSignatureContent built = BuildPreparedSignatureContent(AHtml, AName);
    std::lock_guard<std::mutex> lock(cache.Lock);
    // Checked before inserting, so the map never grows beyond the capacity.
    if (cache.Entries.size() >= SignatureCacheCapacity)
        cache.Entries.clear();
    cache.Entries.insert_or_assign(key, built);
    return built;
}

}

std::string NormalizeSignatureHtml(std::string_view AHtml, std::string_view ASignatureName)
{
    // U+FFFC, the object replacement character, is EF BF BC in UTF-8.
    std::string html;
    html.reserve(AHtml.size());
    for (size_t at = 0; at < AHtml.size();) {
        // Near the end substr returns fewer than three bytes, which simply compare unequal.
        if (AHtml.substr(at, 3) == "\xEF\xBF\xBC") {
            at += 3;
            continue;
        }
        html += AHtml[at++];
    }
    return NormalizeSignatureContent(html, ASignatureName);
}

void PreloadSignatureContent(std::string_view AHtml)
{
    // The empty name is part of the key, so this entry serves only later calls that also pass no
    // signature name.
    CachedOrBuilt(AHtml, {});
}

std::string PrepareSignatureContent(
    std::string_view AHtml, std::vector<TSignatureEmbeddedImage>& AImages, std::string_view ASignatureName)
{
    // Cleared before the blank check, so a reused vector does not keep the pictures of an earlier
    // signature.
    AImages.clear();
    if (IsBlank(AHtml))
        return std::string(AHtml);
    TPreparedSignatureContent prepared = CachedOrBuilt(AHtml, ASignatureName);
    // prepared is this call's own copy, so moving out of it leaves the cached entry intact.
    AImages = std::move(prepared.Images);
    return std::move(prepared.Html);
}

size_t SignatureCacheSize()
{
    std::lock_guard<std::mutex> lock(Cache().Lock);
    return Cache().Entries.size();
}

void ClearSignatureCache()
{
    // The key does not cover Outlook's signature files, so an entry built from one stays as it was
    // until the cache is emptied, here or on reaching capacity.
    std::lock_guard<std::mutex> lock(Cache().Lock);
    Cache().Entries.clear();
}

}
