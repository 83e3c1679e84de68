/*
 * Maps export formats to captions and extensions and writes finished exports to disk.
 * VrExportReportFile has the whole content built in memory first, then hands it to
 * VrWriteTextFile, or for XLSX directly to VrWriteFileReplacing. Both ways end in the same
 * sequence of temporary file, sync and rename, so an error while building the content never
 * touches the target.
 */
#include "velReport/Export/Formats.h"

#include "velReport/Export/HtmlExport.h"
#include "velReport/Export/RtfExport.h"
#include "velReport/Export/TextGrid.h"
#include "velReport/Objects/Types.h"

#include "Core/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace velReport {

namespace {

struct TExportFormatInfo {
    std::string Caption;
    std::string Extension;
};

// The rows must stand in the order of TvrExportFormat, because the enum value is the index: efCsv
// is 3 and finds ".csv". The table is static, so references to its strings stay valid after the
// call.
const std::array<TExportFormatInfo, 7>& ExportFormatTable()
{
    static const std::array<TExportFormatInfo, 7> table {{
        {"PDF", ".pdf"},
        {"HTML (Webseite)", ".html"},
        {"RTF (Word)", ".rtf"},
        {"CSV (Daten)", ".csv"},
        {"Excel (xlsx)", ".xlsx"},
        {"Bild (PNG)", ".png"},
        {"Bild (JPEG)", ".jpg"},
    }};
    return table;
}

// The mode a newly created file gets: rw for everyone less the process's umask, read from
// /proc so that the umask is not changed to ask for it.
mode_t ExportNewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // With the line "Umask: 0022" the result is 0666 & ~0022 = 0644. The value is octal, hence the
    // base 8. If the file or the line is absent, 0644 is used.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    return 0644;
}

[[noreturn]] void ExportWriteFailed(const std::string& AFileName, int AErrno)
{
    throw EvrError("Datei \"" + AFileName + "\" kann nicht geschrieben werden: " + std::strerror(AErrno));
}

} // namespace

const std::string& VrExportFormatCaption(TvrExportFormat AFormat)
{
    // at() throws std::out_of_range for a value outside the table.
    return ExportFormatTable().at(AFormat).Caption;
}

const std::string& VrExportFormatExtension(TvrExportFormat AFormat)
{
    return ExportFormatTable().at(AFormat).Extension;
}

void VrWriteFileReplacing(const std::string& AFileName, std::string_view ABytes)
{
    const std::filesystem::path target(AFileName);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The temporary file stands in the target's own folder because rename cannot cross file
    // systems. mkstemp overwrites the six X in place, so the string must be writable.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        ExportWriteFailed(AFileName, errno);
    // The error number is passed by value, since close and unlink may overwrite errno before the
    // message is built.
    auto fail = [&](int AErrno) {
        ::close(fd);
        ::unlink(temp.c_str());
        ExportWriteFailed(AFileName, AErrno);
    };
    struct stat old {};
    // mkstemp creates the file with mode 0600. Without this step a replaced file would lose its
    // permissions and a new one would be readable by its owner only.
    const mode_t mode = ::stat(AFileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : ExportNewFileMode();
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    size_t done = 0;
    while (done < ABytes.size()) {
        const ssize_t wrote = ::write(fd, ABytes.data() + done, ABytes.size() - done);
        if (wrote < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        // Treated as an error, because a write that makes no progress would keep the loop running
        // forever.
        if (wrote == 0)
            fail(EIO);
        done += static_cast<size_t>(wrote);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0)
        fail(errno);
    // Does not use fail(), which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        ExportWriteFailed(AFileName, error);
    }
    if (::rename(temp.c_str(), AFileName.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        ExportWriteFailed(AFileName, error);
    }
}

void VrWriteTextFile(const std::string& AFileName, const std::string& AText, bool AWithBom)
{
    // Bytes that are no UTF-8 (a data source can deliver them) are written as U+FFFD, so
    // that the file is UTF-8 throughout.
    std::string bytes = AWithBom ? "\xEF\xBB\xBF" : "";
    bytes += Velmora::Core::IsValidUtf8(AText) ? AText : Velmora::Core::SanitizeUtf8(AText);
    VrWriteFileReplacing(AFileName, bytes);
}

void VrExportReportFile(const TvrRenderedReport& AReport, const std::string& AFileName, TvrExportFormat AFormat)
{
    switch (AFormat) {
    case efHtml:
        VrWriteTextFile(AFileName, VrExportHtmlText(AReport), false);
        return;
    case efRtf:
        VrWriteTextFile(AFileName, VrExportRtfText(AReport), false);
        return;
    case efCsv:
        VrWriteTextFile(AFileName, VrExportCsvText(AReport, ';'), true);
        return;
    case efXlsx:
        // The workbook is binary, so it must bypass the UTF-8 repair in VrWriteTextFile, which
        // would alter its bytes.
        VrWriteFileReplacing(AFileName, VrXlsxBytes(AReport));
        return;
    default:
        throw EvrError("Format " + VrExportFormatCaption(AFormat) + " wird hier nicht geschrieben (PDF und Bilder haben eine eigene Ausgabe).");
    }
}

} // namespace velReport
