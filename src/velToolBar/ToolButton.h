#pragma once

// A small self-painted command button of a toolbar band: a glyph from SVG path data (or a
// paint callback), an optional caption, check and radio-group behaviour, and a drop-down
// part that opens a menu. Colours and sizes come from the theme of the nearest ancestor
// that is a theme source, else from the default toolbar theme.

#include "velRibbon/Button/ImageList.h"
#include "velToolBar/Theme.h"

#include <QtCore/QPointer>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QMenu;
class QPainter;

namespace velToolBar {

enum TvelToolButtonStyle : uint8_t {
    tbsButton,
    tbsCheck,
    tbsDropDown,
    tbsMenu,
    tbsSeparator,
};

class TvelToolButton : public QWidget {
public:
    explicit TvelToolButton(QWidget* AParent = nullptr);

    std::function<void()> OnClick;
    std::function<void()> OnDropDown;
    // Paints the glyph instead of the path: button, painter, glyph rectangle, colour, opacity.
    std::function<void(TvelToolButton*, QPainter&, const QRectF&, QRgb, float)> OnPaintGlyph;

    TvelToolBarTheme& Theme() const;
    float PreferredWidth() const;
    void ShowDropdown();
    // The click after a press and release inside the button.
    void Click();

    TvelToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TvelToolButtonStyle AValue);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& AValue);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool AValue);
    const std::string& GlyphPath() const { return FGlyphPath; }
    void SetGlyphPath(const std::string& AValue);
    const QPainterPath& ParsedGlyph() const { return FPath; }
    float GlyphViewBox() const { return FGlyphViewBox; }
    void SetGlyphViewBox(float AValue);
    bool GlyphStroke() const { return FGlyphStroke; }
    void SetGlyphStroke(bool AValue);
    float GlyphStrokeWidth() const { return FGlyphStrokeWidth; }
    void SetGlyphStrokeWidth(float AValue);
    void SetPaintGlyph(std::function<void(TvelToolButton*, QPainter&, const QRectF&, QRgb, float)> AHandler);
    bool Down() const { return FDown; }
    void SetDown(bool AValue);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int AValue) { FGroupIndex = AValue; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool AValue) { FAllowAllUp = AValue; }
    // An image list instead of the path glyph; a list that is freed is forgotten.
    velRibbon::TVelImageList* Images() const { return FImages; }
    void SetImages(velRibbon::TVelImageList* AValue);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    QMenu* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(QMenu* AMenu) { FDropdownMenu = AMenu; }
    void SetHint(const std::string& AValue);

    bool HasGlyph() const;
    bool ShowsCaptionText() const;
    bool HasArrow() const;
    QRectF ArrowRect() const;
    bool IsHovered() const { return FHovered; }
    bool IsPressed() const { return FPressed; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void Relayout();
    QFont CaptionFont() const;

    TvelToolButtonStyle FStyle = tbsButton;
    std::string FCaption;
    bool FShowCaption = false;
    std::string FGlyphPath;
    QPainterPath FPath;
    float FGlyphViewBox = 24;
    bool FGlyphStroke = true;
    float FGlyphStrokeWidth = 1.7f;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    QPointer<QMenu> FDropdownMenu;
    QPointer<velRibbon::TVelImageList> FImages;
    int FImageIndex = -1;
    bool FHovered = false;
    bool FArrowHovered = false;
    bool FPressed = false;
    bool FArmed = false; // a left press that may end in a click
    bool FClickSuppressed = false;
};

}
