/*
 * Turns script text into tokens in one forward pass. Tokenize collects what Next returns until the
 * end token. Next first skips blanks and comments, notes the line and column, and then picks a
 * reader by the first character: names and keywords are read in place, while numbers, strings and
 * symbols go to ReadNumber, ReadString and ReadSymbol. They all share FPos, a position counted
 * from 1, so FSource is cut with "position - 1". FLine and FLineStart must follow each newline
 * consumed, since both token columns and error columns are computed from them. Invalid input ends
 * the run with an EvpsCompileError from Fail.
 */
#include "velPascalScript/Lexer.h"

#include <unicode/uchar.h>

#include <charconv>
#include <string>
#include <unordered_map>

namespace velPascalScript {

namespace {

// Indexed by kind minus kwAnd, so the order must be that of the kw entries in TvpsTokenKind.
// Entries must be lower case, because Next lowers a name before looking it up.
const char* const kKeywords[] = {
    "and",   "array",   "begin",  "break",     "case",      "const",  "continue", "div",
    "do",    "downto",  "else",   "end",       "except",    "exit",   "finally",  "for",
    "function", "if",   "in",     "is",        "mod",       "nil",    "not",      "of",
    "on",    "or",      "out",    "procedure", "program",   "raise",  "record",   "repeat",
    "shl",   "shr",     "then",   "to",        "try",       "type",   "until",    "uses",
    "var",   "while",   "xor",    "true",      "false",     "unit",   "interface", "implementation"};
// Catches a missing or extra entry, but not two entries that are swapped.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == kwImplementation - kwAnd + 1);

// Indexed directly by the kinds from ttEOF up to ttAt, in enum order.
const char* const kSymbolNames[] = {"Dateiende", "Name", "Ganzzahl", "Zahl", "String", "+", "-",
                                    "*", "/", ":=", "=", "<>", "<", "<=", ">", ">=", "(", ")", "[",
                                    "]", ",", ";", ":", ".", "..", "^", "@"};
static_assert(sizeof kSymbolNames / sizeof kSymbolNames[0] == kwAnd);

// Built once on first use (thread-safe static initialisation); only read afterwards.
const std::unordered_map<TvpsText, TvpsTokenKind>& KeywordTable() {
  static const std::unordered_map<TvpsText, TvpsTokenKind> table = [] {
    std::unordered_map<TvpsText, TvpsTokenKind> t;
    for (int i = kwAnd; i <= kwImplementation; ++i)
      t.emplace(VpsAscii(kKeywords[i - kwAnd]), static_cast<TvpsTokenKind>(i));
    return t;
  }();
  return table;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(char16_t c) {
  return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Categories Lu, Ll, Lt, Lm, Lo of one UTF-16 code unit (a surrogate is none of them).
bool IsUnicodeLetter(char16_t c) {
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

// ASCII is decided without ICU. Names are judged one UTF-16 unit at a time, so a letter that needs
// a surrogate pair can't be part of a name.
bool StartsName(char16_t c) { return IsAsciiLetter(c) || c == u'_' || (c > 127 && IsUnicodeLetter(c)); }

// Non-ASCII decimal digits may continue a name but never start a number, because IsDigit accepts
// only 0 to 9.
bool ContinuesName(char16_t c) {
  return IsAsciiLetter(c) || IsDigit(c) || c == u'_' ||
         (c > 127 && (IsUnicodeLetter(c) || u_charType(c) == U_DECIMAL_DIGIT_NUMBER));
}

// Narrows each unit to one byte, which is lossless only for ASCII. The callers pass digits, signs,
// a point or an exponent letter, so std::from_chars can read the result.
std::string Ascii(const TvpsText& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

}  // namespace

TvpsText VpsTokenKindName(TvpsTokenKind kind) {
  if (kind < kwAnd) return VpsAscii(kSymbolNames[kind]);
  if (kind <= kwImplementation) return VpsAscii(kKeywords[kind - kwAnd]);
  return {};
}

TvpsLexer::TvpsLexer(TvpsText source) : FSource(std::move(source)) {}

// Reports the current position, not the start of the token: for an unclosed string in "x := 'abc"
// the quote is at column 6, the error at column 10.
void TvpsLexer::Fail(const TvpsText& message) const { throw EvpsCompileError(message, FLine, Column()); }

// The loop ends because Next either moves forward, throws or returns ttEOF.
std::vector<TvpsToken> TvpsLexer::Tokenize(const TvpsText& source) {
  TvpsLexer lexer(source);
  std::vector<TvpsToken> tokens;
  for (;;) {
    tokens.push_back(lexer.Next());
    if (tokens.back().Kind == ttEOF) break;
  }
  return tokens;
}

void TvpsLexer::SkipBlanksAndComments() {
  while (!AtEnd()) {
    char16_t c = At(FPos);
    if (c == u'\n') {
      ++FPos;
      ++FLine;
      // Set after FPos has passed the newline, so the first character of the new line gets column
      // 1.
      FLineStart = FPos;
    } else if (c >= 1 && c <= 32) {
      // Covers tab and carriage return, each counting as one column. A zero character in the text
      // is not a blank and ends up as an unexpected character in Next.
      ++FPos;
    } else if (c == u'/' && At(FPos + 1) == u'/') {
      while (!AtEnd() && At(FPos) != u'\n') ++FPos;
    } else if (c == u'{') {
      // Comments don't nest: the first } closes, whatever was opened inside.
      ++FPos;
      for (;;) {
        if (AtEnd()) Fail(u"Kommentar { ohne schließende }.");
        char16_t d = At(FPos++);
        if (d == u'}') break;
        if (d == u'\n') {
          ++FLine;
          FLineStart = FPos;
        }
      }
    } else if (c == u'(' && At(FPos + 1) == u'*') {
      // Both characters are skipped before the search, so the star of "(*" can't also close the
      // comment: "(*)" is still open.
      FPos += 2;
      for (;;) {
        if (AtEnd()) Fail(u"Kommentar (* ohne schließendes *).");
        char16_t d = At(FPos);
        if (d == u'*' && At(FPos + 1) == u')' && FPos + 1 <= FSource.size()) {
          FPos += 2;
          break;
        }
        ++FPos;
        if (d == u'\n') {
          ++FLine;
          FLineStart = FPos;
        }
      }
    } else {
      return;
    }
  }
}

TvpsToken TvpsLexer::Next() {
  SkipBlanksAndComments();
  TvpsToken token;
  // Taken before any reader moves FPos, so the token carries the place where it begins.
  token.Line = FLine;
  token.Col = Column();
  if (AtEnd()) return token;  // ttEOF
  char16_t c = At(FPos);
  if (StartsName(c)) {
    size_t start = FPos;
    ++FPos;
    while (!AtEnd() && ContinuesName(At(FPos))) ++FPos;
    // Text keeps the spelling of the script; only the lookup key is lowered, so "BEGIN" and
    // "begin" give the same kind.
    token.Text = FSource.substr(start - 1, FPos - start);
    const auto& keywords = KeywordTable();
    auto found = keywords.find(VpsLowerAscii(token.Text));
    token.Kind = found != keywords.end() ? found->second : ttIdent;
    return token;
  }
  if (IsDigit(c) || c == u'$') {
    ReadNumber(token);
    return token;
  }
  if (c == u'\'' || c == u'#') {
    ReadString(token);
    return token;
  }
  if (ReadSymbol(token)) return token;
  TvpsText character(1, c);
  // Puts both halves of a surrogate pair into the message, so that it shows a whole character.
  if (c >= 0xD800 && c <= 0xDBFF && At(FPos + 1) >= 0xDC00 && At(FPos + 1) <= 0xDFFF)
    character.push_back(At(FPos + 1));
  Fail(u"Unerwartetes Zeichen \"" + character + u"\".");
}

void TvpsLexer::ReadNumber(TvpsToken& token) {
  size_t start = FPos;
  if (At(FPos) == u'$') {
    ++FPos;
    while (!AtEnd() && IsHexDigit(At(FPos))) ++FPos;
    token.Text = FSource.substr(start - 1, FPos - start);
    token.Kind = ttInteger;
    // Up to 64 bits, read as the two's complement pattern.
    std::string digits = Ascii(token.Text.substr(1));
    // Parsed unsigned so that all 64 bits are usable: $FFFFFFFFFFFFFFFF becomes -1. A lone $ or a
    // value beyond 64 bits fails below.
    uint64_t bits = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
      Fail(u"Ungültige Hexzahl " + token.Text + u".");
    token.IntValue = static_cast<int64_t>(bits);
    return;
  }
  while (!AtEnd() && IsDigit(At(FPos))) ++FPos;
  token.Kind = ttInteger;
  // A digit must follow the point, so "1..5" gives 1, the range symbol and 5.
  if (At(FPos) == u'.' && IsDigit(At(FPos + 1))) {
    FPos += 2;
    while (!AtEnd() && IsDigit(At(FPos))) ++FPos;
    token.Kind = ttFloat;
  }
  // An e counts as an exponent only with a digit after it or after its sign. In "2else" the number
  // ends at 2 and the keyword follows.
  if (At(FPos) == u'E' || At(FPos) == u'e') {
    char16_t next = At(FPos + 1);
    if (IsDigit(next) || ((next == u'+' || next == u'-') && IsDigit(At(FPos + 2)))) {
      // Lands on the first exponent digit, with or without a sign.
      FPos += IsDigit(next) ? 1 : 2;
      while (!AtEnd() && IsDigit(At(FPos))) ++FPos;
      token.Kind = ttFloat;
    }
  }
  token.Text = FSource.substr(start - 1, FPos - start);
  std::string literal = Ascii(token.Text);
  if (token.Kind == ttFloat) {
    double value = 0;
    auto result = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (result.ec != std::errc() || result.ptr != literal.data() + literal.size())
      Fail(u"Ungültige Zahl " + token.Text + u".");
    token.FloatValue = value;
  } else {
    // A minus is a separate token, so the largest decimal literal is 9223372036854775807, even
    // behind a minus.
    int64_t value = 0;
    auto result = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (result.ec != std::errc() || result.ptr != literal.data() + literal.size())
      Fail(u"Ganzzahl " + token.Text + u" ist zu groß.");
    token.IntValue = value;
  }
}

// Quoted parts and # codes that touch form one token: 'a'#13'b' is a string of three characters. A
// blank between them ends the token.
void TvpsLexer::ReadString(TvpsToken& token) {
  token.Kind = ttString;
  TvpsText value;
  while (!AtEnd() && (At(FPos) == u'\'' || At(FPos) == u'#')) {
    if (At(FPos) == u'\'') {
      ++FPos;
      for (;;) {
        // A string can't span lines. The newline is left unread, so the error stays on the line of
        // the string.
        if (AtEnd() || At(FPos) == u'\n') Fail(u"String ohne schließendes Anführungszeichen.");
        char16_t c = At(FPos++);
        if (c == u'\'') {
          // A doubled quote stands for one quote: 'It''s' yields It's.
          if (At(FPos) == u'\'' && !AtEnd()) {
            value.push_back(u'\'');
            ++FPos;
            continue;
          }
          break;
        }
        value.push_back(c);
      }
    } else {
      ++FPos;
      bool hex = At(FPos) == u'$' && !AtEnd();
      if (hex) ++FPos;
      size_t digitsStart = FPos;
      while (!AtEnd() && (hex ? IsHexDigit(At(FPos)) : IsDigit(At(FPos)))) ++FPos;
      std::string digits = Ascii(FSource.substr(digitsStart - 1, FPos - digitsStart));
      int32_t code = -1;
      auto result = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
          code < 0 || code > 0x10FFFF)
        Fail(u"Ungültiger Zeichencode nach #.");
      // A surrogate code is no character: refused here with the script position.
      if (code >= 0xD800 && code <= 0xDFFF) Fail(u"Ungültiger Zeichencode nach #.");
      // Codes above 0xFFFF become a surrogate pair: for $1F600, v is 0xF600, giving 0xD83D and
      // 0xDE00.
      if (code >= 0x10000) {
        int32_t v = code - 0x10000;
        value.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        value.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
      } else {
        value.push_back(static_cast<char16_t>(code));
      }
    }
  }
  token.Text = std::move(value);
}

// Takes the longer symbol where two characters fit, so "<=" is never split. On false FPos is
// unmoved, which lets Next report the character at its own column.
bool TvpsLexer::ReadSymbol(TvpsToken& token) {
  char16_t c = At(FPos);
  char16_t next = FPos + 1 <= FSource.size() ? At(FPos + 1) : 0;
  TvpsTokenKind kind;
  size_t length = 1;
  switch (c) {
    case u'(': kind = ttLParen; break;
    case u')': kind = ttRParen; break;
    case u'*': kind = ttStar; break;
    case u'+': kind = ttPlus; break;
    case u',': kind = ttComma; break;
    case u'-': kind = ttMinus; break;
    case u'.':
      kind = next == u'.' ? ttDotDot : ttDot;
      length = next == u'.' ? 2 : 1;
      break;
    case u'/': kind = ttSlash; break;
    case u':':
      kind = next == u'=' ? ttAssign : ttColon;
      length = next == u'=' ? 2 : 1;
      break;
    case u';': kind = ttSemicolon; break;
    case u'<':
      kind = next == u'=' ? ttLessEq : next == u'>' ? ttNotEqual : ttLess;
      length = (next == u'=' || next == u'>') ? 2 : 1;
      break;
    case u'=': kind = ttEqual; break;
    case u'>':
      kind = next == u'=' ? ttGreaterEq : ttGreater;
      length = next == u'=' ? 2 : 1;
      break;
    case u'@': kind = ttAt; break;
    case u'[': kind = ttLBracket; break;
    case u']': kind = ttRBracket; break;
    case u'^': kind = ttCaret; break;
    default: return false;
  }
  token.Kind = kind;
  FPos += length;
  return true;
}

}  // namespace velPascalScript
