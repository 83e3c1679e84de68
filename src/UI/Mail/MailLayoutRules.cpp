/*
 * Turns a stored pane extent and the room available into a bounded size or docking share, keeping
 * no state between calls.
 */
#include "UI/Mail/MailLayoutRules.h"

#include <algorithm>

namespace Velmora::UI {

float PositionedBottomMessagePaneHeight(float AStoredHeight, float ABodyHeight)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // forbids: a body of 300 would allow only 120, so the result is 180.
    return std::clamp(AStoredHeight, 180.0f, std::max(180.0f, ABodyHeight - 180));
}

float ReappliedRightMessagePaneWidth(float AStoredWidth, float ABodyWidth)
{
    return std::clamp(AStoredWidth, 220.0f, std::max(220.0f, ABodyWidth - 260));
}

float ReappliedBottomMessagePaneHeight(float AStoredHeight, float ABodyHeight)
{
    return std::clamp(AStoredHeight, 160.0f, std::max(160.0f, ABodyHeight - 180));
}

float FolderPaneWidthFor(float AStoredWidth, float AFrameWidth)
{
    if (AStoredWidth > 0)
        return std::clamp(AStoredWidth, 180.0f, std::min(520.0f, std::max(180.0f, AFrameWidth - 480)));
    return std::clamp(AFrameWidth * 0.175f, 240.0f, 340.0f);
}

double RightReadingPaneFraction(float AStoredWidth, float ADockWidth, float AFolderPaneWidth)
{
    if (AStoredWidth <= 0)
        return 0.56;
    // A message pane of 400 in a dock of 1200 with folders at 200 gives 1 - 400 / 1000 = 0.6.
    return std::clamp(1.0 - AStoredWidth / std::max(1.0, static_cast<double>(ADockWidth - AFolderPaneWidth)), 0.25, 0.72);
}

double BottomReadingPaneFraction(float AStoredHeight, float ADockHeight)
{
    if (AStoredHeight <= 0)
        return 0.35;
    return std::clamp(1.0 - AStoredHeight / std::max(1.0, static_cast<double>(ADockHeight)), 0.2, 0.7);
}

}
