// Grid track lists and track sizing: tokens, repeat() expansion, minmax, fit-content and
// fr, and the bounds that keep hostile declarations cheap.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/KernelGridTracks.h"
#include "HtmlViewer/Style/CssValues.h"

using namespace HtmlViewer;

namespace {

// Checks the grid track functions from token splitting up to final sizes. A template is split into
// tokens, repeat() is expanded against the available width and gap, and the resulting tokens are
// measured as lengths, minimums or fr shares. Joined puts a token list back into one string with
// single spaces, so that a whole expansion can be compared with one literal. Three of the tests
// loop over tables of cases and stream the template text into a failure to name the case.
std::string Joined(const std::vector<std::string>& ATokens)
{
    std::string text;
    for (const std::string& token : ATokens)
        text += (text.empty() ? "" : " ") + token;
    return text;
}

TEST(KernelGridTracks, TokensAndExpansion)
{
    EXPECT_EQ(Joined(SplitGridTrackTokens("  10px\tminmax(10px, 1fr)\n[a b]  ")), "10px minmax(10px, 1fr) [a b]");
    // The result is the position just after the comma, not the comma itself: the first comma is
    // inside parentheses, the top-level one is at index 15, so 16 comes back. That leaves 0 free
    // to mean no comma.
    EXPECT_EQ(FindTopLevelComma("minmax(1px,2px), 3px"), 16u);
    EXPECT_EQ(FindTopLevelComma("a b"), 0u);
    struct TCase {
        const char* Text;
        float Available;
        float Gap;
        int Hint;
        // When null, the track count is checked instead of the text.
        const char* Expected;
    };
    // A count of 0 or one that is no number still gives one copy of the body, while a repeat()
    // without a comma stays a single unexpanded token. For auto-fill the count comes from the
    // minimum of the body: trunc((350 + 10) / (100 + 10)) = 3.
    const TCase cases[] = {
        { "repeat(3, 1fr 2fr)", 600, 0, 1, "1fr 2fr 1fr 2fr 1fr 2fr" },
        { "repeat(2, repeat(2, 10px))", 600, 0, 1, "10px 10px 10px 10px" },
        { "REPEAT(2, 5px) 1fr", 600, 0, 1, "5px 5px 1fr" },
        { "repeat(0, 10px)", 600, 0, 1, "10px" },
        { "repeat(x, 10px)", 600, 0, 1, "10px" },
        { "repeat(10px)", 600, 0, 1, "repeat(10px)" },
        { "repeat(auto-fill, minmax(100px, 1fr))", 350, 10, 1,
            "minmax(100px, 1fr) minmax(100px, 1fr) minmax(100px, 1fr)" },
        // minmax(auto, 1fr) has a minimum of 24: trunc((600 + 8) / (24 + 8)) = 19.
        { "repeat(auto-fit, minmax(auto, 1fr))", 600, 8, 4, nullptr },
    };
    for (const TCase& test : cases) {
        std::vector<std::string> tracks = ExpandGridTrackList(test.Text, test.Available, test.Gap, test.Hint);
        if (test.Expected != nullptr)
            EXPECT_EQ(Joined(tracks), test.Expected) << test.Text;
        else
            EXPECT_EQ(tracks.size(), 19u) << test.Text;
    }
}

TEST(KernelGridTracks, LengthsAndMinimums)
{
    // The second argument is the fallback for text that does not parse as a finite number;
    // surrounding spaces are allowed, a decimal comma is not.
    EXPECT_FLOAT_EQ(ParseGridNumber(" 1.5 ", 0), 1.5f);
    EXPECT_FLOAT_EQ(ParseGridNumber("1,5", 7), 7);
    EXPECT_FLOAT_EQ(ParseGridNumber("inf", 7), 7);
    EXPECT_FLOAT_EQ(ParseGridLength("25%", 400, 9), 100);
    EXPECT_FLOAT_EQ(ParseGridLength("fit-content(120px)", 400, 9), 120);
    EXPECT_FLOAT_EQ(ParseGridLength("2fr", 400, 9), 9);
    EXPECT_FLOAT_EQ(ParseGridLength("", 400, 9), 9);
    EXPECT_FLOAT_EQ(EstimateGridTrackMinSize("minmax(auto, 30px)", 400), 30);
    EXPECT_FLOAT_EQ(EstimateGridTrackMinSize("minmax(40px, 1fr)", 400), 40);
    EXPECT_FLOAT_EQ(EstimateGridTrackMinSize("auto", 400), 24);
    EXPECT_FLOAT_EQ(EstimateGridTrackMinSize("1fr", 400), 0);
    EXPECT_FLOAT_EQ(EstimateGridTrackMinSize("10%", 400), 40);
}

TEST(KernelGridTracks, SizingTable)
{
    struct TCase {
        const char* Template;
        float Available;
        float Gap;
        // The least number of tracks to return; missing ones come from AutoTracks, or are 24 wide
        // when that is empty and they have no content.
        int Minimum;
        const char* AutoTracks;
        std::vector<float> Min;
        std::vector<float> Max;
        std::vector<float> Expected;
    };
    // The 0.5fr track counts as 1fr, so 200 is split into 100 and 100. fit-content(200px) follows
    // max(min, min(max, 200)): 50 and 120 give 120, 250 and 300 give 250.
    const std::vector<TCase> cases = {
        { "1fr 2fr", 300, 0, 1, "", {}, {}, { 100, 200 } },
        { "100px 1fr", 400, 20, 1, "", {}, {}, { 100, 280 } },
        { "0.5fr 1fr", 200, 0, 1, "", {}, {}, { 100, 100 } },
        { "12pt 2em [name]", 400, 0, 1, "", {}, {}, { 12, 1, 1 } },
        { "fit-content(50%)", 400, 0, 1, "", {}, {}, { 1 } },
        { "fit-content(200px)", 400, 0, 1, "", { 50 }, { 120 }, { 120 } },
        { "fit-content(200px)", 400, 0, 1, "", { 250 }, { 300 }, { 250 } },
        { "minmax(100px, 300px)", 400, 0, 1, "", {}, {}, { 300 } },
        { "minmax(auto, max-content)", 400, 0, 1, "", { 30 }, { 90 }, { 90 } },
        { "100px", 400, 0, 3, "", {}, {}, { 100, 24, 24 } },
        { "100px", 400, 0, 3, "50px 60px", {}, {}, { 100, 50, 60 } },
        { "100px 100px", 400, 0, 1, "", {}, {}, { 100, 100 } },
        { "25%", 400, 0, 1, "", {}, {}, { 100 } },
        { "", 400, 0, 2, "", { 10, 0 }, { 80, 0 }, { 10, 24 } },
    };
    for (const TCase& test : cases) {
        std::vector<float> sizes
            = ResolveGridTrackSizes(test.Template, test.Available, test.Gap, test.Minimum, test.AutoTracks, test.Min, test.Max);
        ASSERT_EQ(sizes.size(), test.Expected.size()) << test.Template;
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_NEAR(sizes[i], test.Expected[i], 1e-3) << test.Template << " track " << i;
    }
}

// With fr tracks beside auto tracks, the auto tracks keep their contribution size and
// the fr tracks take the rest: together they fill the available size exactly.
TEST(KernelGridTracks, AutoAndFrTracksFillTheAvailableSize)
{
    struct TCase {
        const char* Template;
        float Available;
        float Gap;
        std::vector<float> Min;
        std::vector<float> Expected;
    };
    const std::vector<TCase> cases = {
        { "auto 1fr", 600, 0, { 80 }, { 80, 520 } },
        { "auto 1fr auto", 600, 10, { 50, 0, 70 }, { 50, 460, 70 } },
        { "auto 2fr 1fr", 400, 0, {}, { 24, 250.667f, 125.333f } },
    };
    for (const TCase& test : cases) {
        std::vector<float> sizes = ResolveGridTrackSizes(test.Template, test.Available, test.Gap, 1, "", test.Min, {});
        ASSERT_EQ(sizes.size(), test.Expected.size()) << test.Template;
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_NEAR(sizes[i], test.Expected[i], 1e-2) << test.Template << " track " << i;
        // A list of n tracks has n - 1 gaps. The size check above keeps the list from being empty
        // here, where the unsigned subtraction would wrap.
        const double total = std::accumulate(sizes.begin(), sizes.end(), 0.0) + test.Gap * (sizes.size() - 1);
        EXPECT_NEAR(total, test.Available, 1e-2) << test.Template;
    }
}

// Track lists are bounded: huge repeat() counts, auto repetitions in a huge width and
// deep nesting of repeat() and fit-content() cost no more than the bound.
TEST(KernelGridTracks, HostileTrackListsAreBounded)
{
    EXPECT_EQ(ExpandGridTrackList("repeat(5000, 1px)", 600, 0, 1).size(), MaxGridTrackTokens);
    EXPECT_EQ(ExpandGridTrackList("repeat(100000000, 1px 2px)", 600, 0, 1).size(), MaxGridTrackTokens);
    // A count beyond 32 bits is still read and capped, but one beyond 64 bits does not parse and
    // yields one copy, as repeat(x, 10px) does.
    EXPECT_EQ(ExpandGridTrackList("repeat(99999999999, 1px)", 600, 0, 1).size(), MaxGridTrackTokens);
    EXPECT_EQ(ExpandGridTrackList("repeat(999999999999999999999, 1px)", 600, 0, 1).size(), 1u);
    EXPECT_EQ(ExpandGridTrackList("repeat(auto-fill, 1px)", 1e9f, 0, 1).size(), MaxGridTrackTokens);
    // The quotient is about 3e38, far outside the range of int32_t, so the count has to be capped
    // before it is converted.
    EXPECT_EQ(CountAutoRepeatTracks("auto-fill", { "1px" }, 3e38f, 0, 1), static_cast<int32_t>(MaxGridTrackTokens));
    EXPECT_EQ(ResolveGridTrackSizes("repeat(100000000, 1px)", 600, 0, 1, "", {}, {}).size(), MaxGridTrackTokens);

    std::string nested;
    for (int i = 0; i < 200; ++i)
        nested += "repeat(2, ";
    nested += "10px" + std::string(200, ')');
    std::vector<std::string> tracks = ExpandGridTrackList(nested, 600, 0, 1);
    EXPECT_LE(tracks.size(), MaxGridTrackTokens);

    std::string fit;
    for (int i = 0; i < 100000; ++i)
        fit += "fit-content(";
    fit += "10px" + std::string(100000, ')');
    // Nesting this deep gives the fallback, not the inner 10px, and the resolver still sees one
    // track.
    EXPECT_FLOAT_EQ(ParseGridLength(fit, 600, 7), 7);
    EXPECT_EQ(ResolveGridTrackSizes(fit, 600, 0, 1, "", {}, {}).size(), 1u);

    // A body that is itself large is not copied past the byte bound.
    std::string wide = "repeat(1000, " + std::string(4000, 'x') + ")";
    tracks = ExpandGridTrackList(wide, 600, 0, 1);
    size_t bytes = 0;
    for (const std::string& track : tracks)
        bytes += track.size();
    // The last body appended may overshoot the bound, so one 4000-byte body and one more byte are
    // allowed on top; 1000 full copies would be 4,000,000 bytes.
    EXPECT_LE(bytes, MaxGridTrackListBytes + 4001);
}

}
