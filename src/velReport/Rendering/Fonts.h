#pragma once

// Report fonts: font files beside the program and fonts embedded in reports registered with
// Qt's font database for the whole process (never removed), and the family lists the
// designer offers. A font collection is cut down to its first face before it is registered.

#include <string>
#include <string_view>
#include <vector>

namespace velReport {

class TvrReport;

// The family of face 0 of the file; empty when the file is missing or no font.
std::string VrRegisterFontFile(const std::string& AFileName);
// The family of the font bytes; each distinct data (by SHA-256) is registered once, and the
// family is returned again for data registered before. Empty for empty or unusable data.
std::string VrRegisterFontData(std::string_view AData);
// Registers each embedded font of the report and counts those that gave a family.
int VrRegisterReportFonts(const TvrReport* AReport);
// ".ttf", ".otf" or ".ttc" in any letter case.
bool VrIsFontFile(const std::string& AFileName);
// Every font file in the folder and its subfolders; counts those that gave a family.
int VrRegisterFontFolder(const std::string& AFolder);
// The folder "Fonts" beside the running program.
int VrRegisterAppFonts();
// Sorted ignoring case, no duplicates.
std::vector<std::string> VrRegisteredFontFamilies();
// The installed families (read once per process) with the registered ones; sorted ignoring
// case, each name once, never one beginning with "@".
std::vector<std::string> VrAvailableFontFamilies();

// The first face of a TrueType/OpenType collection as a font file of its own; other data
// unchanged. Empty for a collection that cannot be read.
std::string VrFirstFaceOfCollection(std::string_view AData);

} // namespace velReport
