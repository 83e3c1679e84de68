/*
 * Runs outside commands for the font tests and turns their output into JSON or a list of file
 * paths.
 */
#include "FontTestSupport.h"

#include <sstream>

#include <gtest/gtest.h>

namespace velPdf::Test {

nlohmann::json FontPeer(const std::vector<std::string>& AArguments)
{
    TTempDir dir;
    std::string command = "/usr/bin/python3 " + Quote(std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/fonts/fonttools_peer.py");
    for (const auto& a : AArguments)
        command += " " + Quote(a);
    // Redirecting to a file keeps the JSON apart from the error text that is reported on failure.
    const std::string out = dir.File("out.json");
    TCommandResult r = RunCommand(command + " > " + Quote(out));
    if (r.ExitCode != 0) {
        ADD_FAILURE() << command << "\n" << r.Output;
        return nullptr;
    }
    TBytes bytes = ReadBytes(out);
    if (bytes.empty())
        return nullptr;
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

std::vector<std::string> PackageFiles(const std::string& APackage, const std::vector<std::string>& AExtensions)
{
    std::vector<std::string> files;
    std::istringstream lines(RunCommand("dpkg -L " + Quote(APackage)).Output);
    // The length check comes first because the offset would wrap around for a line shorter than
    // the extension. A path matching two extensions is listed twice.
    for (std::string line; std::getline(lines, line);)
        for (const auto& ext : AExtensions)
            if (line.size() > ext.size() && line.compare(line.size() - ext.size(), ext.size(), ext) == 0 &&
                line.rfind("/usr/share/", 0) == 0)
                files.push_back(line);
    return files;
}

}
