#pragma once

// The process-wide measure cache of the viewer: numbers (text widths and heights, cell
// heights, intrinsic widths, memoised tests) under text keys that hold every input of
// the measurement. At most 16,384 values, first in first out; a store under a present
// key keeps the first value. One leaf lock guards it.

#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include <string>

namespace HtmlViewer {

inline constexpr size_t MaxMeasureCacheValues = 16384;

bool TryGetMeasureCacheValue(const std::string& AKey, float& AValue);
void StoreMeasureCacheValue(const std::string& AKey, float AValue);
size_t MeasureCacheCount();
void ClearMeasureCache();

// The text measure cache interface over the shared cache.
IHtmlTextMeasureCache* GetViewerTextMeasureCache();

// True unless one rectangle lies wholly beside the other; touching edges overlap.
bool RectsOverlap(const TRectF& A, const TRectF& B);

}
