#pragma once

// A rendered report written as one raster image per page, PNG or JPEG.

#include "velReport/Rendering/DisplayList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velReport {

// A page's pixels: Width x Height, 32-bit premultiplied colour with the bytes B, G, R, A in
// memory, rows of Stride bytes from the top. It is opaque white when handed to the painter.
struct TvrPageRaster {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    uint8_t* Bits = nullptr;
};

// Paints a page's drawing items onto the raster at APixelsPerUm pixels per micrometre,
// without a background fill. The page painting (Rendering/Painting) is the one in place
// from the start; without one the page images are refused.
using TvrPageRasterPainter = std::function<void(const TvrRenderedPage& APage, float APixelsPerUm, TvrPageRaster& ARaster)>;
TvrPageRasterPainter VrPagePainting();
void VrSetPageRasterPainter(TvrPageRasterPainter APainter);
bool VrHasPageRasterPainter();

// The pixels of a page extent in micrometres at ADpi: the extent times ADpi / 25400 (held
// in single precision), rounded to the nearest whole number with halves to even, at least 1.
int VrPageImagePixels(TvrLength AExtent, int ADpi);

// The file page APage (from 1) of ACount goes to: AFileName itself for a one-page report,
// else the name without its extension, "-", the page number and the extension, in the same
// folder ("bericht.png", page 3 of 5: "bericht-3.png").
std::string VrPageImageFileName(const std::string& AFileName, int APage, int ACount);

// Writes every page as an image (JPEG at quality 90 when AJpeg, else PNG) and returns the
// files written in page order. EvrError refuses a report without pages and reports a page
// that cannot be painted, encoded or written; the pages written before it stay.
std::vector<std::string> VrExportPageImages(const TvrRenderedReport& AReport, const std::string& AFileName, bool AJpeg, int ADpi);

} // namespace velReport
