#pragma once

// Keys of table-cell measurements in the viewer's measure cache: a digest over exactly
// the inputs that decide a cell's height or widths (its text, runs, HTML, image, sizes,
// paddings, font, flags and paint), the content signature that also covers what only
// changes painting (links, position, effects, clip, background), the tests that decide
// whether a key carries the image generation, and the small cell routines the table
// measurement shares (image width hints, plain text, column count limit).
//
// Numbers enter as the nearest integer of value x 100 (halves to even), so noise below
// 0.005 px does not split entries; long texts enter as MD5 digests.

#include "HtmlViewer/Layout/LayoutModel.h"

#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlBitmap;
struct THtmlPaintItem;
struct THtmlTextLayoutToken;
struct THtmlTextLayoutBreakToken;

// N(v) of every value joined by ","; empty for an empty array.
std::string FormatSingleListKey(const std::vector<float>& AValues);
std::string BuildLayoutRunSignature(const THtmlLayoutRun& ARun);
std::string BuildCellMeasureSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride);
std::string BuildCellContentResumeSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride);
// How many cell keys this thread built from their head and tail, not from the memo of
// the running layout (a work counter for tests).
uint64_t CellSignatureBuilds();
// How many times this thread built a cell's runs and tail parts of its key (a work counter
// for tests): within a layout once per cell, whichever text overrides it is keyed with,
// and once for cells that differ only in their markup.
uint64_t CellSignatureBodyBuilds();
// How many times this thread digested a cell's markup (a work counter for tests): within a
// layout once per distinct markup, whichever cell or copy of a cell holds it.
uint64_t CellHtmlDigestBuilds();

// The resume signatures of the scene model: what a token or a paint item was laid out
// from, without its place (a token or item that only moved keeps its signature). The
// scene model's fragments carry them, and a partial layout compares them with the
// rebuilt item before it takes the item over.
std::string BuildTextTokenSignature(const THtmlTextLayoutToken& AToken);
// "none" without a break token, else its seven fields joined by ":".
std::string FormatTextBreakToken(bool APresent, const THtmlTextLayoutBreakToken& AToken);
std::string BuildPaintItemSignature(const THtmlPaintItem& AItem);
// The same with the signatures of the item's text tokens already built (in token order).
std::string BuildPaintItemSignature(const THtmlPaintItem& AItem, const std::vector<std::string>& ATokenSignatures);

bool HtmlMayReferenceImages(std::string_view AHtml);
bool RunsReferenceImages(const std::vector<THtmlLayoutRun>& ARuns);
bool CellReferencesImages(const THtmlLayoutCell& ACell);
bool BlocksReferenceImages(const std::vector<THtmlLayoutBlock>& ABlocks);

std::string BuildCellParagraphsKey(const THtmlLayoutCell& ACell, float AWidth);
std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth);
// Without a bitmap the key of MakeCellHeightKey.
std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap);

// The width the cell's image asks for at an available width (0 or less: none).
float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AAvailableWidth);
// The width the cell's image may take: the available width within the image limits, at
// least 24 in presentation tables and 40 elsewhere.
float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AAvailableWidth);
// The trimmed text, else the trimmed run texts joined by single spaces.
std::string BuildCellPlainText(const THtmlLayoutCell& ACell);
int32_t ClampTableColumnCount(int32_t ACount);

}
