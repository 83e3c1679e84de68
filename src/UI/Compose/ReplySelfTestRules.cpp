/*
 * Judges measured times, texts, caret position and paragraph structure against fixed rules,
 * without keeping state between calls. The two limit checks return true and leave the detail text
 * alone when the figures hold; otherwise they fill it through one shared formatter and return
 * false. The typing check first reduces its sample lists to a percentile, a maximum and a first
 * value. The structure check climbs from text nodes to their enclosing blocks and then compares
 * places in the parent's child list; it only reads the tree.
 */
#include "UI/Compose/ReplySelfTestRules.h"

#include "HtmlViewer/Dom/HtmlNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Velmora::UI {

namespace {

// Formats twice: the first pass only measures, the second writes into a string of that size. The
// arguments pass through C varargs, so their types must match the format exactly, which is why
// callers cast the numbers and pass c_str(). A failed measurement gives an empty text.
std::string ReplyRuleFormat(const char* AFormat, auto... AValues)
{
    const int size = std::snprintf(nullptr, 0, AFormat, AValues...);
    std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
    // The extra unit is for the terminator, which lands on the one the string already keeps behind
    // its content.
    std::snprintf(text.data(), text.size() + 1, AFormat, AValues...);
    return text;
}

// The search begins with the node itself, so a block passed in is its own answer.
const HtmlViewer::THtmlNode* NearestReplyBlock(const HtmlViewer::THtmlNode* ANode)
{
    for (const HtmlViewer::THtmlNode* node = ANode; node != nullptr; node = node->Parent)
        if (node->IsTag("p") || node->IsTag("div") || node->IsTag("li"))
            return node;
    return nullptr;
}

// ANode may be null or a text node, both giving false; AOther is read unchecked and must be a
// valid element.
bool SameReplyTag(const HtmlViewer::THtmlNode* ANode, const HtmlViewer::THtmlNode* AOther)
{
    return ANode != nullptr && ANode->IsElement() && ANode->IsTag(AOther->TagName);
}

}

// Takes the samples by value because sorting would destroy the order in the caller's list, whose
// first entry AreReplyTypingLimitsMet reads as the first presentation.
int64_t NearestRankPercentile95(std::vector<int64_t> ASamples)
{
    if (ASamples.empty())
        return 0;
    std::sort(ASamples.begin(), ASamples.end());
    // With 20 samples, (1900 + 99) / 100 is 19, so index 18, the second largest, is taken. Below
    // 20 samples the result is the maximum.
    const auto count = static_cast<int64_t>(ASamples.size());
    // ceil(0.95 n) in whole numbers: (95 n + 99) / 100.
    int64_t index = std::max<int64_t>(0, (95 * count + 99) / 100 - 1);
    index = std::min(index, count - 1);
    return ASamples[static_cast<size_t>(index)];
}

// Counting from 1 leaves 0 free to mean equal: "abc" against "abd" gives 3, and so does "ab"
// against "abc".
int FirstDifferenceIndex(std::u16string_view AExpected, std::u16string_view AActual)
{
    const size_t shorter = std::min(AExpected.size(), AActual.size());
    for (size_t i = 0; i < shorter; ++i)
        if (AExpected[i] != AActual[i])
            return static_cast<int>(i + 1);
    if (AExpected.size() == AActual.size())
        return 0;
    return static_cast<int>(shorter + 1);
}

// Compares position by position without realigning, so one missing unit shifts all that follows:
// "abcd" against "bcd" gives 1 for the length and 3 for the positions, 4 in all.
int DifferenceCount(std::u16string_view AExpected, std::u16string_view AActual)
{
    const size_t shorter = std::min(AExpected.size(), AActual.size());
    int count = static_cast<int>(std::max(AExpected.size(), AActual.size()) - shorter);
    for (size_t i = 0; i < shorter; ++i)
        if (AExpected[i] != AActual[i])
            ++count;
    return count;
}

bool IsCaretAtDocumentOrigin(bool AHasSelection, const HtmlViewer::THtmlTextSourceRange& ASelection,
    uint64_t AFirstTextNodeId, double AScrollX, double AScrollY)
{
    // A node id of 0 stands for no text node and fails. Both ends must lie at offset 0 of the same
    // node, so a selected stretch fails as well.
    return AHasSelection && AFirstTextNodeId != 0 && ASelection.StartNodeId == AFirstTextNodeId
        && ASelection.EndNodeId == AFirstTextNodeId && ASelection.StartTextOffset == 0 && ASelection.EndTextOffset == 0
        && std::abs(AScrollX) <= 0.5 && std::abs(AScrollY) <= 0.5;
}

bool IsReplyLoadWithinLimit(int64_t ALoadMs, int64_t AMaximumMs, const TReplyLoadTimings& ATimings, std::string& ADetails)
{
    if (ALoadMs <= AMaximumMs)
        return true;
    // EVENTS is not measured but is what remains of the load after Begin and Show: 3000 with 400
    // and 600 gives 2000.
    ADetails = ReplyRuleFormat("LOAD=%lldms>%lldms BEGIN=%lldms SHOW=%lldms EVENTS=%lldms SIZING=%llums FORMAT=%llums "
                               "REFRESH=%llums KERNEL=%lldms ITEMS=%lldms PREPAINT=%lldms PREPARE=%lldms LAYERS=%lldms TRACE=%s",
        static_cast<long long>(ALoadMs), static_cast<long long>(AMaximumMs), static_cast<long long>(ATimings.Begin),
        static_cast<long long>(ATimings.Show), static_cast<long long>(ALoadMs - ATimings.Begin - ATimings.Show),
        static_cast<unsigned long long>(ATimings.Sizing), static_cast<unsigned long long>(ATimings.Format),
        static_cast<unsigned long long>(ATimings.Refresh), static_cast<long long>(ATimings.Kernel),
        static_cast<long long>(ATimings.Items), static_cast<long long>(ATimings.PrePaint),
        static_cast<long long>(ATimings.Prepare), static_cast<long long>(ATimings.Layers), ATimings.Trace.c_str());
    return false;
}

int64_t MaxSample(const std::vector<int64_t>& ASamples)
{
    // The empty case must be caught first, since max_element would return the end iterator, which
    // may not be read.
    return ASamples.empty() ? 0 : *std::max_element(ASamples.begin(), ASamples.end());
}

bool AreReplyTypingLimitsMet(const TReplyTypingFigures& AFigures, std::string& ADetails)
{
    const int64_t dispatchP95 = NearestRankPercentile95(AFigures.DispatchMs);
    const int64_t dispatchMax = MaxSample(AFigures.DispatchMs);
    const int64_t first = AFigures.PresentationMs.empty() ? 0 : AFigures.PresentationMs.front();
    const int64_t presentedP95 = NearestRankPercentile95(AFigures.PresentationMs);
    const int64_t presentedMax = MaxSample(AFigures.PresentationMs);
    // Every limit is inclusive, and an empty sample list contributes 0. The live paint figure is
    // in microseconds, the others are in milliseconds. The event figures are only reported below
    // and do not affect the result.
    if (AFigures.DispatchTotalMs <= ReplyDispatchTotalLimitMs && dispatchP95 <= ReplyDispatchP95LimitMs
        && dispatchMax <= ReplyDispatchMaxLimitMs && AFigures.LivePaintMaxUs <= ReplyLivePaintMaxLimitUs
        && first <= ReplyFirstPresentationLimitMs && presentedP95 <= ReplyPresentationP95LimitMs
        && presentedMax <= ReplyPresentationMaxLimitMs)
        return true;
    // The LIMIT part is fixed text, so changing a limit constant also means editing it here.
    ADetails = ReplyRuleFormat("INPUT_DISPATCH=%lldms INPUT_DISPATCH_P95=%lldms INPUT_DISPATCH_MAX=%lldms PAINT_MAX=%lldus "
                               "PAINT_PRESENTED_FIRST=%lldms PAINT_PRESENTED_P95=%lldms PAINT_PRESENTED_MAX=%lldms "
                               "EVENT_TOTAL=%lldms EVENT_P95=%lldms EVENT_MAX=%lldms "
                               "LIMIT=16ms_DISPATCH_AVG/32ms_DISPATCH_P95/60ms_DISPATCH_MAX/75ms_FIRST_PAINT/"
                               "100ms_PAINT_PRESENTED_P95/150ms_PAINT_PRESENTED_MAX MAX_DISPATCH_TRACE=%s TRACE=%s",
        static_cast<long long>(AFigures.DispatchTotalMs), static_cast<long long>(dispatchP95),
        static_cast<long long>(dispatchMax), static_cast<long long>(AFigures.LivePaintMaxUs), static_cast<long long>(first),
        static_cast<long long>(presentedP95), static_cast<long long>(presentedMax),
        static_cast<long long>(AFigures.EventTotalMs), static_cast<long long>(NearestRankPercentile95(AFigures.EventMs)),
        static_cast<long long>(MaxSample(AFigures.EventMs)), AFigures.MaxDispatchTrace.c_str(), AFigures.Log.c_str());
    return false;
}

bool IsRepeatedEnterStructureValid(const HtmlViewer::THtmlNode* AReplyNode, const HtmlViewer::THtmlNode* AFirstEnterNode,
    const HtmlViewer::THtmlNode* ASecondEnterNode)
{
    // The reply node and the second Enter's node need no comparison here: sharing a node would
    // mean sharing a block, which cannot stand at two places in the child list below.
    if (AReplyNode == nullptr || AFirstEnterNode == nullptr || ASecondEnterNode == nullptr || AReplyNode == AFirstEnterNode
        || AFirstEnterNode == ASecondEnterNode)
        return false;
    const HtmlViewer::THtmlNode* blockA = NearestReplyBlock(AReplyNode);
    const HtmlViewer::THtmlNode* blockB = NearestReplyBlock(AFirstEnterNode);
    const HtmlViewer::THtmlNode* blockC = NearestReplyBlock(ASecondEnterNode);
    // The parent is tested before its children are read, and all three blocks must be direct
    // siblings under it.
    if (blockA == nullptr || blockB == nullptr || blockC == nullptr || blockA->Parent == nullptr
        || blockA->Parent != blockB->Parent || blockA->Parent != blockC->Parent)
        return false;
    const HtmlViewer::THtmlNodeList& children = blockA->Parent->Children;
    const int index = children.IndexOf(blockA);
    // Three more children must follow the reply block: with index 4, entries 5, 6 and 7 are read,
    // so at least 8 children are needed.
    if (index < 0 || index + 3 >= children.Count())
        return false;
    // Places are compared by pointer, so a whitespace text node between the blocks would shift
    // them and fail the check.
    return children[index + 1] == blockB && children[index + 3] == blockC && SameReplyTag(children[index + 2], blockA)
        && SameReplyTag(blockB, blockA) && SameReplyTag(blockC, blockA);
}

}
