/*
 * Binds the names of a parsed program to slots, routines, host entries and builtins, and checks
 * argument counts, assignment targets and the placement of break and Exit. Compile runs the pass:
 * global variables, then each routine, then the main block, and last the plan of integer bodies,
 * which needs the finished bindings. Expressions are checked before CheckAssignable looks at them,
 * because it reads the binding that Bind left in the node. The current routine, its local names
 * and the loop depth are shared state that the checks read while they walk down the tree. The
 * first error throws and ends the pass.
 */
#include "velPascalScript/Compiler.h"

#include <vector>

namespace velPascalScript {

namespace {

// The index is the builtin's number, which is compared with the bi constants, so both must keep
// the same order. Entry 0 stands for no builtin.
const char16_t* const kBuiltinNames[] = {u"", u"Inc", u"Dec", u"SetLength", u"Delete", u"Insert",
                                         u"Exception", u"ExceptionMessage"};
const TvpsText kAsTarget = u"als Ziel einer Zuweisung";
const TvpsText kAsVarParam = u"als var-Parameter";


// Expects a name already in lower case; the table entries are folded here for the comparison.
int32_t BuiltinNumber(const TvpsText& lowerName) {
  for (int32_t i = 1; i <= biExceptionMessage; ++i)
    if (VpsLowerAscii(kBuiltinNames[i]) == lowerName) return i;
  return 0;
}

// How deep the expressions and statements of an integer body may nest: a deeper one keeps
// the general road, which guards the native stack at every level.
constexpr int kIntBodyNesting = 64;

// Whether an expression is integer work by itself; the routines it calls are added to
// callees, each of which must have an integer body too.
bool IntBodyExpr(const TvpsExpr& e, const TvpsProgram& program, int depth, std::vector<int32_t>& callees) {
  // Answering false is the cautious choice: the routine then merely stays on the general road.
  if (depth > kIntBodyNesting) return false;
  switch (e.NodeClass) {
    case ncLiteral:
      return static_cast<const TvpsLiteral&>(e).Value.Kind == vskInt;
    case ncIdentExpr: {
      const TvpsBinding& b = static_cast<const TvpsIdentExpr&>(e).Binding;
      // The type of a local needs no look: PlanIntBodies walks just the bodies of routines with
      // DirectArgs of 0 or more, whose slots are all integers. Globals are refused.
      return b.Kind == bkLocal || (b.Kind == bkConst && b.Value.Kind == vskInt);
    }
    case ncBinaryExpr: {
      const auto& b = static_cast<const TvpsBinaryExpr&>(e);
      // Division operators are left out: a zero divisor would be a failure that an integer body
      // must not have.
      return (b.Op == boAdd || b.Op == boSub || b.Op == boMul) && IntBodyExpr(*b.Left, program, depth + 1, callees) &&
             IntBodyExpr(*b.Right, program, depth + 1, callees);
    }
    case ncCallExpr: {
      const auto& call = static_cast<const TvpsCallExpr&>(e);
      if (call.Callee->NodeClass != ncIdentExpr) return false;
      const TvpsBinding& b = static_cast<const TvpsIdentExpr&>(*call.Callee).Binding;
      if (b.Kind != bkRoutine) return false;
      const TvpsRoutine& callee = *program.Routines[b.Index];
      // The callee must yield a value and get every argument written out, since defaults are not
      // filled in on this road. DirectArgs has to be final for all routines by now, also for those
      // declared later.
      if (callee.DirectArgs < 0 || !callee.IsFunction || call.Args.size() != callee.Params.size()) return false;
      for (const auto& arg : call.Args)
        if (!IntBodyExpr(*arg, program, depth + 1, callees)) return false;
      // A routine called twice is listed twice, as in F(n - 1) + F(n - 2); PlanIntBodies copes
      // with such repeats.
      callees.push_back(b.Index);
      return true;
    }
    default:
      return false;
  }
}

bool IntBodyStmt(const TvpsStmt* s, const TvpsProgram& program, int depth, std::vector<int32_t>& callees) {
  // An empty statement or a missing else branch does nothing and so does not spoil the body.
  if (!s) return true;
  if (depth > kIntBodyNesting) return false;
  switch (s->NodeClass) {
    case ncCompound:
      for (const auto& child : static_cast<const TvpsCompound*>(s)->Stmts)
        if (!IntBodyStmt(child.get(), program, depth + 1, callees)) return false;
      return true;
    case ncIf: {
      const auto& i = static_cast<const TvpsIf&>(*s);
      if (i.Cond->NodeClass != ncBinaryExpr) return false;
      const auto& cond = static_cast<const TvpsBinaryExpr&>(*i.Cond);
      // Relies on the order of TvpsBinaryOp: the six comparisons boEq to boGe stand together, and
      // boIn and boIs follow after them.
      return cond.Op >= boEq && cond.Op <= boGe && IntBodyExpr(*cond.Left, program, depth + 1, callees) &&
             IntBodyExpr(*cond.Right, program, depth + 1, callees) &&
             IntBodyStmt(i.ThenStmt.get(), program, depth + 1, callees) &&
             IntBodyStmt(i.ElseStmt.get(), program, depth + 1, callees);
    }
    case ncAssign: {
      const auto& a = static_cast<const TvpsAssign&>(*s);
      // Assigning to the function's own name also arrives here as bkLocal, with slot 0.
      return a.Target->NodeClass == ncIdentExpr &&
             static_cast<const TvpsIdentExpr&>(*a.Target).Binding.Kind == bkLocal &&
             IntBodyExpr(*a.Value, program, depth + 1, callees);
    }
    default:
      return false;
  }
}

// TvpsRoutine::IntBody for every routine: the routines of the direct road whose bodies are
// integer work by themselves, less those that call one without an integer body, directly
// or through others (routines calling each other keep it together). Each body is walked
// once and each call followed back once.
void PlanIntBodies(TvpsProgram& program) {
  const size_t count = program.Routines.size();
  std::vector<std::vector<int32_t>> callers(count);
  std::vector<int32_t> dropped;
  std::vector<int32_t> callees;
  for (size_t i = 0; i < count; ++i) {
    TvpsRoutine& r = *program.Routines[i];
    callees.clear();
    // When a body is refused halfway, callees holds just the calls met so far. That is enough,
    // because this routine is already dropped and no later drop needs to reach it.
    r.IntBody = r.DirectArgs >= 0 && r.Body && IntBodyStmt(r.Body.get(), program, 0, callees);
    if (!r.IntBody) dropped.push_back(static_cast<int32_t>(i));
    for (int32_t callee : callees) callers[callee].push_back(static_cast<int32_t>(i));
  }
  // Carries each refusal back to the callers: if A calls B and B calls C, and C has no integer
  // body, then C drops B and B drops A.
  while (!dropped.empty()) {
    const int32_t callee = dropped.back();
    dropped.pop_back();
    for (int32_t caller : callers[callee]) {
      TvpsRoutine& r = *program.Routines[caller];
      // A routine already dropped is not listed again, which ends the loop for routines that call
      // each other and for repeated entries.
      if (!r.IntBody) continue;
      r.IntBody = false;
      dropped.push_back(caller);
    }
  }
}

}  // namespace

// Creates one type object per row and files it under each of the row's names. Byte, Word and Int64
// thus share the same type, and nothing about their width is kept.
TvpsCompiler::TvpsCompiler(TvpsProgram& program, const TvpsHostRegistry& host, const TvpsHostRegistry& std)
    : FProgram(program), FHost(host), FStd(std) {
  struct CastRow {
    TvpsTypeKind Kind;
    const char16_t* Name;
    std::initializer_list<const char16_t*> Names;
  };
  const CastRow rows[] = {
      {vtInt, u"Integer", {u"integer", u"int64", u"cardinal", u"longint", u"longword", u"byte", u"word",
                           u"shortint", u"smallint", u"nativeint", u"nativeuint", u"uint64", u"int32", u"uint32"}},
      {vtFloat, u"Double", {u"double", u"single", u"extended", u"real"}},
      {vtCurr, u"Currency", {u"currency"}},
      {vtString, u"String", {u"string", u"unicodestring", u"ansistring", u"widestring", u"shortstring"}},
      {vtChar, u"Char", {u"char", u"widechar", u"ansichar"}},
      {vtBool, u"Boolean", {u"boolean", u"bytebool", u"wordbool", u"longbool"}},
      {vtDateTime, u"TDateTime", {u"tdatetime", u"tdate", u"ttime"}},
      {vtVariant, u"Variant", {u"variant"}}};
  for (const CastRow& row : rows) {
    auto type = std::make_unique<TvpsType>();
    type->Kind = row.Kind;
    type->Name = row.Name;
    // The keys are in lower case because Bind looks them up with the folded name. The map holds
    // bare pointers; moving the unique_ptr into Types below leaves the object at its address, and
    // the program keeps it alive.
    for (const char16_t* name : row.Names) FCasts[name] = type.get();
    FProgram.Types.push_back(std::move(type));
  }
}

// Does not return. Callers depend on it: several switch cases end in Fail without a break, and
// code after a failed check uses what the check assured.
void TvpsCompiler::Fail(const TvpsNode& at, const TvpsText& message) const {
  throw EvpsCompileError(message, at.Line, at.Col);
}

// The first match wins, so the order of the lookups is the rule for hiding: locals, globals,
// script constants, routines, host entries, standard functions, builtins and last the type names.
// A global variable called Inc, for example, hides the builtin.
void TvpsCompiler::Bind(TvpsIdentExpr& ident) {
  TvpsText key = VpsLowerAscii(ident.Name);
  TvpsBinding& b = ident.Binding;
  // Starts from an empty binding, so nothing of an earlier one remains in the node.
  b = TvpsBinding();
  // FRoutine is null while globals, parameter defaults and the main block are checked. That keeps
  // the names of the last routine invisible there, although FLocals may still hold them.
  if (FRoutine) {
    if (auto it = FLocals.find(key); it != FLocals.end()) {
      b.Kind = bkLocal;
      b.Index = it->second;
      b.TypeRef = FRoutine->SlotTypes[it->second];
      return;
    }
  }
  if (auto it = FGlobals.find(key); it != FGlobals.end()) {
    b.Kind = bkGlobal;
    b.Index = it->second;
    b.TypeRef = FProgram.GlobalTypes[it->second];
    return;
  }
  if (auto it = FProgram.Consts.find(key); it != FProgram.Consts.end()) {
    b.Kind = bkConst;
    // The value is copied into the node; a constant has no slot and its Index stays 0.
    b.Value = it->second;
    return;
  }
  int32_t index;
  // Searches the whole list of routines, so a body may call a routine that is declared further
  // down.
  if ((index = FProgram.FindRoutine(ident.Name)) >= 0) {
    b.Kind = bkRoutine;
  } else if ((index = FHost.FindObject(ident.Name)) >= 0) {
    b.Kind = bkHostObject;
  } else if ((index = FHost.FindVariable(ident.Name)) >= 0) {
    b.Kind = bkHostVar;
  } else if ((index = FHost.FindFunction(ident.Name)) >= 0) {
    b.Kind = bkHostFunc;
  } else if (FHost.FindConstant(ident.Name, b.Value)) {
    b.Kind = bkConst;
    // Returns early because index holds the failed result of the search before; the value found is
    // already in the binding.
    return;
  } else if ((index = FHost.FindClass(ident.Name)) >= 0) {
    b.Kind = bkHostClass;
  } else if ((index = FStd.FindFunction(ident.Name)) >= 0) {
    b.Kind = bkStdFunc;
  } else if ((index = BuiltinNumber(key)) > 0) {
    b.Kind = bkBuiltin;
  } else if (auto it = FCasts.find(key); it != FCasts.end()) {
    b.Kind = bkType;
    b.TypeRef = it->second;
    return;
  } else {
    Fail(ident, u"Unbekannter Bezeichner \"" + ident.Name + u"\".");
  }
  b.Index = index;
}

// Handles a bare name used as a value. If it names a routine it is a call without arguments, so it
// passes when no parameter is required, for instance when all have defaults.
void TvpsCompiler::CheckIdentValue(TvpsIdentExpr& ident) {
  Bind(ident);
  const TvpsBinding& b = ident.Binding;
  switch (b.Kind) {
    case bkRoutine: {
      const TvpsRoutine& r = *FProgram.Routines[b.Index];
      if (r.MinArgs() >= 1) Fail(ident, r.Name + u" erwartet " + VpsIntText(r.MinArgs()) + u" Argument(e).");
      break;
    }
    case bkHostFunc:
    case bkStdFunc: {
      const TvpsHostFunction& f = (b.Kind == bkHostFunc ? FHost : FStd).FunctionRef(b.Index);
      if (f.MinArgs >= 1) Fail(ident, f.Name + u" erwartet " + VpsIntText(f.MinArgs) + u" Argument(e).");
      break;
    }
    case bkBuiltin:
      // Builtins numbered up to biInsert need arguments. Exception must pass without any, because
      // the object in Exception.Create(...) is checked through this method too.
      if (b.Index <= biInsert) Fail(ident, ident.Name + u" braucht Argumente.");
      break;
    case bkType:
      // A cast such as Integer(x) does not come here: CheckCall binds its callee itself.
      Fail(ident, u"Typ " + ident.Name + u" an dieser Stelle nicht möglich.");
    default:
      break;
  }
}

void TvpsCompiler::CheckExpr(TvpsExpr& expr) {
  switch (expr.NodeClass) {
    case ncLiteral:
      return;
    case ncIdentExpr:
      CheckIdentValue(static_cast<TvpsIdentExpr&>(expr));
      return;
    case ncCallExpr:
      CheckCall(static_cast<TvpsCallExpr&>(expr));
      return;
    case ncMemberExpr:
      // Just the object is checked; the member name is not resolved in this pass.
      CheckExpr(*static_cast<TvpsMemberExpr&>(expr).Obj);
      return;
    case ncIndexExpr: {
      auto& e = static_cast<TvpsIndexExpr&>(expr);
      CheckExpr(*e.Base);
      for (auto& index : e.Indexes) CheckExpr(*index);
      return;
    }
    case ncUnaryExpr:
      CheckExpr(*static_cast<TvpsUnaryExpr&>(expr).Operand);
      return;
    case ncBinaryExpr: {
      auto& e = static_cast<TvpsBinaryExpr&>(expr);
      CheckExpr(*e.Left);
      if (e.Op == boIs) {
        // The right side is not passed to CheckExpr, so the class name is neither bound nor looked
        // up here.
        if (e.Right->NodeClass != ncIdentExpr) Fail(e, u"Nach \"is\" muss ein Klassenname stehen.");
      } else {
        CheckExpr(*e.Right);
      }
      return;
    }
    case ncSetExpr:
      for (auto& element : static_cast<TvpsSetExpr&>(expr).Elements) {
        if (element.Low) CheckExpr(*element.Low);
        if (element.High) CheckExpr(*element.High);
      }
      return;
    default:
      Fail(expr, u"Unbekannter Ausdruck.");
  }
}

// A negative maxArgs means no upper limit. With limits 1 and 2 and three arguments the last
// message is used, naming both limits and the count.
void TvpsCompiler::CheckCount(const TvpsText& name, int32_t count, int32_t minArgs, int32_t maxArgs,
                              const TvpsNode& at) {
  if (count >= minArgs && (maxArgs < 0 || count <= maxArgs)) return;
  if (minArgs == maxArgs)
    Fail(at, name + u" erwartet " + VpsIntText(minArgs) + u" Argument(e), übergeben: " + VpsIntText(count) + u".");
  if (maxArgs < 0)
    Fail(at, name + u" erwartet mindestens " + VpsIntText(minArgs) + u" Argument(e), übergeben: " + VpsIntText(count) + u".");
  Fail(at, name + u" erwartet " + VpsIntText(minArgs) + u" bis " + VpsIntText(maxArgs) + u" Argumente, übergeben: " +
               VpsIntText(count) + u".");
}

void TvpsCompiler::CheckCall(TvpsCallExpr& call) {
  // The arguments are bound first because CheckAssignable below reads their bindings.
  for (auto& arg : call.Args) CheckExpr(*arg);
  int32_t count = static_cast<int32_t>(call.Args.size());
  if (call.Callee->NodeClass == ncIdentExpr) {
    auto& ident = static_cast<TvpsIdentExpr&>(*call.Callee);
    // Bind is called directly, since CheckIdentValue would refuse a routine that has required
    // parameters.
    Bind(ident);
    const TvpsBinding& b = ident.Binding;
    switch (b.Kind) {
      case bkRoutine: {
        const TvpsRoutine& r = *FProgram.Routines[b.Index];
        CheckCount(r.Name, count, r.MinArgs(), static_cast<int32_t>(r.Params.size()), call);
        // The index into Params is in range because CheckCount has just limited the number of
        // arguments to the number of parameters.
        for (size_t i = 0; i < call.Args.size(); ++i)
          if (r.Params[i].Mode == pmVar || r.Params[i].Mode == pmOut) CheckAssignable(*call.Args[i], kAsVarParam);
        return;
      }
      case bkHostFunc:
      case bkStdFunc: {
        const TvpsHostFunction& f = (b.Kind == bkHostFunc ? FHost : FStd).FunctionRef(b.Index);
        CheckCount(f.Name, count, f.MinArgs, f.MaxArgs < 0 ? -1 : f.MaxArgs, call);
        return;
      }
      case bkBuiltin:
        // In each case the count is checked before an argument is touched; a wrong count throws,
        // so Args[0] and Args[1] exist below.
        switch (b.Index) {
          case biInc:
          case biDec:
            CheckCount(ident.Name, count, 1, 2, call);
            CheckAssignable(*call.Args[0], kAsVarParam);
            return;
          case biSetLength:
            CheckCount(u"SetLength", count, 2, 2, call);
            CheckAssignable(*call.Args[0], kAsVarParam);
            return;
          case biDelete:
            CheckCount(u"Delete", count, 3, 3, call);
            CheckAssignable(*call.Args[0], kAsVarParam);
            return;
          case biInsert:
            CheckCount(u"Insert", count, 3, 3, call);
            // Insert changes its second argument; the other builtins here change their first.
            CheckAssignable(*call.Args[1], kAsVarParam);
            return;
          case biException:
            Fail(call, u"Exception.Create(...) verwenden.");
          // Left over is ExceptionMessage, which takes no arguments.
          default:
            CheckCount(ident.Name, count, 0, 0, call);
            return;
        }
      case bkType:
        CheckCount(ident.Name, count, 1, 1, call);
        return;
      default:
        Fail(ident, ident.Name + u" ist keine Routine.");
    }
  }
  if (call.Callee->NodeClass == ncMemberExpr) {
    auto& member = static_cast<TvpsMemberExpr&>(*call.Callee);
    CheckExpr(*member.Obj);
    // CheckExpr has just bound the object, so its binding can be read. Exception is the one object
    // whose methods are known in this pass; for others neither name nor argument count is checked.
    if (member.Obj->NodeClass == ncIdentExpr) {
      const TvpsBinding& b = static_cast<TvpsIdentExpr&>(*member.Obj).Binding;
      if (b.Kind == bkBuiltin && b.Index == biException) {
        if (VpsSameName(member.Name, u"Create"))
          CheckCount(u"Exception.Create", count, 1, 1, call);
        else if (VpsSameName(member.Name, u"CreateFmt"))
          CheckCount(u"Exception.CreateFmt", count, 2, 2, call);
        else
          Fail(call, u"Exception.Create oder Exception.CreateFmt verwenden.");
      }
    }
    return;
  }
  // Any other callee, such as an indexed element, is checked like an ordinary expression.
  CheckExpr(*call.Callee);
}

// Expects names to be bound already and does not bind them itself. The context text completes the
// message, so one check serves assignments and var parameters.
void TvpsCompiler::CheckAssignable(TvpsExpr& expr, const TvpsText& context) {
  if (expr.NodeClass == ncIdentExpr) {
    auto& ident = static_cast<TvpsIdentExpr&>(expr);
    switch (ident.Binding.Kind) {
      case bkLocal:
      case bkGlobal:
        return;
      case bkConst:
        Fail(ident, u"Der Konstanten " + ident.Name + u" kann nichts zugewiesen werden.");
      case bkHostVar:
        // A host variable without a setter can be read but not be a target.
        if (FHost.VariableRef(ident.Binding.Index).Setter) return;
        Fail(ident, ident.Name + u" ist nur lesbar.");
      default:
        Fail(ident, ident.Name + u" ist " + context + u" nicht möglich.");
    }
  }
  // Members and indexed elements pass by their form alone; whether the write succeeds is not
  // decided here.
  if (expr.NodeClass == ncMemberExpr || expr.NodeClass == ncIndexExpr) return;
  Fail(expr, u"Dieser Ausdruck ist " + context + u" nicht möglich.");
}

// The new slot is the current length of SlotTypes, and SlotTypes, LocalNames and FLocals grow
// together. For a function F(a, b) with a local c the slots are Result 0, a 1, b 2 and c 3. A
// parameter called Result is a duplicate in a function, but not in a procedure.
int32_t TvpsCompiler::Declare(const TvpsText& name, TvpsType* type, const TvpsNode& at) {
  TvpsText key = VpsLowerAscii(name);
  if (FLocals.count(key)) Fail(at, name + u" ist doppelt deklariert.");
  int32_t slot = static_cast<int32_t>(FRoutine->SlotTypes.size());
  FLocals.emplace(std::move(key), slot);
  FRoutine->SlotTypes.push_back(type);
  FRoutine->LocalNames.push_back(name);
  return slot;
}

void TvpsCompiler::CheckBlock(TvpsCompound* block) {
  if (block) CheckStmt(block);
}

void TvpsCompiler::CheckStmt(TvpsStmt* stmt) {
  if (!stmt) return;
  switch (stmt->NodeClass) {
    case ncCompound:
      for (auto& s : static_cast<TvpsCompound*>(stmt)->Stmts) CheckStmt(s.get());
      return;
    case ncAssign: {
      auto* s = static_cast<TvpsAssign*>(stmt);
      CheckExpr(*s->Value);
      if (s->Target->NodeClass == ncIdentExpr) {
        auto& ident = static_cast<TvpsIdentExpr&>(*s->Target);
        // In a function, its own name as a target means the result in slot 0, even if a local has
        // the same name. This holds for targets alone: read as a value, the name goes through Bind
        // and can be a recursive call.
        if (FRoutine && FRoutine->IsFunction && VpsSameName(ident.Name, FRoutine->Name)) {
          ident.Binding = TvpsBinding();
          ident.Binding.Kind = bkLocal;
          ident.Binding.Index = 0;
          ident.Binding.TypeRef = FRoutine->ResultType;
          return;
        }
        // Bind instead of CheckExpr leaves the complaint about an unsuitable name to
        // CheckAssignable.
        Bind(ident);
      } else {
        CheckExpr(*s->Target);
      }
      CheckAssignable(*s->Target, kAsTarget);
      return;
    }
    case ncExprStmt: {
      TvpsExpr& e = *static_cast<TvpsExprStmt*>(stmt)->Expr;
      CheckExpr(e);
      if (e.NodeClass == ncIdentExpr) {
        auto& ident = static_cast<TvpsIdentExpr&>(e);
        TvpsBindingKind k = ident.Binding.Kind;
        // A bare name counts as a statement if it can be called. A member expression is accepted
        // below without such a test, as its name is not resolved in this pass.
        if (k != bkRoutine && k != bkHostFunc && k != bkStdFunc && k != bkBuiltin)
          Fail(ident, ident.Name + u" ist keine Anweisung.");
      } else if (e.NodeClass != ncCallExpr && e.NodeClass != ncMemberExpr) {
        Fail(e, u"Ausdruck ohne Wirkung (Anweisung erwartet).");
      }
      return;
    }
    case ncIf: {
      auto* s = static_cast<TvpsIf*>(stmt);
      CheckExpr(*s->Cond);
      CheckStmt(s->ThenStmt.get());
      CheckStmt(s->ElseStmt.get());
      return;
    }
    case ncWhile: {
      auto* s = static_cast<TvpsWhile*>(stmt);
      CheckExpr(*s->Cond);
      // A counter rather than a flag, so that after an inner loop the outer one still permits
      // break and continue.
      ++FLoopDepth;
      CheckStmt(s->Body.get());
      --FLoopDepth;
      return;
    }
    case ncRepeat: {
      auto* s = static_cast<TvpsRepeat*>(stmt);
      ++FLoopDepth;
      CheckBlock(s->Body.get());
      --FLoopDepth;
      CheckExpr(*s->Cond);
      return;
    }
    case ncFor: {
      auto* s = static_cast<TvpsFor*>(stmt);
      // The cast relies on the rule that the parser puts an identifier here.
      auto& var = static_cast<TvpsIdentExpr&>(*s->Variable);
      Bind(var);
      if (var.Binding.Kind != bkLocal && var.Binding.Kind != bkGlobal)
        Fail(var, u"Schleifenvariable " + var.Name + u" muss eine Variable sein.");
      // A variable without a type passes, as do integer, character and variant ones; a Boolean or
      // Double is refused.
      if (TvpsType* t = var.Binding.TypeRef; t && t->Kind != vtInt && t->Kind != vtChar && t->Kind != vtVariant)
        Fail(var, u"Schleifenvariable " + var.Name + u" muss ganzzahlig sein.");
      CheckExpr(*s->FromExpr);
      CheckExpr(*s->ToExpr);
      ++FLoopDepth;
      CheckStmt(s->Body.get());
      --FLoopDepth;
      return;
    }
    case ncForIn: {
      auto* s = static_cast<TvpsForIn*>(stmt);
      TvpsIdentExpr& var = *s->Variable;
      Bind(var);
      // Unlike the counting loop, this one puts no condition on the variable's type.
      if (var.Binding.Kind != bkLocal && var.Binding.Kind != bkGlobal)
        Fail(var, u"Schleifenvariable " + var.Name + u" muss eine Variable sein.");
      CheckExpr(*s->Collection);
      ++FLoopDepth;
      CheckStmt(s->Body.get());
      --FLoopDepth;
      return;
    }
    case ncCase: {
      auto* s = static_cast<TvpsCase*>(stmt);
      CheckExpr(*s->Expr);
      for (auto& branch : s->Branches) {
        for (auto& label : branch->Labels) {
          // Labels are checked as ordinary expressions and need not be constants.
          if (label.Low) CheckExpr(*label.Low);
          if (label.High) CheckExpr(*label.High);
        }
        CheckStmt(branch->Stmt.get());
      }
      CheckBlock(s->ElseStmt.get());
      return;
    }
    case ncTry: {
      auto* s = static_cast<TvpsTry*>(stmt);
      CheckBlock(s->Body.get());
      CheckBlock(s->FinallyBody.get());
      CheckBlock(s->ExceptBody.get());
      // Without a handler for a named exception, the three blocks above were the whole statement.
      if (!s->OnStmt) return;
      if (s->OnVarName.empty()) {
        CheckStmt(s->OnStmt.get());
        return;
      }
      // The exception variable lives in a slot of its own, visible in the handler only.
      auto& scope = FRoutine ? FLocals : FGlobals;
      TvpsText key = VpsLowerAscii(s->OnVarName);
      int32_t slot;
      s->OnVar = TvpsBinding();
      if (FRoutine) {
        // Compile sets SlotCount to the number of declared slots before it checks the body, so a
        // handler variable comes after them. With four declared slots the first gets 4 and the
        // next 5, even if both have the same name.
        slot = FRoutine->SlotCount++;
        FRoutine->LocalNames.push_back(s->OnVarName);
        s->OnVar.Kind = bkLocal;
      } else {
        // At global level the slot follows the declared globals and earlier handler variables. The
        // null type marks it as untyped.
        slot = static_cast<int32_t>(FProgram.GlobalTypes.size());
        FProgram.GlobalNames.push_back(s->OnVarName);
        FProgram.GlobalTypes.push_back(nullptr);
        s->OnVar.Kind = bkGlobal;
      }
      // SlotTypes must reach the new slot before the handler is checked, because Bind reads the
      // type of each local it finds.
      if (FRoutine && static_cast<int32_t>(FRoutine->SlotTypes.size()) < FRoutine->SlotCount)
        FRoutine->SlotTypes.resize(FRoutine->SlotCount, nullptr);
      s->OnVar.Index = slot;
      auto previous = scope.find(key);
      // An outer variable of the same name is hidden during the handler. Its slot is read before
      // the entry is overwritten, and put back afterwards; otherwise later statements would reach
      // the exception's slot.
      bool had = previous != scope.end();
      int32_t before = had ? previous->second : 0;
      scope[key] = slot;
      CheckStmt(s->OnStmt.get());
      if (had)
        scope[key] = before;
      else
        scope.erase(key);
      return;
    }
    case ncRaise: {
      auto* s = static_cast<TvpsRaise*>(stmt);
      if (s->Expr) CheckExpr(*s->Expr);
      return;
    }
    case ncBreak:
    case ncContinue:
      if (FLoopDepth == 0) Fail(*stmt, u"break/continue außerhalb einer Schleife.");
      return;
    case ncExit: {
      auto* s = static_cast<TvpsExit*>(stmt);
      // A plain Exit passes everywhere, also in procedures and in the main block.
      if (!s->Value) return;
      if (!FRoutine || !FRoutine->IsFunction) Fail(*stmt, u"Exit(Wert) ist nur in Funktionen möglich.");
      CheckExpr(*s->Value);
      s->ResultBinding = TvpsBinding();
      // The value goes to slot 0, the same place that Result and the function's own name refer to.
      s->ResultBinding.Kind = bkLocal;
      s->ResultBinding.Index = 0;
      s->ResultBinding.TypeRef = FRoutine->ResultType;
      return;
    }
    default:
      Fail(*stmt, u"Unbekannte Anweisung.");
  }
}

void TvpsCompiler::Compile() {
  // Emptied first so that a repeated run, also after an error, numbers the slots from 0 again.
  FGlobals.clear();
  FProgram.GlobalNames.clear();
  FProgram.GlobalTypes.clear();
  FRoutine = nullptr;
  for (size_t i = 0; i < FProgram.Globals.size(); ++i) {
    TvpsVarDecl& decl = *FProgram.Globals[i];
    TvpsText key = VpsLowerAscii(decl.Name);
    if (FGlobals.count(key)) Fail(decl, decl.Name + u" ist doppelt deklariert.");
    if (FProgram.Consts.count(key)) Fail(decl, decl.Name + u" ist bereits als Konstante deklariert.");
    decl.Slot = static_cast<int32_t>(i);
    // The name is entered after its initial value is checked, so the value can use globals
    // declared earlier but not the variable itself.
    if (decl.Init) CheckExpr(*decl.Init);
    FGlobals.emplace(std::move(key), decl.Slot);
    FProgram.GlobalNames.push_back(decl.Name);
    FProgram.GlobalTypes.push_back(decl.VarType);
  }
  for (auto& routinePtr : FProgram.Routines) {
    TvpsRoutine& r = *routinePtr;
    FRoutine = &r;
    FLocals.clear();
    r.SlotTypes.clear();
    r.LocalNames.clear();
    // Result must be declared first: Exit with a value and assignments to the function's name are
    // bound to slot 0 without a lookup.
    if (r.IsFunction) Declare(u"Result", r.ResultType, r);
    // This is 1 for a function and 0 for a procedure.
    r.FirstParamSlot = static_cast<int32_t>(r.SlotTypes.size());
    for (TvpsParam& p : r.Params) {
      Declare(p.Name, p.ParamType, r);
      if (p.Default) {
        // A default is bound at global level: it cannot name other parameters.
        FRoutine = nullptr;
        CheckExpr(*p.Default);
        // Restored at once, since the next Declare writes into the current routine.
        FRoutine = &r;
      }
    }
    for (auto& local : r.Locals) {
      local->Slot = static_cast<int32_t>(r.SlotTypes.size());
      Declare(local->Name, local->VarType, *local);
      if (local->Init) CheckExpr(*local->Init);
    }
    // Has to be set before the body is checked, because exception variables take their slots from
    // this counter and raise it.
    r.SlotCount = static_cast<int32_t>(r.SlotTypes.size());
    FLoopDepth = 0;
    CheckBlock(r.Body.get());
    if (static_cast<int32_t>(r.SlotTypes.size()) < r.SlotCount) r.SlotTypes.resize(r.SlotCount, nullptr);
    r.IntSlots.clear();
    r.DefaultSlots.clear();
    // Runs after the body so that exception variables are included. For F(a: Integer; var b:
    // Integer): Integer with a String local s, Result and b go to IntSlots, a is left out and s
    // goes to DefaultSlots.
    for (int32_t i = 0; i < r.SlotCount; ++i) {
      const TvpsType* type = r.SlotTypes[i];
      // Untyped and variant slots keep the null value of the fresh frame.
      if (!type || type->Kind == vtVariant) continue;
      // An integer parameter by value is set from its argument, or else as the call sets it.
      const int32_t param = i - r.FirstParamSlot;
      if (type->Kind == vtInt && param >= 0 && param < static_cast<int32_t>(r.Params.size()) &&
          (r.Params[param].Mode == pmValue || r.Params[param].Mode == pmConst))
        continue;
      (type->Kind == vtInt ? r.IntSlots : r.DefaultSlots).push_back(i);
    }
    bool direct = r.DefaultSlots.empty() && r.Params.size() <= static_cast<size_t>(TvpsRoutine::kDirectParams);
    // A slot without a type also ends it, so a routine with an exception variable is not direct.
    for (int32_t i = 0; i < r.SlotCount && direct; ++i) direct = r.SlotTypes[i] && r.SlotTypes[i]->Kind == vtInt;
    for (const TvpsParam& param : r.Params)
      if ((param.Mode != pmValue && param.Mode != pmConst) || !param.ParamType || param.ParamType->Kind != vtInt)
        direct = false;
    for (auto& local : r.Locals)
      if (local->Init) direct = false;
    // Function Fib(n: Integer): Integer without other typed locals gets 1, a procedure without
    // parameters or locals 0. A fifth parameter, a var parameter or a String local gives -1.
    r.DirectArgs = direct ? static_cast<int32_t>(r.Params.size()) : -1;
    FRoutine = nullptr;
  }
  FLoopDepth = 0;
  // FRoutine is null here, so names resolve at global level and Exit with a value is refused.
  CheckBlock(FProgram.Main.get());
  // Comes last because it reads the bindings in the bodies and the DirectArgs of called routines,
  // which may be declared after their callers.
  PlanIntBodies(FProgram);
}

}  // namespace velPascalScript
