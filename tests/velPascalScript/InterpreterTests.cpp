// The interpreter on whole scripts: statements, operators, places, calls, exceptions and
// the limits that hold against any script (steps, call depth, native stack, memory budget,
// wall clock), and the aliases of var parameters into arrays that a routine resizes.

#include "velPascalScript/Compiler.h"
#include "velPascalScript/Interpreter.h"
#include "velPascalScript/Parser.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

using namespace velPascalScript;

namespace {

// A bound program with the standard library, its output collected as lines.
struct InterpRig {
  TvpsHostRegistry Host;
  TvpsHostRegistry Std;
  TvpsFormatSettings Settings = VpsScriptFormatSettings();
  TvpsBudget Budget;
  TvpsText Out;
  std::unique_ptr<TvpsProgram> Program;
  std::unique_ptr<TvpsInterpreter> Interp;

  InterpRig() {
    VpsRegisterStandardLibrary(Std, Settings, [this](const TvpsText& text, bool lineEnd) {
      Out += text;
      if (lineEnd) Out += u"\n";
    }, Budget);
  }

  void Load(const std::string& source) {
    Interp.reset();
    TvpsParser parser(VpsFromUtf8(source));
    Program = parser.Parse();
    TvpsCompiler compiler(*Program, Host, Std);
    compiler.Compile();
    Interp = std::make_unique<TvpsInterpreter>(*Program, Host, Std, &Budget);
  }

  // The output, or "!" and the error's full message after the output so far.
  std::string Run(const std::string& source) {
    Out.clear();
    try {
      Load(source);
      Interp->RunMain();
    } catch (const EvpsError& e) {
      return VpsToUtf8(Out) + "!" + VpsToUtf8(e.Message());
    }
    return VpsToUtf8(Out);
  }
};

std::string InterpBody(const char* body, const char* decls = "") {
  return std::string(decls) + "\nbegin\n" + body + "\nend.";
}

struct InterpCase {
  const char* Decls;
  const char* Body;
  const char* Expected;
};

void RunInterpTable(const std::vector<InterpCase>& cases) {
  for (const InterpCase& c : cases) {
    InterpRig rig;
    EXPECT_EQ(rig.Run(InterpBody(c.Body, c.Decls)), c.Expected) << c.Decls << "\n" << c.Body;
  }
}

}  // namespace

TEST(Interpreter, OperatorsAndTheirKinds) {
  RunInterpTable({
      {"", "WriteLn(FloatToStr(1 / 2));", "0,5\n"},
      {"", "WriteLn(IntToStr(7 div 2), ' ', IntToStr(-7 mod 2));", "3 -1\n"},
      {"", "WriteLn(IntToStr(5 and 3), ' ', IntToStr(5 or 2), ' ', IntToStr(5 xor 1));", "1 7 4\n"},
      {"", "WriteLn(IntToStr(True + True));", "2\n"},
      {"", "WriteLn(IntToStr(9223372036854775807 + 1));", "-9223372036854775808\n"},
      {"var a, b: Int64;", "a := -9223372036854775807 - 1; b := -1; WriteLn(IntToStr(a div b), ' ', IntToStr(a mod b));",
       "-9223372036854775808 0\n"},
      {"", "WriteLn(IntToStr(1 shl 65), ' ', IntToStr(-1 shr 60));", "2 15\n"},
      {"", "WriteLn(IntToStr(not 0));", "-1\n"},
      {"", "WriteLn(1 div 0);", "!Zeile 3, Spalte 11: Division durch null."},
      {"", "WriteLn(FloatToStr(1 / 0.0));", "!Zeile 3, Spalte 22: Division durch null."},
      {"", "WriteLn('a' + 1);",
       "!Zeile 3, Spalte 13: Operator + passt nicht zu String und Integer (Zahl mit IntToStr/FloatToStr umwandeln)."},
      {"", "WriteLn(1 - 'a');", "!Zeile 3, Spalte 11: Operator - passt nicht zu Integer und String."},
      {"", "WriteLn(1.5 mod 2);", "!Zeile 3, Spalte 13: Operator mod passt nicht zu Double und Integer."},
      {"", "WriteLn(-'x');", "!Zeile 3, Spalte 9: Vorzeichen bei String nicht möglich."},
      {"var c: Currency;", "c := 2.5; WriteLn(CurrToStr(c * 3), ' ', CurrToStr(c / 2));", "7,5 1,25\n"},
      {"", "WriteLn(BoolToStr(4 in [1, 3..5], True), BoolToStr('b' in 'abc', True), BoolToStr('' in 'abc', True));",
       "TrueTrueFalse\n"},
      {"var a: array of Int64;", "a := [1..3] + [5]; WriteLn(IntToStr(Length(a)), IntToStr(a[3]), BoolToStr(5 in a, True));",
       "45True\n"},
  });
}

TEST(Interpreter, OperandsAreTakenInOrderAndStoresGoWhereTheVariableIsThen) {
  RunInterpTable({
      // The left operand is read before the right one runs, also when that one changes it.
      {"var g: Int64; function Bump: Int64; begin g := 10; Result := 0; end;",
       "g := 1; WriteLn(IntToStr(g + Bump()), ' ', IntToStr(g));", "1 10\n"},
      {"var g: Int64; function Bump: Int64; begin g := 10; Result := 0; end;", "g := 1; WriteLn(IntToStr(Bump() + g));",
       "10\n"},
      {"var s: string; function Grow: string; begin s := s + 'b'; Result := '!'; end;",
       "s := 'a'; WriteLn(s + Grow(), ' ', s + s);", "a! abab\n"},
      // A variable stored into itself, and a typed store that converts.
      {"var s: string; x: Double; i: Int64;", "s := 'abc'; s := s; i := 3; x := i; x := x; WriteLn(s, FloatToStr(x));",
       "abc3\n"},
      {"var i: Int64; x: Double;", "x := 2.5; i := x;", "!Zeile 3, Spalte 11: 2.5 ist keine Ganzzahl (Round/Trunc verwenden)."},
      // SetLength resizes the storage the variable held before its length was evaluated.
      {"var a, b, c: array of Int64; function Swap: Int64; begin a := b; Result := 3; end;",
       "SetLength(a, 1); SetLength(b, 5); c := a; SetLength(a, Swap()); WriteLn(IntToStr(Length(a)), IntToStr(Length(c)));",
       "53\n"},
      // Element stores: shared storage, conversion to the element type, the range error.
      {"var a, b: array of Int64; i: Int64;",
       "SetLength(a, 3); b := a; i := 2; a[i] := 7; a[i - 2] := a[i] + 1; WriteLn(IntToStr(b[0]), IntToStr(b[2]));",
       "87\n"},
      {"var a: array of Double;", "SetLength(a, 1); a[0] := 1; WriteLn(FloatToStr(a[0] / 2));", "0,5\n"},
      {"var a: array of Int64;", "SetLength(a, 2); a[2] := 1;", "!Zeile 3, Spalte 18: Arrayindex 2 außerhalb des Bereichs 0..1."},
      {"var a: array of Int64; function F: Int64; begin SetLength(a, 0); Result := 0; end;",
       "SetLength(a, 2); a[F()] := 1;", "!Zeile 3, Spalte 18: Arrayindex 0 außerhalb des Bereichs 0..-1."},
  });
}

TEST(Interpreter, ShortCircuitOnlyInTheBooleanCase) {
  RunInterpTable({
      {"var n: Int64; function F: Boolean; begin n := n + 1; Result := True; end;",
       "if False and F() then ; if True or F() then ; WriteLn(IntToStr(n));", "0\n"},
      {"var n: Int64; function F: Int64; begin n := n + 1; Result := 1; end;",
       "WriteLn(IntToStr(3 and F()), ' ', IntToStr(n));", "1 1\n"},
  });
}

TEST(Interpreter, ArrayLiteralsAndRanges) {
  RunInterpTable({
      {"var a: array of Int64;", "a := [0..100000]; WriteLn(IntToStr(Length(a)), ' ', IntToStr(a[100000]));",
       "100001 100000\n"},
      {"var a: array of Int64;", "a := [0..100001];", "!Zeile 3, Spalte 6: Bereich im Array-Literal zu groß."},
      {"var a: array of Int64;", "a := [5..1]; WriteLn(IntToStr(Length(a)));", "0\n"},
  });
}

TEST(Interpreter, StringIndexingAndCharacterWrites) {
  RunInterpTable({
      {"var s: string;", "s := 'abc'; WriteLn(s[0]);", "!Zeile 3, Spalte 22: Stringindex 0 außerhalb von 1..3."},
      {"var s: string;", "s := 'abc'; s[2] := 'xy';",
       "!Zeile 3, Spalte 13: Einem String-Element kann nur ein Zeichen zugewiesen werden."},
      {"var s: string;", "s := 'abc'; s[2] := 'X'; WriteLn(s);", "aXc\n"},
      {"var s, t: string;", "s := 'abc'; t := s; t[1] := 'Z'; WriteLn(s, t);", "abcZbc\n"},
      {"var a: array of string;", "a := ['abc', 'de']; a[0][2] := 'X'; WriteLn(a[0]); a[1][3] := 'Y';",
       "aXc\n!Zeile 3, Spalte 52: Stringindex 3 außerhalb von 1..2."},
  });
}

// A text is stored once for all the values that hold it: a change through one of them
// (a character, an append, an assignment) is seen by no other, nor by the literal or the
// constant it came from. Arrays stay shared between variables, records are copied.
TEST(Interpreter, TextsAreCopiedOnChangeArraysAreShared) {
  RunInterpTable({
      {"var s, t: string;", "s := 'abc'; t := s; t[1] := 'x'; WriteLn(s, ' ', t);", "abc xbc\n"},
      {"var s, t: string;", "s := 'ab'; t := s; t := t + 'c'; WriteLn(s, ' ', t);", "ab abc\n"},
      {"var s, t: string;", "s := 'ab'; t := s; s := s + 'c'; s[1] := 'q'; WriteLn(s, ' ', t);", "qbc ab\n"},
      {"var s: string; i: Int64;", "for i := 1 to 2 do begin s := 'abc'; WriteLn(s); s[1] := 'x'; s := s + '!'; end;",
       "abc\nabc\n"},
      {"const C = 'abc'; var s: string;", "s := C; s[2] := 'z'; WriteLn(s, ' ', C);", "azc abc\n"},
      {"var s: string; procedure P(x: string); begin x[1] := 'z'; x := x + '!'; WriteLn(x); end;",
       "s := 'ab'; P(s); WriteLn(s);", "zb!\nab\n"},
      {"var s: string; procedure P(var x: string); begin x[1] := 'z'; x := x + '!'; end;", "s := 'ab'; P(s); WriteLn(s);",
       "zb!\n"},
      {"var a: array of string; s: string;", "SetLength(a, 1); a[0] := 'ab'; s := a[0]; s[1] := 'q'; a[0] := a[0] + 'c'; WriteLn(a[0], ' ', s);",
       "abc qb\n"},
      {"var a, b: array of Int64;", "SetLength(a, 1); a[0] := 1; b := a; b[0] := 2; WriteLn(IntToStr(a[0]));", "2\n"},
      {"type TR = record V: string; end; var r, q: TR;", "r.V := 'ab'; q := r; q.V[1] := 'z'; WriteLn(r.V, ' ', q.V);", "ab zb\n"},
  });
}

TEST(Interpreter, RecordsOfResultsAndFields) {
  RunInterpTable({
      {"type TP = record X, Y: Int64; end; function Make: TP; begin Result.X := 4; end; var p: TP;",
       "p := Make; p.Y := 2; WriteLn(IntToStr(Make.X), IntToStr(p.X + p.Y));", "46\n"},
      {"type TP = record X: Int64; end; function Make: TP; begin end;", "Make.X := 1;",
       "!Zeile 3, Spalte 1: Feld X eines Zwischenergebnisses kann nicht geändert werden."},
      {"type TP = record X: Int64; end; var a, b: TP;", "a.X := 1; b := a; b.X := 2; WriteLn(IntToStr(a.X));", "1\n"},
  });
}

TEST(Interpreter, ForLoops) {
  RunInterpTable({
      {"var c: Char;", "for c := 'a' to 'c' do Write(c, Length(c)); WriteLn;", "a1b1c1\n"},
      {"var i, n: Int64;", "for i := 5 to 1 do n := n + 1; WriteLn(IntToStr(n));", "0\n"},
      {"var i: Int64;", "for i := 1 to 3 do ; WriteLn(IntToStr(i));", "3\n"},
      {"var i, n: Int64;", "for i := 1 to 3 do begin i := 10; n := n + 1; end; WriteLn(IntToStr(n));", "3\n"},
      {"var i: Int64;", "for i := 9223372036854775806 to 9223372036854775807 do Write(IntToStr(i - 9223372036854775800)); WriteLn;",
       "67\n"},
      {"var c: string; s: string;", "s := ''; for c in 'xyz' do s := c + s; WriteLn(s);", "zyx\n"},
  });
}

TEST(Interpreter, ExceptionsAndTheirInformation) {
  RunInterpTable({
      {"", "try raise Exception.Create('boom'); except on E: Exception do WriteLn(E.Message, ' ', IntToStr(E.Line), ' ', E.ExceptionClass); end;",
       "boom 3 Exception\n"},
      {"var a: array of Int64;",
       "try a[1] := 1; except on E: Exception do WriteLn(E.Message, '|', E.ExceptionClass); end;",
       "Arrayindex 1 außerhalb des Bereichs 0..-1.|EvpsRuntimeError\n"},
      {"var x: Variant;", "try raise Exception.Create('a'); except on E: Exception do x := E; end; WriteLn(x.Message);",
       "a\n"},
      {"", "try\n  try raise Exception.CreateFmt('n=%d', [5]); except raise; end;\nexcept on E: Exception do WriteLn(E.Message, ' ', IntToStr(E.Line)); end;",
       "n=5 4\n"},
      {"", "raise;", "!Zeile 3, Spalte 1: raise ohne Ausdruck ist nur in einem except-Block möglich."},
      {"", "WriteLn('[', ExceptionMessage, ']'); try raise Exception.Create('outer'); except try raise Exception.Create('inner'); except WriteLn(ExceptionMessage); end; WriteLn(ExceptionMessage); end;",
       "[]\ninner\nouter\n"},
      {"var i: Int64;", "for i := 1 to 5 do try if i = 2 then break; finally Write(IntToStr(i)); end; WriteLn; WriteLn(IntToStr(i));",
       "12\n2\n"},
      {"", "raise Exception.Create('x');", "!Zeile 3, Spalte 1: x"},
  });
}

TEST(Interpreter, BuiltIns) {
  RunInterpTable({
      {"var a, b: array of Int64;", "SetLength(a, 2); b := a; SetLength(b, 5); WriteLn(IntToStr(Length(a)));", "2\n"},
      {"var c: string;", "c := 'a'; Inc(c); WriteLn(c);", "b\n"},
      {"var x: Int64;", "Inc(x, 2.5);", "!Zeile 3, Spalte 4: 2.5 ist keine Ganzzahl (Round/Trunc verwenden)."},
      {"var c: string;", "c := 'ab'; Inc(c);", "!Zeile 3, Spalte 15: Inc/Dec: Ganzzahl oder Zeichen erwartet."},
      {"var s: string;", "s := 'abcdef'; Delete(s, 2, 100); Insert('XY', s, 99); Insert('-', s, 0); WriteLn(s);", "-aXY\n"},
      {"var s: string;", "s := 'abc'; SetLength(s, 1); WriteLn(s, IntToStr(Length(s)));", "a1\n"},
  });
}

TEST(Interpreter, CallArgumentCountsAndDefaults) {
  InterpRig rig;
  rig.Load("function F(a: Int64; b: Int64 = 10): Int64; begin Result := a + b; end; begin end.");
  TvpsValue one, two;
  VpsInt(one, 1);
  VpsInt(two, 2);
  EXPECT_EQ(rig.Interp->Call(u"f", {one}).I, 11);
  EXPECT_EQ(rig.Interp->Call(u"F", {one, two}).I, 3);
  try {
    rig.Interp->Call(u"F", {one, two, two});
    FAIL();
  } catch (const EvpsRuntimeError& e) {
    EXPECT_EQ(VpsToUtf8(e.Message()), "F erwartet 2 Argument(e), übergeben: 3.");
  }
  EXPECT_THROW(rig.Interp->Call(u"G", {}), EvpsRuntimeError);
}

TEST(Interpreter, TheStepLimitIsExactAndZeroRemovesIt) {
  InterpRig rig;
  rig.Load("begin while True do ; end.");
  int64_t steps = 0;
  rig.Interp->OnStep = [&](TvpsInterpreter&, int32_t) { ++steps; };
  try {
    rig.Interp->RunMain();
    FAIL();
  } catch (const EvpsAbort& e) {
    EXPECT_EQ(VpsToUtf8(e.RawMessage()), "Schrittlimit von 10000000 überschritten (Endlosschleife?).");
  }
  EXPECT_EQ(steps, 10000000);

  // Three steps per round: 3,400,000 rounds pass the default limit.
  rig.Load("var i: Int64; begin while True do begin i := i + 1; if i = 3400000 then break; end; WriteLn(IntToStr(i)); end.");
  rig.Interp->SetMaxSteps(0);
  rig.Out.clear();
  rig.Interp->RunMain();
  EXPECT_EQ(VpsToUtf8(rig.Out), "3400000\n");
  EXPECT_GT(rig.Interp->Steps(), 10000000);
}

// A limit set by an event while the script runs holds from the next step on, also once
// the event that set it is gone.
TEST(Interpreter, ALimitSetByAnEventHoldsFromTheNextStep) {
  InterpRig rig;
  rig.Load("var i: Int64;\nbegin\n  while True do\n    i := i + 1;\nend.");
  rig.Interp->SetMaxSteps(1000000);
  rig.Interp->SetBreakpoints({4});
  int64_t limit = 0;
  rig.Interp->OnBreak = [&](TvpsInterpreter& sender, int32_t) {
    if (limit > 0) return;
    limit = sender.Steps() + 5;
    sender.SetBreakpoints({});
    sender.SetMaxSteps(limit);
  };
  try {
    rig.Interp->RunMain();
    FAIL();
  } catch (const EvpsAbort& e) {
    EXPECT_EQ(VpsToUtf8(e.RawMessage()), "Schrittlimit von " + std::to_string(limit) + " überschritten (Endlosschleife?).");
  }
  EXPECT_EQ(rig.Interp->Steps(), limit + 1);
}

// Calls under an operator and in assignments take shorter paths than other operands:
// their values, wrap-around and errors are those of any other operand.
TEST(Interpreter, CallsUnderOperators) {
  const char* f =
      "var x: Int64; s: string; function F(n: Int64): Int64; begin Result := n; end;"
      " function H(d: Double): Double; begin Result := d; end; function T(t: string): string; begin Result := t; end;";
  RunInterpTable({
      {f, "x := F(7) - F(2); WriteLn(IntToStr(x), ' ', IntToStr(F(3) * F(4)));", "5 12\n"},
      {f, "if F(1) < F(2) then WriteLn('lt'); if F(2) >= F(3) then WriteLn('ge') else WriteLn('not ge');", "lt\nnot ge\n"},
      {f, "x := F(9223372036854775807) + F(1); WriteLn(IntToStr(x));", "-9223372036854775808\n"},
      {f, "WriteLn(FloatToStr(F(1) + H(0.5)), ' ', FloatToStr(H(1.5) * F(2)));", "1,5 3\n"},
      {f, "s := T('a') + T('b'); WriteLn(s, ' ', IntToStr(F(7) div F(2)));", "ab 3\n"},
      {f, "x := 1; x := F(x) + F(x + 1); WriteLn(IntToStr(x));", "3\n"},
      {f, "s := T('a') + F(1);",
       "!Zeile 3, Spalte 13: Operator + passt nicht zu String und Integer (Zahl mit IntToStr/FloatToStr umwandeln)."},
      {f, "x := F(1) + T('a');",
       "!Zeile 3, Spalte 11: Operator + passt nicht zu Integer und String (Zahl mit IntToStr/FloatToStr umwandeln)."},
      // The depth abort is positioned at the call that was one too many, on either side.
      {"function R(n: Int64): Int64; begin Result := R(n) + R(n); end;", "WriteLn(IntToStr(R(0)));",
       "!Zeile 1, Spalte 47: Aufruftiefe 200 überschritten (Rekursion ohne Ende?)."},
      {"function R(n: Int64): Int64; begin Result := 1 + R(n); end;", "WriteLn(IntToStr(R(0)));",
       "!Zeile 1, Spalte 51: Aufruftiefe 200 überschritten (Rekursion ohne Ende?)."},
  });
}

// Frames are reused from call to call: a frame starts with the defaults of its routine
// whatever the call before it left there, also when that call ended in an argument's error.
TEST(Interpreter, ReusedFramesStartClean) {
  RunInterpTable({
      {"function G(a: Int64; b: Int64): Int64; var t: Int64; u: string; begin Result := a + b + t + Length(u); t := 99; "
       "u := 'xy'; end;",
       "WriteLn(IntToStr(G(1, 2)), ' ', IntToStr(G(1, 2)));", "3 3\n"},
      {"function Boom: Int64; begin raise Exception.Create('boom'); end; function G(a: Int64; b: Int64): Int64; var t: Int64; "
       "begin Result := a + b + t; t := 99; end;",
       "try WriteLn(IntToStr(G(5, Boom))); except WriteLn('caught'); end; WriteLn(IntToStr(G(1, 2)));", "caught\n3\n"},
      {"var x: Int64; procedure SetTo(var v: Int64); begin v := 5; end; function Val(v: Int64): Int64; begin Result := v; end;",
       "x := 1; SetTo(x); WriteLn(IntToStr(Val(7)), ' ', IntToStr(x), ' ', IntToStr(Val(8)));", "7 5 8\n"},
      {"function S(a: string; b, c: Int64): string; begin Result := a + IntToStr(b + c); end; function V(v: Int64): Int64; "
       "begin Result := v; end;",
       "WriteLn(S('n', 1, 2), ' ', IntToStr(V(4)), ' ', S('m', 3, 4));", "n3 4 m7\n"},
  });
}

// Routines of integers only take a shorter call: their arguments, results, exits and
// errors are those of any other routine.
TEST(Interpreter, IntegerRoutinesCallAsAnyOther) {
  const char* f =
      "var g, z: Int64; function F(n: Int64): Int64; begin if n < 2 then Result := n else Result := F(n - 1) + F(n - 2); "
      "end; function K(const a: Int64; b: Int64): Int64; var t: Int64; begin Result := a * 10 + b + t; t := 99; end; "
      "function E(n: Int64): Int64; begin Result := 1; if n > 0 then Exit; Result := 2; end; "
      "function U(n: Int64): Int64; begin end; procedure P(a, b: Int64); begin g := a - b; end;";
  RunInterpTable({
      {f, "WriteLn(IntToStr(F(20)));", "6765\n"},
      {f, "WriteLn(IntToStr(K(1, 2)), ' ', IntToStr(K(3, 4)), ' ', IntToStr(K(F(5), K(0, 1))));", "12 34 51\n"},
      {f, "WriteLn(IntToStr(E(1)), ' ', IntToStr(E(0)), ' ', IntToStr(U(7)));", "1 2 0\n"},
      {f, "P(7, 3); WriteLn(IntToStr(g)); P(g, 10); WriteLn(IntToStr(g));", "4\n-6\n"},
      {f, "g := 5; WriteLn(IntToStr(K(g div 5, g mod 3)), ' ', IntToStr(K(True + True, 0)));", "12 20\n"},
      // An argument's error is positioned at the argument, inside the routine at its statement.
      {f, "WriteLn(IntToStr(K(1, 10 div z)));", "!Zeile 3, Spalte 26: Division durch null."},
      {f, "WriteLn(IntToStr(K(1 div z, 1)));", "!Zeile 3, Spalte 22: Division durch null."},
      {"var z: Int64; function D(n: Int64): Int64; begin Result := n div z; end;", "WriteLn(IntToStr(D(1)));",
       "!Zeile 1, Spalte 62: Division durch null."},
      {f, "try WriteLn(IntToStr(K(1, 1 div z))); except WriteLn('caught'); end; WriteLn(IntToStr(K(1, 2)));",
       "caught\n12\n"},
  });
}

// Each statement of a call counts its step whichever road the call takes: the same work
// in a routine of integers only and in one with a text local takes as many steps.
TEST(Interpreter, IntegerRoutinesCountTheirSteps) {
  auto steps = [](const std::string& decls) {
    InterpRig rig;
    EXPECT_EQ(rig.Run(InterpBody("WriteLn(IntToStr(F(15)));", decls.c_str())), "610\n") << decls;
    return rig.Interp->Steps();
  };
  const std::string body = " begin if n < 2 then Result := n else Result := F(n - 1) + F(n - 2); end;";
  EXPECT_EQ(steps("function F(n: Int64): Int64;" + body), steps("function F(n: Int64): Int64; var s: string;" + body));
}

namespace {

// One program run twice: as written, its routines bodies of integer work only, and with a
// text local in every routine ("$" stands where it goes), which keeps them on the general
// walk. Everything a script or its host can see must be the same.
struct InterpRoads {
  struct Seen {
    std::string Out;
    int64_t Steps = 0;
    std::string CallStack;
    std::string Events;  // at every step: the line and the routine's variables
  };

  static Seen Run(const std::string& program, const char* local, int64_t maxSteps) {
    std::string source = program;
    for (size_t at; (at = source.find('$')) != std::string::npos;) source.replace(at, 1, local);
    InterpRig rig;
    Seen seen;
    rig.Out.clear();
    try {
      rig.Load(source);
      rig.Interp->SetMaxSteps(maxSteps);
      rig.Interp->OnStep = [&](TvpsInterpreter& sender, int32_t line) {
        seen.Events += std::to_string(line) + ":";
        for (const TvpsText& v : sender.CurrentVariables())
          if (v.rfind(u"zz=", 0) != 0) seen.Events += " " + VpsToUtf8(v);
        seen.Events += "\n";
      };
      rig.Interp->RunMain();
    } catch (const EvpsError& e) {
      seen.Out = "!" + VpsToUtf8(e.Message());
      if (auto* runtime = dynamic_cast<const EvpsRuntimeError*>(&e)) seen.CallStack = VpsToUtf8(runtime->CallStack);
    }
    seen.Out = VpsToUtf8(rig.Out) + seen.Out;
    seen.Steps = rig.Interp ? rig.Interp->Steps() : -1;
    return seen;
  }

  static void Expect(const std::string& program, const std::string& expected, int64_t maxSteps = 0) {
    const Seen integer = Run(program, "", maxSteps);
    const Seen general = Run(program, " var zz: string; ", maxSteps);
    EXPECT_EQ(integer.Out, expected) << program;
    EXPECT_EQ(general.Out, expected) << program;
    EXPECT_EQ(integer.Steps, general.Steps) << program;
    EXPECT_EQ(integer.CallStack, general.CallStack) << program;
    EXPECT_EQ(integer.Events, general.Events) << program;
  }
};

}  // namespace

// Routines whose bodies hold only integer work run without value checks: what they compute,
// their steps, the variables an event sees and where a limit stops them are those of the
// general walk.
TEST(Interpreter, IntegerBodiesAreSeenAsTheGeneralWalk) {
  const std::string fib =
      "function F(n: Int64): Int64;$\nbegin\n  if n < 2 then\n    Result := n\n  else\n"
      "    Result := F(n - 1) + F(n - 2);\nend;\n";
  InterpRoads::Expect(fib + "begin\n  WriteLn(IntToStr(F(12)));\nend.", "144\n");
  // Stopped by the step limit deep inside the recursion, and by the call depth.
  InterpRoads::Expect(fib + "begin\n  WriteLn(IntToStr(F(12)));\nend.",
                      "!Zeile 6, Spalte 5: Schrittlimit von 100 überschritten (Endlosschleife?).", 100);
  InterpRoads::Expect(fib + "begin\n  WriteLn(IntToStr(F(12)));\nend.",
                      "!Zeile 3, Spalte 3: Schrittlimit von 101 überschritten (Endlosschleife?).", 101);
  InterpRoads::Expect(
      "function D(n: Int64): Int64;$\nbegin\n  Result := 2 * D(n + 1);\nend;\nbegin\n  WriteLn(IntToStr(D(0)));\nend.",
      "!Zeile 3, Spalte 18: Aufruftiefe 200 überschritten (Rekursion ohne Ende?).");
  // Locals, constants, blocks, ifs without else, comparisons of every kind, wrap-around.
  InterpRoads::Expect(
      "const K = 3;\nfunction H(x: Int64): Int64;$\nbegin\n  if x <> 0 then Result := x - 1 else Result := 0 - 1;\nend;\n"
      "function G(a, b: Int64): Int64;\nvar t, u: Int64;$\nbegin\n  t := a * K;\n  if t > b then\n  begin\n"
      "    t := t - b;\n    if t = 1 then t := 100;\n    if t >= 100 then u := t else u := 7;\n  end;\n"
      "  if a <= b then u := u + 1;\n  Result := t * 4611686018427387904 + H(u) * K;\nend;\n"
      "begin\n  WriteLn(IntToStr(G(1, 2)), ' ', IntToStr(G(2, 5)), ' ', IntToStr(G(5, 2)));\nend.",
      "300 300 4611686018427387922\n");
}

// A routine keeps the general walk when any routine it calls does other work, also through
// a cycle of calls, and when a call leaves out an argument that has a default.
TEST(Interpreter, IntegerBodiesCallOnlyIntegerBodies) {
  RunInterpTable({
      {"function B(n: Int64): Int64; forward; function A(n: Int64): Int64; begin if n < 1 then Result := 0 else "
       "Result := B(n - 1) + 1; end; function B(n: Int64): Int64; begin WriteLn(IntToStr(n)); Result := A(n) * 2; end;",
       "WriteLn(IntToStr(A(3)));", "2\n1\n0\n7\n"},
      {"function F(n: Int64 = 5): Int64; begin Result := n * 2; end; function G(n: Int64): Int64; begin Result := F() + n; "
       "end;",
       "WriteLn(IntToStr(G(1)));", "11\n"},
      {"var g: Int64; function F(n: Int64): Int64; begin Result := n + g; end;", "g := 4; WriteLn(IntToStr(F(1)));", "5\n"},
  });
}

TEST(Interpreter, AbortsPassEveryHandler) {
  RunInterpTable({
      {"procedure R; begin R; end;", "try R; except WriteLn('caught'); end;",
       "!Zeile 1, Spalte 20: Aufruftiefe 200 überschritten (Rekursion ohne Ende?)."},
      {"var d: Int64; procedure R; begin d := d + 1; R; end;", "try R; finally WriteLn(IntToStr(d)); end;",
       "200\n!Zeile 1, Spalte 46: Aufruftiefe 200 überschritten (Rekursion ohne Ende?)."},
      {"var s: string;", "s := 'x'; try while True do s := s + s; except WriteLn('caught'); end;",
       "!Zeile 3, Spalte 29: Das Skript braucht zu viel Speicher."},
      {"var a: array of Int64;", "try SetLength(a, 2147483647); except WriteLn('caught'); end;",
       "!Zeile 3, Spalte 14: Das Skript braucht zu viel Speicher."},
      {"type TBig = array[1..10000000] of array[1..10000000] of Int64; var big: TBig;", "try WriteLn('in'); except end;",
       "!Zeile 1, Spalte 68: Das Skript braucht zu viel Speicher."},
  });
}

TEST(Interpreter, TheDepthAbortComesBeforeTheNativeStackRunsOut) {
  // 200 nested calls, each evaluating an expression nested as deep as the parser allows.
  std::string deep;
  for (int i = 0; i < 250; ++i) deep += "(1 + ";
  deep += "0";
  for (int i = 0; i < 250; ++i) deep += ")";
  std::string source = "function F(n: Int64): Int64; begin if n = 0 then Result := 0 else Result := F(n - 1) + " +
                       deep + "; end; begin WriteLn(IntToStr(F(198))); end.";
  InterpRig rig;
  std::string out = rig.Run(source);
  // Either the calls complete, or the native guard ends them with the depth abort: never a
  // crash.
  EXPECT_TRUE(out == std::to_string(198 * 250) + "\n" || out.find("Aufruftiefe") != std::string::npos) << out;

  // On a thread with a small stack the guard ends the same script with the depth abort
  // well before 200 activations, instead of overflowing the stack.
  struct Job {
    std::string Source;
    std::string Result;
  } job{source, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    InterpRig inner;
    j->Result = inner.Run(j->Source);
    return nullptr;
  }, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_NE(job.Result.find("Aufruftiefe 200 überschritten"), std::string::npos) << job.Result;
}

TEST(Interpreter, AVarAliasIntoAnArrayThatIsResizedGetsAnIndexError) {
  RunInterpTable({
      {"var a: array of Int64; procedure P(var x: Int64); begin SetLength(a, 0); x := 5; end;",
       "SetLength(a, 3); P(a[2]);",
       "!Zeile 1, Spalte 74: Arrayindex 2 außerhalb des Bereichs 0..-1."},
      {"var a: array of Int64; procedure P(var x: Int64); begin SetLength(a, 100000); x := 5; end;",
       "SetLength(a, 3); P(a[2]); WriteLn(IntToStr(a[2]));", "5\n"},
      {"type TR = record V: Int64; end; var a: array of TR; procedure P(var x: Int64); begin SetLength(a, 1000); x := 7; end;",
       "SetLength(a, 1); P(a[0].V); WriteLn(IntToStr(a[0].V));", "7\n"},
      {"var a: array of Int64; procedure P(out x: Int64); begin end;", "a := [4]; P(a[0]); WriteLn(IntToStr(a[0]));", "0\n"},
  });
}

// Free Pascal's dynamic arrays: an assignment shares the storage, so element stores show in
// every copy, but SetLength first gives a shared array storage of its own (also at the same
// length); a var parameter resizes the caller's variable. Expected texts are fpc's output.
TEST(Interpreter, SetLengthOnASharedArrayLeavesTheOtherHoldersAsTheyWere) {
  const char* decls =
      "type TArr = array of Int64; TR = record A: TArr; end; TAA = array of TArr;"
      "var a, b, c: TArr; r1, r2: TR; n, m: TAA;"
      "procedure PVar(var x: TArr); begin SetLength(x, 5); end;"
      "procedure PVal(x: TArr); begin SetLength(x, 5); x[0] := 9; end;"
      "procedure PValStore(x: TArr); begin x[0] := 9; end;"
      "procedure PElement(var x: Int64); begin SetLength(a, 5); x := 7; end;"
      "function Longer: TArr; begin Result := a; SetLength(Result, 5); Result[0] := 9; end;";
  auto line = [](const char* items) { return std::string("WriteLn(") + items + ");"; };
  struct Case {
    std::string Body;
    const char* Expected;
  };
  const std::vector<Case> cases = {
      {"a := [1, 2, 3]; b := a; SetLength(b, 1);" +
           line("IntToStr(Length(a)), ' ', IntToStr(Length(b)), ' ', IntToStr(a[0]), ' ', IntToStr(b[0])"),
       "3 1 1 1\n"},
      {"a := [1, 2, 3]; b := a; SetLength(b, 5); b[0] := 9;" +
           line("IntToStr(Length(a)), ' ', IntToStr(Length(b)), ' ', IntToStr(a[0]), ' ', IntToStr(b[4])"),
       "3 5 1 0\n"},
      {"a := [1, 2, 3]; b := a; b[0] := 9;" + line("IntToStr(a[0])"), "9\n"},
      {"a := [1, 2, 3]; b := a; SetLength(b, 3); b[0] := 9;" + line("IntToStr(a[0]), ' ', IntToStr(b[0])"), "1 9\n"},
      {"a := [1, 2, 3]; SetLength(a, 2); a[0] := 9;" + line("IntToStr(Length(a)), ' ', IntToStr(a[0])"), "2 9\n"},
      {"a := [1, 2, 3]; PVar(a);" + line("IntToStr(Length(a))"), "5\n"},
      {"a := [1, 2, 3]; b := a; PVar(b);" + line("IntToStr(Length(a)), ' ', IntToStr(Length(b))"), "3 5\n"},
      {"a := [1, 2, 3]; PVal(a);" + line("IntToStr(Length(a)), ' ', IntToStr(a[0])"), "3 1\n"},
      {"a := [1, 2, 3]; PValStore(a);" + line("IntToStr(Length(a)), ' ', IntToStr(a[0])"), "3 9\n"},
      // An element alias keeps to the storage it was taken from, which the other holder keeps.
      {"a := [1, 2, 3]; b := a; PElement(a[0]);" +
           line("IntToStr(Length(a)), ' ', IntToStr(a[0]), ' ', IntToStr(Length(b)), ' ', IntToStr(b[0])"),
       "5 1 3 7\n"},
      {"a := [1, 2, 3]; b := Longer();" +
           line("IntToStr(Length(a)), ' ', IntToStr(a[0]), ' ', IntToStr(Length(b)), ' ', IntToStr(b[0])"),
       "3 1 5 9\n"},
      {"r1.A := [1, 2, 3]; r2 := r1; SetLength(r2.A, 5); r2.A[0] := 9;" +
           line("IntToStr(Length(r1.A)), ' ', IntToStr(Length(r2.A)), ' ', IntToStr(r1.A[0])"),
       "3 5 1\n"},
      {"r1.A := [1, 2, 3]; r2 := r1; r2.A[0] := 9;" + line("IntToStr(r1.A[0])"), "9\n"},
      // The outer storage is shared, the inner one is not: both see the new inner length.
      {"SetLength(n, 2); n[0] := [1, 2]; m := n; SetLength(m[0], 5);" +
           line("IntToStr(Length(n[0])), ' ', IntToStr(Length(m[0]))"),
       "5 5\n"},
      // A copied outer array shares its inner arrays, which are copied on their own SetLength.
      {"SetLength(n, 2); n[0] := [1, 2]; m := n; SetLength(m, 1); SetLength(m[0], 4);" +
           line("IntToStr(Length(n[0])), ' ', IntToStr(Length(m[0]))"),
       "2 4\n"},
      {"SetLength(n, 2); n[0] := [1, 2]; c := n[0]; SetLength(c, 1);" +
           line("IntToStr(Length(n[0])), ' ', IntToStr(Length(c))"),
       "2 1\n"},
      {"SetLength(n, 2); n[0] := [1, 2]; c := n[0]; SetLength(n[0], 3); n[0][0] := 9;" +
           line("IntToStr(Length(n[0])), ' ', IntToStr(Length(c)), ' ', IntToStr(c[0])"),
       "3 2 1\n"},
  };
  for (const Case& c : cases) {
    InterpRig rig;
    EXPECT_EQ(rig.Run(InterpBody(c.Body.c_str(), decls)), c.Expected) << c.Body;
  }
}

// An array grown one element at a time lives behind a capacity that is reallocated now and
// then: values survive each move, a length cut ends the values past it so that growing
// again gives zeros and empty texts there, and a copy taken before a growth keeps its own
// length and values. Expected texts are fpc's output.
TEST(Interpreter, ArraysGrownOneByOneThenCutAndGrownAgain) {
  RunInterpTable({
      {"var a, b: array of Int64; i, sum: Int64;",
       "for i := 0 to 2999 do begin SetLength(a, i + 1); a[i] := i * 3; end;"
       "b := a; SetLength(a, Length(a) + 1); a[0] := -1; a[3000] := 5;"
       "WriteLn(Length(a), ' ', Length(b), ' ', a[0], ' ', b[0], ' ', a[2999], ' ', b[2999], ' ', a[3000]);"
       "SetLength(a, 2); WriteLn(Length(a), ' ', a[0], ' ', a[1]);"
       "SetLength(a, 2500); sum := 0; for i := 2 to 2499 do sum := sum + a[i];"
       "WriteLn(Length(a), ' ', a[1], ' ', sum);",
       "3001 3000 -1 0 8997 8997 5\n2 -1 3\n2500 3 0\n"},
      {"var s, c: array of string; i: Int64;",
       "for i := 0 to 999 do begin SetLength(s, i + 1); s[i] := 'x' + IntToStr(i); end;"
       "c := s; SetLength(s, 1); SetLength(s, 1000);"
       "WriteLn(Length(s), ' ', s[0], ' [', s[1], '] [', s[999], '] ', Length(c), ' ', c[999]);",
       "1000 x0 [] [] 1000 x999\n"},
      // Arrays as elements: cutting the outer array lets the inner ones go, and the slots
      // grown again hold empty arrays.
      {"type TArr = array of Int64; var n: array of TArr; keep: TArr; i: Int64;",
       "for i := 0 to 99 do begin SetLength(n, i + 1); SetLength(n[i], i); end; keep := n[99];"
       "SetLength(n, 1); SetLength(n, 100); keep[0] := 4;"
       "WriteLn(Length(n), ' ', Length(n[99]), ' ', Length(keep), ' ', keep[0]);",
       "100 0 99 4\n"},
  });
}

// A stop asked for while no limit or event needs the step checks (here by a host function
// the script calls) ends the run at its next step.
TEST(Interpreter, AStopEndsARunWithoutEvents) {
  InterpRig rig;
  rig.Host.AddFunction(u"StopNow", 0, 0, [&](const TvpsArgs&) {
    rig.Interp->Stop();
    return TvpsValue();
  }, true);
  rig.Load("function F(n: Int64): Int64; begin if n < 2 then Result := n else Result := F(n - 1) + F(n - 2); end;\n"
           "begin\n  StopNow;\n  WriteLn(IntToStr(F(20)));\nend.");
  rig.Interp->SetMaxSteps(0);
  try {
    rig.Interp->RunMain();
    ADD_FAILURE() << VpsToUtf8(rig.Out);
  } catch (const EvpsAbort& e) {
    EXPECT_EQ(VpsToUtf8(e.Message()), "Zeile 4, Spalte 3: Ausführung abgebrochen.");
  }
  EXPECT_EQ(rig.Interp->Steps(), 2);
}

TEST(Interpreter, StopFromAnotherThreadAndTheWallClock) {
  InterpRig rig;
  rig.Load("begin while True do ; end.");
  rig.Interp->SetMaxSteps(0);
  std::atomic<bool> started{false};
  rig.Interp->OnStep = [&](TvpsInterpreter&, int32_t) { started = true; };
  std::thread stopper([&] {
    while (!started) std::this_thread::yield();
    rig.Interp->Stop();
  });
  EXPECT_THROW(rig.Interp->RunMain(), EvpsAbort);
  stopper.join();

  rig.Load("begin while True do ; end.");
  rig.Interp->SetMaxSteps(0);
  rig.Interp->SetTimeLimit(50);
  try {
    rig.Interp->RunMain();
    FAIL();
  } catch (const EvpsAbort& e) {
    EXPECT_EQ(VpsToUtf8(e.RawMessage()), "Zeitlimit von 50 ms überschritten.");
  }
}

TEST(Interpreter, CallStackAndPositions) {
  InterpRig rig;
  rig.Load("procedure Inner; begin\n WriteLn(1 div 0);\nend;\nprocedure Outer; begin\n Inner;\nend;\nbegin\n Outer;\nend.");
  try {
    rig.Interp->RunMain();
    FAIL();
  } catch (const EvpsRuntimeError& e) {
    EXPECT_EQ(VpsToUtf8(e.Message()), "Zeile 2, Spalte 12: Division durch null.");
    EXPECT_EQ(VpsToUtf8(e.CallStack), "Inner (Zeile 2) <- Outer (Zeile 5) <- Hauptprogramm (Zeile 8)");
  }
}

namespace {

// A host list: Count, a default indexed property and a constructor.
struct InterpList final : TvpsObject {
  std::vector<int64_t> Items{10, 20, 30};
  TvpsText ClassName() const override { return u"TList"; }
  const TvpsClassInfo* ClassInfo() const override;
};

const TvpsClassInfo& InterpListClass() {
  static const TvpsClassInfo info = [] {
    TvpsClassInfo c;
    c.Name = u"TList";
    TvpsPropertyInfo count;
    count.Name = u"Count";
    count.Type = VpsHostType(htInt32);
    count.Read = [](TvpsObject& o) {
      TvpsHostValue v;
      v.Type = VpsHostType(htInt32);
      v.I = static_cast<int64_t>(static_cast<InterpList&>(o).Items.size());
      return v;
    };
    c.Properties = {count};
    TvpsIndexedPropertyInfo items;
    items.Name = u"Items";
    items.Indexes = {{u"I", VpsHostType(htInt32), hpmValue}};
    items.Type = VpsHostType(htInt32);
    items.IsDefault = true;
    items.Read = [](TvpsObject& o, const std::vector<TvpsHostValue>& i) {
      TvpsHostValue v;
      v.Type = VpsHostType(htInt32);
      v.I = static_cast<InterpList&>(o).Items.at(static_cast<size_t>(i.at(0).I));
      return v;
    };
    c.IndexedProperties = {items};
    TvpsConstructorInfo create;
    create.Create = [](std::vector<TvpsHostValue>&) { return std::make_unique<InterpList>(); };
    c.Constructors = {create};
    return c;
  }();
  return info;
}

const TvpsClassInfo* InterpList::ClassInfo() const { return &InterpListClass(); }

}  // namespace

TEST(Interpreter, HostObjectsForInIsAndFree) {
  InterpRig rig;
  InterpList shared;
  rig.Host.AddObject(u"Shared", &shared);
  rig.Host.AddClass(&InterpListClass());
  std::string out = rig.Run(
      "var x, own: Variant; n: Int64;\nbegin\n"
      "for x in Shared do n := n + x; WriteLn(IntToStr(n));\n"
      "WriteLn(BoolToStr(Shared is TObject, True), BoolToStr(Shared is TList, True), BoolToStr(n is TObject, True));\n"
      "own := TList.Create; WriteLn(IntToStr(own.Count));\n"
      "Shared.Free; WriteLn(IntToStr(Shared.Count));\n"
      "own.Free;\nend.");
  EXPECT_EQ(out, "60\nTrueTrueFalse\n3\n3\n");
  // Free released only the object the script created; the host's object is untouched.
  EXPECT_EQ(shared.Items.size(), 3u);
  EXPECT_EQ(rig.Interp->CreatedCount(), 0u);
}

TEST(Interpreter, OneMemberNodeMeetsObjectsOfTwoClasses) {
  // The same o.Count and o.Count := … see a list and an object of another class whose Count
  // is another property description: each class gets its own.
  struct Counter final : TvpsObject {
    int64_t Value = 7;
    TvpsText ClassName() const override { return u"TCounter"; }
    const TvpsClassInfo* ClassInfo() const override {
      static const TvpsClassInfo info = [] {
        TvpsClassInfo c;
        c.Name = u"TCounter";
        TvpsPropertyInfo other;
        other.Name = u"Other";
        other.Type = VpsHostType(htInt32);
        other.Read = [](TvpsObject&) { return TvpsHostValue(); };
        TvpsPropertyInfo count;
        count.Name = u"Count";
        count.Type = VpsHostType(htInt32);
        count.Read = [](TvpsObject& o) {
          TvpsHostValue v;
          v.Type = VpsHostType(htInt32);
          v.I = static_cast<Counter&>(o).Value;
          return v;
        };
        count.Write = [](TvpsObject& o, const TvpsHostValue& v) { static_cast<Counter&>(o).Value = v.I; };
        c.Properties = {other, count};
        return c;
      }();
      return &info;
    }
  };
  InterpRig rig;
  InterpList list;
  Counter counter;
  rig.Host.AddObject(u"L", &list);
  rig.Host.AddObject(u"C", &counter);
  std::string out = rig.Run(
      "var o: Variant; i: Int64;\nprocedure Show(o: Variant); begin Write(IntToStr(o.Count), ' '); end;\n"
      "begin for i := 1 to 2 do begin Show(L); Show(C); end; o := C; o.Count := 9; Show(C); o := L; o.Count := 1; end.");
  EXPECT_EQ(out, "3 7 3 7 9 !Zeile 3, Spalte 94: TList.Count ist nur lesbar.");
  EXPECT_EQ(counter.Value, 9);
}
