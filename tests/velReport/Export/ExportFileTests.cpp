// Export files read back by real peers: python's csv and zipfile, openpyxl, xmllint and
// LibreOffice; and the file output that leaves an existing file whole when an export fails.

#include "velReport/Export/Formats.h"
#include "velReport/Export/TextGrid.h"
#include "velReport/Objects/Types.h"

#include "ExportTestSupport.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>

using namespace velReport;
using namespace velReport::ExportTesting;

namespace {

// Must be an interpreter that can import openpyxl, which the scripts below need besides the
// standard library.
const std::string kExportPython = "/usr/bin/python3";

// Two pages of a small table: names, amounts in the German form, a bold header, and the
// characters a spreadsheet file cannot carry.
TvrRenderedReport ExportSampleReport()
{
    // Texts at 10000 and 60000 from the left form two columns, and each distinct top on a page
    // forms a row: four rows on the first page and one on the second. "3.5" is not a German amount
    // and has to stay text. The last name carries a control character, the noncharacter U+FFFE and
    // a byte that is not valid UTF-8.
    return ExportReport({
        {ExportText("Name", 10000, 10000, 5000, true), ExportText("Betrag", 60000, 10000, 5000, true),
            ExportText("Anna", 10000, 20000), ExportText("1.234,56 €", 60000, 20000),
            ExportText("Bert \"B\"; Berg", 10000, 30000), ExportText("12,5 %", 60000, 30000),
            ExportText("zwei\rZeilen", 10000, 40000), ExportText("3.5", 60000, 40000)},
        {ExportText("Cleo\x01\xEF\xBF\xBE\xFF", 10000, 10000), ExportText("+7", 60000, 10000)},
    });
}

// Gives LibreOffice a profile inside the test folder. With the user's own profile a call could be
// handed to an instance that is already running, and the test would depend on that user's
// settings.
std::string ExportSofficeProfile(const TExportFolder& AFolder)
{
    return "-env:UserInstallation=file://" + (AFolder.Path / "lo-profile").string();
}

// The rows python's csv module reads from a file written with ";" and a byte-order mark.
std::string ExportPythonCsvRows(const std::filesystem::path& AFile)
{
    std::string output;
    // "utf-8-sig" removes the mark, which would otherwise stick to the first field. newline=''
    // leaves line ends to the csv module, and repr makes control characters visible in the output.
    ExportRunPeer({kExportPython, "-c",
                      "import csv,sys\n"
                      "sys.stdout.reconfigure(encoding='utf-8')\n"
                      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                      "    for row in csv.reader(f, delimiter=';'): print(repr(row))\n",
                      AFile.string()},
        output);
    return output;
}

} // namespace

TEST(ReportExportFiles, CsvStartsWithTheMarkAndReadsBackInPythonAndLibreOffice)
{
    TExportFolder folder;
    const auto file = folder.Path / "bericht.csv";
    VrExportReportFile(ExportSampleReport(), file.string(), efCsv);
    const std::string bytes = ExportReadFile(file);
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Fourteen bytes cover the eleven of the header, CR LF, and the first letter of the next row,
    // which pins separator and line end.
    EXPECT_EQ(bytes.substr(3, 14), "Name;Betrag\r\nA");
    // The lone CR has become a space and the invalid byte U+FFFD, while the control character and
    // U+FFFE pass through unchanged. The workbook test expects those to disappear.
    EXPECT_EQ(ExportPythonCsvRows(file),
        "['Name', 'Betrag']\n['Anna', '1.234,56 €']\n['Bert \"B\"; Berg', '12,5 %']\n['zwei Zeilen', '3.5']\n"
        "['Cleo\\x01\\ufffe\uFFFD', '+7']\n");

    // LibreOffice with ";" and '"' reads as many rows as the grid has: a lone CR in a text
    // did not start a row of its own.
    const std::string profile = ExportSofficeProfile(folder);
    std::string output;
    ASSERT_EQ(ExportRunPeer({"soffice", "--headless", profile, "--infilter=CSV:59,34,76", "--convert-to", "xlsx", "--outdir",
                                (folder.Path / "lo").string(), file.string()},
                  output),
        0);
    // Five rows are the header, three more from the first page and one from the second. A row
    // broken at the CR would make it six and move the later cells.
    ASSERT_EQ(ExportRunPeer({kExportPython, "-c",
                                "import openpyxl,sys\n"
                                "sys.stdout.reconfigure(encoding='utf-8')\n"
                                "s = openpyxl.load_workbook(sys.argv[1]).active\n"
                                "print(s.max_row, s['A4'].value, s['B2'].value)\n",
                                (folder.Path / "lo" / "bericht.xlsx").string()},
                  output),
        0);
    EXPECT_EQ(output, "5 zwei Zeilen 1.234,56 €\n");
}

TEST(ReportExportFiles, XlsxIsReadByOpenpyxlXmllintZipfileAndLibreOffice)
{
    TExportFolder folder;
    const auto file = folder.Path / "bericht.xlsx";
    VrExportReportFile(ExportSampleReport(), file.string(), efXlsx);
    // The signature at the start of a zip archive, which is what an xlsx file is.
    EXPECT_EQ(ExportReadFile(file).substr(0, 2), "PK");

    std::string output, errors;
    ASSERT_EQ(ExportRunPeer({kExportPython, VELMORA_TEST_DATA_DIR "/peers/xlsx_read.py", file.string()}, output, &errors), 0)
        << errors;
    // Amounts in German form become numbers: "1.234,56 €" gives 1234.56, "12,5 %" gives 12.5 and
    // not 0.125, and "+7" gives 7. "3.5" stays a string. Characters that XML cannot carry are
    // gone, leaving "Cleo".
    EXPECT_EQ(output,
        "Bericht\n"
        "width A 25\n"
        "width B 15\n"
        "A1 s bold 'Name'\n"
        "B1 s bold 'Betrag'\n"
        "A2 s plain 'Anna'\n"
        "B2 n plain 1234.56\n"
        "A3 s plain 'Bert \"B\"; Berg'\n"
        "B3 n plain 12.5\n"
        "A4 s plain 'zwei Zeilen'\n"
        "B4 s plain '3.5'\n"
        "A5 s plain 'Cleo'\n"
        "B5 n plain 7\n"
        "members [Content_Types].xml _rels/.rels xl/worksheets/sheet1.xml xl/workbook.xml xl/_rels/workbook.xml.rels "
        "xl/styles.xml\n"
        "zip ok\n");

    // Every part is well-formed XML.
    const auto parts = folder.Path / "parts";
    ASSERT_EQ(ExportRunPeer({kExportPython, "-c", "import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])",
                                file.string(), parts.string()},
                  output),
        0);
    // The same six names as in the members line above; a part added to the workbook has to be
    // entered in both places.
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/worksheets/sheet1.xml", "xl/workbook.xml",
             "xl/_rels/workbook.xml.rels", "xl/styles.xml"}) {
        EXPECT_EQ(ExportRunPeer({"xmllint", "--noout", (parts / part).string()}, output, &errors), 0) << part << ": " << errors;
        // xmllint can print a warning and still exit with 0, so its error output has to be empty
        // too.
        EXPECT_TRUE(errors.empty()) << part << ": " << errors;
    }

    // LibreOffice opens it and gives the values back as CSV.
    ASSERT_EQ(ExportRunPeer({"soffice", "--headless", ExportSofficeProfile(folder), "--convert-to", "csv", "--outdir",
                                (folder.Path / "lo").string(), file.string()},
                  output),
        0);
    // LibreOffice writes commas here, so the semicolon needs no quoting; the field is quoted for
    // its inner quotes, which are doubled.
    EXPECT_EQ(ExportReadFile(folder.Path / "lo" / "bericht.csv"),
        "Name,Betrag\nAnna,1234.56\n\"Bert \"\"B\"\"; Berg\",12.5\nzwei Zeilen,3.5\nCleo,7\n");
}

TEST(ReportExportFiles, OnlyCsvGetsTheByteOrderMarkAndPdfAndImagesAreRefused)
{
    TExportFolder folder;
    const TvrRenderedReport report = ExportSampleReport();
    VrExportReportFile(report, (folder.Path / "a.xlsx").string(), efXlsx);
    VrWriteTextFile((folder.Path / "b.txt").string(), "<p>", false);
    // An empty text with the mark still gives a file of three bytes.
    VrWriteTextFile((folder.Path / "c.txt").string(), "", true);
    EXPECT_EQ(ExportReadFile(folder.Path / "a.xlsx").substr(0, 2), "PK");
    EXPECT_EQ(ExportReadFile(folder.Path / "b.txt"), "<p>");
    EXPECT_EQ(ExportReadFile(folder.Path / "c.txt"), "\xEF\xBB\xBF");
    for (TvrExportFormat format : {efPdf, efPng, efJpeg}) {
        try {
            // The refusal has to come before the file is created; the folder listing at the end
            // would show a leftover "x".
            VrExportReportFile(report, (folder.Path / "x").string(), format);
            ADD_FAILURE() << "not refused: " << VrExportFormatCaption(format);
        } catch (const EvrError& e) {
            // The trailing space makes sure the whole caption was matched, not just the start of a
            // longer one.
            EXPECT_NE(std::string(e.what()).find("Format " + VrExportFormatCaption(format) + " "), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(VrExportFormatCaption(efPdf), "PDF");
    EXPECT_EQ(VrExportFormatCaption(efJpeg), "Bild (JPEG)");
    EXPECT_EQ(VrExportFormatExtension(efXlsx), ".xlsx");
    EXPECT_EQ(folder.Names(), (std::vector<std::string> {"a.xlsx", "b.txt", "c.txt"}));
}

TEST(ReportExportFiles, AFailedExportLeavesTheOldFileWholeAndNoPartialFile)
{
    // Two ways to fail: writing stops at a size limit after some bytes have gone out, or the
    // folder does not let new files be created. Both run for both formats, since each produces its
    // bytes in its own way.
    struct Case {
        const char* Name;
        TvrExportFormat Format;
        bool ReadOnlyFolder;
    };
    const Case cases[] = {
        {"csv, file size limit midway", efCsv, false},
        {"xlsx, file size limit midway", efXlsx, false},
        {"csv, folder without write permission", efCsv, true},
        {"xlsx, folder without write permission", efXlsx, true},
    };
    // A report large enough to pass the limit.
    std::vector<TvrDrawItem> items;
    // Each text has at least 22 characters, so the CSV alone exceeds 8800 bytes, far above the
    // limit of 2048 set below.
    for (int i = 0; i < 400; ++i)
        items.push_back(ExportText("Zeile " + std::to_string(i) + " mit etwas Text", 10000, 10000 + i * 6000));
    const TvrRenderedReport report = ExportReport({items});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TExportFolder folder;
        const auto file = folder.Path / "bericht.out";
        std::ofstream(file, std::ios::binary) << "alter Inhalt";
        // Without write permission on the folder no entry can be added or replaced in it. Read and
        // execute stay open to others so that the child can still reach the file after giving up
        // root.
        std::filesystem::permissions(folder.Path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
                | std::filesystem::perms::group_read | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                | std::filesystem::perms::others_exec | (c.ReadOnlyFolder ? std::filesystem::perms::none : std::filesystem::perms::owner_write));
        // The size limit, the ignored signal and the dropped user would stay with the whole test
        // process, so the export runs in a child that takes them with it when it ends.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first: once the user is no longer root, changing the group would be
            // refused.
            if (c.ReadOnlyFolder) {
                // Root writes anywhere: give up to nobody first.
                if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    ::_exit(3);
            } else {
                // By default this signal ends the process at the limit. Ignored, it lets the write
                // fail with an error that the export can report.
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit {2048, 2048};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    ::_exit(3);
            }
            // The child leaves through _exit on each path, which skips exit handlers and buffered
            // output copied from the parent and keeps it from running on into the remaining tests.
            try {
                VrExportReportFile(report, file.string(), c.Format);
            } catch (const EvrError&) {
                ::_exit(0);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // False when a signal ended the child, in which case there is no exit code to read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "0: refused, 1: written, 2: other error, 3: no set-up";
        EXPECT_EQ(ExportReadFile(file), "alter Inhalt");
        // The old file must be the sole entry: a temporary file left by the failed export would
        // show up here.
        EXPECT_EQ(folder.Names(), (std::vector<std::string> {"bericht.out"}));
    }
}

TEST(ReportExportFiles, AnXlsxOverALargerOldFileLeavesNoTrailingBytesAndKeepsItsMode)
{
    TExportFolder folder;
    const auto file = folder.Path / "bericht.xlsx";
    // One MiB, well above the size of the small sample, so bytes left from the old file would
    // lengthen the result.
    std::ofstream(file, std::ios::binary) << std::string(1 << 20, 'x');
    // Readable and writable by the owner alone, which usually differs from the mode of a newly
    // created file; a lost mode therefore shows.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const TvrRenderedReport report = ExportSampleReport();
    VrExportReportFile(report, file.string(), efXlsx);
    // Comparing a second rendering byte for byte also requires the same report to give the same
    // bytes each time.
    EXPECT_EQ(ExportReadFile(file), VrXlsxBytes(report));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string output;
    // testzip reads every member and returns the name of the first damaged one, or None when the
    // checksums agree.
    EXPECT_EQ(ExportRunPeer({kExportPython, "-c", "import zipfile,sys; print(zipfile.ZipFile(sys.argv[1]).testzip())", file.string()},
                  output),
        0);
    EXPECT_EQ(output, "None\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string> {"bericht.xlsx"}));
}
