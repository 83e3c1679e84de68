#pragma once

// The glyph renderer: turns a catalogue glyph, named by its glyph name and the collections to
// try, into a bitmap of a given size in device pixels, recoloured with the caller's base and
// current colours, and keeps every bitmap it made for the rest of the run. Renders raw SVG text
// too (uncached). User-interface thread only, except the notice, which may come from anywhere.

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace velRibbon {

// The bitmap of AName from the first of ACollections that has it, or nothing. The bitmap
// belongs to the cache: callers draw it and never free or change it.
const QImage* RenderGlyphBitmap(std::string_view AName, const std::vector<std::string>& ACollections, int AWidth, int AHeight,
                                TAlphaColor ACurrentColor, TAlphaColor ABaseColor);
const QImage* RenderGlyphBitmapSquare(std::string_view AName, const std::vector<std::string>& ACollections, int ASize,
                                      TAlphaColor ACurrentColor, TAlphaColor ABaseColor);
// Recolours, cleans and renders raw SVG text; the caller owns the result. No cache.
std::unique_ptr<QImage> RenderGlyphSvg(std::string_view ASvg, int AWidth, int AHeight, TAlphaColor ACurrentColor, TAlphaColor ABaseColor);
// Renders SVG text as it stands; the caller owns the result.
std::unique_ptr<QImage> RenderSvgText(std::string_view ASvg, int AWidth, int AHeight);
// The catalogue's spelling of a glyph name (trimmed; unchanged when the catalogue lacks it).
std::string ResolveGlyphName(std::string_view AName);
// The one-time notice; AError (may be null) supplies the technical message.
void NotifyGlyphBackendUnavailable(const std::string& AMessage, const std::exception* AError);

// The three notices.
extern const char* const GlyphSkiaNotice;
extern const char* const GlyphDataNotice;
extern const char* const GlyphRenderingNotice;
// The runtime library the SVG engine lives in, named in the notice.
extern const char* const GlyphRuntimeFile;

// The cache key: id|WxH|current|base|stroke=..|thin=..|thinrange=lo-hi.
std::string GlyphCacheKey(std::string_view AId, int AWidth, int AHeight, TAlphaColor ACurrentColor, TAlphaColor ABaseColor);

// The size an SVG text declares (viewBox, else width and height, else 24 by 24).
struct TGlyphSourceSize {
    double Width = 24;
    double Height = 24;
};
TGlyphSourceSize GlyphSourceSize(std::string_view ASvg);

// --- state and seams, for tests and for the shell.
bool GlyphsDisabled();
std::size_t GlyphCacheSize();
// Shows a notice: by default a message box on the user-interface thread.
void SetGlyphNoticeHandler(std::function<void(const std::string&)> AHandler);
// Puts the renderer back to its start state (flags, cache, name list).
void ResetGlyphRendererForTesting();
// Replaces the step that draws a parsed document; it may throw to stand for a missing runtime.
void SetSvgRasterizerForTesting(std::function<void()> ABeforeRender);

}
