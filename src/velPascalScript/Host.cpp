/*
 * Keeps the names a host offers to scripts and carries values between the script and host objects.
 * The registry stores entries in lists, and a lookup returns a position that holds until Clear,
 * because entries are only appended or changed in place. Access to a host object runs in one
 * pattern: find the member in the class description or its parents, convert the script values with
 * VpsToHostValue, call the host's function and convert any result back with VpsFromHostValue.
 * Registration errors are raised as EvpsError, errors in using an object as runtime errors.
 */
#include "velPascalScript/Host.h"

#include <stdexcept>

namespace velPascalScript {

namespace {

// Names are limited to ASCII, so lowering them with VpsLowerAscii is enough to build the
// registry's keys.
bool IsNameStart(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

bool IsValidName(const TvpsText& name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char16_t c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

TvpsText Quote(const TvpsText& s) { return u"\"" + s + u"\""; }

template <class List>
int32_t FindByName(const List& list, const TvpsText& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (VpsSameName(list[i].Name, name)) return static_cast<int32_t>(i);
  return -1;
}

// The search goes from the class up to its parents, so a property declared again in a derived
// class hides the inherited one. A null class finds nothing. The result points into the class
// description and is not owned.
const TvpsPropertyInfo* FindProperty(const TvpsClassInfo* cls, const TvpsText& name, bool fields) {
  for (; cls; cls = cls->Parent)
    for (const TvpsPropertyInfo& p : fields ? cls->Fields : cls->Properties)
      if (VpsSameName(p.Name, name)) return &p;
  return nullptr;
}

// The method of that name whose parameter count equals count; else the first of that name
// (so that the count error names it); nullptr when the class has none.
const TvpsMethodInfo* FindMethod(const TvpsClassInfo* cls, const TvpsText& name, size_t count) {
  const TvpsMethodInfo* first = nullptr;
  for (; cls; cls = cls->Parent)
    for (const TvpsMethodInfo& m : cls->Methods) {
      if (!VpsSameName(m.Name, name)) continue;
      // An exact count in a parent beats the bare name in the derived class: with Add(a) here and
      // Add(a, b) in the parent, a call with two arguments gets the parent's. With three it gets
      // Add(a), and PrepareArgs then reports the count.
      if (m.Params.size() == count) return &m;
      if (!first) first = &m;
    }
  return first;
}

// An empty name asks for the default property, the one meant when an object is indexed directly.
const TvpsIndexedPropertyInfo* FindIndexed(const TvpsClassInfo* cls, const TvpsText& name) {
  for (; cls; cls = cls->Parent)
    for (const TvpsIndexedPropertyInfo& p : cls->IndexedProperties)
      if (name.empty() ? p.IsDefault : VpsSameName(p.Name, name)) return &p;
  return nullptr;
}

std::vector<TvpsHostValue> PrepareArgs(const TvpsText& name, const std::vector<TvpsHostParam>& params,
                                       const TvpsArgs& args) {
  // Checked before the loop, which runs over params and reads args at the same position.
  if (params.size() != args.size())
    throw VpsRuntimeError(name + u" erwartet " + VpsIntText(static_cast<int64_t>(params.size())) +
                          u" Argument(e), übergeben: " + VpsIntText(static_cast<int64_t>(args.size())) + u".");
  std::vector<TvpsHostValue> out;
  out.reserve(args.size());
  for (size_t i = 0; i < params.size(); ++i) {
    // Arguments are passed as converted copies, so nothing the method wrote to one would find its
    // way back to the script's variable.
    if (params[i].Mode == hpmVar || params[i].Mode == hpmOut)
      throw VpsRuntimeError(name + u": var-Parameter von Host-Methoden werden nicht unterstützt.");
    out.push_back(VpsToHostValue(args[i], params[i].Type));
  }
  return out;
}

std::vector<TvpsHostValue> PrepareIndexes(const TvpsIndexedPropertyInfo& prop, const TvpsArgs& indexes) {
  // The loop below runs over the given indexes, so this check also keeps prop.Indexes[i] in range.
  if (prop.Indexes.size() != indexes.size())
    throw VpsRuntimeError(prop.Name + u" erwartet " + VpsIntText(static_cast<int64_t>(prop.Indexes.size())) +
                          u" Index(e), übergeben: " + VpsIntText(static_cast<int64_t>(indexes.size())) + u".");
  std::vector<TvpsHostValue> out;
  for (size_t i = 0; i < indexes.size(); ++i) out.push_back(VpsToHostValue(indexes[i], prop.Indexes[i].Type));
  return out;
}

// Prefers the name in the class description and falls back to the object's own. The callers have
// ruled out nil before.
TvpsText ClassNameOf(TvpsObject* obj) {
  const TvpsClassInfo* cls = obj->ClassInfo();
  return cls ? cls->Name : obj->ClassName();
}

}  // namespace

// The kind is used directly as the position in the table, so the entries must stand in the order
// of the enum. The table is static, which keeps the returned pointers valid. Its class entry names
// no particular class and therefore accepts objects of any class in VpsToHostValue.
const TvpsHostType* VpsHostType(TvpsHostTypeKind kind) {
  static const TvpsHostType types[] = {
      {htNone, u"", {}, nullptr, nullptr},          {htInt32, u"Integer", {}, nullptr, nullptr},
      {htInt64, u"Int64", {}, nullptr, nullptr},    {htChar, u"Char", {}, nullptr, nullptr},
      {htBool, u"Boolean", {}, nullptr, nullptr},   {htEnum, u"Enum", {}, nullptr, nullptr},
      {htCurr, u"Currency", {}, nullptr, nullptr},  {htFloat, u"Double", {}, nullptr, nullptr},
      {htDateTime, u"TDateTime", {}, nullptr, nullptr}, {htString, u"string", {}, nullptr, nullptr},
      {htClass, u"TObject", {}, nullptr, nullptr},  {htVariant, u"Variant", {}, nullptr, nullptr},
      {htArray, u"array", {}, nullptr, nullptr},    {htOther, u"Pointer", {}, nullptr, nullptr}};
  return &types[kind];
}

// A class inherits from itself here. Descriptions are compared by address, so a class needs one
// shared description, not equal copies.
bool TvpsClassInfo::InheritsFrom(const TvpsClassInfo* other) const {
  for (const TvpsClassInfo* c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

// ---- Registry --------------------------------------------------------------------------

void TvpsHostRegistry::Clear() {
  // Objects and classes are held as plain pointers, so clearing destroys neither. Positions handed
  // out earlier are no longer valid, and the names are free again.
  FFunctions.clear();
  FVariables.clear();
  FObjects.clear();
  FConstants.clear();
  FClasses.clear();
  FNames.clear();
}

// All kinds share one set of names within a registry: a function Foo rules out a constant foo. The
// Add methods call this before they store anything, so a refused name leaves the lists unchanged.
void TvpsHostRegistry::RegisterName(const TvpsText& name, const char16_t* kind) {
  if (!IsValidName(name)) throw EvpsError(Quote(name) + u" ist kein gültiger Name.");
  TvpsText key = VpsLowerAscii(name);
  auto it = FNames.find(key);
  if (it != FNames.end()) throw EvpsError(Quote(name) + u" ist bereits als " + it->second + u" registriert.");
  FNames.emplace(std::move(key), kind);
}

void TvpsHostRegistry::AddFunction(const TvpsText& name, int32_t minArgs, int32_t maxArgs,
                                   TvpsNativeFunction func, bool isProcedure) {
  RegisterName(name, u"Funktion");
  FFunctions.push_back({name, minArgs, maxArgs, std::move(func), isProcedure});
}

void TvpsHostRegistry::AddVariable(const TvpsText& name, TvpsGetter getter, TvpsSetter setter) {
  RegisterName(name, u"Variable");
  FVariables.push_back({name, std::move(getter), std::move(setter)});
}

void TvpsHostRegistry::AddObject(const TvpsText& name, TvpsObject* obj) {
  RegisterName(name, u"Objekt");
  FObjects.push_back({name, obj});
}

void TvpsHostRegistry::SetObject(const TvpsText& name, TvpsObject* obj) {
  int32_t index = FindObject(name);
  // Replacing in place keeps the position that bound programs use; AddObject would refuse the name
  // as already registered.
  if (index >= 0)
    FObjects[index].Obj = obj;
  else
    AddObject(name, obj);
}

void TvpsHostRegistry::AddConstant(const TvpsText& name, const TvpsValue& value) {
  RegisterName(name, u"Konstante");
  TvpsValue copy;
  VpsCopyValue(copy, value);
  // RegisterName has refused duplicates under the same lowered key, so this always inserts and
  // never overwrites a constant.
  FConstants[VpsLowerAscii(name)] = std::move(copy);
}

void TvpsHostRegistry::AddClass(const TvpsClassInfo* cls) {
  // Registering a class again is silently ignored, and the first description of that name stays.
  // If the name belongs to another kind of entry, RegisterName raises.
  if (FindClass(cls->Name) >= 0) return;
  RegisterName(cls->Name, u"Klasse");
  FClasses.push_back(cls);
}

int32_t TvpsHostRegistry::FindFunction(const TvpsText& name) const { return FindByName(FFunctions, name); }
int32_t TvpsHostRegistry::FindVariable(const TvpsText& name) const { return FindByName(FVariables, name); }
int32_t TvpsHostRegistry::FindObject(const TvpsText& name) const { return FindByName(FObjects, name); }

int32_t TvpsHostRegistry::FindClass(const TvpsText& name) const {
  for (size_t i = 0; i < FClasses.size(); ++i)
    if (VpsSameName(FClasses[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

bool TvpsHostRegistry::FindConstant(const TvpsText& name, TvpsValue& value) const {
  // The key must be lowered just as in AddConstant. When nothing is found, value keeps its old
  // content.
  auto it = FConstants.find(VpsLowerAscii(name));
  if (it == FConstants.end()) return false;
  value = it->second;
  return true;
}

std::vector<TvpsText> TvpsHostRegistry::FunctionNames() const {
  std::vector<TvpsText> out;
  for (const TvpsHostFunction& f : FFunctions) out.push_back(f.Name);
  return out;
}

// ---- Created objects -------------------------------------------------------------------

TvpsObject* TvpsCreatedObjects::Add(std::unique_ptr<TvpsObject> obj) {
  // Fetched before the move below, after which obj would be empty. The map owns the object; the
  // raw pointer serves as key and result.
  TvpsObject* raw = obj.get();
  FObjects.emplace(raw, std::move(obj));
  return raw;
}

bool TvpsCreatedObjects::Contains(const TvpsObject* obj) const { return FObjects.count(obj) != 0; }

// Erasing the entry destroys the object. The pointer is only looked up, not followed, so an object
// of the host or one already released simply yields false.
bool TvpsCreatedObjects::Release(TvpsObject* obj) { return FObjects.erase(obj) != 0; }

// ---- Conversions -----------------------------------------------------------------------

TvpsValue VpsFromHostValue(const TvpsHostValue& value) {
  // This initial value is also the result for a missing type, for htNone and for a null object.
  TvpsValue out;
  if (!value.Type) return out;
  switch (value.Type->Kind) {
    case htNone:
      break;
    case htInt32:
    case htInt64:
    // Enums reach the script as their number, although VpsToHostValue accepts their names as well.
    case htEnum:
      VpsInt(out, value.I);
      break;
    case htChar:
      // The script gets a character as a string of one code unit: 65 becomes "A".
      VpsStr(out, TvpsText(1, static_cast<char16_t>(value.I)));
      break;
    case htString:
    case htOther:
      VpsStr(out, value.S);
      break;
    case htBool:
      VpsBool(out, value.I != 0);
      break;
    case htCurr:
      VpsCurr(out, value.C);
      break;
    case htFloat:
    case htDateTime:
      VpsFloat(out, value.F);
      break;
    case htClass:
      if (value.Obj) VpsObject(out, value.Obj);
      break;
    case htVariant:
      // A variant arrives as text even when it holds a number: 5 becomes "5".
      VpsStr(out, VpsToText(value.Var));
      break;
    case htArray: {
      VpsNewArray(out, static_cast<int32_t>(value.Items.size()));
      IvpsArray* array = out.Array();
      for (size_t i = 0; i < value.Items.size(); ++i)
        *array->ItemPtr(static_cast<int32_t>(i)) = VpsFromHostValue(value.Items[i]);
      break;
    }
  }
  return out;
}

TvpsHostValue VpsToHostValue(const TvpsValue& value, const TvpsHostType* type) {
  TvpsHostValue out;
  out.Type = type;
  if (!type) return out;
  switch (type->Kind) {
    case htNone:
      out.Type = nullptr;
      break;
    case htInt32: {
      int64_t n = VpsToInt(value);
      // Keeps the low 32 bits instead of raising on overflow: 4294967297 becomes 1 and 2147483648
      // becomes -2147483648. The steps through unsigned types make the cut well defined.
      out.I = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
      break;
    }
    case htInt64:
      out.I = VpsToInt(value);
      break;
    case htChar: {
      TvpsText text = VpsToText(value);
      // Exactly one UTF-16 code unit is accepted, so an empty text and a character made of a
      // surrogate pair are both refused.
      if (text.size() != 1) throw VpsRuntimeError(value.DisplayText() + u" ist kein einzelnes Zeichen.");
      out.I = text[0];
      break;
    }
    case htBool:
      out.I = VpsToBool(value) ? 1 : 0;
      break;
    case htEnum: {
      // A string is taken as a value name, with or without the type in front. With type TMode and
      // the names Slow and Fast, "TMode.Fast" loses the 6 characters of "TMode." and gives 1.
      // Digits in a string are not read as a number; they end in the error below.
      if (value.Kind == vskString) {
        TvpsText name = value.S;
        TvpsText prefix = type->Name + u".";
        if (name.size() > prefix.size() && VpsSameName(name.substr(0, prefix.size()), prefix))
          name = name.substr(prefix.size());
        for (size_t i = 0; i < type->EnumNames.size(); ++i)
          if (VpsSameName(type->EnumNames[i], name)) {
            out.I = static_cast<int64_t>(i);
            return out;
          }
        throw VpsRuntimeError(Quote(value.S) + u" ist kein Wert von " + type->Name + u".");
      }
      out.I = VpsToInt(value);
      break;
    }
    case htCurr:
      out.C = VpsToCurr(value);
      break;
    case htFloat:
    case htDateTime:
      out.F = VpsToFloat(value);
      break;
    case htString:
      out.S = VpsToText(value);
      break;
    case htClass: {
      TvpsObject* obj = VpsToObject(value);
      // Nil passes for any class type. When a class is required, an object without a class
      // description is refused, because its ancestry cannot be checked.
      if (obj && type->ClassRef) {
        const TvpsClassInfo* cls = obj->ClassInfo();
        if (!cls || !cls->InheritsFrom(type->ClassRef))
          throw VpsRuntimeError(obj->ClassName() + u" ist kein " + type->Name + u".");
      }
      out.Obj = obj;
      break;
    }
    case htVariant:
      // Simple values keep their kind inside the variant; everything else is passed as its text.
      switch (value.Kind) {
        case vskBool:
        case vskInt:
        case vskFloat:
        case vskCurr:
          out.Var = value;
          break;
        default:
          VpsStr(out.Var, VpsToText(value));
      }
      break;
    case htArray:
    // These two kinds go one way only: VpsFromHostValue can bring them to the script, but they
    // cannot be arguments.
    case htOther:
      throw VpsRuntimeError(u"Typ " + type->Name + u" kann nicht übergeben werden.");
  }
  return out;
}

// ---- Host-object access ----------------------------------------------------------------

const TvpsPropertyInfo* VpsFindPropertyInfo(const TvpsClassInfo* cls, const TvpsText& name, bool fields) {
  return FindProperty(cls, name, fields);
}

// A readable property comes first, then a readable field, then the built-in ClassName, so a class
// that declares its own ClassName wins. A property without a reader does not end the search. False
// means that nothing readable has this name, and value is then unchanged.
bool VpsGetProperty(TvpsObject* obj, const TvpsText& name, TvpsValue& value) {
  if (!obj) throw VpsRuntimeError(u"Zugriff auf " + name + u" über nil.");
  const TvpsClassInfo* cls = obj->ClassInfo();
  const TvpsPropertyInfo* prop = FindProperty(cls, name, false);
  if (prop && prop->Read) {
    value = VpsFromHostValue(prop->Read(*obj));
    return true;
  }
  if (const TvpsPropertyInfo* field = FindProperty(cls, name, true); field && field->Read) {
    value = VpsFromHostValue(field->Read(*obj));
    return true;
  }
  if (VpsSameName(name, u"ClassName")) {
    VpsStr(value, ClassNameOf(obj));
    return true;
  }
  return false;
}

bool VpsSetProperty(TvpsObject* obj, const TvpsText& name, const TvpsValue& value) {
  if (!obj) throw VpsRuntimeError(u"Zugriff auf " + name + u" über nil.");
  const TvpsClassInfo* cls = obj->ClassInfo();
  if (const TvpsPropertyInfo* prop = FindProperty(cls, name, false)) {
    // Unlike in reading, a property found here settles the matter: without a writer it raises
    // instead of trying a field of the same name. A field without a writer only yields false.
    if (!prop->Write) throw VpsRuntimeError(ClassNameOf(obj) + u"." + name + u" ist nur lesbar.");
    prop->Write(*obj, VpsToHostValue(value, prop->Type));
    return true;
  }
  if (const TvpsPropertyInfo* field = FindProperty(cls, name, true); field && field->Write) {
    field->Write(*obj, VpsToHostValue(value, field->Type));
    return true;
  }
  return false;
}

bool VpsHasMethod(TvpsObject* obj, const TvpsText& name) {
  if (!obj) return false;
  // The count 0 does not restrict the answer, since FindMethod falls back to the first method of
  // that name. Any object that is not nil has Free.
  return VpsSameName(name, u"Free") || FindMethod(obj->ClassInfo(), name, 0) != nullptr;
}

TvpsValue VpsInvokeMethod(TvpsObject* obj, const TvpsText& name, const TvpsArgs& args,
                          TvpsCreatedObjects* created) {
  if (!obj) throw VpsRuntimeError(u"Aufruf von " + name + u" über nil.");
  // Handled before the class is searched, so a parameterless Free declared by a class is not
  // called from here. With arguments, Free is looked up like any other method.
  if (VpsSameName(name, u"Free") && args.empty()) {
    // Only what the script created is the script's to release; objects of the host stay.
    if (created) created->Release(obj);
    return {};
  }
  const TvpsMethodInfo* method = FindMethod(obj->ClassInfo(), name, args.size());
  // Reached only when no method has this name; a wrong number of arguments is reported by
  // PrepareArgs.
  if (!method) throw VpsRuntimeError(ClassNameOf(obj) + u" hat keine Methode " + name + u".");
  std::vector<TvpsHostValue> prepared = PrepareArgs(method->Name, method->Params, args);
  TvpsHostValue result = method->Invoke(*obj, prepared);
  // The declared result type decides, so whatever the function behind a procedure returns is
  // dropped.
  if (!method->ResultType) return {};
  return VpsFromHostValue(result);
}

bool VpsGetIndexedProperty(TvpsObject* obj, const TvpsText& name, const TvpsArgs& indexes, TvpsValue& value) {
  if (!obj) throw VpsRuntimeError(u"Indexzugriff über nil.");
  const TvpsIndexedPropertyInfo* prop = FindIndexed(obj->ClassInfo(), name);
  // Tested before the indexes are converted, so a property that cannot be read gives false and not
  // an index error.
  if (!prop || !prop->Read) return false;
  value = VpsFromHostValue(prop->Read(*obj, PrepareIndexes(*prop, indexes)));
  return true;
}

bool VpsSetIndexedProperty(TvpsObject* obj, const TvpsText& name, const TvpsArgs& indexes,
                           const TvpsValue& value) {
  if (!obj) throw VpsRuntimeError(u"Indexzugriff über nil.");
  const TvpsIndexedPropertyInfo* prop = FindIndexed(obj->ClassInfo(), name);
  if (!prop || !prop->Write) return false;
  // Converted in a statement of its own because C++ leaves the order of evaluating arguments open:
  // a bad index is now reported before a bad value.
  std::vector<TvpsHostValue> prepared = PrepareIndexes(*prop, indexes);
  prop->Write(*obj, prepared, VpsToHostValue(value, prop->Type));
  return true;
}

// Only the number of arguments selects the constructor: the first match in the class itself wins,
// then its parents are tried. Two constructors with equal counts are not told apart by their
// types. The class must not be null, since the error text reads its name; the caller owns the
// result.
std::unique_ptr<TvpsObject> VpsCreateObject(const TvpsClassInfo* cls, const TvpsArgs& args) {
  for (const TvpsClassInfo* c = cls; c; c = c->Parent)
    for (const TvpsConstructorInfo& ctor : c->Constructors)
      if (ctor.Params.size() == args.size()) {
        std::vector<TvpsHostValue> prepared = PrepareArgs(cls->Name + u".Create", ctor.Params, args);
        return ctor.Create(prepared);
      }
  // A class is never built without running one of its constructors.
  throw VpsRuntimeError(cls->Name + u".Create mit " + VpsIntText(static_cast<int64_t>(args.size())) +
                        u" Argument(en) gibt es nicht.");
}

}  // namespace velPascalScript
