#pragma once

// Eight bytes of text at a time: the scans over long mail texts skip plain ASCII words
// that hold none of the bytes they look for, and step byte by byte only where one does.

#include <cstdint>
#include <cstring>

namespace Velmora::Core {

inline constexpr uint64_t ByteWordOnes = 0x0101010101010101ull;
inline constexpr uint64_t ByteWordHighs = 0x8080808080808080ull;

// The eight bytes at AData (unaligned).
inline uint64_t LoadByteWord(const void* AData)
{
    uint64_t word;
    std::memcpy(&word, AData, sizeof word);
    return word;
}

// Whether every byte of AWord is ASCII.
inline bool IsAsciiByteWord(uint64_t AWord) { return (AWord & ByteWordHighs) == 0; }

// Whether one of the eight bytes of AWord is AByte. Exact: the borrow can mark a wrong
// position, never a word without the byte.
inline bool ByteWordHolds(uint64_t AWord, unsigned char AByte)
{
    const uint64_t x = AWord ^ (ByteWordOnes * AByte);
    return ((x - ByteWordOnes) & ~x & ByteWordHighs) != 0;
}

}
