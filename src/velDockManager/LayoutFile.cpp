#include "velDockManager/LayoutFile.h"

#include "Core/Exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velDockManager {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* AWhat, const std::string& AFileName, int AError)
{
    throw Velmora::Core::Exception(
        Velmora::Core::FormatMessage("%s \"%s\": %s", {AWhat, AFileName, std::strerror(AError)}));
}

}

void WriteFileReplacing(const std::string& AFileName, std::string_view ABytes, const std::function<void()>& ABeforeRename)
{
    const fs::path target(AFileName);
    if (target.has_parent_path()) {
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (error)
            Fail("Der Ordner für die Datei kann nicht angelegt werden:", AFileName, error.value());
    }
    std::string temp = AFileName + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        Fail("Die Datei kann nicht geschrieben werden:", AFileName, errno);
    const auto abandon = [&](int AError) {
        ::close(fd);
        ::unlink(temp.c_str());
        Fail("Die Datei kann nicht geschrieben werden:", AFileName, AError);
    };
    size_t written = 0;
    while (written < ABytes.size()) {
        const ssize_t n = ::write(fd, ABytes.data() + written, ABytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        written += static_cast<size_t>(n);
    }
    // mkstemp creates the file readable by its owner only; a layout file is an ordinary one.
    ::fchmod(fd, 0644);
    if (::fsync(fd) != 0)
        abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Die Datei kann nicht geschrieben werden:", AFileName, error);
    }
    if (ABeforeRename) {
        try {
            ABeforeRename();
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
    }
    if (std::rename(temp.c_str(), AFileName.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Die Datei kann nicht geschrieben werden:", AFileName, error);
    }
}

std::string ReadWholeFile(const std::string& AFileName)
{
    std::error_code error;
    if (!fs::exists(AFileName, error))
        throw Velmora::Core::EFileNotFoundException(
            Velmora::Core::FormatMessage("Die Datei \"%s\" wurde nicht gefunden.", {AFileName}));
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        Fail("Die Datei kann nicht gelesen werden:", AFileName, errno);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        Fail("Die Datei kann nicht gelesen werden:", AFileName, errno);
    return text.str();
}

}
