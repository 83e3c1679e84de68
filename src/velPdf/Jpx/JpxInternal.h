#pragma once

// The per-tile structures of the JPEG 2000 decoder, shared by its geometry and packet
// reading, code-block decoding and reconstruction.

#include <memory>
#include <vector>

#include "velPdf/Jpx/JpxHeaders.h"

namespace velPdf {

int64_t JpxCeilDiv64(int64_t A, int64_t B);
int64_t JpxFloorDiv64(int64_t A, int64_t B);
int32_t JpxFloorLog2(int64_t A);

// Packet-header bits: after a 0xFF byte only seven bits of the next one count.
struct TJpxBitReader {
    const uint8_t* Data = nullptr;
    int64_t Pos = 0, Stop = 0;
    uint8_t Buf = 0;
    int Ct = 0;

    int Bit();
    uint32_t Bits(int N);
    void Align();
};

struct TJpxTagTree {
    std::vector<int32_t> Parent, Value, Low;
    int32_t W = 0, H = 0;

    TJpxTagTree(int32_t AW, int32_t AH);
    bool Decode(TJpxBitReader& ABits, int32_t ALeaf, int32_t AThreshold);
    // After Decode(ALeaf, AThreshold) gave false: how many leaves from ALeaf on in raster
    // order are surely below no value under AThreshold and read no bits at it, because
    // an ancestor's lower bound reached the threshold (its row run, or every leaf left
    // when it is the root); at least 1.
    int32_t DeadRun(int32_t ALeaf, int32_t AThreshold) const;
};

struct TJpxCodeBlock {
    int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    bool Included = false;
    int32_t Lblock = 3;
    int32_t ZeroBp = 0;
    int32_t TotalPasses = 0;
    std::vector<TBytes> SegData;
    std::vector<int32_t> SegPasses, SegMax;
};

struct TJpxPrecBand {
    int64_t CbX0 = 0, CbY0 = 0;
    int32_t CbW = 0, CbH = 0;
    int32_t MaxZeroBp = 0;
    std::vector<TJpxCodeBlock> Blocks;
    std::unique_ptr<TJpxTagTree> Incl, Imsb;
};

struct TJpxPrecinct {
    std::vector<TJpxPrecBand> Bands;
    int32_t LayersDone = 0;
    int64_t RefX = 0, RefY = 0;
};

struct TJpxBand {
    int Kind = 0;
    int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    int32_t Level = 0;
    double StepSize = 1;
    int32_t Mb = 0;
    std::vector<int32_t> Coef;
    std::vector<float> CoefF;
    int64_t Width() const { return std::max<int64_t>(X1 - X0, 0); }
    int64_t Height() const { return std::max<int64_t>(Y1 - Y0, 0); }
};

struct TJpxResolution {
    int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    int32_t PPx = 15, PPy = 15;
    int64_t PrecW = 0, PrecH = 0;
    std::vector<TJpxBand> Bands;
    std::vector<TJpxPrecinct> Precincts;
};

struct TJpxTileComp {
    int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    int32_t Depth = 8;
    TCompParams Params;
    std::vector<TJpxResolution> Res;
    std::vector<int32_t> Data;
    std::vector<float> DataF;
    int64_t Charged = 0; // bytes of the decode's budget this tile-component holds
};

}
