/*
 * Turns the retained scene records into the JSON of the scene dump, reading them without changing
 * them. Each vector writer hands RecordsToJson a lambda that fills one element's object, and the
 * field groups that several record types share go through AddBoxFields and
 * AddClipTransformFilterFields, so their keys keep the same spelling and order. Numbers are
 * rounded on the way out, and enum values become names or plain integers. The place of a key
 * follows from where it is assigned, so moving a statement moves the key in the dump.
 */
#include "HtmlViewer/Scene/SceneModelJson.h"

#include "HtmlViewer/Scene/SceneJsonFields.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include <nlohmann/json.hpp>

namespace HtmlViewer {

using namespace SceneJsonFields;

namespace {

// Lengths keep two decimals (12.3456 becomes 12.35), while ratios and angles take three through R3
// (0.33333 becomes 0.333). The rounding hides tiny float differences between two dumps of the same
// scene.
double ModelPx(float AValue) { return RoundSceneNumber(AValue, 2); }
double R3(float AValue) { return RoundSceneNumber(AValue, 3); }

// Looks a name up by enum value, with the table's length N deduced from the array. The table must
// list the names in the order of the enum: a new enumerator in the middle shifts every later name,
// and one added at the end gives "unknown" until its name is added too.
template <size_t N>
std::string ModelNameOf(int AValue, const char* const (&ANames)[N])
{
    // The sign is tested first, because a negative value cast to size_t would become a huge
    // number.
    return AValue >= 0 && static_cast<size_t>(AValue) < N ? ANames[AValue] : "unknown";
}

// Keeps the key in the dump with a null value when there is no rectangle, so a reader can tell "no
// clip" (null) from a clip of zero size (a rectangle).
TSceneJson OptionalRect(bool AHas, const TRectF& ARect)
{
    return AHas ? RectToJson(ARect) : TSceneJson(nullptr);
}

// Builds the array in vector order; an empty vector gives an empty array, not null. AWriter is
// called while this function runs, so lambdas may capture the caller's locals by reference.
template <typename TRecord, typename TWriter>
TSceneJson RecordsToJson(const std::vector<TRecord>& ARecords, TWriter AWriter)
{
    TSceneJson array = TSceneJson::array();
    for (size_t i = 0; i < ARecords.size(); ++i) {
        TSceneJson object = TSceneJson::object();
        // Set before the writer runs, so that it is the first key of the element.
        object["index"] = static_cast<int32_t>(i);
        // The writer must get the vector's own element, not a copy: the fragment and tree node
        // writers work out their index from its address.
        AWriter(object, ARecords[i]);
        array.push_back(std::move(object));
    }
    return array;
}

// The clip, isolation, transform and filter fields, from "hasLocalClipRect" to
// "filterGrayscale", in the order paint items, layout fragments and layout objects share.
template <typename TBox>
void AddClipTransformFilterFields(TSceneJson& AObject, const TBox& ABox)
{
    // For a layout fragment this is its side record, or the shared defaults if it has none; for an
    // object or a paint item it is the box itself. The flags and the transform origin are read
    // from ABox, because a fragment keeps them outside that record.
    const auto& effects = ExtrasOf(ABox);
    AObject["hasLocalClipRect"] = ABox.HasLocalClipRect;
    // Without a clip the key is left out altogether, unlike the null that OptionalRect writes.
    if (ABox.HasLocalClipRect)
        AObject["localClipRect"] = RectToJson(effects.LocalClipRect);
    AObject["isolationIsolate"] = ABox.IsolationIsolate;
    // The remaining transform values are written even when this flag is false; a fragment without
    // a side record then shows translate 0, scale 1 and rotation 0.
    AObject["hasTransform"] = EffectsOf(ABox).HasTransform;
    AObject["transformTranslateX"] = ModelPx(EffectsOf(effects).TransformTranslateX);
    AObject["transformTranslateY"] = ModelPx(EffectsOf(effects).TransformTranslateY);
    AObject["transformScaleX"] = R3(EffectsOf(effects).TransformScaleX);
    AObject["transformScaleY"] = R3(EffectsOf(effects).TransformScaleY);
    AObject["transformRotationDeg"] = R3(EffectsOf(effects).TransformRotationDeg);
    AObject["transformOriginX"] = ModelPx(ABox.TransformOriginX);
    AObject["transformOriginY"] = ModelPx(ABox.TransformOriginY);
    AObject["transformOriginXIsPercent"] = ABox.TransformOriginXIsPercent;
    AObject["transformOriginYIsPercent"] = ABox.TransformOriginYIsPercent;
    AObject["transformSkewXDeg"] = R3(EffectsOf(effects).TransformSkewXDeg);
    AObject["transformSkewYDeg"] = R3(EffectsOf(effects).TransformSkewYDeg);
    AObject["hasFilter"] = EffectsOf(ABox).HasFilter;
    AObject["filterBlurPx"] = ModelPx(EffectsOf(effects).FilterBlurPx);
    AObject["filterBrightness"] = R3(EffectsOf(effects).FilterBrightness);
    AObject["filterGrayscale"] = R3(EffectsOf(effects).FilterGrayscale);
}

// The box fields that layout fragments and layout objects share, from "paintOrder" to
// "filterGrayscale".
template <typename TBox>
void AddBoxFields(TSceneJson& AObject, const TBox& ABox)
{
    AddStackingFields(AObject, ABox);
    AObject["opacity"] = R3(ABox.Opacity);
    AObject["cornerRadius"] = ModelPx(ABox.CornerRadius);
    AddClipTransformFilterFields(AObject, ABox);
}

}

// Switches on the enumerators instead of indexing a table, so it does not depend on their numeric
// values. The result points to a string literal, so callers need not copy or free it.
const char* PaintItemKindName(THtmlPaintItemKind AKind)
{
    switch (AKind) {
    case mpiText:
        return "text";
    case mpiRule:
        return "rule";
    case mpiImage:
        return "image";
    case mpiTableRow:
        return "tableRow";
    case mpiTableGroup:
        return "tableGroup";
    case mpiContainer:
        return "container";
    }
    // Reached for a value that matches no case.
    return "unknown";
}

// Names both layout fragments and fragment tree nodes. The table follows THtmlLayoutFragmentKind:
// mlfTableCell is 4 and gives "tableCell".
std::string LayoutFragmentKindName(THtmlLayoutFragmentKind AKind)
{
    static const char* const names[] = { "block", "textToken", "image", "tableRow", "tableCell", "container" };
    return ModelNameOf(AKind, names);
}

// Needs its own table, since the two kind enums number their values differently: a table row is 2
// here but 3 among the fragment kinds.
std::string LayoutObjectKindName(THtmlLayoutObjectKind AKind)
{
    static const char* const names[] = { "block", "image", "tableRow", "container" };
    return ModelNameOf(AKind, names);
}

std::string PaintChunkKindName(THtmlPaintChunkKind AKind)
{
    static const char* const names[] = { "normalFlow", "float", "positioned", "stackingContext" };
    return ModelNameOf(AKind, names);
}

// Follows the enum's order from negative to positive z: mscpPositionedAuto is 3 and gives
// "positioned-auto".
std::string StackingContextPhaseName(THtmlStackingContextPhase APhase)
{
    static const char* const names[] = { "negative-z", "in-flow", "float", "positioned-auto", "positive-z" };
    return ModelNameOf(APhase, names);
}

// The four scale and rotation terms keep more decimals than the offsets because they are
// multiplied by coordinates: an error of 0.00005 already moves a point at 1000 px by 0.05 px.
TSceneJson MatrixToJson(const TMatrix& AMatrix)
{
    TSceneJson m = TSceneJson::object();
    m["m11"] = RoundSceneNumber(AMatrix.m11, 4);
    m["m12"] = RoundSceneNumber(AMatrix.m12, 4);
    m["m21"] = RoundSceneNumber(AMatrix.m21, 4);
    m["m22"] = RoundSceneNumber(AMatrix.m22, 4);
    m["m31"] = RoundSceneNumber(AMatrix.m31, 2);
    m["m32"] = RoundSceneNumber(AMatrix.m32, 2);
    return m;
}

// AIndex is written as given and not checked, so the caller must pass the item's place in its own
// list. The keys do not follow AddBoxFields: here the corner radius, opacity and z-index stand far
// apart.
TSceneJson PaintItemToJson(int32_t AIndex, const THtmlPaintItem& AItem)
{
    TSceneJson o = TSceneJson::object();
    o["index"] = AIndex;
    o["kind"] = PaintItemKindName(AItem.Kind);
    o["paintOrder"] = AItem.PaintOrder;
    o["sourceBlockIndex"] = AItem.SourceBlockIndex;
    o["sourceBlockCount"] = AItem.SourceBlockCount;
    o["rect"] = RectToJson(AItem.Rect);
    o["text"] = AItem.Text;
    // Only the length is dumped, not the nested HTML itself, and it counts UTF-16 units rather
    // than bytes: "é" takes two bytes in UTF-8 but counts as 1.
    o["nestedHtmlLength"] = Utf16Length(AItem.NestedHtml);
    // Counts Cells, which is a different member from the TableCells handed to the table writer
    // below.
    o["cellCount"] = AItem.Table().Cells.size();
    o["rowCount"] = AItem.Table().TableRows.size();
    o["fillColor"] = ColorToHexString(AItem.FillColor);
    o["strokeColor"] = ColorToHexString(AItem.StrokeColor);
    o["strokeThickness"] = ModelPx(AItem.StrokeThickness);
    AddFontFields(o, AItem);
    o["fontStyles"] = FontStylesToJson(AItem.FontStyles, false);
    o["strikeThrough"] = AItem.StrikeThrough;
    o["paddingLeft"] = ModelPx(AItem.PaddingLeft);
    o["paddingTop"] = ModelPx(AItem.PaddingTop);
    o["paddingRight"] = ModelPx(AItem.PaddingRight);
    o["paddingBottom"] = ModelPx(AItem.PaddingBottom);
    o["textAlign"] = TextAlignName(AItem.TextAlign);
    o["url"] = AItem.Url;
    o["sourceNodeId"] = AItem.SourceNodeId;
    o["formControlKind"] = static_cast<int>(AItem.FormControlKind);
    o["formControlKey"] = AItem.FormControlKey;
    o["imageKey"] = AItem.ImageKey;
    o["imageWidthHint"] = ModelPx(AItem.ImageWidthHint);
    o["imageHeightHint"] = ModelPx(AItem.ImageHeightHint);
    o["imageAlt"] = AItem.ImageAlt;
    o["imageCaption"] = AItem.ImageCaption;
    o["objectFit"] = ObjectFitName(AItem.Effects().ObjectFit);
    o["objectPositionX"] = BackgroundPositionName(AItem.Effects().ObjectPositionX);
    o["objectPositionY"] = BackgroundPositionName(AItem.Effects().ObjectPositionY);
    o["cornerRadius"] = ModelPx(AItem.CornerRadius);
    o["hasShadow"] = AItem.HasShadow;
    o["textIndent"] = ModelPx(AItem.TextIndent);
    o["overflowHidden"] = AItem.OverflowHidden;
    o["visibilityHidden"] = AItem.VisibilityHidden;
    AddTextBreakTokenFields(o, AItem);
    o["opacity"] = R3(AItem.Opacity);
    AddClipTransformFilterFields(o, AItem);
    o["backgroundImageKey"] = AItem.BackgroundImageKey;
    AddBackgroundLayoutFields(o, AItem);
    o["floatKind"] = FloatKindName(AItem.FloatKind);
    o["zIndex"] = AItem.ZIndex;
    AddTextTokensToJson(o, AItem.TextTokens);
    // Gathers the table values into the record that AddSceneTableToJson takes. Spacing, border
    // collapse and key come from the item itself, the rest from its Table() record.
    THtmlSceneTable table;
    table.CellRects = AItem.Table().CellRects;
    table.TableRowRects = AItem.Table().TableRowRects;
    table.TableColumnWidths = AItem.Table().TableColumnWidths;
    table.TableCellSpacing = AItem.TableCellSpacing;
    table.TableBorderCollapse = AItem.TableBorderCollapse;
    table.TableKey = AItem.TableKey;
    table.TableCells = AItem.Table().TableCells;
    table.TableSolverTrace = AItem.Table().TableSolverTrace;
    table.TableRows = AItem.Table().TableRows;
    AddSceneTableToJson(o, table);
    return o;
}

// Writes each fragment with the text and token that the two callbacks find for its index, since a
// fragment stores neither.
TSceneJson LayoutFragmentsToJson(const std::vector<THtmlLayoutFragment>& AFragments,
    const std::function<std::string_view(size_t)>& AText,
    const std::function<const THtmlTextLayoutToken*(size_t)>& AToken)
{
    return RecordsToJson(AFragments, [&](TSceneJson& o, const THtmlLayoutFragment& f) {
        // The distance from the start of the vector is the fragment's index, which RecordsToJson
        // does not pass on.
        const size_t index = static_cast<size_t>(&f - AFragments.data());
        // An empty std::function throws when called, so it is tested first; AText is tested the
        // same way below.
        const THtmlTextLayoutToken* token = AToken ? AToken(index) : nullptr;
        o["kind"] = LayoutFragmentKindName(f.Kind);
        o["parentIndex"] = f.ParentIndex;
        o["itemIndex"] = f.ItemIndex;
        o["bounds"] = RectToJson(f.Bounds);
        // A fragment without a token writes -1 for both source indexes and 0 for offset and
        // length.
        o["sourceParagraphIndex"] = token ? token->SourceParagraphIndex : -1;
        o["sourceFragmentIndex"] = token ? token->SourceFragmentIndex : -1;
        o["sourceTextOffset"] = token ? token->SourceTextOffset : 0;
        o["sourceTextLength"] = token ? token->SourceTextLength : 0;
        AddBoxFields(o, f);
        o["hasTextBreakToken"] = f.HasTextBreakToken;
        // Like the local clip, the token is written only when its flag is set.
        if (f.HasTextBreakToken)
            o["textBreakToken"] = BreakTokenToJson(f.Extras().TextBreakToken);
        // Empty for a fragment whose signature has not been built; this writer does not build it.
        o["resumeSignature"] = f.ResumeSignature.Str();
        // The view is copied into a string of its own, so the JSON does not depend on the storage
        // behind it.
        o["text"] = AText ? std::string(AText(index)) : std::string();
        o["url"] = f.Extras().Url;
    });
}

// An object holds its clip, transform and filter values directly, so AddBoxFields reads them here
// without a side record.
TSceneJson LayoutObjectsToJson(const std::vector<THtmlLayoutObject>& AObjects)
{
    return RecordsToJson(AObjects, [](TSceneJson& o, const THtmlLayoutObject& l) {
        o["kind"] = LayoutObjectKindName(l.Kind);
        o["parentIndex"] = l.ParentIndex;
        o["itemIndex"] = l.ItemIndex;
        o["rootFragmentIndex"] = l.RootFragmentIndex;
        o["fragmentTreeNodeIndex"] = l.FragmentTreeNodeIndex;
        o["bounds"] = RectToJson(l.Bounds);
        AddBoxFields(o, l);
        o["childObjectIndexes"] = IntegerArrayToJson(l.ChildObjectIndexes);
    });
}

// Writes the tree with a child list per node, although the nodes store only links to the first
// child and the next sibling.
TSceneJson FragmentTreeNodesToJson(const std::vector<THtmlFragmentTreeNode>& ANodes)
{
    return RecordsToJson(ANodes, [&ANodes](TSceneJson& o, const THtmlFragmentTreeNode& n) {
        o["parentIndex"] = n.ParentIndex;
        o["layoutObjectIndex"] = n.LayoutObjectIndex;
        o["sourceFragmentIndex"] = static_cast<int32_t>(&n - ANodes.data()); // node i is fragment i
        o["bounds"] = RectToJson(n.Bounds);
        o["kind"] = LayoutFragmentKindName(n.Kind);
        o["isLayoutObjectRoot"] = n.IsLayoutObjectRoot;
        // Follows the links: if the node's first child is 1, the next sibling of 1 is 4 and 4 has
        // none, the list is [1, 4]. The walk takes at most as many steps as there are nodes, so a
        // damaged link cannot make it run forever.
        o["childNodeIndexes"] = IntegerArrayToJson(FragmentTreeChildren(ANodes, static_cast<int32_t>(&n - ANodes.data())));
    });
}

// Items and fragments are listed by index only; their contents are in the arrays of their own
// writers.
TSceneJson PaintChunksToJson(const std::vector<THtmlPaintChunk>& AChunks)
{
    return RecordsToJson(AChunks, [](TSceneJson& o, const THtmlPaintChunk& c) {
        o["kind"] = PaintChunkKindName(c.Kind);
        o["bounds"] = RectToJson(c.Bounds);
        AddStackingFields(o, c);
        o["isStackingContext"] = c.IsStackingContext;
        o["contextIndex"] = c.ContextIndex;
        o["itemIndexes"] = IntegerArrayToJson(c.ItemIndexes);
        o["fragmentIndexes"] = IntegerArrayToJson(c.FragmentIndexes);
    });
}

// A context has no OverflowHidden member, so its paint order, z-index and position are written one
// by one instead of through AddStackingFields.
TSceneJson StackingContextsToJson(const std::vector<THtmlStackingContext>& AContexts)
{
    return RecordsToJson(AContexts, [](TSceneJson& o, const THtmlStackingContext& s) {
        o["parentIndex"] = s.ParentIndex;
        o["chunkIndex"] = s.ChunkIndex;
        o["ownerFragmentIndex"] = s.OwnerFragmentIndex;
        o["ownerLayoutObjectIndex"] = s.OwnerLayoutObjectIndex;
        o["ownerFragmentTreeNodeIndex"] = s.OwnerFragmentTreeNodeIndex;
        // These three indexes default to 0, not -1, so a context that was given no property nodes
        // names node 0 of each array.
        o["clipNodeIndex"] = s.ClipNodeIndex;
        o["effectNodeIndex"] = s.EffectNodeIndex;
        o["transformNodeIndex"] = s.TransformNodeIndex;
        o["bounds"] = RectToJson(s.Bounds);
        o["paintOrder"] = s.PaintOrder;
        o["zIndex"] = s.ZIndex;
        o["positionKind"] = static_cast<int>(s.PositionKind);
        o["phase"] = StackingContextPhaseName(s.Phase);
        o["isRoot"] = s.IsRoot;
        o["hasClipRect"] = s.HasClipRect;
        o["clipRect"] = OptionalRect(s.HasClipRect, s.ClipRect);
        o["clipFragmentIndexes"] = IntegerArrayToJson(s.ClipFragmentIndexes);
        o["chunkIndexes"] = IntegerArrayToJson(s.ChunkIndexes);
        o["childContextIndexes"] = IntegerArrayToJson(s.ChildContextIndexes);
    });
}

// Each node writes its own clip and the combined one, each with its own flag, so one may be null
// while the other holds a rectangle.
TSceneJson ClipPropertyNodesToJson(const std::vector<THtmlClipPropertyNode>& ANodes)
{
    return RecordsToJson(ANodes, [](TSceneJson& o, const THtmlClipPropertyNode& n) {
        o["parentIndex"] = n.ParentIndex;
        o["fragmentIndex"] = n.FragmentIndex;
        o["isRoot"] = n.IsRoot;
        o["hasClipRect"] = n.HasClipRect;
        o["clipRect"] = OptionalRect(n.HasClipRect, n.ClipRect);
        o["hasCombinedClipRect"] = n.HasCombinedClipRect;
        o["combinedClipRect"] = OptionalRect(n.HasCombinedClipRect, n.CombinedClipRect);
    });
}

// Combined values are rounded from the stored floats, not worked out from the rounded local ones,
// so multiplying dumped numbers may differ in the last decimal.
TSceneJson EffectPropertyNodesToJson(const std::vector<THtmlEffectPropertyNode>& ANodes)
{
    return RecordsToJson(ANodes, [](TSceneJson& o, const THtmlEffectPropertyNode& n) {
        o["parentIndex"] = n.ParentIndex;
        o["fragmentIndex"] = n.FragmentIndex;
        o["localOpacity"] = R3(n.LocalOpacity);
        o["combinedOpacity"] = R3(n.CombinedOpacity);
        o["localBlurPx"] = ModelPx(n.LocalBlurPx);
        o["combinedBlurPx"] = ModelPx(n.CombinedBlurPx);
        o["localBrightness"] = R3(n.LocalBrightness);
        o["combinedBrightness"] = R3(n.CombinedBrightness);
        o["localGrayscale"] = R3(n.LocalGrayscale);
        o["combinedGrayscale"] = R3(n.CombinedGrayscale);
        o["isRoot"] = n.IsRoot;
    });
}

// Writes the separate transform values as well as both matrices; nothing is recomputed, so the
// dump shows any disagreement between them.
TSceneJson TransformPropertyNodesToJson(const std::vector<THtmlTransformPropertyNode>& ANodes)
{
    return RecordsToJson(ANodes, [](TSceneJson& o, const THtmlTransformPropertyNode& n) {
        o["parentIndex"] = n.ParentIndex;
        o["fragmentIndex"] = n.FragmentIndex;
        o["translateX"] = ModelPx(n.TranslateX);
        o["translateY"] = ModelPx(n.TranslateY);
        o["scaleX"] = R3(n.ScaleX);
        o["scaleY"] = R3(n.ScaleY);
        o["rotationDeg"] = R3(n.RotationDeg);
        o["originX"] = ModelPx(n.OriginX);
        o["originY"] = ModelPx(n.OriginY);
        o["originXIsPercent"] = n.OriginXIsPercent;
        o["originYIsPercent"] = n.OriginYIsPercent;
        o["skewXDeg"] = R3(n.SkewXDeg);
        o["skewYDeg"] = R3(n.SkewYDeg);
        o["localMatrix"] = MatrixToJson(n.LocalMatrix);
        o["combinedMatrix"] = MatrixToJson(n.CombinedMatrix);
        // The stored flag, not a test of the rounded numbers: a translation of 0.004 px is written
        // as 0 whatever the flag says.
        o["isIdentity"] = n.IsIdentity;
        o["isRoot"] = n.IsRoot;
    });
}

}
