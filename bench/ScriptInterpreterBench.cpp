// The script interpreter against its peers on the same programs: each program is also
// built by Free Pascal (the native ceiling) and run by Debian's python3 (the baseline);
// their wall times are measured in the same run. The goal is at most python's time.
// Printed: steps per second of a tight loop (goal at least 20 M/s), fib(27), appends to a
// text at two sizes (the ratio per doubling must stay at most 2.2) and array growth; and
// for the bridge, 60,000 event calls that each set one proxy property against the same
// writes made by one loop in the main block (goal at most 2x).
//
// A program that runs for a few tens of milliseconds moves by a fifth between runs on a
// loaded machine, so those run several passes, ours and the peers' taking turns, and the
// median is printed with the spread (lowest..highest). Neither our start-up nor python's
// is timed: ours is compiled before the clock starts, and python compiles the program and
// reads the clock around its exec inside the process, writing the seconds to a file. The
// Free Pascal time is its whole process (a millisecond or two of start-up).

#include "velPascalScript/Engine.h"
#include "velReport/Rendering/Script.h"
#include "velReport/Objects/Model.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <map>
#include <vector>

using namespace velPascalScript;
namespace fs = std::filesystem;

namespace {

struct ScriptProgram {
  const char* Name;
  std::string Script;  // also the Free Pascal source
  std::string Python;
  // Passes of each side; python's appends are quadratic and take a minute, so they run once.
  int Passes = 7;
};

std::string Loop(int64_t n) {
  return "program t; var i, n: Int64; begin n := 0; for i := 1 to " + std::to_string(n) +
         " do n := n + i; WriteLn(n); end.";
}

std::vector<ScriptProgram> Programs() {
  return {
      {"loop10M", Loop(10000000), "n = 0\nfor i in range(1, 10000001):\n    n = n + i\nprint(n)\n"},
      {"fib27",
       "program t; function Fib(n: Int64): Int64; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); "
       "end; begin WriteLn(Fib(27)); end.",
       "import sys\nsys.setrecursionlimit(10000)\ndef fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\nprint(fib(27))\n"},
      {"append500k", "program t; var s: string; i: Int64; begin for i := 1 to 500000 do s := s + 'x'; WriteLn(Length(s)); end.",
       "s = ''\nfor i in range(500000):\n    s = s + 'x'\nprint(len(s))\n", 1},
      {"append1M", "program t; var s: string; i: Int64; begin for i := 1 to 1000000 do s := s + 'x'; WriteLn(Length(s)); end.",
       "s = ''\nfor i in range(1000000):\n    s = s + 'x'\nprint(len(s))\n", 1},
      {"arrayGrowth",
       "program t; var a: array of Int64; i: Int64; begin for i := 0 to 199999 do begin SetLength(a, i + 1); a[i] := i; end; "
       "WriteLn(Length(a)); end.",
       "a = []\nfor i in range(200000):\n    a.append(0)\n    a[i] = i\nprint(len(a))\n"},
  };
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int RunQuiet(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    FILE* null = std::fopen("/dev/null", "wb");
    dup2(fileno(null), 1);
    dup2(fileno(null), 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

double TimeScript(const std::string& source, int64_t* steps = nullptr) {
  TvelPascalScript engine;
  engine.SetMaxSteps(0);
  engine.SetScriptText(VpsFromUtf8(source));
  if (!engine.Compile()) {
    std::cerr << VpsToUtf8(engine.LastError().FullMessage) << "\n";
    return -1;
  }
  auto start = std::chrono::steady_clock::now();
  bool ok = engine.Run();
  double t = Seconds(start);
  if (!ok) std::cerr << VpsToUtf8(engine.LastError().FullMessage) << "\n";
  if (steps) *steps = engine.Steps();
  return t;
}

// Median and spread of the passes of one side; -1 when a pass failed.
struct Spread {
  double Median = -1, Low = -1, High = -1;
};

Spread SpreadOf(std::vector<double> times) {
  if (times.empty() || std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })) return {};
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  return {median, times.front(), times.back()};
}

std::string SpreadText(const Spread& s) {
  char buffer[64];
  if (s.Median < 0) return "failed";
  std::snprintf(buffer, sizeof buffer, "%.4f (%.4f..%.4f)", s.Median, s.Low, s.High);
  return buffer;
}

// Runs the python program in a fresh interpreter and returns the seconds of its exec
// alone, as the process measured them (start-up and compiling left out).
double TimePython(const fs::path& work) {
  const fs::path seconds = work / "py-seconds";
  fs::remove(seconds);
  static const std::string harness =
      "import sys, time\n"
      "source = open(sys.argv[1]).read()\n"
      "code = compile(source, sys.argv[1], 'exec')\n"
      "start = time.perf_counter()\n"
      "exec(code, {'__name__': '__main__'})\n"
      "took = time.perf_counter() - start\n"
      "open(sys.argv[2], 'w').write(repr(took))\n";
  if (RunQuiet({"/usr/bin/python3", "-c", harness, (work / "t.py").string(), seconds.string()}) != 0) return -1;
  std::ifstream in(seconds);
  double t = -1;
  if (!(in >> t)) return -1;
  return t;
}

void BM_PeersAndScript(benchmark::State& state) {
  const fs::path work = fs::temp_directory_path() / ("vps-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  for (auto _ : state) {
    std::printf("each: median of the passes (lowest..highest), seconds; python without its start-up\n");
    std::printf("%-12s %6s %-28s %-28s %-28s %8s\n", "program", "passes", "script s", "fpc s", "python s", "vs py");
    std::map<std::string, double> scriptTimes;
    for (const ScriptProgram& p : Programs()) {
      {
        std::ofstream(work / "t.pas") << p.Script;
        std::ofstream(work / "t.py") << p.Python;
      }
      const bool fpcBuilt =
          RunQuiet({"fpc", "-O2", "-Mdelphiunicode", "-FE" + work.string(), (work / "t.pas").string()}) == 0;
      std::vector<double> script, fpc, python;
      int64_t steps = 0;
      for (int pass = 0; pass < p.Passes; ++pass) {
        script.push_back(TimeScript(p.Script, &steps));
        python.push_back(TimePython(work));
        if (fpcBuilt) {
          auto start = std::chrono::steady_clock::now();
          int rc = RunQuiet({(work / "t").string()});
          fpc.push_back(rc == 0 ? Seconds(start) : -1);
        }
      }
      const Spread ours = SpreadOf(script), native = SpreadOf(fpc), peer = SpreadOf(python);
      scriptTimes[p.Name] = ours.Median;
      std::printf("%-12s %6d %-28s %-28s %-28s %8.2f  (goal <= 1)\n", p.Name, p.Passes, SpreadText(ours).c_str(),
                  SpreadText(native).c_str(), SpreadText(peer).c_str(),
                  peer.Median > 0 && ours.Median > 0 ? ours.Median / peer.Median : 0);
      if (std::string(p.Name) == "loop10M" && ours.Median > 0)
        std::printf("  steps per second: %.1f M\n", steps / ours.Median / 1e6);
    }
    std::printf("  appends, 1M over 500k: %.2fx (at most 2.2)\n", scriptTimes["append1M"] / scriptTimes["append500k"]);
  }
  fs::remove_all(work);
}
BENCHMARK(BM_PeersAndScript)->Iterations(1)->Unit(benchmark::kMillisecond);

// 10,000 rows, one band event and five object events per row, each setting one property
// through its proxy; against the same 60,000 writes from one loop of the main block.
void BM_BridgeEvents(benchmark::State& state) {
  using namespace velReport;
  auto report = std::make_unique<TvrReport>();
  TvrPage* page = report->AddPage("seite");
  TvrBand* band = page->AddBand(bkMasterData, 10000, "daten");
  band->OnBeforePrint = "BandEvent";
  for (int i = 0; i < 5; ++i) band->AddObject<TvrTextObject>("t" + std::to_string(i))->SetOnBeforePrint("ObjEvent");
  report->Script =
      "procedure BandEvent(S: TObject); begin S.Visible := True; end;\n"
      "procedure ObjEvent(S: TObject); begin S.Left := 5; end;\n"
      "procedure Loop; var i: Int64; begin for i := 1 to 10000 do begin daten.Visible := True; t0.Left := 5; "
      "t1.Left := 5; t2.Left := 5; t3.Left := 5; t4.Left := 5; end; end;\nbegin end.";
  for (auto _ : state) {
    // Each pass on a fresh render copy (not timed): the event calls, then the loop.
    std::vector<double> events, loops, ratios;
    for (int pass = 0; pass < 7; ++pass) {
      auto copy = report->CreateRenderCopy();
      TvrReportScript bridge(*copy, nullptr, [] { return 1; }, [] { return 1; }, [] { return 1; }, true);
      bridge.RunMain();
      TvrPage* p = copy->GetPage(0);
      TvrBand* b = p->GetBand(0);
      auto start = std::chrono::steady_clock::now();
      for (int row = 0; row < 10000; ++row) {
        bridge.BeforePrint(*b);
        for (int o = 0; o < b->Count(); ++o) bridge.BeforePrint(*b->GetObject(o));
      }
      events.push_back(Seconds(start));
      start = std::chrono::steady_clock::now();
      bridge.Engine().Call(u"Loop");
      loops.push_back(Seconds(start));
      ratios.push_back(events.back() / loops.back());
    }
    const Spread e = SpreadOf(events), l = SpreadOf(loops), r = SpreadOf(ratios);
    std::printf("bridge, %zu passes, median (lowest..highest): 60,000 event calls %s s (%.2f us per call); one loop %s s\n",
                events.size(), SpreadText(e).c_str(), e.Median / 60000 * 1e6, SpreadText(l).c_str());
    std::printf("  ratio of the medians %.2fx; per pass %.2f..%.2fx (at most 2)\n", e.Median / l.Median, r.Low, r.High);
  }
}
BENCHMARK(BM_BridgeEvents)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
