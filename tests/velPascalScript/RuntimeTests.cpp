/*
 * Calls the standard library routines of the script language directly, without parsing or running
 * a script. Small helpers build argument values, Lib registers the routines with its own settings,
 * budget and output list, and Show reduces a call to one text that RunTable compares row by row.
 * Expected dates come from Ole, a separate calculation of day numbers. One test asks for huge
 * results in forked child processes, so that a routine that gets past the budget cannot take the
 * test run down with it.
 */
#include "velPascalScript/Runtime.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

using namespace velPascalScript;

namespace {

std::string U8(const TvpsText& t) { return VpsToUtf8(t); }
TvpsText U16(const std::string& s) { return VpsFromUtf8(s); }

TvpsValue I(int64_t n) {
  TvpsValue v;
  VpsInt(v, n);
  return v;
}
TvpsValue F(double f) {
  TvpsValue v;
  VpsFloat(v, f);
  return v;
}
TvpsValue C(double amount) {
  TvpsValue v;
  // Currency is an integer in ten-thousandths: 2.5 becomes 25000. Rounding instead of cutting
  // matters because a double such as 2.345 has no exact binary form, and its product may land just
  // beside the whole number.
  VpsCurr(v, static_cast<TvpsCurrency>(std::llround(amount * 10000)));
  return v;
}
TvpsValue B(bool b) {
  TvpsValue v;
  VpsBool(v, b);
  return v;
}
TvpsValue S(const std::string& s) {
  TvpsValue v;
  VpsStr(v, U16(s));
  return v;
}
TvpsValue A(std::vector<TvpsValue> items, int64_t low = 0) {
  TvpsValue v;
  v.Kind = vskArray;
  auto data = std::make_shared<TvpsArrayData>(static_cast<int32_t>(items.size()), low, nullptr);
  // low is only the index a script sees for the first item; ItemPtr counts from 0 whatever low is,
  // so the loop needs no shift.
  for (size_t k = 0; k < items.size(); ++k) *data->ItemPtr(static_cast<int32_t>(k)) = items[k];
  v.Ref = data;
  return v;
}

double Ole(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  // Days since 30 December 1899, by the same civil arithmetic python's datetime uses.
  auto days = [](int64_t yy, unsigned mm, unsigned dd) {
    // The year is counted from March, so January and February belong to the year before. A leap
    // day then comes last and moves no other date of its year.
    yy -= mm <= 2;
    // Integer division cuts toward zero, so a negative year is lowered by 399 first to reach the
    // 400-year era below it.
    const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(yy - era * 400);
    // Day of that year from 0: 5 March gives (0 + 2) / 5 + 4 = 4, and 1 January, ten months after
    // March, gives 1532 / 5 = 306, the days from March to December.
    const unsigned doy = (153 * (mm > 2 ? mm - 3 : mm + 9) + 2) / 5 + dd - 1;
    // An era has 146097 days. 719468 moves the origin to 1 January 1970 and cancels out below,
    // where two results are subtracted.
    return era * 146097 + static_cast<int64_t>(yoe * 365 + yoe / 4 - yoe / 100 + doy) - 719468;
  };
  // 31 December 1899 is 1 and 5 March 2024 is 45356; noon adds 0.5. The time is added as a
  // positive fraction even before the base day, but the tests use such a date only at midnight.
  return static_cast<double>(days(y, m, d) - days(1899, 12, 30)) + (h * 3600 + n * 60 + s) / 86400.0;
}

// The output callback holds this, and later changes to Settings reach the routines, so a Lib has
// to stay at its address: the routines of a copy would still write to the old object. Each test
// makes its own, so no output or setting carries over.
struct Lib {
  TvpsHostRegistry Reg;
  TvpsFormatSettings Settings = VpsScriptFormatSettings();
  TvpsBudget Budget;
  std::vector<std::pair<TvpsText, bool>> Output;

  Lib() {
    VpsRegisterStandardLibrary(Reg, Settings, [this](const TvpsText& t, bool eol) { Output.emplace_back(t, eol); },
                               Budget);
  }
  TvpsValue Call(const char* name, std::vector<TvpsValue> args) {
    int32_t index = Reg.FindFunction(U16(name));
    // An unknown name is a mistake in the test itself. It is thrown as runtime_error, which Show
    // does not catch, so it cannot pass for a script error.
    if (index < 0) throw std::runtime_error(std::string("no routine ") + name);
    // The number of arguments is not compared with MinArgs and MaxArgs here, so a test must pass a
    // list that fits the routine.
    return Reg.FunctionRef(index).Func(args);
  }
  // The result as "kind:text", or the error message.
  std::string Show(const char* name, std::vector<TvpsValue> args) {
    try {
      TvpsValue v = Call(name, std::move(args));
      // VpsToText writes a decimal point even under the German settings, which is why a Double
      // reads 1.5 in the tables while FloatToStr gives 1,5.
      return U8(VpsKindName(v)) + ":" + U8(VpsToText(v));
    } catch (const EvpsError& e) {
      return "error:" + U8(e.Message());
    }
  }
};

// The order counts as well as the set: routine k must match row k, so one added in the middle
// shifts all the rows behind it. A maximum of -1 appears only with WriteLn and Write, which join
// however many arguments they get.
TEST(StandardLibrary, RegistersTheNinetyEightRoutinesInOrder) {
  struct Row {
    const char* Name;
    int32_t Min, Max;
  };
  // The procedures are WriteLn, Write and Randomize.
  const Row rows[] = {
      {"WriteLn", 0, -1}, {"Write", 0, -1}, {"Length", 1, 1}, {"Copy", 2, 3}, {"Pos", 2, 3},
      {"Trim", 1, 1}, {"TrimLeft", 1, 1}, {"TrimRight", 1, 1}, {"UpperCase", 1, 1}, {"LowerCase", 1, 1},
      {"AnsiUpperCase", 1, 1}, {"AnsiLowerCase", 1, 1}, {"StringReplace", 3, 4}, {"ReplaceStr", 3, 3},
      {"ReplaceText", 3, 3}, {"LeftStr", 2, 2}, {"RightStr", 2, 2}, {"MidStr", 3, 3}, {"StringOfChar", 2, 2},
      {"QuotedStr", 1, 1}, {"SameText", 2, 2}, {"SameStr", 2, 2}, {"CompareText", 2, 2}, {"CompareStr", 2, 2},
      {"ContainsText", 2, 2}, {"ContainsStr", 2, 2}, {"StartsText", 2, 2}, {"EndsText", 2, 2},
      {"StartsStr", 2, 2}, {"EndsStr", 2, 2}, {"ReverseString", 1, 1}, {"Chr", 1, 1}, {"Ord", 1, 1},
      {"UpCase", 1, 1}, {"IntToStr", 1, 1}, {"StrToInt", 1, 1}, {"StrToIntDef", 2, 2}, {"IntToHex", 2, 2},
      {"FloatToStr", 1, 1}, {"CurrToStr", 1, 1}, {"StrToFloat", 1, 1}, {"StrToFloatDef", 2, 2},
      {"StrToCurr", 1, 1}, {"BoolToStr", 1, 2}, {"StrToBool", 1, 1}, {"VarToStr", 1, 1}, {"Format", 2, 2},
      {"FormatFloat", 2, 2}, {"FormatCurr", 2, 2}, {"Abs", 1, 1}, {"Round", 1, 1}, {"Trunc", 1, 1},
      {"Frac", 1, 1}, {"Int", 1, 1}, {"Ceil", 1, 1}, {"Floor", 1, 1}, {"Sqrt", 1, 1}, {"Sqr", 1, 1},
      {"Power", 2, 2}, {"Exp", 1, 1}, {"Ln", 1, 1}, {"Sin", 1, 1}, {"Cos", 1, 1}, {"ArcTan", 1, 1},
      {"Pi", 0, 0}, {"Odd", 1, 1}, {"Min", 2, 2}, {"Max", 2, 2}, {"Random", 0, 1}, {"Randomize", 0, 0},
      {"RoundTo", 2, 2}, {"Now", 0, 0}, {"Date", 0, 0}, {"Time", 0, 0}, {"EncodeDate", 3, 3},
      {"EncodeTime", 3, 4}, {"YearOf", 1, 1}, {"MonthOf", 1, 1}, {"DayOf", 1, 1}, {"HourOf", 1, 1},
      {"MinuteOf", 1, 1}, {"SecondOf", 1, 1}, {"DayOfWeek", 1, 1}, {"IncDay", 1, 2}, {"IncMonth", 1, 2},
      {"IncYear", 1, 2}, {"DaysBetween", 2, 2}, {"StartOfTheMonth", 1, 1}, {"EndOfTheMonth", 1, 1},
      {"FormatDateTime", 2, 2}, {"DateToStr", 1, 1}, {"TimeToStr", 1, 1}, {"DateTimeToStr", 1, 1},
      {"StrToDate", 1, 1}, {"StrToDateTime", 1, 1}, {"Assigned", 1, 1}, {"High", 1, 1}, {"Low", 1, 1}};
  Lib lib;
  ASSERT_EQ(lib.Reg.FunctionCount(), 98);
  // Both counts are asserted before the loop, because it reads rows[k] and FunctionRef(k) up to 97
  // without a further check.
  ASSERT_EQ(std::size(rows), 98u);
  for (int32_t k = 0; k < 98; ++k) {
    const TvpsHostFunction& f = lib.Reg.FunctionRef(k);
    EXPECT_EQ(U8(f.Name), rows[k].Name) << k;
    EXPECT_EQ(f.MinArgs, rows[k].Min) << rows[k].Name;
    EXPECT_EQ(f.MaxArgs, rows[k].Max) << rows[k].Name;
    std::string name = rows[k].Name;
    EXPECT_EQ(f.IsProcedure, name == "WriteLn" || name == "Write" || name == "Randomize") << name;
  }
}

struct CallCase {
  const char* Name;
  std::vector<TvpsValue> Args;
  // Only the pointer is held, so a text built at run time must live until RunTable returns.
  const char* Expected;  // "kind:text" or "error:message"
};

void RunTable(Lib& lib, const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) {
    std::string args;
    // The arguments are spelled out only for the failure message; Show receives its own copy of
    // c.Args.
    for (const TvpsValue& a : c.Args) args += U8(a.DisplayText()) + " ";
    EXPECT_EQ(lib.Show(c.Name, c.Args), c.Expected) << c.Name << "(" << args << ")";
  }
}

TEST(StandardLibrary, TextRoutines) {
  Lib lib;
  // Kept in a named string, since the rows hold nothing but its c_str pointer.
  const std::string surrogate =
      "error:Ungültiger UTF32-Zeichenwert.  Muss >= 0 und <= $10FFFF sein, ausgenommen Ersatzpaarbereiche";
  // Positions start at 1. Copy raises a smaller start to 1 without shortening the count, so (-5,
  // 3) still gives Hal, while Pos with start 0 finds nothing. StringReplace replaces all matches
  // either way; True as fourth argument only makes it ignore case. Case folding is not uniform:
  // SameText keeps ä and Ä apart, ContainsText does not. CompareStr returns the distance of the
  // codes, 97 - 66 = 31.
  RunTable(lib, {
      {"Length", {I(12345)}, "Integer:5"},
      {"Length", {TvpsValue()}, "Integer:0"},
      {"Length", {A({I(1), I(2), I(3)})}, "Integer:3"},
      {"Copy", {S("Hallo"), I(0), I(2)}, "String:Ha"},
      {"Copy", {S("Hallo"), I(-5), I(3)}, "String:Hal"},
      {"Copy", {S("Hallo"), I(6), I(1)}, "String:"},
      {"Copy", {S("Hallo"), I(2)}, "String:allo"},
      {"Copy", {S("Hallo"), I(2), I(-1)}, "String:"},
      {"Copy", {S("Hallo"), I(4), I(100)}, "String:lo"},
      {"Pos", {S(""), S("abc")}, "Integer:0"},
      {"Pos", {S("b"), S("abcb")}, "Integer:2"},
      {"Pos", {S("b"), S("abcb"), I(3)}, "Integer:4"},
      {"Pos", {S("a"), S("abc"), I(2)}, "Integer:0"},
      {"Pos", {S("a"), S("abc"), I(0)}, "Integer:0"},
      {"Trim", {S("\t x \n")}, "String:x"},
      {"TrimLeft", {S("  x ")}, "String:x "},
      {"TrimRight", {S("  x ")}, "String:  x"},
      {"UpperCase", {S("straße ä")}, "String:STRAßE Ä"},
      {"LowerCase", {S("ÄÖÜ X")}, "String:äöü x"},
      {"UpCase", {S("wort")}, "String:WORT"},
      {"StringReplace", {S("aAa"), S("a"), S("x")}, "String:xAx"},
      {"StringReplace", {S("aAa"), S("a"), S("x"), B(true)}, "String:xxx"},
      {"StringReplace", {S("Äpfel äpfel"), S("ä"), S("a"), B(true)}, "String:apfel apfel"},
      {"StringReplace", {S("a"), S("a"), S("b"), S("vielleicht")}, "error:\"vielleicht\" ist kein Wahrheitswert."},
      {"ReplaceStr", {S("aAa"), S("A"), S("-")}, "String:a-a"},
      {"ReplaceText", {S("aAa"), S("A"), S("-")}, "String:---"},
      {"LeftStr", {S("abc"), I(2)}, "String:ab"},
      {"LeftStr", {S("abc"), I(-1)}, "String:"},
      {"RightStr", {S("abc"), I(5)}, "String:abc"},
      {"RightStr", {S("abc"), I(1)}, "String:c"},
      {"MidStr", {S("abcdef"), I(2), I(3)}, "String:bcd"},
      {"StringOfChar", {S("x"), I(3)}, "String:xxx"},
      {"StringOfChar", {S("x"), I(-5)}, "String:"},
      {"StringOfChar", {S(""), I(3)}, "error:StringOfChar: erstes Argument muss ein Zeichen sein."},
      {"StringOfChar", {S("ab"), I(3)}, "error:StringOfChar: erstes Argument muss ein Zeichen sein."},
      {"QuotedStr", {S("'")}, "String:''''"},
      {"QuotedStr", {S("")}, "String:''"},
      {"QuotedStr", {S("it's")}, "String:'it''s'"},
      {"CompareText", {S("a"), S("B")}, "Integer:-1"},
      {"CompareStr", {S("a"), S("B")}, "Integer:31"},
      {"CompareText", {S("abc"), S("ABCD")}, "Integer:-1"},
      {"SameText", {S("Hallo"), S("hALLO")}, "Boolean:True"},
      {"SameText", {S("ä"), S("Ä")}, "Boolean:False"},
      {"SameStr", {S("a"), S("A")}, "Boolean:False"},
      {"ContainsText", {S("Grüße"), S("GRÜ")}, "Boolean:True"},
      {"ContainsStr", {S("Grüße"), S("GRÜ")}, "Boolean:False"},
      {"StartsText", {S("ab"), S("ABC")}, "Boolean:True"},
      {"EndsText", {S("BC"), S("abc")}, "Boolean:True"},
      {"StartsStr", {S("ab"), S("ABC")}, "Boolean:False"},
      {"EndsStr", {S("bc"), S("abc")}, "Boolean:True"},
      {"ReverseString", {S("abc")}, "String:cba"},
      {"Chr", {I(65)}, "String:A"},
      {"Chr", {I(0xD800)}, surrogate.c_str()},
      {"Chr", {I(0x110000)}, surrogate.c_str()},
      {"Chr", {I(-1)}, surrogate.c_str()},
      {"Ord", {B(true)}, "Integer:1"},
      {"Ord", {S("A")}, "Integer:65"},
      {"Ord", {S("")}, "error:Ord: leere Zeichenkette."},
  });
  TvpsValue emoji = lib.Call("Chr", {I(0x1F600)});
  // 0x1F600 lies above 0xFFFF, so Chr returns two UTF-16 units for one character.
  EXPECT_EQ(emoji.S.size(), 2u);
  EXPECT_EQ(U8(emoji.S), "😀");

  // Copy of an array declared from 1: zero-based offsets, a new array from 0.
  TvpsValue copy = lib.Call("Copy", {A({I(10), I(20), I(30)}, 1), I(1), I(5)});
  // Asserted before the array is read, because Array() makes sense only for this kind.
  ASSERT_EQ(copy.Kind, vskArray);
  EXPECT_EQ(copy.Array()->GetLow(), 0);
  // Offset 1 skips the 10, and the count of 5 is cut to the two elements that are left.
  ASSERT_EQ(copy.Array()->GetCount(), 2);
  EXPECT_EQ(copy.Array()->ItemPtr(0)->I, 20);
  EXPECT_EQ(copy.Array()->ItemPtr(1)->I, 30);
}

TEST(StandardLibrary, WriteAndWriteLnJoinTheirArguments) {
  Lib lib;
  // The values follow each other without a separator, and the flag tells WriteLn from Write.
  // WriteLn without arguments still reports one empty, ended line.
  lib.Call("WriteLn", {I(1), S("text"), B(true)});
  lib.Call("Write", {F(1.5)});
  lib.Call("WriteLn", {});
  ASSERT_EQ(lib.Output.size(), 3u);
  EXPECT_EQ(U8(lib.Output[0].first), "1textTrue");
  EXPECT_TRUE(lib.Output[0].second);
  EXPECT_EQ(U8(lib.Output[1].first), "1.5");
  EXPECT_FALSE(lib.Output[1].second);
  EXPECT_EQ(U8(lib.Output[2].first), "");
  EXPECT_TRUE(lib.Output[2].second);
}

// Rounding depends on what is stored. The double 2.675 lies just below that number, so FormatFloat
// gives 2,67; a Currency holds 2998.185 exactly as 29981850 and rounds up to 2998,19. A true tie
// goes away from zero: -0.25 gives -0,3.
TEST(StandardLibrary, ConversionAndFormatting) {
  Lib lib;
  const char* invalidS = "error:Format: Format '%s' ungültig oder nicht kompatibel mit Argument";
  // StrToFloat takes a comma or a point as the decimal sign but no grouping, so 1.234,5 is an
  // error. %d accepts a Boolean as 1, yet %s and %f refuse an Integer. The precision of %e counts
  // all digits: %.2e turns 9.96 into 1,0E+001. The width of IntToHex is a minimum, so -1 keeps its
  // 16 digits.
  RunTable(lib, {
      {"IntToStr", {F(3.0)}, "String:3"},
      {"IntToStr", {F(3.5)}, "error:3.5 ist keine Ganzzahl (Round/Trunc verwenden)."},
      {"StrToInt", {F(3.0)}, "Integer:3"},
      {"StrToInt", {F(3.5)}, "error:\"3.5\" ist keine Ganzzahl."},
      {"StrToInt", {S(" $1F ")}, "Integer:31"},
      {"StrToIntDef", {S("abc"), I(7)}, "Integer:7"},
      {"StrToIntDef", {S(" 42 "), I(7)}, "Integer:42"},
      {"IntToHex", {I(255), I(4)}, "String:00FF"},
      {"IntToHex", {I(-1), I(2)}, "String:FFFFFFFFFFFFFFFF"},
      {"FloatToStr", {F(1.5)}, "String:1,5"},
      {"FloatToStr", {F(1234567.5)}, "String:1234567,5"},
      {"FloatToStr", {F(0.1 + 0.2)}, "String:0,3"},
      {"FloatToStr", {F(1e20)}, "String:1E20"},
      {"FloatToStr", {F(0.000001)}, "String:1E-6"},
      {"CurrToStr", {F(2.5)}, "String:2,5"},
      {"StrToFloat", {S("1,5")}, "Double:1.5"},
      {"StrToFloat", {S("1.5")}, "Double:1.5"},
      {"StrToFloat", {S(" 2 ")}, "Double:2"},
      {"StrToFloat", {S("1.234,5")}, "error:\"1.234,5\" ist keine Zahl."},
      {"StrToFloatDef", {S("x"), I(4)}, "Double:4"},
      {"StrToCurr", {S("1,23456")}, "Currency:1.2346"},
      {"BoolToStr", {B(true)}, "String:-1"},
      {"BoolToStr", {B(false)}, "String:0"},
      {"BoolToStr", {B(true), B(true)}, "String:True"},
      {"StrToBool", {S("0")}, "Boolean:False"},
      {"StrToBool", {S("2")}, "Boolean:True"},
      {"StrToBool", {S("true")}, "Boolean:True"},
      {"StrToBool", {S("FALSE")}, "Boolean:False"},
      {"StrToBool", {S("ja")}, "error:'ja' ist kein gültiger boolescher Wert"},
      {"VarToStr", {A({I(1)})}, "String:(Array, 1 Elemente)"},
      {"Format", {S("%d-%s"), A({I(5), S("x")})}, "String:5-x"},
      {"Format", {S("%d"), A({B(true)})}, "String:1"},
      {"Format", {S("%s"), A({I(5)})}, invalidS},
      {"Format", {S("%d"), I(5)}, "error:Format: zweites Argument muss ein Array sein, z. B. Format('%d', [X])."},
      {"Format", {S("%d %d"), A({I(5)})}, "error:Format: Kein Argument für Format '%d'"},
      {"Format", {S("%q"), A({I(5)})}, "error:Format: Format '%q' ungültig oder nicht kompatibel mit Argument"},
      {"Format", {S("%f"), A({I(5)})}, "error:Format: Format '%f' ungültig oder nicht kompatibel mit Argument"},
      {"Format", {S("%.2f"), A({F(1234.5)})}, "String:1234,50"},
      {"Format", {S("%n"), A({F(1234.5)})}, "String:1.234,50"},
      {"Format", {S("%m"), A({F(1234.5)})}, "String:1.234,50 €"},
      {"Format", {S("%m"), A({F(-1234.5)})}, "String:-1.234,50 €"},
      {"Format", {S("%m"), A({C(3.5)})}, "String:3,50 €"},
      {"Format", {S("%5d|%-5d|%.3d"), A({I(42), I(42), I(7)})}, "String:   42|42   |007"},
      {"Format", {S("%*d"), A({I(4), I(7)})}, "String:   7"},
      {"Format", {S("%1:s%0:s"), A({S("a"), S("b")})}, "String:ba"},
      {"Format", {S("%x %.4X"), A({I(255), I(10)})}, "String:FF 000A"},
      {"Format", {S("%.3s"), A({S("abcdef")})}, "String:abc"},
      {"Format", {S("%e"), A({F(1234.5)})}, "String:1,23450000000000E+003"},
      {"Format", {S("%.3e"), A({F(-294.5)})}, "String:-2,95E+002"},
      {"Format", {S("%.2e"), A({F(9.96)})}, "String:1,0E+001"},
      {"Format", {S("100%%"), A({})}, "String:100%"},
      {"FormatFloat", {S("#,##0.00"), F(1234.5)}, "String:1.234,50"},
      {"FormatFloat", {S("0.###"), F(2.5)}, "String:2,5"},
      {"FormatFloat", {S("000"), F(7)}, "String:007"},
      {"FormatFloat", {S("#.##"), F(0.5)}, "String:,5"},
      {"FormatFloat", {S("0.00;(0.00);'null'"), F(-3)}, "String:(3,00)"},
      {"FormatFloat", {S("0.00;(0.00);'null'"), F(0)}, "String:null"},
      {"FormatFloat", {S("0.00 'kg'"), F(1.005)}, "String:1,00 kg"},
      {"FormatFloat", {S("0.00"), F(2.675)}, "String:2,67"},
      {"FormatCurr", {S("0.00"), C(2998.185)}, "String:2998,19"},
      {"Format", {S("%.2m"), A({C(0.125)})}, "String:0,13 €"},
      {"FormatFloat", {S("0.0"), F(-0.25)}, "String:-0,3"},
      {"FormatFloat", {S("0.00E+00"), F(1234.5)}, "String:1,23E+03"},
      {"FormatCurr", {S("#,##0.00 €"), C(1234.5)}, "String:1.234,50 €"},
  });
}

TEST(StandardLibrary, FormatSettingsAreReadAtEveryCall) {
  Lib lib;
  EXPECT_EQ(lib.Show("FloatToStr", {F(1.5)}), "String:1,5");
  // The change comes after the routines were registered, so a copy of the settings taken at that
  // point would still give the comma.
  lib.Settings.DecimalSeparator = u'.';
  EXPECT_EQ(lib.Show("FloatToStr", {F(1.5)}), "String:1.5");
}

TEST(StandardLibrary, Mathematics) {
  Lib lib;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Round sends ties to the even neighbour, 2.5 to 2 and 3.5 to 4, while RoundTo goes away from
  // zero and gives 3. RoundTo(1.005, 2) is 1.01 although the double lies slightly below, unlike
  // FormatFloat with 1,00. Floor refuses 3e9, which is past 32 bits; Round fails at 1E19, past 64
  // bits. Max keeps the first argument on a tie, and Min(10, '9') is 10 because the two are
  // compared as text.
  RunTable(lib, {
      {"Abs", {I(-5)}, "Integer:5"},
      {"Abs", {S("-5")}, "Double:5"},
      {"Abs", {C(-2.5)}, "Currency:2.5"},
      {"Round", {F(2.5)}, "Integer:2"},
      {"Round", {F(3.5)}, "Integer:4"},
      {"Round", {F(-2.5)}, "Integer:-2"},
      {"Round", {F(nan)}, "error:NAN ist keine Zahl."},
      {"Round", {F(inf)}, "error:INF ist zu groß für eine Ganzzahl."},
      {"Round", {F(1e19)}, "error:1E19 ist zu groß für eine Ganzzahl."},
      {"Trunc", {F(-2.7)}, "Integer:-2"},
      {"Trunc", {F(-inf)}, "error:-INF ist zu groß für eine Ganzzahl."},
      {"Int", {F(-2.7)}, "Double:-2"},
      {"Ceil", {F(1.2)}, "Integer:2"},
      {"Ceil", {F(3.0)}, "Integer:3"},
      {"Floor", {F(-1.2)}, "Integer:-2"},
      {"Floor", {F(3e9)}, "error:3000000000 ist zu groß für eine Ganzzahl."},
      {"Ceil", {F(nan)}, "error:NAN ist keine Zahl."},
      {"Sqr", {I(3)}, "Integer:9"},
      {"Sqr", {F(1.5)}, "Double:2.25"},
      {"Odd", {I(-3)}, "Boolean:True"},
      {"Odd", {F(2.5)}, "error:2.5 ist keine Ganzzahl (Round/Trunc verwenden)."},
      {"Min", {I(1), F(2.5)}, "Integer:1"},
      {"Max", {I(1), F(2.5)}, "Double:2.5"},
      {"Max", {I(2), F(2.0)}, "Integer:2"},
      {"Min", {I(10), S("9")}, "Integer:10"},
      {"Power", {I(2), I(10)}, "Double:1024"},
      {"Power", {I(0), I(0)}, "Double:1"},
      {"Power", {I(2), I(-1)}, "Double:0.5"},
      {"Power", {F(-2), I(3)}, "Double:-8"},
      {"Power", {F(-2), F(0.5)}, "Double:NAN"},
      {"Power", {I(4), F(0.5)}, "Double:2"},
      {"RoundTo", {F(2.345), I(2)}, "Double:2.35"},
      {"RoundTo", {F(-2.345), I(2)}, "Double:-2.35"},
      {"RoundTo", {F(1.005), I(2)}, "Double:1.01"},
      {"RoundTo", {F(1234.5), I(-1)}, "Double:1230"},
      {"RoundTo", {F(2.5), I(0)}, "Double:3"},
      {"RoundTo", {C(2.345), I(2)}, "Currency:2.35"},
      {"Pi", {}, "Double:3.14159265358979"},
  });
}

TEST(StandardLibrary, RandomFollowsTheGeneratorFromSeedZero) {
  Lib lib;
  // The seed is set through a free function and belongs to no Lib, so it has to be set before the
  // first draw. The values fit seed * 134775813 + 1 modulo 2^32: 0 gives 1, and 1 gives 134775814.
  VpsSetRandSeed(0);
  EXPECT_EQ(VpsNextRandom(), 1u);
  EXPECT_EQ(VpsNextRandom(), 134775814u);
  VpsSetRandSeed(0);
  // A draw lies between 0 and the argument, which itself is excluded, so 1 leaves only 0. An
  // argument of 0 is accepted and gives 0 as well.
  EXPECT_EQ(lib.Call("Random", {I(0)}).I, 0);
  EXPECT_EQ(lib.Call("Random", {I(1)}).I, 0);
  // The largest seed value still gives a number below 1.
  VpsSetRandSeed(1298181734u);  // the seed whose successor is 0xFFFFFFFF
  EXPECT_EQ(VpsNextRandom(), 0xFFFFFFFFu);
  // Set again, because the check above has already moved the generator on.
  VpsSetRandSeed(1298181734u);
  // 0xFFFFFFFF / 2^32 is about 0.99999999977, which single precision would round up to 1.
  EXPECT_LT(lib.Call("Random", {}).F, 1.0);
  // The draws go on from a fixed seed, so a failure can be repeated.
  for (int k = 0; k < 1000; ++k) {
    int64_t r = lib.Call("Random", {I(6)}).I;
    EXPECT_TRUE(r >= 0 && r < 6) << r;
  }
}

TEST(StandardLibrary, DatesAndTimes) {
  Lib lib;
  const double march5 = Ole(2024, 3, 5);
  // Texts built with c_str() in the rows live until the call returns, as temporaries last to the
  // end of the full expression. Day 0 is a Saturday, 7 in a count that starts with Sunday as 1.
  // DaysBetween counts full days, so 12:00 to 11:59 on the next day is 0. In a picture mm means
  // minutes behind h and otherwise the month, and / is written as the date separator, here a
  // point.
  RunTable(lib, {
      {"EncodeDate", {I(2024), I(2), I(30)}, "error:Ungültiges Argument zum Codieren des Datums"},
      {"EncodeDate", {I(0), I(1), I(1)}, "error:Ungültiges Argument zum Codieren des Datums"},
      {"EncodeTime", {I(24), I(0), I(0)}, "error:Ungültiges Argument zum Codieren der Uhrzeit"},
      {"EncodeTime", {I(12), I(0), I(0)}, "Double:0.5"},
      {"DayOfWeek", {F(Ole(2024, 1, 1))}, "Integer:2"},
      {"DayOfWeek", {F(0)}, "Integer:7"},
      {"DaysBetween", {F(Ole(2024, 1, 1, 12)), F(Ole(2024, 1, 2, 11, 59))}, "Integer:0"},
      {"DaysBetween", {F(Ole(2024, 1, 3)), F(Ole(2024, 1, 1))}, "Integer:2"},
      {"DateToStr", {F(march5)}, "String:05.03.2024"},
      {"DateTimeToStr", {F(march5)}, "String:05.03.2024"},
      {"DateTimeToStr", {F(Ole(2024, 3, 5, 14, 5, 9))}, "String:05.03.2024 14:05:09"},
      {"TimeToStr", {F(Ole(2024, 3, 5, 14, 5, 9))}, "String:14:05:09"},
      {"FormatDateTime", {S("dddd, d. mmmm yyyy"), F(march5)}, "String:Dienstag, 5. März 2024"},
      {"FormatDateTime", {S("ddd dd.mm.yy hh:nn"), F(Ole(2024, 3, 5, 9, 7))}, "String:Di 05.03.24 09:07"},
      {"FormatDateTime", {S("h:mm am/pm"), F(Ole(2024, 3, 5, 15, 4))}, "String:3:04 pm"},
      {"FormatDateTime", {S("mmm 'um' t"), F(Ole(2024, 3, 5, 15, 4))}, "String:Mär um 15:04"},
      {"FormatDateTime", {S("yyyy/mm/dd"), F(march5)}, "String:2024.03.05"},
      {"StrToDate", {S("5.3.2024")}, ("Double:" + std::to_string(static_cast<int>(march5))).c_str()},
      {"StrToDate", {S("31.2.2024")}, "error:'31.2.2024' ist kein gültiges Datum"},
      {"StrToDate", {S("heute")}, "error:'heute' ist kein gültiges Datum"},
      {"StrToDateTime", {S("5.3.2024 12:00")}, ("Double:" + std::to_string(static_cast<int>(march5)) + ".5").c_str()},
      {"StrToDateTime", {S("5.3.2024 25:00")}, "error:'5.3.2024 25:00' ist keine gültige Datums- und Uhrzeitangabe"},
      {"YearOf", {A({})}, "error:Array ist keine Zahl."},
  });
  // Dates are compared within 1e-9 of a day, about 0.09 milliseconds, because the fractions are
  // not exact in binary. A result that is off by a whole millisecond still fails.
  auto same = [&](const char* name, std::vector<TvpsValue> args, double expected) {
    TvpsValue v = lib.Call(name, std::move(args));
    EXPECT_NEAR(v.F, expected, 1e-9) << name;
  };
  // The day is cut to the length of the target month and the time is kept: 31 January 10:00
  // becomes 29 February 10:00. The step is 1 when it is left out.
  same("IncMonth", {F(Ole(2024, 1, 31, 10))}, Ole(2024, 2, 29, 10));
  // Thirteen months back from March 2024 is February 2023, which has only 28 days.
  same("IncMonth", {F(Ole(2024, 3, 31)), I(-13)}, Ole(2023, 2, 28));
  same("IncYear", {F(Ole(2024, 2, 29))}, Ole(2025, 2, 28));
  same("IncDay", {F(Ole(2024, 2, 28, 6)), I(2)}, Ole(2024, 3, 1, 6));
  same("StartOfTheMonth", {F(Ole(2024, 2, 17, 8))}, Ole(2024, 2, 1));
  // The end of a month is its last millisecond. Ole takes whole seconds, so the missing 0.999 is
  // added by hand.
  same("EndOfTheMonth", {F(Ole(2024, 2, 17))}, Ole(2024, 2, 29, 23, 59, 59) + 0.999 / 86400);
  // The day number is negative here, before the base day, and must still give the right year.
  EXPECT_EQ(lib.Call("YearOf", {F(Ole(1850, 6, 1))}).I, 1850);
  EXPECT_EQ(lib.Call("HourOf", {F(Ole(2024, 3, 5, 14, 5, 9))}).I, 14);
  EXPECT_EQ(lib.Call("MinuteOf", {F(Ole(2024, 3, 5, 14, 5, 9))}).I, 5);
  // 14:05:09 is 50709 / 86400 of a day, which has no exact binary form; cutting the fraction
  // without rounding could give second 8.
  EXPECT_EQ(lib.Call("SecondOf", {F(Ole(2024, 3, 5, 14, 5, 9))}).I, 9);
}

TEST(StandardLibrary, AssignedHighAndLow) {
  Lib lib;
  TvpsValue noObject;
  // An object value with nothing attached: the kind alone does not make it assigned.
  noObject.Kind = vskObject;
  // Empty text and 0 count as assigned, an unset value and an empty object do not. High of an
  // array is low + count - 1, so five items from 1 end at 5 and an empty array from 0 gives -1.
  // Strings run from 1 to their length.
  RunTable(lib, {
      {"Assigned", {S("")}, "Boolean:True"},
      {"Assigned", {I(0)}, "Boolean:True"},
      {"Assigned", {TvpsValue()}, "Boolean:False"},
      {"Assigned", {noObject}, "Boolean:False"},
      {"High", {A({I(1), I(2), I(3), I(4), I(5)}, 1)}, "Integer:5"},
      {"Low", {A({I(1), I(2), I(3), I(4), I(5)}, 1)}, "Integer:1"},
      {"High", {A({})}, "Integer:-1"},
      {"High", {S("abc")}, "Integer:3"},
      {"Low", {S("abc")}, "Integer:1"},
  });
}

// Runs body in a child process limited to 1 GiB of address space; the child's exit code
// says how it ended: 0 the budget abort, 1 finished, 2 another error, 3 out of memory.
int UnderOneGiB(const std::function<void()>& body) {
  pid_t pid = fork();
  // Only the child takes this branch, so the memory limit does not touch the test process.
  if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers reserve far more address space than this for their shadow memory.
    rlimit limit{1ull << 30, 1ull << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    // Stays 1 unless something is thrown, and so reports that body returned normally.
    int code = 1;
    try {
      body();
    } catch (const EvpsAbort&) {
      code = 0;
    } catch (const std::bad_alloc&) {
      code = 3;
    } catch (...) {
      code = 2;
    }
    // _exit ends the child at once. Returning would let it carry on with the tests of the parent,
    // and exit would run exit handlers and flush output buffers copied from the parent.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 100 plus the signal number, 109 for SIGKILL, which none of
  // the codes above can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(StandardLibrary, HugeRequestsEndInTheBudgetAbort) {
  struct Case {
    const char* Name;
    std::function<void(Lib&)> Body;
    int Code;
  };
  // The expected code is 0, the abort before the memory is taken; a failed allocation would show
  // as 3. Power is the exception: it needs no large memory, 2 to the power of 2147483647 overflows
  // to infinity and the body returns with 1.
  const Case cases[] = {
      {"StringOfChar", [](Lib& l) { l.Call("StringOfChar", {S("x"), I(2147483647)}); }, 0},
      {"Format width", [](Lib& l) { l.Call("Format", {S("%2147483647d"), A({I(1)})}); }, 0},
      {"Format star width", [](Lib& l) { l.Call("Format", {S("%*s"), A({I(2147483647), S("x")})}); }, 0},
      {"Format precision", [](Lib& l) { l.Call("Format", {S("%.2147483647f"), A({F(1)})}); }, 0},
      {"IntToHex", [](Lib& l) { l.Call("IntToHex", {I(1), I(2147483647)}); }, 0},
      {"Power", [](Lib& l) {
         TvpsValue v = l.Call("Power", {I(2), I(2147483647)});
         // Ends the child with the code for another error, as a gtest failure recorded in the
         // child would not reach the parent.
         if (!std::isinf(v.F)) _exit(2);
       }, 1},
      {"FormatDateTime of a long picture", [](Lib& l) {
         // The picture itself just fits the limit. Each c stands for a whole date and time, so the
         // formatted text would be many times longer.
         TvpsValue picture = l.Call("StringOfChar", {S("c"), I(TvpsBudget::kMaxTextUnits)});
         l.Call("FormatDateTime", {picture, F(45356.5)});
       }, 0},
      {"FormatFloat of a long picture", [](Lib& l) {
         // One unit below the limit, so that the comma appended by Format brings the picture to
         // exactly the limit. With grouping, that many digits plus their separators no longer fit.
         TvpsValue picture = l.Call("StringOfChar", {S("0"), I(TvpsBudget::kMaxTextUnits - 1)});
         l.Call("FormatFloat", {S(",") , F(1)});
         l.Call("FormatFloat", {l.Call("Format", {S("%s,"), A({picture})}), F(1)});
       }, 0},
      {"StringReplace growth", [](Lib& l) {
         // 8 Mi characters would grow fourfold to 32 Mi, which is 64 MiB in UTF-16.
         TvpsValue big = l.Call("StringOfChar", {S("a"), I(8 * 1024 * 1024)});
         l.Call("StringReplace", {big, S("a"), S("bbbb")});
       }, 0},
  };
  for (const Case& c : cases) {
    // Lib is created inside the child, so each case starts with a fresh budget and the parent
    // holds none of the memory.
    int code = UnderOneGiB([&] {
      Lib lib;
      c.Body(lib);
    });
    EXPECT_EQ(code, c.Code) << c.Name;
  }
}

TEST(StandardLibrary, TheAbortIsNoOrdinaryRuntimeErrorMessage) {
  Lib lib;
  try {
    lib.Call("StringOfChar", {S("x"), I(TvpsBudget::kMaxTextUnits + 1)});
    // Reached only if nothing was thrown; without it a missing abort would go unnoticed.
    FAIL();
  } catch (const EvpsAbort& e) {
    EXPECT_EQ(U8(e.Message()), "Das Skript braucht zu viel Speicher.");
  }
  // The limit is inclusive: exactly kMaxTextUnits passes and one more aborts. The call uses the
  // same Lib, so an abort does not block later requests that fit.
  EXPECT_EQ(lib.Call("StringOfChar", {S("x"), I(TvpsBudget::kMaxTextUnits)}).S.size(),
            static_cast<size_t>(TvpsBudget::kMaxTextUnits));
}

}  // namespace
