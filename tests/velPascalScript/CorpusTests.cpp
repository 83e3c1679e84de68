// The differential corpus: hand-written programs in the common subset of the script
// language and Free Pascal ("program t; uses SysUtils, StrUtils, Math, DateUtils; …").
// Each must parse here and compile with fpc -Mdelphiunicode -Cr- -Co-; the fpc builds and
// their output are cached by content in the build tree, so that the interpreter's run of
// the same program can be compared with them line by line. The Free Pascal side loads
// fpc/VpsCompat.pas, which gives it the script's format settings. Programs with text
// beyond ASCII say {$codepage utf8}, a comment to the script. Programs written by a small
// grammar fuzzer (fixed seed) must parse or fail with a positioned error.

#include "velPascalScript/Compiler.h"
#include "velPascalScript/Interpreter.h"
#include "velPascalScript/Parser.h"
#include "velPascalScript/Runtime.h"

#include "TestDeadline.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace velPascalScript;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// FNV-1a over the text: a cache key that stays the same from build to build.
std::string ContentKey(const std::string& text) {
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// Runs the argument vector with stdout (and stderr) into the given file; the exit code.
int RunProgram(const std::vector<std::string>& args, const fs::path& output) {
  pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::fopen(output.c_str(), "wb");
    if (!out) _exit(126);
    dup2(fileno(out), 1);
    dup2(fileno(out), 2);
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

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(VELMORA_TEST_DATA_DIR "/corpus"))
    if (entry.path().extension() == ".pas") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The parse outcome: "" or the compile error's message. Any other exception escapes.
std::string ParseOutcome(const std::string& text, int* line = nullptr) {
  try {
    TvpsParser parser(VpsFromUtf8(text));
    parser.Parse();
  } catch (const EvpsCompileError& e) {
    if (line) *line = e.Line();
    return VpsToUtf8(e.Message());
  }
  return "";
}

// The cache of Free Pascal builds and their output, in the build tree. The test shards run
// as processes side by side and may build the same program at the same time: each builds
// in a folder of its own and publishes what it made by renaming it into place, so that no
// process runs a binary or reads a file another is still writing.
const fs::path& FpcCache() {
  static const fs::path cache = [] {
    fs::path folder = fs::path(VELMORA_BIN_DIR) / ".." / "fpc-corpus";
    fs::create_directories(folder);
    return folder;
  }();
  return cache;
}

// The key of a program's build: the options and the prelude are part of it, so that a
// change of either builds every program again.
std::string FpcKey(const std::string& text) {
  static const std::string prelude = ReadFile(fs::path(VELMORA_TEST_DATA_DIR "/fpc") / "VpsCompat.pas");
  return ContentKey("-Mdelphiunicode -Cr- -Co- -Facwstring,VpsCompat \n" + prelude + "\n" + text);
}

// A name beside the target that no other process uses, for writing before the rename.
fs::path Pending(const fs::path& target) { return target.string() + "." + std::to_string(getpid()) + ".tmp"; }

void Publish(const fs::path& target, const std::string& content) {
  const fs::path pending = Pending(target);
  std::ofstream(pending, std::ios::binary) << content;
  fs::rename(pending, target);
}

// The cached Free Pascal build of the program; empty when it did not compile (the
// compiler's messages in log).
fs::path FpcBuild(const std::string& text, std::string& log) {
  const std::string key = FpcKey(text);
  const fs::path binary = FpcCache() / (key + ".bin");
  if (fs::exists(binary)) return binary;
  const fs::path work = FpcCache() / (key + "." + std::to_string(getpid()) + ".work");
  fs::create_directories(work);
  std::ofstream(work / "t.pas", std::ios::binary) << text;
  // cwstring: the programs' UTF-16 strings reach stdout as UTF-8. VpsCompat: the script's
  // format settings (decimal comma, German month and day names, "€").
  const std::string prelude = VELMORA_TEST_DATA_DIR "/fpc";
  const int rc = RunProgram({"fpc", "-Mdelphiunicode", "-Cr-", "-Co-", "-Facwstring,VpsCompat", "-Fu" + prelude,
                             "-FE" + work.string(), "-FU" + work.string(), "-o" + (work / "t.bin").string(),
                             (work / "t.pas").string()},
                            work / "fpc.log");
  if (rc == 0) fs::rename(work / "t.bin", binary);
  log = ReadFile(work / "fpc.log");
  fs::remove_all(work);
  return rc == 0 ? binary : fs::path();
}

// The Free Pascal build of a program and what it printed; false when it did not compile
// or did not end normally within the shared test deadline. A program that runs too long
// counts as a failure. Both outcomes are cached, but for a run the deadline cut off: on a
// busy machine that says nothing of the program, and the next run tries again.
bool FpcRunOutput(const std::string& text, std::string& output, std::string& log) {
  const std::string key = FpcKey(text);
  const fs::path outputFile = FpcCache() / (key + ".out");
  const fs::path failedFile = FpcCache() / (key + ".failed");
  if (fs::exists(failedFile)) {
    log = ReadFile(failedFile);
    return false;
  }
  if (!fs::exists(outputFile)) {
    const fs::path binary = FpcBuild(text, log);
    const fs::path pending = Pending(outputFile);
    const int rc = binary.empty()
                       ? 1
                       : RunProgram({"timeout", std::to_string(Velmora::TestWait::WaitDeadlineSeconds()), binary.string()},
                                    pending);
    if (rc != 0) {
      constexpr int TimedOut = 124;  // timeout(1)'s status for a program it stopped
      log += ReadFile(pending);
      fs::remove(pending);
      if (rc == TimedOut)
        log += "\n(stopped after " + std::to_string(Velmora::TestWait::WaitDeadlineSeconds()) + " s)";
      else
        Publish(failedFile, log);
      return false;
    }
    fs::rename(pending, outputFile);
  }
  output = ReadFile(outputFile);
  return true;
}

}  // namespace

TEST(ScriptCorpus, EveryProgramParses) {
  auto files = CorpusFiles();
  ASSERT_GE(files.size(), 20u);
  for (const fs::path& file : files) EXPECT_EQ(ParseOutcome(ReadFile(file)), "") << file.filename();
}

TEST(ScriptCorpus, EveryProgramCompilesWithFreePascal) {
  if (RunProgram({"fpc", "-iV"}, "/dev/null") != 0) GTEST_SKIP() << "fpc is not installed (scripts/packages/report.txt)";
  for (const fs::path& file : CorpusFiles()) {
    std::string output, log;
    ASSERT_TRUE(FpcRunOutput(ReadFile(file), output, log)) << file.filename() << ":\n" << log;
    EXPECT_FALSE(output.empty()) << file.filename() << " prints nothing";
  }
}

TEST(ScriptCorpus, FuzzedProgramsParseOrFailWithAPosition) {
  const fs::path folder = fs::temp_directory_path() / ("vps-fuzz-" + std::to_string(getpid()));
  fs::create_directories(folder);
  ASSERT_EQ(RunProgram({"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/grammar_fuzz.py", "--seed", "20261217", "--count",
                 "200", "--out", folder.string()},
                folder / "fuzz.log"),
            0)
      << ReadFile(folder / "fuzz.log");
  size_t programs = 0, parsed = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".pas") continue;
    ++programs;
    int line = 0;
    std::string error = ParseOutcome(ReadFile(entry.path()), &line);
    if (error.empty())
      ++parsed;
    else
      EXPECT_GT(line, 0) << entry.path().filename() << ": " << error;
  }
  fs::remove_all(folder);
  EXPECT_EQ(programs, 200u);
  // The generator writes mostly valid programs; a parser that refuses them all is broken.
  EXPECT_GT(parsed, programs / 2);
}

namespace {

// Runs the binary with input on stdin; its stdout.
std::string RunWithInput(const fs::path& binary, const std::string& input, const fs::path& folder) {
  const fs::path in = folder / "vectors.in";
  const fs::path out = folder / "vectors.out";
  std::ofstream(in, std::ios::binary) << input;
  pid_t pid = fork();
  if (pid == 0) {
    FILE* i = std::fopen(in.c_str(), "rb");
    FILE* o = std::fopen(out.c_str(), "wb");
    if (!i || !o) _exit(126);
    dup2(fileno(i), 0);
    dup2(fileno(o), 1);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return ReadFile(out);
}

std::vector<std::string> SplitLines(const std::string& text, char sep = '\n') {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() || sep != '\n') out.push_back(cur);
  return out;
}

// A fixed-seed generator, so that every run checks the same vectors.
struct Gen {
  uint64_t State = 0x5eed2026;
  uint64_t Next() {
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    return State >> 33;
  }
  int64_t Range(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  template <class T>
  const T& Pick(const std::vector<T>& items) { return items[Next() % items.size()]; }
};

std::string Invariant(double f) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, f);
  return std::string(buffer, r.ptr);
}

std::vector<std::string> MakeVectors() {
  Gen g;
  std::vector<std::string> v;
  auto add = [&](std::initializer_list<std::string> parts) {
    std::string line;
    for (const std::string& p : parts) line += (line.empty() ? "" : "\t") + p;
    v.push_back(line);
  };
  auto number = [&]() {
    // Magnitudes from 1e-7 to 1e17, with two, three or more decimals, and exact halves.
    int kind = static_cast<int>(g.Range(0, 4));
    double sign = g.Range(0, 3) == 0 ? -1 : 1;
    if (kind == 0) return sign * static_cast<double>(g.Range(0, 100000)) / 100.0;
    if (kind == 1) return sign * (static_cast<double>(g.Range(0, 2000)) + 0.5);
    if (kind == 2) return sign * static_cast<double>(g.Range(1, 999999)) * std::pow(10.0, static_cast<double>(g.Range(-12, 12)));
    if (kind == 3) return sign * static_cast<double>(g.Range(0, 99999999)) / 1000.0;
    return sign * static_cast<double>(g.Range(0, 1000));
  };
  auto date = [&]() {
    double day = static_cast<double>(g.Range(1, 73000));
    return day + static_cast<double>(g.Range(0, 86399) * 1000) / 86400000.0;
  };
  const std::vector<std::string> intFormats = {"%d", "%5d", "%-6d|", "%.4d", "%x", "%.6x", "%3x|"};
  const std::vector<std::string> floatFormats = {"%.2f", "%n", "%m", "%.0f", "%.3n", "%8.2f|", "%.1m", "%g", "%.3e", "%.0n"};
  const std::vector<std::string> pictures = {"#,##0.00", "0.###", "000", "#.##", "0.00;(0.00);'null'", "0.00E+00",
                                             "#,##0", "0.0", "0", "#,##0.00 'kg'"};
  const std::vector<std::string> datePictures = {"dd.mm.yyyy", "dddd, d. mmmm yyyy", "hh:nn:ss", "ddd d.m.yy h:n:s",
                                                 "mmm yyyy", "c", "yyyy/mm/dd hh:nn", "t", "tt", "ddddd", "dddddd",
                                                 "mmmm", "d.m.", "hh:mm"};
  const std::vector<std::string> floatTexts = {"1,5", "1.5", " 2 ", "1.234,5", "abc", "-0,25", "1e3", "1,5e2", "", ",5", "5,"};
  const std::vector<std::string> dateTexts = {"5.3.2024", "31.2.2024", "1.1.99", "29.2.2023", "29.2.2024", "12.12.12",
                                              "x", "01.01.0001", "31.12.9999", "5.13.2024", "1.1.49", "1.1.50"};
  for (int k = 0; k < 150; ++k) {
    int64_t n = g.Range(0, 3) == 0 ? -g.Range(0, 1000000) : g.Range(0, 100000000);
    add({"FormatInt", g.Pick(intFormats), std::to_string(n)});
    add({"FormatFloatArg", g.Pick(floatFormats), Invariant(number())});
    add({"FormatFloat", g.Pick(pictures), Invariant(number())});
    add({"FormatCurr", g.Pick(pictures), Invariant(static_cast<double>(g.Range(-99999999, 99999999)) / 10000.0)});
    add({"FormatDateTime", g.Pick(datePictures), Invariant(date())});
    add({"FloatToStr", Invariant(number())});
    add({"EncodeDate", std::to_string(g.Range(0, 10000)), std::to_string(g.Range(0, 13)), std::to_string(g.Range(0, 32))});
    add({"EncodeTime", std::to_string(g.Range(0, 24)), std::to_string(g.Range(0, 60)), std::to_string(g.Range(0, 60)),
         std::to_string(g.Range(0, 1000))});
    add({"IncMonth", Invariant(date()), std::to_string(g.Range(-30, 30))});
    add({"DayOfWeek", Invariant(date())});
    add({"DaysBetween", Invariant(date()), Invariant(date())});
    add({"Round", Invariant(number())});
    add({"Trunc", Invariant(number())});
    add({"Frac", Invariant(number())});
    add({"Int", Invariant(number())});
    add({"IntToHex", std::to_string(g.Range(0, 3) == 0 ? -g.Range(0, 100000) : g.Range(0, 1LL << 40)),
         std::to_string(g.Range(0, 20))});
    double base = g.Range(0, 3) == 0 ? -static_cast<double>(g.Range(1, 9)) : static_cast<double>(g.Range(0, 50)) / 4.0;
    double exponent = g.Range(0, 1) == 0 ? static_cast<double>(g.Range(-8, 20)) : static_cast<double>(g.Range(-40, 40)) / 8.0;
    if (base < 0) exponent = std::trunc(exponent);
    add({"Power", Invariant(base), Invariant(exponent)});
    double big = g.Range(0, 4) == 0 ? number() * 1e7 : number();
    add({g.Range(0, 1) ? "Ceil" : "Floor", Invariant(big)});
    add({"RoundTo", Invariant(number()), std::to_string(g.Range(-2, 3))});
  }
  for (const std::string& t : floatTexts) add({"StrToFloat", t});
  for (const std::string& t : dateTexts) add({"StrToDate", t});
  return v;
}

// The same call through the script's standard library, printed as the runner prints.
std::string OurResult(TvpsHostRegistry& reg, const std::vector<std::string>& f) {
  auto call = [&](const char* name, std::vector<TvpsValue> args) {
    return reg.FunctionRef(reg.FindFunction(VpsFromUtf8(name))).Func(args);
  };
  auto str = [](const std::string& s) {
    TvpsValue v;
    VpsStr(v, VpsFromUtf8(s));
    return v;
  };
  auto num = [](const std::string& s) {
    TvpsValue v;
    VpsFloat(v, std::strtod(s.c_str(), nullptr));
    return v;
  };
  auto integer = [](const std::string& s) {
    TvpsValue v;
    VpsInt(v, std::stoll(s));
    return v;
  };
  auto array = [](const TvpsValue& item) {
    TvpsValue v;
    VpsNewArray(v, 1);
    *v.Array()->ItemPtr(0) = item;
    return v;
  };
  auto floatText = [&](const TvpsValue& v) { return call("FloatToStr", {v}); };
  try {
    const std::string& name = f[0];
    TvpsValue r;
    if (name == "FormatInt") r = call("Format", {str(f[1]), array(integer(f[2]))});
    else if (name == "FormatFloatArg") r = call("Format", {str(f[1]), array(num(f[2]))});
    else if (name == "FormatFloat") r = call("FormatFloat", {str(f[1]), num(f[2])});
    else if (name == "FormatCurr") r = call("FormatCurr", {str(f[1]), num(f[2])});
    else if (name == "FormatDateTime") r = call("FormatDateTime", {str(f[1]), num(f[2])});
    else if (name == "FloatToStr") r = floatText(num(f[1]));
    else if (name == "StrToFloat") r = floatText(call("StrToFloat", {str(f[1])}));
    else if (name == "StrToDate") r = floatText(call("StrToDate", {str(f[1])}));
    else if (name == "EncodeDate") r = floatText(call("EncodeDate", {integer(f[1]), integer(f[2]), integer(f[3])}));
    else if (name == "EncodeTime")
      r = floatText(call("EncodeTime", {integer(f[1]), integer(f[2]), integer(f[3]), integer(f[4])}));
    else if (name == "IncMonth") r = floatText(call("IncMonth", {num(f[1]), integer(f[2])}));
    else if (name == "DayOfWeek") r = call("DayOfWeek", {num(f[1])});
    else if (name == "DaysBetween") r = call("DaysBetween", {num(f[1]), num(f[2])});
    else if (name == "Round" || name == "Trunc") r = call(name.c_str(), {num(f[1])});
    else if (name == "Frac" || name == "Int") r = floatText(call(name.c_str(), {num(f[1])}));
    else if (name == "IntToHex") r = call("IntToHex", {integer(f[1]), integer(f[2])});
    else if (name == "Power") r = floatText(call("Power", {num(f[1]), num(f[2])}));
    else if (name == "Ceil" || name == "Floor") r = call(name.c_str(), {num(f[1])});
    else if (name == "RoundTo") r = floatText(call("RoundTo", {num(f[1]), integer(f[2])}));
    return VpsToUtf8(VpsToText(r));
  } catch (const EvpsError&) {
    return "ERR";
  }
}

}  // namespace

// Where the script's rule differs from Free Pascal on purpose, the script's result is
// checked here and the vector is left out of the comparison.
TEST(ScriptLibraryVectors, AgreeWithFreePascal) {
  if (RunProgram({"fpc", "-iV"}, "/dev/null") != 0) GTEST_SKIP() << "fpc is not installed (scripts/packages/report.txt)";
  std::string error;
  fs::path runner = FpcBuild(ReadFile(fs::path(VELMORA_TEST_DATA_DIR "/fpc") / "VpsVectors.pas"), error);
  ASSERT_FALSE(runner.empty()) << error;
  const fs::path folder = fs::temp_directory_path() / ("vps-vectors-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::vector<std::string> vectors = MakeVectors();
  std::string input;
  for (const std::string& line : vectors) input += line + "\n";
  std::vector<std::string> theirs = SplitLines(RunWithInput(runner, input, folder));
  fs::remove_all(folder);
  ASSERT_EQ(theirs.size(), vectors.size());

  TvpsHostRegistry reg;
  TvpsFormatSettings settings = VpsScriptFormatSettings();
  TvpsBudget budget;
  VpsRegisterStandardLibrary(reg, settings, {}, budget);
  // Results that are numbers may differ in the fifteenth significant digit: Free Pascal
  // computes some of them in another order (EncodeTime, Power) or in extended precision.
  auto number = [](std::string t, double& out) {
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return !t.empty() && end && *end == 0;
  };
  size_t compared = 0, left = 0;
  for (size_t k = 0; k < vectors.size(); ++k) {
    std::vector<std::string> fields = SplitLines(vectors[k], '\t');
    const std::string ours = OurResult(reg, fields);
    const std::string& name = fields[0];
    // Left out, with the reason:
    // - "%g": Free Pascal writes 17 significant digits (592,01999999999998); the script's
    //   general format has 15, as FloatToStr (592,02).
    // - StrToFloat of "1.5": the script reads the invariant form after its own.
    // - FormatFloat of values from 1E15 on: Free Pascal falls back to its general format.
    // - FormatFloat of a negative value that rounds to zero under "#.##": Free Pascal
    //   writes "-,00"; the script writes the zero as the picture shows it, without sign.
    double value = fields.size() > 2 ? std::strtod(fields[2].c_str(), nullptr) : 0;
    if ((name == "FormatFloatArg" && fields[1] == "%g") || (name == "StrToFloat" && fields[1] == "1.5") ||
        (name == "FormatFloat" && std::fabs(value) >= 1e15) ||
        (name == "FormatFloat" && theirs[k].find("-,") == 0)) {
      ++left;
      continue;
    }
    // Where the script's rule differs, its own result is checked instead:
    // - Ceil and Floor are 32-bit: beyond that range the script refuses the value, where
    //   Free Pascal's 32-bit result wraps.
    // - RoundTo rounds halves away from zero (with a nudge of 1E-9 for products just below
    //   a half), where Free Pascal's rounds them to even.
    if ((name == "Ceil" || name == "Floor") && std::fabs(std::strtod(fields[1].c_str(), nullptr)) >= 2147483648.0) {
      EXPECT_EQ(ours, "ERR") << vectors[k];
      ++left;
      continue;
    }
    if (name == "RoundTo" &&
        std::fabs(std::strtod(fields[1].c_str(), nullptr)) * std::pow(10.0, std::stod(fields[2])) >= 2147483647.0) {
      EXPECT_EQ(ours, "ERR") << vectors[k] << ": the script's RoundTo rounds through a 32-bit Floor";
      ++left;
      continue;
    }
    if (name == "RoundTo" && ours != theirs[k]) {
      double v = std::fabs(std::strtod(fields[1].c_str(), nullptr)) * std::pow(10.0, std::stod(fields[2]));
      double fraction = v - std::floor(v);
      EXPECT_NEAR(fraction, 0.5, 1e-6) << vectors[k] << ": only halves round differently";
      ++left;
      continue;
    }
    double a = 0, b = 0;
    if (ours != theirs[k] && number(ours, a) && number(theirs[k], b) &&
        std::fabs(a - b) <= 5e-14 * std::max(std::fabs(a), std::fabs(b)))
      continue;
    EXPECT_EQ(ours, theirs[k]) << vectors[k];
    ++compared;
  }
  EXPECT_GT(compared, vectors.size() * 9 / 10);
  EXPECT_LT(left, vectors.size() / 8);
}

TEST(ScriptLibraryVectors, CasesWhereTheScriptsRuleWins) {
  TvpsHostRegistry reg;
  TvpsFormatSettings settings = VpsScriptFormatSettings();
  TvpsBudget budget;
  VpsRegisterStandardLibrary(reg, settings, {}, budget);
  struct Case {
    std::vector<std::string> Call;
    const char* Ours;
  };
  const Case cases[] = {
      {{"StrToFloat", "1.5"}, "1,5"},
      {{"FormatFloatArg", "%g", "592.02"}, "592,02"},
      {{"FormatFloat", "#,##0.00", "2.76305e+17"}, "276.305.000.000.000.000,00"},
      {{"FormatFloat", "#.##", "-5.49225e-05"}, ""},
      {{"RoundTo", "2.5", "0"}, "3"},
      {{"RoundTo", "1.005", "2"}, "1,01"},
      {{"RoundTo", "-2.345", "2"}, "-2,35"},
      {{"Ceil", "3e9"}, "ERR"},
      {{"Floor", "-2147483648.5"}, "ERR"},
      {{"Floor", "-2147483647.5"}, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(OurResult(reg, c.Call), c.Ours) << c.Call[0];
}

// OLE dates (days since 30 December 1899) against python's datetime, over the whole range
// from year 1 to 9999 and both ways: EncodeDate, and YearOf/MonthOf/DayOf/DayOfWeek.
TEST(ScriptLibraryVectors, OleDatesAgreeWithPythonsDatetime) {
  const fs::path folder = fs::temp_directory_path() / ("vps-ole-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string script =
      "import datetime, random\n"
      "r = random.Random(20261217)\n"
      "base = datetime.date(1899, 12, 30)\n"
      "days = [datetime.date(1, 1, 1), datetime.date(9999, 12, 31), datetime.date(1899, 12, 30),\n"
      "        datetime.date(1900, 2, 28), datetime.date(1900, 3, 1), datetime.date(2000, 2, 29)]\n"
      "days += [datetime.date.fromordinal(r.randint(1, 3652059)) for _ in range(400)]\n"
      "for d in days:\n"
      "    print(d.year, d.month, d.day, (d - base).days, d.isoweekday() % 7 + 1)\n";
  std::ofstream(folder / "ole.py") << script;
  ASSERT_EQ(RunProgram({"/usr/bin/python3", (folder / "ole.py").string()}, folder / "ole.out"), 0)
      << ReadFile(folder / "ole.out");
  std::istringstream lines(ReadFile(folder / "ole.out"));
  fs::remove_all(folder);

  TvpsHostRegistry reg;
  TvpsFormatSettings settings = VpsScriptFormatSettings();
  TvpsBudget budget;
  VpsRegisterStandardLibrary(reg, settings, {}, budget);
  auto call = [&](const char* name, std::vector<TvpsValue> args) {
    return reg.FunctionRef(reg.FindFunction(VpsFromUtf8(name))).Func(args);
  };
  auto integer = [](int64_t n) {
    TvpsValue v;
    VpsInt(v, n);
    return v;
  };
  int64_t y, m, d, ole, weekday;
  size_t count = 0;
  while (lines >> y >> m >> d >> ole >> weekday) {
    ++count;
    TvpsValue date = call("EncodeDate", {integer(y), integer(m), integer(d)});
    EXPECT_EQ(date.F, static_cast<double>(ole)) << y << "-" << m << "-" << d;
    TvpsValue noon;
    VpsFloat(noon, static_cast<double>(ole) + (ole < 0 ? -0.5 : 0.5));
    EXPECT_EQ(call("YearOf", {noon}).I, y) << ole;
    EXPECT_EQ(call("MonthOf", {noon}).I, m) << ole;
    EXPECT_EQ(call("DayOf", {noon}).I, d) << ole;
    EXPECT_EQ(call("DayOfWeek", {noon}).I, weekday) << ole;
  }
  EXPECT_EQ(count, 406u);
}

namespace {

// Runs the program through the script engine's parser, binding and interpreter with the
// standard library; false when an error ended it (its message in error).
bool ScriptRunOutput(const std::string& text, std::string& output, std::string& error) {
  TvpsHostRegistry host, std;
  TvpsFormatSettings settings = VpsScriptFormatSettings();
  TvpsBudget budget;
  TvpsText out;
  VpsRegisterStandardLibrary(std, settings, [&out](const TvpsText& t, bool lineEnd) {
    out += t;
    if (lineEnd) out += u"\n";
  }, budget);
  bool ok = true;
  try {
    TvpsParser parser(VpsFromUtf8(text));
    auto program = parser.Parse();
    TvpsCompiler compiler(*program, host, std);
    compiler.Compile();
    TvpsInterpreter interp(*program, host, std, &budget);
    interp.RunMain();
  } catch (const EvpsError& e) {
    error = VpsToUtf8(e.Message());
    ok = false;
  }
  output = VpsToUtf8(out);
  return ok;
}

std::vector<std::string> CorpusLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(ScriptCorpus, TheInterpreterPrintsWhatFreePascalPrints) {
  if (RunProgram({"fpc", "-iV"}, "/dev/null") != 0) GTEST_SKIP() << "fpc is not installed (scripts/packages/report.txt)";
  // These call Free Pascal routines that the script's library does not have (set-typed
  // StringReplace flags, DupeString, DecodeDate, PosEx, AnsiStartsStr, StrToInt64): the
  // script refuses them by name, which is checked instead of the output.
  const std::vector<std::string> outsideTheLibrary = {"047_string_routines.pas", "076_string_repeat.pas",
                                                      "110_date_parts.pas", "123_string_pos_ex.pas",
                                                      "125_starts_ends.pas", "146_string_to_int_hex_neg.pas"};
  size_t compared = 0;
  for (const fs::path& file : CorpusFiles()) {
    const std::string text = ReadFile(file);
    std::string expected, log, actual, error;
    if (std::find(outsideTheLibrary.begin(), outsideTheLibrary.end(), file.filename().string()) !=
        outsideTheLibrary.end()) {
      EXPECT_FALSE(ScriptRunOutput(text, actual, error)) << file.filename();
      EXPECT_NE(error.find("Unbekannter Bezeichner"), std::string::npos) << file.filename() << ": " << error;
      continue;
    }
    ++compared;
    ASSERT_TRUE(FpcRunOutput(text, expected, log)) << file.filename() << ":\n" << log;
    EXPECT_TRUE(ScriptRunOutput(text, actual, error)) << file.filename() << ": " << error;
    std::vector<std::string> want = CorpusLines(expected), got = CorpusLines(actual);
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
      std::string w = i < want.size() ? want[i] : "<none>", g = i < got.size() ? got[i] : "<none>";
      if (w != g) {
        ADD_FAILURE() << file.filename() << " line " << i + 1 << ": Free Pascal \"" << w << "\", script \"" << g << "\"";
        break;
      }
    }
  }
  EXPECT_GE(compared, 140u);
}

TEST(ScriptCorpus, FuzzedProgramsAgreeWithFreePascalOrBothFail) {
  if (RunProgram({"fpc", "-iV"}, "/dev/null") != 0) GTEST_SKIP() << "fpc is not installed (scripts/packages/report.txt)";
  const fs::path folder = fs::temp_directory_path() / ("vps-fuzz-run-" + std::to_string(getpid()));
  fs::create_directories(folder);
  ASSERT_EQ(RunProgram({"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/grammar_fuzz.py", "--seed", "20261217", "--count",
                        "200", "--out", folder.string()},
                       folder / "fuzz.log"),
            0);
  size_t programs = 0, bothRan = 0, disagree = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".pas") continue;
    ++programs;
    const std::string text = ReadFile(entry.path());
    std::string expected, log, actual, error;
    bool fpcOk = FpcRunOutput(text, expected, log);
    bool scriptOk = ScriptRunOutput(text, actual, error);
    if (fpcOk && scriptOk) {
      ++bothRan;
      EXPECT_EQ(actual, expected) << entry.path().filename() << "\n" << text;
    }
    // A script may consist of declarations only; Free Pascal wants a main block.
    if (!fpcOk && scriptOk && log.find("\"BEGIN\" expected but \"end of file\" found") != std::string::npos) continue;
    if (fpcOk != scriptOk) {
      ++disagree;
      std::cout << entry.path().filename().string() << (fpcOk ? ": script failed: " + error : ": fpc failed: " + log.substr(0, 300)) << "\n";
    }
  }
  fs::remove_all(folder);
  EXPECT_EQ(programs, 200u);
  EXPECT_EQ(disagree, 0u);
  std::cout << "fuzzed programs run by both: " << bothRan << " of " << programs << ", outcome differs: " << disagree << "\n";
}
