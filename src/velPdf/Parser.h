#pragma once

// Lexer and object parser for PDF syntax (ISO 32000-1 §7.2, §7.3). Reading is lenient:
// damaged syntax gives some object or is skipped. Containers nest at most
// PdfMaxNestingDepth levels; a deeper array or dictionary reads as null, so hostile
// input cannot exhaust the stack.

#include <cstdint>
#include <functional>
#include <string>

#include "velPdf/Objects.h"

namespace velPdf {

constexpr int PdfMaxNestingDepth = 256;

enum TpdfTokenKind : uint8_t {
    tkEof, tkNumber, tkString, tkHexString, tkName, tkKeyword, tkArrayStart, tkArrayEnd, tkDictStart, tkDictEnd,
    tkBraceStart, tkBraceEnd
};

struct TpdfToken {
    TpdfTokenKind Kind = tkEof;
    std::string Text;
    TBytes Bytes;
    bool IsInt = false;
    bool LongInt = false; // digits alone, too many for 64 bits: RealValue holds the value
    int64_t IntValue = 0;
    double RealValue = 0;
    int32_t Start = 0;
};

bool PdfIsWhite(uint8_t b);
bool PdfIsDelimiter(uint8_t b);

class TpdfLexer {
public:
    TpdfLexer(const TBytes& AData, int32_t AStart = 0, int32_t ALimit = -1);
    const TBytes& Data() const { return FData; }
    int32_t Position() const { return FPos; }
    void SetPosition(int32_t APos) { FPos = APos; }
    int32_t Limit() const { return FLimit; }
    void SkipWhite();
    bool AtEnd();
    TpdfToken NextToken();
    TpdfToken PeekToken();

private:
    void ReadLiteral(TpdfToken& t);
    void ReadHex(TpdfToken& t);
    void ReadName(TpdfToken& t);
    void ReadRun(TpdfToken& t);

    const TBytes& FData;
    int32_t FPos;
    int32_t FLimit;
};

// Returns a stream length for an indirect /Length (negative: unknown).
using TpdfResolveLength = std::function<int64_t(int32_t ANum, int32_t AGen)>;

// Remembers the last search for "endstream", so that many streams without one cost one
// scan of the data, not one scan each.
struct TpdfEndstreamCache {
    int64_t From = -1;
    int64_t Found = -1;
};

class TpdfParser {
public:
    TpdfParser(const TBytes& AData, int32_t AStart = 0, int32_t ALimit = -1);
    explicit TpdfParser(TpdfLexer& ALexer);
    ~TpdfParser();
    TpdfParser(const TpdfParser&) = delete;
    TpdfParser& operator=(const TpdfParser&) = delete;

    TpdfLexer& Lexer() { return *FLexer; }
    TpdfResolveLength OnResolveLength;
    TpdfEndstreamCache* EndstreamCache = nullptr;

    // The next object; nullptr at the end of input.
    TpdfObjectPtr ParseObject();
    // The object that begins with AFirst, the token the lexer returned last (so that a
    // caller that looked at a token does not read it a second time).
    TpdfObjectPtr ParseObjectFrom(TpdfToken& AFirst);
    // "N G obj <object> [endobj]"; raises EpdfError without the header.
    TpdfObjectPtr ParseIndirect(int32_t& ANum, int32_t& AGen);
    // Reads the "N G obj" header alone; false (position unchanged) when it is missing.
    bool ParseIndirectHeader(int32_t& ANum, int32_t& AGen);
    // The object after a header read by ParseIndirectHeader, with its "endobj".
    TpdfObjectPtr ParseIndirectBody();

private:
    TpdfObjectPtr ParseValue(TpdfToken& ATok, int ADepth);
    TpdfObjectPtr ParseArray(int ADepth);
    TpdfObjectPtr ParseDict(int ADepth);
    TpdfObjectPtr ReadStream(std::unique_ptr<TpdfDict> ADict);
    int64_t FindEndstream(int64_t AFrom);

    TpdfLexer* FLexer;
    bool FOwnsLexer;
};

int64_t PdfFindLast(const TBytes& AData, std::string_view AText, int64_t AFrom);
int64_t PdfFindNext(const TBytes& AData, std::string_view AText, int64_t AFrom, int64_t ALimit = -1);

}
