#include "velDockManager/Types.h"

namespace velDockManager {

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}

std::string_view DockPositionName(TvelDockPosition APosition)
{
    switch (APosition) {
    case dkLeft: return "left";
    case dkTop: return "top";
    case dkRight: return "right";
    case dkBottom: return "bottom";
    case dkCenter: return "center";
    case dkFloat: return "float";
    }
    return "center";
}

std::string_view DockOrientationName(TvelDockOrientation AOrientation)
{
    return AOrientation == doVertical ? "vertical" : "horizontal";
}

bool TryParseDockOrientation(std::string_view AName, TvelDockOrientation& AOrientation)
{
    if (SameDockId(AName, "horizontal")) {
        AOrientation = doHorizontal;
        return true;
    }
    if (SameDockId(AName, "vertical")) {
        AOrientation = doVertical;
        return true;
    }
    AOrientation = doHorizontal;
    return false;
}

bool IsVerticalDockPosition(TvelDockPosition APosition)
{
    return APosition == dkTop || APosition == dkBottom;
}

bool IsLeadingDockPosition(TvelDockPosition APosition)
{
    return APosition == dkLeft || APosition == dkTop;
}

bool IsEdgeDockPosition(TvelDockPosition APosition)
{
    return APosition <= dkBottom;
}

bool IsValidDockId(std::string_view AId)
{
    // Every allowed character is ASCII, so counting bytes counts characters: a string with
    // any other character is refused whatever its length.
    if (AId.empty() || AId.size() > 128 || AId.front() == '.' || AId.front() == '-')
        return false;
    for (char c : AId) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '_' || c == '.' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

void CheckDockId(std::string_view AId)
{
    if (!IsValidDockId(AId))
        throw EvelDockError(Velmora::Core::FormatMessage(
            "Ungültige Id \"%s\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und \"-\" (höchstens 128 Zeichen).",
            {AId}));
}

bool SameDockId(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (LowerAscii(A[i]) != LowerAscii(B[i]))
            return false;
    return true;
}

}
