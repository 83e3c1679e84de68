/*
 * Implements the shared helpers that build test input and obtain reference results from the crypto
 * library or a shell command.
 */
#include "TextTestSupport.h"

#include "Core/Utf8.h"

#include <array>
#include <openssl/evp.h>
#include <sys/wait.h>

namespace HtmlViewerTests {

std::string LibraryMd5Hex(std::string_view AText)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EXPECT is used because ASSERT needs a void function.
    EXPECT_EQ(EVP_Digest(AText.data(), AText.size(), digest, &size, EVP_md5(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first: byte 0xA7 gives "a7".
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

HtmlViewer::THtmlLayoutCell TextCell(const std::string& AText)
{
    HtmlViewer::THtmlLayoutCell cell;
    cell.Text = AText;
    HtmlViewer::THtmlLayoutRun run;
    run.Text = AText;
    run.FontSize = 16;
    cell.Runs.push_back(run);
    cell.FontSize = 16;
    return cell;
}

std::string U8(std::initializer_list<char32_t> ACodePoints)
{
    std::string text;
    for (char32_t cp : ACodePoints)
        Velmora::Core::AppendUtf8(text, cp);
    return text;
}

// Closes the quotes around each apostrophe: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& AText)
{
    std::string quoted = "'";
    for (char c : AText) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string RunCommand(const std::string& ACommand, int& AStatus)
{
    std::string out;
    FILE* pipe = popen(ACommand.c_str(), "r");
    if (pipe == nullptr) {
        AStatus = -1;
        return out;
    }
    std::array<char, 4096> buffer {};
    size_t read = 0;
    // Reads to end of file before pclose, so a command with much output cannot block on a full
    // pipe.
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), read);
    const int status = pclose(pipe);
    // An exit code of 3 arrives as 3; a shell ended by a signal gives -1, as does a failed popen.
    AStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string RunCommand(const std::string& ACommand)
{
    int status = 0;
    return RunCommand(ACommand, status);
}

uint32_t NextRandom(uint32_t& AState)
{
    // Unsigned overflow wraps modulo 2^32; dropping the weak low byte leaves 24 bits, so state 0
    // first returns 3960563.
    AState = AState * 1664525u + 1013904223u;
    return AState >> 8;
}

}
