/*
 * Builds sRGB, gray and CMYK ICC profiles in memory and holds the colour conversions their tables
 * are computed from. The tag writers return finished data blocks, which IccBuildProfile lays out
 * behind a header and a tag table; TIccBytes is the big-endian writer underneath. The CMYK profile
 * takes the longest path: CmykTable goes through SrgbToLab and LabToByte into the device-to-Lab
 * table, while the reverse table comes from LabToSrgb and a black extraction. IccMatrix and the
 * white point serve both the tags and the formulas, so the two describe the same colours.
 */
#include "velPdf/PdfA/Icc.h"

#include <algorithm>
#include <cmath>

#include "velPdf/Objects.h"

namespace velPdf {

const uint8_t CmykTable[6561 * 3] = {
#include "velPdf/PdfA/CmykTable.inc"
};

namespace {

// Linear sRGB to XYZ relative to the white point below: each row adds up to about that white's X,
// Y or Z, so R = G = B = 1 lands on L = 100 with a and b near 0. The columns are the primaries,
// written as the rXYZ, gXYZ and bXYZ tags.
const double IccMatrix[3][3] = {
    {0.4360747, 0.3850649, 0.1430804},
    {0.2225045, 0.7168786, 0.0606169},
    {0.0139322, 0.0971045, 0.7141733},
};
const double IccWhiteX = 0.9642, IccWhiteY = 1.0, IccWhiteZ = 0.8249;

struct TIccBytes {
    TBytes Data;
    void U8(uint32_t AValue) { Data.push_back(static_cast<uint8_t>(AValue)); }
    void U16(uint32_t AValue)
    {
        U8(AValue >> 8);
        U8(AValue);
    }
    void U32(uint32_t AValue)
    {
        U16(AValue >> 16);
        U16(AValue & 0xFFFF);
    }
    void Sig(const std::string& AText)
    {
        for (int i = 0; i < 4; ++i)
            U8(i < static_cast<int>(AText.size()) ? static_cast<uint8_t>(AText[i]) : ' ');
    }
    // Signed 16.16 fixed point: 0.9642 * 65536 rounds to 63190, or 0xF6D6. The step through
    // int32_t keeps negative values in two's complement.
    void S15(double AValue) { U32(static_cast<uint32_t>(static_cast<int32_t>(PdfRoundEven(AValue * 65536.0)))); }
    void Zero(size_t ACount) { Data.insert(Data.end(), ACount, 0); }
    void Pad4()
    {
        while (Data.size() % 4 != 0)
            U8(0);
    }
    // Overwrites bytes already written, so APos + 4 must not exceed the current size.
    void PutU32At(size_t APos, uint32_t AValue)
    {
        for (int i = 0; i < 4; ++i)
            Data[APos + i] = static_cast<uint8_t>(AValue >> (24 - 8 * i));
    }
    void Append(const TBytes& ABytes) { Data.insert(Data.end(), ABytes.begin(), ABytes.end()); }
};

uint8_t IccByte(double AValue)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(PdfRoundEven(AValue), 0, 255));
}

// Adjugate over determinant; computing it from IccMatrix keeps LabToSrgb in step with SrgbToLab if
// the matrix changes.
void IccInverseMatrix(double AOut[3][3])
{
    const auto& m = IccMatrix;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    AOut[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    AOut[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    AOut[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    AOut[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    AOut[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    AOut[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    AOut[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    AOut[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    AOut[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
}

}

double SrgbToLinear(double AValue)
{
    return AValue <= 0.04045 ? AValue / 12.92 : std::pow((AValue + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double AValue)
{
    const double v = std::clamp(AValue, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double LabF(double AT)
{
    // Both branches meet at 216/24389: the cube root is 6/29, and the line gives (8 + 16) / 116,
    // the same 0.2069.
    return AT > 216.0 / 24389.0 ? std::cbrt(AT) : (AT * 24389.0 / 27.0 + 16.0) / 116.0;
}

double LabFInverse(double AU)
{
    const double cube = AU * AU * AU;
    return cube > 216.0 / 24389.0 ? cube : (116.0 * AU - 16.0) / (24389.0 / 27.0);
}

void SrgbToLab(double AR, double AG, double AB, double& AL, double& AA, double& ABb)
{
    const double lin[3] = {SrgbToLinear(AR), SrgbToLinear(AG), SrgbToLinear(AB)};
    double xyz[3];
    for (int r = 0; r < 3; ++r)
        xyz[r] = IccMatrix[r][0] * lin[0] + IccMatrix[r][1] * lin[1] + IccMatrix[r][2] * lin[2];
    const double fx = LabF(xyz[0] / IccWhiteX), fy = LabF(xyz[1] / IccWhiteY), fz = LabF(xyz[2] / IccWhiteZ);
    AL = 116.0 * fy - 16.0;
    AA = 500.0 * (fx - fy);
    ABb = 200.0 * (fy - fz);
}

void LabToSrgb(double AL, double AA, double ABb, double& AR, double& AG, double& AB)
{
    const double fy = (AL + 16.0) / 116.0, fx = fy + AA / 500.0, fz = fy - ABb / 200.0;
    const double xyz[3] = {IccWhiteX * LabFInverse(fx), IccWhiteY * LabFInverse(fy), IccWhiteZ * LabFInverse(fz)};
    double inv[3][3];
    IccInverseMatrix(inv);
    double rgb[3];
    for (int r = 0; r < 3; ++r)
        rgb[r] = LinearToSrgb(inv[r][0] * xyz[0] + inv[r][1] * xyz[1] + inv[r][2] * xyz[2]);
    AR = rgb[0];
    AG = rgb[1];
    AB = rgb[2];
}

// Lab in eight bits: L 0..100 is stretched to 0..255, while a and b are shifted by 128, so a
// neutral colour stores 128 in both. PdfACmykProfile reverses this coding when it walks the Lab
// grid.
uint8_t LabToByte(double AL, double AA, double ABb, int AChannel)
{
    switch (AChannel) {
    case 0:
        return IccByte(std::clamp(AL, 0.0, 100.0) * 255.0 / 100.0);
    case 1:
        return IccByte(std::clamp(AA + 128.0, 0.0, 255.0));
    default:
        return IccByte(std::clamp(ABb + 128.0, 0.0, 255.0));
    }
}

// The count includes the closing zero byte. The Unicode and ScriptCode parts that follow are
// empty, but a version 2 profile still needs their counts and the fixed 67-byte field.
TBytes IccTextDescription(const std::string& AText)
{
    TIccBytes w;
    w.Sig("desc");
    w.Zero(4);
    w.U32(static_cast<uint32_t>(AText.size() + 1));
    w.Append(TBytes(AText.begin(), AText.end()));
    w.U8(0);
    w.U32(0);
    w.U32(0);
    w.U16(0);
    w.U8(0);
    w.Zero(67);
    return w.Data;
}

TBytes IccText(const std::string& AText)
{
    TIccBytes w;
    w.Sig("text");
    w.Zero(4);
    w.Append(TBytes(AText.begin(), AText.end()));
    w.U8(0);
    return w.Data;
}

TBytes IccXyz(double AX, double AY, double AZ)
{
    TIccBytes w;
    w.Sig("XYZ ");
    w.Zero(4);
    w.S15(AX);
    w.S15(AY);
    w.S15(AZ);
    return w.Data;
}

// ACount must be at least 2, because the samples are spaced by 1 / (ACount - 1) so that the first
// is 0 and the last 65535.
TBytes IccCurve(int ACount)
{
    TIccBytes w;
    w.Sig("curv");
    w.Zero(4);
    w.U32(static_cast<uint32_t>(ACount));
    for (int i = 0; i < ACount; ++i)
        w.U16(static_cast<uint32_t>(PdfRoundEven(SrgbToLinear(static_cast<double>(i) / (ACount - 1)) * 65535.0)));
    return w.Data;
}

TBytes IccLut8(int AInputs, int AOutputs, int AGridPoints, const TBytes& ATable)
{
    TIccBytes w;
    w.Sig("mft1");
    w.Zero(4);
    w.U8(static_cast<uint32_t>(AInputs));
    w.U8(static_cast<uint32_t>(AOutputs));
    w.U8(static_cast<uint32_t>(AGridPoints));
    w.U8(0);
    // Indexes 0, 4 and 8 are the diagonal, which makes this the identity matrix.
    for (int i = 0; i < 9; ++i)
        w.S15(i % 4 == 0 ? 1.0 : 0.0);
    // Input and output tables are identities, 256 bytes per channel, so ATable alone carries the
    // conversion; it must hold AGridPoints to the power of AInputs entries of AOutputs bytes,
    // first input slowest.
    for (int c = 0; c < AInputs; ++c)
        for (int i = 0; i < 256; ++i)
            w.U8(static_cast<uint32_t>(i));
    w.Append(ATable);
    for (int c = 0; c < AOutputs; ++c)
        for (int i = 0; i < 256; ++i)
            w.U8(static_cast<uint32_t>(i));
    return w.Data;
}

TBytes IccBuildProfile(const std::string& AClass, const std::string& AColorSpace, const std::string& AConnection,
                       const std::vector<std::string>& ATags, const std::vector<TBytes>& AData)
{
    TIccBytes w;
    w.U32(0);
    w.U32(0);
    w.U32(0x02100000);
    w.Sig(AClass);
    w.Sig(AColorSpace);
    w.Sig(AConnection);
    for (uint32_t v : {2026u, 1u, 1u, 0u, 0u, 0u})
        w.U16(v);
    w.Sig("acsp");
    w.Zero(28);
    w.S15(IccWhiteX);
    w.S15(IccWhiteY);
    w.S15(IccWhiteZ);
    w.U32(0);
    w.Zero(44);
    const size_t count = ATags.size();
    w.U32(static_cast<uint32_t>(count));
    const size_t table = w.Data.size();
    // The table is reserved before any data goes in, so offsets are final when written: with nine
    // tags it starts at 132 and the first block at 132 + 108 = 240.
    w.Zero(12 * count);
    std::vector<size_t> offsets(count);
    for (size_t i = 0; i < count; ++i) {
        // Finds the first earlier tag with equal bytes; the three sRGB curves thus take the space
        // of one.
        size_t shared = i;
        for (size_t j = 0; j < i; ++j)
            if (AData[j] == AData[i]) {
                shared = j;
                break;
            }
        if (shared != i) {
            offsets[i] = offsets[shared];
        } else {
            offsets[i] = w.Data.size();
            w.Append(AData[i]);
            w.Pad4();
        }
        const size_t entry = table + 12 * i;
        for (int k = 0; k < 4; ++k)
            w.Data[entry + k] = k < static_cast<int>(ATags[i].size()) ? static_cast<uint8_t>(ATags[i][k]) : ' ';
        w.PutU32At(entry + 4, static_cast<uint32_t>(offsets[i]));
        // The size is the block's own length, without the padding that Pad4 added.
        w.PutU32At(entry + 8, static_cast<uint32_t>(AData[i].size()));
    }
    w.PutU32At(0, static_cast<uint32_t>(w.Data.size()));
    return w.Data;
}

TBytes PdfASrgbProfile()
{
    const TBytes curve = IccCurve(1024);
    return IccBuildProfile("mntr", "RGB ", "XYZ ", {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"},
                           {IccTextDescription("sRGB IEC61966-2.1"), IccText("No copyright, use freely"),
                            IccXyz(IccWhiteX, IccWhiteY, IccWhiteZ), IccXyz(IccMatrix[0][0], IccMatrix[1][0], IccMatrix[2][0]),
                            IccXyz(IccMatrix[0][1], IccMatrix[1][1], IccMatrix[2][1]),
                            IccXyz(IccMatrix[0][2], IccMatrix[1][2], IccMatrix[2][2]), curve, curve, curve});
}

TBytes PdfAGrayProfile()
{
    return IccBuildProfile("mntr", "GRAY", "XYZ ", {"desc", "cprt", "wtpt", "kTRC"},
                           {IccTextDescription("velPdf Gray (sRGB gamma)"), IccText("No copyright, use freely"),
                            IccXyz(IccWhiteX, IccWhiteY, IccWhiteZ), IccCurve(256)});
}

TBytes PdfACmykProfile()
{
    TBytes a2b(6561 * 3);
    for (int i = 0; i < 6561; ++i) {
        double l, a, b;
        SrgbToLab(CmykTable[3 * i] / 255.0, CmykTable[3 * i + 1] / 255.0, CmykTable[3 * i + 2] / 255.0, l, a, b);
        for (int c = 0; c < 3; ++c)
            a2b[3 * i + c] = LabToByte(l, a, b, c);
    }
    TBytes b2a;
    b2a.reserve(4913 * 4);
    // 17 steps per Lab axis give 4913 entries, with L slowest and b fastest, the order a lut8 grid
    // is read in.
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j)
            for (int k = 0; k <= 16; ++k) {
                double r, g, bl;
                LabToSrgb(i / 16.0 * 100.0, j / 16.0 * 255.0 - 128.0, k / 16.0 * 255.0 - 128.0, r, g, bl);
                // All the gray a colour holds moves into black: r, g, bl of 0.5, 0.25, 0 give kk =
                // 0.5, then c = 0, m = 0.5 and y = 1. Pure black has kk = 1 and would divide by
                // zero, so its c, m and y stay 0.
                const double kk = 1.0 - std::max({r, g, bl});
                double c = 0, m = 0, y = 0;
                if (kk < 1.0) {
                    c = (1.0 - r - kk) / (1.0 - kk);
                    m = (1.0 - g - kk) / (1.0 - kk);
                    y = (1.0 - bl - kk) / (1.0 - kk);
                }
                for (double v : {c, m, y, kk})
                    b2a.push_back(IccByte(std::clamp(v, 0.0, 1.0) * 255.0));
            }
    return IccBuildProfile("prtr", "CMYK", "Lab ", {"desc", "cprt", "wtpt", "A2B0", "B2A0"},
                           {IccTextDescription("velPdf CMYK (generic)"), IccText("No copyright, use freely"),
                            IccXyz(IccWhiteX, IccWhiteY, IccWhiteZ), IccLut8(4, 3, 9, a2b), IccLut8(3, 4, 17, b2a)});
}

}
