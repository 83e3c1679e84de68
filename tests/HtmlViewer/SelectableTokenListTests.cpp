#include "HtmlViewer/Text/SelectableTokenList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace HtmlViewer;

namespace {

constexpr size_t Chunk = THtmlSelectableTextTokenList::ChunkTokens;

THtmlSelectableTextToken Token(const std::string& AText, float ATop)
{
    THtmlSelectableTextToken token;
    token.Text = AText;
    token.Rect = { 10, ATop, 30, ATop + 12 };
    token.LineOriginX = 10;
    return token;
}

std::vector<THtmlSelectableTextToken> Tokens(const std::string& APrefix, size_t ACount, float ATop)
{
    std::vector<THtmlSelectableTextToken> tokens;
    for (size_t i = 0; i < ACount; ++i)
        tokens.push_back(Token(APrefix + std::to_string(i), ATop + static_cast<float>(i)));
    return tokens;
}

// The list against a plain vector that takes every edit at once.
void ExpectSame(const THtmlSelectableTextTokenList& AList, const std::vector<THtmlSelectableTextToken>& AModel,
    const std::string& AWhat)
{
    ASSERT_EQ(AList.size(), AModel.size()) << AWhat;
    for (size_t i = 0; i < AModel.size(); ++i) {
        const THtmlSelectableTextToken& token = AList[i];
        const THtmlSelectableTextToken& model = AModel[i];
        ASSERT_TRUE(token.Text == model.Text && token.Rect.Left == model.Rect.Left && token.Rect.Top == model.Rect.Top
            && token.Rect.Right == model.Rect.Right && token.Rect.Bottom == model.Rect.Bottom
            && token.LineOriginX == model.LineOriginX)
            << AWhat << " #" << i << ": '" << token.Text << "' at " << token.Rect.Left << "," << token.Rect.Top
            << ", expected '" << model.Text << "' at " << model.Rect.Left << "," << model.Rect.Top;
    }
}

void SpliceModel(std::vector<THtmlSelectableTextToken>& AModel, size_t AFrom, size_t ATo,
    const std::vector<THtmlSelectableTextToken>& AAdded, float ADx, float ADy)
{
    AModel.erase(AModel.begin() + static_cast<std::ptrdiff_t>(AFrom), AModel.begin() + static_cast<std::ptrdiff_t>(ATo));
    AModel.insert(AModel.begin() + static_cast<std::ptrdiff_t>(AFrom), AAdded.begin(), AAdded.end());
    for (size_t i = AFrom + AAdded.size(); i < AModel.size(); ++i)
        ShiftSelectableToken(AModel[i], ADx, ADy);
}

}

// Each edit of a run replaces a stretch and moves what lies behind it; between edits some
// stretches are read (their chunks take their shifts) and others are not, so that later
// edits meet chunks with shifts of several edits still pending.
TEST(SelectableTokenList, SplicesReadBackAsAVectorThatTookEachEditAtOnce)
{
    struct TEdit {
        size_t From;
        size_t To;
        size_t Added;
        float Dx;
        float Dy;
        size_t ReadAt; // a token read after the edit
    };
    struct TRun {
        const char* Name;
        size_t Count;
        std::vector<TEdit> Edits;
    };
    const std::vector<TRun> runs = {
        { "Enter near the top: one token replaced by two, the rest a line lower",
            4 * Chunk, { { 3, 4, 2, 0, 14, 0 }, { 3, 5, 3, 0, 14, 2 * Chunk }, { 0, 0, 1, 0, 14, 4 * Chunk } } },
        { "a stretch across three chunks replaced by a short one, the rest higher",
            5 * Chunk, { { Chunk - 5, 3 * Chunk + 7, 4, 0, -300, 10 }, { 1, 2, 1, 2, 0, Chunk } } },
        { "a long paste splits its chunk", 3 * Chunk,
            { { Chunk + 1, Chunk + 2, 3 * Chunk, 0, 900, 0 }, { 5 * Chunk, 5 * Chunk + 1, 1, 0, 12, 5 * Chunk - 1 } } },
        { "a chunk nearly emptied joins the next", 4 * Chunk,
            { { Chunk, 2 * Chunk - 2, 0, 0, -40, Chunk }, { Chunk, Chunk + 1, 0, 0, -12, 0 } } },
        { "appended at the end and everything removed", 2 * Chunk,
            { { 2 * Chunk, 2 * Chunk, 5, 0, 0, 2 * Chunk + 4 }, { 0, 2 * Chunk + 5, 0, 0, 0, 0 } } },
        { "a short list, edits in its only chunk", 5, { { 0, 1, 2, 1, 1, 0 }, { 6, 6, 1, 0, 0, 3 }, { 2, 4, 0, 0, -3, 0 } } },
    };
    for (const TRun& run : runs) {
        THtmlSelectableTextTokenList list;
        std::vector<THtmlSelectableTextToken> model = Tokens("t", run.Count, 0);
        for (const THtmlSelectableTextToken& token : model)
            list.push_back(token);
        ExpectSame(list, model, std::string(run.Name) + ", filled");
        for (size_t e = 0; e < run.Edits.size(); ++e) {
            const TEdit& edit = run.Edits[e];
            const std::vector<THtmlSelectableTextToken> added = Tokens("e" + std::to_string(e) + "-", edit.Added, 5000);
            SpliceModel(model, edit.From, edit.To, added, edit.Dx, edit.Dy);
            list.Splice(edit.From, edit.To, std::vector<THtmlSelectableTextToken>(added), edit.Dx, edit.Dy);
            if (edit.ReadAt < model.size()) {
                EXPECT_EQ(list[edit.ReadAt].Rect.Top, model[edit.ReadAt].Rect.Top) << run.Name << ", edit " << e;
            }
        }
        const std::string what = std::string(run.Name) + ", after every edit";
        ExpectSame(list, model, what);
        // A copy and the list with every shift applied read the same.
        THtmlSelectableTextTokenList copy = list;
        copy.ApplyShifts();
        EXPECT_EQ(copy.PendingShiftCount(), 0u) << run.Name;
        ExpectSame(copy, model, what + ", shifts applied");
        // Appending after the edits puts the token behind the rest, where it was placed.
        list.push_back(Token("last", 7000));
        model.push_back(Token("last", 7000));
        ExpectSame(list, model, what + ", then appended");
    }
}

// An edit at the top of a long list leaves the tokens behind it untouched until their boxes
// are read: reading the edited stretch, or walking the texts, applies no shift behind it.
TEST(SelectableTokenList, AnEditNearTheTopLeavesTheShiftsBehindItUntilTheyAreRead)
{
    THtmlSelectableTextTokenList list;
    for (const THtmlSelectableTextToken& token : Tokens("t", 20 * Chunk, 0))
        list.push_back(token);
    list.Splice(2, 3, Tokens("new", 2, 2), 0, 14);
    EXPECT_EQ(list[2].Text, "new0");
    EXPECT_EQ(list[4].Rect.Top, 17.0f); // token 3, one line lower
    EXPECT_EQ(list.PendingShiftCount(), 19u);
    // A walk for a node reads the source fields only and moves nothing.
    const size_t last = list.size() - 1;
    for (size_t i = 4; i <= last; ++i)
        ASSERT_EQ(list.SourceAt(i).Text, "t" + std::to_string(i - 1));
    EXPECT_EQ(list.PendingShiftCount(), 19u);
    EXPECT_EQ(list[last].Text, "t" + std::to_string(20 * Chunk - 1));
    EXPECT_EQ(list[last].Rect.Top, static_cast<float>(20 * Chunk - 1) + 14);
    EXPECT_EQ(list.PendingShiftCount(), 18u);
}
