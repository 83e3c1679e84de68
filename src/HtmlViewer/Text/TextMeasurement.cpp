#include "HtmlViewer/Text/TextMeasurement.h"

#include "HtmlViewer/Text/BidiClasses.h"
#include "HtmlViewer/Text/TextKeys.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/UnicodeTables.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "HtmlViewer/Text/WebFonts.h"

#include "Core/ScanWork.h"
#include "Core/Utf8.h"

#include <openssl/evp.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <bit>
#include <cstring>
#include <deque>
#include <mutex>
#include <type_traits>
#include <unordered_map>

namespace HtmlViewer {

namespace {

template <typename F>
void ForEachCodePoint(std::string_view text, F&& f)
{
    size_t index = 0;
    char32_t codePoint = 0;
    size_t length = 0;
    while (TryReadCodePoint(text, index, codePoint, length)) {
        if (!f(codePoint, index, length))
            return;
        index += length;
    }
}

bool In(char32_t c, char32_t a, char32_t b)
{
    return c >= a && c <= b;
}

std::string Lower(std::string_view text)
{
    return Velmora::Core::AsciiLowerCase(text);
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

std::string LowerTrim(std::string_view text)
{
    return Lower(Trim(text));
}

// Nearest integer, halves to even.
long long RoundEven(double value)
{
    return static_cast<long long>(std::nearbyint(value));
}

std::string StripWhere(std::string_view text, bool (*drop)(char32_t))
{
    if (!MayHoldBidiControl(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t cp, size_t index, size_t length) {
        if (!drop(cp))
            out.append(text.substr(index, length));
        return true;
    });
    return out;
}

bool OnlyWhere(std::string_view text, bool (*test)(char32_t))
{
    if (text.empty() || !MayHoldBidiControl(text))
        return false;
    bool all = true;
    ForEachCodePoint(text, [&](char32_t cp, size_t, size_t) {
        all = test(cp);
        return all;
    });
    return all;
}

bool HasVariationOrJoiner(std::string_view text)
{
    bool found = false;
    ForEachCodePoint(text, [&](char32_t cp, size_t, size_t) {
        found = IsVariationSelector(cp) || IsJoinerControl(cp);
        return !found;
    });
    return found;
}

bool IsStrong(THtmlTextDirectionKind d)
{
    return d == mtdLtr || d == mtdRtl;
}

// Printable ASCII (space to tilde), non-empty: every character is a grapheme cluster of
// its own, none is an emoji, a bidi control or complex, only letters and digits have a
// script (latin) and a strong direction (ltr).
bool IsPrintableAscii(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

bool HasLatinCharacter(std::string_view text)
{
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            return true;
    return false;
}


// Installed-family answers, under the font lock.
std::mutex FontLock;
std::unordered_map<std::string, bool>& InstalledFamilies()
{
    static std::unordered_map<std::string, bool> table;
    return table;
}

}

bool MayHoldBidiControl(std::string_view AText)
{
    // Every bidi formatting character is encoded from a lead byte 0xD8 (U+061C) or 0xE2
    // (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069). Asked of every fragment text and
    // token, so read eight bytes at a time: eight without a high bit hold neither.
    constexpr uint64_t Ones = 0x0101010101010101u;
    constexpr uint64_t Highs = 0x8080808080808080u;
    // Whether a byte of AWord equals the byte that APattern repeats (exact: a borrow runs
    // only from a byte that is zero after the exclusive or).
    const auto holds = [](uint64_t AWord, uint64_t APattern) {
        const uint64_t x = AWord ^ APattern;
        return ((x - Ones) & ~x & Highs) != 0;
    };
    const char* at = AText.data();
    size_t rest = AText.size();
    for (; rest >= 8; at += 8, rest -= 8) {
        uint64_t word = 0;
        std::memcpy(&word, at, 8);
        if ((word & Highs) != 0 && (holds(word, 0xD8 * Ones) || holds(word, 0xE2 * Ones)))
            return true;
    }
    for (; rest > 0; ++at, --rest)
        if (*at == '\xD8' || *at == '\xE2')
            return true;
    return false;
}

bool IsJoinerControl(char32_t c)
{
    return c == 0x200D || c == 0x200C;
}

bool IsImplicitBidiCharacter(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F;
}

bool IsBidiEmbeddingControl(char32_t c)
{
    return In(c, 0x202A, 0x202E) || In(c, 0x2066, 0x2069);
}

bool IsBidiControl(char32_t c)
{
    return IsImplicitBidiCharacter(c) || IsBidiEmbeddingControl(c);
}

bool IsUnicodeWhiteSpace(char32_t c)
{
    return UnicodeTables::InRanges(UnicodeTables::WhiteSpace, UnicodeTables::WhiteSpaceCount, c);
}

std::string StripBidiControls(std::string_view AText)
{
    return StripWhere(AText, IsBidiControl);
}

std::string StripBidiEmbeddingControls(std::string_view AText)
{
    return StripWhere(AText, IsBidiEmbeddingControl);
}

bool ContainsOnlyBidiControls(std::string_view AText)
{
    return OnlyWhere(AText, IsBidiControl);
}

bool ContainsOnlyBidiEmbeddingControls(std::string_view AText)
{
    return OnlyWhere(AText, IsBidiEmbeddingControl);
}

std::string ScriptOfCodePoint(char32_t c)
{
    if (IsCombiningDiacriticCodePoint(c) || IsVariationSelector(c) || IsEmojiSkinToneModifier(c) || IsJoinerControl(c)
        || IsBidiControl(c))
        return "inherited";
    if (In(c, 0x1F000, 0x1FAFF) || In(c, 0x2600, 0x27BF))
        return "emoji";
    if (In(c, 0x0590, 0x05FF) || In(c, 0xFB1D, 0xFB4F))
        return "hebrew";
    if (In(c, 0x0600, 0x06FF) || In(c, 0x0750, 0x077F) || In(c, 0x08A0, 0x08FF) || In(c, 0xFB50, 0xFDFF)
        || In(c, 0xFE70, 0xFEFF))
        return "arabic";
    if (In(c, 0x0900, 0x0D7F))
        return "indic";
    if (In(c, 0x0E00, 0x0E7F))
        return "thai";
    if (In(c, 0x0E80, 0x0EFF))
        return "lao";
    if (In(c, 0x1000, 0x109F) || In(c, 0xA9E0, 0xA9FF) || In(c, 0xAA60, 0xAA7F))
        return "myanmar";
    if (In(c, 0x1780, 0x17FF) || In(c, 0x19E0, 0x19FF))
        return "khmer";
    if (In(c, 0x2E80, 0x9FFF) || In(c, 0xF900, 0xFAFF) || In(c, 0xAC00, 0xD7AF) || In(c, 0xFF01, 0xFF60))
        return "cjk";
    if (In(c, 'A', 'Z') || In(c, 'a', 'z') || In(c, '0', '9') || In(c, 0x00C0, 0x024F))
        return "latin";
    return "common";
}

std::string PrimaryScriptOfText(std::string_view AText)
{
    // Printable ASCII: latin with a letter or digit (ScriptOfCodePoint), else common.
    if (IsPrintableAscii(AText))
        return HasLatinCharacter(AText) ? "latin" : "common";
    std::string result = "common";
    ForEachCodePoint(AText, [&](char32_t cp, size_t, size_t) {
        if (IsBidiControl(cp))
            return true;
        std::string tag = ScriptOfCodePoint(cp);
        if (tag != "common" && tag != "inherited") {
            result = std::move(tag);
            return false;
        }
        return true;
    });
    return result;
}

std::string ScriptOfGrapheme(std::string_view ACluster)
{
    std::string tag = PrimaryScriptOfText(ACluster);
    if ((tag == "latin" || tag == "common") && IsEmojiGrapheme(ACluster))
        return "emoji";
    return tag;
}

bool IsComplexScript(std::string_view AScriptTag)
{
    return FastMatchText(Trim(AScriptTag), { "arabic", "indic", "thai", "lao", "myanmar", "khmer" });
}

bool HasComplexClusters(std::string_view AText)
{
    // Printable ASCII: one cluster and one UTF-16 unit per character, no joiner.
    if (IsPrintableAscii(AText))
        return false;
    const int32_t clusters = CountGraphemeClusters(AText);
    if (clusters > 0 && static_cast<size_t>(clusters) != Utf16Length(AText))
        return true;
    return HasVariationOrJoiner(AText);
}

bool TextNeedsComplexShaping(std::string_view AText)
{
    // Printable ASCII: latin or common (PrimaryScriptOfText), neither complex, and no
    // complex clusters.
    if (IsPrintableAscii(AText))
        return false;
    return IsComplexScript(PrimaryScriptOfText(AText)) || HasComplexClusters(AText);
}

bool TextContainsEmoji(std::string_view AText)
{
    size_t index = 0;
    for (;;) {
        const std::string_view cluster = ReadGraphemeCluster(AText, index);
        if (cluster.empty())
            return false;
        if (IsEmojiGrapheme(cluster))
            return true;
    }
}

THtmlTextDirectionKind StrongDirectionOfCodePoint(char32_t c)
{
    if (c == 0x200E)
        return mtdLtr;
    if (c == 0x200F || c == 0x061C)
        return mtdRtl;
    if (In(c, '0', '9') || In(c, 0x0660, 0x0669) || In(c, 0x06F0, 0x06F9))
        return mtdLtr;
    if (In(c, 0x0590, 0x08FF) || In(c, 0xFB1D, 0xFDFF) || In(c, 0xFE70, 0xFEFF))
        return mtdRtl;
    if (In(c, 'A', 'Z') || In(c, 'a', 'z') || In(c, 0x00C0, 0x024F))
        return mtdLtr;
    if (c <= 0xFFFF && UnicodeTables::InRanges(UnicodeTables::BmpLetters, UnicodeTables::BmpLettersCount, c))
        return mtdLtr;
    return mtdAuto;
}

THtmlTextDirectionKind FirstStrongDirection(std::string_view AText)
{
    THtmlTextDirectionKind result = mtdAuto;
    uint64_t steps = 0;
    ForEachCodePoint(AText, [&](char32_t cp, size_t, size_t) {
        ++steps;
        if (IsBidiEmbeddingControl(cp))
            return true;
        result = StrongDirectionOfCodePoint(cp);
        return result == mtdAuto;
    });
    Velmora::Core::CountScanWork(steps);
    return result;
}

// ---- Families -------------------------------------------------------------------

std::string UnquoteFontFamilyName(std::string_view AName)
{
    std::string_view name = Trim(AName);
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front())
        name = Trim(name.substr(1, name.size() - 2));
    return std::string(name);
}

std::string MapGenericFontFamily(std::string_view AName)
{
    const std::string name = LowerTrim(AName);
    if (name == "sans-serif")
        return "Arial";
    if (name == "system-ui") {
        std::string family = FirstAvailableFontFamily({ "Segoe UI", "Arial" });
        return family.empty() ? "Arial" : family;
    }
    if (name == "serif")
        return "Times New Roman";
    if (name == "monospace")
        return "Consolas";
    return {};
}

std::string FirstAvailableFontFamily(std::initializer_list<std::string_view> ANames)
{
    for (std::string_view name : ANames)
        if (IsFontFamilyAvailable(name))
            return std::string(name);
    return {};
}

bool IsFontFamilyAvailable(std::string_view AName)
{
    const std::string key = LowerTrim(AName);
    if (key.empty())
        return false;
    if (IsWebFontFamily(key))
        return true;
    {
        std::lock_guard lock(FontLock);
        const auto it = InstalledFamilies().find(key);
        if (it != InstalledFamilies().end())
            return it->second;
    }
    // Asked outside the lock: two threads may both ask and store the same answer.
    const bool installed = GetTextBackend()->IsFamilyInstalled(Trim(AName));
    std::lock_guard lock(FontLock);
    InstalledFamilies().emplace(key, installed);
    return installed;
}

void ResetFontFamilyAnswers()
{
    {
        std::lock_guard lock(FontLock);
        InstalledFamilies().clear();
    }
    NoteFontStateChange();
}

namespace {

std::atomic<uint64_t> FontGeneration { 1 };

}

uint64_t FontStateGeneration()
{
    return FontGeneration.load(std::memory_order_acquire);
}

void NoteFontStateChange()
{
    FontGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool WebFontCoversText(std::string_view AFamily, std::string_view AText)
{
    const THtmlWebFontScope* scope = ActiveWebFontScope();
    return scope == nullptr || scope->CoversText(AFamily, AText);
}

std::string CanvasFontFamily(std::string_view AFamily)
{
    if (const THtmlWebFontScope* scope = ActiveWebFontScope()) {
        std::string internal = scope->InternalFamily(AFamily);
        if (!internal.empty())
            return internal;
    }
    return std::string(AFamily);
}

std::string ResolveFontFamilyList(std::string_view AFontFamily, std::string_view AText)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= AFontFamily.size()) {
        size_t comma = AFontFamily.find(',', start);
        if (comma == std::string_view::npos)
            comma = AFontFamily.size();
        std::string name = UnquoteFontFamilyName(AFontFamily.substr(start, comma - start));
        if (!name.empty())
            names.push_back(std::move(name));
        start = comma + 1;
    }
    for (const std::string& name : names) {
        std::string generic = MapGenericFontFamily(name);
        if (!generic.empty())
            return generic;
        if (IsFontFamilyAvailable(name) && WebFontCoversText(name, AText))
            return name;
    }
    for (const std::string& name : names) {
        std::string found;
        if (FastMatchText(name, { "Source Sans 3", "Source Sans Pro", "Open Sans", "Inter", "Roboto", "Lato",
                "Nunito Sans" }))
            found = FirstAvailableFontFamily({ "Segoe UI", "Arial" });
        else if (FastMatchText(name, { "Aptos", "Aptos Display" }))
            found = FirstAvailableFontFamily({ "Aptos", "Calibri", "Segoe UI", "Arial" });
        else if (FastSameText(name, "Calibri"))
            found = FirstAvailableFontFamily({ "Calibri", "Segoe UI", "Arial" });
        else if (FastMatchText(name, { "Cambria", "Cambria Math" }))
            found = FirstAvailableFontFamily({ "Cambria", "Times New Roman", "Georgia" });
        else if (FastSameText(name, "Quicksand"))
            found = FirstAvailableFontFamily({ "Quicksand", "Segoe UI", "Arial" });
        else if (FastSameText(name, "Helvetica"))
            found = FirstAvailableFontFamily({ "Helvetica", "Arial", "Segoe UI" });
        if (!found.empty())
            return found;
    }
    return names.empty() ? std::string() : std::string("Times New Roman");
}

std::string EmojiFontFamily()
{
    std::string family = FirstAvailableFontFamily({ "Segoe UI Emoji", "Segoe UI Symbol" });
    return family.empty() ? "Segoe UI Emoji" : family;
}

std::string ScriptFallbackFontFamily(std::string_view AScriptTag)
{
    const std::string tag = LowerTrim(AScriptTag);
    if (tag == "emoji")
        return EmojiFontFamily();
    if (tag == "cjk")
        return FirstAvailableFontFamily({ "Yu Gothic UI", "Microsoft YaHei UI", "Malgun Gothic", "Segoe UI" });
    if (tag == "indic")
        return FirstAvailableFontFamily({ "Nirmala UI", "Segoe UI", "Arial" });
    if (tag == "thai")
        return FirstAvailableFontFamily({ "Leelawadee UI", "Segoe UI", "Tahoma" });
    if (tag == "lao")
        return FirstAvailableFontFamily({ "Lao UI", "Segoe UI", "Tahoma" });
    if (tag == "myanmar")
        return FirstAvailableFontFamily({ "Myanmar Text", "Segoe UI", "Tahoma" });
    if (tag == "khmer")
        return FirstAvailableFontFamily({ "Khmer UI", "Leelawadee UI", "Segoe UI" });
    if (tag == "arabic" || tag == "hebrew")
        return FirstAvailableFontFamily({ "Segoe UI", "Tahoma", "Arial" });
    return {};
}

namespace {

std::string ResolveFontFamilyOfText(std::string_view AFontFamily, std::string_view AText);

}

std::string ResolveFontFamily(std::string_view AFontFamily, std::string_view AText)
{
    // Printable ASCII outside any web-font scope holds no emoji, has no script fall-back
    // (latin or common) and asks no glyph coverage: the answer depends on the list alone
    // (and on the font state), so it is kept per list on the thread.
    if (!IsPrintableAscii(AText) || ActiveWebFontScope() != nullptr)
        return ResolveFontFamilyOfText(AFontFamily, AText);
    struct TAnswers {
        uint64_t Generation = 0;
        std::unordered_map<std::string, std::string, TTextHash, TTextEqual> Families;
    };
    thread_local TAnswers answers;
    const uint64_t generation = FontStateGeneration();
    if (answers.Generation != generation) {
        answers.Families.clear();
        answers.Generation = generation;
    }
    const auto it = answers.Families.find(AFontFamily);
    if (it != answers.Families.end())
        return it->second;
    std::string family = ResolveFontFamilyOfText(AFontFamily, AText);
    if (AFontFamily.size() <= 1024) {
        if (answers.Families.size() >= 1024)
            answers.Families.clear();
        answers.Families.emplace(std::string(AFontFamily), family);
    }
    return family;
}

namespace {

std::string ResolveFontFamilyOfText(std::string_view AFontFamily, std::string_view AText)
{
    std::string family = ResolveFontFamilyList(AFontFamily, AText);
    if (TextContainsEmoji(AText)) {
        if (family.empty() || (!FastContainsText(family, "emoji") && !FastContainsText(family, "symbol")))
            return EmojiFontFamily();
    }
    const std::string fallback = ScriptFallbackFontFamily(PrimaryScriptOfText(AText));
    if (fallback.empty())
        return family;
    if (!family.empty()
        && !FastMatchText(LowerTrim(family), { "segoe ui", "arial", "tahoma", "times new roman", "consolas" }))
        return family;
    return fallback;
}

}

std::string ResolveCanvasFontFamily(std::string_view AFontFamily, std::string_view AText)
{
    return CanvasFontFamily(ResolveFontFamily(AFontFamily, AText));
}

// ---- Keys -----------------------------------------------------------------------

namespace {

// MD5 (RFC 1321) of a short text, computed here rather than through the crypto
// library's generic digest interface: keys and signatures digest short texts by the
// thousand, and the dispatch of that interface cost more than the hash of one block.
constexpr uint32_t Md5Sines[64] = { 0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a,
    0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e,
    0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942,
    0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7,
    0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391 };
constexpr int Md5Shifts[4][4] = { { 7, 12, 17, 22 }, { 5, 9, 14, 20 }, { 4, 11, 16, 23 }, { 6, 10, 15, 21 } };

thread_local uint64_t Md5Digests = 0;

uint32_t RotateLeft(uint32_t AValue, int ABits)
{
    return (AValue << ABits) | (AValue >> (32 - ABits));
}

void Md5Block(uint32_t* AState, const unsigned char* ABlock)
{
    // The block as sixteen little-endian words: on a little-endian machine its bytes as
    // they stand.
    uint32_t m[16];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(m, ABlock, sizeof m);
    } else {
        for (int i = 0; i < 16; ++i)
            m[i] = static_cast<uint32_t>(ABlock[4 * i]) | static_cast<uint32_t>(ABlock[4 * i + 1]) << 8
                | static_cast<uint32_t>(ABlock[4 * i + 2]) << 16 | static_cast<uint32_t>(ABlock[4 * i + 3]) << 24;
    }
    uint32_t a = AState[0], b = AState[1], c = AState[2], d = AState[3];
    const auto step = [&](uint32_t f, int i, int g, int shift) {
        f += a + Md5Sines[i] + m[g];
        a = d;
        d = c;
        c = b;
        b += RotateLeft(f, shift);
    };
    _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i, Md5Shifts[0][i & 3]);
    _Pragma("GCC unroll 16") for (int i = 16; i < 32; ++i) step((d & b) | (~d & c), i, (5 * i + 1) & 15, Md5Shifts[1][i & 3]);
    _Pragma("GCC unroll 16") for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) & 15, Md5Shifts[2][i & 3]);
    _Pragma("GCC unroll 16") for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) & 15, Md5Shifts[3][i & 3]);
    AState[0] += a;
    AState[1] += b;
    AState[2] += c;
    AState[3] += d;
}

// Short data is hashed here; from this size on the library's digest, whose per-call
// dispatch no longer matters, is as fast or faster.
constexpr size_t MinLibraryDigestSize = 1024;

void AppendHex(std::string& AOut, const unsigned char* ABytes, size_t ASize)
{
    static constexpr char Hex[] = "0123456789abcdef";
    const size_t at = AOut.size();
    AOut.resize(at + 2 * ASize);
    for (size_t i = 0; i < ASize; ++i) {
        AOut[at + 2 * i] = Hex[ABytes[i] >> 4];
        AOut[at + 2 * i + 1] = Hex[ABytes[i] & 15];
    }
}

void AppendLibraryMd5Hex(std::string& AOut, std::string_view AData)
{
    // Fetched once: EVP_md5() in EVP_Digest looks the algorithm up (under a lock) on
    // every call. The context is kept per thread, so that no hash allocates one.
    static EVP_MD* const Md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    struct TContext {
        EVP_MD_CTX* Value = EVP_MD_CTX_new();
        ~TContext() { EVP_MD_CTX_free(Value); }
    };
    thread_local TContext context;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const EVP_MD* md = Md5 != nullptr ? Md5 : EVP_md5();
    if (context.Value == nullptr || EVP_DigestInit_ex(context.Value, md, nullptr) != 1
        || EVP_DigestUpdate(context.Value, AData.data(), AData.size()) != 1
        || EVP_DigestFinal_ex(context.Value, digest, &length) != 1)
        EVP_Digest(AData.data(), AData.size(), digest, &length, md, nullptr);
    AppendHex(AOut, digest, length);
}

// Texts up to this size are kept with their digests by the digest memo below, at most
// MaxRememberedDigests of them and MaxRememberedDigestBytes of text in all. A mail's whole
// document fits: the preparation keys it more than once.
constexpr size_t MaxRememberedDigestSize = size_t(4) << 20;
constexpr size_t MaxRememberedDigests = 4096;
constexpr size_t MaxRememberedDigestBytes = size_t(16) << 20;

// The long texts digested lately in this process with their digests. Cache keys of one
// fragment are made again and again (its nested scene, its cell measured at several
// widths, the layout a helper thread built ahead of the pass), mostly with many other
// long texts digested in between, and on other threads; so is the key of a prepared
// document. Finding such a text among the kept ones is far cheaper than digesting it
// anew: it is found through a hash of its length and of a few spans read from its start,
// its end and evenly between, and taken only when a kept copy compares equal. The oldest
// texts leave first.
struct TRememberedDigests {
    struct TEntry {
        uint64_t Sample = 0;
        std::string Text;
        std::string Digest;
    };
    std::mutex Lock;
    std::deque<TEntry> Entries; // oldest first
    std::unordered_multimap<uint64_t, const TEntry*> Index;
    size_t Bytes = 0;

    const TEntry* FindLocked(uint64_t ASample, std::string_view AText) const
    {
        const auto [first, last] = Index.equal_range(ASample);
        for (auto at = first; at != last; ++at)
            if (at->second->Text.size() == AText.size()
                && std::memcmp(at->second->Text.data(), AText.data(), AText.size()) == 0)
                return at->second;
        return nullptr;
    }

    void EvictOldestLocked()
    {
        const TEntry& oldest = Entries.front();
        const auto [first, last] = Index.equal_range(oldest.Sample);
        for (auto at = first; at != last; ++at)
            if (at->second == &oldest) {
                Index.erase(at);
                break;
            }
        Bytes -= oldest.Text.size();
        Entries.pop_front();
    }
};

// Never destroyed: helper threads may still digest while the process ends.
TRememberedDigests& RememberedDigests()
{
    static TRememberedDigests* const memo = new TRememberedDigests;
    return *memo;
}

// The look-up hash of a text of at least MinLibraryDigestSize bytes: its length, 64 bytes
// at its start and at its end and 16 at each of eight evenly spaced places.
uint64_t DigestSampleHash(std::string_view AText)
{
    char sample[sizeof(uint64_t) + 64 + 64 + 8 * 16];
    const uint64_t length = AText.size();
    std::memcpy(sample, &length, sizeof length);
    size_t size = sizeof length;
    std::memcpy(sample + size, AText.data(), 64);
    size += 64;
    std::memcpy(sample + size, AText.data() + AText.size() - 64, 64);
    size += 64;
    const size_t step = (AText.size() - 16) / 9;
    for (size_t i = 1; i <= 8; ++i) {
        std::memcpy(sample + size, AText.data() + i * step, 16);
        size += 16;
    }
    return std::hash<std::string_view>()(std::string_view(sample, size));
}

void AppendLongTextMd5Hex(std::string& AOut, std::string_view AData)
{
    if (AData.size() > MaxRememberedDigestSize) {
        AppendLibraryMd5Hex(AOut, AData);
        return;
    }
    TRememberedDigests& memo = RememberedDigests();
    const uint64_t sample = DigestSampleHash(AData);
    {
        std::lock_guard lock(memo.Lock);
        if (const TRememberedDigests::TEntry* found = memo.FindLocked(sample, AData)) {
            AOut += found->Digest;
            return;
        }
    }
    TRememberedDigests::TEntry entry;
    entry.Sample = sample;
    AppendLibraryMd5Hex(entry.Digest, AData);
    AOut += entry.Digest;
    entry.Text.assign(AData);
    std::lock_guard lock(memo.Lock);
    // Another thread may have kept the same text meanwhile.
    if (memo.FindLocked(sample, AData) != nullptr)
        return;
    while (!memo.Entries.empty()
        && (memo.Entries.size() >= MaxRememberedDigests || memo.Bytes + AData.size() > MaxRememberedDigestBytes))
        memo.EvictOldestLocked();
    memo.Bytes += AData.size();
    memo.Entries.push_back(std::move(entry));
    memo.Index.emplace(sample, &memo.Entries.back());
}

// The MD5 of data shorter than MinLibraryDigestSize.
void ShortMd5Digest(std::string_view AData, unsigned char* ADigest)
{
    uint32_t state[4] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
    const auto* bytes = reinterpret_cast<const unsigned char*>(AData.data());
    size_t rest = AData.size();
    for (; rest >= 64; rest -= 64, bytes += 64)
        Md5Block(state, bytes);
    // The padding: 0x80, zeros, the length in bits (little-endian) in the last 8 bytes.
    // Only the blocks the tail takes are cleared: this runs for every new word.
    unsigned char tail[128];
    const size_t tailSize = rest < 56 ? 64 : 128;
    std::memset(tail, 0, tailSize);
    if (rest > 0)
        std::memcpy(tail, bytes, rest);
    tail[rest] = 0x80;
    const uint64_t bits = static_cast<uint64_t>(AData.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    Md5Block(state, tail);
    if (tailSize == 128)
        Md5Block(state, tail + 64);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(ADigest, state, 16);
    } else {
        for (int i = 0; i < 16; ++i)
            ADigest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
    }
}

#if defined(__x86_64__)
// The 8x8 matrix of 32-bit values in the rows, transposed (row i becomes column i).
__attribute__((target("avx2"), always_inline)) inline void Transpose8x32(__m256i* ARows)
{
    __m256i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi32(ARows[2 * i], ARows[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi32(ARows[2 * i], ARows[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_unpacklo_epi64(t[4 * i], t[4 * i + 2]);
        u[4 * i + 1] = _mm256_unpackhi_epi64(t[4 * i], t[4 * i + 2]);
        u[4 * i + 2] = _mm256_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
        u[4 * i + 3] = _mm256_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        ARows[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        ARows[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// One of MD5's steps in every lane (Md5Block's step).
__attribute__((target("avx2"), always_inline)) inline void Md5LaneStep(
    __m256i& a, __m256i& b, __m256i& c, __m256i& d, __m256i f, int i, __m256i m, int shift)
{
    f = _mm256_add_epi32(_mm256_add_epi32(f, a), _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(Md5Sines[i])), m));
    a = d;
    d = c;
    c = b;
    b = _mm256_add_epi32(
        b, _mm256_or_si256(_mm256_sll_epi32(f, _mm_cvtsi32_si128(shift)), _mm256_srl_epi32(f, _mm_cvtsi32_si128(32 - shift))));
}

// ShortMd5Digest of up to eight texts at once, one in each 32-bit lane of AVX2 registers
// (RFC 1321's steps, the same for every lane; a lane whose text has fewer blocks keeps
// its state through the others' last blocks).
__attribute__((target("avx2"))) void ShortMd5DigestsInLanes(const std::string_view* AData, size_t ACount,
    unsigned char (*ADigests)[16])
{
    // Each text padded as ShortMd5Digest pads it, in a buffer of its own.
    constexpr size_t Lanes = 8;
    constexpr size_t MaxBlocks = (MinLibraryDigestSize + 8) / 64 + 1;
    alignas(32) unsigned char padded[Lanes][MaxBlocks * 64];
    alignas(32) int32_t blocks[Lanes] = {};
    size_t most = 0;
    for (size_t lane = 0; lane < ACount; ++lane) {
        const std::string_view data = AData[lane];
        const size_t count = (data.size() + 8) / 64 + 1;
        unsigned char* at = padded[lane];
        std::memcpy(at, data.data(), data.size());
        std::memset(at + data.size(), 0, count * 64 - data.size());
        at[data.size()] = 0x80;
        // The length in bits, little-endian (as x86 stores it).
        const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
        std::memcpy(at + count * 64 - 8, &bits, 8);
        blocks[lane] = static_cast<int32_t>(count);
        most = std::max(most, count);
    }
    const __m256i counts = _mm256_load_si256(reinterpret_cast<const __m256i*>(blocks));
    __m256i a = _mm256_set1_epi32(0x67452301), b = _mm256_set1_epi32(static_cast<int>(0xefcdab89)),
            c = _mm256_set1_epi32(static_cast<int>(0x98badcfe)), d = _mm256_set1_epi32(0x10325476);
    const __m256i ones = _mm256_set1_epi32(-1);
    for (size_t block = 0; block < most; ++block) {
        // The block of every lane (a lane without it reads a first block, whose result
        // it drops), its sixteen words turned into one register per word, lane by lane.
        __m256i m[16];
        for (int half = 0; half < 2; ++half) {
            __m256i rows[8];
            for (size_t lane = 0; lane < Lanes; ++lane) {
                const size_t from = lane < ACount ? lane : 0;
                const size_t at = static_cast<int32_t>(block) < blocks[from] ? block : 0;
                rows[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(padded[from] + at * 64 + 32 * half));
            }
            Transpose8x32(rows);
            for (int w = 0; w < 8; ++w)
                m[8 * half + w] = rows[w];
        }
        const __m256i a0 = a, b0 = b, c0 = c, d0 = d;
        _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i)
            Md5LaneStep(a, b, c, d, _mm256_or_si256(_mm256_and_si256(b, c), _mm256_andnot_si256(b, d)), i, m[i],
                Md5Shifts[0][i & 3]);
        _Pragma("GCC unroll 16") for (int i = 16; i < 32; ++i)
            Md5LaneStep(a, b, c, d, _mm256_or_si256(_mm256_and_si256(d, b), _mm256_andnot_si256(d, c)), i,
                m[(5 * i + 1) & 15], Md5Shifts[1][i & 3]);
        _Pragma("GCC unroll 16") for (int i = 32; i < 48; ++i)
            Md5LaneStep(a, b, c, d, _mm256_xor_si256(_mm256_xor_si256(b, c), d), i, m[(3 * i + 5) & 15],
                Md5Shifts[2][i & 3]);
        _Pragma("GCC unroll 16") for (int i = 48; i < 64; ++i)
            Md5LaneStep(a, b, c, d, _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, ones))), i,
                m[(7 * i) & 15], Md5Shifts[3][i & 3]);
        // Only the lanes that have this block take its result.
        const __m256i take = _mm256_cmpgt_epi32(counts, _mm256_set1_epi32(static_cast<int>(block)));
        a = _mm256_blendv_epi8(a0, _mm256_add_epi32(a0, a), take);
        b = _mm256_blendv_epi8(b0, _mm256_add_epi32(b0, b), take);
        c = _mm256_blendv_epi8(c0, _mm256_add_epi32(c0, c), take);
        d = _mm256_blendv_epi8(d0, _mm256_add_epi32(d0, d), take);
    }
    alignas(32) uint32_t state[4][Lanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(state[0]), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(state[1]), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(state[2]), c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(state[3]), d);
    // The digest is the state's words, little-endian (as x86 stores them).
    for (size_t lane = 0; lane < ACount; ++lane)
        for (int i = 0; i < 4; ++i)
            std::memcpy(ADigests[lane] + 4 * i, &state[i][lane], 4);
}
#endif

// ShortMd5Digest of each text (all shorter than MinLibraryDigestSize): eight at a time
// where the processor has AVX2 (a cold layout digests every new word twice).
void ShortMd5Digests(const std::string_view* AData, size_t ACount, unsigned char (*ADigests)[16])
{
    Md5Digests += ACount;
#if defined(__x86_64__)
    // Lanes cost about three texts' digests one by one: a few texts are digested so.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    size_t at = 0;
    while (avx2 && ACount - at >= 3) {
        const size_t count = std::min<size_t>(8, ACount - at);
        ShortMd5DigestsInLanes(AData + at, count, ADigests + at);
        at += count;
    }
#else
    size_t at = 0;
#endif
    for (; at < ACount; ++at)
        ShortMd5Digest(AData[at], ADigests[at]);
}

// Appends the 32 lower-case hexadecimal digits of the MD5 of the data.
void AppendMd5Hex(std::string& AOut, std::string_view AData)
{
    ++Md5Digests;
    if (AData.size() >= MinLibraryDigestSize) {
        AppendLongTextMd5Hex(AOut, AData);
        return;
    }
    unsigned char digest[16];
    ShortMd5Digest(AData, digest);
    AppendHex(AOut, digest, sizeof digest);
}

// The MD5 of the data as a shaping signature.
THtmlShapingRunSignature Md5Signature(std::string_view AData)
{
    if (AData.size() >= MinLibraryDigestSize) {
        std::string hex;
        AppendMd5Hex(hex, AData);
        return THtmlShapingRunSignature::FromHex(hex);
    }
    ++Md5Digests;
    THtmlShapingRunSignature result;
    ShortMd5Digest(AData, result.Bytes.data());
    result.IsSet = true;
    return result;
}

}

std::string Md5Hex(std::string_view AData)
{
    std::string out;
    AppendMd5Hex(out, AData);
    return out;
}

uint64_t Md5DigestsOnThisThread()
{
    return Md5Digests;
}

void ClearRememberedDigests()
{
    TRememberedDigests& memo = RememberedDigests();
    std::lock_guard lock(memo.Lock);
    memo.Index.clear();
    memo.Entries.clear();
    memo.Bytes = 0;
}

std::string BuildMeasureKey(std::string_view AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily)
{
    return Md5Hex(AText) + "|" + std::to_string(RoundEven(AWidth)) + "|"
        + std::to_string(RoundEven(static_cast<double>(AFontSize) * 10)) + "|" + std::to_string(AStyles) + "|"
        + Lower(AFontFamily);
}

std::string BuildWidthKey(std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily, float ALetterSpacing)
{
    return "text-width|" + BuildMeasureKey(AText, 0, AFontSize, AStyles, AFontFamily) + "|ls="
        + std::to_string(RoundEven(static_cast<double>(ALetterSpacing) * 100));
}

std::string BuildHeightKey(std::string_view AText, float AMaxWidth, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily)
{
    return "text-height|" + BuildMeasureKey(AText, AMaxWidth, AFontSize, AStyles, AFontFamily)
        + "|dir=" + std::to_string(static_cast<int>(FirstStrongDirection(AText)));
}

namespace {

// Keys of widths and heights in the measure caches. They hold the same inputs as
// BuildWidthKey and BuildHeightKey, rounded alike, but the text as it stands instead of
// its digest: building a key then costs a copy rather than a hash, and a cache compares
// the whole key on a hit, so two texts never share a value. They live only in the caches
// of this process. A text over MaxPlainKeyText bytes is keyed by its digest as before
// (BuildWidthKey, BuildHeightKey), so that no key grows with the text; the first byte
// (a control character) keeps the two forms, and every other key of those caches, apart.
constexpr size_t MaxPlainKeyText = 256;

template <typename T>
void AppendBytes(std::string& AOut, T AValue)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &AValue, sizeof(T));
    AOut.append(bytes, sizeof(T));
}

std::string PlainMeasureKey(char AKind, std::string_view AText, long long AWidth, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, long long AExtra)
{
    std::string key;
    key.reserve(2 + 3 * sizeof(long long) + sizeof(AStyles) + sizeof(uint32_t) + AFontFamily.size() + AText.size());
    key += '\x01';
    key += AKind;
    AppendBytes(key, AWidth);
    AppendBytes(key, RoundEven(static_cast<double>(AFontSize) * 10));
    AppendBytes(key, AStyles);
    AppendBytes(key, AExtra);
    AppendBytes(key, static_cast<uint32_t>(AFontFamily.size()));
    for (char c : AFontFamily)
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    key.append(AText);
    return key;
}

std::string WidthCacheKey(std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily, float ALetterSpacing)
{
    if (AText.size() > MaxPlainKeyText)
        return BuildWidthKey(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    return PlainMeasureKey('w', AText, 0, AFontSize, AStyles, AFontFamily,
        RoundEven(static_cast<double>(ALetterSpacing) * 100));
}

std::string HeightCacheKey(std::string_view AText, float AMaxWidth, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily)
{
    if (AText.size() > MaxPlainKeyText)
        return BuildHeightKey(AText, AMaxWidth, AFontSize, AStyles, AFontFamily);
    // The first strong direction is a function of the text, which the key holds whole.
    return PlainMeasureKey('h', AText, RoundEven(AMaxWidth), AFontSize, AStyles, AFontFamily, 0);
}

}

// ---- Shaping runs ---------------------------------------------------------------

void SetPlainAsciiShapingRun(THtmlTextShapingRun& ARun, std::string_view AText, std::string_view ACanvasFamily)
{
    ARun.Text.assign(AText);
    ARun.ScriptTag.assign(HasLatinCharacter(AText) ? "latin" : "common");
    ARun.FontFamily.assign(ACanvasFamily);
    ARun.TextDirection = mtdLtr;
    ARun.ClusterCount = static_cast<int32_t>(AText.size());
    ARun.NeedsComplexShaping = false;
}

std::vector<THtmlTextShapingRun> BuildTextShapingRuns(std::string_view AText, std::string_view AFontFamily,
    THtmlTextDirectionKind ABaseDirection)
{
    std::vector<THtmlTextShapingRun> runs;
    // Printable ASCII in a base direction other than rtl, outside any web-font scope:
    // one run, latin when a letter or digit decides it, in the family of the list (the
    // same for every character) and left to right (every strong character is ltr and
    // the neutrals take that or the fall-back ltr), nothing complex.
    if (ABaseDirection != mtdRtl && IsPrintableAscii(AText) && ActiveWebFontScope() == nullptr) {
        SetPlainAsciiShapingRun(runs.emplace_back(), AText, ResolveCanvasFontFamily(AFontFamily, AText.substr(0, 1)));
        return runs;
    }
    const std::string text = StripBidiControls(AText);
    if (text.empty())
        return runs;
    const THtmlTextDirectionKind base = ABaseDirection == mtdAuto ? FirstStrongDirection(text) : ABaseDirection;
    const std::vector<std::string_view> clusters = SplitGraphemeClusters(text);
    const size_t n = clusters.size();
    // Per-cluster facts, and for each cluster the nearest decided script and strong
    // direction before and after it (one pass each way, so the run split stays linear).
    std::vector<std::string> scripts(n);
    std::vector<THtmlTextDirectionKind> directions(n);
    for (size_t i = 0; i < n; ++i) {
        scripts[i] = ScriptOfGrapheme(clusters[i]);
        directions[i] = FirstStrongDirection(clusters[i]);
    }
    const auto decided = [](const std::string& s) { return s != "common" && s != "inherited"; };
    std::vector<long> scriptBefore(n, -1), scriptAfter(n, -1), dirBefore(n, -1), dirAfter(n, -1);
    for (size_t i = 1; i < n; ++i) {
        scriptBefore[i] = decided(scripts[i - 1]) ? static_cast<long>(i - 1) : scriptBefore[i - 1];
        dirBefore[i] = IsStrong(directions[i - 1]) ? static_cast<long>(i - 1) : dirBefore[i - 1];
    }
    for (size_t i = n - 1; i-- > 0;) {
        scriptAfter[i] = decided(scripts[i + 1]) ? static_cast<long>(i + 1) : scriptAfter[i + 1];
        dirAfter[i] = IsStrong(directions[i + 1]) ? static_cast<long>(i + 1) : dirAfter[i + 1];
    }
    THtmlTextDirectionKind current = base;
    for (size_t i = 0; i < n; ++i) {
        const std::string_view g = clusters[i];
        THtmlTextShapingRun* run = runs.empty() ? nullptr : &runs.back();
        std::string script;
        if (decided(scripts[i]))
            script = scripts[i];
        else if (run != nullptr && decided(run->ScriptTag))
            script = run->ScriptTag;
        else if (scriptBefore[i] >= 0)
            script = scripts[scriptBefore[i]];
        else if (scriptAfter[i] >= 0)
            script = scripts[scriptAfter[i]];
        else
            script = "common";

        std::string family;
        if (run != nullptr && !run->FontFamily.empty() && (FastSameText(script, run->ScriptTag) || HasVariationOrJoiner(g))) {
            family = run->FontFamily;
        } else {
            family = ResolveCanvasFontFamily(AFontFamily, g);
            if (script == "emoji") {
                std::string emoji = ScriptFallbackFontFamily("emoji");
                if (!emoji.empty())
                    family = emoji;
            } else {
                const std::string own = PrimaryScriptOfText(g);
                if ((own == "common" || own == "inherited") && decided(script)) {
                    std::string fallback = ScriptFallbackFontFamily(script);
                    if (!fallback.empty())
                        family = fallback;
                }
            }
        }

        THtmlTextDirectionKind direction = directions[i];
        if (!IsStrong(direction)) {
            const THtmlTextDirectionKind before = dirBefore[i] >= 0 ? directions[dirBefore[i]] : mtdAuto;
            const THtmlTextDirectionKind after = dirAfter[i] >= 0 ? directions[dirAfter[i]] : mtdAuto;
            if (IsStrong(before) && before == after)
                direction = before;
            else if (IsStrong(current))
                direction = current;
            else if (IsStrong(before))
                direction = before;
            else if (IsStrong(after))
                direction = after;
            else if (IsStrong(base))
                direction = base;
            else
                direction = mtdLtr;
        }

        if (run != nullptr && FastSameText(run->ScriptTag, script) && FastSameText(run->FontFamily, family)
            && run->TextDirection == direction) {
            run->Text += g;
            ++run->ClusterCount;
            run->NeedsComplexShaping = run->NeedsComplexShaping || TextNeedsComplexShaping(g);
        } else {
            THtmlTextShapingRun fresh;
            fresh.Text = std::string(g);
            fresh.ScriptTag = script;
            fresh.FontFamily = family;
            fresh.TextDirection = direction;
            fresh.ClusterCount = 1;
            fresh.NeedsComplexShaping = TextNeedsComplexShaping(g);
            current = fresh.TextDirection;
            runs.push_back(std::move(fresh));
        }
    }
    return runs;
}

namespace {

// Where the text of a shaping signature is written: a fixed buffer for the usual few
// short runs (this runs for every new token, and appending to a string checked and
// grew it at every part), or a string for the rest.
struct TFixedSignatureText {
    char Bytes[MinLibraryDigestSize - 1];
    size_t Size = 0;
    bool Overflow = false;
    char* Take(size_t ACount)
    {
        if (Overflow || ACount > sizeof Bytes - Size) {
            Overflow = true;
            return nullptr;
        }
        char* at = Bytes + Size;
        Size += ACount;
        return at;
    }
    std::string_view View() const { return { Bytes, Size }; }
};

struct TStringSignatureText {
    std::string& Text;
    char* Take(size_t ACount)
    {
        const size_t at = Text.size();
        Text.resize(at + ACount);
        return Text.data() + at;
    }
};

// The signature's text: "base=B|count=N", then per run "|r=" with the MD5 of its text,
// its script and family (trimmed, lower case), direction, cluster count and whether it
// needs complex shaping, separated by colons. False when a fixed sink overflowed.
template <typename TSink>
bool WriteShapingRunSignatureText(TSink& ASink, const std::vector<THtmlTextShapingRun>& ARuns,
    THtmlTextDirectionKind ABaseDirection)
{
    const auto put = [&](std::string_view value) {
        if (char* at = ASink.Take(value.size()))
            std::memcpy(at, value.data(), value.size());
    };
    const auto putChar = [&](char value) {
        if (char* at = ASink.Take(1))
            *at = value;
    };
    const auto putLower = [&](std::string_view value) {
        value = Trim(value);
        if (char* at = ASink.Take(value.size()))
            for (size_t i = 0; i < value.size(); ++i) {
                const char c = value[i];
                at[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            }
    };
    const auto putNumber = [&](long long value) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        put(std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
    };
    put("base=");
    putChar(ABaseDirection == mtdRtl ? '2' : '1');
    put("|count=");
    putNumber(static_cast<long long>(ARuns.size()));
    for (const THtmlTextShapingRun& run : ARuns) {
        put("|r=");
        if constexpr (std::is_same_v<TSink, TStringSignatureText>) {
            AppendMd5Hex(ASink.Text, run.Text);
        } else {
            if (run.Text.size() >= MinLibraryDigestSize)
                return false;
            char* at = ASink.Take(32);
            if (at == nullptr)
                return false;
            ++Md5Digests;
            unsigned char digest[16];
            ShortMd5Digest(run.Text, digest);
            static constexpr char Hex[] = "0123456789abcdef";
            for (size_t i = 0; i < 16; ++i) {
                at[2 * i] = Hex[digest[i] >> 4];
                at[2 * i + 1] = Hex[digest[i] & 15];
            }
        }
        putChar(':');
        putLower(run.ScriptTag);
        putChar(':');
        putLower(run.FontFamily);
        putChar(':');
        putNumber(static_cast<int>(run.TextDirection));
        putChar(':');
        putNumber(run.ClusterCount);
        putChar(':');
        putChar(run.NeedsComplexShaping ? '1' : '0');
    }
    if constexpr (std::is_same_v<TSink, TStringSignatureText>)
        return true;
    else
        return !ASink.Overflow;
}

}

THtmlShapingRunSignature BuildShapingRunSignature(const std::vector<THtmlTextShapingRun>& ARuns,
    THtmlTextDirectionKind ABaseDirection)
{
    if (ARuns.size() <= 4) {
        TFixedSignatureText fixed;
        const uint64_t digests = Md5Digests;
        if (WriteShapingRunSignatureText(fixed, ARuns, ABaseDirection))
            return Md5Signature(fixed.View());
        // The runs' digests are taken again below: counted once.
        Md5Digests = digests;
    }
    thread_local std::string text;
    text.clear();
    TStringSignatureText sink { text };
    WriteShapingRunSignatureText(sink, ARuns, ABaseDirection);
    return Md5Signature(text);
}

namespace {

// The signature text's buffer, and what it takes besides the family at most.
constexpr size_t PlainAsciiSignatureCapacity = 256;
constexpr size_t PlainAsciiSignatureFixed = 17 + 32 + 1 + 6 + 1 + 1 + 11 + 1 + 11 + 2;

// The signature text of the one run of a printable ASCII text (see
// BuildPlainAsciiShapingRunSignature) with the text's digest, in a buffer of
// PlainAsciiSignatureCapacity bytes;
// its size, or 0 where the general writer must make it (an empty or long text, a long
// family).
size_t WritePlainAsciiSignatureText(char* AOut, std::string_view AText, std::string_view ACanvasFamily,
    THtmlTextDirectionKind ABaseDirection, const unsigned char* ADigest)
{
    const std::string_view family = Trim(ACanvasFamily);
    const std::string_view script = HasLatinCharacter(AText) ? "latin" : "common";
    if (AText.empty() || AText.size() >= MinLibraryDigestSize || family.size() > PlainAsciiSignatureCapacity - PlainAsciiSignatureFixed)
        return 0;
    size_t size = 0;
    const auto put = [&](std::string_view value) {
        std::memcpy(AOut + size, value.data(), value.size());
        size += value.size();
    };
    const auto putNumber = [&](long long value) {
        const auto written = std::to_chars(AOut + size, AOut + PlainAsciiSignatureCapacity, value);
        size = static_cast<size_t>(written.ptr - AOut);
    };
    put(ABaseDirection == mtdRtl ? "base=2|count=1|r=" : "base=1|count=1|r=");
    static constexpr char Hex[] = "0123456789abcdef";
    for (size_t i = 0; i < 16; ++i) {
        AOut[size + 2 * i] = Hex[ADigest[i] >> 4];
        AOut[size + 2 * i + 1] = Hex[ADigest[i] & 15];
    }
    size += 32;
    AOut[size++] = ':';
    put(script);
    AOut[size++] = ':';
    for (char c : family)
        AOut[size++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    AOut[size++] = ':';
    putNumber(static_cast<int>(mtdLtr));
    AOut[size++] = ':';
    putNumber(static_cast<int32_t>(AText.size()));
    put(":0");
    return size;
}

bool PlainAsciiSignatureTextFits(std::string_view AText, std::string_view ACanvasFamily)
{
    return !AText.empty() && AText.size() < MinLibraryDigestSize
        && Trim(ACanvasFamily).size() <= PlainAsciiSignatureCapacity - PlainAsciiSignatureFixed;
}

THtmlShapingRunSignature GeneralPlainAsciiShapingRunSignature(std::string_view AText, std::string_view ACanvasFamily,
    THtmlTextDirectionKind ABaseDirection)
{
    std::vector<THtmlTextShapingRun> runs(1);
    SetPlainAsciiShapingRun(runs.front(), AText, ACanvasFamily);
    return BuildShapingRunSignature(runs, ABaseDirection);
}

}

THtmlShapingRunSignature BuildPlainAsciiShapingRunSignature(std::string_view AText, std::string_view ACanvasFamily,
    THtmlTextDirectionKind ABaseDirection)
{
    // WriteShapingRunSignatureText of that one run, written straight into a buffer:
    // "base=B|count=1|r=", the MD5 of the text, its script, the family (trimmed, lower
    // case), the direction (ltr), one cluster per character and "not complex". A new word
    // of a cold layout comes here; the run list and the general writer cost more than
    // the digests.
    if (!PlainAsciiSignatureTextFits(AText, ACanvasFamily))
        return GeneralPlainAsciiShapingRunSignature(AText, ACanvasFamily, ABaseDirection);
    unsigned char digest[16];
    ShortMd5Digest(AText, digest);
    ++Md5Digests;
    char text[PlainAsciiSignatureCapacity];
    const size_t size = WritePlainAsciiSignatureText(text, AText, ACanvasFamily, ABaseDirection, digest);
    return Md5Signature(std::string_view(text, size));
}

void BuildPlainAsciiShapingRunSignatures(std::span<const THtmlPlainAsciiSignatureRequest> ARequests,
    THtmlShapingRunSignature* AOut)
{
    // In groups, so that the digests of a group's texts and then of its signature texts
    // are taken together.
    constexpr size_t Group = 32;
    std::string_view texts[Group];
    unsigned char digests[Group][16];
    char signatureTexts[Group][PlainAsciiSignatureCapacity];
    size_t where[Group];
    for (size_t start = 0; start < ARequests.size(); start += Group) {
        const size_t end = std::min(ARequests.size(), start + Group);
        size_t count = 0;
        for (size_t i = start; i < end; ++i) {
            const THtmlPlainAsciiSignatureRequest& request = ARequests[i];
            if (PlainAsciiSignatureTextFits(request.Text, request.CanvasFamily)) {
                texts[count] = request.Text;
                where[count++] = i;
            } else {
                AOut[i] = GeneralPlainAsciiShapingRunSignature(request.Text, request.CanvasFamily, request.Direction);
            }
        }
        ShortMd5Digests(texts, count, digests);
        for (size_t k = 0; k < count; ++k) {
            const THtmlPlainAsciiSignatureRequest& request = ARequests[where[k]];
            const size_t size = WritePlainAsciiSignatureText(
                signatureTexts[k], request.Text, request.CanvasFamily, request.Direction, digests[k]);
            texts[k] = std::string_view(signatureTexts[k], size);
        }
        ShortMd5Digests(texts, count, digests);
        for (size_t k = 0; k < count; ++k) {
            THtmlShapingRunSignature& signature = AOut[where[k]];
            std::memcpy(signature.Bytes.data(), digests[k], 16);
            signature.IsSet = true;
        }
    }
}

THtmlShapingRunSignature JoinShapingRunSignatures(const THtmlShapingRunSignature& AFirst,
    const THtmlShapingRunSignature& ASecond)
{
    std::string text;
    text.reserve(65);
    AFirst.AppendHex(text);
    text += '|';
    ASecond.AppendHex(text);
    return Md5Signature(text);
}

// ---- Measuring ------------------------------------------------------------------

namespace {

float MeasurePlainTextWidth(IHtmlTextBackend& backend, std::string_view text, float size, THtmlFontStyles styles,
    std::string_view familyList, THtmlTextDirectionKind direction)
{
    if (text.empty())
        return 0;
    const std::string family = ResolveCanvasFontFamily(familyList, text);
    return std::max(0.0f, backend.MeasureRunWidth(text, CanvasFontSize(size), styles, Trim(family), direction));
}

// The direction a plain run is shaped in: its own first strong direction, else ltr.
THtmlTextDirectionKind PlainDirection(std::string_view text)
{
    return FirstStrongDirection(text) == mtdRtl ? mtdRtl : mtdLtr;
}

}

float MeasurePlainAsciiTextWidth(IHtmlTextBackend& ABackend, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, std::string_view ACanvasFamily, float ALetterSpacing)
{
    if (AText.empty())
        return 0;
    // No emoji: one text run of one cluster per character.
    float width = std::max(
        0.0f, ABackend.MeasureRunWidth(AText, CanvasFontSize(AFontSize), AStyles, Trim(ACanvasFamily), mtdLtr));
    const auto clusters = static_cast<int32_t>(AText.size());
    if (ALetterSpacing != 0 && clusters > 1)
        width += static_cast<float>(clusters - 1) * ALetterSpacing;
    return width;
}

float MeasureTextWidth(IHtmlTextMeasureCache* ACache, std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily, float ALetterSpacing)
{
    const std::string text = StripBidiControls(AText);
    if (text.empty())
        return 0;
    std::string key;
    if (ACache != nullptr) {
        key = WidthCacheKey(text, AFontSize, AStyles, AFontFamily, ALetterSpacing);
        float value = 0;
        if (ACache->TryGetValue(key, value))
            return value;
    }
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    float width = 0;
    int32_t clusters = 0;
    if (IsPrintableAscii(text)) {
        width = MeasurePlainAsciiTextWidth(
            *backend, text, AFontSize, AStyles, ResolveCanvasFontFamily(AFontFamily, text), ALetterSpacing);
        if (ACache != nullptr)
            ACache->StoreValue(key, width);
        return width;
    }
    // The direction of the whole text, found once: a text without a strong character
    // is read to its end, and it has a piece between every two emoji.
    const THtmlTextDirectionKind direction = PlainDirection(text);
    for (const TEmojiTextRun& run : SplitEmojiTextRuns(text)) {
        if (run.Kind == etrEmoji) {
            width += EmojiGlyphSize(AFontSize);
            ++clusters;
        } else {
            width += MeasurePlainTextWidth(*backend, run.Text, AFontSize, AStyles, AFontFamily, direction);
            clusters += CountGraphemeClusters(run.Text);
        }
    }
    if (ALetterSpacing != 0 && clusters > 1)
        width += static_cast<float>(clusters - 1) * ALetterSpacing;
    if (ACache != nullptr)
        ACache->StoreValue(key, width);
    return width;
}

void PrefetchTextWidths(const std::vector<std::string_view>& ATexts, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily)
{
    if (ActiveWebFontScope() != nullptr)
        return;
    std::vector<std::string_view> texts;
    texts.reserve(ATexts.size());
    for (std::string_view text : ATexts)
        if (IsPrintableAscii(text))
            texts.push_back(text);
    if (texts.size() < 2)
        return;
    // As MeasurePlainTextWidth resolves it: the same family for every such text.
    const std::string family = ResolveCanvasFontFamily(AFontFamily, texts.front());
    GetTextBackend()->PrefetchRunWidths(texts, CanvasFontSize(AFontSize), AStyles, Trim(family), mtdLtr);
}

bool TextWidthPrefetchHelps(float AFontSize, THtmlFontStyles AStyles, std::string_view AFontFamily)
{
    if (ActiveWebFontScope() != nullptr)
        return false;
    // As PrefetchTextWidths resolves it: for printable ASCII the family depends on the
    // list alone.
    const std::string family = ResolveCanvasFontFamily(AFontFamily, "a");
    return GetTextBackend()->PrefetchHelpsPlainRuns(CanvasFontSize(AFontSize), AStyles, Trim(family));
}

float MeasureShapedTextWidth(IHtmlTextMeasureCache* ACache, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ABaseDirection)
{
    const std::string text = StripBidiControls(AText);
    if (text.empty())
        return 0;
    return MeasureShapedTextWidthOfRuns(ACache, text, BuildTextShapingRuns(text, AFontFamily, ABaseDirection),
        AFontSize, AStyles, AFontFamily, ALetterSpacing);
}

float MeasureShapedTextWidthOfRuns(IHtmlTextMeasureCache* ACache, std::string_view AText,
    const std::vector<THtmlTextShapingRun>& ARuns, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily, float ALetterSpacing)
{
    if (ARuns.size() <= 1)
        return MeasureTextWidth(ACache, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    float width = 0;
    for (size_t i = 0; i < ARuns.size(); ++i) {
        const THtmlTextShapingRun& run = ARuns[i];
        width += MeasureTextWidth(ACache, run.Text, AFontSize, AStyles, run.FontFamily,
            run.NeedsComplexShaping ? 0.0f : ALetterSpacing);
        if (i > 0 && ALetterSpacing != 0 && !run.NeedsComplexShaping && !ARuns[i - 1].NeedsComplexShaping)
            width += ALetterSpacing;
    }
    return width;
}

namespace {

// Prefix widths of one shaping run, one per cluster: what MeasureTextWidth of each
// prefix gives, without measuring every prefix. Emoji clusters are squares; each text
// piece between them is laid out once and read at its cluster ends.
void AppendRunAdvances(IHtmlTextBackend& backend, const THtmlTextShapingRun& run, float size,
    THtmlFontStyles styles, float letterSpacing, float start, std::vector<float>& out)
{
    // Entry k = start + plain width of the prefix + k letter spacings (none after the last).
    float plain = 0;
    int32_t clustersSoFar = 0;
    const THtmlTextDirectionKind direction = PlainDirection(run.Text); // once per run, not per piece
    for (const TEmojiTextRun& piece : SplitEmojiTextRuns(run.Text)) {
        if (piece.Kind == etrEmoji) {
            plain += EmojiGlyphSize(size);
            out.push_back(start + plain + static_cast<float>(clustersSoFar) * letterSpacing);
            ++clustersSoFar;
            continue;
        }
        std::vector<size_t> ends;
        size_t index = 0;
        while (!ReadGraphemeCluster(piece.Text, index).empty())
            ends.push_back(index);
        const std::string family = ResolveCanvasFontFamily(run.FontFamily, piece.Text);
        const std::vector<float> offsets = backend.MeasureCaretOffsets(piece.Text, CanvasFontSize(size), styles,
            Trim(family), direction, ends);
        float pieceWidth = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            pieceWidth = std::max(0.0f, i < offsets.size() ? offsets[i] : pieceWidth);
            out.push_back(start + plain + pieceWidth + static_cast<float>(clustersSoFar) * letterSpacing);
            ++clustersSoFar;
        }
        plain += pieceWidth;
    }
}

}

std::vector<float> MeasureGraphemeAdvances(IHtmlTextMeasureCache*, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ABaseDirection)
{
    std::vector<float> advances;
    const std::string text = StripBidiControls(AText);
    const std::vector<THtmlTextShapingRun> runs = BuildTextShapingRuns(text, AFontFamily, ABaseDirection);
    if (runs.empty())
        return advances;
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    float e = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const THtmlTextShapingRun& run = runs[i];
        if (i > 0 && ALetterSpacing != 0 && !run.NeedsComplexShaping && !runs[i - 1].NeedsComplexShaping)
            e += ALetterSpacing;
        AppendRunAdvances(*backend, run, AFontSize, AStyles, run.NeedsComplexShaping ? 0.0f : ALetterSpacing, e,
            advances);
        e = advances.back();
    }
    return advances;
}

float MeasureTextHeight(IHtmlTextMeasureCache* ACache, std::string_view AText, float AMaxWidth, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily)
{
    const std::string text = StripBidiControls(AText);
    if (text.empty())
        return 0;
    const THtmlTextDirectionKind direction = FirstStrongDirection(text);
    std::string key;
    if (ACache != nullptr) {
        key = HeightCacheKey(text, AMaxWidth, AFontSize, AStyles, AFontFamily);
        float value = 0;
        if (ACache->TryGetValue(key, value))
            return value;
    }
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    const float width = std::max(40.0f, AMaxWidth);
    const std::string family = ResolveCanvasFontFamily(AFontFamily, text);
    float height = std::max(0.0f, backend->MeasureWrappedHeight(text, width, CanvasFontSize(AFontSize), AStyles, Trim(family)));
    const std::vector<THtmlTextShapingRun> runs = BuildTextShapingRuns(text, AFontFamily, direction);
    if (runs.size() >= 2) {
        for (const THtmlTextShapingRun& run : runs) {
            const std::string runFamily = CanvasFontFamily(run.FontFamily);
            height = std::max(height,
                backend->MeasureWrappedHeight(run.Text, width, CanvasFontSize(AFontSize), AStyles, Trim(runFamily)));
        }
    }
    if (TextContainsEmoji(text))
        height = std::max(height, EmojiGlyphSize(AFontSize));
    if (ACache != nullptr)
        ACache->StoreValue(key, height);
    return height;
}

float MeasureMinContentWidth(IHtmlTextMeasureCache* ACache, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, float ALetterSpacing)
{
    const std::string text = StripBidiControls(AText);
    float widest = 0;
    std::string piece;
    const auto finish = [&] {
        if (!piece.empty())
            widest = std::max(widest, MeasureShapedTextWidth(ACache, piece, AFontSize, AStyles, AFontFamily,
                                          ALetterSpacing, FirstStrongDirection(piece)));
        piece.clear();
    };
    for (char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            finish();
            continue;
        }
        piece += c;
        if (c == '#' || c == '&' || c == '-' || c == '/' || c == '=' || c == '?' || c == '\\')
            finish();
    }
    finish();
    return widest;
}

}
