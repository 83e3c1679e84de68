/*
 * The glyph hooks are free functions whose state outlives a single test, so the fixture clears
 * them on both sides of the test body and gathers the notices raised in between. The colour probes
 * first reduce a bitmap to its distinct opaque colours. The tolerant search then runs on that
 * list, so it sees just pixels with an alpha of 250 or more.
 */
#pragma once

// Helpers shared by the glyph tests: pixel probes on rendered bitmaps and a renderer put back
// to its start state around each test.

#include "velRibbon/Glyphs/GlyphData.h"
#include "velRibbon/Glyphs/Glyphs.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velRibbon::testing {

class GlyphRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGlyphCatalogSourceForTesting(nullptr);
        ResetGlyphRendererForTesting();
        SetSvgRasterizerForTesting(nullptr);
        SetGlyphNoticeHandler([this](const std::string& AText) { Notices.push_back(AText); });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is removed first; a later notice would
        // otherwise write into a destroyed vector.
        SetGlyphNoticeHandler(nullptr);
        SetSvgRasterizerForTesting(nullptr);
        SetGlyphCatalogSourceForTesting(nullptr);
        ResetGlyphRendererForTesting();
    }
    std::vector<std::string> Notices;
};

// The distinct colours (alpha dropped, unpremultiplied) of the fairly opaque pixels.
inline std::vector<QRgb> OpaqueColours(const QImage& AImage, int AMinAlpha = 250)
{
    std::vector<QRgb> colours;
    // Plain ARGB32 undoes premultiplication, so a slightly transparent pixel is compared by its
    // real colour.
    const QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < AMinAlpha)
                continue;
            const QRgb colour = pixel & 0xFFFFFF;
            bool seen = false;
            for (QRgb c : colours)
                seen = seen || c == colour;
            if (!seen)
                colours.push_back(colour);
        }
    return colours;
}

// The tolerance holds per channel and the alpha of AColour is ignored: with 8, a red of 0x2F
// matches 0x27 to 0x37.
inline bool HasColourNear(const QImage& AImage, QRgb AColour, int ATolerance = 8)
{
    for (QRgb c : OpaqueColours(AImage))
        if (std::abs(qRed(c) - qRed(AColour)) <= ATolerance && std::abs(qGreen(c) - qGreen(AColour)) <= ATolerance &&
            std::abs(qBlue(c) - qBlue(AColour)) <= ATolerance)
            return true;
    return false;
}

inline const std::vector<std::string>& ColourThenWhite()
{
    static const std::vector<std::string> collections{"RibbonIconsColor", "RibbonIconsWhite"};
    return collections;
}

}
