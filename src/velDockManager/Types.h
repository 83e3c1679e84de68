#pragma once

// What the whole docking component shares: dock positions and orientations, the rule for
// panel, group and site ids, and the two error classes.

#include "Core/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velDockManager {

enum TvelDockPosition : uint8_t {
    dkLeft,
    dkTop,
    dkRight,
    dkBottom,
    dkCenter,
    dkFloat,
};

enum TvelDockOrientation : uint8_t {
    doHorizontal, // children side by side, first child leftmost
    doVertical,   // children stacked, first child on top
};

// "left", "top", "right", "bottom", "center", "float".
std::string_view DockPositionName(TvelDockPosition APosition);
// "horizontal", "vertical".
std::string_view DockOrientationName(TvelDockOrientation AOrientation);
// Matches a name ignoring ASCII case; on no match false with doHorizontal.
bool TryParseDockOrientation(std::string_view AName, TvelDockOrientation& AOrientation);

// Top and bottom need a vertical split; every other position a horizontal one.
bool IsVerticalDockPosition(TvelDockPosition APosition);
// Left and top put the new node before its neighbour.
bool IsLeadingDockPosition(TvelDockPosition APosition);
bool IsEdgeDockPosition(TvelDockPosition APosition);

// 1 to 128 characters of A-Z, a-z, 0-9, "_", "." and "-", not starting with "." or "-".
bool IsValidDockId(std::string_view AId);
// Raises EvelDockError naming the id when it is not valid.
void CheckDockId(std::string_view AId);

// Ids of sites, groups and auto-hidden panels compare this way.
bool SameDockId(std::string_view A, std::string_view B);

class EvelDockError : public Velmora::Core::Exception {
public:
    using Velmora::Core::Exception::Exception;
};

// Every fault found in layout JSON.
class EvelDockLayoutError : public EvelDockError {
public:
    using EvelDockError::EvelDockError;
};

}
