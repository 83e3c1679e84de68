/*
 * Turns script text into a bound program and an interpreter, and drives runs and calls through
 * that pair. Run, Call and the routine lookups build it on first use through EnsureCompiled, while
 * Invalidate throws it away when the script or the set of registered names changes. FRunning
 * counts the runs now on the stack; it keeps Invalidate from destroying an interpreter in use and
 * tells PrepareInterpreter whether a start is the outermost one. Script errors end in FLastError
 * through CaptureError, except where a method hands them on to its caller.
 */
#include "velPascalScript/Engine.h"

#include "velPascalScript/Compiler.h"
#include "velPascalScript/Parser.h"

namespace velPascalScript {

namespace {

const char16_t kStillRunning[] = u"Das Skript läuft noch.";

// The destructor also counts down when a script error unwinds the stack. A host function that uses
// Call during Run takes the count from 1 to 2 and back to 1, so the engine still counts as
// running.
struct EngineRunCount {
  explicit EngineRunCount(int32_t& count) : Count(count) { ++Count; }
  ~EngineRunCount() { --Count; }
  int32_t& Count;
};

TvpsText NoSuchGlobal(const TvpsText& name) { return u"Globale Variable " + name + u" gibt es nicht."; }

}  // namespace

std::unique_ptr<TvpsProgram> VpsBuildProgram(const TvpsText& source, const TvpsHostRegistry& host,
                                             const TvpsHostRegistry& std) {
  std::unique_ptr<TvpsProgram> program;
  {
    TvpsParser parser(source);
    program = parser.Parse();
  }
  // Compile writes its bindings into the parsed tree itself, so the program returned below is the
  // same object. If it raises, the unique_ptr frees the half-bound tree.
  TvpsCompiler compiler(*program, host, std);
  compiler.Compile();
  return program;
}

TvelPascalScript::TvelPascalScript() : FFormat(VpsScriptFormatSettings()) {
  // The callback captures this, so the engine must keep its address; the deleted copy operations
  // see to that. FStd is filled only here and survives ClearRegistrations.
  VpsRegisterStandardLibrary(FStd, FFormat, [this](const TvpsText& text, bool lineEnd) { DoOutput(text, lineEnd); },
                             FBudget);
}

TvelPascalScript::~TvelPascalScript() {
  // The interpreter was built on *FProgram, so it has to go before the program.
  FInterpreter.reset();
  FProgram.reset();
}

void TvelPascalScript::RefuseWhileRunning() const {
  if (FRunning > 0) throw EvpsError(kStillRunning);
}

// The running check comes first, so a refused change leaves the program intact. Dropping the
// interpreter also loses the values of the script's globals; output and last error stay.
void TvelPascalScript::Invalidate() {
  RefuseWhileRunning();
  FInterpreter.reset();
  FProgram.reset();
  FCompiled = false;
}

void TvelPascalScript::SetScript(const std::vector<TvpsText>& lines) {
  // A change while running is ignored: the running program stays compiled.
  if (FRunning > 0) return;
  FScript = lines;
  Invalidate();
}

// Accepts LF and CRLF: "a\r\nb\n" becomes the lines "a" and "b". An empty text becomes one empty
// line.
void TvelPascalScript::SetScriptText(const TvpsText& text) {
  std::vector<TvpsText> lines;
  size_t start = 0;
  // With <= the piece after a final line feed is visited too, as an empty line; the check after
  // the loop takes that one off again, so "a\n\n" yields "a" and "".
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == TvpsText::npos) end = text.size();
    TvpsText line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  if (!lines.empty() && lines.back().empty() && !text.empty() && text.back() == u'\n') lines.pop_back();
  SetScript(lines);
}

// Joins with line feeds only between lines, so the entry at index i is line i + 1 of the source as
// long as no entry contains a line break itself.
TvpsText TvelPascalScript::SourceText() const {
  TvpsText text;
  for (size_t i = 0; i < FScript.size(); ++i) {
    if (i > 0) text += u"\n";
    text += FScript[i];
  }
  return text;
}

void TvelPascalScript::StartTimeLimit(int64_t milliseconds) {
  // Negative limits count as 0. The deadline is then already past, so the 0 passed along with it
  // is what tells the interpreter that there is no limit.
  FTimeLimitMs = milliseconds > 0 ? milliseconds : 0;
  FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeLimitMs);
  if (FInterpreter) FInterpreter->SetDeadline(FDeadline, FTimeLimitMs);
}

bool TvelPascalScript::Compile() {
  // This stands outside the try: during a run Compile raises instead of returning false.
  Invalidate();
  FLastError = TvpsErrorInfo();
  try {
    FProgram = VpsBuildProgram(SourceText(), FHost, FStd);
    FInterpreter = std::make_unique<TvpsInterpreter>(*FProgram, FHost, FStd, &FBudget);
    FInterpreter->SetMaxSteps(FMaxSteps);
    FInterpreter->SetMaxDepth(FMaxDepth);
    FCompiled = true;
    return true;
  } catch (const EvpsError& e) {
    // The program may already be stored when creating the interpreter fails, so both are dropped
    // together.
    Invalidate();
    CaptureError(e);
    return false;
  }
}

// A failed build is not remembered, so each call on a broken script parses it again. During a run
// FCompiled is true and Compile is not reached.
bool TvelPascalScript::EnsureCompiled() { return FCompiled || Compile(); }

// Builds a throwaway program, so the compiled script stays as it is and the check also works
// during a run.
bool TvelPascalScript::Check(const TvpsText& source, TvpsErrorInfo& error) {
  error = TvpsErrorInfo();
  try {
    VpsBuildProgram(source, FHost, FStd);
    return true;
  } catch (const EvpsError& e) {
    // CaptureError writes to FLastError, which is borrowed here and then put back, so LastError
    // still describes the engine's own script.
    TvpsErrorInfo remembered = FLastError;
    CaptureError(e);
    error = FLastError;
    FLastError = remembered;
    return false;
  }
}

// Limits and breakpoints are handed over at each start, so changes made after compiling reach the
// next run without a rebuild.
void TvelPascalScript::PrepareInterpreter() {
  FInterpreter->SetMaxSteps(FMaxSteps);
  FInterpreter->SetMaxDepth(FMaxDepth);
  FInterpreter->SetBreakpoints(FBreakpoints);
  FInterpreter->SetDeadline(FDeadline, FTimeLimitMs);
  // The events are forwarded only when they are set as the outermost run starts: a step
  // without a listener then calls nothing. A nested call leaves them as they are (one of
  // them may be running).
  if (FRunning > 0) return;
  if (OnStep)
    FInterpreter->OnStep = [this](TvpsInterpreter&, int32_t line) {
      // Tested again because the listener may be removed during the run, and calling an empty
      // std::function throws.
      if (OnStep) OnStep(*this, line);
    };
  else
    FInterpreter->OnStep = nullptr;
  if (OnBreak)
    FInterpreter->OnBreak = [this](TvpsInterpreter&, int32_t line) {
      if (OnBreak) OnBreak(*this, line);
    };
  else
    FInterpreter->OnBreak = nullptr;
}

bool TvelPascalScript::Run() {
  // Run initialises the interpreter whose frames a running script still uses.
  RefuseWhileRunning();
  if (!EnsureCompiled()) return false;
  PrepareInterpreter();
  // Counted only after PrepareInterpreter, which would otherwise take this for a nested call and
  // leave the events unset.
  EngineRunCount running(FRunning);
  try {
    FInterpreter->Initialize();
    FInterpreter->RunMain();
    return true;
  } catch (const EvpsError& e) {
    CaptureError(e);
    return false;
  }
}

TvpsValue TvelPascalScript::Call(const TvpsText& name, const TvpsArgs& args) {
  if (!EnsureCompiled()) throw EvpsCompileError(FLastError.Message, FLastError.Line, FLastError.Col);
  // The caller's list is const, so the interpreter gets its own to work on.
  TvpsArgs values(args);
  PrepareInterpreter();
  EngineRunCount running(FRunning);
  return FInterpreter->Call(name, values);
}

bool TvelPascalScript::TryCall(const TvpsText& name, const TvpsArgs& args, TvpsValue& result) {
  try {
    result = Call(name, args);
    return true;
  } catch (const EvpsError& e) {
    CaptureError(e);
    // Clears whatever the caller's variable held, so a failed call cannot pass for an old result.
    result = TvpsValue();
    return false;
  }
}

// The index fits only the program that Routines listed; after a script change the list has to be
// fetched again.
bool TvelPascalScript::TryCallAt(int32_t index, const TvpsArgs& args, TvpsValue& result) {
  try {
    if (!EnsureCompiled()) throw EvpsCompileError(FLastError.Message, FLastError.Line, FLastError.Col);
    TvpsArgs values(args);
    PrepareInterpreter();
    EngineRunCount running(FRunning);
    result = FInterpreter->CallAt(index, values);
    return true;
  } catch (const EvpsError& e) {
    CaptureError(e);
    result = TvpsValue();
    return false;
  }
}

bool TvelPascalScript::RoutineExists(const TvpsText& name) {
  return EnsureCompiled() && FProgram->FindRoutine(name) >= 0;
}

std::vector<TvpsRoutineInfo> TvelPascalScript::Routines() {
  std::vector<TvpsRoutineInfo> list;
  if (!EnsureCompiled()) return list;
  for (const auto& r : FProgram->Routines)
    list.push_back({r->Name, r->IsFunction, static_cast<int32_t>(r->Params.size()), r->Line,
                    static_cast<int32_t>(list.size())});
  return list;
}

void TvelPascalScript::Reset() {
  RefuseWhileRunning();
  if (FInterpreter) FInterpreter->Initialize();
  FOutput.clear();
  FPendingLine.clear();
  // The count goes back with the text, since Run does not reset it: output adds up over several
  // runs towards kMaxOutputUnits.
  FOutputUnits = 0;
}

void TvelPascalScript::Stop() {
  if (FInterpreter) FInterpreter->Stop();
}

TvpsValue TvelPascalScript::GetVariable(const TvpsText& name) {
  TvpsValue value;
  if (EnsureCompiled() && FInterpreter->GetGlobal(name, value)) return value;
  throw EvpsError(NoSuchGlobal(name));
}

bool TvelPascalScript::TryGetVariable(const TvpsText& name, TvpsValue& value) const {
  value = TvpsValue();
  if (!FCompiled || !FInterpreter) return false;
  TvpsValue found;
  if (!FInterpreter->GetGlobal(name, found)) return false;
  value = std::move(found);
  return true;
}

void TvelPascalScript::SetVariable(const TvpsText& name, const TvpsValue& value) {
  // Setting may initialise the interpreter, whose frames a running script still uses.
  RefuseWhileRunning();
  if (!EnsureCompiled()) throw EvpsError(FLastError.FullMessage);
  TvpsValue probe;
  // The probe fails before the globals have been initialised, for example right after Compile. If
  // it finds the name, the other globals keep their values.
  if (!FInterpreter->GetGlobal(name, probe)) FInterpreter->Initialize();
  if (!FInterpreter->SetGlobal(name, value)) throw EvpsError(NoSuchGlobal(name));
}

std::vector<TvpsText> TvelPascalScript::CurrentVariables() const {
  return FInterpreter ? FInterpreter->CurrentVariables() : std::vector<TvpsText>();
}

// In the Register methods Invalidate comes first, so a refusal during a run leaves the registry
// unchanged and no program outlives the names it was bound to.
void TvelPascalScript::RegisterFunction(const TvpsText& name, int32_t minArgs, int32_t maxArgs, TvpsNativeFunction func) {
  Invalidate();
  FHost.AddFunction(name, minArgs, maxArgs, std::move(func), false);
}

void TvelPascalScript::RegisterProcedure(const TvpsText& name, int32_t minArgs, int32_t maxArgs,
                                         TvpsNativeFunction func) {
  Invalidate();
  FHost.AddFunction(name, minArgs, maxArgs, std::move(func), true);
}

void TvelPascalScript::RegisterVariable(const TvpsText& name, TvpsGetter getter, TvpsSetter setter) {
  Invalidate();
  FHost.AddVariable(name, std::move(getter), std::move(setter));
}

void TvelPascalScript::RegisterObject(const TvpsText& name, TvpsObject* obj) {
  Invalidate();
  FHost.AddObject(name, obj);
}

void TvelPascalScript::SetObject(const TvpsText& name, TvpsObject* obj) {
  // For a known name only the pointer in its entry changes, so the compiled program stays valid
  // and the swap is possible during a run.
  if (FHost.FindObject(name) < 0) Invalidate();
  FHost.SetObject(name, obj);
}

void TvelPascalScript::RegisterConstant(const TvpsText& name, const TvpsValue& value) {
  Invalidate();
  FHost.AddConstant(name, value);
}

void TvelPascalScript::RegisterClass(const TvpsClassInfo* cls) {
  Invalidate();
  FHost.AddClass(cls);
}

void TvelPascalScript::ClearRegistrations() {
  Invalidate();
  FHost.Clear();
}

void TvelPascalScript::CaptureError(const std::exception& error) {
  FLastError = VpsErrorInfo(error);
}

void TvelPascalScript::DoOutput(const TvpsText& text, bool lineEnd) {
  // What a script writes is bounded like the rest of its memory.
  FOutputUnits += static_cast<int64_t>(text.size()) + (lineEnd ? 1 : 0);
  if (FOutputUnits > kMaxOutputUnits) throw EvpsAbort(u"Das Skript braucht zu viel Speicher.");
  FPendingLine += text;
  if (!lineEnd) return;
  // Stored before the event, so a listener already finds the line in Output. Text without a line
  // end waits in FPendingLine: "ab" and then "c" with a line end give the one line "abc" and 4
  // units.
  FOutput.push_back(FPendingLine);
  if (OnOutput) OnOutput(*this, FPendingLine);
  FPendingLine.clear();
}

}  // namespace velPascalScript
