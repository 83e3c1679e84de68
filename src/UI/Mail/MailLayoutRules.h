#pragma once

// The sizes the mail frame gives its panes from the extents the user left them at: the
// message pane beside or above the reading pane, the folder pane, and the docking
// proportions derived from them. Plain arithmetic, so the rules are checked without a
// window. An extent of 0 means "not measured yet".

namespace Velmora::UI {

// Message pane height with the reading pane at the bottom when the position changes to
// there: the stored height kept within 180 .. body height − 180.
float PositionedBottomMessagePaneHeight(float AStoredHeight, float ABodyHeight);
// The stored extents as they are put back on their own (ReapplyStoredReadingPaneExtent).
float ReappliedRightMessagePaneWidth(float AStoredWidth, float ABodyWidth);
float ReappliedBottomMessagePaneHeight(float AStoredHeight, float ABodyHeight);
// Folder pane width in a frame of AFrameWidth (a stored width, else 17.5 % of the frame).
float FolderPaneWidthFor(float AStoredWidth, float AFrameWidth);
// The share of the docked reading pane for a message pane of the stored extent: right of
// the message list (0.25 .. 0.72, 0.56 unmeasured) or below it (0.2 .. 0.7, 0.35
// unmeasured).
double RightReadingPaneFraction(float AStoredWidth, float ADockWidth, float AFolderPaneWidth);
double BottomReadingPaneFraction(float AStoredHeight, float ADockHeight);

}
