// "velreport print": the designer's new report printed with its stored settings, into a file
// (collated duplex copies with their blank back, read by pdfinfo) and to a queue of a print
// server of the test's own (the job as lpstat lists it), and the refusal without a printer.

#include "PrintPeerSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using velReport::BarcodeTesting::RunBarcodePeer;
using velReport::PrintTesting::TPrintTestServer;
namespace fs = std::filesystem;

namespace {

std::string PrintToolRun(std::vector<std::string> AArgs, int& ACode)
{
    AArgs.insert(AArgs.begin(), std::string(VELMORA_BIN_DIR) + "/velreport");
    return RunBarcodePeer(AArgs, ACode);
}

int PrintToolPages(const fs::path& AFile)
{
    int code = 0;
    const std::string out = RunBarcodePeer({"pdfinfo", AFile.string()}, code);
    const size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
}

} // namespace

TEST(PrintTool, PrintsIntoAFileWithTheStoredSettings)
{
    const fs::path file = fs::temp_directory_path() / ("vrprinttool-" + std::to_string(getpid()) + ".pdf");
    int code = 0;
    PrintToolRun({"print", "--file", file.string(), "--default", "--set", "report.copies=2", "--set", "report.duplex=longEdge"}, code);
    ASSERT_EQ(code, 0);
    // One page, two collated copies on duplex sheets: the page, its blank back, the page.
    EXPECT_EQ(PrintToolPages(file), 3);
    fs::remove(file);
    PrintToolRun({"print", "--file", file.string(), "--default"}, code);
    EXPECT_EQ(PrintToolPages(file), 1);
    fs::remove(file);
}

TEST(PrintTool, PrintsToAQueueOrRefusesWithoutOne)
{
    TPrintTestServer server("tool");
    ASSERT_TRUE(server.Running());
    int code = 0;
    // A fresh server has no queue and so no default printer.
    PrintToolRun({"print", "--to", "-", "--default"}, code);
    EXPECT_EQ(code, 1);
    server.Run({"lpadmin", "-p", "t", "-E", "-v", "file:///dev/null", "-P", std::string(VELMORA_TEST_DATA_DIR) + "/Printing/trays-duplex-colour.ppd"},
        code);
    ASSERT_EQ(code, 0);
    PrintToolRun({"print", "--to", "t", "--default", "--set", "report.paperSourceFirst=tray-2"}, code);
    EXPECT_EQ(code, 0);
    const std::string jobs = server.Run({"lpstat", "-W", "all", "-o", "t"}, code);
    EXPECT_NE(jobs.find("t-1"), std::string::npos) << jobs;
    EXPECT_EQ(PrintToolPages(server.Folder / "spool" / "d00001-001"), 1);
}
