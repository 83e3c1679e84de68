#pragma once

// Helpers of the report object tests: a private temporary folder, running a peer program
// (ImageMagick, file, Debian's python3 with fontTools) and reading its output.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velReportTest {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velreport-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            FPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!FPath.empty())
            std::filesystem::remove_all(FPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& AName) const { return FPath + "/" + AName; }

private:
    std::string FPath;
};

// Runs a shell command and gives its standard output; AStatus gets the exit status.
inline std::string RunPeer(const std::string& ACommand, int& AStatus)
{
    std::string output;
    FILE* pipe = ::popen(ACommand.c_str(), "r");
    if (pipe == nullptr) {
        AStatus = -1;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    int status = ::pclose(pipe);
    AStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

inline std::string ReadWholeFile(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& APath, const std::string& AData)
{
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    out << AData;
}

inline std::string ShellQuote(const std::string& AText)
{
    std::string quoted = "'";
    for (char c : AText)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}
