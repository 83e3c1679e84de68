#pragma once

// Where the program's windows go on screen: a window about to be shown is fitted onto the
// work area of the display of the window it belongs to; a window is moved fully onto its
// display; the compose and message windows keep their normal bounds and maximised state
// in "velmora-ui.ini" ("Window.<name>" sections); activating the main window lifts the
// secondary window last in front above it again.
//
// The arithmetic is plain functions over rectangles, so it is tested without a display;
// the routines over widgets read the work areas from the screens Qt reports (under X11
// the window manager decides the final position).

#include <QtCore/QRect>
#include <QtCore/QRectF>

#include <string>

class QWidget;

namespace Velmora::UI {

enum TVelWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// Round to the nearest whole number, a half to the even neighbour.
int RoundHalfEven(double AValue);
// The size and place of a window fitted onto a work area: at most the area less 24 (but
// never below 360 × 320), centred, never left of or above the area's origin. The minimum
// sizes are lowered to the maxima when larger.
QRect FitRectToWorkArea(const QRect& AWindow, const QRectF& AWorkArea, int& AMinWidth, int& AMinHeight);
// The window shrunk to the work area and moved inside it.
QRect ClampRectToWorkArea(const QRect& AWindow, const QRectF& AWorkArea);

void InitializeWindowSettingsFile(const std::string& AFolder);
const std::string& WindowSettingsFile();
void FinalizeWindowSettings();

void RememberForegroundForm(QWidget* AForm);
void RestoreForegroundForm();
QWidget* PlacementReferenceForm(QWidget* AForm);
void FitFormToDisplay(QWidget* AForm);
void FitAllFormsToDisplay();
void ClampFormToDisplay(QWidget* AForm);
bool RestoreWindowPlacement(QWidget* AForm, const std::string& AWindowName);
void SaveWindowPlacement(QWidget* AForm, const std::string& AWindowName);
bool TryGetWindowPlacement(QWidget* AForm, QRect& ANormalBounds, TVelWindowState& AState);

}
