#pragma once

// The bar pattern tables of the published barcode standards: Code 128 (ISO/IEC 15417),
// Code 39 (ISO/IEC 16388), EAN/UPC (ISO/IEC 15420) and Interleaved 2 of 5 (ISO/IEC 16390),
// and the block structure and alignment centres of QR code (ISO/IEC 18004).

#include <array>
#include <cstdint>

namespace velReport {

// Symbol values 0 to 105, eleven modules each ("1" dark), and the 13-module stop pattern.
extern const std::array<const char*, 106> VrCode128Patterns;
extern const char* const VrCode128Stop;

// The 43 characters in table order and their nine elements ("N" narrow, "W" wide; bar
// first, bars and spaces alternating), and the start/stop character as modules.
extern const char* const VrCode39Chars;
extern const std::array<const char*, 43> VrCode39Patterns;
extern const char* const VrCode39StartStop;

// EAN/UPC left-hand odd-parity patterns of the digits, and per first digit of an EAN-13
// the parity of digits 2 to 7 ("L" odd, "G" even).
extern const std::array<const char*, 10> VrEanLPatterns;
extern const std::array<const char*, 10> VrEan13Parity;

// Interleaved 2 of 5: five elements per digit.
extern const std::array<const char*, 10> VrItfPatterns;

// QR code block structure of one version and level: blocks, codewords per block and data
// codewords per block of group 1, then the same three of group 2.
struct TvrQrBlockInfo {
    int Blocks1;
    int Total1;
    int Data1;
    int Blocks2;
    int Total2;
    int Data2;
};
// AVersion 1 to 40, ALevel 0 to 3 (L, M, Q, H).
TvrQrBlockInfo VrQrBlocks(int AVersion, int ALevel);
// Up to seven alignment centre coordinates of a version, 0 after the last.
const std::array<uint8_t, 7>& VrQrAlignmentCentres(int AVersion);

} // namespace velReport
