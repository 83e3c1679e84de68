#pragma once

// Helpers of the drawing tests: fonts built by fontTools (peers/faces_peer.py) and the
// peer scripts run with Debian's python3.

#include <string>

#include <nlohmann/json.hpp>

#include "../PdfTestSupport.h"

namespace velPdf::Test {

// Runs peers/faces_peer.py faces over the face description (see the script); fails the test when the
// script fails.
void BuildFaces(const TTempDir& ADir, const nlohmann::json& AFaces);
// Runs a script of peers/ with the arguments; its standard output (and error).
TCommandResult RunDrawPeer(const std::string& AScript, const std::vector<std::string>& AArguments);
// A face description with the Windows US-English family and subfamily names.
nlohmann::json FaceNamed(const std::string& AFamily, const std::string& ASubfamily = "Regular", const std::string& APostScript = {});

}
