#include "HtmlViewer/Layout/DocumentWalk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/BlockEmission.h"
#include "HtmlViewer/Layout/ContentShapes.h"
#include "HtmlViewer/Layout/InlineBlockFallback.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/NewsletterContainers.h"
#include "HtmlViewer/Layout/TableRows.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/TemplateSections.h"
#include "HtmlViewer/Layout/TemplateTally.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Layout/WrapperTables.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/DefaultStyle.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/ComponentLog.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;

    bool HasCaptionChild(const THtmlNode* ATable)
    {
        for (int i = 0; i < ATable->Children.Count(); ++i)
            if (ATable->Children[i]->Kind == hnElement && ATable->Children[i]->IsTag("caption"))
                return true;
        return false;
    }

    bool TagIn(const std::string& ATag, std::initializer_list<const char*> ATags)
    {
        for (const char* tag : ATags)
            if (ATag == tag)
                return true;
        return false;
    }

    bool IsHeroLike(const std::string& AClass, const std::string& AId)
    {
        return AClass.find("u-row-container") != std::string::npos || AClass.find("hero") != std::string::npos
            || AClass.find("banner") != std::string::npos || AId.find("hero") != std::string::npos
            || AId.find("banner") != std::string::npos;
    }

    bool HasBackground(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, const std::string& AStyleText)
    {
        return AStyle.BackgroundColor != 0 || !AStyle.BackgroundImageUrl.empty() || !ANode->Attr("background").empty()
            || !ANode->Attr("bgcolor").empty() || AStyleText.find("background-image") != std::string::npos
            || AStyleText.find("background-color") != std::string::npos
            || AStyleText.find("background:") != std::string::npos;
    }

    bool HasChrome(const THtmlResolvedStyle& AStyle)
    {
        return AStyle.BackgroundColor != 0 || !AStyle.BackgroundImageUrl.empty() || AStyle.BorderWidth > 0
            || AStyle.BorderRadius > 0 || AStyle.HasShadow || AStyle.PaddingLeft > 0 || AStyle.PaddingTop > 0
            || AStyle.PaddingRight > 0 || AStyle.PaddingBottom > 0;
    }

    bool HasImageBelow(const THtmlNode* ANode)
    {
        bool found = false;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* AChild) {
            if (AChild != ANode && AChild->IsTag("img"))
                found = true;
            return !found;
        });
        return found;
    }

    int CountElementChildren(const THtmlNode* ANode)
    {
        int count = 0;
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            const THtmlNode* child = ANode->Children[i];
            if (child->Kind == hnElement && !child->IsTag("style") && !child->IsTag("script"))
                ++count;
        }
        return count;
    }

    // One link (within eight levels), no image, and no visible text outside links
    // (links, style and script are not looked into for text).
    bool IsSingleLinkWrapper(const THtmlNode* ANode)
    {
        if (ANode == nullptr)
            return false;
        int links = 0, images = 0;
        bool textOutside = false;
        struct TPending {
            const THtmlNode* Node;
            int Depth;
            bool TextIgnored;
        };
        std::vector<TPending> pending;
        for (int i = ANode->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ ANode->Children[i], 1, false });
        while (!pending.empty()) {
            TPending current = pending.back();
            pending.pop_back();
            const THtmlNode* node = current.Node;
            if (node->Kind == hnText) {
                if (current.TextIgnored)
                    continue;
                std::string text = node->Text;
                for (size_t at = text.find("\xC2\xA0"); at != std::string::npos; at = text.find("\xC2\xA0"))
                    text.replace(at, 2, " ");
                for (size_t at = Velmora::Core::AsciiFindIgnoreCase(text, "&nbsp;"); at != std::string::npos;
                     at = Velmora::Core::AsciiFindIgnoreCase(text, "&nbsp;"))
                    text.replace(at, 6, " ");
                textOutside = textOutside || !Trim(text).empty();
                continue;
            }
            if (node->Kind != hnElement)
                continue;
            if (current.Depth <= 8) {
                links += node->IsTag("a") ? 1 : 0;
                images += node->IsTag("img") ? 1 : 0;
            }
            bool ignored = current.TextIgnored || node->IsTag("a") || node->IsTag("style") || node->IsTag("script");
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back({ node->Children[i], current.Depth + 1, ignored });
        }
        return links == 1 && images == 0 && !textOutside;
    }

    bool IsSectionTag(const std::string& ATag)
    {
        return TagIn(ATag, { "div", "center", "section", "article" });
    }

    // The first child div, center, section or article that is hero-like and carries a
    // background in its markup.
    const THtmlNode* FindHeroContainerChild(const THtmlNode* ACell)
    {
        for (int i = 0; i < ACell->Children.Count(); ++i) {
            const THtmlNode* child = ACell->Children[i];
            if (child->Kind != hnElement || !IsSectionTag(AsciiLowerCase(child->TagName)))
                continue;
            if (!IsHeroLike(AsciiLowerCase(child->Attr("class")), AsciiLowerCase(child->Attr("id"))))
                continue;
            std::string styleText = AsciiLowerCase(child->Attr("style"));
            if (styleText.find("background-image") != std::string::npos
                || styleText.find("background-color") != std::string::npos
                || styleText.find("background:") != std::string::npos || !child->Attr("background").empty()
                || !child->Attr("bgcolor").empty())
                return child;
        }
        return nullptr;
    }

    // An empty container block that keeps a wrapper's padding as height.
    void AppendPaddingSpacer(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
        THtmlLayoutSectionKind ASection, float AHeight)
    {
        if (AHeight <= 0)
            return;
        THtmlResolvedStyle spacer = AStyle;
        spacer.MarginTop = spacer.MarginBottom = spacer.MarginLeft = spacer.MarginRight = 0;
        spacer.MarginLeftAuto = spacer.MarginRightAuto = false;
        spacer.PaddingTop = spacer.PaddingBottom = spacer.PaddingLeft = spacer.PaddingRight = 0;
        spacer.HeightPx = spacer.MinHeightPx = AHeight;
        AppendStyledBlock(AContext, mlbContainer, {}, {}, spacer, ASection, ANode, 0, AHeight);
    }

    // A quote with block structure of its own (paragraphs, divs, quotes, preformatted
    // text, sections).
    bool HasBlockQuoteStructure(const THtmlNode* ANode)
    {
        TTemplateTally tally = TallyTemplateDescendants(ANode);
        for (TTemplateTallyField field : { ttP, ttDiv, ttBlockquote, ttCenter, ttPre, ttSection, ttArticle })
            if (tally.Counts[field] > 0)
                return true;
        return false;
    }

    // The first table marked as a CSS-table fallback, the node itself included.
    const THtmlNode* FindCssTableFallbackTable(const THtmlNode* ANode)
    {
        const THtmlNode* found = nullptr;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* ANodeInTree) {
            if (found == nullptr && ANodeInTree->IsTag("table")
                && ANodeInTree->Attr("data-htmlviewer-css-table-fallback") == "1")
                found = ANodeInTree;
            return found == nullptr;
        });
        return found;
    }

    // The walk keeps its own stack: one frame per element whose children are being
    // visited, with the style they inherit and what follows the last of them, so that
    // a deeply nested mail costs heap, not thread stack.
    using TAfterChildren = std::function<void(const THtmlResolvedStyle& AStyle)>;

    // A frame's style is shared with a frame below it that has an equal one: a mail of
    // deeply nested alternating elements (b and p repaired into each other, up to the
    // parser's 512 open elements) repeats a few styles at every depth, and a copy per
    // frame made most of the walk's heap.
    using TFrameStyle = std::shared_ptr<const THtmlResolvedStyle>;

    struct TWalkFrame {
        const THtmlNode* Node = nullptr; // whose children are visited, or the one node
        bool SingleNode = false;
        int Next = 0;
        TFrameStyle Style;
        THtmlTextAlign Hint = mtaAuto;
        TAfterChildren After;
    };

    struct TDocumentWalk {
        THtmlLayoutBuildContext* Context = nullptr;
        // A deque: a frame stays where it is while frames are pushed above it.
        std::deque<TWalkFrame> Frames;
    };

    thread_local TDocumentWalk* ActiveWalk = nullptr;

    // The style for a frame pushed onto AWalk: the stored style of one of the frames
    // nearest the top when it equals AStyle, else a copy of AStyle.
    TFrameStyle FrameStyleFor(const TDocumentWalk& AWalk, const THtmlResolvedStyle& AStyle)
    {
        constexpr int NearestFrames = 4;
        int looked = 0;
        for (auto frame = AWalk.Frames.rbegin(); frame != AWalk.Frames.rend() && looked < NearestFrames; ++frame, ++looked)
            if (frame->Style.get() == &AStyle || *frame->Style == AStyle)
                return frame->Style;
        return std::make_shared<const THtmlResolvedStyle>(AStyle);
    }

    // The leaves (text, br, img, empty elements) the walk meets from here on before the
    // first element that starts a block by default: the runs still to come in the
    // current paragraph, as a text node or a leaf element seldom makes more than one.
    size_t CountLeavesAhead(const TDocumentWalk& AWalk)
    {
        size_t count = 0;
        std::vector<const THtmlNode*> pending;
        for (auto frame = AWalk.Frames.rbegin(); frame != AWalk.Frames.rend(); ++frame) {
            if (frame->SingleNode) {
                if (frame->Next == 0)
                    pending.push_back(frame->Node);
            } else {
                for (int i = frame->Node->Children.Count() - 1; i >= frame->Next; --i)
                    pending.push_back(frame->Node->Children[i]);
            }
            while (!pending.empty()) {
                const THtmlNode* node = pending.back();
                pending.pop_back();
                if (node->Kind == hnElement && IsBlockLevelTag(node->TagName) && !node->IsTag("br"))
                    return count;
                // A blank between two elements is a run of its own; a comment makes none.
                if (node->Kind == hnText || (node->Kind == hnElement && node->Children.Empty()))
                    ++count;
                for (int i = node->Children.Count() - 1; i >= 0; --i)
                    pending.push_back(node->Children[i]);
            }
        }
        return count;
    }

    // A long paragraph (a mail of short lines split by br) gathers hundreds of thousands
    // of runs while the parsed tree is alive; doubling the list holds the old and the new
    // copy at once. Once the list is long, reserve the runs still to come instead. The
    // list grows by an eighth at least, so a list that outgrows the guess is still copied
    // only a few times.
    void ReserveRunsAhead(THtmlLayoutBuildContext& AContext, const TDocumentWalk& AWalk)
    {
        // One node's visit may add more than one run: keep room for a few, or the list
        // doubles on its own.
        constexpr size_t CountFromRuns = 1 << 14;
        constexpr size_t Room = 16;
        std::vector<THtmlLayoutRun>& runs = AContext.PendingRuns;
        if (runs.size() < CountFromRuns || runs.capacity() - runs.size() >= Room)
            return;
        const size_t ahead = CountLeavesAhead(AWalk);
        runs.reserve(runs.size() + std::max(ahead + Room, runs.size() / 8));
    }

    // Visits ANode's children with AStyle and AHint, then runs AAfter; the children are
    // visited when the element's own visit has returned, before its next sibling.
    void VisitChildren(THtmlLayoutBuildContext&, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
        THtmlTextAlign AHint, TAfterChildren AAfter = {})
    {
        ActiveWalk->Frames.push_back({ ANode, false, 0, FrameStyleFor(*ActiveWalk, AStyle), AHint, std::move(AAfter) });
    }

    // When a list item's paragraph element sits in ul, ol, menu or dir, the list's
    // margins, border and padding indent the item.
    void ApplyListIndent(THtmlLayoutBuildContext& AContext, const THtmlNode* AItem, const THtmlResolvedStyle& AParentStyle)
    {
        const THtmlNode* list = AItem->Parent;
        if (list == nullptr || list->Kind != hnElement)
            return;
        std::string tag = AsciiLowerCase(list->TagName);
        if (!TagIn(tag, { "ul", "ol", "menu", "dir" }))
            return;
        float border = std::max(0.0f, AParentStyle.BorderWidth);
        THtmlLayoutBlock& block = AContext.CurrentBlock;
        block.MarginLeft += std::max(0.0f, AParentStyle.MarginLeft);
        block.MarginRight += std::max(0.0f, AParentStyle.MarginRight) + border + std::max(0.0f, AParentStyle.PaddingRight);
        float inset = border + std::max(0.0f, AParentStyle.PaddingLeft);
        if (inset > block.ListContentInset)
            block.ListContentInset = inset;
    }

    // An element with display image or an img tag.
    void VisitImage(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
        const THtmlResolvedStyle& AParentStyle, THtmlLayoutSectionKind ASection, const std::string& AClass)
    {
        float attributeWidth = Layout::ParseCssLengthPx(ANode->Attr("width"), 0);
        std::string url = Velmora::Core::TrimCopy(ReadImageSourceUrl(ANode, std::max(attributeWidth, AStyle.WidthPx)));
        if (!url.empty()) {
            float height = GetStyleHeightPx(ANode, AStyle);
            // The viewer fetches what the blocks and runs name: a tracking pixel left in
            // them would report the opening of the mail, so it leaves no trace at all.
            if (IsStatedTrackingPixelImage(attributeWidth > 0 ? attributeWidth : AStyle.WidthPx, height, url, ANode->Attr("alt")))
                return;
            if (IsImageInlineWithText(ANode, AParentStyle)) {
                AppendImageRun(AContext, ANode, AStyle);
                return;
            }
            if (AClass.find("button") != std::string::npos) {
                AppendStyledBlock(AContext, mlbButton, ANode->Attr("alt"), url, AStyle, mlsCta, ANode, attributeWidth, height);
                return;
            }
            AppendStyledBlock(AContext, mlbImage, ANode->Attr("alt"), url, AStyle, ASection, ANode, attributeWidth, height);
            return;
        }
        std::string alt = ANode->Attr("alt");
        if (!alt.empty())
            AppendTextRun(AContext, alt, AStyle, ANode);
    }

    // A phrase element (span, b, em, ...) of inline-block display without a size of its
    // own, holding inline text only, with text of its parent beside it.
    bool IsInlineBlockPhraseInText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
    {
        static const std::initializer_list<std::string_view> phraseTags = { "span", "b", "strong", "i", "em", "u",
            "font", "small", "big", "code", "mark", "label", "sup", "sub" };
        if (std::find(phraseTags.begin(), phraseTags.end(), ANode->TagName) == phraseTags.end())
            return false;
        if (AStyle.WidthPx > 0 || AStyle.WidthPercent > 0 || AStyle.MinWidthPx > 0 || AStyle.MinWidthPercent > 0
            || AStyle.HeightPx > 0 || AStyle.MinHeightPx > 0 || AStyle.WidthIntrinsicSize.Kind != misNone
            || AStyle.FloatKind != mfNone || AStyle.PositionKind != mpStatic)
            return false;
        const THtmlNode* parent = ANode->Parent;
        if (parent == nullptr || HasBlockLevelDescendantBesideBreaks(ANode) || HasDescendantTable(ANode))
            return false;
        std::vector<const THtmlNode*> pending { ANode };
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            for (int i = 0; i < node->Children.Count(); ++i) {
                const THtmlNode* child = node->Children[i];
                if (child->Kind != hnElement)
                    continue;
                if (child->IsTag("img") || child->IsTag("br") || child->IsTag("input") || child->IsTag("svg"))
                    return false;
                pending.push_back(child);
            }
        }
        for (int i = 0; i < parent->Children.Count(); ++i) {
            const THtmlNode* sibling = parent->Children[i];
            if (sibling != ANode && sibling->Kind == hnText && !Trim(sibling->Text).empty())
                return true;
        }
        return false;
    }

    // Whether the cell holds text in plain blocks and inline elements only (paragraphs,
    // divs and headings without a width of their own): such blocks shrink with the cell.
    bool HoldsOnlyPlainTextBlocks(const THtmlNode* ACell)
    {
        static const std::initializer_list<std::string_view> plainTags = { "p", "div", "h1", "h2", "h3", "h4", "h5",
            "h6", "br", "span", "b", "strong", "i", "em", "u", "a", "font", "small", "big", "sup", "sub", "code" };
        std::vector<const THtmlNode*> pending { ACell };
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            for (int i = 0; i < node->Children.Count(); ++i) {
                const THtmlNode* child = node->Children[i];
                if (child->Kind != hnElement)
                    continue;
                const std::string& tag = child->TagName;
                if (std::find(plainTags.begin(), plainTags.end(), tag) == plainTags.end() || !child->Attr("width").empty()
                    || AsciiLowerCase(child->Attr("style")).find("width") != std::string::npos)
                    return false;
                pending.push_back(child);
            }
        }
        return true;
    }

    // Whether the table or its cell paints a background or a border, so that its width
    // shows (blocks in a cell keep no margins, so a plain table of blocks stays as it was).
    bool ShowsOwnSurface(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, const THtmlNode* ACell,
        const THtmlResolvedStyle& ACellStyle)
    {
        const auto paints = [](const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
            return (AStyle.BackgroundColor >> 24) != 0 || !Trim(ANode->Attr("bgcolor")).empty() || AStyle.BorderWidth > 0
                || AStyle.HasLinearGradient || !Trim(AStyle.BackgroundImageUrl).empty();
        };
        return paints(ATable, ATableStyle) || paints(ACell, ACellStyle);
    }

    // A one-cell table whose width is auto (no width attribute or declaration on the
    // table or its cell) around inline content, or around plain text blocks when it
    // paints a surface of its own.
    bool IsShrinkToFitTextTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, const THtmlNode* ACell,
        const THtmlResolvedStyle& ACellStyle)
    {
        const auto widthless = [](const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
            return Trim(ANode->Attr("width")).empty() && AStyle.WidthPx <= 0 && AStyle.WidthPercent <= 0
                && AStyle.MinWidthPx <= 0 && AStyle.MinWidthPercent <= 0 && AStyle.WidthIntrinsicSize.Kind == misNone;
        };
        return ACell != nullptr && widthless(ATable, ATableStyle) && widthless(ACell, ACellStyle)
            && !ATableStyle.MarginLeftAuto && !ATableStyle.MarginRightAuto
            && (!HasBlockLevelDescendantBesideBreaks(ACell)
                || (ShowsOwnSurface(ATable, ATableStyle, ACell, ACellStyle) && HoldsOnlyPlainTextBlocks(ACell)))
            && !HasDescendantTable(ACell) && !HasOnlyBlankContent(ACell);
    }

    // A one-cell table of a width of its own around inline text alone, whose markup
    // leaves the cell's padding and spacing at their defaults: as a table it keeps the
    // 2 px spacing and 1 px padding around its text and places itself by its own
    // alignment, where a container made of its cell would take the cell's text-align
    // for its place.
    bool IsDefaultChromeTextTable(const THtmlNode* ATable, const THtmlNode* ACell)
    {
        return ACell != nullptr && ATable->Attr("cellpadding").empty() && ATable->Attr("cellspacing").empty()
            && !HasBlockLevelDescendantBesideBreaks(ACell) && !HasDescendantTable(ACell)
            && CountDescendantTags(ACell, "img", 1) == 0 && !HasOnlyBlankContent(ACell);
    }

    // A p without Word markers and without a box of its own: the tracking-pixel and
    // empty-paragraph rules apply only to such paragraphs.
    bool IsBarePlainParagraph(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
    {
        std::string classText = AsciiLowerCase(ANode->Attr("class"));
        std::string styleText = AsciiLowerCase(ANode->Attr("style"));
        return classText.find("msonormal") == std::string::npos && styleText.find("mso-") == std::string::npos
            && AStyle.HeightPx <= 0 && AStyle.MinHeightPx <= 0 && AStyle.PaddingLeft <= 0 && AStyle.PaddingTop <= 0
            && AStyle.PaddingRight <= 0 && AStyle.PaddingBottom <= 0 && AStyle.BorderWidth <= 0
            && AStyle.BackgroundColor == 0 && AStyle.BackgroundImageUrl.empty();
    }

    // A flex container without a box whose children are all block-like can be laid out
    // as its children in order, after an empty block that stands for it.
    bool IsFlattenableFlexContainer(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode,
        const THtmlResolvedStyle& AStyle)
    {
        if (!AStyle.IsFlexContainer || HasDescendantTable(ANode) || AStyle.BackgroundColor != 0
            || !AStyle.BackgroundImageUrl.empty() || AStyle.BorderWidth > 0 || AStyle.BorderRadius > 0
            || AStyle.HasShadow || AStyle.PaddingLeft > 0 || AStyle.PaddingTop > 0 || AStyle.PaddingRight > 0
            || AStyle.PaddingBottom > 0 || AStyle.FlexGap > 0)
            return false;
        int counted = 0;
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            const THtmlNode* child = ANode->Children[i];
            if (child->Kind == hnText) {
                std::string text = GetNodeText(child);
                if (!Trim(text).empty())
                    return false;
                continue;
            }
            if (child->Kind != hnElement)
                continue;
            std::optional<THtmlResolvedStyle> childStyleStorage;
            const THtmlResolvedStyle& childStyle
                = ResolveElementStyleRef(child, AStyle, AContext.Stylesheet, childStyleStorage);
            if (childStyle.Display == mdHidden)
                continue;
            ++counted;
            THtmlDisplayKind display = childStyle.Display;
            if (!(display == mdBlock || display == mdListItem || display == mdTableRow || display == mdImage
                    || display == mdButton || display == mdRule || childStyle.IsFlexContainer))
                return false;
        }
        return counted > 1;
    }

    // One item of a grid container: the element, its style and its content's HTML.
    struct TGridItem {
        const THtmlNode* Node = nullptr;
        THtmlResolvedStyle Style;
        std::string Html;
    };

    // The items of a grid container whose children are all elements displayed as blocks,
    // each with content a container block takes whole; false (and no items) otherwise.
    bool CollectGridItems(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
        std::vector<TGridItem>& AItems)
    {
        constexpr size_t MaxGridItems = 256;
        AItems.clear();
        if (!AStyle.IsGridContainer)
            return false;
        const auto decline = [&] {
            AItems.clear();
            return false;
        };
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            const THtmlNode* child = ANode->Children[i];
            if (child->Kind == hnText) {
                if (!Trim(GetNodeText(child)).empty())
                    return decline();
                continue;
            }
            if (child->Kind != hnElement)
                continue;
            TGridItem item;
            item.Node = child;
            item.Style = ResolveElementStyle(child, AStyle, AContext.Stylesheet);
            if (item.Style.Display == mdHidden)
                continue;
            if (!(item.Style.Display == mdBlock || item.Style.Display == mdListItem) || item.Style.FloatKind != mfNone
                || item.Style.PositionKind == mpAbsolute || AItems.size() == MaxGridItems)
                return decline();
            item.Html = Velmora::Core::TrimCopy(
                SerializeChildrenMergingEmptyLinks(child, item.Style, AContext.Stylesheet, MaxContainerContentLength));
            if (TextLengthWithoutCommentsExceeds(item.Html, MaxContainerContentLength) || !HasBalancedAnchors(item.Html))
                return decline();
            AItems.push_back(std::move(item));
        }
        return !AItems.empty();
    }

    // ANested is the nested HTML the steps before last produced for the element.
    void VisitBlockDisplay(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
        THtmlLayoutSectionKind ASection, const std::string& ATag, std::string& ANested)
    {
        // Tracking pixels, empty paragraphs, indented single children, section divs and
        // large padded wrappers are newsletter rules; the tracking-pixel paragraph keeps
        // its spacing as an empty container.
        if (ATag == "p" && IsBarePlainParagraph(ANode, AStyle) && IsTrackingPixelOnlyContent(ANode, AStyle)) {
            if (std::fabs(AStyle.MarginTop) > 0.01f || std::fabs(AStyle.MarginBottom) > 0.01f
                || std::fabs(AStyle.MarginLeft) > 0.01f || std::fabs(AStyle.MarginRight) > 0.01f)
                AppendStyledBlock(AContext, mlbContainer, {}, {}, AStyle, ASection, ANode, 0, 0);
            return;
        }
        if (ATag == "p" && IsBarePlainParagraph(ANode, AStyle) && HasOnlyBlankContent(ANode))
            return;
        // An indented single child keeps its inset as a container.
        if (IsSectionTag(ATag) && CountElementChildren(ANode) == 1 && !HasNonBlankTextChild(ANode)
            && (AStyle.MarginLeft > 0 || AStyle.MarginRight > 0) && AStyle.MarginLeft >= 0 && AStyle.MarginLeft <= 160
            && AStyle.MarginRight >= 0 && AStyle.MarginRight <= 160) {
            ANested = SerializeChildrenMergingEmptyLinks(
                ANode, AStyle, AContext.Stylesheet, ContainerContentLengthLimit(ANode));
            if (TryAppendContainerBlock(AContext, ANode, AStyle, ASection, ANested, 1))
                return;
        }
        if (IsDivSectionCandidate(ANode, AStyle, AContext.Stylesheet)) {
            // A section that paints its own background gets its children in a scope
            // whose box is reset, so the container's box is not drawn twice.
            bool background = AStyle.BackgroundColor != 0 || !AStyle.BackgroundImageUrl.empty()
                || !ANode->Attr("background").empty() || !ANode->Attr("bgcolor").empty();
            // Serialized only as far as the length check needs: a wrapper of the whole
            // mail is rejected for its length at every level of its nesting.
            const size_t limit = ContainerContentLengthLimit(ANode);
            ANested = background ? SerializeChildrenInResetScope(ANode, AStyle, AContext.Stylesheet, limit)
                                 : SerializeChildrenMergingEmptyLinks(ANode, AStyle, AContext.Stylesheet, limit);
            if (TryAppendContainerBlock(AContext, ANode, AStyle, ASection, ANested, 0))
                return;
        }
        // A wrapper too large for one container keeps its vertical padding as spacers
        // around its content.
        if (IsSectionTag(ATag) && !HasNonBlankTextChild(ANode) && (AStyle.PaddingTop > 0 || AStyle.PaddingBottom > 0)
            && AStyle.PaddingTop <= 200 && AStyle.PaddingBottom <= 200 && AStyle.PaddingLeft <= 0
            && AStyle.PaddingRight <= 0 && AStyle.BackgroundColor == 0 && AStyle.BackgroundImageUrl.empty()
            && !AStyle.HasLinearGradient && AStyle.BorderWidth <= 0 && !AStyle.HasShadow
            && TextLengthWithoutCommentsExceeds(ANested, MaxContainerContentLength) && HasDescendantTable(ANode)) {
            AppendPaddingSpacer(AContext, ANode, AStyle, ASection, AStyle.PaddingTop);
            VisitChildren(AContext, ANode, AStyle, mtaAuto, [&AContext, ANode, ASection](const THtmlResolvedStyle& AStyleAfter) {
                AppendPaddingSpacer(AContext, ANode, AStyleAfter, ASection, AStyleAfter.PaddingBottom);
            });
            return;
        }

        // A paragraph inside a list item continues the item; so does the item's first
        // block of another kind (a div), which starts on the marker's line.
        const bool markerOnly = AContext.PendingRuns.size() == 1
            && AContext.PendingRuns.front().Text == AContext.CurrentBlock.ListMarkerText;
        if ((ATag == "p" || (ATag == "div" && markerOnly)) && ANode->Parent != nullptr && ANode->Parent->IsTag("li")
            && AContext.CurrentKind == mlbListItem && !AContext.PendingRuns.empty()) {
            THtmlLayoutBlock& block = AContext.CurrentBlock;
            block.MarginTop = std::max(block.MarginTop, AStyle.MarginTop);
            block.MarginBottom = std::max(block.MarginBottom, AStyle.MarginBottom);
            if (AStyle.LineHeight > 0)
                block.LineHeight = AStyle.LineHeight;
            else if (block.LineHeight <= 0 && AStyle.FontSize > 0)
                block.LineHeight = 1.0625f * AStyle.FontSize;
            THtmlLayoutRun& first = AContext.PendingRuns.front();
            if (first.Text == block.ListMarkerText && first.LineHeight <= 0 && block.LineHeight > 0)
                first.LineHeight = block.LineHeight;
            VisitChildren(AContext, ANode, AStyle, mtaAuto);
            return;
        }
        if (IsTransparentWrapper(ANode, AStyle)) {
            VisitChildren(AContext, ANode, AStyle, mtaAuto);
            return;
        }

        THtmlLayoutBlockKind kind = mlbParagraph;
        int32_t level = 0;
        if (AStyle.HeadingLevel >= 1) {
            kind = mlbHeading;
            level = AStyle.HeadingLevel;
        } else if (ATag == "blockquote")
            kind = mlbQuote;
        else if (AStyle.PreserveWhitespace)
            kind = mlbPreformatted;
        BeginStyledBlock(AContext, kind, level, AStyle, ASection, ANode);
        ApplyEnclosingTableBox(AContext, ANode, AStyle);
        VisitChildren(AContext, ANode, AStyle, mtaAuto, [&AContext, ANode](const THtmlResolvedStyle& AStyleAfter) {
            if (AContext.PendingRuns.empty() && AContext.CurrentKind == mlbParagraph && IsEmptyBlockElement(ANode))
                AppendEmptyLineRun(AContext, AStyleAfter);
            FlushPendingParagraph(AContext);
        });
    }

    void VisitByDisplay(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
        const THtmlResolvedStyle& AParentStyle, THtmlLayoutSectionKind ASection, const std::string& ATag,
        THtmlTextAlign AHint, std::string& ANested)
    {
        switch (AStyle.Display) {
        case mdBlock:
            VisitBlockDisplay(AContext, ANode, AStyle, ASection, ATag, ANested);
            return;
        case mdListItem:
            BeginStyledBlock(AContext, mlbListItem, 1, AStyle, ASection, ANode);
            ApplyEnclosingTableBox(AContext, ANode, AStyle);
            ApplyListIndent(AContext, ANode, AParentStyle);
            AContext.CurrentBlock.ListMarkerText = BuildListMarkerText(ANode, AStyle, &AContext);
            if (!AContext.CurrentBlock.ListMarkerText.empty())
                AppendTextRun(AContext, AContext.CurrentBlock.ListMarkerText, AStyle, nullptr);
            VisitChildren(AContext, ANode, AStyle, mtaAuto, [&AContext](const THtmlResolvedStyle&) { FlushPendingParagraph(AContext); });
            return;
        case mdTable:
            if (ATag != "table") {
                std::string html = BuildCssTableFallbackHtml(ANode, AStyle, AContext.Stylesheet);
                if (!html.empty()) {
                    // The rewritten table is walked like one of the document; its tree
                    // stays with the build (the build's memos know its nodes).
                    std::shared_ptr<const THtmlNode> fragment = ParseHtmlTreeLight(html);
                    AContext.Fragments.push_back(fragment);
                    if (const THtmlNode* table = FindCssTableFallbackTable(fragment.get())) {
                        BuildLayoutBlocksFromDom(AContext, table, AStyle, AHint);
                        return;
                    }
                }
                VisitChildren(AContext, ANode, AStyle, mtaAuto);
                return;
            }
            break;
        case mdTableRow:
            if (const THtmlNode* table = FindOwningTable(ANode)) {
                if (!BuildTableRowBlock(AContext, ANode, AStyle, AParentStyle, ASection, table, AHint))
                    VisitChildren(AContext, ANode, AStyle, mtaAuto);
                return;
            }
            if (ATag != "tr")
                VisitChildren(AContext, ANode, AStyle, mtaAuto);
            return;
        case mdTableCell:
            if (ATag == "td" || ATag == "th") {
                if (!AContext.PendingRuns.empty())
                    AppendTextRun(AContext, " | ", AStyle, nullptr);
                VisitChildren(AContext, ANode, AStyle, mtaAuto);
                return;
            }
            break;
        default:
            break;
        }
        if (ATag == "br") {
            AppendLineBreakRun(AContext, ANode, AStyle);
            return;
        }
        // The horizontal margins and padding of an inline box take room in its line.
        const float startSpace = std::max(0.0f, AStyle.MarginLeft) + std::max(0.0f, AStyle.PaddingLeft);
        const float endSpace = std::max(0.0f, AStyle.MarginRight) + std::max(0.0f, AStyle.PaddingRight);
        if (AStyle.Display == mdInline && startSpace > 0)
            AppendInlineMarginSpacing(AContext, startSpace, AStyle, AStyle.PaddingLeft > 0);
        TAfterChildren after;
        if (AStyle.Display == mdInline && endSpace > 0)
            after = [&AContext, endSpace, padded = AStyle.PaddingRight > 0](const THtmlResolvedStyle& AStyleAfter) {
                AppendInlineMarginSpacing(AContext, endSpace, AStyleAfter, padded);
            };
        VisitChildren(AContext, ANode, AStyle, AHint, std::move(after));
    }

    void VisitElement(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
        THtmlTextAlign AHint)
    {
        // Preamble.
        THtmlResolvedStyle style = ResolveElementStyle(ANode, AParentStyle, AContext.Stylesheet);
        if (style.Display == mdHidden)
            return;
        // A phrase element set to inline-block within running text (a badge, a marked word)
        // stays in its line instead of becoming a block of its own.
        if (style.Display == mdBlock && style.IsInlineBlock && IsInlineBlockPhraseInText(ANode, style)) {
            style.Display = mdInline;
            style.IsInlineBlock = false;
        }
        if (style.BackgroundColor == 0)
            style.BackgroundColor = ReadInlineBackgroundColor(ANode);
        if (IsEmptyLink(ANode))
            return;
        THtmlLayoutSectionKind section = ClassifySectionKind(ANode, style);
        std::string tag = AsciiLowerCase(ANode->TagName);
        THtmlViewerFormControlKind controlKind = GetFormControlKind(ANode);
        std::string idText = AsciiLowerCase(Trim(ANode->Attr("id")));
        std::string classText = AsciiLowerCase(Trim(ANode->Attr("class")));
        std::string styleText = AsciiLowerCase(Trim(ANode->Attr("style")));

        if (tag == "body") {
            AContext.BodyStyle = style;
            AContext.HasBodyStyle = true;
            style.MarginTop = style.MarginBottom = style.MarginLeft = style.MarginRight = 0;
            style.PaddingTop = style.PaddingBottom = style.PaddingLeft = style.PaddingRight = 0;
            style.MarginLeftAuto = style.MarginRightAuto = false;
        }
        if (tag == "table" && AHint == mtaCenter) {
            style.MarginLeftAuto = style.MarginRightAuto = true;
            style.FloatKind = mfNone;
        } else if (tag == "table" && AHint == mtaRight)
            style.MarginLeftAuto = true;
        if (IsComponentLogEnabled() && IsHeroLike(classText, idText) && HasBackground(ANode, style, styleText)) {
            char line[96];
            std::snprintf(line, sizeof line, "%.8x", style.BackgroundColor);
            WriteComponentLog(MailHtmlLogChannel,
                "visit hero-node tag=" + tag + " display=" + std::to_string(style.Display) + " structured="
                    + (HasStructuredTemplateContent(ANode) ? "True" : "False") + " nestedTable="
                    + (HasDescendantTable(ANode) ? "True" : "False") + " bg="
                    + (!style.BackgroundImageUrl.empty() || styleText.find("background-image") != std::string::npos
                              || !ANode->Attr("background").empty()
                          ? "True"
                          : "False")
                    + " bgColor=" + line + " class=" + classText.substr(0, 80));
        }

        // Decision chain.
        if (ANode->Attr("data-htmlviewer-inherit") == "1" || ANode->Attr("data-htmlviewer-scope") == "1") {
            if (ANode->Attr("data-htmlviewer-cell") == "1" && AContext.Blocks.empty() && AContext.PendingRuns.empty())
                AContext.CellContent = true;
            std::string boxAlign = AsciiLowerCase(ANode->Attr("data-htmlviewer-box-align"));
            VisitChildren(AContext, ANode, style, boxAlign == "center" ? mtaCenter : boxAlign == "right" ? mtaRight : AHint);
            return;
        }
        if (controlKind != hfckNone) {
            if (style.Display == mdBlock)
                AppendFormControlBlock(AContext, ANode, style);
            else
                AppendFormControlRun(AContext, ANode, style);
            return;
        }
        const THtmlNode* cell = nullptr;
        if (tag == "table" && ANode->Attr("data-htmlviewer-promoted-container-source") == "1"
            && IsSingleCellTable(ANode, cell)) {
            std::optional<THtmlResolvedStyle> cellStyleStorage;
            const THtmlResolvedStyle& cellStyle
                = ResolveElementStyleRef(cell, style, AContext.Stylesheet, cellStyleStorage);
            THtmlResolvedStyle text = AParentStyle;
            text.FontSize = cellStyle.FontSize;
            text.FontFamily = cellStyle.FontFamily;
            text.FontColor = cellStyle.FontColor;
            text.Bold = cellStyle.Bold;
            text.Italic = cellStyle.Italic;
            text.Underline = cellStyle.Underline;
            text.StrikeThrough = cellStyle.StrikeThrough;
            text.Monospace = cellStyle.Monospace;
            text.PreserveWhitespace = cellStyle.PreserveWhitespace;
            text.PreserveLineBreaks = cellStyle.PreserveLineBreaks;
            text.NoWrapText = cellStyle.NoWrapText;
            text.LetterSpacing = cellStyle.LetterSpacing;
            text.LineHeight = cellStyle.LineHeight;
            text.TextAlign = cellStyle.TextAlign;
            text.TextDirection = cellStyle.TextDirection;
            text.UnicodeBidiKind = cellStyle.UnicodeBidiKind;
            text.TextTransform = cellStyle.TextTransform;
            text.WordBreakKind = cellStyle.WordBreakKind;
            text.OverflowWrapKind = cellStyle.OverflowWrapKind;
            VisitChildren(AContext, cell, text, mtaAuto);
            return;
        }
        if (style.Display == mdRule) {
            AppendStyledBlock(AContext, mlbRule, {}, {}, style, section, ANode, 0, 0);
            return;
        }
        if (style.Display == mdImage || tag == "img") {
            VisitImage(AContext, ANode, style, AParentStyle, section, classText);
            return;
        }

        // Non-image elements.
        if (style.Display == mdButton) {
            THtmlLayoutButton button;
            if (BuildButtonFromElement(ANode, AParentStyle, AContext.Stylesheet, button))
                AppendStyledBlock(AContext, mlbButton, button.Caption, button.Target, button.Style, mlsCta, ANode, 0, 0);
            else
                AppendStyledBlock(AContext, mlbButton, CleanButtonText(GetNodeText(ANode)), ANode->Attr("href"), style,
                    mlsCta, ANode, 0, 0);
            return;
        }
        if (tag == "a" && style.IsInlineBlock && !ANode->Attr("href").empty() && !HasImageBelow(ANode)) {
            std::string caption = CleanButtonText(GetNodeText(ANode));
            if (!caption.empty() && HasChrome(style)) {
                AppendStyledBlock(AContext, mlbButton, caption, ANode->Attr("href"), style, mlsCta, ANode, 0, 0);
                return;
            }
        }
        // The HTML the serializing steps below last produced for the element.
        std::string nested;
        auto serializeChildren = [&](const THtmlResolvedStyle& AStyle) {
            nested = SerializeChildrenMergingEmptyLinks(ANode, AStyle, AContext.Stylesheet);
            return nested;
        };
        // A grid container: its box, then each item as a container of its own content, which
        // the kernel places in the grid's tracks.
        if (style.IsGridContainer) {
            std::vector<TGridItem> items;
            if (CollectGridItems(AContext, ANode, style, items)) {
                AppendStyledBlock(AContext, mlbContainer, {}, {}, style, section, ANode, 0, 0);
                for (const TGridItem& item : items) {
                    if (item.Html.empty()
                        || !TryAppendContainerBlock(AContext, item.Node, item.Style, mlsNone, item.Html, 1))
                        AppendStyledBlock(AContext, mlbContainer, {}, {}, item.Style, mlsNone, item.Node, 0, 0);
                }
                return;
            }
        }
        if (tag == "blockquote" && (HasBlockQuoteStructure(ANode) || HasStructuredTemplateContent(ANode))) {
            std::string html = serializeChildren(style);
            if (!html.empty() && TryAppendContainerBlock(AContext, ANode, style, section, html, 1))
                return;
        }
        if (tag == "a" && style.Display == mdBlock && !style.IsInlineBlock && !style.IsFlexContainer
            && HasMultipleBlockContentChildren(ANode)
            && TryAppendContainerBlock(AContext, ANode, style, section, serializeChildren(style), 1))
            return;
        if (TagIn(tag, { "div", "center", "section", "article" }) && !style.IsFlexContainer
            && IsHeroLike(classText, idText) && HasBackground(ANode, style, styleText)
            && TryAppendContainerBlock(AContext, ANode, style, section, serializeChildren(style), 0))
            return;
        if (tag == "td" || tag == "th") {
            // A cell around a hero box offers the box as the container.
            if (const THtmlNode* hero = FindHeroContainerChild(ANode)) {
                std::string html = serializeChildren(style);
                std::optional<THtmlResolvedStyle> heroStyleStorage;
                const THtmlResolvedStyle& heroStyle
                    = ResolveElementStyleRef(hero, style, AContext.Stylesheet, heroStyleStorage);
                if (TryAppendContainerBlock(AContext, hero, heroStyle, section, html, 0))
                    return;
            }
            bool templateCell = idText.rfind("template", 0) == 0
                || ContainsAnyText(classText, { "container", "columnwrapper", "columncontainer", "headercontainer",
                                                  "bodycontainer", "footercontainer" });
            if (templateCell && (HasDescendantTable(ANode) || HasStructuredTemplateContent(ANode))
                && TryAppendContainerBlock(AContext, ANode, style, section, serializeChildren(style), 0))
                return;
            bool decoratedCell = style.BackgroundColor != 0 || !style.BackgroundImageUrl.empty()
                || !Trim(ANode->Attr("background")).empty() || !Trim(ANode->Attr("bgcolor")).empty();
            if (decoratedCell && HasStructuredTemplateContent(ANode)
                && TryAppendContainerBlock(AContext, ANode, style, section, serializeChildren(style), 0))
                return;
        }
        if (style.IsFlexContainer) {
            if (IsFlattenableFlexContainer(AContext, ANode, style)) {
                AppendStyledBlock(AContext, mlbContainer, {}, {}, style, section, ANode, 0, 0);
                VisitChildren(AContext, ANode, style, mtaAuto);
                return;
            }
            std::string html = BuildFlexContainerTableHtml(ANode, style, AContext.Stylesheet, AContext.BaseStyle.WidthPx);
            nested = html;
            if (!html.empty() && TryAppendContainerBlock(AContext, ANode, style, section, html, 1))
                return;
            if (CountElementChildren(ANode) == 1) {
                THtmlTextAlign hint = AHint;
                if (style.FlexDirection == mfdRow) {
                    if (style.FlexJustify == mfjCenter || style.FlexJustify == mfjSpaceAround
                        || style.FlexJustify == mfjSpaceEvenly)
                        hint = mtaCenter;
                    else if (style.FlexJustify == mfjEnd)
                        hint = mtaRight;
                }
                VisitChildren(AContext, ANode, style, hint);
                return;
            }
        }
        // A block link box with structure of its own.
        if (tag == "a" && (style.Display == mdBlock || style.Display == mdButton) && HasChrome(style)
            && HasStructuredTemplateContent(ANode)
            && TryAppendContainerBlock(AContext, ANode, style, section, serializeChildren(style), 0))
            return;
        if (style.Display == mdBlock) {
            std::string html = BuildInlineBlockFallbackHtml(ANode, style, AContext.Stylesheet, AContext.BaseStyle.WidthPx);
            nested = html;
            if (!html.empty() && TryAppendContainerBlock(AContext, ANode, style, section, html, 1))
                return;
        }
        THtmlResolvedStyle merged;
        THtmlResolvedStyle cellStyle;
        if (tag == "table" && IsSingleCellWrapperTable(ANode, style, AContext.Stylesheet, cell, cellStyle)) {
            merged = MergeWrapperStyle(style, cellStyle);
            const THtmlNode* parent = ANode->Parent;
            if (parent != nullptr && parent->Kind == hnElement && parent->Attr("data-htmlviewer-inherit") == "1"
                && (AParentStyle.TextAlign == mtaCenter
                    || AsciiLowerCase(parent->Attr("data-htmlviewer-box-align")) == "center"))
                merged.MarginLeftAuto = merged.MarginRightAuto = true;
            // A center element or align attribute around the table centres it as well.
            const std::string ownAlign = AsciiLowerCase(ANode->Attr("align"));
            if ((ownAlign.empty() || ownAlign == "center") && IsCentredByEnclosingAlignment(ANode))
                merged.MarginLeftAuto = merged.MarginRightAuto = true;
            THtmlLayoutButton button;
            if (IsSingleLinkWrapper(cell) && BuildButtonFromElement(ANode, AParentStyle, AContext.Stylesheet, button)) {
                std::string width;
                bool widthless = ANode->Attr("width").empty() && ANode->Attr("class").empty() && ANode->Attr("id").empty()
                    && (!TryGetInlineStyleValue(ANode->Attr("style"), "width", width) || AsciiLowerCase(width) == "auto");
                bool autoSized = button.AutoSized;
                if (!autoSized && widthless && (merged.BorderRadius > 0 || merged.HasShadow || merged.BorderWidth > 0)) {
                    autoSized = true;
                    button.Style.WidthPx = button.Style.WidthPercent = 0;
                }
                bool wasInlineBlock = button.Style.IsInlineBlock;
                if (autoSized)
                    button.Style.IsInlineBlock = true;
                // A centred cell centres its link within the table's width; a table without
                // a width is only as wide as the link, so that moves nothing.
                const bool tableSized = !ANode->Attr("width").empty() || style.WidthPx > 0 || style.WidthPercent > 0;
                if (!wasInlineBlock) {
                    button.Style.MarginLeftAuto = merged.MarginLeftAuto;
                    button.Style.MarginRightAuto = merged.MarginRightAuto;
                } else if (cellStyle.TextAlign == mtaCenter && tableSized)
                    button.Style.MarginLeftAuto = button.Style.MarginRightAuto = true;
                for (THtmlTextAlign align : { GetEnclosingCellAlign(ANode), AHint }) {
                    if (align == mtaCenter)
                        button.Style.MarginLeftAuto = button.Style.MarginRightAuto = true;
                    else if (align == mtaRight)
                        button.Style.MarginLeftAuto = true;
                }
                AppendStyledBlock(AContext, mlbButton, button.Caption, button.Target, button.Style, mlsCta, ANode, 0, 0);
                return;
            }
            // The wrapper's cell as one container with the merged box; a table without a
            // width around inline content stays a table, which shrinks to its content, and
            // so does a floating table (a container does not float).
            if (style.FloatKind == mfNone && IsPromotableSection(cell, AContext.Stylesheet)
                && !IsSingleImageCellTable(ANode) && !IsShrinkToFitTextTable(ANode, style, cell, cellStyle)
                && !IsDefaultChromeTextTable(ANode, cell)) {
                nested = SerializeChildrenMergingEmptyLinks(cell, merged, AContext.Stylesheet);
                if (TryAppendContainerBlock(AContext, cell, merged, section, nested, 0))
                    return;
            }
        }
        // A one-column wrapper table, and then a section element of a newsletter tool,
        // as one container of its own HTML (marked, so that it is not promoted again).
        for (bool toolSection : { false, true }) {
            // A table with a caption stays a table: the container's HTML is its cells', and
            // the caption's words would be lost with the rest of the table.
            bool candidate = toolSection ? IsTemplateSectionElement(ANode, style)
                                         : tag == "table" && style.FloatKind == mfNone && !HasCaptionChild(ANode)
                    && IsSingleColumnWrapperTable(ANode, style, AContext.Stylesheet);
            if (!candidate || !IsPromotableSection(ANode, AContext.Stylesheet))
                continue;
            // A table without a width around inline content stays a table here too.
            const THtmlNode* onlyCell = nullptr;
            if (!toolSection && IsSingleCellTable(ANode, onlyCell)
                && (IsDefaultChromeTextTable(ANode, onlyCell)
                    || IsShrinkToFitTextTable(ANode, style, onlyCell, ResolveElementStyle(onlyCell, style, AContext.Stylesheet))))
                continue;
            nested = BuildPromotedContainerSource(ANode, style, AContext.Stylesheet, AContext.BaseStyle.WidthPx);
            THtmlResolvedStyle sectionStyle = style;
            const THtmlNode* sectionCell = nullptr;
            if (tag == "table" && IsSingleCellTable(ANode, sectionCell)) {
                sectionStyle = MergeWrapperStyle(style, ResolveElementStyle(sectionCell, style, AContext.Stylesheet));
                if (toolSection && (style.WidthPx > 0 || style.WidthPercent > 0)) {
                    // The container takes the section's width; its table fills it.
                    sectionStyle.WidthPx = style.WidthPx > 0 ? style.WidthPx : 0;
                    sectionStyle.WidthPercent = style.WidthPx > 0 ? 0 : style.WidthPercent;
                    sectionStyle.BoxSizingKind = mbxBorderBox;
                    nested = ForceFirstTableFullWidth(nested);
                }
            }
            // The container draws the table's border around the table itself: the nested
            // table draws it no second time inside.
            if (tag == "table" && (sectionStyle.BorderWidth > 0 || sectionStyle.BorderEdges != 0))
                nested = ClearFirstTableBorder(nested);
            // Laid out as rows, a table without a background of its own shows the nearest
            // ancestor's (a dark band around a hero table); its container does the same.
            if (tag == "table" && sectionStyle.BackgroundColor == 0 && Velmora::Core::Trim(sectionStyle.BackgroundImageUrl).empty())
                sectionStyle.BackgroundColor = NearestAncestorBackground(ANode, AContext.Stylesheet);
            if (TryAppendContainerBlock(AContext, ANode, sectionStyle, section, nested, 0))
                return;
        }
        if (TryCollapseSingleCellTable(ANode, style, AContext.Stylesheet, cell, merged)) {
            VisitChildren(AContext, cell, merged, AHint);
            return;
        }
        VisitByDisplay(AContext, ANode, style, AParentStyle, section, tag, AHint, nested);
    }

}

void BuildLayoutBlocksFromDom(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode,
    const THtmlResolvedStyle& AParentStyle, THtmlTextAlign AHint)
{
    if (ANode == nullptr)
        return;
    // Within a walk of the same build the node is visited next, as the rest of the
    // element that asked for it.
    if (ActiveWalk != nullptr && ActiveWalk->Context == &AContext) {
        ActiveWalk->Frames.push_back({ ANode, true, 0, FrameStyleFor(*ActiveWalk, AParentStyle), AHint, {} });
        return;
    }
    TDocumentWalk walk;
    walk.Context = &AContext;
    walk.Frames.push_back({ ANode, true, 0, std::make_shared<const THtmlResolvedStyle>(AParentStyle), AHint, {} });
    struct TRestore {
        TDocumentWalk* Outer;
        ~TRestore() { ActiveWalk = Outer; }
    } restore { ActiveWalk };
    ActiveWalk = &walk;
    while (!walk.Frames.empty()) {
        ReserveRunsAhead(AContext, walk);
        TWalkFrame& frame = walk.Frames.back();
        const THtmlNode* node = nullptr;
        if (frame.SingleNode) {
            if (frame.Next++ == 0)
                node = frame.Node;
        } else if (frame.Next < frame.Node->Children.Count()) {
            node = frame.Node->Children[frame.Next++];
        }
        if (node == nullptr) {
            TWalkFrame done = std::move(frame);
            walk.Frames.pop_back();
            if (done.After)
                done.After(*done.Style);
            continue;
        }
        switch (node->Kind) {
        case hnText:
            AppendTextRun(AContext, node->Text, *frame.Style, node);
            break;
        case hnElement:
            VisitElement(AContext, node, *frame.Style, frame.Hint);
            break;
        default:
            VisitChildren(AContext, node, *frame.Style, frame.Hint);
            break;
        }
    }
}

}
