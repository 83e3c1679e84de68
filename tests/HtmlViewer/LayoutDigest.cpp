/*
 * Turns a list of layout tokens into one flat byte string and hashes it, so two layouts can be
 * compared by a short text. The token loop hands each value to a small writer that appends to the
 * same string, and the digest is taken once the whole list is written. Nothing marks which field a
 * byte belongs to, so the order of the writes is the format. Numbers keep the machine's own byte
 * order and type sizes, so digests are comparable only between builds that agree on both.
 */
#include "LayoutDigest.h"

#include "HtmlViewer/Text/TextMeasurement.h"

#include <cstring>
#include <type_traits>

namespace HtmlViewerTests {

namespace {

// Compares by bits, not by value: 0.0 and -0.0 give different bytes, and changing a field's type
// to another size changes the digest even when its value stays the same.
template <typename T>
void Put(std::string& out, const T& value)
{
    // Stops a string or vector from being passed here, where its internal pointers would be
    // written instead of its contents.
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The length goes first so that neighbouring texts can't run together: "ab", "c" and "a", "bc"
// would otherwise both give "abc". An empty text still writes its eight-byte zero length.
void PutText(std::string& out, const std::string& text)
{
    Put(out, static_cast<uint64_t>(text.size()));
    out += text;
}

void PutRect(std::string& out, const HtmlViewer::TRectF& r)
{
    Put(out, r.Left);
    Put(out, r.Top);
    Put(out, r.Right);
    Put(out, r.Bottom);
}

}

// Appends without clearing AOut. A field added to the token must be written here too, or changes
// in it go unnoticed.
void SerializeLayoutTokens(const std::vector<HtmlViewer::THtmlTextLayoutToken>& ATokens, std::string& AOut)
{
    Put(AOut, static_cast<uint64_t>(ATokens.size()));
    for (const HtmlViewer::THtmlTextLayoutToken& t : ATokens) {
        Put(AOut, t.Kind);
        PutRect(AOut, t.Rect);
        PutText(AOut, t.Text);
        Put(AOut, t.SourceParagraphIndex);
        Put(AOut, t.SourceFragmentIndex);
        Put(AOut, t.SourceNodeId);
        Put(AOut, t.SourceTextOffset);
        Put(AOut, t.SourceTextLength);
        Put(AOut, t.CollapsedTrailingWidth);
        Put(AOut, t.IsStructuralBreak);
        Put(AOut, t.IsEditorPlaceholder);
        Put(AOut, t.IsTabStop);
        Put(AOut, t.TabIntervalPx);
        Put(AOut, t.Object().TabPositionPx);
        Put(AOut, t.Object().TabAlignment);
        Put(AOut, t.Object().TabLeader);
        Put(AOut, t.TextDirection);
        Put(AOut, t.UnicodeBidiKind);
        Put(AOut, t.BidiLevel);
        Put(AOut, t.EmbeddingLevelHint);
        Put(AOut, t.BidiContextDepth);
        Put(AOut, t.PreserveWhitespace);
        Put(AOut, t.IsCollapsibleWhitespace);
        Put(AOut, t.ClusterCount);
        Put(AOut, t.HasComplexClusters);
        Put(AOut, t.HasBidiControls);
        PutText(AOut, t.PrimaryScript);
        PutText(AOut, t.ShapingFontFamily);
        Put(AOut, t.ShapingRunCount);
        PutText(AOut, t.ShapingRunSignature.Hex());
        Put(AOut, t.NeedsComplexShaping);
        Put(AOut, t.FontSize);
        Put(AOut, t.FontStyles);
        PutText(AOut, t.FontFamily);
        Put(AOut, t.FontColor);
        Put(AOut, t.BackgroundColor);
        Put(AOut, t.StrikeThrough);
        Put(AOut, t.LineHeight);
        Put(AOut, t.LetterSpacing);
        PutText(AOut, t.LinkHref);
        PutText(AOut, t.Object().ImageKey);
        PutText(AOut, t.Object().ImageAlt);
        Put(AOut, t.Object().ImageBorderRadius);
        Put(AOut, t.Object().ImageOffsetX);
        Put(AOut, t.Object().ImageOffsetY);
        Put(AOut, t.FormControlKind);
        PutText(AOut, t.Object().FormControlKey);
        Put(AOut, t.Object().FormControlMarginLeft);
        Put(AOut, t.Object().FormControlMarginTop);
        Put(AOut, t.Object().FormControlMarginRight);
        Put(AOut, t.Object().FormControlMarginBottom);
        Put(AOut, t.Object().FormControlBorderColor);
        Put(AOut, t.Object().FormControlBorderWidth);
        Put(AOut, t.Object().FormControlBorderRadius);
        Put(AOut, t.Object().FormControlHasLinearGradient);
        Put(AOut, t.Object().FormControlLinearGradientAngleDeg);
        // The count keeps a varying number of stops distinct from the fields that follow.
        Put(AOut, static_cast<uint64_t>(t.Object().FormControlLinearGradientStops.size()));
        for (const HtmlViewer::THtmlLinearGradientStop& stop : t.Object().FormControlLinearGradientStops) {
            Put(AOut, stop.Color);
            Put(AOut, stop.Offset);
        }
        Put(AOut, t.Object().FormControlHasShadow);
        Put(AOut, t.Object().FormControlPaddingLeft);
        Put(AOut, t.Object().FormControlPaddingTop);
        Put(AOut, t.Object().FormControlPaddingRight);
        Put(AOut, t.Object().FormControlPaddingBottom);
        Put(AOut, t.Object().FormControlTextAlign);
        Put(AOut, t.BaselineOffset);
        Put(AOut, t.LineOriginX);
        Put(AOut, t.LineAvailableWidth);
    }
}

// An empty list hashes its eight-byte zero count, not an empty string.
std::string LayoutTokensDigest(const std::vector<HtmlViewer::THtmlTextLayoutToken>& ATokens)
{
    std::string bytes;
    SerializeLayoutTokens(ATokens, bytes);
    return HtmlViewer::Md5Hex(bytes);
}

}
