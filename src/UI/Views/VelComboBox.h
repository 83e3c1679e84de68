#pragma once

// The drop-down list box every form uses in place of a plain combo box: it behaves like
// QComboBox and differs in two things. It names its style objects (itself, its popup, the
// popup's list and the list's items) so that the program's style sheet draws them, and it
// paints the selected entry's text in its face itself, in the style's "foreground" colour
// (the palette's button text without one, light in the dark look) and font.

#include <QtWidgets/QComboBox>

#include <optional>

namespace Velmora::UI {

class TVelComboBox final : public QComboBox {
public:
    explicit TVelComboBox(QWidget* AParent = nullptr);

    // The colour and font the style gives the face text; none gives the palette's button
    // text and the control's font.
    void SetStyleForeground(std::optional<QColor> AColor);
    void SetStyleFont(std::optional<QFont> AFont);
    QColor FaceTextColor() const;
    // Names the popup and its list with their style lookups again (after the style or the
    // popup was replaced).
    void ApplyPopupStyles();

    static constexpr const char* StyleLookupProperty = "styleLookup";

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void showPopup() override;

private:
    std::optional<QColor> FForeground;
    std::optional<QFont> FFont;
};

}
