#include "velPascalScript/Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace velPascalScript;

namespace {

TvpsValue Int(int64_t v) {
  TvpsValue r;
  VpsInt(r, v);
  return r;
}
TvpsValue Float(double v) {
  TvpsValue r;
  VpsFloat(r, v);
  return r;
}
TvpsValue Curr(TvpsCurrency v) {
  TvpsValue r;
  VpsCurr(r, v);
  return r;
}
TvpsValue Str(const std::string& v) {
  TvpsValue r;
  VpsStr(r, VpsFromUtf8(v));
  return r;
}
TvpsValue Bool(bool v) {
  TvpsValue r;
  VpsBool(r, v);
  return r;
}
TvpsValue Array(int32_t count) {
  TvpsValue r;
  VpsNewArray(r, count);
  return r;
}

// The message of the EvpsRuntimeError that the call raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EvpsRuntimeError& e) {
    EXPECT_EQ(e.Line(), 0);
    EXPECT_TRUE(e.RawMessage().empty());
    return VpsToUtf8(e.Message());
  }
  return "";
}

std::string Text(const TvpsValue& v) { return VpsToUtf8(VpsToText(v)); }

struct FakeObject : TvpsObject {
  TvpsText ClassName() const override { return u"TFake"; }
};

}  // namespace

TEST(ScriptValues, TruthValues) {
  EXPECT_TRUE(VpsToBool(Str("TRUE")));
  EXPECT_FALSE(VpsToBool(Str("False")));
  EXPECT_FALSE(VpsToBool(Str("")));
  EXPECT_FALSE(VpsToBool(TvpsValue()));
  EXPECT_TRUE(VpsToBool(Float(std::nan(""))));
  EXPECT_EQ(ErrorOf([] { VpsToBool(Str(" true")); }), "\" true\" ist kein Wahrheitswert.");
  EXPECT_EQ(ErrorOf([] { VpsToBool(Array(1)); }), "Array ist kein Wahrheitswert.");
}

TEST(ScriptValues, IntegerConversions) {
  struct Case {
    TvpsValue Value;
    int64_t Expected;
    const char* Error;
  };
  const Case cases[] = {
      {Float(2.0), 2, ""},
      {Float(-3.0), -3, ""},
      {Float(2.5), 0, "2.5 ist keine Ganzzahl (Round/Trunc verwenden)."},
      {Curr(125000), 0, "12.5 ist keine Ganzzahl (Round/Trunc verwenden)."},
      {Curr(-30000), -3, ""},
      {Str(" 42 "), 42, ""},
      {Str("$1F"), 31, ""},
      {Str("-17"), -17, ""},
      {Str("4.0"), 0, "\"4.0\" ist keine Ganzzahl."},
      {Str("9223372036854775808"), 0, "\"9223372036854775808\" ist keine Ganzzahl."},
      {Bool(true), 1, ""},
      {Array(2), 0, "Array ist keine Zahl."},
      // Doubles that no 64-bit integer holds are refused before converting.
      {Float(std::nan("")), 0, "NAN ist keine Ganzzahl (Round/Trunc verwenden)."},
      {Float(std::numeric_limits<double>::infinity()), 0, "INF ist zu groß für eine Ganzzahl."},
      {Float(-std::numeric_limits<double>::infinity()), 0, "-INF ist zu groß für eine Ganzzahl."},
      {Float(1e19), 0, "1E19 ist zu groß für eine Ganzzahl."},
      {Float(9223372036854775808.0), 0, "9.22337203685478E18 ist zu groß für eine Ganzzahl."},
      {Float(-9223372036854775808.0), std::numeric_limits<int64_t>::min(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.Value));
    int64_t result = 0;
    EXPECT_EQ(ErrorOf([&] { result = VpsToInt(c.Value); }), c.Error);
    if (!*c.Error) {
      EXPECT_EQ(result, c.Expected);
    }
  }
}

TEST(ScriptValues, FloatConversions) {
  EXPECT_EQ(VpsToFloat(Str("1.5")), 1.5);
  EXPECT_EQ(VpsToFloat(Str(" -2.5e3 ")), -2500);
  EXPECT_EQ(VpsToFloat(Bool(true)), 1);
  EXPECT_EQ(VpsToFloat(Curr(125000)), 12.5);
  EXPECT_EQ(ErrorOf([] { VpsToFloat(Str("1,5")); }), "\"1,5\" ist keine Zahl.");
  EXPECT_EQ(ErrorOf([] { VpsToFloat(Str("inf")); }), "\"inf\" ist keine Zahl.");
  EXPECT_EQ(ErrorOf([] { VpsToFloat(Str("1e")); }), "\"1e\" ist keine Zahl.");
}

TEST(ScriptValues, CurrencyConversions) {
  // Exact halves go to the even neighbour.
  EXPECT_EQ(VpsToCurr(Float(0.00005)), 0);
  EXPECT_EQ(VpsToCurr(Float(0.00025)), 2);
  EXPECT_EQ(VpsToCurr(Float(0.00375)), 38);
  EXPECT_EQ(VpsToCurr(Float(-0.00375)), -38);
  EXPECT_EQ(VpsToCurr(Int(3)), 30000);
  EXPECT_EQ(VpsToCurr(Str("12.5")), 125000);
  EXPECT_EQ(VpsToCurr(Str("-0.00015")), -2);
  EXPECT_EQ(VpsToCurr(Str("1.23456")), 12346);
  EXPECT_EQ(ErrorOf([] { VpsToCurr(Str("12,5")); }), "\"12,5\" ist keine Zahl.");
  // Out of the currency range, NaN and infinities: refused before converting.
  EXPECT_EQ(ErrorOf([] { VpsToCurr(Float(std::nan(""))); }), "NAN ist keine Zahl.");
  EXPECT_EQ(ErrorOf([] { VpsToCurr(Float(std::numeric_limits<double>::infinity())); }),
            "INF ist zu groß für Currency.");
  EXPECT_EQ(ErrorOf([] { VpsToCurr(Float(1e15)); }), "1E15 ist zu groß für Currency.");
  EXPECT_EQ(ErrorOf([] { VpsToCurr(Int(922337203685478)); }), "922337203685478 ist zu groß für Currency.");
  EXPECT_EQ(ErrorOf([] { VpsToCurr(Str("922337203685478")); }), "\"922337203685478\" ist keine Zahl.");
}

TEST(ScriptValues, TextForms) {
  struct Case {
    TvpsValue Value;
    const char* Text;
  };
  FakeObject object;
  TvpsValue objectValue;
  VpsObject(objectValue, &object);
  TvpsValue nilObject;
  VpsObject(nilObject, nullptr);
  const Case cases[] = {
      {Bool(true), "True"},
      {TvpsValue(), ""},
      {Int(-42), "-42"},
      {Array(3), "(Array, 3 Elemente)"},
      {nilObject, ""},  // a nil object is nil
      {objectValue, "TFake"},
      {Float(3.0), "3"},
      {Float(0.5), "0.5"},
      {Float(1e20), "1E20"},
      {Float(1.5e-7), "1.5E-7"},
      {Float(0.00001), "0.00001"},
      {Float(123456789012345.0), "123456789012345"},
      {Float(1234567890123456.0), "1.23456789012346E15"},
      {Float(0.1 + 0.2), "0.3"},
      {Float(-2.5), "-2.5"},
      {Curr(125000), "12.5"},
      {Curr(30000), "3"},
      {Curr(-1), "-0.0001"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.Value), c.Text);
  EXPECT_EQ(nilObject.Kind, vskNull);
  EXPECT_EQ(VpsToUtf8(Str("ab").DisplayText()), "'ab'");
  EXPECT_EQ(VpsToUtf8(Int(5).DisplayText()), "5");
}

TEST(ScriptValues, Coercions) {
  TvpsType charType;
  charType.Kind = vtChar;
  charType.Name = u"Char";
  TvpsType intType;
  intType.Kind = vtInt;
  TvpsType point;
  point.Kind = vtRecord;
  point.Name = u"TPoint";
  point.Fields = {{u"X", &intType}, {u"Y", &intType}};
  TvpsType other = point;
  TvpsType arrayType;
  arrayType.Kind = vtArray;
  arrayType.ElemType = &intType;
  arrayType.IsStatic = true;
  arrayType.StaticLow = 1;
  arrayType.StaticHigh = 3;
  TvpsType objectType;
  objectType.Kind = vtObject;

  TvpsValue target;
  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, Str("ab"), &charType); }), "'ab' ist kein einzelnes Zeichen.");
  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, Str(""), &charType); }), "");
  EXPECT_EQ(target.Kind, vskString);
  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, Int(5), &point); }), "Integer passt nicht zum Record TPoint.");
  TvpsValue record;
  VpsDefaultValue(record, &point);
  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, record, &other); }), "Record passt nicht zum Record TPoint.");
  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, record, &point); }), "");
  EXPECT_NE(target.Ref, record.Ref);  // a record is copied

  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, TvpsValue(), &arrayType); }), "");
  ASSERT_EQ(target.Kind, vskArray);
  EXPECT_EQ(target.Array()->GetCount(), 3);
  EXPECT_EQ(target.Array()->GetLow(), 1);
  EXPECT_EQ(target.Array()->ItemPtr(0)->Kind, vskInt);
  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, Int(5), &arrayType); }), "Integer ist kein Array.");
  TvpsValue shared = Array(7);
  VpsCoerce(target, shared, &arrayType);
  EXPECT_EQ(target.Ref, shared.Ref);  // an array stays shared whatever its bounds

  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, Int(5), &objectType); }), "Integer ist kein Objekt.");
  EXPECT_EQ(ErrorOf([&] { VpsCoerce(target, Float(2.5), &intType); }),
            "2.5 ist keine Ganzzahl (Round/Trunc verwenden).");
  EXPECT_EQ(ErrorOf([] { VpsToObject(Int(1)); }), "Integer ist kein Objekt.");
}

TEST(ScriptValues, StaticArraysAndCounts) {
  TvpsType intType;
  intType.Kind = vtInt;
  TvpsType arrayType;
  arrayType.Kind = vtArray;
  arrayType.ElemType = &intType;
  arrayType.IsStatic = true;
  arrayType.StaticLow = 1;
  arrayType.StaticHigh = 3;
  TvpsValue a;
  VpsDefaultValue(a, &arrayType);
  EXPECT_EQ(a.Array()->GetCount(), 3);
  EXPECT_EQ(ErrorOf([&] { a.Array()->ItemPtr(3); }), "Arrayindex 4 außerhalb des Bereichs 1..3.");
  EXPECT_EQ(ErrorOf([&] { a.Array()->ItemPtr(-1); }), "Arrayindex 0 außerhalb des Bereichs 1..3.");

  TvpsValue five = TvpsValue();
  five.Kind = vskArray;
  five.Ref = std::make_shared<TvpsArrayData>(5, 0, &intType);
  for (int i = 0; i < 5; ++i) VpsInt(*five.Array()->ItemPtr(i), i + 10);
  five.Array()->SetCount(2);
  five.Array()->SetCount(4);
  ASSERT_EQ(five.Array()->GetCount(), 4);
  EXPECT_EQ(five.Array()->ItemPtr(1)->I, 11);
  EXPECT_EQ(five.Array()->ItemPtr(2)->Kind, vskInt);
  EXPECT_EQ(five.Array()->ItemPtr(2)->I, 0);
  EXPECT_EQ(ErrorOf([&] { five.Array()->SetCount(-1); }), "Negative Arraylänge.");
}

// Growing one by one moves the values with the storage now and then, past a megabyte into
// pages the array maps itself; a cut ends the values past the new length at once (what
// they held is let go) and gives a large block back to the allocator; growing again makes
// fresh defaults: the element type's, or nothing for an untyped array.
TEST(ScriptValues, ArrayStorageGrowsCutsAndGrowsAgain) {
  TvpsType stringType;
  stringType.Kind = vtString;
  TvpsArrayData typed(0, 0, &stringType);
  TvpsValue inner = Array(3);
  const int32_t large = 40000;  // 1.6 MB of values
  for (int32_t i = 0; i < large; ++i) {
    typed.SetCount(i + 1);
    ASSERT_EQ(typed.GetCount(), i + 1);
    ASSERT_GE(typed.Capacity(), typed.GetCount());
    *typed.ItemPtr(i) = i == 30000 ? inner : Str("v" + std::to_string(i));
  }
  EXPECT_EQ(VpsToUtf8(typed.ItemPtr(0)->S), "v0");
  EXPECT_EQ(VpsToUtf8(typed.ItemPtr(29999)->S), "v29999");
  EXPECT_EQ(VpsToUtf8(typed.ItemPtr(large - 1)->S), "v39999");
  EXPECT_EQ(inner.Ref.use_count(), 2);

  typed.SetCount(10);
  EXPECT_EQ(typed.GetCount(), 10);
  EXPECT_EQ(inner.Ref.use_count(), 1);  // the element that held it is gone
  EXPECT_EQ(VpsToUtf8(typed.ItemPtr(9)->S), "v9");
  EXPECT_EQ(ErrorOf([&] { typed.ItemPtr(10); }), "Arrayindex 10 außerhalb des Bereichs 0..9.");

  typed.SetCount(large);
  EXPECT_EQ(VpsToUtf8(typed.ItemPtr(9)->S), "v9");
  for (int32_t i : {10, 30000, large - 1}) {
    EXPECT_EQ(typed.ItemPtr(i)->Kind, vskString) << i;
    EXPECT_TRUE(typed.ItemPtr(i)->S.empty()) << i;
    EXPECT_FALSE(typed.ItemPtr(i)->Ref) << i;
  }
  *typed.ItemPtr(large - 1) = inner;
  typed.SetCount(large + 1);
  EXPECT_EQ(typed.ItemPtr(large - 1)->Ref, inner.Ref);
  typed.SetCount(0);
  EXPECT_EQ(typed.GetCount(), 0);
  EXPECT_EQ(inner.Ref.use_count(), 1);
  typed.SetCount(2);
  EXPECT_EQ(typed.ItemPtr(1)->Kind, vskString);

  TvpsValue untyped = Array(2);
  VpsInt(*untyped.Array()->ItemPtr(1), 7);
  untyped.Array()->SetCount(1);
  untyped.Array()->SetCount(3);
  EXPECT_EQ(untyped.Array()->ItemPtr(1)->Kind, vskNull);
  EXPECT_EQ(untyped.Array()->ItemPtr(1)->I, 0);
}

TEST(ScriptValues, RecordsAreCopiedArraysShared) {
  TvpsType intType;
  intType.Kind = vtInt;
  TvpsType inner;
  inner.Kind = vtRecord;
  inner.Fields = {{u"V", &intType}};
  TvpsType outer;
  outer.Kind = vtRecord;
  outer.Fields = {{u"Inner", &inner}, {u"N", &intType}};
  TvpsValue source;
  VpsDefaultValue(source, &outer);
  TvpsValue copy;
  VpsCopyValue(copy, source);
  VpsInt(*copy.Record()->FieldPtr(outer.FieldIndex(u"n")), 5);
  VpsInt(*copy.Record()->FieldPtr(0)->Record()->FieldPtr(0), 9);  // nested records are cloned too
  EXPECT_EQ(source.Record()->FieldPtr(1)->I, 0);
  EXPECT_EQ(source.Record()->FieldPtr(0)->Record()->FieldPtr(0)->I, 0);
  EXPECT_EQ(outer.FieldIndex(u"INNER"), 0);
  EXPECT_EQ(outer.FieldIndex(u"missing"), -1);

  TvpsValue array = Array(2);
  TvpsValue alias;
  VpsCopyValue(alias, array);
  VpsInt(*alias.Array()->ItemPtr(0), 7);
  EXPECT_EQ(array.Array()->ItemPtr(0)->I, 7);
}

TEST(ScriptValues, CompareAndEquals) {
  EXPECT_LT(Str("10").Compare(Int(9)), 0);  // text comparison
  EXPECT_LT(TvpsValue().Compare(Int(5)), 0);
  EXPECT_EQ(Float(1).Compare(Float(1 + 1E-13)), 0);
  EXPECT_LT(Float(1).Compare(Float(1 + 1E-11)), 0);
  EXPECT_EQ(Curr(10000).Compare(Bool(true)), 0);
  EXPECT_LT(Curr(5000).Compare(Int(1)), 0);
  // Integers beyond the currency range still compare with currency amounts.
  EXPECT_GT(Int(1000000000000000000).Compare(Curr(10000)), 0);
  EXPECT_LT(Curr(-10000).Compare(Int(std::numeric_limits<int64_t>::max())), 0);
  EXPECT_GT(Int(std::numeric_limits<int64_t>::max()).Compare(Int(std::numeric_limits<int64_t>::max() - 1)), 0);
  EXPECT_LT(Str("B").Compare(Str("a")), 0);  // ordinal, case significant
  EXPECT_EQ(ErrorOf([] { Array(1).Compare(Array(1)); }), "Array und Array lassen sich nicht vergleichen.");

  EXPECT_FALSE(Str("1").Equals(Int(1)));
  EXPECT_LE(Str("1").Compare(Int(1)), 0);
  EXPECT_TRUE(Bool(true).Equals(Int(1)));
  EXPECT_TRUE(TvpsValue().Equals(TvpsValue()));
  EXPECT_FALSE(TvpsValue().Equals(Int(0)));
  TvpsValue a = Array(1);
  TvpsValue b = a;
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.Equals(Array(1)));

  TvpsType intType;
  intType.Kind = vtInt;
  TvpsType r;
  r.Kind = vtRecord;
  r.Fields = {{u"X", &intType}};
  TvpsValue r1, r2;
  VpsDefaultValue(r1, &r);
  VpsDefaultValue(r2, &r);
  EXPECT_FALSE(r1.Equals(r2));
  EXPECT_EQ(ErrorOf([&] { r1.Equals(Int(1)); }), "");
}

TEST(ScriptValues, ErrorRecords) {
  EvpsCompileError positioned(u"Unerwartet: \"x\".", 3, 7);
  TvpsErrorInfo info = VpsErrorInfo(positioned);
  EXPECT_EQ(VpsToUtf8(info.FullMessage), "Zeile 3, Spalte 7: Unerwartet: \"x\".");
  EXPECT_EQ(VpsToUtf8(info.Message), "Unerwartet: \"x\".");
  EXPECT_EQ(info.Line, 3);
  EXPECT_EQ(info.Col, 7);
  EXPECT_TRUE(info.IsCompileError);
  EXPECT_STREQ(positioned.what(), "Zeile 3, Spalte 7: Unerwartet: \"x\".");

  EvpsRuntimeError runtime = VpsRuntimeError(u"Negative Arraylänge.");
  runtime.CallStack = u"Main";
  info = VpsErrorInfo(runtime);
  EXPECT_FALSE(info.IsCompileError);
  EXPECT_EQ(VpsToUtf8(info.Message), "Negative Arraylänge.");  // empty raw text: the full one
  EXPECT_EQ(VpsToUtf8(info.CallStack), "Main");

  info = VpsErrorInfo(std::runtime_error("Fehler"));
  EXPECT_EQ(VpsToUtf8(info.FullMessage), "Fehler");
  EXPECT_EQ(info.Line, 0);
}

TEST(ScriptValues, Utf8Edges) {
  EXPECT_EQ(VpsFromUtf8("Größe\xF0\x9F\x98\x80"), u"Größe\U0001F600");
  EXPECT_EQ(VpsToUtf8(u"Größe\U0001F600"), "Größe\xF0\x9F\x98\x80");
  EXPECT_EQ(VpsFromUtf8("a\xC0\x80" "b"), u"a\uFFFD\uFFFDb");
  EXPECT_EQ(VpsToUtf8(TvpsText(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(ScriptValues, DefaultsByTypeKind) {
  struct Case {
    TvpsTypeKind Type;
    TvpsKind Kind;
  };
  const Case cases[] = {{vtVariant, vskNull}, {vtObject, vskNull}, {vtBool, vskBool},     {vtInt, vskInt},
                        {vtFloat, vskFloat},  {vtDateTime, vskFloat}, {vtCurr, vskCurr}, {vtString, vskString},
                        {vtChar, vskString}};
  for (const Case& c : cases) {
    TvpsType type;
    type.Kind = c.Type;
    TvpsValue v = Int(7);
    VpsDefaultValue(v, &type);
    EXPECT_EQ(v.Kind, c.Kind) << int(c.Type);
    EXPECT_EQ(v.I, 0);  // every other field cleared
    // Elements made by a new length have the same defaults, also after a cut.
    TvpsArrayData items(2, 0, &type);
    *items.ItemPtr(1) = Str("x");
    items.SetCount(1);
    items.SetCount(3);
    for (int32_t i : {1, 2}) {
      EXPECT_EQ(items.ItemPtr(i)->Kind, c.Kind) << int(c.Type);
      EXPECT_EQ(items.ItemPtr(i)->I, 0);
      EXPECT_TRUE(items.ItemPtr(i)->S.empty());
    }
  }
  TvpsValue v = Str("x");
  VpsDefaultValue(v, nullptr);
  EXPECT_TRUE(v.IsNull());
  EXPECT_TRUE(v.S.empty());

  TvpsType dynamic;
  dynamic.Kind = vtArray;
  VpsDefaultValue(v, &dynamic);
  EXPECT_EQ(v.Array()->GetCount(), 0);
  EXPECT_EQ(v.Array()->GetLow(), 0);

  const char* names[] = {"nil", "Boolean", "Integer", "Double", "Currency", "String", "Array", "Record", "Objekt", "Routine"};
  for (int k = vskNull; k <= vskRoutine; ++k) {
    TvpsValue value;
    value.Kind = static_cast<TvpsKind>(k);
    EXPECT_EQ(VpsToUtf8(VpsKindName(value)), names[k]);
  }
  TvpsValue routine;
  routine.Kind = vskRoutine;
  EXPECT_EQ(Text(routine), "(Routine)");
  EXPECT_EQ(ErrorOf([&] { VpsToBool(routine); }), "Routine ist kein Wahrheitswert.");
}
