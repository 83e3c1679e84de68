// The expressions of the interpreter (Interpreter.h): their evaluation, the calls of
// routines and built-in functions, the integer bodies and the operators.

#include "velPascalScript/Interpreter.h"

#include "velPascalScript/Compiler.h"
#include "velPascalScript/InterpreterParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace velPascalScript {

namespace {

// The order of the values matters: ApplyBinary takes the larger of its two operands' kinds as the
// kind to compute in, so an integer with a currency amount computes as currency and either of them
// with a float as float. nkNone is the smallest and would be hidden by that maximum, so it has to
// be tested before.
enum TvpsNumKind : uint8_t { nkNone, nkInt, nkCurr, nkFloat };

// Truth values count as integers and are read through I: when a < b holds, (a < b) + 1 adds 1 and
// 1 and gives 2. Texts, arrays, records, objects and null end up as nkNone, which the arithmetic
// operators refuse.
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

TvpsValue StrValue(TvpsText text) {
  TvpsValue v;
  VpsStr(v, std::move(text));
  return v;
}

// An integer or truth value, built where the caller returns it.
[[gnu::always_inline]] inline TvpsValue ScalarValue(TvpsKind kind, int64_t bits) {
  TvpsValue v;
  v.Kind = kind;
  v.I = bits;
  return v;
}

}  // namespace

// ---- Expressions -----------------------------------------------------------------------

TvpsValue TvpsInterpreter::Eval(TvpsExpr& expr) {
  // Built outside the try block, so an exception thrown by the guard's constructor passes on
  // without being positioned at this node.
  NativeGuard guard(*this);
  try {
    return EvalInner(expr);
  } catch (...) {
    // Nothing is returned after this call, so Reposition has to leave by throwing. It gives errors
    // raised without a position, such as those of the host access functions, the place of this
    // node.
    Reposition(expr);
  }
}

// The casts are unchecked: NodeClass alone decides, so each node must carry the value that matches
// its real type. A literal is returned as a copy, which the caller may change or move from without
// touching the tree.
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
        // Gives the same result as the bkRoutine case of EvalCall, which stays for callers that go
        // there directly; a change to one belongs in the other too.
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

// A name standing alone, without an argument list. Names of routines and functions are therefore
// calls with no arguments, while a class name or a name that needs arguments is an error here.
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
      // Both argument sources are null, so CallRoutine counts zero arguments and fills the
      // parameters from their defaults.
      return CallRoutine(*FProgram.Routines[b.Index], nullptr, nullptr);
    case bkHostFunc:
      return FHost.FunctionRef(b.Index).Func({});
    case bkStdFunc:
      return FStd.FunctionRef(b.Index).Func({});
    case bkHostVar:
      return FHost.VariableRef(b.Index).Getter();
    case bkHostObject: {
      TvpsValue v;
      // The registry is asked at every evaluation because SetObject may replace the object under
      // the same index. While the entry holds no object, the result is an untouched default value
      // instead of an object value with a null pointer.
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

// Reads owner.Name. Owners that name a class or Exception are handled first, since they have no
// value to evaluate. After that the value of the owner decides: nil fails, a record gives its
// field, and an object is asked for a property and then for a method that can be called without
// arguments.
TvpsValue TvpsInterpreter::EvalMember(TvpsMemberExpr& e) {
  if (e.Obj->NodeClass == ncIdentExpr) {
    const TvpsBinding& b = static_cast<TvpsIdentExpr&>(*e.Obj).Binding;
    if (b.Kind == bkHostClass && VpsSameName(e.Name, u"Create")) {
      TvpsValue v;
      // FCreated takes ownership of the new object and the value only refers to it. This entry is
      // what later allows Free to release the object.
      VpsObject(v, FCreated.Add(VpsCreateObject(FHost.ClassAt(b.Index), {})));
      return v;
    }
    // A script exception is represented by its message text, so creating one without arguments is
    // simply an empty text. EvalCall does the same with the first argument as the text.
    if (b.Kind == bkBuiltin && b.Index == biException) return StrValue({});
  }
  TvpsValue owner = Eval(*e.Obj);
  // nil comes in two forms, a null value and an object value without a pointer. Both are caught
  // here, before owner.Obj is followed below.
  if (owner.Kind == vskNull || (owner.Kind == vskObject && !owner.Obj))
    throw VpsRuntimeError(u"Zugriff auf " + e.Name + u" über nil.");
  if (owner.Kind == vskRecord && owner.Record()) {
    IvpsRecord* record = owner.Record();
    int field = record->RecordType()->FieldIndex(e.Name);
    if (field < 0) throw VpsRuntimeError(u"Record " + record->RecordType()->Name + u" hat kein Feld " + e.Name + u".");
    // Returned as a copy, made while owner still keeps the record alive; a reference to the field
    // could outlive a temporary record.
    return *record->FieldPtr(field);
  }
  if (owner.Kind != vskObject) throw VpsRuntimeError(VpsKindName(owner) + u" hat kein Element " + e.Name + u".");
  if (const TvpsClassInfo* cls = owner.Obj->ClassInfo()) {
    // The node remembers the result for the class it saw last. ReadClass is set even when no
    // readable property was found, so a null ReadProperty also saves the next search. Owners of
    // alternating classes search again each time. The pointer leads into the class description,
    // which must therefore stay unchanged while the tree is in use.
    if (cls != e.ReadClass) {
      const TvpsPropertyInfo* prop = VpsFindPropertyInfo(cls, e.Name, false);
      e.ReadClass = cls;
      e.ReadProperty = prop && prop->Read ? prop : nullptr;
    }
    if (e.ReadProperty) return VpsFromHostValue(e.ReadProperty->Read(*owner.Obj));
  }
  TvpsValue v;
  if (VpsGetProperty(owner.Obj, e.Name, v)) return v;
  // Free is let through even when the class does not list it. Whether the object is really
  // released depends on FCreated, which is passed along for this purpose.
  if (VpsHasMethod(owner.Obj, e.Name) || VpsSameName(e.Name, u"Free"))
    return VpsInvokeMethod(owner.Obj, e.Name, {}, &FCreated);
  throw VpsRuntimeError(owner.Obj->ClassName() + u" hat kein Element " + e.Name + u".");
}

TvpsValue TvpsInterpreter::EvalIndex(TvpsIndexExpr& e) {
  if (e.Base->NodeClass == ncMemberExpr) {
    auto& member = static_cast<TvpsMemberExpr&>(*e.Base);
    // Evaluated once: an owner that is no object continues below with its value.
    TvpsValue owner = Eval(*member.Obj);
    // For an expression such as grid.Cells[2, 3] both indexes go to the indexed property Cells in
    // one call. If the owner has no such property, the general walk below applies the indexes to
    // the value of the member.
    if (owner.Kind == vskObject && owner.Obj) {
      TvpsArgs indexes;
      for (auto& index : e.Indexes) indexes.push_back(Eval(*index));
      TvpsValue v;
      if (VpsGetIndexedProperty(owner.Obj, member.Name, indexes, v)) return v;
    }
  }
  TvpsValue current = Eval(*e.Base);
  for (size_t i = 0; i < e.Indexes.size(); ++i) {
    // An object met on the way takes all indexes that are left through its default property, and
    // the walk ends there. In a[1, 2, 3], if a[1] is an object, it receives 2 and 3 together.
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
      // Text positions start at 1: in 'abc' index 3 reads S[2], which is 'c', and 0 or 4 raises an
      // error. The result is again a text of one character, so a further index is applied to that.
      int64_t index = VpsToInt(indexValue);
      if (index < 1 || index > static_cast<int64_t>(current.S.size()))
        throw VpsRuntimeError(u"Stringindex " + VpsIntText(index) + u" außerhalb von 1.." +
                              VpsIntText(static_cast<int64_t>(current.S.size())) + u".");
      current = OneChar(current.S[static_cast<size_t>(index - 1)]);
      continue;
    }
    if (current.Kind == vskArray && current.Array()) {
      int32_t offset = 0;
      // The element is copied out before current is overwritten. current may hold the last
      // reference to the array, and assigning the element directly would release the storage it is
      // being read from.
      TvpsValue item = *InterpElement(*current.Array(), VpsToInt(indexValue), offset);
      current = std::move(item);
      continue;
    }
    throw VpsRuntimeError(VpsKindName(current) + u" kann nicht indiziert werden.");
  }
  return current;
}

// An explicit conversion written as a type name with one argument. It accepts more than VpsCoerce
// is asked for elsewhere here: for integers a single character gives its code, so 'A' becomes 65,
// and a float loses its fraction toward zero, so 3.9 becomes 3 and -3.9 becomes -3.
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
        // Currency is held as an integer scaled by 10000. The amount 2.75 is stored as 27500, and
        // the integer division leaves 2; a negative amount is cut toward zero as well.
        VpsInt(out, value.C / 10000);
      } else {
        VpsInt(out, VpsToInt(value));
      }
      return out;
    case vtChar:
      // Only the low 16 bits are kept, so the number 65601 gives the same character as 65, which
      // is 'A'.
      if (value.Kind == vskBool || value.Kind == vskInt) return OneChar(static_cast<char16_t>(value.I & 0xFFFF));
      VpsCoerce(out, value, type);
      return out;
    default:
      VpsCoerce(out, value, type);
      return out;
  }
}

// The form of the callee picks the way: a plain name goes by its binding, a member is either a
// creation through a class or Exception, or a method of the owner's value. Arguments are evaluated
// from left to right before the function that receives them runs.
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
        // CreateFmt builds its message with the registered standard function Format, which gets
        // the arguments unchanged. Like every result of this branch, it is the message text, not
        // an object.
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
    // Tested after the arguments have been evaluated, so their side effects take place even when
    // the owner turns out to be nil. Moving the test up would change what a script can observe.
    if (owner.Kind != vskObject || !owner.Obj)
      throw VpsRuntimeError(VpsKindName(owner) + u" ist kein Objekt (Aufruf von " + member.Name + u").");
    return VpsInvokeMethod(owner.Obj, member.Name, args, &FCreated);
  }
  throw VpsRuntimeError(u"Dieser Ausdruck kann nicht aufgerufen werden.");
}

// A frame for a call: a spare one from the pool (its cells null values, as its last call
// left them) or a new one.
[[gnu::always_inline]] inline TvpsFrame* TvpsInterpreter::TakeFrame() {
  // The frame is handed over as a plain pointer and belongs to the caller, whose hold object must
  // give it back or delete it on every way out.
  if (FFramePool.empty()) return new TvpsFrame();
  TvpsFrame* frame = FFramePool.back();
  FFramePool.pop_back();
  return frame;
}

// The frame set up for a call of routine: its cells as many as the routine's slots.
[[gnu::always_inline]] inline void TvpsInterpreter::FitFrame(TvpsFrame& frame, TvpsRoutine& routine) {
  frame.Routine = &routine;
  // Resizing can move the cells, so pointers into Slots may be taken only after this call. When
  // the count already fits, a reused frame needs no allocation.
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
  // The frames already active are counted: with a limit of 100 a call made at 100 frames still
  // runs, and one made at 101 is aborted.
  if (static_cast<int64_t>(FFrames.size()) > FMaxDepth)
    throw EvpsAbort(u"Aufruftiefe " + VpsIntText(FMaxDepth) + u" überschritten (Rekursion ohne Ende?).");
  // Neither filled in advance nor checked against the number of arguments. The caller must make
  // sure that there are at most kDirectParams arguments and one for each parameter, because no
  // default is supplied on this path.
  int64_t args[TvpsRoutine::kDirectParams];
  const size_t argc = argExprs.size();
  for (size_t i = 0; i < argc; ++i) {
    TvpsExpr& arg = *argExprs[i];
    TvpsKind kind;
    int64_t bits;
    // FastScalar may also deliver a truth value. That is not taken as it is but goes through the
    // conversion below, like any other argument that is not an integer.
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
      // Runs on normal return and when an exception passes. The frame leaves the list and the
      // caller becomes current again before ReleaseFrame gets it, so no active reference to a
      // released frame remains.
      Self.FFrames.pop_back();
      Self.FFrame = Caller;
      Self.ReleaseFrame(Frame);
    }
  };
  TvpsFrame* frame = TakeFrame();
  // Pushed before anything else can fail, so that the hold always pops it.
  FFrames.push_back(frame);
  // FFrame still means the caller here, and that is the value kept for restoring. This line must
  // stay ahead of the switch to the new frame.
  FrameHold hold{*this, frame, FFrame};
  FitFrame(*frame, routine);
  TvpsValue* const slots = frame->Slots.data();
  for (int32_t i : routine.IntSlots) {
    slots[i].Kind = vskInt;
    slots[i].I = 0;
  }
  TvpsValue* const params = slots + routine.FirstParamSlot;
  for (size_t i = 0; i < argc; ++i) {
    // All arguments were evaluated before the frame was taken, so calls nested in them are
    // finished and cannot disturb these cells. The parameters are written after the zeros, which
    // they replace where the two overlap.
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
  // An exit ends with the routine that it leaves. Any other state that stopped the loop is kept in
  // FFlow for the caller to deal with.
  if (FFlow == flExit) FFlow = flNormal;
  if (!routine.IsFunction) return {};
  if (slots[0].Kind == vskInt) return ScalarValue(vskInt, slots[0].I);
  // Slot 0 holds the function result. It is moved into the return value before the hold's
  // destructor runs and releases the frame.
  return std::move(slots[0]);
}

// ---- Integer bodies ----------------------------------------------------------------------
//
// What the general walk does for these statements and expressions, in the same order and
// with the same steps, without its checks: the compiler has made sure that every value here
// is an integer and that nothing fails but the limits, whose aborts carry their positions.

[[noreturn]] void TvpsInterpreter::DepthAbort(const TvpsNode& at) {
  EvpsAbort e(u"Aufruftiefe " + VpsIntText(FMaxDepth) + u" überschritten (Rekursion ohne Ende?).", at.Line, at.Col);
  // The call stack has to be recorded now, while the frames are still listed; the holds remove
  // them one by one as the exception passes through. The position is set here because integer
  // bodies do not run through Eval, which would otherwise add it.
  e.CallStack = CallStackText();
  throw e;
}

// Runs a routine whose body was marked as an integer body. args must hold one value for each
// parameter. Each active call has a frame of its own, so the slots pointer stays valid during
// nested calls even when FFrames grows.
[[gnu::always_inline]] inline int64_t TvpsInterpreter::RunIntBody(TvpsRoutine& routine, const int64_t* args) {
  struct FrameHold {
    TvpsInterpreter& Self;
    TvpsFrame* Frame;
    TvpsFrame* Caller;
    // The cells never held more than an integer: back to null values without a release.
    [[gnu::always_inline]] ~FrameHold() {
      Self.FFrames.pop_back();
      Self.FFrame = Caller;
      // A full pool means that the frame is deleted, and then its cells need no clearing.
      // Otherwise they are set back to null values, which is the state TakeFrame promises to the
      // next call.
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
    // With FirstParamSlot 1 and two parameters, cell 0 wraps to a huge number and gets 0, cells 1
    // and 2 get args[0] and args[1], and cell 3 yields 2, which is past the count, and gets 0.
    const size_t param = i - first;  // past count (wrapped) for the cells before the parameters
    slots[i].Kind = vskInt;
    slots[i].I = param < count ? args[param] : 0;
  }
  FFrame = frame;
  // FFlow is not looked at between the statements, so an integer body must not contain anything
  // that leaves it early. ExecInt knows blocks, ifs and assignments and nothing else.
  for (auto& stmt : routine.Body->Stmts) ExecInt(stmt.get(), slots);
  return routine.IsFunction ? slots[0].I : 0;
}

// A call in an integer body: the depth checks of CallDirect, then the arguments in the
// caller's frame.
int64_t TvpsInterpreter::CallInt(TvpsCallExpr& call, TvpsValue* slots) {
  // Two limits in one test: the native stack, which grows downward toward FStackFloor, and the
  // number of script frames. The single | evaluates both cheap comparisons and leaves one branch.
  // The frame count alone would not bound the native stack, as each nested operator uses some of
  // it too.
  if ((static_cast<const char*>(__builtin_frame_address(0)) < FStackFloor) |
      (static_cast<int64_t>(FFrames.size()) > FMaxDepth)) [[unlikely]]
    DepthAbort(call);
  // The callee is taken to be a name bound to a routine, and that routine must have an integer
  // body as well, since RunIntBody is entered without testing it.
  TvpsRoutine& routine = *FProgram.Routines[static_cast<TvpsIdentExpr&>(*call.Callee).Binding.Index];
  int64_t args[TvpsRoutine::kDirectParams];
  // The values are collected before RunIntBody takes a frame, so in f(f(1)) the inner call has
  // finished and returned its frame before the outer one starts.
  for (size_t i = 0, n = call.Args.size(); i < n; ++i) args[i] = IntBodyOperand(*call.Args[i], slots);
  return RunIntBody(routine, args);
}

// A variable, constant or literal is read here, a call made here; an operator goes on in
// IntBodyValue.
[[gnu::always_inline]] inline int64_t TvpsInterpreter::IntBodyOperand(TvpsExpr& expr, TvpsValue* slots) {
  if (expr.NodeClass == ncIdentExpr) {
    const TvpsBinding& b = static_cast<TvpsIdentExpr&>(expr).Binding;
    // Any name that is not a local is read as a constant from its binding. Globals, parameters
    // passed by reference and names of functions must therefore not occur in an integer body.
    return b.Kind == bkLocal ? slots[b.Index].I : b.Value.I;
  }
  if (expr.NodeClass == ncLiteral) return static_cast<TvpsLiteral&>(expr).Value.I;
  if (expr.NodeClass == ncCallExpr) return CallInt(static_cast<TvpsCallExpr&>(expr), slots);
  return IntBodyValue(expr, slots);
}

// An operator of an integer body.
int64_t TvpsInterpreter::IntBodyValue(TvpsExpr& expr, TvpsValue* slots) {
  auto& e = static_cast<TvpsBinaryExpr&>(expr);
  // Two separate statements fix the order from left to right. Written inside one expression, the
  // order of the two operand calls would be left open by C++, and an abort could then be reported
  // at another place.
  const int64_t a = IntBodyOperand(*e.Left, slots);
  const int64_t b = IntBodyOperand(*e.Right, slots);
  // Whatever is neither addition nor subtraction is multiplied here, so no other operator may be
  // admitted to integer bodies without extending this line.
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
        // A missing else branch gives a null pointer, which ends the loop. Because the branch is
        // continued here instead of being called, a long chain of else if does not deepen the
        // native stack.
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
    // Stays false while the arguments are evaluated, because the frame is not in FFrames yet. If
    // an argument fails, the destructor then returns the frame to the pool without popping the
    // caller's entry.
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
  // Every cell gets its starting value before the parameters are filled, since a cell reused from
  // the pool is a null value and not yet the default of its type.
  for (int32_t i : routine.IntSlots) VpsInt(slots[i], 0);
  for (int32_t i : routine.DefaultSlots) DefaultValue(slots[i], routine.SlotTypes[i]);
  const size_t argc = argExprs ? argExprs->size() : argValues ? argValues->size() : 0;
  const size_t paramCount = routine.Params.size();
  const TvpsParam* const params = routine.Params.data();
  for (size_t i = 0; i < paramCount; ++i) {
    const TvpsParam& param = params[i];
    int32_t slot = routine.ParamSlot(static_cast<int32_t>(i));
    if (i < argc && argExprs && (param.Mode == pmVar || param.Mode == pmOut)) {
      // A reference parameter needs the place of the argument instead of its value, and this
      // requires the expression. When the call comes with ready values, the parameter is filled
      // with a converted value further down like any other.
      Place place = Resolve(*(*argExprs)[i]);
      if (place.Kind != rkPtr)
        throw VpsRuntimeError(routine.Name + u": Argument " + VpsIntText(static_cast<int64_t>(i + 1)) +
                              u" kann nicht als var-Parameter übergeben werden.");
      // An out argument is reset in the caller's variable at once, in the order of the parameters.
      // In P(x, x), with an out parameter first and a value parameter second, the second one
      // therefore receives the reset value.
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
      // Evaluated anew at each call and, like the arguments, while FFrame is still the caller's.
      StoreTyped(frame->Slots[slot], Eval(*param.Default), param.ParamType);
    } else if (param.ParamType && param.ParamType->Kind == vtInt && (param.Mode == pmValue || param.Mode == pmConst)) {
      // Left out of the slot plan for its argument.
      VpsInt(frame->Slots[slot], 0);
    }
  }
  hold.Caller = FFrame;
  FFrames.push_back(frame);
  // Set only after push_back has succeeded; if that throws, the destructor must not pop a frame
  // that was not added.
  hold.Running = true;
  FFrame = frame;
  // Initial values are computed in the order of declaration with the new frame active, so they can
  // use the parameters and the locals before them. An error is positioned at the declaration of
  // the local.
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

// The built-ins get the call itself and not its values, because several of them write their result
// back to an argument and have to resolve it as a place.
TvpsValue TvpsInterpreter::CallBuiltin(int32_t number, TvpsCallExpr& e) {
  switch (number) {
    case biInc:
    case biDec: {
      Place place = Resolve(*e.Args[0]);
      TvpsValue v = ReadPlace(place);
      int64_t n = e.Args.size() > 1 ? VpsToInt(Eval(*e.Args[1])) : 1;
      // Dec is Inc by the negated step. WrapSub also covers the smallest 64-bit integer, whose
      // plain negation would overflow.
      if (number == biDec) n = WrapSub(0, n);
      TvpsValue result;
      if (v.Kind == vskNull || v.Kind == vskInt) {
        VpsInt(result, WrapAdd(v.I, n));
      } else if (v.Kind == vskString) {
        if (v.S.size() != 1) throw VpsRuntimeError(u"Inc/Dec: Ganzzahl oder Zeichen erwartet.");
        // Characters wrap at 16 bits: increasing the code 65535 by one gives 0, and decreasing 0
        // gives 65535.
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
        // The length expression can run script code that assigns another array to the same
        // variable. hold keeps the first array alive until the resize is done.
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
        // A negative length counts as 0. The budget is asked before the text grows, so a refused
        // length allocates nothing. Growing fills up with blanks: 'abc' set to length 5 gets two
        // of them, and a smaller length cuts the end off.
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
      // Positions start at 1, and a start outside the text or a count below 1 deletes nothing. The
      // count is cut to what is left: with length 5, index 4 and count 10, the smaller of 10 and 2
      // is erased. Comparing with the rest avoids adding index and count, which could overflow.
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
      // Nothing is written back in this case, but the place and the index have been evaluated by
      // then, so their errors and side effects still occur.
      if (sub.empty()) return {};
      auto length = static_cast<int64_t>(text.size());
      // A position outside the text is moved to its nearest end: for 'abc', 0 inserts in front,
      // while 4 and 9 both give offset 3 and append.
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
      // For an integer, not inverts the bits, so not 5 is -6. Every other value is converted to a
      // truth value and negated.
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

// Tests the elements in order and stops at the first match, so later ones are not evaluated.
// Ranges include both ends, and the upper bound is evaluated only when the value has reached the
// lower one: 5 in [1..3, 5] fails the range at its upper bound and matches the single element.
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
      // The difference is formed in 128 bits because bounds far apart would overflow 64 bits. A
      // difference of exactly 100000 still passes, which makes 100001 elements.
      if (static_cast<__int128>(high) - low > 100000) throw VpsRuntimeError(u"Bereich im Array-Literal zu groß.");
      // A reversed range such as 5..3 is not an error and adds no elements.
      if (high < low) continue;
      FBudget->CheckArray(static_cast<int64_t>(items.size()) + (high - low + 1));
      for (int64_t i = low;; ++i) {
        items.push_back(IntValue(i));
        // Leaving from inside the loop keeps i from being increased beyond high, which would
        // overflow if high were the largest 64-bit integer.
        if (i == high) break;
      }
    } else {
      FBudget->CheckArray(static_cast<int64_t>(items.size()) + 1);
      items.push_back(Eval(*element.Low));
    }
  }
  // The storage is created with its final size, which is known only once all ranges have been
  // expanded. No element type is attached, hence the null pointer.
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
    // The kind of the left value decides. An integer makes the operator bitwise, and then the
    // right side is evaluated in any case: 6 and 3 is 2, 6 or 3 is 7. Other values are treated as
    // truth values with the short circuit below.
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
    // A set written directly on the right is tested element by element without building an array,
    // so evaluation can stop at the first match and ranges are compared by their bounds instead of
    // being expanded.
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
      // On a text, in looks for the left side as a substring. The empty text is excluded on
      // purpose in the condition, as find would report it at position 0.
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
      // The test that leads here relies on the order of the operator enumeration, with the
      // arithmetic operators up to boMul and the comparisons from boEq to boGe. An operator added
      // inside one of these ranges would land in the default branch and be answered as >=.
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
    // The right side of is is a type name that is read and not evaluated. Every object matches
    // TObject; otherwise the object's own class name is compared and then the names along the
    // Parent chain, without regard to case. nil and values that are no objects give false.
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
  // Branched off before any operand is evaluated, because these operators may skip the right side
  // or part of it.
  if (e.Op == boAnd || e.Op == boOr || e.Op == boIn) return EvalLogical(e);
  // A variable or literal operand is read where it lives instead of being copied; the
  // left one only when the right one is such an operand too, since evaluating anything
  // else might change the left one's variable.
  const TvpsValue* rightRef = Operand(*e.Right);
  const TvpsValue* leftRef = rightRef ? Operand(*e.Left) : nullptr;
  if (leftRef) return ApplyBinary(e, *leftRef, *rightRef, nullptr);
  TvpsValue left = EvalOperand(*e.Left);
  // left is a temporary of this call and may be used up. In a + b + 'x' the text built for a + b
  // is extended by the last operand instead of being copied once more.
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
      // The remaining operators on integers, such as xor, division and shifts, go on to the
      // general part below.
      default:
        break;
    }
  }
  switch (e.Op) {
    case boXor:
      // Bitwise for two integers, so 6 xor 3 is 5. If either side is something else, both are
      // taken as truth values and the result tells whether they differ.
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
    // Without ownLeft the left text belongs to a variable or a literal in the tree, and appending
    // to it would change that variable or literal. In that case a new text is built below.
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
    // The sum is widened to 64 bits for this check, which comes ahead of the 32-bit sum that sizes
    // the new array. The elements are then copied, so neither operand changes, and the element
    // type is that of the left array.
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
        // Two plain integers were answered at the top, so at least one side is a truth value here
        // and counts through I.
        int64_t a = left.I, b = right.I;
        VpsInt(out, e.Op == boAdd ? WrapAdd(a, b) : e.Op == boSub ? WrapSub(a, b) : WrapMul(a, b));
      } else if (kind == nkFloat) {
        double a = VpsToFloat(left), b = VpsToFloat(right);
        VpsFloat(out, e.Op == boAdd ? a + b : e.Op == boSub ? a - b : a * b);
      } else {
        TvpsCurrency a = VpsToCurr(left), b = VpsToCurr(right);
        if (e.Op == boMul) {
          // Both amounts are scaled by 10000, so their product carries the scale twice and needs
          // 128 bits. One scale is divided out, with halves going to the even neighbour: 1.5 *
          // 0.0001 is 15000 * 1, giving quotient 1 and remainder 5000, and the odd 1 becomes 2.
          // For 2.5 * 0.0001 the quotient 2 is even and stays. Negative products round
          // symmetrically.
          __int128 p = static_cast<__int128>(a) * b;
          __int128 q = p / 10000, r = p % 10000;
          __int128 twice = (r < 0 ? -r : r) * 2;
          if (twice > 10000 || (twice == 10000 && (q % 2 != 0))) q += p < 0 ? -1 : 1;
          // A product too large for 64 bits keeps its low 64 bits, in line with the wrapping of
          // the other operations.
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
        // The scales of the two amounts cancel out: 10 / 4 is 100000 / 40000, which is 2.5, and
        // converting that to currency adds the scale again. Outside currency the result is a float
        // even for two integers, so 7 / 2 is 3.5.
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
      // Truth values pass this test because they have the integer kind; currency and floats are
      // refused.
      if (kind != nkInt) InterpMismatch(e.Op, left, right);
      int64_t a = left.I, b = right.I;
      if (e.Op == boShl) {
        // The count is taken modulo 64, because C++ leaves shifts by 64 or more undefined. A shift
        // by 64 therefore changes nothing, and one by 65 acts like one by 1.
        VpsInt(out, static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63)));
        return out;
      }
      if (e.Op == boShr) {
        // The shift is done unsigned, so zeros move in from the left even for negative numbers: -1
        // shr 60 is 15.
        VpsInt(out, static_cast<int64_t>(static_cast<uint64_t>(a) >> (b & 63)));
        return out;
      }
      if (b == 0) throw VpsRuntimeError(u"Division durch null.");
      // The one quotient beyond the range wraps, as the other integer operations do.
      if (b == -1) {
        VpsInt(out, e.Op == boIntDiv ? WrapSub(0, a) : 0);
        return out;
      }
      // The quotient is cut toward zero and the remainder takes the sign of the left operand: -7
      // div 2 is -3 and -7 mod 2 is -1.
      VpsInt(out, e.Op == boIntDiv ? a / b : a % b);
      return out;
    }
    default:
      // The function ends here without a return value, so InterpMismatch must leave by throwing.
      InterpMismatch(e.Op, left, right);
  }
}

}  // namespace velPascalScript
