// Fuzz target of the mail image decoder: raster bytes (the GIF block scan and poster
// search included) and SVG rasterising with its reference stripping. Contract: no
// sanitizer report and no exception; a decoded bitmap fits 2048 x 2048, and a GIF's
// block scan never reports a frame without a canvas.

#include "FuzzSupport.h"

#include "HtmlViewer/Images/ImageDecoding.h"
#include "HtmlViewer/Images/ImageStore.h"

using namespace HtmlViewer;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    const THtmlDecodedImage image = DecodeImageFromBytes(input);
    if (!image.Bitmap.IsNull())
        Check(image.Bitmap.Width() <= MaxImageBitmapSide && image.Bitmap.Height() <= MaxImageBitmapSide);
    const TGifShape shape = ScanGifShape(input);
    if (shape.Valid)
        Check(shape.CanvasWidth > 0 && shape.CanvasHeight > 0 && !shape.FrameDelays.empty());
    DecodeGifPosterFrame(input);
    if (input.find("<svg") != std::string_view::npos) {
        const THtmlDecodedImage svg = RasterizeSvgImage(input);
        if (!svg.Bitmap.IsNull())
            Check(svg.Bitmap.Width() <= MaxImageBitmapSide && svg.Bitmap.Height() <= MaxImageBitmapSide);
    }
    return 0;
}
