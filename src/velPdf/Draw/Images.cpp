/*
 * Turns a picture held in memory into a PDF image object and returns its object number. One helper
 * starts the dictionary for both the picture and its mask, so the two share the same size. The
 * mask enters the document first, since the picture refers to it by number.
 */
#include "velPdf/Draw/Images.h"

#include "velPdf/Document.h"
#include "velPdf/Filters.h"

namespace velPdf {

namespace {

std::unique_ptr<TpdfStream> ImageStreamBase(const TpdfImage& AImage, int32_t ABits)
{
    auto s = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    TpdfDict* d = s->Dict();
    d->PutName("Type", "XObject");
    d->PutName("Subtype", "Image");
    d->PutInt("Width", AImage.Width);
    d->PutInt("Height", AImage.Height);
    d->PutInt("BitsPerComponent", ABits);
    return s;
}

}

int32_t PdfAddImage(TpdfDocument* ADocument, const TpdfImage& AImage)
{
    auto image = ImageStreamBase(AImage, AImage.BitsPerComponent);
    TpdfDict* d = image->Dict();
    if (!AImage.Palette.empty()) {
        auto cs = std::make_unique<TpdfArray>();
        // Indexed takes the highest index rather than the number of colours: a 768-byte palette
        // gives 768 / 3 - 1 = 255.
        cs->AddName("Indexed").AddName("DeviceRGB").AddInt(static_cast<int64_t>(AImage.Palette.size() / 3) - 1);
        cs->Add(std::make_unique<TpdfString>(AImage.Palette, true));
        d->Put("ColorSpace", std::move(cs));
    } else {
        d->PutName("ColorSpace", AImage.Components == 1 ? "DeviceGray" : AImage.Components == 4 ? "DeviceCMYK" : "DeviceRGB");
    }
    if (AImage.Kind == ikJpeg) {
        d->PutName("Filter", "DCTDecode");
        // Each 1, 0 pair flips one of the four CMYK components, so inverted samples show correctly
        // without re-encoding the JPEG.
        if (AImage.Components == 4 && AImage.AdobeInverted)
            d->Put("Decode", TpdfArray::FromNumbers({1, 0, 1, 0, 1, 0, 1, 0}));
        d->PutInt("Length", static_cast<int64_t>(AImage.Data.size()));
        image->SetData(AImage.Data);
    } else {
        PdfSetStreamData(image.get(), AImage.Data, true);
    }
    if (!AImage.Alpha.empty()) {
        auto mask = ImageStreamBase(AImage, 8);
        mask->Dict()->PutName("ColorSpace", "DeviceGray");
        PdfSetStreamData(mask.get(), AImage.Alpha, true);
        d->PutRef("SMask", ADocument->AddObject(std::move(mask)), 0);
    }
    return ADocument->AddObject(std::move(image));
}

}
