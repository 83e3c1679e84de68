/*
 * Stores pictures as premultiplied ARGB and hands out square bitmaps; a size that differs from the
 * source is scaled once and then kept.
 */
#include "velRibbon/Button/ImageList.h"

namespace velRibbon {

int TVelImageList::Add(const QImage& AImage)
{
    FImages.push_back(AImage.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return Count() - 1;
}

const QImage* TVelImageList::Bitmap(int AIndex, int ASize) const
{
    if (AIndex < 0 || AIndex >= Count() || ASize < 1 || FImages[AIndex].isNull())
        return nullptr;
    const QImage& source = FImages[AIndex];
    if (source.width() == ASize && source.height() == ASize)
        return &source;
    // The pair of index and size is the key, so a repeated request finds its earlier copy.
    auto [at, added] = FScaled.try_emplace({AIndex, ASize});
    if (added)
        at->second = source.scaled(ASize, ASize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return &at->second;
}

}
