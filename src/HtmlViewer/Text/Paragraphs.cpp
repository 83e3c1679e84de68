/*
 * Turns a flat list of layout runs into paragraphs made of styled fragments, and estimates how
 * many tokens a paragraph will need. Fragments gather in one pending list that outlives each run,
 * so a paragraph can span several runs; a break in the text, or the end of the input, moves the
 * list into a new paragraph, whose direction is then detected. Text that continues the last
 * fragment in both style and source position is merged into it. Source offsets and lengths count
 * UTF-16 units, while the text itself is scanned as UTF-8 bytes.
 */
#include "HtmlViewer/Text/Paragraphs.h"

#include "HtmlViewer/Text/BidiClasses.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace HtmlViewer {

namespace {

// The scan in BuildParagraphsFromRuns spells out the bytes of both separators again by hand, so a
// change here has to be made there too.
const std::string LineSeparator = "\xE2\x80\xA8"; // U+2028
const std::string ParagraphSeparator = "\xE2\x80\xA9"; // U+2029

// Strike-through is not part of this set; it travels as a field of its own on runs and fragments.
THtmlFontStyles StylesOf(const THtmlLayoutRun& run)
{
    return static_cast<THtmlFontStyles>((run.Bold ? hfsBold : 0) | (run.Italic ? hfsItalic : 0)
        | (run.Underline ? hfsUnderline : 0));
}

// Replaces every occurrence in one pass (linear in the text).
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // Text without a match stays untouched, and the false result tells the caller that its source
    // positions still hold. The search string must not be empty, because the loop moves on by its
    // length.
    if (text.find(from) == std::string::npos)
        return false;
    std::string out;
    // Enough room for the whole result as long as the replacement is no longer than what it
    // replaces, which is so for the callers here.
    out.reserve(text.size());
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(from, start);
        if (at == std::string::npos)
            break;
        out.append(text, start, at - start);
        out.append(to);
        // Continues behind the match, so inserted text is never searched again.
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
    return true;
}

bool IsTrimmedEmpty(const std::string& text)
{
    // Control characters count as blank along with the space. The cast keeps bytes from 0x80 up,
    // as in UTF-8 text, from comparing as negative where char is signed.
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

}

// The first fragment that settles the question wins, by an explicit direction of its own or by its
// text. Left-to-right text in the first fragment therefore beats an explicit mtdRtl on the second.
// An image or form control counts only through its explicit direction, and mtdAuto comes back when
// nothing decides.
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

// Counts the stretches of blanks and non-blanks: "ab  cd" gives 3, for "ab", the two spaces and
// "cd". Only space and tab separate, so a no-break space stays within its word. Anything but text,
// and empty text, counts as 1.
size_t EstimatedLayoutTokens(const THtmlParagraphFragment& AFragment)
{
    if (AFragment.Kind != mlrText || AFragment.Text.empty())
        return 1;
    size_t runs = 1;
    // Starting from the kind of the first character keeps the loop from counting the first stretch
    // twice.
    bool space = AFragment.Text[0] == ' ' || AFragment.Text[0] == '\t';
    for (const char c : AFragment.Text) {
        const bool isSpace = c == ' ' || c == '\t';
        runs += isSpace != space ? 1 : 0;
        space = isSpace;
    }
    return runs;
}

size_t EstimatedLayoutTokens(const THtmlParagraph& AParagraph)
{
    // A break that has a source node adds one token to those of the fragments, so even a paragraph
    // without fragments can count 1.
    size_t tokens = AParagraph.BreakSourceNodeId != 0 ? 1 : 0;
    for (const THtmlParagraphFragment& fragment : AParagraph.Fragments)
        tokens += EstimatedLayoutTokens(fragment);
    return tokens;
}

// True for text that consists of no-break spaces alone and has letter spacing. AppendTextPiece
// never merges such text with its neighbours, so its width stays in a fragment of its own.
bool IsInlineBoxRoom(std::string_view AText, float ALetterSpacing)
{
    if (ALetterSpacing == 0 || AText.empty() || AText.size() % 2 != 0)
        return false;
    // A no-break space is two bytes in UTF-8, hence the even length and the step of 2: two of them
    // are 4 bytes, compared at 0 and 2.
    for (size_t i = 0; i < AText.size(); i += 2)
        if (AText.compare(i, 2, "\u00A0") != 0)
            return false;
    return true;
}

namespace {

// AppendTextParagraph moving the fragments over (into a list of their own size; the
// given list is left empty with its room, for the next paragraph).
void AppendTakenParagraph(std::vector<THtmlParagraph>& AParagraphs, std::vector<THtmlParagraphFragment>& AFragments,
    THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId, int32_t ABreakSourceTextLength)
{
    THtmlParagraph& paragraph = AParagraphs.emplace_back();
    paragraph.Fragments.reserve(AFragments.size());
    paragraph.Fragments.assign(std::make_move_iterator(AFragments.begin()), std::make_move_iterator(AFragments.end()));
    AFragments.clear();
    paragraph.BreakKind = ABreakKind;
    paragraph.BreakSourceNodeId = ABreakSourceNodeId;
    paragraph.BreakSourceTextLength = ABreakSourceTextLength;
    // Has to come after the move above, since the direction is read from the paragraph's own
    // fragments.
    paragraph.Direction = DetectParagraphDirection(paragraph.Fragments);
}

}

void AppendTextParagraph(std::vector<THtmlParagraph>& AParagraphs, const std::vector<THtmlParagraphFragment>& AFragments,
    THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId, int32_t ABreakSourceTextLength)
{
    // The helper moves the fragments out of the list it gets, so the caller's const list is copied
    // first.
    std::vector<THtmlParagraphFragment> copy(AFragments);
    AppendTakenParagraph(AParagraphs, copy, ABreakKind, ABreakSourceNodeId, ABreakSourceTextLength);
}

void AppendTextParagraph(std::vector<THtmlParagraph>& AParagraphs, std::vector<THtmlParagraphFragment>&& AFragments,
    THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId, int32_t ABreakSourceTextLength)
{
    AppendTakenParagraph(AParagraphs, AFragments, ABreakKind, ABreakSourceNodeId, ABreakSourceTextLength);
}

namespace {

// Sets the fields every fragment takes from its run on a fragment made in place.
void SetFragmentOfRun(THtmlParagraphFragment& fragment, const THtmlLayoutRun& ARun, THtmlLayoutRunKind AKind)
{
    // Source offset and length, font styles and the whitespace flags are not set here; callers
    // fill in those that apply to their kind.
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
}

}

// A fragment of AKind with the fields every fragment takes from its run: source node,
// direction, font, colours, line height and breaking.
THtmlParagraphFragment FragmentOfRun(const THtmlLayoutRun& ARun, THtmlLayoutRunKind AKind)
{
    THtmlParagraphFragment fragment;
    SetFragmentOfRun(fragment, ARun, AKind);
    return fragment;
}

// Keeps the look and source length of the run that caused the break in a fragment without text.
// Line breaks count as preserved here whatever the run says.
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

namespace {

// AppendTextFragment for a piece of the run's text; with AUnmapped the run counts as
// mapped to no source (node id, offset and length 0).
void AppendTextPiece(std::vector<THtmlParagraphFragment>& AFragments, std::string_view AText,
    const THtmlLayoutRun& ARun, int32_t ASourceOffset, bool AUnmapped)
{
    // An empty piece adds nothing, so two breaks in a row close a paragraph that has no fragments.
    if (AText.empty() || ARun.Kind != mlrText)
        return;
    const uint64_t runNode = AUnmapped ? 0 : ARun.SourceNodeId;
    const int32_t runOffset = AUnmapped ? 0 : ARun.SourceTextOffset;
    const int32_t pieceLength = Utf16Size(AText);
    const THtmlFontStyles runStyles = StylesOf(ARun);
    if (!AFragments.empty()) {
        // The last fragment with its styles widened as a merge would leave it.
        THtmlParagraphFragment& last = AFragments.back();
        THtmlFontStyles styles = last.FontStyles;
        if (last.Kind == mlrText && !last.IsTabStop && !ARun.IsTabStop && last.FontSize == ARun.FontSize
            && last.FontStyles == 0 && FastSameText(last.FontFamily, ARun.FontFamily)
            && last.FontColor == ARun.FontColor && last.BackgroundColor == ARun.BackgroundColor)
            styles = static_cast<THtmlFontStyles>(styles | runStyles);
        const THtmlFontStyles mask = hfsBold | hfsItalic | hfsUnderline;
        // A fragment has a single offset and length, so merged text must be contiguous in its
        // source node. A last fragment at offset 10 with length 5 is continued by a piece at 15,
        // not by one at 16. Two pieces without a source node always pass.
        const bool sourceContinues = (last.SourceNodeId == 0 && runNode == 0)
            || (last.SourceNodeId == runNode
                && last.SourceTextOffset + last.SourceTextLength == runOffset + ASourceOffset);
        // The kind test also keeps text behind an image or form control from joining the text
        // before it. Line height and letter spacing may differ by less than 0.01, which absorbs
        // float rounding.
        if (last.Kind == mlrText && last.FontSize == ARun.FontSize && FastSameText(last.FontFamily, ARun.FontFamily)
            && last.FontColor == ARun.FontColor && last.BackgroundColor == ARun.BackgroundColor
            && last.TextDirection == ARun.TextDirection && last.UnicodeBidiKind == ARun.UnicodeBidiKind
            && last.IsEditorPlaceholder == ARun.IsEditorPlaceholder
            && last.PreserveWhitespace == ARun.PreserveWhitespace
            && last.PreserveLineBreaks == ARun.PreserveLineBreaks && last.StrikeThrough == ARun.StrikeThrough
            && std::fabs(last.LineHeight - ARun.LineHeight) < 0.01f
            && std::fabs(last.LetterSpacing - ARun.LetterSpacing) < 0.01f && last.NoWrapText == ARun.NoWrapText
            && last.WordBreakKind == ARun.WordBreakKind && last.OverflowWrapKind == ARun.OverflowWrapKind
            && (styles & mask) == runStyles && sourceContinues && !IsInlineBoxRoom(last.Text, last.LetterSpacing)
            && !IsInlineBoxRoom(AText, ARun.LetterSpacing)) {
            last.FontStyles = styles;
            last.Text += AText;
            last.SourceTextLength += pieceLength;
            return;
        }
    }
    // Made in place: a fragment is a large record, and moving one costs more than its fields.
    THtmlParagraphFragment& fragment = AFragments.emplace_back();
    SetFragmentOfRun(fragment, ARun, mlrText);
    // Replaces the node just taken from the run, so it must follow SetFragmentOfRun; for unmapped
    // text it becomes 0.
    fragment.SourceNodeId = runNode;
    fragment.Text = AText;
    fragment.SourceTextOffset = runOffset + ASourceOffset;
    fragment.SourceTextLength = runNode != 0 ? pieceLength : 0;
    fragment.IsEditorPlaceholder = ARun.IsEditorPlaceholder;
    fragment.IsTabStop = ARun.IsTabStop;
    fragment.TabIntervalPx = ARun.TabIntervalPx;
    fragment.TabPositionPx = ARun.Object().TabPositionPx;
    fragment.TabAlignment = ARun.Object().TabAlignment;
    fragment.TabLeader = ARun.Object().TabLeader;
    fragment.PreserveWhitespace = ARun.PreserveWhitespace;
    fragment.PreserveLineBreaks = ARun.PreserveLineBreaks;
    fragment.FontStyles = runStyles;
    fragment.StrikeThrough = ARun.StrikeThrough;
    fragment.LetterSpacing = ARun.LetterSpacing;
    fragment.NoWrapText = ARun.NoWrapText;
    fragment.LinkHref = ARun.LinkHref;
}

}

void AppendTextFragment(std::vector<THtmlParagraphFragment>& AFragments, const std::string& AText,
    const THtmlLayoutRun& ARun, int32_t ASourceOffset)
{
    AppendTextPiece(AFragments, AText, ARun, ASourceOffset, false);
}

void AppendImageFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun)
{
    // An image without a usable address leaves no fragment at all.
    if (ARun.Kind != mlrImage || IsTrimmedEmpty(ARun.Object().ImageUrl))
        return;
    THtmlParagraphFragment fragment = FragmentOfRun(ARun, mlrImage);
    // An image with a source node takes up one unit of source text; one without a node takes none.
    fragment.SourceTextLength = ARun.SourceNodeId != 0 ? 1 : 0;
    fragment.PreserveWhitespace = true;
    fragment.NoWrapText = true;
    fragment.LinkHref = ARun.LinkHref;
    THtmlParagraphFragmentObject& image = fragment.MutableObject();
    image.ImageKey = ARun.Object().ImageUrl;
    image.ImageAlt = ARun.Object().ImageAlt;
    image.ImageWidth = ARun.Object().ImageWidth;
    image.ImageHeight = ARun.Object().ImageHeight;
    image.ImageWidthPercent = ARun.Object().ImageWidthPercent;
    image.ImageMaxWidthPercent = ARun.Object().ImageMaxWidthPercent;
    image.ImageMaxWidthPx = ARun.Object().ImageMaxWidthPx;
    image.ImageMaxHeightPx = ARun.Object().ImageMaxHeightPx;
    image.ImageBorderRadius = ARun.Object().ImageBorderRadius;
    image.ImageOffsetX = ARun.Object().ImageOffsetX;
    image.ImageOffsetY = ARun.Object().ImageOffsetY;
    AFragments.push_back(std::move(fragment));
}

void AppendFormControlFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun)
{
    // Hidden controls leave no fragment, so they take no place in the paragraph.
    if (ARun.Kind != mlrFormControl || ARun.FormControlKind == hfckNone || ARun.FormControlKind == hfckHidden)
        return;
    THtmlParagraphFragment fragment = FragmentOfRun(ARun, mlrFormControl);
    fragment.SourceTextLength = ARun.SourceNodeId != 0 ? 1 : 0;
    fragment.PreserveWhitespace = true;
    fragment.FontStyles = StylesOf(ARun);
    fragment.StrikeThrough = ARun.StrikeThrough;
    fragment.NoWrapText = true;
    fragment.FormControlKind = ARun.FormControlKind;
    CopyFormControlFields(ARun.Object(), fragment.MutableObject());
    AFragments.push_back(std::move(fragment));
}

std::vector<THtmlParagraph> BuildParagraphsFromRuns(const std::vector<THtmlLayoutRun>& ARuns)
{
    std::vector<THtmlParagraph> paragraphs;
    std::vector<THtmlParagraphFragment> fragments;
    // Room for the fragments of a paragraph, so that they are not moved while it grows
    // (the list is reused; each paragraph gets its own of the right size).
    fragments.reserve(std::min<size_t>(ARuns.size(), 64));
    const auto closeParagraph = [&](THtmlParagraphBreakKind kind, uint64_t node, int32_t length) {
        AppendTakenParagraph(paragraphs, fragments, kind, node, length);
    };
    // Declared outside the loop body's blocks because the view of the run's text may point into it
    // until that run is finished.
    std::string replaced;
    for (const THtmlLayoutRun& run : ARuns) {
        if (run.Kind == mlrImage) {
            AppendImageFragment(fragments, run);
            continue;
        }
        if (run.Kind == mlrFormControl) {
            AppendFormControlFragment(fragments, run);
            continue;
        }
        std::string_view text = run.Text;
        // A text changed by the replacements loses its mapping to the source.
        bool unmapped = false;
        // Without preserved line breaks, CR, LF and U+2029 turn into spaces, but U+2028 still
        // breaks the line and goes on to the scan below.
        if (!run.PreserveLineBreaks) {
            // memchr for CR and LF: find_first_of looks each character up in the set with
            // a call of its own.
            if (std::memchr(text.data(), '\r', text.size()) != nullptr
                || std::memchr(text.data(), '\n', text.size()) != nullptr
                || text.find(ParagraphSeparator) != std::string_view::npos) {
                replaced = run.Text;
                // CR LF goes first so that the pair becomes one space; replacing CR alone
                // beforehand would leave two.
                bool changed = ReplaceAll(replaced, "\r\n", " ");
                // The call stands left of the || so that it runs even when an earlier replacement
                // has already changed the text.
                changed = ReplaceAll(replaced, "\r", " ") || changed;
                changed = ReplaceAll(replaced, "\n", " ") || changed;
                changed = ReplaceAll(replaced, ParagraphSeparator, " ") || changed;
                unmapped = changed;
                text = replaced;
            }
            if (text.find(LineSeparator) == std::string_view::npos) {
                AppendTextPiece(fragments, text, run, 0, unmapped);
                continue;
            }
        }
        // One forward scan: each break found once, pieces cut in order.
        int32_t offset = 0;
        // Start counts bytes while offset counts UTF-16 units. In "é\r\nb" the piece "é" is 2
        // bytes but 1 unit, so after the break start is 4 and offset is 3.
        size_t start = 0;
        size_t at = start;
        while (start < text.size()) {
            size_t breakLength = 0;
            THtmlParagraphBreakKind kind = mpbLineBreak;
            for (at = start; at < text.size(); ++at) {
                const char c = text[at];
                if (c == '\r') {
                    // CR LF is one break only within a single run; a CR ending one run and an LF
                    // opening the next make two.
                    breakLength = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
                    break;
                }
                if (c == '\n') {
                    breakLength = 1;
                    break;
                }
                // The length check keeps a sequence cut off at the end of the text from being read
                // past its end.
                if (c == '\xE2' && at + 2 < text.size() && text[at + 1] == '\x80'
                    && (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
                    breakLength = 3;
                    // Only U+2029 ends a paragraph; CR, LF and U+2028 are line breaks.
                    kind = text[at + 2] == '\xA9' ? mpbParagraph : mpbLineBreak;
                    break;
                }
            }
            const std::string_view piece = text.substr(start, at - start);
            const int32_t pieceUnits = Utf16Size(piece);
            // Appended before the paragraph is closed, so that the text in front of the break
            // belongs to it.
            AppendTextPiece(fragments, piece, run, offset, unmapped);
            // No break was found up to the end of the run, so the piece stays pending and the next
            // run can continue the same paragraph.
            if (breakLength == 0) {
                offset += pieceUnits;
                break;
            }
            // Only a structural break records its node, length and style. The style goes to
            // paragraphs.back(), so the paragraph must be closed first.
            if (run.IsStructuralBreak) {
                closeParagraph(kind, run.SourceNodeId, run.SourceTextLength);
                AssignParagraphBreakStyle(paragraphs.back(), run);
            } else {
                closeParagraph(kind, 0, 0);
            }
            // A break is one UTF-16 unit, CR LF two.
            offset += pieceUnits + (breakLength == 2 ? 2 : 1);
            start = at + breakLength;
        }
    }
    // Closes what the last run left pending. Text that ends in a break leaves nothing, so "a\n"
    // gives one paragraph, while "a\n\nb" gives three, the middle one empty.
    if (!fragments.empty())
        AppendTakenParagraph(paragraphs, fragments, mpbParagraph, 0, 0);
    return paragraphs;
}

std::vector<THtmlParagraph> BuildParagraphsFromRun(const THtmlLayoutRun& ARun)
{
    return BuildParagraphsFromRuns({ ARun });
}

}
