/*
 * Turns grid track lists into pixel sizes. Text is split into tokens at whitespace outside
 * parentheses, repeat() groups are expanded into a flat list under token, byte and nesting limits,
 * and then each track gets a base size from its token and its content contributions. What remains
 * of the available size after base sizes and gaps goes to the fr tracks by weight. Counting
 * auto-fit and auto-fill repetitions needs a size estimate before real sizes exist, so it uses a
 * separate, rougher measure. The functions keep no state between calls, and unreadable numbers
 * become a default given by the caller.
 */
#include "HtmlViewer/Layout/KernelGridTracks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Core/Utf8.h"
#include "HtmlViewer/Style/CssValues.h"

namespace HtmlViewer {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::AsciiStartsWithIgnoreCase;
using Velmora::Core::Trim;

namespace {

    // The low bound is tested first and the bounds may be crossed, which std::clamp does not
    // allow. A minmax() minimum larger than the max-content size can cause that.
    double GridClamp(double AValue, double ALow, double AHigh)
    {
        if (AValue < ALow)
            return ALow;
        if (AValue > AHigh)
            return AHigh;
        return AValue;
    }

    bool EndsWith(std::string_view AText, std::string_view ASuffix)
    {
        return AText.size() >= ASuffix.size() && AText.substr(AText.size() - ASuffix.size()) == ASuffix;
    }

    bool StartsWith(std::string_view AText, std::string_view APrefix)
    {
        return AText.size() >= APrefix.size() && AText.substr(0, APrefix.size()) == APrefix;
    }

    // Text without the part comes back unchanged, so "10px" and "10" both reduce to "10". Only the
    // first occurrence goes: "10pxpx" keeps one "px" and then fails to parse as a number.
    std::string RemoveFirst(std::string_view AText, std::string_view APart)
    {
        std::string text(AText);
        size_t at = text.find(APart);
        if (at != std::string::npos)
            text.erase(at, APart.size());
        return text;
    }

    // The text between "name(" and the final ")", when the token has that form.
    bool FunctionArguments(std::string_view AToken, std::string_view AName, std::string_view& AInner)
    {
        if (!StartsWith(AToken, AName) || AToken.size() < AName.size() + 1 || AToken.back() != ')')
            return false;
        // AName already includes the opening parenthesis. AInner points into the token's own text,
        // so it is usable only as long as that text lives.
        AInner = AToken.substr(AName.size(), AToken.size() - AName.size() - 1);
        return true;
    }

    bool SplitMinMax(std::string_view AToken, std::string& AMin, std::string& AMax)
    {
        std::string_view inner;
        if (!FunctionArguments(AToken, "minmax(", inner))
            return false;
        // The position is used as one-based, with 0 for no comma: the minimum is the comma - 1
        // characters before it, and the maximum starts at index comma.
        size_t comma = FindTopLevelComma(inner);
        if (comma == 0)
            return false;
        AMin = AsciiLowerCase(Trim(inner.substr(0, comma - 1)));
        AMax = AsciiLowerCase(Trim(inner.substr(comma)));
        return true;
    }

    // ADepth counts nested fit-content() calls, so a deeply nested token ends in ADefault instead
    // of unbounded recursion. Results other than ADefault are never negative.
    float ParseGridLengthAt(std::string_view AToken, float AAvailable, float ADefault, int ADepth)
    {
        std::string s = AsciiLowerCase(Trim(AToken));
        if (s.empty())
            return ADefault;
        std::string_view inner;
        if (FunctionArguments(s, "fit-content(", inner)) {
            if (ADepth >= MaxGridTrackNesting)
                return ADefault;
            return std::max(0.0f, ParseGridLengthAt(Trim(inner), AAvailable, ADefault, ADepth + 1));
        }
        // Percentages are taken of AAvailable: "25%" of 400 gives 100. An unreadable number counts
        // as 0 here, not as ADefault.
        if (s.find('%') != std::string::npos)
            return static_cast<float>(std::max(0.0, double(AAvailable) * ParseGridNumber(RemoveFirst(s, "%"), 0) * 0.01));
        // A flexible track has no length of its own until free space is shared out, so the
        // caller's default stands in.
        if (EndsWith(s, "fr"))
            return ADefault;
        return std::max(0.0f, ParseGridNumber(RemoveFirst(RemoveFirst(s, "px"), "pt"), ADefault));
    }

    bool ParseRepeatCount(std::string_view AText, int64_t& AValue)
    {
        std::string_view text = Trim(AText);
        // std::from_chars does not accept a leading plus sign, so it is dropped first.
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        if (text.empty())
            return false;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), AValue);
        // The whole text must be consumed. A count too large for int64_t is an error too, which
        // the caller turns into one repetition.
        return error == std::errc() && end == text.data() + text.size();
    }

    // Collects expanded tokens within both limits. The byte limit is tested before a token is
    // added, so the last one may pass it; the extra byte per token accounts for the joining space.
    struct TExpansion {
        std::vector<std::string> Tokens;
        size_t Bytes = 0;
        bool Full() const { return Tokens.size() >= MaxGridTrackTokens || Bytes >= MaxGridTrackListBytes; }
        void Append(const std::string& AToken)
        {
            if (Full())
                return;
            Tokens.push_back(AToken);
            Bytes += AToken.size() + 1;
        }
    };

    // Recursive: a repeat() body is expanded first, so nested repeats are already flat when the
    // outer count is applied. For example, "repeat(2, 10px 1fr) auto" becomes 10px, 1fr, 10px,
    // 1fr, auto.
    std::vector<std::string> ExpandAt(std::string_view AText, float AAvailable, float AGap, int32_t AHint, int ADepth)
    {
        TExpansion out;
        for (const std::string& token : SplitGridTrackTokens(Trim(AText))) {
            if (out.Full())
                break;
            std::string_view inner;
            size_t comma = 0;
            // The 8 characters removed are "repeat(" and the final parenthesis. For other tokens
            // the && chain stops early; without a top-level comma the token is kept as plain text.
            const bool repeat = AsciiStartsWithIgnoreCase(token, "repeat(") && token.back() == ')'
                && (inner = std::string_view(token).substr(7, token.size() - 8), comma = FindTopLevelComma(inner)) > 0;
            if (!repeat || ADepth >= MaxGridTrackNesting) {
                out.Append(token);
                continue;
            }
            std::string countText(Trim(inner.substr(0, comma - 1)));
            std::string_view body = Trim(inner.substr(comma));
            std::vector<std::string> tracks = ExpandAt(body, AAvailable, AGap, AHint, ADepth + 1);
            if (tracks.empty())
                tracks = SplitGridTrackTokens(body);
            int64_t count = 1;
            if (Velmora::Core::AsciiEqualsIgnoreCase(countText, "auto-fit")
                || Velmora::Core::AsciiEqualsIgnoreCase(countText, "auto-fill"))
                count = CountAutoRepeatTracks(countText, tracks, AAvailable, AGap, std::max(1, AHint));
            else if (!ParseRepeatCount(countText, count) || count <= 0)
                count = 1;
            if (tracks.empty())
                continue;
            // Capping the count and testing Full() on each round keep a huge repeat count from
            // costing more than the token limit allows.
            count = std::min<int64_t>(count, static_cast<int64_t>(MaxGridTrackTokens));
            for (int64_t r = 0; r < count && !out.Full(); ++r)
                for (const std::string& track : tracks)
                    out.Append(track);
        }
        // Joining and splitting again makes a token with an unclosed parenthesis absorb those
        // after it, just as it would in text written out in full.
        std::string joined;
        for (size_t i = 0; i < out.Tokens.size(); ++i) {
            if (i > 0)
                joined += ' ';
            joined += out.Tokens[i];
        }
        std::vector<std::string> result = SplitGridTrackTokens(joined);
        if (result.size() > MaxGridTrackTokens)
            result.resize(MaxGridTrackTokens);
        return result;
    }

}

// Whitespace inside parentheses stays in the token, so "minmax(10px, 1fr) auto" gives two tokens.
// A stray closing parenthesis leaves the depth at 0, so later whitespace still separates.
std::vector<std::string> SplitGridTrackTokens(std::string_view AText)
{
    std::vector<std::string> tokens;
    std::string current;
    int depth = 0;
    auto flush = [&] {
        std::string_view trimmed = Trim(current);
        if (!trimmed.empty())
            tokens.emplace_back(trimmed);
        current.clear();
    };
    for (char c : AText) {
        if (c == '(') {
            current += c;
            ++depth;
        } else if (c == ')') {
            current += c;
            if (depth > 0)
                --depth;
        } else if ((c == '\t' || c == '\n' || c == '\r' || c == ' ') && depth == 0) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return tokens;
}

float ParseGridNumber(std::string_view AText, float ADefault)
{
    std::string_view text = Trim(AText);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return ADefault;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Trailing characters, as in "12abc", reject the whole text, and so do "inf" and "nan", which
    // from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return ADefault;
    float result = static_cast<float>(value);
    // A value such as 1e300 is finite as a double but not as a float, hence the second test.
    return std::isfinite(result) ? result : ADefault;
}

float ParseGridLength(std::string_view AToken, float AAvailable, float ADefault)
{
    return ParseGridLengthAt(AToken, AAvailable, ADefault, 0);
}

// Content-sized tracks count as 24 because no item widths are passed in. A minmax() with a content
// minimum uses its maximum when that is a larger length: minmax(auto, 200px) gives 200,
// minmax(auto, 1fr) gives 24.
float EstimateGridTrackMinSize(std::string_view AToken, float AAvailable)
{
    std::string s = AsciiLowerCase(Trim(AToken));
    if (s.empty())
        return 24;
    std::string min, max;
    if (SplitMinMax(s, min, max)) {
        if (min == "auto" || min == "min-content" || min == "max-content")
            return std::max(24.0f, ParseGridLength(max, AAvailable, 24));
        return std::max(0.0f, ParseGridLength(min, AAvailable, 24));
    }
    std::string_view inner;
    if (FunctionArguments(s, "fit-content(", inner) || s == "auto" || s == "min-content" || s == "max-content")
        return 24;
    if (s.find('%') != std::string::npos)
        return std::max(1.0f, ParseGridLength(s, AAvailable, 24));
    // Zero tells CountAutoRepeatTracks that the track has no size to count by.
    if (EndsWith(s, "fr"))
        return 0;
    return std::max(1.0f, ParseGridLength(s, AAvailable, 24));
}

int32_t CountAutoRepeatTracks(std::string_view, const std::vector<std::string>& ATracks, float AAvailable, float AGap,
    int32_t ACountHint)
{
    // c is the width of one repetition including its inner gaps. When it is zero, as for a lone
    // 1fr, the available size divided by the hint replaces it, but at least 24.
    double c = 0;
    for (size_t i = 0; i < ATracks.size(); ++i) {
        c += EstimateGridTrackMinSize(ATracks[i], AAvailable);
        if (i > 0)
            c += AGap;
    }
    if (c <= 0)
        c = std::max(24.0, double(AAvailable) / std::max(1, ACountHint));
    // One gap is added on top because n repetitions have only n - 1 gaps between them. With 640
    // available, a gap of 20 and a 200px track, 660 / 220 gives 3.
    double count = std::trunc((double(AAvailable) + AGap) / std::max(1.0, c + AGap));
    // Written as a negation so that NaN also ends up as one repetition.
    if (!(count >= 1))
        return 1;
    return static_cast<int32_t>(std::min(count, static_cast<double>(MaxGridTrackTokens)));
}

std::vector<std::string> ExpandGridTrackList(std::string_view AText, float AAvailable, float AGap, int32_t ACountHint)
{
    return ExpandAt(AText, AAvailable, AGap, ACountHint, 0);
}

// A missing or zero contribution counts as 24, and a positive one as at least 1.
float GetTrackMinContribution(const std::vector<float>& AMin, int32_t ATrack)
{
    if (ATrack >= 0 && static_cast<size_t>(ATrack) < AMin.size() && AMin[ATrack] > 0)
        return std::max(1.0f, AMin[ATrack]);
    return 24;
}

// Never below the minimum contribution, so cmin <= cmax holds in ResolveGridTrackSizes.
float GetTrackMaxContribution(const std::vector<float>& AMin, const std::vector<float>& AMax, int32_t ATrack)
{
    float min = GetTrackMinContribution(AMin, ATrack);
    if (ATrack >= 0 && static_cast<size_t>(ATrack) < AMax.size() && AMax[ATrack] > 0)
        return std::max(min, AMax[ATrack]);
    return min;
}

// Returns at least one track, and at least AMinimumCount. Throughout the first loop, used holds
// the sum of the base sizes, so every growth of a track must be added to it as well.
std::vector<float> ResolveGridTrackSizes(std::string_view ATemplate, float AAvailable, float AGap,
    int32_t AMinimumCount, std::string_view AAutoTracks, const std::vector<float>& AMinContributions,
    const std::vector<float>& AMaxContributions)
{
    const std::vector<std::string> explicitTracks = ExpandGridTrackList(ATemplate, AAvailable, AGap, AMinimumCount);
    const std::vector<std::string> autoTracks = ExpandGridTrackList(AAutoTracks, AAvailable, AGap, 1);
    const int32_t n = std::max({ 1, AMinimumCount, static_cast<int32_t>(explicitTracks.size()) });
    const double a = AAvailable;
    std::vector<double> sizes(n, 0.0), weights(n, 0.0);
    double used = 0, frSum = 0;

    // Tracks past the explicit list cycle through the auto tracks: after two explicit tracks,
    // "10px 20px" gives 10px, 20px, 10px and so on. Without auto tracks they are auto.
    for (int32_t i = 0; i < n; ++i) {
        std::string token;
        if (static_cast<size_t>(i) < explicitTracks.size())
            token = explicitTracks[i];
        else if (!autoTracks.empty())
            token = autoTracks[(i - explicitTracks.size()) % autoTracks.size()];
        else
            token = "auto";
        token = AsciiLowerCase(Trim(token));
        const double cmin = GetTrackMinContribution(AMinContributions, i);
        const double cmax = GetTrackMaxContribution(AMinContributions, AMaxContributions, i);

        std::string min, max;
        std::string_view inner;
        if (SplitMinMax(token, min, max)) {
            double t;
            if (min == "auto" || min == "min-content")
                t = cmin;
            else if (min == "max-content")
                t = cmax;
            else
                t = EstimateGridTrackMinSize(min, AAvailable);
            sizes[i] = std::max(sizes[i], t);
            used += t;
            // The minimum stays as the base size and the share of free space is added to it later.
            // Weights below 1 are raised to 1.
            if (EndsWith(max, "fr")) {
                weights[i] = std::max(1.0f, ParseGridNumber(max.substr(0, max.size() - 2), 1));
                frSum += weights[i];
            } else if (max == "auto" || max == "max-content" || max == "min-content") {
                // A content maximum is applied at once and does not wait for free space. Only the
                // growth beyond t is added, since t is already in used.
                double limit = max == "min-content" ? cmin : cmax;
                if (limit > t) {
                    sizes[i] = limit;
                    used += limit - t;
                }
            } else if (FunctionArguments(max, "fit-content(", inner)) {
                // The limit is held between the track's minimum and its max-content size, so the
                // track grows no wider than its content needs.
                double v = GridClamp(ParseGridLength(max, AAvailable, static_cast<float>(t)), t, cmax);
                if (v > t) {
                    sizes[i] = v;
                    used += v - t;
                }
            } else {
                double v = ParseGridLength(max, AAvailable, static_cast<float>(t));
                if (v > t) {
                    sizes[i] = v;
                    used += v - t;
                }
            }
            continue;
        }
        double size;
        // A plain fr track starts at 0 and adds nothing to used; its size comes entirely from the
        // free space.
        if (EndsWith(token, "fr")) {
            weights[i] = std::max(1.0f, ParseGridNumber(token.substr(0, token.size() - 2), 1));
            frSum += weights[i];
            continue;
        } else if (token.find('%') != std::string::npos)
            size = std::max(1.0, a * ParseGridNumber(RemoveFirst(token, "%"), 0) * 0.01);
        else if (FunctionArguments(token, "fit-content(", inner))
            size = GridClamp(ParseGridLength(token, AAvailable, static_cast<float>(cmin)), cmin, cmax);
        else if (token == "min-content")
            size = cmin;
        else if (token == "max-content")
            size = cmax;
        else if (token == "auto")
            size = cmin;
        else
            size = std::max(1.0f, ParseGridNumber(RemoveFirst(RemoveFirst(token, "px"), "pt"), 0));
        sizes[i] = size;
        used += size;
    }

    // With 420 available, a gap of 10 and "100px 1fr 2fr", 420 - 100 - 20 leaves 300, so the fr
    // tracks get 100 and 200. When the base sizes already overflow, free is 0 and tracks keep
    // their sizes instead of shrinking.
    const double free = std::max(0.0, a - used - double(AGap) * std::max(0, n - 1));
    // Auto tracks keep their contribution size: the free space goes to the fr tracks
    // alone, so that auto and fr tracks together fill the available size.
    if (frSum > 0)
        for (int32_t i = 0; i < n; ++i)
            if (weights[i] > 0)
                sizes[i] = std::max(1.0, sizes[i] + free * weights[i] / frSum);
    std::vector<float> result(n);
    for (int32_t i = 0; i < n; ++i) {
        // A track still without a size gets an equal share of the available size, at least 1.
        if (sizes[i] <= 0)
            sizes[i] = std::max(1.0, a / n);
        result[i] = static_cast<float>(sizes[i]);
    }
    return result;
}

}
