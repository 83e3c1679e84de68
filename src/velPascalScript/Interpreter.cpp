#include "velPascalScript/Interpreter.h"

#include "velPascalScript/Compiler.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace velPascalScript {

namespace {

const char16_t* const kOperatorSymbols[] = {u"+",  u"-",  u"*",  u"/", u"div", u"mod", u"and", u"or", u"xor", u"shl",
                                            u"shr", u"=",  u"<>", u"<", u"<=",  u">",   u">=",  u"in", u"is"};

enum TvpsNumKind : uint8_t { nkNone, nkInt, nkCurr, nkFloat };

// Emptied frames kept for reuse at most; more are deleted when their calls end.
constexpr size_t kFramePoolSize = 256;

TvpsNumKind InterpNumKind(const TvpsValue& v) {
  switch (v.Kind) {
    case vskBool:
    case vskInt:
      return nkInt;
    case vskFloat:
      return nkFloat;
    case vskCurr:
      return nkCurr;
    default:
      return nkNone;
  }
}

[[noreturn]] void InterpMismatch(TvpsBinaryOp op, const TvpsValue& l, const TvpsValue& r) {
  TvpsText hint;
  if (op == boAdd && ((l.Kind == vskString) != (r.Kind == vskString))) hint = u" (Zahl mit IntToStr/FloatToStr umwandeln)";
  throw VpsRuntimeError(u"Operator " + TvpsText(kOperatorSymbols[op]) + u" passt nicht zu " + VpsKindName(l) + u" und " +
                        VpsKindName(r) + hint + u".");
}

// 64-bit integer arithmetic that wraps around, done in unsigned types.
int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// How many value cells a default value of this type holds (saturating): static arrays
// nested in each other multiply.
int64_t InterpCellCount(const TvpsType* type) {
  constexpr __int128 kCap = static_cast<__int128>(1) << 50;
  if (!type) return 1;
  if (type->Kind == vtArray && type->IsStatic) {
    __int128 n = static_cast<__int128>(type->StaticHigh) - type->StaticLow + 1;
    if (n < 0) n = 0;
    if (n > kCap) return static_cast<int64_t>(kCap);
    __int128 total = n * InterpCellCount(type->ElemType);
    return static_cast<int64_t>(std::min(total, kCap));
  }
  if (type->Kind == vtRecord) {
    __int128 total = 1;
    for (const TvpsField& f : type->Fields) total = std::min(total + InterpCellCount(f.FieldType), kCap);
    return static_cast<int64_t>(total);
  }
  return 1;
}

bool NeedsCellCheck(const TvpsType* type) {
  return type && ((type->Kind == vtArray && type->IsStatic) || type->Kind == vtRecord);
}

// The element at a script index, with the array's own range error when it is outside.
TvpsValue* InterpElement(IvpsArray& array, int64_t index, int32_t& offset) {
  __int128 off = static_cast<__int128>(index) - array.GetLow();
  if (off < 0 || off >= array.GetCount()) {
    // Let the storage word the error; an offset beyond 32 bits is outside as well.
    offset = off < 0 ? -1 : array.GetCount();
    if (off < INT32_MIN || off > INT32_MAX) {
      throw VpsRuntimeError(u"Arrayindex " + VpsIntText(index) + u" außerhalb des Bereichs " +
                            VpsIntText(array.GetLow()) + u".." + VpsIntText(array.GetLow() + array.GetCount() - 1) + u".");
    }
    offset = static_cast<int32_t>(off);
  } else {
    offset = static_cast<int32_t>(off);
  }
  return array.ItemPtr(offset);
}

TvpsValue OneChar(char16_t c) {
  TvpsValue v;
  VpsStr(v, TvpsText(1, c));
  return v;
}

TvpsValue StrValue(TvpsText text) {
  TvpsValue v;
  VpsStr(v, std::move(text));
  return v;
}

TvpsValue IntValue(int64_t i) {
  TvpsValue v;
  VpsInt(v, i);
  return v;
}

// An integer or truth value, built where the caller returns it.
[[gnu::always_inline]] inline TvpsValue ScalarValue(TvpsKind kind, int64_t bits) {
  TvpsValue v;
  v.Kind = kind;
  v.I = bits;
  return v;
}

[[gnu::always_inline]] inline void StoreTyped(TvpsValue& target, const TvpsValue& value, TvpsType* type) {
  // An integer into an integer variable, the common case, needs no conversion.
  if (type && type->Kind == vtInt && value.Kind == vskInt) {
    VpsInt(target, value.I);
    return;
  }
  if (type)
    VpsCoerce(target, value, type);
  else
    VpsCopyValue(target, value);
}

// Expressions whose evaluation cannot change a script variable.
bool InterpPureExprGeneral(const TvpsExpr& e);

// A variable, a constant or a literal, or one operator over two of them (an index, a
// length): answered here without a call; anything else by the general walk.
[[gnu::always_inline]] inline bool InterpPureLeaf(const TvpsExpr& e, bool& pure) {
  if (e.NodeClass == ncLiteral) return pure = true;
  if (e.NodeClass != ncIdentExpr) return false;
  const TvpsBindingKind k = static_cast<const TvpsIdentExpr&>(e).Binding.Kind;
  pure = k == bkLocal || k == bkGlobal || k == bkConst;
  return true;
}

[[gnu::always_inline]] inline bool InterpPureExpr(const TvpsExpr& e) {
  bool pure = false;
  if (InterpPureLeaf(e, pure)) return pure;
  if (e.NodeClass == ncBinaryExpr) {
    const auto& b = static_cast<const TvpsBinaryExpr&>(e);
    bool left = false, right = false;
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
      return InterpMayBeVariable(*static_cast<const TvpsMemberExpr&>(e).Obj);
    case ncIndexExpr:
      return InterpMayBeVariable(*static_cast<const TvpsIndexExpr&>(e).Base);
    default:
      return false;
  }
}

const TvpsClassInfo& ExceptionInfoClass() {
  static const TvpsClassInfo info = [] {
    TvpsClassInfo c;
    c.Name = u"TvpsExceptionInfo";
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

TvpsValue* TvpsAlias::Resolve() const {
  if (Ptr) return Ptr;
  if (InRecord) return static_cast<IvpsRecord*>(static_cast<IvpsInterface*>(Holder.get()))->FieldPtr(Index);
  // Outside records the holder is always an array's storage.
  return static_cast<IvpsArray*>(Holder.get())->ItemPtr(Index);
}

enum TvpsRefKind : uint8_t { rkPtr, rkHostVar, rkMember, rkIndexed, rkStrChar };

struct TvpsInterpreter::Place {
  TvpsRefKind Kind = rkPtr;
  TvpsAlias Where;
  TvpsType* TargetType = nullptr;
  int32_t HostIndex = 0;
  TvpsObject* Obj = nullptr;
  TvpsText Name;
  TvpsArgs Indexes;
  int32_t CharIndex = 0;
  TvpsMemberExpr* Member = nullptr;  // rkMember: the node that remembers the property
};

// Raises the depth abort when the native stack is nearly used up: deep expressions inside
// deep calls end here before the stack runs out, whatever the frame sizes of the build.
class TvpsInterpreter::NativeGuard {
 public:
  [[gnu::always_inline]] explicit NativeGuard(const TvpsInterpreter& interp) {
    if (static_cast<const char*>(__builtin_frame_address(0)) < interp.FStackFloor)
      throw EvpsAbort(u"Aufruftiefe " + VpsIntText(interp.FMaxDepth) + u" überschritten (Rekursion ohne Ende?).");
  }
};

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

[[gnu::always_inline]] inline void TvpsInterpreter::ReleaseFrame(TvpsFrame* frame) noexcept {
  if (FFramePool.size() >= kFramePoolSize) {
    delete frame;
    return;
  }
  // Values and aliases are let go now, not at the frame's next use; the cells stay for
  // that use, as null values.
  for (TvpsValue& slot : frame->Slots) VpsNull(slot);
  if (frame->HasRefs) {
    for (TvpsAlias& alias : frame->Refs) {
      if (alias.IsSet()) alias = TvpsAlias();
    }
    frame->HasRefs = false;
  }
  FFramePool.push_back(frame);
}

void TvpsInterpreter::DropFramesAbove(size_t count) noexcept {
  while (FFrames.size() > count) {
    TvpsFrame* frame = FFrames.back();
    FFrames.pop_back();
    ReleaseFrame(frame);
  }
}

void TvpsInterpreter::DeleteFrames() noexcept {
  for (TvpsFrame* frame : FFrames) delete frame;
  for (TvpsFrame* frame : FFramePool) delete frame;
  FFrames.clear();
  FFramePool.clear();
  FFrame = nullptr;
}

void TvpsInterpreter::SetTimeLimit(int64_t milliseconds) {
  FTimeLimitMs = milliseconds > 0 ? milliseconds : 0;
  FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeLimitMs);
}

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
  if (!base || size == 0) {
    FStackFloor = here - 4 * 1024 * 1024;
  } else {
    // A reserve for host functions, the library and the unwinding of the abort.
    size_t reserve = std::max<size_t>(256 * 1024, size / 8);
    FStackFloor = static_cast<const char*>(base) + std::min(reserve, size / 2);
  }
  threadFloor = FStackFloor;
}

void TvpsInterpreter::LeaveRun() { --FRunDepth; }

namespace {
struct InterpRunScope {
  explicit InterpRunScope(std::function<void()> leave) : Leave(std::move(leave)) {}
  ~InterpRunScope() { Leave(); }
  std::function<void()> Leave;
};
}  // namespace

void TvpsInterpreter::DefaultValue(TvpsValue& target, TvpsType* type) {
  if (NeedsCellCheck(type)) FBudget->CheckArray(InterpCellCount(type));
  VpsDefaultValue(target, type);
}

void TvpsInterpreter::SetArrayLength(TvpsValue* variable, const std::shared_ptr<IvpsInterface>& storage,
                                     int64_t count, int32_t callerHolds) {
  IvpsArray& array = *static_cast<IvpsArray*>(storage.get());
  if (count < 0) {
    array.SetCount(-1);
    return;
  }
  const TvpsType* elem = array.GetElemType();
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
  if (!variable || variable->Kind != vskArray || !variable->Ref || !InterpPureExpr(*call.Args[1])) return false;
  try {
    SetArrayLength(variable, variable->Ref, IntOf(*call.Args[1]), 0);
  } catch (...) {
    Reposition(call);
  }
  return true;
}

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
  PlanStepChecks();
  FStopRequested.store(false, std::memory_order_relaxed);
  FFlow = flNormal;
  FInitialized = false;
  FGlobals.clear();
  FGlobals.resize(FProgram.GlobalNames.size());
  auto mainFrame = std::make_unique<TvpsFrame>();
  FFrames.push_back(mainFrame.get());
  FFrame = mainFrame.release();
  for (auto& declPtr : FProgram.Globals) {
    TvpsVarDecl& decl = *declPtr;
    try {
      DefaultValue(FGlobals[decl.Slot], decl.VarType);
    } catch (...) {
      Reposition(decl);
    }
  }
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

void TvpsInterpreter::RunMain() {
  EnterRun();
  InterpRunScope scope([this] { LeaveRun(); });
  if (!FInitialized) Initialize();
  FFlow = flNormal;
  ExecBlock(FProgram.Main.get());
  FFlow = flNormal;
}

TvpsValue TvpsInterpreter::Call(const TvpsText& name, const TvpsArgs& args) {
  int32_t index = FProgram.FindRoutine(name);
  if (index < 0) throw EvpsRuntimeError(u"Das Skript enthält keine Routine " + name + u".");
  return CallAt(index, args);
}

TvpsValue TvpsInterpreter::CallAt(int32_t index, const TvpsArgs& args) {
  if (index < 0 || static_cast<size_t>(index) >= FProgram.Routines.size())
    throw EvpsRuntimeError(u"Das Skript enthält keine Routine Nummer " + VpsIntText(index) + u".");
  TvpsRoutine& routine = *FProgram.Routines[index];
  auto count = static_cast<int32_t>(args.size());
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
      StoreTyped(FGlobals[i], value, FProgram.GlobalTypes[i]);
      return true;
    }
  return false;
}

std::vector<TvpsText> TvpsInterpreter::CurrentVariables() const {
  std::vector<TvpsText> lines;
  if (FFrame && FFrame->Routine) {
    const TvpsRoutine& r = *FFrame->Routine;
    for (size_t i = 0; i < FFrame->Slots.size(); ++i) {
      TvpsText name = i < r.LocalNames.size() ? r.LocalNames[i] : TvpsText();
      const TvpsValue* v = &FFrame->Slots[i];
      if (FFrame->Refs[i].IsSet()) {
        try {
          v = FFrame->Refs[i].Resolve();
        } catch (const std::exception&) {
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

TvpsText TvpsInterpreter::CallStackText() const {
  TvpsText out;
  for (size_t i = FFrames.size(); i-- > 0;) {
    const TvpsFrame& f = *FFrames[i];
    if (!out.empty()) out += u" <- ";
    out += (f.Routine ? f.Routine->Name : TvpsText(u"Hauptprogramm")) + u" (Zeile " + VpsIntText(f.Line) + u")";
  }
  return out;
}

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
    EvpsRuntimeError n(text(e), at.Line, at.Col);
    n.CallStack = CallStackText();
    throw n;
  } catch (const std::exception& e) {
    EvpsRuntimeError n(VpsFromUtf8(e.what()), at.Line, at.Col);
    n.CallStack = CallStackText();
    throw n;
  }
}

[[gnu::always_inline]] inline TvpsValue& TvpsInterpreter::SlotRef(TvpsFrame& frame, int32_t slot) {
  if (frame.HasRefs) {
    const TvpsAlias& alias = frame.Refs[slot];
    if (alias.IsSet()) return *alias.Resolve();
  }
  return frame.Slots[slot];
}

[[gnu::always_inline]] inline const TvpsValue* TvpsInterpreter::Operand(TvpsExpr& expr) {
  if (expr.NodeClass == ncLiteral) return &static_cast<TvpsLiteral&>(expr).Value;
  if (expr.NodeClass != ncIdentExpr) return nullptr;
  const TvpsBinding& b = static_cast<TvpsIdentExpr&>(expr).Binding;
  if (b.Kind == bkGlobal) return &FGlobals[b.Index];
  // A var parameter is looked up through its alias by Eval, which words its errors.
  if (b.Kind == bkLocal && (!FFrame->HasRefs || !FFrame->Refs[b.Index].IsSet())) return &FFrame->Slots[b.Index];
  return nullptr;
}

// An integer or truth value read where it lives, or two integer operands under an
// arithmetic or comparison operator: answered here without an evaluation call, with the
// result Eval would give. False for anything else.
[[gnu::always_inline]] inline bool TvpsInterpreter::FastScalar(TvpsExpr& expr, TvpsKind& kind, int64_t& bits) {
  if (expr.NodeClass != ncBinaryExpr) {
    const TvpsValue* v = Operand(expr);
    if (!v || (v->Kind != vskInt && v->Kind != vskBool)) return false;
    kind = v->Kind;
    bits = v->I;
    return true;
  }
  auto& e = static_cast<TvpsBinaryExpr&>(expr);
  if (!(e.Op <= boGe && (e.Op <= boMul || e.Op >= boEq))) return false;
  const TvpsValue* right = Operand(*e.Right);
  if (!right || right->Kind != vskInt) return false;
  const TvpsValue* left = Operand(*e.Left);
  if (!left || left->Kind != vskInt) return false;
  const int64_t a = left->I, b = right->I;
  switch (e.Op) {
    case boAdd:
      kind = vskInt;
      bits = WrapAdd(a, b);
      return true;
    case boSub:
      kind = vskInt;
      bits = WrapSub(a, b);
      return true;
    case boMul:
      kind = vskInt;
      bits = WrapMul(a, b);
      return true;
    default:
      kind = vskBool;
      bits = e.Op == boEq ? a == b : e.Op == boNe ? a != b : e.Op == boLt ? a < b : e.Op == boLe ? a <= b
             : e.Op == boGt                          ? a > b
                                                     : a >= b;
      return true;
  }
}

// A condition's truth.
[[gnu::always_inline]] inline bool TvpsInterpreter::Truth(TvpsExpr& cond) {
  TvpsKind kind;
  int64_t bits;
  if (FastScalar(cond, kind, bits)) return bits != 0;
  const TvpsValue v = Eval(cond);
  return v.Kind == vskBool ? v.I != 0 : VpsToBool(v);
}

// An expression's value as an integer (VpsToInt of its value).
[[gnu::always_inline]] inline int64_t TvpsInterpreter::IntOf(TvpsExpr& expr) {
  TvpsKind kind;
  int64_t bits;
  if (FastScalar(expr, kind, bits)) return bits;
  return VpsToInt(Eval(expr));
}

// A scalar from FastScalar into a typed cell, as StoreTyped would store its value.
[[gnu::always_inline]] inline void StoreScalar(TvpsValue& target, TvpsKind kind, int64_t bits, TvpsType* type) {
  if (type && type->Kind == vtInt && kind == vskInt) {
    VpsInt(target, bits);
    return;
  }
  TvpsValue v;
  v.Kind = kind;
  v.I = bits;
  StoreTyped(target, v, type);
}

// ---- Statements ------------------------------------------------------------------------

// The checks of a step, in one test against a step count planned ahead: the rest runs
// only when a limit or an event may answer, or when a stop was asked for (Stop plans the
// checks for the next step).
[[gnu::always_inline]] inline void TvpsInterpreter::Step(const TvpsNode& at) {
  ++FSteps;
  FCurrentLine = at.Line;
  FFrame->Line = at.Line;
  if (FSteps >= FCheckAt.load(std::memory_order_relaxed)) [[unlikely]]
    StepChecks(at);
}

void TvpsInterpreter::PlanStepChecks() {
  int64_t at = std::numeric_limits<int64_t>::max();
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

void TvpsInterpreter::StepChecksAt(const TvpsNode& at) {
  if (FStopRequested.load(std::memory_order_relaxed)) throw EvpsAbort(u"Ausführung abgebrochen.");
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

void TvpsInterpreter::ExecBlock(TvpsCompound* block) {
  if (!block) return;
  for (auto& s : block->Stmts) {
    Exec(s.get());
    if (FFlow != flNormal) return;
  }
}

void TvpsInterpreter::Exec(TvpsStmt* stmt) {
  if (!stmt) return;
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
      current = next;
    }
  } catch (...) {
    Reposition(*current);
  }
}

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
          if (left.Binding.Kind == target.Binding.Kind && left.Binding.Index == target.Binding.Index) {
            TvpsValue& slot = target.Binding.Kind == bkLocal ? SlotRef(*FFrame, target.Binding.Index)
                                                             : FGlobals[target.Binding.Index];
            if (slot.Kind == vskString && InterpPureExpr(*sum.Right) && (!target.Binding.TypeRef || target.Binding.TypeRef->Kind == vtString ||
                                           target.Binding.TypeRef->Kind == vtVariant)) {
              TvpsValue right = Eval(*sum.Right);
              if (right.Kind == vskString) {
                TvpsValue& again = target.Binding.Kind == bkLocal ? SlotRef(*FFrame, target.Binding.Index)
                                                                  : FGlobals[target.Binding.Index];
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
          std::shared_ptr<IvpsInterface> hold = base->Ref;
          IvpsArray& array = *base->Array();
          int32_t offset = 0;
          TvpsValue* item = InterpElement(array, index, offset);
          StoreTyped(*item, value, array.GetElemType());
          return;
        }
      }
      Place place = Resolve(*s.Target);
      WritePlace(place, value);
      return;
    }
    case ncExprStmt: {
      TvpsExpr& e = *static_cast<TvpsExprStmt&>(stmt).Expr;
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
        Step(s);
      }
    }
    case ncRepeat: {
      auto& s = static_cast<TvpsRepeat&>(stmt);
      for (;;) {
        ExecBlock(s.Body.get());
        if (LoopFlow()) return;
        Step(s);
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
  if (s.Down ? start < end : start > end) return;
  for (int64_t counter = start;;) {
    TvpsValue& slot = var.Binding.Kind == bkLocal ? SlotRef(*FFrame, var.Binding.Index) : FGlobals[var.Binding.Index];
    if (chars)
      VpsStr(slot, TvpsText(1, static_cast<char16_t>(counter)));
    else
      VpsInt(slot, counter);
    Exec(s.Body.get());
    if (LoopFlow()) return;
    Step(s);
    if (counter == end) return;
    counter += s.Down ? -1 : 1;
  }
}

void TvpsInterpreter::ExecForIn(TvpsForIn& s) {
  TvpsIdentExpr& var = *s.Variable;
  TvpsValue collection = Eval(*s.Collection);
  auto store = [&](const TvpsValue& item) {
    TvpsValue& slot = var.Binding.Kind == bkLocal ? SlotRef(*FFrame, var.Binding.Index) : FGlobals[var.Binding.Index];
    StoreTyped(slot, item, var.Binding.TypeRef);
  };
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
      [[fallthrough]];
    default:
      throw VpsRuntimeError(u"for-in über " + VpsKindName(collection) + u" ist nicht möglich.");
  }
}

void TvpsInterpreter::ExecCase(TvpsCase& s) {
  TvpsValue selector = Eval(*s.Expr);
  for (auto& branch : s.Branches)
    if (InSet(selector, branch->Labels)) {
      Exec(branch->Stmt.get());
      return;
    }
  ExecBlock(s.ElseStmt.get());
}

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
    TvpsFlow saved = FFlow;
    FFlow = flNormal;
    ExecBlock(s.FinallyBody.get());
    if (FFlow == flNormal) FFlow = saved;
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
  if (!caught) return;
  DropFramesAbove(frameCount);
  FFrame = frame;
  FFlow = flNormal;
  TvpsExceptionInfo* current = info.get();
  FExceptions.push_back(std::move(info));
  TvpsValue* varSlot = nullptr;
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
    cleanUp();
    throw;
  }
  cleanUp();
}

void TvpsInterpreter::ExecRaise(TvpsRaise& s) {
  TvpsText message;
  if (s.Expr) {
    TvpsValue v = Eval(*s.Expr);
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
        if (v.Kind == vskRecord)
          throw VpsRuntimeError(u"Feld " + e.Name + u" eines Zwischenergebnisses kann nicht geändert werden.");
        p.Kind = rkMember;
        p.Obj = VpsToObject(v);
        p.Name = e.Name;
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
          for (auto& index : e.Indexes) p.Indexes.push_back(Eval(*index));
          return p;
        }
        if (v.Kind == vskArray) throw VpsRuntimeError(u"Element einer Host-Eigenschaft kann nicht direkt geändert werden.");
        throw VpsRuntimeError(VpsKindName(v) + u" kann nicht indiziert werden.");
      }
      TvpsAlias current = base.Where;
      TvpsType* type = base.TargetType;
      for (size_t i = 0; i < e.Indexes.size(); ++i) {
        int64_t index = VpsToInt(Eval(*e.Indexes[i]));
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
      if (holder->Kind != vskString || place.CharIndex > static_cast<int32_t>(holder->S.size()))
        throw VpsRuntimeError(u"Stringindex " + VpsIntText(place.CharIndex) + u" außerhalb von 1.." +
                              VpsIntText(holder->Kind == vskString ? static_cast<int64_t>(holder->S.size()) : 0) + u".");
      return OneChar(holder->S[place.CharIndex - 1]);
    }
  }
  return {};
}

void TvpsInterpreter::WritePlace(const Place& place, const TvpsValue& value) {
  switch (place.Kind) {
    case rkPtr:
      StoreTyped(*place.Where.Resolve(), value, place.TargetType);
      return;
    case rkHostVar: {
      const TvpsHostVariable& var = FHost.VariableRef(place.HostIndex);
      if (!var.Setter) throw VpsRuntimeError(u"Kein zuweisbares Ziel.");
      var.Setter(value);
      return;
    }
    case rkMember:
      if (place.Obj && place.Member) {
        if (const TvpsClassInfo* cls = place.Obj->ClassInfo()) {
          TvpsMemberExpr& m = *place.Member;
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
      if (text.size() != 1) throw VpsRuntimeError(u"Einem String-Element kann nur ein Zeichen zugewiesen werden.");
      TvpsValue* holder = place.Where.Resolve();
      if (holder->Kind != vskString || place.CharIndex > static_cast<int32_t>(holder->S.size()))
        throw VpsRuntimeError(u"Stringindex " + VpsIntText(place.CharIndex) + u" außerhalb von 1.." +
                              VpsIntText(holder->Kind == vskString ? static_cast<int64_t>(holder->S.size()) : 0) + u".");
      holder->S.Mut()[place.CharIndex - 1] = text[0];
      return;
    }
  }
}

// ---- Expressions -----------------------------------------------------------------------

// A call with its argument list: routines of integers only take the direct road.
[[gnu::always_inline]] inline TvpsValue TvpsInterpreter::CallWithArgs(TvpsRoutine& routine,
                                                                       std::vector<TvpsExprPtr>& argExprs) {
  if (static_cast<int64_t>(argExprs.size()) == routine.DirectArgs) return CallDirect(routine, argExprs);
  return CallRoutine(routine, &argExprs, nullptr);
}

TvpsValue TvpsInterpreter::Eval(TvpsExpr& expr) {
  NativeGuard guard(*this);
  try {
    return EvalInner(expr);
  } catch (...) {
    Reposition(expr);
  }
}

// Eval for an operand: a call of a script routine goes to the routine at once, with the
// stack check and the error position Eval gives it.
[[gnu::always_inline]] inline TvpsValue TvpsInterpreter::EvalOperand(TvpsExpr& expr) {
  if (expr.NodeClass == ncCallExpr) {
    auto& call = static_cast<TvpsCallExpr&>(expr);
    if (call.Callee->NodeClass == ncIdentExpr) {
      const TvpsBinding& b = static_cast<TvpsIdentExpr&>(*call.Callee).Binding;
      if (b.Kind == bkRoutine) {
        NativeGuard guard(*this);
        try {
          return CallWithArgs(*FProgram.Routines[b.Index], call.Args);
        } catch (...) {
          Reposition(expr);
        }
      }
    }
  }
  return Eval(expr);
}

// Eval for the value of an assignment that FastScalar has not answered: an operator then
// needs the general path at once, with the stack check and the error position Eval gives it.
[[gnu::always_inline]] inline TvpsValue TvpsInterpreter::EvalAssigned(TvpsExpr& expr) {
  if (expr.NodeClass != ncBinaryExpr) return EvalOperand(expr);
  NativeGuard guard(*this);
  try {
    return EvalBinaryGeneral(static_cast<TvpsBinaryExpr&>(expr));
  } catch (...) {
    Reposition(expr);
  }
}

[[gnu::always_inline]] inline TvpsValue TvpsInterpreter::EvalInner(TvpsExpr& expr) {
  switch (expr.NodeClass) {
    case ncLiteral:
      return static_cast<TvpsLiteral&>(expr).Value;
    case ncIdentExpr:
      return EvalIdent(static_cast<TvpsIdentExpr&>(expr));
    case ncMemberExpr:
      return EvalMember(static_cast<TvpsMemberExpr&>(expr));
    case ncIndexExpr:
      return EvalIndex(static_cast<TvpsIndexExpr&>(expr));
    case ncCallExpr: {
      // A call of a script routine, the common call, goes there at once.
      auto& call = static_cast<TvpsCallExpr&>(expr);
      if (call.Callee->NodeClass == ncIdentExpr) {
        const TvpsBinding& b = static_cast<TvpsIdentExpr&>(*call.Callee).Binding;
        if (b.Kind == bkRoutine) return CallWithArgs(*FProgram.Routines[b.Index], call.Args);
      }
      return EvalCall(call);
    }
    case ncUnaryExpr:
      return EvalUnary(static_cast<TvpsUnaryExpr&>(expr));
    case ncBinaryExpr:
      return EvalBinary(static_cast<TvpsBinaryExpr&>(expr));
    case ncSetExpr:
      return EvalArrayLiteral(static_cast<TvpsSetExpr&>(expr));
    default:
      throw VpsRuntimeError(u"Unbekannter Ausdruck.");
  }
}

TvpsValue TvpsInterpreter::EvalIdent(TvpsIdentExpr& e) {
  const TvpsBinding& b = e.Binding;
  switch (b.Kind) {
    case bkLocal:
      return SlotRef(*FFrame, b.Index);
    case bkGlobal:
      return FGlobals[b.Index];
    case bkConst:
      return b.Value;
    case bkRoutine:
      return CallRoutine(*FProgram.Routines[b.Index], nullptr, nullptr);
    case bkHostFunc:
      return FHost.FunctionRef(b.Index).Func({});
    case bkStdFunc:
      return FStd.FunctionRef(b.Index).Func({});
    case bkHostVar:
      return FHost.VariableRef(b.Index).Getter();
    case bkHostObject: {
      TvpsValue v;
      if (TvpsObject* obj = FHost.ObjectAt(b.Index)) VpsObject(v, obj);
      return v;
    }
    case bkHostClass:
      throw VpsRuntimeError(u"Klasse " + e.Name + u": " + e.Name + u".Create verwenden.");
    case bkBuiltin:
      if (b.Index == biExceptionMessage)
        return StrValue(FExceptions.empty() ? TvpsText() : FExceptions.back()->FMessage);
      throw VpsRuntimeError(e.Name + u" braucht Argumente.");
    default:
      throw VpsRuntimeError(e.Name + u" ist hier nicht möglich.");
  }
}

TvpsValue TvpsInterpreter::EvalMember(TvpsMemberExpr& e) {
  if (e.Obj->NodeClass == ncIdentExpr) {
    const TvpsBinding& b = static_cast<TvpsIdentExpr&>(*e.Obj).Binding;
    if (b.Kind == bkHostClass && VpsSameName(e.Name, u"Create")) {
      TvpsValue v;
      VpsObject(v, FCreated.Add(VpsCreateObject(FHost.ClassAt(b.Index), {})));
      return v;
    }
    if (b.Kind == bkBuiltin && b.Index == biException) return StrValue({});
  }
  TvpsValue owner = Eval(*e.Obj);
  if (owner.Kind == vskNull || (owner.Kind == vskObject && !owner.Obj))
    throw VpsRuntimeError(u"Zugriff auf " + e.Name + u" über nil.");
  if (owner.Kind == vskRecord && owner.Record()) {
    IvpsRecord* record = owner.Record();
    int field = record->RecordType()->FieldIndex(e.Name);
    if (field < 0) throw VpsRuntimeError(u"Record " + record->RecordType()->Name + u" hat kein Feld " + e.Name + u".");
    return *record->FieldPtr(field);
  }
  if (owner.Kind != vskObject) throw VpsRuntimeError(VpsKindName(owner) + u" hat kein Element " + e.Name + u".");
  if (const TvpsClassInfo* cls = owner.Obj->ClassInfo()) {
    if (cls != e.ReadClass) {
      const TvpsPropertyInfo* prop = VpsFindPropertyInfo(cls, e.Name, false);
      e.ReadClass = cls;
      e.ReadProperty = prop && prop->Read ? prop : nullptr;
    }
    if (e.ReadProperty) return VpsFromHostValue(e.ReadProperty->Read(*owner.Obj));
  }
  TvpsValue v;
  if (VpsGetProperty(owner.Obj, e.Name, v)) return v;
  if (VpsHasMethod(owner.Obj, e.Name) || VpsSameName(e.Name, u"Free"))
    return VpsInvokeMethod(owner.Obj, e.Name, {}, &FCreated);
  throw VpsRuntimeError(owner.Obj->ClassName() + u" hat kein Element " + e.Name + u".");
}

TvpsValue TvpsInterpreter::EvalIndex(TvpsIndexExpr& e) {
  if (e.Base->NodeClass == ncMemberExpr) {
    auto& member = static_cast<TvpsMemberExpr&>(*e.Base);
    // Evaluated once: an owner that is no object continues below with its value.
    TvpsValue owner = Eval(*member.Obj);
    if (owner.Kind == vskObject && owner.Obj) {
      TvpsArgs indexes;
      for (auto& index : e.Indexes) indexes.push_back(Eval(*index));
      TvpsValue v;
      if (VpsGetIndexedProperty(owner.Obj, member.Name, indexes, v)) return v;
    }
  }
  TvpsValue current = Eval(*e.Base);
  for (size_t i = 0; i < e.Indexes.size(); ++i) {
    if (current.Kind == vskObject && current.Obj) {
      TvpsArgs rest;
      for (size_t j = i; j < e.Indexes.size(); ++j) rest.push_back(Eval(*e.Indexes[j]));
      TvpsValue v;
      if (!VpsGetIndexedProperty(current.Obj, {}, rest, v))
        throw VpsRuntimeError(current.Obj->ClassName() + u" hat keine Standardeigenschaft mit Index.");
      return v;
    }
    TvpsValue indexValue = Eval(*e.Indexes[i]);
    if (current.Kind == vskString) {
      int64_t index = VpsToInt(indexValue);
      if (index < 1 || index > static_cast<int64_t>(current.S.size()))
        throw VpsRuntimeError(u"Stringindex " + VpsIntText(index) + u" außerhalb von 1.." +
                              VpsIntText(static_cast<int64_t>(current.S.size())) + u".");
      current = OneChar(current.S[static_cast<size_t>(index - 1)]);
      continue;
    }
    if (current.Kind == vskArray && current.Array()) {
      int32_t offset = 0;
      TvpsValue item = *InterpElement(*current.Array(), VpsToInt(indexValue), offset);
      current = std::move(item);
      continue;
    }
    throw VpsRuntimeError(VpsKindName(current) + u" kann nicht indiziert werden.");
  }
  return current;
}

TvpsValue TvpsInterpreter::CastTo(TvpsType* type, const TvpsValue& value) {
  TvpsValue out;
  switch (type->Kind) {
    case vtInt:
      if (value.Kind == vskString && value.S.size() == 1) {
        VpsInt(out, value.S[0]);
      } else if (value.Kind == vskFloat) {
        TvpsValue t;
        VpsFloat(t, std::trunc(value.F));
        VpsInt(out, VpsToInt(t));
      } else if (value.Kind == vskCurr) {
        VpsInt(out, value.C / 10000);
      } else {
        VpsInt(out, VpsToInt(value));
      }
      return out;
    case vtChar:
      if (value.Kind == vskBool || value.Kind == vskInt) return OneChar(static_cast<char16_t>(value.I & 0xFFFF));
      VpsCoerce(out, value, type);
      return out;
    default:
      VpsCoerce(out, value, type);
      return out;
  }
}

TvpsValue TvpsInterpreter::EvalCall(TvpsCallExpr& e) {
  if (e.Callee->NodeClass == ncIdentExpr) {
    auto& ident = static_cast<TvpsIdentExpr&>(*e.Callee);
    const TvpsBinding& b = ident.Binding;
    switch (b.Kind) {
      case bkRoutine:
        return CallWithArgs(*FProgram.Routines[b.Index], e.Args);
      case bkHostFunc:
      case bkStdFunc: {
        TvpsArgs args;
        args.reserve(e.Args.size());
        for (auto& a : e.Args) args.push_back(Eval(*a));
        return (b.Kind == bkHostFunc ? FHost : FStd).FunctionRef(b.Index).Func(args);
      }
      case bkBuiltin:
        return CallBuiltin(b.Index, e);
      case bkType:
        return CastTo(b.TypeRef, Eval(*e.Args.at(0)));
      default:
        throw VpsRuntimeError(u"Dieser Ausdruck kann nicht aufgerufen werden.");
    }
  }
  if (e.Callee->NodeClass == ncMemberExpr) {
    auto& member = static_cast<TvpsMemberExpr&>(*e.Callee);
    if (member.Obj->NodeClass == ncIdentExpr) {
      auto& ident = static_cast<TvpsIdentExpr&>(*member.Obj);
      const TvpsBinding& b = ident.Binding;
      if (b.Kind == bkBuiltin && b.Index == biException) {
        TvpsArgs args;
        for (auto& a : e.Args) args.push_back(Eval(*a));
        if (VpsSameName(member.Name, u"CreateFmt")) {
          int32_t format = FStd.FindFunction(u"Format");
          if (format < 0) throw VpsRuntimeError(u"Format gibt es nicht.");
          return StrValue(VpsToText(FStd.FunctionRef(format).Func(args)));
        }
        return StrValue(args.empty() ? TvpsText() : VpsToText(args[0]));
      }
      if (b.Kind == bkHostClass) {
        const TvpsClassInfo* cls = FHost.ClassAt(b.Index);
        if (!VpsSameName(member.Name, u"Create"))
          throw VpsRuntimeError(cls->Name + u"." + member.Name + u": nur Create ist möglich.");
        TvpsArgs args;
        for (auto& a : e.Args) args.push_back(Eval(*a));
        TvpsValue v;
        VpsObject(v, FCreated.Add(VpsCreateObject(cls, args)));
        return v;
      }
    }
    TvpsValue owner = Eval(*member.Obj);
    TvpsArgs args;
    for (auto& a : e.Args) args.push_back(Eval(*a));
    if (owner.Kind != vskObject || !owner.Obj)
      throw VpsRuntimeError(VpsKindName(owner) + u" ist kein Objekt (Aufruf von " + member.Name + u").");
    return VpsInvokeMethod(owner.Obj, member.Name, args, &FCreated);
  }
  throw VpsRuntimeError(u"Dieser Ausdruck kann nicht aufgerufen werden.");
}

// A frame for a call: a spare one from the pool (its cells null values, as its last call
// left them) or a new one.
[[gnu::always_inline]] inline TvpsFrame* TvpsInterpreter::TakeFrame() {
  if (FFramePool.empty()) return new TvpsFrame();
  TvpsFrame* frame = FFramePool.back();
  FFramePool.pop_back();
  return frame;
}

// The frame set up for a call of routine: its cells as many as the routine's slots.
[[gnu::always_inline]] inline void TvpsInterpreter::FitFrame(TvpsFrame& frame, TvpsRoutine& routine) {
  frame.Routine = &routine;
  if (frame.SlotCount != routine.SlotCount) {
    frame.Slots.resize(static_cast<size_t>(routine.SlotCount));
    frame.Refs.resize(static_cast<size_t>(routine.SlotCount));
    frame.SlotCount = routine.SlotCount;
  }
  frame.Line = routine.Line;
}

// The arguments are integers before a frame is taken, and the frame's cells (null values
// without storage, as the pool keeps them) are set without releasing anything.
TvpsValue TvpsInterpreter::CallDirect(TvpsRoutine& routine, std::vector<TvpsExprPtr>& argExprs) {
  if (static_cast<int64_t>(FFrames.size()) > FMaxDepth)
    throw EvpsAbort(u"Aufruftiefe " + VpsIntText(FMaxDepth) + u" überschritten (Rekursion ohne Ende?).");
  int64_t args[TvpsRoutine::kDirectParams];
  const size_t argc = argExprs.size();
  for (size_t i = 0; i < argc; ++i) {
    TvpsExpr& arg = *argExprs[i];
    TvpsKind kind;
    int64_t bits;
    if (FastScalar(arg, kind, bits) && kind == vskInt) {
      args[i] = bits;
    } else {
      // Anything else converts as it would into the parameter's cell.
      TvpsValue cell;
      StoreTyped(cell, Eval(arg), routine.Params[i].ParamType);
      args[i] = cell.I;
    }
  }
  if (routine.IntBody) {
    const int64_t result = RunIntBody(routine, args);
    return routine.IsFunction ? ScalarValue(vskInt, result) : TvpsValue();
  }
  struct FrameHold {
    TvpsInterpreter& Self;
    TvpsFrame* Frame;
    TvpsFrame* Caller;
    [[gnu::always_inline]] ~FrameHold() {
      Self.FFrames.pop_back();
      Self.FFrame = Caller;
      Self.ReleaseFrame(Frame);
    }
  };
  TvpsFrame* frame = TakeFrame();
  // Pushed before anything else can fail, so that the hold always pops it.
  FFrames.push_back(frame);
  FrameHold hold{*this, frame, FFrame};
  FitFrame(*frame, routine);
  TvpsValue* const slots = frame->Slots.data();
  for (int32_t i : routine.IntSlots) {
    slots[i].Kind = vskInt;
    slots[i].I = 0;
  }
  TvpsValue* const params = slots + routine.FirstParamSlot;
  for (size_t i = 0; i < argc; ++i) {
    params[i].Kind = vskInt;
    params[i].I = args[i];
  }
  FFrame = frame;
  if (TvpsCompound* body = routine.Body.get()) {
    for (auto& stmt : body->Stmts) {
      Exec(stmt.get());
      if (FFlow != flNormal) break;
    }
  }
  if (FFlow == flExit) FFlow = flNormal;
  if (!routine.IsFunction) return {};
  if (slots[0].Kind == vskInt) return ScalarValue(vskInt, slots[0].I);
  return std::move(slots[0]);
}

// ---- Integer bodies ----------------------------------------------------------------------
//
// What the general walk does for these statements and expressions, in the same order and
// with the same steps, without its checks: the compiler has made sure that every value here
// is an integer and that nothing fails but the limits, whose aborts carry their positions.

[[noreturn]] void TvpsInterpreter::DepthAbort(const TvpsNode& at) {
  EvpsAbort e(u"Aufruftiefe " + VpsIntText(FMaxDepth) + u" überschritten (Rekursion ohne Ende?).", at.Line, at.Col);
  e.CallStack = CallStackText();
  throw e;
}

[[gnu::always_inline]] inline int64_t TvpsInterpreter::RunIntBody(TvpsRoutine& routine, const int64_t* args) {
  struct FrameHold {
    TvpsInterpreter& Self;
    TvpsFrame* Frame;
    TvpsFrame* Caller;
    // The cells never held more than an integer: back to null values without a release.
    [[gnu::always_inline]] ~FrameHold() {
      Self.FFrames.pop_back();
      Self.FFrame = Caller;
      if (Self.FFramePool.size() >= kFramePoolSize) {
        delete Frame;
        return;
      }
      for (TvpsValue& slot : Frame->Slots) {
        slot.Kind = vskNull;
        slot.I = 0;
      }
      Self.FFramePool.push_back(Frame);
    }
  };
  TvpsFrame* frame = TakeFrame();
  // Pushed before anything else can fail, so that the hold always pops it.
  FFrames.push_back(frame);
  FrameHold hold{*this, frame, FFrame};
  FitFrame(*frame, routine);
  // The cells are null values without storage (as the pool keeps them): every one an integer
  // now, the parameters' from the arguments, the others 0.
  TvpsValue* const slots = frame->Slots.data();
  const size_t first = static_cast<size_t>(routine.FirstParamSlot), count = routine.Params.size();
  for (size_t i = 0, n = static_cast<size_t>(routine.SlotCount); i < n; ++i) {
    const size_t param = i - first;  // past count (wrapped) for the cells before the parameters
    slots[i].Kind = vskInt;
    slots[i].I = param < count ? args[param] : 0;
  }
  FFrame = frame;
  for (auto& stmt : routine.Body->Stmts) ExecInt(stmt.get(), slots);
  return routine.IsFunction ? slots[0].I : 0;
}

// A call in an integer body: the depth checks of CallDirect, then the arguments in the
// caller's frame.
int64_t TvpsInterpreter::CallInt(TvpsCallExpr& call, TvpsValue* slots) {
  if ((static_cast<const char*>(__builtin_frame_address(0)) < FStackFloor) |
      (static_cast<int64_t>(FFrames.size()) > FMaxDepth)) [[unlikely]]
    DepthAbort(call);
  TvpsRoutine& routine = *FProgram.Routines[static_cast<TvpsIdentExpr&>(*call.Callee).Binding.Index];
  int64_t args[TvpsRoutine::kDirectParams];
  for (size_t i = 0, n = call.Args.size(); i < n; ++i) args[i] = IntBodyOperand(*call.Args[i], slots);
  return RunIntBody(routine, args);
}

// A variable, constant or literal is read here, a call made here; an operator goes on in
// IntBodyValue.
[[gnu::always_inline]] inline int64_t TvpsInterpreter::IntBodyOperand(TvpsExpr& expr, TvpsValue* slots) {
  if (expr.NodeClass == ncIdentExpr) {
    const TvpsBinding& b = static_cast<TvpsIdentExpr&>(expr).Binding;
    return b.Kind == bkLocal ? slots[b.Index].I : b.Value.I;
  }
  if (expr.NodeClass == ncLiteral) return static_cast<TvpsLiteral&>(expr).Value.I;
  if (expr.NodeClass == ncCallExpr) return CallInt(static_cast<TvpsCallExpr&>(expr), slots);
  return IntBodyValue(expr, slots);
}

// An operator of an integer body.
int64_t TvpsInterpreter::IntBodyValue(TvpsExpr& expr, TvpsValue* slots) {
  auto& e = static_cast<TvpsBinaryExpr&>(expr);
  const int64_t a = IntBodyOperand(*e.Left, slots);
  const int64_t b = IntBodyOperand(*e.Right, slots);
  return e.Op == boAdd ? WrapAdd(a, b) : e.Op == boSub ? WrapSub(a, b) : WrapMul(a, b);
}

void TvpsInterpreter::ExecInt(TvpsStmt* stmt, TvpsValue* slots) {
  // An if goes on here with the statement of the branch it takes, as in Exec.
  while (stmt) {
    switch (stmt->NodeClass) {
      case ncCompound:
        for (auto& child : static_cast<TvpsCompound*>(stmt)->Stmts) ExecInt(child.get(), slots);
        return;
      case ncIf: {
        auto& s = static_cast<TvpsIf&>(*stmt);
        Step(s);
        auto& cond = static_cast<TvpsBinaryExpr&>(*s.Cond);
        const int64_t a = IntBodyOperand(*cond.Left, slots);
        const int64_t b = IntBodyOperand(*cond.Right, slots);
        const bool truth = cond.Op == boEq   ? a == b
                           : cond.Op == boNe ? a != b
                           : cond.Op == boLt ? a < b
                           : cond.Op == boLe ? a <= b
                           : cond.Op == boGt ? a > b
                                             : a >= b;
        stmt = truth ? s.ThenStmt.get() : s.ElseStmt.get();
        continue;
      }
      default: {
        auto& s = static_cast<TvpsAssign&>(*stmt);
        Step(s);
        const int64_t value = IntBodyOperand(*s.Value, slots);
        slots[static_cast<TvpsIdentExpr&>(*s.Target).Binding.Index].I = value;
        return;
      }
    }
  }
}

TvpsValue TvpsInterpreter::CallRoutine(TvpsRoutine& routine, std::vector<TvpsExprPtr>* argExprs,
                                       const TvpsArgs* argValues) {
  if (static_cast<int64_t>(FFrames.size()) > FMaxDepth)
    throw EvpsAbort(u"Aufruftiefe " + VpsIntText(FMaxDepth) + u" überschritten (Rekursion ohne Ende?).");
  // Frames are kept for reuse: a call then allocates nothing for its frame. The frame goes
  // back to the pool when the call ends, also when an argument fails.
  struct FrameHold {
    TvpsInterpreter& Self;
    TvpsFrame* Frame;
    TvpsFrame* Caller = nullptr;
    bool Running = false;
    [[gnu::always_inline]] ~FrameHold() {
      if (Running) {
        Self.FFrames.pop_back();
        Self.FFrame = Caller;
      }
      Self.ReleaseFrame(Frame);
    }
  };
  TvpsFrame* const frame = TakeFrame();
  FrameHold hold{*this, frame};
  FitFrame(*frame, routine);
  TvpsValue* const slots = frame->Slots.data();
  for (int32_t i : routine.IntSlots) VpsInt(slots[i], 0);
  for (int32_t i : routine.DefaultSlots) DefaultValue(slots[i], routine.SlotTypes[i]);
  const size_t argc = argExprs ? argExprs->size() : argValues ? argValues->size() : 0;
  const size_t paramCount = routine.Params.size();
  const TvpsParam* const params = routine.Params.data();
  for (size_t i = 0; i < paramCount; ++i) {
    const TvpsParam& param = params[i];
    int32_t slot = routine.ParamSlot(static_cast<int32_t>(i));
    if (i < argc && argExprs && (param.Mode == pmVar || param.Mode == pmOut)) {
      Place place = Resolve(*(*argExprs)[i]);
      if (place.Kind != rkPtr)
        throw VpsRuntimeError(routine.Name + u": Argument " + VpsIntText(static_cast<int64_t>(i + 1)) +
                              u" kann nicht als var-Parameter übergeben werden.");
      if (param.Mode == pmOut) DefaultValue(*place.Where.Resolve(), param.ParamType);
      frame->Refs[slot] = place.Where;
      frame->HasRefs = true;
    } else if (i < argc) {
      TvpsKind kind;
      int64_t bits;
      if (argExprs && FastScalar(*(*argExprs)[i], kind, bits))
        StoreScalar(frame->Slots[slot], kind, bits, param.ParamType);
      else if (argExprs)
        StoreTyped(frame->Slots[slot], Eval(*(*argExprs)[i]), param.ParamType);
      else
        StoreTyped(frame->Slots[slot], (*argValues)[i], param.ParamType);
    } else if (param.Default) {
      StoreTyped(frame->Slots[slot], Eval(*param.Default), param.ParamType);
    } else if (param.ParamType && param.ParamType->Kind == vtInt && (param.Mode == pmValue || param.Mode == pmConst)) {
      // Left out of the slot plan for its argument.
      VpsInt(frame->Slots[slot], 0);
    }
  }
  hold.Caller = FFrame;
  FFrames.push_back(frame);
  hold.Running = true;
  FFrame = frame;
  for (auto& local : routine.Locals) {
    if (!local->Init) continue;
    try {
      TvpsValue v = Eval(*local->Init);
      StoreTyped(SlotRef(*FFrame, local->Slot), v, local->VarType);
    } catch (...) {
      Reposition(*local);
    }
  }
  // The body's statements, as ExecBlock runs them.
  if (TvpsCompound* body = routine.Body.get()) {
    for (auto& stmt : body->Stmts) {
      Exec(stmt.get());
      if (FFlow != flNormal) break;
    }
  }
  if (FFlow == flExit) FFlow = flNormal;
  // The frame's values go when it is popped, after the result has been taken.
  if (routine.IsFunction) return std::move(slots[0]);
  return {};
}

TvpsValue TvpsInterpreter::CallBuiltin(int32_t number, TvpsCallExpr& e) {
  switch (number) {
    case biInc:
    case biDec: {
      Place place = Resolve(*e.Args[0]);
      TvpsValue v = ReadPlace(place);
      int64_t n = e.Args.size() > 1 ? VpsToInt(Eval(*e.Args[1])) : 1;
      if (number == biDec) n = WrapSub(0, n);
      TvpsValue result;
      if (v.Kind == vskNull || v.Kind == vskInt) {
        VpsInt(result, WrapAdd(v.I, n));
      } else if (v.Kind == vskString) {
        if (v.S.size() != 1) throw VpsRuntimeError(u"Inc/Dec: Ganzzahl oder Zeichen erwartet.");
        result = OneChar(static_cast<char16_t>(WrapAdd(v.S[0], n) & 0xFFFF));
      } else {
        throw VpsRuntimeError(u"Inc/Dec: Ganzzahl erwartet.");
      }
      WritePlace(place, result);
      return {};
    }
    case biSetLength: {
      if (const TvpsValue* variable = Operand(*e.Args[0]); variable && e.Args[0]->NodeClass == ncIdentExpr &&
                                                           variable->Kind == vskArray && variable->Array()) {
        // An array variable: its storage is resized where it is (the one that the variable
        // held before the length was evaluated).
        std::shared_ptr<IvpsInterface> hold = variable->Ref;
        int64_t n = IntOf(*e.Args[1]);
        SetArrayLength(const_cast<TvpsValue*>(variable), hold, n);
        return {};
      }
      Place place = Resolve(*e.Args[0]);
      TvpsValue v = ReadPlace(place);
      int64_t n = VpsToInt(Eval(*e.Args[1]));
      if (v.Kind == vskArray && v.Array()) {
        SetArrayLength(place.Kind == rkPtr ? place.Where.Resolve() : nullptr, v.Ref, n);
        return {};
      }
      if (v.Kind == vskNull || v.Kind == vskString) {
        int64_t length = std::max<int64_t>(0, n);
        FBudget->CheckText(length);
        TvpsText text = v.S;
        text.resize(static_cast<size_t>(length), u' ');
        WritePlace(place, StrValue(std::move(text)));
        return {};
      }
      if (place.Kind == rkPtr && place.TargetType && place.TargetType->Kind == vtArray) {
        TvpsValue fresh;
        DefaultValue(fresh, place.TargetType);
        SetArrayLength(nullptr, fresh.Ref, n);
        WritePlace(place, fresh);
        return {};
      }
      throw VpsRuntimeError(u"SetLength: Array oder String erwartet.");
    }
    case biDelete: {
      Place place = Resolve(*e.Args[0]);
      TvpsText text = VpsToText(ReadPlace(place));
      int64_t index = VpsToInt(Eval(*e.Args[1]));
      int64_t count = VpsToInt(Eval(*e.Args[2]));
      auto length = static_cast<int64_t>(text.size());
      if (index >= 1 && index <= length && count > 0)
        text.erase(static_cast<size_t>(index - 1), static_cast<size_t>(std::min(count, length - index + 1)));
      WritePlace(place, StrValue(std::move(text)));
      return {};
    }
    case biInsert: {
      TvpsText sub = VpsToText(Eval(*e.Args[0]));
      Place place = Resolve(*e.Args[1]);
      TvpsText text = VpsToText(ReadPlace(place));
      int64_t index = VpsToInt(Eval(*e.Args[2]));
      if (sub.empty()) return {};
      auto length = static_cast<int64_t>(text.size());
      size_t at = index < 1 ? 0 : index > length + 1 ? static_cast<size_t>(length) : static_cast<size_t>(index - 1);
      FBudget->CheckText(length + static_cast<int64_t>(sub.size()));
      text.insert(at, sub);
      WritePlace(place, StrValue(std::move(text)));
      return {};
    }
    case biExceptionMessage:
      return StrValue(FExceptions.empty() ? TvpsText() : FExceptions.back()->FMessage);
    default:
      throw VpsRuntimeError(u"Dieser Ausdruck kann nicht aufgerufen werden.");
  }
}

TvpsValue TvpsInterpreter::EvalUnary(TvpsUnaryExpr& e) {
  TvpsValue v = Eval(*e.Operand);
  TvpsValue out;
  switch (e.Op) {
    case uoNot:
      if (v.Kind == vskInt)
        VpsInt(out, ~v.I);
      else
        VpsBool(out, !VpsToBool(v));
      return out;
    case uoNeg:
      if (v.Kind == vskInt) {
        VpsInt(out, WrapSub(0, v.I));
        return out;
      }
      if (v.Kind == vskFloat) {
        VpsFloat(out, -v.F);
        return out;
      }
      if (v.Kind == vskCurr) {
        VpsCurr(out, WrapSub(0, v.C));
        return out;
      }
      break;
    case uoPlus:
      if (v.Kind == vskInt || v.Kind == vskFloat || v.Kind == vskCurr) return v;
      break;
  }
  throw VpsRuntimeError(u"Vorzeichen bei " + VpsKindName(v) + u" nicht möglich.");
}

bool TvpsInterpreter::InSet(const TvpsValue& value, std::vector<TvpsSetElement>& elements) {
  for (TvpsSetElement& element : elements) {
    if (element.High) {
      if (value.Compare(Eval(*element.Low)) >= 0 && value.Compare(Eval(*element.High)) <= 0) return true;
    } else if (value.Equals(Eval(*element.Low))) {
      return true;
    }
  }
  return false;
}

TvpsValue TvpsInterpreter::EvalArrayLiteral(TvpsSetExpr& e) {
  std::vector<TvpsValue> items;
  for (TvpsSetElement& element : e.Elements) {
    if (element.High) {
      int64_t low = VpsToInt(Eval(*element.Low));
      int64_t high = VpsToInt(Eval(*element.High));
      if (static_cast<__int128>(high) - low > 100000) throw VpsRuntimeError(u"Bereich im Array-Literal zu groß.");
      if (high < low) continue;
      FBudget->CheckArray(static_cast<int64_t>(items.size()) + (high - low + 1));
      for (int64_t i = low;; ++i) {
        items.push_back(IntValue(i));
        if (i == high) break;
      }
    } else {
      FBudget->CheckArray(static_cast<int64_t>(items.size()) + 1);
      items.push_back(Eval(*element.Low));
    }
  }
  auto data = std::make_shared<TvpsArrayData>(static_cast<int32_t>(items.size()), 0, nullptr);
  for (size_t i = 0; i < items.size(); ++i) *data->ItemPtr(static_cast<int32_t>(i)) = std::move(items[i]);
  TvpsValue v;
  v.Kind = vskArray;
  v.Ref = std::move(data);
  return v;
}

// and, or (short-circuit on truth values) and in.
TvpsValue TvpsInterpreter::EvalLogical(TvpsBinaryExpr& e) {
  TvpsValue out;
  TvpsValue left = Eval(*e.Left);
  if (e.Op == boAnd || e.Op == boOr) {
    if (left.Kind == vskInt) {
      int64_t right = VpsToInt(Eval(*e.Right));
      VpsInt(out, e.Op == boAnd ? (left.I & right) : (left.I | right));
      return out;
    }
    bool l = VpsToBool(left);
    if (e.Op == boAnd && !l) {
      VpsBool(out, false);
      return out;
    }
    if (e.Op == boOr && l) {
      VpsBool(out, true);
      return out;
    }
    VpsBool(out, VpsToBool(Eval(*e.Right)));
    return out;
  }
  if (e.Op == boIn) {
    if (e.Right->NodeClass == ncSetExpr) {
      VpsBool(out, InSet(left, static_cast<TvpsSetExpr&>(*e.Right).Elements));
      return out;
    }
    TvpsValue right = Eval(*e.Right);
    if (right.Kind == vskArray && right.Array()) {
      IvpsArray& array = *right.Array();
      bool found = false;
      for (int32_t i = 0; i < array.GetCount() && !found; ++i) found = array.ItemPtr(i)->Equals(left);
      VpsBool(out, found);
      return out;
    }
    if (right.Kind == vskString) {
      TvpsText needle = VpsToText(left);
      VpsBool(out, !needle.empty() && right.S.find(needle) != TvpsText::npos);
      return out;
    }
    InterpMismatch(boIn, left, right);
  }
  return out;
}

[[gnu::always_inline]] inline TvpsValue TvpsInterpreter::EvalBinary(TvpsBinaryExpr& e) {
  // Two integer variables or literals under an arithmetic or comparison operator: the
  // commonest case, answered before anything else is set up.
  if (e.Op <= boGe && (e.Op <= boMul || e.Op >= boEq)) {
    const TvpsValue* right = Operand(*e.Right);
    const TvpsValue* left = right && right->Kind == vskInt ? Operand(*e.Left) : nullptr;
    if (left && left->Kind == vskInt) {
      const int64_t a = left->I, b = right->I;
      TvpsValue out;
      switch (e.Op) {
        case boAdd:
          out.Kind = vskInt;
          out.I = WrapAdd(a, b);
          return out;
        case boSub:
          out.Kind = vskInt;
          out.I = WrapSub(a, b);
          return out;
        case boMul:
          out.Kind = vskInt;
          out.I = WrapMul(a, b);
          return out;
        default:
          out.Kind = vskBool;
          out.I = e.Op == boEq ? a == b : e.Op == boNe ? a != b : e.Op == boLt ? a < b : e.Op == boLe ? a <= b
                  : e.Op == boGt                          ? a > b
                                                          : a >= b;
          return out;
      }
    }
  }
  return EvalBinaryGeneral(e);
}

TvpsValue TvpsInterpreter::EvalBinaryGeneral(TvpsBinaryExpr& e) {
  TvpsValue out;
  if (e.Op == boIs) {
    TvpsValue left = Eval(*e.Left);
    const TvpsText& name = static_cast<TvpsIdentExpr&>(*e.Right).Name;
    bool match = false;
    if (left.Kind == vskObject && left.Obj) {
      match = VpsSameName(name, u"TObject") || VpsSameName(name, left.Obj->ClassName());
      for (const TvpsClassInfo* c = left.Obj->ClassInfo(); c && !match; c = c->Parent)
        match = VpsSameName(name, c->Name);
    }
    VpsBool(out, match);
    return out;
  }
  if (e.Op == boAnd || e.Op == boOr || e.Op == boIn) return EvalLogical(e);
  // A variable or literal operand is read where it lives instead of being copied; the
  // left one only when the right one is such an operand too, since evaluating anything
  // else might change the left one's variable.
  const TvpsValue* rightRef = Operand(*e.Right);
  const TvpsValue* leftRef = rightRef ? Operand(*e.Left) : nullptr;
  if (leftRef) return ApplyBinary(e, *leftRef, *rightRef, nullptr);
  TvpsValue left = EvalOperand(*e.Left);
  if (rightRef) return ApplyBinary(e, left, *rightRef, &left);
  TvpsValue right = EvalOperand(*e.Right);
  // Two integers from calls or nested operators under an arithmetic or comparison
  // operator (fib(n - 1) + fib(n - 2)): answered before the general path.
  if (left.Kind == vskInt && right.Kind == vskInt && e.Op <= boGe && (e.Op <= boMul || e.Op >= boEq)) {
    const int64_t a = left.I, b = right.I;
    switch (e.Op) {
      case boAdd:
        return ScalarValue(vskInt, WrapAdd(a, b));
      case boSub:
        return ScalarValue(vskInt, WrapSub(a, b));
      case boMul:
        return ScalarValue(vskInt, WrapMul(a, b));
      default:
        return ScalarValue(vskBool, e.Op == boEq   ? a == b
                                    : e.Op == boNe ? a != b
                                    : e.Op == boLt ? a < b
                                    : e.Op == boLe ? a <= b
                                    : e.Op == boGt ? a > b
                                                   : a >= b);
    }
  }
  return ApplyBinary(e, left, right, &left);
}

// A binary operator over its operands' values. ownLeft is the left value when it is a
// temporary of the caller's that may be taken over (a text then grows in place).
TvpsValue TvpsInterpreter::ApplyBinary(TvpsBinaryExpr& e, const TvpsValue& left, const TvpsValue& right,
                                       TvpsValue* ownLeft) {
  TvpsValue out;
  if (left.Kind == vskInt && right.Kind == vskInt) {
    // Integers with integers: the common case, without the general conversions below.
    const int64_t a = left.I, b = right.I;
    switch (e.Op) {
      case boAdd:
        VpsInt(out, WrapAdd(a, b));
        return out;
      case boSub:
        VpsInt(out, WrapSub(a, b));
        return out;
      case boMul:
        VpsInt(out, WrapMul(a, b));
        return out;
      case boEq:
        VpsBool(out, a == b);
        return out;
      case boNe:
        VpsBool(out, a != b);
        return out;
      case boLt:
        VpsBool(out, a < b);
        return out;
      case boLe:
        VpsBool(out, a <= b);
        return out;
      case boGt:
        VpsBool(out, a > b);
        return out;
      case boGe:
        VpsBool(out, a >= b);
        return out;
      default:
        break;
    }
  }
  switch (e.Op) {
    case boXor:
      if (left.Kind == vskInt && right.Kind == vskInt)
        VpsInt(out, left.I ^ right.I);
      else
        VpsBool(out, VpsToBool(left) != VpsToBool(right));
      return out;
    case boEq:
      VpsBool(out, left.Equals(right));
      return out;
    case boNe:
      VpsBool(out, !left.Equals(right));
      return out;
    case boLt:
      VpsBool(out, left.Compare(right) < 0);
      return out;
    case boLe:
      VpsBool(out, left.Compare(right) <= 0);
      return out;
    case boGt:
      VpsBool(out, left.Compare(right) > 0);
      return out;
    case boGe:
      VpsBool(out, left.Compare(right) >= 0);
      return out;
    default:
      break;
  }
  if (e.Op == boAdd && left.Kind == vskString && right.Kind == vskString) {
    FBudget->CheckText(static_cast<int64_t>(left.S.size() + right.S.size()));
    if (ownLeft) {
      ownLeft->S += right.S;
      out = std::move(*ownLeft);
      return out;
    }
    TvpsText text;
    text.reserve(left.S.size() + right.S.size());
    text += left.S;
    text += right.S;
    VpsStr(out, std::move(text));
    return out;
  }
  if (e.Op == boAdd && left.Kind == vskArray && right.Kind == vskArray && left.Array() && right.Array()) {
    IvpsArray& a = *left.Array();
    IvpsArray& b = *right.Array();
    FBudget->CheckArray(static_cast<int64_t>(a.GetCount()) + b.GetCount());
    auto data = std::make_shared<TvpsArrayData>(a.GetCount() + b.GetCount(), 0, a.GetElemType());
    int32_t n = 0;
    for (int32_t i = 0; i < a.GetCount(); ++i) VpsCopyValue(*data->ItemPtr(n++), *a.ItemPtr(i));
    for (int32_t i = 0; i < b.GetCount(); ++i) VpsCopyValue(*data->ItemPtr(n++), *b.ItemPtr(i));
    out.Kind = vskArray;
    out.Ref = std::move(data);
    return out;
  }
  TvpsNumKind kl = InterpNumKind(left), kr = InterpNumKind(right);
  if (kl == nkNone || kr == nkNone) InterpMismatch(e.Op, left, right);
  TvpsNumKind kind = std::max(kl, kr);
  switch (e.Op) {
    case boAdd:
    case boSub:
    case boMul:
      if (kind == nkInt) {
        int64_t a = left.I, b = right.I;
        VpsInt(out, e.Op == boAdd ? WrapAdd(a, b) : e.Op == boSub ? WrapSub(a, b) : WrapMul(a, b));
      } else if (kind == nkFloat) {
        double a = VpsToFloat(left), b = VpsToFloat(right);
        VpsFloat(out, e.Op == boAdd ? a + b : e.Op == boSub ? a - b : a * b);
      } else {
        TvpsCurrency a = VpsToCurr(left), b = VpsToCurr(right);
        if (e.Op == boMul) {
          __int128 p = static_cast<__int128>(a) * b;
          __int128 q = p / 10000, r = p % 10000;
          __int128 twice = (r < 0 ? -r : r) * 2;
          if (twice > 10000 || (twice == 10000 && (q % 2 != 0))) q += p < 0 ? -1 : 1;
          VpsCurr(out, static_cast<int64_t>(static_cast<uint64_t>(static_cast<unsigned __int128>(q))));
        } else {
          VpsCurr(out, e.Op == boAdd ? WrapAdd(a, b) : WrapSub(a, b));
        }
      }
      return out;
    case boDivide: {
      if (VpsToFloat(right) == 0) throw VpsRuntimeError(u"Division durch null.");
      if (kind == nkCurr) {
        TvpsValue q;
        VpsFloat(q, static_cast<double>(VpsToCurr(left)) / static_cast<double>(VpsToCurr(right)));
        VpsCurr(out, VpsToCurr(q));
      } else {
        VpsFloat(out, VpsToFloat(left) / VpsToFloat(right));
      }
      return out;
    }
    case boIntDiv:
    case boMod:
    case boShl:
    case boShr: {
      if (kind != nkInt) InterpMismatch(e.Op, left, right);
      int64_t a = left.I, b = right.I;
      if (e.Op == boShl) {
        VpsInt(out, static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63)));
        return out;
      }
      if (e.Op == boShr) {
        VpsInt(out, static_cast<int64_t>(static_cast<uint64_t>(a) >> (b & 63)));
        return out;
      }
      if (b == 0) throw VpsRuntimeError(u"Division durch null.");
      // The one quotient beyond the range wraps, as the other integer operations do.
      if (b == -1) {
        VpsInt(out, e.Op == boIntDiv ? WrapSub(0, a) : 0);
        return out;
      }
      VpsInt(out, e.Op == boIntDiv ? a / b : a % b);
      return out;
    }
    default:
      InterpMismatch(e.Op, left, right);
  }
}

}  // namespace velPascalScript
