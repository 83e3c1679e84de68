// CSV and XLSX export of a rendered report of 30,000 text pieces on 1,000 pages (ten rows
// of three columns each: a name, an amount in the German form, a date text), against
// openpyxl's write-only mode of Debian's python3 writing the same grid in the same run.
// Goal: at most 1x openpyxl's time. The time LibreOffice takes to open the XLSX (converted
// to CSV, headless) is printed too.
//
//   cmake --preset release && cmake --build build-release --target ReportExportBench
//   build-release/bin/ReportExportBench

#include "velReport/Export/Formats.h"
#include "velReport/Export/TextGrid.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace velReport;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

double MsSince(Clock::time_point AStart) { return std::chrono::duration<double, std::milli>(Clock::now() - AStart).count(); }

TvrRenderedReport BenchReport()
{
    TvrRenderedReport report("Bench");
    int n = 0;
    for (int p = 0; p < 1000; ++p) {
        TvrRenderedPage& page = report.AddPage(210000, 297000);
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < 3; ++c) {
                TvrDrawItem item;
                item.Kind = vdkText;
                item.Left = 15000 + c * 60000;
                item.Top = 20000 + r * 25000;
                item.Width = 55000;
                item.Height = 6000;
                item.Bold = r == 0;
                item.FontFamily = "Roboto";
                item.FontSize = 10;
                char text[64];
                if (c == 0)
                    std::snprintf(text, sizeof text, "Kunde %d \"Stamm\"; Ort", n);
                else if (c == 1)
                    std::snprintf(text, sizeof text, "%d.%03d,%02d €", n / 1000 + 1, n % 1000, n % 100);
                else
                    std::snprintf(text, sizeof text, "%02d.%02d.2026", n % 28 + 1, n % 12 + 1);
                item.Text = text;
                page.Add(item);
                ++n;
            }
        }
    }
    return report;
}

// The python side reads the grid (not timed) and writes it with openpyxl's write-only
// workbook, numbers as numbers as the export does; it prints its milliseconds.
double TimeOpenpyxl(const std::string& AGridFile, const std::string& AOut)
{
    const std::string script = "import sys,time,openpyxl\n"
                               "rows=[l.rstrip('\\n').split('\\t') for l in open(sys.argv[1],encoding='utf-8')]\n"
                               "def cell(t):\n"
                               "    try: return float(t)\n"
                               "    except ValueError: return t\n"
                               "rows=[[cell(t) for t in r] for r in rows]\n"
                               "t=time.perf_counter()\n"
                               "wb=openpyxl.Workbook(write_only=True)\n"
                               "ws=wb.create_sheet('Bericht')\n"
                               "for r in rows: ws.append(r)\n"
                               "wb.save(sys.argv[2])\n"
                               "print((time.perf_counter()-t)*1000)\n";
    const std::string scriptFile = AGridFile + ".py";
    std::ofstream(scriptFile) << script;
    const std::string command = "/usr/bin/python3 '" + scriptFile + "' '" + AGridFile + "' '" + AOut + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double ms = -1;
    if (std::fscanf(pipe, "%lf", &ms) != 1)
        ms = -1;
    ::pclose(pipe);
    return ms;
}

} // namespace

int main()
{
    const std::filesystem::path folder = "/tmp/report-export-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const TvrRenderedReport report = BenchReport();

    // The grid as the python side gets it, numbers already in their plain form.
    const TvrTextGrid grid = VrTextGrid(report, -1, -1);
    {
        std::ofstream out(folder / "grid.tsv", std::ios::binary);
        for (const auto& row : grid.Rows) {
            for (size_t c = 0; c < row.size(); ++c) {
                double value = 0;
                if (c > 0)
                    out << '\t';
                if (VrTryParseCellNumber(row[c], value))
                    out << value;
                else
                    out << row[c];
            }
            out << '\n';
        }
    }

    std::vector<double> csv, xlsx, python;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        VrExportReportFile(report, (folder / "bericht.csv").string(), efCsv);
        csv.push_back(MsSince(start));
        start = Clock::now();
        VrExportReportFile(report, (folder / "bericht.xlsx").string(), efXlsx);
        xlsx.push_back(MsSince(start));
        python.push_back(TimeOpenpyxl((folder / "grid.tsv").string(), (folder / "python.xlsx").string()));
    }
    auto start = Clock::now();
    const std::string soffice = "soffice --headless '-env:UserInstallation=file://" + (folder / "lo").string()
        + "' --convert-to csv --outdir '" + (folder / "lo-out").string() + "' '" + (folder / "bericht.xlsx").string() + "' >/dev/null 2>&1";
    const int rc = std::system(soffice.c_str());
    const double libreOffice = MsSince(start);

    std::printf("export of %d pages, %zu rows x %zu columns, xlsx %.1f KB (openpyxl %.1f KB)\n", report.Count(), grid.Rows.size(),
        grid.ColumnWidths.size(), std::filesystem::file_size(folder / "bericht.xlsx") / 1e3,
        std::filesystem::file_size(folder / "python.xlsx") / 1e3);
    std::printf("  CSV %.1f ms, XLSX %.1f ms, openpyxl write-only %.1f ms (medians of 5)\n", Median(csv), Median(xlsx), Median(python));
    std::printf("  ratio CSV / openpyxl %.2f, XLSX / openpyxl %.2f (goal: at most 1.00)\n", Median(csv) / Median(python),
        Median(xlsx) / Median(python));
    std::printf("  LibreOffice opens the XLSX (headless, to CSV) in %.0f ms%s\n", libreOffice, rc == 0 ? "" : " (it failed)");
    std::filesystem::remove_all(folder);
    return 0;
}
