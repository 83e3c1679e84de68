// The light and dark palettes the gallery renders scenes in.

#pragma once

class QApplication;

namespace GalleryScenes {

void ApplyGalleryStyle(QApplication& application, bool dark);

} // namespace GalleryScenes
