// Bob Jenkins' lookup3 hash, the little-endian variant hashlittle (public domain, 2006),
// read byte by byte so that it does not depend on alignment; on any machine it gives the
// values the original gives on a little-endian one.

#include "velReport/Designer/Surface.h"

namespace velReport {

namespace {

constexpr uint32_t Lookup3Rot(uint32_t AValue, int AShift) { return (AValue << AShift) | (AValue >> (32 - AShift)); }

void Lookup3Mix(uint32_t& A, uint32_t& B, uint32_t& C)
{
    A -= C; A ^= Lookup3Rot(C, 4); C += B;
    B -= A; B ^= Lookup3Rot(A, 6); A += C;
    C -= B; C ^= Lookup3Rot(B, 8); B += A;
    A -= C; A ^= Lookup3Rot(C, 16); C += B;
    B -= A; B ^= Lookup3Rot(A, 19); A += C;
    C -= B; C ^= Lookup3Rot(B, 4); B += A;
}

void Lookup3Final(uint32_t& A, uint32_t& B, uint32_t& C)
{
    C ^= B; C -= Lookup3Rot(B, 14);
    A ^= C; A -= Lookup3Rot(C, 11);
    B ^= A; B -= Lookup3Rot(A, 25);
    C ^= B; C -= Lookup3Rot(B, 16);
    A ^= C; A -= Lookup3Rot(C, 4);
    B ^= A; B -= Lookup3Rot(A, 14);
    C ^= B; C -= Lookup3Rot(B, 24);
}

// Up to four bytes from P as a little-endian word.
uint32_t Lookup3Word(const unsigned char* P, size_t ACount)
{
    uint32_t word = 0;
    for (size_t i = 0; i < ACount && i < 4; ++i)
        word |= static_cast<uint32_t>(P[i]) << (8 * i);
    return word;
}

} // namespace

uint32_t VrHashLittle(const void* AKey, size_t ALength, uint32_t AInitval)
{
    const auto* k = static_cast<const unsigned char*>(AKey);
    uint32_t a = 0xdeadbeefu + static_cast<uint32_t>(ALength) + AInitval;
    uint32_t b = a;
    uint32_t c = a;
    size_t length = ALength;
    while (length > 12) {
        a += Lookup3Word(k, 4);
        b += Lookup3Word(k + 4, 4);
        c += Lookup3Word(k + 8, 4);
        Lookup3Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    if (length == 0)
        return c;
    a += Lookup3Word(k, length);
    if (length > 4)
        b += Lookup3Word(k + 4, length - 4);
    if (length > 8)
        c += Lookup3Word(k + 8, length - 8);
    Lookup3Final(a, b, c);
    return c;
}

} // namespace velReport
