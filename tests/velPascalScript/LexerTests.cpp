/*
 * Checks the lexer from source text to tokens, token values and error messages. Lex turns UTF-8
 * text into a token list, Dump flattens that list into one comparable string, and ErrorOf turns a
 * thrown compile error into its message, so that two of the tests can be plain tables. Expected
 * kind names and messages are German and must match exactly. Columns count characters from 1, not
 * UTF-8 bytes.
 */
#include "velPascalScript/Lexer.h"

#include <gtest/gtest.h>

using namespace velPascalScript;

namespace {

std::vector<TvpsToken> Lex(const std::string& text) { return TvpsLexer::Tokenize(VpsFromUtf8(text)); }

// "kind:text@line:col" per token, the final ttEOF included.
std::string Dump(const std::string& text) {
  std::string out;
  for (const TvpsToken& t : Lex(text)) {
    if (!out.empty()) out += " ";
    out += VpsToUtf8(VpsTokenKindName(t.Kind));
    // An empty text is left out together with its colon, so the literal '' shows as String@1:1.
    // Strings are printed with quotes gone and # codes resolved, keywords in their source case.
    if (!t.Text.empty()) out += ":" + VpsToUtf8(t.Text);
    out += "@" + std::to_string(t.Line) + ":" + std::to_string(t.Col);
  }
  return out;
}

// The positioned message of the lexical error, or "" when the text lexes.
std::string ErrorOf(const std::string& text) {
  try {
    // Only a compile error becomes text; another exception passes through and fails the test.
    Lex(text);
  } catch (const EvpsCompileError& e) {
    return VpsToUtf8(e.Message());
  }
  return "";
}

}  // namespace

TEST(ScriptLexer, KindsAndDisplayNames) {
  EXPECT_EQ(kVpsTokenKindCount, 75);
  EXPECT_EQ(VpsToUtf8(VpsTokenKindName(ttEOF)), "Dateiende");
  EXPECT_EQ(VpsToUtf8(VpsTokenKindName(ttFloat)), "Zahl");
  EXPECT_EQ(VpsToUtf8(VpsTokenKindName(ttAt)), "@");
  EXPECT_EQ(VpsToUtf8(VpsTokenKindName(kwAnd)), "and");
  EXPECT_EQ(VpsToUtf8(VpsTokenKindName(kwImplementation)), "implementation");
  // Every symbol and keyword lexes back to its own kind.
  for (int k = ttPlus; k < kVpsTokenKindCount; ++k) {
    // The numbers from ttPlus up must have no gaps, since each is cast to a kind and its display
    // name is fed back as source. Two tokens are expected: the symbol or keyword itself and ttEOF.
    auto kind = static_cast<TvpsTokenKind>(k);
    auto tokens = TvpsLexer::Tokenize(VpsTokenKindName(kind));
    ASSERT_EQ(tokens.size(), 2u) << k;
    EXPECT_EQ(tokens[0].Kind, kind) << k;
  }
}

TEST(ScriptLexer, TokenTable) {
  struct Case {
    const char* Text;
    const char* Tokens;
  };
  // The rows pin places where one character decides: 1..5 keeps both dots together instead of
  // reading 1. as a Zahl, 1.e5 lacks the digit after the dot that a Zahl needs, and the ) in (*)
  // does not close the comment just opened.
  const Case cases[] = {
      {"", "Dateiende@1:1"},
      {"BEGIN Begin begin", "begin:BEGIN@1:1 begin:Begin@1:7 begin:begin@1:13 Dateiende@1:18"},
      {"Größe _x1", "Name:Größe@1:1 Name:_x1@1:7 Dateiende@1:10"},
      {"x.y", "Name:x@1:1 .@1:2 Name:y@1:3 Dateiende@1:4"},
      {"forward", "Name:forward@1:1 Dateiende@1:8"},
      {"'It''s'", "String:It's@1:1 Dateiende@1:8"},
      {"'a'#13#10'b'", "String:a\r\nb@1:1 Dateiende@1:13"},
      {"#$41#66", "String:AB@1:1 Dateiende@1:8"},
      {"'a' 'b'", "String:a@1:1 String:b@1:5 Dateiende@1:8"},
      {"''", "String@1:1 Dateiende@1:3"},
      {"$ff", "Ganzzahl:$ff@1:1 Dateiende@1:4"},
      {"1..5", "Ganzzahl:1@1:1 ..@1:2 Ganzzahl:5@1:4 Dateiende@1:5"},
      {"1.e5", "Ganzzahl:1@1:1 .@1:2 Name:e5@1:3 Dateiende@1:5"},
      {"1e5 2.5 25e-1 1E3", "Zahl:1e5@1:1 Zahl:2.5@1:5 Zahl:25e-1@1:9 Zahl:1E3@1:15 Dateiende@1:18"},
      {"2. x", "Ganzzahl:2@1:1 .@1:2 Name:x@1:4 Dateiende@1:5"},
      {"12abc", "Ganzzahl:12@1:1 Name:abc@1:3 Dateiende@1:6"},
      {"=> ><", "=@1:1 >@1:2 >@1:4 <@1:5 Dateiende@1:6"},
      {":= <= <> >= ..", ":=@1:1 <=@1:4 <>@1:7 >=@1:10 ..@1:13 Dateiende@1:15"},
      {"{ a\n b\n } x", "Name:x@3:4 Dateiende@3:5"},
      {"{ (* } x", "Name:x@1:8 Dateiende@1:9"},
      {"(* a *) (*) *) y", "Name:y@1:16 Dateiende@1:17"},
      {"x // note", "Name:x@1:1 Dateiende@1:10"},
      {"// a\ny", "Name:y@2:1 Dateiende@2:2"},
      {"\tx", "Name:x@1:2 Dateiende@1:3"},
      {"a\r\nb", "Name:a@1:1 Name:b@2:1 Dateiende@2:2"},
      {"(a)/b", "(@1:1 Name:a@1:2 )@1:3 /@1:4 Name:b@1:5 Dateiende@1:6"},
  };
  for (const Case& c : cases) EXPECT_EQ(Dump(c.Text), c.Tokens) << c.Text;
}

TEST(ScriptLexer, Values) {
  // The hex literal fills all 64 bits and is read as a bit pattern, hence -1, whereas a decimal
  // one past 9223372036854775807 is an error. #128512 lies above 0xFFFF and takes two UTF-16
  // units.
  auto tokens = Lex("9223372036854775807 $FFFFFFFFFFFFFFFF 1.5e3 #128512");
  EXPECT_EQ(tokens[0].IntValue, 9223372036854775807LL);
  EXPECT_EQ(tokens[1].IntValue, -1);
  EXPECT_EQ(tokens[2].FloatValue, 1500.0);
  EXPECT_EQ(tokens[3].Text, TvpsText(u"\U0001F600"));
  EXPECT_EQ(tokens[3].Text.size(), 2u);
  EXPECT_EQ(Lex("$ff")[0].IntValue, 255);
}

TEST(ScriptLexer, Errors) {
  struct Case {
    const char* Text;
    const char* Error;
  };
  // A malformed number or # code is reported just behind its last character, so #1114112 with
  // eight characters gives column 9. An unexpected character is reported at its own column.
  const Case cases[] = {
      {"#1114112", "Zeile 1, Spalte 9: Ungültiger Zeichencode nach #."},
      {"#", "Zeile 1, Spalte 2: Ungültiger Zeichencode nach #."},
      {"#$", "Zeile 1, Spalte 3: Ungültiger Zeichencode nach #."},
      {"#99999999999", "Zeile 1, Spalte 13: Ungültiger Zeichencode nach #."},
      // A surrogate code is no character: refused with the position like any other bad code.
      {"#55296", "Zeile 1, Spalte 7: Ungültiger Zeichencode nach #."},
      {"$", "Zeile 1, Spalte 2: Ungültige Hexzahl $."},
      {"$1FFFFFFFFFFFFFFFF", "Zeile 1, Spalte 19: Ungültige Hexzahl $1FFFFFFFFFFFFFFFF."},
      {"9223372036854775808", "Zeile 1, Spalte 20: Ganzzahl 9223372036854775808 ist zu groß."},
      {"1e999", "Zeile 1, Spalte 6: Ungültige Zahl 1e999."},
      {"x := 'abc\ny", "Zeile 1, Spalte 10: String ohne schließendes Anführungszeichen."},
      {"'abc", "Zeile 1, Spalte 5: String ohne schließendes Anführungszeichen."},
      {"{ a\n", "Zeile 2, Spalte 1: Kommentar { ohne schließende }."},
      {"(*)", "Zeile 1, Spalte 4: Kommentar (* ohne schließendes *)."},
      {"a ?", "Zeile 1, Spalte 3: Unerwartetes Zeichen \"?\"."},
      {"a\xC2\xA0", "Zeile 1, Spalte 2: Unerwartetes Zeichen \"\xC2\xA0\"."},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.Text), c.Error) << c.Text;
  // A NUL character is no blank.
  EXPECT_EQ(ErrorOf(std::string("a\0b", 3)),
            "Zeile 1, Spalte 2: Unerwartetes Zeichen \"" + std::string(1, '\0') + "\".");
}

TEST(ScriptLexer, EndOfTextRepeats) {
  // After the last token Next keeps returning ttEOF, so a caller may go on asking without tracking
  // the end.
  TvpsLexer lexer(u"x");
  EXPECT_EQ(lexer.Next().Kind, ttIdent);
  EXPECT_EQ(lexer.Next().Kind, ttEOF);
  EXPECT_EQ(lexer.Next().Kind, ttEOF);
}
