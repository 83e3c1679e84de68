/*
 * Finds the running program's folder through the /proc/self/exe link, falling back to the current
 * directory when that read fails.
 */
#include "UI/Shell/ShellLocalization.h"

#include <filesystem>

namespace Velmora::UI {

std::string ProgramFolder()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path().string() : program.parent_path().string();
}

std::string ProgramLanguageFolder() { return (std::filesystem::path(ProgramFolder()) / "Languages").string(); }

}
