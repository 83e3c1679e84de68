#pragma once

// Reading the standard's test files and the project's lists of the tests whose result
// departs from the standard's.

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

struct TTreeTest {
    std::string Name; // "file.dat#index", index from 1 in the file
    std::string Data;
    std::string Fragment; // context element, empty for a document
    bool ScriptOn = false;
    std::string Expected;
};

// The tests of one .dat file: each starts with a "#data" line; its sections run to the
// next test (a blank line and "#data") or the end of the file.
inline std::vector<TTreeTest> ReadDatFile(const std::filesystem::path& APath)
{
    const std::string text = ReadFile(APath);
    std::vector<TTreeTest> tests;
    std::vector<std::string> chunks;
    size_t at = text.rfind("#data\n", 0) == 0 ? 0 : text.find("\n#data\n");
    while (at != std::string::npos) {
        const size_t begin = text[at] == '\n' ? at + 1 : at;
        size_t next = text.find("\n\n#data\n", begin);
        chunks.push_back(text.substr(begin, next == std::string::npos ? std::string::npos : next + 1 - begin));
        at = next == std::string::npos ? next : next + 1;
    }
    int index = 0;
    for (const std::string& chunk : chunks) {
        ++index;
        TTreeTest test;
        test.Name = APath.filename().string() + "#" + std::to_string(index);
        std::vector<std::string> lines;
        std::stringstream in(chunk);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::string section;
        std::vector<std::string> data, document;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (!line.empty() && line[0] == '#' && section != "#data" && section != "#document") {
                section = line;
                continue;
            }
            if (section == "#data" && line == "#errors") {
                section = line;
                continue;
            }
            if (section == "#data")
                data.push_back(line);
            else if (section == "#document-fragment")
                test.Fragment = line;
            else if (section == "#document")
                document.push_back(line);
            if (line == "#script-on")
                test.ScriptOn = true;
        }
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == "#script-on")
                test.ScriptOn = true;
        for (size_t i = 0; i < data.size(); ++i)
            test.Data += (i ? "\n" : "") + data[i];
        while (!document.empty() && document.back().empty())
            document.pop_back();
        for (size_t i = 0; i < document.size(); ++i)
            test.Expected += (i ? "\n" : "") + document[i];
        tests.push_back(std::move(test));
    }
    return tests;
}

}
