/*
 * Lower-cases UTF-8 by way of ICU's UTF-16 strings; malformed bytes come back as U+FFFD, and the
 * length may change.
 */
#include "Domain/TextCase.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Velmora::Domain {

std::string LinguisticLowerCase(std::string_view AText)
{
    icu::UnicodeString text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(AText.data(), static_cast<int32_t>(AText.size())));
    text.toLower(icu::Locale::getRoot());
    std::string result;
    text.toUTF8String(result);
    return result;
}

}
