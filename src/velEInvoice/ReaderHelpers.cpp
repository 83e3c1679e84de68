/*
 * Turns raw document text into dates, decimals, flags, note codes, binary data and country rows
 * for the readers. The functions share no mutable state and can be called in any order. Failure
 * shows in the result itself, as an empty value, false or -1, so a reader can go on with the next
 * field. Letter and digit tests are spelled out for ASCII and therefore do not depend on the
 * locale.
 */
#include "velEInvoice/ReaderHelpers.h"

#include <cstdio>
#include <cstring>

#include "Core/Exceptions.h"

namespace velEInvoice {

namespace {

std::string_view TrimBlanks(std::string_view AText)
{
    // The cast to unsigned matters where char is signed: the bytes of UTF-8 letters would
    // otherwise be negative, count as 32 or less and be trimmed.
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 32)
        AText.remove_prefix(1);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 32)
        AText.remove_suffix(1);
    return AText;
}

bool IsAsciiDigit(char C)
{
    return C >= '0' && C <= '9';
}

// A part of a date as a decimal integer of ASCII digits; 0 when it is none.
int DatePart(std::string_view APart)
{
    int value = 0;
    for (char c : APart) {
        // The 0 for a bad part is what makes EiParseDate refuse it, since year, month and day must
        // each be at least 1: "2024-0x-05" gives month 0 and so no date.
        if (!IsAsciiDigit(c))
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The number of code points of UTF-8 text (bytes that do not continue a sequence).
size_t CodePointCount(std::string_view AText)
{
    size_t count = 0;
    for (char c : AText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

}

TeiDate EiParseDate(std::string_view AText)
{
    std::string_view text = TrimBlanks(AText);
    int year, month, day;
    // The hyphenated form is tested first because "2024-01-05" also starts with a digit and is
    // long enough for the compact branch, which would read "-0" as the month. More than 9
    // characters guarantee two for the day.
    if (text.size() > 9 && text[4] == '-' && text[7] == '-') {
        year = DatePart(text.substr(0, 4));
        month = DatePart(text.substr(5, 2));
        day = DatePart(text.substr(8, 2));
    } else if (text.size() >= 8 && IsAsciiDigit(text[0])) {
        year = DatePart(text.substr(0, 4));
        month = DatePart(text.substr(4, 2));
        day = DatePart(text.substr(6, 2));
    } else {
        return TeiDate::None();
    }
    // The month is checked before DaysInMonth is asked, so that call gets a month from 1 to 12.
    // "2023-02-29" ends here as the zero date.
    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > Velmora::Core::DaysInMonth(year, month))
        return TeiDate::None();
    return TeiDate::Encode(year, month, day);
}

std::string EiFormatDate(TeiDate ADate)
{
    if (ADate.IsNone())
        return {};
    Velmora::Core::TDateTimeParts parts = ADate.Decode();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", parts.Year, parts.Month, parts.Day);
    return buffer;
}

TeiDecimal EiParseDecimal(std::string_view AText)
{
    TeiDecimal value;
    TeiDecimal::TryParse(AText, value);
    return value;
}

std::string EiDecimalText(const TeiDecimal& AValue)
{
    return AValue.ToString();
}

void EiSplitNoteSubject(std::string_view AText, std::string& ACode, std::string& ANoteText)
{
    ACode.clear();
    ANoteText.assign(AText);
    // The outputs already hold the "no code" answer, so each early return leaves the whole text as
    // the note. "#A#x" has just 4 characters and stays whole, while "#A#xy" gives code "A" and
    // text "xy".
    if (AText.empty() || AText.front() != '#' || CodePointCount(AText) <= 4)
        return;
    size_t second = AText.find('#', 1);
    if (second == std::string_view::npos)
        return;
    // The second "#" at the 3rd, 4th or 5th character: a code of 1 to 3 characters.
    size_t position = CodePointCount(AText.substr(0, second)) + 1;
    // Positions count characters from 1, not bytes, so a code with non-ASCII letters is measured
    // correctly. In "#AAI#Text" the second "#" is at 5 and passes; in "##Text" it is at 2 and the
    // text stays whole.
    if (position < 3 || position > 5)
        return;
    ACode.assign(AText.substr(1, second - 1));
    ANoteText.assign(AText.substr(second + 1));
}

bool EiIsChargeIndicator(std::string_view AText)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!AText.empty() && blank(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && blank(AText.back()))
        AText.remove_suffix(1);
    if (AText == "1")
        return true;
    return EiEqualsIgnoringCase(AText, "true");
}

bool EiEqualsIgnoringCase(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    // The equal lengths checked above let one index serve both texts. Bytes outside A to Z must
    // match exactly, so accented letters in different case are not equal.
    for (size_t i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool EiDecodeBase64Strict(std::string_view AText, std::string& AData)
{
    AData.clear();
    std::string text;
    text.reserve(AText.size());
    for (char c : AText)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            text += c;
    // Blanks are removed before the length test, so line-wrapped data passes. Empty input passes
    // too and gives true with empty data.
    if (text.size() % 4 != 0)
        return false;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + static_cast<size_t>(k)];
            // Padding counts just in the third and fourth place of the last group. Once one "=" is
            // seen, a following character other than "=" fails the test below, so "QQ=A" is
            // refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0 || (v[k] = value(c)) < 0)
                return false;
        }
        // Four 6-bit values make 24 bits, of which each "=" drops one output byte. "QQ==" has 16
        // and 16 as its values, and the top byte is 65, the letter "A".
        uint32_t bits = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out += static_cast<char>(bits >> 16);
        if (padding < 2)
            out += static_cast<char>((bits >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(bits & 0xFF);
    }
    // The bytes are handed over after the last group, so a failure halfway leaves AData empty
    // instead of partly filled.
    AData = std::move(out);
    return true;
}

int EiFindCountry(int AColumn, std::string_view ACode)
{
    // AColumn indexes the table directly, so it must be checked first. A result of 0 or more can
    // be used as a row of EiCountries.
    if (AColumn < 0 || AColumn > 2)
        return -1;
    std::string upper(ACode);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (int row = 0; row < EiCountryCount; ++row)
        if (upper == EiCountries[row][AColumn])
            return row;
    return -1;
}

std::string EiCountryAlpha2(std::string_view AAlpha3)
{
    int row = EiFindCountry(1, AAlpha3);
    return row < 0 ? std::string() : std::string(EiCountries[row][0]);
}

}
