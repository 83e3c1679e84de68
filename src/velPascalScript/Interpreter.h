#pragma once
// The interpreter of the report script language: it runs a bound program by walking its
// syntax tree. It owns the run-time state of one compiled program: the globals, the call
// stack, the exceptions being handled, the objects scripts created, the step counter, the
// stop flag and the breakpoints.
//
// Limits that hold against any script: the step limit, the call depth, the native stack
// (deep expressions inside deep calls end in the depth abort before the stack runs out),
// the engine's memory budget and an optional wall-clock limit. None of these aborts can be
// caught by the script's try ... except.

#include "velPascalScript/Ast.h"
#include "velPascalScript/Host.h"
#include "velPascalScript/Runtime.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace velPascalScript {

class TvpsInterpreter;
using TvpsStepEvent = std::function<void(TvpsInterpreter& sender, int32_t line)>;

enum TvpsFlow : uint8_t { flNormal, flBreak, flContinue, flExit };

// The exception being handled, as an "on E: Exception do" handler sees it.
class TvpsExceptionInfo final : public TvpsObject {
 public:
  TvpsText ClassName() const override { return u"TvpsExceptionInfo"; }
  const TvpsClassInfo* ClassInfo() const override;

  TvpsText FMessage;
  TvpsText FExceptionClass;
  int32_t FLine = 0;
};

// The storage an alias points into: kept alive, counted apart from the values that hold it.
class TvpsAliasHold {
 public:
  TvpsAliasHold() = default;
  TvpsAliasHold(const TvpsAliasHold& other) : FRef(other.FRef) {
    if (FRef) ++FRef->AliasHolds;
  }
  TvpsAliasHold(TvpsAliasHold&& other) noexcept : FRef(std::move(other.FRef)) {}
  TvpsAliasHold& operator=(const std::shared_ptr<IvpsInterface>& ref) {
    std::shared_ptr<IvpsInterface> taken = ref;  // ref may be this hold's own
    if (taken) ++taken->AliasHolds;
    Drop();
    FRef = std::move(taken);
    return *this;
  }
  TvpsAliasHold& operator=(const TvpsAliasHold& other) { return *this = other.FRef; }
  TvpsAliasHold& operator=(TvpsAliasHold&& other) noexcept {
    if (this != &other) {
      Drop();
      FRef = std::move(other.FRef);
    }
    return *this;
  }
  ~TvpsAliasHold() { Drop(); }
  IvpsInterface* get() const { return FRef.get(); }
  explicit operator bool() const { return static_cast<bool>(FRef); }

 private:
  void Drop() {
    if (FRef) --FRef->AliasHolds;
    FRef.reset();
  }
  std::shared_ptr<IvpsInterface> FRef;
};

// Where a by-reference slot or a place lives. Storage inside an array or a record is kept
// as (storage, index) and looked up again on every use, so that an array resized meanwhile
// gives an index error instead of a write into released memory.
struct TvpsAlias {
  TvpsValue* Ptr = nullptr;                  // a frame slot or a global
  TvpsAliasHold Holder;                      // array or record storage
  int32_t Index = 0;
  bool InRecord = false;

  bool IsSet() const { return Ptr || Holder; }
  // The storage now; raises the array's index error when the element is gone.
  TvpsValue* Resolve() const;
};

struct TvpsFrame {
  TvpsRoutine* Routine = nullptr;
  std::vector<TvpsValue> Slots;
  std::vector<TvpsAlias> Refs;
  int32_t Line = 0;
  // Slots.size(), kept beside it: a count of cells from the vector costs a division.
  int32_t SlotCount = 0;
  // Whether any of Refs is set (a var or out parameter): without one every slot is read
  // where it is.
  bool HasRefs = false;
};

class TvpsInterpreter {
 public:
  // Nothing is owned. Without a budget the interpreter keeps one of its own.
  TvpsInterpreter(TvpsProgram& program, const TvpsHostRegistry& host, const TvpsHostRegistry& std,
                  TvpsBudget* budget = nullptr);
  ~TvpsInterpreter();
  TvpsInterpreter(const TvpsInterpreter&) = delete;
  TvpsInterpreter& operator=(const TvpsInterpreter&) = delete;

  void Initialize();
  void RunMain();
  TvpsValue Call(const TvpsText& name, const TvpsArgs& args);
  // Call of the routine at this place in the program's list.
  TvpsValue CallAt(int32_t index, const TvpsArgs& args);
  bool HasRoutine(const TvpsText& name) const;
  bool GetGlobal(const TvpsText& name, TvpsValue& value) const;
  bool SetGlobal(const TvpsText& name, const TvpsValue& value);
  std::vector<TvpsText> CurrentVariables() const;
  // May be called from any thread: the running script stops at its next step.
  void Stop() {
    FStopRequested.store(true);
    FCheckAt.store(0);
  }
  void FreeCreatedObjects() { FCreated.Clear(); }

  int64_t MaxSteps() const { return FMaxSteps; }
  void SetMaxSteps(int64_t value) {
    FMaxSteps = value;
    PlanStepChecks();
  }
  int32_t MaxDepth() const { return FMaxDepth; }
  void SetMaxDepth(int32_t value) { FMaxDepth = value; }
  int64_t Steps() const { return FSteps; }
  int32_t CurrentLine() const { return FCurrentLine; }
  const std::vector<int32_t>& Breakpoints() const { return FBreakpoints; }
  void SetBreakpoints(std::vector<int32_t> lines) {
    FBreakpoints = std::move(lines);
    PlanStepChecks();
  }
  // Looked at when a run or call starts and after each step that calls one of them: set
  // while a script runs, an event is seen from the next run on, or earlier from the
  // other event's step.
  TvpsStepEvent OnStep;
  TvpsStepEvent OnBreak;

  // A wall-clock limit from now on, checked at the steps: a script still running after
  // that many milliseconds ends with an abort. 0 removes the limit.
  void SetTimeLimit(int64_t milliseconds);
  // The same with a deadline fixed earlier (a limit for several runs and calls).
  void SetDeadline(std::chrono::steady_clock::time_point deadline, int64_t milliseconds) {
    FDeadline = deadline;
    FTimeLimitMs = milliseconds > 0 ? milliseconds : 0;
    PlanStepChecks();
  }
  // The objects the script created and has not freed.
  size_t CreatedCount() const { return FCreated.Count(); }

 private:
  struct Place;
  class NativeGuard;

  void Step(const TvpsNode& at);
  // The checks of a step that a limit or an event needs; its errors carry the step's position.
  void StepChecks(const TvpsNode& at);
  void StepChecksAt(const TvpsNode& at);
  // The step at which StepChecks has to run next, from the limits and events now set.
  void PlanStepChecks();
  void Exec(TvpsStmt* stmt);
  void ExecInner(TvpsStmt& stmt);
  void ExecBlock(TvpsCompound* block);
  bool LoopFlow();  // after a loop body: true when the loop ends
  void ExecFor(TvpsFor& s);
  void ExecForIn(TvpsForIn& s);
  void ExecCase(TvpsCase& s);
  void ExecTry(TvpsTry& s);
  void ExecRaise(TvpsRaise& s);

  TvpsValue Eval(TvpsExpr& expr);
  TvpsValue EvalInner(TvpsExpr& expr);
  TvpsValue EvalOperand(TvpsExpr& expr);
  TvpsValue EvalAssigned(TvpsExpr& expr);
  TvpsValue EvalIdent(TvpsIdentExpr& e);
  TvpsValue EvalMember(TvpsMemberExpr& e);
  TvpsValue EvalIndex(TvpsIndexExpr& e);
  TvpsValue EvalCall(TvpsCallExpr& e);
  TvpsValue EvalUnary(TvpsUnaryExpr& e);
  TvpsValue EvalBinary(TvpsBinaryExpr& e);
  TvpsValue EvalBinaryGeneral(TvpsBinaryExpr& e);
  TvpsValue ApplyBinary(TvpsBinaryExpr& e, const TvpsValue& left, const TvpsValue& right, TvpsValue* ownLeft);
  TvpsValue EvalLogical(TvpsBinaryExpr& e);
  // A literal's value or a variable's storage, when the operand is one (nullptr else).
  const TvpsValue* Operand(TvpsExpr& expr);
  bool FastScalar(TvpsExpr& expr, TvpsKind& kind, int64_t& bits);
  bool Truth(TvpsExpr& cond);
  int64_t IntOf(TvpsExpr& expr);
  TvpsValue EvalArrayLiteral(TvpsSetExpr& e);
  bool InSet(const TvpsValue& value, std::vector<TvpsSetElement>& elements);
  TvpsValue CallRoutine(TvpsRoutine& routine, std::vector<TvpsExprPtr>* argExprs, const TvpsArgs* argValues);
  // CallRoutine for a routine of integers only (TvpsRoutine::DirectArgs) given all its arguments.
  TvpsValue CallDirect(TvpsRoutine& routine, std::vector<TvpsExprPtr>& argExprs);
  // A routine with TvpsRoutine::IntBody, run in a frame of its own with these arguments: its
  // result (0 for a procedure).
  int64_t RunIntBody(TvpsRoutine& routine, const int64_t* args);
  // The parts of an integer body over the slots of its frame.
  void ExecInt(TvpsStmt* stmt, TvpsValue* slots);
  int64_t IntBodyOperand(TvpsExpr& expr, TvpsValue* slots);
  int64_t IntBodyValue(TvpsExpr& expr, TvpsValue* slots);
  int64_t CallInt(TvpsCallExpr& call, TvpsValue* slots);
  [[noreturn]] void DepthAbort(const TvpsNode& at);
  TvpsValue CallWithArgs(TvpsRoutine& routine, std::vector<TvpsExprPtr>& argExprs);
  TvpsValue CallBuiltin(int32_t number, TvpsCallExpr& e);
  TvpsValue CastTo(TvpsType* type, const TvpsValue& value);

  Place Resolve(TvpsExpr& expr);
  TvpsValue ReadPlace(const Place& place);
  void WritePlace(const Place& place, const TvpsValue& value);

  TvpsValue& SlotRef(TvpsFrame& frame, int32_t slot);
  void DefaultValue(TvpsValue& target, TvpsType* type);
  // SetLength on array storage: a variable that shares it with another value is given
  // storage of its own (callerHolds: how many references of its own the caller holds
  // besides the variable's).
  void SetArrayLength(TvpsValue* variable, const std::shared_ptr<IvpsInterface>& storage, int64_t count,
                      int32_t callerHolds = 1);
  bool ExecSetLength(TvpsCallExpr& call);
  TvpsText CallStackText() const;
  TvpsFrame* TakeFrame();
  void FitFrame(TvpsFrame& frame, TvpsRoutine& routine);
  // A frame whose call has ended back to the pool, emptied (or deleted when the pool is full).
  void ReleaseFrame(TvpsFrame* frame) noexcept;
  // The running frames above count let go, as when their calls end.
  void DropFramesAbove(size_t count) noexcept;
  void DeleteFrames() noexcept;
  [[noreturn]] void Reposition(const TvpsNode& at);
  void EnterRun();
  void LeaveRun();

  TvpsProgram& FProgram;
  const TvpsHostRegistry& FHost;
  const TvpsHostRegistry& FStd;
  TvpsBudget FOwnBudget;
  TvpsBudget* FBudget;
  std::vector<TvpsValue> FGlobals;
  // The frames of the running calls, bottom first, and the emptied frames kept for the
  // next calls: both own their frames (deleted by DeleteFrames), so that a call moves one
  // pointer and allocates nothing.
  std::vector<TvpsFrame*> FFrames;
  std::vector<TvpsFrame*> FFramePool;
  TvpsFrame* FFrame = nullptr;
  TvpsFlow FFlow = flNormal;
  int64_t FSteps = 0;
  int64_t FMaxSteps = 10000000;
  // The first step count at which a limit, an event or a stop needs StepChecks (see
  // PlanStepChecks); Stop sets it from any thread.
  std::atomic<int64_t> FCheckAt{0};
  int32_t FMaxDepth = 200;
  std::atomic<bool> FStopRequested{false};
  std::vector<int32_t> FBreakpoints;
  int32_t FCurrentLine = 0;
  std::vector<std::unique_ptr<TvpsExceptionInfo>> FExceptions;
  std::vector<std::unique_ptr<TvpsExceptionInfo>> FRetired;
  TvpsCreatedObjects FCreated;
  bool FInitialized = false;
  int64_t FTimeLimitMs = 0;
  std::chrono::steady_clock::time_point FDeadline;
  int32_t FRunDepth = 0;
  const char* FStackFloor = nullptr;
};

}  // namespace velPascalScript
