/*
 * Checks how names are registered for scripts and how script values reach the members of C++
 * objects, without running a script. One host class carries a description made of types and
 * accessor lambdas, and the access functions are handed only the object, a member name and script
 * values. They look the member up in the description, convert each value to the declared host type
 * and call the accessor; a read takes the same road back. Unknown properties are answered with
 * false, broken rules with an exception, whose text the tests compare word for word.
 */
#include "velPascalScript/Host.h"

#include <gtest/gtest.h>

using namespace velPascalScript;

namespace {

std::string U8(const TvpsText& t) { return VpsToUtf8(t); }
TvpsText U16(const std::string& s) { return VpsFromUtf8(s); }

TvpsValue Int(int64_t n) {
  TvpsValue v;
  VpsInt(v, n);
  return v;
}
TvpsValue Str(const std::string& s) {
  TvpsValue v;
  VpsStr(v, U16(s));
  return v;
}
TvpsValue Obj(TvpsObject* o) {
  TvpsValue v;
  VpsObject(v, o);
  return v;
}

// Runs f and gives back the message of the EvpsError it raised. An empty result means that nothing
// was raised, which is how the tables below mark their passing rows; an exception of another type
// passes through and fails the test.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const EvpsError& e) {
    return U8(e.Message());
  }
  return "";
}

// ---- A host class reached only through its description ---------------------------------

enum TColour { clRed, clGreen, clBlue };

struct TShape : TvpsObject {
  TvpsText ClassName() const override { return u"TShape"; }
  const TvpsClassInfo* ClassInfo() const override;
  bool Visible = false;
  int32_t Width = 0;
  char16_t Mark = u'x';
  TColour Colour = clRed;
  TShape* Link = nullptr;
  TvpsText Caption;  // a public field
  int32_t Cells[3] = {0, 0, 0};
  TvpsText Items[2] = {u"a", u"b"};
  TvpsText Secret = u"hidden";  // not in the description: scripts never see it
};

struct TOther : TvpsObject {
  TvpsText ClassName() const override { return u"TOther"; }
};

// The names stand in the order of TColour, because the accessors pass the enum's number through as
// it is: clGreen is 1 and must be the second name.
const TvpsHostType kColourType{htEnum, u"TColour", {u"clRed", u"clGreen", u"clBlue"}, nullptr, nullptr};
// Declared ahead of its definition because the two refer to each other: kShapeType needs the
// address of kShapeInfo, and the Link property inside kShapeInfo needs kShapeType.
extern const TvpsClassInfo kShapeInfo;
const TvpsHostType kShapeType{htClass, u"TShape", {}, &kShapeInfo, nullptr};

TvpsHostValue HInt(int64_t n) {
  TvpsHostValue v;
  v.Type = VpsHostType(htInt32);
  v.I = n;
  return v;
}
TvpsHostValue HStr(const TvpsText& s) {
  TvpsHostValue v;
  v.Type = VpsHostType(htString);
  v.S = s;
  return v;
}

// The cast is unchecked. It holds because kShapeInfo, whose lambdas use it, is reported by the
// ClassInfo() of TShape alone.
TShape& Me(TvpsObject& o) { return static_cast<TShape&>(o); }

// The initialiser goes by position: the name and a null pointer, then the properties, the public
// fields, the indexed properties, the methods and the constructors. Each property gives a name, a
// type, a reader and a writer; Area leaves its writer empty, which makes it read-only. Two methods
// share the name Grow and differ in their number of parameters.
const TvpsClassInfo kShapeInfo{
    u"TShape",
    nullptr,
    {
        {u"Visible", VpsHostType(htBool),
         [](TvpsObject& o) {
           TvpsHostValue v;
           v.Type = VpsHostType(htBool);
           v.I = Me(o).Visible;
           return v;
         },
         [](TvpsObject& o, const TvpsHostValue& v) { Me(o).Visible = v.I != 0; }},
        {u"Width", VpsHostType(htInt32), [](TvpsObject& o) { return HInt(Me(o).Width); },
         [](TvpsObject& o, const TvpsHostValue& v) { Me(o).Width = static_cast<int32_t>(v.I); }},
        {u"Mark", VpsHostType(htChar),
         [](TvpsObject& o) {
           // The character travels as its UTF-16 code unit in I; the script receives a text of one
           // character.
           TvpsHostValue v;
           v.Type = VpsHostType(htChar);
           v.I = Me(o).Mark;
           return v;
         },
         [](TvpsObject& o, const TvpsHostValue& v) { Me(o).Mark = static_cast<char16_t>(v.I); }},
        {u"Colour", &kColourType,
         [](TvpsObject& o) {
           TvpsHostValue v;
           v.Type = &kColourType;
           v.I = Me(o).Colour;
           return v;
         },
         [](TvpsObject& o, const TvpsHostValue& v) { Me(o).Colour = static_cast<TColour>(v.I); }},
        {u"Link", &kShapeType,
         [](TvpsObject& o) {
           // The pointer may be null, which a script sees as a null value. The writer's downcast
           // relies on the class check that comes before it: an object of another class is refused
           // and never gets there.
           TvpsHostValue v;
           v.Type = &kShapeType;
           v.Obj = Me(o).Link;
           return v;
         },
         [](TvpsObject& o, const TvpsHostValue& v) { Me(o).Link = static_cast<TShape*>(v.Obj); }},
        {u"Area", VpsHostType(htInt32), [](TvpsObject& o) { return HInt(Me(o).Width * 2); }, {}},
    },
    {{u"Caption", VpsHostType(htString), [](TvpsObject& o) { return HStr(Me(o).Caption); },
      [](TvpsObject& o, const TvpsHostValue& v) { Me(o).Caption = v.S; }}},
    {
        {u"Cells", {{u"Index", VpsHostType(htInt32), hpmValue}}, VpsHostType(htInt32), false,
         [](TvpsObject& o, const std::vector<TvpsHostValue>& ix) { return HInt(Me(o).Cells[ix[0].I]); },
         [](TvpsObject& o, const std::vector<TvpsHostValue>& ix, const TvpsHostValue& v) {
           // The index arrives already converted to the declared Int32, so a script's text "2" is
           // the number 2 by now.
           Me(o).Cells[ix[0].I] = static_cast<int32_t>(v.I);
         }},
        {u"Items", {{u"Index", VpsHostType(htInt32), hpmValue}}, VpsHostType(htString), true,
         [](TvpsObject& o, const std::vector<TvpsHostValue>& ix) { return HStr(Me(o).Items[ix[0].I]); },
         [](TvpsObject& o, const std::vector<TvpsHostValue>& ix, const TvpsHostValue& v) {
           Me(o).Items[ix[0].I] = v.S;
         }},
    },
    {
        {u"Grow", {{u"By", VpsHostType(htInt32), hpmValue}}, VpsHostType(htInt32),
         [](TvpsObject& o, std::vector<TvpsHostValue>& a) {
           Me(o).Width += static_cast<int32_t>(a[0].I);
           return HInt(Me(o).Width);
         }},
        {u"Grow", {{u"By", VpsHostType(htInt32), hpmValue}, {u"Times", VpsHostType(htInt32), hpmValue}},
         VpsHostType(htInt32),
         [](TvpsObject& o, std::vector<TvpsHostValue>& a) {
           Me(o).Width += static_cast<int32_t>(a[0].I * a[1].I);
           return HInt(Me(o).Width);
         }},
        {u"Swap", {{u"A", VpsHostType(htInt32), hpmVar}}, nullptr,
         [](TvpsObject&, std::vector<TvpsHostValue>&) { return TvpsHostValue(); }},
        {u"Fetch", {{u"A", VpsHostType(htInt32), hpmOut}}, nullptr,
         [](TvpsObject&, std::vector<TvpsHostValue>&) { return TvpsHostValue(); }},
        {u"Reset", {}, nullptr,
         [](TvpsObject& o, std::vector<TvpsHostValue>&) {
           // The null result type above marks a method without a result. The empty host value
           // returned for it becomes null in the script.
           Me(o).Width = 0;
           return TvpsHostValue();
         }},
    },
    {
        {{}, [](std::vector<TvpsHostValue>&) { return std::make_unique<TShape>(); }},
        {{{u"Width", VpsHostType(htInt32), hpmValue}},
         [](std::vector<TvpsHostValue>& a) {
           auto s = std::make_unique<TShape>();
           s->Width = static_cast<int32_t>(a[0].I);
           return s;
         }},
    }};

const TvpsClassInfo* TShape::ClassInfo() const { return &kShapeInfo; }

// A class whose description offers no constructor at all.
const TvpsClassInfo kSealedInfo{u"TSealed", nullptr, {}, {}, {}, {}, {}};

// ---- Registry --------------------------------------------------------------------------

TEST(HostRegistry, OneNameSpaceAcrossKindsAndValidNames) {
  TShape report;
  // Register makes the one call that must fail, on a registry where Report, Run and MaxRows are
  // already taken. Names clash regardless of case and across kinds, and the message quotes the
  // name as the caller wrote it, so REPORT clashes with Report but is reported as REPORT.
  struct Case {
    const char* Name;
    std::function<void(TvpsHostRegistry&)> Register;
    const char* Error;
  };
  auto fn = [](const TvpsArgs&) { return TvpsValue(); };
  const Case cases[] = {
      {"function after object", [&](TvpsHostRegistry& r) { r.AddFunction(u"report", 0, 0, fn); },
       "\"report\" ist bereits als Objekt registriert."},
      {"variable after object", [&](TvpsHostRegistry& r) { r.AddVariable(u"REPORT", [] { return TvpsValue(); }); },
       "\"REPORT\" ist bereits als Objekt registriert."},
      {"constant after function", [&](TvpsHostRegistry& r) { r.AddConstant(u"Run", Int(1)); },
       "\"Run\" ist bereits als Funktion registriert."},
      {"class after constant", [&](TvpsHostRegistry& r) {
         // Static, so that the address given to AddClass stays valid after the lambda has
         // returned.
         static const TvpsClassInfo info{u"MAXROWS", nullptr, {}, {}, {}, {}, {}};
         r.AddClass(&info);
       }, "\"MAXROWS\" ist bereits als Konstante registriert."},
      {"SetObject on a function", [&](TvpsHostRegistry& r) { r.SetObject(u"run", &report); },
       "\"run\" ist bereits als Funktion registriert."},
      {"leading digit", [&](TvpsHostRegistry& r) { r.AddFunction(u"1abc", 0, 0, fn); },
       "\"1abc\" ist kein gültiger Name."},
      {"blank inside", [&](TvpsHostRegistry& r) { r.AddObject(u"my obj", &report); }, "\"my obj\" ist kein gültiger Name."},
      {"empty", [&](TvpsHostRegistry& r) { r.AddConstant(u"", Int(1)); }, "\"\" ist kein gültiger Name."},
      {"umlaut", [&](TvpsHostRegistry& r) { r.AddVariable(u"Größe", [] { return TvpsValue(); }); },
       "\"Größe\" ist kein gültiger Name."},
  };
  for (const Case& c : cases) {
    TvpsHostRegistry r;
    r.AddObject(u"Report", &report);
    r.AddFunction(u"Run", 0, 0, fn);
    r.AddConstant(u"MaxRows", Int(10));
    EXPECT_EQ(ErrorOf([&] { c.Register(r); }), c.Error) << c.Name;
    // A failed registration adds nothing.
    EXPECT_EQ(r.FunctionCount(), 1) << c.Name;
    EXPECT_EQ(r.FindObject(u"Report"), 0) << c.Name;
    EXPECT_EQ(r.FindObject(u"my obj"), -1) << c.Name;
  }
}

TEST(HostRegistry, ClassesSetObjectAndLookups) {
  TvpsHostRegistry r;
  r.AddClass(&kShapeInfo);
  r.AddClass(&kShapeInfo);  // harmless
  EXPECT_EQ(r.FindClass(u"tshape"), 0);
  EXPECT_EQ(r.FindClass(u"TSHAPE"), 0);
  EXPECT_EQ(r.ClassAt(0), &kShapeInfo);
  EXPECT_EQ(ErrorOf([&] { r.AddObject(u"TShape", nullptr); }), "\"TShape\" ist bereits als Klasse registriert.");

  TShape a, b;
  r.AddObject(u"First", &a);
  r.AddObject(u"Second", &a);
  // Replaces the pointer in the slot that First already has, so index 0 stays with that name. A
  // name not seen before, such as Third below, is appended and gets the next index, 2.
  r.SetObject(u"first", &b);
  EXPECT_EQ(r.FindObject(u"First"), 0);
  EXPECT_EQ(r.ObjectAt(0), &b);
  r.SetObject(u"Third", &a);
  EXPECT_EQ(r.FindObject(u"third"), 2);

  TvpsValue c;
  r.AddConstant(u"Limit", Int(7));
  ASSERT_TRUE(r.FindConstant(u"LIMIT", c));
  EXPECT_EQ(c.I, 7);
  EXPECT_FALSE(r.FindConstant(u"Nope", c));
  EXPECT_THROW(r.FunctionAt(0), std::out_of_range);

  r.Clear();
  EXPECT_EQ(r.FindClass(u"TShape"), -1);
  r.AddObject(u"TShape", &a);  // the name is free again
}

// ---- Host-object access ----------------------------------------------------------------

TEST(HostAccess, PropertyConversionsAndTheirMessages) {
  TShape s;
  struct Case {
    const char* Member;
    TvpsValue Value;
    const char* Error;
    std::function<bool(const TShape&)> Check;
  };
  // The rows share one shape, so each check looks only at the member its row has just set. A
  // number text may have blanks around it; an enum takes its name in any case, its name qualified
  // by the type, or its number. Rows that must fail give the message and no check.
  const Case cases[] = {
      {"Visible", Int(1), "", [](const TShape& x) { return x.Visible; }},
      {"Width", Str("1"), "", [](const TShape& x) { return x.Width == 1; }},
      {"width", Str(" 42 "), "", [](const TShape& x) { return x.Width == 42; }},
      {"Width", Str("abc"), "\"abc\" ist keine Ganzzahl.", nullptr},
      {"Mark", Str("q"), "", [](const TShape& x) { return x.Mark == u'q'; }},
      {"Mark", Str("ab"), "'ab' ist kein einzelnes Zeichen.", nullptr},
      {"Mark", Int(12), "12 ist kein einzelnes Zeichen.", nullptr},
      {"Colour", Str("CLGREEN"), "", [](const TShape& x) { return x.Colour == clGreen; }},
      {"Colour", Str("TColour.clBlue"), "", [](const TShape& x) { return x.Colour == clBlue; }},
      {"Colour", Int(0), "", [](const TShape& x) { return x.Colour == clRed; }},
      {"Colour", Str("purple"), "\"purple\" ist kein Wert von TColour.", nullptr},
      {"Area", Int(3), "TShape.Area ist nur lesbar.", nullptr},
      {"Caption", Int(5), "", [](const TShape& x) { return x.Caption == u"5"; }},
  };
  for (const Case& c : cases) {
    std::string error = ErrorOf([&] { EXPECT_TRUE(VpsSetProperty(&s, U16(c.Member), c.Value)); });
    EXPECT_EQ(error, c.Error) << c.Member;
    if (c.Check) {
      EXPECT_TRUE(c.Check(s)) << c.Member;
    }
  }
  // An unknown name is answered with false and not with an exception. A nil object does raise,
  // since there is nothing to search.
  EXPECT_FALSE(VpsSetProperty(&s, u"Secret", Str("x")));
  EXPECT_EQ(s.Secret, u"hidden");
  EXPECT_EQ(ErrorOf([] { VpsSetProperty(nullptr, u"Width", Int(1)); }), "Zugriff auf Width über nil.");
}

TEST(HostAccess, ObjectPropertiesRefuseUnrelatedClasses) {
  TShape s, t;
  TOther other;
  EXPECT_TRUE(VpsSetProperty(&s, u"Link", Obj(&t)));
  EXPECT_EQ(s.Link, &t);
  EXPECT_EQ(ErrorOf([&] { VpsSetProperty(&s, u"Link", Obj(&other)); }), "TOther ist kein TShape.");
  EXPECT_TRUE(VpsSetProperty(&s, u"Link", TvpsValue()));
  EXPECT_EQ(s.Link, nullptr);
}

TEST(HostAccess, ReadingPropertiesFieldsAndClassName) {
  TShape s;
  s.Width = 21;
  s.Caption = u"Kopf";
  TvpsValue v;
  ASSERT_TRUE(VpsGetProperty(&s, u"AREA", v));
  EXPECT_EQ(v.Kind, vskInt);
  EXPECT_EQ(v.I, 42);
  ASSERT_TRUE(VpsGetProperty(&s, u"caption", v));
  EXPECT_EQ(v.S, u"Kopf");
  ASSERT_TRUE(VpsGetProperty(&s, u"Colour", v));
  // An enum reaches the script as its number, not its name.
  EXPECT_EQ(v.Kind, vskInt);
  ASSERT_TRUE(VpsGetProperty(&s, u"Mark", v));
  EXPECT_EQ(v.S, u"x");
  ASSERT_TRUE(VpsGetProperty(&s, u"Link", v));
  EXPECT_EQ(v.Kind, vskNull);
  ASSERT_TRUE(VpsGetProperty(&s, u"classname", v));
  EXPECT_EQ(v.S, u"TShape");
  TOther other;  // no description: only its class name
  ASSERT_TRUE(VpsGetProperty(&other, u"ClassName", v));
  EXPECT_EQ(v.S, u"TOther");
  EXPECT_FALSE(VpsGetProperty(&s, u"Secret", v));
  EXPECT_FALSE(VpsGetProperty(&other, u"Width", v));
}

TEST(HostAccess, MethodsOverloadsAndParameterModes) {
  TShape s;
  // The calls build on one Width: 0 + 3 = 3, then 3 + 2 * 5 = 13.
  EXPECT_EQ(VpsInvokeMethod(&s, u"grow", {Int(3)}).I, 3);
  EXPECT_EQ(VpsInvokeMethod(&s, u"Grow", {Int(2), Int(5)}).I, 13);
  // No overload takes three arguments, and the message then names the count of the first Grow in
  // the description, 1.
  EXPECT_EQ(ErrorOf([&] { VpsInvokeMethod(&s, u"Grow", {Int(1), Int(2), Int(3)}); }),
            "Grow erwartet 1 Argument(e), übergeben: 3.");
  EXPECT_EQ(ErrorOf([&] { VpsInvokeMethod(&s, u"Grow", {Str("x")}); }), "\"x\" ist keine Ganzzahl.");
  // The refusal comes from the parameter's mode and not from the method, whose lambda would simply
  // return. An out parameter gets the same wording as a var parameter.
  EXPECT_EQ(ErrorOf([&] { VpsInvokeMethod(&s, u"Swap", {Int(1)}); }),
            "Swap: var-Parameter von Host-Methoden werden nicht unterstützt.");
  EXPECT_EQ(ErrorOf([&] { VpsInvokeMethod(&s, u"Fetch", {Int(1)}); }),
            "Fetch: var-Parameter von Host-Methoden werden nicht unterstützt.");
  EXPECT_EQ(VpsInvokeMethod(&s, u"Reset", {}).Kind, vskNull);
  EXPECT_EQ(s.Width, 0);
  EXPECT_EQ(ErrorOf([&] { VpsInvokeMethod(&s, u"Explode", {}); }), "TShape hat keine Methode Explode.");
  EXPECT_EQ(ErrorOf([&] { VpsInvokeMethod(nullptr, u"Grow", {}); }), "Aufruf von Grow über nil.");
  EXPECT_TRUE(VpsHasMethod(&s, u"GROW"));
  // Free counts as a method although the description does not list it.
  EXPECT_TRUE(VpsHasMethod(&s, u"Free"));
  EXPECT_FALSE(VpsHasMethod(&s, u"Width"));
  EXPECT_FALSE(VpsHasMethod(nullptr, u"Grow"));
}

TEST(HostAccess, IndexedPropertiesByNameAndDefault) {
  TShape s;
  EXPECT_TRUE(VpsSetIndexedProperty(&s, u"cells", {Str("2")}, Int(9)));
  EXPECT_EQ(s.Cells[2], 9);
  TvpsValue v;
  ASSERT_TRUE(VpsGetIndexedProperty(&s, u"Cells", {Int(2)}, v));
  EXPECT_EQ(v.I, 9);
  ASSERT_TRUE(VpsGetIndexedProperty(&s, u"", {Int(1)}, v));  // the default property
  EXPECT_EQ(v.S, u"b");
  EXPECT_TRUE(VpsSetIndexedProperty(&s, u"", {Int(0)}, Str("z")));
  EXPECT_EQ(s.Items[0], u"z");
  EXPECT_FALSE(VpsGetIndexedProperty(&s, u"Rows", {Int(0)}, v));
  EXPECT_EQ(ErrorOf([&] { VpsGetIndexedProperty(&s, u"Cells", {Int(0), Int(1)}, v); }),
            "Cells erwartet 1 Index(e), übergeben: 2.");
  EXPECT_EQ(ErrorOf([&] { VpsGetIndexedProperty(nullptr, u"Cells", {Int(0)}, v); }), "Indexzugriff über nil.");
  TOther other;
  EXPECT_FALSE(VpsGetIndexedProperty(&other, u"", {Int(0)}, v));
}

TEST(HostAccess, ConstructorsByArgumentCountAndNoneWithoutOne) {
  // The constructor is picked by the number of arguments: none gives the plain shape, one sets
  // Width, and for two there is no entry.
  auto plain = VpsCreateObject(&kShapeInfo, {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->ClassName(), u"TShape");
  auto sized = VpsCreateObject(&kShapeInfo, {Int(8)});
  EXPECT_EQ(static_cast<TShape&>(*sized).Width, 8);
  EXPECT_EQ(ErrorOf([] { VpsCreateObject(&kShapeInfo, {Int(1), Int(2)}); }),
            "TShape.Create mit 2 Argument(en) gibt es nicht.");
  // Without a public Create the class is refused, also with no arguments.
  EXPECT_EQ(ErrorOf([] { VpsCreateObject(&kSealedInfo, {}); }), "TSealed.Create mit 0 Argument(en) gibt es nicht.");
}

// Counts its live instances in the caller's variable, held by reference, so that variable must
// outlive each object.
struct TCounted : TvpsObject {
  explicit TCounted(int& alive) : Alive(alive) { ++Alive; }
  ~TCounted() override { --Alive; }
  TvpsText ClassName() const override { return u"TCounted"; }
  int& Alive;
};

TEST(HostAccess, FreeReleasesOnlyWhatTheScriptCreated) {
  int alive = 0;
  TvpsCreatedObjects created;
  TvpsObject* mine = created.Add(std::make_unique<TCounted>(alive));
  TCounted hosts(alive);
  EXPECT_EQ(alive, 2);
  // hosts lives on the stack and is not in the list, so Free must leave it alone; deleting it
  // would be undefined behaviour.
  EXPECT_EQ(VpsInvokeMethod(&hosts, u"Free", {}, &created).Kind, vskNull);
  EXPECT_EQ(alive, 2);  // the host's object stays
  VpsInvokeMethod(&hosts, u"free", {}, nullptr);
  EXPECT_EQ(alive, 2);
  // This one is in the list, so Free destroys it and drops it from the list, which leaves hosts as
  // the one live object. The pointer mine must not be used after this.
  VpsInvokeMethod(mine, u"Free", {}, &created);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(created.Count(), 0u);
}

TEST(HostAccess, HostValuesToScriptValues) {
  // A fresh host value has no type and reads as null. From here on h is reused, with Type deciding
  // which member is read: C, F or Var.
  TvpsHostValue h;
  EXPECT_EQ(VpsFromHostValue(h).Kind, vskNull);
  h.Type = VpsHostType(htCurr);
  h.C = 25000;
  EXPECT_EQ(VpsFromHostValue(h).Kind, vskCurr);
  h.Type = VpsHostType(htDateTime);
  h.F = 2.5;
  EXPECT_EQ(VpsFromHostValue(h).Kind, vskFloat);
  h.Type = VpsHostType(htVariant);
  // A number inside a variant comes out as text, so the check is for "12" and not for 12.
  VpsInt(h.Var, 12);
  TvpsValue v = VpsFromHostValue(h);
  EXPECT_EQ(v.Kind, vskString);
  EXPECT_EQ(v.S, u"12");
  static const TvpsHostType intArray{htArray, u"TIntArray", {}, nullptr, VpsHostType(htInt32)};
  TvpsHostValue arr;
  arr.Type = &intArray;
  arr.Items = {HInt(4), HInt(5)};
  v = VpsFromHostValue(arr);
  ASSERT_EQ(v.Kind, vskArray);
  EXPECT_EQ(v.Array()->GetCount(), 2);
  EXPECT_EQ(v.Array()->GetLow(), 0);
  EXPECT_EQ(v.Array()->ItemPtr(1)->I, 5);

  // In this direction a variant keeps the script's kind: a text stays a text and a number stays a
  // number, unlike the reading above.
  TvpsHostValue var = VpsToHostValue(Str("t"), VpsHostType(htVariant));
  EXPECT_EQ(var.Var.Kind, vskString);
  var = VpsToHostValue(Int(3), VpsHostType(htVariant));
  EXPECT_EQ(var.Var.Kind, vskInt);
  EXPECT_EQ(ErrorOf([] { VpsToHostValue(Int(1), VpsHostType(htOther)); }), "Typ Pointer kann nicht übergeben werden.");
}

}  // namespace
