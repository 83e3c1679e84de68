// The .pst reader on attachment rows that name one embedded message many times: a chain
// of N and 2N levels, each level's attachment named by four rows (and, the second shape,
// by four attachment nodes that share its blocks), beside the ordinary chain of the same
// levels (one row and node each, about the same size), in the same run. Printed per size: the best time of reading the item with all its attachments and
// the peak memory of a child that reads it once. The files are made by the test writer
// (tests/Infrastructure/Files/peers/make_pst.py).
//
//   cmake --preset release && cmake --build build-release --target PstFanOutBench
//   build-release/bin/PstFanOutBench [levels (default 4)] [rows or nodes (default 4)]

#include "HostileFileBench.h"

#include "Infrastructure/Files/OutlookImport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace Velmora::Infrastructure;

namespace {

// AKey: "rows" or "aliases" (the test writer's names), AFan how many.
std::string MessageJson(int ALevel, int ALevels, const std::string& AKey, int AFan)
{
    const std::string n = std::to_string(ALevel);
    std::string json = R"({"subject": "Ebene )" + n + R"(", "body": "Text der Ebene )" + n + "\"";
    if (ALevel < ALevels)
        json += R"(, "attachments": [{"name": "Ebene )" + std::to_string(ALevel + 1) + R"(", ")" + AKey + R"(": )" + std::to_string(AFan)
            + R"(, "message": )" + MessageJson(ALevel + 1, ALevels, AKey, AFan) + "}]";
    return json + "}";
}

std::string WritePst(const std::filesystem::path& AFolder, int ALevels, const std::string& AKey, int AFan)
{
    const std::string stem = "chain-" + std::to_string(ALevels) + "-" + AKey + std::to_string(AFan);
    const std::string spec = (AFolder / (stem + ".json")).string();
    const std::string file = (AFolder / (stem + ".pst")).string();
    std::ofstream(spec) << R"({"store": "Bench", "folders": [{"name": "Posteingang", "messages": [)" << MessageJson(0, ALevels, AKey, AFan)
                        << "]}]}";
    const std::string command = "/usr/bin/python3 '" VELMORA_SOURCE_DIR "/tests/Infrastructure/Files/peers/make_pst.py' '" + spec + "' '" + file + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "make_pst.py failed\n");
        std::exit(1);
    }
    return file;
}

size_t ReadItem(const std::string& AFile)
{
    std::unique_ptr<IOutlookFolderSource> root = OpenPstFolderTree(AFile);
    size_t bytes = 0;
    for (const TOutlookAttachmentRecord& attachment : root->Folder(0)->ReadItem(0).Attachments)
        bytes += attachment.Content ? attachment.Content().size() : 0;
    return bytes;
}

}

int main(int AArgc, char** AArgv)
{
    const int levels = AArgc > 1 ? std::atoi(AArgv[1]) : 4;
    const int rows = AArgc > 2 ? std::atoi(AArgv[2]) : 4;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("velmora-pst-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    HostileFileBench::PrintLoad();
    for (const char* key : {"rows", "aliases"}) {
        std::printf("%s per level: %d (ordinary: 1)\n", key, rows);
        for (const int n : {levels, 2 * levels}) {
            const std::string hostile = WritePst(folder, n, key, rows);
            const std::string ordinary = WritePst(folder, n, key, 1);
            const size_t hostileText = ReadItem(hostile);
            const size_t ordinaryText = ReadItem(ordinary);
            const HostileFileBench::TFigures h = HostileFileBench::Measure([&] { (void)ReadItem(hostile); });
            const HostileFileBench::TFigures o = HostileFileBench::Measure([&] { (void)ReadItem(ordinary); });
            HostileFileBench::PrintRow(std::to_string(n) + " levels", std::filesystem::file_size(hostile), h, o);
            std::printf("%-14s attachment text: hostile %zu bytes, ordinary %zu bytes (ordinary file %ju bytes)\n", "", hostileText,
                ordinaryText, static_cast<uintmax_t>(std::filesystem::file_size(ordinary)));
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
