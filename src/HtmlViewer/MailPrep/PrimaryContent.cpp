/*
 * Finds the part of a mail that holds its main text and returns it as HTML. The mail's body and
 * style blocks are wrapped into a fresh document, and one walk over its tree passes text
 * statistics upward while keeping the best-scoring container. That node then goes to
 * SerializeWithContext, which fills the shared context before the story is written. When the walk
 * finds no candidate or an exception ends this road, a pattern search over the body text takes
 * over.
 */
#include "HtmlViewer/MailPrep/PrimaryContent.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/MailPrep/MailClassification.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/StoryRanges.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::Trim;
using Velmora::Core::TrimCopy;

// Holds references to the caller's variables, so every depth of the recursion competes for the
// same best node and score.
struct TCandidate {
    const THtmlNode*& BestNode;
    double& BestScore;
};

// The statistics walk of AccumulateBlockTextStats that also scores every content
// container as the walk leaves it (children before their parent). Recursion depth is
// bounded by the parser's nesting limit.
THtmlMailTextStats CollectCandidateStats(TMailContext& AContext, TCandidate& ACandidate, const THtmlNode* ANode,
    const THtmlResolvedStyle& AParentStyle, bool AInLink)
{
    THtmlMailTextStats stats;
    if (ANode == nullptr)
        return stats;
    if (ANode->Kind == hnText)
        return AccumulateBlockTextStats(AContext, ANode, AParentStyle, AInLink);
    if (ANode->Kind != hnElement) {
        for (int i = 0; i < ANode->Children.Count(); ++i)
            AddTextStats(stats, CollectCandidateStats(AContext, ACandidate, ANode->Children[i], AParentStyle, AInLink));
        return stats;
    }
    const std::string tag = MailTagOf(ANode);
    if (tag == "script" || tag == "style" || tag == "noscript" || tag == "template" || tag == "svg")
        return stats;
    const THtmlResolvedStyle& style = AContext.Resolve(ANode, AParentStyle);
    // A hidden element returns empty statistics, and since its children are not visited, no
    // container inside it can become the candidate.
    if (!IsVisibleStyle(style))
        return stats;
    const bool link = AInLink || tag == "a";
    if (tag == "img") {
        stats.ImageCount = 1;
        if (link)
            stats.LinkCount = 1;
        return stats;
    }
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        // Counted before the child is visited, so hidden and skipped child elements count as well.
        if (child->Kind == hnElement)
            ++stats.ElementCount;
        AddTextStats(stats, CollectCandidateStats(AContext, ACandidate, child, style, link));
    }
    // Nested blocks count separately: a section around one paragraph of 100 characters gives 2, so
    // a div around both passes the gate below although its text is shorter than 160.
    if ((tag == "p" || tag == "article" || tag == "section" || tag == "blockquote") && stats.TextLength >= 70)
        ++stats.LongParagraphCount;
    if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6' && stats.TextLength > 0)
        ++stats.HeadingCount;
    if (tag == "a" && (stats.LinkTextLength > 0 || stats.ImageCount > 0))
        ++stats.LinkCount;
    if (IsContentContainerTag(tag)) {
        const double score = ScoreContentContainer(AContext, ANode, tag, stats);
        // The comparison is strict, so on equal scores the container left first stays: the inner
        // one before its parent, the earlier sibling before the later.
        if (score > ACandidate.BestScore
            && (stats.TextLength >= 160 || stats.LongParagraphCount >= 2 || tag == "main" || tag == "article")) {
            ACandidate.BestScore = score;
            ACandidate.BestNode = ANode;
        }
    }
    return stats;
}

std::string SerializeWithContext(TMailContext& AContext, THtmlNode* ARoot, THtmlNode* AContentNode,
    const THtmlResolvedStyle& ARootStyle)
{
    // Root and ContentNode are set before the anchor terms are collected, and the path before
    // IsOnPath is asked.
    AContext.Root = ARoot;
    AContext.ContentNode = AContentNode;
    AContext.AnchorTerms = CollectContentAnchorTerms(AContext, AContentNode);
    std::vector<THtmlNode*> path;
    // Climbs from the content node and stops below the root: for an article in a div in the body,
    // the path is article, div.
    for (THtmlNode* node = AContentNode; node != nullptr && node != ARoot; node = node->Parent)
        path.push_back(node);
    AContext.SetContentPath(std::move(path));
    std::string result;
    for (int i = 0; i < ARoot->Children.Count(); ++i) {
        const THtmlNode* child = ARoot->Children[i];
        if (child->Kind == hnElement && AContext.IsOnPath(child))
            result += SerializeContentPath(AContext, child, ARootStyle);
    }
    return TrimCopy(result);
}

}

THtmlMailTextStats CollectCandidateStats(THtmlMailExtractionContext& AContext, const THtmlNode* ANode,
    const THtmlResolvedStyle& AParentStyle, bool AInLink, const THtmlNode*& ABestNode, double& ABestScore)
{
    TCandidate candidate { ABestNode, ABestScore };
    return CollectCandidateStats(AContext, candidate, ANode, AParentStyle, AInLink);
}

std::string SerializePrimaryContent(THtmlNode* ARoot, THtmlNode* AContentNode, const THtmlResolvedStyle& ARootStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ARoot == nullptr || AContentNode == nullptr)
        return {};
    // Unlike ExtractPrimaryContent, this leaves the context's WorkBudget at its default.
    TMailContext context;
    context.Stylesheet = AStylesheet;
    return SerializeWithContext(context, ARoot, AContentNode, ARootStyle);
}

std::string ExtractPrimaryContent(std::string_view AHtml)
{
    std::string content = ReplaceUnpairedSurrogates(SliceBodyInnerHtml(AHtml));
    if (Trim(content).empty())
        content = ReplaceUnpairedSurrogates(std::string(AHtml));
    // Taken from the whole mail, because the body slice leaves out style blocks that stand in the
    // head.
    const std::string styles = ExtractStyleBlocks(AHtml);
    std::string doc;
    // The fixed tags around styles and content take 61 bytes, so 80 spares a reallocation.
    doc.reserve(content.size() + styles.size() + 80);
    doc += "<html><head><meta charset=\"utf-8\">";
    doc += styles;
    doc += "</head><body>";
    doc += content;
    doc += "</body></html>";
    try {
        InjectPreparationFault(ppsPrimaryContentDom, doc);
        std::unique_ptr<THtmlCssStylesheet> stylesheet = BuildDocumentStylesheet(AHtml, 0);
        const std::unique_ptr<THtmlNode> tree = ParseHtmlTreeLight(doc);
        THtmlNode* body = FindFirstElementByTag(tree.get(), "body");
        if (body != nullptr) {
            TMailContext context;
            context.Stylesheet = stylesheet.get();
            // Grows with the document: 10,000 bytes give 105,536. The cast makes the product 64
            // bits wide.
            context.WorkBudget = 4 * static_cast<uint64_t>(doc.size()) + 65536;
            const THtmlResolvedStyle bodyStyle = context.Resolve(body, DefaultResolvedStyle());
            const THtmlNode* best = nullptr;
            // Low enough that a container with a negative score can still win.
            double bestScore = -1e30;
            // The walk resolves the body itself, so it starts from the default style and not from
            // bodyStyle.
            CollectCandidateStats(context, body, DefaultResolvedStyle(), false, best, bestScore);
            // This answer is final even when empty; the search below does not follow it.
            if (best != nullptr)
                return SerializeWithContext(context, body, const_cast<THtmlNode*>(best), bodyStyle);
        }
    } catch (const std::exception& error) {
        WriteComponentLog(MailHtmlLogChannel, std::string("lenient DOM primary-content extraction skipped: ") + error.what());
    }
    TRegExMatch match = CachedRegExMatch(content, "(?is)<main\\b[^>]*>(.*?)</main>");
    if (!match.Success)
        match = CachedRegExMatch(content, "(?is)<article\\b[^>]*>(.*?)</article>");
    if (match.Success && match.Groups.size() > 1)
        return TrimCopy(match.Groups[1].Value);
    return {};
}

}
