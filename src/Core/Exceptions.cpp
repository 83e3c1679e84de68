/*
 * Fills message templates in one pass from left to right; inserted arguments are not scanned
 * again, so a "%s" inside an argument stays as text.
 */
#include "Core/Exceptions.h"

namespace Velmora::Core {

std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> arguments)
{
    std::string result;
    result.reserve(format.size() + 32);
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            char d = format[i + 1];
            if (d == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (d == 's' || d == 'd') {
                if (next != arguments.end())
                    result += *next++;
                ++i;
                continue;
            }
        }
        // A "%" before any other character, or at the very end, is copied as it stands.
        result += c;
    }
    return result;
}

}
