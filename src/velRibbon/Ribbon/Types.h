#pragma once

// What every control of the ribbon suite shares: the small enumerations, the style-client and
// compact-command interfaces, and single-line caption routines that measure and draw through
// process-wide caches, so that a repaint seldom lays text out anew.
//
// The caches and the shared measuring font belong to the user-interface thread; they are
// emptied whole when they reach their limit (20000 widths and heights, 4000 prepared layouts).

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

#include <QtCore/QString>
#include <QtCore/Qt>

#include <cstddef>
#include <cstdint>

class QFont;
class QObject;
class QPainter;
class QRectF;

namespace velRibbon {

enum TVelRibbonButtonLayout : uint8_t { blSmall, blLarge };
enum TVelRibbonButtonWidthMode : uint8_t { bwmAuto, bwmManual };
enum TVelRibbonPresentationMode : uint8_t { rpmAuto, rpmClassic, rpmMacToolbar };
enum TVelRibbonMacTheme : uint8_t { rmtSystem, rmtLight, rmtDark };

// Text alignment inside a rectangle, in the order the ribbon's painters pass it.
enum TTextAlign : uint8_t { taCenter, taLeading, taTrailing };

// Font style bits as they enter cache keys.
enum TFontStyleBits : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Fill-text flags: only right to left exists.
enum TFillTextFlag : int { ftNone = 0, ftRightToLeft = 1 };

// A control that takes its colours from a style manager (the ribbon styler) and repaints.
class IVelRibbonStyleClient {
public:
    virtual ~IVelRibbonStyleClient() = default;
    virtual void ApplyStyleManagerValues(QObject* AStyleManager) = 0;
};

// A group that can be offered as one command by the compact presentations.
class IVelRibbonCompactCommand {
public:
    virtual ~IVelRibbonCompactCommand() = default;
    virtual QString CompactCommandCaption() const = 0;
    virtual void ExecuteCompactCommand(QObject* AOpener) = 0;
};

// The larger of ALow and the smaller of AHigh and AValue; ALow when ALow exceeds AHigh.
float ClampFloat(float AValue, float ALow, float AHigh);
TVelRibbonPresentationMode ResolvePresentationMode(TVelRibbonPresentationMode AMode);

// The style bits of a font, and a font's size in logical pixels (the unit of every ribbon size).
int FontStyleBits(const QFont& AFont);
void SetFontStyleBits(QFont& AFont, int AStyle);
double FontSizePx(const QFont& AFont);
void SetFontSizePx(QFont& AFont, double ASize);

// A width guess without any canvas.
float EstimateCaptionWidth(const QString& AText, float AFontSize, float ASizeDelta, float AMinFontSize, int AStyle);
// The width of a one-line caption in the shared measuring font's family, plus 1, cached; the
// estimate when nothing can measure.
float MeasureCaptionWidth(const QString& AText, float AFontSize, float ASizeDelta, float AMinFontSize, int AStyle);
// The painter's own text width or height in its current font, cached.
float CachedTextWidth(QPainter* ACanvas, const QString& AText);
float CachedTextHeight(QPainter* ACanvas, const QString& AText);
// Draws text into a rectangle through a cached prepared layout, in the painter's font and pen
// colour. Without word wrap and right to left the layout does not depend on the rectangle and
// is placed by hand, clipped to it.
void DrawCachedText(QPainter* ACanvas, const QRectF& ARect, const QString& AText, bool AWordWrap, double AOpacity,
                    int AFlags, TTextAlign AHorzAlign, TTextAlign AVertAlign);
// Drops the shared measuring font and empties both caches.
void ResetTextCaches();
// Created on first use from the application's default font.
const QFont& SharedMeasureFont();

// --- state and seams, for tests.
std::size_t TextMetricCacheSize();
std::size_t TextLayoutCacheSize();
// How many times text was measured or a layout prepared by the text engine (a work counter).
uint64_t TextEngineWork();
// Without a measuring canvas (no application), MeasureCaptionWidth falls back to the estimate;
// tests switch it off to show that.
void SetMeasureCanvasAvailableForTesting(bool AAvailable);
// Fills the metric cache with ACount distinct entries.
void FillTextMetricCacheForTesting(std::size_t ACount);
void FillTextLayoutCacheForTesting(std::size_t ACount);

}
