#pragma once

// Reading the standard's test files and the project's lists of the tests whose result
// departs from the standard's.

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace HtmlViewer::CorpusFiles {

inline std::string ReadFile(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A departures list: each line "- `name` ..." names a test (or a run of one).
inline std::set<std::string> ListedDepartures(const std::filesystem::path& AList)
{
    std::set<std::string> listed;
    std::stringstream in(ReadFile(AList));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("- `", 0) != 0)
            continue;
        const size_t close = line.find('`', 3);
        if (close != std::string::npos)
            listed.insert(line.substr(3, close - 3));
    }
    return listed;
}

}
