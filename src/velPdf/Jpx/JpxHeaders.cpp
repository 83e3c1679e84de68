/*
 * Reads the headers of a JPEG 2000 image in two stages that lead up to decoding the packets.
 * ParseJp2Boxes walks the JP2 container and gathers the codestream, colour, palette and channel
 * facts in a TJp2Info. TJpxDecoder then owns a codestream and moves one cursor, FPos, through it:
 * ReadHeaders dispatches the main header's marker segments to the Read methods, then collects the
 * parameters, packet headers and packet data of each tile. SIZ has to come before the other
 * segments, because it sizes the per-component parameters they fill in. Malformed or unsupported
 * input ends in EpdfJpxError, and so does going over the memory budget.
 */
#include "velPdf/Jpx/JpxHeaders.h"

#include <algorithm>

namespace velPdf {

namespace {

// SOC, SOD and EOC stand alone in a codestream; the other markers are followed by a 16-bit length
// that counts itself but not the marker.
constexpr uint16_t KSoc = 0xFF4F, KSot = 0xFF90, KSod = 0xFF93, KEoc = 0xFFD9;
constexpr uint16_t KSiz = 0xFF51, KCod = 0xFF52, KCoc = 0xFF53, KQcd = 0xFF5C, KQcc = 0xFF5D, KRgn = 0xFF5E, KPoc = 0xFF5F,
                   KPpm = 0xFF60, KPpt = 0xFF61;

// Big-endian and without a bounds check: the caller must know that four bytes exist at APos.
// TJpxDecoder's own ReadDWord is the checked counterpart.
uint32_t JpxU32(const TBytes& AData, int64_t APos)
{
    return static_cast<uint32_t>(AData[static_cast<size_t>(APos)]) << 24 | static_cast<uint32_t>(AData[static_cast<size_t>(APos + 1)]) << 16 |
           static_cast<uint32_t>(AData[static_cast<size_t>(APos + 2)]) << 8 | AData[static_cast<size_t>(APos + 3)];
}

uint16_t JpxU16(const TBytes& AData, int64_t APos)
{
    return static_cast<uint16_t>(AData[static_cast<size_t>(APos)] << 8 | AData[static_cast<size_t>(APos + 1)]);
}

// Ceiling division of a non-negative 64-bit numerator (or a negative one, exactly).
int64_t JpxCeilDiv(int64_t A, int64_t B)
{
    // Integer division truncates toward zero, which already is the ceiling for a negative A: -5 /
    // 2 gives -2. For a positive A the added B - 1 rounds up: 5 / 2 becomes 6 / 2 = 3.
    return A >= 0 ? (A + B - 1) / B : -((-A) / B);
}

}

bool PdfIsJp2File(const TBytes& AData)
{
    // A JP2 file opens with a signature box exactly 12 bytes long. The size test comes first
    // because JpxU32 does not check; a bare codestream starts with the SOC marker and gives false.
    return AData.size() >= 12 && JpxU32(AData, 0) == 12 && AData[4] == 'j' && AData[5] == 'P';
}

// Handles the boxes between AStart and AEnd and adds what it finds to AInfo, calling itself for
// the jp2h superbox so that nested boxes fill the same record. Unknown box types are skipped by
// their length.
void ParseJp2Boxes(const TBytes& AData, int64_t AStart, int64_t AEnd, TJp2Info& AInfo)
{
    AEnd = std::min<int64_t>(AEnd, static_cast<int64_t>(AData.size()));
    int64_t p = AStart;
    while (p + 8 <= AEnd) {
        int64_t length = JpxU32(AData, p);
        const std::string type(AData.begin() + p + 4, AData.begin() + p + 8);
        int64_t header = 8;
        // Length 1 announces a 64-bit length after the type, making the header 16 bytes; length 0
        // means the box runs to the end of the enclosing range.
        if (length == 1) {
            if (AEnd < p + 16)
                break;
            length = JpxU32(AData, p + 12);
            header = 16;
        } else if (length == 0) {
            length = AEnd - p;
        }
        // An impossible length is cut to the rest of the range, so a truncated last box still
        // yields its bytes: at p = 40 with AEnd = 300, a claimed 500 becomes 260. It also keeps
        // length at 8 or more, so the loop moves forward.
        if (length < header || p + length > AEnd)
            length = AEnd - p;
        const int64_t start = p + header, end = p + length;
        const int64_t size = end - start;
        if (type == "jp2h") {
            ParseJp2Boxes(AData, start, end, AInfo);
        } else if (type == "jp2c") {
            // With several codestream boxes the last one stays.
            AInfo.Codestream.assign(AData.begin() + start, AData.begin() + end);
        } else if (type == "colr") {
            // The first colour box that yields a value wins; later ones are ignored. Its method
            // byte is followed by two bytes not used here, so the enumerated number or the ICC
            // profile starts at offset 3.
            if (AInfo.EnumCs == 0 && AInfo.Icc.empty() && size > 2) {
                const uint8_t method = AData[static_cast<size_t>(start)];
                if (method == 1 && size > 6)
                    AInfo.EnumCs = static_cast<int32_t>(JpxU32(AData, start + 3));
                else if (method == 2 || method == 3)
                    AInfo.Icc.assign(AData.begin() + start + 3, AData.begin() + end);
            }
        } else if (type == "pclr") {
            // Short boxes are refused: partial colours would pass as an image.
            if (size < 3)
                throw EpdfJpxError("JPEG 2000: Palette zu kurz");
            const int32_t entries = JpxU16(AData, start);
            const int32_t columns = AData[static_cast<size_t>(start + 2)];
            if (size < 3 + columns)
                throw EpdfJpxError("JPEG 2000: Palette zu kurz");
            AInfo.PalDepth.assign(static_cast<size_t>(columns), 0);
            int64_t entryBytes = 0;
            for (int32_t j = 0; j < columns; ++j) {
                // The low seven bits hold the depth less one; the sign bit is dropped. Entries
                // take whole bytes, so a depth of 8 uses one byte and a depth of 12 uses two.
                AInfo.PalDepth[static_cast<size_t>(j)] = (AData[static_cast<size_t>(start + 3 + j)] & 0x7F) + 1;
                entryBytes += (AInfo.PalDepth[static_cast<size_t>(j)] + 7) / 8;
            }
            // Checked before the table is allocated and read, since the loop below indexes without
            // checks. 256 entries of three 8-bit columns need 3 + 3 + 3 * 256 = 774 bytes.
            if (3 + columns + entryBytes * entries > size)
                throw EpdfJpxError("JPEG 2000: Palette zu kurz");
            AInfo.Palette.assign(static_cast<size_t>(entries), std::vector<int32_t>(static_cast<size_t>(columns), 0));
            int64_t q = start + 3 + columns;
            for (auto& entry : AInfo.Palette)
                for (int32_t j = 0; j < columns; ++j) {
                    int32_t v = 0;
                    for (int b = 0; b < (AInfo.PalDepth[static_cast<size_t>(j)] + 7) / 8; ++b)
                        v = v << 8 | AData[static_cast<size_t>(q++)];
                    entry[static_cast<size_t>(j)] = v;
                }
        } else if (type == "cmap") {
            // Each record is a 16-bit component, a mapping type and a palette column. The three
            // lists grow together, so one index addresses the same channel in all of them; an
            // incomplete last record is ignored.
            for (int64_t q = start; q + 4 <= end; q += 4) {
                AInfo.CmapComp.push_back(JpxU16(AData, q));
                AInfo.CmapType.push_back(AData[static_cast<size_t>(q + 2)]);
                AInfo.CmapCol.push_back(AData[static_cast<size_t>(q + 3)]);
            }
        } else if (type == "cdef") {
            if (size < 2)
                throw EpdfJpxError("JPEG 2000: Kanaldefinition zu kurz");
            const int32_t count = JpxU16(AData, start);
            if (2 + 6 * static_cast<int64_t>(count) > size)
                throw EpdfJpxError("JPEG 2000: Kanaldefinition zu kurz");
            // Records are six bytes: channel, type and association, of which the association is
            // not read. Types 1 and 2 are opacity and premultiplied opacity; if several channels
            // have one, the last is kept.
            for (int32_t i = 0; i < count; ++i) {
                const int32_t channel = JpxU16(AData, start + 2 + 6 * i);
                const int32_t kind = JpxU16(AData, start + 4 + 6 * i);
                if (kind == 1 || kind == 2)
                    AInfo.AlphaChannel = channel;
            }
        }
        p = end;
    }
}

TJpxDecoder::TJpxDecoder(TBytes ACodestream, int64_t ABudget) : FCs(std::move(ACodestream)), FBudget(ABudget) {}

TJpxDecoder::~TJpxDecoder() = default;

// Scales the memory allowance with the input, 1024 bytes for each byte, so that a tiny stream
// cannot claim a huge image. Below the cap, 100,000 bytes would give 102,400,000, which the floor
// of 256 MiB raises to 268,435,456. Testing the cap first also keeps the multiplication from
// overflowing.
int64_t PdfJpxBudgetFor(size_t ABytes)
{
    constexpr int64_t least = int64_t(256) << 20;
    if (ABytes >= static_cast<size_t>(PdfJpxMemoryBudget / 1024))
        return PdfJpxMemoryBudget;
    return std::max(least, static_cast<int64_t>(ABytes) * 1024);
}

// To be called before the allocation it accounts for. Comparing with what is left, instead of
// adding first, cannot overflow, and a refused charge leaves FCharged unchanged.
void TJpxDecoder::Charge(int64_t ABytes)
{
    if (ABytes < 0 || ABytes > FBudget - FCharged)
        throw EpdfJpxError("JPEG 2000: Bild zu groß");
    FCharged += ABytes;
}

// The other Read methods get their bytes through here, so this one check turns a truncated stream
// into an exception wherever it ends.
uint8_t TJpxDecoder::ReadByte()
{
    if (FPos < 0 || FPos >= static_cast<int64_t>(FCs.size()))
        throw EpdfJpxError("JPEG 2000: Codestream zu kurz");
    return FCs[static_cast<size_t>(FPos++)];
}

uint16_t TJpxDecoder::ReadWord()
{
    // The high byte needs its own statement: the operands of | have no fixed evaluation order, and
    // two reads in one expression could swap the bytes. ReadDWord does the same with its words.
    const uint16_t hi = ReadByte();
    return static_cast<uint16_t>(hi << 8 | ReadByte());
}

uint32_t TJpxDecoder::ReadDWord()
{
    const uint32_t hi = ReadWord();
    return hi << 16 | ReadWord();
}

// Component numbers take two bytes once there are more than 256 components, so this depends on SIZ
// having been read.
int32_t TJpxDecoder::ReadCompIndex()
{
    return FComps.size() > 256 ? ReadWord() : ReadByte();
}

void TJpxDecoder::ReadSiz()
{
    FRsiz = ReadWord();
    FXsiz = ReadDWord();
    FYsiz = ReadDWord();
    FXO = ReadDWord();
    FYO = ReadDWord();
    FXT = ReadDWord();
    FYT = ReadDWord();
    FXTO = ReadDWord();
    FYTO = ReadDWord();
    const int32_t count = ReadWord();
    if (count < 1 || count > 16384 || FXT == 0 || FYT == 0 || FXO >= FXsiz || FYO >= FYsiz)
        throw EpdfJpxError("JPEG 2000: ungültiger SIZ-Abschnitt");
    // Bit 15 of Rsiz announces the extensions of T.801, which this decoder does not know.
    if (FRsiz & 0x8000)
        throw EpdfJpxError("JPEG 2000: erweiterte Fähigkeiten in Rsiz werden nicht unterstützt");
    FComps.assign(static_cast<size_t>(count), {});
    for (auto& c : FComps) {
        const uint8_t s = ReadByte();
        c.Signed = (s & 0x80) != 0;
        // The byte 0x87 means signed with 7 + 1 = 8 bits.
        c.Depth = (s & 0x7F) + 1;
        c.Dx = ReadByte();
        c.Dy = ReadByte();
        if (c.Dx == 0 || c.Dy == 0 || c.Depth > 38)
            throw EpdfJpxError("JPEG 2000: ungültige Komponente");
        // Samples are computed in 32 bits.
        if (c.Depth > 31)
            throw EpdfJpxError("JPEG 2000: Komponenten über 31 Bit werden nicht unterstützt");
    }
    // Tiles are counted from the tile origin, not the image origin: with Xsiz 1000, XTO 0 and XT
    // 256 there are (1000 + 255) / 256 = 4 columns. An origin at or beyond the image's far edge
    // gives zero or less and is refused.
    const int64_t tx = JpxCeilDiv(static_cast<int64_t>(FXsiz) - FXTO, FXT);
    const int64_t ty = JpxCeilDiv(static_cast<int64_t>(FYsiz) - FYTO, FYT);
    if (tx <= 0 || ty <= 0 || tx * ty >= 65536)
        throw EpdfJpxError("JPEG 2000: ungültige Kachelung");
    FTilesX = static_cast<int32_t>(tx);
    FTilesY = static_cast<int32_t>(ty);
    // Starts one default parameter set per component, discarding earlier ones; COD, COC, QCD, QCC
    // and RGN write into these sets.
    FParams.assign(FComps.size(), TCompParams());
}

// Reads the part COD and COC have in common. Only coding fields are set; quantisation, region
// shift and the Own flags stay as they were.
void TJpxDecoder::ReadCodingStyle(TCompParams& AParams, bool APrecincts, int64_t AEnd)
{
    AParams.Levels = ReadByte();
    if (AParams.Levels > 32)
        throw EpdfJpxError("JPEG 2000: zu viele Zerlegungsstufen");
    // Code-block sizes are kept as exponents of two. Stored values 4 and 4 become 6 and 6, a block
    // of 64 by 64, which just meets the limit of 12 for the sum (4096 samples).
    AParams.CbW = ReadByte() + 2;
    AParams.CbH = ReadByte() + 2;
    if (AParams.CbW > 10 || AParams.CbH > 10 || AParams.CbW + AParams.CbH > 12)
        throw EpdfJpxError("JPEG 2000: ungültige Code-Block-Größe");
    AParams.CbStyle = ReadByte();
    const uint8_t transform = ReadByte();
    if (transform > 1)
        throw EpdfJpxError("JPEG 2000: unbekannte Wavelet-Transformation");
    AParams.Reversible = transform == 1;
    AParams.Precincts = APrecincts;
    // One entry per resolution, lowest first, so Levels + 1 of them. The low four bits are the
    // width exponent and the high four the height: 0x87 gives PPx 7 and PPy 8. Without a byte for
    // it, a resolution gets the default of 15.
    for (int32_t r = 0; r <= AParams.Levels; ++r) {
        if (APrecincts && FPos < AEnd) {
            const uint8_t b = ReadByte();
            AParams.PPx[static_cast<size_t>(r)] = b & 0x0F;
            AParams.PPy[static_cast<size_t>(r)] = b >> 4;
        } else {
            AParams.PPx[static_cast<size_t>(r)] = 15;
            AParams.PPy[static_cast<size_t>(r)] = 15;
        }
    }
}

void TJpxDecoder::ReadCod(std::vector<TCompParams>& AParams, int32_t& AOrder, int32_t& ALayers, int32_t& AMct, bool& ASop, bool& AEph, int32_t& AScod,
                          int64_t AEnd)
{
    const uint8_t scod = ReadByte();
    const int32_t order = ReadByte();
    const int32_t layers = ReadWord();
    const int32_t mct = ReadByte();
    if (order > 4)
        throw EpdfJpxError("JPEG 2000: unbekannte Progressionsreihenfolge");
    if (mct > 1)
        throw EpdfJpxError("JPEG 2000: unbekannte Komponententransformation");
    // Everything is parsed and checked in locals before the outputs change. The copy of the first
    // component is only a starting point: its coding fields are overwritten by ReadCodingStyle,
    // and the loop below restores each component's own quantisation fields.
    TCompParams style = AParams.empty() ? TCompParams() : AParams[0];
    ReadCodingStyle(style, (scod & 1) != 0, AEnd);
    AScod = scod;
    AOrder = order;
    ALayers = layers;
    AMct = mct;
    ASop = (scod & 2) != 0;
    AEph = (scod & 4) != 0;
    // A component with a COC of this header keeps it, whichever came first.
    for (auto& p : AParams) {
        if (p.OwnCoc)
            continue;
        TCompParams next = style;
        next.QStyle = p.QStyle;
        next.Guard = p.Guard;
        next.Steps = p.Steps;
        next.RoiShift = p.RoiShift;
        next.OwnQcc = p.OwnQcc;
        next.OwnCoc = false;
        p = std::move(next);
    }
}

void TJpxDecoder::ReadCoc(std::vector<TCompParams>& AParams, int64_t AEnd)
{
    const int32_t c = ReadCompIndex();
    const uint8_t scoc = ReadByte();
    if (c >= static_cast<int32_t>(AParams.size()))
        throw EpdfJpxError("JPEG 2000: COC für unbekannte Komponente");
    ReadCodingStyle(AParams[static_cast<size_t>(c)], (scoc & 1) != 0, AEnd);
    // The mark makes ReadCod pass over this component if a COD follows in the same header.
    AParams[static_cast<size_t>(c)].OwnCoc = true;
}

// Serves QCD, with AComponent negative, and QCC. AEnd must be the end of the segment, because the
// number of steps follows only from the bytes left.
void TJpxDecoder::ReadQuant(std::vector<TCompParams>& AParams, int64_t AEnd, int32_t AComponent)
{
    const uint8_t s = ReadByte();
    const int32_t style = s & 0x1F;
    std::vector<TStep> steps;
    // Style 0 has no quantisation and stores just an exponent in the top five bits: 0x48 gives 9.
    // The other two styles use 16 bits, five for the exponent and eleven for the mantissa: 0x4A00
    // gives 9 and 512.
    if (style == 0) {
        while (FPos < AEnd)
            steps.push_back({ReadByte() >> 3, 0});
    } else if (style == 1 || style == 2) {
        for (int64_t n = (AEnd - FPos) / 2; n > 0; --n) {
            const uint16_t v = ReadWord();
            steps.push_back({v >> 11, v & 0x7FF});
        }
    } else {
        throw EpdfJpxError("JPEG 2000: unbekannte Quantisierung");
    }
    auto apply = [&](TCompParams& p) {
        p.QStyle = style;
        p.Guard = s >> 5;
        p.Steps = steps;
    };
    if (AComponent < 0) {
        // A QCD leaves the components with a QCC of this header as they are.
        for (auto& p : AParams)
            if (!p.OwnQcc)
                apply(p);
    } else if (AComponent < static_cast<int32_t>(AParams.size())) {
        apply(AParams[static_cast<size_t>(AComponent)]);
        AParams[static_cast<size_t>(AComponent)].OwnQcc = true;
    }
}

void TJpxDecoder::ReadRgn(std::vector<TCompParams>& AParams)
{
    const int32_t c = ReadCompIndex();
    ReadByte(); // Srgn
    const uint8_t shift = ReadByte();
    // A region shift for a component that does not exist is ignored, unlike a COC, which throws.
    if (c < static_cast<int32_t>(AParams.size()))
        AParams[static_cast<size_t>(c)].RoiShift = shift;
}

std::vector<TPoc> TJpxDecoder::ReadPoc(int64_t AEnd)
{
    std::vector<TPoc> out;
    while (FPos < AEnd) {
        TPoc poc;
        poc.RS = ReadByte();
        poc.CS = ReadCompIndex();
        poc.LYE = ReadWord();
        poc.RE = ReadByte();
        poc.CE = ReadCompIndex();
        // With one-byte component numbers the end value 256 cannot be stored, so 0 stands for it.
        if (poc.CE == 0)
            poc.CE = 256;
        poc.Order = ReadByte();
        if (poc.Order > 4)
            throw EpdfJpxError("JPEG 2000: unbekannte Progressionsreihenfolge");
        out.push_back(poc);
    }
    return out;
}

void TJpxDecoder::ReadHeaders()
{
    FPos = 0;
    const int64_t size = static_cast<int64_t>(FCs.size());
    if (size < 4 || JpxU16(FCs, 0) != KSoc)
        throw EpdfJpxError("JPEG 2000: kein SOC");
    FPos = 2;
    for (;;) {
        const uint16_t marker = ReadWord();
        if (marker == KSot) {
            // Puts the marker back, so that the tile loop starts on SOT and can measure the
            // tile-part from there.
            FPos -= 2;
            break;
        }
        if (marker == KEoc)
            return;
        const int64_t at = FPos;
        // The length counts its own two bytes, so end is measured from before the length field.
        const int64_t end = at + ReadWord();
        if (end > size)
            throw EpdfJpxError("JPEG 2000: Abschnitt zu lang");
        switch (marker) {
        case KSiz: ReadSiz(); break;
        case KCod: ReadCod(FParams, FProgOrder, FLayers, FMct, FSop, FEph, FScod, end); break;
        case KCoc: ReadCoc(FParams, end); break;
        case KQcd: ReadQuant(FParams, end, -1); break;
        // The component number is read while the arguments are evaluated, so ReadQuant starts at
        // the style byte, just as for QCD.
        case KQcc: ReadQuant(FParams, end, ReadCompIndex()); break;
        case KRgn: ReadRgn(FParams); break;
        case KPoc: FPocs = ReadPoc(end); break;
        // Packet headers moved to the main header would need handing out to the
        // tile-parts by their lengths; such codestreams are refused.
        case KPpm: throw EpdfJpxError("JPEG 2000: PPM-Paketköpfe werden nicht unterstützt");
        default: break;
        }
        // Realigns the cursor whatever the handler consumed, and skips segments without a handler,
        // such as comments.
        FPos = end;
    }
    if (FComps.empty())
        throw EpdfJpxError("JPEG 2000: SIZ fehlt");
    // Every tile-component costs its records when decoded; a grid of tens of thousands of
    // tiles times thousands of components is refused here.
    Charge(static_cast<int64_t>(FTilesX) * FTilesY * static_cast<int64_t>(FComps.size()) * 1024);
    FTiles.assign(static_cast<size_t>(FTilesX) * static_cast<size_t>(FTilesY), {});
    // Tiles start with the main header's defaults, which their own headers may replace. Params
    // stays empty until then.
    for (auto& t : FTiles) {
        t.ProgOrder = FProgOrder;
        t.Layers = FLayers;
        t.Mct = FMct;
        t.Sop = FSop;
        t.Eph = FEph;
        t.Pocs = FPocs;
    }
    // Each round takes one tile-part; tiles may have several, interleaved in any order. Another
    // marker, normally EOC, or fewer than two remaining bytes ends the loop.
    while (size - FPos >= 2) {
        const int64_t s = FPos;
        if (ReadWord() != KSot)
            break;
        ReadWord(); // Lsot
        const int32_t isot = ReadWord();
        const int64_t psot = ReadDWord();
        ReadByte(); // TPsot
        ReadByte(); // TNsot
        if (isot >= static_cast<int32_t>(FTiles.size()))
            throw EpdfJpxError("JPEG 2000: Kachelnummer zu groß");
        TTileInfo& tile = FTiles[static_cast<size_t>(isot)];
        // A tile takes its own copy of the parameters when its header changes them (held
        // until then in the main header's); the tile-part headers rank above the main
        // header, so their COD and QCD override its COC and QCC.
        auto own = [&]() -> std::vector<TCompParams>& {
            if (tile.Params.empty()) {
                tile.Params = FParams;
                for (auto& p : tile.Params)
                    p.OwnCoc = p.OwnQcc = false;
            }
            return tile.Params;
        };
        // Psot counts from the first byte of the SOT marker, hence s: at s = 200 a Psot of 1000
        // ends the part at 1200. Zero means up to the end of the stream, and a truncated last part
        // is cut to the bytes present.
        const int64_t partEnd = psot == 0 ? size : std::min(s + psot, size);
        int32_t scod = 0;
        while (FPos < partEnd) {
            const uint16_t marker = ReadWord();
            if (marker == KSod)
                break;
            const int64_t at = FPos;
            const int64_t end = at + ReadWord();
            switch (marker) {
            case KCod: ReadCod(own(), tile.ProgOrder, tile.Layers, tile.Mct, tile.Sop, tile.Eph, scod, end); break;
            case KCoc: ReadCoc(own(), end); break;
            case KQcd: ReadQuant(own(), end, -1); break;
            case KQcc: ReadQuant(own(), end, ReadCompIndex()); break;
            case KRgn: ReadRgn(own()); break;
            case KPoc: {
                std::vector<TPoc> pocs = ReadPoc(end);
                // The first POC of a tile drops the progressions inherited from the main header;
                // later ones, also from further tile-parts, are appended.
                if (!tile.OwnPoc)
                    tile.Pocs.clear();
                tile.OwnPoc = true;
                tile.Pocs.insert(tile.Pocs.end(), pocs.begin(), pocs.end());
                break;
            }
            case KPpt:
                if (FPos < end && end <= size) {
                    // The packed packet headers are joined in the order their segments appear,
                    // apart from the packet data, after stepping over the index byte.
                    ++FPos; // Zppt
                    tile.Headers.insert(tile.Headers.end(), FCs.begin() + FPos, FCs.begin() + std::max(FPos, end));
                }
                break;
            default: break;
            }
            FPos = end;
        }
        // Appending joins the packet data of a tile's parts into one run, in stream order.
        if (FPos < partEnd)
            tile.Data.insert(tile.Data.end(), FCs.begin() + FPos, FCs.begin() + partEnd);
        ++tile.Parts;
        // Never steps back: if Psot is smaller than the 12 bytes of the SOT segment already read,
        // the cursor stays where it is and the loop still advances.
        FPos = std::max(FPos, partEnd);
    }
}

}
