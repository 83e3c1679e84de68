#pragma once
// The parser of the report script language: a recursive-descent parser with one token of
// look-ahead over the complete token array. It builds the syntax tree, the script's types
// and its literal constants; names are resolved later by the binding. The first error ends
// the parse. Nesting of expressions, statements and types is bounded (kVpsMaxNesting), so
// no input can exhaust the stack.

#include "velPascalScript/Ast.h"
#include "velPascalScript/Lexer.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace velPascalScript {

constexpr int kVpsMaxNesting = 256;

class TvpsParser {
 public:
  // Tokenizes the whole text; lexical errors are raised here.
  explicit TvpsParser(const TvpsText& source);
  ~TvpsParser();
  TvpsParser(const TvpsParser&) = delete;
  TvpsParser& operator=(const TvpsParser&) = delete;

  // The new program; the caller owns it. Used once.
  std::unique_ptr<TvpsProgram> Parse();

 private:
  class DepthGuard;
  enum DeclScope : uint8_t { dsGlobal, dsRoutine };

  const TvpsToken& Cur() const { return FTokens[FPos]; }
  const TvpsToken& Peek(size_t ahead = 1) const;
  bool Is(TvpsTokenKind kind) const { return Cur().Kind == kind; }
  void Advance();
  [[noreturn]] void FailAt(const TvpsToken& token, const TvpsText& message) const;
  [[noreturn]] void Fail(const TvpsText& message) const { FailAt(Cur(), message); }
  TvpsText Describe(const TvpsToken& token) const;
  const TvpsToken& Expect(TvpsTokenKind kind);
  TvpsText ExpectName();

  void MakeBuiltinTypes();
  TvpsType* NewType(TvpsTypeKind kind, const TvpsText& name);

  void ParseUses();
  void ParseConstSection(DeclScope scope, std::vector<TvpsOwned<TvpsVarDecl>>& target);
  void ParseTypeSection();
  void ParseVarSection(std::vector<TvpsOwned<TvpsVarDecl>>& target);
  void ParseRoutine();
  void ParseParams(TvpsRoutine& routine);
  TvpsType* ParseType();
  int64_t ParseIntConstant();

  TvpsOwned<TvpsCompound> ParseBlock();
  TvpsOwned<TvpsCompound> ParseStatementList(std::initializer_list<TvpsTokenKind> closers);
  TvpsStmtPtr ParseStatement();
  TvpsStmtPtr ParseIf();
  TvpsStmtPtr ParseWhile();
  TvpsStmtPtr ParseRepeat();
  TvpsStmtPtr ParseFor();
  TvpsStmtPtr ParseCase();
  TvpsStmtPtr ParseTry();
  TvpsStmtPtr ParseRaise();
  TvpsStmtPtr ParseExit();
  TvpsStmtPtr ParseSimpleStatement();

  TvpsExprPtr ParseExpression();
  TvpsExprPtr ParseSimpleExpression();
  TvpsExprPtr ParseTerm();
  TvpsExprPtr ParseFactor();
  TvpsExprPtr ParsePrimary();
  TvpsExprPtr ParsePostfix(TvpsExprPtr base);
  void ParseSetElements(std::vector<TvpsSetElement>& elements);

  std::vector<TvpsToken> FTokens;
  size_t FPos = 0;
  std::unique_ptr<TvpsProgram> FProgram;
  std::unordered_map<TvpsText, TvpsType*> FTypes;  // key: lower-case name
  std::unordered_map<TvpsText, size_t> FRoutineIndex;  // key: lower-case name
  TvpsType* FIntegerType = nullptr;
  TvpsType* FVariantType = nullptr;
  int FExprDepth = 0;
  int FStmtDepth = 0;
  int FTypeDepth = 0;
};

}  // namespace velPascalScript
