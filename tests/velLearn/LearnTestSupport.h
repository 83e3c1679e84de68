#pragma once

// Helpers of the learning suite's tests: python3 as the independent reader of our
// numbers and files, temporary folders, a decimal-comma C locale.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>

namespace LearnTest {

// The folders made by LearnTempFolder, removed when the test program ends.
struct TLearnTempFolders {
    std::set<std::filesystem::path> Made;
    ~TLearnTempFolders()
    {
        std::error_code ignored;
        for (const std::filesystem::path& folder : Made)
            std::filesystem::remove_all(folder, ignored);
    }
};

inline std::filesystem::path LearnTempFolder(const std::string& AName)
{
    static TLearnTempFolders folders;
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir())
        / ("vellearn-" + std::to_string(::getpid()) + "-" + AName);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    folders.Made.insert(folder);
    return folder;
}

inline void WriteLearnFile(const std::filesystem::path& APath, const std::string& ABytes)
{
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
}

inline std::string ReadLearnFile(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command and returns its standard output; the exit status goes to AStatus.
inline std::string RunLearnCommand(const std::string& ACommand, int* AStatus = nullptr)
{
    std::string output;
    FILE* pipe = ::popen(ACommand.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    if (AStatus != nullptr)
        *AStatus = status;
    return output;
}

// Runs a python3 script (written to a file first) with the given arguments.
inline std::string RunLearnPython(const std::string& AScript, const std::string& AArguments = "")
{
    const std::filesystem::path script = LearnTempFolder("py") / "peer.py";
    WriteLearnFile(script, AScript);
    int status = 0;
    std::string output = RunLearnCommand("python3 '" + script.string() + "' " + AArguments, &status);
    EXPECT_EQ(status, 0) << "python3 failed: " << output;
    return output;
}

// LC_NUMERIC with a decimal comma (de_DE, compiled with localedef when not installed).
inline bool SetLearnDecimalCommaLocale()
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr)
        return true;
    const std::filesystem::path folder = LearnTempFolder("locale");
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder / "de_DE.UTF-8"))
        return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    return set;
}

}
