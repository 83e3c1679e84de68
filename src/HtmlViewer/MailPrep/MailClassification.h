#pragma once

#include <stdexcept>

// The features by which the lenient preparation tells the story of a mail from the
// chrome around it (navigation, sharing, promotion, footers): hint texts and tokens,
// anchor terms of the chosen content node, text statistics of a subtree, layout and
// block kinds, story emphasis, the content container score, structural ancestors with
// their ancestry paths, layout signatures with their paths and windows, style-pair
// similarity and style runs, and the relatedness scores of two blocks.
//
// Everything reads the tree and the resolved styles and changes neither. All of it runs
// inside one extraction, whose context memoises what is asked again and again (styles,
// statistics, hint texts, paths and windows): the answers are those a fresh computation
// gives, and the work stays proportional to the tree.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

struct THtmlMailTextStats {
    int32_t TextLength = 0;
    int32_t LinkTextLength = 0;
    int32_t LongParagraphCount = 0;
    int32_t SentenceMarkCount = 0;
    int32_t HeadingCount = 0;
    int32_t ImageCount = 0;
    int32_t LinkCount = 0;
    int32_t ElementCount = 0;

    bool operator==(const THtmlMailTextStats&) const = default;
};

// max(0, TextLength - LinkTextLength).
double VisibleTextOf(const THtmlMailTextStats& AStats);
// LinkTextLength / TextLength; 1 without text.
double LinkRatioOf(const THtmlMailTextStats& AStats);

enum THtmlMailLayoutKind : uint8_t {
    mlkFlow,
    mlkRow,
    mlkColumn,
    mlkGrid,
    mlkTableRow,
    mlkTableSection,
    mlkImplicitRow,
};

enum THtmlMailBlockKind : uint8_t { mbkUnknown, mbkHeading, mbkHero, mbkLead, mbkBody, mbkMedia, mbkMeta };

// Inclusive positions in a container's full child list; -1 while nothing is found.
struct THtmlMailChildRange {
    bool Found = false;
    int32_t First = -1;
    int32_t Last = -1;
};

// A style whose every field is zero, false or empty (not the initial style).
const THtmlResolvedStyle& AllZeroResolvedStyle();

// The state of one extraction and its memo tables.
class EMailExtractionBudget : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class THtmlMailExtractionContext {
public:
    THtmlCssStylesheet* Stylesheet = nullptr;
    THtmlNode* Root = nullptr;
    THtmlNode* ContentNode = nullptr;
    // ContentNode and its ancestors below Root, innermost first; empty when ContentNode
    // is Root.
    std::vector<THtmlNode*> ContentPath;
    std::vector<std::string> AnchorTerms;

    // ResolveElementStyle through the memo.
    const THtmlResolvedStyle& Resolve(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle);
    // The walks that score and serialise candidates count a step per node they enter;
    // past WorkBudget steps Spend raises EMailExtractionBudget, so that a tree whose every
    // level is a candidate of its own (blocks nested thousands deep) ends the extraction
    // instead of scoring each level's subtree again.
    uint64_t WorkBudget = UINT64_MAX;
    uint64_t WorkSteps = 0;
    void Spend()
    {
        if (++WorkSteps > WorkBudget)
            throw EMailExtractionBudget("the primary-content extraction passed its work budget");
    }
    bool IsOnPath(const THtmlNode* ANode) const;
    void SetContentPath(std::vector<THtmlNode*> APath);

    struct TMemo;
    TMemo& Memo();
    THtmlMailExtractionContext();
    ~THtmlMailExtractionContext();
    THtmlMailExtractionContext(const THtmlMailExtractionContext&) = delete;
    THtmlMailExtractionContext& operator=(const THtmlMailExtractionContext&) = delete;

private:
    std::unique_ptr<TMemo> FMemo;
};

using TMailContext = THtmlMailExtractionContext;

// Styles resolved by extraction contexts on this thread (each resolution is made once
// per element and parent style), for tests that show the work grows with the tree.
uint64_t MailExtractionStyleResolutions();

// --- hint text and tokens
std::string ExtractItemTypeNames(std::string_view AItemType);
// The memoised texts and paths below stay valid for the life of the context.
const std::string& BuildElementHintText(TMailContext& AContext, const THtmlNode* ANode);
std::string BuildElementDescriptor(TMailContext& AContext, const THtmlNode* ANode);
bool IsIgnoredHintToken(std::string_view AToken);
bool IsDigitsOnly(std::string_view AText);
std::vector<std::string> ExtractHintTokens(std::string_view AText);
bool ContainsAnyToken(std::string_view AText, const std::vector<std::string_view>& AWords);
int CountSharedStoryWords(std::string_view A, std::string_view B);
int CountSharedDescriptorTokens(std::string_view A, std::string_view B);
// The same for the descriptors of two elements, their tokens taken once per extraction.
int CountSharedDescriptorTokensOf(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B);

// --- anchor terms
std::vector<std::string> CollectContentAnchorTerms(TMailContext& AContext, const THtmlNode* ANode);
std::string BuildSubtreeDescriptor(TMailContext& AContext, const THtmlNode* ANode, int ADepthLimit);
int CountAnchorTermHits(TMailContext& AContext, const THtmlNode* ANode);
double AnchorTermBonus(int AHits);
bool IsOnContentPath(const TMailContext& AContext, const THtmlNode* ANode);

// --- text statistics
THtmlMailTextStats CollectBlockTextStats(TMailContext& AContext, const THtmlNode* ANode);
THtmlMailTextStats AccumulateBlockTextStats(TMailContext& AContext, const THtmlNode* ANode,
    const THtmlResolvedStyle& AParentStyle, bool AInLink);
// The same walk with ANode resolved against AParentStyle (one of the relatedness
// scores).
THtmlMailTextStats CollectTextStats(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    bool AInLink);
void AddTextStats(THtmlMailTextStats& A, const THtmlMailTextStats& B);
std::string CollapseNodeText(std::string_view AText);
int CountSentenceMarks(std::string_view AText);
// Characters as the statistics count them (Unicode code points).
int32_t TextCharacterCount(std::string_view AText);

// --- kinds, emphasis, block kinds
THtmlMailLayoutKind DetectLayoutKind(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
bool IsHorizontalLayoutKind(THtmlMailLayoutKind AKind);
bool IsVerticalLayoutKind(THtmlMailLayoutKind AKind);
std::string LayoutKindName(THtmlMailLayoutKind AKind);
double ScoreStoryEmphasis(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    const THtmlMailTextStats& AStats);
bool IsLandmarkTag(std::string_view ATag);
bool IsLandmarkRole(std::string_view ARole);
THtmlMailBlockKind ClassifyBlockKind(TMailContext& AContext, const THtmlNode* ANode, const THtmlMailTextStats& AStats);
std::string BlockKindName(THtmlMailBlockKind AKind);
double ScoreBlockKindSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B);
const std::string& BuildBlockSignature(TMailContext& AContext, const THtmlNode* ANode);

// --- structural ancestor and ancestry paths
// The nearest structural element (a landmark, or an element whose hints name a story
// part) among ANode and its ancestors, at most MaxStructuralAncestorDistance elements up;
// null when there is none so near. The paths below run from it down to ANode and are kept
// per element, so the bound keeps what a tree of blocks nested hundreds deep stores in
// proportion to its elements; mails nest far less between two structural elements.
inline constexpr int MaxStructuralAncestorDistance = 64;
const THtmlNode* FindStructuralAncestor(TMailContext& AContext, const THtmlNode* ANode);
const std::vector<std::string>& BuildLandmarkPath(TMailContext& AContext, const THtmlNode* ANode);
const std::vector<std::string>& BuildStoryLandmarkPath(TMailContext& AContext, const THtmlNode* ANode);
const std::vector<std::string>& BuildBlockSignaturePath(TMailContext& AContext, const THtmlNode* ANode);
int CommonPrefixLength(const std::vector<std::string>& A, const std::vector<std::string>& B);
int CommonSuffixLength(const std::vector<std::string>& A, const std::vector<std::string>& B);
int CountOrderedMatches(const std::vector<std::string>& A, const std::vector<std::string>& B);
double ScoreLandmarkPathSimilarity(TMailContext& AContext, const THtmlNode* X, const THtmlNode* Y);
double ScoreStoryLandmarkPathSimilarity(TMailContext& AContext, const THtmlNode* X, const THtmlNode* Y);

// --- content container score
bool IsContentContainerTag(std::string_view ATag);
double ScoreContentContainer(TMailContext& AContext, const THtmlNode* AElement, std::string_view ATag,
    const THtmlMailTextStats& AStats);
double ScoreContentTagAndRole(std::string_view ATag, std::string_view ARole);
double ScoreContentHints(const THtmlNode* AElement);

// --- layout signatures and style runs
std::string ClassifyWidth(const THtmlResolvedStyle& AStyle);
std::string BuildLayoutSignature(TMailContext& AContext, const THtmlNode* AElement, const THtmlResolvedStyle& AStyle);
const std::vector<std::string>& BuildLayoutSignaturePath(TMailContext& AContext, const THtmlNode* ANode);
const THtmlNode* FindChildOnPath(const THtmlNode* AContainer, const THtmlNode* ANode);
const THtmlNode* FindRepeatingContainer(TMailContext& AContext, const THtmlNode* ANode);
const std::vector<std::string>& BuildBlockSignatureWindow(TMailContext& AContext, const THtmlNode* ANode);
const std::vector<std::string>& BuildLayoutSignatureWindow(TMailContext& AContext, const THtmlNode* ANode);
double ScoreLayoutSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B);
double ScoreStylePairSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlResolvedStyle& AStyleA,
    const THtmlNode* B, const THtmlResolvedStyle& AStyleB, THtmlMailLayoutKind AKind);
bool AreWidthClassesCompatible(std::string_view AAnchorClass, std::string_view ACandidate);
struct TStyleRun {
    bool Grown = false;
    int First = -1;
    int Last = -1;
};
TStyleRun ExpandStyleRun(const std::vector<THtmlResolvedStyle>& AStyles, const std::vector<double>& AScores,
    const std::vector<double>& ASimilarities, THtmlMailLayoutKind AKind, int AAnchor);
// The same over styles held elsewhere (the finders' listed children).
TStyleRun ExpandStyleRun(const std::vector<const THtmlResolvedStyle*>& AStyles, const std::vector<double>& AScores,
    const std::vector<double>& ASimilarities, THtmlMailLayoutKind AKind, int AAnchor);

// --- relatedness
double ScoreBlockSignatureSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B);
double ScoreHintSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B);
double ScoreLandmarkSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B);
double ScoreBlockRelatedness(TMailContext& AContext, const THtmlNode* AReference, const THtmlNode* AOther);
const THtmlNode* FindRepresentativeDescendant(TMailContext& AContext, const THtmlNode* ARoot,
    const THtmlResolvedStyle& AParentStyle, const THtmlNode* AReference);
double ScoreContentRelatedness(TMailContext& AContext, const THtmlNode* ANode);

// Shared small helpers.
std::string MailTagOf(const THtmlNode* ANode);
std::string MailRoleOf(const THtmlNode* ANode);
bool IsVisibleStyle(const THtmlResolvedStyle& AStyle);

}
