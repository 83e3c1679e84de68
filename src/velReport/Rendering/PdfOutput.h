#pragma once

// A rendered report as a PDF document: every page painted by QPdfWriter at 72 dpi with the
// page's size in points, then the named destinations of anchors, the links of texts and the
// document information added with the PDF library, which QPdfWriter writes none of.

#include "velReport/Rendering/DisplayList.h"

#include <functional>
#include <string>

namespace velReport {

// True for the links that become link annotations: "#name", http:, https: and mailto:.
bool VrIsPdfLinkAllowed(const std::string& AHyperlink);

// The whole document's bytes.
std::string VrWritePdfStream(const TvrRenderedReport& AReport);

// Writes the document through a temporary file in the target's folder that is renamed over
// the target once complete: a failure leaves an existing file as it was and no partial file.
// Raises EvrError when the file cannot be written.
void VrWritePdfFile(const TvrRenderedReport& AReport, const std::string& AFileName);

// The same with the bytes made by AProduce (the PDF writer above), for callers that make
// their own bytes; AProduce writes into the text it is given and may raise.
void VrWriteFileReplacing(const std::string& AFileName, const std::function<void(std::string&)>& AProduce);

} // namespace velReport
