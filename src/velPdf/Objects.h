#pragma once

// The in-memory form of PDF values (ISO 32000-1 §7.3) and their byte-exact writer.
//
// Ownership: every container owns its values (std::unique_ptr); objects handed out by
// getters are borrowed. Dictionaries keep insertion order and search linearly. The
// typed getters never follow references: callers resolve through the document.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Exceptions.h"

namespace velPdf {

using TBytes = std::vector<uint8_t>;

// The library's exception; subclasses name the cases a caller reacts to.
class EpdfError : public Velmora::Core::Exception {
public:
    using Velmora::Core::Exception::Exception;
};

class EpdfFontError : public EpdfError {
public:
    using EpdfError::EpdfError;
};

enum TpdfObjectKind : uint8_t { okNull, okBool, okNumber, okString, okName, okArray, okDict, okStream, okRef };

class TpdfOutput;
class TpdfObject;
using TpdfObjectPtr = std::unique_ptr<TpdfObject>;

class TpdfObject {
public:
    virtual ~TpdfObject() = default;
    virtual TpdfObjectKind Kind() const = 0;
    virtual TpdfObjectPtr Clone() const = 0;
    virtual void WriteTo(TpdfOutput& AOut) = 0;

    bool IsNull() const { return Kind() == okNull; }
    // The object's syntax as text, one character per byte.
    std::string ToPdfString();
};

class TpdfNull final : public TpdfObject {
public:
    TpdfObjectKind Kind() const override { return okNull; }
    TpdfObjectPtr Clone() const override { return std::make_unique<TpdfNull>(); }
    void WriteTo(TpdfOutput& AOut) override;
};

class TpdfBool final : public TpdfObject {
public:
    explicit TpdfBool(bool AValue) : FValue(AValue) {}
    TpdfObjectKind Kind() const override { return okBool; }
    TpdfObjectPtr Clone() const override { return std::make_unique<TpdfBool>(FValue); }
    void WriteTo(TpdfOutput& AOut) override;
    bool Value() const { return FValue; }
    void SetValue(bool AValue) { FValue = AValue; }

private:
    bool FValue;
};

class TpdfNumber final : public TpdfObject {
public:
    static std::unique_ptr<TpdfNumber> CreateInt(int64_t AValue);
    static std::unique_ptr<TpdfNumber> CreateReal(double AValue);
    // An integer token too long for 64 bits: it reads as the real of its value (IsInt
    // false) and is written as an integer again; AText is the token as written (LongText).
    static std::unique_ptr<TpdfNumber> CreateLongInt(double AValue, std::string AText = {});
    TpdfObjectKind Kind() const override { return okNumber; }
    TpdfObjectPtr Clone() const override;
    void WriteTo(TpdfOutput& AOut) override;
    bool IsInt() const { return FIsInt; }
    bool IsLongInt() const { return FLongInt; }
    // A long integer's token as written (its digits are more than the real keeps), else
    // empty.
    const std::string& LongText() const;
    int64_t IntValue() const { return FInt; }
    double Value() const { return FIsInt ? static_cast<double>(FInt) : FReal; }

private:
    bool FIsInt = true;
    bool FLongInt = false;
    int64_t FInt = 0;
    double FReal = 0;
    // Held apart: numbers are many, and long integers rare.
    std::unique_ptr<const std::string> FLongText;
};

class TpdfString final : public TpdfObject {
public:
    explicit TpdfString(TBytes ABytes = {}, bool AHex = false) : FBytes(std::move(ABytes)), FHex(AHex) {}
    // A text string (PdfEncodeText of UTF-8 text).
    static std::unique_ptr<TpdfString> CreateText(std::string_view AText);
    // The low 8 bits of each UTF-16 code unit of the text.
    static std::unique_ptr<TpdfString> FromAscii(std::string_view AText);
    TpdfObjectKind Kind() const override { return okString; }
    TpdfObjectPtr Clone() const override { return std::make_unique<TpdfString>(FBytes, FHex); }
    void WriteTo(TpdfOutput& AOut) override;
    const TBytes& Bytes() const { return FBytes; }
    void SetBytes(TBytes ABytes) { FBytes = std::move(ABytes); }
    bool Hex() const { return FHex; }
    void SetHex(bool AHex) { FHex = AHex; }
    // The bytes as text (UTF-8): UTF-16BE/LE or UTF-8 after their marks, else PDFDocEncoding.
    std::string AsText() const;

private:
    TBytes FBytes;
    bool FHex;
};

class TpdfName final : public TpdfObject {
public:
    explicit TpdfName(std::string AValue) : FValue(std::move(AValue)) {}
    TpdfObjectKind Kind() const override { return okName; }
    TpdfObjectPtr Clone() const override { return std::make_unique<TpdfName>(FValue); }
    void WriteTo(TpdfOutput& AOut) override;
    const std::string& Value() const { return FValue; }

private:
    std::string FValue;
};

class TpdfRef final : public TpdfObject {
public:
    TpdfRef(int32_t ANum, int32_t AGen) : FNum(ANum), FGen(AGen) {}
    TpdfObjectKind Kind() const override { return okRef; }
    TpdfObjectPtr Clone() const override { return std::make_unique<TpdfRef>(FNum, FGen); }
    void WriteTo(TpdfOutput& AOut) override;
    int32_t Num() const { return FNum; }
    int32_t Gen() const { return FGen; }
    void SetNum(int32_t ANum) { FNum = ANum; }
    void SetGen(int32_t AGen) { FGen = AGen; }

private:
    int32_t FNum, FGen;
};

class TpdfArray final : public TpdfObject {
public:
    static std::unique_ptr<TpdfArray> FromNumbers(std::initializer_list<double> AValues);
    static std::unique_ptr<TpdfArray> FromNumbers(const std::vector<double>& AValues);
    TpdfObjectKind Kind() const override { return okArray; }
    TpdfObjectPtr Clone() const override;
    void WriteTo(TpdfOutput& AOut) override;

    int Count() const { return static_cast<int>(FItems.size()); }
    TpdfObject* Items(int AIndex) const; // std::out_of_range outside 0..Count-1
    TpdfObject* Add(TpdfObjectPtr AObject);
    void Insert(int AIndex, TpdfObjectPtr AObject);
    void Delete(int AIndex);
    void Put(int AIndex, TpdfObjectPtr AObject);
    TpdfObjectPtr Extract(int AIndex);
    void Clear() { FItems.clear(); }
    TpdfArray& AddInt(int64_t AValue);
    TpdfArray& AddReal(double AValue);
    TpdfArray& AddName(std::string AValue);
    int IndexOf(const TpdfObject* AObject) const;
    double NumberAt(int AIndex, double ADefault) const;

private:
    std::vector<TpdfObjectPtr> FItems;
};

struct TpdfDictEntry {
    std::string Key;
    TpdfObjectPtr Value;
};

class TpdfDict final : public TpdfObject {
public:
    TpdfObjectKind Kind() const override { return okDict; }
    TpdfObjectPtr Clone() const override;
    void WriteTo(TpdfOutput& AOut) override;
    std::unique_ptr<TpdfDict> CloneDict() const;

    int Count() const { return static_cast<int>(FEntries.size()); }
    const std::string& Keys(int AIndex) const;
    TpdfObject* Values(int AIndex) const;
    int IndexOf(std::string_view AKey) const;
    bool Has(std::string_view AKey) const { return IndexOf(AKey) >= 0; }
    TpdfObject* Get(std::string_view AKey) const;
    TpdfObject* Put(std::string_view AKey, TpdfObjectPtr AValue);
    void Remove(std::string_view AKey);
    TpdfObjectPtr Extract(std::string_view AKey);
    // Takes out every entry AWhich names, in one pass (a loop of Remove over many keys
    // moves the rest once per key); the entries taken out, in their order.
    std::vector<TpdfDictEntry> ExtractWhere(const std::function<bool(const std::string& AKey, TpdfObject* AValue)>& AWhich);
    void Clear();
    void PutInt(std::string_view AKey, int64_t AValue);
    void PutReal(std::string_view AKey, double AValue);
    void PutName(std::string_view AKey, std::string AValue);
    void PutBool(std::string_view AKey, bool AValue);
    void PutText(std::string_view AKey, std::string_view AText);
    void PutRef(std::string_view AKey, int32_t ANum, int32_t AGen);
    std::string NameValue(std::string_view AKey, std::string_view ADefault = {}) const;
    int64_t IntValue(std::string_view AKey, int64_t ADefault) const;
    double NumberValue(std::string_view AKey, double ADefault) const;
    bool BoolValue(std::string_view AKey, bool ADefault) const;
    std::string TextValue(std::string_view AKey, std::string_view ADefault = {}) const;
    bool IsType(std::string_view AType) const { return NameValue("Type") == AType; }

private:
    // Dictionaries of at most this many keys are searched linearly and carry no index.
    static constexpr size_t IndexedKeys = 8;
    // Open addressing over the entries' positions (-1: a free slot), a power of two at
    // least twice the count of keys.
    using TIndex = std::vector<int32_t>;

    void Reindex();
    void IndexAdd(int32_t APosition);

    std::vector<TpdfDictEntry> FEntries;
    std::unique_ptr<TIndex> FIndex;
};

class TpdfStream final : public TpdfObject {
public:
    explicit TpdfStream(std::unique_ptr<TpdfDict> ADict = nullptr, TBytes AData = {});
    TpdfObjectKind Kind() const override { return okStream; }
    TpdfObjectPtr Clone() const override;
    void WriteTo(TpdfOutput& AOut) override;
    TpdfDict* Dict() const { return FDict.get(); }
    const TBytes& Data() const { return FData; }
    TBytes& MutableData() { return FData; }
    void SetData(TBytes AData) { FData = std::move(AData); }

private:
    std::unique_ptr<TpdfDict> FDict;
    TBytes FData;
};

using TpdfStringEncryptor = std::function<TBytes(const TBytes&)>;
// A MapRef that sets the number below 0 makes the reference write as null (its target is
// not part of the output).
using TpdfMapRef = std::function<void(int32_t& ANum, int32_t& AGen)>;

// The byte sink objects write into: appends to a caller's byte vector. Position counts
// from where the vector stood when the output was made, so offsets stay right when the
// target did not start empty.
class TpdfOutput {
public:
    explicit TpdfOutput(TBytes& AStream) : FStream(AStream), FStart(AStream.size()) {}
    TBytes& Stream() { return FStream; }
    void WriteBytes(const TBytes& ABytes) { FStream.insert(FStream.end(), ABytes.begin(), ABytes.end()); }
    void WriteBytes(const TBytes& ABytes, int64_t AStart, int64_t ACount);
    void WriteBytes(const uint8_t* AData, size_t ACount) { FStream.insert(FStream.end(), AData, AData + ACount); }
    // One byte per character: callers pass ASCII syntax.
    void WriteRaw(std::string_view AText) { FStream.insert(FStream.end(), AText.begin(), AText.end()); }
    void WriteByte(uint8_t AByte) { FStream.push_back(AByte); }
    int64_t Position() const { return static_cast<int64_t>(FStream.size() - FStart); }

    TpdfStringEncryptor EncryptString;
    TpdfStringEncryptor EncryptStream;
    TpdfMapRef MapRef;

private:
    TBytes& FStream;
    size_t FStart;
};

// Free routines shared across the library.
std::string PdfEncodeName(std::string_view AName);
// A real as the writer puts it: at most six decimals, no exponent, and a decimal point
// wherever the digits alone would be an integer beyond the 32-bit range, so that it
// stays a real for readers with 32- or 64-bit integers.
std::string PdfFormatReal(double AValue);
TBytes PdfEncodeText(std::string_view AText);
std::string PdfDocDecode(const TBytes& ABytes);
bool PdfDocEncodeChar(char32_t AChar, uint8_t& AByte);
TBytes PdfStrToBytes(std::string_view AText);
std::string PdfBytesToStr(const TBytes& ABytes);
std::string PdfBytesToStr(const TBytes& ABytes, int64_t AStart, int64_t ACount);
bool PdfBytesEqual(const TBytes& A, const TBytes& B);
// Rounds to the nearest integer, halves to the even neighbour (saturating).
int64_t PdfRoundEven(double AValue);

// UTF-8 text helpers: code points of UTF-8 text (invalid bytes as U+FFFD), UTF-8 of code
// points, UTF-16 code units of UTF-8 text.
std::u32string PdfUtf8ToCodePoints(std::string_view AText);
void PdfAppendUtf8(std::string& AOut, char32_t ACodePoint);
std::u16string PdfUtf8ToUtf16(std::string_view AText);
std::string PdfUtf16ToUtf8(std::u16string_view AText);
// True when the bytes are well-formed UTF-8.
bool PdfIsValidUtf8(std::string_view ABytes);

inline TBytes PdfBytes(std::string_view AText) { return TBytes(AText.begin(), AText.end()); }

// Downcasts that give nullptr for another kind (and for nullptr).
template <class T> T* PdfAs(TpdfObject* AObject);
template <> inline TpdfDict* PdfAs<TpdfDict>(TpdfObject* o) { return o && o->Kind() == okDict ? static_cast<TpdfDict*>(o) : nullptr; }
template <> inline TpdfArray* PdfAs<TpdfArray>(TpdfObject* o) { return o && o->Kind() == okArray ? static_cast<TpdfArray*>(o) : nullptr; }
template <> inline TpdfStream* PdfAs<TpdfStream>(TpdfObject* o) { return o && o->Kind() == okStream ? static_cast<TpdfStream*>(o) : nullptr; }
template <> inline TpdfName* PdfAs<TpdfName>(TpdfObject* o) { return o && o->Kind() == okName ? static_cast<TpdfName*>(o) : nullptr; }
template <> inline TpdfString* PdfAs<TpdfString>(TpdfObject* o) { return o && o->Kind() == okString ? static_cast<TpdfString*>(o) : nullptr; }
template <> inline TpdfNumber* PdfAs<TpdfNumber>(TpdfObject* o) { return o && o->Kind() == okNumber ? static_cast<TpdfNumber*>(o) : nullptr; }
template <> inline TpdfRef* PdfAs<TpdfRef>(TpdfObject* o) { return o && o->Kind() == okRef ? static_cast<TpdfRef*>(o) : nullptr; }
template <> inline TpdfBool* PdfAs<TpdfBool>(TpdfObject* o) { return o && o->Kind() == okBool ? static_cast<TpdfBool*>(o) : nullptr; }

}
