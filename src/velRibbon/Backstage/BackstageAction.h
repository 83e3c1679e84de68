#pragma once

// TVelRibbonBackstageAction: the command tile of a backstage page: a clickable square with a
// glyph and a short caption, and to its right a heading and a longer description. Painted in
// the classic look, or in the compact look while the backstage above it uses that one.

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace velRibbon {

class TVelRibbonBackstage;

class TVelRibbonBackstageAction : public QWidget {
public:
    explicit TVelRibbonBackstageAction(QWidget* AParent = nullptr);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { SetText(FCaption, AValue); }
    const QString& Heading() const { return FHeading; }
    void SetHeading(const QString& AValue) { SetText(FHeading, AValue); }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& AValue) { SetText(FDescription, AValue); }
    const QString& Glyph() const { return FGlyph; }
    void SetGlyph(const QString& AValue) { SetText(FGlyph, AValue); }
    TAlphaColor TextColor() const { return FTextColor; }
    void SetTextColor(TAlphaColor AValue);
    float TileWidth() const { return FTileWidth; }
    void SetTileWidth(float AValue);
    bool Pressed() const { return FPressed; }
    // The tile: (0, 0) to (min(TileWidth, width), height).
    QRectF TileRect() const;
    // The backstage above the tile uses its compact look.
    bool CompactLook() const;

    std::function<void(TVelRibbonBackstageAction*)> OnClick;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    // Tab reaches the tile; Enter, Return and Space click it.
    void keyPressEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;

private:
    void SetText(QString& AField, const QString& AValue);
    TVelRibbonBackstage* EnclosingBackstage() const;
    void PaintClassic(QPainter& APainter);
    void PaintCompact(QPainter& APainter);
    void PaintFocus(QPainter& APainter);

    QString FCaption, FHeading, FDescription, FGlyph;
    TAlphaColor FTextColor = 0xFF333333;
    float FTileWidth = 184;
    bool FPressed = false;
};

}
