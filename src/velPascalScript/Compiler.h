#pragma once
// The name binding: after parsing, one walk over the syntax tree gives every global,
// parameter, local and exception variable a slot, writes a binding into every identifier
// it resolves and rejects names used wrongly. The interpreter then runs the bound tree
// without looking names up.

#include "velPascalScript/Ast.h"
#include "velPascalScript/Host.h"

#include <unordered_map>

namespace velPascalScript {

// Numbers of the built-in routines in TvpsBinding::Index.
enum TvpsBuiltin : int32_t {
  biInc = 1,
  biDec = 2,
  biSetLength = 3,
  biDelete = 4,
  biInsert = 5,
  biException = 6,
  biExceptionMessage = 7
};

class TvpsCompiler {
 public:
  // Neither the program nor the registries are owned. The cast types are added to the
  // program's types.
  TvpsCompiler(TvpsProgram& program, const TvpsHostRegistry& host, const TvpsHostRegistry& std);
  // Binds the whole program; raises EvpsCompileError at the first error.
  void Compile();

 private:
  void Bind(TvpsIdentExpr& ident);
  void CheckExpr(TvpsExpr& expr);
  void CheckIdentValue(TvpsIdentExpr& ident);
  void CheckCall(TvpsCallExpr& call);
  void CheckCount(const TvpsText& name, int32_t count, int32_t minArgs, int32_t maxArgs, const TvpsNode& at);
  void CheckAssignable(TvpsExpr& expr, const TvpsText& context);
  void CheckStmt(TvpsStmt* stmt);
  void CheckBlock(TvpsCompound* block);
  int32_t Declare(const TvpsText& name, TvpsType* type, const TvpsNode& at);
  [[noreturn]] void Fail(const TvpsNode& at, const TvpsText& message) const;

  TvpsProgram& FProgram;
  const TvpsHostRegistry& FHost;
  const TvpsHostRegistry& FStd;
  TvpsRoutine* FRoutine = nullptr;
  std::unordered_map<TvpsText, int32_t> FLocals;
  std::unordered_map<TvpsText, int32_t> FGlobals;
  int32_t FLoopDepth = 0;
  std::unordered_map<TvpsText, TvpsType*> FCasts;
};

}  // namespace velPascalScript
