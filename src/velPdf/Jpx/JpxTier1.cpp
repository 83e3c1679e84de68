// JPEG 2000 code-block decoding: the MQ arithmetic decoder (ITU-T T.800 Annex C), raw
// bypassed passes and the three coding passes of the bit-plane coder (Annex D), then the
// dequantised coefficients into their sub-band.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velPdf/Jpx/JpxInternal.h"

namespace velPdf {

namespace {

// T.800 Table C.2: Qe, next index after an MPS and after an LPS, and the MPS switch.
struct TJpxMqState {
    uint16_t Qe;
    uint8_t Nmps, Nlps, Switch;
};

constexpr TJpxMqState KJpxMq[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0},
    {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0},
    {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0}, {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0}, {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0},
    {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

struct TJpxMq {
    const uint8_t* Data = nullptr;
    int64_t Pos = 0, End = 0;
    uint32_t A = 0, C = 0;
    int Ct = 0;

    uint8_t At(int64_t P) const { return P < End ? Data[static_cast<size_t>(P)] : 0xFF; }
    void ByteIn()
    {
        if (At(Pos) == 0xFF) {
            const uint8_t b1 = At(Pos + 1);
            if (b1 > 0x8F) {
                C += 0xFF00;
                Ct = 8;
            } else {
                ++Pos;
                C += static_cast<uint32_t>(b1) << 9;
                Ct = 7;
            }
        } else {
            ++Pos;
            C += static_cast<uint32_t>(At(Pos)) << 8;
            Ct = 8;
        }
    }
    void Init(const uint8_t* AData, int64_t ALength)
    {
        Data = AData;
        Pos = 0;
        End = ALength;
        C = static_cast<uint32_t>(At(0)) << 16;
        ByteIn();
        C <<= 7;
        Ct -= 7;
        A = 0x8000;
    }
    void Renorm()
    {
        do {
            if (Ct == 0)
                ByteIn();
            A <<= 1;
            C <<= 1;
            --Ct;
        } while ((A & 0x8000) == 0);
    }
    // The common case, a more probable symbol that needs no renormalisation, inline; the
    // rest in Decide.
    [[gnu::always_inline]] int Decode(uint8_t& ACx)
    {
        const uint32_t qe = KJpxMq[ACx & 0x7F].Qe;
        if ((C >> 16) >= qe && ((A - qe) & 0x8000)) {
            A -= qe;
            C -= qe << 16;
            return ACx >> 7;
        }
        return Decide(ACx);
    }
    [[gnu::noinline]] int Decide(uint8_t& ACx)
    {
        const TJpxMqState& s = KJpxMq[ACx & 0x7F];
        const int mps = ACx >> 7;
        int d;
        A -= s.Qe;
        if ((C >> 16) < s.Qe) {
            if (A < s.Qe) {
                d = mps;
                ACx = static_cast<uint8_t>(mps << 7 | s.Nmps);
            } else {
                d = 1 - mps;
                ACx = static_cast<uint8_t>((s.Switch ? 1 - mps : mps) << 7 | s.Nlps);
            }
            A = s.Qe;
            Renorm();
            return d;
        }
        C -= static_cast<uint32_t>(s.Qe) << 16;
        if (A & 0x8000)
            return mps;
        if (A < s.Qe) {
            d = 1 - mps;
            ACx = static_cast<uint8_t>((s.Switch ? 1 - mps : mps) << 7 | s.Nlps);
        } else {
            d = mps;
            ACx = static_cast<uint8_t>(mps << 7 | s.Nmps);
        }
        Renorm();
        return d;
    }
};

enum : uint8_t { KSig = 1, KNeg = 2, KVisit = 4, KRefined = 8 };
constexpr int KCtxRun = 17, KCtxUni = 18;

// The significant neighbours of a sample, one bit each, kept up to date as samples
// become significant, so that a context is one read and a table look-up.
enum : uint8_t { KNbNW = 1, KNbN = 2, KNbNE = 4, KNbW = 8, KNbE = 16, KNbSW = 32, KNbS = 64, KNbSE = 128 };
constexpr uint8_t KNbBelow = KNbSW | KNbS | KNbSE;

// The zero-coding context (T.800 table D.1) of the horizontal, vertical and diagonal
// counts of significant neighbours in a band of the given kind (3 HH, 1 HL, else LL/LH).
int JpxZcContext(int AKind, int AH, int AV, int AD)
{
    if (AKind == 3) {
        const int hv = AH + AV;
        if (AD >= 3) return 8;
        if (AD == 2) return hv >= 1 ? 7 : 6;
        if (AD == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
        return hv >= 2 ? 2 : hv == 1 ? 1 : 0;
    }
    if (AKind == 1)
        std::swap(AH, AV);
    if (AH == 2) return 8;
    if (AH == 1) return AV >= 1 ? 7 : AD >= 1 ? 6 : 5;
    if (AV == 2) return 4;
    if (AV == 1) return 3;
    return AD >= 2 ? 2 : AD == 1 ? 1 : 0;
}

// The zero-coding context of every neighbour mask, per band kind.
struct TJpxZcTable {
    uint8_t Context[4][256];
    TJpxZcTable()
    {
        for (int kind = 0; kind < 4; ++kind)
            for (int mask = 0; mask < 256; ++mask) {
                auto has = [mask](int ABit) { return (mask & ABit) != 0 ? 1 : 0; };
                const int h = has(KNbW) + has(KNbE);
                const int v = has(KNbN) + has(KNbS);
                const int d = has(KNbNW) + has(KNbNE) + has(KNbSW) + has(KNbSE);
                Context[kind][mask] = static_cast<uint8_t>(JpxZcContext(kind, h, v, d));
            }
    }
};
const TJpxZcTable KJpxZc;

struct TJpxT1 {
    int W = 0, H = 0, Stride = 0;
    std::vector<uint8_t> Flags;
    std::vector<uint8_t> Nbr;
    std::vector<int32_t> Mag;
    std::vector<int8_t> LowPlane;
    uint8_t Ctx[19] = {};
    TJpxMq Mq;
    int Kind = 0;
    bool Causal = false;
    uint32_t RunNbrMask = 0xFFFFFFFFu; // the neighbour bits of a column that count in Neighbours
    const uint8_t* Raw = nullptr;
    int64_t RawPos = 0, RawEnd = 0;
    uint8_t RawBuf = 0;
    int RawCt = 0;

    void ResetCtx()
    {
        std::fill(std::begin(Ctx), std::end(Ctx), 0);
        Ctx[0] = 4;
        Ctx[KCtxRun] = 3;
        Ctx[KCtxUni] = 46;
    }
    // The samples are kept stripe by stripe, the four of a stripe's column side by side,
    // with a column of cells either side and a stripe above and below the block, so that
    // a pass tells a column it has nothing to do from one read; Stride is the cells of a
    // stripe. A stripe of fewer than four rows has cells below the block in its columns,
    // which only ever get neighbour bits.
    int Idx(int X, int Y) const { return ((Y >> 2) + 1) * Stride + (X + 1) * 4 + (Y & 3); }
    uint32_t Column(const std::vector<uint8_t>& ACells, int X, int Y0) const
    {
        uint32_t v;
        std::memcpy(&v, ACells.data() + Idx(X, Y0), 4);
        return v;
    }
    bool Sig(int I) const { return (Flags[static_cast<size_t>(I)] & KSig) != 0; }
    // The significant neighbours of the sample at I in row Y; in the causal mode the last
    // row of a stripe leaves out the stripe below.
    uint8_t Neighbours(int I, int Y) const
    {
        const uint8_t mask = Nbr[static_cast<size_t>(I)];
        return Causal && (Y & 3) == 3 ? static_cast<uint8_t>(mask & ~KNbBelow) : mask;
    }
    int ZcContext(uint8_t AMask) const { return KJpxZc.Context[Kind & 3][AMask]; }
    int Contribution(int I) const
    {
        const uint8_t f = Flags[static_cast<size_t>(I)];
        return (f & KSig) ? ((f & KNeg) ? -1 : 1) : 0;
    }
    int Bit(int ACx) { return Mq.Decode(Ctx[ACx]); }
    void RawInit(const TBytes& AData)
    {
        Raw = AData.data();
        RawPos = 0;
        RawEnd = static_cast<int64_t>(AData.size());
        RawBuf = 0;
        RawCt = 0;
    }
    int RawBit()
    {
        if (RawCt == 0) {
            RawCt = RawBuf == 0xFF ? 7 : 8;
            RawBuf = RawPos < RawEnd ? Raw[static_cast<size_t>(RawPos)] : 0xFF;
            ++RawPos;
        }
        --RawCt;
        return (RawBuf >> RawCt) & 1;
    }
    int DecSign(int X, int Y, bool ARaw)
    {
        if (ARaw)
            return RawBit();
        const int i = Idx(X, Y);
        const bool below = !(Causal && Y % 4 == 3);
        const int h = std::clamp(Contribution(i - 4) + Contribution(i + 4), -1, 1);
        const int v = std::clamp(Contribution(Idx(X, Y - 1)) + (below ? Contribution(Idx(X, Y + 1)) : 0), -1, 1);
        int label, x;
        if (h == 1) {
            label = v == 1 ? 13 : v == 0 ? 12 : 11;
            x = 0;
        } else if (h == -1) {
            label = v == 1 ? 11 : v == 0 ? 12 : 13;
            x = 1;
        } else {
            label = v == 0 ? 9 : 10;
            x = v == -1 ? 1 : 0;
        }
        return Bit(label) ^ x;
    }
    void MakeSignificant(int X, int Y, int APlane, bool ARaw)
    {
        const int i = Idx(X, Y);
        if (DecSign(X, Y, ARaw))
            Flags[static_cast<size_t>(i)] |= KNeg;
        Flags[static_cast<size_t>(i)] |= KSig;
        Mag[static_cast<size_t>(i)] |= int32_t(1) << APlane;
        uint8_t* n = Nbr.data();
        const int above = Idx(X, Y - 1), below = Idx(X, Y + 1);
        n[above - 4] |= KNbSE;
        n[above] |= KNbS;
        n[above + 4] |= KNbSW;
        n[i - 4] |= KNbE;
        n[i + 4] |= KNbW;
        n[below - 4] |= KNbNE;
        n[below] |= KNbN;
        n[below + 4] |= KNbNW;
    }
    // Visits the samples in stripe order, passing over the columns for which ASkip tells
    // from their cells of Nbr and Flags that no sample has anything to do.
    template <typename S, typename F> void Scan(S ASkip, F AVisit)
    {
        for (int y0 = 0; y0 < H; y0 += 4)
            for (int x = 0; x < W; ++x) {
                if (ASkip(Column(Nbr, x, y0), Column(Flags, x, y0)))
                    continue;
                for (int y = y0; y < std::min(y0 + 4, H); ++y)
                    AVisit(x, y);
            }
    }
    void Spp(int APlane, bool ARaw)
    {
        // A sample becomes significant here only next to a significant one, and the
        // samples of the column before have already had their turn.
        Scan([](uint32_t ANbr, uint32_t) { return ANbr == 0; }, [&](int x, int y) {
            const int i = Idx(x, y);
            if (Sig(i))
                return;
            const uint8_t mask = Neighbours(i, y);
            if (mask == 0)
                return;
            const int bit = ARaw ? RawBit() : Bit(ZcContext(mask));
            if (bit)
                MakeSignificant(x, y, APlane, ARaw);
            Flags[static_cast<size_t>(i)] |= KVisit;
            LowPlane[static_cast<size_t>(i)] = static_cast<int8_t>(APlane);
        });
    }
    void Mrp(int APlane, bool ARaw)
    {
        Scan([](uint32_t, uint32_t AFlags) { return (AFlags & 0x01010101u * KSig) == 0; }, [&](int x, int y) {
            const int i = Idx(x, y);
            const uint8_t f = Flags[static_cast<size_t>(i)];
            if (!(f & KSig) || (f & KVisit))
                return;
            int bit;
            if (ARaw) {
                bit = RawBit();
            } else {
                bit = Bit((f & KRefined) ? 16 : (Neighbours(i, y) != 0 ? 15 : 14));
            }
            if (bit)
                Mag[static_cast<size_t>(i)] |= int32_t(1) << APlane;
            Flags[static_cast<size_t>(i)] |= KRefined;
            LowPlane[static_cast<size_t>(i)] = static_cast<int8_t>(APlane);
        });
    }
    void Cp(int APlane, bool ASegSym)
    {
        for (int y0 = 0; y0 < H; y0 += 4)
            for (int x = 0; x < W; ++x) {
                int y = y0;
                const int yEnd = std::min(y0 + 4, H);
                const bool run = yEnd - y0 == 4 && (Column(Flags, x, y0) & 0x01010101u * (KSig | KVisit)) == 0 &&
                                 (Column(Nbr, x, y0) & RunNbrMask) == 0;
                if (run) {
                    if (!Bit(KCtxRun)) {
                        for (int k = y0; k < yEnd; ++k)
                            LowPlane[static_cast<size_t>(Idx(x, k))] = static_cast<int8_t>(APlane);
                        continue;
                    }
                    int row = Bit(KCtxUni) << 1;
                    row |= Bit(KCtxUni);
                    for (int k = y0; k < y0 + row; ++k)
                        LowPlane[static_cast<size_t>(Idx(x, k))] = static_cast<int8_t>(APlane);
                    y = y0 + row;
                    MakeSignificant(x, y, APlane, false);
                    LowPlane[static_cast<size_t>(Idx(x, y))] = static_cast<int8_t>(APlane);
                    ++y;
                }
                // The visited mark of this plane goes as the pass goes by: a column in
                // run mode holds none.
                for (; y < yEnd; ++y) {
                    const int i = Idx(x, y);
                    uint8_t& f = Flags[static_cast<size_t>(i)];
                    if (f & (KSig | KVisit)) {
                        f &= static_cast<uint8_t>(~KVisit);
                        continue;
                    }
                    if (Bit(ZcContext(Neighbours(i, y))))
                        MakeSignificant(x, y, APlane, false);
                    LowPlane[static_cast<size_t>(i)] = static_cast<int8_t>(APlane);
                }
            }
        if (ASegSym)
            for (int k = 0; k < 4; ++k)
                Bit(KCtxUni);
    }
};

void JpxDecodeCodeBlock(TJpxTileComp& ATc, TJpxBand& ABand, TJpxCodeBlock& ABlock)
{
    const int64_t w64 = ABlock.X1 - ABlock.X0, h64 = ABlock.Y1 - ABlock.Y0;
    if (w64 <= 0 || h64 <= 0 || ABlock.TotalPasses == 0)
        return;
    const int32_t style = ATc.Params.CbStyle;
    TJpxT1 t;
    t.W = static_cast<int>(w64);
    t.H = static_cast<int>(h64);
    t.Stride = (t.W + 2) * 4;
    const size_t cells = static_cast<size_t>(t.Stride) * static_cast<size_t>((t.H + 3) / 4 + 2);
    t.Flags.assign(cells, 0);
    t.Nbr.assign(cells, 0);
    t.Mag.assign(cells, 0);
    t.LowPlane.assign(cells, -1);
    t.Kind = ABand.Kind;
    t.Causal = (style & 0x08) != 0;
    if (t.Causal) {
        const uint8_t mask[4] = {0xFF, 0xFF, 0xFF, static_cast<uint8_t>(~KNbBelow)};
        std::memcpy(&t.RunNbrMask, mask, 4);
    }
    t.ResetCtx();
    int j = 0;
    int type = 2; // 0 significance propagation, 1 refinement, 2 cleanup
    int plane = ABand.Mb - ABlock.ZeroBp - 1;
    if (plane > 30)
        throw EpdfJpxError("JPEG 2000: zu viele Bitebenen");
    for (size_t s = 0; s < ABlock.SegData.size(); ++s) {
        bool raw = (style & 0x01) && j >= 10 && type != 2;
        if (raw)
            t.RawInit(ABlock.SegData[s]);
        else
            t.Mq.Init(ABlock.SegData[s].data(), static_cast<int64_t>(ABlock.SegData[s].size()));
        for (int32_t k = 0; k < ABlock.SegPasses[s]; ++k) {
            if (plane < 0)
                break;
            if (type == 0)
                t.Spp(plane, raw);
            else if (type == 1)
                t.Mrp(plane, raw);
            else
                t.Cp(plane, (style & 0x20) != 0);
            if (style & 0x02)
                t.ResetCtx();
            ++j;
            if (type == 2) {
                type = 0;
                --plane;
            } else {
                ++type;
            }
            raw = (style & 0x01) && j >= 10 && type != 2;
        }
    }
    const int64_t bw = ABand.Width();
    const int32_t roi = ATc.Params.RoiShift;
    for (int y = 0; y < t.H; ++y)
        for (int x = 0; x < t.W; ++x) {
            const int i = t.Idx(x, y);
            int64_t m = t.Mag[static_cast<size_t>(i)];
            if (m == 0)
                continue;
            if (roi > 0 && roi < 63 && m >= (int64_t(1) << roi))
                m >>= roi;
            const bool negative = (t.Flags[static_cast<size_t>(i)] & KNeg) != 0;
            const size_t at = static_cast<size_t>((ABlock.Y0 + y - ABand.Y0) * bw + (ABlock.X0 + x - ABand.X0));
            const int low = t.LowPlane[static_cast<size_t>(i)];
            if (ATc.Params.Reversible) {
                // A magnitude whose lower bit-planes were not decoded (a truncated layer)
                // is taken at the middle of its interval, r = 1/2 of T.800 E.1.1.2, as
                // for irreversible components; the integer part of m + 2^(low - 1).
                double v = static_cast<double>(m);
                if (low > 0)
                    v += static_cast<double>(int64_t(1) << (low - 1));
                if (ATc.Params.QStyle != 0)
                    v = std::nearbyint(v * ABand.StepSize);
                v = std::clamp(v, -2147483647.0, 2147483647.0);
                const auto iv = static_cast<int32_t>(v);
                ABand.Coef[at] = negative ? -iv : iv;
            } else {
                // The middle of the interval the decoded planes leave, r = 1/2 of T.800
                // E.1.1.2, down to the last plane as well.
                double v = static_cast<double>(m) + (low > 0 ? static_cast<double>(int64_t(1) << (low - 1)) : 0.5);
                if (negative)
                    v = -v;
                ABand.CoefF[at] = static_cast<float>(v * ABand.StepSize);
            }
        }
}

}

void TJpxDecoder::DecodeBlocks(TJpxTileComp& ATc)
{
    for (auto& res : ATc.Res)
        for (auto& prec : res.Precincts)
            for (size_t b = 0; b < prec.Bands.size(); ++b)
                for (auto& block : prec.Bands[b].Blocks)
                    JpxDecodeCodeBlock(ATc, res.Bands[b], block);
}

}
