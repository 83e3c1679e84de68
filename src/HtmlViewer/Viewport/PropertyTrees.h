#pragma once

// The last stage of the scene model: paint chunks grouped into stacking contexts, and the
// clip, effect and transform property trees the contexts and paint layers take their
// composite values from. Node 0 of each tree and context 0 are the roots. Nodes are
// shared: a fragment whose ancestry has the same clips, effects or transforms (within
// small tolerances) as an existing node resolves to that node.

#include "HtmlViewer/Viewport/ViewportState.h"

namespace HtmlViewer {

void BuildStackingContexts(THtmlViewerViewportState& AState);
void EnsurePropertyTreeRoots(THtmlViewerViewportState& AState);
int32_t GetClipNodeForFragment(THtmlViewerViewportState& AState, int32_t AFragment);
int32_t GetEffectNodeForFragment(THtmlViewerViewportState& AState, int32_t AFragment);
int32_t GetTransformNodeForFragment(THtmlViewerViewportState& AState, int32_t AFragment);
// The intersection of the clips of the fragment and its ancestors (innermost first in
// AFragments); false, with an empty list, when none clips or the intersection is empty.
bool CollectFragmentClipChain(const THtmlViewerViewportState& AState, int32_t AFragment, TRectF& AClipRect,
    std::vector<int32_t>& AFragments);

bool FragmentHasEffect(const THtmlLayoutFragment& AFragment);
bool FragmentHasTransform(const THtmlLayoutFragment& AFragment);
bool FragmentClips(const THtmlLayoutFragment& AFragment);
TRectF GetFragmentClipRect(const THtmlViewerViewportState& AState, int32_t AFragment);

float GetCombinedOpacity(const THtmlViewerViewportState& AState, int32_t ANode);
float GetLocalOpacity(const THtmlViewerViewportState& AState, int32_t ANode);
float GetLocalBlur(const THtmlViewerViewportState& AState, int32_t ANode);
float GetLocalBrightness(const THtmlViewerViewportState& AState, int32_t ANode);
float GetLocalGrayscale(const THtmlViewerViewportState& AState, int32_t ANode);
float GetRelativeOpacity(const THtmlViewerViewportState& AState, int32_t A, int32_t B);
float GetRelativeBlur(const THtmlViewerViewportState& AState, int32_t A, int32_t B);
float GetRelativeBrightness(const THtmlViewerViewportState& AState, int32_t A, int32_t B);
float GetRelativeGrayscale(const THtmlViewerViewportState& AState, int32_t A, int32_t B);
TMatrix GetCombinedMatrix(const THtmlViewerViewportState& AState, int32_t ANode);
TMatrix GetRelativeMatrix(const THtmlViewerViewportState& AState, int32_t A, int32_t B);
TPointF GetRelativeTranslation(const THtmlViewerViewportState& AState, int32_t A, int32_t B);
TPointF GetRelativeScale(const THtmlViewerViewportState& AState, int32_t A, int32_t B);
float GetRelativeRotation(const THtmlViewerViewportState& AState, int32_t A, int32_t B);
bool TryGetCombinedClipRect(const THtmlViewerViewportState& AState, int32_t ANode, TRectF& ARect);

}
