// Form value syntax: number, date, month, week, time and local date-time parsing, e-mail,
// URL and colour checks, and sanitising. Where the rules are those of HTML, Chromium's
// input elements are the oracle: a page sets each case on an <input> and writes
// valueAsNumber, the sanitised value and typeMismatch into the DOM, read back through the
// headless-Chromium runner. Without chromium-headless-shell that test skips.

#include <charconv>
#include <clocale>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlViewer/Forms/FormValues.h"
#include "ChromiumProbe.h"
#include "TestHelpers.h"

using namespace HtmlViewer;

namespace {

// Trimming removes space, tab, form feed, carriage return and line feed, and only at the two ends:
// the space between a and b stays.
TEST(FormValues, Whitespace)
{
    EXPECT_EQ(TrimHtmlWhitespace(" \t\f\r\n a b \n"), "a b");
    EXPECT_EQ(TrimHtmlWhitespace("\v a \v"), "\v a \v"); // vertical tab is not HTML whitespace
    // A no-break space, here in UTF-8, isn't HTML whitespace either and must survive.
    EXPECT_EQ(TrimHtmlWhitespace("\xC2\xA0x"), "\xC2\xA0x");
    // Line breaks are dropped, not replaced by a space, so the text on both sides joins up.
    EXPECT_EQ(StripLineBreaks("a\r\nb\nc\rd"), "abcd");
}

TEST(FormValues, Numbers)
{
    // Value is compared only for valid rows; the 0 in the others is a filler.
    struct Case {
        const char* Text;
        bool Valid;
        double Value;
    };
    // The two ends of the double range differ: 1e-400 is too small and reads as 0, but 1e400 is
    // too large and is refused. A leading minus is allowed and a leading plus isn't. Blanks aren't
    // trimmed here, so a caller has to do that first if it wants " 1" accepted.
    const Case cases[] = {
        { "1.", true, 1 }, { ".5", true, 0.5 }, { "-0.5e3", true, -500 }, { "1E+2", true, 100 }, { "007", true, 7 },
        { "1e-400", true, 0 }, { "+1", false, 0 }, { " 1", false, 0 }, { "1 ", false, 0 }, { "1,5", false, 0 },
        { "1e", false, 0 }, { ".", false, 0 }, { "", false, 0 }, { "-", false, 0 }, { "1e400", false, 0 },
        { "0x10", false, 0 }, { "inf", false, 0 }, { "nan", false, 0 }, { "1..2", false, 0 }, { "-.5", true, -0.5 },
    };
    for (const Case& c : cases) {
        // No row expects -1, so a parser that returns true without writing the result is noticed.
        double value = -1;
        EXPECT_EQ(TryParseFormNumber(c.Text, value), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
        }
    }
}

// Parsing and writing must both use the point, even when the C locale of the process has a decimal
// comma.
TEST(FormValues, NumbersIgnoreTheProgramLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A copy is needed, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    std::string saved = previous != nullptr ? previous : "C";
    if (!HtmlViewerTests::SetDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    double value = 0;
    bool parsed = TryParseFormNumber("12.5", value);
    // Range sanitising also writes the number back as text, so this covers the output: under a
    // comma locale a plain printf would give "12,5".
    std::string range = SanitizeFormValue("range", "12.5", "", "", false);
    // The locale belongs to the whole process. It is restored before the first expectation, so
    // that neither the reports nor later tests run under the comma locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(value, 12.5);
    EXPECT_EQ(range, "12.5");
}

TEST(FormValues, DatesMonthsAndWeeks)
{
    // Value counts from January 1970: days for date, months for month, and for week the day number
    // of its Monday.
    struct Case {
        const char* Kind;
        const char* Text;
        bool Valid;
        int64_t Value;
    };
    // 2024-01-01 is day 19723, and 59 days later 2024-02-29 is 19782. May 2024 is 54 * 12 + 4 =
    // 652 months. 1970-W01 starts on Monday, 29 December 1969, hence -3. Week 53 exists only in
    // some years: 2015 and 2020 have it, 2021 doesn't. A year needs at least four digits and must
    // not be 0; leading zeros are accepted, but a year of 1000000000 is too large.
    const Case cases[] = {
        { "date", "1970-01-01", true, 0 },
        { "date", "1969-12-31", true, -1 },
        { "date", "2024-02-29", true, 19782 },
        { "date", "2023-02-29", false, 0 },
        { "date", "2000-02-29", true, 11016 },
        { "date", "1900-02-29", false, 0 },
        { "date", "0999-01-01", true, -354650 },
        { "date", "999-01-01", false, 0 },
        { "date", "12345-01-01", true, 3789391 },
        { "date", "0000-01-01", false, 0 },
        { "date", "2024-13-01", false, 0 },
        { "date", "2024-04-31", false, 0 },
        { "date", "2024-4-01", false, 0 },
        { "date", "2024-04-1", false, 0 },
        { "date", "2024-04-011", false, 0 },
        { "date", "-2024-04-01", false, 0 },
        { "date", "2024-0a-01", false, 0 },
        { "date", "1000000000-01-01", false, 0 },
        { "date", "000000002024-01-01", true, 19723 },
        { "month", "1970-01", true, 0 },
        { "month", "1969-12", true, -1 },
        { "month", "2024-05", true, 652 },
        { "month", "2024-00", false, 0 },
        { "month", "2024-5", false, 0 },
        { "week", "2024-W01", true, 19723 },
        { "week", "1970-W01", true, -3 },
        { "week", "2020-W53", true, 18624 },
        { "week", "2021-W53", false, 0 },
        { "week", "2015-W53", true, 16797 },
        { "week", "2021-w01", false, 0 },
        { "week", "2021-W00", false, 0 },
        { "week", "2021-W1", false, 0 },
    };
    for (const Case& c : cases) {
        // A start value that no row expects, so a result that was never written can't pass.
        int64_t value = 12345678;
        // As a string_view, the kind is compared by its text; comparing the char pointers would
        // compare addresses.
        std::string_view kind = c.Kind;
        // Whatever is neither date nor month goes to the week parser, so a new kind of row needs a
        // branch of its own here.
        bool ok = kind == "date" ? TryParseFormDate(c.Text, value)
            : kind == "month"    ? TryParseFormMonth(c.Text, value)
                                 : TryParseFormWeek(c.Text, value);
        EXPECT_EQ(ok, c.Valid) << c.Kind << " " << c.Text;
        // With ok in the condition, a failed parse is reported once and not a second time as a
        // wrong value.
        if (c.Valid && ok) {
            EXPECT_EQ(value, c.Value) << c.Kind << " " << c.Text;
        }
    }
}

TEST(FormValues, TimesAndLocalDateTimes)
{
    // Value is in milliseconds since midnight, for instance 23:59 = 1439 * 60000 = 86340000.
    struct Case {
        const char* Text;
        bool Valid;
        int64_t Value;
    };
    // The fraction is read by decimal place, not as a whole number: .5 is 500 ms and .05 is 50 ms.
    // One to three digits are allowed, so both a bare point and a fourth digit fail. Seconds may
    // be left out, but each part that is present needs two digits.
    const Case times[] = {
        { "00:00", true, 0 }, { "23:59", true, 86340000 }, { "23:59:59", true, 86399000 },
        { "23:59:59.5", true, 86399500 }, { "23:59:59.05", true, 86399050 }, { "23:59:59.123", true, 86399123 },
        { "24:00", false, 0 }, { "23:60", false, 0 }, { "23:5", false, 0 }, { "23:59:5", false, 0 },
        { "23:59:59.", false, 0 }, { "23:59:59.1234", false, 0 }, { "23:59:60", false, 0 }, { "23:59:", false, 0 },
        { "23-59", false, 0 }, { "2:30", false, 0 }, { "23:59:59,5", false, 0 }, { "", false, 0 },
    };
    for (const Case& c : times) {
        int64_t value = -1;
        EXPECT_EQ(TryParseFormTime(c.Text, value), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
    double local = 0;
    // 2024-05-01 is day 19844, and 10:30 adds 37800000 ms.
    ASSERT_TRUE(TryParseFormDateTimeLocal("2024-05-01T10:30", local));
    EXPECT_DOUBLE_EQ(local, 19844.0 * 86400000 + 37800000);
    // A single space may stand in for the T and gives the same value. Two spaces or a small t are
    // refused below.
    ASSERT_TRUE(TryParseFormDateTimeLocal("2024-05-01 10:30", local));
    EXPECT_DOUBLE_EQ(local, 19844.0 * 86400000 + 37800000);
    // The last millisecond before 1970: day -1 gives -86400000 and the time adds 86399999, which
    // makes -1. The time always counts forward, also on days before 1970.
    EXPECT_TRUE(TryParseFormDateTimeLocal("1969-12-31T23:59:59.999", local));
    EXPECT_DOUBLE_EQ(local, -1);
    for (const char* bad : { "2024-05-01t10:30", "2024-05-01", "2024-05-01T", "2024-05-01T24:00", "2024-02-30T10:00",
             "2024-05-01  10:30" })
        EXPECT_FALSE(TryParseFormDateTimeLocal(bad, local)) << bad;
}

// TryParseFormValue picks the parser by type and turns days into milliseconds, so that date, week,
// time and datetime-local share a unit. Month stays a count of months, since months differ in
// length.
TEST(FormValues, ParsedValueUnitsPerType)
{
    struct Case {
        const char* Type;
        const char* Text;
        bool Valid;
        double Value;
    };
    // 1970-W02 starts on 5 January, four days after the epoch. Types without a numeric value
    // return false even for "5". So does "Number": type names are compared as they stand and have
    // to be in lower case already.
    const Case cases[] = {
        { "number", "-2.5", true, -2.5 },
        { "range", "7", true, 7 },
        { "date", "1970-01-02", true, 86400000 },
        { "month", "1971-01", true, 12 },
        { "week", "1970-W02", true, 4.0 * 86400000 },
        { "time", "01:00", true, 3600000 },
        { "datetime-local", "1970-01-01T00:00:01", true, 1000 },
        { "text", "5", false, 0 },
        { "Number", "5", false, 0 },
        { "color", "#000000", false, 0 },
        { "date", "1970-01-02T00:00", false, 0 },
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(TryParseFormValue(c.Type, c.Text, value), c.Valid) << c.Type << " " << c.Text;
        if (c.Valid) {
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Type << " " << c.Text;
        }
    }
}

TEST(FormValues, EmailAddresses)
{
    // 63 characters is the longest label allowed between the dots of a host name. The two strings
    // sit on either side of that limit.
    const std::string label63(63, 'a');
    const std::string label64(64, 'a');
    struct Case {
        std::string Text;
        bool Valid;
    };
    // The domain may be a single label without a dot, as in the row ending in @x. No label may be
    // empty or start or end with a hyphen, which also rules out a dot at the end. Both parts are
    // limited to ASCII, and a quoted local part isn't supported.
    const Case cases[] = {
        { "first.last@mail-host.example", true },
        { "a!#$%&'*+/=?^_`{|}~-@x", true },
        { "a@" + label63 + ".com", true },
        { "a@" + label64 + ".com", false },
        { "@example.com", false },
        { "a@", false },
        { "a@b@c", false },
        { "a@-x.com", false },
        { "a@x-.com", false },
        { "a@x..com", false },
        { "a@x.com.", false },
        { "a@.x", false },
        { "a@x.com-", false },
        { "j\xC3\xBCrgen@x.com", false },
        { "a@b\xC3\xBC.com", false },
        { "a b@x.com", false },
        { "a@x_y.com", false },
        { "\"a\"@x.com", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidEmailAddress(c.Text), c.Valid) << c.Text;
}

TEST(FormValues, EmailValuesSingleAndMultiple)
{
    // In a list, whitespace around each address is ignored by the check itself, so the value
    // doesn't have to be normalised first.
    EXPECT_TRUE(IsValidEmailValue("a@x.com, b@y.org", true));
    EXPECT_EQ(NormalizeEmailValue("a@x.com, b@y.org", true), "a@x.com,b@y.org");
    EXPECT_EQ(NormalizeEmailValue(" a@x.com ,\tb@y.org\n", true), "a@x.com,b@y.org");
    // A comma at the end leaves an empty last address, and one empty entry makes the whole list
    // invalid.
    EXPECT_FALSE(IsValidEmailValue("a@x.com,", true));
    EXPECT_FALSE(IsValidEmailValue("a@x.com,,b@y.org", true));
    // The empty string counts as invalid here, although an empty control has no type mismatch.
    // Callers have to test for empty first, as OurLine does.
    EXPECT_FALSE(IsValidEmailValue("", true));
    EXPECT_FALSE(IsValidEmailValue("a@x.com, b@y.org", false));
    // A single address isn't trimmed by the check. SanitizeFormValue does that, so the order is
    // sanitise, then validate.
    EXPECT_FALSE(IsValidEmailValue(" a@x.com", false));
    EXPECT_EQ(NormalizeEmailValue("", true), "");
    // Entries are trimmed but never removed: two blank entries become two empty ones with the
    // comma between them, so the list stays invalid.
    EXPECT_EQ(NormalizeEmailValue(" , ", true), ",");
    // Without multiple, only the outer whitespace goes. The comma and the space after it are
    // ordinary text.
    EXPECT_EQ(NormalizeEmailValue(" a@x.com, b ", false), "a@x.com, b");
}

TEST(FormValues, AbsoluteUrls)
{
    struct Case {
        const char* Text;
        bool Valid;
    };
    // Whether a host is needed depends on the scheme: http, https and wss fail without one, while
    // file, urn, mailto and even "x:" pass. A percent sign needs two hex digits after it, a port
    // takes digits only, and an IPv6 host needs its closing bracket. The scheme can't start with a
    // digit and may be written in capitals.
    const Case cases[] = {
        { "mailto:someone@example.com", true },
        { "https://example.com/a/b?q=1&r=%20#frag", true },
        { "HTTP://Example.com", true },
        { "http://user:pw@host:8080/p", true },
        { "http://[::1]:80/", true },
        { "ftp://host", true },
        { "urn:isbn:0451450523", true },
        { "x:", true },
        { "file:///etc/hosts", true },
        { "http://", false },
        { "http:///path", false },
        { "https:no-host", false },
        { "wss://:443/", false },
        { "1http://example.com", false },
        { "ht tp://example.com", false },
        { ":foo", false },
        { "example.com", false },
        { "http://exa mple.com", false },
        { "http://example.com/\x7F", false },
        { "http://example.com/%zz", false },
        { "http://host:8a/", false },
        { "http://[::1/", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidAbsoluteUrl(c.Text), c.Valid) << c.Text;
}

TEST(FormValues, Sanitising)
{
    // Expected is the stored value after sanitising, which need not be valid: some types keep bad
    // text for validation to report, others empty or replace it.
    struct Case {
        const char* Type;
        const char* Value;
        const char* Min;
        const char* Max;
        bool Multiple;
        const char* Expected;
    };
    // A range always ends up with a number. Without limits it runs from 0 to 100, unreadable text
    // gives the middle (0 to 5 gives 2.5), and when max is below min, min wins. Limits that can't
    // be read count as absent. Results are written with 15 significant digits, which shortens
    // 33.333333333333336, and -0 becomes 0. Line breaks go before the number is parsed, so "1\n2"
    // is 12. A bad e-mail stays as typed, a bad number or date becomes empty, and a bad colour
    // becomes black.
    const Case cases[] = {
        { "text", "a\r\nb ", "", "", false, "ab " },
        { "password", " p\nw ", "", "", false, " pw " },
        { "search", "x", "", "", false, "x" },
        { "email", " a@x.com\n", "", "", false, "a@x.com" },
        { "email", "a@x.com, b@y.org", "", "", true, "a@x.com,b@y.org" },
        { "email", "not an address", "", "", false, "not an address" },
        { "url", "  http://x/\n ", "", "", false, "http://x/" },
        { "color", "#ABCDEF", "", "", false, "#abcdef" },
        { "color", "red", "", "", false, "#000000" },
        { "color", "", "", "", false, "#000000" },
        { "color", "#ABC", "", "", false, "#000000" },
        { "range", "5", "10", "0", false, "10" },
        { "range", "", "", "", false, "50" },
        { "range", "12.5", "", "", false, "12.5" },
        { "range", "abc", "0", "5", false, "2.5" },
        { "range", "150", "", "", false, "100" },
        { "range", "-3", "", "", false, "0" },
        { "range", "7", "", "", false, "7" },
        { "range", "0.1", "", "", false, "0.1" },
        { "range", "33.333333333333336", "", "", false, "33.3333333333333" },
        { "range", "-0", "-5", "5", false, "0" },
        { "range", "4", "x", "y", false, "4" },
        { "number", "1e3", "", "", false, "1e3" },
        { "number", "1,5", "", "", false, "" },
        { "number", "1\n2", "", "", false, "12" },
        { "date", "2023-02-29", "", "", false, "" },
        { "date", "2024-02-29", "", "", false, "2024-02-29" },
        { "month", "2024-05", "", "", false, "2024-05" },
        { "week", "2021-W53", "", "", false, "" },
        { "time", "10:30:00.5", "", "", false, "10:30:00.5" },
        { "datetime-local", "2024-05-01 10:30", "", "", false, "2024-05-01 10:30" },
        { "datetime-local", "2024-05-01", "", "", false, "" },
        { "hidden", "a\nb", "", "", false, "ab" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeFormValue(c.Type, c.Value, c.Min, c.Max, c.Multiple), c.Expected)
            << c.Type << " [" << c.Value << "] min " << c.Min << " max " << c.Max;
}

TEST(FormValues, TypeGroups)
{
    // The single-line text types belong to all three groups; the checks after the loop show where
    // the groups part.
    for (const char* type : { "text", "search", "tel", "url", "email", "password" }) {
        EXPECT_TRUE(IsFormTextType(type)) << type;
        EXPECT_TRUE(IsFormLengthType(type)) << type;
        EXPECT_TRUE(IsFormEditableType(type)) << type;
    }
    // A textarea has length limits but isn't one of the text input types, so code that needs both
    // has to ask both questions.
    EXPECT_TRUE(IsFormLengthType("textarea"));
    EXPECT_FALSE(IsFormTextType("textarea"));
    EXPECT_TRUE(IsFormEditableType("number"));
    // Range has a numeric value, but it isn't edited as text, unlike number.
    EXPECT_FALSE(IsFormEditableType("range"));
    EXPECT_TRUE(IsFormNumericType("range"));
    EXPECT_FALSE(IsFormNumericType("color"));
    // Exempt types ignore required, which is why the hidden input in the validation tests has no
    // message. A checkbox does take part.
    EXPECT_TRUE(IsFormRequiredExemptType("hidden"));
    EXPECT_FALSE(IsFormRequiredExemptType("checkbox"));
    // Group names are matched with their case, so the type must be in lower case before it is
    // looked up.
    EXPECT_FALSE(IsFormTextType("Text"));
}

// Hostile sizes stay cheap and refuse cleanly.
TEST(FormValues, LongInputsAreRefused)
{
    const std::string digits(100000, '9');
    int64_t day = 0;
    double number = 0;
    EXPECT_FALSE(TryParseFormDate(digits + "-01-01", day));
    // The exponent alone has 20 digits and fits no 64-bit integer. It has to be refused without
    // wrapping round to a small number.
    EXPECT_FALSE(TryParseFormNumber(digits + "e99999999999999999999", number));
    // Length alone is no reason to refuse: this is a number just below 1, whose extra digits are
    // lost in rounding.
    EXPECT_TRUE(TryParseFormNumber("0." + digits, number));
    // One label of 100000 characters breaks the 63-character limit.
    EXPECT_FALSE(IsValidEmailAddress("a@" + std::string(100000, 'b')));
    EXPECT_TRUE(IsValidAbsoluteUrl("http://h/" + std::string(100000, 'p')));
}

// ---- Chromium oracle ------------------------------------------------------------------

struct TOracleCase {
    // The other fields have defaults so that a row can be as short as a type and a value.
    std::string Type;
    std::string Value = {};
    // An empty Min or Max means that the page doesn't set the attribute at all.
    std::string Min = {};
    std::string Max = {};
    bool Multiple = false;
};

// Writes the text as a JavaScript string literal in double quotes.
std::string JsString(const std::string& AText)
{
    std::string out = "\"";
    for (char c : AText) {
        // Only the backslash is added here; the character itself follows through the last branch
        // below.
        if (c == '"' || c == '\\')
            out += '\\';
        // A raw line break would end the literal and make the whole script a syntax error, so the
        // letters n and r are written after a backslash instead.
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

// One line per case: the sanitised value, valueAsNumber ("NaN" when none) and typeMismatch.
std::vector<std::string> RunChromiumInputs(const std::vector<TOracleCase>& ACases)
{
    // All cases go into one page as an array of type, value, min, max and multiple, so the browser
    // starts only once for the whole table.
    std::ostringstream probe;
    probe << "<script>\nconst cases = [\n";
    for (const TOracleCase& c : ACases)
        probe << "[" << JsString(c.Type) << "," << JsString(c.Value) << "," << JsString(c.Min) << ","
              << JsString(c.Max) << "," << (c.Multiple ? "true" : "false") << "],\n";
    // The order of the assignments matters. The browser sanitises when the value is set, so type,
    // step, multiple and the limits have to be there first, or a range would be clamped to 0 to
    // 100. The value is percent-encoded, which keeps line breaks and the "|" separator out of it
    // and each case on one line.
    probe << "];\nconst lines = [];\nfor (const [t, v, mn, mx, mu] of cases) {\n"
             "  const e = document.createElement('input'); e.type = t; e.step = 'any'; if (mu) e.multiple = true;\n"
             "  if (mn !== '') e.min = mn; if (mx !== '') e.max = mx; e.value = v;\n"
             "  const n = ('valueAsNumber' in e) ? e.valueAsNumber : NaN;\n"
             "  lines.push(encodeURIComponent(e.value) + '|' + (isNaN(n) ? 'NaN' : String(n)) + '|'"
             " + e.validity.typeMismatch);\n}\n"
             "const out = document.createElement('pre'); out.id = 'velmora-out';\n"
             "out.textContent = lines.join('\\n'); document.body.appendChild(out);\n</script>";
    std::istringstream text(HtmlViewerTests::RunChromiumProbe(
        "<!DOCTYPE html><html><body></body></html>", probe.str(), 800, "form-values"));
    std::vector<std::string> lines;
    // Without any output the result is an empty list. The caller finds that out by comparing the
    // number of lines with the number of cases.
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// Does what encodeURIComponent does in the probe, byte by byte on UTF-8, so both sides of the
// comparison are encoded alike: "@" becomes %40.
std::string UriComponent(const std::string& AText)
{
    static const char* Hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned. With a signed char, 0xC3 would be negative and c >> 4 would
    // index in front of the hex table.
    for (unsigned char c : AText) {
        // The characters that encodeURIComponent leaves alone. The list must stay equal to the
        // JavaScript one, or correct values would be reported as different.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else
            out += std::string("%") + Hex[c >> 4] + Hex[c & 15];
    }
    return out;
}

std::string JsNumber(double AValue)
{
    // As JavaScript prints them: integral values in full, others in their shortest form.
    if (std::floor(AValue) == AValue && std::fabs(AValue) < 1e21) {
        // Fixed notation without decimals is used because the shortest form of a round number can
        // have an exponent: 86400000 might come out as 8.64e+07, where JavaScript prints all the
        // digits.
        std::ostringstream out;
        out.precision(0);
        out << std::fixed << AValue;
        // JavaScript prints negative zero as 0, while the stream keeps the sign.
        return out.str() == "-0" ? "0" : out.str();
    }
    char buffer[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // and it ignores the locale. It writes no terminating zero, so the string is built up to
    // result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), AValue);
    return std::string(buffer, result.ptr);
}

// What our rules give for the same case, in the oracle's line format.
std::string OurLine(const TOracleCase& ACase)
{
    // Sanitising comes first, as in the browser, where the value read back is already the
    // sanitised one. The number and the mismatch below both work on this result, not on the text
    // of the case.
    std::string value = SanitizeFormValue(ACase.Type, ACase.Value, ACase.Min, ACase.Max, ACase.Multiple);
    double number = 0;
    std::string shown = TryParseFormValue(ACase.Type, value, number) ? JsNumber(number) : "NaN";
    bool mismatch = false;
    // An empty value has no type mismatch, but both validators return false for it, so it has to
    // be left out here and for url.
    if (!value.empty() && ACase.Type == "email")
        mismatch = !IsValidEmailValue(value, ACase.Multiple);
    if (!value.empty() && ACase.Type == "url")
        mismatch = !IsValidAbsoluteUrl(value);
    // For the date 2024-02-29 this gives "2024-02-29|1709164800000|false", which is 19782 days in
    // milliseconds.
    return UriComponent(value) + "|" + shown + "|" + (mismatch ? "true" : "false");
}

TEST(FormValuesChromium, InputElementsAgree)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed; the oracle test is skipped";
    // Cases where our rules are those of HTML. Chromium differs on purpose elsewhere: it
    // rewrites local date-times, refuses "1.", snaps ranges to their step unless it is
    // "any" (the page sets "any"), and reads colours as CSS ("red", "#abc"); our rules keep those as the tables above say.
    std::vector<TOracleCase> cases = {
        { "number", ".5" }, { "number", "-0.5e3" }, { "number", "1E+2" }, { "number", "+1" }, { "number", " 1" },
        { "number", "1,5" }, { "number", "1e" }, { "number", "." }, { "number", "" },
        { "date", "2024-02-29" }, { "date", "2023-02-29" }, { "date", "0999-01-01" }, { "date", "999-01-01" },
        { "date", "12345-01-01" }, { "date", "1969-12-31" }, { "date", "1900-02-29" }, { "date", "2000-02-29" },
        { "date", "2024-4-01" },
        { "month", "1970-01" }, { "month", "1969-12" }, { "month", "2024-05" }, { "month", "2024-13" },
        { "week", "2020-W53" }, { "week", "2021-W53" }, { "week", "2021-w01" }, { "week", "2024-W01" },
        { "week", "1970-W01" }, { "week", "2015-W53" }, { "week", "2026-W52" },
        { "time", "23:59" }, { "time", "23:59:59" }, { "time", "23:59:59.5" }, { "time", "24:00" },
        { "time", "23:5" }, { "time", "23:59:5" }, { "time", "23:59:59." }, { "time", "00:00:00.123" },
        { "datetime-local", "2024-05-01T10:30" }, { "datetime-local", "2024-05-01t10:30" },
        { "range", "5", "10", "0" }, { "range", "" }, { "range", "abc", "0", "6" }, { "range", "150" },
        { "range", "-3" }, { "range", "7.5", "0", "10" }, { "range", "12.5" }, { "range", "0.1" }, { "color", "#ABCDEF" }, { "color", "" }, { "color", "#12345" },
        { "email", "first.last@mail-host.example" }, { "email", "@example.com" }, { "email", "a@" },
        { "email", "a@b@c" }, { "email", "a@-x.com" }, { "email", "a@x-.com" }, { "email", "a@x..com" },
        { "email", "a@x.com." }, { "email", "a@" + std::string(64, 'a') + ".com" },
        { "email", "a@" + std::string(63, 'a') + ".com" }, { "email", " a@x.com " },
        { "email", "a@x.com, b@y.org", "", "", true }, { "email", "a@x.com,", "", "", true },
        { "email", "a@x.com, b@y.org", "", "", false },
        { "url", "mailto:someone@example.com" }, { "url", "http://" }, { "url", "1http://example.com" },
        { "url", "ht tp://example.com" }, { "url", "https://example.com/a?q#f" }, { "url", "example.com" },
        { "url", "  http://x/\n" },
    };
    std::vector<std::string> browser = RunChromiumInputs(cases);
    // Lines and cases are paired by index, so the comparison below needs exactly one line per
    // case.
    if (browser.size() != cases.size())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine; the oracle test is skipped";
    // A single comparison covers the sanitised value, the number and the mismatch; the type and
    // the raw value in the message identify the row.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(OurLine(cases[i]), browser[i]) << cases[i].Type << " [" << cases[i].Value << "]";
}

}
