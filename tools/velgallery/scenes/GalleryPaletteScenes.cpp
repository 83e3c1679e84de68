// The gallery's own scene: the palette every other scene is drawn in, so that a change of
// the light or dark style shows at a glance.

#include "../GalleryScene.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace {

class TPaletteSwatches final : public QWidget {
public:
    QSize sizeHint() const override { return {360, 200}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        static const struct {
            QPalette::ColorRole Role;
            const char* Name;
        } roles[] = {{QPalette::Window, "Window"}, {QPalette::WindowText, "WindowText"},
            {QPalette::Base, "Base"}, {QPalette::Text, "Text"}, {QPalette::Button, "Button"},
            {QPalette::ButtonText, "ButtonText"}, {QPalette::Highlight, "Highlight"},
            {QPalette::HighlightedText, "HighlightedText"}};
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        int y = 4;
        for (const auto& role : roles) {
            painter.fillRect(QRect(4, y, 40, 20), palette().color(role.Role));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawRect(QRect(4, y, 40, 20));
            painter.drawText(QRect(52, y, width() - 56, 20), Qt::AlignVCenter, role.Name);
            y += 24;
        }
    }
};

const GalleryScenes::Registration palette("gallery.palette", "the light or dark palette of the gallery",
    [](const GalleryScenes::TSceneOptions&) { return std::make_unique<TPaletteSwatches>(); });

} // namespace
