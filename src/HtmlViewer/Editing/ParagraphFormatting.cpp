// Paragraph commands of THtmlDomDocument: which paragraphs an editor range touches,
// and alignment, line height, spacing and indents written as declarations into their
// style attributes. Also the style-text routines the other editing commands share.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/ParagraphCommands.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

// Index of the first ASeparator at the top level of AText (outside quoted parts and
// parentheses), or npos.
size_t FindTopLevel(std::string_view text, char separator, size_t from = 0)
{
    // The scan assumes that from lies outside quotes and parentheses, since both states start out
    // clear there. In "url(a;b);c" the ";" at index 5 is passed over and 8 is returned.
    int depth = 0;
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            // Reading the character before i is within range, because a quote can be open only
            // after its opening mark was passed.
            if (c == quote && text[i - 1] != '\\')
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A stray ")" is ignored, so the depth does not go below zero and later separators are
            // still seen.
            if (depth > 0)
                --depth;
        } else if (c == separator && depth == 0) {
            return i;
        }
    }
    // This is also the answer when a quote or parenthesis is never closed: the separators behind
    // it count as part of the value.
    return std::string_view::npos;
}

// Yields one piece more than there are top-level separators: "a:1;" gives "a:1" and an empty
// piece, and empty text gives one empty piece. The pieces are views into the style text, which
// must outlive them.
std::vector<std::string_view> SplitDeclarations(std::string_view style)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        // Quotes and parentheses never span a top-level ";", so each piece is scanned
        // from its own start.
        const size_t end = FindTopLevel(style, ';', start);
        if (end == std::string_view::npos) {
            pieces.push_back(style.substr(start));
            return pieces;
        }
        pieces.push_back(style.substr(start, end - start));
        start = end + 1;
    }
}

// The whole text must be a finite number, whatever the locale: "1.5em", "50%" and "inf" fail. On
// failure the value may already hold the part that was read, so callers must not use it.
bool TryParseInvariantDouble(std::string_view text, double& value)
{
    value = 0;
    // std::from_chars does not accept a leading plus sign, so it is taken off here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

std::string FormatFixed(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    // Turns "-0.000" into "0.000". The search finds no digit other than 0 in such a text, while
    // "-0.5" contains a 5 and keeps its sign.
    if (text.size() > 1 && text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1); // a value that rounds to zero is written without a sign
    return text;
}

}

// Rebuilds the text piece by piece, so declarations of other properties keep their exact spelling
// and spacing. Setting margin-left to 8px in "color:red; Margin-Left : 4px" gives "color:red;
// Margin-Left :8px".
std::string SetStyleDeclaration(std::string_view AStyle, std::string_view AProperty, std::string_view AValue)
{
    const std::vector<std::string_view> pieces = SplitDeclarations(AStyle);
    std::string output;
    bool done = false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        std::string kept(piece);
        const size_t colon = FindTopLevel(piece, ':');
        // A piece without a top-level colon is not a declaration and is copied through unchanged.
        if (colon != std::string_view::npos && FastSameText(Trim(piece.substr(0, colon)), AProperty)) {
            // Drops a later duplicate, or each match when the value is empty. The separator that
            // followed the piece goes with it, as the loop moves on before adding one.
            if (done || AValue.empty()) {
                done = true;
                continue;
            }
            done = true;
            kept.assign(piece.substr(0, colon + 1));
            kept.append(AValue);
        }
        output += kept;
        if (i + 1 < pieces.size())
            output += ';';
    }
    if (!done && !AValue.empty()) {
        // Adds a separator just where one is lacking: "color:red" and "color:red;" both lead to
        // "color:red;margin-left:8px".
        if (!output.empty() && output.back() != ';')
            output += ';';
        output.append(AProperty);
        output += ':';
        output.append(AValue);
    }
    return output;
}

bool TryReadStyleDeclaration(std::string_view AStyle, std::string_view AProperty, std::string& AValue)
{
    AValue.clear();
    bool found = false;
    // The loop does not stop at a match, so a later declaration overwrites an earlier one, as in
    // CSS. "color:" counts as found and gives an empty value.
    for (std::string_view piece : SplitDeclarations(AStyle)) {
        piece = Trim(piece);
        const size_t colon = FindTopLevel(piece, ':');
        if (colon != std::string_view::npos && FastSameText(Trim(piece.substr(0, colon)), AProperty)) {
            AValue.assign(Trim(piece.substr(colon + 1)));
            found = true;
        }
    }
    return found;
}

bool TryParseCssLengthPx(std::string_view AText, double& APx)
{
    APx = 0;
    const std::string text = Velmora::Core::AsciiLowerCase(Trim(AText));
    // This view points into the lowercased copy above, which therefore has to stay alive until the
    // number is parsed.
    std::string_view number = text;
    double factor = 1;
    static constexpr struct {
        std::string_view Unit;
        double Factor;
    } units[] = { { "px", 1 }, { "pt", 4.0 / 3.0 }, { "pc", 16 }, { "in", 96 }, { "cm", 96 / 2.54 },
        { "mm", 96 / 25.4 } };
    for (const auto& unit : units) {
        // "12pt" leaves "12" with the factor 4/3 and gives 16, and "12 px" passes because the rest
        // is trimmed. Other units such as "2em" stay in the number text and make the parse fail,
        // as does a unit alone.
        if (number.size() >= 2 && number.substr(number.size() - 2) == unit.Unit) {
            number = Trim(number.substr(0, number.size() - 2));
            factor = unit.Factor;
            break;
        }
    }
    double value = 0;
    if (!TryParseInvariantDouble(number, value))
        return false;
    APx = value * factor;
    return true;
}

std::string FormatCssNumber(double AValue)
{
    std::string text = FormatFixed(AValue, 3);
    // Three decimals guarantee a point in the text of a finite number, so the loop stops there at
    // the latest and zeros before it are kept: "10.000" becomes "10", "1.500" becomes "1.5".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

std::string FormatCssNumberOneDecimal(double AValue)
{
    return FormatFixed(AValue, 1);
}

std::string FormatParagraphPx(double AValue)
{
    // Values this small would round to zero or nearly so, and a CSS zero needs no unit. 12.5
    // becomes "12.5px".
    if (std::fabs(AValue) < 0.001)
        return "0";
    return FormatCssNumber(AValue) + "px";
}

// The nearest match wins, so text in a p inside a td belongs to the p, while text lying directly
// in a td belongs to the cell.
THtmlNode* FindParagraphContainer(THtmlNode* ANode)
{
    for (THtmlNode* node = ANode; node != nullptr; node = node->Parent) {
        if (IsEditorParagraphBlock(node)
            || (node->Kind == hnElement && FastMatchText(node->TagName, { "td", "th", "dd", "dt" })))
            return node;
    }
    return nullptr;
}

// Marks the element but not the document, so the commands call MarkModified once themselves after
// writing.
void WriteStyleText(THtmlNode* AElement, const std::string& AStyle)
{
    const int index = AElement->Attributes.IndexOfName("style");
    if (index >= 0)
        AElement->Attributes[index].Value = AStyle;
    else
        AElement->Attributes.Add("style", AStyle);
    AElement->SyntaxModified = true;
}

namespace {

// Writes each new style text that differs from its element's; true when any did.
bool WriteChangedStyles(const std::vector<THtmlNode*>& elements, const std::vector<std::string>& styles)
{
    // The two lists run in parallel, styles[i] belonging to elements[i]. An element whose text
    // stays the same is neither written nor marked, which lets the commands answer false when
    // nothing changed.
    bool changed = false;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (styles[i] != elements[i]->Attr("style")) {
            WriteStyleText(elements[i], styles[i]);
            changed = true;
        }
    }
    return changed;
}

}

bool CollectRangeParagraphs(THtmlDomDocument& ADocument, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, TSpaceBetweenBlocks ASpaces, std::vector<THtmlNode*>& AParagraphs)
{
    AParagraphs.clear();
    // 1.
    THtmlNode* start = nullptr;
    THtmlNode* end = nullptr;
    int startOffset = 0;
    int endOffset = 0;
    if (!ADocument.ResolveEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, start, startOffset, end,
            endOffset))
        return false;
    // 2. one atomic element
    if (start == end && IsAtomicElementNode(start) && std::min(startOffset, endOffset) == 0
        && std::max(startOffset, endOffset) == 1) {
        // Offsets 0 and 1 in either order cover the element as a whole. Its container is then the
        // single paragraph of the range.
        if (THtmlNode* container = FindParagraphContainer(start))
            AParagraphs.push_back(container);
        return !AParagraphs.empty();
    }
    // 3.
    if (start->Kind != hnText || end->Kind != hnText || startOffset > Utf16Size(start->Text)
        || endOffset > Utf16Size(end->Text))
        return false;
    // 4.
    std::vector<THtmlNode*> texts;
    // The offsets are not passed on: a paragraph is taken as a whole however little of its text
    // lies in the range.
    if (!CollectTextNodesBetween(ADocument.Root(), start, end, texts))
        return false;
    // 5.
    THtmlNodeSet collected;
    // The filter remembers its answers for this one walk, during which the tree does not change.
    TBlockSpaceFilter spaces;
    for (THtmlNode* text : texts) {
        // Under sbbWrapperParagraph this test is skipped, so blank text between blocks adds the
        // container it lies in to the paragraphs.
        if (ASpaces == sbbNoParagraph && IsBlankText(text->Text) && spaces.StandsBetweenBlocks(text))
            continue;
        THtmlNode* container = FindParagraphContainer(text);
        Velmora::Core::CountScanWork(1);
        // Many texts can share one container. It is added the first time it is met, which gives
        // the order of first appearance.
        if (container != nullptr && collected.Insert(container))
            AParagraphs.push_back(container);
    }
    return !AParagraphs.empty();
}

bool THtmlDomDocument::CollectEditorParagraphs(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, std::vector<THtmlNode*>& AParagraphs)
{
    // With this choice a wrapper that is a paragraph container is formatted along with the
    // paragraphs it holds, if white space between them lies in the range.
    return CollectRangeParagraphs(
        *this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, sbbWrapperParagraph, AParagraphs);
}

// Computes the new styles for the whole range before writing the first one. False means that there
// was no paragraph or that each already had this declaration, and the document is then not marked.
bool THtmlDomDocument::ApplyParagraphDeclaration(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, std::string_view AProperty, std::string_view AValue)
{
    std::vector<THtmlNode*> paragraphs;
    if (!CollectEditorParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, paragraphs))
        return false;
    std::vector<std::string> styles;
    for (THtmlNode* paragraph : paragraphs)
        styles.push_back(SetStyleDeclaration(paragraph->Attr("style"), AProperty, AValue));
    if (!WriteChangedStyles(paragraphs, styles))
        return false;
    MarkModified();
    return true;
}

bool THtmlDomDocument::ApplyParagraphAlignmentById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorParagraphAlignment AAlignment)
{
    // Indexed by the enum value, so the order must follow THtmlEditorParagraphAlignment. The check
    // below refuses values past hepaJustify before the table is read.
    static constexpr std::string_view values[] = { "left", "center", "right", "justify" };
    if (AAlignment > hepaJustify)
        return false;
    return ApplyParagraphDeclaration(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, "text-align",
        values[AAlignment]);
}

bool THtmlDomDocument::ApplyParagraphLineHeightById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, float ALineHeight)
{
    // The two zeros are written as well, so setting a line height also resets the space before and
    // after the paragraphs to "0".
    return ApplyParagraphSpacingById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, ALineHeight, 0, 0);
}

namespace {

// The finite test turns away NaN and infinity; 0 and 32767 themselves are accepted.
bool IsSpacingValue(float value)
{
    return std::isfinite(value) && value >= 0 && value <= 32767;
}

// Unlike spacing, an indent may be negative, down to -32767.
bool IsIndentValue(float value)
{
    return std::isfinite(value) && std::fabs(value) <= 32767;
}

// Keeps the order of first insertion. Null is skipped, so callers can pass the result of an
// ancestor search directly.
void AppendOnce(std::vector<THtmlNode*>& list, THtmlNode* node)
{
    if (node != nullptr && std::find(list.begin(), list.end(), node) == list.end())
        list.push_back(node);
}

// Element descendants of AParagraph that set a line height of their own or are inline
// formatting elements, which would otherwise keep their own line height.
void CollectLineHeightInlines(THtmlNode* paragraph, std::vector<THtmlNode*>& inlines)
{
    WalkPreOrder(paragraph, [&](THtmlNode* node) {
        if (node != paragraph && node->Kind == hnElement) {
            // The name is searched for in the lowercased style text as a whole, so
            // "mso-line-height-rule" counts as a hit too. AppendOnce is needed because nested
            // paragraphs share descendants.
            const std::string style = Velmora::Core::AsciiLowerCase(node->Attr("style"));
            if (style.find("line-height") != std::string::npos
                || FastMatchText(node->TagName,
                    { "span", "font", "a", "strong", "b", "em", "i", "u", "s", "small", "big" }))
                AppendOnce(inlines, node);
        }
        return true;
    });
}

}

// Works in two phases: first it gathers the elements and computes their new style texts, then it
// compares and writes. Rows and cells are included because a fixed height on them would keep the
// lines from closing up.
bool THtmlDomDocument::ApplyParagraphSpacingById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx)
{
    // 1. (a line height that is not a number is refused too)
    if (!(ALineHeight >= 0.5f && ALineHeight <= 4.0f) || !IsSpacingValue(ASpaceBeforePx)
        || !IsSpacingValue(ASpaceAfterPx))
        return false;
    // 2.
    std::vector<THtmlNode*> paragraphs;
    if (!CollectEditorParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, paragraphs))
        return false;
    const std::string lineHeight = FormatCssNumber(ALineHeight);
    const std::string before = FormatParagraphPx(ASpaceBeforePx);
    const std::string after = FormatParagraphPx(ASpaceAfterPx);
    // 3.
    std::vector<THtmlNode*> rows;
    std::vector<THtmlNode*> cells;
    std::vector<THtmlNode*> inlines;
    for (THtmlNode* paragraph : paragraphs) {
        // The row search starts at the parent, but the cell search at the paragraph itself, so a
        // td that is the paragraph is also found as its own cell.
        AppendOnce(rows, FindAncestorElement(paragraph->Parent, { "tr" }));
        AppendOnce(cells, FindAncestorElement(paragraph, { "td", "th" }));
    }
    for (THtmlNode* paragraph : paragraphs)
        CollectLineHeightInlines(paragraph, inlines);
    // 4. the new style texts; an element in several groups gets each group's
    // declarations in turn
    std::vector<std::pair<THtmlNode*, std::string>> styles;
    // The reference points into the vector and may dangle once another element is added. Each loop
    // below therefore finishes with one style before asking for the next.
    auto styleOf = [&](THtmlNode* node) -> std::string& {
        for (auto& entry : styles) {
            if (entry.first == node)
                return entry.second;
        }
        // The first request starts from the element's present style text. Later ones get the text
        // as already edited, so no group overwrites the declarations of another.
        styles.emplace_back(node, node->Attr("style"));
        return styles.back().second;
    };
    for (THtmlNode* paragraph : paragraphs) {
        std::string& style = styleOf(paragraph);
        style = SetStyleDeclaration(style, "line-height", lineHeight);
        style = SetStyleDeclaration(style, "mso-line-height-rule", "auto");
        style = SetStyleDeclaration(style, "height", "auto");
        style = SetStyleDeclaration(style, "min-height", "0");
        // CSS margins have no effect on table cells, so a cell that is itself the paragraph gets
        // its spacing as padding.
        const bool cell = FastMatchText(paragraph->TagName, { "td", "th" });
        style = SetStyleDeclaration(style, cell ? "padding-top" : "margin-top", before);
        style = SetStyleDeclaration(style, cell ? "padding-bottom" : "margin-bottom", after);
    }
    for (THtmlNode* node : rows) {
        std::string& style = styleOf(node);
        style = SetStyleDeclaration(style, "height", "auto");
        style = SetStyleDeclaration(style, "min-height", "0");
    }
    // Tracked apart from the styles because the height attribute is removed rather than rewritten.
    // A cell whose style is already right still counts as changed if it has one.
    bool heightAttributes = false;
    for (THtmlNode* node : cells) {
        std::string& style = styleOf(node);
        style = SetStyleDeclaration(style, "height", "auto");
        style = SetStyleDeclaration(style, "min-height", "0");
        heightAttributes = heightAttributes || !node->Attr("height").empty();
    }
    for (THtmlNode* node : inlines) {
        std::string& style = styleOf(node);
        style = SetStyleDeclaration(style, "line-height", lineHeight);
        style = SetStyleDeclaration(style, "mso-line-height-rule", "auto");
    }
    // 5.
    bool changed = heightAttributes;
    // Nothing has been written up to here, so a false result leaves the document as it was.
    for (const auto& [node, style] : styles)
        changed = changed || style != node->Attr("style");
    if (!changed)
        return false;
    // 6.
    for (const auto& [node, style] : styles) {
        // The list also holds elements whose text came out the same, and these must not be marked
        // as modified.
        if (style != node->Attr("style"))
            WriteStyleText(node, style);
    }
    for (THtmlNode* cell : cells) {
        if (!cell->Attr("height").empty()) {
            // The nonempty value just tested shows that the attribute exists, so the index is
            // valid.
            cell->Attributes.Delete(cell->Attributes.IndexOfName("height"));
            cell->SyntaxModified = true;
        }
    }
    MarkModified();
    return true;
}

bool THtmlDomDocument::ApplyParagraphLayoutById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx, float ALeftIndentPx,
    float ARightIndentPx, float AFirstLineIndentPx)
{
    // The indents are checked before the first write, so a bad indent refuses the command with
    // nothing changed.
    if (!IsIndentValue(ALeftIndentPx) || !IsIndentValue(ARightIndentPx) || !IsIndentValue(AFirstLineIndentPx))
        return false;
    bool result = ApplyParagraphSpacingById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, ALineHeight,
        ASpaceBeforePx, ASpaceAfterPx);
    // The indents are applied whatever the spacing step answered.
    result = ApplyParagraphDeclaration(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, "margin-left",
                 FormatParagraphPx(ALeftIndentPx))
        || result;
    // The call stands to the left of the || on purpose: with an earlier true on the left it would
    // be skipped and this margin never written.
    result = ApplyParagraphDeclaration(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, "margin-right",
                 FormatParagraphPx(ARightIndentPx))
        || result;
    result = ApplyParagraphDeclaration(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, "text-indent",
                 FormatParagraphPx(AFirstLineIndentPx))
        || result;
    // True when at least one of the four steps changed something.
    return result;
}

// Moves each paragraph from its own line height, so a mixed range keeps its differences within the
// limits 1.0 to 3.0. With no line height set and a delta of 0.25, 1.25 becomes 12.5 tenths, rounds
// to 12 and is written as "1.2"; 2.8 plus 0.5 stops at "3.0".
bool THtmlDomDocument::AdjustParagraphLineHeightById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, float ADelta)
{
    // 1.
    if (!std::isfinite(ADelta) || std::fabs(ADelta) < 0.001f)
        return false;
    // 2.
    std::vector<THtmlNode*> paragraphs;
    if (!CollectEditorParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, paragraphs))
        return false;
    std::vector<std::string> styles;
    for (THtmlNode* paragraph : paragraphs) {
        const std::string current = paragraph->Attr("style");
        // 3. normal, percentages and lengths all count as 1
        std::string text;
        double value = 1;
        // The reset matters because a failed parse can leave a number behind: "150%" would
        // otherwise count as 150.
        if (!TryReadStyleDeclaration(current, "line-height", text) || !TryParseInvariantDouble(text, value))
            value = 1;
        // 4. ties go to the even tenth
        const double stepped = std::nearbyint(std::clamp(value + static_cast<double>(ADelta), 1.0, 3.0) * 10) / 10;
        // 5.
        std::string style = SetStyleDeclaration(current, "line-height", FormatCssNumberOneDecimal(stepped));
        // Both margins are cleared on each step, so the command can report a change even when the
        // line height already stands at its limit.
        style = SetStyleDeclaration(style, "margin-top", "0");
        style = SetStyleDeclaration(style, "margin-bottom", "0");
        styles.push_back(std::move(style));
    }
    // 6.
    if (!WriteChangedStyles(paragraphs, styles))
        return false;
    MarkModified();
    return true;
}

// Adds the delta to each paragraph's own left margin and keeps the result within 0 to 1920 pixels,
// so a negative delta moves it back toward the edge.
bool THtmlDomDocument::AdjustParagraphIndentById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, int ADeltaPx)
{
    // 1.
    if (ADeltaPx == 0)
        return false;
    std::vector<THtmlNode*> paragraphs;
    if (!CollectEditorParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, paragraphs))
        return false;
    std::vector<std::string> styles;
    for (THtmlNode* paragraph : paragraphs) {
        const std::string current = paragraph->Attr("style");
        // 2. a margin that is not a length refuses the whole range
        double margin = 0;
        std::string text;
        // Without a margin-left declaration the margin stays 0. Returning from inside the loop
        // leaves no half-applied range, since the styles are written after it.
        if (TryReadStyleDeclaration(current, "margin-left", text) && !TryParseCssLengthPx(text, margin))
            return false;
        // 3.
        const double stepped = std::max(std::min(margin + ADeltaPx, 1920.0), 0.0);
        // 4.
        std::string style = current;
        // A margin already at its limit keeps its text: 0 with a delta of -40 stays 0, and if this
        // holds for the whole range the command answers false. Otherwise the unit becomes px:
        // "1.5in" is 144, and a delta of 48 writes "192px". A margin of 20px with -40 writes
        // "0px".
        if (std::fabs(stepped - margin) >= 0.001)
            style = SetStyleDeclaration(current, "margin-left", FormatCssNumber(stepped) + "px");
        styles.push_back(std::move(style));
    }
    // 5.
    if (!WriteChangedStyles(paragraphs, styles))
        return false;
    MarkModified();
    return true;
}

}
