#pragma once
// The boundary between scripts and the program that embeds them: the registry of what a
// host offers by name (functions, variables, objects, constants, classes), and access to
// host objects through explicit class descriptions. A class reaches scripts only through
// its TvpsClassInfo table; scripts see exactly the members listed there.

#include "velPascalScript/Values.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velPascalScript {

using TvpsArgs = std::vector<TvpsValue>;
using TvpsNativeFunction = std::function<TvpsValue(const TvpsArgs&)>;
using TvpsGetter = std::function<TvpsValue()>;
using TvpsSetter = std::function<void(const TvpsValue&)>;

// ---- Host types and values -------------------------------------------------------------

enum TvpsHostTypeKind : uint8_t {
  htNone,
  htInt32,  // every ordinal integer type of up to 32 bits
  htInt64,
  htChar,
  htBool,
  htEnum,
  htCurr,
  htFloat,
  htDateTime,
  htString,
  htClass,
  htVariant,
  htArray,
  htOther  // sets, records, pointers ...: shown as text, never accepted from scripts
};

struct TvpsHostType {
  TvpsHostTypeKind Kind = htNone;
  TvpsText Name;
  std::vector<TvpsText> EnumNames;         // htEnum: the value names, ordinal order
  const TvpsClassInfo* ClassRef = nullptr;  // htClass
  const TvpsHostType* ElemType = nullptr;   // htArray
};

// The shared descriptions of the plain types.
const TvpsHostType* VpsHostType(TvpsHostTypeKind kind);

// A typed host value: the field that matches Type's kind holds it.
struct TvpsHostValue {
  const TvpsHostType* Type = nullptr;  // nullptr: the empty value
  int64_t I = 0;                        // integers, characters, Booleans, enumerations
  double F = 0;
  TvpsCurrency C = 0;
  TvpsText S;                           // strings; htOther: the value's text form
  TvpsObject* Obj = nullptr;
  TvpsValue Var;                        // htVariant
  std::vector<TvpsHostValue> Items;     // htArray
};

// ---- Class descriptions ----------------------------------------------------------------

enum TvpsHostParamMode : uint8_t { hpmValue, hpmConst, hpmVar, hpmOut };

struct TvpsHostParam {
  TvpsText Name;
  const TvpsHostType* Type = nullptr;
  TvpsHostParamMode Mode = hpmValue;
};

struct TvpsPropertyInfo {
  TvpsText Name;
  const TvpsHostType* Type = nullptr;
  std::function<TvpsHostValue(TvpsObject&)> Read;          // empty: not readable
  std::function<void(TvpsObject&, const TvpsHostValue&)> Write;  // empty: read-only
};

struct TvpsIndexedPropertyInfo {
  TvpsText Name;
  std::vector<TvpsHostParam> Indexes;
  const TvpsHostType* Type = nullptr;
  bool IsDefault = false;
  std::function<TvpsHostValue(TvpsObject&, const std::vector<TvpsHostValue>&)> Read;
  std::function<void(TvpsObject&, const std::vector<TvpsHostValue>&, const TvpsHostValue&)> Write;
};

struct TvpsMethodInfo {
  TvpsText Name;
  std::vector<TvpsHostParam> Params;
  const TvpsHostType* ResultType = nullptr;  // nullptr: a procedure
  std::function<TvpsHostValue(TvpsObject&, std::vector<TvpsHostValue>&)> Invoke;
};

struct TvpsConstructorInfo {
  std::vector<TvpsHostParam> Params;
  std::function<std::unique_ptr<TvpsObject>(std::vector<TvpsHostValue>&)> Create;
};

// What scripts may see of one class: only public members are listed. Fields are the
// public fields; Constructors are the public constructors named Create.
struct TvpsClassInfo {
  TvpsText Name;
  const TvpsClassInfo* Parent = nullptr;
  std::vector<TvpsPropertyInfo> Properties;
  std::vector<TvpsPropertyInfo> Fields;
  std::vector<TvpsIndexedPropertyInfo> IndexedProperties;
  std::vector<TvpsMethodInfo> Methods;
  std::vector<TvpsConstructorInfo> Constructors;

  // This class or one of its ancestors is other.
  bool InheritsFrom(const TvpsClassInfo* other) const;
};

// ---- Registry --------------------------------------------------------------------------

struct TvpsHostFunction {
  TvpsText Name;
  int32_t MinArgs = 0;
  int32_t MaxArgs = 0;  // negative: no upper bound
  TvpsNativeFunction Func;
  bool IsProcedure = false;
};

struct TvpsHostVariable {
  TvpsText Name;
  TvpsGetter Getter;
  TvpsSetter Setter;  // empty: read-only
};

struct TvpsHostObject {
  TvpsText Name;
  TvpsObject* Obj = nullptr;
};

// What a host offers scripts by name. Functions, variables, objects, constants and
// classes share one name space (names compared without regard to case). Nothing
// registered is owned; constant values are copies.
class TvpsHostRegistry {
 public:
  void Clear();
  void AddFunction(const TvpsText& name, int32_t minArgs, int32_t maxArgs, TvpsNativeFunction func,
                   bool isProcedure = false);
  void AddVariable(const TvpsText& name, TvpsGetter getter, TvpsSetter setter = {});
  void AddObject(const TvpsText& name, TvpsObject* obj);
  // Replaces the object of an existing entry in place (same index), else adds one.
  void SetObject(const TvpsText& name, TvpsObject* obj);
  void AddConstant(const TvpsText& name, const TvpsValue& value);
  // A class whose name is already registered as a class is ignored.
  void AddClass(const TvpsClassInfo* cls);

  int32_t FindFunction(const TvpsText& name) const;
  int32_t FindVariable(const TvpsText& name) const;
  int32_t FindObject(const TvpsText& name) const;
  int32_t FindClass(const TvpsText& name) const;
  bool FindConstant(const TvpsText& name, TvpsValue& value) const;

  // An index outside the list raises std::out_of_range.
  TvpsHostFunction FunctionAt(int32_t index) const { return FFunctions.at(index); }
  TvpsHostVariable VariableAt(int32_t index) const { return FVariables.at(index); }
  const TvpsHostFunction& FunctionRef(int32_t index) const { return FFunctions.at(index); }
  const TvpsHostVariable& VariableRef(int32_t index) const { return FVariables.at(index); }
  TvpsObject* ObjectAt(int32_t index) const { return FObjects.at(index).Obj; }
  const TvpsClassInfo* ClassAt(int32_t index) const { return FClasses.at(index); }
  std::vector<TvpsText> FunctionNames() const;
  int32_t FunctionCount() const { return static_cast<int32_t>(FFunctions.size()); }

 private:
  void RegisterName(const TvpsText& name, const char16_t* kind);

  std::vector<TvpsHostFunction> FFunctions;
  std::vector<TvpsHostVariable> FVariables;
  std::vector<TvpsHostObject> FObjects;
  std::unordered_map<TvpsText, TvpsValue> FConstants;
  std::vector<const TvpsClassInfo*> FClasses;
  std::unordered_map<TvpsText, const char16_t*> FNames;
};

// ---- Objects created by scripts --------------------------------------------------------

// The objects a script created with Create: they are the only ones "Free" may release.
class TvpsCreatedObjects {
 public:
  TvpsObject* Add(std::unique_ptr<TvpsObject> obj);
  bool Contains(const TvpsObject* obj) const;
  // Destroys obj when it is one of these; false otherwise.
  bool Release(TvpsObject* obj);
  void Clear() { FObjects.clear(); }
  size_t Count() const { return FObjects.size(); }

 private:
  std::unordered_map<const TvpsObject*, std::unique_ptr<TvpsObject>> FObjects;
};

// ---- Host-object access ----------------------------------------------------------------
// Errors are EvpsRuntimeError without a position; the interpreter positions them.

// The property (fields: the public field) of that name in cls or its ancestors, or nullptr.
const TvpsPropertyInfo* VpsFindPropertyInfo(const TvpsClassInfo* cls, const TvpsText& name, bool fields);
bool VpsGetProperty(TvpsObject* obj, const TvpsText& name, TvpsValue& value);
bool VpsSetProperty(TvpsObject* obj, const TvpsText& name, const TvpsValue& value);
bool VpsHasMethod(TvpsObject* obj, const TvpsText& name);
// "Free" without arguments releases obj only when created holds it, and returns null.
TvpsValue VpsInvokeMethod(TvpsObject* obj, const TvpsText& name, const TvpsArgs& args,
                          TvpsCreatedObjects* created = nullptr);
// An empty name means the default indexed property.
bool VpsGetIndexedProperty(TvpsObject* obj, const TvpsText& name, const TvpsArgs& indexes,
                           TvpsValue& value);
bool VpsSetIndexedProperty(TvpsObject* obj, const TvpsText& name, const TvpsArgs& indexes,
                           const TvpsValue& value);
// Runs the public Create of cls with as many parameters as there are arguments; a class
// without one is refused.
std::unique_ptr<TvpsObject> VpsCreateObject(const TvpsClassInfo* cls, const TvpsArgs& args);

TvpsValue VpsFromHostValue(const TvpsHostValue& value);
TvpsHostValue VpsToHostValue(const TvpsValue& value, const TvpsHostType* type);

}  // namespace velPascalScript
