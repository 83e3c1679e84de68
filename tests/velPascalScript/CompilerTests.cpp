/*
 * Parses and compiles short scripts against a small host and the standard library, without ever
 * running them. One table pairs scripts with the exact error text and position, or with an empty
 * text when the script must bind. The other tests read the compiled program and check which slot
 * or registry entry each name was bound to. Binder supplies the registries for all of them.
 */
#include "velPascalScript/Compiler.h"
#include "velPascalScript/Parser.h"
#include "velPascalScript/Runtime.h"

#include <gtest/gtest.h>

using namespace velPascalScript;

namespace {

// Stands in for a host object; binding needs something to register under a name, and no member is
// ever called.
struct TPlain : TvpsObject {
  TvpsText ClassName() const override { return u"TPlain"; }
};

// Only the name matters, for the test with "is". It lives at namespace level because the registry
// is given its address.
const TvpsClassInfo kListInfo{u"TStringList", nullptr, {}, {}, {}, {}, {}};

// A host with an object, a read-only and a writable variable, a function, a constant and
// a class, next to the standard library.
struct Binder {
  TvpsHostRegistry Host;
  TvpsHostRegistry Std;
  // Settings and budget are members, so they exist as long as the registry that is filled with
  // their help.
  TvpsFormatSettings Settings = VpsScriptFormatSettings();
  TvpsBudget Budget;
  TPlain Report;

  Binder() {
    Host.AddObject(u"Report", &Report);
    // A getter alone makes the variable read-only; assigning to PageNo must therefore fail.
    Host.AddVariable(u"PageNo", [] { return TvpsValue(); });
    // The setter does nothing, but its presence makes Total writable.
    Host.AddVariable(u"Total", [] { return TvpsValue(); }, [](const TvpsValue&) {});
    // Log takes one or two arguments, which the table uses for the count error of a host function.
    Host.AddFunction(u"Log", 1, 2, [](const TvpsArgs&) { return TvpsValue(); }, true);
    TvpsValue limit;
    VpsInt(limit, 10);
    Host.AddConstant(u"MaxRows", limit);
    Host.AddClass(&kListInfo);
    VpsRegisterStandardLibrary(Std, Settings, {}, Budget);
  }

  // Takes a script through both stages. The compiler writes its bindings into the parsed program
  // itself, so the returned tree carries them after the compiler is gone. An error in either stage
  // leaves as an exception, and the program is freed.
  std::unique_ptr<TvpsProgram> Bind(const std::string& source) {
    TvpsParser parser(VpsFromUtf8(source));
    std::unique_ptr<TvpsProgram> program = parser.Parse();
    TvpsCompiler compiler(*program, Host, Std);
    compiler.Compile();
    return program;
  }

  // Gives the message of a compile error, or an empty text when the script binds. Other exceptions
  // are not caught and make the test fail.
  std::string ErrorOf(const std::string& source) {
    try {
      Bind(source);
    } catch (const EvpsCompileError& e) {
      return VpsToUtf8(e.Message());
    }
    return "";
  }
};

// Lines and columns count from 1. In "var x: Variant; begin x := Foo; end." the name Foo begins at
// column 28, and that is where the error points. Changing a script, even by one space before the
// faulty place, moves the expected column.
TEST(Binding, TheErrorTableWithPositions) {
  struct Case {
    // Every script stands on one line, so only the column varies. It marks the part at fault: a
    // call with a wrong number of arguments is reported at its opening parenthesis, as in column
    // 60 for P(1, 2, 3), but a call without parentheses at the name. An argument unfit for a var
    // parameter is reported at the argument itself.
    const char* Source;
    const char* Error;  // empty: the script binds
  };
  // Several entries come in pairs, one failing and one binding, to mark where a rule ends. A
  // global Trunc hides the library function, while one declared inside P hides it only there. An
  // untyped global constant cannot be assigned, but a typed one can, and so can a constant local
  // to a procedure. Result is a duplicate only in functions, since procedures have none. A loop
  // inside the main block does not make "continue" legal in a procedure it calls. A variable's
  // initialiser sees only the variables declared before it.
  const Case cases[] = {
      // Unknown names; a script's own names hide the library.
      {"var x: Variant; begin x := Foo; end.", "Zeile 1, Spalte 28: Unbekannter Bezeichner \"Foo\"."},
      {"var Trunc: Integer; begin Trunc := 1; Trunc(1.5); end.", "Zeile 1, Spalte 39: Trunc ist keine Routine."},
      {"var x: Variant; procedure P; var Trunc: Integer; begin Trunc := 2; end; begin x := Trunc(1.5); end.", ""},
      // Argument counts of script routines.
      {"procedure P(a: Integer); begin end; begin P; end.", "Zeile 1, Spalte 43: P erwartet 1 Argument(e)."},
      {"procedure Q; begin end; begin Q; Q(); end.", ""},
      {"procedure P(a: Integer; b: Integer = 2); begin end; begin P(1, 2, 3); end.",
       "Zeile 1, Spalte 60: P erwartet 1 bis 2 Argumente, übergeben: 3."},
      {"procedure P(a, b: Integer); begin end; begin P(1); end.",
       "Zeile 1, Spalte 47: P erwartet 2 Argument(e), übergeben: 1."},
      {"procedure P(var a: Integer); begin end; begin P(1); end.",
       "Zeile 1, Spalte 49: Dieser Ausdruck ist als var-Parameter nicht möglich."},
      {"begin WriteLn; WriteLn(1, 2, 3, 4, 5); Log; end.", "Zeile 1, Spalte 40: Log erwartet 1 Argument(e)."},
      {"var s: string; begin s := Copy(s); end.",
       "Zeile 1, Spalte 31: Copy erwartet 2 bis 3 Argumente, übergeben: 1."},
      // The built-ins.
      {"begin Inc; end.", "Zeile 1, Spalte 7: Inc braucht Argumente."},
      {"begin Inc(5); end.", "Zeile 1, Spalte 11: Dieser Ausdruck ist als var-Parameter nicht möglich."},
      {"var x: Integer; begin inc(x, 1, 2); end.", "Zeile 1, Spalte 26: inc erwartet 1 bis 2 Argumente, übergeben: 3."},
      {"var a: array of Integer; begin setlength(a); end.",
       "Zeile 1, Spalte 41: SetLength erwartet 2 Argument(e), übergeben: 1."},
      {"var s: string; begin Insert('x', s, 1); Delete(s, 1, 1); end.", ""},
      {"var s: string; begin Insert(s, 'x', 1); end.",
       "Zeile 1, Spalte 32: Dieser Ausdruck ist als var-Parameter nicht möglich."},
      {"begin Inc(MaxRows); end.", "Zeile 1, Spalte 11: Der Konstanten MaxRows kann nichts zugewiesen werden."},
      // The raise forms.
      {"begin raise Exception('x'); end.", "Zeile 1, Spalte 22: Exception.Create(...) verwenden."},
      {"begin raise Exception.Make('x'); end.",
       "Zeile 1, Spalte 27: Exception.Create oder Exception.CreateFmt verwenden."},
      {"begin raise Exception.CreateFmt('x'); end.",
       "Zeile 1, Spalte 32: Exception.CreateFmt erwartet 2 Argument(e), übergeben: 1."},
      {"begin raise Exception.Create('x'); end.", ""},
      {"begin try except WriteLn(ExceptionMessage); raise; end; end.", ""},
      // Casts.
      {"var x: Variant; begin x := Integer; end.", "Zeile 1, Spalte 28: Typ Integer an dieser Stelle nicht möglich."},
      {"var x: Variant; begin x := Integer(1, 2); end.", "Zeile 1, Spalte 35: Integer erwartet 1 Argument(e), übergeben: 2."},
      {"var x: Variant; s: string; begin x := integer(s) + Double(s) + TDate(1); end.", ""},
      {"type TMyRecord = record a: Integer; end; var r: TMyRecord; x: Variant; begin x := TMyRecord(r); end.",
       "Zeile 1, Spalte 83: Unbekannter Bezeichner \"TMyRecord\"."},
      // is.
      {"var x: Variant; begin if x is 5 then x := 1; end.", "Zeile 1, Spalte 28: Nach \"is\" muss ein Klassenname stehen."},
      {"var x: Variant; begin if x is TStringList then x := 1; end.", ""},
      // Statements without effect.
      {"var x: Variant; begin x; end.", "Zeile 1, Spalte 23: x ist keine Anweisung."},
      {"var a: array of Integer; begin a[1]; end.", "Zeile 1, Spalte 33: Ausdruck ohne Wirkung (Anweisung erwartet)."},
      {"begin Report.Clear; Report.Items[1] := 2; end.", ""},
      // Assignments.
      {"const N = 1; begin N := 2; end.", "Zeile 1, Spalte 20: Der Konstanten N kann nichts zugewiesen werden."},
      {"const N: Integer = 1; begin N := 2; end.", ""},
      {"procedure P; const L = 1; begin L := 2; end; begin end.", ""},
      {"begin PageNo := 2; end.", "Zeile 1, Spalte 7: PageNo ist nur lesbar."},
      {"begin Total := 2; Report := nil; end.", "Zeile 1, Spalte 19: Report ist als Ziel einer Zuweisung nicht möglich."},
      {"function F: Integer; begin F := 1; end; begin F := 2; end.",
       "Zeile 1, Spalte 47: F ist als Ziel einer Zuweisung nicht möglich."},
      {"begin WriteLn := 1; end.", "Zeile 1, Spalte 7: WriteLn ist als Ziel einer Zuweisung nicht möglich."},
      // Result.
      {"function F(Result: Integer): Integer; begin end; begin end.", "Zeile 1, Spalte 1: Result ist doppelt deklariert."},
      {"function F: Integer; var result: Integer; begin end; begin end.",
       "Zeile 1, Spalte 26: result ist doppelt deklariert."},
      {"procedure P(Result: Integer); begin Result := 1; end; begin end.", ""},
      // Loop variables.
      {"var x: Double; begin for x := 1 to 3 do ; end.", "Zeile 1, Spalte 26: Schleifenvariable x muss ganzzahlig sein."},
      {"var c: Char; v: Variant; begin for c := 'a' to 'c' do ; for v := 1 to 2 do ; end.", ""},
      {"begin for Total := 1 to 3 do ; end.", "Zeile 1, Spalte 11: Schleifenvariable Total muss eine Variable sein."},
      {"var a: array of Integer; begin for MaxRows in a do ; end.",
       "Zeile 1, Spalte 36: Schleifenvariable MaxRows muss eine Variable sein."},
      // break, continue, exit.
      {"begin break; end.", "Zeile 1, Spalte 7: break/continue außerhalb einer Schleife."},
      {"procedure P; begin continue; end; var i: Integer; begin for i := 1 to 2 do P; end.",
       "Zeile 1, Spalte 20: break/continue außerhalb einer Schleife."},
      {"var c: Boolean; begin while c do try break; finally end; repeat continue; until c; end.", ""},
      {"begin exit(1); end.", "Zeile 1, Spalte 7: Exit(Wert) ist nur in Funktionen möglich."},
      {"procedure P; begin exit(1); end; begin end.", "Zeile 1, Spalte 20: Exit(Wert) ist nur in Funktionen möglich."},
      {"function F: Integer; begin exit(1); end; begin exit; end.", ""},
      // Duplicates.
      {"var x: Integer; X: Integer; begin end.", "Zeile 1, Spalte 17: X ist doppelt deklariert."},
      {"type TC = (Red, Green); var Red: Integer; begin end.",
       "Zeile 1, Spalte 29: Red ist bereits als Konstante deklariert."},
      {"procedure P(a: Integer; A: Integer); begin end; begin end.", "Zeile 1, Spalte 1: A ist doppelt deklariert."},
      // Initialisers.
      {"var a: Integer = b; b: Integer = 1; begin end.", "Zeile 1, Spalte 18: Unbekannter Bezeichner \"b\"."},
      {"var b: Integer = 1; a: Integer = b; begin end.", ""},
      {"procedure P; var n: Integer = n; begin end; begin end.", ""},
      // The on-variable is seen in its handler only.
      {"begin try except on E: Exception do WriteLn(E.Message) end; end.", ""},
      {"begin try except on E: Exception do ; end; WriteLn(E); end.",
       "Zeile 1, Spalte 52: Unbekannter Bezeichner \"E\"."},
      // Parameter defaults are bound at global level.
      {"procedure P(a: Integer; b: Integer = a); begin end; begin end.",
       "Zeile 1, Spalte 38: Unbekannter Bezeichner \"a\"."},
      {"var a: Integer; procedure P(a: Integer; b: Integer = a); begin end; begin end.", ""},
  };
  // The script is added to the output because the table has no names for its cases.
  for (const Case& c : cases) {
    // A new Binder for each script, so no case can depend on what an earlier one left behind.
    Binder b;
    EXPECT_EQ(b.ErrorOf(c.Source), c.Error) << c.Source;
  }
}

// Fixes the numbering of slots. A function's frame holds the result first, then the parameters,
// then the declared locals, then the variables of its exception handlers. Here that gives Result
// 0, p 1, q 2, l 3 and E 4.
TEST(Binding, SlotsFrameLayoutAndBindingKinds) {
  Binder b;
  // The checks below reach statements by their position in this script, so adding or moving one
  // means adapting the indexes and casts.
  auto program = b.Bind(
      "var g1: Integer; g2: string;\n"
      "function F(p: Integer; var q: string): Integer;\n"
      "var l: Double;\n"
      "begin\n"
      "  try except on E: Exception do l := 1; end;\n"
      "  F := p;\n"
      "end;\n"
      "begin\n"
      "  try except on X: Exception do g1 := 2; end;\n"
      "  WriteLn(Report, PageNo, MaxRows, Trunc(1.5));\n"
      "end.");
  // The main block has no frame of its own: its handler variable X becomes a global, numbered
  // after the declared g1 and g2.
  EXPECT_EQ(program->GlobalNames, (std::vector<TvpsText>{u"g1", u"g2", u"X"}));
  const TvpsRoutine& f = *program->Routines[0];
  // Slot 0 is taken by the result, so the parameters start at 1.
  EXPECT_EQ(f.FirstParamSlot, 1);
  EXPECT_EQ(f.LocalNames, (std::vector<TvpsText>{u"Result", u"p", u"q", u"l", u"E"}));
  EXPECT_EQ(f.SlotCount, 5);
  // Locals lists only the declared variables, so its first entry is l; the slot counts the whole
  // frame, hence 3.
  EXPECT_EQ(f.Locals[0]->Slot, 3);

  auto& main = *program->Main;
  // The second statement of the main block is the WriteLn call. The casts are unchecked and rely
  // on exactly this shape.
  auto& call = static_cast<TvpsCallExpr&>(*static_cast<TvpsExprStmt&>(*main.Stmts[1]).Expr);
  // Usable only for expressions that are plain names; a call has to be taken apart first, as with
  // Trunc below.
  auto kindOf = [](const TvpsExpr& e) { return static_cast<const TvpsIdentExpr&>(e).Binding.Kind; };
  EXPECT_EQ(kindOf(*call.Callee), bkStdFunc);
  // The arguments are chosen so that each name comes from a different place: a host object, a host
  // variable and a constant. The fourth adds a nested library call.
  EXPECT_EQ(kindOf(*call.Args[0]), bkHostObject);
  EXPECT_EQ(kindOf(*call.Args[1]), bkHostVar);
  EXPECT_EQ(kindOf(*call.Args[2]), bkConst);
  auto& trunc = static_cast<TvpsCallExpr&>(*call.Args[3]);
  EXPECT_EQ(kindOf(*trunc.Callee), bkStdFunc);
  // Compared with the registry's own lookup rather than a fixed number, so the order in which
  // library functions are registered does not matter.
  EXPECT_EQ(static_cast<TvpsIdentExpr&>(*trunc.Callee).Binding.Index, b.Std.FindFunction(u"Trunc"));
  auto& onMain = static_cast<TvpsTry&>(*main.Stmts[0]);
  EXPECT_EQ(onMain.OnVar.Kind, bkGlobal);
  // The index agrees with the place of X in GlobalNames: 0 and 1 are g1 and g2.
  EXPECT_EQ(onMain.OnVar.Index, 2);
  // Inside F, "F := p" writes the result slot.
  auto& assign = static_cast<TvpsAssign&>(*f.Body->Stmts[1]);
  // The function's name as a target means its result only within its own body; the table above
  // expects an error for the same assignment in the main block.
  EXPECT_EQ(static_cast<TvpsIdentExpr&>(*assign.Target).Binding.Kind, bkLocal);
  EXPECT_EQ(static_cast<TvpsIdentExpr&>(*assign.Target).Binding.Index, 0);
  // The value is the parameter p, in slot 1 right after the result.
  EXPECT_EQ(static_cast<TvpsIdentExpr&>(*assign.Value).Binding.Index, 1);
}

// Inside the handler E means the exception, afterwards the declared Integer again. The two never
// share a slot: the variable keeps 0 and the handler gets 1.
TEST(Binding, OnVariableRestoresTheNameItHid) {
  Binder b;
  auto program = b.Bind(
      "var E: Integer;\n"
      "begin\n"
      "  try except on E: Exception do WriteLn(E.Message); end;\n"
      "  E := 1;\n"
      "end.");
  // This assignment follows the handler. Were the hidden name not restored, it would be bound to
  // index 1 or not found at all.
  auto& assign = static_cast<TvpsAssign&>(*program->Main->Stmts[1]);
  EXPECT_EQ(static_cast<TvpsIdentExpr&>(*assign.Target).Binding.Kind, bkGlobal);
  EXPECT_EQ(static_cast<TvpsIdentExpr&>(*assign.Target).Binding.Index, 0);
  // A slot of its own means that catching an exception leaves the value of the script's E
  // untouched.
  EXPECT_EQ(static_cast<TvpsTry&>(*program->Main->Stmts[0]).OnVar.Index, 1);
}

}  // namespace
