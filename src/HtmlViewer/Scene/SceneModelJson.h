#pragma once

// Writers of the scene dump's larger records: one paint item, and one array per record
// vector of the retained scene model (layout fragments and objects, the fragment tree,
// paint chunks, stacking contexts and the clip, effect and transform property nodes).
// Every array element starts with its "index"; the keys follow the dump's fixed order and
// the value conventions of the smaller writers in SceneJson.h.

#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Scene/SceneJson.h"
#include "HtmlViewer/Scene/SceneModel.h"

#include <functional>
#include <string_view>

namespace HtmlViewer {

// "text", "rule", "image", "tableRow", "tableGroup", "container", else "unknown"; also
// named in scene building's trace lines.
const char* PaintItemKindName(THtmlPaintItemKind AKind);
std::string LayoutFragmentKindName(THtmlLayoutFragmentKind AKind);
std::string LayoutObjectKindName(THtmlLayoutObjectKind AKind);
std::string PaintChunkKindName(THtmlPaintChunkKind AKind);
std::string StackingContextPhaseName(THtmlStackingContextPhase APhase);

// m11, m12, m21, m22 to 4 places, m31 and m32 to 2.
TSceneJson MatrixToJson(const TMatrix& AMatrix);
TSceneJson PaintItemToJson(int32_t AIndex, const THtmlPaintItem& AItem);

// AText: fragment i's text, which lives with its token, item or block; none: every text empty.
// AToken: fragment i's token, whose source fields it writes; none or null: no source.
TSceneJson LayoutFragmentsToJson(const std::vector<THtmlLayoutFragment>& AFragments,
    const std::function<std::string_view(size_t)>& AText = {},
    const std::function<const THtmlTextLayoutToken*(size_t)>& AToken = {});
TSceneJson LayoutObjectsToJson(const std::vector<THtmlLayoutObject>& AObjects);
TSceneJson FragmentTreeNodesToJson(const std::vector<THtmlFragmentTreeNode>& ANodes);
TSceneJson PaintChunksToJson(const std::vector<THtmlPaintChunk>& AChunks);
TSceneJson StackingContextsToJson(const std::vector<THtmlStackingContext>& AContexts);
TSceneJson ClipPropertyNodesToJson(const std::vector<THtmlClipPropertyNode>& ANodes);
TSceneJson EffectPropertyNodesToJson(const std::vector<THtmlEffectPropertyNode>& ANodes);
TSceneJson TransformPropertyNodesToJson(const std::vector<THtmlTransformPropertyNode>& ANodes);

}
