/*
 * Decodes, encodes, checks and repairs UTF-8, converts it to and from UTF-16, and compares,
 * searches, trims and parses text. The functions that read UTF-8 share one decoder, which moves
 * forward whenever text is left and reports malformed bytes as U+FFFD, so loops over it end on any
 * input. Searching has one entry point, which scans in vector blocks for needles of two bytes or
 * more where SSE2 is available and uses memchr otherwise; candidates from either way are confirmed
 * by a plain comparison. Offsets and sizes are in bytes unless a function counts code points.
 */
#include "Core/Utf8.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace Velmora::Core {

// The lead byte gives the length, and each continuation byte adds six bits: E2 82 AC starts with
// 2, becomes 0x82, then 0x20AC, and moves the offset by 3. False means only that the text has
// ended; codePoint is then left untouched.
bool NextCodePoint(std::string_view text, size_t& offset, char32_t& codePoint)
{
    if (offset >= text.size())
        return false;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(offset);
    if (lead < 0x80) {
        codePoint = lead;
        ++offset;
        return true;
    }
    size_t length;
    char32_t value;
    // The smallest value that needs this many bytes. It exposes overlong forms: C0 80 decodes to
    // 0, which is below 0x80.
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from F8 up, which starts no sequence.
        codePoint = ReplacementCharacter;
        ++offset;
        return true;
    }
    // The sequence is cut off by the end of the text. Just the lead is consumed; the bytes after
    // it are read anew.
    if (offset + length > text.size()) {
        codePoint = ReplacementCharacter;
        ++offset;
        return true;
    }
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = byte(offset + i);
        if ((next & 0xC0) != 0x80) {
            // Skipping only the lead keeps the following characters: E2 41 42 reads as U+FFFD,
            // "A", "B".
            codePoint = ReplacementCharacter;
            ++offset;
            return true;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, values beyond Unicode's range and surrogates, which have no place in
    // UTF-8. Again one byte is consumed, so a malformed sequence can yield several U+FFFD.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        codePoint = ReplacementCharacter;
        ++offset;
        return true;
    }
    codePoint = value;
    offset += length;
    return true;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Replacing what cannot be encoded keeps the appended bytes well-formed for any argument.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = ReplacementCharacter;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // The top four bits go into the lead and six into each following byte: 0x20AC becomes E2
        // 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string CodePointToUtf8(char32_t codePoint)
{
    std::string result;
    AppendUtf8(result, codePoint);
    return result;
}

// Each malformed byte the decoder steps over counts as one code point.
size_t CodePointCount(std::string_view text)
{
    size_t count = 0;
    size_t offset = 0;
    char32_t cp;
    while (NextCodePoint(text, offset, cp))
        ++count;
    return count;
}

// When the text has fewer code points than asked for, the result is its size. The offset never
// falls inside a well-formed sequence, which lets LeftCodePoints cut there.
size_t ByteOffsetOfCodePoint(std::string_view text, size_t count)
{
    size_t offset = 0;
    char32_t cp;
    for (size_t i = 0; i < count && NextCodePoint(text, offset, cp); ++i) {
    }
    return offset;
}

std::string_view LeftCodePoints(std::string_view text, size_t count)
{
    return text.substr(0, ByteOffsetOfCodePoint(text, count));
}

bool IsValidUtf8(std::string_view text)
{
    size_t offset = 0;
    while (offset < text.size()) {
        // ASCII eight bytes at a time: mail markup is mostly ASCII.
        if (offset + 8 <= text.size()) {
            // memcpy because the offset need not be aligned for a 64-bit read. The mask tests the
            // top bit of every byte, so byte order does not matter.
            uint64_t word;
            std::memcpy(&word, text.data() + offset, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                offset += 8;
                continue;
            }
        }
        size_t before = offset;
        char32_t cp;
        NextCodePoint(text, offset, cp);
        if (cp == ReplacementCharacter && offset - before == 1
            && static_cast<unsigned char>(text[before]) >= 0x80)
            return false;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view text)
{
    // Runs of ASCII and well-formed sequences are copied as they stand (a well-formed
    // sequence is the one form of its code point); only what reads as U+FFFD is written
    // anew.
    std::string result;
    // A first estimate: each malformed byte grows to three, so the string may still have to grow.
    result.reserve(text.size());
    size_t offset = 0;
    size_t copied = 0;
    char32_t cp;
    while (offset < text.size()) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            ++offset;
            continue;
        }
        const size_t start = offset;
        NextCodePoint(text, offset, cp);
        // A genuine U+FFFD comes here too and is written back as the same three bytes. Everything
        // between copied and start is still pending and has to go out first.
        if (cp == ReplacementCharacter) {
            result.append(text, copied, start - copied);
            AppendUtf8(result, cp);
            copied = offset;
        }
    }
    // Copies the run after the last replacement, or the whole text when nothing was replaced.
    result.append(text, copied, text.size() - copied);
    return result;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string result;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
    result.reserve(text.size());
    size_t offset = 0;
    char32_t cp;
    while (NextCodePoint(text, offset, cp)) {
        if (cp >= 0x10000) {
            // Above 0xFFFF the code point becomes a surrogate pair: U+1F600 leaves 0xF600, whose
            // upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (cp >> 10));
            result += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            result += static_cast<char16_t>(cp);
        }
    }
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // A pair is joined only when a high surrogate is directly followed by a low one; the
        // bounds test comes before the read of the next unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(result, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The low half has been used up; without this step it would be read again as a lone
            // surrogate.
            ++i;
        } else {
            AppendUtf8(result, unit); // a lone surrogate becomes U+FFFD
        }
    }
    return result;
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = AsciiToLower(c);
    return result;
}

std::string AsciiUpperCase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = AsciiToUpper(c);
    return result;
}

bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Most texts compared are equal byte for byte (tag names, class paths): one block
    // compare answers those.
    if (a == b)
        return true;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i]))
            return false;
    }
    return true;
}

bool AsciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && AsciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool AsciiEndsWithIgnoreCase(std::string_view text, std::string_view suffix)
{
    // The size test must come first, since the unsigned subtraction would wrap for a suffix longer
    // than the text.
    return text.size() >= suffix.size() && AsciiEqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

namespace {

#if defined(__SSE2__)
// The first place at or after AFrom where ANeedle (two characters or more) stands in
// AHaystack, sixteen places (thirty-two with AVX2) at a time: each is tested for the
// needle's first and last characters, both with bit 0x20 set. That folds the case of ASCII
// letters, so no place that matches is passed over; the few other bytes it makes alike
// ("@" and "`", CR and "-") are ruled out by the comparison of the candidate.
size_t FindIgnoreCaseInTail(std::string_view AHaystack, std::string_view ANeedle, size_t AFrom)
{
    // Tests one place at a time, for the starts too near the end to fill a block. If none is left,
    // the loop does not run and the result is npos.
    const char* const begin = AHaystack.data();
    const size_t n = ANeedle.size();
    const char lower = AsciiToLower(ANeedle[0]);
    for (size_t i = AFrom; i + n <= AHaystack.size(); ++i)
        if (AsciiToLower(begin[i]) == lower && AsciiEqualsIgnoreCase(std::string_view(begin + i, n), ANeedle))
            return i;
    return std::string_view::npos;
}

// The first of the candidates AMask marks (bit k: the place AFrom + k) where ANeedle
// stands in AHaystack, ignoring ASCII case; npos for none.
size_t FirstMatchAmong(std::string_view AHaystack, std::string_view ANeedle, size_t AFrom, unsigned AMask)
{
    // AMask &= AMask - 1 clears the lowest set bit, so candidates are tried from left to right and
    // the first hit is the leftmost. Mask 0b0110 with AFrom 32 tries 33, then 34.
    for (; AMask != 0; AMask &= AMask - 1) {
        const size_t at = AFrom + static_cast<size_t>(__builtin_ctz(AMask));
        if (AsciiEqualsIgnoreCase(AHaystack.substr(at, ANeedle.size()), ANeedle))
            return at;
    }
    return std::string_view::npos;
}

size_t FindIgnoreCaseInBlocks16(std::string_view AHaystack, std::string_view ANeedle, size_t AFrom)
{
    const char* const begin = AHaystack.data();
    const size_t n = ANeedle.size();
    // Needs a needle that is not empty and not longer than the haystack, or this wraps;
    // AsciiFindIgnoreCase checks both before it calls.
    const size_t lastStart = AHaystack.size() - n;
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(static_cast<char>(ANeedle[0] | 0x20));
    const __m128i final = _mm_set1_epi8(static_cast<char>(ANeedle[n - 1] | 0x20));
    size_t i = AFrom;
    // The bound makes all sixteen places valid starts and keeps the second load, n - 1 bytes
    // further on, within the text. With 40 bytes and a needle of 5, lastStart is 35: blocks run at
    // 0 and 16, and the tail search tests 32 to 35.
    for (; i + 15 <= lastStart; i += 16) {
        const __m128i heads = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i)), fold);
        const __m128i tails = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i + n - 1)), fold);
        // Bit k is set when the first character fits at i + k and the last one at i + k + n - 1.
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
        if (const size_t at = FirstMatchAmong(AHaystack, ANeedle, i, mask); at != std::string_view::npos)
            return at;
    }
    return FindIgnoreCaseInTail(AHaystack, ANeedle, i);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The attribute allows AVX2 instructions in this function alone, so it may be called only after
// the processor check in FindIgnoreCaseInBlocks. The steps are those of the 16-byte version with
// 32 places per block.
__attribute__((target("avx2"))) size_t FindIgnoreCaseInBlocks32(
    std::string_view AHaystack, std::string_view ANeedle, size_t AFrom)
{
    const char* const begin = AHaystack.data();
    const size_t n = ANeedle.size();
    const size_t lastStart = AHaystack.size() - n;
    const __m256i fold = _mm256_set1_epi8(0x20);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(ANeedle[0] | 0x20));
    const __m256i final = _mm256_set1_epi8(static_cast<char>(ANeedle[n - 1] | 0x20));
    size_t i = AFrom;
    for (; i + 31 <= lastStart; i += 32) {
        const __m256i heads
            = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + i)), fold);
        const __m256i tails
            = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + i + n - 1)), fold);
        const unsigned mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, final))));
        if (const size_t at = FirstMatchAmong(AHaystack, ANeedle, i, mask); at != std::string_view::npos)
            return at;
    }
    return FindIgnoreCaseInTail(AHaystack, ANeedle, i);
}
#endif

size_t FindIgnoreCaseInBlocks(std::string_view AHaystack, std::string_view ANeedle, size_t AFrom)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is asked once, on the first search that gets here.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return FindIgnoreCaseInBlocks32(AHaystack, ANeedle, AFrom);
#endif
    return FindIgnoreCaseInBlocks16(AHaystack, ANeedle, AFrom);
}
#endif

}

size_t AsciiFindIgnoreCase(std::string_view haystack, std::string_view needle, size_t from)
{
    // An empty needle is found at from itself, including the very end of the text.
    if (needle.empty())
        return from <= haystack.size() ? from : std::string_view::npos;
    // This test has to precede the next one, whose subtraction would otherwise wrap.
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    if (from > haystack.size() - needle.size())
        return std::string_view::npos;
#if defined(__SSE2__)
    // In markup the needle's first character (a "<", a common letter) recurs every few
    // bytes: a memchr call per candidate (one search per case) cost more than reading the
    // text once in blocks, and with AVX2 the blocks keep memchr's speed on texts with few
    // candidates, such as large data URLs.
    if (needle.size() >= 2)
        return FindIgnoreCaseInBlocks(haystack, needle, from);
#endif
    // Candidates are the places of the needle's first character in either case, found with
    // memchr (one search per case, each resumed past the candidate it gave); only those are
    // compared.
    const char* const begin = haystack.data();
    // The last place where the whole needle still fits. No candidate lies beyond it, so comparing
    // the rest stays inside the text.
    const char* const last = begin + (haystack.size() - needle.size());
    const char lower = AsciiToLower(needle[0]);
    const char upper = AsciiToUpper(needle[0]);
    auto next = [&](const char* at, char c) -> const char* {
        if (at > last)
            return nullptr;
        // The + 1 includes last itself, which is still a possible start.
        return static_cast<const char*>(std::memchr(at, c, static_cast<size_t>(last - at) + 1));
    };
    const char* atLower = next(begin + from, lower);
    // A character without case needs one search; a second would deliver each candidate twice.
    const char* atUpper = lower == upper ? nullptr : next(begin + from, upper);
    const std::string_view rest = needle.substr(1);
    // Most candidates differ at the needle's second character: it is compared in line
    // before the rest is.
    const char second = rest.empty() ? '\0' : AsciiToLower(rest[0]);
    while (atLower || atUpper) {
        // The nearer candidate goes first, so the first match returned is the leftmost. The other
        // pointer stays valid and is not searched for again.
        const bool takeLower = atLower && (!atUpper || atLower < atUpper);
        const char* candidate = takeLower ? atLower : atUpper;
        // For a needle of one byte the first test also prevents reading candidate[1], which may
        // lie past the end.
        if ((rest.empty() || AsciiToLower(candidate[1]) == second)
            && AsciiEqualsIgnoreCase(std::string_view(candidate + 1, rest.size()), rest))
            return static_cast<size_t>(candidate - begin);
        if (takeLower)
            atLower = next(candidate + 1, lower);
        else
            atUpper = next(candidate + 1, upper);
    }
    return std::string_view::npos;
}

// Bytes compare unsigned after folding to lower case, so non-ASCII text sorts after ASCII, and "_"
// (0x5F) before any letter. When one text is a prefix of the other, the shorter comes first: "ab"
// against "ABC" gives -1.
int AsciiCompareIgnoreCase(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(AsciiToLower(a[i]));
        unsigned char y = static_cast<unsigned char>(AsciiToLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The result is a view into the caller's text and lives no longer than it does; TrimCopy gives an
// independent string. Text made up wholly of trimmable characters gives an empty view.
std::string_view TrimLeft(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && IsTrimmable(text[start]))
        ++start;
    return text.substr(start);
}

std::string_view TrimRight(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && IsTrimmable(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string_view Trim(std::string_view text)
{
    return TrimRight(TrimLeft(text));
}

std::string TrimCopy(std::string_view text)
{
    return std::string(Trim(text));
}

// Accepts surrounding trimmable characters, and either a sign with decimal digits or an unsigned
// 0x form. AValue is written only on success.
bool TryParseInt32(std::string_view AText, int32_t& AValue)
{
    std::string_view text = Trim(AText);
    int base = 10;
    bool negative = false;
    // A bare "0x" is too short for this branch and is read as decimal, where the parse stops at
    // the "x" and fails. "-0x10" fails the same way after its sign.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    // Parsing into an unsigned type makes from_chars refuse a second sign, as in "+-5"; 64 bits
    // leave room to test the range afterwards.
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used, so "12a" fails although 12 was read.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    if (base == 16) {
        // A hexadecimal value is the 32-bit pattern ("0xFFFFFFFF" is -1).
        if (value > 0xFFFFFFFFull)
            return false;
        AValue = static_cast<int32_t>(static_cast<uint32_t>(value));
        return true;
    }
    // The negative range reaches one further: 2147483648 is accepted only with a minus sign.
    if (negative ? value > 2147483648ull : value > 2147483647ull)
        return false;
    // Negated in 64 bits, because 2147483648 does not fit an int32_t before the sign is applied.
    AValue = negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
    return true;
}

}
