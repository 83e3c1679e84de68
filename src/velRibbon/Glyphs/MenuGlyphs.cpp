/*
 * Picks the order of the collections from the brightness of the text colour and sets the rendered
 * glyph as the action's icon, at twice its logical resolution.
 */
#include "velRibbon/Glyphs/MenuGlyphs.h"

#include "velRibbon/Glyphs/Glyphs.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

namespace velRibbon {

std::vector<std::string> MenuGlyphCollections(TAlphaColor ATextColor)
{
    // Alpha does not count: BDBEBE sums to 569 and takes the colour icons first, BEBEBE sums to
    // 570 and takes the white ones.
    const unsigned sum = ((ATextColor >> 16) & 0xFF) + ((ATextColor >> 8) & 0xFF) + (ATextColor & 0xFF);
    if (sum < 570)
        return {"RibbonIconsColor", "RibbonIconsWhite"};
    return {"RibbonIconsWhite", "RibbonIconsColor"};
}

void SetMenuItemGlyph(QAction* AItem, const std::string& AGlyphName, TAlphaColor ATextColor)
{
    if (!AItem)
        return;
    const QImage* bitmap = RenderGlyphBitmapSquare(AGlyphName, MenuGlyphCollections(ATextColor), 32, ATextColor, ATextColor);
    if (!bitmap) {
        AItem->setIcon(QIcon());
        return;
    }
    // The item's own copy; the renderer's bitmap stays in its cache.
    QImage own = bitmap->copy();
    own.setDevicePixelRatio(2);
    AItem->setIcon(QIcon(QPixmap::fromImage(own)));
}

}
