/*
 * Decides which links and small tables of an HTML page are laid out as buttons, and turns them
 * into button data and then into cell fields. BuildButtonFromElement searches an element and its
 * children in document order, passing resolved styles down; TryButtonAt makes the decision for one
 * element. The button's look is then layered from the surrounding tables, the cell, the link and
 * the element that holds the text. For a table cell, IsButtonCell, MeasureButtonCellSpacing and
 * ApplyButtonCell test the content, measure the blank lines around the link and write the finished
 * button into the layout cell. No state is kept between calls: the node tree is read, and results
 * go out through reference parameters.
 */
#include "HtmlViewer/Layout/LinkButtons.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/ContentShapes.h"
#include "HtmlViewer/Layout/LayoutCell.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Layout/WrapperTables.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    // Counted in UTF-16 units and inclusive: a label of 64 units still passes and one of 65 does
    // not. The table, cell and ancestor tests share this limit, so they agree on what is too long
    // for a button.
    constexpr size_t MaxButtonText = 64;

    std::string Lower(const THtmlNode* AElement, std::string_view AName)
    {
        return AsciiLowerCase(AElement->Attr(AName));
    }

    bool Has(const std::string& AText, std::string_view AFragment)
    {
        return AText.find(AFragment) != std::string::npos;
    }

    // The limit at each call lies above the number the result is compared with, so a count that
    // stops at the limit still gives the right answer. A new caller has to keep to that: testing
    // for exactly 2 needs a limit of at least 3.
    int Tags(const THtmlNode* ANode, std::string_view ATag, int ALimit)
    {
        return CountDescendantTags(ANode, ATag, ALimit);
    }

    THtmlResolvedStyle Resolve(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet)
    {
        return ResolveElementStyle(ANode, AParent, ASheet);
    }

    // Resolving against the default style instead of the real parent keeps inherited values out. A
    // width or background found this way was set for the element itself, which is what the width
    // and surface decisions below need to know.
    THtmlResolvedStyle ResolveOwn(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
    {
        return ResolveElementStyle(ANode, DefaultResolvedStyle(), ASheet);
    }

    // Measured after normalisation under the given style, so source indentation and line breaks
    // that the style collapses do not count towards the button text limit.
    size_t NormalisedLength(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
    {
        return Utf16Length(NormalizeRunText(GetNodeText(ANode), AStyle));
    }

    bool IsCell(const THtmlNode* ANode)
    {
        return ANode->IsTag("td") || ANode->IsTag("th");
    }

    // A border counts here when it runs around all four edges; a line under a cell or down one
    // side is common in plain layout and does not make a button shape.
    bool HasShapeChrome(const THtmlResolvedStyle& AStyle)
    {
        return HasFullBorder(AStyle) || AStyle.BorderRadius > 0 || AStyle.HasShadow;
    }

    bool HasPaint(const THtmlResolvedStyle& AStyle)
    {
        return AStyle.BackgroundColor != 0 || !Trim(AStyle.BackgroundImageUrl).empty() || HasShapeChrome(AStyle);
    }

    // Asks about the fill alone. A link with just a radius, a border or a shadow gets false here,
    // and TryButtonAt then gives it the surface of its table and cell.
    bool HasOwnBackground(const THtmlResolvedStyle& AStyle)
    {
        return AStyle.BackgroundColor != 0 || AStyle.HasLinearGradient || !Trim(AStyle.BackgroundImageUrl).empty();
    }

    // Moves the fill as one group, so a colour, gradient or image from one style is not mixed with
    // those of another. Border, radius, padding and size of the target stay as they were.
    void CopyBackground(const THtmlResolvedStyle& AFrom, THtmlResolvedStyle& ATo)
    {
        ATo.BackgroundColor = AFrom.BackgroundColor;
        ATo.HasLinearGradient = AFrom.HasLinearGradient;
        ATo.LinearGradientAngleDeg = AFrom.LinearGradientAngleDeg;
        ATo.LinearGradientStops = AFrom.LinearGradientStops;
        ATo.BackgroundImageUrl = AFrom.BackgroundImageUrl;
    }

    // An intrinsic width keyword counts as a width too, so such an element is not treated as free
    // to shrink.
    bool HasNoWidth(const THtmlResolvedStyle& AStyle)
    {
        return AStyle.WidthPx <= 0 && AStyle.WidthPercent <= 0 && AStyle.WidthIntrinsicSize.Kind == misNone;
    }

    // The outermost td or th between the node and the table.
    const THtmlNode* OutermostCellBelow(const THtmlNode* ANode, const THtmlNode* ATable)
    {
        const THtmlNode* cell = nullptr;
        // Each hit replaces the one before, so the cell nearest the table remains. For a link in
        // cell B of an inner table that sits in cell A of ATable, the walk meets B, then A, and
        // returns A.
        for (const THtmlNode* node = ANode; node != nullptr && node != ATable; node = node->Parent)
            if (IsCell(node))
                cell = node;
        return cell;
    }

    // The first hit on the way up ends the walk, so nested cells give the one closest to the node,
    // the opposite choice to OutermostCellBelow.
    const THtmlNode* InnermostCellBelow(const THtmlNode* ANode, const THtmlNode* ATable)
    {
        for (const THtmlNode* node = ANode; node != nullptr && node != ATable; node = node->Parent)
            if (IsCell(node))
                return node;
        return nullptr;
    }

    // A button table of one cell below a percent-wide link whose links all lead where
    // the link leads (at most six levels down; a table taken is not entered).
    bool FindWrappedButtonTable(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, const THtmlNode*& ATable,
        const THtmlNode*& ACell)
    {
        // Both outputs are cleared first and again when the match is not unique, so a false result
        // leaves no half-chosen table behind.
        ATable = ACell = nullptr;
        std::string href = ALink->Attr("href");
        if (href.empty() || ResolveOwn(ALink, ASheet).WidthPercent <= 0)
            return false;
        std::vector<const THtmlNode*> found;
        std::vector<std::pair<const THtmlNode*, int>> pending;
        // Children go onto the stack last to first, so they come off in document order. The link's
        // own children start at depth 1, which makes depth 6 the last level looked at.
        for (int i = ALink->Children.Count() - 1; i >= 0; --i)
            pending.emplace_back(ALink->Children[i], 1);
        while (!pending.empty()) {
            auto [node, depth] = pending.back();
            pending.pop_back();
            if (node->Kind != hnElement || depth > 6)
                continue;
            if (node->IsTag("table")) {
                found.push_back(node);
                continue;
            }
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.emplace_back(node->Children[i], depth + 1);
        }
        int matches = 0;
        for (const THtmlNode* table : found) {
            const THtmlNode* cell = nullptr;
            if (!IsButtonTable(table) || Tags(table, "img", 1) > 0 || !IsSingleCellTable(table, cell))
                continue;
            int links = 0;
            bool same = true;
            // The cast is there because the walker takes mutable nodes; the callback reads and
            // changes nothing in the tree. A single link with another target, compared without
            // regard to ASCII case, disqualifies the table.
            WalkPreOrder(const_cast<THtmlNode*>(table), [&](THtmlNode* ANode) {
                if (ANode->IsTag("a")) {
                    ++links;
                    same = same && Velmora::Core::AsciiEqualsIgnoreCase(ANode->Attr("href"), href);
                }
                return true;
            });
            THtmlResolvedStyle tableStyle = ResolveOwn(table, ASheet);
            THtmlResolvedStyle cellStyle = Resolve(cell, tableStyle, ASheet);
            size_t length = NormalisedLength(cell, cellStyle);
            // Paint on either the table or its cell is enough, but some text is required: an empty
            // painted table is a spacer or a rule and not a button.
            if (links >= 1 && same && length >= 1 && length <= MaxButtonText && (HasPaint(tableStyle) || HasPaint(cellStyle))) {
                ++matches;
                ATable = table;
                ACell = cell;
            }
        }
        // Exactly one table has to match. With two, the outputs hold the later one and there is no
        // ground to prefer it, so the link is treated as having no wrapped button table.
        if (matches != 1) {
            ATable = ACell = nullptr;
            return false;
        }
        return true;
    }

    // The table of FindButtonTableAncestor, else the link's nearest table when it is a
    // button table; with its own style.
    const THtmlNode* LinkButtonTable(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, THtmlResolvedStyle& AStyle)
    {
        // When the result is null, AStyle holds the default style, because FindButtonTableAncestor
        // resets its style outputs on failure. Callers test the pointer before they read the
        // style.
        const THtmlNode* table = nullptr;
        const THtmlNode* cell = nullptr;
        THtmlResolvedStyle cellStyle;
        if (FindButtonTableAncestor(ALink, ASheet, table, cell, AStyle, cellStyle))
            return table;
        // The search starts at the parent because the caller may pass an element that is itself a
        // table, which must not be found as its own surrounding table.
        table = ALink->Parent != nullptr ? FindNearestTable(ALink->Parent) : nullptr;
        if (table == nullptr || !IsButtonTable(table))
            return nullptr;
        AStyle = ResolveOwn(table, ASheet);
        return table;
    }

    // True when the table found carries neither a width attribute nor an inline width. An inline
    // "width:auto" is a declaration as well, so it gives false here; HasButtonTableExplicitWidth
    // in turn does not count "auto" as explicit, so one table can get false from both.
    bool IsButtonTableWidthAuto(const THtmlNode* ALink, THtmlCssStylesheet* ASheet)
    {
        THtmlResolvedStyle style;
        const THtmlNode* table = LinkButtonTable(ALink, ASheet, style);
        if (table == nullptr || !table->Attr("width").empty())
            return false;
        std::string value;
        return !TryGetInlineStyleValue(table->Attr("style"), "width", value);
    }

    bool HasButtonTableExplicitWidth(const THtmlNode* ALink, THtmlCssStylesheet* ASheet)
    {
        THtmlResolvedStyle style;
        const THtmlNode* table = LinkButtonTable(ALink, ASheet, style);
        if (table == nullptr)
            return false;
        // The resolved style is asked as well as the markup, so a width that comes from the
        // stylesheet also counts as explicit.
        if (style.WidthPx > 0 || style.WidthPercent > 0 || !table->Attr("width").empty())
            return true;
        std::string value;
        return TryGetInlineStyleValue(table->Attr("style"), "width", value) && AsciiLowerCase(value) != "auto";
    }

    // Takes the font from the first visible element, in document order, that directly holds text.
    // For a link with black text around a span with white text, where the link has no text of its
    // own, the button becomes white. Size, fill and border of AButton are left alone; if no text
    // is found, nothing changes.
    void ApplyButtonTypography(const THtmlNode* AElement, const THtmlResolvedStyle& AParentStyle,
        THtmlResolvedStyle& AButton, THtmlCssStylesheet* ASheet)
    {
        // Each entry carries its own copy of the parent style, so inheritance follows the
        // element's place in the tree even though the stack jumps between branches.
        struct TPending {
            const THtmlNode* Node;
            THtmlResolvedStyle Parent;
        };
        std::vector<TPending> pending;
        pending.push_back({ AElement, AParentStyle });
        while (!pending.empty()) {
            TPending current = std::move(pending.back());
            pending.pop_back();
            const THtmlNode* node = current.Node;
            if (node->Kind != hnElement)
                continue;
            THtmlResolvedStyle style = Resolve(node, current.Parent, ASheet);
            // Skipping a hidden element also skips its children, so a hidden preface inside the
            // link cannot supply the font.
            if (style.Display == mdHidden)
                continue;
            bool hasText = false;
            for (int i = 0; i < node->Children.Count() && !hasText; ++i)
                if (node->Children[i]->Kind == hnText && !NormalizeRunText(node->Children[i]->Text, style).empty())
                    hasText = true;
            if (hasText) {
                AButton.FontColor = style.FontColor;
                AButton.FontFamily = style.FontFamily;
                AButton.FontSize = style.FontSize;
                AButton.LineHeight = style.LineHeight;
                AButton.LetterSpacing = style.LetterSpacing;
                AButton.Bold = style.Bold;
                AButton.Italic = style.Italic;
                AButton.Underline = style.Underline;
                AButton.StrikeThrough = style.StrikeThrough;
                AButton.TextTransform = style.TextTransform;
                AButton.TextDirection = style.TextDirection;
                AButton.UnicodeBidiKind = style.UnicodeBidiKind;
                // Some links put their side padding on an inline span around the label. That
                // padding fills in each side the button lacks: with 0 on the left and 12 on the
                // right, a span with 20 on both sides gives 20 and 12.
                if (node->Parent != nullptr && node->Parent->IsTag("a") && style.Display == mdInline) {
                    if (AButton.PaddingLeft <= 0)
                        AButton.PaddingLeft = style.PaddingLeft;
                    if (AButton.PaddingRight <= 0)
                        AButton.PaddingRight = style.PaddingRight;
                }
                return;
            }
            // Pushed in reverse so that the first child is examined first; otherwise the last
            // styled piece of the label would decide the font.
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back({ node->Children[i], style });
        }
    }

    enum TButtonAnswer { baRejected, baBuilt, baNotHere };

    // Steps for the element itself: a rejection, a button, or nothing here (the
    // children are tried next, with AStyle as their parent style).
    TButtonAnswer TryButtonAt(const THtmlNode* AElement, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
        THtmlLayoutButton& AButton, THtmlResolvedStyle& AStyle)
    {
        // Written before the first return, because after baNotHere the caller uses AStyle as the
        // parent style for the children.
        AStyle = Resolve(AElement, AParentStyle, ASheet);
        const THtmlResolvedStyle& style = AStyle;
        if (style.Display == mdHidden)
            return baRejected;
        // Two or more blocks with text inside one link point to a linked card or teaser, not a
        // label. An inline-block link is exempt, since it is laid out as one box whatever it
        // holds.
        if (AElement->IsTag("a") && !style.IsInlineBlock && CountTextBearingBlockChildren(AElement) >= 2)
            return baRejected;
        std::string styleText = Lower(AElement, "style");
        if (AElement->IsTag("table")) {
            bool qualifies = style.Display == mdButton || Has(Lower(AElement, "class"), "button") || IsButtonTable(AElement);
            const THtmlNode* cell = nullptr;
            // The second chance for a table without a button display, class or form: a single cell
            // with one link, no image, a label of 1 to 64 units, and a full border, radius or
            // shadow on the table or the cell. A table that fails this too is rejected, which also
            // ends the search inside it.
            if (!qualifies && Tags(AElement, "a", 8) == 1 && Tags(AElement, "img", 8) == 0
                && IsSingleCellTable(AElement, cell)) {
                THtmlResolvedStyle cellStyle = Resolve(cell, style, ASheet);
                size_t length = NormalisedLength(cell, cellStyle);
                qualifies = length >= 1 && length <= MaxButtonText && (HasShapeChrome(style) || HasShapeChrome(cellStyle));
            }
            if (!qualifies)
                return baRejected;
        }
        if (style.Display == mdButton) {
            AButton.Caption = NormalizeRunText(GetNodeText(AElement), style);
            AButton.Target = AElement->Attr("href");
            AButton.Style = style;
            // Returns at once unless the element is a link, so another element displayed as a
            // button keeps its own resolved style here.
            ApplyButtonTableStyle(AElement, AButton.Style, ASheet);
            std::string width;
            // An inline width settles the question alone: "auto" shrinks the button to its label
            // and other values do not. The inline-block and table tests are asked just when there
            // is no such declaration.
            if (TryGetInlineStyleValue(AElement->Attr("style"), "width", width))
                AButton.AutoSized = AsciiLowerCase(width) == "auto";
            else
                AButton.AutoSized = style.IsInlineBlock || Has(styleText, "inline-block") || IsButtonTableWidthAuto(AElement, ASheet);
            // Runs after the style merges, so that the font of the element holding the text has
            // the last word over what tables and cells contributed.
            ApplyButtonTypography(AElement, AParentStyle, AButton.Style, ASheet);
            return baBuilt;
        }
        if (AElement->IsTag("a") && IsLinkButton(AElement, style, AParentStyle, ASheet)) {
            AButton.Caption = NormalizeRunText(GetNodeText(AElement), style);
            AButton.Target = AElement->Attr("href");
            bool decorated = HasPaint(style);
            // A painted inline-block link without a width is a complete button box of its own; an
            // explicit width on the surrounding table must not stretch it further down.
            bool autoInline = decorated && style.IsInlineBlock && HasNoWidth(style);
            AButton.Style = MergeWrapperStyle(AParentStyle, style);
            ApplyButtonTableStyle(AElement, AButton.Style, ASheet);
            if (decorated) {
                // A link that paints no background of its own (a radius or padding alone)
                // keeps the surface of its table and cell.
                const THtmlResolvedStyle surface = AButton.Style;
                // The link's own paint makes it the button, so its style replaces the merged one,
                // and widths that came from the wrappers go with it. The copy in surface is taken
                // beforehand because the merged fill may still be needed below.
                AButton.Style = style;
                if (!HasOwnBackground(style)) {
                    CopyBackground(surface, AButton.Style);
                    // That surface reaches around the link by the padding of the cell
                    // holding it, so the button's label keeps that room.
                    const THtmlNode* holder = AElement->Parent;
                    const bool visible = surface.BackgroundColor != 0 || surface.HasLinearGradient
                        || !Trim(surface.BackgroundImageUrl).empty();
                    if (visible && holder != nullptr && (holder->IsTag("td") || holder->IsTag("th"))) {
                        THtmlResolvedStyle& b = AButton.Style;
                        // The parent's padding becomes part of the label's room: a link with 10 on
                        // the left in a cell with 15 gets 25. Negative values count as 0, so they
                        // cannot reduce the other side's share. This relies on AParentStyle being
                        // the style of the holding cell.
                        b.PaddingLeft = std::max(0.0f, b.PaddingLeft) + std::max(0.0f, AParentStyle.PaddingLeft);
                        b.PaddingTop = std::max(0.0f, b.PaddingTop) + std::max(0.0f, AParentStyle.PaddingTop);
                        b.PaddingRight = std::max(0.0f, b.PaddingRight) + std::max(0.0f, AParentStyle.PaddingRight);
                        b.PaddingBottom = std::max(0.0f, b.PaddingBottom) + std::max(0.0f, AParentStyle.PaddingBottom);
                    }
                }
            }
            std::string width;
            bool declared = TryGetInlineStyleValue(AElement->Attr("style"), "width", width);
            bool tableAuto = IsButtonTableWidthAuto(AElement, ASheet);
            // shrink means that the button is as wide as its label. As in the branch above, an
            // inline width on the link outranks the hints from inline-block and from the table.
            bool shrink = declared ? AsciiLowerCase(width) == "auto"
                                   : style.IsInlineBlock || Has(styleText, "inline-block") || tableAuto;
            // Neither the table nor the link sets a width here, so one that reached the button
            // through the parent style is dropped before it can stretch the button.
            if (tableAuto && HasNoWidth(style)) {
                AButton.Style.WidthPx = AButton.Style.WidthPercent = 0;
                shrink = true;
            }
            // A table with a declared width is usually the visible button body, so the button
            // fills it. The two exceptions are a link that is a box of its own and a table already
            // found to be of automatic width.
            if (shrink && !autoInline && !tableAuto && HasButtonTableExplicitWidth(AElement, ASheet))
                shrink = false;
            // A parent with both a width and a visible surface plays the part of the button body,
            // so the button keeps to that width instead of shrinking inside it.
            if (shrink && !tableAuto && (AParentStyle.WidthPx > 0 || AParentStyle.WidthPercent > 0)
                && (AParentStyle.BackgroundColor != 0 || !Trim(AParentStyle.BackgroundImageUrl).empty()
                    || AParentStyle.BorderWidth > 0 || AParentStyle.BorderRadius > 0 || AParentStyle.HasShadow))
                shrink = false;
            THtmlTableBoxConstraints box;
            if (ComputeTableBoxConstraints(AElement, AParentStyle, ASheet, box)) {
                THtmlResolvedStyle& b = AButton.Style;
                if (!shrink) {
                    // Limits from the surrounding tables fill gaps and do not replace values of
                    // the button. Pixels are tried first and the percent test looks again: with
                    // 200 px and 50 % on offer, the button takes 200 px and its percentage stays
                    // unset.
                    if (b.WidthPx <= 0 && b.WidthPercent <= 0 && box.WidthPx > 0)
                        b.WidthPx = box.WidthPx;
                    if (b.WidthPx <= 0 && b.WidthPercent <= 0 && box.WidthPercent > 0)
                        b.WidthPercent = box.WidthPercent;
                    if (b.MaxWidthPx <= 0 && box.MaxWidthPx > 0)
                        b.MaxWidthPx = box.MaxWidthPx;
                    if (b.MaxWidthPercent <= 0 && box.MaxWidthPercent > 0)
                        b.MaxWidthPercent = box.MaxWidthPercent;
                }
                // Auto margins are taken even when the button shrinks, because a narrow button
                // needs them for its placement while a filling one hardly shows them.
                b.MarginLeftAuto = b.MarginLeftAuto || box.MarginLeftAuto;
                b.MarginRightAuto = b.MarginRightAuto || box.MarginRightAuto;
            }
            AButton.AutoSized = shrink;
            ApplyButtonTypography(AElement, AParentStyle, AButton.Style, ASheet);
            return baBuilt;
        }
        return baNotHere;
    }

    // Joins the text nodes in document order and leaves out everything below a link. IsButtonCell
    // uses the result to make sure that the cell says nothing besides its links.
    std::string TextOutsideLinks(const THtmlNode* ANode)
    {
        std::string text;
        std::vector<const THtmlNode*> pending { ANode };
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            if (node->Kind == hnText) {
                text += node->Text;
                continue;
            }
            if (node->IsTag("a"))
                continue;
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back(node->Children[i]);
        }
        return text;
    }

    // Checks the node itself and its ancestors, 12 nodes in total, by class and id. The names are
    // found as fragments, so a prefix or suffix around them does not prevent a match.
    bool HasButtonWrapperClass(const THtmlNode* ANode)
    {
        int levels = 0;
        for (const THtmlNode* node = ANode; node != nullptr && levels < 12; node = node->Parent, ++levels) {
            if (node->Kind != hnElement)
                continue;
            std::string names = Lower(node, "class") + " " + Lower(node, "id");
            if (Has(names, "cta-button-container") || Has(names, "button-container") || Has(names, "button-wrapper"))
                return true;
        }
        return false;
    }

    int SpanOf(const THtmlNode* ACell)
    {
        int32_t span = 1;
        // A missing, malformed or non-positive colspan counts as one column: "0" and "abc" both
        // give 1, and so a row's sum grows by at least 1 for each of its cells.
        if (!Velmora::Core::TryParseInt32(ACell->Attr("colspan"), span) || span < 1)
            span = 1;
        return span;
    }

    // Climbs from the cell through the tables around it and requires that at each level the cell
    // covers the widest row. In a table whose widest row has 3 columns, colspan 3 passes and
    // colspan 1 fails, since other content can stand beside the button. Reaching the top, or 16
    // levels, counts as success.
    bool CellSpansItsTables(const THtmlNode* ACell)
    {
        if (ACell == nullptr || !IsCell(ACell))
            return false;
        const THtmlNode* cell = ACell;
        for (int level = 0; level < 16; ++level) {
            const THtmlNode* table = FindNearestTable(cell);
            if (table == nullptr)
                return true;
            int width = 0;
            std::vector<const THtmlNode*> pending { table };
            while (!pending.empty()) {
                const THtmlNode* node = pending.back();
                pending.pop_back();
                for (int i = 0; i < node->Children.Count(); ++i) {
                    const THtmlNode* child = node->Children[i];
                    // Nested tables are passed over so that their rows do not widen this table;
                    // the walk still goes through row groups such as tbody to find the rows.
                    if (child->Kind != hnElement || child->IsTag("table"))
                        continue;
                    if (child->IsTag("tr")) {
                        int sum = 0;
                        for (int j = 0; j < child->Children.Count(); ++j)
                            if (IsCell(child->Children[j]))
                                sum += SpanOf(child->Children[j]);
                        width = std::max(width, sum);
                    } else if (!IsCell(child))
                        pending.push_back(child);
                }
            }
            if (width > 1 && SpanOf(cell) < width)
                return false;
            // The next level up asks the same question about the cell that holds this whole table.
            cell = table->Parent != nullptr ? FindNearestCell(table->Parent) : nullptr;
            if (cell == nullptr)
                return true;
        }
        return true;
    }

    bool AnchorHasOwnBackground(const THtmlNode* ANode, const std::string& AHref, THtmlCssStylesheet* ASheet)
    {
        bool found = false;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* ANodeInTree) {
            // Once a match with a background is known, the answer is fixed; without this check a
            // later matching link that has none could set it back to false.
            if (found)
                return false;
            if (ANodeInTree->IsTag("a")
                && (Trim(AHref).empty() || Velmora::Core::AsciiEqualsIgnoreCase(ANodeInTree->Attr("href"), Trim(AHref)))) {
                THtmlResolvedStyle own = ResolveOwn(ANodeInTree, ASheet);
                found = own.BackgroundColor != 0 || own.HasLinearGradient || !Trim(own.BackgroundImageUrl).empty();
                return false;
            }
            return true;
        });
        return found;
    }

}

// The width alone does not suffice: with a 1 px border on the bottom edge the mask lacks the other
// three bits and the result is false.
bool HasFullBorder(const THtmlResolvedStyle& AStyle)
{
    return AStyle.BorderWidth > 0 && (AStyle.BorderEdges & AllBorderEdges) == AllBorderEdges;
}

// Looks at what the markup says, not at resolved values. A class or id counts because a stylesheet
// may paint through it. FindButtonTableAncestor asks this in addition to the resolved paint.
bool HasDecorationAttributes(const THtmlNode* AElement)
{
    if (AElement == nullptr || AElement->Kind != hnElement)
        return false;
    if (!AElement->Attr("bgcolor").empty() || !AElement->Attr("background").empty())
        return true;
    std::string style = Lower(AElement, "style");
    return Has(style, "background") || Has(style, "border") || Has(style, "box-shadow") || !AElement->Attr("class").empty()
        || !AElement->Attr("id").empty();
}

// True for an innermost table of at most one row and two cells. A presentation table needs nothing
// more; another table must also have exactly one link, no image and at most 64 units of text, so
// that small data tables are not taken for buttons.
bool IsButtonTable(const THtmlNode* AElement)
{
    if (AElement == nullptr || !AElement->IsTag("table") || Tags(AElement, "table", 2) > 0)
        return false;
    int rows = Tags(AElement, "tr", 3);
    int cells = Tags(AElement, "td", 3) + Tags(AElement, "th", 3);
    if (!IsPresentationTable(AElement)
        && (Tags(AElement, "a", 5) != 1 || Tags(AElement, "img", 5) > 0
            || TrimmedNodeTextUtf16Length(AElement) > MaxButtonText))
        return false;
    return rows <= 1 && cells <= 2;
}

bool IsCenteredLinkTable(const THtmlNode* AElement)
{
    if (AElement == nullptr || !AElement->IsTag("table"))
        return false;
    std::string style = Lower(AElement, "style");
    bool widthless = AElement->Attr("width").empty() && !Has(style, "width:");
    // These two signs are accepted without looking at the content; the stricter path below demands
    // a centred presentation table with one link, no image, one row, one or two cells and a short
    // label.
    if (Has(Lower(AElement, "class"), "socialshare-innertable") || (Has(style, "display:inline-block") && widthless))
        return true;
    if (!widthless || Lower(AElement, "align") != "center" || !IsPresentationTable(AElement))
        return false;
    size_t length = TrimmedNodeTextUtf16Length(AElement);
    int cells = Tags(AElement, "td", 3) + Tags(AElement, "th", 3);
    return Tags(AElement, "a", 3) == 1 && Tags(AElement, "img", 2) == 0 && Tags(AElement, "tr", 2) == 1 && cells >= 1
        && cells <= 2 && length >= 1 && length <= MaxButtonText;
}

// Climbs from the link and returns the first enclosing table, nearest first, that looks like a
// button body around it. A table that fails does not stop the climb, so a plain inner table inside
// a painted outer one still leads to the outer one.
bool FindButtonTableAncestor(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet, const THtmlNode*& ATable,
    const THtmlNode*& ACell, THtmlResolvedStyle& ATableStyle, THtmlResolvedStyle& ACellStyle)
{
    ATable = ACell = nullptr;
    for (const THtmlNode* table = ALink != nullptr ? ALink->Parent : nullptr; table != nullptr; table = table->Parent) {
        if (!table->IsTag("table"))
            continue;
        // The outermost cell belongs to this table and not to one nested in it, so the link, image
        // and text tests cover everything that shares the cell with the link.
        const THtmlNode* cell = OutermostCellBelow(ALink, table);
        if (cell == nullptr)
            continue;
        THtmlResolvedStyle tableStyle = ResolveOwn(table, AStylesheet);
        THtmlResolvedStyle cellStyle = Resolve(cell, tableStyle, AStylesheet);
        // The height attribute is a fallback for a cell without a styled height, so it cannot
        // override CSS.
        if (cellStyle.HeightPx <= 0 && !cell->Attr("height").empty())
            cellStyle.HeightPx = Layout::ParseCssLengthPx(cell->Attr("height"), 0);
        bool decorated = tableStyle.BackgroundColor != 0 || !Trim(tableStyle.BackgroundImageUrl).empty()
            || HasShapeChrome(tableStyle) || cellStyle.BackgroundColor != 0 || !Trim(cellStyle.BackgroundImageUrl).empty()
            || HasShapeChrome(cellStyle);
        // Three conditions together: the paint shows in the resolved style, the table or cell
        // carries decorating markup, and the link is alone in its cell without images. This keeps
        // large coloured layout cells with several links from becoming buttons.
        if (!decorated || !(HasDecorationAttributes(table) || HasDecorationAttributes(cell)) || Tags(cell, "a", 8) != 1
            || Tags(cell, "img", 8) > 0)
            continue;
        size_t length = NormalisedLength(cell, cellStyle);
        if (length < 1 || length > MaxButtonText)
            continue;
        std::string tableClass = Lower(table, "class");
        // A full border, radius or shadow is proof enough. A flat background is common in ordinary
        // layout, so it also needs the small button form plus centred text or a telling class
        // name.
        bool taken = HasShapeChrome(tableStyle) || HasShapeChrome(cellStyle)
            || (IsButtonTable(table)
                && (cellStyle.TextAlign == mtaCenter || Has(tableClass, "button") || Has(tableClass, "cta")));
        if (taken) {
            ATable = table;
            ACell = cell;
            ATableStyle = std::move(tableStyle);
            ACellStyle = std::move(cellStyle);
            return true;
        }
    }
    // The style outputs are set on failure too, so callers can read them without having
    // initialised them.
    ATableStyle = DefaultResolvedStyle();
    ACellStyle = DefaultResolvedStyle();
    return false;
}

// A link needs a target, a visible label and no image; then one sign is enough. The signs are
// asked from the link outwards, with the walk over the ancestor tables after the tests that need
// just the two given styles.
bool IsLinkButton(const THtmlNode* ALink, const THtmlResolvedStyle& ALinkStyle, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ALink == nullptr || !ALink->IsTag("a") || ALink->Attr("href").empty() || Tags(ALink, "img", 1) > 0
        || NormalizeRunText(GetNodeText(ALink), ALinkStyle).empty())
        return false;
    const THtmlResolvedStyle& s = ALinkStyle;
    if (HasPaint(s) || s.PaddingLeft > 0 || s.PaddingTop > 0 || s.PaddingRight > 0 || s.PaddingBottom > 0)
        return true;
    // A parent of fixed height with centred text is the usual way to build a button from a cell
    // while the link itself stays unstyled.
    if (HasShapeChrome(AParentStyle) || (AParentStyle.HeightPx > 0 && AParentStyle.TextAlign == mtaCenter))
        return true;
    const THtmlNode* table = nullptr;
    const THtmlNode* cell = nullptr;
    THtmlResolvedStyle tableStyle, cellStyle;
    if (FindButtonTableAncestor(ALink, AStylesheet, table, cell, tableStyle, cellStyle))
        return true;
    std::string classText = Lower(ALink, "class");
    return Has(classText, "button") || Has(classText, "cta");
}

// Layers the styles from outside to inside: an outer button table if there is one, then the
// nearest table, its cell, and finally the link. Widths are settled separately at the end, because
// a plain merge cannot tell whether a width was set on the link or came from a wrapper.
void ApplyButtonTableStyle(const THtmlNode* ALink, THtmlResolvedStyle& AButtonStyle, THtmlCssStylesheet* AStylesheet)
{
    if (ALink == nullptr || !ALink->IsTag("a"))
        return;
    const THtmlNode* table = ALink->Parent != nullptr ? FindNearestTable(ALink->Parent) : nullptr;
    const THtmlNode* cell = nullptr;
    if (table != nullptr && IsButtonTable(table))
        cell = InnermostCellBelow(ALink, table);
    // Covers the reverse nesting, where the link stands around the table. On success table and
    // cell both point into the link; without either arrangement the style is left untouched.
    if (cell == nullptr && !FindWrappedButtonTable(ALink, AStylesheet, table, cell))
        return;
    THtmlResolvedStyle tableStyle = ResolveOwn(table, AStylesheet);
    THtmlResolvedStyle cellStyle = Resolve(cell, tableStyle, AStylesheet);
    // Resolved without its parents, so a width seen here was given to the link itself. The later
    // steps use this to choose between the link's width and that of the table.
    THtmlResolvedStyle own = ResolveOwn(ALink, AStylesheet);
    THtmlResolvedStyle merged = MergeWrapperStyle(tableStyle, cellStyle);
    bool widthSet = true;
    // One width is chosen, in this order: table percent, table pixels, cell pixels. The other unit
    // is set to 0 so that two widths cannot compete later.
    if (tableStyle.WidthPercent > 0) {
        merged.WidthPx = 0;
        merged.WidthPercent = tableStyle.WidthPercent;
    } else if (tableStyle.WidthPx > 0) {
        merged.WidthPx = tableStyle.WidthPx;
        merged.WidthPercent = 0;
    } else if (cellStyle.WidthPx > 0) {
        merged.WidthPx = cellStyle.WidthPx;
        // A content-box width leaves out padding and border. With 200 px and 40 px of horizontal
        // chrome, the outer width becomes 240.
        if (cellStyle.BoxSizingKind == mbxContentBox)
            merged.WidthPx += HorizontalChromeOf(cellStyle);
        merged.WidthPercent = 0;
    } else
        widthSet = false;
    // The chosen width is an outer width, so it is marked as border-box; otherwise ApplyButtonCell
    // would add padding and border a second time.
    if (widthSet)
        merged.BoxSizingKind = mbxBorderBox;
    const THtmlNode* outerTable = nullptr;
    const THtmlNode* outerCell = nullptr;
    THtmlResolvedStyle outerTableStyle, outerCellStyle;
    if (FindButtonTableAncestor(ALink, AStylesheet, outerTable, outerCell, outerTableStyle, outerCellStyle)
        && outerTable != table) {
        merged = MergeWrapperStyle(MergeWrapperStyle(outerTableStyle, outerCellStyle), merged);
        // An outer table without a width fits its content, so widths from the inner table are
        // dropped as well. The button's own width goes too, unless the link itself declared one.
        if (outerTable->Attr("width").empty() && outerTableStyle.WidthPx <= 0 && outerTableStyle.WidthPercent <= 0) {
            merged.WidthPx = merged.WidthPercent = 0;
            if (HasNoWidth(own))
                AButtonStyle.WidthPx = AButtonStyle.WidthPercent = 0;
        }
    }
    bool linkHasWidth = own.WidthPx > 0 || own.WidthPercent > 0;
    bool inlineDecorated = own.IsInlineBlock && !linkHasWidth
        && (own.BackgroundColor != 0 || !Trim(own.BackgroundImageUrl).empty() || own.BorderWidth > 0
            || own.BorderRadius > 0 || own.HasShadow);
    AButtonStyle = MergeWrapperStyle(merged, AButtonStyle);
    // A percent width set on the link outranks what the merge brought in, so it is put back and
    // the pixel width cleared.
    if (own.WidthPercent > 0) {
        AButtonStyle.WidthPx = 0;
        AButtonStyle.WidthPercent = own.WidthPercent;
        AButtonStyle.BoxSizingKind = mbxBorderBox;
    }
    if (AButtonStyle.HeightPx <= 0)
        AButtonStyle.HeightPx = merged.HeightPx;
    if (AButtonStyle.MinHeightPx <= 0)
        AButtonStyle.MinHeightPx = merged.MinHeightPx;
    // A painted inline-block link without a width is sized by its label, so it ends without one.
    // Any other link without a width takes the one chosen from the wrappers, even where the merge
    // had left a different value.
    if (inlineDecorated)
        AButtonStyle.WidthPx = AButtonStyle.WidthPercent = 0;
    else if (!linkHasWidth && (merged.WidthPx > 0 || merged.WidthPercent > 0)) {
        AButtonStyle.WidthPx = merged.WidthPx;
        AButtonStyle.WidthPercent = merged.WidthPercent;
        AButtonStyle.BoxSizingKind = mbxBorderBox;
    }
}

// Depth-first search for the first button in the subtree. A rejection closes the branch, while an
// element that is neither button nor rejected hands its style to its children. On each false
// return AButton is an empty button with the default style, so nothing from a failed attempt
// reaches the caller.
bool BuildButtonFromElement(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
    THtmlLayoutButton& AButton)
{
    AButton = THtmlLayoutButton();
    AButton.Style = DefaultResolvedStyle();
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    THtmlResolvedStyle style;
    switch (TryButtonAt(ANode, AParentStyle, AStylesheet, AButton, style)) {
    case baBuilt:
        return true;
    case baRejected:
        AButton = THtmlLayoutButton();
        AButton.Style = DefaultResolvedStyle();
        return false;
    case baNotHere:
        break;
    }
    // The children in order; the depth of the search is the parser's nesting, which is
    // capped.
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->Kind != hnElement)
            continue;
        // Layout tables are not entered, which keeps a link deep inside one from standing for the
        // whole element. A table that passes here must still qualify in TryButtonAt.
        if (child->IsTag("table") && !Has(Lower(child, "class"), "button") && !IsButtonTable(child))
            continue;
        if (BuildButtonFromElement(child, style, AStylesheet, AButton))
            return true;
    }
    AButton = THtmlLayoutButton();
    AButton.Style = DefaultResolvedStyle();
    return false;
}

// Finds the blank lines, made of br elements or non-breaking spaces, before and after the link and
// gives the height of the tallest on each side. Heights are not added up: two br elements of 12
// above the link give 12. Without a cell both results are 0.
void MeasureButtonCellSpacing(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet,
    float& AExtraTop, float& AExtraBottom)
{
    AExtraTop = AExtraBottom = 0;
    if (ACell == nullptr)
        return;
    bool after = false;
    auto take = [&](const THtmlResolvedStyle& AStyle) {
        // Without a line height, 1.2 times the font size is used, so a font of 16 gives 19.2. The
        // lower bound of 1 keeps a blank line from vanishing when the font size is 0.
        float height = AStyle.LineHeight > 0 ? AStyle.LineHeight : std::max(1.0f, AStyle.FontSize * 1.2f);
        if (after)
            AExtraBottom = std::max(AExtraBottom, height);
        else
            AExtraTop = std::max(AExtraTop, height);
    };
    // Pre-order in document order: children are pushed last to first, each with the
    // style that governs it.
    struct TPending {
        const THtmlNode* Node;
        const THtmlResolvedStyle* Style;
    };
    // The stack entries hold raw pointers to these styles. Each style is allocated on its own, so
    // its address stays valid when the vector grows; styles stored directly in the vector would
    // move and leave the pointers dangling.
    std::vector<std::unique_ptr<THtmlResolvedStyle>> styles;
    std::vector<TPending> pending;
    auto pushChildren = [&](const THtmlNode* ANode, const THtmlResolvedStyle* AStyle) {
        for (int i = ANode->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ ANode->Children[i], AStyle });
    };
    pushChildren(ACell, &ACellStyle);
    while (!pending.empty()) {
        TPending current = pending.back();
        pending.pop_back();
        const THtmlNode* node = current.Node;
        if (node->Kind == hnText) {
            std::string lower = AsciiLowerCase(node->Text);
            // The space may stand in the text as a UTF-8 character or still as a written entity.
            // Lowering the case first makes one spelling of the hexadecimal form enough.
            if (Has(lower, "\xC2\xA0") || Has(lower, "&nbsp;") || Has(lower, "&#160;") || Has(lower, "&#xa0;"))
                take(*current.Style);
            continue;
        }
        if (node->Kind != hnElement)
            continue;
        // The link divides before from after. Its own content is not entered, so a non-breaking
        // space within the label is not taken for spacing around the button.
        if (node->IsTag("a")) {
            after = true;
            continue;
        }
        styles.push_back(std::make_unique<THtmlResolvedStyle>(Resolve(node, *current.Style, AStylesheet)));
        const THtmlResolvedStyle* style = styles.back().get();
        if (style->Display == mdHidden)
            continue;
        if (node->IsTag("br")) {
            take(*style);
            continue;
        }
        pushChildren(node, style);
    }
}

// Accepts a cell whose whole text lies in links to one target. The normal case is a single link in
// at most one nested table; the other is a pair of links with the same target in two tables, which
// needs a percent-wide link, a wrapper name and a cell as wide as its tables.
bool IsButtonCell(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet)
{
    if (ACell == nullptr)
        return false;
    int tables = Tags(ACell, "table", 3);
    int rows = Tags(ACell, "tr", 4);
    int cells = Tags(ACell, "td", 4) + Tags(ACell, "th", 4);
    int images = Tags(ACell, "img", 2);
    // These rule a button out whatever its links: asked first, they spare the walks
    // below for the cells of nested layout tables.
    if (rows > 2 || cells > 2 || images > 0)
        return false;
    int count = 0;
    bool same = true, percentWidth = false;
    std::string first;
    WalkPreOrder(const_cast<THtmlNode*>(ACell), [&](THtmlNode* ANode) {
        if (!same)
            return false;
        if (ANode->IsTag("a") && !ANode->Attr("href").empty()) {
            std::string href = ANode->Attr("href");
            // The first target becomes the reference. The second link and those after it must
            // match it, apart from ASCII case; one difference settles the answer and the rest of
            // the walk is cut short.
            if (count == 0)
                first = href;
            else if (!Velmora::Core::AsciiEqualsIgnoreCase(first, href)) {
                same = false;
                return false;
            }
            ++count;
            if (ResolveOwn(ANode, AStylesheet).WidthPercent > 0)
                percentWidth = true;
        }
        return true;
    });
    if (count == 0 || !same)
        return false;
    if (NormalisedLength(ACell, ACellStyle) > MaxButtonText)
        return false;
    // Normalised under the cell's style first, so whitespace that this style collapses to nothing
    // does not count as text beside the button.
    size_t outside = Utf16Length(NormalizeRunText(TextOutsideLinks(ACell), ACellStyle));
    if (tables <= 1 && count == 1 && outside == 0)
        return true;
    return tables == 2 && count == 2 && percentWidth && HasButtonWrapperClass(ACell) && outside == 0
        && CellSpansItsTables(ACell);
}

// The order matters here: alignment, padding and background of the cell are read first, because
// the button's values or the extra spacing overwrite them further down. The cell's padding becomes
// the space around the button, and the button's padding is stored separately as the space around
// its label.
void ApplyButtonCell(THtmlLayoutCell& ACell, const THtmlLayoutButton& AButton, const THtmlNode* ACellNode,
    float ATableWidthPercent, float AExtraTop, float AExtraBottom, THtmlCssStylesheet* AStylesheet)
{
    const THtmlResolvedStyle& b = AButton.Style;
    ACell.InlineChromeAlign = ACell.Align;
    ACell.HasInlineChrome = true;
    // Compared before the button's colour is written to the cell; afterwards both would be equal
    // whenever the button has a colour. A table at least 95 % wide with the same colour in cell
    // and button counts as one surface.
    bool fullSurface = ATableWidthPercent >= 95 && ACell.BackgroundColor != 0 && b.BackgroundColor == ACell.BackgroundColor;
    // The cell's own fill can serve as the button's surface if the link has no background of its
    // own and the button does not shrink to its label. A full surface overrides both conditions.
    ACell.InlineChromeUsesCellSurface = ACell.BackgroundColor != 0
        && (fullSurface || !AnchorHasOwnBackground(ACellNode, AButton.Target, AStylesheet))
        && (fullSurface || !AButton.AutoSized);
    ACell.InlineChromeOuterInsetLeft = ACell.PaddingLeft;
    ACell.InlineChromeOuterInsetTop = ACell.PaddingTop + AExtraTop;
    ACell.InlineChromeOuterInsetRight = ACell.PaddingRight;
    ACell.InlineChromeOuterInsetBottom = ACell.PaddingBottom + AExtraBottom;
    std::string text = TrimCopy(AButton.Caption);
    // Each pass removes one line break or one of two three-byte separators from the front or the
    // back, until neither end has one. These would otherwise add empty lines to the label; breaks
    // inside it stay. Empty text ends the loop at once.
    for (;;) {
        std::string_view view = text;
        if (view.substr(0, 3) == "\xE2\x80\xA8" || view.substr(0, 3) == "\xE2\x80\xA9")
            text.erase(0, 3);
        else if (!text.empty() && (text.front() == '\n' || text.front() == '\r'))
            text.erase(0, 1);
        else if (text.size() >= 3
            && (view.substr(text.size() - 3) == "\xE2\x80\xA8" || view.substr(text.size() - 3) == "\xE2\x80\xA9"))
            text.resize(text.size() - 3);
        else if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        else
            break;
    }
    // Trimmed again, since removing a line break can expose blanks that stood behind it.
    ACell.Text = TrimCopy(text);
    ACell.LinkHref = TrimCopy(AButton.Target);
    ACell.NoWrapText = true;
    // Here and below, zero or the default kind means that the button has no value, and the cell
    // then keeps its own.
    if (b.BackgroundColor != 0)
        ACell.BackgroundColor = b.BackgroundColor;
    if (b.HasLinearGradient) {
        ACell.HasLinearGradient = true;
        ACell.LinearGradientAngleDeg = b.LinearGradientAngleDeg;
        ACell.LinearGradientStops = b.LinearGradientStops;
    }
    if (!Trim(b.BackgroundImageUrl).empty())
        ACell.BackgroundImageUrl = b.BackgroundImageUrl;
    ACell.SectionKind = mlsCta;
    if (b.FontColor != 0)
        ACell.FontColor = b.FontColor;
    if (!Trim(b.FontFamily).empty())
        ACell.FontFamily = b.FontFamily;
    if (b.FontSize > 0)
        ACell.FontSize = b.FontSize;
    if (b.LineHeight > 0)
        ACell.LineHeight = b.LineHeight;
    if (std::fabs(b.LetterSpacing) > 0.01f)
        ACell.LetterSpacing = b.LetterSpacing;
    ACell.PreserveWhitespace = ACell.PreserveWhitespace || b.PreserveWhitespace;
    ACell.PreserveLineBreaks = ACell.PreserveLineBreaks || b.PreserveLineBreaks;
    ACell.NoWrapText = ACell.NoWrapText || b.NoWrapText;
    // The button can switch these on but not off: a bold cell stays bold even when the button's
    // style is not.
    ACell.Bold = ACell.Bold || b.Bold;
    ACell.Italic = ACell.Italic || b.Italic;
    ACell.Underline = ACell.Underline || b.Underline;
    ACell.StrikeThrough = ACell.StrikeThrough || b.StrikeThrough;
    if (b.WordBreakKind != mwbNormal)
        ACell.WordBreakKind = b.WordBreakKind;
    if (b.OverflowWrapKind != mowNormal)
        ACell.OverflowWrapKind = b.OverflowWrapKind;
    if (b.TextTransform != mttNone)
        ACell.TextTransform = b.TextTransform;
    if (b.TextDirection != mtdAuto)
        ACell.TextDirection = b.TextDirection;
    if (b.UnicodeBidiKind != mubNormal)
        ACell.UnicodeBidiKind = b.UnicodeBidiKind;
    // The blank lines around the link have become padding: a top padding of 10 with an extra 19
    // gives 29. The text runs that held those lines are cleared at the end, so they are not
    // counted twice.
    ACell.PaddingLeft = ACell.InlineChromeOuterInsetLeft;
    ACell.PaddingTop = ACell.InlineChromeOuterInsetTop;
    ACell.PaddingRight = ACell.InlineChromeOuterInsetRight;
    ACell.PaddingBottom = ACell.InlineChromeOuterInsetBottom;
    // The border is taken over as a group, since edge mask, side widths and side colours belong
    // together. With a width of 0 the cell's border remains complete.
    if (b.BorderWidth > 0) {
        ACell.BorderColor = b.BorderColor;
        ACell.BorderWidth = b.BorderWidth;
        ACell.BorderDashed = b.BorderDashed;
        ACell.BorderEdges = b.BorderEdges;
        ACell.BorderSideWidths = b.BorderSideWidths;
        ACell.BorderSideColors = b.BorderSideColors;
    }
    if (b.BorderRadius > 0)
        ACell.BorderRadius = b.BorderRadius;
    ACell.HasShadow = ACell.HasShadow || b.HasShadow;
    if (b.TextAlign != mtaAuto)
        ACell.Align = b.TextAlign;
    if (b.WidthPx > 0)
        ACell.WidthPx = b.WidthPx;
    if (b.WidthPercent > 0)
        ACell.WidthPercent = b.WidthPercent;
    // The larger height wins, so a low button cannot make the cell shorter than it was declared.
    if (b.HeightPx > 0)
        ACell.HeightPx = std::max(ACell.HeightPx, b.HeightPx);
    ACell.InlineChromeWidthPx = b.WidthPx;
    if (ACell.InlineChromeWidthPx > 0 && b.BoxSizingKind == mbxContentBox) {
        // A missing edge adds nothing. A side without its own width falls back to the common
        // border width.
        auto side = [&](THtmlBorderEdge AEdge) {
            if (b.BorderWidth <= 0 || (b.BorderEdges & BorderEdgeBit(AEdge)) == 0)
                return 0.0f;
            float width = b.BorderSideWidths[AEdge];
            return width > 0 ? width : b.BorderWidth;
        };
        // Turns a content-box width into an outer one: 200 with padding of 20 on both sides and a
        // border of 1 left and right becomes 242.
        ACell.InlineChromeWidthPx += std::max(0.0f, b.PaddingLeft) + std::max(0.0f, b.PaddingRight) + side(hbeLeft)
            + side(hbeRight);
    }
    ACell.InlineChromeWidthPercent = b.WidthPercent;
    ACell.InlineChromeWidthAuto = b.WidthPx <= 0 && b.WidthPercent <= 0;
    ACell.InlineChromePaddingLeft = b.PaddingLeft;
    ACell.InlineChromePaddingTop = b.PaddingTop;
    ACell.InlineChromePaddingRight = b.PaddingRight;
    ACell.InlineChromePaddingBottom = b.PaddingBottom;
    // Comes after the widths were copied, because shrinking to the label overrides them. The
    // cell's own width fields stay as set above, so the column can still be wide while the button
    // in it is narrow.
    if (AButton.AutoSized) {
        ACell.InlineChromeWidthPx = ACell.InlineChromeWidthPercent = 0;
        ACell.InlineChromeWidthAuto = true;
    }
    if (b.MinWidthPx > 0)
        ACell.MinWidthPx = b.MinWidthPx;
    if (b.MinWidthPercent > 0)
        ACell.MinWidthPercent = b.MinWidthPercent;
    if (b.MaxWidthPx > 0)
        ACell.MaxWidthPx = b.MaxWidthPx;
    if (b.MaxWidthPercent > 0)
        ACell.MaxWidthPercent = b.MaxWidthPercent;
    // The caption and target now stand for the entire content. Remaining HTML or runs would let
    // the cell carry its old content beside the button text.
    ACell.IsDivider = false;
    ACell.ContentHtml.clear();
    ACell.NestedHtml.clear();
    ACell.Runs.clear();
}

}
