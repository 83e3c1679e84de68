// Reading a report CSV source: TvrCsvDataSource over a file of 100,000 rows x 10 columns
// (about 20 MB; integer, decimal, date and text columns, some quoted), against the csv
// module of Debian's python3 splitting the same file in the same run.
// Goal: at most 2x python's time.
//
//   cmake --preset release && cmake --build build-release --target ReportCsvBench
//   build-release/bin/ReportCsvBench

#include "velReport/Data/DataSources.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace velReport;

namespace {

using Clock = std::chrono::steady_clock;

// Writes one generated CSV file, reads it five times with each of the two readers and compares the
// median times. Our side is timed around CreateFromFile; the python side measures itself and hands
// its figure back through a pipe. The runs alternate, so a slow spell of the machine tends to hit
// both readers. The file name carries the process id, and the file is removed at the end.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The fixed seed restarts the same random sequence on every run, which keeps the data comparable
// between runs.
void WriteCsvFile(const std::string& path) {
  std::mt19937_64 random(17);
  std::ofstream out(path, std::ios::binary);
  out << "Nr;Menge;Preis;Betrag;Datum;Geliefert;Kunde;Ort;Bemerkung;Kennung\r\n";
  const char* cities[] = {"Berlin", "München", "Köln", "Hamburg", "Frankfurt am Main", "Düsseldorf"};
  for (int r = 0; r < 100000; ++r) {
    // The price counts hundredths and fills two columns: 12345678 gives 123456,78 in Preis and
    // 123.456,78 in Betrag.
    int64_t price = static_cast<int64_t>(random() % 100000000);
    char line[512];
    // The customer field is quoted and holds doubled quotes, so a reader has to unescape it on
    // every row. Days stop at 28, which makes them valid in every month.
    int n = std::snprintf(line, sizeof line,
                          "%d;%d;%lld,%02lld;%lld.%03lld,%02lld;%02d.%02d.%04d;%04d-%02d-%02dT%02d:%02d:00Z;"
                          "\"Kundin %d, \"\"Stammkunde\"\"\";%s;Lieferung über Lager %d mit einer etwas längeren Bemerkung "
                          "zur Zustellung;ID-%016llx\r\n",
                          r + 1, static_cast<int>(random() % 500), static_cast<long long>(price / 100),
                          static_cast<long long>(price % 100), static_cast<long long>(price / 100000),
                          static_cast<long long>(price / 100 % 1000), static_cast<long long>(price % 100),
                          static_cast<int>(random() % 28 + 1), static_cast<int>(random() % 12 + 1),
                          static_cast<int>(2000 + random() % 30), static_cast<int>(2000 + random() % 30),
                          static_cast<int>(random() % 12 + 1), static_cast<int>(random() % 28 + 1),
                          static_cast<int>(random() % 24), static_cast<int>(random() % 60), r, cities[r % 6],
                          static_cast<int>(random() % 40), static_cast<unsigned long long>(random()));
    // The length from snprintf leaves out the terminator, so no zero byte reaches the file.
    out.write(line, n);
  }
}

// The script's clock starts after the imports, so starting the interpreter is not counted, and
// list() makes the lazy reader go through every row. The script uses only single quotes because
// the shell command wraps it in double ones. Returns -1 if the pipe cannot be opened or the two
// numbers cannot be read.
double TimePython(const std::string& path) {
  const std::string script =
      "import csv,sys,time\n"
      "t=time.perf_counter()\n"
      "rows=list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter=';'))\n"
      "print((time.perf_counter()-t)*1000, len(rows))\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double ms = -1;
  long rows = 0;
  if (std::fscanf(pipe, "%lf %ld", &ms, &rows) != 2) ms = -1;
  pclose(pipe);
  return ms;
}

}  // namespace

int main() {
  const std::string path = "/tmp/report-csv-bench-" + std::to_string(getpid()) + ".csv";
  WriteCsvFile(path);
  std::vector<double> ours, python;
  size_t rows = 0, fields = 0;
  for (int run = 0; run < 5; ++run) {
    auto start = Clock::now();
    auto source = TvrCsvDataSource::CreateFromFile("Posten", path);
    // The clock stops before the counts are fetched and before the source is destroyed.
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    rows = static_cast<size_t>(source->RowCount());
    fields = static_cast<size_t>(source->FieldCount());
    python.push_back(TimePython(path));
  }
  // Opened at its end, so tellg gives the file size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::printf("csv: %zu rows x %zu fields, %.1f MB\n", rows, fields, static_cast<double>(in.tellg()) / 1e6);
  std::printf("  TvrCsvDataSource %.1f ms, python3 csv.reader %.1f ms\n", Median(ours), Median(python));
  // Below 1 means our reader was faster; 150 ms against 100 ms prints 1.50.
  std::printf("  ratio TvrCsvDataSource / python csv: %.2f (goal: at most 2.00)\n", Median(ours) / Median(python));
  std::remove(path.c_str());
  return 0;
}
