// The engine component: defaults, compile errors and their record, output lines, globals,
// registrations, Stop and the refusals while a script runs.

#include "velPascalScript/Engine.h"

#include <gtest/gtest.h>

using namespace velPascalScript;

namespace {

std::string EngU8(const TvpsText& text) { return VpsToUtf8(text); }

TvpsValue EngInt(int64_t i) {
  TvpsValue v;
  VpsInt(v, i);
  return v;
}

}  // namespace

TEST(ScriptEngine, DefaultsAndAnEmptyScript) {
  TvelPascalScript engine;
  EXPECT_EQ(engine.MaxSteps(), 10000000);
  EXPECT_EQ(engine.MaxDepth(), 200);
  EXPECT_FALSE(engine.Compiled());
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(engine.Steps(), 0);
  EXPECT_TRUE(engine.Output().empty());
  EXPECT_EQ(engine.FormatSettings().DecimalSeparator, u',');
  // Run compiles on demand: with no script text set there is still something to run, an empty
  // script, and Compiled() turns true as a result.
  EXPECT_TRUE(engine.Run());
  EXPECT_TRUE(engine.Compiled());
}

TEST(ScriptEngine, TheRecordOfASyntaxError) {
  TvelPascalScript engine;
  engine.SetScriptText(u"begin\n  x := ;\nend.");
  EXPECT_FALSE(engine.Run());
  const TvpsErrorInfo& e = engine.LastError();
  EXPECT_TRUE(e.IsCompileError);
  EXPECT_EQ(e.Line, 2);
  EXPECT_GT(e.Col, 0);
  EXPECT_EQ(EngU8(e.FullMessage), "Zeile 2, Spalte " + std::to_string(e.Col) + ": " + EngU8(e.Message));
  EXPECT_EQ(EngU8(e.FullMessage).find(EngU8(e.Message)) > 0, true);
  EXPECT_THROW(engine.Call(u"P"), EvpsCompileError);
  EXPECT_TRUE(engine.Routines().empty());
  EXPECT_FALSE(engine.RoutineExists(u"P"));
}

TEST(ScriptEngine, OutputLinesAcrossRunsAndReset) {
  TvelPascalScript engine;
  std::vector<std::string> events;
  engine.OnOutput = [&](TvelPascalScript&, const TvpsText& text) { events.push_back(EngU8(text)); };
  // Text from Write waits until a WriteLn ends its line. The last piece has no WriteLn behind it,
  // so it stays open at the end of the first run and opens the first line of the second: "pending"
  // and "a1b" become "pendinga1b".
  engine.SetScriptText(u"begin Write('a', 1); WriteLn('b'); WriteLn; Write('pending'); end.");
  ASSERT_TRUE(engine.Run());
  ASSERT_TRUE(engine.Run());
  EXPECT_EQ(events, (std::vector<std::string>{"a1b", "", "pendinga1b", ""}));
  ASSERT_EQ(engine.Output().size(), 4u);
  // Reset drops the finished lines and also the open text the second run left, or the next first
  // line would again be "pendinga1b".
  engine.Reset();
  EXPECT_TRUE(engine.Output().empty());
  ASSERT_TRUE(engine.Run());
  EXPECT_EQ(EngU8(engine.Output()[0]), "a1b");
}

TEST(ScriptEngine, AnEndlessWriteLnEndsWithTheBudgetAbort) {
  TvelPascalScript engine;
  // Zero removes the step limit, which leaves the memory budget as the thing that ends the loop.
  // The script's except block must not catch that abort, so Run still returns false.
  engine.SetMaxSteps(0);
  engine.SetScriptText(u"begin try while True do WriteLn('0123456789'); except WriteLn('caught'); end; end.");
  EXPECT_FALSE(engine.Run());
  EXPECT_EQ(EngU8(engine.LastError().Message), "Das Skript braucht zu viel Speicher.");
}

TEST(ScriptEngine, Globals) {
  TvelPascalScript engine;
  engine.SetScriptText(u"var n: Int64 = 5; procedure Bump; begin n := n + 1; end; begin end.");
  try {
    // GetVariable compiles the script but runs no initialiser, so n has no value yet and the call
    // raises.
    engine.GetVariable(u"n");
    FAIL();
  } catch (const EvpsError& e) {
    EXPECT_EQ(EngU8(e.Message()), "Globale Variable n gibt es nicht.");
  }
  TvpsValue v;
  EXPECT_FALSE(engine.TryGetVariable(u"n", v));  // compiled, but not yet initialised
  TvelPascalScript fresh;
  fresh.SetScriptText(u"var n: Int64; begin end.");
  EXPECT_FALSE(fresh.TryGetVariable(u"n", v));
  EXPECT_FALSE(fresh.Compiled());  // TryGetVariable does not compile

  // The name is matched without regard to case. Setting a global readies the globals, and the
  // following Call keeps them: Bump makes 40 into 41, not 5 into 6. Run starts over from the
  // initialiser, which puts n back to 5.
  engine.SetVariable(u"N", EngInt(40));
  engine.Call(u"Bump");
  EXPECT_EQ(engine.GetVariable(u"n").I, 41);
  ASSERT_TRUE(engine.Run());
  EXPECT_EQ(engine.GetVariable(u"n").I, 5);
  EXPECT_THROW(engine.SetVariable(u"missing", EngInt(1)), EvpsError);
}

TEST(ScriptEngine, RegistrationsAndObjectsWhileRunning) {
  TvelPascalScript engine;
  std::string refusal;
  // The hook runs in the middle of the script, which is when these four operations must be
  // refused. It catches each refusal itself, so the script goes on and x still ends as 3.
  engine.RegisterProcedure(u"Hook", 0, 0, [&](const TvpsArgs&) {
    for (auto attempt : std::vector<std::function<void()>>{
             [&] { engine.RegisterFunction(u"Late", 0, 0, [](const TvpsArgs&) { return TvpsValue(); }); },
             [&] { engine.Run(); }, [&] { engine.Reset(); }, [&] { engine.SetVariable(u"x", EngInt(1)); }}) {
      try {
        attempt();
        refusal += "none;";
      } catch (const EvpsError& e) {
        refusal += EngU8(e.Message()) + ";";
      }
    }
    return TvpsValue();
  });
  engine.SetScriptText(u"var x: Int64; begin Hook; x := 3; end.");
  ASSERT_TRUE(engine.Run()) << EngU8(engine.LastError().FullMessage);
  EXPECT_EQ(refusal, "Das Skript läuft noch.;Das Skript läuft noch.;Das Skript läuft noch.;Das Skript läuft noch.;");
  EXPECT_EQ(engine.GetVariable(u"x").I, 3);

  struct Plain : TvpsObject {
    TvpsText ClassName() const override { return u"TPlain"; }
  } a, b;
  engine.RegisterObject(u"Obj", &a);
  ASSERT_TRUE(engine.Compile());
  // Swapping the object behind a known name keeps the compiled program. A new name changes what
  // the script can refer to, so the call for Other drops it.
  engine.SetObject(u"Obj", &b);
  EXPECT_TRUE(engine.Compiled());
  engine.SetObject(u"Other", &b);
  EXPECT_FALSE(engine.Compiled());
}

TEST(ScriptEngine, CheckLeavesLastErrorAlone) {
  TvelPascalScript engine;
  engine.SetScriptText(u"begin x := 1; end.");
  EXPECT_FALSE(engine.Compile());
  // A copy, because LastError() hands out a reference to the engine's own record and comparing
  // that with itself would prove nothing.
  TvpsErrorInfo before = engine.LastError();
  TvpsErrorInfo error;
  EXPECT_FALSE(engine.Check(u"begin\nif then\nend.", error));
  EXPECT_EQ(error.Line, 2);
  EXPECT_TRUE(error.IsCompileError);
  EXPECT_EQ(engine.LastError().FullMessage, before.FullMessage);
  EXPECT_TRUE(engine.Check(u"begin end.", error));
  EXPECT_FALSE(engine.Compiled());
}

TEST(ScriptEngine, StopFromOnStepAndTheNextRun) {
  TvelPascalScript engine;
  engine.SetMaxSteps(0);
  int steps = 0;
  engine.OnStep = [&](TvelPascalScript& sender, int32_t) {
    // The request takes hold before another step is reported: the counter stands at 50 afterwards,
    // not 51.
    if (++steps == 50) sender.Stop();
  };
  engine.SetScriptText(u"var i: Int64; begin while True do i := i + 1; end.");
  EXPECT_FALSE(engine.Run());
  EXPECT_EQ(EngU8(engine.LastError().Message), "Ausführung abgebrochen.");
  EXPECT_EQ(steps, 50);
  engine.OnStep = nullptr;
  // The stop belongs to the run it ended. The next run starts fresh, although the step limit is
  // still off.
  engine.SetScriptText(u"var i: Int64; begin while i < 10 do i := i + 1; end.");
  EXPECT_TRUE(engine.Run());
  EXPECT_EQ(engine.GetVariable(u"i").I, 10);
}

TEST(ScriptEngine, RoutinesInDeclarationOrder) {
  TvelPascalScript engine;
  engine.SetScriptText(u"procedure B(x: Int64);\nbegin end;\n\nfunction A: Int64;\nbegin end;\nbegin end.");
  auto list = engine.Routines();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(EngU8(list[0].Name), "B");
  EXPECT_FALSE(list[0].IsFunction);
  EXPECT_EQ(list[0].ParamCount, 1);
  EXPECT_EQ(list[0].Line, 1);
  EXPECT_EQ(EngU8(list[1].Name), "A");
  EXPECT_TRUE(list[1].IsFunction);
  EXPECT_EQ(list[1].Line, 4);
}

// A host that calls the same routine many times calls it by the Index Routines() gives.
TEST(ScriptEngine, TryCallAtCallsTheListedRoutine) {
  TvelPascalScript engine;
  engine.SetScriptText(
      u"var n: Int64; procedure Add(a: Int64); begin n := n + a; end;\n"
      u"function F(a: Int64): Int64; begin Result := 10 div a + n; end; begin end.");
  auto list = engine.Routines();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Index, 0);
  EXPECT_EQ(list[1].Index, 1);
  TvpsValue r;
  // Globals live on between the calls: Add leaves n at 3, then F(2) gives 10 div 2 + 3 = 8.
  EXPECT_TRUE(engine.TryCallAt(list[0].Index, {EngInt(3)}, r));
  EXPECT_TRUE(engine.TryCallAt(list[1].Index, {EngInt(2)}, r));
  EXPECT_EQ(r.I, 8);
  // r still holds 8 here; a failed call must overwrite it with null, so that no old result passes
  // for a new one.
  EXPECT_FALSE(engine.TryCallAt(list[1].Index, {EngInt(0)}, r));
  EXPECT_TRUE(r.IsNull());
  EXPECT_EQ(EngU8(engine.LastError().Message), "Division durch null.");
  EXPECT_FALSE(engine.TryCallAt(list[1].Index, {}, r));
  EXPECT_EQ(EngU8(engine.LastError().Message), "F erwartet 1 Argument(e), übergeben: 0.");
  EXPECT_FALSE(engine.TryCallAt(2, {}, r));
  EXPECT_EQ(EngU8(engine.LastError().Message), "Das Skript enthält keine Routine Nummer 2.");
}

TEST(ScriptEngine, TryCallCapturesAndCallRaises) {
  TvelPascalScript engine;
  engine.SetScriptText(u"function F(a: Int64): Int64; begin Result := 10 div a; end; begin end.");
  TvpsValue r;
  EXPECT_TRUE(engine.TryCall(u"F", {EngInt(2)}, r));
  EXPECT_EQ(r.I, 5);
  EXPECT_FALSE(engine.TryCall(u"F", {EngInt(0)}, r));
  EXPECT_TRUE(r.IsNull());
  EXPECT_EQ(EngU8(engine.LastError().Message), "Division durch null.");
  EXPECT_FALSE(engine.LastError().CallStack.empty());
  EXPECT_THROW(engine.Call(u"F", {EngInt(0)}), EvpsRuntimeError);
}
