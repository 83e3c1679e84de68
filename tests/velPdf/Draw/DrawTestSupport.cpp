/*
 * Makes the fonts for the drawing tests by writing a face description as JSON and handing its path
 * to a Python script, run through the shell with quoted arguments.
 */
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

namespace velPdf::Test {

TCommandResult RunDrawPeer(const std::string& AScript, const std::vector<std::string>& AArguments)
{
    std::string command = "/usr/bin/python3 " + Quote(std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/Draw/peers/" + AScript);
    for (const auto& a : AArguments)
        command += " " + Quote(a);
    return RunCommand(command);
}

void BuildFaces(const TTempDir& ADir, const nlohmann::json& AFaces)
{
    const std::string list = ADir.File("faces.json");
    WriteText(list, AFaces.dump());
    TCommandResult r = RunDrawPeer("faces_peer.py", {"faces", list});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
}

nlohmann::json FaceNamed(const std::string& AFamily, const std::string& ASubfamily, const std::string& APostScript)
{
    // Each record is platform 3, encoding 1, language 1033 and the name ID: 1 family, 2 subfamily,
    // 4 full name, 6 PostScript name.
    nlohmann::json names = nlohmann::json::array({{3, 1, 1033, 1, AFamily}, {3, 1, 1033, 2, ASubfamily},
                                                 {3, 1, 1033, 4, AFamily + " " + ASubfamily}});
    if (!APostScript.empty())
        names.push_back({3, 1, 1033, 6, APostScript});
    return {{"names", names}};
}

}
