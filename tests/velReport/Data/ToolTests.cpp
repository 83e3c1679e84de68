// The velreport tool: the engine's verbs as an outside check calls them.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Code starts at -1, a value no exit status can take, so a result that was not filled in matches
// neither 0 nor 1 in a test.
struct TToolRun {
    int Code = -1;
    std::string Out, Err;
};

// Forks, points the child's stdout and stderr at two files in the folder, executes the tool there,
// waits, and then reads both files back. The arguments go straight into argv without a shell, so
// quotes, brackets, semicolons and tabs arrive unchanged. The folder must exist beforehand,
// because fopen creates no directories. Both files are opened with "wb" and so emptied on each
// call: Out and Err hold the text of this run alone. Files also spare the parent from draining
// pipes while it waits.
TToolRun RunVelreport(const std::vector<std::string>& args, const fs::path& folder)
{
    const fs::path out = folder / "tool.out", err = folder / "tool.err";
    pid_t pid = fork();
    if (pid == 0) {
        FILE* o = std::fopen(out.c_str(), "wb");
        FILE* e = std::fopen(err.c_str(), "wb");
        // The child leaves with _exit, which skips the exit handlers and the stdio buffers it
        // inherited from the test process. 126 for a failed redirection and 127 for a failed exec
        // stay apart from the 0 and 1 the tests expect of the tool.
        if (!o || !e)
            _exit(126);
        dup2(fileno(o), 1);
        dup2(fileno(e), 2);
        std::string binary = std::string(VELMORA_BIN_DIR) + "/velreport";
        std::vector<char*> argv { binary.data() };
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. The other entries point into
        // binary and args, which both live until the process image is replaced.
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // WEXITSTATUS has a meaning only after a normal exit. A child ended by a signal gives 128,
    // whatever the signal was.
    return { WIFEXITED(status) ? WEXITSTATUS(status) : 128, slurp(out), slurp(err) };
}

} // namespace

TEST(ReportTool, EvaluatesExpressionsTemplatesAndCsvFiles)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    const fs::path folder = fs::temp_directory_path() / ("vr-tool-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string csv = (folder / "posten.csv").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it. The two rows mix a grouped amount with a plain one and a German date with an
    // ISO date.
    std::ofstream(csv, std::ios::binary) << "Name;Betrag;Datum\nA;1.234,50;05.03.2024\nB;7;2024-03-06\n";

    TToolRun run = RunVelreport({ "eval", "10 / 4" }, folder);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, "2,5\n");
    run = RunVelreport({ "kind", "FORMAT(1234.5, '#,##0.00')" }, folder);
    EXPECT_EQ(run.Out, "str\t1.234,50\n");
    run = RunVelreport({ "eval", "1 / 0" }, folder);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "Division durch null.\n");
    // The rows add up to 1234.50 + 7 = 1241.50. The format applies to the count as well, so 2
    // becomes 2,00, and a column outside an aggregate takes the first row's value, A. The unknown
    // [x] stays in the text as written; the output still appears, while the error goes to stderr
    // and the code becomes 1.
    run = RunVelreport({ "template", "--csv", "Posten=" + csv, "--format", "#,##0.00",
                           "Summe: [SUM(Posten.Betrag)] aus [COUNT()] Posten, zuerst [Posten.Name] [x]" },
        folder);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Out, "Summe: 1.241,50 aus 2,00 Posten, zuerst A [x]\n");
    EXPECT_EQ(run.Err, "[x]: Unbekannter Name \"x\".\n");
    run = RunVelreport({ "csv", csv }, folder);
    EXPECT_EQ(run.Code, 0);
    // Values are printed in their normal form, not as they stood in the file: 1.234,50 loses its
    // grouping and trailing zero, and 2024-03-06 comes out as 06.03.2024.
    EXPECT_EQ(run.Out, "Name:Text\tBetrag:Dezimal\tDatum:Datum\nA\t1234,5\t05.03.2024\nB\t7\t06.03.2024\n");
    run = RunVelreport({ "csv", (folder / "fehlt.csv").string() }, folder);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "CSV-Datei nicht gefunden: " + (folder / "fehlt.csv").string() + "\n");
    fs::remove_all(folder);
}

TEST(ReportTool, OutlinesTheDesignersNewReportThroughItsRenderCopy)
{
    const fs::path folder = fs::temp_directory_path() / ("vr-outline-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The settings change different kinds of target: a band, a text, the report itself, a page and
    // finally a band's kind. Turning band_2 into a group footer also decides where it is listed,
    // behind the data band band_3, so the lines do not follow the numbers in the names.
    TToolRun run = RunVelreport({ "outline", "--set", "band_3.dataSource=kunden", "--set", "text_2.text=[kunden.Name]",
                                    "--set", "report.copies=2", "--set", "page_1.paper=a5", "--set", "band_2.kind=groupFooter" },
        folder);
    EXPECT_EQ(run.Code, 0) << run.Err;
    // Cuts the tree off before the property lines, which start with "report.". No expected tree
    // line contains that text; "Reportkopf" differs in its capital and has no dot.
    EXPECT_EQ(run.Out.substr(0, run.Out.find("report.")),
        "page_1\tpage\tSeite (page_1, A5 Hochformat)\n"
        "  band_1\tband\tReportkopf (band_1)\n"
        "    text_1\ttext\ttext_1: Neuer Bericht\n"
        "  band_3\tband\tDaten (band_3) · kunden\n"
        "    text_2\ttext\ttext_2: [kunden.Name]\n"
        "  band_2\tband\tGruppenfuß (band_2)\n"
        "    line_1\tline\tline_1\n"
        "  band_4\tband\tSeitenfuß (band_4)\n"
        "    text_3\ttext\ttext_3: Seite [Page] von [TotalPages]\n");
    EXPECT_NE(run.Out.find("report.copies=2\n"), std::string::npos);
    EXPECT_NE(run.Out.find("report.title=Neuer Bericht\n"), std::string::npos);
    // A refused setting ends the run with code 1 and its message on stderr, both for a bad value
    // here and for an unknown element below.
    run = RunVelreport({ "outline", "--set", "page_1.marginLeft=-1" }, folder);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "Ränder dürfen nicht negativ sein.\n");
    run = RunVelreport({ "outline", "--set", "band_9.visible=false" }, folder);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "Kein Element \"band_9\" im Report.\n");
    fs::remove_all(folder);
}

TEST(ReportTool, AReportFileOutlinesAsTheReportThatWroteIt)
{
    const fs::path folder = fs::temp_directory_path() / ("vr-file-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "bericht.vrp").string();
    // The later settings address barcode_1 and checkbox_1, names that exist only once the
    // additions have been applied. The umlauts, the tab and the quotes in text_2 must survive
    // being written to the file and read again.
    TToolRun written = RunVelreport({ "outline", "--add", "band_3=barcode", "--add", "band_3=checkbox", "--set",
                                        "barcode_1.text=12345670", "--set", "checkbox_1.value=[Bezahlt]", "--set",
                                        "text_2.text=Grüße\t\"zitiert\"", "--set", "report.copies=3", "--save", file },
        folder);
    ASSERT_EQ(written.Code, 0) << written.Err;
    EXPECT_NE(written.Out.find("    barcode_1\tbarcode\tbarcode_1: EAN-13 12345670\n"), std::string::npos);
    TToolRun read = RunVelreport({ "file-outline", file }, folder);
    EXPECT_EQ(read.Code, 0) << read.Err;
    EXPECT_EQ(read.Err, "");
    // Comparing the complete output catches a difference in any line of the outline without
    // listing the lines here.
    EXPECT_EQ(read.Out, written.Out);

    // Replaces the saved report by a bare header with a version one above the supported 7. The
    // file holds nothing else, and the expected message concerns the version alone.
    std::ofstream(file, std::ios::trunc) << R"({"format":"velReport.Report","version":8})";
    read = RunVelreport({ "file-outline", file }, folder);
    EXPECT_EQ(read.Code, 1);
    EXPECT_EQ(read.Err, "Reportversion 8 ist neuer als die unterstützte Version 7.\n");
    fs::remove_all(folder);
}

TEST(ReportTool, ExportsTheNewReportAsPdfAndPageImages)
{
    const fs::path folder = fs::temp_directory_path() / ("vr-tool-export-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string pdf = (folder / "bericht.pdf").string();
    TToolRun run = RunVelreport({ "export", "pdf", "--default", pdf }, folder);
    ASSERT_EQ(run.Code, 0) << run.Err;
    std::ifstream in(pdf, std::ios::binary);
    // The buffer starts as five zero bytes, so a missing or shorter file fails the comparison
    // below.
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    const std::string png = (folder / "bericht.png").string();
    run = RunVelreport({ "export", "png", "--default", png }, folder);
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, png + "\n");
    EXPECT_GT(fs::file_size(png), 100u);
    // An unknown format has to fail, but the test does not pin down the exact code or message.
    run = RunVelreport({ "export", "gif", "--default", png }, folder);
    EXPECT_NE(run.Code, 0);
    fs::remove_all(folder);
}
