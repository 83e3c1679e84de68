#pragma once

// Keys as the viewer's input rules speak of them: a virtual key code, the UTF-16 unit
// the key typed (0 for none) and the shift state. The canvas, the select pop-up and the
// form controls match their rules against these; ViewerKeyFromQt turns a Qt key event
// into them (Command is Ctrl on this platform).

#include <cstdint>

class QKeyEvent;

namespace HtmlViewer {

enum THtmlViewerKeyCode : uint16_t {
    vkNone = 0,
    vkBack = 8,
    vkTab = 9,
    vkReturn = 13,
    vkEscape = 27,
    vkSpace = 32,
    vkPrior = 33,
    vkNext = 34,
    vkEnd = 35,
    vkHome = 36,
    vkLeft = 37,
    vkUp = 38,
    vkRight = 39,
    vkDown = 40,
    vkDelete = 46,
    vkA = 65,
    vkB = 66,
    vkC = 67,
    vkI = 73,
    vkU = 85,
    vkV = 86,
    vkX = 88,
    vkY = 89,
    vkZ = 90,
};

// Bit set of modifier keys and held mouse buttons.
enum THtmlShiftStateFlag : uint16_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
    ssCommand = 128,
};
using THtmlShiftState = uint16_t;

enum THtmlMouseButton : uint8_t { hmbLeft, hmbRight, hmbMiddle };

struct THtmlViewerKey {
    uint16_t Key = vkNone;
    // Up to two units: a character outside the BMP arrives as a surrogate pair.
    char16_t Chars[2] = { 0, 0 };
    THtmlShiftState Shift = 0;
};

THtmlViewerKey ViewerKeyFromQt(const QKeyEvent& AEvent);

}
