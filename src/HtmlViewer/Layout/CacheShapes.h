#pragma once

// The entries of a cache keyed by a document's digest, counted by their shape: the
// document's length and the rest of the key after the digest. A document whose shape no
// entry has cannot be in the cache, so a long one can be prepared or laid out while its
// digest is still being made. The cache's own lock guards the counts.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace HtmlViewer {

// The shape of a document of ALength bytes under AKey: its length and AKey from its first
// "|" on (a key is the digest, then "|" and its options; a key without the digest gives
// the same shape).
inline std::string CacheKeyShape(size_t ALength, std::string_view AKey)
{
    return std::to_string(ALength) + std::string(AKey.substr(std::min(AKey.find('|'), AKey.size())));
}

class TCacheShapes {
public:
    void Add(const std::string& AShape) { ++FCounts[AShape]; }
    void Remove(const std::string& AShape)
    {
        const auto found = FCounts.find(AShape);
        if (found != FCounts.end() && --found->second == 0)
            FCounts.erase(found);
    }
    bool Contains(const std::string& AShape) const { return FCounts.contains(AShape); }
    void Clear() { FCounts.clear(); }

private:
    std::unordered_map<std::string, size_t> FCounts;
};

}
