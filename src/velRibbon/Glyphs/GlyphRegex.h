#pragma once

// The small PCRE2 layer of the glyph code: compile once, find, find all, replace all. Every match
// runs with match, depth and heap limits; a match that hits a limit raises, so that a rewrite is
// never silently half done.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velRibbon {

class TGlyphRegex {
public:
    enum TOptions : uint32_t { groNone = 0, groIgnoreCase = 1, groDotAll = 2 };

    TGlyphRegex(std::string_view APattern, uint32_t AOptions);
    ~TGlyphRegex();
    TGlyphRegex(const TGlyphRegex&) = delete;
    TGlyphRegex& operator=(const TGlyphRegex&) = delete;

    // The groups of the first match at or after AStart (group 0 the whole match, an unset
    // group empty) and the offsets of the whole match, or nothing.
    struct TMatch {
        std::vector<std::string> Groups;
        std::size_t Begin = 0;
        std::size_t End = 0;
    };
    std::optional<TMatch> Find(std::string_view ASubject, std::size_t AStart = 0) const;
    std::vector<TMatch> FindAll(std::string_view ASubject) const;
    bool Matches(std::string_view ASubject) const { return Find(ASubject).has_value(); }

    // Every match replaced: ALiteral takes the replacement as it stands, otherwise "$1" names
    // a group.
    std::string ReplaceAll(std::string_view ASubject, std::string_view AReplacement, bool ALiteral = true) const;
    std::string DeleteAll(std::string_view ASubject) const { return ReplaceAll(ASubject, {}); }

    // Every regular-expression metacharacter of AText escaped.
    static std::string Escape(std::string_view AText);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}
