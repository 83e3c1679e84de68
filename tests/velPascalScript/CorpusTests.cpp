// The differential corpus: hand-written programs in the common subset of the script
// language and Free Pascal ("program t; uses SysUtils, StrUtils, Math, DateUtils; …").
// Each must parse here and compile with fpc -Mdelphiunicode -Cr- -Co-; the fpc builds and
// their output are cached by content in the build tree, so that the interpreter's run of
// the same program can be compared with them line by line. The Free Pascal side loads
// fpc/VpsCompat.pas, which gives it the script's format settings. Programs with text
// beyond ASCII say {$codepage utf8}, a comment to the script. Programs written by a small
// grammar fuzzer (fixed seed) must parse or fail with a positioned error.

#include "velPascalScript/Parser.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

}  // namespace

TEST(ScriptCorpus, EveryProgramParses) {
  auto files = CorpusFiles();
  ASSERT_GE(files.size(), 20u);
  for (const fs::path& file : files) EXPECT_EQ(ParseOutcome(ReadFile(file)), "") << file.filename();
}

TEST(ScriptCorpus, EveryProgramCompilesWithFreePascal) {
  if (RunProgram({"fpc", "-iV"}, "/dev/null") != 0) GTEST_SKIP() << "fpc is not installed (scripts/packages/report.txt)";
  const fs::path cache = fs::path(VELMORA_BIN_DIR) / ".." / "fpc-corpus";
  fs::create_directories(cache);
  const fs::path preludeFolder = fs::path(VELMORA_TEST_DATA_DIR "/fpc");
  const std::string prelude = ReadFile(preludeFolder / "VpsCompat.pas");
  ASSERT_FALSE(prelude.empty());
  for (const fs::path& file : CorpusFiles()) {
    std::string text = ReadFile(file);
    // The options and the prelude are part of the key: a change of either builds every
    // program again.
    const std::vector<std::string> options = {"-Mdelphiunicode", "-Cr-", "-Co-", "-Facwstring,VpsCompat"};
    std::string joined;
    for (const std::string& option : options) joined += option + " ";
    const std::string key = ContentKey(joined + "\n" + prelude + "\n" + text);
    const fs::path binary = cache / (key + ".bin");
    const fs::path output = cache / (key + ".out");
    if (!fs::exists(output)) {
      // Built in a folder of its own, so that parallel runs never share unit files.
      const fs::path work = cache / (key + ".work");
      fs::create_directories(work);
      fs::copy_file(file, work / "t.pas", fs::copy_options::overwrite_existing);
      // cwstring: the programs' UTF-16 strings reach stdout as UTF-8. VpsCompat: the
      // script's format settings (decimal comma, German month and day names, "€").
      std::vector<std::string> command = {"fpc"};
      command.insert(command.end(), options.begin(), options.end());
      command.insert(command.end(), {"-Fu" + preludeFolder.string(), "-FE" + work.string(), "-FU" + work.string(), "-o" + (work / "t.bin").string(),
                                     (work / "t.pas").string()});
      int rc = RunProgram(command, work / "fpc.log");
      ASSERT_EQ(rc, 0) << file.filename() << ":\n" << ReadFile(work / "fpc.log");
      fs::rename(work / "t.bin", binary);
      const fs::path pending = cache / (key + ".out.tmp");
      ASSERT_EQ(RunProgram({binary.string()}, pending), 0) << file.filename() << ":\n" << ReadFile(pending);
      fs::rename(pending, output);
      fs::remove_all(work);
    }
    EXPECT_FALSE(ReadFile(output).empty()) << file.filename() << " prints nothing";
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
