// The removal of active content for the e-mail profile of the clean-up chain
// (MarkupCleanups.h): script and embedding elements, event handlers and script URLs.

#include "HtmlViewer/MailPrep/MarkupCleanups.h"

#include <cstring>
#include <vector>

#include "Core/HtmlReferences.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/MarkupCleanupParts.h"
#include "HtmlViewer/MailPrep/TagBalancer.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::CountScanWork;

// Attribute names whose values are followed as addresses; for a name as written,
// compared ignoring ASCII case.
bool IsUrlAttribute(std::string_view AName)
{
    static const std::string_view names[] = { "href", "src", "action", "formaction", "background", "lowsrc",
        "dynsrc", "poster", "cite", "longdesc", "data", "codebase", "xlink:href", "srcset", "ping", "manifest" };
    for (auto name : names)
        if (EqualsLowerAscii(AName, name))
            return true;
    return false;
}

// The value as a browser would compare its scheme: references decoded, characters
// of codes up to 32 and backslash escapes removed, lower case.
std::string CanonicalValue(std::string_view AValue)
{
    const std::string decoded = Velmora::Core::DecodeHtmlReferences(AValue, Velmora::Core::hrcAttribute);
    std::string result;
    result.reserve(decoded.size());
    for (char c : decoded)
        if (static_cast<unsigned char>(c) > 32 && c != '\\')
            result += Velmora::Core::AsciiToLower(c);
    return result;
}

bool HasScriptScheme(std::string_view ACanonical)
{
    return ACanonical.starts_with("javascript:") || ACanonical.starts_with("vbscript:")
        || ACanonical.starts_with("data:text/html") || ACanonical.starts_with("livescript:");
}

// HasScriptScheme(CanonicalValue(AValue)), reading only as much of the value as the
// longest scheme needs when it holds no character reference.
bool HasScriptSchemeValue(std::string_view AValue)
{
    if (AValue.find('&') != std::string_view::npos)
        return HasScriptScheme(CanonicalValue(AValue));
    char prefix[16];
    size_t length = 0;
    for (size_t i = 0; i < AValue.size() && length < sizeof prefix; ++i)
        if (static_cast<unsigned char>(AValue[i]) > 32 && AValue[i] != '\\')
            prefix[length++] = Velmora::Core::AsciiToLower(AValue[i]);
    return HasScriptScheme(std::string_view(prefix, length));
}

bool StyleRunsCode(std::string_view ACanonical)
{
    return ACanonical.find("javascript:") != std::string_view::npos
        || ACanonical.find("vbscript:") != std::string_view::npos
        || ACanonical.find("data:text/html") != std::string_view::npos
        || ACanonical.find("expression(") != std::string_view::npos
        || ACanonical.find("-moz-binding") != std::string_view::npos
        || ACanonical.find("behavior:") != std::string_view::npos;
}

// StyleRunsCode(CanonicalValue(AValue)); a value without character references is
// brought to its canonical form in AScratch, without a decoded copy.
bool StyleValueRunsCode(std::string_view AValue, std::string& AScratch)
{
    if (AValue.find('&') != std::string_view::npos)
        return StyleRunsCode(CanonicalValue(AValue));
    AScratch.resize(AValue.size());
    size_t length = 0;
    for (char c : AValue)
        if (static_cast<unsigned char>(c) > 32 && c != '\\')
            AScratch[length++] = Velmora::Core::AsciiToLower(c);
    return StyleRunsCode(std::string_view(AScratch.data(), length));
}

// Appends a start tag without its event handlers and script URLs; every other byte
// of the tag stays as it was. AScratch is working storage.
void AppendCleanStartTag(std::string& out, std::string_view ATag, std::string& AScratch)
{
    const size_t n = ATag.size();
    size_t i = 1;
    while (i < n && IsRegExSpace(ATag[i]))
        ++i;
    while (i < n && !IsRegExSpace(ATag[i]) && ATag[i] != '/' && ATag[i] != '>')
        ++i;
    out.append(ATag.substr(0, i));
    while (i < n) {
        const size_t attributeStart = i;
        while (i < n && (IsRegExSpace(ATag[i]) || ATag[i] == '/'))
            ++i;
        if (i >= n || ATag[i] == '>') {
            out.append(ATag.substr(attributeStart));
            break;
        }
        const size_t nameStart = i;
        while (i < n && !IsRegExSpace(ATag[i]) && ATag[i] != '/' && ATag[i] != '=' && ATag[i] != '>')
            ++i;
        // As written; compared ignoring ASCII case, as its lower-case form.
        const std::string_view name = ATag.substr(nameStart, i - nameStart);
        size_t j = i;
        while (j < n && IsRegExSpace(ATag[j]))
            ++j;
        std::string_view value;
        if (j < n && ATag[j] == '=') {
            ++j;
            while (j < n && IsRegExSpace(ATag[j]))
                ++j;
            if (j < n && (ATag[j] == '"' || ATag[j] == '\'')) {
                const char quote = ATag[j++];
                const size_t valueStart = j;
                while (j < n && ATag[j] != quote)
                    ++j;
                if (j >= n) {
                    // The quote is still open at the tag's end: a browser reads the
                    // tag on past this ">", so the text after it would become
                    // attributes. The tag is closed here without the open attribute,
                    // and that text stays text.
                    out += '>';
                    return;
                }
                value = ATag.substr(valueStart, j - valueStart);
                ++j;
            } else {
                const size_t valueStart = j;
                while (j < n && !IsRegExSpace(ATag[j]) && ATag[j] != '>')
                    ++j;
                value = ATag.substr(valueStart, j - valueStart);
            }
            i = j;
        }
        if (i == nameStart) { // a lone "=" or similar: keep the byte and go on
            out += ATag[i++];
            continue;
        }
        bool drop = (name.size() >= 2 && Velmora::Core::AsciiToLower(name[0]) == 'o'
                        && Velmora::Core::AsciiToLower(name[1]) == 'n')
            || EqualsLowerAscii(name, "formaction");
        if (!drop && IsUrlAttribute(name))
            drop = HasScriptSchemeValue(value);
        if (!drop && EqualsLowerAscii(name, "style"))
            drop = StyleValueRunsCode(value, AScratch);
        if (!drop)
            out.append(ATag.substr(attributeStart, i - attributeStart));
    }
}

// For a name as written, compared ignoring ASCII case.
bool IsEmbeddingName(std::string_view AName)
{
    // The names have four to eight letters; most tags' names have fewer.
    if (AName.size() < 4 || AName.size() > 8)
        return false;
    return EqualsLowerAscii(AName, "iframe") || EqualsLowerAscii(AName, "frame") || EqualsLowerAscii(AName, "frameset")
        || EqualsLowerAscii(AName, "object") || EqualsLowerAscii(AName, "embed") || EqualsLowerAscii(AName, "applet")
        || EqualsLowerAscii(AName, "base");
}

// The cleaned forms of start tags that one walk of the sanitiser met before, by the tag's
// text: mail templates repeat the same tags many times over, and cleaning a tag depends
// on its text alone. Two entries per set, so that a tag costs one hash and at most two
// comparisons however the tags of a hostile mail collide.
class TCleanTagCache {
public:
    // Tags shorter than this are cleaned each time.
    static constexpr size_t MinimumLength = 16;

    explicit TCleanTagCache(size_t AInputSize)
    {
        size_t sets = 0;
        if (AInputSize >= 4096) {
            sets = 32;
            while (sets < 2048 && sets * 512 < AInputSize)
                sets *= 2;
        }
        FEntries.resize(sets * 2);
        FNextWay.resize(sets);
    }

    // The cleaned form of ATag when a tag of the same text was stored; valid until the
    // next Store.
    bool Find(std::string_view ATag, std::string_view& ACleaned) const
    {
        if (FEntries.empty() || ATag.size() < MinimumLength)
            return false;
        const size_t set = SetOf(ATag);
        for (size_t way = 0; way < 2; ++way) {
            const TEntry& entry = FEntries[set * 2 + way];
            if (entry.Tag.size() == ATag.size() && entry.Tag == ATag) {
                ACleaned = entry.Same ? ATag : std::string_view(FCleaned).substr(entry.Offset, entry.Size);
                return true;
            }
        }
        return false;
    }

    // ATag, a view that outlives the cache, came out cleaned as ACleaned.
    void Store(std::string_view ATag, std::string_view ACleaned)
    {
        if (FEntries.empty() || ATag.size() < MinimumLength)
            return;
        const size_t set = SetOf(ATag);
        TEntry& entry = FEntries[set * 2 + FNextWay[set]];
        FNextWay[set] ^= 1;
        entry.Tag = ATag;
        entry.Same = ACleaned == ATag;
        if (!entry.Same) {
            entry.Offset = FCleaned.size();
            entry.Size = ACleaned.size();
            FCleaned += ACleaned;
        }
    }

private:
    struct TEntry {
        std::string_view Tag;
        bool Same = false;
        size_t Offset = 0;
        size_t Size = 0;
    };
    std::vector<TEntry> FEntries; // two per set, a power of two of sets
    std::vector<uint8_t> FNextWay; // per set, the entry that the next store replaces
    std::string FCleaned;         // the cleaned forms that differ from their tags

    // From the length and three words of the tag (at least MinimumLength bytes).
    size_t SetOf(std::string_view ATag) const
    {
        uint64_t head, middle, tail;
        std::memcpy(&head, ATag.data(), 8);
        std::memcpy(&middle, ATag.data() + ATag.size() / 2 - 4, 8);
        std::memcpy(&tail, ATag.data() + ATag.size() - 8, 8);
        uint64_t hash = (head * 0x9E3779B97F4A7C15ull) ^ (middle * 0xC2B2AE3D27D4EB4Full) ^ (tail * 0x165667B19E3779F9ull)
            ^ (ATag.size() * 0x27D4EB2F165667C5ull);
        hash ^= hash >> 29;
        return static_cast<size_t>(hash * 0x94D049BB133111EBull >> 32) & (FNextWay.size() - 1);
    }
};

void AppendPiece(std::string& AOut, std::string_view APiece)
{
    AOut += APiece;
}

// What the sanitiser needs of a tag's name: TagNameSpan when the name may be one the
// sanitiser drops (all start with a, b, e, f, i, o or s), else the name's first byte,
// which, like the name, is not empty and tells a declaration or processing instruction.
std::string_view SanitizerTagName(std::string_view ATag)
{
    const size_t first = ATag.size() >= 2 && ATag[1] == '/' ? 2 : 1;
    if (ATag.size() > first + 1 && ATag.front() == '<' && ATag.back() == '>' && !Velmora::Core::IsTrimmable(ATag[1])
        && !Velmora::Core::IsTrimmable(ATag[first]) && ATag[first] != '/') {
        switch (Velmora::Core::AsciiToLower(ATag[first])) {
        case 'a': case 'b': case 'e': case 'f': case 'i': case 'o': case 's':
            break;
        default:
            return ATag.substr(first, 1);
        }
    }
    return TagNameSpan(ATag);
}

}

std::string RemoveActiveContent(std::string_view AHtml)
{
    std::string out;
    out.reserve(AHtml.size());
    TGatheringWriter<AppendPiece> writer(out, AHtml);
    bool inScript = false;
    size_t count = 0;
    std::string scratch;
    TCleanTagCache cleaned(AHtml.size());
    WalkMarkupTokens(AHtml, [&](bool AIsTag, std::string_view AText) {
        ++count;
        if (!AIsTag) {
            if (!inScript)
                writer.Append(AText);
            return;
        }
        // The name as written, compared ignoring ASCII case: the lower-case name it stands for.
        const std::string_view name = SanitizerTagName(AText);
        const bool end = IsEndTagToken(AText);
        if (inScript) {
            if (end && EqualsLowerAscii(name, "script"))
                inScript = false;
            return;
        }
        if (EqualsLowerAscii(name, "script")) {
            inScript = !end && !IsSelfClosingToken(AText);
            return;
        }
        if (IsEmbeddingName(name))
            return;
        if (end || name.empty() || name[0] == '!' || name[0] == '?') {
            writer.Append(AText);
            return;
        }
        // A tag's text is a view of AHtml, which outlives the cache.
        std::string_view known;
        if (cleaned.Find(AText, known)) {
            writer.Append(known);
            return;
        }
        writer.Flush();
        const size_t start = out.size();
        AppendCleanStartTag(out, AText, scratch);
        cleaned.Store(AText, std::string_view(out).substr(start));
    });
    writer.Flush();
    CountScanWork(count);
    return out;
}

}
