#pragma once

// What the fuzz targets share: a check that aborts (libFuzzer reports it as a crash
// with the input), and the input split into a few texts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace VelmoraFuzz {

inline void Check(bool ACondition)
{
    if (!ACondition)
        std::abort();
}

inline std::string_view Text(const uint8_t* AData, size_t ASize)
{
    return std::string_view(reinterpret_cast<const char*>(AData), ASize);
}

// The input cut at every separator (by default the byte 0x00, which the dictionaries
// do not use otherwise).
inline std::vector<std::string_view> Fields(std::string_view AInput, char ASeparator = '\0')
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t at = AInput.find(ASeparator); at != std::string_view::npos; at = AInput.find(ASeparator, start)) {
        fields.push_back(AInput.substr(start, at - start));
        start = at + 1;
    }
    fields.push_back(AInput.substr(start));
    return fields;
}

}
