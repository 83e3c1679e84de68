#pragma once
// Running the barcode peers (zint, qrencode, zbarimg, zxing-cpp through Debian's python3)
// from the barcode tests: a program with an argument vector, its standard output and exit code.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velReport::BarcodeTesting {

inline std::string ReadWholeFile(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The program's standard output; its exit code in ACode (127 when it could not start).
inline std::string RunBarcodePeer(const std::vector<std::string>& AArgs, int& ACode)
{
    char name[] = "/tmp/vrbarcodepeerXXXXXX";
    const int fd = mkstemp(name);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : AArgs)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // A signal (Qt's SIGCHLD handling among them) may interrupt the wait before the peer
    // has finished writing; only the peer's own exit ends it.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(fd);
    ACode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::string output = ReadWholeFile(name);
    std::remove(name);
    return output;
}

inline bool BarcodePeerExists(const std::string& AProgram)
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (std::filesystem::exists(std::string(folder) + AProgram))
            return true;
    return false;
}

} // namespace velReport::BarcodeTesting
