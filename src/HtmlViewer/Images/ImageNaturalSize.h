#pragma once

// The natural size of an image as the image store records it, and the snapshot of such
// sizes that one scene build reads instead of the shared store.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace HtmlViewer {

struct TSizeF {
    float Width = 0;
    float Height = 0;
    bool operator==(const TSizeF&) const = default;
};

struct THtmlImageNaturalSize {
    TSizeF Size;
    int64_t Revision = 0;
};

using THtmlNaturalSizeSnapshot = std::unordered_map<std::string, THtmlImageNaturalSize>;

}
