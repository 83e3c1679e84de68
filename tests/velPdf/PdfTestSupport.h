#pragma once

// Helpers of the PDF tests: a temporary folder, files, running the peers (qpdf, mutool,
// poppler's tools) as subprocesses, and small hand-built PDF files whose offsets are right.

#include <string>
#include <vector>

#include "velPdf/Document.h"

namespace velPdf::Test {

struct TCommandResult {
    int ExitCode = -1;
    std::string Output; // standard output and standard error
};

// Runs a shell command line; arguments must be quoted by the caller (Quote).
TCommandResult RunCommand(const std::string& ACommand);
std::string Quote(const std::string& AArgument);

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& AName) const { return FPath + "/" + AName; }

private:
    std::string FPath;
};

TBytes ReadBytes(const std::string& APath);
void WriteBytes(const std::string& APath, const TBytes& AData);
inline void WriteText(const std::string& APath, const std::string& AText) { WriteBytes(APath, TBytes(AText.begin(), AText.end())); }

// A PDF from numbered object bodies (body text without "N 0 obj"), with a classic
// cross-reference table and a trailer holding /Size, /Root 1 0 R and AExtraTrailer.
std::string BuildPdf(const std::vector<std::string>& AObjects, const std::string& AExtraTrailer = {}, const std::string& AVersion = "1.7");
// A document of APages pages made by mutool (text "Page N" on each).
std::string MakeMutoolPdf(const TTempDir& ADir, const std::string& AName, int APages, const std::string& AExtraHeader = {});

std::string VelPdf();

}
