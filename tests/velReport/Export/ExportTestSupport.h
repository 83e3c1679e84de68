/*
 * Supplies what the export tests share: reports assembled from literal draw items, a temporary
 * folder that goes away with its scope, and a runner for outside programs. Items made by
 * ExportText are copied onto pages by ExportReport, so an exporter can be tested without the
 * render engine. ExportRunPeer uses a TExportFolder of its own for the child's output and reads it
 * back through ExportReadFile before that folder is removed.
 */
#pragma once
// Rendered reports built by hand for the export tests, a temporary folder and a way to run
// a peer program and read what it printed.

#include "velReport/Rendering/DisplayList.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velReport::ExportTesting {

// Lengths are in micrometres, so the default height is 5 mm and the fixed width 40 mm.
inline TvrDrawItem ExportText(const std::string& AText, TvrLength ALeft, TvrLength ATop, TvrLength AHeight = 5000, bool ABold = false)
{
    TvrDrawItem item;
    item.Kind = vdkText;
    item.Text = AText;
    item.Left = ALeft;
    item.Top = ATop;
    item.Width = 40000;
    item.Height = AHeight;
    item.Bold = ABold;
    item.FontFamily = "Roboto";
    item.FontSize = 10;
    return item;
}

// One A4 page per list of items.
inline TvrRenderedReport ExportReport(const std::vector<std::vector<TvrDrawItem>>& APages)
{
    TvrRenderedReport report("Export");
    for (const auto& items : APages) {
        TvrRenderedPage& page = report.AddPage(210000, 297000);
        for (const TvrDrawItem& item : items)
            page.Add(item);
    }
    return report;
}

inline std::string ExportReadFile(const std::filesystem::path& APath)
{
    // Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty
    // string, not as an error.
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TExportFolder {
public:
    TExportFolder()
    {
        // mkdtemp writes the final name over the X's, so it needs this writable copy.
        std::string pattern = (std::filesystem::temp_directory_path() / "velexport-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            Path = pattern;
    }
    ~TExportFolder()
    {
        // Owner rights come back first, so a folder that a test made read-only can still be
        // emptied. The error code keeps the destructor from throwing.
        std::error_code ignored;
        std::filesystem::permissions(Path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(Path, ignored);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order; sorting lets tests compare with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path Path;
};

// Runs the program (no shell) and returns its exit code; standard output and error are
// kept apart.
inline int ExportRunPeer(const std::vector<std::string>& AArgs, std::string& AOutput, std::string* AErrors = nullptr,
    const std::filesystem::path& AWorkDir = {})
{
    TExportFolder scratch;
    // With files instead of pipes the child cannot block on a full pipe while the parent waits for
    // it to end.
    const auto out = scratch.Path / "out", err = scratch.Path / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Exit code 126 means the child could not be set up, 127 that the program could not be
        // started. _exit leaves the stdio buffers and exit handlers inherited from the test
        // process alone.
        if (!AWorkDir.empty() && ::chdir(AWorkDir.c_str()) != 0)
            ::_exit(126);
        FILE* o = std::fopen(out.c_str(), "wb");
        FILE* e = std::fopen(err.c_str(), "wb");
        if (!o || !e)
            ::_exit(126);
        ::dup2(fileno(o), 1);
        ::dup2(fileno(e), 2);
        std::vector<char*> argv;
        for (const std::string& arg : AArgs)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    AOutput = ExportReadFile(out);
    if (AErrors)
        *AErrors = ExportReadFile(err);
    // A child ended by a signal gives 128, whichever signal it was.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace velReport::ExportTesting
