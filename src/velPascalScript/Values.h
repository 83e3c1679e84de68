#pragma once
// The value model of the report script language: the tagged value every expression
// evaluates to, text storage (shared until a holder changes it), declared types, array
// storage (shared) and record storage (copied), the conversions applied by assignments,
// parameters, casts and conditions, comparison and equality, and the error classes of the
// whole script engine.
//
// Script texts are UTF-16 (std::u16string): columns and text routines count UTF-16 code
// units. They are converted from and to UTF-8 only at the engine's edges.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace velPascalScript {

using TvpsText = std::u16string;
// A currency amount: a signed count of ten-thousandths (12.5 is 125000).
using TvpsCurrency = int64_t;

// UTF-8 <-> UTF-16 at the engine's edges. Invalid sequences and lone surrogates become
// U+FFFD.
TvpsText VpsFromUtf8(const std::string& text);
std::string VpsToUtf8(const TvpsText& text);
// Plain ASCII (literals in code) to UTF-16.
TvpsText VpsAscii(const char* text);
// The decimal digits of an integer, as the error texts write counts and positions.
TvpsText VpsIntText(int64_t value);
// Nearest integer, an exact half going to the even neighbour; the caller has checked that
// the value is finite and in range.
double VpsRoundHalfEven(double x);
// Without the leading (left) and trailing (right) code units at or below U+0020.
TvpsText VpsTrimText(const TvpsText& text, bool left, bool right);
// ASCII letters folded to lower case: how script names and keywords are compared.
TvpsText VpsLowerAscii(const TvpsText& text);
bool VpsSameName(const TvpsText& a, const TvpsText& b);

enum TvpsKind : uint8_t {
  vskNull,
  vskBool,
  vskInt,
  vskFloat,
  vskCurr,
  vskString,
  vskArray,
  vskRecord,
  vskObject,
  vskRoutine
};

enum TvpsTypeKind : uint8_t {
  vtVariant,
  vtBool,
  vtInt,
  vtFloat,
  vtCurr,
  vtString,
  vtChar,
  vtDateTime,
  vtArray,
  vtRecord,
  vtObject
};

struct TvpsClassInfo;

// A host object as scripts see it. Values point to objects without owning them. Scripts
// reach the members of an object only through its class description (Host.h); an object
// without one shows nothing but its class name.
class TvpsObject {
 public:
  virtual ~TvpsObject() = default;
  virtual TvpsText ClassName() const = 0;
  virtual const TvpsClassInfo* ClassInfo() const { return nullptr; }
};

class TvpsType;

struct TvpsField {
  TvpsText Name;
  TvpsType* FieldType = nullptr;
};

// A declared type. Every type belongs to the type list of the program that declared it;
// values, fields and other types only point to it. Two types are the same type only when
// they are the same object.
class TvpsType {
 public:
  TvpsTypeKind Kind = vtVariant;
  TvpsText Name;
  TvpsType* ElemType = nullptr;
  int64_t StaticLow = 0;
  int64_t StaticHigh = 0;
  bool IsStatic = false;
  std::vector<TvpsField> Fields;
  TvpsText ClassName;

  // Index of the first field whose name matches (ASCII case folded), or -1.
  int FieldIndex(const TvpsText& name) const;
};

// Common base of the reference-counted storage behind array and record values (and,
// later, routine values): equality compares the storage object itself.
class IvpsInterface {
 public:
  virtual ~IvpsInterface() = default;
  // How many of the storage's holders are element aliases (var parameters and places
  // inside it) rather than values: SetLength copies an array first only when another
  // value holds it, not when an alias does.
  int32_t AliasHolds = 0;
};

struct TvpsValue;

class IvpsArray : public IvpsInterface {
 public:
  virtual int32_t GetCount() const = 0;
  virtual void SetCount(int32_t count) = 0;
  // index counts from 0 (the script index minus the low bound).
  virtual TvpsValue* ItemPtr(int32_t index) = 0;
  virtual int64_t GetLow() const = 0;
  virtual TvpsType* GetElemType() const = 0;
};

class IvpsRecord : public IvpsInterface {
 public:
  virtual TvpsType* RecordType() const = 0;
  // The caller passes a valid index (found with TvpsType::FieldIndex).
  virtual TvpsValue* FieldPtr(int index) = 0;
  virtual std::shared_ptr<IvpsRecord> Clone() const = 0;
};

// The text of a value: one pointer to a block shared by every copy of the value, copied
// only when one holder changes it while others still see it (copy on write). Copying a
// value copies no characters; an empty text holds no block. Readers see a TvpsText;
// writers go through Mut, which first makes the block their own.
class TvpsSharedText {
 public:
  TvpsSharedText() = default;
  TvpsSharedText(const TvpsSharedText& other) noexcept : FBlock(other.FBlock) {
    if (FBlock) FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  TvpsSharedText(TvpsSharedText&& other) noexcept : FBlock(other.FBlock) { other.FBlock = nullptr; }
  TvpsSharedText& operator=(const TvpsSharedText& other) noexcept {
    if (other.FBlock) other.FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
    Block* old = FBlock;
    FBlock = other.FBlock;
    Drop(old);
    return *this;
  }
  TvpsSharedText& operator=(TvpsSharedText&& other) noexcept {
    if (this != &other) {
      Block* old = FBlock;
      FBlock = other.FBlock;
      other.FBlock = nullptr;
      Drop(old);
    }
    return *this;
  }
  TvpsSharedText& operator=(const TvpsText& text) {
    if (text.empty()) {
      clear();
    } else if (FBlock && FBlock->Refs.load(std::memory_order_acquire) == 1) {
      FBlock->Text = text;
    } else {
      Block* old = FBlock;
      FBlock = new Block(text);
      Drop(old);
    }
    return *this;
  }
  TvpsSharedText& operator=(TvpsText&& text) {
    if (text.empty()) {
      clear();
    } else if (FBlock && FBlock->Refs.load(std::memory_order_acquire) == 1) {
      FBlock->Text = std::move(text);
    } else {
      Block* old = FBlock;
      FBlock = new Block(std::move(text));
      Drop(old);
    }
    return *this;
  }
  [[gnu::always_inline]] ~TvpsSharedText() { Drop(FBlock); }

  const TvpsText& Text() const { return FBlock ? FBlock->Text : EmptyText(); }
  operator const TvpsText&() const { return Text(); }
  // The text for changing it; no other value sees the change.
  TvpsText& Mut() {
    if (!FBlock) {
      FBlock = new Block(TvpsText());
    } else if (FBlock->Refs.load(std::memory_order_acquire) != 1) {
      Block* own = new Block(FBlock->Text);
      Drop(FBlock);
      FBlock = own;
    }
    return FBlock->Text;
  }
  [[gnu::always_inline]] void clear() {
    if (!FBlock) return;
    Block* old = FBlock;
    FBlock = nullptr;
    Release(old);
  }
  bool empty() const { return !FBlock || FBlock->Text.empty(); }
  size_t size() const { return FBlock ? FBlock->Text.size() : 0; }
  char16_t operator[](size_t index) const { return FBlock->Text[index]; }
  TvpsText::const_iterator begin() const { return Text().begin(); }
  TvpsText::const_iterator end() const { return Text().end(); }
  size_t find(const TvpsText& needle, size_t from = 0) const { return Text().find(needle, from); }
  int compare(const TvpsText& other) const { return Text().compare(other); }
  TvpsText substr(size_t from, size_t count = TvpsText::npos) const { return Text().substr(from, count); }
  TvpsSharedText& operator+=(const TvpsText& text) {
    if (!text.empty()) Mut() += text;
    return *this;
  }
  // Whether both hold the same block (a copy not changed since).
  bool SharesWith(const TvpsSharedText& other) const { return FBlock && FBlock == other.FBlock; }

  friend bool operator==(const TvpsSharedText& a, const TvpsSharedText& b) { return a.Text() == b.Text(); }
  friend bool operator==(const TvpsSharedText& a, const TvpsText& b) { return a.Text() == b; }
  friend bool operator==(const TvpsSharedText& a, const char16_t* b) { return a.Text() == b; }
  friend TvpsText operator+(const TvpsSharedText& a, const TvpsText& b) { return a.Text() + b; }
  friend TvpsText operator+(const TvpsText& a, const TvpsSharedText& b) { return a + b.Text(); }
  friend TvpsText operator+(const TvpsSharedText& a, const char16_t* b) { return a.Text() + b; }
  friend TvpsText operator+(const char16_t* a, const TvpsSharedText& b) { return a + b.Text(); }

 private:
  struct Block {
    explicit Block(const TvpsText& text) : Text(text) {}
    explicit Block(TvpsText&& text) : Text(std::move(text)) {}
    std::atomic<int32_t> Refs{1};
    TvpsText Text;
  };
  [[gnu::always_inline]] static void Drop(Block* block) noexcept {
    if (block) Release(block);
  }
  static void Release(Block* block) noexcept;
  static const TvpsText& EmptyText();
  Block* FBlock = nullptr;
};

struct TvpsValue {
  // Values are made, copied and dropped at every expression step: a number lives inline,
  // a text or an array behind one pointer each, and copying copies neither.
  TvpsValue() = default;
  TvpsValue(const TvpsValue& other) = default;
  [[gnu::always_inline]] TvpsValue(TvpsValue&& other) noexcept
      : Kind(other.Kind), I(other.I), S(std::move(other.S)), Ref(std::move(other.Ref)) {}
  [[gnu::always_inline]] TvpsValue& operator=(const TvpsValue& other) {
    if (this == &other) return *this;
    // Everything is taken from the source before the old storage is let go, which may
    // be what holds the source.
    const TvpsKind kind = other.Kind;
    const int64_t bits = other.I;
    S = other.S;
    Ref = other.Ref;
    Kind = kind;
    I = bits;
    return *this;
  }
  [[gnu::always_inline]] TvpsValue& operator=(TvpsValue&& other) noexcept {
    if (this == &other) return *this;
    const TvpsKind kind = other.Kind;
    const int64_t bits = other.I;
    S = std::move(other.S);
    Ref = std::move(other.Ref);
    Kind = kind;
    I = bits;
    return *this;
  }
  [[gnu::always_inline]] ~TvpsValue() {}

  TvpsKind Kind = vskNull;
  // The one number or object of the value, as its kind says (all bits zero when none).
  union {
    int64_t I = 0;
    double F;
    TvpsCurrency C;
    TvpsObject* Obj;
  };
  TvpsSharedText S;
  std::shared_ptr<IvpsInterface> Ref;

  bool IsNull() const { return Kind == vskNull; }
  bool IsNumeric() const { return Kind == vskInt || Kind == vskFloat || Kind == vskCurr; }
  // Text for messages: a string between single quotes, everything else as VpsToText.
  TvpsText DisplayText() const;
  int32_t Compare(const TvpsValue& other) const;
  bool Equals(const TvpsValue& other) const;

  // The storage of a vskArray or vskRecord value (nullptr for other kinds).
  IvpsArray* Array() const { return Kind == vskArray ? static_cast<IvpsArray*>(Ref.get()) : nullptr; }
  IvpsRecord* Record() const { return Kind == vskRecord ? static_cast<IvpsRecord*>(Ref.get()) : nullptr; }
};

// The elements of an array behind a capacity: a length grown one by one (SetLength(a,
// i + 1) in a loop) reallocates only now and then, and a reallocation moves the elements
// as bytes (a value is a kind, a number and two pointers, none of which points into the
// value itself). A block of a megabyte and more is mapped by the array itself and grows
// by remapping, so its elements are neither copied nor faulted in again. A new length
// that shrinks the array ends the values past it at once; growing again gives default
// values there.
class TvpsArrayData final : public IvpsArray {
 public:
  TvpsArrayData(int32_t count, int64_t low, TvpsType* elemType);
  ~TvpsArrayData() override;
  TvpsArrayData(const TvpsArrayData&) = delete;
  TvpsArrayData& operator=(const TvpsArrayData&) = delete;
  int32_t GetCount() const override { return FCount; }
  void SetCount(int32_t count) override;
  TvpsValue* ItemPtr(int32_t index) override {
    if (index < 0 || index >= FCount) OutOfRange(index);
    return FItems + index;
  }
  int64_t GetLow() const override { return FLow; }
  TvpsType* GetElemType() const override { return FElemType; }
  // How many elements fit before the next reallocation.
  int32_t Capacity() const { return FCapacity; }

 private:
  [[noreturn]] void OutOfRange(int32_t index) const;
  void Reallocate(int32_t capacity);
  void ReleaseBlock() noexcept;
  // Blocks of this size and larger are mapped pages of their own (FMappedBytes of them).
  static constexpr size_t kMappedFrom = size_t{1} << 20;
  TvpsValue* FItems = nullptr;
  size_t FMappedBytes = 0;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int64_t FLow;
  TvpsType* FElemType;
  // Whether a new element's default is a fresh value of FPlainKind (not an array or record).
  bool FPlain = true;
  TvpsKind FPlainKind = vskNull;
};

class TvpsRecordData final : public IvpsRecord {
 public:
  explicit TvpsRecordData(TvpsType* recordType);
  TvpsType* RecordType() const override { return FType; }
  TvpsValue* FieldPtr(int index) override;
  std::shared_ptr<IvpsRecord> Clone() const override;

 private:
  TvpsRecordData() = default;
  TvpsType* FType = nullptr;
  std::vector<TvpsValue> FValues;
};

// ---- Errors ----------------------------------------------------------------------------

// Common base of all script errors. With a line above 0 the message reads
// "Zeile %d, Spalte %d: %s"; RawMessage keeps the bare text.
class EvpsError : public std::exception {
 public:
  explicit EvpsError(TvpsText message);
  EvpsError(TvpsText message, int32_t line, int32_t col);  // CreatePos
  const TvpsText& Message() const { return FMessage; }
  const TvpsText& RawMessage() const { return FRawMessage; }
  int32_t Line() const { return FLine; }
  int32_t Col() const { return FCol; }
  const char* what() const noexcept override { return FWhat.c_str(); }

 private:
  TvpsText FMessage;
  TvpsText FRawMessage;
  std::string FWhat;
  int32_t FLine = 0;
  int32_t FCol = 0;
};

class EvpsCompileError : public EvpsError {
 public:
  using EvpsError::EvpsError;
};

class EvpsRuntimeError : public EvpsError {
 public:
  using EvpsError::EvpsError;
  TvpsText CallStack;
};

class EvpsScriptException : public EvpsRuntimeError {
 public:
  using EvpsRuntimeError::EvpsRuntimeError;
};

class EvpsAbort : public EvpsRuntimeError {
 public:
  using EvpsRuntimeError::EvpsRuntimeError;
};

// What a host learns about the last failure.
struct TvpsErrorInfo {
  int32_t Line = 0;
  int32_t Col = 0;
  TvpsText Message;
  TvpsText FullMessage;
  TvpsText CallStack;
  bool IsCompileError = false;
};
TvpsErrorInfo VpsErrorInfo(const std::exception& error);

// ---- Operations ------------------------------------------------------------------------

// The setters leave nothing of the target's old content. They work in place: every
// expression step sets a value, so no temporary value is built and destroyed for it.
[[gnu::always_inline]] inline void VpsNull(TvpsValue& target) {
  target.Kind = vskNull;
  target.I = 0;
  target.S.clear();
  if (target.Ref) target.Ref.reset();
}

// A number into a value that holds no text or array (the common case) is two stores.
[[gnu::always_inline]] inline void VpsReleaseStorage(TvpsValue& target) {
  target.S.clear();
  if (target.Ref) target.Ref.reset();
}

[[gnu::always_inline]] inline void VpsBool(TvpsValue& target, bool value) {
  VpsReleaseStorage(target);
  target.Kind = vskBool;
  target.I = value ? 1 : 0;
}

[[gnu::always_inline]] inline void VpsInt(TvpsValue& target, int64_t value) {
  VpsReleaseStorage(target);
  target.Kind = vskInt;
  target.I = value;
}

[[gnu::always_inline]] inline void VpsFloat(TvpsValue& target, double value) {
  VpsReleaseStorage(target);
  target.Kind = vskFloat;
  target.F = value;
}

[[gnu::always_inline]] inline void VpsCurr(TvpsValue& target, TvpsCurrency value) {
  VpsReleaseStorage(target);
  target.Kind = vskCurr;
  target.C = value;
}

inline void VpsStr(TvpsValue& target, TvpsText value) {
  target.Kind = vskString;
  target.I = 0;
  target.S = std::move(value);
  if (target.Ref) target.Ref.reset();
}

inline void VpsStr(TvpsValue& target, const TvpsSharedText& value) {
  target.Kind = vskString;
  target.I = 0;
  target.S = value;
  if (target.Ref) target.Ref.reset();
}

inline void VpsObject(TvpsValue& target, TvpsObject* value) {
  VpsNull(target);
  if (value) {
    target.Kind = vskObject;
    target.Obj = value;
  }
}

void VpsNewArray(TvpsValue& target, int32_t count);

bool VpsToBool(const TvpsValue& value);
int64_t VpsToInt(const TvpsValue& value);
double VpsToFloat(const TvpsValue& value);
TvpsCurrency VpsToCurr(const TvpsValue& value);
TvpsText VpsToText(const TvpsValue& value);
TvpsObject* VpsToObject(const TvpsValue& value);
TvpsText VpsKindName(const TvpsValue& value);
TvpsText VpsFloatToText(double value);
TvpsText VpsCurrToText(TvpsCurrency value);

void VpsDefaultValue(TvpsValue& target, TvpsType* type);
void VpsCopyValue(TvpsValue& target, const TvpsValue& source);
void VpsCoerce(TvpsValue& target, const TvpsValue& source, TvpsType* type);

EvpsRuntimeError VpsRuntimeError(const TvpsText& message);

// Number texts in the invariant form ("." as decimal separator, no thousands separator),
// after trimming blanks and control characters. False when the text is no number.
bool VpsTryTextToInt(const TvpsText& text, int64_t& value);
bool VpsTryTextToFloat(const TvpsText& text, double& value);
bool VpsTryTextToCurr(const TvpsText& text, TvpsCurrency& value);

}  // namespace velPascalScript
