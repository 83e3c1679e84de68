#include "HtmlViewer/Text/BidiLevels.h"

#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include "Core/Utf8.h"

#include <algorithm>

namespace HtmlViewer {

namespace {

bool IsStrong(THtmlTextDirectionKind d)
{
    return d == mtdLtr || d == mtdRtl;
}

THtmlTextDirectionKind Opposite(THtmlTextDirectionKind d)
{
    return d == mtdRtl ? mtdLtr : mtdRtl;
}

bool IsNonNormal(THtmlUnicodeBidiKind kind)
{
    return kind != mubNormal;
}

// FirstStrongTextDirection of the text without embedding controls (a text that holds
// none is read in place).
THtmlTextDirectionKind FirstStrongWithoutEmbeddings(std::string_view text)
{
    // An ASCII start up to its first letter holds no control and no other strong
    // character: that letter decides, whatever follows it (removing controls after it
    // leaves it first). A text of ASCII alone without a letter has no strong character.
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return MayHoldBidiControl(text) ? FirstStrongTextDirection(StripBidiEmbeddingControls(text))
                                            : FirstStrongTextDirection(text);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return mtdLtr;
    }
    return mtdAuto;
}

// The same, else the fallback.
THtmlTextDirectionKind DirectionOf(std::string_view text, THtmlTextDirectionKind fallback)
{
    const THtmlTextDirectionKind direction = FirstStrongWithoutEmbeddings(text);
    return IsStrong(direction) ? direction : fallback;
}

THtmlTextDirectionKind CurrentContextDirection(const THtmlBidiContext& context)
{
    if (!context.Stack.empty() && IsStrong(context.Stack.back().TextDirection))
        return context.Stack.back().TextDirection;
    return context.ParagraphDirection;
}

int32_t TopLevel(const THtmlBidiContext& context)
{
    return context.Stack.empty() ? BaseEmbeddingLevel(context.ParagraphDirection) : context.Stack.back().EmbeddingLevel;
}

void Push(THtmlBidiContext& context, THtmlUnicodeBidiKind kind, THtmlTextDirectionKind direction, bool isolate)
{
    context.Stack.push_back({ kind, direction, isolate, NextEmbeddingLevel(TopLevel(context), direction) });
}

THtmlTextDirectionKind FirstStrongIsolateDirection(const THtmlBidiContext& context, std::string_view rest)
{
    // The text up to the PDI that closes this FSI; nested isolates are counted.
    size_t index = 0;
    int depth = 1;
    char32_t codePoint = 0;
    size_t length = 0;
    size_t end = rest.size();
    while (TryReadCodePoint(rest, index, codePoint, length)) {
        if (codePoint >= 0x2066 && codePoint <= 0x2068)
            ++depth;
        else if (codePoint == 0x2069 && --depth == 0) {
            end = index;
            break;
        }
        index += length;
    }
    const THtmlTextDirectionKind direction = FirstStrongTextDirection(StripBidiEmbeddingControls(rest.substr(0, end)));
    if (IsStrong(direction))
        return direction;
    const THtmlTextDirectionKind current = CurrentContextDirection(context);
    if (IsStrong(current))
        return current;
    if (IsStrong(context.ParagraphDirection))
        return context.ParagraphDirection;
    return mtdLtr;
}

bool IsNumberClass(THtmlBidiTokenClass c)
{
    return c == hbtcEuropeanNumber || c == hbtcArabicNumber;
}

bool IsStrongClass(THtmlBidiTokenClass c)
{
    return c == hbtcStrongLtr || c == hbtcStrongRtl || c == hbtcArabicLetter;
}

// A token's strong direction for context searches: its class when L, R or AL, else
// its explicit direction.
THtmlTextDirectionKind StrongOfToken(const THtmlTextLayoutToken& token, THtmlBidiTokenClass cls)
{
    if (IsStrongClass(cls))
        return BidiClassDirection(cls);
    return TokenExplicitDirection(token);
}

bool IsBracketToken(const THtmlTextLayoutToken& token, int32_t& pair, bool& opening)
{
    pair = 0;
    opening = false;
    if (token.Kind != mlrText)
        return false;
    const std::string text = StripBidiControls(token.Text);
    if (Velmora::Core::CodePointCount(text) != 1)
        return false;
    size_t offset = 0;
    char32_t codePoint = 0;
    Velmora::Core::NextCodePoint(text, offset, codePoint);
    return LookupBidiBracket(codePoint, pair, opening);
}

struct TSegment {
    size_t Begin = 0;
    size_t End = 0; // exclusive
    int32_t Depth = 0;
    long Parent = -1;
    THtmlTextDirectionKind Direction = mtdLtr;
    int32_t Level = 0;
    bool Override = false;
    THtmlTextDirectionKind Sos = mtdLtr;
    THtmlTextDirectionKind Eos = mtdLtr;
};

}

int32_t BaseEmbeddingLevel(THtmlTextDirectionKind ADirection)
{
    return ADirection == mtdRtl ? 1 : 0;
}

THtmlTextDirectionKind LevelDirection(int32_t ALevel)
{
    return (ALevel & 1) != 0 ? mtdRtl : mtdLtr;
}

int32_t NextEmbeddingLevel(int32_t ALevel, THtmlTextDirectionKind ADirection)
{
    const bool even = (ALevel & 1) == 0;
    if (ADirection == mtdRtl)
        return ALevel + (even ? 1 : 2);
    return ALevel + (even ? 2 : 1);
}

THtmlTextDirectionKind BidiClassDirection(THtmlBidiTokenClass AClass)
{
    switch (AClass) {
    case hbtcStrongLtr:
    case hbtcEuropeanNumber:
    case hbtcArabicNumber:
        return mtdLtr;
    case hbtcStrongRtl:
    case hbtcArabicLetter:
        return mtdRtl;
    default:
        return mtdAuto;
    }
}

void ApplyBidiControlToken(THtmlBidiContext& AContext, std::string_view AToken, std::string_view ARest)
{
    size_t offset = 0;
    char32_t codePoint = 0;
    if (!Velmora::Core::NextCodePoint(AToken, offset, codePoint))
        return;
    switch (codePoint) {
    case 0x202A:
        Push(AContext, mubEmbed, mtdLtr, false);
        break;
    case 0x202B:
        Push(AContext, mubEmbed, mtdRtl, false);
        break;
    case 0x202D:
        Push(AContext, mubBidiOverride, mtdLtr, false);
        break;
    case 0x202E:
        Push(AContext, mubBidiOverride, mtdRtl, false);
        break;
    case 0x2066:
        Push(AContext, mubIsolate, mtdLtr, true);
        break;
    case 0x2067:
        Push(AContext, mubIsolate, mtdRtl, true);
        break;
    case 0x2068:
        Push(AContext, mubIsolate, FirstStrongIsolateDirection(AContext, ARest), true);
        break;
    case 0x202C:
        if (!AContext.Stack.empty() && !AContext.Stack.back().IsIsolate)
            AContext.Stack.pop_back();
        break;
    case 0x2069: {
        const auto it = std::find_if(AContext.Stack.rbegin(), AContext.Stack.rend(),
            [](const THtmlBidiStackEntry& entry) { return entry.IsIsolate; });
        if (it != AContext.Stack.rend())
            AContext.Stack.erase(std::prev(it.base()), AContext.Stack.end());
        break;
    }
    default:
        break;
    }
}

THtmlTextDirectionKind FragmentTextDirection(const THtmlParagraphFragment& AFragment)
{
    return FirstStrongWithoutEmbeddings(AFragment.Text);
}

THtmlTextDirectionKind TokenContextDirection(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    const std::string_view* ATokenText)
{
    return TokenContextDirection(AContext, AFragment, ATokenText, FragmentTextDirection(AFragment));
}

THtmlTextDirectionKind TokenContextDirection(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    const std::string_view* ATokenText, THtmlTextDirectionKind AFragmentTextDirection)
{
    const THtmlTextDirectionKind current = CurrentContextDirection(AContext);
    if (IsNonNormal(AFragment.UnicodeBidiKind)) {
        if (IsStrong(AFragment.TextDirection))
            return AFragment.TextDirection;
        if (ATokenText != nullptr) {
            const THtmlTextDirectionKind d = DirectionOf(*ATokenText, current);
            if (IsStrong(d))
                return d;
        }
        return IsStrong(AFragmentTextDirection) ? AFragmentTextDirection : current;
    }
    if (!AContext.Stack.empty())
        return AContext.Stack.back().TextDirection;
    if (IsStrong(AFragment.TextDirection))
        return AFragment.TextDirection;
    if (ATokenText != nullptr) {
        const THtmlTextDirectionKind d = DirectionOf(*ATokenText, AContext.ParagraphDirection);
        if (IsStrong(d))
            return d;
    }
    const THtmlTextDirectionKind d
        = IsStrong(AFragmentTextDirection) ? AFragmentTextDirection : AContext.ParagraphDirection;
    return IsStrong(d) ? d : current;
}

THtmlTextDirectionKind TokenContextDirectionOfStrong(const THtmlBidiContext& AContext,
    const THtmlParagraphFragment& AFragment, THtmlTextDirectionKind ATextStrong,
    THtmlTextDirectionKind AFragmentTextDirection)
{
    const THtmlTextDirectionKind current = CurrentContextDirection(AContext);
    if (IsNonNormal(AFragment.UnicodeBidiKind)) {
        if (IsStrong(AFragment.TextDirection))
            return AFragment.TextDirection;
        const THtmlTextDirectionKind d = IsStrong(ATextStrong) ? ATextStrong : current;
        if (IsStrong(d))
            return d;
        return IsStrong(AFragmentTextDirection) ? AFragmentTextDirection : current;
    }
    if (!AContext.Stack.empty())
        return AContext.Stack.back().TextDirection;
    if (IsStrong(AFragment.TextDirection))
        return AFragment.TextDirection;
    if (IsStrong(ATextStrong))
        return ATextStrong;
    if (IsStrong(AContext.ParagraphDirection))
        return AContext.ParagraphDirection;
    const THtmlTextDirectionKind d
        = IsStrong(AFragmentTextDirection) ? AFragmentTextDirection : AContext.ParagraphDirection;
    return IsStrong(d) ? d : current;
}

THtmlTextDirectionKind TokenTextStrongDirection(std::string_view AText)
{
    const THtmlTextDirectionKind direction = FirstStrongWithoutEmbeddings(AText);
    return IsStrong(direction) ? direction : mtdAuto;
}

THtmlUnicodeBidiKind TokenUnicodeBidiKind(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment)
{
    if (IsNonNormal(AFragment.UnicodeBidiKind))
        return AFragment.UnicodeBidiKind;
    return AContext.Stack.empty() ? mubNormal : AContext.Stack.back().UnicodeBidiKind;
}

int32_t TokenEmbeddingLevelHint(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    const std::string_view* ATokenText)
{
    const int32_t level = TopLevel(AContext);
    if (IsNonNormal(AFragment.UnicodeBidiKind)) {
        const THtmlTextDirectionKind direction = TokenContextDirection(AContext, AFragment, ATokenText);
        if (IsStrong(direction))
            return NextEmbeddingLevel(level, direction);
    }
    return level;
}

int32_t TokenEmbeddingLevelHint(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    THtmlTextDirectionKind AContextDirection)
{
    const int32_t level = TopLevel(AContext);
    if (IsNonNormal(AFragment.UnicodeBidiKind) && IsStrong(AContextDirection))
        return NextEmbeddingLevel(level, AContextDirection);
    return level;
}

int32_t TokenBidiContextDepth(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment)
{
    return static_cast<int32_t>(AContext.Stack.size()) + (IsNonNormal(AFragment.UnicodeBidiKind) ? 1 : 0);
}

THtmlTextDirectionKind TokenExplicitDirection(const THtmlTextLayoutToken& AToken)
{
    if ((AToken.UnicodeBidiKind == mubBidiOverride || AToken.UnicodeBidiKind == mubIsolateOverride)
        && IsStrong(AToken.TextDirection))
        return AToken.TextDirection;
    if (AToken.Kind == mlrText)
        return FirstStrongTextDirection(AToken.Text);
    return IsStrong(AToken.TextDirection) ? AToken.TextDirection : mtdAuto;
}

THtmlBidiTokenClass TokenBidiClass(const THtmlTextLayoutToken& AToken)
{
    if (AToken.Kind != mlrText)
        return hbtcNeutral;
    if (ContainsOnlyBidiControls(AToken.Text)) {
        THtmlBidiTokenClass result = hbtcBoundaryNeutral;
        size_t offset = 0;
        char32_t cp = 0;
        while (Velmora::Core::NextCodePoint(AToken.Text, offset, cp)) {
            if (cp == 0x200E)
                return hbtcStrongLtr;
            if (cp == 0x200F)
                return hbtcStrongRtl;
            if (cp == 0x061C)
                return hbtcArabicLetter;
        }
        return result;
    }
    const THtmlTextDirectionKind explicitDirection = TokenExplicitDirection(AToken);
    if (explicitDirection == mtdLtr)
        return hbtcStrongLtr;
    if (explicitDirection == mtdRtl)
        return hbtcStrongRtl;
    const std::string text = StripBidiControls(AToken.Text);
    if (text.empty())
        return hbtcNeutral;
    size_t offset = 0;
    char32_t cp = 0;
    bool same = true;
    bool first = true;
    THtmlBidiTokenClass shared = hbtcNeutral;
    while (Velmora::Core::NextCodePoint(text, offset, cp)) {
        const THtmlBidiTokenClass cls = BidiClassOfCodePoint(cp);
        if (IsStrongClass(cls) || IsNumberClass(cls))
            return cls;
        if (first)
            shared = cls;
        else if (cls != shared)
            same = false;
        first = false;
    }
    if (same
        && (shared == hbtcEuropeanSeparator || shared == hbtcEuropeanTerminator || shared == hbtcCommonSeparator
            || shared == hbtcNonSpacingMark || shared == hbtcWhitespace || shared == hbtcBoundaryNeutral))
        return shared;
    return hbtcNeutral;
}

THtmlTextDirectionKind ResolveLineBaseDirection(std::span<const THtmlTextLayoutToken> ATokens,
    THtmlTextDirectionKind AParagraphDirection)
{
    if (IsStrong(AParagraphDirection))
        return AParagraphDirection;
    for (const THtmlTextLayoutToken& token : ATokens) {
        const THtmlBidiTokenClass cls = TokenBidiClass(token);
        if (cls == hbtcStrongLtr)
            return mtdLtr;
        if (cls == hbtcStrongRtl || cls == hbtcArabicLetter)
            return mtdRtl;
    }
    return mtdLtr;
}

void ResolveTokenBidiLevels(std::span<THtmlTextLayoutToken> ATokens, THtmlTextDirectionKind AParagraphDirection)
{
    const size_t n = ATokens.size();
    if (n == 0)
        return;
    const THtmlTextDirectionKind base = ResolveLineBaseDirection(ATokens, AParagraphDirection);
    const int32_t baseLevel = BaseEmbeddingLevel(base);

    // 1. Segments and their parents.
    std::vector<TSegment> segments;
    for (size_t i = 0; i < n;) {
        TSegment segment;
        segment.Begin = i;
        if (IsNonNormal(ATokens[i].UnicodeBidiKind)) {
            segment.End = i + 1;
        } else {
            size_t j = i + 1;
            while (j < n && !IsNonNormal(ATokens[j].UnicodeBidiKind)
                && ATokens[j].BidiContextDepth == ATokens[i].BidiContextDepth
                && ATokens[j].EmbeddingLevelHint == ATokens[i].EmbeddingLevelHint)
                ++j;
            segment.End = j;
        }
        segment.Depth = std::max(0, ATokens[i].BidiContextDepth);
        for (long k = static_cast<long>(segments.size()) - 1; k >= 0; --k) {
            if (segments[k].Depth < segment.Depth) {
                segment.Parent = k;
                break;
            }
        }
        segments.push_back(segment);
        i = segment.End;
    }

    std::vector<THtmlBidiTokenClass> original(n);
    for (size_t i = 0; i < n; ++i)
        original[i] = TokenBidiClass(ATokens[i]);

    // 2. Direction and level of each segment (parents come first).
    for (TSegment& segment : segments) {
        const THtmlTextDirectionKind parentDirection = segment.Parent >= 0 ? segments[segment.Parent].Direction : base;
        const int32_t parentLevel = segment.Parent >= 0 ? segments[segment.Parent].Level : baseLevel;
        THtmlTextDirectionKind firstStrong = mtdAuto;
        int32_t largestHint = 0;
        for (size_t i = segment.Begin; i < segment.End; ++i) {
            if (!IsStrong(firstStrong))
                firstStrong = StrongOfToken(ATokens[i], original[i]);
            largestHint = std::max(largestHint, ATokens[i].EmbeddingLevelHint);
        }
        const THtmlTextLayoutToken& first = ATokens[segment.Begin];
        if (IsNonNormal(first.UnicodeBidiKind)) {
            if (IsStrong(first.TextDirection) && first.UnicodeBidiKind != mubPlainText)
                segment.Direction = first.TextDirection;
            else if (IsStrong(firstStrong))
                segment.Direction = firstStrong;
            else if (IsStrong(first.TextDirection))
                segment.Direction = first.TextDirection;
            else
                segment.Direction = parentDirection;
            segment.Level = std::max(first.EmbeddingLevelHint, NextEmbeddingLevel(parentLevel, segment.Direction));
            segment.Override = first.UnicodeBidiKind == mubBidiOverride || first.UnicodeBidiKind == mubIsolateOverride;
        } else {
            segment.Direction = IsStrong(firstStrong) ? firstStrong : parentDirection;
            segment.Level = std::max(parentLevel, largestHint);
        }
    }

    // 3. sos and eos: the level boundary, then the nearest strong context outwards.
    const auto contextSearch = [&](size_t index, bool before, bool ignoreNumbers) -> THtmlTextDirectionKind {
        long current = static_cast<long>(index);
        while (current >= 0) {
            const long parent = segments[current].Parent;
            if (before) {
                for (long k = current - 1; k >= 0; --k) {
                    if (segments[k].Parent != parent)
                        continue;
                    for (size_t t = segments[k].End; t-- > segments[k].Begin;) {
                        if (ignoreNumbers && IsNumberClass(original[t]))
                            continue;
                        const THtmlTextDirectionKind d = StrongOfToken(ATokens[t], original[t]);
                        if (IsStrong(d))
                            return d;
                    }
                }
            } else {
                for (size_t k = static_cast<size_t>(current) + 1; k < segments.size(); ++k) {
                    if (segments[k].Parent != parent)
                        continue;
                    for (size_t t = segments[k].Begin; t < segments[k].End; ++t) {
                        if (ignoreNumbers && IsNumberClass(original[t]))
                            continue;
                        const THtmlTextDirectionKind d = StrongOfToken(ATokens[t], original[t]);
                        if (IsStrong(d))
                            return d;
                    }
                }
            }
            current = parent;
        }
        return mtdAuto;
    };
    for (size_t s = 0; s < segments.size(); ++s) {
        TSegment& segment = segments[s];
        const int32_t parentLevel = segment.Parent >= 0 ? segments[segment.Parent].Level : baseLevel;
        int32_t beforeLevel = parentLevel, afterLevel = parentLevel;
        for (long k = static_cast<long>(s) - 1; k >= 0; --k)
            if (segments[k].Parent == segment.Parent) {
                beforeLevel = segments[k].Level;
                break;
            }
        for (size_t k = s + 1; k < segments.size(); ++k)
            if (segments[k].Parent == segment.Parent) {
                afterLevel = segments[k].Level;
                break;
            }
        segment.Sos = LevelDirection(std::max(segment.Level, beforeLevel));
        segment.Eos = LevelDirection(std::max(segment.Level, afterLevel));
        const THtmlTextDirectionKind before = contextSearch(s, true, false);
        const THtmlTextDirectionKind after = contextSearch(s, false, false);
        if (IsStrong(before))
            segment.Sos = before;
        if (IsStrong(after))
            segment.Eos = after;
    }

    std::vector<THtmlBidiTokenClass> cls = original;
    std::vector<THtmlTextDirectionKind> resolved(n, mtdAuto);
    const auto strongClassOf = [](THtmlTextDirectionKind d) { return d == mtdRtl ? hbtcStrongRtl : hbtcStrongLtr; };

    for (size_t s = 0; s < segments.size(); ++s) {
        const TSegment& segment = segments[s];
        const size_t b = segment.Begin, e = segment.End;
        // Non-BN neighbours inside the segment.
        const auto previous = [&](size_t i) -> long {
            for (size_t k = i; k-- > b;)
                if (cls[k] != hbtcBoundaryNeutral)
                    return static_cast<long>(k);
            return -1;
        };
        const auto next = [&](size_t i) -> long {
            for (size_t k = i + 1; k < e; ++k)
                if (cls[k] != hbtcBoundaryNeutral)
                    return static_cast<long>(k);
            return -1;
        };
        // W1
        for (size_t i = b; i < e; ++i) {
            if (cls[i] != hbtcNonSpacingMark)
                continue;
            const long p = previous(i);
            cls[i] = p < 0 ? hbtcNeutral : cls[p];
        }
        // W2, W3
        {
            THtmlBidiTokenClass lastStrong = strongClassOf(segment.Sos);
            for (size_t i = b; i < e; ++i) {
                if (IsStrongClass(cls[i]))
                    lastStrong = cls[i];
                else if (cls[i] == hbtcEuropeanNumber && lastStrong == hbtcArabicLetter)
                    cls[i] = hbtcArabicNumber;
            }
            for (size_t i = b; i < e; ++i)
                if (cls[i] == hbtcArabicLetter)
                    cls[i] = hbtcStrongRtl;
        }
        // W4
        for (size_t i = b; i < e; ++i) {
            if (cls[i] != hbtcEuropeanSeparator && cls[i] != hbtcCommonSeparator)
                continue;
            const long p = previous(i), q = next(i);
            if (p < 0 || q < 0)
                continue;
            if (cls[p] == hbtcEuropeanNumber && cls[q] == hbtcEuropeanNumber)
                cls[i] = hbtcEuropeanNumber;
            else if (cls[i] == hbtcCommonSeparator && cls[p] == hbtcArabicNumber && cls[q] == hbtcArabicNumber)
                cls[i] = hbtcArabicNumber;
        }
        // W5
        for (size_t i = b; i < e;) {
            if (cls[i] != hbtcEuropeanTerminator) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < e && (cls[j] == hbtcEuropeanTerminator || cls[j] == hbtcBoundaryNeutral))
                ++j;
            const long p = previous(i);
            const bool nextToNumber = (p >= 0 && cls[p] == hbtcEuropeanNumber) || (j < e && cls[j] == hbtcEuropeanNumber);
            if (nextToNumber)
                for (size_t k = i; k < j; ++k)
                    if (cls[k] == hbtcEuropeanTerminator)
                        cls[k] = hbtcEuropeanNumber;
            i = j;
        }
        // W6
        for (size_t i = b; i < e; ++i)
            if (cls[i] == hbtcEuropeanSeparator || cls[i] == hbtcEuropeanTerminator || cls[i] == hbtcCommonSeparator
                || cls[i] == hbtcNonSpacingMark)
                cls[i] = hbtcNeutral;
        // W7
        {
            THtmlBidiTokenClass lastStrong = strongClassOf(segment.Sos);
            for (size_t i = b; i < e; ++i) {
                if (cls[i] == hbtcStrongLtr || cls[i] == hbtcStrongRtl)
                    lastStrong = cls[i];
                else if (cls[i] == hbtcEuropeanNumber && lastStrong == hbtcStrongLtr)
                    cls[i] = hbtcStrongLtr;
            }
        }
        // 5. Resolved directions.
        for (size_t i = b; i < e; ++i) {
            if (segment.Override) {
                resolved[i] = segment.Direction;
                continue;
            }
            const THtmlTextDirectionKind explicitDirection = TokenExplicitDirection(ATokens[i]);
            resolved[i] = IsStrong(explicitDirection) ? explicitDirection : BidiClassDirection(cls[i]);
        }
        if (segment.Override)
            continue;
        // 6. N0: bracket pairs.
        const THtmlTextDirectionKind embedding = LevelDirection(segment.Level);
        const auto tokenDirection = [&](size_t i) -> THtmlTextDirectionKind {
            if (cls[i] == hbtcStrongLtr)
                return mtdLtr;
            if (cls[i] == hbtcStrongRtl || cls[i] == hbtcArabicLetter)
                return mtdRtl;
            if (IsNumberClass(cls[i]))
                return mtdRtl;
            return TokenExplicitDirection(ATokens[i]);
        };
        {
            struct TOpen {
                size_t Index;
                int32_t Pair;
            };
            std::vector<TOpen> stack;
            std::vector<std::pair<size_t, size_t>> pairs;
            bool abandoned = false;
            for (size_t i = b; i < e && !abandoned; ++i) {
                int32_t pair = 0;
                bool opening = false;
                if (!IsBracketToken(ATokens[i], pair, opening))
                    continue;
                if (opening) {
                    if (stack.size() >= 63) {
                        abandoned = true;
                        break;
                    }
                    stack.push_back({ i, pair });
                    continue;
                }
                for (size_t k = stack.size(); k-- > 0;) {
                    if (stack[k].Pair == pair) {
                        pairs.emplace_back(stack[k].Index, i);
                        stack.resize(k);
                        break;
                    }
                }
            }
            if (abandoned)
                pairs.clear();
            std::sort(pairs.begin(), pairs.end());
            for (const auto& [open, close] : pairs) {
                bool hasEmbedding = false, hasOpposite = false;
                for (size_t i = open + 1; i < close; ++i) {
                    const THtmlTextDirectionKind d = tokenDirection(i);
                    hasEmbedding = hasEmbedding || d == embedding;
                    hasOpposite = hasOpposite || d == Opposite(embedding);
                }
                THtmlTextDirectionKind pairDirection = mtdAuto;
                if (hasEmbedding) {
                    pairDirection = embedding;
                } else if (hasOpposite) {
                    THtmlTextDirectionKind context = mtdAuto;
                    for (size_t k = open; k-- > b;) {
                        const THtmlTextDirectionKind d = tokenDirection(k);
                        if (IsStrong(d)) {
                            context = d;
                            break;
                        }
                    }
                    if (!IsStrong(context))
                        context = contextSearch(s, true, true);
                    if (!IsStrong(context))
                        context = embedding;
                    pairDirection = context == Opposite(embedding) ? Opposite(embedding) : embedding;
                }
                if (!IsStrong(pairDirection))
                    continue;
                for (size_t bracket : { open, close }) {
                    cls[bracket] = strongClassOf(pairDirection);
                    resolved[bracket] = pairDirection;
                    for (size_t k = bracket + 1; k < e && original[k] == hbtcNonSpacingMark; ++k) {
                        cls[k] = strongClassOf(pairDirection);
                        resolved[k] = pairDirection;
                    }
                }
            }
        }
        // 7. N1, N2: neutral runs.
        const auto isNeutral = [&](size_t i) {
            return cls[i] == hbtcWhitespace || cls[i] == hbtcBoundaryNeutral || cls[i] == hbtcNeutral;
        };
        for (size_t i = b; i < e;) {
            if (!isNeutral(i)) {
                ++i;
                continue;
            }
            size_t j = i;
            int32_t largestHint = 0;
            while (j < e && isNeutral(j) && ATokens[j].BidiContextDepth == ATokens[i].BidiContextDepth) {
                largestHint = std::max(largestHint, ATokens[j].EmbeddingLevelHint);
                ++j;
            }
            const THtmlTextDirectionKind runEmbedding = LevelDirection(std::max(segment.Level, largestHint));
            // Strong values around the run: numbers count as ltr and are marked.
            const auto valueAt = [&](size_t k, bool& number) -> THtmlTextDirectionKind {
                number = IsNumberClass(cls[k]);
                if (number)
                    return mtdLtr;
                return IsStrong(resolved[k]) ? resolved[k] : BidiClassDirection(cls[k]);
            };
            bool pNumber = false, nNumber = false;
            THtmlTextDirectionKind p = segment.Sos, q = segment.Eos;
            long pIndex = -1, qIndex = -1;
            for (size_t k = i; k-- > b;) {
                bool number = false;
                const THtmlTextDirectionKind d = valueAt(k, number);
                if (IsStrong(d)) {
                    p = d;
                    pNumber = number;
                    pIndex = static_cast<long>(k);
                    break;
                }
            }
            for (size_t k = j; k < e; ++k) {
                bool number = false;
                const THtmlTextDirectionKind d = valueAt(k, number);
                if (IsStrong(d)) {
                    q = d;
                    nNumber = number;
                    qIndex = static_cast<long>(k);
                    break;
                }
            }
            THtmlTextDirectionKind runDirection = runEmbedding;
            if (pNumber && nNumber) {
                if (cls[pIndex] == hbtcArabicNumber && cls[qIndex] == hbtcArabicNumber) {
                    THtmlTextDirectionKind left = mtdAuto, right = mtdAuto;
                    for (long k = pIndex; k-- > static_cast<long>(b);) {
                        if (IsNumberClass(cls[k]))
                            continue;
                        const THtmlTextDirectionKind d = IsStrong(resolved[k]) ? resolved[k] : BidiClassDirection(cls[k]);
                        if (IsStrong(d)) {
                            left = d;
                            break;
                        }
                    }
                    for (size_t k = static_cast<size_t>(qIndex) + 1; k < e; ++k) {
                        if (IsNumberClass(cls[k]))
                            continue;
                        const THtmlTextDirectionKind d = IsStrong(resolved[k]) ? resolved[k] : BidiClassDirection(cls[k]);
                        if (IsStrong(d)) {
                            right = d;
                            break;
                        }
                    }
                    runDirection = left == mtdRtl || right == mtdRtl ? mtdRtl : runEmbedding;
                } else {
                    runDirection = mtdLtr;
                }
            } else {
                runDirection = runEmbedding;
                if (runEmbedding == mtdLtr && ((pNumber && q == mtdRtl) || (nNumber && p == mtdRtl)))
                    runDirection = mtdRtl;
                if (p == q && IsStrong(p) && !pNumber && !nNumber)
                    runDirection = p;
            }
            for (size_t k = i; k < j; ++k)
                resolved[k] = runDirection;
            i = j;
        }
        // 8. Anything left takes the nearest strong direction on its left.
        THtmlTextDirectionKind left = segment.Sos;
        for (size_t i = b; i < e; ++i) {
            if (IsStrong(resolved[i]))
                left = resolved[i];
            else
                resolved[i] = left;
        }
    }

    // 9. Implicit levels.
    for (const TSegment& segment : segments) {
        const int32_t level = segment.Level;
        const bool even = (level & 1) == 0;
        for (size_t i = segment.Begin; i < segment.End; ++i) {
            if (!segment.Override && IsNumberClass(cls[i]))
                ATokens[i].BidiLevel = level + (even ? 2 : 1);
            else if (even)
                ATokens[i].BidiLevel = resolved[i] == mtdRtl ? level + 1 : level;
            else
                ATokens[i].BidiLevel = resolved[i] == mtdLtr ? level + 1 : level;
        }
    }
    // 10. Trailing white space gets the base level.
    for (size_t i = n; i-- > 0;) {
        if (original[i] != hbtcWhitespace && original[i] != hbtcBoundaryNeutral)
            break;
        ATokens[i].BidiLevel = baseLevel;
    }
}

bool TextHasRtlBidiClasses(std::string_view AText)
{
    // Every code point below U+0590 has another class.
    bool below = true;
    for (char c : AText)
        if (static_cast<unsigned char>(c) >= 0xD6) {
            below = false;
            break;
        }
    if (below)
        return false;
    size_t offset = 0;
    char32_t cp = 0;
    while (Velmora::Core::NextCodePoint(AText, offset, cp)) {
        const THtmlBidiTokenClass cls = BidiClassOfCodePoint(cp);
        if (cls == hbtcStrongRtl || cls == hbtcArabicLetter || cls == hbtcArabicNumber)
            return true;
    }
    return false;
}

bool IsPlainLtrToken(const THtmlTextLayoutToken& AToken, bool ATextHasRtlClasses)
{
    if (AToken.UnicodeBidiKind != mubNormal || AToken.EmbeddingLevelHint != 0 || AToken.BidiContextDepth != 0)
        return false;
    return AToken.Kind == mlrText ? !ATextHasRtlClasses : AToken.TextDirection != mtdRtl;
}

std::vector<int32_t> BuildVisualTokenOrder(std::span<const THtmlTextLayoutToken> ATokens,
    THtmlTextDirectionKind ABaseDirection)
{
    const size_t n = ATokens.size();
    std::vector<int32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<int32_t>(i);
    int32_t highest = 0;
    int32_t lowestOdd = -1;
    for (const THtmlTextLayoutToken& token : ATokens) {
        highest = std::max(highest, token.BidiLevel);
        if ((token.BidiLevel & 1) != 0 && token.BidiLevel >= 1 && (lowestOdd < 0 || token.BidiLevel < lowestOdd))
            lowestOdd = token.BidiLevel;
    }
    (void)ABaseDirection;
    const int32_t lowest = lowestOdd < 0 ? 1 : lowestOdd;
    for (int32_t k = highest; k >= lowest; --k) {
        for (size_t i = 0; i < n;) {
            if (ATokens[order[i]].BidiLevel < k) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && ATokens[order[j]].BidiLevel >= k)
                ++j;
            std::reverse(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(j));
            i = j;
        }
    }
    return order;
}

}
