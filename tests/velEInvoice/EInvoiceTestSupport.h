#pragma once

// Helpers of the invoice tests: running programs (velinvoice, Debian's python3) and a
// temporary folder per case.

#include <string>

namespace velEInvoice::Test {

struct TCommandResult {
    int ExitCode = -1;
    std::string Output; // standard output and standard error together
};

TCommandResult RunCommand(const std::string& ACommand);
std::string Quote(const std::string& AArgument);
// build/bin/velinvoice, quoted for the shell.
std::string VelInvoice();
// Debian's python3, which has the standard library the vectors need.
inline const char* Python() { return "/usr/bin/python3"; }

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& AName) const { return FPath + "/" + AName; }

private:
    std::string FPath;
};

std::string ReadText(const std::string& APath);
void WriteText(const std::string& APath, const std::string& AText);

}
