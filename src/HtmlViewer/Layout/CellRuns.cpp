/*
 * Flattens the content of a table cell into a list of text, image and form-control runs, with line
 * and paragraph ends written as break characters into the text. CollectCellRuns walks the tree
 * recursively; the helpers before it tell whether the runs show anything yet, whether a br has
 * content after it and whether an image stands among other content. The run list is the shared
 * state: how it ends decides which break is added, so nodes must be collected in document order.
 * Questions about content not yet collected are answered from the nodes and their resolved styles.
 */
#include "HtmlViewer/Layout/CellRuns.h"
#include "HtmlViewer/Layout/BlockEmission.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Forms/FormControlQueries.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/StyleResolution.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    // Three kinds of break end a line in a cell: this one for a br and for the line form, "\r\n"
    // between ordinary blocks, and the paragraph separator after a p with room below it.
    // EndsWithBreak must know all of them.
    constexpr std::string_view LineSeparator = "\u2028";
    constexpr std::string_view ParagraphSeparator = "\u2029";
    constexpr std::string_view NoBreakSpace = "\u00A0";

    bool IsBlank(std::string_view AText)
    {
        return Trim(AText).empty();
    }

    bool EndsWith(std::string_view AText, std::string_view ASuffix)
    {
        return AText.size() >= ASuffix.size() && AText.substr(AText.size() - ASuffix.size()) == ASuffix;
    }

    std::string NoBreakSpacesAsBlanks(std::string_view AText)
    {
        std::string text;
        text.reserve(AText.size());
        for (size_t i = 0; i < AText.size(); ++i) {
            if (AText.compare(i, NoBreakSpace.size(), NoBreakSpace) == 0) {
                text += ' ';
                // The character takes more than one byte in UTF-8; the loop steps over one of them
                // itself, so the others are skipped here.
                i += NoBreakSpace.size() - 1;
            } else
                text += AText[i];
        }
        return text;
    }

    bool IsBlockLike(THtmlDisplayKind ADisplay)
    {
        return ADisplay == mdBlock || ADisplay == mdListItem || ADisplay == mdTable || ADisplay == mdTableRow
            || ADisplay == mdButton;
    }

    // Wider than IsBlockLike by cells and rules. The image searches use it, because content inside
    // any of these does not stand in the surrounding line.
    bool IsBlockLikeOrCell(THtmlDisplayKind ADisplay)
    {
        return IsBlockLike(ADisplay) || ADisplay == mdTableCell || ADisplay == mdRule;
    }

    bool IsTagIn(const THtmlNode* ANode, std::initializer_list<const char*> ATags)
    {
        for (const char* tag : ATags)
            if (ANode->IsTag(tag))
                return true;
        return false;
    }

    bool IsImageElement(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
    {
        return ANode->IsTag("img") || AStyle.Display == mdImage;
    }

    // Width, height and chosen address of an image as the collector reads them.
    struct TImageFacts {
        float Width = 0;
        float Height = 0;
        std::string Url;
    };

    TImageFacts ReadImageFacts(const THtmlNode* AImage, const THtmlResolvedStyle& AStyle)
    {
        TImageFacts facts;
        facts.Width = Layout::ParseCssLengthPx(AImage->Attr("width"), AStyle.WidthPx);
        facts.Height = GetStyleHeightPx(AImage, AStyle);
        // The address is chosen for the larger of the attribute's and the style's width. Blanks
        // are trimmed, so an empty Url reliably means there is no address.
        facts.Url = TrimCopy(ReadImageSourceUrl(AImage, std::max(facts.Width, AStyle.WidthPx)));
        return facts;
    }

    bool IsPixel(const TImageFacts& AFacts, const THtmlNode* AImage)
    {
        return IsTrackingPixelImage(AFacts.Width, AFacts.Height, AFacts.Url, Trim(AImage->Attr("alt")));
    }

    // Anything in the element's children that shows: text, a br, a visible image or
    // inline text below an element.
    bool ChildShowsContent(const THtmlNode* AChild, const THtmlResolvedStyle& AParentStyle,
        THtmlCssStylesheet* AStylesheet, bool ANoBreakSpacesBlank)
    {
        if (AChild->Kind == hnText) {
            // With ANoBreakSpacesBlank set, text made up of no-break spaces shows nothing: a lone
            // &nbsp; after a br does not count as content.
            std::string text = ANoBreakSpacesBlank
                ? NoBreakSpacesAsBlanks(AChild->Text)
                : NormalizeTextWhitespace(AChild->Text, AParentStyle.PreserveWhitespace, AParentStyle.PreserveLineBreaks);
            return !IsBlank(text);
        }
        if (AChild->Kind != hnElement)
            return false;
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style = ResolveElementStyleRef(AChild, AParentStyle, AStylesheet, styleStorage);
        if (style.Display == mdHidden)
            return false;
        // A br needs its own test, because InlineTextContent gives "\r\n" for it, which is blank
        // once trimmed.
        return AChild->IsTag("br") || ContainsVisibleImage(AChild, AParentStyle, AStylesheet)
            || !IsBlank(InlineTextContent(AChild, AParentStyle, AStylesheet));
    }

}

void AppendCellTextRun(std::vector<THtmlLayoutRun>& ARuns, const std::string& AText, const THtmlResolvedStyle& AStyle,
    const THtmlNode* ANode)
{
    THtmlLayoutRun run;
    std::string text = PrepareTextRun(run, AText, AStyle, ANode);
    // An editor placeholder is given one no-break space, so that the test for empty text below
    // does not drop it.
    if (!run.IsTabStop && run.IsEditorPlaceholder)
        text = std::string(NoBreakSpace);
    if (text.empty())
        return;
    run.Kind = mlrText;
    run.Text = std::move(text);
    SetTextRunSource(run, ANode);
    CopyTextRunStyle(run, AStyle);
    // A tab stop keeps its white space even under a style that collapses it.
    run.PreserveWhitespace = AStyle.PreserveWhitespace || run.IsTabStop;
    // Text may end up in the previous run instead of a new one, so callers must not count on the
    // list growing by one.
    if (!TryMergeTextRun(ARuns, run))
        ARuns.push_back(std::move(run));
}

void AppendCellLineBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle, THtmlCellBreakForm AForm,
    const THtmlNode* ANode)
{
    bool lastIsText = !ARuns.empty() && ARuns.back().Kind == mlrText;
    if (AForm == hcbfLine) {
        // A break without a node joins the text before it. A br goes through AppendCellTextRun
        // with its node, so that the run can be traced to it.
        if (ANode == nullptr && lastIsText)
            ARuns.back().Text += LineSeparator;
        else
            AppendCellTextRun(ARuns, std::string(LineSeparator), AStyle, ANode);
        return;
    }
    // A break between blocks ends a line where it is painted, as the separators do.
    if (lastIsText) {
        ARuns.back().Text += "\r\n";
        // The flag marks "\r\n" as a line end to be kept; without it the pair is ordinary white
        // space. It applies to the whole run, including the text already in it.
        ARuns.back().PreserveLineBreaks = true;
    } else {
        // No text run to extend, after an image for example: the break becomes a run of its own,
        // with a copied style because AStyle is the caller's.
        THtmlResolvedStyle style = AStyle;
        style.PreserveLineBreaks = true;
        AppendCellTextRun(ARuns, "\r\n", style, nullptr);
    }
}

void AppendParagraphSeparator(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle)
{
    if (ARuns.empty() || ARuns.back().Kind != mlrText) {
        THtmlResolvedStyle style = AStyle;
        style.PreserveLineBreaks = true;
        AppendCellTextRun(ARuns, std::string(ParagraphSeparator), style, nullptr);
        return;
    }
    THtmlLayoutRun& last = ARuns.back();
    // Written at most once in a row, so paragraphs that end at the same point do not stack up
    // separators.
    if (!EndsWith(last.Text, ParagraphSeparator))
        last.Text += ParagraphSeparator;
    last.PreserveLineBreaks = true;
}

bool EndsWithBreak(const std::vector<THtmlLayoutRun>& ARuns)
{
    // Breaks live in text, so a list that ends with an image or a form control does not end with a
    // break.
    if (ARuns.empty() || ARuns.back().Kind != mlrText)
        return false;
    const std::string& text = ARuns.back().Text;
    return EndsWith(text, "\r\n") || EndsWith(text, LineSeparator) || EndsWith(text, ParagraphSeparator);
}

void AppendBlockBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle, THtmlCellBreakForm AForm)
{
    // A block at the very start of the cell adds no empty line above itself.
    if (ARuns.empty())
        return;
    // Nested blocks share one break: in <div><div>a</div></div> the inner div adds "\r\n", and the
    // outer one finds it there and adds nothing.
    if (!EndsWithBreak(ARuns)) {
        AppendCellLineBreak(ARuns, AStyle, AForm, nullptr);
        return;
    }
    std::string& text = ARuns.back().Text;
    // The line form outranks the block form: a "\r\n" already there is exchanged for the line
    // separator, not followed by it. A line or paragraph separator stays.
    if (AForm == hcbfLine && EndsWith(text, "\r\n"))
        text.replace(text.size() - 2, 2, LineSeparator);
}

bool HasVisibleRunContent(const std::vector<THtmlLayoutRun>& ARuns)
{
    return std::any_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& ARun) {
        // Form controls and editor placeholders count without regard to their text; an image
        // counts only with an address.
        return ARun.IsEditorPlaceholder || (ARun.Kind == mlrImage && !IsBlank(ARun.Object().ImageUrl))
            || ARun.Kind == mlrFormControl || !IsBlank(ARun.Text);
    });
}

bool HasImageRun(const std::vector<THtmlLayoutRun>& ARuns)
{
    return std::any_of(ARuns.begin(), ARuns.end(),
        [](const THtmlLayoutRun& ARun) { return ARun.Kind == mlrImage && !IsBlank(ARun.Object().ImageUrl); });
}

bool IsBlankTextRuns(const std::vector<THtmlLayoutRun>& ARuns)
{
    // all_of is true for an empty list, so emptiness is ruled out first: no runs at all are not
    // "blank text".
    return !ARuns.empty() && std::all_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& ARun) {
        return ARun.Kind == mlrText && IsBlank(ARun.Text);
    });
}

std::string InlineTextContent(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ANode == nullptr)
        return {};
    if (ANode->Kind == hnText)
        return NormalizeTextWhitespace(ANode->Text, AParentStyle.PreserveWhitespace, AParentStyle.PreserveLineBreaks);
    // A node that is neither text nor element hands the parent's style on to its children
    // unchanged.
    THtmlResolvedStyle style = AParentStyle;
    if (ANode->Kind == hnElement) {
        style = ResolveElementStyle(ANode, AParentStyle, AStylesheet);
        if (style.Display == mdHidden)
            return {};
        if (ANode->IsTag("br"))
            return "\r\n";
    }
    std::string text;
    for (int i = 0; i < ANode->Children.Count(); ++i)
        text += InlineTextContent(ANode->Children[i], style, AStylesheet);
    return text;
}

bool ContainsVisibleImage(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ANode == nullptr || ANode->Kind == hnText)
        return false;
    THtmlResolvedStyle style = AParentStyle;
    if (ANode->Kind == hnElement) {
        style = ResolveElementStyle(ANode, AParentStyle, AStylesheet);
        if (style.Display == mdHidden)
            return false;
        if (IsImageElement(ANode, style)) {
            TImageFacts facts = ReadImageFacts(ANode, style);
            // An image answers for itself and its children are not searched; one without an
            // address or recognised as a tracking pixel is not visible.
            return !facts.Url.empty() && !IsPixel(facts, ANode);
        }
        // The search stays within inline content: <span><img></span> can count, <div><img></div>
        // does not.
        if (IsBlockLikeOrCell(style.Display))
            return false;
    }
    for (int i = 0; i < ANode->Children.Count(); ++i)
        if (ContainsVisibleImage(ANode->Children[i], style, AStylesheet))
            return true;
    return false;
}

bool IsImageInlineWithText(const THtmlNode* AImage, const THtmlResolvedStyle& AParentStyle)
{
    if (AImage == nullptr || AImage->Kind != hnElement)
        return false;
    if (AsciiLowerCase(Trim(AImage->Attr("style"))).find("display:block") != std::string::npos)
        return false;
    // Climbs from the image through inline wrappers and checks the siblings on each level. In
    // "text <a><img></a>" the image has no sibling, but the a has the text beside it, so the
    // answer is true.
    for (const THtmlNode* node = AImage; node != nullptr;) {
        const THtmlNode* parent = node->Parent;
        if (parent == nullptr || parent->Kind != hnElement)
            return false;
        for (int i = 0; i < parent->Children.Count(); ++i) {
            const THtmlNode* sibling = parent->Children[i];
            if (sibling == node)
                continue;
            if (sibling->Kind == hnText) {
                if (!IsBlank(NormalizeTextWhitespace(sibling->Text, AParentStyle.PreserveWhitespace,
                        AParentStyle.PreserveLineBreaks)))
                    return true;
                continue;
            }
            if (sibling->Kind != hnElement)
                continue;
            THtmlResolvedStyle style = ResolveElementStyle(sibling, AParentStyle, nullptr);
            if (style.Display == mdHidden)
                continue;
            // Comes before the block test, so a br or a visible image beside the node is enough
            // whatever its display.
            if (sibling->IsTag("br") || ContainsVisibleImage(sibling, AParentStyle, nullptr))
                return true;
            // A block beside the image has lines of its own, so its text is not in line with the
            // image.
            if (IsBlockLikeOrCell(style.Display))
                continue;
            if (!IsBlank(InlineTextContent(sibling, AParentStyle, nullptr)))
                return true;
        }
        std::string parentStyle;
        for (char c : AsciiLowerCase(parent->Attr("style")))
            if (c != ' ')
                parentStyle += c;
        // Past any other parent, such as a td or a div, siblings are no longer in the image's
        // line, and the climb ends with false.
        if (!IsTagIn(parent, { "a", "span", "picture", "font", "strong", "b", "em", "i", "u", "small", "label" })
            || parentStyle.find("display:block") != std::string::npos)
            return false;
        node = parent;
    }
    return false;
}

bool SiblingsHaveContent(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet)
{
    const THtmlNode* parent = ANode != nullptr ? ANode->Parent : nullptr;
    if (parent == nullptr || parent->Kind != hnElement)
        return false;
    for (int i = 0; i < parent->Children.Count(); ++i) {
        const THtmlNode* sibling = parent->Children[i];
        // Siblings on both sides count, before and after ANode.
        if (sibling != ANode && ChildShowsContent(sibling, AStyle, AStylesheet, false))
            return true;
    }
    return false;
}

bool ImageSharesCellWithContent(const THtmlNode* AImage, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (AImage == nullptr || AImage->Kind != hnElement)
        return false;
    const THtmlNode* cell = FindNearestCell(AImage->Parent);
    if (cell == nullptr)
        return false;
    // Styles of the levels between the cell and the image, from the top down.
    std::vector<const THtmlNode*> levels;
    for (const THtmlNode* node = AImage->Parent; node != nullptr && node != cell; node = node->Parent)
        levels.push_back(node);
    levels.push_back(cell);
    std::vector<THtmlResolvedStyle> styles(levels.size());
    THtmlResolvedStyle style = AParentStyle;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i]->Kind == hnElement)
            style = ResolveElementStyle(levels[i], style, AStylesheet);
        styles[i] = style;
    }
    const THtmlNode* node = AImage;
    // On each turn node is a direct child of levels[i], so the siblings checked are first those of
    // the image and at the end the cell's own children.
    for (size_t i = 0; i < levels.size(); ++i) {
        if (SiblingsHaveContent(node, styles[i], AStylesheet))
            return true;
        node = levels[i];
    }
    return false;
}

bool BreakHasFollowingContent(const THtmlNode* ABreak, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    for (const THtmlNode* node = ABreak; node != nullptr && node->Parent != nullptr; node = node->Parent) {
        const THtmlNode* parent = node->Parent;
        bool after = false;
        for (int i = 0; i < parent->Children.Count(); ++i) {
            const THtmlNode* sibling = parent->Children[i];
            // On each level just the siblings after the node count; what stands before the br has
            // no say.
            if (sibling == node) {
                after = true;
                continue;
            }
            if (after && ChildShowsContent(sibling, AParentStyle, AStylesheet, true))
                return true;
        }
        if (parent->Kind == hnElement) {
            std::optional<THtmlResolvedStyle> styleStorage;
            THtmlDisplayKind display
                = ResolveElementStyleRef(parent, DefaultResolvedStyle(), AStylesheet, styleStorage).Display;
            // The climb ends at the enclosing block or cell. In <div>a<br></div><div>b</div>
            // nothing follows the br inside its div, so the b in the next one does not count.
            if (IsBlockLike(display) || display == mdTableCell)
                return false;
        }
    }
    return false;
}

bool ContainsReplacedOrBreak(const THtmlNode* ANode)
{
    bool found = false;
    // WalkPreOrder takes a mutable node, hence the cast; the callback only reads.
    WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* AChild) {
        if (IsTagIn(AChild, { "br", "img", "picture", "svg", "canvas", "video", "hr" }))
            found = true;
        return !found;
    });
    return found;
}

bool IsTrackingPixelOnlyContent(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle)
{
    // A text child that shows more than blanks answers before any style is resolved: the
    // walk below returns false on it, or, with the element hidden, finds no pixel at all.
    if (ANode != nullptr && ANode->Kind == hnElement) {
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            const THtmlNode* child = ANode->Children[i];
            if (child->Kind == hnText && !IsBlank(NoBreakSpacesAsBlanks(child->Text)))
                return false;
        }
    }
    // At least one pixel must turn up: an element that is merely empty or blank answers false.
    bool pixel = false;
    struct TEntry {
        const THtmlNode* Node;
        THtmlResolvedStyle ParentStyle;
    };
    // An explicit stack in place of recursion, so deep nesting costs heap and not call stack. Each
    // entry carries the style its node inherits from.
    std::vector<TEntry> pending { { ANode, AParentStyle } };
    while (!pending.empty()) {
        // Moved out before the pop, because the pushes below can reallocate the vector and a
        // reference into it would dangle.
        TEntry entry = std::move(pending.back());
        pending.pop_back();
        const THtmlNode* node = entry.Node;
        if (node == nullptr)
            continue;
        if (node->Kind == hnText) {
            if (!IsBlank(NoBreakSpacesAsBlanks(node->Text)))
                return false;
            continue;
        }
        THtmlResolvedStyle style = entry.ParentStyle;
        if (node->Kind == hnElement) {
            style = ResolveElementStyle(node, entry.ParentStyle, nullptr);
            if (style.Display == mdHidden)
                continue;
            if (IsImageElement(node, style)) {
                TImageFacts facts = ReadImageFacts(node, style);
                if (!IsPixel(facts, node))
                    return false;
                pixel = true;
                continue;
            }
            // These show something, or give structure, without any text, so the content is more
            // than a pixel even when they are empty.
            if (IsTagIn(node, { "br", "svg", "canvas", "video", "hr" }) || GetFormControlKind(node) != hfckNone
                || style.Display == mdListItem || style.Display == mdTable || style.Display == mdTableRow
                || style.Display == mdTableCell || style.Display == mdButton || style.Display == mdRule)
                return false;
        }
        // Pushed last to first, so the children come off the stack in document order.
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ node->Children[i], style });
    }
    return pixel;
}

void CollectCellRuns(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    std::vector<THtmlLayoutRun>& ARuns, THtmlCellImages AImages)
{
    if (ANode == nullptr)
        return;
    THtmlCssStylesheet* sheet = AContext.Stylesheet;
    // 1.-2. Text; whitespace right after a break is dropped. Other non-elements: their
    // children.
    if (ANode->Kind == hnText) {
        if (!IsBlank(ANode->Text) || !EndsWithBreak(ARuns))
            AppendCellTextRun(ARuns, ANode->Text, AParentStyle, ANode);
        return;
    }
    if (ANode->Kind != hnElement) {
        for (int i = 0; i < ANode->Children.Count(); ++i)
            CollectCellRuns(AContext, ANode->Children[i], AParentStyle, ARuns, AImages);
        return;
    }
    // 3.-4. Hidden elements and empty paragraphs give nothing.
    std::optional<THtmlResolvedStyle> styleStorage;
    // The result may refer into styleStorage, which therefore has to live as long as style is
    // used, here up to the end of the child walk.
    const THtmlResolvedStyle& style = ResolveElementStyleRef(ANode, AParentStyle, sheet, styleStorage);
    if (style.Display == mdHidden)
        return;
    if (ANode->IsTag("p")
        && (HasOnlyBlankContent(ANode) || (IsEmptyBlockElement(ANode) && !ContainsReplacedOrBreak(ANode))))
        return;
    // 5. A table that is no plain data table is the cell's nested HTML.
    if (ANode->IsTag("table") && !IsPlainDataTable(ANode) && !IsSingleColumnPlainTable(ANode)
        && AImages != hciKeepAll) {
        // Nothing of the nested table is collected; it leaves a break behind what the cell shows
        // so far. With hciKeepAll the test above fails and the table is walked like any other
        // element.
        if (HasVisibleRunContent(ARuns))
            AppendCellLineBreak(ARuns, style, hcbfBlock, nullptr);
        return;
    }
    // 6. A br counts only before content or with content after it in its block.
    if (ANode->IsTag("br")) {
        // The br in "<br>a" and in "a<br>b" gives a break; the one in "a<br>" at the end of the
        // cell does not.
        if (!HasVisibleRunContent(ARuns) || BreakHasFollowingContent(ANode, AParentStyle, sheet))
            AppendCellLineBreak(ARuns, AParentStyle, hcbfLine, ANode);
        return;
    }
    // 7.-8. Form controls and rules.
    if (GetFormControlKind(ANode) != hfckNone) {
        THtmlLayoutRun run;
        if (BuildFormControlRun(run, ANode, style))
            ARuns.push_back(std::move(run));
        return;
    }
    if (style.Display == mdRule) {
        // A rule adds no run of its own to the cell, just the end of the line before it, and
        // nothing when it comes first.
        AppendBlockBreak(ARuns, style, hcbfBlock);
        return;
    }
    // 9. Images: inline ones become runs, others are the cell image.
    if (IsImageElement(ANode, style)) {
        TImageFacts facts = ReadImageFacts(ANode, style);
        if (facts.Url.empty()) {
            std::string alt = TrimCopy(ANode->Attr("alt"));
            // An image without an address is represented by its alternative text in brackets,
            // "[Logo]" for alt="Logo".
            AppendCellTextRun(ARuns, alt.empty() ? std::string("[Bild]") : "[" + alt + "]", style, nullptr);
            return;
        }
        bool inlined = AImages == hciKeepAll || IsImageInlineWithText(ANode, AParentStyle)
            || ImageSharesCellWithContent(ANode, AParentStyle, sheet);
        // Tracking pixels are left out even with hciKeepAll.
        if (inlined && !IsPixel(facts, ANode)) {
            THtmlLayoutRun run;
            BuildImageRun(run, ANode, facts.Url, TrimCopy(ANode->Attr("alt")), facts.Width, facts.Height, style);
            ARuns.push_back(std::move(run));
        }
        return;
    }
    // 10. Any other element.
    bool blockLike = IsTagIn(ANode, { "div", "p", "table", "tr", "ul", "ol", "li" }) || IsBlockLike(style.Display);
    // Paragraphs, buttons and empty div or center elements end with a line separator, other blocks
    // with "\r\n".
    THtmlCellBreakForm form = ANode->IsTag("p") || style.Display == mdButton
            || (IsTagIn(ANode, { "div", "center" }) && IsEmptyBlockElement(ANode))
        ? hcbfLine
        : hcbfBlock;
    // Separates the block from what stands before it. Blank runs do not count, so leading white
    // space opens no line.
    if (blockLike && HasVisibleRunContent(ARuns))
        AppendBlockBreak(ARuns, style, form);
    if (style.Display == mdButton) {
        // The label is taken as one text and the children are not walked, so markup inside a
        // button gives no runs of its own.
        AppendCellTextRun(ARuns, GetNodeText(ANode), style, nullptr);
        AppendBlockBreak(ARuns, style, hcbfLine);
        return;
    }
    // A list item starts with its marker, as it does outside a cell.
    if (style.Display == mdListItem && ANode->IsTag("li") && !IsBlank(InlineTextContent(ANode, AParentStyle, sheet))) {
        // Added before the children, so that it heads the item's text; an item without text gets
        // none. The context is passed along to keep the list's ordinals for the next item.
        const std::string marker = BuildListMarkerText(ANode, style, &AContext);
        if (!marker.empty())
            AppendCellTextRun(ARuns, marker, style, nullptr);
    }
    // The horizontal margins and padding of an inline box take room in its line, as they
    // do outside a cell.
    const bool inlineBox = style.Display == mdInline && !blockLike;
    // Negative values count as zero one by one: a margin of -4 with a padding of 6 takes 6, not 2.
    const float startSpace = std::max(0.0f, style.MarginLeft) + std::max(0.0f, style.PaddingLeft);
    const float endSpace = std::max(0.0f, style.MarginRight) + std::max(0.0f, style.PaddingRight);
    if (inlineBox && startSpace > 0.1f)
        AppendCellTextRun(
            ARuns, InlineSpacingText, InlineSpacingStyle(startSpace, style, style.PaddingLeft > 0), nullptr);
    // The children inherit from this element's style, and their runs fall between the two spacers
    // of an inline box.
    for (int i = 0; i < ANode->Children.Count(); ++i)
        CollectCellRuns(AContext, ANode->Children[i], style, ARuns, AImages);
    if (inlineBox && endSpace > 0.1f)
        AppendCellTextRun(
            ARuns, InlineSpacingText, InlineSpacingStyle(endSpace, style, style.PaddingRight > 0), nullptr);
    if (!blockLike)
        return;
    // Decides on the closing break. With no visible content it takes the line form and at least
    // one run that is not blank text, so a block of mere white space ends no line.
    bool add = HasVisibleRunContent(ARuns) || (form == hcbfLine && !ARuns.empty() && !IsBlankTextRuns(ARuns));
    if (!add)
        return;
    // Half the font size, but at least 1 px, is the room below that makes a paragraph end. At 16
    // px the limit is 8: a p with a bottom margin of 12 ends with the paragraph separator, one
    // with 0 with a line separator.
    float gap = std::max(1.0f, style.FontSize * 0.5f);
    if (ANode->IsTag("p") && (style.MarginBottom >= gap || style.PaddingBottom >= gap))
        AppendParagraphSeparator(ARuns, style);
    else
        AppendBlockBreak(ARuns, style, form);
}

}
