#pragma once

// The memo tables of one extraction (private to the classification sources).

#include <bit>
#include <deque>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "HtmlViewer/MailPrep/MailClassification.h"

namespace HtmlViewer {

namespace MailExtractionDetail {

inline uint64_t StyleHash(const THtmlResolvedStyle& AStyle)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    // A length is mixed by its bits: converting a negative, huge or NaN float to an
    // unsigned integer is undefined (a width="-280" attribute gives one). Both zeros
    // compare equal and so hash alike.
    auto mixLength = [&](float v) { mix(v == 0 ? 0 : std::bit_cast<uint32_t>(v)); };
    mix(AStyle.Display);
    mixLength(AStyle.FontSize);
    mix(AStyle.VisibilityHidden);
    mixLength(AStyle.WidthPx);
    mixLength(AStyle.WidthPercent);
    mix(AStyle.FontColor);
    mix(std::hash<std::string> {}(AStyle.FontFamily));
    mix(AStyle.FloatKind);
    mix(AStyle.IsFlexContainer);
    return h;
}

struct TPairHash {
    size_t operator()(const std::pair<const THtmlNode*, int>& AKey) const
    {
        return std::hash<const void*> {}(AKey.first) * 31 + static_cast<size_t>(AKey.second);
    }
};

}

struct THtmlMailExtractionContext::TMemo {
    // Parent styles by value, each with an id.
    std::deque<THtmlResolvedStyle> Parents;
    std::unordered_multimap<uint64_t, int> ParentsByHash;
    std::deque<THtmlResolvedStyle> Results;
    std::unordered_map<std::pair<const THtmlNode*, int>, const THtmlResolvedStyle*, MailExtractionDetail::TPairHash> Resolved;
    std::unordered_map<const THtmlNode*, std::string> Hints;
    std::unordered_map<const THtmlNode*, THtmlMailTextStats> BlockStats;
    std::map<std::tuple<const THtmlNode*, int, bool>, THtmlMailTextStats> TextStats;
    std::unordered_map<const THtmlNode*, const THtmlNode*> Structural;
    std::unordered_map<const THtmlNode*, std::vector<std::string>> LandmarkPaths;
    std::unordered_map<const THtmlNode*, std::vector<std::string>> StoryPaths;
    std::unordered_map<const THtmlNode*, std::vector<std::string>> BlockSignaturePaths;
    std::unordered_map<const THtmlNode*, std::vector<std::string>> LayoutSignaturePaths;
    std::unordered_map<const THtmlNode*, std::vector<std::string>> BlockWindows;
    std::unordered_map<const THtmlNode*, std::vector<std::string>> LayoutWindows;
    std::unordered_map<const THtmlNode*, const THtmlNode*> RepeatingContainers;
    std::unordered_map<const THtmlNode*, std::string> BlockSignatures;
    std::unordered_map<const THtmlNode*, std::string> SubtreeDescriptors;
    // Per repeating container: its visible children's signatures (non-empty ones, in
    // order) and where each child stands in that list; block signatures under false,
    // layout signatures under true.
    struct TSignatureList {
        std::vector<std::string> Signatures;
        std::unordered_map<const THtmlNode*, int> Positions;
    };
    std::map<std::pair<const THtmlNode*, bool>, TSignatureList> SignatureLists;
    std::map<std::pair<const THtmlNode*, int>, THtmlMailLayoutKind> LayoutKinds;
    std::unordered_map<const THtmlNode*, bool> Repeats;
    std::unordered_map<const THtmlNode*, std::vector<std::string>> DescriptorTokens;
    std::unordered_set<const THtmlNode*> PathSet;

    // Styles this memo handed out (and the all-zero style) by address, so that the
    // usual parent, a style resolved here, is found without comparing values.
    std::unordered_map<const THtmlResolvedStyle*, int> ByAddress;
    std::map<std::tuple<const THtmlNode*, int, int>, double> CandidateScores;
    std::map<std::pair<const THtmlNode*, int>, bool> Boilerplate;
    std::unordered_map<const THtmlNode*, double> ContentRelatedness;
    std::map<std::pair<const THtmlNode*, const THtmlNode*>, double> Relatedness;
    std::map<std::tuple<const THtmlNode*, int, const THtmlNode*>, const THtmlNode*> Representatives;

    int Intern(const THtmlResolvedStyle& AStyle)
    {
        if (const auto known = ByAddress.find(&AStyle); known != ByAddress.end())
            return known->second;
        const int id = InternByValue(AStyle);
        if (IsOwned(&AStyle))
            ByAddress.emplace(&AStyle, id);
        return id;
    }

    bool IsOwned(const THtmlResolvedStyle* AStyle) const
    {
        return AStyle == &AllZeroResolvedStyle() || OwnedResults.count(AStyle) > 0;
    }
    std::unordered_set<const THtmlResolvedStyle*> OwnedResults;

    int InternByValue(const THtmlResolvedStyle& AStyle)
    {
        const uint64_t hash = MailExtractionDetail::StyleHash(AStyle);
        const auto range = ParentsByHash.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (Parents[static_cast<size_t>(it->second)] == AStyle)
                return it->second;
        Parents.push_back(AStyle);
        const int id = static_cast<int>(Parents.size() - 1);
        ParentsByHash.emplace(hash, id);
        return id;
    }
};

}
