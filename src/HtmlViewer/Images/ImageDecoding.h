#pragma once

// Decoding the images of a mail: inline data: URLs, remote images (persistent image
// cache first, then the shared resource loader), local files the program itself put
// there, byte decoding with a meaningful poster frame for animated GIFs, and SVG
// rasterising.
//
// Mail content is outside input, so decoding is bounded before any pixel is allocated:
// at most 32 MiB of encoded bytes, the declared size read from the header first, images
// above 32 megapixels refused (JPEG is decoded scaled instead), and only the raster
// formats below. Local files are read only under the folders registered for it (the
// program's attachment and view-copy folders) and only as regular files.

#include "HtmlViewer/Images/ImageNaturalSize.h"
#include "HtmlViewer/Resources/RedirectTracker.h"
#include "HtmlViewer/Text/Canvas.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

inline constexpr size_t MaxEncodedImageBytes = 33554432; // 32 MiB
inline constexpr int64_t MaxDecodedImagePixels = 32 * 1024 * 1024;
// The pixels a GIF poster search may composite in all (frames read x canvas): frames are
// read one at a time and never kept beyond the one under test.
inline constexpr int64_t MaxGifPosterFramePixels = 128 * 1024 * 1024;

// The shape of a GIF read from its blocks without decoding a pixel: the canvas the
// frames are composited on (the logical screen, at least as large as every frame's
// extent) and each frame's delay in milliseconds as the decoder reports it (the last
// graphic control block's delay, 100 ms before the first and for delays under 20 ms).
struct TGifShape {
    bool Valid = false;
    int CanvasWidth = 0;
    int CanvasHeight = 0;
    std::vector<int> FrameDelays;
};
TGifShape ScanGifShape(std::string_view ABytes);

// A decoded bitmap and its size before any downscale; null when nothing was decoded.
struct THtmlDecodedImage {
    THtmlBitmap Bitmap;
    TSizeF NaturalSize;
};

bool IsGifData(std::string_view ABytes);
bool BitmapHasMeaningfulContent(const THtmlBitmap& ABitmap);
// The decoded image; the first frame of an animation, or for a GIF whose first frame is
// blank the last meaningful one of up to five samples (a GIF whose canvas is above the
// pixel limit is refused, whatever size its first frame declares). Bitmaps larger than 2048 px a
// side come back reduced to fit 2048 x 2048; the natural size is the declared one.
THtmlDecodedImage DecodeImageFromBytes(std::string_view ABytes);
THtmlBitmap DecodeBitmapFromBytes(std::string_view ABytes);
THtmlBitmap DecodeGifPosterFrame(std::string_view ABytes);
// SVG: its intrinsic size for a 300 x 150 viewport at 96 dpi; rasterised scaled by one
// factor to fit 2048 x 2048; references to outside files are dropped first.
THtmlDecodedImage RasterizeSvgImage(std::string_view ABytes);
THtmlBitmap RasterizeSvgToBitmap(std::string_view ABytes);

// The bytes of a data: URL payload: percent escapes decoded to bytes, or Base64 with
// blanks and line breaks removed. False for a URL without a comma or a bad payload.
bool DecodeDataUrlBytes(std::string_view AUrl, std::string& AHeader, std::string& ABytes);

// Folders under which mail content may name local image files.
void SetAllowedLocalImageFolders(std::vector<std::string> AFolders);
// The regular file a URL (file:// or a path) names when it lies under an allowed folder.
bool ResolveAllowedLocalImagePath(std::string_view AUrl, std::string& APath);

// The image of a URL: data:, remote (persistent cache, then the resource loader) or an
// allowed local file. ADurable: held by the persistent remote-image cache.
THtmlBitmap LoadImageBitmapFromUrl(std::string_view AUrl, TSizeF& ANaturalSize, bool& ADurable,
    const THtmlBrowserCancelQuery& AShouldCancel = {});

}
