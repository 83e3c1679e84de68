/*
 * Checks the parser from source text to syntax tree, and the wording and position of its errors.
 * ParseText runs a whole script through the parser; ParseErrorOf reduces that to the error
 * message, and Show and ShowAssigned reduce an expression to parenthesised text. Other tests walk
 * the tree by casting nodes to the class the script must have produced, so a changed script needs
 * its casts changed too. Two tests feed very deep input, one for the nesting limit and one for
 * freeing deep trees.
 */
#include "velPascalScript/Parser.h"

#include <gtest/gtest.h>

using namespace velPascalScript;

namespace {

// The parser dies on return while the tree lives on in the returned pointer. Callers that hold
// references into the tree have to keep that pointer alive.
std::unique_ptr<TvpsProgram> ParseText(const std::string& text) {
  TvpsParser parser(VpsFromUtf8(text));
  return parser.Parse();
}

// An empty result means that the text parsed; the tree is thrown away at once. Only
// EvpsCompileError is caught, so anything else escapes and fails the test.
std::string ParseErrorOf(const std::string& text) {
  try {
    ParseText(text);
  } catch (const EvpsCompileError& e) {
    return VpsToUtf8(e.Message());
  }
  return "";
}

std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// A compact form of an expression tree: operators by name, fully parenthesised.
std::string Show(const TvpsExpr& e) {
  // Indexed by the operator value of the node, so the order must follow the operator enumeration
  // entry for entry; an operator inserted there shifts the names after it.
  static const char* const binary[] = {"+", "-", "*", "/", "div", "mod", "and", "or", "xor", "shl",
                                       "shr", "=", "<>", "<", "<=", ">", ">=", "in", "is"};
  static const char* const unary[] = {"not ", "-", "+"};
  switch (e.NodeClass) {
    case ncLiteral:
      // DisplayText puts strings in quotes, so the literal 'x' and an identifier x stay
      // distinguishable.
      return VpsToUtf8(static_cast<const TvpsLiteral&>(e).Value.DisplayText());
    case ncIdentExpr:
      return VpsToUtf8(static_cast<const TvpsIdentExpr&>(e).Name);
    case ncMemberExpr: {
      auto& m = static_cast<const TvpsMemberExpr&>(e);
      // Postfix forms print their base first and add no parentheses, so f(1, 'x')[2].z comes out
      // in source order.
      return Show(*m.Obj) + "." + VpsToUtf8(m.Name);
    }
    case ncCallExpr: {
      auto& c = static_cast<const TvpsCallExpr&>(e);
      std::string out = Show(*c.Callee) + "(";
      for (size_t i = 0; i < c.Args.size(); ++i) out += (i ? "," : "") + Show(*c.Args[i]);
      return out + ")";
    }
    case ncIndexExpr: {
      auto& x = static_cast<const TvpsIndexExpr&>(e);
      std::string out = Show(*x.Base) + "[";
      for (size_t i = 0; i < x.Indexes.size(); ++i) out += (i ? "," : "") + Show(*x.Indexes[i]);
      return out + "]";
    }
    case ncUnaryExpr: {
      auto& u = static_cast<const TvpsUnaryExpr&>(e);
      return std::string("(") + unary[u.Op] + Show(*u.Operand) + ")";
    }
    case ncBinaryExpr: {
      auto& b = static_cast<const TvpsBinaryExpr&>(e);
      return "(" + Show(*b.Left) + " " + binary[b.Op] + " " + Show(*b.Right) + ")";
    }
    case ncSetExpr: {
      auto& s = static_cast<const TvpsSetExpr&>(e);
      std::string out = "[";
      for (size_t i = 0; i < s.Elements.size(); ++i) {
        out += (i ? "," : "") + Show(*s.Elements[i].Low);
        // High is null for a single element and set for a range: [1, 3..5] has one of each.
        if (s.Elements[i].High) out += ".." + Show(*s.Elements[i].High);
      }
      return out + "]";
    }
    default:
      // A node class without a case prints as ?, so the comparison fails with a readable text
      // instead of running into a wrong cast.
      return "?";
  }
}

// The expression assigned by the only statement of "begin x := <text> end."
std::string ShowAssigned(const std::string& text) {
  auto program = ParseText("begin x := " + text + " end.");
  // The cast is unchecked: text must leave the assignment as the first statement, and at(0) throws
  // if the body is empty. The reference points into program, which has to stay in scope until Show
  // returns.
  auto& assign = static_cast<const TvpsAssign&>(*program->Main->Stmts.at(0));
  return Show(*assign.Value);
}

}  // namespace

TEST(ScriptParser, ErrorTable) {
  struct Case {
    const char* Text;
    const char* Error;
  };
  // In the row with x := 1 y the position is that of the y, column 14; a duplicate constant is
  // reported at its second name. Names are compared without case, which makes red clash with Red.
  // The array from -9223372036854775807 to 9223372036854775807 spans more elements than a signed
  // 64-bit count can hold, so the size check must not wrap around.
  const Case cases[] = {
      {"begin end. x", "Zeile 1, Spalte 12: Unerwartet: \"x\"."},
      {"unit X;", "Zeile 1, Spalte 1: Unerwartet: \"unit\"."},
      {"begin x := 1 y := 2 end.", "Zeile 1, Spalte 14: \";\" erwartet, gefunden \"y\"."},
      {"begin if a then b := 1; else b := 2 end.", "Zeile 1, Spalte 25: \";\" erwartet, gefunden \"else\"."},
      {"begin x = 1; end.", "Zeile 1, Spalte 9: \":=\" erwartet (Zuweisung), gefunden \"=\"."},
      {"procedure A; procedure B; begin end; begin end;",
       "Zeile 1, Spalte 14: Verschachtelte Routinen werden nicht unterstützt."},
      {"function F: Integer; begin end;\nfunction f: Integer; begin end;",
       "Zeile 2, Spalte 1: Routine f ist doppelt (Überladen wird nicht unterstützt)."},
      {"procedure TForm1.Click; begin end;",
       "Zeile 1, Spalte 17: Methoden von Klassen können im Skript nicht deklariert werden."},
      {"function F; begin end;", "Zeile 1, Spalte 11: \":\" erwartet, gefunden \";\"."},
      {"var a, b: Integer = 5;", "Zeile 1, Spalte 21: Startwert nur für eine einzelne Variable."},
      {"var begin", "Zeile 1, Spalte 5: Variablenname erwartet."},
      {"type TColor = (Red, Green, Blue);\nconst Red = 7;", "Zeile 2, Spalte 7: Konstante Red ist doppelt."},
      {"const A = 1; A = 2;", "Zeile 1, Spalte 14: Konstante A ist doppelt."},
      {"const S = -'a';", "Zeile 1, Spalte 7: Konstante: Vorzeichen nur vor Zahlen."},
      {"const Red = 1; type T = (Green, red);", "Zeile 1, Spalte 25: red ist bereits deklariert."},
      {"type T = array[5..1] of Integer;", "Zeile 1, Spalte 10: Obere Grenze kleiner als untere."},
      {"type T = array[0..10000001] of Integer;", "Zeile 1, Spalte 10: Statisches Array zu groß."},
      {"type T = array[-9223372036854775807..9223372036854775807] of Integer;",
       "Zeile 1, Spalte 10: Statisches Array zu groß."},
      {"type T = array[1..2, 1..3] of Integer;", "Zeile 1, Spalte 20: \"]\" erwartet, gefunden \",\"."},
      {"type T = array[1..X] of Integer;", "Zeile 1, Spalte 19: Ganzzahlige Konstante erwartet, gefunden \"X\"."},
      {"type T = array[1..'ab'] of Integer;",
       "Zeile 1, Spalte 19: Ganzzahlige Konstante erwartet, gefunden 'ab'."},
      {"type R = record a: Integer; A: String end;", "Zeile 1, Spalte 10: Feld A ist doppelt."},
      {"type Integer = String;", "Zeile 1, Spalte 6: Typ Integer ist bereits deklariert."},
      {"var x: ;", "Zeile 1, Spalte 8: Typ erwartet, gefunden \";\"."},
      {"procedure P(var a: Integer = 1); begin end;",
       "Zeile 1, Spalte 30: var/out-Parameter können keinen Standardwert haben."},
      {"procedure P(a, b: Integer = 1); begin end;",
       "Zeile 1, Spalte 30: Standardwert nur für einen einzelnen Parameter."},
      {"begin x := @y; end.", "Zeile 1, Spalte 12: Ausdruck erwartet, gefunden \"@\"."},
      {"begin try x := 1; except on E: Exception do Log(E); on X do Y; end end.",
       "Zeile 1, Spalte 53: \"end\" erwartet, gefunden \"on\"."},
      {"begin x := ; end.", "Zeile 1, Spalte 12: Ausdruck erwartet, gefunden \";\"."},
      {"begin x := 'a' 'b'; end.", "Zeile 1, Spalte 16: \";\" erwartet, gefunden 'b'."},
      {"begin 1 x end.", "Zeile 1, Spalte 7: Anweisung erwartet, gefunden 1."},
      {"begin x := 1.5 2 end.", "Zeile 1, Spalte 16: \";\" erwartet, gefunden 2."},
      {"begin x := 1;", "Zeile 1, Spalte 14: \"end\" erwartet, gefunden Dateiende."},
      {"begin x + 1; end.", "Zeile 1, Spalte 9: \";\" erwartet, gefunden \"+\"."},
      {"begin for 1 := 2 to 3 do; end.", "Zeile 1, Spalte 11: Name erwartet, gefunden 1."},
      {"begin try x := 1 end.", "Zeile 1, Spalte 18: \";\" erwartet, gefunden \"end\"."},
      {"begin try x := 1", "Zeile 1, Spalte 17: \"except\" erwartet, gefunden Dateiende."},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseErrorOf(c.Text), c.Error) << c.Text;
}

TEST(ScriptParser, ProgramsThatParse) {
  // Syntax alone decides here: an unknown type such as Intger, an undeclared variable or a
  // comparison of a comparison gets through. The body and the final dot are optional, and the
  // statement after do may be empty. The bounds 0..10000000 still pass, while 0..10000001 stands
  // in the error table.
  const char* const texts[] = {
      "begin end.",
      "begin end",
      "",
      "program t; uses SysUtils, System.Math; begin end.",
      "var x: Intger;",
      "type T = array[0..10000000] of Integer;",
      "function F: Integer; forward; procedure P; begin F; end; function F: Integer; begin Result := 1; end;",
      "procedure P; overload; inline; begin end;",
      "begin a := b < c < d; y := not not x; z := - - 1 end.",
      "begin repeat x := x + 1; until x > 3; while x > 0 do x := x - 1 end.",
      "begin for i := 10 downto 1 do ; for s in list do Log(s) end.",
      "begin try raise; finally x := 1 end end.",
      "begin try x := 1; except on Exception do Log('x') else y := 2; z := 3 end end.",
      "begin exit; exit(); exit(5) end.",
      "begin obj.Items[1, 2].Run(3)(4); (obj).x := 1 end.",
      "type P = record x, y: Double; end; type Q = record p: P end;",
      "const N = 5; var a: array of array of Integer; s: 1..10; t: -1..N; c: Char = 'q';",
  };
  for (const char* text : texts) EXPECT_EQ(ParseErrorOf(text), "") << text;
}

TEST(ScriptParser, Precedence) {
  // In Pascal or ranks with +, above the comparisons, so a = 1 or b = 2 groups as ((a = (1 or b))
  // = 2). Operators of one rank group to the left, and not takes only the operand next to it.
  EXPECT_EQ(ShowAssigned("a < b < c"), "((a < b) < c)");
  EXPECT_EQ(ShowAssigned("not not x"), "(not (not x))");
  EXPECT_EQ(ShowAssigned("- - 1"), "(-(-1))");
  EXPECT_EQ(ShowAssigned("a = 1 or b = 2"), "((a = (1 or b)) = 2)");
  EXPECT_EQ(ShowAssigned("not a = b"), "((not a) = b)");
  EXPECT_EQ(ShowAssigned("-x.y"), "(-x.y)");
  EXPECT_EQ(ShowAssigned("1 + 2 * 3 - 4 div 2"), "((1 + (2 * 3)) - (4 div 2))");
  EXPECT_EQ(ShowAssigned("a in [1, 3..5]"), "(a in [1,3..5])");
  EXPECT_EQ(ShowAssigned("f(1, 'x')[2].z"), "f(1,'x')[2].z");
  EXPECT_EQ(ShowAssigned("(a + b) * c"), "((a + b) * c)");
  EXPECT_EQ(ShowAssigned("o is TFoo"), "(o is TFoo)");
}

TEST(ScriptParser, Positions) {
  auto program = ParseText("begin\n  x := a +\n    f(b)[1].c;\nend.");
  auto& assign = static_cast<const TvpsAssign&>(*program->Main->Stmts.at(0));
  EXPECT_EQ(program->Main->Line, 1);
  EXPECT_EQ(assign.Line, 2);
  EXPECT_EQ(assign.Col, 3);
  auto& sum = static_cast<const TvpsBinaryExpr&>(*assign.Value);
  EXPECT_EQ(sum.Line, 2);  // the operator
  EXPECT_EQ(sum.Col, 10);
  auto& member = static_cast<const TvpsMemberExpr&>(*sum.Right);
  EXPECT_EQ(member.Col, 12);  // the "."
  auto& index = static_cast<const TvpsIndexExpr&>(*member.Obj);
  EXPECT_EQ(index.Col, 9);  // the "["
  auto& call = static_cast<const TvpsCallExpr&>(*index.Base);
  EXPECT_EQ(call.Col, 6);  // the "("
  EXPECT_TRUE(call.HasParens);
  EXPECT_EQ(ParseText("begin x := (((y))) end.")->Main->Stmts[0]->Col, 7);
  // Parentheses leave no node of their own: the value is the y itself, in column 14 behind the
  // brackets in 12 and 13.
  auto inner = ParseText("begin x := ((y)) end.");
  EXPECT_EQ(static_cast<const TvpsAssign&>(*inner->Main->Stmts[0]).Value->Col, 14);  // the inner y
}

TEST(ScriptParser, Declarations) {
  auto program = ParseText(
      "program Demo;\n"
      "const N = -5; M = +5; K = N * 2; C: Integer = 3; F = -1.5; S = 'x';\n"
      "type TColor = (Red, Green, Blue); TAmount = Currency;\n"
      "  TLetters = array['A'..'Z'] of Integer; TPoint = record X, Y: Double end;\n"
      "var p: TPoint; q: Intger; r: intger;\n"
      "function Add(a: Integer; b: Integer = 1; c: Integer = 2): Integer;\n"
      "const L = 4; var t: Integer;\n"
      "begin Result := a + b + c end;\n"
      "procedure DoIt(x, y; const z: String); begin end;\n");
  EXPECT_EQ(VpsToUtf8(program->Name), "Demo");
  EXPECT_EQ(program->Main, nullptr);
  // Keys are in lower case, and at throws for a missing one. Plain literals, literals with a minus
  // and enumeration members land in Consts; M, K and the typed C become globals with an initial
  // value instead.
  auto constant = [&](const char16_t* name) { return program->Consts.at(name); };
  EXPECT_EQ(constant(u"n").I, -5);
  EXPECT_EQ(constant(u"f").F, -1.5);
  EXPECT_EQ(VpsToUtf8(constant(u"s").S), "x");
  EXPECT_EQ(constant(u"red").I, 0);
  EXPECT_EQ(constant(u"blue").I, 2);
  // Even +5 is kept as a unary expression, so m has no entry here and turns up as the first
  // global.
  EXPECT_EQ(program->Consts.count(u"m"), 0u);

  // Globals in source order: M, K, C (typed), then p, q, r.
  ASSERT_EQ(program->Globals.size(), 6u);
  EXPECT_EQ(VpsToUtf8(program->Globals[0]->Name), "M");
  EXPECT_EQ(program->Globals[0]->VarType, nullptr);
  EXPECT_EQ(program->Globals[0]->Init->NodeClass, ncUnaryExpr);
  EXPECT_EQ(program->Globals[1]->Init->NodeClass, ncBinaryExpr);
  ASSERT_NE(program->Globals[2]->VarType, nullptr);
  EXPECT_EQ(program->Globals[2]->VarType->Kind, vtInt);
  EXPECT_EQ(VpsToUtf8(program->Globals[2]->VarType->Name), "Integer");
  TvpsType* point = program->Globals[3]->VarType;
  EXPECT_EQ(point->Kind, vtRecord);
  EXPECT_EQ(VpsToUtf8(point->Name), "TPoint");
  ASSERT_EQ(point->Fields.size(), 2u);
  EXPECT_EQ(point->Fields[1].FieldType->Kind, vtFloat);
  // An unknown type name is a class; the same name gives the same type.
  EXPECT_EQ(program->Globals[4]->VarType->Kind, vtObject);
  EXPECT_EQ(VpsToUtf8(program->Globals[4]->VarType->ClassName), "Intger");
  // Intger and intger differ only in case and share one type object, so the pointers are equal;
  // the name keeps the spelling of the first use.
  EXPECT_EQ(program->Globals[4]->VarType, program->Globals[5]->VarType);

  ASSERT_EQ(program->Routines.size(), 2u);
  const TvpsRoutine& add = *program->Routines[0];
  EXPECT_TRUE(add.IsFunction);
  EXPECT_EQ(add.MinArgs(), 1);
  EXPECT_EQ(add.ResultType->Kind, vtInt);
  // The two locals are L and t: a constant inside a routine takes a place among them, with its
  // value as Init.
  ASSERT_EQ(add.Locals.size(), 2u);
  EXPECT_EQ(add.Locals[0]->Init->NodeClass, ncLiteral);  // a local literal constant
  EXPECT_EQ(add.Locals[0]->VarType, nullptr);
  const TvpsRoutine& doIt = *program->Routines[1];
  ASSERT_EQ(doIt.Params.size(), 3u);
  // x, y without a type make two parameters of kind vtVariant, which leaves z as the third.
  EXPECT_EQ(doIt.Params[0].ParamType->Kind, vtVariant);
  EXPECT_EQ(doIt.Params[2].Mode, pmConst);
  // The result is the index into Routines, looked up without regard to case. -1 means that the
  // script declares no such routine, which includes library names such as WriteLn.
  EXPECT_EQ(program->FindRoutine(u"doit"), 1);
  EXPECT_EQ(program->FindRoutine(u"DOIT"), 1);
  EXPECT_EQ(program->FindRoutine(u"WriteLn"), -1);
}

TEST(ScriptParser, TypeDetails) {
  auto program = ParseText(
      "type TAmount = Currency; TLetters = array['A'..'Z'] of Integer; TDyn = array of String;\n"
      "var a: TAmount; b: Currency; l: TLetters; d: TDyn;");
  EXPECT_EQ(program->Globals[0]->VarType, program->Globals[1]->VarType);
  EXPECT_EQ(VpsToUtf8(program->Globals[0]->VarType->Name), "Currency");  // an alias keeps the name
  TvpsType* letters = program->Globals[2]->VarType;
  EXPECT_TRUE(letters->IsStatic);
  // Character bounds are stored as their ordinal numbers, 'A' as 65 and 'Z' as 90.
  EXPECT_EQ(letters->StaticLow, 65);
  EXPECT_EQ(letters->StaticHigh, 90);
  // Unlike the alias above, a newly built array type takes the declared name.
  EXPECT_EQ(VpsToUtf8(letters->Name), "TLetters");
  EXPECT_FALSE(program->Globals[3]->VarType->IsStatic);
  EXPECT_EQ(program->Globals[3]->VarType->ElemType->Kind, vtString);
}

TEST(ScriptParser, ForwardDeclarationLeavesOneRoutine) {
  auto program = ParseText("function F: Integer; forward;\nfunction F: Integer; begin Result := 1 end;");
  // The forward heading and the later full declaration end up as one entry, which carries the line
  // of the full declaration.
  ASSERT_EQ(program->Routines.size(), 1u);
  EXPECT_EQ(program->Routines[0]->Line, 2);
}

TEST(ScriptParser, CaseAndTry) {
  auto program = ParseText(
      "begin case i of 1, 3..5: a := 1; 2: a := 2; else a := 3; a := 4 end;\n"
      "try x := 1 except on E: Exception do Log(E) end end.");
  auto& caseStmt = static_cast<const TvpsCase&>(*program->Main->Stmts.at(0));
  ASSERT_EQ(caseStmt.Branches.size(), 2u);
  ASSERT_EQ(caseStmt.Branches[0]->Labels.size(), 2u);
  // The label 1 has no upper end while 3..5 has one; High tells the two apart.
  EXPECT_EQ(caseStmt.Branches[0]->Labels[0].High, nullptr);
  EXPECT_NE(caseStmt.Branches[0]->Labels[1].High, nullptr);
  ASSERT_NE(caseStmt.ElseStmt, nullptr);
  // else runs to the end of the case and takes both assignments without a begin.
  EXPECT_EQ(caseStmt.ElseStmt->Stmts.size(), 2u);
  auto& tryStmt = static_cast<const TvpsTry&>(*program->Main->Stmts.at(1));
  // on E: Exception do fills OnVarName and OnStmt. ExceptBody is still created but stays empty, so
  // code that walks the tree has to look at both.
  EXPECT_EQ(VpsToUtf8(tryStmt.OnVarName), "E");
  ASSERT_NE(tryStmt.OnStmt, nullptr);
  ASSERT_NE(tryStmt.ExceptBody, nullptr);
  EXPECT_TRUE(tryStmt.ExceptBody->Stmts.empty());
  EXPECT_EQ(tryStmt.FinallyBody, nullptr);
}

// Input nested past any sensible depth fails with a positioned error instead of
// exhausting the stack.
TEST(ScriptParser, NestingLimit) {
  const size_t deep = 100000;
  struct Case {
    std::string Text;
  };
  // Each row drives another kind of nesting: brackets, prefix operators, blocks, if, array types,
  // sets and calls. The level count has to cover them all, since one uncounted path would recurse
  // 100000 deep.
  const Case cases[] = {
      {"begin x := " + Repeat("(", deep) + "1" + Repeat(")", deep) + " end."},
      {"begin x := " + Repeat("not ", deep) + "y end."},
      {"begin x := " + Repeat("- ", deep) + "1 end."},
      {Repeat("begin ", deep) + Repeat("end ", deep)},
      {"begin " + Repeat("if a then ", deep) + "x := 1 end."},
      {"var a: " + Repeat("array of ", deep) + "Integer;"},
      {"begin x := " + Repeat("[", deep) + Repeat("]", deep) + " end."},
      {"begin x := " + Repeat("f(", deep) + Repeat(")", deep) + " end."},
  };
  for (const Case& c : cases) {
    std::string error = ParseErrorOf(c.Text);
    // Only the message and the start of the position are compared, because the column depends on
    // how many characters one level takes. The failure output is cut to 40 characters, as a row
    // can be more than a million long.
    EXPECT_NE(error.find("Zu tief verschachtelt (mehr als 256 Ebenen)."), std::string::npos)
        << c.Text.substr(0, 40) << ": " << error;
    EXPECT_EQ(error.rfind("Zeile 1, Spalte ", 0), 0u) << error;
  }
  // The limit itself still parses.
  EXPECT_EQ(ParseErrorOf("begin x := " + Repeat("(", 200) + "1" + Repeat(")", 200) + " end."), "");
  EXPECT_EQ(ParseErrorOf(Repeat("begin ", 200) + Repeat("end ", 200)), "");
}

// A tree the limit allows can still be arbitrarily deep (long operator chains are built
// by loops, not by recursion); freeing it must not recurse.
TEST(ScriptParser, DeepTreesAreFreedWithoutRecursion) {
  const size_t count = 200000;
  auto program = ParseText("begin x := " + Repeat("1 + ", count) + "1 end.");
  // A plain pointer into the tree, not to be used after the reset below.
  const TvpsExpr* e = static_cast<const TvpsAssign&>(*program->Main->Stmts[0]).Value.get();
  size_t depth = 0;
  // + groups to the left, so 1 + 1 + 1 is ((1 + 1) + 1) and the chain hangs on Left; each step
  // down is one operator.
  while (e->NodeClass == ncBinaryExpr) {
    e = static_cast<const TvpsBinaryExpr*>(e)->Left.get();
    ++depth;
  }
  EXPECT_EQ(depth, count);
  // A destructor that freed its children by nested calls would need some 200000 levels here, and
  // running out of stack ends the whole test process, not just this test.
  program.reset();

  // Built by hand: 200,000 nested statements and unary operators.
  auto root = VpsMake<TvpsCompound>();
  TvpsCompound* current = root.get();
  for (size_t i = 0; i < count; ++i) {
    auto inner = VpsMake<TvpsCompound>();
    // The address is taken before inner is moved away; moving hands over ownership but leaves the
    // node where it is, so next stays valid as the innermost block.
    TvpsCompound* next = inner.get();
    auto whileStmt = VpsMake<TvpsWhile>();
    auto neg = VpsMake<TvpsUnaryExpr>();
    neg->Operand = VpsMake<TvpsLiteral>();
    whileStmt->Cond = std::move(neg);
    whileStmt->Body = std::move(inner);
    current->Stmts.push_back(std::move(whileStmt));
    current = next;
  }
  root.reset();
  // There is nothing to compare: arriving here means that freeing the tree did not exhaust the
  // stack.
  SUCCEED();
}

TEST(ScriptSyntaxTree, ParameterSlotsAndMinArgs) {
  auto program = ParseText(
      "function F(a: Integer; b: Integer = 1; c: Integer = 2): Integer; begin end;\n"
      "procedure P(a: Integer; b: Integer = 1; c: Integer = 2); begin end;\n"
      "procedure Q(a: Integer = 1; b: Integer); begin end;\n"
      "procedure R(); begin end;");
  TvpsRoutine& f = *program->Routines[0];
  TvpsRoutine& p = *program->Routines[1];
  EXPECT_EQ(f.MinArgs(), 1);
  EXPECT_EQ(p.MinArgs(), 1);
  EXPECT_EQ(program->Routines[2]->MinArgs(), 2);  // only trailing defaults count
  EXPECT_EQ(program->Routines[3]->MinArgs(), 0);
  // The frame layout the binding gives them: Result in slot 0 of a function.
  f.FirstParamSlot = 1;
  p.FirstParamSlot = 0;
  // A slot is FirstParamSlot plus the index of the parameter: the third one of f is in 1 + 2 = 3,
  // that of p in 0 + 2 = 2.
  EXPECT_EQ(f.ParamSlot(0), 1);
  EXPECT_EQ(f.ParamSlot(2), 3);
  EXPECT_EQ(p.ParamSlot(0), 0);
  EXPECT_EQ(p.ParamSlot(2), 2);
  EXPECT_EQ(program->Main, nullptr);
}
