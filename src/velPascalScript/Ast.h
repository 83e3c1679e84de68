#pragma once
// The syntax tree of the report script language: built by the parser, annotated in place
// by the name binding and walked directly by the interpreter. A node owns its children;
// destroying a node destroys its subtree without recursion, so a tree of any depth is
// freed in constant stack space. Types are owned by the program, never by nodes.

#include "velPascalScript/Values.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velPascalScript {

struct TvpsPropertyInfo;

// The concrete class of a node: the binder and the interpreter dispatch on it.
enum TvpsNodeClass : uint8_t {
  ncLiteral,
  ncIdentExpr,
  ncMemberExpr,
  ncIndexExpr,
  ncCallExpr,
  ncUnaryExpr,
  ncBinaryExpr,
  ncSetExpr,
  ncCompound,
  ncAssign,
  ncExprStmt,
  ncIf,
  ncWhile,
  ncRepeat,
  ncFor,
  ncForIn,
  ncCase,
  ncTry,
  ncRaise,
  ncBreak,
  ncContinue,
  ncExit,
  ncVarDecl,
  ncRoutine
};

class TvpsNode {
 public:
  virtual ~TvpsNode() = default;
  TvpsNode(const TvpsNode&) = delete;
  TvpsNode& operator=(const TvpsNode&) = delete;

  const TvpsNodeClass NodeClass;
  int32_t Line = 0;
  int32_t Col = 0;

 protected:
  explicit TvpsNode(TvpsNodeClass nodeClass) : NodeClass(nodeClass) {}
};

// Frees a subtree with an explicit work list instead of nested destructor calls.
struct TvpsNodeDeleter {
  void operator()(TvpsNode* node) const;
};

template <class T>
using TvpsOwned = std::unique_ptr<T, TvpsNodeDeleter>;

template <class T, class... Args>
TvpsOwned<T> VpsMake(Args&&... args) {
  return TvpsOwned<T>(new T(std::forward<Args>(args)...));
}

class TvpsExpr : public TvpsNode {
 protected:
  using TvpsNode::TvpsNode;
};

class TvpsStmt : public TvpsNode {
 protected:
  using TvpsNode::TvpsNode;
};

using TvpsExprPtr = TvpsOwned<TvpsExpr>;
using TvpsStmtPtr = TvpsOwned<TvpsStmt>;

enum TvpsUnaryOp : uint8_t { uoNot, uoNeg, uoPlus };

enum TvpsBinaryOp : uint8_t {
  boAdd,
  boSub,
  boMul,
  boDivide,
  boIntDiv,
  boMod,
  boAnd,
  boOr,
  boXor,
  boShl,
  boShr,
  boEq,
  boNe,
  boLt,
  boLe,
  boGt,
  boGe,
  boIn,
  boIs
};

enum TvpsParamMode : uint8_t { pmValue, pmConst, pmVar, pmOut };

enum TvpsBindingKind : uint8_t {
  bkNone,
  bkLocal,
  bkGlobal,
  bkConst,
  bkRoutine,
  bkHostFunc,
  bkStdFunc,
  bkHostVar,
  bkHostObject,
  bkHostClass,
  bkBuiltin,
  bkType
};

struct TvpsBinding {
  TvpsBindingKind Kind = bkNone;
  int32_t Index = 0;
  TvpsValue Value;
  TvpsType* TypeRef = nullptr;
};

// One element of a set constructor or case label; with High it is the range Low..High.
struct TvpsSetElement {
  TvpsExprPtr Low;
  TvpsExprPtr High;
};

// ---- Expressions -----------------------------------------------------------------------

class TvpsLiteral : public TvpsExpr {
 public:
  TvpsLiteral() : TvpsExpr(ncLiteral) {}
  TvpsValue Value;
};

class TvpsIdentExpr : public TvpsExpr {
 public:
  TvpsIdentExpr() : TvpsExpr(ncIdentExpr) {}
  TvpsText Name;
  TvpsBinding Binding;
};

class TvpsMemberExpr : public TvpsExpr {
 public:
  TvpsMemberExpr() : TvpsExpr(ncMemberExpr) {}
  TvpsExprPtr Obj;
  TvpsText Name;
  // The interpreter remembers the host property it found here for the class it last met,
  // so that repeated access does not search the class description by name.
  const TvpsClassInfo* ReadClass = nullptr;
  const TvpsPropertyInfo* ReadProperty = nullptr;
  const TvpsClassInfo* WriteClass = nullptr;
  const TvpsPropertyInfo* WriteProperty = nullptr;
};

class TvpsIndexExpr : public TvpsExpr {
 public:
  TvpsIndexExpr() : TvpsExpr(ncIndexExpr) {}
  TvpsExprPtr Base;
  std::vector<TvpsExprPtr> Indexes;
};

class TvpsCallExpr : public TvpsExpr {
 public:
  TvpsCallExpr() : TvpsExpr(ncCallExpr) {}
  TvpsExprPtr Callee;
  std::vector<TvpsExprPtr> Args;
  bool HasParens = false;
};

class TvpsUnaryExpr : public TvpsExpr {
 public:
  TvpsUnaryExpr() : TvpsExpr(ncUnaryExpr) {}
  TvpsUnaryOp Op = uoNot;
  TvpsExprPtr Operand;
};

class TvpsBinaryExpr : public TvpsExpr {
 public:
  TvpsBinaryExpr() : TvpsExpr(ncBinaryExpr) {}
  TvpsBinaryOp Op = boAdd;
  TvpsExprPtr Left;
  TvpsExprPtr Right;
};

class TvpsSetExpr : public TvpsExpr {
 public:
  TvpsSetExpr() : TvpsExpr(ncSetExpr) {}
  std::vector<TvpsSetElement> Elements;
};

// ---- Statements ------------------------------------------------------------------------

class TvpsCompound : public TvpsStmt {
 public:
  TvpsCompound() : TvpsStmt(ncCompound) {}
  std::vector<TvpsStmtPtr> Stmts;
};

class TvpsAssign : public TvpsStmt {
 public:
  TvpsAssign() : TvpsStmt(ncAssign) {}
  TvpsExprPtr Target;
  TvpsExprPtr Value;
};

class TvpsExprStmt : public TvpsStmt {
 public:
  TvpsExprStmt() : TvpsStmt(ncExprStmt) {}
  TvpsExprPtr Expr;
};

class TvpsIf : public TvpsStmt {
 public:
  TvpsIf() : TvpsStmt(ncIf) {}
  TvpsExprPtr Cond;
  TvpsStmtPtr ThenStmt;
  TvpsStmtPtr ElseStmt;
};

class TvpsWhile : public TvpsStmt {
 public:
  TvpsWhile() : TvpsStmt(ncWhile) {}
  TvpsExprPtr Cond;
  TvpsStmtPtr Body;
};

class TvpsRepeat : public TvpsStmt {
 public:
  TvpsRepeat() : TvpsStmt(ncRepeat) {}
  TvpsOwned<TvpsCompound> Body;
  TvpsExprPtr Cond;
};

class TvpsFor : public TvpsStmt {
 public:
  TvpsFor() : TvpsStmt(ncFor) {}
  TvpsExprPtr Variable;  // always a TvpsIdentExpr
  TvpsExprPtr FromExpr;
  TvpsExprPtr ToExpr;
  bool Down = false;
  TvpsStmtPtr Body;
};

class TvpsForIn : public TvpsStmt {
 public:
  TvpsForIn() : TvpsStmt(ncForIn) {}
  TvpsOwned<TvpsIdentExpr> Variable;
  TvpsExprPtr Collection;
  TvpsStmtPtr Body;
};

class TvpsCaseBranch {
 public:
  std::vector<TvpsSetElement> Labels;
  TvpsStmtPtr Stmt;
};

class TvpsCase : public TvpsStmt {
 public:
  TvpsCase() : TvpsStmt(ncCase) {}
  TvpsExprPtr Expr;
  std::vector<std::unique_ptr<TvpsCaseBranch>> Branches;
  TvpsOwned<TvpsCompound> ElseStmt;
};

class TvpsTry : public TvpsStmt {
 public:
  TvpsTry() : TvpsStmt(ncTry) {}
  TvpsOwned<TvpsCompound> Body;
  TvpsOwned<TvpsCompound> ExceptBody;
  TvpsOwned<TvpsCompound> FinallyBody;
  TvpsText OnVarName;
  TvpsBinding OnVar;
  TvpsStmtPtr OnStmt;
};

class TvpsRaise : public TvpsStmt {
 public:
  TvpsRaise() : TvpsStmt(ncRaise) {}
  TvpsExprPtr Expr;
};

class TvpsBreak : public TvpsStmt {
 public:
  TvpsBreak() : TvpsStmt(ncBreak) {}
};

class TvpsContinue : public TvpsStmt {
 public:
  TvpsContinue() : TvpsStmt(ncContinue) {}
};

class TvpsExit : public TvpsStmt {
 public:
  TvpsExit() : TvpsStmt(ncExit) {}
  TvpsExprPtr Value;
  TvpsBinding ResultBinding;
};

// ---- Declarations ----------------------------------------------------------------------

struct TvpsParam {
  TvpsText Name;
  TvpsType* ParamType = nullptr;
  TvpsParamMode Mode = pmValue;
  TvpsExprPtr Default;
};

class TvpsVarDecl : public TvpsNode {
 public:
  TvpsVarDecl() : TvpsNode(ncVarDecl) {}
  TvpsText Name;
  TvpsType* VarType = nullptr;
  TvpsExprPtr Init;
  int32_t Slot = 0;
};

class TvpsRoutine : public TvpsNode {
 public:
  TvpsRoutine() : TvpsNode(ncRoutine) {}
  TvpsText Name;
  bool IsFunction = false;
  std::vector<TvpsParam> Params;
  TvpsType* ResultType = nullptr;
  std::vector<TvpsOwned<TvpsVarDecl>> Locals;
  TvpsOwned<TvpsCompound> Body;
  int32_t SlotCount = 0;
  int32_t FirstParamSlot = 0;
  std::vector<TvpsType*> SlotTypes;
  std::vector<TvpsText> LocalNames;
  // What a call sets in its fresh frame (whose cells are null values) before the
  // arguments, planned from SlotTypes once the routine is bound: the integer slots start
  // at 0, the other typed slots (neither variant nor untyped) at their type's default.
  // Integer parameters by value are left out: their arguments set them.
  std::vector<int32_t> IntSlots;
  std::vector<int32_t> DefaultSlots;
  // Every slot an integer, the parameters integers by value (at most kDirectParams) and no
  // local with an initial value: a call with all its arguments (DirectArgs of them) takes
  // the interpreter's direct road, which evaluates them to integers before it takes a
  // frame. -1 for any other routine.
  static constexpr int32_t kDirectParams = 4;
  int32_t DirectArgs = -1;
  // A routine of the direct road whose body holds only integer work: ifs over comparisons,
  // assignments to its own variables, blocks of these; the expressions integer literals and
  // constants, its variables, + - * and calls of such functions with all their arguments.
  // Its variables then never hold anything but integers, and nothing in it can fail but the
  // step and depth limits: the interpreter runs it without looking at values.
  bool IntBody = false;

  // Parameters less the trailing ones that have a default.
  int32_t MinArgs() const;
  int32_t ParamSlot(int32_t paramIndex) const { return paramIndex + FirstParamSlot; }
};

class TvpsProgram {
 public:
  TvpsProgram() = default;
  TvpsProgram(const TvpsProgram&) = delete;
  TvpsProgram& operator=(const TvpsProgram&) = delete;

  TvpsText Name;
  // Declared first so that it is destroyed last: every value and node may point to a type.
  std::vector<std::unique_ptr<TvpsType>> Types;
  std::vector<TvpsOwned<TvpsVarDecl>> Globals;
  std::unordered_map<TvpsText, TvpsValue> Consts;  // key: lower-case name
  std::vector<TvpsOwned<TvpsRoutine>> Routines;
  TvpsOwned<TvpsCompound> Main;
  std::vector<TvpsText> GlobalNames;
  std::vector<TvpsType*> GlobalTypes;

  // Index in Routines of the first routine of that name (ASCII case folded), or -1.
  int32_t FindRoutine(const TvpsText& name) const;
};

}  // namespace velPascalScript
