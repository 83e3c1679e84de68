#include "HtmlViewer/Text/FastText.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "Core/Utf8.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace HtmlViewer {

namespace {

constexpr unsigned char Fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

bool SameFolded(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i] && Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

#if defined(__SSE2__)
// The first of the candidates AMask marks (bit k: the place AFrom + k) where ANeedle
// stands in AText, ignoring ASCII case; npos for none.
size_t FirstKeyedMatch(std::string_view AText, std::string_view ANeedle, size_t AFrom, uint64_t AMask)
{
    for (; AMask != 0; AMask &= AMask - 1) {
        const size_t at = AFrom + static_cast<size_t>(std::countr_zero(AMask));
        if (Velmora::Core::AsciiEqualsIgnoreCase(AText.substr(at, ANeedle.size()), ANeedle))
            return at;
    }
    return std::string_view::npos;
}

// Each place is tested for the needle's first byte and its key byte, both with bit 0x20
// set: that folds the case of ASCII letters, so no place that matches is passed over;
// the other bytes it makes alike are ruled out by the comparison of the candidate. The
// places after the last whole block are left to the Core search.
size_t FindKeyedInBlocks16(std::string_view AText, std::string_view ANeedle, size_t AKeyAt, size_t AFrom)
{
    const char* const begin = AText.data();
    const size_t lastStart = AText.size() - ANeedle.size();
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(static_cast<char>(ANeedle[0] | 0x20));
    const __m128i key = _mm_set1_epi8(static_cast<char>(ANeedle[AKeyAt] | 0x20));
    size_t i = AFrom;
    for (; i + 15 <= lastStart; i += 16) {
        const __m128i heads = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i)), fold);
        const __m128i keys = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i + AKeyAt)), fold);
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(keys, key))));
        if (const size_t at = FirstKeyedMatch(AText, ANeedle, i, mask); at != std::string_view::npos)
            return at;
    }
    return Velmora::Core::AsciiFindIgnoreCase(AText, ANeedle, i);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixty-four places a turn, in two blocks whose marks are tested together: most turns
// find no candidate.
__attribute__((target("avx2"))) size_t FindKeyedInBlocks32(
    std::string_view AText, std::string_view ANeedle, size_t AKeyAt, size_t AFrom)
{
    const char* const begin = AText.data();
    const size_t lastStart = AText.size() - ANeedle.size();
    const __m256i fold = _mm256_set1_epi8(0x20);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(ANeedle[0] | 0x20));
    const __m256i key = _mm256_set1_epi8(static_cast<char>(ANeedle[AKeyAt] | 0x20));
    size_t i = AFrom;
    for (; i + 63 <= lastStart; i += 64) {
        const char* const at = begin + i;
        const __m256i heads0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), fold);
        const __m256i keys0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + AKeyAt)), fold);
        const __m256i heads1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), fold);
        const __m256i keys1
            = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 + AKeyAt)), fold);
        const __m256i marks0 = _mm256_and_si256(_mm256_cmpeq_epi8(heads0, first), _mm256_cmpeq_epi8(keys0, key));
        const __m256i marks1 = _mm256_and_si256(_mm256_cmpeq_epi8(heads1, first), _mm256_cmpeq_epi8(keys1, key));
        const __m256i marks = _mm256_or_si256(marks0, marks1);
        if (_mm256_testz_si256(marks, marks))
            continue;
        const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(marks0))
            | (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(marks1))) << 32);
        if (const size_t found = FirstKeyedMatch(AText, ANeedle, i, mask); found != std::string_view::npos)
            return found;
    }
    return FindKeyedInBlocks16(AText, ANeedle, AKeyAt, i);
}
#endif
#endif

template <typename Range>
int IndexIn(std::string_view text, const Range& values)
{
    int index = 0;
    for (const auto& value : values) {
        if (FastSameText(text, value))
            return index;
        ++index;
    }
    return -1;
}

}

bool FastSameTextOfEqualSize(std::string_view A, std::string_view B)
{
    return SameFolded(A.data(), B.data(), A.size());
}

int FastIndexText(std::string_view AText, std::initializer_list<std::string_view> AValues)
{
    return IndexIn(AText, AValues);
}

int FastIndexText(std::string_view AText, std::span<const std::string_view> AValues)
{
    return IndexIn(AText, AValues);
}

int FastIndexText(std::string_view AText, std::span<const std::string> AValues)
{
    return IndexIn(AText, AValues);
}

bool FastStartsText(std::string_view ASubText, std::string_view AText)
{
    if (ASubText.empty())
        return true;
    return AText.size() >= ASubText.size() && SameFolded(AText.data(), ASubText.data(), ASubText.size());
}

bool FastEndsText(std::string_view ASubText, std::string_view AText)
{
    if (ASubText.empty())
        return true;
    return AText.size() >= ASubText.size()
        && SameFolded(AText.data() + AText.size() - ASubText.size(), ASubText.data(), ASubText.size());
}

size_t FastPosText(std::string_view ASubText, std::string_view AText, size_t AOffset)
{
    if (AOffset < 1)
        AOffset = 1;
    if (ASubText.empty() || AText.size() < ASubText.size() + AOffset - 1)
        return 0;
    // The same ASCII folding as the Core search, which finds the candidates (the first
    // character in either case) with memchr instead of folding every byte.
    const size_t found = Velmora::Core::AsciiFindIgnoreCase(AText, ASubText, AOffset - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

size_t FastFindTextKeyed(std::string_view AText, std::string_view ANeedle, size_t AKeyAt, size_t AFrom)
{
    if (AKeyAt == 0 || AKeyAt >= ANeedle.size() || ANeedle.size() > AText.size()
        || AFrom > AText.size() - ANeedle.size())
        return Velmora::Core::AsciiFindIgnoreCase(AText, ANeedle, AFrom);
#if defined(__SSE2__)
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return FindKeyedInBlocks32(AText, ANeedle, AKeyAt, AFrom);
#endif
    return FindKeyedInBlocks16(AText, ANeedle, AKeyAt, AFrom);
#else
    return Velmora::Core::AsciiFindIgnoreCase(AText, ANeedle, AFrom);
#endif
}


}
