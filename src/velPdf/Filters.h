#pragma once

// Stream filters (ISO 32000-1 §7.4): FlateDecode, LZWDecode, ASCIIHexDecode,
// ASCII85Decode, RunLengthDecode with the PNG and TIFF predictors. Image filters and
// unknown names stop the chain and are handed back by name. Damaged data decodes as far
// as it goes; no decoder ever raises on bad input.
//
// Decoded data is capped at PdfMaxDecodedSize bytes per stream, predictor rows
// included: beyond it the output is cut and the result says Truncated, so a small file
// cannot inflate to gigabytes. A caller may also pass a budget that every filter of the
// chain draws its output from (the document keeps one per file).

#include <functional>

#include "velPdf/Objects.h"

namespace velPdf {

constexpr size_t PdfMaxDecodedSize = size_t(256) << 20;

struct TpdfDecodeResult {
    TBytes Data;
    std::string ImageFilter;
    TpdfDict* ImageParams = nullptr; // borrowed from the stream's object tree
    bool Truncated = false;          // the size cap cut the data
    // A filter met data it cannot decode (such as Flate data broken before its end): Data
    // holds what came before the fault.
    bool Damaged = false;
    // Flate data without the zlib header, read as raw deflate data: other readers refuse it.
    bool Unframed = false;
    // Flate data that ends before its end (cut short, or without its check value): Data holds
    // what came before; other readers warn about it.
    bool EndedEarly = false;
};

using TpdfResolver = std::function<TpdfObject*(TpdfObject*)>;

// ABudget, when given, bounds the bytes all filters of the chain produce together; it is
// lowered by what they produced.
TpdfDecodeResult PdfDecodeFilters(TpdfStream* AStream, const TpdfResolver& AResolve, size_t* ABudget = nullptr);
TBytes PdfDecodeStreamData(TpdfStream* AStream, const TpdfResolver& AResolve);
void PdfSetStreamData(TpdfStream* AStream, const TBytes& AData, bool ACompress);

// What inflates of zlib data, or of raw deflate data without the zlib header; data that ends
// early gives what came before its end. ADamaged is set for data broken before its end (a
// wrong check value after the whole data is not counted), AUnframed for data without the
// zlib header, AEndedEarly for data that ends before the end of the zlib (or deflate) stream.
TBytes PdfInflate(const TBytes& AData, size_t ALimit = PdfMaxDecodedSize, bool* ATruncated = nullptr, bool* ADamaged = nullptr,
                  bool* AUnframed = nullptr, bool* AEndedEarly = nullptr);
TBytes PdfDeflate(const TBytes& AData, int ALevel = 6);
TBytes PdfDecodeLzw(const TBytes& AData, int AEarlyChange = 1, size_t ALimit = PdfMaxDecodedSize, bool* ATruncated = nullptr);
TBytes PdfDecodeAsciiHex(const TBytes& AData);
TBytes PdfDecodeAscii85(const TBytes& AData);
TBytes PdfDecodeRunLength(const TBytes& AData, size_t ALimit = PdfMaxDecodedSize, bool* ATruncated = nullptr);
TBytes PdfDecodePredictor(const TBytes& AData, int APredictor, int AColors, int ABitsPerComponent, int AColumns,
    size_t ALimit = PdfMaxDecodedSize, bool* ATruncated = nullptr);
TBytes PdfDecodePredictorParms(const TBytes& AData, const TpdfDict* AParms, size_t ALimit = PdfMaxDecodedSize, bool* ATruncated = nullptr);

}
