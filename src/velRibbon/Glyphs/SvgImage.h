#pragma once

// TVelSvgImage: a small control that shows one catalogue glyph by name, or raw SVG text, scaled
// to its bounds and, with a fixed colour, tinted in that colour.

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

#include <QtWidgets/QWidget>

#include <string>
#include <vector>

namespace velRibbon {

class TVelSvgImage : public QWidget {
public:
    explicit TVelSvgImage(QWidget* AOwner = nullptr);

    TAlphaColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TAlphaColor AValue);
    const std::string& Glyph() const { return FGlyph; }
    void SetGlyph(const std::string& AValue);
    const std::string& GlyphCollections() const { return FGlyphCollections; }
    void SetGlyphCollections(const std::string& AValue);
    bool KeepAspect() const { return FKeepAspect; }
    void SetKeepAspect(bool AValue);
    const std::string& SvgText() const { return FSvgText; }
    void SetSvgText(const std::string& AValue);

    // The collections to try, from GlyphCollections ("," or ";" separated, trimmed).
    std::vector<std::string> Collections() const;
    // The target rectangle of the glyph in local coordinates.
    QRectF TargetRect() const;
    // The bitmap size in device pixels for a target at the given axis scales.
    static QSize BitmapSize(const QRectF& ATarget, double AScaleX, double AScaleY);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    // Device pixels per logical unit on each axis (the widget's device-pixel ratio).
    virtual double PixelScaleX() const;
    virtual double PixelScaleY() const;
    // Asks for a paint after a property changed.
    virtual void Repaint();

private:
    TAlphaColor FFixedColor = 0;
    std::string FGlyph;
    std::string FGlyphCollections = "RibbonIconsColor;RibbonIconsWhite";
    bool FKeepAspect = true;
    std::string FSvgText;
};

}
