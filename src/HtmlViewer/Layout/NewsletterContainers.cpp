/*
 * Decides from the content text, the resolved style and counts over the subtree whether an element
 * becomes one container block, and fills that block in. TryAppendContainerBlock drives the rest:
 * it tests the text first, then the shape of the subtree, then flushes the pending paragraph and
 * appends the block, so that blocks keep document order. The wrapper and flow-text checks serve
 * its refusals, while the z-index walk and the measures of an inner table complete the new block.
 * The container sink is told last, when the block's fields are final. Tracing adds log lines and
 * puts the anchor test before the length test.
 */
#include "HtmlViewer/Layout/NewsletterContainers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/BlockEmission.h"
#include "HtmlViewer/Layout/ContainerSink.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TemplateTables.h"
#include "HtmlViewer/Layout/TemplateTally.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Layout/WrapperTables.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    // Finds a fragment anywhere in the text, not a whole word: "hero" is found in "heroes", and
    // "padding" in "padding-left". The search is case-sensitive, so callers pass lower-cased text;
    // it serves class, id and style texts alike.
    bool HasClassWord(const std::string& AText, std::string_view AFragment)
    {
        return AText.find(AFragment) != std::string::npos;
    }

    // Compares exactly, so the tag must already be lower-cased; "TD" would not match "td".
    bool TagIs(const std::string& ATag, std::initializer_list<const char*> ATags)
    {
        for (const char* tag : ATags)
            if (ATag == tag)
                return true;
        return false;
    }

    // The space between the two keeps the end of the class text and the start of the id from
    // forming a marker together.
    std::string ClassAndId(const THtmlNode* AElement)
    {
        return AsciiLowerCase(AElement->Attr("class")) + " " + AsciiLowerCase(AElement->Attr("id"));
    }

    std::string CandidateSuffix(const THtmlNode* ANode)
    {
        if (ANode == nullptr)
            return {};
        std::string classText = AsciiLowerCase(ANode->Attr("class"));
        // The class list is cut to 80 code points to keep a trace line short.
        return AsciiLowerCase(Trim(ANode->TagName)) + " class=" + std::string(Velmora::Core::LeftCodePoints(classText, 80));
    }

    const char* NewsletterBoolText(bool AValue)
    {
        return AValue ? "True" : "False";
    }

    // Writes the line when the candidate is traced; the result is always false, so a
    // rejection reads "return Reject(...)".
    bool Reject(bool ATraced, const std::string& ALine)
    {
        if (ATraced && IsComponentLogEnabled())
            WriteComponentLog(MailHtmlLogChannel, "container reject " + ALine);
        return false;
    }

    bool RejectNamed(bool ATraced, const char* AName, const THtmlNode* ANode)
    {
        // Leaves before CandidateSuffix builds its strings, so a refusal costs next to nothing
        // while nothing is logged.
        if (!ATraced || !IsComponentLogEnabled())
            return false;
        return Reject(true, std::string(AName) + " " + CandidateSuffix(ANode));
    }

    // AFormat must hold exactly three integer conversions. A result longer than 127 characters is
    // cut, not overrun, so long texts such as the candidate's class are appended by the caller
    // instead.
    std::string Format(const char* AFormat, int A, int B, int C)
    {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, AFormat, A, B, C);
        return buffer;
    }

    // Counts opening or closing anchor tags without a regular expression. "<a href" counts and
    // "<abbr" does not; "</a >" counts and "</abbr>" does not.
    size_t CountMatchesIgnoreCase(std::string_view AText, bool AClosing)
    {
        // "(?is)<a\b" or "(?is)</a\s*>".
        size_t count = 0;
        std::string_view open = AClosing ? "</a" : "<a";
        for (size_t at = Velmora::Core::AsciiFindIgnoreCase(AText, open); at != std::string_view::npos;
             at = Velmora::Core::AsciiFindIgnoreCase(AText, open, at + 1)) {
            size_t next = at + open.size();
            if (!AClosing) {
                // The end of the text is a boundary too, as it is for "\b", so a fragment cut
                // right after "<a" still counts as one opening tag.
                bool boundary = next >= AText.size()
                    || !(std::isalnum(static_cast<unsigned char>(AText[next])) || AText[next] == '_');
                count += boundary ? 1 : 0;
                continue;
            }
            while (next < AText.size() && (AText[next] == ' ' || AText[next] == '\t' || AText[next] == '\n'
                       || AText[next] == '\r' || AText[next] == '\f' || AText[next] == '\v'))
                ++next;
            count += next < AText.size() && AText[next] == '>' ? 1 : 0;
        }
        return count;
    }

    // Gives the text as a reader would meet it, for measuring its length. It is decoded twice, so
    // that text escaped twice ("&amp;amp;") is resolved as well. Runs of blanks are not collapsed;
    // just the two ends are trimmed.
    std::string FlowTextOf(const std::string& AText)
    {
        std::string text = DecodeHtmlText(DecodeHtmlText(AText));
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            // The two bytes are a no-break space in UTF-8. The extra step of the index skips the
            // second byte, which would otherwise be copied alone and break the encoding.
            if (text.compare(i, 2, "\xC2\xA0") == 0) {
                out += ' ';
                ++i;
            } else if (text[i] == '\r' || text[i] == '\n' || text[i] == '\t')
                out += ' ';
            else
                out += text[i];
        }
        return TrimCopy(out);
    }

}

bool CreatesStackingContext(const THtmlResolvedStyle& AStyle)
{
    // A z-index of 0 does not count here, even on a positioned element. The limit of 0.999 lets an
    // opacity that is 1 but for rounding pass as opaque.
    return (AStyle.PositionKind != mpStatic && AStyle.ZIndex != 0) || AStyle.Opacity < 0.999f || AStyle.HasTransform
        || AStyle.HasFilter || AStyle.IsolationIsolate;
}

// Walks the descendants with a stack of its own and keeps the highest z-index seen. Take a static
// div holding an absolute element of z-index 7, which itself holds one of 99: the result is 7,
// because the 99 stays inside the context made by the 7. Negative values never show, as the result
// starts at 0.
int32_t ComputeEscapingPositiveZIndex(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet)
{
    // A node that makes a stacking context keeps its descendants' z-indexes to itself, so nothing
    // escapes.
    if (ANode == nullptr || CreatesStackingContext(AStyle))
        return 0;
    int32_t result = 0;
    // An element's style is kept by address where it stays put (the active map's stored
    // style, or AStyle), and copied only when it was resolved for this walk.
    struct TPending {
        const THtmlNode* Node;
        const THtmlResolvedStyle* Stored;
        std::optional<THtmlResolvedStyle> Own;
        // The pushes below fill either Stored or Own, so Own holds a value whenever Stored is
        // null.
        const THtmlResolvedStyle& Style() const { return Stored != nullptr ? *Stored : *Own; }
    };
    std::vector<TPending> pending;
    pending.push_back({ ANode, &AStyle, std::nullopt });
    while (!pending.empty()) {
        // Taken out of the vector before the children are pushed: a push may move the vector's
        // storage while this element's style is still needed to resolve its remaining children.
        TPending current = std::move(pending.back());
        pending.pop_back();
        for (int i = current.Node->Children.Count() - 1; i >= 0; --i) {
            const THtmlNode* child = current.Node->Children[i];
            if (child->Kind != hnElement)
                continue;
            std::optional<THtmlResolvedStyle> styleStorage;
            const THtmlResolvedStyle& style = ResolveElementStyleRef(child, current.Style(), AStylesheet, styleStorage);
            // A hidden element is skipped with its whole subtree, so nothing below it can raise
            // the result.
            if (style.Display == mdHidden)
                continue;
            // The child's own z-index belongs to the context around it, so it is read before the
            // test that may close off its subtree.
            if (style.PositionKind != mpStatic && style.ZIndex > result)
                result = style.ZIndex;
            if (CreatesStackingContext(style))
                continue;
            // A style resolved into styleStorage dies with this pass of the loop, so it has to
            // move along with the entry; keeping its address would leave a dangling pointer. A
            // style held elsewhere is kept by address.
            if (styleStorage)
                pending.push_back({ child, nullptr, std::move(styleStorage) });
            else
                pending.push_back({ child, &style, std::nullopt });
        }
    }
    return result;
}

// Reads the raw attributes, not the resolved style, so a background that comes from a stylesheet
// rule alone does not make a node traced. The answer steers logging, the length limit and the
// order of two tests, not the shape rules.
bool IsTracedContainerCandidate(const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    std::string text = ClassAndId(ANode);
    for (const char* marker : { "u-row-container", "hero", "banner", "mj-column-per-", "mj-outlook-group-fix" })
        if (HasClassWord(text, marker))
            return true;
    if (!ANode->Attr("background").empty() || !ANode->Attr("bgcolor").empty())
        return true;
    std::string style = AsciiLowerCase(ANode->Attr("style"));
    return HasClassWord(style, "background:") || HasClassWord(style, "background-color:") || HasClassWord(style, "background-image:");
}

// Lifts the limit for a traced node while the log is on. TryAppendContainerBlock still refuses
// content above MaxContainerContentLength then, but can report its length.
size_t ContainerContentLengthLimit(const THtmlNode* ANode)
{
    return IsComponentLogEnabled() && IsTracedContainerCandidate(ANode) ? SIZE_MAX : MaxContainerContentLength;
}

// Compares totals, not nesting: "</a><a>" has one of each and passes.
bool HasBalancedAnchors(std::string_view AHtml)
{
    if (Velmora::Core::AsciiFindIgnoreCase(AHtml, "<a") == std::string_view::npos)
        return true;
    return CountMatchesIgnoreCase(AHtml, false) == CountMatchesIgnoreCase(AHtml, true);
}

// Goes on past tables that do not qualify, so the match may lie several tables further out.
// TryAppendContainerBlock uses it to leave plain cells of such a table, and neutral boxes within
// them, to the flat walk.
const THtmlNode* FindStyledWrapperTable(const THtmlNode* ANode)
{
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent)
        if (node->IsTag("table") && IsSingleColumnTable(node) && (HasStyledRows(node) || IsFramedArticleColumn(node)))
            return node;
    return nullptr;
}

// Counts the td and th children of the row, so whitespace between cells does not matter. Spans are
// not looked at: a cell with a colspan counts as one.
bool IsSoleCellOfRow(const THtmlNode* ANode)
{
    if (ANode == nullptr || !(ANode->IsTag("td") || ANode->IsTag("th")) || ANode->Parent == nullptr
        || !ANode->Parent->IsTag("tr"))
        return false;
    int cells = 0;
    const THtmlNode* row = ANode->Parent;
    for (int i = 0; i < row->Children.Count(); ++i)
        if (row->Children[i]->IsTag("td") || row->Children[i]->IsTag("th"))
            ++cells;
    return cells == 1;
}

// Tells plain running text from structured content in one walk over the descendants; the node
// itself is not counted. Tables, images, media, form fields, lists, button-like links and drawn
// boxes each rule it out, and so does too much of the otherwise harmless tags. A true result makes
// TryAppendContainerBlock decline, unless the element is a hero or a small box.
bool IsFlowTextContent(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    size_t textLength = 0;
    int paragraphs = 0, headings = 0, lists = 0, divs = 0, breaks = 0, anchors = 0, tables = 0, images = 0, media = 0,
        forms = 0, buttons = 0, boxes = 0;
    std::vector<const THtmlNode*> pending;
    for (int i = ANode->Children.Count() - 1; i >= 0; --i)
        pending.push_back(ANode->Children[i]);
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        if (node->Kind == hnText) {
            // Each text node is trimmed before it is measured, in UTF-16 units, so the whitespace
            // between tags adds nothing: "Hello " and "world" add up to 10.
            textLength += Utf16Length(FlowTextOf(node->Text));
            continue;
        }
        if (node->Kind == hnElement) {
            std::string tag = AsciiLowerCase(node->TagName);
            // An element raises at most one counter of this chain, while the button and box tests
            // below look at it again on their own. Tags not named here, such as span, are just
            // walked through.
            if (TagIs(tag, { "p", "blockquote" }))
                ++paragraphs;
            else if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6')
                ++headings;
            else if (TagIs(tag, { "ul", "ol", "li" }))
                ++lists;
            else if (TagIs(tag, { "div", "center", "section", "article" }))
                ++divs;
            else if (tag == "br")
                ++breaks;
            else if (tag == "a")
                ++anchors;
            else if (tag == "table")
                ++tables;
            else if (TagIs(tag, { "img", "picture" }))
                ++images;
            else if (TagIs(tag, { "svg", "canvas", "video" }))
                ++media;
            else if (TagIs(tag, { "form", "input", "button", "select", "textarea" }))
                ++forms;
            std::string style = AsciiLowerCase(node->Attr("style"));
            std::string classId = ClassAndId(node);
            // A link drawn as a button through its inline style counts like one with a button
            // class: inline-block display together with a background colour or padding is enough.
            if (HasClassWord(classId, "buttonwrapper") || HasClassWord(classId, "buttonclass"))
                ++buttons;
            else if (tag == "a" && (HasClassWord(style, "display:inline-block") || HasClassWord(style, "display: inline-block"))
                && (HasClassWord(style, "background-color") || HasClassWord(style, "padding")))
                ++buttons;
            // A block with a height and a background or border in its inline style is a drawn
            // shape, such as a coloured bar or a rule, rather than a holder of text.
            if (TagIs(tag, { "div", "center", "section", "article" }) && HasClassWord(style, "height:")
                && (HasClassWord(style, "background:") || HasClassWord(style, "background-color:") || HasClassWord(style, "border:")
                    || HasClassWord(style, "border-top:") || HasClassWord(style, "border-bottom:")))
                ++boxes;
            // The counts only grow: one that rules flow text out ends the walk (a cell of
            // nested tables was walked to its end at every level of them).
            if (tables > 0 || images > 0 || media > 0 || forms > 0 || lists > 0 || buttons > 0 || boxes > 0
                || paragraphs > 10 || headings > 2 || divs > 12 || breaks > 24 || anchors > 24)
                return false;
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back(node->Children[i]);
    }
    // The text length is known only after the whole walk. Eleven units are too few for flow text,
    // twelve are enough.
    if (textLength < 12 || tables > 0 || images > 0 || media > 0 || forms > 0 || lists > 0 || buttons > 0 || boxes > 0)
        return false;
    if (paragraphs > 10 || headings > 2 || divs > 12 || breaks > 24 || anchors > 24)
        return false;
    // Combinations that read as an article rather than as a line or two of text. Two paragraphs
    // with one break are still flow text, with two breaks they are not; three short paragraphs of
    // 95 units together pass, at 96 they do not; one heading passes with one paragraph but not
    // with two.
    if ((paragraphs >= 2 && breaks >= 2) || (paragraphs >= 3 && textLength >= 96) || (headings >= 2 && paragraphs >= 1)
        || (headings >= 1 && paragraphs >= 2))
        return false;
    return true;
}

// Returns true when a block was appended and false when the element is declined. A non-zero
// AForced skips the refusals that judge shape, but not those for empty content, unbalanced anchors
// or excess length. ANode may be null: the shape tests are then skipped and the block is built
// from S and the content.
bool TryAppendContainerBlock(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& S,
    THtmlLayoutSectionKind ASectionKind, const std::string& AContent, int AForced)
{
    const bool forced = AForced != 0;
    const bool traced = IsTracedContainerCandidate(ANode);
    if (Trim(AContent).empty())
        return RejectNamed(traced, "empty", ANode);
    // An oversized fragment is rejected whatever its anchors: unless the trace is to
    // name the first reason, the bounded length count (the wrappers of a long mail hold
    // most of it) goes before the anchor count over the whole fragment.
    const bool logged = traced && IsComponentLogEnabled();
    if (!logged && TextLengthWithoutCommentsExceeds(AContent, MaxContainerContentLength))
        return false;
    // The content is laid out later as HTML on its own, so a link opened in the fragment has to be
    // closed in it.
    if (!HasBalancedAnchors(AContent))
        return RejectNamed(traced, "unbalanced-anchor-fragment", ANode);
    // Reached with the log on alone; in the other case the same test has already returned above.
    if (logged && TextLengthWithoutCommentsExceeds(AContent, MaxContainerContentLength)) {
        Reject(true, "oversized len=" + std::to_string(Utf16Length(AContent)) + " effective="
                + std::to_string(TextLengthWithoutComments(AContent)) + " " + CandidateSuffix(ANode));
        return false;
    }

    // Whether the content holds a table, asked without a lower-cased copy of it.
    const bool contentHasTable = Velmora::Core::AsciiFindIgnoreCase(AContent, "<table") != std::string::npos;
    // These values stand when ANode is null. With sized false, the search for an inner table below
    // is skipped as well.
    bool background = false, centredMaxWidth = false, insetTable = false, hero = false, sized = false;
    int tables = 0, rows = 0, markers = 0;
    if (ANode != nullptr) {
        std::string A = AsciiLowerCase(ANode->Attr("style"));
        // Broader than the resolved style: the old attributes and the mere mention of a background
        // in the inline style count too, so "background-color:transparent" also sets it.
        background = !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 || HasClassWord(A, "background-image")
            || HasClassWord(A, "background-color") || HasClassWord(A, "background:") || !ANode->Attr("background").empty()
            || !ANode->Attr("bgcolor").empty();
        // A column of 600 px with automatic margins on both sides qualifies; one of 100 px or 1400
        // px does not.
        centredMaxWidth = S.MaxWidthPx >= 120 && S.MaxWidthPx <= 1200 && S.MarginLeftAuto && S.MarginRightAuto;
        // At least one side margin must be positive and both must lie within 0 to 160 px: 20 and 0
        // pass, 20 and -5 do not.
        insetTable = (S.MarginLeft > 0 || S.MarginRight > 0) && S.MarginLeft >= 0 && S.MarginLeft <= 160
            && S.MarginRight >= 0 && S.MarginRight <= 160 && contentHasTable;
        bool plainBox = !background && !centredMaxWidth && !insetTable;
        if (!forced) {
            // Tables with styled rows are left to the flat walk, except when the element has a
            // background, a centred width or an inset table, or is itself a single-column table.
            if (HasStyledRows(ANode) && plainBox && !(ANode->IsTag("table") && IsSingleColumnTable(ANode)))
                return RejectNamed(traced, "styled-rows", ANode);
            if (IsCompactMultiColumnTable(ANode) && plainBox)
                return RejectNamed(traced, "compact-multicol", ANode);
        }

        // The tag and marker counts of the subtree come from its tally (one walk, kept for
        // the build), not from a walk per count.
        const TTemplateTally tally = TallyTemplateDescendants(ANode);
        // The second argument is the cap of the count. A cap has to stay above the limits tested
        // below, or the test loses its meaning: rows stops at 40 and is compared with at most 32.
        tables = tally.Of(ttTable, 10);
        rows = tally.Of(ttTr, 40);
        int elems = tally.Of(ttElements, 260);
        int divs = tally.Of(ttDiv, 40);
        int images = tally.Of(ttImg, 24);
        int identified = CountIdentifiedDescendants(ANode, 96);
        int styled = CountStyledDescendants(ANode, 96);
        std::string tag = AsciiLowerCase(ANode->TagName);
        bool sectionTag = TagIs(tag, { "div", "center", "section", "article" });
        if (!forced) {
            if ((tag == "td" || tag == "th") && FindStyledWrapperTable(ANode) != nullptr && !background)
                return RejectNamed(traced, "styled-wrapper-cell", ANode);
            // A box without background, border, shadow or table inside such a cell adds nothing to
            // draw. Padding is not asked, so a div that has padding alone is still neutral.
            if (sectionTag && S.BackgroundImageUrl.empty() && S.BackgroundColor == 0 && S.BorderWidth <= 0 && !S.HasShadow
                && tables == 0 && rows == 0 && !background) {
                const THtmlNode* cell = FindNearestCell(ANode->Parent);
                if (cell != nullptr && FindStyledWrapperTable(cell) != nullptr)
                    return RejectNamed(traced, "neutral-wrapper-in-cell", ANode);
            }
        }

        // The rules below ask of this sum only whether it is 0, at most 1 or above 0, so the caps
        // do not change a decision.
        markers = tally.Of(ttURowContainer, 8) + tally.Of(ttURowWord, 12) + tally.Of(ttUColWord, 16)
            + tally.Of(ttMjColumnPer, 24) + tally.Of(ttMjOutlookGroupFix, 24) + tally.Of(ttVButton, 8);
        // Three steps, each including the one before: marked has a resolved background or template
        // markers, decorated adds border, rounding and shadow, boxed adds padding.
        bool marked = !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 || markers > 0;
        bool decorated = marked || S.BorderWidth > 0 || S.BorderRadius > 0 || S.HasShadow;
        bool boxed = decorated || S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
        int elementBudget = decorated && S.BackgroundColor != 0 ? 420 : 220;
        // A background with at least one image, table or marker. It lifts the size, table and
        // flow-text refusals below, so widening it keeps many more trees whole.
        hero = background && (images > 0 || tables > 0 || markers > 0);
        // "width" is looked for as a fragment, so "max-width" in the inline style counts as well.
        // The flag decides whether the measures of an inner table are consulted for the block.
        sized = S.WidthPx > 0 || S.WidthPercent > 0 || S.MinWidthPx > 0 || S.MinWidthPercent > 0 || S.MaxWidthPx > 0
            || S.MaxWidthPercent > 0 || S.MarginLeftAuto || S.MarginRightAuto || HasClassWord(A, "width")
            || HasClassWord(A, "margin-left:auto") || HasClassWord(A, "margin-right:auto");
        // A table-free column of moderate size: 600 px wide, centred, with 80 elements and 3
        // images passes. The padded form below needs no width, just some padding of at most 160 px
        // on each side.
        bool centredColumn = tables == 0 && S.MaxWidthPx >= 240 && S.MaxWidthPx <= 960 && S.MarginLeftAuto
            && S.MarginRightAuto && elems <= 120 && divs <= 48 && images <= 8;
        bool anyPadding = S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
        bool paddingsSmall = S.PaddingLeft <= 160 && S.PaddingTop <= 160 && S.PaddingRight <= 160 && S.PaddingBottom <= 160;
        bool paddedColumn = tables == 0 && anyPadding && paddingsSmall && elems <= 120 && divs <= 48 && images <= 8;
        bool column = centredColumn || paddedColumn;

        if (!forced) {
            // Declines grids of pictures built from divs. One image in 4 divs and 12 elements is
            // enough, unless the element is a column or a small box that is both decorated and
            // sized.
            if (tables == 0 && images >= 1 && divs >= 4 && elems >= 12 && markers == 0 && !column
                && !(decorated && sized && elems <= 64 && divs <= 16 && images <= 4)) {
                if (traced && IsComponentLogEnabled())
                    Reject(true, Format("div-media elems=%d divs=%d images=%d ", elems, divs, images) + CandidateSuffix(ANode));
                return false;
            }
            // The limits tighten as tables are added: 3 tables with 20 rows fail on nothing but 12
            // or more divs, while 4 tables already fail at 16 rows. Without a table there must be
            // fewer than 32 elements and 10 divs.
            bool compact = tables < 6 && rows < 24 && elems < 180 && (tables < 4 || rows < 16) && (tables < 3 || divs < 12)
                && (tables > 0 || (elems < 32 && divs < 10));
            // A marked wrapper may be larger than compact allows: up to 6 tables on its background
            // alone, 7 or 8 only when template markers are present.
            bool markerException = marked && tables <= 8 && rows <= 32 && elems <= elementBudget
                && (tables <= 6 || markers > 0);
            if (!compact && !hero && !column && !markerException) {
                if (traced && IsComponentLogEnabled())
                    Reject(true, Format("marketing-tree tables=%d rows=%d elems=%d", tables, rows, elems) + " markers="
                            + std::to_string(markers) + " hero=" + NewsletterBoolText(hero) + " " + CandidateSuffix(ANode));
                return false;
            }
            if (markers == 0 && tables == 0 && identified >= 4 && styled <= 1 && elems >= 6 && !column && !decorated)
                return false;
            // The number of styled descendants allowed grows with the identified ones: 6
            // identified allow 2, 12 allow 4. This refusal writes no trace line, nor do the
            // similar ones before and after it.
            if (identified >= 6 && styled <= std::max(2, identified / 3) && tables <= 2 && markers == 0 && !column
                && !decorated)
                return false;
            // Tested after the marker exception, so a marked table is still declined here when it
            // is not a hero. One pair is enough, for example 8 rows over 2 tables, or 3 tables
            // with a single image.
            if ((tag == "table" || tag == "td" || tag == "th") && !hero
                && ((rows >= 8 && tables >= 2) || (rows >= 10 && images >= 2) || (tables >= 3 && images >= 1)
                    || (rows >= 6 && images >= 4) || (rows >= 12 && elems >= 80)))
                return RejectNamed(traced, "table-heavy", ANode);
            if (markers <= 1 && sectionTag && tables >= 2 && (rows >= 8 || images >= 4) && !hero) {
                if (traced && IsComponentLogEnabled())
                    Reject(true, Format("div-table-heavy markers=%d rows=%d images=%d ", markers, rows, images)
                            + CandidateSuffix(ANode));
                return false;
            }
            if (markers == 0 && identified >= 10 && styled <= std::max(3, identified / 4)
                && (tables >= 3 || rows >= 12 || images >= 4) && !column && !decorated)
                return false;
            // Comes last because IsFlowTextContent walks the subtree itself instead of using the
            // tally. Small boxes and heroes skip that walk, as they stay containers even around
            // plain text.
            if (!(boxed && elems <= 48 && divs <= 12 && tables <= 2) && !hero && IsFlowTextContent(ANode))
                return RejectNamed(traced, "flow-text", ANode);
        }
    }

    // Build.
    FlushPendingParagraph(AContext);
    const THtmlNode* table = FindNearestTable(ANode);
    const THtmlNode* inner = nullptr;
    THtmlTableBoxConstraints innerBox;
    bool innerBoxKnown = false;
    // A sized wrapper often leaves its real measure to the first table inside it, so that table's
    // constraints are collected here, before the block exists, and fill the gaps of the block
    // below.
    if (ANode != nullptr && sized) {
        inner = FindFirstDescendantTable(ANode);
        if (inner != nullptr) {
            if (!forced && HasStyledRows(inner) && !hero)
                return RejectNamed(traced, "desc-styled-rows", ANode);
            innerBoxKnown = ComputeTableBoxConstraints(inner, S, AContext.Stylesheet, innerBox);
            if (!innerBoxKnown) {
                std::optional<THtmlResolvedStyle> ownStorage;
                const THtmlResolvedStyle& own = ResolveElementStyleRef(inner, S, AContext.Stylesheet, ownStorage);
                innerBox.WidthPx = own.WidthPx;
                innerBox.WidthPercent = own.WidthPercent;
                innerBox.MaxWidthPx = own.MaxWidthPx;
                innerBox.MaxWidthPercent = own.MaxWidthPercent;
                innerBox.Align = own.TextAlign;
                innerBox.MarginLeftAuto = own.MarginLeftAuto;
                innerBox.MarginRightAuto = own.MarginRightAuto;
                // With content-box sizing a width leaves out padding and border; adding them makes
                // it an outer width, so 600 with 40 of chrome gives 640. A width of 0 means none
                // was set and must stay 0.
                if (own.BoxSizingKind == mbxContentBox) {
                    float chrome = HorizontalChromeOf(own);
                    if (innerBox.WidthPx > 0)
                        innerBox.WidthPx += chrome;
                    if (innerBox.MaxWidthPx > 0)
                        innerBox.MaxWidthPx += chrome;
                }
            }
        }
    }
    AppendStyledBlock(AContext, mlbContainer, {}, {}, S, ASectionKind, ANode, 0, 0);
    // Must be the block appended just above, so nothing may append another one while this
    // reference is in use.
    THtmlLayoutBlock& block = AContext.Blocks.back();
    block.ReplacedIsBlock = false;
    block.TableLayoutFixed = false;
    block.IsInlineBlock = S.IsInlineBlock;
    block.Level = 0;
    block.NestedHtml = TrimCopy(AContent);
    block.TableIsPresentation = IsLayoutTableByAttributes(table);
    if (table != nullptr
        || ((S.WidthPx > 0 || S.WidthPercent > 0 || S.MaxWidthPx > 0 || S.MaxWidthPercent > 0) && contentHasTable))
        block.MutableTable().PreserveNestedTableMinContent = true;
    else if (block.Table().PreserveNestedTableMinContent)
        block.MutableTable().PreserveNestedTableMinContent = false;
    // The only cell of a row spans its table, so percentage padding can be resolved against the
    // table's width: 5 percent of 600 px is 30 px. Without a known pixel width the percentages are
    // left as they are.
    if (table != nullptr && IsSoleCellOfRow(ANode)
        && (block.PaddingLeftPercent > 0 || block.PaddingTopPercent > 0 || block.PaddingRightPercent > 0
            || block.PaddingBottomPercent > 0)) {
        THtmlTableBoxConstraints box;
        if (ComputeTableBoxConstraints(table, S, AContext.Stylesheet, box) && box.WidthPx > 0)
            ResolveBlockPercentPadding(block, box.WidthPx);
    }
    block.ZIndex = S.ZIndex;
    block.EscapingPositiveZIndex = ComputeEscapingPositiveZIndex(ANode, S, AContext.Stylesheet);
    block.HasEscapingPositiveZIndex = block.EscapingPositiveZIndex > 0;
    if (inner != nullptr) {
        // The wrapper's own measure wins, and the table's is taken only where neither pixels nor a
        // percentage is set. Pixels go first: once 600 px is taken over here, the next test no
        // longer accepts a percentage. The maximum widths follow the same order.
        if (block.WidthPx <= 0 && block.WidthPercent <= 0 && innerBox.WidthPx > 0)
            block.WidthPx = innerBox.WidthPx;
        if (block.WidthPercent <= 0 && block.WidthPx <= 0 && innerBox.WidthPercent > 0)
            block.WidthPercent = innerBox.WidthPercent;
        if (block.MaxWidthPx <= 0 && block.MaxWidthPercent <= 0 && innerBox.MaxWidthPx > 0)
            block.MaxWidthPx = innerBox.MaxWidthPx;
        if (block.MaxWidthPercent <= 0 && block.MaxWidthPx <= 0 && innerBox.MaxWidthPercent > 0)
            block.MaxWidthPercent = innerBox.MaxWidthPercent;
        // Automatic margins of the inner table already place it, so its alignment is taken over
        // only when it has none.
        if (block.TextAlign == mtaAuto && innerBox.Align != mtaAuto && !innerBox.MarginLeftAuto && !innerBox.MarginRightAuto)
            block.TextAlign = innerBox.Align;
        block.MarginLeftAuto = block.MarginLeftAuto || innerBox.MarginLeftAuto;
        block.MarginRightAuto = block.MarginRightAuto || innerBox.MarginRightAuto;
        // A forced block with centred text and a pixel width is centred as a box too, not just in
        // its text.
        if (forced && block.TextAlign == mtaCenter && block.WidthPx > 0)
            block.MarginLeftAuto = block.MarginRightAuto = true;
        // Runs after the gaps are filled, so it also covers measures taken from the table: 700
        // with a maximum of 600 becomes 600. Both must be positive, because 0 stands for unset.
        if (block.WidthPx > 0 && block.MaxWidthPx > 0)
            block.WidthPx = std::min(block.WidthPx, block.MaxWidthPx);
    }
    if (traced && IsComponentLogEnabled()) {
        // Room for eight hexadecimal digits and the terminating zero.
        char color[16];
        std::snprintf(color, sizeof color, "%.8X", static_cast<unsigned>(block.BackgroundColor));
        WriteComponentLog(MailHtmlLogChannel,
            "container add nestedLen=" + std::to_string(Utf16Length(block.NestedHtml)) + " bg="
                + NewsletterBoolText(!Trim(block.BackgroundImageUrl).empty()) + " bgColor=" + color + " tables="
                + std::to_string(tables) + " rows=" + std::to_string(rows) + " " + CandidateSuffix(ANode));
    }
    // Called after the last change to the block, so the sink sees its final values; a context
    // without a sink is fine.
    if (IHtmlLayoutContainerSink* sink = LayoutContainerSink(AContext))
        sink->ContainerAppended(block);
    return true;
}

}
