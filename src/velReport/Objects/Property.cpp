// Property rows, the number settings of display texts, and the text forms and parse
// functions every element's rows and setters share.

#include "velReport/Objects/Model.h"

#include "Core/Utf8.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace velReport {

namespace {

// Turns lengths, numbers, flags, colours and choices into property rows and reads their text back.
// A row carries two forms: Value is plain text that does not depend on the region, such as "1.5"
// or "true", and Display is what a person sees, such as "1,5" or "Ja". The row factories build on
// Create and VrPlainRow and then replace Display where the two forms differ. The parse functions
// take the Value form and raise EvrError with the caption in front when the text does not fit. The
// decimal separator for Display comes from one record shared by the whole process, guarded by a
// mutex and filled on first use or by VrSetNumberSettings.
std::mutex VrNumberSettingsLock;
bool VrNumberSettingsRead = false;
TvrNumberSettings VrNumberSettingsRecord;

// Asks the environment's numeric locale for its decimal separator through a separate locale
// object, so the locale of the process stays unchanged. When the locale cannot be created or names
// no separator, the defaults of TvrNumberSettings remain.
TvrNumberSettings VrRegionalNumberSettings()
{
    TvrNumberSettings settings;
    locale_t regional = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (regional == static_cast<locale_t>(0))
        return settings;
    const char* radix = nl_langinfo_l(RADIXCHAR, regional);
    if (radix != nullptr && *radix != '\0')
        settings.DecimalSeparator = radix;
    // The radix pointer belongs to the locale object, so the separator is taken from it before
    // this call and not after.
    freelocale(regional);
    return settings;
}

std::string VrQuoteMessage(const std::string& ACaption, std::string_view AText, const char* ATail)
{
    return ACaption + ": \"" + std::string(AText) + "\" " + ATail;
}

// Decimal digits of |AValue| rounded to ASignificant digits, with the decimal exponent of
// the first digit: 12.3456 with 15 gives "123456000000000" and 1.
void VrDecimalDigits(double AValue, int ASignificant, std::string& ADigits, int& AExponent)
{
    char buffer[64];
    // Scientific notation does the rounding and finds the exponent in one step. 12.3456 prints as
    // "1.23456000000000e+01"; the digits before the "e" lose their point, and "+01" becomes 1. A
    // carry is covered as well, since 9.99 cut to two digits prints as "1.0e+01".
    std::snprintf(buffer, sizeof buffer, "%.*e", ASignificant - 1, std::fabs(AValue));
    std::string text = buffer;
    size_t e = text.find('e');
    ADigits.clear();
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            ADigits += text[i];
    AExponent = std::atoi(text.c_str() + e + 1);
}

}

TvrNumberSettings VrCurrentNumberSettings()
{
    // The lock covers both the first read and the copy handed back, so two threads cannot fill the
    // record at once and a caller keeps its copy when the settings change later.
    std::lock_guard<std::mutex> guard(VrNumberSettingsLock);
    if (!VrNumberSettingsRead) {
        VrNumberSettingsRecord = VrRegionalNumberSettings();
        VrNumberSettingsRead = true;
    }
    return VrNumberSettingsRecord;
}

void VrSetNumberSettings(const TvrNumberSettings& ASettings)
{
    std::lock_guard<std::mutex> guard(VrNumberSettingsLock);
    VrNumberSettingsRecord = ASettings;
    // Marking the record as read keeps the regional settings from replacing it when this call
    // comes before the first use.
    VrNumberSettingsRead = true;
}

TvrNumberSettings VrGermanNumberSettings()
{
    TvrNumberSettings settings;
    settings.DecimalSeparator = ",";
    return settings;
}

// ---- Rows ------------------------------------------------------------------------------

TvrProperty TvrProperty::Create(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                const std::string& AValue)
{
    TvrProperty row;
    row.Key = AKey;
    row.Caption = ACaption;
    row.Category = ACategory;
    row.Kind = pkReadOnly;
    row.Value = AValue;
    row.Display = AValue;
    return row;
}

TvrProperty TvrProperty::Create(const std::string& AKey, const std::string& ACaption, const std::string& AValue)
{
    return Create("Allgemein", AKey, ACaption, AValue);
}

namespace {

// Create sets pkReadOnly, so the kind has to be assigned after it. Display stays equal to the
// value, which is all that text, name, event, font, expression and colour rows need.
TvrProperty VrPlainRow(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                       const std::string& AValue, TvrPropertyKind AKind)
{
    TvrProperty row = TvrProperty::Create(ACategory, AKey, ACaption, AValue);
    row.Kind = AKind;
    return row;
}

}

TvrProperty TvrProperty::CreateText(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                    const std::string& AText)
{
    return VrPlainRow(ACategory, AKey, ACaption, AText, pkText);
}

TvrProperty TvrProperty::CreateName(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                    const std::string& AName)
{
    return VrPlainRow(ACategory, AKey, ACaption, AName, pkName);
}

TvrProperty TvrProperty::CreateEvent(const std::string& ACategory, const std::string& AKey,
                                     const std::string& ACaption, const std::string& ARoutine)
{
    return VrPlainRow(ACategory, AKey, ACaption, ARoutine, pkEvent);
}

TvrProperty TvrProperty::CreateFont(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                    const std::string& AFamily)
{
    return VrPlainRow(ACategory, AKey, ACaption, AFamily, pkFont);
}

TvrProperty TvrProperty::CreateExpression(const std::string& ACategory, const std::string& AKey,
                                          const std::string& ACaption, const std::string& AExpression)
{
    return VrPlainRow(ACategory, AKey, ACaption, AExpression, pkExpression);
}

// Value keeps the whole number of length units while Display shows rounded millimetres: 12345
// gives "12345" and, with a comma as separator, "12,3 mm". Editing must start from Value, because
// Display has lost digits. The limits are only stored here; VrCheckLengthRange is the function
// that enforces such a range.
TvrProperty TvrProperty::CreateLength(const std::string& ACategory, const std::string& AKey,
                                      const std::string& ACaption, TvrLength ALength, TvrLength AMin, TvrLength AMax)
{
    TvrProperty row = VrPlainRow(ACategory, AKey, ACaption, std::to_string(ALength), pkLength);
    row.Display = VrLengthToText(ALength);
    row.MinValue = static_cast<double>(AMin);
    row.MaxValue = static_cast<double>(AMax);
    return row;
}

TvrProperty TvrProperty::CreateNumber(const std::string& ACategory, const std::string& AKey,
                                      const std::string& ACaption, double ANumber, double AMin, double AMax,
                                      const std::string& AUnit)
{
    // Value takes up to 15 significant digits with a point, while Display takes two decimals at
    // most, the regional separator and the unit. With a comma and the unit "pt", 8.125 gives
    // "8.125" and "8,13 pt".
    TvrProperty row = VrPlainRow(ACategory, AKey, ACaption, VrFloatToText(ANumber), pkNumber);
    row.Display = VrNumberToDisplay(ANumber);
    if (!AUnit.empty())
        row.Display += " " + AUnit;
    row.MinValue = AMin;
    row.MaxValue = AMax;
    return row;
}

TvrProperty TvrProperty::CreateBool(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                    bool AFlag)
{
    TvrProperty row = VrPlainRow(ACategory, AKey, ACaption, VrBoolToText(AFlag), pkBool);
    row.Display = AFlag ? "Ja" : "Nein";
    return row;
}

TvrProperty TvrProperty::CreateColor(const std::string& ACategory, const std::string& AKey,
                                     const std::string& ACaption, TvrColor AColor)
{
    return VrPlainRow(ACategory, AKey, ACaption, VrColorToText(AColor), pkColor);
}

TvrProperty TvrProperty::CreateEnum(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                    const std::string& AValue, const std::vector<std::string>& AOptions,
                                    const std::vector<std::string>& AOptionCaptions)
{
    TvrProperty row = VrPlainRow(ACategory, AKey, ACaption, AValue, pkEnum);
    row.Options = AOptions;
    row.OptionCaptions = AOptionCaptions;
    // Keys and captions belong together by position, and the loop stops at the end of the shorter
    // list. A value that matches no key keeps its raw text as Display, so an unknown setting stays
    // visible in the row.
    for (size_t i = 0; i < AOptions.size() && i < AOptionCaptions.size(); ++i)
        if (AOptions[i] == AValue) {
            row.Display = AOptionCaptions[i];
            break;
        }
    return row;
}

TvrProperty TvrProperty::CreateImage(const std::string& ACategory, const std::string& AKey,
                                     const std::string& ACaption, const std::string& AValue,
                                     const std::string& ADisplay)
{
    TvrProperty row = VrPlainRow(ACategory, AKey, ACaption, AValue, pkImage);
    row.Display = ADisplay;
    return row;
}

TvrProperty TvrProperty::CreateDialog(const std::string& ACategory, const std::string& AKey,
                                      const std::string& ACaption, const std::string& AValue,
                                      const std::string& ADisplay)
{
    TvrProperty row = VrPlainRow(ACategory, AKey, ACaption, AValue, pkDialog);
    row.Display = ADisplay;
    return row;
}

// ---- Text forms ------------------------------------------------------------------------

std::string VrLengthToText(TvrLength ALength)
{
    // Tenths of a millimetre, rounded half away from zero, in integers: no rounding error
    // anywhere in the 64-bit range.
    uint64_t magnitude = ALength < 0 ? 0 - static_cast<uint64_t>(ALength) : static_cast<uint64_t>(ALength);
    // One millimetre is 1000 units, so a tenth is 100. 12350 gives 123 with remainder 50, which
    // rounds up to 124 and prints as 12.4 with the current separator.
    uint64_t tenths = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    // The sign depends on the rounded result: -49 rounds to zero tenths and shows no minus, while
    // -50 becomes one tenth and keeps it.
    std::string text = ALength < 0 && tenths != 0 ? "-" : "";
    text += std::to_string(tenths / 10) + VrCurrentNumberSettings().DecimalSeparator + std::to_string(tenths % 10);
    return text + " mm";
}

std::string VrBoolToText(bool AFlag) { return AFlag ? "true" : "false"; }

// Writes the shortest form that keeps 15 significant digits, with "." as separator whatever the
// region is. For finite values the result can be read back by VrTryParseInvariantNumber, which
// refuses "NAN" and "INF".
std::string VrFloatToText(double AValue)
{
    if (std::isnan(AValue))
        return "NAN";
    if (std::isinf(AValue))
        return AValue < 0 ? "-INF" : "INF";
    // Zero leaves early, which also turns negative zero into "0" and keeps it out of the exponent
    // form that small values get below.
    if (AValue == 0)
        return "0";
    std::string digits;
    int exponent = 0;
    VrDecimalDigits(AValue, 15, digits, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string text = AValue < 0 ? "-" : "";
    // Very large and very small values use an exponent without a plus sign or padding: 1.5e16
    // becomes "1.5E16" and 0.000001 becomes "1E-6". In the plain forms below, the exponent is
    // therefore at most 14.
    if (exponent >= 15 || std::fabs(AValue) < 0.00001) {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        text += "E" + std::to_string(exponent);
        return text;
    }
    if (exponent < 0) {
        // For 0.05 the digits are "5" and the exponent is -2, so one zero goes between the point
        // and the digits.
        text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        return text;
    }
    // The exponent tells how many digits stand before the point. 1500 has the digits "15" and
    // exponent 3, so two of the four places are filled with zeros; 123.45 has exponent 2 and is
    // split after three digits.
    size_t integerDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integerDigits)
        return text + digits + std::string(integerDigits - digits.size(), '0');
    return text + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

std::string VrNumberToDisplay(double AValue)
{
    if (!std::isfinite(AValue))
        return VrFloatToText(AValue);
    // Pattern "0.##": the decimal value of 15 significant digits rounded half away from zero
    // to two places, trailing zeros dropped.
    std::string digits;
    int exponent = 0;
    // Rounding works on the decimal digits and not on the binary value. 1.005 is stored slightly
    // below 1.005, but its 15 digits read 1.00500000000000, so it is shown as 1.01.
    VrDecimalDigits(AValue, 15, digits, exponent);
    // Hundredths as a digit string: the digits up to position exponent + 2.
    int keep = exponent + 3;  // digits before the cut
    std::string hundredths;
    // Below 0.01 no digit is kept. With keep at 0 the first digit stands for thousandths, so 0.005
    // rounds up to one hundredth and 0.004 to none; with a smaller keep the value is too small to
    // round up.
    if (keep <= 0)
        hundredths = keep == 0 && digits[0] >= '5' ? "1" : "0";
    else {
        hundredths = digits.substr(0, std::min<size_t>(static_cast<size_t>(keep), digits.size()));
        // Large values have more places than the 15 digits supply. 1e20 needs 23 digits here, so
        // eight zeros are added.
        if (static_cast<size_t>(keep) > digits.size())
            hundredths += std::string(static_cast<size_t>(keep) - digits.size(), '0');
        if (static_cast<size_t>(keep) < digits.size() && digits[static_cast<size_t>(keep)] >= '5') {
            // Adds one to the digit string and carries through nines. 9.999 keeps "999", which
            // turns into "000" and then gains a leading 1, giving "1000" hundredths or 10.
            int i = static_cast<int>(hundredths.size()) - 1;
            while (i >= 0 && hundredths[static_cast<size_t>(i)] == '9')
                hundredths[static_cast<size_t>(i--)] = '0';
            if (i < 0)
                hundredths.insert(hundredths.begin(), '1');
            else
                ++hundredths[static_cast<size_t>(i)];
        }
    }
    // At least three digits are needed, so that one remains for the integer part once the last two
    // are split off: "1" becomes "001" and reads as 0.01.
    while (hundredths.size() < 3)
        hundredths.insert(hundredths.begin(), '0');
    std::string integer = hundredths.substr(0, hundredths.size() - 2);
    std::string fraction = hundredths.substr(hundredths.size() - 2);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    // A small negative value such as -0.001 rounds to zero and must not appear as "-0".
    bool zero = integer.find_first_not_of('0') == std::string::npos && fraction.empty();
    std::string text = AValue < 0 && !zero ? "-" : "";
    text += integer;
    if (!fraction.empty())
        text += VrCurrentNumberSettings().DecimalSeparator + fraction;
    return text;
}

void VrLineStyleOptions(std::vector<std::string>& AKeys, std::vector<std::string>& ACaptions)
{
    AKeys.clear();
    ACaptions.clear();
    // Relies on the styles from lsSolid to lsDashDot having consecutive values. The counter is a
    // plain unsigned number because an unscoped enumeration has no built-in increment, and both
    // lists grow together so that their positions match.
    for (unsigned style = lsSolid; style <= lsDashDot; ++style) {
        AKeys.push_back(VrLineStyleKey(static_cast<TvrLineStyle>(style)));
        ACaptions.push_back(VrLineStyleCaption(static_cast<TvrLineStyle>(style)));
    }
}

// ---- Parse functions -------------------------------------------------------------------

bool VrTryParseWholeNumber(std::string_view AText, int64_t& AValue)
{
    std::string_view text = AText;
    // from_chars does not take a leading plus sign, so one is removed first; the check below
    // refuses a second one.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), AValue, 10);
    // The whole text must be used up: "12 mm" stops after 12 and is refused. Digits beyond the
    // 64-bit range report an error. After a false result AValue may already hold the part that was
    // read, so callers must not use it.
    return error == std::errc() && end == text.data() + text.size();
}

bool VrTryParseInvariantNumber(std::string_view AText, double& AValue)
{
    std::string_view text = AText;
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    // Digits, one sign, a "." and an exponent only: from_chars would also take "inf", "nan"
    // and hexadecimal forms.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), AValue, std::chars_format::general);
    // As with whole numbers, leftover text is a failure. "1.2.3" stops at the second point, and
    // "1e400" is out of range for a double.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(AValue);
}

// Expects the Value form of a length row, a whole number of units such as "12345", and not the
// display form "12,3 mm". The range is not checked here.
TvrLength VrParseLength(std::string_view AText, const std::string& ACaption)
{
    std::string_view text = Velmora::Core::Trim(AText);
    int64_t value = 0;
    if (!VrTryParseWholeNumber(text, value))
        throw EvrError(VrQuoteMessage(ACaption, text, "ist keine gültige Länge."));
    return value;
}

double VrParseNumber(std::string_view AText, const std::string& ACaption)
{
    std::string_view text = Velmora::Core::Trim(AText);
    double value = 0;
    if (!VrTryParseInvariantNumber(text, value))
        throw EvrError(VrQuoteMessage(ACaption, text, "ist keine gültige Zahl."));
    return value;
}

// Unlike the length, number and colour functions, this one does not trim, so " true" with a
// leading space is refused. Case does not matter.
bool VrParseBool(std::string_view AText, const std::string& ACaption)
{
    if (Velmora::Core::AsciiEqualsIgnoreCase(AText, "true"))
        return true;
    if (Velmora::Core::AsciiEqualsIgnoreCase(AText, "false"))
        return false;
    throw EvrError(VrQuoteMessage(ACaption, AText, "ist kein Ja/Nein-Wert."));
}

TvrColor VrParseColor(std::string_view AText, const std::string& ACaption)
{
    std::string_view text = Velmora::Core::Trim(AText);
    TvrColor color = VrColorBlack;
    if (!VrTryTextToColor(text, color))
        throw EvrError(VrQuoteMessage(ACaption, text, "ist keine gültige Farbe (#AARRGGBB)."));
    return color;
}

TvrLength VrCheckLengthRange(TvrLength AValue, TvrLength AMin, TvrLength AMax, const std::string& ACaption)
{
    // Both limits are allowed values. The message states them as display text, so limits of 0 and
    // 100000 read "0,0 mm bis 100,0 mm" with a comma as separator.
    if (AValue < AMin || AValue > AMax)
        throw EvrError(ACaption + ": erlaubt sind " + VrLengthToText(AMin) + " bis " + VrLengthToText(AMax) + ".");
    return AValue;
}

TvrLineStyle VrParseLineStyle(std::string_view AText, const std::string& ACaption)
{
    TvrLineStyle style = lsSolid;
    if (!VrTryParseLineStyle(AText, style))
        throw EvrError(ACaption + ": unbekannter Linienstil \"" + std::string(AText) + "\".");
    return style;
}

// Accepts letters of any script and "_" at the start, and decimal digits after that: "Straße_1"
// passes, "1a" and "a b" do not. Empty text and text that cannot be decoded into code points are
// refused.
bool VrIsIdentifier(std::string_view AText)
{
    if (AText.empty())
        return false;
    size_t offset = 0;
    bool first = true;
    char32_t codePoint = 0;
    while (offset < AText.size()) {
        if (!Velmora::Core::NextCodePoint(AText, offset, codePoint))
            return false;
        bool letter = codePoint == U'_' || u_isalpha(static_cast<UChar32>(codePoint));
        if (!letter && (first || !u_isdigit(static_cast<UChar32>(codePoint))))
            return false;
        first = false;
    }
    return true;
}

std::string VrCheckRoutineName(std::string_view AText, const std::string& ACaption)
{
    std::string_view text = Velmora::Core::Trim(AText);
    // Empty text is allowed and comes back as an empty string, so a routine name can be cleared.
    if (!text.empty() && !VrIsIdentifier(text))
        throw EvrError(VrQuoteMessage(ACaption, text, "ist kein gültiger Routinenname."));
    return std::string(text);
}

}
