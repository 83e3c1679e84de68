/*
 * Executes a compiled script by walking its syntax tree. RunMain and CallAt bracket their work
 * with EnterRun and LeaveRun and run Initialize first when the globals are not yet set up. Exec
 * counts a step for a statement and hands it to ExecInner; break, continue and exit travel upwards
 * as the state FFlow, which blocks and loops test after each statement, while errors travel as C++
 * exceptions that Reposition gives a script position. Assignments take a direct path for plain
 * variables and simple array elements; other targets go through Resolve, which yields a place, and
 * then WritePlace. Frames, globals, caught exceptions and the budget are shared by all of these
 * methods.
 */
#include "velPascalScript/Interpreter.h"

#include "velPascalScript/Compiler.h"
#include "velPascalScript/InterpreterParts.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace velPascalScript {

namespace {

// How many value cells a default value of this type holds (saturating): static arrays
// nested in each other multiply.
int64_t InterpCellCount(const TvpsType* type) {
  // The cap of 2 to the power 50 bounds both factors of the product below, so it stays under 2 to
  // the power 100 and cannot overflow 128 bits. An array[1..1000] of array[0..9] of a simple type
  // gives 1000 * 10 = 10000.
  constexpr __int128 kCap = static_cast<__int128>(1) << 50;
  if (!type) return 1;
  if (type->Kind == vtArray && type->IsStatic) {
    __int128 n = static_cast<__int128>(type->StaticHigh) - type->StaticLow + 1;
    // Bounds that run backwards count as an empty array: low 1 and high -5 give -5, which becomes
    // 0.
    if (n < 0) n = 0;
    if (n > kCap) return static_cast<int64_t>(kCap);
    __int128 total = n * InterpCellCount(type->ElemType);
    return static_cast<int64_t>(std::min(total, kCap));
  }
  if (type->Kind == vtRecord) {
    // The record itself counts as one cell on top of its fields: one simple field and one static
    // array of ten simple elements give 1 + 1 + 10 = 12.
    __int128 total = 1;
    for (const TvpsField& f : type->Fields) total = std::min(total + InterpCellCount(f.FieldType), kCap);
    return static_cast<int64_t>(total);
  }
  return 1;
}

// For the types refused here InterpCellCount returns 1, so callers can skip the walk through the
// type.
bool NeedsCellCheck(const TvpsType* type) {
  return type && ((type->Kind == vtArray && type->IsStatic) || type->Kind == vtRecord);
}

// Expressions whose evaluation cannot change a script variable.
bool InterpPureExprGeneral(const TvpsExpr& e);

// A variable, a constant or a literal, or one operator over two of them (an index, a
// length): answered here without a call; anything else by the general walk.
[[gnu::always_inline]] inline bool InterpPureLeaf(const TvpsExpr& e, bool& pure) {
  if (e.NodeClass == ncLiteral) return pure = true;
  if (e.NodeClass != ncIdentExpr) return false;
  const TvpsBindingKind k = static_cast<const TvpsIdentExpr&>(e).Binding.Kind;
  // Other bindings, such as a host variable, are still answered here, with pure left false:
  // reading them may run code outside the script.
  pure = k == bkLocal || k == bkGlobal || k == bkConst;
  return true;
}

[[gnu::always_inline]] inline bool InterpPureExpr(const TvpsExpr& e) {
  bool pure = false;
  if (InterpPureLeaf(e, pure)) return pure;
  if (e.NodeClass == ncBinaryExpr) {
    const auto& b = static_cast<const TvpsBinaryExpr&>(e);
    bool left = false, right = false;
    // An operator whose operands are not both leaves, and boIs with whatever operands, goes on to
    // the general walk, which refuses boIs.
    if (b.Op != boIs && InterpPureLeaf(*b.Left, left) && InterpPureLeaf(*b.Right, right)) return left && right;
  }
  return InterpPureExprGeneral(e);
}

bool InterpPureExprGeneral(const TvpsExpr& e) {
  switch (e.NodeClass) {
    case ncLiteral:
      return true;
    case ncIdentExpr: {
      TvpsBindingKind k = static_cast<const TvpsIdentExpr&>(e).Binding.Kind;
      return k == bkLocal || k == bkGlobal || k == bkConst;
    }
    case ncCallExpr: {
      const auto& call = static_cast<const TvpsCallExpr&>(e);
      // Only a standard function called by its plain name qualifies, and only if its arguments are
      // pure too. Calls of script routines, host functions and methods are refused, since they
      // could change a variable.
      if (call.Callee->NodeClass != ncIdentExpr ||
          static_cast<const TvpsIdentExpr&>(*call.Callee).Binding.Kind != bkStdFunc)
        return false;
      for (const auto& a : call.Args)
        if (!InterpPureExpr(*a)) return false;
      return true;
    }
    case ncBinaryExpr: {
      const auto& b = static_cast<const TvpsBinaryExpr&>(e);
      return b.Op != boIs && InterpPureExpr(*b.Left) && InterpPureExpr(*b.Right);
    }
    case ncUnaryExpr:
      return InterpPureExpr(*static_cast<const TvpsUnaryExpr&>(e).Operand);
    default:
      return false;
  }
}

// Whether an expression can name storage of a script variable (a variable, or a field or
// element inside one). Anything else is evaluated at once instead of being tried as a
// place first, which would fail by raising.
bool InterpMayBeVariable(const TvpsExpr& e) {
  switch (e.NodeClass) {
    case ncIdentExpr: {
      TvpsBindingKind k = static_cast<const TvpsIdentExpr&>(e).Binding.Kind;
      return k == bkLocal || k == bkGlobal;
    }
    case ncMemberExpr:
      // Only the root of the chain decides: a.b[i].c is reduced to a, and the index expressions
      // play no part.
      return InterpMayBeVariable(*static_cast<const TvpsMemberExpr&>(e).Obj);
    case ncIndexExpr:
      return InterpMayBeVariable(*static_cast<const TvpsIndexExpr&>(e).Base);
    default:
      return false;
  }
}

// Describes the exception record to scripts through the same property tables as host classes.
// Message can be read and written; ExceptionClass and Line have no Write. The table is built on
// first use and keeps its address, which matters because WritePlace compares class descriptions by
// address.
const TvpsClassInfo& ExceptionInfoClass() {
  static const TvpsClassInfo info = [] {
    TvpsClassInfo c;
    c.Name = u"TvpsExceptionInfo";
    // The cast is unchecked: these accessors may be called only with an object whose ClassInfo
    // returned this table.
    auto self = [](TvpsObject& o) -> TvpsExceptionInfo& { return static_cast<TvpsExceptionInfo&>(o); };
    TvpsPropertyInfo message;
    message.Name = u"Message";
    message.Type = VpsHostType(htString);
    message.Read = [self](TvpsObject& o) {
      TvpsHostValue v;
      v.Type = VpsHostType(htString);
      v.S = self(o).FMessage;
      return v;
    };
    message.Write = [self](TvpsObject& o, const TvpsHostValue& v) { self(o).FMessage = v.S; };
    TvpsPropertyInfo cls;
    cls.Name = u"ExceptionClass";
    cls.Type = VpsHostType(htString);
    cls.Read = [self](TvpsObject& o) {
      TvpsHostValue v;
      v.Type = VpsHostType(htString);
      v.S = self(o).FExceptionClass;
      return v;
    };
    TvpsPropertyInfo line;
    line.Name = u"Line";
    line.Type = VpsHostType(htInt32);
    line.Read = [self](TvpsObject& o) {
      TvpsHostValue v;
      v.Type = VpsHostType(htInt32);
      v.I = self(o).FLine;
      return v;
    };
    c.Properties = {message, cls, line};
    return c;
  }();
  return info;
}

}  // namespace

const TvpsClassInfo* TvpsExceptionInfo::ClassInfo() const { return &ExceptionInfoClass(); }

// Finds the value an alias stands for, in one of three forms: a direct pointer, a record field or
// an array element. The last two are looked up by index at each call, so the alias itself keeps no
// pointer into storage that may be resized. With no Ptr set, Holder must be set.
TvpsValue* TvpsAlias::Resolve() const {
  if (Ptr) return Ptr;
  if (InRecord) return static_cast<IvpsRecord*>(static_cast<IvpsInterface*>(Holder.get()))->FieldPtr(Index);
  // Outside records the holder is always an array's storage.
  return static_cast<IvpsArray*>(Holder.get())->ItemPtr(Index);
}

// Without a budget from the caller the interpreter counts against its own; a budget passed in is
// not owned and must outlive the interpreter.
TvpsInterpreter::TvpsInterpreter(TvpsProgram& program, const TvpsHostRegistry& host, const TvpsHostRegistry& std,
                                 TvpsBudget* budget)
    : FProgram(program), FHost(host), FStd(std), FBudget(budget ? budget : &FOwnBudget) {
  // ReleaseFrame adds to the pool without allocating.
  FFramePool.reserve(kFramePoolSize);
}

TvpsInterpreter::~TvpsInterpreter() {
  FreeCreatedObjects();
  FExceptions.clear();
  DeleteFrames();
}

// Used when an error has left frames of routines on the stack. It does not touch FFrame, so the
// caller must set that itself, as ExecTry does right afterwards.
void TvpsInterpreter::DropFramesAbove(size_t count) noexcept {
  while (FFrames.size() > count) {
    TvpsFrame* frame = FFrames.back();
    FFrames.pop_back();
    ReleaseFrame(frame);
  }
}

// Frames are owned through raw pointers, either on the stack or in the pool, so both lists are
// freed here. FFrame is cleared as well because it points to one of them.
void TvpsInterpreter::DeleteFrames() noexcept {
  for (TvpsFrame* frame : FFrames) delete frame;
  for (TvpsFrame* frame : FFramePool) delete frame;
  FFrames.clear();
  FFramePool.clear();
  FFrame = nullptr;
}

// Zero or a negative value means no limit. The deadline counts from this call, not from the start
// of a run, so a host that wants the full time for a run sets the limit just before it.
void TvpsInterpreter::SetTimeLimit(int64_t milliseconds) {
  FTimeLimitMs = milliseconds > 0 ? milliseconds : 0;
  FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeLimitMs);
}

// Called at each entry from the host, also when a host function calls back into the script. Only
// the outermost entry sets the stack floor; a nested one just raises the depth. The step plan is
// made at every entry, so limits and events changed since the last one take effect.
void TvpsInterpreter::EnterRun() {
  PlanStepChecks();
  if (FRunDepth++ > 0) return;
  // The stack of a thread does not move: it is asked for once per thread (for the main
  // thread the C library reads the process's memory map, which costs far more than a call).
  thread_local const char* threadFloor = nullptr;
  if (threadFloor) {
    FStackFloor = threadFloor;
    return;
  }
  pthread_attr_t attr;
  void* base = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
  }
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  // Without usable stack data the floor is placed 4 MiB below the current frame, since the stack
  // grows towards lower addresses.
  if (!base || size == 0) {
    FStackFloor = here - 4 * 1024 * 1024;
  } else {
    // A reserve for host functions, the library and the unwinding of the abort.
    size_t reserve = std::max<size_t>(256 * 1024, size / 8);
    // The reserve is an eighth of the stack, at least 256 KiB but never more than half. A stack of
    // 8 MiB keeps 1 MiB free; one of 256 KiB keeps 128 KiB, because the full minimum would leave
    // nothing to run on.
    FStackFloor = static_cast<const char*>(base) + std::min(reserve, size / 2);
  }
  threadFloor = FStackFloor;
}

void TvpsInterpreter::LeaveRun() { --FRunDepth; }

namespace {
// Calls LeaveRun on every way out, exceptions included, so that the run depth stays balanced.
// Leave runs in a destructor and therefore must not throw.
struct InterpRunScope {
  explicit InterpRunScope(std::function<void()> leave) : Leave(std::move(leave)) {}
  ~InterpRunScope() { Leave(); }
  std::function<void()> Leave;
};
}  // namespace

// The budget is asked before the value is built, so an oversized static array is refused before
// its cells are allocated.
void TvpsInterpreter::DefaultValue(TvpsValue& target, TvpsType* type) {
  if (NeedsCellCheck(type)) FBudget->CheckArray(InterpCellCount(type));
  VpsDefaultValue(target, type);
}

// Resizes the storage in place or gives the variable its own copy first. The storage must be a
// non-null array; variable may be null, and then the resize is always in place. callerHolds tells
// how many extra references the caller itself has on the storage, so that these are not taken for
// other script values.
void TvpsInterpreter::SetArrayLength(TvpsValue* variable, const std::shared_ptr<IvpsInterface>& storage,
                                     int64_t count, int32_t callerHolds) {
  IvpsArray& array = *static_cast<IvpsArray*>(storage.get());
  // A negative length skips the budget and is passed on to SetCount as -1, whatever its size.
  if (count < 0) {
    array.SetCount(-1);
    return;
  }
  const TvpsType* elem = array.GetElemType();
  // Elements that are records or static arrays count with all their cells: 1000 records of two
  // simple fields are 1000 * 3 = 3000. The 128-bit product is capped before it is narrowed to 64
  // bits.
  __int128 cells = static_cast<__int128>(count) * (NeedsCellCheck(elem) ? InterpCellCount(elem) : 1);
  FBudget->CheckArray(static_cast<int64_t>(std::min<__int128>(cells, static_cast<__int128>(1) << 50)));
  // Arrays are shared by assignment, so an element store shows in every copy; a new
  // length does not: a variable whose storage another value holds too (besides the
  // caller's own holds and the aliases into it) gets storage of its own first, with the
  // elements copied as assignments copy them.
  if (variable && variable->Ref == storage && storage.use_count() - storage->AliasHolds > 1 + callerHolds) {
    const int32_t n = static_cast<int32_t>(count);
    auto own = std::make_shared<TvpsArrayData>(n, array.GetLow(), array.GetElemType());
    for (int32_t i = 0, keep = std::min(n, array.GetCount()); i < keep; ++i)
      VpsCopyValue(*own->ItemPtr(i), *array.ItemPtr(i));
    // This comes last on purpose: storage may be a reference to variable->Ref itself, and the
    // assignment can then free the old array.
    variable->Ref = std::move(own);
    return;
  }
  array.SetCount(static_cast<int32_t>(count));
}

// SetLength(a, n) as a statement, for an array variable and a length whose evaluation
// cannot change it: resized where it is, without a hold of the storage across the length
// or a value built for the call. False (nothing done) for every other call.
bool TvpsInterpreter::ExecSetLength(TvpsCallExpr& call) {
  if (call.Callee->NodeClass != ncIdentExpr) return false;
  const TvpsBinding& b = static_cast<TvpsIdentExpr&>(*call.Callee).Binding;
  if (b.Kind != bkBuiltin || b.Index != biSetLength || call.Args.size() != 2 ||
      call.Args[0]->NodeClass != ncIdentExpr)
    return false;
  TvpsValue* variable = const_cast<TvpsValue*>(Operand(*call.Args[0]));
  // The pointer to the variable is held while the length is evaluated, hence the demand for a pure
  // length. Failing one of these tests has changed nothing, so the caller can still evaluate the
  // call in the ordinary way.
  if (!variable || variable->Kind != vskArray || !variable->Ref || !InterpPureExpr(*call.Args[1])) return false;
  try {
    // The variable's own reference is passed, not a copy, so the use count is not raised and
    // callerHolds is 0.
    SetArrayLength(variable, variable->Ref, IntOf(*call.Args[1]), 0);
  } catch (...) {
    // Reposition leaves by throwing in every case, so the return below is reached only after a
    // successful resize.
    Reposition(call);
  }
  return true;
}

// Puts the interpreter back to its state before the first statement: what earlier runs left is
// freed, counters are reset, then globals are built and their initializers run. RunMain and CallAt
// call it when needed; a direct call starts afresh even if the script was initialized already.
void TvpsInterpreter::Initialize() {
  EnterRun();
  InterpRunScope scope([this] { LeaveRun(); });
  FreeCreatedObjects();
  DeleteFrames();
  FExceptions.clear();
  for (const auto& info : FRetired)
    FBudget->Release(static_cast<int64_t>(sizeof(TvpsExceptionInfo) + info->FMessage.size() * 2));
  FRetired.clear();
  FSteps = 0;
  // EnterRun planned with the step count of the previous run. The count is zero again, so the plan
  // has to be made anew.
  PlanStepChecks();
  FStopRequested.store(false, std::memory_order_relaxed);
  FFlow = flNormal;
  // Stays false until the very end, so an error in a default value or an initializer makes the
  // next RunMain or CallAt initialize from the start.
  FInitialized = false;
  FGlobals.clear();
  FGlobals.resize(FProgram.GlobalNames.size());
  // The unique pointer owns the frame until push_back has succeeded; only then does ownership pass
  // to FFrames.
  auto mainFrame = std::make_unique<TvpsFrame>();
  FFrames.push_back(mainFrame.get());
  FFrame = mainFrame.release();
  // Two passes: every declared global gets its type's default before the first initializer runs.
  // An initializer that reads a global declared further down, directly or through a routine, thus
  // finds a value of the right type.
  for (auto& declPtr : FProgram.Globals) {
    TvpsVarDecl& decl = *declPtr;
    try {
      DefaultValue(FGlobals[decl.Slot], decl.VarType);
    } catch (...) {
      Reposition(decl);
    }
  }
  // Slots numbered past the declarations have no declared type to take a default from here and
  // become null.
  for (size_t i = FProgram.Globals.size(); i < FGlobals.size(); ++i) VpsNull(FGlobals[i]);
  for (auto& declPtr : FProgram.Globals) {
    TvpsVarDecl& decl = *declPtr;
    if (!decl.Init) continue;
    try {
      TvpsValue v = Eval(*decl.Init);
      StoreTyped(FGlobals[decl.Slot], v, decl.VarType);
    } catch (...) {
      Reposition(decl);
    }
  }
  FInitialized = true;
}

// Globals are initialized only if that has not happened yet, so a second run goes on with the
// values the first one left.
void TvpsInterpreter::RunMain() {
  EnterRun();
  InterpRunScope scope([this] { LeaveRun(); });
  if (!FInitialized) Initialize();
  FFlow = flNormal;
  ExecBlock(FProgram.Main.get());
  // An exit in the main program leaves flExit behind, which would stop the first block executed
  // later.
  FFlow = flNormal;
}

// Looks the routine up by name at each call; a host that calls often can find the index once and
// use CallAt.
TvpsValue TvpsInterpreter::Call(const TvpsText& name, const TvpsArgs& args) {
  int32_t index = FProgram.FindRoutine(name);
  if (index < 0) throw EvpsRuntimeError(u"Das Skript enthält keine Routine " + name + u".");
  return CallAt(index, args);
}

// The index and the number of arguments are checked before the run is entered, so a refused call
// neither initializes the script nor changes its state.
TvpsValue TvpsInterpreter::CallAt(int32_t index, const TvpsArgs& args) {
  if (index < 0 || static_cast<size_t>(index) >= FProgram.Routines.size())
    throw EvpsRuntimeError(u"Das Skript enthält keine Routine Nummer " + VpsIntText(index) + u".");
  TvpsRoutine& routine = *FProgram.Routines[index];
  auto count = static_cast<int32_t>(args.size());
  // Arguments may be left out down to MinArgs: with three parameters and a MinArgs of 2, calls
  // with 2 or 3 arguments pass.
  if (count < routine.MinArgs() || count > static_cast<int32_t>(routine.Params.size()))
    throw EvpsRuntimeError(routine.Name + u" erwartet " + VpsIntText(static_cast<int64_t>(routine.Params.size())) +
                           u" Argument(e), übergeben: " + VpsIntText(count) + u".");
  EnterRun();
  InterpRunScope scope([this] { LeaveRun(); });
  if (!FInitialized) Initialize();
  FStopRequested.store(false, std::memory_order_relaxed);
  FFlow = flNormal;
  TvpsValue result = CallRoutine(routine, nullptr, &args);
  FFlow = flNormal;
  return result;
}

bool TvpsInterpreter::HasRoutine(const TvpsText& name) const { return FProgram.FindRoutine(name) >= 0; }

// Returns the first global whose name matches under VpsSameName. Before the first initialization
// FGlobals is empty, so the result is false even for names the script declares.
bool TvpsInterpreter::GetGlobal(const TvpsText& name, TvpsValue& value) const {
  for (size_t i = 0; i < FProgram.GlobalNames.size() && i < FGlobals.size(); ++i)
    if (VpsSameName(FProgram.GlobalNames[i], name)) {
      value = FGlobals[i];
      return true;
    }
  return false;
}

bool TvpsInterpreter::SetGlobal(const TvpsText& name, const TvpsValue& value) {
  for (size_t i = 0; i < FProgram.GlobalNames.size() && i < FGlobals.size(); ++i)
    if (VpsSameName(FProgram.GlobalNames[i], name)) {
      // The value is stored under the declared type, as a script assignment would be. It lasts
      // until the next Initialize, which rebuilds the globals.
      StoreTyped(FGlobals[i], value, FProgram.GlobalTypes[i]);
      return true;
    }
  return false;
}

// Lists the variables of the innermost routine first and then the globals, each as name=value. In
// the main program there are no locals, so only globals appear.
std::vector<TvpsText> TvpsInterpreter::CurrentVariables() const {
  std::vector<TvpsText> lines;
  if (FFrame && FFrame->Routine) {
    const TvpsRoutine& r = *FFrame->Routine;
    for (size_t i = 0; i < FFrame->Slots.size(); ++i) {
      TvpsText name = i < r.LocalNames.size() ? r.LocalNames[i] : TvpsText();
      const TvpsValue* v = &FFrame->Slots[i];
      // A set reference marks a variable that stands for storage elsewhere, so its value is read
      // there and not from the slot.
      if (FFrame->Refs[i].IsSet()) {
        try {
          v = FFrame->Refs[i].Resolve();
        } catch (const std::exception&) {
          // An alias that no longer resolves, such as one to an element that is gone, is shown as
          // a question mark instead of failing the whole list.
          v = nullptr;
        }
      }
      lines.push_back(name + u"=" + (v ? v->DisplayText() : TvpsText(u"?")));
    }
  }
  for (size_t i = 0; i < FGlobals.size() && i < FProgram.GlobalNames.size(); ++i)
    lines.push_back(FProgram.GlobalNames[i] + u"=" + FGlobals[i].DisplayText());
  return lines;
}

// Innermost frame first, for example "Inner (Zeile 7) <- Hauptprogramm (Zeile 20)". A frame
// without a routine is the main program.
TvpsText TvpsInterpreter::CallStackText() const {
  TvpsText out;
  for (size_t i = FFrames.size(); i-- > 0;) {
    const TvpsFrame& f = *FFrames[i];
    if (!out.empty()) out += u" <- ";
    out += (f.Routine ? f.Routine->Name : TvpsText(u"Hauptprogramm")) + u" (Zeile " + VpsIntText(f.Line) + u")";
  }
  return out;
}

// Must be called inside a catch handler, because it rethrows the exception being handled, and it
// never returns. An error that already has a line passes unchanged, so the innermost statement
// that could place it wins and outer handlers add nothing. One without a line is thrown anew with
// this node's position and the current call stack.
void TvpsInterpreter::Reposition(const TvpsNode& at) {
  auto text = [](const EvpsError& e) { return e.RawMessage().empty() ? e.Message() : e.RawMessage(); };
  try {
    throw;
  } catch (const EvpsAbort& e) {
    if (e.Line() > 0) throw;
    EvpsAbort n(text(e), at.Line, at.Col);
    n.CallStack = CallStackText();
    throw n;
  } catch (const EvpsScriptException& e) {
    if (e.Line() > 0) throw;
    EvpsScriptException n(text(e), at.Line, at.Col);
    n.CallStack = CallStackText();
    throw n;
  } catch (const EvpsError& e) {
    if (e.Line() > 0) throw;
    // Other script errors without a position, and below also standard library exceptions, become
    // runtime errors, which ExecTry can hand to an except block.
    EvpsRuntimeError n(text(e), at.Line, at.Col);
    n.CallStack = CallStackText();
    throw n;
  } catch (const std::exception& e) {
    EvpsRuntimeError n(VpsFromUtf8(e.what()), at.Line, at.Col);
    n.CallStack = CallStackText();
    throw n;
  }
}

// ---- Statements ------------------------------------------------------------------------

void TvpsInterpreter::PlanStepChecks() {
  int64_t at = std::numeric_limits<int64_t>::max();
  // The comparison with the maximum also keeps the + 1 from overflowing. A limit of 1000 plans
  // step 1001, the first one over it.
  if (FMaxSteps > 0 && FMaxSteps < at) at = FMaxSteps + 1;
  // The clock is read at every 16th step.
  if (FTimeLimitMs > 0) at = std::min(at, (FSteps | 15) + 1);
  if (OnStep || (OnBreak && !FBreakpoints.empty())) at = std::min(at, FSteps + 1);
  // A stop asked for from another thread meanwhile may have planned the next step; the flag,
  // read after this store, keeps that plan (Stop stores the flag before the plan).
  FCheckAt.store(at);
  if (FStopRequested.load()) FCheckAt.store(0);
}

void TvpsInterpreter::StepChecks(const TvpsNode& at) {
  // Its errors leave here with the step's position, as the statement's handler would give
  // them: a step then needs no handler of its own around it.
  try {
    StepChecksAt(at);
  } catch (...) {
    Reposition(at);
  }
}

// The aborts come before the events, so a script that has been stopped or has run out of steps or
// time no longer reaches OnStep or OnBreak.
void TvpsInterpreter::StepChecksAt(const TvpsNode& at) {
  if (FStopRequested.load(std::memory_order_relaxed)) throw EvpsAbort(u"Ausführung abgebrochen.");
  // Strictly greater: with a limit of 1000, step 1000 still runs and step 1001 aborts.
  if (FMaxSteps > 0 && FSteps > FMaxSteps)
    throw EvpsAbort(u"Schrittlimit von " + VpsIntText(FMaxSteps) + u" überschritten (Endlosschleife?).");
  // The clock is read at every 16th step: a tight loop stays cheap, the limit stays exact
  // to a few microseconds.
  if (FTimeLimitMs > 0 && (FSteps & 15) == 0 && std::chrono::steady_clock::now() > FDeadline)
    throw EvpsAbort(u"Zeitlimit von " + VpsIntText(FTimeLimitMs) + u" ms überschritten.");
  if (OnStep) OnStep(*this, at.Line);
  if (OnBreak && !FBreakpoints.empty() &&
      std::find(FBreakpoints.begin(), FBreakpoints.end(), at.Line) != FBreakpoints.end())
    OnBreak(*this, at.Line);
  // The events may have changed the limits or the events themselves.
  PlanStepChecks();
}

// A null block is allowed and does nothing, which ExecCase uses for a missing else part.
void TvpsInterpreter::ExecBlock(TvpsCompound* block) {
  if (!block) return;
  for (auto& s : block->Stmts) {
    Exec(s.get());
    // Break, continue or exit was met: the rest of the block is skipped and the state is left set
    // for the enclosing loop or routine.
    if (FFlow != flNormal) return;
  }
}

void TvpsInterpreter::Exec(TvpsStmt* stmt) {
  if (!stmt) return;
  // A block counts no step of its own; its statements do.
  if (stmt->NodeClass == ncCompound) {
    ExecBlock(static_cast<TvpsCompound*>(stmt));
    return;
  }
  NativeGuard guard(*this);
  // An if goes on here with the statement of the branch it takes, which then counts its
  // own step and positions its own errors, as in a call of its own.
  TvpsStmt* current = stmt;
  try {
    for (;;) {
      Step(*current);
      if (current->NodeClass != ncIf) {
        ExecInner(*current);
        return;
      }
      auto& s = static_cast<TvpsIf&>(*current);
      TvpsStmt* next = Truth(*s.Cond) ? s.ThenStmt.get() : s.ElseStmt.get();
      if (!next) return;
      if (next->NodeClass == ncCompound) {
        ExecBlock(static_cast<TvpsCompound*>(next));
        return;
      }
      // A chain of else-if branches thus runs in this one call: a hundred of them take no more
      // native stack than one.
      current = next;
    }
  } catch (...) {
    // current is the statement reached in the chain, not the if the call began with, so the error
    // gets the inner position.
    Reposition(*current);
  }
}

// Tells a loop after each pass whether to end. Break and continue are used up here, as they
// concern only the innermost loop; exit stays set so that the loops and blocks further out end
// too.
bool TvpsInterpreter::LoopFlow() {
  switch (FFlow) {
    case flBreak:
      FFlow = flNormal;
      return true;
    case flContinue:
      FFlow = flNormal;
      return false;
    case flExit:
      return true;
    default:
      return false;
  }
}

[[gnu::always_inline]] inline void TvpsInterpreter::ExecInner(TvpsStmt& stmt) {
  switch (stmt.NodeClass) {
    case ncAssign: {
      auto& s = static_cast<TvpsAssign&>(stmt);
      // s := s + text appends in place, so that a text built by appends grows in linear
      // time; only when the right operand cannot change the variable meanwhile.
      if (s.Target->NodeClass == ncIdentExpr && s.Value->NodeClass == ncBinaryExpr) {
        auto& target = static_cast<TvpsIdentExpr&>(*s.Target);
        auto& sum = static_cast<TvpsBinaryExpr&>(*s.Value);
        if (sum.Op == boAdd && sum.Left->NodeClass == ncIdentExpr &&
            (target.Binding.Kind == bkLocal || target.Binding.Kind == bkGlobal)) {
          auto& left = static_cast<TvpsIdentExpr&>(*sum.Left);
          // Same kind and same index mean the same variable, whatever the spelling of the two
          // names.
          if (left.Binding.Kind == target.Binding.Kind && left.Binding.Index == target.Binding.Index) {
            TvpsValue& slot = target.Binding.Kind == bkLocal ? SlotRef(*FFrame, target.Binding.Index)
                                                             : FGlobals[target.Binding.Index];
            // The declared type must be able to hold a string unchanged, as an append in place
            // does no conversion. A variable without a type or of the variant type qualifies if it
            // holds a string at the moment.
            if (slot.Kind == vskString && InterpPureExpr(*sum.Right) && (!target.Binding.TypeRef || target.Binding.TypeRef->Kind == vtString ||
                                           target.Binding.TypeRef->Kind == vtVariant)) {
              TvpsValue right = Eval(*sum.Right);
              if (right.Kind == vskString) {
                // The slot is looked up again after the right operand was evaluated, so no
                // reference taken before is relied on for the write.
                TvpsValue& again = target.Binding.Kind == bkLocal ? SlotRef(*FFrame, target.Binding.Index)
                                                                  : FGlobals[target.Binding.Index];
                // The budget sees the length of the result before the append, so a refused append
                // leaves the variable as it was.
                FBudget->CheckText(static_cast<int64_t>(again.S.size() + right.S.size()));
                again.S += right.S;
                return;
              }
              TvpsValue leftValue = slot;
              try {
                InterpMismatch(boAdd, leftValue, right);
              } catch (...) {
                Reposition(sum);
              }
            }
          }
        }
      }
      if (s.Target->NodeClass == ncIdentExpr) {
        // A plain variable: stored without building a place.
        const TvpsBinding& b = static_cast<TvpsIdentExpr&>(*s.Target).Binding;
        if (b.Kind == bkLocal || b.Kind == bkGlobal) {
          TvpsKind kind;
          int64_t bits;
          // Integers, truth values and the like are computed as a kind and raw bits, which avoids
          // building a value object. When this returns false, neither output may be used.
          if (FastScalar(*s.Value, kind, bits)) {
            StoreScalar(b.Kind == bkLocal ? SlotRef(*FFrame, b.Index) : FGlobals[b.Index], kind, bits, b.TypeRef);
            return;
          }
          // Another variable or a literal is stored from where it lives.
          if (const TvpsValue* source = Operand(*s.Value)) {
            TvpsValue& slot = b.Kind == bkLocal ? SlotRef(*FFrame, b.Index) : FGlobals[b.Index];
            // x := x stores through a copy, as any other value.
            if (source == &slot) {
              const TvpsValue copy = slot;
              StoreTyped(slot, copy, b.TypeRef);
            } else {
              StoreTyped(slot, *source, b.TypeRef);
            }
            return;
          }
          const TvpsValue value = EvalAssigned(*s.Value);
          // The value is complete before the slot is looked up, so no reference to the slot is
          // held while script code runs.
          StoreTyped(b.Kind == bkLocal ? SlotRef(*FFrame, b.Index) : FGlobals[b.Index], value, b.TypeRef);
          return;
        }
      }
      if (s.Target->NodeClass == ncIndexExpr) {
        // An integer or truth value into an element of an array variable: as below, without
        // a value built for it.
        auto& target = static_cast<TvpsIndexExpr&>(*s.Target);
        TvpsKind kind;
        int64_t bits;
        // The value is evaluated before the index, the same order as on the slower paths below.
        if (target.Indexes.size() == 1 && target.Base->NodeClass == ncIdentExpr && FastScalar(*s.Value, kind, bits)) {
          const TvpsValue* base = Operand(*target.Base);
          if (base && base->Kind == vskArray && base->Array() && InterpPureExpr(*target.Indexes[0])) {
            const int64_t index = IntOf(*target.Indexes[0]);
            IvpsArray& array = *base->Array();
            int32_t offset = 0;
            TvpsValue* item = InterpElement(array, index, offset);
            StoreScalar(*item, kind, bits, array.GetElemType());
            return;
          }
        }
      }
      TvpsValue value = Eval(*s.Value);
      if (s.Target->NodeClass == ncIndexExpr) {
        // An element of an array variable, a[i] := value, with an index that cannot change
        // the variable: stored without building a place.
        auto& target = static_cast<TvpsIndexExpr&>(*s.Target);
        const TvpsValue* base = target.Indexes.size() == 1 && target.Base->NodeClass == ncIdentExpr
                                    ? Operand(*target.Base)
                                    : nullptr;
        if (base && base->Kind == vskArray && base->Array() && InterpPureExpr(*target.Indexes[0])) {
          int64_t index = IntOf(*target.Indexes[0]);
          // Keeps the array alive until the store is done, even if replacing the element's old
          // value releases other references to the storage.
          std::shared_ptr<IvpsInterface> hold = base->Ref;
          IvpsArray& array = *base->Array();
          int32_t offset = 0;
          TvpsValue* item = InterpElement(array, index, offset);
          StoreTyped(*item, value, array.GetElemType());
          return;
        }
      }
      // The general path evaluates the value first and the target second, so side effects in an
      // index expression come after those of the right-hand side.
      Place place = Resolve(*s.Target);
      WritePlace(place, value);
      return;
    }
    case ncExprStmt: {
      TvpsExpr& e = *static_cast<TvpsExprStmt&>(stmt).Expr;
      // A SetLength that can be done in place ends here; if ExecSetLength declines, the call is
      // evaluated normally and its result dropped.
      if (e.NodeClass == ncCallExpr && ExecSetLength(static_cast<TvpsCallExpr&>(e))) return;
      Eval(e);
      return;
    }
    case ncIf: {
      auto& s = static_cast<TvpsIf&>(stmt);
      if (Truth(*s.Cond))
        Exec(s.ThenStmt.get());
      else
        Exec(s.ElseStmt.get());
      return;
    }
    case ncWhile: {
      auto& s = static_cast<TvpsWhile&>(stmt);
      for (;;) {
        if (!Truth(*s.Cond)) return;
        Exec(s.Body.get());
        if (LoopFlow()) return;
        // Each pass counts a step for the loop itself. Exec returns at once for an empty body, so
        // without this an endless empty loop would never reach the step limit, the time limit or a
        // stop.
        Step(s);
      }
    }
    case ncRepeat: {
      auto& s = static_cast<TvpsRepeat&>(stmt);
      for (;;) {
        ExecBlock(s.Body.get());
        if (LoopFlow()) return;
        Step(s);
        // Continue in a repeat loop also arrives here, so the condition is still tested after it.
        if (VpsToBool(Eval(*s.Cond))) return;
      }
    }
    case ncFor:
      ExecFor(static_cast<TvpsFor&>(stmt));
      return;
    case ncForIn:
      ExecForIn(static_cast<TvpsForIn&>(stmt));
      return;
    case ncCase:
      ExecCase(static_cast<TvpsCase&>(stmt));
      return;
    case ncTry:
      ExecTry(static_cast<TvpsTry&>(stmt));
      return;
    case ncRaise:
      ExecRaise(static_cast<TvpsRaise&>(stmt));
      return;
    case ncBreak:
      FFlow = flBreak;
      return;
    case ncContinue:
      FFlow = flContinue;
      return;
    case ncExit: {
      auto& s = static_cast<TvpsExit&>(stmt);
      // Outside a routine there is no result, so the value is not even evaluated. Inside one, slot
      // 0 of the frame takes the result, converted to the result type.
      if (s.Value && FFrame->Routine) {
        TvpsValue v = Eval(*s.Value);
        StoreTyped(SlotRef(*FFrame, 0), v, s.ResultBinding.TypeRef);
      }
      FFlow = flExit;
      return;
    }
    default:
      throw VpsRuntimeError(u"Unbekannte Anweisung.");
  }
}

// Both bounds are evaluated once, before the first pass. A string as start value makes it a loop
// over characters that uses only the first character of each bound: 'a' to 'c' counts from 97 to
// 99.
void TvpsInterpreter::ExecFor(TvpsFor& s) {
  auto& var = static_cast<TvpsIdentExpr&>(*s.Variable);
  TvpsValue from = Eval(*s.FromExpr);
  bool chars = from.Kind == vskString;
  int64_t start, end;
  if (chars) {
    if (from.S.empty()) throw VpsRuntimeError(u"Stringindex 1 außerhalb von 1..0.");
    start = from.S[0];
    TvpsText to = VpsToText(Eval(*s.ToExpr));
    if (to.empty()) throw VpsRuntimeError(u"Stringindex 1 außerhalb von 1..0.");
    end = to[0];
  } else {
    start = VpsToInt(from);
    end = VpsToInt(Eval(*s.ToExpr));
  }
  // With an empty range neither the body runs nor is the variable touched.
  if (s.Down ? start < end : start > end) return;
  // The count is kept in a local, so an assignment to the loop variable in the body does not
  // change the number of passes. The variable is written afresh at the start of each.
  for (int64_t counter = start;;) {
    TvpsValue& slot = var.Binding.Kind == bkLocal ? SlotRef(*FFrame, var.Binding.Index) : FGlobals[var.Binding.Index];
    if (chars)
      VpsStr(slot, TvpsText(1, static_cast<char16_t>(counter)));
    else
      VpsInt(slot, counter);
    Exec(s.Body.get());
    if (LoopFlow()) return;
    Step(s);
    // Testing for the end before stepping keeps the counter from overflowing when the end is the
    // largest or smallest integer. It also leaves the variable at the end value: for i := 1 to 3
    // leaves 3 unless the body changed it.
    if (counter == end) return;
    counter += s.Down ? -1 : 1;
  }
}

// Evaluates the collection once and goes through the characters of a string, the elements of an
// array or the items of a host object. Each item is converted to the loop variable's type as in an
// assignment.
void TvpsInterpreter::ExecForIn(TvpsForIn& s) {
  TvpsIdentExpr& var = *s.Variable;
  TvpsValue collection = Eval(*s.Collection);
  auto store = [&](const TvpsValue& item) {
    TvpsValue& slot = var.Binding.Kind == bkLocal ? SlotRef(*FFrame, var.Binding.Index) : FGlobals[var.Binding.Index];
    StoreTyped(slot, item, var.Binding.TypeRef);
  };
  // True means the loop has to end, through break or exit.
  auto body = [&]() {
    Exec(s.Body.get());
    if (LoopFlow()) return true;
    Step(s);
    return false;
  };
  switch (collection.Kind) {
    case vskString: {
      const TvpsText text = collection.S;
      for (char16_t c : text) {
        store(OneChar(c));
        if (body()) return;
      }
      return;
    }
    case vskArray: {
      // The body may assign another array to the variable the collection came from; the storage
      // being walked stays alive through this reference.
      std::shared_ptr<IvpsInterface> hold = collection.Ref;
      IvpsArray* array = collection.Array();
      int32_t count = array ? array->GetCount() : 0;
      for (int32_t i = 0; i < count; ++i) {
        TvpsValue item = *array->ItemPtr(i);
        store(item);
        if (body()) return;
      }
      return;
    }
    case vskObject:
      if (collection.Obj) {
        TvpsObject* obj = collection.Obj;
        TvpsValue countValue;
        if (!VpsGetProperty(obj, u"Count", countValue))
          throw VpsRuntimeError(u"for-in über " + obj->ClassName() + u" ist nicht möglich.");
        // Count is read once, and the items are fetched under indexes 0 to Count - 1 through the
        // default property, which is named by an empty name.
        int64_t count = VpsToInt(countValue);
        for (int64_t i = 0; i < count; ++i) {
          TvpsValue item;
          if (!VpsGetIndexedProperty(obj, {}, {IntValue(i)}, item))
            throw VpsRuntimeError(obj->ClassName() + u" hat keine Standardeigenschaft mit Index.");
          store(item);
          if (body()) return;
        }
        return;
      }
      // A nil object has no items to offer and is reported like a type that cannot be walked.
      [[fallthrough]];
    default:
      throw VpsRuntimeError(u"for-in über " + VpsKindName(collection) + u" ist nicht möglich.");
  }
}

// The selector is evaluated once. Branches are tried in source order and the first whose labels
// match is the only one to run, so of overlapping labels the earlier branch wins.
void TvpsInterpreter::ExecCase(TvpsCase& s) {
  TvpsValue selector = Eval(*s.Expr);
  for (auto& branch : s.Branches)
    if (InSet(selector, branch->Labels)) {
      Exec(branch->Stmt.get());
      return;
    }
  ExecBlock(s.ElseStmt.get());
}

// Runs either a try-finally or a try-except; a statement with a finally part is finished in the
// first half. Frame and frame count are noted at the start, because an error can come from
// routines called in the body and leave their frames behind.
void TvpsInterpreter::ExecTry(TvpsTry& s) {
  TvpsFrame* frame = FFrame;
  size_t frameCount = FFrames.size();
  if (s.FinallyBody) {
    std::exception_ptr error;
    try {
      ExecBlock(s.Body.get());
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      DropFramesAbove(frameCount);
      FFrame = frame;
    }
    // The finally part has to start with normal flow, or ExecBlock would leave after its first
    // statement. A break in the body is thus set aside and takes effect afterwards, unless the
    // finally part ends with a jump of its own, which then wins.
    TvpsFlow saved = FFlow;
    FFlow = flNormal;
    ExecBlock(s.FinallyBody.get());
    if (FFlow == flNormal) FFlow = saved;
    // The saved error goes on only after the finally part. If that part fails itself, this line is
    // not reached and the new error replaces the saved one.
    if (error) std::rethrow_exception(error);
    return;
  }
  auto info = std::make_unique<TvpsExceptionInfo>();
  bool caught = false;
  try {
    ExecBlock(s.Body.get());
  } catch (const EvpsAbort&) {
    throw;
  } catch (const EvpsError& e) {
    caught = true;
    info->FMessage = e.RawMessage().empty() ? e.Message() : e.RawMessage();
    info->FLine = e.Line();
    if (dynamic_cast<const EvpsScriptException*>(&e))
      info->FExceptionClass = u"Exception";
    else if (dynamic_cast<const EvpsRuntimeError*>(&e))
      info->FExceptionClass = u"EvpsRuntimeError";
    else if (dynamic_cast<const EvpsCompileError*>(&e))
      info->FExceptionClass = u"EvpsCompileError";
    else
      info->FExceptionClass = u"EvpsError";
  } catch (const std::exception& e) {
    caught = true;
    info->FMessage = VpsFromUtf8(e.what());
    info->FExceptionClass = u"EvpsRuntimeError";
  }
  // The handler runs below, after the catch clauses have ended, so the C++ exception is no longer
  // active while script code runs; what the script may see of it has been copied into info.
  if (!caught) return;
  DropFramesAbove(frameCount);
  FFrame = frame;
  FFlow = flNormal;
  // Ownership moves to FExceptions on the next line; the plain pointer remains for the handler's
  // variable and for finding the entry again.
  TvpsExceptionInfo* current = info.get();
  FExceptions.push_back(std::move(info));
  TvpsValue* varSlot = nullptr;
  // Runs after the handler on both ways out. The variable is cleared, and the record leaves the
  // list of active exceptions, so a raise without expression then refers to an enclosing handler's
  // exception again.
  auto cleanUp = [&]() {
    if (varSlot) VpsNull(*varSlot);
    for (size_t i = FExceptions.size(); i-- > 0;)
      if (FExceptions[i].get() == current) {
        // A copy of the handler's variable may still point to the record, so it lives on
        // until the next initialisation, counted against the budget.
        FBudget->Charge(static_cast<int64_t>(sizeof(TvpsExceptionInfo) + current->FMessage.size() * 2));
        FRetired.push_back(std::move(FExceptions[i]));
        FExceptions.erase(FExceptions.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  };
  try {
    if (s.OnStmt) {
      if (!s.OnVarName.empty()) {
        varSlot = s.OnVar.Kind == bkLocal ? &SlotRef(*FFrame, s.OnVar.Index) : &FGlobals[s.OnVar.Index];
        VpsObject(*varSlot, current);
      }
      Exec(s.OnStmt.get());
    } else {
      ExecBlock(s.ExceptBody.get());
    }
  } catch (...) {
    // An error or a raise in the handler still needs its record until this point, since a plain
    // raise reads its message from the last entry of FExceptions.
    cleanUp();
    throw;
  }
  cleanUp();
}

// Throws a script exception with the position of the raise statement, which Reposition then leaves
// alone. Raising again carries over only the message: an error caught as EvpsRuntimeError reaches
// an outer handler with the class name Exception.
void TvpsInterpreter::ExecRaise(TvpsRaise& s) {
  TvpsText message;
  if (s.Expr) {
    TvpsValue v = Eval(*s.Expr);
    // An exception record gives its message; a value of another kind is turned into text.
    auto* info = v.Kind == vskObject ? dynamic_cast<TvpsExceptionInfo*>(v.Obj) : nullptr;
    message = info ? info->FMessage : VpsToText(v);
  } else {
    if (FExceptions.empty()) throw VpsRuntimeError(u"raise ohne Ausdruck ist nur in einem except-Block möglich.");
    message = FExceptions.back()->FMessage;
  }
  EvpsScriptException e(message, s.Line, s.Col);
  e.CallStack = CallStackText();
  throw e;
}

// ---- Places ----------------------------------------------------------------------------

TvpsInterpreter::Place TvpsInterpreter::Resolve(TvpsExpr& expr) {
  NativeGuard guard(*this);
  // Turns an expression into a place that can be read or written later. Storage in script
  // variables becomes an alias; host variables, object properties and single characters of a
  // string get kinds of their own, because they cannot be reached through a pointer to a value.
  Place p;
  switch (expr.NodeClass) {
    case ncIdentExpr: {
      auto& e = static_cast<TvpsIdentExpr&>(expr);
      switch (e.Binding.Kind) {
        case bkLocal:
          if (FFrame->HasRefs && FFrame->Refs[e.Binding.Index].IsSet())
            p.Where = FFrame->Refs[e.Binding.Index];
          else
            p.Where.Ptr = &FFrame->Slots[e.Binding.Index];
          p.TargetType = e.Binding.TypeRef;
          return p;
        case bkGlobal:
          p.Where.Ptr = &FGlobals[e.Binding.Index];
          p.TargetType = e.Binding.TypeRef;
          return p;
        case bkHostVar:
          p.Kind = rkHostVar;
          p.HostIndex = e.Binding.Index;
          return p;
        default:
          throw VpsRuntimeError(u"Kein zuweisbares Ziel.");
      }
    }
    case ncMemberExpr: {
      auto& e = static_cast<TvpsMemberExpr&>(expr);
      if (InterpMayBeVariable(*e.Obj)) {
        bool isPlace = false;
        Place base;
        try {
          base = Resolve(*e.Obj);
          isPlace = base.Kind == rkPtr;
        } catch (const EvpsAbort&) {
          throw;
        } catch (const EvpsError&) {
          isPlace = false;
        }
        if (isPlace) {
          TvpsValue* holder = base.Where.Resolve();
          if (holder->Kind == vskRecord && holder->Record()) {
            IvpsRecord* record = holder->Record();
            int field = record->RecordType()->FieldIndex(e.Name);
            if (field < 0)
              throw VpsRuntimeError(u"Record " + record->RecordType()->Name + u" hat kein Feld " + e.Name + u".");
            p.Where = TvpsAlias();
            // The place shares ownership of the record, so the field still exists when it is
            // written, even if the variable has received another record by then.
            p.Where.Holder = holder->Ref;
            p.Where.Index = field;
            p.Where.InRecord = true;
            p.TargetType = record->RecordType()->Fields[field].FieldType;
            return p;
          }
        }
      }
      {
        TvpsValue v = Eval(*e.Obj);
        // A record that is no variable is a temporary result; a change to its field would vanish
        // unnoticed, so it is refused.
        if (v.Kind == vskRecord)
          throw VpsRuntimeError(u"Feld " + e.Name + u" eines Zwischenergebnisses kann nicht geändert werden.");
        p.Kind = rkMember;
        p.Obj = VpsToObject(v);
        p.Name = e.Name;
        // The expression node goes along because WritePlace remembers the property it found in it.
        p.Member = &e;
        return p;
      }
    }
    case ncIndexExpr: {
      auto& e = static_cast<TvpsIndexExpr&>(expr);
      if (e.Base->NodeClass == ncMemberExpr) {
        auto& member = static_cast<TvpsMemberExpr&>(*e.Base);
        TvpsValue owner = Eval(*member.Obj);
        if (owner.Kind == vskObject && owner.Obj) {
          TvpsArgs indexes;
          for (auto& index : e.Indexes) indexes.push_back(Eval(*index));
          // Reading is how the existence of an indexed property with this name is tested, so an
          // assignment to obj.Items[i] runs the property's getter once before the setter.
          TvpsValue probe;
          if (VpsGetIndexedProperty(owner.Obj, member.Name, indexes, probe)) {
            p.Kind = rkIndexed;
            p.Obj = owner.Obj;
            p.Name = member.Name;
            p.Indexes = std::move(indexes);
            return p;
          }
        }
      }
      Place base;
      bool isPlace = false;
      if (InterpMayBeVariable(*e.Base)) try {
        base = Resolve(*e.Base);
        isPlace = base.Kind == rkPtr;
      } catch (const EvpsAbort&) {
        throw;
      } catch (const EvpsError&) {
        isPlace = false;
      }
      if (!isPlace) {
        TvpsValue v = Eval(*e.Base);
        if (v.Kind == vskObject && v.Obj) {
          p.Kind = rkIndexed;
          p.Obj = v.Obj;
          // Name stays empty, which stands for the object's default property.
          for (auto& index : e.Indexes) p.Indexes.push_back(Eval(*index));
          return p;
        }
        if (v.Kind == vskArray) throw VpsRuntimeError(u"Element einer Host-Eigenschaft kann nicht direkt geändert werden.");
        throw VpsRuntimeError(VpsKindName(v) + u" kann nicht indiziert werden.");
      }
      // Takes one index at a time, so a[i, j] reaches the same element as a[i][j]. type follows
      // along and ends as the element type that a store has to convert to.
      TvpsAlias current = base.Where;
      TvpsType* type = base.TargetType;
      for (size_t i = 0; i < e.Indexes.size(); ++i) {
        int64_t index = VpsToInt(Eval(*e.Indexes[i]));
        // Resolved after the index was evaluated, as the evaluation may have changed the variable.
        TvpsValue* v = current.Resolve();
        if (v->Kind == vskArray && v->Array()) {
          IvpsArray* array = v->Array();
          int32_t offset = 0;
          InterpElement(*array, index, offset);
          TvpsAlias next;
          next.Holder = v->Ref;
          next.Index = offset;
          type = array->GetElemType();
          current = std::move(next);
          continue;
        }
        if (v->Kind == vskString) {
          // A character has no parts, so the string index must be the last: with an array of
          // strings, a[2, 3] is the third character of a[2].
          if (i + 1 != e.Indexes.size()) throw VpsRuntimeError(u"Zu viele Indizes für einen String.");
          if (index < 1 || index > static_cast<int64_t>(v->S.size()))
            throw VpsRuntimeError(u"Stringindex " + VpsIntText(index) + u" außerhalb von 1.." +
                                  VpsIntText(static_cast<int64_t>(v->S.size())) + u".");
          p.Kind = rkStrChar;
          p.Where = current;
          p.CharIndex = static_cast<int32_t>(index);
          return p;
        }
        if (v->Kind == vskObject && v->Obj) {
          TvpsObject* obj = v->Obj;
          // Each further index replaces the previous one: the property gets the last.
          for (size_t j = i + 1; j < e.Indexes.size(); ++j) index = VpsToInt(Eval(*e.Indexes[j]));
          p.Kind = rkIndexed;
          p.Obj = obj;
          p.Indexes = {IntValue(index)};
          return p;
        }
        throw VpsRuntimeError(VpsKindName(*v) + u" kann nicht indiziert werden.");
      }
      p.Where = current;
      p.TargetType = type;
      return p;
    }
    default:
      throw VpsRuntimeError(u"Kein zuweisbares Ziel.");
  }
}

// Reads what a place from Resolve stands for. The look-up happens now and not in Resolve, so
// changes made in between are seen.
TvpsValue TvpsInterpreter::ReadPlace(const Place& place) {
  switch (place.Kind) {
    case rkPtr:
      return *place.Where.Resolve();
    case rkHostVar:
      return FHost.VariableRef(place.HostIndex).Getter();
    case rkMember: {
      TvpsValue v;
      if (!place.Obj || !VpsGetProperty(place.Obj, place.Name, v))
        throw VpsRuntimeError((place.Obj ? place.Obj->ClassName() : TvpsText(u"nil")) + u" hat keine Eigenschaft " +
                              place.Name + u".");
      return v;
    }
    case rkIndexed: {
      TvpsValue v;
      if (!VpsGetIndexedProperty(place.Obj, place.Name, place.Indexes, v))
        throw VpsRuntimeError(place.Obj->ClassName() + u" hat keine indizierte Eigenschaft " + place.Name + u".");
      return v;
    }
    case rkStrChar: {
      const TvpsValue* holder = place.Where.Resolve();
      // The string may have become shorter or been replaced since Resolve checked the index, so
      // the upper bound is checked again. The lower bound cannot change: CharIndex is at least 1.
      if (holder->Kind != vskString || place.CharIndex > static_cast<int32_t>(holder->S.size()))
        throw VpsRuntimeError(u"Stringindex " + VpsIntText(place.CharIndex) + u" außerhalb von 1.." +
                              VpsIntText(holder->Kind == vskString ? static_cast<int64_t>(holder->S.size()) : 0) + u".");
      return OneChar(holder->S[place.CharIndex - 1]);
    }
  }
  return {};
}

// Counterpart of ReadPlace. Only script storage goes through StoreTyped with the target's type;
// host variables and properties receive the value through their setters.
void TvpsInterpreter::WritePlace(const Place& place, const TvpsValue& value) {
  switch (place.Kind) {
    case rkPtr:
      StoreTyped(*place.Where.Resolve(), value, place.TargetType);
      return;
    case rkHostVar: {
      const TvpsHostVariable& var = FHost.VariableRef(place.HostIndex);
      // A host variable without a setter is read-only for scripts.
      if (!var.Setter) throw VpsRuntimeError(u"Kein zuweisbares Ziel.");
      var.Setter(value);
      return;
    }
    case rkMember:
      if (place.Obj && place.Member) {
        if (const TvpsClassInfo* cls = place.Obj->ClassInfo()) {
          TvpsMemberExpr& m = *place.Member;
          // The node keeps the property found for the last class written through it, so a loop
          // over objects of one class searches only once. A null WriteProperty is remembered as
          // well and sends the write to VpsSetProperty below.
          if (cls != m.WriteClass) {
            const TvpsPropertyInfo* prop = VpsFindPropertyInfo(cls, m.Name, false);
            m.WriteClass = cls;
            m.WriteProperty = prop && prop->Write ? prop : nullptr;
          }
          if (m.WriteProperty) {
            m.WriteProperty->Write(*place.Obj, VpsToHostValue(value, m.WriteProperty->Type));
            return;
          }
        }
      }
      if (!place.Obj || !VpsSetProperty(place.Obj, place.Name, value))
        throw VpsRuntimeError((place.Obj ? place.Obj->ClassName() : TvpsText(u"nil")) + u" hat keine Eigenschaft " +
                              place.Name + u".");
      return;
    case rkIndexed:
      if (!VpsSetIndexedProperty(place.Obj, place.Name, place.Indexes, value))
        throw VpsRuntimeError(place.Obj->ClassName() + u" hat keine beschreibbare indizierte Eigenschaft " + place.Name +
                              u".");
      return;
    case rkStrChar: {
      TvpsText text = VpsToText(value);
      // Exactly one character is accepted, so the length of the string never changes here.
      if (text.size() != 1) throw VpsRuntimeError(u"Einem String-Element kann nur ein Zeichen zugewiesen werden.");
      TvpsValue* holder = place.Where.Resolve();
      if (holder->Kind != vskString || place.CharIndex > static_cast<int32_t>(holder->S.size()))
        throw VpsRuntimeError(u"Stringindex " + VpsIntText(place.CharIndex) + u" außerhalb von 1.." +
                              VpsIntText(holder->Kind == vskString ? static_cast<int64_t>(holder->S.size()) : 0) + u".");
      // Script indexes start at 1: with s holding 'abc', s[2] := 'X' writes position 1 and gives
      // 'aXc'.
      holder->S.Mut()[place.CharIndex - 1] = text[0];
      return;
    }
  }
}

}  // namespace velPascalScript
