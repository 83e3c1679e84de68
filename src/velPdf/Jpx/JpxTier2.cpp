// JPEG 2000 tile geometry and packets (ITU-T T.800 Annex B): resolutions, sub-bands,
// precincts and code-blocks of a tile-component, then the packet headers with their tag
// trees and the codeword segments of every code-block.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "velPdf/Jpx/JpxInternal.h"

namespace velPdf {

// Lays out a tile-component as resolutions, bands, precincts and code-blocks, then walks the
// tile's packets and hands each code-block its compressed bytes and pass counts. BuildTileComp has
// to run first, since DecodePackets finds its precincts, tag trees and reference positions in what
// that builds. DecodePackets picks the packet order and JpxReadPacket reads one header and body,
// moving a shared data position onwards. State that outlives a packet sits in the code-blocks, the
// tag trees and LayersDone, so the layers of a precinct must be read in ascending order.
// JpxDecodeCodeBlock later consumes the segments gathered here.
int64_t JpxCeilDiv64(int64_t A, int64_t B)
{
    // C++ division cuts towards zero, so only a positive remainder needs the step up: 7 / 2 gives
    // 3 and becomes 4, while -1 / 2 gives 0, already the ceiling. B must be positive. Negative A
    // does occur, from the half-sample offsets of the bands.
    const int64_t q = A / B;
    return q * B < A ? q + 1 : q;
}

int64_t JpxFloorDiv64(int64_t A, int64_t B)
{
    // The mirror case: -1 / 2 is cut to 0, and 0 > -1 takes it down to -1.
    const int64_t q = A / B;
    return q * B > A ? q - 1 : q;
}

// Counts the halvings until 1 is left, so 5 gives 2; zero and negative input give 0.
int32_t JpxFloorLog2(int64_t A)
{
    int32_t n = 0;
    while (A > 1) {
        A >>= 1;
        ++n;
    }
    return n;
}

int TJpxBitReader::Bit()
{
    if (Ct == 0) {
        // Buf still holds the previous byte here, so the stuffing test must come before the load.
        // Past Stop the reader supplies 0 bits but Pos keeps growing, which is how DecodePackets
        // notices that packed headers have run out.
        Ct = Buf == 0xFF ? 7 : 8;
        Buf = Pos < Stop ? Data[static_cast<size_t>(Pos)] : 0;
        ++Pos;
    }
    --Ct;
    return (Buf >> Ct) & 1;
}

// Most significant bit first; N = 0 reads nothing and gives 0. N may not exceed 32, the width of
// the result.
uint32_t TJpxBitReader::Bits(int N)
{
    uint32_t v = 0;
    for (int i = 0; i < N; ++i)
        v = v << 1 | static_cast<uint32_t>(Bit());
    return v;
}

void TJpxBitReader::Align()
{
    // Pos is already past the byte in Buf. If that byte was 0xFF, the next one holds a stuffed bit
    // and still belongs to the header, so it is passed over too. Clearing Buf makes the next read
    // take a full eight bits.
    if (Buf == 0xFF)
        ++Pos;
    Ct = 0;
    Buf = 0;
}

TJpxTagTree::TJpxTagTree(int32_t AW, int32_t AH) : W(AW), H(AH)
{
    // Level sizes from the leaves up to a single root, each side halved and rounded up: 5x3 leaves
    // give 5x3, 3x2, 2x1 and 1x1, 24 nodes in all. An empty side counts as 1, so there is at least
    // one node.
    std::vector<std::pair<int32_t, int32_t>> levels;
    int32_t w = std::max(AW, 1), h = std::max(AH, 1);
    for (;;) {
        levels.emplace_back(w, h);
        if (w == 1 && h == 1)
            break;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    int64_t total = 0;
    for (auto [lw, lh] : levels)
        total += static_cast<int64_t>(lw) * lh;
    // A parent of -1 marks the root, the largest integer marks a value not yet known, and the
    // lower bounds start at 0.
    Parent.assign(static_cast<size_t>(total), -1);
    Value.assign(static_cast<size_t>(total), 0x7FFFFFFF);
    Low.assign(static_cast<size_t>(total), 0);
    int64_t start = 0;
    for (size_t l = 0; l + 1 < levels.size(); ++l) {
        const auto [lw, lh] = levels[l];
        const int64_t next = start + static_cast<int64_t>(lw) * lh;
        const int32_t nw = levels[l + 1].first;
        // Nodes lie level after level, each in raster order. In the 5x3 tree, leaf (4, 2) is node
        // 14 and its parent is 15 + 1 * 3 + 2 = 20.
        for (int32_t j = 0; j < lh; ++j)
            for (int32_t i = 0; i < lw; ++i)
                Parent[static_cast<size_t>(start + static_cast<int64_t>(j) * lw + i)] = static_cast<int32_t>(next + static_cast<int64_t>(j / 2) * nw + i / 2);
        start = next;
    }
}

// Tells whether the leaf's value is below AThreshold, reading only the bits that earlier calls
// have not settled. Value and Low persist between calls, so the calls must follow the order in
// which the header was written.
bool TJpxTagTree::Decode(TJpxBitReader& ABits, int32_t ALeaf, int32_t AThreshold)
{
    int32_t path[40];
    int n = 0;
    for (int32_t node = ALeaf; node >= 0 && n < 40; node = Parent[static_cast<size_t>(node)])
        path[n++] = node;
    int32_t v = 0;
    // From the root down, since a child's lower bound can never be under its parent's.
    for (int k = n - 1; k >= 0; --k) {
        const auto node = static_cast<size_t>(path[k]);
        if (Low[node] < v)
            Low[node] = v;
        else
            v = Low[node];
        // A 0 bit raises the bound by one, a 1 bit fixes the value at the bound. With threshold 2
        // on a fresh single node, the bits 0, 1 give the value 1 and the answer true. A node at
        // the threshold reads nothing, and neither do those below it.
        while (v < AThreshold && v < Value[node]) {
            if (ABits.Bit())
                Value[node] = v;
            else
                ++v;
        }
        Low[node] = v;
    }
    return Value[static_cast<size_t>(ALeaf)] < AThreshold;
}

int32_t TJpxTagTree::DeadRun(int32_t ALeaf, int32_t AThreshold) const
{
    // Each node's value is at least its parent's and its lower bound at most its value,
    // so every leaf under a node whose bound reached the threshold stays at or above it.
    int32_t level = -1, k = 0;
    bool root = false;
    for (int32_t node = ALeaf; node >= 0; node = Parent[static_cast<size_t>(node)], ++k)
        if (Low[static_cast<size_t>(node)] >= AThreshold) {
            // The walk goes upwards and overwrites, so the highest such ancestor wins and gives
            // the longest run.
            level = k;
            root = Parent[static_cast<size_t>(node)] < 0;
        }
    const int32_t leaves = std::max(W, 1) * std::max(H, 1);
    if (level < 0)
        return 1;
    if (root)
        return leaves - ALeaf;
    const int32_t w = std::max(W, 1), x = ALeaf % w;
    // The ancestor spans 2^level columns, cut at the row's end. With five columns and level 1, x =
    // 0 gives a run of 2, while x = 4 would end at 6, is cut to 5 and gives 1. The ancestor's
    // leaves in lower rows are met when the scan gets there.
    const int64_t end = std::min<int64_t>((static_cast<int64_t>(x >> level) + 1) << level, w);
    return static_cast<int32_t>(end - x);
}

// Fills ATc from the tile's rectangle on the reference grid. ATc.Params must be set beforehand,
// with a precinct size for each resolution. Every sizeable allocation is charged before it is
// made.
void TJpxDecoder::BuildTileComp(TJpxTileComp& ATc, const TComp& AComp, int64_t tx0, int64_t ty0, int64_t tx1, int64_t ty1)
{
    const TCompParams& P = ATc.Params;
    const int32_t nl = P.Levels;
    ATc.X0 = JpxCeilDiv64(tx0, AComp.Dx);
    ATc.Y0 = JpxCeilDiv64(ty0, AComp.Dy);
    ATc.X1 = JpxCeilDiv64(tx1, AComp.Dx);
    ATc.Y1 = JpxCeilDiv64(ty1, AComp.Dy);
    ATc.Depth = AComp.Depth;
    ATc.Res.resize(static_cast<size_t>(nl + 1));
    for (int32_t r = 0; r <= nl; ++r) {
        TJpxResolution& res = ATc.Res[static_cast<size_t>(r)];
        // Resolution 0 is the smallest and resolution nl the full size, where the scale is 1.
        const int64_t scale = int64_t(1) << (nl - r);
        res.X0 = JpxCeilDiv64(ATc.X0, scale);
        res.Y0 = JpxCeilDiv64(ATc.Y0, scale);
        res.X1 = JpxCeilDiv64(ATc.X1, scale);
        res.Y1 = JpxCeilDiv64(ATc.Y1, scale);
        res.PPx = P.PPx[static_cast<size_t>(r)];
        res.PPy = P.PPy[static_cast<size_t>(r)];
        // The precinct grid is anchored at coordinate 0, not at the resolution's corner: X0 = 100
        // and X1 = 300 with PPx = 7 touch 3 - 0 = 3 columns of 128.
        res.PrecW = res.X0 < res.X1 ? JpxCeilDiv64(res.X1, int64_t(1) << res.PPx) - JpxFloorDiv64(res.X0, int64_t(1) << res.PPx) : 0;
        res.PrecH = res.Y0 < res.Y1 ? JpxCeilDiv64(res.Y1, int64_t(1) << res.PPy) - JpxFloorDiv64(res.Y0, int64_t(1) << res.PPy) : 0;
        if (res.X0 >= res.X1 || res.Y0 >= res.Y1)
            res.PrecW = res.PrecH = 0;
        // Each precinct costs its records; a huge count is refused before it is made.
        Charge(res.PrecW * res.PrecH * 128);
        // Keeps step with the Charge calls; an amount charged here but not added would leave
        // Charged too low.
        ATc.Charged += res.PrecW * res.PrecH * 128;

        const int bandCount = r == 0 ? 1 : 3;
        res.Bands.resize(static_cast<size_t>(bandCount));
        for (int b = 0; b < bandCount; ++b) {
            TJpxBand& band = res.Bands[static_cast<size_t>(b)];
            band.Kind = r == 0 ? 0 : b + 1;
            // The lowest resolution and the next one share the deepest level: with nl = 5, r = 0
            // and r = 1 both have level 5, and r = 5 has level 1.
            band.Level = r == 0 ? nl : nl - r + 1;
            if (nl == 0) {
                band.X0 = ATc.X0, band.Y0 = ATc.Y0, band.X1 = ATc.X1, band.Y1 = ATc.Y1;
            } else {
                const int64_t xo = (band.Kind == 1 || band.Kind == 3) ? 1 : 0;
                const int64_t yo = (band.Kind == 2 || band.Kind == 3) ? 1 : 0;
                const int64_t d = int64_t(1) << band.Level;
                const int64_t half = band.Level > 0 ? int64_t(1) << (band.Level - 1) : 0;
                // High-pass bands hold the odd positions, hence the half-step offset. For 0 to 9
                // at level 1, the low band gets ceil(9 / 2) = 5 samples and the high band ceil(8 /
                // 2) = 4, which together make 9. The left edge becomes ceil(-1 / 2) = 0.
                band.X0 = JpxCeilDiv64(ATc.X0 - xo * half, d);
                band.Y0 = JpxCeilDiv64(ATc.Y0 - yo * half, d);
                band.X1 = JpxCeilDiv64(ATc.X1 - xo * half, d);
                band.Y1 = JpxCeilDiv64(ATc.Y1 - yo * half, d);
            }
            const int gain = band.Kind == 0 ? 0 : band.Kind == 3 ? 2 : 1;
            // The steps are stored with the lowest band first, then three per resolution: r = 2
            // with Kind 3 reads entry 6.
            const size_t stepIndex = r == 0 ? 0 : static_cast<size_t>(3 * (r - 1) + band.Kind);
            TStep step;
            if (P.QStyle == 1) {
                if (P.Steps.empty())
                    throw EpdfJpxError("JPEG 2000: Quantisierung fehlt");
                // One stored step serves all bands, its exponent falling with the level: 10 at
                // level 5 of 5 becomes 6 at level 1.
                step.Expn = P.Steps[0].Expn + band.Level - nl;
                step.Mant = P.Steps[0].Mant;
            } else {
                if (stepIndex >= P.Steps.size())
                    throw EpdfJpxError("JPEG 2000: zu wenige Quantisierungswerte");
                step = P.Steps[stepIndex];
            }
            // With depth 8, gain 1, exponent 9 and mantissa 1024 the step is 2^0 * 1.5 = 1.5.
            band.StepSize = P.QStyle == 0 ? 1.0
                                          : static_cast<double>(std::ldexp(1.0f, AComp.Depth + gain - step.Expn)) * (1.0 + step.Mant / 2048.0);
            // The number of magnitude bit-planes, from which JpxDecodeCodeBlock derives its first
            // plane. The region-of-interest shift adds planes that are shifted out again after
            // decoding.
            band.Mb = P.Guard + step.Expn + P.RoiShift - 1;
            const int64_t w = std::max<int64_t>(band.X1 - band.X0, 0), h = std::max<int64_t>(band.Y1 - band.Y0, 0);
            Charge(w * h * 4);
            ATc.Charged += w * h * 4;
            // JpxDecodeCodeBlock picks the array by the same flag. The zero fill matters, as it
            // writes nothing for zero magnitudes or for blocks without passes.
            if (P.Reversible)
                band.Coef.assign(static_cast<size_t>(w * h), 0);
            else
                band.CoefF.assign(static_cast<size_t>(w * h), 0.0f);
        }

        res.Precincts.resize(static_cast<size_t>(res.PrecW * res.PrecH));
        const int64_t ppw = int64_t(1) << res.PPx, pph = int64_t(1) << res.PPy;
        for (int64_t j = 0; j < res.PrecH; ++j)
            for (int64_t k = 0; k < res.PrecW; ++k) {
                TJpxPrecinct& prec = res.Precincts[static_cast<size_t>(j * res.PrecW + k)];
                const int64_t px0 = (JpxFloorDiv64(res.X0, ppw) + k) * ppw, py0 = (JpxFloorDiv64(res.Y0, pph) + j) * pph;
                // The corner scaled back to the reference grid, so that precincts of different
                // components and resolutions can be sorted together in DecodePackets. A precinct
                // cut by the resolution's edge takes that edge.
                prec.RefX = std::max(px0, res.X0) * AComp.Dx * scale;
                prec.RefY = std::max(py0, res.Y0) * AComp.Dy * scale;
                prec.Bands.resize(res.Bands.size());
                for (size_t b = 0; b < res.Bands.size(); ++b) {
                    const TJpxBand& band = res.Bands[b];
                    TJpxPrecBand& pb = prec.Bands[b];
                    // Above the lowest resolution a band has half the samples per axis, so the
                    // precinct's corner and size halve with it: 128 samples from 256 become 64
                    // from 128.
                    const int64_t ox = r == 0 ? px0 : px0 / 2, oy = r == 0 ? py0 : py0 / 2;
                    const int ex = r == 0 ? res.PPx : std::max(res.PPx - 1, 0), ey = r == 0 ? res.PPy : std::max(res.PPy - 1, 0);
                    // A code-block never outgrows its precinct's part of the band: a nominal
                    // exponent of 6 in a part of exponent 5 gives 32 samples.
                    const int xcb = std::min(P.CbW, ex), ycb = std::min(P.CbH, ey);
                    const int64_t x0 = std::max(band.X0, ox), y0 = std::max(band.Y0, oy);
                    const int64_t x1 = std::min(ox + (int64_t(1) << ex), band.X1), y1 = std::min(oy + (int64_t(1) << ey), band.Y1);
                    // A precinct may miss one band and still touch another. CbW and CbH then stay
                    // 0 and no trees are made, which JpxReadPacket checks before using them.
                    if (!(x0 < x1 && y0 < y1))
                        continue;
                    // Code-blocks too lie on a grid from 0. With x0 = 70, x1 = 200 and 64-sample
                    // blocks, columns 1 to 3 are touched and clipped to 70-128, 128-192 and
                    // 192-200.
                    const int64_t cbx0 = JpxFloorDiv64(x0, int64_t(1) << xcb), cby0 = JpxFloorDiv64(y0, int64_t(1) << ycb);
                    const int64_t cbw = JpxCeilDiv64(x1, int64_t(1) << xcb) - cbx0, cbh = JpxCeilDiv64(y1, int64_t(1) << ycb) - cby0;
                    Charge(cbw * cbh * 256);
                    ATc.Charged += cbw * cbh * 256;
                    pb.MaxZeroBp = std::max(band.Mb, 0);
                    pb.CbX0 = cbx0;
                    pb.CbY0 = cby0;
                    pb.CbW = static_cast<int32_t>(cbw);
                    pb.CbH = static_cast<int32_t>(cbh);
                    // One leaf per code-block, with the leaf number equal to the index in Blocks.
                    pb.Incl = std::make_unique<TJpxTagTree>(pb.CbW, pb.CbH);
                    pb.Imsb = std::make_unique<TJpxTagTree>(pb.CbW, pb.CbH);
                    pb.Blocks.resize(static_cast<size_t>(cbw * cbh));
                    for (int64_t m = 0; m < cbh; ++m)
                        for (int64_t n = 0; n < cbw; ++n) {
                            TJpxCodeBlock& cb = pb.Blocks[static_cast<size_t>(m * cbw + n)];
                            cb.X0 = std::max((cbx0 + n) << xcb, x0);
                            cb.Y0 = std::max((cby0 + m) << ycb, y0);
                            cb.X1 = std::min((cbx0 + n + 1) << xcb, x1);
                            cb.Y1 = std::min((cby0 + m + 1) << ycb, y1);
                        }
                }
            }
    }
}

namespace {

// How many passes a segment starting at pass AQ may hold. Style bit 0x04 ends a segment after
// every pass. With bit 0x01 the first ten passes share one, then two raw passes alternate with one
// cleanup pass: AQ = 10 gives 2, 12 gives 1, 13 gives 2. This must agree with the j >= 10 test in
// JpxDecodeCodeBlock.
int32_t JpxSegPassLimit(int32_t AStyle, int32_t AQ)
{
    if (AStyle & 0x04)
        return 1;
    if (!(AStyle & 0x01))
        return 109;
    if (AQ < 10)
        return 10 - AQ;
    return (AQ - 10) % 3 == 0 ? 2 : 1;
}

// A length read from the header, waiting for its bytes in the body. The segment is named by index
// because SegData may grow, and so move, while the header is still being read.
struct TJpxChunk {
    TJpxCodeBlock* Block;
    int64_t Len;
    size_t SegIndex;
};

// One packet of one precinct (T.800 B.9, B.10).
void JpxReadPacket(TJpxTileComp& ATc, TJpxPrecinct& APrec, int32_t ALayer, TJpxBitReader& AReader, int64_t& APos, const TBytes& AData,
                   const TBytes& AHeaders, bool APacked, bool AEph, bool ASop, int64_t& AWork, int64_t AWorkLimit)
{
    const int64_t size = static_cast<int64_t>(AData.size());
    // The marker is optional even when announced, so it is looked for and its six bytes skipped
    // only if present. It stands in the tile's data with packed headers as well.
    if (ASop && APos + 2 <= size && AData[static_cast<size_t>(APos)] == 0xFF && AData[static_cast<size_t>(APos + 1)] == 0x91)
        APos += 6;
    // In-band headers start afresh at the data position; packed ones continue where the previous
    // packet's header ended.
    if (!APacked) {
        AReader.Data = AData.data();
        AReader.Pos = APos;
        AReader.Stop = size;
        AReader.Buf = 0;
        AReader.Ct = 0;
    }
    std::vector<TJpxChunk> chunks;
    // A 0 here is an empty packet, which is also what exhausted header data looks like.
    if (AReader.Bit()) {
        const int32_t style = ATc.Params.CbStyle;
        for (size_t b = 0; b < APrec.Bands.size(); ++b) {
            TJpxPrecBand& pb = APrec.Bands[b];
            if (pb.CbW == 0 || pb.CbH == 0)
                continue;
            // Blocks under an inclusion-tree node that stays above this layer read no
            // bits and are passed over: many layers of empty packets cost little.
            for (size_t j = 0; j < pb.Blocks.size(); ++j) {
                if (++AWork > AWorkLimit)
                    throw EpdfJpxError("JPEG 2000: Paketköpfe zu aufwendig");
                TJpxCodeBlock& cb = pb.Blocks[j];
                bool contributes;
                if (cb.Included)
                    contributes = AReader.Bit() != 0;
                else {
                    // The tree's value is the first layer that includes the block, hence the
                    // threshold ALayer + 1. A dead run holds no block included earlier, so no bit
                    // is missed; one is taken off for the loop's own ++j.
                    contributes = pb.Incl->Decode(AReader, static_cast<int32_t>(j), ALayer + 1);
                    if (!contributes)
                        j += static_cast<size_t>(pb.Incl->DeadRun(static_cast<int32_t>(j), ALayer + 1) - 1);
                }
                if (!contributes)
                    continue;
                if (!cb.Included) {
                    // The missing bit-planes cannot exceed the band's; exhausted header
                    // data (read as 0 bits) would otherwise never end this loop.
                    int32_t t = 1;
                    while (!pb.Imsb->Decode(AReader, static_cast<int32_t>(j), t)) {
                        if (++t > pb.MaxZeroBp + 1)
                            throw EpdfJpxError("JPEG 2000: Paketkopf beschädigt");
                    }
                    // The first threshold that succeeds is one above the value: a tree value of 3
                    // answers true at t = 4.
                    cb.ZeroBp = t - 1;
                    cb.Included = true;
                }
                // The number of new passes in a prefix code: 0 is 1, 10 is 2, two more bits give 3
                // to 5, five more give 6 to 36, and seven more give 37 to 164.
                int32_t n;
                if (!AReader.Bit())
                    n = 1;
                else if (!AReader.Bit())
                    n = 2;
                else {
                    const uint32_t v = AReader.Bits(2);
                    if (v < 3)
                        n = 3 + static_cast<int32_t>(v);
                    else {
                        const uint32_t w = AReader.Bits(5);
                        n = w < 31 ? 6 + static_cast<int32_t>(w) : 37 + static_cast<int32_t>(AReader.Bits(7));
                    }
                }
                // Each 1 bit widens the length field, and the block keeps that width for later
                // packets.
                while (AReader.Bit())
                    if (++cb.Lblock > 32)
                        throw EpdfJpxError("JPEG 2000: Paketkopf beschädigt");
                int32_t q = cb.TotalPasses;
                // Each segment touched has its own length. In bypass mode with 8 passes done and 5
                // new ones, the open segment takes 2, the next 2 and the last 1, so three lengths
                // are read.
                while (n > 0) {
                    int32_t capacity;
                    bool fresh = cb.SegData.empty() || cb.SegPasses.back() >= cb.SegMax.back();
                    if (fresh)
                        capacity = JpxSegPassLimit(style, q);
                    else
                        capacity = cb.SegMax.back() - cb.SegPasses.back();
                    const int32_t m = std::min(n, capacity);
                    // Five passes with Lblock 3 take 3 + 2 = 5 bits.
                    const int bits = cb.Lblock + JpxFloorLog2(m);
                    if (bits > 32)
                        throw EpdfJpxError("JPEG 2000: Paketkopf beschädigt");
                    const int64_t len = AReader.Bits(bits);
                    if (fresh) {
                        cb.SegData.emplace_back();
                        cb.SegPasses.push_back(m);
                        cb.SegMax.push_back(capacity);
                    } else {
                        cb.SegPasses.back() += m;
                    }
                    chunks.push_back({&cb, len, cb.SegData.size() - 1});
                    q += m;
                    n -= m;
                }
                cb.TotalPasses = q;
            }
        }
    }
    AReader.Align();
    const TBytes& headerBytes = APacked ? AHeaders : AData;
    const int64_t hsize = static_cast<int64_t>(headerBytes.size());
    if (AEph && AReader.Pos + 2 <= hsize && headerBytes[static_cast<size_t>(AReader.Pos)] == 0xFF &&
        headerBytes[static_cast<size_t>(AReader.Pos + 1)] == 0x92)
        AReader.Pos += 2;
    if (!APacked)
        APos = AReader.Pos;
    // Bodies follow in the order of their lengths, and a segment may collect bytes over several
    // layers. When data is cut short the rest is taken but APos still moves by the full length,
    // leaving it beyond the end so that DecodePackets stops.
    for (const auto& c : chunks) {
        TBytes& seg = c.Block->SegData[c.SegIndex];
        if (APos < size) {
            const int64_t take = std::min(c.Len, size - APos);
            seg.insert(seg.end(), AData.begin() + APos, AData.begin() + APos + take);
        }
        APos += c.Len;
    }
}

// One precinct with its sort key for the position-led progressions.
struct TJpxPk {
    int32_t C, R;
    int64_t P;
    int64_t Key[4];
};

}

void TJpxDecoder::DecodePackets(int32_t ATile, std::vector<TJpxTileComp>& AComps)
{
    TTileInfo& tile = FTiles[static_cast<size_t>(ATile)];
    const bool packed = !tile.Headers.empty();
    TJpxBitReader reader;
    if (packed) {
        reader.Data = tile.Headers.data();
        reader.Stop = static_cast<int64_t>(tile.Headers.size());
    }
    int64_t pos = 0;
    const int64_t size = static_cast<int64_t>(tile.Data.size());
    const int32_t comps = static_cast<int32_t>(AComps.size());
    // Every packet header takes at least one byte: a layer count above the tile's bytes
    // names packets the data cannot hold. The headers' work is tied to the bytes too.
    const int64_t bytes = size + static_cast<int64_t>(tile.Headers.size());
    if (tile.Layers > bytes)
        throw EpdfJpxError("JPEG 2000: mehr Qualitätsschichten als Daten");
    // FTier2Work runs on across calls, so the limit starts from its present value and gives this
    // call an allowance of its own.
    const int64_t workLimit = FTier2Work + KTier2BaseWork + KTier2WorkPerByte * bytes;
    std::vector<TPoc> pocs = tile.Pocs;
    if (pocs.empty()) {
        TPoc all;
        all.LYE = std::max(tile.Layers, 1);
        for (const auto& tc : AComps)
            all.RE = std::max(all.RE, static_cast<int32_t>(tc.Res.size()));
        all.CE = comps;
        all.Order = tile.ProgOrder;
        pocs.push_back(all);
    }
    // Once the data is used up nothing more can be read: in-band packets stop at the end
    // of the tile's data, and packed headers past their end read as empty packets.
    auto exhausted = [&]() { return packed ? reader.Pos > reader.Stop : pos >= size; };
    auto readAt = [&](int32_t c, int32_t r, int64_t p, int32_t l) {
        TJpxTileComp& tc = AComps[static_cast<size_t>(c)];
        if (r >= static_cast<int32_t>(tc.Res.size()))
            return;
        TJpxResolution& res = tc.Res[static_cast<size_t>(r)];
        if (p >= static_cast<int64_t>(res.Precincts.size()))
            return;
        TJpxPrecinct& prec = res.Precincts[static_cast<size_t>(p)];
        // Progression entries may overlap: after one that ends at layer 2, another starting again
        // at layer 0 passes over layers 0 and 1 without reading. A layer that would leave a gap is
        // passed over too.
        if (l != prec.LayersDone || (!packed && pos >= size))
            return;
        JpxReadPacket(tc, prec, l, reader, pos, tile.Data, tile.Headers, packed, tile.Eph, tile.Sop, FTier2Work, workLimit);
        prec.LayersDone = l + 1;
        ++FPacketsRead;
    };
    const int32_t layers = std::max(tile.Layers, 1);
    for (TPoc e : pocs) {
        // A layer end beyond the tile's layers names packets the codestream does not have.
        e.LYE = std::min(e.LYE, layers);
        const int32_t ce = std::min(e.CE, comps);
        if (e.Order == 0 || e.Order == 1) {
            const bool layerFirst = e.Order == 0;
            const int32_t outer = layerFirst ? e.LYE : e.RE;
            for (int32_t a = layerFirst ? 0 : e.RS; a < outer; ++a) {
                // One loop nest serves both orders: the outer variable fixes either a single layer
                // or a single resolution, and the other range stays whole. In order 1, a = 2 reads
                // every layer of resolution 2.
                const int32_t lFrom = layerFirst ? a : 0, lTo = layerFirst ? a + 1 : e.LYE;
                const int32_t rFrom = layerFirst ? e.RS : a, rTo = layerFirst ? e.RE : a + 1;
                for (int32_t l = lFrom; l < lTo && !exhausted(); ++l)
                    for (int32_t r = rFrom; r < rTo && !exhausted(); ++r)
                        for (int32_t c = e.CS; c < ce; ++c) {
                            const TJpxTileComp& tc = AComps[static_cast<size_t>(c)];
                            if (r >= static_cast<int32_t>(tc.Res.size()))
                                continue;
                            const int64_t n = static_cast<int64_t>(tc.Res[static_cast<size_t>(r)].Precincts.size());
                            for (int64_t p = 0; p < n && !exhausted(); ++p)
                                readAt(c, r, p, l);
                        }
            }
            continue;
        }
        // Counted beforehand so that the list is charged before it grows.
        int64_t positions = 0;
        for (int32_t c = e.CS; c < ce; ++c)
            for (int32_t r = e.RS; r < std::min(e.RE, static_cast<int32_t>(AComps[static_cast<size_t>(c)].Res.size())); ++r)
                positions += static_cast<int64_t>(AComps[static_cast<size_t>(c)].Res[static_cast<size_t>(r)].Precincts.size());
        Charge(positions * static_cast<int64_t>(sizeof(TJpxPk)));
        std::vector<TJpxPk> list;
        for (int32_t c = e.CS; c < ce; ++c) {
            const TJpxTileComp& tc = AComps[static_cast<size_t>(c)];
            for (int32_t r = e.RS; r < std::min(e.RE, static_cast<int32_t>(tc.Res.size())); ++r) {
                const auto& precs = tc.Res[static_cast<size_t>(r)].Precincts;
                for (size_t p = 0; p < precs.size(); ++p) {
                    TJpxPk k{c, r, static_cast<int64_t>(p), {0, 0, 0, 0}};
                    const int64_t rx = precs[p].RefX, ry = precs[p].RefY;
                    // The key lists the loop variables from outermost to innermost, so sorting
                    // gives the packet order of nested position loops without stepping over empty
                    // positions.
                    if (e.Order == 2)
                        k.Key[0] = r, k.Key[1] = ry, k.Key[2] = rx, k.Key[3] = c;
                    else if (e.Order == 3)
                        k.Key[0] = ry, k.Key[1] = rx, k.Key[2] = c, k.Key[3] = r;
                    else
                        k.Key[0] = c, k.Key[1] = ry, k.Key[2] = rx, k.Key[3] = r;
                    list.push_back(k);
                }
            }
        }
        // Equal keys keep the order of making (component, resolution, precinct).
        std::sort(list.begin(), list.end(), [](const TJpxPk& a, const TJpxPk& b) {
            if (!std::equal(a.Key, a.Key + 4, b.Key))
                return std::lexicographical_compare(a.Key, a.Key + 4, b.Key, b.Key + 4);
            return std::tie(a.C, a.R, a.P) < std::tie(b.C, b.R, b.P);
        });
        // In these orders the layer is innermost: a precinct is read through all its layers before
        // the next begins.
        for (const auto& k : list)
            for (int32_t l = 0; l < e.LYE && !exhausted(); ++l)
                readAt(k.C, k.R, k.P, l);
        // The list lives for one progression entry, so its share goes back before the next entry
        // charges its own.
        Release(positions * static_cast<int64_t>(sizeof(TJpxPk)));
    }
    // Counts tiles whose packets used up the data to the byte; a body cut short leaves pos above
    // size.
    if (!packed && pos == size)
        ++FTilesExact;
}

}
