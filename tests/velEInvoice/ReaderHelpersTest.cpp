/*
 * Feeds tables of input and expected output to the helpers the format readers share: dates,
 * decimals, note subjects, countries and unit codes. Input that cannot be used gives a none date,
 * an empty decimal, an empty string or -1, and the tables hold those refusals next to the accepted
 * forms. Two tests also walk the static tables themselves to check their order.
 */
#include <string>

#include <gtest/gtest.h>

#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UnitCodes.h"

using namespace velEInvoice;

namespace {

// A date is eight digits or the dashed form with two-digit month and day, with surrounding blanks
// ignored. What follows a full date is dropped, so a time or zone does no harm, but "2024-03-5x"
// fails because its day lacks a second digit. The calendar is checked too: 1900 was no leap year,
// 2000 was.
TEST(ReaderHelpers, ParseDate)
{
    struct TCase {
        const char* Text;
        int Year, Month, Day; // 0 for the zero date
    } cases[] = {
        {"2024-02-29", 2024, 2, 29},
        {"20240229", 2024, 2, 29},
        {" 2024-03-05T10:00:00+01:00 ", 2024, 3, 5},
        {"\t2024-03-05Z\r\n", 2024, 3, 5},
        {"202403051", 2024, 3, 5}, // the ninth digit is ignored
        {"20240305T1000", 2024, 3, 5},
        {"2023-02-29", 0, 0, 0},
        {"2024-13-01", 0, 0, 0},
        {"0000-01-01", 0, 0, 0},
        {"00000101", 0, 0, 0},
        {"24-03-05", 0, 0, 0},
        {"1.2.2024", 0, 0, 0},
        {"2024-3-5", 0, 0, 0},
        {"2024-03-5x", 0, 0, 0},
        {"2024030", 0, 0, 0},
        {"", 0, 0, 0},
        {"März 2024", 0, 0, 0},
        {"2024-04-31", 0, 0, 0},
        {"1900-02-29", 0, 0, 0},
        {"2000-02-29", 2000, 2, 29},
    };
    for (const auto& c : cases) {
        TeiDate date = EiParseDate(c.Text);
        // Year 0 marks a row that must be refused; it is never passed to Encode.
        if (c.Year == 0) {
            EXPECT_TRUE(date.IsNone()) << c.Text;
            continue;
        }
        EXPECT_EQ(date, TeiDate::Encode(c.Year, c.Month, c.Day)) << c.Text;
    }
}

TEST(ReaderHelpers, FormatDate)
{
    EXPECT_EQ(EiFormatDate(TeiDate::Encode(2024, 3, 5)), "20240305");
    EXPECT_EQ(EiFormatDate(TeiDate::Encode(1999, 12, 31)), "19991231");
    EXPECT_EQ(EiFormatDate(TeiDate::None()), "");
    EXPECT_EQ(EiParseDate(EiFormatDate(TeiDate::Encode(2024, 2, 29))), TeiDate::Encode(2024, 2, 29));
}

TEST(ReaderHelpers, DecimalsFromText)
{
    // A decimal comma is refused and not read as 12.5 or 1250.
    EXPECT_TRUE(EiParseDecimal("12,50").IsEmpty());
    EXPECT_EQ(EiParseDecimal("12.50"), TeiDecimal::Parse("12.5"));
    EXPECT_EQ(EiParseDecimal(" 12.50 ").ToString(), "12.5");
    EXPECT_TRUE(EiParseDecimal("").IsEmpty());
    EXPECT_EQ(EiDecimalText(TeiDecimal::Parse("19.00")), "19");
    EXPECT_EQ(EiDecimalText(TeiDecimal::Empty()), "");
}

// One to three characters between the marks make a code, and the whole text needs at least five:
// "#A#x" has four and stays whole, "#A#xy" is split. Without a code the input comes back complete
// as text.
TEST(ReaderHelpers, SplitNoteSubject)
{
    struct TCase {
        const char* Input;
        const char* Code;
        const char* Text;
    } cases[] = {
        {"#AAI#Lieferung frei Haus", "AAI", "Lieferung frei Haus"},
        {"#ABCD#x", "", "#ABCD#x"},
        {"#A#x", "", "#A#x"},   // 4 characters
        {"#A#xy", "A", "xy"},
        {"#AB#x", "AB", "x"},
        {"#AAI#", "AAI", ""},
        {"##abc", "", "##abc"}, // no code between the marks
        {"AAI#text", "", "AAI#text"},
        {"#AAItext", "", "#AAItext"},
        {"", "", ""},
        {"#ÄÖ#Text", "ÄÖ", "Text"}, // characters, not bytes
    };
    for (const auto& c : cases) {
        // The outputs start with junk so that a call which leaves one of them unwritten is
        // noticed.
        std::string code = "stale", text = "stale";
        EiSplitNoteSubject(c.Input, code, text);
        EXPECT_EQ(code, c.Code) << c.Input;
        EXPECT_EQ(text, c.Text) << c.Input;
    }
}

TEST(ReaderHelpers, CountryTable)
{
    EXPECT_EQ(EiCountryAlpha2("deu"), "DE");
    EXPECT_EQ(EiCountryAlpha2("DEU"), "DE");
    EXPECT_EQ(EiCountryAlpha2("XKX"), "");
    EXPECT_EQ(EiCountryAlpha2(""), "");
    // The first argument picks the column: 0 for the two-letter code, 1 for the three-letter code.
    // Case does not matter, and an unknown code or a column outside the table gives -1.
    int austria = EiFindCountry(1, "AUT");
    // A result of -1 must stop here, since it would index before the start of the table.
    ASSERT_GE(austria, 0);
    EXPECT_STREQ(EiCountries[austria][0], "AT");
    EXPECT_STREQ(EiCountries[austria][2], "Austria");
    EXPECT_EQ(EiFindCountry(0, "at"), austria);
    EXPECT_EQ(EiFindCountry(0, "XK"), -1);
    EXPECT_EQ(EiFindCountry(3, "AT"), -1);
    EXPECT_STREQ(EiCountries[0][0], "AD");
    EXPECT_STREQ(EiCountries[EiCountryCount - 1][0], "ZW");
    // The strict comparison also rules out duplicates. Converting to std::string compares the
    // letters and not the pointers.
    for (int row = 1; row < EiCountryCount; ++row)
        EXPECT_LT(std::string(EiCountries[row - 1][0]), std::string(EiCountries[row][0]));
    EXPECT_STREQ(EiCountries[EiFindCountry(0, "TR")][2], "Türkiye");
    EXPECT_STREQ(EiCountries[EiFindCountry(0, "BO")][2], "Bolivia, Plurinational State of");
    EXPECT_STREQ(EiCountries[EiFindCountry(0, "CZ")][2], "Czechia");
}

}

// The code list is searched by halves: it must be in ascending byte order. Codes are
// exact; texts of units give their code; anything else gives none.
TEST(UnitCodes, ListOrderAndLookup)
{
    ASSERT_GT(EiUnitCodeCount, 2000);
    // Strictly ascending order also excludes duplicate codes, and ASSERT stops at the first break
    // to avoid a flood of follow-up failures.
    for (int i = 1; i < EiUnitCodeCount; ++i)
        ASSERT_LT(std::string_view(EiUnitCodes[i - 1]), std::string_view(EiUnitCodes[i])) << i;
    // "h87" gives nothing because codes are exact, whereas "SZT" and "szt." both give H87, so unit
    // texts ignore case and a final dot.
    const std::pair<const char*, const char*> cases[] = {{"H87", "H87"}, {"XPK", "XPK"}, {"10", "10"}, {"h87", ""},
        {"szt.", "H87"}, {"SZT", "H87"}, {" kg ", "KGM"}, {"m²", "MTK"}, {"godz.", "HUR"}, {"Stk.", "H87"}, {"PZ", "H87"},
        {"ks", "H87"}, {"Karton", ""}, {"", ""}, {"ZZZZ", ""}};
    for (const auto& [text, code] : cases)
        EXPECT_EQ(EiUnitCodeOf(text), code) << text;
    EXPECT_TRUE(EiIsUnitCode("C62"));
    EXPECT_FALSE(EiIsUnitCode("c62"));
    // PZ is a text that leads to H87, not a code in its own right.
    EXPECT_FALSE(EiIsUnitCode("PZ"));
}
