#pragma once

// An ini text file of named sections with key=value lines, updated key by key: writing a
// key replaces its value where it stands (or appends it to its section, adding the
// section at the end when missing) and leaves every other line of the file as it was, so
// several components can keep their own sections in one file without a common owner.
//
// Section and key names are compared without regard to ASCII case; values are read with
// the blanks around "=" removed. Files are UTF-8 (a byte-order mark is skipped). Commit
// writes the whole text to a temporary file beside the target and renames it over the
// target, so a crash never leaves half a file.
//
// The file is read without following a link or blocking on a FIFO; a link or FIFO in its
// place is removed, a folder or a file above MaxFileBytes set aside (renamed with the
// date), both reported to the file diagnostics, and the file reads as missing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

class TIniFile {
public:
    static constexpr size_t MaxFileBytes = 1024 * 1024;

    // Reads the file when it exists; a missing file is an empty one.
    explicit TIniFile(std::string AFileName);

    const std::string& FileName() const { return FFileName; }
    bool Exists() const { return FExisted; }

    bool SectionExists(std::string_view ASection) const;
    bool ValueExists(std::string_view ASection, std::string_view AKey) const;
    // At most 2047 characters of the value come back (never a split UTF-8 sequence).
    std::string ReadString(std::string_view ASection, std::string_view AKey, std::string_view ADefault) const;
    // A decimal integer, or hexadecimal after "0x" (any case); anything else, and a value
    // outside 32 bits, gives ADefault.
    int32_t ReadInteger(std::string_view ASection, std::string_view AKey, int32_t ADefault) const;
    // Read as an integer: non-zero is true; not an integer gives ADefault.
    bool ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const;

    void WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue);
    void WriteInteger(std::string_view ASection, std::string_view AKey, int64_t AValue);
    void WriteBool(std::string_view ASection, std::string_view AKey, bool AValue);
    void DeleteKey(std::string_view ASection, std::string_view AKey);

    // Writes the text to the file (created when missing; its folder must exist). Raises
    // EInOutError naming the file when it cannot be written, or when the file was there
    // but could not be read; the old file then stays.
    void Commit();

private:
    struct TLine {
        std::string Text;
    };
    // Index of the section's header line, or -1.
    int FindSection(std::string_view ASection) const;
    // Index of the key's line in the section starting at ASectionLine (-1 for the lines
    // before the first section), or -1.
    int FindKey(int ASectionLine, std::string_view AKey) const;
    int SectionEnd(int ASectionLine) const;

    std::string FFileName;
    bool FExisted = false;
    int FReadError = 0;
    std::vector<std::string> FLines;
};


}
