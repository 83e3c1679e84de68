// The script interpreter against its peers on the same programs: each program is also
// built by Free Pascal (the native ceiling) and run by Debian's python3 (the baseline);
// their wall times are measured in the same run. The goal is at most python's time.
// Printed: steps per second of a tight loop (goal at least 20 M/s), fib(27), appends to a
// text at two sizes (the ratio per doubling must stay at most 2.2) and array growth; and
// for the bridge, 60,000 event calls that each set one proxy property against the same
// writes made by one loop in the main block (goal at most 2x).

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
#include <map>

using namespace velPascalScript;
namespace fs = std::filesystem;

namespace {

struct ScriptProgram {
  const char* Name;
  std::string Script;  // also the Free Pascal source
  std::string Python;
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
       "s = ''\nfor i in range(500000):\n    s = s + 'x'\nprint(len(s))\n"},
      {"append1M", "program t; var s: string; i: Int64; begin for i := 1 to 1000000 do s := s + 'x'; WriteLn(Length(s)); end.",
       "s = ''\nfor i in range(1000000):\n    s = s + 'x'\nprint(len(s))\n"},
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

void BM_PeersAndScript(benchmark::State& state) {
  const fs::path work = fs::temp_directory_path() / ("vps-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  for (auto _ : state) {
    std::printf("%-12s %10s %10s %10s %8s\n", "program", "script s", "fpc s", "python s", "vs py");
    std::map<std::string, double> scriptTimes;
    for (const ScriptProgram& p : Programs()) {
      int64_t steps = 0;
      double script = TimeScript(p.Script, &steps);
      scriptTimes[p.Name] = script;
      {
        std::ofstream(work / "t.pas") << p.Script;
        std::ofstream(work / "t.py") << p.Python;
      }
      double fpc = -1, python = -1;
      if (RunQuiet({"fpc", "-O2", "-Mdelphiunicode", "-FE" + work.string(), (work / "t.pas").string()}) == 0) {
        auto start = std::chrono::steady_clock::now();
        int rc = RunQuiet({(work / "t").string()});
        fpc = rc == 0 ? Seconds(start) : -1;
      }
      {
        auto start = std::chrono::steady_clock::now();
        int rc = RunQuiet({"/usr/bin/python3", (work / "t.py").string()});
        python = rc == 0 ? Seconds(start) : -1;
      }
      std::printf("%-12s %10.4f %10.4f %10.4f %8.2f  (goal <= 1)\n", p.Name, script, fpc, python,
                  python > 0 ? script / python : 0);
      if (std::string(p.Name) == "loop10M") std::printf("  steps per second: %.1f M\n", steps / script / 1e6);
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
    double events = Seconds(start);
    start = std::chrono::steady_clock::now();
    bridge.Engine().Call(u"Loop");
    double loop = Seconds(start);
    std::printf("bridge: 60,000 event calls %.4f s (%.2f us per call); one loop %.4f s; ratio %.2fx (at most 2)\n",
                events, events / 60000 * 1e6, loop, events / loop);
  }
}
BENCHMARK(BM_BridgeEvents)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
