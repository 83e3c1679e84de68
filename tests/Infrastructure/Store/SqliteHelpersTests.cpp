/*
 * Checks the text, date, boolean and substring-search helpers of the store, and the SQL function
 * velmora_text_contains on a real SQLite file. The conversion tests are tables run row by row:
 * text goes through EncodeStoredText and DecodeStoredText in the placeholder form and the plain
 * form, dates through DateToStoredText and StoredTextToDate. The search tests carry no expected
 * positions or row ids. They compare with a second way of finding the answer, a naive scan for
 * FindIgnoringAsciiCase and an escaped LIKE for the SQL function. The tests share no state, and
 * only the last one touches the disk, in a folder of its own that it removes at the end.
 */
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"
#include "Infrastructure/Store/StoreFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Velmora::Infrastructure;
using Velmora::Core::TDateTime;

namespace {

// One row for the three table tests of the text codec. Text is the side the program works with and
// Stored the side in the file, whichever of the two a test feeds in. The decoding table therefore
// keeps the same column order although it reads from Stored to Text.
struct TEncodeCase {
    const char* Name;
    std::string Text;
    std::string Stored;
};

}

// Pins the exact bytes written, so a change of digit count, digit case or escaping fails here even
// if decoding still agrees with it. A code point becomes the marker, six upper-case hex digits and
// a closing "__": "ü" is the two bytes C3 BC but a single 0000FC. The surrogate pair D83D DE00 is
// joined first: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
TEST(StoredText, EncodesAsTheStoredFormIsWritten)
{
    // The last row shows why escaping must look at the output and not just at the input.
    // "__VELMORA_UTF32" lacks the final "_" of a marker, but the placeholder for "é" begins with
    // one. Unescaped, a reader would find a marker at the very start, take "_VELMORA_UTF32_0000E9"
    // for its digits, and never get back to "é".
    const TEncodeCase cases[] = {
        {"ascii unchanged", "abc", "abc"},
        {"empty", "", ""},
        {"umlaut and sharp s side by side", "Grüße", "Gr__VELMORA_UTF32_0000FC____VELMORA_UTF32_0000DF__e"},
        {"delete is ascii", "\x7F", "\x7F"},
        {"U+0080 is encoded", "\xC2\x80", "__VELMORA_UTF32_000080__"},
        {"emoji is one placeholder", "\xF0\x9F\x98\x80", "__VELMORA_UTF32_01F600__"},
        {"lone high surrogate (WTF-8)", "\xED\xA0\xBD", "__VELMORA_UTF32_00D83D__"},
        {"surrogate pair (CESU-8) is one code point", "\xED\xA0\xBD\xED\xB8\x80", "__VELMORA_UTF32_01F600__"},
        {"malformed byte", "a\xFF", "a__VELMORA_UTF32_00FFFD__"},
        {"last code point", "\xF4\x8F\xBF\xBF", "__VELMORA_UTF32_10FFFF__"},
        {"underscores next to a placeholder stay", "_é_", "___VELMORA_UTF32_0000E9___"},
        {"placeholder followed by marker tail stays", "éVELMORA_UTF32_", "__VELMORA_UTF32_0000E9__VELMORA_UTF32_"},
        // A literal marker gets its first "_" escaped as U+005F.
        {"literal marker in ascii text", "__VELMORA_UTF32_0000E9__", "__VELMORA_UTF32_00005F___VELMORA_UTF32_0000E9__"},
        {"literal marker completed by a placeholder", "__VELMORA_UTF32é",
            "__VELMORA_UTF32_00005F___VELMORA_UTF32__VELMORA_UTF32_0000E9__"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeStoredText(c.Text), c.Stored) << c.Name;
}

// Whatever the text looks like, decoding must undo encoding, including text that already resembles
// a placeholder or an escape. Malformed bytes have no row, because they are stored as U+FFFD and
// cannot come back.
TEST(StoredText, RoundTripsEveryKindOfText)
{
    const std::string texts[] = {
        "abc",
        "Grüße aus Köln",
        "\xF0\x9F\x98\x80 smile",
        "__VELMORA_UTF32_0000E9__",
        "__VELMORA_UTF32_E9__",
        "x__VELMORA_UTF32_00005F__y",
        "__VELMORA_UTF32__VELMORA_UTF32_",     // two overlapping markers
        "___VELMORA_UTF32_0000E9___",          // marker preceded by an extra "_"
        "__VELMORA_UTF32é",                    // marker completed by a placeholder
        "é__VELMORA_UTF32_ü",
        "__VELMORA_UTF32_0000E9",              // no closing
        "日本語 and __VELMORA_UTF32_01F600__",
    };
    for (const auto& text : texts) {
        const std::string stored = EncodeStoredText(text);
        // The loop variable has to be unsigned: where char is signed, a byte such as 0xC3 would be
        // negative and pass the comparison with 0x80.
        for (unsigned char c : stored)
            ASSERT_LT(c, 0x80) << text;
        EXPECT_EQ(DecodeStoredText(stored), text) << stored;
    }
}

// The reader accepts more than the writer produces, here two digits or lower-case ones. A
// placeholder it does not accept is kept as literal text, not dropped or replaced. Values below
// 128 stay literal too, with 5F as the exception, since the writer uses it to escape a marker. The
// row of twenty F digits is too large for 64 bits, so a value that wrapped around could pass for a
// valid code point.
TEST(StoredText, DecodesWhatOlderFilesHold)
{
    const TEncodeCase cases[] = {
        {"two digits", "é", "__VELMORA_UTF32_E9__"},
        {"lower-case digits", "é", "__VELMORA_UTF32_0000e9__"},
        {"below 128 stays", "__VELMORA_UTF32_00007A__", "__VELMORA_UTF32_00007A__"},
        {"surrogate stays", "__VELMORA_UTF32_00D800__", "__VELMORA_UTF32_00D800__"},
        {"above range stays", "__VELMORA_UTF32_110000__", "__VELMORA_UTF32_110000__"},
        {"many digits stay", "__VELMORA_UTF32_FFFFFFFFFFFFFFFFFFFF__", "__VELMORA_UTF32_FFFFFFFFFFFFFFFFFFFF__"},
        {"not hex stays", "__VELMORA_UTF32_00G0E9__", "__VELMORA_UTF32_00G0E9__"},
        {"no digits stays", "__VELMORA_UTF32___", "__VELMORA_UTF32___"},
        {"unclosed stays to the end", "__VELMORA_UTF32_0000E9", "__VELMORA_UTF32_0000E9"},
        // The closing "__" is the next one after the marker, here the start of the next
        // placeholder: the broken one is copied up to it, and the rest follows as text.
        {"unclosed before a placeholder", "__VELMORA_UTF32_0000E9 und __VELMORA_UTF32_0000E9__",
            "__VELMORA_UTF32_0000E9 und __VELMORA_UTF32_0000E9__"},
        {"supplementary", "\xF0\x9F\x98\x80", "__VELMORA_UTF32_1F600__"},
        {"plain text", "plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeStoredText(c.Stored), c.Text) << c.Name;
}

// The plain form: well-formed UTF-8 as it stands, malformed bytes as U+FFFD, and
// nothing that looks like a placeholder changed on the way in or out.
TEST(StoredText, PlainFormKeepsTextExactlyAndMendsOnlyMalformedBytes)
{
    // The number of U+FFFD depends on the kind of damage: the overlong C0 AF gives two and F4 90
    // 80 80 gives four, one per byte, while the three bytes of a lone surrogate give one. The
    // literals written as "\xFF" "b" are split because a hex escape takes in all hex digits that
    // follow, and "b" is one.
    const TEncodeCase cases[] = {
        {"ascii", "abc", "abc"},
        {"empty", "", ""},
        {"umlauts, Cyrillic, CJK, emoji", "Grüße Иван 會議 \xF0\x9F\x98\x80", "Grüße Иван 會議 \xF0\x9F\x98\x80"},
        {"a placeholder lookalike", "__VELMORA_UTF32_0000E9__", "__VELMORA_UTF32_0000E9__"},
        {"an escaped lookalike", "__VELMORA_UTF32_00005F___VELMORA_UTF32_0000E9__", "__VELMORA_UTF32_00005F___VELMORA_UTF32_0000E9__"},
        {"U+FFFD itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"malformed byte", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"truncated sequence at the end", "a\xC3", "a\xEF\xBF\xBD"},
        {"overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"lone high surrogate (WTF-8)", "x\xED\xA0\xBDy", "x\xEF\xBF\xBDy"},
        {"surrogate pair (CESU-8) is one code point", "\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeStoredText(c.Text, stfPlain), c.Stored) << c.Name;
        // The predicate must be true exactly when encoding changes nothing. Looking for U+FFFD in
        // the result would not do: a genuine U+FFFD in the input counts as unchanged, while a
        // CESU-8 pair is rewritten without producing one.
        EXPECT_EQ(IsPlainStoredTextAsGiven(c.Text), c.Text == c.Stored) << c.Name;
        // Compared with Stored and not with Text, because mended bytes are gone for good once
        // written.
        EXPECT_EQ(DecodeStoredText(c.Stored, stfPlain), c.Stored) << c.Name;
        // The placeholder form of a file is the codec above.
        EXPECT_EQ(EncodeStoredText(c.Text, stfPlaceholders), EncodeStoredText(c.Text)) << c.Name;
    }
    // The same string passes through the plain form untouched in the table above, so the form
    // given by the caller decides its meaning, not its content.
    EXPECT_EQ(DecodeStoredText("__VELMORA_UTF32_0000E9__", stfPlaceholders), "\u00e9");
}

TEST(StoredDate, FormatsWithMillisecondsAndEmptyForNone)
{
    // A default-constructed TDateTime stands for "no date" and maps to the empty string; the
    // reading test expects the reverse.
    EXPECT_EQ(DateToStoredText(TDateTime()), "");
    EXPECT_EQ(DateToStoredText(TDateTime::Encode(2024, 3, 9, 7, 5, 0, 250)), "2024-03-09T07:05:00.250Z");
    EXPECT_EQ(DateToStoredText(TDateTime::Encode(1, 1, 1)), "0001-01-01T00:00:00.000Z");
}

TEST(StoredDate, ReadsIsoForms)
{
    // TDateTime() as Expected covers blank input and unreadable input alike, so a caller cannot
    // tell the two apart from the result.
    struct TCase {
        const char* Text;
        TDateTime Expected;
    };
    // An offset is subtracted to reach the stored time: 00:30 at +01 on 1 March 2024 is 23:30 on
    // 29 February, across a month end in a leap year. Text without a zone reads the same as text
    // with "Z". Impossible values such as 30 February or hour 25 give no date instead of rolling
    // over, and so do trailing characters after the zone.
    const TCase cases[] = {
        {"2024-03-09T07:05:00.250Z", TDateTime::Encode(2024, 3, 9, 7, 5, 0, 250)},
        {"  2024-03-09T07:05:00.250Z ", TDateTime::Encode(2024, 3, 9, 7, 5, 0, 250)},
        {"2024-03-09", TDateTime::Encode(2024, 3, 9)},
        {"2024-03-09 07:05", TDateTime::Encode(2024, 3, 9, 7, 5)},
        {"2024-03-09T07:05:00", TDateTime::Encode(2024, 3, 9, 7, 5)},
        {"2024-03-09T07:05:00.1234567Z", TDateTime::Encode(2024, 3, 9, 7, 5, 0, 123)},
        {"2024-03-09T08:05:00+01:00", TDateTime::Encode(2024, 3, 9, 7, 5)},
        {"2024-03-09T02:05:00-0500", TDateTime::Encode(2024, 3, 9, 7, 5)},
        {"2024-03-01T00:30:00+01", TDateTime::Encode(2024, 2, 29, 23, 30)},
        {"", TDateTime()},
        {"   ", TDateTime()},
        {"garbage", TDateTime()},
        {"2024-02-30T00:00:00Z", TDateTime()},
        {"2024-03-09T25:00:00Z", TDateTime()},
        {"2024-03-09T07:05:00Zjunk", TDateTime()},
        {"2024-3-9", TDateTime()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredTextToDate(c.Text), c.Expected) << c.Text;
}

TEST(StoredDate, RoundTripsToTheMillisecond)
{
    // The milliseconds 999, 1 and 123 would expose a conversion that loses or rounds one, and 1900
    // lies before the Unix epoch. The last value is 2023-11-14T22:13:20.123Z.
    for (const TDateTime value : {TDateTime::Encode(2024, 3, 9, 7, 5, 0, 250), TDateTime::Encode(1999, 12, 31, 23, 59, 59, 999),
             TDateTime::Encode(1900, 1, 1, 0, 0, 0, 1), TDateTime::FromUnixMilliseconds(1'700'000'000'123)})
        EXPECT_EQ(StoredTextToDate(DateToStoredText(value)), value);
}

TEST(StoredBoolean, IsZeroOrOne)
{
    EXPECT_EQ(BoolToSqlInteger(true), 1);
    EXPECT_EQ(BoolToSqlInteger(false), 0);
}

// The substring search of the text conditions against a plain scan that compares every
// position: the leftmost match, ASCII letters in either case, other bytes exactly.
TEST(StoredTextSearch, FindsTheLeftmostMatchAsAPlainScanDoes)
{
    // The reference for both search loops below, kept simple enough to check by eye. For "zyzz" in
    // "zyx zyz zyzzy" it gives up at 0 after two equal bytes and at 4 after three, then returns 8.
    // An empty needle matches at 0.
    const auto plain = [](std::string_view AText, std::string_view ANeedle) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        // Written as a sum because AText.size() - ANeedle.size() is unsigned and would wrap around
        // when the needle is the longer one.
        for (size_t i = 0; i + ANeedle.size() <= AText.size(); ++i) {
            size_t j = 0;
            while (j < ANeedle.size() && lower(AText[i + j]) == lower(ANeedle[j]))
                ++j;
            if (j == ANeedle.size())
                return i;
        }
        return std::string_view::npos;
    };
    const std::string german = "Die Zylinderkopfdichtung des Motors muss getauscht werden, sagt der Meister.";
    const std::string russian = "\u0417\u0430\u043c\u0435\u043d\u0430 \u043f\u0440\u043e\u043a\u043b\u0430\u0434\u043a\u0438 "
                                "\u0433\u043e\u043b\u043e\u0432\u043a\u0438";
    // The rows have no expected position; the plain scan supplies it. In "Straße und STRASSE" the
    // needle "strasse" is found at byte 12, since "Straße" takes seven bytes and does not match.
    const struct {
        const char* Case;
        std::string Text;
        std::string Needle;
    } cases[] = {
        {"a word inside the text", german, "kopf"},
        {"other case, rare letter first", german, "ZYLINDER"},
        {"at the very start", german, "die"},
        {"at the very end", german, "Meister."},
        {"the whole text", "abc", "ABC"},
        {"longer than the text", "abc", "abcd"},
        {"not there", german, "qxzvbnonexistent"},
        {"near misses before the match", "zyx zyz zyzzy", "zyzz"},
        {"repeated letters", "aaaaaaaab", "aaab"},
        {"no letter at all", "12-34-345", "34-3"},
        {"a needle of one byte", "xyz", "Z"},
        {"a word of another script", russian, "\u043f\u0440\u043e\u043a\u043b\u0430\u0434\u043a\u0438"},
        {"another script, not there", russian, "\u043f\u0440\u043e\u043a\u0430"},
        {"letters outside ASCII keep their case", "\u00c4rger", "\u00e4rger"},
        {"the empty text", "", "a"},
        {"the Kelvin sign is not a k", "1 \u212a und 1 Kilo", "k und"},
        {"sharp s is not ss", "Stra\u00dfe und STRASSE", "strasse"},
        {"sharp s found as itself", "STRASSE und Stra\u00dfe", "STRA\u00dfE"},
        {"Cyrillic capitals are not folded", russian, "\u0417\u0410\u041c"},
        {"ASCII letters fold beside other scripts", "\u0394 Gr\u00f6\u00dfe", "gR\u00f6"},
        {"a needle of two-byte characters in mixed text", "ab\u00e4\u00f6c \u00e4\u00f6\u00fc", "\u00e4\u00f6\u00fc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindIgnoringAsciiCase(c.Text, c.Needle), plain(c.Text, c.Needle)) << c.Case;
    EXPECT_EQ(FindIgnoringAsciiCase(german, ""), 0u);
    // Agreement alone would also hold if both searches found nothing, so one real hit is required
    // outright.
    EXPECT_NE(FindIgnoringAsciiCase(german, "ZYLINDER"), std::string_view::npos);

    // Long texts, which are searched many start positions at a time: the needle (in
    // the other case) at every position of a text of near misses, which hold its rare
    // letters and its ends but never all of it, so that every kind of step and the
    // tail meet the match, and the needle's bytes stand on both sides of each boundary.
    const std::string filler = "q zylinderkopfdichtunq Zylinderkopfdichtunh x zyl\u00e4nXer \u00e4n d xylinder ";
    for (const std::string needle : {"zylinderkopfdichtung", "ZYLINDERKOPFDICHTUNG\u00e4", "qx", "\u00e4nd"}) {
        std::string text;
        // Whole copies of the filler are added, so the text ends up at five copies of 71 bytes,
        // 355 in all.
        while (text.size() < 300)
            text += filler;
        // If the filler held the needle by itself, that earlier match would hide the placed one
        // and the loop below would prove little.
        ASSERT_EQ(plain(text, needle), std::string_view::npos) << needle;
        for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
            std::string placed = text;
            std::string other = needle;
            for (char& c : other)
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            // The replacement is as long as the needle, so the text keeps its length and later
            // positions stay comparable. It may cut a two-byte "ä" in half, which is fine for a
            // search that works on bytes.
            placed.replace(at, needle.size(), other);
            ASSERT_EQ(FindIgnoringAsciiCase(placed, needle), plain(placed, needle)) << needle << " at " << at;
            // Cutting the text right behind the match makes it the last possible start, with no
            // bytes after it to read ahead into.
            ASSERT_EQ(FindIgnoringAsciiCase(placed.substr(0, at + needle.size()), needle),
                plain(placed.substr(0, at + needle.size()), needle))
                << needle << " ending the text at " << at;
        }
    }
}

// velmora_text_contains on the columns of a store file decides as LIKE '%needle%' with
// every wildcard escaped, SQLite's own matching (ASCII letters in either case, every
// other character only itself), for short values kept in the row and long ones on
// overflow pages, and NULL.
TEST(StoredTextSearch, ContainsAsLikeWithEveryWildcardEscaped)
{
    // The process id keeps test processes running at the same time apart; a folder left by an
    // earlier process with the same id is cleared first.
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-contains-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        // The connection and its statements live in an inner block, so they are destroyed before
        // the folder is removed.
        TSqliteConnection connection;
        TSqliteOpenOptions options;
        options.Create = true;
        connection.Open((folder / "contains.db").string(), options);
        connection.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT)");
        // Each text is stored in three rows: alone in a with b NULL, at the end of a long b, and
        // at the start of one. The ids run from 1 in insertion order, so the third text, "50%
        // Rabatt", has rows 7, 8 and 9, and these are what the needle "%" must find.
        const std::string texts[] = {"Zylinderkopfdichtung", "zylinder KOPF", "50% Rabatt", "a_b und a\\b", "Stra\u00dfe",
            "\u0417\u0430\u043c\u0435\u043d\u0430 \u043f\u0440\u043e\u043a\u043b\u0430\u0434\u043a\u0438", "1 \u212a", "Grüße", ""};
        // At 9000 bytes or more the value is over twice SQLite's default page size of 4096, which
        // pushes it onto overflow pages.
        std::string filler;
        while (filler.size() < 9000)
            filler += "Lieferung Termin Rechnung M\u00f6glichkeit ";
        auto insert = connection.Prepare("INSERT INTO t (a, b) VALUES (:a, :b)");
        connection.Execute("BEGIN");
        for (const std::string& text : texts)
            for (int form = 0; form < 3; ++form) {
                // SQLite refuses new bindings on a statement that has run and not been reset. A
                // reset keeps the old bindings, so b needs an explicit NULL or it would repeat the
                // previous row's value.
                insert.Reset();
                insert.BindText(":a", form == 0 ? text : "x");
                if (form == 0)
                    insert.BindNull(":b");
                else
                    insert.BindText(":b", form == 1 ? filler + text : text + filler);
                insert.Execute();
            }
        connection.Execute("COMMIT");
        for (const std::string needle : {"kopf", "ZYLINDERKOPF", "0% r", "a_b", "a\\b", "%", "_", "stra\u00dfe", "STRASSE",
                 "\u043f\u0440\u043e\u043a\u043b", "\u041f\u0420\u041e", "k", "\u212a", "Gr\u00fc\u00dfe", "ge m\u00f6g", "qxzvb"}) {
            std::string pattern = "%";
            for (char c : needle) {
                // The backslash is the ESCAPE character of the query, so it has to be escaped
                // along with the wildcards: "a_b" becomes "%a\_b%". Without this "_" would match
                // any character and the comparison would be with a different condition.
                if (c == '\\' || c == '%' || c == '_')
                    pattern.push_back('\\');
                pattern.push_back(c);
            }
            pattern.push_back('%');
            // Returns the matching ids as one comma-separated string, so two conditions can be
            // compared with a single check. The inner ORDER BY hands the rows over by id;
            // otherwise equal sets could give different strings.
            const auto ids = [&](const std::string& condition, const std::string& value) {
                auto q = connection.Prepare("SELECT group_concat(id) FROM (SELECT id FROM t WHERE " + condition + " ORDER BY id)");
                q.BindText(":v", value);
                return q.Step() ? q.ColumnText(0) : std::string();
            };
            // The name :v occurs twice but is one parameter in SQLite, so a single bind serves
            // both. Where b is NULL its LIKE yields NULL, and the OR still selects the row if a
            // matches.
            const std::string liked = ids("a LIKE :v ESCAPE '\\' OR b LIKE :v ESCAPE '\\'", pattern);
            EXPECT_EQ(ids("velmora_text_contains(:v, a, b)", needle), liked) << needle;
            // With the columns swapped the answer must be the same, so a NULL in the first place
            // may not end the search before the second column is looked at.
            EXPECT_EQ(ids("velmora_text_contains(:v, b, a)", needle), liked) << needle;
        }
    }
    std::filesystem::remove_all(folder);
}
