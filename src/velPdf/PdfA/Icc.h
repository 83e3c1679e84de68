#pragma once

// The three ICC version 2.1 profiles the PDF/A converter embeds (sRGB, gray with the sRGB
// curve, a generic four-colour print), built in memory byte for byte, and the colour
// formulas behind them.

#include <cstdint>
#include <string>
#include <vector>

namespace velPdf {

using TBytes = std::vector<uint8_t>;

TBytes PdfASrgbProfile();
TBytes PdfAGrayProfile();
TBytes PdfACmykProfile();

// Tag data blocks and the profile around them.
TBytes IccTextDescription(const std::string& AText);
TBytes IccText(const std::string& AText);
TBytes IccXyz(double AX, double AY, double AZ);
TBytes IccCurve(int ACount);
TBytes IccLut8(int AInputs, int AOutputs, int AGridPoints, const TBytes& ATable);
// Header, tag table and tag data; a tag whose data equals an earlier tag's points to that
// block. The size field is filled in last.
TBytes IccBuildProfile(const std::string& AClass, const std::string& AColorSpace, const std::string& AConnection,
                       const std::vector<std::string>& ATags, const std::vector<TBytes>& AData);

double SrgbToLinear(double AValue);
double LinearToSrgb(double AValue);
double LabF(double AT);
double LabFInverse(double AU);
void SrgbToLab(double AR, double AG, double AB, double& AL, double& AA, double& ABb);
void LabToSrgb(double AL, double AA, double ABb, double& AR, double& AG, double& AB);
uint8_t LabToByte(double AL, double AA, double ABb, int AChannel);

// The sRGB appearance of the generic print: 9 steps of each ink, C slowest and K fastest,
// three bytes per entry.
extern const uint8_t CmykTable[6561 * 3];

}
