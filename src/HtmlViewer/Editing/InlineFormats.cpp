// Inline format commands of THtmlDomDocument: whether bold, italic, underline or
// strike-through is in effect over a text range, and setting formats, font and colours
// by moving each piece of the range into a span of its own. Existing markup is never
// edited: the innermost declaration wins.

#include <algorithm>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

// The non-empty pieces of an ordered, non-collapsed text range; false when the range
// does not order, is collapsed, or its ends are not among the document's text nodes.
bool CollectRangeSegments(THtmlDomDocument& document, uint64_t startId, int startOffset, uint64_t endId,
    int endOffset, std::vector<TTextSegment>& segments)
{
    // Emptied before any check, so a false return from the range test below cannot leave old
    // pieces behind.
    segments.clear();
    THtmlNode* start = document.FindNodeById(startId);
    THtmlNode* end = document.FindNodeById(endId);
    // The collapsed test works on the values after OrderTextRange has handled them, and the same
    // local copies go on to CollectTextSegments.
    if (!document.OrderTextRange(start, startOffset, end, endOffset)
        || (start == end && startOffset == endOffset))
        return false;
    return CollectTextSegments(document.Root(), start, startOffset, end, endOffset, segments);
}

// The declarations of AStyle for the text of ANode, in the order the editor writes them.
std::string BuildCharacterStyleDeclarations(const THtmlEditorCharacterStyle& style, const THtmlNode* node)
{
    std::string result;
    // Skips blank values, so a font or colour that is marked as defined but has no text writes
    // nothing. The separator goes before each later declaration, giving
    // "font-weight:bold;color:red" without a trailing semicolon.
    auto add = [&](std::string_view property, std::string_view value) {
        if (Velmora::Core::Trim(value).empty())
            return;
        if (!result.empty())
            result += ';';
        result.append(property);
        result += ':';
        result.append(value);
    };
    // A format the style defines takes the requested state, and any other takes what the node
    // shows at present.
    auto state = [&](THtmlEditorInlineFormat format) {
        return style.DefinedFormats.Contains(format) ? style.EnabledFormats.Contains(format)
                                                     : NodeHasInlineFormat(node, format);
    };
    // Switching off writes "normal" instead of leaving the property out, since the text may
    // inherit bold from an outer element that is not edited.
    if (style.DefinedFormats.Contains(heifBold))
        add("font-weight", style.EnabledFormats.Contains(heifBold) ? "bold" : "normal");
    if (style.DefinedFormats.Contains(heifItalic))
        add("font-style", style.EnabledFormats.Contains(heifItalic) ? "italic" : "normal");
    // Underline and strike-through share one CSS property, so writing only the requested one would
    // drop the other. Underlining text that is already struck through gives "underline
    // line-through".
    if (style.DefinedFormats.Contains(heifUnderline) || style.DefinedFormats.Contains(heifStrikeThrough)) {
        // The decoration the style leaves alone keeps the state the text shows now.
        const bool underline = state(heifUnderline);
        const bool strike = state(heifStrikeThrough);
        add("text-decoration-line",
            underline && strike ? "underline line-through"
                : underline     ? "underline"
                : strike        ? "line-through"
                                : "none");
    }
    if (style.FontFamilyDefined)
        add("font-family", style.FontFamilyCss);
    if (style.FontSizeDefined)
        add("font-size", style.FontSizeCss);
    if (style.FontColorDefined)
        add("color", style.FontColorCss);
    if (style.BackgroundColorDefined)
        add("background-color", style.BackgroundColorCss);
    return result;
}


}

// Reports on the text pieces of a range: a partly bold range gives any true and all false. When
// the result is false, both flags are false and say nothing about the text.
bool THtmlDomDocument::QueryInlineFormatById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorInlineFormat AFormat, bool& AAnyFormatted, bool& AAllFormatted)
{
    AAnyFormatted = false;
    AAllFormatted = false;
    std::vector<TTextSegment> segments;
    // Without the check for no segments, the loop would be skipped and an empty range would be
    // reported as fully formatted.
    if (!CollectRangeSegments(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, segments)
        || segments.empty())
        return false;
    AAllFormatted = true;
    for (const TTextSegment& segment : segments) {
        const bool formatted = NodeHasInlineFormat(segment.Node, AFormat);
        AAnyFormatted = AAnyFormatted || formatted;
        AAllFormatted = AAllFormatted && formatted;
    }
    return true;
}

bool THtmlDomDocument::ApplyInlineFormatById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorInlineFormat AFormat, bool AEnabled, THtmlNode*& AFormattedStartNode,
    int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode, int& AFormattedEndOffset)
{
    // Passes false for AForce, so this form leaves the document alone when the range already has
    // the requested state.
    return ApplyInlineFormatById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, AFormat, AEnabled, false,
        AFormattedStartNode, AFormattedStartOffset, AFormattedEndNode, AFormattedEndOffset);
}

// Turns one format into a character style and leaves the editing to ApplyCharacterStyleById.
// AForce skips the test for whether anything needs to change.
bool THtmlDomDocument::ApplyInlineFormatById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorInlineFormat AFormat, bool AEnabled, bool AForce, THtmlNode*& AFormattedStartNode,
    int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode, int& AFormattedEndOffset)
{
    AFormattedStartNode = nullptr;
    AFormattedStartOffset = 0;
    AFormattedEndNode = nullptr;
    AFormattedEndOffset = 0;
    if (!AForce) {
        bool any = false;
        bool all = false;
        // Enabling stops only when all of the text has the format, and disabling only when none
        // has it. In a mixed range every piece is wrapped, including those already in the wanted
        // state.
        if (!QueryInlineFormatById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, AFormat, any, all)
            || (AEnabled && all) || (!AEnabled && !any))
            return false;
    }
    THtmlEditorCharacterStyle style;
    // The format is marked as defined in both cases. Defined but not enabled is what makes the
    // style builder write the switched-off value; leaving it undefined would mean no change.
    style.DefinedFormats.Include(AFormat);
    if (AEnabled)
        style.EnabledFormats.Include(AFormat);
    return ApplyCharacterStyleById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, style, AFormattedStartNode,
        AFormattedStartOffset, AFormattedEndNode, AFormattedEndOffset);
}

// Gives each text piece of the range a span with the declarations of AStyle and answers the range
// that covers the wrapped text. False means that nothing was changed.
bool THtmlDomDocument::ApplyCharacterStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, const THtmlEditorCharacterStyle& AStyle, THtmlNode*& AFormattedStartNode,
    int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode, int& AFormattedEndOffset)
{
    // 1.
    AFormattedStartNode = nullptr;
    AFormattedStartOffset = 0;
    AFormattedEndNode = nullptr;
    AFormattedEndOffset = 0;
    if (IsEditorCharacterStyleEmpty(AStyle))
        return false;
    // 2.
    std::vector<TTextSegment> segments;
    // An empty list of pieces is not refused here. The loops then do nothing, the output nodes
    // stay null, and the check after them returns false.
    if (!CollectRangeSegments(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, segments))
        return false;
    // 3. nothing changes unless every piece can be wrapped
    for (const TTextSegment& segment : segments) {
        // Checked for all pieces ahead of the wrapping loop, because a failure halfway through
        // would leave part of the range formatted.
        if (segment.Node->Parent == nullptr || segment.Node->Parent->Children.IndexOf(segment.Node) < 0)
            return false;
    }
    // 4.
    for (const TTextSegment& segment : segments) {
        THtmlNode* node = segment.Node;
        // The declarations are built while the node is still in place.
        const std::string declarations = BuildCharacterStyleDeclarations(AStyle, node);
        auto span = THtmlNode::Create(hnElement);
        span->TagName = "span";
        span->SyntaxModified = true;
        if (!declarations.empty())
            span->Attributes.Add("style", declarations);
        // The wrapped node holds just its piece of the text, so the new range starts at offset 0
        // of the first node and ends at the full length of the last. Formatting 6..11 of "Hello
        // world" ends with a node "world" and end offset 5.
        WrapTextSegment(segment, std::move(span));
        if (AFormattedStartNode == nullptr)
            AFormattedStartNode = node;
        AFormattedEndNode = node;
        AFormattedEndOffset = Utf16Size(node->Text);
    }
    // 5.
    if (AFormattedStartNode == nullptr || AFormattedEndNode == nullptr)
        return false;
    // Wrapping has added spans across the tree, so ids are assigned from the root rather than
    // under a single parent.
    AssignNodeIds(FRoot.get());
    MarkModified();
    return true;
}

}
