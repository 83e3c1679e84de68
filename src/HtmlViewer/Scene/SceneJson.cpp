/*
 * Turns the records of a scene dump into JSON, from single numbers and colours up to whole tables.
 * Small helpers round a length or look up a name; the record writers call them and one another, so
 * a table row, a cell or a text token is built from the same rect, colour and name forms. The JSON
 * type keeps keys in the order of insertion, so the order of the assignments in a writer is the
 * order of the output. Functions that return a value start a fresh object or array, while the Add
 * functions append their keys to the object of the caller. No state is kept between calls.
 */
#include "HtmlViewer/Scene/SceneJson.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "HtmlViewer/Scene/SceneJsonFields.h"
#include "HtmlViewer/Text/TextPainting.h"

namespace HtmlViewer {

using namespace SceneJsonFields;

namespace {

double Px(float AValue)
{
    return RoundSceneNumber(AValue, 2);
}

// Gives a JSON string such as "2", not the number 2, so a reader of these keys has to expect
// quotes.
std::string Ordinal(int AValue)
{
    return std::to_string(AValue);
}

// N is deduced from the table, so the bounds follow when a name is appended. A null slot, a
// negative value and a value past the end all give the fallback.
template <size_t N>
std::string NameOf(int AValue, const char* const (&ANames)[N], const char* AFallback)
{
    // The range tests must stand before the null test, which already reads the table.
    return AValue >= 0 && static_cast<size_t>(AValue) < N && ANames[AValue] != nullptr ? ANames[AValue] : AFallback;
}

TSceneJson RectsToJson(const std::vector<TRectF>& ARects)
{
    // Starting from array() makes an empty list come out as [], where a default-constructed value
    // would be null.
    TSceneJson array = TSceneJson::array();
    for (const TRectF& rect : ARects)
        array.push_back(RectToJson(rect));
    return array;
}

TSceneJson NumbersToJson(const std::vector<float>& AValues)
{
    TSceneJson array = TSceneJson::array();
    for (float value : AValues)
        array.push_back(Px(value));
    return array;
}

}

double RoundSceneNumber(double AValue, int ADecimals)
{
    // For 2 decimals the scale is 100, for 3 it is 1000.
    const double scale = std::pow(10.0, ADecimals);
    // nearbyint rounds halves to even in the default rounding mode
    const double rounded = std::nearbyint(AValue * scale) / scale;
    // A small negative value shows the need: -0.004 scales to -0.4, rounds to -0 and stays -0
    // after the division. It compares equal to 0 and is replaced by the positive zero.
    return rounded == 0 ? 0.0 : rounded; // no "-0"
}

// Zero padding keeps the width at eight upper-case digits, so 0xFF becomes "#000000FF". With the
// "#" and the terminator that takes 10 of the 16 bytes.
std::string ColorToHexString(TAlphaColor AColor)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(AColor));
    return text;
}

// The number of the enumerator is the index into the table, here and in the name functions below,
// so the entries must stay in step with the enumeration. Slot 0 is null and yields the fallback: 2
// gives "center", 0 and 5 give "auto".
std::string TextAlignName(THtmlTextAlign AValue)
{
    static const char* const names[] = { nullptr, "left", "center", "right", "justify" };
    return NameOf(AValue, names, "auto");
}

std::string FloatKindName(THtmlFloatKind AValue)
{
    static const char* const names[] = { nullptr, "left", "right" };
    return NameOf(AValue, names, "none");
}

std::string BackgroundSizeName(THtmlBackgroundSizeKind AValue)
{
    static const char* const names[] = { nullptr, "cover", "contain" };
    return NameOf(AValue, names, "auto");
}

std::string BackgroundRepeatName(THtmlBackgroundRepeatKind AValue)
{
    static const char* const names[] = { nullptr, "no-repeat", "repeat-x", "repeat-y" };
    return NameOf(AValue, names, "repeat");
}

std::string BackgroundPositionName(THtmlBackgroundPositionKind AValue)
{
    static const char* const names[] = { nullptr, "left", "center", "right", "top", "bottom" };
    return NameOf(AValue, names, "auto");
}

std::string ObjectFitName(THtmlObjectFitKind AValue)
{
    static const char* const names[] = { nullptr, "contain", "cover", "none", "scale-down" };
    return NameOf(AValue, names, "fill");
}

// A section kind added to the enumeration without a name here is written as "none", just like
// value 0.
std::string SectionKindName(THtmlLayoutSectionKind AValue)
{
    static const char* const names[] = { nullptr, "hero", "cta", "footer", "speaker", "card" };
    return NameOf(AValue, names, "none");
}

std::string TextDirectionName(THtmlTextDirectionKind AValue)
{
    static const char* const names[] = { nullptr, "ltr", "rtl" };
    return NameOf(AValue, names, "auto");
}

// Width and height are rounded from the unrounded rect, not from the printed edges, and can differ
// from their distance: left 0.375 and right 1.625 print as 0.38 and 1.62, which are 1.24 apart,
// beside a width of 1.25.
TSceneJson RectToJson(const TRectF& ARect)
{
    TSceneJson rect = TSceneJson::object();
    rect["left"] = Px(ARect.Left);
    rect["top"] = Px(ARect.Top);
    rect["right"] = Px(ARect.Right);
    rect["bottom"] = Px(ARect.Bottom);
    rect["width"] = Px(ARect.Width());
    rect["height"] = Px(ARect.Height());
    return rect;
}

TSceneJson IntegerArrayToJson(const std::vector<int32_t>& AValues)
{
    TSceneJson array = TSceneJson::array();
    for (int32_t value : AValues)
        array.push_back(value);
    return array;
}

// Names appear in a fixed order whatever set the flags. A strikeout from the style bit, from the
// separate flag or from both gives one entry; no style at all gives [].
TSceneJson FontStylesToJson(THtmlFontStyles AStyles, bool AStrikeThrough)
{
    TSceneJson array = TSceneJson::array();
    if (AStyles & hfsBold)
        array.push_back("bold");
    if (AStyles & hfsItalic)
        array.push_back("italic");
    if (AStyles & hfsUnderline)
        array.push_back("underline");
    if ((AStyles & hfsStrikeOut) || AStrikeThrough)
        array.push_back("strikeout");
    return array;
}

// The direction is written by name here, while a text token writes its own "textDirection" as a
// quoted number.
TSceneJson BreakTokenToJson(const THtmlTextLayoutBreakToken& AToken)
{
    TSceneJson token = TSceneJson::object();
    token["paragraphIndex"] = AToken.ParagraphIndex;
    token["fragmentIndex"] = AToken.FragmentIndex;
    token["fragmentTextOffset"] = AToken.FragmentTextOffset;
    token["fragmentTextLength"] = AToken.FragmentTextLength;
    token["textDirection"] = TextDirectionName(AToken.TextDirection);
    token["embeddingLevelHint"] = AToken.EmbeddingLevelHint;
    token["bidiContextDepth"] = AToken.BidiContextDepth;
    return token;
}

TSceneJson TextTokenToJson(const THtmlTextLayoutToken& AToken)
{
    TSceneJson token = TSceneJson::object();
    // Kinds other than image and form control are written as "text".
    token["kind"] = AToken.Kind == mlrImage ? "image" : AToken.Kind == mlrFormControl ? "formControl" : "text";
    token["rect"] = RectToJson(AToken.Rect);
    token["text"] = AToken.Text;
    token["sourceParagraphIndex"] = AToken.SourceParagraphIndex;
    token["sourceFragmentIndex"] = AToken.SourceFragmentIndex;
    token["sourceNodeId"] = AToken.SourceNodeId;
    token["sourceTextOffset"] = AToken.SourceTextOffset;
    token["sourceTextLength"] = AToken.SourceTextLength;
    token["structuralBreak"] = AToken.IsStructuralBreak;
    token["tabStop"] = AToken.IsTabStop;
    token["tabIntervalPx"] = Px(AToken.TabIntervalPx);
    token["tabPositionPx"] = Px(AToken.Object().TabPositionPx);
    token["tabAlignment"] = Ordinal(AToken.Object().TabAlignment);
    token["tabLeader"] = Ordinal(AToken.Object().TabLeader);
    AddFontFields(token, AToken);
    token["backgroundColor"] = ColorToHexString(AToken.BackgroundColor);
    // Passing false keeps this list to the style bits; the token's separate flag has its own key
    // on the next line.
    token["fontStyles"] = FontStylesToJson(AToken.FontStyles, false);
    token["strikeThrough"] = AToken.StrikeThrough;
    token["lineHeight"] = Px(AToken.LineHeight);
    token["letterSpacing"] = Px(AToken.LetterSpacing);
    token["textDirection"] = Ordinal(AToken.TextDirection);
    token["unicodeBidi"] = Ordinal(AToken.UnicodeBidiKind);
    token["bidiLevel"] = AToken.BidiLevel;
    token["embeddingLevelHint"] = AToken.EmbeddingLevelHint;
    token["bidiContextDepth"] = AToken.BidiContextDepth;
    token["preserveWhitespace"] = AToken.PreserveWhitespace;
    token["collapsibleWhitespace"] = AToken.IsCollapsibleWhitespace;
    token["clusterCount"] = AToken.ClusterCount;
    token["complexClusters"] = AToken.HasComplexClusters;
    token["hasBidiControls"] = AToken.HasBidiControls;
    token["primaryScript"] = AToken.PrimaryScript;
    token["shapingFontFamily"] = AToken.ShapingFontFamily;
    token["shapingRunCount"] = AToken.ShapingRunCount;
    token["shapingRunSignature"] = AToken.ShapingRunSignature.Hex();
    token["needsComplexShaping"] = AToken.NeedsComplexShaping;
    token["baselineOffset"] = Px(AToken.BaselineOffset);
    token["linkHref"] = AToken.LinkHref;
    token["imageKey"] = AToken.Object().ImageKey;
    token["imageAlt"] = AToken.Object().ImageAlt;
    token["imageBorderRadius"] = Px(AToken.Object().ImageBorderRadius);
    token["formControlKey"] = AToken.Object().FormControlKey;
    // Written as a JSON number, unlike the quoted tab, direction and bidi values above.
    token["formControlKind"] = static_cast<int>(AToken.FormControlKind);
    token["formControlMarginLeft"] = Px(AToken.Object().FormControlMarginLeft);
    token["formControlMarginTop"] = Px(AToken.Object().FormControlMarginTop);
    token["formControlMarginRight"] = Px(AToken.Object().FormControlMarginRight);
    token["formControlMarginBottom"] = Px(AToken.Object().FormControlMarginBottom);
    return token;
}

// The count is taken after merging but before the cut, so 5000 merged tokens give a count of 5000,
// the flag true and 4096 entries.
void AddTextTokensToJson(TSceneJson& AObject, const std::vector<THtmlTextLayoutToken>& ATokens)
{
    const std::vector<THtmlTextLayoutToken> merged = CoalesceTextTokens(ATokens);
    const bool truncated = merged.size() > SceneDumpMaxTextTokens;
    AObject["textTokenCount"] = merged.size();
    AObject["textTokensTruncated"] = truncated;
    TSceneJson tokens = TSceneJson::array();
    const size_t half = SceneDumpMaxTextTokens / 2;
    for (size_t i = 0; i < merged.size(); ++i) {
        // Skips the middle of a long list. With 5000 merged tokens and a half of 2048, indexes
        // 2048 to 2951 are left out, and 0 to 2047 and 2952 to 4999 are written. The unsigned
        // subtraction is reached only when the list is truncated, so it can't wrap.
        if (truncated && i >= half && i < merged.size() - half)
            continue;
        tokens.push_back(TextTokenToJson(merged[i]));
    }
    AObject["textTokens"] = std::move(tokens);
}

TSceneJson TableRowToJson(const THtmlPaintTableRow& ARow)
{
    TSceneJson row = TSceneJson::object();
    row["backgroundColor"] = ColorToHexString(ARow.BackgroundColor);
    row["backgroundImageKey"] = ARow.BackgroundImageKey;
    row["borderColor"] = ColorToHexString(ARow.BorderColor);
    row["borderWidth"] = Px(ARow.BorderWidth);
    row["borderRadius"] = Px(ARow.BorderRadius);
    row["hasShadow"] = ARow.HasShadow;
    row["zIndex"] = ARow.ZIndex;
    row["sectionKind"] = SectionKindName(ARow.SectionKind);
    row["tableIsPresentation"] = ARow.TableIsPresentation;
    // The row holds the background fields itself, so the general EffectsOf hands back the row; the
    // four background keys close the object.
    AddBackgroundLayoutFields(row, ARow);
    return row;
}

TSceneJson CellMetaToJson(const THtmlPaintTableCellMeta& AMeta)
{
    TSceneJson meta = TSceneJson::object();
    meta["rowIndex"] = AMeta.RowIndex;
    meta["lastRowIndex"] = AMeta.LastRowIndex;
    meta["columnIndex"] = AMeta.ColumnIndex;
    meta["cellIndex"] = AMeta.CellIndex;
    meta["colSpan"] = AMeta.ColSpan;
    meta["rowSpan"] = AMeta.RowSpan;
    meta["rect"] = RectToJson(AMeta.Rect);
    meta["textSnippet"] = AMeta.TextSnippet;
    meta["nestedHtmlLength"] = AMeta.NestedHtmlLength;
    meta["imageUrl"] = AMeta.ImageUrl;
    meta["isSpanContinuation"] = AMeta.IsSpanContinuation;
    meta["hasClippedText"] = AMeta.HasClippedText;
    meta["contentResumeSignature"] = AMeta.ContentResumeSignature;
    // Kept last because the number of keys varies: without a break token the object ends at
    // "hasTextBreakToken".
    AddTextBreakTokenFields(meta, AMeta);
    return meta;
}

TSceneJson SolverTraceToJson(const THtmlPaintTableSolverTrace& ATrace)
{
    TSceneJson trace = TSceneJson::object();
    trace["tableKey"] = ATrace.TableKey;
    trace["widthSource"] = ATrace.WidthSource;
    trace["availableWidth"] = Px(ATrace.AvailableWidth);
    trace["effectiveBlockWidth"] = Px(ATrace.EffectiveBlockWidth);
    trace["tableAvailableWidth"] = Px(ATrace.TableAvailableWidth);
    trace["preferredWidth"] = Px(ATrace.PreferredWidth);
    trace["gridMinWidth"] = Px(ATrace.GridMinWidth);
    trace["intrinsicPreferredWidth"] = Px(ATrace.IntrinsicPreferredWidth);
    trace["softPreferredWidth"] = Px(ATrace.SoftPreferredWidth);
    trace["contentPreferredWidth"] = Px(ATrace.ContentPreferredWidth);
    trace["usedWidth"] = Px(ATrace.UsedWidth);
    trace["usedMeasuredHeights"] = ATrace.UsedMeasuredHeights;
    trace["rowHeights"] = NumbersToJson(ATrace.RowHeights);
    // Stays [] when the solver recorded no row span adjustment, so the key is present either way.
    TSceneJson adjustments = TSceneJson::array();
    for (const THtmlPaintTableRowSpanAdjustment& adjustment : ATrace.RowSpanAdjustments) {
        TSceneJson entry = TSceneJson::object();
        entry["startRow"] = adjustment.StartRow;
        entry["spanRows"] = adjustment.SpanRows;
        entry["desiredHeight"] = Px(adjustment.DesiredHeight);
        entry["currentSpanHeight"] = Px(adjustment.CurrentSpanHeight);
        entry["addedHeight"] = Px(adjustment.AddedHeight);
        entry["distributionMode"] = adjustment.DistributionMode;
        adjustments.push_back(std::move(entry));
    }
    trace["rowSpanAdjustments"] = std::move(adjustments);
    return trace;
}

// The flag holds for the whole list: image probes get alt, caption and key, others get "text".
// Fields of the kind not chosen are dropped without notice.
TSceneJson SceneProbesToJson(const THtmlSceneProbes& AProbes, bool AImageProbes)
{
    TSceneJson array = TSceneJson::array();
    for (const THtmlSceneProbe& probe : AProbes) {
        TSceneJson entry = TSceneJson::object();
        entry["rect"] = RectToJson(probe.Rect);
        if (AImageProbes) {
            entry["imageAlt"] = probe.ImageAlt;
            entry["imageCaption"] = probe.ImageCaption;
            entry["imageKey"] = probe.ImageKey;
        } else {
            entry["text"] = probe.Text;
        }
        // Set after the branch so that "url" closes the entry in both forms.
        entry["url"] = probe.Url;
        array.push_back(std::move(entry));
    }
    return array;
}

// The keys go straight into the caller's object, not into a nested one, so they land after
// whatever it already holds. Call it at the point where the table keys belong; a key that is
// already there keeps its place and gets the new value.
void AddSceneTableToJson(TSceneJson& AObject, const THtmlSceneTable& ATable)
{
    AObject["cellRects"] = RectsToJson(ATable.CellRects);
    AObject["tableRowRects"] = RectsToJson(ATable.TableRowRects);
    AObject["tableColumnWidths"] = NumbersToJson(ATable.TableColumnWidths);
    AObject["tableCellSpacing"] = Px(ATable.TableCellSpacing);
    AObject["tableBorderCollapse"] = ATable.TableBorderCollapse;
    AObject["tableKey"] = ATable.TableKey;
    TSceneJson cells = TSceneJson::array();
    for (const THtmlPaintTableCellMeta& meta : ATable.TableCells)
        cells.push_back(CellMetaToJson(meta));
    AObject["tableCells"] = std::move(cells);
    AObject["tableSolverTrace"] = SolverTraceToJson(ATable.TableSolverTrace);
    TSceneJson rows = TSceneJson::array();
    for (const THtmlPaintTableRow& row : ATable.TableRows)
        rows.push_back(TableRowToJson(row));
    AObject["tableRows"] = std::move(rows);
}

}
