#include "HtmlViewer/Text/Paragraphs.h"

#include "HtmlViewer/Text/BidiClasses.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include <cmath>

namespace HtmlViewer {

namespace {

const std::string LineSeparator = "\xE2\x80\xA8"; // U+2028
const std::string ParagraphSeparator = "\xE2\x80\xA9"; // U+2029

THtmlFontStyles StylesOf(const THtmlLayoutRun& run)
{
    return static_cast<THtmlFontStyles>((run.Bold ? hfsBold : 0) | (run.Italic ? hfsItalic : 0)
        | (run.Underline ? hfsUnderline : 0));
}

// Replaces every occurrence in one pass (linear in the text).
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (text.find(from) == std::string::npos)
        return false;
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(from, start);
        if (at == std::string::npos)
            break;
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
    return true;
}

bool IsTrimmedEmpty(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

}

THtmlTextDirectionKind DetectParagraphDirection(const std::vector<THtmlParagraphFragment>& AFragments)
{
    for (const THtmlParagraphFragment& fragment : AFragments) {
        if (fragment.TextDirection == mtdLtr || fragment.TextDirection == mtdRtl)
            return fragment.TextDirection;
        if (fragment.Kind == mlrText) {
            const THtmlTextDirectionKind direction = FirstStrongTextDirection(fragment.Text);
            if (direction != mtdAuto)
                return direction;
        }
    }
    return mtdAuto;
}

void AppendTextParagraph(std::vector<THtmlParagraph>& AParagraphs, const std::vector<THtmlParagraphFragment>& AFragments,
    THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId, int32_t ABreakSourceTextLength)
{
    THtmlParagraph paragraph;
    paragraph.Fragments = AFragments;
    paragraph.BreakKind = ABreakKind;
    paragraph.BreakSourceNodeId = ABreakSourceNodeId;
    paragraph.BreakSourceTextLength = ABreakSourceTextLength;
    paragraph.Direction = DetectParagraphDirection(AFragments);
    AParagraphs.push_back(std::move(paragraph));
}

// A fragment of AKind with the fields every fragment takes from its run: source node,
// direction, font, colours, line height and breaking.
THtmlParagraphFragment FragmentOfRun(const THtmlLayoutRun& ARun, THtmlLayoutRunKind AKind)
{
    THtmlParagraphFragment fragment;
    fragment.Kind = AKind;
    fragment.SourceNodeId = ARun.SourceNodeId;
    fragment.TextDirection = ARun.TextDirection;
    fragment.UnicodeBidiKind = ARun.UnicodeBidiKind;
    fragment.FontSize = ARun.FontSize;
    fragment.FontFamily = ARun.FontFamily;
    fragment.FontColor = ARun.FontColor;
    fragment.BackgroundColor = ARun.BackgroundColor;
    fragment.LineHeight = ARun.LineHeight;
    fragment.WordBreakKind = ARun.WordBreakKind;
    fragment.OverflowWrapKind = ARun.OverflowWrapKind;
    return fragment;
}

void AssignParagraphBreakStyle(THtmlParagraph& AParagraph, const THtmlLayoutRun& ARun)
{
    THtmlParagraphFragment style = FragmentOfRun(ARun, mlrText);
    style.SourceTextLength = ARun.SourceTextLength;
    style.PreserveWhitespace = ARun.PreserveWhitespace;
    style.PreserveLineBreaks = true;
    style.FontStyles = StylesOf(ARun);
    style.StrikeThrough = ARun.StrikeThrough;
    style.LetterSpacing = ARun.LetterSpacing;
    style.NoWrapText = ARun.NoWrapText;
    style.LinkHref = ARun.LinkHref;
    AParagraph.BreakStyle = std::move(style);
}

void AppendTextFragment(std::vector<THtmlParagraphFragment>& AFragments, const std::string& AText,
    const THtmlLayoutRun& ARun, int32_t ASourceOffset)
{
    if (AText.empty() || ARun.Kind != mlrText)
        return;
    const int32_t pieceLength = Utf16Size(AText);
    const THtmlFontStyles runStyles = StylesOf(ARun);
    if (!AFragments.empty()) {
        THtmlParagraphFragment copy = AFragments.back();
        if (copy.Kind == mlrText && !copy.IsTabStop && !ARun.IsTabStop && copy.FontSize == ARun.FontSize
            && copy.FontStyles == 0 && FastSameText(copy.FontFamily, ARun.FontFamily)
            && copy.FontColor == ARun.FontColor && copy.BackgroundColor == ARun.BackgroundColor)
            copy.FontStyles = static_cast<THtmlFontStyles>(copy.FontStyles | runStyles);
        const THtmlFontStyles mask = hfsBold | hfsItalic | hfsUnderline;
        const bool sourceContinues = (copy.SourceNodeId == 0 && ARun.SourceNodeId == 0)
            || (copy.SourceNodeId == ARun.SourceNodeId
                && copy.SourceTextOffset + copy.SourceTextLength == ARun.SourceTextOffset + ASourceOffset);
        if (copy.Kind == mlrText && copy.FontSize == ARun.FontSize && FastSameText(copy.FontFamily, ARun.FontFamily)
            && copy.FontColor == ARun.FontColor && copy.BackgroundColor == ARun.BackgroundColor
            && copy.TextDirection == ARun.TextDirection && copy.UnicodeBidiKind == ARun.UnicodeBidiKind
            && copy.IsEditorPlaceholder == ARun.IsEditorPlaceholder
            && copy.PreserveWhitespace == ARun.PreserveWhitespace
            && copy.PreserveLineBreaks == ARun.PreserveLineBreaks && copy.StrikeThrough == ARun.StrikeThrough
            && std::fabs(copy.LineHeight - ARun.LineHeight) < 0.01f
            && std::fabs(copy.LetterSpacing - ARun.LetterSpacing) < 0.01f && copy.NoWrapText == ARun.NoWrapText
            && copy.WordBreakKind == ARun.WordBreakKind && copy.OverflowWrapKind == ARun.OverflowWrapKind
            && (copy.FontStyles & mask) == runStyles && sourceContinues) {
            copy.Text += AText;
            copy.SourceTextLength += pieceLength;
            AFragments.back() = std::move(copy);
            return;
        }
    }
    THtmlParagraphFragment fragment = FragmentOfRun(ARun, mlrText);
    fragment.Text = AText;
    fragment.SourceTextOffset = ARun.SourceTextOffset + ASourceOffset;
    fragment.SourceTextLength = ARun.SourceNodeId != 0 ? pieceLength : 0;
    fragment.IsEditorPlaceholder = ARun.IsEditorPlaceholder;
    fragment.IsTabStop = ARun.IsTabStop;
    fragment.TabIntervalPx = ARun.TabIntervalPx;
    fragment.TabPositionPx = ARun.TabPositionPx;
    fragment.TabAlignment = ARun.TabAlignment;
    fragment.TabLeader = ARun.TabLeader;
    fragment.PreserveWhitespace = ARun.PreserveWhitespace;
    fragment.PreserveLineBreaks = ARun.PreserveLineBreaks;
    fragment.FontStyles = runStyles;
    fragment.StrikeThrough = ARun.StrikeThrough;
    fragment.LetterSpacing = ARun.LetterSpacing;
    fragment.NoWrapText = ARun.NoWrapText;
    fragment.LinkHref = ARun.LinkHref;
    AFragments.push_back(std::move(fragment));
}

void AppendImageFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun)
{
    if (ARun.Kind != mlrImage || IsTrimmedEmpty(ARun.ImageUrl))
        return;
    THtmlParagraphFragment fragment = FragmentOfRun(ARun, mlrImage);
    fragment.SourceTextLength = ARun.SourceNodeId != 0 ? 1 : 0;
    fragment.PreserveWhitespace = true;
    fragment.NoWrapText = true;
    fragment.LinkHref = ARun.LinkHref;
    fragment.ImageKey = ARun.ImageUrl;
    fragment.ImageAlt = ARun.ImageAlt;
    fragment.ImageWidth = ARun.ImageWidth;
    fragment.ImageHeight = ARun.ImageHeight;
    fragment.ImageWidthPercent = ARun.ImageWidthPercent;
    fragment.ImageMaxWidthPercent = ARun.ImageMaxWidthPercent;
    fragment.ImageMaxWidthPx = ARun.ImageMaxWidthPx;
    fragment.ImageMaxHeightPx = ARun.ImageMaxHeightPx;
    fragment.ImageBorderRadius = ARun.ImageBorderRadius;
    fragment.ImageOffsetX = ARun.ImageOffsetX;
    fragment.ImageOffsetY = ARun.ImageOffsetY;
    AFragments.push_back(std::move(fragment));
}

void AppendFormControlFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun)
{
    if (ARun.Kind != mlrFormControl || ARun.FormControlKind == hfckNone || ARun.FormControlKind == hfckHidden)
        return;
    THtmlParagraphFragment fragment = FragmentOfRun(ARun, mlrFormControl);
    fragment.SourceTextLength = ARun.SourceNodeId != 0 ? 1 : 0;
    fragment.PreserveWhitespace = true;
    fragment.FontStyles = StylesOf(ARun);
    fragment.StrikeThrough = ARun.StrikeThrough;
    fragment.NoWrapText = true;
    CopyFormControlFields(ARun, fragment);
    AFragments.push_back(std::move(fragment));
}

std::vector<THtmlParagraph> BuildParagraphsFromRuns(const std::vector<THtmlLayoutRun>& ARuns)
{
    std::vector<THtmlParagraph> paragraphs;
    std::vector<THtmlParagraphFragment> fragments;
    for (const THtmlLayoutRun& run : ARuns) {
        if (run.Kind == mlrImage) {
            AppendImageFragment(fragments, run);
            continue;
        }
        if (run.Kind == mlrFormControl) {
            AppendFormControlFragment(fragments, run);
            continue;
        }
        std::string text = run.Text;
        THtmlLayoutRun working = run;
        if (!run.PreserveLineBreaks) {
            bool changed = ReplaceAll(text, "\r\n", " ");
            changed = ReplaceAll(text, "\r", " ") || changed;
            changed = ReplaceAll(text, "\n", " ") || changed;
            changed = ReplaceAll(text, ParagraphSeparator, " ") || changed;
            if (changed) {
                working.SourceNodeId = 0;
                working.SourceTextOffset = 0;
                working.SourceTextLength = 0;
            }
            if (text.find(LineSeparator) == std::string::npos) {
                AppendTextFragment(fragments, text, working, 0);
                continue;
            }
        }
        // One forward scan: each break found once, pieces cut in order.
        int32_t offset = 0;
        size_t start = 0;
        size_t at = start;
        while (start < text.size()) {
            size_t breakLength = 0;
            THtmlParagraphBreakKind kind = mpbLineBreak;
            for (at = start; at < text.size(); ++at) {
                const char c = text[at];
                if (c == '\r') {
                    breakLength = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
                    break;
                }
                if (c == '\n') {
                    breakLength = 1;
                    break;
                }
                if (c == '\xE2' && at + 2 < text.size() && text[at + 1] == '\x80'
                    && (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
                    breakLength = 3;
                    kind = text[at + 2] == '\xA9' ? mpbParagraph : mpbLineBreak;
                    break;
                }
            }
            const std::string piece = text.substr(start, at - start);
            const int32_t pieceUnits = Utf16Size(piece);
            AppendTextFragment(fragments, piece, working, offset);
            if (breakLength == 0) {
                offset += pieceUnits;
                break;
            }
            if (run.IsStructuralBreak) {
                AppendTextParagraph(paragraphs, fragments, kind, run.SourceNodeId, run.SourceTextLength);
                AssignParagraphBreakStyle(paragraphs.back(), run);
            } else {
                AppendTextParagraph(paragraphs, fragments, kind, 0, 0);
            }
            fragments.clear();
            // A break is one UTF-16 unit, CR LF two.
            offset += pieceUnits + (breakLength == 2 ? 2 : 1);
            start = at + breakLength;
        }
    }
    if (!fragments.empty())
        AppendTextParagraph(paragraphs, fragments, mpbParagraph, 0, 0);
    return paragraphs;
}

std::vector<THtmlParagraph> BuildParagraphsFromRun(const THtmlLayoutRun& ARun)
{
    return BuildParagraphsFromRuns({ ARun });
}

}
