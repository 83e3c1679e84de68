#include "HtmlViewer/Layout/TableCells.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/CellRuns.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/LayoutStyleFields.h"
#include "HtmlViewer/Layout/LinkButtons.h"
#include "HtmlViewer/Layout/TableGridSlots.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/CssColors.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/DefaultStyle.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    bool IsBlank(std::string_view AText)
    {
        return Trim(AText).empty();
    }

    bool IsTagInList(const THtmlNode* ANode, std::initializer_list<const char*> ATags)
    {
        for (const char* tag : ATags)
            if (ANode->IsTag(tag))
                return true;
        return false;
    }

    std::string Collapse(std::string_view AText)
    {
        return NormalizeTextWhitespace(AText, false, false);
    }

    std::string RunsText(const std::vector<THtmlLayoutRun>& ARuns)
    {
        std::string text;
        for (const THtmlLayoutRun& run : ARuns)
            text += run.Text;
        return TrimCopy(text);
    }

    bool IsTrimmableRun(const THtmlLayoutRun& ARun)
    {
        return ARun.Kind == mlrText && !ARun.IsStructuralBreak && !ARun.IsTabStop && !ARun.PreserveWhitespace
            && !ARun.PreserveLineBreaks;
    }

    bool IsRunBlank(char c)
    {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ';
    }

    // Leading blanks off the first runs and trailing ones off the last, keeping the
    // source offsets of what stays.
    void TrimRunWhitespace(std::vector<THtmlLayoutRun>& ARuns)
    {
        for (THtmlLayoutRun& run : ARuns) {
            if (!IsTrimmableRun(run))
                break;
            size_t removed = 0;
            while (removed < run.Text.size() && IsRunBlank(run.Text[removed]))
                ++removed;
            run.Text.erase(0, removed);
            if (run.SourceNodeId != 0) {
                run.SourceTextOffset += static_cast<int32_t>(removed);
                run.SourceTextLength = std::max(0, run.SourceTextLength - static_cast<int32_t>(removed));
            }
            if (!run.Text.empty())
                break;
        }
        for (auto run = ARuns.rbegin(); run != ARuns.rend(); ++run) {
            if (!IsTrimmableRun(*run))
                break;
            size_t kept = run->Text.size();
            while (kept > 0 && IsRunBlank(run->Text[kept - 1]))
                --kept;
            int32_t removed = static_cast<int32_t>(run->Text.size() - kept);
            run->Text.resize(kept);
            if (run->SourceNodeId != 0)
                run->SourceTextLength = std::max(0, run->SourceTextLength - removed);
            if (!run->Text.empty())
                break;
        }
        // Runs trimmed to nothing show nothing.
        std::erase_if(ARuns, [](const THtmlLayoutRun& ARun) {
            return ARun.Kind == mlrText && ARun.Text.empty() && !ARun.IsStructuralBreak && !ARun.IsTabStop
                && !ARun.IsEditorPlaceholder;
        });
    }

    // The cell's text as one string: its inline text, else its node text.
    std::string FullCellText(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
    {
        std::string text = TrimCopy(InlineTextContent(ACell, AStyle, ASheet));
        return text.empty() ? TrimCopy(GetNodeText(ACell)) : text;
    }

    void SetRunsFromText(THtmlLayoutCell& ACell, const std::string& AText, const THtmlResolvedStyle& AStyle)
    {
        ACell.Runs.clear();
        AppendCellTextRun(ACell.Runs, AText, AStyle, nullptr);
        ACell.Text = RunsText(ACell.Runs);
    }

    // Matches of "<img" or "<picture" followed by a non-word character, any case.
    // The names are compared in place, in any ASCII case: the markup is not copied.
    int CountCellImageTags(std::string_view AHtml)
    {
        int count = 0;
        for (size_t at = AHtml.find('<'); at != std::string_view::npos; at = AHtml.find('<', at + 1)) {
            // Most tags of a cell's HTML are neither: their first letter rules both out.
            const char first = at + 1 < AHtml.size() ? Velmora::Core::AsciiToLower(AHtml[at + 1]) : '\0';
            if (first != 'i' && first != 'p')
                continue;
            for (std::string_view tag : { std::string_view("img"), std::string_view("picture") }) {
                const size_t end = at + 1 + tag.size();
                if (end <= AHtml.size() && Velmora::Core::AsciiEqualsIgnoreCase(AHtml.substr(at + 1, tag.size()), tag)
                    && (end >= AHtml.size() || !(std::isalnum(static_cast<unsigned char>(AHtml[end])) || AHtml[end] == '_')))
                    ++count;
            }
        }
        return count;
    }

    void ClearImage(THtmlLayoutCell& ACell)
    {
        ACell.ImageUrl.clear();
        ACell.ImageAlt.clear();
        ACell.ImageSourceNodeId = 0;
        ACell.ImageWidth = ACell.ImageHeight = ACell.ImageWidthPercent = ACell.ImageMaxWidthPercent = 0;
        ACell.ImageMaxWidthPx = ACell.ImageMaxHeightPx = 0;
    }

    bool IsImageNode(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
    {
        return ANode->IsTag("img") || AStyle.Display == mdImage;
    }

    // A child that holds exactly one img and nothing else but wrappers and blank text.
    bool IsImageWrapper(const THtmlNode* ANode)
    {
        if (ANode->IsTag("img"))
            return true;
        int images = 0;
        bool clean = true;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* AChild) {
            if (!clean)
                return false;
            if (AChild->Kind == hnText) {
                clean = IsBlank(AChild->Text);
                return false;
            }
            if (AChild->Kind != hnElement)
                return false;
            if (AChild->IsTag("img")) {
                ++images;
                return false;
            }
            if (!(AChild->IsTag("a") || AChild->IsTag("div") || AChild->IsTag("span") || AChild->IsTag("center")
                    || AChild->IsTag("picture") || AChild->IsTag("source")))
                clean = false;
            return clean;
        });
        return clean && images == 1;
    }

    const char* CellTrueFalse(bool AValue)
    {
        return AValue ? "True" : "False";
    }

    std::string ClassText(const THtmlNode* ANode, size_t ALength)
    {
        return AsciiLowerCase(Trim(ANode->Attr("class"))).substr(0, ALength);
    }

    struct TCellImageSearch {
        std::string Link;
        THtmlTextAlign Align = mtaAuto;
    };

    void FindCellImage(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
        THtmlLayoutCell& ACell, TCellImageSearch& ASearch);

    void FindCellImageInChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
        THtmlLayoutCell& ACell, TCellImageSearch& ASearch)
    {
        for (int i = 0; i < ANode->Children.Count() && IsBlank(ACell.ImageUrl); ++i)
            FindCellImage(ANode->Children[i], AStyle, ASheet, ACell, ASearch);
    }

    void FindCellImage(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
        THtmlLayoutCell& ACell, TCellImageSearch& ASearch)
    {
        if (!IsBlank(ACell.ImageUrl) || ANode->Kind != hnElement)
            return;
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style = ResolveElementStyleRef(ANode, AParentStyle, ASheet, styleStorage);
        if (style.Display == mdHidden)
            return;
        if (ANode->IsTag("table")) {
            const THtmlNode* cell = nullptr;
            if (IsSingleImageCellTable(ANode) && IsSingleCellTable(ANode, cell) && cell != nullptr)
                FindCellImageInChildren(cell, style, ASheet, ACell, ASearch);
            return;
        }
        if (ANode->IsTag("a") && IsBlank(ASearch.Link))
            ASearch.Link = TrimCopy(ANode->Attr("href"));
        if (!IsImageNode(ANode, style)) {
            FindCellImageInChildren(ANode, style, ASheet, ACell, ASearch);
            return;
        }
        bool inlined = IsImageInlineWithText(ANode, AParentStyle) || ImageSharesCellWithContent(ANode, AParentStyle, ASheet);
        if (inlined && !IsImageAboveTableCell(FindNearestCell(ANode)))
            return;
        ACell.ImageWidth = Layout::ParseCssLengthPx(ANode->Attr("width"), style.WidthPx);
        ACell.ImageUrl = ReadImageSourceUrl(ANode, std::max(ACell.ImageWidth, style.WidthPx));
        ACell.ImageAlt = TrimCopy(ANode->Attr("alt"));
        ACell.ImageSourceNodeId = ANode->NodeId;
        ACell.ImageHeight = GetStyleHeightPx(ANode, style);
        ACell.ImageWidthPercent = style.WidthPercent;
        ACell.ImageMaxWidthPercent = style.MaxWidthPercent;
        ACell.ImageMaxWidthPx = style.MaxWidthPx;
        ACell.ImageMaxHeightPx = style.HasMaxHeightPx ? style.MaxHeightPx : 0;
        ACell.ImageBorderRadius = std::max(0.0f, style.BorderRadius);
        if (style.TextAlign != mtaAuto)
            ASearch.Align = style.TextAlign;
        if (IsTrackingPixelImage(ACell.ImageWidth, ACell.ImageHeight, ACell.ImageUrl, ACell.ImageAlt)) {
            ClearImage(ACell);
            ACell.ImageBorderRadius = 0;
        }
    }

    enum TWalkStep : uint8_t { wsDescend, wsSkip, wsStop };

    // Pre-order over the visible element descendants of ACell with their resolved
    // styles and depths (0 for the cell's children), without recursion. AVisit answers
    // whether to go into the element's children, pass them over or stop.
    template <typename TVisit>
    void WalkVisibleElements(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
        TVisit&& AVisit)
    {
        // Each element's style is kept once (a deque does not move it) and its children
        // point at it: a style is over a kilobyte, a copy per child would dominate.
        struct TEntry {
            const THtmlNode* Node;
            const THtmlResolvedStyle* Parent;
            size_t Depth;
        };
        std::deque<THtmlResolvedStyle> styles;
        std::vector<TEntry> pending;
        for (int i = ACell->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ ACell->Children[i], &AStyle, 0 });
        while (!pending.empty()) {
            TEntry entry = pending.back();
            pending.pop_back();
            if (entry.Node->Kind != hnElement)
                continue;
            std::optional<THtmlResolvedStyle> styleStorage;
            const THtmlResolvedStyle& style = ResolveElementStyleRef(entry.Node, *entry.Parent, ASheet, styleStorage);
            if (style.Display == mdHidden)
                continue;
            TWalkStep step = AVisit(entry.Node, style, entry.Depth);
            if (step == wsStop)
                return;
            if (step == wsSkip || entry.Node->Children.Empty())
                continue;
            styles.push_back(std::move(style));
            for (int i = entry.Node->Children.Count() - 1; i >= 0; --i)
                pending.push_back({ entry.Node->Children[i], &styles.back(), entry.Depth + 1 });
        }
    }

    struct TImageInsets {
        THtmlTextAlign Align = mtaAuto;
        float Left = 0, Top = 0, Right = 0, Bottom = 0;
    };

    void AddInsets(TImageInsets& AInsets, const THtmlResolvedStyle& AStyle)
    {
        AInsets.Left += std::max(0.0f, AStyle.MarginLeft) + std::max(0.0f, AStyle.PaddingLeft);
        AInsets.Top += std::max(0.0f, AStyle.MarginTop) + std::max(0.0f, AStyle.PaddingTop);
        AInsets.Right += std::max(0.0f, AStyle.MarginRight) + std::max(0.0f, AStyle.PaddingRight);
        AInsets.Bottom += std::max(0.0f, AStyle.MarginBottom) + std::max(0.0f, AStyle.PaddingBottom);
        if (AInsets.Align == mtaAuto && AStyle.TextAlign != mtaAuto)
            AInsets.Align = AStyle.TextAlign;
    }

    // The margins and paddings around the cell's first image, from the image up to
    // the cell, with the first alignment met.
    TImageInsets CollectSingleImageInsets(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle,
        THtmlCssStylesheet* ASheet)
    {
        TImageInsets insets;
        // The path from the cell to the first visible image, with its styles.
        std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> path;
        WalkVisibleElements(ACell, AStyle, ASheet, [&](const THtmlNode* ANode, const THtmlResolvedStyle& AElementStyle,
                                                       size_t ADepth) {
            path.resize(ADepth);
            path.emplace_back(ANode, AElementStyle);
            if (!IsImageNode(ANode, AElementStyle))
                return wsDescend;
            for (auto level = path.rbegin(); level != path.rend(); ++level)
                if (level == path.rbegin()
                    || IsTagInList(level->first, { "a", "div", "p", "center", "span", "picture", "table", "thead",
                                                     "tbody", "tfoot", "tr", "td", "th" }))
                    AddInsets(insets, level->second);
            return wsStop;
        });
        return insets;
    }

    bool IsOnlyCellOfOnlyRow(const THtmlNode* ATable, const THtmlNode* ACell)
    {
        int rows = 0, cells = 0;
        bool stop = false;
        WalkPreOrder(const_cast<THtmlNode*>(ATable), [&](THtmlNode* ANode) {
            if (stop || ANode == ATable)
                return !stop;
            if (ANode->Kind != hnElement || ANode->IsTag("table"))
                return false;
            if (ANode->IsTag("tr") && ++rows > 1)
                stop = true;
            if (ANode->IsTag("td") || ANode->IsTag("th")) {
                if (++cells > 1 || ANode != ACell)
                    stop = true;
                return false;
            }
            return !stop;
        });
        return rows == 1 && cells == 1 && !stop;
    }

    // The one alignment shared by every text block of the cell, outside nested tables.
    bool UniformBlockAlignment(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
        THtmlTextAlign& AAlign)
    {
        THtmlTextAlign found = mtaAuto;
        bool conflict = false;
        WalkVisibleElements(ACell, AStyle, ASheet, [&](const THtmlNode* ANode, const THtmlResolvedStyle& AElementStyle,
                                                       size_t) {
            if (ANode->IsTag("table"))
                return wsSkip;
            bool counts = false;
            if (IsTagInList(ANode, { "p", "div", "center", "li", "blockquote", "h1", "h2", "h3", "h4", "h5", "h6" })) {
                for (int i = 0; i < ANode->Children.Count() && !counts; ++i) {
                    const THtmlNode* child = ANode->Children[i];
                    if (child->Kind == hnText)
                        counts = !IsBlank(child->Text);
                    else if (IsTagInList(child, { "br", "img", "button", "input" }))
                        counts = true;
                    else if (child->Kind == hnElement) {
                        std::optional<THtmlResolvedStyle> childStorage;
                        if (ResolveElementStyleRef(child, AElementStyle, ASheet, childStorage).Display == mdInline)
                            counts = !IsBlank(InlineTextContent(child, AElementStyle, ASheet))
                                || ContainsReplacedOrBreak(child);
                    }
                }
                if (!counts && ANode->IsTag("center"))
                    counts = !IsBlank(GetNodeText(ANode));
            }
            if (counts && AElementStyle.TextAlign != mtaAuto) {
                if (found == mtaAuto)
                    found = AElementStyle.TextAlign;
                else if (found != AElementStyle.TextAlign)
                    conflict = true;
            }
            return conflict ? wsStop : wsDescend;
        });
        if (conflict || found == mtaAuto)
            return false;
        AAlign = found;
        return true;
    }

    // A "rio-spacer" cell without media or text: the tallest height of its elements.
    bool RioSpacerHeight(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
        float& AHeight)
    {
        std::string classText = " " + AsciiLowerCase(Trim(ACell->Attr("class"))) + " ";
        if (classText.find(" rio-spacer ") == std::string::npos || CountDescendantTags(ACell, "img", 1) > 0
            || CountDescendantTags(ACell, "picture", 1) > 0 || CountDescendantTags(ACell, "table", 1) > 0)
            return false;
        std::string text = GetNodeText(ACell);
        if (!IsBlank(Collapse(text)))
            return false;
        float height = 0;
        WalkVisibleElements(ACell, AStyle, ASheet, [&](const THtmlNode*, const THtmlResolvedStyle& AElementStyle, size_t) {
            height = std::max(height, AElementStyle.HeightPx);
            return wsDescend;
        });
        AHeight = height;
        return height > 0;
    }

    bool BuildSingleChildColumnHtml(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
        float AContentWidth, std::string& AHtml)
    {
        const THtmlNode* only = nullptr;
        THtmlResolvedStyle onlyStyle;
        for (int i = 0; i < ACell->Children.Count(); ++i) {
            const THtmlNode* child = ACell->Children[i];
            if (child->Kind == hnText) {
                if (!IsBlank(child->Text))
                    return false;
                continue;
            }
            if (child->Kind != hnElement || child->IsTag("style") || child->IsTag("script"))
                continue;
            std::optional<THtmlResolvedStyle> styleStorage;
            const THtmlResolvedStyle& style = ResolveElementStyleRef(child, AStyle, ASheet, styleStorage);
            if (style.Display == mdHidden)
                continue;
            if (only != nullptr)
                return false;
            only = child;
            onlyStyle = std::move(style);
        }
        if (only == nullptr)
            return false;
        AHtml = BuildInlineBlockFallbackHtml(only, onlyStyle, ASheet, AContentWidth);
        return !IsBlank(AHtml);
    }

    void InheritCellFontFromRuns(THtmlLayoutCell& ACell)
    {
        if (ACell.FontSize > 1)
            return;
        const THtmlLayoutRun* candidate = nullptr;
        for (const THtmlLayoutRun& run : ACell.Runs) {
            if (run.Kind != mlrText || IsBlank(run.Text))
                continue;
            if (run.FontSize <= 1)
                return;
            if (candidate == nullptr)
                candidate = &run;
            else if (std::fabs(run.FontSize - candidate->FontSize) > 0.01f)
                return;
        }
        if (candidate == nullptr)
            return;
        ACell.FontSize = candidate->FontSize;
        if (!IsBlank(candidate->FontFamily))
            ACell.FontFamily = candidate->FontFamily;
        if (candidate->FontColor != 0)
            ACell.FontColor = candidate->FontColor;
        ACell.Bold = ACell.Bold || candidate->Bold;
        ACell.Italic = ACell.Italic || candidate->Italic;
        if (candidate->LineHeight > 0)
            ACell.LineHeight = candidate->LineHeight;
    }

    THtmlTextAlign AlignFromAttribute(const std::string& AValue)
    {
        std::string value = AsciiLowerCase(AValue);
        return value == "center" ? mtaCenter
            : value == "right"   ? mtaRight
            : value == "justify" ? mtaJustify
            : value == "left"    ? mtaLeft
                                 : mtaAuto;
    }

    THtmlVerticalAlign VerticalAlignFromAttribute(const std::string& AValue)
    {
        std::string value = AsciiLowerCase(AValue);
        return value == "middle" || value == "center" ? mvaMiddle : value == "bottom" ? mvaBottom : mvaTop;
    }

    void TakeRadius(THtmlLayoutCell& ACell, float ARadius)
    {
        if (ACell.BorderRadius <= 0 && ARadius > 0)
            ACell.BorderRadius = ARadius;
    }

    // A row's or table's plain colour (no gradient, no image) where the cell has none.
    void TakePlainBackground(THtmlLayoutCell& ACell, const THtmlResolvedStyle& AStyle)
    {
        if (ACell.BackgroundColor == 0 && AStyle.BackgroundColor != 0 && !AStyle.HasLinearGradient
            && Trim(AStyle.BackgroundImageUrl).empty()) {
            ACell.BackgroundColor = AStyle.BackgroundColor;
            TakeRadius(ACell, AStyle.BorderRadius);
        }
    }

    // Whether a grid container stands in the cell's block flow (among its children or in
    // blocks inside them, a few levels down); the cell's content is then laid out as a
    // document of its own, whose walk places the grid's items in their tracks.
    bool HasGridContainerInFlow(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet,
        int ADepth)
    {
        if (ADepth <= 0)
            return false;
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            const THtmlNode* child = ANode->Children[i];
            if (child->Kind != hnElement || child->IsTag("table"))
                continue;
            std::optional<THtmlResolvedStyle> storage;
            const THtmlResolvedStyle& style = ResolveElementStyleRef(child, AStyle, ASheet, storage);
            if (style.Display == mdHidden)
                continue;
            if (style.IsGridContainer && style.Display == mdBlock)
                return true;
            if (style.Display == mdBlock && HasGridContainerInFlow(child, style, ASheet, ADepth - 1))
                return true;
        }
        return false;
    }

    // The alignments and stacking a row or table gives where the cell left them open.
    // AVertical: whether the vertical alignment is still open to AStyle.
    void TakeOpenAlignment(THtmlLayoutCell& ACell, const THtmlResolvedStyle& AStyle, bool AVertical)
    {
        if (ACell.Align == mtaAuto)
            ACell.Align = AStyle.TextAlign;
        if (AVertical && ACell.VerticalAlign == mvaTop)
            ACell.VerticalAlign = AStyle.VerticalAlign;
        if (ACell.ZIndex == 0)
            ACell.ZIndex = AStyle.ZIndex;
    }

}

bool IsImageAboveTableCell(const THtmlNode* ACell)
{
    if (ACell == nullptr || !(ACell->IsTag("td") || ACell->IsTag("th")))
        return false;
    int wrappers = 0;
    bool tables = false;
    for (int i = 0; i < ACell->Children.Count(); ++i) {
        const THtmlNode* child = ACell->Children[i];
        if (child->Kind == hnText) {
            if (!IsBlank(child->Text))
                return false;
            continue;
        }
        if (child->Kind != hnElement)
            continue;
        // The cell is shown as its image and its tables alone: anything after the tables
        // but more tables and line breaks (the text of a story below a nested table)
        // would be lost with the rest of the cell.
        if (child->IsTag("table")) {
            if (wrappers != 1)
                return false;
            tables = true;
            continue;
        }
        if (tables) {
            if (child->IsTag("br"))
                continue;
            return false;
        }
        // A line break after the image changes nothing: the table starts below it anyway.
        if (child->IsTag("br") && wrappers == 1)
            continue;
        if (!IsImageWrapper(child) || ++wrappers > 1)
            return false;
    }
    return tables;
}

void AppendRowCell(THtmlLayoutBuildContext& AContext, THtmlLayoutCell ACell)
{
    AContext.CurrentBlock.MutableTable().Cells.push_back(ACell.Text);
    AContext.CurrentBlock.MutableTable().CellItems.push_back(std::move(ACell));
}

bool BuildTableCell(THtmlLayoutBuildContext& AContext, const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
    int32_t AColumn, std::vector<TPendingRowSpan>& ASpans, const THtmlTableCellContext& ATable)
{
    if (AColumn >= MaxLayoutTableColumns)
        return false;
    const THtmlResolvedStyle& style = ACellStyle;
    THtmlLayoutCell cell;

    THtmlCssStylesheet* sheet = AContext.Stylesheet;

    // 1. Measures.
    bool imageStrip = IsImageLinkGallery(ACell);
    float spacerHeight = 0;
    if (!RioSpacerHeight(ACell, style, sheet, spacerHeight))
        spacerHeight = 0;
    bool buttonCell = IsButtonCell(ACell, style, sheet);
    bool columnLayout = HasColumnLayoutMarker(ACell);
    // The length of the cell's whole text, which only a header cell and the log read.
    const auto textLength = [ACell] { return Utf16Length(TrimCopy(GetNodeText(ACell))); };
    int sourceImages = CountDescendantTags(ACell, "img", 8) + CountDescendantTags(ACell, "picture", 4);
    int tableCount = CountDescendantTags(ACell, "table", 8);
    bool hasTable = tableCount > 0;

    // 2. Runs.
    CollectCellRuns(AContext, ACell, style, cell.Runs, imageStrip ? hciKeepAll : hciInlineOnly);
    // Trailing blank runs show nothing.
    while (!cell.Runs.empty() && cell.Runs.back().Kind == mlrText && IsBlank(cell.Runs.back().Text)
        && !cell.Runs.back().IsStructuralBreak && !cell.Runs.back().IsEditorPlaceholder)
        cell.Runs.pop_back();
    TrimRunWhitespace(cell.Runs);
    std::vector<THtmlLayoutRun> placeholderRuns;
    if (std::any_of(cell.Runs.begin(), cell.Runs.end(), [](const THtmlLayoutRun& ARun) { return ARun.IsEditorPlaceholder; }))
        placeholderRuns = cell.Runs;
    if (!HasVisibleRunContent(cell.Runs))
        cell.Runs.clear();
    cell.Text = RunsText(cell.Runs);

    // 3. Text fallback.
    if (IsBlank(cell.Text) && cell.Runs.empty() && !hasTable) {
        std::string full = FullCellText(ACell, style, sheet);
        if (!IsBlank(full)) {
            AppendCellTextRun(cell.Runs, full, style, nullptr);
            cell.Text = RunsText(cell.Runs);
        }
    }

    // 4. Text completion: runs that miss the end of the cell's text, or hold another
    // text than the cell, are completed or replaced.
    if (!cell.Runs.empty()) {
        std::string full = FullCellText(ACell, style, sheet);
        std::string current = TrimCopy(cell.Text);
        if (!IsBlank(full) && !IsBlank(current)) {
            std::string f = Collapse(full);
            std::string c = Collapse(current);
            size_t fLength = Utf16Length(f);
            size_t cLength = Utf16Length(c);
            if (cLength + 12 < fLength && f.compare(0, c.size(), c) == 0) {
                std::string rest = f.substr(c.size());
                if (!IsBlank(rest)) {
                    AppendCellTextRun(cell.Runs, rest, style, nullptr);
                    cell.Text = RunsText(cell.Runs);
                }
            } else if (cLength + 24 < fLength && f.find(c) == std::string::npos)
                SetRunsFromText(cell, full, style);
        }
    }

    // 5.-6. The content candidates, then the nested tables the runs cannot show and the
    // aligned pair, which the first two outcomes below drop: a cell that one of those
    // takes is not serialised for them. (Each piece of HTML is read from the tree and
    // the styles alone, so the order in which they are made changes none of them.)
    std::string candidate = BuildChildrenHtmlWithFlexTables(ACell, style, sheet, AContext.BaseStyle.WidthPx);
    if (IsBlank(candidate))
        candidate = BuildInlineBlockFallbackHtml(ACell, style, sheet, AContext.BaseStyle.WidthPx);
    const bool substituted = !IsBlank(candidate) || (imageStrip && HasVisibleRunContent(cell.Runs));
    int nestedImages = 0;
    std::string aligned;
    bool plainTablesLeftOut = false;
    if (!substituted) {
        cell.NestedHtml = CollectComplexTablesHtml(ACell, style, sheet, false, &plainTablesLeftOut);
        if (IsImageAboveTableCell(ACell))
            cell.NestedHtml = CollectOutermostTablesHtml(ACell);
        nestedImages = CountCellImageTags(cell.NestedHtml);
        aligned = BuildAlignedTablePairHtml(ACell, style, sheet);
    }

    // 7. The decision between runs, substitute HTML and nested tables.
    bool nestedOnly = false;
    auto clearText = [&] {
        cell.Runs.clear();
        cell.Text.clear();
    };
    auto candidateOrChildren = [&] {
        return !IsBlank(candidate) ? candidate : SerializeChildrenMergingEmptyLinks(ACell, style, sheet);
    };
    if (!IsBlank(candidate)) {
        cell.ContentHtml = candidate;
        clearText();
        cell.NestedHtml.clear();
        aligned.clear();
    } else if (imageStrip && HasVisibleRunContent(cell.Runs)) {
        cell.ContentHtml.clear();
        cell.NestedHtml.clear();
        aligned.clear();
    } else if (columnLayout) {
        bool topLevel = HasContentBesideTables(ACell, style, sheet);
        bool topLevelExcept = HasContentBesideTablesAndImages(ACell, style, sheet);
        bool synthetic = false;
        if (IsBlank(candidate)) {
            synthetic = BuildSingleChildColumnHtml(ACell, style, sheet, AContext.BaseStyle.WidthPx, candidate);
            if (!synthetic)
                candidate = SerializeChildrenMergingEmptyLinks(ACell, style, sheet);
        }
        cell.ContentHtml = candidate;
        if (!IsBlank(cell.ContentHtml))
            clearText();
        if (IsComponentLogEnabled())
            WriteComponentLog(MailHtmlLogChannel,
                "builder-cell tables=" + std::to_string(tableCount) + " text=" + std::to_string(textLength())
                    + " nestedLen=" + std::to_string(Utf16Length(cell.NestedHtml)) + " fullLen="
                    + std::to_string(Utf16Length(candidate)) + " alignedLen=" + std::to_string(Utf16Length(aligned))
                    + " contentLen=" + std::to_string(Utf16Length(cell.ContentHtml)) + " synthetic="
                    + CellTrueFalse(synthetic) + " topLevel=" + CellTrueFalse(topLevel) + " topLevelExcept="
                    + CellTrueFalse(topLevelExcept) + " class=" + ClassText(ACell, 120));
    } else if (!IsBlank(aligned)) {
        cell.ContentHtml = aligned;
        clearText();
        if (AsciiLowerCase(aligned).find("data-htmlviewer-aligned-percent-pair=\"1\"") != std::string::npos)
            cell.NestedHtml.clear();
    } else if (!hasTable && HasGridContainerInFlow(ACell, style, sheet, 4)) {
        cell.ContentHtml = candidateOrChildren();
        clearText();
    } else if (hasTable) {
        bool topLevel = HasContentBesideTables(ACell, style, sheet);
        bool topLevelExcept = HasContentBesideTablesAndImages(ACell, style, sheet);
        if (IsComponentLogEnabled())
            WriteComponentLog(MailHtmlLogChannel,
                "mixed-table-content sourceImages=" + std::to_string(sourceImages) + " nestedImages="
                    + std::to_string(nestedImages) + " top=" + CellTrueFalse(topLevel) + " topExcept="
                    + CellTrueFalse(topLevelExcept) + " nestedLen=" + std::to_string(Utf16Length(cell.NestedHtml))
                    + " class=" + ClassText(ACell, 100));
        if (topLevel && nestedImages < sourceImages) {
            cell.ContentHtml = candidateOrChildren();
            clearText();
        } else if (!IsBlank(cell.NestedHtml) && !topLevelExcept) {
            // The cell shows its tables only: the plain ones among them (a row of links
            // above a picture) go with the others instead of vanishing with the runs.
            // Without a plain table left out they are the tables collected above (the
            // cell's HTML has not changed since), which are not serialised again.
            if (!IsImageAboveTableCell(ACell) && plainTablesLeftOut)
                cell.NestedHtml = CollectComplexTablesHtml(ACell, style, sheet, true);
            cell.ContentHtml.clear();
            clearText();
            nestedOnly = !topLevel;
        } else if (!IsBlank(cell.Text) && !IsBlank(cell.NestedHtml) && !topLevel) {
            // The runs give way to the tables: the plain ones, whose words the runs held,
            // go with the others.
            if (plainTablesLeftOut)
                cell.NestedHtml = CollectComplexTablesHtml(ACell, style, sheet, true);
            cell.ContentHtml = cell.NestedHtml;
            clearText();
            nestedOnly = true;
        } else {
            // The cell's whole HTML, its tables with it: the tables alone, which the view
            // prefers where they stand beside it, would leave the words around them out.
            cell.ContentHtml = candidateOrChildren();
            cell.NestedHtml.clear();
        }
    } else if ((IsTextBlockContent(ACell) && !IsPlainParagraphContent(ACell))
        || (IsImageWithTextContent(ACell) && !IsImageTextCard(ACell)) || IsTemplateBlockContainer(ACell)) {
        cell.ContentHtml = candidateOrChildren();
        bool unstyled = HtmlHasUnstyledTextBlocks(cell.ContentHtml);
        bool formatting = HtmlHasTextFormatting(cell.ContentHtml);
        const bool flowText = IsFlowTextContent(ACell);
        if (!IsBlank(cell.ContentHtml) && IsBlank(cell.NestedHtml) && (unstyled || formatting || flowText)
            && HasVisibleRunContent(cell.Runs)) {
            bool keepRuns = flowText ? true : unstyled;
            if (formatting && !flowText)
                keepRuns = false;
            if (Utf16Length(Collapse(cell.Text)) + 12 < Utf16Length(Collapse(FullCellText(ACell, style, sheet))))
                keepRuns = false;
            if (keepRuns)
                cell.ContentHtml.clear();
            else
                clearText();
        } else
            clearText();
    } else
        cell.ContentHtml.clear();

    // 8. Large substitute content carries the text itself.
    if (!IsBlank(cell.ContentHtml)) {
        int tables = CountDescendantTags(ACell, "table", 8);
        int rows = CountDescendantTags(ACell, "tr", 20);
        int elements = CountDescendantElements(ACell, 200);
        if (Utf16Length(cell.ContentHtml) >= 12288 || tables >= 4 || rows >= 14 || (tables >= 3 && elements >= 80))
            clearText();
    }

    // 9. A short header cell keeps plain text, when its content is inline: headings,
    // paragraphs and lists inside keep their own layout.
    const bool shortHeader = ACell->IsTag("th") && tableCount == 0 && sourceImages == 0 && [&] {
        const size_t length = textLength();
        return length > 0 && length <= 256;
    }();
    if (shortHeader && !IsBlank(cell.ContentHtml) && !HasBlockLevelDescendantBesideBreaks(ACell)) {
        std::string full = FullCellText(ACell, style, sheet);
        if (!IsBlank(full)) {
            SetRunsFromText(cell, full, style);
            cell.ContentHtml.clear();
            cell.NestedHtml.clear();
        }
    }

    // 10. Editor placeholders always show as runs.
    if (!placeholderRuns.empty()) {
        cell.Runs = std::move(placeholderRuns);
        cell.Text = RunsText(cell.Runs);
        cell.ContentHtml.clear();
        cell.NestedHtml.clear();
    }

    // 11. The cell image.
    TCellImageSearch image;
    TImageInsets insets;
    ClearImage(cell);
    cell.BackgroundImageUrl = style.BackgroundImageUrl;
    cell.SectionKind = ClassifySectionKind(ACell, style);
    cell.BoxSizingKind = style.BoxSizingKind;
    FindCellImageInChildren(ACell, style, sheet, cell, image);
    if (HasImageRun(cell.Runs))
        ClearImage(cell);
    if (sourceImages == 1 && IsBlank(Collapse(GetNodeText(ACell))) && (tableCount == 0 || IsLoneImageBlock(ACell))) {
        insets = CollectSingleImageInsets(ACell, style, sheet);
        if (image.Align == mtaAuto)
            image.Align = insets.Align;
    }
    if (imageStrip)
        ClearImage(cell);
    bool standalone = !IsBlank(cell.ImageUrl) && (IsLoneImageBlock(ACell) || IsImageAboveTableCell(ACell));
    if (nestedOnly && !standalone)
        ClearImage(cell);
    if (!IsBlank(cell.ContentHtml) && !IsBlank(cell.ImageUrl) && standalone
        && !HtmlHasUnstyledTextBlocks(cell.ContentHtml))
        cell.ContentHtml.clear();
    if (!IsBlank(cell.ContentHtml))
        ClearImage(cell);

    // 12. An empty cell shows its text after all.
    if (IsBlank(cell.Text) && cell.Runs.empty() && IsBlank(cell.ContentHtml) && IsBlank(cell.NestedHtml)
        && IsBlank(cell.ImageUrl)) {
        std::string full = FullCellText(ACell, style, sheet);
        if (!IsBlank(Collapse(full)))
            SetRunsFromText(cell, full, style);
    }

    // 13. A spacer shows nothing but its height.
    if (spacerHeight > 0) {
        cell.Runs.clear();
        cell.Text.clear();
        cell.ContentHtml.clear();
        cell.NestedHtml.clear();
        ClearImage(cell);
        cell.BackgroundImageUrl.clear();
    }

    // Box fields.
    // 14. Box fields; the paddings grow by the insets around a lone image.
#define VEL_COPY_FIELD(F) cell.F = style.F;
    VEL_LAYOUT_CELL_BOX_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
    cell.PaddingLeft += insets.Left;
    cell.PaddingTop += insets.Top;
    cell.PaddingRight += insets.Right;
    cell.PaddingBottom += insets.Bottom;

    // Grid.
    cell.ColumnIndex = AColumn;
    int colSpan = 1;
    if (!TryStrToIntInvariant(ACell->Attr("colspan"), colSpan))
        colSpan = 1;
    cell.ColSpan = ClampColumnSpan(colSpan);
    cell.RowSpan = GetCellRowSpan(ACell);

    // Alignment, first pass: own style, then the align attribute.
    cell.Align = style.TextAlign;
    std::optional<THtmlResolvedStyle> ownStorage;
    THtmlTextAlign own
        = ResolveElementStyleRef(ACell, DefaultResolvedStyle(), AContext.Stylesheet, ownStorage).TextAlign;
    bool cellExplicit = own != mtaAuto;
    if (cellExplicit)
        cell.Align = own;
    else {
        THtmlTextAlign attribute = AlignFromAttribute(ACell->Attr("align"));
        if (attribute != mtaAuto) {
            cell.Align = attribute;
            cellExplicit = true;
        }
    }
    if (cell.Align == mtaAuto)
        cell.Align = image.Align;
    if (imageStrip)
        cell.Align = mtaCenter;

    // Typography, borders and flags.
#define VEL_COPY_FIELD(F) cell.F = style.F;
    VEL_LAYOUT_CELL_TEXT_FIELDS(VEL_COPY_FIELD)
    VEL_LAYOUT_CELL_BORDER_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
    cell.Bold = style.Bold || style.IsTableHeader;
    cell.HeightPx = style.HeightPx;
    if (cell.HeightPx <= 0 && !ACell->Attr("height").empty())
        cell.HeightPx = Layout::ParseCssLengthPx(ACell->Attr("height"), 0);
    if (spacerHeight > 0)
        cell.HeightPx = std::max(cell.HeightPx, spacerHeight);
    InheritCellFontFromRuns(cell);
    cell.TableIsPresentation = ATable.IsPresentation;
    cell.TableCellPaddingGiven = ATable.Table != nullptr && !Trim(ATable.Table->Attr("cellpadding")).empty();
    cell.IsSpanContinuation = false;
    cell.IsDivider = Trim(cell.Text).empty() && Trim(cell.ImageUrl).empty() && cell.BorderWidth > 0
        && AsciiLowerCase(ACell->Attr("style")).find("border-top") != std::string::npos;

    // Header cells. A header cell's width asks for its column as a data cell's does; it
    // is no minimum (a row of header cells whose widths add up to more than the table
    // has shrinks to the table, as a row of data cells does).
    if (style.IsTableHeader && cell.Align == mtaAuto)
        cell.Align = mtaLeft;

    // Background from presentational markup.
    if (cell.BackgroundColor == 0)
        cell.BackgroundColor = ReadPresentationalBackground(ACell);

    // The row completes what the cell leaves open; a cell's own valign (top included)
    // is not open.
    const bool cellVerticalExplicit
        = style.VerticalAlignGiven || cell.VerticalAlign != mvaTop || !IsBlank(ACell->Attr("valign"));
    const THtmlNode* row = ACell->Parent != nullptr && ACell->Parent->IsTag("tr") ? ACell->Parent : nullptr;
    bool rowExplicit = false;
    // Set when there is a row.
    std::optional<THtmlResolvedStyle> rowStyleStorage;
    const THtmlResolvedStyle* rowStyle = nullptr;
    if (row != nullptr) {
        rowStyle = &ResolveElementStyleRef(row, style, AContext.Stylesheet, rowStyleStorage);
        std::optional<THtmlResolvedStyle> rowOwnStorage;
        THtmlTextAlign rowOwn
            = ResolveElementStyleRef(row, DefaultResolvedStyle(), AContext.Stylesheet, rowOwnStorage).TextAlign;
        rowExplicit = rowOwn != mtaAuto;
        if (!cellExplicit) {
            if (rowOwn != mtaAuto)
                cell.Align = rowOwn;
            else {
                THtmlTextAlign attribute = AlignFromAttribute(row->Attr("align"));
                if (attribute != mtaAuto) {
                    cell.Align = attribute;
                    rowExplicit = true;
                }
            }
        }
        TakePlainBackground(cell, *rowStyle);
        TakeOpenAlignment(cell, *rowStyle, !cellVerticalExplicit);
        if (cell.Align == mtaAuto)
            cell.Align = AlignFromAttribute(row->Attr("align"));
        if (!cellVerticalExplicit && cell.VerticalAlign == mvaTop)
            cell.VerticalAlign = VerticalAlignFromAttribute(row->Attr("valign"));
        if (cell.HeightPx <= 0 && rowStyle->HeightPx > 0)
            cell.HeightPx = rowStyle->HeightPx;
        if (cell.MinHeightPx <= 0 && rowStyle->MinHeightPx > 0)
            cell.MinHeightPx = rowStyle->MinHeightPx;
        // Where neither the cell nor its row aligns it, its row group does, and that is
        // centred unless its own style or valign says otherwise (CSS 2 §17.5.3; the
        // browser's style sheet gives thead, tbody and tfoot vertical-align: middle, and
        // rows and cells inherit it).
        if (!cellVerticalExplicit && !rowStyle->VerticalAlignGiven) {
            cell.VerticalAlign = mvaMiddle;
            const THtmlNode* group = row->Parent;
            if (group != nullptr && (group->IsTag("tbody") || group->IsTag("thead") || group->IsTag("tfoot"))) {
                std::optional<THtmlResolvedStyle> groupStorage;
                const THtmlResolvedStyle& groupStyle
                    = ResolveElementStyleRef(group, DefaultResolvedStyle(), AContext.Stylesheet, groupStorage);
                if (groupStyle.VerticalAlignGiven)
                    cell.VerticalAlign = groupStyle.VerticalAlign;
            }
        }
    }

    // Then the table.
    if (const THtmlNode* table = FindNearestTable(ACell->Parent)) {
        std::optional<THtmlResolvedStyle> tableStyleStorage;
        const THtmlResolvedStyle& tableStyle
            = ResolveElementStyleRef(table, style, AContext.Stylesheet, tableStyleStorage);
        std::optional<THtmlResolvedStyle> tableOwnStorage;
        THtmlTextAlign tableOwn
            = ResolveElementStyleRef(table, DefaultResolvedStyle(), AContext.Stylesheet, tableOwnStorage).TextAlign;
        if (!cellExplicit && !rowExplicit && tableOwn != mtaAuto)
            cell.Align = tableOwn;
        // A table's image or gradient shows through its one cell unless a row paints.
        bool rowBackground = row != nullptr
            && (rowStyle->BackgroundColor != 0 || rowStyle->HasLinearGradient
                || !IsBlank(rowStyle->BackgroundImageUrl));
        if (cell.BackgroundColor == 0 && !cell.HasLinearGradient && IsBlank(cell.BackgroundImageUrl)
            && (tableStyle.HasLinearGradient || !IsBlank(tableStyle.BackgroundImageUrl)) && !rowBackground
            && IsOnlyCellOfOnlyRow(table, ACell)) {
            cell.BackgroundColor = tableStyle.BackgroundColor;
            cell.BackgroundImageUrl = tableStyle.BackgroundImageUrl;
            cell.HasLinearGradient = tableStyle.HasLinearGradient;
            cell.LinearGradientAngleDeg = tableStyle.LinearGradientAngleDeg;
            cell.LinearGradientStops = tableStyle.LinearGradientStops;
#define VEL_COPY_FIELD(F) cell.F = tableStyle.F;
            VEL_LAYOUT_BACKGROUND_LAYER_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
            TakeRadius(cell, tableStyle.BorderRadius);
        }
        TakePlainBackground(cell, tableStyle);
        // A table's valign or vertical-align aligns none of its cells: the row groups
        // between them set their own.
        TakeOpenAlignment(cell, tableStyle, false);
    }

    // Radius written inline when the style has none.
    std::string radius;
    if (cell.BorderRadius <= 0 && TryGetLastInlineDeclaration(ACell->Attr("style"), "border-radius", radius)) {
        std::string number = radius;
        for (size_t at = Velmora::Core::AsciiFindIgnoreCase(number, "px", 0); at != std::string::npos;
             at = Velmora::Core::AsciiFindIgnoreCase(number, "px", at))
            number.erase(at, 2);
        float value = cell.BorderRadius;
        if (TryStrToFloatInvariant(Trim(number), value))
            cell.BorderRadius = std::clamp(value, 0.0f, 256.0f);
    }

    // 25. The link of the cell image, else of the first run.
    if (cell.LinkHref.empty()) {
        if (!IsBlank(cell.ImageUrl) && !IsBlank(image.Link))
            cell.LinkHref = image.Link;
        else if (sourceImages == 0 && !cell.Runs.empty())
            cell.LinkHref = cell.Runs.front().LinkHref;
    }
    // 26. One alignment shared by all text blocks wins.
    THtmlTextAlign uniform = mtaAuto;
    if (UniformBlockAlignment(ACell, style, sheet, uniform))
        cell.Align = uniform;
    // 27. A button cell becomes the button's chrome.
    THtmlLayoutButton button;
    if (buttonCell && BuildButtonFromElement(ACell, style, sheet, button)) {
        float extraTop = 0, extraBottom = 0;
        MeasureButtonCellSpacing(ACell, style, sheet, extraTop, extraBottom);
        ApplyButtonCell(cell, button, ACell, ATable.WidthPercent, extraTop, extraBottom, sheet);
    }

    // Border-box widths.
    if (cell.MinHeightPx > 0)
        cell.HeightPx = std::max(cell.HeightPx, cell.MinHeightPx);
    AddChromeToContentWidths(cell.MinWidthPx, cell.WidthPx, cell.MaxWidthPx, cell.PaddingLeft, cell.PaddingRight,
        HorizontalBorderOf(cell), cell.BoxSizingKind);
    if (cell.WidthPx > 0 && cell.MaxWidthPx > 0)
        cell.WidthPx = std::min(cell.WidthPx, cell.MaxWidthPx);

    // Append, and leave a continuation for the rows below.
    if (cell.RowSpan > 1) {
        TPendingRowSpan span;
        span.ColumnIndex = std::clamp(AColumn, 0, MaxLayoutTableColumns - 1);
        span.RemainingRows = cell.RowSpan - 1;
        span.Cell = cell;
        THtmlLayoutCell& continuation = span.Cell;
        continuation.Text.clear();
        continuation.Runs.clear();
        continuation.ContentHtml.clear();
        continuation.NestedHtml.clear();
        continuation.ImageUrl.clear();
        continuation.ImageAlt.clear();
        continuation.ImageWidth = continuation.ImageHeight = continuation.ImageWidthPercent = 0;
        continuation.ImageMaxWidthPercent = continuation.ImageMaxWidthPx = continuation.ImageMaxHeightPx = 0;
        continuation.HeightPx = 0;
        continuation.RowSpan = 1;
        continuation.IsSpanContinuation = true;
        ASpans.push_back(std::move(span));
    }
    AppendRowCell(AContext, std::move(cell));
    return true;
}

}
