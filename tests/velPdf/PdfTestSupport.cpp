/*
 * Gives the PDF tests their working material: a temporary folder tied to an object's lifetime,
 * whole-file reads and writes, shell commands with captured output, and two sources of PDF files.
 * BuildPdf assembles a file in memory and notes offsets as it goes; MakeMutoolPdf writes page
 * scripts into the folder and has mutool turn them into a document. Paths taken from a TTempDir
 * are good only while it lives.
 */
#include "PdfTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

namespace velPdf::Test {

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
    // Output is read to its end before closing, so the child never writes into a closed pipe. A
    // child ended by a signal gives -1, like a failed popen.
    int status = pclose(p);
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quote(const std::string& AArgument)
{
    std::string q = "'";
    // A quote inside closes the string, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    for (char c : AArgument)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TTempDir::TTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velpdf-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    FPath = mkdtemp(buf.data());
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FPath, ec);
}

TBytes ReadBytes(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& APath, const TBytes& AData)
{
    std::ofstream(APath, std::ios::binary).write(reinterpret_cast<const char*>(AData.data()), static_cast<std::streamsize>(AData.size()));
}

std::string BuildPdf(const std::vector<std::string>& AObjects, const std::string& AExtraTrailer, const std::string& AVersion)
{
    std::string out = "%PDF-" + AVersion + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < AObjects.size(); ++i) {
        // Taken before the object is appended. With version 1.7 the header is 15 bytes, so object
        // 1 is listed at 0000000015.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + AObjects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(AObjects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t o : offsets) {
        char line[32];
        // Entries have to be exactly 20 bytes, line end included, because readers compute an
        // entry's position from its number.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", o);
        out += line;
    }
    out += "trailer\n<</Size " + std::to_string(AObjects.size() + 1) + "/Root 1 0 R" + AExtraTrailer + ">>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string MakeMutoolPdf(const TTempDir& ADir, const std::string& AName, int APages, const std::string& AExtraHeader)
{
    std::vector<std::string> args;
    std::string cmd = "mutool create -o " + Quote(ADir.File(AName));
    for (int i = 1; i <= APages; ++i) {
        std::string page = ADir.File(AName + "-page" + std::to_string(i) + ".txt");
        // AExtraHeader must end with its own line break, or BT would be joined to its last line.
        WriteText(page, "%%MediaBox 0 0 595 842\n%%Font F1 Helvetica\n" + AExtraHeader + "BT /F1 24 Tf 72 700 Td (Page "
                + std::to_string(i) + ") Tj ET\n");
        cmd += " " + Quote(page);
    }
    RunCommand(cmd);
    return ADir.File(AName);
}

std::string VelPdf() { return std::string(VELMORA_BIN_DIR) + "/velpdf"; }

}
