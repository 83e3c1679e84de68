#pragma once

// JPEG 2000 (ITU-T T.800) file and codestream headers: the JP2 boxes the PDF/A converter
// needs (codestream, colour ('colr'), palette, component mapping, channel
// definitions) and the main and tile-part headers of a codestream, with every tile's
// packet data gathered.
//
// Precedence follows T.800 whatever the order of the segments: a COC over the COD of the
// same header, a QCC over the QCD, a tile-part header over the main header; a tile's
// first tile-part POC replaces the main header's entries for that tile. Codestreams
// whose pixels the decoder could not get right are refused with EpdfJpxError: PPM packet
// headers, extended capabilities in Rsiz, a wavelet transformation above 1, a component
// transform above 1, a progression order above 4 and component depths above 31 bits.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "velPdf/Objects.h"

namespace velPdf {

class EpdfJpxError : public EpdfError {
public:
    using EpdfError::EpdfError;
};

struct TJp2Info {
    TBytes Codestream;
    int32_t EnumCs = 0;
    TBytes Icc;
    std::vector<std::vector<int32_t>> Palette;
    std::vector<int32_t> PalDepth;
    std::vector<int32_t> CmapComp, CmapType, CmapCol;
    int32_t AlphaChannel = -1;
};

// True for the JP2 signature box at the start of the data.
bool PdfIsJp2File(const TBytes& AData);
// The boxes between two offsets; "jp2h" is entered. A pclr box too short for its columns
// and entries, or a cdef box too short for its count, raise EpdfJpxError.
void ParseJp2Boxes(const TBytes& AData, int64_t AStart, int64_t AEnd, TJp2Info& AInfo);

struct TComp {
    int32_t Depth = 0;
    bool Signed = false;
    int32_t Dx = 1, Dy = 1;
};

struct TStep {
    int32_t Expn = 0;
    int32_t Mant = 0;
};

struct TCompParams {
    int32_t Levels = 5;
    int32_t CbW = 6, CbH = 6;
    int32_t CbStyle = 0;
    bool Reversible = true;
    bool Precincts = false; // the precinct flag of its COD or COC
    std::array<int32_t, 33> PPx{}, PPy{};
    int32_t QStyle = 0;
    int32_t Guard = 0;
    std::vector<TStep> Steps;
    int32_t RoiShift = 0;
    // Set while the header in force gave this component a COC or QCC of its own.
    bool OwnCoc = false, OwnQcc = false;

    TCompParams() { PPx.fill(15), PPy.fill(15); }
};

struct TPoc {
    int32_t RS = 0, CS = 0, LYE = 0, RE = 0, CE = 0, Order = 0;
};

struct TTileInfo {
    TBytes Data;
    TBytes Headers;
    int32_t ProgOrder = 0, Layers = 1, Mct = 0;
    bool Sop = false, Eph = false;
    std::vector<TCompParams> Params; // empty: those of the main header
    std::vector<TPoc> Pocs;
    int32_t Parts = 0;
    bool OwnPoc = false;
};

// The image the decoder hands out: 8 bits per sample, channels interleaved per pixel,
// rows top to bottom; opacity apart.
struct TpdfJpxImage {
    int32_t Width = 0, Height = 0;
    int32_t Components = 0;
    TBytes Samples;
    TBytes Alpha;
    std::string ColorSpace;
    TBytes IccProfile;
    int32_t BitDepth = 0;
};

// A JP2 file or a bare codestream to samples; raises EpdfJpxError (or std::bad_alloc).
// All arrays of one decode together stay below ABudget bytes; larger images are refused
// before their arrays are made.
constexpr int64_t PdfJpxMemoryBudget = int64_t(4) << 30;
// The budget for a stream of ABytes bytes from a document: 1024 bytes of arrays per
// byte of data, at least 256 MiB and at most PdfJpxMemoryBudget, so that a few bytes
// that declare a huge image cannot take gigabytes.
int64_t PdfJpxBudgetFor(size_t ABytes);

TpdfJpxImage PdfDecodeJpx(const TBytes& AData, int64_t ABudget = PdfJpxMemoryBudget);
// Never raises: false with a cleared image on any failure, else true for an image of at
// least one pixel.
bool PdfTryDecodeJpx(const TBytes& AData, TpdfJpxImage& AImage, int64_t ABudget = PdfJpxMemoryBudget);

struct TJpxTileComp;

class TJpxDecoder {
public:
    explicit TJpxDecoder(TBytes ACodestream, int64_t ABudget = PdfJpxMemoryBudget);
    ~TJpxDecoder();

    // The main header and every tile-part; raises EpdfJpxError.
    void ReadHeaders();
    // The headers, then every tile into the component planes.
    void Decode();
    const std::vector<std::vector<int32_t>>& Out() const { return FOut; }
    const std::vector<int64_t>& OutW() const { return FOutW; }
    const std::vector<int64_t>& OutH() const { return FOutH; }
    // Test counters: packets read, and the tiles whose packets consumed their data exactly.
    int64_t PacketsRead() const { return FPacketsRead; }
    // Code-block visits of the packet headers; a tile may spend KTier2BaseWork plus
    // KTier2WorkPerByte per byte of its packet data, beyond that "JPEG 2000:
    // Paketköpfe zu aufwendig" is raised.
    int64_t Tier2Work() const { return FTier2Work; }
    static constexpr int64_t KTier2BaseWork = int64_t(1) << 24;
    static constexpr int64_t KTier2WorkPerByte = 64;
    // Bytes of arrays the headers ask for at the peak of the decode, the output stage
    // included; checked against the budget before the first array is made.
    int64_t DeclaredNeed() const;
    int32_t TilesConsumedExactly() const { return FTilesExact; }
    // Whether a component plane of AW x AH samples is small enough to decode.
    static constexpr int64_t KMaxComponentSamples = 400000000;
    static bool ComponentFits(int64_t AW, int64_t AH);
    // Charges bytes to the decode's memory budget; EpdfJpxError "JPEG 2000: Bild zu groß" beyond it.
    void Charge(int64_t ABytes);
    void Release(int64_t ABytes) { FCharged -= ABytes; }

    uint32_t Xsiz() const { return FXsiz; }
    uint32_t Ysiz() const { return FYsiz; }
    uint32_t XOsiz() const { return FXO; }
    uint32_t YOsiz() const { return FYO; }
    uint32_t XTsiz() const { return FXT; }
    uint32_t YTsiz() const { return FYT; }
    uint32_t XTOsiz() const { return FXTO; }
    uint32_t YTOsiz() const { return FYTO; }
    int32_t Rsiz() const { return FRsiz; }
    const std::vector<TComp>& Comps() const { return FComps; }
    int32_t Scod() const { return FScod; }
    int32_t ProgOrder() const { return FProgOrder; }
    int32_t Layers() const { return FLayers; }
    int32_t Mct() const { return FMct; }
    const std::vector<TCompParams>& Params() const { return FParams; }
    const std::vector<TPoc>& Pocs() const { return FPocs; }
    const std::vector<TTileInfo>& Tiles() const { return FTiles; }
    int32_t TilesX() const { return FTilesX; }
    int32_t TilesY() const { return FTilesY; }

private:
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDWord();
    int32_t ReadCompIndex();
    void ReadSiz();
    void ReadCod(std::vector<TCompParams>& AParams, int32_t& AOrder, int32_t& ALayers, int32_t& AMct, bool& ASop, bool& AEph, int32_t& AScod,
                 int64_t AEnd);
    void ReadCoc(std::vector<TCompParams>& AParams, int64_t AEnd);
    void ReadCodingStyle(TCompParams& AParams, bool APrecincts, int64_t AEnd);
    void ReadQuant(std::vector<TCompParams>& AParams, int64_t AEnd, int32_t AComponent);
    void ReadRgn(std::vector<TCompParams>& AParams);
    std::vector<TPoc> ReadPoc(int64_t AEnd);

    TBytes FCs;
    int64_t FPos = 0;
    uint32_t FXsiz = 0, FYsiz = 0, FXO = 0, FYO = 0, FXT = 0, FYT = 0, FXTO = 0, FYTO = 0;
    int32_t FRsiz = 0;
    std::vector<TComp> FComps;
    int32_t FScod = 0;
    int32_t FProgOrder = 0, FLayers = 1, FMct = 0;
    bool FSop = false, FEph = false;
    std::vector<TCompParams> FParams;
    std::vector<TPoc> FPocs;
    std::vector<TTileInfo> FTiles;
    int32_t FTilesX = 0, FTilesY = 0;
    std::vector<std::vector<int32_t>> FOut;
    std::vector<int64_t> FOutW, FOutH;
    int64_t FBudget;
    int64_t FCharged = 0;
    int64_t FPacketsRead = 0;
    int64_t FTier2Work = 0;
    int32_t FTilesExact = 0;

    void DecodeTile(int32_t ATile);
    void BuildTileComp(TJpxTileComp& ATc, const TComp& AComp, int64_t tx0, int64_t ty0, int64_t tx1, int64_t ty1);
    void DecodePackets(int32_t ATile, std::vector<TJpxTileComp>& AComps);
    void DecodeBlocks(TJpxTileComp& ATc);
    void InverseDwt(TJpxTileComp& ATc);
    void ComposeTile(std::vector<TJpxTileComp>& AComps, const TTileInfo& ATile);
};

}
