#include "UI/Views/InterfaceDates.h"

#include "UI/Views/UiLocalization.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <utility>

namespace Velmora::UI {

namespace {

const char* Skeleton(TInterfaceDateStyle AStyle)
{
    switch (AStyle) {
    case idsNumericDate:
    case idsNumericDateTime: return "yMMdd";
    case idsLongDate: return "yMMMMEEEEd";
    case idsLongDateTime: return "yMMMMEEEEdjm";
    case idsTime: return "jm";
    case idsDayMonth: return "MMdd";
    }
    return "yMd";
}

// ICU's best pattern of a skeleton in a language; empty when ICU has none.
icu::UnicodeString BestPattern(const std::string& ALanguage, const char* ASkeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(ALanguage.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return {};
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(ASkeleton), status);
    return U_FAILURE(status) ? icu::UnicodeString() : pattern;
}

// One formatter per language and style, made when first asked (each thread its own: ICU's
// formatters are not shared between threads).
icu::SimpleDateFormat* Formatter(const std::string& ALanguage, TInterfaceDateStyle AStyle)
{
    thread_local std::map<std::pair<std::string, int>, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    const auto key = std::make_pair(ALanguage, static_cast<int>(AStyle));
    auto found = formatters.find(key);
    if (found != formatters.end())
        return found->second.get();
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    const icu::UnicodeString pattern = BestPattern(ALanguage, Skeleton(AStyle));
    if (!pattern.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icu::Locale(ALanguage.c_str()), status);
        if (U_FAILURE(status))
            formatter.reset();
        else
            formatter->adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));
    }
    return formatters.emplace(key, std::move(formatter)).first->second.get();
}

}

std::string InterfaceDateLanguage()
{
    if (!LocalizationInitialized())
        return "de";
    const std::string tag = LocalizationCatalog().CurrentTag();
    return tag.empty() ? std::string("de") : tag;
}

std::string InterfaceDateText(Core::TDateTime AWallTime, TInterfaceDateStyle AStyle)
{
    return InterfaceDateText(InterfaceDateLanguage(), AWallTime, AStyle);
}

std::string InterfaceDateText(std::string_view ALanguage, Core::TDateTime AWallTime, TInterfaceDateStyle AStyle)
{
    // A numeric date with its time: the two parts by the language, side by side, as lists and
    // status lines show them.
    if (AStyle == idsNumericDateTime)
        return InterfaceDateText(ALanguage, AWallTime, idsNumericDate) + " " + InterfaceDateText(ALanguage, AWallTime, idsTime);
    icu::SimpleDateFormat* formatter = Formatter(std::string(ALanguage), AStyle);
    if (formatter == nullptr)
        formatter = Formatter("de", AStyle);
    if (formatter == nullptr)
        return {};
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(AWallTime.UnixMilliseconds()), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

QString InterfaceQtDateFormat() { return InterfaceQtDateFormat(InterfaceDateLanguage()); }

QString InterfaceQtDateFormat(std::string_view ALanguage)
{
    icu::UnicodeString pattern = BestPattern(std::string(ALanguage), "yMMdd");
    if (pattern.isEmpty())
        pattern = BestPattern("de", "yMMdd");
    std::string utf8;
    pattern.toUTF8String(utf8);
    // ICU's "y" is the full year; Qt writes that as "yyyy". Day and month keep their letters
    // ("d", "dd", "M", "MM" mean the same in both), quoted literals their quotes.
    QString format;
    const QString source = QString::fromStdString(utf8);
    for (qsizetype i = 0; i < source.size();) {
        qsizetype run = 1;
        while (i + run < source.size() && source[i + run] == source[i])
            ++run;
        if (source[i] == QLatin1Char('y'))
            format += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        else
            format += source.mid(i, run);
        i += run;
    }
    return format;
}

}
