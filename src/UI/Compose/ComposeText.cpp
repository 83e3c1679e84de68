#include "UI/Compose/ComposeText.h"

#include "Core/Utf8.h"

#include <QtCore/QChar>
#include <QtCore/QString>

#include <cmath>
#include <cstdio>

namespace Velmora::UI {

namespace {

// "0.##" in the invariant culture.
std::string ComposeInvariantNumber(double AValue)
{
    const double rounded = std::round(AValue * 100.0) / 100.0;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.2f", rounded);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

bool ComposeIsWordCategory(char32_t ACode)
{
    switch (QChar::category(ACode)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

char16_t ComposeFoldAscii(char16_t ACode)
{
    return ACode >= u'A' && ACode <= u'Z' ? static_cast<char16_t>(ACode + 32) : ACode;
}

}

std::string ComposeFontFamilyName(std::string_view AFamily)
{
    std::string family;
    for (const char c : AFamily)
        if (c != '\'' && c != '"')
            family += c;
    if (Core::Trim(family).empty())
        return kComposeDefaultFontFamily;
    return family;
}

std::string ApplyDefaultFontToHtml(const std::string& AHtml, std::string_view AFamily, float ASize, uint32_t AColor)
{
    if (AHtml.empty())
        return std::string(kComposeTypingParagraph);
    static constexpr std::string_view kDefaultStyle = "style=\"margin:0;line-height:1.18\"";
    const size_t at = Core::AsciiLowerCase(AHtml).find(kDefaultStyle);
    if (at == std::string::npos)
        return AHtml;
    char color[8];
    std::snprintf(color, sizeof(color), "%02X%02X%02X", (AColor >> 16) & 0xFF, (AColor >> 8) & 0xFF, AColor & 0xFF);
    const std::string style = "style=\"margin:0;line-height:" + ComposeInvariantNumber(1.18) + ";font-family:'"
        + ComposeFontFamilyName(AFamily) + "';font-size:" + ComposeInvariantNumber(ASize) + "px;color:#" + color + "\"";
    std::string result = AHtml;
    result.replace(at, kDefaultStyle.size(), style);
    return result;
}

std::string ComposeSpellCheckLocale(std::string_view ALanguageTag)
{
    static const std::pair<std::string_view, std::string_view> kLocales[] = {
        { "de", "de-DE" }, { "en", "en-US" }, { "fr", "fr-FR" }, { "es", "es-ES" }, { "it", "it-IT" },
    };
    const std::string lower = Core::AsciiLowerCase(ALanguageTag);
    for (const auto& [tag, locale] : kLocales)
        if (lower == tag)
            return std::string(locale);
    return std::string(ALanguageTag);
}

std::string DefaultSpellCheckLanguage(IComposeSpellChecker& AChecker, std::string_view AInterfaceLanguage,
    std::string_view ASystemLanguage)
{
    for (const std::string_view tag : { AInterfaceLanguage, ASystemLanguage }) {
        const std::string locale = ComposeSpellCheckLocale(tag);
        if (!Core::Trim(locale).empty() && AChecker.IsLanguageSupported(locale))
            return locale;
    }
    if (AChecker.IsLanguageSupported("en-US"))
        return "en-US";
    return {};
}

bool SearchTextMatchesAt(const QString& AText, const QString& ASearch, int APosition, bool AMatchCase, bool AWholeWord)
{
    if (ASearch.isEmpty() || APosition < 0 || APosition > AText.size() - ASearch.size())
        return false;
    for (qsizetype i = 0; i < ASearch.size(); ++i) {
        const char16_t text = AText.at(APosition + i).unicode();
        const char16_t search = ASearch.at(i).unicode();
        if (AMatchCase ? text != search : ComposeFoldAscii(text) != ComposeFoldAscii(search))
            return false;
    }
    if (!AWholeWord)
        return true;
    if (APosition > 0) {
        char32_t before = AText.at(APosition - 1).unicode();
        if (QChar::isLowSurrogate(before) && APosition > 1 && AText.at(APosition - 2).isHighSurrogate())
            before = QChar::surrogateToUcs4(AText.at(APosition - 2), AText.at(APosition - 1));
        if (ComposeIsWordCategory(before))
            return false;
    }
    const qsizetype after = APosition + ASearch.size();
    if (after < AText.size()) {
        char32_t next = AText.at(after).unicode();
        if (QChar::isHighSurrogate(next) && after + 1 < AText.size() && AText.at(after + 1).isLowSurrogate())
            next = QChar::surrogateToUcs4(AText.at(after), AText.at(after + 1));
        if (ComposeIsWordCategory(next))
            return false;
    }
    return true;
}

}
