#pragma once

// What the statements (Interpreter.cpp) and the expressions (InterpExpressions.cpp) of
// the interpreter share: the operator mismatch error, wrapping arithmetic, element access,
// typed stores, the places of assignments, the native stack guard, the frame pool, and the
// fast paths of operands, conditions, steps and calls that both inline.

#include "velPascalScript/Interpreter.h"

#include <cstddef>
#include <cstdint>

namespace velPascalScript {

namespace {

const char16_t* const kOperatorSymbols[] = {u"+",  u"-",  u"*",  u"/", u"div", u"mod", u"and", u"or", u"xor", u"shl",
                                            u"shr", u"=",  u"<>", u"<", u"<=",  u">",   u">=",  u"in", u"is"};

// Emptied frames kept for reuse at most; more are deleted when their calls end.
constexpr size_t kFramePoolSize = 256;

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

TvpsValue IntValue(int64_t i) {
  TvpsValue v;
  VpsInt(v, i);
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

}  // namespace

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

// A call with its argument list: routines of integers only take the direct road.
[[gnu::always_inline]] inline TvpsValue TvpsInterpreter::CallWithArgs(TvpsRoutine& routine,
                                                                       std::vector<TvpsExprPtr>& argExprs) {
  if (static_cast<int64_t>(argExprs.size()) == routine.DirectArgs) return CallDirect(routine, argExprs);
  return CallRoutine(routine, &argExprs, nullptr);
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

}  // namespace velPascalScript
