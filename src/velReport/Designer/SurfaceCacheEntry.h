#pragma once

// The design surface's cached object image: what it shows, and the image at device pixels.

#include "velReport/Designer/Surface.h"

#include <QImage>

#include <string>

namespace velReport {

struct TvrDesignSurface::TTextCacheEntry {
    std::string Key;
    QImage Bitmap;
};

} // namespace velReport
