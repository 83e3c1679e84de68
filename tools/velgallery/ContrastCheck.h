// velgallery --contrast: every text a scene shows, measured against its background.

#pragma once

#include "GalleryScene.h"

#include <string>

namespace GalleryScenes {

// Builds each scene (or the one named), and prints every visible, enabled text whose
// contrast to its background is below 4.5:1 (WCAG 2, level AA; 3:1 for a text of symbols
// alone, which is a graphic; colour pictures such as emoji are not measured) as
// "scene<TAB>class/objectName<TAB>"text"<TAB>ratio". 0 when every text passes, 1 when one
// does not or a scene built nothing.
int RunContrastCheck(const TSceneOptions& options, const std::string& sceneName);

} // namespace GalleryScenes
