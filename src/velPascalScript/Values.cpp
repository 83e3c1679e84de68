/*
 * Converts, stores, copies and compares the values of the script language, from UTF-8 decoding up
 * to arrays that manage their own memory. VpsCoerce picks a conversion by the target type; the
 * VpsTo functions behind it throw a German runtime error on a value that does not fit, while the
 * VpsTry parsers below them return false and leave the result alone. Currency is an int64 count of
 * ten-thousandths throughout. Arrays are shared between values by reference, whereas VpsCopyValue
 * clones records, so a record behaves like a value and an array like a handle.
 */
#include "velPascalScript/Values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace velPascalScript {

namespace {

TvpsText Quoted(const TvpsText& text) { return u"\"" + text + u"\""; }

// The text as ASCII bytes, or false when it holds anything else (no number does).
bool AsciiOf(const TvpsText& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c > 127) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

// Tests ASCII digits directly, so the result does not depend on the locale and a negative char is
// no problem, as it would be for std::isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [sign] digits [ "." digits ] [ ("E"|"e") [sign] digits ], with digits on at least one
// side of the point. Returns the parts or false.
struct NumberParts {
  bool Negative = false;
  std::string IntDigits;
  std::string FracDigits;
  // Only the presence of an exponent is noted, not its sign or digits; VpsTryTextToCurr reads such
  // a text again as a double.
  bool HasExponent = false;
};

// Expects fresh parts, since digits are appended and Negative is set only when a sign is there.
// "-12.50" gives Negative, "12" and "50"; "5." and ".5" pass, "." alone fails. After a false
// result parts may be half filled.
bool SplitNumber(const std::string& s, NumberParts& parts) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    parts.Negative = s[i] == '-';
    ++i;
  }
  while (i < s.size() && IsDigit(s[i])) parts.IntDigits.push_back(s[i++]);
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) parts.FracDigits.push_back(s[i++]);
  }
  if (parts.IntDigits.empty() && parts.FracDigits.empty()) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Remembers where the exponent's digits should start, so that "1E" and "1E+" are refused.
    size_t digits = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == digits) return false;
    parts.HasExponent = true;
  }
  // Anything left over after the number, such as the "x" in "12x", makes the whole text invalid.
  return i == s.size();
}

// A TvpsCurrency holds the amount times this factor: 12.34 is stored as 123400.
constexpr int64_t kCurrencyScale = 10000;

// 2^63 as a double: every finite double below it in magnitude (and -2^63 itself) converts
// to int64 without undefined behaviour.
constexpr double kTwo63 = 9223372036854775808.0;

// The upper bound is exclusive because INT64_MAX has no exact double and would round up to 2^63. A
// NaN fails both comparisons and so does not fit.
bool FitsInt64(double x) { return x >= -kTwo63 && x < kTwo63; }

TvpsText TooLargeForInteger(const TvpsText& number) {
  return number + u" ist zu groß für eine Ganzzahl.";
}

TvpsText TooLargeForCurrency(const TvpsText& number) {
  return number + u" ist zu groß für Currency.";
}

// Rounds to four decimals, a half going to the even neighbour: 0.03125 scales to 312.5 and becomes
// 312, that is 0.0312.
TvpsCurrency FloatToCurr(double f) {
  if (std::isnan(f)) throw VpsRuntimeError(VpsFloatToText(f) + u" ist keine Zahl.");
  double scaled = f * kCurrencyScale;
  // Catches infinities as well as finite values whose product overflows, before the rounding,
  // which needs a finite number.
  if (!std::isfinite(scaled)) throw VpsRuntimeError(TooLargeForCurrency(VpsFloatToText(f)));
  double rounded = VpsRoundHalfEven(scaled);
  if (!FitsInt64(rounded)) throw VpsRuntimeError(TooLargeForCurrency(VpsFloatToText(f)));
  return static_cast<TvpsCurrency>(rounded);
}

// Double comparison with a relative tolerance of 1E-12 (and an absolute one near zero).
int32_t CompareFloats(double a, double b) {
  // The smaller magnitude sets the tolerance, but never below 1E-12. For 1000000 it is 0.000001,
  // so 1000000.0000005 still counts as equal to it.
  double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1E-12, 1E-12);
  if (std::fabs(a - b) <= tolerance) return 0;
  return a < b ? -1 : 1;
}

bool IsOneOf(TvpsKind kind, std::initializer_list<TvpsKind> kinds) {
  for (TvpsKind k : kinds)
    if (k == kind) return true;
  return false;
}

}  // namespace

TvpsText VpsIntText(int64_t value) {
  // The longest result, the minimum of int64, has 20 characters. std::to_chars writes no
  // terminator, so the text is built from the end pointer it returns.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return TvpsText(buffer, result.ptr);
}

// Nearest integer, an exact half going to the even neighbour. The caller has checked that
// the value is finite and in range.
double VpsRoundHalfEven(double x) {
  // Floor rather than truncation keeps diff between 0 and 1 for negative numbers too. -2.5 has
  // floor -3 and diff 0.5; -3 is odd, so the result is -2. 2.5 gives 2 and 3.5 gives 4.
  double floor = std::floor(x);
  double diff = x - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}


// ---- Text helpers ----------------------------------------------------------------------

TvpsText VpsFromUtf8(const std::string& text) {
  TvpsText out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    unsigned char b = byte(i);
    // Malformed input never fails: cp stays at the replacement character and length at 1 unless a
    // sequence proves valid, so the loop always moves on.
    char32_t cp = 0xFFFD;
    size_t length = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xF4) {
      // Number of continuation bytes the lead byte announces. Leads C0 and C1 could only encode
      // ASCII in too many bytes, and those above F4 lie beyond U+10FFFF, so the condition above
      // leaves them out.
      size_t need = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
      char32_t value = b & (need == 1 ? 0x1F : need == 2 ? 0x0F : 0x07);
      size_t k = 1;
      for (; k <= need && i + k < n; ++k) {
        unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) break;
        value = (value << 6) | (c & 0x3F);
      }
      if (k == need + 1) {
        // Too long encodings with one continuation byte are already excluded by the lead byte
        // range, so only the longer forms are tested here.
        bool overlong = (need == 2 && value < 0x800) || (need == 3 && value < 0x10000);
        if (!overlong && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) cp = value;
        length = need + 1;
      } else {
        // Skips the lead byte and the continuation bytes that were good, but not the byte that
        // broke the sequence. E2 82 41 gives one replacement character and then "A".
        length = k;
      }
    }
    i += length;
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair. U+1F600 leaves 0xF600, whose upper ten bits
      // give D83D and whose lower ten bits give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Yields valid UTF-8 for every input, because a surrogate without its partner is written as
// U+FFFD. Such a text therefore does not come back unchanged through VpsFromUtf8.
std::string VpsToUtf8(const TvpsText& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half of the pair has been used up and must not be seen again as a lone surrogate.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

TvpsText VpsAscii(const char* text) {
  TvpsText out;
  // Going through unsigned char keeps a byte above 127 from being sign-extended into a code unit
  // near 0xFFFF.
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

// Strips every code unit up to 0x20, so tabs, line ends and other control characters go along with
// blanks. A text made only of these becomes empty, as the second loop stops at begin.
TvpsText VpsTrimText(const TvpsText& text, bool left, bool right) {
  size_t begin = 0, end = text.size();
  if (left)
    while (begin < end && text[begin] <= 0x20) ++begin;
  if (right)
    while (end > begin && text[end - 1] <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// Only A to Z change; umlauts keep their case.
TvpsText VpsLowerAscii(const TvpsText& text) {
  TvpsText out = text;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// Ignores case under the same ASCII-only rule as VpsLowerAscii, but folds while comparing and so
// allocates nothing. "Ä" and "ä" are different names.
bool VpsSameName(const TvpsText& a, const TvpsText& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// ---- Types and storage -----------------------------------------------------------------

void TvpsSharedText::Release(Block* block) noexcept {
  // fetch_sub returns the count before the decrement, so 1 means the last holder. The
  // acquire-release order makes what other threads did with the block visible before it is
  // deleted.
  if (block->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
}

const TvpsText& TvpsSharedText::EmptyText() {
  // One empty text for the whole process, created on the first call, so a reference to it stays
  // valid without a block behind it.
  static const TvpsText empty;
  return empty;
}

// Ignores ASCII case and returns the first match, or -1 if no field has that name.
int TvpsType::FieldIndex(const TvpsText& name) const {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (VpsSameName(Fields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

namespace {

// Whether the default value of the type is a fresh value (all bits zero, no text, no
// storage) of one kind, as VpsDefaultValue makes it: every type but arrays and records.
bool PlainDefault(const TvpsType* type, TvpsKind& kind) {
  // Leaves kind as the caller set it, so the caller must start from the kind of a fresh null
  // value.
  if (!type) return true;
  switch (type->Kind) {
    case vtVariant:
    case vtObject:
      kind = vskNull;
      return true;
    case vtBool:
      kind = vskBool;
      return true;
    case vtInt:
      kind = vskInt;
      return true;
    case vtFloat:
    case vtDateTime:
      kind = vskFloat;
      return true;
    case vtCurr:
      kind = vskCurr;
      return true;
    case vtString:
    case vtChar:
      kind = vskString;
      return true;
    default:
      // Arrays and records need storage of their own for each element, so these defaults have to
      // go through VpsDefaultValue.
      return false;
  }
}

}  // namespace

// Whether elements have a plain default is settled once here and then used by each growth in
// SetCount. A count of zero or less leaves the array without any block.
TvpsArrayData::TvpsArrayData(int32_t count, int64_t low, TvpsType* elemType) : FLow(low), FElemType(elemType) {
  FPlain = PlainDefault(FElemType, FPlainKind);
  if (count <= 0) return;
  Reallocate(count);
  try {
    SetCount(count);
  } catch (...) {
    // No destructor runs for an object whose constructor throws.
    while (FCount > 0) FItems[--FCount].~TvpsValue();
    ReleaseBlock();
    throw;
  }
}

TvpsArrayData::~TvpsArrayData() {
  // The elements were built by placement new in raw memory, so their destructors have to be called
  // by hand before the block goes.
  for (int32_t i = 0; i < FCount; ++i) FItems[i].~TvpsValue();
  ReleaseBlock();
}

// Gives back the memory only; the elements must have ended already. A non-zero FMappedBytes tells
// a mapped block from one of the heap, and the two must not be mixed up.
void TvpsArrayData::ReleaseBlock() noexcept {
  if (FMappedBytes)
    munmap(static_cast<void*>(FItems), FMappedBytes);
  else
    std::free(static_cast<void*>(FItems));
  FItems = nullptr;
  FMappedBytes = 0;
}

void TvpsArrayData::Reallocate(int32_t capacity) {
  // Elements are moved as bytes: the copy or the remapping is their move and the old
  // place is not destroyed, so no count of a shared text or array changes.
  const size_t used = static_cast<size_t>(FCount) * sizeof(TvpsValue);
  // The capacity must not be below FCount, because no element is ended here. Each failure throws
  // before any member changes and leaves the old block whole, so the array stays usable.
  const size_t bytes = static_cast<size_t>(capacity) * sizeof(TvpsValue);
  void* block = nullptr;
  size_t mapped = 0;
  if (bytes >= kMappedFrom) {
    // A large block is mapped by the array itself and grown by remapping its pages: an
    // allocator's realloc copies a large block to fresh pages (jemalloc does), and those
    // page faults cost more than the loop that grows the array.
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with pages of 4096 bytes, 5000 bytes become 8192. The rounded size
    // is kept for later mremap and munmap calls, while FCapacity remains the capacity asked for.
    mapped = (bytes + page - 1) / page * page;
    if (FMappedBytes) {
      block = mremap(static_cast<void*>(FItems), FMappedBytes, mapped, MREMAP_MAYMOVE);
    } else {
      block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block != MAP_FAILED && used) std::memcpy(block, static_cast<void*>(FItems), used);
    }
    if (block == MAP_FAILED) throw std::bad_alloc();
    if (!FMappedBytes) std::free(static_cast<void*>(FItems));
  } else if (FMappedBytes) {
    // The array has shrunk below the mapping threshold and returns to the heap. Asking for at
    // least one byte means that a null result is always a failure.
    block = std::malloc(bytes ? bytes : 1);
    if (!block) throw std::bad_alloc();
    if (used) std::memcpy(block, static_cast<void*>(FItems), used);
    munmap(static_cast<void*>(FItems), FMappedBytes);
  } else {
    block = std::realloc(static_cast<void*>(FItems), bytes);
    // For zero bytes realloc may free the block and return null, which is not an error.
    if (!block && bytes > 0) throw std::bad_alloc();
  }
  FItems = static_cast<TvpsValue*>(block);
  FMappedBytes = mapped;
  FCapacity = capacity;
}

// Works in both directions: elements that remain keep their values and new ones get the element
// type's default. Cutting moves the block only below a quarter of the capacity. With a capacity of
// 100 a cut to 25 keeps it, and a cut to 24 shrinks it to 24.
void TvpsArrayData::SetCount(int32_t count) {
  if (count < 0) throw VpsRuntimeError(u"Negative Arraylänge.");
  if (count > FCount) {
    if (count > FCapacity) {
      // Half as much again: a length grown one by one moves each element a bounded
      // number of times.
      const int64_t grown = static_cast<int64_t>(FCapacity) + FCapacity / 2;
      // Computed in 64 bits because half as much again can pass the int32 range. A capacity of 4
      // grows to 6, 9 and 13 when elements are added singly, and a larger requested count wins
      // over these steps.
      Reallocate(static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>({count, grown, 4}), INT32_MAX)));
    }
    if (FPlain) {
      // A fresh value with its Kind set is already the complete default for such a type, which
      // saves a VpsDefaultValue call for each element.
      for (int32_t i = FCount; i < count; ++i) new (FItems + i) TvpsValue();
      for (int32_t i = FCount; i < count; ++i) FItems[i].Kind = FPlainKind;
      FCount = count;
      return;
    }
    for (int32_t i = FCount; i < count; ++i) {
      new (FItems + i) TvpsValue();
      // Counted one by one, so that a default value that throws leaves no element unmade.
      FCount = i + 1;
      VpsDefaultValue(FItems[i], FElemType);
    }
    return;
  }
  // The values past the new length end now (their texts and arrays are let go).
  while (FCount > count) FItems[--FCount].~TvpsValue();
  // A length cut to a small part of the capacity gives the rest back.
  if (FCount < FCapacity / 4) Reallocate(FCount);
}

void TvpsArrayData::OutOfRange(int32_t index) const {
  // The bounds in script terms; computed wide so that no bound overflows.
  __int128 low = FLow;
  // A bound outside the int64 range has no number text and is shown as "?".
  auto text = [](__int128 v) {
    if (v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max())
      return VpsIntText(static_cast<int64_t>(v));
    return TvpsText(u"?");
  };
  // The index comes in counted from zero and is shifted by FLow: index 3 in an array 1..3 is
  // reported as 4 outside 1..3. An empty array starting at 0 shows the range 0..-1.
  throw VpsRuntimeError(u"Arrayindex " + text(low + index) + u" außerhalb des Bereichs " + text(low) + u".." +
                        text(low + static_cast<__int128>(FCount) - 1) + u".");
}

// Needs a record type that is not null. Values stand in the order of the type's fields, so an
// index from FieldIndex fits FieldPtr; nested records and arrays are created along with them.
TvpsRecordData::TvpsRecordData(TvpsType* recordType) : FType(recordType) {
  FValues.resize(FType->Fields.size());
  for (size_t i = 0; i < FValues.size(); ++i) VpsDefaultValue(FValues[i], FType->Fields[i].FieldType);
}

// A bad index throws std::out_of_range, including the -1 of FieldIndex, which turns into a huge
// size_t.
TvpsValue* TvpsRecordData::FieldPtr(int index) { return &FValues.at(static_cast<size_t>(index)); }

std::shared_ptr<IvpsRecord> TvpsRecordData::Clone() const {
  // Starts from an empty record, since default values would only be overwritten. Nested records
  // are cloned in turn through VpsCopyValue, while array fields go on sharing their storage with
  // the original.
  std::shared_ptr<TvpsRecordData> copy(new TvpsRecordData());
  copy->FType = FType;
  copy->FValues.resize(FValues.size());
  for (size_t i = 0; i < FValues.size(); ++i) VpsCopyValue(copy->FValues[i], FValues[i]);
  return copy;
}

// ---- Errors ----------------------------------------------------------------------------

EvpsError::EvpsError(TvpsText message) : FMessage(std::move(message)) {
  FWhat = VpsToUtf8(FMessage);
}

// Keeps the bare message beside the one with its position, as in "Zeile 3, Spalte 7: " followed by
// the message. A line of 0 or less means that no position is known and adds no prefix.
EvpsError::EvpsError(TvpsText message, int32_t line, int32_t col)
    : FRawMessage(message), FLine(line), FCol(col) {
  if (line > 0)
    FMessage = u"Zeile " + VpsIntText(line) + u", Spalte " + VpsIntText(col) + u": " + message;
  else
    FMessage = std::move(message);
  FWhat = VpsToUtf8(FMessage);
}

TvpsErrorInfo VpsErrorInfo(const std::exception& error) {
  TvpsErrorInfo info;
  if (auto* script = dynamic_cast<const EvpsError*>(&error)) {
    info.FullMessage = script->Message();
    info.Line = script->Line();
    info.Col = script->Col();
    info.Message = script->RawMessage();
    info.IsCompileError = dynamic_cast<const EvpsCompileError*>(&error) != nullptr;
    if (auto* runtime = dynamic_cast<const EvpsRuntimeError*>(&error)) info.CallStack = runtime->CallStack;
  } else {
    // An exception from outside the script classes has only its what() text, which is read as
    // UTF-8.
    info.FullMessage = VpsFromUtf8(error.what());
  }
  // An error built without a position sets no raw message, so the full one stands in.
  if (info.Message.empty()) info.Message = info.FullMessage;
  return info;
}

// Returns the error instead of throwing it, so that callers write the throw themselves and the
// compiler sees that the path ends there.
EvpsRuntimeError VpsRuntimeError(const TvpsText& message) { return EvpsRuntimeError(message); }

// ---- Constructors ----------------------------------------------------------------------

void VpsNewArray(TvpsValue& target, int32_t count) {
  // Built in a local value first, so target keeps its old content if the allocation throws.
  TvpsValue v;
  v.Kind = vskArray;
  v.Ref = std::make_shared<TvpsArrayData>(count, 0, nullptr);
  target = std::move(v);
}

// ---- Number texts ----------------------------------------------------------------------

bool VpsTryTextToInt(const TvpsText& text, int64_t& value) {
  std::string s;
  if (!AsciiOf(VpsTrimText(text, true, true), s) || s.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  if (i < s.size() && s[i] == '$') {
    // Hexadecimal: up to 64 bits, read as the two's complement pattern.
    ++i;
    // A "$" without digits is no number. More than 64 bits of digits make from_chars fail below.
    if (i == s.size()) return false;
    uint64_t bits = 0;
    auto result = std::from_chars(s.data() + i, s.data() + s.size(), bits, 16);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
    // "$FFFFFFFFFFFFFFFF" gives -1, and so does "-$1", as the unsigned subtraction wraps to the
    // same bits.
    value = static_cast<int64_t>(negative ? 0 - bits : bits);
    return true;
  }
  if (i == s.size() || !IsDigit(s[i])) return false;
  uint64_t magnitude = 0;
  auto result = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, 10);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
  if (negative) {
    // The negative side reaches one further than the positive. Keeping the magnitude unsigned lets
    // -9223372036854775808 through without a signed overflow.
    if (magnitude > 9223372036854775808ULL) return false;
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > 9223372036854775807ULL) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

bool VpsTryTextToFloat(const TvpsText& text, double& value) {
  std::string s;
  if (!AsciiOf(VpsTrimText(text, true, true), s)) return false;
  NumberParts parts;
  // The form is checked first because from_chars would also accept "inf" and "nan".
  if (!SplitNumber(s, parts)) return false;
  const char* begin = s.data();
  // from_chars reads a minus sign but refuses a plus.
  if (*begin == '+') ++begin;
  double parsed = 0;
  auto result = std::from_chars(begin, s.data() + s.size(), parsed, std::chars_format::general);
  // Numbers outside the double range, such as 1E999, are refused here rather than turned into an
  // infinity.
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
  value = parsed;
  return true;
}

bool VpsTryTextToCurr(const TvpsText& text, TvpsCurrency& value) {
  std::string s;
  if (!AsciiOf(VpsTrimText(text, true, true), s)) return false;
  NumberParts parts;
  if (!SplitNumber(s, parts)) return false;
  // With an exponent the amount goes through a double and is rounded as in FloatToCurr, but
  // failure is a false result instead of an exception.
  if (parts.HasExponent) {
    double f = 0;
    if (!VpsTryTextToFloat(text, f)) return false;
    double scaled = f * kCurrencyScale;
    if (!std::isfinite(scaled)) return false;
    double rounded = VpsRoundHalfEven(scaled);
    if (!FitsInt64(rounded)) return false;
    value = static_cast<TvpsCurrency>(rounded);
    return true;
  }
  // Exact decimal reading: whole part, four places, the rest rounded half to even.
  __int128 amount = 0;
  // Bounds the whole part early, so that a long row of digits cannot overflow the 128 bits. The
  // exact currency range is checked at the end, once the four places are in.
  const __int128 limit = static_cast<__int128>(std::numeric_limits<int64_t>::max()) + 1;
  for (char c : parts.IntDigits) {
    amount = amount * 10 + (c - '0');
    if (amount > limit) return false;
  }
  std::string frac = parts.FracDigits;
  std::string kept = frac.substr(0, std::min<size_t>(4, frac.size()));
  // Missing places are filled with zeros: ".5" keeps "5000".
  kept.resize(4, '0');
  for (char c : kept) amount = amount * 10 + (c - '0');
  if (frac.size() > 4) {
    char first = frac[4];
    bool restNonZero = frac.find_first_not_of('0', 5) != std::string::npos;
    // "1.00005" stays 10000 because that is even, "1.00015" goes from 10001 to 10002, and
    // "1.000051" goes up to 10001 because more follows the 5.
    bool up = first > '5' || (first == '5' && (restNonZero || (amount % 2) != 0));
    if (up) ++amount;
  }
  // The sign comes last, so a negative amount rounds exactly like its positive counterpart.
  if (parts.Negative) amount = -amount;
  if (amount < std::numeric_limits<int64_t>::min() || amount > std::numeric_limits<int64_t>::max())
    return false;
  value = static_cast<TvpsCurrency>(amount);
  return true;
}

TvpsText VpsFloatToText(double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  // Negative zero ends here too and loses its sign.
  if (value == 0) return u"0";
  // 15 significant digits, then the exponent after rounding decides the notation.
  char buffer[64];
  // 14 places after the point make 15 significant digits, which hides binary noise: 0.1 + 0.2
  // prints as 0.3. Rounding can raise the exponent, so 999999999999999.9 becomes 1E15.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::scientific, 14);
  std::string sci(buffer, result.ptr);  // d.dddddddddddddde[+-]XX
  size_t e = sci.find('e');
  std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
  int exponent = std::stoi(sci.substr(e + 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  // Plain notation covers 0.00001 up to just below 1E15; beyond that the exponent form is used, as
  // in 1E-6.
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
      // No digit falls behind the point: 1200 has the digits "12" and exponent 3, so two zeros are
      // added.
      out += digits;
      out.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      // The point goes after exponent + 1 digits: "125" with exponent 1 gives 12.5.
      out += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
             digits.substr(static_cast<size_t>(exponent) + 1);
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E";
    if (exponent < 0) out += "-";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
  }
  return VpsAscii(out.c_str());
}

TvpsText VpsCurrToText(TvpsCurrency value) {
  // The magnitude is unsigned because the most negative amount has no positive int64.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string out = value < 0 ? "-" : "";
  out += std::to_string(magnitude / kCurrencyScale);
  uint64_t frac = magnitude % kCurrencyScale;
  if (frac != 0) {
    // 10500 leaves 500, which is padded to "0500" and trimmed to "05", giving 1.05. As frac is not
    // zero, trimming always stops at a digit.
    std::string places = std::to_string(frac);
    places.insert(0, 4 - places.size(), '0');
    while (places.back() == '0') places.pop_back();
    out += "." + places;
  }
  return VpsAscii(out.c_str());
}

// ---- Conversions -----------------------------------------------------------------------

TvpsText VpsKindName(const TvpsValue& value) {
  // Indexed by Kind, so the order must follow the numbering of TvpsKind.
  static const char16_t* const names[] = {u"nil",    u"Boolean", u"Integer", u"Double", u"Currency",
                                          u"String", u"Array",   u"Record",  u"Objekt", u"Routine"};
  return names[value.Kind];
}

bool VpsToBool(const TvpsValue& value) {
  switch (value.Kind) {
    case vskNull:
      return false;
    case vskBool:
    case vskInt:
      return value.I != 0;
    case vskFloat:
      return value.F != 0;  // a NaN counts as true
    case vskCurr:
      return value.C != 0;
    case vskString:
      // Only "true", "false" and the empty text are accepted, in any ASCII case; "1" throws.
      if (VpsSameName(value.S, u"true")) return true;
      if (value.S.empty() || VpsSameName(value.S, u"false")) return false;
      throw VpsRuntimeError(Quoted(value.S) + u" ist kein Wahrheitswert.");
    case vskObject:
      return value.Obj != nullptr;
    default:
      throw VpsRuntimeError(VpsKindName(value) + u" ist kein Wahrheitswert.");
  }
}

int64_t VpsToInt(const TvpsValue& value) {
  switch (value.Kind) {
    case vskNull:
      return 0;
    case vskBool:
    case vskInt:
      return value.I;
    case vskFloat: {
      // NaN, infinities and doubles beyond the 64-bit range are refused before the
      // conversion, which would be undefined for them.
      double f = value.F;
      // A fraction is refused, never rounded: 2.0 gives 2 but 2.5 throws. An infinity skips this
      // test and is reported as too large by the next one.
      if (std::isnan(f) || (std::isfinite(f) && f != std::trunc(f)))
        throw VpsRuntimeError(VpsFloatToText(f) + u" ist keine Ganzzahl (Round/Trunc verwenden).");
      if (!FitsInt64(f)) throw VpsRuntimeError(TooLargeForInteger(VpsFloatToText(f)));
      return static_cast<int64_t>(f);
    }
    case vskCurr:
      if (value.C % kCurrencyScale != 0)
        throw VpsRuntimeError(VpsCurrToText(value.C) + u" ist keine Ganzzahl (Round/Trunc verwenden).");
      return value.C / kCurrencyScale;
    case vskString: {
      int64_t result = 0;
      if (!VpsTryTextToInt(value.S, result)) throw VpsRuntimeError(Quoted(value.S) + u" ist keine Ganzzahl.");
      return result;
    }
    default:
      throw VpsRuntimeError(VpsKindName(value) + u" ist keine Zahl.");
  }
}

double VpsToFloat(const TvpsValue& value) {
  switch (value.Kind) {
    case vskNull:
      return 0;
    case vskBool:
    case vskInt:
      // Integers beyond 2^53 may lose their last digits here.
      return static_cast<double>(value.I);
    case vskFloat:
      return value.F;
    case vskCurr:
      return static_cast<double>(value.C) / kCurrencyScale;
    case vskString: {
      double result = 0;
      if (!VpsTryTextToFloat(value.S, result)) throw VpsRuntimeError(Quoted(value.S) + u" ist keine Zahl.");
      return result;
    }
    default:
      throw VpsRuntimeError(VpsKindName(value) + u" ist keine Zahl.");
  }
}

TvpsCurrency VpsToCurr(const TvpsValue& value) {
  switch (value.Kind) {
    case vskNull:
      return 0;
    case vskBool:
    case vskInt: {
      // The product is formed in 128 bits so that the range can be tested afterwards. The largest
      // whole amount that fits is 922337203685477.
      __int128 scaled = static_cast<__int128>(value.I) * kCurrencyScale;
      if (scaled < std::numeric_limits<int64_t>::min() || scaled > std::numeric_limits<int64_t>::max())
        throw VpsRuntimeError(TooLargeForCurrency(VpsIntText(value.I)));
      return static_cast<TvpsCurrency>(scaled);
    }
    case vskFloat:
      return FloatToCurr(value.F);
    case vskCurr:
      return value.C;
    case vskString: {
      TvpsCurrency result = 0;
      // The text is read in decimal, without the detour through a double that could shift the last
      // place.
      if (!VpsTryTextToCurr(value.S, result)) throw VpsRuntimeError(Quoted(value.S) + u" ist keine Zahl.");
      return result;
    }
    default:
      throw VpsRuntimeError(VpsKindName(value) + u" ist keine Zahl.");
  }
}

// Numbers come out with a decimal point and no grouping, the same notation that the VpsTry parsers
// read. Arrays, records and routines give only a description, not their content.
TvpsText VpsToText(const TvpsValue& value) {
  switch (value.Kind) {
    case vskNull:
      return {};
    case vskBool:
      return value.I != 0 ? u"True" : u"False";
    case vskInt:
      return VpsIntText(value.I);
    case vskFloat:
      return VpsFloatToText(value.F);
    case vskCurr:
      return VpsCurrToText(value.C);
    case vskString:
      return value.S;
    case vskArray:
      return u"(Array, " + VpsIntText(value.Array() ? value.Array()->GetCount() : 0) + u" Elemente)";
    case vskRecord:
      return u"(Record)";
    case vskObject:
      return value.Obj ? value.Obj->ClassName() : TvpsText(u"nil");
    case vskRoutine:
      return u"(Routine)";
  }
  return {};
}

// The result can be null for an object value too, since its pointer may be empty, so callers have
// to allow for that.
TvpsObject* VpsToObject(const TvpsValue& value) {
  if (value.Kind == vskNull) return nullptr;
  if (value.Kind == vskObject) return value.Obj;
  throw VpsRuntimeError(VpsKindName(value) + u" ist kein Objekt.");
}

TvpsText TvpsValue::DisplayText() const {
  // The quotes tell the text '12' from the number 12 in messages.
  if (Kind == vskString) return u"'" + S + u"'";
  return VpsToText(*this);
}

// Has to agree with PlainDefault, which lets arrays skip this function for simple element types.
// Calls itself through the array and record constructors for nested types.
void VpsDefaultValue(TvpsValue& target, TvpsType* type) {
  if (!type) {
    VpsNull(target);
    return;
  }
  switch (type->Kind) {
    case vtVariant:
    case vtObject:
      VpsNull(target);
      break;
    case vtBool:
      VpsBool(target, false);
      break;
    case vtInt:
      VpsInt(target, 0);
      break;
    case vtFloat:
    case vtDateTime:
      VpsFloat(target, 0);
      break;
    case vtCurr:
      VpsCurr(target, 0);
      break;
    case vtString:
    case vtChar:
      VpsStr(target, TvpsText());
      break;
    case vtArray: {
      TvpsValue v;
      v.Kind = vskArray;
      // Both bounds belong to a static array: 1..10 gives ten elements, and the low bound becomes
      // the index base. A dynamic array starts empty at 0.
      if (type->IsStatic)
        v.Ref = std::make_shared<TvpsArrayData>(static_cast<int32_t>(type->StaticHigh - type->StaticLow + 1),
                                                type->StaticLow, type->ElemType);
      else
        v.Ref = std::make_shared<TvpsArrayData>(0, 0, type->ElemType);
      target = std::move(v);
      break;
    }
    case vtRecord: {
      TvpsValue v;
      v.Kind = vskRecord;
      v.Ref = std::make_shared<TvpsRecordData>(type);
      target = std::move(v);
      break;
    }
  }
}

void VpsCopyValue(TvpsValue& target, const TvpsValue& source) {
  if (source.Kind == vskRecord && source.Record()) {
    // The clone is finished before target is assigned, so source may be target itself or lie
    // inside its record.
    TvpsValue copy = source;
    copy.Ref = source.Record()->Clone();
    target = std::move(copy);
    return;
  }
  target = source;
}

void VpsCoerce(TvpsValue& target, const TvpsValue& source, TvpsType* type) {
  if (!type || type->Kind == vtVariant) {
    VpsCopyValue(target, source);
    return;
  }
  switch (type->Kind) {
    case vtVariant:
      break;
    case vtBool:
      VpsBool(target, VpsToBool(source));
      break;
    case vtInt:
      VpsInt(target, VpsToInt(source));
      break;
    case vtFloat:
    case vtDateTime:
      VpsFloat(target, VpsToFloat(source));
      break;
    case vtCurr:
      VpsCurr(target, VpsToCurr(source));
      break;
    case vtString:
      VpsStr(target, VpsToText(source));
      break;
    case vtChar: {
      // Taken before the write, because target may be the same value as source and the message
      // needs the original content.
      TvpsText display = source.DisplayText();
      VpsStr(target, VpsToText(source));
      // Counts UTF-16 units, so a character that needs a surrogate pair is refused, while an empty
      // text is allowed.
      if (target.S.size() >= 2) throw VpsRuntimeError(display + u" ist kein einzelnes Zeichen.");
      break;
    }
    case vtArray:
      // The array's storage is shared, so a change to an element shows through both values. Null
      // becomes a new array of the target type instead.
      if (source.Kind == vskArray)
        target = source;
      else if (source.Kind == vskNull)
        VpsDefaultValue(target, type);
      else
        throw VpsRuntimeError(VpsKindName(source) + u" ist kein Array.");
      break;
    case vtRecord:
      // Types are compared by identity: a record of another type does not fit, even with the same
      // fields.
      if (source.Kind == vskRecord && source.Record() && source.Record()->RecordType() == type)
        VpsCopyValue(target, source);
      else
        throw VpsRuntimeError(VpsKindName(source) + u" passt nicht zum Record " + type->Name + u".");
      break;
    case vtObject:
      if (source.Kind == vskNull || source.Kind == vskObject)
        target = source;
      else
        throw VpsRuntimeError(VpsKindName(source) + u" ist kein Objekt.");
      break;
  }
}

// ---- Comparison and equality -----------------------------------------------------------

int32_t TvpsValue::Compare(const TvpsValue& other) const {
  const TvpsValue& a = *this;
  const TvpsValue& b = other;
  // One text is enough to compare both sides as texts, by code units: 10 against "9" gives -1,
  // because "1" comes before "9".
  if (a.Kind == vskString || b.Kind == vskString) {
    int result = VpsToText(a).compare(VpsToText(b));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
  }
  // Two integers are compared exactly, as doubles would merge neighbours beyond 2^53.
  if (a.Kind == vskInt && b.Kind == vskInt) return a.I < b.I ? -1 : a.I > b.I ? 1 : 0;
  if (IsOneOf(a.Kind, {vskBool, vskInt, vskCurr}) && IsOneOf(b.Kind, {vskBool, vskInt, vskCurr})) {
    // The amounts in currency units. An integer is taken as it is rather than through
    // VpsToCurr, whose range check would refuse integers beyond the currency range here.
    auto units = [](const TvpsValue& v) {
      return v.Kind == vskCurr ? static_cast<double>(v.C) / kCurrencyScale : static_cast<double>(v.I);
    };
    return CompareFloats(units(a), units(b));
  }
  // Null counts as 0 in this ordering, though Equals keeps the two apart.
  if (IsOneOf(a.Kind, {vskNull, vskBool, vskInt, vskFloat, vskCurr}) &&
      IsOneOf(b.Kind, {vskNull, vskBool, vskInt, vskFloat, vskCurr}))
    return CompareFloats(VpsToFloat(a), VpsToFloat(b));
  throw VpsRuntimeError(VpsKindName(a) + u" und " + VpsKindName(b) + u" lassen sich nicht vergleichen.");
}

bool TvpsValue::Equals(const TvpsValue& other) const {
  const TvpsValue& a = *this;
  const TvpsValue& b = other;
  // Null equals only null or an object value with an empty pointer, so it differs from 0 and from
  // an empty text.
  if (a.Kind == vskNull || b.Kind == vskNull) {
    const TvpsValue& o = a.Kind == vskNull ? b : a;
    return o.Kind == vskNull || (o.Kind == vskObject && o.Obj == nullptr);
  }
  if (a.Kind == vskObject || b.Kind == vskObject)
    return a.Kind == vskObject && b.Kind == vskObject && a.Obj == b.Obj;
  // These are equal only if they share the same storage; two arrays with the same elements but
  // separate storage are different.
  if (IsOneOf(a.Kind, {vskArray, vskRecord, vskRoutine}) || IsOneOf(b.Kind, {vskArray, vskRecord, vskRoutine}))
    return a.Kind == b.Kind && a.Ref == b.Ref && a.I == b.I;
  if (a.Kind == vskBool && b.Kind == vskBool) return a.I == b.I;
  // A text never equals a number here, although Compare returns 0 for 1 and "1".
  if ((a.Kind == vskString) != (b.Kind == vskString)) return false;
  // Only two texts or two simple values are left, which Compare always accepts, so Equals does not
  // throw for mismatched kinds. Doubles are equal within the tolerance of CompareFloats.
  return Compare(b) == 0;
}

}  // namespace velPascalScript
