// The CUPS back-end against a print server of the test's own: a queue whose driver offers two
// trays, duplex and colour, and a cups-pdf queue without duplex. Printers, the default and a
// printer's capabilities come from the server; a job becomes one server job per run of
// sheets from one tray with the options that Get-Job-Attributes shows, and the kept
// documents hold every planned side; cups-pdf writes the page it was sent.

#include "PrintPeerSupport.h"
#include "../Painting/ReportGuiSupport.h"

#include "velReport/Printing/Cups.h"
#include "velReport/Rendering/DisplayList.h"

#include <gtest/gtest.h>

#include <pwd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include "TestDeadline.h"

using namespace velReport;
using velReport::PrintTesting::TPrintTestServer;
namespace fs = std::filesystem;

namespace {

// The queue "t" with trays, duplex and colour (the default printer) and "pdf" on cups-pdf.
void CupsAddQueues(const TPrintTestServer& AServer)
{
    // -E after -p enables the queue and lets it accept jobs. Queue "t" prints to /dev/null, so
    // nothing leaves the machine and the tests read the documents from the spool instead.
    int code = 0;
    AServer.Run({"lpadmin", "-p", "t", "-E", "-v", "file:///dev/null", "-P", std::string(VELMORA_TEST_DATA_DIR) + "/Printing/trays-duplex-colour.ppd"},
        code);
    // ASSERT_EQ returns from the function it stands in, so this helper has to stay void.
    ASSERT_EQ(code, 0);
    AServer.Run({"lpadmin", "-p", "pdf", "-E", "-v", "cups-pdf:/", "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}, code);
    ASSERT_EQ(code, 0);
    // The default can only be set once "t" exists. The lookup with an empty printer name relies on
    // it.
    AServer.Run({"lpadmin", "-d", "t"}, code);
    ASSERT_EQ(code, 0);
}

// Builds A4 pages, the sizes being thousandths of a millimetre (210000 is 210 mm). The bar moves
// down 10 mm per page, so the pages differ: on the third (i = 2) it starts at 40000. Up to 27
// pages keep it whole on the sheet.
std::unique_ptr<TvrRenderedReport> CupsReport(int APages)
{
    auto report = std::make_unique<TvrRenderedReport>("Druckprobe");
    for (int i = 0; i < APages; ++i) {
        TvrRenderedPage& page = report->AddPage(210000, 297000);
        TvrDrawItem bar;
        bar.Kind = vdkRect;
        bar.Left = 20000;
        bar.Top = 20000 + i * 10000;
        bar.Width = 50000;
        bar.Height = 8000;
        bar.FillColor = VrColorBlack;
        page.Add(bar);
    }
    return report;
}

// Get-Job-Attributes of one job: attribute name -> value as ipptool prints it.
std::map<std::string, std::string> CupsJobAttributes(const TPrintTestServer& AServer, const std::string& AQueue, int AJob)
{
    const fs::path test = AServer.Folder / "job.test";
    // The unnamed stream is closed at the end of this statement, so ipptool finds a complete file.
    // $job is filled by the -d option below; each call overwrites the file of the call before.
    std::ofstream(test) << "{\n NAME \"job\"\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                           " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                           " ATTR uri printer-uri $uri\n ATTR integer job-id $job\n ATTR name requesting-user-name $user\n"
                           " ATTR keyword requested-attributes job-id,job-name,job-state,copies,sides,media-source,print-color-mode,"
                           "print-scaling\n STATUS successful-ok\n}\n";
    // The exit code is not looked at: a job the server does not know simply yields a map without
    // "job-id", and the tests use that to show that no further job exists.
    int code = 0;
    const std::string out = AServer.Run({"ipptool", "-tv", "-d", "job=" + std::to_string(AJob),
                                            "ipp://" + AServer.Server + "/printers/" + AQueue, test.string()},
        code);
    std::map<std::string, std::string> attributes;
    std::istringstream in(out);
    // The request itself carries a job-id, so lines count only after RECEIVED:, or an unknown job
    // would seem to have one.
    bool inJob = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("RECEIVED:") != std::string::npos)
            inJob = true;
        // Splits a line such as "  sides (keyword) = one-sided": start is 2, open 7 and equals 17,
        // which gives the key "sides" and, from position 20, the value "one-sided". A line whose "
        // = " stands before its " (" is not of this shape and is skipped.
        const size_t open = line.find(" ("), equals = line.find(" = ");
        if (!inJob || open == std::string::npos || equals == std::string::npos || equals < open)
            continue;
        const size_t start = line.find_first_not_of(' ');
        attributes[line.substr(start, open - start)] = line.substr(equals + 3);
    }
    return attributes;
}

// Gives -1 when pdfinfo prints no "Pages:" line, so a missing or unreadable document fails the
// comparison with an expected count. The 6 skips the word itself, and stoi passes over the padding
// before the number.
int CupsPdfPageCount(const fs::path& AFile)
{
    int code = 0;
    const std::string out = BarcodeTesting::RunBarcodePeer({"pdfinfo", AFile.string()}, code);
    const size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
}

} // namespace

TEST(PrintCups, PrintersAndCapabilitiesFromTheServer)
{
    // The server has to be up before the back-end is asked, because its constructor directs CUPS
    // calls to the private scheduler. Otherwise the machine's own printers would answer.
    TPrintTestServer server("info");
    ASSERT_TRUE(server.Running());
    CupsAddQueues(server);
    TvrCupsPrintBackend backend;
    EXPECT_EQ(backend.Name(), "CUPS");
    std::vector<std::string> names;
    for (const TvrPrinterInfo& printer : backend.Printers()) {
        names.push_back(printer.Name);
        EXPECT_EQ(printer.IsDefault, printer.Name == "t") << printer.Name;
    }
    // Sorted, so the check does not depend on the order in which the printers are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"pdf", "t"}));
    EXPECT_EQ(backend.DefaultPrinter(), "t");

    // An empty name stands for the default printer.
    const TvrPrinterInfo trays = backend.PrinterInfo("");
    EXPECT_EQ(trays.Name, "t");
    EXPECT_TRUE(trays.IsDefault);
    std::vector<std::string> ids, labels;
    for (const TvrPaperSource& source : trays.Sources) {
        ids.push_back(source.Id);
        labels.push_back(source.Name);
    }
    // Unlike the printers, the sources are compared in order: "auto" first, then the trays.
    EXPECT_EQ(ids, (std::vector<std::string> {"auto", "tray-1", "tray-2"}));
    for (const std::string& label : labels)
        EXPECT_FALSE(label.empty());
    EXPECT_TRUE(trays.SupportsDuplex);
    EXPECT_TRUE(trays.SupportsColor);

    const TvrPrinterInfo plain = backend.PrinterInfo("pdf");
    EXPECT_FALSE(plain.IsDefault);
    EXPECT_FALSE(plain.SupportsDuplex);

    try {
        // Only EvrPrintError is caught, so an exception of another type fails the test too.
        backend.PrinterInfo("fehlt");
        ADD_FAILURE() << "an unknown printer answered";
    } catch (const EvrPrintError& error) {
        // rfind with position 0 is a "starts with" check; the reason after the colon is left open.
        EXPECT_EQ(std::string(error.what()).rfind("Drucker \"fehlt\" ist nicht erreichbar: ", 0), 0u) << error.what();
    }
}

TEST(PrintCups, OneJobPerTrayRunWithItsOptions)
{
    PaintTesting::EnsureReportGui();
    TPrintTestServer server("jobs");
    ASSERT_TRUE(server.Running());
    CupsAddQueues(server);
    const auto report = CupsReport(3);
    TvrPrintSettings settings;
    settings.PrinterName = "t";
    settings.Copies = 2;
    settings.Collate = true;
    settings.Duplex = dxLongEdge;
    // Written in capitals on purpose of the check below: the job must still carry "tray-1", so
    // source ids match regardless of case.
    settings.SourceFirst = "TRAY-1";
    settings.SourceOther = "tray-2";
    settings.Monochrome = true;
    settings.JobName = "Rechnungen";
    TvrCupsPrintBackend().Print(*report, settings);

    // Copy 1: pages 1 and 2 from tray 1, page 3 and its blank back from tray 2; copy 2 alike
    // without the blank after the last copy.
    const std::vector<std::pair<std::string, int>> expected = {{"tray-1", 2}, {"tray-2", 2}, {"tray-1", 2}, {"tray-2", 1}};
    int sides = 0;
    // The server starts with an empty spool, so its job numbers begin at 1 and follow the order of
    // printing.
    for (size_t job = 1; job <= expected.size(); ++job) {
        auto attributes = CupsJobAttributes(server, "t", static_cast<int>(job));
        EXPECT_EQ(attributes["job-name"], "Rechnungen") << job;
        EXPECT_EQ(attributes["media-source"], expected[job - 1].first) << job;
        EXPECT_EQ(attributes["sides"], "two-sided-long-edge") << job;
        EXPECT_EQ(attributes["print-color-mode"], "monochrome") << job;
        // Two copies were asked for, yet each job says 1: the copies are already laid out as
        // separate sides, and a higher number here would multiply them again.
        EXPECT_EQ(attributes["copies"], "1") << job;
        EXPECT_EQ(attributes["print-scaling"], "none") << job;
        char name[32];
        // The spool names a document after its job and its place in it, so job 3 gives
        // "d00003-001". The files are still there after printing because the server's
        // configuration preserves them.
        std::snprintf(name, sizeof name, "d%05zu-001", job);
        const int pages = CupsPdfPageCount(server.Folder / "spool" / name);
        EXPECT_EQ(pages, expected[job - 1].second) << job;
        sides += pages;
    }
    // Two copies of three pages make 6 sides, and the blank back between the copies makes 7.
    EXPECT_EQ(sides, 7);
    // With no fifth job, the four runs above are the whole output.
    EXPECT_TRUE(CupsJobAttributes(server, "t", 5).count("job-id") == 0);

    // A source the printer lacks sends no tray; a job without duplex says one-sided.
    settings.Copies = 1;
    settings.Duplex = dxNone;
    settings.SourceFirst = "Schacht 9";
    settings.SourceOther.clear();
    settings.Monochrome = false;
    TvrCupsPrintBackend().Print(*report, settings);
    // Neither source leads to a tray now, so the three pages form one run and one job, number 5 on
    // this server.
    auto attributes = CupsJobAttributes(server, "t", 5);
    EXPECT_EQ(attributes.count("media-source"), 0u);
    EXPECT_EQ(attributes["sides"], "one-sided");
    EXPECT_EQ(attributes.count("print-color-mode"), 0u);
    // Three sides: without duplex, page 3 needs no blank back.
    EXPECT_EQ(CupsPdfPageCount(server.Folder / "spool" / "d00005-001"), 3);
    EXPECT_TRUE(CupsJobAttributes(server, "t", 6).count("job-id") == 0);
}

TEST(PrintCups, CupsPdfQueueWithoutDuplexPrintsThePage)
{
    PaintTesting::EnsureReportGui();
    TPrintTestServer server("pdf");
    ASSERT_TRUE(server.Running());
    CupsAddQueues(server);
    const auto report = CupsReport(1);
    TvrPrintSettings settings;
    settings.PrinterName = "pdf";
    // The queue offers neither duplex nor this tray. The settings ask for both, and the job must
    // leave them out rather than fail.
    settings.Duplex = dxLongEdge;
    settings.SourceFirst = "tray-1";
    // The process id makes the name unique, because the output lands in a folder shared with other
    // runs and is found by this prefix.
    settings.JobName = "vrdruck-" + std::to_string(getpid());
    TvrCupsPrintBackend().Print(*report, settings);
    auto attributes = CupsJobAttributes(server, "pdf", 1);
    EXPECT_EQ(attributes.count("sides"), 0u);
    EXPECT_EQ(attributes.count("media-source"), 0u);

    // cups-pdf writes into the home folder of the job's user once the job has completed.
    Velmora::TestWait::WaitUntil("the print job to end", [&] {
        // States such as "aborted" also end the wait, as does a missing answer, which reads as an
        // empty string. The check for "completed" afterwards tells them apart.
        const std::string state = CupsJobAttributes(server, "pdf", 1)["job-state"];
        return state != "pending" && state != "processing" && state != "pending-held";
    }, [] {
        // Polls about every 10 ms, plus the time ipptool takes.
        const timespec pause {0, 10'000'000};
        nanosleep(&pause, nullptr);
    });
    EXPECT_EQ(CupsJobAttributes(server, "pdf", 1)["job-state"], "completed");
    // The home folder is taken from the user database, not from HOME, which may differ in the
    // test's environment.
    const fs::path out = fs::path(getpwuid(getuid())->pw_dir) / "PDF";
    fs::path written;
    if (fs::exists(out))
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().filename().string().rfind(settings.JobName, 0) == 0)
                written = entry.path();
    ASSERT_FALSE(written.empty()) << "no file of cups-pdf in " << out;
    EXPECT_EQ(CupsPdfPageCount(written), 1);
    // This file lies outside the server's folder, so the server's destructor does not remove it.
    fs::remove(written);
}
