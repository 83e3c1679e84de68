/*
 * Checks, normalizes and creates entity ids, which are GUID texts of 36 characters in lower case
 * without braces. New ids come from random bytes. Stable ids come from the MD5 digest of a scope
 * and a name joined by ":", with some bits of the digest set to fixed values, so the same pair
 * gives the same id on each call. Both kinds are formatted by TGuid, which keeps them in the form
 * that NormalizeEntityId returns.
 */
#include "Core/Ids.h"

#include "Core/Exceptions.h"
#include "Core/Guid.h"

#include <array>
#include <cstring>

namespace Velmora::Core {

namespace {

constexpr bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Removes any run of braces at either end, paired or not. The result is a view into the caller's
// text and is empty when the text holds nothing but braces.
std::string_view StripBraces(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && (text[start] == '{' || text[start] == '}'))
        ++start;
    while (end > start && (text[end - 1] == '{' || text[end - 1] == '}'))
        --end;
    return text.substr(start, end - start);
}

// Accepts hex digits of either case in groups of 8-4-4-4-12. The version and variant digits are
// not checked.
bool IsCanonicalShape(std::string_view s)
{
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPosition ? s[i] != '-' : !IsHexDigit(s[i]))
            return false;
    }
    return true;
}

}

TEntityId EmptyEntityId()
{
    return {};
}

bool IsEmptyEntityId(std::string_view id)
{
    // Only a text of length zero counts as empty; "{}" is neither empty nor an entity id.
    return id.empty();
}

bool IsEntityId(std::string_view text)
{
    return IsCanonicalShape(StripBraces(text));
}

TEntityId NormalizeEntityId(std::string_view text)
{
    std::string_view core = StripBraces(text);
    // The shape is tested without the braces, but the message quotes the text as the caller gave
    // it.
    if (!IsCanonicalShape(core))
        throw EConvertError(FormatMessage("Invalid GUID: %s", { text }));
    // Parsing the 16 bytes and formatting them again yields the same digits in lower case.
    std::string result(core);
    for (char& c : result) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c + 32);
    }
    return result;
}

TEntityId NewEntityId()
{
    TGuid guid;
    if (!TryCreateRandomGuid(guid))
        throw EInvalidOperation("A GUID could not be generated.");
    return guid.ToCanonicalString();
}

namespace {

// MD5 (RFC 1321) of a text. The ids of occurrences are derived one per record of a
// window query, and a digest through OpenSSL's provider layer costs several times the
// one 64-byte block that a short name takes; the digests are the same.
class TMd5 {
public:
    // Usable once per object: FState is not reset, so a second call would continue from the first
    // text's state.
    std::array<uint8_t, 16> Digest(std::string_view AText)
    {
        size_t pos = 0;
        for (; AText.size() - pos >= 64; pos += 64)
            Block(reinterpret_cast<const uint8_t*>(AText.data()) + pos);
        // The tail, the 0x80 marker, zeros and the bit length fill one or two blocks.
        std::array<uint8_t, 128> tail {};
        const size_t rest = AText.size() - pos;
        std::memcpy(tail.data(), AText.data() + pos, rest);
        tail[rest] = 0x80;
        // The marker and the 8 length bytes must fit behind the rest: 55 bytes make exactly 64,
        // while 56 need a second block.
        const size_t tailSize = rest + 1 + 8 <= 64 ? 64 : 128;
        const uint64_t bits = static_cast<uint64_t>(AText.size()) * 8;
        // The length is counted in bits and stored with its lowest byte first, as are the state
        // words of the digest below.
        for (size_t i = 0; i < 8; ++i)
            tail[tailSize - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
        for (size_t offset = 0; offset < tailSize; offset += 64)
            Block(tail.data() + offset);
        std::array<uint8_t, 16> digest {};
        for (size_t i = 0; i < 4; ++i)
            for (size_t b = 0; b < 4; ++b)
                digest[4 * i + b] = static_cast<uint8_t>(FState[i] >> (8 * b));
        return digest;
    }

private:
    // AShift must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the
    // table below holds 4 to 23.
    static uint32_t Rotate(uint32_t AValue, int AShift) { return (AValue << AShift) | (AValue >> (32 - AShift)); }

    // Mixes one block of 64 bytes into FState. Blocks must come in text order, because each starts
    // from the state the one before left.
    void Block(const uint8_t* ABlock)
    {
        static constexpr std::array<uint32_t, 64> K = { 0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf,
            0x4787c62a, 0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122,
            0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
            0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905,
            0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44,
            0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039,
            0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3,
            0x8f0ccc92, 0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82,
            0xbd3af235, 0x2ad7d2bb, 0xeb86d391 };
        static constexpr std::array<int, 16> Shifts = { 7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21 };
        std::array<uint32_t, 16> m {};
        // Words are put together byte by byte, so the result does not depend on the machine's byte
        // order: 01 02 03 04 reads as 0x04030201.
        for (size_t i = 0; i < 16; ++i)
            m[i] = uint32_t { ABlock[4 * i] } | uint32_t { ABlock[4 * i + 1] } << 8
                | uint32_t { ABlock[4 * i + 2] } << 16 | uint32_t { ABlock[4 * i + 3] } << 24;
        uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
        // The four rounds, each unrolled so that its shifts and word order are constants.
        const auto step = [&](uint32_t AF, size_t AStep, size_t AWord, int AShift) {
            // AF was evaluated at the call, from b, c and d as they stood before this step. next
            // must be computed before the moves below overwrite a and b.
            const uint32_t next = b + Rotate(a + AF + K[AStep] + m[AWord], AShift);
            a = d;
            d = c;
            c = b;
            b = next;
        };
#pragma GCC unroll 16
        for (size_t i = 0; i < 16; ++i)
            step((b & c) | (~b & d), i, i, Shifts[i % 4]);
#pragma GCC unroll 16
        // Each round reads all 16 words once, in its own order: this one starts with words 1, 6
        // and 11, the third with 5, 8 and 11, the last with 0, 7 and 14.
        for (size_t i = 16; i < 32; ++i)
            step((d & b) | (~d & c), i, (5 * i + 1) % 16, Shifts[4 + i % 4]);
#pragma GCC unroll 16
        for (size_t i = 32; i < 48; ++i)
            step(b ^ c ^ d, i, (3 * i + 5) % 16, Shifts[8 + i % 4]);
#pragma GCC unroll 16
        for (size_t i = 48; i < 64; ++i)
            step(c ^ (b | ~d), i, (7 * i) % 16, Shifts[12 + i % 4]);
        // The state from before the block is added, not replaced, which chains the blocks
        // together.
        FState[0] += a;
        FState[1] += b;
        FState[2] += c;
        FState[3] += d;
    }

    std::array<uint32_t, 4> FState = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
};

}

TEntityId StableEntityId(std::string_view scope, std::string_view name)
{
    TEntityId id;
    AssignStableEntityId(id, scope, name);
    return id;
}

// ATarget is written last, when the digest is complete, so scope and name may be views into its
// old text.
void AssignStableEntityId(TEntityId& ATarget, std::string_view scope, std::string_view name)
{
    // Ids are derived from short texts: those are joined on the stack.
    std::array<char, 128> buffer;
    std::string joined;
    std::string_view text;
    // Up to 128 bytes, the separator included, fit on the stack. Both branches build the same
    // bytes, so the length does not change how an id is derived.
    if (scope.size() + 1 + name.size() <= buffer.size()) {
        std::memcpy(buffer.data(), scope.data(), scope.size());
        buffer[scope.size()] = ':';
        std::memcpy(buffer.data() + scope.size() + 1, name.data(), name.size());
        text = std::string_view(buffer.data(), scope.size() + 1 + name.size());
    } else {
        joined.reserve(scope.size() + 1 + name.size());
        joined.append(scope).append(":").append(name);
        text = joined;
    }
    // The separator, the byte order and the masks below all shape the id; changing one gives other
    // ids for the same names.
    std::array<uint8_t, 16> digest = TMd5().Digest(text);
    digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x50);
    // Sets the top two bits to 10, so the fourth group of the id starts with 8, 9, a or b: 0xFF
    // becomes 0xBF.
    digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);
    TGuid::FromBytesLittleEndian(digest).AssignCanonicalString(ATarget);
}

}
