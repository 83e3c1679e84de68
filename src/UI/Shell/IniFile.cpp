/*
 * Keeps an ini file as a list of text lines and answers reads and writes by searching that list.
 * The constructor loads and splits the file once; later changes touch only memory until Commit
 * joins the lines and replaces the file. There is no index: each access finds the section header
 * first and then the key between it and the next header, so line positions are valid only until
 * the next insertion or deletion. A read error remembered by the constructor blocks Commit for the
 * life of the object.
 */
#include "UI/Shell/IniFile.h"

#include "Core/Utf8.h"
#include "Core/Exceptions.h"
#include "Core/SafeFiles.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <charconv>

namespace Velmora::UI {

namespace {

// Counted in code points, not bytes, and applied on reading only; WriteString stores longer values
// whole.
constexpr size_t MaxValueCharacters = 2047;

// Text after the closing bracket is ignored, so "[ Main ] x" is the section "Main". AName points
// into ALine and lives no longer than it.
bool IsSectionLine(std::string_view ALine, std::string_view& AName)
{
    std::string_view line = Core::Trim(ALine);
    if (line.size() < 2 || line.front() != '[')
        return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    AName = Core::Trim(line.substr(1, close - 1));
    return true;
}

// Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". Comment lines and lines
// without "=" are no keys. Both results are views into ALine.
bool SplitKeyLine(std::string_view ALine, std::string_view& AKey, std::string_view& AValue)
{
    std::string_view line = Core::TrimLeft(ALine);
    if (line.empty() || line.front() == ';' || line.front() == '#')
        return false;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    AKey = Core::Trim(line.substr(0, equals));
    AValue = Core::Trim(line.substr(equals + 1));
    return true;
}

// The first AMax code points of a UTF-8 text.
std::string_view CutCharacters(std::string_view AText, size_t AMax)
{
    size_t count = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        // UTF-8 continuation bytes have the top bits 10 and are not counted. The cut falls only on
        // a byte that starts a character: "aé" cut to 1 stops before the two bytes of "é".
        if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80) {
            if (count == AMax)
                return AText.substr(0, i);
            ++count;
        }
    }
    return AText;
}

}


TIniFile::TIniFile(std::string AFileName)
    : FFileName(std::move(AFileName))
{
    std::string text;
    const Core::TSafeReadResult read = Core::ReadRegularFileBounded(FFileName, MaxFileBytes, text);
    if (read.Outcome == Core::sroNotRegular || read.Outcome == Core::sroTooLarge) {
        // Never read through a link, never blocked by a FIFO, never a start slowed by a
        // huge file: it goes out of the way and the defaults stand.
        Core::ClearFilePlace(FFileName, Core::SafeReadReason(read, MaxFileBytes));
        return;
    }
    if (read.Outcome == Core::sroFailed) {
        // Unreadable for another reason: the file stays, and Commit will not replace what
        // it could not read.
        FReadError = read.Error;
        Core::ReportFileDiagnostic("FILE_READ_FAILED=" + FFileName + ": " + Core::ErrnoText(read.Error));
        return;
    }
    // The outcomes that remain here, such as a missing file, leave no lines and no read error, so
    // Commit may create the file.
    if (!read.Ok())
        return;
    FExisted = true;
    // The mark would otherwise stick to the first line and hide a section header there. Commit
    // does not write it back.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    size_t start = 0;
    while (start < text.size()) {
        // "a\r\nb" and "a\r\nb\r\n" both give the two lines "a" and "b"; a final line break adds
        // no empty line.
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        FLines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// The first matching header wins; keys under a later header of the same name are not found.
int TIniFile::FindSection(std::string_view ASection) const
{
    for (size_t i = 0; i < FLines.size(); ++i) {
        std::string_view name;
        if (IsSectionLine(FLines[i], name) && Core::AsciiEqualsIgnoreCase(name, ASection))
            return static_cast<int>(i);
    }
    return -1;
}

int TIniFile::SectionEnd(int ASectionLine) const
{
    for (size_t i = static_cast<size_t>(ASectionLine + 1); i < FLines.size(); ++i) {
        std::string_view name;
        if (IsSectionLine(FLines[i], name))
            return static_cast<int>(i);
    }
    return static_cast<int>(FLines.size());
}

int TIniFile::FindKey(int ASectionLine, std::string_view AKey) const
{
    int end = SectionEnd(ASectionLine);
    for (int i = ASectionLine + 1; i < end; ++i) {
        std::string_view key, value;
        if (SplitKeyLine(FLines[static_cast<size_t>(i)], key, value) && Core::AsciiEqualsIgnoreCase(key, AKey))
            return i;
    }
    return -1;
}

bool TIniFile::SectionExists(std::string_view ASection) const { return FindSection(ASection) >= 0; }

bool TIniFile::ValueExists(std::string_view ASection, std::string_view AKey) const
{
    int section = FindSection(ASection);
    return section >= 0 && FindKey(section, AKey) >= 0;
}

std::string TIniFile::ReadString(std::string_view ASection, std::string_view AKey, std::string_view ADefault) const
{
    int section = FindSection(ASection);
    int line = section >= 0 ? FindKey(section, AKey) : -1;
    // The default stands in for a missing key only; a key with nothing after "=" gives an empty
    // text.
    if (line < 0)
        return std::string(ADefault);
    std::string_view key, value;
    // FindKey has already split this line successfully, so the result needs no test.
    SplitKeyLine(FLines[static_cast<size_t>(line)], key, value);
    return std::string(CutCharacters(value, MaxValueCharacters));
}

int32_t TIniFile::ReadInteger(std::string_view ASection, std::string_view AKey, int32_t ADefault) const
{
    int32_t value = 0;
    return Core::TryParseInt32(ReadString(ASection, AKey, ""), value) ? value : ADefault;
}

bool TIniFile::ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const
{
    int32_t value = 0;
    return Core::TryParseInt32(ReadString(ASection, AKey, ""), value) ? value != 0 : ADefault;
}

void TIniFile::WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue)
{
    // A line break inside a value would start a new key; keep the value on its line.
    std::string value(AValue);
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    // A replaced line is rebuilt completely, so blanks that stood around its "=" are lost.
    std::string line = std::string(AKey) + "=" + value;
    int section = FindSection(ASection);
    if (section < 0) {
        // Puts one blank line between the previous section and the new header, unless the file is
        // empty or already ends in a blank line.
        if (!FLines.empty() && !Core::Trim(FLines.back()).empty())
            FLines.emplace_back();
        FLines.push_back("[" + std::string(ASection) + "]");
        FLines.push_back(std::move(line));
        return;
    }
    int existing = FindKey(section, AKey);
    if (existing >= 0) {
        FLines[static_cast<size_t>(existing)] = std::move(line);
        return;
    }
    // After the section's last non-blank line.
    int insert = SectionEnd(section);
    // Keeps the blank lines before the next header in place. With the header at 3, a key at 4, a
    // blank at 5 and the next header at 6, insert goes from 6 to 5. The bound keeps an all-blank
    // section from pushing the key above its own header.
    while (insert > section + 1 && Core::Trim(FLines[static_cast<size_t>(insert - 1)]).empty())
        --insert;
    FLines.insert(FLines.begin() + insert, std::move(line));
}

void TIniFile::WriteInteger(std::string_view ASection, std::string_view AKey, int64_t AValue)
{
    WriteString(ASection, AKey, std::to_string(AValue));
}

void TIniFile::WriteBool(std::string_view ASection, std::string_view AKey, bool AValue)
{
    WriteString(ASection, AKey, AValue ? "1" : "0");
}

// Removes the first matching line only; a duplicate further down then becomes the value that is
// read.
void TIniFile::DeleteKey(std::string_view ASection, std::string_view AKey)
{
    int section = FindSection(ASection);
    int line = section >= 0 ? FindKey(section, AKey) : -1;
    if (line >= 0)
        FLines.erase(FLines.begin() + line);
}

void TIniFile::Commit()
{
    std::string text;
    for (const std::string& line : FLines) {
        text += line;
        // Each line ends in CR LF, so a file that used bare LF is converted on its first Commit.
        text += "\r\n";
    }
    // Tested before the replacement: FLines is then missing the old content, and writing it would
    // wipe out settings that could not be read.
    if (FReadError != 0)
        throw Infrastructure::EInOutError(Core::FormatMessage("Die Datei %s kann nicht geschrieben werden: %s",
                                              { FFileName, Core::ErrnoText(FReadError) }),
            FReadError);
    Infrastructure::StorageFiles::ReplaceFileContents(FFileName, text);
    // Reached only when the replacement did not throw, so Exists stays false after a failed first
    // write.
    FExisted = true;
}

}
