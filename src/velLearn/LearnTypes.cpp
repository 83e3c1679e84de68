/*
 * Turns named features into bucket indexes, and indexes with their values into text and back.
 * Writing runs from HashFeatures through HashedFeaturesToText to FormatInvariantFloat; reading
 * runs from HashedFeaturesFromText to LearnIndexOrZero for the index and ParseInvariantFloat for
 * the value. The functions share no state, but the writer and the reader must agree on the space
 * and '=' separators.
 */
#include "velLearn/LearnTypes.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace velLearn {

double TvlPrediction::Probability(std::string_view AClassName) const
{
    for (const TvlClassScore& score : Scores)
        if (score.ClassName == AClassName)
            return score.Probability;
    return 0;
}

TvlFeature MakeFeature(std::string AKey, double AValue)
{
    return TvlFeature{std::move(AKey), AValue};
}

TvlExample MakeExample(std::vector<TvlFeature> AFeatures, std::string AClassName, double AWeight, std::string ASource)
{
    return TvlExample{std::move(AFeatures), std::move(AClassName), AWeight, std::move(ASource)};
}

// The text form keeps only the index, not the key, so a change to the constants or to the bucket
// count makes texts written earlier point at other buckets.
int32_t HashFeatureKey(std::string_view AKey, int32_t ABucketCount)
{
    uint64_t h = 0xcbf29ce484222325ull;
    // The bytes must be unsigned: a signed char from 0x80 up would be sign-extended and flip the
    // upper bits of h as well.
    for (unsigned char byte : AKey) {
        h ^= byte;
        h *= 0x100000001b3ull;
    }
    const uint64_t count = ABucketCount <= 0 ? 65536u : static_cast<uint64_t>(ABucketCount);
    return static_cast<int32_t>(h % count);
}

std::vector<TvlHashedFeature> HashFeatures(const std::vector<TvlFeature>& AFeatures, int32_t ABucketCount)
{
    std::vector<TvlHashedFeature> result;
    result.reserve(AFeatures.size());
    for (const TvlFeature& feature : AFeatures)
        result.push_back(TvlHashedFeature{HashFeatureKey(feature.Key, ABucketCount), feature.Value});
    return result;
}

std::string HashedFeaturesToText(const std::vector<TvlHashedFeature>& AFeatures)
{
    std::string text;
    for (const TvlHashedFeature& feature : AFeatures) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(feature.Index);
        text += '=';
        text += FormatInvariantFloat(feature.Value);
    }
    return text;
}

namespace {

// Gives 0 for empty text, trailing characters ("12x") or a number beyond int32_t, whereas a bad
// value raises an error.
int32_t LearnIndexOrZero(std::string_view AText)
{
    int32_t value = 0;
    const char* first = AText.data();
    const char* last = first + AText.size();
    if (first != last && *first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last)
        return 0;
    return value;
}

}

// "3=0.5 7" gives {3, 0.5} and {7, 1}, since a piece without '=' counts as value 1. "3=" raises
// EConvertError because its value is empty.
std::vector<TvlHashedFeature> HashedFeaturesFromText(std::string_view AText)
{
    std::vector<TvlHashedFeature> result;
    size_t at = 0;
    while (at < AText.size()) {
        size_t end = AText.find(' ', at);
        if (end == std::string_view::npos)
            end = AText.size();
        std::string_view piece = AText.substr(at, end - at);
        at = end + 1;
        if (piece.empty())
            continue;
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            result.push_back(TvlHashedFeature{LearnIndexOrZero(piece), 1});
        else
            result.push_back(TvlHashedFeature{LearnIndexOrZero(piece.substr(0, equals)),
                ParseInvariantFloat(piece.substr(equals + 1))});
    }
    return result;
}

// Different doubles can share one text because of the rounding: 0.1 + 0.2 is written "0.3".
// ParseInvariantFloat reads the names for NaN and infinity back.
std::string FormatInvariantFloat(double AValue)
{
    if (std::isnan(AValue))
        return "NAN";
    if (std::isinf(AValue))
        return AValue > 0 ? "INF" : "-INF";
    // Catches negative zero too, which loses its sign here.
    if (AValue == 0)
        return "0";
    // 15 significant digits in scientific form give the digits and the decimal exponent
    // after rounding; to_chars never looks at the locale.
    char buffer[64];
    // At most 22 characters come out (sign, 15 digits, point, "e", exponent sign, three exponent
    // digits), so the buffer suffices and the error can be ignored.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific, 14);
    (void)error;
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t e = text.find('e');
    int exponent = 0;
    // from_chars reads a minus sign but rejects a plus sign, so "e+03" needs the extra step.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string result = negative ? "-" : "";
    // Digits "12" with exponent -5 give "1.2E-5", and with exponent -4 they give "0.00012".
    if (exponent < -4 || exponent >= 15) {
        result += digits[0];
        if (digits.size() > 1) {
            result += '.';
            result += digits.substr(1);
        }
        result += 'E';
        result += std::to_string(exponent);
    } else if (exponent < 0) {
        result += "0.";
        result += std::string(static_cast<size_t>(-exponent - 1), '0');
        result += digits;
    } else {
        // 1234.5 arrives as digits "12345" with exponent 3, so four digits stand before the point.
        // 1200 arrives as "12" and is filled up with two zeros.
        const size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            result += digits;
            result += std::string(whole - digits.size(), '0');
        } else {
            result += digits.substr(0, whole);
            result += '.';
            result += digits.substr(whole);
        }
    }
    return result;
}

double ParseInvariantFloat(std::string_view AText)
{
    std::string_view text = AText;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole trimmed text must be used up, so "1.5x" fails, as does a number out of range such
    // as "1e999". The message quotes the text untrimmed.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw Velmora::Core::EConvertError("'" + std::string(AText) + "' is not a valid floating point value");
    return value;
}

}
