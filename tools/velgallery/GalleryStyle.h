// The gallery renders scenes as the program shows them: in the light or the dark style of
// its theme controller.

#pragma once

class QApplication;
class QWidget;

namespace GalleryScenes {

// The program's style for the look (Fusion with the controller's widget palette).
void ApplyGalleryStyle(QApplication& application, bool dark);
// Colours a scene's widget tree as the controller colours the program's forms.
void StyleScene(QWidget& scene);

} // namespace GalleryScenes
