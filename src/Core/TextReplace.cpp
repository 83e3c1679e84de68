/*
 * Builds the result in one scan, copying the stretches between matches from the original text, so
 * inserted text is never searched.
 */
#include "Core/TextReplace.h"

#include "Core/Utf8.h"

namespace Velmora::Core {

std::string AsciiReplaceAllIgnoreCase(std::string_view AText, std::string_view AFrom, std::string_view ATo)
{
    // An empty needle would match at the same place forever.
    if (AFrom.empty())
        return std::string(AText);
    std::string out;
    size_t copied = 0;
    for (size_t at = AsciiFindIgnoreCase(AText, AFrom); at != std::string_view::npos;
         at = AsciiFindIgnoreCase(AText, AFrom, at + AFrom.size())) {
        out.append(AText.substr(copied, at - copied));
        out += ATo;
        copied = at + AFrom.size();
    }
    out.append(AText.substr(copied));
    return out;
}

}
