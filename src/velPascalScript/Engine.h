#pragma once
// The script engine: the one object through which a host uses the script language. It
// holds the text of one script, compiles it on demand against the host's registrations
// and the standard library, runs its main block, calls its routines by name, reads and
// writes its globals, collects what the script writes and turns every failure into one
// error record. One engine runs on one thread; Stop may come from any thread.

#include "velPascalScript/Interpreter.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace velPascalScript {

struct TvpsRoutineInfo {
  TvpsText Name;
  bool IsFunction = false;
  int32_t ParamCount = 0;
  int32_t Line = 0;
  // The routine's place in the program, for TryCallAt.
  int32_t Index = -1;
};

class TvelPascalScript;
using TvpsOutputEvent = std::function<void(TvelPascalScript& sender, const TvpsText& text)>;
using TvpsLineEvent = std::function<void(TvelPascalScript& sender, int32_t line)>;

// Parses and binds source against the two registries; raises the first error.
std::unique_ptr<TvpsProgram> VpsBuildProgram(const TvpsText& source, const TvpsHostRegistry& host,
                                             const TvpsHostRegistry& std);

class TvelPascalScript {
 public:
  // What the script may write in all, in UTF-16 code units (1 MiB of text).
  static constexpr int64_t kMaxOutputUnits = 512 * 1024;

  TvelPascalScript();
  ~TvelPascalScript();
  TvelPascalScript(const TvelPascalScript&) = delete;
  TvelPascalScript& operator=(const TvelPascalScript&) = delete;

  const std::vector<TvpsText>& Script() const { return FScript; }
  void SetScript(const std::vector<TvpsText>& lines);
  // The text split at line ends.
  void SetScriptText(const TvpsText& text);
  int64_t MaxSteps() const { return FMaxSteps; }
  void SetMaxSteps(int64_t value) { FMaxSteps = value; }
  int32_t MaxDepth() const { return FMaxDepth; }
  void SetMaxDepth(int32_t value) { FMaxDepth = value; }
  TvpsOutputEvent OnOutput;
  // Set before Run or Call: a run hears these when they were set as it started.
  TvpsLineEvent OnStep;
  TvpsLineEvent OnBreak;

  bool Compiled() const { return FCompiled; }
  const TvpsErrorInfo& LastError() const { return FLastError; }
  const std::vector<TvpsText>& Output() const { return FOutput; }
  std::vector<int32_t>& Breakpoints() { return FBreakpoints; }
  int64_t Steps() const { return FInterpreter ? FInterpreter->Steps() : 0; }
  int32_t CurrentLine() const { return FInterpreter ? FInterpreter->CurrentLine() : 0; }
  bool Running() const { return FRunning > 0; }
  const TvpsFormatSettings& FormatSettings() const { return FFormat; }
  void SetFormatSettings(const TvpsFormatSettings& value) { FFormat = value; }
  // A wall-clock limit from now on for every later run and call, until it is set again;
  // 0 removes it.
  void StartTimeLimit(int64_t milliseconds);

  bool Compile();
  bool Check(const TvpsText& source, TvpsErrorInfo& error);
  bool Run();
  TvpsValue Call(const TvpsText& name, const TvpsArgs& args = {});
  bool TryCall(const TvpsText& name, const TvpsArgs& args, TvpsValue& result);
  // TryCall of the routine that Routines() lists with this Index, without looking up its
  // name: for a host that calls the same routines many times over one compiled program.
  bool TryCallAt(int32_t index, const TvpsArgs& args, TvpsValue& result);
  bool RoutineExists(const TvpsText& name);
  std::vector<TvpsRoutineInfo> Routines();
  void Reset();
  void Stop();
  TvpsValue GetVariable(const TvpsText& name);
  bool TryGetVariable(const TvpsText& name, TvpsValue& value) const;
  void SetVariable(const TvpsText& name, const TvpsValue& value);
  std::vector<TvpsText> CurrentVariables() const;

  void RegisterFunction(const TvpsText& name, int32_t minArgs, int32_t maxArgs, TvpsNativeFunction func);
  void RegisterProcedure(const TvpsText& name, int32_t minArgs, int32_t maxArgs, TvpsNativeFunction func);
  void RegisterVariable(const TvpsText& name, TvpsGetter getter, TvpsSetter setter = {});
  void RegisterObject(const TvpsText& name, TvpsObject* obj);
  void SetObject(const TvpsText& name, TvpsObject* obj);
  void RegisterConstant(const TvpsText& name, const TvpsValue& value);
  void RegisterClass(const TvpsClassInfo* cls);
  void ClearRegistrations();

 private:
  void Invalidate();
  void RefuseWhileRunning() const;
  bool EnsureCompiled();
  void CaptureError(const std::exception& error);
  void DoOutput(const TvpsText& text, bool lineEnd);
  void PrepareInterpreter();
  TvpsText SourceText() const;

  std::vector<TvpsText> FScript;
  TvpsHostRegistry FHost;
  TvpsHostRegistry FStd;
  TvpsBudget FBudget;
  std::unique_ptr<TvpsProgram> FProgram;
  std::unique_ptr<TvpsInterpreter> FInterpreter;
  bool FCompiled = false;
  TvpsErrorInfo FLastError;
  int64_t FMaxSteps = 10000000;
  int32_t FMaxDepth = 200;
  TvpsFormatSettings FFormat;
  std::vector<TvpsText> FOutput;
  TvpsText FPendingLine;
  int64_t FOutputUnits = 0;
  std::vector<int32_t> FBreakpoints;
  int32_t FRunning = 0;
  int64_t FTimeLimitMs = 0;
  std::chrono::steady_clock::time_point FDeadline;
};

}  // namespace velPascalScript
