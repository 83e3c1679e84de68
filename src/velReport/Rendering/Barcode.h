#pragma once

// Barcode encoders: the module sequences of the linear symbologies (Code 128, GS1-128,
// Code 39, EAN-13, EAN-8, UPC-A, Interleaved 2 of 5, ITF-14) with their human-readable
// texts, and the module matrix of a QR code. Content a symbology cannot carry is refused
// with EvrBarcodeError and a German message that the drawing shows in place of the symbol.

#include "velReport/Objects/Registry.h"
#include "velReport/Objects/Types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velReport {

class EvrBarcodeError : public EvrError {
public:
    using EvrError::EvrError;
};

// One linear symbol: "1" dark and "0" light modules from the first bar to the last (no
// quiet zone); Guards is empty or as long as Modules with "1" on guard-pattern modules.
struct TvrBarcode1D {
    std::string Modules;
    std::string Guards;
    std::string Human;
    std::string HumanLeft;
    std::string HumanRight;
};

// Any type but btQr.
TvrBarcode1D VrEncodeBarcode1D(TvrBarcodeType ABarcodeType, const std::string& AText);

// Code 128 symbol values, start code first; the character with code 1 stands for FNC1.
std::vector<int> VrEncodeCode128(const std::string& AText, bool AGs1);
// The modules of the values with the check symbol and the stop pattern.
std::string VrCode128Modules(const std::vector<int>& AValues);
// The Code 128 data of a GS1 text ("(01)…(10)…") and its human-readable form.
std::pair<std::string, std::string> VrParseGs1Text(const std::string& AText);
// The fixed data length of an application identifier, -1 for a variable one.
int VrGs1AiLength(const std::string& AAi);
// ALength digits whose last one is a valid check digit (appended when ALength - 1 are given).
std::string VrCompleteCheckDigit(const std::string& AText, int ALength, const std::string& AName);
int VrMod10CheckDigit(const std::string& ADigits);
TvrBarcode1D VrEncodeEan13(const std::string& ADigits13);
TvrBarcode1D VrEncodeEan8(const std::string& ADigits8);
// The modules of an even number of digits.
std::string VrEncodeItf(const std::string& ADigits);
bool VrIsAllDigits(const std::string& AText);
// Consecutive digits from the 1-based position (0 for none).
int VrDigitRunLength(const std::string& AText, int APosition);
// "0" as long as AModules with "1" inside the 1-based inclusive ranges.
std::string VrGuardMask(const std::string& AModules, const std::vector<std::pair<int, int>>& ARanges);

// ---- QR code ---------------------------------------------------------------------------

// [row][column], true for dark; side 4 x version + 17, no quiet zone.
using TvrQrMatrix = std::vector<std::vector<bool>>;

// The bit buffer of the data stream; bits fill each byte from its most significant bit.
struct TBits {
    std::vector<uint8_t> Data;
    int Count = 0;
    void Append(uint32_t AValue, int ABitCount);
};

TvrQrMatrix VrEncodeQr(const std::string& AText, TvrQrLevel ALevel);
// What the encoder chose for a text, for callers that check its decisions: the version,
// the mode (1 numeric, 2 alphanumeric, 4 byte), the mask, the penalty of every mask and the
// number of data bits before the terminator.
struct TvrQrChoice {
    int Version = 0;
    int Mode = 0;
    int Mask = 0;
    int Penalties[8] = {};
    int DataBits = 0;
    int CapacityBits = 0;
    TvrQrMatrix Matrix;
};
TvrQrChoice VrEncodeQrChoice(const std::string& AText, TvrQrLevel ALevel);
int VrQrDataCodewords(int AVersion, TvrQrLevel ALevel);
// Fills the process-wide GF(256) tables once; later calls do nothing.
void VrInitGaloisTables();
uint8_t VrGfMultiply(uint8_t A, uint8_t B);
std::vector<uint8_t> VrReedSolomon(const std::vector<uint8_t>& ABlock, int AEccCount);
uint32_t VrBchEncode(uint32_t AValue, uint32_t AGenerator, int ADataBits, int ATotalBits);
bool VrQrMaskBit(int AMask, int ARow, int AColumn);
// The penalty of a finished (masked, formatted) matrix.
int VrQrPenalty(const TvrQrMatrix& AMatrix);

} // namespace velReport
