// JPEG 2000 reconstruction (ITU-T T.800 Annexes F and G) and the 8-bit image the decoder
// hands out: inverse wavelet, component transform, level shift, tile placement, then
// the JP2 palette, opacity, sYCC and the scaling to 8 bits.

#include <algorithm>
#include <cmath>

#include "velPdf/Jpx/JpxInternal.h"

namespace velPdf {

namespace {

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

constexpr int64_t KJpxPad = 4;

// One-dimensional inverse 5/3 over the samples with coordinates I0..I1-1 (stride AStep).
void JpxIdwt53(int32_t* AData, int64_t AStep, int64_t I0, int64_t I1, std::vector<int64_t>& AExt)
{
    const int64_t n = I1 - I0;
    if (n <= 0)
        return;
    if (n == 1) {
        if (I0 & 1)
            AData[0] /= 2;
        return;
    }
    AExt.resize(static_cast<size_t>(n + 2 * KJpxPad));
    auto ext = [&](int64_t i) -> int64_t& { return AExt[static_cast<size_t>(i - I0 + KJpxPad)]; };
    for (int64_t i = I0 - KJpxPad; i < I1 + KJpxPad; ++i)
        ext(i) = AData[(JpxReflect(i, I0, I1) - I0) * AStep];
    for (int64_t i = I0 - KJpxPad + 1; i < I1 + KJpxPad - 1; ++i)
        if ((i & 1) == 0)
            ext(i) = ext(i) - JpxFloorDiv64(ext(i - 1) + ext(i + 1) + 2, 4);
    for (int64_t i = I0; i < I1; ++i)
        if (i & 1)
            ext(i) = ext(i) + JpxFloorDiv64(ext(i - 1) + ext(i + 1), 2);
    for (int64_t i = I0; i < I1; ++i)
        AData[(i - I0) * AStep] = static_cast<int32_t>(std::clamp<int64_t>(ext(i), INT32_MIN, INT32_MAX));
}

void JpxIdwt97(float* AData, int64_t AStep, int64_t I0, int64_t I1, std::vector<float>& AExt)
{
    const int64_t n = I1 - I0;
    if (n <= 0)
        return;
    if (n == 1) {
        if (I0 & 1)
            AData[0] = static_cast<float>(AData[0] / 2.0);
        return;
    }
    constexpr double K = 1.230174104914001, Delta = 0.443506852043971, Gamma = 0.882911075530934, Beta = -0.052980118572961,
                     Alpha = -1.586134342059924;
    AExt.resize(static_cast<size_t>(n + 2 * KJpxPad));
    auto ext = [&](int64_t i) -> float& { return AExt[static_cast<size_t>(i - I0 + KJpxPad)]; };
    for (int64_t i = I0 - KJpxPad; i < I1 + KJpxPad; ++i)
        ext(i) = AData[(JpxReflect(i, I0, I1) - I0) * AStep];
    for (int64_t i = I0 - KJpxPad; i < I1 + KJpxPad; ++i)
        ext(i) = static_cast<float>((i & 1) ? ext(i) / K : ext(i) * K);
    auto lift = [&](int parity, double c, int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i)
            if ((i & 1) == parity)
                ext(i) = static_cast<float>(ext(i) - c * (static_cast<double>(ext(i - 1)) + ext(i + 1)));
    };
    lift(0, Delta, I0 - 3, I1 + 3);
    lift(1, Gamma, I0 - 2, I1 + 2);
    lift(0, Beta, I0 - 1, I1 + 1);
    lift(1, Alpha, I0, I1);
    for (int64_t i = I0; i < I1; ++i)
        AData[(i - I0) * AStep] = ext(i);
}

template <typename T>
void JpxInverse(TJpxTileComp& ATc, std::vector<T>& AOut, std::vector<T> TJpxBand::*ACoef)
{
    const auto& res0 = ATc.Res[0];
    std::vector<T> plane = res0.Bands[0].*ACoef;
    int64_t pw = res0.X1 - res0.X0, ph = res0.Y1 - res0.Y0;
    std::vector<std::conditional_t<std::is_same_v<T, float>, float, int64_t>> ext;
    for (size_t r = 1; r < ATc.Res.size(); ++r) {
        const TJpxResolution& res = ATc.Res[r];
        const int64_t rx0 = res.X0, ry0 = res.Y0, w = std::max<int64_t>(res.X1 - res.X0, 0), h = std::max<int64_t>(res.Y1 - res.Y0, 0);
        std::vector<T> next(static_cast<size_t>(w * h), T{});
        const int64_t cx = JpxCeilDiv64(rx0, 2), cy = JpxCeilDiv64(ry0, 2), fx = JpxFloorDiv64(rx0, 2), fy = JpxFloorDiv64(ry0, 2);
        for (int64_t y = ry0; y < ry0 + h; ++y)
            for (int64_t x = rx0; x < rx0 + w; ++x) {
                const bool ox = x & 1, oy = y & 1;
                int64_t sx, sy, sw, sh;
                const std::vector<T>* src;
                if (!ox && !oy) {
                    sx = x / 2 - cx, sy = y / 2 - cy, sw = pw, sh = ph, src = &plane;
                } else {
                    const TJpxBand& band = res.Bands[static_cast<size_t>(ox && !oy ? 0 : !ox && oy ? 1 : 2)];
                    sx = x / 2 - (ox ? fx : cx);
                    sy = y / 2 - (oy ? fy : cy);
                    sw = band.Width(), sh = band.Height(), src = &(band.*ACoef);
                }
                if (sx >= 0 && sy >= 0 && sx < sw && sy < sh && static_cast<size_t>(sy * sw + sx) < src->size())
                    next[static_cast<size_t>((y - ry0) * w + (x - rx0))] = (*src)[static_cast<size_t>(sy * sw + sx)];
            }
        // A resolution without rows or without columns has nothing to transform.
        for (int64_t y = 0; w > 0 && y < h; ++y) {
            if constexpr (std::is_same_v<T, float>)
                JpxIdwt97(next.data() + y * w, 1, rx0, rx0 + w, ext);
            else
                JpxIdwt53(next.data() + y * w, 1, rx0, rx0 + w, ext);
        }
        for (int64_t x = 0; h > 0 && x < w; ++x) {
            if constexpr (std::is_same_v<T, float>)
                JpxIdwt97(next.data() + x, w, ry0, ry0 + h, ext);
            else
                JpxIdwt53(next.data() + x, w, ry0, ry0 + h, ext);
        }
        plane = std::move(next);
        pw = w;
        ph = h;
    }
    AOut = std::move(plane);
}

}

void TJpxDecoder::InverseDwt(TJpxTileComp& ATc)
{
    const int64_t bytes = std::max<int64_t>(ATc.X1 - ATc.X0, 0) * std::max<int64_t>(ATc.Y1 - ATc.Y0, 0) * 8;
    Charge(bytes);
    ATc.Charged += bytes;
    if (ATc.Params.Reversible)
        JpxInverse<int32_t>(ATc, ATc.Data, &TJpxBand::Coef);
    else
        JpxInverse<float>(ATc, ATc.DataF, &TJpxBand::CoefF);
}

void TJpxDecoder::ComposeTile(std::vector<TJpxTileComp>& AComps, const TTileInfo& ATile)
{
    if (ATile.Mct == 1 && AComps.size() >= 3) {
        TJpxTileComp &a = AComps[0], &b = AComps[1], &c = AComps[2];
        const bool same = a.X1 - a.X0 == b.X1 - b.X0 && a.X1 - a.X0 == c.X1 - c.X0 && a.Y1 - a.Y0 == b.Y1 - b.Y0 && a.Y1 - a.Y0 == c.Y1 - c.Y0;
        const size_t n = static_cast<size_t>(std::max<int64_t>(a.X1 - a.X0, 0) * std::max<int64_t>(a.Y1 - a.Y0, 0));
        if (same && a.Params.Reversible && b.Params.Reversible && c.Params.Reversible && a.Data.size() >= n && b.Data.size() >= n && c.Data.size() >= n) {
            for (size_t i = 0; i < n; ++i) {
                const int64_t y0 = a.Data[i], y1 = b.Data[i], y2 = c.Data[i];
                const int64_t t = y0 - JpxFloorDiv64(y1 + y2, 4);
                a.Data[i] = static_cast<int32_t>(std::clamp<int64_t>(y2 + t, INT32_MIN, INT32_MAX));
                b.Data[i] = static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
                c.Data[i] = static_cast<int32_t>(std::clamp<int64_t>(y1 + t, INT32_MIN, INT32_MAX));
            }
        } else if (same && !a.Params.Reversible && !b.Params.Reversible && !c.Params.Reversible && a.DataF.size() >= n && b.DataF.size() >= n &&
                   c.DataF.size() >= n) {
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
        const int64_t shift = int64_t(1) << (comp.Depth - 1), maxv = (int64_t(1) << comp.Depth) - 1;
        auto& out = FOut[c];
        for (int64_t i = 0; i < h; ++i) {
            const int64_t row = tc.Y0 + i - oy;
            if (row < 0 || row >= FOutH[c])
                continue;
            for (int64_t j = 0; j < w; ++j) {
                const int64_t col = tc.X0 + j - ox;
                if (col < 0 || col >= FOutW[c])
                    continue;
                const size_t k = static_cast<size_t>(i * w + j);
                int64_t m = 0;
                if (k < tc.Data.size())
                    m = tc.Data[k];
                else if (k < tc.DataF.size())
                    m = static_cast<int64_t>(std::clamp(std::nearbyint(static_cast<double>(tc.DataF[k])), -4e18, 4e18));
                out[static_cast<size_t>(col + row * FOutW[c])] = static_cast<int32_t>(std::clamp<int64_t>(m + shift, 0, maxv));
            }
        }
    }
}

void TJpxDecoder::DecodeTile(int32_t ATile)
{
    const int64_t p = ATile % FTilesX, q = ATile / FTilesX;
    const int64_t tx0 = std::max<int64_t>(FXTO + p * FXT, FXO), ty0 = std::max<int64_t>(FYTO + q * FYT, FYO);
    const int64_t tx1 = std::min<int64_t>(FXTO + (p + 1) * FXT, FXsiz), ty1 = std::min<int64_t>(FYTO + (q + 1) * FYT, FYsiz);
    TTileInfo& tile = FTiles[static_cast<size_t>(ATile)];
    if (tile.Data.empty() && tile.Headers.empty()) {
        // No packets: every coefficient and so every sample is 0, which the level shift
        // makes the middle of each component's range.
        for (size_t c = 0; c < FComps.size(); ++c) {
            const TComp& comp = FComps[c];
            const int64_t ox = JpxCeilDiv64(FXO, comp.Dx), oy = JpxCeilDiv64(FYO, comp.Dy);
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
            comps[c].Params = tile.Params.empty() ? FParams[c] : tile.Params[c];
            BuildTileComp(comps[c], FComps[c], tx0, ty0, tx1, ty1);
        }
        if (!tile.Data.empty() || !tile.Headers.empty())
            DecodePackets(ATile, comps);
        for (auto& tc : comps) {
            DecodeBlocks(tc);
            InverseDwt(tc);
            // The bands are no longer needed once the samples exist.
            tc.Res.clear();
        }
        ComposeTile(comps, tile);
    } catch (...) {
        for (const auto& tc : comps)
            charged += tc.Charged;
        Release(charged);
        throw;
    }
    for (const auto& tc : comps)
        charged += tc.Charged;
    Release(charged);
}

bool TJpxDecoder::ComponentFits(int64_t AW, int64_t AH)
{
    // Each side is below 2^32; the product is formed only when it cannot overflow.
    return AW <= 0 || AH <= KMaxComponentSamples / AW;
}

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
        if (!ComponentFits(w, h))
            throw EpdfJpxError("JPEG 2000: Bild zu groß");
        planes += static_cast<double>(w * h) * 4;
        tile += static_cast<double>(JpxCeilDiv64(std::max<int64_t>(tw, 0), k.Dx) * JpxCeilDiv64(std::max<int64_t>(th, 0), k.Dy)) * 12;
    }
    const auto comps = static_cast<double>(FComps.size());
    const double need = planes + std::max(tile, pixels * 4 * comps + pixels * (comps + 1));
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
    for (int32_t t = 0; t < static_cast<int32_t>(FTiles.size()); ++t)
        DecodeTile(t);
}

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
            const int64_t row = (y + d.YOsiz()) / k.Dy - oy;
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
            const size_t from = static_cast<size_t>(info.CmapComp[i]);
            if (from >= channels.size())
                throw EpdfJpxError("JPEG 2000: Komponentenzuordnung ungültig");
            if (info.CmapType[i] == 1) {
                const size_t col = static_cast<size_t>(info.CmapCol[i]);
                if (col >= info.PalDepth.size())
                    throw EpdfJpxError("JPEG 2000: Komponentenzuordnung ungültig");
                d.Charge(pixels * 4);
                TChannel ch{std::vector<int32_t>(static_cast<size_t>(pixels)), info.PalDepth[col]};
                const int64_t last = static_cast<int64_t>(info.Palette.size()) - 1;
                for (int64_t px = 0; px < pixels; ++px)
                    ch.V[static_cast<size_t>(px)] =
                        info.Palette[static_cast<size_t>(std::clamp<int64_t>(channels[from].V[static_cast<size_t>(px)], 0, last))][col];
                mapped.push_back(std::move(ch));
            } else {
                d.Charge(pixels * 4);
                mapped.push_back(channels[from]);
            }
        }
        channels = std::move(mapped);
    }
    int64_t alpha = -1;
    if (info.AlphaChannel >= 0 && info.AlphaChannel < static_cast<int32_t>(channels.size()) && channels.size() > 1)
        alpha = info.AlphaChannel;
    const int32_t k = static_cast<int32_t>(channels.size()) - (alpha >= 0 ? 1 : 0);
    if (info.EnumCs == 18 && k > 2 && !d.Tiles().empty() && d.Tiles()[0].Mct == 0) {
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
    image.BitDepth = channels.empty() ? 0 : channels[0].Depth;
    image.IccProfile = info.Icc;
    switch (info.EnumCs) {
    case 12: image.ColorSpace = "DeviceCMYK"; break;
    case 16:
    case 18: image.ColorSpace = "DeviceRGB"; break;
    case 17: image.ColorSpace = "DeviceGray"; break;
    default: image.ColorSpace = k == 1 ? "DeviceGray" : k == 3 ? "DeviceRGB" : k == 4 ? "DeviceCMYK" : ""; break;
    }
    d.Charge(pixels * (k + 1));
    image.Samples.assign(static_cast<size_t>(pixels * k), 0);
    if (alpha >= 0)
        image.Alpha.assign(static_cast<size_t>(pixels), 0);
    int32_t p = 0;
    for (size_t c = 0; c < channels.size(); ++c) {
        const TChannel& ch = channels[c];
        const int64_t maxv = (int64_t(1) << ch.Depth) - 1;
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
    try {
        AImage = PdfDecodeJpx(AData, ABudget);
    } catch (...) {
        AImage = TpdfJpxImage();
        return false;
    }
    return AImage.Width >= 1 && AImage.Height >= 1;
}

}
