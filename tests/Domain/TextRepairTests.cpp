/*
 * Checks the repair of text whose characters were lost or read in the wrong character set, mostly
 * with tables of input and expected output that a loop runs through. ShownAsWindows1252 makes
 * damaged input from correct text, so a row can state both sides from the same source string. The
 * quick test RepairMayChange is tied to RepairMisdecodedText: its no must mean that the repair
 * would change nothing. The later tests cover counting and judging damage, rewriting the charset
 * of a header, and which record fields the repairs reach.
 */
#include "Domain/TextRepair.h"

#include "Core/Utf8.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;

namespace {

// The text a program shows when it reads the UTF-8 bytes of `text` as Windows-1252.
std::string ShownAsWindows1252(std::string_view text)
{
    // Characters for the bytes 0x80 to 0x9F, the range where Windows-1252 differs from Latin-1. A
    // 0 marks the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which have no character.
    static const char32_t high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
        0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
        0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    std::string result;
    // Works on bytes, not code points: "ü" is C3 BC and becomes U+00C3 U+00BC, while the dash
    // U+2013 is E2 80 93 and becomes U+00E2 U+20AC U+201C. The loop variable must be unsigned,
    // because as negative values these bytes would miss the range test below.
    for (unsigned char b : text) {
        char32_t c = b;
        if (b >= 0x80 && b <= 0x9F)
            c = high[b - 0x80];
        // The helper returns a value, so it can't use a fatal ASSERT. Sample text has to avoid the
        // table's gaps: U+00C1, for instance, is C3 81 and would fail here.
        EXPECT_NE(c, 0u) << "byte without a Windows-1252 character";
        Core::AppendUtf8(result, c);
    }
    return result;
}

// A std::string rather than a plain literal, so that "F" + Fffd + "r" can be joined with +.
const std::string Fffd = "\uFFFD";

}

TEST(TextRepair, RepairTable)
{
    struct Case {
        const char* Name;
        std::string Input;
        std::string Expected;
    };
    const std::vector<Case> cases {
        {"plain ASCII stays", "Hello world", "Hello world"},
        {"empty stays", "", ""},
        {"UTF-8 read as Windows-1252", ShownAsWindows1252("M\u00fcnchen"), "M\u00fcnchen"},
        {"sharp s and euro sign", ShownAsWindows1252("Gr\u00fc\u00dfe 5 \u20ac"), "Gr\u00fc\u00dfe 5 \u20ac"},
        {"mis-decoded twice", ShownAsWindows1252(ShownAsWindows1252("Gr\u00fc\u00dfe")), "Gr\u00fc\u00dfe"},
        {"quoted-printable umlaut inside a word", "Gr=C3=BC=C3=9Fe", "Gr\u00fc\u00dfe"},
        {"quoted-printable lower-case hex", "Gr=c3=bcn", "Gr\u00fcn"},
        {"single escapes below C2 stay", "a=3Db=20c", "a=3Db=20c"},
        {"incomplete run stays", "Gr=C3", "Gr=C3"},
        {"invalid run stays", "x=C3=28y", "x=C3=28y"},
        {"question mark word", "F?r Sie", "F\u00fcr Sie"},
        {"replacement character word", "F" + Fffd + "r Sie", "F\u00fcr Sie"},
        {"two question marks where the list has one", "F??r", "F??r"},
        {"several words", "M?glich, dass es n?chste Woche k?hl wird.",
            "M\u00f6glich, dass es n\u00e4chste Woche k\u00fchl wird."},
        {"a real question stays", "Kommst du morgen? Bis dann", "Kommst du morgen? Bis dann"},
        {"two question marks", "gr??er", "gr\u00f6\u00dfer"},
        // "l?ss" comes before "?berfl?ss" in the list, so the longer entry no longer matches.
        {"order of the list", "?berfl?ssig", "?berfl\u00e4ssig"},
        {"question mark before a document", "?  <!DOCTYPE html><p>x</p>", "  <!DOCTYPE html><p>x</p>"},
        {"question mark before html", "?\r\n<HTML lang=de>", "\r\n<HTML lang=de>"},
        {"not before htmlx", "?<htmlx>", "?<htmlx>"},
        {"dash of the phrase", "Ab sofort verf\u00fcgbar ? die einzige M\u00f6glichkeit",
            "Ab sofort verf\u00fcgbar \u2013 die einzige M\u00f6glichkeit"},
        {"dash of the phrase, other case", "VERF\u00dcGBAR  ?  die M\u00d6GLICHKEIT",
            "VERF\u00dcGBAR \u2013 die M\u00d6GLICHKEIT"},
        {"zieht ?ber", "Ein Tief zieht ?ber das Land", "Ein Tief zieht \u00fcber das Land"},
        {"a malformed byte reads as U+FFFD", std::string("F?r \xff"), "F\u00fcr " + Fffd},
        {"a malformed byte alone reads as U+FFFD", std::string("ab\xff"), "ab" + Fffd},
        {"an overlong sequence reads as U+FFFD", std::string("a\xe0\x80\x80"), "a" + Fffd + Fffd + Fffd},
        {"Cyrillic read as Windows-1252", ShownAsWindows1252("\u043f\u0440\u0438\u0432\u0435\u0442"),
            "\u043f\u0440\u0438\u0432\u0435\u0442"},
        {"a curly apostrophe read as Windows-1252", ShownAsWindows1252("it\u2019s"), "it\u2019s"},
        {"CJK and an emoji read as Windows-1252", ShownAsWindows1252("\u4f1a\u8bae \U0001F600"), "\u4f1a\u8bae \U0001F600"},
        {"umlauts, sharp s, quotes and dashes on their own stay", "Gr\u00fc\u00dfe \u2013 f\u00fcr \u201eMa\u00dfnahme\u201c 5 \u20ac",
            "Gr\u00fc\u00dfe \u2013 f\u00fcr \u201eMa\u00dfnahme\u201c 5 \u20ac"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports all failing rows, each with its name.
    for (const Case& c : cases)
        EXPECT_EQ(RepairMisdecodedText(c.Input), c.Expected) << c.Name;
}

TEST(TextRepair, RepairMayChangeNamesEveryTextThatTheRepairChanges)
{
    struct Case {
        const char* Name;
        std::string Input;
        bool Expected;
    };
    // Letters outside ASCII are no trigger by themselves, as the rows with false show. Malformed
    // bytes must be flagged, because the repair turns them into U+FFFD and so changes the text.
    const std::vector<Case> cases {
        {"empty", "", false},
        {"ASCII", "Hello world, 5 > 3.", false},
        {"umlauts and sharp s", "Gr\u00fc\u00dfe f\u00fcr die Ma\u00dfnahme, sch\u00f6n", false},
        {"quotes, dash, euro sign", "\u201eZitat\u201c \u2013 5 \u20ac \u00ab x \u00bb", false},
        {"Cyrillic, Greek, CJK", "\u043f\u0440\u0438\u0432\u0435\u0442 \u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u4f1a\u8bae", false},
        {"an equals sign", "a=b", true},
        {"a question mark", "wie geht's?", true},
        {"U+FFFD", "F" + Fffd + "r", true},
        {"a malformed byte", std::string("ab\xff"), true},
        {"a cut sequence", std::string("ab\xc3"), true},
        {"an overlong sequence", std::string("a\xe0\x80\x80"), true},
        {"an encoded surrogate", std::string("a\xed\xa0\x80"), true},
        {"an umlaut read as Windows-1252", ShownAsWindows1252("\u00fc"), true},
        {"a dash read as Windows-1252", ShownAsWindows1252("\u2013"), true},
        {"Cyrillic read as Windows-1252", ShownAsWindows1252("\u043f"), true},
        {"an emoji read as Windows-1252", ShownAsWindows1252("\U0001F600"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepairMayChange(c.Input), c.Expected) << c.Name;

    // Every text of up to three pieces: where RepairMayChange says no, the repair leaves
    // the text as it is. The pieces hold the lead and continuation characters of
    // Windows-1252 mojibake, on their own and in pairs, and the other triggers.
    const std::vector<std::string> pieces {"a", " ", "\u00fc", "\u00df", "\u00c3", "\u00c2", "\u00e2", "\u00f0", "\u00f5",
        "\u00bc", "\u00a0", "\u0178", "\u20ac", "\u2122", "\u2013", "\u2019", "\u0192", "\u02dc", "\u0080", "\u043f",
        "\u4f1a", "\U0001F600", "=", "?", Fffd, "\xff", "\xc3", "\xe0\x80\x80"};
    int unchanged = 0;
    int flagged = 0;
    // Starting from the empty text, the rounds build 28, 784 and 21952 texts of one, two and three
    // pieces, 22764 in all. The total grows with the third power of the number of pieces.
    std::vector<std::string> texts {""};
    for (int length = 0; length < 3; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts)
            for (const std::string& piece : pieces)
                longer.push_back(text + piece);
        for (const std::string& text : longer) {
            // Only one direction is demanded: a needless yes merely costs a run of the repair,
            // whereas a wrong no would leave damaged text as it is. Flagged texts are therefore
            // counted but not compared.
            if (RepairMayChange(text)) {
                ++flagged;
                continue;
            }
            ++unchanged;
            EXPECT_EQ(RepairMisdecodedText(text), text) << "RepairMayChange missed a change";
        }
        // Moved only after the check loop has finished with it; the next round appends one more
        // piece to each of these texts.
        texts = std::move(longer);
    }
    // Without this bound a RepairMayChange that says yes to everything would pass, as the
    // comparison in the loop would not run once.
    EXPECT_GT(unchanged, 1000);
    EXPECT_GT(flagged, 1000);
}

TEST(TextRepair, ALongValidHtmlBodyStaysAsItIsAndAFaultAtItsEndIsStillRepaired)
{
    // A long reply as the editor writes it: attributes ("="), umlauts, dashes and no-break
    // spaces, all valid UTF-8 (only the end differs per case).
    std::string body;
    // Whole paragraphs are added until 262144 bytes are reached, so the body ends between two
    // characters and cannot merge with the bytes a case appends.
    while (body.size() < 256 * 1024)
        body += "<p style=\"margin:0\">Gr\u00fc\u00dfe \u2013 sch\u00f6n\u00a0<a href=\"https://example.test/x\">Verweis</a></p>\r\n";
    struct Case {
        const char* Name;
        std::string End;
        std::string Expected;
    };
    // Each fault comes after a quarter of a megabyte that already holds "=" and non-ASCII letters
    // in need of no repair, so the search must go on past them. "x=C" ends after one hex digit,
    // where an escape would need two.
    const std::vector<Case> cases {
        {"nothing more", "", ""},
        {"a single escape of a byte below C2", "a=3Db=20", "a=3Db=20"},
        {"an escape at the very end", "x=C", "x=C"},
        {"a quoted-printable umlaut", "f=C3=BCr", "f\u00fcr"},
        {"an umlaut read as Windows-1252", ShownAsWindows1252("f\u00fcr"), "f\u00fcr"},
        {"a dash read as Windows-1252", ShownAsWindows1252("a \u2013 b"), "a \u2013 b"},
        {"a malformed byte", std::string("a\xff"), "a" + Fffd},
    };
    // Comparing with the body in front also shows that a repair at the end leaves the long part
    // unchanged byte for byte.
    for (const Case& c : cases)
        EXPECT_EQ(RepairMisdecodedText(body + c.End), body + c.Expected) << c.Name;
}

TEST(TextRepair, CountMisdecodedCharacters)
{
    // There is no name field; the input itself labels a failing row.
    struct Case {
        std::string Input;
        int Expected;
    };
    // A "?" inside a word counts, as in "Ger?t", but not at a word's edge or in an address.
    // "file.name?part" has its dot before the mark and counts 0, "Name?file.txt" has it after and
    // counts 1. Literals are split as in "\xC3" "e" because the hex escape would otherwise take
    // the "e" as a further digit.
    const std::vector<Case> cases {
        {"Ger?t", 1},
        {"Das Ger?t l?uft", 2},
        {"f?r", 0},
        {"Hallo?", 0},
        {"?Hallo", 0},
        {"https://example.com/page?param", 0},
        {"index?a=b&c", 0},
        {"file.name?part", 0},
        {"Name?file.txt", 1},
        {"a" + Fffd + "b", 1},
        {Fffd + Fffd, 2},
        {"Wie geht es dir? Gut", 0},
        // Malformed sequences read as replacement characters, also where the text holds
        // no "?"; valid text without either counts nothing.
        {"Ger\xE4t", 1},
        {"Gr\xC3\xBC\xC3" "e", 1},
        {"ab\xF0\x9F\x98", 3},
        {"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xF0\x9F\x98\x80", 0},
        {std::string(5000, 'x') + Fffd, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountMisdecodedCharacters(c.Input), c.Expected) << c.Input;
}

TEST(TextRepair, LooksMisdecoded)
{
    // A "?" is a sign of damage when it is doubled, stands apart from the words or sits inside
    // one.
    EXPECT_TRUE(LooksMisdecoded("Wer ist das??"));
    EXPECT_TRUE(LooksMisdecoded("  ? Anfang"));
    EXPECT_TRUE(LooksMisdecoded("Ende ?  "));
    EXPECT_TRUE(LooksMisdecoded("eins ? zwei"));
    EXPECT_TRUE(LooksMisdecoded("Das Ger?t"));
    // A single "?" straight after the last word is an ordinary question, and the one in an address
    // starts its query.
    EXPECT_FALSE(LooksMisdecoded("Alles gut?"));
    EXPECT_FALSE(LooksMisdecoded("https://example.com/?q=1"));
    EXPECT_FALSE(LooksMisdecoded(""));
}

TEST(TextRepair, ForceWindows1252Charset)
{
    struct Case {
        const char* Name;
        std::string Input;
        std::string Expected;
    };
    // An existing charset value is replaced within its own quotes, double or single. A missing one
    // is added at the end of the Content-Type line, after other parameters and before the LF or
    // CRLF. The body bytes FC and DF must pass unconverted, since they already are "ü" and "ß" in
    // the charset now named.
    const std::vector<Case> cases {
        {"quoted parameter", "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\nx",
            "Content-Type: text/plain; charset=\"windows-1252\"\r\n\r\nx"},
        {"single quotes and case", "content-type: text/plain; CHARSET = 'ISO-8859-1'\r\n",
            "content-type: text/plain; CHARSET = 'windows-1252'\r\n"},
        {"html without charset keeps its line break", "Content-Type: text/html\n\n<p>",
            "Content-Type: text/html; charset=windows-1252\n\n<p>"},
        {"html without charset, CRLF", "Subject: x\r\nContent-Type: text/html; format=flowed\r\n\r\n",
            "Subject: x\r\nContent-Type: text/html; format=flowed; charset=windows-1252\r\n\r\n"},
        {"other types untouched", "Content-Type: image/png\r\n", "Content-Type: image/png\r\n"},
        {"raw 8-bit bytes are kept", "Content-Type: text/plain\r\n\r\nGr\xfc\xdf" "e",
            "Content-Type: text/plain; charset=windows-1252\r\n\r\nGr\xfc\xdf" "e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForceWindows1252Charset(c.Input), c.Expected) << c.Name;
}

TEST(TextRepair, RecordRepairsTouchTheirFields)
{
    // The same broken value goes into repaired and unrepaired fields, so a difference afterwards
    // comes from the choice of fields alone.
    const std::string broken = "F?r";
    const std::string fixed = "F\u00fcr";

    TContact contact;
    contact.DisplayName = broken;
    contact.BusinessCardLayoutJson = broken;
    contact.MiddleName = broken;
    RepairContactText(contact);
    EXPECT_EQ(contact.DisplayName, fixed);
    EXPECT_EQ(contact.BusinessCardLayoutJson, fixed);
    // Pins that the contact repair leaves this field out; adding it there makes this line fail.
    EXPECT_EQ(contact.MiddleName, broken);

    TAppointment appointment;
    appointment.OptionalAttendees = broken;
    appointment.ICalUid = broken;
    // Each trigger of the repair still reaches it: "=", mojibake outside ASCII; plain
    // ASCII stays as it is.
    appointment.Subject = "Gr=C3=BC=C3=9Fe";
    // The bytes C3 BC of "ü", each read as a character of its own.
    appointment.Location = "F\u00c3\u00bcr";
    appointment.Body = "Plain text, nothing to repair.";
    RepairAppointmentText(appointment);
    EXPECT_EQ(appointment.OptionalAttendees, fixed);
    // An iCalendar UID is compared to recognise the same appointment, so it must come out
    // unchanged even where it looks damaged.
    EXPECT_EQ(appointment.ICalUid, broken);
    EXPECT_EQ(appointment.Subject, "Gr\u00fc\u00dfe");
    EXPECT_EQ(appointment.Location, fixed);
    EXPECT_EQ(appointment.Body, "Plain text, nothing to repair.");

    TMailTask task;
    task.Companies = broken;
    task.Delegator = broken;
    RepairTaskText(task);
    EXPECT_EQ(task.Companies, fixed);
    EXPECT_EQ(task.Delegator, broken);

    TNote note;
    note.Body = broken;
    RepairNoteText(note);
    EXPECT_EQ(note.Body, fixed);

    TMailCalendar calendar;
    calendar.DisplayName = broken;
    RepairCalendarText(calendar);
    EXPECT_EQ(calendar.DisplayName, fixed);
}
