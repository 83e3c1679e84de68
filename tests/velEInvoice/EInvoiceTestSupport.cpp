/*
 * Runs shell commands and gathers their output, and gives tests temporary folders and whole-file
 * reading and writing. Arguments go through Quote before they are joined into a command line.
 */
#include "EInvoiceTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace velEInvoice::Test {

// ExitCode stays -1 when the command cannot be started, and is -1 when a signal ended it. The
// output is read to its end before pclose, so a full pipe cannot block the program.
TCommandResult RunCommand(const std::string& ACommand)
{
    TCommandResult r;
    FILE* p = popen((ACommand + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.Output.append(buf, n);
    int status = pclose(p);
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A quote inside closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& AArgument)
{
    std::string q = "'";
    for (char c : AArgument)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string VelInvoice()
{
    return Quote(VELMORA_BIN_DIR "/velinvoice");
}

TTempDir::TTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velinvoice-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    FPath = mkdtemp(buf.data());
}

TTempDir::~TTempDir()
{
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string ReadText(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& APath, const std::string& AText)
{
    std::ofstream(APath, std::ios::binary) << AText;
}

}
