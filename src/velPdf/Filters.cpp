/*
 * Decodes and encodes PDF stream data, each codec taking a whole byte array and returning a new
 * one. PdfDecodeFilters reads the filter names and parameters from the stream's dictionary and
 * feeds the output of one stage into the next, with Flate and LZW output also passing through the
 * predictor. After each stage the shared budget is lowered, so later stages get what is left of
 * it. A filter it has no decoder for ends the chain, and its name is returned with the data
 * reached so far. PdfSetStreamData goes the other way and keeps the dictionary in step with the
 * new bytes.
 */
#include "velPdf/Filters.h"

#include <cstdlib>
#include <cstring>

#include <zlib.h>

namespace velPdf {

TBytes PdfInflate(const TBytes& AData, size_t ALimit, bool* ATruncated, bool* ADamaged, bool* AUnframed, bool* AEndedEarly)
{
    TBytes out;
    if (AData.empty())
        return out;
    // A zlib header has 8 in the low four bits of its first byte, and its two bytes read as a
    // big-endian number divide by 31: 0x78 0x9C is 30876 = 31 * 996. Without such a header the
    // negative window size below makes zlib read raw deflate data.
    bool zlibHeader = AData.size() >= 2 && (AData[0] & 0x0F) == 8 && ((AData[0] << 8) | AData[1]) % 31 == 0;
    if (AUnframed && !zlibHeader)
        *AUnframed = true;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, zlibHeader ? 15 : -15) != Z_OK)
        throw EpdfError("zlib: inflateInit fehlgeschlagen.");
    out.reserve(std::min<size_t>(AData.size() * 4, ALimit));
    zs.next_in = const_cast<Bytef*>(AData.data());
    zs.avail_in = static_cast<uInt>(std::min<size_t>(AData.size(), UINT32_MAX));
    uint8_t chunk[65536];
    for (;;) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        int rc = inflate(&zs, Z_NO_FLUSH);
        size_t produced = sizeof chunk - zs.avail_out;
        // Output of exactly ALimit bytes does not count as truncated; the flag is set when a
        // further byte turns up. The part of the chunk that still fits is kept.
        if (out.size() + produced > ALimit) {
            out.insert(out.end(), chunk, chunk + (ALimit - out.size()));
            if (ATruncated)
                *ATruncated = true;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
        // Z_OK means progress without the end of the stream. Once the input is used up, the next
        // call can make no progress and returns Z_BUF_ERROR, which leaves the loop below.
        if (rc == Z_OK)
            continue;
        if (rc == Z_BUF_ERROR && zs.avail_in > 0 && produced > 0)
            continue;
        // The end of the stream, data that ends early or damaged data.
        const bool checkOnly = rc == Z_DATA_ERROR && zs.msg && std::strcmp(zs.msg, "incorrect data check") == 0;
        if (ADamaged && (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) && !checkOnly)
            *ADamaged = true;
        if (AEndedEarly && rc == Z_BUF_ERROR && zs.avail_in == 0)
            *AEndedEarly = true;
        break;
    }
    inflateEnd(&zs);
    return out;
}

TBytes PdfDeflate(const TBytes& AData, int ALevel)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflateInit(&zs, ALevel) != Z_OK)
        throw EpdfError("zlib: deflateInit fehlgeschlagen.");
    TBytes out;
    out.reserve(AData.size() / 2 + 64);
    zs.next_in = const_cast<Bytef*>(AData.data());
    zs.avail_in = static_cast<uInt>(AData.size());
    uint8_t chunk[65536];
    int rc;
    // With Z_FINISH zlib returns Z_OK while the chunk was too small for the rest of the output,
    // and Z_STREAM_END when done. Empty input still gives a complete zlib stream.
    do {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = deflate(&zs, Z_FINISH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&zs);
    return out;
}

// Each table entry stores a string as the code of its prefix plus one last byte. Code 256 clears
// the table, 257 ends the data and new entries start at 258. A code that fits no entry ends the
// decoding, with the output so far kept.
TBytes PdfDecodeLzw(const TBytes& AData, int AEarlyChange, size_t ALimit, bool* ATruncated)
{
    struct Entry {
        uint16_t Prefix;
        uint8_t Last;
        uint16_t Length;
    };
    std::vector<Entry> table(4096);
    for (int i = 0; i < 256; ++i)
        table[i] = {0, static_cast<uint8_t>(i), 1};
    TBytes out;
    out.reserve(std::min<size_t>(AData.size() * 3, ALimit));
    int nextFree = 258, width = 9, prev = -1;
    uint32_t bits = 0;
    int bitCount = 0;
    size_t pos = 0;
    uint8_t buf[4096];
    // Following the prefixes yields the string from its end, so buf is filled backwards. A string
    // that would pass the limit is left out whole, and the false result ends the decoding.
    auto emit = [&](int code) -> bool {
        int len = table[code].Length;
        int c = code;
        for (int k = len - 1; k >= 0; --k) {
            buf[k] = table[c].Last;
            c = table[c].Prefix;
        }
        if (out.size() + len > ALimit) {
            if (ATruncated)
                *ATruncated = true;
            return false;
        }
        out.insert(out.end(), buf, buf + len);
        return true;
    };
    for (;;) {
        // At most 19 bits are waiting here, eleven plus a new byte. Bits already used stay above
        // them until they shift out, and the mask below removes them.
        while (bitCount < width && pos < AData.size()) {
            bits = (bits << 8) | AData[pos++];
            bitCount += 8;
        }
        if (bitCount < width)
            break;
        int code = static_cast<int>((bits >> (bitCount - width)) & ((1u << width) - 1));
        bitCount -= width;
        // Old entries stay in the table after a clear; resetting nextFree is what puts them out of
        // reach.
        if (code == 256) {
            nextFree = 258;
            width = 9;
            prev = -1;
            continue;
        }
        if (code == 257)
            break;
        // The first code after the start or a clear has no previous string, so it adds no entry
        // and has to stand for a single byte.
        if (prev < 0) {
            if (code > 257)
                break;
            if (!emit(code))
                break;
            prev = code;
            continue;
        }
        uint8_t first;
        if (code < nextFree) {
            int c = code;
            while (table[c].Length > 1)
                c = table[c].Prefix;
            first = table[c].Last;
        } else if (code == nextFree) {
            // The code names the entry that is about to be made: the previous string followed by
            // its own first byte. After 65 ("A"), code 258 gives "AA".
            int c = prev;
            while (table[c].Length > 1)
                c = table[c].Prefix;
            first = table[c].Last;
        } else {
            break;
        }
        // The entry has to be stored before emit runs, since code may be this very entry. At 4096
        // entries the table stays as it is until a clear code.
        if (nextFree < 4096) {
            table[nextFree] = {static_cast<uint16_t>(prev), first, static_cast<uint16_t>(std::min(table[prev].Length + 1, 4096))};
            ++nextFree;
        }
        if (!emit(code))
            break;
        prev = code;
        // With AEarlyChange 1 the codes grow from 9 to 10 bits when nextFree reaches 511, with 0
        // when it reaches 512. Twelve bits is the longest code.
        if (nextFree + AEarlyChange >= (1 << width) && width < 12)
            ++width;
    }
    return out;
}

TBytes PdfDecodeAsciiHex(const TBytes& AData)
{
    TBytes out;
    out.reserve(AData.size() / 2);
    int high = -1;
    for (uint8_t b : AData) {
        if (b == '>')
            break;
        int v = (b >= '0' && b <= '9') ? b - '0' : (b >= 'A' && b <= 'F') ? b - 'A' + 10 : (b >= 'a' && b <= 'f') ? b - 'a' + 10 : -1;
        // White space and other bytes that are no digits are skipped, even between the two digits
        // of a byte.
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A last digit without a partner is read as if a 0 followed: "7>" gives 0x70.
    if (high >= 0)
        out.push_back(static_cast<uint8_t>(high << 4));
    return out;
}

TBytes PdfDecodeAscii85(const TBytes& AData)
{
    TBytes out;
    out.reserve(AData.size());
    size_t i = 0;
    // The "<" of this opening mark lies within the digit range and would otherwise be decoded as
    // data.
    if (AData.size() >= 2 && AData[0] == '<' && AData[1] == '~')
        i = 2;
    uint32_t digits[5];
    int n = 0;
    for (; i < AData.size(); ++i) {
        uint8_t b = AData[i];
        if (b == '~')
            break;
        if (b == 'z' && n == 0) {
            out.insert(out.end(), 4, 0);
            continue;
        }
        if (b < '!' || b > 'u')
            continue; // white space, a "z" inside a group and other bytes
        digits[n++] = b - 33;
        if (n == 5) {
            // Five base-85 digits form one big-endian 32-bit number; a group above that range
            // wraps around.
            uint32_t v = 0;
            for (int k = 0; k < 5; ++k)
                v = v * 85 + digits[k];
            for (int k = 3; k >= 0; --k)
                out.push_back(static_cast<uint8_t>(v >> (k * 8)));
            n = 0;
        }
    }
    // A short last group of n digits gives n - 1 bytes, and a single leftover digit gives none.
    // Padding with 84, the highest digit, makes up for the digits cut off: "5l" comes to
    // 1090685999, whose top byte is 0x41, where padding with 0 would give 0x40.
    if (n >= 2) {
        int have = n;
        while (n < 5)
            digits[n++] = 84;
        uint32_t v = 0;
        for (int k = 0; k < 5; ++k)
            v = v * 85 + digits[k];
        for (int k = 0; k < have - 1; ++k)
            out.push_back(static_cast<uint8_t>(v >> ((3 - k) * 8)));
    }
    return out;
}

TBytes PdfDecodeRunLength(const TBytes& AData, size_t ALimit, bool* ATruncated)
{
    TBytes out;
    out.reserve(std::min<size_t>(AData.size() * 2, ALimit));
    size_t i = 0;
    while (i < AData.size()) {
        uint8_t l = AData[i++];
        if (l == 128)
            break;
        // A length byte below 128 copies the next l + 1 bytes, or as many as are left; one above
        // 128 repeats the next byte 257 - l times, so 254 gives three copies. A repeat with no
        // byte after it counts as 0.
        size_t count = l < 128 ? std::min<size_t>(l + 1, AData.size() - i) : (i < AData.size() ? 257 - l : 0);
        // A run that would pass the limit is dropped whole, so cut output can be shorter than
        // ALimit.
        if (out.size() + count > ALimit) {
            if (ATruncated)
                *ATruncated = true;
            break;
        }
        if (l < 128) {
            out.insert(out.end(), AData.begin() + i, AData.begin() + i + count);
            i += count;
        } else if (i < AData.size()) {
            out.insert(out.end(), count, AData[i]);
            ++i;
        }
    }
    return out;
}

namespace {

// Samples of 1, 2 or 4 bits are packed from the high bit down and do not cross a byte border. With
// 2 bits, sample 5 starts at bit 10: byte 1, shifted right by 4. Other sizes would break this.
uint32_t GetBits(const uint8_t* row, size_t index, int bpc)
{
    size_t bit = index * bpc;
    return (row[bit / 8] >> (8 - bpc - bit % 8)) & ((1u << bpc) - 1);
}

void SetBits(uint8_t* row, size_t index, int bpc, uint32_t v)
{
    size_t bit = index * bpc;
    int shift = static_cast<int>(8 - bpc - bit % 8);
    uint8_t mask = static_cast<uint8_t>(((1u << bpc) - 1) << shift);
    row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((v << shift) & mask));
}

}

TBytes PdfDecodePredictor(const TBytes& AData, int APredictor, int AColors, int ABitsPerComponent, int AColumns, size_t ALimit,
    bool* ATruncated)
{
    // Predictor 2 is the TIFF method; each value above it is read as PNG prediction, where the
    // rows choose their own method and the exact number does not matter.
    if (APredictor <= 1)
        return AData;
    int64_t colors = AColors < 1 ? 1 : AColors;
    int64_t bpc = ABitsPerComponent <= 0 ? 8 : ABitsPerComponent;
    int64_t columns = AColumns <= 0 ? 1 : AColumns;
    // Three colours of 8 bits in 100 columns give 24 bits per pixel, bpp 3 and bpr 300. With 1-bit
    // pixels bpp is still 1, because the PNG methods work on bytes.
    int64_t bitsPerPixel = colors * bpc;
    int64_t bpp = std::max<int64_t>(1, (bitsPerPixel + 7) / 8);
    int64_t bpr = (bitsPerPixel * columns + 7) / 8;
    if (bpr <= 0 || bpr > (int64_t(1) << 30))
        return AData;
    if (APredictor == 2) {
        TBytes out = AData;
        // Bytes after the last whole row stay as they came in.
        size_t rows = out.size() / static_cast<size_t>(bpr);
        for (size_t r = 0; r < rows; ++r) {
            uint8_t* row = out.data() + r * bpr;
            if (bpc == 8) {
                // Going from left to right, the sample being added is already decoded: with one
                // colour, 10 1 1 becomes 10 11 12. The first pixel of a row has no left neighbour
                // and is kept.
                for (int64_t i = colors; i < bpr; ++i)
                    row[i] = static_cast<uint8_t>(row[i] + row[i - colors]);
            } else if (bpc == 16) {
                for (int64_t s = colors; s < colors * columns && 2 * s + 1 < bpr; ++s) {
                    // Samples are big-endian, and a carry beyond 16 bits is dropped when the sum
                    // is stored.
                    unsigned v = ((row[2 * s] << 8) | row[2 * s + 1]) + ((row[2 * (s - colors)] << 8) | row[2 * (s - colors) + 1]);
                    row[2 * s] = static_cast<uint8_t>(v >> 8);
                    row[2 * s + 1] = static_cast<uint8_t>(v);
                }
            } else if (bpc == 1 || bpc == 2 || bpc == 4) {
                uint32_t mask = (1u << bpc) - 1;
                for (int64_t s = colors; s < colors * columns; ++s)
                    SetBits(row, s, static_cast<int>(bpc),
                        (GetBits(row, s, static_cast<int>(bpc)) + GetBits(row, s - colors, static_cast<int>(bpc))) & mask);
            } else {
                return AData;
            }
        }
        return out;
    }
    // PNG prediction: each row carries its own tag byte (RFC 2083 §6). A truncated last
    // row comes out whole, so the output can be far larger than the input: only whole
    // rows within the limit are decoded.
    size_t rowIn = static_cast<size_t>(bpr) + 1;
    // Rounds up, so a cut last row counts. With bpr 4 a row takes 5 input bytes, and 12 bytes make
    // 3 rows, the last with one data byte and three zeros. It also keeps the tag byte read below
    // within the input.
    size_t rows = (AData.size() + rowIn - 1) / rowIn;
    if (rows > ALimit / static_cast<size_t>(bpr)) {
        rows = ALimit / static_cast<size_t>(bpr);
        if (ATruncated)
            *ATruncated = true;
    }
    TBytes out(rows * bpr);
    for (size_t r = 0; r < rows; ++r) {
        size_t base = r * rowIn;
        uint8_t tag = AData[base];
        uint8_t* cur = out.data() + r * bpr;
        const uint8_t* up = r ? out.data() + (r - 1) * bpr : nullptr; // the first row has zeros above
        for (int64_t i = 0; i < bpr; ++i)
            cur[i] = base + 1 + i < AData.size() ? AData[base + 1 + i] : 0;
        // The raw row is copied first and then decoded in place, so a and c come from finished
        // bytes of this row and the one above. Rows have to be decoded from top to bottom.
        for (int64_t i = 0; i < bpr; ++i) {
            int a = i >= bpp ? cur[i - bpp] : 0;
            int b = up ? up[i] : 0;
            int c = up && i >= bpp ? up[i - bpp] : 0;
            int add = 0;
            switch (tag) {
            case 1: add = a; break;
            case 2: add = b; break;
            case 3: add = (a + b) / 2; break;
            case 4: {
                // The Paeth method takes whichever of left, above and upper left is nearest to a +
                // b - c, ties going in that order. With a = 10, b = 20, c = 15 the estimate is 15,
                // so c is added.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            // Tag 0 and unknown tags leave the row as it was copied.
            default:
                break;
            }
            cur[i] = static_cast<uint8_t>(cur[i] + add);
        }
    }
    return out;
}

TBytes PdfDecodePredictorParms(const TBytes& AData, const TpdfDict* AParms, size_t ALimit, bool* ATruncated)
{
    if (!AParms || AParms->IntValue("Predictor", 1) <= 1)
        return AData;
    // A plain cast could wrap a huge number into a plausible one, such as 4294967297 into 1;
    // clamping keeps it huge.
    auto clampInt = [](int64_t v) { return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v))); };
    return PdfDecodePredictor(AData, clampInt(AParms->IntValue("Predictor", 1)), clampInt(AParms->IntValue("Colors", 1)),
        clampInt(AParms->IntValue("BitsPerComponent", 8)), clampInt(AParms->IntValue("Columns", 1)), ALimit, ATruncated);
}

TpdfDecodeResult PdfDecodeFilters(TpdfStream* AStream, const TpdfResolver& AResolve, size_t* ABudget)
{
    auto resolve = [&](TpdfObject* o) { return AResolve ? AResolve(o) : o; };
    TpdfDecodeResult result;
    result.Data = AStream->Data();
    TpdfDict* dict = AStream->Dict();
    // The long keys win over F and DP, the short forms used by inline images.
    TpdfObject* filter = dict->Has("Filter") ? dict->Get("Filter") : dict->Get("F");
    TpdfObject* parms = dict->Has("DecodeParms") ? dict->Get("DecodeParms") : dict->Get("DP");
    filter = resolve(filter);
    parms = resolve(parms);
    std::vector<TpdfObject*> filters, params;
    if (PdfAs<TpdfName>(filter)) {
        filters.push_back(filter);
    } else if (auto* a = PdfAs<TpdfArray>(filter)) {
        for (int i = 0; i < a->Count(); ++i)
            filters.push_back(resolve(a->Items(i)));
    }
    if (PdfAs<TpdfDict>(parms)) {
        params.push_back(parms);
    } else if (auto* a = PdfAs<TpdfArray>(parms)) {
        // Entries that are no dictionaries are kept as well, because parameters belong to the
        // filter at the same index. A lone dictionary belongs to the first filter.
        for (int i = 0; i < a->Count(); ++i)
            params.push_back(resolve(a->Items(i)));
    }
    for (size_t i = 0; i < filters.size(); ++i) {
        auto* name = PdfAs<TpdfName>(filters[i]);
        if (!name)
            continue;
        TpdfDict* p = i < params.size() ? PdfAs<TpdfDict>(params[i]) : nullptr;
        const std::string& n = name->Value();
        bool cut = false, damaged = false, unframed = false, endedEarly = false;
        // Every stage's output counts: the predictor's rows after the inflated data.
        auto limit = [&] { return ABudget ? std::min(PdfMaxDecodedSize, *ABudget) : PdfMaxDecodedSize; };
        // Takes off no more than is left, so the unsigned budget stops at 0 and does not wrap
        // around.
        auto spend = [&](const TBytes& AOut) {
            if (ABudget)
                *ABudget -= std::min(*ABudget, AOut.size());
        };
        // Data with a predictor is charged twice, once as decoded and once as predicted rows; the
        // limit for the second step is worked out after the first is paid.
        auto predict = [&](TBytes AData) {
            spend(AData);
            if (!p || p->IntValue("Predictor", 1) <= 1)
                return AData;
            TBytes out = PdfDecodePredictorParms(AData, p, limit(), &cut);
            spend(out);
            return out;
        };
        if (n == "FlateDecode" || n == "Fl") {
            result.Data = predict(PdfInflate(result.Data, limit(), &cut, &damaged, &unframed, &endedEarly));
        } else if (n == "LZWDecode" || n == "LZW") {
            // A missing EarlyChange means 1, and each value other than 0 is read as 1.
            int early = p ? static_cast<int>(p->IntValue("EarlyChange", 1) != 0) : 1;
            result.Data = predict(PdfDecodeLzw(result.Data, early, limit(), &cut));
        } else if (n == "ASCIIHexDecode" || n == "AHx" || n == "ASCII85Decode" || n == "A85") {
            // At most four bytes per input byte (a "z" of ASCII85): cut to the limit after.
            result.Data = n == "ASCIIHexDecode" || n == "AHx" ? PdfDecodeAsciiHex(result.Data) : PdfDecodeAscii85(result.Data);
            if (result.Data.size() > limit()) {
                result.Data.resize(limit());
                cut = true;
            }
            spend(result.Data);
        } else if (n == "RunLengthDecode" || n == "RL") {
            result.Data = PdfDecodeRunLength(result.Data, limit(), &cut);
            spend(result.Data);
        } else if (n == "Crypt") {
            // decryption happens when the object is loaded
        } else {
            // Data now holds the bytes still encoded with this filter, and the filters listed
            // after it are not run.
            result.ImageFilter = n;
            result.ImageParams = p;
            break;
        }
        if (cut)
            result.Truncated = true;
        result.Damaged = result.Damaged || damaged;
        result.Unframed = result.Unframed || unframed;
        result.EndedEarly = result.EndedEarly || endedEarly;
    }
    return result;
}

TBytes PdfDecodeStreamData(TpdfStream* AStream, const TpdfResolver& AResolve) { return PdfDecodeFilters(AStream, AResolve).Data; }

void PdfSetStreamData(TpdfStream* AStream, const TBytes& AData, bool ACompress)
{
    TpdfDict* d = AStream->Dict();
    // These entries describe the old bytes; left in place, they would make a reader decode the new
    // data wrongly.
    d->Remove("Filter");
    d->Remove("DecodeParms");
    d->Remove("DL");
    if (ACompress) {
        AStream->SetData(PdfDeflate(AData, 6));
        d->PutName("Filter", "FlateDecode");
    } else {
        AStream->SetData(AData);
    }
    // Taken from the stream after SetData, so it is the stored size, compressed or not, and not
    // the size of AData.
    d->PutInt("Length", static_cast<int64_t>(AStream->Data().size()));
}

}
