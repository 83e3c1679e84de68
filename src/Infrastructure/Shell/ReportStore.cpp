/*
 * Stores each report as one file and uses the folder itself as the index. Names become paths only
 * in ReportFile, whose check admits no separator, so reading, writing, deleting and renaming stay
 * inside the folder. ReadReport tells a missing report (false) from one that cannot be read (an
 * exception), and EnsureDefaultReports relies on that difference when it decides what to write.
 */
#include "Infrastructure/Shell/ReportStore.h"

#include "Core/Exceptions.h"
#include "Core/SafeFiles.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure {

namespace {

constexpr std::string_view Extension = ".vrp";
// A report definition is JSON text of a few kilobytes (images included, some megabytes);
// a larger file is no report of ours and is never read whole.
constexpr size_t MaxReportFileBytes = 16u * 1024u * 1024u;

[[noreturn]] void RaiseInvalidName(std::string_view AName)
{
    throw Core::EArgumentException(Core::FormatMessage("Ungültiger Berichtsname \"%s\".", { AName }));
}

// Rejects a name rather than repairing it, so two different names cannot silently end up as one
// file. Spaces around a name that is not blank are kept.
void ValidateReportName(std::string_view AName)
{
    if (Core::Trim(AName).empty())
        RaiseInvalidName(AName);
    for (char c : AName) {
        // Without the unsigned cast, the bytes of UTF-8 letters could be negative and fail the
        // test for control characters; this way names with umlauts pass. The same test catches a
        // zero byte, which strchr would otherwise find as the end of its list.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::strchr("<>:\"/\\|?*", c) != nullptr)
            RaiseInvalidName(AName);
    }
    // A bare file name: no folder part, and not one of the two folder names.
    if (AName == "." || AName == "..")
        RaiseInvalidName(AName);
}

std::string ErrnoText(int AError) { return std::strerror(AError); }

}

const std::vector<std::string>& TBrimvaleReportStore::KindKeys()
{
    static const std::vector<std::string> keys = { "mail", "calendar", "contact", "task", "note" };
    return keys;
}

// "Mein Bericht (2)" first becomes "mein-bericht-2-": the space and the bracket share one hyphen,
// and the closing bracket leaves one that is cut off at the end. "!!!" shrinks to a single hyphen
// and so yields the fallback.
std::string ReportSlug(std::string_view ACaption)
{
    std::string_view caption = Core::Trim(ACaption);
    std::string slug;
    size_t offset = 0;
    char32_t codePoint = 0;
    while (Core::NextCodePoint(caption, offset, codePoint)) {
        UChar32 c = static_cast<UChar32>(codePoint);
        // Only decimal digits count as digits, so a superscript two turns into a hyphen.
        if (u_isalpha(c) || u_charType(c) == U_DECIMAL_DIGIT_NUMBER)
            Core::AppendUtf8(slug, static_cast<char32_t>(u_tolower(c)));
        else if (slug.empty() || slug.back() != '-')
            slug += '-';
    }
    size_t first = slug.find_first_not_of('-');
    if (first == std::string::npos)
        return "bericht";
    size_t last = slug.find_last_not_of('-');
    return slug.substr(first, last - first + 1);
}

TBrimvaleReportStore::TBrimvaleReportStore(std::string_view AFolder)
{
    std::string folder(AFolder);
    // The size test keeps the root folder "/" from becoming an empty path.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    FDirectory = folder;
    // Made private from the start: report texts name the user's mail.
    if (int code = StorageFiles::CreatePrivateDirectories(FDirectory); code != 0)
        throw EDirectoryNotFound("Der Berichtsordner " + FDirectory + " kann nicht angelegt werden: " + ErrnoText(code), code);
}

std::string TBrimvaleReportStore::ReportFile(std::string_view AName) const
{
    ValidateReportName(AName);
    return FDirectory + "/" + std::string(AName) + std::string(Extension);
}

bool TBrimvaleReportStore::ReadReport(std::string_view AName, std::string& AJson) const
{
    AJson.clear();
    std::string file = ReportFile(AName);
    const Core::TSafeReadResult read = Core::ReadRegularFileBounded(file, MaxReportFileBytes, AJson);
    if (read.Outcome == Core::sroMissing)
        return false;
    if (read.Outcome == Core::sroNotRegular || read.Outcome == Core::sroTooLarge) {
        // Never read through a link or from a FIFO, never a huge file whole: it goes out
        // of the way (a link or FIFO removed, anything else set aside) and the report
        // counts as missing.
        Core::ClearFilePlace(file, Core::SafeReadReason(read, MaxReportFileBytes));
        return false;
    }
    // Other failures, such as a denied access, must not look like a missing report, or
    // EnsureDefaultReports would write the standard text over a file that is there.
    if (!read.Ok())
        throw EInOutError("Der Bericht " + file + " kann nicht gelesen werden: " + ErrnoText(read.Error), read.Error);
    if (AJson.rfind("\xEF\xBB\xBF", 0) == 0)
        AJson.erase(0, 3);
    return true;
}

void TBrimvaleReportStore::WriteReport(std::string_view AName, std::string_view AJson) const
{
    StorageFiles::ReplaceFileContents(ReportFile(AName), AJson);
}

std::vector<std::string> TBrimvaleReportStore::ReportNames() const
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(FDirectory)) {
        std::string fileName = entry.path().filename().string();
        // The strict comparison leaves out a file called just ".vrp", whose report name would be
        // empty.
        if (fileName.size() > Extension.size()
            && Core::AsciiEqualsIgnoreCase(std::string_view(fileName).substr(fileName.size() - Extension.size()), Extension)
            && entry.symlink_status().type() == fs::file_type::regular)
            names.push_back(fileName.substr(0, fileName.size() - Extension.size()));
    }
    // A directory iterator returns entries in no particular order.
    std::sort(names.begin(), names.end(),
        [](const std::string& A, const std::string& B) { return Core::AsciiCompareIgnoreCase(A, B) < 0; });
    return names;
}

void TBrimvaleReportStore::DeleteReport(std::string_view AName) const
{
    std::string file = ReportFile(AName);
    // A file that is already gone counts as deleted.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        throw EInOutError("Der Bericht " + file + " kann nicht gelöscht werden: " + ErrnoText(errno), errno);
}

void TBrimvaleReportStore::RenameReport(std::string_view AOldName, std::string_view ANewName) const
{
    std::string oldFile = ReportFile(AOldName);
    std::string newFile = ReportFile(ANewName);
    // Both paths share the folder, so this compares the names alone.
    if (Core::AsciiEqualsIgnoreCase(oldFile, newFile))
        return;
    std::error_code error;
    // Tested beforehand only for the clearer message; the error_code overload reports trouble
    // without throwing.
    if (!fs::exists(oldFile, error))
        throw Core::EFileNotFoundException(Core::FormatMessage("Bericht \"%s\" wurde nicht gefunden.", { AOldName }));
    // The move refuses an existing target atomically, where a test and then a rename
    // could replace a file that appeared in between.
    if (int code = StorageFiles::MoveNoReplace(oldFile, newFile); code != 0) {
        if (code == EEXIST)
            throw Core::EInvalidOperation(Core::FormatMessage("Bericht \"%s\" ist bereits vorhanden.", { ANewName }));
        throw EInOutError("Der Bericht " + oldFile + " kann nicht umbenannt werden: " + ErrnoText(code), code);
    }
}

std::string TBrimvaleReportStore::UniqueName(std::string_view AKindKey, std::string_view ACaption) const
{
    // A caption "Eigener Bericht" of kind "mail" gives "mail--eigener-bericht", and
    // "mail--eigener-bericht-2" if that file exists. The name is not reserved; it becomes taken
    // only when the caller writes the report.
    std::string base = std::string(AKindKey) + "--" + ReportSlug(ACaption);
    std::error_code error;
    // ReportFile also checks the kind key, which goes into the name unchanged.
    if (!fs::exists(ReportFile(base), error))
        return base;
    for (unsigned number = 2;; ++number) {
        std::string name = base + "-" + std::to_string(number);
        if (!fs::exists(ReportFile(name), error))
            return name;
    }
}

void TBrimvaleReportStore::EnsureDefaultReports(
    const std::function<std::string(const std::string& AKindKey)>& AStandardReport) const
{
    for (const std::string& kind : KindKeys()) {
        std::string name = kind + "--standard";
        std::string existing;
        // AStandardReport is called only for the kinds that are missing, and an exception from it
        // leaves the remaining kinds unwritten.
        if (!ReadReport(name, existing))
            WriteReport(name, AStandardReport(kind));
    }
}

}
