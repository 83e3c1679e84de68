#include "HtmlViewer/Scene/ItemTextTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace HtmlViewer;

namespace {

constexpr size_t MaxMoves = THtmlItemTextTokens::MaxPendingMoves;

// Boxes at offsets that do not add up exactly in floats, so that a sum of two moves
// applied at once would round apart from the moves applied one after the other.
std::vector<THtmlTextLayoutToken> Line(size_t ACount)
{
    std::vector<THtmlTextLayoutToken> tokens(ACount);
    for (size_t i = 0; i < ACount; ++i) {
        tokens[i].Text = "w" + std::to_string(i);
        const float left = 8.1f + 31.7f * static_cast<float>(i);
        const float top = 16383.3f + 17.9f * static_cast<float>(i / 9);
        tokens[i].Rect = { left, top, left + 29.3f, top + 17.9f };
    }
    return tokens;
}

// Each move as the eager walk did it: the left and right edges only for a horizontal move.
void MoveEach(std::vector<THtmlTextLayoutToken>& ATokens, float ADx, float ADy)
{
    for (THtmlTextLayoutToken& token : ATokens) {
        if (ADx != 0) {
            token.Rect.Left += ADx;
            token.Rect.Right += ADx;
        }
        token.Rect.Top += ADy;
        token.Rect.Bottom += ADy;
    }
}

void ExpectSameBits(const THtmlItemTextTokens& AList, const std::vector<THtmlTextLayoutToken>& AModel,
    const std::string& AWhat)
{
    ASSERT_EQ(AList.size(), AModel.size()) << AWhat;
    for (size_t i = 0; i < AModel.size(); ++i) {
        const TRectF& a = AList[i].Rect;
        const TRectF& b = AModel[i].Rect;
        ASSERT_TRUE(AList[i].Text == AModel[i].Text && a == b)
            << AWhat << " #" << i << ": " << a.Left << "," << a.Top << " - " << a.Right << "," << a.Bottom
            << " against " << b.Left << "," << b.Top << " - " << b.Right << "," << b.Bottom;
    }
}

}

// Runs of moves (Enter, paste, a line more while typing, undo) with reads in between or
// none: the boxes read back are those of a vector moved at once by each, to the bit, also
// when more moves come than the list keeps pending.
TEST(ItemTextTokens, MovesReadBackAsTheTokensMovedOneAfterTheOther)
{
    struct TRun {
        const char* Name;
        std::vector<std::pair<float, float>> Moves;
        size_t ReadAfter; // read a box after this many moves (0: only at the end)
    };
    const std::vector<TRun> runs = {
        { "one Enter", { { 0, 17.9f } }, 0 },
        { "Enter, a paste and an undo of both", { { 0, 17.9f }, { 0, 2313.7f }, { 0, -2313.7f }, { 0, -17.9f } }, 0 },
        { "moves down and across, read in between", { { 0, 17.9f }, { 3.3f, 0.1f }, { 0, -0.7f }, { -3.3f, 5 } }, 2 },
        { "more moves than the list keeps",
            { { 0, 17.9f }, { 0, 17.9f }, { 0, 0.3f }, { 0, 17.9f }, { 0.7f, 17.9f }, { 0, -35.8f }, { 0, 17.9f },
                { 0, 1.1f }, { 0, 17.9f } },
            0 },
        { "more moves than the list keeps, read after the first", std::vector<std::pair<float, float>>(MaxMoves + 3, { 0, 0.3f }),
            1 },
    };
    for (const TRun& run : runs) {
        std::vector<THtmlTextLayoutToken> model = Line(40);
        THtmlItemTextTokens list = Line(40);
        for (size_t m = 0; m < run.Moves.size(); ++m) {
            list.Move(run.Moves[m].first, run.Moves[m].second);
            MoveEach(model, run.Moves[m].first, run.Moves[m].second);
            if (run.ReadAfter == m + 1)
                ExpectSameBits(list, model, std::string(run.Name) + ", read in between");
        }
        EXPECT_LE(list.PendingMoveCount(), MaxMoves) << run.Name;
        ExpectSameBits(list, model, run.Name);
        EXPECT_EQ(list.PendingMoveCount(), 0u) << run.Name;
    }
}

// A move waits for a reader, and everything that hands tokens out or changes them gives
// them moved first; the size and a token's text do not need the move.
TEST(ItemTextTokens, EveryRoadToTheTokensSeesThePendingMove)
{
    const auto moved = [] {
        THtmlItemTextTokens list = Line(3);
        list.Move(0, 10);
        return list;
    };
    const float top = Line(3)[1].Rect.Top + 10;
    {
        THtmlItemTextTokens list = moved();
        EXPECT_EQ(list.size(), 3u);
        EXPECT_EQ(list.SourceAt(1).Text, "w1");
        EXPECT_EQ(list.PendingMoveCount(), 1u) << "the size and the source fields read the move";
    }
    {
        const THtmlItemTextTokens list = moved();
        const std::vector<THtmlTextLayoutToken>& tokens = list;
        EXPECT_EQ(tokens[1].Rect.Top, top) << "as a vector";
    }
    {
        THtmlItemTextTokens list = moved();
        float seen = 0;
        for (const THtmlTextLayoutToken& token : list)
            seen = token.Text == "w1" ? token.Rect.Top : seen;
        EXPECT_EQ(seen, top) << "in a walk";
    }
    {
        THtmlItemTextTokens list = moved();
        const THtmlItemTextTokens copy = list;
        EXPECT_EQ(copy[1].Rect.Top, top) << "a copy keeps the move";
        THtmlItemTextTokens taken = std::move(list);
        EXPECT_EQ(taken[1].Rect.Top, top) << "so does the list moved away";
    }
    {
        THtmlItemTextTokens list = moved();
        THtmlTextLayoutToken added;
        added.Rect = { 0, 500, 10, 510 };
        list.push_back(added);
        EXPECT_EQ(list[1].Rect.Top, top) << "a token added afterwards moves the others first";
        EXPECT_EQ(list[3].Rect.Top, 500) << "and is not moved itself";
    }
    {
        THtmlItemTextTokens list = moved();
        list = Line(3);
        EXPECT_EQ(list[1].Rect.Top, Line(3)[1].Rect.Top) << "new tokens do not take the old ones' move";
    }
    {
        THtmlItemTextTokens list = moved();
        list.clear();
        list.push_back(Line(1)[0]);
        EXPECT_EQ(list[0].Rect.Top, Line(1)[0].Rect.Top) << "nor after a clear";
    }
}
