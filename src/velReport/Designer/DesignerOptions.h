#pragma once

// The designer's small options file beside its layout profile: grid display, snapping,
// grid size (a report length in micrometres) and rulers, one JSON object with the keys in
// a fixed order. Reading takes each known key that has the expected type (the grid size
// only from 0.1 mm to 50 mm) and ignores everything else; text that is no JSON object
// gives nothing at all.
//
// Also the text files of the profile: written whole through QSaveFile as UTF-8 with a
// byte-order mark, read as UTF-8.

#include "velReport/Objects/Types.h"

#include <optional>
#include <string>
#include <string_view>

namespace velReport {

inline constexpr TvrLength VrMinGridSize = 100;
inline constexpr TvrLength VrMaxGridSize = 50000;

struct TvrDesignerOptionValues {
    bool ShowGrid = true;
    bool SnapToGrid = true;
    TvrLength GridSize = 2500;
    bool ShowRulers = true;
};

// What an options text sets; a value is absent when its key is missing, has another type
// or (the grid size) lies outside VrMinGridSize .. VrMaxGridSize.
struct TvrDesignerOptionsRead {
    std::optional<bool> ShowGrid;
    std::optional<bool> SnapToGrid;
    std::optional<TvrLength> GridSize;
    std::optional<bool> ShowRulers;
};

TvrDesignerOptionsRead VrParseDesignerOptions(std::string_view AText);
// "format", "version", "showGrid", "snapToGrid", "gridSize", "showRulers", indented by 2.
std::string VrDesignerOptionsJson(const TvrDesignerOptionValues& AValues);
// The grid size in millimetres with at most one decimal and a decimal comma, then " mm":
// 2500 gives "2,5 mm", 10000 "10 mm", 12345 "12,3 mm".
std::string VrGridSizeCaption(TvrLength AGridSize);

// The whole file as UTF-8 without a leading byte-order mark; throws
// Velmora::Core::Exception with the system's message when it cannot be read.
std::string VrReadProfileTextFile(const std::string& AFileName);
// Creates the folder when needed and replaces the file whole; throws on failure.
void VrWriteProfileTextFile(const std::string& AFileName, const std::string& AText);

} // namespace velReport
