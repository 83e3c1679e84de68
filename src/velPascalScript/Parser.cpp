/*
 * Turns the text of a script into a syntax tree. The constructor tokenizes the source, and Parse
 * then walks the token array from front to back. The parse methods follow the grammar and call one
 * another; they share the cursor FPos, the program under construction and the tables of types and
 * routines, and leave the cursor on the first token they did not use. The built-in types must
 * exist before the first declaration is read, because later methods look them up. Declarations
 * enter the program as they are met, so a constant has to precede its use as an array bound. An
 * error throws and abandons the half-built program.
 */
#include "velPascalScript/Parser.h"

#include <string>
#include <unordered_set>

namespace velPascalScript {

namespace {


// Words such as "forward" arrive as plain identifiers, not as keyword tokens, so they have to be
// recognised by their text.
bool IsNameToken(const TvpsToken& token, const char16_t* name) {
  return token.Kind == ttIdent && VpsSameName(token.Text, name);
}

// A template, because syntax nodes, variable declarations and routines are all stamped with a
// source position through the same two fields.
template <class T>
void SetPos(T& node, const TvpsToken& token) {
  node.Line = token.Line;
  node.Col = token.Col;
}

}  // namespace

// Counts one level of nesting for as long as it lives; the level past the limit fails
// with a positioned error instead of recursing further.
class TvpsParser::DepthGuard {
 public:
  // The guard works on whichever counter it is given, so expressions, statements and types each
  // have a limit of their own. With a limit of 256, level 256 still passes and level 257 fails.
  DepthGuard(const TvpsParser& parser, int& depth) : FDepth(depth) {
    if (++FDepth > kVpsMaxNesting) {
      // A constructor that throws gets no destructor call, so the count must be taken back here;
      // otherwise it would stay one too high.
      --FDepth;
      parser.Fail(u"Zu tief verschachtelt (mehr als " + VpsIntText(kVpsMaxNesting) + u" Ebenen).");
    }
  }
  ~DepthGuard() { --FDepth; }
  // A copy would decrement the same counter a second time when it is destroyed.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& FDepth;
};

// The token array is filled once and not changed afterwards. The parse methods rely on this: they
// keep references and pointers to tokens across calls of Advance.
TvpsParser::TvpsParser(const TvpsText& source) : FTokens(TvpsLexer::Tokenize(source)) {}

TvpsParser::~TvpsParser() = default;

// Looking past the end yields the last token instead of reading outside the array.
const TvpsToken& TvpsParser::Peek(size_t ahead) const {
  size_t index = FPos + ahead;
  return index < FTokens.size() ? FTokens[index] : FTokens.back();
}

// The cursor stays on the last token once it gets there, so Cur remains valid however often this
// is called. A loop that waits for a particular token must therefore test for the end of the text
// itself.
void TvpsParser::Advance() {
  if (FPos + 1 < FTokens.size()) ++FPos;
}

// The position comes from the token passed in, which lets a caller point at the start of a
// construct although the cursor has already moved on.
void TvpsParser::FailAt(const TvpsToken& token, const TvpsText& message) const {
  throw EvpsCompileError(message, token.Line, token.Col);
}

TvpsText TvpsParser::Describe(const TvpsToken& token) const {
  switch (token.Kind) {
    case ttEOF:
      return u"Dateiende";
    case ttIdent:
      return u"\"" + token.Text + u"\"";
    case ttInteger:
    case ttFloat:
      return token.Text;
    case ttString:
      return u"'" + token.Text + u"'";
    default:
      return u"\"" + VpsTokenKindName(token.Kind) + u"\"";
  }
}

// The check comes before the cursor moves, so the error carries the position of the unexpected
// token. The returned reference is the token just consumed; ParseBlock takes its position from it.
const TvpsToken& TvpsParser::Expect(TvpsTokenKind kind) {
  if (!Is(kind)) Fail(u"\"" + VpsTokenKindName(kind) + u"\" erwartet, gefunden " + Describe(Cur()) + u".");
  const TvpsToken& token = Cur();
  Advance();
  return token;
}

// Returns the name as it is spelled in the script. Tables that ignore letter case lower it
// themselves when they build a key.
TvpsText TvpsParser::ExpectName() {
  if (!Is(ttIdent)) Fail(u"Name erwartet, gefunden " + Describe(Cur()) + u".");
  TvpsText name = Cur().Text;
  Advance();
  return name;
}

// The program owns the type and the returned pointer is a plain reference to it. Types holds
// unique_ptr, so such pointers stay valid while the vector grows. FProgram must exist before the
// first call.
TvpsType* TvpsParser::NewType(TvpsTypeKind kind, const TvpsText& name) {
  auto type = std::make_unique<TvpsType>();
  type->Kind = kind;
  type->Name = name;
  TvpsType* raw = type.get();
  FProgram->Types.push_back(std::move(type));
  return raw;
}

// Fills FTypes with the predeclared names. Names in one group share a single TvpsType object, so
// Byte and Int64 lead to the same pointer as Integer.
void TvpsParser::MakeBuiltinTypes() {
  struct Group {
    TvpsTypeKind Kind;
    // The list is read up to its nullptr. The integer group fills the array completely with 14
    // names and the terminator, so another name there needs a larger bound.
    const char* Names[15];
  };
  static const Group groups[] = {
      {vtInt, {"Integer", "Int64", "Cardinal", "LongInt", "LongWord", "Byte", "Word", "ShortInt", "SmallInt",
               "NativeInt", "NativeUInt", "UInt64", "Int32", "UInt32", nullptr}},
      {vtFloat, {"Double", "Single", "Extended", "Real", nullptr}},
      {vtCurr, {"Currency", nullptr}},
      {vtString, {"String", "UnicodeString", "AnsiString", "WideString", "ShortString", nullptr}},
      {vtChar, {"Char", "WideChar", "AnsiChar", nullptr}},
      {vtBool, {"Boolean", "ByteBool", "WordBool", "LongBool", nullptr}},
      {vtDateTime, {"TDateTime", "TDate", "TTime", nullptr}},
      {vtVariant, {"Variant", "OleVariant", nullptr}},
      {vtObject, {"TObject", nullptr}},
  };
  for (const Group& group : groups) {
    TvpsType* type = NewType(group.Kind, VpsAscii(group.Names[0]));
    if (group.Kind == vtObject) type->ClassName = type->Name;
    // The type itself is called after the first name in its group; the other names exist just as
    // keys of FTypes.
    for (const char* const* name = group.Names; *name; ++name) FTypes[VpsLowerAscii(VpsAscii(*name))] = type;
    if (group.Kind == vtInt) FIntegerType = type;
    if (group.Kind == vtVariant) FVariantType = type;
  }
}

// Reads an optional program heading, declaration sections in free order and repetition, and an
// optional main block. Without "begin" Main is left unset, so a text of mere declarations is
// accepted.
std::unique_ptr<TvpsProgram> TvpsParser::Parse() {
  FProgram = std::make_unique<TvpsProgram>();
  // Has to follow the creation of FProgram, which receives the types, and to precede all parsing,
  // because ParseType and ParseParams use FIntegerType and FVariantType.
  MakeBuiltinTypes();
  if (Is(kwProgram)) {
    Advance();
    FProgram->Name = ExpectName();
    Expect(ttSemicolon);
  }
  for (;;) {
    if (Is(kwUses))
      ParseUses();
    else if (Is(kwConst))
      ParseConstSection(dsGlobal, FProgram->Globals);
    else if (Is(kwType))
      ParseTypeSection();
    else if (Is(kwVar))
      ParseVarSection(FProgram->Globals);
    else if (Is(kwProcedure) || Is(kwFunction))
      ParseRoutine();
    else
      break;
  }
  if (Is(kwBegin)) {
    FProgram->Main = ParseBlock();
    if (Is(ttDot)) Advance();
  }
  // Whatever is left after the main block, or a token that starts no section, ends up here.
  // Without this test the rest of the script would be ignored silently.
  if (!Is(ttEOF)) Fail(u"Unerwartet: " + Describe(Cur()) + u".");
  // The move leaves FProgram empty, which is why a parser serves for one call of Parse.
  return std::move(FProgram);
}

// ---- Declarations ----------------------------------------------------------------------

void TvpsParser::ParseUses() {
  Advance();
  for (;;) {
    // Unit names are checked for their form and then dropped. A dotted name such as A.B counts as
    // one entry.
    ExpectName();
    while (Is(ttDot)) {
      Advance();
      ExpectName();
    }
    if (!Is(ttComma)) break;
    Advance();
  }
  Expect(ttSemicolon);
}

// Sorts constants into two kinds. An untyped one with a literal value becomes an entry in Consts
// at global level, where ParseIntConstant can find it; typed ones, computed ones and those local
// to a routine become variables with an initialiser in target.
void TvpsParser::ParseConstSection(DeclScope scope, std::vector<TvpsOwned<TvpsVarDecl>>& target) {
  Advance();
  while (Is(ttIdent)) {
    const TvpsToken& nameToken = Cur();
    Advance();
    if (Is(ttColon)) {
      Advance();
      auto decl = VpsMake<TvpsVarDecl>();
      SetPos(*decl, nameToken);
      decl->Name = nameToken.Text;
      decl->VarType = ParseType();
      Expect(ttEqual);
      decl->Init = ParseExpression();
      Expect(ttSemicolon);
      target.push_back(std::move(decl));
      continue;
    }
    Expect(ttEqual);
    TvpsExprPtr value = ParseExpression();
    Expect(ttSemicolon);
    // A literal, or "-" directly before one, is a constant value; anything else an
    // untyped variable with an initialiser.
    const TvpsLiteral* literal = nullptr;
    bool negate = false;
    // Brackets leave no node of their own, so "(5)" is a literal here as well. "-5" and "-(5)" are
    // a negation directly over a literal, while "- -5" is not and turns into a variable.
    if (value->NodeClass == ncLiteral) {
      literal = static_cast<const TvpsLiteral*>(value.get());
    } else if (value->NodeClass == ncUnaryExpr) {
      auto* unary = static_cast<const TvpsUnaryExpr*>(value.get());
      if (unary->Op == uoNeg && unary->Operand->NodeClass == ncLiteral) {
        literal = static_cast<const TvpsLiteral*>(unary->Operand.get());
        negate = true;
      }
    }
    if (!literal) {
      auto decl = VpsMake<TvpsVarDecl>();
      SetPos(*decl, nameToken);
      decl->Name = nameToken.Text;
      decl->Init = std::move(value);
      target.push_back(std::move(decl));
      continue;
    }
    TvpsValue constant = literal->Value;
    if (negate) {
      // The negation runs in unsigned arithmetic because negating the smallest int64_t as a signed
      // number would be undefined behaviour.
      if (constant.Kind == vskInt)
        constant.I = static_cast<int64_t>(0 - static_cast<uint64_t>(constant.I));
      else if (constant.Kind == vskFloat)
        constant.F = -constant.F;
      else
        FailAt(nameToken, u"Konstante: Vorzeichen nur vor Zahlen.");
    }
    if (scope == dsGlobal) {
      TvpsText key = VpsLowerAscii(nameToken.Text);
      // Enumeration names are stored in the same table, so a constant also collides with an
      // enumeration value read earlier.
      if (FProgram->Consts.count(key)) FailAt(nameToken, u"Konstante " + nameToken.Text + u" ist doppelt.");
      FProgram->Consts.emplace(std::move(key), std::move(constant));
    } else {
      auto decl = VpsMake<TvpsVarDecl>();
      SetPos(*decl, nameToken);
      decl->Name = nameToken.Text;
      auto init = VpsMake<TvpsLiteral>();
      // The new literal replaces the parsed expression but keeps its position, so a "-" before the
      // number remains the reported place.
      init->Line = value->Line;
      init->Col = value->Col;
      init->Value = std::move(constant);
      decl->Init = std::move(init);
      target.push_back(std::move(decl));
    }
  }
}

// Also called from ParseRoutine. There is one table of types, so a type declared inside a routine
// remains known after it.
void TvpsParser::ParseTypeSection() {
  Advance();
  while (Is(ttIdent)) {
    const TvpsToken& nameToken = Cur();
    TvpsText key = VpsLowerAscii(nameToken.Text);
    if (FTypes.count(key)) Fail(u"Typ " + nameToken.Text + u" ist bereits deklariert.");
    Advance();
    Expect(ttEqual);
    TvpsType* type = ParseType();
    // An alias keeps the name of its target: after "TCount = Integer" the shared type is still
    // called Integer. Just a type that has no name yet, such as a new record, takes the declared
    // one.
    if (type->Name.empty()) type->Name = nameToken.Text;
    // Assigned and not inserted, because ParseType enters an object type under an unknown name. A
    // definition that mentions its own name has therefore already created this key, and an
    // insertion would leave that entry in place.
    FTypes[key] = type;
    Expect(ttSemicolon);
  }
}

// After "var" at least one declaration must follow, unlike after "const" and "type", whose loops
// accept an empty section. Each name in "a, b: Integer" gets its own declaration with the shared
// type.
void TvpsParser::ParseVarSection(std::vector<TvpsOwned<TvpsVarDecl>>& target) {
  Advance();
  do {
    std::vector<const TvpsToken*> names;
    for (;;) {
      if (!Is(ttIdent)) Fail(u"Variablenname erwartet.");
      names.push_back(&Cur());
      Advance();
      if (!Is(ttComma)) break;
      Advance();
    }
    Expect(ttColon);
    TvpsType* type = ParseType();
    TvpsExprPtr init;
    if (Is(ttEqual)) {
      Advance();
      // One expression tree can belong to one declaration. The loop below moves it into the first
      // name, which this check guarantees is also the last.
      if (names.size() > 1) Fail(u"Startwert nur für eine einzelne Variable.");
      init = ParseExpression();
    }
    Expect(ttSemicolon);
    for (const TvpsToken* name : names) {
      auto decl = VpsMake<TvpsVarDecl>();
      SetPos(*decl, *name);
      decl->Name = name->Text;
      decl->VarType = type;
      decl->Init = std::move(init);
      target.push_back(std::move(decl));
    }
  } while (Is(ttIdent));
}

// Returns a borrowed pointer, either to a type already in FTypes or to a new one. Subranges are
// not kept as types: their bounds are read and the general integer type is returned.
TvpsType* TvpsParser::ParseType() {
  DepthGuard guard(*this, FTypeDepth);
  const TvpsToken& start = Cur();
  switch (start.Kind) {
    case ttIdent: {
      TvpsText key = VpsLowerAscii(start.Text);
      // Declared names win over the subrange reading below, so a known type name ends the type
      // right here.
      auto found = FTypes.find(key);
      if (found != FTypes.end()) {
        Advance();
        return found->second;
      }
      if (Peek().Kind == ttDotDot) {
        Advance();
        Advance();
        ParseIntConstant();
        return FIntegerType;
      }
      Advance();
      // An unknown name is taken for a class of the host and entered at once, so later uses of the
      // name share this object type.
      TvpsType* type = NewType(vtObject, start.Text);
      type->ClassName = start.Text;
      FTypes.emplace(std::move(key), type);
      return type;
    }
    case ttInteger:
    case ttMinus:
      ParseIntConstant();
      Expect(ttDotDot);
      ParseIntConstant();
      return FIntegerType;
    case ttLParen: {
      Advance();
      TvpsType* type = NewType(vtInt, {});
      // Values count up from 0 in the order they are written: (Red, Green, Blue) stores red as 0,
      // green as 1 and blue as 2 in Consts, all under lower-case keys.
      int64_t ordinal = 0;
      for (;;) {
        if (!Is(ttIdent)) Fail(u"Name erwartet, gefunden " + Describe(Cur()) + u".");
        TvpsText key = VpsLowerAscii(Cur().Text);
        // The table holds global constants and the values of other enumerations too, so a name can
        // be used once across all of them.
        if (FProgram->Consts.count(key)) FailAt(start, Cur().Text + u" ist bereits deklariert.");
        TvpsValue value;
        VpsInt(value, ordinal++);
        FProgram->Consts.emplace(std::move(key), std::move(value));
        Advance();
        if (!Is(ttComma)) break;
        Advance();
      }
      Expect(ttRParen);
      return type;
    }
    case kwArray: {
      Advance();
      bool isStatic = false;
      int64_t low = 0, high = 0;
      if (Is(ttLBracket)) {
        Advance();
        low = ParseIntConstant();
        Expect(ttDotDot);
        high = ParseIntConstant();
        Expect(ttRBracket);
        isStatic = true;
        if (high < low) FailAt(start, u"Obere Grenze kleiner als untere.");
        // The subtraction is done in 128 bits because the distance between two int64_t bounds can
        // exceed 64 bits. The limit applies to the distance, so [0..10000000] with its 10000001
        // elements just passes.
        if (static_cast<__int128>(high) - low > 10000000) FailAt(start, u"Statisches Array zu groß.");
      }
      Expect(kwOf);
      TvpsType* elem = ParseType();
      TvpsType* type = NewType(vtArray, {});
      type->ElemType = elem;
      type->IsStatic = isStatic;
      type->StaticLow = low;
      type->StaticHigh = high;
      return type;
    }
    case kwRecord: {
      Advance();
      TvpsType* type = NewType(vtRecord, {});
      std::unordered_set<TvpsText> seen;  // lower-case field names: one look-up per field
      while (Is(ttIdent)) {
        std::vector<TvpsText> names;
        for (;;) {
          names.push_back(ExpectName());
          if (!Is(ttComma)) break;
          Advance();
        }
        Expect(ttColon);
        TvpsType* fieldType = ParseType();
        for (TvpsText& name : names) {
          // The set holds lower-case names, so "Total" and "TOTAL" clash. It is shared by all
          // groups of the record, which also catches a repetition in a later line.
          if (!seen.insert(VpsLowerAscii(name)).second) FailAt(start, u"Feld " + name + u" ist doppelt.");
          type->Fields.push_back({std::move(name), fieldType});
        }
        // The semicolon after the last field is optional, since leaving the loop leads straight to
        // the check for "end".
        if (!Is(ttSemicolon)) break;
        Advance();
      }
      Expect(kwEnd);
      return type;
    }
    default:
      Fail(u"Typ erwartet, gefunden " + Describe(start) + u".");
  }
}

// Reads a bound without building an expression: an optional minus, then a number, the name of an
// integer constant or a one-character string. With N = 10 in Consts, "-N" gives -10, and 'a' gives
// 97.
int64_t TvpsParser::ParseIntConstant() {
  bool negate = false;
  if (Is(ttMinus)) {
    negate = true;
    Advance();
  }
  int64_t value = 0;
  const TvpsToken& token = Cur();
  if (token.Kind == ttInteger) {
    value = token.IntValue;
  } else if (token.Kind == ttIdent) {
    // Looks at constants read so far. Local and typed constants live as variables and are not
    // found here.
    auto found = FProgram->Consts.find(VpsLowerAscii(token.Text));
    if (found == FProgram->Consts.end() || found->second.Kind != vskInt)
      Fail(u"Ganzzahlige Konstante erwartet, gefunden " + Describe(token) + u".");
    value = found->second.I;
  } else if (token.Kind == ttString && token.Text.size() == 1) {
    value = token.Text[0];
  } else {
    Fail(u"Ganzzahlige Konstante erwartet, gefunden " + Describe(token) + u".");
  }
  Advance();
  return negate ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : value;
}

// Builds one routine completely before it is added to the program. A heading marked forward is
// parsed and then thrown away, so it does not count as the first of two declarations.
void TvpsParser::ParseRoutine() {
  const TvpsToken& keyword = Cur();
  auto routine = VpsMake<TvpsRoutine>();
  SetPos(*routine, keyword);
  routine->IsFunction = keyword.Kind == kwFunction;
  Advance();
  routine->Name = ExpectName();
  if (Is(ttDot)) Fail(u"Methoden von Klassen können im Skript nicht deklariert werden.");
  if (Is(ttLParen)) ParseParams(*routine);
  if (routine->IsFunction) {
    Expect(ttColon);
    routine->ResultType = ParseType();
  }
  Expect(ttSemicolon);
  for (;;) {
    const TvpsToken& directive = Cur();
    if (IsNameToken(directive, u"forward")) {
      Advance();
      Expect(ttSemicolon);
      return;  // only the later full declaration defines the routine
    }
    // These directives are accepted and have no effect on the tree. Several may follow one
    // another, in whatever order.
    if (IsNameToken(directive, u"overload") || IsNameToken(directive, u"inline") ||
        IsNameToken(directive, u"stdcall") || IsNameToken(directive, u"register")) {
      Advance();
      Expect(ttSemicolon);
      continue;
    }
    break;
  }
  TvpsText key = VpsLowerAscii(routine->Name);
  // Checked after the directives, so that a forward heading returns before it can be taken for a
  // duplicate.
  if (FRoutineIndex.count(key))
    FailAt(keyword, u"Routine " + routine->Name + u" ist doppelt (Überladen wird nicht unterstützt).");
  for (;;) {
    if (Is(kwConst))
      ParseConstSection(dsRoutine, routine->Locals);
    else if (Is(kwType))
      ParseTypeSection();
    else if (Is(kwVar))
      ParseVarSection(routine->Locals);
    else if (Is(kwFunction) || Is(kwProcedure))
      Fail(u"Verschachtelte Routinen werden nicht unterstützt.");
    else
      break;
  }
  routine->Body = ParseBlock();
  Expect(ttSemicolon);
  // The index is the current size, which is the slot the next line fills; swapping the two lines
  // would make it point one too far.
  FRoutineIndex.emplace(std::move(key), FProgram->Routines.size());
  FProgram->Routines.push_back(std::move(routine));
}

// Groups such as "const a, b: String" are split into one parameter per name, with the same mode
// and type. An empty pair of brackets is allowed.
void TvpsParser::ParseParams(TvpsRoutine& routine) {
  Advance();  // "("
  if (Is(ttRParen)) {
    Advance();
    return;
  }
  for (;;) {
    TvpsParamMode mode = pmValue;
    if (Is(kwVar)) {
      mode = pmVar;
      Advance();
    } else if (Is(kwConst)) {
      mode = pmConst;
      Advance();
    } else if (Is(kwOut)) {
      mode = pmOut;
      Advance();
    }
    std::vector<TvpsText> names;
    for (;;) {
      names.push_back(ExpectName());
      if (!Is(ttComma)) break;
      Advance();
    }
    // A parameter without a type accepts a Variant. The pointer was set by MakeBuiltinTypes.
    TvpsType* type = FVariantType;
    if (Is(ttColon)) {
      Advance();
      type = ParseType();
    }
    TvpsExprPtr defaultValue;
    if (Is(ttEqual)) {
      Advance();
      if (mode == pmVar || mode == pmOut) Fail(u"var/out-Parameter können keinen Standardwert haben.");
      defaultValue = ParseExpression();
      if (names.size() > 1) Fail(u"Standardwert nur für einen einzelnen Parameter.");
    }
    for (TvpsText& name : names) {
      TvpsParam param;
      param.Name = std::move(name);
      param.ParamType = type;
      param.Mode = mode;
      // The move empties the expression after the first name. That loses nothing, because a
      // default was accepted for a single name only.
      param.Default = std::move(defaultValue);
      routine.Params.push_back(std::move(param));
    }
    if (!Is(ttSemicolon)) break;
    Advance();
  }
  Expect(ttRParen);
}

// ---- Statements ------------------------------------------------------------------------

TvpsOwned<TvpsCompound> TvpsParser::ParseBlock() {
  const TvpsToken& begin = Expect(kwBegin);
  auto block = ParseStatementList({kwEnd});
  // Replaces the position of the first statement, set by ParseStatementList, with that of "begin".
  SetPos(*block, begin);
  Expect(kwEnd);
  return block;
}

// Reads statements up to one of the closing tokens and leaves that token for the caller, who knows
// which one it needs.
TvpsOwned<TvpsCompound> TvpsParser::ParseStatementList(std::initializer_list<TvpsTokenKind> closers) {
  auto closes = [&] {
    // The end of the text closes a list as well. Without this the loop would not finish on a
    // missing "end"; now the caller's Expect reports it.
    if (Is(ttEOF)) return true;
    for (TvpsTokenKind kind : closers)
      if (Is(kind)) return true;
    return false;
  };
  auto list = VpsMake<TvpsCompound>();
  SetPos(*list, Cur());
  while (!closes()) {
    if (Is(ttSemicolon)) {
      Advance();
      continue;
    }
    list->Stmts.push_back(ParseStatement());
    // A semicolon separates statements, so the last one before the closing token may go without
    // it.
    if (!closes()) Expect(ttSemicolon);
  }
  return list;
}

// The counter for statements is raised here because bodies of if, loops, case and try come back
// through this method.
TvpsStmtPtr TvpsParser::ParseStatement() {
  DepthGuard guard(*this, FStmtDepth);
  const TvpsToken& first = Cur();
  TvpsStmtPtr stmt;
  switch (first.Kind) {
    // These tokens mean that the statement is empty. They are not consumed, so "if a then else b"
    // gets an empty branch and the enclosing method still finds its "else" or "end".
    case ttSemicolon:
    case kwElse:
    case kwEnd:
    case kwExcept:
    case kwFinally:
    case kwUntil:
      stmt = VpsMake<TvpsCompound>();
      break;
    case kwBegin:
      stmt = ParseBlock();
      break;
    case kwBreak:
      Advance();
      stmt = VpsMake<TvpsBreak>();
      break;
    case kwContinue:
      Advance();
      stmt = VpsMake<TvpsContinue>();
      break;
    case kwIf:
      stmt = ParseIf();
      break;
    case kwWhile:
      stmt = ParseWhile();
      break;
    case kwRepeat:
      stmt = ParseRepeat();
      break;
    case kwFor:
      stmt = ParseFor();
      break;
    case kwCase:
      stmt = ParseCase();
      break;
    case kwTry:
      stmt = ParseTry();
      break;
    case kwRaise:
      stmt = ParseRaise();
      break;
    case kwExit:
      stmt = ParseExit();
      break;
    default:
      stmt = ParseSimpleStatement();
      break;
  }
  // Sets the position in one place for statements of whatever kind, which is why the methods
  // called above do not do it.
  SetPos(*stmt, first);
  return stmt;
}

TvpsStmtPtr TvpsParser::ParseIf() {
  Advance();
  auto node = VpsMake<TvpsIf>();
  node->Cond = ParseExpression();
  Expect(kwThen);
  // The inner statement is read first and takes a following "else" for itself, so an "else"
  // belongs to the nearest "if".
  node->ThenStmt = ParseStatement();
  if (Is(kwElse)) {
    Advance();
    node->ElseStmt = ParseStatement();
  }
  return node;
}

TvpsStmtPtr TvpsParser::ParseWhile() {
  Advance();
  auto node = VpsMake<TvpsWhile>();
  node->Cond = ParseExpression();
  Expect(kwDo);
  node->Body = ParseStatement();
  return node;
}

TvpsStmtPtr TvpsParser::ParseRepeat() {
  Advance();
  auto node = VpsMake<TvpsRepeat>();
  node->Body = ParseStatementList({kwUntil});
  Expect(kwUntil);
  node->Cond = ParseExpression();
  return node;
}

TvpsStmtPtr TvpsParser::ParseFor() {
  Advance();
  const TvpsToken& nameToken = Cur();
  auto variable = VpsMake<TvpsIdentExpr>();
  SetPos(*variable, nameToken);
  variable->Name = ExpectName();
  // The two loop forms share their beginning and part at the token after the variable: "in" makes
  // a collection loop, ":=" a counting one.
  if (Is(kwIn)) {
    Advance();
    auto node = VpsMake<TvpsForIn>();
    node->Variable = std::move(variable);
    node->Collection = ParseExpression();
    Expect(kwDo);
    node->Body = ParseStatement();
    return node;
  }
  Expect(ttAssign);
  auto node = VpsMake<TvpsFor>();
  node->Variable = std::move(variable);
  node->FromExpr = ParseExpression();
  if (Is(kwDownto)) {
    node->Down = true;
    Advance();
  } else {
    Expect(kwTo);
  }
  node->ToExpr = ParseExpression();
  Expect(kwDo);
  node->Body = ParseStatement();
  return node;
}

TvpsStmtPtr TvpsParser::ParseCase() {
  Advance();
  auto node = VpsMake<TvpsCase>();
  node->Expr = ParseExpression();
  Expect(kwOf);
  while (!Is(kwElse) && !Is(kwEnd) && !Is(ttEOF)) {
    auto branch = std::make_unique<TvpsCaseBranch>();
    // Labels have the form of set elements, so "1..3, 5:" becomes one range and one single value.
    ParseSetElements(branch->Labels);
    Expect(ttColon);
    branch->Stmt = ParseStatement();
    node->Branches.push_back(std::move(branch));
    // Without a semicolon no further branch can follow; the checks below then insist on "else" or
    // "end".
    if (!Is(ttSemicolon)) break;
    Advance();
  }
  if (Is(kwElse)) {
    Advance();
    node->ElseStmt = ParseStatementList({kwEnd});
  }
  Expect(kwEnd);
  return node;
}

TvpsStmtPtr TvpsParser::ParseTry() {
  Advance();
  auto node = VpsMake<TvpsTry>();
  node->Body = ParseStatementList({kwExcept, kwFinally});
  if (Is(kwFinally)) {
    Advance();
    node->FinallyBody = ParseStatementList({kwEnd});
  } else {
    Expect(kwExcept);
    if (Is(kwOn)) {
      Advance();
      // The first name is a variable only if a colon follows. In "on EError do" it is the class,
      // and OnVarName stays empty.
      TvpsText first = ExpectName();
      if (Is(ttColon)) {
        Advance();
        ExpectName();  // the class is read and not kept: the handler takes every exception
        node->OnVarName = std::move(first);
      }
      Expect(kwDo);
      node->OnStmt = ParseStatement();
      if (Is(ttSemicolon)) Advance();
      if (Is(kwElse)) {
        Advance();
        node->ExceptBody = ParseStatementList({kwEnd});
      } else {
        // Gives the node an empty body, so that a handler without "else" still has an ExceptBody.
        node->ExceptBody = VpsMake<TvpsCompound>();
        SetPos(*node->ExceptBody, Cur());
      }
    } else {
      node->ExceptBody = ParseStatementList({kwEnd});
    }
  }
  Expect(kwEnd);
  return node;
}

TvpsStmtPtr TvpsParser::ParseRaise() {
  Advance();
  auto node = VpsMake<TvpsRaise>();
  // A bare "raise" is recognised by a token that can end a statement; Expr then stays null.
  switch (Cur().Kind) {
    case ttSemicolon:
    case kwEnd:
    case kwElse:
    case kwUntil:
    case kwExcept:
    case kwFinally:
      break;
    default:
      node->Expr = ParseExpression();
  }
  return node;
}

TvpsStmtPtr TvpsParser::ParseExit() {
  Advance();
  auto node = VpsMake<TvpsExit>();
  if (Is(ttLParen)) {
    Advance();
    // "exit" and "exit()" both leave Value null.
    if (!Is(ttRParen)) node->Value = ParseExpression();
    Expect(ttRParen);
  }
  return node;
}

TvpsStmtPtr TvpsParser::ParseSimpleStatement() {
  TvpsExprPtr designator;
  if (Is(ttIdent)) {
    auto ident = VpsMake<TvpsIdentExpr>();
    SetPos(*ident, Cur());
    ident->Name = Cur().Text;
    Advance();
    designator = std::move(ident);
  } else if (Is(ttLParen)) {
    // This bracket is consumed outside ParseFactor, so it has to be counted here. The guard ends
    // with the bracket and does not cover the postfix part.
    DepthGuard guard(*this, FExprDepth);
    Advance();
    designator = ParseExpression();
    Expect(ttRParen);
  } else {
    Fail(u"Anweisung erwartet, gefunden " + Describe(Cur()) + u".");
  }
  designator = ParsePostfix(std::move(designator));
  if (Is(ttAssign)) {
    Advance();
    auto node = VpsMake<TvpsAssign>();
    node->Target = std::move(designator);
    node->Value = ParseExpression();
    return node;
  }
  // Catches the usual slip "x = 5" with a message of its own; the general complaint about a
  // missing semicolon would hide the cause.
  if (Is(ttEqual)) Fail(u"\":=\" erwartet (Zuweisung), gefunden \"=\".");
  auto node = VpsMake<TvpsExprStmt>();
  node->Expr = std::move(designator);
  return node;
}

// ---- Expressions -----------------------------------------------------------------------

namespace {

bool RelationalOp(TvpsTokenKind kind, TvpsBinaryOp& op) {
  switch (kind) {
    case ttEqual: op = boEq; return true;
    case ttNotEqual: op = boNe; return true;
    case ttLess: op = boLt; return true;
    case ttLessEq: op = boLe; return true;
    case ttGreater: op = boGt; return true;
    case ttGreaterEq: op = boGe; return true;
    case kwIn: op = boIn; return true;
    case kwIs: op = boIs; return true;
    default: return false;
  }
}

bool AddingOp(TvpsTokenKind kind, TvpsBinaryOp& op) {
  switch (kind) {
    case ttPlus: op = boAdd; return true;
    case ttMinus: op = boSub; return true;
    case kwOr: op = boOr; return true;
    case kwXor: op = boXor; return true;
    default: return false;
  }
}

bool MultiplyingOp(TvpsTokenKind kind, TvpsBinaryOp& op) {
  switch (kind) {
    case ttStar: op = boMul; return true;
    case ttSlash: op = boDivide; return true;
    case kwDiv: op = boIntDiv; return true;
    case kwMod: op = boMod; return true;
    case kwAnd: op = boAnd; return true;
    case kwShl: op = boShl; return true;
    case kwShr: op = boShr; return true;
    default: return false;
  }
}

TvpsExprPtr Binary(TvpsBinaryOp op, const TvpsToken& token, TvpsExprPtr left, TvpsExprPtr right) {
  auto node = VpsMake<TvpsBinaryExpr>();
  SetPos(*node, token);
  node->Op = op;
  node->Left = std::move(left);
  node->Right = std::move(right);
  return node;
}

}  // namespace

// Relational operators bind weakest, then the adding ones, then the multiplying ones, then the
// signs and "not". Each level reads its operands from the next tighter one: 1 + 2 * 3 = 7 compares
// the sum 1 + (2 * 3) with 7.
TvpsExprPtr TvpsParser::ParseExpression() {
  TvpsExprPtr left = ParseSimpleExpression();
  TvpsBinaryOp op;
  while (RelationalOp(Cur().Kind, op)) {
    const TvpsToken& token = Cur();
    Advance();
    left = Binary(op, token, std::move(left), ParseSimpleExpression());
  }
  return left;
}

TvpsExprPtr TvpsParser::ParseSimpleExpression() {
  TvpsExprPtr left = ParseTerm();
  TvpsBinaryOp op;
  while (AddingOp(Cur().Kind, op)) {
    const TvpsToken& token = Cur();
    Advance();
    // The tree so far becomes the left operand, which makes the operators left-associative: 10 - 4
    // - 3 is built as (10 - 4) - 3.
    left = Binary(op, token, std::move(left), ParseTerm());
  }
  return left;
}

TvpsExprPtr TvpsParser::ParseTerm() {
  TvpsExprPtr left = ParseFactor();
  TvpsBinaryOp op;
  while (MultiplyingOp(Cur().Kind, op)) {
    const TvpsToken& token = Cur();
    Advance();
    left = Binary(op, token, std::move(left), ParseFactor());
  }
  return left;
}

// The expression counter is raised here because brackets, arguments, indexes and chained signs all
// lead back through this method.
TvpsExprPtr TvpsParser::ParseFactor() {
  DepthGuard guard(*this, FExprDepth);
  const TvpsToken& token = Cur();
  TvpsUnaryOp op;
  if (token.Kind == kwNot)
    op = uoNot;
  else if (token.Kind == ttMinus)
    op = uoNeg;
  else if (token.Kind == ttPlus)
    op = uoPlus;
  else
    return ParsePostfix(ParsePrimary());
  Advance();
  auto node = VpsMake<TvpsUnaryExpr>();
  SetPos(*node, token);
  node->Op = op;
  // Calls itself, so signs can be stacked. The operand is a factor and not a term: "not a and b"
  // means (not a) and b, and postfix parts stay with the operand.
  node->Operand = ParseFactor();
  return node;
}

TvpsExprPtr TvpsParser::ParsePrimary() {
  const TvpsToken& token = Cur();
  auto literal = [&](auto setter) {
    auto node = VpsMake<TvpsLiteral>();
    SetPos(*node, token);
    setter(node->Value);
    Advance();
    return TvpsExprPtr(std::move(node));
  };
  switch (token.Kind) {
    case ttIdent: {
      auto node = VpsMake<TvpsIdentExpr>();
      SetPos(*node, token);
      node->Name = token.Text;
      Advance();
      return node;
    }
    case ttInteger:
      return literal([&](TvpsValue& v) { VpsInt(v, token.IntValue); });
    case ttFloat:
      return literal([&](TvpsValue& v) { VpsFloat(v, token.FloatValue); });
    case ttString:
      return literal([&](TvpsValue& v) { VpsStr(v, token.Text); });
    case kwNil:
      return literal([&](TvpsValue& v) { VpsNull(v); });
    case kwTrue:
      return literal([&](TvpsValue& v) { VpsBool(v, true); });
    case kwFalse:
      return literal([&](TvpsValue& v) { VpsBool(v, false); });
    case ttLParen: {
      Advance();
      // The inner tree is returned without a wrapper; its shape alone carries the grouping.
      TvpsExprPtr inner = ParseExpression();
      Expect(ttRParen);
      return inner;
    }
    case ttLBracket: {
      auto node = VpsMake<TvpsSetExpr>();
      SetPos(*node, token);
      Advance();
      if (!Is(ttRBracket)) ParseSetElements(node->Elements);
      Expect(ttRBracket);
      return node;
    }
    default:
      Fail(u"Ausdruck erwartet, gefunden " + Describe(token) + u".");
  }
}

// Wraps the expression once per suffix, from left to right: a.b(1)[2] becomes an index over a call
// over a member of a. A new node takes the position of its "(", "[" or ".".
TvpsExprPtr TvpsParser::ParsePostfix(TvpsExprPtr base) {
  for (;;) {
    const TvpsToken& token = Cur();
    if (token.Kind == ttLParen) {
      Advance();
      auto call = VpsMake<TvpsCallExpr>();
      SetPos(*call, token);
      call->HasParens = true;
      call->Callee = std::move(base);
      if (!Is(ttRParen)) {
        for (;;) {
          call->Args.push_back(ParseExpression());
          if (!Is(ttComma)) break;
          Advance();
        }
      }
      Expect(ttRParen);
      base = std::move(call);
    } else if (token.Kind == ttLBracket) {
      Advance();
      auto index = VpsMake<TvpsIndexExpr>();
      SetPos(*index, token);
      index->Base = std::move(base);
      for (;;) {
        index->Indexes.push_back(ParseExpression());
        if (!Is(ttComma)) break;
        Advance();
      }
      Expect(ttRBracket);
      base = std::move(index);
    } else if (token.Kind == ttDot) {
      Advance();
      auto member = VpsMake<TvpsMemberExpr>();
      SetPos(*member, token);
      member->Obj = std::move(base);
      member->Name = ExpectName();
      base = std::move(member);
    } else {
      return base;
    }
  }
}

// Used for set constructors and for case labels. High stays null for a single value, which is how
// it differs from a range. At least one element is required, so callers rule out the empty set
// first.
void TvpsParser::ParseSetElements(std::vector<TvpsSetElement>& elements) {
  for (;;) {
    TvpsSetElement element;
    element.Low = ParseExpression();
    if (Is(ttDotDot)) {
      Advance();
      element.High = ParseExpression();
    }
    elements.push_back(std::move(element));
    if (!Is(ttComma)) break;
    Advance();
  }
}

}  // namespace velPascalScript
