// JPEG 2000 reconstruction (ITU-T T.800 Annexes F and G) and the 8-bit image the decoder
// hands out: inverse wavelet, component transform, level shift, tile placement, then
// the JP2 palette, opacity, sYCC and the scaling to 8 bits.

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velPdf/Jpx/JpxInternal.h"

namespace velPdf {

namespace {

// Mirrors a coordinate into I0..I1-1 about the first and last sample, without repeating them.
// Short ranges can need several turns: with I0 = 0 and I1 = 2, -3 goes to 3, then to -1, then to
// 1. The range must hold at least two samples; with one, the two reflections would undo each other
// forever. A reflection keeps the parity of I, so a mirrored low sample still stands in for a low
// one.
int64_t JpxReflect(int64_t I, int64_t I0, int64_t I1)
{
    while (I < I0 || I >= I1) {
        if (I < I0)
            I = 2 * I0 - I;
        if (I >= I1)
            I = 2 * (I1 - 1) - I;
    }
    return I;
}

// Cells kept on either side of a 5/3 line. The odd sample next to an end needs its reconstructed
// even neighbour outside, which in turn needs the odd sample beyond that, so fewer than 2 cells
// would read outside the buffer.
constexpr int64_t KJpxPad = 4;

// One-dimensional inverse 5/3 over the samples with coordinates I0..I1-1 (stride AStep).
void JpxIdwt53(int32_t* AData, int64_t AStep, int64_t I0, int64_t I1, std::vector<int64_t>& AExt)
{
    const int64_t n = I1 - I0;
    if (n <= 0)
        return;
    // A lone sample has no neighbours to lift with: at an even coordinate it is kept, at an odd
    // one it is halved. It has to leave here because JpxReflect does not end on a range of one.
    if (n == 1) {
        if (I0 & 1)
            AData[0] /= 2;
        return;
    }
    // The caller passes the same buffer for line after line, so it is seldom reallocated. Its
    // 64-bit cells keep the sums of the lifting steps from overflowing on extreme coefficients.
    AExt.resize(static_cast<size_t>(n + 2 * KJpxPad));
    auto ext = [&](int64_t i) -> int64_t& { return AExt[static_cast<size_t>(i - I0 + KJpxPad)]; };
    for (int64_t i = I0 - KJpxPad; i < I1 + KJpxPad; ++i)
        ext(i) = AData[(JpxReflect(i, I0, I1) - I0) * AStep];
    // Even samples are restored first, and also just outside the line, because the odd step reads
    // them there. With low 10 at coordinate 0 and high 3 at 1: the even sample is 10 - floor((3 +
    // 3 + 2) / 4) = 8, its mirror at 2 likewise, and the odd one becomes 3 + floor((8 + 8) / 2) =
    // 11. Parity is that of the absolute coordinate, not of the index in the line.
    for (int64_t i = I0 - KJpxPad + 1; i < I1 + KJpxPad - 1; ++i)
        if ((i & 1) == 0)
            ext(i) = ext(i) - JpxFloorDiv64(ext(i - 1) + ext(i + 1) + 2, 4);
    for (int64_t i = I0; i < I1; ++i)
        if (i & 1)
            ext(i) = ext(i) + JpxFloorDiv64(ext(i - 1) + ext(i + 1), 2);
    // Damaged data can push results past 32 bits, so they are limited rather than wrapped.
    for (int64_t i = I0; i < I1; ++i)
        AData[(i - I0) * AStep] = static_cast<int32_t>(std::clamp<int64_t>(ext(i), INT32_MIN, INT32_MAX));
}

// The 9/7 lifting constants and steps. Each step is formed in double from the float
// samples and rounded back to float, sample by sample, so that the vector forms below
// give the very samples of the one-sample form.
constexpr double KJpx97K = 1.230174104914001, KJpx97Delta = 0.443506852043971, KJpx97Gamma = 0.882911075530934,
                 KJpx97Beta = -0.052980118572961, KJpx97Alpha = -1.586134342059924;

// ADst[i] = ADst[i] - AC * (AA[i] + AB[i]) for i < AN.
void JpxLift97(float* ADst, const float* AA, const float* AB, double AC, int64_t AN)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128d c = _mm_set1_pd(AC);
    // Four floats per turn, widened to two pairs of doubles because a 128-bit register holds two.
    // The movehl calls bring the upper two floats down to where the widening conversion reads
    // them.
    for (; i + 4 <= AN; i += 4) {
        const __m128 d = _mm_loadu_ps(ADst + i), a = _mm_loadu_ps(AA + i), b = _mm_loadu_ps(AB + i);
        const __m128d lo = _mm_sub_pd(_mm_cvtps_pd(d), _mm_mul_pd(c, _mm_add_pd(_mm_cvtps_pd(a), _mm_cvtps_pd(b))));
        const __m128d hi = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(d, d)),
                                      _mm_mul_pd(c, _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_cvtps_pd(_mm_movehl_ps(b, b)))));
        _mm_storeu_ps(ADst + i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
#endif
    // The up to three samples left over by the vector loop, or the whole run without SSE2.
    for (; i < AN; ++i)
        ADst[i] = static_cast<float>(ADst[i] - AC * (static_cast<double>(AA[i]) + AB[i]));
}

// ADst[i] = ASrc[i] * K (AUp) or ASrc[i] / K for i < AN.
void JpxScale97(float* ADst, const float* ASrc, bool AUp, int64_t AN)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128d k = _mm_set1_pd(KJpx97K);
    // A group is loaded in full before it is stored at the same indices, so ADst may be ASrc
    // itself; the column pass of JpxInverse97 relies on this.
    for (; i + 4 <= AN; i += 4) {
        const __m128 s = _mm_loadu_ps(ASrc + i);
        const __m128d lo = _mm_cvtps_pd(s), hi = _mm_cvtps_pd(_mm_movehl_ps(s, s));
        const __m128d a = AUp ? _mm_mul_pd(lo, k) : _mm_div_pd(lo, k), b = AUp ? _mm_mul_pd(hi, k) : _mm_div_pd(hi, k);
        _mm_storeu_ps(ADst + i, _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
    }
#endif
    for (; i < AN; ++i)
        ADst[i] = static_cast<float>(AUp ? ASrc[i] * KJpx97K : ASrc[i] / KJpx97K);
}

// The samples of one row of a sub-band (or of the lower resolution's plane) of AW x AH
// samples held in AData, ACount of them from ADst on, scaled as JpxScale97; samples the
// band does not hold are 0.
void JpxBandRow97(float* ADst, int64_t ACount, const std::vector<float>& AData, int64_t AW, int64_t AH, int64_t ARow, bool AUp)
{
    int64_t have = 0;
    // Both the declared width and the real length of the array limit the copy. For ACount 5 from a
    // band 4 wide with a full row, 4 samples are scaled and the fifth is filled with 0.
    if (ARow >= 0 && ARow < AH && static_cast<int64_t>(AData.size()) > ARow * AW)
        have = std::min({ACount, AW, static_cast<int64_t>(AData.size()) - ARow * AW});
    if (have > 0)
        JpxScale97(ADst, AData.data() + ARow * AW, AUp, have);
    // A negative width would make the count negative, so the fill starts at 0 at the earliest.
    std::fill(ADst + std::max<int64_t>(have, 0), ADst + ACount, 0.0f);
}

// The first sample of row ARow of such a band, 0 when the band does not hold it.
float JpxBandAt97(const std::vector<float>& AData, int64_t AW, int64_t AH, int64_t ARow)
{
    const int64_t at = ARow * AW;
    return AW > 0 && ARow >= 0 && ARow < AH && at < static_cast<int64_t>(AData.size()) ? AData[static_cast<size_t>(at)] : 0.0f;
}

// The symmetric extension of a half of a line (low or high samples) kept in the cells
// before and after its AN samples: the neighbour across either end is the sample of the
// same half next to that end.
void JpxMirror97(float* AHalf, int64_t AN)
{
    // Needs AN of at least 1 and a spare cell on both sides. For a line at coordinates 0..4 the
    // high samples sit at 1 and 3; the cell before them stands for -1, which mirrors to 1, and the
    // cell after them for 5, which mirrors to 3.
    AHalf[-1] = AHalf[0];
    AHalf[AN] = AHalf[AN - 1];
}

// The integer nearest to AV (ties to even) plus AShift, limited to 0..AMax (a shift of at
// most 2^30 and a limit below 2^31); what is not a number gives 0.
int32_t JpxRoundSample(float AV, int64_t AShift, int64_t AMax)
{
    // Beyond 2^32 either way the limits decide whatever the shift.
    const float v = AV >= -4294967296.0f ? std::min(AV, 4294967296.0f) : -4294967296.0f;
#if defined(__SSE2__) && defined(__x86_64__)
    // The conversion follows the current rounding mode, by default nearest with ties to even, as
    // nearbyint does in the other branch. A value of 2.5 with shift 128 gives 2 + 128 = 130.
    const int64_t r = _mm_cvtss_si64(_mm_set_ss(v));
#else
    const auto r = static_cast<int64_t>(std::nearbyint(v));
#endif
    return static_cast<int32_t>(std::clamp<int64_t>(r + AShift, 0, AMax));
}

// The inverse 9/7 transform of a tile-component (T.800 F.3.8, F.4.8): per resolution the
// rows are put together from the lower plane and the high bands and transformed in
// halves, then the columns are transformed a whole row of samples at a time.
void JpxInverse97(TJpxTileComp& ATc)
{
    // Resolution 0 has a single band, the coarsest low-pass plane. Without further resolutions the
    // loop is skipped and this plane is the result.
    const auto& res0 = ATc.Res[0];
    std::vector<float> plane = res0.Bands[0].CoefF;
    int64_t pw = res0.X1 - res0.X0, ph = res0.Y1 - res0.Y0;
    std::vector<float> low, high;
    for (size_t r = 1; r < ATc.Res.size(); ++r) {
        const TJpxResolution& res = ATc.Res[r];
        // An inverted or empty extent counts as 0 samples, so the array size below cannot become
        // negative.
        const int64_t rx0 = res.X0, ry0 = res.Y0, w = std::max<int64_t>(res.X1 - res.X0, 0), h = std::max<int64_t>(res.Y1 - res.Y0, 0);
        std::vector<float> next(static_cast<size_t>(w * h), 0.0f);
        // First row of the low and of the high bands in their own coordinates. With ry0 = 3, cy is
        // 2 and fy is 1: row 3 is high row 3 / 2 - 1 = 0, and row 4 is low row 4 / 2 - 2 = 0.
        const int64_t cy = JpxCeilDiv64(ry0, 2), fy = JpxFloorDiv64(ry0, 2);
        // The low samples sit at even coordinates: with an odd first column the line
        // starts with a high one, and the low sample k lies between high samples k and
        // k + 1 (between k - 1 and k otherwise).
        const int px = static_cast<int>(rx0 & 1);
        // A line of 5 samples has 3 low and 2 high ones from an even start, 2 low and 3 high ones
        // from an odd start.
        const int64_t nLow = px ? w / 2 : (w + 1) / 2, nHigh = w - nLow;
        // One cell more at either end for JpxMirror97. The pointers to the first real sample are
        // taken after the assign calls, which may move the storage.
        low.assign(static_cast<size_t>(nLow + 2), 0.0f);
        high.assign(static_cast<size_t>(nHigh + 2), 0.0f);
        float* l = low.data() + 1;
        float* hh = high.data() + 1;
        for (int64_t y = ry0; y < ry0 + h && w > 0; ++y) {
            const bool oy = y & 1;
            // Band 0 is high across columns only, band 1 across rows only, band 2 both ways. An
            // even row therefore joins the lower plane with band 0, an odd row band 1 with band 2.
            const TJpxBand& hiBand = res.Bands[oy ? 2 : 0];
            const int64_t sy = y / 2 - (oy ? fy : cy);
            float* out = next.data() + (y - ry0) * w;
            if (w == 1) {
                // A single sample: a low one stays, a high one is halved.
                if (px) {
                    out[0] = static_cast<float>(JpxBandAt97(hiBand.CoefF, hiBand.Width(), hiBand.Height(), sy) / 2.0);
                } else {
                    const TJpxBand& lowBand = res.Bands[1];
                    out[0] = oy ? JpxBandAt97(lowBand.CoefF, lowBand.Width(), lowBand.Height(), sy) : JpxBandAt97(plane, pw, ph, sy);
                }
            } else {
                // Undoes the scaling before the lifting: the low half is multiplied by K, the high
                // half divided by it. From two columns on, both halves hold at least one sample,
                // as the mirroring needs.
                if (oy)
                    JpxBandRow97(l, nLow, res.Bands[1].CoefF, res.Bands[1].Width(), res.Bands[1].Height(), sy, true);
                else
                    JpxBandRow97(l, nLow, plane, pw, ph, sy, true);
                JpxBandRow97(hh, nHigh, hiBand.CoefF, hiBand.Width(), hiBand.Height(), sy, false);
                JpxMirror97(l, nLow);
                JpxMirror97(hh, nHigh);
                // The steps undo the forward transform in reverse order, so their sequence is
                // fixed. Each one changes one half from the other, and the changed half must be
                // mirrored again before the next step reads across its ends. The last step needs
                // no mirroring, since no further step reads the high half.
                JpxLift97(l, hh + px - 1, hh + px, KJpx97Delta, nLow);
                JpxMirror97(l, nLow);
                JpxLift97(hh, l - px, l + 1 - px, KJpx97Gamma, nHigh);
                JpxMirror97(hh, nHigh);
                JpxLift97(l, hh + px - 1, hh + px, KJpx97Beta, nLow);
                JpxMirror97(l, nLow);
                JpxLift97(hh, l - px, l + 1 - px, KJpx97Alpha, nHigh);
                // Interleaves the halves again: the output starts with the half that owns the
                // first coordinate, the high one when rx0 is odd.
                const float* first = px ? hh : l;
                const float* second = px ? l : hh;
                for (int64_t j = 0; j < w; j += 2)
                    out[j] = first[j / 2];
                for (int64_t j = 1; j < w; j += 2)
                    out[j] = second[j / 2];
            }
        }
        // The counterpart of the single-sample case for columns: one odd row is halved, one even
        // row stays as the row pass left it.
        if (w > 0 && h == 1 && (ry0 & 1)) {
            for (int64_t x = 0; x < w; ++x)
                next[static_cast<size_t>(x)] = static_cast<float>(next[static_cast<size_t>(x)] / 2.0);
        } else if (w > 0 && h >= 2) {
            // One reflection is enough, because the lifting asks for at most one row outside and
            // there are at least two rows. With ry0 = 0 and h = 2, row -1 is row 1 and row 2 is
            // row 0. As the real row is returned, values updated by an earlier step are seen
            // without copying any border.
            auto row = [&](int64_t y) -> float* {
                // The symmetric extension across the first and the last row.
                if (y < ry0)
                    y = 2 * ry0 - y;
                else if (y >= ry0 + h)
                    y = 2 * (ry0 + h - 1) - y;
                return next.data() + (y - ry0) * w;
            };
            for (int64_t y = ry0; y < ry0 + h; ++y)
                JpxScale97(row(y), row(y), (y & 1) == 0, w);
            auto lift = [&](int64_t AParity, double AC) {
                // Starts at the first row of the wanted parity: with ry0 = 3 and parity 0 that is
                // row 4. The neighbours, mirrored ones too, have the other parity, so the row
                // being written is not one of those being read.
                for (int64_t y = ry0 + ((ry0 & 1) != AParity ? 1 : 0); y < ry0 + h; y += 2)
                    JpxLift97(row(y), row(y - 1), row(y + 1), AC, w);
            };
            lift(0, KJpx97Delta);
            lift(1, KJpx97Gamma);
            lift(0, KJpx97Beta);
            lift(1, KJpx97Alpha);
        }
        // This plane becomes the low-pass input of the next resolution, and its size must go with
        // it.
        plane = std::move(next);
        pw = w;
        ph = h;
    }
    ATc.DataF = std::move(plane);
}

// The inverse 5/3 transform of a tile-component.
void JpxInverse53(TJpxTileComp& ATc)
{
    const auto& res0 = ATc.Res[0];
    std::vector<int32_t> plane = res0.Bands[0].Coef;
    int64_t pw = res0.X1 - res0.X0, ph = res0.Y1 - res0.Y0;
    std::vector<int64_t> ext;
    for (size_t r = 1; r < ATc.Res.size(); ++r) {
        const TJpxResolution& res = ATc.Res[r];
        const int64_t rx0 = res.X0, ry0 = res.Y0, w = std::max<int64_t>(res.X1 - res.X0, 0), h = std::max<int64_t>(res.Y1 - res.Y0, 0);
        std::vector<int32_t> next(static_cast<size_t>(w * h), 0);
        // Ceiling halves are the origins of the low samples, floor halves those of the high ones.
        // With rx0 = 3, column 5 is high sample 5 / 2 - 1 = 1 and column 4 is low sample 4 / 2 - 2
        // = 0.
        const int64_t cx = JpxCeilDiv64(rx0, 2), cy = JpxCeilDiv64(ry0, 2), fx = JpxFloorDiv64(rx0, 2), fy = JpxFloorDiv64(ry0, 2);
        for (int64_t y = ry0; y < ry0 + h; ++y)
            for (int64_t x = rx0; x < rx0 + w; ++x) {
                const bool ox = x & 1, oy = y & 1;
                int64_t sx, sy, sw, sh;
                const std::vector<int32_t>* src;
                // Puts the four quarters into one interleaved plane by the parity of the absolute
                // coordinates; the lifting then runs in place.
                if (!ox && !oy) {
                    sx = x / 2 - cx, sy = y / 2 - cy, sw = pw, sh = ph, src = &plane;
                } else {
                    const TJpxBand& band = res.Bands[static_cast<size_t>(ox && !oy ? 0 : !ox && oy ? 1 : 2)];
                    sx = x / 2 - (ox ? fx : cx);
                    sy = y / 2 - (oy ? fy : cy);
                    sw = band.Width(), sh = band.Height(), src = &band.Coef;
                }
                // Coefficients that a band does not hold stay 0 from the creation of the plane.
                if (sx >= 0 && sy >= 0 && sx < sw && sy < sh && static_cast<size_t>(sy * sw + sx) < src->size())
                    next[static_cast<size_t>((y - ry0) * w + (x - rx0))] = (*src)[static_cast<size_t>(sy * sw + sx)];
            }
        // A resolution without rows or without columns has nothing to transform.
        for (int64_t y = 0; w > 0 && y < h; ++y)
            JpxIdwt53(next.data() + y * w, 1, rx0, rx0 + w, ext);
        // Columns are handled as lines with a stride of one row. They must come after the rows:
        // the 5/3 steps round down, so the other order could give different integers and lose
        // exact reconstruction.
        for (int64_t x = 0; h > 0 && x < w; ++x)
            JpxIdwt53(next.data() + x, w, ry0, ry0 + h, ext);
        plane = std::move(next);
        pw = w;
        ph = h;
    }
    ATc.Data = std::move(plane);
}

}

void TJpxDecoder::InverseDwt(TJpxTileComp& ATc)
{
    // Room for two 4-byte planes of the full size: the result and the lower plane that lives
    // beside it during a step. The amount is also noted in the tile-component, from where
    // DecodeTile gives it back.
    const int64_t bytes = std::max<int64_t>(ATc.X1 - ATc.X0, 0) * std::max<int64_t>(ATc.Y1 - ATc.Y0, 0) * 8;
    Charge(bytes);
    ATc.Charged += bytes;
    if (ATc.Params.Reversible)
        JpxInverse53(ATc);
    else
        JpxInverse97(ATc);
}

// Undoes the component transform in place, then adds the level shift and writes the tile into the
// planes of FOut. The transform has to come first, as it works on values centred on 0.
void TJpxDecoder::ComposeTile(std::vector<TJpxTileComp>& AComps, const TTileInfo& ATile)
{
    // The transform mixes samples at equal indices, so it needs three components of one size and
    // of one wavelet kind with complete arrays. Otherwise the components go on unchanged.
    if (ATile.Mct == 1 && AComps.size() >= 3) {
        TJpxTileComp &a = AComps[0], &b = AComps[1], &c = AComps[2];
        const bool same = a.X1 - a.X0 == b.X1 - b.X0 && a.X1 - a.X0 == c.X1 - c.X0 && a.Y1 - a.Y0 == b.Y1 - b.Y0 && a.Y1 - a.Y0 == c.Y1 - c.Y0;
        const size_t n = static_cast<size_t>(std::max<int64_t>(a.X1 - a.X0, 0) * std::max<int64_t>(a.Y1 - a.Y0, 0));
        if (same && a.Params.Reversible && b.Params.Reversible && c.Params.Reversible && a.Data.size() >= n && b.Data.size() >= n && c.Data.size() >= n) {
            for (size_t i = 0; i < n; ++i) {
                // The inputs are copied because the three results overwrite them. For 100, 10 and
                // -6: t = 100 - floor(4 / 4) = 99, which gives 93, 99 and 109.
                const int64_t y0 = a.Data[i], y1 = b.Data[i], y2 = c.Data[i];
                const int64_t t = y0 - JpxFloorDiv64(y1 + y2, 4);
                a.Data[i] = static_cast<int32_t>(std::clamp<int64_t>(y2 + t, INT32_MIN, INT32_MAX));
                b.Data[i] = static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
                c.Data[i] = static_cast<int32_t>(std::clamp<int64_t>(y1 + t, INT32_MIN, INT32_MAX));
            }
        } else if (same && !a.Params.Reversible && !b.Params.Reversible && !c.Params.Reversible && a.DataF.size() >= n && b.DataF.size() >= n &&
                   c.DataF.size() >= n) {
            // The results may leave the sample range here; JpxRoundSample limits them after the
            // level shift.
            for (size_t i = 0; i < n; ++i) {
                const double y = a.DataF[i], cb = b.DataF[i], cr = c.DataF[i];
                a.DataF[i] = static_cast<float>(y + 1.402 * cr);
                b.DataF[i] = static_cast<float>(y - 0.34413 * cb - 0.71414 * cr);
                c.DataF[i] = static_cast<float>(y + 1.772 * cb);
            }
        }
    }
    for (size_t c = 0; c < AComps.size(); ++c) {
        const TJpxTileComp& tc = AComps[c];
        const TComp& comp = FComps[c];
        const int64_t ox = JpxCeilDiv64(FXO, comp.Dx), oy = JpxCeilDiv64(FYO, comp.Dy);
        const int64_t w = std::max<int64_t>(tc.X1 - tc.X0, 0), h = std::max<int64_t>(tc.Y1 - tc.Y0, 0);
        // At depth 8 the shift is 128 and maxv 255, so -128..127 lands on 0..255. Depth must be at
        // least 1, and up to 31 the limit still fits the 32-bit planes.
        const int64_t shift = int64_t(1) << (comp.Depth - 1), maxv = (int64_t(1) << comp.Depth) - 1;
        auto& out = FOut[c];
        // The inverse wavelet fills Data for the 5/3 and DataF for the 9/7 transform; the sizes
        // decide below which one a row is read from.
        const size_t nData = tc.Data.size(), nDataF = tc.DataF.size();
        // The columns of the tile-component that fall on the component's plane.
        const int64_t j0 = std::clamp<int64_t>(ox - tc.X0, 0, w), j1 = std::clamp<int64_t>(FOutW[c] + ox - tc.X0, j0, w);
        for (int64_t i = 0; i < h; ++i) {
            const int64_t row = tc.Y0 + i - oy;
            if (row < 0 || row >= FOutH[c])
                continue;
            if (j1 <= j0)
                continue;
            // The plane starts at component coordinate (ox, oy), so the tile's own origin is made
            // relative to it.
            int32_t* dst = out.data() + row * FOutW[c] + (tc.X0 + j0 - ox);
            const int64_t n = j1 - j0;
            const size_t kFrom = static_cast<size_t>(i * w + j0), kTo = kFrom + static_cast<size_t>(n);
            if (kTo <= nData) {
                const int32_t* src = tc.Data.data() + kFrom;
                for (int64_t j = 0; j < n; ++j)
                    dst[j] = static_cast<int32_t>(std::clamp<int64_t>(src[j] + shift, 0, maxv));
            } else if (kFrom >= nData && kTo <= nDataF) {
                const float* src = tc.DataF.data() + kFrom;
                for (int64_t j = 0; j < n; ++j)
                    dst[j] = JpxRoundSample(src[j], shift, maxv);
            } else {
                // Rows that neither array covers as a whole go sample by sample. One that both
                // lack counts as a coefficient of 0 and comes out as the bare level shift.
                for (int64_t j = 0; j < n; ++j) {
                    const size_t k = kFrom + static_cast<size_t>(j);
                    dst[j] = k < nData    ? static_cast<int32_t>(std::clamp<int64_t>(tc.Data[k] + shift, 0, maxv))
                             : k < nDataF ? JpxRoundSample(tc.DataF[k], shift, maxv)
                                          : static_cast<int32_t>(std::clamp<int64_t>(shift, 0, maxv));
                }
            }
        }
    }
}

// Takes one tile from its packets to samples in FOut. What it charges to the budget is released on
// success and on failure alike, so that tiles do not add up.
void TJpxDecoder::DecodeTile(int32_t ATile)
{
    const int64_t p = ATile % FTilesX, q = ATile / FTilesX;
    // The tile's cell of the grid, cut to the image area. With tile width 100, tile origin 0 and
    // an image from 30 to 250, tile 0 spans 30..100 and tile 2 spans 200..250. p and q are 64-bit
    // so that the products do not wrap at 32 bits.
    const int64_t tx0 = std::max<int64_t>(FXTO + p * FXT, FXO), ty0 = std::max<int64_t>(FYTO + q * FYT, FYO);
    const int64_t tx1 = std::min<int64_t>(FXTO + (p + 1) * FXT, FXsiz), ty1 = std::min<int64_t>(FYTO + (q + 1) * FYT, FYsiz);
    TTileInfo& tile = FTiles[static_cast<size_t>(ATile)];
    if (tile.Data.empty() && tile.Headers.empty()) {
        // No packets: every coefficient and so every sample is 0, which the level shift
        // makes the middle of each component's range.
        for (size_t c = 0; c < FComps.size(); ++c) {
            const TComp& comp = FComps[c];
            const int64_t ox = JpxCeilDiv64(FXO, comp.Dx), oy = JpxCeilDiv64(FYO, comp.Dy);
            // Both edges are rounded up, and the right one is exclusive. A tile edge at 5 with Dx
            // 2 becomes 3 for the tiles on either side of it, so they neither overlap nor leave a
            // gap.
            const int64_t x0 = JpxCeilDiv64(tx0, comp.Dx) - ox, x1 = std::min(JpxCeilDiv64(tx1, comp.Dx) - ox, FOutW[c]);
            const int64_t y0 = JpxCeilDiv64(ty0, comp.Dy) - oy, y1 = std::min(JpxCeilDiv64(ty1, comp.Dy) - oy, FOutH[c]);
            const int32_t mid = static_cast<int32_t>(int64_t(1) << (comp.Depth - 1));
            for (int64_t y = std::max<int64_t>(y0, 0); y < y1; ++y)
                for (int64_t x = std::max<int64_t>(x0, 0); x < x1; ++x)
                    FOut[c][static_cast<size_t>(x + y * FOutW[c])] = mid;
        }
        return;
    }
    std::vector<TJpxTileComp> comps(FComps.size());
    int64_t charged = 0;
    try {
        for (size_t c = 0; c < FComps.size(); ++c) {
            // A tile's list replaces the main header's as a whole, so when it is not empty it
            // needs an entry for each component.
            comps[c].Params = tile.Params.empty() ? FParams[c] : tile.Params[c];
            BuildTileComp(comps[c], FComps[c], tx0, ty0, tx1, ty1);
        }
        if (!tile.Data.empty() || !tile.Headers.empty())
            DecodePackets(ATile, comps);
        // Packets of the components are interleaved, so they have been read for the whole tile
        // before any component is decoded. From here on the components are independent until
        // ComposeTile needs them together.
        for (auto& tc : comps) {
            DecodeBlocks(tc);
            InverseDwt(tc);
            // The bands are no longer needed once the samples exist.
            tc.Res.clear();
        }
        ComposeTile(comps, tile);
    } catch (...) {
        // Gives back what the tile-components had charged before the error travels on.
        for (const auto& tc : comps)
            charged += tc.Charged;
        Release(charged);
        throw;
    }
    for (const auto& tc : comps)
        charged += tc.Charged;
    Release(charged);
}

// Dividing the limit gives the same answer as comparing the product: a width of 40,000 allows
// 400,000,000 / 40,000 = 10,000 rows.
bool TJpxDecoder::ComponentFits(int64_t AW, int64_t AH)
{
    // Each side is below 2^32; the product is formed only when it cannot overflow.
    return AW <= 0 || AH <= KMaxComponentSamples / AW;
}

// For one tile of 1000 x 1000 and three full-size components: planes 12 million bytes, tile 36
// million, output 12 + 4 million, so the need is 12 + max(36, 16) = 48 million. With tiles of 100
// x 100 the tile part falls to 360,000, the output stage decides, and the need is 28 million.
int64_t TJpxDecoder::DeclaredNeed() const
{
    // The component planes live to the end; at their side either one tile's bands and
    // transform rows (12 bytes a sample) or the output stage's channels and samples.
    const int64_t tw = std::min<int64_t>(FXT, static_cast<int64_t>(FXsiz) - FXO), th = std::min<int64_t>(FYT, static_cast<int64_t>(FYsiz) - FYO);
    // Sides below 2^32 and up to 16,384 components: the sums are formed in double.
    const double pixels = static_cast<double>(static_cast<int64_t>(FXsiz) - FXO) * static_cast<double>(static_cast<int64_t>(FYsiz) - FYO);
    double planes = 0, tile = 0;
    for (const TComp& k : FComps) {
        const int64_t w = JpxCeilDiv64(FXsiz, k.Dx) - JpxCeilDiv64(FXO, k.Dx), h = JpxCeilDiv64(FYsiz, k.Dy) - JpxCeilDiv64(FYO, k.Dy);
        // Must precede the product below, which is formed in 64-bit integers.
        if (!ComponentFits(w, h))
            throw EpdfJpxError("JPEG 2000: Bild zu groß");
        planes += static_cast<double>(w * h) * 4;
        tile += static_cast<double>(JpxCeilDiv64(std::max<int64_t>(tw, 0), k.Dx) * JpxCeilDiv64(std::max<int64_t>(th, 0), k.Dy)) * 12;
    }
    const auto comps = static_cast<double>(FComps.size());
    const double need = planes + std::max(tile, pixels * 4 * comps + pixels * (comps + 1));
    // Converting a double beyond the 64-bit range is undefined, so such sums are cut off just
    // below 2^63.
    return need >= 9e18 ? INT64_MAX : static_cast<int64_t>(need);
}

void TJpxDecoder::Decode()
{
    ReadHeaders();
    if (DeclaredNeed() > FBudget - FCharged)
        throw EpdfJpxError("JPEG 2000: Bild zu groß");
    FOut.resize(FComps.size());
    FOutW.resize(FComps.size());
    FOutH.resize(FComps.size());
    // The planes are charged one by one before the first is allocated, so a refusal costs no
    // memory.
    for (size_t c = 0; c < FComps.size(); ++c) {
        const TComp& k = FComps[c];
        FOutW[c] = JpxCeilDiv64(FXsiz, k.Dx) - JpxCeilDiv64(FXO, k.Dx);
        FOutH[c] = JpxCeilDiv64(FYsiz, k.Dy) - JpxCeilDiv64(FYO, k.Dy);
        if (!ComponentFits(FOutW[c], FOutH[c]))
            throw EpdfJpxError("JPEG 2000: Bild zu groß");
        Charge(FOutW[c] * FOutH[c] * 4);
    }
    for (size_t c = 0; c < FComps.size(); ++c)
        FOut[c].assign(static_cast<size_t>(FOutW[c] * FOutH[c]), 0);
    // Tiles are numbered row by row, which is how DecodeTile derives its column and row from the
    // index.
    for (int32_t t = 0; t < static_cast<int32_t>(FTiles.size()); ++t)
        DecodeTile(t);
}

// Unpacks the JP2 boxes if there are any, decodes the codestream to component planes, brings these
// to full image size as channels, applies palette and colour conversion, and packs the channels to
// 8 bits. A bare codestream leaves info at its defaults, so its colour space follows from the
// number of channels.
TpdfJpxImage PdfDecodeJpx(const TBytes& AData, int64_t ABudget)
{
    TJp2Info info;
    TpdfJpxImage image;
    const TBytes* codestream = &AData;
    if (PdfIsJp2File(AData)) {
        ParseJp2Boxes(AData, 0, static_cast<int64_t>(AData.size()), info);
        if (info.Codestream.empty())
            throw EpdfJpxError("JPEG 2000: kein Codestream (jp2c)");
        codestream = &info.Codestream;
    }
    TJpxDecoder d(*codestream, ABudget);
    d.Decode();
    const int64_t width = static_cast<int64_t>(d.Xsiz()) - d.XOsiz(), height = static_cast<int64_t>(d.Ysiz()) - d.YOsiz();
    const int64_t pixels = width * height;
    struct TChannel {
        std::vector<int32_t> V;
        int32_t Depth;
    };
    std::vector<TChannel> channels;
    for (size_t c = 0; c < d.Comps().size(); ++c) {
        const TComp& k = d.Comps()[c];
        d.Charge(pixels * 4);
        TChannel ch{std::vector<int32_t>(static_cast<size_t>(pixels), 0), k.Depth};
        const int64_t ox = JpxCeilDiv64(d.XOsiz(), k.Dx), oy = JpxCeilDiv64(d.YOsiz(), k.Dy);
        const auto& out = d.Out()[c];
        for (int64_t y = 0; y < height; ++y) {
            // Sub-sampled components are enlarged by repeating samples: with Dx 2 and no image
            // offset, pixels 4 and 5 both read column 2.
            const int64_t row = (y + d.YOsiz()) / k.Dy - oy;
            if (k.Dx == 1) {
                // Without sub-sampling the row is one run of the plane.
                const int64_t base = row * d.OutW()[c] + d.XOsiz() - ox;
                // Limits the run to pixels whose sample exists in the plane; the others keep the 0
                // the channel was made with.
                const int64_t x0 = std::clamp<int64_t>(-base, 0, width), x1 = std::clamp<int64_t>(static_cast<int64_t>(out.size()) - base, x0, width);
                if (x1 > x0)
                    std::copy(out.begin() + (base + x0), out.begin() + (base + x1), ch.V.begin() + (y * width + x0));
                continue;
            }
            for (int64_t x = 0; x < width; ++x) {
                const int64_t idx = row * d.OutW()[c] + (x + d.XOsiz()) / k.Dx - ox;
                if (idx >= 0 && idx < static_cast<int64_t>(out.size()))
                    ch.V[static_cast<size_t>(y * width + x)] = out[static_cast<size_t>(idx)];
            }
        }
        channels.push_back(std::move(ch));
    }
    // Palette: the component-mapping entries make the channels.
    if (!info.Palette.empty() && !info.CmapComp.empty()) {
        std::vector<TChannel> mapped;
        for (size_t i = 0; i < info.CmapComp.size(); ++i) {
            // A negative number turns into a huge one in this cast, so the single comparison below
            // refuses it as well. The three mapping lists are read side by side and must be
            // equally long.
            const size_t from = static_cast<size_t>(info.CmapComp[i]);
            if (from >= channels.size())
                throw EpdfJpxError("JPEG 2000: Komponentenzuordnung ungültig");
            if (info.CmapType[i] == 1) {
                const size_t col = static_cast<size_t>(info.CmapCol[i]);
                if (col >= info.PalDepth.size())
                    throw EpdfJpxError("JPEG 2000: Komponentenzuordnung ungültig");
                d.Charge(pixels * 4);
                TChannel ch{std::vector<int32_t>(static_cast<size_t>(pixels)), info.PalDepth[col]};
                // Indices past the palette take its last entry: 300 in a palette of 256 entries
                // reads entry 255.
                const int64_t last = static_cast<int64_t>(info.Palette.size()) - 1;
                for (int64_t px = 0; px < pixels; ++px)
                    ch.V[static_cast<size_t>(px)] =
                        info.Palette[static_cast<size_t>(std::clamp<int64_t>(channels[from].V[static_cast<size_t>(px)], 0, last))][col];
                mapped.push_back(std::move(ch));
            } else {
                d.Charge(pixels * 4);
                // Copied, not moved, because another mapping entry may name the same component.
                mapped.push_back(channels[from]);
            }
        }
        // From here on channel numbers, the opacity channel's included, count the mapped channels
        // and no longer the codestream's components.
        channels = std::move(mapped);
    }
    int64_t alpha = -1;
    // A lone channel is kept as colour even if it is marked as opacity, since otherwise no colour
    // channel would be left.
    if (info.AlphaChannel >= 0 && info.AlphaChannel < static_cast<int32_t>(channels.size()) && channels.size() > 1)
        alpha = info.AlphaChannel;
    const int32_t k = static_cast<int32_t>(channels.size()) - (alpha >= 0 ? 1 : 0);
    // sYCC is converted to RGB only if the first tile used no component transform in the
    // codestream; that tile speaks for the whole image.
    if (info.EnumCs == 18 && k > 2 && !d.Tiles().empty() && d.Tiles()[0].Mct == 0) {
        // The chroma channels are stored around the middle of their range, which is taken off
        // first. At depth 8, (100, 128, 228) means cb 0 and cr 100, and gives 240, 29 and 100
        // after rounding.
        const int64_t s1 = int64_t(1) << (channels[1].Depth - 1), s2 = int64_t(1) << (channels[2].Depth - 1);
        for (int64_t px = 0; px < pixels; ++px) {
            const auto i = static_cast<size_t>(px);
            const double y = channels[0].V[i], cb = channels[1].V[i] - s1, cr = channels[2].V[i] - s2;
            const double out[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
            for (int c = 0; c < 3; ++c)
                channels[static_cast<size_t>(c)].V[i] = static_cast<int32_t>(
                    std::clamp(std::nearbyint(out[c]), 0.0, static_cast<double>((int64_t(1) << channels[static_cast<size_t>(c)].Depth) - 1)));
        }
    }
    image.Width = static_cast<int32_t>(width);
    image.Height = static_cast<int32_t>(height);
    image.Components = k;
    // The depth of the source, kept as information; the samples handed out have 8 bits whatever it
    // says.
    image.BitDepth = channels.empty() ? 0 : channels[0].Depth;
    image.IccProfile = info.Icc;
    switch (info.EnumCs) {
    case 12: image.ColorSpace = "DeviceCMYK"; break;
    case 16:
    case 18: image.ColorSpace = "DeviceRGB"; break;
    case 17: image.ColorSpace = "DeviceGray"; break;
    default: image.ColorSpace = k == 1 ? "DeviceGray" : k == 3 ? "DeviceRGB" : k == 4 ? "DeviceCMYK" : ""; break;
    }
    // One byte per pixel for each colour channel and one for opacity, which is counted even when
    // there is none.
    d.Charge(pixels * (k + 1));
    image.Samples.assign(static_cast<size_t>(pixels * k), 0);
    if (alpha >= 0)
        image.Alpha.assign(static_cast<size_t>(pixels), 0);
    // Position of a colour channel within the pixel. It falls behind c once the opacity channel is
    // passed: with opacity as channel 1, channel 2 is written at position 1.
    int32_t p = 0;
    for (size_t c = 0; c < channels.size(); ++c) {
        const TChannel& ch = channels[c];
        const int64_t maxv = (int64_t(1) << ch.Depth) - 1;
        // Shallow samples are stretched so that the maximum becomes 255: at depth 4, 15 gives 255
        // and 7 gives 7 * 255 / 15 = 119. Deeper ones keep their top 8 bits: at depth 12, 4095 >>
        // 4 is 255.
        auto to8 = [&](int64_t v) -> uint8_t {
            v = std::clamp<int64_t>(v, 0, maxv);
            if (ch.Depth == 8)
                return static_cast<uint8_t>(v);
            if (ch.Depth < 8)
                return static_cast<uint8_t>(v * 255 / maxv);
            return static_cast<uint8_t>(v >> (ch.Depth - 8));
        };
        if (static_cast<int64_t>(c) == alpha) {
            for (int64_t px = 0; px < pixels; ++px)
                image.Alpha[static_cast<size_t>(px)] = to8(ch.V[static_cast<size_t>(px)]);
            continue;
        }
        for (int64_t px = 0; px < pixels; ++px)
            image.Samples[static_cast<size_t>(px * k + p)] = to8(ch.V[static_cast<size_t>(px)]);
        ++p;
    }
    return image;
}

bool PdfTryDecodeJpx(const TBytes& AData, TpdfJpxImage& AImage, int64_t ABudget)
{
    // The image is assigned only after a complete decode. The handler also takes std::bad_alloc,
    // and it replaces whatever the caller's image held before.
    try {
        AImage = PdfDecodeJpx(AData, ABudget);
    } catch (...) {
        AImage = TpdfJpxImage();
        return false;
    }
    return AImage.Width >= 1 && AImage.Height >= 1;
}

}
