#pragma once

// fontTools (Debian's python3-fonttools under /usr/bin/python3) as the peer of the font
// tests: fonts/fonttools_peer.py dumps what fontTools reads and builds test fonts.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PdfTestSupport.h"

namespace velPdf::Test {

// Runs the peer script with the arguments (quoted here); its JSON output, null when it
// printed nothing. Fails the test through ADD_FAILURE when the script fails.
nlohmann::json FontPeer(const std::vector<std::string>& AArguments);
// The files of an installed Debian package whose names end in one of the extensions.
std::vector<std::string> PackageFiles(const std::string& APackage, const std::vector<std::string>& AExtensions);

}
