// Mail text from outside: the markup scans against the expressions they stand for,
// work that grows linearly with hostile input, and the repairs on real-looking text.

#include "Core/ScanWork.h"
#include "Domain/HtmlMarkupScan.h"
#include "Domain/MailText.h"
#include "Domain/TextPattern.h"
#include "Domain/TextRepair.h"

// PCRE2 needs this width before its header is included: it makes the plain names, such as
// pcre2_compile, stand for the 8-bit functions, which fit UTF-8 in std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace Velmora;
using namespace Velmora::Domain;

namespace {

std::string Repeat(std::string_view text, size_t times)
{
    std::string result;
    result.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// The expression's global replacement by a blank, without limits (the inputs are small).
std::string ReplaceByExpression(const char* APattern, std::string_view ASubject)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // With PCRE2_UTF the subject has to be valid UTF-8; a broken sequence makes the substitution
    // return a negative code, which the check on rc reports.
    pcre2_code* code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(APattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset, nullptr);
    EXPECT_NE(code, nullptr) << APattern;
    // A match of any expression in the table has at least three characters and becomes one blank,
    // so the result cannot outgrow the input. The 64 extra bytes leave room for the closing zero
    // even when the input is empty.
    std::string output(ASubject.size() * 2 + 64, '\0');
    PCRE2_SIZE length = output.size();
    // The length is the buffer's capacity on entry and the length of the result, without its
    // closing zero, on return.
    const int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), 0,
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(" "), 1,
        reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
    pcre2_code_free(code);
    EXPECT_GE(rc, 0) << APattern;
    output.resize(length);
    return output;
}

// Pairs a hand-written scan with the expression that defines its result, so that both can be run
// on the same text.
struct TMarkupScan {
    const char* Name;
    const char* Expression;
    std::string (*Scan)(std::string_view);
};

// In the second entry any listed end tag closes any listed element, and \b keeps "header" from
// counting as "head". In the third, \1 asks for an end tag of the same name. The lazy .*? stops at
// the first end tag that fits, so nesting is not followed.
const TMarkupScan MarkupScans[] = {
    {"comments", R"((?is)<!--.*?-->)", RemoveComments},
    {"invisible elements",
        R"((?is)<(?:head|style|script|noscript|template|title|svg|canvas)\b[^>]*>.*?</(?:head|style|script|noscript|template|title|svg|canvas)\s*>)",
        RemoveInvisibleElements},
    {"hidden elements", R"((?is)<([a-z][\w:-]*)\b[^>]*\baria-hidden\s*=\s*["']true["'][^>]*>.*?</\1\s*>)",
        RemoveAriaHiddenElements},
    {"tags", R"((?is)<[^>]+>)", RemoveTags},
};

}

TEST(HtmlMarkupScan, EachScanDoesWhatItsExpressionDoes)
{
    // The inputs sit on the edges of the expressions. In the nested "a" elements the match ends at
    // the first "</a>", which leaves " y</a>z". "data-aria-hidden" counts as hidden because a
    // hyphen is a word boundary, "xaria-hidden" does not. The name "a-" matches only as "a", so
    // its "</a>" closes it.
    const std::vector<std::string> inputs {
        "",
        "plain text",
        "a<!-- x -->b<!--y-->c<!-->d-->e<!--- -->f",
        "<!--<!--<!-- -->x-->",
        "<head><title>T</title></head><p>x</p>",
        "<header>kept</header><HEAD >gone</HEAD>y",
        "<style>a{}</script >b</style>c",
        "<script src=x>1</scripts>2</script\n>3",
        "<svg:rect>x</svg>y<svg-a>z</svg>",
        "<style <style <style >x</style>",
        "<title>t</title><title>u",
        "<span aria-hidden=\"true\">pre</span>x<div ARIA-HIDDEN = 'TRUE' >h</DIV >y",
        "<a- aria-hidden=true>x</a->y<a- aria-hidden='true'>z</a>w",
        "<a:b aria-hidden='true'>x</a:b>y",
        "<p aria-hidden=\"false\">seen</p>",
        "<p data-aria-hidden=\"true\">x</p>y<p xaria-hidden=\"true\">z</p>",
        "<a aria-hidden=\"true\"><a aria-hidden=\"true\">x</a>y</a>z",
        "<b aria-hidden=\"true\">never closed",
        "<i aria-hidden=\"true\">x</b><i>y</i>z",
        "<ab aria-hidden=\"true\">x</a>y</ab>z",
        "<a\naria-hidden\n=\n\"true\"\n>x</a\n>",
        "a<b>c<d",
        "<>x<<>>y< >z<",
        "\xC3\xA4<p>\xC3\xB6</p>\xE2\x82\xAC",
    };
    for (const TMarkupScan& scan : MarkupScans)
        for (const std::string& input : inputs)
            EXPECT_EQ(scan.Scan(input), ReplaceByExpression(scan.Expression, input)) << scan.Name << ": " << input;
}

TEST(HtmlMarkupScan, EachScanDoesWhatItsExpressionDoesOnRandomMarkup)
{
    // The pieces are the parts the expressions look for, so random joins often come close to a
    // match. The umlaut is one piece with both its bytes; a half character would be refused by the
    // expression.
    const std::vector<std::string> pieces {"<", ">", "</", "<!--", "-->", "-", ":", " ", "\n", "=", "\"", "'", "x", "_",
        "a", "A", "p", "style", "STYLE", "script", "head", "header", "svg", "title", "aria-hidden", "ARIA-HIDDEN", "true",
        "=\"true\"", "='true'", "\xC3\xA4"};
    // The seed is fixed, so a mismatch comes back on the next run with the same standard library.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        for (int i = length(random); i > 0; --i)
            input += pieces[piece(random)];
        // ASSERT ends the test at the first mismatch, which keeps one wrong scan from printing
        // thousands of texts.
        for (const TMarkupScan& scan : MarkupScans)
            ASSERT_EQ(scan.Scan(input), ReplaceByExpression(scan.Expression, input)) << scan.Name << ": " << input;
    }
}

namespace {

struct THostileInput {
    const char* Name;
    std::function<std::string(size_t)> Make; // about the given number of bytes
    std::function<void(const std::string&)> Run;
};

// These wrappers drop the result, because the growth test looks at the steps counted and not at
// the text.
void PlainText(const std::string& AText) { HtmlToPlainText(AText); }
void CountLost(const std::string& AText) { CountMisdecodedCharacters(AText); }
void Repair(const std::string& AText) { RepairMisdecodedText(AText); }

// Each element has a name of its own and only the first, e0, is closed at the very end. What a
// scan learned about one name's missing end tag does not help with the next name, so a search to
// the end for each of them would show up as quadratic work.
std::string DistinctHiddenElements(size_t ABytes)
{
    std::string text;
    for (size_t i = 0; text.size() < ABytes; ++i)
        text += "<e" + std::to_string(i) + " aria-hidden=\"true\">";
    return text + "</e0>";
}

}

// Hostile input of each kind costs work in proportion to its length: the count of scan
// steps for an input of twice the length is about twice as large (a scan that restarts
// from every opening would make it four times as large).
TEST(HostileMailText, WorkGrowsLinearly)
{
    // The inner function outlives this call, so it holds copies of both texts. The division drops
    // the remainder: a unit of 5 bytes is repeated 26,214 times for 131,072 bytes. The unit must
    // not be empty.
    auto repeated = [](std::string AUnit, std::string AEnd = {}) {
        return [AUnit, AEnd](size_t ABytes) { return Repeat(AUnit, ABytes / AUnit.size()) + AEnd; };
    };
    const std::vector<THostileInput> inputs {
        {"unclosed hidden elements", repeated("<a aria-hidden=\"true\">"), PlainText},
        {"hidden elements with distinct names", DistinctHiddenElements, PlainText},
        {"attributes of one tag closed at the end", repeated("<a b ", ">"), PlainText},
        {"style openings", repeated("<style "), PlainText},
        {"style openings closed at the end", repeated("<style ", ">"), PlainText},
        {"comment openings", repeated("<!--"), PlainText},
        {"tag openings closed at the end", repeated("<a", ">"), PlainText},
        {"end tags without start", repeated("</style></a>"), PlainText},
        {"numeric reference openings", repeated("&#", ";"), PlainText},
        {"named reference openings", repeated("&CounterClockwise"), PlainText},
        {"no-break spaces", repeated("\xC2\xA0"), PlainText},
        {"long word with many question marks", repeated("abcd?"), CountLost},
        {"long word with many question marks, repaired", repeated("F?r?"), Repair},
        {"long content type line", [](size_t ABytes) { return "Content-Type: text/html; " + std::string(ABytes, 'x') + "\r\n"; },
            [](const std::string& AText) { ForceWindows1252Charset(AText); }},
        {"many URLs and attributes", repeated("<a href=\"http://x.test/r.asp?r=1\">F?r</a> "), Repair},
    };
    constexpr size_t bytes = 128 * 1024;
    for (const THostileInput& input : inputs) {
        const std::string single = input.Make(bytes);
        const std::string twice = input.Make(2 * bytes);
        // Steps are counted, not time, so the figures do not vary with the load of the machine.
        const uint64_t work = Core::MeasureScanWork([&] { input.Run(single); });
        const uint64_t workTwice = Core::MeasureScanWork([&] { input.Run(twice); });
        // A count of 0 would mean that the code under test reports no steps, and the growth check
        // would have nothing to measure.
        EXPECT_GT(work, 0u) << input.Name;
        // Proportional work gives a factor of 2 and quadratic work a factor of 4; 2.5 leaves room
        // for small extras and still tells them apart.
        EXPECT_LT(static_cast<double>(workTwice), 2.5 * static_cast<double>(work)) << input.Name;
        // The ratio alone would accept a scan that is linear but very slow, so the steps per byte
        // are bounded as well.
        EXPECT_LT(work, 600 * single.size()) << input.Name;
    }
}

TEST(HostileMailText, HiddenElementsStillGoWhenTheirEndTagIsFarAhead)
{
    const std::string filler = Repeat("<a aria-hidden=\"true\">", 1000);
    // The first opening reaches to the only "</a>", so all 1000 openings and the "y" become a
    // single blank.
    EXPECT_EQ(HtmlToPlainText("x" + filler + "y</a>z"), "x z");
    EXPECT_EQ(HtmlToPlainText("<style " + Repeat("<style ", 1000) + ">p{}</style>Text"), "Text");
}

TEST(HostileMailText, NumericReferencesLookAheadNoFurtherThanTheLongest)
{
    // Twelve zeros and "65" still mean 65, the letter A; one more zero makes 15 digits, and the
    // reference stays as text.
    EXPECT_EQ(DecodeCharacterReferences("&#" + std::string(12, '0') + "65;"), "A"); // 14 digits
    const std::string fifteen = "&#" + std::string(13, '0') + "65;";
    EXPECT_EQ(DecodeCharacterReferences(fifteen), fifteen);
    EXPECT_EQ(DecodeCharacterReferences("&#65" + std::string(100, 'x') + ";"), "&#65" + std::string(100, 'x') + ";");
}

TEST(TextPattern, AMatchLimitLeavesTheTextAsItWas)
{
    // Nested repetition that backtracks exponentially on a failing subject.
    const TTextPattern pattern("nested", "(a+)+$", 0);
    // The 64 letters can be divided among the repeated groups in 2^63 ways, and the "b" keeps the
    // end from matching in any of them, so the match has to end at the limit.
    const std::string subject = std::string(64, 'a') + "b";
    EXPECT_FALSE(pattern.TrySubstitute(subject, "", true).has_value());
    // TrySubstitute reports the failure by returning no value, while ReplaceAll hides it and
    // returns the subject.
    EXPECT_EQ(pattern.ReplaceAll(subject, "x"), subject);
    EXPECT_EQ(pattern.ReplaceAll("aaa", "x"), "x");
}

TEST(HostileTextRepair, CountsOfALongWordWithManyQuestionMarks)
{
    // The closing "abcd" gives the last question mark a letter after it, so all 1000 count.
    EXPECT_EQ(CountMisdecodedCharacters(Repeat("abcd?", 1000) + "abcd"), 1000);
    // A "." before the "?" makes the whole word a path; after it, it does not.
    EXPECT_EQ(CountMisdecodedCharacters("Ger?t.abcd?efgh"), 1);
    EXPECT_EQ(CountMisdecodedCharacters("ab.cd?efgh Ger?te"), 1);
    // None counts: the first two have fewer than three letters before the mark, the third has none
    // after it. The next line holds the smallest case that does count.
    EXPECT_EQ(CountMisdecodedCharacters("a?b ab?c abc?"), 0);
    EXPECT_EQ(CountMisdecodedCharacters("abc?d"), 1);
}

TEST(HostileTextRepair, UrlsAndAttributeValuesKeepTheirQueries)
{
    struct Case {
        const char* Name;
        std::string Input;
        std::string Expected;
    };
    // Question marks in links and inside tags stay, and those in the text between are repaired: in
    // the third case title=F?r is kept while k?nnen becomes "können". A quote or angle bracket
    // ends a link, so the word right behind it is text again. In a mailto link even "f?r" is left
    // alone.
    const std::vector<Case> cases {
        {"query of a link", "Siehe http://x.test/r.asp?r=1 F?r Sie", "Siehe http://x.test/r.asp?r=1 F\u00fcr Sie"},
        {"link in an attribute", "<a href=\"https://x.test/report.pdf?ref=42\">F?r Sie</a>",
            "<a href=\"https://x.test/report.pdf?ref=42\">F\u00fcr Sie</a>"},
        {"relative link in an attribute", "<a href='report.pdf?ref=42' title=F?r>k?nnen</a>",
            "<a href='report.pdf?ref=42' title=F?r>k\u00f6nnen</a>"},
        {"mail address link", "mailto:f?r@x.test?subject=F?r", "mailto:f?r@x.test?subject=F?r"},
        {"link ends at a quote or bracket", "\"http://x.test/?f?r\"F?r<http://y.test/?f?r>F?r",
            "\"http://x.test/?f?r\"F\u00fcr<http://y.test/?f?r>F\u00fcr"},
        {"text without links is repaired as before", "M?glich, dass es n?chste Woche k?hl wird.",
            "M\u00f6glich, dass es n\u00e4chste Woche k\u00fchl wird."},
        {"a colon alone is no link", "Hinweis: F?r Sie", "Hinweis: F\u00fcr Sie"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepairMisdecodedText(c.Input), c.Expected) << c.Name;
}

TEST(HostileTextRepair, LongContentTypeLinesGetTheCharset)
{
    const std::string padding(6000, 'x');
    // A missing charset is added at the end of the line, before its CR LF; in the next call an
    // existing one is replaced where it stands.
    EXPECT_EQ(ForceWindows1252Charset("Content-Type: text/html; name=\"" + padding + "\"\r\n\r\nbody"),
        "Content-Type: text/html; name=\"" + padding + "\"; charset=windows-1252\r\n\r\nbody");
    EXPECT_EQ(ForceWindows1252Charset("Content-Type: text/plain; x=" + padding + "; charset=utf-8\n"),
        "Content-Type: text/plain; x=" + padding + "; charset=windows-1252\n");
    // The header name is found in small letters and the bare LF is kept. The last line, which ends
    // in a lone CR, comes back unchanged.
    EXPECT_EQ(ForceWindows1252Charset("content-type:text/plain\nX: y\r\nContent-Type: text/html\r"),
        "content-type:text/plain; charset=windows-1252\nX: y\r\nContent-Type: text/html\r");
}
