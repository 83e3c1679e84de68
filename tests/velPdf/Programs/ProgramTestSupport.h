#pragma once

// Helpers of the font program tests: charstring assemblers, builders of small CFF and
// Type 1 fonts around hand-written charstrings, outlines as text, and fontTools as peer
// (outline_peer.py).

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../PdfTestSupport.h"
#include "velPdf/Programs/FontProgram.h"

namespace velPdf::Test {

// Charstring text to bytes: numbers, operator names, and 0xNN for a raw byte. Type 2
// writes numbers as integers of one, two (247-254) or three bytes (28), reals as 16.16
// (255); Type 1 writes numbers beyond 1131 as 32-bit integers (255).
TBytes Type2Program(const std::string& AText);
TBytes Type1Program(const std::string& AText);

// A name-keyed CFF font: glyph g named by string id g (the ISOAdobe charset), the
// Standard Encoding, one Private DICT.
struct TCffSpec {
    std::vector<TBytes> Glyphs;
    std::vector<TBytes> Subrs;
    std::vector<TBytes> GSubrs;
    double DefaultWidth = 0;
    double NominalWidth = 0;
    TBytes TopExtra;     // more Top DICT entries, as bytes
    TBytes PrivateExtra; // more Private DICT entries, as bytes
};
TBytes BuildCff(const TCffSpec& ASpec);
// An INDEX (offSize 4) of the entries.
TBytes CffIndexBytes(const std::vector<TBytes>& AEntries);

// A Type 1 font: clear text with FontMatrix and Encoding, then the eexec part (binary).
struct TType1Spec {
    std::vector<std::pair<std::string, TBytes>> Glyphs; // plain charstrings
    std::vector<TBytes> Subrs;                           // plain subroutines
    std::string LenIV;                                   // empty: no /lenIV entry
    std::string SubrsCount;                              // empty: the number of Subrs
    std::string Encoding = "/Encoding StandardEncoding def";
};
TBytes BuildType1(const TType1Spec& ASpec);
// Type 1 encryption of APlain after ASkip leading zero bytes.
TBytes Type1Encrypt(const TBytes& APlain, uint16_t AKey, int ASkip);

// "M x y;L x y;C x1 y1 x2 y2 x3 y3;Z;" with numbers as %g.
std::string PathText(const TpdfPath& APath);
// The same for an outline of the peer's output.
std::string PeerPathText(const nlohmann::json& AOps);

nlohmann::json OutlinePeer(const std::vector<std::string>& AArguments);
// The peer's ACommand over each file, four at a time; the results in the order of AFiles.
std::vector<nlohmann::json> OutlinePeerEach(const std::string& ACommand, const std::vector<std::string>& AFiles);

}
