// The shared script text scanners: one table of lexical cases (strings with escapes,
// line and block comments, "/*/", brackets inside strings) run through the bracket
// matcher, the statement reader, the list splitter and the identifier replacement.
// The first two know comments; the last two know strings only.

#include <gtest/gtest.h>

#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Text/RegEx.h"

#include <optional>

using namespace HtmlViewer;

namespace {

struct TScanningRow {
    std::string Text;
    std::optional<size_t> Bracket;                 // FindMatchingBracket from 0 with "(" ")"
    std::optional<std::string> Statement;          // ReadStatement from 0
    size_t Next;                                   // its next position (0 when it fails)
    std::optional<std::vector<std::string>> Items; // SplitTopLevelList
    std::string Replaced;                          // ReplaceIdentifier "x" -> "R"
};

const std::vector<TScanningRow>& ScanningTable()
{
    using V = std::vector<std::string>;
    static const std::vector<TScanningRow> rows = {
        {"(a, ')', b)", 10, std::nullopt, 0, V{"(a, ')', b)"}, "(a, ')', b)"},
        // A ")" in a line comment is skipped by the comment-aware scanners only.
        {"( // )\n)", 7, std::nullopt, 0, std::nullopt, "( // )\n)"},
        // "/*/" is a whole block comment: the first ")" after it closes.
        {"( /*/ ) )", 6, std::nullopt, 0, std::nullopt, "( /*/ ) )"},
        {"( /* ) */ x)", 11, std::nullopt, 0, std::nullopt, "( /* ) */ R)"},
        // An escaped quote does not close the string.
        {"(\"\\\")\")", 6, std::nullopt, 0, V{"(\"\\\")\")"}, "(\"\\\")\")"},
        {"  a = 1; b = 2;", std::nullopt, "a = 1;", 8, V{"a = 1; b = 2;"}, "  a = 1; b = 2;"},
        {"for (i = 0; i < 3; i++) x;", std::nullopt, "for (i = 0; i < 3; i++) x;", 26,
            V{"for (i = 0; i < 3; i++) x;"}, "for (i = 0; i < 3; i++) R;"},
        {"{ a; b; } c;", std::nullopt, " a; b; ", 9, V{"{ a; b; } c;"}, "{ a; b; } c;"},
        // Braces are not tracked by the statement reader.
        {"if (a) { b; c; }", std::nullopt, "if (a) { b;", 11, V{"if (a) { b; c; }"}, "if (a) { b; c; }"},
        {"a, [b, c], {d: e, f: g}, 'h, i'", std::nullopt, std::nullopt, 0, V{"a", "[b, c]", "{d: e, f: g}", "'h, i'"},
            "a, [b, c], {d: e, f: g}, 'h, i'"},
        {"x + xy + 'x' + y.x", std::nullopt, std::nullopt, 0, V{"x + xy + 'x' + y.x"}, "R + xy + 'x' + y.R"},
        // A comment hides the ";" from the statement reader, not the name from the
        // replacement.
        {"// x;\n", std::nullopt, std::nullopt, 0, V{"// x;"}, "// R;\n"},
        {"f(`a;${x}`); // ) x", std::nullopt, "f(`a;${x}`);", 12, std::nullopt, "f(`a;${x}`); // ) R"},
        {"/* ; */ y;", std::nullopt, "/* ; */ y;", 10, V{"/* ; */ y;"}, "/* ; */ y;"},
        {"a, 'b, x", std::nullopt, std::nullopt, 0, std::nullopt, "a, 'b, x"},
        {"", std::nullopt, std::nullopt, 0, V{""}, ""},
        {"   ", std::nullopt, std::nullopt, 0, V{""}, "   "},
        {"a,", std::nullopt, std::nullopt, 0, V{"a", ""}, "a,"},
        {"a)", std::nullopt, std::nullopt, 0, std::nullopt, "a)"},
        {"(a", std::nullopt, std::nullopt, 0, std::nullopt, "(a"},
        {"x = 1", std::nullopt, std::nullopt, 0, V{"x = 1"}, "R = 1"},
        {"$x _x x$ x1 x", std::nullopt, std::nullopt, 0, V{"$x _x x$ x1 x"}, "$x _x x$ x1 R"},
    };
    return rows;
}

TEST(ScriptScanning, LexicalTableThroughEveryScanner)
{
    for (const auto& row : ScanningTable()) {
        SCOPED_TRACE("text: " + row.Text);
        size_t close = 99;
        const bool found = FindMatchingBracket(row.Text, 0, '(', ')', close);
        EXPECT_EQ(found, row.Bracket.has_value());
        EXPECT_EQ(close, row.Bracket.value_or(0));

        std::string statement = "stale";
        size_t next = 99;
        const bool read = ReadStatement(row.Text, 0, statement, next);
        EXPECT_EQ(read, row.Statement.has_value());
        EXPECT_EQ(statement, row.Statement.value_or(""));
        EXPECT_EQ(next, row.Next);

        std::vector<std::string> items {"stale"};
        const bool split = SplitTopLevelList(row.Text, items);
        EXPECT_EQ(split, row.Items.has_value());
        if (row.Items) {
            EXPECT_EQ(items, *row.Items);
        }

        EXPECT_EQ(ReplaceIdentifier(row.Text, "x", "R"), row.Replaced);
    }
}

TEST(ScriptScanning, BracketAndStatementStartPositions)
{
    size_t close = 99;
    EXPECT_FALSE(FindMatchingBracket("a(b)", 0, '(', ')', close));
    EXPECT_EQ(close, 0u);
    EXPECT_TRUE(FindMatchingBracket("a(b)", 1, '(', ')', close));
    EXPECT_EQ(close, 3u);
    EXPECT_FALSE(FindMatchingBracket("a(b)", 4, '(', ')', close));
    EXPECT_TRUE(FindMatchingBracket("[[1], ']']", 0, '[', ']', close));
    EXPECT_EQ(close, 9u);

    // Reading on from where the previous statement ended.
    const std::string body = "a = 1; { b; } c = ')';";
    std::string statement;
    size_t next = 0;
    std::vector<std::string> statements;
    while (ReadStatement(body, next, statement, next))
        statements.push_back(statement);
    EXPECT_EQ(statements, (std::vector<std::string> {"a = 1;", " b; ", "c = ')';"}));
    EXPECT_EQ(next, body.size());
    EXPECT_FALSE(ReadStatement("{ a; ", 0, statement, next));
}

TEST(ScriptScanning, CharacterClassesAndWhitespace)
{
    for (const char c : std::string("$_azAZ"))
        EXPECT_TRUE(IsScriptIdentifierStart(c)) << c;
    for (const char c : std::string("09"))
        EXPECT_TRUE(!IsScriptIdentifierStart(c) && IsScriptIdentifierPart(c)) << c;
    // "é" in UTF-8 and every other non-ASCII byte belong to no class.
    for (const char c : std::string("\xC3\xA9\xC2\xA0"))
        EXPECT_FALSE(IsScriptIdentifierPart(c) || IsScriptWhitespace(c));
    EXPECT_EQ(ReplaceIdentifier("\xC3\xA9x x\xC3\xA9", "x", "R"), "\xC3\xA9R R\xC3\xA9");

    size_t position = 1;
    SkipScriptWhitespace("a \t\r\n\xC2\xA0", position);
    EXPECT_EQ(position, 5u);
    position = 0;
    SkipScriptWhitespace("  ", position);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(TrimScriptText("\x01 a b\x1F "), "a b");
}

TEST(ScriptScanning, GroupTextOfAMatch)
{
    TRegEx expression("(a)(x)?(b)", TRegExOptions {});
    const TRegExMatch match = expression.Match("zab");
    ASSERT_TRUE(match.Success);
    EXPECT_EQ(GroupText(match, 0), "ab");
    EXPECT_EQ(GroupText(match, 1), "a");
    EXPECT_EQ(GroupText(match, 2), "");
    EXPECT_EQ(GroupText(match, 3), "b");
    EXPECT_EQ(GroupText(match, 5), "");
    EXPECT_EQ(GroupText(match, -1), "");
}

}
