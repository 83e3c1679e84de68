#pragma once

// The export formats of the report suite and the writing of a rendered report to a file.
// Every export file is written under a temporary name in its folder and renamed over the
// target when it is complete, so a failed export leaves an existing file as it was.

#include "velReport/Rendering/DisplayList.h"

#include <string>
#include <string_view>

namespace velReport {

enum TvrExportFormat : uint8_t { efPdf, efHtml, efRtf, efCsv, efXlsx, efPng, efJpeg };

// "PDF", "HTML (Webseite)", ... and ".pdf", ".html", ...
const std::string& VrExportFormatCaption(TvrExportFormat AFormat);
const std::string& VrExportFormatExtension(TvrExportFormat AFormat);

// Writes the bytes to a sibling temporary file and renames it over AFileName; on any
// failure the temporary file is removed and EvrError names the file and the cause.
void VrWriteFileReplacing(const std::string& AFileName, std::string_view ABytes);
// UTF-8 text, with the byte-order mark EF BB BF first when asked.
void VrWriteTextFile(const std::string& AFileName, const std::string& AText, bool AWithBom);

// HTML, RTF, CSV (";", with byte-order mark) and XLSX; the other formats are refused
// with EvrError.
void VrExportReportFile(const TvrRenderedReport& AReport, const std::string& AFileName, TvrExportFormat AFormat);

} // namespace velReport
