#pragma once

// Image XObjects (ISO 32000-1 §8.9.5) from pixels held in memory: raw samples stored
// Flate-compressed, or a JPEG file passed through under DCTDecode; an RGB palette makes an
// Indexed colour space and an alpha channel a soft mask. Nothing is drawn here.

#include <cstdint>

#include "velPdf/Objects.h"

namespace velPdf {

class TpdfDocument;

enum TpdfImageKind : uint8_t { ikRaw, ikJpeg };

struct TpdfImage {
    TpdfImageKind Kind = ikRaw;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Components = 3;
    int32_t BitsPerComponent = 8;
    TBytes Data;
    TBytes Palette;
    TBytes Alpha;
    bool AdobeInverted = false;
};

// Adds the image (and its soft mask first) to the document; the image's object number.
int32_t PdfAddImage(TpdfDocument* ADocument, const TpdfImage& AImage);

}
