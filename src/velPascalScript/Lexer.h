#pragma once
// The lexer of the report script language: the script text becomes a sequence of tokens,
// each with its kind, text or value, and the line and column (UTF-16 code units, from 1)
// where it begins. Errors are EvpsCompileError at the place where the lexer stopped.

#include "velPascalScript/Values.h"

#include <cstdint>
#include <vector>

namespace velPascalScript {

enum TvpsTokenKind : uint8_t {
  ttEOF,
  ttIdent,
  ttInteger,
  ttFloat,
  ttString,
  ttPlus,
  ttMinus,
  ttStar,
  ttSlash,
  ttAssign,
  ttEqual,
  ttNotEqual,
  ttLess,
  ttLessEq,
  ttGreater,
  ttGreaterEq,
  ttLParen,
  ttRParen,
  ttLBracket,
  ttRBracket,
  ttComma,
  ttSemicolon,
  ttColon,
  ttDot,
  ttDotDot,
  ttCaret,
  ttAt,
  kwAnd,
  kwArray,
  kwBegin,
  kwBreak,
  kwCase,
  kwConst,
  kwContinue,
  kwDiv,
  kwDo,
  kwDownto,
  kwElse,
  kwEnd,
  kwExcept,
  kwExit,
  kwFinally,
  kwFor,
  kwFunction,
  kwIf,
  kwIn,
  kwIs,
  kwMod,
  kwNil,
  kwNot,
  kwOf,
  kwOn,
  kwOr,
  kwOut,
  kwProcedure,
  kwProgram,
  kwRaise,
  kwRecord,
  kwRepeat,
  kwShl,
  kwShr,
  kwThen,
  kwTo,
  kwTry,
  kwType,
  kwUntil,
  kwUses,
  kwVar,
  kwWhile,
  kwXor,
  kwTrue,
  kwFalse,
  kwUnit,
  kwInterface,
  kwImplementation
};

constexpr int kVpsTokenKindCount = kwImplementation + 1;

struct TvpsToken {
  TvpsTokenKind Kind = ttEOF;
  // Names and keywords as written; numbers as written; strings decoded without quotes.
  TvpsText Text;
  int64_t IntValue = 0;
  double FloatValue = 0;
  int32_t Line = 0;
  int32_t Col = 0;
};

// The display name of a kind, as parser messages show it.
TvpsText VpsTokenKindName(TvpsTokenKind kind);

class TvpsLexer {
 public:
  explicit TvpsLexer(TvpsText source);
  // The next token; at the end of the text ttEOF again and again.
  TvpsToken Next();
  // Every token of the text, the final ttEOF included.
  static std::vector<TvpsToken> Tokenize(const TvpsText& source);

 private:
  char16_t At(size_t pos) const { return pos <= FSource.size() && pos > 0 ? FSource[pos - 1] : 0; }
  bool AtEnd() const { return FPos > FSource.size(); }
  int32_t Column() const { return static_cast<int32_t>(FPos - FLineStart + 1); }
  [[noreturn]] void Fail(const TvpsText& message) const;
  void SkipBlanksAndComments();
  void ReadNumber(TvpsToken& token);
  void ReadString(TvpsToken& token);
  bool ReadSymbol(TvpsToken& token);

  TvpsText FSource;
  size_t FPos = 1;
  int32_t FLine = 1;
  size_t FLineStart = 1;
};

}  // namespace velPascalScript
