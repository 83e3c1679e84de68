#pragma once

// Helpers of the language-table tests: UTF-16 texts as UTF-8 for comparisons with string
// literals, a temporary folder removed with its contents, and a command's output.

#include "Core/Utf8.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace Velmora::Languages::Testing {

inline std::string Utf8(const std::u16string& text)
{
    return Velmora::Core::Utf16ToUtf8(text);
}

// A new empty folder below the system's temporary folder, removed with its contents.
class TTemporaryFolder {
public:
    TTemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-languages-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        FPath = pattern;
    }
    ~TTemporaryFolder() { std::filesystem::remove_all(FPath); }
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string CommandOutput(const std::string& command, int& status)
{
    std::string output;
    status = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 512> chunk {};
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr)
        output += chunk.data();
    status = pclose(pipe);
    return output;
}

}
